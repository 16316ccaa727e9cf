// The map writer.
//
// The callers hand the writer everything first (setters and buffers), then
// bmssave_SaveBMS writes the chunks in the file's fixed order. Chunks whose
// data was not handed over are written in their empty form of the size the
// format gives (zero terrain of the header's size, no scripts, an empty
// string table), so the file always has every chunk of the written order.
#include "game/play/bmssave.h"

#include <cstring>

#include "game/play/imports.h"
#include "game/sim/costmap.h"
#include "game/sim/fow.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/shutdown.h"
#include "shared/core/str.h"
#include "shared/world/terrain.h"

namespace {

// One terrain strip waiting to be written. A zeroed entry is valid: it goes out as its 12-byte
// head with a point count of 0 and no point bytes. The entry owns points, a private copy made by
// bmssave_SetStrip and released by bmssave_FreeStripWriter.
struct StripEntry {
    uint32_t pointCount;
    uint32_t flags;
    uint32_t value;
    uint8_t* points;
};

// Two kinds of ownership meet here. The const pointers are borrowed: the setters store only the
// address, so the caller's block must stay alive and unchanged until the save is done. The
// non-const pointers below (cost, groups, quests, ai, transfer, strips) are owned and have Alloc
// and Free functions. The header, diplomatic table, build list, camera words and mission record
// are held by value, so their sources may go away after the setter returns.
struct BmsSaveData {
    int initialised;
    MapHeader header;
    int32_t headerSet;
    const void* scripts;
    const void* conditions;
    const void* actions;
    const void* cinematics;
    const void* cinematicActions;
    const void* dialogs;
    // The setters force a count to 0 when its pointer is null, so the counts written in SCRI agree
    // with the lengths of the list chunks that follow.
    MapScriptCounts counts;
    const void* pads;
    int32_t padSize;
    const void* los;
    int32_t losSize;
    const void* strings;
    int32_t stringSize;
    const void* sounds;
    int32_t soundSize;
    const void* anims;
    int32_t animSize;
    const TeamRecord* teams;
    uint8_t diplomatic[BMS_DIPT_SIZE];
    uint8_t buildList[BMS_BTDL_SIZE];
    const void* fog;
    int32_t fogSize;
    uint32_t camera[4];
    // -1 means no campaign was set; the CAMP chunk then carries index 0.
    int32_t campaign;
    const void* campaignBlock;
    int32_t campaignSize;
    MapMissionRecord mission;
    // The GEN bytes as handed over. When set, they take precedence over the header for the
    // terrain's size, which in turn fixes the lengths of the ground and cost chunks.
    const uint8_t* gen;
    const uint8_t* heights;
    int32_t heightSize;
    const uint8_t* textures;
    int32_t textureSize;
    const uint8_t* water;
    int32_t waterSize;
    const MapLightRecord* lights;
    int32_t lightCount;
    const MapScene* scenes;
    int32_t sceneCount;
    // Buffers of a save.
    uint8_t* cost[2];
    int32_t costSize;
    MapGroupRecord* groups;
    int32_t groupCount;
    int32_t groupMembers;
    MapQuestEntry* quests;
    int32_t questCount;
    uint32_t* ai;
    int32_t aiTeams;
    uint8_t* transfer;
    int32_t transferCount;
    int32_t transferSize;
    StripEntry* strips;
    int32_t stripCount;
    // Scratch for encoding chunks that are too large for the stack.
    uint8_t sceneBody[BMS_SCENE_NAME + 4 + 4 * BMS_MAX_SCENE_LIGHTS];
    // This and the neighbouring arrays are overwritten by each save, so one save must not be
    // started from inside another, for instance from the object callback.
    uint32_t aiWords[BMS_TEAMS][BMS_AI_WORDS];
    uint8_t aiBody[8 + BMS_AI_SIZE];
    uint8_t headerBytes[BMS_HEADER_SIZE];
};

BmsSaveData bs;

// Returns cleared memory. A size of 0 is raised to 1 byte so that a null result means failure
// alone; the quest and transfer writers rely on this to tell an empty list from one that was not
// allocated.
void* Alloc(uint32_t size, const char* tag) {
    void* p = MEM_ALLOC(size ? size : 1, MEMA_TEMPORARY | MEMA_ZERO, tag);
    if (p) memset(p, 0, size ? size : 1);
    return p;
}

// Writes one chunk from a byte block (empty when size is 0).
int Write(int file, uint32_t id, uint32_t version, const void* data, int size) {
    // Gives an empty chunk a valid address to pass on, so a null data pointer writes a chunk of
    // length 0 whatever size says.
    static const uint8_t none = 0;
    return binfile_WriteChunk(file, id, version, data ? data : &none, data ? size : 0);
}

// Writes a chunk whose body is size zero bytes.
int WriteZero(int file, uint32_t id, uint32_t version, int size) {
    BinFileChunk* chunk = binfile_ChunkOpen(file, id, version);
    if (!chunk) return 0;
    static const uint8_t zeros[4096] = {};
    // Feeds the body in blocks of at most 4096 bytes; a size of 10000 goes out as 4096, 4096 and
    // 1808. A size of 0 adds nothing and leaves an empty chunk.
    for (int left = size; left > 0; left -= (int)sizeof zeros)
        if (!binfile_ChunkAddData(chunk, zeros, left < (int)sizeof zeros ? left : (int)sizeof zeros)) return 0;
    return binfile_ChunkClose(chunk);
}

// A raw block, or its zero form of size bytes when none was handed over.
int WriteOrZero(int file, uint32_t id, uint32_t version, const void* data, int setSize, int size) {
    if (data && setSize == size) return Write(file, id, version, data, size);
    if (data && setSize > 0 && setSize < size) {
        BinFileChunk* chunk = binfile_ChunkOpen(file, id, version);
        if (!chunk || !binfile_ChunkAddData(chunk, data, setSize)) return 0;
        static const uint8_t zeros[4096] = {};
        for (int left = size - setSize; left > 0; left -= (int)sizeof zeros)
            if (!binfile_ChunkAddData(chunk, zeros, left < (int)sizeof zeros ? left : (int)sizeof zeros)) return 0;
        return binfile_ChunkClose(chunk);
    }
    return WriteZero(file, id, version, size);
}

// The ground as the running map holds it: the terrain module's height,
// texture and water records and the cost maps' base layers, used whenever
// they are there for a map of the size being written, so that a save writes
// what the game built (and would rebuild identically) rather than bytes
// kept from the load. Without a built ground (a tool writing a map) the
// handed-over bytes are written.
bool BuiltTerrain(uint32_t width, uint32_t height) {
    const TerrainSize* t = terrain_GetSize();
    return terrain_IsAllocated() && terrain_GetHeightMap() && terrain_GetTextureMap() && (uint32_t)t->width == width &&
           (uint32_t)t->height == height;
}

// Returns the cost map's base layer, or null when it is not initialised or its cell count differs
// from costSize. The product is taken in 64 bits so that it cannot overflow before the comparison.
const uint8_t* BuiltCostLayer(int sky, int costSize) {
    const CostMapContainer* c = costmapserver_Get();
    if (!c->initialised || (int64_t)c->width * c->height != costSize) return nullptr;
    const CostMapSet& set = sky ? c->air : c->ground;
    return set.normal.base;
}

// The water cell table in its file form, a row at a time.
int WriteWaterTable(int file) {
    BinFileChunk* chunk = binfile_ChunkOpen(file, BMS_ID_WCEL, 2);
    if (!chunk) return 0;
    // Each cell takes 8 bytes, a float level followed by a 32-bit colour. Both are encoded byte by
    // byte, so the file's form does not depend on the layout of TerrainWaterCell.
    uint8_t row[TERRAIN_WATER_SIDE * 8];
    for (int y = 0; y < TERRAIN_WATER_SIDE; y++) {
        for (int x = 0; x < TERRAIN_WATER_SIDE; x++) {
            TerrainWaterCell cell = terrain_GetWaterCell(x, y);
            byteorder_PutF32(row + x * 8, cell.level);
            byteorder_PutU32(row + x * 8 + 4, cell.colour);
        }
        if (!binfile_ChunkAddData(chunk, row, (int)sizeof row)) return 0;
    }
    return binfile_ChunkClose(chunk);
}

// Writes HMAP, TMAP, WCEL, COST and CSKY in that order. Heights, textures and water come together
// either from the terrain module or from the handed-over bytes. The two cost layers are chosen
// separately, so a save can mix a built ground with handed-over cost maps.
int WriteGround(int file, uint32_t width, uint32_t height, int costSize) {
    // The built path writes the table cell by cell and the other path writes BMS_WATER_SIZE bytes;
    // this keeps the two forms the same length.
    static_assert(TERRAIN_WATER_SIDE * TERRAIN_WATER_SIDE * 8 == BMS_WATER_SIZE, "one water table");
    // Heights belong to tile corners, so there is one more per axis than tiles: a 64 by 64 map has
    // 65 * 65 = 4225 heights and 64 * 64 = 4096 textures.
    const int heightSize = (int)((width + 1) * (height + 1)), textureSize = (int)(width * height);
    bool built = BuiltTerrain(width, height);
    const uint8_t* heights = built ? terrain_GetHeightMap() : bs.heights;
    const uint8_t* textures = built ? terrain_GetTextureMap() : bs.textures;
    if (!WriteOrZero(file, BMS_ID_HMAP, 0, heights, built ? heightSize : bs.heightSize, heightSize) ||
        !WriteOrZero(file, BMS_ID_TMAP, 0, textures, built ? textureSize : bs.textureSize, textureSize) ||
        !(built ? WriteWaterTable(file) : WriteOrZero(file, BMS_ID_WCEL, 2, bs.water, bs.waterSize, BMS_WATER_SIZE)))
        return 0;
    for (int sky = 0; sky < 2; sky++) {
        const uint8_t* layer = BuiltCostLayer(sky, costSize);
        // The two layers differ in version as well as id: COST is version 1 and CSKY is version 0.
        uint32_t id = sky ? BMS_ID_CSKY : BMS_ID_COST, version = sky ? 0 : 1;
        if (!(layer ? Write(file, id, version, layer, costSize)
                    : WriteOrZero(file, id, version, bs.cost[sky], bs.costSize, costSize)))
            return 0;
    }
    return 1;
}

// Rounds up to the next power of two: 100 gives 128, 128 stays 128 and 0 gives 1. The argument
// must already be limited, as WrittenTerrainSize does; above 2^31 the shift would turn p into 0
// and the loop would not end.
uint16_t PowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return (uint16_t)p;
}

