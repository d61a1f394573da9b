#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The headers of a BMP file, read before the platform's bitmap loader sees it. That loader
// trusts the header and reads as many pixels as it declares, past the end of a short file
// (Wine faults there), and draws top-down files black or not at all; so short files are kept
// from it and top-down ones are drawn here.
namespace bmp {

// The file header and an info header: as much of a file as the headers below come from.
inline constexpr std::size_t headBytes = 14 + 40;

// A BMP file's headers, as far as the loaders go by them.
struct Headers {
    bool isBmp = false;     // begins with "BM"
    bool complete = false;  // holds every byte that its headers declare
    bool topDown = false;   // an info header with a negative height: the top row first
    std::int32_t width = 0;
    std::int32_t rows = 0;
    int bits = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t colours = 0;  // entries of the colour table, up to 8 bits a pixel
    std::int64_t pixelStart = 0;
};

// The headers from the first bytes of a file (`got` of them, up to headBytes) of `fileSize`
// bytes.
Headers parseHeaders(const std::uint8_t* head, std::size_t got, std::int64_t fileSize);

// A file that says it is a BMP goes to the platform's loader only when it holds every byte
// that its header declares; any other file is left for the loader to reject.
inline bool mayGoToBitmapLoader(const Headers& headers) { return !headers.isBmp || headers.complete; }

// Draws a whole top-down BMP file at (0, 0) of the context with the platform's DIB drawing,
// which reads such files where its bitmap loader does not: Wine's gives a black picture for
// them, Windows from version 10 on none at all. False, drawing nothing, for any other file.
bool drawTopDown(HDC dc, const std::uint8_t* bytes, std::size_t size);

}  // namespace bmp
