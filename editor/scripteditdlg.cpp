// The Scripts, Condition and Action dialogs (see scripteditdlg.h). Their
// texts come from the shared text table over the templates' own; the lines
// of conditions and actions are the editor's script texts.
#include "editor/scripteditdlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "editor/scriptedit.h"
#include "editor/scripttextedit.h"
#include "platform/win32/winmsgbox.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

// Ids into the shared text table. The first three are put between "<< >>" as the placeholder row
// that closes a list with room left; the others feed Box as message and caption.
constexpr int kTextNewCondition = 219, kTextNewAction = 220, kTextNewScriptRow = 218;
constexpr int kTextUnfinished = 1676, kTextUnfinishedCaption = 1677, kTextTooManyScripts = 1678;
constexpr int kTextLimitCaption = 1679, kTextTooManyConditions = 1680, kTextTooManyActions = 1681;
// Control ids of the four parameter rows, indexed by parameter number. They are neither sorted nor
// one unbroken run (1141 is followed by 1129), so they have to be looked up here and not computed
// from a base id, as the labels are.
constexpr int kEdits[4] = {1086, 1087, 1088, 1089};
constexpr int kCombos[4] = {1139, 1140, 1141, 1129};

// LBS_NOTIFY is what makes a list send the LBN_SELCHANGE and LBN_DBLCLK codes the Scripts dialog
// works from, and LBS_USETABSTOPS expands the tabs that carry a script's indent. LBS_SORT must
// stay out: the code treats a row number as the index of the script, condition or action.
constexpr DWORD kList = LBS_NOTIFY | LBS_USETABSTOPS | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// There is no CBS_SORT here for the same reason: the chosen row of the type and sub-type boxes is
// stored directly as the entry's kind and form.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_TABSTOP;

