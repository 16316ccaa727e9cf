// The player's orders (see c3cmd.h). Every order is a player command of the
// local team made with the user origin: the queue stamps it, sends it to the
// peers and records it, exactly as it does for a line of simrun's command
// files, so the interface keeps no second path into the simulation.
#include "game/ui/c3cmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3input.h"
#include "game/ui/c3show.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/imports.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"

namespace {

constexpr int kUser = 1;  // the user origin of every command made here
constexpr int kRedLine = 5;
constexpr int kVoiceAcknowledge = 2, kVoiceEngage = 3;
constexpr int kDefGroundItem = 971;
constexpr int kHarvesterDefs[] = {132, 133, 134};
constexpr int kSpellKindActiveEffect = 21;
constexpr int kSpellTargetObject = 4;  // the spell needs an object to aim at
constexpr int kGuardPoint = 4, kGuardBuilding = 1;

int Team(void) { return c3_GetLocalTeam(); }
// An id a command may carry: an object of the shared records, none of this machine's own.
int Named(int id) { return id > 0 && id < PLAYER_FIRST_LOCAL_ID; }
// Reads the option at the moment of each order, so a change in the profile counts from the next
// click on. A current profile must exist, since the pointer is followed at once. The masked bit is
// turned into plain 1 or 0 before it goes into the command.
int Formation(void) { return (playerprofile_GetCurrent()->optionsA & C3_FORMATION_OPTION) ? 1 : 0; }
// The gate to pass before reading extra or def: c3_UseItem goes on to extra->items, OnTarget to
// extra->team and def->attrib.
int Own(const DCB* d) { return dcbs_HasOwnState(d) && d->def; }
int IsUnit(const DCB* d) { return d && d->kind == OBJDEF_TYPE_OBJECT; }
int IsBuilding(const DCB* d) { return d && d->kind == OBJDEF_TYPE_BUILDING; }
// Gives the masked flag bit, not 1, so use it only as a truth value. Null counts as not dying,
// which is why c3_CommandKnightUnit tests its two pointers separately.
int Dying(const DCB* d) { return d && (d->flags & DCBF_DYING); }

void Voice(DCB* unit, int event) {
    if (unit) sound_PlayUnitSound(unit, event, 0);
}
void RandomVoice(int event) { Voice(groupmgr_GetRandomSelected(), event); }

// A refusal on the own-team line of the message ring.
void OwnTeamLine(int textID, int gameMessage) {
    // The line goes to the local team's own message channel. A gameMessage of 0 leaves it as text
    // without speech.
    console_PostMessage(CONSOLE_MSG_OWN_TEAM, Team(), text_GetText(textID));
    if (gameMessage > 0) sound_PlayGameMessage(gameMessage);
}

// A red line of the text table with the one "%s" it may hold filled in.
void RedLine(int textID, const char* name) {
    // With the text "Cannot build %s now" and the name "Farm", the first 13 characters are copied,
    // then "Farm", then what follows the two characters of "%s". A second "%s" would be shown as
    // it stands, and a text without one ignores the name. The result is cut to C3_MESSAGE_TEXT.
    const char* format = text_GetText(textID);
    char line[C3_MESSAGE_TEXT];
    const char* at = strstr(format, "%s");
    if (!at) {
        str_SafeCopy(line, format, sizeof line);
    } else {
        // The table is data: only its one "%s" is filled, never through printf.
        snprintf(line, sizeof line, "%.*s%s%s", (int)(at - format), format, name ? name : "", at + 2);
    }
    c3_AddMessageLine(line, kRedLine, 0);
}

DCB* Focus(void) { return groupmgr_GetSelectionFocus(); }

}  // namespace

