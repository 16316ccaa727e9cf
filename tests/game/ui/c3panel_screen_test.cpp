// The command panel in the running game, at 1024 x 768 and at 1280 x 1024:
// the program starts the demo map under Xvfb with the HUD trace on and
// prints, for one drawn frame, where each unit and building stands on the
// screen. A click on the local team's unit nearest the middle of the view
// shows its unit page (the full red HP bar of the stats page), draws its
// portrait and shows its buttons in the pad, each a picture rather than a
// flat square. The stats window dragged to 12 pixels above the portrait
// snaps against it; the game closed by SIGTERM
// saves the layout (the trace's last "hud 4" line touches the "hud 5"
// window), and a second start shows the stats window there: the unit's
// HP bar appears in the saved place. The level line stays clear of the HP
// bar, and the quit with a unit selected writes no memory dump. Each size is
// a suite of its own, so each gets its own X server of that size. Pictures
// of every step are kept in the build's screenshots folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

constexpr uint32_t kHPRed = 0xD00000;  // the stats page's HP bar
constexpr int kHPBarX = 19, kHPBarY = 48, kHPBarWidth = 102;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
};

// A window's record as the trace writes it, on a view of width x height.
struct HudLine {
    int slot = 0, valid = 0, right = 0, x = 0, bottom = 0, y = 0, w = 0, h = 0, visible = 0;
    Rect On(int width, int height) const { return {right ? width - x - w : x, bottom ? height - y - h : y, w, h}; }
};

// The last record of each slot the trace holds (before the place given).
std::map<int, HudLine> HudLines(const std::string& errors, size_t before = std::string::npos) {
    std::map<int, HudLine> lines;
    std::istringstream in(errors.substr(0, before));
    std::string line;
    while (std::getline(in, line)) {
        HudLine h;
        if (sscanf(line.c_str(), "hud %d valid=%d right=%d x=%d bottom=%d y=%d w=%d h=%d visible=%d", &h.slot, &h.valid,
                   &h.right, &h.x, &h.bottom, &h.y, &h.w, &h.h, &h.visible) == 9)
            lines[h.slot] = h;
    }
    return lines;
}

// "object <id> x=<x> y=<y> sx=<sx> sy=<sy> r=<r>" of the screenshot frame.
struct OnScreen {
    int id = 0;
    float sx = 0, sy = 0, r = 0;
};
std::vector<OnScreen> ObjectsOnScreen(const std::string& errors) {
    std::vector<OnScreen> out;
    std::istringstream in(errors);
    std::string line;
    while (std::getline(in, line)) {
        OnScreen o;
        float x = 0, y = 0;
        if (sscanf(line.c_str(), "object %d x=%f y=%f sx=%f sy=%f r=%f", &o.id, &x, &y, &o.sx, &o.sy, &o.r) == 6)
            out.push_back(o);
    }
    return out;
}

// simrun's "object <id> def=<d> team=<t> x=<x> y=<y> hp=<hp> order=<name>".
struct Listed {
    int def = 0, team = 0;
};
std::map<int, Listed> ListedObjects(const std::string& text) {
    std::map<int, Listed> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        int id = 0;
        Listed l;
        if (sscanf(line.c_str(), "object %d def=%d team=%d", &id, &l.def, &l.team) == 3) out[id] = l;
    }
    return out;
}

bool Touch(const Rect& a, const Rect& b) {
    bool overlapX = a.x < b.Right() && b.x < a.Right(), overlapY = a.y < b.Bottom() && b.y < a.Bottom();
    return ((a.Right() == b.x || b.Right() == a.x) && overlapY) ||
           ((a.Bottom() == b.y || b.Bottom() == a.y) && overlapX);
}

bool NearColour(uint32_t p, uint32_t want, int slack) {
    for (int shift : {0, 8, 16})
        if (std::abs((int)((p >> shift) & 0xFF) - (int)((want >> shift) & 0xFF)) > slack) return false;
    return true;
}

class C3PanelScreen : public testsupport::XGameTest {
protected:
    C3PanelScreen() : XGameTest("oru_panel_screen") {}

    bool Xdo(const std::vector<std::string>& words) { return testsupport::RunProgram("xdotool", words).exitCode == 0; }

