// The object records of map files and saved games: DEC0 (a decoration, 32
// bytes), DCBE (an object placed by the editor, versions 0 and 1) and DCBG
// (a saved game's object, versions 0, 1, 3, 4, 5, 6 and 7).
//
// Three layers, kept apart so that each can be used and tested alone:
// - codecs: a record's bytes to and from a plain struct, field by field,
//   little-endian, at the offsets of the record's version (nothing is ever
//   copied from a buffer into a struct whole);
// - reading: what the map reader does with a record (create the object
//   through dcbs_CreateNewDCB and restore its state);
// - capture: what the saved-game writer puts into a record for a live object.
//
// Everything read from a record is bounded before it is used: ids outside
// 1..65,535 never reach the id table, teams outside 0..15 become team 0,
// names are cut and terminated inside their fields, and every count (pets,
// queued orders, production entries) is clamped to its table. A record that
// is too short, names an unknown definition, a reserved or taken id, a
// position off the world or numbers that are not finite is thrown away with
// a warning; the load goes on.
//
// Creating objects from records runs on every peer in the same order; the
// only random draws (the editor's item rewrites, random items) come from
// stream 1.
#pragma once
#include <cstdint>

#include "game/sim/dcbs.h"

// Chunk ids (four characters taken as one little-endian word).
constexpr uint32_t DCBRECORD_ID_DEC0 = 0x44454330;  // stored "0CED"
constexpr uint32_t DCBRECORD_ID_DCBE = 0x44434245;  // stored "EBCD"
constexpr uint32_t DCBRECORD_ID_DCBG = 0x44434247;  // stored "GBCD"

// Byte sizes in files.
constexpr uint32_t DCBRECORD_HEAD_SIZE = 32;
constexpr uint32_t DCBRECORD_DEC0_SIZE = 32;
constexpr uint32_t DCBRECORD_DCBE_V0_SIZE = 172;
constexpr uint32_t DCBRECORD_DCBE_SIZE = 176;   // version 1
constexpr uint32_t DCBRECORD_DCBG_SIZE = 1240;  // version 7
constexpr uint32_t DCBRECORD_DEC0_VERSION = 0;
constexpr uint32_t DCBRECORD_DCBE_VERSION = 1;
constexpr uint32_t DCBRECORD_DCBG_VERSION = 7;
constexpr int DCBRECORD_NAME = 64;  // name field in files; the game keeps 31 characters
constexpr int DCBRECORD_MARKER_VALUES = 5;
constexpr int DCBRECORD_BUILDING_WORDS = 5;

// DCBE flag bits.
enum : uint32_t {
    DCBE_FLAG_GUARD = 0x1,         // start with a Defend order on the own cell
    DCBE_FLAG_NOT_KEPT = 0x2,      // object flag 0x800000
    DCBE_FLAG_FACTION_SWAP = 0x4,  // object flag 0x20000
};

// DCBG flag bits (bit 2 unused; the repair flag 0x800 is not stored).
enum : uint32_t {
    DCBG_FLAG_GUARD = 0x1,          // never written; read as DCBE's
    DCBG_FLAG_NOT_KEPT = 0x2,       // 0x800000
    DCBG_FLAG_DYING = 0x8,          // 0x100
    DCBG_FLAG_COMPANION = 0x10,     // 0x80
    DCBG_FLAG_PRODUCING = 0x20,     // 0x200
    DCBG_FLAG_CONSTRUCTING = 0x40,  // 0x400
    DCBG_FLAG_SPECIAL1 = 0x80,      // 0x1 .. 0x20 in bits 7 .. 12
};

// The eight words every object record starts with. DEC0 and DCBE store the
// facing as degrees (rotation); DCBG stores the binary angle (facing). Each
// codec uses the one its record has and leaves the other 0.
struct DCBRecordCommon {
    uint32_t defID;
    uint32_t id;
    uint32_t flags;
    float x, y;  // cost-map cells
    float heightOffset;
    float rotation;   // DEC0, DCBE: degrees
    uint32_t facing;  // DCBG: binary angle
    float scaleFactor;
};

struct DEC0Record {
    DCBRecordCommon head;
};

