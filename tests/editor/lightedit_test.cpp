// The Lighting window (dialog 318) driven as its user drives it: what can be
// used with no lights, the Ambient kind taking the diffuse and specular
// colours away and giving the earlier choice back, a kind change rewriting
// the list line, the description's limit, which actions mark the map
// modified, the colour chooser writing the chosen colour, Add Light with no
// kind chosen, the panes' fields, the colour button's picture, and the
// keyboard: Tab through the window and its pane, the arrows among the colour
// choices, Escape closing it and telling its parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/lightedit.h"
#include "editor/lightlist.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "editor/undo.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wingdi.h"
#include "shared/render/light.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

// Given to undo_SetPause so that a pause requested by the undo code ends at once.
void NoPause(unsigned) {}

// The parent the window tells of its end.
HWND toldOfDestroy;
// Window procedure of the test's parent window. When the Lighting window reports its destruction,
// the low word holds WM_DESTROY, the high word the dialog number and lParam the handle, which is
// kept for the test to compare. The message then goes on to DefWindowProc like the others.
LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LIGHTEDIT_WM_PARENTNOTIFY && LOWORD(wParam) == WM_DESTROY && HIWORD(wParam) == LIGHTLIST_DIALOG)
        toldOfDestroy = (HWND)(uintptr_t)lParam;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The colour AnswerChooser gives back. A test sets it before the click that opens the chooser.
COLORREF chooserAnswer;
// Plays the user in the colour chooser: picks chooserAnswer and confirms. Without ok set to 1
// there would be no confirmed choice to write into the light.
void AnswerChooser(CommonDialogScreen* screen, void*) {
    screen->color = chooserAnswer;
    screen->ok = 1;
}

