#pragma once

#include <cstddef>
#include <cstdint>

// The structure of a GIF file, checked before the platform's decoder sees it. That decoder
// reads address 0 for a frame without any colour table, and keeps everything it allocated
// when it gives up halfway through a file; so only files that it reads to the end without
// an error may reach it.
namespace gif {

// The decoder holds every frame at one byte a pixel at once; more than this together is
// refused, so that running out of memory halfway cannot happen.
inline constexpr std::uint64_t maxHeldPixels = std::uint64_t{1} << 28;

// True for a GIF87a or GIF89a file whose header, logical screen, colour tables and every
// block up to the trailer are complete, whose frames lie inside the screen, are not empty
// and decode to all their pixels from LZW data of a minimum code size 2 to 8, and whose
// first frame has a colour table to be drawn with. The check's work grows with the file's
// size alone; `tableWrites`, when given, receives how many entries of the code table it wrote.
bool isWellFormed(const std::uint8_t* bytes, std::size_t size, std::uint64_t* tableWrites = nullptr);

}  // namespace gif
