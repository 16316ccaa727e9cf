// The map file's chunk layouts, field by field. Decoders take the body and
// the size actually read and refuse what does not fit; nothing here trusts a
// count before it is checked against the bytes that carry it.
#include "game/play/bmsformat.h"

#include <cstring>

#include "shared/core/path.h"

/*
==============
Header
==============
*/
constexpr int HDR_PREVIEW = 12;
// The preview is 65,536 bytes, four for each pixel, so the fields after it begin at 12 + 65,536.
constexpr int HDR_TAIL = HDR_PREVIEW + BMS_PREVIEW_SIDE * BMS_PREVIEW_SIDE * 4;  // 65,548
// The tail has 56 bytes, 65,604 - 65,548: its fixed fields take the first 36 and the reserved
// array must fit in the other 20, or the first team record would overlap it. This offset is a
// plain number, so a change to the preview's side moves HDR_TAIL but not this.
constexpr int HDR_TEAMS = 65604;
constexpr int HDR_TEAM_SIZE = 20;
// 65,924 - 65,604 leaves 320 bytes, which is 16 team records of 20.
static_assert(HDR_TEAMS + BMS_TEAMS * HDR_TEAM_SIZE == BMS_HEADER_SIZE, "MapHeader is 65,924 bytes in files");

// Writes the header at fixed offsets that mirror bmsformat_DecodeHeaderBytes, so a field moved in
// one must move in the other. The buffer is cleared first, so a byte that no field covers goes out
// as zero. The stored headerVersion is written as it stands; a later decode replaces it with the
// version its caller passes.
void bmsformat_EncodeHeader(const MapHeader* h, uint8_t out[BMS_HEADER_SIZE]) {
    memset(out, 0, BMS_HEADER_SIZE);
    byteorder_PutU32(out + 0, h->flags);
    byteorder_PutU16(out + 4, h->nameText);
    byteorder_PutU16(out + 6, h->descriptionText);
    byteorder_PutU16(out + 8, h->objectiveText);
    byteorder_PutU16(out + 10, h->areaText);
    for (int i = 0; i < BMS_PREVIEW_SIDE * BMS_PREVIEW_SIDE; i++)
        byteorder_PutU32(out + HDR_PREVIEW + i * 4, h->preview[i]);
    uint8_t* t = out + HDR_TAIL;
    byteorder_PutU32(t + 0, h->textureSet);
    byteorder_PutU32(t + 4, h->minPlayers);
    byteorder_PutU32(t + 8, h->maxPlayers);
    byteorder_PutU16(t + 12, h->width);
    byteorder_PutU16(t + 14, h->height);
    // Three single bytes and reserved0 fill offsets 16 to 19, which puts campaign at 20. The
    // version 0 layout ends between the two.
    memcpy(t + 16, h->troopTransfer, 3);
    t[19] = h->reserved0;
    byteorder_PutU16(t + 20, h->campaign);
    byteorder_PutU16(t + 22, h->kestDef);
    byteorder_PutU16(t + 24, h->missionIndex);
    byteorder_PutU16(t + 26, h->missionType);
    byteorder_PutU32(t + 28, h->headerVersion);
    byteorder_PutU32(t + 32, h->teamGroupings);
    memcpy(t + 36, h->reserved, sizeof h->reserved);
    for (int i = 0; i < BMS_TEAMS; i++) {
        uint8_t* p = out + HDR_TEAMS + i * HDR_TEAM_SIZE;
        const MapHeaderTeam* team = &h->teams[i];
        byteorder_PutU32(p + 0, team->attributes);
        byteorder_PutU16(p + 4, team->reserved0);
        byteorder_PutU16(p + 6, team->reserved1);
        p[8] = team->megaFaction;
        p[9] = team->teamGroup;
        memcpy(p + 10, team->reserved, sizeof team->reserved);
    }
}

