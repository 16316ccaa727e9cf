// The map document (see terr.h).
//
// The document's tables live from terr_Init to terr_Shutdown; New, Open and
// Resize replace their contents. The terrain module keeps the height,
// texture and water tables, so their sizes always follow the document's
// (terrain_SetSize allocates anew when the size changes); the cost grid
// belongs to the cost-map tool, allocated here with 2 x width2 columns,
// which is the stride every reader of it uses.
//
// Resize centres the old map in the new one: offsets dx = (width - W0) / 2
// and dy = (height - H0) / 2 (towards zero, negative when shrinking) move
// vertices and cells by (dx, dy), objects by (2 dx, 2 dy) world units and
// cost cells by (2 dx, 2 dy). With "preserve edges" the new border repeats
// the old map's edge (each new cell takes the nearest old one).
#include "editor/terr.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "editor/animtable.h"
#include "editor/buildtreedlg.h"
#include "editor/camtools.h"
#include "editor/costmapwnd.h"
#include "editor/hgt.h"
#include "editor/lightlist.h"
#include "editor/objpalette.h"
#include "editor/renderwnd.h"
#include "editor/scriptedit.h"
#include "editor/soundlist.h"
#include "editor/statusbar.h"
#include "editor/stringtable.h"
#include "editor/teamedit.h"
#include "editor/terrobj.h"
#include "editor/texturewnd.h"
#include "editor/undo.h"
#include "platform/win32/winfile.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/render/scene.h"
#include "shared/world/clouds.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

struct TerrData {
    int initialised;
    uint32_t flags;
    int readOnly;
    int cloudsDisabled;
    TerrMapInfo info;
    uint8_t* blend;
    uint16_t* objectMap;
    uint8_t* heightSave;
    uint8_t* textureSave;
    uint8_t* heightData;  // the snapshot a height drag starts from
    int heightDataW, heightDataH;
    TerrObject* objects;
    uint16_t objectCount;
    uint16_t lastUnitId;
    int sceneCount;
    Scene* scenes[TERR_MAX_SCENES];
    char startFolder[TERR_PATH_SIZE];
};
TerrData terr;

int ValidSide(int side) { return side >= TERR_MIN_SIDE && side <= TERR_MAX_SIDE && side % TERR_SIDE_STEP == 0; }

uint16_t PowerOfTwo(int n) {
    uint16_t p = 1;
    while (p < n) p = (uint16_t)(p << 1);
    return p;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The map's playable-area margins within their limits (0 and 2 rows, 1 and
// 3 columns, each at most half the side).
void ClampBounds(uint16_t bounds[4], int width, int height) {
    for (int i = 0; i < 4; i++) bounds[i] = (uint16_t)Clamp(bounds[i], 0, (i % 2 == 0 ? height : width) / 2);
}

// Tells the terrain the document's size and margins; the terrain allocates
// maps of a new size itself.
int TellTerrain(void) {
    const TerrMapInfo& m = terr.info;
    if (!terrain_IsAllocated() && !terrain_Allocate(m.width, m.height)) return 0;
    if (!terrain_SetSize(m.width, m.height, m.bounds[0], m.bounds[1], m.bounds[2], m.bounds[3])) return 0;
    terrain_SetClimate(m.textureSet);
    return 1;
}

// An object that falls off a resized map goes without an undo record: the
// resize has emptied the stacks.
void RemoveObject(TerrObject& o) {
    terrobj_ClearFootprint(&o);
    o = TerrObject{};
    if (terr.objectCount) terr.objectCount--;
    terr_SetPickDirty();
}

void SetVertexBounds(void) { hgt_SetVertexBounds(0, 0, terr.info.width, terr.info.height); }

// A w x h grid moved by (dx, dy) into an nw x nh grid: cells landing outside
// are dropped, new cells take fill or, with preserve, the nearest old cell.
template <typename T>
void Shift(const T* from, int w, int h, T* to, int nw, int nh, int dx, int dy, int preserve, T fill) {
    for (int r = 0; r < nh; r++)
        for (int c = 0; c < nw; c++) {
            int oc = c - dx, orow = r - dy;
            bool inside = oc >= 0 && oc < w && orow >= 0 && orow < h;
            if (!inside && !preserve) {
                to[r * nw + c] = fill;
                continue;
            }
            to[r * nw + c] = from[Clamp(orow, 0, h - 1) * w + Clamp(oc, 0, w - 1)];
        }
}

}  // namespace

