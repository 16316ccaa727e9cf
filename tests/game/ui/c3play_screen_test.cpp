// A player's game on "Twin Fords" (its hosted copy, see kMap) with the mouse and the keys alone (xdotool
// under Xvfb, no command file): the program starts the demo map with the
// frame lines, the command trace, the input trace and the object lines of two
// drawn frames on. H brings the camera to the home Rallyhall; a click on the
// place the game reports for it selects it, and its first training button
// queues a unit (a Build command). A click on the Kest selects it (its
// ability buttons come up in the pad); a right click on the mini-map sends
// it across the map to the enemy's base, and its Holy Smite button, pressed
// until the Kest has a foe to strike, gives a Special. F9 saves the game;
// the escape menu's Load window loads it again and the game goes on.
//
// The traced commands, fed to the headless runner as a command file, give
// the game's frame lines before the load and, from the first team recount
// after it, to its last frame; in between the loaded game runs as the
// runner runs the saved file. The plat paid for the unit is gone, the unit
// came out, and an enemy object's state differs from a run without the
// Special. Pictures of each step are kept in the build's screenshots folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kRallyhall = 44;  // the home building of the local team's faction
// The hosted copy of the map, which a stand-alone start plays with the Blue
// Host (Jevra Tessmund: the Rallyhall, a Kest with Holy Smite) as this
// machine's side; played alone, the single-play copy gives the person the
// Red Host (Quelmoor), whose hall and Kest the steps below do not know.
constexpr const char* kMap = "multiplayer/Twin Fords.bms";
// Where things stand on a 1024 x 768 screen with the default layout: the
// button pad's slots 8 (first training button, or ability 1) and 10
// (ability 3), the mini-map's inner square, the escape menu's Load button,
// the Load window's first row and its Load button, and the confirmation's Load.
constexpr int kPadX = kWidth - 440 - 145, kPadY = kHeight - 170;
constexpr int kSlot8X = kPadX + 95 + 16, kSlot8Y = kPadY + 18 + 16;
constexpr int kSlot10X = kPadX + 95 + 16, kSlot10Y = kPadY + 86 + 16;
constexpr int kMapLeft = 872, kMapTop = 38, kMapSide = 135, kMapCells = 128;
constexpr int kMenuLoadX = 512, kMenuLoadY = 305;
constexpr int kListRowX = 258, kListRowY = 210;
constexpr int kWindowLoadX = 745, kWindowLoadY = 627;
constexpr int kConfirmLoadX = 395, kConfirmLoadY = 492;

std::vector<std::string> Lines(const std::string& text, const std::string& kind) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    return lines;
}

// "object <id> x=.. y=.. sx=<sx> sy=<sy> r=.." lines after a screenshot line.
std::map<int, std::pair<float, float>> DrawnAt(const std::string& errors, int frame) {
    std::map<int, std::pair<float, float>> out;
    size_t at = errors.find("screenshot " + std::to_string(frame) + " ");
    if (at == std::string::npos) return out;
    std::istringstream in(errors.substr(at));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        int id = 0, x = 0, y = 0;
        float sx = 0, sy = 0, r = 0;
        if (line.rfind("screenshot ", 0) == 0) break;
        if (sscanf(line.c_str(), "object %d x=%d y=%d sx=%f sy=%f r=%f", &id, &x, &y, &sx, &sy, &r) == 6)
            out[id] = {sx, sy};
    }
    return out;
}

// simrun's "object <id> def=<d> team=<t> x=<x> y=<y> ..." lines.
struct Listed {
    int def = 0, team = 0, x = 0, y = 0;
};
std::map<int, Listed> ListedObjects(const std::string& text) {
    std::map<int, Listed> out;
    for (const std::string& line : Lines(text, "object")) {
        int id = 0;
        Listed l;
        if (sscanf(line.c_str(), "object %d def=%d team=%d x=%d y=%d", &id, &l.def, &l.team, &l.x, &l.y) == 5)
            out[id] = l;
    }
    return out;
}

// A field of a --dump-state line ("name=value"), "" when absent.
std::string Field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