// The request is built, recorded and played in that order. The record may be null, so every use of
// it here is guarded and the sound plays either way.
void c3_PlayCachedSound(int index, float volumeScale) {
    SampleRequest r = {};
    r.index = (uint32_t)index;
    r.category = SOUND_CATEGORY_EFFECTS;
    r.volumeScale = volumeScale;
    // Recorded as every other sound is, by the cache entry's file name and
    // with its index as the event.
    SoundRequest* record = sound_RecordRequest(SOUND_REQUEST_FILE);
    const MilesData* m = miles_GetData();
    if (record) {
        record->category = SOUND_CATEGORY_EFFECTS;
        record->event = index;
        // Only the name lookup depends on this range. An index outside the cache still goes to
        // miles_PlaySample, and its record merely keeps no name or path from here.
        if (m && index >= 0 && index < MILES_CACHE) {
            str_SafeCopy(record->name, m->cache[index].name, SOUND_NAME);
            str_SafeSprintf(record->path, SOUND_PATH, "audio\\%s",
                            index < MILES_FIXED_ENTRIES ? miles_GetFixedName(index) : m->cache[index].name);
        }
    }
    // Played before the trace, so that the traced record already says whether a sample started.
    MilesSample* played = miles_PlaySample(r);
    if (record) record->started = played != nullptr;
    sound_TraceRequest(record);
}

// Every order passes through this test. While the setup's playback flag is set the interface
// issues nothing, so clicks add no commands to a mission being played back. With no setup at all,
// orders are allowed.
int c3_CanIssue(void) {
    const MissionSetup* s = missionsetup_Get();
    return !(s && (s->flags & PLAYER_SETUP_PLAYBACK));
}

// Null is tested first, so callers can hand over the result of an id lookup directly, as
// c3_CommandHarvest does with its site. The id range is the one Named tests; this form also looks
// at the object itself.
int c3_IsCommandable(const DCB* d) {
    return d && d->kind != 0 && d->id > 0 && d->id < PLAYER_FIRST_LOCAL_ID && dcbs_IsInBlock(d);
}

// Packs the usable members into out without gaps and returns how many there are: five members, of
// which one is null and one a building, give three ids with unitsOnly set. Collecting stops at
// PLAYER_COMMAND_IDS, so later members of a larger group get no part in the order. Entries of out
// beyond the returned count are not written.
int c3_GetGroupIDs(int group, int32_t out[PLAYER_COMMAND_IDS], int unitsOnly) {
    int n = 0;
    int count = groupmgr_GetGroupCount(group);
    for (int i = 0; i < count && n < PLAYER_COMMAND_IDS; i++) {
        DCB* d = groupmgr_GetGroupMember(group, i);
        if (!d) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Validate DCB", "dcb is null");
            continue;
        }
        if (!d->def) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Validate DCB", "dcb object def is null");
            continue;
        }
        if (!dcbs_HasOwnState(d)) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Validate DCB", "dcb extra is null or decoration block");
            continue;
        }
        // These are skipped without a report, unlike the malformed members above: an object of
        // this machine alone, or a building in an order for units, may well be in a group.
        if (!c3_IsCommandable(d) || (unitsOnly && !IsUnit(d))) continue;
        out[n++] = d->id;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Wrappers

int c3_CommandSetRallyPoint(DCB* building, int targetID, int x, int y) {
    if (!c3_CanIssue() || !IsBuilding(building) || !c3_IsCommandable(building)) return 0;
    // A target of 0 means the rally point is the cell x, y. Any other value must be an id a
    // command may carry, so negative ids are refused here.
    if (targetID != 0 && !Named(targetID)) return 0;
    // Sounds before the command is handed over, so it is heard even if player_CommandSetRallyPoint
    // then returns 0.
    c3_PlayCachedSound(C3_SOUND_RALLY, 1.0f);
    return player_CommandSetRallyPoint(Team(), building->id, targetID, x, y, kUser);
}

// The pattern of the single-unit orders: the player commands take a count and a list, so one id is
// wrapped in a list of one. Named checks only the id's range, not that an object with that id
// exists.
int c3_CommandMoveTo(int id, int x, int y, int queue) {
    if (!c3_CanIssue() || !Named(id)) return 0;
    int32_t ids[1] = {id};
    return player_CommandMoveTo(Team(), 1, ids, x, y, 0, 0, Formation(), queue, kUser);
}
// The pattern of most group orders: collect the ids, send them as one command, and return how many
// ids it carried, or 0 if it was not accepted. An empty list is stopped here, so no command
// without units goes out. Buildings are filtered out because the order is to walk.
int c3_GroupMoveTo(int group, int x, int y, int queue) {
    int32_t ids[PLAYER_COMMAND_IDS];
    int n = c3_GetGroupIDs(group, ids, 1);
    if (!c3_CanIssue() || n == 0) return 0;
    return player_CommandMoveTo(Team(), n, ids, x, y, 0, 0, Formation(), queue, kUser) ? n : 0;
}

