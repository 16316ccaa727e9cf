// The model manager (see modelmgr.h).
//
// The model data cache keeps one reference on every built record and
// remembers the ids whose build failed, so a missing model is reported once
// and not rebuilt every time a game object asks for it. The instance list
// holds one reference on every instance it made: an instance nothing else
// holds is given back by modelmgr_ReleaseUnusedInstances.
//
// Static instances are posed once and skinned into shared blocks of 9.6 MB;
// a block is freed with the last mesh that uses it. A mesh larger than a
// fresh block is not baked: the instance stays dynamic.
#include "shared/world/modelmgr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/core/dwlist.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/objalloc.h"
#include "shared/core/profile.h"
#include "shared/core/sysinfo.h"
#include "shared/core/threadpool.h"
#include "shared/data/grnbridge.h"
#include "shared/world/animcontrol.h"

namespace {
constexpr const char* kWarning = "ModelMgr Warning";
// This bounds the table of remembered ids, failed builds included, so a failed id takes a slot
// just as a built one does.
constexpr int kCacheSize = 1024;
constexpr int kProfilePose = 42;

// Keeping an entry even when the build failed lets FindCached tell "tried and failed" (entry with
// null data) from "not tried yet" (no entry).
struct CachedModel {
    int32_t modelID;
    ModelData* data;  // null: the build failed; the id answers the empty record
};

struct ModelMgr {
    int initialised;
    int ownsFileCache;  // the model file cache was made by this manager's start
    void* device;
    DWList* instances;  // TmModel*, one reference each
    DWList* blocks;     // StaticBlock*
    int cachedCount;
    CachedModel cache[kCacheSize];
    // Bone count that localPose was last allocated for. It only grows while the manager runs,
    // because one scratch pose serves all the instances.
    int32_t largestBoneCount;
    granny_local_pose* localPose;
    float clock;
    float clockRate;
    uint32_t options;
    ObjectAlloc* instancePool;
    ObjectAlloc* dataPool;
    ModelSkinRoutines skin;
    ThreadPool* workers;
};
// The rate 0.5 and option word 4 are the same defaults modelmgr_Init sets, so both read the same
// before the first start as after it.
ModelMgr mgr = {0, 0, nullptr, nullptr, nullptr, 0, {}, 0, nullptr, 0.0f, 0.5f, 4, nullptr, nullptr, {}, nullptr};

// Descriptions live in a fixed array, so pointers handed out to its entries keep their address
// when another model is added or an entry is replaced.
struct Described {
    int count;
    ModelData models[MODELDATA_MAX_MODELS];
    ModelData empty;
};
Described described;

// The model data the game objects were given last, a few ids at a time: a
// frame asks the same handful of models again and again (bones, then the
// lengths of their animations). Only data that stays put until the cache or
// the descriptions change is kept (never the empty record, whose answer may
// change once the tables are read), and any such change forgets it all.
constexpr int kAskedWays = 64;  // ids land by their low bits
// Slots are picked by id modulo 64, so ids 5 and 69 compete for slot 5. The stored id tells them
// apart, and the later one simply replaces the earlier.
struct LastAsked {
    int32_t modelID;
    const ModelData* data;
};
LastAsked lastAsked[kAskedWays];
// Null data is what marks a slot as empty. Call this before anything that frees cached data or
// changes the descriptions, since the slots hold bare pointers without a reference.
void ForgetLastAsked(void) {
    for (LastAsked& a : lastAsked) a = {-1, nullptr};
}

// There is one shared record, rewritten by each call. A caller that keeps the pointer for id 7
// sees id 9 in it after the next unanswered request, so it should be read at once and not stored.
const ModelData* Empty(int modelID) {
    memset(&described.empty, 0, sizeof described.empty);
    described.empty.modelID = modelID;
    return &described.empty;
}

Allocator* InstancePool(void) { return mgr.instancePool ? &mgr.instancePool->base : nullptr; }
Allocator* DataPool(void) { return mgr.dataPool ? &mgr.dataPool->base : nullptr; }

// Computes a times b for row-major matrices with the translation in elements 12 to 14. The product
// is built in a local array, so out may be the same matrix as a or b, which PlaceAttachment relies
// on.
void Multiply(float* out, const float* a, const float* b) {
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    memcpy(out, r, sizeof r);
}

// The local array lets out and a be the same matrix. Transposing is needed wherever an instance's
// world matrix meets Granny's, because the two are stored with rows and columns exchanged.
void Transpose(float* out, const float* a) {
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r[i * 4 + j] = a[j * 4 + i];
    memcpy(out, r, sizeof r);
}

const granny_model* SourceModel(const TmModel* m) {
    return m && m->levels[0].instance ? GrannyGetSourceModel(m->levels[0].instance) : nullptr;
}

const granny_skeleton* Skeleton(const TmModel* m) {
    return m && m->levels[0].instance ? GrannyGetSourceSkeleton(m->levels[0].instance) : nullptr;
}

// Gives 0 when there is no instance or skeleton, so range checks of the form "bone >=
// BoneCount(m)" also reject a model that cannot be posed.
int BoneCount(const TmModel* m) {
    const granny_skeleton* s = Skeleton(m);
    return s ? s->BoneCount : 0;
}

// Growing throws the old scratch pose away without copying it. That is fine because its users
// sample into localPose right before they read it, and nothing may keep a pointer to it across
// calls.
void RaiseBoneCount(const TmModel* m) {
    int n = BoneCount(m);
    if (n <= mgr.largestBoneCount) return;
    mgr.largestBoneCount = n;
    if (mgr.localPose) GrannyFreeLocalPose(mgr.localPose);
    mgr.localPose = GrannyNewLocalPose(n);
}

// The list's reference comes on top of the one the creator returns to its caller. A count of 1 on
// a listed instance therefore means that only the list still holds it.
void List(TmModel* m) {
    if (!mgr.instances) return;
    dwlist_Add(mgr.instances, m);
    tmmodel_AddRef(m);
    RaiseBoneCount(m);
}

// ---- Model data cache ---------------------------------------------------------------------------

CachedModel* FindCached(int modelID) {
    for (int i = 0; i < mgr.cachedCount; i++)
        if (mgr.cache[i].modelID == modelID) return &mgr.cache[i];
    return nullptr;
}

// Returns a borrowed pointer: the cache owns the reference, and a caller that keeps the data must
// add its own. The checks before the build leave no entry behind, so an id asked for before the
// tables are read is not remembered as failed and can still be built later.
ModelData* FindOrBuild(int modelID) {
    if (CachedModel* c = FindCached(modelID)) return c->data;
    if (!mgr.initialised || !modeldata_TablesLoaded() || !modeldata_GetModelName(modelID)) return nullptr;
    ModelData* data = modeldata_Build(modelID, mgr.device, DataPool());
    // A null result is stored too, which is how a failure is remembered. When the table is full
    // the new data has no owner, so it is released and the caller gets null rather than a pointer
    // nobody would free.
    if (mgr.cachedCount < kCacheSize) {
        mgr.cache[mgr.cachedCount++] = {modelID, data};
    } else if (data) {
        modeldata_Release(data);
        data = nullptr;
    }
    return data;
}

// Picks the lowest id among the records built so far, so the answer depends on what has been
// loaded. With 12 and 9 built and 7 failed, it gives 9; with nothing built, null.
ModelData* DefaultModel(void) {
    ModelData* best = nullptr;
    for (int i = 0; i < mgr.cachedCount; i++)
        if (mgr.cache[i].data && (!best || mgr.cache[i].modelID < best->modelID)) best = mgr.cache[i].data;
    return best;
}

// Compacts the table in place: kept never passes i, so no unread entry is overwritten. With
// onlyUnused set, records that someone besides the cache holds stay and failed ids are dropped.
// Without it, the cache gives up its reference on all built data, while failed ids keep their
// entries.
void ReleaseCache(bool onlyUnused) {
    ForgetLastAsked();
    int kept = 0;
    for (int i = 0; i < mgr.cachedCount; i++) {
        CachedModel c = mgr.cache[i];
        if (c.data && (!onlyUnused || c.data->refcount == 1)) {
            modeldata_Release(c.data);
            continue;
        }
        if (onlyUnused && !c.data) continue;  // a failed build is tried again after a purge
        mgr.cache[kept++] = c;
    }
    mgr.cachedCount = kept;
}

// ---- Static blocks --------------------------------------------------------------------------------

StaticBlock* BlockAt(uint32_t i) { return static_cast<StaticBlock*>(dwlist_GetAt(mgr.blocks, i)); }

// The pointer freed is allocation, not start, because start may have been moved up for alignment.
// Indices above the removed one may change, so callers walk the list from the end or stop after
// the call.
void FreeBlock(uint32_t index) {
    StaticBlock* b = static_cast<StaticBlock*>(dwlist_RemoveAt(mgr.blocks, index));
    if (!b) return;
    MEM_FREE(b->allocation);
    MEM_FREE(b);
}

// Hands out space by advancing next, and adds one reference per range. Space inside a block is not
// reused one range at a time; it returns only when the whole block is freed. need must not exceed
// MODELMGR_STATIC_BLOCK_BYTES, because a fresh block is not checked against it;
// modelmgr_MakeStatic tests this first.
uint8_t* TakeStaticSpace(uint32_t need) {
    for (uint32_t i = mgr.blocks->count; i-- > 0;) {
        StaticBlock* b = BlockAt(i);
        if (b && b->start && static_cast<uint32_t>(b->end - b->next) >= need) {
            uint8_t* p = b->next;
            b->next += need;
            b->refs++;
            return p;
        }
    }
    StaticBlock* b = static_cast<StaticBlock*>(MEM_ALLOC(sizeof(StaticBlock), MEMA_ZERO, "staticModel"));
    if (!b) return nullptr;
    b->allocation = MEM_ALLOC(MODELMGR_STATIC_BLOCK_BYTES + 15, 0, "staticModel");
    if (!b->allocation) {
        MEM_FREE(b);
        return nullptr;
    }
    // Rounds the address up to a multiple of 16: one ending in 0x08 moves to 0x10, one ending in
    // 0x00 stays. The 15 extra bytes allocated cover the largest possible shift, so end still lies
    // inside the allocation.
    uintptr_t a = (reinterpret_cast<uintptr_t>(b->allocation) + 15) & ~static_cast<uintptr_t>(15);
    b->start = reinterpret_cast<uint8_t*>(a);
    b->end = b->start + MODELMGR_STATIC_BLOCK_BYTES;
    b->next = b->start + need;
    b->refs = 1;
    dwlist_Add(mgr.blocks, b);
    return b->start;
}

// Ranges are handed out from mesh 0 upwards, so an empty first slot means there is nothing to
// return. This also works for an instance whose later meshes never got space.
void GiveBackStaticVertices(TmModel* m) {
    if (!m || !m->staticVertices || !m->staticVertices[0] || !mgr.blocks) return;
    const ModelDataLevel* l = m->data ? m->data->level : nullptr;
    int meshes = l ? l->meshCount : 0;
    for (int i = 0; i < meshes && i < MODELDATA_MAX_MESHES; i++) {
        uint8_t* p = reinterpret_cast<uint8_t*>(m->staticVertices[i]);
        // Clearing the slot before the search keeps a second call from dropping the same reference
        // twice.
        m->staticVertices[i] = nullptr;
        if (!p) continue;
        for (uint32_t b = mgr.blocks->count; b-- > 0;) {
            StaticBlock* block = BlockAt(b);
            // The range records no owner, so its block is found by address. Blocks do not overlap,
            // which makes the first match the right one.
            if (!block || p < block->start || p >= block->end) continue;
            if (--block->refs == 0) FreeBlock(b);
            break;
        }
    }
}

// An attachment with a count of 1 is held by this instance alone and goes away with it, so its
// ranges are returned first. An attachment with another holder keeps its vertices.
void GiveBackAll(TmModel* m) {
    if (!m) return;
    for (int i = 0; i < m->attachmentCount; i++)
        if (m->attachments[i].instance && m->attachments[i].instance->refcount == 1)
            GiveBackAll(m->attachments[i].instance);
    GiveBackStaticVertices(m);
}

// ---- Posing ---------------------------------------------------------------------------------------

void Offset(const TmModel* m, float* offset) {
    float placement[16], world[16];
    // The order is placement first, then world: a vertex goes from the file's space into the
    // model's space and from there into the world. The stored world matrix is transposed to match
    // Granny's layout before the multiply.
    GrannyGetModelInitialPlacement4x4(SourceModel(m), placement);
    Transpose(world, m->world);
    Multiply(offset, placement, world);
}

// The inverse of the child bone's rest chain up to the root, as a 4 x 4.
void InverseRestChain(const granny_skeleton* s, int bone, float* out) {
    granny_transform k;
    GrannyMakeIdentity(&k);
    // Walks from the bone to the root, adding the inverse of one rest transform per step. For bone
    // 4 with parent 1 and root 0 it visits 4, 1 and 0, then stops at parent index -1.
    for (int b = bone; b >= 0 && b < s->BoneCount; b = s->Bones[b].ParentIndex) {
        granny_transform inverse;
        GrannyBuildInverse(&inverse, &s->Bones[b].LocalTransform);
        GrannyPostMultiplyBy(&k, &inverse);
        if (s->Bones[b].ParentIndex >= b) break;  // parents come first; anything else would loop
    }
    GrannyBuildCompositeTransform4x4(&k, out);
}

// Sets the attached instance's world matrix so that its child bone's rest position lands on the
// parent's bone. The parent's pose must already be computed and both bone indices checked, as
// modelmgr_ComputeWorldPose does before calling.
void PlaceAttachment(TmModel* m, TmModelAttachment& a) {
    float p[16];
    // A copy is taken because the root case below changes p, and the parent's own pose must stay
    // as it was sampled.
    memcpy(p, GrannyGetWorldPose4x4(m->worldPose, a.parentBone), sizeof p);
    // The root's matrix already contains the model's initial placement. Its translation is taken
    // out again here: a placement moved by (0, 0, 5) puts a shift of (0, 0, -5) in front of p.
    if (a.parentBone == 0) {
        float placement[16], t[16];
        GrannyGetModelInitialPlacement4x4(SourceModel(m), placement);
        GrannyMakeIdentity4x4(t);
        t[12] = -placement[12];
        t[13] = -placement[13];
        t[14] = -placement[14];
        Multiply(p, t, p);
    }
    const granny_model* model = SourceModel(a.instance);
    // The rest matrix depends only on the attached model and its bone, so it is kept in the
    // attachment and rebuilt when either changes. A new attachment starts with a null restModel,
    // which forces the first build.
    if (!a.restModel || a.restModel != model || a.restBone != a.childBone) {
        float k[16];
        InverseRestChain(Skeleton(a.instance), a.childBone, k);
        GrannyGetModelInitialPlacement4x4(model, a.rest);
        Multiply(a.rest, a.rest, k);
        a.restModel = model;
        a.restBone = a.childBone;
    }
    float a1[16], a2[16];
    Transpose(a1, p);
    Transpose(a2, a.rest);
    // Multiplying the two transposes gives the transpose of rest times p, which is the layout the
    // instance's world matrix is stored in.
    Multiply(a.instance->world, a1, a2);
}

// Runs after the pose is computed, since skinning reads it. Once TMMODEL_BAKED is set the pose
// functions return early, so later changes to the instance's world matrix do not move these
// vertices.
void BakeStatic(TmModel* m) {
    const ModelDataLevel* l = m->data->level;
    for (int i = 0; l && i < l->meshCount && i < MODELDATA_MAX_MESHES; i++)
        if (m->staticVertices[i]) mgr.skin.rigid(&l->meshes[i], m, m->staticVertices[i]);
    m->flags |= TMMODEL_BAKED;
}
}  // namespace

