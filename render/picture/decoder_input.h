#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/picture/file.h"
#include "render/picture/refusal.h"
#include "render/picture/stream.h"

namespace picture {

// The kinds of picture told by their first bytes: those the decoder reads, and the BMP, which
// the bitmap readers draw whatever the file's name.
enum class Kind { unknown, gif, bmp, icon, jpeg, png, metafile };

// What a file is, told once from its first bytes: the decoder skips any number of length
// headers ("lt\0\0" and a size) before a picture, so they are skipped here too, up to
// picture::maxLengthHeaders; one more is taken for the picture's first bytes.
struct Identified {
    Kind kind = Kind::unknown;
    std::size_t begin = 0;   // of the picture, behind its length headers
    std::size_t length = 0;  // of the picture
    // The file's first bytes, read once and kept as they were judged: through the picture's
    // first bmp::headBytes, or to its end.
    std::vector<std::uint8_t> held;
    Refusal why = Refusal::none;  // readFailed when the file could not give them

    const std::uint8_t* head() const { return held.data() + begin; }
    std::size_t headSize() const { return held.size() - begin; }
};

Identified identify(const PictureFile& file);

// What the platform's picture decoder is given of a file.
struct DecoderInput {
    std::vector<FileRange> parts;  // none when the decoder gets nothing
    // The bytes that were judged, given in their places as they were judged: the file may
    // change meanwhile, and the decoder trusts what was checked. With no ranges in heldAt,
    // they are the first bytes of the parts.
    std::vector<std::uint8_t> held;
    std::vector<FileRange> heldAt;
    bool gifTrailer = false;  // a GIF trailer follows them: the GIF was cut after its first frame
    Refusal why = Refusal::none;  // when the decoder gets nothing

    explicit operator bool() const { return !parts.empty(); }
    // How many bytes the decoder reads in all.
    std::size_t length() const
    {
        std::size_t all = gifTrailer ? 1 : 0;
        for (const FileRange& part : parts) all += part.length;
        return all;
    }
};

// The decoder reads GIF, JPEG, BMP, PNG, icons and cursors, placeable and enhanced metafiles,
// each known by its first bytes. It is given only those but BMPs (which the bitmap readers
// draw, under the limits of a BMP), and only when what it trusts of them is there: every icon
// that an icon's directory names; a JPEG's or PNG's header declaring at most
// picture::maxDecodedPixels; of a GIF, its first frame alone, checked, with only what that
// frame is drawn from (see gif::drawnParts) and a trailer behind it. Any other file would be
// copied into memory whole, once by the decoder and again by the attempts it makes, only to be
// refused.
DecoderInput decoderInput(const PictureFile& file, Identified identified);
inline DecoderInput decoderInput(const PictureFile& file) { return decoderInput(file, identify(file)); }

}  // namespace picture