int c3_CommandAttack(int id, int targetID, int queue) {
    if (!c3_CanIssue() || !Named(id) || targetID <= 0 || targetID >= PLAYER_FIRST_LOCAL_ID) return 0;
    int32_t ids[1] = {id};
    return player_CommandAttack(Team(), 1, ids, targetID, queue, kUser);
}
int c3_GroupAttack(int group, int targetID, int queue) {
    DCB* target = dcbs_GetDCBByID(targetID);
    if (!c3_CanIssue() || !c3_IsCommandable(target)) return 0;
    // Tested for the group as a whole, before any ids are collected, so that the player hears why
    // nothing happens. The definition may still be null here, as c3_IsCommandable does not look at
    // it; such a target gets the general refusal.
    if (!groupmgr_CanGroupDamage(group, target)) {
        if (target->def && target->def->movetype == 2)
            OwnTeamLine(C3_TEXT_CANNOT_ATTACK_AIR, 63);
        else
            OwnTeamLine(1766, 62);
        return 0;
    }
    int32_t ids[PLAYER_COMMAND_IDS];
    // Buildings stay in the list, unlike for movement, so a selected building can be told to
    // attack too.
    int n = c3_GetGroupIDs(group, ids, 0);
    if (n == 0) return 0;
    return player_CommandAttack(Team(), n, ids, targetID, queue, kUser) ? n : 0;
}

int c3_CommandForceFire(int id, int x, int y, int queue) {
    if (!c3_CanIssue() || !Named(id)) return 0;
    int32_t ids[1] = {id};
    return player_CommandForceFire(Team(), 1, ids, x, y, queue, kUser);
}
int c3_GroupForceFire(int group, int x, int y, int queue) {
    int32_t all[PLAYER_COMMAND_IDS], ids[PLAYER_COMMAND_IDS];
    int n = 0, count = c3_GetGroupIDs(group, all, 0);
    // Keeps only the members with a spell slot for force fire; -1 means there is none. The kept
    // list can't outgrow the collected one, so both arrays have the same size.
    for (int i = 0; i < count; i++)
        if (dcb_GetForceFireSpellSlot(dcbs_GetDCBByID(all[i])) != -1) ids[n++] = all[i];
    if (!c3_CanIssue() || n == 0) return 0;
    return player_CommandForceFire(Team(), n, ids, x, y, queue, kUser) ? n : 0;
}

// Finds the item among the owner's slots, then looks at its spell. An item that needs no object to
// aim at becomes a command at once, carrying the unit's own id a second time. One that does need
// an object only opens targeting, and the command has to wait for that choice.
int c3_UseItem(int id, int itemID, int queue) {
    DCB* owner = dcbs_GetDCBByID(id);
    if (!c3_CanIssue() || !Own(owner) || !c3_IsCommandable(owner)) return 0;
    int slot = -1;
    // The search stops at the first match, so of two equal items the one in the lower slot is
    // used.
    for (int i = 0; i < DCBS_ITEMS; i++)
        if (owner->extra->items[i] && owner->extra->items[i]->id == itemID) {
            slot = i;
            break;
        }
    if (slot < 0) return 0;
    const Spell* spell = spells_GetSpellByID(owner->extra->items[slot]->activateSpellID);
    // An item whose spell is not found counts as untargeted and is sent directly.
    if (!spell || spell->targetID != kSpellTargetObject)
        return player_CommandUseItem(Team(), id, itemID, id, queue, kUser);
    // A targeted item cannot wait in the unit's queue: its target is chosen now.
    if (queue) return 0;
    // The slot is folded into the targeting mode: an item in slot 2 gives C3_TARGET_ITEM0 + 2. The
    // 0 returned afterwards means that no command has been issued yet, not that the item was
    // refused.
    c3_BeginTargeting(C3_TARGET_ITEM0 + slot, 0, owner);
    return 0;
}

int c3_CommandDropItem(int id, int item, int queue) {
    if (!c3_CanIssue() || !Named(id)) return 0;
    return player_CommandDropItem(Team(), id, item, queue, kUser);
}

