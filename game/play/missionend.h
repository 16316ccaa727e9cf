// The mission-end flow, least form: a decided mission and the popups that ask
// before leaving are recorded (kind, team, text) instead of shown, and a
// multiplayer decision records the team results and requests the end-mission
// state at once. The victory and defeat boxes of single-player missions, the
// confirmation boxes and the units kept for the next story mission are not
// built yet: a single-player decision only records its winner.
#pragma once
#include <cstdint>

enum : int {
    MISSIONEND_DECIDED = 1,
    MISSIONEND_LEAVE_MISSION = 2,
    MISSIONEND_LEAVE_PROGRAM = 3,
    MISSIONEND_LOAD_GAME = 4,
    MISSIONEND_HOST_LOST = 5,
};

struct MissionEndData {
    int32_t winner;       // the team announced by the last decision (kind 1)
    int32_t resultsTeam;  // whose view the results take
    int32_t resultsValid;
    // What the least form records in place of showing (since the last reset).
    int32_t popupCount;
    int32_t lastKind;
    int32_t lastTeam;
    int32_t lastTextID;
};

void missionend_Reset(void);
void missionend_ShowPopup(int kind, int team, int textID);
void missionend_RecordResults(void);
const MissionEndData* missionend_GetData(void);
