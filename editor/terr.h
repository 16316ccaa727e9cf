// The map document: the editor's one open map. It edits the engine terrain's
// height, texture and water tables in place and keeps beside them the map's
// general record, the editor's own grids (blend map, object map, picture
// save buffers, height snapshot), the placed-object table, the scene list
// with its default lights, the cloud choice and the flag word.
//
// New, Open and Resize replace the whole map: they empty both undo stacks
// and the height tool's vertex selection, whose records and entries name
// cells and slots of the map they were made on. Main thread only.
#pragma once
#include <cstdint>

struct Scene;

constexpr int TERR_MIN_SIDE = 64;
constexpr int TERR_MAX_SIDE = 256;
constexpr int TERR_SIDE_STEP = 32;  // sides are whole chunks
constexpr int TERR_AUTHOR_SIZE = 32;
constexpr int TERR_NAME_SIZE = 512;
constexpr int TERR_PATH_SIZE = 260;
constexpr int TERR_OBJECT_SLOTS = 65536;
constexpr int TERR_OBJECT_MAP_SIDE = 512;         // one cell a world unit
constexpr int TERR_BLEND_SIZE = 65536;            // one byte a cell, stride the map's width
constexpr int TERR_HEIGHT_SAVE_SIZE = 257 * 257;  // 66,049
constexpr int TERR_TEXTURE_SAVE_SIZE = 256 * 256;
constexpr int TERR_MAX_SCENES = 32;
constexpr int TERR_DEFAULT_FILL_HEIGHT = 64;

// The document's flag word; 6 at start-up.
enum : uint32_t {
    TERR_FLAG_1 = 0x1,  // wireframe terrain
    TERR_FLAG_2 = 0x2,  // the Base switch
    TERR_FLAG_4 = 0x4,  // the Alpha switch
    TERR_FLAG_MODIFIED = 0x8,
    TERR_FLAG_OVERLAY = 0x10,  // the texture tool's overlay
};
constexpr uint32_t TERR_FLAGS_AT_START = TERR_FLAG_2 | TERR_FLAG_4;

// The map's general record.
struct TerrMapInfo {
    uint16_t width, height;    // cells, 64..256
    uint16_t width2, height2;  // powers of two not below them
    // The playable area's margins in cells: 0 and 2 count rows (high y, low
    // y; at most height / 2), 1 and 3 columns (high x, low x; at most width / 2).
    uint16_t bounds[4];
    char mapName[TERR_NAME_SIZE];
    char sourcePath[TERR_PATH_SIZE];
    char heightMapFile[TERR_NAME_SIZE];
    char textureMapFile[TERR_NAME_SIZE];
    char colorMapFile[TERR_NAME_SIZE];
    char cloudName[TERR_NAME_SIZE];
    char stringTableFile[TERR_NAME_SIZE];
    char soundTableFile[TERR_NAME_SIZE];
    char author[TERR_AUTHOR_SIZE];
    uint32_t attrib;  // 0x1 quick mission list, 0x2 multiplayer list, 0x4 team-versus-team list
    int32_t nameTextId, descTextId, objectiveTextId, areaTextId;
    int32_t textureSet;        // climate 0..4
    int32_t troopTransfer[3];  // easy, normal, hard
    int32_t teamGrouping;
};

struct ObjDef;

constexpr int TERR_OBJECT_NAME_SIZE = 32;
constexpr int TERR_OBJECT_ITEMS = 4;
constexpr int TERR_OBJECT_GROUPS = 4;
constexpr int32_t TERR_ITEM_NONE = 1;  // an empty inventory slot

// TerrObject flag bits.
enum : uint32_t { TERR_OBJECT_FLAG_STATIC = 0x1 };  // buildings and decorations

// One placed object (all zero in a free slot). Positions are world units,
// two a terrain cell, which are the game's cost-map cells and the object
// map's cells. The object module (terrobj.h) places, moves and edits them.
struct TerrObject {
    int32_t id;  // object definition id; 0 = the slot is free
    int32_t selected;
    char name[TERR_OBJECT_NAME_SIZE];
    float position[4];  // x, y, ground height, 0
    float drag[4];      // offset while the selection is dragged
    float rotation[4];  // degrees; [2] is the turn about the vertical axis
    float scale;
    float voffset;
    int32_t behavior;  // 1 guard
    int32_t notransfer;
    int32_t factionswap;
    int32_t shade;
    int32_t unitid;
    const ObjDef* definition;
    uint32_t flags;
    int32_t light;  // -1 none
    int32_t particle;
    int32_t team;
    int32_t group[TERR_OBJECT_GROUPS];
    int32_t level;
    int32_t exppercent;
    int32_t hppercent;
    int32_t plat;
    int32_t soundid;
    int32_t soundvolume;
    int32_t soundradius;
    int32_t soundflag;
    int32_t items[TERR_OBJECT_ITEMS];
    int32_t charges[TERR_OBJECT_ITEMS];
    // What the graphics block keeps of the editor's: the footprint from the
    // definition (object-map cells), the marker position and effect.
    int32_t footprintWidth, footprintDepth;
    float markerPosition[4];
    int32_t markerEffect;
    // The object-map rectangle its footprint marked (columns x0..x1, rows
    // y0..y1, inclusive); stamped 0 when none is marked. Clearing clears
    // exactly this, whatever the footprint values say by then.
    int32_t stamped;
    int32_t stampX0, stampY0, stampX1, stampY1;
    // Its rectangle of the cost grid's footprint bit, likewise.
    int32_t costMarked;
    int32_t costX, costY, costColumns, costRows;
};

