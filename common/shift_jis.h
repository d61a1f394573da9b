#pragma once

#include <string>

// The program's own Japanese texts are Shift-JIS bytes (code page 932). They reach the platform
// through its wide calls, turned into UTF-16 here: the system's code page, which may be 1252 or
// 65001 as well as 932, never decides what they say.
inline constexpr unsigned shiftJisCodePage = 932;

// Invalid bytes come out as the platform's replacement characters; nothing is thrown.
std::wstring wideFromShiftJis(const char* text);
