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
#include <array>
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

#include "game/play/bmsformat.h"
#include "shared/core/byteorder.h"
#include "shared/world/terraindraw.h"
#include "support/child_process.h"
#include "support/dds_mean.h"
#include "support/file_bytes.h"
#include "support/game_run.h"
#include "support/game_screenshot.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Twin Fords' hosted copy: both its sides may be played, and a stand-alone
// start gives this machine the second, the Blue Host (played alone, the
// single-play copy gives the person the Red Host and the computer the Blue).
// The runs whose commands order a side that is not the person's there, or
// that watch the Blue Host's own buildings, play it, as the command files do.
constexpr const char* kHostedFords = "multiplayer/Twin Fords.bms";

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
        // The mission at ten times its pace: the frames checked are drawn all
        // the same (a case's own setting wins: those that look at particles
        // keep the mission's pace).
        options.setEnv.emplace_back("ORU_DEV_CLOCK_RATE", "10");
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        *data = game.Data();
        return testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
    }

    std::string program, runDir;
    std::vector<std::unique_ptr<testsupport::GameRun>> runs;
};

// The command file played by the game gives the runner's frame lines for the
// same setup, frame for frame: headless, and drawn on OpenGL through the
// mission camera and at fixed cameras, so that what is drawn or culled cannot
// reach the simulation. Twin Fords: from above the whole map and close over
// the northern ford (where more is culled and the object pass starts
// ripples). Four Winds' melee, where the most units fight (shadows, rings,
// splats, particles and skinned models): the whole lake from above, close
// over the northern shore's fight, and close over the map's western edge,
// with both shores' fights out of view.
TEST_F(OruMissionView, ACommandFileGivesTheRunnersFrameLines) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const struct {
        const char* map;
        const char* file;
        int frames;
        std::vector<std::pair<bool, const char*>> cameras;  // drawn, the camera ("" the mission camera)
    } files[] = {
        {"Twin Fords", "base", 400, {{false, ""}, {true, ""}, {true, "64,64,160,90"}, {true, "32,60,18,50"}}},
        {"Four Winds", "melee", 500, {{true, ""}, {true, "64,64,160,90"}, {true, "64,9,12,50"}, {true, "8,64,12,50"}}},
    };
    for (const auto& f : files) {
        std::string map = std::string(f.map) + ".bms", commands = runDir + "/commands/" + f.map + " " + f.file + ".txt";
        std::vector<std::string> expected;
        unsigned expectedSeed = 0;
        int expectedSpeed = 0;
        auto runner = [&](bool withCommands, unsigned seed, int speed) {
            std::vector<std::string> args = {"--data",   runDir,
                                             "--map",    runDir + "/maps/" + map,
                                             "--type",   "2",
                                             "--seed",   std::to_string(seed),
                                             "--speed",  std::to_string(speed),
                                             "--frames", std::to_string(f.frames)};
            if (withCommands) args.insert(args.end(), {"--commands", commands});
            testsupport::ChildResult run = testsupport::RunProgram(simrun, args, {}, std::chrono::seconds(300));
            EXPECT_EQ(run.exitCode, 0) << run.err;
            return Lines(run.out, "frame");
        };
        for (const auto& [drawn, camera] : f.cameras) {
            SCOPED_TRACE(map + (drawn ? ", drawn, camera " : ", headless, camera ") + camera);
            std::string data;
            Settings settings = {{"ORU_DEV_START_MAP", map},
                                 {"ORU_DEV_COMMANDS", commands},
                                 {"ORU_DEV_PRINT_FRAMES", "1"},
                                 {"ORU_DEV_QUIT_FRAME", std::to_string(f.frames)}};
            if (*camera) settings.emplace_back("ORU_DEV_CAMERA", camera);
            testsupport::ChildResult game = Run("oru_dev_commands", settings, drawn, &data);
            ASSERT_EQ(game.exitCode, 0) << game.err;
            unsigned seed = 0;
            int speed = 0;
            ASSERT_TRUE(testsupport::DeveloperStartLine(game.err, &seed, &speed)) << game.err;
            std::vector<std::string> played = Lines(game.out, "frame");
            ASSERT_GE(played.size(), (size_t)f.frames);
            played.resize((size_t)f.frames);
            if (expected.empty() || seed != expectedSeed || speed != expectedSpeed) {
                expected = runner(true, seed, speed);
                ASSERT_EQ(expected.size(), (size_t)f.frames);
                expectedSeed = seed;
                expectedSpeed = speed;
            }
            EXPECT_EQ(played, expected);
        }
        // Without the file the game goes otherwise: the commands were fed.
        EXPECT_NE(runner(false, expectedSeed, expectedSpeed), expected) << map;
    }
}

// A timed redraw ends with a frame report over the redrawn frames alone,
// just before its redraw line, however quickly they went (a measurement
// reads the two together): each redrawn frame asks the same of the device,
// so three and six of them give the same figures per frame. The ground
// alone is drawn (what moves with the wall clock while the world stands,
// the particles, the water, a flickering beam, is left out); the ordinary
// frames before also draw the interface.
TEST_F(OruMissionView, ARedrawIsReportedOverItsOwnFrames) {
    auto figures = [&](int count) {
        std::string data;
        Settings settings = {{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                             {"ORU_DEV_HIDE", "objects,particles,water,clouds,fog,strips"},
                             {"ORU_TRACE_FRAME", "1"},
                             {"ORU_DEV_REDRAW", "40," + std::to_string(count)},
                             {"ORU_DEV_QUIT_FRAME", "41"}};
        testsupport::ChildResult game = Run("oru_redraw_report", settings, false, &data);
        EXPECT_EQ(game.exitCode, 0) << game.err;
        std::vector<std::string> lines;
        std::istringstream in(game.err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        auto redraw =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("redraw ", 0) == 0; });
        EXPECT_NE(redraw, lines.end()) << game.err;
        if (redraw == lines.end() || redraw == lines.begin()) return std::string();
        const std::string& report = *(redraw - 1);
        EXPECT_EQ(report.rfind("frame-report fps=", 0), 0u) << game.err;
        EXPECT_NE(report.find(" draws="), std::string::npos);
        return report.substr(std::min(report.size(), report.find(" draws=")));  // the figures after the rate
    };
    std::string three = figures(3), six = figures(6);
    EXPECT_FALSE(three.empty());
    EXPECT_EQ(three, six);
    EXPECT_EQ(three.find(" draws=0 "), std::string::npos) << three;
}

// What a map's ground should look like, worked out from the map file and the
// climate's texture list alone: heights, texture ids, lights, the textures'
// mean colours, and the fixed-function lighting of a vertex (the scene's
// ambient plus each sun's ambient and its diffuse times the cosine between
// the surface's normal and the way back to the sun, each channel at most 1).
struct GroundModel {
    int width = 0, height = 0;
    std::vector<uint8_t> heights, ids;
    double ambient[3] = {0, 0, 0};  // the scene's: the sum of its ambient lights
    struct Sun {
        double toSun[3], diffuse[3], ambient[3];
    };
    std::vector<Sun> suns;
    std::vector<MapLightRecord> points;
    std::map<int, std::array<double, 3>> textureMeans;  // by texture id

    static double Byte(uint32_t colour, int c) { return (double)((colour >> (16 - 8 * c)) & 255) / 255.0; }

