// Rendered model instances: one drawn copy of a model. The record carries
// the Granny instance that animations play on, its world pose and world
// matrix, its colours, per-mesh material overrides, its animation control and
// up to 16 attached sub-instances. Instances are made, listed, posed and
// given back by the model manager (modelmgr.h); they are reference counted.
//
// A game object's visual embeds a record that only names its model data (no
// Granny instance, no reference): bone queries on such a record answer from
// the model's rest skeleton, which every peer has alike. Main thread only;
// the skinning workers read an instance while the main thread waits.
#pragma once
#include <cstdint>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"
#include "shared/world/modeldata.h"

struct AnimControl;
struct Material;
struct TmModel;

constexpr int TMMODEL_MAX_ATTACHMENTS = 16;
constexpr int TMMODEL_LEVELS = 2;
constexpr int TMMODEL_BONE_NAME_SIZE = 101;  // 100 characters and the end

// Instance flags.
constexpr uint32_t TMMODEL_FACE_CAMERA = 0x1;
constexpr uint32_t TMMODEL_STATIC = 0x2;
constexpr uint32_t TMMODEL_BAKED = 0x4;
constexpr uint32_t TMMODEL_COLOR_CHANGED = 0x8;
constexpr uint32_t TMMODEL_TEAM_COLOR = 0x10;
constexpr uint32_t TMMODEL_KEEP_VERTEX_COLORS = 0x40;
constexpr uint32_t TMMODEL_SECOND_ALPHA = 0x80;
constexpr uint32_t TMMODEL_SHADERLESS = 0x100;

// Attachment flags.
constexpr uint32_t TMMODEL_ATTACH_INHERIT_ANIM = 0x4;
constexpr uint32_t TMMODEL_ATTACH_OVERRIDE_MATERIAL = 0x10;

struct TmModelAttachment {
    int32_t parentBone;  // in the holder's skeleton
    TmModel* instance;   // one reference held
    int32_t childBone;   // in the attached instance's skeleton, put on the parent bone
    uint32_t reserved[8];
    uint32_t flags;
    float local[16];  // written for face-camera attachments; the pose does not read it
    uint32_t timeStamp;
    // The attached model's initial placement over the inverse of its child
    // bone's rest chain, kept for the model and bone it was worked out for:
    // it is the same every frame, and working it out inverts every bone of
    // the chain.
    const void* restModel;
    int32_t restBone;
    float rest[16];
};

struct TmModelLevel {
    granny_model_instance* instance;  // level 0 only
    // Per mesh and slot, one reference each; in the instance's parts (level 0 only).
    Material* (*overrides)[MODELDATA_MAX_MATERIALS];
};

// The bulk of a made instance, in one block of its own: a game object's
// embedded record (tens of thousands of slots) carries only the pointers.
struct TmModelParts {
    alignas(16) float world[16];
    TmModelAttachment attachments[TMMODEL_MAX_ATTACHMENTS];
    Material* overrides[MODELDATA_MAX_MESHES][MODELDATA_MAX_MATERIALS];
    ModelVertex* staticVertices[MODELDATA_MAX_MESHES];
    int32_t vertexRanges[MODELDATA_MAX_MESHES][2];
    // The vertices last skinned, with what they were skinned from (one block
    // of the tracked heap, made at the first draw; see modeldraw.cpp).
    void* skinCache;
    // What the world pose was last sampled from (see modelmgr_ComputeWorldPose).
    struct PoseKey {
        const granny_model_instance* instance;
        uint32_t changes;  // the instance's change count
        float clock;       // the manager's clock, for texture animations
        float world[16];
        int32_t valid;
    } pose;
};

struct TmModel {
    const ModelData* data;  // one reference for made instances; none for an embedded record
    int32_t refcount;
    uint32_t flags;
    granny_world_pose* worldPose;
    float* world;            // 4 x 4, transposed: translation in the fourth column
    float* textureMatrices;  // 16-byte aligned, 16 floats each; null when none
    void* textureBlock;      // the allocation behind textureMatrices
    uint32_t color;
    uint32_t color2;
    TmModelLevel levels[TMMODEL_LEVELS];
    AnimControl* control;
    TmModelAttachment* attachments;  // TMMODEL_MAX_ATTACHMENTS
    int32_t attachmentCount;
    ModelVertex** staticVertices;  // per mesh, in a static block; [0] null until made static
    int32_t (*vertexRanges)[2];    // per mesh: first vertex and count of the last draw
    TmModelParts* parts;           // null for an embedded record
    Allocator* allocator;
};

