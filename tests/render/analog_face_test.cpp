#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/win_handles.h"
#include "render/analog_face.h"
#include "render/face_font.h"
#include "render/picture/surface.h"
#include "tests/support/test_support.h"

namespace {

constexpr RECT faceArea{0, 0, 110, 110};
constexpr POINT centre{55, 55};
// Neither a hand's colour nor the numerals' magenta or their black shadow.
constexpr COLORREF backdrop = RGB(90, 70, 50);
constexpr COLORREF shadow = RGB(0, 0, 0);

std::string text(POINT p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

POINT endPoint(double degrees, double lengthFactor)
{
    const POINT offset = analog::handOffset(degrees, faceArea, lengthFactor);
    return POINT{centre.x + offset.x, centre.y + offset.y};
}

struct HandTimes {
    int hour, minute, second;
    POINT secondEnd, minuteEnd, hourEnd;
};

// 03:01 puts the hour hand on 89.5 degrees.
const HandTimes handTimes[] = {
    {12, 0, 0, {55, 3}, {55, 20}, {55, 28}},     {3, 0, 0, {55, 3}, {55, 20}, {82, 55}},
    {15, 0, 0, {55, 3}, {55, 20}, {82, 55}},     {6, 30, 45, {3, 55}, {55, 90}, {48, 81}},
    {9, 15, 30, {55, 107}, {90, 55}, {28, 52}},  {10, 10, 10, {100, 29}, {85, 38}, {33, 40}},
    {3, 1, 0, {55, 3}, {58, 20}, {82, 55}},
    // Here the half degree moves the hour hand's end: a whole 150 degrees gives (68, 31).
    {0, 59, 20, {100, 81}, {52, 20}, {68, 32}},
};

TEST(AnalogHandOffset, EndPointsOfTheThreeHands)
{
    for (const HandTimes& t : handTimes) {
        SCOPED_TRACE(std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second));
        const POINT second = endPoint(180 - 6 * t.second, analog::secondHandLength);
        const POINT minute = endPoint(180 - 6 * t.minute, analog::minuteHandLength);
        const POINT hour = endPoint(180 - (60 * t.hour + t.minute) / 2.0, analog::hourHandLength);
        EXPECT_EQ(text(second), text(t.secondEnd));
        EXPECT_EQ(text(minute), text(t.minuteEnd));
        EXPECT_EQ(text(hour), text(t.hourEnd));
    }
}

TEST(AnalogHandOffset, HalfDegreesAndTruncationTowardZero)
{
    struct Case {
        double degrees;
        double factor;
        POINT offset;
    };
    const Case cases[] = {
        {89.5, 0.5, {27, 0}},       // 03:01: 27.499, 0.24
        {0.5, 0.5, {0, 27}},        // 06:01
        {-89.5, 0.5, {-27, 0}},     // 09:01: -27.499 becomes -27, not -28
        {150.5, 0.5, {13, -23}},    // 00:59 on the half degree; a whole 150 would give (13, -24)
        {120, 0.95, {45, -26}},     // 45.25, -26.125
        {-60, 0.5, {-23, 13}},      // -23.8, 13.75
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(text(analog::handOffset(c.degrees, faceArea, c.factor)), text(c.offset));
    }
}

TEST(AnalogNumeralCorner, CornersForSevenAndFourteenPixelExtents)
{
    const POINT expected[12] = {{77, 11}, {95, 27}, {102, 48}, {95, 69}, {76, 85}, {52, 91},
                                {28, 85}, {9, 69},  {2, 48},   {8, 27},  {26, 11}, {48, 5}};
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        const SIZE extent{n < 10 ? 7 : 14, 14};
        EXPECT_EQ(text(analog::numeralCorner(n, faceArea, extent)), text(expected[n - 1]));
    }
}

TEST(AnalogNumeralCorner, TheTenDigitPiDecidesNumeralsOneAndFive)
{
    // 50 x sin(150 degrees) is a hair above 25 with this pi (a precise one gives 24.999...);
    // at 30 degrees it stays a hair below.
    EXPECT_GT(50.0 * std::sin(150 * analog::pi / 180), 25.0);
    EXPECT_LT(50.0 * std::sin(30 * analog::pi / 180), 25.0);
    EXPECT_EQ(analog::numeralCorner(1, faceArea, SIZE{7, 14}).x, 77);
    EXPECT_EQ(analog::numeralCorner(5, faceArea, SIZE{7, 14}).x, 76);
}