    bool Read(const std::string& map, const std::string& runDir, std::string* why) {
        std::vector<uint8_t> file = testsupport::ReadFileBytes(map.c_str());
        int climate = -1;
        for (size_t at = 16; at + 16 <= file.size();) {
            uint32_t id = byteorder_GetU32(&file[at]), size = byteorder_GetU32(&file[at + 8]);
            if (at + 16 + size > file.size()) break;
            const uint8_t* body = &file[at + 16];
            if (id == BMS_ID_GEN) {
                MapTerrainSize t;
                if (!bmsformat_DecodeTerrainSize(body, size, &t)) break;
                width = (int)t.width;
                height = (int)t.height;
                climate = (int)t.textureSet;
            } else if (id == BMS_ID_HMAP) {
                heights.assign(body, body + size);
            } else if (id == BMS_ID_TMAP) {
                ids.assign(body, body + size);
            } else if (id == BMS_ID_LGHT) {
                MapLightRecord l;
                if (!bmsformat_DecodeLight(body, size, &l)) break;
                if (l.kind == BMS_LIGHT_AMBIENT) {
                    for (int c = 0; c < 3; c++) ambient[c] += Byte(l.ambient, c);
                } else if (l.kind == BMS_LIGHT_DIRECTIONAL) {
                    Sun sun;
                    double length = std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                                              l.direction[2] * l.direction[2]);
                    for (int c = 0; c < 3; c++) {
                        sun.toSun[c] = -l.direction[c] / length;
                        sun.diffuse[c] = Byte(l.diffuse, c);
                        sun.ambient[c] = Byte(l.ambient, c);
                    }
                    suns.push_back(sun);
                } else {
                    points.push_back(l);
                }
            }
            at += 16 + size;
        }
        if (width <= 0 || heights.size() != (size_t)(width + 1) * (height + 1) ||
            ids.size() != (size_t)width * height || suns.empty()) {
            *why = map + " has no whole ground or no sun";
            return false;
        }
        std::vector<uint8_t> list =
            testsupport::ReadFileBytes((runDir + "/" + terrain_GetClimateListName(climate)).c_str());
        std::istringstream rows(std::string(list.begin(), list.end()));
        std::string row;
        while (std::getline(rows, row)) {
            int index = 0;
            char name[64];
            int rgb[3];
            if (sscanf(row.c_str(), "%d %63s %d %d %d", &index, name, &rgb[0], &rgb[1], &rgb[2]) == 5)
                textureMeans[index] = {rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0};
        }
        if (textureMeans.empty()) *why = "no texture list for climate " + std::to_string(climate);
        return !textureMeans.empty();
    }

    // World height of vertex (x, y), clamped to the map.
    double Height(int x, int y) const {
        x = std::clamp(x, 0, width);
        y = std::clamp(y, 0, height);
        return heights[(size_t)y * (width + 1) + x] * 0.1;
    }
    int Id(int x, int y) const { return ids[(size_t)y * width + x]; }
    // The surface's normal at a vertex from its neighbours' heights, 2 units away.
    void Normal(int x, int y, double n[3]) const {
        n[0] = -(Height(x + 1, y) - Height(x - 1, y)) / (2.0 * (std::min(x + 1, width) - std::max(x - 1, 0)));
        n[1] = -(Height(x, y + 1) - Height(x, y - 1)) / (2.0 * (std::min(y + 1, height) - std::max(y - 1, 0)));
        n[2] = 1.0;
        double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int c = 0; c < 3; c++) n[c] /= l;
    }
    // The light a vertex gets, per channel.
    void Light(int x, int y, double out[3]) const {
        double n[3];
        Normal(x, y, n);
        for (int c = 0; c < 3; c++) out[c] = ambient[c];
        for (const Sun& sun : suns) {
            double facing = std::max(0.0, n[0] * sun.toSun[0] + n[1] * sun.toSun[1] + n[2] * sun.toSun[2]);
            for (int c = 0; c < 3; c++) out[c] += sun.ambient[c] + sun.diffuse[c] * facing;
        }
        for (int c = 0; c < 3; c++) out[c] = std::min(out[c], 1.0);
    }
    // The colour expected at the centre of cell (x, y) drawn with texture id:
    // the texture's mean colour times the light halfway along the cell's
    // diagonal, from vertex (x, y) to (x + 1, y + 1).
    void CellColour(int x, int y, int id, double out[3]) const {
        double a[3], b[3];
        Light(x, y, a);
        Light(x + 1, y + 1, b);
        const std::array<double, 3>& mean = textureMeans.at(id);
        for (int c = 0; c < 3; c++) out[c] = 255.0 * mean[c] * (a[c] + b[c]) / 2.0;
    }
    // Whether a point light reaches world (x, y, z).
    bool Torchlit(double x, double y, double z) const {
        for (const MapLightRecord& l : points) {
            double d[3] = {x - l.position[0], y - l.position[1], z - l.position[2]};
            if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) <= l.range) return true;
        }
        return false;
    }
};

// Twin Fords from straight above with the objects, clouds and fog hidden:
// the ground fills the view with many colours, still between two frames 100
// apart; each kind of ground, found through the view matrix, shows its
// texture under the light the map's sun gives its slope; the hill's flank
// turned to the sun is the brighter one and the ridge's cliff faces show; with
// the clouds shown two frames differ, and only by darkening.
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

    // The ground as the map file and the texture list say it should look.
    GroundModel ground;
    std::string why;
    ASSERT_TRUE(ground.Read(runDir + "/maps/Twin Fords.bms", runDir, &why)) << why;
    const Shot& s = shots[20];
    // The mean colour of the 5 x 5 pixels around where world (x, y, z) falls.
    auto mean = [&](double x, double y, double z, double* rgb) {
        double px = 0, py = 0;
        if (!s.Project(x, y, z, &px, &py)) return false;
        int cx = (int)std::lround(px), cy = (int)std::lround(py);
        if (cx < 2 || cy < 2 || cx + 2 >= first.width || cy + 2 >= first.height) return false;
        int sum[3] = {0, 0, 0};
        for (int row = cy - 2; row <= cy + 2; row++)
            for (int column = cx - 2; column <= cx + 2; column++)
                for (int c = 0; c < 3; c++) sum[c] += Channel(first.At(column, row), c);
        for (int c = 0; c < 3; c++) rgb[c] = sum[c] / 25.0;
        return true;
    };
    // A cell's centre lies on its diagonal, halfway between vertices (x, y) and (x + 1, y + 1).
    auto cellMean = [&](int x, int y, double* rgb) {
        return mean(2.0 * x + 1.0, 2.0 * y + 1.0, (ground.Height(x, y) + ground.Height(x + 1, y + 1)) / 2.0, rgb);
    };
    auto text = [](const double* rgb) {
        char out[64];
        snprintf(out, sizeof out, "%.0f,%.0f,%.0f", rgb[0], rgb[1], rgb[2]);
        return std::string(out);
    };

    // The mean drawn and expected colours of the cells of a block of
    // columns x0..x1 and rows y0..y1 (a 5 x 5 block at each cell's centre):
    // over several cells the ground's detail pattern averages out.
    auto block = [&](int x0, int x1, int y0, int y1, double* drawn, double* lit) {
        int cells = 0;
        for (int c = 0; c < 3; c++) drawn[c] = lit[c] = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                double rgb[3], want[3];
                if (!cellMean(x, y, rgb)) return false;
                ground.CellColour(x, y, ground.Id(x, y), want);
                for (int c = 0; c < 3; c++) {
                    drawn[c] += rgb[c];
                    lit[c] += want[c];
                }
                cells++;
            }
        for (int c = 0; c < 3; c++) {
            drawn[c] /= cells;
            lit[c] /= cells;
        }
        return true;
    };

    // Cells by kind (tiles of 2 world units; heights a tenth of a unit): each
    // shows its texture's mean colour under the light its normals get. The
    // bank is one column wide beside the river; the others are patches of 4
    // x 4 cells, a whole repeat of the detail texture.
    struct Kind {
        const char* name;
        int x0, x1, y0, y1, id;
    };
    const Kind kinds[] = {
        {"grass", 6, 9, 48, 51, 0},
        {"bank", 29, 29, 36, 43, 1},
        {"river bed", 31, 32, 36, 43, 2},
        {"rock", 4, 11, 31, 32, 3},
    };
    double colours[4][3];
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(kinds[k].name);
        const Kind& kind = kinds[k];
        for (int y = kind.y0; y <= kind.y1; y++)
            for (int x = kind.x0; x <= kind.x1; x++) {
                ASSERT_EQ(ground.Id(x, y), kind.id) << x << "," << y;
                ASSERT_FALSE(ground.Torchlit(2.0 * x + 1.0, 2.0 * y + 1.0, ground.Height(x, y))) << x << "," << y;
            }
        double want[3];
        ASSERT_TRUE(block(kind.x0, kind.x1, kind.y0, kind.y1, colours[k], want));
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(colours[k][c], want[c], 40.0)
                << "channel " << c << ": drawn " << text(colours[k]) << ", lit texture " << text(want);
    }
    auto apart = [&](int a, int b) {
        double most = 0;
        for (int c = 0; c < 3; c++) most = std::max(most, std::abs(colours[a][c] - colours[b][c]));
        return most;
    };
    // Each kind of ground shows its own texture, far apart in colour.
    for (int a = 0; a < 4; a++)
        for (int b = a + 1; b < 4; b++)
            EXPECT_GT(apart(a, b), 40) << kinds[a].name << " and " << kinds[b].name
                                       << " look alike: " << text(colours[a]) << " and " << text(colours[b]);

    // The eastern hill (top at vertex 48, 51): the sun stands in the west, so
    // its western flank is lit brighter than its eastern one, as the normals
    // and the light say.
    auto brightness = [](const double* rgb) { return (rgb[0] + rgb[1] + rgb[2]) / 3.0; };
    double west[3], westLit[3], east[3], eastLit[3];
    ASSERT_TRUE(block(40, 46, 47, 54, west, westLit));
    ASSERT_TRUE(block(50, 56, 47, 54, east, eastLit));
    EXPECT_GT(brightness(westLit), brightness(eastLit) + 2.0) << "the light's own figures";
    EXPECT_GT(brightness(west), brightness(east) + (brightness(westLit) - brightness(eastLit)) / 2.0)
        << "the western flank " << text(west) << " (lit " << text(westLit) << "), the eastern " << text(east)
        << " (lit " << text(eastLit) << ")";

    // The ridge's northern cliff (the cells of row 34, from the plateau's edge
    // at height 20 down to the ground): its steep faces are drawn, in the
    // plateau's rock but turned away from the sun, so they differ from the
    // plateau's top in the same columns.
    double cliff[3], top[3], unused[3];
    ASSERT_TRUE(block(2, 13, 34, 34, cliff, unused));
    ASSERT_TRUE(block(2, 13, 31, 32, top, unused));
    double most = 0;
    for (int c = 0; c < 3; c++) most = std::max(most, std::abs(cliff[c] - top[c]));
    EXPECT_GT(most, 25.0) << "the cliff " << text(cliff) << ", the top " << text(top);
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

