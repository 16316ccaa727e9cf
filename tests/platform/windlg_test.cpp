/*
 * Drives an in-process version of the Win32 dialog calls with one in-memory template and checks
 * what a dialog procedure sees. Each test opens the template by its number, 117; TestDlgProc fills
 * the controls and logs the messages it handles in the shared `seen`, which the tests then compare
 * with expected text. User input comes either from a driver callback that runs during a modal
 * dialog or from windlg_User calls made directly on a modeless one. The fixture resets `seen`, the
 * registration and the driver around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/windlg.h"

namespace {

enum { kAdapters = 1050, kModes = 1051, kAll = 1066, kLow = 1067, kName = 1070, kFast = 1080, kSlow = 1081 };

// WS_GROUP marks where a radio group starts. It begins at kFast, and the flag on OK starts the
// next one, so kFast and kSlow form a group of two.
const DialogItem kItems[] = {
    {"COMBOBOX", "", kAdapters, 10, 10, 100, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"LISTBOX", "", kModes, 10, 30, 100, 60, LBS_NOTIFY},
    {"BUTTON", "", kAll, 10, 100, 60, 10, BS_AUTOCHECKBOX},
    {"BUTTON", "", kLow, 10, 112, 60, 10, BS_AUTOCHECKBOX},
    {"EDIT", "", kName, 10, 124, 60, 12, ES_AUTOHSCROLL},
    {"BUTTON", "Fast", kFast, 10, 140, 60, 10, BS_AUTORADIOBUTTON | WS_GROUP},
    {"BUTTON", "Slow", kSlow, 10, 152, 60, 10, BS_AUTORADIOBUTTON},
    {"BUTTON", "OK", IDOK, 120, 160, 40, 14, BS_DEFPUSHBUTTON | WS_GROUP},
    {"BUTTON", "Cancel", IDCANCEL, 170, 160, 40, 14, BS_PUSHBUTTON},
};
const DialogTemplate kTemplate = {
    117, "", DS_MODALFRAME, 0, 0, 220, 180, kItems, (int)(sizeof kItems / sizeof kItems[0])};

// The dialog procedure is a plain function with no context of its own, so it reports through this
// global. The -1 defaults differ from any value a successful OK stores here, which are indexes
// from 0 and item data from 100.
struct Seen {
    std::vector<std::string> events;
    int chosenAdapter = -1;
    LPARAM chosenMode = -1;
} seen;

// A small dialog procedure in the manner of the game's: fills lists at start,
// refills on check boxes, reads the choice on OK.
INT_PTR TestDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        seen.events.push_back("init " + std::to_string((int)lParam));
        SendDlgItemMessage(dlg, kAdapters, CB_ADDSTRING, 0, (LPARAM) "First card");
        SendDlgItemMessage(dlg, kAdapters, CB_ADDSTRING, 0, (LPARAM) "Second card");
        SendDlgItemMessage(dlg, kAdapters, CB_SETCURSEL, 0, 0);
        for (int i = 0; i < 3; i++) {
            LRESULT at =
                SendDlgItemMessage(dlg, kModes, LB_ADDSTRING, 0, (LPARAM)("mode " + std::to_string(i)).c_str());
            // The data goes to the index LB_ADDSTRING returned. Item i carries 100 + i, so a test
            // can tell an item's data from its position.
            SendDlgItemMessage(dlg, kModes, LB_SETITEMDATA, (WPARAM)at, 100 + i);
        }
        SendDlgItemMessage(dlg, kModes, LB_SETCURSEL, 0, 0);
        SendDlgItemMessage(dlg, kName, EM_LIMITTEXT, 5, 0);
        return 1;
    case WM_COMMAND:
        // The low word is the control's id and the high word its notification code. Logging comes
        // before the id checks, so commands the procedure leaves unhandled are recorded too.
        seen.events.push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        if (LOWORD(wParam) == IDOK) {
            // The choices are read while the dialog is still open, before EndDialog.
            seen.chosenAdapter = (int)SendDlgItemMessage(dlg, kAdapters, CB_GETCURSEL, 0, 0);
            int sel = (int)SendDlgItemMessage(dlg, kModes, LB_GETCURSEL, 0, 0);
            seen.chosenMode = SendDlgItemMessage(dlg, kModes, LB_GETITEMDATA, (WPARAM)sel, 0);
            EndDialog(dlg, IDOK);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

class WinDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Events are appended, so without this reset a test would also see those of the test
        // before it.
        seen = Seen{};
        windlg_RegisterTemplate(&kTemplate);
        windlg_SetDriver(nullptr, nullptr);
    }
    void TearDown() override {
        windlg_SetDriver(nullptr, nullptr);
        winuser_Shutdown();
    }
};

TEST_F(WinDlgTest, DriverActsAsTheUser) {
    windlg_SetDriver(
        [](HWND dlg, int id, void*) {
            EXPECT_EQ(id, 117);
            windlg_UserSelect(GetDlgItem(dlg, kAdapters), 1);
            windlg_UserSelect(GetDlgItem(dlg, kModes), 2);
            windlg_UserClick(GetDlgItem(dlg, kAll));
            EXPECT_EQ(IsDlgButtonChecked(dlg, kAll), BST_CHECKED);
            // OK ends the dialog, so this click comes last, after both selections are in place for
            // the procedure to read.
            windlg_UserClick(GetDlgItem(dlg, IDOK));
        },
        nullptr);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(117), nullptr, TestDlgProc, 42), IDOK);
    EXPECT_EQ(seen.chosenAdapter, 1);
    // Index 2 was selected, and its item data is 100 + 2.
    EXPECT_EQ(seen.chosenMode, 102);
    // A combo's choice changes the selection, then ends it with OK (code 9).
    std::vector<std::string> expected = {"init 42",        "command 1050 1", "command 1050 9",
                                         "command 1051 1", "command 1066 0", "command 1 0"};
    EXPECT_EQ(seen.events, expected);
}

TEST_F(WinDlgTest, WithoutADisplayTheDefaultButtonAnswers) {
    // SetUp left no driver, so this variable decides the answer. The check below is an EXPECT,
    // which carries on after a mismatch, so the variable is still unset afterwards.
    setenv("ORU_DIALOG_DEFAULTS", "1", 1);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(117), nullptr, TestDlgProc, 0), IDOK);
    unsetenv("ORU_DIALOG_DEFAULTS");
    EXPECT_EQ(seen.chosenAdapter, 0);
    EXPECT_EQ(seen.chosenMode, 100);
}

TEST_F(WinDlgTest, ADialogNobodyEndsIsCancelledAndUnknownTemplatesFail) {
    // This driver returns without clicking anything, so the procedure never reaches EndDialog.
    windlg_SetDriver([](HWND, int, void*) {}, nullptr);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(117), nullptr, TestDlgProc, 0), IDCANCEL);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(999), nullptr, TestDlgProc, 0), -1);
}

TEST_F(WinDlgTest, ControlsKeepTheirStateAndNotifyOnlyOnUserActions) {
    HWND dlg = CreateDialogParam(nullptr, MAKEINTRESOURCE(117), nullptr, TestDlgProc, 0);
    ASSERT_NE(dlg, nullptr);
    // Drops what creation logged, such as "init 0", so the comparison below sees only the clicks.
    seen.events.clear();

    // Radio buttons of one group exclude each other.
    windlg_UserClick(GetDlgItem(dlg, kFast));
    windlg_UserClick(GetDlgItem(dlg, kSlow));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kFast), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kSlow), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDOK), BST_UNCHECKED);

    // The program's own changes send no notification.
    CheckDlgButton(dlg, kLow, BST_CHECKED);
    SendDlgItemMessage(dlg, kAdapters, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"command 1080 0", "command 1081 0"}));

    // Lists: insert, delete, find, out-of-range answers.
    HWND modes = GetDlgItem(dlg, kModes);
    EXPECT_EQ(SendMessage(modes, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(modes, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM) "MODE 1"), 1);
    // The answer is the count left, 2 of 3. The later items move up with their data, so index 0
    // now holds 101.
    EXPECT_EQ(SendMessage(modes, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessage(modes, LB_GETCURSEL, 0, 0), -1);  // the selected item went
    EXPECT_EQ(SendMessage(modes, LB_GETITEMDATA, 0, 0), 101);
    EXPECT_EQ(SendMessage(modes, LB_GETITEMDATA, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessage(modes, LB_SETCURSEL, 9, 0), LB_ERR);

    // Edit fields: the limit holds for typing, numbers read back.
    windlg_UserType(GetDlgItem(dlg, kName), "abcdefgh");
    char text[16];
    GetDlgItemText(dlg, kName, text, sizeof text);
    EXPECT_STREQ(text, "abcde");
    SetDlgItemInt(dlg, kName, (UINT)-12, 1);
    BOOL ok = 0;
    EXPECT_EQ((int)GetDlgItemInt(dlg, kName, &ok, 1), -12);
    EXPECT_TRUE(ok);
    // The field still holds -12, which an unsigned read can't accept, so the success flag is
    // cleared.
    GetDlgItemInt(dlg, kName, &ok, 0);
    EXPECT_FALSE(ok);

    // Disabled controls ignore the user.
    EnableWindow(GetDlgItem(dlg, kAll), 0);
    windlg_UserClick(GetDlgItem(dlg, kAll));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kAll), BST_UNCHECKED);

    // Escape is Cancel, for a modeless dialog too.
    MSG msg{dlg, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(IsDialogMessage(dlg, &msg));
    EXPECT_TRUE(windlg_IsEnded(dlg));
    EXPECT_TRUE(DestroyWindow(dlg));
    EXPECT_EQ(GetDlgItem(dlg, kName), nullptr);
}

}  // namespace
