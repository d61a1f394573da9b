#include "render/analog_face.h"

#include <cmath>
#include <cstdio>

#include "common/local_time.h"
#include "common/win_handles.h"
#include "render/face_font.h"

namespace {

double radians(double degrees) { return degrees * analog::pi / 180.0; }

// A pen's width in a frame of the area's size; a zero-width pen is one pixel wide at the
// design's size and stays the platform's thinnest line while that is what it scales to.
int penIn(RECT area, int designWidth)
{
    const int width = display_scale::inFrame(designWidth > 0 ? designWidth : 1, area.right - area.left);
    return width > 1 ? width : designWidth;
}

POINT centreOf(RECT area)
{
    return POINT{area.left + (area.right - area.left) / 2, area.top + (area.bottom - area.top) / 2};
}

}  // namespace

POINT analog::handOffset(double degrees, RECT area, double lengthFactor)
{
    const double a = radians(degrees);
    return POINT{static_cast<LONG>(std::sin(a) * area.right / 2.0 * lengthFactor),
                 static_cast<LONG>(std::cos(a) * area.bottom / 2.0 * lengthFactor)};
}

POINT analog::numeralCorner(int numeral, RECT area, SIZE extent)
{
    const double a = radians(180 - 30 * numeral);
    const POINT centre = centreOf(area);
    const int inset = display_scale::inFrame(2, area.right);
    const int dx = static_cast<int>(std::sin(a) * (area.right / 2.0 - extent.cx + inset));
    const int dy = static_cast<int>(std::cos(a) * (area.bottom / 2.0 - extent.cy + inset));
    LONG left = dx + centre.x - extent.cx / 2;
    const LONG top = dy + centre.y - extent.cy / 2;
    // Two-digit numerals on the left would crowd the hands without a nudge outwards.
    if (numeral == 10) left -= extent.cx / 4;
    if (numeral == 11) left -= extent.cx / 8;
    return POINT{left, top};
}

void AnalogFace::createFont(int dpi)
{
    // Kept as it comes, null included: without it the numerals use the system font.
    ownFont.reset(createFaceFont(dpi));
    font = ownFont.get();
    numeralColor = analog::numeralColor;
    secondHandColor = analog::secondHandColor;
    minuteHandColor = analog::minuteHandColor;
    hourHandColor = analog::hourHandColor;
}

void AnalogFace::drawHand(HDC dc, RECT area, int dx, int dy, int penWidth, COLORREF color)
{
    const POINT centre = centreOf(area);
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, penWidth, color));
    Selection selected(dc, pen.get());
    MoveToEx(dc, centre.x, centre.y, nullptr);
    LineTo(dc, centre.x + dx, centre.y + dy);
}

void AnalogFace::draw(HDC dc, RECT area)
{
    SYSTEMTIME now{};
    readLocalTime(now);

    const POINT second = analog::handOffset(180 - 6 * now.wSecond, area, analog::secondHandLength);
    drawHand(dc, area, second.x, second.y, penIn(area, analog::secondHandPen), secondHandColor);
    const POINT minute = analog::handOffset(180 - 6 * now.wMinute, area, analog::minuteHandLength);
    drawHand(dc, area, minute.x, minute.y, penIn(area, analog::minuteHandPen), minuteHandColor);
    // Odd minutes put the hour hand on a half degree.
    const POINT hour = analog::handOffset(180 - (60 * now.wHour + now.wMinute) / 2.0, area, analog::hourHandLength);
    drawHand(dc, area, hour.x, hour.y, penIn(area, analog::hourHandPen), hourHandColor);

    HFONT numeralFont = font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    Selection selected(dc, numeralFont);
    SetBkMode(dc, TRANSPARENT);
    for (int n = 1; n <= 12; ++n) {
        char text[4];
        std::snprintf(text, sizeof text, "%d", n);
        SIZE extent{};
        GetTextExtentPoint32A(dc, text, lstrlenA(text), &extent);
        const POINT corner = analog::numeralCorner(n, area, extent);
        drawShadowText(dc, numeralFont, corner.x, corner.y, text, numeralColor,
                       display_scale::inFrame(1, area.right - area.left));
    }
}
