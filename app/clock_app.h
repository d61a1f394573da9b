#pragma once

#include <windows.h>

#include "app/window_base.h"
#include "common/display_scale.h"
#include "common/win_handles.h"
#include "render/analog_face.h"
#include "render/digital_face.h"
#include "render/picture/surface.h"
#include "render/sprite_button.h"
#include "settings/reg_key.h"
#include "voice/hourly_trigger.h"

namespace clock_layout {

// At 96 DPI; a screen of more draws the same frame larger (common/display_scale.h).
inline constexpr int clientWidth = display_scale::designFrameSize;
inline constexpr int clientHeight = display_scale::designFrameSize;
inline constexpr POINT buttonPosition{80, 90};
inline constexpr UINT frameTimer = 1;
inline constexpr UINT secondTimer = 2;
inline constexpr UINT secondTimerPeriod = 1000;
inline constexpr const char* title = "VELQUIN";
inline constexpr const char* className = "Window";
// clockType: 0 is the digital face, any other value the analog one (1 when toggled).
inline constexpr int digitalClockType = 0;
inline constexpr int analogClockType = 1;

}  // namespace clock_layout

// The application and its main window, with everything the window shows.
class ClockApp : public FramedWindow {
public:
    ClockApp();
    ~ClockApp() override;

    bool preCreateWindow(CREATESTRUCTA& create) override;
    bool initialize(HINSTANCE instance, int showCommand, WNDPROC procedure);
    bool releaseResources();

    // Frame composition.
    void renderFrame();
    bool setBackground(const wchar_t* path);

    // Window position and the screen's scale.
    void onWindowPlaced(HWND window);
    // The window came onto a screen of another DPI: the system's rectangle for it, the frame
    // drawn at the new scale.
    void onDpiChanged(int newDpi, const RECT& suggested);
    void storeWindowPosition() const;
    // The session ends (WM_ENDSESSION): what a close stores is stored now, as the process may
    // be ended without a close.
    void onEndSession(bool ending);
    // The screens changed (resolution, monitors, work area): a clock left with no part on any
    // screen is placed again as at start.
    void onScreensChanged();

    // Input and timers.
    void onLeftButtonDown(int x, int y);
    void onLeftButtonUp(int x, int y);
    // Another window took the mouse while the button was held: drawn raised, nothing said.
    void onCaptureChanged();
    // The pointer moved while the button is held: pressed over it, raised off it.
    void onMouseMove(int x, int y);
    void onRightButtonDown(int x, int y);
    void onTimer(UINT_PTR timerId);
    LRESULT hitTest(LRESULT platformAnswer) const;

    // Menu and commands.
    void showPopupMenu(int x, int y);
    void toggleClockType();
    void toggleTopMost();
    void toggleTitleBar();
    void toggleHourly();
    void toggleQuietNights();
    void chooseBackground();
    void chooseFont();
    bool applyFont(const LOGFONTW& chosen);

    // Read back by the tests and the window procedure.
    int currentClockType() const { return clockType; }
    HDC compositingSurfaceDC() const { return compositing.dc(); }
    HFONT currentDigitalFont() const { return digitalFont.get(); }
    int currentDpi() const { return dpi; }
    const PictureSurface24& backgroundPicture() const { return background; }

private:
    // Composes frames over the picture that `background` now holds, if it holds one.
    bool showBackground();
    // A surface of the frame's size in the picture's pixel format, in place of the one before.
    void makeCompositingSurface(const BITMAPINFOHEADER& pictureFormat);
    // The frame surface for no picture at all: the time is told over black.
    void showBlack();
    // The picture shown when the stored one cannot be read: the default one from the start
    // folder, or none (black) when that cannot be read either.
    void showFallbackBackground();

    // Back in the band that topMost names, after a placement that left it.
    void restoreBand();
    // The window's top-left corner at `wanted` when some of it shows on a screen there, else
    // by the start's rule (startPlace), in the band that topMost names.
    void placeOnScreen(POINT wanted);
    // Whether a client point lies inside the push button, as hit-testing reckons it.
    bool insideButton(POINT client) const;
    // The hourly sentence's switches as the menu has them.
    announcer::HourlySwitches hourlySwitches() const;

    // The client size, the fonts and the compositing surface for a screen of this DPI.
    void applyDisplayScale(int newDpi);
    // The 96-DPI client at the current DPI.
    void sizeClientForDpi();
    // The digital face's font at the current DPI, in place of the one before once it is made:
    // the chosen one (its height a 96-DPI one), or the built-in one for null.
    bool makeDigitalFont(const LOGFONTW* chosen);

    // Where frames are composed: a context of its own, made with the window, and a section of
    // the frame's size in it once there is a picture (or black) to compose over.
    DibContext compositing;
    GdiObject<HFONT> digitalFont;
    // The chosen font with its 96-DPI height, as stored.
    LOGFONTW chosenFont{};
    bool fontChosen = false;
    int dpi = display_scale::designDpi;
    COLORREF fontColor = 0;
    int topMost = 0;
    int hideTitleBar = 0;
    // The picture shown, empty when none is. Wide from the registry to the loaders, so that a
    // picture of any name loads on any code page.
    wchar_t backgroundPath[settings::pathBufferSize] = {};
    bool firstFrameDone = false;
    bool leftButtonDown = false;
    bool rightButtonDown = false;
    // Which hour was said last; the arming rule is the trigger's.
    announcer::HourlyTrigger hourlyTrigger;
    // The menu's hourly switches, mirroring their Option values.
    int hourlyVoice = 1;
    int quietNights = 0;
    // The screens changed while the clock was minimised: it is placed again when restored.
    bool placeWhenRestored = false;
    // The mouse is captured for a press on the push button, until its release or a loss.
    bool buttonCaptured = false;
    PictureSurface24 background;
    SpriteButton button;
    AnalogFace analogFace;
    DigitalFace digitalFace;
    int clockType = 0;
    // The screen position of the window's top-left corner when it was last not minimised.
    POINT restoredTopLeft{};
};

// The one application object, reachable from the first message of window creation on.
extern ClockApp* theClockApp;