// The terrain's size: from GEN when handed over, else from the header.
void WrittenTerrainSize(uint32_t* width, uint32_t* height) {
    if (bs.gen) {
        *width = byteorder_GetU32(bs.gen);
        *height = byteorder_GetU32(bs.gen + 4);
    } else {
        *width = bs.header.width;
        *height = bs.header.height;
    }
    // The cap bounds the products computed from the size and the loop in PowerOfTwo, whatever
    // values the GEN bytes or the header hold.
    if (*width > (uint32_t)BMS_MAX_TILES) *width = BMS_MAX_TILES;
    if (*height > (uint32_t)BMS_MAX_TILES) *height = BMS_MAX_TILES;
}

// Writes one LGHT chunk per light, so a map without lights has none.
int WriteLights(int file) {
    uint8_t body[BMS_LIGHT_SIZE];
    for (int i = 0; i < bs.lightCount; i++) {
        MapLightRecord l = bs.lights[i];
        // Each kind carries only its own fields.
        MapLightRecord out{};
        // The fields are copied one by one into a zeroed record so that leftovers in fields a kind
        // does not use stay out of the file. A point light, for example, keeps its position,
        // attenuation and range but is written with a zero direction and zero cone angles.
        out.kind = l.kind;
        out.id = l.id;
        out.ambient = l.ambient;
        if (l.kind != BMS_LIGHT_AMBIENT) {
            out.diffuse = l.diffuse;
            out.specular = l.specular;
        }
        if (l.kind == BMS_LIGHT_DIRECTIONAL || l.kind == BMS_LIGHT_SPOT)
            memcpy(out.direction, l.direction, sizeof out.direction);
        if (l.kind == BMS_LIGHT_POINT || l.kind == BMS_LIGHT_SPOT) {
            memcpy(out.position, l.position, sizeof out.position);
            memcpy(out.attenuation, l.attenuation, sizeof out.attenuation);
            out.range = l.range;
        }
        if (l.kind == BMS_LIGHT_SPOT) {
            out.falloff = l.falloff;
            out.theta = l.theta;
            out.phi = l.phi;
        }
        bmsformat_EncodeLight(&out, body);
        if (!Write(file, BMS_ID_LGHT, 0, body, sizeof body)) return 0;
    }
    return 1;
}

