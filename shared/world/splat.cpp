// Splat materials: ten bases from the splat library and per-texture copies.
//
// A variant's texture name comes from object definitions and map records, so
// it is checked to be a plain name before it is formatted into a texture path:
// a name with folders could otherwise make the texture manager open any file.
#include "shared/world/splat.h"

#include <cstdio>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/world/gblock.h"

namespace {

constexpr const char* kBaseNames[SPLAT_BASE_COUNT] = {
    "Glow",          "Selection_Large", "Selection", "Aura",   "TeamSplat",
    "AdditiveSplat", "Shadow",          "LitSplat",  "Clouds", "UnlitSplat",
};

struct SplatState {
    int32_t loaded;
    Material* bases[SPLAT_BASE_COUNT];
};
SplatState splat;

Material* CreateVariant(int base, const char* prefix, const char* texture) {
    if (!texture || !*texture || !splat.bases[base]) return nullptr;
    if (!splat_IsPlainName(texture)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Splat Asset", "Splat texture \"%s\" is not a plain name", texture);
        return nullptr;
    }
    char name[SPLAT_NAME_SIZE];
    int n = snprintf(name, sizeof name, "%s%s", prefix, texture);
    if (n < 0 || n >= (int)sizeof name) return nullptr;  // a cut name could meet another texture's material
    if (Material* found = materiallist_FindMaterial(name)) return found;
    Material* copy = material_Copy(splat.bases[base], nullptr);
    if (!copy) return nullptr;
    material_SetName(copy, name);
    char file[SPLAT_NAME_SIZE + 8];
    snprintf(file, sizeof file, "%s.dds", texture);
    int pass = material_GetPass(copy, 0);
    if (material_SetStageTextureName(copy, pass, material_GetStage(copy, pass, 0), file)) {
        materiallist_ExpandTextureNames(copy);
        material_LoadTextures(copy);
        materiallist_AddMaterial(copy);
    }
    return copy;
}

}  // namespace

bool splat_IsPlainName(const char* name) {
    if (!name || !*name) return false;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') return false;
    return true;
}

int splat_Init(void) {
    if (splat.loaded) return 1;
    for (int i = 0; i < SPLAT_BASE_COUNT; i++)
        splat.bases[i] = materiallist_LoadMaterial(SPLAT_LIBRARY, kBaseNames[i], "Auto");
    // The rings are drawn at once when a unit is picked: their textures load now.
    material_LoadTextures(splat.bases[SPLAT_GLOW]);
    material_LoadTextures(splat.bases[SPLAT_SELECTION_LARGE]);
    material_LoadTextures(splat.bases[SPLAT_SELECTION]);
    if (!splat.bases[SPLAT_AURA])
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "Splat Asset", "Unable to load aura splat material");
    if (!splat.bases[SPLAT_TEAM])
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "Splat Asset", "Unable to load team splat material");
    splat.loaded = 1;
    return 1;
}

void splat_Shutdown(void) {
    if (!splat.loaded) return;
    for (Material*& m : splat.bases) {
        if (m) material_Release(m);
        m = nullptr;
    }
    splat.loaded = 0;
}

int splat_IsLoaded(void) { return splat.loaded; }

Material* splat_GetBase(int which) {
    if (which < 0 || which >= SPLAT_BASE_COUNT) return nullptr;
    return splat.bases[which];
}

Material* splat_CreateAdditive(const char* texture) { return CreateVariant(SPLAT_ADDITIVE, "addsplat_", texture); }
// Unlit variants copy the shadow look: it blends by the texture's alpha alone.
Material* splat_CreateUnlit(const char* texture) { return CreateVariant(SPLAT_SHADOW, "ulsplat_", texture); }
Material* splat_CreateLit(const char* texture) { return CreateVariant(SPLAT_LIT, "lsplat_", texture); }
Material* splat_CreateClouds(const char* texture) { return CreateVariant(SPLAT_CLOUDS, "clouds_", texture); }
Material* splat_CreateAura(const char* texture) { return CreateVariant(SPLAT_AURA, "aurasplat_", texture); }
Material* splat_CreateTeam(const char* texture) { return CreateVariant(SPLAT_TEAM, "teamsplat_", texture); }

Material* splat_CreateOfKind(const char* texture, int kind) {
    switch (kind) {
    case GBLOCK_SPLAT_UNLIT: return splat_CreateUnlit(texture);
    case GBLOCK_SPLAT_ADDITIVE: return splat_CreateAdditive(texture);
    default: return splat_CreateLit(texture);
    }
}