int c3_CommandPickupItem(int id, int itemObjectID, int queue) {
    if (!c3_CanIssue() || !Named(id) || !c3_IsCommandable(dcbs_GetDCBByID(itemObjectID))) return 0;
    int32_t ids[1] = {id};
    return player_CommandPickupItem(Team(), 1, ids, itemObjectID, queue, kUser);
}
int c3_GroupPickupItem(int group, int itemObjectID, int queue) {
    if (!c3_CanIssue() || !c3_IsCommandable(dcbs_GetDCBByID(itemObjectID))) return 0;
    int32_t all[PLAYER_COMMAND_IDS], ids[PLAYER_COMMAND_IDS];
    int n = 0, count = c3_GetGroupIDs(group, all, 0);
    // Only members that could be knights may carry items. If the filter leaves nobody, the player
    // is told so in text, without a spoken message.
    for (int i = 0; i < count; i++)
        if (dcb_IsKnightCandidate(dcbs_GetDCBByID(all[i]))) ids[n++] = all[i];
    if (n == 0) {
        OwnTeamLine(C3_TEXT_CANNOT_CARRY, 0);
        return 0;
    }
    return player_CommandPickupItem(Team(), n, ids, itemObjectID, queue, kUser) ? n : 0;
}

int c3_CommandAdvance(int id, int x, int y, int queue) {
    if (!c3_CanIssue() || !Named(id)) return 0;
    int32_t ids[1] = {id};
    return player_CommandAdvance(Team(), 1, ids, 0, x, y, Formation(), queue, kUser);
}
int c3_GroupAdvance(int group, int x, int y, int queue) {
    int32_t ids[PLAYER_COMMAND_IDS];
    int n = c3_GetGroupIDs(group, ids, 1);
    if (!c3_CanIssue() || n == 0) return 0;
    return player_CommandAdvance(Team(), n, ids, 0, x, y, Formation(), queue, kUser) ? n : 0;
}

int c3_CommandHarvest(int id, int siteID, int queue) {
    if (!c3_CanIssue() || !Named(id) || !c3_IsCommandable(dcbs_GetDCBByID(siteID))) return 0;
    int32_t ids[1] = {id};
    return player_CommandHarvest(Team(), 1, ids, siteID, queue, kUser);
}

static int IsHarvester(const DCB* d) {
    if (!d || !d->def) return 0;
    for (int def : kHarvesterDefs)
        if (d->def->id == def) return 1;
    return 0;
}

// Harvesters work the site (or unload at it); everyone else walks there.
int c3_GroupHarvest(int group, int siteID, int queue) {
    // The site is looked up first because its position is needed for those who only walk there.
    // The group is split into two lists and up to two commands go out, each adding its own count:
    // with two harvesters and three others the result is 5, or 2 if only the harvest order is
    // accepted.
    DCB* site = dcbs_GetDCBByID(siteID);
    if (!c3_CanIssue() || !c3_IsCommandable(site)) return 0;
    int32_t all[PLAYER_COMMAND_IDS], harvesters[PLAYER_COMMAND_IDS], others[PLAYER_COMMAND_IDS];
    int h = 0, o = 0, count = c3_GetGroupIDs(group, all, 0);
    for (int i = 0; i < count; i++) {
        if (IsHarvester(dcbs_GetDCBByID(all[i])))
            harvesters[h++] = all[i];
        else
            others[o++] = all[i];
    }
    int ordered = 0;
    if (h > 0 && player_CommandHarvest(Team(), h, harvesters, siteID, queue, kUser)) ordered += h;
    // Object positions are fixed point with 16 fraction bits, while commands take whole cells: an
    // x of 0x58000, which is 5.5, becomes cell 5.
    if (o > 0 && player_CommandMoveTo(Team(), o, others, site->x >> 16, site->y >> 16, 0, 0, Formation(), queue, kUser))
        ordered += o;
    return ordered;
}