const DialogItem kScriptsItems[] = {
    {"BUTTON", "Scripts", 1059, 4, 4, 172, 262, BS_GROUPBOX},
    {"LISTBOX", "", SCRIPTEDIT_SCRIPT_LIST, 10, 16, 160, 200, kList},
    {"BUTTON", "Cut", SCRIPTEDIT_SCRIPT_CUT, 10, 220, 30, 14, kButton},
    {"BUTTON", "Copy", SCRIPTEDIT_SCRIPT_COPY, 42, 220, 30, 14, kButton},
    {"BUTTON", "Paste", SCRIPTEDIT_SCRIPT_PASTE, 74, 220, 30, 14, kButton},
    {"BUTTON", "Up", SCRIPTEDIT_SCRIPT_UP, 106, 220, 30, 14, kButton},
    {"BUTTON", "Down", SCRIPTEDIT_SCRIPT_DOWN, 138, 220, 30, 14, kButton},
    {"BUTTON", "<- Indent", SCRIPTEDIT_OUTDENT, 10, 240, 78, 14, kButton},
    {"BUTTON", "Indent ->", SCRIPTEDIT_INDENT, 92, 240, 78, 14, kButton},
    {"STATIC", "Name:", 1063, 184, 8, 40, 10, 0},
    {"EDIT", "", SCRIPTEDIT_NAME, 226, 6, 150, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"STATIC", "Timer (s):", 1060, 184, 24, 40, 10, 0},
    {"EDIT", "", SCRIPTEDIT_TIMER, 226, 22, 50, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Pre Mission", SCRIPTEDIT_PRE, 284, 22, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Post Mission", SCRIPTEDIT_POST, 346, 22, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Conditions", 1061, 180, 40, 300, 112, BS_GROUPBOX},
    {"LISTBOX", "", SCRIPTEDIT_CONDITION_LIST, 186, 52, 288, 76, kList},
    {"BUTTON", "Cut", SCRIPTEDIT_CONDITION_CUT, 186, 132, 30, 14, kButton},
    {"BUTTON", "Copy", SCRIPTEDIT_CONDITION_COPY, 218, 132, 30, 14, kButton},
    {"BUTTON", "Paste", SCRIPTEDIT_CONDITION_PASTE, 250, 132, 30, 14, kButton},
    {"BUTTON", "Up", SCRIPTEDIT_CONDITION_UP, 282, 132, 30, 14, kButton},
    {"BUTTON", "Down", SCRIPTEDIT_CONDITION_DOWN, 314, 132, 30, 14, kButton},
    {"BUTTON", "Actions", 1062, 180, 156, 300, 112, BS_GROUPBOX},
    {"LISTBOX", "", SCRIPTEDIT_ACTION_LIST, 186, 168, 288, 76, kList},
    {"BUTTON", "Cut", SCRIPTEDIT_ACTION_CUT, 186, 248, 30, 14, kButton},
    {"BUTTON", "Copy", SCRIPTEDIT_ACTION_COPY, 218, 248, 30, 14, kButton},
    {"BUTTON", "Paste", SCRIPTEDIT_ACTION_PASTE, 250, 248, 30, 14, kButton},
    {"BUTTON", "Up", SCRIPTEDIT_ACTION_UP, 282, 248, 30, 14, kButton},
    {"BUTTON", "Down", SCRIPTEDIT_ACTION_DOWN, 314, 248, 30, 14, kButton},
    {"STATIC", "Double-click a row to edit it", 1043, 350, 250, 130, 10, 0},
    {"BUTTON", "OK", IDOK, 430, 272, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kScriptsTemplate = {SCRIPTEDIT_SCRIPTS_DIALOG,
                                         "Scripts",
                                         DS_MODALFRAME,
                                         0,
                                         0,
                                         486,
                                         290,
                                         kScriptsItems,
                                         (int)(sizeof kScriptsItems / sizeof kScriptsItems[0])};

// One parameter row: a label, then an edit and a combo box at the same place, of which one is
// shown at a time to suit the parameter's kind. Labels use consecutive ids from
// SCRIPTEDIT_VARIABLE_LABEL. The combo's height of 120 includes its dropped-down list, so it does
// not cover the rows below while closed.
#define VARIABLE_ROW(n, y)                                                        \
    {"STATIC", "", SCRIPTEDIT_VARIABLE_LABEL + (n), 10, (y) + 2, 80, 10, 0},      \
        {"EDIT", "", kEdits[n], 94, (y), 150, 12, ES_AUTOHSCROLL | WS_TABSTOP}, { \
        "COMBOBOX", "", kCombos[n], 94, (y), 150, 120, kCombo                     \
    }

// The radio buttons are plain BS_RADIOBUTTON, not the automatic kind, so they change only when the
// dialog procedure calls CheckRadioButton on a click.
const DialogItem kConditionItems[] = {
    {"STATIC", "Type", 1044, 10, 10, 40, 10, 0},
    {"COMBOBOX", "", SCRIPTEDIT_TYPE, 54, 8, 190, 120, kCombo},
    {"STATIC", "Sub-type", 1077, 10, 26, 40, 10, 0},
    {"COMBOBOX", "", SCRIPTEDIT_SUBTYPE, 54, 24, 190, 120, kCombo},
    {"STATIC", "Parameters", 1085, 4, 42, 246, 10, 0},
    VARIABLE_ROW(0, 56),
    VARIABLE_ROW(1, 72),
    VARIABLE_ROW(2, 88),
    VARIABLE_ROW(3, 104),
    {"BUTTON", "Result", 1371, 4, 122, 120, 40, BS_GROUPBOX},
    {"BUTTON", "True", SCRIPTEDIT_TRUE, 10, 134, 50, 10, BS_RADIOBUTTON | WS_TABSTOP},
    {"BUTTON", "False", SCRIPTEDIT_FALSE, 10, 146, 50, 10, BS_RADIOBUTTON},
    {"BUTTON", "Combine", 1372, 128, 122, 120, 52, BS_GROUPBOX},
    {"BUTTON", "AND", SCRIPTEDIT_AND, 134, 134, 50, 10, BS_RADIOBUTTON | WS_TABSTOP},
    {"BUTTON", "OR", SCRIPTEDIT_OR, 134, 146, 50, 10, BS_RADIOBUTTON},
    {"BUTTON", "XOR", SCRIPTEDIT_XOR, 134, 158, 50, 10, BS_RADIOBUTTON},
    {"STATIC", "with the next condition", 1373, 186, 146, 60, 20, 0},
    {"BUTTON", "OK", IDOK, 140, 182, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 196, 182, 50, 14, kButton},
};
const DialogTemplate kConditionTemplate = {SCRIPTEDIT_CONDITION_DIALOG,
                                           "Condition",
                                           DS_MODALFRAME,
                                           0,
                                           0,
                                           254,
                                           202,
                                           kConditionItems,
                                           (int)(sizeof kConditionItems / sizeof kConditionItems[0])};

const DialogItem kActionItems[] = {
    {"STATIC", "Type", 1044, 10, 10, 40, 10, 0},
    {"COMBOBOX", "", SCRIPTEDIT_TYPE, 54, 8, 190, 120, kCombo},
    {"STATIC", "Sub-type", 1077, 10, 26, 40, 10, 0},
    {"COMBOBOX", "", SCRIPTEDIT_SUBTYPE, 54, 24, 190, 120, kCombo},
    {"BUTTON", "Parameters", 1374, 4, 42, 246, 80, BS_GROUPBOX},
    VARIABLE_ROW(0, 56),
    VARIABLE_ROW(1, 72),
    VARIABLE_ROW(2, 88),
    VARIABLE_ROW(3, 104),
    {"BUTTON", "Options", 1371, 4, 126, 246, 24, BS_GROUPBOX},
    {"BUTTON", "Queue", SCRIPTEDIT_QUEUE, 10, 136, 100, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"STATIC", "", 1372, 120, 136, 100, 10, 0},
    {"BUTTON", "OK", IDOK, 140, 156, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 196, 156, 50, 14, kButton},
};
const DialogTemplate kActionTemplate = {SCRIPTEDIT_ACTION_DIALOG,
                                        "Action",
                                        DS_MODALFRAME,
                                        0,
                                        0,
                                        254,
                                        176,
                                        kActionItems,
                                        (int)(sizeof kActionItems / sizeof kActionItems[0])};
#undef VARIABLE_ROW

// State shared by the dialogs and the hooks. It is a single instance, so one Scripts dialog at a
// time is assumed.
struct ScriptDialogs {
    int registered;
    HINSTANCE instance;
    ScriptEditBoxFn box;
    ScriptEditCentreFn centre;
    // Kept apart from the list's selection on purpose: when the user picks another row the list
    // has already moved on, and this still names the script whose fields are on screen and must be
    // stored.
    int shown;  // the script the Scripts dialog shows, -1 none
};
ScriptDialogs sd = {0, nullptr, nullptr, nullptr, -1};

// Replaces a control's text only when the table has a non-empty one, so a missing entry leaves the
// wording of the template in place.
void SetText(HWND dialog, int control, int textId) {
    const char* text = text_GetTextOr(textId, nullptr);
    if (text && *text) SetDlgItemText(dialog, control, text);
}

// Shows a message through the hook when one is set, else through the plain Windows message box.
// Either way the button result is passed back.
int Box(HWND owner, int textId, int captionId, UINT type) {
    const char* text = text_GetText(textId);
    const char* caption = text_GetText(captionId);
    return sd.box ? sd.box(owner, text, caption, type) : MessageBox(owner, text, caption, type);
}

// Does nothing without a hook or without a parent window to centre on; the dialog then stays where
// Windows placed it.
void Centre(HWND dialog) {
    if (sd.centre && GetParent(dialog)) sd.centre(dialog, GetParent(dialog), FALSE);
}

// Gives LB_ERR, which is -1, when no row is selected. Callers therefore test for row >= 0 before
// using it as an index.
int Selected(HWND dialog, int list) { return (int)SendDlgItemMessage(dialog, list, LB_GETCURSEL, 0, 0); }
int Rows(HWND dialog, int list) { return (int)SendDlgItemMessage(dialog, list, LB_GETCOUNT, 0, 0); }
void Select(HWND dialog, int list, int row) { SendDlgItemMessage(dialog, list, LB_SETCURSEL, (WPARAM)row, 0); }
void Enable(HWND dialog, int control, bool on) { EnableWindow(GetDlgItem(dialog, control), on ? TRUE : FALSE); }

void AddRow(HWND dialog, int list, const char* text) {
    SendDlgItemMessage(dialog, list, LB_ADDSTRING, 0, (LPARAM)text);
}
// Adds the closing "<< ... >>" row. Its row number equals the count of real entries, which is how
// the double-click code recognises a request for a new one. Text longer than the buffer is cut off
// by snprintf.
void AddPlaceholder(HWND dialog, int list, int textId) {
    char row[128];
    snprintf(row, sizeof row, "<< %s >>", text_GetText(textId));
    AddRow(dialog, list, row);
}

// ---- Scripts

void FillScriptList(HWND dialog) {
    // LB_RESETCONTENT drops the selection, so the row number is remembered here and set again at
    // the end if the refilled list still has that row.
    int keep = Selected(dialog, SCRIPTEDIT_SCRIPT_LIST);
    SendDlgItemMessage(dialog, SCRIPTEDIT_SCRIPT_LIST, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < scriptedit_GetScriptCount(); i++) {
        const ScriptEditRecord* s = scriptedit_GetScript(i);
        // The leading tabs of a name are its indent. They are counted so that they can be put in
        // front of the label: a name starting with two tabs gives a row of two tabs and then the
        // label.
        int tabs = 0;
        while (s->name[tabs] == '\t') tabs++;
        char row[SCRIPTEDIT_NAME_SIZE + 64];
        // "%.*s" with the tab count prints just the first characters of the name, which are the
        // tabs; the rest of the row comes from scriptedit_ScriptLabel.
        snprintf(row, sizeof row, "%.*s%s", tabs, s->name, scriptedit_ScriptLabel(i));
        AddRow(dialog, SCRIPTEDIT_SCRIPT_LIST, row);
    }
    // A full list gets no placeholder, so its rows are then exactly the scripts and there is no
    // row to double-click for a new one.
    if (scriptedit_GetScriptCount() < SCRIPTEDIT_SCRIPTS)
        AddPlaceholder(dialog, SCRIPTEDIT_SCRIPT_LIST, kTextNewScriptRow);
    if (keep >= 0 && keep < Rows(dialog, SCRIPTEDIT_SCRIPT_LIST)) Select(dialog, SCRIPTEDIT_SCRIPT_LIST, keep);
}

// Rebuilds both lists from the script in sd.shown, holding each list's own selection across the
// refill. With no script shown both lists end up empty, without a placeholder.
void FillEntryLists(HWND dialog) {
    const ScriptEditRecord* s = scriptedit_GetScript(sd.shown);
    const ScriptTextLabels* labels = scriptedit_TextLabels();
    for (int list : {SCRIPTEDIT_CONDITION_LIST, SCRIPTEDIT_ACTION_LIST}) {
        int keep = Selected(dialog, list);
        SendDlgItemMessage(dialog, list, LB_RESETCONTENT, 0, 0);
        if (!s) continue;
        if (list == SCRIPTEDIT_CONDITION_LIST) {
            // The second argument marks the last condition, the one that has no next condition to
            // be combined with. Adding, cutting or moving an entry can change which one that is,
            // so the whole list is rebuilt and not a single row.
            for (int k = 0; k < s->conditionCount; k++)
                AddRow(dialog, list, filter_CreateFilterString(&s->conditions[k], k == s->conditionCount - 1, labels));
            if (s->conditionCount < SCRIPTEDIT_CONDITIONS) AddPlaceholder(dialog, list, kTextNewCondition);
        } else {
            for (int k = 0; k < s->actionCount; k++)
                AddRow(dialog, list, script_CreateActionString(&s->actions[k], labels));
            if (s->actionCount < SCRIPTEDIT_ACTIONS) AddPlaceholder(dialog, list, kTextNewAction);
        }
        if (keep >= 0 && keep < Rows(dialog, list)) Select(dialog, list, keep);
    }
}

// The selected row's script, -1 for none or the placeholder.
int SelectedScript(HWND dialog) {
    // The placeholder's row equals the script count, so the upper bound rules it out. With 3
    // scripts, rows 0 to 2 are scripts and row 3 gives -1.
    int row = Selected(dialog, SCRIPTEDIT_SCRIPT_LIST);
    return row >= 0 && row < scriptedit_GetScriptCount() ? row : -1;
}

// The edit box shows the name without its indent, so the tabs are counted from the stored name and
// put back in front of what was typed. A stored name of two tabs and "old", with "new" typed,
// becomes two tabs and "new".
void StoreName(HWND dialog) {
    ScriptEditRecord* s = scriptedit_GetScript(sd.shown);
    if (!s) return;
    int tabs = 0;
    while (s->name[tabs] == '\t' && tabs < SCRIPTEDIT_MAX_TABS) tabs++;
    // Typed text is read into its own buffer and the full name is built in another, because the
    // old s->name is still needed for its tabs until the count is done.
    char typed[SCRIPTEDIT_SOURCE_NAME + 1];
    GetDlgItemText(dialog, SCRIPTEDIT_NAME, typed, sizeof typed);
    char name[SCRIPTEDIT_NAME_SIZE];
    memset(name, '\t', (size_t)tabs);
    // The size passed is what remains after the tabs, so indent and text together stay within
    // SCRIPTEDIT_NAME_SIZE.
    str_SafeCopy(name + tabs, typed, SCRIPTEDIT_NAME_SIZE - tabs);
    str_SafeCopy(s->name, name, sizeof s->name);
}

// Writes the fields on screen back into the script in sd.shown, and does nothing when none is
// shown. It has to run before sd.shown changes, or the edits would be lost or land in another
// script. Conditions and actions are not touched, as those are changed directly in the record.
void StoreScript(HWND dialog) {
    ScriptEditRecord* s = scriptedit_GetScript(sd.shown);
    if (!s) return;
    StoreName(dialog);
    char timer[32];
    GetDlgItemText(dialog, SCRIPTEDIT_TIMER, timer, sizeof timer);
    // atoi reads leading digits and gives 0 for an empty or non-numeric field: "12abc" becomes 12.
    s->timer = atoi(timer);
    // Only the two bits that have a check box are cleared and set again; the script's other flags
    // pass through unchanged.
    s->flags &= ~(uint32_t)(SCRIPTEDIT_PRE_MISSION | SCRIPTEDIT_POST_MISSION);
    if (IsDlgButtonChecked(dialog, SCRIPTEDIT_PRE) == BST_CHECKED) s->flags |= SCRIPTEDIT_PRE_MISSION;
    if (IsDlgButtonChecked(dialog, SCRIPTEDIT_POST) == BST_CHECKED) s->flags |= SCRIPTEDIT_POST_MISSION;
}

// The controls that make sense only with a script shown. The script list and its own buttons are
// left out, so that a script can still be added or pasted while the placeholder is selected.
const int kScriptControls[] = {SCRIPTEDIT_NAME,          SCRIPTEDIT_TIMER,          SCRIPTEDIT_PRE,
                               SCRIPTEDIT_POST,          SCRIPTEDIT_CONDITION_LIST, SCRIPTEDIT_ACTION_LIST,
                               SCRIPTEDIT_CONDITION_CUT, SCRIPTEDIT_CONDITION_COPY, SCRIPTEDIT_CONDITION_PASTE,
                               SCRIPTEDIT_CONDITION_UP,  SCRIPTEDIT_CONDITION_DOWN, SCRIPTEDIT_ACTION_CUT,
                               SCRIPTEDIT_ACTION_COPY,   SCRIPTEDIT_ACTION_PASTE,   SCRIPTEDIT_ACTION_UP,
                               SCRIPTEDIT_ACTION_DOWN};

// Makes the selected row the shown script and loads its fields, or blanks and disables them for
// the placeholder or no selection. It overwrites the fields without storing them, so edits worth
// keeping must go through StoreScript first.
void ShowScript(HWND dialog) {
    sd.shown = SelectedScript(dialog);
    const ScriptEditRecord* s = scriptedit_GetScript(sd.shown);
    for (int id : kScriptControls) Enable(dialog, id, s != nullptr);
    if (!s) {
        SetDlgItemText(dialog, SCRIPTEDIT_NAME, "");
        SetDlgItemText(dialog, SCRIPTEDIT_TIMER, "");
        CheckDlgButton(dialog, SCRIPTEDIT_PRE, BST_UNCHECKED);
        CheckDlgButton(dialog, SCRIPTEDIT_POST, BST_UNCHECKED);
    } else {
        // Skips the indent tabs, which StoreName later puts back from the record.
        SetDlgItemText(dialog, SCRIPTEDIT_NAME, s->name + scriptedit_SkipTabs(s->name));
        char timer[16];
        snprintf(timer, sizeof timer, "%d", s->timer);
        SetDlgItemText(dialog, SCRIPTEDIT_TIMER, timer);
        CheckDlgButton(dialog, SCRIPTEDIT_PRE, (s->flags & SCRIPTEDIT_PRE_MISSION) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, SCRIPTEDIT_POST, (s->flags & SCRIPTEDIT_POST_MISSION) ? BST_CHECKED : BST_UNCHECKED);
    }
    FillEntryLists(dialog);
}

void ScriptsInit(HWND dialog) {
    const char* caption = text_GetTextOr(1425, nullptr);
    if (caption && *caption) SetWindowText(dialog, caption);
    SetText(dialog, SCRIPTEDIT_PRE, 209);
    SetText(dialog, SCRIPTEDIT_POST, 210);
    for (int id : {SCRIPTEDIT_SCRIPT_CUT, SCRIPTEDIT_CONDITION_CUT, SCRIPTEDIT_ACTION_CUT}) SetText(dialog, id, 163);
    for (int id : {SCRIPTEDIT_SCRIPT_COPY, SCRIPTEDIT_CONDITION_COPY, SCRIPTEDIT_ACTION_COPY}) SetText(dialog, id, 164);
    for (int id : {SCRIPTEDIT_SCRIPT_PASTE, SCRIPTEDIT_CONDITION_PASTE, SCRIPTEDIT_ACTION_PASTE})
        SetText(dialog, id, 165);
    for (int id : {SCRIPTEDIT_SCRIPT_UP, SCRIPTEDIT_CONDITION_UP, SCRIPTEDIT_ACTION_UP}) SetText(dialog, id, 211);
    for (int id : {SCRIPTEDIT_SCRIPT_DOWN, SCRIPTEDIT_CONDITION_DOWN, SCRIPTEDIT_ACTION_DOWN}) SetText(dialog, id, 212);
    SetText(dialog, SCRIPTEDIT_OUTDENT, 1429);
    SetText(dialog, SCRIPTEDIT_INDENT, 1430);
    SetText(dialog, IDOK, 0);
    SetText(dialog, 1059, 207);
    SetText(dialog, 1061, 214);
    SetText(dialog, 1062, 215);
    SetText(dialog, 1043, 225);
    SetText(dialog, 1060, 213);
    SetText(dialog, 1063, 208);
    // Limits typing only; text set by the program is not held to it.
    SendDlgItemMessage(dialog, SCRIPTEDIT_NAME, EM_LIMITTEXT, SCRIPTEDIT_TYPED_NAME, 0);
    // The value may be left over from earlier use, and nothing on screen belongs to a script yet.
    // ShowScript sets the real one below.
    sd.shown = -1;
    FillScriptList(dialog);
    int last = scriptedit_GetLastScript();
    // The remembered row may no longer exist, for instance after scripts were removed, so it is
    // checked against the rows just filled in. Otherwise nothing is selected and ShowScript
    // disables the fields.
    if (last >= 0 && last < Rows(dialog, SCRIPTEDIT_SCRIPT_LIST)) Select(dialog, SCRIPTEDIT_SCRIPT_LIST, last);
    // Needed because setting the selection by message sends no LBN_SELCHANGE, so the fields would
    // not follow by themselves.
    ShowScript(dialog);
    Centre(dialog);
}

// A new or edited condition (list 0) or action (list 1) through its dialog.
void EditEntry(HWND dialog, int list) {
    ScriptEditRecord* s = scriptedit_GetScript(sd.shown);
    if (!s) return;
    bool conditions = list == SCRIPTEDIT_LIST_CONDITIONS;
    int listId = conditions ? SCRIPTEDIT_CONDITION_LIST : SCRIPTEDIT_ACTION_LIST;
    int count = conditions ? s->conditionCount : s->actionCount;
    int row = Selected(dialog, listId);
    if (row < 0) return;
    // The placeholder sits directly after the entries: with 4 conditions, row 4 means a new one
    // and rows 0 to 3 edit an existing one.
    bool adding = row >= count;
    if (adding && count >= (conditions ? SCRIPTEDIT_CONDITIONS : SCRIPTEDIT_ACTIONS)) {
        Box(dialog, conditions ? kTextTooManyConditions : kTextTooManyActions, kTextLimitCaption, MB_OK);
        return;
    }
    // The dialog works on a shared working copy, not on the record, so Cancel leaves the script as
    // it was. A new entry starts from a zeroed record.
    if (conditions)
        *scriptedit_GetWorkingCondition() = adding ? ScriptCondition{} : s->conditions[row];
    else
        *scriptedit_GetWorkingAction() = adding ? ScriptAction{} : s->actions[row];
    // Modal, so the Scripts dialog is disabled meanwhile, and s, row and count stay valid until it
    // returns. The result is 1 for OK; 0 from Cancel and -1 from a failed call both skip the
    // write-back.
    INT_PTR ok = DialogBoxParam(sd.instance,
                                MAKEINTRESOURCE(conditions ? SCRIPTEDIT_CONDITION_DIALOG : SCRIPTEDIT_ACTION_DIALOG),
                                dialog, conditions ? scriptedit_ConditionDlgProc : scriptedit_ActionDlgProc, 0);
    if (ok == 1) {
        // A new entry goes into the slot after the last one. The count grows only after the slot
        // is filled, and the limit check above guarantees that the slot exists.
        int at = adding ? count : row;
        if (conditions) {
            s->conditions[at] = *scriptedit_GetWorkingCondition();
            if (adding) s->conditionCount++;
        } else {
            s->actions[at] = *scriptedit_GetWorkingAction();
            if (adding) s->actionCount++;
        }
    }
    // The refill keeps the row number, so after adding, the selection rests on the new entry,
    // which took the placeholder's place, and a new placeholder follows if there is room.
    FillEntryLists(dialog);
}

// The script buttons; each stores the shown script first and refills the list.
void ScriptButton(HWND dialog, int id) {
    // Done before the list is changed, while sd.shown still matches the record order; cutting or
    // moving first would put the fields on screen into the wrong script.
    StoreScript(dialog);
    int row = Selected(dialog, SCRIPTEDIT_SCRIPT_LIST);
    int script = SelectedScript(dialog);
    // Unless a move returns a new position, the same row number is selected again afterwards.
    int select = row;
    switch (id) {
    case SCRIPTEDIT_SCRIPT_CUT:
        // The note is read only after a successful cut, and an empty one shows nothing. It is a
        // ready string and not a text id, so it cannot go through Box and the hook is tested here
        // again.
        if (script >= 0 && scriptedit_CutScript(script) && scriptedit_GetRenumberNote()[0]) {
            const char* note = scriptedit_GetRenumberNote();
            if (sd.box)
                sd.box(dialog, note, text_GetText(1425), MB_OK);
            else
                MessageBox(dialog, note, text_GetText(1425), MB_OK);
        }
        break;
    case SCRIPTEDIT_SCRIPT_COPY: scriptedit_CopyScript(script); break;
    case SCRIPTEDIT_SCRIPT_PASTE:
        // Checked before pasting so that the user gets a message. Returning early is fine, since
        // no script was added or moved.
        if (scriptedit_GetScriptCount() >= SCRIPTEDIT_SCRIPTS) {
            Box(dialog, kTextTooManyScripts, kTextLimitCaption, MB_OK);
            return;
        }
        scriptedit_PasteScript(script);
        break;
    // A move follows the script to the row it returns, so pressing Up repeatedly carries the same
    // script along. For the placeholder nothing is moved and the row stays.
    case SCRIPTEDIT_SCRIPT_UP: select = script >= 0 ? scriptedit_MoveScriptUp(script) : row; break;
    case SCRIPTEDIT_SCRIPT_DOWN: select = script >= 0 ? scriptedit_MoveScriptDown(script) : row; break;
    case SCRIPTEDIT_INDENT: scriptedit_IndentScript(script); break;
    case SCRIPTEDIT_OUTDENT: scriptedit_OutdentScript(script); break;
    default: return;
    }
    FillScriptList(dialog);
    if (select >= 0 && select < Rows(dialog, SCRIPTEDIT_SCRIPT_LIST)) Select(dialog, SCRIPTEDIT_SCRIPT_LIST, select);
    // The records may have shifted, so sd.shown is taken anew from the selection and the fields
    // are loaded again.
    ShowScript(dialog);
}

// Cut, Copy, Paste, Up and Down of a condition or an action.
void EntryButton(HWND dialog, int list, int which) {
    ScriptEditRecord* s = scriptedit_GetScript(sd.shown);
    if (!s) return;
    bool conditions = list == SCRIPTEDIT_LIST_CONDITIONS;
    int listId = conditions ? SCRIPTEDIT_CONDITION_LIST : SCRIPTEDIT_ACTION_LIST;
    int count = conditions ? s->conditionCount : s->actionCount;
    int row = Selected(dialog, listId);
    // The placeholder or no selection becomes -1, which is still passed to cut, copy and paste;
    // the moves are skipped for it.
    int entry = row >= 0 && row < count ? row : -1;
    int select = row;
    // The numbers are those passed by the dialog procedure: 0 cut, 1 copy, 2 paste, 3 up, 4 down.
    switch (which) {
    case 0: scriptedit_CutEntry(sd.shown, list, entry); break;
    case 1: scriptedit_CopyEntry(sd.shown, list, entry); break;
    case 2:
        // A negative result is reported as the list being full; the lists are still refilled
        // afterwards.
        if (scriptedit_PasteEntry(sd.shown, list, entry) < 0)
            Box(dialog, conditions ? kTextTooManyConditions : kTextTooManyActions, kTextLimitCaption, MB_OK);
        break;
    case 3: select = entry >= 0 ? scriptedit_MoveEntryUp(sd.shown, list, entry) : row; break;
    case 4: select = entry >= 0 ? scriptedit_MoveEntryDown(sd.shown, list, entry) : row; break;
    default: return;
    }
    FillEntryLists(dialog);
    if (select >= 0 && select < Rows(dialog, listId)) Select(dialog, listId, select);
}

// ---- Condition and Action

int Kinds(bool condition) { return condition ? 9 : 15; }
const char* KindName(bool condition, int kind) {
    return condition ? filter_GetFilterName(kind) : script_GetActionName(kind);
}
int FormCount(bool condition, int kind) {
    return condition ? filter_GetSubFilterCount(kind) : script_GetSubActionCount(kind);
}
const char* FormName(bool condition, int kind, int form) {
    return condition ? filter_GetSubFilterName(kind, form) : script_GetSubActionName(kind, form);
}
void FormParams(bool condition, int kind, int form, ScriptParamDesc out[4]) {
    if (condition)
        filter_GetSubFilterParams(kind, form, out);
    else
        script_GetSubActionParams(kind, form, out);
}

int ComboSelection(HWND dialog, int id) { return (int)SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0); }

const ScriptEditFormControls kFormControls = {SCRIPTEDIT_TYPE,
                                              SCRIPTEDIT_SUBTYPE,
                                              SCRIPTEDIT_VARIABLE_LABEL,
                                              {kEdits[0], kEdits[1], kEdits[2], kEdits[3]},
                                              {kCombos[0], kCombos[1], kCombos[2], kCombos[3]}};

void FillForms(HWND dialog, bool condition, int kind, int form) {
    scriptedit_FillForms(dialog, &kFormControls, condition, kind, form);
}
void ShowParams(HWND dialog, bool condition, const int32_t values[4]) {
    scriptedit_ShowForm(dialog, &kFormControls, condition, values);
}
void ReadParams(HWND dialog, bool condition, int32_t out[4]) {
    scriptedit_ReadForm(dialog, &kFormControls, condition, out);
}

// Shared set-up of both entry dialogs. The order matters: the type list is filled and selected
// first, then the sub-types for that type, and last the parameters, since ShowParams reads the
// kind and form back from the two combo boxes.
void FormInit(HWND dialog, bool condition, int kind, int form, const int32_t values[4]) {
    SetText(dialog, 1044, 226);
    SetText(dialog, 1077, 1435);
    SetText(dialog, IDOK, 0);
    SetText(dialog, IDCANCEL, 1);
    SetText(dialog, 1371, 1437);
    SetText(dialog, 1372, 1438);
    for (int k = 0; k < Kinds(condition); k++)
        SendDlgItemMessage(dialog, SCRIPTEDIT_TYPE, CB_ADDSTRING, 0, (LPARAM)KindName(condition, k));
    // A selection of -1 clears the combo box, so an entry with an unknown kind opens with no type
    // chosen and Finished refuses OK until one is.
    SendDlgItemMessage(dialog, SCRIPTEDIT_TYPE, CB_SETCURSEL,
                       (WPARAM)(kind >= 0 && kind < Kinds(condition) ? kind : -1), 0);
    FillForms(dialog, condition, kind >= 0 && kind < Kinds(condition) ? kind : -1, form);
    ShowParams(dialog, condition, values);
    Centre(dialog);
}

// A type, and a sub-type where the type has forms to choose from.
bool Finished(HWND dialog, int firstWithForms) {
    int kind = ComboSelection(dialog, SCRIPTEDIT_TYPE);
    if (kind < 0) return false;
    return kind < firstWithForms || ComboSelection(dialog, SCRIPTEDIT_SUBTYPE) >= 0;
}

// Type and sub-type changes; 1 when handled.
int FormCommand(HWND dialog, bool condition, WPARAM wParam, const int32_t values[4]) {
    int id = LOWORD(wParam);
    // A combo box reports the change in the high word of wParam. Other commands return 0 and go on
    // to the dialog procedure's own switch.
    if (HIWORD(wParam) != CBN_SELCHANGE || (id != SCRIPTEDIT_TYPE && id != SCRIPTEDIT_SUBTYPE)) return 0;
    int32_t shown[4] = {values[0], values[1], values[2], values[3]};
    // A new type brings its own sub-types, so the list is rebuilt with none chosen. A sub-type
    // change must not do this, or it would undo the choice just made.
    if (id == SCRIPTEDIT_TYPE) FillForms(dialog, condition, ComboSelection(dialog, SCRIPTEDIT_TYPE), -1);
    // The parameter fields are refilled from the values of the working copy, which is not written
    // until OK, so text typed since the dialog opened is replaced.
    ShowParams(dialog, condition, shown);
    return 1;
}

}  // namespace

// Fills the sub-type box for a kind and selects form. A negative kind has no forms, and a form
// outside the range leaves nothing selected: with 3 forms, 0 to 2 are selected and 3 is not. A box
// without forms is disabled.
void scriptedit_FillForms(HWND dialog, const ScriptEditFormControls* k, int condition, int kind, int form) {
    SendDlgItemMessage(dialog, k->subtype, CB_RESETCONTENT, 0, 0);
    int count = kind >= 0 ? FormCount(condition, kind) : 0;
    for (int f = 0; f < count; f++)
        SendDlgItemMessage(dialog, k->subtype, CB_ADDSTRING, 0, (LPARAM)FormName(condition, kind, f));
    SendDlgItemMessage(dialog, k->subtype, CB_SETCURSEL, (WPARAM)(form >= 0 && form < count ? form : -1), 0);
    Enable(dialog, k->subtype, count > 0);
}

// Sets up the four parameter rows for the type and sub-type now chosen in the combo boxes. The
// controls are passed in by id through k, so another dialog with the same kind of layout can use
// it.
void scriptedit_ShowForm(HWND dialog, const ScriptEditFormControls* k, int condition, const int32_t values[4]) {
    int kind = ComboSelection(dialog, k->type);
    int form = ComboSelection(dialog, k->subtype);
    ScriptParamDesc desc[4] = {};
    // With no sub-type chosen yet, form 0 describes the parameters. With no type either, the
    // descriptions stay zeroed and all four rows are shown as unused.
    if (kind >= 0) FormParams(condition, kind, form < 0 ? 0 : form, desc);
    for (int i = 0; i < 4; i++) {
        if (desc[i].kind != 0) {
            SetDlgItemText(dialog, k->labels + i, desc[i].label ? desc[i].label : "");
            // Prepared for the parameter's kind first, then given the value, as a combo box needs
            // its rows before one can be selected.
            scriptedit_FillParamControl(dialog, k->edits[i], k->combos[i], desc[i].kind, desc[i].limit);
            scriptedit_ShowParamValue(dialog, k->edits[i], k->combos[i], desc[i].kind, values[i]);
        } else {
            SetDlgItemText(dialog, k->labels + i, "");
            SetDlgItemText(dialog, k->edits[i], "");
            // An unused row shows an empty, disabled edit box and hides the combo, which a
            // previous type may have left visible at the same place.
            EnableWindow(GetDlgItem(dialog, k->edits[i]), FALSE);
            ShowWindow(GetDlgItem(dialog, k->edits[i]), SW_SHOW);
            ShowWindow(GetDlgItem(dialog, k->combos[i]), SW_HIDE);
        }
    }
}

// Reads the rows back by the same rule as scriptedit_ShowForm, including form 0 when no sub-type
// is chosen. The two must agree, or a value would be read as a different kind from the one shown.
// Unused parameters come out as 0.
void scriptedit_ReadForm(HWND dialog, const ScriptEditFormControls* k, int condition, int32_t out[4]) {
    int kind = ComboSelection(dialog, k->type);
    int form = ComboSelection(dialog, k->subtype);
    ScriptParamDesc desc[4] = {};
    if (kind >= 0) FormParams(condition, kind, form < 0 ? 0 : form, desc);
    for (int i = 0; i < 4; i++)
        out[i] = desc[i].kind ? scriptedit_ReadParamValue(dialog, k->edits[i], k->combos[i], desc[i].kind) : 0;
}

int scriptedit_MessageBox(HWND owner, int textId, int captionId) { return Box(owner, textId, captionId, MB_OK); }

void scriptedit_SetDialogHooks(ScriptEditBoxFn box, ScriptEditCentreFn centre) {
    sd.box = box;
    sd.centre = centre;
}

// Gives 0 for a number outside 0 to 3, so callers can test for a parameter that has no control.
int scriptedit_VariableEdit(int variable) { return variable >= 0 && variable < 4 ? kEdits[variable] : 0; }
int scriptedit_VariableCombo(int variable) { return variable >= 0 && variable < 4 ? kCombos[variable] : 0; }

void scriptedit_RegisterTemplates(void) {
    // The templates are registered once; later calls return at once, so every way of opening a
    // dialog may call this freely.
    if (sd.registered) return;
    windlg_RegisterTemplate(&kScriptsTemplate);
    windlg_RegisterTemplate(&kConditionTemplate);
    windlg_RegisterTemplate(&kActionTemplate);
    sd.registered = 1;
}

INT_PTR scriptedit_ShowScripts(HINSTANCE instance, HWND owner) {
    scriptedit_RegisterTemplates();
    // Kept because EditEntry opens the Condition and Action dialogs later with the same instance.
    sd.instance = instance;
    return DialogBoxParam(instance, MAKEINTRESOURCE(SCRIPTEDIT_SCRIPTS_DIALOG), owner, scriptedit_ScriptsDlgProc, 0);
}

INT_PTR scriptedit_ScriptsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        ScriptsInit(dialog);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDOK:
        // Stored before sd.shown is reset, as StoreScript does nothing once it is -1.
        StoreScript(dialog);
        scriptedit_SetLastScript(Selected(dialog, SCRIPTEDIT_SCRIPT_LIST));
        sd.shown = -1;
        EndDialog(dialog, IDOK);
        return 1;
    case IDCANCEL: return 1;  // changes are made in place: Escape and the close box do not end it
    case SCRIPTEDIT_SCRIPT_LIST:
        if (code == LBN_SELCHANGE) {
            // The order matters: sd.shown still names the script being left, so its fields are
            // stored first, then the new one is shown. The list is refilled last because the
            // stored name may have changed the old script's row.
            StoreScript(dialog);
            ShowScript(dialog);
            FillScriptList(dialog);
        } else if (code == LBN_DBLCLK) {
            int row = Selected(dialog, SCRIPTEDIT_SCRIPT_LIST);
            // Only the placeholder reacts to a double-click; real scripts are edited in the fields
            // beside the list.
            if (row < 0 || row < scriptedit_GetScriptCount()) return 1;
            StoreScript(dialog);
            if (scriptedit_AddScript() < 0) {
                Box(dialog, kTextTooManyScripts, kTextLimitCaption, MB_OK);
                return 1;
            }
            FillScriptList(dialog);
            // The placeholder's row number was the old script count, which is the index of a
            // script added at the end, so the same row now holds the new script.
            Select(dialog, SCRIPTEDIT_SCRIPT_LIST, row);
            ShowScript(dialog);
        }
        return 1;
    case SCRIPTEDIT_CONDITION_LIST:
    case SCRIPTEDIT_ACTION_LIST:
        if (code == LBN_DBLCLK) {
            // Stores the name, timer and flags first, so the record is up to date before the entry
            // dialog opens on it.
            StoreScript(dialog);
            EditEntry(dialog, id == SCRIPTEDIT_CONDITION_LIST ? SCRIPTEDIT_LIST_CONDITIONS : SCRIPTEDIT_LIST_ACTIONS);
        }
        return 1;
    case SCRIPTEDIT_CONDITION_CUT: EntryButton(dialog, SCRIPTEDIT_LIST_CONDITIONS, 0); return 1;
    case SCRIPTEDIT_CONDITION_COPY: EntryButton(dialog, SCRIPTEDIT_LIST_CONDITIONS, 1); return 1;
    case SCRIPTEDIT_CONDITION_PASTE: EntryButton(dialog, SCRIPTEDIT_LIST_CONDITIONS, 2); return 1;
    case SCRIPTEDIT_CONDITION_UP: EntryButton(dialog, SCRIPTEDIT_LIST_CONDITIONS, 3); return 1;
    case SCRIPTEDIT_CONDITION_DOWN: EntryButton(dialog, SCRIPTEDIT_LIST_CONDITIONS, 4); return 1;
    case SCRIPTEDIT_ACTION_CUT: EntryButton(dialog, SCRIPTEDIT_LIST_ACTIONS, 0); return 1;
    case SCRIPTEDIT_ACTION_COPY: EntryButton(dialog, SCRIPTEDIT_LIST_ACTIONS, 1); return 1;
    case SCRIPTEDIT_ACTION_PASTE: EntryButton(dialog, SCRIPTEDIT_LIST_ACTIONS, 2); return 1;
    case SCRIPTEDIT_ACTION_UP: EntryButton(dialog, SCRIPTEDIT_LIST_ACTIONS, 3); return 1;
    case SCRIPTEDIT_ACTION_DOWN: EntryButton(dialog, SCRIPTEDIT_LIST_ACTIONS, 4); return 1;
    case SCRIPTEDIT_SCRIPT_CUT:
    case SCRIPTEDIT_SCRIPT_COPY:
    case SCRIPTEDIT_SCRIPT_PASTE:
    case SCRIPTEDIT_SCRIPT_UP:
    case SCRIPTEDIT_SCRIPT_DOWN:
    case SCRIPTEDIT_INDENT:
    case SCRIPTEDIT_OUTDENT: ScriptButton(dialog, id); return 1;
    default: return 0;
    }
}

