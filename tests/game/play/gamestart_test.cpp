// The game's start-up list is the simulation's with the missions' steps at
// their places: the program's order, which the tools, the fixtures and the
// program's own table (built on this one) all start in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/gamestart.h"
#include "game/sim/simstart.h"

namespace {

std::vector<std::string> Names(const StartupStep* steps, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) names.push_back(steps[i].name);
    return names;
}

TEST(GameStart, TheMissionsStepsStandBetweenTheSimulationsInTheProgramsOrder) {
    int count = 0;
    const StartupStep* game = gamestart_GetSteps(&count);
    EXPECT_EQ(
        Names(game, count),
        (std::vector<std::string>{
            "timers",       "shutdown",  "imports", "mem",         "file",      "archives",      "text",
            "descriptions", "binfile",   "objdef",  "upgrade",     "buildtree", "aifunc",        "dcbs",
            "biastar",      "regionmap", "teammgr", "teamcolours", "campaign",  "server",        "player",
            "bmsload",      "mission",   "exp",     "spells",      "equipment", "combattables",  "combat",
            "fow",          "formation", "rebase",  "bmslist",     "attrib",    "threatratings", "removaldelay"}));
    // Every step of the simulation's list is the game's own but the
    // registry's, which the game's list also hands the loop's paused step, and
    // the import tables', which the game's fills with its own entries too.
    int simCount = 0;
    const StartupStep* sim = simstart_GetSteps(&simCount);
    for (int i = 0, at = 0; i < simCount; i++) {
        while (at < count && std::string(game[at].name) != sim[i].name) at++;
        ASSERT_LT(at, count) << sim[i].name;
        EXPECT_EQ(game[at].group, sim[i].group) << sim[i].name;
        EXPECT_EQ(game[at].required, sim[i].required) << sim[i].name;
        if (std::string(sim[i].name) == "dcbs" || std::string(sim[i].name) == "imports") {
            EXPECT_NE(game[at].init, sim[i].init);
        } else {
            EXPECT_EQ(game[at].init, sim[i].init) << sim[i].name;
            EXPECT_EQ(game[at].shutdown, sim[i].shutdown) << sim[i].name;
        }
    }
    int again = 0;
    EXPECT_EQ(gamestart_GetSteps(&again), game) << "made once";
    EXPECT_EQ(again, count);
}

}  // namespace
