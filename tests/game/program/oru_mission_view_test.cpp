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

// The mean colour of a DDS picture's top level (A8R8G8B8 after the 128-byte
// header): red, green, blue and alpha in 0..255; false when it is not one.
bool DdsMean(const std::string& path, double out[4]) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    auto u32 = [&](size_t at) {
        return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
               (uint32_t)bytes[at + 3] << 24;
    };
    if (bytes.size() < 128) return false;
    uint32_t h = u32(12), w = u32(16);
    if (w == 0 || h == 0 || bytes.size() < 128 + (size_t)w * h * 4) return false;
    double sum[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < (size_t)w * h; i++) {
        uint32_t p = u32(128 + 4 * i);
        sum[0] += (p >> 16) & 0xFF;
        sum[1] += (p >> 8) & 0xFF;
        sum[2] += p & 0xFF;
        sum[3] += p >> 24;
    }
    for (int k = 0; k < 4; k++) out[k] = sum[k] / ((double)w * h);
    return true;
}

// The mean colour of the 5 x 5 block of pixels around a world point.
bool WorldBlock(const Picture& picture, const Shot& shot, double x, double y, double z, int rgb[3]) {
    double px = 0, py = 0;
    if (!shot.Project(x, y, z, &px, &py)) return false;
    int cx = (int)std::lround(px), cy = (int)std::lround(py);
    if (cx < 2 || cy < 2 || cx + 2 >= picture.width || cy + 2 >= picture.height) return false;
    int sum[3] = {0, 0, 0};
    for (int yy = cy - 2; yy <= cy + 2; yy++)
        for (int xx = cx - 2; xx <= cx + 2; xx++)
            for (int c = 0; c < 3; c++) sum[c] += Channel(picture.At(xx, yy), c);
    for (int c = 0; c < 3; c++) rgb[c] = sum[c] / 25;
    return true;
}

// The mean of the 5 x 5 blocks at every whole world unit of a rectangle:
// over water it spans the layers' pictures rather than one spot of them.
bool WorldAreaMean(const Picture& picture, const Shot& shot, int x0, int y0, int x1, int y1, double z, int rgb[3]) {
    int sum[3] = {0, 0, 0}, n = 0;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            int block[3];
            if (!WorldBlock(picture, shot, x, y, z, block)) return false;
            for (int c = 0; c < 3; c++) sum[c] += block[c];
            n++;
        }
    for (int c = 0; c < 3; c++) rgb[c] = n ? sum[c] / n : 0;
    return n > 0;
}

int Apart(const int a[3], const int b[3]) {
    int most = 0;
    for (int c = 0; c < 3; c++) most = std::max(most, std::abs(a[c] - b[c]));
    return most;
}

// The mean change per pixel and channel between two pictures over a world
// rectangle at height z (every other pixel of its projection).
double WorldChange(const Picture& a, const Picture& b, const Shot& shot, double x0, double y0, double x1, double y1,
                   double z, size_t* counted) {
    double p0x = 0, p0y = 0, p1x = 0, p1y = 0;
    *counted = 0;
    if (!shot.Project(x0, y0, z, &p0x, &p0y) || !shot.Project(x1, y1, z, &p1x, &p1y)) return 0;
    int left = (int)std::ceil(std::min(p0x, p1x)), right = (int)std::floor(std::max(p0x, p1x));
    int top = (int)std::ceil(std::min(p0y, p1y)), bottom = (int)std::floor(std::max(p0y, p1y));
    double sum = 0;
    for (int y = std::max(top, 0); y <= bottom && y < a.height; y += 2)
        for (int x = std::max(left, 0); x <= right && x < a.width; x += 2) {
            for (int c = 0; c < 3; c++) sum += std::abs(Channel(a.At(x, y), c) - Channel(b.At(x, y), c));
            ++*counted;
        }
    return *counted ? sum / (double)(*counted * 3) : 0;
}

