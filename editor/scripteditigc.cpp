// Groups, In Game Cinematics and Edit Dialog (see scripteditigc.h).
#include "editor/scripteditigc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "editor/scriptedit.h"
#include "editor/scripteditdlg.h"
#include "editor/scripttextedit.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

constexpr int kTextMembers = 1694, kTextNewCinematicRow = 222, kTextNewAction = 220, kTextNewDialogue = 223;
constexpr int kTextLimitCaption = 1679, kTextTooManyActions = 1681, kTextTooManyCinematics = 1682;
constexpr int kSpeakerRows = SCRIPTEDIT_SPEAKERS;
// The three box tables share one row index: entry r of each belongs to speaker row r. The ids
// follow no single step, so they are listed rather than computed: text boxes go up by 3 as far as
// 1328 in row 7, then by 2 from 1331 in row 8.
constexpr int kTextBoxes[kSpeakerRows] = {1307, 1310, 1313, 1316, 1319, 1322, 1325, 1328,
                                          1331, 1333, 1335, 1337, 1339, 1341, 1343, 1345};
constexpr int kSoundBoxes[kSpeakerRows] = {1308, 1311, 1314, 1317, 1320, 1323, 1326, 1329,
                                           1332, 1334, 1336, 1338, 1340, 1342, 1344, 1346};
constexpr int kAnimBoxes[kSpeakerRows] = {1315, 1318, 1321, 1324, 1327, 1330, 1347, 1348,
                                          1349, 1350, 1351, 1352, 1353, 1354, 1355, 1356};
// Text numbers for the row labels, in row order like the box tables. They are not consecutive, so
// a label has to be looked up by row.
constexpr int kRowTexts[kSpeakerRows] = {1630, 1615, 1614, 1618, 1616, 1620, 1619, 1617,
                                         1621, 1622, 1623, 1624, 1625, 1626, 1627, 1628};
// These two arrays repeat the edits and combos in kCinematicForm. The template, ShowAction and the
// dialog procedure use the arrays, while the shared form functions use the struct, so an id
// changed in one place must be changed in the other.
constexpr int kCinematicEdits[4] = {1201, 1202, 1203, 1204};
constexpr int kCinematicCombos[4] = {1299, 1300, 1301, 1302};
const ScriptEditFormControls kCinematicForm = {SCRIPTEDIT_CINEMATIC_TYPE,
                                               SCRIPTEDIT_CINEMATIC_SUBTYPE,
                                               SCRIPTEDIT_VARIABLE_LABEL,
                                               {1201, 1202, 1203, 1204},
                                               {1299, 1300, 1301, 1302}};

// LBS_NOTIFY is what makes a list send the LBN_SELCHANGE and LBN_DBLCLK notifications that the
// dialog procedures act on. LBS_SORT is left out on purpose of the row arithmetic: a row number is
// used directly as a table index, so rows must stay in the order they were added.
constexpr DWORD kList = LBS_NOTIFY | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// There is no CBS_SORT, so items stay in insertion order. The sub-type combo depends on this,
// because its selected index is stored as the action's form.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_TABSTOP;

const DialogItem kGroupsItems[] = {
    {"LISTBOX", "", SCRIPTEDIT_GROUP_LIST, 6, 6, 120, 180, kList},
    {"BUTTON", "Edit Group Name", SCRIPTEDIT_GROUP_EDIT, 6, 190, 120, 14, kButton},
    {"BUTTON", "Members", 1417, 132, 2, 150, 206, BS_GROUPBOX},
    {"LISTBOX", "", SCRIPTEDIT_MEMBER_LIST, 138, 14, 138, 170, kList},
    {"BUTTON", "Select All", SCRIPTEDIT_SELECT_ALL, 138, 188, 138, 14, kButton},
};
const DialogTemplate kGroupsTemplate = {SCRIPTEDIT_GROUPS_DIALOG,
                                        "Groups",
                                        DS_MODALFRAME,
                                        0,
                                        0,
                                        288,
                                        212,
                                        kGroupsItems,
                                        (int)(sizeof kGroupsItems / sizeof kGroupsItems[0])};

const DialogItem kGroupNameItems[] = {
    {"STATIC", "", 1178, 6, 8, 60, 10, 0},
    {"EDIT", "", SCRIPTEDIT_GROUP_NAME, 70, 6, 120, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 84, 26, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 140, 26, 50, 14, kButton},
};
const DialogTemplate kGroupNameTemplate = {SCRIPTEDIT_GROUP_NAME_DIALOG,
                                           "Edit Group Name",
                                           DS_MODALFRAME,
                                           0,
                                           0,
                                           196,
                                           46,
                                           kGroupNameItems,
                                           (int)(sizeof kGroupNameItems / sizeof kGroupNameItems[0])};

// Makes the label, edit and combo of variable n. The edit and the combo take the same place at x
// 262, so showing both at once would draw one over the other. The label id is
// SCRIPTEDIT_VARIABLE_LABEL + n, which gives 1078 to 1081 for the four variables.
#define CINEMATIC_VARIABLE(n, y)                                                            \
    {"STATIC", "", SCRIPTEDIT_VARIABLE_LABEL + (n), 190, (y) + 2, 70, 10, 0},               \
        {"EDIT", "", kCinematicEdits[n], 262, (y), 150, 12, ES_AUTOHSCROLL | WS_TABSTOP}, { \
        "COMBOBOX", "", kCinematicCombos[n], 262, (y), 150, 120, kCombo                     \
    }
