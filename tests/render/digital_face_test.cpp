#include "render/digital_face.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "common/win_handles.h"
#include "render/face_font.h"
#include "render/picture/surface.h"
#include "tests/support/test_support.h"

namespace {

constexpr COLORREF black = 0x00000000;
// Neither black nor any of the text colours, so every pixel tells what wrote it.
constexpr COLORREF backdrop = RGB(0x40, 0x48, 0x50);

using Mask = std::set<std::pair<int, int>>;

Mask pixelsOf(const PixelGrid& grid, COLORREF colour)
{
    Mask mask;
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            if (grid.at(x, y) == colour) mask.insert({x, y});
    return mask;
}

Mask shifted(const Mask& mask, int dx, int dy)
{
    Mask out;
    for (const auto& [x, y] : mask) out.insert({x + dx, y + dy});
    return out;
}

// What of a mask lies on a grid of that size: the platform clips text at the surface's edges.
Mask within(const Mask& mask, int width, int height)
{
    Mask out;
    for (const auto& [x, y] : mask)
        if (x >= 0 && y >= 0 && x < width && y < height) out.insert({x, y});
    return out;
}

Mask without(const Mask& mask, const Mask& cut)
{
    Mask out;
    for (const auto& p : mask)
        if (!cut.count(p)) out.insert(p);
    return out;
}

void fill(HDC dc, int width, int height, COLORREF colour)
{
    GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush.get());
}

// The pixels that the text fully covers when the platform writes it at (0, 0) with this font:
// the test's own reference, so glyph shapes need not be known.
Mask inkOf(HFONT font, const std::string& text)
{
    PictureSurface24 surface;
    EXPECT_TRUE(surface.create(160, 40, 24));
    fill(surface.dc(), 160, 40, black);
    Selection selected(surface.dc(), font);
    SetBkMode(surface.dc(), TRANSPARENT);
    SetTextColor(surface.dc(), RGB(255, 255, 255));
    ExtTextOutA(surface.dc(), 0, 0, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    return pixelsOf(PixelGrid::of(surface.dc()), RGB(255, 255, 255));
}

struct Text {
    std::string content;
    POINT at;
    COLORREF colour;
};

// Each text is exactly its reference ink at its place in its colour, and its shadow is the
// same ink one pixel (or `shadowOffset`) right and down wherever the text does not cover it.
void expectTexts(HFONT font, const PixelGrid& grid, const std::vector<Text>& texts, int shadowOffset = 1)
{
    Mask allShadow;
    Mask allText;
    for (const Text& t : texts) {
        SCOPED_TRACE(t.content);
        const Mask ink = inkOf(font, t.content);
        ASSERT_FALSE(ink.empty());
        // A larger screen's stock font reaches past the bottom edge.
        const Mask want = within(shifted(ink, t.at.x, t.at.y), grid.width(), grid.height());
        EXPECT_EQ(pixelsOf(grid, t.colour), want) << "text in its colour at (" << t.at.x << ", " << t.at.y << ")";
        allText.insert(want.begin(), want.end());
        const Mask shadow =
            within(shifted(ink, t.at.x + shadowOffset, t.at.y + shadowOffset), grid.width(), grid.height());
        allShadow.insert(shadow.begin(), shadow.end());
    }
    const Mask shadowOnly = without(allShadow, allText);
    EXPECT_EQ(without(pixelsOf(grid, black), shadowOnly), Mask{}) << "black only where a shadow falls";
    // The platform smooths the letters' edges, so a shadow pixel next to the text may be
    // blended with it; away from the text every shadow pixel is pure black.
    Mask mustBeBlack;
    for (const auto& [x, y] : shadowOnly) {
        bool nearText = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) nearText = nearText || allText.count({x + dx, y + dy}) > 0;
        if (!nearText) mustBeBlack.insert({x, y});
        EXPECT_NE(grid.at(x, y), backdrop) << "shadow missing at (" << x << ", " << y << ")";
    }
    EXPECT_EQ(without(mustBeBlack, pixelsOf(grid, black)), Mask{}) << "shadow pixels away from the text";
}

std::vector<Text> expected(const char* time, const char* year, const char* date, int dateX)
{
    return {{time, {8, 92}, 0x00FFFFFF}, {year, {8, 8}, 0x00FFFFA0}, {date, {dateX, 8}, 0x00FF7000}};
}

class DigitalFaceDrawing : public testing::Test {
protected:
    DigitalFaceDrawing() : font(createFaceFont())
    {
        EXPECT_TRUE(font);
        EXPECT_TRUE(surface.create(110, 110, 24));
    }

    PixelGrid drawAt(const SYSTEMTIME& time, COLORREF chosenColour = 0)
    {
        fill(surface.dc(), 110, 110, backdrop);
        FixedLocalTime fixed(time);
        face.setFont(font.get(), chosenColour);
        face.draw(surface.dc(), RECT{0, 0, 110, 110});
        return PixelGrid::of(surface.dc());
    }

    GdiObject<HFONT> font;
    PictureSurface24 surface;
    DigitalFace face;
};

}  // namespace

