// The game program run with nobody at it, as CI and scripts run it: a SIGTERM
// at any moment of start-up ends it with 0, a signal cancels the first-start
// video dialog, and a start that cannot work says why on standard error and
// ends with 1. The program is ORU_EXE, or the one the build put in run/;
// without either the tests skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/windlg.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;

// Whether the process catches SIGTERM yet (its status lists the caught signals as a mask).
bool CatchesSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

class OruUnattended : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        std::string why;
        ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    }
    testsupport::ChildOptions Headless() {
        testsupport::ChildOptions options = game.Options();
        options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}});
        return options;
    }
    // Waits until the started program catches SIGTERM.
    bool WaitUntilCaught(testsupport::Child& child) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!CatchesSigterm(child.Pid())) {
            if (!child.Running() || std::chrono::steady_clock::now() > deadline) return false;
            usleep(1000);
        }
        return true;
    }

    testsupport::GameRun game{"oru_unattended"};
    std::string program, runDir;
};

// From the first moment the program catches the signal to the front end, a
// close is never lost: each start ends with 0, not killed and not hanging.
TEST_F(OruUnattended, ASigtermAtAnyMomentOfStartUpEndsTheGameWithZero) {
    struct Case {
        int delayMs;     // after the signal is caught
        bool fastStart;  // without: the start-up pictures' waits, which pump messages
    } cases[] = {{0, true}, {5, true}, {40, true}, {150, true}, {400, true}, {100, false}, {1500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("SIGTERM " + std::to_string(c.delayMs) + " ms after it is caught" +
                     (c.fastStart ? "" : ", with the start-up waits"));
        testsupport::ChildOptions options = Headless();
        if (!c.fastStart) options.unsetEnv.push_back("ORU_FAST_START");
        testsupport::Child child;
        ASSERT_TRUE(child.Start(program, {}, options)) << program;
        ASSERT_TRUE(WaitUntilCaught(child)) << child.Errors();
        usleep((useconds_t)c.delayMs * 1000);
        child.Signal(SIGTERM);
        testsupport::ChildResult end = child.Wait(60s);
        EXPECT_FALSE(end.timedOut) << end.err;
        EXPECT_EQ(end.signal, 0) << end.err;
        EXPECT_EQ(end.exitCode, 0) << end.err;
        EXPECT_EQ(end.err.find("Not ready for new state"), std::string::npos) << end.err;
    }
}

// The main states are written to standard error only when asked for.
TEST_F(OruUnattended, MainStatesStayOffTheConsoleUnlessAskedFor) {
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "ORU_TRACE_STATES=1" : "ORU_TRACE_STATES unset");
        testsupport::ChildOptions options = Headless();
        if (!asked) options.unsetEnv.push_back("ORU_TRACE_STATES");
        testsupport::Child child;
        ASSERT_TRUE(child.Start(program, {}, options)) << program;
        // Unasked, a few seconds take a fast start well past the front end.
        bool seen = child.WaitForErrors("main state 2\n", asked ? 30s : 4s);
        child.Signal(SIGTERM);
        testsupport::ChildResult end = child.Wait(60s);
        EXPECT_EQ(end.exitCode, 0) << end.err;
        EXPECT_EQ(seen, asked) << end.err;
        if (!asked) {
            EXPECT_EQ(end.err.find("main state"), std::string::npos) << end.err;
        }
    }
}

TEST_F(OruUnattended, WithoutADisplayItSaysWhatToSet) {
    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "ORU_HEADLESS", "ORU_DIALOG_DEFAULTS", "SDL_VIDEODRIVER"};
    testsupport::ChildResult end = testsupport::RunProgram(program, {}, options, 60s);
    EXPECT_EQ(end.exitCode, 1) << end.err;
    EXPECT_NE(end.err.find("Unable to find compatible D3D Device"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("set DISPLAY"), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("ORU_HEADLESS=1"), std::string::npos) << end.err;
}

TEST_F(OruUnattended, AMissingDataFolderIsReportedAndEndsWithOne) {
    testsupport::ChildOptions options = Headless();
    std::string missing = game / "no such folder";
    options.setEnv.push_back({"ORU_DATA", missing});
    testsupport::ChildResult end = testsupport::RunProgram(program, {}, options, 60s);
    EXPECT_EQ(end.exitCode, 1) << end.err;
    EXPECT_NE(end.err.find("ORU_DATA cannot be entered: " + missing), std::string::npos) << end.err;
    EXPECT_EQ(end.err.find("main state"), std::string::npos) << end.err;
}

