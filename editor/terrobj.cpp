/*
Placed objects (see terrobj.h).

Placing takes the object tool's entry of the definition (objtype.h): its
footprint, exchanged by the placement rotation, must find free ground on
the map, or with Overwrite Objects the objects in the way are removed first
(an object of the same definition on exactly that rectangle stays, and
then nothing is placed). Each type has its limit; the random options draw
from stream 0, which serves only what the editor shows and writes, never
the simulation.

Every edit records the undo entries that reverse it: a placement kind 4
(slot), a removal kind 5 (position, definition, a marker's effect and
offset), selection kinds 6, 7 and 8, a turn kind 9, a move kind 10 (whose
reversal records nothing: a move has no redo) and a property kind 12. The
reversals are installed here. A move, and the properties that touch a
marker's effect, restart that effect (objvisual.h).

The object map marks a cell 1 per covering footprint. An object keeps the
rectangle it marked and its cost-grid rectangle; clearing clears exactly
those, so footprints that differ by rotation never leave cells behind.
*/
#include "editor/terrobj.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/costmapwnd.h"
#include "editor/objectwnd.h"
#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/objvisual.h"
#include "editor/teamedit.h"
#include "editor/undo.h"
#include "platform/win32/winmsgbox.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/world/terrain.h"

namespace {

// The row stride of the object map, fixed whatever the open map's size: cell (c, r) lies at r *
// kSide + c.
constexpr int kSide = TERR_OBJECT_MAP_SIDE;
constexpr int kRandomStream = 0;
constexpr int kMarkerType = OBJDEF_TYPE_MARKER;

// State shared by the functions below. The pick array holds pointers into the object slots, good
// for the first pickCount entries; pickDirty asks terrobj_BuildPickList to gather them again. The
// selection flag is as fresh as the last AfterSelectionChange.
struct TerrObjData {
    int refusal;
    int selectionFlag;
    int propertyRefreshes;
    int pickDirty;
    int pickCount;
    TerrObject* pick[TERR_OBJECT_SLOTS];
    HWND owner;
    int (*box)(HWND, const char*, const char*, UINT);
};
TerrObjData to = {0, 0, 0, 1, 0, {}, nullptr, nullptr};

int Random(void) { return rand_Rand(kRandomStream); }

// Object positions count cells, two to each unit of the terrain's width and height: a terrain 64
// wide has cells 0 to 127.
int WorldWidth(void) { return 2 * terr_GetWidth(); }
int WorldHeight(void) { return 2 * terr_GetHeight(); }

// The rectangle of w columns and d rows centred on cell (x, y).
void Footprint(int x, int y, int w, int d, int* x0, int* y0, int* x1, int* y1) {
    *x0 = x - w / 2;
    *y0 = y - d / 2;
    *x1 = *x0 + w - 1;
    *y1 = *y0 + d - 1;
}

// Fills the rectangle with both ends included and drops cells outside the array. It overwrites and
// keeps no count per cell, which is why terrobj_ClearFootprint has to mark shared cells again.
void FillObjectMap(int x0, int y0, int x1, int y1, uint16_t value) {
    uint16_t* map = terr_GetObjectMap();
    if (!map) return;
    for (int r = y0; r <= y1; r++)
        for (int c = x0; c <= x1; c++)
            if (r >= 0 && r < kSide && c >= 0 && c < kSide) map[r * kSide + c] = value;
}

// Turns degrees into a binary angle where 2^32 is a full circle, the factor being 2^32 / 360. A
// negative turn is first brought into range: -90 becomes 270, about 0xC0000000.
uint32_t AngleOfDegrees(float degrees) {
    double turns = std::fmod((double)degrees, 360.0);
    if (turns < 0) turns += 360.0;
    // The step through int64_t keeps the conversion defined when the product reaches 2^32, as it
    // can when a tiny negative remainder plus 360 rounds to 360.0; the value then wraps to 0.
    return (uint32_t)(int64_t)(turns * 11930464.711111111);
}

// The marking footprint: equal footprint values as they stand, else the
// definition's, exchanged by the object's turn.
void MarkingFootprint(const TerrObject* o, int* columns, int* rows) {
    const ObjTypeEntry* e = objtype_GetEntry(o->id);
    // A square footprint covers the same cells at every quarter turn, so no exchange is needed.
    // The entry's size wins over the one stored in the object here.
    if (e && e->footprint[0] == e->footprint[1]) {
        *columns = e->footprint[0];
        *rows = e->footprint[1];
        return;
    }
    *columns = o->footprintWidth;
    *rows = o->footprintDepth;
    terr_SwapFootprintByRotation(AngleOfDegrees(o->rotation[2]), columns, rows);
}

// With op set, marks the object's cost rectangle and remembers it in the object; with op 0, clears
// the remembered one. Marking replaces the remembered rectangle without clearing it, so a marked
// object must be cleared first, as terrobj_MoveObject does.
void SetCostBits(TerrObject* o, int op) {
    if (op) {
        int columns = 0, rows = 0;
        if (!terrobj_CostFootprint(o, &columns, &rows)) return;
        o->costX = (int)o->position[0];
        o->costY = (int)o->position[1];
        o->costColumns = columns;
        o->costRows = rows;
        // The result is kept as the marked state, so when the grid reports 0 a later clear has
        // nothing to undo.
        o->costMarked =
            costmapwnd_SetCostBits(o->definition->type, o->costX, o->costY, columns, rows, COST_FOOTPRINT, 1);
        return;
    }
    if (!o->costMarked) return;
    // The remembered rectangle is used, not one worked out from the present position, which may
    // have changed since the marking.
    costmapwnd_SetCostBits(o->definition ? o->definition->type : -1, o->costX, o->costY, o->costColumns, o->costRows,
                           COST_FOOTPRINT, 0);
    o->costMarked = 0;
}

float GroundHeight(const TerrObject* o, float x, float y) {
    // Objects whose definition floats ask the terrain for its height with water set; without a
    // definition the plain ground is taken.
    int water = o->definition && (o->definition->attrib & OBJDEF_FLOATS) ? 1 : 0;
    return terrain_GetHeight(x, y, water);
}

// Recounts over every slot and refreshes the property window, so the loops below call it once
// after their last change and not per object.
void AfterSelectionChange(void) {
    to.selectionFlag = terrobj_CountSelected() > 0;
    to.propertyRefreshes++;
    objectwnd_RefreshProperties();
}

// Message and caption ids run in steps of two from type 1: type 3 reads TERROBJ_TEXT_LIMIT + 4.
// Returns the answer of the box.
int LimitMessage(int type) {
    char text[256];
    const char* format = text_GetTextOr(TERROBJ_TEXT_LIMIT + 2 * (type - 1), "No more than %d objects may be placed.");
    // The text table's format takes exactly one number.
    int numbers = 0;
    // The format comes from a data file and goes to snprintf with one int, so it is checked first.
    // "%%" is skipped as a pair. Another conversion, or a second %d, makes the message fall back
    // to "%d", the bare limit.
    for (const char* p = format; *p; p++)
        if (*p == '%') {
            if (p[1] == '%') {
                p++;
                continue;
            }
            if (p[1] != 'd' || ++numbers > 1) format = "%d";
        }
    snprintf(text, sizeof text, format, TERROBJ_LIMITS[type]);
    const char* caption = text_GetTextOr(TERROBJ_TEXT_LIMIT_CAPTION + 2 * (type - 1), "terr");
    // An installed box function stands in for MessageBox; both get the same owner, text and icon.
    return to.box ? to.box(to.owner, text, caption, TERROBJ_ICON_EXCLAMATION)
                  : MessageBox(to.owner, text, caption, TERROBJ_ICON_EXCLAMATION);
}

// Counts from the slots themselves, so the limit check in terr_PlaceObject sees removals made just
// before it.
int CountOfType(int type) {
    int n = 0;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        if (o && o->id && o->definition && o->definition->type == type) n++;
    }
    return n;
}

