// Campaign mission list files from outside: read from memory, written back
// to memory and read again; the record never holds a count or a mission
// beyond its 24.
#include <cstdint>
#include <cstring>

#include "shared/data/campaignfile.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    if (size > (1 << 16)) return 0;
    static CampaignMissionList list, back;
    campaignfile_ReadBuffer(&list, "in.cxt", (const char*)data, (int)size);
    if (list.missionCount < 0 || list.missionCount > CAMPAIGN_MAX_MISSIONS) __builtin_trap();
    // Every text field stays terminated inside its record.
    if (!memchr(list.mapGraphic, 0, CAMPAIGN_NAME_SIZE)) __builtin_trap();
    for (const CampaignMission& m : list.missions)
        if (!memchr(m.bmsName, 0, CAMPAIGN_NAME_SIZE) || !memchr(m.buttonName, 0, CAMPAIGN_NAME_SIZE)) __builtin_trap();
    static char text[CAMPAIGN_TEXT_SIZE];
    int length = campaignfile_WriteBuffer(&list, text, sizeof text);
    if (length < 0) __builtin_trap();  // a full list always fits
    campaignfile_ReadBuffer(&back, "out.cxt", text, length);
    if (back.missionCount != list.missionCount) __builtin_trap();
    return 0;
}
