// The command panel over the object fixture: a toolkit root of 1024 x 768,
// the interface started for the local team in HUD mode 1 with a default
// layout, the button pad at hand, objects made and selected as the player
// would, and the profile's tooltip level set by the test.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>

#include "game/play/player.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/ui/c3.h"
#include "game/ui/c3hud.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "shared/data/playerprofile.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/objects_fixture.h"

namespace paneltest {

constexpr int kFaction = 1, kTeam = 1, kEnemy = 2;

class PanelTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        for (ProfileHUDLayout& h : playerprofile_GetCurrent()->hud) h = {};
        playerprofile_SetHUDLocked(0);
        SetTips(0);
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((768 << 16) | 1024));
        ASSERT_TRUE(c3_Init());
        c3_SetLocalPlayer(0, kTeam, kFaction);
        rwin_ShowWindow(c3_GetRootWindow(), RWIN_SHOW);
        c3_SetHUDMode(1);
        player_ClearCommands();
        pad = c3_GetHUDWindow(C3_HUD_BUTTONPAD);
        ASSERT_NE(pad, nullptr);
    }
    void TearDown() override {
        groupmgr_ClearSelection();
        c3_Shutdown();
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        ObjectsTest::TearDown();
    }
    // The profile's tooltip level: 0 (none of the three bits) or one of them.
    static void SetTips(uint32_t level) {
        playerprofile_GetCurrent()->optionsB &=
            ~(PLAYERPROFILE_TIPS_NONE | PLAYERPROFILE_TIPS_SHORT | PLAYERPROFILE_TIPS_FULL);
        playerprofile_GetCurrent()->optionsB |= level;
    }
    DCB* Unit(int def, int team, float x = 10.5f) {
        DCBPlacement p = Place(x, 10.5f, team);
        DCB* d = dcbs_CreateNewDCB(Def(def), &p, 1.0f);
        EXPECT_NE(d, nullptr) << def;
        return d;
    }
    // Selects the objects (the first is the focus) and lets the panel follow.
    void Select(std::initializer_list<DCB*> objects) {
        groupmgr_ClearSelection();
        for (DCB* d : objects) groupmgr_AddToSelection(d);
        c3_SetSelectedDCB(*objects.begin());
        c3_UpdateInterfaceState();
    }
    RWin* pad = nullptr;
};

}  // namespace paneltest
