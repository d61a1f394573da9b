#pragma once

#include <windows.h>

#include "common/display_scale.h"

// The built-in face font: 14-pixel bold "ＭＳ 明朝" in the Shift-JIS character set, the 14
// pixels being those of a 96-DPI screen.
HFONT createFaceFont(int dpi = display_scale::designDpi);
