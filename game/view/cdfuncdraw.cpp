// The construction-material pool and the material-swapping create/destroy
// functions (see cdfuncdraw.h).
#include "game/view/cdfuncdraw.h"

#include <vector>

#include "game/sim/cdfunc.h"
#include "game/sim/dcbs.h"
#include "shared/core/dwlist.h"
#include "shared/core/error.h"
#include "shared/render/d3d.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/world/modeldata.h"
#include "shared/world/tmmodel.h"

namespace {

constexpr uint32_t kInUseSlot = 0;  // a material's user slot 0 mirrors its mark
// With this many entries all lent, cdfuncdraw_Lend answers null and the borrowing building keeps
// its own materials.
constexpr int kMostMaterials = 4096;

// The in-use marks are kept here, one per pool entry: a material built
// without user slots could not hold its own, and every building would then
// wear the same one. Slot 0 mirrors the mark where the material has it.
struct Pool {
    DWList* list;  // entry 0 is the template
    // Runs parallel to list by index: each material added there needs its mark added here at once,
    // or the marks shift to other entries.
    std::vector<uint8_t> lent;
    // Set before the template is loaded, so a failed load is not tried again until
    // cdfuncdraw_Shutdown has cleared it.
    int initialised;
};
Pool pool = {nullptr, {}, 0};

bool HasShaders(void) {
    const DeviceLayerState* d = d3d_GetData();
    return d && d->vertexShaderVersion != 0 && d->pixelShaderVersion != 0;
}

int IndexOf(const Material* m) {
    if (!pool.list || !m) return -1;
    // A material that is not in the list is expected back as an index past its end; the test turns
    // that into -1.
    uint32_t i = dwlist_IndexOf(pool.list, m);
    return i < pool.list->count && i < pool.lent.size() ? (int)i : -1;
}

// The index must be one that IndexOf or a loop over the pool gave; it is not checked here.
void SetMark(int index, uint8_t value) {
    pool.lent[(size_t)index] = value;
    Material* m = (Material*)dwlist_GetAt(pool.list, (uint32_t)index);
    if (m && material_GetUserSlotCount(m) > kInUseSlot) material_SetUserSlot(m, kInUseSlot, value);
}

TmModel* DrawnModel(DCB* r) { return r ? dcbs_GetVisual(r)->instance : nullptr; }

}  // namespace

int cdfuncdraw_Init(void) {
    if (!pool.initialised) {
        pool.initialised = 1;
        if (HasShaders()) {
            Material* t = materiallist_LoadMaterial("materials\\effectMaterials.rmt", "QM_Construction", "Auto");
            if (!t)
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "CDFunc Warning",
                               "Unable to load QM Construction Material Template");
            else
                cdfuncdraw_InitPool(t);
        }
    }
    // Registered on each call, with or without a pool: without one the construction function finds
    // nothing to lend and changes no material.
    cdfunc_RegisterCDFunc("QMConstruc", cdfuncdraw_Construction);
    cdfunc_RegisterCDFunc("QMConstRock", cdfuncdraw_PrivateCopies);
    return 1;
}

int cdfuncdraw_InitPool(Material* templ) {
    if (!templ) return 0;
    // A second pool would orphan materials that models still wear, so the new template is
    // released, as its reference was handed over with the call.
    if (pool.list) {
        material_Release(templ);
        return 0;
    }
    pool.list = dwlist_Create(5, nullptr);
    if (!pool.list) {
        material_Release(templ);
        return 0;
    }
    dwlist_Add(pool.list, templ);
    pool.lent.assign(1, 0);
    SetMark(0, 0);
    return 1;
}

void cdfuncdraw_Shutdown(void) {
    // The names are taken out of the table first, so that no create or destroy event reaches the
    // pool through them while it is being released.
    cdfunc_RegisterCDFunc("QMConstruc", nullptr);
    cdfunc_RegisterCDFunc("QMConstRock", nullptr);
    if (pool.list) {
        for (uint32_t i = pool.list->count; i-- > 0;)
            if (Material* m = (Material*)dwlist_GetAt(pool.list, i)) material_Release(m);
        dwlist_Destroy(pool.list);
        pool.list = nullptr;
    }
    pool.lent.clear();
    pool.initialised = 0;
}

