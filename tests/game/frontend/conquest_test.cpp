// The conquest screen: at mission 0 the way on reads "Start Mission" and
// starts the mission at once; beyond it the way on leads to the troop screen
// with the stored army; leaving for the main menu stores the points (none
// at mission 0 after a won mission).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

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

TEST_F(Conquest, AtTheFirstMissionTheWayOnStartsIt) {
    playerprofile_SetCurrentMission(0);
    rwin_ShowWindow(screen, RWIN_SHOW);
    EXPECT_TRUE(CaptionHas(21));
    rwin_SendMessage(screen, RWM_COMMAND, CONQUEST_BUTTON_ON, 0);
    EXPECT_EQ(requested, MAIN_STATE_LOADMISSION);
    EXPECT_EQ(missionsetup_Get()->missiontype, 1);
    EXPECT_STREQ(missionsetup_Get()->folder, "maps\\Quelmoor");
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
