// Online play from outside: realmd on a free loopback port, two accounts
// made by realmcall, and two game programs, each on its own Xvfb display with
// its own data, runtime and settings folders, both given the realm server by
// ORU_DEV_REALM. Each logs in through the screens as a new player would,
// driven by xdotool at the places its ORU_TRACE_FRONTEND control lines give:
// Online, the terms, the login, the lobby's Play. A hosts on the
// two-position map; realmcall's match and B's browser list the game; B
// joins and shows in A's staging room under its chat handle; A starts, both
// write the same mission start and the same state hashes to frame 600, and
// the realm lists no game once the mission has started. Every wait is for a
// trace line, with a generous limit; every process is stopped by its id;
// screenshots are kept in the build folder's test-output.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/loopback_port.h"
#include "support/x_player.h"

namespace {

using namespace std::chrono_literals;
using testsupport::XPlayer;

constexpr const char* kGameName = "Fords online";

class OruOnlinePlay : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        uint16_t port = testsupport::LoopbackPort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(realmd.Start(runDir + "/realmd", {"--port", std::to_string(port)}));
        ASSERT_TRUE(realmd.WaitForErrors("listening " + std::to_string(port), XPlayer::kLong)) << realmd.Errors();
        endpoint = "127.0.0.1:" + std::to_string(port);
        for (const char* const* account : {kAlice, kBob, kCarol}) {
            testsupport::ChildResult made = Realmcall({"create-account", account[0], account[1], account[2]});
            ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        }
        std::string why;
        for (XPlayer* p : {&a, &b}) {
            ASSERT_TRUE(p->run.LayOut(runDir, &why)) << why;
            testsupport::WriteBothTeamsOrders(p->run / "orders.txt");
            // No broadcasts: the realm's list is the only way to the game.
            p->env = {{"ORU_DEV_REALM", endpoint}, {"ORU_DEV_DISCOVERY_TARGETS", "127.0.0.1"}};
            ASSERT_TRUE(p->StartDisplay()) << "no Xvfb";
        }
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "A said:\n" << a.Story() << "B said:\n" << b.Story();
        a.Stop();
        b.Stop();
        if (realmd.Running()) {
            realmd.Signal(SIGTERM);
            realmd.Wait(30s);
        }
    }
    testsupport::ChildResult Realmcall(const std::vector<std::string>& command) {
        std::vector<std::string> args = {endpoint};
        args.insert(args.end(), command.begin(), command.end());
        return testsupport::RunProgram(runDir + "/realmcall", args, {}, 60s);
    }
    // The games the realm lists, as a third account sees them.
    testsupport::ChildResult Match() { return Realmcall({"match", kCarol[0], kCarol[1]}); }

    // Online, the terms (a new player's first time), the login, the lobby's
    // Play: the game browser, online.
    static void LogInAndBrowse(XPlayer& p, const char* const* account) {
        ASSERT_TRUE(p.Click(1, "2/65")) << p.game.Errors();
        ASSERT_TRUE(p.Saw("screen 14\n")) << p.game.Errors();
        ASSERT_TRUE(p.Click(14, "201")) << p.game.Errors();
        ASSERT_TRUE(p.Saw("screen 13\n")) << p.game.Errors();
        ASSERT_TRUE(p.Click(13, "69")) << p.game.Errors();
        p.Type(account[0]);
        ASSERT_TRUE(p.Click(13, "46")) << p.game.Errors();
        p.Type(account[1]);
        p.Key("Return");
        ASSERT_TRUE(p.Saw("screen 16\n")) << p.game.Errors();
        ASSERT_TRUE(p.Click(16, "4/108")) << p.game.Errors();
        ASSERT_TRUE(p.Saw("screen 18\n")) << p.game.Errors();
    }

    static constexpr const char* kAlice[3] = {"alice", "pwA7_online", "Alda"};
    static constexpr const char* kBob[3] = {"bob", "pwB9_online", "Bo"};
    static constexpr const char* kCarol[3] = {"carol", "pwC3_online", "Cy"};
    std::string program, runDir, endpoint;
    testsupport::Child realmd;
    XPlayer a{"oru_online_play_a"}, b{"oru_online_play_b"};
};

