#include "render/picture/gif_check.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "render/picture/limits.h"

namespace {

using picture::Refusal;

constexpr std::size_t headerBytes = 6;
constexpr std::size_t screenDescriptorBytes = 7;
constexpr std::size_t imageDescriptorBytes = 9;
constexpr std::uint8_t imageIntroducer = 0x2C;
constexpr std::uint8_t extensionIntroducer = 0x21;
constexpr std::uint8_t graphicControlLabel = 0xF9;
constexpr std::size_t graphicControlBytes = 4;
constexpr std::uint8_t transparentFlag = 0x01;
constexpr std::uint8_t trailer = 0x3B;
constexpr std::uint8_t colourTableFlag = 0x80;
// Below 2 the decoder and other viewers read the codes differently; 12 the decoder refuses.
constexpr int minCodeSize = 2;
constexpr int maxCodeSize = 11;
constexpr int byteCodeSize = 8;
constexpr int maxCodeBits = 12;
constexpr unsigned tableSize = 1u << maxCodeBits;
// Past this length of one code's string the decoder takes the data for a loop and gives up.
constexpr std::uint32_t maxStringLength = tableSize - 2;

// 3 bytes a colour, 2^(n+1) colours for the size n in the low bits of the flags.
std::size_t colourTableBytes(std::uint8_t flags) { return std::size_t{3} << ((flags & 7) + 1); }

class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool has(std::size_t count) const { return size_ - at_ >= count; }
    bool skip(std::size_t count)
    {
        if (!has(count)) return false;
        at_ += count;
        return true;
    }
    // Callers make sure with has() that the bytes are there.
    std::uint8_t byte() { return bytes_[at_++]; }
    unsigned word()
    {
        const unsigned value = bytes_[at_] | (unsigned{bytes_[at_ + 1]} << 8);
        at_ += 2;
        return value;
    }
    std::size_t at() const { return at_; }

    // A chain of sub-blocks, each a length byte and that many bytes, closed by a zero length.
    bool skipSubBlocks()
    {
        for (;;) {
            if (!has(1)) return false;
            const std::uint8_t length = byte();
            if (length == 0) return true;
            if (!skip(length)) return false;
        }
    }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The codes of a frame's LZW data, least significant bit first, across its sub-blocks (a
// chain already known to be complete).
class CodeReader {
public:
    CodeReader(const std::uint8_t* bytes, std::size_t begin) : bytes_(bytes), at_(begin) {}

    // False when the data ends before the code does.
    bool read(int width, unsigned& code)
    {
        while (bitCount_ < width) {
            if (leftInBlock_ == 0) {
                leftInBlock_ = bytes_[at_++];
                if (leftInBlock_ == 0) {
                    --at_;  // stay on the closing zero
                    return false;
                }
            }
            bits_ |= std::uint32_t{bytes_[at_++]} << bitCount_;
            bitCount_ += 8;
            --leftInBlock_;
        }
        code = bits_ & ((1u << width) - 1);
        bits_ >>= width;
        bitCount_ -= width;
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t at_;
    unsigned leftInBlock_ = 0;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
};

// Of the decoder's table, only the length of each entry's string (0: no such entry yet).
// Emptying it clears only the entries made since it was last emptied, so that a frame of
// nothing but clear codes costs no more than any other data of its length.
class StringLengths {
public:
    std::uint32_t operator[](unsigned code) const { return length_[code]; }
    void set(unsigned code, std::uint32_t length)
    {
        ++writes_;
        length_[code] = length;
        begin_ = std::min(begin_, code);
        end_ = std::max(end_, code + 1);
    }
    void empty()
    {
        if (begin_ < end_) {
            std::fill(length_.begin() + begin_, length_.begin() + end_, 0);
            writes_ += end_ - begin_;
        }
        begin_ = tableSize;
        end_ = 0;
    }

