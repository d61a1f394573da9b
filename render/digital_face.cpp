#include "render/digital_face.h"

#include <cstdio>
#include <cstring>

#include "common/local_time.h"

void DigitalFace::setFont(HFONT newFont, COLORREF newTextColor)
{
    font = newFont;
    textColor = newTextColor;
}

void DigitalFace::draw(HDC dc, RECT)
{
    SYSTEMTIME now{};
    readLocalTime(now);

    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    drawShadowText(dc, font, digital::timePosition.x, digital::timePosition.y, text, digital::timeColor);

    std::snprintf(text, sizeof text, "%u", now.wYear);
    drawShadowText(dc, font, digital::yearPosition.x, digital::yearPosition.y, text, digital::yearColor);

    std::snprintf(text, sizeof text, "%u/%u", now.wMonth, now.wDay);
    const int dateLeft = digital::dateRightEdge - digital::dateCharacterWidth * static_cast<int>(std::strlen(text));
    drawShadowText(dc, font, dateLeft, digital::dateTop, text, digital::dateColor);
}