TEST_F(DigitalFaceDrawing, TimeYearAndDateInTheirColoursWithShadowsAtTheirPlaces)
{
    struct Case {
        SYSTEMTIME time;
        const char *timeText, *yearText, *dateText;
        int dateX;
    };
    const Case cases[] = {
        {localTime(2001, 1, 1, 0, 0, 0), "00:00:00", "2001", "1/1", 82},
        {localTime(2024, 12, 31, 9, 5, 3), "09:05:03", "2024", "12/31", 66},
        {localTime(2024, 10, 5, 23, 59, 59), "23:59:59", "2024", "10/5", 74},
        {localTime(2031, 5, 10, 12, 30, 9), "12:30:09", "2031", "5/10", 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeText);
        const PixelGrid grid = drawAt(c.time);
        expectTexts(font.get(), grid, expected(c.timeText, c.yearText, c.dateText, c.dateX));
        // No box behind any text: the backdrop is all that is left around the letters.
        EXPECT_EQ(grid.at(0, 0), backdrop);
        EXPECT_EQ(grid.at(60, 50), backdrop);
        EXPECT_EQ(grid.at(109, 109), backdrop);
    }
}

TEST_F(DigitalFaceDrawing, TheColourChosenInTheFontDialogChangesNothing)
{
    const SYSTEMTIME time = localTime(2024, 12, 31, 9, 5, 3);
    const PixelGrid plain = drawAt(time, 0);
    const PixelGrid chosen = drawAt(time, RGB(255, 0, 0));
    int differing = 0;
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 110; ++x) differing += plain.at(x, y) != chosen.at(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(face.chosenColor(), RGB(255, 0, 0));
}

TEST_F(DigitalFaceDrawing, LeavesTheContextsOwnFontSelected)
{
    const HGDIOBJ before = GetCurrentObject(surface.dc(), OBJ_FONT);
    drawAt(localTime(2024, 1, 1, 0, 0, 0));
    EXPECT_EQ(GetCurrentObject(surface.dc(), OBJ_FONT), before);
    EXPECT_NE(GetCurrentObject(surface.dc(), OBJ_FONT), static_cast<HGDIOBJ>(font.get()));
}

TEST_F(DigitalFaceDrawing, WithoutAFontTheTextsUseTheContextsCurrentFont)
{
    fill(surface.dc(), 110, 110, backdrop);
    {
        FixedLocalTime fixed(localTime(2001, 1, 1, 0, 0, 0));
        DigitalFace bare;
        bare.draw(surface.dc(), RECT{0, 0, 110, 110});
    }
    const auto stock = static_cast<HFONT>(GetCurrentObject(surface.dc(), OBJ_FONT));
    expectTexts(stock, PixelGrid::of(surface.dc()), expected("00:00:00", "2001", "1/1", 82));
}

// On a screen of more DPI the face is given a larger frame and a font made for that screen:
// every position and the shadow's offset grow by the frame's scale.
TEST(DigitalFaceScaled, TextsAndShadowsWhereTheScaledLayoutPutsThem)
{
    struct Case {
        int dpi, frame, shadow;
        POINT time, year;
        int dateX;
    };
    // 12/31: the date starts 40 design pixels left of its right edge, at 66.
    const Case cases[] = {{120, 138, 1, {10, 115}, {10, 10}, 83},
                          {144, 165, 2, {12, 138}, {12, 12}, 99},
                          {192, 220, 2, {16, 184}, {16, 16}, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        GdiObject<HFONT> font(createFaceFont(c.dpi));
        PictureSurface24 surface;
        ASSERT_TRUE(surface.create(c.frame, c.frame, 24));
        fill(surface.dc(), c.frame, c.frame, backdrop);
        DigitalFace face;
        face.setFont(font.get(), 0);
        {
            FixedLocalTime fixed(localTime(2024, 12, 31, 9, 5, 3));
            face.draw(surface.dc(), RECT{0, 0, c.frame, c.frame});
        }
        expectTexts(font.get(), PixelGrid::of(surface.dc()),
                    {{"09:05:03", c.time, 0x00FFFFFF},
                     {"2024", c.year, 0x00FFFFA0},
                     {"12/31", {c.dateX, c.year.y}, 0x00FF7000}},
                    c.shadow);
    }
}

TEST(ShadowText, ShadowFirstThenTextAtTheTopLeftCornerWithTransparentBackground)
{
    GdiObject<HFONT> font(createFaceFont());
    PictureSurface24 surface;
    ASSERT_TRUE(surface.create(150, 30, 24));
    fill(surface.dc(), 150, 30, backdrop);
    SetBkMode(surface.dc(), OPAQUE);
    ClockFace::drawShadowText(surface.dc(), font.get(), 3, 2, "Time 10:45", RGB(0x10, 0xE0, 0x30));
    expectTexts(font.get(), PixelGrid::of(surface.dc()), {{"Time 10:45", {3, 2}, RGB(0x10, 0xE0, 0x30)}});
    // What the call leaves set, as the faces rely on.
    EXPECT_EQ(GetBkMode(surface.dc()), TRANSPARENT);
    EXPECT_EQ(GetTextColor(surface.dc()), RGB(0x10, 0xE0, 0x30));
}
