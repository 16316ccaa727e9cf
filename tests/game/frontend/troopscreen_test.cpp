// The troop transfer screen's windows: showing takes the grant or the stored
// points and selects the army's first unit, the name box follows the
// selection, the scroll bars show only beyond ten units, and leaving stores
// the lists and points in the profile.
#include <gtest/gtest.h>

#include <cstring>

#include "game/frontend/imports.h"
#include "game/frontend/troopscreen.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinscroll.h"
#include "game/ui/rwinutil.h"
#include "screen_fixture.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"

namespace {

TroopRecord Unit(int defID, int level, int cost) {
    TroopRecord r;
    memset(&r, 0, sizeof(r));
    snprintf(r.name, sizeof(r.name), "Unit %d", level);
    r.defID = (uint16_t)defID;
    r.level = (uint16_t)level;
    r.transferCost = (uint16_t)cost;
    return r;
}

class TroopWindows : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        troop = frontend_GetTroopScreen();
        memset(troop, 0, sizeof(*troop));
        frontend_SetTroopMode(TROOP_MODE_CAMPAIGN);
        RWinDesc desc = {};
        desc.parent = frontRoot;
        desc.width = 800;
        desc.height = 600;
        desc.proc = frontend_TroopProc;
        screen = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        ASSERT_TRUE(screen);
    }
    void Show() { rwin_ShowWindow(screen, RWIN_SHOW); }
    RWin* Child(int id) { return rwin_GetChildByID(screen, id); }
    TroopScreen* troop = nullptr;
    RWin* screen = nullptr;
};

TEST_F(TroopWindows, TheLastReserveUnitTakenHidesTheNameBox) {
    troop->reserve[troop->reserveCount++] = Unit(10, 2, 0);
    troop->army[troop->armyCount++] = Unit(10, 3, 0);
    Show();
    EXPECT_EQ(troop->selectedColumn, TROOP_ARMY_SLOT_ID) << "the army's first slot is clicked on show";
    EXPECT_EQ(troop->selectedUnit, 0);
    EXPECT_TRUE(rwin_IsShown(Child(TROOP_NAME_BOX)));
    EXPECT_STREQ(Child(TROOP_NAME_BOX)->text, "Unit 3");
    Click(Child(TROOP_RESERVE_SLOT_ID));
    EXPECT_STREQ(Child(TROOP_NAME_BOX)->text, "Unit 2");
    rwin_SendMessage(screen, RWM_COMMAND, TROOP_BUTTON_TO_ARMY, 0);
    EXPECT_EQ(troop->reserveCount, 0);
    EXPECT_EQ(troop->armyCount, 2);
    EXPECT_EQ(troop->selectedUnit, -1);
    EXPECT_FALSE(rwin_IsShown(Child(TROOP_NAME_BOX)));
    rwin_DrawAll();  // drawing a screen with an empty reserve and no selection
}

TEST_F(TroopWindows, ScrollBarsShowBeyondTenUnits) {
    for (int i = 0; i < 10; i++) troop->reserve[troop->reserveCount++] = Unit(10, 1, 0);
    for (int i = 0; i < 11; i++) troop->army[troop->armyCount++] = Unit(10, 1, 0);
    Show();
    EXPECT_FALSE(rwin_IsShown(Child(TROOP_RESERVE_SCROLL)));
    RWin* bar = Child(TROOP_ARMY_SCROLL);
    EXPECT_TRUE(rwin_IsShown(bar));
    RWinScrollInfo info;
    rwin_GetScrollInfo(bar, &info);
    EXPECT_EQ(info.minimum, 0);
    EXPECT_EQ(info.maximum, 1);

    // The wheel and the keys move the selected column (the army, clicked on show).
    rwin_SendMessage(screen, RWM_MOUSEWHEEL, (int64_t)((uint32_t)(uint16_t)(int16_t)-120 << 16), 0);
    EXPECT_EQ(troop->slots[TROOP_ARMY][0], 1) << "one notch down";
    rwin_SendMessage(screen, RWM_KEYDOWN, 38, 0);  // up
    EXPECT_EQ(troop->slots[TROOP_ARMY][0], 0);
    rwin_SendMessage(screen, RWM_KEYDOWN, 34, 0);  // page down, clamped to the range
    EXPECT_EQ(troop->slots[TROOP_ARMY][0], 1);
}

TEST_F(TroopWindows, PointsComeFromTheGrantAfterAWonMissionAndAreStoredOnLeaving) {
    playerprofile_GetCurrent()->currentCampaign = 0;
    playerprofile_SetCurrentMission(5);
    playerprofile_SetTransferPoints(7);
    Show();
    EXPECT_EQ(troop->points, 7) << "the points stored in the mission entry";
    frontend_SetTroopMode(TROOP_MODE_WON);
    rwin_ShowWindow(screen, RWIN_HIDE);
    troop->reserve[troop->reserveCount++] = Unit(10, 1, 12);
    Show();
    EXPECT_EQ(troop->points, 42) << "mission 5's grant";
    Click(Child(TROOP_RESERVE_SLOT_ID));
    rwin_SendMessage(screen, RWM_COMMAND, TROOP_BUTTON_TO_ARMY, 0);
    EXPECT_EQ(troop->points, 30);
    rwin_SendMessage(screen, RWM_COMMAND, TROOP_BUTTON_START, 0);
    EXPECT_EQ(playerprofile_GetTransferPoints(), 30);
    const TroopRecord* army = nullptr;
    ASSERT_EQ(playerprofile_GetTroops(1, &army), 1) << "the army is the entry's first list";
    EXPECT_EQ(army[0].transferCost, 12);
}

