// The mission scripts: the map's triggers (conditions and actions), its
// in-game cinematics (timed action lists) and dialogues (lines chosen by who
// speaks), the pad table, and the tallies the conditions read. The map
// reader keeps the script chunks as checked bytes; scriptbin_TakeMapLists
// turns them into the linked lists here at mission start, and a saved game
// writes these live lists back (scriptbin_EncodeLists).
//
// Everything runs inside the simulation frame and reads only simulation
// state, so every peer makes the same decisions in the same frame. What is
// only shown (cinematic mode, subtitles, the quest log, messages, camera,
// HUD, sounds) leaves through one import entry (PlayImports::scriptUi) and
// is recorded here as well, so that runners and tests can see it.
#pragma once
#include <cstdint>

#include "game/play/bmsformat.h"

struct DCB;
struct SimImports;

constexpr int SCRIPT_TAGS = 128;
constexpr int SCRIPT_PADS = 128;
constexpr int SCRIPT_ITEM_TALLIES = 256;
constexpr int SCRIPT_DIALOG_VARIANTS = 20;
constexpr int SCRIPT_KEST_SPEAKERS = 15;
constexpr int SCRIPT_HUD_REVEALS = 5;
constexpr int SCRIPT_SOUNDS = 1024;
constexpr int SCRIPT_FRAMES_PER_SECOND = 50;
// The saved game's script state chunk (SCRS) of its version 1: the mission
// flags and the scripts' visit (version 0 held 4 or 16 bytes).
constexpr int SCRIPT_STATE_SIZE = 612;
constexpr uint32_t SCRIPT_STATE_VERSION = 1;

// Script flags (the other bits are kept as read).
enum : uint32_t {
    SCRIPT_TRIGGERED = 0x04,
    SCRIPT_EXECUTED = 0x08,
    SCRIPT_CONDITIONS_MUTED = 0x10,
    SCRIPT_ACTIONS_MUTED = 0x20,
    SCRIPT_DISABLED = 0x40,
    SCRIPT_WAITING = 0x80,
};
enum : uint32_t { SCRIPT_COND_NEGATE = 0x1, SCRIPT_COND_OR = 0x2, SCRIPT_COND_XOR = 0x4 };
enum : uint32_t { SCRIPT_ACTION_QUEUED = 0x1, SCRIPT_ACTION_WAIT = 0x8, SCRIPT_ACTION_ALWAYS = 0x10 };
enum : uint32_t { PAD_DISABLED = 0x1, PAD_EXIT = 0x2, PAD_TELEPORT = 0x4 };
enum : uint32_t { CINEMATIC_NO_SKIP = 0x1 };

struct ScriptCondition {
    int32_t kind, form;
    uint32_t flags;
    int32_t p[4];
    uint32_t unused;
};

struct ScriptAction {
    int32_t kind, form;
    uint32_t flags;
    int32_t p[4];
    float time;  // seconds
};

// A condition or an action from its fields, the rest 0: how the code that
// writes scripts (the map maker, the tests) makes its records.
inline ScriptCondition scriptbin_Condition(int32_t kind, int32_t form, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                                           uint32_t flags = 0) {
    ScriptCondition c{};
    c.kind = kind;
    c.form = form;
    c.flags = flags;
    c.p[0] = p1;
    c.p[1] = p2;
    c.p[2] = p3;
    return c;
}
inline ScriptAction scriptbin_Action(int32_t kind, int32_t form, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0,
                                     int32_t p4 = 0, uint32_t flags = 0, float time = 0.0f) {
    ScriptAction a{};
    a.kind = kind;
    a.form = form;
    a.flags = flags;
    a.p[0] = p1;
    a.p[1] = p2;
    a.p[2] = p3;
    a.p[3] = p4;
    a.time = time;
    return a;
}

struct ScriptRecord {
    char name[40];
    uint8_t reserved[12];
    uint32_t flags;
    int32_t delay;      // seconds
    int32_t countdown;  // seconds left of the delay or of a wait
    int32_t conditionCount;
    int32_t actionCount;
    ScriptCondition* conditions;  // into the condition list (linked)
    ScriptAction* actions;
};

struct CinematicRecord {
    char name[32];
    int32_t id;
    uint32_t flags;
    int32_t actionCount;
    ScriptAction* actions;
};

struct DialogRecord {
    int32_t id;
    int32_t reserved[2];
    int32_t speakers[SCRIPT_DIALOG_VARIANTS];  // 1..19 used
    int32_t texts[SCRIPT_DIALOG_VARIANTS];
    int32_t sounds[SCRIPT_DIALOG_VARIANTS];
    int32_t anims[SCRIPT_DIALOG_VARIANTS];
};

