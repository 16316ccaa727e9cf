// The Kest select screen over real maps and the object tables: the map's
// objects decide whether the faction box and the next-Kest button show, the
// three named-hero maps show their hero, the preview hero changes only for a
// definition that exists, and every Kest is named as a person reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "game/frontend/kestclass.h"
#include "game/frontend/kestselect.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/preview.h"
#include "game/play/missionsetup.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbspreview.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinutil.h"
#include "shared/data/desc.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "support/bms_fixture.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace {

using namespace bmstest;

class KestSelect : public BmsTest {
protected:
    void SetUp() override {
        BmsTest::SetUp();
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        ASSERT_EQ(playerprofile_LoadAllProfiles(), 1);
        frontend_InitPreview();
        RWinDesc desc = {};
        desc.width = 800;
        desc.height = 600;
        desc.globalId = KESTSELECT_SELECT_GLOBAL_ID;
        desc.proc = frontend_KestSelectProc;
        screen = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        ASSERT_NE(screen, nullptr);
        ClearReports();
    }
    void TearDown() override {
        frontend_ShutdownPreview();
        frontend_FreeMissionList();
        rwin_Shutdown();
        *missionsetup_Edit() = MissionSetup{};
        BmsTest::TearDown();
    }
    // A map (the demo skirmish map under another name when there is none),
    // listed as the quick mission screen lists it.
    void Choose(const char* name) {
        if (!std::filesystem::exists(std::string("maps/") + name))
            std::filesystem::copy_file(std::string("maps/") + kSkirmish, std::string("maps/") + name);
        frontend_ReadMissionList("maps");
        missionsetup_SetMissionFile(name, "maps");
        rwin_ShowWindow(screen, RWIN_SHOW);
    }
    bool Shown(int id) { return rwin_IsShown(rwin_GetChildByID(screen, id)); }
    int PreviewHero() {
        const DCB* hero = frontend_GetPreviewHero();
        return hero ? hero->def->id : 0;
    }
    RWin* screen = nullptr;
};

// The demo skirmish map places a hero placeholder for the player; without
// its placed objects nothing can be chosen.
TEST_F(KestSelect, TheMapsObjectsDecideWhatCanBeChosen) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    std::vector<Chunk> bare;
    for (const Chunk& c : chunks)
        if (c.id != BMS_ID_DCBE) bare.push_back(c);
    ASSERT_LT(bare.size(), chunks.size());
    WriteBytes("maps/Bare.bms", Join(bare));
    struct Case {
        const char* map;
        int kestChoice;
    } cases[] = {{kSkirmish, 1}, {"Bare.bms", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        rwin_ShowWindow(screen, RWIN_HIDE);
        Choose(c.map);
        const KestSelectScan* scan = frontend_GetKestSelectScan();
        ASSERT_EQ(scan->mapFound, 1) << AllReports();
        EXPECT_EQ(scan->kestChoice, c.kestChoice);
        EXPECT_EQ(scan->factionChoice, 0);
        EXPECT_FALSE(Shown(KESTSELECT_FACTION));
        EXPECT_EQ(Shown(KESTSELECT_NEXT), c.kestChoice == 1);
        EXPECT_EQ(PreviewHero(), playerprofile_GetQuickMissionKest());
        EXPECT_STRNE(rwin_GetChildByID(screen, KESTSELECT_NAME)->text, "");
    }
}

TEST_F(KestSelect, TheNamedHeroMapsShowTheirHeroWhateverTheScanChose) {
    struct Case {
        const char* map;
        int hero;
    } cases[] = {{"Ouvra.bms", 47}, {"NAVERIL.BMS", 994}, {"Ithmara.bms", 963}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        rwin_ShowWindow(screen, RWIN_HIDE);
        Choose(c.map);
        EXPECT_EQ(PreviewHero(), c.hero);
        EXPECT_FALSE(Shown(KESTSELECT_FACTION));
        EXPECT_FALSE(Shown(KESTSELECT_NEXT));
        EXPECT_NE(playerprofile_GetQuickMissionKest(), c.hero) << "the profile keeps the scan's Kest";
    }
}

TEST_F(KestSelect, AMapMissingFromTheListLeavesThePanelAsItWas) {
    frontend_SetPreviewModel(238);
    frontend_ReadMissionList("maps");
    missionsetup_SetMissionFile("Gone.bms", "maps");
    rwin_ShowWindow(screen, RWIN_SHOW);
    EXPECT_EQ(frontend_GetKestSelectScan()->mapFound, 0);
    EXPECT_EQ(PreviewHero(), 238);
    EXPECT_FALSE(screen->flags & RWF_SLIDING) << "shown without its slide";
}

TEST_F(KestSelect, ThePreviewChangesOnlyForADefinitionThatExists) {
    frontend_SetPreviewModel(335);
    ASSERT_EQ(PreviewHero(), 335);
    const DCB* before = frontend_GetPreviewHero();
    char name[sizeof before->extra->name];
    strcpy(name, before->extra->name);
    for (int id : {0, 99999, -5}) {
        frontend_SetPreviewModel(id);
        EXPECT_EQ(PreviewHero(), 335) << id;
        EXPECT_STREQ(frontend_GetPreviewHero()->extra->name, name) << id;
    }
    frontend_SetPreviewModel(238);
    EXPECT_EQ(PreviewHero(), 238);
    dcbs_ResetPreviewDCB(frontend_GetPreviewDCB());  // leaving the front end strips it
    frontend_SetPreviewModel(238);
    EXPECT_EQ(PreviewHero(), 238) << "the next call builds it again";
}

