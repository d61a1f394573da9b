#include "render/bmp_structure.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t fileHeaderBytes = 14;
constexpr std::uint32_t coreHeaderBytes = 12;
constexpr std::uint32_t infoHeaderBytes = 40;
// From this size on an info header holds the three colour masks itself.
constexpr std::uint32_t maskedHeaderBytes = 52;
constexpr std::int64_t maskBytes = 3 * 4;
// No BMP layout has more.
constexpr int maxBitsPerPixel = 32;

std::uint32_t little(const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

}  // namespace

bmp::Headers bmp::parseHeaders(const std::uint8_t* head, std::size_t got, std::int64_t fileSize)
{
    Headers h;
    h.isBmp = got >= 2 && head[0] == 'B' && head[1] == 'M';
    if (!h.isBmp || got < fileHeaderBytes + coreHeaderBytes) return h;

    const std::int64_t offBits = little(head + 10, 4);
    const std::uint32_t infoSize = little(head + 14, 4);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t imageSize = 0;
    std::int64_t tableBytes = 0;
    if (infoSize == coreHeaderBytes) {
        width = static_cast<std::int16_t>(little(head + 18, 2));
        height = static_cast<std::int16_t>(little(head + 20, 2));
        h.bits = static_cast<int>(little(head + 24, 2));
    } else {
        if (infoSize < infoHeaderBytes || got < fileHeaderBytes + infoHeaderBytes) return h;
        width = static_cast<std::int32_t>(little(head + 18, 4));
        height = static_cast<std::int32_t>(little(head + 22, 4));
        h.bits = static_cast<int>(little(head + 28, 2));
        h.compression = little(head + 30, 4);
        imageSize = little(head + 34, 4);
        h.topDown = height < 0;
        if (h.bits > 0 && h.bits <= 8) {
            const std::uint32_t used = little(head + 46, 4);
            const std::uint32_t most = 1u << h.bits;
            h.colours = used == 0 || used > most ? most : used;
        }
        // The table is part of what a top-down file must hold; for the others the platform's
        // loader decides as it always did.
        if (h.topDown)
            tableBytes = h.colours * std::int64_t{sizeof(RGBQUAD)} +
                         (h.compression == BI_BITFIELDS && infoSize < maskedHeaderBytes ? maskBytes : 0);
    }
    if (width <= 0 || height == 0 || h.bits == 0 || h.bits > maxBitsPerPixel) return h;
    h.width = static_cast<std::int32_t>(width);
    const std::int64_t rows = height < 0 ? -height : height;
    h.rows = static_cast<std::int32_t>(rows);
    const std::int64_t headersEnd = std::int64_t{fileHeaderBytes} + infoSize + tableBytes;
    h.pixelStart = offBits > headersEnd ? offBits : headersEnd;
    const std::int64_t pixelRoom = fileSize - h.pixelStart;
    if (pixelRoom < 0) return h;
    if (h.compression == BI_RGB || h.compression == BI_BITFIELDS) {
        // A row is at most 2^34 bytes; the rows are counted by division, as their product
        // can pass 2^63.
        const std::int64_t rowBytes = ((width * h.bits + 31) / 32) * 4;
        h.complete = rows <= pixelRoom / rowBytes;
    } else {
        h.complete = imageSize <= pixelRoom;
    }
    return h;
}

bool bmp::drawTopDown(HDC dc, const std::uint8_t* bytes, std::size_t size)
{
    const Headers h = parseHeaders(bytes, std::min(size, headBytes), static_cast<std::int64_t>(size));
    const bool depth = h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    // A top-down file cannot be compressed.
    const bool layout = h.compression == BI_RGB || (h.compression == BI_BITFIELDS && (h.bits == 16 || h.bits == 32));
    if (!h.topDown || !h.complete || !depth || !layout) return false;

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = h.width;
    info.header.biHeight = -h.rows;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(h.bits);
    info.header.biCompression = h.compression;
    info.header.biClrUsed = h.colours;
    const std::uint32_t infoSize = little(bytes + 14, 4);
    // The colours follow the info header; the masks sit right after its first 40 bytes, in the
    // header or behind it.
    if (h.colours > 0) std::memcpy(info.colours, bytes + fileHeaderBytes + infoSize, h.colours * sizeof(RGBQUAD));
    if (h.compression == BI_BITFIELDS) std::memcpy(info.colours, bytes + fileHeaderBytes + infoHeaderBytes, maskBytes);
    StretchDIBits(dc, 0, 0, h.width, h.rows, 0, 0, h.width, h.rows, bytes + h.pixelStart,
                  reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    return true;
}
