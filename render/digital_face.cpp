/*
 * Draws time, year and month/day as three shadowed texts, all from one clock reading so they
 * cannot disagree across midnight. Design positions are scaled to the area, while the font that
 * setFont stored is used unscaled.
 */
#include "render/digital_face.h"

#include <cstdio>
#include <cstring>

#include "common/display_scale.h"
#include "common/local_time.h"

void DigitalFace::setFont(HFONT newFont, COLORREF newTextColor)
{
    // The handle replaced here is not deleted, so its owner must still free it.
    font = newFont;
    textColor = newTextColor;
}

void DigitalFace::draw(HDC dc, RECT area)
{
    SYSTEMTIME now{};
    readLocalTime(now);

    // The layout's positions in a frame of the area's size; the font comes made for it.
    const int frameWidth = area.right - area.left;
    const int frameHeight = area.bottom - area.top;
    const auto atX = [frameWidth](int designX) { return display_scale::inFrame(designX, frameWidth); };
    const auto atY = [frameHeight](int designY) { return display_scale::inFrame(designY, frameHeight); };
    const int shadow = atX(1);

    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    drawShadowText(dc, font, atX(digital::timePosition.x), atY(digital::timePosition.y), text, digital::timeColor,
                   shadow);

    std::snprintf(text, sizeof text, "%u", now.wYear);
    drawShadowText(dc, font, atX(digital::yearPosition.x), atY(digital::yearPosition.y), text, digital::yearColor,
                   shadow);

    std::snprintf(text, sizeof text, "%u/%u", now.wMonth, now.wDay);
    // Worked out in design pixels before scaling: "1/5" starts at 106 - 3 * 8 = 82, "12/25" at 66,
    // so longer dates grow leftwards.
    const int dateLeft = digital::dateRightEdge - digital::dateCharacterWidth * static_cast<int>(std::strlen(text));
    drawShadowText(dc, font, atX(dateLeft), atY(digital::dateTop), text, digital::dateColor, shadow);
}
