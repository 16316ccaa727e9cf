// The Kest select screen over real maps and the object tables: the map's
// objects decide whether the faction box and the next-Kest button show, the
// three named-hero maps show their hero, and the preview hero changes only
// for a definition that exists.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "game/frontend/kestselect.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/preview.h"
#include "game/play/missionsetup.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbspreview.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinutil.h"
#include "shared/data/playerprofile.h"
#include "support/bms_fixture.h"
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

}  // namespace
