// Model data: everything a model id needs to be drawn and animated, built
// once from its row of the model binding tables and its model file, and
// shared by every instance of that model through the model manager.
//
// The three binding tables (read at start-up):
//   modeldatabindings.tab  one row per model id: the model file, the
//                          template material and the animation id of each
//                          of the 37 animation slots (id 1: none);
//   animationlookup.tab    animation id -> file name under "animations";
//   modelattachments.tab   up to 8 attached model ids per base model id.
//
// Building needs no device: the simulation's view of a model (bone rest
// positions, bounds, the face-camera flag, animation lengths) comes out of
// the same build in the game and in the headless runner. Main thread only.
#pragma once
#include <cstdint>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"
#include "shared/data/grnfile.h"
#include "shared/data/tabletext.h"

struct Anim;
struct Camera;

constexpr int MODELDATA_NONE = 254;  // the "no model" id of a visual
constexpr int MODELDATA_MAX_BONES = 64;
constexpr int MODELDATA_BONE_NAME = 32;
constexpr int MODELDATA_ANIM_STATES = 38;  // state s plays animation slot s - 1
constexpr int MODELDATA_SLOTS = 37;
constexpr int MODELDATA_MAX_MODELS = 256;
constexpr int MODELDATA_TEXT_SIZE = 64;  // table texts: 63 characters and the end
constexpr int MODELDATA_NAME_SIZE = 32;
constexpr int MODELDATA_MAX_MESHES = 16;
constexpr int MODELDATA_MAX_MATERIALS = 20;
constexpr int MODELDATA_MAX_INDICES = 10000;
constexpr int MODELDATA_MAX_DAMAGE_EMITTERS = 8;
constexpr int MODELDATA_ATTACHMENTS = 8;
constexpr int MODELDATA_NO_ANIMATION = 1;
constexpr float MODELDATA_DEFAULT_FOOTPRINT = 9.0f;
constexpr uint32_t MODELDATA_FACE_CAMERA = 0x1;
constexpr int MODELDATA_MAX_TEXTURE_ANIMATIONS = 8;

struct ModelDataBindings {
    int32_t modelID;
    char modelName[MODELDATA_TEXT_SIZE];
    char templateFile[MODELDATA_TEXT_SIZE];
    char templateName[MODELDATA_TEXT_SIZE];
    char methodName[MODELDATA_TEXT_SIZE];
    char lod1Name[MODELDATA_TEXT_SIZE];
    float lod1Dist;
    int32_t animations[MODELDATA_SLOTS];
};

struct AnimLookup {
    int32_t animationID;
    char filename[MODELDATA_TEXT_SIZE];
};

struct ModelAttachments {
    int32_t baseModelID;
    int32_t attachments[MODELDATA_ATTACHMENTS];  // 0: none
    uint32_t inheritFlags;                       // bit i: attachment i plays the base's animation slots
};

// The engine vertex every mesh is copied into: at most two bones a vertex.
struct ModelVertex {
    float position[3];
    uint8_t boneWeights[2];  // 0..255 standing for 0..1
    uint8_t boneIndices[2];
    float normal[3];
    uint32_t diffuse0;  // A << 24 | R << 16 | G << 8 | B
    uint32_t diffuse1;
    float uv0[2];
    float uv1[2];
    uint32_t uvTransformIndex;  // texture-animation number, 0xFFFFFFFF none
};
static_assert(sizeof(ModelVertex) == 56, "the engine vertex is 56 bytes");
extern const granny_data_type_definition ModelVertexType[];

struct Material;

struct ModelDataMesh {
    ModelVertex* vertices;  // tracked heap
    const granny_mesh* mesh;
    granny_mesh_binding* binding;
    const granny_data_type_definition* vertexType;                                         // of the source vertices
    int32_t positionOffset, normalOffset, uvOffset, boneIndicesOffset, boneWeightsOffset;  // -1 when absent
    uint16_t* indices;                                                                     // tracked heap
    int32_t indexCount;
    int32_t vertexCount;
    int32_t materialCount;
    Material* materials[MODELDATA_MAX_MATERIALS];
    // The slot of materials each triangle group draws with (tracked heap). It
    // is kept here, not written into the file's groups, because a cached file
    // is shared by every model built from it.
    int32_t* groupSlots;
    int32_t groupCount;
};

struct ModelDataLevel {
    granny_model* model;
    GrnFile* file;  // one reference
    int32_t damageEmitters[MODELDATA_MAX_DAMAGE_EMITTERS];
    int32_t damageEmitterCount;
    ModelDataMesh meshes[MODELDATA_MAX_MESHES];
    int32_t meshCount;
    float radius;  // largest distance of a vertex from the origin
    float centre[3];
    float centreRadius;    // largest distance of a vertex from the centre
    float heightRange[2];  // lowest and highest z
    float footprintRadius;
    float box[6];  // lowest x, y, z, highest x, y, z
};

struct ModelBone {
    char name[MODELDATA_BONE_NAME];
    float rest[3];  // position in the model's space at rest (unscaled)
};

// The first fields are what the game objects read (a test may describe a
// model with them alone); the rest belong to a model built from its file.
struct ModelData {
    int32_t modelID;    // -1 when built straight from a file
    float boundRadius;  // 0 means 90
    float boundCentre[3];
    float bound2;  // the second bound value: the largest distance from the centre
    int32_t boneCount;
    ModelBone bones[MODELDATA_MAX_BONES];
    float stateSeconds[MODELDATA_ANIM_STATES];  // 0: no animation bound to the state
    int32_t faceCamera;                         // the model asks to face the camera

