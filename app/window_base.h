#pragma once

#include <windows.h>

#include "common/widget.h"

// A top-level window of its own class, sized by its client area.
class WindowBase : public Widget {
public:
    virtual bool createWindow(HINSTANCE instance, DWORD style, WNDPROC procedure);
    virtual bool preCreateWindow(CREATESTRUCTA& create);

    bool registerWindowClass(HINSTANCE instance, const char* className, UINT classStyle, HCURSOR cursor,
                             HBRUSH background, HICON icon, WNDPROC procedure);
    void setClientSize(int clientWidth, int clientHeight);
    // The smallest size the platform may give the window (WM_GETMINMAXINFO).
    static void allowFrameSize(HWND window, MINMAXINFO& limits);
    void setTitle(const char* text);
    // Shift-JIS texts, shown through the wide call so that no system code page garbles them;
    // a null caption gives the platform's default.
    int showMessageBox(const char* text, const char* caption, UINT type);

    HWND window() const { return windowHandle; }

protected:
    HWND windowHandle = nullptr;
    HINSTANCE instanceHandle = nullptr;
};

// A window with a caption whose title bar can be hidden and shown again.
class FramedWindow : public WindowBase {
public:
    virtual bool createFramed(HINSTANCE instance, WNDPROC procedure);
    void setTitleBarHidden(int hide);
};

namespace window_style {

// WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX: never a sizing border or a maximize box.
inline constexpr DWORD framed = 0x00CA0000;
// What stays when the title bar is hidden: WS_VISIBLE, WS_BORDER, WS_SYSMENU, WS_MINIMIZEBOX.
inline constexpr DWORD titleBarHiddenMask = 0x108A0000;

}  // namespace window_style

// The main window, for the window procedure and the code that reaches it.
extern HWND mainWindowHandle;