// Writes TEAM_COUNT chunks whether or not teams were handed over; bs.teams, when set, must point
// to that many records.
int WriteTeams(int file) {
    uint8_t body[TEAM_RECORD_SIZE];
    for (int t = 0; t < TEAM_COUNT; t++) {
        TeamRecord record{};
        if (bs.teams) record = bs.teams[t];
        // The index is set from the loop, so blank records are numbered too and a handed-over
        // record cannot carry a number that disagrees with its place.
        record.index = t;
        teammgr_EncodeTeam(&record, body);
        if (!Write(file, BMS_ID_TEAM, 0, body, sizeof body)) return 0;
    }
    return 1;
}

// SCRI comes first because it holds the counts of the lists after it. Each list's length is its
// count times the fixed record size, so the borrowed arrays must already be in the file's byte
// form.
int WriteScripts(int file) {
    uint8_t counts[BMS_SCRI_SIZE];
    bmsformat_EncodeScriptCounts(&bs.counts, counts);
    return Write(file, BMS_ID_SCRI, 0, counts, sizeof counts) &&
           Write(file, BMS_ID_SCRL, 0, bs.scripts, (int)bs.counts.scripts * BMS_SCRIPT_SIZE) &&
           Write(file, BMS_ID_SCRC, 0, bs.conditions, (int)bs.counts.conditions * BMS_CONDITION_SIZE) &&
           Write(file, BMS_ID_SCRA, 0, bs.actions, (int)bs.counts.actions * BMS_ACTION_SIZE) &&
           Write(file, BMS_ID_IGCL, 1, bs.cinematics, (int)bs.counts.cinematics * BMS_CINEMATIC_SIZE) &&
           Write(file, BMS_ID_IGCA, 0, bs.cinematicActions,
                 (int)bs.counts.cinematicActions * BMS_CINEMATIC_ACTION_SIZE) &&
           Write(file, BMS_ID_DLGS, 0, bs.dialogs, (int)bs.counts.dialogs * BMS_DIALOG_SIZE);
}