// A property's turn in degrees as the marker effect takes it; a turn too
// large for a binary angle gives 0.
uint32_t MarkerAngle(float degrees) {
    double a = (double)(degrees * TERROBJ_ANGLE_PER_DEGREE);
    // The bound lies just under 2^63, past which the cast to int64_t would be undefined; a NaN
    // fails the comparison too and gives 0. The cast to 32 bits keeps the low bits, so negative
    // turns and turns past a full circle wrap.
    return std::fabs(a) < 9.0e18 ? (uint32_t)(int64_t)a : 0u;
}

// A marker's effect started again from its record, raised by its vertical
// offset and looping (objvisual.h); nothing for other objects.
void RestartMarkerEffect(const TerrObject* o, uint32_t angle) { objvisual_StartMarkerEffect(o, angle, o->voffset); }

// An undo record holds integers, so each float travels as a whole part and a fraction. ReverseMove
// reads x from p[1] and p[2], y from p[3] and p[4].
void RecordMove(int slot, float x, float y) {
    undo_Push(UNDO_MOVE_OBJECT, slot, undo_FloatWhole(x), undo_FloatFraction(x), undo_FloatWhole(y),
              undo_FloatFraction(y), 0, 0, 0, 0, 0, "");
}

// ReverseProperty reads these values back by index: team p[1], level p[2], plat p[3], group p[4],
// scale p[5] and p[6], rotation p[7] and p[8]. The order here and there must change together.
void RecordProperty(int slot, const TerrObject* o) {
    undo_Push(UNDO_OBJECT_PROPERTY, slot, o->team, o->level, o->plat, o->group[0], undo_FloatWhole(o->scale),
              undo_FloatFraction(o->scale), undo_FloatWhole(o->rotation[2]), undo_FloatFraction(o->rotation[2]), 10,
              o->name);
}

// ---- reversals

void ReversePlace(const UndoRecord* r) {
    const TerrObject* o = terr_GetObject(r->p[0]);
    // terrobj_RemoveObject pushes a removal record of its own, which is what makes the reversal
    // reversible in turn.
    if (o && o->id) terrobj_RemoveObject(r->p[0]);
}

// The removal keeps a marker's effect and offset, so that the object comes
// back with its effect running where it stood.
void ReverseRemove(const UndoRecord* r) {
    // The object goes through a full placement, so it takes the lowest free slot, which need not
    // be its old one, and it can be refused. A refusal gives slot -1 and ends the reversal below.
    int slot = terr_PlaceObject(undo_MakeFloat(r->p[0], r->p[1]), undo_MakeFloat(r->p[2], r->p[3]), r->p[4]);
    TerrObject* o = slot >= 0 ? terr_GetObject(slot) : nullptr;
    if (!o || !o->definition || o->definition->type != kMarkerType) return;
    o->particle = r->p[5];
    o->voffset = undo_MakeFloat(r->p[6], r->p[7]);
    // The placement has already started an effect with number 1; the recorded one must be in the
    // object before the restart, which reads it from there.
    o->markerEffect = o->particle;
    RestartMarkerEffect(o, 0);
}

