// The demo maps' lights in the world's axes (x, y across the ground, z up):
// every sun shines downwards and from the west, so the slopes turned west are
// the sunlit ones, and every torch burns a little over the ground at its spot
// inside the map, where its range reaches the ground.
#include <cmath>
#include <string>

#include "shared/world/terrain.h"
#include "support/bms_fixture.h"

using namespace bmstest;

namespace {

TEST_F(BmsTest, DemoMapLightsShineDownOnTheGround) {
    for (const char* name : {"Twin Fords.bms", "Four Winds.bms", "Hallow Stones.bms", "Ember Hollow.bms"}) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(std::string(ORU_FIXTURES) + "/maps/" + name, std::string("maps/") + name,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(bmsload_LoadMap(name, nullptr)) << AllReports();
        const TerrainSize* s = terrain_GetSize();
        int suns = 0, torches = 0;
        for (const Chunk& c : MapChunks(name)) {
            if (c.id != BMS_ID_LGHT) continue;
            MapLightRecord light;
            ASSERT_TRUE(bmsformat_DecodeLight(c.body.data(), (uint32_t)c.body.size(), &light));
            if (light.kind == BMS_LIGHT_DIRECTIONAL) {
                suns++;
                const float* d = light.direction;
                EXPECT_LT(d[2], -0.5f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])) << "a sun shines down";
                EXPECT_GT(d[0], 0.0f) << "from the west";
            } else if (light.kind == BMS_LIGHT_POINT) {
                torches++;
                const float* p = light.position;
                ASSERT_GE(p[0], 0.0f);
                ASSERT_GE(p[1], 0.0f);
                ASSERT_LE(p[0], 2.0f * (float)s->width);
                ASSERT_LE(p[1], 2.0f * (float)s->height);
                float over = p[2] - terrain_GetHeight(p[0], p[1], 0);
                EXPECT_GT(over, 1.0f) << "a torch over the ground";
                EXPECT_LT(over, light.range) << "a torch whose light reaches the ground";
            }
        }
        EXPECT_EQ(suns, 1);
        EXPECT_LE(torches, 1);
    }
}

}  // namespace
