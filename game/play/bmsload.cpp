// The map reader.
//
// A map file or saved game is read through the chunked-file layer with a
// table of chunk handlers; the layer has already checked that every chunk
// lies inside the file and that the file's CRC is right before a handler
// runs. What remains is the content: every count, size, index and name in a
// chunk is checked here against the bytes that carry it and against the
// tables it fills. A chunk that does not fit refuses the whole map with a
// report naming the chunk; a malformed saved-game chunk stops the reading
// there (what was read before stands).
//
// The terrain, cost maps, fog and groups go to their modules as they are
// read (the groups once the objects stand); lights and scenes wait in the
// reader's record for the mission to make them. Chunks whose owning module
// (scripts, strips, quest log, computer players, the campaign store) is not
// in this program yet are kept as bytes in that record, bounded by the
// sizes the format gives, so that a saved game writes them back unchanged.
#include "game/play/bmsload.h"
#include "game/play/gameframe.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"
#include "game/play/playerai.h"
#include "game/play/playercommand.h"
#include "game/play/savegame.h"
#include "game/play/scriptbin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/play/mission.h"
#include "game/play/session.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbrecord.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/simsave.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/data/campaign.h"
#include "shared/data/playerprofile.h"
#include "shared/world/terrain.h"

namespace {

struct BmsLoadData {
    int initialised;
    char folder[BMSLOAD_FOLDER_SIZE];
    int32_t mode;
    MapHeader header;  // the header read last
    int32_t headerRead;
    MapHeader loadedHeader;  // the header of the last full load
    BmsDeferred deferred;
    BmsKeptChunk kept[BMSKEEP_COUNT];
    MapLightRecord lights[BMS_MAX_LIGHTS];
    int32_t lightCount;
    MapScene scenes[BMS_MAX_SCENES];
    int32_t sceneCount;
    MapScriptCounts scriptCounts;
    int32_t scriptChunk;
    MapTerrainSize terrain;
    int32_t terrainRead;
    int32_t progressCounter;
    char languageName[BMSLOAD_FOLDER_SIZE];  // recorded by the front end
    char currentName[BMSLOAD_FOLDER_SIZE];   // the file being read
    int32_t failed;                          // a handler refused the file
    int32_t hdr0Seen;                        // of the current read
    uint64_t seen;                           // chunks of kAllIds met in the current read
    BmsEditorScan scan;
    DCBEScanState kestScan;  // what the scan carries from record to record
    int32_t stopped;         // a saved-game chunk stopped the reading
    // Scratch: decoded chunks that are only checked, the last built path and
    // chunk name handed out, the setup and troops a saved campaign restores.
    MapQuestEntry questEntries[BMS_MAX_QUESTS];
    uint32_t aiWords[BMS_TEAMS][BMS_AI_WORDS];
    char path[BMSLOAD_FOLDER_SIZE * 2];
    char idText[5];
    MissionSetup setup;
    KeptUnit troops[MISSION_KEPT_TROOPS];
};

BmsLoadData bl;

// Every id the full reader knows, in the order of its handler table.
const uint32_t kAllIds[] = {BMS_ID_HDR0, BMS_ID_GEN,  BMS_ID_LGHT, BMS_ID_LOST, BMS_ID_TEAM, BMS_ID_DIPT, BMS_ID_BTDL,
                            BMS_ID_SCRI, BMS_ID_SCRL, BMS_ID_SCRC, BMS_ID_SCRA, BMS_ID_IGCL, BMS_ID_IGCA, BMS_ID_DLGS,
                            BMS_ID_PAD0, BMS_ID_STBL, BMS_ID_ATBL, BMS_ID_SNDL, BMS_ID_HMAP, BMS_ID_TMAP, BMS_ID_WCEL,
                            BMS_ID_DCBE, BMS_ID_DCBG, BMS_ID_STRP, BMS_ID_SCEN, BMS_ID_COST, BMS_ID_CSKY, BMS_ID_FOGW,
                            BMS_ID_CAMR, BMS_ID_CAMP, BMS_ID_MISN, BMS_ID_QSTL, BMS_ID_DEC0, BMS_ID_GRPS, BMS_ID_AI00,
                            BMS_ID_MOTS, BMS_ID_SIMS, BMS_ID_AIST, BMS_ID_UPGS, BMS_ID_CMDQ, BMS_ID_EFCT};
// What every map holds (LOST, PAD0, lights, scenes and objects are optional).
const uint32_t kMapRequired[] = {BMS_ID_HDR0, BMS_ID_STBL, BMS_ID_GEN,  BMS_ID_TEAM, BMS_ID_DIPT,
                                 BMS_ID_BTDL, BMS_ID_SCRI, BMS_ID_SCRL, BMS_ID_SCRC, BMS_ID_SCRA,
                                 BMS_ID_IGCL, BMS_ID_IGCA, BMS_ID_DLGS, BMS_ID_ATBL, BMS_ID_SNDL,
                                 BMS_ID_HMAP, BMS_ID_TMAP, BMS_ID_WCEL, BMS_ID_STRP};
// What a saved game adds.
const uint32_t kSavedRequired[] = {BMS_ID_FOGW, BMS_ID_CAMR, BMS_ID_CAMP, BMS_ID_MISN,
                                   BMS_ID_QSTL, BMS_ID_GRPS, BMS_ID_AI00, BMS_ID_MOTS};

uint64_t IdBit(uint32_t id) {
    for (size_t i = 0; i < sizeof kAllIds / sizeof kAllIds[0]; i++)
        if (kAllIds[i] == id) return (uint64_t)1 << i;
    return 0;
}
void Mark(uint32_t id) { bl.seen |= IdBit(id); }
bool WasSeen(uint32_t id) { return (bl.seen & IdBit(id)) != 0; }

const char* const kLanguageExtensions[8] = {"txt", "frn", "itl", "grm", "spn", "chi", "jap", "kor"};

const char* KeptName(int which) {
    static const char* const names[BMSKEEP_COUNT] = {
        "GEN",  "SCRL", "SCRC", "SCRA", "IGCL", "IGCA", "DLGS", "PAD0", "STBL", "ATBL", "SNDL", "HMAP", "TMAP", "WCEL",
        "COST", "CSKY", "STRP", "FOGW", "CAMP", "QSTL", "GRPS", "AI00", "MOTS", "SIMS", "AIST", "UPGS", "CMDQ", "EFCT"};
    return which >= 0 && which < BMSKEEP_COUNT ? names[which] : "?";
}

// A chunk that does not fit refuses the whole map.
int Refuse(const char* message) {
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "%s", message);
    bl.failed = 1;
    return 0;
}

// A malformed saved-game chunk stops the reading there.
int Stop(const char* chunk, uint32_t size) {
    bl.stopped = 1;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Saved-game chunk %s of %u bytes is malformed; reading stops here",
                   chunk, size);
    return 0;
}

void Step(int step) { playimports_Get()->setLoadingStep(step); }

void FreeKept(int which) {
    BmsKeptChunk* k = &bl.kept[which];
    if (k->data) MEM_FREE(k->data);
    *k = BmsKeptChunk{};
}

// Keeps a copy of size bytes in a block of capacity bytes (zero beyond).
int Keep(int which, const void* data, uint32_t size, uint32_t capacity, uint32_t version) {
    FreeKept(which);
    if (size > capacity)
        return Refuse(str_Format("%s chunk of %u bytes is larger than %u", KeptName(which), size, capacity));
    uint8_t* block = nullptr;
    if (capacity) {
        block = (uint8_t*)MEM_ALLOC(capacity, 0, "bmsload.kept");
        if (!block) return Refuse(str_Format("Out of memory keeping the %s chunk", KeptName(which)));
        if (size) memcpy(block, data, size);
        memset(block + size, 0, capacity - size);
    }
    bl.kept[which] = {block, capacity, version, 1};
    return 1;
}

void ClearScriptCounts(void) {
    bl.scriptCounts = MapScriptCounts{};
    bl.scriptChunk = 0;
}

