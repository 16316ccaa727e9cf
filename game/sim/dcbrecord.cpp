// The object records of map files and saved games (see dcbrecord.h).
//
// DCBG grew over seven versions by inserting fields, so its codec works from
// one table of offsets per version rather than from running cursors: a field
// a version lacks has offset -1, decodes as 0 and is never restored, so that
// it keeps what creation gave it. Reading a record goes in the order the map
// reader has always used (create, tags, resource, flags, colour, markers,
// opacity, items, then the saved state), because later steps depend on the
// earlier ones (a Defend order from the flags is overwritten by a stored
// order; the item owner bit needs the team).
#include "game/sim/dcbrecord.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/core/shutdown.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"

// Positions beyond this many cells do not fit the 16.16 position words.
constexpr float kMaxCells = 32768.0f;
// Heights above the ground beyond this do not fit the 16.16 height word.
constexpr float kMaxHeightOffset = 32767.0f;

// The world size stays 0 until dcbrecord_SetWorldSize is called, and while it is 0 CreateObject
// throws every record away as off the world.
static struct {
    int initialised;
    int widthTiles;
    int heightTiles;
} dr = {0, 0, 0};

// Ten 32-bit words at fixed offsets, in the same order as EncodeCommand writes them. Kind, target
// and the rest are taken raw; SanitiseCommand checks them when an object is made.
static void DecodeCommand(const uint8_t* p, UnitCommand* c) {
    c->kind = byteorder_GetS32(p);
    c->serial = byteorder_GetS32(p + 4);
    c->flags = byteorder_GetU32(p + 8);
    c->x = byteorder_GetS32(p + 12);
    c->y = byteorder_GetS32(p + 16);
    c->x2 = byteorder_GetS32(p + 20);
    c->y2 = byteorder_GetS32(p + 24);
    c->param = byteorder_GetS32(p + 28);
    c->target = byteorder_GetS32(p + 32);
    c->value = byteorder_GetS32(p + 36);
}

static void EncodeCommand(const UnitCommand* c, uint8_t* p) {
    byteorder_PutS32(p, c->kind);
    byteorder_PutS32(p + 4, c->serial);
    byteorder_PutU32(p + 8, c->flags);
    byteorder_PutS32(p + 12, c->x);
    byteorder_PutS32(p + 16, c->y);
    byteorder_PutS32(p + 20, c->x2);
    byteorder_PutS32(p + 24, c->y2);
    byteorder_PutS32(p + 28, c->param);
    byteorder_PutS32(p + 32, c->target);
    byteorder_PutS32(p + 36, c->value);
}

// Sizes in the file, not of the structs in memory: ten words for an order, six for a buff, three
// for a production entry. The offsets used in the codecs below must add up to these.
constexpr uint32_t kCommandSize = 40;
constexpr uint32_t kBuffSize = 24;
constexpr uint32_t kProductionSize = 12;

// The head: facingIsAngle picks the DCBG form of the seventh word.
static void DecodeHead(const uint8_t* p, DCBRecordCommon* h, bool facingIsAngle) {
    h->defID = byteorder_GetU32(p);
    h->id = byteorder_GetU32(p + 4);
    h->flags = byteorder_GetU32(p + 8);
    h->x = byteorder_GetF32(p + 12);
    h->y = byteorder_GetF32(p + 16);
    h->heightOffset = byteorder_GetF32(p + 20);
    // The same four bytes hold a binary angle in a DCBG record and degrees as a float in the other
    // two kinds, so the caller has to say which one it reads.
    if (facingIsAngle)
        h->facing = byteorder_GetU32(p + 24);
    else
        h->rotation = byteorder_GetF32(p + 24);
    h->scaleFactor = byteorder_GetF32(p + 28);
}

static void EncodeHead(const DCBRecordCommon* h, uint8_t* p, bool facingIsAngle) {
    byteorder_PutU32(p, h->defID);
    byteorder_PutU32(p + 4, h->id);
    byteorder_PutU32(p + 8, h->flags);
    byteorder_PutF32(p + 12, h->x);
    byteorder_PutF32(p + 16, h->y);
    byteorder_PutF32(p + 20, h->heightOffset);
    if (facingIsAngle)
        byteorder_PutU32(p + 24, h->facing);
    else
        byteorder_PutF32(p + 24, h->rotation);
    byteorder_PutF32(p + 28, h->scaleFactor);
}

// ---------------------------------------------------------------------------
// Angles

uint32_t dcbrecord_DegreesToFacing(float degrees) {
    // The product is taken in single precision, as it always was, then
    // truncated towards zero; negative angles wrap into the binary circle.
    float product = degrees * 11930465.0f;
    // Converting a float that does not fit the 64-bit integer is undefined, so infinities, NaN and
    // huge products give 0. The step through the signed type lets negative angles wrap: -90
    // degrees gives -1073741824, which becomes 0xC0000000.
    if (!std::isfinite(product) || std::fabs(product) >= 9.0e18f) return 0;
    return (uint32_t)(int64_t)product;
}

// The factor is 360 / 65536 and only the upper 16 bits count: 0x40000000 gives 16384 steps, which
// is 90 degrees. The result is never negative, so an angle of -90 comes back as 270, and the lower
// 16 bits are lost.
float dcbrecord_FacingToDegrees(uint32_t facing) { return (float)(facing >> 16) * 0.0054931640625f; }

// ---------------------------------------------------------------------------
// DEC0

static_assert(DCBRECORD_HEAD_SIZE == 8 * 4, "the head is eight 32-bit words");
static_assert(DCBRECORD_DEC0_SIZE == DCBRECORD_HEAD_SIZE, "a decoration is the head alone");

// The record is cleared before the checks, so a failed decode leaves zeros and not old contents. A
// body longer than needed is accepted and the rest ignored.
int dcbrecord_DecodeDEC0(const uint8_t* body, uint32_t size, DEC0Record* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    if (!body || size < DCBRECORD_DEC0_SIZE) return 0;
    DecodeHead(body, &out->head, false);
    return 1;
}

void dcbrecord_EncodeDEC0(const DEC0Record* record, uint8_t out[DCBRECORD_DEC0_SIZE]) {
    memset(out, 0, DCBRECORD_DEC0_SIZE);
    EncodeHead(&record->head, out, false);
}

// ---------------------------------------------------------------------------
// DCBE

struct DCBELayout {
    // Byte offsets from the start of the body. The fields up to the marker values lie at the same
    // place in both versions, so the codec has them as plain numbers.
    uint32_t size;
    int markerCount;
    uint32_t startHP, level, expPercent, plat;
    int32_t shade;  // -1: reserved bytes
    uint32_t itemIDs, itemValues;
};

// Indexed by the version itself. The fifth marker value of version 1 moves the next four fields up
// by 4 bytes. The item fields also move by only 4, because the shade takes the place of the four
// reserved bytes at 136 in version 0.
static constexpr DCBELayout kDCBELayouts[2] = {
    {DCBRECORD_DCBE_V0_SIZE, 4, 120, 124, 128, 132, -1, 140, 156},
    {DCBRECORD_DCBE_SIZE, 5, 124, 128, 132, 136, 140, 144, 160},
};
// The 16 stands for four item values of four bytes. A change of DCBS_ITEMS would need new offsets
// here, as the loops over the items use that constant.
static_assert(kDCBELayouts[0].itemValues + 16 == DCBRECORD_DCBE_V0_SIZE, "DCBE version 0 is 172 bytes");
static_assert(kDCBELayouts[1].itemValues + 16 == DCBRECORD_DCBE_SIZE, "DCBE version 1 is 176 bytes");
static_assert(104 + 4 * 5 == kDCBELayouts[1].startHP, "DCBE version 1 has five marker values");

uint32_t dcbrecord_DCBESize(uint32_t version) { return version <= 1 ? kDCBELayouts[version].size : 0; }

