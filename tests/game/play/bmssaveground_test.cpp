// The map writer writes the ground the game built: the terrain module's
// heights, textures and water cells and the cost maps' base layers, so that
// a saved map loads back to the same ground and carries what changed in it
// since the load.
#include <sys/stat.h>

#include <cstring>

#include "game/play/gameloop.h"
#include "game/play/savegame.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbs.h"
#include "shared/world/terrain.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

// Everything of the ground the simulation reads, as one comparable record.
struct GroundCopy {
    std::vector<uint8_t> heights, textures, water, layers, regions;
    static GroundCopy Take() {
        GroundCopy g;
        const TerrainSize* t = terrain_GetSize();
        g.heights.assign(terrain_GetHeightMap(), terrain_GetHeightMap() + (t->width + 1) * (t->height + 1));
        g.textures.assign(terrain_GetTextureMap(), terrain_GetTextureMap() + t->width * t->height);
        for (int y = 0; y < TERRAIN_WATER_SIDE; y++)
            for (int x = 0; x < TERRAIN_WATER_SIDE; x++) {
                TerrainWaterCell c = terrain_GetWaterCell(x, y);
                const uint8_t* b = (const uint8_t*)&c;
                g.water.insert(g.water.end(), b, b + sizeof c);
            }
        CostMapContainer* c = costmapserver_Get();
        size_t cells = (size_t)c->width * c->height;
        for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR})
            for (int size : {COSTMAP_UNIT_NORMAL, COSTMAP_UNIT_LARGE}) {
                for (int kind : {COSTMAP_LAYER_BASE, COSTMAP_LAYER_MAP, COSTMAP_LAYER_FINAL})
                    if (const uint8_t* l = costmap_GetLayer(c, kind, set, size))
                        g.layers.insert(g.layers.end(), l, l + cells);
                const RegionMap* r = costmap_GetRegionMap(c, set, size);
                g.regions.insert(g.regions.end(), r->cells, r->cells + cells);
            }
        return g;
    }
    bool operator==(const GroundCopy&) const = default;
};

class SavedGroundTest : public SaveSetupTest {
protected:
    // Loads a map as the mission start does (regions labelled) and saves it.
    static bool LoadAndSave(const char* folder, const char* name, const char* saveAs, void (*change)(void) = nullptr) {
        // What a mission end does: the objects of the last load leave (their
        // ids would be taken, and the new ground would not hold their footprints).
        dcbs_RemoveAllDCBs();
        bmsload_SetMapFolder(folder);
        if (!bmsload_LoadMap(name, nullptr)) return false;
        costmapserver_RebuildRegions();
        if (change) change();
        gameloop_SetState(MAIN_STATE_MISSION);
        return savegame_SaveGame(saveAs) != 0;
    }
};

TEST_F(SavedGroundTest, LoadSaveLoadKeepsTheGround) {
    for (const char* map : {kSkirmish, kSaved}) {
        ASSERT_TRUE(LoadAndSave("maps", map, "SavedGames\\ground.bms")) << map << AllReports();
        GroundCopy first = GroundCopy::Take();
        std::vector<Chunk> saved = Split(ReadBytes("SavedGames/ground.bms"));
        std::vector<Chunk> original = MapChunks(map);
        // The demo maps' chunks are what the game builds from them.
        for (uint32_t id : {BMS_ID_HMAP, BMS_ID_TMAP, BMS_ID_COST, BMS_ID_CSKY}) {
            ASSERT_NE(Find(saved, id), nullptr);
            EXPECT_TRUE(Find(saved, id)->body == Find(original, id)->body) << map << " " << id;
        }
        ASSERT_TRUE(LoadAndSave("SavedGames", "ground.bms", "SavedGames\\again.bms")) << map << AllReports();
        EXPECT_TRUE(GroundCopy::Take() == first) << map;
        // Chunk for chunk the same, but for the simulation state: this load
        // reads the map without starting the mission, which is what puts
        // that state back.
        std::vector<Chunk> once = Split(ReadBytes("SavedGames/ground.bms"));
        std::vector<Chunk> twice = Split(ReadBytes("SavedGames/again.bms"));
        EXPECT_EQ(CountOf(once, BMS_ID_SIMS), 1) << map;
        EXPECT_EQ(CountOf(twice, BMS_ID_SIMS), 1) << map;
        std::erase_if(once, [](const Chunk& c) { return c.id == BMS_ID_SIMS; });
        std::erase_if(twice, [](const Chunk& c) { return c.id == BMS_ID_SIMS; });
        ASSERT_EQ(once.size(), twice.size()) << map;
        for (size_t i = 0; i < once.size(); i++) {
            EXPECT_EQ(once[i].id, twice[i].id) << map << " " << i;
            EXPECT_TRUE(once[i].body == twice[i].body) << map << " " << i;
        }
    }
}

