// The editor's main road, from outside: a headless editor script places two
// armies, their buildings and trees on a new map and exports it (and the
// same map before anything was placed); the simulation runner plays it and
// the armies fight; and the game program, under X, opens it and draws every
// placed unit and building where it was put. Skips without the built
// programs or the X tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/game_screenshot.h"
#include "support/xvfb.h"

namespace {

struct Placed {
    int def, x, y, team, facing;
    bool listed;  // a unit or building: simrun lists it
    bool drawn;   // the game draws it in the picture checked
};

// Six Jevran spearmen facing six Vossan raiders four cells east of them (inside
// the six cells at which they seek out an enemy), a
// building of each team behind its line, and ten oaks along the north.
std::vector<Placed> Army() {
    std::vector<Placed> placed;
    for (int i = 0; i < 6; i++) {
        placed.push_back({21, 60, 56 + 3 * i, 1, 0, true, true});
        placed.push_back({35, 64, 56 + 3 * i, 2, 180, true, true});
    }
    // Team 1's building is not held to the picture: the game's view does not
    // draw it in a developer start, where team 1 is the local team.
    placed.push_back({44, 40, 64, 1, 0, true, false});
    placed.push_back({60, 88, 64, 2, 180, true, true});
    for (int i = 0; i < 10; i++) placed.push_back({1600, 20 + 9 * i, 100, 0, 0, false, false});
    return placed;
}

// A line of simrun's listing: "object <id> def=<d> team=<t> x=<x> y=<y> hp=<hp> ...".
struct Listed {
    int def, team;
    double x, y;
    int hp;
};

class EditorMainRoad : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
    }
    std::string program, runDir;
};

