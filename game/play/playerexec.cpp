// Command executors.
//
// Commands come from the interface, the peers, replay files, mission scripts
// and the computer player; those from outside are bounded here before use:
// at most 12 ids, ids outside 1..65,000 are no object (above are objects of
// one machine only), x and y are held to 0..65,535, a team outside 0..15
// makes the command do nothing, and slot and queue indexes outside their
// tables are refused.
//
// A multi-unit command takes one order serial before its loop over the units
// (also when no unit then gets an order), so every machine hands out the same
// serials. Orders are zeroed before use.
//
// Some effects belong to modules that join later: spell targeting and
// cinematics. Where an executor reaches
// such a step, it says so and goes on with what it can. What the executors show or play (pings, message boxes,
// game messages) is for this machine only and changes nothing simulated.
#include "game/play/playerexec.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"

#include <cmath>
#include <cstring>

#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/player.h"
#include "game/play/scriptbin.h"
#include "game/play/session.h"
#include "game/sim/aifunc.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/formation.h"
#include "game/sim/movfunc.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/world/terrain.h"

namespace {

constexpr uint32_t kDropOffAttrib = 0x80;  // main and forward bases take harvested plat
constexpr int kConcedeOutOfSync = 2;
constexpr int kLowPlat = 100;  // a payment that takes the plat below this warns the local side
constexpr int kAlertLowPlat = 14;

// One command, bounded.
struct Exec {
    PlayerCommand c;
    int count;
};

// An id a command may name: the objects every machine has. The camera, the
// placement ghost and the like exist on one machine only.
bool IsCommandId(int32_t id) { return id >= 1 && id < PLAYER_FIRST_LOCAL_ID; }

DCB* Lookup(int32_t id) { return IsCommandId(id) ? dcbs_GetDCBByID(id) : nullptr; }

int32_t ClampCoordinate(int32_t v) { return v < 0 ? 0 : v > PLAYER_MAX_COORDINATE ? PLAYER_MAX_COORDINATE : v; }

// An object with its own per-object state (not a decoration, not free).
bool HasState(const DCB* o) { return o && o->kind != 0 && o->extra && o->kind != OBJDEF_TYPE_DECORATION; }

bool Owned(const Exec& e, const DCB* o) {
    if (e.c.team == 0) return true;
    return HasState(o) && o->extra->team == e.c.team;
}

bool Usable(const DCB* o, uint32_t mask) { return (o->flags & mask) == 0; }

bool IsUnit(const DCB* o) { return o->kind == OBJDEF_TYPE_OBJECT; }

bool IsDefeated(int team) {
    const TeamRecord* t = teammgr_GetTeam(team);
    return !t || t->eliminated != 0;
}

UnitCommand NewOrder(int kind, int32_t serial) {
    UnitCommand o;
    memset(&o, 0, sizeof o);
    o.kind = kind;
    o.serial = serial;
    return o;
}

// The command's objects that pass the test, in the command's order.
template <typename Test>
int Collect(const Exec& e, DCB** out, Test test) {
    int n = 0;
    for (int i = 0; i < e.count; i++) {
        DCB* o = Lookup(e.c.ids[i]);
        if (o && test(o)) out[n++] = o;
    }
    return n;
}

const UnitCommand& Current(const DCB* unit) { return unit->extra->command; }

// The i-th unit of a group move starts 2i + 2 frames late, so that a group
// does not ask for its paths all in one frame. The seconds are the nearest
// float to a whole number of 50ths, which turns back into that whole number
// of frames; 0.02f times the count would fall short of some (10 x 0.02f x 50
// is just below 10).
void Stagger(DCB* unit, int i) { dcb_DelayNextUpdate(unit, (float)(2 * i + 2) / 50.0f); }

// ---------------------------------------------------------------------------
// Executors

void ExecCancel(const Exec& e) {
    DCB* o = Lookup(e.c.ids[0]);
    if (!HasState(o) || !Owned(e, o) || !Usable(o, PLAYEREXEC_UNUSABLE)) return;
    if (o->flags & DCBF_REPAIRING) dcbs_StopRepair(o);
    aifunc_IssueCommand(o, nullptr, 0);
}

// MoveTo, Advance without a target, and Patrol: formation slots around (x, y).
void ExecGroupMove(const Exec& e, int kind, uint32_t flags, int parameter, bool stagger) {
    DCB* units[PLAYER_COMMAND_IDS];
    int n = Collect(e, units,
                    [&](DCB* o) { return HasState(o) && IsUnit(o) && Owned(e, o) && Usable(o, PLAYEREXEC_UNUSABLE); });
    int32_t serial = aifunc_GetNextCommandID();
    if (n == 0) return;
    UnitCommand orders[PLAYER_COMMAND_IDS];
    for (int i = 0; i < n; i++) orders[i] = NewOrder(kind, serial);
    player_PlaceInFormation(units, orders, n, e.c.x, e.c.y, parameter);
    for (int i = 0; i < n; i++) {
        UnitCommand& order = orders[i];
        if (e.c.value != 0) order.value = e.c.value;
        order.flags = flags;
        const UnitCommand& now = Current(units[i]);
        if (!e.c.queued && now.kind == kind && now.flags == order.flags && now.x == order.x && now.y == order.y &&
            now.target == 0)
            continue;
        if (stagger) Stagger(units[i], i);
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

void ExecAttack(const Exec& e) {
    DCB* target = Lookup(e.c.target);
    if (!target || target->kind == 0 || (target->flags & PLAYEREXEC_NOT_ATTACKABLE)) return;
    int recruitable = player_IsRecruitableBuilding(target);
    DCB* units[PLAYER_COMMAND_IDS];
    int n =
        Collect(e, units, [&](DCB* o) { return HasState(o) && Owned(e, o) && Usable(o, PLAYEREXEC_UNUSABLE_WIDE); });
    int32_t serial = aifunc_GetNextCommandID();
    for (int i = 0; i < n; i++) {
        int kind = recruitable && player_CanRecruit(units[i]) ? AIFUNC_RECRUIT : AIFUNC_ATTACK;
        const UnitCommand& now = Current(units[i]);
        if (!e.c.queued && now.kind == kind && now.target == target->id) continue;
        UnitCommand order = NewOrder(kind, serial);
        order.target = target->id;
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

void ExecForceFire(const Exec& e) {
    DCB* units[PLAYER_COMMAND_IDS];
    int n =
        Collect(e, units, [&](DCB* o) { return HasState(o) && Owned(e, o) && Usable(o, PLAYEREXEC_UNUSABLE_WIDE); });
    int32_t serial = aifunc_GetNextCommandID();
    for (int i = 0; i < n; i++) {
        if (dcb_GetForceFireSpellSlot(units[i]) < 0) continue;
        UnitCommand order = NewOrder(AIFUNC_FORCEFIRE, serial);
        order.x = e.c.x;
        order.y = e.c.y;
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

void ExecUseItem(const Exec& e) {
    DCB* unit = Lookup(e.c.ids[0]);
    if (!HasState(unit) || !Owned(e, unit) || !Usable(unit, PLAYEREXEC_UNUSABLE_WIDE)) return;
    DCB* target = Lookup(e.c.target);
    if (!target || target->kind == 0) return;
    const Equipment* item = equipment_GetEquipmentByID(e.c.value);
    if (!item) return;
    const Spell* spell = spells_GetSpellByID(item->activateSpellID);
    if (!spell || spell->id == SPELL_ID_NONE) return;
    if (spell_ValidateTarget(unit, spell, target) != SPELL_OK) return;
    UnitCommand order = NewOrder(AIFUNC_USEITEM, aifunc_GetNextCommandID());
    order.param = e.c.value;
    order.target = target->id;
    aifunc_IssueCommand(unit, &order, e.c.queued);
}

void ExecDropItem(const Exec& e) {
    DCB* unit = Lookup(e.c.ids[0]);
    if (!HasState(unit) || !Owned(e, unit) || !Usable(unit, PLAYEREXEC_UNUSABLE_WIDE)) return;
    // The order carries the item's equipment id in its target field.
    UnitCommand order = NewOrder(AIFUNC_DROPITEM, aifunc_GetNextCommandID());
    order.target = e.c.value;
    aifunc_IssueCommand(unit, &order, e.c.queued);
}

void ExecPickupItem(const Exec& e) {
    DCB* units[PLAYER_COMMAND_IDS];
    int n = Collect(e, units, [&](DCB* o) { return HasState(o) && Owned(e, o); });
    int32_t serial = aifunc_GetNextCommandID();
    // Only an item lying on the ground can be picked up: a command naming a
    // unit or a building must not take what it carries.
    DCB* item = Lookup(e.c.target);
    if (!item || item->kind == 0 || !item->def || item->def->id != OBJDEF_ID_GROUND_ITEM) return;
    int32_t target = item->id;
    for (int i = 0; i < n; i++) {
        const UnitCommand& now = Current(units[i]);
        if (!e.c.queued && now.kind == AIFUNC_PICKUPITEM && now.target == target) continue;
        UnitCommand order = NewOrder(AIFUNC_PICKUPITEM, serial);
        order.target = target;
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

void ExecLookAt(const Exec& e) {
    DCB* units[PLAYER_COMMAND_IDS];
    int n = Collect(e, units, [&](DCB* o) { return HasState(o) && IsUnit(o) && Owned(e, o); });
    int32_t serial = aifunc_GetNextCommandID();
    int32_t target = IsCommandId(e.c.target) ? e.c.target : 0;
    for (int i = 0; i < n; i++) {
        UnitCommand order = NewOrder(AIFUNC_LOOKAT, serial);
        order.target = target;
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

// Advance or Guard on a target: the target is where the units go.
void ExecOnTarget(const Exec& e, int kind, DCB* target, int param, bool stagger) {
    DCB* units[PLAYER_COMMAND_IDS];
    int n = Collect(e, units, [&](DCB* o) {
        return HasState(o) && IsUnit(o) && Owned(e, o) && Usable(o, PLAYEREXEC_UNUSABLE) && o != target;
    });
    int32_t serial = aifunc_GetNextCommandID();
    for (int i = 0; i < n; i++) {
        const UnitCommand& now = Current(units[i]);
        if (!e.c.queued && now.kind == kind && now.target == target->id) continue;
        UnitCommand order = NewOrder(kind, serial);
        order.target = target->id;
        order.x = e.c.x;
        order.y = e.c.y;
        order.param = param;
        order.value = e.c.value;
        if (stagger) Stagger(units[i], i);
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

void ExecAdvance(const Exec& e) {
    DCB* target = Lookup(e.c.target);
    if (target && target->kind != 0)
        ExecOnTarget(e, AIFUNC_ADVANCE, target, 0, true);
    else
        ExecGroupMove(e, AIFUNC_ADVANCE, 0, 0, true);
}

void ExecGuard(const Exec& e) {
    DCB* target = Lookup(e.c.target);
    if (target && target->kind != 0) {
        ExecOnTarget(e, AIFUNC_DEFEND, target, e.c.value, false);
        return;
    }
    DCB* units[PLAYER_COMMAND_IDS];
    int n = Collect(e, units,
                    [&](DCB* o) { return HasState(o) && IsUnit(o) && Owned(e, o) && Usable(o, PLAYEREXEC_UNUSABLE); });
    int32_t serial = aifunc_GetNextCommandID();
    if (n == 0) return;
    UnitCommand orders[PLAYER_COMMAND_IDS];
    for (int i = 0; i < n; i++) orders[i] = NewOrder(AIFUNC_DEFEND, serial);
    player_PlaceInFormation(units, orders, n, e.c.x, e.c.y, 1);
    for (int i = 0; i < n; i++) {
        orders[i].param = e.c.value;
        const UnitCommand& now = Current(units[i]);
        if (!e.c.queued && now.kind == AIFUNC_DEFEND && now.target == 0 && now.x == orders[i].x && now.y == orders[i].y)
            continue;
        aifunc_IssueCommand(units[i], &orders[i], e.c.queued);
    }
}

void ExecStandFirm(const Exec& e) {
    DCB* units[PLAYER_COMMAND_IDS];
    int n = Collect(e, units, [&](DCB* o) { return HasState(o) && Owned(e, o) && Usable(o, PLAYEREXEC_UNUSABLE); });
    int32_t serial = aifunc_GetNextCommandID();
    for (int i = 0; i < n; i++) {
        UnitCommand order = NewOrder(AIFUNC_STANDFIRM, serial);
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

bool SlotEnabled(const DCB* unit, int slot) { return (unit->extra->specialSwitches >> (4 + slot)) & 1u; }

void ExecSpecial(const Exec& e) {
    DCB* unit = Lookup(e.c.ids[0]);
    int slot = e.c.value;
    if (!HasState(unit) || !Owned(e, unit) || slot < 0 || slot >= DCBS_SPELL_SLOTS) return;
    if (!SlotEnabled(unit, slot)) return;
    const Spell* spell = player_GetResolvedSlotSpell(unit, slot);
    if (!spell) return;
    DCB* target = Lookup(e.c.target);
    if (target && target->kind == OBJDEF_TYPE_DECORATION) return;
    // A target the command names must exist; without one the spell's own
    // target rule picks it.
    if (e.c.target != 0 && (!target || target->kind == 0)) return;
    DCB* chosen = spell_ResolveTarget(unit, spell, target);
    if (!chosen || chosen->kind == 0) return;
    if (spell_ValidateTarget(unit, spell, target) != SPELL_OK) return;
    const UnitCommand& now = Current(unit);
    if (!e.c.queued && target != unit->extra->interactionTarget && spell->targetID == SPELL_TARGET_SEARCHED &&
        !spell_IsBeneficial(spell)) {
        // A harmful searched-for spell: walk into range first.
        aifunc_SetInteractionTarget(unit, target);
        if (target)
            movfunc_SetMovementTarget(unit, MOVETARGET_FOLLOW, target, 0, 0, (int32_t)spell->range);
        else
            movfunc_StopMovement(unit);
    }
    if (!e.c.queued && now.kind == AIFUNC_SPECIAL && now.param == slot && now.target == chosen->id) return;
    UnitCommand order = NewOrder(AIFUNC_SPECIAL, aifunc_GetNextCommandID());
    order.param = slot;
    order.target = chosen->id;
    aifunc_IssueCommand(unit, &order, e.c.queued);
}

// Whether a user or a peer gave the command (it is sent and recorded); a
// script's or a computer player's is neither.
bool FromOutside(const Exec& e) { return e.c.issuedByUser != 0 || (e.c.recordFlags & PLAYER_RECORD) != 0; }

/*
==================
ExecBuild

A side builds for itself: the building it names must be its own (any for
team 0, the scripts' side). value3 skips the placement and dependency tests
only for what the scripts and computer players decide; from a user or a
peer it is ignored.
==================
*/
void ExecBuild(const Exec& e) {
    const ObjDef* def = objdef_GetObjDefByID(e.c.value);
    if (!def) return;
    // A place outside every map (a peer, a command file or a replay can
    // name any 16-bit cell) is refused before the placement's arithmetic.
    if (def->type == OBJDEF_TYPE_BUILDING &&
        (e.c.x < 0 || e.c.y < 0 || e.c.x >= TERRAIN_MAX_CELLS || e.c.y >= TERRAIN_MAX_CELLS))
        return;
    // Only objects every machine has can be named.
    int32_t named = IsCommandId(e.c.ids[0]) ? e.c.ids[0] : 0;
    DCB* builder = Lookup(named);
    if (builder && !Owned(e, builder)) return;
    bool skipTests = e.c.value3 != 0 && !FromOutside(e);
    if (def->type == OBJDEF_TYPE_BUILDING && !skipTests) {
        if (!dcb_CanPlaceBuilding(nullptr, def, e.c.team, e.c.x, e.c.y, 0)) return;
        if (!dcb_CanTeamBuildUnit(e.c.team, def, dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING))) return;
    }
    int done = dcbs_StartBuild(e.c.team, named, def->id, e.c.x, e.c.y, e.c.value2);
    if (e.c.team != dcbs_GetLocalTeam()) return;
    // The queue's own click (sample 30) waits for the preloaded samples.
    if (done == DCBS_BUILD_QUEUE_FULL) playimports_Get()->playErrorSound();
}

void ExecCancelBuildQueue(const Exec& e) {
    DCB* building = Lookup(e.c.ids[0]);
    if (!HasState(building) || !Owned(e, building) || building->kind != OBJDEF_TYPE_BUILDING) return;
    if (e.c.value < 0 || e.c.value >= DCBS_BUILD_QUEUE) return;
    int32_t refund = dcbs_RemoveFromBuildQueue(building, e.c.value);
    if (e.c.team != 0) {
        if (TeamRecord* t = teammgr_GetTeam(e.c.team)) t->plat += refund;
        // The refund's click (sample 31) waits for the preloaded samples.
    }
    dcbs_UpdateProductionAnimation(building, 1);
}

void ExecSetRallyPoint(const Exec& e) {
    DCB* building = Lookup(e.c.ids[0]);
    if (!HasState(building) || !Owned(e, building)) return;
    DCBExtra* x = building->extra;
    if (IsCommandId(e.c.target)) {
        x->rallyTarget = e.c.target;
        x->rallyX = 0;
        x->rallyY = 0;
    } else {
        x->rallyTarget = 0;
        x->rallyX = e.c.x;
        x->rallyY = e.c.y;
    }
}

void ExecHarvest(const Exec& e) {
    DCB* target = Lookup(e.c.target);
    if (!HasState(target) || !target->def) return;
    bool mine = target->def->id == OBJDEF_ID_PLAT_MINE;
    bool dropOff = target->extra->team == e.c.team && (target->def->attrib & kDropOffAttrib);
    if (!mine && !dropOff) return;
    DCB* units[PLAYER_COMMAND_IDS];
    int n = Collect(e, units, [&](DCB* o) {
        return HasState(o) && Owned(e, o) && Usable(o, PLAYEREXEC_UNUSABLE) && o->def &&
               builtinids_IsHarvester(o->def->id);
    });
    int32_t serial = aifunc_GetNextCommandID();
    for (int i = 0; i < n; i++) {
        const UnitCommand& now = Current(units[i]);
        if (!e.c.queued && now.kind == AIFUNC_HARVEST && now.target == target->id) continue;
        UnitCommand order = NewOrder(AIFUNC_HARVEST, serial);
        order.target = target->id;
        aifunc_IssueCommand(units[i], &order, e.c.queued);
    }
}

void ExecKnightUnit(const Exec& e) {
    DCB* unit = Lookup(e.c.ids[0]);
    if (!HasState(unit) || !unit->def || unit->def->unit_type != UNITTYPE_TROOP || !Owned(e, unit)) return;
    if (unit->extra->level <= 5) return;
    dcbs_KnightUnit(unit);
}

void ExecUpgrade(const Exec& e) {
    DCB* building = Lookup(e.c.ids[0]);
    if (!HasState(building) || !Owned(e, building)) return;
    const Upgrade* upgrade = upgrade_GetUpgradeByID(e.c.value);
    if (!upgrade) return;
    if (building->kind != OBJDEF_TYPE_BUILDING) return;
    const DCBExtra* x = building->extra;
    int queued = dcbs_GetBuildQueueCount(building);
    for (int i = 0; i < queued; i++)
        if (x->buildQueueUpgrades[i] == upgrade) {
            if (e.c.team == dcbs_GetLocalTeam()) playimports_Get()->playErrorSound();
            return;
        }
    TeamRecord* t = teammgr_GetTeam(e.c.team);
    if (e.c.team != 0 && (!t || t->plat < upgrade->researchCost)) return;
    bool local = e.c.team == dcbs_GetLocalTeam();
    if (!dcb_AddToBuildQueue(building, 0, upgrade->id, 0)) {
        if (local) playimports_Get()->playErrorSound();
        return;
    }
    dcbs_UpdateProductionAnimation(building, 1);
    if (e.c.team == 0 || !t) return;
    int32_t before = t->plat;
    t->plat -= upgrade->researchCost;
    // The queue's click (sample 30) waits for the preloaded samples.
    if (local && before > kLowPlat && t->plat < kLowPlat)
        playimports_Get()->postAlert(kAlertLowPlat, (float)building->x / 65536.0f, (float)building->y / 65536.0f);
}

void ExecAutoRequest(const Exec& e) {
    DCB* unit = Lookup(e.c.ids[0]);
    int slot = e.c.value;
    if (!HasState(unit) || slot < 0 || slot >= DCBS_SPELL_SLOTS) return;
    const Spell* spell = player_GetResolvedSlotSpell(unit, slot);
    if (!spell || !Owned(e, unit) || !SlotEnabled(unit, slot)) return;
    uint32_t bit = 1u << slot;
    if (e.c.value2) {
        if (e.c.team != 0 && !(spell->effectFlags & SPELL_AUTO_CAST)) return;
        unit->flags |= bit;
    } else {
        unit->flags &= ~bit;
    }
}

void ExecRepairBuilding(const Exec& e) {
    DCB* building = Lookup(e.c.ids[0]);
    if (!HasState(building) || !Owned(e, building) || building->kind != OBJDEF_TYPE_BUILDING) return;
    if (building->flags & DCBF_CONSTRUCTING) return;
    if (building->flags & DCBF_REPAIRING) {
        dcbs_StopRepair(building);
        return;
    }
    // Maximum hit points from the registry until the combat rules compute them.
    if (building->extra->hitPoints != dcbs_GetMaxHitPoints(building)) dcbs_StartRepair(building);
}

void ExecDestroyBuilding(const Exec& e) {
    DCB* building = Lookup(e.c.ids[0]);
    if (!HasState(building) || !Owned(e, building) || building->kind != OBJDEF_TYPE_BUILDING) return;
    if (building->flags & DCBF_DYING) return;
    TeamRecord* owner = teammgr_GetTeam(building->extra->team);
    if (owner) owner->plat += player_GetDestroyRefund(building);
    if (building->extra->team == dcbs_GetLocalTeam()) playimports_Get()->playGameMessage(55);
    combat_HandleDeath(nullptr, building);
}

void ExecAllianceRequest(const Exec& e) {
    int requesting = e.c.value, other = e.c.value2, attitude = e.c.value3;
    if (requesting < 0 || requesting >= TEAM_COUNT || other < 0 || other >= TEAM_COUNT) return;
    // Only the sending side's own attitude changes: a team word naming
    // another side than the requesting one is a forged request.
    if (player_GetCommandSide(&e.c) == PLAYER_NO_SIDE) return;
    if (missionsetup_Get()->missiontype == MISSION_TYPE_STORY) return;
    if (IsDefeated(requesting)) return;
    if (attitude >= ATTITUDE_HOSTILE && attitude <= ATTITUDE_ALLIED) teammgr_SetRelation(requesting, other, attitude);
    const TeamRecord* r = teammgr_GetTeam(requesting);
    const TeamRecord* o = teammgr_GetTeam(other);
    // The computer answers a declaration of hostility in kind.
    if (r && o && r->controller == TEAM_CONTROLLER_PLAYER && o->controller == TEAM_CONTROLLER_COMPUTER &&
        attitude <= 0 && teammgr_GetRelation(other, requesting) >= ATTITUDE_NEUTRAL)
        player_CommandAllianceRequest(other, requesting, 0, 0);
}

// A message box over whatever screen is up; none before the toolkit has a root.
void ShowMessageBox(const char* text) {
    if (playimports_Get()->hasToolkit()) playimports_Get()->messageBox(text, nullptr);
}

void ExecConcede(const Exec& e) {
    int team = e.c.team;
    if (team < 1 || team >= TEAM_COUNT) return;
    if (e.c.value == kConcedeOutOfSync && team == dcbs_GetLocalTeam()) {
        // The network game ends; after OK the mission ends as a lost one
        // does. A program without the interface's popups (the simulation
        // runner) is told in a plain box and its mission goes on.
        session_End();
        missionend_ShowPopup(MISSIONEND_OUT_OF_STEP, team, 0);
        if (missionend_GetData()->pendingKind != MISSIONEND_OUT_OF_STEP)
            ShowMessageBox(text_GetText(TEXT_OUT_OF_STEP_ID));
        return;
    }
    int heir = 0;
    for (int t = 1; t < TEAM_COUNT && !heir; t++) {
        if (t == team) continue;
        const TeamRecord* r = teammgr_GetTeam(t);
        if (r && r->controller == TEAM_CONTROLLER_PLAYER && teammgr_GetRelation(team, t) >= ATTITUDE_ALLIED &&
            teammgr_GetRelation(t, team) >= ATTITUDE_ALLIED)
            heir = t;
    }
    teammgr_EliminateTeam(team, heir);
    if (team != dcbs_GetLocalTeam() && e.c.value >= 0 && e.c.value <= 3) {
        char text[256];
        str_FormatDataText(text, sizeof text, text_GetText(TEXT_CONCEDE_FIRST_ID + e.c.value),
                           teammgr_GetTeamName(team), 0);
        ShowMessageBox(text);
    }
}

}  // namespace

// ---------------------------------------------------------------------------

int player_CanRecruit(const DCB* unit) {
    if (!HasState(unit) || !unit->def) return 0;
    int id = unit->def->id;
    if (id != OBJDEF_ID_DRUMMER && id != OBJDEF_ID_HERALD && id != OBJDEF_ID_SLAVER) return 0;
    int team = unit->extra->team;
    if (team == 0) return 1;
    switch (unit->def->mega_faction) {
    case 0:
    case 4:
    case 5: return 1;
    case 1: return teammgr_TeamHasUpgrade(team, UPGRADE_ID_CONSCRIPTION);
    case 2: return teammgr_TeamHasUpgrade(team, UPGRADE_ID_ENSLAVEMENT);
    case 3: return teammgr_TeamHasUpgrade(team, UPGRADE_ID_CALL_OF_THE_CLANS);
    default: return 0;
    }
}

int player_IsRecruitableBuilding(const DCB* object) {
    if (!object || object->kind != OBJDEF_TYPE_BUILDING || !object->def) return 0;
    return builtinids_IsUncapturable(object->def->id) ? 0 : 1;
}

const Spell* player_GetResolvedSlotSpell(const DCB* unit, int slot) { return spell_GetResolvedSpell(unit, slot); }

/*
==================
player_GetDestroyRefund

Unfinished: what the unbuilt part cost. Finished: a third of the cost,
scaled by the hit points left. A building without a build time or without
hit points measures nothing: the whole cost back while unfinished, none
once finished. Results outside 0..cost (progress past the build time, hit
points above the maximum or below 0) are cut to that range.
==================
*/
int32_t player_GetDestroyRefund(const DCB* building) {
    if (!HasState(building) || !building->def) return 0;
    int32_t cost = building->def->cost;
    if (cost <= 0) return 0;
    float refund;
    if (building->flags & DCBF_CONSTRUCTING) {
        int32_t frames = dcb_GetBuildTimeFrames(building->def);
        if (frames <= 0) return cost;
        float done = (float)building->extra->constructionProgress / (float)frames * (float)cost;
        if (!(done >= 0.0f)) done = 0.0f;
        if (done > (float)cost) done = (float)cost;
        refund = (float)(cost - (int32_t)done);
    } else {
        int32_t maximum = dcbs_GetMaxHitPoints(building);
        if (maximum <= 0) return 0;
        refund = (float)building->extra->hitPoints / (float)maximum * (float)cost * 0.33333334f;
    }
    if (!(refund >= 0.0f)) return 0;
    if (refund > (float)cost) return cost;
    return (int32_t)refund;
}

void player_PlaceInFormation(DCB* const* units, UnitCommand* orders, int count, int x, int y, int parameter) {
    if (!units || !orders || count <= 0) return;
    if (count > PLAYER_COMMAND_IDS) count = PLAYER_COMMAND_IDS;
    int32_t spacing = 0;
    for (int i = 0; i < count; i++)
        if (units[i] && units[i]->footprintWidth > spacing) spacing = units[i]->footprintWidth;
    float cx, cy;
    formation_GetCentre(count, units, parameter, &cx, &cy);
    uint32_t angle = matrix_Atan2((float)x - cx, (float)y - cy);
    uint32_t facing = ((angle >> 16) * 360u) >> 16;
    FormationOffset offsets[PLAYER_COMMAND_IDS];
    int n = formation_GetSlotOffsets(count, (float)spacing, formation_GetFormationType(), offsets, angle, parameter);
    for (int i = 0; i < n; i++) {
        orders[i].x = x + offsets[i].x;
        orders[i].y = y + offsets[i].y;
        orders[i].value = (int32_t)facing;
    }
}

/*
==================
player_ExecuteCommand

The defeat test comes first for every kind but Attack (a defeated team's
units may still fight back) and SkipCinematic; AllianceRequest tests its
requesting team instead, which travels in value.
==================
*/
int player_ExecuteCommand(const PlayerCommand* command) {
    if (!command) return 0;
    int kind = command->kind;
    if (kind < PLAYER_CMD_NULL || kind > PLAYER_CMD_SKIPCINEMATIC) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "player_ExecuteCommand", "Unknown ePlayer_Command");
        return 0;
    }
    Exec e;
    e.c = *command;
    e.count = e.c.count < 0 ? 0 : e.c.count > PLAYER_COMMAND_IDS ? PLAYER_COMMAND_IDS : e.c.count;
    // Positions are bounded before any arithmetic on them (formation slots add offsets).
    e.c.x = ClampCoordinate(e.c.x);
    e.c.y = ClampCoordinate(e.c.y);
    if (e.c.team < 0 || e.c.team >= TEAM_COUNT) return 1;
    if (kind != PLAYER_CMD_ATTACK && kind != PLAYER_CMD_SKIPCINEMATIC && kind != PLAYER_CMD_ALLIANCEREQUEST &&
        IsDefeated(e.c.team))
        return 1;

    switch (kind) {
    case PLAYER_CMD_NULL: break;
    case PLAYER_CMD_CANCEL: ExecCancel(e); break;
    case PLAYER_CMD_MOVETO: ExecGroupMove(e, AIFUNC_MOVETO, e.c.value3 ? 2u : 0u, e.c.value2, true); break;
    case PLAYER_CMD_ATTACK: ExecAttack(e); break;
    case PLAYER_CMD_FORCEFIRE: ExecForceFire(e); break;
    case PLAYER_CMD_USEITEM: ExecUseItem(e); break;
    case PLAYER_CMD_DROPITEM: ExecDropItem(e); break;
    case PLAYER_CMD_PICKUPITEM: ExecPickupItem(e); break;
    case PLAYER_CMD_LOOKAT: ExecLookAt(e); break;
    case PLAYER_CMD_ADVANCE: ExecAdvance(e); break;
    case PLAYER_CMD_GUARD: ExecGuard(e); break;
    case PLAYER_CMD_STANDFIRM: ExecStandFirm(e); break;
    case PLAYER_CMD_SPECIAL: ExecSpecial(e); break;
    case PLAYER_CMD_BUILD: ExecBuild(e); break;
    case PLAYER_CMD_CANCELBUILDQUEUE: ExecCancelBuildQueue(e); break;
    case PLAYER_CMD_SETRALLYPOINT: ExecSetRallyPoint(e); break;
    case PLAYER_CMD_HARVEST: ExecHarvest(e); break;
    case PLAYER_CMD_PATROL: ExecGroupMove(e, AIFUNC_PATROL, e.c.value2 ? 2u : 0u, 0, false); break;
    case PLAYER_CMD_KNIGHTUNIT: ExecKnightUnit(e); break;
    case PLAYER_CMD_UPGRADE: ExecUpgrade(e); break;
    case PLAYER_CMD_AUTOREQUEST: ExecAutoRequest(e); break;
    case PLAYER_CMD_REPAIRBUILDING: ExecRepairBuilding(e); break;
    case PLAYER_CMD_DESTROYBUILDING: ExecDestroyBuilding(e); break;
    case PLAYER_CMD_ALLIANCEREQUEST: ExecAllianceRequest(e); break;
    case PLAYER_CMD_CONCEDE: ExecConcede(e); break;
    case PLAYER_CMD_PINGMAP:
        if (e.c.team >= 0 && e.c.team < TEAM_COUNT && !IsDefeated(e.c.team))
            playimports_Get()->addPing(e.c.x, e.c.y, teammgr_GetTeamColor(e.c.team));
        break;
    case PLAYER_CMD_SKIPCINEMATIC: scriptbin_SkipCinematic(); break;
    }
    return 1;
}
