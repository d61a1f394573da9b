/*
 * Tests the stream that joins chosen ranges of a picture file into one run of bytes, lays bytes
 * held in memory over some of them and can add a one-byte trailer. The fixture writes a small file
 * of known content, and each call to its open makes a separate stream over that file. The tests
 * compare what is read with text worked out by hand, then cover seeking, refused input and the COM
 * reference count. A stream arrives as a raw pointer with one reference, which the test must
 * release to close the file.
 */
#include "render/picture/stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/test_pictures.h"
#include "tests/support/test_support.h"

using namespace test_pictures;

namespace {

// Each character is its own offset in hex, so the expected texts show where a byte came from: '8'
// is at offset 8, 'E' at 14.
const std::string fileBytes = "0123456789ABCDEF";
const std::uint8_t semicolon = ';';

class PictureFileStreamTest : public ::testing::Test {
protected:
    // Gives null when the ranges or held bytes are refused; otherwise the caller owns the one
    // reference.
    IStream* open(std::vector<FileRange> parts, const std::uint8_t* trailer, std::vector<std::uint8_t> held = {},
                  std::vector<FileRange> heldAt = {})
    {
        return PictureFileStream::open(PictureFile(widePath(path_).c_str()), std::move(parts), std::move(held),
                                       trailer, std::move(heldAt));
    }

