// The game program leaves a mission for the statistics pages and plays its
// replay from there: the developer start plays "Cinder Gate" as a
// multiplayer mission (which records "OrU Replay.rpl"), the mission ends,
// page 1 shows with its replay button (its screenshot is kept in the build
// folder's test_output), a click on it plays the replay, and the replay's
// frame lines equal the played game's and the headless runner's playback of
// the same file; and a mission decided by its countdown shows its result
// box, which Enter closes, and the pages follow. Skips without the built
// programs or the X tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/frontend/frontend.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/wav_bytes.h"
#include "support/xvfb.h"

namespace {

std::vector<std::string> Lines(const std::string& text, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    return lines;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Waits until the child's standard error holds what n times.
bool WaitForErrorsCount(testsupport::Child& child, const std::string& what, int n, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && child.Running()) {
        if (Count(child.Errors(), what) >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Count(child.Errors(), what) >= n;
}

// Waits until the n-th showing of the front end's screen slot has stopped
// sliding: its trace writes the screen's controls then.
bool WaitForScreenSettled(testsupport::Child& child, int slot, int n, std::chrono::seconds timeout) {
    const std::string shown = "screen " + std::to_string(slot) + "\n",
                      control = "control " + std::to_string(slot) + " ";
    auto settled = [&] {
        std::string errors = child.Errors();
        size_t at = std::string::npos;
        for (int i = 0; i < n; i++) {
            at = errors.find(shown, at == std::string::npos ? 0 : at + 1);
            if (at == std::string::npos) return false;
        }
        return errors.find("\n" + control, at) != std::string::npos;
    };
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && child.Running()) {
        if (settled()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return settled();
}

TEST(OruMissionEnd, TheStatisticsPagesReplayButtonPlaysTheMissionAgain) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    for (const char* tool : {"/usr/bin/xwd", "/usr/bin/convert", "/usr/bin/xdotool"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    testsupport::GameRun game{"oru_mission_end"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;

    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.setEnv.insert(options.setEnv.end(), {{"ORU_DIALOG_DEFAULTS", "1"},
                                                 {"ORU_FAST_START", "1"},
                                                 {"ORU_TRACE_STATES", "1"},
                                                 {"ORU_TRACE_FRONTEND", "1"},
                                                 {"ORU_DEV_START_MAP", "Cinder Gate.bms"},
                                                 {"ORU_DEV_START_TYPE", "3"},
                                                 {"ORU_DEV_CLOCK_RATE", "10"},
                                                 {"ORU_DEV_PRINT_FRAMES", "1"}});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    // Into the mission, out of it and back in the front end.
    ASSERT_TRUE(WaitForErrorsCount(child, "main state 5\n", 1, std::chrono::seconds(300))) << child.Errors();
    ASSERT_TRUE(WaitForErrorsCount(child, "main state 2\n", 2, std::chrono::seconds(60))) << child.Errors();
    std::vector<std::string> played = Lines(child.Output(), "frame");
    ASSERT_FALSE(played.empty());
    EXPECT_NE(child.Errors().find("developer start: map=\"Cinder Gate.bms\" folder=\"maps\" type=3"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(game.Data() + "/OrU Replay.rpl"));

    // Page 1 with its three buttons; the replay button is the first of the row.
    ASSERT_TRUE(WaitForScreenSettled(child, FRONTEND_SCREEN_STATS1, 1, std::chrono::seconds(60))) << child.Errors();
    std::string dump = game / "stats.xwd", shot = game / "stats.png";
    ASSERT_EQ(testsupport::RunProgram("xwd", {"-root", "-silent", "-out", dump}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProgram("convert", {"xwd:" + dump, shot}).exitCode, 0);
    std::error_code ec;
    std::filesystem::path kept = testsupport::BuildFolder() / "test_output";
    std::filesystem::create_directories(kept, ec);
    std::filesystem::copy_file(shot, kept / "oru_stats_page1.png", std::filesystem::copy_options::overwrite_existing,
                               ec);
    testsupport::ChildResult ids = testsupport::RunProgram("xdotool", {"search", "--name", ORU_PRODUCT_TITLE});
    ASSERT_EQ(ids.exitCode, 0);
    std::string window = ids.out.substr(0, ids.out.find('\n'));
    ASSERT_EQ(
        testsupport::RunProgram("xdotool", {"mousemove", "--window", window, "166", "516", "click", "1"}).exitCode, 0);

    // The replay plays the mission to its end again.
    bool replayed = WaitForErrorsCount(child, "main state 5\n", 2, std::chrono::seconds(300));
    std::string console = child.Errors(), output = child.Output();
    child.Signal(SIGTERM);
    child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(replayed) << console;
    std::vector<std::string> all = Lines(output, "frame");
    ASSERT_EQ(all.size(), 2 * played.size());
    std::vector<std::string> again(all.begin() + (long)played.size(), all.end());
    EXPECT_EQ(again, played);

    testsupport::ChildResult run = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--replay", game.Data() + "/OrU Replay.rpl", "--frames", std::to_string(played.size())}, {},
        std::chrono::seconds(300));
    ASSERT_EQ(run.exitCode, 0) << run.err << " (" << std::filesystem::file_size(game.Data() + "/OrU Replay.rpl", ec)
                               << " bytes)";
    EXPECT_EQ(Lines(run.out, "frame"), played);
}

// The pixel at (x, y) of a screenshot of the whole screen (0xRRGGBB), or
// 0xFFFFFFFF when it cannot be had.
uint32_t ScreenPixel(const std::string& folder, int x, int y) {
    std::string dump = folder + "/pixel.xwd", ppm = folder + "/pixel.ppm";
    if (testsupport::RunProgram("xwd", {"-root", "-silent", "-out", dump}).exitCode != 0) return 0xFFFFFFFFu;
    std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
    if (testsupport::RunProgram("convert", {"xwd:" + dump, "-crop", crop, "-depth", "8", ppm}).exitCode != 0)
        return 0xFFFFFFFFu;
    FILE* f = fopen(ppm.c_str(), "rb");
    if (!f) return 0xFFFFFFFFu;
    int w = 0, h = 0, maximum = 0;
    unsigned char rgb[3] = {0, 0, 0};
    bool ok = fscanf(f, "P6 %d %d %d", &w, &h, &maximum) == 3 && fgetc(f) != EOF && fread(rgb, 1, 3, f) == 3;
    fclose(f);
    return ok ? (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2] : 0xFFFFFFFFu;
}

// Waits until the screen's pixel at (x, y) is no longer black: the result box
// has come.
uint32_t WaitForScreenPixel(const std::string& folder, int x, int y, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    uint32_t pixel = ScreenPixel(folder, x, y);
    while ((pixel == 0 || pixel == 0xFFFFFFFFu) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pixel = ScreenPixel(folder, x, y);
    }
    return pixel;
}

// Nobody plays "Cinder Gate": its two-minute countdown decides it, the
// result box shows and holds the game, Enter closes it, and the statistics
// pages follow. The sound trace holds, each started (its file there), the
// countdown's warnings (a minute, with the end chime that stops the
// ambience, half a minute, ten seconds, its end) and, as the box closes, the
// mission-end voice (game message 46, the player's side beaten, or 47 when
// it or an ally won).
TEST(OruMissionEnd, TheCountdownsResultBoxLeadsToTheStatisticsPages) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    for (const char* tool : {"/usr/bin/xwd", "/usr/bin/convert", "/usr/bin/xdotool"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    testsupport::GameRun game{"oru_mission_countdown"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.setEnv.insert(options.setEnv.end(), {{"ORU_DIALOG_DEFAULTS", "1"},
                                                 {"ORU_TRACE_FRONTEND", "1"},
                                                 {"ORU_DEV_START_MAP", "Cinder Gate.bms"},
                                                 {"ORU_DEV_PRINT_FRAMES", "1"},
                                                 // The countdown's two minutes at ten times their pace.
                                                 {"ORU_DEV_CLOCK_RATE", "10"},
                                                 {"ORU_TRACE_SOUNDS", "1"}});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    // The countdown ends the mission at frame 6405 (as simrun's run without commands).
    ASSERT_TRUE(child.WaitForOutput("frame 6405 ", std::chrono::seconds(400))) << child.Errors();
    // Inside the 600-wide box, left of its picture.
    uint32_t boxFrame = WaitForScreenPixel(game / "", 120, 300, std::chrono::seconds(30));
    EXPECT_NE(boxFrame, 0u) << "no result box";
    EXPECT_EQ(Count(child.Errors(), "main state 5\n"), 0) << "the box holds the mission until it closes";
    EXPECT_EQ(Lines(child.Output(), "frame").size(), 6405u) << "the box pauses the game";
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "400", "300"}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "Return"}).exitCode, 0);
    ASSERT_TRUE(WaitForErrorsCount(child, "main state 2\n", 2, std::chrono::seconds(60))) << child.Errors();
    // Page 1 leads to page 2 and page 2 to page 3 with the middle button (a
    // screenshot of page 3 is kept), and Escape goes back.
    ASSERT_TRUE(WaitForScreenSettled(child, FRONTEND_SCREEN_STATS1, 1, std::chrono::seconds(60))) << child.Errors();
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "400", "516", "click", "1"}).exitCode, 0);
    ASSERT_TRUE(WaitForScreenSettled(child, FRONTEND_SCREEN_STATS2, 1, std::chrono::seconds(60))) << child.Errors();
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "400", "516", "click", "1"}).exitCode, 0);
    ASSERT_TRUE(WaitForScreenSettled(child, FRONTEND_SCREEN_STATS3, 1, std::chrono::seconds(60))) << child.Errors();
    std::string dump = game / "page3.xwd", shot = game / "page3.png";
    ASSERT_EQ(testsupport::RunProgram("xwd", {"-root", "-silent", "-out", dump}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProgram("convert", {"xwd:" + dump, shot}).exitCode, 0);
    std::error_code ec;
    std::filesystem::path kept = testsupport::BuildFolder() / "test_output";
    std::filesystem::create_directories(kept, ec);
    std::filesystem::copy_file(shot, kept / "oru_stats_page3.png", std::filesystem::copy_options::overwrite_existing,
                               ec);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "400", "300"}).exitCode, 0);
    const int shown = Count(child.Errors(), "\nscreen ");
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "Escape"}).exitCode, 0);
    EXPECT_TRUE(WaitForErrorsCount(child, "\nscreen ", shown + 1, std::chrono::seconds(60))) << child.Errors();
    EXPECT_TRUE(child.Running());
    std::string console = child.Errors();
    child.Signal(SIGTERM);
    child.Wait(std::chrono::seconds(30));
    EXPECT_EQ(Count(console, "main state 5\n"), 1) << console;

    std::vector<std::string> asked;
    std::string list;
    for (const testsupport::Heard& h : testsupport::TracedSounds(console)) {
        list += std::to_string(h.ms) + " " + std::to_string(h.started) + " " + h.path + "\n";
        std::string file = h.path.substr(h.path.find_last_of('\\') + 1);
        if (file.rfind("Timer_Stopping_", 0) != 0 && file != "GameMessage_46.mp3" && file != "GameMessage_47.mp3")
            continue;
        asked.push_back(file.rfind("GameMessage_", 0) == 0 ? "end voice" : file);
        EXPECT_EQ(h.started, 1) << file << " asked for and not played:\n" << list;
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Timer_Stopping_Done.mp3", "Timer_Stopping_1min.mp3",
                                               "Timer_Stopping_30sec.mp3", "Timer_Stopping_10sec.mp3",
                                               "Timer_Stopping_Done.mp3", "end voice"}))
        << list;
}

}  // namespace
