// The mission scripts' conditions and actions (see scriptbin.h).
//
// A condition reads only simulation state and the tallies; an object, pad,
// team, tag or list entry that does not exist makes it false before the
// negation. An action is fire-and-forget: what it names must exist or it
// does nothing. Unit orders go through the command queue with issued 0,
// as every peer derives them alike in the same frame.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/scriptbinint.h"
#include "game/sim/aifunc.h"
#include "game/sim/combat.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/dcbsitem.h"
#include "game/sim/imports.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/world/gblock.h"

namespace {

// Caps how many units one group order can take. The fixed id arrays in GroupAction have this size,
// so TaggedIds must stop here, and tagged units past the twelfth get no order.
constexpr int kMaxIds = 12;
constexpr int32_t kChestDef = 971;
constexpr int32_t kStartMarker = 922;  // the editor's start marker; maps of the game's own use 382
// Objects of these two definitions never count towards a pad's team test (MatchTeam). The tag and
// definition tests of PadCondition still count them.
constexpr int32_t kPadIgnoredDefs[2] = {1156, 1157};
// An attrib bit of the definition. Units that have it gain no script experience, take no campaign
// level and are passed over by the group equipment forms (see Levels).
constexpr uint32_t kDoesntLevel = 0x1000;
constexpr uint32_t kPingColour = 0x7F00FF00u;
constexpr uint32_t kCinematicAside = 0x80000000u;

bool ValidTeam(int team) { return team >= 0 && team < TEAM_COUNT; }
bool ValidTag(int tag) { return tag >= 0 && tag < SCRIPT_TAGS; }

DCB* Slots(void) { return dcbs_GetData()->slots; }
// Every walk below makes this test before calling its callback, so callbacks run by ForPartition,
// ForFirst and AtLeast may use r.extra without a check.
bool InUse(const DCB& r) { return r.kind != 0 && r.extra; }
// A dying object is still in use, so the two tests differ. The pad conditions ask for live
// objects, while the definition counts of TeamCondition ask only for objects in use.
bool Live(const DCB& r) { return InUse(r) && !(r.flags & DCBF_DYING); }
// The -1 for an object without extra data equals no valid team, so callers that have checked their
// team number can compare directly.
int TeamOf(const DCB& r) { return r.extra ? r.extra->team : -1; }

// Calls f for every in-use object of a partition.
template <typename F>
void ForPartition(int kind, F f) {
    DCB* start = dcbs_GetPartitionStart(kind);
    int size = dcbs_GetPartitionSize(kind);
    // The in-use test is made just before each call, so f may take objects out of use while the
    // walk runs, and a slot emptied by an earlier call is skipped.
    for (int i = 0; start && i < size; i++)
        if (InUse(start[i])) f(start[i]);
}

// Calls f for every in-use object of the first n slots.
template <typename F>
void ForFirst(int n, F f) {
    DCB* s = Slots();
    for (int i = 0; i < n; i++)
        if (InUse(s[i])) f(s[i]);
}

// The ids of the first 12 tagged in-use units (of the first 768 slots when wide).
int TaggedIds(int tag, bool wide, int32_t ids[kMaxIds]) {
    int n = 0;
    ForFirst(wide ? DCBS_UNITS_AND_BUILDINGS : DCBS_OBJECTS, [&](DCB& r) {
        // Ids come in slot order, which makes the choice of twelve the same wherever the slots are
        // the same. Once the array is full the walk goes on but adds nothing.
        if (n < kMaxIds && scriptbin_HasTag(&r, tag)) ids[n++] = r.id;
    });
    return n;
}

// Positions are 16.16 fixed point with the cell in the upper half: x = 0x00058000 is 5.5 and gives
// cell 5.
int CellX(const DCB* r) { return r->x >> 16; }
int CellY(const DCB* r) { return r->y >> 16; }

bool Levels(const DCB& r) { return r.def && !(r.def->attrib & kDoesntLevel); }

// A marker's particle effect (a particlelookup.tab row) becomes the given one
// and starts anew, looping (the lifetime of 65,536 seconds loops it); 0
// leaves the marker without one. Only what is seen: the id is the marker
// value a saved game keeps.
constexpr float kMarkerEffectLoop = 65536.0f;
void SetMarkerEffect(DCB& r, int32_t effect) {
    r.extra->markerValues[0] = effect;
    dcbs_GetVisual(&r)->markerSubScript = effect;
    gblock_StartMarkerEffect(dcbs_GetVisual(&r), r.facing, 0.0f, kMarkerEffectLoop);
}

// Gives a percentage of the distance from the unit's present level to the next, not of its total.
// If the level starts at 1000 and the next at 1500, 20 percent adds 100. The product is formed in
// 64 bits, as span times percent can pass 32.
void AwardExperience(DCB& r, int percent) {
    if (r.kind != OBJDEF_TYPE_OBJECT || !Levels(r) || !r.extra) return;
    int level = r.extra->level;
    int64_t span = (int64_t)exp_GetExpForLevel(level + 1) - (int64_t)exp_GetExpForLevel(level);
    dcbs_AddExperience(&r, (int)(span * percent / 100));
}

// Only the low byte of the script's value is handed on, so 256 acts as 0 and 257 as 1.
void Kill(DCB& r, int32_t p) { dcbs_KillDCB(&r, p & 0xFF); }

void SetLevel(DCB& r, int level) {
    if (!r.extra) return;
    // The old level has to be read before the new one is set, because dcbs_ApplyLevelChange is
    // told which level the unit came from.
    int old = r.extra->level;
    dcbs_SetLevelAndExperience(&r, level, 0);
    dcbs_ApplyLevelChange(&r, old, 1);
}

// The level forms 22 to 24 of a unit (p: the action's p2, p3, p4): the
// level taken from the campaign, or the unit removed when asked.
void CampaignLevel(DCB& r, int form, const int32_t* p) {
    if (r.kind != OBJDEF_TYPE_OBJECT || !Levels(r)) return;
    bool story = missionsetup_Get()->missiontype == MISSION_TYPE_STORY;
    int base = 0, add = 0, remove = 0;
    // In a story mission the level is that of the stored Kest experience plus p[0]: level 5 with
    // p[0] = -2 gives 3. In other missions no level is set; the unit stays as placed, or goes if
    // p[1] is non-zero.
    if (form == 22) {
        base = story ? exp_GetLevelForExp(playerprofile_GetKestExp()) : 0;
        add = p[0];
        remove = !story && p[1] != 0;
        if (!story) {
            if (remove) dcbs_RemoveDCB(&r);
            return;
        }
    } else {
        // Form 23 takes the p[0]-th kept knight in list order, counted from 1, whereas form 24
        // takes the p[0]-th highest level among the kept troops. Outside a story mission both
        // leave base at 0.
        if (form == 23) {
            const MissionSetup* s = missionsetup_Get();
            int seen = 0;
            for (int i = 0; story && i < s->keptUnitCount && i < 64; i++) {
                const ObjDef* d = objdef_GetObjDefByID(s->keptUnits[i].defID);
                if (d && d->unit_type == UNITTYPE_KNIGHT && ++seen == p[0]) {
                    base = s->keptUnits[i].level;
                    break;
                }
            }
        } else {
            base = scriptbin_GetKeptTroopLevel(p[0]);
        }
        add = p[1];
        // Base 0 means no such kept unit was found. The unit then keeps its placed level unless
        // p[2] asks for its removal, and add is not applied. Form 22 does not pass through this
        // test.
        if (base == 0) {
            if (p[2] != 0) dcbs_RemoveDCB(&r);
            return;
        }
    }
    SetLevel(r, base + add);
}

// An unknown string id becomes an empty text, so the interface events below are never handed a
// null one.
const char* TextFor(int id) {
    const char* text = mission_GetString(id);
    return text ? text : "";
}

// ------------------------------------------------------------ conditions

// Whether at least n objects of the first count slots from start pass the
// test; the walk stops at the n-th, as what follows cannot change the answer.
template <typename F>
int AtLeast(DCB* start, int count, int n, F test) {
    // Asking for none or fewer is true at once, without looking at a slot, even when start is
    // null.
    if (n <= 0) return 1;
    int found = 0;
    for (int i = 0; start && i < count; i++)
        if (InUse(start[i]) && test(start[i]) && ++found >= n) return 1;
    return 0;
}

// The result is 1 or 0, not a count. The pad test stands last so that it runs only for live units
// that already match.
template <typename Match>
int CountUnitsInPad(const PadRecord& pad, int n, Match match, int value) {
    return AtLeast(dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT), dcbs_GetPartitionSize(OBJDEF_TYPE_OBJECT), n,
                   [&](const DCB& r) { return Live(r) && match(r, value) && scriptbin_PadHolds(pad, r); });
}

