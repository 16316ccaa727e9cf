// Player profiles (see playerprofile.h).
//
// The record in memory is a plain struct; the file is walked field by field
// in file order by one routine that serves both directions, so the reader and
// the writer cannot drift apart. Every text field read from a file ends at
// its last byte; counts and indexes are kept as read and bounded where they
// are used, so an odd value in one field costs no player the rest of his
// profile.
//
// A file that exists but is refused marks its file name as held: the save
// writes the used slots into the other names and never removes a held one,
// so a profile of a newer version, or one the disk cut short, survives
// until the player can deal with it.
#include "shared/data/playerprofile.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/data/exp.h"

namespace {

constexpr char kDefaultName[] = "Default Player";
constexpr char kDefaultTextFallback[] = "Player";
constexpr int kPathSize = 32;

struct ProfileData {
    int initialised;  // the files were loaded, so the save knows the disk
    PlayerProfile slots[PLAYERPROFILE_COUNT];
    int current;  // slot 0 (all zeros) stands in before loading
    int createdDefault;
    int held[PLAYERPROFILE_COUNT];    // the file of that number was refused: never written or removed
    int source[PLAYERPROFILE_COUNT];  // the file each slot's profile was read from; -1 for none
};
ProfileData profiles;
// Kept apart from the slots, which loading clears: the program's choice of how files are written.
int keepFiles;

// Scratch space too large for the stack: a file image and a record for exchanges.
uint8_t fileImage[PLAYERPROFILE_FILE_SIZE + 1];
PlayerProfile exchange;

void ProfilePath(int index, char* out, int size) { str_SafeSprintf(out, size, "Profile%02i.ppr", index); }

// ---------------------------------------------------------------- the file walk

// Reading from `in` (kRead), else writing to `out`; `at` is the offset. The
// direction is the type's, not a test on every field: a profile is some
// 150,000 fields, most of them the units of the campaigns' missions.
template <bool kRead>
struct Codec {
    const uint8_t* in;
    uint8_t* out;
    int at;
};
using Reader = Codec<true>;
using Writer = Codec<false>;

template <bool R>
inline void Bytes(Codec<R>& c, void* p, int n) {
    if constexpr (R)
        memcpy(p, c.in + c.at, (size_t)n);
    else
        memcpy(c.out + c.at, p, (size_t)n);
    c.at += n;
}
template <bool R>
inline void Text(Codec<R>& c, char* p, int n) {
    Bytes(c, p, n);
    if constexpr (R) p[n - 1] = 0;
}
template <bool R>
inline void U8(Codec<R>& c, uint8_t& v) {
    Bytes(c, &v, 1);
}
template <bool R>
inline void U16(Codec<R>& c, uint16_t& v) {
    if constexpr (R)
        v = byteorder_GetU16(c.in + c.at);
    else
        byteorder_PutU16(c.out + c.at, v);
    c.at += 2;
}
template <bool R>
inline void S16(Codec<R>& c, int16_t& v) {
    uint16_t u = (uint16_t)v;
    U16(c, u);
    v = (int16_t)u;
}
template <bool R>
inline void U32(Codec<R>& c, uint32_t& v) {
    if constexpr (R)
        v = byteorder_GetU32(c.in + c.at);
    else
        byteorder_PutU32(c.out + c.at, v);
    c.at += 4;
}
template <bool R>
inline void S32(Codec<R>& c, int32_t& v) {
    uint32_t u = (uint32_t)v;
    U32(c, u);
    v = (int32_t)u;
}
template <bool R>
inline void F32(Codec<R>& c, float& v) {
    if constexpr (R)
        v = byteorder_GetF32(c.in + c.at);
    else
        byteorder_PutF32(c.out + c.at, v);
    c.at += 4;
}

template <bool R>
void WalkTroop(Codec<R>& c, TroopRecord& t) {
    Text(c, t.name, sizeof t.name);
    U16(c, t.transferCost);
    U16(c, t.defID);
    U16(c, t.level);
    U16(c, t.percent);
    U32(c, t.flags);
    U8(c, t.damageType);
    U8(c, t.zero1);
    U16(c, t.attack);
    U8(c, t.moveKind);
    U8(c, t.zero2);
    U16(c, t.speed);
    for (TroopResistance& r : t.resistances) {
        U8(c, r.damageType);
        U8(c, r.zero);
        U16(c, r.percent);
    }
    for (TroopItem& item : t.items) {
        U16(c, item.id);
        U16(c, item.value1);
        U16(c, item.value2);
        U16(c, item.reserved);
    }
    Bytes(c, t.reserved, sizeof t.reserved);
}

template <bool R>
void WalkMissionEntry(Codec<R>& c, ProfileMissionEntry& e) {
    U32(c, e.bytes1);
    U32(c, e.bytes2);
    U16(c, e.kestLevel);
    U16(c, e.kestPercent);
    U16(c, e.count1);
    U16(c, e.count2);
    S16(c, e.transferPoints);
    U16(c, e.reserved);
    for (TroopRecord& t : e.list1) WalkTroop(c, t);
    for (TroopRecord& t : e.list2) WalkTroop(c, t);
    Bytes(c, e.tail, sizeof e.tail);
}

template <bool R>
void WalkCampaign(Codec<R>& c, ProfileCampaignBlock& b) {
    U16(c, b.kestID);
    U16(c, b.currentMission);
    Bytes(c, b.reserved, sizeof b.reserved);
    Text(c, b.kestName, sizeof b.kestName);
    Bytes(c, b.revealed, sizeof b.revealed);
    U32(c, b.flags);
    Bytes(c, b.reserved2, sizeof b.reserved2);
    for (ProfileMissionEntry& e : b.missions) WalkMissionEntry(c, e);
}

template <bool R>
void WalkProfile(Codec<R>& c, PlayerProfile& p) {
    Text(c, p.name, sizeof p.name);
    S32(c, p.used);
    S32(c, p.gameSpeed);
    S32(c, p.cameraSpeed);
    S32(c, p.language);
    Bytes(c, p.reserved1, sizeof p.reserved1);
    for (ProfileCampaignBlock& b : p.campaigns) WalkCampaign(c, b);
    S32(c, p.currentCampaign);
    Text(c, p.quickMissionMap, sizeof p.quickMissionMap);
    S32(c, p.kestID);
    for (ProfileHUDLayout& h : p.hud) {
        S32(c, h.saved);
        for (int32_t& v : h.values) S32(c, v);
        S32(c, h.zero);
    }
    U32(c, p.optionsA);
    U32(c, p.optionsB);
    Text(c, p.accountName, sizeof p.accountName);
    Text(c, p.hostedGameName, sizeof p.hostedGameName);
    // The host password lives for the run only: the file's field is written
    // as zeros, and one an older build wrote is still read (the host set-up
    // screen takes it and clears it).
    if constexpr (R) {
        Text(c, p.hostedPassword, sizeof p.hostedPassword);
    } else {
        char none[sizeof p.hostedPassword] = {};
        Bytes(c, none, sizeof none);
    }
    Text(c, p.multiplayerMap, sizeof p.multiplayerMap);
    Bytes(c, p.reserved2, sizeof p.reserved2);
    S32(c, p.fogChoice);
    F32(c, p.gameSpeedFactor);
    F32(c, p.combatSpeedFactor);
    S32(c, p.startingPlatinum);
    U8(c, p.victoryCondition);
    U8(c, p.countdownMinutes);
    U8(c, p.teamSwitch);
    U8(c, p.gameOption1);
    U8(c, p.gameOption2);
    Text(c, p.playerName, sizeof p.playerName);
    Bytes(c, p.reserved3, sizeof p.reserved3);
    S32(c, p.multiplayerKest);
    S32(c, p.multiplayerFaction);
    Text(c, p.multiplayerKestName, sizeof p.multiplayerKestName);
    S32(c, p.multiplayerColour);
    U8(c, p.termsAccepted);
    Bytes(c, p.reserved4, sizeof p.reserved4);
    Text(c, p.quickMissionText, sizeof p.quickMissionText);
    Text(c, p.quickMissionKestName, sizeof p.quickMissionKestName);
    S32(c, p.quickMissionFaction);
    S32(c, p.quickMissionKest);
    S32(c, p.musicOn);
    S32(c, p.musicVolume);
    S32(c, p.effectsOn);
    S32(c, p.effectsVolume);
    S32(c, p.speechOn);
    S32(c, p.speechVolume);
    S32(c, p.ambientOn);
    S32(c, p.ambientVolume);
    S32(c, p.audioPreview);
    S32(c, p.audioSwitch8);
    S32(c, p.audioSwitch9);
    S32(c, p.reserved5);
}

// The walk's length is the layout's: a field added or dropped shows here
// the first time the module runs.
template <bool R>
int CheckWalk(const Codec<R>& c, int size, const char* what) {
    if (c.at == size) return 1;
    REPORT(ERROR_LEVEL_ERROR, "playerprofile: the %s layout walks %d bytes, not %d", what, c.at, size);
    return 0;
}

// ---------------------------------------------------------------- defaults

void SetMissionDefaults(ProfileCampaignBlock& b) {
    for (ProfileMissionEntry& e : b.missions) e.kestLevel = PLAYERPROFILE_START_LEVEL;
}

void ResetCampaignBlock(ProfileCampaignBlock& b) {
    memset(&b, 0, sizeof b);
    b.revealed[0] = 1;
    SetMissionDefaults(b);
}

const char* DefaultText(void) { return text_GetTextOr(TEXT_DEFAULT_PROFILE_NAME_ID, kDefaultTextFallback); }

enum LoadResult { LOAD_MISSING, LOAD_READ, LOAD_REFUSED };

LoadResult LoadFile(PlayerProfile* record, const char* path) {
    if (!file_Exists(path)) {
        playerprofile_SetDefaults(record, kDefaultName);
        record->used = 0;
        return LOAD_MISSING;
    }
    memset(record, 0, sizeof *record);
    int id = file_Open(path, FILE_READ_BINARY);
    if (!id) return LOAD_REFUSED;  // the file layer said why
    // One byte more than a profile, so that an oversized file shows.
    int got = file_Read(id, fileImage, (int)sizeof fileImage);
    file_Close(id);
    return playerprofile_ReadBuffer(record, path, fileImage, got) ? LOAD_READ : LOAD_REFUSED;
}

int HeldCount(void) {
    int held = 0;
    for (int h : profiles.held) held += h != 0;
    return held;
}

}  // namespace

