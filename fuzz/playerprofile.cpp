// Player profile files from outside. A profile file is 765,540 bytes, too
// large for seeds and slow to mutate whole, so the first input byte chooses:
// 0 hands the rest to the reader as it is; 1 and 2 patch the rest onto a
// whole file of the current or the older version ((24-bit offset, 8-bit
// length, bytes) repeated) and read that. A profile read is
// written back and read again to the same record (but for the host
// password, which the writer stores as zeros), and the current-profile
// operations run over it with every count and index it holds.
#include <cstdint>
#include <cstring>

#include "shared/data/playerprofile.h"
#include "tests/support/quiet_errors.h"

namespace {

uint8_t image[PLAYERPROFILE_FILE_SIZE];
uint8_t again[PLAYERPROFILE_FILE_SIZE];
uint8_t base[PLAYERPROFILE_FILE_SIZE];  // the whole file patches go onto, made once
PlayerProfile record, back;

size_t Patch(const uint8_t* data, size_t size) {
    static bool made = false;
    if (!made) {
        playerprofile_SetDefaults(&back, "Seed");
        back.currentCampaign = 1;
        playerprofile_WriteBuffer(&back, base, sizeof base);
        made = true;
    }
    memcpy(image, base, sizeof image);
    image[3] = data[0] == 2 ? (uint8_t)PLAYERPROFILE_OLD_VERSION : (uint8_t)PLAYERPROFILE_VERSION;
    size_t at = 1;
    while (at + 4 <= size) {
        size_t offset = (size_t)(data[at] | data[at + 1] << 8 | data[at + 2] << 16) % sizeof image;
        size_t length = data[at + 3];
        at += 4;
        if (length > size - at) length = size - at;
        if (length > sizeof image - offset) length = sizeof image - offset;
        memcpy(image + offset, data + at, length);
        at += length;
    }
    return sizeof image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    if (size < 1 || size > PLAYERPROFILE_FILE_SIZE + 2) return 0;
    const uint8_t* bytes = data + 1;
    int length = (int)size - 1;
    if (data[0] == 1 || data[0] == 2) {
        length = (int)Patch(data, size);
        bytes = image;
    }
    if (!playerprofile_ReadBuffer(&record, "fuzz.ppr", bytes, length)) return 0;
    if (!memchr(record.name, 0, sizeof record.name) || !memchr(record.hostedPassword, 0, PLAYERPROFILE_PASSWORD_SIZE))
        __builtin_trap();
    if (playerprofile_WriteBuffer(&record, again, sizeof again) != PLAYERPROFILE_FILE_SIZE) __builtin_trap();
    if (!playerprofile_ReadBuffer(&back, "again.ppr", again, sizeof again)) __builtin_trap();
    // What the writer keeps comes back: all but the host password, which
    // lives for the run only and is written as zeros.
    PlayerProfile kept = record;
    memset(kept.hostedPassword, 0, sizeof kept.hostedPassword);
    if (memcmp(&kept, &back, sizeof kept) != 0) __builtin_trap();

    // The operations over what the file held, as the current profile.
    *playerprofile_GetCurrent() = record;
    const TroopRecord* troops = nullptr;
    for (int list = 1; list <= 2; list++) {
        int count = playerprofile_GetTroops(list, &troops);
        if (count < 0 || count > PLAYERPROFILE_TROOPS) __builtin_trap();
        volatile uint16_t sum = 0;
        for (int i = 0; i < count; i++) sum = (uint16_t)(sum + troops[i].defID);
    }
    playerprofile_GetKestLevel();
    playerprofile_GetKestExp();
    playerprofile_GetTransferPoints();
    playerprofile_IsMissionRevealed(playerprofile_GetCurrentMission());
    playerprofile_StoreKestForNextMission(0, 1000, 12);
    playerprofile_RevealCurrentMission(1);
    playerprofile_CycleKest(1);
    playerprofile_CycleQuickMissionKest(0);
    if (playerprofile_GetMultiplayerColour() > 15 || playerprofile_GetMultiplayerFaction() > 3) __builtin_trap();
    static uint8_t block[PLAYERPROFILE_CAMPAIGN_SIZE];
    if (playerprofile_WriteCampaignBlock(block, sizeof block) != PLAYERPROFILE_CAMPAIGN_SIZE) __builtin_trap();
    if (!playerprofile_RestoreCampaignBlock(playerprofile_GetCurrentCampaign(), block, sizeof block)) __builtin_trap();
    playerprofile_AdvanceMission();
    return 0;
}