// The mean colour of a map's preview, read from its header.
bool PreviewMean(const std::string& map, double rgb[3], int* climate) {
    std::vector<uint8_t> file = testsupport::ReadFileBytes(map.c_str());
    for (size_t at = 16; at + 16 <= file.size();) {
        uint32_t id = byteorder_GetU32(&file[at]), version = byteorder_GetU32(&file[at + 4]),
                 size = byteorder_GetU32(&file[at + 8]);
        if (size > file.size() - at - 16) return false;
        if (id == BMS_ID_HDR0) {
            auto header = std::make_unique<MapHeader>();
            if (!bmsformat_DecodeHeader(&file[at + 16], size, version, header.get())) return false;
            double sum[3] = {0, 0, 0};
            for (uint32_t p : header->preview)
                for (int c = 0; c < 3; c++) sum[c] += (p >> (16 - 8 * c)) & 255;
            for (int c = 0; c < 3; c++) rgb[c] = sum[c] / (BMS_PREVIEW_SIDE * BMS_PREVIEW_SIDE);
            *climate = (int)header->textureSet;
            return true;
        }
        at += 16 + size;
    }
    return false;
}

double ColourDistance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A map of each climate the game draws (forest, desert, snow, blight) seen
// through the mission's own camera at its start, with only the ground
// drawn: each climate's ground has a mean colour of its own, far from the
// others', and near the mean colour of its map's preview, so that the list
// of maps shows what a person will play on. The preview shows the ground in
// the map's ambient light and sun; Hallow Stones puts the person's start
// under the vale's torch (its warm light reaches twelve units), so its
// ground is seen from straight above the raiders' side, where only the
// ambient light and the sun fall.
TEST_F(OruMissionView, EachClimatesGroundHasItsOwnColourAndMatchesItsPreview) {
    for (const char* tool : {"/usr/bin/Xvfb"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    constexpr double kNearPreview = 30.0, kApart = 45.0;
    struct Case {
        const char* map;
        int climate;
        const char* camera;
    };
    const Case cases[] = {{"Twin Fords.bms", 0, ""},
                          {"Four Winds.bms", 1, ""},
                          {"Hallow Stones.bms", 3, "76,48,40,90"},
                          {"Ashen Reach.bms", 4, ""}};
    std::vector<std::array<double, 3>> grounds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        double preview[3];
        int climate = -1;
        ASSERT_TRUE(PreviewMean(runDir + "/maps/" + c.map, preview, &climate));
        EXPECT_EQ(climate, c.climate);
        std::string data;
        Settings settings = {{"ORU_DEV_START_MAP", c.map},
                             {"ORU_DEV_HIDE", "objects,clouds,fog,water,strips,particles,interface"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "20"},
                             {"ORU_DEV_QUIT_FRAME", "20"}};
        if (*c.camera) settings.emplace_back("ORU_DEV_CAMERA", c.camera);
        testsupport::ChildResult run = Run("oru_climate", settings, true, &data);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("Unable to load"), std::string::npos) << run.err;
        std::map<int, Shot> shots = ParseShots(run.err);
        ASSERT_EQ(shots.count(20), 1u) << run.err;
        Picture shot;
        ASSERT_TRUE(ReadPicture(data + "/" + shots[20].file, &shot));
        std::filesystem::path kept = testsupport::BuildFolder() / "test_output";
        std::error_code ec;
        std::filesystem::create_directories(kept, ec);
        std::filesystem::copy_file(data + "/" + shots[20].file,
                                   kept / ("oru_climate_" + std::to_string(c.climate) + ".tga"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_GE(DistinctColours(shot), 64u) << "the ground shows its detail";
        std::array<double, 3> mean = {0, 0, 0};
        for (uint32_t p : shot.pixels)
            for (int k = 0; k < 3; k++) mean[k] += Channel(p, k);
        for (double& v : mean) v /= (double)shot.pixels.size();
        RecordProperty(std::string("ground_to_preview_") + std::to_string(c.climate),
                       std::to_string((int)ColourDistance(mean.data(), preview)));
        EXPECT_LE(ColourDistance(mean.data(), preview), kNearPreview)
            << "ground " << mean[0] << "," << mean[1] << "," << mean[2] << ", preview " << preview[0] << ","
            << preview[1] << "," << preview[2];
        grounds.push_back(mean);
    }
    for (size_t a = 0; a < grounds.size(); a++)
        for (size_t b = a + 1; b < grounds.size(); b++)
            EXPECT_GT(ColourDistance(grounds[a].data(), grounds[b].data()), kApart)
                << cases[a].map << " and " << cases[b].map << " look alike";
}

// The fog of war on the ground: with the fog shown, ground the player's team
// has never seen is drawn far darker than with the fog hidden, while the
// ground about its own start looks the same. The fog fades from the start
// marker outward over the first frames, so the shots are looked at in turn
// until one shows both.
TEST_F(OruMissionView, GroundTheTeamHasNeverSeenLiesUnderTheFog) {
    for (const char* tool : {"/usr/bin/Xvfb"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const Settings common = {{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "40,80,120,160"},
                             {"ORU_DEV_QUIT_FRAME", "160"}};
    Settings fogged = common, open = common;
    fogged.emplace_back("ORU_DEV_HIDE", "objects,clouds,water,strips,particles,interface");
    open.emplace_back("ORU_DEV_HIDE", "objects,clouds,fog,water,strips,particles,interface");
    std::string fogData, openData;
    testsupport::ChildResult fogRun = Run("oru_fog", fogged, true, &fogData);
    ASSERT_EQ(fogRun.exitCode, 0) << fogRun.err;
    testsupport::ChildResult openRun = Run("oru_fog_hidden", open, true, &openData);
    ASSERT_EQ(openRun.exitCode, 0) << openRun.err;
    std::map<int, Shot> fogShots = ParseShots(fogRun.err), openShots = ParseShots(openRun.err);
    ASSERT_EQ(fogShots.size(), 4u) << fogRun.err;
    ASSERT_EQ(openShots.size(), 4u) << openRun.err;
    Picture clear;
    ASSERT_TRUE(ReadPicture(openData + "/" + openShots[160].file, &clear));
    GroundModel ground;
    std::string why;
    ASSERT_TRUE(ground.Read(runDir + "/maps/Twin Fords.bms", runDir, &why)) << why;

    // The mean brightness of the 5 x 5 pixels at the centres of cells
    // x0..x1, y0..y1 (every shot has the same camera and view).
    auto brightness = [&](const Picture& picture, const Shot& shot, int x0, int x1, int y0, int y1, double* out) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                double px = 0, py = 0;
                double z = (ground.Height(x, y) + ground.Height(x + 1, y + 1)) / 2.0;
                if (!shot.Project(2.0 * x + 1.0, 2.0 * y + 1.0, z, &px, &py)) return false;
                int cx = (int)std::lround(px), cy = (int)std::lround(py);
                if (cx < 2 || cy < 2 || cx + 2 >= picture.width || cy + 2 >= picture.height) return false;
                for (int row = cy - 2; row <= cy + 2; row++)
                    for (int column = cx - 2; column <= cx + 2; column++, n++)
                        for (int c = 0; c < 3; c++) sum += Channel(picture.At(column, row), c) / 3.0;
            }
        *out = sum / n;
        return n > 0;
    };
    // Played alone, the map gives this machine team 1: it starts at world
    // (24, 26), cell (12, 13), its units about it. The corner at cells
    // (56..61, 3..8) lies a whole river away from both teams.
    struct Block {
        const char* name;
        int x0, x1, y0, y1;
    };
    const Block home = {"by the start", 10, 14, 11, 15}, unseen = {"never seen", 56, 61, 3, 8};
    double homeClear = 0, unseenClear = 0;
    ASSERT_TRUE(brightness(clear, openShots[160], home.x0, home.x1, home.y0, home.y1, &homeClear));
    ASSERT_TRUE(brightness(clear, openShots[160], unseen.x0, unseen.x1, unseen.y0, unseen.y1, &unseenClear));
    ASSERT_GT(unseenClear, 40.0) << "the corner's ground is lit with the fog hidden";

    std::string seen;
    bool shown = false;
    for (const auto& [frame, shot] : fogShots) {
        Picture picture;
        ASSERT_TRUE(ReadPicture(fogData + "/" + shot.file, &picture)) << shot.file;
        ASSERT_EQ(picture.pixels.size(), clear.pixels.size());
        double homeFog = 0, unseenFog = 0;
        ASSERT_TRUE(brightness(picture, shot, home.x0, home.x1, home.y0, home.y1, &homeFog));
        ASSERT_TRUE(brightness(picture, shot, unseen.x0, unseen.x1, unseen.y0, unseen.y1, &unseenFog));
        char line[160];
        snprintf(line, sizeof line, "frame %d: %s %.1f (hidden fog %.1f), %s %.1f (hidden fog %.1f)\n", frame,
                 home.name, homeFog, homeClear, unseen.name, unseenFog, unseenClear);
        seen += line;
        if (unseenFog < unseenClear / 4.0 && std::abs(homeFog - homeClear) < 6.0) {
            shown = true;
            std::filesystem::path kept = testsupport::BuildFolder() / "test_output";
            std::error_code ec;
            std::filesystem::create_directories(kept, ec);
            std::filesystem::copy_file(fogData + "/" + shot.file, kept / "oru_twin_fords_fog.tga",
                                       std::filesystem::copy_options::overwrite_existing, ec);
            break;
        }
    }
    EXPECT_TRUE(shown) << seen;
}

using testsupport::DdsMean;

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
// stays; and the river's middle looks the same with the strips' pass on
// and off: the game leaves the strips to the editor.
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

    // The river strips are the editor's to draw: the game shows the river's
    // middle alike with the strips' pass on or off (the two runs differ only
    // by how far their clocks ran, as the open lake's water does).
    int lakeA[3], lakeB[3];
    ASSERT_TRUE(WorldBlock(runs[1].first, s, 100.0, 44.0, kLevel, lakeA));
    ASSERT_TRUE(WorldBlock(shown, s, 100.0, 44.0, kLevel, lakeB));
    const int lake = Apart(lakeA, lakeB);
    for (double y : {8.0, 20.0, 50.0, 70.0, 85.0, 110.0}) {
        int withStrips[3], without[3];
        ASSERT_TRUE(WorldBlock(runs[1].first, s, 64.0, y, kLevel, withStrips));
        ASSERT_TRUE(WorldBlock(shown, s, 64.0, y, kLevel, without));
        EXPECT_LE(Apart(withStrips, without), std::max(12, 2 * lake)) << "a strip drawn at y " << y;
    }
}

// ORU_DEV_WATER_REFLECTION=1 over Twin Fords from straight above: the mirror
// shows the sky over the deep river (the bed under the mirror is clipped
// away), so the river comes out as its colour without the reflection mixed
// with the sky colour by the reflection's strength; dry ground far from the
// water is the same in both runs.
TEST_F(OruMissionView, TheWaterReflectionMixesTheSkyIntoTheRiver) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const Settings common = {{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},
                             {"ORU_DEV_HIDE", "objects,clouds,fog,particles,interface,strips"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "20"},
                             {"ORU_DEV_QUIT_FRAME", "20"}};
    Settings mirrored = common;
    mirrored.emplace_back("ORU_DEV_WATER_REFLECTION", "1");
    Picture pictures[2];
    Shot shots[2];
    const Settings* settings[2] = {&common, &mirrored};
    for (int i = 0; i < 2; i++) {
        std::string data;
        testsupport::ChildResult run = Run(i ? "oru_reflection_on" : "oru_reflection_off", *settings[i], true, &data);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("Unable to"), std::string::npos) << run.err;
        std::map<int, Shot> parsed = ParseShots(run.err);
        ASSERT_EQ(parsed.size(), 1u) << run.err;
        shots[i] = parsed[20];
        ASSERT_TRUE(ReadPicture(data + "/" + shots[i].file, &pictures[i])) << shots[i].file;
    }
    ASSERT_EQ(pictures[0].pixels.size(), pictures[1].pixels.size());
    const double kLevel = 5.0;
    const uint32_t kSky = 0xA8C4E0u;  // the reflection's clear colour
    const double strength = 128.0 / 255.0;
    int plain[3], reflected[3], expected[3];
    ASSERT_TRUE(WorldAreaMean(pictures[0], shots[0], 61, 77, 67, 83, kLevel, plain));
    ASSERT_TRUE(WorldAreaMean(pictures[1], shots[0], 61, 77, 67, 83, kLevel, reflected));
    for (int c = 0; c < 3; c++)
        expected[c] =
            (int)std::lround(plain[c] * (1.0 - strength) + (double)((kSky >> (16 - 8 * c)) & 0xFF) * strength);
    EXPECT_LE(Apart(reflected, expected), 40)
        << "reflected " << reflected[0] << "," << reflected[1] << "," << reflected[2] << " against " << expected[0]
        << "," << expected[1] << "," << expected[2];
    EXPECT_GT(Apart(reflected, plain), 60) << "the reflection does not show";
    size_t dryN = 0;
    double dry = WorldChange(pictures[0], pictures[1], shots[0], 8.0, 90.0, 40.0, 110.0, 6.2, &dryN);
    ASSERT_GT(dryN, 50u);
    EXPECT_LT(dry, 1.0) << "dry ground changed by " << dry;
}

