#include "render/picture/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "resource_ids.h"
#include "tests/render/test_pictures.h"
#include "tests/support/footprint.h"
#include "tests/support/system_handles.h"
#include "tests/support/test_support.h"

using namespace test_pictures;

namespace {

bool isEmpty(const PictureSurface& surface)
{
    return surface.width() == 0 && surface.height() == 0 && surface.bitsPerPixel() == 0 && surface.stride() == 0 &&
           surface.bytesPerPixel() == 0 && !surface.dc() && !surface.bitmapInfo() && !surface.bits();
}

// Close enough for a JPEG's red or blue.
bool closeTo(COLORREF got, COLORREF want, int tolerance)
{
    auto close = [&](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    return close(GetRValue(got), GetRValue(want)) && close(GetGValue(got), GetGValue(want)) &&
           close(GetBValue(got), GetBValue(want));
}

// The loaded surface shows the quadrant pattern: red top left, blue elsewhere (or as given
// bottom right), upright.
void expectQuadrant(const PictureSurface& surface, int tolerance, COLORREF bottomRight = blue)
{
    const PixelGrid grid = PixelGrid::of(surface.dc());
    ASSERT_EQ(grid.width(), surface.width());
    ASSERT_EQ(grid.height(), surface.height());
    const int w = surface.width();
    const int h = surface.height();
    EXPECT_PRED3(closeTo, grid.at(w / 4, h / 4), red, tolerance) << "top left";
    EXPECT_PRED3(closeTo, grid.at(3 * w / 4, h / 4), blue, tolerance) << "top right";
    EXPECT_PRED3(closeTo, grid.at(w / 4, 3 * h / 4), blue, tolerance) << "bottom left";
    EXPECT_PRED3(closeTo, grid.at(3 * w / 4, 3 * h / 4), bottomRight, tolerance) << "bottom right";
}

bool isDibSectionOf(HDC dc, int width, int height)
{
    DIBSECTION section{};
    const auto bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    return GetObjectA(bitmap, sizeof section, &section) == sizeof section && section.dsBm.bmWidth == width &&
           section.dsBm.bmHeight == height && section.dsBm.bmBitsPixel == 24;
}

}  // namespace

// --- sizes of decoded pictures ----------------------------------------------------------

TEST(HimetricToPixels, TwentySixUnitsAPixelAt96DpiInWholeEightPixelStepsWithinTheLimit)
{
    struct Case {
        long himetric;
        int dpi;
        int limit;
        int pixels;
    };
    const Case cases[] = {
        {2910, 96, picture::maxDecodedWidth, 104},   {8467, 96, picture::maxDecodedWidth, 320},
        {208, 96, picture::maxDecodedWidth, 8},      {207, 96, picture::maxDecodedWidth, 0},
        {0, 96, picture::maxDecodedWidth, 0},        {16933, 96, 100000, 648},
        {16933, 96, picture::maxDecodedWidth, 640},  {488 * 26, 96, picture::maxDecodedHeight, 480},
        {480 * 26, 96, picture::maxDecodedHeight, 480}, {479 * 26, 96, picture::maxDecodedHeight, 472},
        // What the decoder gives a 110-pixel side at 120 and 144 DPI, and that at 96 DPI.
        {2328, 120, picture::maxDecodedWidth, 104},  {1940, 144, picture::maxDecodedWidth, 104},
        {1940, 96, picture::maxDecodedWidth, 72},
        // 320, 640 and 7 pixels at 144 DPI.
        {5644, 144, picture::maxDecodedWidth, 320},  {11289, 144, picture::maxDecodedWidth, 640},
        {123, 144, picture::maxDecodedWidth, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture::himetricToPixels(c.himetric, c.dpi, c.limit), c.pixels)
            << c.himetric << " at " << c.dpi << " dpi, limit " << c.limit;
}

TEST(HimetricToPixels, EveryPictureGetsTheSizeItGetsAt96DpiOnEveryScreen)
{
    // The decoder's extent of a side of so many pixels on a screen of that DPI.
    auto extent = [](int pixels, int dpi) { return static_cast<long>(MulDiv(pixels, 2540, dpi)); };
    for (int dpi : {72, 120, 144, 168, 192, 288})
        for (int pixels = 0; pixels <= 1000; ++pixels) {
            const int at96 = picture::himetricToPixels(extent(pixels, 96), 96, picture::maxDecodedWidth);
            ASSERT_EQ(picture::himetricToPixels(extent(pixels, dpi), dpi, picture::maxDecodedWidth), at96)
                << pixels << " pixels at " << dpi << " dpi";
        }
}

// A run under a prefix setting (VELQUIN_SETTING=dpi144, say) is on a screen of that DPI, and any
// other run on the prefix's own 96 DPI: so the loading cases below hold where they are meant to.
// The screen's own DPI is what a DPI-aware thread sees; platforms that scale other programs as
// bitmaps (Windows from 8.1, Wine from 10) show those 96, and so does the decoder in them.
TEST(HimetricToPixels, TheScreenHasTheDpiOfTheRunsSetting)
{
    const char* setting = std::getenv("VELQUIN_SETTING");
    const std::string name = setting ? setting : "";
    const int expected = name.rfind("dpi", 0) == 0 ? std::atoi(name.c_str() + 3) : 96;

    using SetContext = HANDLE(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
    const auto perMonitorAware = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
    const HANDLE before = setContext ? setContext(perMonitorAware) : nullptr;
    const HDC screen = GetDC(nullptr);
    const int across = GetDeviceCaps(screen, LOGPIXELSX);
    const int down = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (before) setContext(before);
    EXPECT_EQ(across, expected);
    EXPECT_EQ(down, expected);
}

// --- create and release -----------------------------------------------------------------

TEST(PictureSurfaceCreate, HeaderAndStrideDescribeThePixels)
{
    struct Case {
        int width, height, bits;
        bool asSurface24;
        int stride, bytesPerPixel, recordedBits;
    };
    const Case cases[] = {
        {28, 18, 8, true, 84, 3, 24},   {28, 18, 24, true, 84, 3, 24},  {110, 110, 32, true, 332, 3, 24},
        {1, 1, 24, false, 4, 3, 24},    {28, 18, 8, false, 28, 1, 8},   {3, 2, 8, false, 4, 1, 8},
        {33, 2, 1, false, 8, 1, 1},     {5, 3, 32, false, 20, 4, 32},   {7, 3, 16, false, 16, 2, 16},
        {9, 2, 4, false, 8, 1, 4},
        // As many pixel bytes as a surface may hold.
        {8192, picture::maxPixelBytes / 24576, 24, true, 24576, 3, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bits << (c.asSurface24 ? " (24)" : ""));
        PictureSurface24 surface24;
        PictureSurface plain;
        PictureSurface& surface = c.asSurface24 ? static_cast<PictureSurface&>(surface24) : plain;
        ASSERT_TRUE(surface.create(c.width, c.height, c.bits));
        EXPECT_EQ(surface.width(), c.width);
        EXPECT_EQ(surface.height(), c.height);
        EXPECT_EQ(surface.bitsPerPixel(), c.recordedBits);
        EXPECT_EQ(surface.stride(), c.stride);
        EXPECT_EQ(surface.bytesPerPixel(), c.bytesPerPixel);
        ASSERT_NE(surface.bitmapInfo(), nullptr);
        ASSERT_NE(surface.bits(), nullptr);
        const BITMAPINFOHEADER& h = surface.bitmapInfo()->bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.recordedBits);
        EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
        EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(c.stride * c.height));
        EXPECT_EQ(h.biXPelsPerMeter, 0);
        EXPECT_EQ(h.biYPelsPerMeter, 0);
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(h.biClrImportant, 0u);

        // The DIB section is selected into the surface's own context, and its pixels are the
        // memory that bits names: a write there shows through the context.
        DIBSECTION section{};
        const HGDIOBJ selected = GetCurrentObject(surface.dc(), OBJ_BITMAP);
        ASSERT_EQ(GetObjectA(selected, sizeof section, &section), static_cast<int>(sizeof section));
        EXPECT_EQ(section.dsBm.bmBits, surface.bits());
        EXPECT_EQ(section.dsBm.bmWidthBytes, c.stride);
        EXPECT_EQ(section.dsBmih.biBitCount, c.recordedBits);

        // Up to 8 bits a pixel, a table of every colour that a pixel can name, written: greys
        // from black to white, in the block and in the section alike.
        const int colours = c.recordedBits <= 8 ? 1 << c.recordedBits : 0;
        RGBQUAD table[256] = {};
        EXPECT_EQ(GetDIBColorTable(surface.dc(), 0, 256, table), static_cast<UINT>(colours));
        for (int i = 0; i < colours; ++i) {
            SCOPED_TRACE(i);
            const auto grey = static_cast<BYTE>(i * 255 / (colours - 1));
            const RGBQUAD& written = surface.bitmapInfo()->bmiColors[i];
            EXPECT_EQ(written.rgbRed, grey);
            EXPECT_EQ(written.rgbGreen, grey);
            EXPECT_EQ(written.rgbBlue, grey);
            EXPECT_EQ(table[i].rgbRed, grey);
            EXPECT_EQ(table[i].rgbBlue, grey);
        }
    }
}

TEST(PictureSurfaceCreate, SizesWithNoPixelsOrBeyondMemoryFailBeforeAnyBlockAndHoldNoPicture)
{
    struct Case {
        int width, height, bits;
    };
    const Case cases[] = {
        {0, 10, 24}, {10, 0, 24}, {-4, 10, 24}, {10, -4, 24}, {30000, 30000, 24}, {0x7FFFFFFF, 2, 24},
        // Rows too long for an int: their stride must not wrap to a small or negative block.
        {0x7FFFFFFF, 2, 32}, {0x7FFFFFFF, 0x7FFFFFFE, 32}, {0x40000000, 1, 32},
        // More pixel bytes than a surface may hold: a row more than the most, the 24-bit surface
        // of a 4-bit BMP of 11 MB.
        {8192, picture::maxPixelBytes / 24576 + 1, 24}, {9400, 2400, 24}, {8192, 2731, 32},
        // No picture has more than 32 bits a pixel.
        {4, 4, 33}, {4, 4, 64}, {4, 4, 0}, {4, 4, -24},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bits);
        PictureSurface plain;
        EXPECT_FALSE(plain.create(c.width, c.height, c.bits));
        EXPECT_TRUE(isEmpty(plain)) << "a surface that was not made says it holds nothing";
        EXPECT_FALSE(plain.holdsPicture());
        PictureSurface24 surface;
        if (c.bits > 0 && c.bits <= 32) {
            EXPECT_FALSE(surface.create(c.width, c.height, c.bits));
            EXPECT_TRUE(isEmpty(surface));
        }
    }
}