void ReverseDeselect(const UndoRecord* r) {
    TerrObject* o = terr_GetObject(r->p[0]);
    // terrobj_SelectObject records the opposite entry itself; ReverseSelect has no such helper and
    // pushes its own.
    if (o && o->id) terrobj_SelectObject(r->p[0]);
}

void ReverseSelect(const UndoRecord* r) {
    TerrObject* o = terr_GetObject(r->p[0]);
    if (!o || !o->id) return;
    undo_Push(UNDO_DESELECT_OBJECT, r->p[0], 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    o->selected = 0;
    AfterSelectionChange();
}

// Inverting twice restores the selection, so the same call serves both ways and records itself
// again.
void ReverseInvert(const UndoRecord*) { terrobj_InvertSelection(); }

void ReverseRotate(const UndoRecord* r) {
    TerrObject* o = terr_GetObject(r->p[0]);
    if (!o || !o->id) return;
    // The present angle is recorded before it is overwritten, so reversing this reversal finds it.
    undo_Push(UNDO_ROTATE_OBJECT, r->p[0], undo_FloatWhole(o->rotation[2]), undo_FloatFraction(o->rotation[2]), 0, 0, 0,
              0, 0, 0, 0, "");
    o->rotation[2] = undo_MakeFloat(r->p[1], r->p[2]);
    // A move to the same place redoes the footprint and cost marks for the restored angle.
    terrobj_MoveObject(o, o->position[0], o->position[1]);
}

void ReverseMove(const UndoRecord* r) {
    TerrObject* o = terr_GetObject(r->p[0]);
    if (o && o->id) terrobj_MoveObject(o, undo_MakeFloat(r->p[1], r->p[2]), undo_MakeFloat(r->p[3], r->p[4]));
}

void ReverseProperty(const UndoRecord* r) {
    TerrObject* o = terr_GetObject(r->p[0]);
    if (!o || !o->id) return;
    // The present values are saved first; once the assignments below have run they are gone.
    RecordProperty(r->p[0], o);
    o->team = r->p[1];
    o->level = r->p[2];
    o->plat = r->p[3];
    o->group[0] = r->p[4];
    o->scale = undo_MakeFloat(r->p[5], r->p[6]);
    o->rotation[2] = undo_MakeFloat(r->p[7], r->p[8]);
    str_SafeCopy(o->name, r->name, TERR_OBJECT_NAME_SIZE);
    objpalette_UpdateObjectText(o, r->p[0]);
}

}  // namespace

/*
==============
terrobj_Init
==============
*/
void terrobj_Init(void) {
    // Each kind of record pushed in this file has its reversal here; a new kind needs an entry
    // too.
    undo_SetReversal(UNDO_PLACE_OBJECT, ReversePlace);
    undo_SetReversal(UNDO_REMOVE_OBJECT, ReverseRemove);
    undo_SetReversal(UNDO_DESELECT_OBJECT, ReverseDeselect);
    undo_SetReversal(UNDO_SELECT_OBJECT, ReverseSelect);
    undo_SetReversal(UNDO_INVERT_SELECTION, ReverseInvert);
    undo_SetReversal(UNDO_ROTATE_OBJECT, ReverseRotate);
    undo_SetReversal(UNDO_MOVE_OBJECT, ReverseMove);
    undo_SetReversal(UNDO_OBJECT_PROPERTY, ReverseProperty);
    to.pickDirty = 1;
}

// A null box goes back to MessageBox; the owner is used either way.
void terrobj_SetMessageBox(HWND owner, int (*box)(HWND, const char*, const char*, UINT)) {
    to.owner = owner;
    to.box = box;
}

/*
==============
Placing and removing
==============
*/
int terr_PlaceObjectSnapped(float x, float y, int defId) {
    const ObjTypeEntry* e = objtype_GetEntry(defId);
    if (!e) {
        to.refusal = TERROBJ_REFUSED_UNKNOWN;
        return -1;
    }
    // Cuts the position to its cell, then puts an odd footprint on the cell's centre and leaves an
    // even one on the cell's edge. At x = 10.7, three columns cover cells 9 to 11, whose middle is
    // 10.5; two columns cover 9 and 10, whose middle is 10.0.
    x = (float)(int)x;
    y = (float)(int)y;
    if (e->footprint[0] & 1) x += 0.5f;
    if (e->footprint[1] & 1) y += 0.5f;
    return terr_PlaceObject(x, y, defId);
}

