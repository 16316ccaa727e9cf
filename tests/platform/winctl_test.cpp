/*
 * Builds a dialog with one control of each kind, drives it by messages and by simulated user
 * actions, and checks both the control's state and what its parent was told. The dialog procedure
 * turns the commands, scrolls, notifications and draw requests it receives into short strings in
 * the global heard, which the tests compare whole or by the last entry. Numbers in those strings
 * are control id, message, code and value. The fixture creates the dialog anew for each test and
 * empties heard afterwards, so that creation itself leaves no trace.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winlistview.h"
#include "platform/win32/winrange.h"
#include "platform/win32/wintree.h"

namespace {

// What the parent heard: "<control> <message> <code> <value>".
std::vector<std::string> heard;
// Global because the tooltip is handed a pointer to this text, which must still be valid after the
// dialog procedure has returned.
std::string tipAnswer;

// One line per event, so whole sequences can be compared: "1001 273 1 0" is list 1001, WM_COMMAND,
// code 1, value 0.
void Hear(int id, UINT message, int code, long long value) {
    heard.push_back(std::to_string(id) + " " + std::to_string(message) + " " + std::to_string(code) + " " +
                    std::to_string(value));
}

// Answers 1 for the messages it records and 0 for the others.
INT_PTR ControlsProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return 1;
    case WM_COMMAND: Hear(LOWORD(wParam), message, HIWORD(wParam), 0); return 1;
    case WM_HSCROLL:
    // A trackbar's scroll message carries its window in lParam, so the id is looked up from there.
    // The position sits in the high word and is read as signed.
    case WM_VSCROLL: Hear(GetDlgCtrlID((HWND)lParam), message, LOWORD(wParam), (int16_t)HIWORD(wParam)); return 1;
    case WM_NOTIFY: {
        auto* header = (NMHDR*)lParam;
        // What the value means depends on the code: how a tree selection came about, or the
        // parameter of the item that was expanded. Other notifications record 0.
        long long value = 0;
        if (header->code == TVN_SELCHANGED) value = ((NMTREEVIEW*)lParam)->action;
        if (header->code == TVN_ITEMEXPANDED) value = ((NMTREEVIEW*)lParam)->itemNew.lParam;
        if (header->code == TTN_NEEDTEXT) {
            auto* info = (NMTTDISPINFO*)lParam;
            tipAnswer = "Texture tool " + std::to_string(header->idFrom);
            info->lpszText = tipAnswer.data();
        }
        // The code field is unsigned and the notification codes are negative; the cast makes them
        // read as -402 and not as a huge number.
        Hear((int)header->idFrom, message, (int)header->code, value);
        return 1;
    }
    case WM_DRAWITEM: {
        // Drawn as the editor's picture buttons are: a colour, darker when disabled.
        auto* item = (DRAWITEMSTRUCT*)lParam;
        HBRUSH brush = CreateSolidBrush((item->itemState & ODS_DISABLED) ? RGB(60, 0, 0) : RGB(250, 0, 0));
        // Leaves a border of two pixels unpainted, so the paint test can read the button's
        // background at the corner and this colour at the centre.
        RECT inner = {2, 2, item->rcItem.right - 2, item->rcItem.bottom - 2};
        FillRect(item->hDC, &inner, brush);
        DeleteObject(brush);
        Hear((int)item->CtlID, message, (int)item->itemState, item->rcItem.right);
        return 1;
    }
    default: return 0;
    }
}

enum {
    kList = 1001,
    kCombo = 1002,
    kReport = 1003,
    kTree = 1122,
    kTrack = 1004,
    kTrackV = 1005,
    kEdit = 1006,
    kSpin = 1007,
    kProgress = 1008,
    kOwner = 1009,
    kPicture = 1010,
};

// The order matters. Tab goes from the list to the combo box because that is the next item with
// WS_TABSTOP, and the up-down with UDS_AUTOBUDDY takes the control before it, the edit, as its
// buddy.
const DialogItem kItems[] = {
    {"LISTBOX", "", kList, 4, 4, 80, 60, LBS_NOTIFY | LBS_USETABSTOPS | WS_TABSTOP},
    {"COMBOBOX", "", kCombo, 4, 70, 80, 60, CBS_DROPDOWN | WS_TABSTOP},
    {WC_LISTVIEW, "", kReport, 90, 4, 120, 60, LVS_REPORT | LVS_SINGLESEL | WS_TABSTOP},
    {WC_TREEVIEW, "", kTree, 90, 70, 120, 90, TVS_HASBUTTONS | WS_TABSTOP},
    {TRACKBAR_CLASS, "", kTrack, 4, 170, 100, 16, TBS_AUTOTICKS | WS_TABSTOP},
    {TRACKBAR_CLASS, "", kTrackV, 110, 170, 16, 60, TBS_VERT},
    {"EDIT", "", kEdit, 4, 190, 30, 12, ES_NUMBER | WS_TABSTOP},
    {UPDOWN_CLASS, "", kSpin, 34, 190, 10, 12, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS},
    {PROGRESS_CLASS, "", kProgress, 4, 210, 100, 10, 0},
    {"BUTTON", "", kOwner, 4, 224, 20, 20, BS_OWNERDRAW},
    {"BUTTON", "", kPicture, 30, 224, 20, 20, BS_PUSHBUTTON | BS_BITMAP},
};
const DialogTemplate kControls = {300, "Objects", 0, 0, 0, 220, 250, kItems, (int)(sizeof kItems / sizeof kItems[0])};

class WinCtlTest : public ::testing::Test {
protected:
    // The template has to be registered before CreateDialogParam asks for it by its number. heard
    // is emptied a second time to drop whatever the controls sent while they were created.
    void SetUp() override {
        heard.clear();
        windlg_RegisterTemplate(&kControls);
        dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(300), nullptr, ControlsProc, 0);
        ASSERT_NE(dlg, nullptr);
        heard.clear();
    }
    void TearDown() override { winuser_Shutdown(); }
    HWND Item(int id) { return GetDlgItem(dlg, id); }
    HWND dlg = nullptr;
};

TEST_F(WinCtlTest, ToolbarKeepsStatePerIdAndItsTooltipAsksTheOwner) {
    HWND toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0,
                                  0, 0, 0, dlg, (HMENU)136, nullptr, nullptr);
    ASSERT_NE(toolbar, nullptr);
    // 36 entries: buttons 32770.. with a separator after every fifth.
    std::vector<TBBUTTON> buttons;
    for (int i = 0; i < 36; i++) {
        TBBUTTON b{};
        // Positions 5, 11, 17, 23, 29 and 35 are separators. The ids still follow the position, so
        // they have gaps: 32774 is followed by 32776.
        bool separator = i % 6 == 5;
        b.iBitmap = separator ? 0 : i;
        b.idCommand = separator ? 0 : 32770 + i;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = separator ? TBSTYLE_SEP : TBSTYLE_BUTTON;
        buttons.push_back(b);
    }
    // The size of TBBUTTON is told first because the control reads the array that follows in steps
    // of it.
    SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    ASSERT_TRUE(SendMessage(toolbar, TB_ADDBUTTONS, buttons.size(), (LPARAM)buttons.data()));
    EXPECT_EQ(SendMessage(toolbar, TB_BUTTONCOUNT, 0, 0), 36);

    struct Case {
        int id;
        bool pressed, enabled;
    } cases[] = {
        {32770, true, true}, {32774, false, false}, {32776, true, false}, {32804, true, true}, {32803, false, true}};
    // All the states are set before the first is read back, so a change that spilled over to
    // another button would be noticed. Pressed and enabled are mixed in the cases to show that
    // neither implies the other.
    for (const Case& c : cases) {
        EXPECT_TRUE(SendMessage(toolbar, TB_PRESSBUTTON, c.id, MAKELPARAM(c.pressed, 0)));
        EXPECT_TRUE(SendMessage(toolbar, TB_ENABLEBUTTON, c.id, MAKELPARAM(c.enabled, 0)));
    }
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(toolbar, TB_ISBUTTONPRESSED, c.id, 0) != 0, c.pressed) << c.id;
        EXPECT_EQ(SendMessage(toolbar, TB_ISBUTTONENABLED, c.id, 0) != 0, c.enabled) << c.id;
    }
    EXPECT_FALSE(SendMessage(toolbar, TB_PRESSBUTTON, 4242, 1));  // no such button
    EXPECT_EQ(SendMessage(toolbar, TB_GETSTATE, 4242, 0), -1);

    // The user presses: enabled buttons command, disabled ones do nothing.
    EXPECT_TRUE(winctl_UserPressButton(toolbar, 32804));
    EXPECT_FALSE(winctl_UserPressButton(toolbar, 32774));
    // One command, 273 being WM_COMMAND: the disabled button 32774 added nothing.
    EXPECT_EQ(heard, std::vector<std::string>{"32804 273 0 0"});

    // The tooltip asks the toolbar's owner for button 32776's text.
    HWND tip = (HWND)SendMessage(toolbar, TB_GETTOOLTIPS, 0, 0);
    ASSERT_NE(tip, nullptr);
    heard.clear();
    EXPECT_TRUE(winctl_UserHover(tip, dlg, 32776));
    // 78 is WM_NOTIFY and -520 the request for text. It comes from the button's id, so the owner
    // can tell which button is meant.
    EXPECT_EQ(heard, std::vector<std::string>{"32776 78 -520 0"});
    char text[64];
    winctl_TooltipText(tip, text, sizeof text);
    EXPECT_STREQ(text, "Texture tool 32776");

    // Handed to another window: a tool by window, with a text of its own.
    TOOLINFO tool{};
    tool.cbSize = sizeof tool;
    // With TTF_IDISHWND the tool is known by a window handle instead of a number, which is why the
    // hover below passes the handle as the id.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dlg;
    tool.uId = (UINT_PTR)Item(kPicture);
    tool.lpszText = const_cast<char*>("Current");
    EXPECT_TRUE(SendMessage(tip, TTM_ADDTOOL, 0, (LPARAM)&tool));
    EXPECT_TRUE(winctl_UserHover(tip, Item(kPicture), (UINT_PTR)Item(kPicture)));
    winctl_TooltipText(tip, text, 4);  // read into a small buffer: cut, never past it
    EXPECT_STREQ(text, "Cur");
}

TEST_F(WinCtlTest, StatusPartsEndWhereTheFractionsOfTheBarPutThem) {
    HWND frame = dlg;
    MoveWindow(frame, 0, 0, 1000, 600, FALSE);
    HWND status = CreateWindowEx(0, STATUSCLASSNAME, "Status", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                 frame, (HMENU)32811, nullptr, nullptr);
    ASSERT_NE(status, nullptr);
    MoveWindow(status, 0, 580, 1000, 20, FALSE);
    const float fractions[] = {0.30f, 0.34f, 0.40f, 0.44f, 0.48f, 0.52f, 0.56f, 0.60f, 0.90f, 1.00f};
    RECT client;
    GetClientRect(status, &client);
    int edges[10];
    // The sum is done as the caller does it, with one added to the width and the fraction cut:
    // 1001 * 0.30 is 300.3 and gives 300, and the last part ends at 1001, past the client area.
    for (int i = 0; i < 10; i++) edges[i] = (int)((float)(client.right + 1) * fractions[i]);
    ASSERT_TRUE(SendMessage(status, SB_SETPARTS, 10, (LPARAM)edges));
    const int expected[] = {300, 340, 400, 440, 480, 520, 560, 600, 900, 1001};
    for (int i = 0; i < 10; i++) {
        RECT part;
        ASSERT_TRUE(SendMessage(status, SB_GETRECT, i, (LPARAM)&part));
        EXPECT_EQ(part.right, expected[i]) << "part " << i;
        // A part begins where the one before it ended, and the first at 0.
        EXPECT_EQ(part.left, i ? expected[i - 1] : 0);
    }
    EXPECT_TRUE(SendMessage(status, SB_SETTEXT, 8, (LPARAM) "Modified"));
    // Ten parts are numbered 0 to 9, so 10 is the first index that must be refused.
    EXPECT_FALSE(SendMessage(status, SB_SETTEXT, 10, (LPARAM) "past the parts"));
    char text[16];
    EXPECT_EQ(SendMessage(status, SB_GETTEXTLENGTH, 8, 0), 8);
    SendMessage(status, SB_GETTEXT, 8, (LPARAM)text);
    EXPECT_STREQ(text, "Modified");
    EXPECT_EQ(SendMessage(status, SB_GETTEXTLENGTH, 2, 0), 0);
}

TEST_F(WinCtlTest, ListBoxTabsSortingDataAndRefill) {
    HWND list = Item(kList);
    int stop = 8;
    ASSERT_TRUE(SendMessage(list, LB_SETTABSTOPS, 1, (LPARAM)&stop));
    SendMessage(list, LB_ADDSTRING, 0, (LPARAM) "\t\tname");
    char shown[16];
    // Each leading tab moves on by one stop: two tabs at a stop of 8 give 16, and the text comes
    // back without them.
    EXPECT_EQ(windlg_ListItemIndent(list, 0, shown, sizeof shown), 16);
    EXPECT_STREQ(shown, "name");
    EXPECT_EQ(windlg_ListItemIndent(list, 5, shown, sizeof shown), -1);

    // A sorted combo keeps each item's data with its text, pointers included.
    HWND combo = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, 0, 0, 50, 50, dlg,
                                (HMENU)1500, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    // The contents do not matter; the addresses stand for the data, which must come back at full
    // pointer width.
    static int records[3];
    const char* names[] = {"pine", "ash", "oak"};
    for (int i = 0; i < 3; i++) {
        // In a sorted box the answer is the place the text was sorted to, not the number of the
        // call: pine goes to 0, then ash to 0 and oak to 1. The data is set at that place and has
        // to move along when a later text is put before it.
        LRESULT at = SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)names[i]);
        SendMessage(combo, CB_SETITEMDATA, at, (LPARAM)&records[i]);
    }
    const char* sorted[] = {"ash", "oak", "pine"};
    // For each sorted place, the number of the name in the order it was added: ash was 1, oak 2,
    // pine 0.
    const int owner[] = {1, 2, 0};
    for (int i = 0; i < 3; i++) {
        char text[8];
        SendMessage(combo, CB_GETLBTEXT, i, (LPARAM)text);
        EXPECT_STREQ(text, sorted[i]);
        EXPECT_EQ(SendMessage(combo, CB_GETITEMDATA, i, 0), (LRESULT)&records[owner[i]]);
    }

    // A refill as the editor does it: read the selection, empty, fill, select again.
    for (const char* n : {"a", "b", "c", "d"}) SendMessage(list, LB_ADDSTRING, 0, (LPARAM)n);
    SendMessage(list, LB_SETCURSEL, 3, 0);
    // The selection is kept as an index, not as a text: 3 is "c" here, as the tabbed item is still
    // first, and "D" after the refill.
    LRESULT keep = SendMessage(list, LB_GETCURSEL, 0, 0);
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const char* n : {"A", "B", "C", "D", "E"}) SendMessage(list, LB_ADDSTRING, 0, (LPARAM)n);
    SendMessage(list, LB_SETCURSEL, keep, 0);
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);

    // Replace in place: delete and insert at the same index.
    SendMessage(list, LB_DELETESTRING, 1, 0);
    // The answer is the index used. Inserting where the old text was removed keeps the places of
    // the items after it.
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 1, (LPARAM) "B2"), 1);
    char text[8];
    SendMessage(list, LB_GETTEXT, 1, (LPARAM)text);
    EXPECT_STREQ(text, "B2");

    windlg_UserDoubleClick(list, 2);
    // The double click gives a selection change and then the double click, codes 1 and 2. The
    // selections made by LB_SETCURSEL above are absent: the program's own changes are not reported
    // to the parent.
    EXPECT_EQ(heard, (std::vector<std::string>{"1001 273 1 0", "1001 273 2 0"}));
}

TEST_F(WinCtlTest, IndicesOutsideAListAnswerTheErrorAndChangeNothing) {
    HWND list = Item(kList), combo = Item(kCombo), report = Item(kReport), tree = Item(kTree);
    // One item in the list and one in the combo box, both selected, and one row in the report, so
    // index 1 is the first one outside.
    SendMessage(list, LB_ADDSTRING, 0, (LPARAM) "only");
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SendMessage(combo, CB_ADDSTRING, 0, (LPARAM) "only");
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    LVCOLUMN column{LVCF_TEXT | LVCF_WIDTH, 0, 80, const_cast<char*>("Name"), 0, 0};
    SendMessage(report, LVM_INSERTCOLUMN, 0, (LPARAM)&column);
    LVITEM row{};
    row.mask = LVIF_TEXT;
    row.pszText = const_cast<char*>("row");
    SendMessage(report, LVM_INSERTITEM, 0, (LPARAM)&row);

    // Each message has its own way to say no: LB_ERR or CB_ERR for the boxes, FALSE for the
    // report's changes. The selection mark answers the mark before it, which is -1 as none was
    // set. Index -7 is used because -1 is the proper way to clear a list's selection.
    struct Case {
        HWND control;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT expect;
    } cases[] = {
        {list, LB_SETCURSEL, 5, 0, LB_ERR},         {list, LB_SETCURSEL, (WPARAM)-7, 0, LB_ERR},
        {list, LB_DELETESTRING, 1, 0, LB_ERR},      {list, LB_SETITEMDATA, 1, 9, LB_ERR},
        {list, LB_GETTEXTLEN, 3, 0, LB_ERR},        {list, LB_INSERTSTRING, 7, (LPARAM) "x", LB_ERR},
        {combo, CB_SETCURSEL, 2, 0, CB_ERR},        {combo, CB_DELETESTRING, 1, 0, CB_ERR},
        {combo, CB_GETITEMDATA, 1, 0, CB_ERR},      {report, LVM_DELETEITEM, 1, 0, FALSE},
        {report, LVM_SETCOLUMNWIDTH, 3, 10, FALSE}, {report, LVM_SETSELECTIONMARK, 0, 4, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(c.control, c.message, c.wParam, c.lParam), c.expect) << std::hex << c.message;
    // The refused messages have left the counts and selections as they were.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(report, LVM_GETITEMCOUNT, 0, 0), 1);

    // A list view item read past its rows or columns writes nothing.
    char text[8] = "keep";
    LVITEM read{};
    read.mask = LVIF_TEXT;
    read.iItem = 1;
    read.pszText = text;
    read.cchTextMax = sizeof text;
    EXPECT_FALSE(SendMessage(report, LVM_GETITEM, 0, (LPARAM)&read));
    read.iItem = 0;
    // The row is valid this time and the column is not; the report has one column, number 0.
    read.iSubItem = 2;
    EXPECT_FALSE(SendMessage(report, LVM_GETITEM, 0, (LPARAM)&read));
    EXPECT_STREQ(text, "keep");

    // A deleted tree item's handle is no item.
    TVINSERTSTRUCT insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>("gone");
    auto gone = (HTREEITEM)SendMessage(tree, TVM_INSERTITEM, 0, (LPARAM)&insert);
    ASSERT_NE(gone, nullptr);
    // The handle is kept after the deletion on purpose. Reading, changing, selecting, deleting
    // again and inserting below it must each notice that it is no longer an item.
    ASSERT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, (LPARAM)gone));
    TVITEM item{};
    item.mask = TVIF_TEXT;
    item.hItem = gone;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    EXPECT_FALSE(SendMessage(tree, TVM_GETITEM, 0, (LPARAM)&item));
    EXPECT_FALSE(SendMessage(tree, TVM_SETITEM, 0, (LPARAM)&item));
    EXPECT_FALSE(SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)gone));
    EXPECT_FALSE(SendMessage(tree, TVM_DELETEITEM, 0, (LPARAM)gone));
    insert.hParent = gone;
    EXPECT_EQ(SendMessage(tree, TVM_INSERTITEM, 0, (LPARAM)&insert), 0);
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_STREQ(text, "keep");
}

TEST_F(WinCtlTest, TextsAreCutToTheLimitAndReadsStayInTheBuffer) {
    HWND edit = Item(kEdit), combo = Item(kCombo);
    SendMessage(edit, EM_LIMITTEXT, 4, 0);
    // The limit also holds for a text set by the program: of "123456" the first four stay.
    SetWindowText(edit, "123456");
    char text[16];
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "1234");
    SendMessage(combo, CB_LIMITTEXT, 3, 0);
    windlg_UserType(combo, "forest");
    GetWindowText(combo, text, sizeof text);
    EXPECT_STREQ(text, "for");
    // Typing six letters gives one change, code 5, and setting the edit's text above gave none.
    EXPECT_EQ(heard, std::vector<std::string>{"1002 273 5 0"});  // the edit changed

    // Reads into a small buffer: cut to its size, the byte after it untouched.
    struct Read {
        const char* what;
        int got;
    };
    char small[4];
    char guard[8] = "guard";
    (void)guard;
    SetWindowText(edit, "99");
    // A size of 2 has room for one character and the terminator, and the answer counts the
    // character alone.
    EXPECT_EQ(GetWindowText(edit, small, 2), 1);
    EXPECT_STREQ(small, "9");
    TVINSERTSTRUCT insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<char*>("a long tree item");
    auto item = (HTREEITEM)SendMessage(Item(kTree), TVM_INSERTITEM, 0, (LPARAM)&insert);
    char buffer[8];
    // The filling makes a write past the limit visible: cchTextMax is 5, so four characters and
    // the terminator use bytes 0 to 4 and byte 5 must still be 'x'.
    memset(buffer, 'x', sizeof buffer);
    TVITEM read{};
    read.mask = TVIF_TEXT;
    read.hItem = item;
    read.pszText = buffer;
    read.cchTextMax = 5;
    ASSERT_TRUE(SendMessage(Item(kTree), TVM_GETITEM, 0, (LPARAM)&read));
    EXPECT_STREQ(buffer, "a lo");
    EXPECT_EQ(buffer[5], 'x');
}

TEST_F(WinCtlTest, ComboSelectionEndsWithOkAndDropsDown) {
    HWND combo = Item(kCombo);
    for (const char* n : {"Forest", "Desert"}) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)n);
    windlg_UserDropDown(combo, 1);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    windlg_UserSelect(combo, 1);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    char text[16];
    GetWindowText(combo, text, sizeof text);
    EXPECT_STREQ(text, "Desert");
    // Three commands in this order: 7 for the opening, 1 for the changed selection, 9 for a
    // selection that was accepted. The list is closed again by the selection itself.
    EXPECT_EQ(heard, (std::vector<std::string>{"1002 273 7 0", "1002 273 1 0", "1002 273 9 0"}));
    SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
    SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(WinCtlTest, ReportListViewColumnsRowsAndTheUser) {
    HWND report = Item(kReport);
    const char* headers[] = {"Name", "Owner", "Count"};
    for (int i = 0; i < 3; i++) {
        // The widths are 60, 70 and 80, so reading 80 back from column 2 shows that each column
        // kept its own.
        LVCOLUMN c{LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM, 0, 60 + 10 * i, const_cast<char*>(headers[i]), 0, i};
        EXPECT_EQ(SendMessage(report, LVM_INSERTCOLUMN, i, (LPARAM)&c), i);
    }
    SendMessage(report, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    SendMessage(report, LVM_SETITEMCOUNT, 500, 0);
    // This is a reservation and makes no rows: the two inserted below are the ones that get
    // selected and read.
    EXPECT_EQ(winlistview_ReservedCount(report), 500);
    static int objects[2];
    for (int i = 0; i < 2; i++) {
        LVITEM row{};
        row.mask = LVIF_TEXT | LVIF_PARAM;
        row.iItem = i;
        row.pszText = const_cast<char*>(i ? "Farm" : "Tower");
        row.lParam = (LPARAM)&objects[i];
        SendMessage(report, LVM_INSERTITEM, 0, (LPARAM)&row);
        // The same record is used again for the second column. A row has to exist before its
        // further columns can be given text, so the insertion comes first.
        row.iSubItem = 1;
        row.pszText = const_cast<char*>("Player 1");
        SendMessage(report, LVM_SETITEMTEXT, i, (LPARAM)&row);
    }
    char text[16];
    LVCOLUMN column{LVCF_TEXT | LVCF_WIDTH, 0, 0, text, sizeof text, 0};
    // The buffer passed in pszText receives the header, with cchTextMax as its size; the same
    // buffer is used for the row's text afterwards.
    ASSERT_TRUE(SendMessage(report, LVM_GETCOLUMN, 2, (LPARAM)&column));
    EXPECT_STREQ(text, "Count");
    EXPECT_EQ(column.cx, 80);
    LVITEM read{};
    read.mask = LVIF_TEXT | LVIF_PARAM;
    read.iItem = 0;
    read.pszText = text;
    read.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessage(report, LVM_GETITEM, 0, (LPARAM)&read));
    EXPECT_STREQ(text, "Tower");
    EXPECT_EQ(read.lParam, (LPARAM)&objects[0]);

    winlistview_UserClick(report, 1);
    winlistview_UserDoubleClick(report, 0);
    EXPECT_EQ(SendMessage(report, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // The search looks after the given row, so -1 makes it begin at row 0. The control allows a
    // single selection, and the double click has moved it there.
    EXPECT_EQ(SendMessage(report, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 0);
    EXPECT_EQ(SendMessage(report, LVM_GETSELECTIONMARK, 0, 0), 0);
    // -101 is a changed item, -2 a click, -3 a double click. The first click changes one row. The
    // double click changes two, since row 1 loses the selection and row 0 gains it, and it reports
    // a click before the double click.
    std::vector<std::string> expect = {"1003 78 -101 0", "1003 78 -2 0", "1003 78 -101 0",
                                       "1003 78 -101 0", "1003 78 -2 0", "1003 78 -3 0"};
    EXPECT_EQ(heard, expect);

    winlistview_UserMoveColumn(report, 2, 0);
    int order[3];
    ASSERT_EQ(winlistview_ColumnOrder(report, order, 3), 3);
    // The order lists column numbers from left to right: column 2 moved to the front pushes 0 and
    // 1 one place on, while the numbers themselves stay.
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{2, 0, 1}));
}

// The object list's tree: category and faction nodes (-2), type nodes (-1), objects (slot + 1).
TEST_F(WinCtlTest, TreeItemsSelectByUserAndProgramAndDeleteWithTheirChildren) {
    HWND tree = Item(kTree);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR16, 7, 4);
    SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)images);
    // Returns the new item's handle, which later calls use as parent and for all the lookups.
    auto insert = [&](HTREEITEM parent, HTREEITEM after, const char* text, LPARAM param) {
        TVINSERTSTRUCT in{};
        in.hParent = parent;
        in.hInsertAfter = after;
        in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        in.item.pszText = const_cast<char*>(text);
        in.item.iImage = 1;
        in.item.iSelectedImage = 2;
        in.item.lParam = param;
        return (HTREEITEM)SendMessage(tree, TVM_INSERTITEM, 0, (LPARAM)&in);
    };
    // A view that counts how often it is told the tree changed.
    static HWND watched;
    static int told;
    watched = tree;
    told = 0;
    // Of the view's functions the last one counts, and only when it is called for this tree; the
    // others do nothing.
    static const DialogView counting = {
        [] { return 0; }, [](HWND) {}, [](HWND, int) {}, [](HWND) {}, [](HWND c) { told += c == watched; }, nullptr};
    windlg_SetView(&counting);
    SendMessage(tree, WM_SETREDRAW, FALSE, 0);
    HTREEITEM category = insert(TVI_ROOT, TVI_LAST, "Buildings", -2);
    // Inserted first and yet expected after "Elves", as TVI_SORT places it by its text among its
    // siblings.
    HTREEITEM humans = insert(category, TVI_SORT, "Orcs", -2);
    HTREEITEM elves = insert(category, TVI_SORT, "Elves", -2);
    HTREEITEM tower = insert(elves, TVI_SORT, "Tower (2)", -1);
    HTREEITEM first = insert(tower, TVI_LAST, "Tower 1", 7 + 1);
    HTREEITEM second = insert(tower, TVI_LAST, "Tower 2", 9 + 1);
    EXPECT_EQ(told, 0);  // held back through the batch fill
    SendMessage(tree, WM_SETREDRAW, TRUE, 0);
    EXPECT_EQ(told, 1);  // shown once, at its end
    // The counting view is taken out again before the rest of the test, and before other tests
    // could run with it.
    windlg_SetView(windlg_DefaultView());

    // Sorted faction nodes, walked as the editor walks them.
    EXPECT_EQ((HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0), category);
    EXPECT_EQ((HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)category), elves);
    EXPECT_EQ((HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)elves), humans);
    EXPECT_EQ((HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)second), tower);
    // The last sibling has no next item, and the walk ends on 0.
    EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)second), 0);
    TVITEM item{};
    item.mask = TVIF_PARAM | TVIF_CHILDREN | TVIF_SELECTEDIMAGE;
    item.hItem = second;
    ASSERT_TRUE(SendMessage(tree, TVM_GETITEM, 0, (LPARAM)&item));
    // Slot 9 is stored as 10.
    EXPECT_EQ(item.lParam, 10);
    EXPECT_EQ(item.cChildren, 0);
    EXPECT_EQ(item.iSelectedImage, 2);

    // Closed at first: the user opens the category.
    EXPECT_EQ(wintree_VisibleItems(tree, nullptr, 0), 1);
    wintree_UserExpand(tree, category, TVE_EXPAND);
    // Three rows: the category and its two factions. The type node stays hidden because its own
    // parent is still closed.
    EXPECT_EQ(wintree_VisibleItems(tree, nullptr, 0), 3);

    struct Case {
        HTREEITEM item;
        // Chooses between a simulated click and a message from the program. The parent is told in
        // both cases, unlike with the list box, and the action says which it was.
        bool byUser;
        UINT action;
    } cases[] = {{first, true, TVC_BYMOUSE}, {second, false, TVC_UNKNOWN}, {tower, true, TVC_BYMOUSE}};
    for (const Case& c : cases) {
        heard.clear();
        if (c.byUser)
            wintree_UserClick(tree, c.item);
        else
            SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)c.item);
        ASSERT_FALSE(heard.empty());
        // -402 is the changed selection. The last entry is compared and not the whole list, so
        // other notifications may come before it.
        EXPECT_EQ(heard.back(), "1122 78 -402 " + std::to_string(c.action));
        EXPECT_EQ((HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), c.item);
    }

    // Keyboard: down from the type node to its first object.
    heard.clear();
    SendMessage(tree, WM_KEYDOWN, VK_DOWN, 0);
    // Action 2 is the keyboard. The last case left the caret on the type node, and its first child
    // is the next visible row below.
    EXPECT_EQ(heard.back(), "1122 78 -402 2");
    EXPECT_EQ((HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), first);

    // Deleting a parent deletes its children.
    ASSERT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, (LPARAM)elves));
    // The node was deleted together with everything under it: the type node and both objects must
    // be unknown too, though the test still holds their handles.
    for (HTREEITEM gone : {elves, tower, first, second}) {
        item.hItem = gone;
        EXPECT_FALSE(SendMessage(tree, TVM_GETITEM, 0, (LPARAM)&item));
    }
    // What is left is the category and the other faction. The caret was on a deleted object and is
    // on nothing now.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
    ASSERT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT));
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 0);
    ImageList_Destroy(images);
}

TEST_F(WinCtlTest, TrackbarDragUpDownAndProgress) {
    HWND track = Item(kTrack), vertical = Item(kTrackV);
    // The low word is the smallest position and the high word the largest.
    SendMessage(track, TBM_SETRANGE, TRUE, MAKELPARAM(1, 20));
    SendMessage(track, TBM_SETTICFREQ, 5, 0);
    SendMessage(track, TBM_SETPOS, TRUE, 3);
    EXPECT_EQ(winrange_TickFrequency(track), 5);
    const int moves[] = {4, 9, 25};
    winrange_UserDrag(track, moves, 3);
    // 276 is the horizontal scroll message, code 5 a position during the drag and 8 its end. The
    // move to 25 is held at the range's end, 20, and the end repeats the last position.
    EXPECT_EQ(heard, (std::vector<std::string>{"1004 276 5 4", "1004 276 5 9", "1004 276 5 20", "1004 276 8 20"}));
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 20);
    heard.clear();
    // The upper end alone is set. A vertical bar reports with message 277 in place of 276.
    SendMessage(vertical, TBM_SETRANGEMAX, TRUE, 10);
    winrange_UserDrag(vertical, moves, 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"1005 277 5 4", "1005 277 8 4"}));

    // An up-down of 1..10 stops at 10, its buddy showing it.
    HWND spin = Item(kSpin);
    EXPECT_EQ((HWND)SendMessage(spin, UDM_GETBUDDY, 0, 0), Item(kEdit));
    // The up-down takes its range the other way round from the trackbar: the largest value in the
    // low word, the smallest in the high word.
    SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
    SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(8, 0));
    // Five steps from 8 would reach 13; the position stops at 10 and does not wrap to 1.
    for (int i = 0; i < 5; i++) winrange_UserStep(spin, 1);
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 10);
    char text[8];
    GetWindowText(Item(kEdit), text, sizeof text);
    EXPECT_STREQ(text, "10");
    winrange_UserStep(spin, -1);
    GetWindowText(Item(kEdit), text, sizeof text);
    EXPECT_STREQ(text, "9");

    // A progress bar of 0..count steps to count in count steps; a range above 16 bits is clamped.
    HWND progress = Item(kProgress);
    for (int count : {1, 37, 65535}) {
        SendMessage(progress, PBM_SETRANGE32, 0, count);
        SendMessage(progress, PBM_SETPOS, 0, 0);
        SendMessage(progress, PBM_SETSTEP, 1, 0);
        // One step per unit must end exactly on the count, even at the largest range, 65535.
        for (int i = 0; i < count; i++) SendMessage(progress, PBM_STEPIT, 0, 0);
        EXPECT_EQ(SendMessage(progress, PBM_GETPOS, 0, 0), count);
    }
    SendMessage(progress, PBM_SETRANGE32, 0, 70000);
    // FALSE asks for the upper end of the range. The position set next is held to that same end.
    EXPECT_EQ(SendMessage(progress, PBM_GETRANGE, FALSE, 0), 65535);
    SendMessage(progress, PBM_SETPOS, 70000, 0);
    EXPECT_EQ(SendMessage(progress, PBM_GETPOS, 0, 0), 65535);
}

TEST_F(WinCtlTest, OwnerDrawnAndBitmapButtonsPaint) {
    HWND owner = Item(kOwner), picture = Item(kPicture);
    struct Case {
        bool enabled;
        DWORD centre;
        int state;
    } cases[] = {{true, 0xFA0000, 0}, {false, 0x3C0000, ODS_DISABLED}};
    for (const Case& c : cases) {
        heard.clear();
        EnableWindow(owner, c.enabled);
        HBITMAP shot = windlg_PaintControl(owner, 0, 0);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(wingdi_GetPixel(shot, 10, 10), c.centre);
        // The corner lies in the border the parent leaves unpainted, so it shows the button face,
        // where 212, 208, 200 is D4 D0 C8.
        EXPECT_EQ(wingdi_GetPixel(shot, 0, 0), GetSysColor(COLOR_BTNFACE) == RGB(212, 208, 200) ? 0xD4D0C8u : 0u);
        // 43 is WM_DRAWITEM; the state tells the parent whether to use the darker colour, and 20
        // is the item's right edge.
        EXPECT_EQ(heard, std::vector<std::string>{"1009 43 " + std::to_string(c.state) + " 20"});
        DeleteObject(shot);
    }

    // A bitmap button shows its bitmap stretched over it.
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, so pixel 0 is the top left and
    // pixel 3 the bottom right. With a positive height the first row would be the bottom one.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP image = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = (uint32_t*)bits;
    pixels[0] = 0x0000FF;  // blue, top left
    pixels[3] = 0x00FF00;  // green, bottom right
    // The answer is the image the button had before, and there was none.
    EXPECT_EQ(SendMessage(picture, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)image), 0);
    HBITMAP shot = windlg_PaintControl(picture, 0, 0);
    EXPECT_EQ(wingdi_GetPixel(shot, 2, 2), 0x0000FFu);
    // Two by two pixels are spread over the whole button, so points well inside opposite quarters
    // show opposite source pixels.
    EXPECT_EQ(wingdi_GetPixel(shot, 17, 17), 0x00FF00u);
    DeleteObject(shot);
    DeleteObject(image);
}

TEST_F(WinCtlTest, KeysMoveThroughTheDialogAndIntoItsControls) {
    HWND list = Item(kList);
    for (const char* n : {"a", "b", "c"}) SendMessage(list, LB_ADDSTRING, 0, (LPARAM)n);
    SetFocus(list);
    // One message record serves for all the keys; each step changes the window or the key and
    // leaves the rest.
    MSG msg{list, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    ASSERT_TRUE(IsDialogMessage(dlg, &msg));
    EXPECT_EQ(GetFocus(), Item(kCombo));
    SetFocus(list);
    msg.wParam = VK_DOWN;
    IsDialogMessage(dlg, &msg);
    IsDialogMessage(dlg, &msg);
    // Nothing was selected at first: the first Down takes item 0 and the second item 1.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    SetFocus(Item(kTrack));
    SendMessage(Item(kTrack), TBM_SETRANGE, 0, MAKELPARAM(0, 10));
    heard.clear();
    msg.hwnd = Item(kTrack);
    msg.wParam = VK_RIGHT;
    IsDialogMessage(dlg, &msg);
    // A key gives a step, code 1, and then the end of the movement, code 8, both with the new
    // position 1.
    EXPECT_EQ(heard, (std::vector<std::string>{"1004 276 1 1", "1004 276 8 1"}));
    // Up in an up-down's buddy steps the up-down.
    HWND spin = Item(kSpin), edit = Item(kEdit);
    SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
    SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(4, 0));
    SetFocus(edit);
    msg.hwnd = edit;
    msg.wParam = VK_UP;
    IsDialogMessage(dlg, &msg);
    // The key goes to the edit, yet the position that changes is the up-down's, from 4 to 5, and
    // the edit then shows it.
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32, 0, 0), 5);
    char text[8];
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "5");
    // Enter without a default button is IDOK; Escape is IDCANCEL.
    heard.clear();
    msg.wParam = VK_RETURN;
    IsDialogMessage(dlg, &msg);
    msg.wParam = VK_ESCAPE;
    IsDialogMessage(dlg, &msg);
    // 1 is IDOK and 2 is IDCANCEL. The dialog sends these commands although its template has no
    // control with either id.
    EXPECT_EQ(heard, (std::vector<std::string>{"1 273 0 0", "2 273 0 0"}));
}

}  // namespace
