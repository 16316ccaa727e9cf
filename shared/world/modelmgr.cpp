// The model manager (see modelmgr.h).
#include "shared/world/modelmgr.h"

#include <cstring>

#include "shared/world/animcontrol.h"

namespace {
struct CachedModel {
    int32_t modelID;
    ModelData* data;  // null: the build failed; the id answers the empty record
};

constexpr int kCacheSize = 1024;

struct ModelMgr {
    int initialised;
    int ownsFileCache;  // the model file cache was made by this manager's start
    void* device;
    float clockRate;
    int64_t steps;
    int cachedCount;
    CachedModel cache[kCacheSize];
};
ModelMgr mgr;
// One clock step is one frame step of 20 ms at rate 1.
constexpr double kStepSeconds = 0.02;

struct Described {
    int count;
    ModelData models[MODELDATA_MAX_MODELS];
    ModelData empty;
};
Described described;

void ReleaseCache(void) {
    for (int i = 0; i < mgr.cachedCount; i++)
        if (mgr.cache[i].data) modeldata_Release(mgr.cache[i].data);
    mgr.cachedCount = 0;
}

const ModelData* Empty(int modelID) {
    memset(&described.empty, 0, sizeof described.empty);
    described.empty.modelID = modelID;
    return &described.empty;
}
}  // namespace

int modelmgr_Init(void* device) {
    ReleaseCache();
    if (grnfile_Init()) mgr.ownsFileCache = 1;
    animcontrol_Init();
    mgr.initialised = 1;
    mgr.device = device;
    mgr.clockRate = 1.0f;
    mgr.steps = 0;
    return 1;
}

int modelmgr_StartHeadless(void) {
    if (!modelmgr_Init(nullptr)) return 0;
    return modeldata_ReadTables();
}

void modelmgr_Shutdown(void) {
    ReleaseCache();
    // Animations still hold their own file references; only the cache's go.
    if (mgr.ownsFileCache) grnfile_FreeAll();
    mgr.ownsFileCache = 0;
    mgr.initialised = 0;
    mgr.device = nullptr;
    mgr.clockRate = 1.0f;
    mgr.steps = 0;
}

void modelmgr_SetClockRate(float rate) { mgr.clockRate = rate; }
void modelmgr_AdvanceClock(void) {
    if (mgr.initialised) mgr.steps++;
}
double modelmgr_GetClock(void) { return (double)mgr.steps * kStepSeconds * mgr.clockRate; }
int modelmgr_ReleaseUnusedInstances(int maximum) { return 0; }
// The game objects hold model data without a reference, so the cache keeps
// every record until the manager shuts down.
void modelmgr_PurgeUnused(void) {}

const ModelData* modelmgr_PreloadModelData(int modelID) {
    if (modelID < 0 || modelID == MODELDATA_NONE) return nullptr;
    for (int i = 0; i < described.count; i++)
        if (described.models[i].modelID == modelID) return &described.models[i];
    for (int i = 0; i < mgr.cachedCount; i++)
        if (mgr.cache[i].modelID == modelID) return mgr.cache[i].data ? mgr.cache[i].data : Empty(modelID);
    if (!mgr.initialised || !modeldata_TablesLoaded() || !modeldata_GetModelName(modelID)) return Empty(modelID);
    ModelData* data = modeldata_Build(modelID, mgr.device, nullptr);
    if (mgr.cachedCount < kCacheSize) {
        mgr.cache[mgr.cachedCount++] = {modelID, data};
    } else if (data) {
        modeldata_Release(data);
        data = nullptr;
    }
    return data ? data : Empty(modelID);
}

int modelmgr_SetModelData(const ModelData* data) {
    if (!data) return 0;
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

void modelmgr_ResetModelData(void) { described.count = 0; }

int modelmgr_GetCachedCount(void) {
    int n = 0;
    for (int i = 0; i < mgr.cachedCount; i++) n += mgr.cache[i].data != nullptr;
    return n;
}
