// The single-player menu, front-end slot 3: the main menu's logo panel on
// top and a column of seven buttons below it (the tutorial, the three
// campaigns, a quick mission, loading a saved game and back).
#pragma once
#include <cstdint>

struct RWin;

enum : int { SINGLEPLAYER_LOGO = 1, SINGLEPLAYER_PANEL = 2 };
enum : int {
    SINGLEPLAYER_TUTORIAL = 88,
    SINGLEPLAYER_CAMPAIGN0 = 23,
    SINGLEPLAYER_CAMPAIGN1 = 24,
    SINGLEPLAYER_CAMPAIGN2 = 25,
    SINGLEPLAYER_QUICK = 85,
    SINGLEPLAYER_LOAD = 43,
    SINGLEPLAYER_BACK = 6,
};
constexpr const char* SINGLEPLAYER_TUTORIAL_MAP = "tutorial\\tutorial.bms";

int64_t frontend_SinglePlayerProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_SinglePlayerPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b);