int requested;

// The mission end's result word is the troop mode: after a won story mission
// the screen takes the fresh grant; start keeps the mode for the mission and
// asks for the campaign's current mission; back resets it.
TEST_F(TroopWindows, TheWonMissionsGrantIsSpentAndStartLoadsTheCampaignMission) {
    requested = -1;
    FrontendImports imports = *frontendimports_Get();
    imports.requestState = [](int32_t state) {
        requested = state;
        return 1;
    };
    frontendimports_Set(&imports);
    playerprofile_GetCurrent()->currentCampaign = 0;
    playerprofile_SetCurrentMission(1);
    playerprofile_SetTransferPoints(3);
    mission_SetMissionType(MISSION_TYPE_STORY, 1);  // as the end of a won story mission
    EXPECT_EQ(frontend_GetTroopMode(), TROOP_MODE_WON);
    troop->army[troop->armyCount++] = Unit(10, 2, 8);
    Show();
    EXPECT_EQ(troop->points, 24) << "mission 1's grant, not the stored points";
    rwin_SendMessage(screen, RWM_COMMAND, TROOP_BUTTON_TO_RESERVE, 0);
    EXPECT_EQ(troop->points, 32) << "sent back, refunded";
    Click(Child(TROOP_RESERVE_SLOT_ID));
    rwin_SendMessage(screen, RWM_COMMAND, TROOP_BUTTON_TO_ARMY, 0);
    EXPECT_EQ(troop->points, 24) << "taken again, spent";
    rwin_SendMessage(screen, RWM_COMMAND, TROOP_BUTTON_START, 0);
    EXPECT_EQ(requested, MAIN_STATE_LOADMISSION);
    const MissionSetup* setup = missionsetup_Get();
    EXPECT_EQ(setup->missiontype, MISSION_TYPE_STORY);
    EXPECT_EQ(setup->campaign, 0);
    EXPECT_EQ(setup->missionIndex, 1);
    EXPECT_STREQ(setup->folder, "maps\\Quelmoor");
    EXPECT_EQ(frontend_GetTroopMode(), TROOP_MODE_WON) << "kept for the mission";
    EXPECT_EQ(playerprofile_GetTransferPoints(), 24);
    rwin_SendMessage(screen, RWM_COMMAND, TROOP_BUTTON_BACK, 0);
    EXPECT_EQ(frontend_GetTroopMode(), TROOP_MODE_CAMPAIGN);
    EXPECT_EQ(mission_GetData()->result, 0);
    frontendimports_Set(nullptr);
}

TEST_F(TroopWindows, TheFiguresFollowTheSelectedUnit) {
    TroopRecord unit = Unit(10, 3, 0);
    unit.attack = 17;
    unit.speed = 9;
    unit.moveKind = 1;
    unit.resistances[0] = {4, 0, 25};  // magic
    troop->army[troop->armyCount++] = unit;
    Show();
    rwin_DrawAll();
    struct Case {
        int icon, value;
        const char* text;
    } cases[] = {{29, 37, "17"}, {30, 38, "9"}, {32, 40, "25 %"}, {31, 39, "0 %"}};
    for (const Case& c : cases) {
        rwin_SendMessage(Child(c.icon), RWM_DRAW, 0, 0);
        EXPECT_STREQ(Child(c.value)->text, c.text) << c.icon;
    }
    EXPECT_EQ(Child(29)->width, 32) << "a picture keeps the window's size";
    // Nothing selected: the figures empty.
    troop->selectedUnit = -1;
    rwin_SendMessage(Child(29), RWM_DRAW, 0, 0);
    EXPECT_STREQ(Child(37)->text, "");
}

TEST(TroopPulse, RisesAndFallsOverHalfASecondEach) {
    struct Case {
        int tick;
        uint32_t colour;
    } cases[] = {{0, 0xFF787800u}, {25, 0xFFFFFF00u}, {50, 0xFF787800u}, {10, 0xFFAEAE00u}, {40, 0xFFAEAE00u}};
    for (const Case& c : cases) EXPECT_EQ(frontend_TroopPulseColour(c.tick), c.colour) << c.tick;
}

// The demo text table names what the screen draws above its columns and
// over the points: the screen itself, its columns and the points it counts.
TEST(TroopTexts, TheTitleAndLabelsNameTheScreenItsColumnsAndItsPoints) {
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    struct Case {
        int id;
        const char* text;
    } cases[] = {{57, "Troop Transfer"}, {56, "Reserve"}, {55, "Army"}, {95, "Transfer Points"}};
    for (const Case& c : cases) EXPECT_STREQ(text_GetText(c.id), c.text) << c.id;
    text_Shutdown();
}

}  // namespace