struct PadRecord {
    uint32_t flags;
    int32_t team;  // filter of an exit or teleport pad (0 any)
    int32_t tag;   // script-tag filter (0 any)
    int32_t target;
    int32_t xMin, xMax, yMin, yMax;  // 16.16 cells, inclusive
};

struct GroupTally {
    int32_t count;
    uint32_t attackedBy;
};

struct ItemTally {
    int32_t item;
    int32_t object;
    int32_t team;
    uint8_t tags[4];
};

struct ScriptData {
    int32_t scriptCount, conditionCount, actionCount, cinematicCount, cinematicActionCount, dialogCount;
    ScriptRecord* scripts;
    ScriptCondition* conditions;
    ScriptAction* actions;
    CinematicRecord* cinematics;
    ScriptAction* cinematicActions;
    DialogRecord* dialogs;
    GroupTally tallies[SCRIPT_TAGS];
    int32_t padsFinal;
    PadRecord pads[SCRIPT_PADS];
    uint32_t teamAttackedBy[16];
    ItemTally items[SCRIPT_ITEM_TALLIES];
    int32_t itemCount;
    int32_t triggerObject;
    int32_t scriptWait;  // seconds
    int32_t roundRobin;
    int32_t cinematicRunning;
    int32_t cinematicIndex;
    int32_t cinematicActionIndex;
    int32_t cinematicWait;  // frames
    int32_t hudReveal;
};

// What the scripts ask of the interface and the sound (PlayImports::scriptUi).
enum ScriptUiOp : int32_t {
    SCRIPTUI_BEGIN_CINEMATIC = 1,
    SCRIPTUI_END_CINEMATIC,
    SCRIPTUI_SUBTITLE,       // text, v0 frames
    SCRIPTUI_MESSAGE_ID,     // v0 console kind, v1 team, v2 text id
    SCRIPTUI_MESSAGE,        // text, v0 console kind, v1 team
    SCRIPTUI_ANNOUNCEMENT,   // text
    SCRIPTUI_QUEST,          // v0 type 8..11, v1 team, v2 text id
    SCRIPTUI_VOICE,          // text: the path of a voice
    SCRIPTUI_MUSIC,          // text
    SCRIPTUI_SOUND,          // text
    SCRIPTUI_CAMERA,         // v0 form of kind 11, v1..v4 p1..p4 (v4 carries p4), time
    SCRIPTUI_HUD,            // v0 element, v1 shown, v2 revealed window (0 none)
    SCRIPTUI_CURSOR,         // v0 form of kind 12 (3 or 4), v1 p1
    SCRIPTUI_GROUP,          // v0 form of kind 12 (1, 5, 6), v1 p1, v2 p2
    SCRIPTUI_PING,           // v0 x cell, v1 y cell
    SCRIPTUI_SHAKE,          // v0 p1, v1 p2
    SCRIPTUI_MISSION_START,  // the marks of the revealed HUD windows are cleared
};
struct ScriptUiCall {
    int32_t op;
    int32_t frame;
    int32_t v[5];
    float time;
    char text[128];
};
constexpr int SCRIPT_UI_LOG = 64;

// The state starts cleared with the program; Init clears it again (tests),
// Shutdown frees what a mission left.
int scriptbin_Init(void);
void scriptbin_Shutdown(void);
const ScriptData* scriptbin_GetData(void);
ScriptData* scriptbin_GetDataForTest(void);

// The lists: the six counts (each list allocated when its count is not 0),
// then, once filled, linked in list order. FreeLists frees them and zeroes
// the counts, so a next map without scripts walks nothing.
int scriptbin_AllocLists(int scripts, int conditions, int actions, int cinematics, int cinematicActions, int dialogs);
void scriptbin_LinkLists(void);
void scriptbin_FreeLists(void);
// The lists from the map reader's checked chunks; 0 when memory ran out.
int scriptbin_TakeMapLists(void);
// The file forms of the live lists and the pad table, for a saved game:
// each list's bytes (reference words 0) and the pad table's 4,096 bytes.
// The buffers stay valid until the next call or the mission's end.
int scriptbin_EncodeLists(const uint8_t* lists[6], uint32_t counts[6], const uint8_t** pads);
// The saved game's script state: the mission flags, then the scripts' visit
// (the round-robin counter, the trigger object, the HUD reveal counter, what
// the teams and tags were attacked by, the waits). Decoding checks the chunk,
// sets the flags at once and keeps the rest for the mission's start; 0 for a
// chunk of the wrong size or words out of range. A chunk of version 0 holds
// the flags and the first three words (or the flags alone, from older saved
// games, which start the words afresh).
void scriptbin_EncodeState(uint8_t out[SCRIPT_STATE_SIZE]);
int scriptbin_DecodeState(uint32_t version, const uint8_t* data, uint32_t size);
uint32_t scriptbin_MeasureVisit(void);  // the visit's bytes: SCRIPT_STATE_SIZE - 4
// The scripts' visit for the full-state hash (under a line of its own), and
// alone for the tests.
void scriptbin_VisitState(struct StateVisit* visitor);
void scriptbin_VisitForTest(struct StateVisit* visitor);

