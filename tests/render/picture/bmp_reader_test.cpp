#include "render/picture/bmp_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "render/picture/surface.h"
#include "tests/render/test_pictures.h"
#include "tests/support/test_support.h"

using namespace test_pictures;

namespace {

// The file and info headers of a BMP, colour masks after them for BI_BITFIELDS, and
// `extra` bytes of pixels.
Bytes bmpHeaders(std::int32_t width, std::int32_t height, unsigned bits, std::uint32_t compression, size_t extra)
{
    const std::uint32_t masks = compression == BI_BITFIELDS ? 12 : 0;
    Bytes out{'B', 'M'};
    put32(out, 0);
    put32(out, 0);
    put32(out, 54 + masks);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, bits);
    put32(out, compression);
    for (int i = 0; i < 5; ++i) put32(out, 0);
    if (masks)
        for (std::uint32_t mask : {0xFF0000u, 0xFF00u, 0xFFu}) put32(out, mask);
    out.resize(out.size() + extra, 0x55);
    return out;
}

// A BMP of any layout the DIB drawing reads, with random colours and pixels, so that every
// bit of a row, its padding aside, shows where it was drawn.
struct Layout {
    const char* what;
    std::int32_t width;
    std::int32_t height;  // negative: top-down
    unsigned bits;
    std::uint32_t compression = BI_RGB;
    std::uint32_t infoSize = 40;  // 12 is a core header; 52 and more hold the masks themselves
    std::uint32_t used = 0;       // colours in the table; 0 for all that the depth has
    // Wine's bitmap loader makes its picture of a 5-6-5 file 5-5-5, losing green's lowest bit.
    int loaderTolerance = 0;
    // And gives a core-header file of 1 or 4 bits colours that its table does not hold.
    bool loaderDiffers = false;
};

Bytes bmpOf(const Layout& l, unsigned seed)
{
    std::mt19937 random(seed);
    auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
    const bool fields = l.compression == BI_BITFIELDS;
    const std::uint32_t colours = l.bits > 8 ? 0 : l.used ? l.used : 1u << l.bits;
    const std::uint32_t masksAfter = fields && l.infoSize < 52 ? 12 : 0;
    const bool core = l.infoSize == 12;
    const std::uint32_t offBits = 14 + l.infoSize + masksAfter + colours * (core ? 3 : 4);
    const std::size_t stride = ((static_cast<std::size_t>(l.width) * l.bits + 31) / 32) * 4;
    const std::size_t rows = static_cast<std::size_t>(l.height < 0 ? -l.height : l.height);
    Bytes out{'B', 'M'};
    put32(out, offBits + static_cast<std::uint32_t>(stride * rows));
    put32(out, 0);
    put32(out, offBits);
    put32(out, l.infoSize);
    if (core) {
        for (unsigned half : {static_cast<unsigned>(l.width), static_cast<unsigned>(l.height), 1u, l.bits})
            put16(out, half);
        for (std::uint32_t i = 0; i < colours; ++i) out.insert(out.end(), {byte(), byte(), byte()});
        for (std::size_t i = 0; i < stride * rows; ++i) out.push_back(byte());
        return out;
    }
    put32(out, static_cast<std::uint32_t>(l.width));
    put32(out, static_cast<std::uint32_t>(l.height));
    put16(out, 1);
    put16(out, l.bits);
    put32(out, l.compression);
    put32(out, static_cast<std::uint32_t>(stride * rows));
    put32(out, 0);
    put32(out, 0);
    put32(out, l.used);
    put32(out, 0);
    const std::uint32_t masks16[] = {0xF800, 0x07E0, 0x001F};
    const std::uint32_t masks32[] = {0xFF0000, 0xFF00, 0xFF};
    if (fields)
        for (std::uint32_t mask : l.bits == 16 ? masks16 : masks32) put32(out, mask);
    out.resize(14 + l.infoSize + masksAfter, 0);
    for (std::uint32_t i = 0; i < colours; ++i) out.insert(out.end(), {byte(), byte(), byte(), 0});
    for (std::size_t i = 0; i < stride * rows; ++i) out.push_back(byte());
    return out;
}

bmp::Headers headersOf(const Bytes& file, std::size_t size)
{
    return bmp::parseHeaders(file.data(), std::min(size, bmp::headBytes), static_cast<std::int64_t>(size));
}

