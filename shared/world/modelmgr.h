// The model manager: the cache of built model data, the list of live model
// instances, the animation clock, the shared blocks of pre-posed ("static")
// vertices and the pose computation that turns an instance's animations,
// world matrix and attachments into bone matrices every frame.
//
// The game and the headless runner build model data by the same code, so
// what the game objects read (bone rest positions, bounds, animation
// lengths, the face-camera flag) is the same on every peer. A model id that
// was described (tests) answers its description; one without a table row,
// or whose file cannot be built, an empty record (radius 0, no bones, no
// animations) to the game objects. Main thread only; the skinning workers
// run only inside one skinning call.
#pragma once
#include <cstdint>

#include "shared/world/modeldata.h"
#include "shared/world/tmmodel.h"

struct ThreadPool;

constexpr int MODELMGR_STATIC_BLOCK_BYTES = 9600000;  // 200,000 vertices of 48 bytes
constexpr int MODELMGR_VERTEX_SIZE = 48;
constexpr uint32_t MODELMGR_CREATE_STATIC = 0x1;
constexpr uint32_t MODELMGR_SKIN_JOB_SIZE = 40;  // the workers' job: mesh, instance, output, range, kind

// A shared block of baked vertices (tracked heap, tag "staticModel").
struct StaticBlock {
    uint8_t* start;  // first 16-byte aligned address of the data
    uint8_t* next;   // first free byte
    uint8_t* end;    // start + MODELMGR_STATIC_BLOCK_BYTES
    int32_t refs;    // meshes that use it
    void* allocation;
};

void modelmgr_Stub3(void);
int modelmgr_Init(void* device);  // 1, or 0 when the Granny version differs
// The headless start (no device): the manager and the binding tables.
int modelmgr_StartHeadless(void);
void modelmgr_Shutdown(void);
void modelmgr_Stub1(void);
void modelmgr_Stub2(void);

// Model data of an id: found in the cache or built and cached. For the game
// objects: never null for ids >= 0 (an unbuildable id gives an empty record);
// negative ids and MODELDATA_NONE give null.
const ModelData* modelmgr_PreloadModelData(int modelID);
// The built and cached model data of an id, or null (no empty record).
ModelData* modelmgr_FindModelData(int modelID);
// Describes a model id (tests); copies the record's game-object fields.
// Returns 0 when the table of described models is full.
int modelmgr_SetModelData(const ModelData* data);
void modelmgr_ResetModelData(void);  // forgets every description
int modelmgr_GetCachedCount(void);   // built model data in the cache

TmModel* modelmgr_CreateInstance(const char* tag, int modelID, uint32_t flags);
TmModel* modelmgr_LoadModelFile(const char* tag, const char* name, GrnFile* file);
void modelmgr_MakeStatic(TmModel* model);
int modelmgr_ReleaseUnusedInstances(int maximum);  // how many were released
void modelmgr_ReleaseAllInstances(void);
void modelmgr_ReleaseAllModelData(void);
void modelmgr_PurgeUnused(void);
void modelmgr_PurgeUnusedModelData(void);
int modelmgr_GetInstanceCount(void);
TmModel* modelmgr_GetInstanceAt(int index);
int modelmgr_GetStaticBlockCount(void);
const StaticBlock* modelmgr_GetStaticBlockAt(int index);
int modelmgr_GetLargestBoneCount(void);

void modelmgr_ComputeWorldPose(TmModel* model);
void modelmgr_ComputeWorldPoseSimple(TmModel* model, int firstBone);
void modelmgr_ComputeAllWorldPoses(void);
void modelmgr_ComputeTextureTransform(const granny_track_group* group, float time, float* out16);
float* modelmgr_GetBoneLocalPosition(TmModel* model, const char* bone, float out[4]);
float* modelmgr_GetBoneLocalPositionByIndex(TmModel* model, int bone, float out[4]);

void modelmgr_AdvanceClock(void);         // rate x 0.01 seconds a frame step
float modelmgr_GetClock(void);            // animation time in seconds
float modelmgr_SetClockRate(float rate);  // the previous rate
uint32_t modelmgr_SetFlags(uint32_t word);
uint32_t modelmgr_GetFlags(void);
uint32_t modelmgr_TestFlags(uint32_t mask);
void modelmgr_FlipFloats(float* first, int count, int strideBytes);
void modelmgr_DumpIndices(const uint16_t* values, int count, const char* path);

// ---- Drawing (modeldraw.cpp) ------------------------------------------------------------------
// Through the primitive batcher: attachments first, then the vertices
// (skinned, or copied when baked) and each triangle group under its material.
struct Material;
void modelmgr_DrawInstance(TmModel* model, const float* offset);
// Highlight and ghost drawing: every group with one material; attachments
// only when marked TMMODEL_ATTACH_OVERRIDE_MATERIAL.
void modelmgr_DrawInstanceWithMaterial(TmModel* model, Material* material);
int modelmgr_DrawAttachments(TmModel* model);
int modelmgr_DrawAttachmentsWithMaterial(TmModel* model, Material* material);
void modelmgr_EmitVertices(TmModel* model, const float* offset);

// ---- Skinning (modelskin.cpp) ------------------------------------------------------------------
// Each routine writes mesh.vertexCount 48-byte vertices at out (16-byte
// aligned for the SSE and threaded forms) from the instance's world pose and
// answers the vertex count.
typedef int (*ModelSkinFn)(const ModelDataMesh* mesh, const TmModel* model, void* out);
typedef int (*ModelSkinOffsetFn)(const ModelDataMesh* mesh, const TmModel* model, const float* offset, void* out);
int modelmgr_SkinRigid(const ModelDataMesh* mesh, const TmModel* model, void* out);
int modelmgr_SkinRigidSSE(const ModelDataMesh* mesh, const TmModel* model, void* out);
int modelmgr_SkinRigidThreaded(const ModelDataMesh* mesh, const TmModel* model, void* out);
int modelmgr_SkinBlended(const ModelDataMesh* mesh, const TmModel* model, void* out);
int modelmgr_SkinBlendedSSE(const ModelDataMesh* mesh, const TmModel* model, void* out);
int modelmgr_SkinBlendedThreaded(const ModelDataMesh* mesh, const TmModel* model, void* out);
int modelmgr_SkinBlendedOffset(const ModelDataMesh* mesh, const TmModel* model, const float* offset, void* out);
int modelmgr_SkinBlendedOffsetSSE(const ModelDataMesh* mesh, const TmModel* model, const float* offset, void* out);

struct ModelSkinRoutines {
    ModelSkinFn rigid;
    ModelSkinFn blended;
    ModelSkinOffsetFn offset;
};
// The routines for a processor: threaded with SSE and two workers, SSE with
// SSE alone, plain otherwise.
ModelSkinRoutines modelmgr_ChooseSkinRoutines(int hasSSE, int threaded);
void modelmgr_SetSkinRoutines(const ModelSkinRoutines& routines);
const ModelSkinRoutines* modelmgr_GetSkinRoutines(void);
// The worker pool the threaded routines use (null: they run on the caller).
void modelmgr_SetSkinPool(ThreadPool* pool);
ThreadPool* modelmgr_GetSkinPool(void);
// The threaded routines' cut: the first job takes count / 2 vertices.
void modelmgr_SplitSkinJobs(int count, int* first, int* second);
// The cut the threaded routines make into the output at out: count / 2
// lowered by up to 3 vertices so that the second job starts a cache line of
// the output (when the output is 16-byte aligned, as the SSE routines need),
// so that the two workers never write one line.
void modelmgr_SplitSkinJobsAt(int count, const void* out, int* first, int* second);
