// The game-state check (see gamestate.h).
#include "game/play/gamestate.h"

#include <cstdio>

#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/rand.h"

namespace {
// Indexed directly by the GAMESTATE_ value, so the names must stay in the enum's order.
const char* const kTermNames[GAMESTATE_TERMS] = {"Null", "Game", "TeamMgr", "DCBS", "ScriptBin", "PlayerAI", "Rand"};

struct GameStateData {
    char unknownName[32];  // the name given for a term out of range
};
GameStateData gs;
}  // namespace

// The Game term is filled last because it adds up the others, terms 2 to 6. The sum is unsigned
// since signed overflow would be undefined: 0xFFFFFFFF and 2 give 1.
void gamestate_Compute(GameStateCheck* check, uint32_t frame) {
    int32_t* c = check->components;
    check->frame = frame;
    c[GAMESTATE_NULL] = 0;
    c[GAMESTATE_TEAMMGR] = (int32_t)teammgr_ComputeTeamListCRC();
    c[GAMESTATE_DCBS] = (int32_t)dcbs_ComputeChecksum();
    c[GAMESTATE_SCRIPTBIN] = 0;
    c[GAMESTATE_PLAYERAI] = 0;
    c[GAMESTATE_RAND] = (int32_t)rand_GetState(1);
    uint32_t sum = 0;
    for (int i = GAMESTATE_TEAMMGR; i < GAMESTATE_TERMS; i++) sum += (uint32_t)c[i];
    c[GAMESTATE_GAME] = (int32_t)sum;
}

// The frame number is not part of the sum, so 0 serves here.
uint32_t gamestate_GetChecksum(void) {
    GameStateCheck check;
    gamestate_Compute(&check, 0);
    return (uint32_t)check.components[GAMESTATE_GAME];
}

const char* gamestate_GetTermName(int index) {
    if (index >= 0 && index < GAMESTATE_TERMS) return kTermNames[index];
    // The text lives in one shared buffer, so the next out-of-range index overwrites it.
    snprintf(gs.unknownName, sizeof gs.unknownName, "Unknown (%i)", index);
    return gs.unknownName;
}
