#include "render/face_font.h"

#include "common/shift_jis.h"

namespace {

constexpr int faceFontHeight = -14;
constexpr int faceFontWeight = FW_BOLD;
// "ＭＳ 明朝" in Shift-JIS, handed over in UTF-16: read in another code page, these bytes would
// name another face.
constexpr char faceFontName[] = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";

}  // namespace

HFONT createFaceFont(int dpi)
{
    return CreateFontW(display_scale::atDpi(faceFontHeight, dpi), 0, 0, 0, faceFontWeight, FALSE, FALSE, FALSE,
                       SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, 0,
                       wideFromShiftJis(faceFontName).c_str());
}
