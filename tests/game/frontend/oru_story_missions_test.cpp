// The tutorial and the credits in the game program, reached from the main
// menu and played with xdotool's mouse and keys alone in a 1024 x 768 X
// window. The tutorial is played as its lines tell: each step's quest comes
// into the log (shown from the first step), is marked done only once the
// step is done (the quest trace, one line a step), and the last step brings
// the victory. The credits roll their lines as subtitles with no HUD window
// drawn, then the main menu shows; Escape ends the roll early, and so does a
// close of the window, and neither leaves anything in the player's profile.
// Pictures of the steps are kept in the build folder's screenshots.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/x_player.h"
#include "support/xvfb.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr std::chrono::seconds kLong{120};

struct Point {
    int x, y;
};
// The main menu and the single-player column: 400 x 600 panels centred in
// the window's height, buttons 256 x 48 centred in the 400 width below a
// 200-high logo panel.
constexpr Point Column(int y) { return {200, (kHeight - 600) / 2 + 200 + y + 24}; }
constexpr Point kSinglePlayer = Column(0), kTutorial = Column(0), kCredits = Column(265), kQuit = Column(318);
constexpr int kSinglePlayerId = 9, kTutorialId = 88, kCreditsId = 12, kQuitId = 5;

// Where the tutorial's things stand in the view the mission opens with (its
// camera looks at the start, where the Kest stands); the view is not moved
// until the last step, which moves it itself.
constexpr Point kKest = {512, 350};
constexpr Point kMarker = {802, 215};                        // the glowing marker, inside pad 1
constexpr Point kBoxFrom = {290, 400}, kBoxTo = {530, 525};  // around both spearmen
constexpr Point kRaider = {905, 505};
constexpr Point kGarrisonSpot = {700, 250};  // free ground within the hall's reach
constexpr Point kGarrison = {720, 220};      // the Garrison placed there
// The HUD as the tutorial reveals it (the default layout at this size, its
// lower windows moved up by a tenth): the quest log, the stats window's
// build-tree page and its Garrison slot, the button pad's build-tree,
// first training (24) and third ability (22) buttons.
constexpr int kQuestLogX0 = 4, kQuestLogY0 = 214, kQuestLogX1 = 296, kQuestLogY1 = 404;
constexpr Point kBuildTreeButton = {471, 667};
constexpr Point kGarrisonSlot = {218, 580};
constexpr Point kTrainButton = {549, 566};
constexpr Point kHolySmite = {549, 634};
constexpr int kTrainId = 24, kThirdAbilityId = 22;
constexpr Point kViewCentre = {512, 344};  // where the view's look-at point is drawn

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class OruStoryMission : public testsupport::XGameTest {
protected:
    OruStoryMission() : XGameTest("oru_story_missions") {}

    void SetUp() override {
        XGameTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    }
    void TearDown() override {
        if (child.Running()) {
            child.Signal(SIGTERM);
            child.Wait(std::chrono::seconds(30));
        }
    }

    // The program up on the main menu, its window found and where it should be.
    void StartAtMainMenu() {
        ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"},
                              {"ORU_TRACE_FRONTEND", "1"},
                              {"ORU_TRACE_QUESTS", "1"},
                              {"ORU_TRACE_SELECTION", "1"},
                              {"ORU_TRACE_COMMANDS", "1"},
                              {"ORU_TRACE_SOUNDS", "1"},
                              {"ORU_TRACE_HUD", "1"}}))
            << program;
        ASSERT_TRUE(child.WaitForErrors("front end drawn\n", kLong)) << child.Errors();
        ASSERT_TRUE(FindGameWindow());
        // Without a window manager the window may hang over the screen's edge.
        for (int i = 0; i < 50; i++) {
            testsupport::RunProgram("xdotool", {"windowmove", window, "0", "0"});
            std::string where = testsupport::RunProgram("xdotool", {"getwindowgeometry", window}).out;
            if (where.find("Position: 0,0 ") != std::string::npos) break;
            usleep(100 * 1000);
        }
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(GrabWindow(&pixels, &w, &h));
        ASSERT_EQ(w, kWidth) << "the places above are those of a 1024 x 768 window";
        ASSERT_EQ(h, kHeight);
    }

    bool Xdo(const std::vector<std::string>& args) { return testsupport::RunProgram("xdotool", args).exitCode == 0; }
    bool Click(Point p, const char* button = "1") {
        return Xdo({"mousemove", "--window", window, std::to_string(p.x), std::to_string(p.y), "click", button});
    }
    bool Key(const char* key) { return Xdo({"key", "--window", window, key}); }
    // Waits for the text on the program's standard error after offset from.
    bool SawAfter(const std::string& text, size_t from, std::chrono::seconds timeout = kLong) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline && child.Running()) {
            if (child.Errors().find(text, from) != std::string::npos) return true;
            usleep(50 * 1000);
        }
        return child.Errors().find(text, from) != std::string::npos;
    }
    void Keep(const std::string& name) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (GrabWindow(&pixels, &w, &h)) KeepPicture(name, pixels, w, h);
    }
    // Whether most of a rectangle is the quest log's light parchment.
    bool Parchment(int x0, int y0, int x1, int y1) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GrabWindow(&pixels, &w, &h) || w < x1 || h < y1) return false;
        int light = 0, all = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                uint32_t c = pixels[(size_t)y * w + x];
                light += (c >> 16 & 0xFF) > 0xB0 && (c >> 8 & 0xFF) > 0x98 && (c & 0xFF) > 0x70;
                all++;
            }
        return light * 2 > all;
    }
    // Polls until the quest log shows (a step's line plays with the HUD hidden).
    bool QuestLogShows() {
        for (int i = 0; i < 300; i++) {
            if (Parchment(kQuestLogX0, kQuestLogY0, kQuestLogX1, kQuestLogY1)) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    // Step n (1..7) began: its quest is new in the log, and the log shows.
    void StepBegins(int n, size_t* mark) {
        std::string quest = "quest new " + std::to_string(10 + n) + " ";
        ASSERT_TRUE(SawAfter(quest, 0)) << "step " << n << "\n" << testsupport::Tail(child.Errors(), 4000);
        ASSERT_TRUE(QuestLogShows()) << "the quest log at step " << n;
        std::string errors = child.Errors();
        EXPECT_EQ(errors.find("quest done " + std::to_string(10 + n) + " "), std::string::npos)
            << "step " << n << " was marked done before it was done";
        *mark = errors.size();
        Keep("tutorial_step" + std::to_string(n));
    }
    void StepDone(int n, size_t mark) {
        ASSERT_TRUE(SawAfter("quest done " + std::to_string(10 + n) + " ", mark))
            << "step " << n << "\n"
            << testsupport::Tail(child.Errors(), 4000);
    }
    // Presses a button of the HUD until the trace shows what the press gives.
    bool PressUntil(Point p, int id, const std::string& wanted, size_t from, int tries = 60) {
        for (int i = 0; i < tries && child.Running(); i++) {
            if (!HoverReaches(p.x, p.y, id)) return false;
            Click(p);
            for (int k = 0; k < 10; k++) {
                if (child.Errors().find(wanted, from) != std::string::npos) return true;
                usleep(100 * 1000);
            }
        }
        return false;
    }
};

// One suite each: CTest runs each suite in a process of its own, and each
// starts one game.
class OruTutorial : public OruStoryMission {};
class OruCredits : public OruStoryMission {};
class OruCreditsEscape : public OruStoryMission {};
class OruCreditsClose : public OruStoryMission {};

// The subtitles traced while the roll runs.
std::vector<std::string> Subtitles(const std::string& errors) {
    std::vector<std::string> lines;
    for (size_t at = errors.find("subtitle "); at != std::string::npos; at = errors.find("subtitle ", at + 1)) {
        size_t open = errors.find('"', at), close = errors.find("\"\n", at);
        if (open != std::string::npos && close != std::string::npos && close > open)
            lines.push_back(errors.substr(open + 1, close - open - 1));
    }
    return lines;
}

// What a mission wrote into the player's profile: its HUD layout records,
// as the HUD trace reports every write of them, after offset from.
int ProfileWrites(const std::string& errors, size_t from) {
    int n = 0;
    for (size_t at = errors.find("\nhud ", from); at != std::string::npos; at = errors.find("\nhud ", at + 1)) n++;
    return n;
}

TEST_F(OruTutorial, ThePersonFollowsItsLinesToTheVictory) {
    StartAtMainMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Press(kSinglePlayer.x, kSinglePlayer.y, kSinglePlayerId)) << child.Errors();
    ASSERT_TRUE(Press(kTutorial.x, kTutorial.y, kTutorialId)) << child.Errors();
    ASSERT_TRUE(child.WaitForErrors("main state 4\n", kLong)) << child.Errors();

    size_t mark = 0;
    // 1. Select the Kest: a click on it.
    StepBegins(1, &mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(kKest));
    ASSERT_TRUE(SawAfter("pick 2 at", mark)) << "the click picked the Kest";
    StepDone(1, mark);
    // 2. Walk it to the glowing marker: a right click there.
    StepBegins(2, &mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(kMarker, "3"));
    ASSERT_TRUE(SawAfter(" MoveTo ids=2 ", mark)) << child.Errors().substr(mark);
    StepDone(2, mark);
    // 3. A box dragged around both spearmen.
    StepBegins(3, &mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Xdo(
        {"mousemove", "--window", window, std::to_string(kBoxFrom.x), std::to_string(kBoxFrom.y), "mousedown", "1"}));
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "400", "460"}));
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(kBoxTo.x), std::to_string(kBoxTo.y)}));
    usleep(200 * 1000);
    ASSERT_TRUE(Xdo({"mouseup", "1"}));
    StepDone(3, mark);
    // 4. The spearmen attack the raider: a right click on it.
    StepBegins(4, &mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(kRaider, "3"));
    ASSERT_TRUE(SawAfter(" Attack ids=", mark)) << child.Errors().substr(mark);
    StepDone(4, mark);
    // 5. The build tree from the pad, its Garrison, placed on free ground.
    StepBegins(5, &mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(kBuildTreeButton));
    usleep(500 * 1000);
    ASSERT_TRUE(Click(kGarrisonSlot));
    usleep(500 * 1000);
    ASSERT_TRUE(
        Xdo({"mousemove", "--window", window, std::to_string(kGarrisonSpot.x), std::to_string(kGarrisonSpot.y)}));
    usleep(500 * 1000);
    ASSERT_TRUE(Click({kGarrisonSpot.x + 1, kGarrisonSpot.y + 1}));
    ASSERT_TRUE(SawAfter(" Build x=", mark)) << child.Errors().substr(mark);
    StepDone(5, mark);
    // 6. The Garrison selected (a click on it) trains a spearman once it stands.
    StepBegins(6, &mark);
    if (HasFatalFailure()) return;
    // A building just begun is not picked yet: clicked until it is.
    bool picked = false;
    for (int i = 0; i < 120 && !picked && child.Running(); i++) {
        size_t seen = child.Errors().size();
        ASSERT_TRUE(Click(kGarrison));
        picked = SawAfter("pick ", seen, std::chrono::seconds(5)) &&
                 child.Errors().find("pick 0 ", seen) == std::string::npos;
        if (!picked) usleep(500 * 1000);
    }
    ASSERT_TRUE(picked) << "the Garrison was picked";
    ASSERT_TRUE(PressUntil(kTrainButton, kTrainId, " v1=21", mark, 120)) << child.Errors().substr(mark);
    StepDone(6, mark);
    // 7. The view shows the lookout's place with the Kest selected: a right
    // click sends the Kest at it, and Holy Smite strikes it once they fight.
    StepBegins(7, &mark);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(kViewCentre, "3"));
    ASSERT_TRUE(SawAfter(" ids=2 ", mark)) << child.Errors().substr(mark);
    ASSERT_TRUE(PressUntil(kHolySmite, kThirdAbilityId, " Special ids=2 ", mark)) << child.Errors().substr(mark);
    StepDone(7, mark);
    // The victory: the mission is decided, its box shows (kept as a
    // picture), and Enter closes it for the mission's end.
    size_t won = child.Errors().size();
    sleep(2);
    Keep("tutorial_victory");
    for (int i = 0; i < 60 && child.Errors().find("main state 5\n", won) == std::string::npos; i++) {
        Key("Return");
        usleep(500 * 1000);
    }
    EXPECT_TRUE(SawAfter("main state 5\n", won)) << testsupport::Tail(child.Errors(), 3000);

    // One new and one done line per step, in order, and each line spoken
    // as speech in the Kest's voice.
    std::string errors = child.Errors();
    size_t at = 0;
    for (int n = 1; n <= 7; n++) {
        for (const char* what : {"quest new ", "quest done "}) {
            std::string line = what + std::to_string(10 + n) + " ";
            EXPECT_EQ(Count(errors, line), 1) << line;
            size_t next = errors.find(line, at);
            ASSERT_NE(next, std::string::npos) << line << " in order";
            at = next;
        }
        char voice[64];
        snprintf(voice, sizeof voice, "Tutorial\\tutorial_%02d.mp3\"", n);
        EXPECT_NE(errors.find(voice), std::string::npos) << voice;
    }
    // The sell button stays disabled: no Sell command was ever given. The
    // HUD the tutorial showed step by step is not the player's layout.
    EXPECT_EQ(errors.find(" Sell "), std::string::npos);
    EXPECT_EQ(ProfileWrites(errors, errors.find("main state 4\n")), 0);
}