int TeamCondition(int form, const int32_t* p) {
    if (!ValidTeam(p[0])) return 0;
    const TeamRecord* t = teammgr_GetTeam(p[0]);
    if (!t) return 0;
    const ScriptData* d = scriptbin_Data();
    switch (form) {
    // Forms 1 to 5 and 9 read the counters of the team record, so they cost no walk over the
    // slots.
    case 1: return t->buildingCount == 0 && t->unitCount == 0;
    case 2: return !(t->buildingCount == 0 && t->unitCount == 0);
    case 3: return t->unitCount >= p[1];
    case 4: return t->buildingCount >= p[1];
    case 5: return t->plat >= p[1];
    // p[1] is the number wanted and p[2] the definition. Dying units still count here, since
    // AtLeast asks only for objects in use.
    case 6:
        return AtLeast(dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT), dcbs_GetPartitionSize(OBJDEF_TYPE_OBJECT), p[1],
                       [&](const DCB& r) { return TeamOf(r) == p[0] && r.def && r.def->id == p[2]; });
    // Like form 6, but a building still under construction does not count.
    case 7:
        return AtLeast(dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING), dcbs_GetPartitionSize(OBJDEF_TYPE_BUILDING), p[1],
                       [&](const DCB& r) {
                           return TeamOf(r) == p[0] && r.def && r.def->id == p[2] && !(r.flags & DCBF_CONSTRUCTING);
                       });
    // teamAttackedBy holds one bit per attacking team. The range check comes first because
    // shifting a 32-bit value by 32 or more, or by a negative number, is undefined.
    case 8: return p[1] >= 0 && p[1] < 32 && ((d->teamAttackedBy[p[0]] >> p[1]) & 1);
    case 9: return t->exitCounter >= p[1];
    case 10:
        for (int i = 0; i < d->itemCount; i++)
            if (d->items[i].team == p[0] && d->items[i].item == p[1]) return 1;
        return 0;
    case 11: return teammgr_TeamHasUpgrade(p[0], p[1]);
    // Adds the team's exit counter to the present size of a tagged group: with 3 counted out and 4
    // tagged, p[1] = 7 is met and 8 is not.
    case 12: return ValidTag(p[2]) && t->exitCounter + d->tallies[p[2]].count >= p[1];
    // An unknown form is true, unlike a bad team, which is false. The negate flag is applied
    // later, in scriptbin_EvaluateCondition, and turns either round.
    default: return 1;
    }
}

// Answers come from the tallies per tag, not from a walk over the objects. An action that changes
// tags does not touch these tallies itself, so the answer is as recent as the last count.
int GroupCondition(int form, const int32_t* p) {
    if (!ValidTag(p[0])) return 0;
    const ScriptData* d = scriptbin_Data();
    const GroupTally& g = d->tallies[p[0]];
    switch (form) {
    case 1: return g.count == 0;
    case 2: return g.count != 0;
    case 3: return p[1] >= 0 && p[1] < 32 && ((g.attackedBy >> p[1]) & 1);
    case 4: return g.count >= p[1];
    case 5:
        // An item can have several entries, so the search goes on after one whose tags do not
        // include the group.
        for (int i = 0; i < d->itemCount; i++) {
            const ItemTally& e = d->items[i];
            if (e.item != p[1]) continue;
            for (uint8_t tag : e.tags)
                if (tag == p[0]) return 1;
        }
        return 0;
    default: return 1;
    }
}

int UnitCondition(int form, const int32_t* p) {
    DCB* r = scriptbin_Object(p[0]);
    if (!r) return 0;
    const ScriptData* d = scriptbin_Data();
    switch (form) {
    // True only while the object can still be found. Once scriptbin_Object returns null for it,
    // this form and form 2 are both false, so the negated form 2 is the test that also covers an
    // object that is gone.
    case 1: return (r->flags & DCBF_DYING) != 0;
    case 2: return !(r->flags & DCBF_DYING);
    case 3: return TeamOf(*r) == p[1];
    case 4: return r->extra && p[1] >= 0 && p[1] < 32 && ((r->extra->attackedBy >> p[1]) & 1);
    case 5: return r->extra && r->extra->command.kind == AIFUNC_HARVEST;
    case 6: return r->id == d->triggerObject;
    case 7: return r->extra && r->extra->carriedResource >= p[1];
    case 8:
        if (!r->extra) return 0;
        for (Equipment* item : r->extra->items)
            if (item && item->id == p[1]) return 1;
        return 0;
    case 9: {
        DCB* other = scriptbin_Object(p[1]);
        // The distance is compared with the square of p[2], which avoids a square root. The square
        // needs 64 bits: a range of 50,000 gives 2,500,000,000, more than an int32_t holds.
        return other && (int64_t)dcb_DistanceToDCB(r, other) <= (int64_t)p[2] * p[2];
    }
    case 10: return 1;
    default: return 1;
    }
}