// Data that fails to load is said on standard error and in errors.txt, once
// per file; a table the start-up cannot run without ends it with 1, named.
// Without a picture, a font sheet, the text table or the font materials the
// game goes on to the front end, having said which file it lacks.
TEST_F(OruUnattended, MissingDataIsReportedOncePerFile) {
    struct Case {
        const char* file;  // removed from the data folder
        bool needed;       // start-up cannot go on without it
        const char* says;  // the one line about it, on standard error and in the log
        bool onlyLine;     // no other line names the file
    } cases[] = {
        {"objdef.tab", true, nullptr, false},
        {"textures/interface/FE_LOGO_ALPHA.tga", false,
         "Unable to load texture from file textures\\interface\\FE_LOGO_ALPHA.tga", true},
        {"textures/interface/font_Arial12.tga", false, "Unable to load font texture interface\\font_Arial12.tga", true},
        {"globaltext.txt", false, "Unable to read the text table globaltext.txt", true},
        {"materials/FontMaterials.rmt", false, "BaseFontMaterial not found in materials\\FontMaterials.rmt", true},
    };
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::GameRun run{"oru_missing"};
        std::string why;
        ASSERT_TRUE(run.LayOut(runDir, &why)) << why;
        ASSERT_EQ(unlink((run.Data() + "/" + c.file).c_str()), 0) << "the demo data set lacks " << c.file;
        testsupport::ChildOptions options = run.Options();
        options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}});
        testsupport::ChildResult end;
        if (c.needed) {
            end = testsupport::RunProgram(program, {}, options, 60s);
            EXPECT_EQ(end.exitCode, 1) << end.err;
        } else {
            testsupport::Child child;
            ASSERT_TRUE(child.Start(program, {}, options)) << program;
            EXPECT_TRUE(child.WaitForErrors("front end drawn\n", 60s)) << child.Errors();
            child.Signal(SIGTERM);
            end = child.Wait(60s);
            EXPECT_EQ(end.exitCode, 0) << end.err;
        }
        // The name as the program spells it: the last part of the path.
        std::string name = c.file;
        name = name.substr(name.rfind('/') + 1);
        std::ifstream logFile(run.Data() + "/errors.txt");
        std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        EXPECT_GE(count(end.err, name), 1u) << end.err;
        EXPECT_GE(count(log, name), 1u) << log;
        if (c.says) {
            EXPECT_EQ(count(end.err, c.says), 1u) << end.err;
            EXPECT_EQ(count(log, c.says), 1u) << log;
        }
        if (c.onlyLine) {
            EXPECT_EQ(count(end.err, name), 1u) << end.err;
            EXPECT_EQ(count(log, name), 1u) << log;
        }
    }
}

// A second start leaves the running game alone, brings it to the front and
// says so in one line.
TEST_F(OruUnattended, ASecondStartSaysTheRunningGameWasBroughtToTheFront) {
    testsupport::Child first;
    ASSERT_TRUE(first.Start(program, {}, Headless())) << program;
    ASSERT_TRUE(first.WaitForErrors("main state 2\n", 60s)) << first.Errors();
    testsupport::ChildResult second = testsupport::RunProgram(program, {}, Headless(), 60s);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::string line = "is already running; it was brought to the front\n";
    size_t at = second.err.find(line);
    EXPECT_NE(at, std::string::npos) << second.err;
    EXPECT_EQ(second.err.find(line, at + 1), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("main state"), std::string::npos) << second.err;
    EXPECT_TRUE(first.Running());
    first.Signal(SIGTERM);
    testsupport::ChildResult end = first.Wait(60s);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_EQ(end.err.find("already running"), std::string::npos) << end.err;
}

// Without the dialog module a dialog on the display cannot be shown: the game
// says so in one line on standard error, the first start's video dialog
// answers with its default button, and the game goes on to the front end.
// The module is made unloadable as on a machine that lacks its toolkit: a
// library it needs is found first, by its name, in a folder of broken ones.
TEST_F(OruUnattended, WithoutTheDialogModuleDialogsAnswerWithTheirDefaults) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    std::string module = runDir + "/" + WINDLG_MODULE_FILE;
    testsupport::ChildResult needs = testsupport::RunProgram("ldd", {module});
    ASSERT_EQ(needs.exitCode, 0) << needs.err;
    size_t at = needs.out.find("libwx_");
    ASSERT_NE(at, std::string::npos) << needs.out;
    std::string library = needs.out.substr(at, needs.out.find_first_of(" \t\n", at) - at);
    std::string broken = game / "broken";
    ASSERT_TRUE(std::filesystem::create_directory(broken));
    std::ofstream(broken + "/" + library).close();  // empty: no library
    const char* path = getenv("LD_LIBRARY_PATH");

    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER", "ORU_DIALOG_DEFAULTS"};
    options.setEnv.push_back({"LD_LIBRARY_PATH", broken + (path && *path ? ":" + std::string(path) : "")});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    bool reached = child.WaitForErrors("main state 2\n", 60s);
    child.Signal(SIGTERM);
    testsupport::ChildResult end = child.Wait(60s);
    EXPECT_TRUE(reached) << end.err;
    EXPECT_EQ(end.exitCode, 0) << end.err;
    const std::string line = "dialogs: the dialog module cannot be loaded";
    size_t said = end.err.find(line);
    ASSERT_NE(said, std::string::npos) << end.err;
    EXPECT_EQ(end.err.find(line, said + 1), std::string::npos) << "said once: " << end.err;
    EXPECT_NE(end.err.find(library, said), std::string::npos) << "with the reason: " << end.err;
    EXPECT_NE(end.err.find("dialogs answer with their default buttons"), std::string::npos) << end.err;
}

// The first start shows the video dialog; a SIGTERM while it waits for an
// answer cancels it, and the game ends with 0 saying why.
TEST_F(OruUnattended, ASigtermCancelsTheVideoDialogAndTheGameEnds) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER", "ORU_DIALOG_DEFAULTS"};
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    bool shown = false;
    for (int i = 0; i < 300 && !shown && child.Running(); i++) {
        shown = testsupport::RunProgram("xdotool", {"search", "--name", "^Video Settings$"}).exitCode == 0;
        if (!shown) usleep(100 * 1000);
    }
    ASSERT_TRUE(shown) << child.Errors();
    child.Signal(SIGTERM);
    testsupport::ChildResult end = child.Wait(30s);
    EXPECT_FALSE(end.timedOut) << end.err;
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_NE(end.err.find("video settings were cancelled"), std::string::npos) << end.err;
}

}  // namespace
