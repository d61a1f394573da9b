#pragma once

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdint>
#include <vector>

#include "common/win_handles.h"
#include "render/picture/decoder_input.h"
#include "render/picture/file.h"
#include "render/picture/limits.h"
#include "render/picture/refusal.h"

// An off-screen picture: a DIB section selected into a memory device context of its own,
// described by a BITMAPINFOHEADER at the start of a locked global block.
class PictureSurface {
public:
    PictureSurface() = default;
    virtual ~PictureSurface();
    PictureSurface(const PictureSurface&) = delete;
    PictureSurface& operator=(const PictureSurface&) = delete;

    virtual void release();
    // Expects an empty surface. A surface that could not be made keeps size 0.
    virtual bool create(int newWidth, int newHeight, int newBitsPerPixel);

    // Trades pictures with another surface, handles and all.
    void swap(PictureSurface& other) noexcept;

    // A file path, or a bitmap resource id made with MAKEINTRESOURCE. Paths are wide all the
    // way to the file, so that a picture of any name loads on any system code page.
    bool load(const wchar_t* name);
    // Why the last load gave no picture; none after one that did.
    picture::Refusal refusal() const { return refusal_; }

    // A size of 0 or less is no picture, whatever the source said.
    bool holdsPicture() const { return width_ > 0 && height_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    int bytesPerPixel() const { return bytesPerPixel_; }
    int bitsPerPixel() const { return bitsPerPixel_; }
    const BITMAPINFO* bitmapInfo() const { return bitmapInfo_; }
    const void* bits() const { return bits_; }
    HDC dc() const { return surface_.dc(); }

private:
    // The steps of load, in the order it takes them (render/picture/route.cpp).
    picture::Refusal route(const wchar_t* name);
    picture::Refusal loadFile(const wchar_t* path, bool bitmapOnly);
    picture::Refusal loadBmp(const PictureFile& file, const picture::Identified& identified);
    picture::Refusal loadDecoded(PictureFile file, const picture::DecoderInput& input);
    bool copyBitmap(HBITMAP bitmap);

    DibContext surface_;
    BITMAPINFO* bitmapInfo_ = nullptr;
    void* bits_ = nullptr;
    LockedGlobal memory_;
    int stride_ = 0;
    int bytesPerPixel_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bitsPerPixel_ = 0;
    picture::Refusal refusal_ = picture::Refusal::none;
};

// Every picture of the clock: whatever the source's depth, stored at picture::heldBitsPerPixel.
class PictureSurface24 : public PictureSurface {
public:
    ~PictureSurface24() override;
    void release() override;
    bool create(int newWidth, int newHeight, int ignoredBitsPerPixel) override;
};

namespace picture {

// A decoded picture's pixel side from its HIMETRIC extent (0.01 mm, which the decoder measures
// at the screen's DPI): the extent at 96 DPI, the size it gets on every screen, 26 units a pixel, whole 8-pixel steps, clamped to
// the given limit.
int himetricToPixels(long himetric, int dpi, int limit);

}  // namespace picture
