#pragma once

// Picture files for the rendering cases: BMPs from the picture-file builder, GIFs and metafiles
// written here, GIFs and JPEGs from tools/make_test_pictures.py, all laid out in a scratch
// folder of the case's own.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/picture_files.h"

namespace test_pictures {

inline constexpr COLORREF red = RGB(0xFF, 0, 0);
inline constexpr COLORREF blue = RGB(0, 0, 0xFF);

// The pattern of every generated picture: a red top-left quadrant, blue elsewhere, so that
// a mirrored, flipped or partial picture shows.
inline COLORREF quadrant(int x, int y, int width, int height)
{
    return x < width / 2 && y < height / 2 ? red : blue;
}

inline Bytes join(std::initializer_list<Bytes> pieces)
{
    Bytes out;
    for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

inline Bytes quadrantBmp(int width, int height, int bits)
{
    return bmpFile(width, height, bits, [=](int x, int y) { return quadrant(x, y, width, height); });
}

inline Bytes quadrantRle(int width, int height, int bits, std::uint32_t sizeImage = 0)
{
    return rleFile(width, height, bits, [=](int x, int y) { return quadrant(x, y, width, height); }, sizeImage);
}

inline Bytes topDownQuadrantBmp(int width, int height, BmpLayout layout)
{
    layout.topDown = true;
    return bmpFile(width, height, layout, [=](int x, int y) { return quadrant(x, y, width, height); });
}

// A BMP with the oldest, core header, whose 16-bit sizes are unsigned, followed by `pixelBytes`
// bytes whatever its height declares.
inline Bytes coreHeaderBmp(unsigned width, unsigned height, unsigned bits, std::size_t pixelBytes)
{
    const std::uint32_t table = bits <= 8 ? 3u << bits : 0;
    Bytes out{'B', 'M'};
    put32(out, static_cast<std::uint32_t>(26 + table + pixelBytes));
    put32(out, 0);
    put32(out, 26 + table);
    put32(out, 12);
    for (unsigned value : {width, height, 1u, bits}) put16(out, value);
    out.resize(out.size() + table + pixelBytes, 0x40);
    return out;
}

// An 8-bit run-length BMP of `size` bytes with a pixel offset of 0: its pixels then start
// behind a 256-colour table that the file does not hold, and its runs never end the picture.
inline Bytes rle8WithoutOffset(std::uint32_t size)
{
    Bytes out{'B', 'M'};
    put32(out, size);
    put32(out, 0);
    put32(out, 0);
    put32(out, 40);
    put32(out, 16);
    put32(out, 16);
    put16(out, 1);
    put16(out, 8);
    put32(out, BI_RLE8);
    put32(out, size - 54);
    for (int i = 0; i < 4; ++i) put32(out, 0);
    while (out.size() < size) out.insert(out.end(), {1, 5});
    out.resize(size);
    return out;
}

// An 8-bit run-length BMP of one row of `moves` red pixels, each followed by a move of one
// pixel to the right: the platform draws each pixel as a piece of its own. `inAbsoluteRuns`:
// those stand, 42 at a time, as the pixels of absolute runs of 255, which a reader that steps
// over such a run by its length kept in a byte (Wine's) reads as runs and moves.
inline Bytes rleWithMoves(std::size_t moves, bool inAbsoluteRuns = false)
{
    constexpr std::size_t movesInARun = 42;
    Bytes runs;
    std::size_t width = 0;
    for (std::size_t i = 0; i < moves; ++i) {
        if (inAbsoluteRuns && i % movesInARun == 0) {
            if (i > 0) runs.insert(runs.end(), {1, 0, 1, 0});  // the run's last 4 pixels
            runs.insert(runs.end(), {0, 255});
            width += 255 + 2;
        }
        runs.insert(runs.end(), {1, 0, 0, 2, 1, 0});
        width += 2;
    }
    if (inAbsoluteRuns) runs.insert(runs.end(), {1, 0, 1, 0});
    runs.insert(runs.end(), {0, 1});
    const auto dataBytes = static_cast<std::uint32_t>(runs.size());
    Bytes out = bmpHead(static_cast<int>(width), 1, 8, BI_RLE8, 256, {}, {red}, dataBytes, dataBytes);
    out.insert(out.end(), runs.begin(), runs.end());
    return out;
}

// An icon of one entry that says its image is `entryBytes` at `entryOffset`, then `filler` bytes.
inline Bytes iconFile(std::uint32_t entryOffset, std::uint32_t entryBytes, std::size_t filler)
{
    Bytes out = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    put32(out, entryBytes);
    put32(out, entryOffset);
    out.resize(out.size() + filler, 0x28);
    return out;
}

// A placeable metafile of one empty record, whose bounds (in units of 1/1440 inch) may run
// backwards: the decoder takes metafiles under any name.
inline Bytes placeableMetafile(int left, int top, int right, int bottom)
{
    Bytes out;
    put32(out, 0x9AC6CDD7u);  // the placeable header's key
    put16(out, 0);
    for (int side : {left, top, right, bottom}) put16(out, static_cast<unsigned>(side) & 0xFFFF);
    put16(out, 1440);
    put32(out, 0);
    unsigned checksum = 0;
    for (size_t at = 0; at < out.size(); at += 2) checksum ^= out[at] | (unsigned{out[at + 1]} << 8);
    put16(out, checksum);
    // The metafile: its header (9 words) and the end record (3 words).
    for (unsigned word : {1u, 9u, 0x300u}) put16(out, word);
    put32(out, 9 + 3);
    put16(out, 0);
    put32(out, 3);
    put16(out, 0);
    put32(out, 3);
    put16(out, 0);
    return out;
}

// --- GIF files put together piece by piece, so that a case can leave out or spoil any part.

// LZW codes packed as a GIF decoder reads them: least significant bit first, each at the
// width that the decoder's table has reached, in sub-blocks closed by a zero length.
class LzwCodes {
public:
    explicit LzwCodes(int codeSize) : codeSize_(codeSize) { restart(); }

    unsigned clear() const { return 1u << codeSize_; }
    unsigned end() const { return clear() + 1; }

    void put(unsigned code)
    {
        bits_ |= std::uint64_t{code} << bitCount_;
        bitCount_ += width_;
        while (bitCount_ >= 8) {
            data_.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            bitCount_ -= 8;
        }
        if (running_ < 4097 && ++running_ > (1u << width_) && width_ < 12) ++width_;
        if (code == clear()) restart();
    }

    Bytes subBlocks()
    {
        Bytes data = data_;
        if (bitCount_ > 0) data.push_back(static_cast<std::uint8_t>(bits_));
        Bytes out;
        for (size_t at = 0; at < data.size(); at += 255) {
            const size_t length = std::min<size_t>(255, data.size() - at);
            out.push_back(static_cast<std::uint8_t>(length));
            out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length));
        }
        out.push_back(0);
        return out;
    }

private:
    void restart()
    {
        running_ = end() + 1;
        width_ = codeSize_ + 1;
    }