// Builds the map and a parent window but leaves the Lighting window closed. Tests arrange the
// lights first and then call Open, because the window fills its list and fields from the lights it
// finds.
class LightEditTest : public ::testing::Test {
protected:
    HWND parent = nullptr;
    HWND window = nullptr;

    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "lightedit_test_parent";
        // The class is not unregistered in TearDown, so a later test in the same process finds it
        // already there; this call then fails and the earlier registration serves.
        RegisterClassEx(&wc);
        parent = CreateWindowEx(0, "lightedit_test_parent", "", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        // Forgets the handle that an earlier test may have left in this global.
        toldOfDestroy = nullptr;
    }
    // Closes the Lighting window before its parent and both before the terrain. The IsWindow
    // checks are needed because a test may have closed the window itself or never opened it.
    // Removing the chooser driver keeps one test's answer out of the next.
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        if (IsWindow(parent)) DestroyWindow(parent);
        wincommdlg_SetDriver(nullptr, nullptr);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Opens the window at (10, 20) and lets its posted messages run before the modified mark is
    // cleared, so that a mark found later comes from the test's own actions.
    void Open() {
        window = lightlist_ShowLightingDialog(parent, 10, 20, 0, 0, nullptr, 0);
        ASSERT_NE(window, nullptr);
        Pump();
        terr_ClearModified();
    }
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    HWND Item(int id) const { return GetDlgItem(window, id); }
    HWND Pane() const { return lightedit_GetCurrentPane(window); }
    void Click(int id) { windlg_UserClick(Item(id)); }
    void Select(int id, int index) { windlg_UserSelect(Item(id), index); }
    std::string Text(HWND dialog, int id) const {
        char text[256];
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // LB_GETTEXT takes no buffer size, so the buffer must hold the longest line: 126 characters of
    // description plus the kind in brackets fit well within 256. A bad index leaves the text
    // empty.
    std::string Line(int index) const {
        char text[256] = "";
        SendMessage(Item(LIGHTEDIT_LIST), LB_GETTEXT, (WPARAM)index, (LPARAM)(uintptr_t)text);
        return text;
    }
    // Each list line carries its EditorLight pointer as item data, so the light is found without
    // relying on line order. LB_GETCURSEL returns -1 with nothing selected, which becomes a null
    // pointer here.
    EditorLight* Selected() const {
        int line = (int)SendMessage(Item(LIGHTEDIT_LIST), LB_GETCURSEL, 0, 0);
        return line < 0 ? nullptr : (EditorLight*)(uintptr_t)SendMessage(Item(LIGHTEDIT_LIST), LB_GETITEMDATA, line, 0);
    }
    bool Checked(int id) const { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != 0; }
    // Hands a key press to lightlist_IsDialogMessage as a message loop would, and expects the
    // window to take it. The target may be a control in the pane, while the dialog passed is
    // always the outer window.
    void Key(HWND target, UINT key) {
        MSG msg{};
        msg.hwnd = target;
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        EXPECT_TRUE(lightlist_IsDialogMessage(window, &msg)) << "key " << key;
    }
};

TEST_F(LightEditTest, WithNoLightsOnlyTypeListAddAndOkCanBeUsedAndNoPaneShows) {
    lightlist_Clear();
    Open();
    EXPECT_EQ(SendMessage(Item(LIGHTEDIT_TYPE), CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(Item(LIGHTEDIT_TYPE), CB_GETCURSEL, 0, 0), -1);
    for (int id : std::vector<int>{LIGHTEDIT_TYPE, LIGHTEDIT_LIST, LIGHTEDIT_ADD, LIGHTEDIT_OK})
        EXPECT_TRUE(Enabled(id)) << id;
    // The red, green and blue fields of a colour have consecutive ids, so + 1 is green and + 2 is
    // blue. The list samples a different component from each colour.
    for (int id : std::vector<int>{LIGHTEDIT_DESCRIPTION, LIGHTEDIT_DIFFUSE_RED, LIGHTEDIT_SPECULAR_RED + 2,
                                   LIGHTEDIT_AMBIENT_RED + 1, LIGHTEDIT_REMOVE, LIGHTEDIT_CHOOSE_DIFFUSE,
                                   LIGHTEDIT_CHOOSE_SPECULAR, LIGHTEDIT_CHOOSE_AMBIENT, LIGHTEDIT_COLOUR_BUTTON})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Pane(), nullptr);
    // The panes are child dialogs, recognised by the system's dialog class name "#32770". The walk
    // ends at the first index that has no child.
    for (int i = 0; HWND c = GetChildWindow(window, i); i++)
        if (std::string(GetWindowClassName(c)) == "#32770") {
            EXPECT_FALSE(IsWindowVisible(c));
        }
    EXPECT_FALSE(IsWindowVisible(Item(LIGHTEDIT_FRAME)));

    // Add Light with no kind chosen yet adds a point light, selected and shown with its pane.
    Click(LIGHTEDIT_ADD);
    ASSERT_EQ(lightlist_GetCount(), 1);
    EXPECT_EQ(lightlist_GetAt(0)->light->kind, LIGHT_POINT);
    EXPECT_EQ(Line(0), "(No Description) (Point)");
    EXPECT_EQ(Selected(), lightlist_GetAt(0));
    EXPECT_TRUE(terr_IsModified());
    ASSERT_NE(Pane(), nullptr);
    EXPECT_TRUE(IsWindowVisible(Pane()));
    // The range field identifies the pane as one that fits a point light; a directional light's
    // pane is recognised by its yaw field in a later test.
    EXPECT_NE(GetDlgItem(Pane(), LIGHTEDIT_RANGE), nullptr);
    EXPECT_TRUE(Enabled(LIGHTEDIT_REMOVE));
}

TEST_F(LightEditTest, TheWindowStartsOnTheFirstLightWithItsValues) {
    Open();
    // A new map comes with at least two lights of its own, which is why this test adds none.
    ASSERT_GE(lightlist_GetCount(), 2);
    EditorLight* first = lightlist_GetAt(0);
    EXPECT_EQ(Selected(), first);
    EXPECT_EQ(Line(0), std::string(lightlist_GetDesc(first)) + " (" + lightlist_GetTypeName(first) + ")");
    // The entries of the type list stand in the order of the kind values, so an index there is a
    // kind. Other tests rely on this when they pass a LIGHT_ constant to Select.
    EXPECT_EQ(SendMessage(Item(LIGHTEDIT_TYPE), CB_GETCURSEL, 0, 0), (LRESULT)first->light->kind);
    char expected[32];
    // Colour components are shown with six decimals; formatting the light's own value the same way
    // avoids fixing a default colour in the test.
    snprintf(expected, sizeof expected, "%f", first->light->ambient[1]);
    EXPECT_EQ(Text(window, LIGHTEDIT_AMBIENT_RED + 1), expected);
    EXPECT_EQ(std::string(GetWindowClassName(window)), "#32770");
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
}

TEST_F(LightEditTest, AmbientTakesTheOtherColoursAwayAndAnotherKindGivesTheChoiceBack) {
    lightlist_Clear();
    ASSERT_NE(lightlist_CreateEditorLight(LIGHT_POINT, 3500), nullptr);
    Open();
    // Specular is chosen before the change to Ambient so that there is a definite choice to come
    // back to, one that differs from the Ambient choice forced in between.
    Click(LIGHTEDIT_CHOOSE_SPECULAR);
    ASSERT_TRUE(Checked(LIGHTEDIT_CHOOSE_SPECULAR));
    Select(LIGHTEDIT_TYPE, LIGHT_AMBIENT);
    EXPECT_EQ(lightlist_GetAt(0)->light->kind, LIGHT_AMBIENT);
    for (int id : std::vector<int>{LIGHTEDIT_DIFFUSE_RED, LIGHTEDIT_DIFFUSE_RED + 2, LIGHTEDIT_SPECULAR_RED,
                                   LIGHTEDIT_SPECULAR_RED + 1, LIGHTEDIT_CHOOSE_DIFFUSE, LIGHTEDIT_CHOOSE_SPECULAR})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(LIGHTEDIT_AMBIENT_RED));
    EXPECT_TRUE(Checked(LIGHTEDIT_CHOOSE_AMBIENT));
    EXPECT_FALSE(Checked(LIGHTEDIT_CHOOSE_SPECULAR));
    EXPECT_EQ(Line(0), "(No Description) (Ambient)");

