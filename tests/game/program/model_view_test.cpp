// The developers' model view (ORU_DEV_MODEL_VIEW) in the real program in an
// X window: for a unit, a building and an effect of the demo data it writes
// the box the model stays in and the slots as they start, and the window,
// read back, shows the model drawn inside the box and nothing but
// the clear colour outside it. Its still form draws every demo unit alone
// from a player's height: each shows a lit top, and units of different
// classes differ in outline.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_run.h"
#include "support/game_screenshot.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

struct Box {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};

// The view's "model <id> box ..." line, or a box of -1 when there is none.
Box BoxLine(const std::string& console, int id) {
    Box b;
    std::string head = "model " + std::to_string(id) + " box ";
    size_t at = console.find(head);
    if (at != std::string::npos) sscanf(console.c_str() + at + head.size(), "%d %d %d %d", &b.x0, &b.y0, &b.x1, &b.y1);
    return b;
}

struct ViewCase {
    const char* kind;
    int id;
    const char* firstSlot;   // the first slot line's slot (and animation)
    size_t moreColoursThan;  // inside the box
};

class OruModelView : public testsupport::XGameTest, public ::testing::WithParamInterface<ViewCase> {
protected:
    OruModelView() : XGameTest("oru_model_view") {}
};

TEST_P(OruModelView, ShowsTheModelInsideItsBoxAndPlaysItsSlots) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    const ViewCase& c = GetParam();
    std::string id = std::to_string(c.id);
    ASSERT_TRUE(StartOnX({{"ORU_DEV_MODEL_VIEW", id}})) << program;
    ASSERT_TRUE(child.WaitForErrors("model " + id + c.firstSlot, std::chrono::seconds(60))) << child.Errors();
    std::string console = child.Errors();
    Box box = BoxLine(console, c.id);
    ASSERT_LT(console.find("model " + id + " box "), console.find("model " + id + " slot ")) << console;
    ASSERT_TRUE(FindGameWindow());
    // Keep the pointer off the window: only the view is to be drawn.
    testsupport::RunProgram("xdotool", {"mousemove", "0", "0"});

    // The frame drawn as the first slot started may not be shown yet: until
    // it is, the window may still show the start-up picture, colourful inside
    // the box and with its texts outside it.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    std::set<uint32_t> inside;
    int outside = -1;
    Box stray;  // what holds the pixels outside the box, for the report
    for (int tries = 0; tries < 50 && (inside.size() <= c.moreColoursThan || outside != 0); tries++) {
        if (tries) usleep(100 * 1000);
        inside.clear();
        if (!GrabWindow(&pixels, &width, &height)) continue;
        ASSERT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= width && box.y1 <= height)
            << "a box inside the " << width << " x " << height << " window\n"
            << console;
        ASSERT_GT(box.x1 - box.x0, 16) << console;
        ASSERT_GT(box.y1 - box.y0, 16) << console;
        outside = 0;
        stray = {width, height, -1, -1};
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                uint32_t pixel = pixels[(size_t)y * (size_t)width + (size_t)x];
                if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) {
                    inside.insert(pixel);
                } else if (pixel) {
                    outside++;
                    stray = {std::min(stray.x0, x), std::min(stray.y0, y), std::max(stray.x1, x + 1),
                             std::max(stray.y1, y + 1)};
                }
            }
    }
    EXPECT_GT(inside.size(), c.moreColoursThan) << "drawn in the box\n" << child.Errors();
    EXPECT_EQ(outside, 0) << "pixels other than the clear colour outside the box " << box.x0 << " " << box.y0 << " "
                          << box.x1 << " " << box.y1 << ", within " << stray.x0 << " " << stray.y0 << " " << stray.x1
                          << " " << stray.y1;

    child.Signal(SIGTERM);
    testsupport::ChildResult end = child.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(end.timedOut) << child.Errors();
    EXPECT_EQ(end.exitCode, 0) << child.Errors();
    // The view gives its model back before the model manager stops.
    EXPECT_EQ(child.Errors().find("still allocated"), std::string::npos) << child.Errors();
}