// One record's file form (sizes of bmsformat.h), and back.
void scriptbin_EncodeScript(const ScriptRecord* r, uint8_t out[BMS_SCRIPT_SIZE]);
void scriptbin_DecodeScript(const uint8_t* in, ScriptRecord* r);
void scriptbin_EncodeCondition(const ScriptCondition* c, uint8_t out[BMS_CONDITION_SIZE]);
void scriptbin_DecodeCondition(const uint8_t* in, ScriptCondition* c);
void scriptbin_EncodeAction(const ScriptAction* a, uint8_t out[BMS_ACTION_SIZE]);
void scriptbin_DecodeAction(const uint8_t* in, ScriptAction* a);
void scriptbin_EncodeCinematic(const CinematicRecord* c, uint8_t out[BMS_CINEMATIC_SIZE]);
void scriptbin_DecodeCinematic(const uint8_t* in, CinematicRecord* c);
void scriptbin_EncodeDialog(const DialogRecord* d, uint8_t out[BMS_DIALOG_SIZE]);
void scriptbin_DecodeDialog(const uint8_t* in, DialogRecord* d);
void scriptbin_EncodePads(const PadRecord pads[SCRIPT_PADS], uint8_t out[BMS_PAD_SIZE]);
void scriptbin_DecodePads(const uint8_t* in, PadRecord pads[SCRIPT_PADS]);

// The mission sound list (the map's SNDL): the first entry's path, or null.
const char* scriptbin_GetSoundFile(int soundID);
// The sound list's bytes (an id-and-text list); TakeMapLists hands over the
// map's. The bytes must stay valid while the mission runs.
void scriptbin_SetSoundList(const uint8_t* list, uint32_t size);
void scriptbin_NoteAttack(DCB* attacker, DCB* victim);
uint32_t scriptbin_GetChecksum(void);  // always 0

// The mission's life.
void scriptbin_ResetPads(void);  // before the map is read; also clears the mission flags
void scriptbin_StartMission(void);
// What the simulation asks of the scripts (the trigger object of a spell, a
// sound marker's file, whether a cinematic runs), written into a table its
// filler sets.
void scriptbin_SimEntries(SimImports* imports);
void scriptbin_EndMission(void);
void scriptbin_Update(void);
int scriptbin_EvaluateCondition(const ScriptCondition* condition);
void scriptbin_RecountTags(void);
void scriptbin_BuildPads(void);
void scriptbin_UpdatePads(void);
void scriptbin_ExitUnit(DCB* object);
void scriptbin_NoteTriggerDCB(DCB* source, DCB* target, int spellID);

// Actions.
void scriptbin_ExecuteAction(const ScriptAction* action);
// Equipment set 1 or 2 of a unit: id 1 no equipment, 0 the definition's
// default (no equipment when it has none), any other that row; with the
// cinematic switch the end of the cinematic puts the default back.
void scriptbin_SetEquipmentSet(int objectID, int set, int equipmentID, int cinematic);
// The n-th highest level (n from 1) of the troops kept from the last story
// mission; 0 outside story missions and for n outside 1 .. the kept count.
int scriptbin_GetKeptTroopLevel(int n);

// Cinematics and dialogue.
void scriptbin_StartCinematic(int id);
void scriptbin_UpdateCinematic(void);
void scriptbin_SkipCinematic(void);
void scriptbin_EndCinematic(void);
int scriptbin_IsCinematicRunning(void);
int scriptbin_StartsWithCinematic(void);
void scriptbin_PlayDialogue(const ScriptAction* action);
// Whether an action still runs when a cinematic is cut short.
int scriptbin_IsStateAction(int kind, int form);

// The trace (simrun --trace-scripts): one line per event, without newline.
typedef void (*ScriptTraceFn)(const char* line);
void scriptbin_SetTrace(ScriptTraceFn trace);

// The interface calls made since the mission's start (the last SCRIPT_UI_LOG).
int scriptbin_GetUiCallCount(void);
const ScriptUiCall* scriptbin_GetUiCall(int index);  // 0 oldest kept
