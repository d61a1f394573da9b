#pragma once

#include <windows.h>

// The window procedure of the class "Window": every message becomes a ClockApp call.
LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