// Units and buildings are lit: shaded in many colours. Effects are unlit and
// blended (their template material), showing their texture's few colours.
INSTANTIATE_TEST_SUITE_P(DemoModels, OruModelView,
                         ::testing::Values(ViewCase{"unit", 128, " slot 0 unit_Idle ", 8},
                                           ViewCase{"building", 119, " slot 0 ", 8},
                                           ViewCase{"effect", 105, " slot 0 ", 2}),
                         [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.kind); });

// The demo units as the model view's still form draws them: one model a
// unit definition of the tables names (its first definition gives its name
// and class), each in its rest pose, facing the camera from a player's
// height, lit from the upper left.
struct StillModel {
    int id = 0;
    std::string name, className;
    testsupport::Picture picture, ambient;  // lit, and by the ambient light alone
    int box[4] = {0, 0, 0, 0};
};

class OruModelStill : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    }

    // Every unit, Kest and flyer model of objdef.tab that the build wrote.
    std::vector<StillModel> UnitModels() {
        std::vector<StillModel> models;
        std::set<int> seen;
        std::ifstream table(runDir + "/objdef.tab");
        for (std::string row; std::getline(table, row);) {
            std::vector<std::string> cells;
            std::istringstream in(row);
            for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
            if (cells.size() < 24 || cells[2] != "Object" || cells[13] == "None") continue;
            int id = atoi(cells[23].c_str());
            if (id <= 0 || id >= 254 || seen.count(id)) continue;
            for (const char* kind : {"unit_", "kest_", "air_"})
                if (access((runDir + "/models/" + kind + cells[23] + ".gr2").c_str(), R_OK) == 0) {
                    StillModel m;
                    m.id = id;
                    m.name = cells[1];
                    m.className = cells[13];
                    models.push_back(m);
                    seen.insert(id);
                    break;
                }
        }
        return models;
    }

    std::string program, runDir;
};

