// The Kest class table and its texts (each card against its Kest's spells), the map folder walk of the quick
// mission screen, the campaign marker's pulse, and the preview's choice of
// background and of the model file's camera, and the camera that frames a
// hero whole when its file has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/campaign.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/preview.h"
#include "game/frontend/quickmission.h"
#include "platform/granny/granny.h"
#include "shared/core/text.h"
#include "shared/render/camera.h"
#include "shared/render/scene.h"
#include "shared/render/view.h"
#include "shared/world/modeldata.h"
#include "support/demo_texts.h"
#include "support/report_capture.h"
#include "support/tables_fixture.h"

namespace {

TEST(KestClass, TheTableHoldsEighteenRecordsAndNothingOutside) {
    EXPECT_EQ(frontend_GetKestClassInfo(-1), nullptr);
    EXPECT_EQ(frontend_GetKestClassInfo(18), nullptr);
    for (int i = 0; i < FRONTEND_KEST_CLASSES; i++) {
        const KestClassRecord* r = frontend_GetKestClassInfo(i);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(frontend_FindKestClassIndex(r->heroID), i);
        EXPECT_LE(r->grade, 2u);
    }
    struct Case {
        uint32_t hero;
        int index;
        uint32_t preview;
    } cases[] = {{335, 0, 954}, {963, 5, 963}, {238, 6, 946}, {47, 11, 47}, {364, 12, 364}, {994, 17, 994}};
    for (const Case& c : cases) {
        ASSERT_NE(frontend_FindKestClass(c.hero), nullptr) << c.hero;
        EXPECT_EQ(frontend_FindKestClassIndex(c.hero), c.index) << c.hero;
        EXPECT_EQ(frontend_FindKestClass(c.hero)->previewID, c.preview) << c.hero;
    }
    // An unknown hero has no record, but its index is a real record's.
    EXPECT_EQ(frontend_FindKestClass(12345), nullptr);
    EXPECT_EQ(frontend_FindKestClassIndex(12345), 0);
    EXPECT_EQ(frontend_FindKestClassIndex(0), 0);
}

TEST(KestClass, TheTextsAreEmptyWithoutTheTableAndFollowIt) {
    text_Shutdown();
    frontend_InitKestClassTexts();
    for (int i = 0; i < FRONTEND_KEST_CLASSES; i++) {
        EXPECT_STREQ(frontend_GetKestClassInfo(i)->textA, "") << i;
        EXPECT_STREQ(frontend_GetKestClassInfo(i)->textB, "") << i;
    }
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    frontend_InitKestClassTexts();
    EXPECT_STREQ(frontend_GetKestClassInfo(0)->textA, text_GetText(324));
    EXPECT_STREQ(frontend_GetKestClassInfo(0)->textB, text_GetText(325));
    EXPECT_STREQ(frontend_GetKestClassInfo(17)->textA, text_GetText(358));
    EXPECT_STREQ(frontend_GetKestClassInfo(17)->textB, text_GetText(359));
    // Unloading the table leaves no record pointing into it.
    text_Shutdown();
    frontend_InitKestClassTexts();
    EXPECT_STREQ(frontend_GetKestClassInfo(0)->textA, "");
}

// Each Kest's card against the demo tables: text A opens with its class's
// name, and the two texts together name every spell and the aura its
// definition carries, by the spell table's names, and no spell of another
// Kest it lacks; a card of a Kest with spells never says it has no magic.
class KestCards : public tabletest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        CopyDemoData();
        ASSERT_EQ(tabletest::LoadAll(), 1);
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        frontend_InitKestClassTexts();
    }
    void TearDown() override {
        text_Shutdown();
        frontend_InitKestClassTexts();
        TableTest::TearDown();
    }

    // The names of the spells a definition carries (its six specials and its aura).
    static std::vector<std::string> AbilitiesOf(const ObjDef* def) {
        std::vector<std::string> names;
        std::vector<int> ids(def->specialMegaID, def->specialMegaID + 6);
        ids.push_back(def->AuraMegaID);
        for (int id : ids) {
            const MegaSpell* m = id > 1 ? spells_GetMegaSpellByID(id) : nullptr;
            if (m) names.push_back(m->name);
        }
        return names;
    }
    // The name as a whole word (capitals as written), not inside a longer one.
    static bool Names(const std::string& card, const std::string& name) {
        for (size_t at = card.find(name); at != std::string::npos; at = card.find(name, at + 1)) {
            bool before = at == 0 || !isalpha((unsigned char)card[at - 1]);
            size_t end = at + name.size();
            bool after = end >= card.size() || !isalpha((unsigned char)card[end]);
            if (before && after) return true;
        }
        return false;
    }
};

