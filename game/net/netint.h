// The records the network's modules share with each other and with the
// missions' folder they carry them for: the phase, the start slots and the
// game start of a networked game, and the game-state record peers compare.
// imports.h includes this file, so the folders that fill the import table
// see the same names; a module of this folder that only carries the records
// includes this and not the import table.
#pragma once
#include <cstdint>

// Where the game stands, as far as the network tells it apart.
enum : int32_t {
    NET_PHASE_OTHER = 0,
    NET_PHASE_FRONTEND = 1,
    NET_PHASE_LOADING = 2,  // a mission loads
    NET_PHASE_MISSION = 3,
};

// One start slot of a networked game (76 bytes in files and on the wire),
// filled by the staging room; the mission setup holds twelve.
constexpr int NET_START_SLOTS = 12;
enum : int32_t { START_SLOT_HUMAN = 1, START_SLOT_COMPUTER = 2 };
struct StartSlot {
    char name[32];
    int32_t peerId;
    int32_t kind;  // START_SLOT_HUMAN or START_SLOT_COMPUTER
    int32_t team;
    int32_t faction;
    int32_t kest;
    int32_t colour;
    int32_t allianceGroup;
    int32_t difficulty;
    uint32_t address;
    int32_t port;
    int32_t sessionTag;
};
static_assert(sizeof(StartSlot) == 76, "a start slot has no padding");

// What a networked start carries of the mission setup besides its slots.
struct NetGameStart {
    char fileName[32];
    int32_t startSlotCount;
    int32_t fogMode;
    int32_t gameSpeed;
    int32_t startingResources;
    uint32_t seed;
    int32_t victoryCondition;
    int32_t countdownMinutes;
    float expFactor;
    float hitPointScale;
    uint32_t flags;
};

// A game-state record as peers exchange it: the frame, then the terms; the
// first term is always 0, the second the sum of those after it.
constexpr int NET_GAME_STATE_TERMS = 7;
constexpr int NET_GAME_STATE_SUM = 1;
struct NetGameState {
    uint32_t frame;
    int32_t components[NET_GAME_STATE_TERMS];
};
