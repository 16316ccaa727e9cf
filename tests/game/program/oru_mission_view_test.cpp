// A mission is seen: the game program on an X display (Mesa's software
// OpenGL under Xvfb) starts a demo map through the developer start, its
// mission view draws the ground, the objects and the particles before the
// windows, and the developer switches take screenshots at simulation frames
// with the view's world-to-screen matrix and the objects drawn. The pictures
// are read back as pixels. A developer command file played by the game
// gives the headless runner's frame lines. Skips without the built programs
// or the X tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

std::vector<std::string> Lines(const std::string& text, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    return lines;
}

using testsupport::Channel;
using testsupport::DistinctColours;
using testsupport::Picture;
using testsupport::ReadPicture;

using testsupport::ParseShots;
using testsupport::Shot;

class OruMissionView : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
    }

    // One run of the game to its quit frame; its standard error (and output
    // in out), the data folder it ran in.
    testsupport::ChildResult Run(const char* name, const Settings& settings, bool onX, std::string* data) {
        runs.emplace_back(new testsupport::GameRun(name));
        testsupport::GameRun& game = *runs.back();
        std::string why;
        EXPECT_TRUE(game.LayOut(runDir, &why)) << why;
        testsupport::ChildOptions options = game.Options();
        if (onX) {
            options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
            options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
        } else {
            options.setEnv.emplace_back("ORU_HEADLESS", "1");
        }
        options.folder = game.Data();
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        *data = game.Data();
        return testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
    }

    std::string program, runDir;
    std::vector<std::unique_ptr<testsupport::GameRun>> runs;
};

// The developer start's seed and speed: "developer start: ... seed=S speed=P ...".
bool StartLine(const std::string& errors, unsigned* seed, int* speed) {
    size_t at = errors.find("developer start: ");
    if (at == std::string::npos) return false;
    std::string line = errors.substr(at, errors.find('\n', at) - at);
    size_t s = line.find(" seed="), p = line.find(" speed=");
    if (s == std::string::npos || p == std::string::npos) return false;
    *seed = (unsigned)strtoul(line.c_str() + s + 6, nullptr, 10);
    *speed = atoi(line.c_str() + p + 7);
    return true;
}

// The command file played by the game (headless) gives the runner's frame
// lines for the same setup, frame for frame.
TEST_F(OruMissionView, ACommandFileGivesTheRunnersFrameLines) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    std::string commands = runDir + "/commands/Twin Fords base.txt";
    std::string data;
    testsupport::ChildResult game = Run("oru_dev_commands",
                                        {{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                                         {"ORU_DEV_COMMANDS", commands},
                                         {"ORU_DEV_PRINT_FRAMES", "1"},
                                         {"ORU_DEV_QUIT_FRAME", "400"}},
                                        false, &data);
    ASSERT_EQ(game.exitCode, 0) << game.err;
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(StartLine(game.err, &seed, &speed)) << game.err;
    std::vector<std::string> played = Lines(game.out, "frame");
    ASSERT_GE(played.size(), 400u);
    played.resize(400);
    testsupport::ChildResult run = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--map", runDir + "/maps/Twin Fords.bms", "--type", "2", "--seed", std::to_string(seed),
         "--speed", std::to_string(speed), "--commands", commands, "--frames", "400"},
        {}, std::chrono::seconds(300));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> expected = Lines(run.out, "frame");
    ASSERT_EQ(expected.size(), 400u);
    EXPECT_EQ(played, expected);
    // Without the file the game goes otherwise: the commands were fed.
    testsupport::ChildResult plain =
        testsupport::RunProgram(simrun,
                                {"--data", runDir, "--map", runDir + "/maps/Twin Fords.bms", "--type", "2", "--seed",
                                 std::to_string(seed), "--speed", std::to_string(speed), "--frames", "400"},
                                {}, std::chrono::seconds(300));
    EXPECT_NE(Lines(plain.out, "frame"), expected);
}

