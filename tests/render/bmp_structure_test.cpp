#include "render/bmp_structure.h"

#include <gtest/gtest.h>

#include "tests/render/test_pictures.h"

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

}  // namespace

TEST(BmpHeaders, AFileIsCompleteOnlyWhenItHoldsEveryDeclaredPixelByte)
{
    struct Case {
        const char* what;
        Bytes file;
        bool complete;
    };
    const std::int32_t wide = 0x7FFFFFFF;
    const std::int32_t tall = 0x7FFFFFFE;
    const Case cases[] = {
        {"4 x 4 at 24 bits, whole", bmpHeaders(4, 4, 24, BI_RGB, 48), true},
        {"4 x 4 at 24 bits, a byte short", bmpHeaders(4, 4, 24, BI_RGB, 47), false},
        {"4 x -4 at 32 bits with masks, whole", bmpHeaders(4, -4, 32, BI_BITFIELDS, 64), true},
        // Rows times stride pass 2^63: a product of them wraps to a size the file seems to hold.
        {"2^31-1 x 2^31-2 at 32 bits, bottom-up", bmpHeaders(wide, tall, 32, BI_RGB, 0), false},
        {"2^31-1 x 2^31-2 at 32 bits, top-down", bmpHeaders(wide, -tall, 32, BI_RGB, 0), false},
        {"2^31-1 x 2^31-2 at 32 bits with masks, bottom-up", bmpHeaders(wide, tall, 32, BI_BITFIELDS, 0), false},
        {"2^31-1 x 2^31-2 at 32 bits with masks, top-down", bmpHeaders(wide, -tall, 32, BI_BITFIELDS, 0), false},
        // No BMP has more than 32 bits a pixel, however many bytes follow.
        {"1 x 1 at 64 bits", bmpHeaders(1, 1, 64, BI_RGB, 64), false},
        {"1 x -1 at 33 bits", bmpHeaders(1, -1, 33, BI_RGB, 64), false},
        {"1 x 1 at 65535 bits", bmpHeaders(1, 1, 65535, BI_RGB, 1 << 14), false},
    };
    for (const Case& c : cases) {
        const bmp::Headers h =
            bmp::parseHeaders(c.file.data(), std::min(c.file.size(), bmp::headBytes), static_cast<std::int64_t>(c.file.size()));
        EXPECT_TRUE(h.isBmp) << c.what;
        EXPECT_EQ(h.complete, c.complete) << c.what;
        EXPECT_EQ(bmp::mayGoToBitmapLoader(h), c.complete) << c.what;
    }
}