// Fills the header from a version 2 layout of which only size bytes exist.
static void bmsformat_DecodeHeaderBytes(const uint8_t* data, uint32_t size, MapHeader* h) {
    // Copying into a cleared buffer of full size lets each field below be read at its fixed offset
    // without a size check of its own. Bytes the body lacks read as zero, and those past
    // BMS_HEADER_SIZE are dropped. The buffer takes 65,924 bytes of stack.
    uint8_t full[BMS_HEADER_SIZE];
    memset(full, 0, sizeof full);
    memcpy(full, data, size < (uint32_t)BMS_HEADER_SIZE ? size : (uint32_t)BMS_HEADER_SIZE);
    const uint8_t* b = full;
    h->flags = byteorder_GetU32(b);
    h->nameText = byteorder_GetU16(b + 4);
    h->descriptionText = byteorder_GetU16(b + 6);
    h->objectiveText = byteorder_GetU16(b + 8);
    h->areaText = byteorder_GetU16(b + 10);
    // The top byte of each pixel is forced to 255, so a pixel missing from a short body becomes
    // 0xFF000000 and not 0. Encoding the header again therefore gives the same preview bytes only
    // if the file already had 255 there.
    for (int i = 0; i < BMS_PREVIEW_SIDE * BMS_PREVIEW_SIDE; i++)
        h->preview[i] = byteorder_GetU32(b + HDR_PREVIEW + i * 4) | 0xFF000000u;
    const uint8_t* t = b + HDR_TAIL;
    h->textureSet = byteorder_GetU32(t);
    h->minPlayers = byteorder_GetU32(t + 4);
    h->maxPlayers = byteorder_GetU32(t + 8);
    h->width = byteorder_GetU16(t + 12);
    h->height = byteorder_GetU16(t + 14);
    memcpy(h->troopTransfer, t + 16, 3);
    h->reserved0 = t[19];
    h->campaign = byteorder_GetU16(t + 20);
    h->kestDef = byteorder_GetU16(t + 22);
    h->missionIndex = byteorder_GetU16(t + 24);
    h->missionType = byteorder_GetU16(t + 26);
    h->headerVersion = byteorder_GetU32(t + 28);
    h->teamGroupings = byteorder_GetU32(t + 32);
    memcpy(h->reserved, t + 36, sizeof h->reserved);
    for (int i = 0; i < BMS_TEAMS; i++) {
        const uint8_t* p = b + HDR_TEAMS + i * HDR_TEAM_SIZE;
        MapHeaderTeam* team = &h->teams[i];
        team->attributes = byteorder_GetU32(p);
        team->reserved0 = byteorder_GetU16(p + 4);
        team->reserved1 = byteorder_GetU16(p + 6);
        team->megaFaction = p[8];
        team->teamGroup = p[9];
        memcpy(team->reserved, p + 10, sizeof team->reserved);
    }
}

// The version comes from the caller, not from the body. One above 2 is refused before out is
// touched. A short body is no error here: what it lacks is filled in as
// bmsformat_DecodeHeaderBytes describes.
int bmsformat_DecodeHeader(const uint8_t* data, uint32_t size, uint32_t version, MapHeader* out) {
    if (version > 2) return 0;
    memset(out, 0, sizeof *out);
    if (version == 0) {
        // The old header ends after the third troop-transfer value.
        constexpr uint32_t kept = HDR_TAIL + 19;
        // The cut falls at 65,548 + 19 = 65,567 bytes, so reserved0 is the first field lost, and
        // everything from campaign to the team records is zero too.
        bmsformat_DecodeHeaderBytes(data, size < kept ? size : kept, out);
        // Fields past the old layout are zero whatever the body held.
    } else {
        bmsformat_DecodeHeaderBytes(data, size, out);
    }
    // Overwrites what the body stored, so the field agrees with the layout the header was decoded
    // by.
    out->headerVersion = version;
    return 1;
}

/*
==============
Lights and scenes
==============
*/
void bmsformat_EncodeLight(const MapLightRecord* l, uint8_t out[BMS_LIGHT_SIZE]) {
    // The fields cover bytes 0 to 83 without a gap, which is why out is not cleared first.
    byteorder_PutU32(out + 0, l->kind);
    byteorder_PutU32(out + 4, l->id);
    byteorder_PutU32(out + 8, l->ambient);
    byteorder_PutU32(out + 12, l->diffuse);
    byteorder_PutU32(out + 16, l->specular);
    // The three vectors lie one after another in the file, 16 bytes each. With i = 3 direction
    // ends at 35, position at 51 and attenuation at 67, just before range.
    for (int i = 0; i < 4; i++) {
        byteorder_PutF32(out + 20 + i * 4, l->direction[i]);
        byteorder_PutF32(out + 36 + i * 4, l->position[i]);
        byteorder_PutF32(out + 52 + i * 4, l->attenuation[i]);
    }
    byteorder_PutF32(out + 68, l->range);
    byteorder_PutF32(out + 72, l->falloff);
    byteorder_PutF32(out + 76, l->theta);
    byteorder_PutF32(out + 80, l->phi);
}

