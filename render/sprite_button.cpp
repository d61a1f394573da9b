#include "render/sprite_button.h"

#include <new>

SpriteButton::~SpriteButton() { SpriteButton::release(); }

void SpriteButton::release()
{
    ButtonBase::release();
    pictures[0].reset();
    pictures[1].reset();
    setPosition(0, 0);
}

bool SpriteButton::load(int raisedId, int pressedId)
{
    release();
    const int ids[2] = {raisedId, pressedId};
    for (int i = 0; i < 2; ++i) {
        pictures[i].reset(new (std::nothrow) PictureSurface24());
        if (!pictures[i] || !pictures[i]->load(MAKEINTRESOURCEW(ids[i]))) {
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
    BitBlt(dc, area.left + x, area.top + y, picture.width(), picture.height(), picture.dc(), 0, 0, SRCCOPY);
}
