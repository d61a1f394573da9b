#pragma once

#include <cstddef>
#include <cstdint>

#include "render/picture/file.h"

// The size a picture says it has, read from its header before the decoder sees it: the decoder
// makes room for as many pixels as a header declares, however small the file.
namespace declared {

// Width times height of the first frame header (SOFn) of the JPEG at `begin` of the file,
// `length` bytes long, found as the decoder finds it: bytes before a marker's 0xFF and fill
// bytes skipped, segments skipped by their length. 0 when the frame header is cut short or
// declares no rows, or a scan, the end or a second start comes first.
std::uint64_t jpegPixels(const PictureFile& file, std::size_t begin, std::size_t length);

// Width times height of a PNG from its first `got` bytes: its first chunk, which must be IHDR.
// 0 when that is not there.
std::uint64_t pngPixels(const std::uint8_t* head, std::size_t got);

}  // namespace declared