/*
==============
Life and size
==============
*/
int terr_Init(void) {
    if (terr.initialised) terr_Shutdown();
    terr = TerrData{};
    terr.blend = (uint8_t*)MEM_ALLOC(TERR_BLEND_SIZE, MEMA_ZERO, "blend");
    terr.objects = (TerrObject*)MEM_ALLOC((uint32_t)(sizeof(TerrObject) * TERR_OBJECT_SLOTS), MEMA_ZERO, "obj");
    terr.heightSave = (uint8_t*)MEM_ALLOC(TERR_HEIGHT_SAVE_SIZE, MEMA_ZERO, "hmap");
    terr.textureSave = (uint8_t*)MEM_ALLOC(TERR_TEXTURE_SAVE_SIZE, MEMA_ZERO, "tmap");
    terr.objectMap =
        (uint16_t*)MEM_ALLOC((uint32_t)(TERR_OBJECT_MAP_SIDE * TERR_OBJECT_MAP_SIDE * 2), MEMA_ZERO, "omap");
    if (!terr.blend || !terr.objects || !terr.heightSave || !terr.textureSave || !terr.objectMap) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "terr", "Out of memory for the map document");
        terr_Shutdown();
        return 0;
    }
    terr.initialised = 1;
    terr.flags = TERR_FLAGS_AT_START;
    str_SafeCopy(terr.info.mapName, "default_map", TERR_NAME_SIZE);
    str_SafeCopy(terr.info.sourcePath, "default.lxt", TERR_PATH_SIZE);
    str_SafeCopy(terr.info.heightMapFile, "defaulth.pcx", TERR_NAME_SIZE);
    str_SafeCopy(terr.info.textureMapFile, "defaultt.pcx", TERR_NAME_SIZE);
    terr_SetCloudName("clouds.dds");
    const TerrainSize* size = terrain_GetSize();
    terr.info.width = (uint16_t)(ValidSide(size->width) ? size->width : TERR_MIN_SIDE);
    terr.info.height = (uint16_t)(ValidSide(size->height) ? size->height : TERR_MIN_SIDE);
    terr.info.width2 = PowerOfTwo(terr.info.width);
    terr.info.height2 = PowerOfTwo(terr.info.height);
    terr.info.teamGrouping = 0;
    terr.objectCount = 0;
    undo_Init();
    // Undo and Redo of an edit change the map as the edit did.
    undo_SetOnChange(terr_SetModified);
    terrobj_Init();
    if (!lightlist_Init()) {
        terr_Shutdown();
        return 0;
    }
    TellTerrain();
    terr_ClearGrids();
    SetVertexBounds();
    GetCurrentDirectory(sizeof terr.startFolder, terr.startFolder);
    return 1;
}

void terr_Shutdown(void) {
    terr_ClearSceneList();
    Scene_PopAll();
    if (terr.objects) terr_ClearObjects();
    if (terr.blend) MEM_FREE(terr.blend);
    if (terr.objects) MEM_FREE(terr.objects);
    if (terr.heightSave) MEM_FREE(terr.heightSave);
    if (terr.textureSave) MEM_FREE(terr.textureSave);
    if (terr.objectMap) MEM_FREE(terr.objectMap);
    if (terr.heightData) MEM_FREE(terr.heightData);
    costmapwnd_FreeCostMap();
    lightlist_Shutdown();
    terrain_Free();
    undo_Clear();
    undo_SetWindows(nullptr, nullptr, nullptr);  // the shell's windows go next
    terr = TerrData{};
}

int terr_SetDimensions(int width, int height, int b0, int b1, int b2, int b3) {
    if (!ValidSide(width) || !ValidSide(height)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "A map of %d x %d cells is not 64 to 256 in steps of 32", width,
                       height);
        return 0;
    }
    TerrMapInfo& m = terr.info;
    m.width = (uint16_t)width;
    m.height = (uint16_t)height;
    m.width2 = PowerOfTwo(width);
    m.height2 = PowerOfTwo(height);
    const int bounds[4] = {b0, b1, b2, b3};
    for (int i = 0; i < 4; i++) m.bounds[i] = (uint16_t)Clamp(bounds[i], 0, 0xFFFF);
    ClampBounds(m.bounds, width, height);
    if (!TellTerrain()) return 0;
    return costmapwnd_AllocCostMap(2 * m.width2, 2 * m.height2);
}