TEST(AnalogFaceFont, HasTheDefaultFontsParameters)
{
    AnalogFace face;
    face.createFont();
    ASSERT_NE(face.currentFont(), nullptr);
    LOGFONTW font{};
    ASSERT_EQ(GetObjectW(face.currentFont(), sizeof font, &font), static_cast<int>(sizeof font));
    EXPECT_EQ(font.lfHeight, -14);
    EXPECT_EQ(font.lfWidth, 0);
    EXPECT_EQ(font.lfEscapement, 0);
    EXPECT_EQ(font.lfOrientation, 0);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(font.lfUnderline, 0);
    EXPECT_EQ(font.lfStrikeOut, 0);
    EXPECT_EQ(font.lfCharSet, 128);
    EXPECT_EQ(font.lfOutPrecision, 0);
    EXPECT_EQ(font.lfClipPrecision, 1);
    EXPECT_EQ(font.lfQuality, 0);
    EXPECT_EQ(font.lfPitchAndFamily, 0);
    // "ＭＳ 明朝", whatever the system's code page.
    EXPECT_STREQ(font.lfFaceName, L"\uFF2D\uFF33 \u660E\u671D");

    // Its own handle, not the one the digital face is given.
    GdiObject<HFONT> other(createFaceFont());
    EXPECT_NE(other.get(), face.currentFont());
}

// A 110 x 110 frame at 24 bits, filled with the backdrop before each drawing.
class AnalogFaceDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frame.create(110, 110, 24));
        ASSERT_NE(frame.dc(), nullptr);
    }

    PixelGrid drawAt(AnalogFace& face, int hour, int minute, int second)
    {
        GdiObject<HBRUSH> brush(CreateSolidBrush(backdrop));
        FillRect(frame.dc(), &faceArea, brush.get());
        FixedLocalTime fixed(localTime(2024, 5, 17, hour, minute, second));
        face.draw(frame.dc(), faceArea);
        return PixelGrid::of(frame.dc());
    }

    PictureSurface24 frame;
};

bool inside(int x, int y) { return x >= 0 && y >= 0 && x < 110 && y < 110; }

// The pixel of the line from the centre to `end` that lies k steps before the end along
// the line's major axis (negative k: beyond the end), and its two neighbours across it.
template <typename Test>
bool anyOnLine(const PixelGrid& grid, POINT end, int k, Test test)
{
    const int dx = end.x - centre.x;
    const int dy = end.y - centre.y;
    const bool alongX = std::abs(dx) >= std::abs(dy);
    int px = 0;
    int py = 0;
    if (alongX) {
        px = end.x - k * (dx > 0 ? 1 : -1);
        py = centre.y + static_cast<int>(std::lround(static_cast<double>(px - centre.x) * dy / dx));
    } else {
        py = end.y - k * (dy > 0 ? 1 : -1);
        px = centre.x + static_cast<int>(std::lround(static_cast<double>(py - centre.y) * dx / dy));
    }
    for (int across = -1; across <= 1; ++across) {
        const int x = alongX ? px : px + across;
        const int y = alongX ? py + across : py;
        if (inside(x, y) && test(grid.at(x, y))) return true;
    }
    return false;
}

// A hand reaches `end` and stops there: its colour at the end or one step inside it (a
// one-pixel line leaves out its last pixel). Where numerals (smoothed, so of mixed colours)
// or later hands cover the tip, the first uncovered pixel inward carries it. Two and three
// steps beyond the end, the colour is absent.
void expectHandEndsAt(const PixelGrid& grid, POINT end, COLORREF colour, const char* hand)
{
    SCOPED_TRACE(std::string(hand) + " hand to " + text(end));
    const auto isHand = [colour](COLORREF c) { return c == colour; };
    const auto isDrawn = [](COLORREF c) { return c != backdrop; };
    EXPECT_FALSE(anyOnLine(grid, end, -2, isHand));
    EXPECT_FALSE(anyOnLine(grid, end, -3, isHand));
    for (int k = 0; k < 16; ++k) {
        if (anyOnLine(grid, end, k, isHand)) return;
        // Only the end point itself may be missing from the line.
        if (k > 0 && !anyOnLine(grid, end, k, isDrawn)) {
            ADD_FAILURE() << "the hand stops " << k << " or more pixels short";
            return;
        }
    }
    ADD_FAILURE() << "no pixel of the hand's colour near its end";
}