/*
==============
Header and tables
==============
*/
int HandleHDR0(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_HDR0);
    const uint8_t* d = (const uint8_t*)data;
    if (version > 2) {
        REPORT(ERROR_LEVEL_WARNING, "Unknown userversion in bmsload_HandleHDR0()");
    } else {
        if (version == 0 && size != (uint32_t)BMS_HEADER_V0_SIZE)
            REPORT(ERROR_LEVEL_WARNING, "Size mismatch in old header");
        bmsformat_DecodeHeader(d, size, version, &bl.header);
        bl.headerRead = 1;
        bl.hdr0Seen = 1;
    }
    if (bl.mode == BMSLOAD_MODE_FULL) {
        bl.deferred.previousTroopTransfer = bl.deferred.troopTransfer;
        bl.deferred.troopTransfer = bl.header.troopTransfer[1];
    }
    Step(4);
    return bl.mode == BMSLOAD_MODE_HEADER ? 0 : 1;
}

// Builds the string table from "maps\language\<map>.<ext>" when the profile's
// language is not the first: lines of a decimal id, a tab and the text.
// Builds the string table from a language file's text ("id<TAB>text" lines)
// and keeps it in place of the map's own. 0 when the text is empty or too
// long for a text list.
int KeepLanguageStrings(const char* src, uint32_t size) {
    if (!src || size == 0 || size > (uint32_t)BMS_MAX_TEXT_LIST) return 0;
    int length = (int)size;
    // The list is never longer than the text plus four bytes an entry.
    uint32_t capacity = (uint32_t)length * 5 + 8;
    if (capacity > (uint32_t)BMS_MAX_TEXT_LIST) return 0;
    uint8_t* list = (uint8_t*)MEM_ALLOC(capacity, MEMA_ZERO, "bmsload.kept");
    if (!list) return 0;
    // First pass: ids; second: texts.
    int count = 0;
    uint32_t at = 0;
    for (int pass = 0; pass < 2; pass++) {
        int line = 0;
        for (int i = 0; i < length;) {
            int end = i;
            while (end < length && src[end] != '\n') end++;
            int stop = end > i && src[end - 1] == '\r' ? end - 1 : end;
            int tab = i;
            while (tab < stop && src[tab] != '\t') tab++;
            char number[16] = {};
            int n = tab - i < 15 ? tab - i : 15;
            memcpy(number, src + i, (size_t)n);
            unsigned long id = strtoul(number, nullptr, 10);
            if (tab < stop && id != 0 && id <= 0xFFFFFFFFul) {
                if (pass == 0) {
                    byteorder_PutU32(list + at, (uint32_t)id);
                    at += 4;
                    count++;
                } else {
                    int textLength = stop - tab - 1;
                    memcpy(list + at, src + tab + 1, (size_t)textLength);
                    list[at + (uint32_t)textLength] = 0;
                    at += (uint32_t)textLength + 1;
                }
                line++;
            }
            i = end + 1;
        }
        if (pass == 0) {
            byteorder_PutU32(list + at, 0);
            at += 4;
        }
    }
    FreeKept(BMSKEEP_STBL);
    bl.kept[BMSKEEP_STBL] = {list, at, 0, 1};
    (void)count;
    return 1;
}

int LoadLanguageStrings(void) {
    int language = playerprofile_GetLanguage();
    const char* name = bl.languageName[0] ? bl.languageName : bl.currentName;
    if (language <= 0 || language >= 8 || !name[0]) return 0;
    char base[BMSLOAD_FOLDER_SIZE];
    str_SafeCopy(base, path_GetFileName(name), sizeof base);
    if (char* dot = strchr(base, '.')) *dot = 0;
    if (!bmsformat_IsSafeName(base, 0)) return 0;
    char path[BMSLOAD_FOLDER_SIZE + 32];
    snprintf(path, sizeof path, "maps\\language\\%s.%s", base, kLanguageExtensions[language]);
    if (!file_Exists(path)) return 0;
    void* text = nullptr;
    int length = file_ReadWholeFile(path, &text, FILE_READ_BINARY, 0);
    int kept = length > 0 && text && KeepLanguageStrings((const char*)text, (uint32_t)length);
    if (text) MEM_FREE(text);
    return kept;
}

int HandleSTBL(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_STBL);
    Step(5);
    if (!LoadLanguageStrings()) {
        if (size > (uint32_t)BMS_MAX_TEXT_LIST || bmsformat_CountIdTextList((const uint8_t*)data, size) < 0)
            return Refuse(str_Format("String table chunk of %u bytes is malformed", size));
        if (!Keep(BMSKEEP_STBL, data, size, size, version)) return 0;
    }
    return bl.mode == BMSLOAD_MODE_STRINGS ? 0 : 1;
}

// Whether the ids of an id-and-text list end with a 0 id inside the block.
bool HasEndId(const uint8_t* d, uint32_t size) {
    for (uint32_t at = 0; size - at >= 4; at += 4)
        if (byteorder_GetU32(d + at) == 0) return true;
    return false;
}

int HandleIdTextChunk(int which, int step, uint32_t version, void* data, uint32_t size) {
    Step(step);
    int count = size > (uint32_t)BMS_MAX_TEXT_LIST ? -1 : bmsformat_CountIdTextList((const uint8_t*)data, size);
    // A sound list whose ids never reach their 0 is kept as it came, with no
    // entries: the saved game writes it back and nothing reads entries from it.
    if (count < 0 && which == BMSKEEP_SNDL && size <= (uint32_t)BMS_MAX_TEXT_LIST &&
        !HasEndId((const uint8_t*)data, size))
        return Keep(which, data, size, size, version);
    if (count < 0) return Refuse(str_Format("%s chunk of %u bytes is malformed", KeptName(which), size));
    if (which == BMSKEEP_SNDL) {
        if (count > BMS_MAX_SOUNDS)
            return Refuse(str_Format("Sound list of %d entries (at most %d)", count, BMS_MAX_SOUNDS));
        for (int i = 0; i < count; i++) {
            const char* path = nullptr;
            bmsformat_GetIdTextEntry((const uint8_t*)data, size, i, nullptr, &path);
            if (strlen(path) > (size_t)BMS_MAX_SOUND_PATH)
                return Refuse(str_Format("Sound list path %d is longer than %d characters", i, BMS_MAX_SOUND_PATH));
        }
    }
    return Keep(which, data, size, size, version);
}

int HandleATBL(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_ATBL);
    return HandleIdTextChunk(BMSKEEP_ATBL, 19, version, data, size);
}
int HandleSNDL(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_SNDL);
    return HandleIdTextChunk(BMSKEEP_SNDL, 20, version, data, size);
}

/*
==============
Terrain
==============
*/
int BuildCostMaps(int sets, const void* data, uint32_t size);

int HandleGEN(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_GEN);
    MapTerrainSize t;
    if (!bmsformat_DecodeTerrainSize((const uint8_t*)data, size, &t))
        return Refuse(
            str_Format("Terrain size chunk of %u bytes names no map of 1 to %d tiles a side", size, BMS_MAX_TILES));
    if (bl.kept[BMSKEEP_HMAP].present || bl.kept[BMSKEEP_TMAP].present || bl.kept[BMSKEEP_COST].present)
        return Refuse("Terrain size chunk after the terrain it sizes");
    bl.terrain = t;
    bl.terrainRead = 1;
    // Objects outside the world are thrown away by the record reader.
    dcbrecord_SetWorldSize((int)t.width, (int)t.height);
    if (!Keep(BMSKEEP_GEN, data, size, size, version)) return 0;
    if (!terrain_Allocate((int)t.width, (int)t.height)) return Refuse("No terrain for the terrain size chunk");
    terrain_SetClimate((int)t.textureSet);
    const uint8_t* d = (const uint8_t*)data;
    if (!terrain_SetMargins(byteorder_GetU16(d + 20), byteorder_GetU16(d + 22), byteorder_GetU16(d + 24),
                            byteorder_GetU16(d + 26)))
        return Refuse("Terrain size chunk with margins wider than its map");
    Step(6);
    return 1;
}

int HandleHMAP(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_HMAP);
    if (!bl.terrainRead) return Refuse("Height map before the terrain size");
    uint32_t want = (bl.terrain.width + 1) * (bl.terrain.height + 1);
    if (size != want) return Refuse(str_Format("Height map of %u bytes for a map that needs %u", size, want));
    if (!Keep(BMSKEEP_HMAP, data, size, size, version)) return 0;
    if (!terrain_SetHeightMap((const uint8_t*)data, size)) return Refuse("Height map does not fit the terrain");
    Step(21);
    return 1;
}