// An IdTextList, or the empty list (a single 0 id).
int WriteIdText(int file, uint32_t id, const void* data, int size) {
    static const uint8_t empty[4] = {0, 0, 0, 0};
    // Anything shorter than 4 bytes cannot hold even the closing 0 id, so it is replaced by the
    // empty list.
    if (!data || size < 4) return Write(file, id, 0, empty, 4);
    return Write(file, id, 0, data, size);
}

// The body is a strip count, then for each strip a 12-byte head (point count, flags, value)
// directly followed by its points. Two strips, one with 3 points and one never filled in, take 4 +
// 12 + 3 * BMS_STRIP_POINT_SIZE + 12 bytes.
int WriteStrips(int file) {
    BinFileChunk* chunk = binfile_ChunkOpen(file, BMS_ID_STRP, 0);
    if (!chunk) return 0;
    uint8_t word[4];
    byteorder_PutU32(word, (uint32_t)bs.stripCount);
    if (!binfile_ChunkAddData(chunk, word, 4)) return 0;
    for (int i = 0; i < bs.stripCount; i++) {
        const StripEntry* s = &bs.strips[i];
        uint8_t head[12];
        byteorder_PutU32(head, s->pointCount);
        byteorder_PutU32(head + 4, s->flags);
        byteorder_PutU32(head + 8, s->value);
        if (!binfile_ChunkAddData(chunk, head, 12)) return 0;
        if (s->pointCount && !binfile_ChunkAddData(chunk, s->points, (int)s->pointCount * BMS_STRIP_POINT_SIZE))
            return 0;
    }
    return binfile_ChunkClose(chunk);
}

int WriteScenes(int file) {
    for (int i = 0; i < bs.sceneCount; i++) {
        // A result of 0 means the scene could not be encoded into sceneBody, and the save is then
        // given up.
        int size = bmsformat_EncodeScene(&bs.scenes[i], bs.sceneBody, sizeof bs.sceneBody);
        if (!size || !Write(file, BMS_ID_SCEN, 0, bs.sceneBody, size)) return 0;
    }
    return 1;
}

// Writes the chunks that only a saved game has, in the fixed order FOGW, CAMR, CAMP, MISN, QSTL,
// GRPS, AI00, MOTS. Data that was not handed over still produces its chunk in an empty or zero
// form.
int WriteSavedGameChunks(int file) {
    // FOGW: the live fog of a running mission; without one, what was handed over.
    uint32_t liveFogSize = 0;
    // The live fog wins even when fog was handed over, because the game's own map is the current
    // one at the moment of saving.
    const uint8_t* liveFog = fow_GetMap(&liveFogSize);
    if (liveFog) {
        if (!Write(file, BMS_ID_FOGW, 0, liveFog, (int)liveFogSize)) return 0;
    } else if (!Write(file, BMS_ID_FOGW, 0, bs.fog, bs.fogSize)) {
        return 0;
    }
    // CAMR.
    uint8_t camera[BMS_CAMR_SIZE];
    for (int i = 0; i < 4; i++) byteorder_PutU32(camera + i * 4, bs.camera[i]);
    if (!Write(file, BMS_ID_CAMR, 0, camera, sizeof camera)) return 0;
    // CAMP: index, size, block (a zero block when none was handed over).
    {
        BinFileChunk* chunk = binfile_ChunkOpen(file, BMS_ID_CAMP, 1);
        if (!chunk) return 0;
        uint8_t head[8];
        // The unset value -1 would be stored as 0xFFFFFFFF, so negative indexes become 0.
        byteorder_PutU32(head, (uint32_t)(bs.campaign < 0 ? 0 : bs.campaign));
        byteorder_PutU32(head + 4, BMS_CAMPAIGN_BLOCK_SIZE);
        if (!binfile_ChunkAddData(chunk, head, 8)) return 0;
        // A block of a different length is not padded or cut; zeros take its place, since the size
        // word just written promises exactly BMS_CAMPAIGN_BLOCK_SIZE bytes.
        if (bs.campaignBlock && bs.campaignSize == BMS_CAMPAIGN_BLOCK_SIZE) {
            if (!binfile_ChunkAddData(chunk, bs.campaignBlock, BMS_CAMPAIGN_BLOCK_SIZE)) return 0;
        } else {
            static const uint8_t zeros[4096] = {};
            for (int left = BMS_CAMPAIGN_BLOCK_SIZE; left > 0; left -= (int)sizeof zeros)
                if (!binfile_ChunkAddData(chunk, zeros, left < (int)sizeof zeros ? left : (int)sizeof zeros)) return 0;
        }
        if (!binfile_ChunkClose(chunk)) return 0;
    }
    uint8_t mission[BMS_MISN_SIZE];
    bmsformat_EncodeMission(&bs.mission, mission);
    if (!Write(file, BMS_ID_MISN, 0, mission, sizeof mission)) return 0;
    // QSTL.
    {
        // The fixed part is 8 bytes, so a game without quests allocates and offers 8 bytes to the
        // encoder. The length written is the one the encoder returns, with 0 taken as failure.
        int size = 8 + bs.questCount * BMS_QUEST_ENTRY_SIZE;
        uint8_t* body = (uint8_t*)Alloc((uint32_t)size, "quest chunk");
        if (!body) return 0;
        int n = bmsformat_EncodeQuestLog(bs.quests, bs.quests ? bs.questCount : 0, body, size);
        int ok = n && Write(file, BMS_ID_QSTL, 0, body, n);
        MEM_FREE(body);
        if (!ok) return 0;
    }
    // GRPS: always the 12 groups (empty when none were handed over).
    {
        MapGroupRecord groups[BMS_GROUPS] = {};
        // Copies only a full set of groups, which keeps the copy inside both arrays; otherwise the
        // zeroed records are encoded.
        if (bs.groups && bs.groupCount == BMS_GROUPS) memcpy(groups, bs.groups, sizeof groups);
        uint8_t body[12 + BMS_GROUPS_SIZE];
        int n = bmsformat_EncodeGroups(groups, body, sizeof body);
        if (!n || !Write(file, BMS_ID_GRPS, 0, body, n)) return 0;
    }
    // AI00: the 16 teams' words.
    {
        memset(bs.aiWords, 0, sizeof bs.aiWords);
        // The writer buffer is flat, team after team with BMS_AI_WORDS words each, which is the
        // layout of aiWords, so a single copy moves all of it.
        if (bs.ai && bs.aiTeams == BMS_TEAMS) memcpy(bs.aiWords, bs.ai, sizeof bs.aiWords);
        int n = bmsformat_EncodeAI(bs.aiWords, bs.aiBody, sizeof bs.aiBody);
        if (!n || !Write(file, BMS_ID_AI00, 0, bs.aiBody, n)) return 0;
    }
    // MOTS: count, size, records.
    {
        BinFileChunk* chunk = binfile_ChunkOpen(file, BMS_ID_MOTS, 0);
        if (!chunk) return 0;
        // The count is 0 without a buffer; the chunk is then just its 8-byte head, a zero count
        // and a zero size.
        int count = bs.transfer ? bs.transferCount : 0;
        uint8_t head[8];
        byteorder_PutU32(head, (uint32_t)count);
        byteorder_PutU32(head + 4, (uint32_t)(count * BMS_TRANSFER_RECORD_SIZE));
        if (!binfile_ChunkAddData(chunk, head, 8)) return 0;
        if (count && !binfile_ChunkAddData(chunk, bs.transfer, count * BMS_TRANSFER_RECORD_SIZE)) return 0;
        if (!binfile_ChunkClose(chunk)) return 0;
    }
    return 1;
}

}  // namespace

