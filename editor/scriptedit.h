// The mission script editor's data: the map's 256 scripts (a name, two start
// flags, a timer, 16 conditions and 16 actions each), its in-game cinematics,
// dialogues and unit-group names, the working condition and action that the
// Condition and Action dialogs edit, the clipboards, the labels that the
// script texts and the dialogs print, the controls of a form's parameters,
// and the tables the map writer stores (SCRI, SCRL, SCRC, SCRA, IGCL, IGCA,
// DLGS). The map source writes and reads these records. Main thread only.
//
// Scripts name other scripts by their index (type-6 conditions and actions
// with a sub-type, variable 1), so every operation that moves scripts
// renumbers those references in every script.
#pragma once
#include <cstdint>

#include "editor/scripttextedit.h"
#include "game/play/scriptbin.h"
#include "platform/win32/winuser.h"

constexpr int SCRIPTEDIT_SCRIPTS = 256;
constexpr int SCRIPTEDIT_NAME_SIZE = 52;  // the map source and the export keep at most 39 characters
constexpr int SCRIPTEDIT_SOURCE_NAME = 39;
constexpr int SCRIPTEDIT_TYPED_NAME = 32;
constexpr int SCRIPTEDIT_MAX_TABS = 7;
constexpr int SCRIPTEDIT_CONDITIONS = 16;
constexpr int SCRIPTEDIT_ACTIONS = 16;
constexpr int SCRIPTEDIT_CINEMATICS = 32;
constexpr int SCRIPTEDIT_CINEMATIC_NAME_SIZE = 32;
constexpr int SCRIPTEDIT_CINEMATIC_ACTIONS = 512;
constexpr int SCRIPTEDIT_DIALOGS = 256;
constexpr int SCRIPTEDIT_DIALOG_WORDS = 82;
constexpr int SCRIPTEDIT_SPEAKERS = 16;
constexpr int SCRIPTEDIT_GROUPS = 128;
constexpr int SCRIPTEDIT_GROUP_NAME_SIZE = 32;
constexpr int SCRIPTEDIT_MAX_CINEMATIC_ID = 9999;
constexpr int SCRIPTEDIT_PARAM_KINDS = 22;

// Action flag bit 4: the cinematic editor's Ignore ESC, which the Action dialog clears.
enum : uint32_t { SCRIPTEDIT_ACTION_IGNORE_ESC = 0x10 };
// Script flags the dialog shows.
enum : uint32_t { SCRIPTEDIT_PRE_MISSION = 0x1, SCRIPTEDIT_POST_MISSION = 0x2 };

struct ScriptEditRecord {
    char name[SCRIPTEDIT_NAME_SIZE];  // leading tabs indent it in the list
    uint32_t flags;
    int32_t timer;  // seconds
    int32_t conditionCount;
    int32_t actionCount;
    ScriptCondition conditions[SCRIPTEDIT_CONDITIONS];
    ScriptAction actions[SCRIPTEDIT_ACTIONS];
};
struct CinematicEditRecord {
    char name[SCRIPTEDIT_CINEMATIC_NAME_SIZE];
    int32_t id;
    uint32_t flags;  // bit 0 tutorial
    int32_t actionCount;
    ScriptAction actions[SCRIPTEDIT_CINEMATIC_ACTIONS];
};
// Word 0 the id; words 22, 42 and 62 + speaker the text, sound and animation.
struct DialogEditRecord {
    int32_t word[SCRIPTEDIT_DIALOG_WORDS];
};
enum : int { SCRIPTEDIT_DIALOG_TEXT = 22, SCRIPTEDIT_DIALOG_SOUND = 42, SCRIPTEDIT_DIALOG_ANIM = 62 };

// ---- life

int scriptedit_Init(void);
void scriptedit_Shutdown(void);
// Every table, clipboard and the last selected script cleared (a new or opened map).
void scriptedit_Reset(void);

// ---- scripts

int scriptedit_GetScriptCount(void);
ScriptEditRecord* scriptedit_GetScript(int index);  // null outside the count
// A cleared script appended; null when 256 are there.
ScriptEditRecord* scriptedit_AppendScript(void);
// A new script named "<< text 216 >>"; its index, -1 when 256 are there.
int scriptedit_AddScript(void);
// Cut: into the clipboard, removed, references renumbered (to n become 0,
// above n drop by one). The scripts whose references changed and the
// cinematics that name the cut script or a later one are told in
// scriptedit_GetRenumberNote. 1 when done.
int scriptedit_CutScript(int index);
int scriptedit_CopyScript(int index);
// Inserts the clipboard before index, or appends for an index outside the
// scripts; the index it took, -1 when 256 are there.
int scriptedit_PasteScript(int index);
// Swaps with the neighbour; the moved script's new index (index unchanged
// when it cannot move).
int scriptedit_MoveScriptUp(int index);
int scriptedit_MoveScriptDown(int index);
int scriptedit_IndentScript(int index);
int scriptedit_OutdentScript(int index);
// What the last cut changed, for the user; "" when nothing.
const char* scriptedit_GetRenumberNote(void);

