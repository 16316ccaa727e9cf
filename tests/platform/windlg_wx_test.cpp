/*
 * These tests run a real wx dialog from a registered template and check that widget events and
 * dialog messages stay in step. DialogBoxParam blocks until the dialog ends, so each test first
 * queues a callback with CallAfter, which runs inside that modal loop, finds the shown wxDialog
 * and acts as the user. The tests share one template and one dialog procedure, and change
 * process-wide environment variables that they set back at the end. Registration has to come
 * before the dialog is opened by its number.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/win32/windlg.h"
#include "support/xvfb.h"

namespace {

enum { kAdapters = 1050, kAll = 1066 };

// The ids tie these items to ViewDlgProc, which addresses the controls only by id. The item count
// in the template below has to follow any change to this array.
const DialogItem kItems[] = {
    {"COMBOBOX", "", kAdapters, 10, 10, 100, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "All modes", kAll, 10, 30, 80, 10, BS_AUTOCHECKBOX},
    {"BUTTON", "OK", IDOK, 120, 50, 40, 14, BS_DEFPUSHBUTTON},
};
const DialogTemplate kTemplate = {4117, "Video", DS_MODALFRAME, 0, 0, 180, 70, kItems, 3};

// Starts at -1 so that a dialog closed without the OK command can't be mistaken for a choice of
// index 0.
int chosen = -1;

// Returns 1 for messages it has handled and 0 for the rest. Each kAll command appends one more
// entry, so a single toggle takes the list from two entries to three.
INT_PTR ViewDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SendDlgItemMessage(dlg, kAdapters, CB_ADDSTRING, 0, (LPARAM) "First card");
        SendDlgItemMessage(dlg, kAdapters, CB_ADDSTRING, 0, (LPARAM) "Second card");
        // The strings have to be in the list first, as index 0 must exist to be selected.
        SendDlgItemMessage(dlg, kAdapters, CB_SETCURSEL, 0, 0);
        CheckDlgButton(dlg, kAll, BST_CHECKED);
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kAll) {
        // The program answers the user's click by changing another control.
        SendDlgItemMessage(dlg, kAdapters, CB_ADDSTRING, 0, (LPARAM) "Third card");
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // The selection is read while the dialog is still up, before EndDialog.
        chosen = (int)SendDlgItemMessage(dlg, kAdapters, CB_GETCURSEL, 0, 0);
        EndDialog(dlg, IDOK);
        return 1;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return 1;
    }
    return 0;
}

// Searches direct children only and returns the first match, or null when there is none.
template <typename T>
T* FindChild(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren())
        if (auto* t = dynamic_cast<T*>(child)) return t;
    return nullptr;
}

TEST(DialogView, ShowsTheControlsAndTurnsWidgetActionsIntoTheDialogsMessages) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    unsetenv("ORU_HEADLESS");
    unsetenv("ORU_DIALOG_DEFAULTS");
    windlg_RegisterTemplate(&kTemplate);
    ASSERT_TRUE(windlg_DefaultView()->available());
    // Starting the view must leave the numeric locale alone: a locale with a decimal comma would
    // change how the C library reads and prints numbers.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");

    std::string seen;
    // Capturing by reference works because the callback runs during DialogBoxParam below, while
    // these locals are alive.
    wxTheApp->CallAfter([&] {
        wxDialog* dialog = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown()) dialog = d;
        ASSERT_NE(dialog, nullptr);
        seen += dialog->GetTitle().utf8_string();
        auto* choice = FindChild<wxChoice>(dialog);
        auto* check = FindChild<wxCheckBox>(dialog);
        auto* ok = FindChild<wxButton>(dialog);
        ASSERT_TRUE(choice && check && ok);
        EXPECT_EQ(choice->GetCount(), 2u);
        EXPECT_EQ(choice->GetSelection(), 0);
        EXPECT_TRUE(check->GetValue());

        // The user unticks the box: the dialog procedure adds a third entry, which the widget shows.
        check->SetValue(false);
        // SetValue changes a wx widget without sending an event, so the event a real click would
        // cause is built and sent by hand.
        wxCommandEvent toggled(wxEVT_CHECKBOX, check->GetId());
        toggled.SetEventObject(check);
        check->ProcessWindowEvent(toggled);
        EXPECT_EQ(choice->GetCount(), 3u);

        // Index 2 exists only because the checkbox command has just added the third entry.
        choice->SetSelection(2);
        wxCommandEvent picked(wxEVT_CHOICE, choice->GetId());
        picked.SetEventObject(choice);
        picked.SetInt(2);
        choice->ProcessWindowEvent(picked);

        wxCommandEvent pressed(wxEVT_BUTTON, ok->GetId());
        pressed.SetEventObject(ok);
        ok->ProcessWindowEvent(pressed);
    });
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4117), nullptr, ViewDlgProc, 0), IDOK);
    EXPECT_EQ(seen, "Video");
    EXPECT_EQ(chosen, 2);
    setenv("ORU_HEADLESS", "1", 1);
    winuser_Shutdown();
}

// A pane: a dialog from a child template, placed inside another dialog.
const DialogItem kPaneItems[] = {{"EDIT", "", 1239, 4, 6, 40, 12, WS_TABSTOP}};
const DialogTemplate kPaneTemplate = {4118, "Pane", WS_CHILD, 0, 0, 60, 30, kPaneItems, 1};
INT_PTR PaneProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

TEST(DialogView, APaneIsShownInsideItsDialogWhileItIsShown) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    unsetenv("ORU_HEADLESS");
    unsetenv("ORU_DIALOG_DEFAULTS");
    windlg_RegisterTemplate(&kTemplate);
    windlg_RegisterTemplate(&kPaneTemplate);
    ASSERT_TRUE(windlg_DefaultView()->available());
    std::string seen;
    wxTheApp->CallAfter([&] {
        // "#32770" is the window class name of Win32 dialogs. The test needs both sides of the
        // same dialog: the HWND to own the pane and the wxDialog to inspect widgets.
        HWND owner = FindWindow("#32770", "Video");
        wxDialog* dialog = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown()) dialog = d;
        ASSERT_TRUE(owner && dialog);
        HWND pane = CreateDialogParam(nullptr, MAKEINTRESOURCE(4118), owner, PaneProc, 0);
        ASSERT_NE(pane, nullptr);
        // This holds before ShowWindow is called, so it doesn't depend on the pane being visible
        // yet.
        EXPECT_TRUE(windlg_ShownInParent(pane));
        MoveWindow(pane, 100, 20, 60, 30, FALSE);
        SetDlgItemText(pane, 1239, "12.5");
        ShowWindow(pane, SW_SHOW);
        wxTextCtrl* field = nullptr;
        // The pane's edit is expected among the outer dialog's own children. The outer template
        // has no edit control, so a text field found here must come from the pane.
        for (wxWindow* child : dialog->GetChildren())
            if (auto* t = dynamic_cast<wxTextCtrl*>(child)) field = t;
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetValue().utf8_string(), "12.5");
        // The pane's origin plus the item's offset, in dialog units: 100 + 4 = 104 and 20 + 6 =
        // 26.
        EXPECT_EQ(field->GetPosition(), dialog->ConvertDialogToPixels(wxPoint(104, 26)));
        if (field->IsShown()) seen += "shown ";
        ShowWindow(pane, SW_HIDE);
        if (!field->IsShown()) seen += "hidden";
        auto* ok = FindChild<wxButton>(dialog);
        ASSERT_NE(ok, nullptr);
        wxCommandEvent pressed(wxEVT_BUTTON, ok->GetId());
        pressed.SetEventObject(ok);
        ok->ProcessWindowEvent(pressed);
    });
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4117), nullptr, ViewDlgProc, 0), IDOK);
    EXPECT_EQ(seen, "shown hidden");
    setenv("ORU_HEADLESS", "1", 1);
    winuser_Shutdown();
}

// Escape on the shown dialog is its cancel command.
TEST(DialogView, EscapeCancelsTheDialog) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
    unsetenv("ORU_HEADLESS");
    unsetenv("ORU_DIALOG_DEFAULTS");
    windlg_RegisterTemplate(&kTemplate);
    ASSERT_TRUE(windlg_DefaultView()->available());
    wxTheApp->CallAfter([] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown()) {
                wxKeyEvent escape(wxEVT_CHAR_HOOK);
                escape.m_keyCode = WXK_ESCAPE;
                escape.SetEventObject(d);
                d->ProcessWindowEvent(escape);
            }
    });
    // IDCANCEL can only come from the procedure's own cancel branch, so the key must have arrived
    // as a WM_COMMAND.
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4117), nullptr, ViewDlgProc, 0), IDCANCEL);
    setenv("ORU_HEADLESS", "1", 1);
    winuser_Shutdown();
}

}  // namespace
