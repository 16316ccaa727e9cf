// The visual blocks of game objects, least form: the visual layer starts and stops and keeps the frame time; no model is bound to a block yet.
#include "shared/world/gblock.h"
#include <cstring>
#include "shared/data/objdef.h"

namespace {
struct GBlockData {
    int graphicsUp;
    int initialised;
    int frameTime;
};
GBlockData gblocks;
}  // namespace

int gblock_InitGraphics(void* device) {
    gblocks.graphicsUp = 1;
    return 1;
}
void gblock_ShutdownGraphics(void) { gblocks.graphicsUp = 0; }
int gblock_Init(void* device) {
    gblocks.initialised = 1;
    gblocks.frameTime = 20;
    return 1;
}
void gblock_Shutdown(void) { gblocks.initialised = 0; }
void gblock_SetFrameTime(int milliseconds) { gblocks.frameTime = milliseconds; }
int gblock_GetFrameTime(void) { return gblocks.frameTime; }

void gblock_Clear(gblock* g) {
    if (!g) return;
    memset(g, 0, sizeof *g);
    g->modelID = MODELDATA_NONE;
}

void gblock_Set(gblock* g, int modelID, int type, int light) {
    if (!g) return;
    gblock_Clear(g);
    g->modelID = modelID;
    g->type = type;
    g->light = light;
    g->model.data = modelmgr_PreloadModelData(modelID);
    g->fade = 1.0f;
    if (!g->model.data) g->modelID = MODELDATA_NONE;
}

void gblock_SetFromDef(gblock* g, int modelID, const ObjDef* def, int kind) {
    int type = def && def->gblocktype ? def->gblocktype : (kind == 2 ? GBLOCK_DECORATION : GBLOCK_NONE);
    gblock_Set(g, modelID, type, 1);
}

void gblock_SetFacing(gblock* g, uint32_t facing) {
    if (g) g->facing = facing;
}

void gblock_SetTrackState(gblock* g, int track, int state, int, float) {
    if (!g || track < 0 || track > 1 || !g->model.data) return;
    if (track == 0) {
        g->trackState[0] = state;
        g->trackSeconds[0] = gblock_GetStateDuration(g, state);
    } else if (g->trackState[0] != 0) {
        g->queuedState = state;
    } else {
        g->trackState[1] = state;
    }
}

void gblock_StopTrack(gblock* g, int track) {
    if (!g || track < 0 || track > 1) return;
    g->trackState[track] = 0;
    g->trackSeconds[track] = 0.0f;
}

void gblock_EndTrack0(gblock* g) { gblock_StopTrack(g, 0); }

float gblock_GetStateDuration(const gblock* g, int state) {
    if (!g || !g->model.data || state < 0 || state >= MODELDATA_ANIM_STATES) return 0.0f;
    return g->model.data->stateSeconds[state];
}

void gblock_HideEmitters(gblock* g) {
    if (g) g->emittersHidden = 1;
}

// Until particles are drawn the block keeps which script runs and for how long.
static void StartEmitterSet(gblock* g, int set, int megaScript, float seconds) {
    if (!g || megaScript == 1 || megaScript == 0) return;
    g->emitterScript[set] = megaScript;
    g->emitterSeconds[set] = seconds;
}

void gblock_StartEmitterSet1(gblock* g, const gblock*, uint32_t, int megaScript, float seconds) {
    StartEmitterSet(g, 0, megaScript, seconds);
}

void gblock_StartEmitterSet2(gblock* g, const gblock*, uint32_t, int megaScript, float seconds) {
    StartEmitterSet(g, 1, megaScript, seconds);
}

void gblock_SetModelColor(gblock* g, uint32_t argb) {
    if (g) g->color = argb;
}

void gblock_Update(gblock* g, float, float, float, uint32_t facing, uint32_t, uint32_t, float, float, int, int) {
    if (!g) return;
    for (int set = 0; set < 2; set++)
        if (g->emitterScript[set] != 0) {
            g->emitterSeconds[set] -= 0.02f;
            if (g->emitterSeconds[set] <= 0.0f) g->emitterScript[set] = 0;
        }
    if (!g->model.data) return;
    g->facing = facing;
    if (g->trackState[0] != 0) {
        g->trackSeconds[0] -= 0.02f;
        if (g->trackSeconds[0] <= 0.0f) {
            g->trackState[0] = 0;
            g->trackSeconds[0] = 0.0f;
            if (g->queuedState) {
                g->trackState[1] = g->queuedState;
                g->queuedState = 0;
            }
        }
    }
}

void gblock_UpdateTimedSlave(gblock* owner, gblock* slave, float x, float y, float z, uint32_t facing, uint32_t tiltX,
                             uint32_t tiltY, float scale, int flags) {
    if (!slave || !slave->model.data) return;
    if (slave->lifetime > 0.0f) {
        slave->lifetime -= 0.02f;
        if (slave->lifetime <= 0.0f) {
            gblock_Clear(slave);
            return;
        }
    }
    gblock_Update(slave, x, y, z, facing, tiltX, tiltY, scale, 0.0f, flags, 0);
}
