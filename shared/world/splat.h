// Splat materials: the ground decals' looks. Ten base materials are loaded
// once from the splat library; a variant per texture (a shadow, an aura, a
// team mark, the cloud layer) is a copy of a base with the texture on its
// first stage, registered in the material list under its own name so that
// every object asking for the same texture shares one material.
// Main thread only.
#pragma once

struct Material;

enum : int {
    SPLAT_GLOW,
    SPLAT_SELECTION_LARGE,
    SPLAT_SELECTION,
    SPLAT_AURA,
    SPLAT_TEAM,
    SPLAT_ADDITIVE,
    SPLAT_SHADOW,
    SPLAT_LIT,
    SPLAT_CLOUDS,
    SPLAT_UNLIT,
    SPLAT_BASE_COUNT
};

constexpr const char* SPLAT_LIBRARY = "materials\\SplatMaterials.rmt";
constexpr int SPLAT_NAME_SIZE = 128;

// Loads the base materials once (a second call loads nothing); always 1.
int splat_Init(void);
void splat_Shutdown(void);
int splat_IsLoaded(void);
// The base material (no reference added), null when it did not load.
Material* splat_GetBase(int which);

// Variants by texture name (a plain name inside the textures folder, no
// folders, at most SPLAT_NAME_SIZE with its prefix): the material with one
// reference for the caller, or null for an empty, unsafe or too long name or a
// missing base. A texture that does not load still gives the material.
Material* splat_CreateAdditive(const char* texture);
Material* splat_CreateUnlit(const char* texture);
Material* splat_CreateLit(const char* texture);
Material* splat_CreateClouds(const char* texture);
Material* splat_CreateAura(const char* texture);
Material* splat_CreateTeam(const char* texture);
// The variant a graphics block asks for by its splat kind (GBlockSplatKind:
// 0 lit, 1 unlit, 2 additive; any other kind lit).
Material* splat_CreateOfKind(const char* texture, int kind);

// Whether a name is a plain file name: not empty, no folder separators, no
// drive colon, not "." or "..".
bool splat_IsPlainName(const char* name);