    int codeSize_;
    unsigned running_ = 0;
    int width_ = 0;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    Bytes data_;
};

// Colour indices compressed as an encoder would, starting over before the table is full.
inline Bytes lzwData(int codeSize, const Bytes& pixels)
{
    LzwCodes codes(codeSize);
    codes.put(codes.clear());
    std::map<std::pair<unsigned, std::uint8_t>, unsigned> table;
    unsigned next = codes.end() + 1;
    unsigned prefix = pixels.empty() ? 0 : pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const auto found = table.find({prefix, pixels[i]});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        codes.put(prefix);
        if (next < 4000) {
            table[{prefix, pixels[i]}] = next++;
        } else {
            codes.put(codes.clear());
            table.clear();
            next = codes.end() + 1;
        }
        prefix = pixels[i];
    }
    if (!pixels.empty()) codes.put(prefix);
    codes.put(codes.end());
    return codes.subBlocks();
}

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<COLORREF> localTable;  // none when empty
    bool interlaced = false;
    int transparentIndex = -1;         // with a graphic control extension when 0 or more
    Bytes controlTail;                 // sub-blocks of that extension after its own one
    Bytes pixels;                      // colour indices, top row first
    int codeSize = 2;
    Bytes rawData;                     // when not empty: the image data as is, for the pixels'
};

struct GifPicture {
    const char* version = "GIF89a";
    int width = 0, height = 0;
    std::vector<COLORREF> globalTable;  // none when empty
    std::vector<GifFrame> frames;
    bool trailer = true;
};

inline void putColourTable(Bytes& out, const std::vector<COLORREF>& table)
{
    for (COLORREF c : table) out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
}

// The size bits of a table's flags; the table has 2, 4, ... 256 entries.
inline unsigned tableSizeBits(const std::vector<COLORREF>& table)
{
    unsigned bits = 0;
    while ((2u << bits) < table.size()) ++bits;
    return bits;
}