// A longer body is accepted and its extra bytes are ignored; a shorter one returns 0 with the
// record unchanged. The values themselves, kind included, are passed on unchecked.
int bmsformat_DecodeLight(const uint8_t* d, uint32_t size, MapLightRecord* l) {
    if (size < (uint32_t)BMS_LIGHT_SIZE) return 0;
    l->kind = byteorder_GetU32(d);
    l->id = byteorder_GetU32(d + 4);
    l->ambient = byteorder_GetU32(d + 8);
    l->diffuse = byteorder_GetU32(d + 12);
    l->specular = byteorder_GetU32(d + 16);
    for (int i = 0; i < 4; i++) {
        l->direction[i] = byteorder_GetF32(d + 20 + i * 4);
        l->position[i] = byteorder_GetF32(d + 36 + i * 4);
        l->attenuation[i] = byteorder_GetF32(d + 52 + i * 4);
    }
    l->range = byteorder_GetF32(d + 68);
    l->falloff = byteorder_GetF32(d + 72);
    l->theta = byteorder_GetF32(d + 76);
    l->phi = byteorder_GetF32(d + 80);
    return 1;
}

// Returns the bytes written, or 0 with out untouched when there are too many lights or too little
// room. The light count is tested first because the size is worked out from it in int. Three
// lights take BMS_SCENE_NAME + 4 + 12 bytes.
int bmsformat_EncodeScene(const MapScene* s, uint8_t* out, int capacity) {
    if (s->lightCount > (uint32_t)BMS_MAX_SCENE_LIGHTS) return 0;
    int size = BMS_SCENE_NAME + 4 + 4 * (int)s->lightCount;
    if (size > capacity) return 0;
    memset(out, 0, BMS_SCENE_NAME);
    // At most BMS_SCENE_NAME - 1 characters are kept; the cleared field supplies the ending zero,
    // so a longer name is cut rather than left open.
    size_t n = strnlen(s->name, BMS_SCENE_NAME - 1);
    memcpy(out, s->name, n);
    byteorder_PutU32(out + BMS_SCENE_NAME, s->lightCount);
    for (uint32_t i = 0; i < s->lightCount; i++) byteorder_PutU32(out + BMS_SCENE_NAME + 4 + i * 4, s->lightIds[i]);
    return size;
}

// Nothing is written to the scene until both size checks have passed, so it keeps its old contents
// on a 0 return. Bytes after the last light id are ignored.
int bmsformat_DecodeScene(const uint8_t* d, uint32_t size, MapScene* s) {
    if (size < (uint32_t)BMS_SCENE_NAME + 4) return 0;
    uint32_t count = byteorder_GetU32(d + BMS_SCENE_NAME);
    // The limit must be tested before count * 4 is used: a count of 0x40000000 would wrap that
    // product to 0 in 32 bits and pass the size test.
    if (count > (uint32_t)BMS_MAX_SCENE_LIGHTS || size < BMS_SCENE_NAME + 4 + count * 4) return 0;
    memset(s, 0, sizeof *s);
    memcpy(s->name, d, BMS_SCENE_NAME - 1);  // always ended
    s->lightCount = count;
    for (uint32_t i = 0; i < count; i++) s->lightIds[i] = byteorder_GetU32(d + BMS_SCENE_NAME + 4 + i * 4);
    return 1;
}

/*
==============
Scripts
==============
*/
void bmsformat_EncodeScriptCounts(const MapScriptCounts* c, uint8_t out[BMS_SCRI_SIZE]) {
    // This is the order of the counts in the file, and bmsformat_DecodeScriptCounts reads them
    // back in the same one.
    const uint32_t v[6] = {c->scripts, c->conditions, c->actions, c->cinematics, c->cinematicActions, c->dialogs};
    for (int i = 0; i < 6; i++) byteorder_PutU32(out + i * 4, v[i]);
}

