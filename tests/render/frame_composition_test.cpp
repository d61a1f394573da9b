// The composed frame in a real, hidden clock window: ClockApp made and initialised as the
// program does it, with its background picture named in the registry.
#include "app/clock_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/window_proc.h"
#include "resource_ids.h"
#include "tests/render/test_pictures.h"
#include "tests/support/hidden_clock.h"
#include "tests/support/test_support.h"
#include "voice/announcer.h"

using namespace test_pictures;

namespace {

// Every pixel names the source pixel it came from: red is x's low byte, blue y's low byte,
// green both high parts.
COLORREF coordinateColour(int x, int y)
{
    return RGB(x & 0xFF, ((x >> 8) & 0x0F) | ((y >> 8) << 4), y & 0xFF);
}

POINT sourceOf(COLORREF c)
{
    return {GetRValue(c) | ((GetGValue(c) & 0x0F) << 8), GetBValue(c) | ((GetGValue(c) >> 4) << 8)};
}

Bytes coordinateBmp(int width, int height) { return bmpFile(width, height, 24, coordinateColour); }

// Rows that neither the digital face's texts nor the button reach.
constexpr int freeTop = 28;
constexpr int freeBottom = 86;

void silentClip(const char*) {}

struct BitmapShape {
    int width = 0, height = 0, bits = 0;
    bool bottomUp = false;
};

BitmapShape compositingShape(HDC dc)
{
    DIBSECTION section{};
    BitmapShape shape;
    if (GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof section, &section) != sizeof section) return shape;
    return {section.dsBm.bmWidth, section.dsBm.bmHeight, section.dsBm.bmBitsPixel, section.dsBmih.biHeight > 0};
}

class FrameComposition : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = new ScratchFolder;
        const std::string first = folder->put("first.bmp", coordinateBmp(110, 110));
        ASSERT_TRUE(backgroundKey.writeString(settings::fileValue, widePath(first).c_str()));
        // The cases look at the frame of a 96-DPI program; tests/e2e/test_display_scale.py
        // looks at the real clock at other DPIs.
        unaware = new UnawareOfDpi;
        clock = new HiddenClock(silentClip);
        ASSERT_TRUE(clock->made());
        app = &clock->app();
        ASSERT_FALSE(IsWindowVisible(mainWindowHandle));
    }

    static void TearDownTestSuite()
    {
        // The greeting started by the first frame speaks into the silent player; the clock
        // ends once it is quiet.
        delete clock;
        clock = nullptr;
        app = nullptr;
        delete unaware;
        unaware = nullptr;
        RegDeleteValueW(backgroundKey.handle(), settings::fileValue);
        delete folder;
    }

    static HDC dc() { return app->compositingSurfaceDC(); }

    // Loads a picture as the background and composes one frame at a fixed time.
    static PixelGrid composed(const std::string& name, const Bytes& bmp)
    {
        EXPECT_TRUE(app->setBackground(widePath(folder->put(name, bmp)).c_str()));
        FixedLocalTime fixed(localTime(2024, 12, 31, 9, 5, 3));
        app->renderFrame();
        return PixelGrid::of(dc());
    }

    static HiddenClock* clock;
    static ClockApp* app;
    static ScratchFolder* folder;
    static UnawareOfDpi* unaware;
};

HiddenClock* FrameComposition::clock = nullptr;
ClockApp* FrameComposition::app = nullptr;
UnawareOfDpi* FrameComposition::unaware = nullptr;
ScratchFolder* FrameComposition::folder = nullptr;

}  // namespace

TEST_F(FrameComposition, StartupBackgroundOf110IsCopiedPixelForPixel)
{
    const PixelGrid grid = composed("same.bmp", coordinateBmp(110, 110));
    ASSERT_EQ(grid.width(), 110);
    ASSERT_EQ(grid.height(), 110);
    int differing = 0;
    for (int y = freeTop; y < freeBottom; ++y)
        for (int x = 0; x < 110; ++x) differing += grid.at(x, y) != coordinateColour(x, y);
    EXPECT_EQ(differing, 0);
    const BitmapShape shape = compositingShape(dc());
    EXPECT_EQ(shape.bits, 24);
    EXPECT_TRUE(shape.bottomUp);
}

