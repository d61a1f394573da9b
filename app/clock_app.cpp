#include "app/clock_app.h"

#include "app/messages.h"
#include "app/screen_placement.h"
#include "app/window_dpi.h"
#include "app/window_proc.h"
#include "common/local_time.h"
#include "common/start_folder.h"
#include "render/face_font.h"
#include "resources/resource_ids.h"
#include "voice/announcer.h"

ClockApp* theClockApp = nullptr;

namespace {

constexpr DWORD clientEdge = WS_EX_CLIENTEDGE;
constexpr UINT clockClassStyle = CS_HREDRAW | CS_VREDRAW;

DWORD asSwitch(int value) { return value ? 1u : 0u; }

POINT topLeftOf(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    return {outer.left, outer.top};
}

}  // namespace

ClockApp::ClockApp() = default;

// The window is gone by now; whatever releaseResources has not freed yet goes here.
ClockApp::~ClockApp() { releaseResources(); }

bool ClockApp::preCreateWindow(CREATESTRUCTA& create)
{
    create.lpszClass = clock_layout::className;
    create.dwExStyle = clientEdge;
    return registerWindowClass(create.hInstance, clock_layout::className, clockClassStyle,
                               LoadCursorA(nullptr, IDC_ARROW), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
                               LoadIconA(create.hInstance, MAKEINTRESOURCEA(IDI_CLOCK)), mainWindowProc);
}

bool ClockApp::initialize(HINSTANCE instance, int showCommand, WNDPROC procedure)
{
    if (!createFramed(instance, procedure)) return false;
    setTitle(clock_layout::title);
    dpi = windowDpi(mainWindowHandle);
    sizeClientForDpi();

    makeDigitalFont(nullptr);
    {
        WindowDC windowDC(mainWindowHandle);
        compositing.open(windowDC.get());
    }

    clockType = static_cast<int>(optionKey.readDword(settings::clockTypeValue, 0));
    analogFace.createFont(dpi);
    button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED);
    button.setPosition(clock_layout::buttonPosition.x, clock_layout::buttonPosition.y);

    backgroundKey.readString(settings::fileValue, backgroundPath, settings::pathBufferSize, settings::defaultBackground);
    if (!setBackground(backgroundPath)) {
        showMessageBox(messages::unreadablePicture, nullptr, MB_ICONHAND);
        showFallbackBackground();
    }

    hideTitleBar = static_cast<int>(optionKey.readDword(settings::hideTitleBarValue, 0));
    setTitleBarHidden(hideTitleBar);
    topMost = static_cast<int>(optionKey.readDword(settings::topMostValue, 0));

    RECT desktop{};
    RECT outer{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(mainWindowHandle, &outer);
    const int outerWidth = outer.right - outer.left;
    const int outerHeight = outer.bottom - outer.top;
    const int centredX = (desktop.right - outerWidth) / 2;
    const int centredY = (desktop.bottom - outerHeight) / 2;
    const POINT stored{static_cast<int>(windowKey.readDword(settings::xValue, static_cast<DWORD>(centredX))),
                       static_cast<int>(windowKey.readDword(settings::yValue, static_cast<DWORD>(centredY)))};
    // A place on no monitor's work area (say, on a monitor since unplugged) would lose the clock.
    // The stored values stay as they are until the next close or drag.
    const POINT place =
        startPlace(stored, SIZE{outerWidth, outerHeight}, monitorWorkAreas(), POINT{centredX, centredY});
    SetWindowPos(mainWindowHandle, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, place.x, place.y, outerWidth,
                 outerHeight, SWP_NOSIZE);

    ShowWindow(mainWindowHandle, showCommand);
    UpdateWindow(mainWindowHandle);
    return true;
}

// The stored File stays as it is: the picture may come back (a disk plugged in again).
void ClockApp::showFallbackBackground()
{
    const std::wstring fallback = startFolder.resolve(settings::defaultBackground);
    if (setBackground(fallback.c_str())) {
        lstrcpynW(backgroundPath, fallback.c_str(), settings::pathBufferSize);
        return;
    }
    backgroundPath[0] = L'\0';
    showBlack();
}

void ClockApp::showBlack()
{
    BITMAPINFOHEADER black{};
    black.biSize = sizeof black;
    black.biPlanes = 1;
    black.biBitCount = picture::heldBitsPerPixel;
    black.biCompression = BI_RGB;
    makeCompositingSurface(black);
}

bool ClockApp::releaseResources()
{
    digitalFont.reset();
    compositing.reset();
    return true;
}

void ClockApp::onWindowPlaced(HWND window)
{
    if (!IsIconic(window)) restoredTopLeft = topLeftOf(window);
}

