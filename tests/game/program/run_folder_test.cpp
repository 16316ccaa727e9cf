// The runnable folder as the target oru_run lays it out: the game reaches the
// front end from it with nothing reported at all, the README names exactly
// the tools in it, and every tool of the project answers --help and names
// what it did not understand on its command line. CTest runs these as one
// entry with ORU_EXE and ORU_RUN_DIR set; without them the folder beside the
// tests is used.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The tools the README's "Running the game" says the runnable folder holds:
// the names in back quotes of "the tools (...)".
std::set<std::string> ReadmeRunTools() {
    std::string readme = ReadFile(std::string(ORU_SOURCE_DIR) + "/README.md");
    size_t section = readme.find("## Running the game");
    size_t start = readme.find("the tools (", section);
    size_t end = readme.find(')', start);
    std::set<std::string> tools;
    if (section == std::string::npos || start == std::string::npos || end == std::string::npos) return tools;
    for (size_t at = readme.find('`', start); at < end; at = readme.find('`', at)) {
        size_t close = readme.find('`', at + 1);
        tools.insert(readme.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    return tools;
}

class RunFolder : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&run);
        if (program.empty()) GTEST_SKIP() << "no built run/ folder";
    }
    // A tool as the folder holds it, or as its own folder of the build does
    // for the tools that are not laid into run/.
    std::string Tool(const std::string& name) const {
        std::string inRun = run + "/" + name;
        if (access(inRun.c_str(), X_OK) == 0) return inRun;
        return (testsupport::BuildFolder() / "tools" / name / name).string();
    }

    std::string program;
    std::string run;
};

TEST_F(RunFolder, GameReachesTheFrontEndWithNothingMissing) {
    testsupport::GameRun game{"oru_run_folder"};
    std::string why;
    ASSERT_TRUE(game.LayOut(run, &why)) << why;
    testsupport::ChildOptions options = game.Options();
    options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    bool reached = child.WaitForErrors("main state 2\n", std::chrono::seconds(30));
    child.Signal(SIGTERM);
    testsupport::ChildResult r = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(reached) << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // A clean start reports nothing: standard error holds only the traces
    // the test asked for (the main states, the front end drawn), and no
    // errors.txt is written (debug notes, such as a skipped movie, make none).
    for (const std::string& line : Lines(r.err)) {
        bool trace = line == "front end drawn" ||
                     (line.rfind("main state ", 0) == 0 && line.size() > 11 &&
                      std::all_of(line.begin() + 11, line.end(), [](unsigned char c) { return isdigit(c) != 0; }));
        EXPECT_TRUE(trace) << "standard error: " << line;
    }
    EXPECT_FALSE(fs::exists(game.Data() + "/errors.txt")) << ReadFile(game.Data() + "/errors.txt");
}

TEST_F(RunFolder, ReadmeNamesExactlyTheToolsInIt) {
    std::set<std::string> inFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(run)) {
        std::string name = entry.path().filename().string();
        // The dialog toolkit's module lies beside the game; it is no tool, nor are the two programs.
        bool module = entry.path().extension() == ".so";
        bool program = name == "ORU" || name == "TolanEditorD";
        if (entry.is_regular_file() && access(entry.path().c_str(), X_OK) == 0 && !program && !module)
            inFolder.insert(name);
    }
    EXPECT_FALSE(inFolder.empty());
    EXPECT_EQ(ReadmeRunTools(), inFolder);
}