INT_PTR scriptedit_ConditionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    ScriptCondition* c = scriptedit_GetWorkingCondition();
    if (message == WM_INITDIALOG) {
        const char* caption = text_GetTextOr(1431, nullptr);
        if (caption && *caption) SetWindowText(dialog, caption);
        SetText(dialog, SCRIPTEDIT_TRUE, 1440);
        SetText(dialog, SCRIPTEDIT_FALSE, 1441);
        SetText(dialog, SCRIPTEDIT_AND, 1432);
        SetText(dialog, SCRIPTEDIT_OR, 1433);
        SetText(dialog, SCRIPTEDIT_XOR, 1434);
        SetText(dialog, 1085, 1436);
        SetText(dialog, 1373, 1439);
        // CheckRadioButton clears every id between the first and last it is given, so the ids of
        // each group must be consecutive and hold no other control.
        CheckRadioButton(dialog, SCRIPTEDIT_TRUE, SCRIPTEDIT_FALSE,
                         (c->flags & SCRIPT_COND_NEGATE) ? SCRIPTEDIT_FALSE : SCRIPTEDIT_TRUE);
        CheckRadioButton(dialog, SCRIPTEDIT_AND, SCRIPTEDIT_XOR,
                         (c->flags & SCRIPT_COND_OR)    ? SCRIPTEDIT_OR
                         : (c->flags & SCRIPT_COND_XOR) ? SCRIPTEDIT_XOR
                                                        : SCRIPTEDIT_AND);
        FormInit(dialog, true, c->kind, c->form, c->p);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (FormCommand(dialog, true, wParam, c->p)) return 1;
    switch (LOWORD(wParam)) {
    case SCRIPTEDIT_TRUE:
    case SCRIPTEDIT_FALSE: CheckRadioButton(dialog, SCRIPTEDIT_TRUE, SCRIPTEDIT_FALSE, LOWORD(wParam)); return 1;
    case SCRIPTEDIT_AND:
    case SCRIPTEDIT_OR:
    case SCRIPTEDIT_XOR: CheckRadioButton(dialog, SCRIPTEDIT_AND, SCRIPTEDIT_XOR, LOWORD(wParam)); return 1;
    case IDCANCEL: EndDialog(dialog, 0); return 1;
    case IDOK: {
        // Checked before anything is written, so an unfinished form leaves the dialog open and the
        // working copy unchanged.
        if (!Finished(dialog, 1)) {
            Box(dialog, kTextUnfinished, kTextUnfinishedCaption, MB_OK);
            return 1;
        }
        int32_t values[4];
        ReadParams(dialog, true, values);
        c->kind = ComboSelection(dialog, SCRIPTEDIT_TYPE);
        if (ComboSelection(dialog, SCRIPTEDIT_SUBTYPE) >= 0) c->form = ComboSelection(dialog, SCRIPTEDIT_SUBTYPE);
        // All three bits are cleared before the checked ones are set; otherwise changing OR to XOR
        // would leave both on.
        c->flags &= ~(uint32_t)(SCRIPT_COND_NEGATE | SCRIPT_COND_OR | SCRIPT_COND_XOR);
        if (IsDlgButtonChecked(dialog, SCRIPTEDIT_FALSE) == BST_CHECKED) c->flags |= SCRIPT_COND_NEGATE;
        if (IsDlgButtonChecked(dialog, SCRIPTEDIT_OR) == BST_CHECKED) c->flags |= SCRIPT_COND_OR;
        if (IsDlgButtonChecked(dialog, SCRIPTEDIT_XOR) == BST_CHECKED) c->flags |= SCRIPT_COND_XOR;
        for (int i = 0; i < 4; i++) c->p[i] = values[i];
        // The result 1 is what EditEntry waits for before copying the working condition into the
        // script.
        EndDialog(dialog, 1);
        return 1;
    }
    default: return 0;
    }
}