struct DCBERecord {
    DCBRecordCommon head;
    char name[DCBRECORD_NAME];  // as stored; may lack a terminator
    uint8_t scriptTags[4];
    uint32_t team;
    int32_t markerValues[DCBRECORD_MARKER_VALUES];  // version 0: the fifth is 0
    int32_t startHitPointPercent;
    int32_t level;
    int32_t expPercent;
    int32_t plat;
    int32_t shade;  // version 1 only; the game does not use it
    uint32_t itemIDs[DCBS_ITEMS];
    int32_t itemValues[DCBS_ITEMS];
};

struct DCBGBuff {
    uint32_t spellID;  // 0 empty
    int32_t level;
    int32_t timeLeft;
    int32_t casterID;
    uint32_t status;
    uint32_t caller;
};

struct DCBGProduction {
    uint32_t defID;      // 0 none
    uint32_t upgradeID;  // 0 none
    int32_t value;
};

// Fields a version lacks decode as 0 (see dcbrecord_DCBGHas).
struct DCBGRecord {
    DCBRecordCommon head;
    char name[DCBRECORD_NAME];
    uint8_t scriptTags[4];
    uint16_t groupBits;
    uint32_t team;
    uint32_t visibilityBits;
    uint32_t teamBeforeConversion;
    int32_t markerValues[DCBRECORD_MARKER_VALUES];  // buildings: rally cell x and y in the first two
    int32_t level;
    int32_t experience;
    int32_t carriedResource;
    float opacity;
    float opacityTarget;
    uint32_t itemIDs[DCBS_ITEMS];
    int32_t itemValues1[DCBS_ITEMS];
    int32_t itemValues2[DCBS_ITEMS];
    int32_t hitPoints, mana, stamina;
    int32_t age, lifetime, recruitCountdown;
    int32_t spellCooldowns[DCBS_SPELL_SLOTS];
    int32_t castCountdown, onsetCountdown;
    // Buildings: construction progress, production progress, build-queue
    // count, rally target id, repair amount.
    int32_t buildingWords[DCBRECORD_BUILDING_WORDS];
    int32_t defenceRefID;
    int32_t ownerID;
    int32_t petCount;
    int32_t pets[DCBS_MAX_PETS];
    DCBGBuff buffs[DCBS_BUFFS];
    UnitCommand command;
    int32_t queueCount;
    UnitCommand queue[DCBS_QUEUE];
    int32_t productionWord;  // buildings: production on hold
    DCBGProduction production[DCBS_BUILD_QUEUE];
};

// Field groups that DCBG versions hold or lack.
enum DCBGField : int {
    DCBG_FIELD_GROUP_BITS,
    DCBG_FIELD_VISIBILITY,
    DCBG_FIELD_TEAM_BEFORE,
    DCBG_FIELD_OPACITY,
    DCBG_FIELD_SPELL_TIMERS,  // cooldowns, cast and onset countdowns
    DCBG_FIELD_BUILDING,      // the five building words, production word and queue
    DCBG_FIELD_DEFENCE_REF,
    DCBG_FIELD_PETS,  // owner, pet count, pets
    DCBG_FIELD_FIFTH_MARKER,
};

// ---------------------------------------------------------------------------
// Codecs

// Record size of a version; 0 for a version that does not exist.
uint32_t dcbrecord_DCBESize(uint32_t version);
uint32_t dcbrecord_DCBGSize(uint32_t version);
int dcbrecord_DCBGHas(uint32_t version, DCBGField field);

// Decoders: 1 when the body holds a whole record of the version, else 0
// (out is then zero-filled). Bytes past the record are ignored.
int dcbrecord_DecodeDEC0(const uint8_t* body, uint32_t size, DEC0Record* out);
int dcbrecord_DecodeDCBE(const uint8_t* body, uint32_t size, uint32_t version, DCBERecord* out);
int dcbrecord_DecodeDCBG(const uint8_t* body, uint32_t size, uint32_t version, DCBGRecord* out);

