#include "render/picture/decoder_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/little_endian.h"
#include "render/picture/bmp_reader.h"
#include "render/picture/declared_size.h"
#include "render/picture/gif_check.h"

namespace {

constexpr std::size_t lengthHeaderBytes = 8;
// Enough for every signature below: a BMP's headers, and an enhanced metafile's signature.
constexpr std::size_t headBytes = bmp::headBytes;
constexpr std::size_t iconDirectoryBytes = 6;
constexpr std::size_t iconEntryBytes = 16;
constexpr std::uint32_t emfHeaderRecord = 1;
constexpr std::size_t emfSignatureAt = 40;
constexpr std::uint32_t emfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t placeableKey = 0x9AC6CDD7;

using picture::Kind;
using picture::Refusal;

Kind kindOf(const std::uint8_t* head, std::size_t got)
{
    auto starts = [&](const char* signature, std::size_t bytes) {
        return got >= bytes && std::memcmp(head, signature, bytes) == 0;
    };
    // The decoder takes whatever begins with "GI" for a GIF.
    if (starts("GI", 2)) return Kind::gif;
    if (starts("BM", 2)) return Kind::bmp;
    if (starts("\0\0\1\0", 4) || starts("\0\0\2\0", 4)) return Kind::icon;
    if (starts("\xFF\xD8", 2)) return Kind::jpeg;
    if (starts("\x89PNG", 4)) return Kind::png;
    if (got >= 4 && littleEndian(head, 4) == placeableKey) return Kind::metafile;
    if (got >= emfSignatureAt + 4 && littleEndian(head, 4) == emfHeaderRecord &&
        littleEndian(head + emfSignatureAt, 4) == emfSignature)
        return Kind::metafile;
    return Kind::unknown;
}

// The decoder walks the whole directory to choose an icon, and trusts the entry it chose to lie
// inside the file: so does every entry, in sums that cannot wrap.
bool iconEntriesInside(const std::uint8_t* directory, std::size_t count, std::size_t picture)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = directory + iconDirectoryBytes + i * iconEntryBytes;
        const std::uint64_t bytes = littleEndian(entry + 8, 4);
        const std::uint64_t offset = littleEndian(entry + 12, 4);
        if (offset + bytes > picture) return false;
    }
    return true;
}

Refusal withinPixelCap(std::uint64_t pixels)
{
    return pixels > 0 && pixels <= picture::maxDecodedPixels ? Refusal::none : Refusal::declaredPixels;
}

// The file's first bytes, read once and kept as they were judged.
class HeldBytes {
public:
    HeldBytes(const PictureFile& file, std::vector<std::uint8_t> first) : file_(file), bytes_(std::move(first)) {}

    // Holds the bytes up to `end`; false when the file cannot give them.
    bool upTo(std::size_t end)
    {
        const std::size_t from = bytes_.size();
        if (end <= from) return true;
        bytes_.resize(end);
        return file_.read(from, bytes_.data() + from, end - from);
    }
    const std::uint8_t* at(std::size_t offset) const { return bytes_.data() + offset; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    const PictureFile& file_;
    std::vector<std::uint8_t> bytes_;
};

picture::DecoderInput refused(Refusal why)
{
    picture::DecoderInput none;
    none.why = why;
    return none;
}

}  // namespace

picture::Identified picture::identify(const PictureFile& file)
{
    Identified identified;
    const std::size_t size = file.size();
    HeldBytes held(file, {});
    std::size_t begin = 0;
    std::size_t length = size;
    auto failed = [&] {
        Identified none;
        none.why = Refusal::readFailed;
        return none;
    };
    // One read for the first bytes of nearly every file: those of a picture at its start.
    if (!held.upTo(std::min(headBytes, size))) return failed();
    for (std::size_t skipped = 0; skipped < picture::maxLengthHeaders && size - begin >= lengthHeaderBytes;
         ++skipped) {
        if (!held.upTo(begin + lengthHeaderBytes)) return failed();
        const std::uint8_t* lengthHeader = held.at(begin);
        if (std::memcmp(lengthHeader, "lt\0\0", 4) != 0) break;
        const std::uint32_t declared = littleEndian(lengthHeader + 4, 4);
        if (declared > size - begin - lengthHeaderBytes) break;  // then taken for picture data
        begin += lengthHeaderBytes;
        length = declared;
    }
    const std::size_t picture = length < size - begin ? length : size - begin;
    const std::size_t got = std::min(headBytes, picture);
    if (!held.upTo(begin + got)) return failed();
    identified.kind = kindOf(held.at(begin), got);
    // The decoder takes a first word that it does not know, followed by one of 1 up to the
    // stream's size, for a length header, and what follows it for a picture of whatever kind it
    // says, unjudged: of the kinds here only a placeable metafile begins with such a word.
    const std::uint8_t* head = held.at(begin);
    if (identified.kind == Kind::metafile && got >= lengthHeaderBytes && littleEndian(head, 4) == placeableKey) {
        const std::uint32_t taken = littleEndian(head + 4, 4);
        if (taken != 0 && taken <= size) identified.kind = Kind::unknown;
    }
    identified.begin = begin;
    identified.length = picture;
    identified.held = held.take();
    return identified;
}