// ---------------------------------------------------------------- files and slots

/*
==================
playerprofile_SetDefaults

The new-profile defaults; the fields not named stay zero.
==================
*/
void playerprofile_SetDefaults(PlayerProfile* p, const char* name) {
    memset(p, 0, sizeof *p);
    str_SafeCopy(p->name, name ? name : "", sizeof p->name);
    p->used = 1;
    p->gameSpeed = 100;
    p->cameraSpeed = 10;
    p->optionsA = 0;
    p->optionsB = PLAYERPROFILE_TIPS_SHORT;
    p->musicOn = p->effectsOn = p->speechOn = p->ambientOn = 1;
    p->musicVolume = p->effectsVolume = p->ambientVolume = 50;
    p->speechVolume = 75;
    for (int i = 0; i < PLAYERPROFILE_CAMPAIGNS; i++) ResetCampaignBlock(p->campaigns[i]);
    p->currentCampaign = -1;
    str_SafeCopy(p->hostedGameName, DefaultText(), sizeof p->hostedGameName);
    str_SafeCopy(p->playerName, DefaultText(), sizeof p->playerName);
    p->multiplayerKest = PLAYERPROFILE_DEFAULT_KEST;
    p->gameSpeedFactor = 5.0f;
    p->combatSpeedFactor = 1.0f;
    p->startingPlatinum = 2;
    p->countdownMinutes = 10;
    p->victoryCondition = 1;
    p->teamSwitch = 0;
    p->gameOption1 = 1;
    p->gameOption2 = 0;
    p->fogChoice = 0;
    p->kestID = PLAYERPROFILE_DEFAULT_KEST;
}