// The share of a rectangle's pixels that its commonest colour covers: a HUD
// window is a flat fill with a few pictures, the roll's ground is textured
// and its letterbox bars black.
double FlatShare(const std::vector<uint32_t>& pixels, int w, int x0, int y0, int x1, int y1) {
    std::vector<uint32_t> seen;
    std::vector<int> counts;
    int all = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            uint32_t c = pixels[(size_t)y * w + x] & 0xF8F8F8;
            all++;
            size_t i = 0;
            while (i < seen.size() && seen[i] != c) i++;
            if (i == seen.size()) {
                if (seen.size() >= 4096) continue;
                seen.push_back(c);
                counts.push_back(0);
            }
            counts[i]++;
        }
    int most = 0;
    for (size_t i = 0; i < seen.size(); i++)
        if (seen[i] != 0 && counts[i] > most) most = counts[i];  // black is the letterbox's
    return all ? (double)most / all : 0.0;
}

TEST_F(OruCredits, TheLinesRollWithoutTheHUDAndTheMainMenuFollows) {
    StartAtMainMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Press(kCredits.x, kCredits.y, kCreditsId)) << child.Errors();
    ASSERT_TRUE(child.WaitForErrors("main state 4\n", kLong)) << child.Errors();
    size_t start = child.Errors().find("main state 4\n");
    // A few lines in, no HUD window is drawn: neither the menu bar, nor the
    // mini-map, nor the bottom windows (their places at this size).
    ASSERT_TRUE(child.WaitForErrorsCount("subtitle ", 3, kLong)) << child.Errors();
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(GrabWindow(&pixels, &w, &h));
    KeepPicture("credits_roll", pixels, w, h);
    ASSERT_EQ(w, kWidth);
    struct Area {
        const char* name;
        int x0, y0, x1, y1;
    };
    for (const Area& a : {Area{"menu bar", 0, 0, 1024, 20}, Area{"mini-map", 860, 40, 1020, 200},
                          Area{"stats window", 150, 540, 430, 690}, Area{"button pad", 445, 540, 580, 690}})
        EXPECT_LT(FlatShare(pixels, w, a.x0, a.y0, a.x1, a.y1), 0.5) << a.name << " looks drawn";
    // The lines are drawn: white letters in the lowest tenth, where the subtitle stands.
    int white = 0;
    for (int y = kHeight * 9 / 10; y < kHeight; y++)
        for (int x = 25; x < kWidth - 25; x++) white += (pixels[(size_t)y * w + x] & 0xF0F0F0) == 0xF0F0F0;
    EXPECT_GT(white, 40) << "the subtitle's letters";

    // The roll ends by itself, the mission ends and the main menu shows.
    ASSERT_TRUE(SawAfter("main state 5\n", start, std::chrono::seconds(240))) << child.Errors().substr(start);
    size_t ended = child.Errors().find("main state 5\n", start);
    ASSERT_TRUE(SawAfter("screen 1\n", ended)) << child.Errors().substr(ended);
    EXPECT_TRUE(HoverReaches(kQuit.x, kQuit.y, kQuitId)) << "the main menu's Quit is under the pointer";
    // Every line rolled, the first and the last among them, in order.
    std::vector<std::string> lines = Subtitles(child.Errors());
    ASSERT_GE(lines.size(), 20u);
    EXPECT_EQ(lines.front(), "ORU");
    EXPECT_EQ(lines.back(), "Thank you for playing.");
    bool licences = false;
    for (const std::string& line : lines) licences = licences || line.find("libsdl2") != std::string::npos;
    EXPECT_TRUE(licences) << "the libraries are named";
    ASSERT_TRUE(Press(kQuit.x, kQuit.y, kQuitId));
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)).exitCode, 0);
}

