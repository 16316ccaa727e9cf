// A bounty is seen where it is paid: the game program on an X display plays
// the Reed Marsh bounty commands from the developer start, in which the clans
// cut down the outpost's Shieldbearer (id 18) near frame 710 and are paid for
// it, and takes screenshots before and after. The pictures are read back as
// pixels against the one before the fall: on one picture after it the gold
// "+<n> Plat" text and the coin's spark both show above the Shieldbearer. Shots are taken every few frames through the whole time the kill
// may fall (the developer start's seed moves it by a few frames) and the text
// lives, so a slow machine that draws late still has pictures to offer.
// Skips without the built programs or the X tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
using testsupport::Picture;
using testsupport::ReadPicture;
using testsupport::Shot;

constexpr int kVictim = 18;
constexpr int kBeforeFrame = 600;  // the Shieldbearer stands, wounded
constexpr int kFirstAfter = 690, kLastAfter = 790, kStep = 4;
// Over the ground south of the fight, looking north and down at 60 degrees.
constexpr const char* kCamera = "74,36,30,60";

// Where a picture shows something new over the ground of the picture before
// the fall: both the text (gold, drawn adding to the ground) and the coin's
// sparks brighten it, by 60 or more over the three channels with red and
// green each gaining 20 or more (a unit's red level text gains no green).
std::vector<std::vector<bool>> Brightened(const Picture& now, const Picture& before, int x0, int y0, int x1, int y1) {
    std::vector<std::vector<bool>> lit((size_t)(y1 - y0), std::vector<bool>((size_t)(x1 - x0)));
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            if (x < 0 || y < 0 || x >= now.width || y >= now.height) continue;
            int gain[3];
            for (int c = 0; c < 3; c++) gain[c] = Channel(now.At(x, y), c) - Channel(before.At(x, y), c);
            lit[(size_t)(y - y0)][(size_t)(x - x0)] =
                gain[0] >= 20 && gain[1] >= 20 && gain[0] + gain[1] + gain[2] >= 60;
        }
    return lit;
}

struct Seen {
    int textWidth = 0;   // the widest brightened row: a line of text
    int coinHeight = 0;  // the tallest brightened run in a column: the coin's spine
};

// Where the two start above the object's screen point under this camera
// (about 155 pixels above it) and rise: from 200 to 100 pixels above it, 50
// to either side. A line of glyphs "+<n> Plat" is a row brightened across 18
// pixels or more (the coin's arms span about 11); the coin's four-pointed
// spark has a vertical spine of about ten pixels (a glyph's stroke is at
// most seven).
Seen Above(const Picture& now, const Picture& before, double sx, double sy) {
    const int x0 = (int)sx - 50, x1 = (int)sx + 50, y0 = (int)sy - 200, y1 = (int)sy - 100;
    std::vector<std::vector<bool>> lit = Brightened(now, before, x0, y0, x1, y1);
    Seen seen;
    for (const std::vector<bool>& row : lit) {
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < (int)row.size(); x++)
            if (row[(size_t)x]) {
                if (first < 0) first = x;
                last = x;
                count++;
            }
        if (count >= 8) seen.textWidth = std::max(seen.textWidth, last - first + 1);
    }
    for (int x = 0; x < x1 - x0; x++)
        for (int y = 0, run = 0; y < y1 - y0; y++) {
            run = lit[(size_t)y][(size_t)x] ? run + 1 : 0;
            seen.coinHeight = std::max(seen.coinHeight, run);
        }
    return seen;
}

class OruPlatGainView : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    }
    std::string program, runDir;
    std::unique_ptr<testsupport::GameRun> game;
};

TEST_F(OruPlatGainView, AFallenUnitsBountyRisesAboveItAsGoldTextAndACoin) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    std::string frames = std::to_string(kBeforeFrame);
    for (int f = kFirstAfter; f <= kLastAfter; f += kStep) frames += "," + std::to_string(f);
    game.reset(new testsupport::GameRun("oru_plat_gain"));
    std::string why;
    ASSERT_TRUE(game->LayOut(runDir, &why)) << why;
    testsupport::ChildOptions options = game->Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
    options.folder = game->Data();
    const Settings settings = {{"ORU_DEV_START_MAP", "Reed Marsh.bms"},
                               {"ORU_DEV_COMMANDS", runDir + "/commands/Reed Marsh bounty.txt"},
                               {"ORU_DEV_CAMERA", kCamera},
                               {"ORU_DEV_HIDE", "clouds,water"},
                               {"ORU_DEV_SCREENSHOT_FRAMES", frames},
                               {"ORU_DEV_QUIT_FRAME", std::to_string(kLastAfter)}};
    options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
    testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::map<int, Shot> shots = testsupport::ParseShots(run.err);
    ASSERT_EQ(shots.size(), (size_t)(1 + (kLastAfter - kFirstAfter) / kStep + 1)) << run.err;
    const Shot::Object* victim = shots[kBeforeFrame].Find(kVictim);
    ASSERT_TRUE(victim) << "the Shieldbearer is in view before it falls";
    const double sx = victim->sx, sy = victim->sy;
    Picture before;
    ASSERT_TRUE(ReadPicture(game->Data() + "/" + shots[kBeforeFrame].file, &before));

    // The first picture that shows both, and what each picture showed.
    int shown = 0;
    std::string seen;
    for (const auto& [frame, shot] : shots) {
        if (frame == kBeforeFrame) continue;
        Picture p;
        ASSERT_TRUE(ReadPicture(game->Data() + "/" + shot.file, &p)) << shot.file;
        ASSERT_EQ(p.pixels.size(), before.pixels.size());
        Seen s = Above(p, before, sx, sy);
        seen += " " + std::to_string(frame) + ":" + std::to_string(s.textWidth) + "/" + std::to_string(s.coinHeight);
        if (!shown && s.textWidth >= 18 && s.coinHeight >= 8) shown = frame;
    }
    RecordProperty("text_width_coin_height", seen);
    EXPECT_NE(shown, 0) << "no picture shows the text and the coin above the fallen Shieldbearer (frame:text "
                           "width/coin height"
                        << seen << ")";
}

}  // namespace
