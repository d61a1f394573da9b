#pragma once

namespace messages {

// "ファイルが読めません" (the file cannot be read), in Shift-JIS: the one message the user sees.
inline constexpr const char* unreadablePicture =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1";

}  // namespace messages
