#pragma once

#include "common/display_scale.h"
#include "common/win_handles.h"
#include "render/clock_face.h"

namespace analog {

inline constexpr COLORREF numeralColor = 0x00FF00FF;     // magenta
inline constexpr COLORREF secondHandColor = 0x00FF0000;  // blue
inline constexpr COLORREF minuteHandColor = 0x0000FF00;  // green
inline constexpr COLORREF hourHandColor = 0x00FFFFA0;    // pale cyan

inline constexpr double secondHandLength = 0.95;
inline constexpr double minuteHandLength = 0.65;
inline constexpr double hourHandLength = 0.5;
inline constexpr int secondHandPen = 0;
inline constexpr int minuteHandPen = 2;
inline constexpr int hourHandPen = 3;

// The positions were laid out with this value; a more precise one moves numerals 1 and 5.
inline constexpr double pi = 3.1415926535;

// A hand's end point relative to the centre, for an angle in degrees (180 points up).
POINT handOffset(double degrees, RECT area, double lengthFactor);
// A numeral's top-left corner, given its measured extent.
POINT numeralCorner(int numeral, RECT area, SIZE extent);

}  // namespace analog

// Three hands and twelve numerals; owns the font it writes with.
class AnalogFace : public ClockFace {
public:
    // The numerals' font for a screen of this DPI.
    void createFont(int dpi = display_scale::designDpi);
    void draw(HDC dc, RECT area) override;

    HFONT currentFont() const { return font; }

private:
    static void drawHand(HDC dc, RECT area, int dx, int dy, int penWidth, COLORREF color);

    GdiObject<HFONT> ownFont;  // what `font` names
    COLORREF numeralColor = 0;
    COLORREF secondHandColor = 0;
    COLORREF minuteHandColor = 0;
    COLORREF hourHandColor = 0;
};
