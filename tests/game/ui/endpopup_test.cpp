// The mission-end popups on the toolkit: the victory or defeat box with its
// picture window and its one button, the asking boxes with their texts, and
// what closing them does (results, the end of the mission, the pause).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/server.h"
#include "game/program/main.h"
#include "game/sim/teammgr.h"
#include "game/ui/endpopup.h"
#include "game/ui/rwin.h"
#include "shared/core/text.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/demo_texts.h"
#include "support/report_capture.h"

namespace {

class EndPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        main_ResetForTest();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        endpopup_Install();
        teammgr_ResetTeams();
        for (int team = 1; team <= 2; team++) {
            teammgr_GetTeam(team)->assigned = 1;
            teammgr_GetTeam(team)->attributes |= TEAM_ATTR_IN_USE;
        }
        server_SetLocalPlayer(0, 1, 0);
        missionsetup_Edit()->missiontype = MISSION_TYPE_STANDALONE;
        gameloop_SetState(MAIN_STATE_MISSION);
        gameloop_ClearRequestForTest();
    }
    void TearDown() override {
        gameloop_SetPaused(0);
        missionend_SetHooks(nullptr);
        teammgr_ResetTeams();
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        text_Shutdown();
        main_ResetForTest();
    }
    testsupport::ReportCapture reports;
};

TEST_F(EndPopupTest, TheResultBoxHasItsPictureAndOneButtonAndEndsTheMissionWhenClosed) {
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    RWin* message = rwin_GetChildByID(box, 98);  // under the picture, not behind it
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message->text), text_GetText(812));
    EXPECT_EQ(box->font, 9);
    bool picture = false;
    for (int i = 0; i < box->childCount; i++)
        picture |=
            box->children[i]->kind == RWIN_KIND_WINDOW && box->children[i]->x == 147 && box->children[i]->y == 86;
    EXPECT_TRUE(picture);
    RWin* ok = rwin_GetChildByID(box, MISSIONEND_ANSWER_OK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->y + ok->height, box->height - 80);  // no mission line: 80 above the bottom
    EXPECT_EQ(ok->secondHotKey, 13);                  // Enter answers it
    EXPECT_GE(message->y, 86 + 1);
    EXPECT_EQ(gameloop_IsPaused(), 1);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
    rwin_SendMessage(box, RWM_COMMAND, MISSIONEND_ANSWER_OK, 0);
    EXPECT_EQ(endpopup_GetBox(), nullptr);
    EXPECT_EQ(gameloop_IsPaused(), 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
    EXPECT_EQ(missionend_GetData()->resultsValid, 1);
    EXPECT_EQ(mission_GetData()->teamResults[0].allied, 1);
}

TEST_F(EndPopupTest, TheHostLostBoxHasOneButtonAndHoldsTheGameUntilClosed) {
    missionend_ShowPopup(MISSIONEND_HOST_LOST, 0, 0);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->text), text_GetText(1722));
    int buttons = 0;
    for (int i = 0; i < box->childCount; i++) buttons += box->children[i]->kind == RWIN_KIND_BUTTON;
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(gameloop_IsPaused(), 1);
    rwin_SendMessage(box, RWM_COMMAND, MISSIONEND_ANSWER_OK, 0);
    EXPECT_EQ(gameloop_IsPaused(), 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
}

TEST_F(EndPopupTest, ConfirmingTheLoadBoxGoesThroughLoadGame) {
    missionend_ShowPopup(MISSIONEND_LOAD_GAME, 0, 0);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->text), text_GetText(965));
    ASSERT_NE(rwin_GetChildByID(box, MISSIONEND_ANSWER_CONFIRM), nullptr);
    rwin_SendMessage(box, RWM_COMMAND, MISSIONEND_ANSWER_CONFIRM, 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_LOADGAME);
    EXPECT_EQ(missionend_GetData()->resultsValid, 1);
}
}  // namespace
