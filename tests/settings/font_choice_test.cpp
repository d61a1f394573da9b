/*
 * Runs ClockApp::applyFont on hand-filled LOGFONTW records and checks both results: the GDI font
 * that the app then holds, and the values under digitalClockKey. The registry key outlives a test,
 * so the fixture clears the font values before and after each one; a value read back then comes
 * from that test's own call. The font is judged through GDI itself, by GetObjectW for its fields
 * and GetObjectType for whether its handle still lives.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "app/clock_app.h"
#include "settings/reg_key.h"

namespace {

// "Color" belongs here although applyFont is expected to leave it alone: a leftover colour would
// break the check that none is stored.
const wchar_t* const fontValues[] = {L"Name", L"Height", L"Italic", L"Weight", L"UnderLine", L"StrikeOut", L"Color"};

// applyFont on a clock without a window: the font it makes and what it stores.
class ApplyFontTest : public ::testing::Test {
protected:
    void SetUp() override { clearFontValues(); }
    void TearDown() override { clearFontValues(); }
    static void clearFontValues()
    {
        // The result is ignored because a value that does not exist yields an error, which is
        // normal before a test.
        for (const wchar_t* name : fontValues) RegDeleteValueW(digitalClockKey.handle(), name);
    }
    // Width, charset and pitch are set to values unlike the expected ones, so a field passed
    // through unchanged shows. A face of more than 31 characters would be cut.
    static LOGFONTW chosenRecord(LONG height, const wchar_t* face = L"IPAMincho")
    {
        LOGFONTW chosen{};
        chosen.lfHeight = height;
        chosen.lfWidth = 12;
        chosen.lfItalic = 1;
        chosen.lfWeight = FW_BOLD;
        chosen.lfUnderline = 1;
        chosen.lfCharSet = SHIFTJIS_CHARSET;
        chosen.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        lstrcpynW(chosen.lfFaceName, face, LF_FACESIZE);
        return chosen;
    }
    // The fallback marks a missing value and differs from every number the tests expect to be
    // stored.
    static DWORD stored(const char* name) { return digitalClockKey.readDword(name, 0xDEADBEEFu); }

    // Built anew for each test, before SetUp clears the values, and destroyed after TearDown.
    ClockApp app;
};

TEST_F(ApplyFontTest, HeightsBecomeZeroOrNegativeInTheFontAndTheRegistry)
{
    struct Case {
        LONG chosen;
        LONG made;
    };
    for (const Case c : {Case{24, -24}, Case{-24, -24}, Case{0, 0}}) {
        SCOPED_TRACE(c.chosen);
        ASSERT_TRUE(app.applyFont(chosenRecord(c.chosen)));
        LOGFONTW made{};
        ASSERT_EQ(GetObjectW(app.currentDigitalFont(), sizeof made, &made), static_cast<int>(sizeof made));
        EXPECT_EQ(made.lfHeight, c.made);
        // The registry holds the height as an unsigned DWORD: -24 reads back as 0xFFFFFFE8.
        EXPECT_EQ(stored(settings::fontHeightValue), static_cast<DWORD>(c.made));
    }
}

TEST_F(ApplyFontTest, KeepsFaceAndEffectsAndDropsTheDialogsWidthCharsetAndPitch)
{
    ASSERT_TRUE(app.applyFont(chosenRecord(20)));
    LOGFONTW made{};
    ASSERT_EQ(GetObjectW(app.currentDigitalFont(), sizeof made, &made), static_cast<int>(sizeof made));
    EXPECT_STREQ(made.lfFaceName, L"IPAMincho");
    EXPECT_EQ(made.lfItalic, 1);
    EXPECT_EQ(made.lfWeight, FW_BOLD);
    EXPECT_EQ(made.lfUnderline, 1);
    EXPECT_EQ(made.lfStrikeOut, 0);
    EXPECT_EQ(made.lfWidth, 0);
    EXPECT_EQ(made.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(made.lfPitchAndFamily, 0);
    EXPECT_EQ(made.lfQuality, PROOF_QUALITY);

    wchar_t name[settings::pathBufferSize] = {};
    digitalClockKey.readString(settings::fontNameValue, name, settings::pathBufferSize, L"");
    EXPECT_STREQ(name, L"IPAMincho");
    EXPECT_EQ(stored(settings::fontItalicValue), 1u);
    EXPECT_EQ(stored(settings::fontWeightValue), static_cast<DWORD>(FW_BOLD));
    EXPECT_EQ(stored(settings::fontUnderLineValue), 1u);
    EXPECT_EQ(stored(settings::fontStrikeOutValue), 0u);
    // Colour is the dialog's business (chooseFont), not applyFont's.
    EXPECT_EQ(stored(settings::fontColorValue), 0xDEADBEEFu);
}

// A Japanese face name goes to the platform and to the registry in UTF-16: the same name on any
// code page.
TEST_F(ApplyFontTest, AJapaneseFaceNameIsKeptWhole)
{
    const wchar_t* gothic = L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF";  // ＭＳ ゴシック
    ASSERT_TRUE(app.applyFont(chosenRecord(-16, gothic)));
    LOGFONTW made{};
    ASSERT_EQ(GetObjectW(app.currentDigitalFont(), sizeof made, &made), static_cast<int>(sizeof made));
    EXPECT_STREQ(made.lfFaceName, gothic);

    wchar_t kept[settings::pathBufferSize] = {};
    digitalClockKey.readString(settings::fontNameValue, kept, settings::pathBufferSize, L"");
    EXPECT_STREQ(kept, gothic);
}

TEST_F(ApplyFontTest, ANewFontReplacesAndFreesTheOldOne)
{
    ASSERT_TRUE(app.applyFont(chosenRecord(16)));
    const HFONT first = app.currentDigitalFont();
    ASSERT_TRUE(app.applyFont(chosenRecord(18)));
    EXPECT_NE(app.currentDigitalFont(), first);
    // GetObjectType returns 0 for a handle that is no longer a GDI object, which shows the
    // deletion.
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(GetObjectType(app.currentDigitalFont()), static_cast<DWORD>(OBJ_FONT));
}

}  // namespace
