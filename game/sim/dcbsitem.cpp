// Items, team changes and single-object controls (see dcbsitem.h).
//
// Everything that changes simulation state here draws only from stream 1
// and walks partitions in slot order. What is only seen or heard (sounds,
// HUD refreshes, the full-inventory line) goes to this machine's interface
// and is never read back.
#include "game/sim/dcbsitem.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "game/sim/aifunc.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/imports.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/path.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modelmgr.h"
#include "shared/world/modelquery.h"

namespace {

// Moves items between carriers' slots and ground objects, and applies team, selection and script
// changes to single objects. An Equipment has one owning slot at a time: dropping finds a
// neighbouring cell, creates a ground object there and hands it the pointer, and picking up moves
// the pointer back or merges its charges into a held stack and frees it. The old slot is cleared
// only once the new owner has the item, so a failed drop or pick-up loses nothing. Most entry
// points first require dcbs_HasOwnState, because they work on the object's extra block.
constexpr int kDropDX[DCBS_DROP_DIRECTIONS] = {0, 1, 1, 1, 0, -1, -1, -1};
// Read in pairs with kDropDX: direction 0 is (0, 1), direction 2 is (1, 0), direction 5 is (-1,
// -1).
constexpr int kDropDY[DCBS_DROP_DIRECTIONS] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kItemHUDWindow = 4;
constexpr int kSelectionHUDWindow = 5;
constexpr int kGroundItemVisualType = 8;
constexpr int kSystemMessageKind = 7;
constexpr int kReadyVoice = 6;
constexpr int kAcknowledgeState = 28;
constexpr int kSelectHighlightFrames = 512;
constexpr int kSpawnSwitchSound = 15;
constexpr int kSpawnSwitchAlert = 1;
constexpr int kScriptAnimationExtension = 4;
constexpr int kScriptAnimationHold = 5;
constexpr const char* kItemSoundFolder = "audio\\items";
constexpr int kHeroClasses = 15;  // classes 1..15, flag bit (class - 1)
// Fifteen low bits, 0x7FFF; higher bits of useFlags play no part in the class test.
constexpr uint32_t kHeroClassFlags = (1u << kHeroClasses) - 1;

// Turns 16.16 fixed point into cells and keeps the fraction: 0x18000 gives 1.5.
float CellCentre(int32_t v) { return (float)v / 65536.0f; }

void RefreshItemsIfFocus(const DCB* unit) {
    if (simimports_Get()->isFocus(unit)) simimports_Get()->refreshHUDWindow(kItemHUDWindow);
}

// The pick-up and put-down sounds are named after the item's cursor.
void PlayItemSound(const Equipment* item, const DCB* at, const char* suffix) {
    if (!item || !path_IsSafeRelative(item->cursorName)) return;
    // The longest addition, "_putdown.mp3", takes 12 characters plus the terminator, so 16 extra
    // bytes hold it.
    char file[sizeof item->cursorName + 16];
    str_SafeSprintf(file, (int)sizeof file, "%s_%s.mp3", item->cursorName, suffix);
    simimports_Get()->playSound(file, CellCentre(at->x), CellCentre(at->y), 0, kItemSoundFolder, SIM_SOUND_EFFECTS,
                                0.0f, 1);
}

// A localised text that exists, else null.
const char* FoundText(int id) {
    if (id == 0) return nullptr;
    const char* raw = text_GetRawText(id);
    return raw && raw[0] ? text_GetText(id) : nullptr;
}

// The item's own text comes first; the spell's text is tried only when textID is 0. An item whose
// textID has no text therefore falls back to its plain name, not to the spell.
void GroundItemName(const Equipment* item, char* out, int size) {
    const char* text = nullptr;
    if (item->textID != 0) {
        text = FoundText(item->textID);
    } else {
        const Spell* s = spells_GetSpellByID(item->activateSpellID);
        if (s && s->id != 1) text = FoundText(s->textID);
    }
    str_SafeCopy(out, text ? text : item->name, size);
}

// Charges added without overflow; unlimited (-1) on either side stays unlimited.
int32_t AddCharges(int32_t held, int32_t added) {
    if (held == -1 || added == -1) return -1;
    // Summed in 64 bits so the cap can be tested: INT32_MAX held plus 5 stays INT32_MAX. A
    // negative addition counts as 0.
    int64_t sum = (int64_t)held + (added > 0 ? added : 0);
    return sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
}

// Puts a carried item on the ground next to the carrier; 1 when it went.
int PutDown(DCB* carrier, Equipment*& slot) {
    int32_t x = carrier->x >> 16, y = carrier->y >> 16;
    if (!dcbs_FindDropCell(&x, &y, carrier->extra->team)) return 0;
    if (!dcbs_CreateItemInWorld(x, y, slot)) return 0;
    // The sound reads the item through the slot, so it must come before the slot is cleared. The
    // ground object owns the item from here on.
    PlayItemSound(slot, carrier, "putdown");
    slot = nullptr;
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Using, dropping and picking up

int dcbs_MayUseItem(const DCB* u, const Equipment* item) {
    if (!item || !u || !u->def) return 0;
    uint32_t classes = item->useFlags & kHeroClassFlags;
    // An item open to all fifteen classes passes before the unit's class is looked at, so even a
    // unit with class 0 may use it.
    if (classes == kHeroClassFlags) return 1;
    int c = u->def->charclass;
    // Class 3 needs bit 2, value 4. The range test comes first because the shift is undefined for
    // a negative count.
    return c >= 1 && c <= kHeroClasses && (classes & (1u << (c - 1))) != 0;
}

int dcbs_UseItem(DCB* u) {
    if (!dcbs_HasOwnState(u)) return 0;
    DCBExtra* e = u->extra;
    DCB* target = dcbs_GetDCBByID(e->command.target);
    if (!target) return 0;
    // Here command.param holds the item's id and command.target the object to cast on. Spent items
    // and items without a spell are skipped, so a later slot with the same id can still serve.
    for (Equipment*& item : e->items) {
        if (!item || item->charges == 0 || item->activateSpellID == SPELL_ID_NONE || item->id != e->command.param)
            continue;
        if (!dcbs_MayUseItem(u, item)) return 0;
        if (!spell_CastSpellOnTarget(u, item->activateSpellID, target)) return 0;
        // A charge is spent only after the cast succeeded; -1 means unlimited and is never counted
        // down.
        if (item->charges != -1) item->charges--;
        // At 0 charges an item with effects stays in its slot; one without is freed. The loop
        // variable is a reference, so setting it to null empties the slot itself.
        if (item->charges == 0 && !equipment_HasEffects(item)) {
            equipment_FreeItem(item);
            item = nullptr;
        }
        RefreshItemsIfFocus(u);
        return 1;
    }
    return 0;
}

int dcbs_DropItem(DCB* u) {
    if (!dcbs_HasOwnState(u)) return 0;
    DCBExtra* e = u->extra;
    for (Equipment*& item : e->items) {
        // For a drop, command.target is the item's id. If putting it down fails, the search goes
        // on to another slot with the same id.
        if (!item || item->id != e->command.target) continue;
        if (PutDown(u, item)) {
            RefreshItemsIfFocus(u);
            return 1;
        }
    }
    return 0;
}

// An item that finds no cell, or whose ground object can't be made, stays with the carrier.
void dcbs_DropAllItems(DCB* r) {
    if (!dcbs_HasOwnState(r)) return;
    for (Equipment*& item : r->extra->items)
        if (item) PutDown(r, item);
}

int dcbs_PickupItem(DCB* u, DCB* g) {
    // Only ground items give their item away: any other object named by a
    // command keeps what it carries.
    if (!dcbs_HasOwnState(g) || !g->def || g->def->id != OBJDEF_ID_GROUND_ITEM || !g->extra->items[0]) return 0;
    if ((g->flags & DCBF_DYING) || !dcb_IsKnightCandidate(u)) return 0;
    DCBExtra* e = u->extra;
    Equipment*& ground = g->extra->items[0];
    if (!dcbs_MayUseItem(u, ground)) return 0;
    // finderTeams of 0 means that no team has been credited with this item yet.
    bool uncounted = ground->finderTeams == 0;
    // A stack is the first held item with the same id, a spell and counted charges; 3 held plus 2
    // found gives 5. An unlimited held item is passed over, but an unlimited ground item makes the
    // stack unlimited.
    Equipment** stack = nullptr;
    for (Equipment*& held : e->items)
        if (!stack && held && held->id == ground->id && held->activateSpellID != SPELL_ID_NONE && held->charges != -1)
            stack = &held;
    if (stack) {
        (*stack)->charges = AddCharges((*stack)->charges, ground->charges);
        if (uncounted) teammgr_AddItemFoundStat(u, 1);
        PlayItemSound(ground, u, "pickup");
        equipment_FreeItem(ground);
        ground = nullptr;
    } else {
        Equipment** empty = nullptr;
        for (Equipment*& held : e->items)
            if (!empty && !held) empty = &held;
        // Reached only when no stack fits, so a full inventory can still take charges. The ground
        // object is left untouched.
        if (!empty) {
            if (e->team == dcbs_GetLocalTeam())
                simimports_Get()->addMessageLine(text_GetTextOr(TEXT_INVENTORY_FULL_ID, "Your inventory is full."),
                                                 kSystemMessageKind, 0);
            return 0;
        }
        *empty = ground;
        // Clears the ground slot before g is killed or removed below, so the item has a single
        // owner by then.
        ground = nullptr;
        // The finder's bit, 8 for team 3, travels with the item, so dropping it and picking it up
        // again doesn't count a second find.
        if (uncounted) {
            teammgr_AddItemFoundStat(u, 1);
            (*empty)->finderTeams |= 1u << (e->team & 31);
        }
        PlayItemSound(*empty, u, "pickup");
    }
    // A chest the map placed shows its own model and breaks open; a dropped
    // item shows the item and simply goes.
    if (g->def->modelID != MODELDATA_NONE && g->modelID == g->def->modelID) {
        dcb_FacePoint(g, u->x, u->y);
        dcbs_KillDCB(g, 0);
        if (g->extra->aiFunc) g->extra->baseFrame = 1;
    } else {
        dcbs_RemoveDCB(g);
    }
    RefreshItemsIfFocus(u);
    return 1;
}

// Takes ownership of item only when it returns 1; on 0 the caller still owns it. That is why every
// check that can fail comes before the slot is assigned.
int dcbs_CreateItemInWorld(int x, int y, Equipment* item) {
    if (!item) return 0;
    const VisualItem* visual = equipment_GetVisualItemByID(item->visualItemID);
    if (!visual) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_CreateItemInWorld", "Failed to find model for ground item");
        return 0;
    }
    if (visual->modelID == MODELDATA_NONE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_CreateItemInWorld", "Item references no model, can't create item");
        return 0;
    }
    const ObjDef* def = objdef_GetObjDefByID(OBJDEF_ID_GROUND_ITEM);
    if (!def) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_CreateItemInWorld",
                       "Unable to find the equipment def for ground items");
        return 0;
    }
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    GroundItemName(item, p.name, DCBS_NAME);
    // Half a cell is added to reach the middle: cell 12 becomes 12.5.
    p.x = (float)x + 0.5f;
    p.y = (float)y + 0.5f;
    p.level = 1;
    DCB* g = dcbs_CreateNewDCB(def, &p, 1.0f);
    if (!g || !dcbs_HasOwnState(g)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbs_CreateItemInWorld", "Unable to create dcb for ground items");
        if (g) dcbs_RemoveDCB(g);
        return 0;
    }
    Equipment*& slot = g->extra->items[0];
    // Creation may already have filled the slot; that item is freed, as overwriting the pointer
    // would leak it.
    if (slot) equipment_FreeItem(slot);
    slot = item;
    // The definition's own visual is replaced by the item's model. dcbs_PickupItem later compares
    // modelID with the definition's to tell a dropped item from a placed chest.
    gblock_Clear(dcbs_GetVisual(g));
    gblock_Set(dcbs_GetVisual(g), visual->modelID, kGroundItemVisualType, 1);
    g->modelID = modelquery_Resolve(visual->modelID);
    if (modelquery_HasModel(g->modelID)) g->emitterBone = modelquery_FindBone(g->modelID, "Emitter_1");
    simimports_Get()->refreshHUDWindow(kItemHUDWindow);
    simimports_Get()->visualChanged(g);
    return 1;
}

