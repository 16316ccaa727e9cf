// The movement layer of units: the movement target a behaviour gives a unit
// (a point, an object to follow, an object to stay in range of), the walk
// from cell centre to cell centre along its path, the "Unit" movement
// function that moves the position each frame, and the unit's speed. The
// table binds movement-function names to functions; the projectile, camera
// and attachment movers register theirs.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"

typedef void (*MoveFunc)(DCB* record);

enum eMoveFunc_MoveType : int32_t {
    MOVETARGET_NONE = 0,
    MOVETARGET_POINT = 1,
    MOVETARGET_FOLLOW = 2,
    MOVETARGET_IN_RANGE = 3,
};

// Frames a unit waits behind a blocker before it asks for a detour.
constexpr int MOVFUNC_BLOCKER_WAIT = 20;

int movfunc_Init(void);
void movfunc_Shutdown(void);
MoveFunc movfunc_GetMovementFunction(const char* name);
// Fills a name of the table with its function; 0 for a name the table lacks.
int movfunc_RegisterMovementFunction(const char* name, MoveFunc fn);

void movfunc_SetMovementTarget(DCB* unit, int type, DCB* target, int32_t x, int32_t y, int32_t range);
void movfunc_StopMovement(DCB* unit);
void movfunc_UpdateMovementDist2(DCB* unit);
void movfunc_SetTargetPoint(DCB* unit, int32_t x, int32_t y);
void movfunc_KillPath(DCB* unit);
// The cell of the path point the unit walks to next: 1 with a path, else 0.
int movfunc_GetNextPathPoint(const DCB* unit, int32_t* x, int32_t* y);
int movfunc_StartStepTo(DCB* unit, int32_t x, int32_t y);
void movfunc_UpdateMovementTarget(DCB* unit);
void movfunc_StepAlongPath(DCB* unit);
// 16.16 cells per frame; trend: 1 faster than the definition, -1 slower.
int32_t movfunc_DetermineSpeed(DCB* unit, int* trend);
float movfunc_GetDisplaySpeed(const DCB* unit, int base);
// The "Unit" movement function.
void movfunc_Unit(DCB* unit);
