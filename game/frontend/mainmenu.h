// The main menu screen, least form: the screen window's procedure, which the
// front end's screen table names for slot 1. It passes every message on to
// the default procedure; the logo and the buttons are not built yet.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

int64_t mainmenu_ScreenProc(RWin* window, uint32_t message, int64_t a, int64_t b);
