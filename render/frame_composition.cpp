#include "app/clock_app.h"
#include "render/picture/limits.h"
#include "voice/announcer.h"

void ClockApp::renderFrame()
{
    const RECT frame{0, 0, width, height};
    const RECT faceArea = frame;
    if (!compositingBitmap) return;

    const HDC dc = compositingDC.get();
    if (background.holdsPicture()) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, frame.left, frame.top, frame.right, frame.bottom, 0, 0, background.width(),
                      background.height(), background.bits(), background.bitmapInfo(), DIB_RGB_COLORS, SRCCOPY);
    } else {
        // With no picture the clock still tells the time, over black.
        PatBlt(dc, frame.left, frame.top, frame.right, frame.bottom, BLACKNESS);
    }
    if (clockType == clock_layout::digitalClockType)
        digitalFace.draw(dc, faceArea);
    else
        analogFace.draw(dc, faceArea);
    button.draw(dc, frame);

    {
        WindowDC window(mainWindowHandle);
        BitBlt(window.get(), 0, 0, frame.right, frame.bottom, dc, 0, 0, SRCCOPY);
    }
    GdiFlush();

    if (!firstFrameDone) {
        // Tried once per run, whether or not an announcement is already speaking.
        firstFrameDone = true;
        startAnnouncement(greetingAnnouncement);
    }
}

bool ClockApp::setBackground(const wchar_t* path)
{
    background.load(path);
    return showBackground();
}

bool ClockApp::showBackground()
{
    if (!background.holdsPicture()) return false;
    if (background.bitmapInfo()) makeCompositingSurface(background.bitmapInfo()->bmiHeader);
    return true;
}

void ClockApp::makeCompositingSurface(const BITMAPINFOHEADER& pictureFormat)
{
    if (!compositingDC) return;
    WindowDC screen(nullptr);
    // The picture's format at the frame's size, whatever the picture's: on a smaller surface
    // the stretch, the face and the button would be cut off at the picture's edges.
    BITMAPINFO frameFormat{};
    BITMAPINFOHEADER& header = frameFormat.bmiHeader;
    header = pictureFormat;
    header.biWidth = width;
    header.biHeight = height;
    header.biSizeImage = static_cast<DWORD>(picture::rowBytes(header.biWidth, header.biBitCount) * header.biHeight);
    GdiObject<HBITMAP> surface(CreateDIBSection(screen.get(), &frameFormat, DIB_RGB_COLORS, nullptr, nullptr, 0));
    if (!surface) return;
    const HGDIOBJ displaced = SelectObject(compositingDC.get(), surface.get());
    // The first surface displaces the context's own bitmap, which is kept for the exit; later
    // ones displace their predecessor, which is freed here.
    if (!compositingBitmap) compositingPreviousBitmap = displaced;
    compositingBitmap = std::move(surface);
}