    // Leaving Ambient for a kind other than the original point light shows that the remembered
    // colour choice belongs to the window and not to the kind.
    Select(LIGHTEDIT_TYPE, LIGHT_DIRECTIONAL);
    for (int id : std::vector<int>{LIGHTEDIT_DIFFUSE_RED, LIGHTEDIT_SPECULAR_RED + 1, LIGHTEDIT_CHOOSE_DIFFUSE,
                                   LIGHTEDIT_CHOOSE_SPECULAR})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_TRUE(Checked(LIGHTEDIT_CHOOSE_SPECULAR));
    EXPECT_FALSE(Checked(LIGHTEDIT_CHOOSE_AMBIENT));
    ASSERT_NE(Pane(), nullptr);
    EXPECT_NE(GetDlgItem(Pane(), LIGHTEDIT_YAW), nullptr);
}

TEST_F(LightEditTest, PointToSpotRewritesTheLineAndDescriptionsKeep126Characters) {
    lightlist_Clear();
    EditorLight* e = lightlist_CreateEditorLight(LIGHT_POINT, 3600);
    ASSERT_NE(e, nullptr);
    lightlist_SetDesc(e, "Torch");
    Open();
    EXPECT_EQ(Line(0), "Torch (Point)");
    Select(LIGHTEDIT_TYPE, LIGHT_SPOT);
    EXPECT_EQ(Line(0), "Torch (Spot)");
    // The kind is changed within the same light: the pointer is still the one created above, and
    // the selection stays on it although its line was rewritten.
    EXPECT_EQ(Selected(), e);
    EXPECT_FALSE(Checked(LIGHTEDIT_ENABLE)) << "a spot light shows Enable Light cleared";
    EXPECT_TRUE(terr_IsModified());

    // 200 characters are typed and 126 kept. The light and its list line must be cut at the same
    // place.
    windlg_UserType(Item(LIGHTEDIT_DESCRIPTION), std::string(200, 'x').c_str());
    EXPECT_EQ(std::string(lightlist_GetDesc(e)), std::string(126, 'x'));
    EXPECT_EQ(Line(0), std::string(126, 'x') + " (Spot)");
}

