// Kept for the simulation's files that still include it: what it asks of
// the interface is declared in c3.h, c3main.h, console.h, sysmsg.h,
// automap.h and rwin.h. Nothing else includes this header.
#pragma once
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3main.h"
#include "game/ui/console.h"
#include "game/ui/rwin.h"
#include "game/ui/sysmsg.h"
