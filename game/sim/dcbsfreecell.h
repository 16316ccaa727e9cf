// Free-cell searches on the final cost layers: where to put an object that
// is produced, dropped or sent next to something that fills its own cells.
#pragma once
#include <cstdint>

struct DCB;

// The square spiral around (x, y): rounds r = 1 .. 2 x radius - 1 of r moves
// along the first axis (y, or x with axisSwitch) and r along the other, in
// direction sign on odd rounds and -sign on even ones. The first open cell
// inside the map, or (-1, -1); the start cell is never tested.
void dcbs_FindFreeCellSpiral(int32_t* x, int32_t* y, int set, int sign, int axisSwitch, int step, int radius);
// The open cell nearest (x, y), searched from the object's side; (x, y)
// when it is open or nothing is found.
void dcbs_FindFreeCellFacing(const DCB* object, int32_t* x, int32_t* y, int step, int radius);
void dcbs_FindFreeCellNear(int set, int32_t* x, int32_t* y, int step, int radius);
