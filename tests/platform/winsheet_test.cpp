/*
 * Checks the property sheet by driving it through its messages, helper functions and simulated
 * clicks, then reading what its pages heard. One dialog procedure serves all the pages and writes
 * each notification to a global log, so most tests clear the log, act once and compare the exact
 * sequence. The fixture renews that log before each test, and its opener stores the new sheet both
 * in the fixture, for cleanup, and in the log, where the page procedure finds it to destroy it in
 * the middle of a notification.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win32/winloop.h"
#include "platform/win32/winsheet.h"
#include "platform/win32/winuser_internal.h"

namespace {

// Pages 105 to 109, each with one edit field.
const DialogItem kPageItems[] = {{"EDIT", "", 1000, 4, 4, 80, 12, WS_TABSTOP}};
// The ids run without a gap and in tab order because the fixture computes them as 105 + index; the
// tooltip test expects these titles in the same order.
const DialogTemplate kPages[] = {
    {105, "Errors", 0, 0, 0, 200, 120, kPageItems, 1}, {106, "Exceptions", 0, 0, 0, 200, 140, kPageItems, 1},
    {107, "Heap", 0, 0, 0, 180, 120, kPageItems, 1},   {108, "Texts", 0, 0, 0, 200, 120, kPageItems, 1},
    {109, "Models", 0, 0, 0, 220, 110, kPageItems, 1},
};

// What the pages have heard, together with the switches that make them misbehave. SetUp replaces
// the whole object, so a switch left on by one test cannot reach the next.
struct Log {
    std::vector<std::string> events;
    // -1 equals no template id, so by default every page lets itself be left.
    int refuseLeaving = -1;  // the page (template id) that refuses PSN_KILLACTIVE
    bool destroyOnApply = false;
    bool destroyOnLeave = false;
    // Filled only after PropertySheet returns, so it does not yet name the new sheet while the
    // first page gets its init and setactive.
    HWND sheet = nullptr;
    std::map<HWND, int> ids;  // page window -> its template id
};
Log logged;

// Codes without a name here still become an entry, so an unexpected notification breaks an exact
// comparison instead of passing unnoticed.
std::string Code(UINT code) {
    switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    default: return "other";
    }
}

// Logs first and reacts afterwards, so the notification during which a page destroys the sheet is
// itself still in the log.
INT_PTR PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // At WM_INITDIALOG lParam points to the page's own PROPSHEETPAGE, whose lParam field SetUp
        // filled with the template id. Later notifications bring only the window, hence the map.
        auto* psp = (const PROPSHEETPAGE*)lParam;
        logged.ids[page] = (int)psp->lParam;
        logged.events.push_back("init " + std::to_string((int)psp->lParam));
        return TRUE;
    }
    if (message != WM_NOTIFY) return FALSE;
    auto* n = (PSHNOTIFY*)lParam;
    int id = logged.ids[page];
    logged.events.push_back(Code(n->hdr.code) + " " + std::to_string(id));
    // A dialog procedure hands its real answer over in DWLP_MSGRESULT; the TRUE returned below
    // only says that the message was handled. A TRUE answer to PSN_KILLACTIVE keeps the page
    // active.
    if (n->hdr.code == PSN_KILLACTIVE && id == logged.refuseLeaving) SetWindowLongPtr(page, DWLP_MSGRESULT, TRUE);
    // The sheet is destroyed while its own code is still waiting for this notification to return,
    // which is the case the last part of the destruction test needs.
    if (n->hdr.code == PSN_APPLY && logged.destroyOnApply) DestroyWindow(logged.sheet);
    if (n->hdr.code == PSN_KILLACTIVE && logged.destroyOnLeave) DestroyWindow(logged.sheet);
    return TRUE;
}

// Counts the PSCB_INITIALIZED calls only; the PSCB_PRECREATE call returns before the increment.
int shrinkCalls = 0;
// Works in two stages: before the window exists it can only alter the styles it is to be made
// with, and once the sheet is initialised it can resize and remove real windows.
int ShrinkCallback(HWND sheet, UINT message, LPARAM lParam) {
    if (message == PSCB_PRECREATE) {
        ((PropSheetFrame*)lParam)->exStyle |= WS_EX_TOOLWINDOW;
        return 0;
    }
    if (message != PSCB_INITIALIZED) return 0;
    shrinkCalls++;
    RECT r{};
    GetWindowRect(sheet, &r);
    // SWP_NOMOVE makes the two zeros meaningless, so only the width changes, by 150 pixels.
    SetWindowPos(sheet, nullptr, 0, 0, r.right - r.left - 150, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    HWND tab = (HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
    // Reuses r, which from here on holds the tab control's rectangle and no longer the sheet's.
    GetWindowRect(tab, &r);
    SetWindowPos(tab, nullptr, 0, 0, r.right - r.left - 150, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(GetDlgItem(sheet, IDOK), SW_HIDE);
    ShowWindow(GetDlgItem(sheet, IDCANCEL), SW_HIDE);
    // Destroyed, not hidden like the other two, so a later GetDlgItem for this id gives null while
    // OK and Cancel can still be found.
    DestroyWindow(GetDlgItem(sheet, IDAPPLY_SHEET));
    return 0;
}

class WinSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        logged = Log{};
        shrinkCalls = 0;
        for (const DialogTemplate& t : kPages) windlg_RegisterTemplate(&t);
        // The same number serves as template id and as lParam: index 2 gets 107 for both, and its
        // events are logged as "... 107".
        for (int i = 0; i < 5; i++) {
            pages[i] =
                PROPSHEETPAGE{sizeof(PROPSHEETPAGE), 0, nullptr, MAKEINTRESOURCE(105 + i), nullptr, PageProc, 105 + i};
        }
    }
    void TearDown() override {
        // Several tests end with the sheet already destroyed, and BadHeadersAreRefused fills this
        // handle itself to have its sheet cleaned up here.
        if (IsWindow(sheet)) DestroyWindow(sheet);
        winuser_Shutdown();
    }
    // Opens all five pages as a modeless sheet, so the call returns its window at once. A second
    // call overwrites the stored handle, so the earlier sheet must be gone by then or TearDown
    // will not reach it. The log is not cleared here.
    HWND Open(DWORD flags = 0, PFNPROPSHEETCALLBACK callback = nullptr) {
        PROPSHEETHEADER h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE | flags;
        h.pszCaption = "Configure Managers";
        h.nPages = 5;
        h.ppsp = pages;
        h.pfnCallback = callback;
        sheet = (HWND)PropertySheet(&h);
        logged.sheet = sheet;
        return sheet;
    }
    PROPSHEETPAGE pages[5];
    HWND sheet = nullptr;
};

// Pages are made lazily: of the five, only the first has been initialised and activated after
// opening.
TEST_F(WinSheetTest, OpeningShowsTheFirstPageOnce) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(logged.events, (std::vector<std::string>{"init 105", "setactive 105"}));
    EXPECT_EQ(winsheet_CurrentIndex(sheet), 0);
    EXPECT_EQ((HWND)SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), winsheet_Page(sheet, 0));
    EXPECT_EQ(winsheet_Page(sheet, 1), nullptr);  // made when first shown
    char title[64];
    GetWindowText(sheet, title, sizeof title);
    EXPECT_STREQ(title, "Configure Managers");
}

TEST_F(WinSheetTest, PageThatRefusesToBeLeftKeepsItsTab) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(winsheet_UserSelectTab(sheet, 2));
    logged.refuseLeaving = 107;
    // Drops the entries from opening and from the move to index 2, leaving only what the refusals
    // cause.
    logged.events.clear();
    EXPECT_FALSE(winsheet_UserSelectTab(sheet, 3));
    EXPECT_EQ(winsheet_CurrentIndex(sheet), 2);
    EXPECT_TRUE(IsWindowVisible(winsheet_Page(sheet, 2)));
    // The current page is asked before the next one is made, so a refusal leaves index 3 without a
    // window.
    EXPECT_EQ(winsheet_Page(sheet, 3), nullptr);
    // OK is refused the same way: the sheet stays open and nothing is applied.
    windlg_UserClick(GetDlgItem(sheet, IDOK));
    EXPECT_NE(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
    // One entry comes from the tab change and one from OK; an apply or an "init 108" would show up
    // here as well.
    EXPECT_EQ(logged.events, (std::vector<std::string>{"killactive 107", "killactive 107"}));
    logged.refuseLeaving = -1;
    EXPECT_TRUE(winsheet_UserSelectTab(sheet, 3));
    EXPECT_FALSE(IsWindowVisible(winsheet_Page(sheet, 2)));
}

// The visits go 105, 108, 106. OK asks only the current page, 106, whether it may be left, then
// applies in tab order, not in the order of the visits. Pages 107 and 109 were never made and hear
// nothing.
TEST_F(WinSheetTest, OkAppliesEveryPageThatWasShownThenCloses) {
    ASSERT_NE(Open(), nullptr);
    winsheet_UserSelectTab(sheet, 3);
    winsheet_UserSelectTab(sheet, 1);
    logged.events.clear();
    windlg_UserClick(GetDlgItem(sheet, IDOK));
    EXPECT_EQ(logged.events, (std::vector<std::string>{"killactive 106", "apply 105", "apply 106", "apply 108"}));
    EXPECT_EQ(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
    EXPECT_EQ(winsheet_CurrentIndex(sheet), -1);
}

TEST_F(WinSheetTest, ApplyButtonFollowsChangesAndCanBeLeftOut) {
    ASSERT_NE(Open(), nullptr);
    HWND apply = GetDlgItem(sheet, IDAPPLY_SHEET);
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(IsWindowEnabled(apply));
    // The page reports an edit to the sheet, and this is what enables the Apply button.
    SendMessage(sheet, PSM_CHANGED, (WPARAM)winsheet_Page(sheet, 0), 0);
    EXPECT_TRUE(IsWindowEnabled(apply));
    logged.events.clear();
    windlg_UserClick(apply);
    // Apply asks the current page first, as OK does, but no setactive follows, since the page
    // never stopped being the current one.
    EXPECT_EQ(logged.events, (std::vector<std::string>{"killactive 105", "apply 105"}));
    EXPECT_FALSE(IsWindowEnabled(apply));
    EXPECT_NE(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);  // Apply leaves the sheet open
    DestroyWindow(sheet);
    ASSERT_NE(Open(PSH_NOAPPLYNOW), nullptr);
    EXPECT_EQ(GetDlgItem(sheet, IDAPPLY_SHEET), nullptr);
    EXPECT_NE(GetDlgItem(sheet, IDOK), nullptr);
}

// Measures an ordinary sheet first, so that the expected sizes are differences from it and not
// fixed pixel counts.
TEST_F(WinSheetTest, CreationCallbackShrinksTheSheetAndHidesItsButtons) {
    ASSERT_NE(Open(), nullptr);
    RECT plain{}, plainTab{};
    GetWindowRect(sheet, &plain);
    GetWindowRect((HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0), &plainTab);
    DestroyWindow(sheet);

    ASSERT_NE(Open(PSH_USECALLBACK, ShrinkCallback), nullptr);
    EXPECT_EQ(shrinkCalls, 1);
    RECT r{}, tab{};
    GetWindowRect(sheet, &r);
    GetWindowRect((HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0), &tab);
    EXPECT_EQ(r.right - r.left, plain.right - plain.left - 150);
    EXPECT_EQ(r.bottom - r.top, plain.bottom - plain.top);
    EXPECT_EQ(tab.right - tab.left, plainTab.right - plainTab.left - 150);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDOK)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDCANCEL)));
    EXPECT_EQ(GetDlgItem(sheet, IDAPPLY_SHEET), nullptr);
    // Shows that the style added at PSCB_PRECREATE reached the window that was then created.
    EXPECT_TRUE(GetWindowLongPtr(sheet, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsWindowVisible(winsheet_Page(sheet, 0)));
}

TEST_F(WinSheetTest, TabsHaveTooltipsOverTheirRectangles) {
    ASSERT_NE(Open(), nullptr);
    HWND tab = (HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
    HWND tip = (HWND)SendMessage(tab, TCM_GETTOOLTIPS, 0, 0);
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(GetWindowStyle(tip) & TTS_ALWAYSTIP);
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 5);
    RECT previous{0, 0, 0, 0};
    const char* titles[] = {"Errors", "Exceptions", "Heap", "Texts", "Models"};
    for (int i = 0; i < 5; i++) {
        RECT r{};
        ASSERT_TRUE(SendMessage(tab, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)&r));
        EXPECT_GT(r.right, r.left);
        if (i > 0) {
            EXPECT_GE(r.left, previous.right);  // tabs do not overlap
        }
        previous = r;
        // The tooltip's tool ids are the tab indexes, so hovering over tool i must bring up the
        // title of tab i.
        ASSERT_TRUE(winctl_UserHover(tip, tab, (UINT_PTR)i));
        char text[32];
        winctl_TooltipText(tip, text, sizeof text);
        EXPECT_STREQ(text, titles[i]);
        // The tab shows the same title; a short buffer gets its start, NUL-ended.
        char shown[32] = "", brief[4] = "";
        TCITEM item{TCIF_TEXT, 0, 0, shown, (int)sizeof shown, 0, 0};
        ASSERT_TRUE(SendMessage(tab, TCM_GETITEM, (WPARAM)i, (LPARAM)&item));
        EXPECT_STREQ(shown, titles[i]);
        // The buffer size counts the ending NUL, so 4 bytes leave room for 3 characters: "Errors"
        // comes back as "Err".
        item = {TCIF_TEXT, 0, 0, brief, (int)sizeof brief, 0, 0};
        SendMessage(tab, TCM_GETITEM, (WPARAM)i, (LPARAM)&item);
        EXPECT_EQ(std::string(brief), std::string(titles[i]).substr(0, 3));
    }
    RECT none{};
    // Valid indexes are 0 to 4, so 5 is the first one past the end.
    EXPECT_FALSE(SendMessage(tab, TCM_GETITEMRECT, 5, (LPARAM)&none));

    // A click inside a tab chooses its page; one beside every tab chooses nothing.
    struct Click {
        int tab;       // the tab whose rectangle is clicked, -1 for a point under the tabs
        int expected;  // the page shown afterwards
    };
    // The order matters because each click starts from the page the last one left: 3 is chosen,
    // the miss keeps 3, then 1 is chosen.
    for (const Click& c : {Click{3, 3}, Click{-1, 3}, Click{1, 1}}) {
        RECT r{0, 0, 0, 0};
        if (c.tab >= 0) SendMessage(tab, TCM_GETITEMRECT, (WPARAM)c.tab, (LPARAM)&r);
        // Aims at the middle of the tab's rectangle, or at (5, 200) for the miss.
        int x = c.tab >= 0 ? (int)(r.left + r.right) / 2 : 5, y = c.tab >= 0 ? (int)(r.top + r.bottom) / 2 : 200;
        SendMessage(tab, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        EXPECT_EQ(winsheet_CurrentIndex(sheet), c.expected) << c.tab;
    }
}

// Cancel only marks the sheet as closed, which shows as a null current page; the window itself
// lives on until the loop's filter destroys it.
TEST_F(WinSheetTest, ClosedSheetIsDestroyedByTheLoopAndOpensAgain) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(winloop_AddFilter(sheet, winsheet_LoopFilter));
    windlg_UserClick(GetDlgItem(sheet, IDCANCEL));
    EXPECT_EQ(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
    EXPECT_TRUE(IsWindow(sheet));
    // Gives the loop a message to fetch, so that the single turn below has something to pass
    // through the filter.
    PostMessage(sheet, WM_USER + 7, 0, 0);
    int code = 0;
    EXPECT_EQ(winloop_Turn(nullptr, nullptr, &code), 1);
    EXPECT_FALSE(IsWindow(sheet));
    // The filter goes together with its sheet, so none is left behind for a dead window.
    EXPECT_EQ(winloop_FilterCount(), 0);

    logged.events.clear();
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(logged.events, (std::vector<std::string>{"init 105", "setactive 105"}));
}

TEST_F(WinSheetTest, CtrlTabChangesPagesThroughTheFilter) {
    ASSERT_NE(Open(), nullptr);
    HWND edit = GetDlgItem(winsheet_Page(sheet, 0), 1000);
    SetFocus(edit);
    struct Case {
        bool shift;
        int expected;
    };
    // Each case starts where the last one ended: 0, 1, 2, then with Shift back to 1 and 0, round
    // the start to 4, and without Shift round the end to 0.
    const Case cases[] = {{false, 1}, {false, 2}, {true, 1}, {true, 0}, {true, 4}, {false, 0}};
    winuser_SetKey(VK_CONTROL, true);
    for (const Case& c : cases) {
        winuser_SetKey(VK_SHIFT, c.shift);
        // The message keeps naming the edit field of page 0 even after that page has been left, so
        // the sheet must accept keys from a control on a page that is not the current one.
        MSG msg{edit, WM_KEYDOWN, VK_TAB, 0, 0, {}};
        EXPECT_TRUE(SendMessage(sheet, PSM_ISDIALOGMESSAGE, 0, (LPARAM)&msg));
        EXPECT_EQ(winsheet_CurrentIndex(sheet), c.expected);
    }
    winuser_SetKey(VK_SHIFT, false);
    winuser_SetKey(VK_CONTROL, false);
    // Escape from a page's control cancels the sheet.
    MSG esc{GetDlgItem(winsheet_Page(sheet, 0), 1000), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    // The same key without a window does not belong to the sheet. It is tried before the real one,
    // because that one closes the sheet.
    MSG other{nullptr, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_FALSE(SendMessage(sheet, PSM_ISDIALOGMESSAGE, 0, (LPARAM)&other));
    EXPECT_TRUE(SendMessage(sheet, PSM_ISDIALOGMESSAGE, 0, (LPARAM)&esc));
    EXPECT_EQ(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
}

TEST_F(WinSheetTest, DestroyedSheetSendsNothingMoreToItsPages) {
    ASSERT_NE(Open(), nullptr);
    winsheet_UserSelectTab(sheet, 1);
    SetFocus(GetDlgItem(winsheet_Page(sheet, 1), 1000));
    logged.events.clear();
    DestroyWindow(sheet);
    // Destruction is silent: the current page hears neither killactive nor reset.
    EXPECT_TRUE(logged.events.empty());
    // Whatever still reaches the handle is ignored.
    EXPECT_EQ(SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
    EXPECT_FALSE(winsheet_UserSelectTab(sheet, 2));
    EXPECT_TRUE(logged.events.empty());

    // A page that destroys the sheet while it applies stops the round there.
    ASSERT_NE(Open(), nullptr);
    winsheet_UserSelectTab(sheet, 1);
    logged.destroyOnApply = true;
    logged.events.clear();
    windlg_UserClick(GetDlgItem(sheet, IDOK));
    EXPECT_FALSE(IsWindow(sheet));
    // Page 105 is first in the round and destroys the sheet, so 106, though shown, is never
    // applied.
    EXPECT_EQ(logged.events, (std::vector<std::string>{"killactive 106", "apply 105"}));

    // So does one that destroys it while it is being left: no page is made under the dead sheet.
    ASSERT_NE(Open(), nullptr);
    logged.destroyOnApply = false;
    logged.destroyOnLeave = true;
    logged.events.clear();
    // Fails although the page did not refuse, because the sheet is gone when the notification
    // returns. An "init 109" in the log would mean a page was made for it.
    EXPECT_FALSE(winsheet_UserSelectTab(sheet, 4));
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(logged.events, (std::vector<std::string>{"killactive 105"}));
}

TEST_F(WinSheetTest, BadHeadersAreRefused) {
    PROPSHEETPAGE unknown = pages[0];
    unknown.pszTemplate = MAKEINTRESOURCE(999);
    struct Case {
        UINT count;
        const PROPSHEETPAGE* list;
    };
    // In turn: no pages, too many, no list, and a template that was never registered. The array
    // holds only five pages, so the count of 33 has to be refused before the list is read.
    const Case cases[] = {{0, pages}, {33, pages}, {1, nullptr}, {1, &unknown}};
    for (const Case& c : cases) {
        PROPSHEETHEADER h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
        h.nPages = c.count;
        h.ppsp = c.list;
        EXPECT_EQ(PropertySheet(&h), -1) << c.count;
    }
    EXPECT_EQ(CreatePropertySheetPage(&unknown), nullptr);
    // Pages made beforehand work as the inline ones.
    HPROPSHEETPAGE made[2] = {CreatePropertySheetPage(&pages[0]), CreatePropertySheetPage(&pages[1])};
    PROPSHEETHEADER h{};
    h.dwSize = sizeof h;
    // Without PSH_PROPSHEETPAGE the sheet takes its pages from the handles in phpage, not from an
    // inline array.
    h.dwFlags = PSH_MODELESS;
    h.nPages = 2;
    h.nStartPage = 1;
    h.phpage = made;
    sheet = (HWND)PropertySheet(&h);
    // The handles are given up while the sheet is open, and it must still report its start page,
    // index 1, afterwards.
    for (HPROPSHEETPAGE p : made) DestroyPropertySheetPage(p);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(winsheet_CurrentIndex(sheet), 1);
}

}  // namespace