// Encoders of the written versions.
void dcbrecord_EncodeDEC0(const DEC0Record* record, uint8_t out[DCBRECORD_DEC0_SIZE]);
void dcbrecord_EncodeDCBE(const DCBERecord* record, uint8_t out[DCBRECORD_DCBE_SIZE]);
void dcbrecord_EncodeDCBG(const DCBGRecord* record, uint8_t out[DCBRECORD_DCBG_SIZE]);
// Any readable version (old files for tests and tools): the bytes written,
// 0 for an unknown version or a buffer that is too small.
uint32_t dcbrecord_EncodeDCBEVersion(const DCBERecord* record, uint32_t version, uint8_t* out, uint32_t capacity);
uint32_t dcbrecord_EncodeDCBGVersion(const DCBGRecord* record, uint32_t version, uint8_t* out, uint32_t capacity);

// Degrees of DEC0 and DCBE to a binary angle (x 11,930,465, truncated;
// numbers that are not finite or too large give 0), and a binary angle to
// the degrees a saved game writes (its upper 16 bits x 360 / 65,536).
uint32_t dcbrecord_DegreesToFacing(float degrees);
float dcbrecord_FacingToDegrees(uint32_t facing);

// ---------------------------------------------------------------------------
// Reading (the map reader's handlers of DEC0, DCBE and DCBG)

int dcbrecord_Init(void);
void dcbrecord_Shutdown(void);
// The map's size in tiles (GEN); objects outside [0, 2 x width) x
// [0, 2 x height) cells are thrown away. Set it before the object chunks.
void dcbrecord_SetWorldSize(int widthTiles, int heightTiles);

// The chunk handlers: decode and create. They always return 1 (go on): a
// bad or unknown record is reported and skipped, as every object handler
// does; versions the handler does not know are ignored.
int dcbrecord_ReadDEC0(const uint8_t* body, uint32_t size, uint32_t version);
int dcbrecord_ReadDCBE(const uint8_t* body, uint32_t size, uint32_t version);
int dcbrecord_ReadDCBG(const uint8_t* body, uint32_t size, uint32_t version);

// Creation from a decoded record; the object, or null when it was thrown
// away (reported) or creation failed.
DCB* dcbrecord_CreateFromDEC0(const DEC0Record* record);
DCB* dcbrecord_CreateFromDCBE(const DCBERecord* record, uint32_t version);
DCB* dcbrecord_CreateFromDCBG(const DCBGRecord* record, uint32_t version);

// The editor's item rewrites of DCBE version 1 (1474, 1489 and 1473; 1489
// draws from stream 1). Changes id and value in place.
void dcbrecord_RewriteEditorItem(uint32_t* itemID, int32_t* value);

// The front end's scan of a map's editor records for the player's Kest
// (the DCBE handler of the editor-object table). The caller keeps the state
// over the records of one map, starting from all zero, and hands in the
// chosen mission's team summaries (attribute words, bit 0 a team a player
// can take; mega factions). Records of other teams are skipped. The first
// Kest unit becomes the map's Kest; definition 921 (a random Kest), the
// first time, picks one of five Kests of its team's faction with the C
// library's generator (interface only, never the simulation). Whenever a
// record chooses, 'chosen' is set: the caller then gives the profile the
// faction and Kest definition, empties the Kest name and refreshes the Kest
// display. A record with the faction-swap bit sets 'factionSwap'.
struct DCBEScanState {
    int32_t kestDef;         // the chosen Kest definition, 0 none
    int32_t faction;         // the profile faction 0..2 that goes with it
    int32_t kestFound;       // a Kest was chosen from this map
    int32_t randomKestDone;  // the random Kest was drawn
    int32_t factionSwap;
    int32_t chosen;  // this record chose (cleared at every call)
};
// Always 1 (go on); a record that is short or of another version is skipped.
int dcbrecord_ScanDCBE(const uint8_t* body, uint32_t size, uint32_t version, const uint32_t teamAttributes[16],
                       const uint8_t teamMegaFactions[16], DCBEScanState* state);
// The Kests a random Kest is drawn from: five per faction 0..2.
int dcbrecord_GetRandomKestDef(int faction, int index);

// ---------------------------------------------------------------------------
// Capture (the saved-game writer)

// Which record a saved game writes for a slot: 0 none (free, effect, no
// definition, id above 65,000), 1 DEC0 (decorations), 2 DCBG.
int dcbrecord_GetSaveKind(const DCB* object);
void dcbrecord_CaptureDEC0(const DCB* object, DEC0Record* out);
void dcbrecord_CaptureDCBG(const DCB* object, DCBGRecord* out);
