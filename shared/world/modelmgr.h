// The model manager: the animation clock, and the model data of every model
// id, built once from the binding tables and the model files and kept in a
// cache for as long as the manager runs. A model id that was described (tests)
// answers its description; one without a table row, or whose file cannot be
// built, an empty record (radius 0, no bones, no animations). The game and
// the headless runner build model data by the same code, so what the game
// objects read (bone rest positions, bounds, animation lengths) is the same
// on every peer.
#pragma once
#include <cstdint>

#include "shared/world/modeldata.h"

int modelmgr_Init(void* device);  // nonzero on success
// The headless start (no device): the manager and the binding tables.
int modelmgr_StartHeadless(void);
void modelmgr_Shutdown(void);
void modelmgr_SetClockRate(float rate);
void modelmgr_AdvanceClock(void);
double modelmgr_GetClock(void);                    // animation time in seconds
int modelmgr_ReleaseUnusedInstances(int maximum);  // how many were released
void modelmgr_PurgeUnused(void);

// The record of a model id (never null for ids >= 0; an undescribed id gives
// an empty record). Negative ids and MODELDATA_NONE give null.
const ModelData* modelmgr_PreloadModelData(int modelID);
// Describes a model id (tests); copies the record's game-object fields.
// Returns 0 when the table of described models is full.
int modelmgr_SetModelData(const ModelData* data);
// Forgets every description.
void modelmgr_ResetModelData(void);
// How many model data records the cache holds (built ones).
int modelmgr_GetCachedCount(void);