int terr_NewMap(int width, int height) {
    if (!terr.initialised && !terr_Init()) return 0;
    if (!ValidSide(width) || !ValidSide(height)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "A map of %d x %d cells is not 64 to 256 in steps of 32", width,
                       height);
        return 0;
    }
    strip_FreeAll();
    terr_ClearObjects();
    objpalette_Rebuild();
    // Nothing of the previous map's tables stays with the new one.
    teamedit_ResetTeams();
    buildtreedlg_Reset();
    scriptedit_Reset();
    animtable_Reset();
    stringtable_Reset();
    soundlist_Reset();
    camtools_ResetStates();
    terr_ForgetEdits();
    if (!terr_SetDimensions(width, height, 0, 0, 0, 0)) return 0;
    SetVertexBounds();

    terr_ClearSceneList();
    Scene_PopAll();
    lightlist_Clear();
    terr_CreateDefaultScene();
    terr_SelectScene(0);
    terr.cloudsDisabled = 0;

    Scene* current = Scene_GetCurrent();
    if (current) {
        if (Scene_GetLightCountOfKind(current, LIGHT_DIRECTIONAL) == 0) terr_AddDefaultDirectionalLight(current);
        if (Scene_GetLightCountOfKind(current, LIGHT_AMBIENT) == 0) terr_AddDefaultAmbientLight(current);
        Scene_Release(current);
    }
    clouds_SetMapSize(2.0f * terr.info.width2, 2.0f * terr.info.height2);

    int32_t textureSet = terr.info.textureSet;
    terr_ClearGrids();
    terr.info.textureSet = textureSet;
    terrain_SetClimate(textureSet);
    terr_RebuildTerrain();
    costmapwnd_AllocCostMap(2 * terr.info.width2, 2 * terr.info.height2);
    terr_ClearModified();
    return 1;
}