    bool Grab(const std::string& name) {
        if (!GrabWindow(&pixels, &width, &height)) return false;
        KeepPicture(name, pixels, width, height);
        return true;
    }
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[(size_t)y * width + x] & 0xFFFFFF : 0xFFFFFFFF;
    }
    // Whether the stats page's HP bar shows, full, with the window at (x, y).
    bool HPBarAt(int x, int y) const {
        int red = 0;
        for (int i = 2; i < kHPBarWidth - 2; i++) red += NearColour(At(x + kHPBarX + i, y + kHPBarY + 1), kHPRed, 6);
        return red >= kHPBarWidth - 6;
    }
    // How many pixels of the rectangle differ between two pictures.
    int Changed(const std::vector<uint32_t>& before, const Rect& r) const {
        int n = 0;
        for (int y = r.y; y < r.Bottom() && y < height; y++)
            for (int x = r.x; x < r.Right() && x < width; x++)
                n += (before[(size_t)y * width + x] & 0xFFFFFF) != At(x, y);
        return n;
    }
    // Grabs pictures until the test holds on one (about 30 seconds at most).
    template <class Holds>
    bool PollUntil(const std::string& name, Holds holds) {
        for (int i = 0; i < 150; i++) {
            if (Grab(name) && holds()) return true;
            usleep(200 * 1000);
        }
        return false;
    }

    // Starts the game (again) on the X display, waits for the screenshot
    // frame's object lines and finds its window.
    bool StartGame(testsupport::Child* game) {
        testsupport::ChildOptions options = this->game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
        options.setEnv.insert(
            options.setEnv.end(),
            {{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_DEV_SCREENSHOT_FRAMES", "25"}, {"ORU_TRACE_HUD", "1"}});
        if (!game->Start(program, {}, options)) return false;
        // The shot's last line: its object lines are all written.
        if (!game->WaitForErrors("objects 25 ", std::chrono::seconds(120))) return false;
        if (!FindGameWindow()) return false;
        // The program centres its window with room for a frame that an X
        // server without a window manager does not draw: the window hangs
        // over the screen's bottom edge. It goes to the top left.
        for (int i = 0; i < 50; i++) {
            Xdo({"windowmove", window, "0", "0"});
            usleep(100 * 1000);
            geometry = testsupport::RunProgram("xdotool", {"getwindowgeometry", window}).out;
            if (geometry.find("Position: 0,0 ") != std::string::npos) break;
        }
        return true;
    }

    // The local team's object the click goes to: of the team with the most
    // objects in the opening view, the one nearest the middle of the view,
    // clear of the HUD windows. Its place on the screen.
    bool ChooseUnit(const std::string& errors, const std::vector<Rect>& hud, OnScreen* chosen, int* team) {
        std::string simrun = runDir + "/simrun";
        unsigned seed = 0;
        size_t at = errors.find("developer start: ");
        size_t s = at == std::string::npos ? at : errors.find(" seed=", at);
        if (s == std::string::npos) return false;
        seed = (unsigned)strtoul(errors.c_str() + s + 6, nullptr, 10);
        testsupport::ChildOptions options;
        options.folder = game.Data();
        testsupport::ChildResult listed = testsupport::RunProgram(
            simrun, {"--map", "maps/Twin Fords.bms", "--type", "2", "--seed", std::to_string(seed), "--list-objects"},
            options, std::chrono::seconds(120));
        std::map<int, Listed> teams = ListedObjects(listed.err + listed.out);
        std::vector<OnScreen> shown = ObjectsOnScreen(errors);
        std::map<int, int> count;
        for (const OnScreen& o : shown)
            if (teams.count(o.id) && teams[o.id].team > 0) count[teams[o.id].team]++;
        *team = 0;
        for (auto [t, n] : count)
            if (!*team || n > count[*team]) *team = t;
        float best = 1e9f;
        for (const OnScreen& o : shown) {
            if (!teams.count(o.id) || teams[o.id].team != *team) continue;
            bool covered = o.sx < 20 || o.sy < 40 || o.sx > width - 20 || o.sy > height - 20;
            for (const Rect& r : hud)
                covered |= o.sx > r.x - 20 && o.sx < r.Right() + 20 && o.sy > r.y - 20 && o.sy < r.Bottom() + 20;
            float d = std::hypot(o.sx - width / 2.0f, o.sy - height / 2.0f);
            if (!covered && d < best) {
                best = d;
                *chosen = o;
            }
        }
        return best < 1e9f;
    }

    void Run(const char* screen, int wantWidth, int wantHeight);

    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    std::string geometry;
};

void C3PanelScreen::Run(const char* screen, int wantWidth, int wantHeight) {
    if (access((runDir + "/simrun").c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay(screen)) << "no X server";
    std::string tag = std::to_string(wantWidth);
    ASSERT_TRUE(StartGame(&child)) << child.Errors();
    Xdo({"windowactivate", "--sync", window});
    Xdo({"mousemove", "--window", window, std::to_string(wantWidth / 2), std::to_string(wantHeight / 3)});
    ASSERT_TRUE(Grab("panel_" + tag + "_start"));
    if (width != wantWidth || height != wantHeight)
        GTEST_SKIP() << "the display gives a " << width << " x " << height << " window: " << geometry;

    // Where the HUD windows are: the records written as the HUD opened.
    std::string errors = child.Errors();
    std::map<int, HudLine> records = HudLines(errors);
    ASSERT_TRUE(records.count(4) && records.count(5) && records.count(6)) << errors;
    Rect stats = records[4].On(width, height), portrait = records[5].On(width, height),
         pad = records[6].On(width, height);
    if (wantWidth >= 1280) {
        EXPECT_EQ(records[4].valid, 1);
        EXPECT_EQ(portrait.x, 0) << "the bottom bar starts with the portrait";
        EXPECT_EQ(stats.x, portrait.Right()) << "the stats window beside it";
    }
    std::vector<Rect> hud;
    for (auto& [slot, line] : records)
        if (line.visible) hud.push_back(line.On(width, height));

    OnScreen unit;
    int team = 0;
    ASSERT_TRUE(ChooseUnit(errors, hud, &unit, &team)) << errors;
    std::vector<uint32_t> before = pixels;
    EXPECT_FALSE(HPBarAt(stats.x, stats.y)) << "nothing is selected yet";

    // The click: the unit page's HP bar, the portrait and the pad's buttons.
    ASSERT_TRUE(Xdo(
        {"mousemove", "--window", window, std::to_string((int)unit.sx), std::to_string((int)unit.sy), "click", "1"}));
    usleep(200 * 1000);
    Xdo({"mousemove", "--window", window, std::to_string(wantWidth / 2), "30"});
    Rect portraitView = {portrait.x + 19, portrait.y + 19, 106, 114};
    bool shown = PollUntil("panel_" + tag + "_unit", [&] {
        return HPBarAt(stats.x, stats.y) && Changed(before, portraitView) > 500 && Changed(before, pad) > 1000;
    });
    EXPECT_TRUE(shown) << "unit " << unit.id << " of team " << team << " at " << unit.sx << ", " << unit.sy
                       << ": HP bar " << HPBarAt(stats.x, stats.y) << ", portrait " << Changed(before, portraitView)
                       << " pixels, pad " << Changed(before, pad) << " pixels";
    // The level line stands clear of the HP bar: no pixel of its white
    // text just above the bar or just below it.
    int textNearBar = 0;
    for (int y : {kHPBarY - 3, kHPBarY - 2, kHPBarY - 1, kHPBarY + 4, kHPBarY + 5, kHPBarY + 6})
        for (int x = kHPBarX; x < stats.w - kHPBarX; x++) {
            uint32_t p = At(stats.x + x, stats.y + y);
            textNearBar += (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) > 150 && (p & 0xFF) > 150;
        }
    EXPECT_EQ(textNearBar, 0) << "the level line runs into the HP bar";
    // The pad's buttons are pictures, none a flat square: apart from the
    // pad's own background (its commonest colour), no 16 x 16 block of the
    // pad is a single colour.
    std::map<uint32_t, int> padColours;
    for (int y = pad.y; y < pad.Bottom() && y < height; y++)
        for (int x = pad.x; x < pad.Right() && x < width; x++) padColours[At(x, y)]++;
    uint32_t background = 0;
    int most = 0;
    for (const auto& [colour, count] : padColours)
        if (count > most) most = count, background = colour;
    int flat = 0, flatX = 0, flatY = 0;
    for (int y = pad.y; y + 16 <= pad.Bottom() && y + 16 <= height; y += 4)
        for (int x = pad.x; x + 16 <= pad.Right() && x + 16 <= width; x += 4) {
            bool same = At(x, y) != background;
            for (int dy = 0; dy < 16 && same; dy++)
                for (int dx = 0; dx < 16 && same; dx++) same = At(x + dx, y + dy) == At(x, y);
            if (same && !flat++) flatX = x, flatY = y;
        }
    EXPECT_EQ(flat, 0) << "a flat square in the pad at " << flatX << "," << flatY;

    // The stats window dragged by its top to 12 pixels above the portrait,
    // 10 to its right: it snaps onto the portrait's top edge.
    Rect target = {portrait.x + 10, portrait.y - 12 - stats.h, stats.w, stats.h};
    int grabX = stats.x + 60, grabY = stats.y + 5;
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(grabX), std::to_string(grabY), "mousedown", "1"}));
    usleep(200 * 1000);
    for (int step = 1; step <= 8; step++) {
        int x = grabX + (target.x - stats.x) * step / 8, y = grabY + (target.y - stats.y) * step / 8;
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        usleep(80 * 1000);
    }
    ASSERT_TRUE(Xdo({"mouseup", "1"}));
    usleep(300 * 1000);
    Xdo({"mousemove", "--window", window, std::to_string(wantWidth / 2), "30"});
    // Snapped: the window's bottom on the portrait's top; its left edge on
    // the portrait's or the screen's.
    Rect snapped = {0, portrait.y - stats.h, stats.w, stats.h};
    bool moved = PollUntil("panel_" + tag + "_dragged", [&] {
        for (int x : {portrait.x, 0, target.x})
            if (HPBarAt(x, snapped.y)) {
                snapped.x = x;
                return true;
            }
        return false;
    });
    EXPECT_TRUE(moved) << "the stats window is not drawn on the portrait's top edge";

    size_t end = child.Errors().size();
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)).exitCode, 0);
    // A unit was selected (its portrait drawn): the quit leaves no block
    // behind, so no memory dump is written.
    for (const auto& entry : std::filesystem::directory_iterator(game.Data()))
        EXPECT_NE(entry.path().filename().string().rfind("memerror", 0), 0u) << entry.path() << " written at quit";
    std::map<int, HudLine> saved = HudLines(child.Errors().substr(end));
    ASSERT_TRUE(saved.count(4) && saved.count(5)) << child.Errors().substr(end);
    EXPECT_EQ(saved[4].valid, 1);
    Rect savedStats = saved[4].On(width, height), savedPortrait = saved[5].On(width, height);
    EXPECT_TRUE(Touch(savedStats, savedPortrait))
        << "stats " << savedStats.x << "," << savedStats.y << " " << savedStats.w << "x" << savedStats.h << " portrait "
        << savedPortrait.x << "," << savedPortrait.y << " " << savedPortrait.w << "x" << savedPortrait.h;
    if (moved) {
        EXPECT_EQ(savedStats.x, snapped.x);
        EXPECT_EQ(savedStats.y, snapped.y);
    }

    // A second start keeps that place: the unit's HP bar shows there.
    testsupport::Child second;
    ASSERT_TRUE(StartGame(&second)) << second.Errors();
    Xdo({"windowactivate", "--sync", window});
    Xdo({"mousemove", "--window", window, std::to_string(wantWidth / 2), "30"});
    ASSERT_TRUE(Grab("panel_" + tag + "_second_start"));
    std::vector<OnScreen> again = ObjectsOnScreen(second.Errors());
    OnScreen same = unit;
    for (const OnScreen& o : again)
        if (o.id == unit.id) same = o;
    ASSERT_TRUE(Xdo(
        {"mousemove", "--window", window, std::to_string((int)same.sx), std::to_string((int)same.sy), "click", "1"}));
    usleep(200 * 1000);
    Xdo({"mousemove", "--window", window, std::to_string(wantWidth / 2), "30"});
    EXPECT_TRUE(PollUntil("panel_" + tag + "_second_unit", [&] { return HPBarAt(savedStats.x, savedStats.y); }))
        << "the stats window is not where the first run left it";
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(std::chrono::seconds(60)).exitCode, 0);
}

class C3PanelScreen1024 : public C3PanelScreen {};
class C3PanelScreen1280 : public C3PanelScreen {};

TEST_F(C3PanelScreen1024, AClickedUnitFillsThePanelAndTheDraggedLayoutIsKept) { Run("1024x768x24", 1024, 768); }
TEST_F(C3PanelScreen1280, AClickedUnitFillsThePanelAndTheDraggedLayoutIsKept) { Run("1280x1024x24", 1280, 1024); }

}  // namespace