const DialogItem kCinematicsItems[] = {
    {"BUTTON", "Cinematics", 1449, 4, 2, 176, 130, BS_GROUPBOX},
    {"LISTBOX", "", SCRIPTEDIT_CINEMATIC_LIST, 10, 14, 164, 80, kList},
    {"BUTTON", "Delete", SCRIPTEDIT_CINEMATIC_DELETE, 10, 96, 50, 14, kButton},
    {"STATIC", "Name", 1452, 10, 116, 30, 10, 0},
    {"EDIT", "", SCRIPTEDIT_CINEMATIC_NAME, 42, 114, 90, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Tutorial IGC", SCRIPTEDIT_TUTORIAL, 136, 116, 44, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Actions", 1450, 4, 136, 176, 150, BS_GROUPBOX},
    {"LISTBOX", "", SCRIPTEDIT_CINEMATIC_ACTION_LIST, 10, 148, 164, 112, kList},
    {"BUTTON", "Cut", 1066, 10, 264, 30, 14, kButton},
    {"BUTTON", "Copy", 1067, 42, 264, 30, 14, kButton},
    {"BUTTON", "Paste", 1068, 74, 264, 30, 14, kButton},
    {"BUTTON", "Up", 1069, 106, 264, 30, 14, kButton},
    {"BUTTON", "Down", 1070, 138, 264, 30, 14, kButton},
    {"BUTTON", "Action", 1451, 184, 2, 234, 200, BS_GROUPBOX},
    {"STATIC", "Type", 1453, 190, 16, 60, 10, 0},
    {"COMBOBOX", "", SCRIPTEDIT_CINEMATIC_TYPE, 262, 14, 150, 120, kCombo},
    {"STATIC", "Sub-type", 1454, 190, 32, 60, 10, 0},
    {"COMBOBOX", "", SCRIPTEDIT_CINEMATIC_SUBTYPE, 262, 30, 150, 120, kCombo},
    {"STATIC", "Parameters", 1455, 190, 48, 200, 10, 0},
    CINEMATIC_VARIABLE(0, 62),
    CINEMATIC_VARIABLE(1, 78),
    CINEMATIC_VARIABLE(2, 94),
    CINEMATIC_VARIABLE(3, 110),
    {"BUTTON", "Wait for Action Completion", SCRIPTEDIT_WAIT, 190, 130, 150, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"STATIC", "Timer", 1456, 190, 146, 60, 10, 0},
    {"EDIT", "", SCRIPTEDIT_CINEMATIC_TIMER, 262, 144, 60, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Queue Command", SCRIPTEDIT_CINEMATIC_QUEUE, 190, 162, 150, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Ignore ESC", SCRIPTEDIT_IGNORE_ESC, 190, 176, 150, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 368, 270, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
#undef CINEMATIC_VARIABLE
const DialogTemplate kCinematicsTemplate = {SCRIPTEDIT_CINEMATICS_DIALOG,
                                            "In Game Cinematics",
                                            DS_MODALFRAME,
                                            0,
                                            0,
                                            424,
                                            290,
                                            kCinematicsItems,
                                            (int)(sizeof kCinematicsItems / sizeof kCinematicsItems[0])};

// Edit Dialog's items are made once: a list, 16 rows of a label and three boxes, headings, buttons.
DialogItem dialogueItems[1 + kSpeakerRows * 4 + 3 + 3 + 1];
const char* const kRowNames[kSpeakerRows] = {
    "Default",   "Speaker 1", "Speaker 2",  "Speaker 3",  "Speaker 4",  "Speaker 5",  "Speaker 6",  "Speaker 7",
    "Speaker 8", "Speaker 9", "Speaker 10", "Speaker 11", "Speaker 12", "Speaker 13", "Speaker 14", "Speaker 15"};
// The item count stays 0 until MakeDialogueItems has filled the array, so that function must run
// before the template is used.
DialogTemplate dialoguesTemplate = {
    SCRIPTEDIT_DIALOGUES_DIALOG, "Edit Dialog", DS_MODALFRAME, 0, 0, 470, 330, dialogueItems, 0};

// Fills dialogueItems in order and takes the item count from the running index. The total is 1
// list, 3 headings, 16 rows of 4, 3 buttons and OK, 72 in all, which is exactly the size of the
// array. Another item or column needs the array size raised with it.
void MakeDialogueItems(void) {
    int n = 0;
    dialogueItems[n++] = {"LISTBOX", "", SCRIPTEDIT_DIALOGUE_LIST, 4, 14, 80, 290, kList};
    dialogueItems[n++] = {"STATIC", "Text", 1473, 150, 4, 100, 10, 0};
    dialogueItems[n++] = {"STATIC", "Sound", 1474, 256, 4, 100, 10, 0};
    dialogueItems[n++] = {"STATIC", "Animation", 1475, 362, 4, 100, 10, 0};
    for (int r = 0; r < kSpeakerRows; r++) {
        // Rows are 18 units apart, so row 0 is at y 16 and row 15 at y 286, above the buttons at
        // 310.
        int16_t y = (int16_t)(16 + r * 18);
        // Label ids run from 1457 to 1472 for the 16 rows, directly below the heading ids 1473 to
        // 1475. A 17th row would collide with the Text heading.
        dialogueItems[n++] = {"STATIC", kRowNames[r], 1457 + r, 90, (int16_t)(y + 2), 56, 10, 0};
        dialogueItems[n++] = {"COMBOBOX", "", kTextBoxes[r], 150, y, 100, 120, kCombo};
        dialogueItems[n++] = {"COMBOBOX", "", kSoundBoxes[r], 256, y, 100, 120, kCombo};
        dialogueItems[n++] = {"COMBOBOX", "", kAnimBoxes[r], 362, y, 100, 120, kCombo};
    }
    dialogueItems[n++] = {"BUTTON", "Cut", SCRIPTEDIT_DIALOGUE_CUT, 4, 310, 26, 14, kButton};
    dialogueItems[n++] = {"BUTTON", "Copy", 1015, 32, 310, 26, 14, kButton};
    dialogueItems[n++] = {"BUTTON", "Paste", 1032, 60, 310, 26, 14, kButton};
    dialogueItems[n++] = {"BUTTON", "OK", IDOK, 414, 310, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP};
    dialoguesTemplate.itemCount = n;
}

// State shared by the dialogs here, which outlives each of them. The shown fields are table
// indices, with -1 for nothing shown; they name the record the controls currently hold, and the
// Store functions write to that record. They can therefore differ for a moment from the list's
// selection, which Windows has already moved when a notification arrives.
struct DataDialogs {
    int registered;
    HINSTANCE instance;
    HWND owner;
    void (*focus)(int slot);
    int editedGroup;
    int shownCinematic, shownAction;
    int shownDialogue;
};
DataDialogs dd = {0, nullptr, nullptr, nullptr, 0, -1, -1, -1};

// Replaces a control's template text with the numbered text. When that text is missing or empty
// the English wording from the template stays.
void SetText(HWND dialog, int control, int textId) {
    const char* text = text_GetTextOr(textId, nullptr);
    if (text && *text) SetDlgItemText(dialog, control, text);
}
void Caption(HWND dialog, int textId) {
    const char* text = text_GetTextOr(textId, nullptr);
    if (text && *text) SetWindowText(dialog, text);
}
int Box(HWND owner, int textId, int captionId) { return scriptedit_MessageBox(owner, textId, captionId); }
int Selected(HWND dialog, int list) { return (int)SendDlgItemMessage(dialog, list, LB_GETCURSEL, 0, 0); }
int Rows(HWND dialog, int list) { return (int)SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0); }
void Select(HWND dialog, int list, int row) { SendDlgItemMessage(dialog, list, LB_SETCURSEL, (WPARAM)row, 0); }
void Enable(HWND dialog, int control, bool on) { EnableWindow(GetDlgItem(dialog, control), on ? TRUE : FALSE); }
void AddRow(HWND dialog, int list, const char* text) {
    SendDlgItemMessage(dialog, list, LB_ADDSTRING, 0, (LPARAM)text);
}
// Adds the "<< ... >>" row that stands for a new entry. It goes after the real rows, so its row
// number equals the entry count: with 5 entries it is row 5. Handlers recognise it by row >=
// count.
void AddPlaceholder(HWND dialog, int list, int textId) {
    char row[128];
    snprintf(row, sizeof row, "<< %s >>", text_GetText(textId));
    AddRow(dialog, list, row);
}
// Adds a combo item and attaches data to it, so that the stored value can be read back without
// relying on the item's position. CB_ADDSTRING returns a negative value on failure, in which case
// there is no item to attach the data to.
int AddItem(HWND combo, const char* text, int data) {
    int at = (int)SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)(text ? text : ""));
    if (at >= 0) SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, (LPARAM)data);
    return at;
}