/*
==================
playerprofile_ReadBuffer

Only a whole file of the current or the older version is read; anything
else is reported and leaves the record zero.
==================
*/
int playerprofile_ReadBuffer(PlayerProfile* record, const char* name, const uint8_t* data, int length) {
    memset(record, 0, sizeof *record);
    if (!name) name = "(memory)";
    if (!data || length < PLAYERPROFILE_MAGIC_SIZE || data[0] != 'P' || data[1] != 'P' || data[2] != 'R') {
        REPORT(ERROR_LEVEL_WARNING, "playerprofile_LoadProfile(): File %s is not a player profile file.", name);
        return 0;
    }
    // Unsigned: a version byte of 0x80 and up is newer, never old.
    uint8_t version = data[3];
    if (version > (uint8_t)PLAYERPROFILE_VERSION) {
        REPORT(ERROR_LEVEL_WARNING,
               "playerprofile_LoadProfile(): File %s is a newer player profile file than this exe supports.", name);
        return 0;
    }
    if (version < (uint8_t)PLAYERPROFILE_OLD_VERSION) {
        REPORT(ERROR_LEVEL_WARNING, "playerprofile_LoadProfile(): File %s is an old player profile file.", name);
        return 0;
    }
    if (length != PLAYERPROFILE_FILE_SIZE) {
        REPORT(ERROR_LEVEL_WARNING, "playerprofile_LoadProfile(): File %s is damaged: %d bytes, a profile has %d.",
               name, length, PLAYERPROFILE_FILE_SIZE);
        return 0;
    }
    Reader c = {data + PLAYERPROFILE_MAGIC_SIZE, nullptr, 0};
    WalkProfile(c, *record);
    if (!CheckWalk(c, PLAYERPROFILE_RECORD_SIZE, "profile")) {
        memset(record, 0, sizeof *record);
        return 0;
    }
    if (version == (uint8_t)PLAYERPROFILE_OLD_VERSION) {
        // The older version keeps everything from the campaigns on; the
        // fields before them take the defaults.
        PlayerProfile& d = exchange;
        playerprofile_SetDefaults(&d, kDefaultName);
        memcpy(record->name, d.name, sizeof record->name);
        record->gameSpeed = d.gameSpeed;
        record->cameraSpeed = d.cameraSpeed;
        record->language = d.language;
        memset(record->reserved1, 0, sizeof record->reserved1);
    }
    // Nothing but the slider writes the speed; a file that says otherwise
    // would run a mission at a crawl (or not at all) with no word.
    if (record->gameSpeed < PLAYERPROFILE_GAME_SPEED_MIN) record->gameSpeed = PLAYERPROFILE_GAME_SPEED_MIN;
    if (record->gameSpeed > PLAYERPROFILE_GAME_SPEED_MAX) record->gameSpeed = PLAYERPROFILE_GAME_SPEED_MAX;
    record->used = 1;
    return 1;
}

/*
==================
playerprofile_WriteBuffer
==================
*/
int playerprofile_WriteBuffer(const PlayerProfile* record, uint8_t* out, int size) {
    if (!record || !out || size < PLAYERPROFILE_FILE_SIZE) return 0;
    out[0] = 'P';
    out[1] = 'P';
    out[2] = 'R';
    out[3] = (uint8_t)PLAYERPROFILE_VERSION;
    Writer c = {nullptr, out + PLAYERPROFILE_MAGIC_SIZE, 0};
    // One walk serves both directions; writing never changes the record.
    WalkProfile(c, *const_cast<PlayerProfile*>(record));
    if (!CheckWalk(c, PLAYERPROFILE_RECORD_SIZE, "profile")) return 0;
    return PLAYERPROFILE_FILE_SIZE;
}

/*
==================
playerprofile_LoadProfile
==================
*/
int playerprofile_LoadProfile(PlayerProfile* record, const char* path) {
    if (!record || !path) return 0;
    return LoadFile(record, path) == LOAD_READ;
}

