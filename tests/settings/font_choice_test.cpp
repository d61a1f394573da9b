#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "app/clock_app.h"
#include "settings/reg_key.h"

namespace {

const char* const fontValues[] = {settings::fontNameValue,      settings::fontHeightValue,
                                  settings::fontItalicValue,    settings::fontWeightValue,
                                  settings::fontUnderLineValue, settings::fontStrikeOutValue,
                                  settings::fontColorValue};

// applyFont on a clock without a window: the font it makes and what it stores.
class ApplyFontTest : public ::testing::Test {
protected:
    void SetUp() override { clearFontValues(); }
    void TearDown() override { clearFontValues(); }
    static void clearFontValues()
    {
        for (const char* name : fontValues) RegDeleteValueA(digitalClockKey.handle(), name);
    }
    static LOGFONTA chosenRecord(LONG height)
    {
        LOGFONTA chosen{};
        chosen.lfHeight = height;
        chosen.lfWidth = 12;
        chosen.lfItalic = 1;
        chosen.lfWeight = FW_BOLD;
        chosen.lfUnderline = 1;
        chosen.lfCharSet = SHIFTJIS_CHARSET;
        chosen.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::strcpy(chosen.lfFaceName, "IPAMincho");
        return chosen;
    }
    static DWORD stored(const char* name) { return digitalClockKey.readDword(name, 0xDEADBEEFu); }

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
        LOGFONTA made{};
        ASSERT_EQ(GetObjectA(app.currentDigitalFont(), sizeof made, &made), static_cast<int>(sizeof made));
        EXPECT_EQ(made.lfHeight, c.made);
        EXPECT_EQ(stored(settings::fontHeightValue), static_cast<DWORD>(c.made));
    }
}

TEST_F(ApplyFontTest, KeepsFaceAndEffectsAndDropsTheDialogsWidthCharsetAndPitch)
{
    ASSERT_TRUE(app.applyFont(chosenRecord(20)));
    LOGFONTA made{};
    ASSERT_EQ(GetObjectA(app.currentDigitalFont(), sizeof made, &made), static_cast<int>(sizeof made));
    EXPECT_STREQ(made.lfFaceName, "IPAMincho");
    EXPECT_EQ(made.lfItalic, 1);
    EXPECT_EQ(made.lfWeight, FW_BOLD);
    EXPECT_EQ(made.lfUnderline, 1);
    EXPECT_EQ(made.lfStrikeOut, 0);
    EXPECT_EQ(made.lfWidth, 0);
    EXPECT_EQ(made.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(made.lfPitchAndFamily, 0);
    EXPECT_EQ(made.lfQuality, PROOF_QUALITY);

    char name[settings::pathBufferSize] = {};
    digitalClockKey.readString(settings::fontNameValue, name, sizeof name, "");
    EXPECT_STREQ(name, "IPAMincho");
    EXPECT_EQ(stored(settings::fontItalicValue), 1u);
    EXPECT_EQ(stored(settings::fontWeightValue), static_cast<DWORD>(FW_BOLD));
    EXPECT_EQ(stored(settings::fontUnderLineValue), 1u);
    EXPECT_EQ(stored(settings::fontStrikeOutValue), 0u);
    // Colour is the dialog's business (chooseFont), not applyFont's.
    EXPECT_EQ(stored(settings::fontColorValue), 0xDEADBEEFu);
}

TEST_F(ApplyFontTest, ANewFontReplacesAndFreesTheOldOne)
{
    ASSERT_TRUE(app.applyFont(chosenRecord(16)));
    const HFONT first = app.currentDigitalFont();
    ASSERT_TRUE(app.applyFont(chosenRecord(18)));
    EXPECT_NE(app.currentDigitalFont(), first);
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(GetObjectType(app.currentDigitalFont()), static_cast<DWORD>(OBJ_FONT));
}

}  // namespace
