// The Scripts (202), Condition (203) and Action (204) dialogs, which Edit
// Scripts (command 32818) opens. Every change is made in the script table at
// once: there is no undo and no Cancel in Scripts; Condition and Action edit
// the working condition and action and end with 1 for OK, 0 for Cancel.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"

constexpr int SCRIPTEDIT_SCRIPTS_DIALOG = 202;
constexpr int SCRIPTEDIT_CONDITION_DIALOG = 203;
constexpr int SCRIPTEDIT_ACTION_DIALOG = 204;
constexpr int SCRIPTEDIT_SCRIPTS_COMMAND = 32818;

enum : int {
    // Scripts
    SCRIPTEDIT_SCRIPT_LIST = 1046,
    SCRIPTEDIT_NAME = 1040,
    SCRIPTEDIT_TIMER = 1058,
    SCRIPTEDIT_PRE = 1048,
    SCRIPTEDIT_POST = 1049,
    SCRIPTEDIT_CONDITION_LIST = 1051,
    SCRIPTEDIT_CONDITION_CUT = 1052,
    SCRIPTEDIT_CONDITION_COPY = 1053,
    SCRIPTEDIT_CONDITION_PASTE = 1054,
    SCRIPTEDIT_CONDITION_UP = 1064,
    SCRIPTEDIT_CONDITION_DOWN = 1065,
    SCRIPTEDIT_ACTION_LIST = 1057,
    SCRIPTEDIT_ACTION_CUT = 1066,
    SCRIPTEDIT_ACTION_COPY = 1067,
    SCRIPTEDIT_ACTION_PASTE = 1068,
    SCRIPTEDIT_ACTION_UP = 1069,
    SCRIPTEDIT_ACTION_DOWN = 1070,
    SCRIPTEDIT_SCRIPT_CUT = 1016,
    SCRIPTEDIT_SCRIPT_COPY = 1017,
    SCRIPTEDIT_SCRIPT_PASTE = 1014,
    SCRIPTEDIT_SCRIPT_UP = 1055,
    SCRIPTEDIT_SCRIPT_DOWN = 1056,
    SCRIPTEDIT_OUTDENT = 1071,
    SCRIPTEDIT_INDENT = 1072,
    // Condition and Action
    SCRIPTEDIT_TYPE = 1041,
    SCRIPTEDIT_SUBTYPE = 1067,
    SCRIPTEDIT_TRUE = 1083,
    SCRIPTEDIT_FALSE = 1084,
    SCRIPTEDIT_AND = 1074,
    SCRIPTEDIT_OR = 1075,
    SCRIPTEDIT_XOR = 1076,
    SCRIPTEDIT_QUEUE = 1291,
    SCRIPTEDIT_VARIABLE_LABEL = 1078,  // 1078 .. 1081
};

// The dialogs' message boxes and centring (the program's own, which an
// editor script can answer); without them the window layer's box is used.
typedef int (*ScriptEditBoxFn)(HWND owner, const char* text, const char* caption, UINT type);
typedef void (*ScriptEditCentreFn)(HWND window, HWND over, BOOL repaint);
void scriptedit_SetDialogHooks(ScriptEditBoxFn box, ScriptEditCentreFn centre);
// A message box of two numbered texts through the hook.
int scriptedit_MessageBox(HWND owner, int textId, int captionId);

void scriptedit_RegisterTemplates(void);
// The Scripts dialog, modal over owner.
INT_PTR scriptedit_ShowScripts(HINSTANCE instance, HWND owner);
INT_PTR scriptedit_ScriptsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR scriptedit_ConditionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR scriptedit_ActionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The edit and combo ids of a variable (0 .. 3) in the Condition and Action dialogs.
int scriptedit_VariableEdit(int variable);
int scriptedit_VariableCombo(int variable);

// The type, sub-type and variable controls of a form, as the Condition,
// Action and In Game Cinematics dialogs place them.
struct ScriptEditFormControls {
    int type, subtype, labels;  // labels: the first of four
    int edits[4], combos[4];
};
// The sub-type combo refilled with the type's forms, form selected (none for -1).
void scriptedit_FillForms(HWND dialog, const ScriptEditFormControls* controls, int condition, int kind, int form);
// Labels and controls of the selected form's variables, showing values.
void scriptedit_ShowForm(HWND dialog, const ScriptEditFormControls* controls, int condition, const int32_t values[4]);
// The variables as the controls hold them (0 for one the form does not take).
void scriptedit_ReadForm(HWND dialog, const ScriptEditFormControls* controls, int condition, int32_t out[4]);
