// TolanEditorD from outside: a script run headless and on an X display, the
// exit codes a script's end gives, and the single running instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/data/playerprofile.h"
#include "support/child_process.h"
#include "support/display_run.h"
#include "support/editor_data.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"

namespace {

using testsupport::Region;

// A private data, settings and lock folder, so runs in parallel never meet
// and the profiles and autosave the editor writes stay in the test's folder.
struct EditorRun {
    testsupport::TempFolder folder{"editorrun"};
    EditorRun() { testsupport::MakeEditorData(folder.Path()); }
    std::vector<std::pair<std::string, std::string>> Env(const std::string& script, bool headless) const {
        return {{"ORU_HEADLESS", headless ? "1" : "0"},  {"ORU_DIALOG_DEFAULTS", headless ? "1" : "0"},
                {"ORU_DATA", folder / "data"},           {"XDG_CONFIG_HOME", folder / "config"},
                {"XDG_RUNTIME_DIR", folder / "runtime"}, {"ORU_DEV_EDITOR_SCRIPT", script}};
    }
    std::string Script(const std::string& text) const {
        std::string path = folder / "script.txt";
        std::ofstream(path) << text;
        return path;
    }
};

testsupport::ChildResult RunHeadless(const EditorRun& run, const std::string& script) {
    testsupport::ChildOptions options;
    options.setEnv = run.Env(run.Script(script), true);
    return testsupport::RunProgram(ORU_EDITOR_EXE, {}, options, std::chrono::seconds(60));
}

// The script every display shows: each tool mode, gridlines off and on,
// Map Properties cancelled, a picture, quit.
std::string ShowScript(const std::string& picture) {
    return "# every tool mode\n"
           "command 32804\ncommand 32839\ncommand \"Textures\"\ncommand 32806\ncommand 32822\ncommand 32838\n"
           "command \"Display Gridlines\"\n"
           "dialog 153\nclick 2\nend\n"
           "command \"Properties\"\n"
           "status 1\n"
           "wait 5\n"
           "screenshot \"" +
           picture + "\"\nquit\n";
}

int CountOk(const std::string& errors) {
    int n = 0;
    for (size_t at = errors.find(" ok\n"); at != std::string::npos; at = errors.find(" ok\n", at + 1)) n++;
    return n;
}

TEST(EditorProgram, HeadlessScriptRunsEveryLineAndQuits) {
    EditorRun run;
    testsupport::ChildResult r = RunHeadless(run, ShowScript(run.folder / "shot.tga"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find(" error "), std::string::npos) << r.err;
    // Every action line (comments and blank lines print nothing) said ok.
    EXPECT_EQ(CountOk(r.err), 15) << r.err;
    EXPECT_NE(r.err.find("editor-script 16 ok"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text status 1 \"64 x 64\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("screenshot " + (run.folder / "shot.tga") + " none"), std::string::npos) << r.err;
}

// A map placed, saved, exported, replaced by a new one and opened again
// exports byte for byte as it did before. (The map file names the source's
// pictures, which the first save names: so the save comes first.)
TEST(EditorProgram, ASavedAndReopenedMapExportsTheSameFile) {
    EditorRun run;
    const std::string a = run.folder / "a.bms", b = run.folder / "b.bms", m = run.folder / "m.lxt";
    const std::string script =
        "place 10 20 20 team=1\nplace 10 24 20 team=1\nplace 35 60 60 team=2\n"
        "place 1600 90 90 team=0\n"
        "save \"" +
        m + "\"\nexport \"" + a +
        "\"\n"
        "dialog 148\nclick 1\nend\ncommand 32778\n"
        "open \"" +
        m + "\"\nexport \"" + b + "\"\nquit\n";
    testsupport::ChildResult r = RunHeadless(run, script);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("saved " + m + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("opened " + m + " warnings=0\n"), std::string::npos) << r.err;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::stringstream sa, sb;
    sa << fa.rdbuf();
    sb << fb.rdbuf();
    ASSERT_GT(sa.str().size(), 1000u);
    EXPECT_TRUE(sa.str() == sb.str());
}

TEST(EditorProgram, AFailedLineStopsTheScriptWithExitThree) {
    struct Case {
        const char* script;
        const char* said;
    };
    const Case cases[] = {
        {"command 32804\nfly away\nquit\n", "editor-script 2 error unknown verb"},
        {"save\nquit\n", "editor-script 1 error save needs a file in quotes"},
        {"camera 64 64 200 90 90\ncell 64 4\nquit\n", "editor-script 2 error outside"},
        {"camera 64 64 200 90 90\ndrag point 10 10 -3 10\nquit\n", "editor-script 2 error outside"},
        {"pixel 100000 5\n", "editor-script 1 error outside"},
        {"cell 3 4 left\n", "editor-script 1 error the buttons are"},
        {"texture 256\n", "editor-script 1 error texture needs a slot"},
        {"camtools now\n", "editor-script 1 error camtools takes nothing"},
        {"command \"No Such Item\"\n", "editor-script 1 error no such command"},
        {"in 189 click 4242\n", "editor-script 1 error no such control"},
        // The block types into the dialog but never ends it.
        {"dialog 373\ntype 1200 \"12\"\nend\ncommand 32789\n", "error dialog 153 opened instead"},
        {"dialog 153\ntype 1009 \"me\"\nend\ncommand 32789\n", "editor-script 3 error the dialog was left open"},
        {"dialog 153\nclick 2\nend\n", "error the script ended before its dialog opened"},
        {"key ctrl+nothing\n", "editor-script 1 error no such key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EditorRun run;
        testsupport::ChildResult r = RunHeadless(run, c.script);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST(EditorProgram, TheViewsPlacesAndCameraAnswerTheScript) {
    EditorRun run;
    testsupport::ChildResult r = RunHeadless(run,
                                             "camera 64 64 200 90 90\ncommand 32805\ntexture 3\ncommand 32775\n"
                                             "cell 20 20\ncommand 32804\ndrag point 19 19 39 39 shift\n"
                                             "drag 1 1 1 1 moves 3\npoint 0 0 right ctrl\npixel 10 10 middle\n"
                                             "screenshot \"" +
                                                 (run.folder / "v.tga") + "\"\nanswer no\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find(" error "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("editor-script 13 ok"), std::string::npos) << r.err;
    // Straight down over the map's middle: the middle of the map is the middle of the view.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("view (\\d+) (\\d+)((?: \\S+){16})\n"))) << r.err;
    std::istringstream values(m[3].str());
    double v[16];
    for (double& x : v) values >> x;
    double w = v[12] * 64 + v[13] * 64 + v[14] * 6.4 + v[15];
    EXPECT_NEAR((v[0] * 64 + v[1] * 64 + v[2] * 6.4 + v[3]) / w, std::stoi(m[1]) / 2.0, 1.0);
    EXPECT_NEAR((v[4] * 64 + v[5] * 64 + v[6] * 6.4 + v[7]) / w, std::stoi(m[2]) / 2.0, 1.0);
}

TEST(EditorProgram, ToolWindowsAndKeysAnswerTheScript) {
    EditorRun run;
    testsupport::ChildResult r = RunHeadless(run, "print 189 1018\nin 190 print 1016\nkey f9\nkey z\ntitle\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("text 189 1018 \"-\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text 190 1016 \"Textures\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Memory Stats"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("editor-script 6 ok"), std::string::npos) << r.err;
}

// F11 makes the texture tool's pictures from every texture of the demo set
// (DXT1), and the wheel in the height brush's mode runs its brush.
TEST(EditorProgram, F11DecodesEveryDemoTextureAndTheBrushTakesTheWheel) {
    EditorRun run;
    testsupport::ChildResult r =
        RunHeadless(run, "key f11\nin 190 pick 1294 5\ncommand 32839\nwheel 120\nwheel -120\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Unable to decompress"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" error "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("editor-script 5 ok"), std::string::npos) << r.err;
}

TEST(EditorProgram, GotoDcbOutOfRangeStaysOpenUntilCancelled) {
    EditorRun run;
    // Out of range: the message box, and the dialog still open for Cancel.
    testsupport::ChildResult r = RunHeadless(run,
                                             "dialog 373\ntype 1200 \"18944\"\nclick 1\nprint 1200\nclick 2\nend\n"
                                             "key ctrl+g\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("DCB Out of Range"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("text 373 1200 \"18944\""), std::string::npos) << r.err;
}

// Cancel on an error box once ended the editor at once, unsaved work and
// all. With a changed map it now asks the close's question first: Yes saves
// and ends, No ends, Cancel keeps the editor running. Without changes Cancel
// ends it as before (exit 1 after the shutdown). The report here is the one
// a file that is no map source gives when it is opened.
TEST(EditorProgram, CancelOnAnErrorBoxGoesThroughTheSaveQuestion) {
    struct Case {
        const char* name;
        bool modified;
        const char* question;  // the answer to the save question, null when none is asked
        int exitCode;          // 1: ended through the report; 3: kept running, the open line then failed
    };
    const Case cases[] = {
        {"not modified", false, nullptr, 1},
        {"modified, Cancel", true, "cancel", 3},
        {"modified, No", true, "no", 1},
        {"modified, Yes", true, "yes", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRun run;
        const std::string m = run.folder / "m.lxt", bad = run.folder / "bad.lxt";
        std::ofstream(bad) << "nothing a map source holds\n";
        std::string script = "save \"" + m + "\"\n";
        if (c.modified) script += "place 10 20 20 team=1\n";
        script += "answer cancel\n";
        if (c.question) script += std::string("answer ") + c.question + "\n";
        script += "open \"" + bad + "\"\nquit\n";
        testsupport::ChildResult r = RunHeadless(run, script);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find("messagebox \"terr\" answered 2"), std::string::npos) << r.err;
        const bool asked = r.err.find("messagebox \"Kests of Dunmarrow\"") != std::string::npos;
        EXPECT_EQ(asked, c.question != nullptr) << r.err;
        std::ifstream in(m, std::ios::binary);
        std::stringstream saved;
        saved << in.rdbuf();
        // Yes wrote the placed unit to the map's own file; the others left the first save.
        EXPECT_EQ(saved.str().find("\tbegin object ") != std::string::npos,
                  std::string(c.question ? c.question : "") == "yes")
            << saved.str().substr(0, 200);
        if (c.exitCode == 3) {
            EXPECT_NE(r.err.find("is no map source"), std::string::npos) << r.err;
        }
    }
}

// A damaged source once gave one modal box per warning (142 for 142 bad
// lines). The reader gathers them: one box lists each kind with its count
// and first lines, the script lists each warning with its line, and the
// count is their sum.
TEST(EditorProgram, AReadersWarningsComeInOneBox) {
    EditorRun run;
    const std::string m = run.folder / "w.lxt";
    {
        std::ofstream out(m, std::ios::binary);
        out << "begin general\nend general\nbegin lights\n";
        for (int i = 0; i < 142; i++) out << "fog 1\n";
        out << "end lights\n";
    }
    testsupport::ChildResult r = RunHeadless(run, "answer ok\nanswer ok\nopen \"" + m + "\"\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    int boxes = 0;
    for (size_t at = r.err.find("messagebox "); at != std::string::npos; at = r.err.find("messagebox ", at + 1))
        boxes++;
    EXPECT_EQ(boxes, 1) << r.err;
    EXPECT_NE(r.err.find("opened " + m + " warnings=142\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unknow tag found in light block (142, lines 4, 5, 6, ...)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning OruEdit Warning: line 4: Unknow tag found in light block\n"), std::string::npos)
        << r.err;
}

TEST(EditorProgram, ExitAsksAboutAChangedMap) {
    EditorRun run;
    // Map Properties' OK changes the map; Exit then asks, and Cancel keeps the editor up.
    testsupport::ChildResult r = RunHeadless(run,
                                             "dialog 153\nclick 1\nend\ncommand 32789\n"
                                             "answer cancel\ncommand \"Exit\"\nwait 3\ntitle\n"
                                             "answer no\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("messagebox \"Kests of Dunmarrow\" answered 2"), std::string::npos) << r.err;
    // Still up after the Cancel: the title line after the wait ran.
    EXPECT_NE(r.err.find("editor-script 8 ok"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("messagebox \"Kests of Dunmarrow\" answered 7"), std::string::npos) << r.err;
}

TEST(EditorProgram, StartsWithoutAReportAndHonoursNoModels) {
    EditorRun run;
    testsupport::ChildOptions options;
    options.setEnv = run.Env(run.Script("print 189 1001\nquit\n"), true);
    testsupport::ChildResult r =
        testsupport::RunProgram(ORU_EDITOR_EXE, {"-nomodels"}, options, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("text 189 1001 \"Models not loaded (-nomodels)\""), std::string::npos) << r.err;
    // Every report is copied to standard error: with the demo tables there is no error or warning.
    EXPECT_EQ(r.err.find(" : Error - "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" : Warning - "), std::string::npos) << r.err;
}

TEST(EditorProgram, ASecondStartRestoresTheFirstAndExitsZero) {
    EditorRun run;
    testsupport::ChildOptions options;
    options.setEnv = run.Env(run.Script("wait 2000\nquit\n"), true);
    testsupport::Child first;
    ASSERT_TRUE(first.Start(ORU_EDITOR_EXE, {}, options));
    ASSERT_TRUE(first.WaitForErrors("editor-script 1 ok", std::chrono::seconds(30))) << first.Errors();
    testsupport::ChildOptions second = options;
    second.setEnv.push_back({"ORU_DEV_EDITOR_SCRIPT", ""});
    testsupport::ChildResult r = testsupport::RunProgram(ORU_EDITOR_EXE, {}, second, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("already running"), std::string::npos) << r.err;
    EXPECT_TRUE(first.Running());
    // SIGTERM ends the first through its shutdown.
    first.Signal(SIGTERM);
    testsupport::ChildResult ended = first.Wait(std::chrono::seconds(30));
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
}

TEST(EditorProgram, SigtermWritesAChangedMapToTheAutosaveAndEndsInOrder) {
    struct Case {
        const char* what;
        const char* script;
        bool autosaved;
    };
    const Case cases[] = {
        {"a changed map", "dialog 153\nclick 1\nend\ncommand 32789\nwait 2000\n", true},
        {"an unchanged map", "wait 2000\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorRun run;
        testsupport::ChildOptions options;
        options.setEnv = run.Env(run.Script(c.script), true);
        testsupport::Child editor;
        ASSERT_TRUE(editor.Start(ORU_EDITOR_EXE, {}, options));
        ASSERT_TRUE(editor.WaitForErrors("ok\n", std::chrono::seconds(30))) << editor.Errors();
        usleep(200 * 1000);
        editor.Signal(SIGTERM);
        testsupport::ChildResult r = editor.Wait(std::chrono::seconds(30));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // No question was asked: the signal's end needs no answer.
        EXPECT_EQ(r.err.find("Save Changes"), std::string::npos) << r.err;
        EXPECT_EQ(std::filesystem::exists(run.folder / "data/maps/autosave.txt"), c.autosaved);
        // The shutdown ran: the default profile was written.
        EXPECT_TRUE(std::filesystem::exists(run.folder / "data/Profile00.ppr"));
    }
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
}
std::vector<uint8_t> ProfileFile(const char* name, char version) {
    static PlayerProfile record;
    record = PlayerProfile{};
    playerprofile_SetDefaults(&record, name);
    std::vector<uint8_t> bytes(PLAYERPROFILE_FILE_SIZE);
    EXPECT_EQ(playerprofile_WriteBuffer(&record, bytes.data(), (int)bytes.size()), PLAYERPROFILE_FILE_SIZE);
    bytes[3] = (uint8_t)version;
    return bytes;
}
std::string NameIn(const std::vector<uint8_t>& file) {
    return file.size() > 36 ? std::string((const char*)file.data() + 4, strnlen((const char*)file.data() + 4, 32)) : "";
}

TEST(EditorProgram, WithNoProfilesOnlyTheDefaultPlayersFileIsWritten) {
    EditorRun run;
    testsupport::ChildResult r = RunHeadless(run, "quit\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<uint8_t> file = ReadBytes(run.folder / "data/Profile00.ppr");
    ASSERT_EQ(file.size(), (size_t)PLAYERPROFILE_FILE_SIZE);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "PPR6");
    EXPECT_EQ(NameIn(file), "Default Player");
    for (int i = 1; i < PLAYERPROFILE_COUNT; i++) {
        char name[32];
        snprintf(name, sizeof name, "data/Profile%02d.ppr", i);
        EXPECT_FALSE(std::filesystem::exists(run.folder / name)) << name;
    }
}

TEST(EditorProgram, ProfilesGoBackToTheFilesTheyCameFrom) {
    EditorRun run;
    std::vector<uint8_t> beta = ProfileFile("beta", '6'), alpha = ProfileFile("Alpha", '6');
    std::vector<uint8_t> old = ProfileFile("gamma", '5'), newer = ProfileFile("delta", '7');
    newer[100] = 0x5A;  // a newer file's bytes, whatever they are, are kept
    WriteBytes(run.folder / "data/Profile00.ppr", beta);
    WriteBytes(run.folder / "data/Profile01.ppr", alpha);
    WriteBytes(run.folder / "data/Profile02.ppr", old);
    WriteBytes(run.folder / "data/Profile03.ppr", newer);
    testsupport::ChildResult r = RunHeadless(run, "quit\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The sort put Alpha first; each is still written to its own file, byte for byte.
    EXPECT_EQ(ReadBytes(run.folder / "data/Profile00.ppr"), beta);
    EXPECT_EQ(ReadBytes(run.folder / "data/Profile01.ppr"), alpha);
    // The old version is taken over and written as the current one; the newer file is left alone.
    std::vector<uint8_t> converted = ReadBytes(run.folder / "data/Profile02.ppr");
    ASSERT_EQ(converted.size(), (size_t)PLAYERPROFILE_FILE_SIZE);
    EXPECT_EQ(converted[3], '6');
    EXPECT_TRUE(std::equal(converted.begin() + 4 + 64, converted.end(), old.begin() + 4 + 64));
    EXPECT_EQ(ReadBytes(run.folder / "data/Profile03.ppr"), newer);
    EXPECT_FALSE(std::filesystem::exists(run.folder / "data/Profile04.ppr"));
}

TEST(EditorProgramX, TheWindowsShowWhereTheirRectLinesSay) {
    EditorRun run;
    std::string picture = run.folder / "shot.tga";
    std::string script = run.Script(ShowScript(picture));
    testsupport::DisplayRun shown =
        testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, run.Env(script, false), std::chrono::seconds(90));
    if (!shown.started) GTEST_SKIP() << shown.Describe();
    ASSERT_TRUE(shown.Succeeded()) << shown.Describe();
    const std::string& errors = shown.result.err;
    EXPECT_EQ(errors.find(" error "), std::string::npos) << errors;
    EXPECT_EQ(CountOk(errors), 15) << errors;

    std::map<std::string, Region> rects = testsupport::ParseRects(errors);
    for (const char* name : {"toolbar", "status", "toolframe", "view"})
        ASSERT_TRUE(rects.count(name)) << name << errors;
    testsupport::Picture p;
    ASSERT_TRUE(testsupport::ReadPicture(picture, &p));
    // The bars span the client area, the toolbar at the top and the status bar at the bottom.
    EXPECT_EQ(rects["toolbar"].x, 0);
    EXPECT_EQ(rects["toolbar"].y, 0);
    EXPECT_EQ(rects["toolbar"].w, p.width);
    EXPECT_EQ(rects["status"].w, p.width);
    EXPECT_EQ(rects["status"].y + rects["status"].h, p.height);
    // The view lies right of the 150-pixel column, below the toolbar, above the status bar.
    const Region view = rects["view"];
    EXPECT_GE(view.x, 150);
    EXPECT_EQ(view.y, 64);
    EXPECT_EQ(view.x + view.w, p.width);
    EXPECT_LE(view.y + view.h, rects["status"].y);
    // The view shows its clear colour where no tool frame lies over it.
    Region left{view.x + 8, view.y + view.h / 2, view.w / 4, 40};
    EXPECT_GT(testsupport::ShareNear(p, left, 0x204060, 8), 0.99);
    // The tool frame lies over the view's top right, in the colour of a dialog.
    const Region tool = rects["toolframe"];
    EXPECT_GT(tool.w, 20);
    EXPECT_GT(tool.h, 20);
    EXPECT_GT(tool.x, view.x);
    EXPECT_LE(tool.x + tool.w, p.width);
    uint32_t inside = 0;
    ASSERT_TRUE(testsupport::ColourAt(p, tool.x + tool.w / 2, tool.y + tool.h - 4, &inside));
    EXPECT_FALSE(testsupport::ColourNear(inside, 0x204060, 24)) << std::hex << inside;
    // The toolbar's buttons are drawn: more than the bar's face colour in its left part.
    Region buttons{0, 0, 200, rects["toolbar"].h};
    uint32_t face = 0;
    ASSERT_TRUE(testsupport::ColourAt(p, p.width - 4, rects["toolbar"].h / 2, &face));
    EXPECT_LT(testsupport::ShareNear(p, buttons, face, 4), 0.9);
}

// The About box as the display shows it: the splash picture in it, its gold
// ring and frame drawn from the picture the build made.
TEST(EditorProgramX, TheAboutBoxShowsTheSplashPicture) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    EditorRun run;
    testsupport::ChildOptions options;
    options.setEnv = run.Env(run.Script("title\ncommand \"About\"\nquit\n"), false);
    testsupport::Child editor;
    ASSERT_TRUE(editor.Start(ORU_EDITOR_EXE, {}, options));
    // The line before the About box: the start-up splash has gone by then.
    ASSERT_TRUE(editor.WaitForErrors("text title", std::chrono::seconds(60))) << editor.Errors();
    // The box by its caption: a root window's picture leaves the toolkit's own windows black.
    std::string png = run.folder / "about.png", shot = run.folder / "about.tga";
    testsupport::Picture p;
    int gold = 0;
    for (int attempt = 0; attempt < 60 && gold < 800; attempt++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        testsupport::ChildResult found = testsupport::RunProgram("xdotool", {"search", "--name", "^About$"});
        std::string window = found.out.substr(0, found.out.find('\n'));
        if (found.exitCode != 0 || window.empty()) continue;
        if (testsupport::RunProgram("import", {"-window", window, png}).exitCode != 0) continue;
        if (testsupport::RunProgram("convert", {png, "-alpha", "on", shot}).exitCode != 0) continue;
        if (!testsupport::ReadPicture(shot, &p)) continue;
        gold = 0;
        for (uint32_t pixel : p.pixels) gold += testsupport::ColourNear(pixel, 0xE0B040, 6);
    }
    // A caught SIGTERM cancels the box and ends the editor in order.
    editor.Signal(SIGTERM);
    testsupport::ChildResult ended = editor.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(ended.timedOut);
    EXPECT_EQ(ended.signal, 0);
    // The ring of the 224 x 96 picture is some 1,700 pixels; the toolbar's buttons have none of its gold.
    EXPECT_GE(gold, 800) << editor.Errors();
}

}  // namespace
