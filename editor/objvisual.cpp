/*
The placed objects' graphics blocks (see objvisual.h).

A block record is allocated for a slot the first time the view asks for it
and kept, with the definition it was made for, in a table by slot; the slots
holding one are listed so that the sweep walks only those. A block is bound
as the document binds an object's: the definition's model and splats with
the editor's set flag 1, the model tinted with the team's colour.
*/
#include "editor/objvisual.h"

#include <cmath>
#include <cstring>

#include "editor/objtype.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/data/objdef.h"
#include "shared/data/team.h"
#include "shared/render/material.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/splat.h"

namespace {

constexpr uint32_t kEditorSetFlags = GBLOCK_SET_LIGHT_OR_LOOP;
constexpr float kAnglePerDegree = 11650.8447f;  // 2^32 / 360 / 1024

struct ObjVisual {
    gblock block;
    int32_t defId;
    int32_t visible;
    uint32_t colour;
};

struct ObjVisualData {
    int started;
    ObjVisual* slots[TERR_OBJECT_SLOTS];
    int live[TERR_OBJECT_SLOTS];  // the slots holding a record, in no order
    int liveCount;
    ObjVisual* preview;
};
ObjVisualData ov;

// A splat's material goes back with its count unread.
void ReleaseSplat(Material* m) { material_Release(m); }

bool IsMarker(const ObjDef* def) { return def && def->type == OBJDEF_TYPE_MARKER; }

// Binds a fresh record's block to the definition; false when it shows
// nothing. A marker's block is bound without a model too: its effect lives
// in it.
bool Bind(ObjVisual* v, const ObjDef* def) {
    v->block = gblock{};
    v->block.markerSubScript = GBLOCK_NO_MARKER_SCRIPT;
    v->defId = def->id;
    v->visible = 0;
    v->colour = 0;
    if (def->modelID == MODELDATA_NONE && !IsMarker(def)) return false;
    gblock_SetFromDef(&v->block, def->modelID, def, kEditorSetFlags);
    if (!v->block.instance) return false;
    // The looping base state, eased in over a quarter of a second.
    gblock_SetTrackState(&v->block, 1, 1, 0.0f, 0.25f);
    return true;
}

void Release(ObjVisual*& v) {
    if (!v) return;
    gblock_Clear(&v->block);
    MEM_FREE(v);
    v = nullptr;
}

ObjVisual* Allocate(void) { return (ObjVisual*)MEM_ALLOC((uint32_t)sizeof(ObjVisual), MEMA_ZERO, "objvis"); }

void Tint(ObjVisual* v, int team) {
    uint32_t colour = 0xFF000000u | (team_Colors[team & (TEAM_COLOR_COUNT - 1)] & 0x00FFFFFFu);
    if (v->colour == colour) return;
    v->colour = colour;
    gblock_SetModelColor(&v->block, colour);
}

void Forget(int at) {
    int slot = ov.live[at];
    Release(ov.slots[slot]);
    ov.live[at] = ov.live[--ov.liveCount];
}

}  // namespace

void objvisual_Start(void) {
    if (ov.started) return;
    GBlockRenderCalls calls;
    calls.createSplat = splat_CreateOfKind;
    calls.releaseMaterial = ReleaseSplat;
    calls.drawInstance = modelmgr_DrawInstance;
    calls.ensureTeamTexture = modelmaterials_EnsureTeamTexture;
    gblock_SetRenderCalls(&calls);
    gblock_SetDrawing(1);
    ov.started = 1;
}

void objvisual_Stop(void) {
    if (!ov.started) return;
    while (ov.liveCount > 0) Forget(ov.liveCount - 1);
    Release(ov.preview);
    objtype_ClearBlocks();
    gblock_SetDrawing(0);
    gblock_SetRenderCalls(nullptr);
    ov.started = 0;
}

int objvisual_IsStarted(void) { return ov.started; }