// A left-button drag across the preview control turns the hero a 256th of
// a turn per pixel, also while the pointer has left the control (it holds
// the capture); the release ends the drag. A new hero faces the camera
// again; the same hero keeps its turn.
TEST_F(KestSelect, ADragAcrossThePreviewTurnsTheHero) {
    RWin* preview = rwin_GetChildByID(screen, KESTSELECT_PREVIEW);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->proc, frontend_ModelPreviewProc);
    // No hero yet: a press takes nothing.
    rwin_SendMessage(preview, RWM_LBUTTONDOWN, 0, rwin_PackPoint(100, 50));
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    rwin_SendMessage(preview, RWM_LBUTTONUP, 0, rwin_PackPoint(100, 50));

    rwin_ShowWindow(screen, RWIN_SHOW);
    frontend_SetPreviewModel(335);
    EXPECT_EQ(frontend_GetPreviewTurn(), 0u);
    int x = 0, y = 0;
    rwin_WindowToScreen(preview, &x, &y);
    ASSERT_GE(x, 40);
    ASSERT_GE(y, 0);
    auto mouse = [&](uint32_t message, int dx) {
        rwin_DispatchMouse(message, 0, (LPARAM)(((uint32_t)(y + 50) << 16) | (uint16_t)(x + 100 + dx)));
    };
    rwin_SendMessage(preview, RWM_LBUTTONDOWN, 0, rwin_PackPoint(100, 50));
    EXPECT_EQ(rwin_GetCapture(), preview);
    struct Step {
        int dx;
        uint32_t turn;
    } steps[] = {{64, 0x40000000u}, {64, 0x40000000u}, {-128, 0x80000000u}, {-140, 0x74000000u}, {-128, 0x80000000u}};
    for (const Step& step : steps) {
        mouse(RWM_MOUSEMOVE, step.dx);
        EXPECT_EQ(frontend_GetPreviewTurn(), step.turn) << step.dx;
    }
    mouse(RWM_LBUTTONUP, 0);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    mouse(RWM_MOUSEMOVE, 80);
    EXPECT_EQ(frontend_GetPreviewTurn(), 0x80000000u) << "the release ended the drag";

    frontend_SetPreviewModel(335);
    EXPECT_EQ(frontend_GetPreviewTurn(), 0x80000000u) << "the same hero keeps its turn";
    frontend_SetPreviewModel(238);
    EXPECT_EQ(frontend_GetPreviewTurn(), 0u) << "a new hero faces the camera";

    // A screen hidden under the drag (Escape with the button held) ends it
    // at the next move, and the capture is let go.
    rwin_SendMessage(preview, RWM_LBUTTONDOWN, 0, rwin_PackPoint(100, 50));
    mouse(RWM_MOUSEMOVE, 10);
    EXPECT_EQ(frontend_GetPreviewTurn(), 0x0A000000u);
    rwin_ShowWindow(screen, RWIN_HIDE);
    mouse(RWM_MOUSEMOVE, 30);
    EXPECT_EQ(frontend_GetPreviewTurn(), 0x0A000000u);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
}

// The hero's world matrix turns about the upright axis: a quarter turn
// takes the x axis to the y axis and leaves the up axis where it is.
TEST(PreviewTurn, TheMatrixTurnsAboutTheUprightAxis) {
    float m[16];
    frontend_PreviewTurnMatrix(0, m);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    frontend_PreviewTurnMatrix(0x40000000u, m);
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(m[4], -1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);
}

// Every Kest of the class table is shown by the name of the descriptions
// table (the name box of this screen and the campaign screen take the
// preview hero's name), and its definition carries the same name (the saved
// games' Kest column shows that one): never the code of its model.
TEST_F(KestSelect, EveryKestIsNamedAsThePersonReadsIt) {
    std::vector<uint8_t> table = testsupport::ReadFileBytes(ORU_SOURCE_DIR "/data/description.txt");
    ASSERT_GT(desc_LoadBuffer((const char*)table.data(), (int)table.size(), 0), 0);
    const struct {
        int hero;
        const char* name;
    } named[] = {{214, "Human Warrior"}, {47, "Human Paladin"}, {303, "Dark Elf Vorzen Thrask"}, {963, "Sjarene Monk"}};
    for (const auto& n : named) EXPECT_STREQ(desc_GetByID(objdef_GetObjDefByID(n.hero)->textID)->name, n.name);
    for (int i = 0; i < FRONTEND_KEST_CLASSES; i++) {
        int hero = (int)frontend_GetKestClassInfo(i)->heroID;
        SCOPED_TRACE(hero);
        const ObjDef* def = objdef_GetObjDefByID(hero);
        ASSERT_NE(def, nullptr);
        const DescRecord* d = desc_GetByID(def->textID);
        ASSERT_TRUE(d && d->id == def->textID);
        frontend_SetPreviewModel(hero);
        ASSERT_EQ(PreviewHero(), hero);
        EXPECT_STREQ(frontend_GetPreviewHero()->extra->name, d->name);
        EXPECT_STREQ(def->name, d->name);
        EXPECT_NE(strncmp(def->name, "Kest ", 5), 0);
    }
    desc_Free();
}

}  // namespace
