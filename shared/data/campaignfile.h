// Campaign mission list files (.cxt): the missions of one faction's story
// campaign as keyword text, read into a CampaignMissionList and written
// back in the same form.
#pragma once
#include <cstdint>

constexpr int CAMPAIGN_MAX_MISSIONS = 24;
constexpr int CAMPAIGN_NAME_SIZE = 64;

struct CampaignMission {
    char bmsName[CAMPAIGN_NAME_SIZE];     // map file of the mission
    char buttonName[CAMPAIGN_NAME_SIZE];  // image of its button on the campaign map
    int32_t buttonX;
    int32_t buttonY;
    int32_t prerequisite;                 // the mission that must be completed first
};

struct CampaignMissionList {
    char mapGraphic[CAMPAIGN_NAME_SIZE];
    char introMovie[CAMPAIGN_NAME_SIZE];
    char completionMovie[CAMPAIGN_NAME_SIZE];
    int32_t missionCount;
    int32_t lastMission;                  // no keyword: a record that was read holds 0
    CampaignMission missions[CAMPAIGN_MAX_MISSIONS];
};

// Clears the record and reads the file into it; returns 1 (a file that
// cannot be read leaves the record cleared).
int campaignfile_Read(CampaignMissionList* list, const char* path);
// 1 when the file could be created, else 0.
int campaignfile_Write(const CampaignMissionList* list, const char* path);
void campaignfile_Reset(CampaignMissionList* list);
void campaignfile_Clear(CampaignMissionList* list);
