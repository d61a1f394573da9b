/*
 * Draws a two-state picture button scaled to the frame it sits in. load() fills both pictures and
 * takes the button's size from the raised one; draw() and areaIn() then scale the stored design
 * position with the same calls, so the picture's corner and the reported area's corner agree.
 */
#include "render/sprite_button.h"

#include <new>

#include "common/display_scale.h"

SpriteButton::~SpriteButton() { SpriteButton::release(); }

// Clears the base's pressed flag along with the pictures and position, so a reloaded button starts
// raised at 0, 0.
void SpriteButton::release()
{
    ButtonBase::release();
    pictures[0].reset();
    pictures[1].reset();
    setPosition(0, 0);
}

bool SpriteButton::load(int raisedId, int pressedId)
{
    // Also resets the position, so setPosition() has to come after load(), not before.
    release();
    const int ids[2] = {raisedId, pressedId};
    for (int i = 0; i < 2; ++i) {
        pictures[i].reset(new (std::nothrow) PictureSurface24());
        if (!pictures[i] || !pictures[i]->load(MAKEINTRESOURCEW(ids[i]))) {
            // Both or neither: if the second picture fails, the first is dropped too and
            // hasPictures() stays false.
            release();
            return false;
        }
    }
    setSize(pictures[0]->width(), pictures[0]->height());
    return true;
}

void SpriteButton::draw(HDC dc, RECT area) const
{
    if (!hasPictures()) return;
    const PictureSurface24& picture = *pictures[pressed ? 1 : 0];
    const int frameWidth = area.right - area.left;
    const int frameHeight = area.bottom - area.top;
    const int left = area.left + display_scale::inFrame(x, frameWidth);
    const int top = area.top + display_scale::inFrame(y, frameHeight);
    const int drawnWidth = display_scale::inFrame(picture.width(), frameWidth);
    const int drawnHeight = display_scale::inFrame(picture.height(), frameHeight);
    if (drawnWidth == picture.width() && drawnHeight == picture.height()) {
        BitBlt(dc, left, top, drawnWidth, drawnHeight, picture.dc(), 0, 0, SRCCOPY);
        return;
    }
    // Averaged, not repeated, pixels: a larger button keeps its smooth edges.
    const int previousMode = SetStretchBltMode(dc, HALFTONE);
    POINT previousOrigin{};
    // HALFTONE needs the brush origin set after the mode, or the brush pattern can be misaligned.
    SetBrushOrgEx(dc, 0, 0, &previousOrigin);
    StretchBlt(dc, left, top, drawnWidth, drawnHeight, picture.dc(), 0, 0, picture.width(), picture.height(), SRCCOPY);
    SetBrushOrgEx(dc, previousOrigin.x, previousOrigin.y, nullptr);
    // Zero means the mode call failed, so there is nothing to restore.
    if (previousMode) SetStretchBltMode(dc, previousMode);
}

RECT SpriteButton::areaIn(RECT frame) const
{
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    const int left = frame.left + display_scale::inFrame(x, frameWidth);
    const int top = frame.top + display_scale::inFrame(y, frameHeight);
    return RECT{left, top, left + display_scale::inFrame(width, frameWidth),
                top + display_scale::inFrame(height, frameHeight)};
}
