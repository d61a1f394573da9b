// The window's client area as setClientSize and the title-bar switch leave it, in a real,
// hidden clock window, whatever the platform's frame metrics and minimum window size.
#include "app/clock_app.h"

#include <gtest/gtest.h>

#include <string>

#include "app/window_proc.h"

namespace {

SIZE clientSize(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

std::string text(SIZE s) { return std::to_string(s.cx) + " x " + std::to_string(s.cy); }

POINT corner(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    return POINT{outer.left, outer.top};
}

// A frame thicker than AdjustWindowRectEx reckons, as another version or theme may draw it:
// 3 more pixels on the left, 2 more at the top.
WNDPROC clockProcedure = nullptr;

LRESULT CALLBACK thickerFrame(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CallWindowProcA(clockProcedure, hwnd, message, wParam, lParam);
    if (message == WM_NCCALCSIZE && wParam) {
        RECT& client = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
        client.left += 3;
        client.top += 2;
    }
    return result;
}

class WindowSize : public testing::Test {
protected:
    void SetUp() override
    {
        theClockApp = &app;
        ASSERT_TRUE(app.createFramed(GetModuleHandleA(nullptr), mainWindowProc));
        SetWindowPos(mainWindowHandle, HWND_NOTOPMOST, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }

    void TearDown() override
    {
        DestroyWindow(mainWindowHandle);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        theClockApp = nullptr;
    }

    ClockApp app;
};

// Sizes below the platform's smallest overlapped window (SM_CXMINTRACK, 112 and more) show
// that nothing widens the window beyond its frame.
TEST_F(WindowSize, ClientAreaIsExactlyWhatWasAskedWithAndWithoutTheTitleBar)
{
    const HWND window = mainWindowHandle;
    const POINT start = corner(window);
    const SIZE sizes[] = {{110, 110}, {50, 50}, {30, 110}, {110, 20}};
    for (const SIZE asked : sizes) {
        SCOPED_TRACE(text(asked));
        app.setClientSize(asked.cx, asked.cy);
        EXPECT_EQ(text(clientSize(window)), text(asked));
        for (int hide : {1, 0, 1, 0}) {
            SCOPED_TRACE(hide);
            app.setTitleBarHidden(hide);
            EXPECT_EQ((GetWindowLongA(window, GWL_STYLE) & WS_DLGFRAME) != 0, hide == 0);
            EXPECT_EQ(text(clientSize(window)), text(asked));
            const POINT now = corner(window);
            EXPECT_EQ(now.x, start.x);
            EXPECT_EQ(now.y, start.y);
        }
    }
}

TEST_F(WindowSize, AFrameThickerThanReckonedStillLeavesTheClientArea)
{
    const HWND window = mainWindowHandle;
    clockProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(thickerFrame)));
    for (int hide : {0, 1, 0}) {
        SCOPED_TRACE(hide);
        app.setTitleBarHidden(hide);
        app.setClientSize(110, 110);
        EXPECT_EQ(text(clientSize(window)), "110 x 110");
    }
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(clockProcedure));
}

}  // namespace