void modelmgr_Stub3(void) {}
void modelmgr_Stub1(void) {}
void modelmgr_Stub2(void) {}

// Starting twice is allowed: the first run is shut down before anything is created. The library
// version is tested before the first allocation, so a mismatch returns 0 with nothing to undo. The
// model tables are not read here.
int modelmgr_Init(void* device) {
    if (mgr.initialised) modelmgr_Shutdown();
    if (!GrannyVersionsMatch_(2, 4, 0, 3)) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "Model Mgr Error", "The granny dll version differs");
        return 0;
    }
    mgr.instances = dwlist_Create(512, nullptr);
    mgr.cachedCount = 0;
    ForgetLastAsked();
    mgr.device = device;
    mgr.largestBoneCount = 0;
    mgr.localPose = nullptr;
    mgr.clock = 0.0f;
    mgr.clockRate = 0.5f;
    mgr.options = 4;
    mgr.instancePool = objalloc_Create(sizeof(TmModel), 16, 1000, "ModelAllocator");
    mgr.dataPool = objalloc_Create(sizeof(ModelData), 4, 100, "ModelDataAlloc");
    mgr.ownsFileCache = grnfile_Init();
    animcontrol_Init();
    animcontrol_SetClock(modelmgr_GetClock);
    mgr.blocks = dwlist_Create(4, nullptr);
    int hyper = sysinfo_CountHyperThreads() > 1;
    mgr.skin = modelmgr_ChooseSkinRoutines(sysinfo_HasSSE(), hyper);
    mgr.workers = hyper ? threadpool_Create(2, MODELMGR_SKIN_JOB_SIZE) : nullptr;
    modelmgr_SetSkinPool(mgr.workers);
    // Covers both a machine without hyper-threading and a pool that could not be created: without
    // workers, the routines chosen for the threaded case are swapped for the others before they
    // are installed.
    if (!mgr.workers) mgr.skin = modelmgr_ChooseSkinRoutines(sysinfo_HasSSE(), 0);
    modelmgr_SetSkinRoutines(mgr.skin);
    mgr.initialised = 1;
    return 1;
}

