// The mission script editor in its least form: the map's scripts, in-game
// cinematics, dialogues and unit-group names as plain records, which the map
// source writes and reads; no dialogs yet, and the export still hands the
// writer three empty lists. The script editor replaces it in place. Main
// thread only.
#pragma once
#include <cstdint>

constexpr int SCRIPTEDIT_SCRIPTS = 256;
constexpr int SCRIPTEDIT_NAME_SIZE = 52;  // the map source keeps at most 39 characters
constexpr int SCRIPTEDIT_SOURCE_NAME = 39;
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

// A condition: type, sub-type, flags, variables 1 to 4 and an eighth word.
struct ScriptCondition {
    int32_t word[8];
};
// An action: seven words and a number (kept as a float).
struct ScriptAction {
    int32_t word[7];
    float value;
};
struct ScriptEditRecord {
    char name[SCRIPTEDIT_NAME_SIZE];
    uint32_t flags;
    int32_t timer;
    int32_t conditionCount;
    int32_t actionCount;
    ScriptCondition conditions[SCRIPTEDIT_CONDITIONS];
    ScriptAction actions[SCRIPTEDIT_ACTIONS];
};
struct CinematicEditRecord {
    char name[SCRIPTEDIT_CINEMATIC_NAME_SIZE];
    int32_t id;
    uint32_t flags;
    int32_t actionCount;
    ScriptAction actions[SCRIPTEDIT_CINEMATIC_ACTIONS];  // seven words and the timer
};
// Word 0 the id; words 22, 42 and 62 + speaker the text, sound and animation.
struct DialogEditRecord {
    int32_t word[SCRIPTEDIT_DIALOG_WORDS];
};
enum : int { SCRIPTEDIT_DIALOG_TEXT = 22, SCRIPTEDIT_DIALOG_SOUND = 42, SCRIPTEDIT_DIALOG_ANIM = 62 };

// Every table emptied (a new or opened map).
void scriptedit_Reset(void);

int scriptedit_GetScriptCount(void);
ScriptEditRecord* scriptedit_GetScript(int index);  // null outside the count
// A cleared script appended; null when 256 are there.
ScriptEditRecord* scriptedit_AppendScript(void);

int scriptedit_GetCinematicCount(void);
CinematicEditRecord* scriptedit_GetCinematic(int index);
CinematicEditRecord* scriptedit_AppendCinematic(void);
// The smallest id from 1 up that no cinematic uses; 0 when 1 to 9,999 are used.
int scriptedit_NextCinematicId(void);

int scriptedit_GetDialogCount(void);
DialogEditRecord* scriptedit_GetDialog(int index);
DialogEditRecord* scriptedit_AppendDialog(void);

// Group names 0..127 (null outside); at most 31 characters are kept.
const char* scriptedit_GetGroupName(int group);
void scriptedit_SetGroupName(int group, const char* name);

void scriptedit_BuildScriptTables(void);
void scriptedit_FreeScriptTables(void);
