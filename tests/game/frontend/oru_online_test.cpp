// The online screens from outside: realmd on a free loopback port and two
// game programs under X, each with its own data, runtime and settings
// folders. A is tried as a new player would, by xdotool clicks and keys at
// the places its ORU_TRACE_FRONTEND control lines give: Online, the terms,
// a new account, the lobby, a channel and a line said. B is driven by an
// ORU_DEV_ONLINE file, headless, and chats and whispers to A; realmcall says
// a long line with a colour code. Then a wrong password, the server stopped
// by its id, and Online with no server. Then, in a run of its own, the
// server stopped while a networked mission loads, told at the mission's end.
// Every wait is for a trace line, with a generous limit; every process is
// stopped by its id; screenshots are kept in the build folder's test-output.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/loopback_port.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kLong = 120s;
constexpr const char* kPassword = "pwA7_s3cret";

bool WaitFor(testsupport::Child& child, const std::string& text, size_t count = 1,
             std::chrono::milliseconds limit = kLong) {
    return child.WaitForErrorsCount(text, count, limit);
}

std::string FilesHolding(const fs::path& folder, const std::string& secret) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find(secret) != std::string::npos) found += it->path().string() + " ";
    }
    return found;
}

class OruOnline : public testsupport::XGameTest {
protected:
    OruOnline() : XGameTest("oru_online_a") {}

    struct Place {
        int x = -1, y = -1;
        bool found() const { return x >= 0; }
    };
    // The centre of the control's last traced place (offset from its left
    // edge when asked), or none.
    Place Control(int slot, const std::string& path, int fromLeft = -1, int fromTop = -1) {
        std::string errors = child.Errors();
        std::string key = "control " + std::to_string(slot) + " " + path + " ";
        size_t at = errors.rfind(key);
        Place p;
        if (at == std::string::npos) return p;
        int x, y, w, h;
        if (sscanf(errors.c_str() + at + key.size(), "x=%d y=%d w=%d h=%d", &x, &y, &w, &h) != 4) return p;
        p.x = fromLeft >= 0 ? x + fromLeft : x + w / 2;
        p.y = fromTop >= 0 ? y + fromTop : y + h / 2;
        return p;
    }
    // Waits for the control's line after the given point of the trace, then clicks it.
    bool ClickControl(int slot, const std::string& path, size_t after = 0, int fromLeft = -1, int fromTop = -1) {
        std::string key = "control " + std::to_string(slot) + " " + path + " ";
        auto deadline = std::chrono::steady_clock::now() + kLong;
        while (child.Errors().find(key, after) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !child.Running()) return false;
            usleep(20 * 1000);
        }
        Place p = Control(slot, path, fromLeft, fromTop);
        return p.found() && testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(p.x),
                                                                std::to_string(p.y), "click", "1"})
                                    .exitCode == 0;
    }
    void Type(const std::string& text) {
        testsupport::RunProgram("xdotool", {"type", "--window", window, "--delay", "30", text});
    }
    void Key(const char* key) { testsupport::RunProgram("xdotool", {"key", "--window", window, key}); }
    void Shot(const char* name) {
        fs::path shots = testsupport::BuildFolder() / "test-output";
        fs::create_directories(shots);
        testsupport::RunProgram("import", {"-window", window, (shots / name).string()});
    }
    size_t Mark() { return child.Errors().size(); }
    bool Saw(const std::string& text, size_t count = 1) { return WaitFor(child, text, count); }

    // realmd on the port, with alice's account made by realmcall.
    void StartRealm(testsupport::Child& realmd, uint16_t port) {
        std::string endpoint = "127.0.0.1:" + std::to_string(port);
        ASSERT_TRUE(realmd.Start(runDir + "/realmd", {"--port", std::to_string(port)}));
        ASSERT_TRUE(realmd.WaitForErrors("listening " + std::to_string(port), kLong)) << realmd.Errors();
        testsupport::ChildResult made = testsupport::RunProgram(
            runDir + "/realmcall", {endpoint, "create-account", "alice", kPassword, "Alda"}, {}, 60s);
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }
    // The program on X with the realm server and the front end's, the
    // states' and the adapter's traces.
    void StartProgram(uint16_t port) {
        ASSERT_TRUE(StartOnX({{"ORU_DEV_REALM", "127.0.0.1:" + std::to_string(port)},
                              {"ORU_TRACE_FRONTEND", "1"},
                              {"ORU_TRACE_STATES", "1"},
                              {"ORU_TRACE_ONLINE", "1"}}))
            << program;
        ASSERT_TRUE(child.WaitForErrors("front end drawn\n", kLong)) << child.Errors();
        ASSERT_TRUE(FindGameWindow());
    }
    // alice's name and password on the login screen shown after the mark,
    // then Enter. The name field keeps the last login's name: emptied first.
    void LogIn(size_t after) {
        ASSERT_TRUE(ClickControl(13, "69", after)) << child.Errors();
        Key("End");
        testsupport::RunProgram("xdotool", {"key", "--window", window, "--delay", "10", "--repeat", "40", "BackSpace"});
        Type("alice");
        ASSERT_TRUE(ClickControl(13, "46", after)) << child.Errors();
        Type(kPassword);
        Key("Return");
    }
    // Online, the terms, the login, the lobby's Play, Host and the
    // two-position map: the staging room, this machine alone in it.
    void HostAlone() {
        ASSERT_TRUE(ClickControl(1, "2/65")) << child.Errors();
        ASSERT_TRUE(Saw("screen 14\n")) << child.Errors();
        ASSERT_TRUE(ClickControl(14, "201")) << child.Errors();
        ASSERT_TRUE(Saw("screen 13\n")) << child.Errors();
        LogIn(0);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Saw("screen 16\n")) << child.Errors();
        ASSERT_TRUE(ClickControl(16, "4/108")) << child.Errors();
        ASSERT_TRUE(Saw("screen 18\n")) << child.Errors();
        ASSERT_TRUE(ClickControl(18, "4/107")) << child.Errors();
        ASSERT_TRUE(Saw("screen 21\n")) << child.Errors();
        // Sorted by name: "Four Winds", then "Twin Fords" (rows of 30 pixels).
        ASSERT_TRUE(ClickControl(21, "1/113", 0, 40, 45)) << child.Errors();
        ASSERT_TRUE(ClickControl(21, "4/107")) << child.Errors();
        ASSERT_TRUE(Saw("screen 19\n")) << child.Errors();
    }
    // Clicks the last message box's button, traced after the mark.
    void CloseBox(size_t after) {
        std::string errors = child.Errors();
        size_t at = errors.rfind("control 0 ");
        ASSERT_TRUE(at != std::string::npos && at >= after) << errors.substr(after);
        std::string path = errors.substr(at + 10, errors.find(' ', at + 10) - (at + 10));
        ASSERT_TRUE(ClickControl(0, path, at)) << errors.substr(after);
    }
};