void ClockApp::onDpiChanged(int newDpi, const RECT& suggested)
{
    SetWindowPos(mainWindowHandle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (newDpi > 0 && newDpi != dpi) applyDisplayScale(newDpi);
    InvalidateRect(mainWindowHandle, nullptr, FALSE);
}

void ClockApp::applyDisplayScale(int newDpi)
{
    dpi = newDpi;
    // Sized about the top-left corner, which keeps the place the system chose.
    sizeClientForDpi();
    if (topMost) restoreBand();
    makeDigitalFont(fontChosen ? &chosenFont : nullptr);
    analogFace.createFont(dpi);
    if (!showBackground()) showBlack();
}

void ClockApp::sizeClientForDpi()
{
    setClientSize(display_scale::atDpi(clock_layout::clientWidth, dpi),
                  display_scale::atDpi(clock_layout::clientHeight, dpi));
}

bool ClockApp::makeDigitalFont(const LOGFONTW* chosen)
{
    HFONT made = nullptr;
    if (chosen) {
        LOGFONTW scaled = *chosen;
        scaled.lfHeight = display_scale::atDpi(chosen->lfHeight, dpi);
        made = CreateFontIndirectW(&scaled);
    } else {
        made = createFaceFont(dpi);
    }
    if (!made) return false;
    digitalFont.reset(made);
    digitalFace.setFont(digitalFont.get(), fontColor);
    return true;
}

// A minimised window sits at the platform's parking place, and its placement record may count
// from the work area rather than the screen: a minimised clock stores where it was last shown.
void ClockApp::storeWindowPosition() const
{
    const POINT topLeft = IsIconic(mainWindowHandle) ? restoredTopLeft : topLeftOf(mainWindowHandle);
    windowKey.writeDword(settings::xValue, static_cast<DWORD>(topLeft.x));
    windowKey.writeDword(settings::yValue, static_cast<DWORD>(topLeft.y));
}

void ClockApp::onLeftButtonDown(int, int)
{
    leftButtonDown = true;
    button.press();
}

void ClockApp::onLeftButtonUp(int, int)
{
    leftButtonDown = false;
    button.unpress();
    startAnnouncement(timeAnnouncement);
}

void ClockApp::onRightButtonDown(int, int) { rightButtonDown = true; }

void ClockApp::onTimer(UINT_PTR timerId)
{
    if (timerId != clock_layout::secondTimer) return;
    SYSTEMTIME now{};
    readLocalTime(now);
    if (now.wMinute == 0 && hourlyArmed) {
        // Cleared whether or not the worker can start: a busy announcer loses this hour.
        hourlyArmed = false;
        startAnnouncement(hourlyAnnouncement);
        return;
    }
    if (now.wMinute >= 1) hourlyArmed = true;
}

LRESULT ClockApp::hitTest(LRESULT platformAnswer) const
{
    if (platformAnswer != HTCLIENT) return platformAnswer;
    const RECT area = button.areaIn(RECT{0, 0, width, height});
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(mainWindowHandle, &cursor);
    const bool insideButton =
        area.left < cursor.x && cursor.x < area.right && area.top < cursor.y && cursor.y < area.bottom;
    return insideButton ? HTCLIENT : HTCAPTION;
}

void ClockApp::showPopupMenu(int clientX, int clientY)
{
    rightButtonDown = false;
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongA(mainWindowHandle, GWL_HINSTANCE));
    const HMENU menu = LoadMenuA(instance, MAKEINTRESOURCEA(IDM_CLOCK_POPUP));
    if (!menu) return;
    const HMENU popup = GetSubMenu(menu, 0);
    POINT at{clientX, clientY};
    ClientToScreen(mainWindowHandle, &at);
    CheckMenuItem(popup, IDC_TOGGLE_TOP_MOST, topMost ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(popup, IDC_TOGGLE_TITLE_BAR, hideTitleBar ? MF_CHECKED : MF_UNCHECKED);
    TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, mainWindowHandle, nullptr);
    DestroyMenu(menu);
}

void ClockApp::toggleClockType()
{
    clockType = clockType == 0 ? 1 : 0;
    optionKey.writeDword(settings::clockTypeValue, asSwitch(clockType));
}

void ClockApp::restoreBand()
{
    SetWindowPos(mainWindowHandle, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void ClockApp::toggleTopMost()
{
    topMost = topMost == 0 ? 1 : 0;
    restoreBand();
    optionKey.writeDword(settings::topMostValue, asSwitch(topMost));
}

void ClockApp::toggleTitleBar()
{
    hideTitleBar = hideTitleBar == 0 ? 1 : 0;
    setTitleBarHidden(hideTitleBar);
    // The new frame was placed outside the top-most band; put it back where the setting says.
    if (topMost) restoreBand();
    optionKey.writeDword(settings::hideTitleBarValue, asSwitch(hideTitleBar));
}