TEST_F(AnalogFaceDrawing, HandsEndWhereTheTableSays)
{
    AnalogFace face;
    face.createFont();
    for (const HandTimes& t : handTimes) {
        SCOPED_TRACE(std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second));
        const PixelGrid grid = drawAt(face, t.hour, t.minute, t.second);
        ASSERT_EQ(grid.width(), 110);
        expectHandEndsAt(grid, t.secondEnd, analog::secondHandColor, "second");
        expectHandEndsAt(grid, t.minuteEnd, analog::minuteHandColor, "minute");
        expectHandEndsAt(grid, t.hourEnd, analog::hourHandColor, "hour");
    }
}

// How far a pixel of a pen may lie from the line it draws: half the pen, plus a pixel's
// diagonal for the rounding of the pen's outline to whole pixels.
double penReach(int penWidth) { return std::max(penWidth, 1) / 2.0 + std::sqrt(2.0); }

double distanceToHand(int x, int y, POINT end)
{
    const double dx = end.x - centre.x;
    const double dy = end.y - centre.y;
    const double length2 = dx * dx + dy * dy;
    double s = length2 == 0 ? 0 : ((x - centre.x) * dx + (y - centre.y) * dy) / length2;
    s = std::min(1.0, std::max(0.0, s));
    return std::hypot(x - (centre.x + s * dx), y - (centre.y + s * dy));
}

// Every position of the hour and minute hands, 720 of them, with the second hand turning
// through all 60 of its own: each hand ends where its end point says, and no pixel of its
// colour lies further from its line than its pen reaches. Diagonals, hands over each other,
// 00:00, 12:00 and minute 59 are among them.
TEST_F(AnalogFaceDrawing, AllHourAndMinutePositions)
{
    AnalogFace face;
    face.createFont();
    struct Hand {
        const char* name;
        COLORREF colour;
        int pen;
        double farthest;
    };
    Hand hands[] = {{"second", analog::secondHandColor, analog::secondHandPen, 0},
                    {"minute", analog::minuteHandColor, analog::minuteHandPen, 0},
                    {"hour", analog::hourHandColor, analog::hourHandPen, 0}};
    // The first moment that fails says enough.
    for (int hour = 0; hour < 12 && !HasFailure(); ++hour) {
        for (int minute = 0; minute < 60 && !HasFailure(); ++minute) {
            const int second = (7 * minute + hour) % 60;
            SCOPED_TRACE(std::to_string(hour) + ":" + std::to_string(minute) + ":" + std::to_string(second));
            const PixelGrid grid = drawAt(face, hour, minute, second);
            const POINT ends[] = {endPoint(180 - 6 * second, analog::secondHandLength),
                                  endPoint(180 - 6 * minute, analog::minuteHandLength),
                                  endPoint(180 - (60 * hour + minute) / 2.0, analog::hourHandLength)};
            for (int h = 0; h < 3; ++h) {
                expectHandEndsAt(grid, ends[h], hands[h].colour, hands[h].name);
                for (int y = 0; y < 110; ++y)
                    for (int x = 0; x < 110; ++x) {
                        if (grid.at(x, y) != hands[h].colour) continue;
                        const double away = distanceToHand(x, y, ends[h]);
                        hands[h].farthest = std::max(hands[h].farthest, away);
                        EXPECT_LE(away, penReach(hands[h].pen)) << hands[h].name << " hand at " << text(POINT{x, y});
                    }
            }
        }
    }
    for (const Hand& h : hands)
        std::printf("%s hand: farthest pixel %.2f from its line (reach %.2f)\n", h.name, h.farthest,
                    penReach(h.pen));
}