    char name[MODELDATA_NAME_SIZE];
    int32_t refcount;
    const ModelDataBindings* row;           // null when built from a file
    const ModelAttachments* attachmentRow;  // null when none
    int32_t levelCount;
    ModelDataLevel* level;  // level 0 (tracked heap), null for a described model
    int32_t maxVertexCount;
    uint32_t flags;                     // MODELDATA_FACE_CAMERA
    Anim* animations[MODELDATA_SLOTS];  // one reference each, null when unbound
    // Texture animations: track groups of "offsetU", "offsetV" and "rotateUV"
    // vector tracks; a vertex names its group by uvTransformIndex.
    int32_t textureAnimationCount;
    const granny_track_group* textureAnimations[MODELDATA_MAX_TEXTURE_ANIMATIONS];
    Camera* camera;        // "Camera1" of the file (one reference), null when it has none
    Allocator* allocator;  // where the record returns
};

int modeldata_ReadTables(void);
// The same from texts in memory (tests, fuzz targets); a TableText with null
// data reads its file.
int modeldata_ReadTablesText(const TableText& bindings, const TableText& lookup, const TableText& attachments);
void modeldata_Shutdown(void);    // frees the three tables
int modeldata_ToggleDebug(void);  // the new state of a flag nothing reads
int modeldata_TablesLoaded(void);

const ModelDataBindings* modeldata_GetModelDataBindingsByID(int modelID);  // null after a report
const char* modeldata_GetModelName(int modelID);                           // null for no row
const ModelDataBindings* modeldata_GetBindingsByIndex(int index);
int modeldata_GetBindingsCount(void);
const char* modeldata_GetAnimationFilename(int animationID);  // "" for 1 or an unknown id
int modeldata_GetAnimationId(int modelID, int slot);          // 1 when the model has no row
const char* modeldata_GetSlotColumn(int slot);                // the bindings table's column of a slot, "" outside
const ModelAttachments* modeldata_GetAttachments(int modelID);

// A name from a table or a file that becomes part of a path must be a plain
// relative name: no folder of its own, no drive, no "..", not empty.
bool modeldata_IsPlainName(const char* name);

// A new record (count 1) or null. The device is carried, never used.
ModelData* modeldata_Build(int modelID, void* device, Allocator* allocator);
ModelData* modeldata_BuildFromFile(const char* name, GrnFile* file, void* device, Allocator* allocator);
int modeldata_BuildLevel(ModelData* data, const ModelDataBindings* row, int level, granny_model* model, void* device);
// Null when refused, else the level.
ModelDataLevel* modeldata_BuildMeshes(ModelData* data, int level, granny_model* model, Material* templ, void* device);
int modeldata_AddRef(ModelData* data);
int modeldata_Release(ModelData* data);  // the new count
int modeldata_ComputeBounds(ModelData* data, const granny_model* model);

// What bounds grow by: the box from the origin out and the largest squared
// distance from the origin.
struct ModelExtent {
    float low[3], high[3];
    float squaredRadius;
};
// Positions are `stride` bytes apart.
void modeldata_MeasurePositions(const float* first, int count, int stride, ModelExtent* extent);
float modeldata_GetMaxDistance(const float* first, int count, int stride, const float* point);
int modeldata_ComputeFootprint(ModelData* data, const granny_model* box);
void modeldata_ReadFaceCamera(ModelData* data, const granny_file_info* info);
void modeldata_SetSlotAnimation(ModelData* data, int slot, Anim* anim);
// Loads the file, binds its named track group to the slot; true when an
// animation was made (slots above 36 make one and bind nothing).
bool modeldata_SetSlotAnimationFromFile(ModelData* data, const char* trackGroupName, const char* path, int slot);
// True when the material (or the material of its "color" map, recursively)
// has a map used as "offset" or "rotateUV".
bool modeldata_HasAnimatedTexture(const granny_material* material);
// Appends the track group animating the material's coordinates to the
// model's texture animations: its number, or -1 when none.
int modeldata_AddTextureAnimation(ModelData* data, int mesh, const granny_material* material, GrnFile* file);
Camera* modeldata_GetCamera(const ModelData* data);  // with an added reference, null when none

// The drawing side of a build: the materials of the triangle groups and the
// portrait camera. The program names them at start-up (modelmaterials.h);
// the headless tools name none, so their builds make no material and no
// camera and link no renderer, whose device calls bring the window system
// along. The simulation's view of a model does not depend on them.
struct ModelDataDrawing {
    // The row's template material (one reference), or null when it names none.
    Material* (*loadTemplate)(const ModelDataBindings* row) = [](const ModelDataBindings*) -> Material* {
        return nullptr;
    };
    void (*releaseMaterial)(Material*) = [](Material*) {};
    // Gives every triangle group of the mesh a slot of its materials.
    void (*buildMaterials)(ModelData* data, ModelDataLevel* level, ModelDataMesh* mesh,
                           const Material* templ) = [](ModelData*, ModelDataLevel*, ModelDataMesh*, const Material*) {};
    // The camera of a "Camera1" model (one reference), or null.
    Camera* (*loadCamera)(const granny_model* model, int modelID) = [](const granny_model*, int) -> Camera* {
        return nullptr;
    };
    // The portrait camera of a file without one, framing the level's bounds.
    Camera* (*defaultCamera)(const ModelDataLevel* level) = [](const ModelDataLevel*) -> Camera* { return nullptr; };
    void (*addRefCamera)(Camera*) = [](Camera*) {};
    void (*releaseCamera)(Camera*) = [](Camera*) {};
};
void modeldata_SetDrawing(const ModelDataDrawing* calls);  // null: the defaults (nothing drawn)
// The animation length of a slot, 0 when none or outside 0..36.
float modeldata_GetSlotDuration(const ModelData* data, int slot);