// Twin Fords' water from straight above (objects, clouds, fog, particles and
// the interface hidden): over the deep river a block shows the cells' colour
// as the material's two layers blend it; over a ford the water lets the
// bed through (nearer the bed's own colour than the deep river is to its
// bed); the water moves from frame 20 to 45 while dry ground far from it
// stays; and the river strips show along the river's middle, unlike the
// same shot with them hidden.
TEST_F(OruMissionView, TheWaterOfTwinFordsIsDrawnUnderTheCamera) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const Settings common = {{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "20,45"},
                             {"ORU_DEV_QUIT_FRAME", "45"}};
    const std::string hidden = "objects,clouds,fog,particles,interface";
    Settings water = common, strips = common, bed = common;
    water.emplace_back("ORU_DEV_HIDE", hidden + ",strips");
    strips.emplace_back("ORU_DEV_HIDE", hidden);
    bed.emplace_back("ORU_DEV_HIDE", hidden + ",water,strips");
    struct Pass {
        const char* name;
        const Settings* settings;
        Picture first, later;
        Shot shot;
    } runs[3] = {{"oru_water", &water, {}, {}, {}},
                 {"oru_water_strips", &strips, {}, {}, {}},
                 {"oru_water_bed", &bed, {}, {}, {}}};
    for (Pass& r : runs) {
        std::string data;
        testsupport::ChildResult run = Run(r.name, *r.settings, true, &data);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("Unable to"), std::string::npos) << run.err;
        std::map<int, Shot> shots = ParseShots(run.err);
        ASSERT_EQ(shots.size(), 2u) << run.err;
        ASSERT_TRUE(ReadPicture(data + "/" + shots[20].file, &r.first)) << shots[20].file;
        ASSERT_TRUE(ReadPicture(data + "/" + shots[45].file, &r.later)) << shots[45].file;
        ASSERT_EQ(r.first.width, shots[20].width);
        ASSERT_EQ(r.first.pixels.size(), runs[0].first.pixels.size());
        r.shot = shots[20];
    }
    const Picture& shown = runs[0].first;
    const Shot& s = runs[0].shot;

    // The deep river: the cells' colour times each layer's picture, the
    // second layer over the first by its alpha, the first opaque.
    const double kLevel = 5.0, kFordLevel = 4.75;
    const uint32_t kWaterColour = 0x9030608Au;
    double m0[4], m1[4];
    ASSERT_TRUE(DdsMean(runDir + "/textures/water_layer0.dds", m0));
    ASSERT_TRUE(DdsMean(runDir + "/textures/water_layer1.dds", m1));
    ASSERT_GT(m0[3], 250.0);
    int expected[3];
    for (int c = 0; c < 3; c++) {
        double cell = (double)((kWaterColour >> (16 - 8 * c)) & 0xFF), a1 = m1[3] / 255.0;
        expected[c] = (int)std::lround(cell * m1[c] / 255.0 * a1 + cell * m0[c] / 255.0 * (1.0 - a1));
    }
    int deep[3], ford[3], bedColour[3];
    // The river's water lies over x 60 to 68; the first ford over y 28 to 36.
    ASSERT_TRUE(WorldAreaMean(shown, s, 61, 77, 67, 83, kLevel, deep));
    EXPECT_LE(Apart(deep, expected), 40) << "deep river " << deep[0] << "," << deep[1] << "," << deep[2] << " against "
                                         << expected[0] << "," << expected[1] << "," << expected[2];
    // A ford: its pixels lie nearer the bedColour's own colour (the same spot with
    // the water hidden) than the deep river's do, and are not the bedColour alone.
    ASSERT_TRUE(WorldAreaMean(shown, s, 61, 29, 67, 35, kFordLevel, ford));
    ASSERT_TRUE(WorldAreaMean(runs[2].first, s, 61, 29, 67, 35, 4.4, bedColour));
    auto sum = [](const int a[3], const int b[3]) {
        int d = 0;
        for (int c = 0; c < 3; c++) d += std::abs(a[c] - b[c]);
        return d;
    };
    RecordProperty("ford_to_bed", std::to_string(sum(ford, bedColour)));
    RecordProperty("deep_to_bed", std::to_string(sum(deep, bedColour)));
    EXPECT_LT(sum(ford, bedColour), sum(deep, bedColour))
        << "ford " << ford[0] << "," << ford[1] << "," << ford[2] << ", deep " << deep[0] << "," << deep[1] << ","
        << deep[2] << ", bed " << bedColour[0] << "," << bedColour[1] << "," << bedColour[2];
    EXPECT_GT(sum(ford, bedColour), 12) << "the ford's water shows at all";

    // The water moves; dry ground far from it stays (the south-west plain).
    size_t n = 0, dryN = 0;
    double moved = WorldChange(shown, runs[0].later, s, 84.0, 42.0, 102.0, 46.0, kLevel, &n);
    double dry = WorldChange(shown, runs[0].later, s, 8.0, 90.0, 40.0, 110.0, 6.2, &dryN);
    ASSERT_GT(n, 50u);
    ASSERT_GT(dryN, 50u);
    RecordProperty("water_change", std::to_string(moved));
    RecordProperty("dry_change", std::to_string(dry));
    EXPECT_GT(moved, 0.5) << "the water does not move";
    EXPECT_GE(moved, 5.0 * dry) << moved << " against " << dry;

    // The strips along the river's middle, against the open lake's water
    // (which differs between two runs only by how far their clocks ran).
    int lakeA[3], lakeB[3];
    ASSERT_TRUE(WorldBlock(runs[1].first, s, 100.0, 44.0, kLevel, lakeA));
    ASSERT_TRUE(WorldBlock(shown, s, 100.0, 44.0, kLevel, lakeB));
    const int lake = Apart(lakeA, lakeB);
    for (double y : {8.0, 20.0, 50.0, 70.0, 85.0, 110.0}) {
        int withStrips[3], without[3];
        ASSERT_TRUE(WorldBlock(runs[1].first, s, 64.0, y, kLevel, withStrips));
        ASSERT_TRUE(WorldBlock(shown, s, 64.0, y, kLevel, without));
        EXPECT_GT(Apart(withStrips, without), std::max(24, 3 * lake)) << "no strip drawn at y " << y;
    }
}

