/*
 * Checks which bytes of a picture file picture::decoderInput lets through to the decoder. The
 * input names ranges of the file, bytes held from the check and, for a GIF, whether a trailer is
 * to be added; decoderSees puts the ranges together from the file, while streamed reads the same
 * input through PictureFileStream. One test covers whole files that are accepted or refused, one
 * rewrites the file between check and read, and one covers GIFs cut down to what their first frame
 * needs. A refused file shows up as empty bytes.
 */
#include "render/picture/decoder_input.h"

#include <gtest/gtest.h>

#include <string>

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
    struct Case {
        const char* what;
        Bytes file;
        bool whole;  // else refused
    };
    const Case cases[] = {
        {"a JPEG", jpeg, true},
        {"a PNG's header", png, true},
        // The decoder makes room for as many pixels as the header declares.
        {"a PNG's signature alone", Bytes(png.begin(), png.begin() + 12), false},
        {"a complete BMP", bmp, true},
        // The decoder draws every row the header declares, from wherever the file ends.
        {"a BMP missing its last row", Bytes(bmp.begin(), bmp.end() - 24), false},
        {"an icon", iconDirectory(1, 1, 1), true},
        {"a cursor", iconDirectory(2, 1, 1), true},
        // The decoder reads every entry the count declares to choose one.
        {"an icon directory of 65535 entries in 62 bytes", iconDirectory(1, 65535, 1), false},
        // Offset and size wrap to 0x100 in 32 bits.
        {"an icon whose entry ends 4 GB on", iconFile(0x80000000u, 0x80000100u, 0x100), false},
        {"an icon whose entry ends a byte past the file", iconFile(22, 0x101, 0x100), false},
        {"an icon whose entry ends at the file's end", iconFile(22, 0x100, 0x100), true},
        {"a placeable metafile", placeableMetafile(0, 0, 1440, 1440), true},
        {"an enhanced metafile's header", emfHead(true), true},
        {"a header record without the signature", emfHead(false), false},
        {"a JPEG behind a length header", join({lengthHeader(static_cast<std::uint32_t>(jpeg.size())), jpeg}), true},
        {"random bytes", Bytes{0x13, 0x37, 0x42, 0x99, 0x01, 0x02, 0x03, 0x04, 0x05}, false},
        {"zeros", Bytes(4096, 0), false},
        {"a length header and nothing behind it", lengthHeader(0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.put("picture.jpg", c.file);
        EXPECT_EQ(decoderSees(path), c.whole ? c.file : Bytes());
    }
}

// What a stream made of the input gives, all of it.
Bytes streamed(PictureFile file, picture::DecoderInput input)
{
    const std::uint8_t trailer = 0x3B;
    // `trailer` is a local that outlives the stream, which is released before the return, so the
    // pointer stays good for the whole read.
    IStream* stream =
        PictureFileStream::open(std::move(file), input.parts, input.held, input.gifTrailer ? &trailer : nullptr);
    EXPECT_NE(stream, nullptr);
    if (!stream) return {};
    // One byte more than the input's length, so a stream that gives too much shows up as a longer
    // result instead of being cut to fit.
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
    const Bytes bmp = quadrantBmp(8, 8, 24);
    Bytes icon = iconDirectory(1, 1, 1);
    // Changed behind the check: a BMP's height, a GIF's frame without colours of any table, an
    // icon's entry far past the end.
    Bytes tallBmp = bmp;
    // A BMP's height field starts at byte 22; its low half becomes 0x7FFF, far more rows than the
    // file holds.
    tallBmp[22] = 0xFF;
    tallBmp[23] = 0x7F;
    Bytes gifWithoutColours = gif;
    // Byte 10 holds the screen's flags, among them the one that says a global colour table
    // follows. With it cleared, the table's bytes are still there but no longer announced.
    gifWithoutColours[10] = 0;
    Bytes farIcon = icon;
    // The last byte of the only entry, and the high byte of its data offset: 22 becomes
    // 0x7F000016.
    farIcon[21] = 0x7F;
    struct Case {
        const char* what;
        Bytes checked, changed;
    };
    const Case cases[] = {
        {"a BMP", bmp, tallBmp},
        {"a GIF", gif, gifWithoutColours},
        {"an icon", icon, farIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.put("picture.jpg", c.checked);
        PictureFile file(widePath(path).c_str());
        // The check has to come before the write below, and `file` stays open across it, so that
        // the stream later reads a file that no longer matches what was checked.
        picture::DecoderInput input = picture::decoderInput(file);
        ASSERT_TRUE(input);
        const Bytes seen = decoderSees(path);
        ASSERT_EQ(seen, c.checked == gif ? gifFile(seeThrough) : c.checked);
        // Writes over the existing file in place, which the open `file` sees. A new file put under
        // the same name could leave the old handle reading the old bytes, and nothing would be
        // tested.
        const HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                          FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(writer, c.changed.data(), static_cast<DWORD>(c.changed.size()), &written, nullptr);
        CloseHandle(writer);
        // Proves that the change reached the file; without it the comparison below could pass on
        // an unchanged one.
        ASSERT_EQ(readFile(path), c.changed);
        EXPECT_EQ(streamed(std::move(file), std::move(input)), seen);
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