// Takes the values as they are, without judging team, level or items; dcbrecord_CreateFromDCBE and
// CreateObject do that. The one size test up front covers every read that follows.
int dcbrecord_DecodeDCBE(const uint8_t* body, uint32_t size, uint32_t version, DCBERecord* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    if (!body || version > 1 || size < kDCBELayouts[version].size) return 0;
    const DCBELayout& l = kDCBELayouts[version];
    DecodeHead(body, &out->head, false);
    // A raw copy of the fixed field, which may fill it without a terminator. Readers of the name
    // must bound it, as CreateObject does with strnlen.
    memcpy(out->name, body + 32, DCBRECORD_NAME);
    memcpy(out->scriptTags, body + 96, 4);
    out->team = byteorder_GetU32(body + 100);
    // A version 0 record has four values, so the fifth stays 0 from the clearing above.
    for (int i = 0; i < l.markerCount; i++) out->markerValues[i] = byteorder_GetS32(body + 104 + 4 * i);
    out->startHitPointPercent = byteorder_GetS32(body + l.startHP);
    out->level = byteorder_GetS32(body + l.level);
    out->expPercent = byteorder_GetS32(body + l.expPercent);
    out->plat = byteorder_GetS32(body + l.plat);
    if (l.shade >= 0) out->shade = byteorder_GetS32(body + l.shade);
    for (int i = 0; i < DCBS_ITEMS; i++) {
        out->itemIDs[i] = byteorder_GetU32(body + l.itemIDs + 4 * i);
        out->itemValues[i] = byteorder_GetS32(body + l.itemValues + 4 * i);
    }
    return 1;
}

// Returns the number of bytes written, or 0 with out untouched when the version is unknown or the
// buffer too small. Fields the chosen version lacks are left out.
uint32_t dcbrecord_EncodeDCBEVersion(const DCBERecord* record, uint32_t version, uint8_t* out, uint32_t capacity) {
    if (!record || !out || version > 1 || capacity < kDCBELayouts[version].size) return 0;
    const DCBELayout& l = kDCBELayouts[version];
    // Clearing first gives the bytes no field covers, such as the reserved word of version 0, a
    // fixed value, so equal records encode to equal bytes.
    memset(out, 0, l.size);
    EncodeHead(&record->head, out, false);
    memcpy(out + 32, record->name, DCBRECORD_NAME);
    memcpy(out + 96, record->scriptTags, 4);
    byteorder_PutU32(out + 100, record->team);
    for (int i = 0; i < l.markerCount; i++) byteorder_PutS32(out + 104 + 4 * i, record->markerValues[i]);
    byteorder_PutS32(out + l.startHP, record->startHitPointPercent);
    byteorder_PutS32(out + l.level, record->level);
    byteorder_PutS32(out + l.expPercent, record->expPercent);
    byteorder_PutS32(out + l.plat, record->plat);
    if (l.shade >= 0) byteorder_PutS32(out + l.shade, record->shade);
    for (int i = 0; i < DCBS_ITEMS; i++) {
        byteorder_PutU32(out + l.itemIDs + 4 * i, record->itemIDs[i]);
        byteorder_PutS32(out + l.itemValues + 4 * i, record->itemValues[i]);
    }
    return l.size;
}

// The array must really have DCBRECORD_DCBE_SIZE bytes, since its size in the parameter is not
// enforced. With a null record nothing is written.
void dcbrecord_EncodeDCBE(const DCBERecord* record, uint8_t out[DCBRECORD_DCBE_SIZE]) {
    dcbrecord_EncodeDCBEVersion(record, DCBRECORD_DCBE_VERSION, out, DCBRECORD_DCBE_SIZE);
}

// ---------------------------------------------------------------------------
// DCBG

struct DCBGLayout {
    // The version is stored because it is not the row's index: there is no version 2, so version 3
    // sits in row 2 and version 7 in row 6.
    uint32_t version;
    uint32_t size;
    // An offset of -1 marks a field the version lacks. The codecs must test for it before using
    // these; team, level, items, vitals, timers, buffs and commands exist in every row and are
    // used without a test.
    int32_t groupBits, team, visibility, teamBefore;
    int32_t markers, markerCount;
    int32_t level, experience, carried, opacity;
    int32_t itemIDs, itemValues1, itemValues2;
    int32_t vitals, timers;  // hit points, mana, stamina; age, lifetime, recruit countdown
    int32_t spellTimers;     // 6 cooldowns, cast and onset countdowns
    int32_t building;        // five words
    int32_t defenceRef;
    int32_t pets;             // owner, count, four ids
    int32_t buffs, commands;  // 16 buffs; current order, count, eight queued
    int32_t production;       // production word, 15 entries
};

// Inserted fields push what follows: version 7 puts the defence reference at 280, so the pets move
// from 280 to 284 and the size grows from 1236 to 1240. A new version gets a new row, and existing
// rows must stay as they are or files of that version can no longer be read.
static constexpr DCBGLayout kDCBGLayouts[] = {
    {0, 980, -1, 100, -1, -1, 104, 4, 120, 124, 128, -1, 136, 152, 168, 184, 196, -1, -1, -1, -1, 232, 616, -1},
    {1, 984, -1, 100, -1, -1, 104, 5, 124, 128, 132, -1, 140, 156, 172, 188, 200, -1, -1, -1, -1, 236, 620, -1},
    {3, 988, -1, 100, -1, -1, 108, 5, 128, 132, 136, -1, 144, 160, 176, 192, 204, -1, -1, -1, 216, 240, 624, -1},
    {4, 1192, -1, 100, -1, -1, 108, 5, 128, 132, 136, -1, 144, 160, 176, 192, 204, -1, 216, -1, 236, 260, 644, 1008},
    {5, 1228, 100, 104, 108, -1, 112, 5, 132, 136, 140, -1, 148, 164, 180, 196, 208, 220, 252, -1, 272, 296, 680, 1044},
    {6,   1236, 100, 104, 108, 112, 116, 5,  136, 140, 144, 148,
     156, 172,  188, 204, 216, 228, 260, -1, 280, 304, 688, 1052},
    {7,   1240, 100, 104, 108, 112, 116, 5,   136, 140, 144, 148,
     156, 172,  188, 204, 216, 228, 260, 280, 284, 308, 692, 1056},
};

// Every version's tail is the buffs, the orders and (from 4 on) production,
// back to back up to the record's end; version 7 is the written one.
static constexpr bool TailFits(const DCBGLayout& l) {
    // For version 7 this is 692 + 40 for the current order + 4 for the count + 8 * 40 for the
    // queue = 1056, where production begins. Its word and 15 entries of 12 bytes then end at 1240.
    uint32_t end = (uint32_t)l.commands + kCommandSize + 4 + DCBS_QUEUE * kCommandSize;
    if ((uint32_t)l.buffs + DCBS_BUFFS * kBuffSize != (uint32_t)l.commands) return false;
    if (l.production < 0) return end == l.size;
    return end == (uint32_t)l.production && end + 4 + DCBS_BUILD_QUEUE * kProductionSize == l.size;
}
// Checked at compile time, so changing the number of buffs, queued orders or production entries
// stops the build instead of shifting every record read.
static_assert(TailFits(kDCBGLayouts[0]) && TailFits(kDCBGLayouts[1]) && TailFits(kDCBGLayouts[2]) &&
                  TailFits(kDCBGLayouts[3]) && TailFits(kDCBGLayouts[4]) && TailFits(kDCBGLayouts[5]) &&
                  TailFits(kDCBGLayouts[6]),
              "DCBG layouts end where their sizes say");
// The encoder for saving and dcbrecord_CaptureDCBG work with the last row, so the version and size
// constants have to move together with it.
static_assert(kDCBGLayouts[6].version == DCBRECORD_DCBG_VERSION && kDCBGLayouts[6].size == DCBRECORD_DCBG_SIZE,
              "DCBG version 7 is 1,240 bytes");
static_assert(kDCBGLayouts[6].pets + 24 == kDCBGLayouts[6].buffs, "owner, count and four pets precede the buffs");

// Null for a version without a row, version 2 included. The callers use this as their test for
// whether a version can be read.
static const DCBGLayout* DCBGLayoutOf(uint32_t version) {
    for (const DCBGLayout& l : kDCBGLayouts)
        if (l.version == version) return &l;
    return nullptr;
}

uint32_t dcbrecord_DCBGSize(uint32_t version) {
    const DCBGLayout* l = DCBGLayoutOf(version);
    return l ? l->size : 0;
}

