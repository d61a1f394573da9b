#pragma once

// Picture files for the rendering cases: BMPs written here, GIFs and JPEGs from
// tools/make_test_pictures.py, all laid out in a scratch folder of the case's own.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_pictures {

using Bytes = std::vector<std::uint8_t>;
// The colour of a pixel, as a COLORREF, from its top-left-based position.
using Painter = std::function<COLORREF(int x, int y)>;

inline constexpr COLORREF red = RGB(0xFF, 0, 0);
inline constexpr COLORREF blue = RGB(0, 0, 0xFF);

// The pattern of every generated picture: a red top-left quadrant, blue elsewhere, so that
// a mirrored, flipped or partial picture shows.
inline COLORREF quadrant(int x, int y, int width, int height)
{
    return x < width / 2 && y < height / 2 ? red : blue;
}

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

// A bottom-up BMP file at 24 bits, or at 8 bits with a palette of the distinct colours used.
inline Bytes bmpFile(int width, int height, int bits, const Painter& paint)
{
    const int stride = ((width * bits + 31) / 32) * 4;
    std::vector<COLORREF> palette;
    Bytes pixels;
    for (int y = height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            const COLORREF c = paint(x, y);
            if (bits == 24) {
                row.insert(row.end(), {GetBValue(c), GetGValue(c), GetRValue(c)});
            } else {
                size_t index = 0;
                while (index < palette.size() && palette[index] != c) ++index;
                if (index == palette.size()) palette.push_back(c);
                row.push_back(static_cast<std::uint8_t>(index));
            }
        }
        row.resize(static_cast<size_t>(stride), 0);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    const std::uint32_t colours = bits == 8 ? 256 : 0;
    const std::uint32_t offset = 14 + 40 + colours * 4;
    Bytes out{'B', 'M'};
    put32(out, offset + static_cast<std::uint32_t>(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, static_cast<unsigned>(bits));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(pixels.size()));
    put32(out, 0);
    put32(out, 0);
    put32(out, colours);
    put32(out, 0);
    for (std::uint32_t i = 0; i < colours; ++i) {
        const COLORREF c = i < palette.size() ? palette[i] : 0;
        out.insert(out.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

inline Bytes quadrantBmp(int width, int height, int bits)
{
    return bmpFile(width, height, bits, [=](int x, int y) { return quadrant(x, y, width, height); });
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