/*
==================
playerprofile_SaveProfile
==================
*/
int playerprofile_SaveProfile(const PlayerProfile* record, const char* path) {
    if (!record || !path) return 0;
    int size = playerprofile_WriteBuffer(record, fileImage, (int)sizeof fileImage);
    int id = size ? file_OpenReplacing(path, FILE_WRITE_BINARY) : 0;
    int wrote = id ? file_Write(id, fileImage, size) : 0;
    if (!id || !file_CloseReplacing(id, wrote == size)) {
        REPORT(ERROR_LEVEL_WARNING, "playerprofile_SaveProfile(): File %s could not be written.", path);
        return 0;
    }
    return 1;
}

/*
==================
playerprofile_SortProfiles

Used profiles first, by name without regard to case; the current index
moves with its record.
==================
*/
void playerprofile_SortProfiles(void) {
    for (int i = 0; i < PLAYERPROFILE_COUNT - 1; i++) {
        for (int j = i + 1; j < PLAYERPROFILE_COUNT; j++) {
            PlayerProfile& a = profiles.slots[i];
            PlayerProfile& b = profiles.slots[j];
            int swap = (!a.used && b.used) || (a.used && b.used && strcasecmp(a.name, b.name) > 0);
            if (!swap) continue;
            exchange = a;
            a = b;
            b = exchange;
            int from = profiles.source[i];
            profiles.source[i] = profiles.source[j];
            profiles.source[j] = from;
            if (profiles.current == i)
                profiles.current = j;
            else if (profiles.current == j)
                profiles.current = i;
        }
    }
}

/*
==================
playerprofile_CreateProfile

A file name held by a refused file counts as a taken slot: the new profile
could not be saved otherwise.
==================
*/
int playerprofile_CreateProfile(const char* name) {
    int used = 0;
    for (const PlayerProfile& p : profiles.slots) used += p.used != 0;
    if (used + HeldCount() >= PLAYERPROFILE_COUNT) return 0;
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) {
        if (profiles.slots[i].used) continue;
        playerprofile_SetDefaults(&profiles.slots[i], name);
        profiles.current = i;
        playerprofile_SortProfiles();
        return 1;
    }
    return 0;
}

/*
==================
playerprofile_LoadAllProfiles
==================
*/
int playerprofile_LoadAllProfiles(void) {
    memset(&profiles, 0, sizeof profiles);
    profiles.current = -1;
    char path[kPathSize];
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) {
        ProfilePath(i, path, sizeof path);
        LoadResult result = LoadFile(&profiles.slots[i], path);
        profiles.held[i] = result == LOAD_REFUSED;
        profiles.source[i] = result == LOAD_READ ? i : -1;
    }
    playerprofile_SortProfiles();
    for (int i = 0; i < PLAYERPROFILE_COUNT && profiles.current < 0; i++)
        if (profiles.slots[i].used) profiles.current = i;
    if (profiles.current < 0) {
        // Every file name may be held; the default player lives in memory then.
        if (!playerprofile_CreateProfile(kDefaultName)) playerprofile_SetDefaults(&profiles.slots[0], kDefaultName);
        profiles.current = 0;
        profiles.createdDefault = 1;
    }
    profiles.slots[profiles.current].language = 0;
    profiles.initialised = 1;
    return 1;
}

/*
==================
playerprofile_SaveAllProfiles

The used slots go in order into the file names no refused file holds; the
names left over lose their files.
==================
*/
void playerprofile_SetKeepFiles(int keep) { keepFiles = keep != 0; }

/*
playerprofile_SaveKeepingFiles

Each profile goes back to the file it was read from, whatever place the sort
gave it; a profile made since goes to the first name no file of the disk
holds. No file is removed.
*/
static void playerprofile_SaveKeepingFiles(void) {
    int taken[PLAYERPROFILE_COUNT] = {};
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) {
        if (profiles.held[i]) taken[i] = 1;
        if (profiles.slots[i].used && profiles.source[i] >= 0) taken[profiles.source[i]] = 1;
    }
    char path[kPathSize];
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) {
        const PlayerProfile& p = profiles.slots[i];
        if (!p.used) continue;
        int file = profiles.source[i];
        if (file < 0) {
            for (int f = 0; f < PLAYERPROFILE_COUNT && file < 0; f++) {
                ProfilePath(f, path, sizeof path);
                if (!taken[f] && !file_Exists(path)) file = f;
            }
            if (file < 0) {
                REPORT(ERROR_LEVEL_WARNING, "playerprofile_SaveAllProfiles(): No profile file is free for %s.", p.name);
                continue;
            }
            taken[file] = 1;
        }
        ProfilePath(file, path, sizeof path);
        playerprofile_SaveProfile(&p, path);  // reports its own failure
    }
}