int terr_ResizeMap(int width, int height, int fillHeight, int preserveEdges, int autoBounds) {
    if (!ValidSide(width) || !ValidSide(height)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "A map of %d x %d cells is not 64 to 256 in steps of 32", width,
                       height);
        return 0;
    }
    const int w0 = terr.info.width, h0 = terr.info.height;
    const int dx = (width - w0) / 2, dy = (height - h0) / 2;
    const uint8_t fill = (uint8_t)Clamp(fillHeight, 0, 255);

    // The old maps and cost grid, kept while the new ones are made.
    const size_t oldVertices = (size_t)(w0 + 1) * (size_t)(h0 + 1), oldCells = (size_t)w0 * (size_t)h0;
    const int costW0 = costmapwnd_GetWidth(), costH0 = costmapwnd_GetHeight();
    const size_t keep = oldVertices + oldCells + 2 * (size_t)costW0 * (size_t)costH0 +
                        sizeof(TerrainWaterCell) * TERRAIN_WATER_SIDE * TERRAIN_WATER_SIDE;
    auto* old = (uint8_t*)MEM_ALLOC((uint32_t)keep, 0, "resize");
    if (!old) return 0;
    // The widest items first, so that each part lies aligned for its type.
    auto* oldWater = (TerrainWaterCell*)(void*)old;
    auto* oldCost = (uint16_t*)(void*)(oldWater + TERRAIN_WATER_SIDE * TERRAIN_WATER_SIDE);
    uint8_t* oldHeights = (uint8_t*)(oldCost + (size_t)costW0 * (size_t)costH0);
    uint8_t* oldTextures = oldHeights + oldVertices;
    memcpy(oldHeights, terrain_GetHeightMap(), oldVertices);
    memcpy(oldTextures, terrain_GetTextureMap(), oldCells);
    for (int r = 0; r < costH0; r++)
        for (int c = 0; c < costW0; c++) oldCost[r * costW0 + c] = costmapwnd_GetCell(c, r);
    for (int r = 0; r < TERRAIN_WATER_SIDE; r++)
        for (int c = 0; c < TERRAIN_WATER_SIDE; c++) oldWater[r * TERRAIN_WATER_SIDE + c] = terrain_GetWaterCell(c, r);

    terr_ForgetEdits();
    int bound = autoBounds ? 1 : 0;
    int by = bound && dy > 0 ? dy : 0, bx = bound && dx > 0 ? dx : 0;
    if (!terr_SetDimensions(width, height, by, bx, by, bx)) {
        MEM_FREE(old);
        return 0;
    }
    SetVertexBounds();
    clouds_SetMapSize(2.0f * terr.info.width2, 2.0f * terr.info.height2);

    // Heights and textures, centred; water over the whole 256 x 256 table.
    const size_t newVertices = (size_t)(width + 1) * (size_t)(height + 1), newCells = (size_t)width * (size_t)height;
    auto* fresh = (uint8_t*)MEM_ALLOC((uint32_t)(newVertices + newCells), 0, "resize");
    if (fresh) {
        Shift<uint8_t>(oldHeights, w0 + 1, h0 + 1, fresh, width + 1, height + 1, dx, dy, preserveEdges, fill);
        Shift<uint8_t>(oldTextures, w0, h0, fresh + newVertices, width, height, dx, dy, 0, 0);
        terrain_SetHeightMap(fresh, (uint32_t)newVertices);
        terrain_SetTextureMap(fresh + newVertices, (uint32_t)newCells);
        MEM_FREE(fresh);
    }
    terrain_ClearWaterCells();
    for (int r = 0; r < TERRAIN_WATER_SIDE; r++)
        for (int c = 0; c < TERRAIN_WATER_SIDE; c++) {
            int oc = c - dx, orow = r - dy;
            bool inside = oc >= 0 && oc < TERRAIN_WATER_SIDE && orow >= 0 && orow < TERRAIN_WATER_SIDE;
            // The border of the new map repeats the old map's edge cells.
            bool border = !(oc >= 0 && oc < w0 && orow >= 0 && orow < h0) && c < width && r < height;
            if (preserveEdges && border) {
                oc = Clamp(oc, 0, w0 - 1);
                orow = Clamp(orow, 0, h0 - 1);
                inside = true;
            }
            if (!inside) continue;
            const TerrainWaterCell& cell = oldWater[orow * TERRAIN_WATER_SIDE + oc];
            if (cell.level != 0.0f || cell.colour != 0) terrain_SetWaterCell(c, r, cell.level, cell.colour);
        }

    // Objects move with their ground; those that fall off the map go.
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) {
        TerrObject& o = terr.objects[slot];
        if (!o.id) continue;
        float x = o.position[0] + 2.0f * (float)dx, y = o.position[1] + 2.0f * (float)dy;
        o.costMarked = 0;  // the cost grid is a new one: nothing of the old rectangle is in it
        if (x < 0.0f || y < 0.0f || x >= 2.0f * (float)width || y >= 2.0f * (float)height)
            RemoveObject(o);
        else
            terrobj_MoveObject(&o, x, y);
    }

    terr_RebuildTerrain();
    // The blocked flags move with their ground: 2 cost cells a terrain cell.
    const int costW = costmapwnd_GetWidth(), costH = costmapwnd_GetHeight();
    for (int r = 0; r < costH0; r++)
        for (int c = 0; c < costW0; c++) {
            int nc = c + 2 * dx, nr = r + 2 * dy;
            if (nc < 0 || nr < 0 || nc >= costW || nr >= costH) continue;
            uint16_t cell = oldCost[r * costW0 + c];
            if (cell & COST_GROUND_BLOCKED) costmapwnd_BlockGround(nc, nr);
            if (cell & COST_AIR_BLOCKED) costmapwnd_BlockAir(nc, nr);
        }
    MEM_FREE(old);
    costmapwnd_RefreshAll();
    terr_SetModified();
    return 1;
}

void terr_ForgetEdits(void) {
    // Their records and entries name cells and slots of the old map.
    undo_Clear();
    hgt_ClearSelection();
}

int terr_GetWidth(void) { return terr.info.width; }
int terr_GetHeight(void) { return terr.info.height; }
int terr_MaxBound(int side) { return side / 2 - 1; }

/*
==============
Flags
==============
*/
int terr_IsModified(void) { return !terr.readOnly && (terr.flags & TERR_FLAG_MODIFIED) != 0; }

void terr_SetModified(void) {
    if (terr.flags & TERR_FLAG_MODIFIED) return;
    terr.flags |= TERR_FLAG_MODIFIED;
    statusbar_Refresh();
}

void terr_ClearModified(void) {
    terr.flags &= ~TERR_FLAG_MODIFIED;
    statusbar_Refresh();
}

void terr_SetReadOnly(int readOnly) { terr.readOnly = readOnly != 0; }
uint32_t terr_GetFlags(void) { return terr.flags; }
void terr_ToggleFlags(uint32_t bits) { terr.flags ^= bits & ~TERR_FLAG_MODIFIED; }
void terr_SetOverlayFlag(void) { terr.flags |= TERR_FLAG_OVERLAY; }
void terr_ClearOverlayFlag(void) { terr.flags &= ~TERR_FLAG_OVERLAY; }
void terr_ToggleOverlayFlag(void) { terr.flags ^= TERR_FLAG_OVERLAY; }
int terr_IsOverlayOff(void) { return (terr.flags & TERR_FLAG_OVERLAY) == 0; }