void dcbs_RemoveItem(DCB* o, const Equipment* item) {
    if (!dcbs_HasOwnState(o) || !item) return;
    for (Equipment*& held : o->extra->items)
        if (held && held->id == item->id) {
            equipment_FreeItem(held);
            held = nullptr;
            // Only the first match goes. Returning at once also matters because item may be the
            // very object just freed, and another turn of the loop would read its id.
            return;
        }
}

void dcbs_AddItemCharges(DCB* o, int slot, const Equipment* item) {
    if (!dcbs_HasOwnState(o) || !item || slot < 0 || slot >= DCBS_ITEMS || !o->extra->items[slot]) return;
    Equipment* held = o->extra->items[slot];
    held->charges = AddCharges(held->charges, item->charges);
}

// ---------------------------------------------------------------------------
// Drop cells

int dcbs_IsDropCellFree(int d, int32_t* x, int32_t* y, int team) {
    // With a valid direction, x and y are moved before any test and stay moved on refusal, so
    // dcbs_FindDropCell passes copies.
    if (!x || !y || d < 0 || d >= DCBS_DROP_DIRECTIONS) return 0;
    *x += kDropDX[d];
    *y += kDropDY[d];
    int32_t cx = *x, cy = *y;
    CostMapContainer* c = costmapserver_Get();
    int width = c && c->initialised ? c->width : dcbmap_GetWidth();
    int height = c && c->initialised ? c->height : dcbmap_GetHeight();
    // Nothing goes outside the map (or, without one, below cell 0).
    if (cx < 0 || cy < 0 || (width > 0 && cx >= width) || (height > 0 && cy >= height)) return 0;
    if (c && c->initialised) {
        const uint8_t* layer = costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
        if (layer && layer[((size_t)cy << c->shift) + (size_t)cx] == COSTMAP_BLOCKED) return 0;
    }
    // The bounds above may come from the cost map, so the object map's own size is checked before
    // it is read.
    if (cx < dcbmap_GetWidth() && cy < dcbmap_GetHeight()) {
        const DCB* occupant = dcbmap_GetDCBInSquare(cx, cy, MOVETYPE_GROUND);
        if (occupant && occupant->extra) {
            int other = occupant->extra->team;
            int attitude = teammgr_GetRelation(team, other);
            const TeamRecord* own = teammgr_GetTeam(team);
            bool player = own && own->controller == TEAM_CONTROLLER_PLAYER;
            // A neutral occupant always refuses the cell. An ally from another team refuses it
            // unless the dropping team is player-controlled; the team's own units and other
            // attitudes pass.
            if (attitude == ATTITUDE_NEUTRAL) return 0;
            if (attitude == ATTITUDE_ALLIED && other != team && !player) return 0;
        }
    }
    bool prop = false;
    dcbs_ForEach(OBJDEF_TYPE_PROP, [&](DCB* r) {
        if ((r->x >> 16) == cx && (r->y >> 16) == cy) prop = true;
    });
    return prop ? 0 : 1;
}