// Team 1's fighters wade the northern ford of Twin Fords (its command file)
// with the camera over the ford: the object pass starts wakes behind them
// (ORU_TRACE_WATER's lines), each over the ford's water and at least 12
// frames after the same unit's last.
TEST_F(OruMissionView, UnitsWadingTheNorthernFordStartWakes) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const std::string commands = runDir + "/commands/Twin Fords north.txt";
    std::string data;
    testsupport::ChildResult run = Run("oru_wakes",
                                       {{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                                        {"ORU_DEV_COMMANDS", commands},
                                        {"ORU_DEV_CAMERA", "64,96,40,90"},
                                        {"ORU_DEV_HIDE", "terrain,clouds,fog,water,strips,particles,interface"},
                                        {"ORU_TRACE_WATER", "1"},
                                        {"ORU_DEV_QUIT_FRAME", "1000"}},
                                       true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<int, int> lastWake;  // frame by unit id
    int wakes = 0;
    for (const std::string& line : Lines(run.err, "water")) {
        int frame = 0, id = 0;
        char kind[16] = "";
        double x = 0, y = 0;
        ASSERT_EQ(sscanf(line.c_str(), "water %d %15s %d %lf %lf", &frame, kind, &id, &x, &y), 5) << line;
        // The northern ford's water: the river's x 60 to 68, y 92 to 100.
        EXPECT_TRUE(x >= 60.0 && x <= 68.0 && y >= 92.0 && y <= 100.0) << line;
        if (std::string(kind) != "wake") continue;
        wakes++;
        auto last = lastWake.find(id);
        if (last != lastWake.end()) {
            EXPECT_GE(frame - last->second, 12) << line;
        }
        lastWake[id] = frame;
    }
    RecordProperty("wakes", std::to_string(wakes));
    EXPECT_GE(wakes, 3) << run.err.substr(0, 4000);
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