// What the platform gives for the file: its DIB drawing of the whole file, or its bitmap
// loader's picture copied in, as the clock did with bottom-up files (top-down ones it does not
// draw).
void drawAsThePlatform(PictureSurface24& surface, const Bytes& file, const Layout& l, bool whole)
{
    const std::int32_t rows = l.height < 0 ? -l.height : l.height;
    if (whole) {
        std::uint32_t offBits = 0;
        std::memcpy(&offBits, file.data() + 10, 4);
        StretchDIBits(surface.dc(), 0, 0, l.width, rows, 0, 0, l.width, rows, file.data() + offBits,
                      reinterpret_cast<const BITMAPINFO*>(file.data() + 14), DIB_RGB_COLORS, SRCCOPY);
        GdiFlush();
        return;
    }
    ScratchFolder folder;
    const std::string path = folder.put("pic.bmp", file);
    const auto bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, widePath(path).c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    ASSERT_NE(bitmap, nullptr);
    const HDC source = CreateCompatibleDC(nullptr);
    const HGDIOBJ before = SelectObject(source, bitmap);
    BitBlt(surface.dc(), 0, 0, l.width, rows, source, 0, 0, SRCCOPY);
    SelectObject(source, before);
    DeleteDC(source);
    DeleteObject(bitmap);
}

// Reads from the first `size` bytes of a file, as the file reads once it has shrunk to them,
// and keeps the largest read of pixels asked for.
struct FileReader {
    const Bytes& file;
    std::size_t size;
    std::size_t pixelStart = 0;
    std::size_t largest = 0;

    bmp::Reader reader()
    {
        return [this](std::size_t offset, void* into, std::size_t count) {
            if (offset >= pixelStart) largest = std::max(largest, count);
            if (offset > size || count > size - offset) return false;
            std::memcpy(into, file.data() + offset, count);
            return true;
        };
    }
};

// Every byte of the two surfaces' pixels within `tolerance` of each other.
bool samePixels(const PictureSurface& a, const PictureSurface& b, int tolerance = 0)
{
    if (a.stride() != b.stride() || a.height() != b.height()) return false;
    const auto* p = static_cast<const std::uint8_t*>(a.bits());
    const auto* q = static_cast<const std::uint8_t*>(b.bits());
    for (int i = 0; i < a.stride() * a.height(); ++i)
        if (std::abs(p[i] - q[i]) > tolerance) return false;
    return true;
}

const Layout drawnLayouts[] = {
    // Rows of 13, 7, 5 and 3 pixels leave 2, 1, 3 and 2 bytes of padding.
    {"1 bit, bottom-up", 13, 7, 1},
    {"1 bit, top-down", 13, -7, 1},
    {"4 bits, bottom-up", 7, 7, 4},
    {"4 bits, top-down", 7, -7, 4},
    {"8 bits, bottom-up", 5, 7, 8},
    {"8 bits, top-down", 5, -7, 8},
    {"8 bits, 5 colours, bottom-up", 5, 7, 8, BI_RGB, 40, 5},
    {"16 bits, bottom-up", 3, 7, 16},
    {"16 bits, top-down", 3, -7, 16},
    {"16 bits 5-6-5, bottom-up", 3, 7, 16, BI_BITFIELDS, 40, 0, 4},
    {"16 bits 5-6-5, top-down", 3, -7, 16, BI_BITFIELDS},
    {"24 bits, bottom-up", 5, 7, 24},
    {"24 bits, top-down", 5, -7, 24},
    {"32 bits, bottom-up", 4, 7, 32},
    {"32 bits, top-down", 4, -7, 32},
    {"32 bits with masks, bottom-up", 4, 7, 32, BI_BITFIELDS},
    {"32 bits with masks, top-down", 4, -7, 32, BI_BITFIELDS},
    {"32 bits, masks in a version 5 header, bottom-up", 4, 7, 32, BI_BITFIELDS, 124},
    {"8 bits, version 5 header, top-down", 5, -7, 8, BI_RGB, 124},
    {"1 bit, core header", 13, 7, 1, BI_RGB, 12, 0, 0, true},
    {"4 bits, core header", 7, 7, 4, BI_RGB, 12, 0, 0, true},
    {"8 bits, core header", 5, 7, 8, BI_RGB, 12},
    {"24 bits, core header", 5, 7, 24, BI_RGB, 12},
};

}  // namespace

