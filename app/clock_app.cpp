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

// In screen coordinates; stays {0, 0} if the rectangle cannot be read.
POINT topLeftOf(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    return {outer.left, outer.top};
}

SIZE outerSizeOf(HWND window)
{
    RECT outer{};
    GetWindowRect(window, &outer);
    return {outer.right - outer.left, outer.bottom - outer.top};
}

// The top-left corner that centres the window on the desktop window.
POINT centredTopLeft(HWND window)
{
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const SIZE outer = outerSizeOf(window);
    return {(desktop.right - outer.cx) / 2, (desktop.bottom - outer.cy) / 2};
}

}  // namespace

ClockApp::ClockApp() = default;

// The window is gone by now; whatever releaseResources has not freed yet goes here.
ClockApp::~ClockApp() { releaseResources(); }

// Called from createWindow. Naming the class here makes it skip its default registration, so the
// window runs mainWindowProc whatever procedure initialize was given. Returning false stops the
// creation.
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

    clockType = static_cast<int>(optionKey.readDword(settings::clockTypeValue, clock_layout::digitalClockType));
    analogFace.createFont(dpi);
    button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED);
    button.setPosition(clock_layout::buttonPosition.x, clock_layout::buttonPosition.y);

    backgroundKey.readString(settings::fileValue, backgroundPath, settings::pathBufferSize, settings::defaultBackground);
    // A relative name counts from the start folder, or from the program's when it is only there.
    if (!setBackground(startFolder.locate(backgroundPath).c_str())) {
        showMessageBox(messages::unreadablePicture, nullptr, MB_ICONHAND);
        showFallbackBackground();
    }

    hideTitleBar = static_cast<int>(optionKey.readDword(settings::hideTitleBarValue, 0));
    setTitleBarHidden(hideTitleBar);
    topMost = static_cast<int>(optionKey.readDword(settings::topMostValue, 0));
    hourlyVoice = static_cast<int>(optionKey.readDword(settings::hourlyVoiceValue, 1));
    quietNights = static_cast<int>(optionKey.readDword(settings::quietNightsValue, 0));

    const POINT centred = centredTopLeft(mainWindowHandle);
    const POINT stored{static_cast<int>(windowKey.readDword(settings::xValue, static_cast<DWORD>(centred.x))),
                       static_cast<int>(windowKey.readDword(settings::yValue, static_cast<DWORD>(centred.y)))};
    // The stored values stay as they are until the next close or drag.
    placeOnScreen(stored);

    ShowWindow(mainWindowHandle, showCommand);
    UpdateWindow(mainWindowHandle);
    return true;
}