TEST_F(FrameComposition, LargeBackgroundIsReducedByDroppingRowsAndColumnsWithoutBlending)
{
    // Columns and rows of one pixel each: a blend of two neighbours would show mixed values.
    const PixelGrid stripes = composed("stripes.bmp", bmpFile(640, 480, 24, [](int x, int y) {
        return RGB(x % 2 ? 0xFF : 0, 0, y % 2 ? 0xFF : 0);
    }));
    ASSERT_EQ(stripes.width(), 110);
    ASSERT_EQ(stripes.height(), 110);
    int mixed = 0;
    bool oddColumn = false, evenColumn = false;
    for (int y = freeTop; y < freeBottom; ++y)
        for (int x = 0; x < 110; ++x) {
            const COLORREF c = stripes.at(x, y);
            const bool pure = (GetRValue(c) == 0 || GetRValue(c) == 0xFF) && GetGValue(c) == 0 &&
                              (GetBValue(c) == 0 || GetBValue(c) == 0xFF);
            mixed += !pure;
            (GetRValue(c) ? oddColumn : evenColumn) = true;
        }
    EXPECT_EQ(mixed, 0) << "pixels blended from neighbours";
    EXPECT_TRUE(oddColumn && evenColumn);

    // Every frame pixel is one source pixel, taken at steps of 640/110 across and 480/110 down,
    // upright, from the first row and column to the last.
    const PixelGrid grid = composed("large.bmp", coordinateBmp(640, 480));
    int previousX = -1;
    for (int x = 0; x < 110; ++x) {
        const POINT s = sourceOf(grid.at(x, 50));
        ASSERT_EQ(grid.at(x, 50), coordinateColour(s.x, s.y)) << "not a source pixel at x " << x;
        EXPECT_GT(s.x, previousX) << "columns in order, none repeated";
        EXPECT_NEAR(s.x, x * 640 / 110, 6) << x;
        previousX = s.x;
    }
    EXPECT_GT(previousX, 630);
    for (int y = freeTop; y < freeBottom; ++y) EXPECT_NEAR(sourceOf(grid.at(30, y)).y, y * 480 / 110, 5) << y;
    EXPECT_LT(sourceOf(grid.at(0, freeTop)).y, sourceOf(grid.at(0, freeBottom - 1)).y);

    const BitmapShape shape = compositingShape(dc());
    EXPECT_EQ(shape.width, 110);
    EXPECT_EQ(shape.height, 110);
    EXPECT_EQ(shape.bits, 24);
    EXPECT_TRUE(shape.bottomUp);
}

TEST_F(FrameComposition, BackgroundOfAnySizeFillsTheWholeFrameUnderTheFaceAndTheButton)
{
    PictureSurface24 raised;
    ASSERT_TRUE(raised.load(MAKEINTRESOURCEW(IDB_BUTTON_RAISED)));
    const PixelGrid button = PixelGrid::of(raised.dc());
    const int sizes[][2] = {{8, 8}, {64, 48}, {100, 100}, {109, 110}, {110, 109}, {110, 110}, {640, 480}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const PixelGrid grid = composed("any" + std::to_string(w) + "x" + std::to_string(h) + ".bmp",
                                        coordinateBmp(w, h));
        ASSERT_EQ(grid.width(), 110);
        ASSERT_EQ(grid.height(), 110);
        const BitmapShape shape = compositingShape(dc());
        EXPECT_EQ(shape.bits, 24);
        EXPECT_TRUE(shape.bottomUp);

        // Each free pixel is the source pixel at about (x * w / 110, y * h / 110), to the last
        // column; the far corner, beside the button, is the picture's own.
        int misplaced = 0;
        for (int y = freeTop; y < freeBottom; ++y)
            for (int x = 0; x < 110; ++x) {
                const POINT s = sourceOf(grid.at(x, y));
                misplaced += grid.at(x, y) != coordinateColour(s.x, s.y) || std::abs(s.x - x * w / 110) > 6 ||
                             std::abs(s.y - y * h / 110) > 5;
            }
        EXPECT_EQ(misplaced, 0);
        const POINT corner = sourceOf(grid.at(109, 109));
        EXPECT_GE(corner.x, w - 6);
        EXPECT_GE(corner.y, h - 5);
        EXPECT_EQ(grid.at(109, 109), coordinateColour(corner.x, corner.y));

        // The time in white at the bottom left, and the whole raised button at (80, 90).
        int white = 0;
        for (int y = 92; y < 110; ++y)
            for (int x = 0; x < 80; ++x) white += grid.at(x, y) == 0x00FFFFFF;
        EXPECT_GT(white, 20) << "the time";
        int differing = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x) differing += grid.at(80 + x, 90 + y) != button.at(x, y);
        EXPECT_EQ(differing, 0) << "the button";
    }
}

