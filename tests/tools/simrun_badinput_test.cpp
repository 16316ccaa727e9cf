// The simulation runner's answers to what it cannot play: every file given
// to --load that holds no saved game it can load ends the run with exit code
// 1 and a message naming the file as it was given (a damaged saved game is
// called damaged, a damaged map keeps the map's words), every option that
// names a frame outside the frames run is bad usage (exit code 2) named by
// the option, and a refused run writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// A folder with a saved game of Twin Fords (saved after frame 100) and
// files made from it and from the demo data; the runs start in it, so the
// paths given are relative ones.
class SimrunBadInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempFolder("simrun_badinput");
        fs::create_directory(folder_->Path() / "saves");
        testsupport::ChildResult saved = Run({"--map", std::string(ORU_RUN_DIR) + "/maps/Twin Fords.bms", "--frames",
                                              "100", "--save-at", "100", "--save", "saves/good.sav"});
        ASSERT_EQ(saved.exitCode, 0) << saved.err;
        std::vector<char> good = Bytes(*folder_ / "saves/good.sav");
        ASSERT_GT(good.size(), 20000u);
        Write(*folder_ / "saves/empty.sav", {});
        Write(*folder_ / "saves/short.sav", std::vector<char>(good.begin(), good.begin() + 5000));
        std::vector<char> damaged = good;
        damaged[damaged.size() / 2] ^= 0x5A;  // inside a chunk: only the checksum tells
        Write(*folder_ / "saves/damaged.sav", damaged);
        std::vector<char> map = Bytes(std::string(ORU_RUN_DIR) + "/maps/Twin Fords.bms");
        ASSERT_GT(map.size(), 20000u);
        Write(*folder_ / "saves/map.bms", map);
        map[map.size() / 2] ^= 0x5A;
        Write(*folder_ / "saves/damaged.bms", map);
        testsupport::ChildResult recorded = Run({"--map", std::string(ORU_RUN_DIR) + "/maps/Twin Fords.bms", "--frames",
                                                 "20", "--record", "saves/game.rpl"});
        ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static testsupport::ChildResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", ORU_RUN_DIR});
        testsupport::ChildOptions options;
        options.folder = folder_->String();
        return testsupport::RunProgram(ORU_SIMRUN_EXE, args, options, std::chrono::seconds(120));
    }

    static testsupport::TempFolder* folder_;
};
testsupport::TempFolder* SimrunBadInput::folder_ = nullptr;

TEST_F(SimrunBadInput, FilesThatHoldNoLoadableSavedGameEndTheRunWithCode1) {
    struct Case {
        const char* file;
        std::vector<std::string> said;  // in this order on standard error
        const char* notSaid;
    } cases[] = {
        {"saves/empty.sav", {"simrun: saves/empty.sav is no saved game that can be loaded"}, nullptr},
        {"saves/short.sav",
         {"saves/short.sav is damaged", "saves/short.sav is no saved game that can be loaded"},
         nullptr},
        {"saves/map.bms", {"simrun: saves/map.bms is no saved game that can be loaded"}, nullptr},
        {"saves/game.rpl", {"simrun: saves/game.rpl is no saved game that can be loaded"}, nullptr},
        {"saves/damaged.sav",
         {"File saves/damaged.sav fails its checksum", "This saved game is damaged and cannot be loaded"},
         "reexport"},
        {"saves/missing.sav", {"simrun: the saved game saves/missing.sav does not exist"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::ChildResult r = Run({"--load", c.file, "--frames", "10"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "");
        size_t at = 0;
        for (const std::string& text : c.said) {
            size_t found = r.err.find(text, at);
            EXPECT_NE(found, std::string::npos) << "\"" << text << "\" not in: " << r.err;
            if (found != std::string::npos) at = found + text.size();
        }
        if (c.notSaid) {
            EXPECT_EQ(r.err.find(c.notSaid), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.err.find(folder_->String()), std::string::npos) << "a path not as given: " << r.err;
    }
    // A damaged map keeps the words for a map, which can be exported again.
    testsupport::ChildResult map = Run({"--map", "saves/damaged.bms", "--frames", "10"});
    EXPECT_EQ(map.exitCode, 1) << map.err;
    EXPECT_NE(map.err.find("File saves/damaged.bms fails its checksum"), std::string::npos) << map.err;
    EXPECT_NE(map.err.find("This map version is not supported.  Please reexport the map"), std::string::npos)
        << map.err;
}

TEST_F(SimrunBadInput, EveryOptionNamingAFrameMustNameAFrameThatRuns) {
    const std::string map = std::string(ORU_RUN_DIR) + "/maps/Twin Fords.bms";
    struct Case {
        std::vector<std::string> args;
        const char* said;  // empty: the run goes ahead
    } cases[] = {
        {{"--map", map, "--frames", "100", "--dump-state", "5000"},
         "simrun: --dump-state 5000 lies outside the frames run (1 to 100)"},
        {{"--map", map, "--frames", "100", "--dump-state", "100"}, ""},
        {{"--map", map, "--frames", "100", "--save-at", "101", "--save", "out/x.sav"},
         "simrun: --save-at 101 lies outside the frames run (1 to 100)"},
        {{"--map", map, "--frames", "100", "--list-objects-at", "101"},
         "simrun: --list-objects-at 101 lies outside the frames run (1 to 100)"},
        {{"--map", map, "--frames", "100", "--list-objects-at", "1"}, ""},
        {{"--map", map, "--frames", "100", "--host", "2", "--quit-at", "200"},
         "simrun: --quit-at 200 lies outside the frames run (1 to 100)"},
        {{"--map", map, "--frames", "100", "--host", "2", "--leave-at", "101"},
         "simrun: --leave-at 101 lies outside the frames run (1 to 100)"},
        // A loaded game runs from the frame after the saved one.
        {{"--load", "saves/good.sav", "--frames", "10", "--dump-state", "100"},
         "simrun: --dump-state 100 lies outside the frames run (101 to 110)"},
        {{"--load", "saves/good.sav", "--frames", "10", "--dump-state", "110"}, ""},
        // Refused before anything is written.
        {{"--map", map, "--frames", "100", "--dump-state", "0", "--record", "out/r.rpl", "--save-at", "50", "--save",
          "out/y.sav"},
         "simrun: --dump-state 0 lies outside the frames run (1 to 100)"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        fs::remove_all(folder_->Path() / "out");
        fs::create_directory(folder_->Path() / "out");
        testsupport::ChildResult r = Run(c.args);
        if (!*c.said) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(folder_->Path() / "out")) << "a refused run wrote a file";
    }
}

TEST_F(SimrunBadInput, ALoadedGameIsNotRecorded) {
    fs::remove_all(folder_->Path() / "out");
    fs::create_directory(folder_->Path() / "out");
    testsupport::ChildResult r = Run({"--load", "saves/good.sav", "--frames", "10", "--record", "out/loaded.rpl"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("simrun: --record records a game started from its map, not a loaded game (--load)"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder_->Path() / "out/loaded.rpl"));
}

}  // namespace
