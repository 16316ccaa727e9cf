// The single-player road through the real run folder's demo maps, tried as
// a new user would: the game program in an X window, driven only by xdotool
// clicks, with screenshots kept in the build folder's test-output.
//
// - Quick mission: main menu, Single Player, Quick Mission, "Reed Marsh",
//   Continue, Next Kest, Accept, the loading screen and the mission, whose
//   first 3,000 frame lines (the computer playing team 2) are those simrun
//   prints for the setup the game traced; on the Kest select screen the
//   preview control draws the hero over the faction picture through its
//   render target.
// - Campaign: main menu, Single Player, the first campaign, the create
//   screen (no Kest yet), Accept, the campaign screen with its map and first
//   mission marker, Start, and the first mission running.
//
// Skips without the built game program or xdotool's X tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

struct Point {
    int x, y;
};
// The main menu and the single-player column: a button panel at (0, 200),
// buttons 256 x 48 centred in its 400 width.
constexpr Point Column(int y) { return {200, 200 + y + 24}; }
constexpr Point kSinglePlayer = Column(0), kCampaign0 = Column(53), kQuickMission = Column(212);
// The quick mission screen is 544 wide and centred; its map list at (41, 85).
constexpr int kQuickLeft = 128;
constexpr Point kContinue = {kQuickLeft + (544 - 100) * 5 / 6 + 50, 529 + 16};
// The map list's first row (240 wide, some 19 high), which the selection
// fills with 0x80544022 over the screen's background.
constexpr int kFirstMapRow[4] = {kQuickLeft + 41, 86, 240, 17};
// The Kest screens: Accept in the third column, Next Kest under the preview
// control (147, 98, 224 x 280).
constexpr Point kAccept = {(800 - 240) * 5 / 6 + 120, 517 + 16};
constexpr Point kNextKest = {182 + 48, 433 + 16};
constexpr int kPreview[4] = {147, 98, 224, 280};
// The campaign screen: Start in the third column, the map at (516, 142) 237 x 301.
constexpr Point kStart = {(800 - 100) * 5 / 6 + 50, 528 + 16};
constexpr int kMap[4] = {516, 142, 237, 301};
// The first mission's marker in the map: the campaign file's (48, 361) and the
// 40 x 28 button picture, scaled by 0.682.
constexpr int kMarker[4] = {32, 246, 27, 19};
// The mission list at (306, 133): its selected first row is highlighted by
// the third of the four frames of "MissionSelct_Btn.tga" (196 x 23), 8 pixels
// to the left of the row and 1 down.
constexpr int kFirstRowHighlight[4] = {298, 134, 196, 23};

class OruRunFolderWalk : public testsupport::XGameTest {
protected:
    OruRunFolderWalk() : XGameTest("oru_run_folder_walk") {}
    void ClickAt(Point p) {
        ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(p.x),
                                                      std::to_string(p.y), "click", "1"})
                      .exitCode,
                  0);
    }
    bool HoverReaches(Point p, int id) { return XGameTest::HoverReaches(p.x, p.y, id); }
    bool Press(Point p, int id) { return XGameTest::Press(p.x, p.y, id); }
    // The client area's pixels inside a rectangle, row by row.
    std::vector<uint32_t> Pixels(const int r[4]) {
        std::vector<uint32_t> all, inside;
        int w = 0, h = 0;
        if (!GrabWindow(&all, &w, &h)) return inside;
        for (int y = r[1]; y < r[1] + r[3] && y < h; y++)
            for (int x = r[0]; x < r[0] + r[2] && x < w; x++) inside.push_back(all[(size_t)y * w + x]);
        return inside;
    }
    void Shot(const char* name) {
        std::filesystem::path shots = testsupport::BuildFolder() / "test-output";
        std::filesystem::create_directories(shots);
        testsupport::RunProgram("import", {"-window", window, (shots / name).string()});
    }
    // Waits until one picture shows the screens' parchment (the demo
    // backgrounds' light fill) at both sides of the window, as a screen that
    // covers it does once it has slid in, or for 60 seconds.
    void WaitForCover() {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until; usleep(100 * 1000)) {
            std::vector<uint32_t> all;
            int w = 0, h = 0;
            if (!GrabWindow(&all, &w, &h) || w < 800 || h < 600) continue;
            auto parchment = [&](int x, int y) {
                uint32_t c = all[(size_t)y * w + x];
                return (c >> 16 & 0xFF) > 0xC0 && (c >> 8 & 0xFF) > 0xA8 && (c & 0xFF) > 0x80;
            };
            if (parchment(60, 300) && parchment(740, 300)) return;
        }
    }
    // The traced mission start line.
    std::string StartLine() {
        std::string console = child.Errors();
        size_t at = console.find("mission start: ");
        return at == std::string::npos ? "" : console.substr(at, console.find('\n', at) - at);
    }
};

