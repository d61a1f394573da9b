// How a picture comes in, from a name to a surface: the file is opened once and held until its
// last read, its first bytes are read once and decide which reader gets it, and each reader
// reads only what the checks before it let through.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "common/display_scale.h"
#include "common/late_imports.h"
#include "render/picture/bmp_reader.h"
#include "render/picture/decoder_input.h"
#include "render/picture/file.h"
#include "render/picture/limits.h"
#include "render/picture/refusal.h"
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

// The platform's decoder on what picture::decoderInput let through of the file; no picture
// and why when it gives none.
ComReference<IPicture> decode(PictureFile file, const picture::DecoderInput& input, picture::Refusal& why)
{
    ComReference<IPicture> picture;
    const auto pictureDecoder = late_imports::pictureDecoder.get();
    if (!pictureDecoder) {
        why = picture::Refusal::noDecoder;
        return picture;
    }
    ComReference<IStream> stream(PictureFileStream::open(std::move(file), input.parts, input.held,
                                                         input.gifTrailer ? &gifTrailer : nullptr, input.heldAt));
    if (!stream) {
        why = picture::Refusal::noRoom;
        return picture;
    }
    // Not in run mode: there Wine's picture does not own its bitmaps, and a see-through GIF's
    // mask and masked copy, which no interface hands out, would outlive it. Elsewhere the flag
    // only decides whether the picture keeps a copy of the file, which goes with the picture.
    const HRESULT decoded = pictureDecoder(stream.get(), static_cast<LONG>(input.length()), FALSE, IID_IPicture,
                                           reinterpret_cast<void**>(picture.receive()));
    if (FAILED(decoded)) {
        picture.reset();
        why = picture::Refusal::decoderRefused;
    }
    return picture;
}

// Whether a name's extension, from its last dot, is ".bmp" in any case.
bool namesABitmap(const wchar_t* extension) { return _wcsicmp(extension, L".bmp") == 0; }

}  // namespace

bool PictureSurface::load(const wchar_t* name)
{
    release();
    refusal_ = route(name);
    if (refusal_ != picture::Refusal::none) release();
    return refusal_ == picture::Refusal::none;
}

picture::Refusal PictureSurface::route(const wchar_t* name)
{
    using picture::Refusal;
    if (IS_INTRESOURCE(name)) {
        GdiObject<HBITMAP> bitmap(static_cast<HBITMAP>(
            LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        if (!bitmap) return Refusal::notOpened;
        return copyBitmap(bitmap.get()) ? Refusal::none : Refusal::noRoom;
    }

    // The last dot anywhere decides, also one in a folder name: ".bmp", in any case, is for the
    // bitmap readers alone; any other name is for whichever reader its bytes say.
    if (const wchar_t* extension = std::wcsrchr(name, L'.')) return loadFile(name, namesABitmap(extension));

    // No extension: the name itself as a bitmap, else the first of these names that exists
    // decides, even if it fails to load. A file there that could be opened but not read ends
    // the load: nothing is read after a failed read.
    const Refusal itself = loadFile(name, true);
    if (itself == Refusal::none || itself == Refusal::readFailed) return itself;
    for (const wchar_t* probe : {L".bmp", L".gif", L".jpg"}) {
        const std::wstring probed = std::wstring(name) + probe;
        if (!fileExists(probed)) continue;
        return loadFile(probed.c_str(), namesABitmap(probe));
    }
    return itself;
}

picture::Refusal PictureSurface::loadFile(const wchar_t* path, bool bitmapOnly)
{
    using picture::Refusal;
    PictureFile file(path);
    if (!file) return Refusal::notOpened;
    // The kind, told once from the first bytes, which are kept as they were read: a BMP goes to
    // the bitmap readers under any name, and a name for them takes nothing else.
    picture::Identified identified = picture::identify(file);
    if (identified.why != Refusal::none) return identified.why;
    if (identified.kind == picture::Kind::bmp) return loadBmp(file, identified);
    if (bitmapOnly) return Refusal::notABmp;
    const picture::DecoderInput input = picture::decoderInput(file, std::move(identified));
    if (!input) return input.why;
    return loadDecoded(std::move(file), input);
}

picture::Refusal PictureSurface::loadBmp(const PictureFile& file, const picture::Identified& identified)
{
    using picture::Refusal;
    const bmp::Headers headers =
        bmp::parseHeaders(identified.head(), identified.headSize(), static_cast<std::int64_t>(identified.length));
    const Refusal judged = bmp::judge(headers);
    if (judged != Refusal::none) return judged;
    // Its pixels were judged to fit: a surface that cannot be made now is one without room.
    if (!create(headers.width, static_cast<int>(headers.rows), headers.bits)) return Refusal::noRoom;
    // Drawn from the open file, the headers as they were judged: a band at a time where the
    // layout allows, so that no more than a band of it is in memory beside the surface.
    const std::size_t begin = identified.begin;
    return bmp::draw(dc(), headers, [&file, begin](std::size_t offset, void* into, std::size_t count) {
        return offset <= SIZE_MAX - begin && file.read(begin + offset, into, count);
    });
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
    BitBlt(dc(), 0, 0, record.bmWidth, record.bmHeight, source.get(), 0, 0, SRCCOPY);
    return true;
}

picture::Refusal PictureSurface::loadDecoded(PictureFile file, const picture::DecoderInput& input)
{
    picture::Refusal why = picture::Refusal::none;
    const ComReference<IPicture> picture = decode(std::move(file), input, why);
    if (!picture) return why;

    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    const int pixelWidth =
        picture::himetricToPixels(hmWidth, measuredAtDpi(picture.get(), LOGPIXELSX), picture::maxDecodedWidth);
    const int pixelHeight =
        picture::himetricToPixels(hmHeight, measuredAtDpi(picture.get(), LOGPIXELSY), picture::maxDecodedHeight);

    // Below one 8-pixel step, or with an extent that runs backwards (a metafile's may), there
    // is nothing to draw, but the decoder did give a picture: the surface says so by holding none.
    const bool drawable = pixelWidth > 0 && pixelHeight > 0;
    const bool created = drawable && create(pixelWidth, pixelHeight, picture::heldBitsPerPixel);
    if (created)
        picture->Render(dc(), 0, 0, pixelWidth, pixelHeight, 0, hmHeight, hmWidth, -hmHeight, nullptr);
    GdiFlush();
    // The picture goes with its bitmaps, which it owns (see decode), when its reference does.
    return drawable && !created ? picture::Refusal::noRoom : picture::Refusal::none;
}
