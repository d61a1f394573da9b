#include "voice/wave_chunks.h"

#include <cstring>

#include "common/little_endian.h"

namespace {

constexpr std::size_t tagBytes = 4;
constexpr std::size_t chunkHeaderBytes = 8;  // a tag and a little-endian size
constexpr std::size_t riffHeaderBytes = chunkHeaderBytes + tagBytes;  // "RIFF", size, "WAVE"

std::uint32_t readSize(const std::uint8_t* at) { return littleEndian(at, 4); }

void writeSize(std::uint8_t* at, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(size >> (8 * i));
}

// The chunk's size, cut to the bytes that follow its header.
std::size_t fitChunk(std::uint8_t* header, std::size_t available)
{
    const std::size_t room = available - chunkHeaderBytes;
    const std::size_t declared = readSize(header + tagBytes);
    if (declared <= room) return declared;
    writeSize(header + tagBytes, static_cast<std::uint32_t>(room));
    return room;
}

}  // namespace

bool wave::fitChunksToSize(std::uint8_t* clip, std::size_t size)
{
    if (size < riffHeaderBytes || std::memcmp(clip, "RIFF", tagBytes) != 0 ||
        std::memcmp(clip + chunkHeaderBytes, "WAVE", tagBytes) != 0)
        return false;
    fitChunk(clip, size);
    std::size_t at = riffHeaderBytes;
    while (size - at >= chunkHeaderBytes) {
        const std::size_t body = fitChunk(clip + at, size - at);
        // Chunks start on even offsets: an odd body is followed by a pad byte.
        const std::size_t next = chunkHeaderBytes + body + (body & 1);
        if (next >= size - at) break;
        at += next;
    }
    return true;
}
