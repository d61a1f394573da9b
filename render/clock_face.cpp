/*
 * Writes face text as a black pass with the coloured one over it; the base draw paints nothing.
 */
#include "render/clock_face.h"

#include "common/win_handles.h"

namespace {
constexpr COLORREF shadowColor = 0x00000000;
}

void ClockFace::draw(HDC, RECT) {}

void ClockFace::drawShadowText(HDC dc, HFONT textFont, int x, int y, const char* text, COLORREF color,
                               int shadowOffset)
{
    Selection selected(dc, textFont);
    const UINT length = static_cast<UINT>(lstrlenA(text));
    // With an opaque background the coloured pass would fill its character cells and cover the
    // shadow.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, shadowColor);
    ExtTextOutA(dc, x + shadowOffset, y + shadowOffset, 0, nullptr, text, length, nullptr);
    SetTextColor(dc, color);
    ExtTextOutA(dc, x, y, 0, nullptr, text, length, nullptr);
    GdiFlush();
}