// Init alone is not enough to build models, as FindOrBuild refuses until the tables are loaded. If
// reading them fails this returns 0, but the manager stays initialised.
int modelmgr_StartHeadless(void) {
    if (!modelmgr_Init(nullptr)) return 0;
    return modeldata_ReadTables();
}

// The order matters. The skinning code lets go of the worker pool before it is destroyed, and
// instances and model data are released before the pools their memory comes from. It can be called
// when nothing was started, as the lists and pools are tested first.
void modelmgr_Shutdown(void) {
    modelmgr_SetSkinPool(nullptr);
    if (mgr.workers) threadpool_Destroy(mgr.workers);
    mgr.workers = nullptr;
    if (mgr.blocks) {
        for (uint32_t i = mgr.blocks->count; i-- > 0;) {
            StaticBlock* b = BlockAt(i);
            // A block leaves the list when its last reference goes, so one still found here
            // belongs to a static instance that was never released. The block is freed all the
            // same.
            if (b && b->refs != 0)
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelMgr Warning",
                               "Static model buffers with produce hanging pointers");
            FreeBlock(i);
        }
        dwlist_Destroy(mgr.blocks);
        mgr.blocks = nullptr;
    }
    if (mgr.instances) {
        // The blocks are gone: the instances must not give back into them.
        for (uint32_t i = mgr.instances->count; i-- > 0;) {
            TmModel* m = static_cast<TmModel*>(dwlist_RemoveAt(mgr.instances, i));
            if (m && m->staticVertices) memset(m->staticVertices, 0, MODELDATA_MAX_MESHES * sizeof(ModelVertex*));
            tmmodel_Release(m);
        }
        dwlist_Destroy(mgr.instances);
        mgr.instances = nullptr;
    }
    ReleaseCache(false);
    if (mgr.dataPool) objalloc_Destroy(&mgr.dataPool->base);
    if (mgr.instancePool) objalloc_Destroy(&mgr.instancePool->base);
    mgr.dataPool = mgr.instancePool = nullptr;
    if (mgr.localPose) GrannyFreeLocalPose(mgr.localPose);
    mgr.localPose = nullptr;
    mgr.largestBoneCount = 0;
    // Animations still hold their own file references; only the cache's go.
    if (mgr.ownsFileCache) grnfile_FreeAll();
    mgr.ownsFileCache = 0;
    mgr.initialised = 0;
    mgr.device = nullptr;
    mgr.clock = 0.0f;
    mgr.clockRate = 0.5f;
}