int bmssave_Init(void) {
    // A repeated call keeps whatever has been handed over so far; bmssave_Reset is the call that
    // clears it.
    if (bs.initialised) return 1;
    bs = BmsSaveData{};
    bs.campaign = -1;
    bs.initialised = 1;
    shutdown_Register(bmssave_Shutdown);
    return 1;
}

void bmssave_Shutdown(void) {
    // Reset keeps the initialised flag, so it is cleared separately afterwards; the next
    // bmssave_Init then starts afresh and registers the shutdown again.
    bmssave_Reset();
    bs.initialised = 0;
}

// Drops all data set for a save. bmssave_SaveBMS does not do this itself, so without a reset a
// second save would reuse the earlier pointers and buffers.
void bmssave_Reset(void) {
    // The owned buffers must be freed before the record is overwritten below, as their only
    // pointers are in it.
    bmssave_FreeCostMapWriters();
    bmssave_FreeGroupWriter();
    bmssave_FreeQuestLogWriter();
    bmssave_FreeAIWriter();
    bmssave_FreeTransferWriter();
    bmssave_FreeStripWriter();
    int initialised = bs.initialised;
    bs = BmsSaveData{};
    bs.campaign = -1;
    bs.initialised = initialised;
}

void bmssave_SetHeader(const MapHeader* header) {
    if (!header) return;
    bs.header = *header;
    bs.headerSet = 1;
}

// Stores the three arrays by address and their lengths by count. A null array or a count that is
// not positive counts as empty, so SCRI cannot announce records that have no data.
void bmssave_SetScriptData(int scriptCount, const void* scripts, int conditionCount, const void* conditions,
                           int actionCount, const void* actions) {
    bs.counts.scripts = scripts && scriptCount > 0 ? (uint32_t)scriptCount : 0;
    bs.counts.conditions = conditions && conditionCount > 0 ? (uint32_t)conditionCount : 0;
    bs.counts.actions = actions && actionCount > 0 ? (uint32_t)actionCount : 0;
    bs.scripts = scripts;
    bs.conditions = conditions;
    bs.actions = actions;
}

