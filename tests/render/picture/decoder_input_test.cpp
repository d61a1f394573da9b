#include "render/picture/decoder_input.h"

#include <gtest/gtest.h>

#include <string>

#include "render/picture/bmp_reader.h"
#include "tests/render/test_pictures.h"
#include "tests/support/test_support.h"

using namespace test_pictures;

namespace {

// What the decoder would read of the file: its parts in order, then the trailer.
Bytes decoderSees(const std::string& path)
{
    const PictureFile file(widePath(path).c_str());
    // A refused file has no parts and no trailer, so the result stays empty; the tests take that
    // as the refusal. The parts are read from the file here, not from input.held, so this shows
    // the checked bytes only while the file is unchanged.
    const picture::DecoderInput input = picture::decoderInput(file);
    Bytes seen;
    for (const FileRange& part : input.parts) {
        Bytes bytes(part.length);
        EXPECT_TRUE(file.read(part.begin, bytes.data(), part.length));
        seen.insert(seen.end(), bytes.begin(), bytes.end());
    }
    if (input.gifTrailer) seen.push_back(0x3B);
    return seen;
}

// Eight bytes that can stand before a picture. The tests expect them to stay in the input in front
// of a JPEG but to be dropped in front of a GIF.
Bytes lengthHeader(std::uint32_t length)
{
    Bytes out = {'l', 't', 0, 0};
    put32(out, length);
    return out;
}

// `picture` behind `count` length headers, each saying how long the rest is.
Bytes behindLengthHeaders(const Bytes& picture, std::size_t count)
{
    Bytes out = picture;
    for (std::size_t i = 0; i < count; ++i) out = join({lengthHeader(static_cast<std::uint32_t>(out.size())), out});
    return out;
}

// An icon directory of `count` entries, of which `entries` are there, each naming the same
// 40 bytes behind them.
Bytes iconDirectory(std::uint16_t type, unsigned count, unsigned entries)
{
    Bytes out = {0, 0};
    put16(out, type);
    put16(out, count);
    for (unsigned i = 0; i < entries; ++i) {
        out.insert(out.end(), {16, 16, 0, 0, 1, 0, 32, 0});
        put32(out, 40);
        // The data follows the 6-byte directory and its 16-byte entries: with one entry it starts
        // at 22 and the file is 62 bytes long. `count` does not enter into this, so a directory
        // can claim more entries than it has.
        put32(out, 6 + 16 * entries);
    }
    out.resize(out.size() + 40, 0x28);
    return out;
}

Bytes emfHead(bool signed_)
{
    Bytes out;
    put32(out, 1);  // the header record
    put32(out, 108);
    // Pads to byte 40, where the signature of an enhanced metafile's header belongs; the second
    // resize then fills the record up to the 108 bytes it declares.
    out.resize(40, 0);
    put32(out, signed_ ? 0x464D4520u : 0);
    out.resize(108, 0);
    return out;
}

TEST(DecoderInput, OnlyKindsTheDecoderReadsReachItWholeWithWhatItTrustsPresent)
{
    ScratchFolder folder;
    const Bytes jpeg = generated("quadrant_110x110.jpg");
    const Bytes bmp = quadrantBmp(8, 8, 24);
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0};
    using picture::Refusal;
    struct Case {
        const char* what;
        Bytes file;
        Refusal why;  // none: given whole
    };
    const Case cases[] = {
        {"a JPEG", jpeg, Refusal::none},
        {"a PNG's header", png, Refusal::none},
        // The decoder makes room for as many pixels as the header declares.
        {"a PNG's signature alone", Bytes(png.begin(), png.begin() + 12), Refusal::pngNoHeader},
        // A BMP is for the bitmap readers alone, complete or not, whatever its name.
        {"a complete BMP", bmp, Refusal::forBitmapReaders},
        {"a BMP missing its last row", Bytes(bmp.begin(), bmp.end() - 24), Refusal::forBitmapReaders},
        {"a BMP behind a length header", join({lengthHeader(static_cast<std::uint32_t>(bmp.size())), bmp}),
         Refusal::forBitmapReaders},
        {"an icon", iconDirectory(1, 1, 1), Refusal::none},
        {"a cursor", iconDirectory(2, 1, 1), Refusal::none},
        // The decoder reads every entry the count declares to choose one.
        {"an icon directory of 65535 entries in 62 bytes", iconDirectory(1, 65535, 1), Refusal::iconDirectory},
        // Offset and size wrap to 0x100 in 32 bits.
        {"an icon whose entry ends 4 GB on", iconFile(0x80000000u, 0x80000100u, 0x100), Refusal::iconDirectory},
        {"an icon whose entry ends a byte past the file", iconFile(22, 0x101, 0x100), Refusal::iconDirectory},
        {"an icon whose entry ends at the file's end", iconFile(22, 0x100, 0x100), Refusal::none},
        {"a placeable metafile", placeableMetafile(0, 0, 1440, 1440), Refusal::none},
        {"an enhanced metafile's header", emfHead(true), Refusal::none},
        {"a header record without the signature", emfHead(false), Refusal::unknownKind},
        {"a JPEG behind a length header", join({lengthHeader(static_cast<std::uint32_t>(jpeg.size())), jpeg}),
         Refusal::none},
        {"a JPEG cut before its frame header", Bytes(jpeg.begin(), jpeg.begin() + 100), Refusal::jpegNoFrame},
        {"random bytes", Bytes{0x13, 0x37, 0x42, 0x99, 0x01, 0x02, 0x03, 0x04, 0x05}, Refusal::unknownKind},
        {"zeros", Bytes(4096, 0), Refusal::unknownKind},
        {"a length header and nothing behind it", lengthHeader(0), Refusal::unknownKind},
        {"a JPEG behind as many length headers as are skipped", behindLengthHeaders(jpeg, picture::maxLengthHeaders),
         Refusal::none},
        // Each is read on its own, and a file may hold millions.
        {"a JPEG behind a length header more", behindLengthHeaders(jpeg, picture::maxLengthHeaders + 1),
         Refusal::unknownKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.put("picture.jpg", c.file);
        EXPECT_EQ(decoderSees(path), c.why == Refusal::none ? c.file : Bytes());
        EXPECT_EQ(picture::decoderInput(PictureFile(widePath(path).c_str())).why, c.why);
    }
}

// Where the first frame header of a JPEG begins: its marker.
std::size_t frameHeaderAt(const Bytes& jpeg)
{
    for (std::size_t at = 2; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) return at;
    return 0;
}

// Where the segment before the first frame header of a JPEG begins: its marker.
std::size_t segmentBeforeFrameHeader(const Bytes& jpeg)
{
    std::size_t before = 0;
    for (std::size_t at = 2; at + 3 < jpeg.size() && at != frameHeaderAt(jpeg);) {
        before = at;
        at += 2 + (std::size_t{jpeg[at + 2]} << 8) + jpeg[at + 3];
    }
    return before;
}

// A JPEG with a comment segment of `bytes` of content right behind its start.
Bytes withComment(const Bytes& jpeg, std::size_t bytes)
{
    Bytes out = {0xFF, 0xD8, 0xFF, 0xFE, static_cast<std::uint8_t>((bytes + 2) >> 8),
                 static_cast<std::uint8_t>(bytes + 2)};
    out.resize(out.size() + bytes, 'c');
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// What a stream made of the input gives, all of it.
Bytes streamed(PictureFile file, picture::DecoderInput input)
{
    const std::uint8_t trailer = 0x3B;
    IStream* stream = PictureFileStream::open(std::move(file), input.parts, input.held,
                                              input.gifTrailer ? &trailer : nullptr, input.heldAt);
    EXPECT_NE(stream, nullptr);
    if (!stream) return {};
    Bytes all(input.length() + 1);
    ULONG got = 0;
    stream->Read(all.data(), static_cast<ULONG>(all.size()), &got);
    stream->Release();
    all.resize(got);
    return all;
}

TEST(DecoderInput, TheDecoderGetsTheHeadersAsTheyWereCheckedThoughTheFileChangesMeanwhile)
{
    ScratchFolder folder;
    GifPicture seeThrough = quadrantGif(8, 8);
    seeThrough.frames[0].transparentIndex = 1;
    const Bytes gif = gifFile(seeThrough);
    Bytes icon = iconDirectory(1, 1, 1);
    // Changed behind the check: a JPEG's frame header to 10000 x 10000 pixels, and the length of
    // a segment before it so that the decoder would look for it elsewhere; a GIF's frame without
    // colours of any table, an icon's entry far past the end.
    const Bytes jpeg = withComment(generated("quadrant_110x110.jpg"), 8);
    const std::size_t frame = frameHeaderAt(jpeg);
    ASSERT_GT(frame, bmp::headBytes) << "the frame header lies past the first bytes, as in most JPEGs";
    Bytes hugeJpeg = jpeg;
    for (std::size_t at : {frame + 5, frame + 7}) {
        hugeJpeg[at] = 0x27;
        hugeJpeg[at + 1] = 0x10;
    }
    const std::size_t segment = segmentBeforeFrameHeader(jpeg);
    ASSERT_GT(segment, bmp::headBytes);
    Bytes longerSegment = jpeg;
    longerSegment[segment + 3] ^= 0x10;
    Bytes gifWithoutColours = gif;
    gifWithoutColours[10] = 0;
    Bytes farIcon = icon;
    farIcon[21] = 0x7F;
    struct Case {
        const char* what;
        Bytes checked, changed;
    };
    const Case cases[] = {
        {"a JPEG's frame header", jpeg, hugeJpeg},
        {"a JPEG's segment before the frame header", jpeg, longerSegment},
        {"a GIF", gif, gifWithoutColours},
        {"an icon", icon, farIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.put("picture.jpg", c.checked);
        PictureFile file(widePath(path).c_str());
        picture::DecoderInput input = picture::decoderInput(file);
        ASSERT_TRUE(input);
        const Bytes seen = decoderSees(path);
        ASSERT_EQ(seen, c.checked == gif ? gifFile(seeThrough) : c.checked);
        const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                          FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(writer, c.changed.data(), static_cast<DWORD>(c.changed.size()), &written, nullptr);
        CloseHandle(writer);
        ASSERT_EQ(readFile(path), c.changed);
        EXPECT_EQ(streamed(std::move(file), std::move(input)), seen);
    }
}

TEST(DecoderInput, AJpegsLongSegmentsStayInTheFileAndAllElseBeforeTheFrameHeaderIsHeld)
{
    ScratchFolder folder;
    const Bytes plain = generated("quadrant_110x110.jpg");
    const std::size_t frame = frameHeaderAt(plain);
    // More short segments than are held: the decoder would hold them twice.
    const Bytes commented = withComment(plain, 4000);
    Bytes shortSegments = {0xFF, 0xD8};
    while (shortSegments.size() <= picture::maxHeldJpegBytes)
        shortSegments.insert(shortSegments.end(), commented.begin() + 2, commented.begin() + 6 + 4000);
    shortSegments.insert(shortSegments.end(), plain.begin() + 2, plain.end());
    EXPECT_EQ(picture::decoderInput(PictureFile(widePath(folder.put("short.jpg", shortSegments)).c_str())).why,
              picture::Refusal::jpegHeaders);

    for (std::size_t comment : {std::size_t{100}, std::size_t{60000}}) {
        SCOPED_TRACE(testing::Message() << "a comment of " << comment << " bytes");
        const Bytes jpeg = withComment(plain, comment);
        const std::string path = folder.put("picture.jpg", jpeg);
        const PictureFile file(widePath(path).c_str());
        const picture::DecoderInput input = picture::decoderInput(file);
        ASSERT_TRUE(input);
        std::size_t held = 0;
        for (const FileRange& range : input.heldAt) held += range.length;
        EXPECT_EQ(held, input.held.size());
        const std::size_t frameEnd = frame + 6 + comment + (std::size_t{plain[frame + 2]} << 8) + plain[frame + 3];
        ASSERT_FALSE(input.heldAt.empty());
        EXPECT_GE(input.heldAt.back().begin + input.heldAt.back().length, frameEnd);
        // Held: all but a long comment's content, of which the file's first bytes are held too.
        if (comment > picture::heldJpegSegmentBytes)
            EXPECT_EQ(held, frameEnd - comment + (bmp::headBytes - 6));
        else
            EXPECT_GE(held, frameEnd);
    }
}

// A file that shrinks after its first bytes were read gives a failed read, which ends the
// judging: nothing is given to the decoder after it.
TEST(DecoderInput, AFileThatShrinksAfterItsFirstBytesFailsToBeRead)
{
    ScratchFolder folder;
    const Bytes jpeg = generated("quadrant_110x110.jpg");
    const Bytes gif = generated("quadrant_110x110.gif");
    Bytes icon = iconFile(22, 0x100, 0x100);
    put16(icon, 0);
    icon[4] = 8;  // 8 entries, of which the directory past the first bytes is cut
    icon.resize(300, 0);
    struct Case {
        const char* what;
        const Bytes& file;
    };
    const Case cases[] = {{"a JPEG", jpeg}, {"a GIF", gif}, {"an icon", icon}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.put("picture.jpg", c.file);
        const PictureFile file(widePath(path).c_str());
        picture::Identified identified = picture::identify(file);
        ASSERT_EQ(identified.why, picture::Refusal::none);
        const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                          FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        SetFilePointer(writer, static_cast<LONG>(bmp::headBytes), nullptr, FILE_BEGIN);
        SetEndOfFile(writer);
        CloseHandle(writer);
        const picture::DecoderInput input = picture::decoderInput(file, std::move(identified));
        EXPECT_FALSE(input);
        EXPECT_EQ(input.why, picture::Refusal::readFailed);
    }
}

TEST(DecoderInput, AGifGivesOnlyWhatItsFirstFrameIsDrawnFrom)
{
    ScratchFolder folder;
    GifPicture plain = quadrantGif(8, 8);
    GifPicture seeThrough = plain;
    seeThrough.frames[0].transparentIndex = 1;
    GifPicture twoFrames = plain;
    twoFrames.frames.push_back(plain.frames[0]);

    const Bytes plainFile = gifFile(plain);
    const Bytes seeThroughFile = gifFile(seeThrough);
    // Six bytes of signature and seven of screen come before the table, which takes three bytes a
    // colour: with 4 colours the screen would end at 25. It serves seeThroughFile as well, a copy
    // of `plain` but for its frame's transparent index.
    const std::size_t screenEnd = 13 + 3 * plain.globalTable.size();
    // Puts `extras` between the screen (and its table) and the first frame of `file`.
    auto before = [&](const Bytes& file, const Bytes& extras) {
        Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(screenEnd));
        out.insert(out.end(), extras.begin(), extras.end());
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(screenEnd), file.end());
        return out;
    };
    Bytes comment = {0x21, 0xFE, 255};
    // Fills a sub-block to its limit of 255 bytes, with a short one behind it, so that skipping
    // the comment means following the chain of lengths to the closing zero.
    comment.resize(comment.size() + 255, 'c');
    comment.insert(comment.end(), {3, 'e', 'n', 'd', 0});
    const Bytes loop = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    const Bytes opaqueControl = {0x21, 0xF9, 4, 0, 10, 0, 0, 0};
    const Bytes clearsColour1 = {0x21, 0xF9, 4, 1, 0, 0, 1, 0};
    const Bytes clearsColour0 = {0x21, 0xF9, 4, 1, 0, 0, 0, 0};
    const Bytes oversizedControl = {0x21, 0xF9, 5, 1, 0, 0, 0, 0, 0};
    // Has the same flag and colour index as clearsColour1, so once its further sub-blocks are left
    // out the two must be equal byte for byte, closing zero included.
    const Bytes longControl = join({{0x21, 0xF9, 4, 1, 0, 0, 1}, subBlocks(3, 'x'), {2, 'y', 'z', 0}});

    struct Case {
        const char* what;
        Bytes file;
        Bytes seen;
    };
    const Case cases[] = {
        {"a plain GIF", plainFile, plainFile},
        {"a see-through GIF", seeThroughFile, seeThroughFile},
        {"a comment and a loop before the frame", before(plainFile, join({comment, loop})), plainFile},
        {"a comment before a see-through frame's control", before(seeThroughFile, comment), seeThroughFile},
        // The first see-through control of the standard size is the one the decoder takes.
        {"controls before the frame",
         before(plainFile, join({opaqueControl, oversizedControl, clearsColour1, clearsColour0})),
         before(plainFile, clearsColour1)},
        {"a second frame", gifFile(twoFrames), plainFile},
        // What follows the control's own sub-block is left out like any other block.
        {"a see-through control of more sub-blocks", before(plainFile, longControl), before(plainFile, clearsColour1)},
        {"a GIF behind a length header", join({lengthHeader(static_cast<std::uint32_t>(plainFile.size())), plainFile}),
         plainFile},
        {"a GIF cut inside its frame", Bytes(plainFile.begin(), plainFile.end() - 4), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decoderSees(folder.put("picture.gif", c.file)), c.seen);
    }
}

}  // namespace
