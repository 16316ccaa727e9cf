// LAN play from outside: two game programs, each on its own Xvfb display
// with its own data, runtime and settings folders, both finding games only
// on the loopback address. Driven as new players by xdotool at the places
// their ORU_TRACE_FRONTEND control lines give: A hosts a password game on
// the two-position map from the menus; B finds it, is refused with a wrong
// password and stays on the browser, then joins. Both reach the staging
// room; B's faction shows in A's slot line; the chat goes both ways; A
// starts, both write the same mission start and the same state hashes to
// frame 600, and simrun plays A's replay to A's frame lines. Every wait is
// for a trace line, with a generous limit; every process is stopped by its
// id; screenshots are kept in the build folder's test-output.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kLong = 120s;

// One player: an X server, a private run of the game and its window.
struct Player {
    explicit Player(const char* prefix) : run(prefix) {}
    testsupport::GameRun run;
    testsupport::Child x, game;
    std::string display, window;

    bool StartDisplay() {
        if (!x.Start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}) ||
            !x.WaitForOutput("\n", 20s))
            return false;
        std::string number = x.Output();
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    testsupport::ChildOptions Options() const {
        testsupport::ChildOptions options = run.Options();
        options.folder = run / "";
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.setEnv.insert(options.setEnv.end(), {{"DISPLAY", display},
                                                     {"ORU_DIALOG_DEFAULTS", "1"},
                                                     {"ORU_DEV_DISCOVERY_TARGETS", "127.0.0.1"},
                                                     {"ORU_TRACE_FRONTEND", "1"},
                                                     {"ORU_TRACE_STATE_HASH", "1"},
                                                     {"ORU_DEV_PRINT_FRAMES", "1"},
                                                     {"ORU_DEV_QUIT_FRAME", "600"},
                                                     {"ORU_DEV_COMMANDS", run / "orders.txt"},
                                                     {"ORU_TRACE_COMMANDS", "1"}});
        return options;
    }
    testsupport::ChildOptions Tool() const {
        testsupport::ChildOptions options;
        options.setEnv = {{"DISPLAY", display}};
        return options;
    }
    bool FindWindow() {
        for (int tries = 0; tries < 100 && window.empty(); tries++) {
            testsupport::ChildResult ids =
                testsupport::RunProgram("xdotool", {"search", "--name", ORU_PRODUCT_TITLE}, Tool());
            if (ids.exitCode == 0) window = ids.out.substr(0, ids.out.find('\n'));
            if (window.empty()) usleep(100 * 1000);
        }
        return !window.empty();
    }
    bool Saw(const std::string& text, size_t count = 1) { return game.WaitForErrorsCount(text, count, kLong); }
    size_t Mark() { return game.Errors().size(); }
    // Waits for the control's line after the mark, then clicks it (its centre,
    // or an offset from its top-left corner).
    bool Click(int slot, const std::string& path, size_t after = 0, int fromLeft = -1, int fromTop = -1) {
        std::string key = "control " + std::to_string(slot) + " " + path + " ";
        auto deadline = std::chrono::steady_clock::now() + kLong;
        while (game.Errors().find(key, after) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !game.Running()) return false;
            usleep(20 * 1000);
        }
        std::string errors = game.Errors();
        size_t at = errors.rfind(key);
        int x, y, w, h;
        if (sscanf(errors.c_str() + at + key.size(), "x=%d y=%d w=%d h=%d", &x, &y, &w, &h) != 4) return false;
        int px = fromLeft >= 0 ? x + fromLeft : x + w / 2, py = fromTop >= 0 ? y + fromTop : y + h / 2;
        return testsupport::RunProgram(
                   "xdotool", {"mousemove", "--window", window, std::to_string(px), std::to_string(py), "click", "1"},
                   Tool())
                   .exitCode == 0;
    }
    // The path of the last control line of the slot after the offset.
    std::string LastControlPath(int slot, size_t after) {
        std::string errors = game.Errors(), key = "control " + std::to_string(slot) + " ";
        size_t at = errors.rfind(key);
        if (at == std::string::npos || at < after) return "";
        at += key.size();
        return errors.substr(at, errors.find(' ', at) - at);
    }
    void Type(const std::string& text) {
        testsupport::RunProgram("xdotool", {"type", "--window", window, "--delay", "40", text}, Tool());
    }
    void Key(const char* key) { testsupport::RunProgram("xdotool", {"key", "--window", window, key}, Tool()); }
    void Shot(const std::string& name) {
        fs::path shots = testsupport::BuildFolder() / "test-output";
        fs::create_directories(shots);
        testsupport::RunProgram("import", {"-window", window, (shots / name).string()}, Tool());
    }
    // Clicks an edit box, empties it and types the text, then Enter.
    bool Fill(int slot, const std::string& path, const std::string& text, int fromLeft = -1, int fromTop = -1,
              size_t after = 0) {
        if (!Click(slot, path, after, fromLeft, fromTop)) return false;
        usleep(200 * 1000);
        Key("End");
        testsupport::RunProgram("xdotool", {"key", "--window", window, "--delay", "10", "--repeat", "40", "BackSpace"},
                                Tool());
        Type(text);
        Key("Return");
        return true;
    }
    void Stop() {
        if (game.Running()) {
            game.Signal(SIGTERM);
            game.Wait(10s);
        }
        if (x.Running()) {
            x.Signal(SIGTERM);
            x.Wait(10s);
        }
    }
    ~Player() { Stop(); }
};

