#include <windows.h>
#include <commdlg.h>

#include <cstring>

#include "app/clock_app.h"
#include "app/messages.h"
#include "common/late_imports.h"
#include "common/start_folder.h"

namespace {

// Every kind the clock reads first, then BMPs alone; zero to the end so the list closes with
// two zeros.
constexpr wchar_t backgroundFilterText[] =
    L"Pictures (*.bmp;*.gif;*.jpg;*.jpeg)\0*.bmp;*.gif;*.jpg;*.jpeg\0BMP Files (*.BMP)\0*.BMP";
constexpr int backgroundFilterSize = 128;
static_assert(sizeof backgroundFilterText / sizeof backgroundFilterText[0] + 1 <= backgroundFilterSize);
// The record without the three trailing fields of later platform versions.
constexpr DWORD openFileNameSize = 76;
constexpr DWORD openFileFlags = OFN_READONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
constexpr DWORD chooseFontFlags =
    CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_SCRIPTSONLY | CF_FORCEFONTEXIST;
constexpr DWORD chooseFontSize = 60;

BYTE lowByte(DWORD value) { return static_cast<BYTE>(value & 0xFF); }

}  // namespace

void ClockApp::chooseBackground()
{
    // Wide, so that the dialog shows its own title and takes a file of any name on any code page.
    wchar_t filter[backgroundFilterSize] = {};
    std::memcpy(filter, backgroundFilterText, sizeof backgroundFilterText);

    // The dialog's own buffer: backgroundPath goes on naming the picture shown whatever the
    // user does in the dialog.
    wchar_t chosen[settings::pathBufferSize] = {};
    OPENFILENAMEW dialog{};
    dialog.lStructSize = openFileNameSize;
    dialog.hwndOwner = mainWindowHandle;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = settings::pathBufferSize;
    dialog.Flags = openFileFlags;
    dialog.lpstrDefExt = L"*";

    const auto openFileDialog = late_imports::openFileDialog.get();
    const bool picked = openFileDialog && openFileDialog(&dialog) == 1;
    // The dialog leaves the current directory in the folder it showed, which the process would
    // then hold (the user could not rename or remove it) until it changed again.
    startFolder.enter();
    if (!picked) return;

    // Try the picture before it replaces anything: an unreadable choice keeps the clock
    // running on the old picture and the stored File as it was. A readable one is shown as
    // it was read, not read again.
    PictureSurface24 candidate;
    if (!candidate.load(chosen) || !candidate.holdsPicture()) {
        showMessageBox(messages::unreadablePicture, nullptr, MB_ICONHAND);
        return;
    }
    backgroundKey.writeString(settings::fileValue, chosen);
    lstrcpynW(backgroundPath, chosen, settings::pathBufferSize);
    background.swap(candidate);
    showBackground();
}

void ClockApp::chooseFont()
{
    // In UTF-16 from the registry to the dialog and back: a face name stored by the narrow calls
    // on a Japanese system reads back the same here on any code page.
    LOGFONTW logFont{};
    logFont.lfCharSet = DEFAULT_CHARSET;

    wchar_t name[settings::pathBufferSize];
    digitalClockKey.readString(settings::fontNameValue, name, settings::pathBufferSize, L"");
    lstrcpynW(logFont.lfFaceName, name, LF_FACESIZE);  // at most 31 characters and the zero
    // Stored as on a 96-DPI screen; the dialog measures in this screen's pixels.
    logFont.lfHeight =
        display_scale::atDpi(static_cast<LONG>(digitalClockKey.readDword(settings::fontHeightValue, 0)), dpi);
    logFont.lfItalic = lowByte(digitalClockKey.readDword(settings::fontItalicValue, 0));
    logFont.lfWeight = static_cast<LONG>(digitalClockKey.readDword(settings::fontWeightValue, 0));
    logFont.lfUnderline = lowByte(digitalClockKey.readDword(settings::fontUnderLineValue, 0));
    logFont.lfStrikeOut = lowByte(digitalClockKey.readDword(settings::fontStrikeOutValue, 0));

    CHOOSEFONTW dialog{};
    dialog.lStructSize = chooseFontSize;
    dialog.hwndOwner = mainWindowHandle;
    dialog.lpLogFont = &logFont;
    dialog.Flags = chooseFontFlags;
    dialog.rgbColors = fontColor;
    const auto fontDialog = late_imports::fontDialog.get();
    if (!fontDialog || !fontDialog(&dialog)) return;

    fontColor = dialog.rgbColors;
    digitalClockKey.writeDword(settings::fontColorValue, fontColor);
    logFont.lfHeight = display_scale::toDesign(logFont.lfHeight, dpi);
    applyFont(logFont);
}

bool ClockApp::applyFont(const LOGFONTW& chosen)
{
    LOGFONTW made{};
    made.lfHeight = chosen.lfHeight > 0 ? -chosen.lfHeight : chosen.lfHeight;
    lstrcpynW(made.lfFaceName, chosen.lfFaceName, LF_FACESIZE);
    made.lfItalic = chosen.lfItalic;
    made.lfWeight = chosen.lfWeight;
    made.lfUnderline = chosen.lfUnderline;
    made.lfStrikeOut = chosen.lfStrikeOut;
    made.lfCharSet = DEFAULT_CHARSET;
    made.lfQuality = PROOF_QUALITY;

    // The font in use stays until the new one is made.
    if (!makeDigitalFont(&made)) return false;
    chosenFont = made;
    fontChosen = true;

    digitalClockKey.writeString(settings::fontNameValue, made.lfFaceName);
    digitalClockKey.writeDword(settings::fontHeightValue, static_cast<DWORD>(made.lfHeight));
    digitalClockKey.writeDword(settings::fontItalicValue, made.lfItalic);
    digitalClockKey.writeDword(settings::fontWeightValue, static_cast<DWORD>(made.lfWeight));
    digitalClockKey.writeDword(settings::fontUnderLineValue, made.lfUnderline);
    digitalClockKey.writeDword(settings::fontStrikeOutValue, made.lfStrikeOut);
    return true;
}
