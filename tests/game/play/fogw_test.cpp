// The fog chunk of saved games: the reader hands it to the fog of war, the
// writer writes the live fog back, and a fog map that does not fit the map
// is refused with a report while the rest of the file is still read.
#include <string>
#include <vector>

#include "game/sim/fow.h"
#include "shared/world/terrain.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

// A 40 x 24 tile map: powers of two 64 x 32, a fog map of 128 x 64 cells.
constexpr int kFogW = 128, kFogH = 64;

class FogwTest : public BmsTest {
protected:
    void SetUp() override {
        BmsTest::SetUp();
        ASSERT_TRUE(fow_Init());
    }
    void TearDown() override {
        fow_FreeMap();
        terrain_Free();
        BmsTest::TearDown();
    }

    static std::vector<uint8_t> Pattern() {
        std::vector<uint8_t> bytes(fow_BufferSize(kFogW, kFogH));
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 7 + i / 251);
        return bytes;
    }
    static std::vector<uint8_t> LiveFog() {
        uint32_t size = 0;
        const uint8_t* map = fow_GetMap(&size);
        return map ? std::vector<uint8_t>(map, map + size) : std::vector<uint8_t>();
    }
    // A saved game of the test map with nothing handed over but the header,
    // written while the fog holds what it holds.
    static void SaveGame(const char* name) {
        MapHeader h{};
        h.width = 40;
        h.height = 24;
        bmssave_SetHeader(&h);
        ASSERT_TRUE(bmssave_SaveBMS((std::string("maps/") + name).c_str(), nullptr, 1)) << AllReports();
    }
};

TEST_F(FogwTest, LoadSaveLoadKeepsTheFogBytes) {
    ASSERT_TRUE(terrain_Allocate(40, 24));
    const std::vector<uint8_t> fog = Pattern();
    ASSERT_TRUE(fow_RestoreMap(fog.data(), (uint32_t)fog.size()));
    SaveGame("first.bms");
    std::vector<Chunk> chunks = MapChunks("first.bms");
    ASSERT_NE(Find(chunks, BMS_ID_FOGW), nullptr);
    EXPECT_EQ(Find(chunks, BMS_ID_FOGW)->body, fog);

    // A fog map of another mission's size is replaced by the loaded one.
    fow_FreeMap();
    terrain_Free();
    ASSERT_TRUE(fow_CreateMap(16, 16));
    ClearReports();
    ASSERT_TRUE(bmsload_LoadMap("first.bms", nullptr)) << AllReports();
    EXPECT_EQ(LiveFog(), fog);
    int w = 0, h = 0;
    fow_GetMapSize(&w, &h);
    EXPECT_EQ(w, kFogW);
    EXPECT_EQ(h, kFogH);

    // The live fog, changed since, is what the next save writes.
    fow_UpdateAll(FOW_NEVER_SEEN);
    fow_RevealCircle(10.0f, 10.0f, 3, FOW_SEEN);
    const std::vector<uint8_t> changed = LiveFog();
    ASSERT_NE(changed, fog);
    SaveGame("second.bms");
    fow_FreeMap();
    ASSERT_TRUE(bmsload_LoadMap("second.bms", nullptr)) << AllReports();
    EXPECT_EQ(LiveFog(), changed);
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

TEST_F(FogwTest, AFogMapThatDoesNotFitIsRefusedAndTheRestRead) {
    ASSERT_TRUE(terrain_Allocate(40, 24));
    const std::vector<uint8_t> fog = Pattern();
    ASSERT_TRUE(fow_RestoreMap(fog.data(), (uint32_t)fog.size()));
    SaveGame("good.bms");
    struct Case {
        const char* what;
        void (*edit)(std::vector<Chunk>&);
    } cases[] = {
        {"one byte short", [](std::vector<Chunk>& c) { Find(c, BMS_ID_FOGW)->body.pop_back(); }},
        {"one byte over", [](std::vector<Chunk>& c) { Find(c, BMS_ID_FOGW)->body.push_back(1); }},
        {"the map's cells without guard rows",
         [](std::vector<Chunk>& c) { Find(c, BMS_ID_FOGW)->body.resize(kFogW * kFogH); }},
        {"a fog map of another terrain size",
         [](std::vector<Chunk>& c) { Find(c, BMS_ID_FOGW)->body.resize(fow_BufferSize(2 * kFogW, kFogH)); }},
        {"before the terrain size",
         [](std::vector<Chunk>& c) {
             Chunk fogw = *Find(c, BMS_ID_FOGW);
             for (size_t i = 0; i < c.size(); i++)
                 if (c[i].id == BMS_ID_FOGW) c.erase(c.begin() + (long)i);
             for (size_t i = 0; i < c.size(); i++)
                 if (c[i].id == BMS_ID_GEN) {
                     c.insert(c.begin() + (long)i, fogw);
                     break;
                 }
         }},
    };
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = MapChunks("good.bms");
        c.edit(chunks);
        fow_FreeMap();
        ClearReports();
        EXPECT_TRUE(LoadChunks(chunks)) << c.what << "\n" << AllReports();
        EXPECT_TRUE(Saw("Fog map of", ERROR_LEVEL_WARNING)) << c.what << "\n" << AllReports();
        EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << c.what;
        // Nothing of it reached the fog or the kept chunks; the chunks after it were read.
        EXPECT_FALSE(fow_IsMapCreated()) << c.what;
        EXPECT_EQ(bmsload_GetKeptChunk(BMSKEEP_FOGW, nullptr, nullptr), nullptr) << c.what;
        EXPECT_NE(bmsload_GetKeptChunk(BMSKEEP_MOTS, nullptr, nullptr), nullptr) << c.what;
    }
    // An empty chunk is a save without a fog map: nothing to apply, nothing to report.
    std::vector<Chunk> chunks = MapChunks("good.bms");
    Find(chunks, BMS_ID_FOGW)->body.clear();
    ClearReports();
    EXPECT_TRUE(LoadChunks(chunks)) << AllReports();
    EXPECT_FALSE(fow_IsMapCreated());
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

}  // namespace