// The text after "key" up to the line's end, for the last line holding it.
std::string LineAfter(const std::string& text, const std::string& key) {
    size_t at = text.rfind(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return text.substr(at, text.find('\n', at) - at);
}

std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

class OruLan : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        std::string why;
        ASSERT_TRUE(a.run.LayOut(runDir, &why)) << why;
        ASSERT_TRUE(b.run.LayOut(runDir, &why)) << why;
        // Orders for both teams: each machine gives its own team's.
        for (Player* p : {&a, &b})
            std::ofstream(p->run / "orders.txt") << "5 1 Harvest ids=25,26 target=4\n"
                                                    "5 2 Harvest ids=30,31 target=8\n"
                                                    "40 1 MoveTo ids=2,27,28,29 x=33 y=58\n"
                                                    "60 2 MoveTo ids=6,32,33,34 x=84 y=100\n";
        ASSERT_TRUE(a.StartDisplay()) << "no Xvfb";
        ASSERT_TRUE(b.StartDisplay()) << "no Xvfb";
    }
    std::string program, runDir;
    Player a{"oru_lan_a"}, b{"oru_lan_b"};
};

TEST_F(OruLan, TwoPlayersFindJoinChatAndPlayTheSameGame) {
    ASSERT_TRUE(a.game.Start(program, {}, a.Options()));
    ASSERT_TRUE(b.game.Start(program, {}, b.Options()));
    ASSERT_TRUE(a.Saw("front end drawn\n")) << a.game.Errors();
    ASSERT_TRUE(b.Saw("front end drawn\n")) << b.game.Errors();
    ASSERT_TRUE(a.FindWindow());
    ASSERT_TRUE(b.FindWindow());

    // A: Local Network, Host, a password, the two-position map, Start.
    ASSERT_TRUE(a.Click(1, "2/66")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 18\n")) << a.game.Errors();
    ASSERT_TRUE(a.Click(18, "4/107")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 21\n")) << a.game.Errors();
    ASSERT_TRUE(a.Fill(21, "1/108", "Fords at dusk"));
    // The password box and its edit are no traced controls: they lie 25
    // pixels below the name and 40 to its right.
    ASSERT_TRUE(a.Click(21, "1/108", 0, 10, 35));
    ASSERT_TRUE(a.Fill(21, "1/108", "ford7", 100, 39));
    // Sorted by name: "Four Winds", then "Twin Fords" (rows of 30 pixels).
    ASSERT_TRUE(a.Click(21, "1/113", 0, 40, 45)) << a.game.Errors();
    a.Shot("oru_lan_host.png");
    ASSERT_TRUE(a.Click(21, "4/107")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 19\n")) << a.game.Errors();

    // B: a name of its own, Local Network; A's game is listed.
    ASSERT_TRUE(b.Click(1, "2/66")) << b.game.Errors();
    ASSERT_TRUE(b.Saw("screen 18\n")) << b.game.Errors();
    ASSERT_TRUE(b.Fill(18, "1/103", "bob"));
    ASSERT_TRUE(b.Saw("list 18 1/106 1\n")) << b.game.Errors();
    ASSERT_TRUE(b.Click(18, "1/106", 0, 30, 8)) << b.game.Errors();
    usleep(500 * 1000);
    b.Shot("oru_lan_browser.png");

    // A wrong password: refused with a message, B stays on the browser.
    size_t mark = b.Mark();
    ASSERT_TRUE(b.Click(18, "1/101")) << b.game.Errors();
    ASSERT_TRUE(b.Saw("screen 0\n")) << b.game.Errors();
    ASSERT_TRUE(b.Fill(0, "1/104", "wrong", -1, -1, mark));
    ASSERT_TRUE(b.Click(0, "1/1000", mark)) << b.game.Errors();
    ASSERT_TRUE(b.Saw("message box ")) << b.game.Errors();
    usleep(300 * 1000);
    b.Shot("oru_lan_refused.png");
    EXPECT_NE(b.game.Errors().find("action start 9", mark), std::string::npos);
    EXPECT_EQ(b.game.Errors().find("screen 19", mark), std::string::npos);
    EXPECT_EQ(b.game.Errors().find("screen 1\n", mark), std::string::npos) << "left the browser";
    size_t box = b.game.Errors().rfind("message box ");
    ASSERT_TRUE(b.Click(0, b.LastControlPath(0, box), box)) << b.game.Errors();

    // The right one: B joins and both are in the staging room.
    mark = b.Mark();
    ASSERT_TRUE(b.Click(18, "1/101", 0)) << b.game.Errors();
    ASSERT_TRUE(b.Saw("screen 0\n", 2)) << b.game.Errors();
    ASSERT_TRUE(b.Fill(0, "1/104", "ford7", -1, -1, mark));
    ASSERT_TRUE(b.Click(0, "1/1000", mark)) << b.game.Errors();
    ASSERT_TRUE(b.Saw("action done 9 result=1\n")) << b.game.Errors();
    ASSERT_TRUE(b.Saw("screen 19\n")) << b.game.Errors();
    ASSERT_TRUE(a.Saw("slot 1 type=1 name=\"bob\"")) << a.game.Errors();

    // B's faction: one step on its own row's faction combo.
    ASSERT_TRUE(b.Click(19, "1/1101")) << b.game.Errors();
    ASSERT_TRUE(a.Saw("slot 1 type=1 name=\"bob\" faction=1")) << a.game.Errors();

    // The chat, both ways.
    ASSERT_TRUE(b.Fill(19, "3/110", "hello from bob"));
    ASSERT_TRUE(a.Saw(": hello from bob\"\n")) << a.game.Errors();
    ASSERT_TRUE(a.Fill(19, "3/110", "welcome bob"));
    ASSERT_TRUE(b.Saw(": welcome bob\"\n")) << b.game.Errors();
    a.Shot("oru_lan_staging_a.png");
    b.Shot("oru_lan_staging_b.png");

    // A starts: the same map, type and seed on both, the same states to 600.
    ASSERT_TRUE(a.Click(19, "4/118")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("mission start: ")) << a.game.Errors();
    ASSERT_TRUE(b.Saw("mission start: ")) << b.game.Errors();
    std::string startA = LineAfter(a.game.Errors(), "mission start: ");
    std::string startB = LineAfter(b.game.Errors(), "mission start: ");
    EXPECT_NE(startA.find("map=\"Twin Fords.bms\""), std::string::npos) << startA;
    EXPECT_NE(startA.find(" type=3 "), std::string::npos) << startA;
    auto seed = [](const std::string& line) {
        return line.substr(line.find(" seed="), line.find(" speed=") - line.find(" seed="));
    };
    EXPECT_EQ(seed(startA), seed(startB)) << startA << "\n" << startB;
    EXPECT_NE(startB.find("map=\"Twin Fords.bms\""), std::string::npos) << startB;

    testsupport::ChildResult endA = a.game.Wait(300s), endB = b.game.Wait(300s);
    EXPECT_EQ(endA.exitCode, 0) << endA.err.substr(endA.err.size() > 3000 ? endA.err.size() - 3000 : 0);
    EXPECT_EQ(endB.exitCode, 0) << endB.err.substr(endB.err.size() > 3000 ? endB.err.size() - 3000 : 0);
    for (Player* p : {&a, &b})
        for (const fs::directory_entry& entry : fs::directory_iterator(p->run.Data()))
            EXPECT_NE(entry.path().filename().string().rfind("memerror", 0), 0u) << entry.path() << " written at quit";
    EXPECT_EQ(endA.err.find("ORU_DEV_COMMANDS:"), std::string::npos) << "an order was refused";
    EXPECT_EQ(endB.err.find("ORU_DEV_COMMANDS:"), std::string::npos) << "an order was refused";
    // Each machine gave its own team's orders, and only those.
    std::vector<std::string> ordersA = LinesStarting(endA.err, "command "),
                             ordersB = LinesStarting(endB.err, "command ");
    ASSERT_EQ(ordersA.size(), 2u) << endA.err.substr(endA.err.size() > 2000 ? endA.err.size() - 2000 : 0);
    ASSERT_EQ(ordersB.size(), 2u) << endB.err.substr(endB.err.size() > 2000 ? endB.err.size() - 2000 : 0);
    auto team = [](const std::string& line) {
        std::istringstream in(line);
        std::string word, frame, t;
        in >> word >> frame >> t;
        return t;
    };
    EXPECT_EQ(team(ordersA[0]), team(ordersA[1]));
    EXPECT_EQ(team(ordersB[0]), team(ordersB[1]));
    EXPECT_NE(team(ordersA[0]), team(ordersB[0])) << ordersA[0] << "\n" << ordersB[0];
    std::vector<std::string> statesA = LinesStarting(endA.err, "state "), statesB = LinesStarting(endB.err, "state ");
    ASSERT_GE(statesA.size(), 600u);
    ASSERT_GE(statesB.size(), 600u);
    for (size_t i = 0; i < 600; i++) ASSERT_EQ(statesA[i], statesB[i]) << "state line " << i;

    // simrun plays A's replay to A's frame lines.
    fs::path replay;
    for (const fs::path& where : {fs::path(a.run / ""), fs::path(a.run.Data())})
        if (fs::exists(where / "OrU Replay.rpl")) replay = where / "OrU Replay.rpl";
    ASSERT_FALSE(replay.empty()) << "no replay written";
    std::vector<std::string> framesA = LinesStarting(endA.out, "frame ");
    ASSERT_GE(framesA.size(), 600u);
    testsupport::ChildResult played = testsupport::RunProgram(
        runDir + "/simrun", {"--data", runDir, "--replay", replay.string(), "--frames", "600"}, {}, 300s);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    std::vector<std::string> framesR = LinesStarting(played.out, "frame ");
    ASSERT_GE(framesR.size(), 600u) << played.err;
    for (size_t i = 0; i < 600; i++) ASSERT_EQ(framesR[i], framesA[i]) << "frame line " << i;
}

}  // namespace
