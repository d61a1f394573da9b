#pragma once

#include <windows.h>

// The built-in face font: 14-pixel bold "ＭＳ 明朝" in the Shift-JIS character set.
HFONT createFaceFont();