// ---- Model data -------------------------------------------------------------------------------

const ModelData* modelmgr_PreloadModelData(int modelID) {
    // Looks in the recent slots, then the descriptions, then the cache, building if need be. A
    // description therefore hides cached data with the same id. For a valid id the result is never
    // null: an unknown model gets the shared empty record.
    if (modelID < 0 || modelID == MODELDATA_NONE) return nullptr;
    LastAsked& asked = lastAsked[modelID % kAskedWays];
    if (asked.data && asked.modelID == modelID) return asked.data;
    for (int i = 0; i < described.count; i++)
        if (described.models[i].modelID == modelID) {
            asked = {modelID, &described.models[i]};
            return &described.models[i];
        }
    ModelData* data = FindOrBuild(modelID);
    if (!data) return Empty(modelID);
    asked = {modelID, data};  // data found or built is in the cache (a full one gives none)
    return data;
}

ModelData* modelmgr_FindModelData(int modelID) {
    // Unlike modelmgr_PreloadModelData this skips the descriptions and returns null for a model
    // that cannot be built, so callers get real, drawable data or nothing. The pointer is borrowed
    // from the cache.
    if (modelID < 0 || modelID == MODELDATA_NONE) return nullptr;
    return FindOrBuild(modelID);
}

int modelmgr_SetModelData(const ModelData* data) {
    if (!data) return 0;
    // An id that was answered from the cache may now have to be answered from its description, so
    // the recent slots cannot be trusted after this call.
    ForgetLastAsked();
    ModelData copy = {};
    // Only what the game objects read: a description owns nothing.
    copy.modelID = data->modelID;
    copy.boundRadius = data->boundRadius;
    memcpy(copy.boundCentre, data->boundCentre, sizeof copy.boundCentre);
    copy.bound2 = data->bound2;
    copy.boneCount = data->boneCount;
    memcpy(copy.bones, data->bones, sizeof copy.bones);
    memcpy(copy.stateSeconds, data->stateSeconds, sizeof copy.stateSeconds);
    copy.faceCamera = data->faceCamera;
    for (int i = 0; i < described.count; i++)
        if (described.models[i].modelID == data->modelID) {
            described.models[i] = copy;
            return 1;
        }
    if (described.count >= MODELDATA_MAX_MODELS) return 0;
    described.models[described.count++] = copy;
    return 1;
}