// Each tool answers --help with its usage, and names what it did not
// understand on a command line with an option it does not know in the place
// its options go (every tool of the project has such a line), a bad value or
// an unknown command. Nothing is written then.
TEST_F(RunFolder, EveryToolAnswersHelpAndNamesWhatItDidNotUnderstand) {
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        std::string says;
    } const cases[] = {
        {"coreprobe", {"--frobnicate"}, "coreprobe: unknown option --frobnicate\n"},
        {"fontgen", {"out", "--frobnicate", "Arial:10"}, "fontgen: unknown option --frobnicate\n"},
        {"mapmaker", {"--frobnicate", "out"}, "mapmaker: unknown option --frobnicate\n"},
        {"matc", {"build", "--frobnicate", "out.rmt"}, "matc: unknown option --frobnicate\n"},
        {"matc", {"frobnicate", "in.rmt"}, "matc: unknown command frobnicate\n"},
        {"mathgen", {"--frobnicate"}, "mathgen: unknown option --frobnicate\n"},
        {"modelc", {"dump", "--frobnicate"}, "modelc: unknown option --frobnicate\n"},
        {"modelc", {"frobnicate", "a.gr2"}, "modelc: unknown command frobnicate\n"},
        {"particlepics", {"--frobnicate"}, "particlepics: unknown option --frobnicate\n"},
        {"patchrun", {"http://127.0.0.1:1/m.xml", "dir", "--frobnicate"}, "patchrun: unknown option --frobnicate\n"},
        {"moviegen", {"--frobnicate", "out"}, "moviegen: unknown option --frobnicate\n"},
        {"moviegen", {"out", "again"}, "moviegen: one data folder only\n"},
        {"pathprobe", {"map.bms", "--frobnicate"}, "pathprobe: unknown option --frobnicate\n"},
        {"pathprobe", {"map.bms", "--dump-layer", "7"}, "pathprobe: bad value 7 for --dump-layer\n"},
        {"pathprobe", {"map.bms", "--data"}, "pathprobe: --data needs a value\n"},
        {"picgen", {"--frobnicate"}, "picgen: unknown option --frobnicate\n"},
        {"realmcall", {"127.0.0.1:1", "--frobnicate", "login", "a", "b"}, "realmcall: unknown option --frobnicate\n"},
        {"realmcall", {"127.0.0.1:1", "--timeout", "soon", "channels"}, "realmcall: bad value soon for --timeout\n"},
        {"realmd", {"--frobnicate"}, "realmd: unknown option --frobnicate\n"},
        {"realmd", {"--fault", "sulk"}, "realmd: bad value sulk for --fault\n"},
        {"realmdump", {"request", "--frobnicate"}, "realmdump: unknown option --frobnicate\n"},
        {"simrun", {"--frames", "3", "--frobnicate"}, "simrun: unknown option --frobnicate\n"},
        {"soundgen", {"out", "--frobnicate"}, "soundgen: unknown option --frobnicate\n"},
        {"soundgen", {"out", "--tables"}, "soundgen: --tables needs a value\n"},
        {"simrun", {"--frames", "three"}, "simrun: bad value three for --frames\n"},
        {"simrun", {"--frames", "3", "--map"}, "simrun: --map needs a value\n"},
        {"texconv", {"--info", "--frobnicate"}, "texconv: unknown option --frobnicate\n"},
        {"tlmpack", {"list", "--frobnicate", "a.tlm"}, "tlmpack: unknown option --frobnicate\n"},
        {"tlmpack", {"frobnicate", "a.tlm"}, "tlmpack: unknown command frobnicate\n"},
        {"uipicgen", {"table.txt", "--frobnicate"}, "uipicgen: unknown option --frobnicate\n"},
    };
    // The table has every tool of the project with an unknown option.
    std::set<std::string> listed, tools;
    for (const Case& c : cases)
        if (c.says.find("unknown option --frobnicate") != std::string::npos) listed.insert(c.tool);
    for (const fs::directory_entry& entry : fs::directory_iterator(std::string(ORU_SOURCE_DIR) + "/tools"))
        if (fs::exists(entry.path() / "main.cpp")) tools.insert(entry.path().filename().string());
    EXPECT_EQ(listed, tools);

    testsupport::TempFolder folder{"oru_tool_options"};
    testsupport::ChildOptions options;
    options.folder = folder.String();
    for (const std::string& name : tools) {
        std::string tool = Tool(name);
        testsupport::ChildResult help = testsupport::RunProgram(tool, {"--help"}, options);
        EXPECT_EQ(help.exitCode, 0) << tool << ": " << help.err;
        EXPECT_EQ(help.out.rfind("usage: " + name, 0), 0u) << tool << ": " << help.out;
    }
    for (const Case& c : cases) {
        std::string tool = Tool(c.tool);
        testsupport::ChildResult bad = testsupport::RunProgram(tool, c.args, options);
        EXPECT_EQ(bad.exitCode, 2) << tool << ": " << bad.err;
        EXPECT_NE(bad.err.find(c.says), std::string::npos) << tool << ": " << bad.err;
        EXPECT_NE(bad.err.find("usage: "), std::string::npos) << tool << ": " << bad.err;
    }
    EXPECT_TRUE(fs::is_empty(folder.Path())) << "a refused command line writes nothing";
}