int HandleTMAP(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_TMAP);
    if (!bl.terrainRead || !bl.kept[BMSKEEP_HMAP].present) return Refuse("Texture map before the height map");
    uint32_t want = bl.terrain.width * bl.terrain.height;
    if (size != want) return Refuse(str_Format("Texture map of %u bytes for a map that needs %u", size, want));
    if (!Keep(BMSKEEP_TMAP, data, size, size, version)) return 0;
    if (!terrain_SetTextureMap((const uint8_t*)data, size)) return Refuse("Texture map does not fit the terrain");
    terrain_ComputeHullHeights();
    playimports_Get()->buildTerrain();
    Step(22);
    return 1;
}

int HandleWCEL(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_WCEL);
    if (!bl.kept[BMSKEEP_TMAP].present) return Refuse("Water cells before the texture map");
    // The table is always whole; shorter versions fill its start.
    uint32_t copy = 0;
    if (version == 0) {
        if (size < (uint32_t)BMS_WATER_V0_SIZE) return Refuse(str_Format("Old water chunk of %u bytes", size));
        copy = BMS_WATER_V0_SIZE;
    } else if (version <= 2) {
        copy = size;
    }
    if (!Keep(BMSKEEP_WCEL, data, copy, BMS_WATER_SIZE, version)) return 0;
    if (!terrain_SetWaterCells((const uint8_t*)data, copy)) return Refuse("Water cells hold no usable table");
    // Maps from before the cost chunks take both cost sets from these bytes.
    if ((version == 0 || version == 1) && !BuildCostMaps(COSTMAP_SETS_GROUND | COSTMAP_SETS_AIR, data, size)) return 0;
    playimports_Get()->buildTerrainColourMap();
    Step(23);
    return 1;
}

// The container at twice the power-of-two size, the chosen sets computed from
// the chunk with their large-unit layers, then the occupancy grids.
int BuildCostMaps(int sets, const void* data, uint32_t size) {
    CostMapContainer* c = costmapserver_Get();
    if (!costmapserver_init(bl.terrain.width2 * 2, bl.terrain.height2 * 2))
        return Refuse("No cost maps for the terrain size");
    for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
        if (!(sets & set)) continue;
        if (!costmap_compute(c, set, (const uint8_t*)data, size)) return Refuse("Cost source does not cover the map");
        costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_MAP, set);
        // The normal map and final layers are one copy of the computed
        // costs here, so the large final layer is the large map layer.
        uint8_t* map = costmap_GetLayer(c, COSTMAP_LAYER_MAP, set, COSTMAP_UNIT_LARGE);
        uint8_t* final = costmap_GetLayer(c, COSTMAP_LAYER_FINAL, set, COSTMAP_UNIT_LARGE);
        const uint8_t* normalMap = costmap_GetLayer(c, COSTMAP_LAYER_MAP, set, COSTMAP_UNIT_NORMAL);
        const uint8_t* normalFinal = costmap_GetLayer(c, COSTMAP_LAYER_FINAL, set, COSTMAP_UNIT_NORMAL);
        size_t cells = (size_t)c->width * (size_t)c->height;
        if (map && final && normalMap && normalFinal && memcmp(normalMap, normalFinal, cells) == 0)
            memcpy(final, map, cells);
        else
            costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_FINAL, set);
    }
    if (!dcbmap_Init(bl.terrain.width2 * 2, bl.terrain.height2 * 2)) return Refuse("No occupancy grids for the map");
    return 1;
}

int HandleCostChunk(int which, uint32_t version, void* data, uint32_t size) {
    if (!bl.kept[BMSKEEP_WCEL].present) return Refuse(str_Format("%s chunk before the water cells", KeptName(which)));
    uint32_t want = (uint32_t)bl.terrain.width2 * bl.terrain.height2 * 4;
    if (size != want)
        return Refuse(str_Format("%s chunk of %u bytes for a map that needs %u", KeptName(which), size, want));
    return Keep(which, data, size, size, version);
}

int HandleCOST(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_COST);
    if (!HandleCostChunk(BMSKEEP_COST, version, data, size)) return 0;
    // Version 0 covers both sets, version 1 the ground only (CSKY brings the
    // air); other versions compute nothing.
    int sets = version == 0 ? COSTMAP_SETS_GROUND | COSTMAP_SETS_AIR : version == 1 ? COSTMAP_SETS_GROUND : 0;
    if (sets && !BuildCostMaps(sets, data, size)) return 0;
    if (!sets && !dcbmap_Init(bl.terrain.width2 * 2, bl.terrain.height2 * 2))
        return Refuse("No occupancy grids for the map");
    Step(24);
    return 1;
}
int HandleCSKY(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_CSKY);
    if (!HandleCostChunk(BMSKEEP_CSKY, version, data, size)) return 0;
    // Without a container (no COST or old water chunk before it) nothing is built.
    CostMapContainer* c = costmapserver_Get();
    if (!c->initialised) return 1;
    if (!costmap_compute(c, COSTMAP_SET_AIR, (const uint8_t*)data, size))
        return Refuse("Sky cost source does not cover the map");
    costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_AIR);
    costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_FINAL, COSTMAP_SET_AIR);
    return 1;
}

int HandleSTRP(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_STRP);
    // The strips are only seen: a chunk that ends inside a strip costs the map
    // its strips, never the map itself. Strips beyond the table, or with more
    // points than a strip holds, are the strip module's to leave out (with
    // its reports), each on its own.
    if (bmsformat_CheckStripBytes((const uint8_t*)data, size) < 0) {
        REPORT(ERROR_LEVEL_WARNING, "Strip chunk of %u bytes is malformed; the map has no strips", size);
        Step(27);
        return 1;
    }
    if (!Keep(BMSKEEP_STRP, data, size, size, version)) return 0;
    if (bl.kept[BMSKEEP_HMAP].present)
        playimports_Get()->readStrips((const uint8_t*)data, size);
    else
        REPORT(ERROR_LEVEL_WARNING, "Strip chunk before the height map; the strips are not drawn");
    Step(27);
    return 1;
}

/*
==============
Lights and scenes
==============
*/
int HandleLGHT(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_LGHT);
    MapLightRecord light;
    if (!bmsformat_DecodeLight((const uint8_t*)data, size, &light) || light.kind > BMS_LIGHT_AMBIENT) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Light chunk of %u bytes skipped", size);
    } else if (bl.lightCount >= BMS_MAX_LIGHTS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "More than %d lights; light %u skipped", BMS_MAX_LIGHTS,
                       light.id);
    } else {
        bl.lights[bl.lightCount++] = light;
    }
    Step(7);
    return 1;
}

int FindLight(uint32_t id) {
    for (int i = 0; i < bl.lightCount; i++)
        if (bl.lights[i].id == id) return i;
    return -1;
}

int HandleSCEN(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_SCEN);
    MapScene scene;
    if (!bmsformat_DecodeScene((const uint8_t*)data, size, &scene))
        return Refuse(str_Format("Scene chunk of %u bytes is malformed", size));
    if (bl.sceneCount >= BMS_MAX_SCENES) return Refuse(str_Format("More than %d scenes", BMS_MAX_SCENES));
    // Unknown lights are left out of the scene.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < scene.lightCount; i++) {
        if (FindLight(scene.lightIds[i]) < 0) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "BMSLoad Warning", "Unknown Light ID.  Map file may be corrupt");
            continue;
        }
        scene.lightIds[kept++] = scene.lightIds[i];
    }
    scene.lightCount = kept;
    bl.scenes[bl.sceneCount++] = scene;
    Step(28);
    return 1;
}

/*
==============
Teams
==============
*/
int HandleTEAM(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_TEAM);
    Step(9);
    if (!teammgr_LoadTeam((const uint8_t*)data, (int)(size > 0x7FFFFFFF ? 0x7FFFFFFF : size)))
        return Refuse(str_Format("Team chunk of %u bytes names no team 0 to 15", size));
    return 1;
}