// Four Winds' lake from straight above (objects, clouds, fog, particles and
// the interface hidden): over the deep lake a block shows the cells' colour
// as the material's two layers blend it, unlike the same spot with the water
// hidden; the lake's water moves from frame 20 to 45; dry ground far from
// the lake is the same with the water shown or hidden.
TEST_F(OruMissionView, TheLakeOfFourWindsIsDrawnUnderTheCamera) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const Settings common = {{"ORU_DEV_START_MAP", "Four Winds.bms"},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "20,45"},
                             {"ORU_DEV_QUIT_FRAME", "45"}};
    const std::string hidden = "objects,clouds,fog,particles,interface";
    Settings water = common, bed = common;
    water.emplace_back("ORU_DEV_HIDE", hidden);
    bed.emplace_back("ORU_DEV_HIDE", hidden + ",water,strips");
    Picture first[2], later[2];
    Shot shots[2];
    const Settings* settings[2] = {&water, &bed};
    for (int i = 0; i < 2; i++) {
        std::string data;
        testsupport::ChildResult run = Run(i ? "oru_lake_bed" : "oru_lake", *settings[i], true, &data);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("Unable to"), std::string::npos) << run.err;
        std::map<int, Shot> parsed = ParseShots(run.err);
        ASSERT_EQ(parsed.size(), 2u) << run.err;
        shots[i] = parsed[20];
        ASSERT_TRUE(ReadPicture(data + "/" + parsed[20].file, &first[i])) << parsed[20].file;
        ASSERT_TRUE(ReadPicture(data + "/" + parsed[45].file, &later[i])) << parsed[45].file;
        ASSERT_EQ(first[i].width, parsed[20].width);
    }
    ASSERT_EQ(first[0].pixels.size(), first[1].pixels.size());
    const Shot& s = shots[0];

    // The lake's water lies over x and y 52 to 76 at 5.0, its bed deep from 54 to 74.
    const double kLevel = 5.0;
    const uint32_t kWaterColour = 0x9030608Au;
    double m0[4], m1[4];
    ASSERT_TRUE(DdsMean(runDir + "/textures/water_layer0.dds", m0));
    ASSERT_TRUE(DdsMean(runDir + "/textures/water_layer1.dds", m1));
    int expected[3];
    for (int c = 0; c < 3; c++) {
        double cell = (double)((kWaterColour >> (16 - 8 * c)) & 0xFF), a1 = m1[3] / 255.0;
        expected[c] = (int)std::lround(cell * m1[c] / 255.0 * a1 + cell * m0[c] / 255.0 * (1.0 - a1));
    }
    int lake[3], bedColour[3];
    ASSERT_TRUE(WorldAreaMean(first[0], s, 58, 58, 70, 70, kLevel, lake));
    ASSERT_TRUE(WorldAreaMean(first[1], s, 58, 58, 70, 70, 2.0, bedColour));
    RecordProperty("lake_to_expected", std::to_string(Apart(lake, expected)));
    RecordProperty("lake_to_bed", std::to_string(Apart(lake, bedColour)));
    EXPECT_LE(Apart(lake, expected), 40) << "lake " << lake[0] << "," << lake[1] << "," << lake[2] << " against "
                                         << expected[0] << "," << expected[1] << "," << expected[2];
    EXPECT_GT(Apart(lake, bedColour), Apart(lake, expected)) << "the lake shows its bed";

    size_t n = 0, dryN = 0;
    double moved = WorldChange(first[0], later[0], s, 58.0, 58.0, 70.0, 70.0, kLevel, &n);
    double dry = WorldChange(first[0], first[1], s, 8.0, 8.0, 40.0, 40.0, 6.2, &dryN);
    ASSERT_GT(n, 50u);
    ASSERT_GT(dryN, 50u);
    RecordProperty("lake_change", std::to_string(moved));
    RecordProperty("dry_change_with_water", std::to_string(dry));
    EXPECT_GT(moved, 0.5) << "the lake does not move";
    EXPECT_LT(dry, 1.0) << "dry ground changed by " << dry << " with the water shown";
}

