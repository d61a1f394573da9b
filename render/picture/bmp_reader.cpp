#include "render/picture/bmp_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "common/little_endian.h"
#include "render/picture/limits.h"

namespace {

using bmp::fileHeaderBytes;
using bmp::infoHeaderBytes;
constexpr std::uint32_t coreHeaderBytes = 12;
// From this size on an info header holds the three colour masks itself.
constexpr std::uint32_t maskedHeaderBytes = 52;
constexpr std::int64_t maskBytes = 3 * 4;

using picture::Refusal;

bool depthDrawn(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

bool readColourTable(const bmp::Reader& read, const bmp::Headers& h, RGBQUAD* into)
{
    const std::size_t offset = fileHeaderBytes + h.infoSize;
    if (h.infoSize != coreHeaderBytes) return read(offset, into, h.colours * sizeof(RGBQUAD));
    RGBTRIPLE triples[picture::maxColours];
    if (!read(offset, triples, h.colours * sizeof(RGBTRIPLE))) return false;
    for (std::uint32_t i = 0; i < h.colours; ++i)
        into[i] = RGBQUAD{triples[i].rgbtBlue, triples[i].rgbtGreen, triples[i].rgbtRed, 0};
    return true;
}

}  // namespace

bmp::Headers bmp::parseHeaders(const std::uint8_t* head, std::size_t got, std::int64_t fileSize)
{
    Headers h;
    h.isBmp = got >= 2 && head[0] == 'B' && head[1] == 'M';
    if (!h.isBmp || got < fileHeaderBytes + coreHeaderBytes) return h;

    const std::int64_t offBits = littleEndian(head + 10, 4);
    const std::uint32_t infoSize = littleEndian(head + 14, 4);
    h.infoSize = infoSize;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t imageSize = 0;
    // The colour table as drawn here, and as the widest reckoning of other readers counts it
    // (the platform's bitmap loader's, which once drew some of these): a table whatever the
    // layout, and the pixels behind it when the file gives no offset. A file is complete only
    // for both, so that one drawn here is whole for any reader.
    std::int64_t tableBytes = 0;
    std::int64_t loaderTableBytes = 0;
    if (infoSize == coreHeaderBytes) {
        // Unsigned: a core header has no top-down form, and no compression.
        width = littleEndian(head + 18, 2);
        height = littleEndian(head + 20, 2);
        h.bits = static_cast<int>(littleEndian(head + 24, 2));
        // Its table holds every colour of its depth, in three bytes each.
        h.banded = h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 24;
        if (h.bits > 0 && h.bits <= 8) h.colours = 1u << h.bits;
        tableBytes = h.colours * std::int64_t{sizeof(RGBTRIPLE)};
        loaderTableBytes = tableBytes;
    } else {
        if (infoSize < infoHeaderBytes || got < fileHeaderBytes + infoHeaderBytes) return h;
        width = static_cast<std::int32_t>(littleEndian(head + 18, 4));
        height = static_cast<std::int32_t>(littleEndian(head + 22, 4));
        h.bits = static_cast<int>(littleEndian(head + 28, 2));
        h.compression = littleEndian(head + 30, 4);
        imageSize = littleEndian(head + 34, 4);
        h.topDown = height < 0;
        h.banded = (h.compression == BI_RGB && depthDrawn(h.bits)) ||
                   (h.compression == BI_BITFIELDS && (h.bits == 16 || h.bits == 32));
        // Runs have no top-down form.
        h.runLength = !h.topDown &&
                      ((h.compression == BI_RLE8 && h.bits == 8) || (h.compression == BI_RLE4 && h.bits == 4));
        const std::uint32_t used = littleEndian(head + 46, 4);
        if (h.bits > 0 && h.bits <= 8) {
            const std::uint32_t most = 1u << h.bits;
            h.colours = used == 0 || used > most ? most : used;
        }
        // That reckoning takes as many entries as the header says, at any depth, up to the most.
        const std::uint32_t loaderColours = used == 0 ? h.colours : std::min<std::uint32_t>(used, picture::maxColours);
        const std::int64_t masks = h.compression == BI_BITFIELDS && infoSize < maskedHeaderBytes ? maskBytes : 0;
        tableBytes = h.colours * std::int64_t{sizeof(RGBQUAD)} + masks;
        loaderTableBytes = std::max(h.colours, loaderColours) * std::int64_t{sizeof(RGBQUAD)} + masks;
    }
    if (width <= 0 || height == 0 || h.bits == 0 || h.bits > picture::maxBitsPerPixel) return h;
    h.width = static_cast<std::int32_t>(width);
    const std::int64_t rows = height < 0 ? -height : height;
    h.rows = rows;
    const std::int64_t headersEnd = std::int64_t{fileHeaderBytes} + infoSize + tableBytes;
    const std::int64_t loaderHeadersEnd = std::int64_t{fileHeaderBytes} + infoSize + loaderTableBytes;
    h.pixelStart = std::max(offBits, headersEnd);
    // Complete for either reckoning: from the later of the two starts.
    const std::int64_t loaderStart = offBits != 0 ? offBits : loaderHeadersEnd;
    const std::int64_t pixelRoom = fileSize - std::max(h.pixelStart, loaderStart);
    if (loaderHeadersEnd > fileSize || pixelRoom < 0) return h;
    if (h.compression == BI_RGB || h.compression == BI_BITFIELDS) {
        // A row is at most 2^34 bytes; the rows are counted by division, as their product
        // can pass 2^63.
        h.complete = rows <= pixelRoom / picture::rowBytes(width, h.bits);
    } else {
        h.runBytes = imageSize != 0 ? imageSize : fileSize - h.pixelStart;
        h.complete = imageSize <= pixelRoom;
    }
    return h;
}

Refusal bmp::judge(const Headers& h)
{
    if (!h.isBmp) return Refusal::notABmp;
    if (h.width <= 0 || h.rows <= 0) return Refusal::bmpHeaders;
    if (!h.complete) return Refusal::bmpIncomplete;
    if (!h.banded && !h.runLength) return Refusal::bmpLayout;
    // Whatever its own depth, it is held at the clock's.
    if (!picture::fitsSurface(h.width, h.rows, picture::heldBitsPerPixel)) return Refusal::bmpPixels;
    return Refusal::none;
}

Refusal bmp::draw(HDC dc, const Headers& h, const Reader& read)
{
    const Refusal judged = judge(h);
    if (judged != Refusal::none) return judged;
    return h.banded ? drawInBands(dc, h, read) : drawRuns(dc, h, read);
}

namespace {

// A DIB's info header and as many colours as a table can have.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[picture::maxColours];
};

// The colours of a file of these headers, into `info`; false when the file could not give them.
bool readColours(const bmp::Headers& h, const bmp::Reader& read, DibInfo& info)
{
    return h.colours == 0 || readColourTable(read, h, info.colours);
}

// How many moves the platform's drawing makes as it reads these runs of `bits` a pixel, up to
// their end. Read both ways that an absolute run of 255 pixels at 8 bits is stepped over: by its
// length, and, as Wine's drawing does, by none (its length kept in a byte), which reads its
// pixels as runs.
std::size_t runMoves(const std::uint8_t* runs, std::size_t size, int bits)
{
    std::size_t most = 0;
    for (const bool stepInAByte : {false, true}) {
        std::size_t moves = 0;
        for (std::size_t at = 0; at + 1 < size;) {
            const std::uint8_t count = runs[at];
            const std::uint8_t code = runs[at + 1];
            at += 2;
            if (count != 0 || code == 0) continue;  // a run of one colour, or the end of a line
            if (code == 1) break;                   // the end of the picture
            if (code == 2) {                        // a move, by the next two bytes
                ++moves;
                at += 2;
                continue;
            }
            // That many pixels as they are, padded to whole 16-bit words.
            const std::size_t step = ((std::size_t{code} * static_cast<unsigned>(bits) + 7) / 8 + 1) & ~std::size_t{1};
            at += stepInAByte ? step & 0xFF : step;
        }
        most = std::max(most, moves);
    }
    return most;
}

}  // namespace

