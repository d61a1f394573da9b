// Speed of the GIF check that runs before the decoder, on the window's thread: megabytes a
// second on a large sound GIF and on a frame made of nothing but clear codes, with the time
// of each against its goal. Prints one table.
//
//   gif_check_bench.exe [runs]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/picture/gif_check.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Either check is to end well within this, whatever the file.
constexpr double goalSeconds = 1.0;
constexpr std::size_t megabyte = std::size_t{1} << 20;

// Codes least significant bit first in sub-blocks of 255 bytes, at a width of its own.
class CodeWriter {
public:
    void put(unsigned code, int width)
    {
        bits_ |= std::uint64_t{code} << count_;
        count_ += width;
        while (count_ >= 8) {
            data_.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    std::size_t size() const { return data_.size(); }
    Bytes subBlocks()
    {
        if (count_ > 0) data_.push_back(static_cast<std::uint8_t>(bits_));
        Bytes out;
        for (std::size_t at = 0; at < data_.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, data_.size() - at);
            out.push_back(static_cast<std::uint8_t>(length));
            out.insert(out.end(), data_.begin() + static_cast<long>(at), data_.begin() + static_cast<long>(at + length));
        }
        out.push_back(0);
        return out;
    }

private:
    Bytes data_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

void put16(Bytes& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// One frame filling a screen of the given size, with a global table of 256 grey levels.
Bytes gifFile(unsigned width, unsigned height, int codeSize, const Bytes& subBlocks)
{
    Bytes out{'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width);
    put16(out, height);
    out.insert(out.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i) out.insert(out.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)});
    out.push_back(0x2C);
    for (unsigned v : {0u, 0u, width, height}) put16(out, v);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(codeSize));
    out.insert(out.end(), subBlocks.begin(), subBlocks.end());
    out.push_back(0x3B);
    return out;
}

// A large picture of noise as an encoder that never compresses writes it: one 9-bit code a
// pixel, the table started over before its codes would grow wider.
Bytes noiseGif(unsigned width, unsigned height)
{
    constexpr unsigned clear = 256;
    CodeWriter codes;
    unsigned seed = 7;
    for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
        if (i % 250 == 0) codes.put(clear, 9);
        seed = seed * 1103515245u + 12345u;
        codes.put((seed >> 16) & 0xFF, 9);
    }
    codes.put(clear + 1, 9);
    return gifFile(width, height, 8, codes.subBlocks());
}

// A frame of nothing but 3-bit clear codes, `bytes` of them.
Bytes clearCodeGif(std::size_t bytes)
{
    CodeWriter codes;
    while (codes.size() < bytes) codes.put(4, 3);
    return gifFile(640, 480, 2, codes.subBlocks());
}

double seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Case {
        const char* name;
        Bytes file;
        bool drawn;
    };
    const Case cases[] = {
        {"sound GIF, 2880 x 2880 noise", noiseGif(2880, 2880), true},
        {"frame of clear codes only", clearCodeGif(8 * megabyte), false},
    };
    std::printf("GIF check before the decoder (best of %d runs)\n", runs);
    std::printf("  %-32s %8s %10s %10s %8s %8s %s\n", "case", "MB", "MB/s", "seconds", "goal s", "ratio", "met");
    bool allMet = true;
    for (const Case& c : cases) {
        double best = 1e9;
        bool drawn = false;
        for (int run = 0; run < runs; ++run) {
            LARGE_INTEGER from{}, to{};
            QueryPerformanceCounter(&from);
            drawn = gif::drawnParts(c.file.data(), c.file.size()).frameEnd > 0;
            QueryPerformanceCounter(&to);
            best = std::min(best, seconds(from, to));
        }
        const double mb = static_cast<double>(c.file.size()) / static_cast<double>(megabyte);
        const double ratio = best / goalSeconds;
        const bool met = ratio < 1.0 && drawn == c.drawn;
        allMet = allMet && met;
        std::printf("  %-32s %8.1f %10.1f %10.4f %8.1f %7.3fx %s%s\n", c.name, mb, mb / best, best, goalSeconds, ratio,
                    met ? "yes" : "NO", drawn == c.drawn ? "" : " (wrong verdict)");
    }
    std::printf("GIF check goals %s\n", allMet ? "met" : "NOT met");
    return 0;
}
