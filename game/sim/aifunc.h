// Unit orders and AI functions: the order a unit carries (UnitCommand) with
// a queue of eight, the AI events that drive every object's behaviour, the
// unit action states, and the table that binds AI-function names from the
// object definitions to functions. Behaviour modules register their
// functions under the names of the table; a name of the table that nothing
// has registered yet binds to the Null AI function.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"

enum eAIFunc : int32_t {
    AIFUNC_NULL = 0,
    AIFUNC_MOVETO = 1,
    AIFUNC_ATTACK = 2,
    AIFUNC_HARVEST = 3,
    AIFUNC_ADVANCE = 4,
    AIFUNC_DEFEND = 5,
    AIFUNC_PATROL = 6,
    AIFUNC_RECRUIT = 7,
    AIFUNC_SPECIAL = 8,
    AIFUNC_STANDFIRM = 10,
    AIFUNC_FORCEFIRE = 11,
    AIFUNC_LOOKAT = 12,
    AIFUNC_USEITEM = 13,
    AIFUNC_DROPITEM = 14,
    AIFUNC_PICKUPITEM = 15,
};

enum eAIEvent : int32_t {
    AIEVENT_NULL = 0,
    AIEVENT_CALLBACK = 1,
    AIEVENT_CENTER = 2,
    AIEVENT_PLAYER_COMMAND = 3,
    AIEVENT_MULTIPLAYER_UPDATE = 4,
    AIEVENT_RECRUIT_TIMER = 5,
    AIEVENT_UNDER_ATTACK = 6,
    AIEVENT_UPDATE = 7,
    AIEVENT_AUTOSPELL = 8,
    AIEVENT_ATTACK_TIMER = 9,
    AIEVENT_SPELL_READY = 10,
    AIEVENT_SPELL_ONSET = 11,
    AIEVENT_PROJECTILE_HIT = 12,
    AIEVENT_UPDATE_MINE = 13,
};

enum eActionState : int32_t {
    ASTATE_NULL = 0,
    ASTATE_MOVING = 1,
    ASTATE_RESOLVING_COL = 2,
    ASTATE_ATTACKING = 3,
    ASTATE_HARVESTING = 4,
    ASTATE_DUMPING = 5,
    ASTATE_RECRUITING = 6,
    ASTATE_WAITING_TO_MOVE = 7,
    ASTATE_CASTING = 8,
};

typedef void (*AIFunc)(DCB* record, int event);

int aifunc_Init(void);
void aifunc_Shutdown(void);
int32_t aifunc_GetNextCommandID(void);
// The serial the next order gets, without taking it (saved games keep it).
int32_t aifunc_PeekNextCommandID(void);
void aifunc_SetNextCommandID(int32_t value);  // tests and saved games

void aifunc_IssueCommand(DCB* unit, const UnitCommand* order, int queue);
void aifunc_CommandDone(DCB* unit);
void aifunc_ClearCommands(DCB* unit);
void aifunc_ClearAction(DCB* unit);
void aifunc_SetActionState(DCB* unit, int state);
void aifunc_SetInteractionTarget(DCB* unit, DCB* target);
void aifunc_SetLastAttacker(DCB* unit, DCB* attacker);
void aifunc_SetLinkedObject(DCB* unit, int id);

AIFunc aifunc_GetAIFunc(const char* name);
void aifunc_NullFunc(DCB* record, int event);
// Fills a name of the table with its function; 0 for a name the table lacks.
int aifunc_RegisterAIFunc(const char* name, AIFunc fn);

const char* aifunc_GetCommandName(int kind);
const char* aifunc_GetActionStateName(int state);
const char* aifunc_GetEventName(int event);

// Path requests of the movement layer. flags: COSTMAP_PATH_GLOBAL (8) a whole
// new path, COSTMAP_PATH_LOCAL (4) a detour spliced into the current one;
// other bits go to the path search. goal is written back as the goal used.
void aifunc_GetMovementPath(DCB* unit, struct BiastarPoint* goal, float* cost, int flags);
void aifunc_PathToCell(DCB* unit, int32_t x, int32_t y);
void aifunc_PathToObject(DCB* unit, DCB* object);
// The looping animation for the object's state; idle variations are only
// seen, so they draw from the C library's generator.
void aifunc_SetActionAnimation(DCB* object);
void aifunc_PlayIdleVariation(DCB* object);