// A missing field and a stored 0 look the same in a decoded record. Creation asks here before it
// overwrites what the new object already has.
int dcbrecord_DCBGHas(uint32_t version, DCBGField field) {
    const DCBGLayout* l = DCBGLayoutOf(version);
    if (!l) return 0;
    switch (field) {
    case DCBG_FIELD_GROUP_BITS: return l->groupBits >= 0;
    case DCBG_FIELD_VISIBILITY: return l->visibility >= 0;
    case DCBG_FIELD_TEAM_BEFORE: return l->teamBefore >= 0;
    case DCBG_FIELD_OPACITY: return l->opacity >= 0;
    case DCBG_FIELD_SPELL_TIMERS: return l->spellTimers >= 0;
    case DCBG_FIELD_BUILDING: return l->building >= 0;
    case DCBG_FIELD_DEFENCE_REF: return l->defenceRef >= 0;
    case DCBG_FIELD_PETS: return l->pets >= 0;
    // Not an offset test: the marker values exist in all versions, and only version 0 has four of
    // them instead of five.
    case DCBG_FIELD_FIFTH_MARKER: return l->markerCount == 5;
    }
    return 0;
}

// Fills the record with raw values; counts, ids and teams may be out of range until
// dcbrecord_CreateFromDCBG bounds them. The size test covers the whole layout, so no read below
// needs its own.
int dcbrecord_DecodeDCBG(const uint8_t* body, uint32_t size, uint32_t version, DCBGRecord* out) {
    if (!out) return 0;
    memset(out, 0, sizeof *out);
    const DCBGLayout* l = DCBGLayoutOf(version);
    if (!body || !l || size < l->size) return 0;
    const uint8_t* b = body;
    DecodeHead(b, &out->head, true);
    memcpy(out->name, b + 32, DCBRECORD_NAME);
    memcpy(out->scriptTags, b + 96, 4);
    // The field is read as 16 bits although the team starts 4 bytes later. The two bytes between
    // them are ignored here and written as 0.
    if (l->groupBits >= 0) out->groupBits = byteorder_GetU16(b + l->groupBits);
    out->team = byteorder_GetU32(b + l->team);
    if (l->visibility >= 0) out->visibilityBits = byteorder_GetU32(b + l->visibility);
    if (l->teamBefore >= 0) out->teamBeforeConversion = byteorder_GetU32(b + l->teamBefore);
    for (int i = 0; i < l->markerCount; i++) out->markerValues[i] = byteorder_GetS32(b + l->markers + 4 * i);
    out->level = byteorder_GetS32(b + l->level);
    out->experience = byteorder_GetS32(b + l->experience);
    out->carriedResource = byteorder_GetS32(b + l->carried);
    if (l->opacity >= 0) {
        out->opacity = byteorder_GetF32(b + l->opacity);
        out->opacityTarget = byteorder_GetF32(b + l->opacity + 4);
    }
    for (int i = 0; i < DCBS_ITEMS; i++) {
        out->itemIDs[i] = byteorder_GetU32(b + l->itemIDs + 4 * i);
        out->itemValues1[i] = byteorder_GetS32(b + l->itemValues1 + 4 * i);
        out->itemValues2[i] = byteorder_GetS32(b + l->itemValues2 + 4 * i);
    }
    out->hitPoints = byteorder_GetS32(b + l->vitals);
    out->mana = byteorder_GetS32(b + l->vitals + 4);
    out->stamina = byteorder_GetS32(b + l->vitals + 8);
    out->age = byteorder_GetS32(b + l->timers);
    out->lifetime = byteorder_GetS32(b + l->timers + 4);
    out->recruitCountdown = byteorder_GetS32(b + l->timers + 8);
    if (l->spellTimers >= 0) {
        for (int i = 0; i < DCBS_SPELL_SLOTS; i++)
            out->spellCooldowns[i] = byteorder_GetS32(b + l->spellTimers + 4 * i);
        // The 24 is six cooldowns of four bytes, so this offset and the next one depend on
        // DCBS_SPELL_SLOTS being 6.
        out->castCountdown = byteorder_GetS32(b + l->spellTimers + 24);
        out->onsetCountdown = byteorder_GetS32(b + l->spellTimers + 28);
    }
    if (l->building >= 0)
        for (int i = 0; i < DCBRECORD_BUILDING_WORDS; i++)
            out->buildingWords[i] = byteorder_GetS32(b + l->building + 4 * i);
    if (l->defenceRef >= 0) out->defenceRefID = byteorder_GetS32(b + l->defenceRef);
    if (l->pets >= 0) {
        out->ownerID = byteorder_GetS32(b + l->pets);
        out->petCount = byteorder_GetS32(b + l->pets + 4);
        for (int i = 0; i < DCBS_MAX_PETS; i++) out->pets[i] = byteorder_GetS32(b + l->pets + 8 + 4 * i);
    }
    // All entries are read, also empty ones, because a buff keeps its index through saving and
    // loading.
    for (int i = 0; i < DCBS_BUFFS; i++) {
        const uint8_t* p = b + l->buffs + kBuffSize * i;
        DCBGBuff& f = out->buffs[i];
        f.spellID = byteorder_GetU32(p);
        f.level = byteorder_GetS32(p + 4);
        f.timeLeft = byteorder_GetS32(p + 8);
        f.casterID = byteorder_GetS32(p + 12);
        f.status = byteorder_GetU32(p + 16);
        f.caller = byteorder_GetU32(p + 20);
    }
    DecodeCommand(b + l->commands, &out->command);
    // The count lies between the current order and the queue, so the first queued order starts 44
    // bytes into the block. All queue places are read whatever the count says, which keeps a bad
    // count from steering the reads.
    out->queueCount = byteorder_GetS32(b + l->commands + kCommandSize);
    for (int i = 0; i < DCBS_QUEUE; i++)
        DecodeCommand(b + l->commands + kCommandSize + 4 + kCommandSize * i, &out->queue[i]);
    // Versions before 4 end with the order queue. Their production word and entries stay 0.
    if (l->production >= 0) {
        out->productionWord = byteorder_GetS32(b + l->production);
        for (int i = 0; i < DCBS_BUILD_QUEUE; i++) {
            const uint8_t* p = b + l->production + 4 + kProductionSize * i;
            out->production[i].defID = byteorder_GetU32(p);
            out->production[i].upgradeID = byteorder_GetU32(p + 4);
            out->production[i].value = byteorder_GetS32(p + 8);
        }
    }
    return 1;
}