// Returns the new slot, or -1 with the reason kept for terrobj_LastRefusal. The position is used
// as given; snapping is the business of terr_PlaceObjectSnapped.
int terr_PlaceObject(float x, float y, int defId) {
    const ObjTypeEntry* e = objtype_GetEntry(defId);
    const ObjDef* def = objdef_GetObjDefByID(defId);
    // The type indexes TERROBJ_LIMITS further down, so a value outside 1 to TERROBJ_TYPE_COUNT has
    // to stop here.
    if (!e || !def || def->type < 1 || def->type > TERROBJ_TYPE_COUNT) {
        to.refusal = TERROBJ_REFUSED_UNKNOWN;
        return -1;
    }
    // 1. The footprint, exchanged by the placement rotation.
    int columns = def->width, rows = def->height;
    terr_SwapFootprintByRotation(e->rotation, &columns, &rows);
    // 2. Blocked ground: overwrite or stop.
    if (terrobj_IsFootprintBlocked((int)x, (int)y, columns, rows)) {
        // The removal returns 0 when it took nothing away, as when the first overlapping object is
        // the same one on the same rectangle. The second check catches what removal cannot cure,
        // such as a footprint reaching over the map's edge.
        if (!objtype_GetOption(OBJTYPE_OVERWRITE) || !terrobj_RemoveOverlapping((int)x, (int)y, columns, rows, defId) ||
            terrobj_IsFootprintBlocked((int)x, (int)y, columns, rows)) {
            to.refusal = TERROBJ_REFUSED_BLOCKED;
            return -1;
        }
    }
    // 3. The type's limit.
    if (CountOfType(def->type) >= TERROBJ_LIMITS[def->type]) {
        LimitMessage(def->type);
        to.refusal = TERROBJ_REFUSED_LIMIT;
        return -1;
    }
    // 4. The slot.
    int slot = terrobj_FindFreeSlot();
    // A unit id is drawn only once a slot is found; id 0 counts as having none left.
    uint16_t unitId = slot >= 0 ? terr_NextUnitId() : 0;
    if (slot < 0 || !unitId) {
        to.refusal = TERROBJ_REFUSED_FULL;
        return -1;
    }
    TerrObject* o = terr_GetObject(slot);
    *o = TerrObject{};
    // A nonzero id is what makes a slot occupied: the loops in this file skip slots whose id is 0.
    o->id = defId;
    o->definition = def;
    o->rotation[2] = (float)e->rotation * TERROBJ_DEGREES_PER_ANGLE;
    o->unitid = unitId;
    o->position[0] = x;
    o->position[1] = y;
    // GroundHeight looks at the definition to choose between ground and water, so the definition
    // must be set by now.
    o->position[2] = GroundHeight(o, x, y);
    o->level = def->level;
    for (int i = 0; i < TERR_OBJECT_ITEMS; i++) o->items[i] = o->charges[i] = TERR_ITEM_NONE;
    o->light = -1;
    // 5. The footprint and the palette.
    terrobj_SetFootprintFromDef(o);
    objpalette_AddObject(def, slot);
    // While the palette is being filled in bulk, the new object is not made its current line.
    if (!objpalette_IsFilling()) objpalette_SelectObject(o, slot);
    // 6. The first team of the definition's megafaction.
    if (def->mega_faction < MEGAFACTION_UNALIGNED) {
        for (int t = 0; t < TEAMEDIT_TEAMS; t++)
            if (teamedit_GetMegaFaction(t) == def->mega_faction) {
                o->team = t;
                break;
            }
    }
    o->scale = 1.0f;
    // 7. The random options.
    const int randomRotation = objtype_GetOption(OBJTYPE_RANDOM_ROTATION);
    // The turn is settled before the footprint is stamped, because a footprint that is not square
    // follows rotation[2].
    if (def->type == OBJDEF_TYPE_BUILDING) {
        if (randomRotation) {
            // Of the hundred values, 0 to 29 turn the building back by ten degrees, 30 to 59 turn
            // it forward and 60 to 99 leave it. From a quarter turn, ten degrees stay inside the
            // same band of terr_SwapFootprintByRotation.
            int r = Random() % 100;
            if (r < 30)
                o->rotation[2] -= 10.0f;
            else if (r < 60)
                o->rotation[2] += 10.0f;
        }
        o->flags |= TERR_OBJECT_FLAG_STATIC;
    } else if (def->type == OBJDEF_TYPE_DECORATION) {
        // Hundredths as the saved source writes and reads them back.
        if (objtype_GetOption(OBJTYPE_RANDOM_SCALE)) o->scale = (float)((Random() % 40 + 80) / 100.0);
        // Replaces the placement rotation with a whole number of degrees from 0 to 359, where a
        // building's random turn adds to it.
        if (randomRotation) o->rotation[2] = (float)(Random() % 360);
        if (objtype_GetOption(OBJTYPE_RANDOM_OFFSET)) {
            // The shift is at most 999 * 0.00025, just under a quarter of a cell. A snapped
            // position such as 10.5 stays below 10.75, so the cell checked above is still the one
            // stamped.
            o->position[0] += (float)(Random() % 1000) * 0.00025f;
            o->position[1] += (float)(Random() % 1000) * 0.00025f;
        }
        o->flags |= TERR_OBJECT_FLAG_STATIC;
        // Gives a shade from 195 to 254.
        o->shade = Random() % 60 + 195;
    } else if (randomRotation) {
        o->rotation[2] = (float)(Random() % 360);
    }
    // Copied after the random offset, so that the effect starts where the object finally stands.
    o->markerPosition[0] = o->position[0];
    o->markerPosition[1] = o->position[1];
    o->markerPosition[2] = o->position[2];
    o->markerEffect = 1;
    // A slot reused before the view swept it keeps no effect of its last holder.
    RestartMarkerEffect(o, 0);
    // 8. Marked, recorded, modified.
    terrobj_StampFootprint(o);
    undo_Push(UNDO_PLACE_OBJECT, slot, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    terr_SetModified();
    terrobj_EnsureObjectType(o);
    // 9. The cost grid.
    SetCostBits(o, 1);
    // 11. The pick list.
    terr_SetPickDirty();
    // The count is kept by hand: this increment pairs with the decrement in terrobj_RemoveObject.
    terr_SetObjectCount(terr_GetObjectCount() + 1);
    to.refusal = TERROBJ_PLACED;
    return slot;
}

int terrobj_LastRefusal(void) { return to.refusal; }

// Does nothing for an empty slot. It records the undo entry but leaves the modified flag and the
// selection refresh to its caller.
void terrobj_RemoveObject(int slot) {
    TerrObject* o = terr_GetObject(slot);
    if (!o || !o->id) return;
    // Recorded first, while the object still holds its values. The reset further down wipes them
    // along with the remembered rectangles that the two clearing calls depend on.
    undo_Push(UNDO_REMOVE_OBJECT, undo_FloatWhole(o->position[0]), undo_FloatFraction(o->position[0]),
              undo_FloatWhole(o->position[1]), undo_FloatFraction(o->position[1]), o->id, o->particle,
              undo_FloatWhole(o->voffset), undo_FloatFraction(o->voffset), 0, 0, "");
    SetCostBits(o, 0);
    objvisual_Release(slot);
    terrobj_ClearFootprint(o);
    objpalette_RemoveObject(o, slot);
    *o = TerrObject{};
    terr_SetPickDirty();
    terr_SetObjectCount(terr_GetObjectCount() - 1);
}

// The group makes the removals one undo step. Returns how many objects went.
int terrobj_DeleteSelection(void) {
    undo_BeginGroup();
    int removed = 0;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        if (o && o->id && o->selected) {
            terrobj_RemoveObject(s);
            removed++;
        }
    }
    undo_EndGroup();
    AfterSelectionChange();
    if (removed) terr_SetModified();
    return removed;
}