// A TGA picture's width and height from its header; 0 x 0 when unreadable.
std::pair<int, int> PictureSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[18] = {};
    if (!in.read((char*)h, sizeof h)) return {0, 0};
    return {h[12] | h[13] << 8, h[14] | h[15] << 8};
}

// The word after a key in a campaign file's line, quotes taken off.
std::string Value(const std::string& line) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// Every campaign file in the folder names maps that are there, and its map
// picture holds every mission button: at full size, as the conquest screen
// shows the map with the file's button positions, and shrunk by 0.682 into
// the campaign screen's 237 x 301 frame. The blank map is as large as the
// campaigns' pictures.
TEST_F(RunFolder, EveryCampaignMissionIsThereAndItsButtonLiesOnTheMap) {
    const std::string pictures = run + "/textures/interface/";
    const std::pair<int, int> blank = PictureSize(pictures + "CQ_Map_Blank.tga");
    const char* const campaigns[][2] = {
        {"Quelmoor", "QM Campaign.cxt"}, {"Jevra Tessmund", "JT Campaign.cxt"}, {"Vossan Quorath", "VQ Campaign.cxt"}};
    constexpr float kShrink = 0.682f;
    for (const auto& campaign : campaigns) {
        SCOPED_TRACE(campaign[0]);
        std::string folder = run + "/maps/" + campaign[0] + "/";
        std::vector<std::string> lines = Lines(ReadFile(folder + campaign[1]));
        ASSERT_FALSE(lines.empty());
        std::pair<int, int> map{0, 0};
        std::string button;
        int missions = 0;
        for (const std::string& line : lines) {
            std::string key;
            std::istringstream(line) >> key;
            if (key == "MapGraphic") {
                map = PictureSize(pictures + Value(line));
                EXPECT_GT(map.first, 0) << line;
                EXPECT_EQ(map, blank) << line;
                EXPECT_EQ((int)(kShrink * (float)map.first), 237);
                EXPECT_EQ((int)(kShrink * (float)map.second), 301);
            } else if (key == "BMSName") {
                missions++;
                EXPECT_GT(fs::exists(folder + Value(line)) ? fs::file_size(folder + Value(line)) : 0u, 0u) << line;
            } else if (key == "ButtonName") {
                button = Value(line);
            } else if (key == "ButtonPosition") {
                int x = 0, y = 0;
                std::istringstream(line) >> key >> x >> y;
                std::pair<int, int> size = PictureSize(pictures + button);
                ASSERT_GT(size.first, 0) << button;
                EXPECT_LE(x + size.first, map.first) << button << " at full size";
                EXPECT_LE(y + size.second, map.second) << button << " at full size";
                auto shrunk = [&](int v) { return (int)(kShrink * (float)v); };
                EXPECT_LE(shrunk(x) + shrunk(size.first), 237) << button << " on the campaign screen";
                EXPECT_LE(shrunk(y) + shrunk(size.second), 301) << button << " on the campaign screen";
            }
        }
        EXPECT_EQ(missions, 12);
    }
}

}  // namespace
