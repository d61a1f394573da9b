#include "render/picture/declared_size.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint8_t markerByte = 0xFF;
constexpr std::uint8_t startOfImage = 0xD8;
constexpr std::uint8_t endOfImage = 0xD9;
constexpr std::uint8_t startOfScan = 0xDA;
constexpr std::uint8_t temporary = 0x01;
constexpr std::uint8_t firstRestart = 0xD0;
constexpr std::uint8_t lastRestart = 0xD7;
// Length, precision, height and width.
constexpr unsigned frameHeaderBytes = 2 + 1 + 2 + 2;
// How much of a JPEG one read takes in while its segments are walked.
constexpr std::size_t walkReadBytes = 16 * 1024;

// SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share their range.
bool isFrameHeader(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A file read forwards through a buffer, so that a walk over many small segments takes few reads
// and a skipped segment none.
class ForwardReader {
public:
    ForwardReader(const PictureFile& file, std::size_t begin, std::size_t end) : file_(file), at_(begin), end_(end) {}

    // False at the end, or when the file could not give the byte.
    bool byte(std::uint8_t& value)
    {
        if (at_ < bufferAt_ || at_ >= bufferAt_ + filled_) {
            if (at_ >= end_) return false;
            filled_ = std::min(buffer_.size(), end_ - at_);
            bufferAt_ = at_;
            if (!file_.read(at_, buffer_.data(), filled_)) {
                filled_ = 0;
                return false;
            }
        }
        value = buffer_[at_++ - bufferAt_];
        return true;
    }
    bool bigEndian16(unsigned& value)
    {
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        if (!byte(high) || !byte(low)) return false;
        value = (unsigned{high} << 8) | low;
        return true;
    }
    bool skip(std::size_t count)
    {
        if (count > end_ - at_) return false;
        at_ += count;
        return true;
    }

private:
    const PictureFile& file_;
    std::array<std::uint8_t, walkReadBytes> buffer_{};
    std::size_t bufferAt_ = 0;
    std::size_t filled_ = 0;
    std::size_t at_;
    std::size_t end_;
};

std::uint32_t bigEndian32(const std::uint8_t* at)
{
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

}  // namespace

std::uint64_t declared::jpegPixels(const PictureFile& file, std::size_t begin, std::size_t length)
{
    ForwardReader in(file, begin, begin + length);
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    if (!in.byte(first) || !in.byte(second) || first != markerByte || second != startOfImage) return 0;
    for (;;) {
        std::uint8_t marker = 0;
        do {
            if (!in.byte(marker)) return 0;
        } while (marker != markerByte);
        do {
            if (!in.byte(marker)) return 0;
        } while (marker == markerByte);
        if (marker == 0) continue;  // a stuffed 0xFF, no marker
        if (marker == temporary || (marker >= firstRestart && marker <= lastRestart)) continue;  // no length
        if (marker == startOfScan || marker == endOfImage || marker == startOfImage) return 0;
        unsigned segment = 0;
        if (!in.bigEndian16(segment) || segment < 2) return 0;
        if (isFrameHeader(marker)) {
            std::uint8_t precision = 0;
            unsigned height = 0;
            unsigned width = 0;
            if (segment < frameHeaderBytes || !in.byte(precision) || !in.bigEndian16(height) ||
                !in.bigEndian16(width))
                return 0;
            return std::uint64_t{width} * height;
        }
        if (!in.skip(segment - 2)) return 0;
    }
}

std::uint64_t declared::pngPixels(const std::uint8_t* head, std::size_t got)
{
    // The signature, the chunk's length and type, width and height.
    constexpr std::size_t needed = 8 + 4 + 4 + 4 + 4;
    if (got < needed || std::memcmp(head, "\x89PNG\r\n\x1A\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return 0;
    return std::uint64_t{bigEndian32(head + 16)} * bigEndian32(head + 20);
}
