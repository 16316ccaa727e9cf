// The editor's light list: the order after a removal, the aim made from yaw
// and pitch (as stored maps have it), the list lines, the cut description,
// the custom colours' grey ramp, and the lights a read map drops because no
// scene shines with them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/lightlist.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "editor/undo.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

// Checks the editor's light list against a live 64 by 64 map, looking at both the editor records
// and the engine lights they point to. The fixture brings the terrain module up for a test and
// down after it, so list changes do not carry over from one test to the next. Tests that need
// exact contents clear the list first, then create lights with ids of their own and compare order,
// direction, text or colour sums. The last test also sends the list through a saved map file and
// back.
void NoPause(unsigned) {}

class LightListTest : public ::testing::Test {
protected:
    // Report capture starts before the terrain module and stops after its shutdown, so reports
    // from either end are caught. A failed assertion here skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
    }
    void TearDown() override {
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Ids in list order, so one comparison checks both which lights remain and where they sit.
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        for (int i = 0; i < lightlist_GetCount(); i++) ids.push_back(lightlist_GetAt(i)->light->id);
        return ids;
    }
};

// Removal does not shift the later entries down: with 3001 to 3004, taking out index 1 puts 3004
// there and leaves 3003 at index 2. An index kept across a removal may therefore name another
// light.
TEST_F(LightListTest, RemovingTheSecondOfFourMovesTheLastIntoItsPlace) {
    lightlist_Clear();
    for (uint32_t id = 1; id <= 4; id++) ASSERT_NE(lightlist_CreateEditorLight(LIGHT_POINT, 3000 + id), nullptr);
    EditorLight* second = lightlist_GetAt(1);
    lightlist_RemoveLight(second);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3001, 3004, 3003}));
    // The engine lights stay at the same indices.
    for (int i = 0; i < lightlist_GetCount(); i++) {
        // The engine light fetched here is released at the end of the pass, after its last use.
        Light* light = lightlist_GetEngineLightAt(i);
        EXPECT_EQ(light, lightlist_GetAt(i)->light);
        EXPECT_EQ(lightlist_IndexOfEngineLight(light), i);
        light_Release(light);
    }
    lightlist_RemoveAt(7);  // beyond the count: nothing
    lightlist_RemoveLight(nullptr);
    EXPECT_EQ(lightlist_GetCount(), 3);
    EXPECT_EQ(lightlist_GetAt(3), nullptr);
}

// The direction is (cos yaw, sin yaw, sin pitch), normalised. Yaw 90 with pitch 90 gives (0, 1,
// 1), scaled to (0, 0.7071, 0.7071), where a true spherical aim would point straight up.
TEST_F(LightListTest, ALightIsAimedFromYawAndPitchWithoutTheCosineOfPitch) {
    EditorLight* e = lightlist_CreateEditorLight(LIGHT_DIRECTIONAL, 3100);
    ASSERT_NE(e, nullptr);
    // Copied before the angles are read, to show that reading the 45 and -45 defaults does not
    // re-aim the light.
    const float given[3] = {e->light->direction[0], e->light->direction[1], e->light->direction[2]};
    EXPECT_EQ(lightlist_GetYaw(e), 45.0f);
    EXPECT_EQ(lightlist_GetPitch(e), -45.0f);
    EXPECT_EQ(lightlist_GetRoll(e), 0.0f);
    for (int i = 0; i < 3; i++) EXPECT_EQ(e->light->direction[i], given[i]) << "never aimed";

    struct Case {
        float yaw, pitch, x, y, z;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {90.0f, 90.0f, 0.0f, 0.70710678f, 0.70710678f},
        {180.0f, -30.0f, -0.89442719f, 0.0f, -0.4472136f},  // (-1, 0, -0.5) normalised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch);
        lightlist_SetYaw(e, c.yaw);
        lightlist_SetPitch(e, c.pitch);
        EXPECT_NEAR(e->light->direction[0], c.x, 1e-5);
        EXPECT_NEAR(e->light->direction[1], c.y, 1e-5);
        EXPECT_NEAR(e->light->direction[2], c.z, 1e-5);
    }
    // Either angle alone aims from both.
    lightlist_SetYaw(e, 0.0f);
    // Pitch is still -30 from the last case, so yaw 0 gives (1, 0, -0.5) before normalising.
    EXPECT_NEAR(e->light->direction[0], 0.89442719f, 1e-5);
    EXPECT_NEAR(e->light->direction[2], -0.4472136f, 1e-5);
}

