// The story campaigns of the three factions. Each is a campaign mission list
// file in its faction's map folder; the index is the mission setup's
// campaign value.
#include "shared/data/campaign.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"

namespace {

const char* const kFiles[CAMPAIGN_COUNT] = {
    "maps\\Quelmoor\\QM Campaign.cxt",
    "maps\\Jevra Tessmund\\JT Campaign.cxt",
    "maps\\Vossan Quorath\\VQ Campaign.cxt",
};

struct CampaignState {
    int initialised;
    CampaignMissionList lists[CAMPAIGN_COUNT];
    int currentIndex;
    CampaignMissionList* current;
};

CampaignState campaign;

}  // namespace

/*
==================
campaign_Init
==================
*/
int campaign_Init(void) {
    memset(&campaign, 0, sizeof campaign);
    for (int i = 0; i < CAMPAIGN_COUNT; i++) {
        // The keyword reader's open failure would be a fatal report; a
        // missing campaign is only a warning.
        if (!file_Exists(kFiles[i])) {
            REPORT(ERROR_LEVEL_WARNING, "Unable to open %s", kFiles[i]);
            continue;
        }
        campaignfile_Read(&campaign.lists[i], kFiles[i]);
    }
    campaign.initialised = 1;
    return 1;
}

void campaign_Shutdown(void) { campaign.initialised = 0; }

int campaign_SelectCampaign(int index) {
    if (index < 0 || index >= CAMPAIGN_COUNT) {
        REPORT(ERROR_LEVEL_WARNING, "campaign_SelectCampaign(): Invalid campaign %i", index);
        return 0;
    }
    campaign.currentIndex = index;
    campaign.current = &campaign.lists[index];
    return 1;
}

CampaignMissionList* campaign_GetCurrentCampaign(void) { return campaign.current; }

int campaign_GetCurrentIndex(void) { return campaign.currentIndex; }

CampaignMissionList* campaign_GetCampaign(int index) {
    return index >= 0 && index < CAMPAIGN_COUNT ? &campaign.lists[index] : nullptr;
}

const char* campaign_GetFileName(int index) { return index >= 0 && index < CAMPAIGN_COUNT ? kFiles[index] : nullptr; }
