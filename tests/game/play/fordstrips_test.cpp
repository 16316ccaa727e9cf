// Twin Fords' river strips as the map carries them: read from the kept strip
// chunk they meet at the fords and run one-sided along the lake, and reading
// them changes neither what the map's objects become nor the water types the
// cost maps are made from.
#include <cstdlib>
#include <vector>

#include "game/sim/dcbs.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

const float* At(const float* row, int i) { return row + 4 * i; }

// Each placed object's definition after a load (a random hero becomes one drawn
// with the C library's rand).
std::vector<int> Definitions(const std::vector<Chunk>& chunks) {
    std::vector<int> defs;
    for (const Chunk& c : chunks) {
        if (c.id != BMS_ID_DCBE) continue;
        DCB* object = dcbs_GetDCBByID((int)U32(c.body.data() + 4));
        defs.push_back(object ? object->def->id : -1);
    }
    return defs;
}

std::vector<int> WaterTypes() {
    std::vector<int> types;
    const TerrainSize* s = terrain_GetSize();
    for (int y = 0; y < 2 * s->height; y++)
        for (int x = 0; x < 2 * s->width; x++) types.push_back(terrain_GetWaterType(x, y));
    return types;
}

TEST_F(BmsTest, TwinFordsStripsMeetAtTheFordsAndChangeNothingTheGameReads) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    dcbs_RemoveAllDCBs();
    dcbs_ResetIDs();
    srand(7);
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr)) << AllReports();
    std::vector<int> before = Definitions(chunks);
    std::vector<int> typesBefore = WaterTypes();
    uint32_t size = 0;
    const uint8_t* bytes = bmsload_GetKeptChunk(BMSKEEP_STRP, &size, nullptr);
    ASSERT_NE(bytes, nullptr);
    std::vector<uint8_t> strp(bytes, bytes + size);

    // The strips read before the objects, from the same start of the C library's stream.
    dcbs_RemoveAllDCBs();
    dcbs_ResetIDs();
    strip_InitTable();
    srand(7);
    ASSERT_EQ(strip_ReadChunk(strp.data(), (uint32_t)strp.size()), 4);
    ASSERT_TRUE(bmsload_LoadMap(kSkirmish, nullptr)) << AllReports();
    EXPECT_EQ(Definitions(chunks), before);
    EXPECT_EQ(WaterTypes(), typesBefore);

    // Three river strips, each ending where the next begins, at a ford.
    int last = STRIP_ROW_POINTS - 1;
    for (int s = 0; s < 2; s++) {
        const Strip* a = strip_Get(s);
        const Strip* b = strip_Get(s + 1);
        const BSplineControlPoint& end = a->spline.points[a->spline.count - 1];
        const BSplineControlPoint& start = b->spline.points[0];
        EXPECT_EQ(end.x, start.x) << s;
        EXPECT_EQ(end.y, start.y) << s;
        TerrainWaterCell cell = terrain_GetWaterCell((int)(end.x / 2.0f), (int)(end.y / 2.0f));
        EXPECT_LT(terrain_GetHeight(end.x, end.y, 0), cell.level) << s;         // in the water
        EXPECT_GT(terrain_GetHeight(end.x, end.y, 0), cell.level - 1.0f) << s;  // but shallow: a ford
        EXPECT_EQ(terrain_GetWaterType((int)end.x, (int)end.y), TERRAIN_TYPE_SHALLOW_WATER) << s;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(At(a->left, last)[k], At(b->left, 0)[k]) << s;
            EXPECT_EQ(At(a->right, last)[k], At(b->right, 0)[k]) << s;
        }
    }
    // The lake's strip is one-sided along its shore.
    const Strip* lake = strip_Get(3);
    EXPECT_TRUE(lake->flags & STRIP_ONE_SIDED);
    for (int i = 0; i < lake->pointCount; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(At(lake->left, i)[k], At(lake->centre, i)[k]) << i;
    strip_MissionEnd();
    EXPECT_EQ(strip_CountInUse(), 0);
}

}  // namespace
