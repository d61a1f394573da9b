#pragma once

#include <windows.h>

// Every position, size and font height of the frame is laid out for a 110 x 110 client on a
// 96-DPI screen; on another screen the same frame is drawn larger, never stretched afterwards.
namespace display_scale {

inline constexpr int designDpi = 96;
inline constexpr int designFrameSize = 110;

// A 96-DPI length on a screen of this DPI, to the nearest pixel.
inline int atDpi(int designValue, int dpi) { return MulDiv(designValue, dpi, designDpi); }

// A length on a screen of this DPI back in 96-DPI pixels, to the nearest one.
inline int toDesign(int value, int dpi) { return MulDiv(value, designDpi, dpi); }

// A length of the 110-pixel design in a frame drawn this many pixels wide (or high): the
// drawers take their scale from the rectangle they are given, which for a client rounded to
// whole pixels (138 at 120 DPI) may put a long length one pixel beyond atDpi's.
inline int inFrame(int designValue, int frameExtent) { return MulDiv(designValue, frameExtent, designFrameSize); }

}  // namespace display_scale