    // Must be declared before path_, whose initializer uses it to write the file.
    ScratchFolder folder_;
    std::string path_ = folder_.put("picture.jpg", Bytes(fileBytes.begin(), fileBytes.end()));
};

// Everything the stream gives, read `chunk` bytes at a time; each short read must say so.
std::string readAll(IStream* stream, ULONG chunk)
{
    std::string all;
    for (;;) {
        std::string part(chunk, '\0');
        ULONG got = 0;
        const HRESULT result = stream->Read(part.data(), chunk, &got);
        EXPECT_EQ(result, got == chunk ? S_OK : S_FALSE);
        all.append(part, 0, got);
        // Only a short read ends the loop, so `chunk` must be above zero. When the length is a
        // multiple of it, one more read gives nothing: 16 bytes in chunks of 1 take 17 reads.
        if (got < chunk) return all;
    }
}

TEST_F(PictureFileStreamTest, GivesItsPartsInOrderWithTheTrailerBehindInAnyChunks)
{
    struct Case {
        const char* what;
        std::vector<FileRange> parts;
        bool trailer;
        std::string expected;
        std::string held = "";
        // Empty: the held bytes cover the stream from its start. Otherwise they are dealt out in
        // order to these places, which count positions in the joined parts, not in the file: with
        // parts {0, 4} and {8, 4}, the place {3, 2} covers '3' and '8'.
        std::vector<FileRange> heldAt = {};
    };
    const Case cases[] = {
        {"the whole file", {{0, 16}}, false, fileBytes},
        {"three parts and a trailer", {{0, 3}, {8, 2}, {14, 2}}, true, "01289EF;"},
        {"an empty part among them", {{0, 2}, {5, 0}, {10, 1}}, false, "01A"},
        {"parts out of file order", {{12, 2}, {1, 2}}, false, "CD12"},
        {"the trailer alone", {}, true, ";"},
        // Held bytes stand for the parts' first ones, across a part's end.
        {"held bytes over two parts", {{0, 3}, {8, 2}, {14, 2}}, true, "abcd9EF;", "abcd"},
        {"held bytes as long as the parts", {{0, 2}}, true, "xy;", "xy"},
        // Or stand in their places, wherever those are, next to each other too.
        {"held bytes in three places", {{0, 16}}, false, "0abc456789xyCDEg", "abcxyg", {{1, 3}, {10, 2}, {15, 1}}},
        {"held bytes in places side by side", {{0, 4}, {8, 4}}, true, "0abcd9AB;", "abcd", {{1, 2}, {3, 2}}},
    };
    for (const Case& c : cases) {
        // One byte at a time puts every boundary between two reads, 3 lets a read run across
        // boundaries, and 64 asks for more than any case holds.
        for (ULONG chunk : {1u, 3u, 64u}) {
            SCOPED_TRACE(std::string(c.what) + ", chunks of " + std::to_string(chunk));
            IStream* stream =
                open(c.parts, c.trailer ? &semicolon : nullptr, Bytes(c.held.begin(), c.held.end()), c.heldAt);
            ASSERT_NE(stream, nullptr);
            STATSTG stat{};
            ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
            // The size counts the trailer as well as the parts.
            EXPECT_EQ(stat.cbSize.QuadPart, c.expected.size());
            EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
            EXPECT_EQ(readAll(stream, chunk), c.expected);
            EXPECT_EQ(stream->Release(), 0u);
        }
    }
}

TEST_F(PictureFileStreamTest, SeeksFromEveryOriginAndNeverBeforeTheStart)
{
    IStream* stream = open({{0, 3}, {8, 2}}, &semicolon);  // "01289;"
    ASSERT_NE(stream, nullptr);
    auto seek = [&](LONGLONG move, DWORD origin) {
        LARGE_INTEGER by{};
        by.QuadPart = move;
        ULARGE_INTEGER at{};
        // A value no seek here leads to, so a position that was not written back shows.
        at.QuadPart = 999;
        const HRESULT result = stream->Seek(by, origin, &at);
        return std::pair{result, at.QuadPart};
    };
    auto next = [&](ULONG count) {
        std::string part(count, '\0');
        ULONG got = 0;
        stream->Read(part.data(), count, &got);
        return part.substr(0, got);
    };
    EXPECT_EQ(seek(4, STREAM_SEEK_SET), std::pair(S_OK, ULONGLONG{4}));
    EXPECT_EQ(next(2), "9;");
    // The end lies behind the trailer: the length is 6, so one back is 5, the semicolon.
    EXPECT_EQ(seek(-1, STREAM_SEEK_END), std::pair(S_OK, ULONGLONG{5}));
    EXPECT_EQ(next(4), ";");
    // The short read stopped at 6, not at the 9 it asked for, so three back is 3.
    EXPECT_EQ(seek(-3, STREAM_SEEK_CUR), std::pair(S_OK, ULONGLONG{3}));
    EXPECT_EQ(next(2), "89");
    // Before the start: refused, and the position stays.
    EXPECT_NE(seek(-6, STREAM_SEEK_CUR).first, S_OK);
    EXPECT_EQ(next(1), ";");
    // 7 is none of the three origins.
    EXPECT_NE(seek(0, 7).first, S_OK);
    // Past the end there is nothing to read.
    EXPECT_EQ(seek(100, STREAM_SEEK_SET), std::pair(S_OK, ULONGLONG{100}));
    ULONG got = 1;
    char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
    // Positions stay far below what 64 bits hold: a move that would pass 2^62 is refused from
    // every origin, and the position stays.
    const LONGLONG distant = LONGLONG{1} << 62;
    EXPECT_EQ(seek(distant, STREAM_SEEK_SET), std::pair(S_OK, ULONGLONG(distant)));
    // The sum would be 2^63, one more than a signed 64-bit number holds.
    EXPECT_NE(seek(distant, STREAM_SEEK_CUR).first, S_OK);
    EXPECT_NE(seek(1, STREAM_SEEK_CUR).first, S_OK);
    // From the end at 6 the sum would be 2^63 + 5, which also overflows.
    EXPECT_NE(seek(0x7FFFFFFFFFFFFFFF, STREAM_SEEK_END).first, S_OK);
    EXPECT_NE(seek(distant + 1, STREAM_SEEK_SET).first, S_OK);
    // A move of zero reports the position, here still the one set before the four refusals.
    EXPECT_EQ(seek(0, STREAM_SEEK_CUR), std::pair(S_OK, ULONGLONG(distant)));
    EXPECT_EQ(seek(-distant, STREAM_SEEK_CUR), std::pair(S_OK, ULONGLONG{0}));
    EXPECT_EQ(next(3), "012");
    stream->Release();
}

TEST_F(PictureFileStreamTest, IsReadOnlyInsideItsFileAndLetsItGoWhenReleased)
{
    // The file has 16 bytes: the first range ends at 17, and the second is refused for where it
    // begins although it is empty.
    for (const FileRange& outside : {FileRange{10, 7}, FileRange{17, 0}, FileRange{0, 17}})
        EXPECT_EQ(open({{0, 2}, outside}, nullptr), nullptr) << outside.begin << "+" << outside.length;
    // The trailer makes the stream 3 bytes long, but held bytes may stand only for the 2 that come
    // from parts.
    EXPECT_EQ(open({{0, 2}}, &semicolon, Bytes(3, 'x')), nullptr) << "more held bytes than parts";
    EXPECT_EQ(open({{0, 4}}, nullptr, Bytes(3, 'x'), {{2, 3}}), nullptr) << "held bytes past the parts";
    // The first place covers positions 2 and 3, and the second begins at 3.
    EXPECT_EQ(open({{0, 8}}, nullptr, Bytes(4, 'x'), {{2, 2}, {3, 2}}), nullptr) << "held places that overlap";
    EXPECT_EQ(open({{0, 8}}, nullptr, Bytes(3, 'x'), {{2, 2}}), nullptr) << "more held bytes than places";

    IStream* stream = open({{0, 16}}, nullptr);
    ASSERT_NE(stream, nullptr);
    ULONG written = 9;
    EXPECT_NE(stream->Write("x", 1, &written), S_OK);
    EXPECT_EQ(written, 0u);
    ULARGE_INTEGER size{};
    EXPECT_NE(stream->SetSize(size), S_OK);

    void* as = nullptr;
    for (REFIID id : {IID_IUnknown, IID_ISequentialStream, IID_IStream}) {
        ASSERT_EQ(stream->QueryInterface(id, &as), S_OK);
        EXPECT_EQ(as, static_cast<void*>(stream));
        // Each successful query added a reference; giving it back keeps the count at one for the
        // checks below.
        stream->Release();
    }
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, &as), E_NOINTERFACE);
    // The pointer still held the stream from the loop, so null here shows that a failed query
    // clears it.
    EXPECT_EQ(as, nullptr);

    // Its last release closes the file: only then can a program have the file to itself.
    auto openAlone = [&] {
        // A share mode of 0 fails while any other handle to the file is open, so a handle left
        // behind by the refused opens above would also make the last check fail.
        const HANDLE file =
            CreateFileW(widePath(path_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
        return true;
    };
    EXPECT_FALSE(openAlone());
    stream->AddRef();
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_FALSE(openAlone());
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_TRUE(openAlone());
}

}  // namespace