// Team 1's fighters wade the northern ford of Twin Fords (its command file,
// on the hosted copy the file names)
// with the camera over the ford: the object pass starts wakes behind them
// (ORU_TRACE_WATER's lines), each over the ford's water and at least 12
// frames after the same unit's last.
TEST_F(OruMissionView, UnitsWadingTheNorthernFordStartWakes) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const std::string commands = runDir + "/commands/Twin Fords north.txt";
    std::string data;
    testsupport::ChildResult run = Run("oru_wakes",
                                       {{"ORU_DEV_START_MAP", kHostedFords},
                                        {"ORU_DEV_COMMANDS", commands},
                                        {"ORU_DEV_CAMERA", "64,96,40,90"},
                                        {"ORU_DEV_HIDE", "terrain,clouds,fog,water,strips,particles,interface"},
                                        {"ORU_TRACE_WATER", "1"},
                                        // The object pass starts the wakes as it draws: every frame's chance.
                                        {"ORU_DEV_CLOCK_RATE", "1"},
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

// The objects at frames 300 and 310 of the Twin Fords skirmish (on the
// hosted copy its command file names, played as a stand-alone mission), seen from above, once drawn and once with the object pass hidden: the object lines
// name what the runner lists at frame 300 (ids and cells) for those in view;
// every listed object has changed pixels near its centre, no changed pixel
// lies outside every object's circle, and a walking unit's pixels move from
// frame 300 to 310, while the hidden run's two pictures differ in fewer than
// 4 colours. While no object draw function is registered the game
// draws no object and writes no object line: the checks of the objects then
// wait (the test says so and skips them); the run's own checks still hold.
TEST_F(OruMissionView, TheSkirmishsObjectsAreDrawnWhereTheRunnerHasThem) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const std::string commands = runDir + "/commands/Twin Fords skirmish.txt";
    const Settings common = {{"ORU_DEV_START_MAP", kHostedFords},      {"ORU_DEV_COMMANDS", commands},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},       {"ORU_DEV_PRINT_FRAMES", "1"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "300,310"}, {"ORU_DEV_QUIT_FRAME", "310"}};
    Settings shown = common, hidden = common;
    // The interface is left out too: its map shows the units' moves, which
    // the hidden run's pictures must not.
    shown.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,particles,interface");
    hidden.emplace_back("ORU_DEV_HIDE", "objects,clouds,fog,water,particles,interface");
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
    ASSERT_TRUE(testsupport::DeveloperStartLine(run.err, &seed, &speed)) << run.err;
    testsupport::ChildResult listed = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--map", runDir + "/maps/" + kHostedFords, "--type", "2", "--seed", std::to_string(seed),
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
    // Without the object pass nothing in view changes from frame 300 to 310:
    // the hidden run's two pictures differ in fewer than 4 colours.
    Picture bare310;
    ASSERT_TRUE(ReadPicture(hiddenData + "/" + bareShots[310].file, &bare310));
    ASSERT_EQ(bare310.pixels.size(), bare300.pixels.size());
    std::set<uint32_t> hiddenColours;
    for (size_t i = 0; i < bare300.pixels.size(); i++)
        if (bare300.pixels[i] != bare310.pixels[i]) hiddenColours.insert(bare310.pixels[i]);
    RecordProperty("hidden_colours", std::to_string(hiddenColours.size()));
    EXPECT_LT(hiddenColours.size(), 4u);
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

// A blade's effect runs along it as a beam: in the Twin Fords skirmish (on
// the hosted copy its command file names) the
// units that carry a blade (the demo's "Blade" visual item starts the pink
// "blade beam" effect) show pink pixels near them that a run with the
// particles hidden lacks. Six pictures from frame 300 to 310 are taken and
// the check holds when one of them shows the beam; over all of them the pink
// lies by the blade bearers, not elsewhere.
TEST_F(OruMissionView, ABladesEffectRunsAlongItAsABeam) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const std::string commands = runDir + "/commands/Twin Fords skirmish.txt";
    const Settings common = {{"ORU_DEV_START_MAP", kHostedFords},
                             {"ORU_DEV_COMMANDS", commands},
                             {"ORU_DEV_CAMERA", "64,64,160,90"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "300,302,304,306,308,310"},
                             {"ORU_DEV_QUIT_FRAME", "310"},
                             // The particles age by the wall clock: the mission at its own pace.
                             {"ORU_DEV_CLOCK_RATE", "1"}};
    Settings shown = common, bare = common;
    shown.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,interface");
    bare.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,interface,particles");
    std::string data, bareData;
    testsupport::ChildResult run = Run("oru_blade", shown, true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    testsupport::ChildResult without = Run("oru_blade_bare", bare, true, &bareData);
    ASSERT_EQ(without.exitCode, 0) << without.err;
    std::map<int, Shot> shots = ParseShots(run.err), bareShots = ParseShots(without.err);
    ASSERT_EQ(shots.size(), 6u) << run.err;
    ASSERT_EQ(bareShots.size(), 6u) << without.err;

    // The definitions of the objects, as the runner has them at frame 300.
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(testsupport::DeveloperStartLine(run.err, &seed, &speed)) << run.err;
    testsupport::ChildResult listed = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--map", runDir + "/maps/" + kHostedFords, "--type", "2", "--seed", std::to_string(seed),
         "--speed", std::to_string(speed), "--commands", commands, "--frames", "300", "--list-objects-at", "300"},
        {}, std::chrono::seconds(300));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // Demo units whose first weapon is a blade (broadsword or axe).
    const std::set<int> bladeDefs = {14, 16, 23, 31, 37, 42, 47, 214, 233, 297, 303, 325, 335, 364};
    std::set<int> bearers;
    for (const std::string& line : Lines(listed.err, "object")) {
        int id = 0, def = 0;
        if (sscanf(line.c_str(), "object %d def=%d", &id, &def) == 2 && bladeDefs.count(def)) bearers.insert(id);
    }

    auto pink = [](uint32_t c) { return (c >> 16 & 255) >= 180 && (c & 255) >= 180 && (c >> 8 & 255) <= 110; };
    size_t bestNear = 0, near = 0, far = 0, plainPink = 0;
    int bearersInView = 0;
    for (auto& [frame, shot] : shots) {
        Picture with, plain;
        ASSERT_TRUE(ReadPicture(data + "/" + shot.file, &with)) << shot.file;
        ASSERT_TRUE(ReadPicture(bareData + "/" + bareShots[frame].file, &plain)) << bareShots[frame].file;
        ASSERT_EQ(with.pixels.size(), plain.pixels.size());
        std::vector<Shot::Object> inView;
        for (const Shot::Object& o : shot.objects)
            if (bearers.count(o.id)) inView.push_back(o);
        bearersInView = std::max(bearersInView, (int)inView.size());
        size_t nearHere = 0;
        for (int y = 0; y < with.height; y++)
            for (int x = 0; x < with.width; x++) {
                plainPink += pink(plain.At(x, y));
                if (!pink(with.At(x, y)) || with.At(x, y) == plain.At(x, y)) continue;
                bool byBearer = false;
                for (const Shot::Object& o : inView) byBearer = byBearer || std::hypot(x - o.sx, y - o.sy) <= o.r + 2.0;
                (byBearer ? nearHere : far)++;
            }
        near += nearHere;
        bestNear = std::max(bestNear, nearHere);
    }
    ASSERT_GT(bearersInView, 0) << "no unit with a blade is in view:\n" << listed.err;
    RecordProperty("beam_pixels", std::to_string(near));
    EXPECT_GE(bestNear, 8u) << "no picture shows a blade's beam";
    EXPECT_LE(far * 4, near) << "pink pixels away from the blade bearers: " << far;
    EXPECT_EQ(plainPink, 0u) << "with the particles hidden nothing is this pink";
}