int c3_CommandGuard(int id, int guardedID, int x, int y, int mode, int queue) {
    if (!c3_CanIssue() || !Named(id)) return 0;
    if (guardedID >= PLAYER_FIRST_LOCAL_ID) return 0;
    // A guarded object takes precedence over a cell, so the cell is cleared and the command never
    // carries both. An id of 0 or less leaves x and y as the place to guard.
    if (guardedID > 0) x = y = 0;
    int32_t ids[1] = {id};
    return player_CommandGuard(Team(), 1, ids, guardedID, x, y, mode, queue, kUser);
}
int c3_GroupGuard(int group, int guardedID, int x, int y, int mode, int queue) {
    if (!c3_CanIssue() || guardedID >= PLAYER_FIRST_LOCAL_ID) return 0;
    int32_t all[PLAYER_COMMAND_IDS], ids[PLAYER_COMMAND_IDS];
    int n = 0, count = c3_GetGroupIDs(group, all, 1);
    // The guarded unit may itself be in the group and must not be told to guard itself. If it was
    // the only unit, the list is empty and nothing is sent.
    for (int i = 0; i < count; i++)
        if (all[i] != guardedID) ids[n++] = all[i];
    if (n == 0) return 0;
    if (guardedID > 0) x = y = 0;
    return player_CommandGuard(Team(), n, ids, guardedID, x, y, mode, queue, kUser) ? n : 0;
}
// Each unit guards the cell it stands on, one command each.
int c3_GroupDefend(int group, int excludedID, int mode, int queue) {
    if (!c3_CanIssue()) return 0;
    int32_t ids[PLAYER_COMMAND_IDS];
    // One command can carry only one cell, so units standing apart can't share it. The return
    // value therefore counts the commands accepted one by one, and may lie between 0 and the
    // group's size.
    int n = 0, count = c3_GetGroupIDs(group, ids, 1);
    for (int i = 0; i < count; i++) {
        DCB* d = dcbs_GetDCBByID(ids[i]);
        if (!d || ids[i] == excludedID) continue;
        int32_t one[1] = {ids[i]};
        n += player_CommandGuard(Team(), 1, one, 0, d->x >> 16, d->y >> 16, mode, queue, kUser) != 0;
    }
    return n;
}

int c3_CommandStandFirm(int id, int queue) {
    if (!c3_CanIssue() || !Named(id)) return 0;
    int32_t ids[1] = {id};
    return player_CommandStandFirm(Team(), 1, ids, queue, kUser);
}
int c3_GroupStandFirm(int group, int queue) {
    int32_t ids[PLAYER_COMMAND_IDS];
    int n = c3_GetGroupIDs(group, ids, 1);
    if (!c3_CanIssue() || n == 0) return 0;
    return player_CommandStandFirm(Team(), n, ids, queue, kUser) ? n : 0;
}

int c3_CommandPatrol(int id, int x, int y, int queue) {
    if (!c3_CanIssue() || !Named(id)) return 0;
    int32_t ids[1] = {id};
    return player_CommandPatrol(Team(), 1, ids, x, y, 0, Formation(), queue, kUser);
}
int c3_GroupPatrol(int group, int x, int y, int queue) {
    int32_t ids[PLAYER_COMMAND_IDS];
    int n = c3_GetGroupIDs(group, ids, 1);
    if (!c3_CanIssue() || n == 0) return 0;
    return player_CommandPatrol(Team(), n, ids, x, y, 0, Formation(), queue, kUser) ? n : 0;
}

int c3_CommandRepairBuilding(DCB* object) {
    if (!c3_CanIssue() || !c3_IsCommandable(object)) return 0;
    return player_CommandRepairBuilding(Team(), object->id, kUser);
}
int c3_CommandDestroyBuilding(DCB* object) {
    if (!c3_CanIssue() || !c3_IsCommandable(object)) return 0;
    return player_CommandDestroyBuilding(Team(), object->id, kUser);
}

int c3_CommandKnightUnit(DCB* object) {
    if (!c3_CanIssue() || !c3_IsCommandable(object)) return 0;
    DCB* a = c3_GetKnight(0);
    DCB* b = c3_GetKnight(1);
    // Both places are held while two live knights are, neither of them dying.
    if (a && b && !Dying(a) && !Dying(b)) return 0;
    return player_CommandKnightUnit(Team(), object->id, kUser);
}

int c3_CommandUpgrade(DCB* object, int upgrade) {
    if (!c3_CanIssue() || !c3_IsCommandable(object)) return 0;
    return player_CommandUpgrade(Team(), object->id, upgrade, kUser);
}

int c3_CommandTrain(DCB* building, int definition) {
    if (!c3_CanIssue() || !c3_IsCommandable(building)) return 0;
    return player_CommandBuild(Team(), building->id, definition, 0, 0, 0, 0, kUser);
}

int c3_CommandCancelBuildQueue(DCB* building, int entry) {
    if (!c3_CanIssue() || !c3_IsCommandable(building) || entry < 0) return 0;
    return player_CommandCancelBuildQueue(Team(), building->id, entry, kUser);
}