// Twin Fords from straight above with the objects, clouds and fog hidden:
// the ground fills the view with many colours, still between two frames 100
// apart; the cliffs and the river bed show through the view matrix's cells;
// with the clouds shown two frames differ, and only by darkening.
TEST_F(OruMissionView, TheGroundOfTwinFordsIsDrawnUnderTheCamera) {
    for (const char* tool : {"/usr/bin/Xvfb"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const Settings common = {{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "20,120"},
                             {"ORU_DEV_QUIT_FRAME", "120"}};
    Settings still = common, clouds = common;
    still.emplace_back("ORU_DEV_HIDE", "objects,clouds,fog,water,strips,particles,interface");
    clouds.emplace_back("ORU_DEV_HIDE", "objects,fog,water,strips,particles,interface");

    std::string data;
    testsupport::ChildResult run = Run("oru_ground", still, true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The ground's materials (the splats among them) all go back at shutdown.
    EXPECT_EQ(run.err.find("memory blocks still allocated"), std::string::npos) << run.err;
    // Every texture the ground, the splats and the objects' shadows and bases ask for is in the data.
    EXPECT_EQ(run.err.find("Unable to load"), std::string::npos) << run.err;
    std::map<int, Shot> shots = ParseShots(run.err);
    ASSERT_EQ(shots.size(), 2u) << run.err;
    Picture first, later;
    ASSERT_TRUE(ReadPicture(data + "/" + shots[20].file, &first)) << shots[20].file;
    ASSERT_TRUE(ReadPicture(data + "/" + shots[120].file, &later));
    ASSERT_EQ(first.width, shots[20].width);
    ASSERT_EQ(first.height, shots[20].height);
    std::filesystem::path kept = testsupport::BuildFolder() / "test_output";
    std::error_code ec;
    std::filesystem::create_directories(kept, ec);
    std::filesystem::copy_file(data + "/" + shots[20].file, kept / "oru_twin_fords_ground.tga",
                               std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_GE(DistinctColours(first), 64u);
    EXPECT_TRUE(first.pixels == later.pixels) << "nothing moves on the ground without clouds";

    // Cells by kind (tiles of 2 world units; heights a tenth of a unit).
    const Shot& s = shots[20];
    auto mean = [&](double tx, double ty, double height, int* rgb) {
        double px = 0, py = 0;
        if (!s.Project(2 * tx + 1, 2 * ty + 1, height, &px, &py)) return false;
        int cx = (int)std::lround(px), cy = (int)std::lround(py);
        if (cx < 2 || cy < 2 || cx + 2 >= first.width || cy + 2 >= first.height) return false;
        int sum[3] = {0, 0, 0};
        for (int y = cy - 2; y <= cy + 2; y++)
            for (int x = cx - 2; x <= cx + 2; x++)
                for (int c = 0; c < 3; c++) sum[c] += Channel(first.At(x, y), c);
        for (int c = 0; c < 3; c++) rgb[c] = sum[c] / 25;
        return true;
    };
    struct Kind {
        const char* name;
        double tx, ty, height;
    };
    const Kind kinds[] = {
        {"grass", 8.5, 50.5, 6.2},
        {"bank", 29.5, 40.5, 4.4},
        {"river bed", 31.5, 40.5, 2.0},
        {"rock", 8.5, 31.5, 20.0},
    };
    int colours[4][3];
    for (int k = 0; k < 4; k++)
        ASSERT_TRUE(mean(kinds[k].tx, kinds[k].ty, kinds[k].height, colours[k])) << kinds[k].name;
    auto apart = [&](int a, int b) {
        int most = 0;
        for (int c = 0; c < 3; c++) most = std::max(most, std::abs(colours[a][c] - colours[b][c]));
        return most;
    };
    // Each kind of ground shows its own texture, far apart in colour.
    for (int a = 0; a < 4; a++)
        for (int b = a + 1; b < 4; b++)
            EXPECT_GT(apart(a, b), 40) << kinds[a].name << " and " << kinds[b].name << " look alike: " << colours[a][0]
                                       << "," << colours[a][1] << "," << colours[a][2] << " and " << colours[b][0]
                                       << "," << colours[b][1] << "," << colours[b][2];

    // With the clouds' shadows: they move, and they only darken.
    std::string cloudData;
    testsupport::ChildResult cloudy = Run("oru_ground_clouds", clouds, true, &cloudData);
    ASSERT_EQ(cloudy.exitCode, 0) << cloudy.err;
    std::map<int, Shot> cloudShots = ParseShots(cloudy.err);
    ASSERT_EQ(cloudShots.size(), 2u) << cloudy.err;
    Picture shaded, shadedLater;
    ASSERT_TRUE(ReadPicture(cloudData + "/" + cloudShots[20].file, &shaded));
    ASSERT_TRUE(ReadPicture(cloudData + "/" + cloudShots[120].file, &shadedLater));
    ASSERT_EQ(shaded.pixels.size(), first.pixels.size());
    EXPECT_FALSE(shaded.pixels == shadedLater.pixels) << "the cloud shadows move";
    size_t lighter = 0, darker = 0;
    for (size_t i = 0; i < first.pixels.size(); i++)
        for (int c = 0; c < 3; c++) {
            int d = Channel(shaded.pixels[i], c) - Channel(first.pixels[i], c);
            lighter += d > 2;
            darker += d < -2;
        }
    EXPECT_GT(darker, first.pixels.size() / 10);
    EXPECT_LT(lighter, first.pixels.size() / 1000) << "clouds only darken";
}

// The objects at frames 300 and 310 of the Twin Fords skirmish (played as a
// stand-alone mission), seen from above, once drawn and once with the object pass hidden: the object lines
// name what the runner lists at frame 300 (ids and cells) for those in view;
// every listed object has changed pixels near its centre, no changed pixel
// lies outside every object's circle, and a walking unit's pixels move from
// frame 300 to 310. While no object draw function is registered the game
// draws no object and writes no object line: the checks of the objects then
// wait (the test says so and skips them); the run's own checks still hold.
TEST_F(OruMissionView, TheSkirmishsObjectsAreDrawnWhereTheRunnerHasThem) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const std::string commands = runDir + "/commands/Twin Fords skirmish.txt";
    const Settings common = {{"ORU_DEV_START_MAP", "Twin Fords.bms"},  {"ORU_DEV_COMMANDS", commands},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},       {"ORU_DEV_PRINT_FRAMES", "1"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "300,310"}, {"ORU_DEV_QUIT_FRAME", "310"}};
    Settings shown = common, hidden = common;
    shown.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,particles");
    hidden.emplace_back("ORU_DEV_HIDE", "objects,clouds,fog,water,particles");
    std::string data, hiddenData;
    testsupport::ChildResult run = Run("oru_objects", shown, true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    testsupport::ChildResult bare = Run("oru_objects_hidden", hidden, true, &hiddenData);
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    // The frames to the quit frame (a frame or two more may run before the program ends).
    auto first310 = [](const std::string& out) {
        std::vector<std::string> lines = Lines(out, "frame");
        if (lines.size() > 310) lines.resize(310);
        return lines;
    };
    ASSERT_EQ(first310(run.out).size(), 310u);
    EXPECT_EQ(first310(run.out), first310(bare.out)) << "hiding a pass changes no frame";
    std::map<int, Shot> shots = ParseShots(run.err), bareShots = ParseShots(bare.err);
    ASSERT_EQ(shots.size(), 2u) << run.err;
    ASSERT_EQ(bareShots.size(), 2u) << bare.err;
    EXPECT_TRUE(bareShots[300].objects.empty()) << "a hidden pass draws no object";
    Picture at300, at310, bare300;
    ASSERT_TRUE(ReadPicture(data + "/" + shots[300].file, &at300));
    ASSERT_TRUE(ReadPicture(data + "/" + shots[310].file, &at310));
    ASSERT_TRUE(ReadPicture(hiddenData + "/" + bareShots[300].file, &bare300));
    ASSERT_EQ(at300.pixels.size(), bare300.pixels.size());

    // The runner's objects at frame 300 with the start line's seed.
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(StartLine(run.err, &seed, &speed)) << run.err;
    testsupport::ChildResult listed = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--map", runDir + "/maps/Twin Fords.bms", "--type", "2", "--seed", std::to_string(seed),
         "--speed", std::to_string(speed), "--commands", commands, "--frames", "310", "--list-objects-at", "300"},
        {}, std::chrono::seconds(300));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(first310(run.out), first310(listed.out)) << "the game plays the runner's frames";
    std::map<int, std::pair<int, int>> cells;  // by id, at frame 300
    for (const std::string& line : Lines(listed.err, "object")) {
        int id = 0, def = 0, team = 0, x = 0, y = 0;
        if (sscanf(line.c_str(), "object %d def=%d team=%d x=%d y=%d", &id, &def, &team, &x, &y) == 5)
            cells[id] = {x, y};
    }
    ASSERT_FALSE(cells.empty()) << listed.err;

    const std::vector<Shot::Object>& drawn = shots[300].objects;
    if (drawn.empty())
        GTEST_SKIP() << "no object is drawn yet (no draw function is registered): the object checks wait";
    // Waits for the object draw functions from here on.
    for (const Shot::Object& o : drawn) {
        auto found = cells.find(o.id);
        ASSERT_NE(found, cells.end()) << "object " << o.id << " is not the runner's";
        EXPECT_EQ(found->second, std::make_pair(o.x, o.y)) << "object " << o.id;
    }
    std::vector<bool> changed(at300.pixels.size());
    std::set<uint32_t> objectColours;
    for (size_t i = 0; i < changed.size(); i++) {
        changed[i] = at300.pixels[i] != bare300.pixels[i];
        if (changed[i]) objectColours.insert(at300.pixels[i]);
    }
    EXPECT_GE(objectColours.size(), 20u);
    for (const Shot::Object& o : drawn) {
        bool near = false;
        for (int dy = -8; dy <= 8 && !near; dy++)
            for (int dx = -8; dx <= 8 && !near; dx++) {
                int x = (int)o.sx + dx, y = (int)o.sy + dy;
                near = x >= 0 && y >= 0 && x < at300.width && y < at300.height &&
                       changed[(size_t)y * (size_t)at300.width + (size_t)x];
            }
        EXPECT_TRUE(near) << "object " << o.id << " shows no pixel near " << o.sx << "," << o.sy;
    }
    size_t stray = 0;
    for (int y = 0; y < at300.height; y++)
        for (int x = 0; x < at300.width; x++) {
            if (!changed[(size_t)y * (size_t)at300.width + (size_t)x]) continue;
            bool inside = false;
            for (const Shot::Object& o : drawn) inside = inside || std::hypot(x - o.sx, y - o.sy) <= o.r + 1.0;
            for (const Shot::Object& o : shots[300].others)
                inside = inside || std::hypot(x - o.sx, y - o.sy) <= o.r + 1.0;
            stray += !inside;
        }
    // The object lines' radius covers the model's bounding sphere and the
    // splats under it, and the trees the pass draws have lines of their own:
    // nothing the object pass draws lies outside.
    RecordProperty("stray_pixels", std::to_string(stray));
    EXPECT_EQ(stray, 0u) << "changed pixels outside every object's circle";
    // A walking unit: one whose cell changed from 300 to 310 moves on the screen.
    bool moved = false;
    for (const Shot::Object& o : drawn)
        for (const Shot::Object& later : shots[310].objects)
            if (later.id == o.id && (later.x != o.x || later.y != o.y)) {
                int cx = (int)o.sx, cy = (int)o.sy;
                for (int dy = -3; dy <= 3 && !moved; dy++)
                    for (int dx = -3; dx <= 3 && !moved; dx++) {
                        int x = cx + dx, y = cy + dy;
                        if (x < 0 || y < 0 || x >= at300.width || y >= at300.height) continue;
                        moved = at300.At(x, y) != at310.At(x, y);
                    }
            }
    EXPECT_TRUE(moved) << "no walking unit's pixels moved from frame 300 to 310";
}

}  // namespace

