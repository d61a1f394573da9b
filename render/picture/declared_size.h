#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/picture/file.h"
#include "render/picture/refusal.h"
#include "render/picture/stream.h"

// The size a picture says it has, read from its header before the decoder sees it: the decoder
// makes room for as many pixels as a header declares, however small the file.
namespace declared {

// The first frame header (SOFn) of a JPEG, and every byte of the file that leads the decoder to
// it, as they were read: what lies between the segments, their markers, their lengths, their
// contents unless they are long, and the frame header itself. Given to the decoder in their
// places, they make it find this frame header whatever the file says meanwhile.
struct JpegFrame {
    std::uint64_t pixels = 0;  // width times height
    picture::Refusal why = picture::Refusal::none;
    std::vector<std::uint8_t> held;  // the bytes of the ranges heldAt, one after the other
    std::vector<FileRange> heldAt;  // in the file, in order
};

// The first frame header of the JPEG at `begin` of the file, `length` bytes long, found as the
// decoder finds it: bytes before a marker's 0xFF and fill bytes skipped, segments skipped by
// their length. Refused when the frame header is cut short, or a scan, the end or a second
// start comes first. `first`: the file's first bytes as they were read already, which the walk
// goes by where it reaches them, and which are not held again.
JpegFrame jpegFrame(const PictureFile& file, std::size_t begin, std::size_t length,
                    const std::vector<std::uint8_t>& first = {});

// Width times height of that frame header; 0 when there is none.
inline std::uint64_t jpegPixels(const PictureFile& file, std::size_t begin, std::size_t length)
{
    return jpegFrame(file, begin, length).pixels;
}

// Width times height of a PNG from its first `got` bytes: its first chunk, which must be IHDR.
// 0 when that is not there.
std::uint64_t pngPixels(const std::uint8_t* head, std::size_t got);

}  // namespace declared
