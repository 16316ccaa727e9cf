// Between two campaign missions, tried as a new user would: the game
// program in an X window, driven by xdotool clicks and keys, its pictures
// read back pixel by pixel (and kept in the build folder's screenshots).
//
// The first Quelmoor mission is started from the menus, won at once with the
// console's "YouRuleIt", and its result box closed; the statistics page's
// Continue leads to the conquest screen (the completed mission's marker
// green, the next one red), whose way on leads to the troop transfer screen with the
// surviving warriors in the reserve and mission 1's grant of 24 points. A
// warrior taken into the army spends its cost, and Start begins the second
// mission.
//
// And the options window's "System Info" button, clicked on the Info page
// over the main menu, writes "SystemInfo.txt" into the data folder; and the
// main menu shows over each faction's animated scene (the one faction whose
// marker file is in the data folder), its screenshot kept.
//
// Skips without the built game program or xdotool's X tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;

struct Point {
    int x, y;
};
struct Rect {
    int x, y, w, h;
};
// The main menu and the single-player column: a button panel at (0, 200),
// buttons 256 x 48 centred in its 400 width.
constexpr Point Column(int y) { return {200, 200 + y + 24}; }
constexpr Point kSinglePlayer = Column(0), kCampaign0 = Column(53);
// The create Kest screen's Accept and the campaign screen's Start: the third of three columns.
constexpr Point kAccept = {(800 - 240) * 5 / 6 + 120, 517 + 16};
constexpr Point kStart = {(800 - 100) * 5 / 6 + 50, 528 + 16};
// The first statistics page's Continue: third of three, margin 50, at y 500.
constexpr Point kContinue = {(800 - 100) * 5 / 6 + 50, 500 + 16};
// The conquest screen's way on: fourth of four, margin 45, at y 526.
constexpr Point kOn = {(800 - 90) * 7 / 8 + 45, 526 + 16};
// The troop screen: the button that takes a unit into the army (one
// column, margin 50, at y 190), Start (third of three at y 541), the first
// reserve slot and the first slots' unit icons (32 x 32 at the slots' corners).
constexpr Point kToArmy = {400, 190 + 16}, kTroopStart = {(800 - 100) * 5 / 6 + 50, 557};
constexpr Point kReserveSlot = {62 + 100, 84 + 17};
// The two 96 x 32 small buttons between the columns, one under the other.
constexpr Rect kToArmyButton = {400 - 48, 190, 96, 32}, kToReserveButton = {400 - 48, 190 + 32, 96, 32};
constexpr Rect kReserveIcon = {62, 84, 32, 32}, kArmyIcon = {598, 84, 32, 32};
// The main menu's Options; the options window (800 x 540, centred) with its
// Info tab (at 553, 55, 140 x 40) and System Info (third of four
// columns, margin 102, at y 478).
constexpr Point kOptions = Column(159);
constexpr Point kInfoTab = {553 + 70, 30 + 55 + 20}, kSystemInfo = {(800 - 204) * 5 / 8 + 102, 30 + 478 + 16};
// Right of the conquest screen's texts: the campaign map and its markers.
constexpr Rect kConquestMap = {423, 83, 377, 430};

// The Quelmoor icons' dark green (0x3C5A28), give or take.
bool QuelmoorIcon(uint32_t c) {
    int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
    return g > r && g > b && g < 0x70 && r > 0x28;
}
// A marker tinted green (a completed mission).
bool MarkerGreen(uint32_t c) {
    int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
    return g > r + 80 && g > b + 80;
}

// The current mission's marker, red at any alpha of its pulse over the parchment.
bool MarkerRed(uint32_t c) {
    int r = (int)(c >> 16 & 0xFF), g = (int)(c >> 8 & 0xFF), b = (int)(c & 0xFF);
    return r > g + 60 && r > b + 60;
}
// A screen that has slid in covers the window's top and bottom rows.
bool Covered(const std::vector<uint32_t>& p, int w) {
    return (p[(size_t)3 * w + 400] & 0xFFFFFF) != 0 && (p[(size_t)596 * w + 400] & 0xFFFFFF) != 0;
}

