// The single-player screens in the game program, driven only by xdotool
// clicks and keys in an X window: the main menu's Single Player button opens
// the single-player column, whose Quick Mission and campaign buttons open
// their screens, and Escape walks back from each to the main menu, where
// Quit ends the game. Online shows the terms, which Escape declines; Local
// Network is drawn disabled: clicking it keeps the main menu. Screenshots of each screen are kept in the build
// folder's test-output for a person to look at. Skips without the built
// game program or xdotool's X tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "game/frontend/missionlist.h"
#include "game/play/bmsformat.h"
#include "support/bms_fixture.h"
#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

// The main menu and the single-player column share their layout in an
// 800 x 600 client area: a button panel at (0, 200), buttons 256 x 48
// centred in its 400 width.
struct Point {
    int x, y;
};
constexpr Point Column(int y) { return {200, 200 + y + 24}; }
constexpr Point kSinglePlayer = Column(0), kOnline = Column(53), kNetwork = Column(106), kQuit = Column(318);
constexpr Point kCampaign0 = Column(53), kQuickMission = Column(212), kBack = Column(318);
// The quick mission screen (544 wide, centred) and the Kest select screen:
// their last buttons, in the third of three columns.
constexpr Point kContinue = {128 + (544 - 100) * 5 / 6 + 50, 529 + 16};
constexpr Point kAccept = {(800 - 240) * 5 / 6 + 120, 517 + 16};

class OruSinglePlayer : public testsupport::XGameTest {
protected:
    OruSinglePlayer() : XGameTest("oru_single_player") {}
    void ClickAt(Point p) {
        ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(p.x),
                                                      std::to_string(p.y), "click", "1"})
                      .exitCode,
                  0);
    }
    void Key(const char* key) {
        ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "--window", window, key}).exitCode, 0);
    }
    bool HoverReaches(Point p, int id) { return XGameTest::HoverReaches(p.x, p.y, id); }
    bool Press(Point p, int id) { return XGameTest::Press(p.x, p.y, id); }
    // Whether the pixel at a point of the client area is the screens' parchment
    // (the demo backgrounds' light fill), read back from the X server.
    bool Parchment(Point p) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        return GrabWindow(&pixels, &w, &h) && Parchment(pixels, w, h, p);
    }
    static bool Parchment(const std::vector<uint32_t>& pixels, int w, int h, Point p) {
        if (p.x >= w || p.y >= h) return false;
        uint32_t c = pixels[(size_t)p.y * w + p.x];
        return (c >> 16 & 0xFF) > 0xC0 && (c >> 8 & 0xFF) > 0xA8 && (c & 0xFF) > 0x80;
    }
    // Whether each point shows parchment, on one picture: the pictures are
    // taken until one shows parchment at the points of on and none at those
    // of off (a screen slides in over some frames, slower on a busy
    // machine), or for 60 seconds; the last picture's answers.
    std::vector<bool> ParchmentShows(const std::vector<Point>& on, const std::vector<Point>& off) {
        std::vector<bool> seen(on.size() + off.size(), false);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < until; usleep(100 * 1000)) {
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            if (!GrabWindow(&pixels, &w, &h)) continue;
            bool holds = true;
            for (size_t i = 0; i < seen.size(); i++) {
                bool want = i < on.size();
                seen[i] = Parchment(pixels, w, h, want ? on[i] : off[i - on.size()]);
                holds = holds && seen[i] == want;
            }
            if (holds) break;
        }
        return seen;
    }
    void Shot(const char* name) {
        std::filesystem::path shots = testsupport::BuildFolder() / "test-output";
        std::filesystem::create_directories(shots);
        testsupport::RunProgram("import", {"-window", window, (shots / name).string()});
    }
};

TEST_F(OruSinglePlayer, EscapeWalksBackFromEveryScreenAndQuitEnds) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}, {"ORU_TRACE_STATES", "1"}, {"ORU_TRACE_FRONTEND", "1"}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", std::chrono::seconds(30))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    Shot("oru_sp_main_menu.png");

    // Online shows the terms first; Escape declines them.
    ClickAt(kOnline);
    ASSERT_TRUE(child.WaitForErrors("screen 14\n", std::chrono::seconds(30))) << child.Errors();
    Key("Escape");
    auto backOnMenu = [this] {
        std::string errors = child.Errors();
        size_t terms = errors.find("screen 14\n");
        return terms != std::string::npos && errors.find("screen 1\n", terms) != std::string::npos;
    };
    for (int i = 0; i < 3000 && !backOnMenu(); i++) usleep(10 * 1000);
    ASSERT_TRUE(backOnMenu()) << child.Errors();
    // Local Network leads nowhere yet: the main menu stays, no box opens.
    ClickAt(kNetwork);
    usleep(300 * 1000);
    EXPECT_TRUE(HoverReaches(kQuit, 5)) << "the main menu is still there\n" << child.Errors();

    // Into the column, on to the quick mission screen, back with Escape twice.
    ASSERT_TRUE(Press(kSinglePlayer, 9)) << child.Errors();
    ASSERT_TRUE(HoverReaches(kQuickMission, 85)) << child.Errors();
    Shot("oru_sp_column.png");
    ASSERT_TRUE(Press(kQuickMission, 85)) << child.Errors();
    ParchmentShows({{140, 300}}, {{60, 300}});  // the screen in place for its picture
    Shot("oru_sp_quick_mission.png");
    Key("Escape");
    ASSERT_TRUE(HoverReaches(kCampaign0, 23)) << "back on the column\n" << child.Errors();
    // A campaign without a Kest opens the create screen; Escape comes back.
    ASSERT_TRUE(Press(kCampaign0, 23)) << child.Errors();
    ParchmentShows({{60, 300}, {740, 300}}, {});  // the screen over the whole window for its picture
    Shot("oru_sp_create_kest.png");
    Key("Escape");
    ASSERT_TRUE(HoverReaches(kBack, 6)) << "back on the column\n" << child.Errors();
    Key("Escape");
    ASSERT_TRUE(Press(kQuit, 5)) << "back on the main menu\n" << child.Errors();

    testsupport::ChildResult end = child.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(end.timedOut) << child.Errors();
    EXPECT_EQ(end.exitCode, 0) << child.Errors();
    EXPECT_EQ(child.Errors().find("mission start:"), std::string::npos) << "no mission was started";
}

