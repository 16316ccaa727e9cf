// The setup of a mission: what the front end, the staging room or a replay
// fills before the loading state is requested, and what the map reader, the
// mission start and the network read. Kept apart from the program so that
// every layer that needs it can include it.
#pragma once
#include <cstdint>

#include "game/net/imports.h"  // StartSlot: the staging room fills the start slots

// A unit carried from one story mission into the next (124 bytes in files).
struct KeptUnitItem {
    uint16_t id;
    uint16_t value1;
    uint16_t value2;
    uint16_t zero;
};
struct KeptUnit {
    char name[32];
    uint16_t value;
    uint16_t defID;
    uint16_t level;
    uint16_t expPercent;
    uint32_t flags;  // bit 0: a record of the hero-and-knight list
    int32_t stats[8];
    KeptUnitItem items[4];
    uint8_t zero[16];
};
static_assert(sizeof(KeptUnit) == 124, "a kept-unit record has no padding");

// The setup of the mission to load or running; the replay file stores it
// field by field (9,036 bytes).
struct MissionSetup {
    char fileName[32];
    char folder[80];
    uint32_t flags;
    int32_t missiontype;
    int32_t unused;
    int32_t gameSpeed;
    int32_t removalDelay;
    int32_t requestedHero;
    int32_t assignedHero;
    int32_t campaign;
    int32_t missionIndex;
    uint32_t seed;
    int32_t startingResources;
    int32_t countdownMinutes;
    float expFactor;
    float hitPointScale;
    int32_t localPeerId;
    int32_t victoryCondition;
    int32_t fogMode;
    StartSlot startSlots[NET_START_SLOTS];
    int32_t startSlotCount;
    KeptUnit keptUnits[64];
    int32_t keptUnitCount;
};
constexpr int MISSION_SETUP_FILE_SIZE = 9036;

// The setup in force. Changed whole (a peer's start message, a new setup from
// the front end or a replay) or in the fields the mission start and the map
// reader settle.
const MissionSetup* missionsetup_Get(void);
void missionsetup_Set(const MissionSetup* setup);
void missionsetup_SetMissionType(int32_t type);
void missionsetup_SetMissionFile(const char* fileName, const char* folder);
void missionsetup_SetAssignedHero(int32_t hero);
void missionsetup_SetRemovalDelay(int32_t frames);
// Frames a dying object stays; each mission start copies it into the setup.
void missionsetup_SetRemovalDelayDefault(int32_t frames);
int32_t missionsetup_GetRemovalDelayDefault(void);
// The record to change in place and a fresh process's state: for tests.
MissionSetup* missionsetup_Edit(void);
void missionsetup_Reset(void);
