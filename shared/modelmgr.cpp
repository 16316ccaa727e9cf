// Least form of the model manager: a fixed table of described model ids.
#include "shared/modelmgr.h"

#include <cstring>

// Keeps model descriptions by value in a fixed table, searched linearly by id; setting an id that
// is already present overwrites its entry in place.
static struct {
    int count;
    ModelData models[MODELDATA_MAX_MODELS];
    ModelData empty;
} mm;

const ModelData* modelmgr_PreloadModelData(int modelID) {
    if (modelID < 0 || modelID == MODELDATA_NONE) return nullptr;
    for (int i = 0; i < mm.count; i++)
        if (mm.models[i].modelID == modelID) return &mm.models[i];
    // An id with no entry gets a zeroed record carrying just that id. The record is shared, so the
    // next such lookup overwrites it.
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
