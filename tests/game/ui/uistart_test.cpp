// The interface's start-up list is the game's with the in-game interface's
// steps at their places, in the program's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/play/gamestart.h"
#include "game/ui/c3.h"
#include "game/ui/groupmgr.h"
#include "game/ui/uistart.h"

namespace {

std::vector<std::string> Names(const StartupStep* steps, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(steps[i].name);
    return names;
}

TEST(UiStart, TheInterfacesStepsFollowTheServerAndTheGamesStepsAreKept) {
    int count = 0;
    const StartupStep* ui = uistart_GetSteps(&count);
    int gameCount = 0;
    const StartupStep* game = gamestart_GetSteps(&gameCount);
    // The expected order is built from the game's own list, so steps can be added there without
    // editing this test, as long as one is named "server".
    std::vector<std::string> expected = Names(game, gameCount);
    auto server = std::find(expected.begin(), expected.end(), "server");
    ASSERT_NE(server, expected.end());
    // Inserting may reallocate the vector, so the iterator server must not be used after this
    // line.
    expected.insert(server + 1, {"c3", "groupmgr"});
    EXPECT_EQ(Names(ui, count), expected);
    // The index at is not reset between game steps: both lists share one order, so a single
    // forward pass finds each name. With server at index 4, c3 and groupmgr take 5 and 6, and the
    // next game step is found at 7.
    for (int i = 0, at = 0; i < gameCount; i++, at++) {
        while (at < count && std::string(ui[at].name) != game[i].name) at++;
        ASSERT_LT(at, count) << game[i].name;
        EXPECT_EQ(ui[at].group, game[i].group) << game[i].name;
        // The import tables' step is the interface's own: it fills the
        // interface's entries too (see the program's import fill tests).
        if (std::string(game[i].name) == "imports") {
            // Only init is compared for this step, and it has to differ; the continue skips the
            // equality checks below.
            EXPECT_NE(ui[at].init, game[i].init);
            continue;
        }
        EXPECT_EQ(ui[at].init, game[i].init) << game[i].name;
        EXPECT_EQ(ui[at].shutdown, game[i].shutdown) << game[i].name;
    }
    struct Own {
        const char* name;
        int (*init)(void);
        void (*shutdown)(void);
    } const own[] = {{"c3", c3_Init, c3_Shutdown}, {"groupmgr", groupmgr_Init, groupmgr_Shutdown}};
    for (const Own& o : own) {
        // Unlike the pass above, each search starts at 0, so the order of own does not matter.
        int at = 0;
        while (at < count && std::string(ui[at].name) != o.name) at++;
        ASSERT_LT(at, count) << o.name;
        EXPECT_EQ(ui[at].init, o.init) << o.name;
        EXPECT_EQ(ui[at].shutdown, o.shutdown) << o.name;
        EXPECT_EQ(ui[at].group, (uint32_t)STARTUP_GAME) << o.name;
        EXPECT_EQ(ui[at].required, 0) << o.name;
    }
    int again = 0;
    // Comparing the pointers shows that a second call returns the same array, not an equal copy.
    EXPECT_EQ(uistart_GetSteps(&again), ui) << "made once";
    EXPECT_EQ(again, count);
}

}  // namespace