// ---- Groups

// The first of the object's four slots that holds the group, -1 when none.
int GroupSlot(const TerrObject* o, int group) {
    for (int k = 0; k < TERR_OBJECT_GROUPS; k++)
        if (o->group[k] == group) return k;
    return -1;
}

// The group of the selected group row, 0 for none.
int SelectedGroup(HWND dialog) {
    int row = Selected(dialog, SCRIPTEDIT_GROUP_LIST);
    // Group numbers start at 1 and the list has no row for 0, so row 0 is group 1 and the last row
    // is SCRIPTEDIT_GROUPS - 1. With no selection the row is negative and the result is 0.
    return row >= 0 && row < SCRIPTEDIT_GROUPS - 1 ? row + 1 : 0;
}

void FillGroupList(HWND dialog) {
    // The selection is read first because LB_RESETCONTENT drops it.
    int keep = Selected(dialog, SCRIPTEDIT_GROUP_LIST);
    SendDlgItemMessage(dialog, SCRIPTEDIT_GROUP_LIST, LB_RESETCONTENT, 0, 0);
    for (int g = 1; g < SCRIPTEDIT_GROUPS; g++) AddRow(dialog, SCRIPTEDIT_GROUP_LIST, scriptedit_GroupLabel(g));
    if (keep >= 0) Select(dialog, SCRIPTEDIT_GROUP_LIST, keep);
}

// Member rows in slot order; the slots they stand for go to slots (at most capacity).
int FillMembers(HWND dialog, int* slots, int capacity) {
    SendDlgItemMessage(dialog, SCRIPTEDIT_MEMBER_LIST, LB_RESETCONTENT, 0, 0);
    int group = SelectedGroup(dialog);
    for (int id : {SCRIPTEDIT_GROUP_EDIT, SCRIPTEDIT_MEMBER_LIST, SCRIPTEDIT_SELECT_ALL})
        Enable(dialog, id, group != 0);
    if (!group) return 0;
    int members = 0;
    for (int i = 0; i < terr_GetObjectCount(); i++) {
        const TerrObject* o = terr_GetObject(i);
        // Objects with id 0 are passed over, as are empty table entries.
        int k = o && o->id ? GroupSlot(o, group) : -1;
        if (k < 0) continue;
        char row[96];
        // The letter is the object's slot for this group: slot 0 gives A, slot 2 gives C. The
        // precision limits how much of the name is read, so a name that fills its whole field
        // needs no terminator.
        snprintf(row, sizeof row, "%d - %.*s (%c)", o->unitid, TERR_OBJECT_NAME_SIZE, o->name, 'A' + k);
        AddRow(dialog, SCRIPTEDIT_MEMBER_LIST, row);
        if (slots && members < capacity) slots[members] = i;
        members++;
    }
    char count[128];
    ScriptTextValue v{0, members, nullptr};
    scripttext_Fill(count, sizeof count, text_GetText(kTextMembers), &v, 1);
    // The total is added as a last row, so the row number equal to members is not a member.
    // SelectAll has to allow for it.
    AddRow(dialog, SCRIPTEDIT_MEMBER_LIST, count);
    return members;
}

