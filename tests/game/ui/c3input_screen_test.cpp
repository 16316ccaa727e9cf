// Orders given with the real mouse and keyboard: the program starts the demo
// map under Xvfb with the frame lines, the command trace and the camera trace
// on; xdotool turns the wheel a notch (the zoom moves by 0.05), drags a box over the view, right-clicks the screen's centre,
// presses S, then A and a left click. The trace shows a MoveTo, a Cancel and
// an Advance of the local team (the demo start's player has team 1) naming
// only that team's units, the move aimed near the camera's look-at point. The traced lines, fed to the headless runner as a
// command file, give the same command lines and the same frame lines for
// every frame the game ran. Pictures of the box being drawn and of the click
// marker are kept in the build's screenshots folder. A building being
// placed shows its ghost under the pointer, red over the team's own hall and
// green on open ground beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shared/data/playerprofile.h"
#include "support/child_process.h"
#include "support/wav_bytes.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

std::vector<std::string> Lines(const std::string& text, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    return lines;
}

// One traced command: "command <frame> <team> <kind> [ids=..] [x=..] [y=..] ...".
struct Traced {
    int frame = 0, team = 0;
    std::string kind;
    std::vector<int> ids;
    int x = 0, y = 0;
};
Traced ParseCommand(const std::string& line) {
    Traced t;
    std::istringstream words(line);
    std::string word;
    words >> word >> t.frame >> t.team >> t.kind;
    while (words >> word) {
        if (word.rfind("ids=", 0) == 0) {
            std::istringstream ids(word.substr(4));
            std::string id;
            while (std::getline(ids, id, ',')) t.ids.push_back(atoi(id.c_str()));
        } else if (word.rfind("x=", 0) == 0) {
            t.x = atoi(word.c_str() + 2);
        } else if (word.rfind("y=", 0) == 0) {
            t.y = atoi(word.c_str() + 2);
        }
    }
    return t;
}

class C3InputScreen : public testsupport::XGameTest {
protected:
    C3InputScreen() : XGameTest("oru_input_screen") {}
    bool Xdo(const std::vector<std::string>& words) { return testsupport::RunProgram("xdotool", words).exitCode == 0; }
    // The window as it is now, kept as a picture; its pixels in out.
    bool Keep(const std::string& name, std::vector<uint32_t>* out = nullptr) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GrabWindow(&pixels, &w, &h)) return false;
        width = w;
        height = h;
        KeepPicture(name, pixels, w, h);
        if (out) *out = std::move(pixels);
        return true;
    }
    // Waits until the trace holds a command line of the kind.
    bool WaitForCommand(const std::string& kind) {
        for (int i = 0; i < 100; i++) {
            for (const std::string& line : Lines(child.Errors(), "command"))
                if (ParseCommand(line).kind == kind) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    // The game window at the screen's top left corner, so that the places
    // its object lines give are the places xdotool clicks.
    bool MoveWindowToCorner() {
        for (int i = 0; i < 50; i++) {
            Xdo({"windowmove", window, "0", "0"});
            if (testsupport::RunProgram("xdotool", {"getwindowgeometry", window}).out.find("Position: 0,0 ") !=
                std::string::npos)
                return true;
            usleep(100 * 1000);
        }
        return false;
    }
    // Waits until the program's errors hold a whole line starting with
    // prefix after offset from; the line, or empty.
    std::string WaitForLine(const std::string& prefix, size_t from, int tenths = 100) {
        for (int i = 0; i < tenths; i++) {
            std::string errors = child.Errors();
            size_t at = errors.find(prefix, from);
            if (at != std::string::npos && errors.find('\n', at) != std::string::npos)
                return errors.substr(at, errors.find('\n', at) - at);
            usleep(100 * 1000);
        }
        return "";
    }
    int width = 0, height = 0;
};

// The last "camera x y zoom" line of the trace.
bool LastCamera(const std::string& errors, float* x, float* y, float* zoom) {
    std::istringstream in(errors);
    std::string line;
    bool found = false;
    while (std::getline(in, line))
        if (line.rfind("camera ", 0) == 0 && sscanf(line.c_str(), "camera %f %f %f", x, y, zoom) == 3) found = true;
    return found;
}

// The last "camera x y zoom" line before a place in the trace.
bool CameraBefore(const std::string& errors, size_t before, float* x, float* y) {
    std::istringstream in(errors.substr(0, before));
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        float z = 0;
        if (line.rfind("camera ", 0) == 0 && sscanf(line.c_str(), "camera %f %f %f", x, y, &z) == 3) found = true;
    }
    return found;
}

