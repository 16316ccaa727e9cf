// simrun's drawing pass (--render-every K): what drawing on this machine
// does to the game objects every K frames. It marks what the camera sees,
// runs the visual functions of those objects, and makes click markers of its
// own. None of it may reach the simulation: the determinism tests run with
// and without it and compare the checksums.
#pragma once

// One pass after frame, the camera over the cells around x = cameraX.
void simdraw_Pass(int localTeam, int frame, float cameraX);
