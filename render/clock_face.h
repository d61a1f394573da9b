#pragma once

#include <windows.h>

#include "common/widget.h"

// Base of both faces: a font and a drawing into a device context within a rectangle.
class ClockFace : public Widget {
public:
    virtual void draw(HDC dc, RECT area);

    // The text in black one pixel right of and below (x, y), then in its colour at (x, y).
    static void drawShadowText(HDC dc, HFONT textFont, int x, int y, const char* text, COLORREF color);

protected:
    HFONT font = nullptr;
};