TEST_F(C3InputScreen, ABoxARightClickSAndAOrderTheTeamsUnitsAsTheRunnerDoes) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                          {"ORU_DEV_PRINT_FRAMES", "1"},
                          {"ORU_TRACE_COMMANDS", "1"},
                          {"ORU_TRACE_CAMERA", "1"}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    usleep(800 * 1000);
    ASSERT_TRUE(FindGameWindow());
    Xdo({"windowactivate", "--sync", window});
    ASSERT_TRUE(Keep("input_start"));
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 600);

    // A wheel notch over the view: the zoom moves by 0.05.
    float startX = 0, startY = 0, startZoom = 0, zoom = 0;
    ASSERT_TRUE(LastCamera(child.Errors(), &startX, &startY, &startZoom)) << child.Errors();
    zoom = startZoom;
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "400", "300", "click", "4"}));
    for (int i = 0; i < 50 && std::fabs(zoom - startZoom) < 0.01f; i++) {
        usleep(100 * 1000);
        float x = 0, y = 0;
        LastCamera(child.Errors(), &x, &y, &zoom);
    }
    EXPECT_NEAR(std::fabs(zoom - startZoom), 0.05f, 0.002f) << child.Errors();

    // A box over the middle of the view, held while a picture is taken: its
    // green outline shows.
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "120", "200", "mousedown", "1"}));
    usleep(200 * 1000);
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "400", "300"}));
    usleep(100 * 1000);
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "600", "390"}));
    usleep(400 * 1000);
    std::vector<uint32_t> box;
    ASSERT_TRUE(Keep("input_box", &box));
    // The team's units inside the box are hovered: each shows its popup, a
    // half-black block whose health bar is pure red, in the view's open part.
    auto redBars = [](const std::vector<uint32_t>& p) {
        int red = 0;
        for (int y = 30; y < 420; y++)
            for (int x = 70; x < 620; x++) red += (p[(size_t)y * 800 + (size_t)x] & 0xFFFFFF) == 0xFF0000;
        return red;
    };
    std::vector<uint32_t> popups = box;
    for (int i = 0; i < 50 && redBars(popups) < 60; i++) {
        usleep(200 * 1000);
        ASSERT_TRUE(Keep("input_box_popups", &popups));
    }
    EXPECT_GE(redBars(popups), 60) << "the hovered units' popups show their health bars";
    ASSERT_TRUE(Xdo({"mouseup", "1"}));
    // The outline's top edge: pure green along y = 200 between the corners.
    int green = 0;
    for (int x = 130; x < 590; x++) green += (box[(size_t)200 * 800 + (size_t)x] & 0xFFFFFF) == 0x00FF00;
    EXPECT_GT(green, 400) << "the drag box is drawn in green";
    usleep(300 * 1000);

    // The right click at the centre: a move there.
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "400", "300", "click", "3"}));
    ASSERT_TRUE(WaitForCommand("MoveTo")) << child.Errors();
    usleep(300 * 1000);
    Keep("input_click_marker");
    // S stops them; A and a left click on open ground advance to it: the
    // point lies clear of where the units gather about the look-at point,
    // whose drawn figures would take the click, however late they arrive.
    ASSERT_TRUE(Xdo({"key", "s"}));
    ASSERT_TRUE(WaitForCommand("Cancel")) << child.Errors();
    ASSERT_TRUE(Xdo({"key", "a"}));
    usleep(200 * 1000);
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "600", "380", "click", "1"}));
    ASSERT_TRUE(WaitForCommand("Advance")) << child.Errors();
    usleep(500 * 1000);

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
    std::string errors = child.Errors(), output = child.Output();
    std::vector<std::string> commands = Lines(errors, "command");
    ASSERT_FALSE(commands.empty()) << errors;

    // Every command of the local team; the move, the stop and the advance in order.
    std::vector<std::string> kinds;
    std::vector<Traced> traced;
    const int team = ParseCommand(commands[0]).team;
    EXPECT_GE(team, 1);
    for (const std::string& line : commands) {
        traced.push_back(ParseCommand(line));
        EXPECT_EQ(traced.back().team, team) << line;
        if (kinds.empty() || kinds.back() != traced.back().kind) kinds.push_back(traced.back().kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"MoveTo", "Cancel", "Advance"})) << errors;

    // The move is aimed within two cells of where the camera looked.
    size_t moveAt = errors.find("command ");
    float lookX = 0, lookY = 0;
    ASSERT_TRUE(CameraBefore(errors, moveAt, &lookX, &lookY)) << errors;
    EXPECT_LE(std::hypot(traced[0].x - lookX, traced[0].y - lookY), 2.0 + 0.75)
        << commands[0] << " against the look-at " << lookX << "," << lookY;

    // The runner with the logged setup and these lines as its command file.
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(testsupport::DeveloperStartLine(errors, &seed, &speed)) << errors;
    std::vector<std::string> frames = Lines(output, "frame");
    ASSERT_GT(frames.size(), (size_t)traced.back().frame) << "the game ran past its last command";
    std::string file = game / "commands.txt";
    {
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const std::string& line : commands) fprintf(f, "%s\n", line.c_str() + 8);
        fclose(f);
    }
    testsupport::ChildResult run = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--map", runDir + "/maps/Twin Fords.bms", "--type", "2", "--seed", std::to_string(seed),
         "--speed", std::to_string(speed), "--commands", file, "--print-commands", "--frames",
         std::to_string(frames.size()), "--list-objects-at", std::to_string(traced[0].frame)},
        {}, std::chrono::seconds(300));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.err, "command"), commands);
    EXPECT_EQ(Lines(run.out, "frame"), frames);

    // The ids named are the team's objects as the runner lists them.
    std::map<int, int> teams;
    for (const std::string& line : Lines(run.err, "object")) {
        int id = 0, def = 0, team = 0;
        if (sscanf(line.c_str(), "object %d def=%d team=%d", &id, &def, &team) == 3) teams[id] = team;
    }
    ASSERT_FALSE(teams.empty()) << run.err;
    for (const Traced& t : traced) {
        EXPECT_FALSE(t.ids.empty()) << t.kind;
        for (int id : t.ids) EXPECT_EQ(teams.count(id) ? teams[id] : -1, team) << t.kind << " names object " << id;
    }
}

