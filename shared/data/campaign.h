// The three faction story campaigns, read once at start-up, and the
// campaign the front end has selected.
#pragma once
#include "shared/data/campaignfile.h"

constexpr int CAMPAIGN_COUNT = 3;

// Zeroes the records and the selection and reads the three files; a file
// that cannot be read is reported (level 2) and leaves its record empty.
// Returns 1: start-up goes on whatever is missing.
int campaign_Init(void);
void campaign_Shutdown(void);
// Makes campaign 0..2 current; 0 (and no change) for any other index.
int campaign_SelectCampaign(int index);
// Null before the first selection.
CampaignMissionList* campaign_GetCurrentCampaign(void);
int campaign_GetCurrentIndex(void);
// The record of campaign 0..2 (null for others) and its file name.
CampaignMissionList* campaign_GetCampaign(int index);
const char* campaign_GetFileName(int index);