// A place on no monitor's work area (say, on a monitor since unplugged) would lose the clock.
void ClockApp::placeOnScreen(POINT wanted)
{
    const POINT place = startPlace(wanted, outerSizeOf(mainWindowHandle), monitorWorkAreas(),
                                   centredTopLeft(mainWindowHandle));
    // Moved, not activated: a change of the screens leaves the window the user works in active.
    SetWindowPos(mainWindowHandle, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, place.x, place.y, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
}

void ClockApp::onScreensChanged()
{
    // A minimised clock comes back where it was shown, which is looked at when it does.
    if (IsIconic(mainWindowHandle)) {
        placeWhenRestored = true;
        return;
    }
    const POINT topLeft = topLeftOf(mainWindowHandle);
    if (showsOnSomeWorkArea(topLeft, outerSizeOf(mainWindowHandle), monitorWorkAreas())) return;
    placeOnScreen(topLeft);
}

void ClockApp::onEndSession(bool ending)
{
    if (ending) storeWindowPosition();
}

// The stored File stays as it is: the picture may come back (a disk plugged in again).
void ClockApp::showFallbackBackground()
{
    const std::wstring fallback = startFolder.locate(settings::defaultBackground);
    if (setBackground(fallback.c_str())) {
        lstrcpynW(backgroundPath, fallback.c_str(), settings::pathBufferSize);
        return;
    }
    backgroundPath[0] = L'\0';
    showBlack();
}

void ClockApp::showBlack()
{
    // Only the pixel format is filled in, at the depth pictures are held in; width and height stay
    // zero because the surface takes the frame's size.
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
    if (IsIconic(window)) return;
    restoredTopLeft = topLeftOf(window);
    // Cleared first: the placement below comes back here.
    if (!placeWhenRestored) return;
    placeWhenRestored = false;
    onScreensChanged();
}

void ClockApp::onDpiChanged(int newDpi, const RECT& suggested)
{
    SetWindowPos(mainWindowHandle, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The fonts and the surface are rebuilt only for a real change of scale; the suggested place
    // is taken either way.
    if (newDpi > 0 && newDpi != dpi) applyDisplayScale(newDpi);
    InvalidateRect(mainWindowHandle, nullptr, FALSE);
}

void ClockApp::applyDisplayScale(int newDpi)
{
    dpi = newDpi;
    // Sized about the top-left corner, which keeps the place the system chose.
    sizeClientForDpi();
    // sizeClientForDpi placed the window with HWND_NOTOPMOST.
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
        // Scaling a copy keeps the chosen height at 96 DPI, so repeated DPI changes do not add up.
        LOGFONTW scaled = *chosen;
        scaled.lfHeight = display_scale::atDpi(chosen->lfHeight, dpi);
        made = CreateFontIndirectW(&scaled);
    } else {
        made = createFaceFont(dpi);
    }
    // On failure the font in use stays.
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

bool ClockApp::insideButton(POINT client) const
{
    const RECT area = button.areaIn(RECT{0, 0, width, height});
    return area.left < client.x && client.x < area.right && area.top < client.y && client.y < area.bottom;
}

announcer::HourlySwitches ClockApp::hourlySwitches() const { return {hourlyVoice != 0, quietNights != 0}; }

void ClockApp::onLeftButtonDown(int clientX, int clientY)
{
    leftButtonDown = true;
    button.press();
    // Held on the button, the release is this window's wherever it happens, as with a push
    // button of the platform's.
    if (!buttonCaptured && insideButton(POINT{clientX, clientY})) {
        buttonCaptured = true;
        SetCapture(mainWindowHandle);
    }
}

void ClockApp::onLeftButtonUp(int clientX, int clientY)
{
    leftButtonDown = false;
    button.unpress();
    if (buttonCaptured) {
        buttonCaptured = false;
        ReleaseCapture();
        if (!insideButton(POINT{clientX, clientY})) return;
    }
    SYSTEMTIME now{};
    readLocalTime(now);
    // The hour that waits for the announcer goes first.
    if (hourlyTrigger.due(now, hourlySwitches())) return;
    startAnnouncement(timeAnnouncement);
}

void ClockApp::onCaptureChanged()
{
    if (!buttonCaptured) return;
    buttonCaptured = false;
    leftButtonDown = false;
    button.unpress();
}

void ClockApp::onMouseMove(int clientX, int clientY)
{
    if (!buttonCaptured) return;
    if (insideButton(POINT{clientX, clientY}))
        button.press();
    else
        button.unpress();
}

void ClockApp::onRightButtonDown(int, int) { rightButtonDown = true; }

// The second timer finds the hour due; while it waits for the announcer, the frame timer's
// ticks start it as soon as the announcer is free.
void ClockApp::onTimer(UINT_PTR timerId)
{
    const bool waitingHour = timerId == clock_layout::frameTimer && hourlyTrigger.waiting();
    if (timerId != clock_layout::secondTimer && !waitingHour) return;
    SYSTEMTIME now{};
    readLocalTime(now);
    if (hourlyTrigger.tick(now, announcerThread.load() == nullptr, hourlySwitches()))
        startAnnouncement(hourlyAnnouncement);
}

LRESULT ClockApp::hitTest(LRESULT platformAnswer) const
{
    if (platformAnswer != HTCLIENT) return platformAnswer;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(mainWindowHandle, &cursor);
    return insideButton(cursor) ? HTCLIENT : HTCAPTION;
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
    CheckMenuItem(popup, IDC_TOGGLE_HOURLY, hourlyVoice ? MF_CHECKED : MF_UNCHECKED);
    CheckMenuItem(popup, IDC_TOGGLE_QUIET_NIGHTS, quietNights ? MF_CHECKED : MF_UNCHECKED);
    TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, mainWindowHandle, nullptr);
    DestroyMenu(menu);
}

void ClockApp::toggleClockType()
{
    clockType = clockType == clock_layout::digitalClockType ? clock_layout::analogClockType : clock_layout::digitalClockType;
    optionKey.writeDword(settings::clockTypeValue, asSwitch(clockType));
}

void ClockApp::restoreBand()
{
    // Position and size are ignored through the flags; only the band changes.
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

void ClockApp::toggleHourly()
{
    hourlyVoice = hourlyVoice == 0 ? 1 : 0;
    optionKey.writeDword(settings::hourlyVoiceValue, asSwitch(hourlyVoice));
}

void ClockApp::toggleQuietNights()
{
    quietNights = quietNights == 0 ? 1 : 0;
    optionKey.writeDword(settings::quietNightsValue, asSwitch(quietNights));
}
