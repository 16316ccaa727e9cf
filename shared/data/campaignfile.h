// Campaign mission list files (.cxt): the missions of one faction's story
// campaign as keyword text, read into a CampaignMissionList and written
// back in the same form.
#pragma once
#include <cstdint>

constexpr int CAMPAIGN_MAX_MISSIONS = 24;
constexpr int CAMPAIGN_NAME_SIZE = 64;
constexpr int CAMPAIGN_TEXT_SIZE = 8192;  // room for the written text of a full list

struct CampaignMission {
    char bmsName[CAMPAIGN_NAME_SIZE];     // map file of the mission
    char buttonName[CAMPAIGN_NAME_SIZE];  // image of its button on the campaign map
    int32_t buttonX;
    int32_t buttonY;
    int32_t prerequisite;  // the mission that must be completed first
};

struct CampaignMissionList {
    char mapGraphic[CAMPAIGN_NAME_SIZE];
    char introMovie[CAMPAIGN_NAME_SIZE];
    char completionMovie[CAMPAIGN_NAME_SIZE];
    int32_t missionCount;
    int32_t lastMission;  // no keyword: a record that was read holds 0
    CampaignMission missions[CAMPAIGN_MAX_MISSIONS];
};

// Clears the record and reads the file into it; returns 1 (a file that
// cannot be read leaves the record cleared).
int campaignfile_Read(CampaignMissionList* list, const char* path);
// The same over the file's text in memory; name stands for the file in reports.
int campaignfile_ReadBuffer(CampaignMissionList* list, const char* name, const char* data, int length);
// 1 when the whole file reached the disk and replaced any old one at path,
// else 0 (reported) with the old file kept as it was.
int campaignfile_Write(const CampaignMissionList* list, const char* path);
// The file's text into out (no terminator counted): its length, or -1 when
// it does not fit in capacity bytes.
int campaignfile_WriteBuffer(const CampaignMissionList* list, char* out, int capacity);
void campaignfile_Reset(CampaignMissionList* list);
void campaignfile_Clear(CampaignMissionList* list);
