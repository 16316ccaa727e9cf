// HUD layout records from the player profile, which a player can edit or
// damage: the 44-byte decoder and the soundness check that decides whether a
// record is used or the slot's default replaces it. A decoded record encodes
// back to the same bytes, and the check answers for every slot without
// reading outside the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/ui/c3hud.h"
#include "shared/data/playerprofile.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (testsupport::QuietErrors("fuzz_hudrecord"), true);
    (void)quiet;
    ProfileHUDLayout record = {};
    int length = size > 4096 ? 4096 : (int)size;
    int decoded = c3_DecodeHUDRecord(data, length, &record);
    if (length < C3_HUD_RECORD_SIZE) {
        if (decoded) abort();  // a short record is refused
        return 0;
    }
    if (!decoded) abort();
    uint8_t back[C3_HUD_RECORD_SIZE];
    c3_EncodeHUDRecord(&record, back);
    if (memcmp(back, data, C3_HUD_RECORD_SIZE) != 0) abort();
    for (int slot = -1; slot <= C3_HUD_SLOTS; slot++) {
        int sound = c3_IsHUDRecordSound(slot, &record);
        if (sound && (slot < 0 || slot >= C3_HUD_SLOTS || record.saved != 1)) abort();
    }
    return 0;
}
