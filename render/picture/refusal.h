#pragma once

// Why a picture was not taken: every gate of the picture route says which of these stopped it,
// so that a refused file says why, and a test of one can tell a refusal from another.
namespace picture {

enum class Refusal {
    none,
    // The file.
    notOpened,     // no regular file of 1 byte up to the file limit at that name
    readFailed,    // the file gave fewer bytes than asked: it changed, or the disk failed
    unknownKind,   // no kind that a reader takes
    notABmp,       // a name for the bitmap readers alone, of a file that holds no BMP
    forBitmapReaders,  // a BMP, whatever its name: the bitmap readers alone draw one
    noRoom,        // the memory for it could not be had
    // A BMP.
    bmpHeaders,    // headers cut short, or of no size or depth that a DIB has
    bmpIncomplete, // fewer bytes than its headers declare
    bmpLayout,     // a layout that no DIB call here draws
    bmpPixels,     // more pixels than a surface may hold
    bmpRuns,       // runs that move more often than the platform draws in good time
    drawFailed,    // the platform would not draw it
    // What the decoder is given.
    declaredPixels,  // a JPEG's or PNG's header declares none, or more than the decoder may take
    jpegNoFrame,     // a JPEG whose frame header is cut short, or comes after a scan or the end
    jpegHeaders,     // a JPEG with more short segments before its frame header than are held
    pngNoHeader,     // a PNG whose first chunk is not its header
    iconDirectory,   // an icon directory cut short, or naming an image outside the file
    // A GIF's first frame.
    gifHeader,       // not GIF87a or GIF89a, or its logical screen is cut short
    gifScreen,       // a logical screen of more pixels than the decoder may take
    gifBlocks,       // a colour table or a block before the first frame is cut short, or no frame
    gifFrame,        // a first frame that is empty, outside the screen or has no colour table
    gifCodeSize,     // an LZW minimum code size outside 2 to 11
    gifData,         // LZW data that does not give the frame all its pixels
    // The decoder.
    noDecoder,       // the platform's decoder could not be had
    decoderRefused,  // the decoder gave no picture
};

}  // namespace picture