// Selects the group's objects in the editor and puts the focus on one of them. The member list is
// refilled on the way, so that slots matches the object table as it is now.
void SelectAll(HWND dialog) {
    static int slots[65536];
    // Must be read before FillMembers, which empties the list and with it the selection.
    int row = Selected(dialog, SCRIPTEDIT_MEMBER_LIST);
    int group = SelectedGroup(dialog);
    int members = FillMembers(dialog, slots, 65536);
    if (!group || members == 0) return;
    // The chosen row's object gets the focus. With no row selected, or with the total row
    // selected, the first member does: for 4 members, row 2 gives slots[2] while row 4 gives
    // slots[0].
    int chosen = row >= 0 && row < members ? slots[row] : slots[0];
    // Undo is suppressed around clearing the old selection. The previous state is put back instead
    // of 0, so a caller that had already suppressed undo keeps it that way.
    int suppressed = undo_IsSuppressed();
    undo_SetSuppressed(1);
    terrobj_SelectNone();
    undo_SetSuppressed(suppressed);
    // Marking comes after terrobj_SelectNone, which would otherwise clear the marks again. The
    // second bound is needed because members counts past the end of slots when there are more than
    // 65536.
    for (int i = 0; i < members && i < 65536; i++) terr_GetObject(slots[i])->selected = 1;
    if (row >= 0) Select(dialog, SCRIPTEDIT_MEMBER_LIST, row);
    if (dd.focus) dd.focus(chosen);
    if (dd.owner) InvalidateRect(dd.owner, nullptr, FALSE);
}

// ---- In Game Cinematics

CinematicEditRecord* ShownCinematic(void) { return scriptedit_GetCinematic(dd.shownCinematic); }
// The index is checked against the current action count at each call, so one left over from a
// longer list gives null and not an unused entry. Callers take null as "no action shown".
ScriptAction* ShownAction(void) {
    CinematicEditRecord* c = ShownCinematic();
    return c && dd.shownAction >= 0 && dd.shownAction < c->actionCount ? &c->actions[dd.shownAction] : nullptr;
}

void StoreName(HWND dialog) {
    CinematicEditRecord* c = ShownCinematic();
    if (!c) return;
    char name[SCRIPTEDIT_CINEMATIC_NAME_SIZE];
    GetDlgItemText(dialog, SCRIPTEDIT_CINEMATIC_NAME, name, sizeof name);
    str_SafeCopy(c->name, name, sizeof c->name);
}

// Writes the action controls back into the action at dd.shownAction. It must run while the
// controls still show that action, so before dd.shownCinematic, dd.shownAction or the form
// changes. When no action is shown it does nothing, which lets handlers call it without checking.
void StoreAction(HWND dialog) {
    ScriptAction* a = ShownAction();
    if (!a) return;
    int32_t values[4];
    scriptedit_ReadForm(dialog, &kCinematicForm, 0, values);
    for (int i = 0; i < 4; i++) a->p[i] = values[i];
    const struct {
        int control;
        uint32_t bit;
    } kBoxes[] = {{SCRIPTEDIT_WAIT, SCRIPT_ACTION_WAIT},
                  {SCRIPTEDIT_CINEMATIC_QUEUE, SCRIPT_ACTION_QUEUED},
                  {SCRIPTEDIT_IGNORE_ESC, SCRIPTEDIT_ACTION_IGNORE_ESC}};
    // Changes just these three bits and leaves the action's other flags as they were.
    for (const auto& b : kBoxes) {
        if (IsDlgButtonChecked(dialog, b.control) == BST_CHECKED)
            a->flags |= b.bit;
        else
            a->flags &= ~b.bit;
    }
    char timer[32];
    GetDlgItemText(dialog, SCRIPTEDIT_CINEMATIC_TIMER, timer, sizeof timer);
    // atof gives 0 for text that does not start with a number, so an empty timer box stores 0.
    a->time = (float)atof(timer);
}

const int kActionControls[] = {SCRIPTEDIT_CINEMATIC_TYPE,  SCRIPTEDIT_CINEMATIC_SUBTYPE, SCRIPTEDIT_WAIT,
                               SCRIPTEDIT_CINEMATIC_TIMER, SCRIPTEDIT_CINEMATIC_QUEUE,   SCRIPTEDIT_IGNORE_ESC};

// Loads the controls from the action at dd.shownAction, the reverse of StoreAction. Anything still
// held only by the controls is overwritten.
void ShowAction(HWND dialog) {
    const ScriptAction* a = ShownAction();
    for (int id : kActionControls) Enable(dialog, id, a != nullptr);
    if (!a) {
        SendDlgItemMessage(dialog, SCRIPTEDIT_CINEMATIC_TYPE, CB_SETCURSEL, (WPARAM)-1, 0);
        SendDlgItemMessage(dialog, SCRIPTEDIT_CINEMATIC_SUBTYPE, CB_SETCURSEL, (WPARAM)-1, 0);
        CheckDlgButton(dialog, SCRIPTEDIT_WAIT, BST_UNCHECKED);
        // With no action there is no form to decide between edit and combo, so both are hidden for
        // each variable and the label is blanked.
        for (int i = 0; i < 4; i++) {
            ShowWindow(GetDlgItem(dialog, kCinematicEdits[i]), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, kCinematicCombos[i]), SW_HIDE);
            SetDlgItemText(dialog, SCRIPTEDIT_VARIABLE_LABEL + i, "");
        }
        return;
    }
    scriptedit_SelectComboData(GetDlgItem(dialog, SCRIPTEDIT_CINEMATIC_TYPE), a->kind);
    // A kind outside 0 to 14 has no item in the type combo, which is filled with exactly those, so
    // -1 is passed instead of the kind.
    scriptedit_FillForms(dialog, &kCinematicForm, 0, a->kind >= 0 && a->kind <= 14 ? a->kind : -1, a->form);
    CheckDlgButton(dialog, SCRIPTEDIT_WAIT, (a->flags & SCRIPT_ACTION_WAIT) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, SCRIPTEDIT_CINEMATIC_QUEUE, (a->flags & SCRIPT_ACTION_QUEUED) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, SCRIPTEDIT_IGNORE_ESC,
                   (a->flags & SCRIPTEDIT_ACTION_IGNORE_ESC) ? BST_CHECKED : BST_UNCHECKED);
    char timer[32];
    snprintf(timer, sizeof timer, "%.2f", a->time);
    SetDlgItemText(dialog, SCRIPTEDIT_CINEMATIC_TIMER, timer);
    // Comes after FillForms, because ShowForm works from the form that is selected in the sub-type
    // combo.
    scriptedit_ShowForm(dialog, &kCinematicForm, 0, a->p);
}

