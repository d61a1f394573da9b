#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "render/picture/limits.h"
#include "render/picture/refusal.h"

// The headers of a BMP file, judged before any platform call sees a byte of it. Every BMP is
// drawn here with the platform's DIB calls from what was read and judged, with headers of our
// own: the platform's bitmap loader would open the file again by its name and trust whatever
// its headers then say (a file rewritten meanwhile took it past its mapping), and it reads as
// many pixels as they declare, past the end of a short file. The layouts that the DIB drawing
// reads as they lie are drawn a band of rows at a time; the run-length ones whole.
namespace bmp {

inline constexpr std::size_t fileHeaderBytes = 14;
inline constexpr std::uint32_t infoHeaderBytes = 40;
// The file header and an info header: as much of a file as the headers below come from.
inline constexpr std::size_t headBytes = fileHeaderBytes + infoHeaderBytes;

// A BMP file's headers, as far as the readers go by them.
struct Headers {
    bool isBmp = false;     // begins with "BM"
    bool complete = false;  // holds every byte that its headers declare
    bool topDown = false;   // an info header with a negative height: the top row first
    bool banded = false;    // laid out as the platform's DIB drawing reads it, so drawn in bands
    bool runLength = false; // bottom-up RLE8 at 8 bits or RLE4 at 4, drawn whole from its bytes
    std::int32_t width = 0;
    std::int64_t rows = 0;  // up to 2^31: a top-down height of -2^31 has that many
    int bits = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t infoSize = 0;
    std::uint32_t colours = 0;  // entries of the colour table, up to 8 bits a pixel
    std::int64_t pixelStart = 0;
    std::int64_t runBytes = 0;  // of a run-length file: its declared image size, else the rest of the file
};

// The headers from the first bytes of a file (`got` of them, up to headBytes) of `fileSize`
// bytes.
Headers parseHeaders(const std::uint8_t* head, std::size_t got, std::int64_t fileSize);

// Whether a file of these headers is drawn, and if not why: only a complete file of a layout
// drawn here, of no more pixels than a surface may hold.
picture::Refusal judge(const Headers& headers);

// `count` bytes of a file from `offset` into `into`; false when it could not give them all.
using Reader = std::function<bool(std::size_t offset, void* into, std::size_t count)>;

// Draws a complete banded file of these headers at (0, 0) of the context, upright, as large
// as it is, reading its colours and its rows through `read` in bands of at most `bandLimit`
// bytes, or of one row where a row is larger. A refusal when the headers are of any other file
// or the file gives fewer bytes than they declare (it may have shrunk since they were read);
// then some bands may already be drawn.
picture::Refusal drawInBands(HDC dc, const Headers& headers, const Reader& read,
                             std::size_t bandLimit = picture::bandBytes);

// Draws a complete run-length file of these headers at (0, 0) of the context, upright, from its
// colours and runs read once through `read` and held: the runs say where they go, so the
// platform is given all of them at once, with headers made here that say how many bytes it has.
picture::Refusal drawRuns(HDC dc, const Headers& headers, const Reader& read);

// Draws a file of these headers whichever way its layout takes, once judge() lets it through.
picture::Refusal draw(HDC dc, const Headers& headers, const Reader& read);

}  // namespace bmp