int cdfuncdraw_GetPoolSize(void) { return pool.list ? (int)pool.list->count : 0; }
Material* cdfuncdraw_GetPoolMaterial(int index) {
    return pool.list && index >= 0 && index < (int)pool.list->count ? (Material*)dwlist_GetAt(pool.list, index)
                                                                    : nullptr;
}
int cdfuncdraw_IsLent(const Material* material) {
    int i = IndexOf(material);
    return i >= 0 && pool.lent[(size_t)i] != 0;
}

Material* cdfuncdraw_Lend(void) {
    if (!pool.list || pool.list->count == 0) return nullptr;
    // Searches from the end, so the template at entry 0 is lent last, but it is lent too. From a
    // fresh pool the first loan is the template, the second a copy at entry 1 and the third a copy
    // at entry 2; once entry 1 is returned, the next loan is entry 1 again.
    for (uint32_t i = pool.list->count; i-- > 0;)
        if (pool.lent[i] == 0) {
            SetMark((int)i, 1);
            return (Material*)dwlist_GetAt(pool.list, i);
        }
    if (pool.list->count >= (uint32_t)kMostMaterials) return nullptr;
    Material* copy = material_Copy((Material*)dwlist_GetAt(pool.list, 0), nullptr);
    if (!copy) return nullptr;
    // The list and the marks grow together before SetMark, which indexes both.
    dwlist_Add(pool.list, copy);
    pool.lent.push_back(0);
    SetMark((int)pool.list->count - 1, 1);
    return copy;
}

void cdfuncdraw_Return(Material* material) {
    // Only the pool's own materials carry its mark.
    int i = IndexOf(material);
    if (i >= 0) SetMark(i, 0);
}

void cdfuncdraw_Construction(DCB* r, int event) {
    TmModel* m = DrawnModel(r);
    if (!m) return;
    for (int mesh = 0; mesh < MODELDATA_MAX_MESHES; mesh++)
        for (int slot = 0; slot < MODELDATA_MAX_MATERIALS; slot++) {
            Material* current = tmmodel_GetMeshMaterial(m, mesh, slot);
            if (!current) continue;
            // The lent material takes over the stage textures of the one it replaces, so the
            // building keeps its own picture under the construction look. The loan is not released
            // here, since the pool keeps its reference until shutdown.
            if (event == CDEVENT_CREATE) {
                // Without a pool the model keeps its own look.
                if (Material* lent = cdfuncdraw_Lend()) {
                    material_CopyStageTextures(lent, current, 0);
                    tmmodel_SetMeshMaterial(m, mesh, slot, lent);
                }
            } else if (event == CDEVENT_DESTROY) {
                // A current material that did not come from the pool is ignored by
                // cdfuncdraw_Return, so a building that got no loan can pass through here as well.
                cdfuncdraw_Return(current);
            }
            // Balances the reference that tmmodel_GetMeshMaterial gave, on the create and the
            // destroy path alike.
            material_Release(current);
        }
}

void cdfuncdraw_PrivateCopies(DCB* r, int event) {
    TmModel* m = DrawnModel(r);
    // Nothing is done on destroy: these copies belong to the model and have no pool to go back to.
    if (!m || event != CDEVENT_CREATE) return;
    for (int mesh = 0; mesh < MODELDATA_MAX_MESHES; mesh++)
        for (int slot = 0; slot < MODELDATA_MAX_MATERIALS; slot++) {
            Material* current = tmmodel_GetMeshMaterial(m, mesh, slot);
            if (!current) continue;
            if (Material* copy = material_Copy(current, nullptr)) {
                tmmodel_SetMeshMaterial(m, mesh, slot, copy);
                // The model holds the copy from here on, so the reference made by material_Copy is
                // dropped; a failed copy leaves the shared material in place.
                material_Release(copy);
            }
            material_Release(current);
        }
}