TEST_F(OruOnlinePlay, TwoPlayersFindAGameThroughTheRealmJoinAndPlayTheSameGame) {
    ASSERT_TRUE(a.StartGame(program));
    ASSERT_TRUE(b.StartGame(program));
    ASSERT_TRUE(a.Saw("front end drawn\n")) << a.game.Errors();
    ASSERT_TRUE(b.Saw("front end drawn\n")) << b.game.Errors();
    ASSERT_TRUE(a.FindWindow());
    ASSERT_TRUE(b.FindWindow());

    // A: logged in, Host, a name, the two-position map, Start.
    LogInAndBrowse(a, kAlice);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(a.Click(18, "4/107")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 21\n")) << a.game.Errors();
    ASSERT_TRUE(a.Fill(21, "1/108", kGameName));
    // Sorted by name: "Four Winds", then "Twin Fords" (rows of 30 pixels).
    ASSERT_TRUE(a.Click(21, "1/113", 0, 40, 45)) << a.game.Errors();
    ASSERT_TRUE(a.Click(21, "4/107")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 19\n")) << a.game.Errors();

    // The realm lists A's game.
    testsupport::ChildResult listed;
    for (int tries = 0; tries < 50; tries++) {
        listed = Match();
        if (listed.out.find(kGameName) != std::string::npos) break;
        usleep(200 * 1000);
    }
    EXPECT_NE(listed.out.find("list addresses 1\n"), std::string::npos) << listed.out << listed.err;
    ASSERT_NE(listed.out.find(kGameName), std::string::npos) << listed.out << listed.err;

    // B: logged in, the browser lists A's game, Join.
    LogInAndBrowse(b, kBob);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(b.Saw("list 18 1/106 1\n")) << b.game.Errors();
    ASSERT_TRUE(b.Click(18, "1/106", 0, 30, 8)) << b.game.Errors();
    usleep(500 * 1000);
    b.Shot("oru_online_play_browser.png");
    ASSERT_TRUE(b.Click(18, "1/101")) << b.game.Errors();
    ASSERT_TRUE(b.Saw("action done 8 result=1\n")) << b.game.Errors();
    ASSERT_TRUE(b.Saw("screen 19\n")) << b.game.Errors();
    // Shown to the others under the login's chat handle.
    ASSERT_TRUE(a.Saw("slot 1 type=1 name=\"Bo\"")) << a.game.Errors();
    // Host and joiner hold two colours: the joiner, whose profile never
    // chose one, did not take the host's. The last slot line of each says.
    auto colourOf = [&](int slot) {
        std::string errors = a.game.Errors(), head = "slot " + std::to_string(slot) + " type=1 ";
        size_t at = errors.rfind(head);
        size_t colour = at == std::string::npos ? at : errors.find(" colour=", at);
        return colour == std::string::npos ? -1 : atoi(errors.c_str() + colour + 8);
    };
    bool two = false;
    for (int tries = 0; tries < 50 && !two; tries++) {
        two = colourOf(0) >= 0 && colourOf(1) >= 0 && colourOf(0) != colourOf(1);
        if (!two) usleep(100 * 1000);
    }
    EXPECT_TRUE(two) << "slot 0 colour " << colourOf(0) << ", slot 1 colour " << colourOf(1);
    a.Shot("oru_online_play_staging_a.png");
    b.Shot("oru_online_play_staging_b.png");

    // A starts: the same map, type and seed on both, the same states to 600;
    // the realm no longer lists the game.
    ASSERT_TRUE(a.Click(19, "4/118")) << a.game.Errors();
    testsupport::ExpectSameMissionStart(a, b, "Twin Fords.bms");
    if (HasFatalFailure()) return;
    testsupport::ChildResult after;
    for (int tries = 0; tries < 100; tries++) {
        after = Match();
        if (after.out.find("list addresses 0\n") != std::string::npos) break;
        usleep(200 * 1000);
    }
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_NE(after.out.find("list addresses 0\n"), std::string::npos) << after.out << after.err;
    EXPECT_EQ(after.out.find(kGameName), std::string::npos) << after.out;

    testsupport::ChildResult endA = a.game.Wait(300s), endB = b.game.Wait(300s);
    testsupport::ExpectSamePlay(a, endA, b, endB);
}

}  // namespace