TEST_F(AnalogFaceDrawing, PensAreOneTwoAndThreePixelsWide)
{
    // 09:15:30 points the hands down, right and nearly left, apart from each other and from
    // the numerals at their middles.
    AnalogFace face;
    face.createFont();
    const PixelGrid grid = drawAt(face, 9, 15, 30);
    struct Hand {
        COLORREF colour;
        POINT middle;
        bool vertical;
        int width;
    };
    const Hand hands[] = {{analog::secondHandColor, {55, 80}, true, 1},
                          {analog::minuteHandColor, {72, 55}, false, 2},
                          {analog::hourHandColor, {42, 54}, false, 3}};
    for (const Hand& h : hands) {
        SCOPED_TRACE(text(h.middle));
        int across = 0;
        for (int d = -4; d <= 4; ++d) {
            const int x = h.vertical ? h.middle.x + d : h.middle.x;
            const int y = h.vertical ? h.middle.y : h.middle.y + d;
            if (grid.at(x, y) == h.colour) ++across;
        }
        EXPECT_EQ(across, h.width);
    }
}

// The numerals' cells as the face places them for the font selected in `dc`.
void numeralCells(HDC dc, RECT (&cells)[12])
{
    for (int n = 1; n <= 12; ++n) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%d", n);
        SIZE extent{};
        GetTextExtentPoint32A(dc, digits, lstrlenA(digits), &extent);
        const POINT corner = analog::numeralCorner(n, faceArea, extent);
        cells[n - 1] = RECT{corner.x, corner.y, corner.x + extent.cx, corner.y + extent.cy};
    }
}

bool inCell(const RECT& r, int x, int y, int shift)
{
    return x >= r.left + shift && x < r.right + shift && y >= r.top + shift && y < r.bottom + shift;
}

// Every pixel of `colour` lies in one of the cells (moved by `shift`), and every cell has some.
void expectOnlyInCells(const PixelGrid& grid, const RECT (&cells)[12], COLORREF colour, int shift)
{
    int perCell[12] = {};
    int stray = 0;
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x) {
            if (grid.at(x, y) != colour) continue;
            bool placed = false;
            for (int n = 0; n < 12; ++n)
                if (inCell(cells[n], x, y, shift)) {
                    ++perCell[n];
                    placed = true;
                    break;
                }
            if (!placed) ++stray;
        }
    EXPECT_EQ(stray, 0);
    for (int n = 0; n < 12; ++n) EXPECT_GT(perCell[n], 0) << "numeral " << n + 1;
}

TEST_F(AnalogFaceDrawing, NumeralsInMagentaWithShadowsAtTheirCorners)
{
    AnalogFace face;
    face.createFont();
    const PixelGrid grid = drawAt(face, 9, 15, 30);

    RECT cells[12];
    {
        Selection selected(frame.dc(), face.currentFont());
        numeralCells(frame.dc(), cells);
    }
    expectOnlyInCells(grid, cells, analog::numeralColor, 0);
    // Black appears only as the shadows, one pixel right of and below the numerals.
    expectOnlyInCells(grid, cells, shadow, 1);
}

TEST_F(AnalogFaceDrawing, PutsBackThePenAndFontAndLeavesTransparentText)
{
    AnalogFace face;
    face.createFont();
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(1, 2, 3)));
    GdiObject<HFONT> font(CreateFontA(-30, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                                      "Arial"));
    Selection penSelected(frame.dc(), pen.get());
    Selection fontSelected(frame.dc(), font.get());
    SetBkMode(frame.dc(), OPAQUE);
    drawAt(face, 10, 10, 10);
    EXPECT_EQ(GetCurrentObject(frame.dc(), OBJ_PEN), pen.get());
    EXPECT_EQ(GetCurrentObject(frame.dc(), OBJ_FONT), font.get());
    EXPECT_EQ(GetBkMode(frame.dc()), TRANSPARENT);
    EXPECT_EQ(GetTextColor(frame.dc()), analog::numeralColor);
}