int c3_CommandCancel(int id) {
    if (!c3_CanIssue() || !Named(id) || id >= PLAYER_FIRST_LOCAL_ID) return 0;
    return player_CommandCancel(Team(), id, kUser);
}

int c3_CommandSpecial(int id, int slot, int targetID, int queue) {
    // A target of 0 is let through: c3_UseAbility sends it for spells that need no object picked
    // by the player.
    if (!c3_CanIssue() || !Named(id) || targetID >= PLAYER_FIRST_LOCAL_ID) return 0;
    return player_CommandSpecial(Team(), id, slot, targetID, queue, kUser);
}

int c3_CommandPingMap(int x, int y) {
    if (!c3_CanIssue()) return 0;
    return player_CommandPingMap(Team(), x, y, kUser);
}

int c3_CommandSkipCinematic(void) {
    if (!c3_CanIssue()) return 0;
    return player_CommandSkipCinematic(Team(), kUser);
}

int c3_RequestAlliance(int team, int state) {
    const MissionSetup* s = missionsetup_Get();
    // The mission may lock the alliances as they were set up.
    if (!c3_CanIssue() || (s && (s->flags & 0x2))) return 0;
    return player_CommandAllianceRequest(Team(), team, state, kUser);
}

// ---------------------------------------------------------------------------
// Abilities

namespace {

// The refusal lines of the ability check: reason, text, game message (0: none).
struct Refusal {
    int reason, text, message;
};
// Each reason appears once, so the order of rows does not matter. A reason without a row, such as
// 8, is refused silently. Reason 15 posts text 1774 and plays game message 66, while reason 7
// posts text 1769 with no speech.
constexpr Refusal kRefusals[] = {
    {4, 1766, 62},  {5, 1767, 62},  {6, 1768, 62}, {13, 1772, 62}, {14, 1773, 62}, {16, 1775, 62}, {17, 1776, 62},
    {18, 1777, 62}, {19, 1778, 62}, {7, 1769, 0},  {9, 1770, 0},   {10, 1771, 0},  {20, 1779, 0},  {15, 1774, 66},
};

// Looks at the first two buff places only, and compares spell pointers, not ids. The caller must
// have made sure that caster->extra exists.
int CarriesActive(const DCB* caster, const Spell* spell) {
    for (int i = 0; i < 2 && i < DCBS_BUFFS; i++)
        if (caster->extra->buffs[i].spell == spell) return 1;
    return 0;
}

}  // namespace

void c3_ReportSpellRefusal(const DCB* caster, const Spell* spell, int reason) {
    // Only the local player's own casters are spoken for; a refusal for another team's unit would
    // mean nothing on this screen.
    if (!caster || !dcbs_HasOwnState(caster) || caster->extra->team != Team()) return;
    if (spell && spell->typeID == kSpellKindActiveEffect && CarriesActive(caster, spell)) {
        // Already under the spell: only a bad target is said, and as that.
        if (reason == 4) OwnTeamLine(C3_TEXT_SPELL_ACTIVE, 62);
        return;
    }
    for (const Refusal& r : kRefusals)
        if (r.reason == reason) {
            OwnTeamLine(r.text, r.message);
            return;
        }
}

// Returns 0 when the cast may go ahead, otherwise the reason, which has then already been told to
// the player. A missing caster or spell is the exception: both return early without a line. With
// no target given, the spell's own choice of target is tested.
int c3_CheckSpellTarget(DCB* caster, int slot, DCB* target) {
    if (!Own(caster)) return C3_SPELL_NO_CASTER;
    const Spell* spell = spell_GetResolvedSpell(caster, slot);
    if (!spell) return C3_SPELL_NO_SPELL;
    int reason;
    if (!target) target = spell_ResolveTarget(caster, spell, nullptr);
    if (!target)
        reason = C3_SPELL_NO_TARGET;
    else
        reason = spell_ValidateTarget(caster, spell, target);
    if (reason != 0) c3_ReportSpellRefusal(caster, spell, reason);
    return reason;
}

