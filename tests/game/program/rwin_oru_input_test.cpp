// Real input through the toolkit: the game program runs in an X window, a
// mouse click is sent to that window through the X test extension (xdotool),
// and the program's input trace shows the toolkit's root window receiving the
// press and the release. The program is ORU_EXE, or the one the build put in
// run/ next to the tests folder; without either the test skips.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/xvfb.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FindProgram(std::string* runDir) {
    const char* exe = getenv("ORU_EXE");
    const char* run = getenv("ORU_RUN_DIR");
    if (exe && *exe && run && *run) {
        *runDir = run;
        return exe;
    }
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return "";
    self[n] = 0;
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));      // .../tests
    dir = dir.substr(0, dir.rfind('/')) + "/run";
    if (access((dir + "/ORU").c_str(), X_OK) != 0) return "";
    *runDir = dir;
    return dir + "/ORU";
}

class RWinRealInput : public ::testing::Test {
protected:
    void SetUp() override {
        program = FindProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        char pattern[] = "/tmp/rwin_input_XXXXXX";
        folder = mkdtemp(pattern);
        data = folder + "/data";
        std::string copy = "mkdir -p '" + data + "' '" + folder + "/rt' '" + folder + "/cfg' && cp -R '" + runDir +
                           "/.' '" + data + "/' && rm -f '" + data + "/ORU' '" + data + "/tlmpack'";
        ASSERT_EQ(system(copy.c_str()), 0);
        chmod((folder + "/rt").c_str(), 0700);
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (!folder.empty()) {
            EXPECT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
        }
    }
    bool WaitFor(const std::string& text, int tenthsOfSeconds) {
        for (int i = 0; i < tenthsOfSeconds * 10; i++) {
            if (ReadAll(folder + "/console.txt").find(text) != std::string::npos) return true;
            int status;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return false;
            }
            usleep(10 * 1000);
        }
        return false;
    }

    std::string program, runDir, folder, data;
    pid_t child = 0;
};

TEST_F(RWinRealInput, AClickOnTheGameWindowArrivesAtTheRootWindow) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    child = fork();
    if (child == 0) {
        unsetenv("ORU_HEADLESS");
        unsetenv("SDL_VIDEODRIVER");
        setenv("ORU_DIALOG_DEFAULTS", "1", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ORU_FAST_START", "1", 1);
        setenv("ORU_TRACE_INPUT", "1", 1);
        setenv("ORU_DATA", data.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder + "/rt").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/cfg").c_str(), 1);
        if (!freopen((folder + "/console.txt").c_str(), "w", stderr)) _exit(126);
        execl(program.c_str(), "ORU", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitFor("main state 2\n", 300)) << ReadAll(folder + "/console.txt");
    usleep(300 * 1000);

    // Press and release the left button over the game window, by its title.
    std::string ids = folder + "/ids.txt";
    ASSERT_EQ(system(("xdotool search --name 'Kests of Dunmarrow' > '" + ids + "'").c_str()), 0);
    std::string window = ReadAll(ids);
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    std::string click = "xdotool mousemove --window " + window + " 123 87 click 1";
    ASSERT_EQ(system(click.c_str()), 0);

    // The press and the release reach the root (record 0), which covers the
    // whole client area in the front end, at the point clicked.
    bool down = WaitFor("rwin: message 105 to window 0 ", 100);
    bool up = WaitFor("rwin: message 106 to window 0 ", 100);
    std::string console = ReadAll(folder + "/console.txt");
    EXPECT_TRUE(down) << console;
    EXPECT_TRUE(up) << console;
    EXPECT_NE(console.find("rwin: message 105 to window 0 (id 0) at 123,87"), std::string::npos) << console;

    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 3000 && waitpid(child, &status, WNOHANG) != child; i++) usleep(10 * 1000);
    child = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