TEST_F(KestCards, EachCardFitsItsClassAndNamesItsAbilities) {
    std::vector<std::string> every;
    for (int i = 0; i < FRONTEND_KEST_CLASSES; i++)
        for (const std::string& n : AbilitiesOf(objdef_GetObjDefByID((int)frontend_GetKestClassInfo(i)->heroID)))
            if (std::find(every.begin(), every.end(), n) == every.end()) every.push_back(n);
    ASSERT_GT(every.size(), 10u);
    for (int i = 0; i < FRONTEND_KEST_CLASSES; i++) {
        const KestClassRecord* r = frontend_GetKestClassInfo(i);
        const ObjDef* def = objdef_GetObjDefByID((int)r->heroID);
        ASSERT_NE(def, nullptr) << r->heroID;
        SCOPED_TRACE(def->name);
        std::string a = r->textA, card = a + " " + r->textB;
        std::string className = objdef_GetClassName(def->charclass);
        EXPECT_EQ(a.rfind(className + ":", 0), 0u) << "text A names the class: " << a;
        std::vector<std::string> has = AbilitiesOf(def);
        ASSERT_FALSE(has.empty());
        for (const std::string& n : has) EXPECT_TRUE(Names(card, n)) << "\"" << n << "\" missing from: " << card;
        for (const std::string& n : every) {
            bool held = std::find(has.begin(), has.end(), n) != has.end();
            EXPECT_TRUE(held || !Names(card, n)) << "\"" << n << "\" named but not held: " << card;
        }
        EXPECT_EQ(card.find("no magic"), std::string::npos) << card;
    }
}

