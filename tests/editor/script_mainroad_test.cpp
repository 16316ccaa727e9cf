// Mission scripts from the editor to the game, from outside: a headless
// editor script places two armies, names a group, makes a dialogue, a
// cinematic that plays it and two scripts through the editor's dialogs, and
// exports the map; the simulation runner lists the same scripts and plays
// them (the cinematic after five seconds, team 1's victory after twenty);
// and the map saved as source, opened again and exported gives the same
// bytes. Skips without the built programs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/game_run.h"

namespace {

class ScriptMainRoad : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
    }
    testsupport::ChildResult Editor(testsupport::GameRun& game, const std::string& name, const std::string& text) {
        const std::string path = game / name;
        std::ofstream(path) << text;
        testsupport::ChildOptions editor;
        editor.setEnv = {{"ORU_HEADLESS", "1"},
                         {"ORU_DIALOG_DEFAULTS", "1"},
                         {"ORU_DATA", game.Data()},
                         {"XDG_CONFIG_HOME", game / "cfg"},
                         {"XDG_RUNTIME_DIR", game / "rt"},
                         {"ORU_DEV_EDITOR_SCRIPT", path}};
        editor.unsetEnv = {"DISPLAY"};
        return testsupport::RunProgram(ORU_EDITOR_EXE, {}, editor, std::chrono::seconds(120));
    }
    std::string program, runDir;
};

// The Condition dialog's lines for "team 1 is alive" (given before the line that opens it).
const char kTeamAlive[] = "dialog 203\npick 1041 1\npick 1067 2\npick 1139 1\nclick 1\nend\n";

TEST_F(ScriptMainRoad, ScriptsMadeInTheDialogsAreListedAndPlayed) {
    testsupport::GameRun game("scriptroad");
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    const std::string map = game.Data() + "/maps/scripted.bms", again = game.Data() + "/maps/again.bms";
    const std::string source = game / "scripted.lxt";

    std::ostringstream s;
    s << "team 1 player=1\nteam 2 player=1\n";
    for (int i = 0; i < 3; i++) s << "place 21 60 " << 56 + 3 * i << " team=1 facing=0\n";
    for (int i = 0; i < 3; i++) s << "place 35 90 " << 56 + 3 * i << " team=2 facing=180\n";
    // Group 1 named in Groups and its Edit Group Name, which opens from it.
    s << "dialog 316\npick 1174 0\ndialog 317\ntype 1040 \"Gate Guards\"\nclick 1\nend\nclick 1016\nclose\nend\n"
         "command 32828\n";
    // A dialogue, then a cinematic whose one action plays it by the first unit.
    s << "dialog 366\ndblclick 1305 0\nclick 1\nend\ncommand 32843\n";
    s << "dialog 365\ndblclick 1292 0\ndblclick 1293 0\npick 1297 4\npick 1299 0\npick 1300 0\nclick 1\nend\n"
         "command 32841\n";
    // Two scripts whose conditions hold from the start.
    s << "dialog 202\n"
         "dblclick 1046 0\ntype 1040 \"Opening\"\ntype 1058 \"5\"\n"
      << kTeamAlive << "dblclick 1051 0\n"
      << "dialog 204\npick 1041 11\npick 1067 1\npick 1139 0\nclick 1\nend\ndblclick 1057 0\n"
         "dblclick 1046 1\ntype 1040 \"Victory\"\ntype 1058 \"20\"\n"
      << kTeamAlive << "dblclick 1051 0\n"
      << "dialog 204\npick 1041 1\npick 1139 1\nclick 1\nend\ndblclick 1057 0\n"
         "print 1057\nclick 1\nend\ncommand 32818\n";
    // Saved first: the export names the source's height and texture files.
    s << "save \"" << source << "\"\nexport \"" << map << "\"\nquit\n";
    testsupport::ChildResult made = Editor(game, "make.txt", s.str());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.err.find(" error "), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("export " + map + " ok"), std::string::npos) << made.err;

    // ---- the listing: the scripts, delays, conditions and actions the editor made
    testsupport::ChildResult listed = testsupport::RunProgram(
        ORU_SIMRUN_EXE, {"--data", game.Data(), "--map", map, "--list-scripts"}, {}, std::chrono::seconds(120));
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(std::regex_search(listed.out, std::regex("script 0 delay=5 flags=0x0 \"Opening\"\n"
                                                         "  if Team 1 is alive\n"
                                                         "  do Start cinematic \"1\"\n"
                                                         "script 1 delay=20 flags=0x0 \"Victory\"\n"
                                                         "  if Team 1 is alive\n"
                                                         "  do Team 1 wins: string ID 0\n"
                                                         "cinematic 1 flags=0x0 \"[^\"]*\"\n"
                                                         "  do .*\n"
                                                         "dialogue 1\n")))
        << listed.out;

    // ---- the run: the cinematic after 5 seconds, victory after 20
    testsupport::ChildResult run = testsupport::RunProgram(
        ORU_SIMRUN_EXE, {"--data", game.Data(), "--map", map, "--frames", "2000", "--trace-scripts"}, {},
        std::chrono::seconds(300));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string& t = run.out;
    // Each script waits its delay between triggered and executed.
    auto delay = [&t](int script) {
        std::smatch a, b;
        std::string n = std::to_string(script);
        if (!std::regex_search(t, a, std::regex("script ([0-9]+) " + n + " triggered\n")) ||
            !std::regex_search(t, b, std::regex("script ([0-9]+) " + n + " executed\n")))
            return -1;
        return std::stoi(b[1]) - std::stoi(a[1]);
    };
    EXPECT_NEAR(delay(0), 5 * 50, 2) << t.substr(0, 4000);
    EXPECT_NEAR(delay(1), 20 * 50, 2);
    size_t start = t.find("cinematic "), line = t.find("\ndialogue "), end = t.find(" 1 end\n");
    ASSERT_NE(start, std::string::npos) << t.substr(0, 4000);
    EXPECT_NE(t.find(" 1 start\n", start), std::string::npos);
    ASSERT_NE(line, std::string::npos) << t.substr(0, 4000);
    ASSERT_NE(end, std::string::npos) << t.substr(0, 4000);
    EXPECT_LT(start, line);
    EXPECT_LT(line, end);
    EXPECT_TRUE(std::regex_search(t, std::regex("\nend [0-9]+ winners=1\n$")))
        << t.substr(t.size() > 2000 ? t.size() - 2000 : 0);

    // ---- the source opened again exports the same bytes
    testsupport::ChildResult reopened =
        Editor(game, "again.txt",
               "open \"" + source + "\"\nexport \"" + again +
                   "\"\n"
                   // Renaming a group modifies the map: quitting asks whether to save it.
                   "dialog 316\npick 1174 1\ndialog 317\ntype 1040 \"Reserve\"\nclick 1\nend\nclick 1016\nclose\nend\n"
                   "command 32828\nanswer no\nquit\n");
    ASSERT_EQ(reopened.exitCode, 0) << reopened.err;
    EXPECT_EQ(reopened.err.find(" error "), std::string::npos) << reopened.err;
    EXPECT_NE(reopened.err.find("messagebox \""), std::string::npos) << reopened.err;
    EXPECT_EQ(testsupport::ReadFileBytes(map.c_str()), testsupport::ReadFileBytes(again.c_str()));
}

}  // namespace
