#pragma once

// The one builder of BMP files for the tests, the soak and the bench: any size, depth and row
// order, its pixels painted by a function of the position.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_pictures {

using Bytes = std::vector<std::uint8_t>;
// The colour of a pixel, as a COLORREF, from its top-left-based position.
using Painter = std::function<COLORREF(int x, int y)>;

inline void put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// How a BMP file stores its pixels.
struct BmpLayout {
    int bits = 24;          // 1, 4, 8 with a palette of the distinct colours used; 16 (5-5-5), 24 or 32
    bool topDown = false;   // a negative height: the top row first
    bool fields565 = false; // 16 bits as 5-6-5 through BI_BITFIELDS masks
};

// The colour of a pixel in the file's own terms: a palette index or packed bits.
inline std::uint32_t bmpPixel(COLORREF c, const BmpLayout& layout, std::vector<COLORREF>& palette)
{
    if (layout.bits <= 8) {
        size_t index = 0;
        while (index < palette.size() && palette[index] != c) ++index;
        if (index == palette.size()) palette.push_back(c);
        return static_cast<std::uint32_t>(index);
    }
    const unsigned r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    if (layout.bits == 16)
        return layout.fields565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    return (r << 16) | (g << 8) | b;
}

// A BMP's file and info headers, its masks and its colour table (the palette, padded with
// black), ready for the pixel data of `dataBytes` bytes.
inline Bytes bmpHead(int width, int height, int bits, std::uint32_t compression, std::uint32_t colours,
                     const std::vector<std::uint32_t>& masks, const std::vector<COLORREF>& palette,
                     std::uint32_t dataBytes, std::uint32_t sizeImage)
{
    const std::uint32_t offset = 14 + 40 + colours * 4 + static_cast<std::uint32_t>(masks.size()) * 4;
    Bytes out{'B', 'M'};
    put32(out, offset + dataBytes);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<unsigned>(bits));
    put32(out, compression);
    put32(out, sizeImage);
    put32(out, 0);
    put32(out, 0);
    put32(out, colours);
    put32(out, 0);
    for (std::uint32_t mask : masks) put32(out, mask);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const COLORREF c = i < palette.size() ? palette[i] : 0;
        out.insert(out.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
    return out;
}

inline Bytes bmpFile(int width, int height, const BmpLayout& layout, const Painter& paint)
{
    const int bits = layout.bits;
    const int stride = ((width * bits + 31) / 32) * 4;
    std::vector<COLORREF> palette;
    Bytes pixels;
    for (int row = 0; row < height; ++row) {
        const int y = layout.topDown ? row : height - 1 - row;
        Bytes line(static_cast<size_t>(stride), 0);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = bmpPixel(paint(x, y), layout, palette);
            if (bits < 8) {
                const int shift = 8 - bits - (x * bits) % 8;
                line[static_cast<size_t>(x * bits / 8)] |= static_cast<std::uint8_t>(value << shift);
            } else {
                for (int i = 0; i < bits / 8; ++i)
                    line[static_cast<size_t>(x * bits / 8 + i)] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
        pixels.insert(pixels.end(), line.begin(), line.end());
    }
    const std::uint32_t colours = bits <= 8 ? (bits == 8 ? 256u : 1u << bits) : 0;
    const std::vector<std::uint32_t> masks =
        layout.fields565 ? std::vector<std::uint32_t>{0xF800u, 0x07E0u, 0x001Fu} : std::vector<std::uint32_t>{};
    const auto dataBytes = static_cast<std::uint32_t>(pixels.size());
    Bytes out = bmpHead(width, layout.topDown ? -height : height, bits,
                        layout.fields565 ? BI_BITFIELDS : BI_RGB, colours, masks, palette, dataBytes, dataBytes);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A bottom-up BMP file at 24 bits, or at 8 bits with a palette of the distinct colours used.
inline Bytes bmpFile(int width, int height, int bits, const Painter& paint)
{
    BmpLayout layout;
    layout.bits = bits;
    return bmpFile(width, height, layout, paint);
}

// A run-length BMP (RLE8 at 8 bits, RLE4 at 4), bottom-up as runs are, with a palette of the
// distinct colours used: each row as runs of one colour, an end of line after it, and the end
// of the picture. `sizeImage` is the declared size of the runs; 0 for their real size.
inline Bytes rleFile(int width, int height, int bits, const Painter& paint, std::uint32_t sizeImage = 0)
{
    BmpLayout layout;
    layout.bits = 8;  // indices, whatever the file's depth
    std::vector<COLORREF> palette;
    Bytes runs;
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;
        for (int x = 0; x < width;) {
            const std::uint32_t index = bmpPixel(paint(x, y), layout, palette);
            int count = 1;
            while (x + count < width && count < 255 && bmpPixel(paint(x + count, y), layout, palette) == index) ++count;
            // A run of RLE4 alternates two indices: the same one twice is one colour.
            runs.push_back(static_cast<std::uint8_t>(count));
            runs.push_back(static_cast<std::uint8_t>(bits == 4 ? (index << 4) | index : index));
            x += count;
        }
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    const std::uint32_t colours = 1u << bits;
    const auto dataBytes = static_cast<std::uint32_t>(runs.size());
    Bytes out = bmpHead(width, height, bits, bits == 4 ? BI_RLE4 : BI_RLE8, colours, {}, palette, dataBytes,
                        sizeImage ? sizeImage : dataBytes);
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// Writes a file whole; whether it was.
inline bool writeWholeFile(const std::wstring& path, const Bytes& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool whole = bytes.empty() ||
                       (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size());
    return CloseHandle(file) && whole;
}

}  // namespace test_pictures