void bmssave_SetCinematicData(int cinematicCount, const void* cinematics, int actionCount, const void* actions) {
    bs.counts.cinematics = cinematics && cinematicCount > 0 ? (uint32_t)cinematicCount : 0;
    bs.counts.cinematicActions = actions && actionCount > 0 ? (uint32_t)actionCount : 0;
    bs.cinematics = cinematics;
    bs.cinematicActions = actions;
}

void bmssave_SetDialogData(int dialogCount, const void* dialogs) {
    bs.counts.dialogs = dialogs && dialogCount > 0 ? (uint32_t)dialogCount : 0;
    bs.dialogs = dialogs;
}

// A null pads pointer leaves the PAD0 chunk out of the file, whereas a non-null one with size 0
// writes it empty.
void bmssave_SetPadData(const void* pads, int size) {
    bs.pads = pads;
    bs.padSize = size;
}
void bmssave_SetLosData(const void* table, int size) {
    bs.los = table;
    bs.losSize = size;
}
void bmssave_SetStringTable(const void* data, int size) {
    bs.strings = data;
    bs.stringSize = size;
}
void bmssave_SetSoundList(const void* data, int size) {
    bs.sounds = data;
    bs.soundSize = size;
}
void bmssave_SetAnimTable(const void* data, int size) {
    bs.anims = data;
    bs.animSize = size;
}
void bmssave_SetTeamData(const TeamRecord* teams) { bs.teams = teams; }
void bmssave_SetDiplomaticTable(const uint8_t table[BMS_DIPT_SIZE]) {
    // A null table leaves the previous contents in place; after a reset that is all zeros.
    if (table) memcpy(bs.diplomatic, table, sizeof bs.diplomatic);
}
// Encodes the list at once into its BTDL bytes, so the caller's structure is not needed
// afterwards. Unlike the diplomatic table, a null list clears the stored one.
void bmssave_SetBuildTreeDisableList(const TeamRestrictions* list) {
    memset(bs.buildList, 0, sizeof bs.buildList);
    if (!list) return;
    // The masks start at offset 0, the unit words at 20 and the unit count at 276. The gaps leave
    // room for 5 masks (5 * 4 = 20) and 64 unit words (20 + 64 * 4 = 276).
    for (int i = 0; i < TEAM_BUILD_FACTIONS; i++) byteorder_PutU32(bs.buildList + i * 4, list->buildingMasks[i]);
    for (int i = 0; i < TEAM_RESTRICTED_UNITS; i++)
        byteorder_PutU32(bs.buildList + 20 + i * 4, (uint32_t)list->units[i]);
    byteorder_PutU32(bs.buildList + 276, (uint32_t)list->unitCount);
}
void bmssave_SetFogData(const void* fog, int size) {
    bs.fog = fog;
    bs.fogSize = size;
}
void bmssave_SetCameraData(const uint32_t words[4]) {
    if (words) memcpy(bs.camera, words, sizeof bs.camera);
}
void bmssave_SetCampaignData(int campaign, const void* block, int size) {
    bs.campaign = campaign;
    bs.campaignBlock = block;
    bs.campaignSize = size;
}
void bmssave_SetMissionData(uint32_t countdown, uint32_t assignedHero, const char* fileName, const char* folder) {
    // Starts from a blank record, which also clears the clock, so bmssave_SetMissionClock has to
    // be called after this function or its values are lost.
    bs.mission = MapMissionRecord{};
    bs.mission.countdown = countdown;
    bs.mission.assignedHero = assignedHero;
    // 32 and 80 characters are copied; the record keeps no end of its own.
    if (fileName) memcpy(bs.mission.fileName, fileName, strnlen(fileName, sizeof bs.mission.fileName));
    if (folder) memcpy(bs.mission.folder, folder, strnlen(folder, sizeof bs.mission.folder));
}

void bmssave_SetMissionClock(uint32_t missionFrames, uint32_t timeOfDay) {
    bs.mission.missionFrames = missionFrames;
    bs.mission.timeOfDay = timeOfDay;
    // Marks the two clock values as really set, which tells them apart from the zeros of a blank
    // record.
    bs.mission.clockSaved = 1;
}

// Stores addresses and sizes only. The sizes are checked against the map's dimensions when the
// chunks are written, and a built ground of the right size replaces all but gen.
void bmssave_SetTerrainData(const uint8_t* gen, const uint8_t* heights, int heightSize, const uint8_t* textures,
                            int textureSize, const uint8_t* water, int waterSize) {
    bs.gen = gen;
    bs.heights = heights;
    bs.heightSize = heightSize;
    bs.textures = textures;
    bs.textureSize = textureSize;
    bs.water = water;
    bs.waterSize = waterSize;
}

void bmssave_SetLightData(const MapLightRecord* lights, int count) {
    bs.lights = lights;
    bs.lightCount = lights && count > 0 ? count : 0;
}

void bmssave_SetSceneData(const MapScene* scenes, int count) {
    bs.scenes = scenes;
    bs.sceneCount = scenes && count > 0 ? count : 0;
}

