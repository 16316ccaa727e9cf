#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/windlg.h"
#include "platform/win32/winloop.h"
#include "platform/win32/winmenu.h"

namespace {

// Menu 109 as the editor's main window has it, shortened: File with the
// recent-file place before Exit (105), View with check items, and a popup
// whose letter is taken by an item in it.
const MenuTemplateItem kMenu109[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, 57600, "&New"},
    {MF_STRING, 57601, "&Open..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, 105, "E&xit"},
    {MF_POPUP, 0, "&View"},
    {MF_STRING, 32801, "&Grid"},
    {MF_STRING, 32802, "&Textures"},
    {MF_STRING | MF_END, 32803, "&Objects"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING | MF_END, 57664, "&About"},
};
const MenuTemplate kTemplate109 = {109, kMenu109, (int)(sizeof kMenu109 / sizeof kMenu109[0])};

std::vector<int> commands;

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        commands.push_back((int)wParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The menu's shape as text: ids and texts in order, popups in brackets.
std::string Shape(HMENU menu) {
    std::string out;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        char text[64];
        GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        if (HMENU sub = GetSubMenu(menu, i))
            out += std::string(text) + "[" + Shape(sub) + "]";
        else
            out += std::to_string(GetMenuItemID(menu, i)) + ":" + text + ";";
    }
    return out;
}

class WinMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        commands.clear();
        winmenu_RegisterTemplate(&kTemplate109);
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "menutestmain";
        RegisterClassEx(&wc);
        main =
            CreateWindowEx(0, "menutestmain", "Editor", WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        bar = LoadMenu(nullptr, MAKEINTRESOURCE(109));
        ASSERT_TRUE(SetMenu(main, bar));
    }
    void TearDown() override {
        DestroyMenu(bar);
        winuser_Shutdown();
    }
    HWND main = nullptr;
    HMENU bar = nullptr;
};

TEST_F(WinMenuTest, RenamedItemsKeepTheirIdsAndChecksAndGrayShow) {
    // Localisation renames by id, wherever the item is.
    struct Rename {
        UINT id;
        const char* text;
    } renames[] = {{57600, "&Neu"}, {105, "&Beenden"}, {32802, "&Texturen"}, {57664, "&Info"}};
    for (const Rename& r : renames) EXPECT_TRUE(ModifyMenu(bar, r.id, MF_BYCOMMAND | MF_STRING, r.id, r.text));
    for (const Rename& r : renames) {
        char text[32];
        EXPECT_GT(GetMenuString(bar, r.id, text, sizeof text, MF_BYCOMMAND), 0);
        EXPECT_STREQ(text, r.text);
    }
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 3), 105u);

    EXPECT_EQ(CheckMenuItem(bar, 32802, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_UNCHECKED);
    EXPECT_EQ(EnableMenuItem(bar, 32802, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(bar, 32802, MF_BYCOMMAND), (UINT)(MF_CHECKED | MF_GRAYED));
    EXPECT_EQ(CheckMenuItem(bar, 32802, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, 32802, MF_BYCOMMAND), (UINT)MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(bar, 4242, MF_BYCOMMAND | MF_CHECKED), kMenuNotFound);

    // A grayed item is not chosen; an enabled one sends its id.
    EXPECT_FALSE(winmenu_UserChoose(main, 32802));
    EXPECT_TRUE(winmenu_UserChoose(main, 32801));
    EXPECT_EQ(commands, std::vector<int>{32801});
}

TEST_F(WinMenuTest, RecentItemsInsertedBefore105AndDeletedLeaveTheMenuAsItWas) {
    std::string before = Shape(bar);
    for (UINT id = 4674; id <= 4677; id++)
        EXPECT_TRUE(InsertMenu(bar, 105, MF_BYCOMMAND | MF_STRING, id, ("&" + std::to_string(id - 4673)).c_str()));
    EXPECT_TRUE(InsertMenu(bar, 105, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr));
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(GetMenuItemCount(file), 9);
    EXPECT_EQ(GetMenuItemID(file, 3), 4674u);
    EXPECT_EQ(GetMenuItemID(file, 6), 4677u);
    EXPECT_EQ(GetMenuItemID(file, 8), 105u);
    EXPECT_TRUE(winmenu_UserChoose(main, 4676));
    EXPECT_EQ(commands, std::vector<int>{4676});

    // The editor deletes 4674..4678 whether or not each is there, and its separator by position.
    for (UINT id = 4674; id <= 4678; id++) DeleteMenu(bar, id, MF_BYCOMMAND);
    EXPECT_FALSE(DeleteMenu(bar, 4678, MF_BYCOMMAND));
    EXPECT_TRUE(DeleteMenu(file, 3, MF_BYPOSITION));
    EXPECT_EQ(Shape(bar), before);
}

TEST_F(WinMenuTest, AltAndTheUnderlinedLetterChooseThroughTheLoop) {
    struct Case {
        std::vector<UINT> keys;  // Alt+first, then letters (VK_ESCAPE closes)
        std::vector<int> expect;
    } cases[] = {
        {{'V', 'G'}, {32801}}, {{'F', 'X'}, {105}},
        {{'H', 'A'}, {57664}}, {{'V', VK_ESCAPE, 'G'}, {}},  // closed: G goes to the window as a plain key
        {{'Q'}, {}},                                         // no popup has Q
    };
    for (const Case& c : cases) {
        commands.clear();
        PostMessage(main, WM_SYSKEYDOWN, c.keys[0], (LPARAM)1 << 29);
        for (size_t i = 1; i < c.keys.size(); i++) PostMessage(main, WM_KEYDOWN, c.keys[i], 0);
        int code = 0;
        ASSERT_TRUE(winloop_Turn(nullptr, nullptr, &code));
        ASSERT_TRUE(winloop_Turn(nullptr, nullptr, &code));  // characters the keys made
        EXPECT_EQ(commands, c.expect) << "keys from " << (char)c.keys[0];
        EXPECT_EQ(winmenu_OpenPopup(main), nullptr);
    }
}

TEST_F(WinMenuTest, DestroyedMenusAndPopupsAnswerAsNone) {
    HMENU view = GetSubMenu(bar, 1);
    ASSERT_TRUE(IsMenu(view));
    EXPECT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(view));  // went with its item
    EXPECT_EQ(GetMenuItemCount(view), -1);
    EXPECT_FALSE(CheckMenuItem(view, 32801, MF_CHECKED) != kMenuNotFound);
    EXPECT_FALSE(winmenu_UserChoose(main, 32801));
    HMENU popup = CreatePopupMenu();
    EXPECT_TRUE(AppendMenu(bar, MF_POPUP, (UINT_PTR)popup, "&Tools"));
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, (UINT_PTR)popup, "again"));  // a popup lives in one place
    EXPECT_FALSE(AppendMenu(bar, MF_POPUP, (UINT_PTR)bar, "itself"));
}

}  // namespace
