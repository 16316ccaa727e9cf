// The draw and visual-update functions named by an object definition's
// render name. The simulation binds a record's pair from the name when it
// sets the record up; the functions themselves belong to the render side,
// which hands them in by kind before any mission starts (headless programs
// hand in none, and the passes skip records without functions). Binding
// never fails: an unknown name gets the model draw and the building update,
// "NULL" no draw at all. Names are compared without regard to case.
#pragma once
#include "shared/world/objview.h"

enum RFuncDrawKind {
    RFUNC_DRAW_NONE = 0,
    RFUNC_DRAW_MODEL,
    RFUNC_DRAW_TREE,
    RFUNC_DRAW_EFFECT,
    RFUNC_DRAW_FAN,
    RFUNC_DRAW_GHOST,
    RFUNC_DRAW_KINDS
};
enum RFuncUpdateKind {
    RFUNC_UPDATE_BUILDING = 0,
    RFUNC_UPDATE_TRAP,
    RFUNC_UPDATE_TREE,
    RFUNC_UPDATE_CARRIER,
    RFUNC_UPDATE_EFFECT,
    RFUNC_UPDATE_GHOST,
    RFUNC_UPDATE_WATER,
    RFUNC_UPDATE_KINDS
};

DrawFunc rfunc_GetDrawFunc(const char* name);
VisualUpdateFunc rfunc_GetUpdateFunc(const char* name);
// The kinds a name binds (for the render side and tests).
RFuncDrawKind rfunc_GetDrawKind(const char* name);
RFuncUpdateKind rfunc_GetUpdateKind(const char* name);
// The placement ghost's own draw function.
DrawFunc rfunc_GetGhostDrawFunc(void);
// The render side's functions; 0 for a kind outside the table.
int rfunc_SetDrawFunc(RFuncDrawKind kind, DrawFunc draw);
int rfunc_SetUpdateFunc(RFuncUpdateKind kind, VisualUpdateFunc update);
// Forgets every function handed in.
void rfunc_ClearFuncs(void);