TEST_F(OruOnline, ANewPlayerReachesTheLobbyChatsAndIsToldWhatWentWrong) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    std::string run = runDir, realmdProgram = run + "/realmd", realmcall = run + "/realmcall";
    uint16_t port = testsupport::LoopbackPort();
    testsupport::Child realmd;
    ASSERT_TRUE(realmd.Start(realmdProgram, {"--port", std::to_string(port)}));
    ASSERT_TRUE(realmd.WaitForErrors("listening " + std::to_string(port), kLong));
    std::string endpoint = "127.0.0.1:" + std::to_string(port);

    ASSERT_TRUE(StartOnX({{"ORU_DEV_REALM", endpoint}, {"ORU_TRACE_FRONTEND", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", kLong)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());

    // Online, the terms, a new account, the lobby.
    ASSERT_TRUE(ClickControl(1, "2/65")) << child.Errors();
    ASSERT_TRUE(Saw("screen 14\n")) << child.Errors();
    Shot("oru_online_terms.png");
    size_t mark = Mark();
    ASSERT_TRUE(ClickControl(14, "201")) << child.Errors();
    ASSERT_TRUE(Saw("action start 1 id=0x10002\n")) << child.Errors();
    ASSERT_TRUE(Saw("screen 13\n")) << child.Errors();
    ASSERT_TRUE(ClickControl(13, "57", mark)) << child.Errors();
    ASSERT_TRUE(Saw("screen 12\n")) << child.Errors();
    const std::pair<const char*, const char*> fields[] = {{"58", "alice"}, {"59", kPassword}, {"60", kPassword},
                                                          {"61", "a@b.c"}, {"62", "1"},       {"72", "2"},
                                                          {"73", "1990"}};
    for (const auto& f : fields) {
        ASSERT_TRUE(ClickControl(12, f.first)) << child.Errors();
        Type(f.second);
    }
    Shot("oru_online_account.png");
    mark = Mark();
    ASSERT_TRUE(ClickControl(12, "64")) << child.Errors();
    ASSERT_TRUE(Saw("action done 5 result=0\n")) << child.Errors();
    ASSERT_TRUE(Saw("screen 16\n")) << child.Errors();

    // The first row of the channels ("General"), once the server's list has
    // filled it; the join turns the tabs and traces the chat's entry, where a
    // line is said.
    ASSERT_TRUE(Saw("list 16 2/20/21/103 ")) << child.Errors();
    ASSERT_TRUE(ClickControl(16, "2/20/21/103", mark, 30, 8)) << child.Errors();
    ASSERT_TRUE(Saw("action done 11 result=0\n")) << child.Errors();
    ASSERT_TRUE(ClickControl(16, "1/10/12/100")) << child.Errors();
    Type("hello from alice");
    Key("Return");
    ASSERT_TRUE(Saw("\"alice: hello from alice\"\n")) << child.Errors();
    Shot("oru_online_lobby.png");

    // B: an account, the channel, a line and a whisper to A.
    testsupport::GameRun bRun("oru_online_b");
    std::string why;
    ASSERT_TRUE(bRun.LayOut(run, &why)) << why;
    std::string script = bRun / "online.txt";
    std::ofstream(script) << "0 connect\n"
                             "100 create-account bob pwB9_s3cret x 01/02/1990\n"
                             "200 login bob pwB9_s3cret\n"
                             "300 channels\n"
                             "400 join 0\n"
                             "500 say hi from bob\n"
                             "550 whisper alice psst alice\n";
    testsupport::Child b;
    // Headless, so that no second window lies over A's.
    testsupport::ChildOptions options = bRun.Options();
    options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"},
                                                 {"SDL_VIDEODRIVER", "dummy"},
                                                 {"ORU_DIALOG_DEFAULTS", "1"},
                                                 {"ORU_DEV_REALM", endpoint},
                                                 {"ORU_DEV_ONLINE", script},
                                                 {"ORU_TRACE_ONLINE", "1"}});
    ASSERT_TRUE(b.Start(program, {}, options));
    ASSERT_TRUE(Saw("\"bob: hi from bob\"\n")) << child.Errors() << b.Errors();
    ASSERT_TRUE(Saw("\"bob (Private): psst alice\"\n")) << child.Errors();

    // A long line with a colour code from realmcall: no control byte, at most
    // 1,024 bytes.
    ASSERT_EQ(
        testsupport::RunProgram(realmcall, {endpoint, "create-account", "carol", "pwC", "Carol"}, {}, 60s).exitCode, 0);
    std::string loud =
        "\x05"
        "c0xFFFF0000" +
        std::string(3000, 'z');
    testsupport::RunProgram(realmcall, {endpoint, "say", "carol", "pwC", "Oru+General", loud}, {}, 60s);
    ASSERT_TRUE(Saw("\"Carol: c0xFFFF0000zzz")) << child.Errors();
    {
        std::string errors = child.Errors();
        size_t at = errors.find("\"Carol: c0xFFFF0000");
        size_t start = errors.rfind("chat lobby ", at);
        ASSERT_NE(start, std::string::npos);
        int bytes = atoi(errors.c_str() + start + 11);
        EXPECT_GT(bytes, 200);
        EXPECT_LE(bytes, 1024);
    }

    // Log out; a wrong password is refused with a box and the login stays.
    mark = Mark();
    ASSERT_TRUE(ClickControl(16, "4/101")) << child.Errors();
    ASSERT_TRUE(Saw("screen 13\n", 2)) << child.Errors();
    ASSERT_TRUE(ClickControl(13, "46", mark)) << child.Errors();
    Type("wrongpw");
    Key("Return");
    ASSERT_TRUE(Saw("action done 3 result=4\n")) << child.Errors();
    ASSERT_TRUE(Saw("message box \"")) << child.Errors();
    Shot("oru_online_wrong_password.png");
    // Its OK button, then the right password.
    {
        std::string errors = child.Errors();
        size_t at = errors.rfind("control 0 ");
        ASSERT_NE(at, std::string::npos) << errors;
        std::string path = errors.substr(at + 10, errors.find(' ', at + 10) - (at + 10));
        ASSERT_TRUE(ClickControl(0, path, at)) << errors;
    }
    ASSERT_TRUE(ClickControl(13, "46")) << child.Errors();
    Type(kPassword);
    Key("Return");
    ASSERT_TRUE(Saw("screen 16\n", 2)) << child.Errors();

    // The server stopped by its id: the box and the main menu.
    mark = Mark();
    realmd.Signal(SIGTERM);
    realmd.Wait(30s);
    ASSERT_TRUE(Saw("message box \"GATEHALL CONNECTION LOST!\"\n")) << child.Errors();
    ASSERT_TRUE(Saw("screen 1\n", 2)) << child.Errors();
    Shot("oru_online_lost.png");
    {
        std::string errors = child.Errors();
        size_t at = errors.rfind("control 0 ");
        ASSERT_NE(at, std::string::npos);
        std::string path = errors.substr(at + 10, errors.find(' ', at + 10) - (at + 10));
        ASSERT_TRUE(ClickControl(0, path, at)) << errors;
    }

    // Online again with no server: the connect, then at the adapter's
    // give-up a box and the main menu.
    size_t starts = testsupport::Occurrences(child.Errors(), "action start 1 id=");
    ASSERT_TRUE(ClickControl(1, "2/65", mark)) << child.Errors();
    ASSERT_TRUE(Saw("action start 1 id=", starts + 1)) << child.Errors();
    ASSERT_TRUE(Saw("action done 1 result=1\n")) << child.Errors();
    ASSERT_TRUE(Saw("screen 1\n", 3)) << child.Errors();
    EXPECT_GE(testsupport::Occurrences(child.Errors(), "message box \""), 3u);

    child.Signal(SIGTERM);
    testsupport::ChildResult endA = child.Wait(60s);
    b.Signal(SIGTERM);
    b.Wait(60s);
    // A's password appears in no output and in no file of its folders.
    EXPECT_EQ(endA.out.find(kPassword), std::string::npos);
    EXPECT_EQ(endA.err.find(kPassword), std::string::npos);
    EXPECT_EQ(FilesHolding(game.Data(), kPassword), "");
    EXPECT_EQ(FilesHolding(game / "cfg", kPassword), "");
}

// The service lost during a networked mission, from outside: A logs in,
// hosts the two-position map alone and starts (one team playing: the mission
// is decided at its first check); realmd is stopped by its id while the
// mission loads. The program notices the loss in the mission and says
// nothing there; the mission's end shows "GATEHALL CONNECTION LOST!" and the
// main menu, never the statistics. Once realmd is back, Online connects
// afresh and the login reaches the lobby.
TEST_F(OruOnline, AConnectionLostInAMissionIsToldWhenItEnds) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    uint16_t port = testsupport::LoopbackPort();
    testsupport::Child realmd;
    StartRealm(realmd, port);
    if (HasFatalFailure()) return;
    StartProgram(port);
    if (HasFatalFailure()) return;
    HostAlone();
    if (HasFatalFailure()) return;

    // Start; realmd goes while the mission loads.
    size_t mark = Mark();
    ASSERT_TRUE(ClickControl(19, "4/118")) << child.Errors();
    ASSERT_TRUE(Saw("main state 3\n")) << child.Errors();
    realmd.Signal(SIGTERM);
    realmd.Wait(30s);
    ASSERT_TRUE(Saw("main state 2\n", 2)) << child.Errors();
    ASSERT_TRUE(Saw("message box \"GATEHALL CONNECTION LOST!\"\n")) << child.Errors().substr(mark);
    ASSERT_TRUE(Saw("online disconnected\n")) << child.Errors().substr(mark);
    {
        // The mission's end is state 5; the front end is entered (and says
        // so) before the change to state 2 is written.
        std::string errors = child.Errors();
        size_t lost = errors.find("online disconnected\n", mark);
        size_t ended = errors.find("main state 5\n", mark);
        size_t box = errors.find("message box \"GATEHALL CONNECTION LOST!\"\n", mark);
        ASSERT_NE(ended, std::string::npos) << errors.substr(mark);
        EXPECT_LT(lost, ended) << "the loss must come during the mission for this test to see it\n"
                               << errors.substr(mark);
        EXPECT_LT(ended, box) << "nothing is said in the mission\n" << errors.substr(mark);
        EXPECT_EQ(errors.find("screen 7\n", mark), std::string::npos) << "the main menu, not the statistics";
        EXPECT_NE(errors.find("screen 1\n", ended), std::string::npos) << errors.substr(ended);
    }
    Shot("oru_online_lost_in_mission.png");
    CloseBox(mark);
    if (HasFatalFailure()) return;

    // realmd back: Online connects afresh and the login reaches the lobby.
    // The main menu's buttons were traced when the loss showed it.
    testsupport::Child again;
    StartRealm(again, port);
    if (HasFatalFailure()) return;
    size_t menu = mark;
    mark = Mark();
    size_t starts = testsupport::Occurrences(child.Errors(), "action start 1 id=");
    ASSERT_TRUE(ClickControl(1, "2/65", menu)) << child.Errors().substr(menu);
    ASSERT_TRUE(Saw("action start 1 id=", starts + 1)) << child.Errors().substr(mark);
    ASSERT_TRUE(Saw("screen 13\n", 2)) << child.Errors().substr(mark);
    LogIn(mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Saw("screen 16\n", 2)) << child.Errors().substr(mark);

    child.Signal(SIGTERM);
    child.Wait(60s);
    again.Signal(SIGTERM);
    again.Wait(30s);
}

}  // namespace
