// What the computer player's two files share: the flag check, the build-tree
// places of definitions and upgrades, and the free-unit test.
#pragma once
#include "game/play/playerai.h"

struct ObjDef;
struct Upgrade;

// 1 while a mission runs; otherwise reports with the operation's caption.
int playeraiutil_Check(const char* caption);
PlayerAIOrderTrace playeraiutil_GetOrderTrace(void);
// The building slot (faction x 13 + slot, 13..64) of a building in the
// build tree, -1 for anything else.
int playeraiutil_BuildingSlot(const ObjDef* def);
// The unit stats index (slot x 3 + place) of a unit the build tree trains, -1 otherwise.
int playeraiutil_UnitIndex(const ObjDef* def);
// The upgrade stats index (slot x 9 + column x 3 + level), -1 outside the tree.
int playeraiutil_UpgradeIndex(const Upgrade* upgrade);
// Not dying, and idle (no order, no action) or stuck on an Advance (more than 10 new paths).
int playeraiutil_IsFree(const DCB* unit);
// A neutral unit's group number, 0 for none.
int playeraiutil_GroupOf(const DCB* unit);