int HandleDIPT(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_DIPT);
    Step(10);
    if (size < (uint32_t)BMS_DIPT_SIZE) return Refuse(str_Format("Diplomatic table of %u bytes", size));
    const uint8_t* d = (const uint8_t*)data;
    for (int i = 0; i < BMS_DIPT_SIZE; i++)
        if (d[i] > ATTITUDE_SELF) return Refuse(str_Format("Diplomatic table holds the stance %d", d[i]));
    teammgr_SetDiplomaticTable(d);
    teammgr_BuildRelations();
    return 1;
}

int HandleBTDL(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_BTDL);
    Step(11);
    TeamRestrictions* r = teammgr_GetRestrictions();
    if (!r) return 1;
    // Bytes past the chunk keep what the list held.
    uint8_t bytes[BMS_BTDL_SIZE];
    for (int i = 0; i < TEAM_BUILD_FACTIONS; i++) byteorder_PutU32(bytes + i * 4, r->buildingMasks[i]);
    for (int i = 0; i < TEAM_RESTRICTED_UNITS; i++) byteorder_PutU32(bytes + 20 + i * 4, (uint32_t)r->units[i]);
    byteorder_PutU32(bytes + 276, (uint32_t)r->unitCount);
    memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    uint32_t count = byteorder_GetU32(bytes + 276);
    if (count > (uint32_t)TEAM_RESTRICTED_UNITS)
        return Refuse(str_Format("Build-tree list of %u units (at most %d)", count, TEAM_RESTRICTED_UNITS));
    for (int i = 0; i < TEAM_BUILD_FACTIONS; i++) r->buildingMasks[i] = byteorder_GetU32(bytes + i * 4);
    for (int i = 0; i < TEAM_RESTRICTED_UNITS; i++) r->units[i] = (int32_t)byteorder_GetU32(bytes + 20 + i * 4);
    r->unitCount = (int32_t)count;
    return 1;
}

/*
==============
Scripts
==============
*/
struct ScriptList {
    int which;
    uint32_t MapScriptCounts::*count;
    int recordSize;
    int step;
};
const ScriptList kScriptLists[6] = {
    {BMSKEEP_SCRL, &MapScriptCounts::scripts, BMS_SCRIPT_SIZE, 13},
    {BMSKEEP_SCRC, &MapScriptCounts::conditions, BMS_CONDITION_SIZE, 14},
    {BMSKEEP_SCRA, &MapScriptCounts::actions, BMS_ACTION_SIZE, 15},
    {BMSKEEP_IGCL, &MapScriptCounts::cinematics, BMS_CINEMATIC_SIZE, 16},
    {BMSKEEP_IGCA, &MapScriptCounts::cinematicActions, BMS_CINEMATIC_ACTION_SIZE, 17},
    {BMSKEEP_DLGS, &MapScriptCounts::dialogs, BMS_DIALOG_SIZE, 18},
};

int HandleSCRI(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_SCRI);
    Step(12);
    MapScriptCounts counts;
    if (!bmsformat_DecodeScriptCounts((const uint8_t*)data, size, &counts))
        return Refuse(str_Format("Script counts chunk of %u bytes is malformed or too large", size));
    bmsload_FreeScriptLists();
    bl.scriptCounts = counts;
    bl.scriptChunk = 1;
    // Every list is allocated from its count; the list chunks fill them.
    for (const ScriptList& list : kScriptLists) {
        uint32_t bytes = counts.*list.count * (uint32_t)list.recordSize;
        if (!Keep(list.which, nullptr, 0, bytes, 0)) return 0;
    }
    return 1;
}

int HandleScriptList(int index, uint32_t version, void* data, uint32_t size) {
    static const uint32_t ids[6] = {BMS_ID_SCRL, BMS_ID_SCRC, BMS_ID_SCRA, BMS_ID_IGCL, BMS_ID_IGCA, BMS_ID_DLGS};
    Mark(ids[index]);
    const ScriptList& list = kScriptLists[index];
    Step(list.step);
    // Old cinematics are not read, so nothing of them is checked either.
    if (list.which == BMSKEEP_IGCL && version == 0) return 1;
    if (!bl.scriptChunk) return Refuse(str_Format("%s chunk before the script counts", KeptName(list.which)));
    BmsKeptChunk* k = &bl.kept[list.which];
    if (size > k->size)
        return Refuse(
            str_Format("%s chunk of %u bytes for %u records", KeptName(list.which), size, bl.scriptCounts.*list.count));
    if (size) memcpy(k->data, data, size);
    k->version = version;
    return 1;
}

int HandleSCRL(uint32_t v, void* d, uint32_t s) { return HandleScriptList(0, v, d, s); }
int HandleSCRC(uint32_t v, void* d, uint32_t s) { return HandleScriptList(1, v, d, s); }
int HandleSCRA(uint32_t v, void* d, uint32_t s) { return HandleScriptList(2, v, d, s); }
int HandleIGCL(uint32_t v, void* d, uint32_t s) { return HandleScriptList(3, v, d, s); }
int HandleIGCA(uint32_t v, void* d, uint32_t s) { return HandleScriptList(4, v, d, s); }
int HandleDLGS(uint32_t v, void* d, uint32_t s) {
    if (!HandleScriptList(5, v, d, s)) return 0;
    // The lists are linked here: every script's conditions and actions must
    // lie inside the lists, and every cinematic's actions.
    if (!bmsformat_CheckScriptLinks(&bl.scriptCounts, bl.kept[BMSKEEP_SCRL].data, bl.kept[BMSKEEP_IGCL].data))
        return Refuse("Scripts name more conditions or actions than the map holds");
    return 1;
}

int HandlePAD0(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_PAD0);
    return Keep(BMSKEEP_PAD0, data, size, BMS_PAD_SIZE, version);
}

int HandleLOST(uint32_t, void*, uint32_t) {
    Mark(BMS_ID_LOST);
    Step(8);
    return 1;
}

/*
==============
Objects
==============
*/
// The records are created by the object-record module; a bad record is
// reported and skipped there, and the reading goes on.
int HandleDCBE(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_DCBE);
    Step(25);
    if (!bl.terrainRead) return Refuse("Objects before the terrain size");
    return dcbrecord_ReadDCBE((const uint8_t*)data, size, version);
}
int HandleDEC0(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_DEC0);
    Step(25);
    if (!bl.terrainRead) return Refuse("Objects before the terrain size");
    return dcbrecord_ReadDEC0((const uint8_t*)data, size, version);
}
int HandleDCBG(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_DCBG);
    Step(26);
    if (!bl.terrainRead) return Refuse("Objects before the terrain size");
    return dcbrecord_ReadDCBG((const uint8_t*)data, size, version);
}
// The front end's Kest choice from the map's placed objects: the object
// records' own scan, over the team summaries of the map's header.
int HandleDCBEScan(uint32_t version, void* data, uint32_t size) {
    static_assert(BMS_TEAMS == TEAM_COUNT, "the scan takes one summary a team");
    if (!bl.hdr0Seen) return 1;
    uint32_t attributes[BMS_TEAMS];
    uint8_t megaFactions[BMS_TEAMS];
    for (int t = 0; t < BMS_TEAMS; t++) {
        attributes[t] = bl.header.teams[t].attributes;
        megaFactions[t] = bl.header.teams[t].megaFaction;
    }
    DCBEScanState& k = bl.kestScan;
    dcbrecord_ScanDCBE((const uint8_t*)data, size, version, attributes, megaFactions, &k);
    bl.scan = BmsEditorScan{k.kestFound, k.kestDef, k.faction, k.randomKestDone, k.factionSwap};
    return 1;
}

/*
==============
Saved-game chunks
==============
*/
// The fog map goes straight into the fog of war, as the terrain chunks go
// into the terrain. An empty chunk is a save made without a fog map. Any
// other size must be the buffer of the map the terrain size chunk named;
// a fog map that does not fit is refused with a report and the reading goes
// on: the mission starts with its own never-seen map, as with no chunk.
int HandleFOGW(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_FOGW);
    if (size > (uint32_t)BMS_MAX_FOG_SIZE) return Stop("FOGW", size);
    if (size == 0) return Keep(BMSKEEP_FOGW, data, size, size, version);
    int width = bl.terrainRead ? 2 * bl.terrain.width2 : 0, height = bl.terrainRead ? 2 * bl.terrain.height2 : 0;
    if (!bl.terrainRead || size != fow_BufferSize(width, height) || !fow_RestoreMap(data, size)) {
        FreeKept(BMSKEEP_FOGW);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Fog map of %u bytes does not fit a map of %d x %d cells", size,
                       width, height);
        return 1;
    }
    return Keep(BMSKEEP_FOGW, data, size, size, version);
}

