/*
 * Checks the pixel counts that declared::jpegPixels and declared::pngPixels read out of picture
 * headers, and that picture::decoderInput turns away a picture declaring more than
 * picture::maxDecodedPixels. Small builders make the bytes: segment wraps a payload, frame builds
 * on segment, and join puts the pieces together into a file. JPEG cases go through a scratch
 * folder and are read back by PictureFile, while the PNG size cases are handed over from memory.
 * Zero is the expected answer wherever no usable size is found. The last test rewrites only the
 * declared sizes of its JPEG and GIF, leaving their picture data alone.
 */
#include "render/picture/declared_size.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "render/picture/decoder_input.h"
#include "tests/render/test_pictures.h"
#include "tests/support/test_support.h"

using namespace test_pictures;

namespace {

void putBig16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A marker segment: 0xFF, the marker, its length and its bytes.
Bytes segment(std::uint8_t marker, const Bytes& payload)
{
    Bytes out = {0xFF, marker};
    // The length counts its own two bytes but not the marker's two, so the 15-byte payload that
    // frame() makes is written with length 17.
    putBig16(out, static_cast<unsigned>(payload.size() + 2));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A frame header of three components.
Bytes frame(std::uint8_t marker, unsigned width, unsigned height)
{
    Bytes payload = {8};
    // Height comes before width in a JPEG, behind one byte of sample precision. Counted from the
    // 0xFF, the height is at bytes 5 and 6 and the width at 7 and 8, the offsets that `claiming`
    // below writes to.
    putBig16(payload, height);
    putBig16(payload, width);
    payload.insert(payload.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    return segment(marker, payload);
}

const Bytes start = {0xFF, 0xD8};
const Bytes end = {0xFF, 0xD9};
const Bytes scan = segment(0xDA, {1, 1, 0, 0, 63, 0});
const Bytes app0 = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes tables = join({segment(0xDB, Bytes(65, 1)), segment(0xC4, Bytes(30, 2))});

Bytes prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }

Bytes suffix(const Bytes& bytes, std::size_t from) { return Bytes(bytes.begin() + static_cast<long>(from), bytes.end()); }

// Gives 33 bytes: signature, chunk length, `type`, the two sides high byte first, five bytes of
// format and four zeros in the checksum's place. The tests expect a size from it all the same, so
// the checksum plays no part in the answer.
Bytes png(std::uint32_t width, std::uint32_t height, const char* type = "IHDR")
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
    for (std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(side >> shift));
    out.insert(out.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return out;
}

TEST(DeclaredSize, AJpegsFirstFrameHeaderIsFoundAsTheDecoderFindsIt)
{
    ScratchFolder folder;
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0};
    // With the two length bytes this makes 65535; one byte more would wrap the 16-bit length to 0.
    // A reader that searched for the next 0xFF instead of stepping over the segment by its length
    // would stop inside this payload.
    exif.resize(65533, 0xFF);  // a segment of the largest length, of marker-like bytes
    struct Case {
        const char* what;
        Bytes file;
        std::uint64_t pixels;
    };
    const Case cases[] = {
        {"baseline", join({start, app0, tables, frame(0xC0, 4000, 3000), scan, end}), 12000000},
        {"progressive", join({start, app0, frame(0xC2, 640, 480), scan}), 307200},
        {"extended, lossless, arithmetic",
         join({start, frame(0xC1, 10, 10), frame(0xC3, 20, 20), frame(0xC9, 30, 30)}), 100},
        // Markers in the range of the frame headers that are none: tables and the like.
        {"after DHT, JPG and DAC", join({start, segment(0xC4, {1}), segment(0xC8, {2}), segment(0xCC, {3}),
                                          frame(0xCF, 7, 9)}),
         63},
        {"after a large EXIF segment", join({start, segment(0xE1, exif), frame(0xC0, 8000, 6000)}), 48000000},
        {"fill bytes before markers", join({start, {0xFF, 0xFF, 0xFF}, app0, {0xFF}, frame(0xC0, 5, 5)}), 25},
        // The decoder skips bytes up to the next 0xFF, and a stuffed 0xFF 0x00, with a warning.
        {"stray bytes and a stuffed 0xFF between segments",
         join({start, app0, {0x12, 0x34, 0xFF, 0x00, 0x56}, frame(0xC0, 6, 6)}), 36},
        {"restart and temporary markers before it", join({start, {0xFF, 0xD0, 0xFF, 0x01}, frame(0xC0, 3, 3)}), 9},
        {"the largest sides", join({start, frame(0xC0, 65535, 65535)}), 4294836225u},
        {"a scan first", join({start, scan, frame(0xC0, 5, 5)}), 0},
        {"the end first", join({start, end, frame(0xC0, 5, 5)}), 0},
        {"a second start first", join({start, start, frame(0xC0, 5, 5)}), 0},
        {"no rows declared", join({start, frame(0xC0, 100, 0)}), 0},
        {"a frame header cut short", join({start, app0, prefix(frame(0xC0, 5, 5), 7)}), 0},
        {"a frame header of a short length", join({start, segment(0xC0, {8, 0, 5, 0})}), 0},
        {"a segment running past the end", join({start, segment(0xE1, Bytes(100, 0)), frame(0xC0, 5, 5)}), 25},
        {"a segment longer than the file", join({start, {0xFF, 0xE1, 0x40, 0x00}, frame(0xC0, 5, 5)}), 0},
        {"a segment length of 1", join({start, {0xFF, 0xE1, 0x00, 0x01}, frame(0xC0, 5, 5)}), 0},
        {"the start alone", start, 0},
        {"no start", join({app0, frame(0xC0, 5, 5)}), 0},
        {"a real picture", generated("quadrant_110x110.jpg"), 12100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureFile file(widePath(folder.put("picture.jpg", c.file)).c_str());
        ASSERT_TRUE(file);
        EXPECT_EQ(declared::jpegPixels(file, 0, file.size()), c.pixels);
    }
    // Behind eight bytes of something else, and within a length that ends before the file does.
    const Bytes picture = join({start, frame(0xC0, 5, 5)});
    const PictureFile file(widePath(folder.put("inner.jpg", join({Bytes(8, 'x'), picture, Bytes(9, 'y')}))).c_str());
    EXPECT_EQ(declared::jpegPixels(file, 8, picture.size()), 25u);
    // Ten bytes hold the start (2), the frame's marker (2), its length (2), the precision (1), the
    // height (2) and just the first byte of the width. The file itself goes on, so only the given
    // length can stop the read.
    EXPECT_EQ(declared::jpegPixels(file, 8, 10), 0u) << "ending inside the width";
}

TEST(DeclaredSize, APngsSizeIsItsFirstChunksWhichMustBeTheHeader)
{
    struct Case {
        const char* what;
        Bytes head;
        std::uint64_t pixels;
    };
    // The width is at bytes 16 to 19 and the height at 20 to 23, so a prefix of 23 bytes lacks the
    // height's last one. The largest sides multiply to a number that still fits 64 bits but not
    // 32.
    const Case cases[] = {
        {"a header", png(640, 480), 307200},
        {"the largest sides", png(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFE00000001},
        {"another chunk first", png(640, 480, "gAMA"), 0},
        {"cut inside the height", prefix(png(640, 480), 23), 0},
        {"a spoilt signature", join({{0x89, 'P', 'N', 'G', 0, 0, 0, 0}, suffix(png(640, 480), 8)}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(declared::pngPixels(c.head.data(), c.head.size()), c.pixels);
    }
}

// The decoder gets a JPEG, PNG or GIF only when it declares no more pixels than the cap.
TEST(DeclaredSize, PicturesThatDeclareMorePixelsThanTheCapNeverReachTheDecoder)
{
    ScratchFolder folder;
    // A small real JPEG, its frame header made to claim another size.
    const Bytes real = generated("quadrant_110x110.jpg");
    auto claiming = [&](unsigned width, unsigned height) {
        Bytes out = real;
        // Starts behind the two-byte start marker and goes from segment to segment. The bound
        // keeps the furthest byte touched, at + 8, inside the file.
        for (std::size_t at = 2; at + 9 < out.size();) {
            const std::uint8_t marker = out[at + 1];
            if (marker >= 0xC0 && marker <= 0xC2) {
                out[at + 5] = static_cast<std::uint8_t>(height >> 8);
                out[at + 6] = static_cast<std::uint8_t>(height);
                out[at + 7] = static_cast<std::uint8_t>(width >> 8);
                out[at + 8] = static_cast<std::uint8_t>(width);
                return out;
            }
            // Two marker bytes plus the stored length, which includes itself: a segment at 2 with
            // length 16 puts the next one at 20.
            at += 2 + ((out[at + 2] << 8) | out[at + 3]);
        }
        ADD_FAILURE() << "no frame header";
        return out;
    };
    GifPicture wideScreen = quadrantGif(8, 8);
    // Changes the shared wideScreen, but sets both sides on each call, so no case depends on the
    // one before. The frames stay as quadrantGif(8, 8) made them; only the screen grows.
    auto screenOf = [&](unsigned width, unsigned height) {
        wideScreen.width = static_cast<int>(width);
        wideScreen.height = static_cast<int>(height);
        return gifFile(wideScreen);
    };
    const unsigned side = 8192;  // the cap is side x side
    // The cases below are worked out from `side`, so a changed cap stops the test here instead of
    // failing them one by one.
    ASSERT_EQ(std::uint64_t{side} * side, picture::maxDecodedPixels);
    struct Case {
        const char* what;
        Bytes file;
        bool given;
    };
    // The cap itself is allowed: 8192 x 8192 is 67,108,864 pixels, and one row more makes
    // 67,117,056. A JPEG without rows is refused too, although its count of 0 is below the cap.
    const Case cases[] = {
        {"a JPEG as it is", real, true},
        {"a JPEG claiming 10,000 x 10,000", claiming(10000, 10000), false},
        {"a JPEG claiming the cap", claiming(side, side), true},
        {"a JPEG claiming a row more", claiming(side, side + 1), false},
        {"a JPEG claiming 65,535 x 65,535", claiming(65535, 65535), false},
        {"a JPEG claiming no rows", claiming(100, 0), false},
        {"a PNG of the cap", png(side, side), true},
        {"a PNG of a row more", png(side, side + 1), false},
        {"a PNG of 2^32 - 1 x 2", png(0xFFFFFFFF, 2), false},
        {"a GIF's screen of the cap", screenOf(side, side), true},
        {"a GIF's screen of a row more", screenOf(side, side + 1), false},
        {"a GIF's screen of 65,535 x 65,535", screenOf(65535, 65535), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // PNGs and GIFs are also stored as picture.jpg, so the kind has to be told from the bytes,
        // not from the name.
        const PictureFile file(widePath(folder.put("picture.jpg", c.file)).c_str());
        EXPECT_EQ(static_cast<bool>(picture::decoderInput(file)), c.given);
    }
}

}  // namespace