TEST_F(FrameComposition, FaceOverTheBackgroundAndTheButtonOverBoth)
{
    const PixelGrid grid = composed("face.bmp", coordinateBmp(110, 110));
    int white = 0, cyan = 0, azure = 0;
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 110; ++x) {
            white += grid.at(x, y) == 0x00FFFFFF && y >= 92;
            cyan += grid.at(x, y) == 0x00FFFFA0 && y < 28 && x < 60;
            azure += grid.at(x, y) == 0x00FF7000 && y < 28 && x >= 60;
        }
    EXPECT_GT(white, 20) << "the time";
    EXPECT_GT(cyan, 20) << "the year";
    EXPECT_GT(azure, 20) << "the date";

    // The raised button at (80, 90), drawn last: its whole picture, whatever the face wrote.
    PictureSurface24 raised;
    ASSERT_TRUE(raised.load(MAKEINTRESOURCEW(IDB_BUTTON_RAISED)));
    const PixelGrid button = PixelGrid::of(raised.dc());
    int differing = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x) differing += grid.at(80 + x, 90 + y) != button.at(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(FrameComposition, EachBackgroundChangeFreesThePreviousSurfaceAndKeepsOne)
{
    std::vector<HGDIOBJ> surfaces{GetCurrentObject(dc(), OBJ_BITMAP)};
    const int sizes[][2] = {{40, 30}, {110, 110}, {200, 120}};
    for (const auto& size : sizes) {
        const std::string name = "change" + std::to_string(size[0]) + ".bmp";
        ASSERT_TRUE(app->setBackground(widePath(folder->put(name, coordinateBmp(size[0], size[1]))).c_str()));
        surfaces.push_back(GetCurrentObject(dc(), OBJ_BITMAP));
        EXPECT_EQ(compositingShape(dc()).width, 110);
        EXPECT_EQ(compositingShape(dc()).height, 110);
    }
    int alive = 0;
    for (HGDIOBJ surface : surfaces) alive += GetObjectType(surface) == OBJ_BITMAP;
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(GetObjectType(surfaces.back()), static_cast<DWORD>(OBJ_BITMAP));
    EXPECT_NE(surfaces[2], surfaces[3]);
}

TEST_F(FrameComposition, WithNoPictureTheTimeAndTheButtonAreDrawnOverBlack)
{
    ASSERT_TRUE(app->setBackground(widePath(folder->put("kept.bmp", coordinateBmp(110, 110))).c_str()));
    const HGDIOBJ kept = GetCurrentObject(dc(), OBJ_BITMAP);
    PictureSurface24 raised;
    ASSERT_TRUE(raised.load(MAKEINTRESOURCEW(IDB_BUTTON_RAISED)));
    const PixelGrid button = PixelGrid::of(raised.dc());

    folder->put("broken.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0});
    // The decoder gives a picture for this one, but its extent runs backwards: nothing to draw.
    folder->put("backwards.gif", placeableMetafile(1440, 0, 0, 720));
    for (const char* name : {"absent.bmp", "broken.gif", "backwards.gif"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(app->setBackground(widePath(*folder / name).c_str()));
        EXPECT_EQ(app->backgroundPicture().width(), 0);
        EXPECT_EQ(app->backgroundPicture().height(), 0);
        EXPECT_EQ(GetCurrentObject(dc(), OBJ_BITMAP), kept);
        EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_BITMAP));

        // Whatever the surface held goes: black under the face and the button.
        GdiObject<HBRUSH> green(CreateSolidBrush(RGB(0, 0xC0, 0)));
        const RECT all{0, 0, 110, 110};
        FillRect(dc(), &all, green.get());
        {
            FixedLocalTime fixed(localTime(2024, 12, 31, 9, 5, 3));
            app->renderFrame();
        }
        const PixelGrid grid = PixelGrid::of(dc());
        int notBlack = 0, white = 0, buttonDiffers = 0;
        for (int y = freeTop; y < freeBottom; ++y)
            for (int x = 0; x < 110; ++x) notBlack += grid.at(x, y) != 0;
        for (int y = 92; y < 110; ++y)
            for (int x = 0; x < 80; ++x) white += grid.at(x, y) == 0x00FFFFFF;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x) buttonDiffers += grid.at(80 + x, 90 + y) != button.at(x, y);
        EXPECT_EQ(notBlack, 0);
        EXPECT_GT(white, 20) << "the time";
        EXPECT_EQ(buttonDiffers, 0) << "the button";
    }
}

