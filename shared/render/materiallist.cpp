// The material list, least form (see materiallist.h).
#include "shared/render/materiallist.h"

#include <cstring>
#include <strings.h>

namespace {
constexpr int kMaterials = 256;
struct MaterialList {
    int initialised;
    Material* materials[kMaterials];
};
MaterialList list;
}  // namespace

int materiallist_Init(void* device) {
    memset(&list, 0, sizeof(list));
    list.initialised = 1;
    return 1;
}

void materiallist_Shutdown(void) {
    for (int i = kMaterials - 1; i >= 0; i--)
        if (list.materials[i]) material_Release(list.materials[i]);
    memset(&list, 0, sizeof(list));
}

Material* materiallist_LoadMaterial(const char* library, const char* material, const char* method,
                                    Allocator* allocator) {
    return nullptr;
}

void materiallist_PurgeUnused(void) {
    for (int i = kMaterials - 1; i >= 0; i--)
        if (list.materials[i] && list.materials[i]->refs <= 1) {
            material_Release(list.materials[i]);
            list.materials[i] = nullptr;
        }
}

Material* materiallist_FindMaterial(const char* name) {
    if (!name || !*name) return nullptr;
    for (Material* m : list.materials)
        if (m && m->name && strcasecmp(m->name, name) == 0) {
            m->refs++;
            return m;
        }
    return nullptr;
}

bool materiallist_AddMaterial(Material* material) {
    if (!material || !material->name) return false;
    for (Material*& slot : list.materials)
        if (!slot) {
            slot = material;
            material->refs++;
            return true;
        }
    return false;
}