void modelmgr_ResetModelData(void) {
    // Only the count is reset; old entries stay in memory until new descriptions overwrite them.
    described.count = 0;
    ForgetLastAsked();
}

int modelmgr_GetCachedCount(void) {
    int n = 0;
    // Counts built records only, so the result is lower than cachedCount when some ids are
    // remembered as failed.
    for (int i = 0; i < mgr.cachedCount; i++) n += mgr.cache[i].data != nullptr;
    return n;
}

// ---- Instances ----------------------------------------------------------------------------------

TmModel* modelmgr_CreateInstance(const char*, int modelID, uint32_t flags) {
    // The caller receives one reference and must release it; the instance list holds another. A
    // negative id other than MODELDATA_NONE is not rejected here but falls through to the default
    // model.
    if (modelID == MODELDATA_NONE || !mgr.initialised) return nullptr;
    ModelData* data = modelID >= 0 ? FindOrBuild(modelID) : nullptr;
    if (!data) {
        REPORT_FULL(ERROR_LEVEL_WARNING, kWarning, ERRC_NO_DISPLAY, 0,
                    "Unable to create an instance of model data ID '%d'\n Attempting to use the default model",
                    modelID);
        data = DefaultModel();
        if (!data) {
            REPORT_CAPTION(ERROR_LEVEL_ERROR, kWarning, "No default model could be found");
            return nullptr;
        }
    }
    // Held while the instance and its attachments are made, and dropped below once the instance
    // has been created or has failed.
    modeldata_AddRef(data);
    TmModel* m = tmmodel_Create(data, InstancePool());
    if (m && data->attachmentRow) {
        const ModelAttachments* row = data->attachmentRow;
        for (int i = 0; i < MODELDATA_ATTACHMENTS; i++) {
            if (row->attachments[i] == 0) continue;
            int32_t master = -1;
            // An attachment is joined "Master" bone to "Master" bone. If either skeleton lacks
            // that bone the attachment is skipped and the instance is still returned.
            if (!GrannyFindBoneByName(Skeleton(m), "Master", &master)) continue;
            TmModel* sub = modelmgr_CreateInstance("permSlave", row->attachments[i], 0);
            if (!sub) continue;
            int32_t subMaster = -1;
            if (GrannyFindBoneByName(Skeleton(sub), "Master", &subMaster)) {
                TmModelAttachment a = {};
                a.parentBone = master;
                a.instance = sub;
                a.childBone = subMaster;
                // Bit i of inheritFlags belongs to attachment i: a value of 5 (binary 101) lets
                // attachments 0 and 2 inherit the animation, but not 1.
                a.flags = (row->inheritFlags >> i) & 1 ? TMMODEL_ATTACH_INHERIT_ANIM : 0;
                tmmodel_AddAttachment(m, &a);
            }
            // Drops the reference from creation whether or not the attachment was made.
            tmmodel_Release(sub);
        }
    }
    modeldata_Release(data);
    if (!m) return nullptr;
    // Attachments were listed during their own creation, so they come before their parent in the
    // list.
    List(m);
    if (flags & MODELMGR_CREATE_STATIC) modelmgr_MakeStatic(m);
    return m;
}

