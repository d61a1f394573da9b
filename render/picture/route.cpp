// How a picture comes in, from a name to a surface: the file is opened once and held until its
// last read, its first bytes are read once and decide which reader gets it, and each reader
// reads only what the checks before it let through.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "common/late_imports.h"
#include "render/display_scale.h"
#include "render/picture/bmp_reader.h"
#include "render/picture/decoder_input.h"
#include "render/picture/file.h"
#include "render/picture/limits.h"
#include "render/picture/stream.h"
#include "render/picture/surface.h"

namespace {

constexpr std::uint8_t gifTrailer = 0x3B;

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The DPI at which the decoder measured a picture across (LOGPIXELSX) or down (LOGPIXELSY): the
// screen's for the pixels of a bitmap or an icon; a metafile's extent is its own, in any DPI.
int measuredAtDpi(IPicture* picture, int axis)
{
    SHORT type = PICTYPE_UNINITIALIZED;
    picture->get_Type(&type);
    if (type != PICTYPE_BITMAP && type != PICTYPE_ICON) return display_scale::designDpi;
    WindowDC screen(nullptr);
    return GetDeviceCaps(screen.get(), axis);
}

// The platform's decoder on what picture::decoderInput lets through of the file: one reference
// that the caller releases, or null.
IPicture* decode(PictureFile file, std::vector<std::uint8_t> head, const bmp::Headers& headers)
{
    const picture::DecoderInput input = picture::decoderInput(file, std::move(head), &headers);
    if (!input) return nullptr;
    const auto pictureDecoder = late_imports::pictureDecoder.get();
    if (!pictureDecoder) return nullptr;
    IStream* stream =
        PictureFileStream::open(std::move(file), input.parts, input.held, input.gifTrailer ? &gifTrailer : nullptr);
    if (!stream) return nullptr;

    // Not in run mode: there Wine's picture does not own its bitmaps, and a see-through GIF's
    // mask and masked copy, which no interface hands out, would outlive it. Elsewhere the flag
    // only decides whether the picture keeps a copy of the file, which goes with the picture.
    IPicture* picture = nullptr;
    const HRESULT decoded = pictureDecoder(stream, static_cast<LONG>(input.length()), FALSE, IID_IPicture,
                                           reinterpret_cast<void**>(&picture));
    stream->Release();
    return SUCCEEDED(decoded) ? picture : nullptr;
}

}  // namespace

bool PictureSurface::load(const wchar_t* name)
{
    release();
    if (IS_INTRESOURCE(name)) {
        GdiObject<HBITMAP> bitmap(static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        return bitmap && copyBitmap(bitmap.get());
    }

    // The last dot anywhere decides, also one in a folder name: ".bmp" is for the bitmap
    // readers alone, any other name for them and then the decoder.
    if (const wchar_t* extension = std::wcsrchr(name, L'.'))
        return loadFile(name, true, std::wcscmp(extension, L".bmp") != 0);

    // No extension: the name itself as a bitmap, else the first of these names that exists
    // decides, even if it fails to load.
    if (loadFile(name, true, false)) return true;
    for (const wchar_t* probe : {L".bmp", L".gif", L".jpg"}) {
        const std::wstring probed = std::wstring(name) + probe;
        if (!fileExists(probed)) continue;
        const bool asBitmap = std::wcscmp(probe, L".bmp") == 0;
        return loadFile(probed.c_str(), asBitmap, !asBitmap);
    }
    return false;
}

bool PictureSurface::loadFile(const wchar_t* path, bool asBitmap, bool decoded)
{
    PictureFile file(path);
    if (!file) return false;
    // Enough for every kind to be told by, and for a BMP's headers, parsed here once for the
    // bitmap readers and the decoder alike.
    std::vector<std::uint8_t> head(std::min(bmp::headBytes, file.size()));
    if (!file.read(0, head.data(), head.size())) return false;
    const bmp::Headers headers = bmp::parseHeaders(head.data(), head.size(), static_cast<std::int64_t>(file.size()));
    // The bitmap loader reads nothing but BMPs.
    if (asBitmap && headers.isBmp && loadBmp(file, path, headers)) return true;
    return decoded && loadDecoded(std::move(file), std::move(head), headers);
}

bool PictureSurface::loadBmp(const PictureFile& file, const wchar_t* path, const bmp::Headers& headers)
{
    if (headers.banded) {
        // Drawn straight from the open file a band at a time, so that no more than a band of it
        // is in memory beside the surface.
        if (!headers.complete || !create(headers.width, headers.rows, headers.bits)) return false;
        const bool drawn = bmp::drawInBands(dc_.get(), headers, [&file](std::size_t offset, void* into, std::size_t count) {
            return file.read(offset, into, count);
        });
        if (!drawn) release();
        return drawn;
    }
    // Of the rest, the platform's loader draws no top-down layout, and trusts the headers for
    // the size of what it reads. It opens the file by its name once more, while it is held.
    if (headers.topDown || !headers.complete) return false;
    GdiObject<HBITMAP> bitmap(static_cast<HBITMAP>(
        LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
    return bitmap && copyBitmap(bitmap.get());
}

bool PictureSurface::copyBitmap(HBITMAP bitmap)
{
    BITMAP record{};
    GetObjectA(bitmap, sizeof record, &record);
    // A surface that could not be made holds no picture, whatever its source said.
    if (!create(record.bmWidth, record.bmHeight, record.bmBitsPixel)) {
        release();
        return false;
    }
    MemoryDC source(nullptr);
    Selection selected(source.get(), bitmap);
    BitBlt(dc_.get(), 0, 0, record.bmWidth, record.bmHeight, source.get(), 0, 0, SRCCOPY);
    return true;
}

bool PictureSurface::loadDecoded(PictureFile file, std::vector<std::uint8_t> head, const bmp::Headers& headers)
{
    IPicture* picture = decode(std::move(file), std::move(head), headers);
    if (!picture) return false;

    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    const int pixelWidth =
        picture::himetricToPixels(hmWidth, measuredAtDpi(picture, LOGPIXELSX), picture::maxDecodedWidth);
    const int pixelHeight =
        picture::himetricToPixels(hmHeight, measuredAtDpi(picture, LOGPIXELSY), picture::maxDecodedHeight);

    // Below one 8-pixel step, or with an extent that runs backwards (a metafile's may), there
    // is nothing to draw, but the decoder did give a picture: the surface says so by holding none.
    const bool drawable = pixelWidth > 0 && pixelHeight > 0;
    const bool created = drawable && create(pixelWidth, pixelHeight, picture::heldBitsPerPixel);
    if (created)
        picture->Render(dc_.get(), 0, 0, pixelWidth, pixelHeight, 0, hmHeight, hmWidth, -hmHeight, nullptr);
    GdiFlush();
    picture->Release();  // with its bitmaps, which it owns (see decode)
    if (drawable && !created) {
        release();
        return false;
    }
    return true;
}
