// The player's orders: thin wrappers that turn what the interface decides
// into player commands of the local team, made with the user origin through
// the command queue (the same path simrun's command files take), the check
// of an ability's target with its refusal lines, abilities and items, and the
// default order of a right click. A group form acts on the members of a group
// of the group manager (10 is the current selection).
//
// Nothing is issued while a replay plays back, and no command names an object
// of this machine alone (ids from PLAYER_FIRST_LOCAL_ID up: the camera, the
// placement ghost, markers and flags): such a target counts as the ground
// under it, or as nothing.
#pragma once
#include <cstdint>

struct BuildTreeSlot;
struct DCB;
struct Spell;

constexpr int C3_GROUP_SELECTION = 10;
constexpr int C3_FORMATION_OPTION = 0x2;  // in the profile's option word A

// Texts of the text table the orders show (red own-team lines).
enum : int {
    C3_TEXT_BUILD_DISABLED = 270,  // "%s" the building's name
    C3_TEXT_NOT_ENOUGH_PLAT = 271,
    C3_TEXT_NOT_AVAILABLE = 272,  // "%s" the building's name
    C3_TEXT_CANNOT_PLACE = 575,
    C3_TEXT_SPELL_ACTIVE = 1765,
    C3_TEXT_CANNOT_ATTACK_AIR = 1780,
    C3_TEXT_CANNOT_CARRY = 1781,
};

// Cached interface sounds (category 1).
enum : int { C3_SOUND_DRAG_START = 1, C3_SOUND_DRAG_END = 2, C3_SOUND_RALLY = 3 };
void c3_PlayCachedSound(int index, float volumeScale);

// Whether the interface may issue anything now (no replay plays back).
int c3_CanIssue(void);
// Whether an object may be named by a command: a live record of the shared
// block, not one of this machine alone.
int c3_IsCommandable(const DCB* object);

// The selected units of a group: members with a definition and their own
// state, at most 12 ids; others are reported and skipped.
int c3_GetGroupIDs(int group, int32_t out[12], int unitsOnly);

// Single-object and group wrappers: 1 (or the objects ordered) when a
// command was queued, 0 otherwise.
int c3_CommandSetRallyPoint(DCB* building, int targetID, int x, int y);
int c3_CommandMoveTo(int objectID, int x, int y, int queue);
int c3_GroupMoveTo(int group, int x, int y, int queue);
int c3_CommandAttack(int objectID, int targetID, int queue);
int c3_GroupAttack(int group, int targetID, int queue);
int c3_CommandForceFire(int objectID, int x, int y, int queue);
int c3_GroupForceFire(int group, int x, int y, int queue);
int c3_UseItem(int objectID, int itemID, int queue);
int c3_CommandDropItem(int objectID, int item, int queue);
int c3_CommandPickupItem(int objectID, int itemObjectID, int queue);
int c3_GroupPickupItem(int group, int itemObjectID, int queue);
int c3_CommandAdvance(int objectID, int x, int y, int queue);
int c3_GroupAdvance(int group, int x, int y, int queue);
int c3_CommandHarvest(int objectID, int siteID, int queue);
int c3_GroupHarvest(int group, int siteID, int queue);
int c3_CommandGuard(int objectID, int guardedID, int x, int y, int mode, int queue);
int c3_GroupGuard(int group, int guardedID, int x, int y, int mode, int queue);
int c3_GroupDefend(int group, int excludedID, int mode, int queue);
int c3_CommandStandFirm(int objectID, int queue);
int c3_GroupStandFirm(int group, int queue);
int c3_CommandPatrol(int objectID, int x, int y, int queue);
int c3_GroupPatrol(int group, int x, int y, int queue);
int c3_CommandRepairBuilding(DCB* object);
int c3_CommandDestroyBuilding(DCB* object);
int c3_CommandKnightUnit(DCB* object);
int c3_CommandUpgrade(DCB* object, int upgrade);
// A building's production queue: train a unit of a definition; cancel an entry.
int c3_CommandTrain(DCB* building, int definition);
int c3_CommandCancelBuildQueue(DCB* building, int entry);
int c3_CommandCancel(int objectID);
int c3_CommandSpecial(int objectID, int slot, int targetID, int queue);
int c3_CommandPingMap(int x, int y);
int c3_CommandSkipCinematic(void);
int c3_RequestAlliance(int team, int state);

// The refusal reasons of c3_CheckSpellTarget besides the spell module's.
enum : int { C3_SPELL_NO_CASTER = 1, C3_SPELL_NO_SPELL = 2, C3_SPELL_NO_TARGET = 4 };
// 0 when the caster's slot may be cast at the target (null: the spell's own
// target); otherwise the reason, reported to the local player.
int c3_CheckSpellTarget(DCB* caster, int slot, DCB* target);
// The refusal line of a reason for the local team's caster (nothing for
// another team's): a spell of kind 21 the caster already carries says only
// a bad target, as text 1765.
void c3_ReportSpellRefusal(const DCB* caster, const Spell* spell, int reason);
// The focus's ability slot 0..3: targeting for a spell that needs a target
// object, else a Special command.
int c3_UseAbility(int slot, int queue);

// The default order at a view point (target: the object clicked, or null to
// pick it under the point). Returns 1 when an order was given.
int c3_IssueDefaultCommand(int x, int y, int queue, DCB* target);
// The default order aimed at a cell directly (the mini-map).
int c3_IssueDefaultCommandAtCell(int cellX, int cellY, int queue);

// The build tree of the local faction (its index among the trees in
// *index), null when none holds the faction's buildings.
const BuildTreeSlot* c3_GetLocalBuildTree(int* index);
// Placing from the local faction's build-tree row (0..12): 1 when placement began.
int c3_PlaceFromBuildTree(int row);