void playerprofile_SaveAllProfiles(void) {
    if (!profiles.initialised) return;  // nothing of the disk is known
    if (keepFiles) {
        playerprofile_SaveKeepingFiles();
        return;
    }
    int written[PLAYERPROFILE_COUNT] = {};
    int next = 0;
    char path[kPathSize];
    for (const PlayerProfile& p : profiles.slots) {
        if (!p.used) continue;
        while (next < PLAYERPROFILE_COUNT && profiles.held[next]) next++;
        if (next == PLAYERPROFILE_COUNT) {
            REPORT(ERROR_LEVEL_WARNING, "playerprofile_SaveAllProfiles(): No profile file is free for %s.", p.name);
            continue;
        }
        ProfilePath(next, path, sizeof path);
        playerprofile_SaveProfile(&p, path);  // reports its own failure
        written[next++] = 1;
    }
    for (int i = 0; i < PLAYERPROFILE_COUNT; i++) {
        if (written[i] || profiles.held[i]) continue;
        ProfilePath(i, path, sizeof path);
        if (file_Exists(path)) file_Delete(path);
    }
}

int playerprofile_CreatedDefault(void) { return profiles.createdDefault; }

void playerprofile_SetDefaultTexts(const char* playerName) {
    if (!profiles.createdDefault || !playerName) return;
    PlayerProfile& p = *playerprofile_GetCurrent();
    str_SafeCopy(p.hostedGameName, playerName, sizeof p.hostedGameName);
    str_SafeCopy(p.playerName, playerName, sizeof p.playerName);
}

PlayerProfile* playerprofile_GetCurrent(void) {
    return &profiles.slots[profiles.current >= 0 && profiles.current < PLAYERPROFILE_COUNT ? profiles.current : 0];
}
const PlayerProfile* playerprofile_GetSlot(int slot) {
    return slot >= 0 && slot < PLAYERPROFILE_COUNT ? &profiles.slots[slot] : nullptr;
}
int playerprofile_GetCurrentSlot(void) { return profiles.current; }

int playerprofile_GetLanguage(void) {
    const PlayerProfile* p = playerprofile_GetCurrent();
    return p->language >= 0 && p->language < TEXT_LANGUAGES ? p->language : 0;
}
void playerprofile_SetLanguage(int language) { playerprofile_GetCurrent()->language = language; }

// ---------------------------------------------------------------- the current profile

namespace {

constexpr int kKestChoices = 5;
static_assert(sizeof OBJDEF_IDS_PROFILE_KESTS == sizeof(int32_t) * PLAYERPROFILE_CAMPAIGNS * kKestChoices);
constexpr int kDefaultKest[PLAYERPROFILE_CAMPAIGNS] = {
    OBJDEF_ID_KEST_BARBARIAN_QUARNVALD, OBJDEF_ID_KEST_HIGH_ELF_WIZARD, OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK};
constexpr int kMultiplayerFactions = 4;  // the three and random
constexpr int kColours = 16;

// Sizes and offsets of the older saved-game campaign layout.
constexpr int kOldEntryStart = 180;
constexpr int kOldEntrySize = 14876;
constexpr int kOldTroopSize = 116;
constexpr int kOldList2Count = 7444;
constexpr int kOldList2 = 7448;
constexpr int kOldTransfer = 14872;
static_assert(kOldEntryStart + PLAYERPROFILE_MISSIONS * kOldEntrySize == PLAYERPROFILE_OLD_CAMPAIGN_SIZE);
static_assert(kOldList2 + PLAYERPROFILE_TROOPS * kOldTroopSize == kOldTransfer);

ProfileCampaignBlock scratchBlock;

PlayerProfile& Current(void) { return *playerprofile_GetCurrent(); }

int ValidFaction(int faction) { return faction >= 0 && faction < PLAYERPROFILE_CAMPAIGNS; }

// The campaign block of the current profile; a campaign not chosen (or one a
// file gave out of range) becomes campaign 0.
ProfileCampaignBlock& Campaign(void) {
    PlayerProfile& p = Current();
    if (!ValidFaction(p.currentCampaign)) {
        if (p.currentCampaign == -1)
            REPORT(ERROR_LEVEL_WARNING, "Campaign not set");
        else
            REPORT(ERROR_LEVEL_WARNING, "Campaign %d out of range", (int)p.currentCampaign);
        p.currentCampaign = 0;
    }
    return p.campaigns[p.currentCampaign];
}

ProfileMissionEntry* Entry(int index) {
    ProfileCampaignBlock& b = Campaign();
    return playerprofile_IsValidMissionIndex(index) ? &b.missions[index] : nullptr;
}

int CheckMode(int mode) {
    if (mode == 0 || mode == 1) return mode;
    REPORT(ERROR_LEVEL_ERROR, "Unknown mode in revealcurrentmission()");
    return 1;
}

// The next or previous of the five Kests of a faction; an id not among them
// stands at the fifth place, so that forward gives the first.
int CycledKest(int faction, int id, int forward) {
    if (!ValidFaction(faction)) faction = 0;  // the screens set the faction first
    int at = kKestChoices - 1;
    for (int i = 0; i < kKestChoices; i++)
        if (OBJDEF_IDS_PROFILE_KESTS[faction][i] == id) at = i;
    at = (at + (forward ? 1 : kKestChoices - 1)) % kKestChoices;
    return OBJDEF_IDS_PROFILE_KESTS[faction][at];
}

int ValidCount(int count) { return count >= 0 && count <= PLAYERPROFILE_TROOPS; }

void CopyList(TroopRecord* to, uint16_t* count, uint32_t* bytes, const TroopRecord* from, int n) {
    if (n > 0 && from) memcpy(to, from, sizeof(TroopRecord) * (size_t)n);
    *count = (uint16_t)n;
    *bytes = (uint32_t)n * PLAYERPROFILE_TROOP_SIZE;
}

int CheckRestore(const char* what, int index, const uint8_t* data, int size, int want) {
    if (data && size == want && ValidFaction(index)) return 1;
    REPORT(ERROR_LEVEL_WARNING, "%s(): campaign %d of %d bytes refused; a profile has campaigns 0-2 of %d bytes.", what,
           index, size, want);
    return 0;
}

void ConvertOldTroop(TroopRecord& t, const uint8_t* old) {
    memcpy(t.name, old, sizeof t.name);
    t.name[sizeof t.name - 1] = 0;
    t.transferCost = byteorder_GetU16(old + 32);
    t.defID = byteorder_GetU16(old + 48);
    t.level = byteorder_GetU16(old + 52);
    t.percent = byteorder_GetU16(old + 56);
    t.flags = byteorder_GetU32(old + 60);
    uint32_t kind = byteorder_GetU32(old + 64);
    t.damageType = (uint8_t)(kind <= 5 ? kind + 1 : 1);
    t.zero1 = 0;
    t.attack = 0;
    t.moveKind = 1;
    t.zero2 = 0;
    t.speed = 0;
    for (int r = 0; r < PLAYERPROFILE_RESISTANCES; r++) t.resistances[r] = {(uint8_t)(r + 1), 0, 0};
}

// The older progress is a float: anything but a number in 0-100 is bounded.
uint16_t OldPercent(float f) {
    if (!(f > 0.0f)) return 0;
    return f >= 100.0f ? 100 : (uint16_t)f;
}

}  // namespace