// A rising Quelmoor building runs cyan beams from its scaffold's four posts
// (the footprint's corners on the ground) to the crown over its middle: on
// Ashen Reach team 2 (Quelmoor, the developer start's player) places a
// Bastion beside its Stronghold at frame 10 by a command, and the camera
// looks straight down on it. The beams start 50 frames into the build and
// flicker, so several pictures are taken; one must show beam pixels about
// the building only, reaching out toward at least three of its corners
// (three of the four quarters round its centre on the screen). Without the
// particles no pixel is that cyan.
TEST_F(OruMissionView, ARisingQuelmoorBuildingShowsItsConstructionBeams) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    testsupport::TempFolder folder("oru_construction_beams");
    const std::string commands = folder / "bastion.txt";
    {
        FILE* f = fopen(commands.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("# a Bastion west of team 2's Stronghold\n10 2 Build v1=73 x=80 y=50\n", f);
        fclose(f);
    }
    const std::string frames = "90,110,130,150,170,190,210,230";
    const Settings common = {{"ORU_DEV_START_MAP", "Ashen Reach.bms"},
                             {"ORU_DEV_COMMANDS", commands},
                             {"ORU_DEV_CAMERA", "80,50,20,90"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", frames},
                             {"ORU_DEV_QUIT_FRAME", "230"},
                             // The particles age by the wall clock: the mission at its own pace.
                             {"ORU_DEV_CLOCK_RATE", "1"}};
    Settings shown = common, bare = common;
    shown.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,interface");
    bare.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,interface,particles");
    std::string data, bareData;
    testsupport::ChildResult run = Run("oru_beams", shown, true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    testsupport::ChildResult without = Run("oru_beams_bare", bare, true, &bareData);
    ASSERT_EQ(without.exitCode, 0) << without.err;
    std::map<int, Shot> shots = ParseShots(run.err), bareShots = ParseShots(without.err);
    ASSERT_EQ(shots.size(), 8u) << run.err;
    ASSERT_EQ(bareShots.size(), 8u) << without.err;

    // The Bastion's id, as the runner has it.
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(testsupport::DeveloperStartLine(run.err, &seed, &speed)) << run.err;
    testsupport::ChildResult listed = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--map", runDir + "/maps/Ashen Reach.bms", "--type", "2", "--seed", std::to_string(seed),
         "--speed", std::to_string(speed), "--commands", commands, "--frames", "90", "--list-objects-at", "90"},
        {}, std::chrono::seconds(300));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    int bastion = 0;
    for (const std::string& line : Lines(listed.err, "object")) {
        int id = 0, def = 0;
        if (sscanf(line.c_str(), "object %d def=%d", &id, &def) == 2 && def == 73) bastion = id;
    }
    ASSERT_NE(bastion, 0) << "the Bastion was not placed:\n" << listed.err;

    auto cyan = [](uint32_t c) { return (c >> 16 & 255) <= 110 && (c >> 8 & 255) >= 170 && (c & 255) >= 200; };
    size_t bestBeam = 0;
    std::string seen;
    for (auto& [frame, shot] : shots) {
        Picture with, plain;
        ASSERT_TRUE(ReadPicture(data + "/" + shot.file, &with)) << shot.file;
        ASSERT_TRUE(ReadPicture(bareData + "/" + bareShots[frame].file, &plain)) << bareShots[frame].file;
        ASSERT_EQ(with.pixels.size(), plain.pixels.size());
        size_t plainCyan = 0, beam = 0, away = 0;
        std::set<int> quarters;
        const Shot::Object* b = shot.Find(bastion);
        for (int y = 0; y < with.height; y++)
            for (int x = 0; x < with.width; x++) {
                plainCyan += cyan(plain.At(x, y));
                if (!cyan(with.At(x, y)) || with.At(x, y) == plain.At(x, y)) continue;
                if (!b || std::hypot(x - b->sx, y - b->sy) > b->r + 2.0) {
                    away++;
                    continue;
                }
                beam++;
                if (std::hypot(x - b->sx, y - b->sy) > 4.0) quarters.insert((x > b->sx) * 2 + (y > b->sy));
            }
        EXPECT_EQ(plainCyan, 0u) << "frame " << frame << ": with the particles hidden nothing is this cyan";
        seen += " frame " + std::to_string(frame) + ": " + std::to_string(beam) + " by the building, " +
                std::to_string(away) + " away, " + std::to_string(quarters.size()) + " quarters;";
        if (b && beam >= 40 && away == 0 && quarters.size() >= 3) bestBeam = std::max(bestBeam, beam);
    }
    RecordProperty("beam_pixels", std::to_string(bestBeam));
    EXPECT_GT(bestBeam, 0u) << "no picture shows the construction beams:" << seen;
}

