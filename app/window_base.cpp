#include "app/window_base.h"

#include "common/shift_jis.h"

HWND mainWindowHandle = nullptr;

namespace {
constexpr const char* defaultClassName = "Window";
constexpr const char* creationTitle = "Main Window";
}  // namespace

bool WindowBase::createWindow(HINSTANCE instance, DWORD style, WNDPROC procedure)
{
    instanceHandle = instance;
    CREATESTRUCTA create{};
    create.hInstance = instance;
    create.cx = create.cy = create.x = create.y = CW_USEDEFAULT;
    create.style = static_cast<LONG>(style);
    create.lpszName = creationTitle;
    if (!preCreateWindow(create)) return false;
    // For a window that names no class of its own; ClockApp always names and registers one, so
    // the clock never takes this branch.
    if (!create.lpszClass) {
        create.lpszClass = defaultClassName;
        if (!registerWindowClass(instance, defaultClassName, CS_HREDRAW | CS_VREDRAW,
                                 LoadCursorA(nullptr, IDC_ARROW),
                                 static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), nullptr, procedure))
            return false;
    }
    windowHandle = CreateWindowExA(create.dwExStyle, create.lpszClass, create.lpszName, static_cast<DWORD>(create.style),
                                   create.x, create.y, create.cx, create.cy, create.hwndParent, create.hMenu,
                                   create.hInstance, create.lpCreateParams);
    mainWindowHandle = windowHandle;
    return windowHandle != nullptr;
}

bool WindowBase::preCreateWindow(CREATESTRUCTA&) { return true; }

bool WindowBase::registerWindowClass(HINSTANCE instance, const char* className, UINT classStyle, HCURSOR cursor,
                                     HBRUSH background, HICON icon, WNDPROC procedure)
{
    WNDCLASSA existing{};
    if (GetClassInfoA(instance, className, &existing)) return true;

    WNDCLASSA windowClass{};
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hCursor = cursor;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass) != 0;
}

namespace {

// The outer size of a frame of this window's current styles around a client area.
SIZE frameAround(HWND window, int clientWidth, int clientHeight)
{
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

}  // namespace

void WindowBase::setClientSize(int clientWidth, int clientHeight)
{
    setSize(clientWidth, clientHeight);
    const SIZE outer = frameAround(mainWindowHandle, clientWidth, clientHeight);
    SetWindowPos(windowHandle, HWND_NOTOPMOST, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOOWNERZORDER);
    // The frame the platform draws may differ from what AdjustWindowRectEx reckons (other
    // versions, themes, caption fonts): what the client area came out as decides.
    RECT client{};
    RECT placed{};
    GetClientRect(windowHandle, &client);
    GetWindowRect(windowHandle, &placed);
    const int missingWidth = clientWidth - client.right;
    const int missingHeight = clientHeight - client.bottom;
    if (missingWidth != 0 || missingHeight != 0)
        SetWindowPos(windowHandle, HWND_NOTOPMOST, 0, 0, placed.right - placed.left + missingWidth,
                     placed.bottom - placed.top + missingHeight, SWP_NOMOVE | SWP_NOOWNERZORDER);
}

void WindowBase::allowFrameSize(HWND window, MINMAXINFO& limits)
{
    // The platform keeps an overlapped window wide enough for a title bar with its buttons
    // (SM_CXMINTRACK, which grows with the caption font), also without a caption. This window
    // is sized by its client area only, so nothing smaller than its own frame is refused.
    const SIZE frame = frameAround(window, 0, 0);
    limits.ptMinTrackSize.x = frame.cx;
    limits.ptMinTrackSize.y = frame.cy;
}

void WindowBase::setTitle(const char* text) { SetWindowTextA(windowHandle, text); }

int WindowBase::showMessageBox(const char* text, const char* caption, UINT type)
{
    const std::wstring wideText = wideFromShiftJis(text);
    const std::wstring wideCaption = caption ? wideFromShiftJis(caption) : std::wstring();
    return MessageBoxW(windowHandle, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}

bool FramedWindow::createFramed(HINSTANCE instance, WNDPROC procedure)
{
    return createWindow(instance, window_style::framed, procedure);
}

void FramedWindow::setTitleBarHidden(int hide)
{
    auto style = static_cast<DWORD>(GetWindowLongA(mainWindowHandle, GWL_STYLE));
    style = hide ? (style & window_style::titleBarHiddenMask) : (style | window_style::framed);
    SetWindowLongA(mainWindowHandle, GWL_STYLE, static_cast<LONG>(style));
    setClientSize(width, height);
    SetWindowPos(mainWindowHandle, HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    // The former, larger frame leaves screen behind it to repaint.
    const HWND desktop = GetDesktopWindow();
    InvalidateRect(desktop, nullptr, FALSE);
    UpdateWindow(desktop);
}