int HandleCAMR(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_CAMR);
    if (size != (uint32_t)BMS_CAMR_SIZE) return Stop("CAMR", size);
    for (int i = 0; i < 4; i++) bl.deferred.camera[i] = byteorder_GetU32((const uint8_t*)data + i * 4);
    bl.deferred.cameraFlag = 1;
    return 1;
}

int HandleCAMP(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_CAMP);
    if (bmsformat_CheckCampaign((const uint8_t*)data, size, version) < 0) return Stop("CAMP", size);
    // The profile takes the block only once the whole file has been read
    // (bmsload_ApplyDeferred): a load that fails changes nothing in it.
    if (!Keep(BMSKEEP_CAMP, data, size, size, version)) return 0;
    bl.deferred.campaignFlag = 1;
    return 1;
}

int HandleMISN(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_MISN);
    MapMissionRecord m;
    if (!bmsformat_DecodeMission((const uint8_t*)data, size, &m)) return Stop("MISN", size);
    // These become the map folder and file of the next load.
    if (!bmsformat_IsSafeName(m.fileName, 1) || !bmsformat_IsSafeName(m.folder, 1))
        return Refuse("Saved game names a mission file outside the game's folders");
    bl.deferred.mission = m;
    bl.deferred.missionFlag = 1;
    return 1;
}

int HandleQSTL(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_QSTL);
    int count = bmsformat_DecodeQuestLog((const uint8_t*)data, size, bl.questEntries, BMS_MAX_QUESTS);
    if (count < 0) return Stop("QSTL", size);
    // The map's log replaces the one the interface holds once the mission
    // has taken the map's string table, which names the entries
    // (bmsload_ApplyDeferred).
    bl.deferred.questCount = count;
    return Keep(BMSKEEP_QSTL, data, size, size, version);
}

int HandleGRPS(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_GRPS);
    MapGroupRecord groups[BMS_GROUPS];
    if (!bmsformat_DecodeGroups((const uint8_t*)data, size, groups)) return Stop("GRPS", size);
    if (!Keep(BMSKEEP_GRPS, data, size, size, version)) return 0;
    // The saved objects stand by now: the records take them by id.
    for (int g = 0; g < BMS_GROUPS; g++)
        playimports_Get()->setGroupByIDs(g, groups[g].count, groups[g].leader, groups[g].members);
    bl.deferred.groupsFlag = 1;
    return 1;
}

int HandleAI00(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_AI00);
    if (size >= 4 && byteorder_GetU32((const uint8_t*)data) != (uint32_t)BMS_TEAMS) return 1;
    if (!bmsformat_DecodeAI((const uint8_t*)data, size, bl.aiWords)) return Stop("AI00", size);
    if (!Keep(BMSKEEP_AI00, data, size, size, version)) return 0;
    bl.deferred.aiFlag = 1;
    return 1;
}

// Kept whole and put back once the mission has started (ApplyDeferred): the
// mission start seeds the random stream and sets up the objects afresh. The
// object records after it take the slots it names.
int HandleSIMS(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_SIMS);
    if (version != 0) return 1;  // a later layout: the game goes on as the records leave it
    simsave_HintSlots((const uint8_t*)data, size);
    return Keep(BMSKEEP_SIMS, data, size, size, version);
}

// Kept and put back after the computer players have taken their teams again
// (ApplyDeferred); a later layout is skipped, and the lists are rebuilt.
int HandleAIST(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_AIST);
    if (version != PLAYERAI_STATE_VERSION) return 1;
    // No block is larger than the state it holds: a larger one is reported
    // and skipped (the game goes on from rebuilt lists).
    if (size > (uint32_t)sizeof(PlayerAIData)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "AIST chunk of %u bytes is larger than %u; skipped", size,
                       (uint32_t)sizeof(PlayerAIData));
        FreeKept(BMSKEEP_AIST);
        return 1;
    }
    return Keep(BMSKEEP_AIST, data, size, size, version);
}

// Kept and put back once the objects stand (ApplyDeferred).
int HandleUPGS(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_UPGS);
    if (version != 0) return 1;
    if (size > 4 + (uint32_t)DCBS_SLOTS * 12) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "UPGS chunk of %u bytes is larger than %u; skipped", size,
                       4 + (uint32_t)DCBS_SLOTS * 12);
        FreeKept(BMSKEEP_UPGS);
        return 1;
    }
    return Keep(BMSKEEP_UPGS, data, size, size, version);
}

int HandleCMDQ(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_CMDQ);
    if (version != 0) return 1;
    constexpr uint32_t most = 4 + (uint32_t)PLAYER_QUEUE_SIZE * PLAYER_COMMAND_SIZE;
    if (size > most) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "CMDQ chunk of %u bytes is larger than %u; skipped", size, most);
        FreeKept(BMSKEEP_CMDQ);
        return 1;
    }
    return Keep(BMSKEEP_CMDQ, data, size, size, version);
}

// The effects of a saved game (older saved games have none: the load's own
// effects stay). A version this reader does not know is skipped.
int HandleEFCT(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_EFCT);
    if (version != 0) return 1;
    const uint32_t most = simsave_MostEffectsBytes();
    if (size > most) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "EFCT chunk of %u bytes is larger than %u; skipped", size, most);
        FreeKept(BMSKEEP_EFCT);
        return 1;
    }
    return Keep(BMSKEEP_EFCT, data, size, size, version);
}

// Taken by the multiplayer set-up of the loaded game (server_SetupTeams). A
// colour entry outside the table is reported and the chunk skipped: the
// game keeps the setup's choices.
int HandleSTAG(uint32_t version, void* data, uint32_t size) {
    if (version != 0) return 1;
    const uint8_t* p = (const uint8_t*)data;
    ServerRules r{};
    bool ok = size == (uint32_t)BMS_STAG_SIZE;
    if (ok) {
        r.options = byteorder_GetU32(p);
        r.victoryCondition = byteorder_GetS32(p + 4);
        for (int t = 0; t < SERVER_TEAMS; t++) {
            r.colours[t] = byteorder_GetS32(p + 8 + 4 * t);
            if (r.colours[t] < 0 || r.colours[t] >= SERVER_TEAMS) ok = false;
        }
    }
    if (!ok) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "STAG chunk of %u bytes is malformed; skipped", size);
        return 1;
    }
    bl.deferred.rules = r;
    bl.deferred.rulesFlag = 1;
    return 1;
}

int HandleMOTS(uint32_t version, void* data, uint32_t size) {
    Mark(BMS_ID_MOTS);
    if (bmsformat_CheckTransfer((const uint8_t*)data, size) < 0) return Stop("MOTS", size);
    return Keep(BMSKEEP_MOTS, data, size, size, version);
}

// The mission flag word of a saved game (the rest of the chunk is rebuilt).
int HandleSCRS(uint32_t version, void* data, uint32_t size) {
    // A later version is a later build's: skipped.
    if (version > SCRIPT_STATE_VERSION) return 1;
    if (!scriptbin_DecodeState(version, (const uint8_t*)data, size)) return Stop("SCRS", size);
    return 1;
}

