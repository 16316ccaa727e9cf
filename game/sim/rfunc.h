// Least form of the draw and visual-update functions: the name table (the
// render modules register theirs). Binding never fails: an unknown name
// gets the model draw and the building update.
#pragma once
#include "game/sim/dcbs.h"

DrawFunc rfunc_GetDrawFunc(const char* name);
VisualUpdateFunc rfunc_GetUpdateFunc(const char* name);
// The ghost's own draw function.
DrawFunc rfunc_GetGhostDrawFunc(void);
int rfunc_RegisterDrawFunc(const char* name, DrawFunc draw, VisualUpdateFunc update);
// The default pair and the ghost draw (the render module registers them).
void rfunc_RegisterDefaults(DrawFunc modelDraw, VisualUpdateFunc buildingUpdate, DrawFunc ghostDraw);
