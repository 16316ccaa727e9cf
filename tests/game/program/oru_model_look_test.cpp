// The demo models as a person sees them in a mission: the game program on
// an X display (Mesa's software OpenGL under Xvfb) starts "Four Winds"
// through the developer start, looks through a fixed camera with the ground
// and the windows hidden, and takes a screenshot; the picture is read back
// as pixels. Two hosts of one faction show their own team colours on their
// units' cloth, and a flat top under the map's lights is lit, not black.
// Skips without the built programs or the X tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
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
    void Shoot(const char* name, int frame, const char* camera, const Settings& more, Shot* shot, Picture* picture) {
        runs.emplace_back(new testsupport::GameRun(name));
        testsupport::GameRun& game = *runs.back();
        std::string why;
        ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
        testsupport::ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.folder = game.Data();
        options.setEnv = {{"ORU_DIALOG_DEFAULTS", "1"},
                          {"ORU_DEV_CLOCK_RATE", "10"},
                          {"ORU_DEV_START_MAP", "Four Winds.bms"},
                          {"ORU_DEV_CAMERA", camera},
                          {"ORU_DEV_HIDE", "terrain,clouds,fog,water,particles,interface"},
                          {"ORU_DEV_SCREENSHOT_FRAMES", std::to_string(frame)},
                          {"ORU_DEV_QUIT_FRAME", std::to_string(frame + 2)}};
        options.setEnv.insert(options.setEnv.end(), more.begin(), more.end());
        testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::map<int, Shot> shots = ParseShots(run.err);
        ASSERT_EQ(shots.count(frame), 1u) << run.err;
        *shot = shots[frame];
        ASSERT_TRUE(ReadPicture(game.Data() + "/" + shot->file, picture)) << shot->file;
    }
    std::string program, runDir;
    std::vector<std::unique_ptr<testsupport::GameRun>> runs;
};

// The picture's row of a screen row the game reports. Screenshots have been
// written with their rows in either order: the one whose drawn pixels sit
// about the objects' rows is taken.
struct Rows {
    bool flipped = false;
    int height = 0;
    int operator()(double y) const { return flipped ? height - 1 - (int)std::lround(y) : (int)std::lround(y); }
};
Rows RowsOf(const Picture& p, const Shot& shot) {
    double drawn = 0, count = 0, objects = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (p.At(x, y)) drawn += y, count++;
    for (const Shot::Object& o : shot.objects) objects += o.sy;
    Rows rows;
    rows.height = p.height;
    if (count > 0 && !shot.objects.empty()) {
        double centre = drawn / count, mean = objects / (double)shot.objects.size();
        rows.flipped = std::fabs(centre - (p.height - 1 - mean)) < std::fabs(centre - mean);
    }
    return rows;
}

// Within a few steps of the colour in every channel.
bool Near(uint32_t pixel, const int rgb[3], int tolerance) {
    for (int c = 0; c < 3; c++)
        if (std::abs(Channel(pixel, c) - rgb[c]) > tolerance) return false;
    return true;
}

// The melee's northern shore at frame 500: team 1's Kest and fighters (2,
// 27, 28, 29) fight team 3's (10, 37, 38, 39), both hosts Quelmoor, in the
// colours teamcolors.tab gives teams 1 and 3. Only pixels above each unit's
// middle count: the team rings under their feet carry the colour too.
TEST_F(OruModelLook, TwoHostsOfOneFactionShowTheirOwnTeamColours) {
    Shot shot;
    Picture picture;
    Shoot("oru_team_colours", 500, "64,9,12,50", {{"ORU_DEV_COMMANDS", runDir + "/commands/Four Winds melee.txt"}},
          &shot, &picture);
    if (HasFatalFailure()) return;
    struct Side {
        int team;
        int rgb[3];
        std::vector<int> ids;
        size_t pixels = 0, own = 0;
    };
    Side sides[2] = {{1, {205, 32, 32}, {2, 27, 28, 29}}, {3, {40, 170, 60}, {10, 37, 38, 39}}};
    std::vector<std::pair<const Shot::Object*, int>> units;
    for (Side& s : sides)
        for (int id : s.ids)
            if (const Shot::Object* o = shot.Find(id)) units.emplace_back(o, s.team);
    ASSERT_GE(units.size(), 4u) << "the fight is in view";
    Rows rows = RowsOf(picture, shot);
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            uint32_t p = picture.At(x, y);
            for (Side& s : sides) {
                if (!Near(p, s.rgb, 28)) continue;
                const Shot::Object* nearest = nullptr;
                int team = 0;
                double best = 1e18;
                for (auto& [o, t] : units) {
                    double d = std::hypot(x - o->sx, y - rows(o->sy));
                    if (d < best) best = d, nearest = o, team = t;
                }
                // Below the unit's middle: a ring's.
                if (!nearest || (rows.flipped ? y < rows(nearest->sy) : y > rows(nearest->sy))) continue;
                s.pixels++;
                s.own += team == s.team;
            }
        }
    for (const Side& s : sides) {
        SCOPED_TRACE("team " + std::to_string(s.team));
        EXPECT_GT(s.pixels, 150u) << "the team's colour on its units";
        EXPECT_GT((double)s.own, 0.6 * (double)s.pixels) << "over its own units, not the other host's";
    }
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
    Rows rows = RowsOf(picture, shot);
    double sum = 0;
    int darkest = 255, n = 0;
    for (int dy = -7; dy <= 7; dy++)
        for (int dx = -7; dx <= 7; dx++) {
            int x = (int)std::lround(mine->sx) + dx, y = rows(mine->sy) + dy;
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

}  // namespace
