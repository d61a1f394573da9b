#pragma once

#include <windows.h>

#include "common/widget.h"

// Base of both faces: a font and a drawing into a device context within a rectangle.
class ClockFace : public Widget {
public:
    virtual void draw(HDC dc, RECT area);

    // The text in black `shadowOffset` pixels right of and below (x, y), then in its colour at
    // (x, y); one pixel in a frame of the design's size.
    static void drawShadowText(HDC dc, HFONT textFont, int x, int y, const char* text, COLORREF color,
                               int shadowOffset = 1);

protected:
    HFONT font = nullptr;
};