TEST(BmpHeaders, AFileIsDrawnOnlyWhenItHoldsEveryDeclaredPixelByteWithinTheSurfaceLimit)
{
    using picture::Refusal;
    struct Case {
        const char* what;
        Bytes file;
        bool complete;
        Refusal why;
        std::int64_t rows = -1;  // when it matters
    };
    const std::int32_t wide = 0x7FFFFFFF;
    const std::int32_t tall = 0x7FFFFFFE;
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const Case cases[] = {
        {"4 x 4 at 24 bits, whole", bmpHeaders(4, 4, 24, BI_RGB, 48), true, Refusal::none},
        {"4 x 4 at 24 bits, a byte short", bmpHeaders(4, 4, 24, BI_RGB, 47), false, Refusal::bmpIncomplete},
        {"4 x -4 at 32 bits with masks, whole", bmpHeaders(4, -4, 32, BI_BITFIELDS, 64), true, Refusal::none},
        // Rows times stride pass 2^63: a product of them wraps to a size the file seems to hold.
        {"2^31-1 x 2^31-2 at 32 bits, bottom-up", bmpHeaders(wide, tall, 32, BI_RGB, 0), false, Refusal::bmpIncomplete},
        {"2^31-1 x 2^31-2 at 32 bits, top-down", bmpHeaders(wide, -tall, 32, BI_RGB, 0), false, Refusal::bmpIncomplete},
        {"2^31-1 x 2^31-2 at 32 bits with masks, bottom-up", bmpHeaders(wide, tall, 32, BI_BITFIELDS, 0), false,
         Refusal::bmpIncomplete},
        {"2^31-1 x 2^31-2 at 32 bits with masks, top-down", bmpHeaders(wide, -tall, 32, BI_BITFIELDS, 0), false,
         Refusal::bmpIncomplete},
        // Its rows are counted in full, not narrowed back to a negative height.
        {"1 x -2^31 at 1 bit", bmpHeaders(1, lowest, 1, BI_RGB, 4096), false, Refusal::bmpIncomplete,
         std::int64_t{1} << 31},
        // No BMP has more than 32 bits a pixel, however many bytes follow.
        {"1 x 1 at 64 bits", bmpHeaders(1, 1, 64, BI_RGB, 64), false, Refusal::bmpHeaders},
        {"1 x -1 at 33 bits", bmpHeaders(1, -1, 33, BI_RGB, 64), false, Refusal::bmpHeaders},
        {"1 x 1 at 65535 bits", bmpHeaders(1, 1, 65535, BI_RGB, 1 << 14), false, Refusal::bmpHeaders},
        // Whole files whose pixels, held at 24 bits, pass what a surface may hold.
        {"8192 x 4096 at 1 bit, whole", bmpHeaders(8192, 4096, 1, BI_RGB, 1024 * 4096 + 8), true, Refusal::bmpPixels},
        {"10000 x 10000, run-length, a few bytes", bmpHeaders(10000, 10000, 8, BI_RLE8, 1024 + 2), true,
         Refusal::bmpPixels},
        {"2 bits, whole", bmpHeaders(4, 4, 2, BI_RGB, 64), true, Refusal::bmpLayout},
    };
    for (const Case& c : cases) {
        const bmp::Headers h =
            bmp::parseHeaders(c.file.data(), std::min(c.file.size(), bmp::headBytes), static_cast<std::int64_t>(c.file.size()));
        EXPECT_TRUE(h.isBmp) << c.what;
        EXPECT_EQ(h.complete, c.complete) << c.what;
        EXPECT_EQ(bmp::judge(h), c.why) << c.what;
        if (c.rows >= 0) {
            EXPECT_EQ(h.rows, c.rows) << c.what;
        }
    }
}