// The mirror of dcbrecord_DecodeDCBG: a change to one must be made in the other. Writing an older
// version drops the fields it lacks, so reading it back gives 0 for them.
uint32_t dcbrecord_EncodeDCBGVersion(const DCBGRecord* r, uint32_t version, uint8_t* out, uint32_t capacity) {
    const DCBGLayout* l = DCBGLayoutOf(version);
    if (!r || !out || !l || capacity < l->size) return 0;
    uint8_t* b = out;
    // Bytes between fields that no offset names must not carry over whatever the caller's buffer
    // held.
    memset(b, 0, l->size);
    EncodeHead(&r->head, b, true);
    memcpy(b + 32, r->name, DCBRECORD_NAME);
    memcpy(b + 96, r->scriptTags, 4);
    if (l->groupBits >= 0) byteorder_PutU16(b + l->groupBits, r->groupBits);
    byteorder_PutU32(b + l->team, r->team);
    if (l->visibility >= 0) byteorder_PutU32(b + l->visibility, r->visibilityBits);
    if (l->teamBefore >= 0) byteorder_PutU32(b + l->teamBefore, r->teamBeforeConversion);
    for (int i = 0; i < l->markerCount; i++) byteorder_PutS32(b + l->markers + 4 * i, r->markerValues[i]);
    byteorder_PutS32(b + l->level, r->level);
    byteorder_PutS32(b + l->experience, r->experience);
    byteorder_PutS32(b + l->carried, r->carriedResource);
    if (l->opacity >= 0) {
        byteorder_PutF32(b + l->opacity, r->opacity);
        byteorder_PutF32(b + l->opacity + 4, r->opacityTarget);
    }
    for (int i = 0; i < DCBS_ITEMS; i++) {
        byteorder_PutU32(b + l->itemIDs + 4 * i, r->itemIDs[i]);
        byteorder_PutS32(b + l->itemValues1 + 4 * i, r->itemValues1[i]);
        byteorder_PutS32(b + l->itemValues2 + 4 * i, r->itemValues2[i]);
    }
    byteorder_PutS32(b + l->vitals, r->hitPoints);
    byteorder_PutS32(b + l->vitals + 4, r->mana);
    byteorder_PutS32(b + l->vitals + 8, r->stamina);
    byteorder_PutS32(b + l->timers, r->age);
    byteorder_PutS32(b + l->timers + 4, r->lifetime);
    byteorder_PutS32(b + l->timers + 8, r->recruitCountdown);
    if (l->spellTimers >= 0) {
        for (int i = 0; i < DCBS_SPELL_SLOTS; i++) byteorder_PutS32(b + l->spellTimers + 4 * i, r->spellCooldowns[i]);
        byteorder_PutS32(b + l->spellTimers + 24, r->castCountdown);
        byteorder_PutS32(b + l->spellTimers + 28, r->onsetCountdown);
    }
    if (l->building >= 0)
        for (int i = 0; i < DCBRECORD_BUILDING_WORDS; i++)
            byteorder_PutS32(b + l->building + 4 * i, r->buildingWords[i]);
    if (l->defenceRef >= 0) byteorder_PutS32(b + l->defenceRef, r->defenceRefID);
    if (l->pets >= 0) {
        byteorder_PutS32(b + l->pets, r->ownerID);
        byteorder_PutS32(b + l->pets + 4, r->petCount);
        for (int i = 0; i < DCBS_MAX_PETS; i++) byteorder_PutS32(b + l->pets + 8 + 4 * i, r->pets[i]);
    }
    for (int i = 0; i < DCBS_BUFFS; i++) {
        uint8_t* p = b + l->buffs + kBuffSize * i;
        const DCBGBuff& f = r->buffs[i];
        byteorder_PutU32(p, f.spellID);
        byteorder_PutS32(p + 4, f.level);
        byteorder_PutS32(p + 8, f.timeLeft);
        byteorder_PutS32(p + 12, f.casterID);
        byteorder_PutU32(p + 16, f.status);
        byteorder_PutU32(p + 20, f.caller);
    }
    EncodeCommand(&r->command, b + l->commands);
    byteorder_PutS32(b + l->commands + kCommandSize, r->queueCount);
    for (int i = 0; i < DCBS_QUEUE; i++)
        EncodeCommand(&r->queue[i], b + l->commands + kCommandSize + 4 + kCommandSize * i);
    if (l->production >= 0) {
        byteorder_PutS32(b + l->production, r->productionWord);
        for (int i = 0; i < DCBS_BUILD_QUEUE; i++) {
            uint8_t* p = b + l->production + 4 + kProductionSize * i;
            byteorder_PutU32(p, r->production[i].defID);
            byteorder_PutU32(p + 4, r->production[i].upgradeID);
            byteorder_PutS32(p + 8, r->production[i].value);
        }
    }
    return l->size;
}

// Writes the newest layout. The caller's array must hold DCBRECORD_DCBG_SIZE bytes, and a null
// record leaves it untouched.
void dcbrecord_EncodeDCBG(const DCBGRecord* record, uint8_t out[DCBRECORD_DCBG_SIZE]) {
    dcbrecord_EncodeDCBGVersion(record, DCBRECORD_DCBG_VERSION, out, DCBRECORD_DCBG_SIZE);
}

// ---------------------------------------------------------------------------
// Module

int dcbrecord_Init(void) {
    dr.widthTiles = dr.heightTiles = 0;
    // Registers the shutdown once however often this is called. dcbrecord_Shutdown clears the
    // mark, so a later start registers again.
    if (!dr.initialised) shutdown_Register(dcbrecord_Shutdown);
    dr.initialised = 1;
    return 1;
}

void dcbrecord_Shutdown(void) {
    dr.widthTiles = dr.heightTiles = 0;
    dr.initialised = 0;
}

// Has to be called after dcbrecord_Init, which resets the size, and before the first object record
// is read. Negative sizes count as 0, which lets no object in.
void dcbrecord_SetWorldSize(int widthTiles, int heightTiles) {
    dr.widthTiles = widthTiles < 0 ? 0 : widthTiles;
    dr.heightTiles = heightTiles < 0 ? 0 : heightTiles;
}

// ---------------------------------------------------------------------------
// Creating objects from records

// An id read from a record for a field that refers to another object: ids
// outside the table become "none".
static int32_t BoundedRef(int32_t id) { return id > 0 && id < DCBS_IDS ? id : 0; }

// A team read from a record: outside 0..15 it becomes team 0, as creation does.
static int BoundedTeam(uint32_t team, const DCBRecordCommon* head, const char* field) {
    if (team < (uint32_t)TEAM_COUNT) return (int)team;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Object (dcbid=%u) has a bad %s %u, using team 0", head->id, field,
                   team);
    return 0;
}

// Steps 1 to 4 of creation: look the definition up, check what the record
// asks for, build the placement and create. Null when thrown away or failed.
static DCB* CreateObject(const DCBRecordCommon* head, const char* name, int team, int level, int expPercent,
                         int startHP, int effect, uint32_t facing) {
    const ObjDef* def = objdef_GetObjDefByID((int)head->defID);
    // An id above 0x7FFFFFFF turns negative in the cast of the lookup, so it is refused whatever
    // the lookup found.
    if (head->defID > 0x7FFFFFFFu || !def) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Unknown object definition %u (dcbid=%u), throwing it away",
                       head->defID, head->id);
        return nullptr;
    }
    // Infinite or NaN values cannot be turned into fixed point, and they would slip through
    // ordinary comparisons. They are refused here, before anything is created.
    if (!std::isfinite(head->x) || !std::isfinite(head->y) || !std::isfinite(head->heightOffset) ||
        !std::isfinite(head->scaleFactor) || std::fabs(head->heightOffset) > kMaxHeightOffset) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload",
                       "Object %s (dcbid=%u) has a bad position, height or scale, throwing it away", def->name,
                       head->id);
        return nullptr;
    }
    // Ids come from the file: only 1..65,535, never a reserved one (the
    // camera, the placement ghost, protected effects), never one in use.
    if (head->id >= (uint32_t)DCBS_IDS ||
        (head->id >= (uint32_t)DCBS_ID_CAMERA && head->id <= (uint32_t)DCBS_ID_PROTECTED_EFFECT)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Object %s (dcbid=%u) has a bad id, throwing it away", def->name,
                       head->id);
        return nullptr;
    }
    const DCBSData* d = dcbs_GetData();
    if (!d) return nullptr;
    // The id indexes the table, so the range test above has to come first. Id 0 is not looked up
    // and goes to creation as it is.
    if (head->id != 0 && d->ids[head->id]) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload",
                       "Object %s (dcbid=%u) has an id already in use, throwing it away", def->name, head->id);
        return nullptr;
    }
    // A tile is two cells wide, so a world of 128 tiles takes positions from 0 up to but not
    // including 256. The cap keeps the largest position below 32768, where a signed 16.16 number
    // ends.
    float wx = (float)dr.widthTiles * 2.0f, wy = (float)dr.heightTiles * 2.0f;
    if (wx > kMaxCells) wx = kMaxCells;
    if (wy > kMaxCells) wy = kMaxCells;
    if (!(head->x >= 0.0f && head->x < wx && head->y >= 0.0f && head->y < wy)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Object %s off the world (%.2f, %.2f), throwing it away",
                       def->name, (double)head->x, (double)head->y);
        return nullptr;
    }

    // Cleared as a whole, so that placement fields not set below are 0 and not stack contents.
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    if (name) {
        // The field is 64 bytes from the file, maybe without a terminator.
        size_t n = strnlen(name, DCBS_NAME - 1);
        memcpy(p.name, name, n);
        p.name[n] = 0;
    }
    p.x = head->x;
    p.y = head->y;
    p.heightOffset = head->heightOffset;
    p.team = team;
    p.expPercent = expPercent;
    p.level = level;
    p.id = (int32_t)head->id;
    p.facing = facing;
    p.startHitPointPercent = startHP;
    p.effect = effect;
    // Creation can still fail after all these checks, so the callers test the result for null
    // before touching the object.
    return dcbs_CreateNewDCB(def, &p, head->scaleFactor);
}