// ---- life and size

int terr_Init(void);
void terr_Shutdown(void);
// A new flat map of width x height cells: 64..256 in steps of 32 (anything
// else is refused, reported, and changes nothing). Not modified. The map
// source reader starts an Open with it, so an opened map too starts with
// empty undo stacks, no vertex selection and the clouds' Disable flag clear.
int terr_NewMap(int width, int height);
// Empties both undo stacks and the vertex selection (New, Open and Resize).
void terr_ForgetEdits(void);
// Stores the size, its powers of two and the bound offsets, tells the
// terrain, and allocates a clear cost grid of 2 x width2 by 2 x height2.
int terr_SetDimensions(int width, int height, int b0, int b1, int b2, int b3);
// The map resized around its centre (see terr.cpp); sizes as terr_NewMap.
int terr_ResizeMap(int width, int height, int fillHeight, int preserveEdges, int autoBounds);
int terr_GetWidth(void);
int terr_GetHeight(void);
// The largest bound offset the Map Properties dialog keeps on a side.
int terr_MaxBound(int side);

// ---- the modified flag and the other flags

int terr_IsModified(void);  // 0 while the map is open read-only
void terr_SetModified(void);
void terr_ClearModified(void);
void terr_SetReadOnly(int readOnly);
uint32_t terr_GetFlags(void);
void terr_ToggleFlags(uint32_t bits);
void terr_SetOverlayFlag(void);
void terr_ClearOverlayFlag(void);
void terr_ToggleOverlayFlag(void);
int terr_IsOverlayOff(void);

// ---- the general record

const TerrMapInfo* terr_GetMapInfo(void);
// Takes the record's names, texts and margins; the size stays the map's and
// the margins are kept inside it.
void terr_SetMapInfo(const TerrMapInfo* info);

// ---- scenes and lights

void terr_CreateDefaultScene(void);
// Makes scene index of the list current; a bad index reports "Scene Index
// out of range" and changes nothing. 1 when done.
int terr_SelectScene(int index);
void terr_AddScene(Scene* scene);
void terr_ClearSceneList(void);
int terr_GetSceneCount(void);
Scene* terr_GetScene(int index);  // no reference added; null past the end
void terr_AddDefaultAmbientLight(Scene* scene);
void terr_AddDefaultDirectionalLight(Scene* scene);

// ---- clouds and texture set

void terr_SetCloudName(const char* name);
// 0 "clouds_none", else "clouds_variant%d"; handed to the terrain.
void terr_SetCloudVariant(int variant);
// The cloud name's variant from its base name: "clouds_none" 0, "clouds" and
// "clouds_variant1" 1, "clouds_variant2" 2, "clouds_variant3" 3, else 0.
int terr_ReadCloudName(void);
void terr_SetCloudsDisabled(int disabled);
int terr_GetCloudsDisabled(void);
void terr_SetTextureSet(int set);

// ---- objects and ids

// The next unit id neither 0 nor held by a placed object; 0 (reported)
// when every id is taken.
uint16_t terr_NextUnitId(void);
// The first slot in use with that unit id, or -1.
int terr_FindObjectByUnitId(int id);
TerrObject* terr_GetObject(int slot);  // null for a bad slot
void terr_ClearObjects(void);
int terr_GetObjectCount(void);
void terr_SetObjectCount(int count);

// ---- grids

int terr_AllocHeightData(int w, int h);
uint8_t* terr_GetHeightData(void);
uint8_t* terr_GetBlendMap(void);
uint16_t* terr_GetObjectMap(void);  // 512 x 512
uint8_t* terr_GetHeightSaveBuffer(void);
uint8_t* terr_GetTextureSaveBuffer(void);
// The terrain's drawing data made again from the maps; the blend map cleared.
void terr_RebuildTerrain(void);
// Save buffers, object map, texture set and bounds cleared; the terrain's
// maps reset (heights 64, textures 0, no water).
void terr_ClearGrids(void);

// The map source's reader and writer are in terrlxt.h.
