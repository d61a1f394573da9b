#include "app/window_dpi.h"

#include "common/display_scale.h"
#include "common/late_imports.h"
#include "common/win_handles.h"

namespace {

// A process that did not say it is DPI-aware is a 96-DPI program, which the system scales as a
// whole where it scales at all: so it lays itself out at 96 DPI.
bool drawsAtScreenDpi()
{
    const auto isAware = late_imports::processDpiAware.find<BOOL(WINAPI*)()>();
    return !isAware || isAware();
}

int screenDpi()
{
    WindowDC screen(nullptr);
    const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
    return dpi > 0 ? dpi : display_scale::designDpi;
}

}  // namespace

int windowDpi(HWND window)
{
    if (!drawsAtScreenDpi()) return display_scale::designDpi;
    if (const auto dpiOf = late_imports::dpiOfWindow.find<UINT(WINAPI*)(HWND)>()) {
        const UINT dpi = dpiOf(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return screenDpi();
}