int bmsformat_DecodeScriptCounts(const uint8_t* d, uint32_t size, MapScriptCounts* c) {
    if (size < (uint32_t)BMS_SCRI_SIZE) return 0;
    // The values are given by position, so this relies on the order in which MapScriptCounts
    // declares its members. They go into a local first, which leaves the caller's counts unchanged
    // when one is over its limit.
    MapScriptCounts v = {byteorder_GetU32(d),      byteorder_GetU32(d + 4),  byteorder_GetU32(d + 8),
                         byteorder_GetU32(d + 12), byteorder_GetU32(d + 16), byteorder_GetU32(d + 20)};
    if (v.scripts > (uint32_t)BMS_MAX_SCRIPTS || v.conditions > (uint32_t)BMS_MAX_CONDITIONS ||
        v.actions > (uint32_t)BMS_MAX_ACTIONS || v.cinematics > (uint32_t)BMS_MAX_CINEMATICS ||
        v.cinematicActions > (uint32_t)BMS_MAX_CINEMATIC_ACTIONS || v.dialogs > (uint32_t)BMS_MAX_DIALOGS)
        return 0;
    *c = v;
    return 1;
}

// Adds up the conditions and actions that the scripts claim, and the actions that the cinematics
// claim, and returns 1 only if no sum exceeds the count announced for its kind. With 5 conditions
// announced, scripts claiming 2 and 3 pass, while 2 and 4 fail; unclaimed records are allowed. No
// sizes are passed, so the caller must have made sure that both arrays hold as many whole records
// as the counts say.
int bmsformat_CheckScriptLinks(const MapScriptCounts* c, const uint8_t* scripts, const uint8_t* cinematics) {
    // The sums need 64 bits: two claims of 0x7FFFFFFF and one of 7 would wrap to 5 in 32 bits and
    // look valid.
    uint64_t conditions = 0, actions = 0, cinematicActions = 0;
    for (uint32_t i = 0; i < c->scripts; i++) {
        // The pointer is tested inside the loop, so a null array is fine when its count is zero.
        if (!scripts) return 0;
        int32_t nc = (int32_t)byteorder_GetU32(scripts + i * BMS_SCRIPT_SIZE + 64);
        int32_t na = (int32_t)byteorder_GetU32(scripts + i * BMS_SCRIPT_SIZE + 68);
        if (nc < 0 || na < 0) return 0;
        conditions += (uint32_t)nc;
        actions += (uint32_t)na;
    }
    for (uint32_t i = 0; i < c->cinematics; i++) {
        if (!cinematics) return 0;
        int32_t n = (int32_t)byteorder_GetU32(cinematics + i * BMS_CINEMATIC_SIZE + 40);
        if (n < 0) return 0;
        cinematicActions += (uint32_t)n;
    }
    return conditions <= c->conditions && actions <= c->actions && cinematicActions <= c->cinematicActions;
}

/*
==============
Saved-game chunks
==============
*/
void bmsformat_EncodeMission(const MapMissionRecord* m, uint8_t out[BMS_MISN_SIZE]) {
    // The clearing also ends the names, which are copied below without their zero.
    memset(out, 0, BMS_MISN_SIZE);
    byteorder_PutU32(out, m->countdown);
    byteorder_PutU32(out + 4, m->assignedHero);
    // strnlen keeps the copy inside the array even if the name has no end. A name that fills the
    // array is written without a zero, and the decoder then drops its last character.
    memcpy(out + 8, m->fileName, strnlen(m->fileName, sizeof m->fileName));
    memcpy(out + 40, m->folder, strnlen(m->folder, sizeof m->folder));
    byteorder_PutU32(out + 120, m->missionFrames);
    byteorder_PutU32(out + 124, m->timeOfDay);
    byteorder_PutU32(out + 128, m->clockSaved ? 1u : 0u);
}