bool MatchTeam(const DCB& r, int team) {
    return TeamOf(r) == team && r.def && r.def->id != kPadIgnoredDefs[0] && r.def->id != kPadIgnoredDefs[1];
}
bool MatchTag(const DCB& r, int tag) { return scriptbin_HasTag(&r, tag) != 0; }

int PadCondition(int form, const int32_t* p) {
    // Pad numbers start at 1; 0 is refused here and in PadAction, although the array has a place
    // for it.
    if (p[0] < 1 || p[0] >= SCRIPT_PADS) return 0;
    const ScriptData* d = scriptbin_Data();
    const PadRecord& pad = d->pads[p[0]];
    if (pad.flags & PAD_DISABLED) return 0;
    // Form 4 needs both a definition and a team, so its wanted number sits one place later than in
    // the other forms.
    int n = (form == 4 ? p[3] : p[2]);
    // A number left at 0 means one object. Without this, AtLeast would take 0 as already met and
    // an empty pad would pass.
    if (n < 1) n = 1;
    switch (form) {
    case 1: return CountUnitsInPad(pad, n, MatchTeam, p[1]);
    // The tally is asked first, so a tag that counts no units saves the walk over the whole
    // partition.
    case 2: return ValidTag(p[1]) && d->tallies[p[1]].count != 0 && CountUnitsInPad(pad, n, MatchTag, p[1]);
    case 3: {
        DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
        // Form 3 looks for one particular unit and ignores n. Only the unit partition is searched,
        // so the id of a building or a prop gives false.
        for (int i = 0; units && i < DCBS_OBJECTS; i++)
            if (Live(units[i]) && units[i].id == p[1]) return scriptbin_PadHolds(pad, units[i]);
        return 0;
    }
    case 4:
        // The definition may be a unit's or a building's, so the walk covers both. An unfinished
        // building does not count here, while in form 5 it does.
        return AtLeast(Slots(), DCBS_UNITS_AND_BUILDINGS, n, [&](const DCB& r) {
            return Live(r) && r.def && r.def->id == p[1] && TeamOf(r) == p[2] &&
                   !(r.kind == OBJDEF_TYPE_BUILDING && (r.flags & DCBF_CONSTRUCTING)) && scriptbin_PadHolds(pad, r);
        });
    case 5:
        return AtLeast(dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING), dcbs_GetPartitionSize(OBJDEF_TYPE_BUILDING), n,
                       [&](const DCB& r) { return Live(r) && TeamOf(r) == p[1] && scriptbin_PadHolds(pad, r); });
    case 6:
        // Counts chests by content. Only the first item slot is looked at, so an item further back
        // in the chest does not match.
        return AtLeast(dcbs_GetPartitionStart(OBJDEF_TYPE_PROP), dcbs_GetPartitionSize(OBJDEF_TYPE_PROP), n,
                       [&](const DCB& r) {
                           return Live(r) && r.def && r.def->id == kChestDef && r.extra->items[0] &&
                                  r.extra->items[0]->id == p[1] && scriptbin_PadHolds(pad, r);
                       });
    default: return 1;
    }
}

int InterfaceCondition(int form, const int32_t* p) {
    // This machine's selection, cursor and panel differ from its peers':
    // in a networked game they would part the simulations, so they are false.
    if (gameloop_IsNetworkGame()) return 0;
    // Forms 1 and 2 name an object, which must exist before the interface is asked. The remaining
    // forms take p[0] as a plain value.
    if ((form == 1 || form == 2) && !scriptbin_Object(p[0])) return 0;
    if (form < 1 || form > 5) return 1;
    return playimports_Get()->scriptInterfaceState(form, p[0]) != 0;
}

int Condition(const ScriptCondition* c) {
    const ScriptData* d = scriptbin_Data();
    switch (c->kind) {
    case 1: return TeamCondition(c->form, c->p);
    case 2: return GroupCondition(c->form, c->p);
    case 3: return UnitCondition(c->form, c->p);
    case 4: return PadCondition(c->form, c->p);
    // The number is cut to five bits to stay within the 32 flags, so 33 reads flag 1. The action
    // that sets and clears flags cuts it the same way, which keeps both on the same bit.
    case 5: return c->form == 1 ? (int)((mission_GetData()->missionFlags >> (c->p[0] & 31)) & 1) : 1;
    case 6:
        // The form is tested before the script number, so an unknown form is true even when p[0]
        // names no script.
        if (c->form != 1 && c->form != 2) return 1;
        if (c->p[0] < 0 || c->p[0] >= d->scriptCount) return 0;
        return (d->scripts[c->p[0]].flags & (c->form == 1 ? SCRIPT_TRIGGERED : SCRIPT_EXECUTED)) != 0;
    case 7: return InterfaceCondition(c->form, c->p);
    case 8:
        // The countdown is kept in frames and p[0] is in seconds; the condition holds while at
        // most that much time is left. A countdown of 0 satisfies any p[0] from 0 up.
        return c->form == 1 ? (int64_t)mission_GetData()->countdown <= (int64_t)c->p[0] * SCRIPT_FRAMES_PER_SECOND : 1;
    default: return 1;
    }
}

// ------------------------------------------------------------ actions

void SetRelation(int a, int b, int mode) {
    if (!ValidTeam(a) || !ValidTeam(b)) return;
    int attitude = mode == 0 ? ATTITUDE_NEUTRAL : mode == 1 ? ATTITUDE_HOSTILE : mode == 2 ? ATTITUDE_ALLIED : -1;
    if (attitude >= 0) teammgr_SetRelation(a, b, attitude);
}

void TeamAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    if (!ValidTeam(p[0])) return;
    TeamRecord* t = teammgr_GetTeam(p[0]);
    if (!t) return;
    switch (a->form) {
    case 1:
        // Killing and removing are separate forms: this one goes through dcbs_KillDCB with the
        // script's value, the next takes the objects out with dcbs_RemoveDCB.
        ForFirst(DCBS_UNITS_AND_BUILDINGS, [&](DCB& r) {
            if (TeamOf(r) == p[0]) Kill(r, p[1]);
        });
        break;
    case 2:
        ForFirst(DCBS_UNITS_AND_BUILDINGS, [&](DCB& r) {
            if (TeamOf(r) == p[0]) dcbs_RemoveDCB(&r);
        });
        break;
    case 3: t->plat = p[1]; break;
    case 4: t->plat += p[1]; break;
    case 5:
    case 10:
        // The object p[2] serves only to mark the place; its cell is where the building is
        // ordered. Forms 5 and 10 differ in a single argument of the command.
        if (DCB* at = scriptbin_Object(p[2]))
            player_CommandBuild(p[0], 0, p[1], CellX(at), CellY(at), p[3], a->form == 5 ? 1 : 0, 0);
        break;
    case 6: SetRelation(p[0], p[1], p[2]); break;
    case 7:
        SetRelation(p[0], p[1], p[2]);
        SetRelation(p[1], p[0], p[2]);
        break;
    case 8:
        if (DCB* at = scriptbin_Object(p[1])) {
            playimports_Get()->addPing(CellX(at), CellY(at), kPingColour);
            scriptbin_Ui(SCRIPTUI_PING, CellX(at), CellY(at), 0, 0, 0, 0.0f, nullptr);
        }
        break;
    case 9:
        if (p[1] >= 0 && p[1] < 16) teammgr_SetTeamColor(p[0], (uint32_t)p[1]);
        break;
    case 11:
        ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
            if (TeamOf(r) == p[0]) AwardExperience(r, p[1]);
        });
        break;
    case 12: {
        DCB* building = scriptbin_Object(p[2]);
        // The order goes out only if the building belongs to the team, the upgrade exists and the
        // team does not have it yet. A repeated action therefore does nothing once the upgrade is
        // there.
        if (building && TeamOf(*building) == p[0] && upgrade_GetUpgradeByID(p[1]) &&
            !teammgr_TeamHasUpgrade(p[0], p[1]))
            player_CommandUpgrade(p[0], p[2], p[1], 0);
        break;
    }
    case 13:
        // Unlike form 12 this grants the upgrade at once, without a command to a building. The
        // test for an upgrade already held keeps its effects from being applied twice.
        if (upgrade_GetUpgradeByID(p[1]) && !teammgr_TeamHasUpgrade(p[0], p[1])) {
            teammgr_AddUpgrade(p[0], p[1]);
            dcbs_ExecuteUpgrade(p[0], scriptbin_Object(p[2]), p[1]);
            simimports_Get()->refreshHUDWindow(4);
            simimports_Get()->refreshHUDWindow(6);
        }
        break;
    case 14: teammgr_SetUnitCapMaximum(p[0], p[1]); break;
    case 15: playerai_SetBuildingWeight(p[0], p[1], p[2]); break;
    case 16: {
        // Each choice picks one bit, and the expansion bits are the attack bits moved up by four.
        // p[1] = 2 and p[2] = 0 give 0x4 | 0x20 = 0x24. A value outside 0 to 2 adds no bit.
        int attack = p[1] == 0 ? 0x2 : p[1] == 1 ? 0x1 : p[1] == 2 ? 0x4 : 0;
        int expansion = p[2] == 0 ? 0x20 : p[2] == 1 ? 0x10 : p[2] == 2 ? 0x40 : 0;
        playerai_SetPersonality(p[0], attack | expansion);
        break;
    }
    case 17: t->exitGoal = p[1]; break;
    case 18:
        ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
            // The script's yes or no becomes 2 or 1, never 0, so either choice stores an explicit
            // behaviour.
            if (TeamOf(r) == p[0]) dcb_SetScriptBehaviour(&r, p[1] != 0 ? 2 : 1);
        });
        break;
    default: break;
    }
}

void CancelQueue(DCB& building) {
    if (!building.extra) return;
    // The number of entries is fixed before the loop, so whatever the commands do to the queue
    // cannot change how many are sent: three entries give three cancels.
    int entries = building.extra->buildQueueCount;
    for (int i = 0; i < entries; i++) player_CommandCancelBuildQueue(0, building.id, 0, 0);
}

void GroupAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    int tag = p[0];
    if (!ValidTag(tag)) return;
    int queued = (int)(a->flags & SCRIPT_ACTION_QUEUED);
    int32_t ids[kMaxIds];
    // Looked up once for the forms that treat p[1] as a target object. In other forms p[1] is a
    // team, an item, a percentage or the like; other is then meaningless and is not read.
    DCB* other = scriptbin_Object(p[1]);
    auto tagged = [tag](const DCB& r) { return scriptbin_HasTag(&r, tag) != 0; };
    switch (a->form) {
    case 1:
        for (int kind : {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING, OBJDEF_TYPE_WALL, OBJDEF_TYPE_EFFECT})
            ForPartition(kind, [&](DCB& r) {
                if (tagged(r)) Kill(r, p[1]);
            });
        break;
    case 2:
        ForFirst(DCBS_TEAM_SLOTS, [&](DCB& r) {
            if (tagged(r)) dcbs_RemoveDCB(&r);
        });
        ForPartition(OBJDEF_TYPE_EFFECT, [&](DCB& r) {
            if (tagged(r)) dcbs_RemoveDCB(&r);
        });
        break;
    case 3:
        ForFirst(DCBS_TEAM_SLOTS, [&](DCB& r) {
            if (tagged(r)) dcbs_ChangeTeam(&r, p[1]);
        });
        break;
    case 4:
        if (other) {
            int n = TaggedIds(tag, false, ids);
            if (n) player_CommandMoveTo(0, n, ids, CellX(other), CellY(other), p[2], 0, 0, queued, 0);
        }
        break;
    case 5: {
        // The only form that asks for the wide list, so tagged buildings join the attack as well.
        // The target id is passed on without testing other.
        int n = TaggedIds(tag, true, ids);
        if (n) player_CommandAttack(0, n, ids, p[1], queued, 0);
        break;
    }
    case 6: {
        int n = TaggedIds(tag, false, ids);
        // Each unit gets its own command because, without a target object, each must guard the
        // cell it stands on. A p[2] of 0 is replaced by 4.
        for (int i = 0; i < n; i++) {
            DCB* u = scriptbin_Object(ids[i]);
            if (!u) continue;
            if (other)
                player_CommandGuard(0, 1, &ids[i], p[1], 0, 0, p[2] ? p[2] : 4, queued, 0);
            else
                player_CommandGuard(0, 1, &ids[i], 0, CellX(u), CellY(u), p[2] ? p[2] : 4, queued, 0);
        }
        break;
    }
    case 7:
        if (other) {
            int n = TaggedIds(tag, false, ids);
            if (n) player_CommandAdvance(0, n, ids, 0, CellX(other), CellY(other), 0, queued, 0);
        }
        break;
    case 8: {
        int n = TaggedIds(tag, false, ids);
        if (n) player_CommandHarvest(0, n, ids, p[1], queued, 0);
        break;
    }
    case 9: {
        int n = TaggedIds(tag, false, ids);
        // The cancel command takes one unit, not a list, and has no queued argument, so the
        // action's queued flag has no effect here.
        for (int i = 0; i < n; i++) player_CommandCancel(0, ids[i], 0);
        break;
    }
    case 10:
        if (other) {
            int n = TaggedIds(tag, false, ids);
            if (n) player_CommandPatrol(0, n, ids, CellX(other), CellY(other), 0, 0, queued, 0);
        }
        break;
    case 11:
        ForPartition(OBJDEF_TYPE_BUILDING, [&](DCB& r) {
            // Goes to each tagged building without the limit of twelve, since no id list is built.
            if (tagged(r)) player_CommandBuild(0, r.id, p[1], 0, 0, p[2], 0, 0);
        });
        break;
    case 12:
        if (other)
            ForPartition(OBJDEF_TYPE_BUILDING, [&](DCB& r) {
                if (tagged(r)) player_CommandSetRallyPoint(0, r.id, 0, CellX(other), CellY(other), 0);
            });
        break;
    case 13:
        ForFirst(DCBS_TEAM_SLOTS, [&](DCB& r) {
            // Every matching entry of a unit is replaced, not just the first: tags 3, 7, 3 with
            // group 3 and p[1] = 5 become 5, 7, 5. The new tag is cut to a byte, the size it is
            // stored in.
            for (uint8_t& t : r.extra->scriptTags)
                if (t == tag) t = (uint8_t)(p[1] & 0xFF);
        });
        break;
    case 14:
        ForPartition(OBJDEF_TYPE_BUILDING, [&](DCB& r) {
            if (tagged(r)) CancelQueue(r);
        });
        break;
    case 15:
        if (other)
            ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
                // Acts at once instead of through the command queue. Each unit is sent to the same
                // cell, that of the target object.
                if (tagged(r)) dcbs_TeleportDCB(&r, CellX(other), CellY(other));
            });
        break;
    case 16: {
        int n = TaggedIds(tag, false, ids);
        if (n) player_CommandStandFirm(0, n, ids, queued, 0);
        break;
    }
    case 17: {
        int n = TaggedIds(tag, false, ids);
        if (n) player_CommandLookAt(0, n, ids, p[1], queued, 0);
        break;
    }
    case 18:
        ForPartition(OBJDEF_TYPE_MARKER, [&](DCB& r) {
            if (tagged(r)) SetMarkerEffect(r, p[1]);
        });
        break;
    case 19:
        ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
            if (tagged(r)) AwardExperience(r, p[1]);
        });
        break;
    case 20:
    case 21:
        ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
            // The group forms leave out units that do not level. The single-unit forms 30 and 31
            // of UnitAction make no such test.
            if (tagged(r) && Levels(r)) scriptbin_SetEquipmentSet(r.id, a->form == 20 ? 1 : 2, p[1], 0);
        });
        break;
    case 22:
    case 23:
    case 24:
        ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
            // Moving the pointer past the tag lets CampaignLevel read its arguments from index 0,
            // the same way for a group and for a single unit.
            if (tagged(r)) CampaignLevel(r, a->form, p + 1);
        });
        break;
    default: break;
    }
}

void UnitAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    DCB* r = scriptbin_Object(p[0]);
    if (!r) return;
    int queued = (int)(a->flags & SCRIPT_ACTION_QUEUED);
    DCB* other = scriptbin_Object(p[1]);
    // The commands take a pointer to a list of ids, so the single id needs a variable whose
    // address can be passed with a count of 1.
    int32_t id = p[0];
    switch (a->form) {
    case 1: Kill(*r, p[1]); break;
    case 2: dcbs_RemoveDCB(r); break;
    case 3: dcbs_ChangeTeam(r, p[1]); break;
    case 4:
        if (other) player_CommandMoveTo(0, 1, &id, CellX(other), CellY(other), p[2], 0, p[3], queued, 0);
        break;
    case 5:
        // Here the target must exist, whereas the attack form of GroupAction passes the id on
        // unchecked.
        if (other) player_CommandAttack(0, 1, &id, p[1], queued, 0);
        break;
    case 6:
        if (other)
            player_CommandGuard(0, 1, &id, p[1], 0, 0, p[2] ? p[2] : 4, queued, 0);
        else
            player_CommandGuard(0, 1, &id, 0, CellX(r), CellY(r), p[2] ? p[2] : 4, queued, 0);
        break;
    case 7:
        if (other) player_CommandAdvance(0, 1, &id, 0, CellX(other), CellY(other), 0, queued, 0);
        break;
    case 8:
        if (other) player_CommandHarvest(0, 1, &id, p[1], queued, 0);
        break;
    case 9: player_CommandCancel(0, id, 0); break;
    case 10:
        if (other) player_CommandPatrol(0, 1, &id, CellX(other), CellY(other), 0, p[2], queued, 0);
        break;
    case 11: player_CommandBuild(0, id, p[1], 0, 0, p[2], 0, 0); break;
    case 12:
        if (other) player_CommandSetRallyPoint(0, id, 0, CellX(other), CellY(other), 0);
        break;
    case 13: CancelQueue(*r); break;
    case 14: player_CommandKnightUnit(0, id, 0); break;
    case 15:
        if (r->extra) {
            int old = r->extra->level;
            // p[1] is added to the present level, unlike SetLevel, which is given the final one:
            // level 4 with p[1] = 2 becomes 6. Experience within the level is passed as 0.
            dcbs_SetLevelAndExperience(r, old + p[1], 0);
            dcbs_ApplyLevelChange(r, old, 0);
        }
        break;
    case 16: dcbs_SetSelectMode(r, 0); break;
    case 17: player_CommandStandFirm(0, 1, &id, queued, 0); break;
    case 18: player_CommandLookAt(0, 1, &id, p[1], queued, 0); break;
    case 19:
        if (r->kind == OBJDEF_TYPE_MARKER) SetMarkerEffect(*r, p[1]);
        break;
    case 20:
        if (other && r->kind != OBJDEF_TYPE_DECORATION) dcbs_TeleportDCB(r, CellX(other), CellY(other));
        break;
    case 21: AwardExperience(*r, p[1]); break;
    case 22:
    case 23:
    case 24: CampaignLevel(*r, a->form, p + 1); break;
    case 25: player_CommandDropItem(0, id, p[1], queued, 0); break;
    case 26:
        if (other) player_CommandPickupItem(0, 1, &id, p[1], queued, 0);
        break;
    case 27: player_CommandUseItem(0, id, p[1], 0, queued, 0); break;
    case 28:
        // The script counts specials from 1 and the command from 0, so p[1] = 1 sends 0. A p[1] of
        // 0 means none and sends nothing.
        if (p[1] != 0) player_CommandSpecial(0, id, p[1] - 1, p[2], queued, 0);
        break;
    case 29:
        // The new definition must exist and differ from the present one, so repeating the action
        // does not change the unit again.
        if (objdef_GetObjDefByID(p[1]) && r->def && r->def->id != p[1]) dcbs_ChangeDCBDef(r, p[1], 0, 0);
        break;
    case 30:
    case 31: scriptbin_SetEquipmentSet(id, a->form == 30 ? 1 : 2, p[1], 0); break;
    case 33:
        if (p[1] != 0) {
            r->flags |= DCBF_COMPANION;
            // The flag changes in any case, but the effect is attached or removed here only while
            // no cinematic runs.
            if (!scriptbin_IsCinematicRunning()) dcbs_AttachPersistentEffect(r);
        } else {
            r->flags &= ~DCBF_COMPANION;
            if (!scriptbin_IsCinematicRunning()) dcbs_RemovePersistentEffect(r);
        }
        break;
    case 32: {
        // More than 100 percent is cut to 100. If combat_computeHPs gives 250, p[1] = 40 sets 100
        // hit points, whatever the unit had before.
        int percent = p[1] < 100 ? p[1] : 100;
        dcbs_SetHP(r, (int)((double)combat_computeHPs(r, 0) * percent * 0.01));
        break;
    }
    case 34:
        // A target that does not exist sets the link to 0 rather than leaving the old one in
        // place.
        if (r->extra) aifunc_SetLinkedObject(r, other ? p[1] : 0);
        break;
    case 35: dcb_SetScriptBehaviour(r, p[1] != 0 ? 2 : 1); break;
    case 36: dcbs_ReviveDCB(r, 1); break;
    case 37:
        // The percentage applies to the present size, so it builds up: 150 used twice gives 2.25
        // times the first size. Zero is passed over, since no later factor could bring a scale of
        // 0 back.
        if (p[1] != 0) {
            r->scaleFactor *= (float)(p[1] * 0.01);
            r->scale *= (float)(p[1] * 0.01);
        }
        break;
    case 38: scriptbin_ExitUnit(r); break;
    default: break;
    }
}

void MessageAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    // Indexed by form. Only forms 1 to 6 and 10 read it; the zeros fill the places of forms that
    // do not. Forms 1 and 2, 3 and 4, 5 and 6 share a kind and differ only in whether p[1] is sent
    // along.
    static const int kinds[12] = {0, 5, 5, 6, 6, 7, 7, 0, 0, 0, 11, 0};
    switch (a->form) {
    case 1:
    case 3:
    case 5: scriptbin_Ui(SCRIPTUI_MESSAGE_ID, kinds[a->form], 0, p[0], 0, 0, 0.0f, TextFor(p[0])); break;
    case 2:
    case 4:
    case 6:
    case 10: scriptbin_Ui(SCRIPTUI_MESSAGE_ID, kinds[a->form], p[1], p[0], 0, 0, 0.0f, TextFor(p[0])); break;
    case 7:
    case 8:
    case 9:
    case 11: {
        // Quest types follow the form by one, so forms 7, 8 and 9 send 8, 9 and 10; form 11 keeps
        // its own number.
        int type = a->form == 11 ? 11 : a->form + 1;
        scriptbin_Ui(SCRIPTUI_QUEST, type, p[1], p[0], 0, 0, 0.0f, TextFor(p[0]));
        if ((a->form == 7 || a->form == 11) && !mission_IsTutorial()) playimports_Get()->playGameMessage(1);
        break;
    }
    default: break;
    }
}

void PadAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    if (p[0] < 1 || p[0] >= SCRIPT_PADS) return;
    PadRecord& pad = scriptbin_Data()->pads[p[0]];
    switch (a->form) {
    case 1: pad.flags |= PAD_DISABLED; break;
    case 2: pad.flags &= ~PAD_DISABLED; break;
    case 3:
        // The exit and teleport roles are added to the flags, not exchanged, so a pad can have
        // both. Disabling is a bit of its own and leaves the role, team, tag and target as they
        // were for when the pad is enabled again.
        pad.flags |= PAD_EXIT;
        pad.team = p[1];
        pad.tag = p[2];
        break;
    case 4:
        pad.flags |= PAD_TELEPORT;
        pad.target = p[1];
        break;
    default: break;
    }
}

void SoundAction(const ScriptAction* a) {
    const char* path = scriptbin_GetSoundFile(a->p[0]);
    if (!path) {
        // Only a missing voice is reported; missing music or sound effects are passed over in
        // silence.
        if (a->form == 1) REPORT(ERROR_LEVEL_WARNING, "Script Error: Unable to find sound %i", a->p[0]);
        return;
    }
    ScriptData* d = scriptbin_Data();
    switch (a->form) {
    case 1: {
        int seconds = scriptbin_PlayVoice(path);
        // The wait is only ever raised. With 5 already waiting, a voice of 3 leaves it at 5, so a
        // short line does not cut off the wait for a longer one.
        if (seconds > d->scriptWait) d->scriptWait = seconds;
        break;
    }
    // The music event gets the path without its first six characters. A path of six or fewer gives
    // an empty name, which keeps the offset from running past the end of the string.
    case 2: scriptbin_Ui(SCRIPTUI_MUSIC, 0, 0, 0, 0, 0, 0.0f, strlen(path) > 6 ? path + 6 : ""); break;
    case 3: scriptbin_Ui(SCRIPTUI_SOUND, 0, 0, 0, 0, 0, 0.0f, path); break;
    default: break;
    }
}

// With tagged true the flag goes to the objects that have the tag, with false to all the others in
// the first n slots. It only sets bits; objects on the other side keep theirs.
void TagFlags(int tag, bool tagged, uint32_t flag, int n) {
    ForFirst(n, [&](DCB& r) {
        if ((scriptbin_HasTag(&r, tag) != 0) == tagged) r.flags |= flag;
    });
}

void CameraAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    ScriptData* d = scriptbin_Data();
    switch (a->form) {
    case 1: scriptbin_StartCinematic(p[0]); break;
    case 2:
        // Turns degrees into an angle where the full 32-bit range is one turn, with the value in
        // the upper half: 90 gives 16384, so 0x40000000. The step through int32_t keeps negative
        // degrees defined, and -90 ends as 0xC0000000, the same as 270.
        if (DCB* r = scriptbin_Object(p[0])) r->facing = (uint32_t)(int32_t)((double)p[1] * 65536.0 / 360.0) << 16;
        break;
    case 3: {
        DCB* r = scriptbin_Object(p[0]);
        DCB* other = scriptbin_Object(p[1]);
        if (r && other) dcb_FacePoint(r, other->x, other->y);
        break;
    }
    case 4: scriptbin_PlayDialogue(a); break;
    // Seconds become whole frames; the cast drops any fraction of a frame.
    case 5: d->cinematicWait = (int32_t)(a->time * SCRIPT_FRAMES_PER_SECOND); break;
    case 6:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14: scriptbin_Ui(SCRIPTUI_CAMERA, a->form, p[0], p[1], p[2], p[3], a->time, nullptr); break;
    case 16:
        if (DCB* r = scriptbin_Object(p[0])) r->flags |= DCBF_HELD;
        break;
    case 17:
    // The final 1 marks the change as a cinematic one, which makes scriptbin_SetEquipmentSet set
    // DCBF_CINEMATIC_EQUIP. UnitAction forms 30 and 31 pass 0.
    case 18: scriptbin_SetEquipmentSet(p[0], a->form == 17 ? 1 : 2, p[1], 1); break;
    case 19: TagFlags(p[0], true, kCinematicAside, DCBS_UNITS_AND_BUILDINGS); break;
    case 20: TagFlags(p[0], false, kCinematicAside, DCBS_UNITS_AND_BUILDINGS); break;
    case 21: dcbs_HoldTaggedUnits(p[0]); break;
    case 22:
        ForPartition(OBJDEF_TYPE_BUILDING, [&](DCB& r) {
            // Leaves the callback for this building only; the walk goes on. The constructing test
            // keeps finished buildings from being completed a second time.
            if (!scriptbin_HasTag(&r, p[0]) || !(r.flags & DCBF_CONSTRUCTING)) return;
            r.flags &= ~DCBF_CONSTRUCTING;
            dcbs_SetHP(&r, dcbs_GetMaxHitPoints(&r));
            r.extra->constructionProgress = 0;
            dcbs_FinishConstruction(&r);
        });
        break;
    case 23:  // the look and sound of a cast in the first slot, without its effect
        spell_StartCasterEffects(scriptbin_Object(p[0]), spells_GetSpellByID(p[1]), scriptbin_Object(p[2]), 1);
        break;
    default: break;
    }
}

void InterfaceAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    ScriptData* d = scriptbin_Data();
    switch (a->form) {
    case 1:
    case 5:
    case 6: scriptbin_Ui(SCRIPTUI_GROUP, a->form, p[0], p[1], 0, 0, 0.0f, nullptr); break;
    case 2: {
        if (p[0] == 0) break;
        int revealed = 0;
        if (p[0] == 6) {
            static const int windows[SCRIPT_HUD_REVEALS] = {20, 21, 24, 7, 10};
            // Each action with p[0] = 6 reveals the next window of the table: 20 first, then 21,
            // and so on. The position lives in ScriptData, so it lasts between actions. After the
            // last window, one action sends 0 and starts the row again.
            if (d->hudReveal >= SCRIPT_HUD_REVEALS) {
                d->hudReveal = 0;
            } else {
                revealed = windows[d->hudReveal];
                d->hudReveal++;
            }
        }
        scriptbin_Ui(SCRIPTUI_HUD, p[0], p[2] == 0, revealed, 0, 0, 0.0f, nullptr);
        break;
    }
    case 3:
    case 4: scriptbin_Ui(SCRIPTUI_CURSOR, a->form, p[0], 0, 0, 0, 0.0f, nullptr); break;
    default: break;
    }
}

// The units kept from the last story mission, brought in near the player
// team's start marker (or its Kest).
void SpawnKeptUnits(void) {
    const MissionSetup* s = missionsetup_Get();
    if (s->missiontype != MISSION_TYPE_STORY || s->keptUnitCount <= 0) return;
    int team = 0;
    // Takes the lowest-numbered playable team. Team 0 is never tried, which lets 0 stand for none
    // found.
    for (int t = 1; t < TEAM_COUNT && !team; t++)
        if (teammgr_GetTeam(t)->attributes & TEAM_ATTR_PLAYABLE) team = t;
    if (!team) return;
    const DCB* place = nullptr;
    ForPartition(OBJDEF_TYPE_MARKER, [&](DCB& r) {
        if (!place && r.def && (r.def->id == kStartMarker || r.def->id == OBJDEF_ID_PLAYER_START) && TeamOf(r) == team)
            place = &r;
    });
    // The fallback runs only if no marker set place. In both walks the first match in slot order
    // is kept.
    ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
        if (!place && r.def && r.def->unit_type == UNITTYPE_KEST && TeamOf(r) == team) place = &r;
    });
    if (!place) return;
    int count = s->keptUnitCount < 64 ? s->keptUnitCount : 64;
    for (int i = 0; i < count; i++) {
        const KeptUnit& k = s->keptUnits[i];
        const ObjDef* def = objdef_GetObjDefByID(k.defID);
        // Kept units whose definition is gone or is neither troop nor knight are passed over, so
        // fewer may appear than the list holds.
        if (!def || (def->unit_type != UNITTYPE_TROOP && def->unit_type != UNITTYPE_KNIGHT)) continue;
        // Every search starts again from the marker's cell, with ground and air units looking at
        // different cost maps. x and y go in as the start and come back as the cell to use.
        int32_t x = CellX(place), y = CellY(place);
        dcbs_FindFreeCellNear(def->movetype == MOVETYPE_AIR ? COSTMAP_SET_AIR : COSTMAP_SET_GROUND, &x, &y, 2, 5);
        DCBPlacement at;
        memset(&at, 0, sizeof at);
        str_SafeCopy(at.name, k.name, sizeof at.name);
        // Half a cell is added to place the unit in the middle: cell 12 becomes 12.5.
        at.x = (float)x + 0.5f;
        at.y = (float)y + 0.5f;
        at.team = team;
        at.expPercent = k.expPercent;
        at.level = k.level;
        DCB* u = dcbs_CreateNewDCB(def, &at, 1.0f);
        if (!u || !u->extra) continue;
        dcbs_PlayAcknowledge(u, 0, 0);
        for (int slot = 0; slot < 4; slot++) {
            const KeptUnitItem& item = k.items[slot];
            if (item.id == 0) continue;
            // The new item is created before the old one is freed. If creation fails, the unit
            // keeps what its definition gave it in that slot.
            Equipment* e = equipment_CreateItem(item.id);
            if (!e) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload_HandleDCBI", "Unable to create equipment instance");
                continue;
            }
            e->charges = item.value1;
            e->finderTeams = item.value2;
            // The unit owns the items in its slots, so the one being replaced must be freed before
            // its pointer is overwritten. An empty kept slot (id 0) never gets here and leaves the
            // present item alone.
            if (u->extra->items[slot]) equipment_FreeItem(u->extra->items[slot]);
            u->extra->items[slot] = e;
        }
    }
}

