// One player of a networked game from outside: an Xvfb server of its own
// (the first free display), a private run of the game program (its own data,
// runtime and settings folders) and the program's window, driven by xdotool
// at the places the program's ORU_TRACE_FRONTEND control lines give. The
// program traces the front end, its mouse messages, the state hashes and
// every frame, quits at frame 600 and gives the orders of "orders.txt" in its
// folder; a test adds what selects the network (Env). Every wait is for a line on the program's
// standard error, with a generous limit; both processes are stopped by their
// ids when the player goes.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace testsupport {

// The text after key up to the line's end, for the last line holding it.
inline std::string LineAfter(const std::string& text, const std::string& key) {
    size_t at = text.rfind(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return text.substr(at, text.find('\n', at) - at);
}

inline std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// The last characters of a long text, for a failure's message.
inline std::string Tail(const std::string& text, size_t size = 3000) {
    return text.substr(text.size() > size ? text.size() - size : 0);
}

struct XPlayer {
    static constexpr std::chrono::seconds kLong{120};

    explicit XPlayer(const char* prefix) : run(prefix) {}
    XPlayer(const XPlayer&) = delete;
    XPlayer& operator=(const XPlayer&) = delete;
    ~XPlayer() { Stop(); }

    GameRun run;
    Child x, game;
    std::string display, window;
    std::vector<std::pair<std::string, std::string>> env;  // the test's own variables

    bool StartDisplay() { return StartPrivateServer(x, "1024x768x24", &display); }
    ChildOptions Options() const {
        ChildOptions options = run.Options();
        options.folder = run / "";
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.setEnv.insert(options.setEnv.end(), {{"DISPLAY", display},
                                                     {"ORU_DIALOG_DEFAULTS", "1"},
                                                     {"ORU_TRACE_FRONTEND", "1"},
                                                     {"ORU_TRACE_INPUT", "1"},
                                                     {"ORU_TRACE_STATE_HASH", "1"},
                                                     {"ORU_DEV_PRINT_FRAMES", "1"},
                                                     {"ORU_DEV_QUIT_FRAME", "600"},
                                                     {"ORU_DEV_COMMANDS", run / "orders.txt"},
                                                     {"ORU_TRACE_COMMANDS", "1"}});
        options.setEnv.insert(options.setEnv.end(), env.begin(), env.end());
        return options;
    }
    bool StartGame(const std::string& program) { return game.Start(program, {}, Options()); }
    ChildOptions Tool() const {
        ChildOptions options;
        options.setEnv = {{"DISPLAY", display}};
        return options;
    }
#ifdef ORU_PRODUCT_TITLE  // carried by the programs that link the game
    bool FindWindow() {
        for (int tries = 0; tries < 100 && window.empty(); tries++) {
            ChildResult ids = RunProgram("xdotool", {"search", "--name", ORU_PRODUCT_TITLE}, Tool());
            if (ids.exitCode == 0) window = ids.out.substr(0, ids.out.find('\n'));
            if (window.empty()) usleep(100 * 1000);
        }
        return !window.empty();
    }
#endif
    bool Saw(const std::string& text, size_t count = 1) { return game.WaitForErrorsCount(text, count, kLong); }
    size_t Mark() { return game.Errors().size(); }
    // What the program said, without its frame, hash and mouse-move lines:
    // for a failure's message.
    std::string Story() {
        std::istringstream in(game.Errors());
        std::string story;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("frame ", 0) != 0 && line.find("state hash") == std::string::npos &&
                line.rfind("rwin: message 103 ", 0) != 0)
                story += line + "\n";
        return Tail(story, 4000);
    }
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
        int x0, y0, w, h;
        if (sscanf(errors.c_str() + at + key.size(), "x=%d y=%d w=%d h=%d", &x0, &y0, &w, &h) != 4) return false;
        int px = fromLeft >= 0 ? x0 + fromLeft : x0 + w / 2, py = fromTop >= 0 ? y0 + fromTop : y0 + h / 2;
        size_t before = game.Errors().size();
        if (RunProgram("xdotool",
                       {"mousemove", "--window", window, std::to_string(px), std::to_string(py), "click", "1"}, Tool())
                .exitCode != 0)
            return false;
        // Until the program has the button's release, so that keys typed next
        // reach the control the click chose.
        deadline = std::chrono::steady_clock::now() + kLong;
        while (game.Errors().find("rwin: message 106 ", before) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !game.Running()) return false;
            usleep(20 * 1000);
        }
        return true;
    }
    // The path of the last control line of the slot after the offset.
    std::string LastControlPath(int slot, size_t after) {
        std::string errors = game.Errors(), key = "control " + std::to_string(slot) + " ";
        size_t at = errors.rfind(key);
        if (at == std::string::npos || at < after) return "";
        at += key.size();
        return errors.substr(at, errors.find(' ', at) - at);
    }
    // Clicks the last message box's button.
    bool CloseMessageBox() {
        size_t box = game.Errors().rfind("message box ");
        if (box == std::string::npos) return false;
        return Click(0, LastControlPath(0, box), box);
    }
    // Keys go through the server's input as the clicks do (to the window under
    // the pointer, the display's only one): keys sent to the window itself
    // skip that queue and can overtake a click not yet delivered.
    void Type(const std::string& text) { RunProgram("xdotool", {"type", "--delay", "40", text}, Tool()); }
    void Key(const char* key) { RunProgram("xdotool", {"key", key}, Tool()); }
    void Shot(const std::string& name) {
        std::filesystem::path shots = BuildFolder() / "test-output";
        std::filesystem::create_directories(shots);
        RunProgram("import", {"-window", window, (shots / name).string()}, Tool());
    }
    // Clicks an edit box, empties it and types the text, then Enter.
    bool Fill(int slot, const std::string& path, const std::string& text, int fromLeft = -1, int fromTop = -1,
              size_t after = 0) {
        if (!Click(slot, path, after, fromLeft, fromTop)) return false;
        usleep(200 * 1000);
        Key("End");
        RunProgram("xdotool", {"key", "--delay", "10", "--repeat", "40", "BackSpace"}, Tool());
        // A loaded program has lost the first letter typed at once after the
        // emptying keys.
        usleep(300 * 1000);
        Type(text);
        Key("Return");
        return true;
    }
    void Stop() {
        if (game.Running()) {
            game.Signal(SIGTERM);
            game.Wait(std::chrono::seconds(10));
        }
        if (x.Running()) {
            x.Signal(SIGTERM);
            x.Wait(std::chrono::seconds(10));
        }
    }
};