int c3_UseAbility(int slot, int queue) {
    DCB* caster = Focus();
    if (!c3_CanIssue() || !Own(caster) || !c3_IsCommandable(caster) || slot < 0 || slot > 3) return 0;
    const Spell* spell = spell_GetResolvedSpell(caster, slot);
    if (!spell) return 0;
    // Readiness counts differently in the two branches. A spell that needs an object may open
    // targeting while not ready, provided the order is to be queued. A spell without one must be
    // ready even when queued.
    int ready = spell_IsSpellSlotReady(caster, slot);
    if (spell->targetID == kSpellTargetObject) {
        if (!ready && !queue) return 0;
        c3_BeginTargeting(C3_TARGET_ABILITY0 + slot, 1, caster);
        c3_SetCastWithAll(0);
        // Targeting has begun but no command is out yet; here, unlike in c3_UseItem, that is
        // reported as success.
        return 1;
    }
    // Readiness is tested first, so pressing an ability that is not ready brings up no refusal
    // line.
    if (!ready || c3_CheckSpellTarget(caster, slot, nullptr) != 0) return 0;
    return c3_CommandSpecial(caster->id, slot, 0, queue);
}

// ---------------------------------------------------------------------------
// The default order

static int Ground(int cellX, int cellY, int queue) {
    DCB* focus = Focus();
    // With a building in focus the click sets its rally point, and the wrapper plays the sound for
    // it. Marker and voice below belong to moving units, and come only after the order has been
    // accepted.
    if (IsBuilding(focus)) return c3_CommandSetRallyPoint(focus, 0, cellX, cellY);
    if (!c3_GroupMoveTo(C3_GROUP_SELECTION, cellX, cellY, queue)) return 0;
    c3_SpawnClickMarker(1, nullptr, (float)cellX, (float)cellY);
    RandomVoice(kVoiceAcknowledge);
    return 1;
}

static int OnTarget(DCB* target, int queue) {
    DCB* focus = Focus();
    // The order of the cases decides the command. The ground item and the mine are known by
    // definition and come before any question of ownership. Hostility is tested before IsUnit, so
    // an enemy unit is attacked, and only a unit that is not hostile is guarded.
    int def = target->def ? target->def->id : 0;
    int ordered = 0;
    if (def == kDefGroundItem) {
        ordered = c3_GroupPickupItem(C3_GROUP_SELECTION, target->id, queue);
    } else if (def == C3_DEF_PLAT_MINE) {
        // Passes the object's id with an empty cell, so the rally point is tied to the mine and
        // not to a place on the map.
        if (IsBuilding(focus)) return c3_CommandSetRallyPoint(focus, target->id, 0, 0);
        ordered = c3_GroupHarvest(C3_GROUP_SELECTION, target->id, queue);
    } else if (Own(target) && target->extra->team == Team() && (target->def->attrib & OBJDEF_BASE_BUILDING)) {
        ordered = c3_GroupHarvest(C3_GROUP_SELECTION, target->id, queue);
    } else if (Own(target) && teammgr_GetRelation(Team(), target->extra->team) == ATTITUDE_HOSTILE) {
        // A focused building gives no attack order by a default click, even if units are selected
        // along with it.
        if (IsBuilding(focus)) return 0;
        if (!c3_GroupAttack(C3_GROUP_SELECTION, target->id, queue)) return 0;
        c3_SpawnClickMarker(2, target, 0.0f, 0.0f);
        RandomVoice(kVoiceEngage);
        return 1;
    } else if (IsUnit(target)) {
        if (IsBuilding(focus)) return c3_CommandSetRallyPoint(focus, target->id, 0, 0);
        ordered = c3_GroupGuard(C3_GROUP_SELECTION, target->id, 0, 0, kGuardPoint, queue);
    } else {
        if (IsBuilding(focus)) return 0;
        if (!c3_GroupGuard(C3_GROUP_SELECTION, target->id, 0, 0, kGuardBuilding, queue)) return 0;
        c3_SpawnClickMarker(3, target, 0.0f, 0.0f);
        RandomVoice(kVoiceEngage);
        return 1;
    }
    // Picking up, harvesting and guarding a unit end here with the acknowledging voice. Attacking
    // and guarding a building have returned above with the engaging one.
    if (!ordered) return 0;
    c3_SpawnClickMarker(3, target, 0.0f, 0.0f);
    RandomVoice(kVoiceAcknowledge);
    return 1;
}