// A negative stored resource means the default: a full mine, nothing else.
static int32_t CarriedResource(const DCB* r, int32_t stored) {
    if (stored >= 0) return stored;
    return r->def->id == OBJDEF_ID_PLAT_MINE ? 10000 : 0;
}

static void GiveGuardOrder(DCB* r) {
    UnitCommand& c = r->extra->command;
    memset(&c, 0, sizeof c);
    c.kind = AIFUNC_DEFEND;
    c.x = r->x >> 16;
    c.y = r->y >> 16;
}

static void TakeMarkerValues(DCB* r, const int32_t values[DCBRECORD_MARKER_VALUES]) {
    // Other kinds leave these values alone. In a building's record the first two words mean the
    // rally cell, which RestoreBuilding reads.
    if (r->kind != OBJDEF_TYPE_MARKER || r->def->id == OBJDEF_ID_MISSION_CAMERA) return;
    for (int i = 0; i < DCBRECORD_MARKER_VALUES; i++) r->extra->markerValues[i] = values[i];
}

static void WarnEmptyChest(const DCB* r, uint32_t firstItem) {
    // Tests for the "none" id alone, not for 0. It only warns; the object stays in the world.
    if (r->def->id != OBJDEF_ID_GROUND_ITEM || firstItem != EQUIPMENT_ID_NONE) return;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Treasure Chest (dcbid=%i) does not have an inventory item!", r->id);
}

// Puts an item of the id into a slot with its two values; 0 and 1 leave the
// slot empty.
static void PutItem(DCB* r, int slot, uint32_t id, int32_t value1, uint32_t value2, bool setValue2) {
    Equipment*& held = r->extra->items[slot];
    // Creation may already have put an item in the slot. It is freed before the slot is reused,
    // also when the new id leaves the slot empty.
    if (held) equipment_FreeItem(held);
    held = nullptr;
    if (id == 0 || id == (uint32_t)EQUIPMENT_ID_NONE) return;
    // An id too large for an int is treated like one that cannot be created: a warning, and the
    // slot stays empty.
    Equipment* item = id <= 0x7FFFFFFFu ? equipment_CreateItem((int)id) : nullptr;
    if (!item) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload_HandleDCBI", "Unable to create equipment instance");
        return;
    }
    item->charges = value1;
    // Without setValue2 the new item keeps the finder bits that equipment_CreateItem gave it.
    if (setValue2) item->finderTeams = value2;
    held = item;
}

// Changes id and value together, so the caller must pass both on to PutItem. Ids not listed here
// pass through unchanged.
void dcbrecord_RewriteEditorItem(uint32_t* itemID, int32_t* value) {
    if (!itemID || !value) return;
    switch (*itemID) {
    case 1474: *value = -1; break;
    case 1489:
        if (rand_WholeNumber(1, 5) == 0) {
            *itemID = 1473;
            *value = -1;
        }
        break;
    case 1473:
        *itemID = 1489;
        *value = 0;
        break;
    // The switch looks at the id once, so an item that has just become 1489 does not go on to the
    // draw for 1489.
    default: break;
    }
}

// Level and experience as stored: both kept, within the limits of the unit
// type (Knights and Kests not below their first level, nobody above the
// last level's 99 %).
static void RestoreExperience(DCB* r, int32_t experience) {
    // Starts from the level that creation has set, so it must run after CreateObject. The level
    // changes in one case only, when the experience lies below the type's minimum.
    DCBExtra* e = r->extra;
    int level = e->level;
    if (experience < 0) experience = 0;
    int type = r->def->unit_type;
    int minLevel = type == UNITTYPE_KNIGHT ? 6 : type == UNITTYPE_KEST ? 11 : 0;
    int maxLevel = type == UNITTYPE_KNIGHT ? 25 : type == UNITTYPE_KEST ? 30 : 20;
    // A Knight stored with experience 0 is lifted to the experience of level 6 at 0 % and to level
    // 6 itself. Types without a minimum level skip this.
    if (minLevel > 0) {
        int minimum = exp_GetExpAtPercentUnclamped(minLevel, 0);
        if (experience < minimum) {
            experience = minimum;
            level = minLevel;
        }
    }
    int maximum = exp_GetExpAtPercentUnclamped(maxLevel, 99);
    // The test for a positive maximum keeps a result of 0 from wiping out the experience. The
    // level is not lowered along with the experience.
    if (maximum > 0 && experience > maximum) experience = maximum;
    e->level = (int8_t)level;
    e->experience = experience;
    // The rank is worked out from the object itself, so the new level and experience have to be in
    // place first.
    e->rank = (uint8_t)dcb_GetLocalRank(r);
}

static void SanitiseCommand(UnitCommand* c) {
    // Kinds outside the table (and the unused 9) would steer no behaviour
    // the system knows: such an order is no order.
    if (c->kind < AIFUNC_NULL || c->kind > AIFUNC_PICKUPITEM || c->kind == 9) memset(c, 0, sizeof *c);
    // Runs for cleared orders too, where the target is 0 and stays 0.
    c->target = BoundedRef(c->target);
}

// The status flags follow from the buffs, so they are rebuilt and not trusted from creation: bits
// no active buff has are cleared, and flags outside DCBF_STATUS are kept. It needs the buffs
// already restored.
static void SyncStatusFlags(DCB* r) {
    uint32_t bits = 0;
    for (const BuffEntry& b : r->extra->buffs)
        if (b.spell) bits |= b.status;
    r->flags = (r->flags & ~DCBF_STATUS) | (bits & DCBF_STATUS);
}

// A decoration record has no name, team or level, so zeros go to creation. The stored degrees
// become the binary angle that the object and its visual use.
DCB* dcbrecord_CreateFromDEC0(const DEC0Record* record) {
    if (!record) return nullptr;
    DCB* r = CreateObject(&record->head, nullptr, 0, 0, 0, 0, 0, dcbrecord_DegreesToFacing(record->head.rotation));
    if (r) gblock_SetFacing(dcbs_GetVisual(r), r->facing);
    return r;
}

DCB* dcbrecord_CreateFromDCBE(const DCBERecord* rec, uint32_t version) {
    if (!rec || version > 1) return nullptr;
    const DCBRecordCommon& h = rec->head;
    const ObjDef* def = objdef_GetObjDefByID((int)h.defID);
    int team = BoundedTeam(rec->team, &h, "team");
    // Only version 1 records pass the effect mark on to creation. The definition may be unknown
    // here; CreateObject then reports it and returns null.
    int effect = version == 1 && def && def->type == OBJDEF_TYPE_EFFECT;
    DCB* r = CreateObject(&h, rec->name, team, rec->level, rec->expPercent, rec->startHitPointPercent, effect,
                          dcbrecord_DegreesToFacing(h.rotation));
    if (!r) return nullptr;
    // Script tags, resource and orders live in the extra data, so an object without its own copy
    // skips them.
    if (dcbs_HasOwnExtra(r)) {
        DCBExtra* e = r->extra;
        memcpy(e->scriptTags, rec->scriptTags, 4);
        e->carriedResource = CarriedResource(r, rec->plat);
        if (h.flags & DCBE_FLAG_GUARD) GiveGuardOrder(r);
    }
    // The two flags are only ever set here, never cleared, so whatever creation set stays.
    if (h.flags & DCBE_FLAG_NOT_KEPT) r->flags |= DCBF_NOT_KEPT;
    if (h.flags & DCBE_FLAG_FACTION_SWAP) r->flags |= DCBF_FACTION_SWAP;
    if (dcbs_HasOwnExtra(r)) {
        teammgr_ApplyTeamColorToDCB(r);
        TakeMarkerValues(r, rec->markerValues);
        // Looks at the id as stored, before the loop below may rewrite it.
        if (version == 1) WarnEmptyChest(r, rec->itemIDs[0]);
        for (int i = 0; i < DCBS_ITEMS; i++) {
            uint32_t id = rec->itemIDs[i];
            int32_t value = rec->itemValues[i];
            if (version == 1) dcbrecord_RewriteEditorItem(&id, &value);
            bool unit = r->kind == OBJDEF_TYPE_OBJECT;
            // A unit's items count as found by its own team: team 3 gives 1 << 3 = 8. For other
            // kinds the finder bits are left as the item was created.
            PutItem(r, i, id, value, unit ? 1u << r->extra->team : 0u, unit);
        }
    }
    gblock_SetFacing(dcbs_GetVisual(r), r->facing);
    return r;
}