/*
==============
General record
==============
*/
const TerrMapInfo* terr_GetMapInfo(void) { return &terr.info; }

void terr_SetMapInfo(const TerrMapInfo* info) {
    if (!info) return;
    TerrMapInfo next = *info;
    // The size is the map's own: only New, Open and Resize change it.
    next.width = terr.info.width;
    next.height = terr.info.height;
    next.width2 = terr.info.width2;
    next.height2 = terr.info.height2;
    ClampBounds(next.bounds, next.width, next.height);
    next.mapName[TERR_NAME_SIZE - 1] = next.sourcePath[TERR_PATH_SIZE - 1] = 0;
    next.heightMapFile[TERR_NAME_SIZE - 1] = next.textureMapFile[TERR_NAME_SIZE - 1] = 0;
    next.colorMapFile[TERR_NAME_SIZE - 1] = next.cloudName[TERR_NAME_SIZE - 1] = 0;
    next.stringTableFile[TERR_NAME_SIZE - 1] = next.soundTableFile[TERR_NAME_SIZE - 1] = 0;
    next.author[TERR_AUTHOR_SIZE - 1] = 0;
    terr.info = next;
    TellTerrain();
}

/*
==============
Scenes and lights
==============
*/
void terr_CreateDefaultScene(void) {
    Scene* scene = Scene_Create("Default Scene");
    if (!scene) return;
    terr_AddScene(scene);
    Scene_Release(scene);
}

int terr_SelectScene(int index) {
    if (terr.sceneCount == 0 || index < 0 || index >= terr.sceneCount) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "Terr Error", "Scene Index out of range");
        return 0;
    }
    Scene_Push(terr.scenes[index]);
    return 1;
}

void terr_AddScene(Scene* scene) {
    if (!scene) return;
    if (terr.sceneCount >= TERR_MAX_SCENES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "The scene list is full (%d scenes)", TERR_MAX_SCENES);
        return;
    }
    Scene_AddRef(scene);
    terr.scenes[terr.sceneCount++] = scene;
}

void terr_ClearSceneList(void) {
    while (terr.sceneCount > 0) Scene_Release(terr.scenes[--terr.sceneCount]);
}

int terr_GetSceneCount(void) { return terr.sceneCount; }
Scene* terr_GetScene(int index) { return index >= 0 && index < terr.sceneCount ? terr.scenes[index] : nullptr; }

void terr_AddDefaultAmbientLight(Scene* scene) {
    EditorLight* e = lightlist_CreateEditorLight(LIGHT_AMBIENT, 0);
    lightlist_SetDesc(e, "Default Ambient");
    if (e && scene) Scene_AddLight(scene, e->light);
}

void terr_AddDefaultDirectionalLight(Scene* scene) {
    EditorLight* e = lightlist_CreateEditorLight(LIGHT_DIRECTIONAL, 1);
    lightlist_SetDesc(e, "Default Directional");
    // Aimed from its angles now, as the source will aim it when the map is
    // opened again: a saved and reopened map exports the same light.
    lightlist_SetYaw(e, lightlist_GetYaw(e));
    if (e && scene) Scene_AddLight(scene, e->light);
}

/*
==============
Clouds and texture set
==============
*/
void terr_SetCloudName(const char* name) { str_SafeCopy(terr.info.cloudName, name ? name : "", TERR_NAME_SIZE); }

void terr_SetCloudVariant(int variant) {
    char name[32];
    if (variant == 0)
        snprintf(name, sizeof name, "clouds_none");
    else
        snprintf(name, sizeof name, "clouds_variant%d", variant);
    terr_SetCloudName(name);
    // The cloud material needs the view's device; without one the name waits
    // for the next build of the terrain.
    if (renderwnd_DeviceCreated()) terrain_SetCloudTexture(terr.info.cloudName);
}