TEST_F(LightEditTest, SelectingAndRemovingALightMarkTheMapModified) {
    Open();
    const int count = lightlist_GetCount();
    ASSERT_GE(count, 2);
    // Selecting a line is enough to set the modified mark, even though no value of a light was
    // changed.
    Select(LIGHTEDIT_LIST, 1);
    EXPECT_TRUE(terr_IsModified());
    EXPECT_EQ(Selected(), lightlist_GetAt(1));

    terr_ClearModified();
    // Kept for a lookup by address after the removal; the light behind it must not be read any
    // more.
    EditorLight* removed = Selected();
    Click(LIGHTEDIT_REMOVE);
    EXPECT_TRUE(terr_IsModified());
    EXPECT_EQ(lightlist_GetCount(), count - 1);
    EXPECT_EQ(lightlist_IndexOf(removed), -1);
    EXPECT_EQ((int)SendMessage(Item(LIGHTEDIT_LIST), LB_GETCOUNT, 0, 0), count - 1);
    EXPECT_EQ(Selected(), lightlist_GetAt(0)) << "the first line when the one selected is gone";

    // Nothing selected: Remove Light removes nothing and changes nothing.
    SendMessage(Item(LIGHTEDIT_LIST), LB_SETCURSEL, (WPARAM)-1, 0);
    terr_ClearModified();
    Click(LIGHTEDIT_REMOVE);
    EXPECT_EQ(lightlist_GetCount(), count - 1);
    EXPECT_FALSE(terr_IsModified());
}