// DCBG flag bits and the object flags they stand for, with the first
// version that reads each.
struct FlagMap {
    uint32_t recordBit;
    uint32_t objectFlag;
    // For a version below this the row is passed over, so the object flag is neither set nor
    // cleared.
    uint32_t firstVersion;
};
// Used in both directions, by ApplyDCBGFlags when reading and by CaptureFlags when saving, so a
// new row covers both. The guard flag is not here because reading turns it into an order, and a
// saved order is stored as such.
static const FlagMap kDCBGFlags[] = {
    {DCBG_FLAG_NOT_KEPT, DCBF_NOT_KEPT, 0},
    {DCBG_FLAG_DYING, DCBF_DYING, 0},
    {DCBG_FLAG_COMPANION, DCBF_COMPANION, 0},
    {DCBG_FLAG_PRODUCING, DCBF_PRODUCING, 4},
    {DCBG_FLAG_CONSTRUCTING, DCBF_CONSTRUCTING, 4},
    {DCBG_FLAG_SPECIAL1 << 0, 0x1, 5},
    {DCBG_FLAG_SPECIAL1 << 1, 0x2, 5},
    {DCBG_FLAG_SPECIAL1 << 2, 0x4, 5},
    {DCBG_FLAG_SPECIAL1 << 3, 0x8, 5},
    {DCBG_FLAG_SPECIAL1 << 4, 0x10, 5},
    {DCBG_FLAG_SPECIAL1 << 5, 0x20, 5},
};

// From version 5 on a missing bit clears the flag, so the record wins over creation. In a version
// 4 record a missing bit leaves a flag that creation set.
static void ApplyDCBGFlags(DCB* r, uint32_t stored, uint32_t version) {
    for (const FlagMap& f : kDCBGFlags) {
        if (version < f.firstVersion) continue;
        if (stored & f.recordBit)
            r->flags |= f.objectFlag;
        else if (version >= 5)
            r->flags &= ~f.objectFlag;  // older versions only ever set
    }
}

// A building saved under construction gets its construction pieces again,
// aged as far as the building has come, so that they end with it. The pieces
// are effects, which no saved game holds; the stored opacity stays.
static void RestoreConstruction(DCB* r) {
    // Put aside and written back after the setup call, so that the opacity read from the record is
    // what remains.
    float opacity = r->fade, target = r->fadeTarget;
    int32_t progress = r->extra->constructionProgress < 0 ? 0 : r->extra->constructionProgress;
    int32_t buildFrames = dcb_GetBuildTimeFrames(r->def);
    // A building at frame 300 of 1200 is set up at 0.25. A build time of 0 gives 0 instead of a
    // division by zero.
    dcb_SetupConstruction(r, buildFrames > 0 ? (float)progress / (float)buildFrames : 0.0f);
    r->fade = opacity;
    r->fadeTarget = target;
    for (DCB* piece : r->extra->scaffolding) {
        // The table may have empty places and released pieces, whose kind is 0. A piece without
        // its own extra data has no age to set.
        if (!piece || piece->kind == 0 || !dcbs_HasOwnExtra(piece)) continue;
        DCBExtra* e = piece->extra;
        // A piece never gets older than its lifetime: with a lifetime of 200 and a progress of 300
        // the age is 200. A lifetime of 0 or less sets no limit.
        e->age = e->lifetime > 0 && progress > e->lifetime ? e->lifetime : progress;
    }
}

// The five words have no names in the record, so their order here must match
// dcbrecord_CaptureDCBG. It runs only for versions that have the building fields, and these have
// the production entries too.
static void RestoreBuilding(DCB* r, const DCBGRecord* rec, uint32_t version) {
    DCBExtra* e = r->extra;
    e->constructionProgress = rec->buildingWords[0];
    e->productionProgress = rec->buildingWords[1];
    int32_t count = rec->buildingWords[2];
    // The count comes from the file and is cut to the length of the queue arrays, so that code
    // walking the queue stays inside them.
    e->buildQueueCount = count < 0 ? 0 : count > DCBS_BUILD_QUEUE ? DCBS_BUILD_QUEUE : count;
    e->rallyTarget = BoundedRef(rec->buildingWords[3]);
    e->repairAmount = rec->buildingWords[4];
    e->holdFlag = rec->productionWord;
    for (int i = 0; i < DCBS_BUILD_QUEUE; i++) {
        const DCBGProduction& p = rec->production[i];
        // An id of 0, one too large for an int or one without a definition leaves null in its
        // place. The other entries do not move up.
        e->buildQueueDefs[i] = p.defID != 0 && p.defID <= 0x7FFFFFFFu ? objdef_GetObjDefByID((int)p.defID) : nullptr;
        e->buildQueueUpgrades[i] =
            p.upgradeID != 0 && p.upgradeID <= 0x7FFFFFFFu ? upgrade_GetUpgradeByID((int)p.upgradeID) : nullptr;
        e->buildQueueTags[i] = p.value;
    }
    // The rally cell rides in the first two marker words of the written version.
    if (version >= 7) {
        e->rallyX = rec->markerValues[0];
        e->rallyY = rec->markerValues[1];
    }
}

static void RestoreBuffs(DCB* r, const DCBGRecord* rec) {
    // Each buff returns to the index it was saved from. The entry is cleared first, so nothing
    // creation put there survives, even when the record has no buff for it.
    for (int i = 0; i < DCBS_BUFFS; i++) {
        const DCBGBuff& f = rec->buffs[i];
        BuffEntry& b = r->extra->buffs[i];
        memset(&b, 0, sizeof b);
        const Spell* spell = f.spellID != 0 && f.spellID <= 0x7FFFFFFFu ? spells_GetSpellByID((int)f.spellID) : nullptr;
        if (!spell) continue;  // an unknown spell leaves the entry empty
        b.spell = spell;
        b.level = f.level;
        b.secondsLeft = f.timeLeft;
        b.casterID = BoundedRef(f.casterID);
        // SyncStatusFlags copies these bits into the object's flags. The mask keeps a record from
        // storing bits here that mean something else there.
        b.status = f.status & DCBF_STATUS;
        // Only the low byte is kept: a stored 0x105 comes back as 5.
        b.caller = (int32_t)(f.caller & 0xFF);
    }
}