// Removes the objects whose rectangle overlaps the one given and returns 1 when any went. The size
// passed in is already exchanged for the rotation.
int terrobj_RemoveOverlapping(int x, int y, int w, int d, int defId) {
    // Right and bottom edges open.
    const int ax0 = x - w / 2, ay0 = y - d / 2, ax1 = ax0 + w, ay1 = ay0 + d;
    int removed = 0;
    undo_BeginGroup();
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        if (!o || !o->id) continue;
        const ObjTypeEntry* e = objtype_GetEntry(o->id);
        int bw = e ? e->footprint[0] : o->footprintWidth, bd = e ? e->footprint[1] : o->footprintDepth;
        const int bx0 = (int)o->position[0] - bw / 2, by0 = (int)o->position[1] - bd / 2;
        const int bx1 = bx0 + bw, by1 = by0 + bd;
        // Rectangles that merely touch do not overlap. Two columns at 10 span 9 to 11 and two at
        // 12 span 11 to 13: the shared edge 11 skips the object.
        if (ax0 >= bx1 || bx0 >= ax1 || ay0 >= by1 || by0 >= ay1) continue;
        // Ends the whole search, not just this slot. With nothing removed before it the result is
        // 0, which terr_PlaceObject turns into a refusal.
        if (ax0 == bx0 && ay0 == by0 && ax1 == bx1 && ay1 == by1 && o->id == defId) break;
        terrobj_RemoveObject(s);
        removed = 1;
    }
    undo_EndGroup();
    return removed;
}

/*
==============
Moving and rotating
==============
*/
void terrobj_MoveObject(TerrObject* o, float x, float y) {
    // Moves without recording undo or looking for blocked ground; callers that want an undo entry
    // push it before the call.
    if (!o || !o->id) return;
    // Both clearings work from remembered rectangles, so a caller may change the rotation
    // beforehand, as terrobj_RotateSelection does, and the old cells are still the ones cleared.
    SetCostBits(o, 0);
    terrobj_ClearFootprint(o);
    o->position[0] = x;
    o->position[1] = y;
    o->markerPosition[0] = x;
    o->markerPosition[1] = y;
    terrobj_StampFootprint(o);
    // Zeroed before the height is taken, since terrobj_UpdateHeight adds the drag to the position.
    o->drag[0] = o->drag[1] = 0.0f;
    // Outside the map the object keeps the height it had.
    if (terrobj_IsInsideMap(o)) terrobj_UpdateHeight(o);
    o->markerPosition[2] = o->position[2];
    // Restarted on the ground where it now stands, not at the old height.
    RestartMarkerEffect(o, 0);
    SetCostBits(o, 1);
}

// Sets the whole offset since the drag began, not a step added to the last one. Position,
// footprint and cost marks stay put until terrobj_MoveSelection.
void terrobj_SetDragOffset(float dx, float dy) {
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (!o || !o->id || !o->selected) continue;
        o->drag[0] = dx;
        o->drag[1] = dy;
        // Samples the ground under the dragged place, so the object follows the terrain during the
        // drag.
        if (terrobj_IsInsideMap(o)) terrobj_UpdateHeight(o);
    }
}

void terrobj_MoveSelection(void) {
    undo_BeginGroup();
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (!o || !o->id || !o->selected) continue;
        // The old position has to be recorded before the move overwrites it.
        RecordMove(s, o->position[0], o->position[1]);
        // Adds the drag into the position; terrobj_MoveObject then zeroes it, so a second call
        // moves nothing further.
        terrobj_MoveObject(o, o->position[0] + o->drag[0], o->position[1] + o->drag[1]);
    }
    undo_EndGroup();
    terr_SetModified();
}

void terrobj_RotateSelection(float angle) {
    undo_BeginGroup();
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (!o || !o->id || !o->selected) continue;
        undo_Push(UNDO_ROTATE_OBJECT, s, undo_FloatWhole(o->rotation[2]), undo_FloatFraction(o->rotation[2]), 0, 0, 0,
                  0, 0, 0, 0, "");
        // The angle is in degrees and is not reduced to one circle here; AngleOfDegrees does that
        // when the footprint is worked out.
        o->rotation[2] += angle;
        // The footprint follows the turn.
        terrobj_MoveObject(o, o->position[0], o->position[1]);
    }
    undo_EndGroup();
    terr_SetModified();
}

