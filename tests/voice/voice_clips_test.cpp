/*
 * Checks the table of clip names in three layers: the raw layout of its fields, the index that
 * each lookup gives, and the files that the names lead to. The tests share no state and can run in
 * any order, but the last one needs an environment variable and a folder of built recordings.
 * Names are compared as Shift-JIS bytes, so expectations typed in UTF-8 are converted first, and
 * names are turned back into UTF-8 just for failure messages.
 */
#include "voice/voice_clips.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "common/shift_jis.h"
#include "tests/voice/announcer_rig.h"

namespace {

using Table = VoiceClipTable;

// Copies up to the first NUL, so the padding of the field is left out of comparisons.
std::string storedName(int index) { return Table::clipPath(index); }

TEST(VoiceClipTable, EveryEntryIsAnEightyByteFieldEndedAndPaddedWithNul)
{
    size_t longest = 0;
    int longestIndex = -1;
    for (int i = 0; i < Table::clipCount; ++i) {
        SCOPED_TRACE(i);
        const char* field = Table::clipPath(i);
        if (i > 0) {
            // Subtracting the two pointers is meaningful because the fields lie back to back in
            // one array; the difference is the stride in bytes.
            EXPECT_EQ(field - Table::clipPath(i - 1), Table::fieldSize);
        }
        // The search stops at the field's end, so a field with no NUL gives fieldSize and fails
        // the next check instead of running into its neighbour.
        const size_t length = strnlen(field, Table::fieldSize);
        ASSERT_LT(length, static_cast<size_t>(Table::fieldSize));
        for (int k = static_cast<int>(length); k < Table::fieldSize; ++k) EXPECT_EQ(field[k], '\0') << "byte " << k;
        const std::string name(field);
        EXPECT_EQ(name.rfind("sound\\", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".wav");
        // A strict comparison keeps the first index when lengths tie.
        if (length > longest) {
            longest = length;
            longestIndex = i;
        }
    }
    // The longest name says its whole set phrase in double-byte characters.
    EXPECT_EQ(longest, 41u);
    // Index 9 is 6 bytes of folder, 3 of "10_", 14 characters of two bytes each and 4 of ".wav": 6
    // + 3 + 28 + 4 = 41.
    EXPECT_EQ(longestIndex, 9);
}

// Expected names are spelled as bytes so that neither the source encoding nor a converter can
// affect them. Values above 0x7F are character literals because braces reject an int such as 0x97
// as narrowing where char is signed.
TEST(VoiceClipTable, NamesAreShiftJisBytes)
{
    // Index 6: file number 100 between 07 and 08; 夕方です in Shift-JIS.
    const std::string evening{0x73, 0x6F, 0x75, 0x6E, 0x64, 0x5C, 0x31, 0x30, 0x30, 0x5F, '\x97', 0x5B,
                              '\x95', '\xFB', '\x82', '\xC5', '\x82', '\xB7', 0x2E, 0x77, 0x61, 0x76};
    // Index 11: each half-width katakana of ﾌｧｲﾄ is one byte, so 23 bytes in all.
    const std::string cheer{0x73,   0x6F,   0x75,   0x6E,   0x64,   0x5C,   0x31,   0x32,   0x5F,   '\x8D', '\xA1', '\x93',
                            '\xFA', '\x82', '\xE0', '\xCC', '\xA7', '\xB2', '\xC4', 0x2E,   0x77,   0x61,   0x76};
    EXPECT_EQ(storedName(6), evening);
    EXPECT_EQ(storedName(11), cheer);
    EXPECT_EQ(storedName(11).size(), 23u);
}

TEST(VoiceClipTable, IndexOperationsAtTheEndsOfTheirRuns)
{
    struct Case {
        const char* what;
        int index;
        int expectedIndex;
        const char* name;  // UTF-8
    };
    // File numbers do not follow index order, so each row pins both. Minute m is at 97 + m, yet
    // minute 0 is file 184 and minute 1 is file 125; Sunday, at 18, is file 25, just before
    // Monday's file 19.
    const Case cases[] = {
        {"minute 0", Table::minuteClip(0), 97, "sound\\184_60.wav"},
        {"minute 1", Table::minuteClip(1), 98, "sound\\125_01.wav"},
        {"minute 9", Table::minuteClip(9), 106, "sound\\133_09.wav"},
        {"minute 59", Table::minuteClip(59), 156, "sound\\183_59.wav"},
        {"hour 0", Table::hourClip(0), 73, "sound\\124_0H.wav"},
        {"hour 1", Table::hourClip(1), 74, "sound\\101_1H.wav"},
        {"hour 10", Table::hourClip(10), 83, "sound\\110_10H.wav"},
        {"hour 23", Table::hourClip(23), 96, "sound\\123_23H.wav"},
        {"January", Table::monthClip(1), 25, "sound\\26_1月.wav"},
        {"February", Table::monthClip(2), 26, "sound\\27_2月.wav"},
        {"December", Table::monthClip(12), 36, "sound\\37_12月.wav"},
        {"day 1", Table::dayClip(1), 37, "sound\\38_1日.wav"},
        {"day 2", Table::dayClip(2), 38, "sound\\39_2日.wav"},
        {"day 31", Table::dayClip(31), 67, "sound\\68_31日.wav"},
        {"Sunday", Table::weekdayClip(0), 18, "sound\\25_日曜日.wav"},
        {"Monday", Table::weekdayClip(1), 19, "sound\\19_月曜日.wav"},
        {"Saturday", Table::weekdayClip(6), 24, "sound\\24_土曜日.wav"},
        {"working day", Table::workingDay, 68, "sound\\69_平日.wav"},
        {"day off", Table::dayOff, 69, "sound\\70_休日.wav"},
        {"national holiday", 70, 70, "sound\\71_祭日.wav"},
        {"polite ending", Table::politeEnding, 71, "sound\\72_です.wav"},
        {"casual ending", Table::casualEnding, 72, "sound\\73_だよ.wav"},
        {"good morning", Table::goodMorning, 0, "sound\\02_おはようございます.wav"},
        {"middle of the night", Table::middleOfTheNight, 3, "sound\\05_もう真夜中ですよ.wav"},
        {"closing phrase", Table::closingPhrase, 9, "sound\\10_今日もよろしくおねがいします.wav"},
        {"half-width alarm", 17, 17, "sound\\18_ｱﾚもう時間だよ.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A wrong index ends the test here, before it is used to read the table.
        ASSERT_EQ(c.index, c.expectedIndex);
        EXPECT_EQ(storedName(c.index), shiftJisFromUtf8(c.name)) << utf8FromShiftJis(storedName(c.index));
    }
}

// The recordings the build made must be the files the program names, and no others. Resolved
// as the clock's player does it: each name turned into UTF-16 from code page 932, against the
// current directory, so on any system code page.
TEST(VoiceClipTable, EveryNameResolvesToARecordingInTheRunFolder)
{
    wchar_t build[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"VELQUIN_BUILD", build, MAX_PATH), 0u);
    // Wine by default maps drive Z: to the Unix root, so a build path of /tmp/b becomes
    // Z:\tmp\b\run once the slashes are turned.
    std::wstring runFolder = std::wstring(L"Z:") + build + L"/run";
    for (wchar_t& c : runFolder) {
        if (c == L'/') c = L'\\';
    }

    // The current directory belongs to the whole process, so the old one is kept to go back to.
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(runFolder.c_str()));

    std::set<std::wstring> named;
    for (int i = 0; i < Table::clipCount; ++i) {
        // The length check below passes -1, which counts the ending NUL as well, hence the + 1; an
        // invalid byte would make that call return 0.
        const std::wstring name = wideFromShiftJis(Table::clipPath(i));
        // Every byte is read as a character of 932: none is left over as a replacement.
        EXPECT_EQ(MultiByteToWideChar(shiftJis, MB_ERR_INVALID_CHARS, Table::clipPath(i), -1, nullptr, 0),
                  static_cast<int>(name.size()) + 1)
            << i;
        named.insert(name);
        EXPECT_NE(GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES)
            << i << ": " << utf8FromShiftJis(storedName(i)) << " is not in the run folder";
    }
    // The set drops repeats, so a shared name would leave it smaller than the table.
    EXPECT_EQ(named.size(), static_cast<size_t>(Table::clipCount)) << "two indexes share a name";

    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(L"sound\\*.wav", &found);
    // A failed search returns INVALID_HANDLE_VALUE, not null. A successful one has already filled
    // in the first file, which is why the loop tests at its end.
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int recordings = 0;
    do {
        ++recordings;
        const std::wstring name = std::wstring(L"sound\\") + found.cFileName;
        EXPECT_EQ(named.count(name), 1u) << "a recording that is not in the table: " << ::testing::PrintToString(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The earlier loop looks for each name on disk and this one looks up each file among the
    // names; equal counts confirm that the two sets match.
    EXPECT_EQ(recordings, Table::clipCount);

    SetCurrentDirectoryW(previous);
}

}  // namespace
