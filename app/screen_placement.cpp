#include "app/screen_placement.h"

namespace {

// Stored positions are any 32-bit numbers: the far edges are worked out in 64 bits.
bool overlaps(long long start, long long length, LONG areaStart, LONG areaEnd)
{
    return start < areaEnd && start + length > areaStart;
}

BOOL CALLBACK addWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM areas)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) reinterpret_cast<std::vector<RECT>*>(areas)->push_back(info.rcWork);
    return TRUE;
}

}  // namespace

bool showsOnSomeWorkArea(POINT topLeft, SIZE size, const std::vector<RECT>& workAreas)
{
    for (const RECT& area : workAreas) {
        if (overlaps(topLeft.x, size.cx, area.left, area.right) && overlaps(topLeft.y, size.cy, area.top, area.bottom))
            return true;
    }
    return false;
}

std::vector<RECT> monitorWorkAreas()
{
    std::vector<RECT> areas;
    EnumDisplayMonitors(nullptr, nullptr, addWorkArea, reinterpret_cast<LPARAM>(&areas));
    RECT screen{};
    if (areas.empty() && SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0)) areas.push_back(screen);
    return areas;
}
