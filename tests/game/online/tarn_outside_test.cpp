// The online adapter from outside: realmd on a free loopback port and two
// game programs under X, each with its own folders, driven by
// ORU_DEV_ONLINE files that the test adds lines to step by step, and watched
// through their ORU_TRACE_ONLINE lines. A third program with no server gives
// its connect up. Every wait is for a line, with a generous limit; every
// process is stopped by its id.
// CTest runs this with ORU_EXE and ORU_RUN_DIR set; without them it skips.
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
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kLong = 90s;  // a generous limit for anything the programs do

// Waits until the child's standard error holds the text count times.
bool WaitForCount(testsupport::Child& child, const std::string& text, size_t count,
                  std::chrono::milliseconds limit = kLong) {
    return child.WaitForErrorsCount(text, count, limit);
}

// One game program and its script file.
struct Player {
    testsupport::GameRun game;
    testsupport::Child child;
    std::string script;
    int lines = 0;
    explicit Player(const std::string& name) : game("tarn_outside_" + name), script(game / "online.txt") {}

    bool Start(const std::string& program, const std::string& runDir, uint16_t realmPort, std::string* why) {
        if (!game.LayOut(runDir, why)) return false;
        std::ofstream(script) << "";
        testsupport::ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.setEnv.insert(options.setEnv.end(), {{"ORU_DIALOG_DEFAULTS", "1"},
                                                     {"ORU_DEV_REALM", "127.0.0.1:" + std::to_string(realmPort)},
                                                     {"ORU_DEV_ONLINE", script},
                                                     {"ORU_TRACE_ONLINE", "1"}});
        return child.Start(program, {}, options);
    }
    // Adds a line run at once; its action id (its line number).
    int Do(const std::string& op) {
        std::ofstream(script, std::ios::app) << "0 " << op << "\n";
        return ++lines;
    }
    bool Saw(const std::string& text, size_t count = 1) { return WaitForCount(child, text, count); }
    std::string Errors() { return child.Errors(); }
    void Stop() {
        child.Signal(SIGTERM);
        child.Wait(60s);
    }
};

class Realmd {
public:
    bool Start(const std::string& program, uint16_t port) {
        child_ = std::make_unique<testsupport::Child>();
        return child_->Start(program, {"--port", std::to_string(port)}) &&
               child_->WaitForErrors("listening " + std::to_string(port), kLong);
    }
    void Stop() {
        if (!child_) return;
        child_->Signal(SIGTERM);
        child_->Wait(30s);
        child_.reset();
    }
    ~Realmd() { Stop(); }

private:
    std::unique_ptr<testsupport::Child> child_;
};

std::string FilesHolding(const fs::path& folder, const std::vector<std::string>& secrets) {
    std::string found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        for (const std::string& secret : secrets)
            if (s.str().find(secret) != std::string::npos) found += it->path().string() + " ";
    }
    return found;
}

