#pragma once

#include <windows.h>

#include <string>

// Owner of one open registry key. Reads fall back to a default, writes are typed. A write that
// finds its key deleted (a user starting afresh while the clock runs) makes the key again, with
// every level above it that went too, and writes there.
class RegKey {
public:
    RegKey(HKEY parent, const char* subkey);
    // Under another key object, which is made again first when it went too.
    RegKey(RegKey& parent, const char* subkey);
    ~RegKey();
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Creates the key (every missing level of the path) and opens it.
    bool open(HKEY parent, const char* subkey);
    bool close();
    HKEY handle() const { return key_; }

    DWORD readDword(const char* name, DWORD defaultValue) const;
    // In UTF-16, as the registry keeps REG_SZ whichever call wrote it: text that a narrow call
    // stored reads back the same, on any code page. bufferLength counts characters; the text
    // always ends in the buffer; a default of null gives null on failure.
    wchar_t* readString(const wchar_t* name, wchar_t* buffer, DWORD bufferLength, const wchar_t* defaultText) const;
    bool writeDword(const char* name, DWORD value);
    bool writeString(const wchar_t* name, const wchar_t* text);

private:
    // Makes the key again under its parent, and the parent first when it is gone too.
    bool reopen();
    // One write into the key (`write` is given its handle), made again once if it was deleted.
    template <typename Write>
    bool writeOrRemake(Write write);

    HKEY key_ = nullptr;
    HKEY parentHandle_ = nullptr;
    RegKey* parent_ = nullptr;
    std::string subkey_;
};

// The settings tree, open from static initialisation to the runtime's exit processing.
extern RegKey makerKey;
extern RegKey productKey;
extern RegKey optionKey;
extern RegKey backgroundKey;
extern RegKey windowKey;
extern RegKey fontKey;
extern RegKey analogClockKey;
extern RegKey digitalClockKey;

namespace settings {

inline constexpr const char* makerPath = "Software\\LumerinStudio";
inline constexpr const char* productName = "Velquin";
inline constexpr const char* optionName = "Option";
inline constexpr const char* backgroundName = "Background";
inline constexpr const char* windowName = "Window";
inline constexpr const char* fontName = "Font";
inline constexpr const char* analogClockName = "AnalogClock";
inline constexpr const char* digitalClockName = "DigitalClock";

// Option
inline constexpr const char* clockTypeValue = "ClockType";
inline constexpr const char* hideTitleBarValue = "HideTitleBar";
inline constexpr const char* topMostValue = "TopMost";
inline constexpr const char* hourlyVoiceValue = "HourlyAnnouncement";
inline constexpr const char* quietNightsValue = "NoHourlyAtNight";
// Background
inline constexpr const wchar_t* fileValue = L"File";
inline constexpr const wchar_t* defaultBackground = L"bgimage.bmp";
// Window
inline constexpr const char* xValue = "X";
inline constexpr const char* yValue = "Y";
// Font\DigitalClock
inline constexpr const wchar_t* fontNameValue = L"Name";
inline constexpr const char* fontHeightValue = "Height";
inline constexpr const char* fontItalicValue = "Italic";
inline constexpr const char* fontWeightValue = "Weight";
inline constexpr const char* fontUnderLineValue = "UnderLine";
inline constexpr const char* fontStrikeOutValue = "StrikeOut";
inline constexpr const char* fontColorValue = "Color";

inline constexpr DWORD pathBufferSize = 1024;

}  // namespace settings
