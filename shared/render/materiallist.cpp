// The material list, least form (see materiallist.h).
#include "shared/render/materiallist.h"

#include <cstring>
#include <strings.h>

#include "shared/core/str.h"

struct Material {
    int32_t used;
    int32_t refs;
    int32_t registered;
    char name[64];
    TmTexture* stageTexture;
};

namespace {
constexpr int kMaterials = 256;
struct MaterialList {
    int initialised;
    Material materials[kMaterials];
};
MaterialList list;
}  // namespace

int materiallist_Init(void* device) {
    memset(&list, 0, sizeof(list));
    list.initialised = 1;
    return 1;
}
void materiallist_Shutdown(void) { memset(&list, 0, sizeof(list)); }
Material* materiallist_LoadMaterial(const char* library, const char* material, const char* method) { return nullptr; }

void materiallist_PurgeUnused(void) {
    for (Material& m : list.materials)
        if (m.used && m.refs <= 0) memset(&m, 0, sizeof(m));
}

Material* materiallist_FindMaterial(const char* name) {
    if (!name || !*name) return nullptr;
    for (Material& m : list.materials)
        if (m.used && m.registered && strcasecmp(m.name, name) == 0) {
            m.refs++;
            return &m;
        }
    return nullptr;
}

void materiallist_AddMaterial(Material* material) {
    if (!material || material->registered) return;
    material->registered = 1;
    material->refs++;
}

Material* material_Copy(const Material* material, void* allocator) {
    if (!material) return nullptr;
    for (Material& m : list.materials)
        if (!m.used) {
            m = *material;
            m.used = 1;
            m.refs = 1;
            m.registered = 0;
            return &m;
        }
    return nullptr;
}

void material_SetName(Material* material, const char* name) {
    if (material) str_SafeCopy(material->name, name, sizeof(material->name));
}

int material_Release(Material* material) {
    if (!material || !material->used) return 0;
    if (material->refs > 0) material->refs--;
    return material->refs;
}

void material_SetStageTexture(Material* material, int pass, int stage, TmTexture* texture) {
    if (material && pass == 0 && stage == 0) material->stageTexture = texture;
}
