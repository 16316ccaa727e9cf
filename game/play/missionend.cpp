// The mission-end flow, least form (see missionend.h).
#include "game/play/missionend.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"

#include <cstring>

#include "game/play/mission.h"
#include "game/sim/teammgr.h"
#include "shared/core/str.h"

namespace {
MissionEndData endData;
}

const MissionEndData* missionend_GetData(void) { return &endData; }

void missionend_Reset(void) {
    teammgr_UpdateTeamCounts();
    endData.resultsValid = 0;
    endData.resultsTeam = 0;
    endData.popupCount = 0;
    endData.lastKind = endData.lastTeam = endData.lastTextID = 0;
}

/*
missionend_RecordResults

The mission type, flags and campaign, and the result record of every team
that took part, seen from the results team.
*/
void missionend_RecordResults(void) {
    const MissionSetup& setup = *missionsetup_Get();
    mission_SetResults(setup.missiontype, (int32_t)setup.flags, setup.campaign);
    endData.resultsValid = 1;
    int rt = endData.resultsTeam;
    for (int team = 1; team < TEAM_COUNT; team++) {
        MissionTeamResult r;
        memset(&r, 0, sizeof r);
        const TeamRecord* t = teammgr_GetTeam(team);
        if (!t->assigned || !(t->attributes & TEAM_ATTR_IN_USE)) {
            mission_SetTeamResult(team, &r);
            continue;
        }
        r.allied = team == rt || (teammgr_GetRelation(team, rt) >= ATTITUDE_ALLIED &&
                                  teammgr_GetRelation(rt, team) >= ATTITUDE_ALLIED);
        str_SafeCopy(r.name, t->name, sizeof r.name);
        const int32_t stats[21] = {
            t->unitsMade,        t->buildingsMade, t->enemyUnitsKilled,   t->enemyBuildingsDestroyed,
            t->platHarvested,    t->unitsLost,     t->buildingsLost,      t->buildingsConverted,
            t->knightsMade,      t->knightsLost,   t->enemyKnightsKilled, t->kestsLost,
            t->enemyKestsKilled, t->levelRises[0], t->levelRises[1],      t->levelRises[2],
            t->rankRises[0],     t->rankRises[1],  t->rankRises[2],       t->experienceGained,
            t->itemsFound,
        };
        memcpy(r.stats, stats, sizeof stats);
        r.valid = 1;
        mission_SetTeamResult(team, &r);
    }
}

void missionend_ShowPopup(int kind, int team, int textID) {
    if (mission_IsCredits()) {
        gameloop_RequestState(MAIN_STATE_ENDMISSION);
        return;
    }
    endData.popupCount++;
    endData.lastKind = kind;
    endData.lastTeam = team;
    endData.lastTextID = textID;
    if (kind != MISSIONEND_DECIDED) return;
    endData.winner = team;
    int type = missionsetup_Get()->missiontype;
    if (type == MISSION_TYPE_MULTIPLAYER) {
        endData.resultsTeam = team;
        missionend_RecordResults();
        gameloop_RequestState(MAIN_STATE_ENDMISSION);
    }
}
