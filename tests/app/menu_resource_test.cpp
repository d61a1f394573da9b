/*
 * Checks the popup menu resource built into the running test executable against a fixed table of
 * command ids and captions. The menu is loaded without a window, so the items are seen as the
 * resource defines them, before any code could check or grey them.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "resource_ids.h"

namespace {

// Converts to UTF-8 so that the captions compare with the narrow literals below; a missing item
// gives an empty string.
std::string itemText(HMENU menu, UINT position)
{
    wchar_t text[64] = {};
    GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
    char utf8[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

// The menu carried by the program: one Japanese popup, seven plain items in the user's order,
// and no entry for the font chooser.
TEST(MenuResource, OnePopupWithTheSevenCommandsInOrder)
{
    const HMODULE module = GetModuleHandleA(nullptr);
    // LoadMenuA takes no language, so the Japanese entry is looked up separately.
    ASSERT_NE(FindResourceExA(module, MAKEINTRESOURCEA(4), MAKEINTRESOURCEA(IDM_CLOCK_POPUP),
                              MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)),
              nullptr);
    const HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(IDM_CLOCK_POPUP));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(itemText(menu, 0), "MENU");
    const HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);

    struct Item {
        UINT id;
        const char* text;
    };
    const Item expected[] = {{IDC_CHOOSE_BACKGROUND, "背景CG変更"},
                             {IDC_TOGGLE_CLOCK_TYPE, "時計の種類変更"},
                             {IDC_TOGGLE_TOP_MOST, "最前面に表示"},
                             {IDC_TOGGLE_TITLE_BAR, "タイトルバーを隠す"},
                             {IDC_EXIT, "終了"},
                             {IDC_TOGGLE_HOURLY, "時報"},
                             {IDC_TOGGLE_QUIET_NIGHTS, "深夜は時報なし"}};
    const UINT count = sizeof expected / sizeof expected[0];
    // Fatal, so the loop runs only when table and popup match in length.
    ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(count));
    for (UINT i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetMenuItemID(popup, static_cast<int>(i)), expected[i].id);
        EXPECT_EQ(itemText(popup, i), expected[i].text);
        const UINT state = GetMenuState(popup, i, MF_BYPOSITION);
        // A failed query returns all bits set and so fails here as well.
        EXPECT_EQ(state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP), 0u);
    }
    // GetMenuState answers -1 when no item has the id.
    EXPECT_EQ(GetMenuState(popup, IDC_CHOOSE_FONT, MF_BYCOMMAND), static_cast<UINT>(-1));
    // No window owns this menu; destroying it takes the popup along.
    DestroyMenu(menu);
}

}  // namespace