TEST_F(LightListTest, ListLinesNameTheDescriptionAndTheKind) {
    lightlist_Clear();
    EditorLight* point = lightlist_CreateEditorLight(LIGHT_POINT, 3200);
    EditorLight* spot = lightlist_CreateEditorLight(LIGHT_SPOT, 3201);
    ASSERT_TRUE(point && spot);
    lightlist_SetDesc(point, "Torch");
    char line[64];
    lightlist_FormatListText(point, line, sizeof line);
    EXPECT_STREQ(line, "Torch (Point)");
    lightlist_FormatListText(spot, line, sizeof line);
    EXPECT_STREQ(line, "(No Description) (Spot)");
    EXPECT_EQ(lightlist_GetDesc(spot), nullptr);
    EXPECT_STREQ(lightlist_GetTypeName(spot), "Spot");

    const std::string longText(200, 'd');
    // A description keeps at most 127 characters; the rest of the 200 are dropped.
    lightlist_SetDesc(point, longText.c_str());
    EXPECT_EQ(std::string(lightlist_GetDesc(point)), longText.substr(0, 127));
    lightlist_FormatListText(point, line, 8);  // a short buffer is cut, never overrun
    EXPECT_STREQ(line, "ddddddd");
}

TEST_F(LightListTest, AClearEmptiesTheListAndGivesTheCustomColoursTheirGreyRamp) {
    // Slot 5 gets a colour off the ramp, so the clear has something to overwrite. Valid slots run
    // from 0 to 15.
    ASSERT_TRUE(lightlist_SetCustomColor(0x00123456u, 5));
    EXPECT_FALSE(lightlist_SetCustomColor(1, 16));
    EXPECT_FALSE(lightlist_SetCustomColor(1, -1));
    lightlist_Clear();
    EXPECT_EQ(lightlist_GetCount(), 0);
    for (int i = 0; i < LIGHTLIST_CUSTOM_COLOURS; i++)
        EXPECT_EQ(lightlist_GetCustomColors()[i], 0x101010u * (uint32_t)i);
    EXPECT_EQ(lightlist_GetCustomColors()[15], 0xF0F0F0u);
}

TEST_F(LightListTest, AmbientSumAndKindsAreReadFromTheList) {
    lightlist_Clear();
    EXPECT_FALSE(lightlist_HasAmbient());
    for (int i = 0; i < 2; i++) {
        EditorLight* e = lightlist_CreateEditorLight(LIGHT_AMBIENT, 3300 + (uint32_t)i);
        ASSERT_NE(e, nullptr);
        e->light->ambient[0] = 0.8f;  // two of them saturate red
        e->light->ambient[1] = 0.25f;
        e->light->ambient[2] = 0.0f;
    }
    EXPECT_TRUE(lightlist_HasAmbient());
    EXPECT_FALSE(lightlist_HasDirectional());
    // Channels become bytes before they are added: 0.25 * 255 is cut to 63, and twice 63 is 0x7E,
    // while adding first would give 0x7F. Red is 204 + 204, held at 0xFF.
    EXPECT_EQ(lightlist_GetAmbientSum(), 0xFF7E00u);
}

TEST_F(LightListTest, AMapReadDropsTheLightsNoSceneShinesWith) {
    if (!editortest::LoadDefinitions()) GTEST_SKIP() << "no demo definitions";
    // Counted before the loose light is added, as the new map's own lights must survive the
    // reading.
    const int defaults = lightlist_GetCount();
    EditorLight* loose = lightlist_CreateEditorLight(LIGHT_POINT, 3400);
    ASSERT_NE(loose, nullptr);
    lightlist_SetDesc(loose, "Loose");
    testsupport::TempFolder folder("lightlist");
    const std::string path = folder / "m.lxt";
    ASSERT_TRUE(terr_WriteLxt(path.c_str(), 0));
    ASSERT_TRUE(terr_OpenMap(path.c_str(), nullptr));
    EXPECT_EQ(lightlist_GetCount(), defaults);
    // The count alone would also match if a default light had been dropped in place of 3400.
    for (uint32_t id : Ids()) EXPECT_NE(id, 3400u);
    Light* found = lightmgr_FindLight(3400);
    EXPECT_EQ(found, nullptr) << "purged from the light manager too";
    light_Release(found);
}

}  // namespace
