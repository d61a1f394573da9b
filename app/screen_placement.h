#pragma once

#include <windows.h>

#include <vector>

// Whether a window of this size with its top-left corner here would show any of itself on one
// of the work areas. One that shows nothing there can be neither seen nor grabbed.
bool showsOnSomeWorkArea(POINT topLeft, SIZE size, const std::vector<RECT>& workAreas);

// Where a window stored at this top-left corner comes up: where it is when it shows on some
// work area; moved by the least distance onto the nearest work area when only one of its
// coordinates misses them all, that coordinate alone changing; `centred` when both miss.
POINT startPlace(POINT stored, SIZE size, const std::vector<RECT>& workAreas, POINT centred);

// The work area of every monitor; the screen's work area when no monitor can be listed.
std::vector<RECT> monitorWorkAreas();
