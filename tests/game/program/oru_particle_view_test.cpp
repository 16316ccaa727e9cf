// Spell effects are seen where they are cast: the game program on an X
// display plays the Hallow Stones spell commands twice from the developer
// start, once drawn whole and once with the particles hidden, and takes
// screenshots after the Resurrect cast. The pictures are read back as pixels:
// the particles change the picture near the caster or its target, in colours
// of their own, the rest of the picture (the ground decals under the other
// units above all) stays as it is but for other units' own effects, and hiding
// them changes no frame.
// Skips without the built programs or the X tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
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

// Frames just after the cast (the Kest comes within range near frame 880),
// seen from straight above the two, low enough that the swaying props of the
// stone ring (drawn by the wall clock, so never alike in two runs) are out of
// the picture. The ring's western stones are in it, seen by the wardens, the
// person's team: from run to run their faces shade a level apart in a
// channel (about a thousand pixels a shot with the particles hidden in both),
// a change no eye sees and no fault makes.
constexpr int kShotFrames[3] = {884, 890, 898};
constexpr const char* kCamera = "46,48,16,90";
constexpr int kDrawEachFrameFrom = 840;

using testsupport::Picture;
using testsupport::ReadPicture;

using testsupport::ParseShots;
using testsupport::Shot;

std::vector<std::string> FrameLines(const std::string& out, size_t count) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line) && lines.size() < count)
        if (line.rfind("frame ", 0) == 0) lines.push_back(line);
    return lines;
}

class OruParticleView : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    }
    testsupport::ChildResult Run(const char* name, const Settings& settings, std::string* data) {
        runs.emplace_back(new testsupport::GameRun(name));
        testsupport::GameRun& game = *runs.back();
        std::string why;
        EXPECT_TRUE(game.LayOut(runDir, &why)) << why;
        testsupport::ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
        options.folder = game.Data();
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        *data = game.Data();
        return testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
    }
    std::string program, runDir;
    std::vector<std::unique_ptr<testsupport::GameRun>> runs;
};

// The Kest (id 3) raises the fallen Knight (id 4) with Resurrect at frame 640:
// its cast glow on the caster, the resurrection's rising light on the Knight.
TEST_F(OruParticleView, ACastsParticlesAreDrawnAroundTheCasterAndItsTarget) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    constexpr int kCaster = 3, kTarget = 4;
    const std::vector<int> frames = {kShotFrames[0], kShotFrames[1], kShotFrames[2]};
    const std::string commands = runDir + "/commands/Hallow Stones spells.txt";
    const Settings common = {{"ORU_DEV_START_MAP", "Hallow Stones.bms"},
                             {"ORU_DEV_COMMANDS", commands},
                             {"ORU_DEV_CAMERA", kCamera},
                             {"ORU_DEV_PRINT_FRAMES", "1"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", std::to_string(frames[0]) + "," + std::to_string(frames[1]) +
                                                               "," + std::to_string(frames[2])},
                             {"ORU_DEV_QUIT_FRAME", std::to_string(frames[2])},
                             // Each frame drawn once from a little before the
                             // cast: its emitters are placed and its particles
                             // made as on an idle machine.
                             {"ORU_DEV_DRAW_EACH_FRAME", std::to_string(kDrawEachFrameFrom)}};
    Settings shown = common, hidden = common;
    shown.emplace_back("ORU_DEV_HIDE", "clouds,fog,water");
    hidden.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,particles");
    std::string data, hiddenData;
    testsupport::ChildResult run = Run("oru_particles", shown, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    testsupport::ChildResult bare = Run("oru_particles_hidden", hidden, &hiddenData);
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    const size_t last = (size_t)frames[2];
    ASSERT_EQ(FrameLines(run.out, last).size(), last);
    EXPECT_EQ(FrameLines(run.out, last), FrameLines(bare.out, last)) << "particles change no frame";

    std::map<int, Shot> shots = ParseShots(run.err), bareShots = ParseShots(bare.err);
    ASSERT_EQ(shots.size(), 3u) << run.err;
    ASSERT_EQ(bareShots.size(), 3u) << bare.err;
    size_t near = 0, far = 0;
    std::set<uint32_t> own;
    for (int frame : frames) {
        const Shot& shot = shots[frame];
        ASSERT_TRUE(shot.Find(kCaster) && shot.Find(kTarget))
            << "the caster and its target are in view at frame " << frame;
        Picture with, without;
        ASSERT_TRUE(ReadPicture(data + "/" + shot.file, &with));
        ASSERT_TRUE(ReadPicture(hiddenData + "/" + bareShots[frame].file, &without));
        ASSERT_EQ(with.pixels.size(), without.pixels.size());
        std::set<uint32_t> bareColours(without.pixels.begin(), without.pixels.end());
        for (int y = 0; y < with.height; y++)
            for (int x = 0; x < with.width; x++) {
                size_t i = (size_t)y * (size_t)with.width + (size_t)x;
                if (with.pixels[i] == without.pixels[i]) continue;
                int apart = 0;
                for (int shift : {0, 8, 16})
                    apart = std::max(apart, std::abs((int)(with.pixels[i] >> shift & 255) -
                                                     (int)(without.pixels[i] >> shift & 255)));
                double d = 1e9;
                for (int id : {kCaster, kTarget}) {
                    const Shot::Object* c = shot.Find(id);
                    d = std::min(d, std::hypot(x - c->sx, y - c->sy));
                }
                bool ownColour = !bareColours.count(with.pixels[i]);
                near += d <= 40.0;
                // A colour of the particles' own far from both units is
                // another unit's effect (a blade's beam); a colour the bare
                // picture shows elsewhere is the ground or a decal moved.
                far += d > 120.0 && !ownColour && apart > 1;
                if (ownColour) own.insert(with.pixels[i]);
            }
    }
    EXPECT_GT(near, 0u) << "no particle pixel within 40 px of the caster or the target";
    EXPECT_GE(own.size(), 16u);
    RecordProperty("particle_pixels_near", std::to_string(near));
    RecordProperty("particle_pixels_far", std::to_string(far));
    // Far from both units the two runs differ only where the wall clock
    // drives the picture (the interface's blinking button, the units' idle
    // poses): a few hundred pixels a shot. Ground decals drawn or lost by the
    // depth bias the particles left on the device changed about 9,000 a shot,
    // each by far more than a level.
    EXPECT_LT(far, 3000u) << "the particles change the picture far from both units";
}

}  // namespace