Refusal bmp::drawInBands(HDC dc, const Headers& h, const Reader& read, std::size_t bandLimit)
{
    if (!h.banded || h.rows <= 0) return Refusal::bmpLayout;
    if (!h.complete) return Refusal::bmpIncomplete;
    // A complete file holds its rows, so their product stays below its size; that size must
    // be one that a reader can reach.
    const std::int64_t rowBytes = picture::rowBytes(h.width, h.bits);
    const std::int64_t end = h.pixelStart + h.rows * rowBytes;
    if (static_cast<std::uint64_t>(end) > SIZE_MAX) return Refusal::bmpPixels;
    const auto row = static_cast<std::size_t>(rowBytes);
    const auto rows = static_cast<std::size_t>(h.rows);

    DibInfo info{};
    // The colours follow the info header; the masks sit right after its first 40 bytes, in the
    // header or behind it.
    if (!readColours(h, read, info)) return Refusal::readFailed;
    if (h.compression == BI_BITFIELDS && !read(fileHeaderBytes + infoHeaderBytes, info.colours, maskBytes))
        return Refusal::readFailed;

    const std::size_t bandRows = std::min(rows, std::max<std::size_t>(1, bandLimit / row));
    // A row may be as large as the file: without room for it there is no picture, not a crash.
    const std::unique_ptr<std::uint8_t[]> band(new (std::nothrow) std::uint8_t[bandRows * row]);
    if (!band) return Refusal::noRoom;
    info.header.biSize = sizeof info.header;
    info.header.biWidth = h.width;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(h.bits);
    info.header.biCompression = h.compression;
    info.header.biClrUsed = h.colours;
    for (std::size_t done = 0; done < rows;) {
        const std::size_t count = std::min(bandRows, rows - done);
        const std::size_t bytes = count * row;
        if (!read(static_cast<std::size_t>(h.pixelStart) + done * row, band.get(), bytes)) return Refusal::readFailed;
        const auto bandHeight = static_cast<LONG>(count);
        // A bottom-up file's first rows are the picture's last.
        const auto top = static_cast<int>(h.topDown ? done : rows - done - count);
        info.header.biHeight = h.topDown ? -bandHeight : bandHeight;
        info.header.biSizeImage = static_cast<DWORD>(bytes);
        if (StretchDIBits(dc, 0, top, h.width, bandHeight, 0, 0, h.width, bandHeight, band.get(),
                          reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY) == 0)
            return Refusal::drawFailed;
        done += count;
    }
    GdiFlush();
    return Refusal::none;
}