void terrobj_UpdateHeight(TerrObject* o) {
    if (!o) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrobj", "Unable to update height");
        return;
    }
    o->position[2] = GroundHeight(o, o->position[0] + o->drag[0], o->position[1] + o->drag[1]);
}

// Covers a square of side 2r around the point, not a circle.
void terrobj_RefreshHeightsInRect(float x, float y, float r) {
    terrobj_RefreshHeightsInBox(x - r, y - r, x + r, y + r);
}

void terrobj_RefreshHeightsInBox(float x0, float y0, float x1, float y1) {
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        // Edges count as inside, and the position is tested without its drag offset.
        if (o && o->id && o->position[0] >= x0 && o->position[0] <= x1 && o->position[1] >= y0 && o->position[1] <= y1)
            terrobj_UpdateHeight(o);
    }
}

// The far edge itself is inside here, so x may equal the world's width, although no cell begins
// there. A null object is outside.
int terrobj_IsInsideMap(const TerrObject* o) {
    return o && o->position[0] >= 0.0f && o->position[0] <= (float)WorldWidth() && o->position[1] >= 0.0f &&
           o->position[1] <= (float)WorldHeight();
}

/*
==============
Selection
==============
*/
void terrobj_SelectAll(void) {
    undo_BeginGroup();
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        // Objects already selected get no record, so undoing the group brings back exactly the
        // former selection.
        if (!o || !o->id || o->selected) continue;
        undo_Push(UNDO_SELECT_OBJECT, s, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
        o->selected = 1;
    }
    undo_EndGroup();
    AfterSelectionChange();
}

void terrobj_SelectNone(void) {
    undo_BeginGroup();
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (!o || !o->id || !o->selected) continue;
        undo_Push(UNDO_DESELECT_OBJECT, s, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
        o->selected = 0;
    }
    undo_EndGroup();
    AfterSelectionChange();
}

void terrobj_SelectObject(int slot) {
    TerrObject* o = terr_GetObject(slot);
    if (!o || !o->id) return;
    undo_Push(UNDO_SELECT_OBJECT, slot, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    o->selected = 1;
    // While the palette selects several objects the refresh is skipped, as each one would scan
    // every slot again.
    if (!objpalette_IsSelectingSeveral()) AfterSelectionChange();
}

void terrobj_InvertSelection(void) {
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (o && o->id) o->selected = !o->selected;
    }
    // One record without a slot is enough, because the reversal inverts every object again.
    undo_Push(UNDO_INVERT_SELECTION, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    AfterSelectionChange();
}

int terrobj_CountSelected(void) {
    int n = 0;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        n += o && o->id && o->selected;
    }
    return n;
}

int terrobj_CountObjects(void) {
    int n = 0;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        n += o && o->id;
    }
    return n;
}

// Finds the object nearest along the ray whose position lies within one unit of it. The direction
// must have length 1, or t is no distance and the nearest point comes out wrong.
TerrObject* terrobj_PickByRay(const float origin[3], const float direction[3]) {
    TerrObject* best = nullptr;
    float bestT = 1000000.0f;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (!o || !o->id) continue;
        float d[3], t = 0.0f;
        for (int i = 0; i < 3; i++) t += (o->position[i] - origin[i]) * direction[i];
        // An object behind the ray's origin has a negative t and cannot be picked.
        if (t < 0.0f) continue;
        float dist2 = 0.0f;
        for (int i = 0; i < 3; i++) {
            d[i] = o->position[i] - (origin[i] + t * direction[i]);
            dist2 += d[i] * d[i];
        }
        // The squared distance is compared, so no root is needed. A ray from (0, 0, 10) straight
        // down passes an object at (0.5, 0.5, 0) with t = 10 and dist2 = 0.5: a hit.
        if (dist2 > 1.0f || t >= bestT) continue;
        bestT = t;
        best = o;
        // Runs for each nearer candidate in turn, so the last call is for the object returned.
        objpalette_SelectObject(o, s);
    }
    return best;
}

int terrobj_GetSelectionFlag(void) { return to.selectionFlag; }
int terrobj_GetPropertyRefreshes(void) { return to.propertyRefreshes; }

