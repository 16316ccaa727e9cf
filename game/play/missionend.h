// The mission-end flow: how a mission is decided and left. The popups that
// announce victory or defeat and that ask before leaving the mission, the
// program or loading a saved game (kinds 1 to 5) are described here and shown
// by the interface through this module's hooks (a program without an
// interface, the simulation runner, answers nothing and so leaves a decided
// single-player mission running); the answer comes back through
// missionend_OnPopupAnswer. Recording the results writes the 15 team result
// records and, after a won story mission, the units kept for the next one.
#pragma once
#include <cstdint>

#include "game/play/missionsetup.h"

struct DCB;

enum : int {
    MISSIONEND_DECIDED = 1,
    MISSIONEND_LEAVE_MISSION = 2,
    MISSIONEND_LEAVE_PROGRAM = 3,
    MISSIONEND_LOAD_GAME = 4,
    MISSIONEND_HOST_LOST = 5,
    // This machine was conceded as out of sync: its network game is over,
    // and after OK its mission ends as a lost one does.
    MISSIONEND_OUT_OF_STEP = 6,
};

// The answers of the toolkit's button sets that confirm.
constexpr int MISSIONEND_ANSWER_OK = 1000;
constexpr int MISSIONEND_ANSWER_CONFIRM = 1002;
constexpr int MISSIONEND_TEXT_SIZE = 260;

// What a popup shows: the interface builds it with its toolkit.
struct MissionEndPopup {
    int32_t kind;
    int32_t team;    // kind 1: the winner (0 none)
    int32_t won;     // kind 1: the local team won
    int32_t textID;  // the box's message (global text table)
    int32_t buttonSet;
    const char* frame;                       // kind 1: the box's picture ("VD_Popup.tga"), else null
    const char* picture;                     // kind 1: the victory or defeat picture, else null
    const char* music;                       // kind 1: the tune, else null
    char missionText[MISSIONEND_TEXT_SIZE];  // the mission's own line, empty when none
};

struct MissionEndHooks {
    // Shows a popup; the interface calls missionend_OnPopupAnswer when it closes.
    // 0 when nothing was shown (no interface).
    int (*showPopup)(const MissionEndPopup* popup);
    // The interface's switch that keeps the end sounds quiet.
    int (*endSoundOff)(void);
    // Shows or hides the interface's pause window.
    void (*showPauseWindow)(int show);
};
// Takes the hooks (null entries, or null: none); no popup counts as open.
void missionend_SetHooks(const MissionEndHooks* hooks);

struct MissionEndData {
    int32_t winner;       // the team announced by the last decision (kind 1)
    int32_t resultsTeam;  // whose view the results take
    int32_t resultsValid;
    // The popups asked for since the last reset, and the last one.
    int32_t popupCount;
    int32_t lastKind;
    int32_t lastTeam;
    int32_t lastTextID;
    MissionEndPopup lastPopup;  // what was last described to the interface
    int32_t pendingKind;        // the kind of the open popup, 0 when none
    int32_t decidedShown;       // the victory or defeat box was shown this mission
};

void missionend_Reset(void);
void missionend_ShowPopup(int kind, int team, int textID);
// The open popup closed with the toolkit's answer.
void missionend_OnPopupAnswer(int kind, int answer);
// The victory or defeat box closed: the results, the end of the mission and
// a won story mission's progress in the campaign.
void missionend_OnResultClosed(void);
void missionend_RecordResults(void);
const MissionEndData* missionend_GetData(void);

// The victory or defeat picture for a campaign (0-2).
const char* missionend_ResultPicture(int won, int campaign);

// Kept units. The value of a unit of that level, build time (seconds) and
// cost, held to 0 .. 65,535 (0 for heroes and knights, whose value is unused).
int missionend_UnitValue(int level, int buildTime, int cost);
// Whether a unit may be kept (roster and kept lists alike).
int missionend_UnitQualifies(const DCB* unit);
// The kept-unit record of a unit (value, definition, level, experience, base
// statistics, items).
void missionend_BuildKeptUnit(const DCB* unit, KeptUnit* out);
// Adds the unit to the troops or to the setup's hero-and-knight list: 1 when
// recorded, 0 when it does not qualify or its list is full.
int mission_RecordKeptUnit(const DCB* unit);
// The roster after the kept troops; a full list trades a lower-valued troop
// that still has its definition's own name for a roster record.
void mission_MergeRoster(void);
void mission_SortKeptUnits(void);
// The four-key order (unit type, level, definition, experience, each
// descending) of a list of records; the unit type is looked up by definition.
void missionend_SortUnits(KeptUnit* units, int count);
