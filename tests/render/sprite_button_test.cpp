/*
 * Checks the two button bitmaps and the SpriteButton that draws them, by comparing pixels read
 * back from GDI. The bitmap tests pin the resource format and the look of the raised and pressed
 * pictures. The button tests load a pair, draw into a frame filled with one known colour, and
 * compare each pixel with the picture loaded on its own. Raw GDI handles, noted while a pair is
 * loaded, later show whether its memory was given back. In a 110 by 110 area a button is drawn at
 * its own pixel size, and larger areas scale it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <utility>

#include "common/win_handles.h"
#include "render/picture/surface.h"
#include "render/sprite_button.h"
#include "resources/resource_ids.h"
#include "tests/support/test_support.h"

namespace {

// Neither this id nor the next one may belong to a bitmap in the test program, because the
// failed-load cases use both.
constexpr int missingBitmap = 9999;
// Must differ from the colours in the button pictures, or a drawn pixel would be counted as
// untouched.
constexpr COLORREF backdrop = RGB(12, 34, 56);
constexpr COLORREF mintFace = RGB(104, 247, 182);
constexpr int buttonWidth = 28;
constexpr int buttonHeight = 18;

// One of the clock's bitmaps, loaded on its own.
PixelGrid resourcePixels(int id)
{
    PictureSurface24 picture;
    // The check is non-fatal because gtest's ASSERT macros work only in functions returning void.
    // After a failed load the test carries on with whatever the grid then holds.
    EXPECT_TRUE(picture.load(MAKEINTRESOURCEW(id)));
    return PixelGrid::of(picture.dc());
}

// A frame to draw into, filled with the backdrop.
class Frame {
public:
    Frame(int width, int height) : area_{0, 0, width, height}
    {
        // 24 bits per pixel hold a COLORREF exactly, so the comparisons need no tolerance for
        // colour rounding.
        EXPECT_TRUE(surface_.create(width, height, 24));
        GdiObject<HBRUSH> brush(CreateSolidBrush(backdrop));
        FillRect(surface_.dc(), &area_, brush.get());
    }
    HDC dc() const { return surface_.dc(); }
    PixelGrid pixels() const { return PixelGrid::of(surface_.dc()); }

private:
    RECT area_;
    PictureSurface24 surface_;
};

// The frame shows `picture` at (left, top) and the backdrop everywhere else.
void expectPictureAt(const PixelGrid& frame, const PixelGrid& picture, int left, int top)
{
    int wrong = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // Right and bottom are exclusive: a 28 pixel wide picture at left 80 covers columns 80
            // to 107. Parts of a picture lying beyond the frame are not compared.
            const bool covered = x >= left && x < left + picture.width() && y >= top && y < top + picture.height();
            const COLORREF expected = covered ? picture.at(x - left, y - top) : backdrop;
            // The count rises only on a mismatch, so every wrong pixel is counted but just the
            // first five are reported. The colours print in hex as blue, green, red: the backdrop
            // appears as 38220c.
            if (frame.at(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << frame.at(x, y) << " not "
                              << expected;
        }
    EXPECT_EQ(wrong, 0);
}

void expectNothingDrawn(const PixelGrid& frame)
{
    int drawn = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) drawn += frame.at(x, y) != backdrop;
    EXPECT_EQ(drawn, 0);
}

TEST(ButtonBitmaps, AreEightBitUncompressedBottomUpWithAFullColourTable)
{
    for (int id : {IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED}) {
        SCOPED_TRACE(id);
        // A null module means the running program, so the bitmaps must be linked into the test
        // itself. The type is written as a narrow id because RT_BITMAP becomes a wide one in
        // Unicode builds and would not fit FindResourceA.
        HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
        ASSERT_NE(found, nullptr);
        const auto* info = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(nullptr, found)));
        ASSERT_NE(info, nullptr);
        // A bitmap resource begins directly with this header, without the file header that a .bmp
        // file has in front.
        EXPECT_EQ(info->biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(info->biWidth, buttonWidth);
        EXPECT_EQ(info->biHeight, buttonHeight);  // positive: bottom-up
        EXPECT_EQ(info->biBitCount, 8);
        EXPECT_EQ(info->biCompression, static_cast<DWORD>(BI_RGB));
        // For 8 bits per pixel, zero stands for the full table of 256 colours, so both values
        // describe the same layout.
        EXPECT_TRUE(info->biClrUsed == 256 || info->biClrUsed == 0) << info->biClrUsed;
        // Header, 256 colours and 18 rows of 28 bytes.
        EXPECT_EQ(SizeofResource(nullptr, found), 40u + 256u * 4u + 28u * 18u);
    }
}

bool isGrey(COLORREF c, int low, int high)
{
    // Both bounds are inclusive. The ranges used below, 40 to 95 and 96 to 200, do not overlap, so
    // no grey can pass as both the dark and the middle one.
    return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c) && GetRValue(c) >= low && GetRValue(c) <= high;
}

// The dark pixels of a picture's middle: its label.
std::set<std::pair<int, int>> labelOf(const PixelGrid& picture)
{
    std::set<std::pair<int, int>> label;
    // Two pixels are skipped on each side, leaving columns 2 to 25 and rows 2 to 15. That keeps
    // out the raised border and the darker green line of the pressed picture, which would
    // otherwise count as label.
    for (int y = 2; y < buttonHeight - 2; ++y)
        for (int x = 2; x < buttonWidth - 2; ++x) {
            const COLORREF c = picture.at(x, y);
            if (c == mintFace) continue;
            // The face itself adds up to 104 + 247 + 182 = 533, so the limit of 200 separates
            // label pixels clearly from a slightly wrong face colour.
            EXPECT_LT(GetRValue(c) + GetGValue(c) + GetBValue(c), 200) << x << ", " << y;
            label.insert({x, y});
        }
    return label;
}

TEST(ButtonBitmaps, RaisedAndPressedLooks)
{
    const PixelGrid raised = resourcePixels(IDB_BUTTON_RAISED);
    const PixelGrid pressed = resourcePixels(IDB_BUTTON_PRESSED);
    ASSERT_EQ(raised.width(), buttonWidth);
    ASSERT_EQ(raised.height(), buttonHeight);
    ASSERT_EQ(pressed.width(), buttonWidth);
    ASSERT_EQ(pressed.height(), buttonHeight);
    const int right = buttonWidth - 1;
    const int bottom = buttonHeight - 1;

    // Raised: mid-grey outside and white inside along the top and left, dark grey inside and
    // black outside along the right and bottom.
    for (int x = 2; x < right - 1; ++x) {
        EXPECT_TRUE(isGrey(raised.at(x, 0), 96, 200)) << x;
        EXPECT_EQ(raised.at(x, 1), RGB(255, 255, 255)) << x;
        EXPECT_TRUE(isGrey(raised.at(x, bottom - 1), 40, 95)) << x;
        EXPECT_EQ(raised.at(x, bottom), RGB(0, 0, 0)) << x;
    }
    for (int y = 2; y < bottom - 1; ++y) {
        EXPECT_TRUE(isGrey(raised.at(0, y), 96, 200)) << y;
        EXPECT_EQ(raised.at(1, y), RGB(255, 255, 255)) << y;
        EXPECT_TRUE(isGrey(raised.at(right - 1, y), 40, 95)) << y;
        EXPECT_EQ(raised.at(right, y), RGB(0, 0, 0)) << y;
    }
    // The first pixel inside the two-pixel border, so the face starts right there.
    EXPECT_EQ(raised.at(2, 2), mintFace);

    // Pressed: black along the top and left with a darker green just inside the top, white
    // along the right and bottom.
    for (int x = 1; x < right; ++x) {
        EXPECT_EQ(pressed.at(x, 0), RGB(0, 0, 0)) << x;
        const COLORREF inner = pressed.at(x, 1);
        // Green stays the strongest channel yet is weaker than the face's 247, which makes it a
        // shade of green without fixing an exact colour.
        EXPECT_GT(GetGValue(inner), GetRValue(inner)) << x;
        EXPECT_GT(GetGValue(inner), GetBValue(inner)) << x;
        EXPECT_LT(GetGValue(inner), GetGValue(mintFace)) << x;
        EXPECT_EQ(pressed.at(x, bottom), RGB(255, 255, 255)) << x;
    }
    for (int y = 1; y < bottom; ++y) {
        EXPECT_EQ(pressed.at(0, y), RGB(0, 0, 0)) << y;
        EXPECT_EQ(pressed.at(right, y), RGB(255, 255, 255)) << y;
    }
    // The pressed border is one pixel wide here, so the face reaches column 1 and row 16, where
    // the raised picture still has border.
    EXPECT_EQ(pressed.at(1, bottom - 1), mintFace);

    // The same dark label, one pixel further right and down when pressed.
    const auto raisedLabel = labelOf(raised);
    std::set<std::pair<int, int>> moved;
    for (const auto& [x, y] : raisedLabel) moved.insert({x + 1, y + 1});
    // Guards the comparison below: two empty labels would also match.
    EXPECT_GT(raisedLabel.size(), 20u);
    EXPECT_EQ(labelOf(pressed), moved);
}

TEST(SpriteButton, FramesShowThePictureOfTheCurrentState)
{
    const PixelGrid raised = resourcePixels(IDB_BUTTON_RAISED);
    const PixelGrid pressed = resourcePixels(IDB_BUTTON_PRESSED);
    SpriteButton button;
    ASSERT_TRUE(button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED));
    EXPECT_EQ(button.size().cx, buttonWidth);
    EXPECT_EQ(button.size().cy, buttonHeight);
    button.setPosition(80, 90);

    struct Step {
        bool press;
        const PixelGrid* shown;
    };
    // The first step unpresses a button that was never pressed, which must leave it raised. The
    // later steps go both ways, so a picture that sticks after one change is noticed.
    const Step steps[] = {{false, &raised}, {true, &pressed}, {false, &raised}, {true, &pressed}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.press ? "pressed" : "raised");
        if (step.press)
            button.press();
        else
            button.unpress();
        // A new frame for each step, so pixels left by the previous state cannot satisfy the
        // comparison.
        Frame frame(110, 110);
        button.draw(frame.dc(), RECT{0, 0, 110, 110});
        expectPictureAt(frame.pixels(), *step.shown, 80, 90);
    }
}

TEST(SpriteButton, DrawsAtTheRectanglesOriginPlusItsPosition)
{
    SpriteButton button;
    ASSERT_TRUE(button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED));
    button.setPosition(80, 90);
    Frame frame(130, 120);
    // The rectangle is still 110 by 110, so nothing is scaled and only its origin counts: 10 + 80
    // = 90 and 5 + 90 = 95.
    button.draw(frame.dc(), RECT{10, 5, 120, 115});
    expectPictureAt(frame.pixels(), resourcePixels(IDB_BUTTON_RAISED), 90, 95);
}

TEST(SpriteButton, DrawsThePicturesOwnSizeNotTheStoredOne)
{
    SpriteButton button;
    ASSERT_TRUE(button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED));
    button.setPosition(80, 90);
    button.setSize(5, 5);
    Frame frame(110, 110);
    button.draw(frame.dc(), RECT{0, 0, 110, 110});
    expectPictureAt(frame.pixels(), resourcePixels(IDB_BUTTON_RAISED), 80, 90);
}

// The memory contexts and bitmaps behind a button's two pictures.
struct PictureHandles {
    HDC dcs[2];
    HGDIOBJ bitmaps[2];
};

PictureHandles handlesOf(const SpriteButton& button)
{
    // Starts with null handles, which remain in place for a picture the button does not have.
    PictureHandles handles{};
    for (int i = 0; i < 2; ++i) {
        // Index 0 is the raised picture and index 1 the pressed one.
        const PictureSurface24* picture = button.picture(i == 1);
        EXPECT_NE(picture, nullptr);
        if (!picture) continue;
        handles.dcs[i] = picture->dc();
        // The bitmap is reached through the context it is selected into, so this has to happen
        // while the picture is still loaded.
        handles.bitmaps[i] = GetCurrentObject(picture->dc(), OBJ_BITMAP);
    }
    return handles;
}

void expectFreed(const PictureHandles& handles)
{
    for (int i = 0; i < 2; ++i) {
        // GetObjectType returns 0 for a handle that no longer names a GDI object. It does so for a
        // null handle too, so the result means something only for handles taken from a loaded
        // pair.
        EXPECT_EQ(GetObjectType(handles.dcs[i]), 0u) << "context of picture " << i;
        EXPECT_EQ(GetObjectType(handles.bitmaps[i]), 0u) << "bitmap of picture " << i;
    }
}

TEST(SpriteButton, LoadingAgainFreesTheFirstPairAndMovesToTheOrigin)
{
    SpriteButton button;
    ASSERT_TRUE(button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED));
    const PictureHandles first = handlesOf(button);
    // Proves that the noted handles were live before the second load, without which finding them
    // dead afterwards would show nothing.
    ASSERT_EQ(GetObjectType(first.dcs[0]), static_cast<DWORD>(OBJ_MEMDC));
    ASSERT_EQ(GetObjectType(first.bitmaps[1]), static_cast<DWORD>(OBJ_BITMAP));
    button.setPosition(80, 90);
    button.press();

    // The ids are swapped, so the unpressed button must now show the pressed bitmap. A leftover of
    // the first pair would be told apart at once.
    ASSERT_TRUE(button.load(IDB_BUTTON_PRESSED, IDB_BUTTON_RAISED));
    expectFreed(first);
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(button.position().x, 0);
    EXPECT_EQ(button.position().y, 0);
    // The new pair, raised first as given.
    Frame frame(110, 110);
    button.draw(frame.dc(), RECT{0, 0, 110, 110});
    expectPictureAt(frame.pixels(), resourcePixels(IDB_BUTTON_PRESSED), 0, 0);
}

// What a button holds after an operation, and that a frame it draws (raised or pressed) then
// shows nothing: the picture's memory is gone, only the size of the last pair may stay.
TEST(SpriteButton, StateAfterEachOperationWithoutPictures)
{
    struct Case {
        const char* operation;
        bool fromLoadedAndPressed;  // first loaded, placed at (80, 90) and pressed
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*run)(SpriteButton&);
        POINT position;
        SIZE size;
    };
    // A failed load on a loaded button still drops the old pair, the place and the pressed state,
    // but keeps the size 28 by 18. A button that never loaded anything stays at size 0 by 0,
    // though it can be placed.
    const Case cases[] = {
        {"nothing (a new button)", false, [](SpriteButton&) {}, {0, 0}, {0, 0}},
        {"a load whose pressed picture is missing", true,
         [](SpriteButton& b) { EXPECT_FALSE(b.load(IDB_BUTTON_RAISED, missingBitmap)); }, {0, 0},
         {buttonWidth, buttonHeight}},
        {"a load whose raised picture is missing", true,
         [](SpriteButton& b) { EXPECT_FALSE(b.load(missingBitmap, IDB_BUTTON_PRESSED)); }, {0, 0},
         {buttonWidth, buttonHeight}},
        {"a load of two missing pictures, then a place", false,
         [](SpriteButton& b) {
             EXPECT_FALSE(b.load(missingBitmap, missingBitmap + 1));
             b.setPosition(80, 90);
         },
         {80, 90}, {0, 0}},
        {"release, twice", true,
         [](SpriteButton& b) {
             b.release();
             b.release();
         },
         {0, 0}, {buttonWidth, buttonHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        SpriteButton button;
        PictureHandles loaded{};
        if (c.fromLoadedAndPressed) {
            ASSERT_TRUE(button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED));
            // Must come before the operation, since afterwards the button no longer hands out its
            // pictures.
            loaded = handlesOf(button);
            button.setPosition(80, 90);
            button.press();
        }
        c.run(button);
        if (c.fromLoadedAndPressed) expectFreed(loaded);
        EXPECT_FALSE(button.hasPictures());
        EXPECT_EQ(button.picture(false), nullptr);
        EXPECT_EQ(button.picture(true), nullptr);
        EXPECT_FALSE(button.isPressed());
        EXPECT_EQ(button.position().x, c.position.x);
        EXPECT_EQ(button.position().y, c.position.y);
        EXPECT_EQ(button.size().cx, c.size.cx);
        EXPECT_EQ(button.size().cy, c.size.cy);

        // Puts every case at the same place well inside the frame, so anything drawn by mistake
        // would be visible.
        button.setPosition(80, 90);
        for (bool pressed : {false, true}) {
            if (pressed) button.press();
            Frame frame(110, 110);
            button.draw(frame.dc(), RECT{0, 0, 110, 110});
            expectNothingDrawn(frame.pixels());
        }
    }
}

}  // namespace

// On a screen of more DPI the frame is larger: the button's place and size grow with it, its
// picture smoothly enlarged to fill that place and nothing outside it; the context's stretch
// mode and brush origin are left as they were.
TEST(SpriteButton, InALargerFrameTheButtonIsScaledWithIt)
{
    struct Case {
        int frame;
        RECT covered;
        bool wholeScale;
    };
    // Place and size are scaled by frame / 110 and rounded separately. For 138 the top is 90 * 138
    // / 110 = 112.9, so 113, and the height 18 * 138 / 110 = 22.6, so 23, giving bottom 136.
    // Scaling the bottom edge 108 directly would give 135.5 and round to 135.
    const Case cases[] = {{138, {100, 113, 135, 136}, false},
                          {165, {120, 135, 162, 162}, false},
                          {220, {160, 180, 216, 216}, true}};
    // One button serves all three frames, so drawing at one scale must not change the stored place
    // or size, or the next case would start from wrong numbers.
    SpriteButton button;
    ASSERT_TRUE(button.load(IDB_BUTTON_RAISED, IDB_BUTTON_PRESSED));
    button.setPosition(80, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        Frame frame(c.frame, c.frame);
        const RECT area{0, 0, c.frame, c.frame};
        const RECT hit = button.areaIn(area);
        EXPECT_EQ(hit.left, c.covered.left);
        EXPECT_EQ(hit.top, c.covered.top);
        EXPECT_EQ(hit.right, c.covered.right);
        EXPECT_EQ(hit.bottom, c.covered.bottom);

        // Smooth stretching in GDI uses the HALFTONE mode, which calls for setting the brush
        // origin again. Known values are set here so that a change left behind by drawing shows
        // up; the origin is not zero because zero is the default.
        SetStretchBltMode(frame.dc(), BLACKONWHITE);
        SetBrushOrgEx(frame.dc(), 3, 5, nullptr);
        button.draw(frame.dc(), area);
        EXPECT_EQ(GetStretchBltMode(frame.dc()), BLACKONWHITE);
        POINT origin{};
        GetBrushOrgEx(frame.dc(), &origin);
        EXPECT_EQ(origin.x, 3);
        EXPECT_EQ(origin.y, 5);

        const PixelGrid pixels = frame.pixels();
        int outside = 0;
        int uncovered = 0;
        for (int y = 0; y < c.frame; ++y)
            for (int x = 0; x < c.frame; ++x) {
                const bool inside = x >= c.covered.left && x < c.covered.right && y >= c.covered.top &&
                                    y < c.covered.bottom;
                if (inside) {
                    uncovered += pixels.at(x, y) == backdrop;
                } else {
                    outside += pixels.at(x, y) != backdrop;
                }
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(uncovered, 0);
        // The mint face left of the label, and between whole scales smoothed steps rather than
        // repeated pixels: colours the picture itself does not have.
        const int midY = (c.covered.top + c.covered.bottom) / 2;
        // A tenth of the width falls between border and label: for 220 that is 160 + 56 / 10 =
        // 165, five pixels in, which is column 2 of the picture at double size.
        EXPECT_EQ(pixels.at(c.covered.left + (c.covered.right - c.covered.left) / 10, midY), mintFace);
        const PixelGrid source = resourcePixels(IDB_BUTTON_RAISED);
        std::set<COLORREF> own;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) own.insert(source.at(x, y));
        int blended = 0;
        for (int y = c.covered.top; y < c.covered.bottom; ++y)
            for (int x = c.covered.left; x < c.covered.right; ++x) blended += own.count(pixels.at(x, y)) == 0;
        // 220 is exactly twice 110, where enlarging may simply repeat pixels, so new colours are
        // required only at the fractional scales of 138 and 165.
        if (!c.wholeScale) {
            EXPECT_GT(blended, 0);
        }
    }
}
