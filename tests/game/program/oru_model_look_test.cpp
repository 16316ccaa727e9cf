// The demo models as a person sees them in a mission: the game program on
// an X display (Mesa's software OpenGL under Xvfb) starts a demo map
// through the developer start, looks through a fixed camera with the ground
// and the windows hidden, and takes a screenshot; the picture is read back
// as pixels. Two hosts of one faction show their own team colours on their
// units' cloth, on every demo map the two sides that meet show two team
// colours, and a flat top under the map's lights is lit, not black.
// Skips without the built programs or the X tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/game_screenshot.h"
#include "support/xvfb.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;
using testsupport::Channel;
using testsupport::ParseShots;
using testsupport::Picture;
using testsupport::ReadPicture;
using testsupport::Shot;

class OruModelLook : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    }
    // One run to the frame after the screenshot; the shot read back.
    void Shoot(const char* name, int frame, const char* camera, const Settings& more, Shot* shot, Picture* picture,
               const char* map = "Four Winds.bms", testsupport::ChildResult* result = nullptr) {
        runs.emplace_back(new testsupport::GameRun(name));
        testsupport::GameRun& game = *runs.back();
        std::string why;
        ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
        testsupport::ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.folder = game.Data();
        const Settings settings = {{"ORU_DIALOG_DEFAULTS", "1"},
                                   {"ORU_DEV_CLOCK_RATE", "10"},
                                   {"ORU_DEV_START_MAP", map},
                                   {"ORU_DEV_CAMERA", camera},
                                   {"ORU_DEV_HIDE", "terrain,clouds,fog,water,particles,interface"},
                                   {"ORU_DEV_SCREENSHOT_FRAMES", std::to_string(frame)},
                                   {"ORU_DEV_QUIT_FRAME", std::to_string(frame + 2)}};
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        options.setEnv.insert(options.setEnv.end(), more.begin(), more.end());
        testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (result) *result = run;
        std::map<int, Shot> shots = ParseShots(run.err);
        ASSERT_EQ(shots.count(frame), 1u) << run.err;
        *shot = shots[frame];
        ASSERT_TRUE(ReadPicture(game.Data() + "/" + shot->file, picture)) << shot->file;
    }
    std::string program, runDir;
    std::vector<std::unique_ptr<testsupport::GameRun>> runs;
};

// Within a few steps of the colour in every channel.
bool Near(uint32_t pixel, const int rgb[3], int tolerance) {
    for (int c = 0; c < 3; c++)
        if (std::abs(Channel(pixel, c) - rgb[c]) > tolerance) return false;
    return true;
}

// The "frame <n> <checksum>" lines of a run's output.
std::vector<std::string> FrameLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frame ", 0) == 0) lines.push_back(line);
    return lines;
}

// How many pixels show each colour of teamcolors.tab as the team pass draws
// it (the table's colour, with the texture's near-black under it), most
// first.
std::vector<size_t> TeamColourCounts(const std::string& runDir, const Picture& picture) {
    std::vector<std::vector<int>> colours;
    std::ifstream table(runDir + "/teamcolors.tab");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream row(line);
        int team = 0, r = 0, g = 0, b = 0;
        if (row >> team >> r >> g >> b)
            colours.push_back({std::min(255, r + 16), std::min(255, g + 16), std::min(255, b + 16)});
    }
    std::vector<size_t> counts(colours.size(), 0);
    for (uint32_t p : picture.pixels)
        for (size_t c = 0; c < colours.size(); c++) counts[c] += Near(p, colours[c].data(), 10);
    std::sort(counts.rbegin(), counts.rend());
    return counts;
}

// The melee's northern shore at frame 500: team 1's Kest and fighters (2,
// 27, 28, 29) fight team 3's (10, 37, 38, 39), both hosts Quelmoor. The
// team pass draws a team's colour as it is (one of teamcolors.tab's, which
// the game deals to the teams), with the texture's near-black under it; the
// team rings under the units blend their colour into what is below and come
// nowhere near it (a picture of the same moment without team colours on the
// models has no such pixel). Two team colours cover the fighters.
TEST_F(OruModelLook, TwoHostsOfOneFactionShowTheirOwnTeamColours) {
    Shot shot;
    Picture picture;
    Shoot("oru_team_colours", 500, "64,9,12,50", {{"ORU_DEV_COMMANDS", runDir + "/commands/Four Winds melee.txt"}},
          &shot, &picture);
    if (HasFatalFailure()) return;
    const std::vector<int> teams[2] = {{2, 27, 28, 29}, {10, 37, 38, 39}};
    for (int side = 0; side < 2; side++) {
        int shown = 0;
        for (int id : teams[side]) shown += shot.Find(id) != nullptr;
        EXPECT_GE(shown, 2) << "side " << side << "'s units are in view";
    }
    std::vector<size_t> counts = TeamColourCounts(runDir, picture);
    ASSERT_GE(counts.size(), 8u);
    EXPECT_GT(counts[0], 500u) << "one host's colour on its units' cloth";
    EXPECT_GT(counts[1], 500u) << "the other host's, another colour";
}

