#pragma once

#include <windows.h>

#include <vector>

// Whether a window of this size with its top-left corner here would show any of itself on one
// of the work areas. One that shows nothing there can be neither seen nor grabbed.
bool showsOnSomeWorkArea(POINT topLeft, SIZE size, const std::vector<RECT>& workAreas);

// The work area of every monitor; the screen's work area when no monitor can be listed.
std::vector<RECT> monitorWorkAreas();
