#pragma once

// Every system function that the program finds at run time instead of importing, in this one
// table; the import check of the shipped program reads it, one entry a line.
//
// The choosers' DLL brings comctl32, shell32, shlwapi, shcore and winspool with it, some
// megabytes in all, and the first frame needs none of them, nor the picture decoder's DLL: the
// dialogs come with their commands, the decoder with the first GIF or JPEG picture.
#include <windows.h>
#include <commdlg.h>
#include <ole2.h>
#include <olectl.h>

#include "common/late_library.h"

namespace late_imports {

inline LateLibrary commonDialogs{"comdlg32.dll"};
inline LateLibrary oleAutomation{"oleaut32.dll"};

inline LateFunction<decltype(&GetOpenFileNameW)> openFileDialog{commonDialogs, "GetOpenFileNameW"};
inline LateFunction<decltype(&ChooseFontW)> fontDialog{commonDialogs, "ChooseFontW"};
inline LateFunction<decltype(&OleLoadPicture)> pictureDecoder{oleAutomation, "OleLoadPicture"};

// For the runtime, from any thread (app/thread_id_import.cpp); Windows XP lacks it, and the
// caller then fails as the function would for a bad handle.
inline constexpr ResidentFunction threadIdOfHandle{"kernel32.dll", "GetThreadId"};

// The DPI of the monitor a window is on (Windows 10 1607 and later); before that every
// monitor has the system's DPI, which the screen's device context tells (app/window_dpi.cpp).
inline constexpr ResidentFunction dpiOfWindow{"user32.dll", "GetDpiForWindow"};
// Whether the process said it draws at the screen's DPI (Windows Vista and later); on Windows
// XP every program does.
inline constexpr ResidentFunction processDpiAware{"user32.dll", "IsProcessDPIAware"};

}  // namespace late_imports