TmModel* modelmgr_LoadModelFile(const char*, const char* name, GrnFile* file) {
    ModelData* data = mgr.initialised ? modeldata_BuildFromFile(name, file, mgr.device, DataPool()) : nullptr;
    if (!data) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kWarning, "Failed to Load Granny Model %s", name ? name : "");
        return nullptr;
    }
    TmModel* m = tmmodel_Create(data, InstancePool());
    modeldata_Release(data);  // not cached: the instance holds it alone
    if (m) List(m);
    return m;
}

// Only reserves space and sets the flag; the vertices are written by the next
// modelmgr_ComputeWorldPose. Attachments are handled first and on their own, so one can become
// static while its parent stays dynamic.
void modelmgr_MakeStatic(TmModel* m) {
    if (!m || !m->parts || !mgr.blocks) return;
    for (int i = 0; i < m->attachmentCount; i++) modelmgr_MakeStatic(m->attachments[i].instance);
    const ModelDataLevel* l = m->data ? m->data->level : nullptr;
    int meshes = l ? l->meshCount : 0;
    if (meshes > MODELDATA_MAX_MESHES) meshes = MODELDATA_MAX_MESHES;
    // A mesh that cannot fit a fresh block would be written past its end: such
    // an instance is drawn dynamically instead.
    for (int i = 0; i < meshes; i++)
        if (static_cast<int64_t>(l->meshes[i].vertexCount) * MODELMGR_VERTEX_SIZE > MODELMGR_STATIC_BLOCK_BYTES) return;
    for (int i = 0; i < meshes; i++) {
        uint32_t need = static_cast<uint32_t>(l->meshes[i].vertexCount) * MODELMGR_VERTEX_SIZE;
        uint8_t* p = TakeStaticSpace(need);
        if (!p) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Modelmgr Warning",
                           "Unable to allocate buffer space for a %s vertex buffer", m->data->name);
            // Returns the ranges already taken for earlier meshes, so an instance has space for
            // all its meshes or for none.
            GiveBackStaticVertices(m);
            return;
        }
        m->staticVertices[i] = reinterpret_cast<ModelVertex*>(p);
    }
    m->flags |= TMMODEL_STATIC;
}

// A negative maximum means no limit, and 0 releases nothing. The walk runs from the end so that
// removing an entry does not disturb those still to be visited.
int modelmgr_ReleaseUnusedInstances(int maximum) {
    if (!mgr.instances) return 0;
    int released = 0;
    for (uint32_t i = mgr.instances->count; i-- > 0;) {
        if (maximum >= 0 && released >= maximum) break;
        TmModel* m = static_cast<TmModel*>(dwlist_GetAt(mgr.instances, i));
        if (!m || m->refcount != 1) continue;
        // Must come before the release, while the instance's mesh count and vertex pointers can
        // still be read.
        GiveBackAll(m);
        dwlist_RemoveAt(mgr.instances, i);
        tmmodel_Release(m);
        released++;
    }
    return released;
}

// Empties the list whatever the reference counts are. An instance held elsewhere lives on without
// its static vertices and is no longer posed by modelmgr_ComputeAllWorldPoses.
void modelmgr_ReleaseAllInstances(void) {
    if (!mgr.instances) return;
    for (uint32_t i = mgr.instances->count; i-- > 0;) {
        TmModel* m = static_cast<TmModel*>(dwlist_RemoveAt(mgr.instances, i));
        if (!m) continue;
        GiveBackStaticVertices(m);
        tmmodel_Release(m);
    }
}

void modelmgr_ReleaseAllModelData(void) { ReleaseCache(false); }

void modelmgr_PurgeUnusedModelData(void) {
    ReleaseCache(true);
    grnfile_PurgeUnused();
}

// Instances go first because they hold model data: once they are released, a record's count can
// fall to the cache's single reference, and the next step may drop it.
void modelmgr_PurgeUnused(void) {
    modelmgr_ReleaseUnusedInstances(-1);
    modelmgr_PurgeUnusedModelData();
    animcontrol_PurgeUnused();
}