// Both players' mission start lines name the map, type 3 and the same seed.
inline void ExpectSameMissionStart(XPlayer& a, XPlayer& b, const std::string& map) {
    ASSERT_TRUE(a.Saw("mission start: ")) << a.game.Errors();
    ASSERT_TRUE(b.Saw("mission start: ")) << b.game.Errors();
    std::string startA = LineAfter(a.game.Errors(), "mission start: ");
    std::string startB = LineAfter(b.game.Errors(), "mission start: ");
    EXPECT_NE(startA.find("map=\"" + map + "\""), std::string::npos) << startA;
    EXPECT_NE(startB.find("map=\"" + map + "\""), std::string::npos) << startB;
    EXPECT_NE(startA.find(" type=3 "), std::string::npos) << startA;
    auto seed = [](const std::string& line) {
        size_t at = line.find(" seed=");
        return at == std::string::npos ? line : line.substr(at, line.find(' ', at + 1) - at);
    };
    EXPECT_EQ(seed(startA), seed(startB)) << startA << "\n" << startB;
}

// Both ran to frame 600 and quit cleanly, each giving only its own team's
// orders, with the same state hash at every frame.
inline void ExpectSamePlay(XPlayer& a, const ChildResult& endA, XPlayer& b, const ChildResult& endB) {
    EXPECT_EQ(endA.exitCode, 0) << Tail(endA.err);
    EXPECT_EQ(endB.exitCode, 0) << Tail(endB.err);
    for (XPlayer* p : {&a, &b})
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(p->run.Data()))
            EXPECT_NE(entry.path().filename().string().rfind("memerror", 0), 0u) << entry.path() << " written at quit";
    EXPECT_EQ(endA.err.find("ORU_DEV_COMMANDS:"), std::string::npos) << "an order was refused";
    EXPECT_EQ(endB.err.find("ORU_DEV_COMMANDS:"), std::string::npos) << "an order was refused";
    std::vector<std::string> ordersA = LinesStarting(endA.err, "command "),
                             ordersB = LinesStarting(endB.err, "command ");
    ASSERT_EQ(ordersA.size(), 2u) << Tail(endA.err, 2000);
    ASSERT_EQ(ordersB.size(), 2u) << Tail(endB.err, 2000);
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
}

// Orders for both teams of the two-position map: each machine gives its own team's.
inline void WriteBothTeamsOrders(const std::string& path) {
    std::ofstream(path) << "5 1 Harvest ids=25,26 target=4\n"
                           "5 2 Harvest ids=30,31 target=8\n"
                           "40 1 MoveTo ids=2,27,28,29 x=33 y=58\n"
                           "60 2 MoveTo ids=6,32,33,34 x=84 y=100\n";
}

}  // namespace testsupport
