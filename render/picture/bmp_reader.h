#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "render/picture/limits.h"

// The headers of a BMP file, read before the platform's bitmap loader sees it. That loader
// trusts the header and reads as many pixels as it declares, past the end of a short file
// (Wine faults there), draws top-down files black or not at all, and holds a picture of its
// own as large as the file besides the one it is copied into; so short files are kept from it,
// and those that the platform's DIB drawing reads are drawn here a band of rows at a time.
namespace bmp {

inline constexpr std::size_t fileHeaderBytes = 14;
inline constexpr std::uint32_t infoHeaderBytes = 40;
// The file header and an info header: as much of a file as the headers below come from.
inline constexpr std::size_t headBytes = fileHeaderBytes + infoHeaderBytes;

// A BMP file's headers, as far as the loaders go by them.
struct Headers {
    bool isBmp = false;     // begins with "BM"
    bool complete = false;  // holds every byte that its headers declare
    bool topDown = false;   // an info header with a negative height: the top row first
    bool banded = false;    // laid out as the platform's DIB drawing reads it, so drawn in bands
    std::int32_t width = 0;
    std::int32_t rows = 0;
    int bits = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t infoSize = 0;
    std::uint32_t colours = 0;  // entries of the colour table, up to 8 bits a pixel
    std::int64_t pixelStart = 0;
};

// The headers from the first bytes of a file (`got` of them, up to headBytes) of `fileSize`
// bytes.
Headers parseHeaders(const std::uint8_t* head, std::size_t got, std::int64_t fileSize);

// A file that says it is a BMP goes to the platform's loader only when it holds every byte
// that its header declares; any other file is left for the loader to reject.
inline bool mayGoToBitmapLoader(const Headers& headers) { return !headers.isBmp || headers.complete; }

// `count` bytes of a file from `offset` into `into`; false when it could not give them all.
using Reader = std::function<bool(std::size_t offset, void* into, std::size_t count)>;

// Draws a complete banded file of these headers at (0, 0) of the context, upright, as large
// as it is, reading its colours and its rows through `read` in bands of at most `bandLimit`
// bytes, or of one row where a row is larger. False when the headers are of any other file or
// the file gives fewer bytes than they declare (it may have shrunk since they were read);
// then some bands may already be drawn.
bool drawInBands(HDC dc, const Headers& headers, const Reader& read, std::size_t bandLimit = picture::bandBytes);

}  // namespace bmp
