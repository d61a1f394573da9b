#pragma once

#include <cstddef>
#include <cstdint>

// What the clock takes of a picture at most, each limit here alone, and the DIB row formula
// that they are reckoned with.
namespace picture {

// The largest picture file the clock reads: several times any photograph's, and what a stored
// path can make the clock read into memory at most.
inline constexpr std::int64_t maxFileBytes = 64 * 1024 * 1024;

// The most pixel bytes a surface holds: at 24 bits a pixel a BMP of few bits a pixel would take
// many times its file, 24 times at 1 bit. Less than the largest picture file by room for what
// loading takes beside the pixels (a band of the file, the platform's working memory), so that
// no picture costs more than a picture file may be.
inline constexpr std::int64_t maxPixelBytes = maxFileBytes - 1024 * 1024;

// The most length headers skipped before a picture, as the decoder skips any number: a file
// has one, if any, and each is read on its own, where a file may hold millions.
inline constexpr std::size_t maxLengthHeaders = 16;

// The most pixels a picture for the decoder may declare (8192 x 8192): the decoder takes about
// 11 bytes a pixel while decoding, whatever the file's size, and a 32-bit program has 2 GB. A
// phone's photograph of 48 or 64 megapixels is within it.
inline constexpr std::uint64_t maxDecodedPixels = std::uint64_t{1} << 26;

// A decoded picture is drawn at most this large.
inline constexpr int maxDecodedWidth = 640;
inline constexpr int maxDecodedHeight = 480;

// A JPEG segment's content longer than this is left in the file, for the decoder to read there:
// it goes by the segment's length, which is held, and a comment or an embedded thumbnail would
// otherwise be in memory twice. Shorter ones are held with what surrounds them.
inline constexpr std::size_t heldJpegSegmentBytes = 4 * 1024;

// The most bytes of a JPEG held apart for the decoder on the way to its frame header: the short
// segments before it (a real photograph's take a few kilobytes), held besides the copy of the
// file that the decoder makes.
inline constexpr std::size_t maxHeldJpegBytes = 1024 * 1024;

// The most bytes of a BMP file read at once when it is drawn in bands, unless a row is larger.
inline constexpr std::size_t bandBytes = 64 * 1024;

// The most moves that the runs of a run-length BMP may make. The platform's drawing cuts the
// picture into pieces at each move and joins them one by one, each time over the pieces of the
// lines joined before, so its time grows with their square: 65,536 in one row took 17 s, these
// a third of a second.
inline constexpr std::size_t maxRunMoves = 16384;

// No DIB layout has more.
inline constexpr int maxBitsPerPixel = 32;

// No colour table is drawn with more entries: all that a pixel of 8 bits can name.
inline constexpr int maxColours = 256;

// The depth the clock holds its pictures at, whatever their source's; a decoded picture is
// drawn at it on any surface.
inline constexpr int heldBitsPerPixel = 24;

// Bytes of one pixel row of a DIB: whole 32-bit words.
inline constexpr std::int64_t rowBytes(std::int64_t width, int bitsPerPixel)
{
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// Whether a surface of this size and depth holds at most maxPixelBytes: checked by division,
// before a product can overflow (a row of 2^31 pixels at 32 bits does not fit an int).
inline constexpr bool fitsSurface(std::int64_t width, std::int64_t rows, int bitsPerPixel)
{
    return width > 0 && rows > 0 && bitsPerPixel > 0 && bitsPerPixel <= maxBitsPerPixel &&
           rowBytes(width, bitsPerPixel) <= maxPixelBytes / rows;
}

}  // namespace picture
