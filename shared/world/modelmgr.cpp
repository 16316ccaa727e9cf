// The model manager, least form: the animation clock runs at its rate and advances by steps; no model is loaded yet, so there are no instances to release.
#include "shared/world/modelmgr.h"
#include <cstring>

namespace {
struct ModelMgr {
    int initialised;
    float clockRate;
    int64_t steps;
};
ModelMgr mgr;
// One clock step is one frame step of 20 ms at rate 1.
constexpr double kStepSeconds = 0.02;
}  // namespace

int modelmgr_Init(void* device) {
    mgr = {1, 1.0f, 0};
    return 1;
}
void modelmgr_Shutdown(void) { mgr = {}; }
void modelmgr_SetClockRate(float rate) { mgr.clockRate = rate; }
void modelmgr_AdvanceClock(void) {
    if (mgr.initialised) mgr.steps++;
}
double modelmgr_GetClock(void) { return (double)mgr.steps * kStepSeconds * mgr.clockRate; }
int modelmgr_ReleaseUnusedInstances(int maximum) { return 0; }
void modelmgr_PurgeUnused(void) {}

static struct {
    int count;
    ModelData models[MODELDATA_MAX_MODELS];
    ModelData empty;
} mm;

const ModelData* modelmgr_PreloadModelData(int modelID) {
    if (modelID < 0 || modelID == MODELDATA_NONE) return nullptr;
    for (int i = 0; i < mm.count; i++)
        if (mm.models[i].modelID == modelID) return &mm.models[i];
    memset(&mm.empty, 0, sizeof mm.empty);
    mm.empty.modelID = modelID;
    return &mm.empty;
}

int modelmgr_SetModelData(const ModelData* data) {
    if (!data) return 0;
    for (int i = 0; i < mm.count; i++)
        if (mm.models[i].modelID == data->modelID) {
            mm.models[i] = *data;
            return 1;
        }
    if (mm.count >= MODELDATA_MAX_MODELS) return 0;
    mm.models[mm.count++] = *data;
    return 1;
}

void modelmgr_ResetModelData(void) { mm.count = 0; }
