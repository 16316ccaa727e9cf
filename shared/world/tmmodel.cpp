// Least form of the rendered model instance (see tmmodel.h).
#include "shared/world/tmmodel.h"

#include <strings.h>

int tmmodel_FindBone(const TmModel* model, const char* name) {
    if (!model || !model->data || !name) return -1;
    for (int i = 0; i < model->data->boneCount && i < MODELDATA_MAX_BONES; i++)
        if (strcasecmp(model->data->bones[i].name, name) == 0) return i;
    return -1;
}

int tmmodel_GetBoneRestPosition(const TmModel* model, int bone, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (!model || !model->data || bone < 0 || bone >= model->data->boneCount || bone >= MODELDATA_MAX_BONES) return 0;
    for (int i = 0; i < 3; i++) out[i] = model->data->bones[bone].rest[i];
    return 1;
}

int tmmodel_SetMaterialVariant(TmModel* model, int n) {
    if (!model || !model->data) return -1;
    model->materialVariant = n;
    return n;
}