// Lists, fields and buttons from the tables; the selected action shown.
void Refresh(HWND dialog) {
    int keep = Selected(dialog, SCRIPTEDIT_CINEMATIC_LIST);
    SendDlgItemMessage(dialog, SCRIPTEDIT_CINEMATIC_LIST, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < scriptedit_GetCinematicCount(); i++)
        AddRow(dialog, SCRIPTEDIT_CINEMATIC_LIST, scriptedit_CinematicLabel(scriptedit_GetCinematic(i)->id));
    // A full table gets no placeholder row, so there is nothing to double-click for another
    // cinematic.
    if (scriptedit_GetCinematicCount() < SCRIPTEDIT_CINEMATICS)
        AddPlaceholder(dialog, SCRIPTEDIT_CINEMATIC_LIST, kTextNewCinematicRow);
    // The kept row may be gone once the list has become shorter; then nothing is selected.
    if (keep >= 0 && keep < Rows(dialog, SCRIPTEDIT_CINEMATIC_LIST)) Select(dialog, SCRIPTEDIT_CINEMATIC_LIST, keep);
    const CinematicEditRecord* c = ShownCinematic();
    for (int id : {SCRIPTEDIT_CINEMATIC_ACTION_LIST, SCRIPTEDIT_CINEMATIC_NAME, SCRIPTEDIT_TUTORIAL})
        Enable(dialog, id, c != nullptr);
    SetDlgItemText(dialog, SCRIPTEDIT_CINEMATIC_NAME, c ? c->name : "");
    CheckDlgButton(dialog, SCRIPTEDIT_TUTORIAL, c && (c->flags & 1) ? BST_CHECKED : BST_UNCHECKED);
    int keepAction = Selected(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST);
    SendDlgItemMessage(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, LB_RESETCONTENT, 0, 0);
    if (c) {
        for (int k = 0; k < c->actionCount; k++)
            AddRow(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST,
                   script_CreateActionString(&c->actions[k], scriptedit_TextLabels()));
        if (c->actionCount < SCRIPTEDIT_CINEMATIC_ACTIONS)
            AddPlaceholder(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, kTextNewAction);
        if (keepAction >= 0 && keepAction < Rows(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST))
            Select(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, keepAction);
    }
    int row = Selected(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST);
    // The placeholder row is selectable but is no action. With 3 actions, rows 0 to 2 are real and
    // row 3 gives dd.shownAction -1.
    bool real = c && row >= 0 && row < c->actionCount;
    dd.shownAction = real ? row : -1;
    for (int id : {1066, 1067, 1069, 1070}) Enable(dialog, id, real);
    // Paste differs from the other buttons: the placeholder row is enough, since pasting there
    // appends. It also needs room in the cinematic and something on the clipboard, where kind 0
    // counts as empty.
    Enable(
        dialog, 1068,
        c && row >= 0 && c->actionCount < SCRIPTEDIT_CINEMATIC_ACTIONS && scriptedit_GetActionClipboard()->kind != 0);
    ShowAction(dialog);
}

// Cut, Copy, Paste, Up and Down for the action list, with ids 1066 to 1070, the same values the
// Scripts dialog uses for its action buttons. The clipboard comes from
// scriptedit_GetActionClipboard, not from this dialog's own state.
void ActionButton(HWND dialog, int id) {
    CinematicEditRecord* c = ShownCinematic();
    if (!c) return;
    // Stored first so that the action cut, copied or moved carries what the user has just entered.
    // The Refresh at the end would otherwise overwrite those entries from the table.
    StoreAction(dialog);
    int row = Selected(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST);
    // Entry is -1 for the placeholder row or no selection, while select keeps the row itself.
    int entry = row >= 0 && row < c->actionCount ? row : -1;
    int select = row;
    ScriptAction* clip = scriptedit_GetActionClipboard();
    switch (id) {
    case 1066:
        if (entry < 0) return;
        *clip = c->actions[entry];
        // Closes the gap. Cutting entry 1 of 5 moves 5 - 1 - 1 = 3 actions down by one; then the
        // count becomes 4 and the freed slot 4 is cleared. Cutting the last entry moves nothing.
        memmove(&c->actions[entry], &c->actions[entry + 1],
                sizeof c->actions[0] * (size_t)(c->actionCount - entry - 1));
        c->actions[--c->actionCount] = ScriptAction{};
        break;
    case 1067:
        if (entry >= 0) *clip = c->actions[entry];
        break;
    case 1068: {
        // This check also protects the memmove below, which writes one slot past the current last
        // action.
        if (c->actionCount >= SCRIPTEDIT_CINEMATIC_ACTIONS) {
            Box(dialog, kTextTooManyActions, kTextLimitCaption);
            return;
        }
        // Inserts before the selected action, or appends from the placeholder row. With 3 actions
        // and entry 1, two actions move to slots 2 and 3 and the copy goes into slot 1.
        int at = entry >= 0 ? entry : c->actionCount;
        memmove(&c->actions[at + 1], &c->actions[at], sizeof c->actions[0] * (size_t)(c->actionCount - at));
        c->actions[at] = *clip;
        c->actionCount++;
        break;
    }
    case 1069:
    case 1070: {
        int other = id == 1069 ? entry - 1 : entry + 1;
        // Up on the first action and Down on the last have no neighbour to swap with. Nothing has
        // changed in the list then, so it returns without a refresh.
        if (entry < 0 || other < 0 || other >= c->actionCount) return;
        ScriptAction t = c->actions[entry];
        c->actions[entry] = c->actions[other];
        c->actions[other] = t;
        // The selection follows the moved action, so repeated presses keep moving the same one.
        select = other;
        break;
    }
    default: return;
    }
    Refresh(dialog);
    if (select >= 0 && select < Rows(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST)) {
        // LB_SETCURSEL sends no LBN_SELCHANGE, so a second Refresh is needed to bring
        // dd.shownAction, the buttons and the fields to the new row.
        Select(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, select);
        Refresh(dialog);
    }
}