/*
==============
Buffers
==============
*/
int bmssave_AllocCostMapWriters(int width2, int height2) {
    bmssave_FreeCostMapWriters();
    if (width2 <= 0 || height2 <= 0 || width2 > BMS_MAX_TILES || height2 > BMS_MAX_TILES) return 0;
    bs.costSize = width2 * height2 * 4;
    bs.cost[0] = (uint8_t*)Alloc((uint32_t)bs.costSize, "costmap writer");
    bs.cost[1] = (uint8_t*)Alloc((uint32_t)bs.costSize, "costmapsky writer");
    if (!bs.cost[0] || !bs.cost[1]) {
        // Frees whichever of the two was allocated, so a failure leaves no layer and a size of 0.
        bmssave_FreeCostMapWriters();
        return 0;
    }
    return 1;
}
void bmssave_FreeCostMapWriters(void) {
    for (uint8_t*& c : bs.cost)
        if (c) {
            MEM_FREE(c);
            c = nullptr;
        }
    bs.costSize = 0;
}
// Returns the module's own buffer, or null when there is none or sky is neither 0 nor 1. The
// pointer ends with the next Alloc, Free or Reset.
uint8_t* bmssave_GetCostMapWriter(int sky) { return sky == 0 || sky == 1 ? bs.cost[sky] : nullptr; }

// Takes a snapshot of the groups at the time of the call, so changes the game makes to them
// afterwards are not saved. Only the format's own dimensions are accepted, because the save copies
// the array as one block of BMS_GROUPS records.
int bmssave_AllocGroupWriter(int groups, int membersPerGroup) {
    bmssave_FreeGroupWriter();
    if (groups != BMS_GROUPS || membersPerGroup != BMS_GROUP_MEMBERS) return 0;
    bs.groups = (MapGroupRecord*)Alloc(sizeof(MapGroupRecord) * (uint32_t)groups, "grouplist");
    if (!bs.groups) return 0;
    bs.groupCount = groups;
    bs.groupMembers = membersPerGroup;
    // The writer starts as the live groups, by object id; a caller may
    // change them before the save.
    for (int g = 0; g < groups; g++)
        bs.groups[g].count = (uint32_t)playimports_Get()->getGroupIDs(g, &bs.groups[g].leader, bs.groups[g].members);
    return 1;
}
void bmssave_FreeGroupWriter(void) {
    if (bs.groups) MEM_FREE(bs.groups);
    bs.groups = nullptr;
    bs.groupCount = bs.groupMembers = 0;
}
MapGroupRecord* bmssave_GetGroupWriter(void) { return bs.groups; }

// A count of 0 is accepted and still yields a non-null buffer. The entries start zeroed and are
// filled by the caller through bmssave_GetQuestLogWriter.
int bmssave_AllocQuestLogWriter(int count) {
    bmssave_FreeQuestLogWriter();
    if (count < 0 || count > BMS_MAX_QUESTS) return 0;
    bs.quests = (MapQuestEntry*)Alloc(sizeof(MapQuestEntry) * (uint32_t)count, "quest array");
    if (!bs.quests) return 0;
    bs.questCount = count;
    return 1;
}
void bmssave_FreeQuestLogWriter(void) {
    if (bs.quests) MEM_FREE(bs.quests);
    bs.quests = nullptr;
    bs.questCount = 0;
}
MapQuestEntry* bmssave_GetQuestLogWriter(void) { return bs.quests; }

int bmssave_AllocAIWriter(int teams) {
    bmssave_FreeAIWriter();
    if (teams != BMS_TEAMS) return 0;
    bs.ai = (uint32_t*)Alloc((uint32_t)teams * BMS_AI_RECORD_SIZE, "teamlist");
    if (!bs.ai) return 0;
    bs.aiTeams = teams;
    return 1;
}
void bmssave_FreeAIWriter(void) {
    if (bs.ai) MEM_FREE(bs.ai);
    bs.ai = nullptr;
    bs.aiTeams = 0;
}
uint32_t* bmssave_GetAIWriter(void) { return bs.ai; }

int bmssave_AllocTransferWriter(int count, int size) {
    bmssave_FreeTransferWriter();
    // The size must agree exactly with the count, because MOTS is later written with a length
    // computed from the count; with 3 records only 3 * BMS_TRANSFER_RECORD_SIZE is accepted. A
    // refused call has already dropped the previous buffer.
    if (count < 0 || count > BMS_MAX_TRANSFER || size != count * BMS_TRANSFER_RECORD_SIZE) return 0;
    bs.transfer = (uint8_t*)Alloc((uint32_t)size, "missiontransfer");
    if (!bs.transfer) return 0;
    bs.transferCount = count;
    bs.transferSize = size;
    return 1;
}
void bmssave_FreeTransferWriter(void) {
    if (bs.transfer) MEM_FREE(bs.transfer);
    bs.transfer = nullptr;
    bs.transferCount = bs.transferSize = 0;
}
uint8_t* bmssave_GetTransferWriter(void) { return bs.transfer; }

