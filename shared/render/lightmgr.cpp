// The light manager (see lightmgr.h).
//
// Lights live in a binary tree keyed by id whose nodes never move, so the
// pointers scenes hold stay good until the light leaves the table. New ids
// are handed out from 1024 up; a light made with a larger id of its own
// pushes the next free id past it, so handed-out ids never meet a map's.
#include "shared/render/lightmgr.h"

#include "shared/core/allocator.h"
#include "shared/core/btree.h"
#include "shared/core/error.h"

namespace {
struct LightManager {
    int initialised;
    IDirect3DDevice8* device;
    BTree* lights;
    uint32_t nextID;
    int kindCounts[LIGHT_KINDS];
    uint32_t ambient, defaultAmbient;
};
LightManager mgr;

constexpr uint32_t kNodesPerPage = 32;

// Removes every light whose only reference is the manager's.
void lightmgr_RemoveUnheld(void) {
    if (!mgr.lights) return;
    BTIterator* it = btree_CreateIterator(mgr.lights);
    while (it && !btree_IteratorIsDone(it)) {
        Light* light = (Light*)btree_IteratorGetData(it);
        if (light->refs <= 1) {
            if (light->kind < (uint32_t)LIGHT_KINDS) mgr.kindCounts[light->kind]--;
            btree_IteratorRemove(it);
        } else {
            btree_IteratorNext(it);
        }
    }
    btree_FreeIterator(it);
}
}  // namespace

int lightmgr_Init(IDirect3DDevice8* device) {
    if (mgr.initialised) lightmgr_Shutdown();
    mgr = LightManager{};
    mgr.device = device;
    mgr.ambient = mgr.defaultAmbient = LIGHTMGR_DEFAULT_AMBIENT;
    mgr.nextID = LIGHTMGR_FIRST_ID;
    mgr.lights = btree_Create(sizeof(Light), kNodesPerPage, 16, &allocator_Default);
    if (!mgr.lights) return 0;  // reported by the tree
    mgr.initialised = 1;
    return 1;
}

void lightmgr_Shutdown(void) {
    if (!mgr.initialised) return;
    lightmgr_RemoveUnheld();
    btree_Destroy(mgr.lights);
    mgr = LightManager{};
}

uint32_t lightmgr_GetNextLightID(void) {
    if (!mgr.initialised && !lightmgr_Init(nullptr)) return 0;
    return mgr.nextID++;
}

/*
==============
lightmgr_CreateLight

An id already in the table is refused: initialising its record again would
change a light that scenes may hold under them.
==============
*/
Light* lightmgr_CreateLight(uint32_t kind, uint32_t id) {
    if (!mgr.initialised && !lightmgr_Init(nullptr)) return nullptr;
    if (kind > LIGHT_AMBIENT) {
        REPORT(ERROR_LEVEL_WARNING, "Unsupported light type");
        return nullptr;
    }
    if (btree_Find(mgr.lights, id)) {
        REPORT(ERROR_LEVEL_WARNING, "Light id %u is already in use", id);
        return nullptr;
    }
    if (id >= mgr.nextID) mgr.nextID = id + 1;
    Light* light = (Light*)btree_Insert(mgr.lights, id);
    if (!light) return nullptr;  // reported by the tree
    light_Init(kind, light);
    light->id = id;
    light->refs = 2;
    mgr.kindCounts[kind]++;
    return light;
}

Light* lightmgr_FindLight(uint32_t id) {
    Light* light = mgr.initialised ? (Light*)btree_Find(mgr.lights, id) : nullptr;
    if (light) light_AddRef(light);
    return light;
}

void lightmgr_PurgeUnusedLights(void) {
    if (mgr.initialised) lightmgr_RemoveUnheld();
}

uint32_t lightmgr_GetAmbientColor(void) { return mgr.initialised ? mgr.ambient : LIGHTMGR_DEFAULT_AMBIENT; }

uint32_t lightmgr_SetAmbientColor(uint32_t colour) {
    uint32_t previous = lightmgr_GetAmbientColor();
    mgr.ambient = mgr.defaultAmbient = colour;
    return previous;
}

void lightmgr_ResetAmbientColor(void) { mgr.ambient = mgr.defaultAmbient = LIGHTMGR_DEFAULT_AMBIENT; }

int lightmgr_GetLightCountOfKind(uint32_t kind) { return kind < (uint32_t)LIGHT_KINDS ? mgr.kindCounts[kind] : 0; }

int lightmgr_GetLightCount(void) { return mgr.initialised ? (int)btree_GetCount(mgr.lights) : 0; }

int lightmgr_ClearKindCounts(void) {
    for (int& count : mgr.kindCounts) count = 0;
    return lightmgr_GetLightCount();
}