int bmsformat_DecodeMission(const uint8_t* d, uint32_t size, MapMissionRecord* m) {
    // The size must match exactly here, unlike the lights and scenes, where extra bytes are let
    // through.
    if (size != (uint32_t)BMS_MISN_SIZE) return 0;
    memset(m, 0, sizeof *m);
    m->countdown = byteorder_GetU32(d);
    m->assignedHero = byteorder_GetU32(d + 4);
    // The names are cut to leave room for their end.
    memcpy(m->fileName, d + 8, sizeof m->fileName - 1);
    memcpy(m->folder, d + 40, sizeof m->folder - 1);
    // Only the value 1 counts as a saved clock. With any other, missionFrames and timeOfDay stay
    // zero even if the body holds numbers there, so test clockSaved before using them.
    m->clockSaved = byteorder_GetU32(d + 128) == 1;
    if (m->clockSaved) {
        m->missionFrames = byteorder_GetU32(d + 120);
        m->timeOfDay = byteorder_GetU32(d + 124);
    }
    return 1;
}

// Writes a head of three words (groups, members in each, bytes of all records) and then the
// records. Returns the total size, or 0 if it does not fit. The member counts are not checked on
// the way out, but one above BMS_GROUP_MEMBERS makes bmsformat_DecodeGroups refuse the whole
// chunk.
int bmsformat_EncodeGroups(const MapGroupRecord groups[BMS_GROUPS], uint8_t* out, int capacity) {
    int size = 12 + BMS_GROUPS_SIZE;
    if (capacity < size) return 0;
    byteorder_PutU32(out, BMS_GROUPS);
    byteorder_PutU32(out + 4, BMS_GROUP_MEMBERS);
    byteorder_PutU32(out + 8, BMS_GROUPS_SIZE);
    for (int g = 0; g < BMS_GROUPS; g++) {
        uint8_t* p = out + 12 + g * BMS_GROUP_RECORD_SIZE;
        byteorder_PutU32(p, groups[g].count);
        byteorder_PutU32(p + 4, groups[g].leader);
        for (int i = 0; i < BMS_GROUP_MEMBERS; i++) byteorder_PutU32(p + 8 + i * 4, groups[g].members[i]);
    }
    return size;
}

int bmsformat_DecodeGroups(const uint8_t* d, uint32_t size, MapGroupRecord groups[BMS_GROUPS]) {
    // The test for 12 bytes comes first, so that the head can be read and size - 12 cannot wrap
    // below zero.
    if (size < 12 || byteorder_GetU32(d) != (uint32_t)BMS_GROUPS ||
        byteorder_GetU32(d + 8) != (uint32_t)BMS_GROUPS_SIZE || size - 12 < (uint32_t)BMS_GROUPS_SIZE)
        return 0;
    for (int g = 0; g < BMS_GROUPS; g++) {
        const uint8_t* p = d + 12 + g * BMS_GROUP_RECORD_SIZE;
        groups[g].count = byteorder_GetU32(p);
        groups[g].leader = byteorder_GetU32(p + 4);
        for (int i = 0; i < BMS_GROUP_MEMBERS; i++) groups[g].members[i] = byteorder_GetU32(p + 8 + i * 4);
        // By now this group and those before it have been written, so the caller must discard the
        // array when 0 comes back.
        if (groups[g].count > (uint32_t)BMS_GROUP_MEMBERS) return 0;
    }
    return 1;
}

// The head is the entry count and the byte size of the entries. Returns the bytes written, and an
// empty log still gives 8, so 0 means failure.
int bmsformat_EncodeQuestLog(const MapQuestEntry* e, int count, uint8_t* out, int capacity) {
    if (count < 0 || count > BMS_MAX_QUESTS) return 0;
    int size = 8 + count * BMS_QUEST_ENTRY_SIZE;
    if (capacity < size) return 0;
    // Clears whatever part of an entry lies beyond its two 16-bit fields.
    memset(out, 0, (size_t)size);
    byteorder_PutU32(out, (uint32_t)count);
    byteorder_PutU32(out + 4, (uint32_t)(count * BMS_QUEST_ENTRY_SIZE));
    for (int i = 0; i < count; i++) {
        byteorder_PutU16(out + 8 + i * BMS_QUEST_ENTRY_SIZE, e[i].stringId);
        byteorder_PutU16(out + 10 + i * BMS_QUEST_ENTRY_SIZE, e[i].state);
    }
    return size;
}

