// The conquest screen: at mission 0 the way on reads "Start Mission" and
// starts the mission at once; beyond it the way on leads to the troop screen
// with the stored army; leaving for the main menu stores the points (none
// at mission 0 after a won mission).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "game/frontend/campaign.h"
#include "game/frontend/conquest.h"
#include "game/frontend/imports.h"
#include "game/frontend/troopscreen.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinutil.h"
#include "screen_fixture.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"

namespace {

int requested;

class Conquest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        requested = -1;
        FrontendImports imports = *frontendimports_Get();
        imports.requestState = [](int32_t state) {
            requested = state;
            return 1;
        };
        frontendimports_Set(&imports);
        memset(frontend_GetTroopScreen(), 0, sizeof(TroopScreen));
        frontend_SetTroopMode(TROOP_MODE_CAMPAIGN);
        playerprofile_GetCurrent()->currentCampaign = 0;
        RWinDesc desc = {};
        desc.parent = frontRoot;
        desc.width = 800;
        desc.height = 600;
        desc.proc = frontend_ConquestProc;
        screen = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        ASSERT_TRUE(screen);
    }
    void TearDown() override {
        frontendimports_Set(nullptr);
        text_Shutdown();
        ScreenTest::TearDown();
    }
    bool CaptionHas(int text) {
        return strstr(rwin_GetChildByID(screen, CONQUEST_BUTTON_ON)->text, text_GetText(text)) != nullptr;
    }
    RWin* screen = nullptr;
};

// The first mission again: the setup keeps the campaign and mission index
// it was played with, and takes the map, the story type and the Kest.
TEST_F(Conquest, AtTheFirstMissionTheWayOnStartsIt) {
    playerprofile_GetCurrent()->currentCampaign = 1;
    playerprofile_SetCurrentMission(0);
    MissionSetup played = {};
    played.campaign = 1;
    played.missiontype = 1;
    played.gameSpeed = 100;
    missionsetup_Set(&played);
    rwin_ShowWindow(screen, RWIN_SHOW);
    EXPECT_TRUE(CaptionHas(21));
    rwin_SendMessage(screen, RWM_COMMAND, CONQUEST_BUTTON_ON, 0);
    EXPECT_EQ(requested, MAIN_STATE_LOADMISSION);
    const MissionSetup* setup = missionsetup_Get();
    EXPECT_EQ(setup->missiontype, 1);
    EXPECT_STREQ(setup->folder, "maps\\Jevra Tessmund");
    EXPECT_EQ(setup->campaign, 1) << "left as it was";
    EXPECT_EQ(setup->requestedHero, playerprofile_GetKest());
    EXPECT_EQ(frontend_GetData()->currentScreen, FRONTEND_SCREEN_TROOP);
}

// The campaign map (the blank until a campaign names its own) at (423, 83)
// in its picture's size, its sword and shield hidden, and the Kest's preview.
TEST_F(Conquest, TheMapAndTheKestsPreviewAreMade) {
    RWin* map = rwin_GetChildByID(screen, CONQUEST_MAP);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->x, 423);
    EXPECT_EQ(map->y, 83);
    EXPECT_TRUE(rwin_IsShown(map));
    RWin* preview = rwin_GetChildByID(screen, CONQUEST_PREVIEW);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width, 175);
    EXPECT_EQ(preview->height, 223);
    for (int id : {CAMPAIGN_SWORD, CAMPAIGN_SHIELD}) {
        RWin* icon = rwin_GetChildByID(screen, id);
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_FALSE(rwin_IsShown(icon)) << id;
    }
    playerprofile_SetCurrentMission(2);
    rwin_ShowWindow(screen, RWIN_SHOW);
    rwin_DrawAll();  // the map's markers with no campaign read
}

TEST_F(Conquest, LaterTheWayOnLeadsToTheTroopsWithTheStoredArmy) {
    playerprofile_SetCurrentMission(3);
    TroopRecord army[2];
    memset(army, 0, sizeof(army));
    army[0].defID = army[1].defID = 10;
    TroopRecord reserve[1];
    memset(reserve, 0, sizeof(reserve));
    ASSERT_EQ(playerprofile_SetTroops(army, 2, reserve, 0), 1);
    frontend_GetTroopScreen()->reserveCount = 1;
    rwin_ShowWindow(screen, RWIN_SHOW);
    EXPECT_TRUE(CaptionHas(759));
    rwin_SendMessage(screen, RWM_COMMAND, CONQUEST_BUTTON_ON, 0);
    EXPECT_EQ(requested, -1) << "no mission yet";
    EXPECT_EQ(frontend_GetData()->currentScreen, FRONTEND_SCREEN_TROOP);
    EXPECT_EQ(frontend_GetTroopScreen()->armyCount, 2);
    EXPECT_EQ(frontend_GetTroopScreen()->reserveCount, 1) << "the reserve in memory stays";
}

TEST_F(Conquest, LeavingAfterAWonFirstMissionStoresNoPoints) {
    playerprofile_SetCurrentMission(0);
    frontend_SetTroopMode(TROOP_MODE_WON);
    frontend_GetTroopScreen()->points = 30;
    rwin_ShowWindow(screen, RWIN_SHOW);
    rwin_SendMessage(screen, RWM_COMMAND, CONQUEST_BUTTON_MAIN_MENU, 0);
    EXPECT_EQ(playerprofile_GetTransferPoints(), 0);
    EXPECT_EQ(frontend_GetTroopMode(), TROOP_MODE_CAMPAIGN);
    rwin_ShowWindow(screen, RWIN_SHOW);
    rwin_DrawAll();  // drawing with no header read and no experience table
}

TEST_F(Conquest, ACampaignOutsideTheThreeIsReported) {
    EXPECT_EQ(frontend_ConquestFolder(3), nullptr);
    EXPECT_TRUE(testsupport::ReportCapture::Saw(text_GetText(381)));
    EXPECT_STREQ(frontend_ConquestFolder(2), "maps\\Vossan Quorath");
}

}  // namespace
