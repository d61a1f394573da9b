#pragma once

#include "render/clock_face.h"

namespace digital {

inline constexpr POINT timePosition{8, 92};
inline constexpr POINT yearPosition{8, 8};
// The date ends near x = 106, counting 8 pixels a character whatever the font.
inline constexpr int dateRightEdge = 106;
inline constexpr int dateCharacterWidth = 8;
inline constexpr int dateTop = 8;

inline constexpr COLORREF timeColor = 0x00FFFFFF;   // white
inline constexpr COLORREF yearColor = 0x00FFFFA0;   // pale cyan
inline constexpr COLORREF dateColor = 0x00FF7000;   // azure blue

}  // namespace digital

// Time, year and month/day in the user's font; the font is borrowed from ClockApp.
class DigitalFace : public ClockFace {
public:
    void setFont(HFONT newFont, COLORREF newTextColor);
    void draw(HDC dc, RECT area) override;

    HFONT currentFont() const { return font; }
    COLORREF chosenColor() const { return textColor; }

private:
    // Kept for the font dialog only: the texts have fixed colours.
    COLORREF textColor = 0;
};
