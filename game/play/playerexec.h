// Command executors: one PlayerCommand, run in the frame it was queued for,
// turned into unit orders and calls of the object registry and team rules.
// Every machine runs the same commands in the same order, so executors read
// only synchronised state; the local team decides only what is seen or heard.
// A refusal is never reported: a missing, foreign or unusable object is
// skipped and a command whose preconditions fail does nothing.
#pragma once
#include <cstdint>

struct DCB;
struct PlayerCommand;
struct UnitCommand;

// Object flag masks of the usability tests.
enum : uint32_t {
    PLAYEREXEC_UNUSABLE = 0x93000100u,       // dying, mezzed, stunned, afraid, disabled by a script
    PLAYEREXEC_UNUSABLE_WIDE = 0x93000700u,  // the same, producing or under construction
    PLAYEREXEC_NOT_ATTACKABLE = 0x8000100u,  // dying or feigning death
};

// 1, or 0 for an unknown kind (reported and dropped).
int player_ExecuteCommand(const PlayerCommand* command);
// Destinations and facings of count orders around (x, y); parameter nonzero
// centres the formation on the first unit and its first slot.
void player_PlaceInFormation(DCB* const* units, UnitCommand* orders, int count, int x, int y, int parameter);
int player_CanRecruit(const DCB* unit);
int player_IsRecruitableBuilding(const DCB* object);
// The plat a destroyed building gives back (0 when nothing can be measured).
int32_t player_GetDestroyRefund(const DCB* building);
// A unit's spell of a slot at its rank, with a pet-casting spell standing for
// its pet's first special; null when the slot holds none.
const struct Spell* player_GetResolvedSlotSpell(const DCB* unit, int slot);
