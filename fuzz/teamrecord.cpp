// Team records as map and saved-game files carry them: any bytes, any length.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        teammgr_Init();
        started = true;
    }
    int n = size > 4 * TEAM_RECORD_SIZE ? 4 * TEAM_RECORD_SIZE : (int)size;
    for (int off = 0; off < n; off += TEAM_RECORD_SIZE) teammgr_LoadTeam(data + off, n - off);
    TeamRecord record;
    if (teammgr_DecodeTeam(data, n, &record)) {
        uint8_t bytes[TEAM_RECORD_SIZE];
        teammgr_EncodeTeam(&record, bytes);
    }
    teammgr_ComputeTeamListCRC();
    for (int t = 0; t < TEAM_COUNT; t++) teammgr_TeamHasUpgrade(t, 5);
    return 0;
}
