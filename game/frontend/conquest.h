// The conquest screen (front-end slot 10): between two story missions it
// shows the next mission of the campaign with its texts, and offers the way
// back to the statistics, to the campaign screen, to the main menu, or on to
// the mission through the troop transfer screen.
#pragma once
#include <cstdint>

struct RWin;

enum : int {
    CONQUEST_BUTTON_BACK = 0,
    CONQUEST_BUTTON_CAMPAIGN = 1,
    CONQUEST_BUTTON_ON = 2,
    CONQUEST_MAP = 4,  // the campaign map with its markers; 125 and 126 are its sword and shield
    CONQUEST_SECOND_LIST = 5,
    CONQUEST_PREVIEW = 6,  // the campaign Kest
    CONQUEST_DESCRIPTION_LIST = 7,
    CONQUEST_BUTTON_MAIN_MENU = 8,
};

// The map folder of campaign 0-2 ("maps\<faction>"), or null after a report.
const char* frontend_ConquestFolder(int campaign);
// Reads the current mission's header and string table and fills the screen.
void frontend_LoadConquestMission(RWin* screen);
int64_t frontend_ConquestProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void frontend_OnConquestCampaignAnswer(int32_t answer);