// A script's conditions or actions: the same operations on one list.
enum : int { SCRIPTEDIT_LIST_CONDITIONS = 0, SCRIPTEDIT_LIST_ACTIONS = 1 };
int scriptedit_CutEntry(int script, int list, int index);
int scriptedit_CopyEntry(int script, int list, int index);
int scriptedit_PasteEntry(int script, int list, int index);  // -1 when 16 are there
int scriptedit_MoveEntryUp(int script, int list, int index);
int scriptedit_MoveEntryDown(int script, int list, int index);

// The condition and action the dialogs edit, and the action clipboard that
// the cinematic editor shares.
ScriptCondition* scriptedit_GetWorkingCondition(void);
ScriptAction* scriptedit_GetWorkingAction(void);
ScriptAction* scriptedit_GetActionClipboard(void);
// The script the Scripts dialog selected when it last closed (-1 none).
int scriptedit_GetLastScript(void);
void scriptedit_SetLastScript(int index);

// A digest of the scripts, cinematics, dialogues and group names: the map
// is modified when a dialog changed it.
uint32_t scriptedit_GetDigest(void);

// ---- cinematics, dialogues, groups

int scriptedit_GetCinematicCount(void);
CinematicEditRecord* scriptedit_GetCinematic(int index);
CinematicEditRecord* scriptedit_AppendCinematic(void);
// The smallest id from 1 up that no cinematic uses; 0 when 1 to 9,999 are used.
int scriptedit_NextCinematicId(void);
// A new cinematic "<< text 217  >>" with the next free id; its index, -1 when 32 are there.
int scriptedit_AddCinematic(void);
int scriptedit_DeleteCinematic(int index);
// An action of type 11 appended; its index, -1 at 512.
int scriptedit_AddCinematicAction(int cinematic);

int scriptedit_GetDialogCount(void);
DialogEditRecord* scriptedit_GetDialog(int index);
DialogEditRecord* scriptedit_AppendDialog(void);
int scriptedit_NextDialogId(void);
// 1 when a cleared dialogue with the next free id was appended.
int scriptedit_AddDialog(void);
int scriptedit_DeleteDialog(int index);

// Group names 0..127 (null outside); at most 31 characters are kept.
const char* scriptedit_GetGroupName(int group);
void scriptedit_SetGroupName(int group, const char* name);

// ---- labels (each in a buffer of its own, reused by its next call)

int scriptedit_SkipTabs(const char* name);
const char* scriptedit_ScriptLabel(int index);
const char* scriptedit_GroupLabel(int group);
const char* scriptedit_GroupLabel2(int group);
const char* scriptedit_TeamLabel(int team);
// The team label of the script texts: the teams editor's label
// (teamedit_FormatTeamName), into its first or second buffer.
const char* scriptedit_TeamName(int team);
const char* scriptedit_TeamName2(int team);
const char* scriptedit_StringLabel(int id);
const char* scriptedit_StringEntryLabel(int index);
const char* scriptedit_SoundLabel(int index);
const char* scriptedit_AnimLabel(int index);
const char* scriptedit_DialogLabel(int index);
const char* scriptedit_UnitName(int unitId);
const char* scriptedit_CinematicLabel(int id);
// The labels above as the script texts take them.
const ScriptTextLabels* scriptedit_TextLabels(void);

// ---- the controls of a form's parameters

void scriptedit_FillParamControl(HWND dialog, int editId, int comboId, int kind, int filter);
void scriptedit_ShowParamValue(HWND dialog, int editId, int comboId, int kind, int value);
int scriptedit_ReadParamValue(HWND dialog, int editId, int comboId, int kind);
void scriptedit_FillRelationCombo(HWND combo, int value);
void scriptedit_FillGroupCombo(HWND combo, int value);
void scriptedit_FillScriptCombo(HWND combo, int value);
void scriptedit_FillStringCombo(HWND combo, int value);
void scriptedit_FillTeamCombo(HWND combo, int value);
void scriptedit_FillUnitCombo(HWND combo, int unitId);
void scriptedit_FillPositionMarkerCombo(HWND combo, int unitId);
void scriptedit_FillObjDefsByBuilderCombo(HWND combo, int builderId, int selectId);
void scriptedit_FillObjDefsByTypeCombo(HWND combo, int selectId, int kind, int emptyFirst);
void scriptedit_HideControl(HWND control);
void scriptedit_ShowControl(HWND control);
// The string-table, sound-list and animation-table entries appended to three
// combos by their labels, each with its id as the item data.
void scriptedit_AddTableItems(HWND strings, HWND sounds, HWND anims);
// The combo item whose data is the value selected (none when no item has it); 1 when found.
int scriptedit_SelectComboData(HWND combo, int value);

// ---- export

// Builds the script, condition, action, cinematic and cinematic-action lists
// and hands them and the dialogues to the map writer.
void scriptedit_BuildScriptTables(void);
void scriptedit_FreeScriptTables(void);