// ---- Edit Dialog

void FillDialogueList(HWND dialog) {
    int keep = Selected(dialog, SCRIPTEDIT_DIALOGUE_LIST);
    SendDlgItemMessage(dialog, SCRIPTEDIT_DIALOGUE_LIST, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < scriptedit_GetDialogCount(); i++) {
        char row[32];
        // Word 0 of a record is the id shown here, padded to two digits: 7 becomes "Dialog ID 07".
        snprintf(row, sizeof row, "Dialog ID %02d", scriptedit_GetDialog(i)->word[0]);
        AddRow(dialog, SCRIPTEDIT_DIALOGUE_LIST, row);
    }
    if (scriptedit_GetDialogCount() < SCRIPTEDIT_DIALOGS)
        AddPlaceholder(dialog, SCRIPTEDIT_DIALOGUE_LIST, kTextNewDialogue);
    if (keep >= 0 && keep < Rows(dialog, SCRIPTEDIT_DIALOGUE_LIST)) Select(dialog, SCRIPTEDIT_DIALOGUE_LIST, keep);
}

// The column order, text, sound, animation, must be the same in both arrays: kColumns gives the
// box and kColumnWords the first of that column's 16 words in the record.
const int* kColumns[3] = {kTextBoxes, kSoundBoxes, kAnimBoxes};
constexpr int kColumnWords[3] = {SCRIPTEDIT_DIALOG_TEXT, SCRIPTEDIT_DIALOG_SOUND, SCRIPTEDIT_DIALOG_ANIM};

// Writes the boxes back to the record at dd.shownDialogue, so it must be called before
// ShowDialogue moves that index. The value stored is the item's data, not its position in the
// combo.
void StoreDialogue(HWND dialog) {
    DialogEditRecord* d = scriptedit_GetDialog(dd.shownDialogue);
    if (!d) return;
    for (int col = 0; col < 3; col++)
        for (int r = 0; r < kSpeakerRows; r++) {
            HWND box = GetDlgItem(dialog, kColumns[col][r]);
            int at = (int)SendMessage(box, CB_GETCURSEL, 0, 0);
            // A box with no selection shows an id no entry has (any longer):
            // it keeps the id until the user chooses an item.
            if (at < 0) continue;
            d->word[kColumnWords[col] + r] = (int32_t)SendMessage(box, CB_GETITEMDATA, (WPARAM)at, 0);
        }
}

// Takes the selected row as the shown record and loads its 48 boxes. The placeholder row or no
// selection gives -1; the boxes are then disabled and cleared, so that no earlier record's choices
// stay visible.
void ShowDialogue(HWND dialog) {
    int row = Selected(dialog, SCRIPTEDIT_DIALOGUE_LIST);
    dd.shownDialogue = row >= 0 && row < scriptedit_GetDialogCount() ? row : -1;
    const DialogEditRecord* d = scriptedit_GetDialog(dd.shownDialogue);
    for (int col = 0; col < 3; col++)
        for (int r = 0; r < kSpeakerRows; r++) {
            HWND box = GetDlgItem(dialog, kColumns[col][r]);
            EnableWindow(box, d ? TRUE : FALSE);
            if (d)
                scriptedit_SelectComboData(box, d->word[kColumnWords[col] + r]);
            else
                SendMessage(box, CB_SETCURSEL, (WPARAM)-1, 0);
        }
}

void DialoguesInit(HWND dialog) {
    Caption(dialog, 1613);
    SetText(dialog, IDOK, 0);
    for (int r = 0; r < kSpeakerRows; r++) SetText(dialog, 1457 + r, kRowTexts[r]);
    SetText(dialog, 1473, 1056);
    SetText(dialog, 1474, 1059);
    SetText(dialog, 1475, 1629);
    SetText(dialog, SCRIPTEDIT_DIALOGUE_CUT, 163);
    SetText(dialog, 1015, 164);
    SetText(dialog, 1032, 165);
    for (int r = 0; r < kSpeakerRows; r++) {
        HWND text = GetDlgItem(dialog, kTextBoxes[r]);
        // Each box starts with an item whose data is 0, ahead of the table items, so a word of 0
        // has an item to select and the user can go back to it.
        AddItem(text, text_GetText(1426), 0);
        HWND sound = GetDlgItem(dialog, kSoundBoxes[r]);
        AddItem(sound, text_GetText(1427), 0);
        HWND anim = GetDlgItem(dialog, kAnimBoxes[r]);
        AddItem(anim, text_GetText(1428), 0);
        scriptedit_AddTableItems(text, sound, anim);
    }
    dd.shownDialogue = -1;
    FillDialogueList(dialog);
    ShowDialogue(dialog);
}

}  // namespace

void scriptedit_SetFocusHook(void (*focus)(int slot)) { dd.focus = focus; }

// Maps a speaker row and a column (0 text, 1 sound, 2 animation) to a control id: row 2, column 1
// is 1314. Out of range gives 0.
int scriptedit_DialogueBox(int row, int column) {
    return row >= 0 && row < kSpeakerRows && column >= 0 && column < 3 ? kColumns[column][row] : 0;
}

void scriptedit_RegisterDataTemplates(void) {
    // Repeated calls do nothing. That lets each function that opens a dialog call this first,
    // whichever one happens to be used first.
    if (dd.registered) return;
    MakeDialogueItems();
    windlg_RegisterTemplate(&kGroupsTemplate);
    windlg_RegisterTemplate(&kGroupNameTemplate);
    windlg_RegisterTemplate(&kCinematicsTemplate);
    windlg_RegisterTemplate(&dialoguesTemplate);
    dd.registered = 1;
}