// The list highlight's face: uipicgen's third frame of the strip, the face
// 0xC8A060 brightened by 135 % (0xFFD881), give or take.
bool Highlight(uint32_t c) {
    int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
    return r >= 240 && abs(g - 0xD8) <= 14 && abs(b - 0x81) <= 14;
}

// The map list's selection over the quick mission background (0xA18666), give or take.
bool MapRowHighlight(uint32_t c) {
    int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
    return abs(r - 0xA1) <= 12 && abs(g - 0x86) <= 12 && abs(b - 0x66) <= 12;
}

// The Quelmoor faction picture's dark green (0x2C3C20), give or take.
bool QuelmoorPicture(uint32_t c) {
    int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
    return g > r && g > b && g < 0x60 && r > 0x18;
}

// A number after "key=" in a traced line; -1 when missing.
long long Field(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? -1 : atoll(line.c_str() + at + key.size() + 2);
}

std::vector<std::string> FrameLines(const std::string& text, size_t count) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size() && lines.size() < count;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        if (text.compare(at, 6, "frame ") == 0) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST_F(OruRunFolderWalk, ClicksReachReedMarshWhoseFramesSimrunRepeats) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(std::filesystem::exists(game.Data() + "/maps/Reed Marsh.bms"));
    // Reed Marsh is the only map for single play in this copy of the run
    // folder (the hosted maps' folder goes too), so the quick mission screen
    // selects it when it opens.
    for (const char* other : {"Twin Fords", "Hallow Stones", "Cinder Gate"})
        std::filesystem::remove(game.Data() + "/maps/" + other + ".bms");
    std::filesystem::remove_all(game.Data() + "/maps/multiplayer");
    constexpr int kFrames = 3000;
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"},
                          {"ORU_TRACE_STATES", "1"},
                          {"ORU_DEV_PRINT_FRAMES", "1"},
                          {"ORU_DEV_CLOCK_RATE", "10"},
                          {"ORU_DEV_QUIT_FRAME", std::to_string(kFrames)}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", std::chrono::seconds(30))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    ASSERT_TRUE(Press(kSinglePlayer, 9)) << child.Errors();
    ASSERT_TRUE(Press(kQuickMission, 85)) << child.Errors();
    // Reed Marsh, selected, is highlighted on its own row (the highlight was
    // once drawn off it, its place counted twice from the list's corner).
    // The screen fades in: the pictures are taken until one shows the row
    // highlighted, or for 60 seconds.
    int highlighted = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until && highlighted <= kFirstMapRow[2] * kFirstMapRow[3] / 2;) {
        usleep(250 * 1000);
        highlighted = 0;
        for (uint32_t c : Pixels(kFirstMapRow)) highlighted += MapRowHighlight(c);
    }
    Shot("oru_walk_quick_mission.png");
    EXPECT_GT(highlighted, kFirstMapRow[2] * kFirstMapRow[3] / 2) << "the selected map's row is highlighted";
    ASSERT_TRUE(Press(kContinue, 3)) << "Continue is enabled with Reed Marsh selected\n" << child.Errors();
    // The preview control draws through its render target: the Quelmoor
    // faction picture behind, and the hero standing in front of it covers a
    // good part of the control (the empty control is the picture alone).
    // The screen comes in over some frames: the pictures are taken until one
    // shows it all, or for 60 seconds.
    const int size = kPreview[2] * kPreview[3];
    int faction = 0, black = size;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until &&
         !(faction > size / 3 && size - faction > size / 12 && black < size / 20);) {
        usleep(250 * 1000);
        std::vector<uint32_t> preview = Pixels(kPreview);
        if (preview.size() != (size_t)size) continue;
        faction = black = 0;
        for (uint32_t c : preview) {
            faction += QuelmoorPicture(c);
            black += (c & 0xFFFFFF) == 0;
        }
    }
    Shot("oru_walk_kest_select.png");
    EXPECT_GT(faction, size / 3) << "the preview shows the faction picture";
    EXPECT_GT(size - faction, size / 12) << "the hero covers part of it";
    EXPECT_LT(black, size / 20) << "no black block over the control";
    ASSERT_TRUE(Press(kNextKest, 3)) << child.Errors();
    sleep(1);
    Shot("oru_walk_next_kest.png");
    ASSERT_TRUE(Press(kAccept, 9)) << child.Errors();
    ASSERT_TRUE(child.WaitForErrors("main state 4\n", std::chrono::seconds(120))) << child.Errors();
    sleep(1);
    Shot("oru_walk_reed_marsh.png");
    testsupport::ChildResult end = child.Wait(std::chrono::seconds(600));
    ASSERT_FALSE(end.timedOut) << "the game quits after frame " << kFrames;
    EXPECT_EQ(end.exitCode, 0) << child.Errors();

    std::string line = StartLine();
    ASSERT_NE(line.find("map=\"Reed Marsh.bms\" folder=\"maps\" type=2 kest="), std::string::npos) << line;
    long long kest = Field(line, "kest"), seed = Field(line, "seed"), speed = Field(line, "speed");
    ASSERT_GT(kest, 0) << line;
    ASSERT_GE(seed, 0) << line;
    ASSERT_GT(speed, 0) << line;
    std::vector<std::string> played = FrameLines(child.Output(), kFrames);
    ASSERT_EQ(played.size(), (size_t)kFrames) << "frame lines of the game";

    std::string simrun = testsupport::BuildFolder().string() + "/run/simrun";
    testsupport::ChildResult replayed =
        testsupport::RunProgram(simrun, {"--data", game.Data(), "--map", game.Data() + "/maps/Reed Marsh.bms", "--type",
                                         "2", "--seed", std::to_string(seed), "--kest", std::to_string(kest), "--speed",
                                         std::to_string(speed), "--frames", std::to_string(kFrames)});
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    std::vector<std::string> headless = FrameLines(replayed.out, kFrames);
    ASSERT_EQ(headless.size(), (size_t)kFrames);
    for (int i = 0; i < kFrames; i++) ASSERT_EQ(played[i], headless[i]) << "frame " << i + 1 << " of " << line;
}