class C3PlayScreen : public testsupport::XGameTest {
protected:
    C3PlayScreen() : XGameTest("oru_play_screen") {}

    bool Xdo(const std::vector<std::string>& words) { return testsupport::RunProgram("xdotool", words).exitCode == 0; }
    // Keys go to the window under the pointer (no window manager gives focus).
    bool Key(const char* key) { return Xdo({"key", key}); }
    bool ClickAt(float x, float y, const char* button = "1") {
        return Xdo({"mousemove", "--window", window, std::to_string((int)x), std::to_string((int)y), "click", button});
    }
    void Keep(const std::string& name) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (GrabWindow(&pixels, &w, &h)) KeepPicture(name, pixels, w, h);
    }
    // Waits (bounded) until the program's errors hold the text after offset from.
    bool WaitFor(const std::string& text, int seconds, size_t from = 0) {
        for (int i = 0; i < seconds * 10 && child.Running(); i++) {
            if (child.Errors().find(text, from) != std::string::npos) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    std::vector<std::string> Commands() { return Lines(child.Errors(), "command"); }
    bool HasCommand(const std::string& kind) {
        for (const std::string& line : Commands())
            if (line.find(" " + kind + " ") != std::string::npos) return true;
        return false;
    }
    // The runner over the game's map with the logged setup.
    testsupport::ChildResult Simrun(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--data",  runDir,
                                         "--map",   runDir + "/maps/" + kMap,
                                         "--type",  "2",
                                         "--seed",  std::to_string(seed),
                                         "--speed", std::to_string(speed)};
        args.insert(args.end(), extra.begin(), extra.end());
        return testsupport::RunProgram(runDir + "/simrun", args, {}, std::chrono::seconds(300));
    }
    std::string WriteCommands(const std::string& name, const std::vector<std::string>& lines) {
        std::string file = game / name;
        std::ofstream out(file);
        for (const std::string& line : lines) out << line.substr(8) << "\n";  // without "command "
        return file;
    }
    unsigned seed = 0;
    int speed = 0;
};

}  // namespace