INT_PTR scriptedit_ShowGroups(HINSTANCE instance, HWND owner) {
    scriptedit_RegisterDataTemplates();
    dd.instance = instance;
    dd.owner = owner;
    return DialogBoxParam(instance, MAKEINTRESOURCE(SCRIPTEDIT_GROUPS_DIALOG), owner, scriptedit_GroupsDlgProc, 0);
}
INT_PTR scriptedit_ShowCinematics(HINSTANCE instance, HWND owner) {
    scriptedit_RegisterDataTemplates();
    dd.instance = instance;
    dd.owner = owner;
    return DialogBoxParam(instance, MAKEINTRESOURCE(SCRIPTEDIT_CINEMATICS_DIALOG), owner, scriptedit_CinematicsDlgProc,
                          0);
}
INT_PTR scriptedit_ShowDialogues(HINSTANCE instance, HWND owner) {
    scriptedit_RegisterDataTemplates();
    dd.instance = instance;
    dd.owner = owner;
    return DialogBoxParam(instance, MAKEINTRESOURCE(SCRIPTEDIT_DIALOGUES_DIALOG), owner, scriptedit_DialogsDlgProc, 0);
}

void scriptedit_EditGroupName(int group) {
    // Also covers the Groups dialog with nothing selected, where SelectedGroup passes 0.
    if (group < 1 || group >= SCRIPTEDIT_GROUPS) return;
    scriptedit_RegisterDataTemplates();
    // The dialog gets its group through dd and not through the dialog parameter, so this must be
    // set before DialogBoxParam, which does not return until the dialog has closed.
    dd.editedGroup = group;
    DialogBoxParam(dd.instance, MAKEINTRESOURCE(SCRIPTEDIT_GROUP_NAME_DIALOG), dd.owner, scriptedit_GroupNameDlgProc,
                   0);
}

INT_PTR scriptedit_GroupsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        Caption(dialog, 1445);
        SetText(dialog, SCRIPTEDIT_GROUP_EDIT, 1491);
        SetText(dialog, SCRIPTEDIT_SELECT_ALL, 1492);
        SetText(dialog, 1417, 1493);
        FillGroupList(dialog);
        FillMembers(dialog, nullptr, 0);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
    case IDOK:
    // The template has neither button, but Windows still sends IDCANCEL for Esc and for closing
    // the dialog.
    case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return 1;
    // The notification code is not looked at, so whatever the list reports refills the members.
    case SCRIPTEDIT_GROUP_LIST: FillMembers(dialog, nullptr, 0); return 1;
    case SCRIPTEDIT_GROUP_EDIT: {
        int row = Selected(dialog, SCRIPTEDIT_GROUP_LIST);
        scriptedit_EditGroupName(SelectedGroup(dialog));
        FillGroupList(dialog);
        if (row >= 0) Select(dialog, SCRIPTEDIT_GROUP_LIST, row);
        return 1;
    }
    case SCRIPTEDIT_SELECT_ALL: SelectAll(dialog); return 1;
    default: return 0;
    }
}

INT_PTR scriptedit_GroupNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        Caption(dialog, 1491);
        SetText(dialog, IDOK, 0);
        SetText(dialog, IDCANCEL, 1);
        char label[64];
        // The text is cut to 40 characters. With ": ", at most 11 characters of number and the
        // terminator that makes 54, which fits the 64 bytes.
        snprintf(label, sizeof label, "%.40s: %d", text_GetText(1052), dd.editedGroup);
        SetDlgItemText(dialog, 1178, label);
        SetDlgItemText(dialog, SCRIPTEDIT_GROUP_NAME, scriptedit_GetGroupName(dd.editedGroup));
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDOK) {
        // Room for 30 characters and the terminator; GetDlgItemText cuts longer input to fit.
        char name[31];
        GetDlgItemText(dialog, SCRIPTEDIT_GROUP_NAME, name, sizeof name);
        scriptedit_SetGroupName(dd.editedGroup, name);
        EndDialog(dialog, IDOK);
        return 1;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    return 0;
}