TEST_F(OruRunFolderWalk, ClicksReachTheFirstCampaignMission) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(std::filesystem::exists(game.Data() + "/maps/Quelmoor/qm-1.bms"));
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}, {"ORU_TRACE_STATES", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", std::chrono::seconds(30))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    ASSERT_TRUE(Press(kSinglePlayer, 9)) << child.Errors();
    ASSERT_TRUE(Press(kCampaign0, 23)) << child.Errors();
    WaitForCover();  // the create screen in place for its picture
    Shot("oru_walk_create_kest.png");
    ASSERT_TRUE(Press(kAccept, 9)) << "the create screen's Accept\n" << child.Errors();
    // The first mission's marker, its button picture tinted red as the
    // current mission, lies on the campaign map where the campaign file
    // places it (scaled to the screen's map): the blank map has no red. The
    // selected mission's highlight lies on its row of the list, and none of
    // it on the map (it was once drawn there, a bar across the map, its
    // place counted twice from the list's corner). The screen slides in:
    // the pictures are taken until one shows it all, or for 60 seconds.
    auto red = [](uint32_t c) { return (int)(c >> 16 & 0xFF) > (int)(c >> 8 & 0xFF) + 60; };
    int inMarker = 0, elsewhere = 0, onRow = 0, onMap = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < until;) {
        std::vector<uint32_t> all;
        int w = 0, h = 0;
        if (!GrabWindow(&all, &w, &h) || w < 800 || h < 600) {
            usleep(250 * 1000);
            continue;
        }
        inMarker = elsewhere = onRow = onMap = 0;
        for (int y = 0; y < kMap[3]; y++)
            for (int x = 0; x < kMap[2]; x++) {
                uint32_t c = all[(size_t)(kMap[1] + y) * w + kMap[0] + x];
                bool marker =
                    x >= kMarker[0] && x < kMarker[0] + kMarker[2] && y >= kMarker[1] && y < kMarker[1] + kMarker[3];
                (marker ? inMarker : elsewhere) += red(c);
                onMap += Highlight(c);
            }
        for (int y = 0; y < kFirstRowHighlight[3]; y++)
            for (int x = 0; x < kFirstRowHighlight[2]; x++)
                onRow += Highlight(all[(size_t)(kFirstRowHighlight[1] + y) * w + kFirstRowHighlight[0] + x]);
        if (inMarker > 50 && elsewhere == 0 && onRow > kFirstRowHighlight[2] * kFirstRowHighlight[3] / 3 && onMap == 0)
            break;
        usleep(250 * 1000);
    }
    Shot("oru_walk_campaign.png");
    EXPECT_GT(inMarker, 50) << "the first mission's marker is drawn, red";
    EXPECT_EQ(elsewhere, 0) << "no other mission is revealed";
    EXPECT_GT(onRow, kFirstRowHighlight[2] * kFirstRowHighlight[3] / 3) << "the selected row is highlighted";
    EXPECT_EQ(onMap, 0) << "no highlight on the map";
    ASSERT_TRUE(Press(kStart, 1)) << child.Errors();
    ASSERT_TRUE(child.WaitForErrors("main state 4\n", std::chrono::seconds(120))) << child.Errors();
    sleep(1);
    Shot("oru_walk_qm1.png");
    std::string line = StartLine();
    child.Signal(SIGTERM);
    child.Wait(std::chrono::seconds(30));
    EXPECT_NE(line.find("map=\"qm-1.bms\" folder=\"maps\\Quelmoor\" type=1 kest="), std::string::npos) << line;
    EXPECT_EQ(line.find("kest=0 "), std::string::npos) << line;
}

}  // namespace
