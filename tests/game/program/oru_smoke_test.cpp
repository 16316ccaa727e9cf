// The game program itself, started as a player would start it from the
// runnable folder: it reaches the front end, a SIGTERM (which posts a close to
// the game window) ends it with code 0, and its error log holds no error.
// CTest runs these with ORU_EXE and ORU_RUN_DIR set; without them they skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/xvfb.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OruSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        const char* exe = getenv("ORU_EXE");
        const char* run = getenv("ORU_RUN_DIR");
        if (!exe || !*exe || !run || !*run) GTEST_SKIP() << "started by CTest with ORU_EXE and ORU_RUN_DIR";
        program = exe;
        char pattern[] = "/tmp/oru_smoke_XXXXXX";
        folder = mkdtemp(pattern);
        data = folder + "/data";
        // The demo data set as the build laid it out, without the programs.
        std::string copy = "mkdir -p '" + data + "' '" + folder + "/rt' '" + folder + "/cfg' && cp -R '" +
                           std::string(run) + "/.' '" + data + "/' && rm -f '" + data + "/ORU' '" + data + "/tlmpack'";
        ASSERT_EQ(system(copy.c_str()), 0);
        chmod((folder + "/rt").c_str(), 0700);
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        if (!folder.empty()) {
            std::string rm = "rm -rf '" + folder + "'";
            EXPECT_EQ(system(rm.c_str()), 0);
        }
    }

    // Starts the program with its console output in a file.
    void Start(bool headless) {
        child = fork();
        if (child == 0) {
            if (headless) {
                setenv("ORU_HEADLESS", "1", 1);
                setenv("SDL_VIDEODRIVER", "dummy", 1);
            } else {
                unsetenv("ORU_HEADLESS");
                unsetenv("SDL_VIDEODRIVER");
                setenv("ORU_DIALOG_DEFAULTS", "1", 1);
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("ORU_FAST_START", "1", 1);
            setenv("ORU_DATA", data.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (folder + "/rt").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (folder + "/cfg").c_str(), 1);
            if (!freopen((folder + "/console.txt").c_str(), "w", stderr)) _exit(126);
            execl(program.c_str(), "ORU", (char*)nullptr);
            _exit(127);
        }
        ASSERT_GT(child, 0);
    }
    // Waits until the console shows the front-end state.
    bool WaitForFrontEnd() {
        for (int i = 0; i < 3000; i++) {
            if (ReadFile(folder + "/console.txt").find("main state 2\n") != std::string::npos) return true;
            int status;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return false;
            }
            usleep(10 * 1000);
        }
        return false;
    }
    int Stop() {
        kill(child, SIGTERM);
        int status = 0;
        for (int i = 0; i < 3000; i++) {
            if (waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10 * 1000);
        }
        return -1;
    }
    void ExpectCleanEnd(int code) {
        EXPECT_EQ(code, 0);
        std::string console = ReadFile(folder + "/console.txt");
        EXPECT_NE(console.find("main state 7\n"), std::string::npos) << console;
        EXPECT_EQ(ReadFile(data + "/errors.txt").find("Error - "), std::string::npos);
    }

    std::string program, folder, data;
    pid_t child = 0;
};

TEST_F(OruSmoke, Headless) {
    Start(true);
    ASSERT_TRUE(WaitForFrontEnd()) << ReadFile(folder + "/console.txt");
    ExpectCleanEnd(Stop());
}

TEST_F(OruSmoke, RealWindow) {
    const char* given = getenv("DISPLAY");
    bool ownServer = !given || !*given;
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    Start(false);
    ASSERT_TRUE(WaitForFrontEnd()) << ReadFile(folder + "/console.txt");
    usleep(500 * 1000);  // a few drawn frames
    // The game window is on the screen under its title.
    std::string windows = folder + "/windows.txt";
    EXPECT_EQ(system(("xdotool search --name 'Kests of Dunmarrow v1.0.4' > '" + windows + "'").c_str()), 0);
    EXPECT_FALSE(ReadFile(windows).empty());
    std::string shot = folder + "/screen.png";
    std::string take = "xwd -root -silent | convert xwd:- '" + shot + "'";
    ASSERT_EQ(system(take.c_str()), 0);
    std::string size = folder + "/size.txt";
    ASSERT_EQ(system(("identify -format '%wx%h' '" + shot + "' > '" + size + "'").c_str()), 0);
    if (ownServer) {
        EXPECT_EQ(ReadFile(size), "800x600");
    }
    if (const char* keep = getenv("ORU_SCREENSHOT_DIR"); keep && *keep) {
        EXPECT_EQ(system(("cp '" + shot + "' '" + keep + "/oru_smoke.png'").c_str()), 0);
    }
    ExpectCleanEnd(Stop());
}

}  // namespace