DCB* dcbrecord_CreateFromDCBG(const DCBGRecord* rec, uint32_t version) {
    // An unlisted version is refused before anything is created, so the layout questions asked
    // further down always have an answer.
    if (!rec || !DCBGLayoutOf(version)) return nullptr;
    const DCBRecordCommon& h = rec->head;
    int team = BoundedTeam(rec->team, &h, "team");
    // The level travels through the placement, which bounds it; the stored
    // experience follows below.
    int32_t level = rec->level;
    // A level that does not fit a signed byte, such as 300, goes to creation as 0.
    if (level < -128 || level > 127) level = 0;
    DCB* r = CreateObject(&h, rec->name, team, level, 0, 0, 0, h.facing);
    if (!r) return nullptr;
    bool own = dcbs_HasOwnExtra(r);
    if (own) {
        DCBExtra* e = r->extra;
        memcpy(e->scriptTags, rec->scriptTags, 4);
        // Keeps the low 12 bits, so 0xF123 becomes 0x0123. Records before version 5 have no such
        // field and leave the object's bits alone.
        if (dcbrecord_DCBGHas(version, DCBG_FIELD_GROUP_BITS)) e->groupBits = (uint16_t)(rec->groupBits & 0x0FFF);
        RestoreExperience(r, rec->experience);
        e->carriedResource = CarriedResource(r, rec->carriedResource);
        if (h.flags & DCBG_FLAG_GUARD) GiveGuardOrder(r);
    }
    // Flags sit in the object itself, so this also applies to objects without their own extra
    // data.
    ApplyDCBGFlags(r, h.flags, version);
    if (own) {
        teammgr_ApplyTeamColorToDCB(r);
        TakeMarkerValues(r, rec->markerValues);
    }
    if (dcbrecord_DCBGHas(version, DCBG_FIELD_OPACITY)) {
        float opacity = rec->opacity, target = rec->opacityTarget;
        // Brings the opacity into 0..1. A NaN fails both comparisons and becomes 1, so a damaged
        // value leaves the object visible; a negative one becomes 0.
        opacity = !(opacity >= 0.0f) ? (opacity < 0.0f ? 0.0f : 1.0f) : opacity > 1.0f ? 1.0f : opacity;
        if (!std::isfinite(target)) target = 1.0f;
        // Set before dcb_SetAlpha, so that the fade towards the target starts from the stored
        // opacity.
        r->fade = opacity;
        dcb_SetAlpha(r, target, 0);
        // A target equal to the current opacity is still the target: without
        // this the object would fade back to what creation set.
        if (target == opacity) r->fadeTarget = opacity;
    }
    // The rest of the record belongs to the extra data. An object without its own copy is finished
    // here and must not reach the code below.
    if (!own) {
        gblock_SetFacing(dcbs_GetVisual(r), r->facing);
        return r;
    }
    DCBExtra* e = r->extra;
    if (version >= 3) WarnEmptyChest(r, rec->itemIDs[0]);
    // The finder bits are restored for every kind of object, unlike in the editor record, which
    // has no second value to give.
    for (int i = 0; i < DCBS_ITEMS; i++)
        PutItem(r, i, rec->itemIDs[i], rec->itemValues1[i], (uint32_t)rec->itemValues2[i], true);
    dcbs_SetVitals(r, rec->hitPoints, rec->mana, rec->stamina);
    e->age = rec->age;
    e->lifetime = rec->lifetime;
    e->recruitCountdown = rec->recruitCountdown;
    if (dcbrecord_DCBGHas(version, DCBG_FIELD_VISIBILITY)) e->visibilityBits = rec->visibilityBits;
    // Uses the low byte only, and a team outside 0..15 becomes 0 with a warning, so the value fits
    // its byte.
    if (dcbrecord_DCBGHas(version, DCBG_FIELD_TEAM_BEFORE))
        e->teamBeforeConversion = (uint8_t)BoundedTeam(rec->teamBeforeConversion & 0xFF, &h, "team before conversion");
    if (dcbrecord_DCBGHas(version, DCBG_FIELD_SPELL_TIMERS)) {
        for (int i = 0; i < DCBS_SPELL_SLOTS; i++) e->spellCooldowns[i] = rec->spellCooldowns[i];
        e->castCountdown = rec->castCountdown;
        e->onsetCountdown = rec->onsetCountdown;
    }
    if (dcbrecord_DCBGHas(version, DCBG_FIELD_DEFENCE_REF)) e->defenceRefID = BoundedRef(rec->defenceRefID);
    if (dcbrecord_DCBGHas(version, DCBG_FIELD_PETS)) {
        e->ownerID = BoundedRef(rec->ownerID);
        int32_t n = rec->petCount;
        e->petCount = n < 0 ? 0 : n > DCBS_MAX_PETS ? DCBS_MAX_PETS : n;
        // Places beyond the count are set to 0, whatever the record holds there. The references
        // are kept as ids, since the pets themselves may not have been created yet.
        for (int i = 0; i < DCBS_MAX_PETS; i++) e->pets[i] = i < e->petCount ? BoundedRef(rec->pets[i]) : 0;
    }
    // Replaces the current order even when the stored one is empty, so a guard order given above
    // does not outlast it.
    e->command = rec->command;
    SanitiseCommand(&e->command);
    int32_t queued = rec->queueCount;
    e->queueCount = queued < 0 ? 0 : queued > DCBS_QUEUE ? DCBS_QUEUE : queued;
    for (int i = 0; i < DCBS_QUEUE; i++) {
        // Queue places past the bounded count are cleared, so no stale order from the record lies
        // behind the end of the queue.
        if (i < e->queueCount) {
            e->queue[i] = rec->queue[i];
            SanitiseCommand(&e->queue[i]);
        } else {
            memset(&e->queue[i], 0, sizeof e->queue[i]);
        }
    }
    if (r->kind == OBJDEF_TYPE_BUILDING && dcbrecord_DCBGHas(version, DCBG_FIELD_BUILDING))
        RestoreBuilding(r, rec, version);
    dcb_UpdateRank(r);
    // Needs the flags and the construction progress, so it follows ApplyDCBGFlags and
    // RestoreBuilding. Version 6 is the first that stores the opacity which RestoreConstruction
    // keeps.
    if (r->kind == OBJDEF_TYPE_BUILDING && version >= 6 && (r->flags & DCBF_CONSTRUCTING)) RestoreConstruction(r);
    RestoreBuffs(r, rec);
    // Comes last of the flag changes because it reads the buffs just restored. Older records keep
    // the status flags they have.
    if (version >= 5) SyncStatusFlags(r);
    gblock_SetFacing(dcbs_GetVisual(r), r->facing);
    return r;
}

// ---------------------------------------------------------------------------
// Chunk handlers

int dcbrecord_ReadDEC0(const uint8_t* body, uint32_t size, uint32_t version) {
    (void)version;  // one layout
    DEC0Record rec;
    if (!dcbrecord_DecodeDEC0(body, size, &rec)) {
        // Returns 1 for a skipped record as for a created one, so one short record does not stop
        // the reading of the others.
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Decoration record too short (%u bytes), skipping it", size);
        return 1;
    }
    dcbrecord_CreateFromDEC0(&rec);
    return 1;
}

int dcbrecord_ReadDCBE(const uint8_t* body, uint32_t size, uint32_t version) {
    // A version the codec does not know is passed over without a warning, and still counts as
    // handled.
    if (version > 1) return 1;
    DCBERecord rec;
    if (!dcbrecord_DecodeDCBE(body, size, version, &rec)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload",
                       "Editor object record too short (%u bytes, version %u), skipping it", size, version);
        return 1;
    }
    dcbrecord_CreateFromDCBE(&rec, version);
    return 1;
}

int dcbrecord_ReadDCBG(const uint8_t* body, uint32_t size, uint32_t version) {
    // Tested before decoding, so that an unknown version is skipped quietly and the warning below
    // is left for records that are too short.
    if (!DCBGLayoutOf(version)) return 1;
    DCBGRecord rec;
    if (!dcbrecord_DecodeDCBG(body, size, version, &rec)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload",
                       "Game object record too short (%u bytes, version %u), skipping it", size, version);
        return 1;
    }
    dcbrecord_CreateFromDCBG(&rec, version);
    return 1;
}

// ---------------------------------------------------------------------------
// The front end's Kest scan

int dcbrecord_GetRandomKestDef(int faction, int index) {
    // The table has three factions of five entries. An index outside them gives 0 instead of
    // reading past the table.
    if (faction < 0 || faction > 2 || index < 0 || index > 4) return 0;
    return OBJDEF_IDS_PROFILE_KESTS[faction][index];
}

// Mega factions not named here fall back to row 0, so the result is always a row of the profile
// table.
static int ProfileFaction(int megaFaction) {
    return megaFaction == MEGAFACTION_JEVRA_TESSMUND ? 1 : megaFaction == MEGAFACTION_VOSSAN_QUORATH ? 2 : 0;
}