Refusal bmp::drawRuns(HDC dc, const Headers& h, const Reader& read)
{
    if (!h.runLength || h.rows <= 0) return Refusal::bmpLayout;
    if (!h.complete || h.runBytes <= 0) return Refusal::bmpIncomplete;
    if (static_cast<std::uint64_t>(h.pixelStart + h.runBytes) > SIZE_MAX) return Refusal::bmpPixels;
    DibInfo info{};
    if (!readColours(h, read, info)) return Refusal::readFailed;
    const auto bytes = static_cast<std::size_t>(h.runBytes);
    const std::unique_ptr<std::uint8_t[]> runs(new (std::nothrow) std::uint8_t[bytes]);
    if (!runs) return Refusal::noRoom;
    if (!read(static_cast<std::size_t>(h.pixelStart), runs.get(), bytes)) return Refusal::readFailed;
    if (runMoves(runs.get(), bytes, h.bits) > picture::maxRunMoves) return Refusal::bmpRuns;

    info.header.biSize = sizeof info.header;
    info.header.biWidth = h.width;
    info.header.biHeight = static_cast<LONG>(h.rows);
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(h.bits);
    info.header.biCompression = h.compression;
    info.header.biSizeImage = static_cast<DWORD>(bytes);
    info.header.biClrUsed = h.colours;
    const auto width = static_cast<int>(h.width);
    const auto height = static_cast<int>(h.rows);
    if (StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, runs.get(),
                      reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY) == 0)
        return Refusal::drawFailed;
    GdiFlush();
    return Refusal::none;
}