INT_PTR scriptedit_CinematicsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        Caption(dialog, 1602);
        SetText(dialog, IDOK, 0);
        const int texts[][2] = {{1449, 1603}, {1452, 1604}, {1450, 1605}, {1451, 1606}, {1016, 1531}, {1066, 163},
                                {1067, 164},  {1068, 165},  {1069, 211},  {1070, 212},  {1453, 1607}, {1454, 226},
                                {1455, 1435}, {1304, 1608}, {1456, 1609}, {1291, 1610}, {1319, 1611}, {1339, 1612}};
        for (const auto& t : texts) SetText(dialog, t[0], t[1]);
        // Each item's data is its kind, so the type handler reads the kind back from the data.
        for (int k = 0; k <= 14; k++)
            AddItem(GetDlgItem(dialog, SCRIPTEDIT_CINEMATIC_TYPE), script_GetActionName(k), k);
        // These indices are left over from the last time the dialog was open. Without the reset,
        // Refresh would show that cinematic while no row is selected in the list.
        dd.shownCinematic = dd.shownAction = -1;
        Refresh(dialog);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    int id = LOWORD(wParam), code = HIWORD(wParam);
    // Null while no cinematic is shown; the cases that use it check for that first.
    CinematicEditRecord* c = ShownCinematic();
    switch (id) {
    case IDOK:
        StoreAction(dialog);
        StoreName(dialog);
        EndDialog(dialog, IDOK);
        return 1;
    case IDCANCEL: return 1;  // no Cancel: changes are made in place
    case SCRIPTEDIT_CINEMATIC_LIST: {
        int row = Selected(dialog, SCRIPTEDIT_CINEMATIC_LIST);
        if (code == LBN_SELCHANGE) {
            // Stored before dd.shownCinematic changes, or the fields of the old cinematic would be
            // written into the newly selected one.
            StoreAction(dialog);
            StoreName(dialog);
            dd.shownCinematic = row >= 0 && row < scriptedit_GetCinematicCount() ? row : -1;
            // Clears the action row so that Refresh does not carry the old cinematic's row number
            // over to the new one.
            SendDlgItemMessage(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, LB_SETCURSEL, (WPARAM)-1, 0);
            Refresh(dialog);
        } else if (code == LBN_DBLCLK && row >= scriptedit_GetCinematicCount()) {
            StoreAction(dialog);
            StoreName(dialog);
            int added = scriptedit_AddCinematic();
            if (added < 0) {
                Box(dialog, kTextTooManyCinematics, kTextLimitCaption);
                return 1;
            }
            dd.shownCinematic = added;
            // The first Refresh creates the new row and its action list, so that both can be
            // selected. The second one then takes up the selected action row, since setting it
            // from code sends no notification.
            Refresh(dialog);
            Select(dialog, SCRIPTEDIT_CINEMATIC_LIST, added);
            Select(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, 0);
            Refresh(dialog);
            SetFocus(GetDlgItem(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST));
        }
        return 1;
    }
    case SCRIPTEDIT_CINEMATIC_ACTION_LIST: {
        if (!c) return 1;
        int row = Selected(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST);
        if (code == LBN_SELCHANGE) {
            // Writes to the action shown until now, as dd.shownAction still holds the old row. The
            // Refresh that follows moves it to the new one.
            StoreAction(dialog);
            Refresh(dialog);
        } else if (code == LBN_DBLCLK && row >= c->actionCount) {
            StoreAction(dialog);
            int added = scriptedit_AddCinematicAction(dd.shownCinematic);
            if (added < 0) {
                Box(dialog, kTextTooManyActions, kTextLimitCaption);
                return 1;
            }
            Refresh(dialog);
            Select(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, added);
            Refresh(dialog);
            SetFocus(GetDlgItem(dialog, SCRIPTEDIT_CINEMATIC_TYPE));
        }
        return 1;
    }
    case SCRIPTEDIT_CINEMATIC_DELETE:
        StoreAction(dialog);
        if (scriptedit_DeleteCinematic(dd.shownCinematic)) {
            // After a deletion the old index must not be used again: it could name another record,
            // and the next store would write into that one.
            dd.shownCinematic = -1;
            SendDlgItemMessage(dialog, SCRIPTEDIT_CINEMATIC_LIST, LB_SETCURSEL, (WPARAM)-1, 0);
            SendDlgItemMessage(dialog, SCRIPTEDIT_CINEMATIC_ACTION_LIST, LB_SETCURSEL, (WPARAM)-1, 0);
        }
        Refresh(dialog);
        return 1;
    case SCRIPTEDIT_TUTORIAL:
        // The check box changes flag bit 0 at once, so neither StoreAction nor StoreName has to
        // deal with it.
        if (c) {
            if (IsDlgButtonChecked(dialog, SCRIPTEDIT_TUTORIAL) == BST_CHECKED)
                c->flags |= 1;
            else
                c->flags &= ~1u;
        }
        return 1;
    case SCRIPTEDIT_CINEMATIC_TYPE:
    case SCRIPTEDIT_CINEMATIC_SUBTYPE: {
        ScriptAction* a = ShownAction();
        if (code != CBN_SELCHANGE || !a) return 1;
        int at = (int)SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
        if (at < 0) return 1;
        if (id == SCRIPTEDIT_CINEMATIC_TYPE) {
            // The kind comes from the item's data and the form starts again at 0, since a form
            // number has a meaning just within its kind. For a sub-type the position itself is the
            // form number.
            a->kind = (int32_t)SendDlgItemMessage(dialog, id, CB_GETITEMDATA, (WPARAM)at, 0);
            a->form = 0;
        } else {
            a->form = at;
        }
        Refresh(dialog);
        return 1;
    }
    case 1066:
    case 1067:
    case 1068:
    case 1069:
    case 1070: ActionButton(dialog, id); return 1;
    default:
        // A choice in a variable's combo is stored at once and the dialog refreshed, so the
        // action's text in the list shows the new value. Typing in an edit has no such step and
        // waits for the next store.
        for (int i = 0; i < 4; i++)
            if (id == kCinematicCombos[i] && code == CBN_SELCHANGE) {
                StoreAction(dialog);
                Refresh(dialog);
                return 1;
            }
        return 0;
    }
}

INT_PTR scriptedit_DialogsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        DialoguesInit(dialog);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDOK:
        StoreDialogue(dialog);
        EndDialog(dialog, IDOK);
        return 1;
    // Esc is taken as handled without closing; the dialog ends through OK, which stores the shown
    // record first.
    case IDCANCEL: return 1;
    case SCRIPTEDIT_DIALOGUE_LIST: {
        int row = Selected(dialog, SCRIPTEDIT_DIALOGUE_LIST);
        if (code == LBN_SELCHANGE) {
            // Store, then show: ShowDialogue replaces the index that StoreDialogue writes to.
            StoreDialogue(dialog);
            ShowDialogue(dialog);
        } else if (code == LBN_DBLCLK && row >= scriptedit_GetDialogCount()) {
            StoreDialogue(dialog);
            if (!scriptedit_AddDialog()) return 1;
            FillDialogueList(dialog);
            // Relies on the new record being the last in the table.
            Select(dialog, SCRIPTEDIT_DIALOGUE_LIST, scriptedit_GetDialogCount() - 1);
            ShowDialogue(dialog);
        }
        return 1;
    }
    case SCRIPTEDIT_DIALOGUE_CUT: {
        StoreDialogue(dialog);
        int row = Selected(dialog, SCRIPTEDIT_DIALOGUE_LIST);
        scriptedit_DeleteDialog(dd.shownDialogue);
        FillDialogueList(dialog);
        if (row >= 0 && row < Rows(dialog, SCRIPTEDIT_DIALOGUE_LIST)) Select(dialog, SCRIPTEDIT_DIALOGUE_LIST, row);
        // Works out dd.shownDialogue again from the row now selected. Until this has run the index
        // still refers to the position that was deleted, so nothing may be stored in between.
        ShowDialogue(dialog);
        return 1;
    }
    default: return 0;
    }
}
