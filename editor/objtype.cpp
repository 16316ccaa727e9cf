// The object tool's type table, a least form (see objtype.h): entries are
// made from the definition alone, with the fresh placement rotation, and no
// model is loaded.
#include "editor/objtype.h"

#include "shared/core/error.h"
#include "shared/data/objdef.h"

namespace {

struct ObjTypeData {
    ObjTypeEntry entries[OBJTYPE_MAX_ENTRIES];
    int count;
    int randomScale, randomRotation, randomOffset, overwrite;
};
ObjTypeData ot;

int* Option(int control) {
    switch (control) {
    case OBJTYPE_RANDOM_SCALE: return &ot.randomScale;
    case OBJTYPE_RANDOM_ROTATION: return &ot.randomRotation;
    case OBJTYPE_RANDOM_OFFSET: return &ot.randomOffset;
    case OBJTYPE_OVERWRITE: return &ot.overwrite;
    default: return nullptr;
    }
}

}  // namespace

ObjTypeEntry* objtype_GetEntry(int defId) {
    for (int i = 0; i < ot.count; i++)
        if (ot.entries[i].defId == defId) return &ot.entries[i];
    const ObjDef* def = objdef_GetObjDefByID(defId);
    if (!def) return nullptr;
    if (ot.count == OBJTYPE_MAX_ENTRIES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "objtype", "The object type table is full (%d types)", OBJTYPE_MAX_ENTRIES);
        return nullptr;
    }
    ObjTypeEntry& e = ot.entries[ot.count++];
    e.defId = defId;
    e.footprint[0] = def->width;
    e.footprint[1] = def->height;
    e.rotation = OBJTYPE_FRESH_ROTATION;
    e.modelId = def->modelID;
    return &e;
}

void objtype_Reset(void) { ot = ObjTypeData{}; }

void objtype_SetOption(int control, int checked) {
    if (int* o = Option(control)) *o = checked != 0;
}

int objtype_GetOption(int control) {
    const int* o = Option(control);
    return o ? *o : 0;
}
