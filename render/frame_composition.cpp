#include "app/clock_app.h"
#include "render/picture/limits.h"
#include "voice/announcer.h"

void ClockApp::renderFrame()
{
    const RECT frame{0, 0, width, height};
    const RECT faceArea = frame;
    if (!compositing.section()) return;

    const HDC dc = compositing.dc();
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
    // The picture's format at the frame's size, whatever the picture's: on a smaller surface
    // the stretch, the face and the button would be cut off at the picture's edges.
    BITMAPINFO frameFormat{};
    BITMAPINFOHEADER& header = frameFormat.bmiHeader;
    header = pictureFormat;
    header.biWidth = width;
    header.biHeight = height;
    header.biSizeImage = static_cast<DWORD>(picture::rowBytes(header.biWidth, header.biBitCount) * header.biHeight);
    // In place of the one before, which goes; when it cannot be made, the one before stays.
    compositing.select(&frameFormat);
}
