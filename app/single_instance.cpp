#include "app/single_instance.h"

#include <cstddef>

namespace {

constexpr const wchar_t* sessionNamespace = L"Local\\";
constexpr const wchar_t* mutexPrefix = L"VELQUIN-";
constexpr DWORD pollPeriod = 50;
// Each part's share of a name of at most MAX_PATH characters.
constexpr std::size_t partLength = 60;

std::wstring namePart(const std::wstring& text)
{
    std::wstring part = text.substr(0, partLength);
    for (wchar_t& c : part)
        if (c == L'\\') c = L'_';
    return part;
}

std::wstring objectName(HANDLE object)
{
    wchar_t name[256] = {};
    DWORD needed = 0;
    if (!object || !GetUserObjectInformationW(object, UOI_NAME, name, sizeof name - sizeof name[0], &needed))
        return L"";
    return name;
}

std::wstring userName()
{
    wchar_t name[257] = {};  // UNLEN and the zero
    DWORD length = 257;
    return GetUserNameW(name, &length) ? name : L"";
}

// The running clock's window once it is shown; a hidden one is still starting (its message box
// may be up) and is left alone.
HWND shownClockWindow(const char* className, const char* title)
{
    for (HWND w = FindWindowExA(nullptr, nullptr, className, title); w;
         w = FindWindowExA(nullptr, w, className, title))
        if (IsWindowVisible(w)) return w;
    return nullptr;
}

void bringForward(HWND window)
{
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

}  // namespace

std::wstring single_instance::mutexName(const std::wstring& user, const std::wstring& station,
                                        const std::wstring& desktop)
{
    return std::wstring(sessionNamespace) + mutexPrefix + namePart(user) + L"-" + namePart(station) + L"-" +
           namePart(desktop);
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::release()
{
    if (owned_) ReleaseMutex(mutex_.get());
    owned_ = false;
    mutex_.reset();
}

bool SingleInstance::claim(const char* className, const char* title, DWORD endingBound)
{
    const std::wstring name = single_instance::mutexName(userName(), objectName(GetProcessWindowStation()),
                                                         objectName(GetThreadDesktop(GetCurrentThreadId())));
    mutex_.reset(CreateMutexW(nullptr, TRUE, name.c_str()));
    // With no mutex at all the clock runs: better two clocks than none.
    if (!mutex_) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        owned_ = true;
        return true;
    }

    // Another clock holds it. Its window may not be shown yet, and it may be ending: whichever
    // comes first within the wait decides. One still starting has its hidden window; one with
    // none is ending, and takes longer when its sound device keeps it.
    const DWORD start = GetTickCount();
    for (;;) {
        if (const HWND running = shownClockWindow(className, title)) {
            bringForward(running);
            return false;
        }
        const DWORD waited = WaitForSingleObject(mutex_.get(), pollPeriod);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
            owned_ = true;
            return true;
        }
        const bool starting = FindWindowExA(nullptr, nullptr, className, title) != nullptr;
        // A clock still starting hands over to itself once shown; one that has not ended within
        // the bound is stuck on its way out, and no clock at all would be worse than two.
        if (GetTickCount() - start >= (starting ? single_instance::handOverWait : endingBound)) return !starting;
    }
}
