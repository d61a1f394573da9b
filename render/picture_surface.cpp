#include "render/picture_surface.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int headerBytes = sizeof(BITMAPINFOHEADER);
constexpr int colorTableBytes = 256 * sizeof(RGBQUAD);
constexpr long himetricPerPixel = 26;
constexpr int pixelStep = 8;

// Larger blocks than this are refused before any arithmetic can overflow.
constexpr std::int64_t maxPixelBytes = 0x40000000;

bool isResourceId(const char* name) { return IS_INTRESOURCE(name); }

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::uint32_t little(const unsigned char* at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

// The platform's BMP file loader trusts the header and reads as many pixels as it declares,
// past the end of a short file (Wine faults there). So a file that says it is a BMP goes to
// it only when it holds every byte that its header declares; any other file is left for the
// loader to reject.
bool mayGoToBitmapLoader(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return true;  // the loader finds nothing either
    unsigned char head[14 + 40] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fseek(file, 0, SEEK_END);
    const std::int64_t fileSize = std::ftell(file);
    std::fclose(file);
    if (got < 2 || head[0] != 'B' || head[1] != 'M') return true;
    if (got < 14 + 12) return false;

    const std::int64_t offBits = little(head + 10, 4);
    const std::uint32_t infoSize = little(head + 14, 4);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bits = 0;
    std::uint32_t compression = BI_RGB;
    std::int64_t imageSize = 0;
    if (infoSize == 12) {
        width = static_cast<std::int16_t>(little(head + 18, 2));
        height = static_cast<std::int16_t>(little(head + 20, 2));
        bits = little(head + 24, 2);
    } else {
        if (infoSize < 40 || got < 14 + 40) return false;
        width = static_cast<std::int32_t>(little(head + 18, 4));
        height = static_cast<std::int32_t>(little(head + 22, 4));
        bits = little(head + 28, 2);
        compression = little(head + 30, 4);
        imageSize = little(head + 34, 4);
    }
    if (width <= 0 || height == 0 || bits == 0) return false;
    const std::int64_t rows = height < 0 ? -height : height;
    const std::int64_t pixelBytes =
        compression == BI_RGB || compression == BI_BITFIELDS ? ((width * bits + 31) / 32) * 4 * rows : imageSize;
    const std::int64_t pixelStart = offBits > 14 + infoSize ? offBits : 14 + infoSize;
    return fileSize >= pixelStart + pixelBytes;
}

// Drops the decoder's picture. Wine's decoder does not hand a picture loaded in run mode the
// ownership of its bitmap, so the bitmap would outlive the picture, one per load; where the
// picture owns it, it is gone by the time it is looked at.
void releasePicture(IPicture* picture)
{
    SHORT type = PICTYPE_UNINITIALIZED;
    OLE_HANDLE handle = 0;
    picture->get_Type(&type);
    picture->get_Handle(&handle);
    picture->Release();
    const auto bitmap = reinterpret_cast<HGDIOBJ>(static_cast<UINT_PTR>(handle));
    if (type == PICTYPE_BITMAP && bitmap && GetObjectType(bitmap) == OBJ_BITMAP) DeleteObject(bitmap);
}

}  // namespace

int picture::himetricToPixels(long himetric, int limit)
{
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
    width_ = newWidth;
    height_ = newHeight;
    bitsPerPixel_ = newBitsPerPixel;
    const std::int64_t rowBits = std::int64_t{newWidth} * newBitsPerPixel;
    stride_ = static_cast<int>(((rowBits + 31) / 32) * 4);
    bytesPerPixel_ = (newBitsPerPixel + 7) / 8;

    const std::int64_t pixelBytes = std::int64_t{stride_} * newHeight;
    if (newWidth <= 0 || newHeight <= 0 || pixelBytes > maxPixelBytes) return false;

    const int header = headerBytes + (newBitsPerPixel == 8 ? colorTableBytes : 0);
    memory_ = LockedGlobal(GMEM_MOVEABLE, static_cast<SIZE_T>(header + pixelBytes));
    if (!memory_) return false;
    bitmapInfo_ = static_cast<BITMAPINFO*>(memory_.address());
    bits_ = static_cast<BYTE*>(memory_.address()) + header;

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
    return previousBitmap_ != nullptr;
}

PictureSurface24::~PictureSurface24() { PictureSurface24::release(); }

void PictureSurface24::release() { PictureSurface::release(); }

bool PictureSurface24::create(int newWidth, int newHeight, int)
{
    return PictureSurface::create(newWidth, newHeight, 24);
}

bool PictureSurface::load(const char* name)
{
    release();
    if (loadBitmap(name)) return true;
    if (isResourceId(name)) return false;

    // The last dot anywhere decides, also one in a folder name.
    if (const char* extension = std::strrchr(name, '.')) {
        if (std::strcmp(extension, ".bmp") == 0) return loadBitmap(name);
        return loadPicture(name);
    }

    // No extension: the first of these names that exists decides, even if it fails to load.
    for (const char* probe : {".bmp", ".gif", ".jpg"}) {
        const std::string probed = std::string(name) + probe;
        if (!fileExists(probed)) continue;
        if (std::strcmp(probe, ".bmp") == 0) return loadBitmap(probed.c_str());
        return loadPicture(probed.c_str());
    }
    return false;
}

bool PictureSurface::loadBitmap(const char* name)
{
    GdiObject<HBITMAP> bitmap(static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bitmap && !isResourceId(name) && mayGoToBitmapLoader(name))
        bitmap.reset(static_cast<HBITMAP>(
            LoadImageA(nullptr, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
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

bool PictureSurface::loadPicture(const char* path)
{
    PictureLoader loader;
    IPicture* picture = loader.openPicture(path);
    if (!picture) return false;

    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture->get_Width(&hmWidth);
    picture->get_Height(&hmHeight);
    const int pixelWidth = picture::himetricToPixels(hmWidth, picture::maxDecodedWidth);
    const int pixelHeight = picture::himetricToPixels(hmHeight, picture::maxDecodedHeight);

    bool created = create(pixelWidth, pixelHeight, 24);
    // Below one 8-pixel step there is nothing to draw, but the decoder did give a picture:
    // the surface says so with its zero size.
    if (created)
        picture->Render(dc_.get(), 0, 0, pixelWidth, pixelHeight, 0, hmHeight, hmWidth, -hmHeight, nullptr);
    GdiFlush();
    releasePicture(picture);
    if (!created && pixelWidth > 0 && pixelHeight > 0) {
        release();
        return false;
    }
    return true;
}

IPicture* PictureLoader::openPicture(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;

    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    LockedGlobal block(GMEM_MOVEABLE | GMEM_NODISCARD, size > 0 ? static_cast<SIZE_T>(size) : 0);
    if (size <= 0 || !block) {
        std::fclose(file);
        return nullptr;
    }
    const size_t read = std::fread(block.address(), 1, static_cast<size_t>(size), file);
    std::fclose(file);
    if (read != static_cast<size_t>(size)) return nullptr;

    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block.handle(), TRUE, &stream)) || !stream) return nullptr;
    block.detach();  // the stream frees it now

    IPicture* picture = nullptr;
    const HRESULT decoded = OleLoadPicture(stream, size, TRUE, IID_IPicture, reinterpret_cast<void**>(&picture));
    stream->Release();
    return SUCCEEDED(decoded) ? picture : nullptr;
}
