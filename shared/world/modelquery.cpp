// Model data asked by model id (see modelquery.h).
#include "shared/world/modelquery.h"

#include <cstring>

#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

// The model data of an id; the embedded record of a visual held the same
// pointer, so every answer matches what that record gave.
static const ModelData* DataOf(int modelID) { return modelmgr_PreloadModelData(modelID); }

// A record naming the data alone: no instance, so bone questions are
// answered from the rest skeleton.
static TmModel Named(const ModelData* data) {
    TmModel m;
    memset(&m, 0, sizeof m);
    m.data = data;
    return m;
}

// The model manager gives data (the empty record at least) for every id it
// takes: these two need not look it up.
int modelquery_HasModel(int modelID) { return modelID >= 0 && modelID != MODELDATA_NONE; }

int modelquery_Resolve(int modelID) { return modelquery_HasModel(modelID) ? modelID : MODELDATA_NONE; }

float modelquery_GetStateSeconds(int modelID, int state) {
    const ModelData* d = DataOf(modelID);
    if (!d || state < 0 || state >= MODELDATA_ANIM_STATES) return 0.0f;
    return d->stateSeconds[state];
}

int modelquery_FindBone(int modelID, const char* name) {
    const ModelData* d = DataOf(modelID);
    if (!d || !name) return -1;
    TmModel m = Named(d);
    return tmmodel_FindBone(&m, name);
}

int modelquery_GetBoneRest(int modelID, int bone, float out[3]) {
    TmModel m = Named(DataOf(modelID));
    return tmmodel_GetBoneRestPosition(&m, bone, out);
}

int modelquery_GetBounds(int modelID, ModelBounds* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    const ModelData* d = DataOf(modelID);
    if (!d) return 0;
    out->radius = d->boundRadius;
    for (int i = 0; i < 3; i++) out->centre[i] = d->boundCentre[i];
    out->bound2 = d->bound2;
    return 1;
}
