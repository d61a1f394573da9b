#include "render/picture_surface.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>

#include "common/late_imports.h"
#include "render/bmp_structure.h"
#include "render/decoder_input.h"
#include "render/picture_file.h"
#include "render/picture_stream.h"

namespace {

constexpr int headerBytes = sizeof(BITMAPINFOHEADER);
constexpr int colorTableBytes = 256 * sizeof(RGBQUAD);
constexpr long himetricPerPixel = 26;
constexpr int himetricPerInch = 2540;
constexpr int pixelStep = 8;
constexpr std::uint8_t gifTrailer = 0x3B;

bool isResourceId(const wchar_t* name) { return IS_INTRESOURCE(name); }

// The DPI at which the decoder measured a picture across (LOGPIXELSX) or down (LOGPIXELSY): the
// screen's for the pixels of a bitmap or an icon; a metafile's extent is its own, in any DPI.
int measuredAtDpi(IPicture* picture, int axis)
{
    SHORT type = PICTYPE_UNINITIALIZED;
    picture->get_Type(&type);
    if (type != PICTYPE_BITMAP && type != PICTYPE_ICON) return picture::referenceDpi;
    WindowDC screen(nullptr);
    return GetDeviceCaps(screen.get(), axis);
}

bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The headers of a file whose first bytes could be read; nothing at all otherwise.
bool readBmpHeaders(const PictureFile& file, bmp::Headers& headers)
{
    std::uint8_t head[bmp::headBytes] = {};
    const std::size_t got = std::min(sizeof head, file.size());
    if (!file.read(0, head, got)) return false;
    headers = bmp::parseHeaders(head, got, static_cast<std::int64_t>(file.size()));
    return true;
}

// Draws a BMP file that the platform's DIB drawing reads straight from the open file, a band
// at a time, so that no more than a band of it is in memory beside the surface.
bool drawBmpInBands(HDC dc, const bmp::Headers& headers, const PictureFile& file)
{
    return bmp::drawInBands(dc, headers, [&file](std::size_t offset, void* into, std::size_t count) {
        return file.read(offset, into, count);
    });
}

}  // namespace

int picture::himetricToPixels(long himetric, int dpi, int limit)
{
    // The decoder gives MulDiv(pixels, 2540, dpi); its pixels come back exactly, and go over to
    // the extent it gives them at 96 DPI, so every screen gets the sizes that 96 DPI gets.
    if (dpi > 0 && dpi != referenceDpi)
        himetric = MulDiv(MulDiv(himetric, dpi, himetricPerInch), himetricPerInch, referenceDpi);
    const long pixels = ((himetric / himetricPerPixel) / pixelStep) * pixelStep;
    return pixels > limit ? limit : static_cast<int>(pixels);
}

PictureSurface::~PictureSurface() { PictureSurface::release(); }

void PictureSurface::release()
{
    if (dc_ && previousBitmap_) SelectObject(dc_.get(), previousBitmap_);
    section_.reset();
    dc_.reset();
    memory_.reset();
    bitmapInfo_ = nullptr;
    bits_ = nullptr;
    previousBitmap_ = nullptr;
    stride_ = bytesPerPixel_ = width_ = height_ = bitsPerPixel_ = 0;
}

bool PictureSurface::create(int newWidth, int newHeight, int newBitsPerPixel)
{
    // Checked in 64 bits before anything is narrowed: a row of 2^31 pixels at 32 bits does not
    // fit an int.
    if (newWidth <= 0 || newHeight <= 0 || newBitsPerPixel <= 0 || newBitsPerPixel > picture::maxBitsPerPixel) return false;
    const std::int64_t stride = picture::rowBytes(newWidth, newBitsPerPixel);
    // Checked by division, before the product can overflow.
    if (stride > picture::maxPixelBytes / newHeight) return false;
    const std::int64_t pixelBytes = stride * newHeight;

    // The header and colour table only: the DIB section allocates the pixels itself.
    const int header = headerBytes + (newBitsPerPixel == 8 ? colorTableBytes : 0);
    memory_ = LockedGlobal(GMEM_MOVEABLE, static_cast<SIZE_T>(header));
    if (!memory_) return false;
    bitmapInfo_ = static_cast<BITMAPINFO*>(memory_.address());

    BITMAPINFOHEADER& info = bitmapInfo_->bmiHeader;
    info = BITMAPINFOHEADER{};
    info.biSize = headerBytes;
    info.biWidth = newWidth;
    info.biHeight = newHeight;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(newBitsPerPixel);
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(pixelBytes);

    WindowDC screen(nullptr);
    dc_ = MemoryDC(screen.get());
    section_.reset(CreateDIBSection(screen.get(), bitmapInfo_, DIB_RGB_COLORS, &bits_, nullptr, 0));
    previousBitmap_ = dc_ && section_ ? SelectObject(dc_.get(), section_.get()) : nullptr;
    if (!previousBitmap_) return false;

    // Only a surface that holds pixels says how large it is.
    width_ = newWidth;
    height_ = newHeight;
    bitsPerPixel_ = newBitsPerPixel;
    stride_ = static_cast<int>(stride);
    bytesPerPixel_ = (newBitsPerPixel + 7) / 8;
    return true;
}