void CampaignAction(const ScriptAction* a) {
    const int32_t* p = a->p;
    switch (a->form) {
    case 1: SpawnKeptUnits(); break;
    case 2: {
        MissionData* m = mission_GetDataForTest();
        // The sum is made in 64 bits and then held between 0 and INT32_MAX, so a large addition
        // cannot wrap to a negative number and a large subtraction stops at 0.
        int64_t v = (int64_t)m->previousTroopTransfer + p[0];
        m->previousTroopTransfer = v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : (int32_t)v;
        break;
    }
    case 3: scriptbin_Ui(SCRIPTUI_SHAKE, p[0], p[1], 0, 0, 0, 0.0f, nullptr); break;
    case 5:
        ForPartition(OBJDEF_TYPE_OBJECT, [&](DCB& r) {
            // Taken by reference, because the slot itself must be cleared once the item is freed;
            // otherwise it would point at freed memory. All slots are searched, so duplicates go
            // as well.
            for (Equipment*& item : r.extra->items)
                if (item && item->id == p[0]) {
                    equipment_FreeItem(item);
                    item = nullptr;
                }
        });
        ForPartition(OBJDEF_TYPE_PROP, [&](DCB& r) {
            for (Equipment* item : r.extra->items)
                if (item && item->id == p[0]) {
                    // A prop holding the item goes as a whole, with whatever else it holds. The
                    // callback returns straight away, so the slots of the removed object are not
                    // read further.
                    dcbs_RemoveDCB(&r);
                    return;
                }
        });
        break;
    default: break;
    }
}

}  // namespace

int scriptbin_EvaluateCondition(const ScriptCondition* c) {
    // A null condition is false with no negation, as there are no flags to read.
    if (!c) return 0;
    int v = Condition(c) ? 1 : 0;
    return (c->flags & SCRIPT_COND_NEGATE) ? !v : v;
}

void scriptbin_ExecuteAction(const ScriptAction* a) {
    if (!a || a->kind == 0) return;
    // Traced before it runs, so the trace names an action even if that action has no effect.
    scriptbin_TraceAction(a);
    switch (a->kind) {
    case 1: missionend_ShowPopup(MISSIONEND_DECIDED, a->p[0], a->p[1]); break;
    case 2: TeamAction(a); break;
    case 3: GroupAction(a); break;
    case 4: UnitAction(a); break;
    case 5:
        if (a->form == 1 || a->form == 2) {
            int bit = a->p[0] & 31;
            // The whole flag word is read, one bit changed and the word written back, so the other
            // 31 flags stay as they are.
            uint32_t flags = mission_GetData()->missionFlags;
            flags = a->form == 1 ? flags | (1u << bit) : flags & ~(1u << bit);
            mission_SetMissionFlags(flags);
            scriptbin_Trace("flag %d %s %d", gameframe_Get(), a->form == 1 ? "set" : "clear", bit);
        }
        break;
    case 6: scriptbin_ScriptAction(a->form, a->p[0]); break;
    case 7: MessageAction(a); break;
    case 8: PadAction(a); break;
    case 9:
        // Form 2 allows building and form 1 forbids it; other forms must not reach the call, as
        // they would count as forbidding.
        if (a->form == 1 || a->form == 2) teammgr_SetBuildAllowed(a->p[0], a->form == 2);
        break;
    case 10: SoundAction(a); break;
    case 11: CameraAction(a); break;
    case 12: InterfaceAction(a); break;
    case 13:
        if (a->form == 1) {
            // Seconds become frames in 64 bits and are then clamped, so a negative time gives 0
            // and a huge one INT32_MAX.
            int64_t frames = (int64_t)a->p[0] * SCRIPT_FRAMES_PER_SECOND;
            mission_SetCountdown(frames < 0 ? 0 : frames > INT32_MAX ? INT32_MAX : (int32_t)frames);
        }
        break;
    case 14: CampaignAction(a); break;
    default: break;
    }
}

void scriptbin_SetEquipmentSet(int objectID, int set, int equipmentID, int cinematic) {
    DCB* r = scriptbin_Object(objectID);
    if (!r || !r->extra || !r->def || (set != 1 && set != 2)) return;
    const MegaEquipment* row = nullptr;
    // Id 0 asks for the definition's own equipment for that slot. Id 1, or any id without a row,
    // ends at row 1 below.
    if (equipmentID == 0)
        row = equipment_GetMegaEquipmentByID(set == 1 ? r->def->PrimarySlotMegaID : r->def->SecondarySlotMegaID);
    else if (equipmentID != 1)
        row = equipment_GetMegaEquipmentByID(equipmentID);
    if (!row) row = equipment_GetMegaEquipmentByID(1);
    // Sets are numbered 1 and 2 but stored at 0 and 1; the check at the top keeps the index in
    // range.
    r->extra->equipmentSets[set - 1] = row;
    // The flag is set for a cinematic change but not cleared for an ordinary one, so an earlier
    // mark stays.
    if (cinematic) r->flags |= DCBF_CINEMATIC_EQUIP;
    dcb_UpdateRank(r);
    simimports_Get()->visualChanged(r);
}

int scriptbin_GetKeptTroopLevel(int n) {
    const MissionSetup* s = missionsetup_Get();
    // Ranks count from 1. The upper check uses all kept units, knights included, so a rank can
    // pass here and still exceed the number of troops.
    if (s->missiontype != MISSION_TYPE_STORY || n < 1 || n > s->keptUnitCount) return 0;
    int levels[64];
    int count = 0;
    for (int i = 0; i < s->keptUnitCount && i < 64; i++) {
        const ObjDef* d = objdef_GetObjDefByID(s->keptUnits[i].defID);
        if (d && d->unit_type == UNITTYPE_TROOP) levels[count++] = s->keptUnits[i].level;
    }
    // The n-th highest: a partial selection over at most 64 entries.
    for (int k = 0; k < n && k < count; k++)
        for (int j = k + 1; j < count; j++)
            if (levels[j] > levels[k]) {
                int t = levels[j];
                levels[j] = levels[k];
                levels[k] = t;
            }
    // Levels 3, 7, 5 with n = 2: the first pass gives 7, 3, 5, the second 7, 5, 3, and the answer
    // is 5. If there are fewer than n troops the answer is 0, which CampaignLevel reads as no such
    // unit.
    return n <= count ? levels[n - 1] : 0;
}