// Returns the number of entries, or -1 for a bad chunk, so 0 means a valid empty log. A log with
// more entries than capacity is refused whole, not cut.
int bmsformat_DecodeQuestLog(const uint8_t* d, uint32_t size, MapQuestEntry* e, int capacity) {
    if (size < 8) return -1;
    uint32_t count = byteorder_GetU32(d);
    // An empty log is accepted before the byte size in the second word is looked at.
    if (count == 0) return 0;
    // The count is limited first, so the products that follow are taken only of small numbers.
    if (count > (uint32_t)BMS_MAX_QUESTS || count > (uint32_t)capacity ||
        byteorder_GetU32(d + 4) != count * BMS_QUEST_ENTRY_SIZE || size - 8 < count * BMS_QUEST_ENTRY_SIZE)
        return -1;
    for (uint32_t i = 0; i < count; i++) {
        e[i].stringId = byteorder_GetU16(d + 8 + i * BMS_QUEST_ENTRY_SIZE);
        e[i].state = byteorder_GetU16(d + 10 + i * BMS_QUEST_ENTRY_SIZE);
    }
    return (int)count;
}

int bmsformat_EncodeAI(const uint32_t words[BMS_TEAMS][BMS_AI_WORDS], uint8_t* out, int capacity) {
    int size = 8 + BMS_AI_SIZE;
    if (capacity < size) return 0;
    byteorder_PutU32(out, BMS_TEAMS);
    byteorder_PutU32(out + 4, BMS_AI_SIZE);
    // Records follow each other by team, BMS_AI_RECORD_SIZE bytes apart, with their words in array
    // order.
    for (int t = 0; t < BMS_TEAMS; t++)
        for (int w = 0; w < BMS_AI_WORDS; w++) byteorder_PutU32(out + 8 + t * BMS_AI_RECORD_SIZE + w * 4, words[t][w]);
    return size;
}

int bmsformat_DecodeAI(const uint8_t* d, uint32_t size, uint32_t words[BMS_TEAMS][BMS_AI_WORDS]) {
    // Everything is checked before the first word is stored, so words is unchanged on a 0 return.
    if (size < 8 || byteorder_GetU32(d) != (uint32_t)BMS_TEAMS || byteorder_GetU32(d + 4) != (uint32_t)BMS_AI_SIZE ||
        size - 8 < (uint32_t)BMS_AI_SIZE)
        return 0;
    for (int t = 0; t < BMS_TEAMS; t++)
        for (int w = 0; w < BMS_AI_WORDS; w++) words[t][w] = byteorder_GetU32(d + 8 + t * BMS_AI_RECORD_SIZE + w * 4);
    return 1;
}

// Checks only the head and the room for the records, whose contents are not looked at. Returns the
// record count, which may be 0, or -1 for a bad chunk.
int bmsformat_CheckTransfer(const uint8_t* d, uint32_t size) {
    if (size < 8) return -1;
    uint32_t count = byteorder_GetU32(d);
    // The roster holds 100 kept units.
    if (count > (uint32_t)BMS_MAX_TRANSFER || byteorder_GetU32(d + 4) != count * BMS_TRANSFER_RECORD_SIZE ||
        size - 8 < count * BMS_TRANSFER_RECORD_SIZE)
        return -1;
    return (int)count;
}

// Returns the campaign's index, so 0 is a valid answer and failure is -1.
int bmsformat_CheckCampaign(const uint8_t* d, uint32_t size, uint32_t version) {
    if (size < 8 || version > 1) return -1;
    uint32_t index = byteorder_GetU32(d);
    uint32_t blockSize = byteorder_GetU32(d + 4);
    // Each version has one block size, and the stored size must equal it exactly; the bytes
    // present may be more.
    uint32_t want = version == 0 ? (uint32_t)BMS_CAMPAIGN_BLOCK_V0_SIZE : (uint32_t)BMS_CAMPAIGN_BLOCK_SIZE;
    // Only the campaigns a profile holds a block for.
    if (index >= (uint32_t)BMS_PROFILE_CAMPAIGNS || blockSize != want || size - 8 < want) return -1;
    return (int)index;
}

