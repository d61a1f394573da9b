#include "app/screen_placement.h"

#include <cstdint>

namespace {

// Stored positions are any 32-bit numbers: the far edges are worked out in 64 bits.
bool overlaps(std::int64_t start, std::int64_t length, LONG areaStart, LONG areaEnd)
{
    return start < areaEnd && start + length > areaStart;
}

// The start that puts the whole length inside the area, or its near edge when it is too long.
LONG clampedInto(std::int64_t start, std::int64_t length, LONG areaStart, LONG areaEnd)
{
    const std::int64_t last = std::int64_t{areaEnd} - length;
    if (start > last) start = last;
    if (start < areaStart) start = areaStart;
    return static_cast<LONG>(start);
}

std::int64_t distance(std::int64_t from, std::int64_t to) { return from > to ? from - to : to - from; }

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

POINT startPlace(POINT stored, SIZE size, const std::vector<RECT>& workAreas, POINT centred)
{
    if (showsOnSomeWorkArea(stored, size, workAreas)) return stored;

    // Only areas beside which the window already lies in one direction can take it back with
    // that coordinate kept; of those, the one the shortest move away.
    bool found = false;
    POINT best{};
    std::int64_t bestMove = 0;
    for (const RECT& area : workAreas) {
        POINT moved = stored;
        if (overlaps(stored.x, size.cx, area.left, area.right))
            moved.y = clampedInto(stored.y, size.cy, area.top, area.bottom);
        else if (overlaps(stored.y, size.cy, area.top, area.bottom))
            moved.x = clampedInto(stored.x, size.cx, area.left, area.right);
        else
            continue;
        const std::int64_t move = distance(stored.x, moved.x) + distance(stored.y, moved.y);
        if (!found || move < bestMove) {
            found = true;
            best = moved;
            bestMove = move;
        }
    }
    return found ? best : centred;
}

std::vector<RECT> monitorWorkAreas()
{
    std::vector<RECT> areas;
    EnumDisplayMonitors(nullptr, nullptr, addWorkArea, reinterpret_cast<LPARAM>(&areas));
    RECT screen{};
    if (areas.empty() && SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0)) areas.push_back(screen);
    return areas;
}