// A new instance (count 1) of the model data (which gets a reference), from
// the pool (the default allocator when null); null when the data has no level.
// Answers the drawing device's vertex and pixel shader versions; false when
// there is no device. Instances made while none is named draw without shaders.
using TmModelShaderQuery = bool (*)(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion);
void tmmodel_SetShaderQuery(TmModelShaderQuery query);  // null: no device

// The material calls instances make (overrides, rank variants, pass
// priorities), named by the program's model start-up step: the headless
// tools name none and so link no material stack, whose device calls bring
// the window system along. Without them no material is found, copied or
// changed, and a released override is let go without being freed (none can
// be set without a material from the renderer anyway).
struct TmModelMaterials {
    int (*release)(Material*) = [](Material*) { return 0; };
    Material* (*copy)(const Material*, Allocator*) = [](const Material*, Allocator*) -> Material* { return nullptr; };
    bool (*setName)(Material*, const char*) = [](Material*, const char*) { return false; };
    const char* (*getName)(const Material*) = [](const Material*) -> const char* { return nullptr; };
    int (*getPassCount)(const Material*) = [](const Material*) { return 0; };
    int (*getPass)(const Material*, int) = [](const Material*, int) { return 0; };
    int32_t (*getPassPriority)(const Material*, int) = [](const Material*, int) { return (int32_t)0; };
    uint32_t (*setPassRenderState)(Material*, int, int, uint32_t) = [](Material*, int, int, uint32_t) { return 0u; };
    const char* (*getStageTextureName)(const Material*, int, int) = [](const Material*, int, int) -> const
        char* { return nullptr; };
    bool (*setStageTextureName)(Material*, int, int, const char*) = [](Material*, int, int, const char*) {
        return false;
    };
    void (*copyStageTextures)(Material*, const Material*, int) = [](Material*, const Material*, int) {};
    bool (*loadTextures)(Material*) = [](Material*) { return false; };
    void (*releaseTextures)(Material*) = [](Material*) {};
    Material* (*findMaterial)(const char*) = [](const char*) -> Material* { return nullptr; };
    bool (*addMaterial)(Material*) = [](Material*) { return false; };
};
void tmmodel_SetMaterials(const TmModelMaterials* calls);  // null: the defaults
// Gives one reference back through those calls (the model data's own
// materials go back this way too).
void tmmodel_ReleaseMaterial(Material* material);

TmModel* tmmodel_Create(ModelData* data, Allocator* pool);
int tmmodel_AddRef(TmModel* model);                                      // the new count
int tmmodel_Release(TmModel* model);                                     // the new count
TmModel* tmmodel_SetWorldMatrix(TmModel* model, const float* matrix16);  // null: identity

bool tmmodel_AddAttachment(TmModel* model, const TmModelAttachment* attachment);  // false when 16 are attached
bool tmmodel_RemoveAttachment(TmModel* model, const TmModel* attached);

// Bone queries. A made instance answers from its world pose; an embedded
// record from the rest skeleton of its model data.
float* tmmodel_GetBonePosition(TmModel* model, int bone, float out[4]);  // the origin for a bad bone
float* tmmodel_GetBoneWorldPosition(TmModel* model, const char* name, float out[4], int level);
int tmmodel_FindBone(const TmModel* model, const char* name, int level = 0);  // -1 when missing
// Rest position of a bone index in model space (x, y, z); 0 when absent.
int tmmodel_GetBoneRestPosition(const TmModel* model, int bone, float out[3]);
int tmmodel_GetBoneCount(const TmModel* model);
float tmmodel_GetAnimDuration(const TmModel* model, int slot);

// Materials. The model's own material of a slot is drawn unless an override is set.
int tmmodel_SetMaterialVariant(TmModel* model, int n);
int tmmodel_SetMeshMaterial(TmModel* model, int mesh, int slot, Material* material);
int tmmodel_SetAllMeshMaterials(TmModel* model, Material* material);
Material* tmmodel_GetMeshMaterial(TmModel* model, int mesh, int slot);  // with a reference, or null
bool tmmodel_ReplaceMaterials(TmModel* model, Material* material, bool keepTextures);
bool tmmodel_SetAllPassPriority(TmModel* model, int32_t priority);
bool tmmodel_ReplacePassPriority(TmModel* model, int32_t oldPriority, int32_t newPriority);
// The variant texture name: the digit after the first "_R1"'s "_R" becomes
// '0' + n. False when the name has no "_R1" or the result would not fit.
bool tmmodel_MakeVariantTextureName(const char* name, int n, char* out, int outSize);