// The plat mine by team 1's base (object 4), where the melee's harvesters
// work by frame 500, seen from straight above: its flat top faces the map's
// sun and shows lit stone, not black nor the dim ambient alone.
TEST_F(OruModelLook, AFlatTopUnderTheMapsLightIsLit) {
    Shot shot;
    Picture picture;
    Shoot("oru_lit_top", 500, "36,16,30,90", {{"ORU_DEV_COMMANDS", runDir + "/commands/Four Winds melee.txt"}}, &shot,
          &picture);
    if (HasFatalFailure()) return;
    const Shot::Object* mine = shot.Find(4);
    ASSERT_NE(mine, nullptr) << "the mine is in view";
    double sum = 0;
    int darkest = 255, n = 0;
    for (int dy = -7; dy <= 7; dy++)
        for (int dx = -7; dx <= 7; dx++) {
            // Straight down over the mine, its top is the middle of the
            // picture whichever way the rows are stored.
            int x = (int)std::lround(mine->sx) + dx, y = (int)std::lround(mine->sy) + dy;
            ASSERT_TRUE(x >= 0 && y >= 0 && x < picture.width && y < picture.height);
            uint32_t p = picture.At(x, y);
            int bright = std::max({Channel(p, 0), Channel(p, 1), Channel(p, 2)});
            sum += bright;
            darkest = std::min(darkest, bright);
            n++;
        }
    // Stone (0x8C8474) under ambient and sun shows near 120; under the
    // ambient light alone near 50.
    EXPECT_GT(sum / n, 90.0) << "the top's mean brightness";
    EXPECT_GT(darkest, 70) << "no dark pixel on the top";
}

// On every demo map with a command file, where its two sides first meet
// (Four Winds' melee is the case above): a player's camera over the spot,
// both sides' units drawn, and two team colours on their cloth, each on
// more than a unit's worth of pixels. The spot and frame are where the
// runner has units of both sides within a few cells of each other; the
// sides of the objects drawn are read from the runner at the game's seed.
// Each plays as a stand-alone mission, the developer start's own (a
// multiplayer start with one person's side is decided at once). On the way
// the game, drawn, prints the runner's frame lines, frame for frame.
TEST_F(OruModelLook, OnEveryDemoMapTheTwoSidesShowTwoTeamColoursAndTheRunnersFrames) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    const struct {
        const char* map;
        const char* file;
        int frame;
        const char* camera;  // 16 units up, 50 degrees down: 13 cells south of the spot
    } cases[] = {{"Twin Fords", "north", 900, "66,84,16,50"},    {"Hallow Stones", "spells", 880, "48,35,16,50"},
                 {"Ashen Reach", "warband", 400, "59,35,16,50"}, {"Thrask Crossing", "gate", 600, "55,39,16,50"},
                 {"Reed Marsh", "bounty", 500, "72,34,16,50"},   {"Cinder Gate", "win", 600, "48,26,16,50"}};
    for (const auto& c : cases) {
        std::string map = std::string(c.map) + ".bms", file = runDir + "/commands/" + c.map + " " + c.file + ".txt";
        SCOPED_TRACE(map);
        Shot shot;
        Picture picture;
        testsupport::ChildResult game;
        Shoot("oru_sides", c.frame, c.camera, {{"ORU_DEV_COMMANDS", file}, {"ORU_DEV_PRINT_FRAMES", "1"}}, &shot,
              &picture, map.c_str(), &game);
        if (HasFatalFailure()) return;
        unsigned seed = 0;
        int speed = 0;
        ASSERT_TRUE(testsupport::DeveloperStartLine(game.err, &seed, &speed)) << game.err;
        testsupport::ChildResult listed =
            testsupport::RunProgram(simrun,
                                    {"--data", runDir, "--map", runDir + "/maps/" + map, "--type", "2", "--seed",
                                     std::to_string(seed), "--speed", std::to_string(speed), "--commands", file,
                                     "--frames", std::to_string(c.frame), "--list-objects-at", std::to_string(c.frame)},
                                    {}, std::chrono::seconds(300));
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        // Drawn, the game played the file frame for frame as the runner does.
        std::vector<std::string> played = FrameLines(game.out), ran = FrameLines(listed.out);
        ASSERT_EQ(ran.size(), (size_t)c.frame);
        ASSERT_GE(played.size(), ran.size());
        played.resize(ran.size());
        EXPECT_EQ(played, ran) << "the game's frame lines are the runner's";
        std::map<int, int> teams;
        std::istringstream listing(listed.err);
        std::string line;
        while (std::getline(listing, line)) {
            int id = 0, def = 0, team = 0;
            if (sscanf(line.c_str(), "object %d def=%d team=%d", &id, &def, &team) == 3) teams[id] = team;
        }
        int shown[3] = {0, 0, 0};
        for (const Shot::Object& o : shot.objects)
            if (teams.count(o.id) && teams[o.id] >= 1 && teams[o.id] <= 2) shown[teams[o.id]]++;
        EXPECT_GE(shown[1], 1) << "side 1's units are drawn";
        EXPECT_GE(shown[2], 1) << "side 2's units are drawn";
        std::vector<size_t> counts = TeamColourCounts(runDir, picture);
        ASSERT_GE(counts.size(), 8u);
        RecordProperty(std::string(c.map) + "_team_colour_pixels",
                       std::to_string(counts[0]) + "," + std::to_string(counts[1]));
        EXPECT_GT(counts[0], 2000u) << "one side's colour";
        EXPECT_GT(counts[1], 2000u) << "the other side's, another colour";
    }
}

}  // namespace
