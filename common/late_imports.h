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

}  // namespace late_imports