    std::uint64_t writes() const { return writes_; }

private:
    std::array<std::uint32_t, tableSize> length_{};
    unsigned begin_ = tableSize;
    unsigned end_ = 0;
    std::uint64_t writes_ = 0;
};

// Follows the LZW codes as the decoder does: true when the frame gets all its pixels before
// the data or a code fails, from colour indices below `literals` alone.
bool decodesAllPixels(CodeReader& codes, int codeSize, unsigned literals, std::uint64_t pixels,
                      StringLengths& length)
{
    const unsigned clear = 1u << codeSize;
    const unsigned endOfData = clear + 1;
    length.empty();
    // As the decoder counts: two past the entry that the next code completes. It stops one
    // past the table's end, where a full table keeps rewriting its last entry.
    unsigned running = endOfData + 1;
    int width = codeSize + 1;
    bool hasPrevious = false;
    unsigned previous = 0;
    auto lengthOf = [&](unsigned code) { return code < clear ? 1u : length[code]; };

    while (pixels > 0) {
        unsigned code = 0;
        if (!codes.read(width, code)) return false;
        if (running < tableSize + 1 && ++running > (1u << width) && width < maxCodeBits) ++width;

        if (code == clear) {
            length.empty();
            running = endOfData + 1;
            width = codeSize + 1;
            hasPrevious = false;
            continue;
        }
        if (code == endOfData) return false;  // pixels still missing

        std::uint32_t produced = 0;
        if (code < literals)
            produced = 1;
        else if (code < clear)
            return false;
        else if (length[code] != 0)
            produced = length[code];
        else if (hasPrevious && code == running - 2)
            produced = lengthOf(previous) + 1;  // the entry this very code completes
        else
            return false;
        if (produced > maxStringLength) return false;

        if (hasPrevious) {
            const unsigned made = running - 2;
            if (made == previous) return false;  // an entry made of itself: the decoder loops
            length.set(made, lengthOf(previous) + 1);
        }
        previous = code;
        hasPrevious = true;
        pixels -= std::min<std::uint64_t>(pixels, produced);
    }
    return true;
}

gif::DrawnParts refused(Refusal why)
{
    gif::DrawnParts none;
    none.why = why;
    return none;
}

// The parts of the file that the first frame is drawn from; all empty when the file is refused.
gif::DrawnParts firstFrame(const std::uint8_t* bytes, std::size_t size, StringLengths& lengths)
{
    gif::DrawnParts parts;
    Reader in(bytes, size);
    if (!in.has(headerBytes + screenDescriptorBytes)) return refused(Refusal::gifHeader);
    if (std::memcmp(bytes, "GIF87a", headerBytes) != 0 && std::memcmp(bytes, "GIF89a", headerBytes) != 0)
        return refused(Refusal::gifHeader);
    in.skip(headerBytes);
    const unsigned screenWidth = in.word();
    const unsigned screenHeight = in.word();
    if (std::uint64_t{screenWidth} * screenHeight > picture::maxDecodedPixels) return refused(Refusal::gifScreen);
    const std::uint8_t screenFlags = in.byte();
    in.skip(2);  // background colour, aspect ratio
    const bool globalTable = screenFlags & colourTableFlag;
    if (globalTable && !in.skip(colourTableBytes(screenFlags))) return refused(Refusal::gifBlocks);
    const std::size_t screenEnd = in.at();

    // Extensions until the first frame; what follows that frame is never read. Of them only
    // a graphic control extension that makes a colour see-through changes the frame: the
    // decoder takes the first such one of the standard size.
    std::size_t controlBegin = 0;
    std::size_t controlEnd = 0;
    std::size_t controlCloser = 0;
    for (;;) {
        if (!in.has(1)) return refused(Refusal::gifBlocks);
        const std::size_t begin = in.at();
        const std::uint8_t introducer = in.byte();
        if (introducer == imageIntroducer) break;
        if (introducer != extensionIntroducer) return refused(Refusal::gifBlocks);  // the trailer too: no frame at all
        if (!in.has(1)) return refused(Refusal::gifBlocks);
        const std::uint8_t label = in.byte();
        const std::size_t data = in.at();
        if (!in.skipSubBlocks()) return refused(Refusal::gifBlocks);  // its data
        const bool seeThrough = label == graphicControlLabel && bytes[data] == graphicControlBytes &&
                                (bytes[data + 1] & transparentFlag);
        if (seeThrough && controlEnd == 0) {
            controlBegin = begin;
            controlEnd = data + 1 + graphicControlBytes;
            controlCloser = in.at() - 1;
        }
    }
    const std::size_t frameBegin = in.at() - 1;

    if (!in.has(imageDescriptorBytes)) return refused(Refusal::gifBlocks);
    const unsigned left = in.word();
    const unsigned top = in.word();
    const unsigned width = in.word();
    const unsigned height = in.word();
    const std::uint8_t flags = in.byte();
    // Elsewhere the decoder draws the frame at the screen's corner, where viewers draw it
    // at its place.
    if (width == 0 || height == 0 || left + width > screenWidth || top + height > screenHeight)
        return refused(Refusal::gifFrame);
    const bool localTable = flags & colourTableFlag;
    if (localTable && !in.skip(colourTableBytes(flags))) return refused(Refusal::gifBlocks);
    if (!localTable && !globalTable) return refused(Refusal::gifFrame);
    const std::uint64_t pixels = std::uint64_t{width} * height;

    if (!in.has(1)) return refused(Refusal::gifBlocks);
    const int codeSize = in.byte();
    if (codeSize < minCodeSize || codeSize > maxCodeSize) return refused(Refusal::gifCodeSize);
    // Above 8 bits the decoder keeps only a colour index's low byte, where viewers take
    // an index past the table for colour 0: the two agree only on indices in the table.
    const unsigned colours = static_cast<unsigned>(colourTableBytes(localTable ? flags : screenFlags) / 3);
    const unsigned literals = codeSize > byteCodeSize ? colours : 1u << codeSize;
    const std::size_t data = in.at();
    if (!in.skipSubBlocks()) return refused(Refusal::gifBlocks);
    CodeReader codes(bytes, data);
    if (!decodesAllPixels(codes, codeSize, literals, pixels, lengths)) return refused(Refusal::gifData);
    parts.screenEnd = screenEnd;
    parts.controlBegin = controlBegin;
    parts.controlEnd = controlEnd;
    parts.controlCloser = controlCloser;
    parts.frameBegin = frameBegin;
    parts.dataBegin = data;
    parts.frameEnd = in.at();
    return parts;
}

}  // namespace

gif::DrawnParts gif::drawnParts(const std::uint8_t* bytes, std::size_t size, std::uint64_t* tableWrites)
{
    StringLengths lengths;
    const DrawnParts parts = firstFrame(bytes, size, lengths);
    if (tableWrites) *tableWrites = lengths.writes();
    return parts;
}