// The colour button works on whichever colour set is chosen. The test first goes through the
// chooser with specular, then types into the diffuse fields, and both times compares the light and
// the button's picture.
TEST_F(LightEditTest, TheChooserWritesTheChosenColourIntoItsFieldsAndTheLight) {
    lightlist_Clear();
    ASSERT_NE(lightlist_CreateEditorLight(LIGHT_POINT, 3700), nullptr);
    Open();
    Click(LIGHTEDIT_CHOOSE_SPECULAR);
    chooserAnswer = RGB(255, 0, 0);
    wincommdlg_SetDriver(AnswerChooser, nullptr);
    Click(LIGHTEDIT_COLOUR_BUTTON);
    EXPECT_EQ(Text(window, LIGHTEDIT_SPECULAR_RED), "1.000000");
    EXPECT_EQ(Text(window, LIGHTEDIT_SPECULAR_RED + 1), "0.000000");
    EXPECT_EQ(Text(window, LIGHTEDIT_SPECULAR_RED + 2), "0.000000");
    // Stays usable to the end of the test because the fields write into this same light; it is
    // read again after the diffuse values are typed.
    const Light* l = lightlist_GetAt(0)->light;
    EXPECT_NEAR(l->specular[0], 1.0f, 1e-6);
    EXPECT_EQ(l->specular[1], 0.0f);
    EXPECT_EQ(l->specular[2], 0.0f);

    // The button shows the chosen colour set.
    HBITMAP picture = windlg_PaintControl(Item(LIGHTEDIT_COLOUR_BUTTON), 0, 0);
    ASSERT_NE(picture, nullptr);
    // The mask drops the top byte. Bitmap pixels hold red in the high colour byte, unlike a
    // COLORREF, so RGB(255, 0, 0) appears here as 0xFF0000.
    EXPECT_EQ(wingdi_GetPixel(picture, 2, 2) & 0xFFFFFFu, 0xFF0000u);
    DeleteObject(picture);
    Click(LIGHTEDIT_CHOOSE_DIFFUSE);
    windlg_UserType(Item(LIGHTEDIT_DIFFUSE_RED), "0");
    windlg_UserType(Item(LIGHTEDIT_DIFFUSE_RED + 1), "1");
    // Text that is no number counts as 0, so the typed set is (0, 1, 0) and the button must turn
    // green.
    windlg_UserType(Item(LIGHTEDIT_DIFFUSE_RED + 2), "not a number");
    EXPECT_EQ(l->diffuse[1], 1.0f);
    EXPECT_EQ(l->diffuse[2], 0.0f);
    picture = windlg_PaintControl(Item(LIGHTEDIT_COLOUR_BUTTON), 0, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(wingdi_GetPixel(picture, 2, 2) & 0xFFFFFFu, 0x00FF00u);
    DeleteObject(picture);
}

TEST_F(LightEditTest, PaneFieldsWriteIntoTheLight) {
    lightlist_Clear();
    ASSERT_NE(lightlist_CreateEditorLight(LIGHT_POINT, 3800), nullptr);
    EditorLight* e = lightlist_GetAt(0);
    Open();
    terr_ClearModified();
    windlg_UserType(GetDlgItem(Pane(), LIGHTEDIT_RANGE), "12");
    windlg_UserType(GetDlgItem(Pane(), LIGHTEDIT_ATTENUATION0 + 1), "0.5");
    EXPECT_EQ(e->light->range, 12.0f);
    EXPECT_EQ(e->light->attenuation[1], 0.5f);
    EXPECT_FALSE(terr_IsModified()) << "pane fields leave the mark to the window's close";

    // The spot light gets another pane, yet the range of 12 typed before is still shown: the value
    // lives in the light and each pane is filled from it.
    Select(LIGHTEDIT_TYPE, LIGHT_SPOT);
    EXPECT_EQ(Text(Pane(), LIGHTEDIT_RANGE), "12.000000");
    windlg_UserType(GetDlgItem(Pane(), LIGHTEDIT_YAW), "90");
    windlg_UserType(GetDlgItem(Pane(), LIGHTEDIT_PITCH), "90");
    windlg_UserType(GetDlgItem(Pane(), LIGHTEDIT_UMBRA), "0.25");
    EXPECT_EQ(lightlist_GetYaw(e), 90.0f);
    // With yaw and pitch both at 90 the second and third components are equal, each 1 / sqrt(2).
    // Their squares add up to 0.5 + 0.5 = 1, so the direction has unit length with nothing left
    // for the first component.
    EXPECT_NEAR(e->light->direction[1], 0.70710678f, 1e-5);
    EXPECT_NEAR(e->light->direction[2], 0.70710678f, 1e-5);
    EXPECT_EQ(e->light->theta, 0.25f);
}

TEST_F(LightEditTest, TabRunsThroughTheWindowAndItsPaneAndEscapeClosesIt) {
    lightlist_Clear();
    ASSERT_NE(lightlist_CreateEditorLight(LIGHT_POINT, 3900), nullptr);
    Open();
    // OK is the last stop before the pane in the tab order, so the next Tab must cross from the
    // outer window into the child dialog.
    SetFocus(Item(LIGHTEDIT_OK));
    Key(Item(LIGHTEDIT_OK), VK_TAB);
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(GetParent(focus), Pane()) << "after OK comes the pane";
    EXPECT_EQ(GetDlgCtrlID(focus), LIGHTEDIT_ATTENUATION0);
    // Three more Tabs lead from the first attenuation field to the range field, the pane's last
    // stop; the one after that leaves the pane for the start of the outer window.
    for (int i = 0; i < 3; i++) Key(GetFocus(), VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), LIGHTEDIT_RANGE);
    Key(GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), Item(LIGHTEDIT_TYPE)) << "and round again";

    // The arrows move among the colour choices and choose.
    SetFocus(Item(LIGHTEDIT_CHOOSE_DIFFUSE));
    Key(GetFocus(), VK_DOWN);
    EXPECT_EQ(GetFocus(), Item(LIGHTEDIT_CHOOSE_SPECULAR));
    EXPECT_TRUE(Checked(LIGHTEDIT_CHOOSE_SPECULAR));
    EXPECT_FALSE(Checked(LIGHTEDIT_CHOOSE_DIFFUSE));
    // The first Up goes from specular back to diffuse, the second passes the top of the group and
    // wraps to ambient.
    Key(GetFocus(), VK_UP);
    Key(GetFocus(), VK_UP);
    EXPECT_TRUE(Checked(LIGHTEDIT_CHOOSE_AMBIENT)) << "round the group";

    // Down in the list moves its selection.
    lightlist_CreateEditorLight(LIGHT_SPOT, 3901);
    // The light was added behind the window's back, so the list has to be refreshed before its new
    // line can be reached; index 0 puts the selection on the first light for the key press to
    // move.
    lightedit_Refresh(window, 0);
    SetFocus(Item(LIGHTEDIT_LIST));
    Key(Item(LIGHTEDIT_LIST), VK_DOWN);
    EXPECT_EQ(Selected(), lightlist_GetAt(1));

    // The handle is kept because Escape destroys the window, and the checks below need its old
    // value. The key goes to a field inside the pane and must close the whole window, not just the
    // pane.
    HWND closed = window;
    Key(GetDlgItem(Pane(), LIGHTEDIT_RANGE), VK_ESCAPE);
    EXPECT_FALSE(IsWindow(closed));
    EXPECT_EQ(toldOfDestroy, closed);
    // Closing the window sets the mark, which covers edits in the pane fields that set none
    // themselves.
    EXPECT_TRUE(terr_IsModified());
    MSG msg{};
    msg.hwnd = closed;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    EXPECT_FALSE(lightlist_IsDialogMessage(closed, &msg)) << "a window that is gone takes nothing";
    // UnregisterClass fails for a class that is not registered, so the false result shows that the
    // window's class had already been removed.
    EXPECT_FALSE(UnregisterClass(LIGHTLIST_CLASS_NAME, nullptr)) << "the class went with its last window";
}

