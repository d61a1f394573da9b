#include "render/gif_structure.h"

#include <gtest/gtest.h>

#include "tests/render/test_pictures.h"

using namespace test_pictures;

namespace {

// A GIF whose first frame's data holds `clears` clear codes, with the frame's pixels after
// them when `thenPixels`.
Bytes clearCodeGif(size_t clears, bool thenPixels)
{
    GifPicture picture = quadrantGif(64, 64);
    LzwCodes codes(2);
    for (size_t i = 0; i < clears; ++i) codes.put(codes.clear());
    if (thenPixels) {
        // One code a pixel, starting over before the table would widen the codes.
        for (int i = 0; i < 64 * 64; ++i) {
            if (i % 4 == 0) codes.put(codes.clear());
            codes.put(i % 64 < 32 && i / 64 < 32 ? 0 : 1);
        }
    }
    codes.put(codes.end());
    picture.frames[0].rawData = codes.subBlocks();
    return gifFile(picture);
}

}  // namespace

TEST(GifStructure, ClearCodesCostNoMoreTableWorkThanTheirBytes)
{
    struct Case {
        const char* what;
        Bytes file;
        bool wellFormed;
    };
    // A clear code is 3 bits here: 8 MB hold some 22 million of them.
    const size_t megabyte = size_t{1} << 20;
    const Case cases[] = {
        {"8 MB of clear codes", clearCodeGif(8 * megabyte * 8 / 3, false), false},
        {"1 MB of clear codes, then the pixels", clearCodeGif(megabyte * 8 / 3, true), true},
        {"a clear code before every few pixels", clearCodeGif(1, true), true},
    };
    for (const Case& c : cases) {
        std::uint64_t writes = 0;
        EXPECT_EQ(gif::isWellFormed(c.file.data(), c.file.size(), &writes), c.wellFormed) << c.what;
        // Each code of 3 bits or more makes at most one entry, emptied at most once.
        EXPECT_LE(writes, 6 * c.file.size()) << c.what;
    }
}