// A height, a water cell and a cost cell changed after the load reach the
// file: the writer takes the built ground, not the bytes kept from the load.
void ChangeTheGround(void) {
    terrain_SetHeightByte(3, 4, 201);
    terrain_SetWaterCell(5, 6, 9.5f, 0x80112233u);
    CostMapContainer* c = costmapserver_Get();
    costmap_GetLayer(c, COSTMAP_LAYER_BASE, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL)[(7 << c->shift) + 8] = 77;
    costmap_GetLayer(c, COSTMAP_LAYER_BASE, COSTMAP_SET_AIR, COSTMAP_UNIT_NORMAL)[(9 << c->shift) + 10] = 99;
}

TEST_F(SavedGroundTest, TheWriterTakesTheBuiltGround) {
    ASSERT_TRUE(LoadAndSave("maps", kSkirmish, "SavedGames\\changed.bms", ChangeTheGround)) << AllReports();
    const int width = terrain_GetSize()->width, costWidth = costmapserver_Get()->width;
    std::vector<Chunk> saved = Split(ReadBytes("SavedGames/changed.bms"));
    EXPECT_EQ(Find(saved, BMS_ID_HMAP)->body[4 * (width + 1) + 3], 201);
    const uint8_t* water = Find(saved, BMS_ID_WCEL)->body.data() + (6 * TERRAIN_WATER_SIDE + 5) * 8;
    EXPECT_EQ(byteorder_GetF32(water), 9.5f);
    EXPECT_EQ(U32(water + 4), 0x80112233u);
    EXPECT_EQ(Find(saved, BMS_ID_COST)->body[7 * costWidth + 8], 77);
    EXPECT_EQ(Find(saved, BMS_ID_CSKY)->body[9 * costWidth + 10], 99);
    EXPECT_EQ(Find(saved, BMS_ID_WCEL)->version, 2u);
    EXPECT_EQ(Find(saved, BMS_ID_WCEL)->body.size(), (size_t)BMS_WATER_SIZE);
}

// A saved game keeps the strips the map's reading kept: a strip of more
// points than a strip holds is left out, the strips around it saved.
TEST_F(SavedGroundTest, ASavedGameKeepsTheStripsTheReadingKept) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    Chunk* strips = Find(chunks, BMS_ID_STRP);
    ASSERT_NE(strips, nullptr);
    strips->body = StripBytes({4, 101, 5});
    WriteBytes("maps/strips.bms", Join(chunks));
    ASSERT_TRUE(LoadAndSave("maps", "strips.bms", "SavedGames\\strips.bms")) << AllReports();
    std::vector<Chunk> file = Split(ReadBytes("SavedGames/strips.bms"));
    Chunk* saved = Find(file, BMS_ID_STRP);
    ASSERT_NE(saved, nullptr);
    MapStripHead heads[2];
    ASSERT_EQ(bmsformat_DecodeStrips(saved->body.data(), (uint32_t)saved->body.size(), heads, 2), 2);
    EXPECT_EQ(heads[0].pointCount, 4u);
    EXPECT_EQ(heads[1].pointCount, 5u);
}

}  // namespace