// A button's caption reads when it is dark ink on a light face: most of the
// button inside its edge is light and a good many pixels are dark. The
// screens' captions are dark brown (0x544022, 0x645032).
int Luma(uint32_t c) { return ((int)(c >> 16 & 0xFF) * 3 + (int)(c >> 8 & 0xFF) * 6 + (int)(c & 0xFF)) / 10; }
bool CaptionReads(const std::vector<uint32_t>& p, int w, Rect button) {
    int face = 0, ink = 0, all = 0;
    for (int y = button.y + 3; y < button.y + button.h - 3; y++)
        for (int x = button.x + 3; x < button.x + button.w - 3; x++) {
            int l = Luma(p[(size_t)y * w + x]);
            face += l > 160;
            ink += l < 110;
            all++;
        }
    return face * 2 > all && ink > 30;
}
// A caption stays on its button: no ink in the strips of the given width
// either side of it, over the button's height.
bool CaptionInside(const std::vector<uint32_t>& p, int w, Rect button, int strip) {
    for (int y = button.y; y < button.y + button.h; y++)
        for (int dx = 1; dx <= strip; dx++)
            if (Luma(p[(size_t)y * w + button.x - dx]) < 110 ||
                Luma(p[(size_t)y * w + button.x + button.w - 1 + dx]) < 110)
                return false;
    return true;
}
// The 128 x 32 button in column c of n, spread with the margin over a screen
// of the width at x0.
constexpr Rect ButtonIn(int c, int n, int margin, int y, int x0 = 0, int width = 800) {
    return {x0 + margin + (width - 2 * margin) * (2 * c - 1) / (2 * n) - 64, y, 128, 32};
}

class OruCampaignTroops : public testsupport::XGameTest {
protected:
    OruCampaignTroops() : XGameTest("oru_campaign_troops") {}