/*
==============
Id and text lists
==============
*/
int bmsformat_CountIdTextList(const uint8_t* d, uint32_t size) {
    // The list is a run of 32-bit ids ended by a zero id, then one zero-ended text for each id in
    // the same order. Ids 7 and 9 with the texts "ab" and "c" take 12 + 3 + 2 = 17 bytes and give
    // 2. The ids are counted first, because only their number tells how many texts must follow.
    uint32_t count = 0;
    uint32_t at = 0;
    for (;;) {
        if (at > size || size - at < 4) return -1;
        uint32_t id = byteorder_GetU32(d + at);
        at += 4;
        if (id == 0) break;
        count++;
    }
    for (uint32_t i = 0; i < count; i++) {
        // memchr is given just the bytes left, so a text without its zero inside the body fails
        // the list. bmsformat_GetIdTextEntry relies on this when it uses strlen.
        const void* end = at < size ? memchr(d + at, 0, size - at) : nullptr;
        if (!end) return -1;
        at = (uint32_t)((const uint8_t*)end - d) + 1;
    }
    return count > 0x7FFFFFFFu ? -1 : (int)count;
}

// Checks the whole list again on each call, then walks to the entry, so reading a long list entry
// by entry repeats that work. Either output may be null. The text is not copied: it points into d
// and lives only as long as d does.
int bmsformat_GetIdTextEntry(const uint8_t* d, uint32_t size, int index, uint32_t* id, const char** text) {
    int count = bmsformat_CountIdTextList(d, size);
    if (count < 0 || index < 0 || index >= count) return 0;
    if (id) *id = byteorder_GetU32(d + index * 4);
    // Skips the ids and the zero that ends them. In a list with ids 7 and 9 and texts "ab" and
    // "c", index 1 starts at 12 and moves 3 bytes past "ab" to find "c" at 15.
    uint32_t at = (uint32_t)(count + 1) * 4;
    for (int i = 0; i < index; i++) at += (uint32_t)strlen((const char*)d + at) + 1;
    if (text) *text = (const char*)d + at;
    return 1;
}

int bmsformat_BuildIdTextList(const uint32_t* ids, const char* const* texts, int count, uint8_t* out, int capacity) {
    // Summed in 64 bits, so that long texts cannot wrap the total before it is compared with
    // capacity.
    int64_t size = 4 + (int64_t)count * 4;
    for (int i = 0; i < count; i++) {
        // A zero id would end the list early for a reader, so the build is refused.
        if (ids[i] == 0) return 0;
        size += (int64_t)strlen(texts[i]) + 1;
    }
    // A negative count skips the loop above and is caught here. Nothing has been written to out
    // yet. An empty list passes and takes 4 bytes, just the ending zero.
    if (count < 0 || size > capacity) return 0;
    uint8_t* p = out;
    for (int i = 0; i < count; i++, p += 4) byteorder_PutU32(p, ids[i]);
    byteorder_PutU32(p, 0);
    p += 4;
    for (int i = 0; i < count; i++) {
        size_t n = strlen(texts[i]) + 1;
        memcpy(p, texts[i], n);
        p += n;
    }
    return (int)size;
}

/*
==============
Strips and terrain size
==============
*/
int bmsformat_DecodeStrips(const uint8_t* d, uint32_t size, MapStripHead* heads, int capacity) {
    // The strict reader: one strip with a bad point count or missing bytes fails them all with -1.
    // The return value is the count in the file, which can exceed capacity; only the first
    // capacity heads are filled, and null heads just counts. Heads may already be filled when a
    // later strip fails.
    if (size < 4) return -1;
    uint32_t count = byteorder_GetU32(d);
    if (count > (uint32_t)BMS_MAX_STRIPS) return -1;
    uint32_t at = 4;
    for (uint32_t i = 0; i < count; i++) {
        // at never passes size, since it moves on only over bytes already shown to be there, so
        // this subtraction cannot wrap.
        if (size - at < 12) return -1;
        uint32_t points = byteorder_GetU32(d + at);
        // The point count is limited before it is multiplied below.
        if (points < 1 || points > (uint32_t)BMS_MAX_STRIP_POINTS) return -1;
        if (size - at - 12 < points * BMS_STRIP_POINT_SIZE) return -1;
        // The last member points at the strip's points inside d, so the heads are usable only
        // while d is.
        if (heads && (int)i < capacity)
            heads[i] = {points, byteorder_GetU32(d + at + 4), byteorder_GetU32(d + at + 8), d + at + 12};
        at += 12 + points * BMS_STRIP_POINT_SIZE;
    }
    return (int)count;
}