// ---- campaign and Kest

int playerprofile_GetCurrentCampaign(void) { return Current().currentCampaign; }
void playerprofile_SetCurrentCampaign(int index) { Current().currentCampaign = index; }
const ProfileCampaignBlock* playerprofile_GetCampaignBlock(void) { return &Campaign(); }

int playerprofile_WriteCampaignBlock(uint8_t* out, int size) {
    if (!out || size < PLAYERPROFILE_CAMPAIGN_SIZE) return 0;
    Writer c = {nullptr, out, 0};
    WalkCampaign(c, Campaign());
    return CheckWalk(c, PLAYERPROFILE_CAMPAIGN_SIZE, "campaign") ? PLAYERPROFILE_CAMPAIGN_SIZE : 0;
}

int playerprofile_RestoreCampaignBlock(int index, const uint8_t* data, int size) {
    if (!CheckRestore("playerprofile_RestoreCampaignBlock", index, data, size, PLAYERPROFILE_CAMPAIGN_SIZE)) return 0;
    Reader c = {data, nullptr, 0};
    WalkCampaign(c, scratchBlock);
    if (!CheckWalk(c, PLAYERPROFILE_CAMPAIGN_SIZE, "campaign")) return 0;
    Current().currentCampaign = index;
    Current().campaigns[index] = scratchBlock;
    return 1;
}

/*
==================
playerprofile_RestoreOldCampaignBlock

The older layout has no campaign flags and shorter unit records; what it
does not hold (flags, equipment, the records' tails) keeps what the block
held before.
==================
*/
int playerprofile_RestoreOldCampaignBlock(int index, const uint8_t* data, int size) {
    if (!CheckRestore("playerprofile_RestoreOldCampaignBlock", index, data, size, PLAYERPROFILE_OLD_CAMPAIGN_SIZE))
        return 0;
    PlayerProfile& p = Current();
    p.currentCampaign = index;
    ProfileCampaignBlock& b = p.campaigns[index];
    memcpy(b.kestName, data, sizeof b.kestName);
    b.kestName[sizeof b.kestName - 1] = 0;
    b.kestID = byteorder_GetU16(data + 32);
    b.currentMission = byteorder_GetU16(data + 36);
    memcpy(b.reserved, data + 40, sizeof b.reserved);
    memcpy(b.revealed, data + 168, sizeof b.revealed);
    for (int m = 0; m < PLAYERPROFILE_MISSIONS; m++) {
        const uint8_t* old = data + kOldEntryStart + m * kOldEntrySize;
        ProfileMissionEntry& e = b.missions[m];
        e.kestPercent = OldPercent(byteorder_GetF32(old));
        e.kestLevel = byteorder_GetU16(old + 4);
        e.count1 = byteorder_GetU16(old + 12);
        e.count2 = byteorder_GetU16(old + kOldList2Count);
        e.transferPoints = (int8_t)old[kOldTransfer];
        e.bytes1 = (uint32_t)e.count1 * PLAYERPROFILE_TROOP_SIZE;
        e.bytes2 = (uint32_t)e.count2 * PLAYERPROFILE_TROOP_SIZE;
        for (int t = 0; t < PLAYERPROFILE_TROOPS; t++) {
            ConvertOldTroop(e.list1[t], old + 16 + t * kOldTroopSize);
            ConvertOldTroop(e.list2[t], old + kOldList2 + t * kOldTroopSize);
        }
    }
    return 1;
}

int playerprofile_GetKest(void) { return Campaign().kestID; }

void playerprofile_SetKest(int id) {
    ProfileCampaignBlock& b = Campaign();
    b.kestID = (uint16_t)id;
    for (ProfileMissionEntry& e : b.missions) {
        e.kestLevel = PLAYERPROFILE_START_LEVEL;
        e.kestPercent = 0;
    }
}