const MapChunkHandler kFullTable[] = {
    {BMS_ID_HDR0, "Header", HandleHDR0},
    {BMS_ID_GEN, "Gen Info", HandleGEN},
    {BMS_ID_LGHT, "Light Data", HandleLGHT},
    {BMS_ID_LOST, "LoS Table", HandleLOST},
    {BMS_ID_TEAM, "Team Data", HandleTEAM},
    {BMS_ID_DIPT, "Diplomatic Table", HandleDIPT},
    {BMS_ID_BTDL, "BTree Disable List", HandleBTDL},
    {BMS_ID_SCRI, "Script/IGC Data", HandleSCRI},
    {BMS_ID_SCRL, "Script List", HandleSCRL},
    {BMS_ID_SCRC, "Script Conditions", HandleSCRC},
    {BMS_ID_SCRA, "Script Actions", HandleSCRA},
    {BMS_ID_IGCL, "IGC List", HandleIGCL},
    {BMS_ID_IGCA, "IGC Action List", HandleIGCA},
    {BMS_ID_DLGS, "Dialog List", HandleDLGS},
    {BMS_ID_PAD0, "Pad Data", HandlePAD0},
    {BMS_ID_STBL, "String Table", HandleSTBL},
    {BMS_ID_ATBL, "Anim Table", HandleATBL},
    {BMS_ID_SNDL, "Sound List", HandleSNDL},
    {BMS_ID_HMAP, "Height Map", HandleHMAP},
    {BMS_ID_TMAP, "Texture Map", HandleTMAP},
    {BMS_ID_WCEL, "Water Cell Data", HandleWCEL},
    {BMS_ID_DCBE, "An Editor DCB", HandleDCBE},
    {BMS_ID_DCBG, "A Game DCB", HandleDCBG},
    {BMS_ID_STRP, "Strip Data", HandleSTRP},
    {BMS_ID_SCEN, "Scene List", HandleSCEN},
    {BMS_ID_COST, "Cost Data", HandleCOST},
    {BMS_ID_CSKY, "Cost SKY Data", HandleCSKY},
    {BMS_ID_FOGW, "Fog of War Data", HandleFOGW},
    {BMS_ID_CAMR, "Start Camera Data", HandleCAMR},
    {BMS_ID_CAMP, "Campaign Data", HandleCAMP},
    {BMS_ID_MISN, "Mission Data", HandleMISN},
    {BMS_ID_QSTL, "Quest Log", HandleQSTL},
    {BMS_ID_DEC0, "Decoration", HandleDEC0},
    {BMS_ID_GRPS, "Group Data", HandleGRPS},
    {BMS_ID_AI00, "AI Data", HandleAI00},
    {BMS_ID_MOTS, "Mission Transfer Over", HandleMOTS},
    {BMS_ID_SIMS, "Simulation State", HandleSIMS},
    {BMS_ID_SCRS, "Script State", HandleSCRS},
    {BMS_ID_AIST, "AI State", HandleAIST},
    {BMS_ID_UPGS, "Upgrade Slots", HandleUPGS},
    {BMS_ID_CMDQ, "Command Queue", HandleCMDQ},
    {BMS_ID_EFCT, "Effects", HandleEFCT},
    {BMS_ID_STAG, "Staging Choices", HandleSTAG},
    {0, "Must Be LAST!", nullptr},
};
const MapChunkHandler kHeaderTable[] = {{BMS_ID_HDR0, "Header", HandleHDR0}, {0, "Must Be LAST!", nullptr}};
const MapChunkHandler kStringTable[] = {{BMS_ID_STBL, "String Table", HandleSTBL}, {0, "Must Be LAST!", nullptr}};
// The scan takes the team summaries from the map's own header.
const MapChunkHandler kEditorTable[] = {
    {BMS_ID_HDR0, "Header", HandleHDR0}, {BMS_ID_DCBE, "An Editor DCB", HandleDCBEScan}, {0, "Must Be LAST!", nullptr}};

void Progress(int position, int size) {
    if (!session_GetView().active) return;
    if ((++bl.progressCounter & 63) == 0) session_Update();
}

// Where a read takes its bytes from: a file, or the same bytes already in
// memory (data non-null; path then only names them in reports).
struct Source {
    const char* path;
    const void* data;
    uint32_t size;
};

// A chunked file of user value 2.
int IsMapFile(const Source& src) {
    uint32_t user = 0;
    if (src.data) return binfile_ReadUserValueBuffer(src.data, src.size, &user) && user == BMS_USER_VALUE;
    return src.path && file_Exists(src.path) && binfile_ReadUserValue(src.path, &user) && user == BMS_USER_VALUE;
}

int ReadChunks(const Source& src, const MapChunkHandler* table, uint32_t* checksum, BinFileProgressFn progress,
               int flags) {
    if (src.data) return binfile_ReadBinFileBuffer(src.path, src.data, src.size, table, progress, checksum);
    return binfile_ReadFile(src.path, table, checksum, progress, flags);
}

// A folder that ends in a separator (a tool's folder as it was given) is
// joined as it stands, so that reports name the file as it was named.
const char* BuildPath(const char* name) {
    size_t n = strlen(bl.folder);
    if (n && (bl.folder[n - 1] == '/' || bl.folder[n - 1] == '\\'))
        snprintf(bl.path, sizeof bl.path, "%s%s", bl.folder, name);
    else if (n)
        snprintf(bl.path, sizeof bl.path, "%s\\%s", bl.folder, name);
    else
        str_SafeCopy(bl.path, name, sizeof bl.path);
    return bl.path;
}

// What a full load must have read for the mission to stand on it.
const char* IdText(uint32_t id) {
    for (int i = 0; i < 4; i++) bl.idText[i] = (char)(id >> (24 - 8 * i));
    bl.idText[4] = 0;
    return bl.idText;
}

int CheckComplete(void) {
    if (!bl.hdr0Seen) return Refuse("Map has no header chunk");
    for (uint32_t id : kMapRequired)
        if (!WasSeen(id)) return Refuse(str_Format("Map lacks its %s chunk", IdText(id)));
    // Maps with a water table of version 2 carry their ground cost map; the
    // air layers stay as the container made them when CSKY is missing.
    if (bl.kept[BMSKEEP_WCEL].version == 2 && !WasSeen(BMS_ID_COST)) return Refuse("Map lacks its cost maps");
    if ((bl.header.flags & BMS_HEADER_SAVEDGAME) && !bl.stopped)
        for (uint32_t id : kSavedRequired)
            if (!WasSeen(id)) return Refuse(str_Format("Saved game lacks its %s chunk", IdText(id)));
    if (!bl.terrainRead || !bl.kept[BMSKEEP_HMAP].present || !bl.kept[BMSKEEP_TMAP].present ||
        !bl.kept[BMSKEEP_WCEL].present)
        return Refuse("Map lacks its terrain chunks");
    if (bl.scriptChunk &&
        !bmsformat_CheckScriptLinks(&bl.scriptCounts, bl.kept[BMSKEEP_SCRL].data, bl.kept[BMSKEEP_IGCL].data))
        return Refuse("Scripts name more conditions or actions than the map holds");
    return 1;
}

}  // namespace

/*
==============
Module
==============
*/
int bmsload_Init(void) {
    if (bl.initialised) return 1;
    bl = BmsLoadData{};
    bl.initialised = 1;
    return 1;
}

void bmsload_Shutdown(void) {
    bmsload_FreeKept();
    // A map read outside a mission (a tool, a test) leaves its ground behind.
    dcbmap_Free();
    costmapserver_Shutdown();
    fow_FreeMap();
    terrain_Free();
    bl.initialised = 0;
}

void bmsload_SetMapFolder(const char* folder) { str_SafeCopy(bl.folder, folder ? folder : "", sizeof bl.folder); }
char* bmsload_GetMapFolder(void) { return bl.folder; }