TEST_F(AnalogFaceDrawing, WithoutItsFontTheNumeralsUseTheSystemFont)
{
    // A face whose font was never made; the context holds a large font that must not be used.
    AnalogFace face;
    ASSERT_EQ(face.currentFont(), nullptr);
    GdiObject<HFONT> large(CreateFontA(-30, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                                       "Arial"));
    Selection largeSelected(frame.dc(), large.get());
    const PixelGrid grid = drawAt(face, 12, 0, 0);
    EXPECT_EQ(GetCurrentObject(frame.dc(), OBJ_FONT), large.get());

    RECT cells[12];
    {
        Selection system(frame.dc(), GetStockObject(SYSTEM_FONT));
        numeralCells(frame.dc(), cells);
    }
    // Before createFont every colour is black, hands included; at 12:00:00 the hands stand
    // straight up in the middle column, which only numeral 12 shares.
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 110; ++x) {
            if (grid.at(x, y) == backdrop) continue;
            bool explained = x >= 53 && x <= 57 && y <= 57;
            for (const RECT& r : cells) explained = explained || inCell(r, x, y, 0) || inCell(r, x, y, 1);
            EXPECT_TRUE(explained) << "drawn at " << text(POINT{x, y});
            if (!explained) return;
        }
    for (int n = 0; n < 11; ++n) {
        bool drawn = false;
        for (int y = cells[n].top; y < cells[n].bottom; ++y)
            for (int x = cells[n].left; x < cells[n].right; ++x) drawn = drawn || grid.at(x, y) != backdrop;
        EXPECT_TRUE(drawn) << "numeral " << n + 1;
    }
}

// On a screen of more DPI the face is given a larger frame: the centre is the frame's, the hands
// reach as far in proportion, and the pens grow with the frame, the thinnest line too.
TEST(AnalogFaceScaled, HandsFromTheFramesCentreWithPensOfTheFramesScale)
{
    struct Case {
        int dpi, frame;
        int widths[3];  // second, minute, hour
    };
    const Case cases[] = {{120, 138, {1, 3, 4}}, {144, 165, {2, 3, 5}}, {192, 220, {2, 4, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        PictureSurface24 surface;
        ASSERT_TRUE(surface.create(c.frame, c.frame, 24));
        const RECT area{0, 0, c.frame, c.frame};
        GdiObject<HBRUSH> brush(CreateSolidBrush(backdrop));
        FillRect(surface.dc(), &area, brush.get());
        AnalogFace face;
        face.createFont(c.dpi);
        {
            // Down, up and right: along the pixel grid, so that a pen's width is what lies across.
            FixedLocalTime fixed(localTime(2024, 5, 17, 3, 0, 30));
            face.draw(surface.dc(), area);
        }
        const PixelGrid grid = PixelGrid::of(surface.dc());
        const POINT middle{c.frame / 2, c.frame / 2};
        struct Hand {
            COLORREF colour;
            double degrees, length;
            bool vertical;
        };
        const Hand hands[] = {{analog::secondHandColor, 0, analog::secondHandLength, true},
                              {analog::minuteHandColor, 180, analog::minuteHandLength, true},
                              {analog::hourHandColor, 90, analog::hourHandLength, false}};
        for (int i = 0; i < 3; ++i) {
            const Hand& h = hands[i];
            const POINT offset = analog::handOffset(h.degrees, area, h.length);
            const POINT end{middle.x + offset.x, middle.y + offset.y};
            SCOPED_TRACE(text(end));
            // Across its middle, as many pixels of its colour as its pen is wide.
            const POINT half{middle.x + offset.x / 2, middle.y + offset.y / 2};
            int across = 0;
            for (int d = -6; d <= 6; ++d) {
                const int x = h.vertical ? half.x + d : half.x;
                const int y = h.vertical ? half.y : half.y + d;
                across += grid.at(x, y) == h.colour;
            }
            EXPECT_EQ(across, c.widths[i]);
            // It reaches its end and no further along its own direction.
            const int ux = (offset.x > 0) - (offset.x < 0);
            const int uy = (offset.y > 0) - (offset.y < 0);
            bool nearEnd = false;
            for (int k = 0; k <= 2 && !nearEnd; ++k)
                for (int d = -2; d <= 2; ++d) {
                    const int x = end.x - ux * k + (h.vertical ? d : 0);
                    const int y = end.y - uy * k + (h.vertical ? 0 : d);
                    nearEnd = nearEnd || grid.at(x, y) == h.colour;
                }
            EXPECT_TRUE(nearEnd) << "no pixel of the hand at its end";
            int beyond = 0;
            for (int d = -3; d <= 3; ++d) {
                const int x = end.x + ux * 4 + (h.vertical ? d : 0);
                const int y = end.y + uy * 4 + (h.vertical ? 0 : d);
                if (x >= 0 && y >= 0 && x < c.frame && y < c.frame) beyond += grid.at(x, y) == h.colour;
            }
            EXPECT_EQ(beyond, 0) << "the hand goes on past its end";
        }
    }
}

}  // namespace