inline Bytes gifFile(const GifPicture& picture)
{
    Bytes out(picture.version, picture.version + 6);
    put16(out, static_cast<unsigned>(picture.width));
    put16(out, static_cast<unsigned>(picture.height));
    const bool global = !picture.globalTable.empty();
    out.insert(out.end(), {static_cast<std::uint8_t>(global ? 0xF0 | tableSizeBits(picture.globalTable) : 0x70), 0, 0});
    putColourTable(out, picture.globalTable);
    for (const GifFrame& frame : picture.frames) {
        if (frame.transparentIndex >= 0) {
            out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(frame.transparentIndex)});
            out.insert(out.end(), frame.controlTail.begin(), frame.controlTail.end());
            out.push_back(0);
        }
        out.push_back(0x2C);
        put16(out, static_cast<unsigned>(frame.left));
        put16(out, static_cast<unsigned>(frame.top));
        put16(out, static_cast<unsigned>(frame.width));
        put16(out, static_cast<unsigned>(frame.height));
        const bool local = !frame.localTable.empty();
        out.push_back(static_cast<std::uint8_t>((local ? 0x80 | tableSizeBits(frame.localTable) : 0) |
                                                (frame.interlaced ? 0x40 : 0)));
        putColourTable(out, frame.localTable);
        out.push_back(static_cast<std::uint8_t>(frame.codeSize));
        const Bytes data = frame.rawData.empty() ? lzwData(frame.codeSize, frame.pixels) : frame.rawData;
        out.insert(out.end(), data.begin(), data.end());
    }
    if (picture.trailer) out.push_back(0x3B);
    return out;
}

// `count` sub-blocks of 255 bytes of `fill`.
inline Bytes subBlocks(std::size_t count, std::uint8_t fill)
{
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(255);
        out.resize(out.size() + 255, fill);
    }
    return out;
}

// The rows of a picture in the order an interlaced GIF stores them: every 8th row from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
inline std::vector<int> interlacedRows(int height)
{
    std::vector<int> rows;
    for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = first; y < height; y += step) rows.push_back(y);
    return rows;
}

// The quadrant pattern as colour indices: 0 red, 1 blue, or `other` for the bottom right.
inline Bytes quadrantIndices(int width, int height, bool interlaced = false, std::uint8_t other = 1)
{
    std::vector<int> rows;
    if (interlaced) {
        rows = interlacedRows(height);
    } else {
        for (int y = 0; y < height; ++y) rows.push_back(y);
    }
    Bytes out;
    for (int y : rows)
        for (int x = 0; x < width; ++x)
            out.push_back(x >= width / 2 && y >= height / 2 ? other : quadrant(x, y, width, height) == red ? 0 : 1);
    return out;
}

// A one-frame GIF of the quadrant pattern with a global table of red and blue.
inline GifPicture quadrantGif(int width, int height)
{
    GifPicture picture;
    picture.width = width;
    picture.height = height;
    picture.globalTable = {red, blue};
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels = quadrantIndices(width, height);
    picture.frames.push_back(frame);
    return picture;
}

inline Bytes readFile(const std::string& path)
{
    Bytes out;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return out;
    out.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!out.empty()) ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(file);
    out.resize(got);
    return out;
}

inline void writeFile(const std::string& path, const Bytes& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size()) << path;
}

// The folder that the generator filled, as a Windows path.
inline std::string generatedFolder()
{
    std::string path = "Z:" VELQUIN_TEST_PICTURES;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path + "\\";
}

inline Bytes generated(const char* name)
{
    Bytes bytes = readFile(generatedFolder() + name);
    EXPECT_FALSE(bytes.empty()) << "missing generated picture " << name;
    return bytes;
}

inline void removeTree(const std::string& folder)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// A fresh folder for one case, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder()
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        char name[MAX_PATH] = {};
        GetTempFileNameA(temp, "vlq", 0, name);
        // The folder takes the unique name without its ".tmp": a dot in the folder would
        // change how the loader reads every name inside.
        path_ = name;
        path_.resize(path_.rfind('.'));
        CreateDirectoryA(path_.c_str(), nullptr);
        DeleteFileA(name);
    }
    ~ScratchFolder() { removeTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& path() const { return path_; }

    std::string put(const std::string& name, const Bytes& bytes) const
    {
        writeFile(*this / name, bytes);
        return *this / name;
    }
    std::string folder(const std::string& name) const
    {
        CreateDirectoryA((*this / name).c_str(), nullptr);
        return *this / name;
    }

private:
    std::string path_;
};

}  // namespace test_pictures
