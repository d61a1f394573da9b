// The floor of the clock's frame: a window that makes every call a frame of the clock must
// make, and draws nothing between them. The same loop as the clock, the same two timers, and
// per tick InvalidateRect and UpdateWindow; per paint BeginPaint, the stretch of a 110 x 110
// background into the compositing surface, its copy to the window, GdiFlush and EndPaint. No
// face, no button, no sound. bench/whole_program.py runs it beside the clock, so the clock's
// cost per frame can be read against what no clock of this design can go under.
//
//   frame_floor.exe    (closed with WM_CLOSE, as the clock is)
#include <windows.h>

#include <cstring>

#include "app/clock_app.h"
#include "app/clock_main.h"
#include "common/win_handles.h"

namespace {

constexpr int side = clock_layout::clientWidth;
constexpr char className[] = "VelquinFrameFloor";

// The background and the compositing surface, both side x side at 24 bits, as the clock has
// them with its default picture.
struct Surfaces {
    BITMAPINFO format{};
    GdiObject<HBITMAP> background;
    void* backgroundBits = nullptr;
    MemoryDC compositing;
    GdiObject<HBITMAP> compositingBitmap;
    HGDIOBJ previousBitmap = nullptr;
};

Surfaces* surfaces = nullptr;

void paintFrame(HWND window)
{
    PAINTSTRUCT paint{};
    BeginPaint(window, &paint);
    const HDC dc = surfaces->compositing.get();
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, side, side, 0, 0, side, side, surfaces->backgroundBits, &surfaces->format, DIB_RGB_COLORS,
                  SRCCOPY);
    {
        WindowDC target(window);
        BitBlt(target.get(), 0, 0, side, side, dc, 0, 0, SRCCOPY);
    }
    GdiFlush();
    EndPaint(window, &paint);
}

LRESULT CALLBACK floorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        SetTimer(window, clock_layout::frameTimer, 0, nullptr);
        return 0;
    case WM_TIMER:
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
    case WM_PAINT:
        paintFrame(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool makeSurfaces(Surfaces& made)
{
    BITMAPINFOHEADER& header = made.format.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = side;
    header.biHeight = side;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    WindowDC screen(nullptr);
    made.background.reset(
        CreateDIBSection(screen.get(), &made.format, DIB_RGB_COLORS, &made.backgroundBits, nullptr, 0));
    if (!made.background) return false;
    std::memset(made.backgroundBits, 0x80, static_cast<size_t>((side * 3 + 3) & ~3) * side);
    made.compositing = MemoryDC(screen.get());
    made.compositingBitmap.reset(CreateDIBSection(screen.get(), &made.format, DIB_RGB_COLORS, nullptr, nullptr, 0));
    if (!made.compositing || !made.compositingBitmap) return false;
    made.previousBitmap = SelectObject(made.compositing.get(), made.compositingBitmap.get());
    return true;
}

}  // namespace

int main()
{
    Surfaces made;
    if (!makeSurfaces(made)) return 1;
    surfaces = &made;

    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = floorProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    if (!RegisterClassA(&windowClass)) return 1;
    RECT outer{0, 0, side, side};
    AdjustWindowRectEx(&outer, window_style::framed, FALSE, 0);
    const HWND window = CreateWindowExA(0, className, "VELQUIN floor", window_style::framed | WS_VISIBLE, 100, 100,
                                        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                                        instance, nullptr);
    if (!window) return 1;
    SetTimer(window, clock_layout::secondTimer, clock_layout::secondTimerPeriod, nullptr);

    const int exitCode = runMessageLoop();
    SelectObject(made.compositing.get(), made.previousBitmap);
    return exitCode;
}
