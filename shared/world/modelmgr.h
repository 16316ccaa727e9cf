// The model manager, least form: the animation clock runs at its rate and advances by steps; no model is loaded yet, so there are no instances to release.
// Least form of the model manager: the shared data of a model id as the
// game objects need it (bounds, bone names with their rest positions, the
// animation length of every state) and nothing that draws. A model id that
// was never described gets an empty record (radius 0, no bones, no
// animations). Everything here is data every peer has, so the simulation may
// read it; the full manager replaces this file with models read from disk.
#pragma once
#include <cstdint>

int modelmgr_Init(void* device);  // nonzero on success
void modelmgr_Shutdown(void);
void modelmgr_SetClockRate(float rate);
void modelmgr_AdvanceClock(void);
double modelmgr_GetClock(void);                    // animation time in seconds
int modelmgr_ReleaseUnusedInstances(int maximum);  // how many were released
void modelmgr_PurgeUnused(void);

constexpr int MODELDATA_NONE = 254;  // the "no model" id of a visual
constexpr int MODELDATA_MAX_BONES = 32;
constexpr int MODELDATA_BONE_NAME = 32;
constexpr int MODELDATA_ANIM_STATES = 38;
constexpr int MODELDATA_MAX_MODELS = 256;

struct ModelBone {
    char name[MODELDATA_BONE_NAME];
    float rest[3];  // position in the model's space at rest (unscaled)
};

struct ModelData {
    int32_t modelID;
    float boundRadius;  // 0 means 90
    float boundCentre[3];
    float bound2;  // the second bound value
    int32_t boneCount;
    ModelBone bones[MODELDATA_MAX_BONES];
    float stateSeconds[MODELDATA_ANIM_STATES];  // 0: no animation bound to the state
    int32_t faceCamera;                         // the model asks to face the camera
};

// The record of a model id (never null for ids >= 0; an undescribed id gives
// an empty record). Negative ids and MODELDATA_NONE give null.
const ModelData* modelmgr_PreloadModelData(int modelID);
// Describes a model id (tests, the headless runner); copies the record.
// Returns 0 when the table of described models is full.
int modelmgr_SetModelData(const ModelData* data);
// Forgets every description.
void modelmgr_ResetModelData(void);
