// The object-type table (see objtype.h).
#include "editor/objtype.h"

#include "platform/win32/windlg.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/data/objdef.h"
#include "shared/world/modelmgr.h"

namespace {

// The editor's set flag for blocks of the tool.
constexpr uint32_t kEditorSetFlags = 1;

// entries is null until the table is built, and count is 0 whenever it is null, so loops over
// count need no check of their own.
struct ObjTypeData {
    ObjTypeEntry* entries;
    int count;
    int noModels;
    int loadModels;
    HWND optionWindow;
    int randomScale, randomRotation, randomOffset, overwrite;
};
ObjTypeData ot;

// Maps a check box's control id to its stored flag, or null for an id that is no option; the
// setter and getter both rely on that null.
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

// Builds the table once, one entry per definition index; later calls return 1 at once. Returns 0
// while models are switched off, with no definitions, or when the allocation fails.
int objtype_Preload(void) {
    if (ot.noModels) return 0;
    if (ot.entries) return 1;
    const int count = objdef_GetCount();
    if (count <= 0) return 0;
    ot.entries = (ObjTypeEntry*)MEM_ALLOC((uint32_t)(sizeof(ObjTypeEntry) * (size_t)count), MEMA_ZERO, "objpreload");
    if (!ot.entries) return 0;
    ot.count = count;
    for (int i = 0; i < count; i++) {
        ObjTypeEntry& e = ot.entries[i];
        e.definition = objdef_GetObjDefByIndex(i);
        e.defId = e.definition ? e.definition->id : 0;
    }
    return 1;
}

void objtype_Load(int index) {
    if (index < 0 || index >= ot.count) return;
    ObjTypeEntry& e = ot.entries[index];
    const ObjDef* def = e.definition;
    if (!def) return;
    // The plain fields and the block have separate flags, so a type first loaded with loadModels
    // off still gets its block on a later call.
    if (!e.loaded) {
        e.rotation = OBJTYPE_FRESH_ROTATION;
        e.modelId = def->modelID;
        e.footprint[0] = def->width;
        e.footprint[1] = def->height;
        e.loaded = 1;
    }
    if (ot.loadModels && !e.blockLoaded) {
        // The model's data alone: the view draws placed objects and the
        // preview with blocks of its own, so no drawn copy is made here.
        const int drawing = gblock_IsDrawing();
        // The drawing switch outlives this call, so its earlier value is put back once the block
        // is set.
        gblock_SetDrawing(0);
        gblock_Clear(&e.block);
        gblock_SetFromDef(&e.block, def->modelID, def, kEditorSetFlags);
        gblock_SetDrawing(drawing);
        gblock_SetFacing(&e.block, e.rotation);
        e.blockLoaded = 1;
    }
}

// Builds the table on first use and fills the entry before returning it. The pointer points into
// the table and dies with objtype_Free.
ObjTypeEntry* objtype_GetEntry(int defId) {
    if (!ot.entries && !objtype_Preload()) return nullptr;
    for (int i = 0; i < ot.count; i++)
        if (ot.entries[i].defId == defId && ot.entries[i].definition) {
            objtype_Load(i);
            return &ot.entries[i];
        }
    return nullptr;
}

int objtype_GetCount(void) { return ot.count; }

// Leaves loaded set, so a block made again later takes the rotation the entry holds then.
void objtype_ClearBlocks(void) {
    for (int i = 0; i < ot.count; i++) {
        gblock_Clear(&ot.entries[i].block);
        ot.entries[i].blockLoaded = 0;
    }
}

void objtype_Free(void) {
    if (!ot.entries) return;
    objtype_ClearBlocks();
    // Runs after the blocks are cleared, so that they no longer hold on to their models.
    modelmgr_ReleaseUnusedInstances(-1);
    MEM_FREE(ot.entries);
    ot.entries = nullptr;
    ot.count = 0;
}

void objtype_SetNoModels(int noModels) {
    ot.noModels = noModels != 0;
    if (ot.noModels) objtype_Free();
}

void objtype_SetLoadModels(int load) { ot.loadModels = load != 0; }

void objtype_Reset(void) {
    // Must come before the overwrite, which would lose the entries pointer.
    objtype_Free();
    ot = ObjTypeData{};
}

void objtype_SetOptionWindow(HWND window) { ot.optionWindow = window; }

void objtype_SetOption(int control, int checked) {
    int* o = Option(control);
    if (!o) return;
    *o = checked != 0;
    if (ot.optionWindow) CheckDlgButton(ot.optionWindow, control, *o ? BST_CHECKED : BST_UNCHECKED);
}

int objtype_GetOption(int control) {
    const int* o = Option(control);
    if (!o) return 0;
    // While the window exists its check box decides; otherwise the value last set does.
    if (ot.optionWindow && IsWindow(ot.optionWindow))
        return IsDlgButtonChecked(ot.optionWindow, control) == BST_CHECKED;
    return *o;
}