void PictureSurface::swap(PictureSurface& other) noexcept
{
    std::swap(dc_, other.dc_);
    std::swap(section_, other.section_);
    std::swap(bitmapInfo_, other.bitmapInfo_);
    std::swap(bits_, other.bits_);
    std::swap(previousBitmap_, other.previousBitmap_);
    std::swap(memory_, other.memory_);
    std::swap(stride_, other.stride_);
    std::swap(bytesPerPixel_, other.bytesPerPixel_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(bitsPerPixel_, other.bitsPerPixel_);
}

PictureSurface24::~PictureSurface24() { PictureSurface24::release(); }

void PictureSurface24::release() { PictureSurface::release(); }

bool PictureSurface24::create(int newWidth, int newHeight, int)
{
    return PictureSurface::create(newWidth, newHeight, 24);
}

bool PictureSurface::load(const wchar_t* name)
{
    release();
    if (loadBitmap(name)) return true;
    if (isResourceId(name)) return false;

    // The last dot anywhere decides, also one in a folder name.
    if (const wchar_t* extension = std::wcsrchr(name, L'.')) {
        if (std::wcscmp(extension, L".bmp") == 0) return loadBitmap(name);
        return loadPicture(name);
    }

    // No extension: the first of these names that exists decides, even if it fails to load.
    for (const wchar_t* probe : {L".bmp", L".gif", L".jpg"}) {
        const std::wstring probed = std::wstring(name) + probe;
        if (!fileExists(probed)) continue;
        if (std::wcscmp(probe, L".bmp") == 0) return loadBitmap(probed.c_str());
        return loadPicture(probed.c_str());
    }
    return false;
}

bool PictureSurface::loadBitmap(const wchar_t* name)
{
    GdiObject<HBITMAP> bitmap(static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bitmap && !isResourceId(name)) {
        // Held open while the platform's loader opens it once more by name.
        const PictureFile file(name);
        if (!file) return false;
        bmp::Headers headers;
        if (!readBmpHeaders(file, headers)) return false;
        if (headers.banded) {
            if (!headers.complete) return false;
            if (!create(headers.width, headers.rows, headers.bits) || !drawBmpInBands(dc_.get(), headers, file)) {
                release();
                return false;
            }
            return true;
        }
        // Of the rest, the platform's loader draws no top-down layout.
        if (headers.topDown) return false;
        if (bmp::mayGoToBitmapLoader(headers))
            bitmap.reset(static_cast<HBITMAP>(
                LoadImageW(nullptr, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
    }
    if (!bitmap) return false;

    BITMAP record{};
    GetObjectA(bitmap.get(), sizeof record, &record);
    // A surface that could not be made holds no picture, whatever its source said.
    if (!create(record.bmWidth, record.bmHeight, record.bmBitsPixel)) {
        release();
        return false;
    }

    MemoryDC source(nullptr);
    {
        Selection selected(source.get(), bitmap.get());
        BitBlt(dc_.get(), 0, 0, record.bmWidth, record.bmHeight, source.get(), 0, 0, SRCCOPY);
    }
    return true;
}

bool PictureSurface::loadPicture(const wchar_t* path)
{
    PictureLoader loader;
    IPicture* picture = loader.openPicture(path);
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
    const bool created = drawable && create(pixelWidth, pixelHeight, 24);
    if (created)
        picture->Render(dc_.get(), 0, 0, pixelWidth, pixelHeight, 0, hmHeight, hmWidth, -hmHeight, nullptr);
    GdiFlush();
    picture->Release();  // with its bitmaps, which it owns (see openPicture)
    if (drawable && !created) {
        release();
        return false;
    }
    return true;
}

IPicture* PictureLoader::openPicture(const wchar_t* path)
{
    PictureFile file(path);
    if (!file) return nullptr;
    const picture::DecoderInput input = picture::decoderInput(file);
    if (!input) return nullptr;

    const auto pictureDecoder = late_imports::pictureDecoder.get();
    if (!pictureDecoder) return nullptr;
    IStream* stream = PictureFileStream::open(std::move(file), input.parts, input.held,
                                              input.gifTrailer ? &gifTrailer : nullptr);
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