namespace {

const char kNotSupported[] = "This map version is not supported.  Please reexport the map";
// A saved game cannot be exported again: it is said to be damaged.
const char kSavedGameDamaged[] = "This saved game is damaged and cannot be loaded";

// Whether the file's first chunk is a header that marks a saved game. Read
// from the bytes alone, so that it answers for a file whose checksum or
// chunks failed before any chunk was handled.
bool SaysSavedGame(const Source& src) {
    constexpr int kAt = BINFILE_HEADER_SIZE + BINFILE_CHUNK_HEADER_SIZE;
    uint8_t bytes[kAt + 4];
    if (src.data) {
        if (src.size < sizeof bytes) return false;
        memcpy(bytes, src.data, sizeof bytes);
    } else {
        int file = src.path ? file_Open(src.path, FILE_READ_BINARY) : 0;
        if (!file) return false;
        int got = file_Read(file, bytes, (int)sizeof bytes);
        file_Close(file);
        if (got != (int)sizeof bytes) return false;
    }
    return byteorder_GetU32(bytes + BINFILE_HEADER_SIZE) == BMS_ID_HDR0 &&
           byteorder_GetU32(bytes + BINFILE_HEADER_SIZE + 8) >= 4 &&
           (byteorder_GetU32(bytes + kAt) & BMS_HEADER_SAVEDGAME) != 0;
}

int LoadMapFrom(const char* name, const Source& src, uint32_t* checksum) {
    if (!IsMapFile(src)) return 0;
    bmsload_FreeKept();
    int32_t troopTransfer = bl.deferred.troopTransfer;
    bl.deferred = BmsDeferred{};
    bl.deferred.troopTransfer = troopTransfer;
    bl.failed = 0;
    bl.hdr0Seen = 0;
    bl.seen = 0;
    bl.stopped = 0;
    bl.progressCounter = 0;
    str_SafeCopy(bl.currentName, name, sizeof bl.currentName);
    dcbs_ClearSlotHints();
    int ok = ReadChunks(src, kFullTable, checksum, Progress, 0);
    dcbs_ClearSlotHints();  // they name this file's objects only
    if (ok && !bl.failed) ok = CheckComplete();
    if (!ok || bl.failed) {
        bmsload_FreeKept();
        bl.deferred = BmsDeferred{};
        // Bad input: the mission start returns to the front end with a message box.
        REPORT(ERROR_LEVEL_WARNING, "%s", SaysSavedGame(src) ? kSavedGameDamaged : kNotSupported);
        return 0;
    }
    bl.loadedHeader = bl.header;
    return 1;
}

int ReadHeaderFrom(const Source& src, uint32_t* checksum) {
    if (!IsMapFile(src)) return 0;
    bl.hdr0Seen = 0;
    bl.failed = 0;
    return ReadChunks(src, kHeaderTable, checksum, nullptr, BINFILE_READ_CHUNKWISE) && bl.hdr0Seen;
}

int LoadStringTableFrom(const Source& src) {
    if (!IsMapFile(src)) return 0;
    bmsload_FreeStringTable();
    bl.failed = 0;
    str_SafeCopy(bl.currentName, src.path, sizeof bl.currentName);
    int ok = ReadChunks(src, kStringTable, nullptr, nullptr, BINFILE_READ_CHUNKWISE);
    if (!ok || bl.failed) {
        bmsload_FreeStringTable();
        return 0;
    }
    return 1;
}

int LoadEditorDCBsFrom(const Source& src) {
    if (!IsMapFile(src)) return 0;
    bl.failed = 0;
    bl.hdr0Seen = 0;
    bl.scan = BmsEditorScan{};
    bl.kestScan = DCBEScanState{};
    int ok = ReadChunks(src, kEditorTable, nullptr, nullptr, 0) && !bl.failed;
    // A map file that cannot be read to its end is bad input, as in the full load.
    if (!ok) REPORT(ERROR_LEVEL_WARNING, "%s", kNotSupported);
    return ok;
}

// The header of the last read, when it passes the filter.
int FilterHeader(MapHeader* out, int filter) {
    int saved = (bl.header.flags & BMS_HEADER_SAVEDGAME) != 0;
    if ((filter == BMSLOAD_FILTER_MAPS && saved) || (filter == BMSLOAD_FILTER_SAVEDGAMES && !saved)) return 0;
    if (out) *out = bl.header;
    return 1;
}

}  // namespace

int bmsload_LoadMap(const char* name, uint32_t* checksum) {
    bl.mode = BMSLOAD_MODE_FULL;
    if (!name) return 1;
    if (!bmsformat_IsSafeName(name, 0)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmsload", "Map name %s leaves the map folder", name);
        return 0;
    }
    return LoadMapFrom(name, Source{BuildPath(name), nullptr, 0}, checksum);
}

int bmsload_LoadMapBuffer(const char* name, const void* data, uint32_t size, uint32_t* checksum) {
    bl.mode = BMSLOAD_MODE_FULL;
    if (!data) return 0;
    if (!name) name = "";
    return LoadMapFrom(name, Source{name, data, size}, checksum);
}

int bmsload_ReadHeader(const char* path, MapHeader* out, uint32_t* checksum, int filter) {
    bl.mode = BMSLOAD_MODE_HEADER;
    if (path) {
        if (!ReadHeaderFrom(Source{path, nullptr, 0}, checksum)) return 0;
    } else if (!bl.headerRead) {
        return 0;
    }
    return FilterHeader(out, filter);
}

int bmsload_ReadHeaderBuffer(const void* data, uint32_t size, MapHeader* out, uint32_t* checksum, int filter) {
    bl.mode = BMSLOAD_MODE_HEADER;
    if (!data || !ReadHeaderFrom(Source{"", data, size}, checksum)) return 0;
    return FilterHeader(out, filter);
}

int bmsload_LoadStringTable(const char* path) {
    bl.mode = BMSLOAD_MODE_STRINGS;
    if (!path) return 1;
    return LoadStringTableFrom(Source{path, nullptr, 0});
}

int bmsload_LoadLanguageStringsBuffer(const void* data, uint32_t size) {
    return KeepLanguageStrings((const char*)data, size);
}

int bmsload_LoadStringTableBuffer(const char* name, const void* data, uint32_t size) {
    bl.mode = BMSLOAD_MODE_STRINGS;
    if (!data) return 0;
    return LoadStringTableFrom(Source{name ? name : "", data, size});
}

int bmsload_LoadEditorDCBs(const char* name) {
    bl.mode = BMSLOAD_MODE_EDITOR;
    if (!name) return 1;
    if (!bmsformat_IsSafeName(name, 0)) return 0;
    return LoadEditorDCBsFrom(Source{BuildPath(name), nullptr, 0});
}

int bmsload_LoadEditorDCBsBuffer(const void* data, uint32_t size) {
    bl.mode = BMSLOAD_MODE_EDITOR;
    if (!data) return 0;
    return LoadEditorDCBsFrom(Source{"", data, size});
}

namespace {

// A unit record of the profile's lists as the setup's kept unit: the same
// 124 bytes read the other way.
void DecodeKeptUnit(const uint8_t* d, KeptUnit* k) {
    memcpy(k->name, d, sizeof k->name);
    k->name[sizeof k->name - 1] = 0;
    k->value = byteorder_GetU16(d + 32);
    k->defID = byteorder_GetU16(d + 34);
    k->level = byteorder_GetU16(d + 36);
    k->expPercent = byteorder_GetU16(d + 38);
    k->flags = byteorder_GetU32(d + 40);
    for (int i = 0; i < 8; i++) k->stats[i] = (int32_t)byteorder_GetU32(d + 44 + 4 * i);
    for (int i = 0; i < 4; i++) {
        const uint8_t* item = d + 76 + 8 * i;
        k->items[i] = {byteorder_GetU16(item), byteorder_GetU16(item + 2), byteorder_GetU16(item + 4),
                       byteorder_GetU16(item + 6)};
    }
    memcpy(k->zero, d + 108, sizeof k->zero);
}

// Unit list 1 or 2 of the profile's current mission entry as kept units.
void KeptUnitsOf(int list, KeptUnit* out) {
    const TroopRecord* records = nullptr;
    playerprofile_GetTroops(list, &records);
    uint8_t bytes[PLAYERPROFILE_TROOP_SIZE];
    for (int i = 0; i < PLAYERPROFILE_TROOPS; i++) {
        out[i] = KeptUnit{};
        if (records && playerprofile_EncodeTroop(&records[i], bytes, (int)sizeof bytes)) DecodeKeptUnit(bytes, &out[i]);
    }
}

// A campaign mission's saved game gives its campaign block back to the
// player's profile, its campaign becomes current, and the kept units and troops of the profile's
// current mission come into the setup and the mission. A block the profile
// refuses (another campaign index or size) changes nothing at all.
void ApplyCampaign(void) {
    // Only a campaign mission's saved game speaks for the profile's campaign.
    if (missionsetup_Get()->missiontype != MISSION_TYPE_STORY) return;
    uint32_t size = 0, version = 0;
    const uint8_t* d = bmsload_GetKeptChunk(BMSKEEP_CAMP, &size, &version);
    if (!d || size < 8) return;
    uint32_t index = byteorder_GetU32(d);
    uint32_t blockSize = byteorder_GetU32(d + 4);
    if (index >= (uint32_t)PLAYERPROFILE_CAMPAIGN_BLOCKS || blockSize > size - 8) return;  // the reader checked both
    int restored = version == 1 ? playerprofile_RestoreCampaignBlock((int)index, d + 8, (int)blockSize)
                                : playerprofile_RestoreOldCampaignBlock((int)index, d + 8, (int)blockSize);
    if (!restored) return;  // reported
    campaign_SelectCampaign((int)index);

    // The entry's count word counts both lists.
    int count = playerprofile_GetTroops(1, nullptr);
    MissionSetup& setup = bl.setup;
    setup = *missionsetup_Get();
    static_assert(sizeof setup.keptUnits / sizeof setup.keptUnits[0] == PLAYERPROFILE_TROOPS);
    KeptUnitsOf(1, setup.keptUnits);
    setup.keptUnitCount = count;
    missionsetup_Set(&setup);
    static_assert(MISSION_KEPT_TROOPS == PLAYERPROFILE_TROOPS);
    KeptUnitsOf(2, bl.troops);
    mission_SetKeptTroops(bl.troops, count);
}

}  // namespace

