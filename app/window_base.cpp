#include "app/window_base.h"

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

void WindowBase::setClientSize(int clientWidth, int clientHeight)
{
    setSize(clientWidth, clientHeight);
    const auto style = static_cast<DWORD>(GetWindowLongA(mainWindowHandle, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(mainWindowHandle, GWL_EXSTYLE));
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    SetWindowPos(windowHandle, HWND_NOTOPMOST, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOOWNERZORDER);
}

void WindowBase::setTitle(const char* text) { SetWindowTextA(windowHandle, text); }

int WindowBase::showMessageBox(const char* text, const char* caption, UINT type)
{
    return MessageBoxA(windowHandle, text, caption, type);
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
