// The visual blocks of game objects, least form: the visual layer starts and stops and keeps the frame time; no model is bound to a block yet.
#include "shared/gblock.h"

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