int dcbrecord_ScanDCBE(const uint8_t* body, uint32_t size, uint32_t version, const uint32_t teamAttributes[16],
                       const uint8_t teamMegaFactions[16], DCBEScanState* state) {
    if (!state) return 1;
    // Reset on each call, so it says whether this record made the choice. The other members carry
    // over from record to record, and the caller must clear them before the first.
    state->chosen = 0;
    DCBERecord rec;
    if (!teamAttributes || !teamMegaFactions || !dcbrecord_DecodeDCBE(body, size, version, &rec)) return 1;
    // The team comes from the file, so its range is tested before it indexes the two tables.
    // Records of teams that cannot be played are ignored, their faction swap flag included.
    if (rec.team >= (uint32_t)TEAM_COUNT || !(teamAttributes[rec.team] & TEAM_ATTR_PLAYABLE)) return 1;
    // Read before the definition is looked up, so a record with an unknown definition can still
    // set it.
    if (rec.head.flags & DCBE_FLAG_FACTION_SWAP) state->factionSwap = 1;
    const ObjDef* def = rec.head.defID <= 0x7FFFFFFFu ? objdef_GetObjDefByID((int)rec.head.defID) : nullptr;
    if (!def) return 1;
    if (def->id == OBJDEF_ID_RANDOM_KEST) {
        // The first random Kest decides. It also replaces an ordinary one found earlier, and later
        // ordinary ones are passed over because kestFound is set below: ordinary, random, ordinary
        // ends with the random one.
        if (state->randomKestDone) return 1;
        int faction = ProfileFaction(teamMegaFactions[rec.team]);
        state->randomKestDone = 1;
        state->kestFound = 1;
        state->faction = faction;
        // Draws from the C library's generator, so the choice does not move any simulation stream.
        state->kestDef = OBJDEF_IDS_PROFILE_KESTS[faction][rand() % 5];
        state->chosen = 1;
        return 1;
    }
    if (!state->kestFound && def->type == OBJDEF_TYPE_OBJECT && def->unit_type == UNITTYPE_KEST) {
        state->kestFound = 1;
        // Here the faction is that of the definition; for the random Kest above it is that of the
        // team.
        state->faction = ProfileFaction(def->mega_faction);
        state->kestDef = def->id;
        state->chosen = 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Capture

int dcbrecord_GetSaveKind(const DCB* r) {
    // 0 means the object is not saved, 1 is a decoration and 2 any other kind. Effects are left
    // out, which is why RestoreConstruction has to build the construction pieces anew.
    if (!r || r->kind == 0 || r->kind == OBJDEF_TYPE_EFFECT || !r->def || r->id > DCBS_LAST_ALLOCATED_ID) return 0;
    return r->kind == OBJDEF_TYPE_DECORATION ? 1 : 2;
}

static void CaptureHead(const DCB* r, DCBRecordCommon* h) {
    h->defID = r->def ? (uint32_t)r->def->id : 0;
    h->id = (uint32_t)r->id;
    // Turns 16.16 back into cells: 688128 gives 10.5. A float holds 24 significant bits, so from
    // 256 cells upwards the lowest bits of the fraction can be rounded off.
    h->x = (float)r->x / 65536.0f;
    h->y = (float)r->y / 65536.0f;
    h->heightOffset = r->heightOffset;
    h->scaleFactor = r->scaleFactor;
}

void dcbrecord_CaptureDEC0(const DCB* r, DEC0Record* out) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    if (!r) return;
    CaptureHead(r, &out->head);
    // Degrees keep the upper 16 bits of the facing only, so a decoration may turn by less than
    // 0.0055 degrees through a save. A DCBG record stores the angle whole.
    out->head.rotation = dcbrecord_FacingToDegrees(r->facing);
}

static uint32_t CaptureFlags(uint32_t flags) {
    uint32_t out = 0;
    for (const FlagMap& f : kDCBGFlags)
        if (flags & f.objectFlag) out |= f.recordBit;
    return out;
}

// Fills every field of the newest layout; dcbrecord_EncodeDCBGVersion leaves out what an older one
// lacks. What is not set here stays 0 from the clearing.
void dcbrecord_CaptureDCBG(const DCB* r, DCBGRecord* out) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    if (!r) return;
    CaptureHead(r, &out->head);
    out->head.facing = r->facing;
    out->head.flags = CaptureFlags(r->flags);
    out->opacity = r->fade;
    out->opacityTarget = r->fadeTarget;
    // Without its own extra data an object is saved with head, flags and opacity, which is also
    // how far dcbrecord_CreateFromDCBG reads such an object.
    if (!dcbs_HasOwnExtra(r)) return;
    const DCBExtra* e = r->extra;
    // One byte less than the object's name field is the most that is copied, and the record is
    // already zeroed, so the bytes after the name are 0.
    size_t n = strnlen(e->name, DCBS_NAME - 1);
    memcpy(out->name, e->name, n);
    memcpy(out->scriptTags, e->scriptTags, 4);
    out->groupBits = e->groupBits;
    out->team = e->team;
    out->visibilityBits = e->visibilityBits;
    out->teamBeforeConversion = e->teamBeforeConversion;
    // The marker values are written for markers only. A building uses the first two words for its
    // rally cell below, and since an object has one kind the two uses never meet.
    if (r->kind == OBJDEF_TYPE_MARKER && r->def && r->def->id != OBJDEF_ID_MISSION_CAMERA)
        for (int i = 0; i < DCBRECORD_MARKER_VALUES; i++) out->markerValues[i] = e->markerValues[i];
    out->level = e->level;
    out->experience = e->experience;
    out->carriedResource = e->carriedResource;
    for (int i = 0; i < DCBS_ITEMS; i++) {
        const Equipment* item = e->items[i];
        // An empty slot stays at id 0, which PutItem reads as empty.
        if (!item) continue;
        out->itemIDs[i] = (uint32_t)item->id;
        out->itemValues1[i] = item->charges;
        // The cast keeps the bit pattern, and reading casts it back, so the bit of the highest
        // team survives the signed field.
        out->itemValues2[i] = (int32_t)item->finderTeams;
    }
    out->hitPoints = e->hitPoints;
    out->mana = e->mana;
    out->stamina = e->stamina;
    out->age = e->age;
    out->lifetime = e->lifetime;
    out->recruitCountdown = e->recruitCountdown;
    for (int i = 0; i < DCBS_SPELL_SLOTS; i++) out->spellCooldowns[i] = e->spellCooldowns[i];
    out->castCountdown = e->castCountdown;
    out->onsetCountdown = e->onsetCountdown;
    out->defenceRefID = e->defenceRefID;
    out->ownerID = e->ownerID;
    // Bounded on saving as well as on loading, so the count in the file never points past the pets
    // stored with it.
    out->petCount = e->petCount < 0 ? 0 : e->petCount > DCBS_MAX_PETS ? DCBS_MAX_PETS : e->petCount;
    for (int i = 0; i < DCBS_MAX_PETS; i++) out->pets[i] = e->pets[i];
    out->command = e->command;
    out->queueCount = e->queueCount < 0 ? 0 : e->queueCount > DCBS_QUEUE ? DCBS_QUEUE : e->queueCount;
    for (int i = 0; i < DCBS_QUEUE; i++) out->queue[i] = e->queue[i];
    if (r->kind == OBJDEF_TYPE_BUILDING) {
        // The order of these words is the one RestoreBuilding expects. A change here without one
        // there would mix up progress, count and rally target.
        out->buildingWords[0] = e->constructionProgress;
        out->buildingWords[1] = e->productionProgress;
        out->buildingWords[2] = e->buildQueueCount;
        out->buildingWords[3] = e->rallyTarget;
        out->buildingWords[4] = e->repairAmount;
        out->productionWord = e->holdFlag;
        out->markerValues[0] = e->rallyX;
        out->markerValues[1] = e->rallyY;
        for (int i = 0; i < DCBS_BUILD_QUEUE; i++) {
            const ObjDef* def = e->buildQueueDefs[i];
            const Upgrade* upgrade = (const Upgrade*)e->buildQueueUpgrades[i];
            // Definitions and upgrades are saved by id, as pointers mean nothing in the next run.
            // An empty place is saved as 0 and comes back as null.
            out->production[i].defID = def ? (uint32_t)def->id : 0;
            out->production[i].upgradeID = upgrade ? (uint32_t)upgrade->id : 0;
            out->production[i].value = e->buildQueueTags[i];
        }
    }
    for (int i = 0; i < DCBS_BUFFS; i++) {
        const BuffEntry& b = e->buffs[i];
        DCBGBuff& f = out->buffs[i];
        // A buff without a spell gets id 0, and RestoreBuffs then leaves that entry empty whatever
        // its other words say.
        f.spellID = b.spell ? (uint32_t)b.spell->id : 0;
        f.level = b.level;
        f.timeLeft = b.secondsLeft;
        f.casterID = b.casterID;
        f.status = b.status;
        f.caller = (uint32_t)b.caller;
    }
}