// The silhouette (every pixel not the clear colour) cut to its own height
// and drawn into a square of kCells rows about its middle column, so that a
// unit's size does not count, only its shape.
constexpr int kCells = 64;
std::vector<uint8_t> Silhouette(const StillModel& m, int* top, int* bottom) {
    int x0 = m.box[2], x1 = -1;
    *top = m.box[3];
    *bottom = -1;
    for (int y = m.box[1]; y < m.box[3]; y++)
        for (int x = m.box[0]; x < m.box[2]; x++)
            if (m.picture.At(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                *top = std::min(*top, y);
                *bottom = std::max(*bottom, y);
            }
    std::vector<uint8_t> mask((size_t)kCells * kCells, 0);
    if (x1 < 0) return mask;
    double scale = (double)(*bottom - *top + 1) / kCells;  // pixels a cell
    double middle = 0.5 * (x0 + x1 + 1);
    for (int cy = 0; cy < kCells; cy++)
        for (int cx = 0; cx < kCells; cx++) {
            int x = (int)std::floor(middle + (cx + 0.5 - kCells / 2.0) * scale);
            int y = *top + (int)std::floor((cy + 0.5) * scale);
            if (x >= m.box[0] && x < m.box[2] && y >= m.box[1] && y < m.box[3] && m.picture.At(x, y))
                mask[(size_t)cy * kCells + (size_t)cx] = 1;
        }
    return mask;
}

TEST_F(OruModelStill, EveryUnitShowsALitTopAndAnOutlineOfItsClass) {
    std::vector<StillModel> models = UnitModels();
    ASSERT_GT(models.size(), 40u);
    std::string list;
    for (const StillModel& m : models) list += (list.empty() ? "" : ",") + std::to_string(m.id);
    testsupport::GameRun game("oru_model_still");
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.folder = game.Data();
    options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
    options.setEnv.emplace_back("ORU_DEV_MODEL_VIEW_STILL", list);
    testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (StillModel& m : models) {
        SCOPED_TRACE(m.name + " (model " + std::to_string(m.id) + ")");
        std::string head = "model " + std::to_string(m.id) + " still ";
        size_t at = run.err.find(head);
        ASSERT_NE(at, std::string::npos) << run.err;
        char file[128] = {}, ambient[128] = {};
        ASSERT_EQ(sscanf(run.err.c_str() + at + head.size(), "%127s %127s %d %d %d %d", file, ambient, &m.box[0],
                         &m.box[1], &m.box[2], &m.box[3]),
                  6);
        ASSERT_TRUE(testsupport::ReadPicture(game.Data() + "/" + file, &m.picture)) << file;
        ASSERT_TRUE(testsupport::ReadPicture(game.Data() + "/" + ambient, &m.ambient)) << ambient;
        ASSERT_EQ(m.ambient.pixels.size(), m.picture.pixels.size());
        ASSERT_TRUE(m.box[0] >= 0 && m.box[1] >= 0 && m.box[2] <= m.picture.width && m.box[3] <= m.picture.height);
    }

    // The top: the pixels of the upper part of the figure, which a player's
    // camera sees from above (heads, hats, helmets, shoulders). The sun
    // falls on faces that look up: lit, they show several times what the
    // ambient light alone gives them, whatever their colour (a dark helmet
    // too); a top drawn black, or facing away from the sun, shows no more.
    // The team colour's cloth is drawn unlit by design (the same in both
    // pictures, and bright): it is left out.
    std::vector<std::vector<uint8_t>> masks;
    double leastLit = 1e9, mostAlike = 0;  // for the record
    for (const StillModel& m : models) {
        SCOPED_TRACE(m.name + " (model " + std::to_string(m.id) + ")");
        int top = 0, bottom = 0;
        masks.push_back(Silhouette(m, &top, &bottom));
        ASSERT_GT(bottom - top, 40) << "a figure of some height";
        auto bright = [](uint32_t p) {
            return std::max({testsupport::Channel(p, 0), testsupport::Channel(p, 1), testsupport::Channel(p, 2)});
        };
        // A tenth of the height, or more where the team's cloth covers the
        // very top (a flyer's spread wings), up to three tenths.
        int n = 0;
        double lit = 0, dim = 0;
        for (int tenths = 1; tenths <= 3 && n < 100; tenths++) {
            int band = top + tenths * (bottom - top + 1) / 10;
            n = 0;
            lit = dim = 0;
            for (int y = top; y <= band; y++)
                for (int x = m.box[0]; x < m.box[2]; x++) {
                    uint32_t p = m.picture.At(x, y), q = m.ambient.At(x, y);
                    if (!p || (p == q && bright(p) >= 128)) continue;
                    lit += bright(p);
                    dim += bright(q);
                    n++;
                }
        }
        ASSERT_GE(n, 100) << "the top is more than team cloth";
        leastLit = std::min(leastLit, lit / std::max(dim, 1.0));
        EXPECT_GT(lit, 2.0 * dim) << "the top's pixels lit sum to " << lit << ", by the ambient light alone to " << dim;
    }
    // Units of different classes: their outlines differ in more than three
    // cells of every hundred they cover together.
    for (size_t a = 0; a < models.size(); a++)
        for (size_t b = a + 1; b < models.size(); b++) {
            if (models[a].className == models[b].className) continue;
            size_t both = 0, either = 0;
            for (size_t i = 0; i < masks[a].size(); i++) {
                both += masks[a][i] && masks[b][i];
                either += masks[a][i] || masks[b][i];
            }
            mostAlike = std::max(mostAlike, (double)both / (double)std::max<size_t>(either, 1));
            EXPECT_LT((double)both, 0.97 * (double)either)
                << models[a].name << " (" << models[a].className << ") and " << models[b].name << " ("
                << models[b].className << ") show one outline";
        }
    RecordProperty("least_lit_top_ratio", std::to_string(leastLit));
    RecordProperty("most_alike_outlines", std::to_string(mostAlike));
}

}  // namespace
