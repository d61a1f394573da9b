#include "render/picture/declared_size.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "render/picture/limits.h"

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

using picture::Refusal;

// SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share their range.
bool isFrameHeader(std::uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A file read forwards through a buffer, so that a walk over many small segments takes few reads
// and a skipped segment none. Every byte it gives is kept, where it lies, unless it comes from
// the bytes that were held already.
class ForwardReader {
public:
    ForwardReader(const PictureFile& file, std::size_t begin, std::size_t end, const std::vector<std::uint8_t>& first,
                  declared::JpegFrame& frame)
        : file_(file), first_(first), frame_(frame), at_(begin), end_(end)
    {
    }

    // False at the end, or when the file could not give the byte (then `failed` says so).
    bool byte(std::uint8_t& value)
    {
        if (at_ >= end_) return false;
        if (at_ < first_.size()) {
            value = first_[at_++];
            return true;
        }
        if (at_ < bufferAt_ || at_ >= bufferAt_ + filled_) {
            filled_ = std::min(buffer_.size(), end_ - at_);
            bufferAt_ = at_;
            if (!file_.read(at_, buffer_.data(), filled_)) {
                filled_ = 0;
                failed_ = true;
                return false;
            }
        }
        value = buffer_[at_ - bufferAt_];
        if (frame_.held.size() >= picture::maxHeldJpegBytes) {
            overHeld_ = true;
            return false;
        }
        keep(value);
        ++at_;
        return true;
    }
    bool failed() const { return failed_; }
    bool overHeld() const { return overHeld_; }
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
        if (count > picture::heldJpegSegmentBytes) {
            at_ += count;
            return true;
        }
        std::uint8_t ignored = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (!byte(ignored)) return false;
        return true;
    }

private:
    void keep(std::uint8_t value)
    {
        std::vector<FileRange>& at = frame_.heldAt;
        if (at.empty() || at.back().begin + at.back().length != at_) at.push_back({at_, 0});
        ++at.back().length;
        frame_.held.push_back(value);
    }

    const PictureFile& file_;
    const std::vector<std::uint8_t>& first_;
    declared::JpegFrame& frame_;
    bool failed_ = false;
    bool overHeld_ = false;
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

declared::JpegFrame declared::jpegFrame(const PictureFile& file, std::size_t begin, std::size_t length,
                                        const std::vector<std::uint8_t>& first)
{
    JpegFrame frame;
    ForwardReader in(file, begin, begin + length, first, frame);
    auto refused = [&](Refusal why) {
        JpegFrame none;
        none.why = in.failed() ? Refusal::readFailed : in.overHeld() ? Refusal::jpegHeaders : why;
        return none;
    };
    std::uint8_t first0 = 0;
    std::uint8_t second = 0;
    if (!in.byte(first0) || !in.byte(second) || first0 != markerByte || second != startOfImage)
        return refused(Refusal::jpegNoFrame);
    for (;;) {
        std::uint8_t marker = 0;
        do {
            if (!in.byte(marker)) return refused(Refusal::jpegNoFrame);
        } while (marker != markerByte);
        do {
            if (!in.byte(marker)) return refused(Refusal::jpegNoFrame);
        } while (marker == markerByte);
        if (marker == 0) continue;  // a stuffed 0xFF, no marker
        if (marker == temporary || (marker >= firstRestart && marker <= lastRestart)) continue;  // no length
        if (marker == startOfScan || marker == endOfImage || marker == startOfImage)
            return refused(Refusal::jpegNoFrame);
        unsigned segment = 0;
        if (!in.bigEndian16(segment) || segment < 2) return refused(Refusal::jpegNoFrame);
        if (isFrameHeader(marker)) {
            std::uint8_t precision = 0;
            unsigned height = 0;
            unsigned width = 0;
            if (segment < frameHeaderBytes || !in.byte(precision) || !in.bigEndian16(height) ||
                !in.bigEndian16(width))
                return refused(Refusal::jpegNoFrame);
            // The rest of the frame header too: its components are the decoder's as well.
            std::uint8_t component = 0;
            for (unsigned i = frameHeaderBytes; i < segment; ++i)
                if (!in.byte(component)) return refused(Refusal::jpegNoFrame);
            frame.pixels = std::uint64_t{width} * height;
            return frame;
        }
        if (!in.skip(segment - 2)) return refused(Refusal::jpegNoFrame);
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