int modelmgr_GetInstanceCount(void) { return mgr.instances ? static_cast<int>(mgr.instances->count) : 0; }
TmModel* modelmgr_GetInstanceAt(int index) {
    if (!mgr.instances || index < 0) return nullptr;
    return static_cast<TmModel*>(dwlist_GetAt(mgr.instances, static_cast<uint32_t>(index)));
}
int modelmgr_GetStaticBlockCount(void) { return mgr.blocks ? static_cast<int>(mgr.blocks->count) : 0; }
const StaticBlock* modelmgr_GetStaticBlockAt(int index) {
    if (!mgr.blocks || index < 0) return nullptr;
    return BlockAt(static_cast<uint32_t>(index));
}
int modelmgr_GetLargestBoneCount(void) { return mgr.largestBoneCount; }

// ---- Posing ---------------------------------------------------------------------------------------

namespace {
// Whether the instance's pose was last sampled from what it would be
// sampled from now; when not, the key takes the present inputs.
bool SamePose(TmModel* m) {
    // Returning false also records the new inputs as if they had been sampled, so the caller must
    // go on to sample the pose or the next call will wrongly match.
    TmModelParts::PoseKey& k = m->parts->pose;
    const granny_model_instance* instance = m->levels[0].instance;
    uint32_t changes = GrannyGetModelInstanceChanges(instance);
    // The clock affects only texture matrices. A model without them uses 0, so a tick alone does
    // not force its pose to be sampled again.
    float clock = m->textureMatrices ? mgr.clock : 0.0f;
    if (k.valid && k.instance == instance && k.changes == changes && k.clock == clock &&
        memcmp(k.world, m->world, sizeof k.world) == 0)
        return true;
    k.instance = instance;
    k.changes = changes;
    k.clock = clock;
    memcpy(k.world, m->world, sizeof k.world);
    k.valid = 1;
    return false;
}
}  // namespace

void modelmgr_ComputeWorldPose(TmModel* m) {
    if (!m || (m->flags & TMMODEL_BAKED) || !m->levels[0].instance || !m->worldPose || !m->parts) return;
    profile_PushState(kProfilePose);
    // A frame drawn again, or drawn between two ticks of the clock, asks for
    // the pose it already has: it is sampled only when its inputs change.
    if (!SamePose(m)) {
        if (!mgr.localPose || mgr.largestBoneCount < BoneCount(m)) RaiseBoneCount(m);
        float offset[16];
        Offset(m, offset);
        GrannySampleModelAnimationsAccelerated(m->levels[0].instance, BoneCount(m), offset, mgr.localPose,
                                               m->worldPose);
        for (int t = 0; m->textureMatrices && t < m->data->textureAnimationCount; t++)
            modelmgr_ComputeTextureTransform(m->data->textureAnimations[t], mgr.clock, m->textureMatrices + 16 * t);
    }
    // Attachments are visited even when the parent's pose was unchanged, since they may have
    // animations of their own; their own keys decide whether they are sampled.
    for (int i = 0; i < m->attachmentCount; i++) {
        TmModelAttachment& a = m->attachments[i];
        if (!a.instance || (a.instance->flags & TMMODEL_BAKED)) continue;
        if (a.parentBone < 0 || a.parentBone >= BoneCount(m)) continue;
        if (a.childBone < 0 || a.childBone >= BoneCount(a.instance)) continue;
        // The world matrix must be written before the recursive call, which compares it in the
        // pose key and builds the offset from it.
        PlaceAttachment(m, a);
        modelmgr_ComputeWorldPose(a.instance);
    }
    if ((m->flags & TMMODEL_STATIC) && !(m->flags & TMMODEL_BAKED)) BakeStatic(m);
    profile_PopState(kProfilePose);
}

// Samples bones from firstBone to the last: with 40 bones and firstBone 10, that is the 30 bones
// 10 to 39. Lower bones keep the matrices they already have, so these must be valid as parents.
// Attachments, texture matrices and baking are left alone.
void modelmgr_ComputeWorldPoseSimple(TmModel* m, int firstBone) {
    if (!m || (m->flags & TMMODEL_BAKED) || !m->levels[0].instance || !m->worldPose || !m->parts) return;
    int count = BoneCount(m);
    if (firstBone < 0 || firstBone >= count) return;
    m->parts->pose.valid = 0;  // part of the pose from other inputs
    if (!mgr.localPose || mgr.largestBoneCount < count) RaiseBoneCount(m);
    float offset[16];
    Offset(m, offset);
    GrannySampleModelAnimations(m->levels[0].instance, firstBone, count - firstBone, mgr.localPose);
    GrannyBuildWorldPose(Skeleton(m), firstBone, count - firstBone, mgr.localPose, offset, m->worldPose);
}

void modelmgr_ComputeAllWorldPoses(void) {
    // An attachment in the list is reached by its own entry and again through its parent. The pose
    // key keeps the second visit cheap when nothing has changed.
    for (int i = 0; i < modelmgr_GetInstanceCount(); i++) modelmgr_ComputeWorldPose(modelmgr_GetInstanceAt(i));
}