TEST(BmpHeaders, OnlyLayoutsThatTheDibDrawingReadsAreBanded)
{
    struct Case {
        const char* what;
        Bytes file;
        bool banded;
        bool runLength = false;
    };
    // A 1 x 1 core-header file of these bits a pixel, with room for any table.
    auto core = [](unsigned bits) {
        Bytes out{'B', 'M'};
        for (std::uint32_t word : {26u, 0u, 26u, 12u}) put32(out, word);
        for (unsigned half : {1u, 1u, 1u, bits}) put16(out, half);
        out.resize(out.size() + 1024, 0);
        return out;
    };
    const Case cases[] = {
        {"1 bit", bmpHeaders(4, 4, 1, BI_RGB, 64), true},
        {"4 bits", bmpHeaders(4, 4, 4, BI_RGB, 64), true},
        {"8 bits, top-down", bmpHeaders(4, -4, 8, BI_RGB, 1100), true},
        {"16 bits with masks", bmpHeaders(4, 4, 16, BI_BITFIELDS, 64), true},
        {"32 bits with masks", bmpHeaders(4, 4, 32, BI_BITFIELDS, 64), true},
        {"2 bits", bmpHeaders(4, 4, 2, BI_RGB, 64), false},
        {"24 bits with masks", bmpHeaders(4, 4, 24, BI_BITFIELDS, 64), false},
        {"8 bits, run-length", bmpHeaders(4, 4, 8, BI_RLE8, 1100), false, true},
        {"4 bits, run-length", bmpHeaders(4, 4, 4, BI_RLE4, 100), false, true},
        // Runs are bottom-up, and of their own depth.
        {"8 bits, run-length, top-down", bmpHeaders(4, -4, 8, BI_RLE8, 1100), false},
        {"4 bits, RLE8", bmpHeaders(4, 4, 4, BI_RLE8, 100), false},
        {"core header, 8 bits", core(8), true},
        {"core header, 24 bits", core(24), true},
        {"core header, 2 bits", core(2), false},
        {"core header, 16 bits", core(16), false},
    };
    for (const Case& c : cases) {
        const bmp::Headers h = headersOf(c.file, c.file.size());
        EXPECT_EQ(h.banded, c.banded) << c.what;
        EXPECT_EQ(h.runLength, c.runLength) << c.what;
    }
}

TEST(BmpBands, EveryLayoutComesOutAsThePlatformDrawsTheWholeFileWithAnyBandSize)
{
    unsigned seed = 1;
    for (const Layout& l : drawnLayouts) {
        SCOPED_TRACE(l.what);
        const Bytes file = bmpOf(l, seed++);
        const bmp::Headers headers = headersOf(file, file.size());
        ASSERT_TRUE(headers.banded && headers.complete);
        const std::int32_t rows = l.height < 0 ? -l.height : l.height;
        PictureSurface24 expected;
        ASSERT_TRUE(expected.create(l.width, rows, 24));
        drawAsThePlatform(expected, file, l, true);
        PictureSurface24 loaded;
        const bool againstLoader = l.height > 0 && !l.loaderDiffers;
        if (againstLoader) {
            ASSERT_TRUE(loaded.create(l.width, rows, 24));
            drawAsThePlatform(loaded, file, l, false);
        }
        const std::size_t row = ((static_cast<std::size_t>(l.width) * l.bits + 31) / 32) * 4;
        // A row a band, 3 rows a band (7 rows are no whole number of them), all in one.
        for (std::size_t limit : {std::size_t{1}, 3 * row + 1, picture::bandBytes}) {
            SCOPED_TRACE(testing::Message() << "bands of at most " << limit << " bytes");
            PictureSurface24 banded;
            ASSERT_TRUE(banded.create(l.width, rows, 24));
            FileReader reader{file, file.size(), static_cast<std::size_t>(headers.pixelStart)};
            EXPECT_EQ(bmp::drawInBands(banded.dc(), headers, reader.reader(), limit), picture::Refusal::none);
            EXPECT_TRUE(samePixels(banded, expected));
            if (againstLoader) {
                EXPECT_TRUE(samePixels(banded, loaded, l.loaderTolerance));
            }
            EXPECT_LE(reader.largest, std::max(limit, row));
        }
    }
}

