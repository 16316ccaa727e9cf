// The editors of the script data that scripts name by number: Groups (316)
// with Edit Group Name (317), In Game Cinematics (365) and Edit Dialog (366),
// opened by Edit Groups (32828), Edit IGCs (32841) and Edit Dialogs (32843).
// They edit the script editor's tables in place. Main thread only.
#pragma once
#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"

constexpr int SCRIPTEDIT_GROUPS_DIALOG = 316;
constexpr int SCRIPTEDIT_GROUP_NAME_DIALOG = 317;
constexpr int SCRIPTEDIT_CINEMATICS_DIALOG = 365;
constexpr int SCRIPTEDIT_DIALOGUES_DIALOG = 366;
constexpr int SCRIPTEDIT_GROUPS_COMMAND = 32828;
constexpr int SCRIPTEDIT_CINEMATICS_COMMAND = 32841;
constexpr int SCRIPTEDIT_DIALOGUES_COMMAND = 32843;

enum : int {
    // Groups and Edit Group Name
    SCRIPTEDIT_GROUP_LIST = 1174,
    SCRIPTEDIT_GROUP_EDIT = 1016,
    SCRIPTEDIT_MEMBER_LIST = 1176,
    SCRIPTEDIT_SELECT_ALL = 1017,
    SCRIPTEDIT_GROUP_NAME = 1040,
    // In Game Cinematics
    SCRIPTEDIT_CINEMATIC_LIST = 1292,
    SCRIPTEDIT_CINEMATIC_DELETE = 1016,
    SCRIPTEDIT_CINEMATIC_NAME = 1200,
    SCRIPTEDIT_TUTORIAL = 1339,
    SCRIPTEDIT_CINEMATIC_ACTION_LIST = 1293,
    SCRIPTEDIT_CINEMATIC_TYPE = 1296,
    SCRIPTEDIT_CINEMATIC_SUBTYPE = 1297,
    SCRIPTEDIT_WAIT = 1304,
    SCRIPTEDIT_CINEMATIC_TIMER = 1058,
    SCRIPTEDIT_CINEMATIC_QUEUE = 1291,
    SCRIPTEDIT_IGNORE_ESC = 1319,
    // Edit Dialog
    SCRIPTEDIT_DIALOGUE_LIST = 1305,
    SCRIPTEDIT_DIALOGUE_CUT = 1014,
};

// The placed object's slot the Groups dialog's Select All moves the view to;
// without a hook the view stays.
void scriptedit_SetFocusHook(void (*focus)(int slot));
void scriptedit_RegisterDataTemplates(void);
INT_PTR scriptedit_ShowGroups(HINSTANCE instance, HWND owner);
INT_PTR scriptedit_ShowCinematics(HINSTANCE instance, HWND owner);
INT_PTR scriptedit_ShowDialogues(HINSTANCE instance, HWND owner);
INT_PTR scriptedit_GroupsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR scriptedit_GroupNameDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR scriptedit_CinematicsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR scriptedit_DialogsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows Edit Group Name on groups 1 to 127; other numbers do nothing.
void scriptedit_EditGroupName(int group);
// The combo boxes of speaker row (0 .. 15) in Edit Dialog: 0 text, 1 sound, 2 animation.
int scriptedit_DialogueBox(int row, int column);
