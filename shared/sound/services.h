// Kept for the simulation's files that still include it: what the game
// objects play is declared in sound.h. Nothing else includes this header.
#pragma once
#include "shared/sound/sound.h"