// Sends the window manager's close request (WM_DELETE_WINDOW) to the window.
bool CloseWindow(const std::string& id) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window w = (Window)strtoul(id.c_str(), nullptr, 10);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    XCloseDisplay(d);
    return sent != 0;
}

// Escape two lines in: the roll ends there, the main menu shows, and the
// profile is left as it was (the roll hides every HUD window, which a
// mission otherwise records as the player's layout).
TEST_F(OruCreditsEscape, EndsTheRollEarlyAndLeavesTheProfileAlone) {
    StartAtMainMenu();
    if (HasFatalFailure()) return;
    size_t before = child.Errors().size();
    ASSERT_TRUE(Press(kCredits.x, kCredits.y, kCreditsId)) << child.Errors();
    ASSERT_TRUE(child.WaitForErrorsCount("subtitle ", 2, kLong)) << child.Errors();
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(child.WaitForErrors("main state 5\n", std::chrono::seconds(30))) << child.Errors();
    size_t ended = child.Errors().find("main state 5\n");
    ASSERT_TRUE(SawAfter("screen 1\n", ended)) << child.Errors().substr(ended);
    EXPECT_LT(Subtitles(child.Errors()).size(), 10u) << "the roll stopped early";
    ASSERT_TRUE(Press(kQuit.x, kQuit.y, kQuitId));
    testsupport::ChildResult end = child.Wait(std::chrono::seconds(60));
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(ProfileWrites(end.err, before), 0) << end.err.substr(before, 3000);
}

// A close of the window mid-roll ends the program cleanly, the profile as it was.
TEST_F(OruCreditsClose, EndsTheRollCleanlyAndLeavesTheProfileAlone) {
    StartAtMainMenu();
    if (HasFatalFailure()) return;
    size_t before = child.Errors().size();
    ASSERT_TRUE(Press(kCredits.x, kCredits.y, kCreditsId)) << child.Errors();
    ASSERT_TRUE(child.WaitForErrorsCount("subtitle ", 2, kLong)) << child.Errors();
    ASSERT_TRUE(CloseWindow(window));
    testsupport::ChildResult end = child.Wait(std::chrono::seconds(60));
    EXPECT_FALSE(end.timedOut) << testsupport::Tail(end.err);
    EXPECT_EQ(end.exitCode, 0) << testsupport::Tail(end.err);
    EXPECT_EQ(ProfileWrites(end.err, before), 0) << end.err.substr(before, 3000);
    EXPECT_LT(Subtitles(end.err).size(), 10u) << "the roll stopped with the program";
}

}  // namespace
