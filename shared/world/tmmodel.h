// Least form of the rendered model instance: an instance stands for the
// shared data of its model id. Bone lookups answer from the model's rest
// pose, which every peer has alike.
#pragma once
#include "shared/world/modelmgr.h"

struct TmModel {
    const ModelData* data;
    int32_t inCast;
    int32_t materialVariant;
};

// Bone index, -1 when absent (or no model).
int tmmodel_FindBone(const TmModel* model, const char* name);
// Rest position of a bone index in model space (x, y, z); 0 when absent.
int tmmodel_GetBoneRestPosition(const TmModel* model, int bone, float out[3]);
// Switches the instance to rank texture set n; negative when the model has none.
int tmmodel_SetMaterialVariant(TmModel* model, int n);
