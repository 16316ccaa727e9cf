// The campaign screen, front-end slot 6: the missions of the current
// campaign that the profile has revealed, the campaign map with a marker per
// mission, the campaign's Kest in the preview with its level and
// experience, and the start of the chosen mission (through the troop screen
// when units are carried over).
#pragma once
#include <cstdint>

struct RWin;

enum : int {
    CAMPAIGN_BACK = 0,
    CAMPAIGN_START = 1,
    CAMPAIGN_RESTART = 2,
    CAMPAIGN_LIST = 4,
    CAMPAIGN_MAP = 5,
    CAMPAIGN_PREVIEW = 6,
    CAMPAIGN_DESCRIPTION = 8,
    CAMPAIGN_ITEM_PICTURE = 10,
    CAMPAIGN_FIRST_MARKER = 12,  // 12-23: missions 0-11
    CAMPAIGN_COMPASS = 24,
    CAMPAIGN_SWORD = 125,
    CAMPAIGN_SHIELD = 126,
};
constexpr int CAMPAIGN_GLOBAL_ID = 115;
constexpr int CAMPAIGN_LIST_GLOBAL_ID = 119;

int64_t frontend_CampaignProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The mission list's item colour: black for the selected item, else the screen's brown.
uint32_t frontend_MissionListItemColor(int64_t itemData, int32_t selected);
// Refills list 4 with the revealed missions ("%d. %s") and selects the last.
void frontend_FillCampaignMissionList(RWin* screen);
int64_t frontend_CampaignMapProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Fills the setup for the current campaign and mission and requests the
// loading state; 0 when nothing was started.
int frontend_StartCampaignMission(void);
// The map folder of campaign 0-2; null (reported, level 1) for any other.
const char* frontend_CampaignFolder(int campaign);
void frontend_OnRestartCampaignAnswer(int32_t answer);
// The current marker's alpha at a tick count in milliseconds: 128-255 and back.
uint32_t frontend_CampaignMarkerAlpha(uint32_t milliseconds);