// The other Alloc functions replace an existing buffer silently, but here a leftover one is
// reported as an error before it is freed.
int bmssave_AllocStripWriter(int count) {
    if (bs.strips) {
        REPORT(ERROR_LEVEL_ERROR, "strip writer not NULL");
        bmssave_FreeStripWriter();
    }
    if (count < 0 || count > BMS_MAX_STRIPS) return 0;
    bs.strips = (StripEntry*)Alloc(sizeof(StripEntry) * (uint32_t)(count ? count : 1), "StripWriter");
    if (!bs.strips) return 0;
    bs.stripCount = count;
    return 1;
}
void bmssave_FreeStripWriter(void) {
    if (bs.strips) {
        // The point copies belong to the entries, so they go before the array that holds their
        // pointers. This needs stripCount to match the allocated array, hence both are reset
        // together.
        for (int i = 0; i < bs.stripCount; i++)
            if (bs.strips[i].points) MEM_FREE(bs.strips[i].points);
        MEM_FREE(bs.strips);
    }
    bs.strips = nullptr;
    bs.stripCount = 0;
}
// Fills one entry made by bmssave_AllocStripWriter, copying the points so the caller may release
// its own. Returns 0 for a bad index, a null points pointer or a point count outside 1 to
// BMS_MAX_STRIP_POINTS, leaving the entry as it was in those cases.
int bmssave_SetStrip(int index, int pointCount, uint32_t flags, uint32_t value, const uint8_t* points) {
    if (!bs.strips || index < 0 || index >= bs.stripCount || pointCount < 1 || pointCount > BMS_MAX_STRIP_POINTS ||
        !points)
        return 0;
    StripEntry* s = &bs.strips[index];
    // Setting the same index twice replaces the strip, so the earlier copy is released first.
    if (s->points) MEM_FREE(s->points);
    s->points = (uint8_t*)Alloc((uint32_t)pointCount * BMS_STRIP_POINT_SIZE, "StripWriter");
    if (!s->points) return 0;
    memcpy(s->points, points, (size_t)pointCount * BMS_STRIP_POINT_SIZE);
    s->pointCount = (uint32_t)pointCount;
    s->flags = flags;
    s->value = value;
    return 1;
}

/*
==============
bmssave_SaveBMS
==============
*/
int bmssave_SaveBMS(const char* path, BmsObjectWriterFn objects, int savedGame) {
    int file = binfile_CreateBinFile(path, BMS_USER_VALUE);
    if (!file) return 0;
    uint32_t width = 0, height = 0;
    WrittenTerrainSize(&width, &height);
    // The cost maps use sides rounded up to powers of two, while the ground chunks use the real
    // size.
    uint16_t width2 = PowerOfTwo(width), height2 = PowerOfTwo(height);
    uint8_t gen[BMS_GEN_SIZE];
    if (bs.gen)
        memcpy(gen, bs.gen, sizeof gen);
    else
        bmsformat_EncodeTerrainSize(width, height, bs.header.textureSet, gen);

    // The flags are changed in a copy, so the header handed over stays usable for a later plain
    // map save. A saved game's flags are replaced, not combined with those already there.
    MapHeader h = bs.header;
    if (savedGame) h.flags = BMS_HEADER_SAVEDGAME;
    bmsformat_EncodeHeader(&h, bs.headerBytes);

    int costSize = width2 * height2 * 4;
    // The chain fixes the chunk order and stops at the first failure. LOST and PAD0 are skipped
    // when nothing was handed over, and the object chunks when the callback is null. The callback
    // gets the open file and must return nonzero for the save to go on.
    int ok = Write(file, BMS_ID_HDR0, 2, bs.headerBytes, sizeof bs.headerBytes) &&
             WriteIdText(file, BMS_ID_STBL, bs.strings, bs.stringSize) && Write(file, BMS_ID_GEN, 0, gen, sizeof gen) &&
             WriteLights(file) && (!(bs.los && bs.losSize > 0) || Write(file, BMS_ID_LOST, 0, bs.los, bs.losSize)) &&
             WriteTeams(file) && Write(file, BMS_ID_DIPT, 0, bs.diplomatic, sizeof bs.diplomatic) &&
             Write(file, BMS_ID_BTDL, 0, bs.buildList, sizeof bs.buildList) && WriteScripts(file) &&
             (!bs.pads || Write(file, BMS_ID_PAD0, 0, bs.pads, bs.padSize)) &&
             WriteIdText(file, BMS_ID_ATBL, bs.anims, bs.animSize) &&
             WriteIdText(file, BMS_ID_SNDL, bs.sounds, bs.soundSize) && WriteGround(file, width, height, costSize) &&
             (!objects || objects(file)) && WriteStrips(file) && WriteScenes(file) &&
             (!savedGame || WriteSavedGameChunks(file));
    // The file replaces the old one only when all of it reached the disk;
    // otherwise the old one stays as it was.
    if (ok)
        ok = binfile_CloseBinFile(file);
    else
        binfile_DiscardBinFile(file);
    if (!ok) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmssave_SaveBMS()", "Unable to write the map file %s", path);
        return 0;
    }
    return 1;
}
