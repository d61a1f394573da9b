#pragma once

#include <cstdint>

// An unsigned number stored in `bytes` (1 to 4) bytes, least significant first, as every file
// format the clock reads (BMP, GIF, the picture decoder's kinds, WAV) stores its numbers.
inline std::uint32_t littleEndian(const std::uint8_t* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}
