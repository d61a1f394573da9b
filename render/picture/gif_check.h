#pragma once

#include <cstddef>
#include <cstdint>

#include "render/picture/refusal.h"

// The structure of a GIF file, checked before the platform's decoder sees it. That decoder
// reads address 0 for a frame without any colour table, keeps everything it allocated when
// it gives up halfway through a file, and reads every frame although only the first is drawn;
// so it is given the first frame alone, and only one that it reads to its end without an error.
namespace gif {

// The parts of a GIF that the decoder is given, in file order, with a trailer behind them: the
// header, logical screen and global colour table; the first graphic control extension of the
// standard size before the first frame that makes a colour see-through, if there is one, as its
// first sub-block and the zero that closes its chain (what follows that sub-block the decoder
// would keep like any other block's); and that frame. Nothing else draws: comments and
// application extensions the decoder only keeps, at several times their size.
struct DrawnParts {
    std::size_t screenEnd = 0;  // from the start
    std::size_t controlBegin = 0;
    std::size_t controlEnd = 0;  // equal to controlBegin when there is none
    std::size_t controlCloser = 0;  // the zero closing the control's sub-blocks
    std::size_t frameBegin = 0;
    std::size_t dataBegin = 0;  // the frame's LZW data: after its descriptor, table and code size
    std::size_t frameEnd = 0;
    picture::Refusal why = picture::Refusal::none;  // what refused the file, when it was refused
};

// The drawn parts of a GIF87a or GIF89a file whose logical screen has at most
// picture::maxDecodedPixels (the decoder makes a picture of the screen's size and holds the
// frame at one byte a pixel besides), whose header, logical screen, colour tables and
// blocks up to the end of its first frame are complete, and whose first frame lies inside the
// screen, is not empty, has a colour table to be drawn with and decodes to all its pixels from
// LZW data of a minimum code size 2 to 11. All 0 for any other file, with why it was refused.
// Nothing after the first frame is read. The check's work grows with the file's size alone;
// `tableWrites`, when given, receives how many entries of the code table it wrote.
DrawnParts drawnParts(const std::uint8_t* bytes, std::size_t size, std::uint64_t* tableWrites = nullptr);

}  // namespace gif