void bmsload_ApplyDeferred(void) {
    // The camera words wait in the record until the interface's camera
    // exists; a saved game writes them back from there.
    if (bl.deferred.missionFlag) {
        missionsetup_SetAssignedHero((int32_t)bl.deferred.mission.assignedHero);
        missionsetup_SetMissionFile(bl.deferred.mission.fileName, bl.deferred.mission.folder);
        mission_SetCountdown((int32_t)bl.deferred.mission.countdown);
        // A saved game goes on from its mission clock, so that the objects'
        // timers keep the phase they had when it was saved.
        if (bl.deferred.mission.clockSaved && bl.deferred.mission.missionFrames < (uint32_t)INT32_MAX) {
            int32_t frames = (int32_t)bl.deferred.mission.missionFrames;
            mission_RestoreClock(frames, bl.deferred.mission.timeOfDay);
            gameframe_Set(frames);
            dcbs_SetGameFrame(frames);
        }
        bmsload_SetMapFolder(bl.deferred.mission.folder);
        bl.deferred.missionFlag = 0;
    }
    if (bl.deferred.questCount > 0) {
        playimports_Get()->restoreQuestLog(bl.questEntries, bl.deferred.questCount);
        bl.deferred.questCount = 0;
    }
    if (bl.deferred.campaignFlag) {
        ApplyCampaign();
        bl.deferred.campaignFlag = 0;
    }
    for (int t = 0; t < TEAM_COUNT; t++) {
        teammgr_SetUnitCap(t, 50);
        teammgr_SetUnitCapMaximum(t, 50);
    }
    if (bl.deferred.groupsFlag) {
        playimports_Get()->showSelection();
        // From here the group manager holds the groups, and a save writes
        // them from there rather than the bytes of this load.
        FreeKept(BMSKEEP_GRPS);
        bl.deferred.groupsFlag = 0;
    }
    // A saved game's computer players take their teams back and go on with
    // their personalities, weights and attack plans; a map's own AI00 words
    // leave the drawn ones.
    if (bl.deferred.aiFlag && bl.kept[BMSKEEP_SIMS].present && playerai_GetData()->initialised) {
        static_assert(BMS_AI_WORDS == PLAYERAI_SAVE_WORDS && BMS_TEAMS == PLAYERAI_TEAMS);
        playerai_ResumeSavedGame(bl.aiWords);
        if (bl.kept[BMSKEEP_AIST].present)
            playerai_ApplyState(bl.kept[BMSKEEP_AIST].data, bl.kept[BMSKEEP_AIST].size);  // refused: reported
    }
    FreeKept(BMSKEEP_AIST);
    if (bl.kept[BMSKEEP_UPGS].present) {
        savegame_ApplyUpgradeSlots(bl.kept[BMSKEEP_UPGS].data, bl.kept[BMSKEEP_UPGS].size);  // refused: reported
        FreeKept(BMSKEEP_UPGS);
    }
    // After the mission clock: the commands must lie after the saved frame.
    if (bl.kept[BMSKEEP_CMDQ].present) {
        savegame_ApplyCommandQueue(bl.kept[BMSKEEP_CMDQ].data, bl.kept[BMSKEEP_CMDQ].size);  // refused: reported
        FreeKept(BMSKEEP_CMDQ);
    }
    bl.deferred.aiFlag = 0;
    // Last, so that nothing of the start overwrites what the saved game kept.
    if (bl.kept[BMSKEEP_SIMS].present) {
        int applied = simsave_Apply(bl.kept[BMSKEEP_SIMS].data, bl.kept[BMSKEEP_SIMS].size);
        FreeKept(BMSKEEP_SIMS);
        // The effects name the objects by id: after them.
        if (applied && bl.kept[BMSKEEP_EFCT].present)
            simsave_ApplyEffects(bl.kept[BMSKEEP_EFCT].data, bl.kept[BMSKEEP_EFCT].size);  // refused: reported
    }
    FreeKept(BMSKEEP_EFCT);
}

const BmsEditorScan* bmsload_GetEditorScan(void) { return &bl.scan; }
int bmsload_GetLoadMode(void) { return bl.mode; }
const MapHeader* bmsload_GetHeader(void) { return &bl.header; }
const MapHeader* bmsload_GetLoadedMapHeader(void) { return &bl.loadedHeader; }
const BmsDeferred* bmsload_GetDeferred(void) { return &bl.deferred; }

const uint8_t* bmsload_GetKeptChunk(int which, uint32_t* size, uint32_t* version) {
    if (which < 0 || which >= BMSKEEP_COUNT || !bl.kept[which].present) {
        if (size) *size = 0;
        if (version) *version = 0;
        return nullptr;
    }
    if (size) *size = bl.kept[which].size;
    if (version) *version = bl.kept[which].version;
    return bl.kept[which].data;
}

int bmsload_GetKeptLightCount(void) { return bl.lightCount; }
const MapLightRecord* bmsload_GetKeptLight(int index) {
    return index >= 0 && index < bl.lightCount ? &bl.lights[index] : nullptr;
}
int bmsload_GetKeptSceneCount(void) { return bl.sceneCount; }
const MapScene* bmsload_GetKeptScene(int index) {
    return index >= 0 && index < bl.sceneCount ? &bl.scenes[index] : nullptr;
}
const MapScriptCounts* bmsload_GetScriptCounts(void) { return &bl.scriptCounts; }
int bmsload_HasScriptChunk(void) { return bl.scriptChunk; }
const MapTerrainSize* bmsload_GetTerrainSize(void) { return bl.terrainRead ? &bl.terrain : nullptr; }

const uint8_t* bmsload_GetStringTable(uint32_t* size) { return bmsload_GetKeptChunk(BMSKEEP_STBL, size, nullptr); }
const uint8_t* bmsload_GetAnimTable(uint32_t* size) { return bmsload_GetKeptChunk(BMSKEEP_ATBL, size, nullptr); }
const uint8_t* bmsload_GetSoundList(uint32_t* size) { return bmsload_GetKeptChunk(BMSKEEP_SNDL, size, nullptr); }

const char* bmsload_GetString(uint32_t id) {
    uint32_t size = 0;
    const uint8_t* list = bmsload_GetStringTable(&size);
    if (!list || id == 0) return nullptr;
    int count = bmsformat_CountIdTextList(list, size);
    for (int i = 0; i < count; i++) {
        uint32_t entry = 0;
        const char* text = nullptr;
        if (bmsformat_GetIdTextEntry(list, size, i, &entry, &text) && entry == id) return text;
    }
    return nullptr;
}

void bmsload_FreeStringTable(void) { FreeKept(BMSKEEP_STBL); }
void bmsload_FreeAnimTable(void) { FreeKept(BMSKEEP_ATBL); }

void bmsload_FreeScriptLists(void) {
    for (const ScriptList& list : kScriptLists) FreeKept(list.which);
    // A later map without script chunks must not run with these counts.
    ClearScriptCounts();
}

void bmsload_FreeKept(void) {
    for (int i = 0; i < BMSKEEP_COUNT; i++) FreeKept(i);
    ClearScriptCounts();
    bl.lightCount = 0;
    bl.sceneCount = 0;
    bl.terrainRead = 0;
    bl.terrain = MapTerrainSize{};
}

void bmsload_SetLanguageMapName(const char* name) {
    str_SafeCopy(bl.languageName, name ? name : "", sizeof bl.languageName);
}