TEST(BmpBands, AFileThatGivesLessThanItsHeadersDeclaredFails)
{
    const Layout eight{"8 bits", 5, 7, 8};
    const Layout top{"24 bits, top-down", 5, -7, 24};
    const Layout masked{"16 bits 5-6-5", 3, 7, 16, BI_BITFIELDS};
    const Layout core{"8 bits, core header", 5, 7, 8, BI_RGB, 12};
    struct Case {
        const char* what;
        const Layout& layout;
        std::size_t cut;  // bytes taken off the end after the headers were read
    };
    const Case cases[] = {
        {"the last row a byte short", eight, 1},
        {"the last row gone", top, 16},
        {"all rows and part of the colour table gone", eight, 7 * 8 + 100},
        {"all rows and the masks gone", masked, 7 * 8 + 12},
        {"all rows and part of a core header's colour table gone", core, 7 * 8 + 100},
        {"nothing left after the file header", top, 7 * 16 + 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = bmpOf(c.layout, 7);
        const bmp::Headers headers = headersOf(file, file.size());
        ASSERT_TRUE(headers.complete);
        // Bands of a row: the file ends in the last of them.
        for (std::size_t limit : {std::size_t{1}, picture::bandBytes}) {
            PictureSurface24 surface;
            ASSERT_TRUE(surface.create(c.layout.width, c.layout.height < 0 ? -c.layout.height : c.layout.height, 24));
            FileReader reader{file, file.size() - c.cut};
            EXPECT_EQ(bmp::drawInBands(surface.dc(), headers, reader.reader(), limit), picture::Refusal::readFailed)
                << limit;
        }
        // And a file that is short when its headers are read is no file to draw.
        EXPECT_FALSE(headersOf(file, file.size() - c.cut).complete);
    }
}

TEST(BmpRuns, RunLengthFilesComeOutAsThePlatformDrawsThemAndAShortReadFails)
{
    for (int bits : {8, 4}) {
        SCOPED_TRACE(testing::Message() << "RLE" << bits);
        const Bytes file = quadrantRle(37, 21, bits);
        const bmp::Headers headers = headersOf(file, file.size());
        ASSERT_TRUE(headers.runLength && headers.complete);
        ASSERT_EQ(bmp::judge(headers), picture::Refusal::none);
        std::uint32_t offBits = 0;
        std::memcpy(&offBits, file.data() + 10, 4);
        PictureSurface24 expected;
        ASSERT_TRUE(expected.create(37, 21, 24));
        StretchDIBits(expected.dc(), 0, 0, 37, 21, 0, 0, 37, 21, file.data() + offBits,
                      reinterpret_cast<const BITMAPINFO*>(file.data() + 14), DIB_RGB_COLORS, SRCCOPY);
        GdiFlush();
        PictureSurface24 drawn;
        ASSERT_TRUE(drawn.create(37, 21, 24));
        FileReader reader{file, file.size()};
        EXPECT_EQ(bmp::draw(drawn.dc(), headers, reader.reader()), picture::Refusal::none);
        EXPECT_TRUE(samePixels(drawn, expected));
        // As the platform's bitmap loader made it, which once drew these.
        PictureSurface24 loaded;
        ASSERT_TRUE(loaded.create(37, 21, 24));
        drawAsThePlatform(loaded, file, Layout{"runs", 37, 21, static_cast<unsigned>(bits)}, false);
        EXPECT_TRUE(samePixels(drawn, loaded));

        // The file shrank after its headers were read: its runs are not all there.
        PictureSurface24 cut;
        ASSERT_TRUE(cut.create(37, 21, 24));
        FileReader shorter{file, file.size() - 1};
        EXPECT_EQ(bmp::draw(cut.dc(), headers, shorter.reader()), picture::Refusal::readFailed);
        // And runs that say they are longer than the file are no file to draw.
        const Bytes claiming = quadrantRle(37, 21, bits, static_cast<std::uint32_t>(file.size()));
        EXPECT_EQ(bmp::judge(headersOf(claiming, claiming.size())), picture::Refusal::bmpIncomplete);
    }
}

// The runs are drawn from a block of exactly the size that the headers made here give: the
// platform must read no byte past it, whatever the runs say (absolute runs longer than the
// block, moves off the picture, no end). The block ends at a page the process may not read.
TEST(BmpRuns, ThePlatformReadsNoBytePastTheRunsItIsGiven)
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize;
    auto* pages = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD was = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &was));
    std::mt19937 random(35);
    PictureSurface24 surface;
    ASSERT_TRUE(surface.create(64, 64, 24));
    for (int round = 0; round < 3000; ++round) {
        const int bits = round % 2 ? 8 : 4;
        const std::size_t size = 1 + random() % 300;
        std::uint8_t* runs = pages + page - size;
        for (std::size_t i = 0; i < size; ++i) runs[i] = static_cast<std::uint8_t>(random());
        // Escapes often, so that absolute runs, moves and ends come up.
        for (std::size_t i = 0; i < size; i += 2 + random() % 6) runs[i] = 0;
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } info{};
        info.header = {sizeof info.header, 64, 64, 1, static_cast<WORD>(bits),
                       static_cast<DWORD>(bits == 8 ? BI_RLE8 : BI_RLE4), static_cast<DWORD>(size), 0, 0, 0, 0};
        StretchDIBits(surface.dc(), 0, 0, 64, 64, 0, 0, 64, 64, runs, reinterpret_cast<const BITMAPINFO*>(&info),
                      DIB_RGB_COLORS, SRCCOPY);
    }
    GdiFlush();
    VirtualFree(pages, 0, MEM_RELEASE);
}