// Settles what was clicked, then hands over to OnTarget or Ground. A target passed in is used
// without picking; otherwise the object under the screen point is looked up. A click that meets
// neither a usable object nor the ground gives no order.
int c3_IssueDefaultCommand(int x, int y, int queue, DCB* target) {
    if (!c3_CanIssue() || groupmgr_GetSelectionCount() == 0) return 0;
    if (!target) c3_PickDCBAt(&target, x, y, 1);
    // An object of this machine alone, or one not shown, is no target: the
    // click goes to the ground under it.
    if (target && (!c3_IsCommandable(target) || target->fade == 0.0f)) target = nullptr;
    // Ground items are tested on their own, ahead of the general rule, because that rule would
    // turn them away for their kind or for DCBF_NO_COLLISION.
    if (target && target->def && target->def->id == kDefGroundItem && !Dying(target)) return OnTarget(target, queue);
    // Whatever fails this test, such as a dying unit, is treated as if it were not there, and the
    // selection walks to the ground at that point.
    if (target && !Dying(target) && !(target->flags & DCBF_NO_COLLISION) &&
        (IsUnit(target) || IsBuilding(target) || (target->def && target->def->id == C3_DEF_PLAT_MINE)))
        return OnTarget(target, queue);
    int cx = 0, cy = 0;
    if (!c3_PickGroundPoint(x, y, &cx, &cy)) return 0;
    return Ground(cx, cy, queue);
}

// For callers that already have a cell: nothing is picked, so the result is a move or a rally
// point, even where an enemy stands on that cell.
int c3_IssueDefaultCommandAtCell(int cellX, int cellY, int queue) {
    if (!c3_CanIssue() || groupmgr_GetSelectionCount() == 0) return 0;
    return Ground(cellX, cellY, queue);
}

// ---------------------------------------------------------------------------
// Placing from the build tree

// The build tree of the local faction: the tree whose buildings are of the
// local player's faction, and its index.
const BuildTreeSlot* c3_GetLocalBuildTree(int* index) {
    // One building of the local faction is enough to identify a tree, and the first such tree
    // wins. The index is written only on success, so a caller must test the returned pointer
    // before relying on it.
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        for (int s = 0; slots && s < BUILDTREE_SLOTS; s++)
            if (slots[s].building && slots[s].building->mega_faction == c3_GetLocalFaction()) {
                *index = f;
                return slots;
            }
    }
    return nullptr;
}

// Runs the checks in a fixed order: mission restriction, availability, then cost. The first that
// fails gives the only red line. Nothing is ordered or paid for here; success just puts the cursor
// into placement.
int c3_PlaceFromBuildTree(int row) {
    int faction = 0;
    const BuildTreeSlot* slots = c3_GetLocalBuildTree(&faction);
    if (!slots || row < 0 || row >= BUILDTREE_SLOTS) return 0;
    const ObjDef* def = slots[row].building;
    if (!def || def->type != OBJDEF_TYPE_BUILDING) return 0;
    int team = Team();
    const TeamRestrictions* restrictions = teammgr_GetBuildRestrictions();
    // Each faction has a mask with one bit per row: row 3 is barred when bit value 8 is set. The
    // faction is checked against TEAM_BUILD_FACTIONS first, as a tree beyond that count has no
    // mask to read.
    if (restrictions && faction < TEAM_BUILD_FACTIONS && (restrictions->buildingMasks[faction] & (1u << row))) {
        RedLine(C3_TEXT_BUILD_DISABLED, def->name);
        return 0;
    }
    if (!dcb_CanTeamBuildUnit(team, def, dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING))) {
        RedLine(C3_TEXT_NOT_AVAILABLE, def->name);
        return 0;
    }
    const TeamRecord* record = teammgr_GetTeam(team);
    // Having exactly the cost is enough: 500 plat pays for a building of 500, while 499 does not.
    // A team without a record is treated as unable to pay.
    if (!record || record->plat < def->cost) {
        // The spoken reminder is this machine's own: the C library's generator.
        sound_PlayGameMessage((rand() & 1) ? 8 : 7);
        RedLine(C3_TEXT_NOT_ENOUGH_PLAT, nullptr);
        return 0;
    }
    c3_BeginBuildingPlacement(def);
    // Reads the cursor mode back, so the caller gets 1 only if placement has really begun.
    return c3_GetCursorMode() == C3_MODE_PLACE_BUILDING;
}