picture::DecoderInput picture::decoderInput(const PictureFile& file, Identified identified)
{
    if (identified.why != Refusal::none) return refused(identified.why);
    const std::size_t size = file.size();
    const std::size_t begin = identified.begin;
    const std::size_t picture = identified.length;
    const Kind kind = identified.kind;
    HeldBytes held(file, std::move(identified.held));
    const std::size_t got = std::min(headBytes, picture);
    const std::uint8_t* head = held.at(begin);
    switch (kind) {
    case Kind::gif: {
        // Checked in a copy that is gone before the decoder reads its own. The file may be as
        // large as the limit: without room for the copy there is no picture, not a crash.
        const std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[picture]);
        if (!copy) return refused(Refusal::noRoom);
        if (!file.read(begin, copy.get(), picture)) return refused(Refusal::readFailed);
        const std::uint8_t* gif = copy.get();
        const gif::DrawnParts drawn = gif::drawnParts(gif, picture);
        if (drawn.frameEnd == 0) return refused(drawn.why);
        DecoderInput input{{{begin, drawn.screenEnd}}, {}, {}, true, Refusal::none};
        auto holdPart = [&](std::size_t from, std::size_t to) { input.held.insert(input.held.end(), gif + from, gif + to); };
        // All but the frame's data, as it was checked.
        holdPart(0, drawn.screenEnd);
        if (drawn.controlEnd > drawn.controlBegin) {
            input.parts.push_back({begin + drawn.controlBegin, drawn.controlEnd - drawn.controlBegin});
            input.parts.push_back({begin + drawn.controlCloser, 1});
            holdPart(drawn.controlBegin, drawn.controlEnd);
            holdPart(drawn.controlCloser, drawn.controlCloser + 1);
        }
        input.parts.push_back({begin + drawn.frameBegin, drawn.frameEnd - drawn.frameBegin});
        holdPart(drawn.frameBegin, drawn.dataBegin);
        return input;
    }
    case Kind::bmp: return refused(Refusal::forBitmapReaders);
    case Kind::icon: {
        if (got < iconDirectoryBytes) return refused(Refusal::iconDirectory);
        const std::size_t count = littleEndian(head + 4, 2);
        const std::size_t directory = iconDirectoryBytes + iconEntryBytes * count;
        if (directory > picture) return refused(Refusal::iconDirectory);
        if (!held.upTo(begin + directory)) return refused(Refusal::readFailed);
        if (!iconEntriesInside(held.at(begin), count, picture)) return refused(Refusal::iconDirectory);
        break;
    }
    // The decoder makes room for all the pixels that these declare.
    case Kind::jpeg: {
        // Every byte up to the frame header held, as the walk went by it: the decoder finds the
        // frame header by them, and reads its size there.
        declared::JpegFrame frame = declared::jpegFrame(file, begin, picture, held.bytes());
        if (frame.why != Refusal::none) return refused(frame.why);
        if (const Refusal capped = withinPixelCap(frame.pixels); capped != Refusal::none) return refused(capped);
        DecoderInput input{{{0, size}}, held.take(), {}, false, Refusal::none};
        input.heldAt.push_back({0, input.held.size()});
        input.heldAt.insert(input.heldAt.end(), frame.heldAt.begin(), frame.heldAt.end());
        input.held.insert(input.held.end(), frame.held.begin(), frame.held.end());
        return input;
    }
    case Kind::png: {
        const std::uint64_t pixels = declared::pngPixels(head, got);
        if (pixels == 0) return refused(Refusal::pngNoHeader);
        if (const Refusal capped = withinPixelCap(pixels); capped != Refusal::none) return refused(capped);
        break;
    }
    case Kind::metafile: break;
    case Kind::unknown: return refused(Refusal::unknownKind);
    }
    return {{{0, size}}, held.take(), {}, false, Refusal::none};
}