// Writes a 4 x 4 texture matrix, the identity when there is no group. Tracks apply in stored
// order, so an offset track that follows rotateUV sets its element in the rotated matrix and
// stays.
void modelmgr_ComputeTextureTransform(const granny_track_group* group, float time, float* out) {
    GrannyMakeIdentity4x4(out);
    if (!group) return;
    for (int i = 0; i < group->VectorTrackCount; i++) {
        const granny_vector_track& track = group->VectorTracks[i];
        if (!track.Name) continue;
        float v[16] = {};
        grnbridge_SampleCurve(&track.ValueCurve, grnbridge_WrapCurveTime(&track.ValueCurve, time), false, false, v);
        if (strcmp(track.Name, "offsetU") == 0) {
            out[12] = v[0];
        } else if (strcmp(track.Name, "offsetV") == 0) {
            out[13] = -v[0];
        } else if (strcmp(track.Name, "rotateUV") == 0) {
            // The angle is in radians: a quarter turn gives out[0] and out[5] near 0, out[1] near
            // 1 and out[4] near -1.
            out[0] = cosf(v[0]);
            out[1] = sinf(v[0]);
            out[4] = -sinf(v[0]);
            out[5] = cosf(v[0]);
            float centre[16];
            GrannyMakeIdentity4x4(centre);
            centre[12] = centre[13] = -0.5f;
            // The 4 x 3 multiply keeps no fourth row: the centring and any
            // earlier offsets drop out, as the stored animations expect.
            float r[16];
            grnbridge_MultiplyMatrix4x3(r, out, centre);
            memcpy(out, r, sizeof r);
        }
    }
}

// The result is the bone's position relative to its parent bone, carried through the model's
// initial placement; parent bones and the world matrix play no part. Only the scratch pose is
// overwritten, so the instance's world pose and its key stay valid. On failure it returns null and
// leaves out unchanged.
float* modelmgr_GetBoneLocalPositionByIndex(TmModel* m, int bone, float out[4]) {
    if (!out || !m || !m->levels[0].instance || bone < 0 || bone >= BoneCount(m)) return nullptr;
    if (!mgr.localPose || mgr.largestBoneCount < BoneCount(m)) RaiseBoneCount(m);
    GrannySampleModelAnimations(m->levels[0].instance, bone, 1, mgr.localPose);
    float local[16], placement[16], r[16];
    GrannyBuildCompositeTransform4x4(GrannyGetLocalPoseTransform(mgr.localPose, bone), local);
    GrannyGetModelInitialPlacement4x4(SourceModel(m), placement);
    Multiply(r, local, placement);
    out[0] = r[12];
    out[1] = r[13];
    out[2] = r[14];
    out[3] = 1.0f;
    return out;
}

float* modelmgr_GetBoneLocalPosition(TmModel* m, const char* bone, float out[4]) {
    return modelmgr_GetBoneLocalPositionByIndex(m, tmmodel_FindBone(m, bone, 0), out);
}

// ---- Clock and options ------------------------------------------------------------------------

void modelmgr_AdvanceClock(void) { mgr.clock += mgr.clockRate * 0.01f; }
float modelmgr_GetClock(void) { return mgr.clock; }
// The default rate of 0.5 adds 0.005 per modelmgr_AdvanceClock, so 200 calls move the clock by 1.
// The old rate is returned so that a caller can restore it.
float modelmgr_SetClockRate(float rate) {
    float previous = mgr.clockRate;
    mgr.clockRate = rate;
    return previous;
}
// Replaces the whole word instead of adding bits, so to change one option, combine it with
// modelmgr_GetFlags first.
uint32_t modelmgr_SetFlags(uint32_t word) {
    uint32_t previous = mgr.options;
    mgr.options = word;
    return previous;
}
uint32_t modelmgr_GetFlags(void) { return mgr.options; }
// Returns the matching bits, not 0 or 1: with the default word 4, a mask of 6 gives 4.
uint32_t modelmgr_TestFlags(uint32_t mask) { return mgr.options & mask; }

// Replaces each value v with 1 - v, so 0.25 becomes 0.75. The stride is in bytes, and the value is
// copied with memcpy so it need not be aligned for a float.
void modelmgr_FlipFloats(float* first, int count, int strideBytes) {
    uint8_t* p = reinterpret_cast<uint8_t*>(first);
    for (int i = 0; first && i < count; i++, p += strideBytes) {
        float v;
        memcpy(&v, p, sizeof v);
        v = 1.0f - v;
        memcpy(p, &v, sizeof v);
    }
}

// Appends to the file, so repeated dumps follow one another, divided by a row of 81 slashes. Null
// values still write that row.
void modelmgr_DumpIndices(const uint16_t* values, int count, const char* path) {
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    for (int i = 0; values && i < count; i++) fprintf(f, "%d\n", values[i]);
    for (int i = 0; i < 81; i++) fputc('/', f);
    fputs("\n\n", f);
    fclose(f);
}
