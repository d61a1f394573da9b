#include "app/window_proc.h"

#include <windowsx.h>

#include "app/clock_app.h"
#include "app/window_dpi.h"
#include "resources/resource_ids.h"

namespace {

// Signed: with the pointer captured, a point left of or above the window is negative.
int pointX(LPARAM lParam) { return GET_X_LPARAM(lParam); }
int pointY(LPARAM lParam) { return GET_Y_LPARAM(lParam); }

// Button events over the caption arrive only as non-client messages: hand them to the client
// handlers as events at (0, 0). Inside the button they arrive directly, so they are not posted
// a second time; over the system-menu icon, the frame buttons and the border they stay the
// platform's (a posted press there would close the system menu, or press the push button with
// no release to follow).
LRESULT onSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const LRESULT platformAnswer = DefWindowProcA(hwnd, WM_SETCURSOR, wParam, lParam);
    if (LOWORD(lParam) != HTCAPTION) return platformAnswer;
    const UINT mouseMessage = HIWORD(lParam);
    for (UINT forwarded : {WM_RBUTTONUP, WM_RBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN}) {
        if (mouseMessage == forwarded) {
            PostMessageA(hwnd, forwarded, 0, 0);
            return 0;
        }
    }
    return platformAnswer;
}

void onCommand(HWND hwnd, WORD command)
{
    switch (command) {
    case IDC_CHOOSE_BACKGROUND: theClockApp->chooseBackground(); break;
    case IDC_TOGGLE_CLOCK_TYPE: theClockApp->toggleClockType(); break;
    case IDC_TOGGLE_TOP_MOST: theClockApp->toggleTopMost(); break;
    case IDC_EXIT: PostMessageA(hwnd, WM_CLOSE, 0, 0); break;
    case IDC_TOGGLE_TITLE_BAR: theClockApp->toggleTitleBar(); break;
    case IDC_CHOOSE_FONT: theClockApp->chooseFont(); break;
    case IDC_TOGGLE_HOURLY: theClockApp->toggleHourly(); break;
    case IDC_TOGGLE_QUIET_NIGHTS: theClockApp->toggleQuietNights(); break;
    default: break;  // 40005, 40006 and any other id do nothing
    }
}

}  // namespace

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        SetTimer(hwnd, clock_layout::frameTimer, 0, nullptr);
        return 0;
    case WM_DESTROY:
        theClockApp->storeWindowPosition();
        PostQuitMessage(0);
        return 0;
    case WM_ENDSESSION:
        // The session's end may end the process without a close.
        theClockApp->onEndSession(wParam != FALSE);
        return 0;
    case WM_DISPLAYCHANGE:
        theClockApp->onScreensChanged();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_SETTINGCHANGE:
        if (wParam == SPI_SETWORKAREA) theClockApp->onScreensChanged();
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        theClockApp->renderFrame();
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_SETCURSOR:
        return onSetCursor(hwnd, wParam, lParam);
    case WM_NCHITTEST:
        return theClockApp->hitTest(DefWindowProcA(hwnd, message, wParam, lParam));
    case WM_NCLBUTTONDOWN: {
        // The platform's move loop takes the release of a press on the caption.
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        if (wParam == HTCAPTION) theClockApp->onLeftButtonUp(0, 0);
        return result;
    }
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
        // Over the caption the platform's right-button handling would swallow the release and,
        // on the title bar, open the system menu; the release posted from the cursor query opens
        // the clock's menu instead. The icon keeps the system menu.
        if (wParam == HTCAPTION) return 0;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
        theClockApp->onWindowPlaced(hwnd);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_GETMINMAXINFO:
        DefWindowProcA(hwnd, message, wParam, lParam);
        WindowBase::allowFrameSize(hwnd, *reinterpret_cast<MINMAXINFO*>(lParam));
        return 0;
    case dpiChangedMessage:
        theClockApp->onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_KEYDOWN:
        return 0;
    case WM_COMMAND:
        onCommand(hwnd, LOWORD(wParam));
        return 0;
    case WM_TIMER:
        InvalidateRect(mainWindowHandle, nullptr, FALSE);
        UpdateWindow(mainWindowHandle);
        theClockApp->onTimer(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        theClockApp->onLeftButtonDown(pointX(lParam), pointY(lParam));
        return 0;
    case WM_LBUTTONUP:
        theClockApp->onLeftButtonUp(pointX(lParam), pointY(lParam));
        return 0;
    case WM_MOUSEMOVE:
        theClockApp->onMouseMove(pointX(lParam), pointY(lParam));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    case WM_CAPTURECHANGED:
        theClockApp->onCaptureChanged();
        return 0;
    case WM_RBUTTONDOWN:
        theClockApp->onRightButtonDown(pointX(lParam), pointY(lParam));
        return 0;
    case WM_RBUTTONUP:
        theClockApp->showPopupMenu(pointX(lParam), pointY(lParam));
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