/*
==============
Properties
==============
*/
namespace {

// Copies the template's field of a control; 1 when the object changed. A
// new definition replaces the object (its slot may change).
int ApplyOne(int* slot, const TerrObject* v, int control, int* first) {
    TerrObject* o = terr_GetObject(*slot);
    // With always set, the field counts as changed even when the value is equal; otherwise an
    // equal value reports 0 and the map is not marked modified for it.
    auto set = [](int32_t& field, int32_t value, bool always) {
        if (!always && field == value) return 0;
        field = value;
        return 1;
    };
    auto setf = [](float& field, float value, bool always) {
        if (!always && field == value) return 0;
        field = value;
        return 1;
    };
    // Swaps the object for one of the template's definition. With takeOver the new one gets the
    // old object's properties, otherwise the template's. An equal or unknown id returns 0 and
    // leaves the object alone.
    auto replace = [&](bool takeOver) {
        if (o->id == v->id || !objdef_GetObjDefByID(v->id)) return 0;
        // Copied by value, because the removal resets the slot that o points to.
        TerrObject old = *o;
        terrobj_RemoveObject(*slot);
        int placed = terr_PlaceObject(old.position[0], old.position[1], v->id);
        // Counts as a change although nothing was placed: the old object is already gone.
        if (placed < 0) return 1;
        TerrObject* n = terr_GetObject(placed);
        const TerrObject& from = takeOver ? old : *v;
        str_SafeCopy(n->name, from.name, TERR_OBJECT_NAME_SIZE);
        n->team = from.team;
        n->level = from.level;
        n->plat = from.plat;
        n->group[0] = from.group[0];
        n->scale = from.scale;
        n->rotation[2] = from.rotation[2];
        n->selected = 1;
        *slot = placed;
        // The outer pointer and slot must follow the replacement, since the text update at the end
        // uses both.
        o = n;
        return 1;
    };
    int changed = 0;
    switch (control) {
    case 1090:
        str_SafeCopy(o->name, v->name, TERR_OBJECT_NAME_SIZE);
        changed = 1;
        break;
    case 1091: changed = set(o->level, v->level, false); break;
    case 1093:
    case 1013: changed = set(o->hppercent, v->hppercent, true); break;
    case 1095: changed = set(o->team, v->team, false); break;
    case 1121: changed = set(o->plat, v->plat, false); break;
    case 1143: changed = replace(true); break;
    case 1144:
        changed = set(o->particle, v->particle, false);
        if (changed) {
            memcpy(o->markerPosition, o->position, sizeof o->markerPosition);
            // The effect's number and position go into the object before the restart, which reads
            // them from there.
            o->markerEffect = o->particle;
            RestartMarkerEffect(o, MarkerAngle(o->rotation[2]));
        }
        break;
    case 1145: changed = set(o->group[0], v->group[0], false); break;
    case 1147: changed = set(o->group[1], v->group[1], false); break;
    case 1150: changed = set(o->group[2], v->group[2], false); break;
    case 1151: changed = set(o->group[3], v->group[3], false); break;
    case 1200: changed = setf(o->rotation[2], v->rotation[2], false); break;
    case 1201: changed = setf(o->scale, v->scale, false); break;
    case 1202:
        changed = setf(o->voffset, v->voffset, false);
        if (changed) RestartMarkerEffect(o, 0);
        break;
    case 1203:
    case 1009: changed = set(o->exppercent, v->exppercent, true); break;
    case 1318: changed = set(o->notransfer, v->notransfer, false); break;
    case 1320: changed = set(o->factionswap, v->factionswap, false); break;
    case 1325: changed = set(o->soundid, v->soundid, false); break;
    case 1340: changed = set(o->behavior, v->behavior, false); break;
    case 1344:
    case 1345:
    case 1347:
    case 1349: changed = set(o->soundflag, v->soundflag, false); break;
    case 1357:
    case 1358:
    case 1359:
    // The four controls run in step with the array: control 1359 sets items[2].
    case 1360: changed = set(o->items[control - 1357], v->items[control - 1357], true); break;
    case 1361:
    case 1362:
    case 1363:
    case 1364: changed = set(o->charges[control - 1361], v->charges[control - 1361], true); break;
    case 1007:
    case 1016:
        // Unlike control 1200, this one restarts the marker's effect even when the angle is
        // unchanged.
        changed = setf(o->rotation[2], v->rotation[2], true);
        RestartMarkerEffect(o, MarkerAngle(o->rotation[2]));
        break;
    case 1008:
    case 1017: changed = setf(o->scale, v->scale, true); break;
    case 1010:
    case 1014:
        changed = setf(o->voffset, v->voffset, true);
        RestartMarkerEffect(o, 0);
        break;
    case 1011: changed = set(o->soundradius, v->soundradius, false); break;
    case 1012: changed = set(o->soundvolume, v->soundvolume, false); break;
    default:
        // Everything the template holds, its definition first.
        changed = replace(false);
        // A replacement has copied these fields already; this branch serves an object that keeps
        // its definition.
        if (!changed) {
            str_SafeCopy(o->name, v->name, TERR_OBJECT_NAME_SIZE);
            o->team = v->team;
            o->level = v->level;
            o->plat = v->plat;
            o->group[0] = v->group[0];
            o->scale = v->scale;
            o->rotation[2] = v->rotation[2];
            changed = 1;
        }
        break;
    }
    // Every object's line: a change of one field (a marker's effect) can change the text of any.
    objpalette_UpdateObjectText(o, *slot);
    *first = 0;
    return changed;
}

}  // namespace

void terrobj_ApplyPropertyToSelection(const TerrObject* value, int control) {
    if (!value) return;
    undo_BeginGroup();
    int changed = 0, first = 1;
    // The selection as it stands: a replaced object lands in a free slot and
    // must not be handled twice.
    static uint8_t chosen[TERR_OBJECT_SLOTS];
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        chosen[s] = o && o->id && o->selected;
    }
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        if (!chosen[s]) continue;
        // Taken before the change, and inside the group, so that one undo step covers the whole
        // selection.
        RecordProperty(s, terr_GetObject(s));
        // A copy, because a replacement may move the object to another slot while the loop must go
        // on from s.
        int slot = s;
        changed |= ApplyOne(&slot, value, control, &first);
    }
    undo_EndGroup();
    if (changed) terr_SetModified();
}

/*
==============
Footprints, slots and the pick list
==============
*/
void terrobj_StampFootprint(TerrObject* o) {
    if (!o) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrobj", "Unable to set object map");
        return;
    }
    // A rectangle still marked is cleared first; the lines below overwrite its only record.
    if (o->stamped) terrobj_ClearFootprint(o);
    // Markers take up no ground, so they leave the map unmarked and block no placement.
    if (!o->id || (o->definition && o->definition->type == kMarkerType)) return;
    int columns = 0, rows = 0;
    MarkingFootprint(o, &columns, &rows);
    if (columns <= 0 || rows <= 0) return;
    // Both ends are included: position (10.5, 20.0) with 3 columns and 2 rows gives x 9 to 11 and
    // y 19 to 20.
    Footprint((int)o->position[0], (int)o->position[1], columns, rows, &o->stampX0, &o->stampY0, &o->stampX1,
              &o->stampY1);
    FillObjectMap(o->stampX0, o->stampY0, o->stampX1, o->stampY1, 1);
    o->stamped = 1;
}