// The window moved onto a monitor of another DPI: it takes the place the system suggests, its
// client and compositing surface take the new scale, the frame is drawn at it, and a chosen
// font keeps its stored 96-DPI height while it is made at the screen's.
TEST_F(FrameComposition, OnAMonitorOfAnotherDpiTheFrameIsDrawnAtItsScale)
{
    struct Case {
        int dpi, client, fontHeight;
    };
    const Case cases[] = {{144, 165, -21}, {192, 220, -28}, {120, 138, -18}, {96, 110, -14}};
    const auto moveTo = [](int dpi, RECT suggested) {
        SendMessageA(mainWindowHandle, 0x02E0, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        // The suggested size is the system's guess at the frame; the client area decides.
        moveTo(c.dpi, RECT{300 + c.dpi, 200, 300 + c.dpi + 50, 260});
        RECT outer{};
        RECT client{};
        GetWindowRect(mainWindowHandle, &outer);
        GetClientRect(mainWindowHandle, &client);
        EXPECT_EQ(outer.left, 300 + c.dpi);
        EXPECT_EQ(outer.top, 200);
        EXPECT_EQ(client.right, c.client);
        EXPECT_EQ(client.bottom, c.client);
        EXPECT_EQ(app->currentDpi(), c.dpi);

        LOGFONTW font{};
        ASSERT_TRUE(GetObjectW(app->currentDigitalFont(), sizeof font, &font));
        EXPECT_EQ(font.lfHeight, c.fontHeight);

        const PixelGrid grid = composed("scaled.bmp", coordinateBmp(110, 110));
        ASSERT_EQ(grid.width(), c.client);
        ASSERT_EQ(grid.height(), c.client);
        // The whole picture over the whole client, its far corner's pixel at the far corner.
        EXPECT_EQ(sourceOf(grid.at(c.client - 1, freeTop)).x, 109);
        EXPECT_EQ(sourceOf(grid.at(0, freeTop)).x, 0);
        // The button's mint face where the scaled layout puts the button.
        const int buttonLeft = MulDiv(80, c.client, 110);
        const int buttonMiddle = MulDiv(99, c.client, 110);
        EXPECT_EQ(grid.at(buttonLeft + MulDiv(3, c.client, 110), buttonMiddle), RGB(104, 247, 182));
    }

    // A font chosen on a 144-DPI screen (20 pixels there) is stored at its 96-DPI height.
    moveTo(144, RECT{300, 200, 400, 300});
    LOGFONTW chosen{};
    chosen.lfHeight = display_scale::toDesign(-20, 144);
    lstrcpynW(chosen.lfFaceName, L"IPAMincho", LF_FACESIZE);
    ASSERT_TRUE(app->applyFont(chosen));
    EXPECT_EQ(digitalClockKey.readDword(settings::fontHeightValue, 0), static_cast<DWORD>(-13));
    LOGFONTW made{};
    ASSERT_TRUE(GetObjectW(app->currentDigitalFont(), sizeof made, &made));
    EXPECT_EQ(made.lfHeight, -20);
    moveTo(96, RECT{300, 200, 400, 300});
    ASSERT_TRUE(GetObjectW(app->currentDigitalFont(), sizeof made, &made));
    EXPECT_EQ(made.lfHeight, -13);
    EXPECT_STREQ(made.lfFaceName, L"IPAMincho");
    for (const wchar_t* name : {L"Name", L"Height", L"Italic", L"Weight", L"UnderLine", L"StrikeOut", L"Color"})
        RegDeleteValueW(digitalClockKey.handle(), name);

    // With no picture to show the frame still takes the new scale, over black.
    EXPECT_FALSE(app->setBackground(widePath(*folder / "absent.bmp").c_str()));
    moveTo(144, RECT{300, 200, 400, 300});
    app->renderFrame();
    const PixelGrid unpictured = PixelGrid::of(dc());
    EXPECT_EQ(unpictured.width(), 165);
    EXPECT_EQ(unpictured.height(), 165);
    EXPECT_EQ(unpictured.at(164, MulDiv(freeTop, 165, 110)), RGB(0, 0, 0));
    moveTo(96, RECT{300, 200, 400, 300});
}
