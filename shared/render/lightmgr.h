// The light manager: the program's lights under numeric ids, and the default
// ambient colour. The manager holds one reference on each of its lights, so
// a light outlives its creator's release until the lights nobody else holds
// are purged (when a map or a front-end scene is left). Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "shared/render/light.h"

constexpr uint32_t LIGHTMGR_FIRST_ID = 1024;
constexpr uint32_t LIGHTMGR_DEFAULT_AMBIENT = 0xDFDFDFDFu;

int lightmgr_Init(IDirect3DDevice8* device);
// Removes the lights nobody else holds and frees the table.
void lightmgr_Shutdown(void);
uint32_t lightmgr_GetNextLightID(void);  // the next free id, then advances it
// A new light with two references, the manager's and the caller's; null for
// a kind above 3 or an id already in use (reported). Starts the manager when
// it was not started.
Light* lightmgr_CreateLight(uint32_t kind, uint32_t id);
Light* lightmgr_FindLight(uint32_t id);  // with a reference added, or null
void lightmgr_PurgeUnusedLights(void);
uint32_t lightmgr_GetAmbientColor(void);
uint32_t lightmgr_SetAmbientColor(uint32_t colour);  // the previous colour
void lightmgr_ResetAmbientColor(void);
int lightmgr_GetLightCountOfKind(uint32_t kind);
int lightmgr_GetLightCount(void);    // lights in the table
int lightmgr_ClearKindCounts(void);  // zeroes the kind counts; the table's count
