// Bases: build queues, building placement, construction and repair, rally
// points and the production step of the per-frame update.
//
// A building's queue holds up to 15 entries, each a unit definition to train
// or an upgrade to research, with a tag; entry 0 is the one in production.
// Everything here runs inside a simulation frame or a frame's commands, on
// every machine alike: what only this machine shows or hears (alerts, the
// HUD, voices) is chosen by the local team and never feeds back.
#pragma once
#include <cstdint>

#include "game/sim/dcbs.h"

struct ObjDef;

// What dcbs_StartBuild did, so that the command's issuer can sound it.
enum : int {
    DCBS_BUILD_NOTHING = 0,     // refused: unknown definition, too little plat, no building
    DCBS_BUILD_PLACED = 1,      // a building was placed under construction
    DCBS_BUILD_QUEUED = 2,      // a unit was queued and paid for
    DCBS_BUILD_QUEUE_FULL = 3,  // the queue holds 15 entries: nothing paid
};

// Queue operations. dcb_AddToBuildQueue takes the definition when
// definitionId is not 0, else the upgrade; 0 when the queue is full (or the
// row is unknown). dcbs_RemoveFromBuildQueue returns the removed entry's
// cost, 0 for an index outside the queue.
int dcb_AddToBuildQueue(DCB* building, int definitionId, int upgradeId, int tag);
int32_t dcbs_RemoveFromBuildQueue(DCB* building, int index);
// Every entry removed with its refund to the team (team 0 gets nothing).
void dcbs_EmptyBuildQueue(DCB* building);
// The queue count of a record, whatever a file put there: 0..15.
int dcbs_GetBuildQueueCount(const DCB* building);

// Whether the team has finished buildings of every dependency of def among
// the 256 building slots given.
int dcb_CanTeamBuildUnit(int team, const ObjDef* def, const DCB* buildingSlots);
// The placement test. With building null, a scratch record of def at the
// centre of cell (x, y) stands for it. checkFog asks for the fog test: only
// the interface's placement ghost asks, and only while it draws the fog.
int dcb_CanPlaceBuilding(const DCB* building, const ObjDef* def, int team, int x, int y, int checkFog);

// Construction and repair effects (owned by the building, made on every
// machine). buildFraction is how much of the building stands (0 when it is
// placed; a saved game's progress over the build time when it is loaded):
// the first piece's construction animation goes on from there.
void dcb_SetupConstruction(DCB* building, float buildFraction);
DCB* dcb_SpawnRepairEffect(DCB* building);

// Production control.
int dcbs_StartBuild(int team, int buildingId, int definitionId, int x, int y, int tag);
void dcbs_SetHoldProduction(DCB* building, int hold);
void dcbs_UpdateProductionAnimation(DCB* building, int resume);
void dcbs_FinishConstruction(DCB* building);
void dcbs_StartRepair(DCB* building);
// Ends a running repair: the flag and the production hold are released.
void dcbs_StopRepair(DCB* building);
void dcbs_SetDefaultRallyPoint(DCB* building);
void dcbs_SendToRallyPoint(DCB* building, DCB* unit);

// The per-frame steps of a building: construction (under construction) and
// production (producing).
void dcbs_UpdateConstruction(DCB* building);
void dcbs_UpdateProduction(DCB* building);

// Movement services: the occupants of the 20 cells spiralling out from
// (x, y) (count: capacity in, number listed out), and a new path for every
// unit whose remaining path crosses the rectangle (left <= x <= right,
// bottom <= y <= top).
int dcbs_ListNearbyOccupants(const DCB* object, int x, int y, DCB** out, int* count);
void dcbs_RepathUnitsInRect(int left, int top, int right, int bottom);
