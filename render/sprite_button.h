#pragma once

#include <windows.h>

#include <memory>

#include "common/widget.h"
#include "render/picture/surface.h"

// The pressed state of the push button.
class ButtonBase : public Widget {
public:
    ~ButtonBase() override { pressed = false; }
    virtual void release() { pressed = false; }

    void press() { pressed = true; }
    void unpress() { pressed = false; }
    bool isPressed() const { return pressed; }

protected:
    bool pressed = false;
};

// Two pictures, raised and pressed, drawn opaque at the button's position. The position and
// the size are those of a frame of the design's size; a larger frame draws them larger.
class SpriteButton : public ButtonBase {
public:
    ~SpriteButton() override;
    void release() override;

    bool load(int raisedId, int pressedId);
    void draw(HDC dc, RECT area) const;
    // Where the button lies in a frame drawn over this rectangle.
    RECT areaIn(RECT frame) const;

    bool hasPictures() const { return pictures[0] && pictures[1]; }
    // The picture shown in one state, or null.
    const PictureSurface24* picture(bool pressedLook) const { return pictures[pressedLook ? 1 : 0].get(); }

private:
    std::unique_ptr<PictureSurface24> pictures[2];
};
