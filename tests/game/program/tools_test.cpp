// The project's tools as a user first meets them, run from the runnable
// folder the build laid out: their help, and what they say when a run does
// less than asked or is given something wrong. Without a built run/ folder
// the tests skip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class Tools : public ::testing::Test {
protected:
    void SetUp() override {
        run = (testsupport::BuildFolder() / "run").string();
        for (const char* tool : {"simrun", "mapmaker", "tlmpack"})
            if (access((run + "/" + tool).c_str(), X_OK) != 0) GTEST_SKIP() << "no built " << tool << " in " << run;
    }
    testsupport::ChildResult Run(const std::string& tool, const std::vector<std::string>& args) {
        return testsupport::RunProgram(run + "/" + tool, args, {}, std::chrono::seconds(120));
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = folder / name;
        std::ofstream(path) << text;
        return path;
    }

    std::string run;
    testsupport::TempFolder folder{"tools"};
};

TEST_F(Tools, HelpPrintsUsageAndSucceeds) {
    for (const char* tool : {"simrun", "mapmaker", "tlmpack"}) {
        testsupport::ChildResult r = Run(tool, {"--help"});
        EXPECT_EQ(r.exitCode, 0) << tool << ": " << r.err;
        EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << tool << ": " << r.out;
    }
}

TEST_F(Tools, SimrunSaysWhatItDidNotDo) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } cases[] = {
        {{}, 0, "simrun: ran 0 frames; --frames N runs N"},
        {{"--frames", "3", "--map", "Twin Fords.bms", "--save-at", "9", "--save", "out.bms"},
         2,
         "--save-at 9 lies outside the frames run (1 to 3)"},
        {{"--frames", "3", "--map", "no such.bms"}, 1, "simrun: the map no such.bms does not exist"},
        {{"--frames", "3", "--load", "gone.bms"}, 1, "simrun: the saved game gone.bms does not exist"},
    };
    for (const Case& c : cases) {
        testsupport::ChildOptions options;
        options.folder = run + "/maps";
        testsupport::ChildResult r = testsupport::RunProgram(run + "/simrun", c.args, options);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(run + "/maps/out.bms"));
}

// Numbers are decimal ("08" is eight), every kind has a name, and an id that
// is no live object is warned about with its line.
TEST_F(Tools, SimrunCommandFiles) {
    std::string commands = Write("commands.txt",
                                 "# frame team kind\n"
                                 "08 1 MoveTo ids=9999 x=010 y=20\n"
                                 "9 1 SkipCinematic\n");
    testsupport::ChildResult r = Run("simrun", {"--frames", "10", "--commands", commands});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("commands.txt:2: warning: id 9999 is not a live object at frame 8"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("frame 10 "), std::string::npos);

    // A later line with a number the old reading took as octal or hexadecimal is refused.
    Write("bad.txt", "3 1 MoveTo ids=0x10\n");
    r = Run("simrun", {"--frames", "5", "--commands", folder / "bad.txt"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("bad.txt:1: bad id list 0x10"), std::string::npos) << r.err;
}

TEST_F(Tools, MapmakerSaysWhatItWrote) {
    testsupport::ChildResult r = Run("mapmaker", {folder / "maps"});
    ASSERT_EQ(r.exitCode, 1) << "the folder does not exist yet: " << r.err;
    fs::create_directory(folder / "maps");
    r = Run("mapmaker", {folder / "maps"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("mapmaker: wrote " + (folder / "maps/Twin Fords.bms")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mapmaker: wrote " + (folder / "maps/Ember Hollow.bms")), std::string::npos) << r.out;
}

// A name with a control character is listed escaped on its own line, and
// extracting such an archive (or one that does not exist) leaves nothing.
TEST_F(Tools, TlmpackListsEscapedAndExtractsAllOrNothing) {
    fs::create_directories(folder / "src/sub");
    Write("src/sub/plain.txt", "plain");
    Write("src/odd\tname.txt", "odd");
    std::string archive = folder / "a.tlm";
    ASSERT_EQ(Run("tlmpack", {"pack", archive, folder / "src"}).exitCode, 0);
    testsupport::ChildResult r = Run("tlmpack", {"list", archive});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "odd\\tname.txt\t3\t11\nsub\\plain.txt\t5\t13\n");

    std::string out = folder / "out";
    r = Run("tlmpack", {"extract", archive, out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("refusing the entry path odd\\tname.txt"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << "nothing of a refused archive is extracted";

    r = Run("tlmpack", {"extract", folder / "missing.tlm", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(out)) << "a missing archive makes no folder";

    fs::remove(folder / "src/odd\tname.txt");
    ASSERT_EQ(Run("tlmpack", {"pack", archive, folder / "src"}).exitCode, 0);
    EXPECT_EQ(Run("tlmpack", {"extract", archive, out}).exitCode, 0);
    std::ifstream plain(out + "/sub/plain.txt");
    std::string text;
    plain >> text;
    EXPECT_EQ(text, "plain");
}

}  // namespace
