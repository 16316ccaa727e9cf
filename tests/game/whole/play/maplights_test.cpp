// The map's lights and scenes: made live at mission start (the light manager
// and the current scene), written back from the live ones by a saved game,
// and gone again at mission end.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/play/gameloop.h"
#include "game/play/savegame.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"
#include "support/mission_fixture.h"

namespace {

class MapLightsTest : public missiontest::MissionTest {};

std::vector<uint32_t> SortedIds(const MapScene* scene) {
    std::vector<uint32_t> ids(scene->lightIds, scene->lightIds + scene->lightCount);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(MapLightsTest, LightsAndScenesSurviveLoadStartAndSave) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    std::vector<MapLightRecord> lights;
    for (int i = 0; i < bmsload_GetKeptLightCount(); i++) lights.push_back(*bmsload_GetKeptLight(i));
    ASSERT_EQ(bmsload_GetKeptSceneCount(), 1);
    MapScene scene = *bmsload_GetKeptScene(0);
    ASSERT_GT(lights.size(), 0u);

    // Live: the map's scene is current and holds the map's lights.
    Scene* current = Scene_GetCurrent();
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(Scene_GetName(current), scene.name);
    EXPECT_EQ(Scene_GetLightCount(current), (int)scene.lightCount);
    for (const MapLightRecord& r : lights) {
        Light* light = lightmgr_FindLight(r.id);
        ASSERT_NE(light, nullptr) << r.id;
        EXPECT_EQ(light->kind, r.kind);
        EXPECT_EQ(light->position[0], r.position[0]);
        if (r.kind == BMS_LIGHT_AMBIENT) {
            EXPECT_EQ(Scene_GetAmbientColor(current), r.ambient & 0xFFFFFFu) << "the one ambient light's colour";
        }
        light_Release(light);
    }
    Scene_Release(current);

    mkdir("SavedGames", 0755);
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\lights.bms")) << AllReports();
    mission_EndMission();
    gameloop_UpdateState();
    EXPECT_EQ(Scene_GetStackDepth(), 0);
    EXPECT_EQ(lightmgr_GetLightCount(), 0) << "mission end purged the map's lights";

    // The saved game carries the same lights and scene, field for field.
    bmsload_SetMapFolder("SavedGames");
    ASSERT_TRUE(bmsload_LoadMap("lights.bms", nullptr)) << AllReports();
    ASSERT_EQ(bmsload_GetKeptLightCount(), (int)lights.size());
    for (const MapLightRecord& r : lights) {
        const MapLightRecord* back = nullptr;
        for (int i = 0; i < bmsload_GetKeptLightCount(); i++)
            if (bmsload_GetKeptLight(i)->id == r.id) back = bmsload_GetKeptLight(i);
        ASSERT_NE(back, nullptr) << r.id;
        EXPECT_EQ(memcmp(back, &r, sizeof r), 0) << "light " << r.id;
    }
    ASSERT_EQ(bmsload_GetKeptSceneCount(), 1);
    EXPECT_STREQ(bmsload_GetKeptScene(0)->name, scene.name);
    EXPECT_EQ(SortedIds(bmsload_GetKeptScene(0)), SortedIds(&scene));
}

}  // namespace
