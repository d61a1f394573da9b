#include "render/picture/surface.h"

#include <cstdint>
#include <utility>

#include "common/display_scale.h"
#include "render/picture/limits.h"

namespace {

constexpr int headerBytes = sizeof(BITMAPINFOHEADER);
constexpr long himetricPerPixel = 26;
constexpr int himetricPerInch = 2540;
constexpr int pixelStep = 8;

}  // namespace

int picture::himetricToPixels(long himetric, int dpi, int limit)
{
    // The decoder gives MulDiv(pixels, 2540, dpi); its pixels come back exactly, and go over to
    // the extent it gives them at 96 DPI, so every screen gets the sizes that 96 DPI gets.
    if (dpi > 0 && dpi != display_scale::designDpi)
        himetric = MulDiv(MulDiv(himetric, dpi, himetricPerInch), himetricPerInch, display_scale::designDpi);
    const long pixels = ((himetric / himetricPerPixel) / pixelStep) * pixelStep;
    return pixels > limit ? limit : static_cast<int>(pixels);
}

PictureSurface::~PictureSurface() { PictureSurface::release(); }

void PictureSurface::release()
{
    surface_.reset();
    memory_.reset();
    bitmapInfo_ = nullptr;
    bits_ = nullptr;
    stride_ = bytesPerPixel_ = width_ = height_ = bitsPerPixel_ = 0;
}

bool PictureSurface::create(int newWidth, int newHeight, int newBitsPerPixel)
{
    if (!picture::fitsSurface(newWidth, newHeight, newBitsPerPixel)) return false;
    const std::int64_t stride = picture::rowBytes(newWidth, newBitsPerPixel);
    const std::int64_t pixelBytes = stride * newHeight;

    // The header and colour table only: the DIB section allocates the pixels itself, and reads
    // a table of every colour that a pixel of up to 8 bits can name.
    const int colours = newBitsPerPixel <= 8 ? 1 << newBitsPerPixel : 0;
    const int header = headerBytes + colours * static_cast<int>(sizeof(RGBQUAD));
    memory_ = LockedGlobal(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(header));
    if (!memory_) return false;
    bitmapInfo_ = static_cast<BITMAPINFO*>(memory_.address());
    // Greys from black to white: what such a surface holds is drawn into it by index.
    for (int i = 0; i < colours; ++i) {
        const auto grey = static_cast<BYTE>(colours > 1 ? i * 255 / (colours - 1) : 0);
        bitmapInfo_->bmiColors[i] = RGBQUAD{grey, grey, grey, 0};
    }

    BITMAPINFOHEADER& info = bitmapInfo_->bmiHeader;
    info = BITMAPINFOHEADER{};
    info.biSize = headerBytes;
    info.biWidth = newWidth;
    info.biHeight = newHeight;
    info.biPlanes = 1;
    info.biBitCount = static_cast<WORD>(newBitsPerPixel);
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(pixelBytes);

    if (!surface_.open(nullptr) || !surface_.select(bitmapInfo_, &bits_)) return false;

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
    surface_.swap(other.surface_);
    std::swap(bitmapInfo_, other.bitmapInfo_);
    std::swap(bits_, other.bits_);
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
    return PictureSurface::create(newWidth, newHeight, picture::heldBitsPerPixel);
}