TEST(TarnOutside, TwoPlayersChatBefriendHostAndReconnect) {
    const char* exe = getenv("ORU_EXE");
    const char* run = getenv("ORU_RUN_DIR");
    if (!exe || !*exe || !run || !*run) GTEST_SKIP() << "started by CTest with ORU_EXE and ORU_RUN_DIR";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    std::string realmdProgram = std::string(run) + "/realmd", realmcall = std::string(run) + "/realmcall";
    uint16_t port = testsupport::LoopbackPort(SOCK_STREAM);
    Realmd server;
    ASSERT_TRUE(server.Start(realmdProgram, port));

    std::string why;
    Player a("a"), b("b"), lone("lone");
    ASSERT_TRUE(a.Start(exe, run, port, &why)) << why;
    ASSERT_TRUE(b.Start(exe, run, port, &why)) << why;
    // With no server the connect is given up; the program goes on.
    ASSERT_TRUE(lone.Start(exe, run, testsupport::LoopbackPort(SOCK_STREAM), &why)) << why;
    int loneConnect = lone.Do("connect");

    for (Player* p : {&a, &b}) {
        int connect = p->Do("connect");
        ASSERT_TRUE(p->Saw("online done " + std::to_string(connect) + " result=0")) << p->Errors();
        ASSERT_TRUE(p->Saw("online connected")) << p->Errors();
    }
    struct Account {
        Player* player;
        const char* user;
        const char* password;
    } const accounts[] = {{&a, "alice", "pwA-7s3cr3t"}, {&b, "bob", "pwB-9s3cr3t"}};
    for (const Account& u : accounts) {
        int made = u.player->Do(std::string("create-account ") + u.user + " " + u.password + " x 01/02/1990");
        ASSERT_TRUE(u.player->Saw("online done " + std::to_string(made) + " result=0")) << u.player->Errors();
        int login = u.player->Do(std::string("login ") + u.user + " " + u.password);
        ASSERT_TRUE(u.player->Saw("online done " + std::to_string(login) + " result=0")) << u.player->Errors();
        u.player->Do("channels");
        ASSERT_TRUE(u.player->Saw("online channels 2\n")) << u.player->Errors();
        int join = u.player->Do("join 0");
        ASSERT_TRUE(u.player->Saw("online done " + std::to_string(join) + " result=0")) << u.player->Errors();
        ASSERT_TRUE(u.player->Saw("online joined \"Oru+General\"")) << u.player->Errors();
    }

    // A's line reaches both; B's whisper reaches A.
    a.Do("say hello\\x21 from alice");
    ASSERT_TRUE(a.Saw("online chat \"alice: hello! from alice\"")) << a.Errors();
    ASSERT_TRUE(b.Saw("online chat \"alice: hello! from alice\"")) << b.Errors();
    b.Do("whisper alice psst");
    ASSERT_TRUE(a.Saw("online chat \"bob (Private): psst\"")) << a.Errors();

    // B befriends A and asks for the avatar: one friend, online; A's logout
    // shows A offline.
    b.Do("friend alice");
    ASSERT_TRUE(b.Saw("online chat \"alice was added to your friends.\"")) << b.Errors();
    size_t before = testsupport::Occurrences(b.Errors(), "online friends 1 online=1\n");
    int avatar = b.Do("avatar");
    ASSERT_TRUE(b.Saw("online done " + std::to_string(avatar) + " result=0")) << b.Errors();
    ASSERT_TRUE(b.Saw("online friends 1 online=1\n", before + 1)) << b.Errors();
    int logout = a.Do("logout");
    ASSERT_TRUE(a.Saw("online done " + std::to_string(logout) + " result=0")) << a.Errors();
    ASSERT_TRUE(b.Saw("online friends 1 online=0\n")) << b.Errors();

    // A hosts: its discovery packet goes out and the server answers; B's
    // match lists the game; after A closes it, a match lists none.
    int login = a.Do("login alice pwA-7s3cr3t");
    ASSERT_TRUE(a.Saw("online done " + std::to_string(login) + " result=0")) << a.Errors();
    uint16_t gamePort = testsupport::LoopbackPort(SOCK_DGRAM);
    a.Do("host Duel " + std::to_string(gamePort));
    ASSERT_TRUE(a.Saw("online discovery 127.0.0.1:" + std::to_string(port) + " bytes=")) << a.Errors();
    ASSERT_TRUE(a.Saw("online discovered \"127.0.0.1\" " + std::to_string(gamePort))) << a.Errors();
    b.Do("match");
    ASSERT_TRUE(b.Saw(":" + std::to_string(gamePort) + "\" \"Duel\"")) << b.Errors();
    EXPECT_NE(b.Errors().find("online game \""), std::string::npos);
    a.Do("close");
    std::string endpoint = "127.0.0.1:" + std::to_string(port);
    testsupport::ChildResult made =
        testsupport::RunProgram(realmcall, {endpoint, "create-account", "carol", "pwC", "Carol"}, {}, 60s);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    bool none = false;
    for (auto deadline = std::chrono::steady_clock::now() + kLong;
         !none && std::chrono::steady_clock::now() < deadline;) {
        testsupport::ChildResult match =
            testsupport::RunProgram(realmcall, {endpoint, "match", "carol", "pwC"}, {}, 60s);
        ASSERT_EQ(match.exitCode, 0) << match.out;
        none = match.out.find("list addresses 0\n") != std::string::npos;
        if (!none) usleep(100 * 1000);
    }
    EXPECT_TRUE(none) << "the closed game is still listed";

    // The server goes: both were logged in, so the front end drops the
    // connection and shows its main menu. The server comes back on the same
    // port: both connect again.
    server.Stop();
    ASSERT_TRUE(a.Saw("online disconnected")) << a.Errors();
    ASSERT_TRUE(b.Saw("online disconnected")) << b.Errors();
    ASSERT_TRUE(server.Start(realmdProgram, port));
    for (Player* p : {&a, &b}) {
        int again = p->Do("connect");
        ASSERT_TRUE(p->Saw("online done " + std::to_string(again) + " result=0")) << p->Errors();
        ASSERT_TRUE(p->Saw("online connected", 2)) << p->Errors();
    }

    ASSERT_TRUE(lone.Saw("online done " + std::to_string(loneConnect) + " result=1", 1)) << lone.Errors();
    EXPECT_TRUE(lone.child.Running());

    for (Player* p : {&a, &b, &lone}) p->Stop();
    server.Stop();
    // No password in any output or any file of the players' folders.
    std::vector<std::string> secrets = {"pwA-7s3cr3t", "pwB-9s3cr3t"};
    for (Player* p : {&a, &b}) {
        std::string all = p->child.Output() + p->Errors();
        for (const std::string& s : secrets) EXPECT_EQ(all.find(s), std::string::npos) << s;
        EXPECT_EQ(FilesHolding(p->game.Data(), secrets), "");
        EXPECT_EQ(FilesHolding(p->game / "cfg", secrets), "");
    }
}

}  // namespace