TEST(QuickMissionFolders, TheWalkStaysUnderMapsAndNeverCutsAPath) {
    testsupport::ReportCapture reports;
    std::string longName(300, 'a');
    struct Case {
        const char* folder;
        std::string entry;
        int accepted;
        const char* after;
    } cases[] = {
        {"maps", "..", 1, "maps"},  // no "\": nothing above maps
        {"maps\\skirmish", "..", 1, "maps"},
        {"maps\\a\\b", "..", 1, "maps\\a"},
        {"maps", "skirmish", 1, "maps\\skirmish"},
        {"maps", "..\\..\\etc", 0, "maps"},
        {"maps", "../x", 0, "maps"},
        {"maps", "a\\b", 0, "maps"},
        {"maps", "c:x", 0, "maps"},
        {"maps", ".", 0, "maps"},
        {"maps", "", 0, "maps"},
        {"maps", longName, 0, "maps"},
        // "maps\\" and 254 characters are 259: they fit; one more would not.
        {"maps", std::string(255, 'b'), 0, "maps"},
        {"maps", std::string(254, 'b'), 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        char folder[QUICKMISSION_FOLDER_SIZE];
        strcpy(folder, c.folder);
        EXPECT_EQ(frontend_EnterMapFolder(folder, sizeof folder, c.entry.c_str()), c.accepted);
        if (c.after) {
            EXPECT_STREQ(folder, c.after);
        }
        EXPECT_LT(strlen(folder), sizeof folder);
        if (!c.accepted) {
            EXPECT_TRUE(testsupport::ReportCapture::SawAnyAtOrBelow(2));
        }
    }
}

TEST(CampaignMarker, TheCurrentMarkerPulsesBetween128And255) {
    struct Case {
        uint32_t ms, alpha;
    } cases[] = {{0, 255}, {10, 254}, {1270, 128}, {1280, 128}, {2540, 254}, {2550, 255}};
    for (const Case& c : cases) EXPECT_EQ(frontend_CampaignMarkerAlpha(c.ms), c.alpha) << c.ms;
    for (uint32_t ms = 0; ms < 6000; ms += 7) {
        uint32_t a = frontend_CampaignMarkerAlpha(ms);
        EXPECT_GE(a, 128u);
        EXPECT_LE(a, 255u);
    }
}

TEST(Preview, TheBackgroundFollowsTheMegaFaction) {
    const int expected[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {7, 0}};
    for (const auto& c : expected) EXPECT_EQ(frontend_PreviewBackgroundIndex(c[0]), c[1]) << c[0];
}

// A model file in memory with the given objects, each at its own place.
struct FakeFile {
    granny_model models[2];
    granny_model* list[2];
    granny_file_info info;
    FakeFile(const char* first, float x, const char* second = nullptr) : models{}, list{}, info{} {
        models[0].Name = first;
        models[0].InitialPlacement.Position[0] = x;
        models[0].InitialPlacement.Position[2] = 150.0f;
        models[1].Name = second;
        list[0] = &models[0];
        list[1] = &models[1];
        info.ModelCount = second ? 2 : 1;
        info.Models = list;
    }
};

TEST(Preview, TheModelsCamera2ReplacesTheScenesCamera) {
    Scene* scene = Scene_Create("KestScene");
    ASSERT_NE(scene, nullptr);
    FakeFile first("camera2", 10.0f);
    ASSERT_EQ(frontend_TakePreviewCamera(scene, &first.info), 1);
    EXPECT_EQ(Scene_GetCameraCount(scene), 1);
    Camera* active = Scene_GetActiveCamera(scene);
    ASSERT_NE(active, nullptr);
    EXPECT_FLOAT_EQ(camera_GetPosition(active)[0], 10.0f);
    EXPECT_STREQ(active->name, "kestcam");
    camera_Release(active);

    FakeFile second("body", 0.0f, "camera2");
    second.models[1].InitialPlacement.Position[0] = 20.0f;
    ASSERT_EQ(frontend_TakePreviewCamera(scene, &second.info), 1);
    EXPECT_EQ(Scene_GetCameraCount(scene), 1) << "the old camera is removed, not stacked";
    active = Scene_GetActiveCamera(scene);
    EXPECT_FLOAT_EQ(camera_GetPosition(active)[0], 20.0f);
    camera_Release(active);

    // A model without "camera2", no file or no scene keeps the camera there is.
    FakeFile none("camera1", 99.0f);
    EXPECT_EQ(frontend_TakePreviewCamera(scene, &none.info), 0);
    EXPECT_EQ(frontend_TakePreviewCamera(scene, nullptr), 0);
    EXPECT_EQ(frontend_TakePreviewCamera(nullptr, &first.info), 0);
    active = Scene_GetActiveCamera(scene);
    EXPECT_FLOAT_EQ(camera_GetPosition(active)[0], 20.0f);
    camera_Release(active);
    Scene_Release(scene);
}

// A camera file object placed by its bone alone (a placement of zeros)
// stands where the bone is, and it looks at the hero's axis: a camera
// copied at the origin would stand inside the hero.
TEST(Preview, ACamera2PlacedByItsBoneStandsThereAndLooksAtTheHero) {
    Scene* scene = Scene_Create("KestScene");
    ASSERT_NE(scene, nullptr);
    granny_bone bone = {};
    bone.LocalTransform.Position[1] = -300.0f;
    bone.LocalTransform.Position[2] = 120.0f;
    granny_skeleton skeleton = {};
    skeleton.BoneCount = 1;
    skeleton.Bones = &bone;
    FakeFile file("camera2", 0.0f);
    file.models[0].InitialPlacement.Position[2] = 0.0f;
    file.models[0].Skeleton = &skeleton;
    ASSERT_EQ(frontend_TakePreviewCamera(scene, &file.info), 1);
    Camera* active = Scene_GetActiveCamera(scene);
    ASSERT_NE(active, nullptr);
    EXPECT_FLOAT_EQ(camera_GetPosition(active)[1], -300.0f);
    EXPECT_FLOAT_EQ(camera_GetPosition(active)[2], 120.0f);
    View view;
    view_InitFromCamera(&view, 0, 0, 224, 280, active);
    const float onAxis[3] = {0.0f, 0.0f, 120.0f};
    float at[3];
    ASSERT_TRUE(view_ProjectToScreen(&view, at, onAxis)) << "the hero's axis is seen, not cut by the planes";
    EXPECT_NEAR(at[0], 112.0f, 2.0f);
    EXPECT_NEAR(at[1], 140.0f, 2.0f);
    camera_Release(active);
    Scene_Release(scene);
}

// The whole hero shows, head above feet, filling most of the control's
// height; without geometry or a scene nothing changes.
TEST(Preview, AHeroWithoutACameraIsFramedWhole) {
    struct Case {
        float low, high, radius;
    } cases[] = {{0.0f, 190.0f, 195.0f}, {0.0f, 60.0f, 62.0f}, {-20.0f, 300.0f, 310.0f}};
    for (const Case& c : cases) {
        Scene* scene = Scene_Create("KestScene");
        ASSERT_NE(scene, nullptr);
        ModelDataLevel level = {};
        level.heightRange[0] = c.low;
        level.heightRange[1] = c.high;
        level.radius = c.radius;
        ModelData data = {};
        data.level = &level;
        data.levelCount = 1;
        ASSERT_EQ(frontend_FrameHeroCamera(scene, &data), 1);
        Camera* camera = Scene_GetActiveCamera(scene);
        ASSERT_NE(camera, nullptr);
        EXPECT_STREQ(camera->name, "kestcam");
        View view;
        view_InitFromCamera(&view, 0, 0, 224, 280, camera);
        const float feet[3] = {0.0f, 0.0f, c.low}, head[3] = {0.0f, 0.0f, c.high};
        float f[3], h[3];
        ASSERT_TRUE(view_ProjectToScreen(&view, f, feet)) << c.high;
        ASSERT_TRUE(view_ProjectToScreen(&view, h, head)) << c.high;
        EXPECT_LT(h[1], f[1]) << "the head is drawn above the feet";
        EXPECT_GT(f[1] - h[1], 280.0f * 0.6f) << c.high;
        EXPECT_NEAR((f[0] + h[0]) / 2.0f, 112.0f, 224.0f * 0.15f) << "the hero stands in the middle";
        EXPECT_NEAR((f[1] + h[1]) / 2.0f, 140.0f, 280.0f * 0.15f);
        camera_Release(camera);
        EXPECT_EQ(frontend_FrameHeroCamera(scene, nullptr), 0);
        ModelData bare = {};
        EXPECT_EQ(frontend_FrameHeroCamera(scene, &bare), 0);
        EXPECT_EQ(frontend_FrameHeroCamera(nullptr, &data), 0);
        EXPECT_EQ(Scene_GetCameraCount(scene), 1);
        Scene_Release(scene);
    }
}

// The materials light the hero from the current scene: the preview scene
// brings a sun and an ambient light of its own, once however often the
// preview starts.
TEST(Preview, TheSceneHasLightsOfItsOwn) {
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(frontend_InitPreview(), 1);
        ASSERT_EQ(frontend_InitPreview(), 1);
        Scene* scene = frontend_GetPreviewScene();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(Scene_GetLightCountOfKind(scene, LIGHT_DIRECTIONAL), 1) << round;
        EXPECT_EQ(Scene_GetLightCountOfKind(scene, LIGHT_AMBIENT), 1) << round;
        EXPECT_NE(Scene_GetAmbientColor(scene), 0u);
        frontend_ShutdownPreview();
        EXPECT_EQ(frontend_GetPreviewScene(), nullptr);
    }
}

}  // namespace