    void ClickAt(Point p) {
        testsupport::RunProgram(
            "xdotool", {"mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y), "click", "1"});
    }
    void Key(const char* key) { testsupport::RunProgram("xdotool", {"key", "--window", window, key}); }
    bool HoverReaches(Point p, int id) { return XGameTest::HoverReaches(p.x, p.y, id); }
    bool Press(Point p, int id) { return XGameTest::Press(p.x, p.y, id); }
    // How many pixels of a rectangle of one grabbed picture pass a test.
    static int Count(const std::vector<uint32_t>& pixels, int width, Rect r, bool (*test)(uint32_t)) {
        int n = 0;
        for (int y = r.y; y < r.y + r.h; y++)
            for (int x = r.x; x < r.x + r.w; x++) n += test(pixels[(size_t)y * width + x]);
        return n;
    }
    // Grabs the window until one picture satisfies the whole condition (or
    // the time is up); the last picture is kept under the name.
    bool PollPicture(const std::string& name, const std::function<bool(const std::vector<uint32_t>&, int)>& holds,
                     std::chrono::seconds timeout = 60s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        bool ok = false;
        while (!ok && std::chrono::steady_clock::now() < deadline && child.Running()) {
            if (GrabWindow(&pixels, &w, &h) && w >= 800 && h >= 600) ok = holds(pixels, w);
            if (!ok) usleep(250 * 1000);
        }
        if (!pixels.empty()) KeepPicture(name, pixels, w, h);
        return ok;
    }
    // The first traced line that starts with the prefix after a point of the console; "" when none.
    std::string LineAfter(size_t from, const std::string& prefix) {
        std::string console = child.Errors();
        size_t at = console.find(prefix, from);
        return at == std::string::npos ? "" : console.substr(at, console.find('\n', at) - at);
    }
    std::string WaitLine(size_t from, const std::string& prefix, std::chrono::seconds timeout = 30s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string line;
        while ((line = LineAfter(from, prefix)).empty() && std::chrono::steady_clock::now() < deadline)
            usleep(100 * 1000);
        return line;
    }
    int CountInErrors(const std::string& what) {
        std::string console = child.Errors();
        int n = 0;
        for (size_t at = console.find(what); at != std::string::npos; at = console.find(what, at + 1)) n++;
        return n;
    }
    bool WaitCount(const std::string& what, int n, std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (CountInErrors(what) < n && std::chrono::steady_clock::now() < deadline && child.Running())
            usleep(100 * 1000);
        return CountInErrors(what) >= n;
    }
};

// The points before and after in a "troop move" line.
bool Points(const std::string& line, int* before, int* after) {
    size_t at = line.find(" points=");
    return at != std::string::npos && sscanf(line.c_str() + at, " points=%d->%d", before, after) == 2;
}

TEST_F(OruCampaignTroops, AWonMissionLeadsThroughConquestAndTroopsToTheNext) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}, {"ORU_TRACE_STATES", "1"}, {"ORU_TRACE_TROOPS", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", 60s)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());

    // Into the first mission of the first campaign.
    ASSERT_TRUE(Press(kSinglePlayer, 9)) << child.Errors();
    ASSERT_TRUE(Press(kCampaign0, 23)) << child.Errors();
    ASSERT_TRUE(Press(kAccept, 9)) << "the create screen's Accept\n" << child.Errors();
    // The campaign screen's Back and Start read, dark on light.
    EXPECT_TRUE(PollPicture("oru_campaign", [](const std::vector<uint32_t>& p, int w) {
        return Covered(p, w) && CaptionReads(p, w, ButtonIn(1, 3, 50, 528)) &&
               CaptionReads(p, w, ButtonIn(3, 3, 50, 528));
    })) << "the campaign screen's captions";
    ASSERT_TRUE(Press(kStart, 1)) << "the campaign screen's Start\n" << child.Errors();
    ASSERT_TRUE(WaitCount("main state 4\n", 1, 180s)) << child.Errors();
    EXPECT_NE(LineAfter(0, "mission start: ").find("map=\"qm-1.bms\""), std::string::npos) << child.Errors();

    // Won with the console; Enter closes the result box; the statistics follow.
    sleep(2);
    testsupport::RunProgram("xdotool", {"mousemove", "--window", window, "400", "300"});
    Key("grave");
    sleep(1);
    testsupport::RunProgram("xdotool", {"type", "--window", window, "--delay", "60", "YouRuleIt"});
    Key("Return");
    // The result box slides in and takes Enter once it is up: Enter every
    // two seconds, the state looked at every quarter of one.
    for (int tries = 1; tries <= 320 && CountInErrors("main state 2\n") < 2; tries++) {
        usleep(250 * 1000);
        if (tries % 8 == 0 && CountInErrors("main state 2\n") < 2) Key("Return");
    }
    ASSERT_TRUE(WaitCount("main state 2\n", 2, 120s)) << child.Errors();
    ASSERT_TRUE(Press(kContinue, 1)) << "the statistics page's Continue\n" << child.Errors();

    // The conquest screen, slid in to cover the window from top to bottom:
    // the completed first mission's marker is green, the current one red.
    EXPECT_TRUE(PollPicture("oru_conquest", [](const std::vector<uint32_t>& p, int w) {
        bool captions = true;
        for (int c = 1; c <= 4; c++) captions = captions && CaptionReads(p, w, ButtonIn(c, 4, 45, 526));
        return Covered(p, w) && Count(p, w, kConquestMap, MarkerGreen) > 100 &&
               Count(p, w, kConquestMap, MarkerRed) > 100 && captions;
    })) << "the conquest screen shows the completed and the current mission's markers, and its four captions read";
    ASSERT_TRUE(Press(kOn, 2)) << "the conquest screen's way on\n" << child.Errors();

    // The troop screen: the surviving warriors wait in the reserve, and every
    // caption reads, the two small buttons' each within its 96 pixels.
    auto reserveShown = [](const std::vector<uint32_t>& p, int w) {
        bool captions = true;
        for (int c = 1; c <= 3; c++) captions = captions && CaptionReads(p, w, ButtonIn(c, 3, 50, 541));
        for (Rect small : {kToArmyButton, kToReserveButton})
            captions = captions && CaptionReads(p, w, small) && CaptionInside(p, w, small, 12);
        return Covered(p, w) && Count(p, w, kReserveIcon, QuelmoorIcon) > 300 && captions;
    };
    ASSERT_TRUE(PollPicture("oru_troops_reserve", reserveShown))
        << "the reserve's first slot shows a warrior's icon, and the captions read, each within its button";
    // Taken into the army, the first warrior spends its cost of mission 1's grant.
    ASSERT_TRUE(Press(kReserveSlot, 9)) << child.Errors();
    size_t mark = child.Errors().size();
    ASSERT_TRUE(Press(kToArmy, 0)) << child.Errors();
    std::string taken = WaitLine(mark, "troop move to-army");
    int before = 0, after = 0;
    ASSERT_TRUE(Points(taken, &before, &after)) << child.Errors();
    EXPECT_NE(taken.find("moved=1"), std::string::npos) << taken;
    EXPECT_EQ(before, 24) << "mission 1's grant";
    EXPECT_LT(after, before) << "taken into the army, the warrior spends its points";
    int army = 0;
    size_t at = taken.find(" army=");
    ASSERT_NE(at, std::string::npos) << taken;
    army = atoi(taken.c_str() + at + 6);
    ASSERT_GE(army, 1) << taken;
    // The warrior is appended: its icon shows in the army's last filled slot.
    if (army <= 10) {
        const Rect slot = {kArmyIcon.x, kArmyIcon.y + 36 * (army - 1), 32, 32};
        EXPECT_TRUE(PollPicture("oru_troops_taken", [slot](const std::vector<uint32_t>& p, int w) {
            return Count(p, w, slot, QuelmoorIcon) > 300;
        })) << "the warrior is in the army";
    }

    // Start: the second mission loads.
    mark = child.Errors().size();
    ASSERT_TRUE(Press(kTroopStart, 2)) << child.Errors();
    std::string start = WaitLine(mark, "mission start: ", 60s);
    EXPECT_NE(start.find("map=\"qm-2.bms\" folder=\"maps\\Quelmoor\" type=1 kest="), std::string::npos)
        << child.Errors();
    EXPECT_TRUE(WaitCount("main state 4\n", 2, 180s)) << child.Errors();
    child.Signal(SIGTERM);
    child.Wait(30s);
}

TEST_F(OruCampaignTroops, SystemInfoWritesItsFile) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    std::string file = game.Data() + "/SystemInfo.txt";
    std::filesystem::remove(file);
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", 60s)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    ASSERT_TRUE(Press(kOptions, 11)) << child.Errors();
    ASSERT_TRUE(Press(kInfoTab, 4)) << "the Info tab\n" << child.Errors();
    ASSERT_TRUE(Press(kSystemInfo, 1006)) << "System Info\n" << child.Errors();
    bool written = false;
    for (int tries = 0; tries < 100 && !written; tries++) {
        usleep(100 * 1000);
        written = std::filesystem::exists(file) && std::filesystem::file_size(file) > 0;
    }
    child.Signal(SIGTERM);
    child.Wait(30s);
    ASSERT_TRUE(written) << child.Errors();
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Memory"), std::string::npos) << text.str();
}

