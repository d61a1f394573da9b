#pragma once

#include <cstddef>
#include <cstdint>

namespace wave {

// A clip played from memory is read by its chunk sizes alone: the platform's player does not
// know where the memory ends. Sizes that run past the end are cut to what is there, so that
// a clip that declares more than its file holds plays what it has, as it does from the file.
// False when the bytes are no RIFF WAVE file at all.
bool fitChunksToSize(std::uint8_t* clip, std::size_t size);

}  // namespace wave