int terr_ReadCloudName(void) {
    // The base name: folder (either slash) and extension removed.
    const char* name = terr.info.cloudName;
    for (const char* p = name; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    char base[TERR_NAME_SIZE];
    str_SafeCopy(base, name, sizeof base);
    char* dot = strrchr(base, '.');
    if (dot) *dot = 0;
    static const struct {
        const char* name;
        int variant;
    } kNames[] = {
        {"clouds_none", 0}, {"clouds", 1}, {"clouds_variant1", 1}, {"clouds_variant2", 2}, {"clouds_variant3", 3}};
    for (const auto& n : kNames)
        if (strcasecmp(base, n.name) == 0) return n.variant;
    return 0;
}

void terr_SetCloudsDisabled(int disabled) { terr.cloudsDisabled = disabled != 0; }
int terr_GetCloudsDisabled(void) { return terr.cloudsDisabled; }

void terr_SetTextureSet(int set) {
    // The texture tool loads the set, and its pictures, from the start folder.
    char previous[TERR_PATH_SIZE] = "";
    GetCurrentDirectory(sizeof previous, previous);
    if (terr.startFolder[0]) SetCurrentDirectory(terr.startFolder);
    terr.info.textureSet = set;
    terrain_SetClimate(set);
    texturewnd_LoadTextureSet(set, 0);
    if (previous[0]) SetCurrentDirectory(previous);
}

/*
==============
Objects and ids
==============
*/
uint16_t terr_NextUnitId(void) {
    // Every one of the 65,535 ids is tried at most once: a full table ends
    // the search instead of looping for ever.
    for (int tries = 0; tries < 65536; tries++) {
        terr.lastUnitId++;
        if (terr.lastUnitId == 0) continue;
        if (terr_FindObjectByUnitId(terr.lastUnitId) < 0) return terr.lastUnitId;
    }
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "Every unit id is in use");
    return 0;
}

int terr_FindObjectByUnitId(int id) {
    if (!terr.objects) return -1;
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++)
        if (terr.objects[slot].id && terr.objects[slot].unitid == id) return slot;
    return -1;
}

TerrObject* terr_GetObject(int slot) {
    return terr.objects && slot >= 0 && slot < TERR_OBJECT_SLOTS ? &terr.objects[slot] : nullptr;
}

void terr_ClearObjects(void) {
    if (terr.objects) memset(terr.objects, 0, sizeof(TerrObject) * TERR_OBJECT_SLOTS);
    if (terr.objectMap) memset(terr.objectMap, 0, (size_t)TERR_OBJECT_MAP_SIDE * TERR_OBJECT_MAP_SIDE * 2);
    terr.objectCount = 0;
    terr_SetPickDirty();
}

int terr_GetObjectCount(void) { return terr.objectCount; }
void terr_SetObjectCount(int count) { terr.objectCount = (uint16_t)Clamp(count, 0, 0xFFFF); }

/*
==============
Grids
==============
*/
int terr_AllocHeightData(int w, int h) {
    if (w < 1 || h < 1 || w > TERR_MAX_SIDE || h > TERR_MAX_SIDE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "terr", "A height snapshot of %d x %d cells", w, h);
        return 0;
    }
    if (terr.heightData) MEM_FREE(terr.heightData);
    terr.heightData = (uint8_t*)MEM_ALLOC((uint32_t)((w + 1) * (h + 1)), MEMA_ZERO, "Terr HeightData");
    terr.heightDataW = terr.heightData ? w : 0;
    terr.heightDataH = terr.heightData ? h : 0;
    return terr.heightData != nullptr;
}

uint8_t* terr_GetHeightData(void) { return terr.heightData; }
uint8_t* terr_GetBlendMap(void) { return terr.blend; }
uint16_t* terr_GetObjectMap(void) { return terr.objectMap; }
uint8_t* terr_GetHeightSaveBuffer(void) { return terr.heightSave; }
uint8_t* terr_GetTextureSaveBuffer(void) { return terr.textureSave; }

void terr_RebuildTerrain(void) {
    terrain_RemapTextureIds();
    terrain_RebuildAll();
    if (terr.blend) memset(terr.blend, 0, (size_t)terr.info.width * (size_t)terr.info.height);
}

void terr_ClearGrids(void) {
    if (terr.heightSave) memset(terr.heightSave, 0, TERR_HEIGHT_SAVE_SIZE);
    if (terr.textureSave) memset(terr.textureSave, 0, TERR_TEXTURE_SAVE_SIZE);
    if (terr.objectMap) memset(terr.objectMap, 0, (size_t)TERR_OBJECT_MAP_SIDE * TERR_OBJECT_MAP_SIDE * 2);
    terr.info.textureSet = 0;
    memset(terr.info.bounds, 0, sizeof terr.info.bounds);
    terrain_ResetMaps();
}
