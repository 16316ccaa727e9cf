// Kept for the simulation's files that still include it: the saved-game
// writer's team setters and the self-given orders are declared in
// bmssave.h and player.h. Nothing else includes this header.
#pragma once
#include "game/play/bmssave.h"
#include "game/play/player.h"
