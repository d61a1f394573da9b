#include "render/picture/gif_check.h"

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
        bool drawn;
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
        EXPECT_EQ(gif::drawnParts(c.file.data(), c.file.size(), &writes).frameEnd > 0, c.drawn) << c.what;
        // Each code of 3 bits or more makes at most one entry, emptied at most once.
        EXPECT_LE(writes, 6 * c.file.size()) << c.what;
    }
}

TEST(GifStructure, TheDrawnPartEndsWithTheFirstFrameWhateverFollows)
{
    const Bytes one = gifFile(quadrantGif(16, 16));
    const size_t firstFrameEnd = one.size() - 1;  // all but the trailer
    auto followedBy = [&](const Bytes& rest) {
        Bytes out(one.begin(), one.end() - 1);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    GifPicture two = quadrantGif(16, 16);
    GifFrame wild;
    wild.left = 60000;
    wild.width = wild.height = 4000;
    wild.codeSize = 0;
    wild.rawData = {1, 0xFF, 0};
    two.frames.push_back(wild);
    const std::pair<const char*, Bytes> cases[] = {
        {"one frame", one},
        {"a frame past the screen with nonsense data after it", gifFile(two)},
        {"no trailer", followedBy({})},
        {"bytes of no block", followedBy({0x99, 0x98, 0x97})},
        {"an extension cut short", followedBy({0x21, 0xFE, 0x40, 'a'})},
    };
    for (const auto& [what, file] : cases) EXPECT_EQ(gif::drawnParts(file.data(), file.size()).frameEnd, firstFrameEnd) << what;
}