TEST_F(C3PlayScreen, TrainCastSaveAndLoadWithTheMouseAndKeysAsTheRunnerPlaysIt) {
    if (access((runDir + "/simrun").c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    ASSERT_TRUE(testsupport::EnsureDisplay("1024x768x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", kMap},
                          {"ORU_DEV_SCREENSHOT_FRAMES", "25,600"},
                          {"ORU_DEV_PRINT_FRAMES", "1"},
                          {"ORU_TRACE_COMMANDS", "1"},
                          {"ORU_TRACE_INPUT", "1"},
                          {"ORU_TRACE_HUD", "1"}}))
        << program;
    ASSERT_TRUE(WaitFor("screenshot 25 ", 180)) << child.Errors();
    ASSERT_TRUE(testsupport::DeveloperStartLine(child.Errors(), &seed, &speed)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    // Without a window manager the window may hang over the screen's edge.
    for (int i = 0; i < 50; i++) {
        Xdo({"windowmove", window, "0", "0"});
        std::string where = testsupport::RunProgram("xdotool", {"getwindowgeometry", window}).out;
        if (where.find("Position: 0,0 ") != std::string::npos && where.find("1024x768") != std::string::npos) break;
        usleep(100 * 1000);
    }
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(GrabWindow(&pixels, &w, &h));
        KeepPicture("play_start", pixels, w, h);
        // The places above are those of a 1024 x 768 screen (a display
        // another suite of this process opened may be another size).
        if (w != kWidth || h != kHeight) GTEST_SKIP() << "the display gives a " << w << " x " << h << " window";
    }

    // Who is who: the runner lists the map's objects.
    testsupport::ChildResult listed = Simrun({"--frames", "1", "--list-objects"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::map<int, Listed> objects = ListedObjects(listed.out + listed.err);
    // The local team owns what the opening view shows most of.
    std::map<int, int> shown;
    for (auto& [id, at] : DrawnAt(child.Errors(), 25))
        if (objects.count(id) && objects[id].team > 0) shown[objects[id].team]++;
    ASSERT_FALSE(shown.empty()) << child.Errors();
    int team = shown.begin()->first;
    for (auto& [t, n] : shown)
        if (n > shown[team]) team = t;
    int hall = 0, kest = 0;
    std::set<int> kests;
    {
        // A Kest by its row's rank column, not by its name.
        std::ifstream table(runDir + "/objdef.tab");
        std::string row;
        int rankColumn = -1;
        while (std::getline(table, row)) {
            if (!row.empty() && row.back() == '\r') row.pop_back();
            std::vector<std::string> cells;
            for (size_t at = 0;;) {
                size_t tab = row.find('\t', at);
                cells.push_back(row.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
                if (tab == std::string::npos) break;
                at = tab + 1;
            }
            if (rankColumn < 0) {
                for (size_t i = 0; i < cells.size(); i++)
                    if (cells[i] == "Rank") rankColumn = (int)i;
                continue;
            }
            if ((int)cells.size() > rankColumn && cells[rankColumn] == "Kest") kests.insert(atoi(row.c_str()));
        }
        ASSERT_GT(rankColumn, 0);
    }
    for (auto& [id, o] : objects) {
        if (o.team != team) continue;
        if (o.def == kRallyhall) hall = id;
        if (kests.count(o.def)) kest = id;
    }
    ASSERT_TRUE(hall && kest) << "team " << team << " has a Rallyhall and a Kest";

    // H: the camera goes to the Rallyhall; the second drawn frame says where it stands.
    ASSERT_TRUE(Xdo({"mousemove", "--window", window, "512", "300"}));
    ASSERT_TRUE(Key("h"));
    ASSERT_TRUE(WaitFor("objects 600 ", 120)) << child.Errors();  // the shot's last line
    std::map<int, std::pair<float, float>> drawn = DrawnAt(child.Errors(), 600);
    ASSERT_TRUE(drawn.count(hall)) << "the Rallyhall is in view after H";
    ASSERT_TRUE(drawn.count(kest)) << "so is the Kest";

    // The hall by a click; its first training button (there only for a
    // selected building) queues a unit.
    ASSERT_TRUE(ClickAt(drawn[hall].first, drawn[hall].second));
    ASSERT_TRUE(Press(kSlot8X, kSlot8Y, 24)) << "the pad shows the training button: the hall is selected";
    ASSERT_TRUE(WaitFor(" Build ids=" + std::to_string(hall) + " ", 20)) << child.Errors();
    Keep("play_trained");

    // The Kest by a click: its ability buttons come up. A right click on the
    // mini-map at the enemy's base sends it there.
    ASSERT_TRUE(ClickAt(drawn[kest].first, drawn[kest].second));
    ASSERT_TRUE(HoverReaches(kSlot10X, kSlot10Y, 22)) << "the pad shows the Kest's third ability";
    int foeX = 0, foeY = 0, foes = 0;
    for (auto& [id, o] : objects)
        if (o.team > 0 && o.team != team) foeX += o.x, foeY += o.y, foes++;
    ASSERT_GT(foes, 0);
    foeX /= foes;
    foeY /= foes;
    ASSERT_TRUE(ClickAt(kMapLeft + (float)foeX * kMapSide / kMapCells,
                        kMapTop + kMapSide - (float)foeY * kMapSide / kMapCells, "3"));
    ASSERT_TRUE(WaitFor(" MoveTo ids=" + std::to_string(kest) + " ", 20)) << child.Errors();

    // Holy Smite strikes the Kest's foe: pressed until the Kest has one (a
    // press before then is refused with the error click and no command).
    bool cast = false;
    for (int i = 0; i < 120 && !cast && child.Running(); i++) {
        ClickAt(kSlot10X, kSlot10Y);
        for (int k = 0; k < 15 && !(cast = HasCommand("Special")); k++) usleep(100 * 1000);
    }
    ASSERT_TRUE(cast) << child.Errors();
    // L looks at the Kest: the picture shows the fight and the spell.
    ASSERT_TRUE(Key("l"));
    usleep(1500 * 1000);
    Keep("play_cast");

    // F9 saves; the escape menu's Load window loads the save and the game goes on.
    size_t beforeSave = child.Errors().size();
    std::filesystem::path saved = std::filesystem::path(game.Data()) / "SavedGames";
    ASSERT_TRUE(Key("F9"));
    bool written = false;
    for (int i = 0; i < 100 && !written; i++) {
        std::error_code ec;
        written = std::filesystem::exists(saved, ec) && !std::filesystem::is_empty(saved, ec);
        if (!written) usleep(100 * 1000);
    }
    ASSERT_TRUE(written) << "F9 wrote a saved game";
    size_t commandsAtSave = Commands().size();
    ASSERT_TRUE(Key("Escape"));
    ASSERT_TRUE(Press(kMenuLoadX, kMenuLoadY, 5)) << "the escape menu's Load button";
    // The window slides in: a click on the row before it stands may miss
    // it, and the Load button takes the pointer only once a row is chosen.
    bool chosen = false;
    for (int i = 0; i < 3 && !chosen; i++) {
        ASSERT_TRUE(Press(kListRowX, kListRowY, 4)) << "the saved game's row";
        chosen = Press(kWindowLoadX, kWindowLoadY, 3);
    }
    ASSERT_TRUE(chosen) << "the Load window's Load button";
    ASSERT_TRUE(Press(kConfirmLoadX, kConfirmLoadY, 2)) << "the confirmation";
    ASSERT_TRUE(WaitFor("main state 4", 120, beforeSave)) << child.Errors().substr(beforeSave);
    size_t loaded = child.Errors().size();
    std::string output = child.Output();
    size_t framesAtLoad = Lines(output, "frame").size();
    for (int i = 0; i < 300 && Lines(child.Output(), "frame").size() < framesAtLoad + 150; i++) usleep(100 * 1000);
    Keep("play_loaded");
    // Nothing of the menu the load was chosen from stays over the loaded game.
    std::string under;
    for (int i = 0; i < 20 && under.empty(); i++) {
        size_t seen = child.Errors().size();
        Xdo({"mousemove", "--window", window, std::to_string(kMenuLoadX), std::to_string(kMenuLoadY + (i & 1))});
        usleep(200 * 1000);
        size_t at = child.Errors().rfind("rwin: message 103 ");
        if (at != std::string::npos && at >= seen)
            under = child.Errors().substr(at, child.Errors().find('\n', at) - at);
    }
    EXPECT_FALSE(under.empty());
    EXPECT_EQ(under.find("(id 5) at"), std::string::npos) << "the menu's Load button is still under the pointer";
    EXPECT_EQ(Commands().size(), commandsAtSave) << "nothing was ordered between the save and the load";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(60)).exitCode, 0);
    std::string errors = child.Errors();
    output = child.Output();
    ASSERT_GT(errors.size(), loaded);

    // Before the load the game ran as the runner runs the traced commands;
    // after it, as the runner runs the saved game it loaded.
    {
        std::ofstream keep(testsupport::BuildFolder() / "screenshots" / "play_game.txt");
        keep << output << errors;
    }
    std::vector<std::string> frames = Lines(output, "frame");
    std::string savedGame;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(saved))
        if (entry.is_regular_file()) savedGame = entry.path().string();
    testsupport::ChildResult resumed = testsupport::RunProgram(
        runDir + "/simrun", {"--data", runDir, "--load", savedGame, "--frames", std::to_string(frames.size())}, {},
        std::chrono::seconds(300));
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    std::set<std::string> fromSave;
    for (const std::string& line : Lines(resumed.out, "frame")) fromSave.insert(line);
    // The loaded game starts at the saved frame: its first line is the last
    // line of that frame's number (the game before the load may have shown
    // it too, before the menu stopped it).
    std::vector<std::string> fromResumed = Lines(resumed.out, "frame");
    ASSERT_FALSE(fromResumed.empty()) << resumed.err;
    int savedFrame = atoi(fromResumed[0].c_str() + 6);
    size_t reload = 0;
    for (size_t i = 0; i < frames.size(); i++)
        if (atoi(frames[i].c_str() + 6) == savedFrame) reload = i;
    ASSERT_GT(reload, 0u) << "the loaded game's frames follow the saved one's";
    ASSERT_GT(frames.size(), reload + 100) << "the loaded game went on";
    std::vector<std::string> commands = Lines(errors, "command");
    std::string file = WriteCommands("commands.txt", commands);
    int last = 0;
    for (const std::string& line : frames) last = std::max(last, atoi(line.c_str() + 6));
    testsupport::ChildResult run =
        Simrun({"--commands", file, "--frames", std::to_string(last + 1), "--list-objects-at", std::to_string(last)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> runner;
    for (const std::string& line : Lines(run.out, "frame")) runner.insert(line);
    for (size_t i = 0; i < reload; i++) EXPECT_TRUE(runner.count(frames[i])) << frames[i];
    for (size_t i = reload; i < frames.size(); i++) EXPECT_TRUE(fromSave.count(frames[i])) << frames[i];
    // From the first team recount after the load (the first frame after the
    // saved one that is a multiple of 50; until then a load holds the unit
    // caps at 50) the loaded game is the unbroken one again: the same end.
    int recount = (savedFrame / 50 + 1) * 50;
    ASSERT_GT(last, recount + 50) << "the loaded game ran past its first recount";
    for (size_t i = reload; i < frames.size(); i++) {
        if (atoi(frames[i].c_str() + 6) >= recount) {
            EXPECT_TRUE(runner.count(frames[i])) << frames[i];
        }
    }
    EXPECT_TRUE(runner.count(frames.back())) << frames.back() << ": the runner ends where the game did";

    // The unit came out, and its plat was paid.
    int build = 0, special = 0, unit = 0;
    for (const std::string& line : commands) {
        int f = 0;
        sscanf(line.c_str(), "command %d", &f);
        if (line.find(" Build ") != std::string::npos) {
            build = f;
            unit = atoi(Field(line, "v1").c_str());
        }
        if (line.find(" Special ") != std::string::npos) special = f;
    }
    std::map<int, Listed> end = ListedObjects(run.err + run.out);
    int trained = 0;
    for (auto& [id, o] : end)
        if (!objects.count(id) && o.team == team && o.def == unit) trained = id;
    EXPECT_NE(trained, 0) << "a new unit of definition " << unit << " is the team's";
    auto plat = [&](int frame) {
        testsupport::ChildResult dump =
            Simrun({"--commands", file, "--frames", std::to_string(frame + 1), "--dump-state", std::to_string(frame)});
        for (const std::string& line : Lines(dump.out + dump.err, "team"))
            if (line.rfind("team " + std::to_string(team) + " ", 0) == 0) return atoi(Field(line, "plat").c_str());
        return -1;
    };
    EXPECT_LT(plat(build + 1), plat(build - 1)) << "the plat drops when the unit is queued";

    // The spell changed an enemy object's state: without the Special the same
    // frame shows every enemy object otherwise.
    std::vector<std::string> without;
    for (const std::string& line : commands)
        if (line.find(" Special ") == std::string::npos) without.push_back(line);
    std::string withoutFile = WriteCommands("without.txt", without);
    int after = special + 60;
    auto enemies = [&](const std::string& commandFile) {
        testsupport::ChildResult dump = Simrun(
            {"--commands", commandFile, "--frames", std::to_string(after + 1), "--dump-state", std::to_string(after)});
        std::map<int, std::string> out;
        for (const std::string& line : Lines(dump.out + dump.err, "object")) {
            int id = atoi(line.c_str() + 7);
            if (Field(line, "team") != "0" && Field(line, "team") != std::to_string(team)) out[id] = line;
        }
        return out;
    };
    std::map<int, std::string> struck = enemies(file), spared = enemies(withoutFile);
    int changed = 0;
    for (auto& [id, line] : struck) changed += !spared.count(id) || spared[id] != line;
    EXPECT_GT(changed, 0) << "the spell changed an enemy";
}
