/*
 * Maps definitions and upgrades to flat array indices, and tests whether a unit is free. Each
 * lookup unpacks buildPos, checks its ranges, then accepts it only if the build tree entry there
 * points back to the same object.
 */
#include "game/play/playeraiutil.h"

#include "game/sim/aifunc.h"
#include "game/sim/dcbs.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"

int playeraiutil_BuildingSlot(const ObjDef* def) {
    if (!def || def->type != OBJDEF_TYPE_BUILDING) return -1;
    int slot = def->buildPos & 0xFF;
    if (slot < BUILDTREE_SLOTS || slot >= PLAYERAI_SLOTS) return -1;
    // Faction 0's pointer serves as the base for every faction, since slot already counts across
    // them.
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    return all && all[slot].building == def ? slot : -1;
}

int playeraiutil_UnitIndex(const ObjDef* def) {
    if (!def || def->type != OBJDEF_TYPE_OBJECT) return -1;
    int slot = def->buildPos & 0xFF, place = (def->buildPos >> 8) & 0xFF;
    if (slot < BUILDTREE_SLOTS || slot >= PLAYERAI_SLOTS || place >= BUILDTREE_UNITS) return -1;
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    // With buildPos 0x0211, slot 17 and place 2 give 53; a place above 2 would collide with the
    // next slot's indices.
    return all && all[slot].unitList[place].def == def ? slot * 3 + place : -1;
}

int playeraiutil_UpgradeIndex(const Upgrade* u) {
    if (!u) return -1;
    int slot = u->buildPos & 0xFF, column = (u->buildPos >> 8) & 0xFF, level = (u->buildPos >> 16) & 0xFF;
    if (slot < BUILDTREE_SLOTS || slot >= PLAYERAI_SLOTS || column >= BUILDTREE_COLUMNS || level >= BUILDTREE_LEVELS)
        return -1;
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    return all && all[slot].upgradeColumns[column][level].upgrade == u ? slot * 9 + column * 3 + level : -1;
}

int playeraiutil_IsFree(const DCB* u) {
    if (!u || !u->extra || (u->flags & DCBF_DYING)) return 0;
    const DCBExtra* e = u->extra;
    // A null order with its action still running counts as busy.
    if (e->command.kind == AIFUNC_NULL && e->actionState == 0) return 1;
    return e->command.kind == AIFUNC_ADVANCE && e->repathCounter > 10;
}
