/*
 * Gives tests a local time they choose, a copy of a bitmap's pixels, wide paths and a spell
 * without DPI awareness. FixedLocalTime and UnawareOfDpi work by scope: the constructor makes the
 * switch and the destructor ends it. The fixed time is one global, so set on any FixedLocalTime
 * changes what fixedSource hands out.
 */
#include "tests/support/test_support.h"

#include <atomic>

#include "common/local_time.h"

namespace {

SYSTEMTIME fixedTime{};

void fixedSource(SYSTEMTIME& time) { time = fixedTime; }

}  // namespace

FixedLocalTime::FixedLocalTime(const SYSTEMTIME& time)
{
    set(time);
    // Installed after the time is stored, so the source does not hand out an older one.
    setLocalTimeSource(fixedSource);
}

// Installs null, not the source that was there before.
FixedLocalTime::~FixedLocalTime() { setLocalTimeSource(nullptr); }

void FixedLocalTime::set(const SYSTEMTIME& time)
{
    fixedTime = time;
    std::atomic_thread_fence(std::memory_order_release);
}

SYSTEMTIME localTime(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    // A round trip through FILETIME fills in the day of the week.
    FILETIME asFileTime{};
    // An impossible date such as 30 February fails here; asFileTime then stays zero and the result
    // is 1 January 1601.
    SystemTimeToFileTime(&time, &asFileTime);
    FileTimeToSystemTime(&asFileTime, &time);
    return time;
}

PixelGrid PixelGrid::of(HDC dc)
{
    PixelGrid grid;
    const auto bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    BITMAP record{};
    // Without a readable bitmap the caller gets a grid with no pixels.
    if (!bitmap || !GetObjectA(bitmap, sizeof record, &record)) return grid;
    grid.width_ = record.bmWidth;
    grid.height_ = record.bmHeight;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = record.bmWidth;
    info.bmiHeader.biHeight = -record.bmHeight;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a row needs no padding, so width times height DWORDs hold the whole picture.
    std::vector<DWORD> raw(static_cast<size_t>(record.bmWidth) * record.bmHeight);
    // GDI may batch drawing calls; flushing brings them into the bitmap before it is read.
    GdiFlush();
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(record.bmHeight), raw.data(), &info, DIB_RGB_COLORS);
    grid.pixels_.reserve(raw.size());
    // DIB pixels are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
    for (DWORD p : raw) grid.pixels_.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return grid;
}

std::wstring widePath(const std::string& path)
{
    // The -1 makes the length include the terminator: "a.bmp" gives 6, and the final resize leaves
    // 5. A failed conversion ends as an empty string.
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

namespace {

using ThreadAwareness = HANDLE(WINAPI*)(HANDLE);

// Looked up at run time because older Windows versions lack the function; the result is then null
// and UnawareOfDpi does nothing.
ThreadAwareness threadAwareness()
{
    return reinterpret_cast<ThreadAwareness>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
}

// DPI_AWARENESS_CONTEXT_UNAWARE
const HANDLE unawareContext = reinterpret_cast<HANDLE>(-1);

}  // namespace

UnawareOfDpi::UnawareOfDpi()
{
    if (const auto set = threadAwareness()) previous_ = set(unawareContext);
}

UnawareOfDpi::~UnawareOfDpi()
{
    // A null previous_ means that no switch took place, so there is nothing to put back.
    if (const auto set = threadAwareness(); set && previous_) set(previous_);
}
