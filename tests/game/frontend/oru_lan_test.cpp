// LAN play from outside: two game programs, each on its own Xvfb display
// with its own data, runtime and settings folders, both finding games only
// on the loopback address. Driven as new players by xdotool at the places
// their ORU_TRACE_FRONTEND control lines give: A hosts a password game on
// the two-position map from the menus; B finds it, is refused with a wrong
// password and stays on the browser, then joins. Both reach the staging
// room; B's faction shows in A's slot line; the chat goes both ways; A
// starts, both write the same mission start and the same state hashes to
// frame 600, and simrun plays A's replay to A's frame lines. Then, with a
// third player, why a game cannot be joined: a missing map, a full game.
// Every wait is for a trace line, with a generous limit; every process is
// stopped by its id; screenshots are kept in the build folder's test-output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/x_player.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testsupport::LinesStarting;
using Player = testsupport::XPlayer;

class OruLan : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        std::string why;
        ASSERT_TRUE(a.run.LayOut(runDir, &why)) << why;
        ASSERT_TRUE(b.run.LayOut(runDir, &why)) << why;
        for (Player* p : {&a, &b}) {
            testsupport::WriteBothTeamsOrders(p->run / "orders.txt");
            p->env = {{"ORU_DEV_DISCOVERY_TARGETS", "127.0.0.1"}};
        }
        ASSERT_TRUE(a.StartDisplay()) << "no Xvfb";
        ASSERT_TRUE(b.StartDisplay()) << "no Xvfb";
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "A said:\n" << a.Story() << "B said:\n" << b.Story();
    }
    std::string program, runDir;
    Player a{"oru_lan_a"}, b{"oru_lan_b"};
};

TEST_F(OruLan, TwoPlayersFindJoinChatAndPlayTheSameGame) {
    ASSERT_TRUE(a.StartGame(program));
    ASSERT_TRUE(b.StartGame(program));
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
    ASSERT_TRUE(b.CloseMessageBox()) << b.game.Errors();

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
    testsupport::ExpectSameMissionStart(a, b, "Twin Fords.bms");
    if (HasFatalFailure()) return;
    testsupport::ChildResult endA = a.game.Wait(300s), endB = b.game.Wait(300s);
    testsupport::ExpectSamePlay(a, endA, b, endB);
    if (HasFatalFailure()) return;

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

// Why a game cannot be joined, as a player sees it: B has no copy of the
// two-position map, so A's game, selected, keeps Join off and names the
// map; once the map is installed Join turns on; when C has joined A's game
// (2/2), B's Join turns off again and the page says the game is full.
TEST_F(OruLan, TheBrowserSaysWhyAGameCannotBeJoined) {
    const fs::path mapB = fs::path(b.run.Data()) / "maps" / "multiplayer" / "Twin Fords.bms";
    ASSERT_TRUE(fs::remove(mapB));
    Player c{"oru_lan_c"};
    std::string why;
    ASSERT_TRUE(c.run.LayOut(runDir, &why)) << why;
    testsupport::WriteBothTeamsOrders(c.run / "orders.txt");
    c.env = {{"ORU_DEV_DISCOVERY_TARGETS", "127.0.0.1"}};
    ASSERT_TRUE(c.StartDisplay()) << "no Xvfb";
    for (Player* p : {&a, &b, &c}) ASSERT_TRUE(p->StartGame(program));
    for (Player* p : {&a, &b, &c}) {
        ASSERT_TRUE(p->Saw("front end drawn\n")) << p->game.Errors();
        ASSERT_TRUE(p->FindWindow());
    }

    // A hosts on the two-position map, no password.
    ASSERT_TRUE(a.Click(1, "2/66")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 18\n")) << a.game.Errors();
    ASSERT_TRUE(a.Click(18, "4/107")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 21\n")) << a.game.Errors();
    ASSERT_TRUE(a.Fill(21, "1/108", "Fords at noon"));
    ASSERT_TRUE(a.Click(21, "1/113", 0, 40, 45)) << a.game.Errors();
    ASSERT_TRUE(a.Click(21, "4/107")) << a.game.Errors();
    ASSERT_TRUE(a.Saw("screen 19\n")) << a.game.Errors();

    // B selects it: Join stays off and the page names the missing map.
    ASSERT_TRUE(b.Click(1, "2/66")) << b.game.Errors();
    ASSERT_TRUE(b.Saw("screen 18\n")) << b.game.Errors();
    ASSERT_TRUE(b.Saw("list 18 1/106 1\n")) << b.Story();
    size_t mark = b.Mark();
    ASSERT_TRUE(b.Click(18, "1/106", 0, 30, 8)) << b.Story();
    ASSERT_TRUE(b.Saw("join reason \"The map Twin Fords.bms is not installed here.\"\n")) << b.Story();
    EXPECT_NE(b.game.Errors().find("control 18 1/101 ", mark), std::string::npos) << b.Story();
    EXPECT_NE(testsupport::LineAfter(b.game.Errors(), "control 18 1/101 ").find("enabled=0"), std::string::npos);
    usleep(500 * 1000);
    b.Shot("oru_lan_no_map.png");

    // The map installed: at the next timer Join is on, with no reason.
    mark = b.Mark();
    fs::copy_file(fs::path(runDir) / "maps" / "multiplayer" / "Twin Fords.bms", mapB);
    ASSERT_TRUE(b.Saw("join reason \"\"\n")) << b.Story();
    EXPECT_NE(testsupport::LineAfter(b.game.Errors(), "control 18 1/101 ").find("enabled=1"), std::string::npos);

    // C joins: the game is 2/2, and B's Join is off because it is full.
    ASSERT_TRUE(c.Click(1, "2/66")) << c.game.Errors();
    ASSERT_TRUE(c.Saw("screen 18\n")) << c.game.Errors();
    ASSERT_TRUE(c.Fill(18, "1/103", "cy"));
    ASSERT_TRUE(c.Saw("list 18 1/106 1\n")) << c.Story();
    ASSERT_TRUE(c.Click(18, "1/106", 0, 30, 8)) << c.Story();
    ASSERT_TRUE(c.Click(18, "1/101")) << c.Story();
    ASSERT_TRUE(c.Saw("action done 9 result=1\n")) << c.Story();
    ASSERT_TRUE(a.Saw("slot 1 type=1 name=\"cy\"")) << a.Story();
    ASSERT_TRUE(b.Saw("join reason \"The game is full.\"\n")) << b.Story();
    EXPECT_NE(testsupport::LineAfter(b.game.Errors(), "control 18 1/101 ").find("enabled=0"), std::string::npos);
    usleep(500 * 1000);
    b.Shot("oru_lan_full.png");
    if (HasFailure()) std::cerr << "C said:\n" << c.Story();
    c.Stop();
    a.Stop();
    b.Stop();
}

}  // namespace