/*
==================
dcbs_FindDropCell

The eight directions are tried in a random order: each draw of stream 1
picks one of the directions not yet tried, counted in direction order, and
every try starts from the same cell. Only the draws needed are taken.
==================
*/
int dcbs_FindDropCell(int32_t* x, int32_t* y, int team) {
    if (!x || !y) return 0;
    bool tried[DCBS_DROP_DIRECTIONS] = {};
    for (int k = DCBS_DROP_DIRECTIONS - 1; k >= 0; k--) {
        int r = rand_Rand(1);
        // Scales the draw to the k + 1 directions left. On the first try 32768 * 8 / 65535 is 4,
        // so the fifth untried direction, index 4, is taken; a draw of 65535 would give 8 and is
        // capped at k.
        int n = r * (k + 1) / 65535;
        n = (n < k ? n : k) + 1;
        int d = 0;
        // Needs no upper bound: k + 1 directions are untried and n is at most k + 1.
        for (;; d++) {
            if (!tried[d] && --n == 0) break;
        }
        tried[d] = true;
        int32_t cx = *x, cy = *y;
        if (dcbs_IsDropCellFree(d, &cx, &cy, team)) {
            *x = cx;
            *y = cy;
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Team changes and object controls

void dcbs_ChangeTeam(DCB* o, int team) {
    if (!dcbs_HasOwnState(o) || !teammgr_IsValidTeamIndex(team) || o->extra->team == team) return;
    // The queue is emptied while the building still has its old team, so the refunds go to that
    // team and not to the new one.
    if (o->kind == OBJDEF_TYPE_BUILDING) dcbs_EmptyBuildQueue(o);
    aifunc_ClearCommands(o);
    dcbs_ClearTargetLinks(o);
    // dcb_SetTeam also takes the object out of this machine's groups.
    dcb_SetTeam(o, team);
}

void dcbs_RefreshBuildTreeSlots(void) {
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [](DCB* r) {
        if (dcbs_HasOwnState(r) && r->def) dcbs_SetBuildTreeSlot(r);
    });
}

void dcbs_PlayAcknowledge(DCB* o, int voice, int animation) {
    // voice is only a switch: 0 suppresses the animation as well as the sound, and other values
    // all play the same voice.
    if (!dcbs_HasOwnState(o) || !voice) return;
    if (dcbs_IsOnLocalTeam(o)) simimports_Get()->playUnitSound(o, kReadyVoice, 0);
    if (animation) gblock_SetTrackState(dcbs_GetVisual(o), 0, kAcknowledgeState, 0, 0.25f);
}

// Mode 0 starts a 512-frame highlight countdown and mode 1 selects the object in this machine's
// interface; other values only store the style.
void dcbs_SetSelectMode(DCB* o, int mode) {
    if (!dcbs_HasOwnState(o)) return;
    o->extra->highlightStyle = (uint8_t)mode;
    if (mode == 0) {
        o->extra->highlightCountdown = kSelectHighlightFrames;
    } else if (mode == 1) {
        simimports_Get()->selectObject(o);
        simimports_Get()->refreshHUDWindow(kSelectionHUDWindow);
    }
}

int dcbs_ScriptAnimationName(const char* name, char* out, size_t outSize) {
    if (!out || outSize == 0) return 0;
    out[0] = 0;
    if (!name || !path_IsSafeRelative(name)) return 0;
    size_t n = strnlen(name, PATH_SIZE);
    // Cuts the last four characters whatever they are, so "idle.abc" gives "idle". A name of four
    // or fewer is refused as nothing would remain, and the base needs room for its terminator: 12
    // characters need at least 9 bytes of output.
    if (n <= (size_t)kScriptAnimationExtension || n >= PATH_SIZE || n - kScriptAnimationExtension >= outSize) return 0;
    memcpy(out, name, n - kScriptAnimationExtension);
    out[n - kScriptAnimationExtension] = 0;
    return 1;
}

void dcbs_PlayScriptAnimation(DCB* o, const char* name, int frames) {
    if (!dcbs_HasOwnState(o) || !modelquery_HasModel(o->modelID)) return;
    char base[PATH_SIZE];
    if (!dcbs_ScriptAnimationName(name, base, sizeof base)) return;
    // An unknown animation leaves the countdown alone. Otherwise 30 frames set it to 35, and 0
    // frames leaves it as it is.
    if (!animcontrol_GetAnimation(base)) return;
    // The animation layer loops it without a completion check; the action
    // countdown ends it through the per-frame step on every machine.
    if (frames != 0) o->extra->actionCountdown = frames + kScriptAnimationHold;
}

void dcbs_HoldTaggedUnits(int tag) {
    if (tag <= 0) return;  // 0 is an unset tag, not a tag every untagged unit has
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [tag](DCB* r) {
        if (!dcbs_HasOwnState(r)) return;
        for (uint8_t t : r->extra->scriptTags)
            if (t == tag) {
                r->flags |= DCBF_HELD;
                // Leaves only the callback for this object; the walk goes on to the others.
                return;
            }
    });
}

void dcbs_SwitchToSpawnOnDeath(DCB* o, int team) {
    if (!dcbs_HasOwnState(o) || !o->def || o->def->spawnonDeathID == OBJDEF_ID_NONE) return;
    dcbs_ChangeDCBDef(o, o->def->spawnonDeathID, 1, 1);
    // The definition changes whatever the team; team only decides whether this machine plays the
    // sound and posts the alert.
    if (team == dcbs_GetLocalTeam()) {
        simimports_Get()->playBuildingSound(o, kSpawnSwitchSound);
        simimports_Get()->postAlert(kSpawnSwitchAlert, CellCentre(o->x), CellCentre(o->y), 0, 0);
    }
}