// From the main menu into a skirmish by clicks alone: a single-play copy of
// the demo skirmish map is the only map the quick mission screen lists, so
// it is selected; Continue, Accept, the loading screen and the mission follow,
// and the mission's setup is the one traced.
TEST_F(OruSinglePlayer, ClicksLeadFromTheMainMenuIntoASkirmish) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    std::vector<bmstest::Chunk> chunks = bmstest::Split(bmstest::ReadBytes(game.Data() + "/maps/Twin Fords.bms"));
    bmstest::Chunk* hdr = bmstest::Find(chunks, BMS_ID_HDR0);
    ASSERT_NE(hdr, nullptr);
    static MapHeader h;
    ASSERT_TRUE(bmsformat_DecodeHeader(hdr->body.data(), (uint32_t)hdr->body.size(), hdr->version, &h));
    h.flags |= FRONTEND_MAP_SINGLE_PLAY;
    hdr->body.assign(BMS_HEADER_SIZE, 0);
    bmsformat_EncodeHeader(&h, hdr->body.data());
    hdr->version = 2;
    bmstest::WriteBytes(game.Data() + "/maps/Single Fords.bms", bmstest::Join(chunks));
    // The run folder's own maps for single play leave this copy, so that it is the only one.
    for (const char* other : {"Twin Fords", "Hallow Stones", "Cinder Gate", "Reed Marsh"})
        std::filesystem::remove(game.Data() + "/maps/" + other + ".bms");
    std::filesystem::remove_all(game.Data() + "/maps/multiplayer");  // the hosted maps' folder

    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}, {"ORU_TRACE_STATES", "1"}, {"ORU_TRACE_FRONTEND", "1"}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", std::chrono::seconds(30))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    ASSERT_TRUE(Press(kSinglePlayer, 9)) << child.Errors();
    EXPECT_FALSE(Parchment({140, 300})) << "no parchment on the main menu there";
    ASSERT_TRUE(Press(kQuickMission, 85)) << child.Errors();
    // The quick mission screen is 544 wide and centred: parchment inside, dark outside.
    std::vector<bool> quick = ParchmentShows({{140, 300}}, {{60, 300}});
    EXPECT_TRUE(quick[0]);
    EXPECT_FALSE(quick[1]);
    // Its Back reads, dark brown on the button's light face (column 1 of 3,
    // margin 50, at y 529; Continue waits disabled until a map is chosen):
    // polled until one picture shows a light face and dark caption pixels.
    bool reads = false;
    for (int tries = 0; tries < 120 && !reads; tries++) {
        if (tries) usleep(250 * 1000);
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GrabWindow(&pixels, &w, &h) || w < 800 || h < 600) continue;
        const int x0 = 128 + 50 + (544 - 100) / 6 - 64, y0 = 529;
        int face = 0, ink = 0, all = 0;
        for (int y = y0 + 3; y < y0 + 29; y++)
            for (int x = x0 + 3; x < x0 + 125; x++) {
                uint32_t c = pixels[(size_t)y * w + x];
                int l = ((int)(c >> 16 & 0xFF) * 3 + (int)(c >> 8 & 0xFF) * 6 + (int)(c & 0xFF)) / 10;
                face += l > 160;
                ink += l < 110;
                all++;
            }
        reads = face * 2 > all && ink > 30;
    }
    EXPECT_TRUE(reads) << "the quick mission screen's Back caption, dark on a light face";
    ASSERT_TRUE(Press(kContinue, 3)) << child.Errors();
    EXPECT_TRUE(ParchmentShows({{60, 300}}, {})[0]) << "the Kest select screen covers the whole window";
    Shot("oru_sp_kest_select.png");
    ASSERT_TRUE(Press(kAccept, 9)) << child.Errors();
    ASSERT_TRUE(child.WaitForErrors("main state 4\n", std::chrono::seconds(120))) << child.Errors();
    sleep(1);
    Shot("oru_sp_mission.png");
    std::string console = child.Errors();
    child.Signal(SIGTERM);
    child.Wait(std::chrono::seconds(30));
    size_t at = console.find("mission start: ");
    ASSERT_NE(at, std::string::npos) << console;
    std::string line = console.substr(at, console.find('\n', at) - at);
    EXPECT_NE(line.find("map=\"Single Fords.bms\" folder=\"maps\" type=2 kest="), std::string::npos) << line;
    EXPECT_EQ(line.find("kest=0 "), std::string::npos) << "the Kest select screen's Kest is in the setup: " << line;
}

}  // namespace