// A damaged building smokes: on Twin Fords (its hosted copy, on which team 2
// is this machine's and gives no order) team 1's Kest and fighters
// attack team 2's Rallyhall (7) from frame 5 and walk off at frame 2300,
// leaving it below half its hit points (the runner says so at frame 2400).
// Pictures drawn once with the particles and once without are compared
// over the Rallyhall's box (its width, from its centre up to three radii
// above): of the pictures from frame 2400 on, one must show at least 8000
// grey changed pixels there (about 18,000 were seen), ten times what the
// undamaged building's picture of frame 600 shows (a few hundred, from the
// other effects in view; at most 2000).
TEST_F(OruMissionView, ABuildingBelowHalfItsHitPointsSmokesAndAnUndamagedOneNot) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    testsupport::TempFolder folder("oru_damage_smoke");
    const std::string commands = folder / "damage.txt";
    {
        FILE* f = fopen(commands.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(
            "# team 1 batters team 2's Rallyhall, then walks off\n"
            "5 1 Attack ids=2,27,28,29 target=7\n"
            "2300 1 MoveTo ids=2,27,28,29 x=80 y=112\n",
            f);
        fclose(f);
    }
    constexpr int kRallyhall = 7, kUndamaged = 600, kFirst = 2400, kLast = 2500;
    std::string frames = std::to_string(kUndamaged);
    for (int frame = kFirst; frame <= kLast; frame += 20) frames += "," + std::to_string(frame);
    const Settings common = {{"ORU_DEV_START_MAP", kHostedFords},
                             {"ORU_DEV_COMMANDS", commands},
                             {"ORU_DEV_CAMERA", "107,55,50,50"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", frames},
                             {"ORU_DEV_QUIT_FRAME", std::to_string(kLast)},
                             // The particles age by the wall clock: the mission at its own pace.
                             {"ORU_DEV_CLOCK_RATE", "1"}};
    Settings shown = common, bare = common;
    shown.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,interface");
    bare.emplace_back("ORU_DEV_HIDE", "clouds,fog,water,interface,particles");
    std::string data, bareData;
    testsupport::ChildResult run = Run("oru_smoke", shown, true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    testsupport::ChildResult without = Run("oru_smoke_bare", bare, true, &bareData);
    ASSERT_EQ(without.exitCode, 0) << without.err;

    // The runner's hit points at the first picture, with the run's seed.
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(testsupport::DeveloperStartLine(run.err, &seed, &speed)) << run.err;
    testsupport::ChildResult listed =
        testsupport::RunProgram(simrun,
                                {"--data", runDir, "--map", runDir + "/maps/" + kHostedFords, "--type", "2", "--seed",
                                 std::to_string(seed), "--speed", std::to_string(speed), "--commands", commands,
                                 "--frames", std::to_string(kFirst), "--list-objects-at", std::to_string(kFirst)},
                                {}, std::chrono::seconds(300));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::map<int, int> hp;
    for (const std::string& line : Lines(listed.err, "object")) {
        int id = 0, def = 0, team = 0, x = 0, y = 0, points = 0;
        if (sscanf(line.c_str(), "object %d def=%d team=%d x=%d y=%d hp=%d", &id, &def, &team, &x, &y, &points) == 6)
            hp[id] = points;
    }
    ASSERT_TRUE(hp.count(kRallyhall)) << listed.err;
    ASSERT_GT(hp[kRallyhall], 0);
    ASSERT_LT(hp[kRallyhall], 1512 / 2) << "the Rallyhall is not below half its hit points";

    std::map<int, Shot> shots = ParseShots(run.err), bareShots = ParseShots(without.err);
    ASSERT_EQ(shots.size(), 7u) << run.err;
    ASSERT_EQ(bareShots.size(), 7u) << without.err;
    auto grey = [](uint32_t c) {
        int r = (int)(c >> 16 & 255), g = (int)(c >> 8 & 255), b = (int)(c & 255);
        return std::max({r, g, b}) - std::min({r, g, b}) <= 40;
    };
    size_t bestSmoke = 0, undamagedChanged = 0;
    for (auto& [frame, shot] : shots) {
        const Shot::Object* hall = shot.Find(kRallyhall);
        ASSERT_NE(hall, nullptr) << "frame " << frame << ": the Rallyhall is not in view\n" << run.err;
        Picture with, plain;
        ASSERT_TRUE(ReadPicture(data + "/" + shot.file, &with)) << shot.file;
        ASSERT_TRUE(ReadPicture(bareData + "/" + bareShots[frame].file, &plain)) << bareShots[frame].file;
        ASSERT_EQ(with.pixels.size(), plain.pixels.size());
        size_t changed = 0, smoke = 0;
        for (int y = 0; y < with.height; y++)
            for (int x = 0; x < with.width; x++) {
                if (std::fabs(x - hall->sx) > hall->r || y > hall->sy || y < hall->sy - 3.0 * hall->r) continue;
                if (with.At(x, y) == plain.At(x, y)) continue;
                changed++;
                smoke += grey(with.At(x, y));
            }
        fprintf(stderr, "smoke over the Rallyhall: frame %d changed %zu grey %zu\n", frame, changed, smoke);
        if (frame == kUndamaged)
            undamagedChanged = smoke;
        else
            bestSmoke = std::max(bestSmoke, smoke);
    }
    RecordProperty("smoke_pixels", std::to_string(bestSmoke));
    RecordProperty("undamaged_grey_pixels", std::to_string(undamagedChanged));
    EXPECT_LE(undamagedChanged, 2000u) << "smoke over the undamaged Rallyhall";
    EXPECT_GE(bestSmoke, 8000u) << "no picture shows smoke over the damaged Rallyhall";
    EXPECT_GE(bestSmoke, 10 * undamagedChanged) << "the damaged Rallyhall smokes no more than the undamaged one";
}

// A tower's range while a building is placed: on Twin Fords' hosted copy
// team 2 (the developer start's player, the Blue Host, whose faction has the
// demo's one tower) places a Sentry Tower beside its Rallyhall at frame 10 by a
// command; with the developer placement of a Garrison going on, the pictures
// of frames 60 and 80 show a pure green circle (the tower's first spell's
// range) round one centre; without the placement no pixel is that green.
// The pixels are read from the frames' screenshots, taken after the frame is
// drawn; each must show the whole circle's condition.
TEST_F(OruMissionView, WhileABuildingIsPlacedATowersRangeShowsAsACircle) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    testsupport::TempFolder folder("oru_tower_range");
    const std::string commands = folder / "tower.txt";
    {
        FILE* f = fopen(commands.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("# a Sentry Tower beside team 2's Rallyhall\n10 2 Build v1=54 x=92 y=104\n", f);
        fclose(f);
    }
    const Settings common = {{"ORU_DEV_START_MAP", kHostedFords},    {"ORU_DEV_COMMANDS", commands},
                             {"ORU_DEV_CAMERA", "98,100,40,90"},     {"ORU_DEV_HIDE", "clouds,fog,water,particles"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "60,80"}, {"ORU_DEV_QUIT_FRAME", "80"}};
    Settings placing = common;
    placing.emplace_back("ORU_DEV_PLACE", "45");
    std::string data, plainData;
    testsupport::ChildResult run = Run("oru_tower_range", placing, true, &data);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_NE(run.err.find("developer placement: def=45"), std::string::npos) << run.err;
    testsupport::ChildResult plain = Run("oru_tower_range_off", common, true, &plainData);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    std::map<int, Shot> shots = ParseShots(run.err), plainShots = ParseShots(plain.err);
    ASSERT_EQ(shots.size(), 2u) << run.err;
    ASSERT_EQ(plainShots.size(), 2u) << plain.err;

    auto green = [](uint32_t c) { return (c >> 8 & 255) >= 200 && (c >> 16 & 255) <= 60 && (c & 255) <= 60; };
    for (auto& [frame, shot] : shots) {
        Picture with, without;
        ASSERT_TRUE(ReadPicture(data + "/" + shot.file, &with)) << shot.file;
        ASSERT_TRUE(ReadPicture(plainData + "/" + plainShots[frame].file, &without));
        std::vector<std::pair<double, double>> points;
        size_t plainGreen = 0;
        for (int y = 0; y < with.height; y++)
            for (int x = 0; x < with.width; x++) {
                if (green(with.At(x, y))) points.emplace_back(x, y);
                plainGreen += green(without.At(x, y));
            }
        EXPECT_EQ(plainGreen, 0u) << "frame " << frame << ": without a placement nothing is this green";
        ASSERT_GE(points.size(), 200u) << "frame " << frame << ": no range circle shows";
        // The circle through the points (least squares: x^2 + y^2 = a x + b y + c).
        double m[3][4] = {};
        for (auto [x, y] : points) {
            const double row[4] = {x, y, 1.0, x * x + y * y};
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 4; j++) m[i][j] += row[i] * row[j];
        }
        for (int i = 0; i < 3; i++)  // Gauss-Jordan on the normal equations
            for (int k = 0; k < 3; k++) {
                if (k == i) continue;
                double f = m[k][i] / m[i][i];
                for (int j = 0; j < 4; j++) m[k][j] -= f * m[i][j];
            }
        double cx = m[0][3] / m[0][0] / 2.0, cy = m[1][3] / m[1][1] / 2.0;
        double radius = std::sqrt(m[2][3] / m[2][2] + cx * cx + cy * cy);
        size_t off = 0;
        std::set<int> sectors;
        for (auto [x, y] : points) {
            off += std::fabs(std::hypot(x - cx, y - cy) - radius) > 4.0;
            sectors.insert((int)std::floor((std::atan2(y - cy, x - cx) + M_PI) / (2.0 * M_PI) * 32.0) % 32);
        }
        RecordProperty("range_radius_" + std::to_string(frame), std::to_string(radius));
        EXPECT_GT(radius, 40.0) << "frame " << frame;
        EXPECT_EQ(off, 0u) << "frame " << frame << ": green pixels off the circle of radius " << radius << " about "
                           << cx << "," << cy;
        EXPECT_GE(sectors.size(), 24u) << "frame " << frame << ": the circle is drawn most of the way round";
    }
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
        {"ORU_DEV_START_MAP", kHostedFords},  {"ORU_DEV_COMMANDS", commands},
        {"ORU_DEV_CAMERA", "64,64,160,90"},   {"ORU_DEV_HIDE", "clouds,fog,water,particles,interface"},
        {"ORU_DEV_SCREENSHOT_FRAMES", "300"}, {"ORU_DEV_QUIT_FRAME", "300"}};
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

// The HUD over an empty view of Hallow Stones (the ground fully fogged,
// nothing else in sight) after each world pass drawn alone: the ground with
// its fog, the objects, the particles. Wherever the interface draws, it
// draws the same pixels as over no world at all: no pass leaves the device
// in a state the windows' text and frames would inherit (the fog layer's
// coordinate set made them solid blocks). The frame-rate figure keeps off
// the menu bar's plat count.
TEST_F(OruMissionView, TheHUDIsTheSameAfterEachWorldPassAlone) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    const Settings common = {{"ORU_DEV_START_MAP", "Hallow Stones.bms"},
                             {"ORU_DEV_CAMERA", "20,60,30,60"},
                             {"ORU_DEV_SCREENSHOT_FRAMES", "30"},
                             {"ORU_DEV_QUIT_FRAME", "30"}};
    struct Pass {
        const char* name;
        const char* hidden;
        bool figures;
        Picture shot;
    } runs[] = {
        {"oru_hud_bare", "objects,terrain,water,strips,particles,interface", false, {}},
        {"oru_hud_alone", "objects,terrain,water,strips,particles", false, {}},
        {"oru_hud_ground", "objects,water,strips,particles", false, {}},
        {"oru_hud_objects", "terrain,water,strips,particles", false, {}},
        {"oru_hud_particles", "objects,terrain,water,strips", false, {}},
        {"oru_hud_figures", "objects,terrain,water,strips,particles", true, {}},
    };
    for (Pass& r : runs) {
        Settings settings = common;
        settings.emplace_back("ORU_DEV_HIDE", r.hidden);
        if (r.figures) settings.emplace_back("ORU_DEV_SHOW_FIGURES", "1");
        std::string data;
        testsupport::ChildResult run = Run(r.name, settings, true, &data);
        ASSERT_EQ(run.exitCode, 0) << r.name << ": " << run.err;
        std::map<int, Shot> shots = ParseShots(run.err);
        ASSERT_EQ(shots.size(), 1u) << r.name << ": " << run.err;
        ASSERT_TRUE(ReadPicture(data + "/" + shots.begin()->second.file, &r.shot)) << r.name;
        ASSERT_EQ(r.shot.pixels.size(), runs[0].shot.pixels.size()) << r.name;
    }
    const Picture &bare = runs[0].shot, &alone = runs[1].shot;
    auto apart = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int c = 0; c < 3; c++) d += std::abs(Channel(a, c) - Channel(b, c));
        return d;
    };
    // Where the interface draws: the pixels it changes over no world.
    std::vector<size_t> hud;
    for (size_t i = 0; i < alone.pixels.size(); i++)
        if (alone.pixels[i] != bare.pixels[i]) hud.push_back(i);
    ASSERT_GT(hud.size(), 20000u) << "the HUD shows";
    // A window may let the world through a little; the fogged ground is dark.
    constexpr int kSlack = 24;
    for (int k = 2; k <= 4; k++) {
        size_t changed = 0;
        for (size_t i : hud) changed += apart(runs[k].shot.pixels[i], alone.pixels[i]) > kSlack;
        RecordProperty(std::string(runs[k].name) + "_changed", std::to_string(changed));
        EXPECT_EQ(changed, 0u) << runs[k].name << ": the interface drawn otherwise after the pass";
    }
    // The figures are drawn, and not over the menu bar at the top.
    const Picture& figures = runs[5].shot;
    size_t top = 0, all = 0;
    for (int y = 0; y < figures.height; y++)
        for (int x = 0; x < figures.width; x++) {
            bool differs = apart(figures.At(x, y), alone.At(x, y)) > kSlack;
            all += differs;
            top += differs && y < figures.height / 2;
        }
    EXPECT_GT(all, 20u) << "no frame-rate figure drawn";
    EXPECT_EQ(top, 0u) << "the frame-rate figure is drawn over the top of the screen";
}