// Works like the condition procedure on the working action, with a Queue check box in place of the
// radio buttons. That box is automatic, so its clicks need no handling here and its state is read
// on OK.
INT_PTR scriptedit_ActionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    ScriptAction* a = scriptedit_GetWorkingAction();
    if (message == WM_INITDIALOG) {
        const char* caption = text_GetTextOr(1442, nullptr);
        if (caption && *caption) SetWindowText(dialog, caption);
        SetText(dialog, SCRIPTEDIT_QUEUE, 1443);
        SetText(dialog, 1374, 207);
        CheckDlgButton(dialog, SCRIPTEDIT_QUEUE, (a->flags & SCRIPT_ACTION_QUEUED) ? BST_CHECKED : BST_UNCHECKED);
        FormInit(dialog, false, a->kind, a->form, a->p);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (FormCommand(dialog, false, wParam, a->p)) return 1;
    switch (LOWORD(wParam)) {
    case IDCANCEL: EndDialog(dialog, 0); return 1;
    case IDOK: {
        // Types 0 and 1 are accepted without a sub-type, against only type 0 for conditions.
        if (!Finished(dialog, 2)) {
            Box(dialog, kTextUnfinished, kTextUnfinishedCaption, MB_OK);
            return 1;
        }
        int32_t values[4];
        ReadParams(dialog, false, values);
        a->kind = ComboSelection(dialog, SCRIPTEDIT_TYPE);
        if (ComboSelection(dialog, SCRIPTEDIT_SUBTYPE) >= 0) a->form = ComboSelection(dialog, SCRIPTEDIT_SUBTYPE);
        for (int i = 0; i < 4; i++) a->p[i] = values[i];
        a->flags &= ~((uint32_t)SCRIPT_ACTION_QUEUED | (uint32_t)SCRIPTEDIT_ACTION_IGNORE_ESC);
        if (IsDlgButtonChecked(dialog, SCRIPTEDIT_QUEUE) == BST_CHECKED) a->flags |= SCRIPT_ACTION_QUEUED;
        EndDialog(dialog, 1);
        return 1;
    }
    default: return 0;
    }
}
