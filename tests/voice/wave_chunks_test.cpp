/*
 * Checks that wave::fitChunksToSize cuts chunk sizes running past the end of a buffer, leaves
 * sizes that fit and refuses bytes without a RIFF WAVE header. The clips are built in memory, so a
 * declared size can differ from the bytes held. Each is changed in place, and its size fields are
 * then read back at fixed offsets.
 */
#include "voice/wave_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, const std::string& tag) { out.insert(out.end(), tag.begin(), tag.end()); }

void appendSize(Bytes& out, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
}

std::uint32_t sizeAt(const Bytes& bytes, std::size_t at)
{
    // Widened before shifting: a byte of 0x80 or more, promoted to a signed int, would not fit
    // when moved up by 24.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// RIFF, its size, WAVE, a 16-byte fmt chunk, then a data chunk declaring dataSize and holding
// dataBytes, then whatever follows.
Bytes clip(std::uint32_t riffSize, std::uint32_t dataSize, std::size_t dataBytes, const Bytes& after = {})
{
    Bytes out;
    append(out, "RIFF");
    appendSize(out, riffSize);
    append(out, "WAVE");
    append(out, "fmt ");
    appendSize(out, 16);
    // Sixteen bytes, as declared just above; dataSizeAt relies on that length: 12 + 8 + 16 + 4 =
    // 40.
    out.insert(out.end(), {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0});
    append(out, "data");
    appendSize(out, dataSize);
    out.insert(out.end(), dataBytes, 0x55);
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

constexpr std::size_t riffSizeAt = 4;
constexpr std::size_t fmtSizeAt = 16;
constexpr std::size_t dataSizeAt = 40;

TEST(WaveChunks, SizesThatRunPastTheEndAreCutToWhatIsThere)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::uint32_t riff, data;
    };
    // The RIFF size counts what follows its own 8-byte header: 36 bytes up to the data body, plus
    // that body. So 512 bytes held give 548, however much was declared. A RIFF size that is too
    // short stays, and the chunks after it are still walked.
    const Case cases[] = {
        {"a whole clip", clip(36 + 64, 64, 64), 36 + 64, 64},
        {"a data chunk declaring far more", clip(0x7FFFFFF0, 0x7FFFFFD0, 512), 36 + 512, 512},
        {"a data chunk declaring one byte more", clip(36 + 64, 65, 64), 36 + 64, 64},
        {"an odd data chunk with its pad byte", clip(36 + 64, 63, 64), 36 + 64, 63},
        {"a RIFF size shorter than the file", clip(20, 64, 64), 20, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        ASSERT_TRUE(wave::fitChunksToSize(bytes.data(), bytes.size()));
        EXPECT_EQ(sizeAt(bytes, riffSizeAt), c.riff);
        EXPECT_EQ(sizeAt(bytes, fmtSizeAt), 16u);
        EXPECT_EQ(sizeAt(bytes, dataSizeAt), c.data);
        EXPECT_EQ(bytes.size(), c.bytes.size());
    }
}

TEST(WaveChunks, AChunkAfterTheDataIsCutTooAndAHeaderCutShortIsLeft)
{
    Bytes list;
    append(list, "LIST");
    appendSize(list, 1000);
    list.insert(list.end(), 6, 0);
    Bytes bytes = clip(1000, 8, 8, list);
    ASSERT_TRUE(wave::fitChunksToSize(bytes.data(), bytes.size()));
    // The LIST header starts at 52, after 8 data bytes, so its size is at 56; 1000 becomes the 6
    // bytes held.
    EXPECT_EQ(sizeAt(bytes, dataSizeAt + 4 + 8 + 4), 6u);

    Bytes cut = clip(1000, 8, 8, {'L', 'I', 'S'});
    const Bytes before = cut;
    ASSERT_TRUE(wave::fitChunksToSize(cut.data(), cut.size()));
    // Compared from byte 12 because the RIFF size before it does change, from 1000 to 47. Three
    // trailing bytes cannot hold a chunk header, so the walk stops before them.
    EXPECT_TRUE(std::equal(cut.begin() + 12, cut.end(), before.begin() + 12));
}

TEST(WaveChunks, BytesThatAreNoWaveFileAreRefused)
{
    // In turn: empty, one byte short of the 12-byte header, a wrong first tag, a wrong form tag.
    for (Bytes bytes : {Bytes{}, Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'},
                        Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
                        Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}}) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(wave::fitChunksToSize(bytes.data(), bytes.size()));
    }
}

}  // namespace