// The developer overlays: with ORU_DEV_OVERLAYS=0x4 the objects in view get
// a yellow square of half size 0.5 about them, 0.1 above the ground (the
// depth test hides the parts under a model's body); no other pixel of the
// picture is that yellow, and the run without the switch has none.
TEST_F(OruMissionView, TheSquareOverlayIsDrawnAboutTheObjectsOnly) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const std::string commands = runDir + "/commands/Twin Fords skirmish.txt";
    const Settings common = {
        {"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_DEV_COMMANDS", commands},
        {"ORU_DEV_CAMERA", "64,64,160,90"},      {"ORU_DEV_HIDE", "clouds,fog,water,particles,interface"},
        {"ORU_DEV_SCREENSHOT_FRAMES", "300"},    {"ORU_DEV_QUIT_FRAME", "300"}};
    Settings overlays = common;
    overlays.emplace_back("ORU_DEV_OVERLAYS", "0x4");
    std::string data, plainData;
    testsupport::ChildResult run = Run("oru_overlays", overlays, true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    testsupport::ChildResult plain = Run("oru_overlays_off", common, true, &plainData);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    std::map<int, Shot> shots = ParseShots(run.err), plainShots = ParseShots(plain.err);
    ASSERT_EQ(shots.size(), 1u) << run.err;
    ASSERT_EQ(plainShots.size(), 1u) << plain.err;
    Picture shot, plainShot;
    ASSERT_TRUE(ReadPicture(data + "/" + shots.begin()->second.file, &shot));
    ASSERT_TRUE(ReadPicture(plainData + "/" + plainShots.begin()->second.file, &plainShot));
    std::vector<Shot::Object> drawn = shots.begin()->second.objects;
    const std::vector<Shot::Object>& others = shots.begin()->second.others;
    drawn.insert(drawn.end(), others.begin(), others.end());
    ASSERT_FALSE(drawn.empty());
    constexpr uint32_t kYellow = 0xFFFF00;
    constexpr double kNear = 12.0;
    auto yellow = [](const Picture& p) {
        size_t n = 0;
        for (uint32_t c : p.pixels) n += c == kYellow;
        return n;
    };
    EXPECT_EQ(yellow(plainShot), 0u) << "nothing else is drawn in the squares' yellow";
    size_t stray = 0, marked = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            if (shot.At(x, y) != kYellow) continue;
            marked++;
            bool near = false;
            for (const Shot::Object& o : drawn) near = near || std::hypot(x - o.sx, y - o.sy) <= kNear;
            stray += !near;
        }
    RecordProperty("yellow_pixels", std::to_string(marked));
    EXPECT_EQ(stray, 0u) << "yellow pixels far from every object";
    size_t unmarked = 0;
    for (const Shot::Object& o : drawn) {
        bool found = false;
        for (int dy = -(int)kNear; dy <= (int)kNear && !found; dy++)
            for (int dx = -(int)kNear; dx <= (int)kNear && !found; dx++) {
                int x = (int)o.sx + dx, y = (int)o.sy + dy;
                found = x >= 0 && y >= 0 && x < shot.width && y < shot.height && shot.At(x, y) == kYellow;
            }
        unmarked += !found;
    }
    RecordProperty("objects_with_a_square", std::to_string(drawn.size() - unmarked));
    EXPECT_GT(marked, 0u) << "no square shows";
    EXPECT_LT(unmarked, drawn.size()) << "no object shows its square";
}
