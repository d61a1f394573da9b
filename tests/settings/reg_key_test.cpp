/*
 * Checks RegKey against the live registry of the current user, setting its results beside what the
 * plain Win32 calls see. The fixture opens a fresh scratch key before a case and deletes the tree
 * after it, so no value passes from one case to the next. Unfit data is planted through storeRaw,
 * which goes round the class, and the reads must then hand back the caller's default. The last
 * case uses no fixture and looks at the global settings keys.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "settings/reg_key.h"

namespace {

// Every case works on a scratch tree of its own under the clock's maker key, made anew.
constexpr const char* scratchPath = "Software\\LumerinStudio\\VelquinTest";

class RegKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A run cut short can leave its tree behind. The result is ignored, since normally there
        // is nothing to delete.
        RegDeleteTreeA(HKEY_CURRENT_USER, scratchPath);
        ASSERT_TRUE(key.open(HKEY_CURRENT_USER, scratchPath));
    }
    void TearDown() override
    {
        // A deleted key lingers until its last handle is closed, so the handle goes first.
        key.close();
        RegDeleteTreeA(HKEY_CURRENT_USER, scratchPath);
    }

    // Plants a value without RegKey's write methods. The size counts bytes, with the terminator of
    // a text included by the caller. A failed ASSERT here leaves only this helper, not the calling
    // test.
    void storeRaw(const char* name, DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(RegSetValueExA(key.handle(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }

    // Starts closed on a null parent; SetUp opens it once the old tree is gone.
    RegKey key{nullptr, nullptr};
};

// Any failure to open counts as absent, a refused access too. Unlike RegKey, it opens without
// creating, so asking does not change the answer.
bool keyExists(const char* path)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

TEST_F(RegKeyTest, DwordRoundTripsKeepTheBitsOfSignedValues)
{
    struct Case {
        DWORD written;
        DWORD stored;
    };
    // As a DWORD, -20 is 4294967276 (0xFFFFFFEC), and the cast back to int gives -20 again;
    // 0x80000000 is the sign bit alone.
    const Case cases[] = {{0, 0}, {1, 1}, {7, 7}, {static_cast<DWORD>(-20), 0xFFFFFFECu}, {0x80000000u, 0x80000000u}};
    for (const Case& c : cases) {
        ASSERT_TRUE(key.writeDword("X", c.written));
        DWORD raw = 0;
        DWORD type = 0;
        // Goes in as the room in raw and comes out as the bytes stored, so it is set anew for each
        // case.
        DWORD size = sizeof raw;
        ASSERT_EQ(RegQueryValueExA(key.handle(), "X", nullptr, &type, reinterpret_cast<BYTE*>(&raw), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(raw, c.stored);
        // 12345 is none of the written values, so a read that fell back to its default would show.
        EXPECT_EQ(static_cast<int>(key.readDword("X", 12345)), static_cast<int>(c.written));
    }
}

TEST_F(RegKeyTest, StringReadsBackTerminatedInTheBuffer)
{
    for (const wchar_t* text : {L"C:\\pic\\a.gif", L"C:\\\u753B\u50CF\\\u80CC\u666F.bmp"}) {  // C:\画像\背景.bmp
        ASSERT_TRUE(key.writeString(L"File", text));
        wchar_t buffer[settings::pathBufferSize];
        // With no zero left in the buffer, the terminator the comparison stops at has to come from
        // readString.
        std::fill(std::begin(buffer), std::end(buffer), L'x');
        EXPECT_EQ(key.readString(L"File", buffer, settings::pathBufferSize, L"bgimage.bmp"), buffer);
        EXPECT_STREQ(buffer, text);
    }
}

TEST_F(RegKeyTest, DwordOfTheWrongTypeOrSizeGivesTheDefault)
{
    const DWORD four = 1;
    const unsigned long long eight = 1;
    const WORD two = 1;
    storeRaw("AsText", REG_SZ, "1", 2);
    storeRaw("AsBinary", REG_BINARY, &four, 4);
    storeRaw("AsQword", REG_QWORD, &eight, 8);
    // The right type with half the bytes: the registry keeps the size it is given and does not
    // hold REG_DWORD to four.
    storeRaw("Short", REG_DWORD, &two, 2);
    storeRaw("Empty", REG_DWORD, nullptr, 0);
    for (const char* name : {"AsText", "AsBinary", "AsQword", "Short", "Empty", "Missing"})
        EXPECT_EQ(key.readDword(name, 99), 99u) << name;
}

TEST_F(RegKeyTest, StringOfTheWrongTypeOrLengthGivesTheDefault)
{
    const std::string expandable = "%TEMP%\\a.bmp";
    storeRaw("Expand", REG_EXPAND_SZ, expandable.c_str(), static_cast<DWORD>(expandable.size() + 1));
    const DWORD number = 5;
    storeRaw("Number", REG_DWORD, &number, 4);
    // Data that fills the whole buffer leaves no room for the terminator.
    const std::string filling(settings::pathBufferSize, 'a');
    storeRaw("Filling", REG_SZ, filling.c_str(), static_cast<DWORD>(filling.size()));
    const std::string longer(settings::pathBufferSize + 100, 'b');
    storeRaw("Longer", REG_SZ, longer.c_str(), static_cast<DWORD>(longer.size() + 1));

    for (const wchar_t* name : {L"Expand", L"Number", L"Filling", L"Longer", L"Missing"}) {
        wchar_t buffer[settings::pathBufferSize];
        EXPECT_STREQ(key.readString(name, buffer, settings::pathBufferSize, L"bgimage.bmp"), L"bgimage.bmp")
            << ::testing::PrintToString(std::wstring(name));
    }
    wchar_t buffer[settings::pathBufferSize];
    EXPECT_EQ(key.readString(L"Missing", buffer, settings::pathBufferSize, nullptr), nullptr);
}

TEST_F(RegKeyTest, LongestStringThatFitsIsReadWhole)
{
    // One character below the buffer size, so text and terminator fill the buffer exactly; one
    // more is the Filling case above, which gives the default.
    const std::wstring longest(settings::pathBufferSize - 1, L'c');
    ASSERT_TRUE(key.writeString(L"File", longest.c_str()));
    wchar_t buffer[settings::pathBufferSize];
    ASSERT_NE(key.readString(L"File", buffer, settings::pathBufferSize, L"bgimage.bmp"), nullptr);
    EXPECT_EQ(std::wstring(buffer), longest);
}

TEST_F(RegKeyTest, ClosedKeyReadsDefaultsAndRefusesWrites)
{
    key.close();
    EXPECT_EQ(key.handle(), nullptr);
    EXPECT_TRUE(key.close());  // closing twice is harmless
    EXPECT_EQ(key.readDword("X", 42), 42u);
    wchar_t buffer[32];
    EXPECT_STREQ(key.readString(L"File", buffer, 32, L"bgimage.bmp"), L"bgimage.bmp");
    EXPECT_FALSE(key.writeDword("X", 1));
    EXPECT_FALSE(key.writeString(L"File", L"a.bmp"));
}

TEST_F(RegKeyTest, ChildOfAKeyThatCouldNotBeOpenedStaysClosed)
{
    RegKey orphan(nullptr, "Option");
    EXPECT_EQ(orphan.handle(), nullptr);
    EXPECT_EQ(orphan.readDword("ClockType", 3), 3u);
    EXPECT_FALSE(orphan.writeDword("ClockType", 1));
}

TEST_F(RegKeyTest, OpenCreatesEveryMissingLevelAndReopenClosesTheFirst)
{
    const std::string deep = std::string(scratchPath) + "\\A\\B";
    RegKey nested(HKEY_CURRENT_USER, deep.c_str());
    ASSERT_NE(nested.handle(), nullptr);
    EXPECT_TRUE(keyExists(deep.c_str()));

    // The same object moves to a new parent: C is made under the scratch key, not under A\B.
    ASSERT_TRUE(nested.open(key.handle(), "C"));
    EXPECT_TRUE(nested.writeDword("V", 5));
    EXPECT_TRUE(keyExists((std::string(scratchPath) + "\\C").c_str()));
}

// A user deletes the settings (all of them, or one key) while the clock runs: the next write
// makes the deleted levels again and lands, and later writes keep landing.
TEST_F(RegKeyTest, AWriteThatFindsItsKeyDeletedMakesItAgain)
{
    const std::string maker = std::string(scratchPath) + "\\Maker";
    const std::string product = maker + "\\Product";
    const std::string option = product + "\\Option";
    // The rounds leave one, two, then three levels to make again. Each one removes Option with its
    // values, so nothing from the round before can satisfy the reads.
    for (const std::string* deleted : {&option, &product, &maker}) {
        SCOPED_TRACE(*deleted);
        RegKey makerKeyHere(HKEY_CURRENT_USER, maker.c_str());
        RegKey productKeyHere(makerKeyHere, "Product");
        RegKey optionKeyHere(productKeyHere, "Option");
        ASSERT_NE(optionKeyHere.handle(), nullptr);
        ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, deleted->c_str()), ERROR_SUCCESS);
        ASSERT_FALSE(keyExists(option.c_str()));

        EXPECT_TRUE(optionKeyHere.writeDword("TopMost", 1));
        EXPECT_TRUE(optionKeyHere.writeString(L"Name", L"picked"));
        EXPECT_TRUE(optionKeyHere.writeDword("ClockType", 1));
        // Opening by full path would itself create a missing key, so it is the values read, not
        // the open, that prove the writes landed.
        RegKey reader(HKEY_CURRENT_USER, option.c_str());
        EXPECT_EQ(reader.readDword("TopMost", 0), 1u);
        EXPECT_EQ(reader.readDword("ClockType", 0), 1u);
        wchar_t text[16] = {};
        EXPECT_STREQ(reader.readString(L"Name", text, 16, L"none"), L"picked");
        // The key the writer holds is the one made again, which reads see too.
        EXPECT_EQ(optionKeyHere.readDword("TopMost", 0), 1u);
    }
}

TEST(SettingsTree, EveryKeyOfTheTreeIsOpenFromTheStart)
{
    // Built by static initialisation before main; this process's own copy of the tree.
    const RegKey* tree[] = {&makerKey, &productKey, &optionKey, &backgroundKey,
                            &windowKey, &fontKey, &analogClockKey, &digitalClockKey};
    for (const RegKey* k : tree) EXPECT_NE(k->handle(), nullptr);
    for (const char* path : {"Software\\LumerinStudio", "Software\\LumerinStudio\\Velquin",
                             "Software\\LumerinStudio\\Velquin\\Option",
                             "Software\\LumerinStudio\\Velquin\\Background", "Software\\LumerinStudio\\Velquin\\Window",
                             "Software\\LumerinStudio\\Velquin\\Font",
                             "Software\\LumerinStudio\\Velquin\\Font\\AnalogClock",
                             "Software\\LumerinStudio\\Velquin\\Font\\DigitalClock"})
        EXPECT_TRUE(keyExists(path)) << path;
}

}  // namespace
