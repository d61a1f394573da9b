#include "common/shift_jis.h"

#include <windows.h>

std::wstring wideFromShiftJis(const char* text)
{
    // A Shift-JIS byte never makes more than one UTF-16 unit, so the byte count is enough room.
    const int bytes = lstrlenA(text);
    std::wstring wide(static_cast<size_t>(bytes), L'\0');
    const int length = MultiByteToWideChar(shiftJisCodePage, 0, text, bytes, wide.data(), bytes);
    wide.resize(static_cast<size_t>(length > 0 ? length : 0));
    return wide;
}