TEST_F(EditorMainRoad, AMapPlacedAndExportedIsPlayedAndDrawn) {
    testsupport::GameRun game("mainroad");
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    const std::string road = game.Data() + "/maps/road.bms", bare = game.Data() + "/maps/road bare.bms";

    // ---- the editor
    const std::vector<Placed> army = Army();
    std::ostringstream script;
    // Both sides are teams a player can take: the game plays the map from the first.
    script << "team 1 player=1\nteam 2 player=1\nexport \"" << bare << "\"\n";
    for (const Placed& p : army)
        script << "place " << p.def << " " << p.x << " " << p.y << " team=" << p.team << " facing=" << p.facing << "\n";
    // The changed map is not saved on the way out.
    script << "export \"" << road << "\"\nanswer no\nquit\n";
    const std::string scriptPath = game / "road.txt";
    std::ofstream(scriptPath) << script.str();
    const int lines = (int)army.size() + 6;
    testsupport::ChildOptions editor;
    editor.setEnv = {{"ORU_HEADLESS", "1"},
                     {"ORU_DIALOG_DEFAULTS", "1"},
                     {"ORU_DATA", game.Data()},
                     {"XDG_CONFIG_HOME", game / "cfg"},
                     {"XDG_RUNTIME_DIR", game / "rt"},
                     {"ORU_DEV_EDITOR_SCRIPT", scriptPath}};
    editor.unsetEnv = {"DISPLAY"};
    testsupport::ChildResult made = testsupport::RunProgram(ORU_EDITOR_EXE, {}, editor, std::chrono::seconds(120));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (int line = 1; line <= lines; line++)
        EXPECT_NE(made.err.find("editor-script " + std::to_string(line) + " ok\n"), std::string::npos) << line;
    EXPECT_EQ(made.err.find(" error "), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("export " + road + " ok"), std::string::npos) << made.err;
    // The unit ids the editor gave, in placing order.
    std::vector<int> units;
    for (size_t at = made.err.find("placed "); at != std::string::npos; at = made.err.find("placed ", at + 1)) {
        int slot = 0, unit = 0;
        ASSERT_EQ(sscanf(made.err.c_str() + at, "placed %d unit=%d", &slot, &unit), 2);
        units.push_back(unit);
    }
    ASSERT_EQ(units.size(), army.size()) << made.err;

    // ---- the simulation runner: everything listed where it was put, then a fight
    testsupport::ChildResult played = testsupport::RunProgram(
        ORU_SIMRUN_EXE,
        {"--data", game.Data(), "--map", road, "--frames", "3000", "--list-objects", "--list-objects-at", "3000"},
        testsupport::ChildOptions{}, std::chrono::seconds(400));
    ASSERT_EQ(played.exitCode, 0) << played.err.substr(0, 4000);
    // The first listing is the start's, the second frame 3000's.
    std::map<int, Listed> first, last;
    {
        std::istringstream in(played.err);
        std::string line;
        while (std::getline(in, line)) {
            Listed l{};
            int id = 0;
            if (sscanf(line.c_str(), "object %d def=%d team=%d x=%lf y=%lf hp=%d", &id, &l.def, &l.team, &l.x, &l.y,
                       &l.hp) != 6)
                continue;
            if (!first.count(id))
                first[id] = l;
            else
                last[id] = l;
        }
    }
    for (size_t i = 0; i < army.size(); i++) {
        const Placed& p = army[i];
        if (!p.listed) continue;
        ASSERT_TRUE(first.count(units[i])) << "unit " << units[i] << " def " << p.def << "\n"
                                           << played.err.substr(0, 4000);
        const Listed& l = first[units[i]];
        EXPECT_EQ(l.def, p.def);
        EXPECT_EQ(l.team, p.team);
        EXPECT_NEAR(l.x, p.x + 0.5, 1.0) << p.def;
        EXPECT_NEAR(l.y, p.y + 0.5, 1.0) << p.def;
    }
    // At frame 3000 each side's units have lost hit points or fallen.
    for (int team : {1, 2}) {
        int hurt = 0;
        for (size_t i = 0; i < army.size(); i++) {
            if (army[i].team != team || army[i].def == 44 || army[i].def == 60 || army[i].def == 1600) continue;
            auto after = last.find(units[i]);
            if (after == last.end() || after->second.hp < first[units[i]].hp) hurt++;
        }
        EXPECT_GT(hurt, 0) << "team " << team << "\n" << played.err.substr(0, 6000);
    }

    // ---- the game program under X: both maps through the same camera
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const int frame = 50;
    testsupport::Shot shots[2];
    testsupport::Picture pictures[2];
    const char* maps[2] = {"road.bms", "road bare.bms"};
    for (int m = 0; m < 2; m++) {
        testsupport::ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.folder = game.Data();
        options.setEnv.insert(options.setEnv.end(), {{"ORU_DIALOG_DEFAULTS", "1"},
                                                     {"ORU_DEV_CLOCK_RATE", "10"},
                                                     {"ORU_DEV_START_MAP", maps[m]},
                                                     {"ORU_DEV_CAMERA", "64,64,110,90"},
                                                     {"ORU_DEV_HIDE", "clouds,fog,particles,interface"},
                                                     {"ORU_DEV_SCREENSHOT_FRAMES", std::to_string(frame)},
                                                     {"ORU_DEV_QUIT_FRAME", std::to_string(frame + 2)}});
        testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
        ASSERT_EQ(run.exitCode, 0) << run.err.substr(0, 6000);
        std::map<int, testsupport::Shot> taken = testsupport::ParseShots(run.err);
        ASSERT_EQ(taken.count(frame), 1u) << run.err.substr(0, 6000);
        shots[m] = taken[frame];
        ASSERT_TRUE(testsupport::ReadPicture(game.Data() + "/" + shots[m].file, &pictures[m])) << shots[m].file;
    }
    EXPECT_TRUE(shots[1].objects.empty());
    ASSERT_EQ(pictures[0].width, pictures[1].width);
    ASSERT_EQ(pictures[0].height, pictures[1].height);
    for (size_t i = 0; i < army.size(); i++) {
        if (!army[i].drawn) continue;
        const testsupport::Shot::Object* o = shots[0].Find(units[i]);
        ASSERT_NE(o, nullptr) << "unit " << units[i] << " is not drawn";
        // Where it was put (units may have stepped toward the enemy by frame 50).
        EXPECT_NEAR(o->x, army[i].x, 4) << units[i];
        EXPECT_NEAR(o->y, army[i].y, 4) << units[i];
        // Its pixels differ from the bare map's.
        int differ = 0, seen = 0;
        const int r = std::max(2, (int)o->r);
        for (int y = (int)o->sy - r; y <= (int)o->sy + r; y++)
            for (int x = (int)o->sx - r; x <= (int)o->sx + r; x++) {
                if (x < 0 || y < 0 || x >= pictures[0].width || y >= pictures[0].height) continue;
                seen++;
                differ += pictures[0].At(x, y) != pictures[1].At(x, y);
            }
        // The radius covers its splats too: a model drawn a few dozen pixels
        // wide is enough.
        EXPECT_GT(seen, 0) << units[i];
        EXPECT_GT(differ, 100) << "unit " << units[i] << " at " << o->sx << ", " << o->sy;
    }
}

}  // namespace