void playerprofile_SetDefaultKest(void) {
    ProfileCampaignBlock& b = Campaign();
    playerprofile_SetKest(playerprofile_GetDefaultKestFor(Current().currentCampaign));
    b.kestName[0] = 0;
}

void playerprofile_CycleKest(int forward) {
    ProfileCampaignBlock& b = Campaign();
    playerprofile_SetKest(CycledKest(Current().currentCampaign, b.kestID, forward));
    b.kestName[0] = 0;
}

const char* playerprofile_GetKestName(void) { return Campaign().kestName; }
void playerprofile_SetKestName(const char* name) {
    ProfileCampaignBlock& b = Campaign();
    str_SafeCopy(b.kestName, name ? name : "", sizeof b.kestName);
}

void playerprofile_ResetCampaign(void) {
    ProfileCampaignBlock& b = Campaign();
    b.kestID = 0;
    b.currentMission = 0;
    memset(b.revealed, 0, sizeof b.revealed);
    b.revealed[0] = 1;
}

int playerprofile_GetKestChoice(int faction, int position) {
    return ValidFaction(faction) && position >= 0 && position < kKestChoices
               ? OBJDEF_IDS_PROFILE_KESTS[faction][position]
               : 0;
}
int playerprofile_GetDefaultKestFor(int faction) { return ValidFaction(faction) ? kDefaultKest[faction] : 0; }

// ---- missions

int playerprofile_IsValidMissionIndex(int index) { return index >= 0 && index < PLAYERPROFILE_MISSIONS; }
int playerprofile_GetCurrentMission(void) { return Campaign().currentMission; }
void playerprofile_SetCurrentMission(int index) {
    ProfileCampaignBlock& b = Campaign();
    if (playerprofile_IsValidMissionIndex(index)) b.currentMission = (uint16_t)index;
}
void playerprofile_AdvanceMission(void) {
    ProfileCampaignBlock& b = Campaign();
    int next = b.currentMission + 1;
    b.currentMission = (uint16_t)(next > PLAYERPROFILE_LAST_MISSION ? 0 : next);
}
void playerprofile_MarkCampaignWon(void) { Campaign().flags |= PLAYERPROFILE_CAMPAIGN_WON; }
int playerprofile_IsCampaignWon(void) { return (Campaign().flags & PLAYERPROFILE_CAMPAIGN_WON) != 0; }

void playerprofile_RevealCurrentMission(int mode) {
    ProfileCampaignBlock& b = Campaign();
    mode = CheckMode(mode);
    if (playerprofile_IsValidMissionIndex(b.currentMission)) b.revealed[b.currentMission] = (uint8_t)mode;
}
void playerprofile_RevealAllMissions(int mode) {
    ProfileCampaignBlock& b = Campaign();
    mode = CheckMode(mode);
    memset(b.revealed, mode, sizeof b.revealed);
}
int playerprofile_IsMissionRevealed(int index) {
    ProfileCampaignBlock& b = Campaign();
    return playerprofile_IsValidMissionIndex(index) && b.revealed[index] == 1;
}

// ---- the Kest and troops of a mission

int playerprofile_GetKestLevel(void) {
    const ProfileMissionEntry* e = Entry(Campaign().currentMission);
    return e ? e->kestLevel : PLAYERPROFILE_START_LEVEL;
}

uint32_t playerprofile_GetKestExp(void) {
    const ProfileMissionEntry* e = Entry(Campaign().currentMission);
    if (!e) return exp_GetExpForLevel(PLAYERPROFILE_START_LEVEL);
    return (uint32_t)exp_GetExpAtPercent(e->kestLevel, e->kestPercent);
}

void playerprofile_StoreKestForNextMission(int defID, uint32_t exp, int level) {
    (void)defID;  // the campaign keeps its own Kest id
    ProfileMissionEntry* e = Entry(Campaign().currentMission + 1);
    if (!e) return;
    e->kestLevel = (uint16_t)level;
    e->kestPercent = (uint16_t)(int)(exp_GetLevelFraction(exp) * 100.0f);
}

ProfileMissionEntry* playerprofile_GetMissionEntry(void) { return Entry(Campaign().currentMission); }

int playerprofile_GetTroops(int list, const TroopRecord** records) {
    const ProfileMissionEntry* e = Entry(Campaign().currentMission);
    if (records) *records = nullptr;
    if (!e || (list != 1 && list != 2)) return 0;
    int count = list == 1 ? e->count1 : e->count2;
    if (records) *records = list == 1 ? e->list1 : e->list2;
    return count > PLAYERPROFILE_TROOPS ? PLAYERPROFILE_TROOPS : count;
}

int playerprofile_SetTroops(const TroopRecord* list1, int count1, const TroopRecord* list2, int count2) {
    ProfileMissionEntry* e = Entry(Campaign().currentMission);
    if (!e) return 0;
    if (!ValidCount(count1) || !ValidCount(count2)) {
        REPORT(ERROR_LEVEL_WARNING, "playerprofile_SetTroops(): %d and %d units; a list holds 0-%d.", count1, count2,
               PLAYERPROFILE_TROOPS);
        return 0;
    }
    CopyList(e->list1, &e->count1, &e->bytes1, list1, count1);
    CopyList(e->list2, &e->count2, &e->bytes2, list2, count2);
    return 1;
}