// Checks only that the bytes of every strip are there; point counts of zero or above
// BMS_MAX_STRIP_POINTS pass. The strip count has no limit of its own, but a false one soon fails,
// as each strip uses up at least 12 bytes.
int bmsformat_CheckStripBytes(const uint8_t* d, uint32_t size) {
    if (size < 4) return -1;
    uint32_t count = byteorder_GetU32(d), at = 4;
    for (uint32_t i = 0; i < count; i++) {
        if (size - at < 12) return -1;
        uint32_t points = byteorder_GetU32(d + at);
        // Divides instead of multiplying because points can be any 32-bit number here, and a
        // product could wrap to a small one.
        if (points > (size - at - 12) / BMS_STRIP_POINT_SIZE) return -1;
        at += 12 + points * BMS_STRIP_POINT_SIZE;
    }
    return count > 0x7FFFFFFFu ? -1 : (int)count;
}

// The lenient reader: strips with a point count out of range are stepped over instead of failing
// the chunk. Strips of 0, 5 and 8 points give two heads, so a place in heads need not be the
// strip's place in the file. It stops once capacity heads are filled.
int bmsformat_DecodeKeptStrips(const uint8_t* d, uint32_t size, MapStripHead* heads, int capacity) {
    // The loop below does no bounds checks of its own and depends on this call.
    if (bmsformat_CheckStripBytes(d, size) < 0) return -1;
    uint32_t count = byteorder_GetU32(d), at = 4;
    int kept = 0;
    for (uint32_t i = 0; i < count && kept < capacity; i++) {
        uint32_t points = byteorder_GetU32(d + at);
        if (points >= 1 && points <= (uint32_t)BMS_MAX_STRIP_POINTS)
            heads[kept++] = {points, byteorder_GetU32(d + at + 4), byteorder_GetU32(d + at + 8), d + at + 12};
        at += 12 + points * BMS_STRIP_POINT_SIZE;
    }
    return kept;
}

// The smallest power of two not below v: 100 gives 128, 128 stays 128, and 0 and 1 both give 1.
// The result must fit 16 bits, so v may be at most 32,768.
static uint16_t bmsformat_PowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return (uint16_t)p;
}

int bmsformat_DecodeTerrainSize(const uint8_t* d, uint32_t size, MapTerrainSize* out) {
    if (size != (uint32_t)BMS_GEN_SIZE) return 0;
    MapTerrainSize t;
    t.width = byteorder_GetU32(d);
    t.height = byteorder_GetU32(d + 4);
    t.textureSet = byteorder_GetU32(d + 8);
    // This limit also bounds what bmsformat_PowerOfTwo is given below.
    if (t.width < 1 || t.height < 1 || t.width > (uint32_t)BMS_MAX_TILES || t.height > (uint32_t)BMS_MAX_TILES)
        return 0;
    // The cost chunks are sized from these, so they are taken as the terrain
    // build makes them rather than as stored.
    t.width2 = bmsformat_PowerOfTwo(t.width);
    // The stored values at bytes 16 and 18 are never read. A map 100 wide and 60 high gets 128 and
    // 64 whatever the file says.
    t.height2 = bmsformat_PowerOfTwo(t.height);
    *out = t;
    return 1;
}

// Does not check the sizes: the caller must keep both within 1 to BMS_MAX_TILES, or
// bmsformat_DecodeTerrainSize will refuse the chunk.
void bmsformat_EncodeTerrainSize(uint32_t width, uint32_t height, uint32_t textureSet, uint8_t out[BMS_GEN_SIZE]) {
    memset(out, 0, BMS_GEN_SIZE);
    byteorder_PutU32(out, width);
    byteorder_PutU32(out + 4, height);
    byteorder_PutU32(out + 8, textureSet);
    byteorder_PutU16(out + 16, bmsformat_PowerOfTwo(width));
    byteorder_PutU16(out + 18, bmsformat_PowerOfTwo(height));
}

/*
==============
Names
==============
*/
int bmsformat_IsSafeName(const char* name, int allowEmpty) {
    // A null name is refused even when empty ones are allowed.
    if (!name) return 0;
    // The caller's own value is handed back, so test the result for nonzero rather than for 1.
    if (!name[0]) return allowEmpty;
    return path_IsSafeRelative(name);
}
