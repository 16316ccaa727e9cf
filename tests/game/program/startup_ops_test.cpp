// What the start-up table hands the main loop: the game layer registers the
// paused camera step, its shutdown takes it back, and neither disturbs the
// entries other modules registered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/frontstart.h"
#include "game/online/lobby.h"
#include "game/play/gameloop.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/program/startup.h"
#include "game/sim/dcbspreview.h"
#include "support/objects_fixture.h"

namespace {

void OtherUpdate(void) {}

class StartupOps : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        main_ResetForTest();
        ObjectsTest::SetUp();
    }
    void TearDown() override {
        ObjectsTest::TearDown();
        main_ResetForTest();
    }
    static const StartupStep* Step(const char* name) {
        int count = 0;
        const StartupStep* steps = startup_GetSteps(&count);
        for (int i = 0; i < count; i++)
            if (strcmp(steps[i].name, name) == 0) return &steps[i];
        return nullptr;
    }
};

TEST_F(StartupOps, TheGameLayerRegistersThePausedCameraStep) {
    EXPECT_EQ(gameloop_GetOps()->updateCameraObjects, dcbs_UpdateCameraObjects);

    MainGameOps ops = *gameloop_GetOps();
    ops.p2pUpdate = OtherUpdate;
    gameloop_SetOps(&ops);
    const StartupStep* step = Step("dcbs");
    ASSERT_NE(step, nullptr);
    step->shutdown();
    EXPECT_EQ(gameloop_GetOps()->updateCameraObjects, nullptr);
    EXPECT_EQ(gameloop_GetOps()->p2pUpdate, OtherUpdate);
    ASSERT_TRUE(step->init());
    EXPECT_EQ(gameloop_GetOps()->updateCameraObjects, dcbs_UpdateCameraObjects);
    EXPECT_EQ(gameloop_GetOps()->p2pUpdate, OtherUpdate);
}

// The program's table is the front end's list with the program's steps
// between, in the order the program has always started in: the network's
// peer-to-peer layer before the interface, the movies and the online service
// after the front end.
TEST_F(StartupOps, TheProgramsStepsStandBetweenTheFrontEndsInTheProgramsOrder) {
    int count = 0;
    const StartupStep* steps = startup_GetSteps(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(steps[i].name);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "cmdline",     "folder",       "version",      "stickykeys",    "registry",     "window",
                  "random",      "error",        "imports",      "timers",        "shutdown",     "mem",
                  "file",        "profiles",     "cpuspeed",     "options",       "config",       "archives",
                  "text",        "descriptions", "profilenames", "binfile",       "console",      "objdef",
                  "upgrade",     "buildtree",    "profiler",     "sound",         "d3d",          "fullscreen",
                  "texturemgr",  "materiallist", "animcontrol",  "modelmgr",      "primitive",    "fonts",
                  "gamemsg",     "visuals",      "lightmgr",     "scene",         "fog",          "fowtex",
                  "particle",    "rwin",         "logomovie",    "gblock",        "objectdraw",   "aifunc",
                  "blacklogo",   "dcbs",         "biastar",      "regionmap",     "dsock",        "teammgr",
                  "teamcolours", "campaign",     "server",       "p2p",           "c3",           "groupmgr",
                  "portrait",    "player",       "bmsload",      "mission",       "exp",          "spells",
                  "equipment",   "combattables", "combat",       "modeldata",     "fow",          "formation",
                  "rebase",      "bmslist",      "frontend",     "intromovie",    "splash",       "lobbyicons",
                  "sysmsg",      "tarn",         "attrib",       "threatratings", "removaldelay", "frontendrequest"}));
    int frontCount = 0;
    const StartupStep* front = frontstart_GetSteps(&frontCount);
    for (int i = 0; i < frontCount; i++) {
        const StartupStep* step = Step(front[i].name);
        ASSERT_NE(step, nullptr) << front[i].name;
        // The program's import step stands in the front end's list's place,
        // ahead of the timers as it always has.
        if (std::string(front[i].name) == "imports") {
            EXPECT_NE(step->init, front[i].init);
            continue;
        }
        EXPECT_EQ(step->init, front[i].init) << front[i].name;
        EXPECT_EQ(step->shutdown, front[i].shutdown) << front[i].name;
        EXPECT_EQ(step->group, front[i].group) << front[i].name;
    }
}

// Start-up loads the lobby's icons through lobby_LoadIcons.
TEST(StartupTable, TheLobbyIconsAreLoadedThroughLobbyLoadIcons) {
    int count = 0;
    const StartupStep* steps = startup_GetSteps(&count);
    const StartupStep* found = nullptr;
    for (int i = 0; i < count; i++)
        if (std::strcmp(steps[i].name, "lobbyicons") == 0) found = &steps[i];
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->init, &lobby_LoadIcons);
    EXPECT_EQ(found->shutdown, &lobby_FreeIcons);
}

}  // namespace
