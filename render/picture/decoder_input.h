#pragma once

#include <cstdint>
#include <vector>

#include "render/picture/file.h"
#include "render/picture/stream.h"

namespace bmp { struct Headers; }

namespace picture {

// What the platform's picture decoder is given of a file.
struct DecoderInput {
    std::vector<FileRange> parts;  // none when the decoder gets nothing
    // The first bytes of the parts as they were judged, given in their place: the file may
    // change meanwhile, and the decoder trusts what was checked.
    std::vector<std::uint8_t> held;
    bool gifTrailer = false;  // a GIF trailer follows them: the GIF was cut after its first frame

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
// each known by its first bytes, behind any number of length headers ("lt\0\0" and a size)
// that it skips. It is given only those, and only when what it trusts of them is there: the
// whole of a BMP's pixels and of every icon an icon's directory names; a JPEG's or PNG's
// header declaring at most picture::maxDecodedPixels; of a GIF, its first frame alone, checked,
// with only what that frame is drawn from (see gif::drawnParts) and a trailer behind it. Any
// other file would be copied into memory whole, once by the decoder and again by the attempts
// it makes, only to be refused. `first`: the file's first bytes, when they were read already;
// `bmpHeaders`: what bmp::parseHeaders made of them for the whole file, when it was asked
// already, so that no header is parsed twice.
DecoderInput decoderInput(const PictureFile& file, std::vector<std::uint8_t> first = {},
                          const bmp::Headers* bmpHeaders = nullptr);

}  // namespace picture