// The ghost's colour near a point: the mean red and green of the pixels
// within 60 of it that differ from a picture without the ghost there, and
// how much it raises each on the mean (the ghost is half seen and
// depth-tested, so where a building stands over it nothing changes). On
// green ground a red ghost shows by what it adds, not by the colour seen.
struct Seen {
    double red = 0, green = 0;
    double redRise = 0, greenRise = 0;
    int pixels = 0;
};
Seen GhostColour(const std::vector<uint32_t>& with, const std::vector<uint32_t>& without, int width, int height, int cx,
                 int cy) {
    Seen s;
    for (int y = cy - 60; y <= cy + 60; y++)
        for (int x = cx - 60; x <= cx + 60; x++) {
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            uint32_t a = with[(size_t)y * (size_t)width + (size_t)x],
                     b = without[(size_t)y * (size_t)width + (size_t)x];
            int d = 0;
            for (int shift : {0, 8, 16}) d += std::abs((int)(a >> shift & 255) - (int)(b >> shift & 255));
            if (d < 30) continue;
            s.red += a >> 16 & 255;
            s.green += a >> 8 & 255;
            s.redRise += (int)(a >> 16 & 255) - (int)(b >> 16 & 255);
            s.greenRise += (int)(a >> 8 & 255) - (int)(b >> 8 & 255);
            s.pixels++;
        }
    if (s.pixels) {
        s.red /= s.pixels;
        s.green /= s.pixels;
        s.redRise /= s.pixels;
        s.greenRise /= s.pixels;
    }
    return s;
}