TEST(PictureSurfaceRelease, FreesEverythingOnceAndAgainIsHarmless)
{
    PictureSurface24 surface;
    EXPECT_TRUE(isEmpty(surface));
    surface.release();
    EXPECT_TRUE(isEmpty(surface));

    ASSERT_TRUE(surface.create(28, 18, 24));
    const HDC dc = surface.dc();
    const HGDIOBJ section = GetCurrentObject(dc, OBJ_BITMAP);
    ASSERT_EQ(GetObjectType(section), static_cast<DWORD>(OBJ_BITMAP));
    surface.release();
    EXPECT_TRUE(isEmpty(surface));
    EXPECT_EQ(GetObjectType(section), 0u) << "the DIB section is deleted";
    EXPECT_EQ(GetObjectType(dc), 0u) << "the memory context is deleted";
    surface.release();
    EXPECT_TRUE(isEmpty(surface));

    // Empty again, it can hold a new picture.
    ASSERT_TRUE(surface.create(4, 4, 24));
    EXPECT_EQ(surface.width(), 4);
}

// --- loading ----------------------------------------------------------------------------

TEST(PictureSurfaceLoad, ButtonResourceBecomesA24BitSurfaceOfTheSamePixels)
{
    for (int id : {IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED}) {
        SCOPED_TRACE(id);
        PictureSurface24 surface;
        ASSERT_TRUE(surface.load(MAKEINTRESOURCEW(id)));
        EXPECT_EQ(surface.width(), 28);
        EXPECT_EQ(surface.height(), 18);
        EXPECT_EQ(surface.bitsPerPixel(), 24);
        EXPECT_EQ(surface.stride(), 84);
        EXPECT_EQ(surface.bitmapInfo()->bmiHeader.biBitCount, 24);
        EXPECT_TRUE(isDibSectionOf(surface.dc(), 28, 18));

        // The same resource as the platform loads it, pixel for pixel.
        GdiObject<HBITMAP> original(static_cast<HBITMAP>(
            LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        ASSERT_TRUE(original);
        BITMAP record{};
        GetObjectA(original.get(), sizeof record, &record);
        EXPECT_EQ(record.bmBitsPixel, 8) << "the button is an 8-bit resource";
        MemoryDC originalDC(nullptr);
        Selection selected(originalDC.get(), original.get());
        const PixelGrid want = PixelGrid::of(originalDC.get());
        const PixelGrid got = PixelGrid::of(surface.dc());
        int differing = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 28; ++x) differing += got.at(x, y) != want.at(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST(PictureSurfaceLoad, UnknownResourceFailsWithoutLookingForAFile)
{
    ScratchFolder folder;
    PictureSurface24 surface;
    ASSERT_TRUE(surface.create(8, 8, 24));
    EXPECT_FALSE(surface.load(MAKEINTRESOURCEW(999)));
    EXPECT_TRUE(isEmpty(surface)) << "the picture it held before is gone";
}

// Each case lays out files in a fresh folder and loads one name from it.
struct LoadCase {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> files;  // a name ending in '\' is a folder
    std::string name;
    bool loads;
    int width, height;
    int tolerance;  // of the pattern's colours; negative: no pattern to check
    COLORREF bottomRight = blue;
};

class PictureSurfaceFiles : public testing::Test {
protected:
    static void lay(const ScratchFolder& folder, const LoadCase& c)
    {
        for (const auto& [name, bytes] : c.files) {
            if (!name.empty() && name.back() == '\\')
                folder.folder(name.substr(0, name.size() - 1));
            else
                folder.put(name, bytes);
        }
    }

    static void check(const LoadCase& c)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        lay(folder, c);
        PictureSurface24 surface;
        EXPECT_EQ(surface.load(widePath(folder / c.name).c_str()), c.loads);
        EXPECT_EQ(surface.width(), c.width);
        EXPECT_EQ(surface.height(), c.height);
        ASSERT_EQ(surface.holdsPicture(), c.width > 0 && c.height > 0);
        if (c.width > 0 && c.height > 0) {
            EXPECT_EQ(surface.bitsPerPixel(), 24);
            EXPECT_EQ(surface.bitmapInfo()->bmiHeader.biBitCount, 24);
            EXPECT_EQ(surface.bitmapInfo()->bmiHeader.biWidth, c.width);
            EXPECT_EQ(surface.bitmapInfo()->bmiHeader.biHeight, c.height);
            EXPECT_TRUE(isDibSectionOf(surface.dc(), c.width, c.height));
            if (c.tolerance >= 0) {
                expectQuadrant(surface, c.tolerance, c.bottomRight);
            }
        }
        if (!c.loads) {
            EXPECT_TRUE(isEmpty(surface));
        }
    }
};

TEST_F(PictureSurfaceFiles, EachKindLoadsUprightAt24Bits)
{
    const LoadCase cases[] = {
        {"24-bit BMP", {{"pic.bmp", quadrantBmp(37, 21, 24)}}, "pic.bmp", true, 37, 21, 0},
        {"8-bit BMP", {{"pic.bmp", quadrantBmp(30, 10, 8)}}, "pic.bmp", true, 30, 10, 0},
        // 110 pixels are 2910 HIMETRIC at 96 DPI: 104 pixels after the 8-pixel rounding, on
        // every screen.
        {"GIF", {{"pic.gif", generated("quadrant_110x110.gif")}}, "pic.gif", true, 104, 104, 0},
        {"JPEG", {{"pic.jpg", generated("quadrant_110x110.jpg")}}, "pic.jpg", true, 104, 104, 40},
        {"GIF 320 x 8", {{"pic.gif", generated("quadrant_320x8.gif")}}, "pic.gif", true, 320, 8, 0},
        // 648 x 488 after rounding, limited to 640 x 480 side by side.
        {"GIF 640 x 480", {{"pic.gif", generated("quadrant_640x480.gif")}}, "pic.gif", true, 640, 480, 0},
        // Less than one 8-pixel step wide: the decoder gave a picture, so the load succeeds,
        // and the surface, which could not be made, says there is nothing to show.
        {"GIF 7 x 16", {{"pic.gif", generated("quadrant_7x16.gif")}}, "pic.gif", true, 0, 0, -1},
    };
    for (const LoadCase& c : cases) check(c);
}

TEST_F(PictureSurfaceFiles, TopDownBmpsOfEveryDepthLoadUprightInTheirOwnColours)
{
    struct Depth {
        const char* what;
        BmpLayout layout;
    };
    const Depth depths[] = {
        {"1 bit", {1}},        {"4 bits", {4}},  {"8 bits", {8}},   {"16 bits 5-5-5", {16}},
        {"16 bits 5-6-5", {16, false, true}},   {"24 bits", {24}}, {"32 bits", {32}},
    };
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.what);
        BmpLayout bottomUp = d.layout;
        bottomUp.topDown = false;
        const LoadCase cases[] = {
            {"top-down", {{"pic.bmp", topDownQuadrantBmp(36, 22, d.layout)}}, "pic.bmp", true, 36, 22, 0},
            // The bottom-up file of the same depth, as before.
            {"bottom-up", {{"pic.bmp", bmpFile(36, 22, bottomUp, [](int x, int y) { return quadrant(x, y, 36, 22); })}},
             "pic.bmp", true, 36, 22, 0},
            // Found by the probe and named in capitals it goes the same way.
            {"top-down, probed", {{"pic.bmp", topDownQuadrantBmp(36, 22, d.layout)}}, "pic", true, 36, 22, 0},
            {"top-down, .BMP", {{"PIC.BMP", topDownQuadrantBmp(36, 22, d.layout)}}, "PIC.BMP", true, 36, 22, 0},
        };
        for (const LoadCase& c : cases) check(c);
    }

    // A top-down file must hold every row that it declares.
    Bytes cut = topDownQuadrantBmp(64, 64, {24});
    cut.resize(cut.size() - 10);
    check({"top-down, cut short", {{"pic.bmp", cut}}, "pic.bmp", false, 0, 0, -1});
}

TEST_F(PictureSurfaceFiles, SoundGifsOfEveryKindLoadAsTheyDid)
{
    auto variant = [](auto change) {
        GifPicture picture = quadrantGif(64, 64);
        change(picture);
        return gifFile(picture);
    };
    const Bytes localOnly = variant([](GifPicture& p) {
        p.frames[0].localTable = p.globalTable;
        p.globalTable.clear();
    });
    const Bytes gif87a = variant([](GifPicture& p) { p.version = "GIF87a"; });
    const Bytes interlaced = variant([](GifPicture& p) {
        p.frames[0].interlaced = true;
        p.frames[0].pixels = quadrantIndices(64, 64, true);
    });
    // The bottom right quadrant is see-through: nothing is drawn there.
    const Bytes transparent = variant([](GifPicture& p) {
        p.globalTable.push_back(RGB(0, 0xFF, 0));
        p.globalTable.push_back(RGB(0, 0xFF, 0));
        p.frames[0].transparentIndex = 2;
        p.frames[0].pixels = quadrantIndices(64, 64, false, 2);
    });
    // Only the first frame is drawn; a later one may be smaller, elsewhere, with its own colours.
    const Bytes animated = variant([](GifPicture& p) {
        GifFrame second;
        second.left = 8;
        second.top = 16;
        second.width = 40;
        second.height = 24;
        second.localTable = {RGB(0, 0xFF, 0), RGB(0, 0xFF, 0), RGB(0, 0xFF, 0), RGB(0xFF, 0xFF, 0)};
        second.pixels.assign(40 * 24, 3);
        p.frames.push_back(second);
    });
    // Only the first frame is drawn, so only it needs colours: the others may use the viewer's.
    const Bytes laterFrameWithoutColours = variant([](GifPicture& p) {
        p.frames[0].localTable = p.globalTable;
        p.globalTable.clear();
        GifFrame second = p.frames[0];
        second.localTable.clear();
        p.frames.push_back(second);
    });
    // Wider codes than the two colours need, and a picture long enough to fill and restart
    // the code table many times over.
    const Bytes wideCodes = variant([](GifPicture& p) { p.frames[0].codeSize = 8; });
    const Bytes widerCodes = variant([](GifPicture& p) { p.frames[0].codeSize = 9; });
    const Bytes widestCodes = variant([](GifPicture& p) { p.frames[0].codeSize = 10; });
    // After the first frame nothing is read: a missing trailer, a block no GIF has.
    const Bytes noTrailer = variant([](GifPicture& p) { p.trailer = false; });
    Bytes unknownBlockAfter = gifFile(quadrantGif(64, 64));
    unknownBlockAfter.insert(unknownBlockAfter.end() - 1, {0x99, 0x42});
    const Bytes restarts = variant([](GifPicture& p) {
        p.width = p.height = p.frames[0].width = p.frames[0].height = 640;
        p.globalTable.resize(256, RGB(0, 0xFF, 0));
        p.frames[0].codeSize = 8;
        // Noise down the right edge fills the table; the pattern stays where it is looked at.
        p.frames[0].pixels = quadrantIndices(640, 640);
        unsigned seed = 5;
        for (size_t i = 0; i < p.frames[0].pixels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            if (i % 640 >= 600) p.frames[0].pixels[i] = static_cast<std::uint8_t>(2 + (seed >> 16) % 250);
        }
    });
    const LoadCase cases[] = {
        {"local colour table only", {{"pic.gif", localOnly}}, "pic.gif", true, 64, 64, 0},
        {"GIF87a", {{"pic.gif", gif87a}}, "pic.gif", true, 64, 64, 0},
        {"interlaced", {{"pic.gif", interlaced}}, "pic.gif", true, 64, 64, 0},
        {"transparent", {{"pic.gif", transparent}}, "pic.gif", true, 64, 64, 0, RGB(0, 0, 0)},
        {"animated", {{"pic.gif", animated}}, "pic.gif", true, 64, 64, 0},
        {"later frame without colours", {{"pic.gif", laterFrameWithoutColours}}, "pic.gif", true, 64, 64, 0},
        {"8-bit codes", {{"pic.gif", wideCodes}}, "pic.gif", true, 64, 64, 0},
        {"9-bit codes", {{"pic.gif", widerCodes}}, "pic.gif", true, 64, 64, 0},
        {"10-bit codes", {{"pic.gif", widestCodes}}, "pic.gif", true, 64, 64, 0},
        {"no trailer", {{"pic.gif", noTrailer}}, "pic.gif", true, 64, 64, 0},
        {"an unknown block after the frame", {{"pic.gif", unknownBlockAfter}}, "pic.gif", true, 64, 64, 0},
        {"table restarted", {{"pic.gif", restarts}}, "pic.gif", true, 640, 480, 0},
        // The same kinds from another encoder.
        {"encoder's interlaced", {{"pic.gif", generated("quadrant_110x110_interlaced.gif")}}, "pic.gif", true, 104,
         104, 0},
        {"encoder's GIF87a", {{"pic.gif", generated("quadrant_110x110_87a.gif")}}, "pic.gif", true, 104, 104, 0},
        {"encoder's transparent", {{"pic.gif", generated("quadrant_110x110_transparent.gif")}}, "pic.gif", true, 104,
         104, 0, RGB(0, 0, 0)},
        {"encoder's animated", {{"pic.gif", generated("quadrant_110x110_animated.gif")}}, "pic.gif", true, 104, 104, 0},
    };
    for (const LoadCase& c : cases) check(c);
}

TEST_F(PictureSurfaceFiles, ADecodedPictureWhoseExtentRunsBackwardsHoldsNoPicture)
{
    // The same metafile the right way round shows that the decoder reads it: 1 x 0.5 inch.
    check({"metafile 1 x 0.5 inch", {{"pic.gif", placeableMetafile(0, 0, 1440, 720)}}, "pic.gif", true, 96, 48, -1});
    const LoadCase backwards[] = {
        {"right left of left", {{"pic.gif", placeableMetafile(1440, 0, 0, 720)}}, "pic.gif", true, 0, 0, -1},
        {"bottom above top", {{"pic.gif", placeableMetafile(0, 720, 1440, 0)}}, "pic.gif", true, 0, 0, -1},
        {"both", {{"pic.gif", placeableMetafile(30000, 15000, 0, 0)}}, "pic.gif", true, 0, 0, -1},
    };
    // The decoder did give a picture, but there is nothing to draw.
    for (const LoadCase& c : backwards) check(c);
}

TEST_F(PictureSurfaceFiles, UnusualGifsShowTheirFirstFrameAsAnotherViewerDrawsIt)
{
    // What comes after the first frame is not drawn and does not decide; a first frame of
    // 12-bit codes from the start is drawn as well.
    for (const char* name : {"later_frame_past_screen.gif", "later_frame_cut_short.gif", "code_size_11.gif"}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        PictureSurface24 surface;
        const bool loaded = surface.load(widePath(folder.put("pic.gif", generated(name))).c_str());
        EXPECT_TRUE(loaded);
        if (!loaded) continue;
        ASSERT_EQ(surface.width(), 64);
        ASSERT_EQ(surface.height(), 64);
        PictureSurface24 drawnElsewhere;
        ASSERT_TRUE(drawnElsewhere.load(widePath(folder.put("want.bmp", generated((std::string(name) + ".bmp").c_str()))).c_str()));
        const PixelGrid got = PixelGrid::of(surface.dc());
        const PixelGrid want = PixelGrid::of(drawnElsewhere.dc());
        ASSERT_EQ(want.width(), 64);
        int differing = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) differing += got.at(x, y) != want.at(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(PictureSurfaceFiles, NameWithoutADotProbesBmpThenGifThenJpgAndTheFirstPresentDecides)
{
    const Bytes bmp = quadrantBmp(40, 24, 24);
    const Bytes gif = generated("quadrant_320x8.gif");
    const Bytes jpg = generated("quadrant_110x110.jpg");
    const Bytes damaged{'B', 'M', 0x10, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    const LoadCase cases[] = {
        {"only .bmp", {{"bgimage.bmp", bmp}}, "bgimage", true, 40, 24, 0},
        {"only .gif", {{"bgimage.gif", gif}}, "bgimage", true, 320, 8, 0},
        {"only .jpg", {{"bgimage.jpg", jpg}}, "bgimage", true, 104, 104, 40},
        {"all three", {{"bgimage.bmp", bmp}, {"bgimage.gif", gif}, {"bgimage.jpg", jpg}}, "bgimage", true, 40, 24, 0},
        {".gif before .jpg", {{"bgimage.gif", gif}, {"bgimage.jpg", jpg}}, "bgimage", true, 320, 8, 0},
        {"damaged .bmp decides over a good .gif", {{"bgimage.bmp", damaged}, {"bgimage.gif", gif}}, "bgimage", false,
         0, 0, -1},
        {"damaged .gif decides over a good .jpg", {{"bgimage.gif", damaged}, {"bgimage.jpg", jpg}}, "bgimage", false,
         0, 0, -1},
        {"a folder named .bmp decides", {{"bgimage.bmp\\", {}}, {"bgimage.gif", gif}}, "bgimage", false, 0, 0, -1},
        {"none present", {{"other.gif", gif}}, "bgimage", false, 0, 0, -1},
        // Only the three extensions are probed, in lower case.
        {"a .jpeg is not probed", {{"bgimage.jpeg", jpg}}, "bgimage", false, 0, 0, -1},
    };
    for (const LoadCase& c : cases) check(c);
}

TEST_F(PictureSurfaceFiles, TheLastDotDecidesInAnyCaseAndABmpIsDrawnAsOneUnderAnyName)
{
    const Bytes bmp = quadrantBmp(40, 24, 24);
    const Bytes rle = quadrantRle(40, 24, 8);
    const Bytes gif = generated("quadrant_110x110.gif");
    const LoadCase cases[] = {
        // A GIF in disguise: ".bmp" in any case is for the bitmap readers alone.
        {"GIF named .BMP", {{"PIC.BMP", gif}}, "PIC.BMP", false, 0, 0, -1},
        {"GIF named .bmp", {{"pic.bmp", gif}}, "pic.bmp", false, 0, 0, -1},
        {"GIF named .Bmp", {{"pic.Bmp", gif}}, "pic.Bmp", false, 0, 0, -1},
        // A real bitmap loads whatever the case of its name, and under any other name.
        {"BMP named .BMP", {{"PIC.BMP", bmp}}, "PIC.BMP", true, 40, 24, 0},
        {"BMP named .gif", {{"pic.gif", bmp}}, "pic.gif", true, 40, 24, 0},
        {"run-length BMP named .BMP", {{"PIC.BMP", rle}}, "PIC.BMP", true, 40, 24, 0},
        {"run-length BMP named .jpg", {{"pic.jpg", rle}}, "pic.jpg", true, 40, 24, 0},
        // The only dot is in a folder name: the file goes to the decoder as named and no
        // extension is tried, although my.pics\clock.bmp exists.
        {"dot only in a folder", {{"my.pics\\", {}}, {"my.pics\\clock", gif}, {"my.pics\\clock.bmp", bmp}},
         "my.pics\\clock", true, 104, 104, 0},
        {"dot only in a folder, nothing there", {{"my.pics\\", {}}, {"my.pics\\clock.gif", gif}}, "my.pics\\clock",
         false, 0, 0, -1},
    };
    for (const LoadCase& c : cases) check(c);
}

namespace {

// An 8-bit BMP of 8192 x `rows` whose every byte is there: at 24 bits its picture is three
// times the file.
Bytes wholeEightBitBmp(int rows)
{
    Bytes out = bmpFile(8, 8, 8, [](int, int) { return blue; });
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    out.resize(offset);
    auto set32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    set32(2, offset + 8192u * static_cast<std::uint32_t>(rows));
    set32(18, 8192);
    set32(22, static_cast<std::uint32_t>(rows));
    set32(34, 8192u * static_cast<std::uint32_t>(rows));
    out.resize(offset + 8192u * static_cast<std::size_t>(rows), 0);
    return out;
}

}  // namespace

// Every refusal of the route, with why: a BMP's limits hold under every name it may have, and
// the kinds the decoder reads are judged before it sees them.
TEST_F(PictureSurfaceFiles, EachRefusedFileSaysWhyWhateverItsName)
{
    using picture::Refusal;
    ScratchFolder folder;
    const Bytes tinyHuge = quadrantRle(16, 16, 8);
    // A run-length BMP of 10000 x 10000 in about a kilobyte: its runs end the picture at once.
    Bytes hugeRuns = tinyHuge;
    for (int at : {18, 22})
        for (int i = 0; i < 4; ++i) hugeRuns[at + i] = static_cast<std::uint8_t>(10000u >> (8 * i));
    const Bytes big8 = wholeEightBitBmp(2731);  // 22 MB, 67 MB at 24 bits
    const Bytes jpeg = generated("quadrant_110x110.jpg");
    Bytes claimingJpeg = jpeg;
    for (std::size_t at = 2; at + 8 < claimingJpeg.size(); ++at)
        if (claimingJpeg[at] == 0xFF && claimingJpeg[at + 1] == 0xC0) {
            for (std::size_t side : {at + 5, at + 7}) {
                claimingJpeg[side] = 0x27;
                claimingJpeg[side + 1] = 0x10;
            }
            break;
        }
    const Bytes bmp = quadrantBmp(64, 64, 24);
    Bytes twoBits = quadrantBmp(4, 4, 8);
    twoBits[28] = 2;
    // A placeable metafile's key and a length: the decoder takes the two for a header, and what
    // follows for a picture of any kind.
    auto behindMetafileKey = [](const Bytes& picture) {
        Bytes out;
        put32(out, 0x9AC6CDD7u);
        put32(out, static_cast<std::uint32_t>(picture.size()));
        out.insert(out.end(), picture.begin(), picture.end());
        return out;
    };
    const Bytes keyedBmp = behindMetafileKey(bmp);
    const Bytes keyedHugeRuns = behindMetafileKey(hugeRuns);
    const Bytes mostMoves = rleWithMoves(picture::maxRunMoves);
    const Bytes tooManyMoves = rleWithMoves(picture::maxRunMoves + 1);
    const Bytes hiddenMoves = rleWithMoves(picture::maxRunMoves + 1, true);
    struct Case {
        const char* what;
        std::string name;
        const Bytes& file;
        Refusal why;
    };
    const Case cases[] = {
        {"10000 x 10000 run-length BMP", "B1.bmp", hugeRuns, Refusal::bmpPixels},
        {"10000 x 10000 run-length BMP, as .BMP", "B1.BMP", hugeRuns, Refusal::bmpPixels},
        {"10000 x 10000 run-length BMP, as .jpg", "B1.jpg", hugeRuns, Refusal::bmpPixels},
        {"10000 x 10000 run-length BMP, no extension", "B1", hugeRuns, Refusal::bmpPixels},
        {"22 MB 8-bit BMP, as .BMP", "BIG8.BMP", big8, Refusal::bmpPixels},
        {"22 MB 8-bit BMP, as .jpg", "big8.jpg", big8, Refusal::bmpPixels},
        {"BMP missing its rows, as .BMP", "cut.BMP", Bytes(bmp.begin(), bmp.begin() + 200), Refusal::bmpIncomplete},
        {"BMP missing its rows, as .jpg", "cut.jpg", Bytes(bmp.begin(), bmp.begin() + 200), Refusal::bmpIncomplete},
        {"2-bit BMP, as .gif", "two.gif", twoBits, Refusal::bmpLayout},
        // The platform joins the pieces that moves leave one by one, in time that grows with
        // their square: a row of 65,536 took it 17 s.
        {"run-length BMP of as many moves as are drawn", "moves.bmp", mostMoves, Refusal::none},
        {"run-length BMP of a move more", "moves.bmp", tooManyMoves, Refusal::bmpRuns},
        {"run-length BMP of a move more, in absolute runs of 255", "moves.bmp", hiddenMoves, Refusal::bmpRuns},
        {"BMP behind a placeable metafile's key and a length", "keyed.wmf", keyedBmp, Refusal::unknownKind},
        {"10000 x 10000 run-length BMP behind a placeable metafile's key and a length", "keyedB1.jpg",
         keyedHugeRuns, Refusal::unknownKind},
        {"JPEG claiming 10000 x 10000", "claim.jpg", claimingJpeg, Refusal::declaredPixels},
        {"JPEG named .bmp", "photo.bmp", jpeg, Refusal::notABmp},
        {"random bytes, as .gif", "noise.gif", Bytes(300, 0x5A), Refusal::unknownKind},
        {"a GIF without a frame", "empty.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B},
         Refusal::gifBlocks},
        {"missing", "nothere.gif", {}, Refusal::notOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.why == Refusal::notOpened ? folder / c.name : folder.put(c.name, c.file);
        PictureSurface24 surface;
        EXPECT_EQ(surface.load(widePath(path).c_str()), c.why == Refusal::none);
        EXPECT_EQ(surface.refusal(), c.why);
        if (c.why != Refusal::none) {
            EXPECT_TRUE(isEmpty(surface));
        }
        if (c.why != Refusal::notOpened) DeleteFileA(path.c_str());
    }
}

namespace {

// A surface for which no memory is left: it is never made.
class SurfaceWithoutRoom : public PictureSurface24 {
public:
    bool create(int, int, int) override { return false; }
};

}  // namespace

// A picture judged fit whose surface cannot be had is refused for want of room, whatever reads it.
TEST_F(PictureSurfaceFiles, APictureWhoseSurfaceCannotBeMadeIsRefusedForRoom)
{
    ScratchFolder folder;
    struct Case {
        const char* what;
        std::string name;
        Bytes file;
    };
    const Case cases[] = {
        {"a BMP drawn in bands", "bands.bmp", quadrantBmp(16, 16, 24)},
        {"a run-length BMP", "runs.bmp", quadrantRle(16, 16, 8)},
        {"a JPEG", "photo.jpg", generated("quadrant_110x110.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceWithoutRoom surface;
        EXPECT_FALSE(surface.load(widePath(folder.put(c.name, c.file)).c_str()));
        EXPECT_EQ(surface.refusal(), picture::Refusal::noRoom);
        EXPECT_TRUE(isEmpty(surface));
    }
}

// Files that took the platform's readers past their own data, or kept the decoder busy for
// tens of seconds: each is refused, or shown like its plain form.
TEST_F(PictureSurfaceFiles, FilesThatLedTheReadersAstrayAreRefusedOrShownPlainly)
{
    GifPicture seeThrough = quadrantGif(64, 64);
    seeThrough.globalTable = {red, blue, RGB(0, 0xFF, 0), RGB(0, 0xFF, 0)};
    seeThrough.frames[0].transparentIndex = 2;
    seeThrough.frames[0].pixels = quadrantIndices(64, 64, false, 2);
    GifPicture longControl = seeThrough;
    longControl.frames[0].controlTail = subBlocks(4096, 0x55);
    const LoadCase cases[] = {
        // 65,535 rows, not one row drawn upwards.
        {"core header of height 0xFFFF", {{"core.bmp", coreHeaderBmp(8, 0xFFFF, 24, 24)}}, "core.bmp", false, 0, 0, -1},
        {"core header of height 0xFFFF, as .jpg", {{"core.jpg", coreHeaderBmp(8, 0xFFFF, 24, 24)}}, "core.jpg", false,
         0, 0, -1},
        // Its pixels start behind a table the file lacks; the file ends at a page's end.
        {"RLE8 with a pixel offset of 0", {{"rle.bmp", rle8WithoutOffset(4096)}}, "rle.bmp", false, 0, 0, -1},
        // 0x80000000 + 0x80000100 is 0x100 in 32 bits.
        {"icon entry past the end, as .jpg", {{"icon.jpg", iconFile(0x80000000u, 0x80000100u, 0x100)}}, "icon.jpg",
         false, 0, 0, -1},
        {"see-through control of 4,096 more sub-blocks", {{"long.gif", gifFile(longControl)}}, "long.gif", true, 64,
         64, 0, RGB(0, 0, 0)},
    };
    for (const LoadCase& c : cases) check(c);
}

// --- bad input --------------------------------------------------------------------------

namespace {

Bytes prefix(const Bytes& bytes, size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

Bytes randomBytes(size_t size, unsigned seed)
{
    Bytes out(size);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return out;
}

// A BMP header for 30000 x 30000 pixels at 24 bits, followed by a few rows' worth of bytes.
Bytes hugeBmpHeader()
{
    Bytes out = quadrantBmp(4, 4, 24);
    auto set32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    set32(18, 30000);
    set32(22, 30000);
    set32(34, 30000u * 90000u);
    out.resize(4096, 0x55);
    return out;
}

// Files that no surface may take, by what each is, and why.
struct RefusedFile {
    std::string what;
    std::string path;
    picture::Refusal why;
};
using RefusedFiles = std::vector<RefusedFile>;

// Loads each file into a new surface, which holds a picture first when `filled`; with `check`,
// every load must fail for its reason and leave the surface empty.
void loadEach(const RefusedFiles& files, bool check, bool filled)
{
    for (const RefusedFile& file : files) {
        PictureSurface24 surface;
        if (filled) {
            ASSERT_TRUE(surface.create(8, 8, 24));
        }
        const bool loaded = surface.load(widePath(file.path).c_str());
        if (!check) continue;
        EXPECT_FALSE(loaded) << file.what;
        EXPECT_EQ(surface.refusal(), file.why) << file.what;
        EXPECT_TRUE(isEmpty(surface)) << file.what;
    }
}

}  // namespace

TEST_F(PictureSurfaceFiles, BadInputFailsCleanlyAndLeavesNothingBehind)
{
    ScratchFolder folder;
    const Bytes bmp = quadrantBmp(64, 64, 24);
    const Bytes gif = generated("quadrant_640x480.gif");
    const Bytes jpg = generated("quadrant_110x110.jpg");

    RefusedFiles names;
    using picture::Refusal;
    auto file = [&](const char* what, const char* name, const Bytes& bytes, Refusal why) {
        names.push_back({what, folder.put(name, bytes), why});
    };
    file("zero-byte .bmp", "empty.bmp", {}, Refusal::notOpened);
    file("zero-byte .gif", "empty.gif", {}, Refusal::notOpened);
    file("zero-byte .jpg", "empty.jpg", {}, Refusal::notOpened);
    file("zero-byte, no extension", "empty", {}, Refusal::notOpened);
    file("truncated BMP", "cut.bmp", prefix(bmp, 60), Refusal::bmpIncomplete);
    file("truncated GIF", "cut.gif", prefix(gif, 20), Refusal::gifBlocks);
    file("truncated JPEG", "cut.jpg", prefix(jpg, 40), Refusal::jpegNoFrame);
    file("random bytes .bmp", "noise.bmp", randomBytes(3000, 1), Refusal::notABmp);
    file("random bytes .gif", "noise.gif", randomBytes(3000, 2), Refusal::unknownKind);
    file("random bytes .jpg", "noise.jpg", randomBytes(3000, 3), Refusal::unknownKind);
    file("30000 x 30000 BMP header", "huge.bmp", hugeBmpHeader(), Refusal::bmpIncomplete);
    // Once handed to the decoder, which trusts them.
    file("BMP missing its rows, named .BMP", "cut.BMP", prefix(bmp, 200), Refusal::bmpIncomplete);
    Bytes icons = {0, 0, 1, 0, 0xFF, 0xFF};
    icons.resize(22, 0x10);
    file("icon directory of 65535 entries in 22 bytes, as .jpg", "icons.jpg", icons, Refusal::iconDirectory);
    file("30000 x 30000 BMP header named .BMP", "huge.BMP", hugeBmpHeader(), Refusal::bmpIncomplete);
    // Sizes whose product passes 2^63, and a header that says it is complete with them.
    for (const auto& [name, height] : {std::pair{"wrap.bmp", 0x7FFFFFFE}, {"wrapdown.bmp", -0x7FFFFFFE}}) {
        Bytes wrapping = quadrantBmp(4, 4, 24);
        wrapping.resize(54);
        for (auto [at, value] : {std::pair{18, 0x7FFFFFFF}, {22, height}})
            for (int i = 0; i < 4; ++i) wrapping[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
        wrapping[28] = 32;
        file("2^31-1 x 2^31-2 BMP header", name, wrapping, Refusal::bmpIncomplete);
    }
    folder.folder("bgimage.bmp");
    names.push_back({"folder named bgimage.bmp", folder / "bgimage.bmp", Refusal::notOpened});
    names.push_back({"folder named bgimage.bmp, probed", folder / "bgimage", Refusal::notOpened});
    names.push_back({"missing file", folder / "nothere.gif", Refusal::notOpened});

    std::string longPath = folder.path() + "\\";
    longPath += std::string(1023 - longPath.size() - 4, 'a') + ".gif";
    EXPECT_EQ(longPath.size(), 1023u);
    names.push_back({"1,023-character path", longPath, Refusal::notOpened});
    std::string longBare = folder.path() + "\\";
    longBare += std::string(1023 - longBare.size(), 'b');
    names.push_back({"1,023-character path without a dot", longBare, Refusal::notOpened});

    // A drive letter that names nothing on this machine.
    const DWORD drives = GetLogicalDrives();
    char missingDrive = 0;
    for (char letter = 'Y'; letter > 'D' && !missingDrive; --letter)
        if (!(drives & (1u << (letter - 'A')))) missingDrive = letter;
    ASSERT_NE(missingDrive, 0);
    for (const char* rest : {":\\bgimage.bmp", ":\\bgimage.gif", ":\\bgimage"})
        names.push_back({std::string("missing drive ") + missingDrive + rest, std::string(1, missingDrive) + rest,
                         Refusal::notOpened});

    loadEach(names, true, true);

    // Once more many times over: nothing may pile up.
    const Footprint before = footprint();
    ASSERT_GT(before.kernelHandles, 0) << "the kernel handles could not be counted";
    for (int round = 0; round < 40; ++round) loadEach(names, false, true);
    const Footprint after = footprint();
    EXPECT_EQ(after.gdiHeadroom, before.gdiHeadroom) << "GDI objects left behind";
    EXPECT_LE(after.kernelHandles, before.kernelHandles + 2) << "kernel handles left behind";
    // 40 rounds of these loads would leave hundreds of kilobytes of file blocks if any leaked.
    EXPECT_LT(after.heapBytes, before.heapBytes + 16 * 1024) << "heap blocks left behind";

    // And the loaders still work afterwards: no file left open, no table filled up.
    PictureSurface24 surface;
    EXPECT_TRUE(surface.load(widePath(folder.put("good.gif", generated("quadrant_110x110.gif"))).c_str()));
    EXPECT_EQ(surface.width(), 104);
}

TEST(PictureSurfaceCreate, TheLargestSurfaceCommitsItsPixelsOnce)
{
    const int height = static_cast<int>(picture::maxPixelBytes / 24576);
    const std::int64_t pixels = std::int64_t{24576} * height;
    const std::int64_t before = footprint().committed;
    PictureSurface24 surface;
    ASSERT_TRUE(surface.create(8192, height, 24));
    const std::int64_t during = footprint().committed;
    EXPECT_GE(during, before + pixels);
    // The header, the colour table and the platform's bookkeeping are far below a megabyte.
    EXPECT_LT(during, before + pixels + 1024 * 1024);
    surface.release();
    EXPECT_LT(footprint().committed, before + 1024 * 1024);
}

TEST_F(PictureSurfaceFiles, RepeatedGoodLoadsLeaveNothingBehind)
{
    ScratchFolder folder;
    GifPicture transparent = quadrantGif(64, 64);
    transparent.globalTable = {red, blue, RGB(0, 0xFF, 0), RGB(0, 0xFF, 0)};
    transparent.frames[0].transparentIndex = 2;
    transparent.frames[0].pixels = quadrantIndices(64, 64, false, 2);
    const std::string names[] = {
        folder.put("a.bmp", quadrantBmp(64, 48, 24)),
        folder.put("b.gif", generated("quadrant_110x110.gif")),
        folder.put("c.jpg", generated("quadrant_110x110.jpg")),
        // The decoder gives a see-through picture a mask and a masked copy besides its bitmap.
        folder.put("d.gif", gifFile(transparent)),
        folder.put("e.gif", generated("quadrant_110x110_transparent.gif")),
        folder.put("f.bmp", topDownQuadrantBmp(64, 48, {8})),
        // The later frame's data would make the decoder give up, keeping what it took.
        folder.put("g.gif", generated("later_frame_cut_short.gif")),
        folder.put("h.gif", generated("code_size_11.gif")),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PictureSurface24 surface;
        ASSERT_TRUE(surface.load(widePath(name).c_str()));
        const Footprint before = footprint();
        for (int round = 0; round < 40; ++round) surface.load(widePath(name).c_str());
        const Footprint after = footprint();
        EXPECT_EQ(after.gdiHeadroom, before.gdiHeadroom);
        EXPECT_LE(after.kernelHandles, before.kernelHandles + 2);
        EXPECT_LT(after.heapBytes, before.heapBytes + 16 * 1024);
        EXPECT_LT(after.committed, before.committed + 1024 * 1024);
    }
}

TEST_F(PictureSurfaceFiles, MalformedGifsAreRefusedAndLeaveNothingBehind)
{
    auto variant = [](auto change) {
        GifPicture picture = quadrantGif(8, 8);
        change(picture);
        return gifFile(picture);
    };
    auto codes = [](std::initializer_list<int> list) {
        LzwCodes out(2);
        for (int code : list) out.put(code < 0 ? (code == -1 ? out.clear() : out.end()) : static_cast<unsigned>(code));
        return out.subBlocks();
    };
    // The first frame with the given code size and image data in place of its pixels' codes.
    auto withData = [](GifPicture picture, int codeSize, const Bytes& data) {
        picture.frames[0].codeSize = codeSize;
        picture.frames[0].rawData = data;
        return gifFile(picture);
    };
    const Bytes good = variant([](GifPicture&) {});
    const Bytes noColours = variant([](GifPicture& p) { p.globalTable.clear(); });

    GifPicture bomb = quadrantGif(32, 32);
    bomb.frames[0].top = 65280;
    bomb.frames[0].width = 65535;
    bomb.frames[0].height = 1321;
    GifPicture huge = quadrantGif(8, 8);
    huge.width = huge.height = huge.frames[0].width = huge.frames[0].height = 65535;

    Bytes cutData = gifFile(quadrantGif(64, 64));
    cutData.resize(cutData.size() - 12);
    Bytes lengthHeader{'l', 't', 0, 0};
    put32(lengthHeader, static_cast<std::uint32_t>(noColours.size()));
    lengthHeader.insert(lengthHeader.end(), noColours.begin(), noColours.end());
    Bytes unknownBlock = good;
    unknownBlock.insert(unknownBlock.begin() + 13 + 6, 0x99);
    Bytes cutExtension = prefix(good, 13 + 6);
    cutExtension.insert(cutExtension.end(), {0x21, 0xFE, 0x10, 'a', 'b', 'c'});

    struct Case {
        const char* what;
        Bytes file;
        picture::Refusal why;
    };
    const std::vector<Case> cases = {
        // The platform's decoder reads address 0 for this one.
        {"no colour table at all", noColours, picture::Refusal::gifFrame},
        {"no colour table, behind the decoder's length header", lengthHeader, picture::Refusal::gifFrame},
        {"frame right of its screen", variant([](GifPicture& p) { p.frames[0].left = 1; }), picture::Refusal::gifFrame},
        {"frame below its screen", variant([](GifPicture& p) { p.frames[0].top = 4; }), picture::Refusal::gifFrame},
        // A few bytes that make the decoder take 86 MB, and keep them when the data runs out.
        {"frame far outside its screen", withData(bomb, 2, codes({-1, 0, 0})), picture::Refusal::gifFrame},
        {"frames beyond what the decoder holds at once", withData(huge, 2, codes({-1, 0, -2})), picture::Refusal::gifScreen},
        {"LZW data cut short by the end of the file", cutData, picture::Refusal::gifBlocks},
        {"LZW data ending before the frame is full", variant([](GifPicture& p) { p.frames[0].pixels.resize(40); }), picture::Refusal::gifData},
        {"LZW code not yet in the table", withData(quadrantGif(8, 8), 2, codes({-1, 0, 7, 1, -2})), picture::Refusal::gifData},
        {"LZW data with no codes", withData(quadrantGif(8, 8), 2, {0}), picture::Refusal::gifData},
        {"minimum code size 0", withData(quadrantGif(8, 8), 0, codes({-1, 0, -2})), picture::Refusal::gifCodeSize},
        {"minimum code size 1", variant([](GifPicture& p) { p.frames[0].codeSize = 1; }), picture::Refusal::gifCodeSize},
        {"minimum code size 12", variant([](GifPicture& p) { p.frames[0].codeSize = 12; }), picture::Refusal::gifCodeSize},
        // Above 8 bits the decoder keeps an index's low byte, where others take colour 0.
        {"minimum code size 9, an index past the colours", variant([](GifPicture& p) {
             p.frames[0].codeSize = 9;
             p.frames[0].pixels[5] = 2;
         }), picture::Refusal::gifData},
        {"minimum code size 11, an index past the colours", variant([](GifPicture& p) {
             p.frames[0].codeSize = 11;
             p.frames[0].pixels[5] = 2;
         }), picture::Refusal::gifData},
        {"frame without rows", variant([](GifPicture& p) {
             p.frames[0].height = 0;
             p.frames[0].pixels.clear();
         }), picture::Refusal::gifFrame},
        {"frame without columns", variant([](GifPicture& p) {
             p.frames[0].width = 0;
             p.frames[0].pixels.clear();
         }), picture::Refusal::gifFrame},
        {"no frame at all", variant([](GifPicture& p) { p.frames.clear(); }), picture::Refusal::gifBlocks},
        {"an unknown block before the frame", unknownBlock, picture::Refusal::gifBlocks},
        {"an extension cut short", cutExtension, picture::Refusal::gifBlocks},
        {"colour table cut short", prefix(good, 13 + 4), picture::Refusal::gifBlocks},
        {"screen cut short", prefix(good, 10), picture::Refusal::gifHeader},
        {"version GIF88a", variant([](GifPicture& p) { p.version = "GIF88a"; }), picture::Refusal::gifHeader},
    };

    ScratchFolder folder;
    RefusedFiles paths;
    for (size_t i = 0; i < cases.size(); ++i)
        paths.push_back({cases[i].what, folder.put("bad" + std::to_string(i) + ".gif", cases[i].file), cases[i].why});
    loadEach(paths, true, false);

    const Footprint before = footprint();
    for (int round = 0; round < 20; ++round) loadEach(paths, false, false);
    const Footprint after = footprint();
    EXPECT_EQ(after.gdiHeadroom, before.gdiHeadroom) << "GDI objects left behind";
    // The decoder keeps some 25 KB of a GIF that it gives up on, and far more of one whose
    // frames it had made room for.
    EXPECT_LT(after.heapBytes, before.heapBytes + 16 * 1024) << "heap blocks left behind";
    EXPECT_LT(after.committed, before.committed + 1024 * 1024) << "memory left behind";

    // The good file these were made from loads.
    PictureSurface24 surface;
    EXPECT_TRUE(surface.load(widePath(folder.put("good.gif", good)).c_str()));
    EXPECT_EQ(surface.width(), 8);
}