int playerprofile_StoreTroopsForNextMission(const TroopRecord* list, int count) {
    ProfileMissionEntry* e = Entry(Campaign().currentMission + 1);
    if (!e) return 0;
    if (!ValidCount(count)) {
        REPORT(ERROR_LEVEL_WARNING, "playerprofile_StoreTroopsForNextMission(): %d units; a list holds 0-%d.", count,
               PLAYERPROFILE_TROOPS);
        return 0;
    }
    CopyList(e->list1, &e->count1, &e->bytes1, list, count);
    return 1;
}

int playerprofile_EncodeTroop(const TroopRecord* record, uint8_t* out, int size) {
    if (!record || !out || size < PLAYERPROFILE_TROOP_SIZE) return 0;
    TroopRecord copy = *record;  // the walk takes the record of either direction
    Writer c = {nullptr, out, 0};
    WalkTroop(c, copy);
    return CheckWalk(c, PLAYERPROFILE_TROOP_SIZE, "unit") ? PLAYERPROFILE_TROOP_SIZE : 0;
}

int playerprofile_GetTransferPoints(void) {
    const ProfileMissionEntry* e = Entry(Campaign().currentMission);
    return e ? e->transferPoints : 0;
}
void playerprofile_SetTransferPoints(int points) {
    if (ProfileMissionEntry* e = Entry(Campaign().currentMission)) e->transferPoints = (int16_t)points;
}

// ---- quick mission, multiplayer and host settings

int playerprofile_GetQuickMissionFaction(void) { return Current().quickMissionFaction; }
void playerprofile_SetQuickMissionFaction(int faction) { Current().quickMissionFaction = faction; }
int playerprofile_GetQuickMissionKest(void) { return Current().quickMissionKest; }
void playerprofile_SetQuickMissionKest(int id) { Current().quickMissionKest = id; }
void playerprofile_CycleQuickMissionKest(int forward) {
    PlayerProfile& p = Current();
    p.quickMissionKest = CycledKest(p.quickMissionFaction, p.quickMissionKest, forward);
    p.quickMissionKestName[0] = 0;
}
void playerprofile_SetDefaultQuickMissionKest(void) {
    PlayerProfile& p = Current();
    p.quickMissionKest = playerprofile_GetDefaultKestFor(p.quickMissionFaction);
    p.quickMissionKestName[0] = 0;
}
const char* playerprofile_GetQuickMissionKestName(void) { return Current().quickMissionKestName; }
void playerprofile_SetQuickMissionKestName(const char* name) {
    str_SafeCopy(Current().quickMissionKestName, name ? name : "", PLAYERPROFILE_NAME_SIZE);
}
void playerprofile_SetQuickMissionMap(const char* text) {
    str_SafeCopy(Current().quickMissionText, text ? text : "", PLAYERPROFILE_NAME_SIZE);
}
const char* playerprofile_GetMultiplayerName(void) { return Current().multiplayerKestName; }
void playerprofile_SetMultiplayerName(const char* name) {
    str_SafeCopy(Current().multiplayerKestName, name ? name : "", PLAYERPROFILE_NAME_SIZE);
}
int playerprofile_GetMultiplayerKest(void) { return Current().multiplayerKest; }
void playerprofile_SetMultiplayerKest(int id) { Current().multiplayerKest = id; }
int playerprofile_GetMultiplayerFaction(void) {
    int faction = Current().multiplayerFaction;
    return faction >= 0 && faction < kMultiplayerFactions ? faction : 0;
}
void playerprofile_SetMultiplayerFaction(int faction) { Current().multiplayerFaction = faction; }
int playerprofile_GetMultiplayerColour(void) {
    int colour = Current().multiplayerColour;
    return colour >= 0 && colour < kColours ? colour : 0;
}
void playerprofile_SetMultiplayerColour(int colour) { Current().multiplayerColour = colour; }
const char* playerprofile_GetMultiplayerMap(void) { return Current().multiplayerMap; }
void playerprofile_SetMultiplayerMap(const char* name) {
    str_SafeCopy(Current().multiplayerMap, name ? name : "", PLAYERPROFILE_NAME_SIZE);
}
int playerprofile_GetHostChoice(void) { return Current().victoryCondition; }
void playerprofile_SetHostChoice(int choice) { Current().victoryCondition = (uint8_t)choice; }
int playerprofile_GetHostComboValue(void) { return Current().countdownMinutes; }
void playerprofile_SetHostComboValue(int minutes) { Current().countdownMinutes = (uint8_t)minutes; }
int playerprofile_GetHostFlag(void) { return Current().teamSwitch; }
void playerprofile_SetHostFlag(int flag) { Current().teamSwitch = (uint8_t)flag; }

// ---- interface settings

int playerprofile_GetTooltipLevel(void) {
    uint32_t b = Current().optionsB;
    if (b & PLAYERPROFILE_TIPS_NONE) return 0;
    if (b & PLAYERPROFILE_TIPS_SHORT) return 1;
    if (b & PLAYERPROFILE_TIPS_FULL) return 2;
    return 0;
}
int playerprofile_IsHUDLocked(void) { return (Current().optionsB & PLAYERPROFILE_HUD_LOCKED) != 0; }
void playerprofile_SetHUDLocked(int on) {
    if (on)
        Current().optionsB |= PLAYERPROFILE_HUD_LOCKED;
    else
        Current().optionsB &= ~PLAYERPROFILE_HUD_LOCKED;
}
