// The water tool's state in its least form (see waterwnd.h).
#include "editor/waterwnd.h"

namespace {
struct WaterWndData {
    int mode;
    int rotation;
};
WaterWndData ww;
}  // namespace

int waterwnd_GetMode(void) { return ww.mode; }
void waterwnd_SetMode(int mode) { ww.mode = mode; }
int waterwnd_GetRotation(void) { return ww.rotation; }
void waterwnd_SetRotation(int degrees) { ww.rotation = ((degrees % 360) + 360) % 360; }

namespace {
int waterStrokes;
}
void waterwnd_EditCells(float, float) { waterStrokes++; }
int waterwnd_GetStrokes(void) { return waterStrokes; }