// After a refresh the selection must stay with the light and not with its line number. Passing -1
// keeps the light that was selected, while an index of 0 or more asks for that line.
TEST_F(LightEditTest, TheListFollowsTheLightThatWasSelected) {
    lightlist_Clear();
    for (uint32_t id = 0; id < 3; id++) ASSERT_NE(lightlist_CreateEditorLight(LIGHT_POINT, 4000 + id), nullptr);
    Open();
    Select(LIGHTEDIT_LIST, 2);
    EditorLight* chosen = Selected();
    // The chosen light moves from index 2 to index 0. A list that merely kept its line number
    // would now point beyond its two remaining lines.
    lightlist_RemoveAt(0);  // the last light moves into the first place
    lightedit_Refresh(window, -1);
    EXPECT_EQ(Selected(), chosen);
    lightedit_Refresh(window, 9);  // beyond the list: nothing selected
    EXPECT_EQ(Selected(), nullptr);
}

// A light added here was in no scene, and the reader keeps only the lights
// its scenes hold: saved and opened again, it was gone without a word.
TEST_F(LightEditTest, ALightAddedHereIsThereAfterSavingAndOpeningAgain) {
    ASSERT_TRUE(editortest::LoadDefinitions());  // the file layer the save writes through
    Open();
    // Sets the kind that Add Light will use; it also turns the light selected at opening into a
    // directional one, so the kind alone cannot identify the new light later.
    Select(LIGHTEDIT_TYPE, LIGHT_DIRECTIONAL);
    const int before = lightlist_GetCount();
    Click(LIGHTEDIT_ADD);
    ASSERT_EQ(lightlist_GetCount(), before + 1);
    // The id is copied by value because the light itself does not outlive the new map below. New
    // lights go to the end of the list, hence the index before.
    const uint32_t id = lightlist_GetAt(before)->light->id;
    EXPECT_EQ(lightlist_GetAt(before)->light->kind, LIGHT_DIRECTIONAL);
    DestroyWindow(window);
    testsupport::TempFolder folder("lightedit");
    ASSERT_TRUE(terr_WriteLxt((folder / "l.lxt").c_str(), 0)) << terrlxt_GetFailure();
    // Replaces the current lights, so those found after opening must have come from the file.
    ASSERT_TRUE(terr_NewMap(64, 64));
    ASSERT_TRUE(terr_OpenMap((folder / "l.lxt").c_str(), nullptr));
    EXPECT_EQ(terrlxt_GetWarningCount(), 0);
    int found = 0;
    // Both the id and the kind must match, and the sum has to be exactly one: 0 would mean that
    // the light was lost, 2 that it was stored twice.
    for (int i = 0; i < lightlist_GetCount(); i++)
        found += lightlist_GetAt(i)->light->id == id && lightlist_GetAt(i)->light->kind == LIGHT_DIRECTIONAL;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(lightlist_GetCount(), before + 1);
}

}  // namespace
