// The front end's start-up list is the interface's with the front end's step
// after the saved-game list, in the program's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/frontend/frontend.h"
#include "game/frontend/frontstart.h"
#include "game/ui/uistart.h"

namespace {

std::vector<std::string> Names(const StartupStep* steps, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(steps[i].name);
    return names;
}

TEST(FrontStart, TheFrontEndFollowsTheSavedGameListAndTheInterfacesStepsAreKept) {
    int count = 0;
    const StartupStep* front = frontstart_GetSteps(&count);
    int uiCount = 0;
    const StartupStep* ui = uistart_GetSteps(&uiCount);
    std::vector<std::string> expected = Names(ui, uiCount);
    auto bmslist = std::find(expected.begin(), expected.end(), "bmslist");
    ASSERT_NE(bmslist, expected.end());
    expected.insert(bmslist + 1, "frontend");
    EXPECT_EQ(Names(front, count), expected);
    for (int i = 0, at = 0; i < uiCount; i++, at++) {
        while (at < count && std::string(front[at].name) != ui[i].name) at++;
        ASSERT_LT(at, count) << ui[i].name;
        // The import tables' step is the front end's own: it fills the front
        // end's entries too.
        if (std::string(ui[i].name) == "imports") {
            EXPECT_NE(front[at].init, ui[i].init);
            continue;
        }
        EXPECT_EQ(front[at].init, ui[i].init) << ui[i].name;
        EXPECT_EQ(front[at].shutdown, ui[i].shutdown) << ui[i].name;
    }
    const StartupStep* own =
        std::find_if(front, front + count, [](const StartupStep& s) { return std::string(s.name) == "frontend"; });
    ASSERT_NE(own, front + count);
    EXPECT_EQ(own->init, frontend_Init);
    EXPECT_EQ(own->shutdown, frontend_Shutdown);
    EXPECT_EQ(own->group, (uint32_t)STARTUP_GAME);
    EXPECT_EQ(own->required, 0);
    int again = 0;
    EXPECT_EQ(frontstart_GetSteps(&again), front) << "made once";
    EXPECT_EQ(again, count);
}

}  // namespace