namespace {

void ForgetSlot(int slot) {
    for (int i = 0; i < ov.liveCount; i++)
        if (ov.live[i] == slot) {
            Forget(i);
            return;
        }
}

// The record of an object in use, made for its definition on first ask.
const ObjDef* DefinitionOf(const TerrObject* object) {
    return object->definition ? object->definition : objdef_GetObjDefByID(object->id);
}

ObjVisual* Record(const TerrObject* object) {
    int slot = terrobj_SlotOf(object);
    if (!ov.started || slot < 0 || !object->id) return nullptr;
    const ObjDef* def = DefinitionOf(object);
    ObjVisual*& v = ov.slots[slot];
    if (v && v->defId != object->id) ForgetSlot(slot);
    if (!v) {
        if (!def) return nullptr;
        v = Allocate();
        if (!v) return nullptr;
        ov.live[ov.liveCount++] = slot;
        Bind(v, def);
    }
    return v;
}

}  // namespace

gblock* objvisual_Get(const TerrObject* object) {
    ObjVisual* v = Record(object);
    if (!v || !v->block.instance) return nullptr;
    Tint(v, object->team);
    return &v->block;
}

gblock* objvisual_StartMarkerEffect(const TerrObject* object, uint32_t angle, float heightOffset) {
    // Other objects get their block when the view first shows them.
    if (!object || !object->id || !IsMarker(DefinitionOf(object))) return nullptr;
    ObjVisual* v = Record(object);
    if (!v) return nullptr;
    gblock* g = &v->block;
    g->markerSubScript = object->markerEffect;
    memcpy(g->position, object->markerPosition, sizeof g->position);
    gblock_StartMarkerEffect(g, angle, heightOffset, GBLOCK_LOOP_LIFETIME);
    return g;
}

gblock* objvisual_GetMarker(const TerrObject* object) {
    int slot = terrobj_SlotOf(object);
    if (!ov.started || slot < 0 || !object->id) return nullptr;
    ObjVisual* v = ov.slots[slot];
    return v && v->defId == object->id && v->block.type == GBLOCK_MARKER ? &v->block : nullptr;
}

void objvisual_Release(int slot) {
    if (slot >= 0 && slot < TERR_OBJECT_SLOTS && ov.slots[slot]) ForgetSlot(slot);
}

void objvisual_Sweep(void) {
    for (int i = ov.liveCount - 1; i >= 0; i--) {
        const TerrObject* o = terr_GetObject(ov.live[i]);
        const ObjVisual* v = ov.slots[ov.live[i]];
        if (!o || !o->id || o->id != v->defId) Forget(i);
    }
}

void objvisual_SetVisible(const TerrObject* object, int visible) {
    int slot = terrobj_SlotOf(object);
    if (slot >= 0 && ov.slots[slot]) ov.slots[slot]->visible = visible != 0;
}

int objvisual_IsVisible(const TerrObject* object) {
    int slot = terrobj_SlotOf(object);
    return slot >= 0 && ov.slots[slot] && ov.slots[slot]->visible;
}

void objvisual_ClearVisible(void) {
    for (int i = 0; i < ov.liveCount; i++) ov.slots[ov.live[i]]->visible = 0;
}

int objvisual_GetCount(void) { return ov.liveCount; }

gblock* objvisual_GetPreview(int defId) {
    if (!ov.started || defId <= 0) return nullptr;
    if (ov.preview && ov.preview->defId != defId) Release(ov.preview);
    if (!ov.preview) {
        const ObjDef* def = objdef_GetObjDefByID(defId);
        if (!def || !(ov.preview = Allocate())) return nullptr;
        Bind(ov.preview, def);
    }
    return ov.preview->block.instance ? &ov.preview->block : nullptr;
}

uint32_t objvisual_BinaryAngle(float degrees) { return (uint32_t)(int32_t)truncf(degrees * kAnglePerDegree) << 10; }
