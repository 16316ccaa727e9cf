// Team records as map and saved-game files carry them, with the diplomatic
// table and the build restrictions that travel beside them.
//
// An input whose first byte has bit 7 clear is records as they are: any
// bytes, any length (a record's first byte is its team index).
//
// Otherwise the first byte is flags (bit 0: encode the team table and
// compute its CRC that peers compare) and sections follow, each led by a byte whose value
// modulo 3 chooses it, so that mutations change fields rather than shift a
// 1,256-byte record:
//   0 a record: index int8; name length u8 and bytes; upgrade count u8 and
//     u16 ids; patch count u8 and patches (u16 word index, u32 value)
//   1 the diplomatic table: count u8, then (cell u8, stance u8) pairs
//   2 the build restrictions: length u16, then that many bytes
// Every record that is read (the first four) must encode to bytes that read
// back the same, and a loaded team must keep its name and upgrades.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr int kUpgradesAt = 228;
constexpr int kUpgradeCountAt = 1252;
constexpr int kNameAt = 4;
// Records an input loads, as many as the raw form takes: more only cost
// time (each is decoded and encoded twice over).
constexpr int kMostRecords = 4;

void Check(bool holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "fuzz_teamrecord: %s\n", what);
    abort();
}

// A record read from bytes encodes to bytes that read back to the same
// encoding.
void CheckRoundTrip(const uint8_t* bytes) {
    TeamRecord first, second;
    if (!teammgr_DecodeTeam(bytes, TEAM_RECORD_SIZE, &first)) return;
    uint8_t once[TEAM_RECORD_SIZE], twice[TEAM_RECORD_SIZE];
    teammgr_EncodeTeam(&first, once);
    Check(teammgr_DecodeTeam(once, TEAM_RECORD_SIZE, &second), "an encoded record does not decode");
    teammgr_EncodeTeam(&second, twice);
    Check(memcmp(once, twice, sizeof once) == 0, "a record changes on its way through the file form");
}

// Takes n bytes of the input, fewer at its end.
const uint8_t* Take(const uint8_t* data, size_t size, size_t* at, size_t n, size_t* got) {
    *got = n < size - *at ? n : size - *at;
    const uint8_t* p = data + *at;
    *at += *got;
    return p;
}

// Builds a record from its section; with load clear it is only passed over.
void ReadRecord(const uint8_t* data, size_t size, size_t* at, bool load, int32_t* upgradeIds, int* idCount) {
    uint8_t record[TEAM_RECORD_SIZE] = {};
    size_t got = 0;
    const uint8_t* p = Take(data, size, at, 2, &got);
    if (got < 2) return;
    byteorder_PutU32(record, (uint32_t)(int32_t)(int8_t)p[0]);
    size_t nameLength = p[1] < TEAM_NAME + 8 ? p[1] : TEAM_NAME + 8;
    p = Take(data, size, at, nameLength, &got);
    memcpy(record + kNameAt, p, got);
    p = Take(data, size, at, 1, &got);
    int upgrades = got ? p[0] : 0;
    for (int i = 0; i < upgrades && i < TEAM_UPGRADES; i++) {
        p = Take(data, size, at, 2, &got);
        if (got < 2) break;
        byteorder_PutU32(record + kUpgradesAt + i * 8, byteorder_GetU16(p));
        if (*idCount < TEAM_UPGRADES) upgradeIds[(*idCount)++] = byteorder_GetU16(p);
    }
    byteorder_PutU32(record + kUpgradeCountAt, (uint32_t)upgrades);
    p = Take(data, size, at, 1, &got);
    int patches = got ? p[0] : 0;
    for (int i = 0; i < patches; i++) {
        p = Take(data, size, at, 6, &got);
        if (got < 6) break;
        byteorder_PutU32(record + (byteorder_GetU16(p) % (TEAM_RECORD_SIZE / 4)) * 4, byteorder_GetU32(p + 2));
    }
    if (!load) return;
    CheckRoundTrip(record);
    TeamRecord read;
    teammgr_DecodeTeam(record, TEAM_RECORD_SIZE, &read);
    if (teammgr_LoadTeam(record, TEAM_RECORD_SIZE)) {
        Check(strcmp(teammgr_GetTeamName(read.index), read.name) == 0, "a loaded team lost its name");
        for (int i = 0; i < read.upgradeCount; i++)
            Check(teammgr_TeamHasUpgrade(read.index, read.upgrades[i].id), "a loaded team lost an upgrade");
    }
}

void ReadDiplomatic(const uint8_t* data, size_t size, size_t* at) {
    uint8_t table[TEAM_DIPLOMATIC_SIZE] = {};
    size_t got = 0;
    const uint8_t* p = Take(data, size, at, 1, &got);
    int cells = got ? p[0] : 0;
    for (int i = 0; i < cells; i++) {
        p = Take(data, size, at, 2, &got);
        if (got < 2) break;
        table[p[0]] = p[1];
    }
    teammgr_SetDiplomaticTable(table);
    teammgr_BuildRelations();
    uint8_t back[TEAM_DIPLOMATIC_SIZE];
    teammgr_GetDiplomaticTable(back);
    for (int a = 0; a < TEAM_COUNT; a++)
        for (int b = 0; b < TEAM_COUNT; b++) teammgr_GetRelation(a, b);
}

void ReadRestrictions(const uint8_t* data, size_t size, size_t* at) {
    size_t got = 0;
    const uint8_t* p = Take(data, size, at, 2, &got);
    if (got < 2) return;
    size_t length = byteorder_GetU16(p);
    p = Take(data, size, at, length, &got);
    // An exact-size copy, so that a read one byte past the end is caught.
    uint8_t* bytes = (uint8_t*)malloc(got ? got : 1);
    if (!bytes) return;
    memcpy(bytes, p, got);
    teammgr_LoadBuildRestrictions(bytes, (int)got);
    free(bytes);
    const TeamRestrictions* r = teammgr_GetRestrictions();
    for (int i = 0; i < TEAM_RESTRICTED_UNITS; i++) teammgr_IsUnitAllowed(r->units[i]);
    uint8_t back[TEAM_RESTRICTIONS_SIZE];
    teammgr_EncodeRestrictions(r, back);
}

void ReadSections(const uint8_t* data, size_t size) {
    int32_t upgradeIds[TEAM_UPGRADES];
    int idCount = 0, records = 0;
    for (size_t at = 1; at < size;) {
        switch (data[at++] % 3) {
        case 0: ReadRecord(data, size, &at, records++ < kMostRecords, upgradeIds, &idCount); break;
        case 1: ReadDiplomatic(data, size, &at); break;
        default: ReadRestrictions(data, size, &at); break;
        }
    }
    for (int t = 0; t < TEAM_COUNT; t++) {
        teammgr_GetMegafaction(t);
        teammgr_GetTeamColor(t);
        for (int i = 0; i < idCount; i++) teammgr_TeamHasUpgrade(t, upgradeIds[i]);
    }
    teammgr_GetNamedTeamCount();
    // The whole table in file form costs sixteen encodings: on request only.
    if (data[0] & 1) {
        static TeamSaveData saved;
        teammgr_SaveTeams(&saved);
        teammgr_ComputeTeamListCRC();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        teammgr_Init();
        started = true;
    }
    if (size > 0 && (data[0] & 0x80)) {
        ReadSections(data, size);
        return 0;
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
