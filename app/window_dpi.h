#pragma once

#include <windows.h>

// The DPI the window is drawn at: its monitor's where the system scales each monitor apart,
// the system's otherwise.
int windowDpi(HWND window);

// WM_DPICHANGED, which the headers of the platforms the clock is built for do not name: the
// window's new DPI in both words of wParam, the rectangle the system suggests in lParam.
inline constexpr UINT dpiChangedMessage = 0x02E0;