// The building ghost under the pointer, tinted by where it would stand: the
// developer switch starts placing an Outpost (the Red Host's own kind, as
// the person's team on the single-play map) once the view is up; over the
// team's own Stronghold the ghost turns the ground under the pointer red, and
// on open ground beside it green. Each colour is judged against a picture of
// the same place with the ghost elsewhere.
TEST_F(C3InputScreen, ThePlacementGhostIsRedWhereItCannotStand) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    // Straight down over the team's Stronghold (cell 18, 20 of the map), so
    // that it and open ground around it lie in the view between the HUD's
    // windows, which take the pointer where they are.
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"},
                          {"ORU_DEV_PLACE", "74"},
                          {"ORU_DEV_CAMERA", "18,20,40,90"},
                          {"ORU_DEV_SCREENSHOT_FRAMES", "60"}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("developer placement: def=74", std::chrono::seconds(60))) << child.Errors();
    ASSERT_TRUE(child.WaitForErrors("objects 60 ", std::chrono::seconds(60))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    Xdo({"windowactivate", "--sync", window});

    // The local team's Stronghold, as the runner lists the map's objects:
    // played alone, the map gives the person its first team.
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(testsupport::DeveloperStartLine(child.Errors(), &seed, &speed)) << child.Errors();
    testsupport::ChildResult run =
        testsupport::RunProgram(simrun,
                                {"--data", runDir, "--map", runDir + "/maps/Twin Fords.bms", "--type", "2", "--seed",
                                 std::to_string(seed), "--frames", "1", "--list-objects-at", "1"},
                                {}, std::chrono::seconds(120));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    int hall = 0;
    for (const std::string& line : Lines(run.err, "object")) {
        int id = 0, def = 0, team = 0;
        if (sscanf(line.c_str(), "object %d def=%d team=%d", &id, &def, &team) == 3 && def == 72 && team == 1)
            hall = id;
    }
    ASSERT_NE(hall, 0) << run.err;
    float hx = -1, hy = -1, hr = 0;
    for (const std::string& line : Lines(child.Errors(), "object")) {
        int id = 0, x = 0, y = 0;
        float sx = 0, sy = 0, r = 0;
        if (sscanf(line.c_str(), "object %d x=%d y=%d sx=%f sy=%f r=%f", &id, &x, &y, &sx, &sy, &r) == 6 &&
            id == hall) {
            hx = sx;
            hy = sy;
            hr = r;
        }
    }
    // The open view: right of the left windows, left of the mini-map, above the panels.
    auto open = [](float x, float y) { return x >= 80 && x <= 620 && y >= 40 && y <= 410; };
    ASSERT_TRUE(open(hx, hy)) << "the Stronghold is in the open view: " << hx << "," << hy << "\n" << child.Errors();

    // The ghost's colour under the pointer at (x, y) against a picture of
    // the same place with the ghost away (the pointer on the other side of
    // the view); polled until the wanted colour shows on one picture or the
    // time runs out. Red: red outweighs green by a quarter; green: green
    // outweighs red. The ghost takes its tint from where it stands in the
    // frame that draws it, so where it shows the other colour on every
    // picture for settle seconds it stands there in that colour: such a
    // point is left early (settle 0 waits the whole time).
    auto redHolds = [](const Seen& s) { return s.pixels >= 300 && s.redRise > s.greenRise + 15; };
    auto greenHolds = [](const Seen& s) { return s.pixels >= 300 && s.green > s.red && s.redRise <= s.greenRise + 15; };
    auto seenAt = [&](int x, int y, bool wantRed, int seconds, int settle) {
        int parkX = x < 350 ? 580 : 120, parkY = y < 230 ? 400 : 60;
        std::vector<uint32_t> without, with;
        Seen seen;
        Xdo({"mousemove", "--window", window, std::to_string(parkX), std::to_string(parkY)});
        usleep(600 * 1000);
        if (!Keep("ghost_away", &without)) return seen;
        Xdo({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        using Clock = std::chrono::steady_clock;
        Clock::time_point otherSince{};
        bool other = false;
        for (int i = 0; i < seconds * 5; i++) {
            usleep(200 * 1000);
            if (!Keep(wantRed ? "ghost_red" : "ghost_green", &with)) return seen;
            seen = GhostColour(with, without, width, height, x, y);
            if (wantRed ? redHolds(seen) : greenHolds(seen)) break;
            if (!(wantRed ? greenHolds(seen) : redHolds(seen))) {
                other = false;
            } else if (!other) {
                other = true;
                otherSince = Clock::now();
            } else if (settle > 0 && Clock::now() - otherSince >= std::chrono::seconds(settle)) {
                break;
            }
        }
        return seen;
    };
    Seen red = seenAt((int)hx, (int)hy, true, 30, 0);
    EXPECT_TRUE(redHolds(red)) << "over the Stronghold the ghost is red: " << red.pixels << " pixels, red " << red.red
                               << " (+" << red.redRise << "), green " << red.green << " (+" << red.greenRise << ")";

    // Open ground beside the hall: the first of a ring of points around it
    // where the ghost shows green. Points where it stays red are left after
    // two seconds; should none show green, the ring is tried again with the
    // whole time at each point.
    Seen green;
    int gx = 0, gy = 0;
    const float reach = std::min(std::max(hr * 1.6f, 60.0f), 160.0f);
    for (int settle : {2, 0})
        for (int k = 0; k < 8 && !greenHolds(green); k++) {
            gx = (int)(hx + reach * std::cos(k * 0.785398f));
            gy = (int)(hy + reach * std::sin(k * 0.785398f));
            if (!open((float)gx, (float)gy)) continue;
            green = seenAt(gx, gy, false, 8, settle);
        }
    EXPECT_TRUE(greenHolds(green)) << "beside the hall, at " << gx << "," << gy
                                   << ", the ghost is green: " << green.pixels << " pixels, red " << green.red << " (+"
                                   << green.redRise << "), green " << green.green << " (+" << green.greenRise << ")";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

// A cinematic's dressing as drawn: the developer switch starts one at frame
// 100; the two black bars cover a tenth of the view each at the top and the
// bottom, the subtitle shows in white in the bottom bar, and the half red
// tint makes the view between the bars redder than before.
TEST_F(C3InputScreen, ACinematicDrawsItsBarsTintAndSubtitle) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_DEV_CINEMATIC", "100"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("main state 4\n", std::chrono::seconds(60))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    // The bars close over a second after the start; until the first frame is
    // drawn the window is black all over, so the picture is read again until
    // the whole dressing shows on one picture, or the wait runs out and the
    // last picture's figures are reported.
    struct Dressing {
        int black = 0, white = 0;
        bool barEnds = false;
        long red = 0, other = 0;
    };
    auto measure = [](const std::vector<uint32_t>& pixels) {
        auto at = [&](int x, int y) { return pixels[(size_t)y * 800 + (size_t)x] & 0xFFFFFF; };
        Dressing d;
        // Whole rows of black: the top bar (rows 0..59) and the bottom bar's
        // edge away from the subtitle.
        for (int y : {0, 30, 59, 541, 599})
            for (int x = 0; x < 800; x++) d.black += at(x, y) == 0;
        d.barEnds = at(400, 62) != 0;
        // The subtitle: white pixels around 95 % of the height, in the middle.
        for (int y = 560; y < 580; y++)
            for (int x = 200; x < 600; x++) d.white += (at(x, y) & 0xF0F0F0) == 0xF0F0F0;
        // The tint: red outweighs green and blue between the bars.
        for (int y = 80; y < 520; y += 4)
            for (int x = 0; x < 800; x += 4) {
                uint32_t p = at(x, y);
                d.red += (p >> 16) & 255;
                d.other += ((p >> 8) & 255) + (p & 255);
            }
        return d;
    };
    std::vector<uint32_t> pixels;
    Dressing d;
    for (int i = 0; i < 150; i++) {
        usleep(200 * 1000);
        ASSERT_TRUE(Keep("cinematic", &pixels));
        d = measure(pixels);
        if (d.black == 5 * 800 && d.barEnds && d.white > 40 && d.red > d.other) break;
    }
    EXPECT_EQ(d.black, 5 * 800) << child.Errors();
    EXPECT_TRUE(d.barEnds) << "the bar ends at a tenth of the view";
    EXPECT_GT(d.white, 40) << "the subtitle is drawn";
    EXPECT_GT(d.red, d.other) << "the view is tinted red";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace

// A click selects what is drawn under it: on "Reed Marsh", with the camera
// held over the local team's start, a click at the place the game reports
// for each drawn unit and building (its "object" line of a drawn frame)
// picks that object (the selection trace's "pick" line), the slim Clan
// Warriors and Axe Bearer, the Mule Trains and the Kest among them.
TEST_F(C3InputScreen, AClickAtAnObjectsDrawnPlacePicksIt) {
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Reed Marsh.bms"},
                          {"ORU_DEV_CAMERA", "14,34,40,70"},
                          {"ORU_DEV_SCREENSHOT_FRAMES", "25"},
                          {"ORU_TRACE_SELECTION", "1"}}))
        << program;
    // The shot's last line: its object lines are all written.
    ASSERT_TRUE(child.WaitForErrors("objects 25 ", std::chrono::seconds(120))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    MoveWindowToCorner();
    ASSERT_TRUE(Keep("pick_start"));
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(testsupport::DeveloperStartLine(child.Errors(), &seed, &speed)) << child.Errors();
    testsupport::ChildResult listed =
        testsupport::RunProgram(simrun,
                                {"--data", runDir, "--map", runDir + "/maps/Reed Marsh.bms", "--type", "2", "--seed",
                                 std::to_string(seed), "--frames", "1", "--list-objects"},
                                {}, std::chrono::seconds(120));
    std::map<int, int> defs;
    for (const std::string& line : Lines(listed.out + listed.err, "object")) {
        int id = 0, def = 0;
        if (sscanf(line.c_str(), "object %d def=%d", &id, &def) == 2) defs[id] = def;
    }
    std::set<int> picked;
    for (const std::string& line : Lines(child.Errors(), "object")) {
        int id = 0, x = 0, y = 0;
        float sx = 0, sy = 0, r = 0;
        if (sscanf(line.c_str(), "object %d x=%d y=%d sx=%f sy=%f r=%f", &id, &x, &y, &sx, &sy, &r) != 6) continue;
        // Clear of the HUD: the menu bar, the hero panel and mini-map at the
        // top, the portrait, stats and pad windows at the bottom.
        if (sx < 80 || sx > width - 180 || sy < 200 || sy > height - 180) continue;
        size_t seen = child.Errors().size();
        ASSERT_TRUE(
            Xdo({"mousemove", "--window", window, std::to_string((int)sx), std::to_string((int)sy), "click", "1"}));
        std::string pick = WaitForLine("pick ", seen);
        EXPECT_EQ(atoi(pick.c_str() + 5), id)
            << "object " << id << " (definition " << defs[id] << ") at " << sx << ", " << sy << ": " << pick;
        if (atoi(pick.c_str() + 5) == id) picked.insert(defs[id]);
    }
    Keep("pick_end");
    for (int def : {10, 16, 132}) EXPECT_TRUE(picked.count(def)) << "definition " << def << " picked at its place";
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

// A unit answers aloud when a click selects it and again when it is given an
// order: on "Reed Marsh", with the music and ambience off in the profile, a
// click at a drawn unit (its object line) starts its "What" voice, and a
// right click on the ground starts the selected unit's "Yes" voice with the
// order. The sound trace says where each lies in the audio capture, and the
// capture is loud there, louder than in the half second before the click.
TEST_F(C3InputScreen, ASelectedUnitAnswersAndAnOrderedOneAcknowledgesInTheCapture) {
    if (access((runDir + "/audio/units").c_str(), R_OK) != 0) GTEST_SKIP() << "no demo sounds in " << runDir;
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    PlayerProfile profile;
    playerprofile_SetDefaults(&profile, "Listener");
    profile.musicOn = profile.ambientOn = 0;
    std::vector<uint8_t> bytes(PLAYERPROFILE_FILE_SIZE + 1);
    int size = playerprofile_WriteBuffer(&profile, bytes.data(), (int)bytes.size());
    ASSERT_EQ(size, PLAYERPROFILE_FILE_SIZE);
    std::ofstream(game.Data() + "/Profile00.ppr", std::ios::binary).write((const char*)bytes.data(), size);
    const std::string capture = game / "capture.wav";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Reed Marsh.bms"},
                          {"ORU_DEV_CAMERA", "14,34,40,70"},
                          {"ORU_DEV_SCREENSHOT_FRAMES", "25"},
                          {"ORU_TRACE_SELECTION", "1"},
                          {"ORU_TRACE_SOUNDS", "1"},
                          {"ORU_TRACE_COMMANDS", "1"},
                          {"ORU_DEV_AUDIO_CAPTURE", capture},
                          // No sound device at all: the mixer then keeps the
                          // wall clock itself, where the dummy device falls
                          // behind on a busy machine and the capture's times
                          // drift from the trace's.
                          {"SDL_AUDIODRIVER", "none"}}))
        << program;
    // The shot's last line: its object lines are all written.
    ASSERT_TRUE(child.WaitForErrors("objects 25 ", std::chrono::seconds(120))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    MoveWindowToCorner();
    ASSERT_TRUE(Keep("voice_start"));
    // The mission's opening sounds die away first: the answer is measured
    // against the quiet before the click.
    double tail = -1;
    for (int i = 0; i < 300 && (tail < 0 || tail > 150); i++) {
        usleep(100 * 1000);
        tail = testsupport::CaptureTailRms(capture, 500);
    }
    ASSERT_GE(tail, 0) << "the capture holds no sound";
    ASSERT_LE(tail, 150) << "the mission's opening sounds never died away";

    // The first voice of this word started after offset from of the trace.
    auto voiceAfter = [&](const char* word, size_t from, testsupport::Heard* out) {
        for (int i = 0; i < 30; i++) {
            for (const testsupport::Heard& h : testsupport::TracedSounds(child.Errors().substr(from)))
                if (h.started && h.path.find(std::string("_") + word) != std::string::npos) {
                    *out = h;
                    return true;
                }
            usleep(100 * 1000);
        }
        return false;
    };
    testsupport::Heard what{}, yes{};
    bool answered = false;
    int unitX = 0, unitY = 0;
    for (const std::string& line : Lines(child.Errors(), "object")) {
        int id = 0, x = 0, y = 0;
        float sx = 0, sy = 0, r = 0;
        if (sscanf(line.c_str(), "object %d x=%d y=%d sx=%f sy=%f r=%f", &id, &x, &y, &sx, &sy, &r) != 6) continue;
        if (sx < 80 || sx > width - 180 || sy < 200 || sy > height - 180) continue;
        size_t seen = child.Errors().size();
        ASSERT_TRUE(
            Xdo({"mousemove", "--window", window, std::to_string((int)sx), std::to_string((int)sy), "click", "1"}));
        if (atoi(WaitForLine("pick ", seen).c_str() + 5) != id) continue;
        if (!voiceAfter("What", seen, &what)) continue;  // a building or a silent unit
        answered = true;
        unitX = (int)sx;
        unitY = (int)sy;
        break;
    }
    ASSERT_TRUE(answered) << "no click at a drawn unit was answered\n" << child.Errors();

    // The order: a right click on the ground beside the unit.
    size_t seen = child.Errors().size();
    int groundX = unitX < width / 2 ? unitX + 120 : unitX - 120;
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, std::to_string(groundX), std::to_string(unitY), "click", "3"}));
    EXPECT_FALSE(WaitForLine("command ", seen).empty()) << "the right click gave no order\n" << child.Errors();
    ASSERT_TRUE(voiceAfter("Yes", seen, &yes)) << "the order was not acknowledged\n" << child.Errors();
    // The capture takes in the 300 ms after the answer's start.
    for (int i = 0; i < 300 && testsupport::CaptureMs(capture) < yes.ms + 500; i++) usleep(100 * 1000);
    Keep("voice_end");
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);

    testsupport::Capture c = testsupport::ReadCapture(capture);
    ASSERT_TRUE(c.whole) << child.Errors();
    std::string list;
    for (const testsupport::Heard& h : testsupport::TracedSounds(child.Errors()))
        list += std::to_string(h.ms) + " " + std::to_string(h.started) + " " + h.path + "\n";
    ASSERT_EQ(c.channels, 2);
    auto at = [&](long long ms) { return testsupport::CaptureSampleAt(c, ms); };
    const double quiet = testsupport::Rms(c.samples, at(std::max(0LL, what.ms - 500)), at(what.ms));
    for (const testsupport::Heard& h : {what, yes}) {
        ASSERT_LE(at(h.ms + 300), c.samples.size()) << h.path << " at " << h.ms << " ms lies past the capture";
        double loud = testsupport::Rms(c.samples, at(h.ms), at(h.ms + 300));
        EXPECT_GT(loud, 5.0) << h.path << " at " << h.ms << " ms\n" << list;
        EXPECT_GT(loud, 2 * quiet) << h.path << " at " << h.ms << " ms, before the click " << quiet << "\n" << list;
    }
}
