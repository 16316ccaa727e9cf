// Occupancy grids: which unit stands on each cost-map cell, one grid for
// ground units and one for air units. A marked cell is also blocked in the
// unit's final cost layer so that local paths go around it.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"

// Mark bits of dcbmap_MarkCell and dcbmap_MarkFootprint.
enum : int {
    DCBMAP_MARK = 1,  // set: take the cell; clear: give it back
};

// Allocates both grids (freeing earlier ones); 0 when they cannot be made.
int dcbmap_Init(int width, int height);
void dcbmap_Free(void);
int dcbmap_GetWidth(void);
int dcbmap_GetHeight(void);
void dcbmap_MarkCell(int x, int y, DCB* unit, int mark);
// Every cell of the unit's footprint placed at (x, y), then the large-unit
// final layer around it. Only units that collide, and only while the grids
// exist (from the map load to the mission end).
void dcbmap_MarkFootprint(int x, int y, DCB* unit, int mark);
DCB* dcbmap_GetDCBInSquare(int x, int y, int moveType);
DCB* dcbmap_FindBlocker(int x, int y, const DCB* unit, int moveType);