// Right of the main menu's button panel, where only the scene draws.
constexpr Rect kBesideMenu = {440, 260, 340, 320};
bool Lit(uint32_t c) { return (c & 0xFFFFFF) > 0x101010 && ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) > 60; }

class OruMenuScene : public OruCampaignTroops, public ::testing::WithParamInterface<int> {};

// The faction's scene shows beside the menu: polled until its lit models
// cover a good share of the window there, the screenshot kept for each faction.
TEST_P(OruMenuScene, TheMainMenuShowsOverTheFactionsScene) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    const char* const markers[3] = {"QMDemo.ini", "JTDemo.ini", "VQDemo.ini"};
    const char* const names[3] = {"oru_main_menu_scene_qm", "oru_main_menu_scene_jt", "oru_main_menu_scene_vq"};
    int faction = GetParam();
    for (const char* marker : markers) std::filesystem::remove(game.Data() + "/" + marker);
    std::ofstream(game.Data() + "/" + markers[faction]) << "[Demo]\n";
    ASSERT_TRUE(StartOnX({})) << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", 60s)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    EXPECT_TRUE(PollPicture(
        names[faction], [](const std::vector<uint32_t>& p, int w) { return Count(p, w, kBesideMenu, Lit) > 2000; },
        120s))
        << names[faction] << ": the scene lights the window beside the menu\n"
        << child.Errors();
    child.Signal(SIGTERM);
    child.Wait(30s);
}

INSTANTIATE_TEST_SUITE_P(Factions, OruMenuScene, ::testing::Values(0, 1, 2));

}  // namespace
