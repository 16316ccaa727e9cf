// Replay files: any bytes, loaded as the front end's replay action loads one
// (header, the 9,036-byte setup, the command delay and every whole record,
// each bounded as a peer's command and limited per side and frame). Every
// size and count must stay inside what was read, and a loaded replay's
// records must be whole commands of the wire's ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playercommand.h"
#include "game/play/replay.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        testsupport::QuietErrors("fuzz");
        ready = true;
    }
    if (size > (1u << 24)) return 0;
    if (replay_LoadBuffer(data, (int)size)) {
        int count = replay_GetRecordCount();
        if (count < 0 || (size_t)count * PLAYER_COMMAND_SIZE > size - REPLAY_RECORDS_AT) abort();
        const PlayerCommand* records = replay_GetRecords();
        for (int i = 0; i < count; i++) {
            const PlayerCommand& c = records[i];
            if (c.count < 0 || c.count > PLAYER_COMMAND_IDS || c.team < 0 || c.team > 0xFF) abort();
            if (c.x < 0 || c.x > PLAYER_MAX_COORDINATE || c.y < 0 || c.y > PLAYER_MAX_COORDINATE) abort();
        }
        if (replay_GetCommandDelay() < 0 || replay_GetCommandDelay() > (int32_t)REPLAY_MAX_COMMAND_DELAY) abort();
    }
    player_FreeReplay();
    *missionsetup_Edit() = MissionSetup{};
    return 0;
}