void terrobj_ClearFootprint(TerrObject* o) {
    if (!o) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terrobj", "Unable to clear object map");
        return;
    }
    if (!o->stamped) return;
    // Zeroes the whole rectangle, cells shared with other objects included; the loop below puts
    // those back.
    FillObjectMap(o->stampX0, o->stampY0, o->stampX1, o->stampY1, 0);
    o->stamped = 0;
    // Neighbours whose footprints shared cells keep theirs.
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* n = terr_GetObject(s);
        if (!n || n == o || !n->id || !n->stamped) continue;
        // Ends are included, so rectangles sharing one column still meet and the comparisons are
        // strict.
        if (n->stampX1 < o->stampX0 || n->stampX0 > o->stampX1 || n->stampY1 < o->stampY0 || n->stampY0 > o->stampY1)
            continue;
        // Marks just the common part again. With columns 9 to 11 cleared and a neighbour on 11 to
        // 13, column 11 is restored.
        FillObjectMap(
            n->stampX0 > o->stampX0 ? n->stampX0 : o->stampX0, n->stampY0 > o->stampY0 ? n->stampY0 : o->stampY0,
            n->stampX1 < o->stampX1 ? n->stampX1 : o->stampX1, n->stampY1 < o->stampY1 ? n->stampY1 : o->stampY1, 1);
    }
}

int terrobj_IsFootprintBlocked(int x, int y, int w, int d) {
    const uint16_t* map = terr_GetObjectMap();
    int x0, y0, x1, y1;
    Footprint(x, y, w, d, &x0, &y0, &x1, &y1);
    for (int r = y0; r <= y1; r++)
        for (int c = x0; c <= x1; c++) {
            // A cell off the map blocks the footprint. The test also has to come before the
            // lookup, which would otherwise use a bad index.
            if (c < 0 || c >= WorldWidth() || r < 0 || r >= WorldHeight()) return 1;
            if (map && map[r * kSide + c]) return 1;
        }
    return 0;
}

// Returns the lowest empty slot without reserving it: the slot stays free until an id is written.
// A full table is reported and gives -1.
int terrobj_FindFreeSlot(void) {
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        if (o && !o->id) return s;
    }
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "No room for another object");
    return -1;
}

// Stores the size as the definition has it, without the turn; MarkingFootprint applies that when
// stamping.
void terrobj_SetFootprintFromDef(TerrObject* o) {
    if (!o || !o->definition) return;
    o->footprintWidth = o->definition->width;
    o->footprintDepth = o->definition->height;
}

// Returns 0 and leaves the outputs alone for an object without a definition or without collision.
int terrobj_CostFootprint(const TerrObject* o, int* columns, int* rows) {
    if (!o || !o->definition || (o->definition->attrib & OBJDEF_NO_COLLISION)) return 0;
    *columns = o->definition->width;
    *rows = o->definition->height;
    terr_SwapFootprintByRotation(AngleOfDegrees(o->rotation[2]), columns, rows);
    return 1;
}

void terr_SwapFootprintByRotation(uint32_t rotation, int* columns, int* rows) {
    // Exchanges within 45 degrees of 0 and of 180, where 0x20000000 is 45 degrees. A 4 by 2
    // footprint becomes 2 by 4 at rotation 0 and stays 4 by 2 at 0x40000000, a quarter turn.
    const bool exchange =
        rotation < 0x20000000u || (rotation >= 0x60000000u && rotation < 0xA0000000u) || rotation >= 0xE0000000u;
    if (!exchange || !columns || !rows) return;
    int c = *columns;
    *columns = *rows;
    *rows = c;
}

void terrobj_EnsureObjectType(TerrObject* o) {
    if (o && o->definition && o->definition->type != kMarkerType) objtype_GetEntry(o->id);
}

void terr_SetPickDirty(void) { to.pickDirty = 1; }

// Gathers the occupied slots in slot order, and only after a placement or removal has set the
// dirty flag. The two readers below do not rebuild, so this must run before them.
void terrobj_BuildPickList(void) {
    if (!to.pickDirty) return;
    to.pickCount = 0;
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        TerrObject* o = terr_GetObject(s);
        if (o && o->id) to.pick[to.pickCount++] = o;
    }
    to.pickDirty = 0;
}

int terrobj_GetPickCount(void) { return to.pickCount; }
TerrObject* terrobj_GetPicked(int index) { return index >= 0 && index < to.pickCount ? to.pick[index] : nullptr; }

// Empties the slot by its id alone. Footprint, cost marks, effect, palette line and object count
// are left as they are, unlike in terrobj_RemoveObject.
void terrobj_FreeSlotId(TerrObject* o) {
    if (o) o->id = 0;
}

int terrobj_SlotOf(const TerrObject* o) {
    const TerrObject* first = terr_GetObject(0);
    // Relies on the slots being one array that begins at slot 0; a pointer outside it, such as one
    // to a copy, gives -1.
    if (!o || !first || o < first || o >= first + TERR_OBJECT_SLOTS) return -1;
    return (int)(o - first);
}
