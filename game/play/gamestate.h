// The game-state check: the checksum of everything the simulation keeps,
// term by term, taken the same way on every machine. The simulation runner
// prints its sum for every frame; peers exchange the whole record and compare
// it term by term to find where two machines went apart.
#pragma once
#include <cstdint>

// The terms, in the record's order (components[0] is GAMESTATE_NULL).
enum : int {
    GAMESTATE_NULL = 0,       // always 0
    GAMESTATE_GAME = 1,       // the sum of the terms after it (32-bit, wrapping)
    GAMESTATE_TEAMMGR = 2,    // the team table's CRC
    GAMESTATE_DCBS = 3,       // the game objects' checksum
    GAMESTATE_SCRIPTBIN = 4,  // the mission scripts (none are run yet: 0)
    GAMESTATE_PLAYERAI = 5,   // the computer players (0)
    GAMESTATE_RAND = 6,       // the state of the synchronised random stream
    GAMESTATE_TERMS = 7,
};

// 32 bytes on the wire: the frame, then the seven terms.
struct GameStateCheck {
    uint32_t frame;
    int32_t components[GAMESTATE_TERMS];
};

// Takes every term of the game as it stands, for the frame given.
void gamestate_Compute(GameStateCheck* check, uint32_t frame);
// The Game term alone: what the simulation runner prints for every frame.
uint32_t gamestate_GetChecksum(void);
// "Null", "Game", "TeamMgr", "DCBS", "ScriptBin", "PlayerAI", "Rand"; else "Unknown (n)".
const char* gamestate_GetTermName(int index);
