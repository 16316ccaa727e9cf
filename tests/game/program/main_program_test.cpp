// The program from start to end, in child processes: the order of start-up,
// shutdown exactly once by every path, and the exit codes. The children are
// this test program started again with ORU_CHILD_SCENARIO naming what to do;
// each runs headless in a folder of its own (data, settings, instance lock).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/program/main.h"
#include "game/program/startup.h"
#include "game/sim/aifunc.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winsysparam.h"
#include "shared/core/error.h"
#include "shared/core/shutdown.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// ---------------------------------------------------------------- the child side

const char* Scenario(void) {
    const char* s = getenv("ORU_CHILD_SCENARIO");
    return s ? s : "";
}

void WriteTrace(void) {
    FILE* f = fopen("trace.txt", "w");
    if (!f) return;
    for (int i = 0; i < main_GetTraceCount(); i++) fprintf(f, "%s\n", main_GetTrace(i));
    fclose(f);
}

// The first unit-command serial this start left; the simulation draws it first.
void WriteSerial(void) {
    if (FILE* f = fopen("serial.txt", "w")) {
        fprintf(f, "%d", (int)aifunc_GetNextCommandID());
        fclose(f);
    }
}

int registrations;
void CountRegistrations(const char* kind, const char*) { registrations += strcmp(kind, "register") == 0; }

void NoteShutdown(void) {
    FILE* f = fopen("shutdown.txt", "a");
    if (f) {
        fputs("ran\n", f);
        fclose(f);
    }
}

// Waits (on its own thread) for the front end, says so in "ready", and
// optionally posts the close as a SIGTERM would.
void WatchForFrontEnd(bool closeWhenThere) {
    std::thread([closeWhenThere] {
        for (int i = 0; i < 3000 && main_GetState() != MAIN_STATE_FRONTEND; i++) usleep(10 * 1000);
        FILE* f = fopen("ready", "w");
        if (f) fclose(f);
        if (closeWhenThere) kill(getpid(), SIGTERM);
    }).detach();
}

void Cancel(HWND dialog, int, void*) { windlg_UserClick(GetDlgItem(dialog, IDCANCEL)); }

TEST(MainChild, Run) {
    std::string scenario = Scenario();
    if (scenario.empty()) GTEST_SKIP() << "only run as a child";
    char line[] = "";
    if (scenario == "close" || scenario == "wait") {
        WatchForFrontEnd(scenario == "close");
        int rc = WinMain(nullptr, nullptr, line, 1);
        WriteTrace();
        WriteSerial();
        _exit(rc);
    }
    if (scenario == "simrun") {
        // What the simulation runner starts, from the same table; the list
        // holds each registered shutdown once.
        error_Init(nullptr, nullptr, nullptr, 0, "simrun");
        startup_SetTrace(CountRegistrations);
        int started = startup_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME);
        WriteSerial();
        _exit(started && shutdown_GetCount() == registrations ? 0 : 25);
    }
    if (scenario == "second") {
        int rc = WinMain(nullptr, nullptr, line, 1);
        WriteTrace();
        _exit(rc + 10);  // 10: returned without starting
    }
    if (scenario == "cancel") {
        windlg_SetDriver(Cancel, nullptr);
        int rc = WinMain(nullptr, nullptr, line, 1);
        WriteTrace();
        _exit(rc);
    }
    STICKYKEYS keys = {sizeof(STICKYKEYS), SKF_STICKYKEYSON | SKF_AVAILABLE | SKF_HOTKEYACTIVE};
    SystemParametersInfo(SPI_SETSTICKYKEYS, sizeof(keys), &keys, 0);
    if (!main_Init(nullptr, line)) _exit(20);
    SystemParametersInfo(SPI_GETSTICKYKEYS, sizeof(keys), &keys, 0);
    DWORD whileRunning = keys.dwFlags;
    shutdown_Register(NoteShutdown);
    if (scenario == "quit") {
        main_StartClock();
        while (main_GetState() != MAIN_STATE_FRONTEND && main_PumpFrame()) usleep(5000);
        main_RequestQuit();
        while (main_PumpFrame()) usleep(5000);
        main_Shutdown();  // a second call does nothing
        WriteTrace();
        SystemParametersInfo(SPI_GETSTICKYKEYS, sizeof(keys), &keys, 0);
        if (FILE* f = fopen("sticky.txt", "w")) {
            fprintf(f, "%u %u", whileRunning, keys.dwFlags);
            fclose(f);
        }
        _exit(main_GetState() == MAIN_STATE_QUIT ? 0 : 21);
    }
    if (scenario == "fatal") {
        error_Report("main_program_test.cpp", 1, 1, "a fatal test report", nullptr, 0, 0);
        _exit(22);  // never reached: the quit callback ends the process
    }
    if (scenario == "crash") {
        static volatile uintptr_t badAddress = 8;
        main_RunGuarded([](void*) { *(volatile int*)badAddress = 1; }, nullptr);
        _exit(23);
    }
    _exit(24);
}

// ---------------------------------------------------------------- the parent side

class MainProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/oru_main_XXXXXX";
        folder = mkdtemp(pattern);
        mkdir((folder + "/rt").c_str(), 0700);
        mkdir((folder + "/cfg").c_str(), 0700);
        // The demo data set: the program reads its texts, descriptions and tables at start-up.
        std::string copy = "cp -R '" ORU_SOURCE_DIR "/data/.' '" + folder + "/'";
        ASSERT_EQ(system(copy.c_str()), 0);
    }
    void TearDown() override {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::string rm = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
    pid_t Start(const char* scenario, const std::string& dir) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(30);
            setenv("ORU_CHILD_SCENARIO", scenario, 1);
            setenv("ORU_HEADLESS", "1", 1);
            setenv("ORU_FAST_START", "1", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("ORU_DATA", dir.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (folder + "/rt").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (folder + "/cfg").c_str(), 1);
            if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(32);
            execl("/proc/self/exe", "test_program", "--gtest_filter=MainChild.Run", (char*)nullptr);
            _exit(31);
        }
        running.push_back(pid);
        return pid;
    }
    // The child's exit code, or -1 when it was killed or took longer than a minute.
    int Wait(pid_t pid) {
        int status = 0;
        for (int i = 0; i < 6000; i++) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                running.erase(std::find(running.begin(), running.end(), pid));
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10 * 1000);
        }
        return -1;
    }
    int Run(const char* scenario) { return Wait(Start(scenario, folder)); }
    std::string Trace() { return ReadFile(folder + "/trace.txt"); }
    std::string folder;
    std::vector<pid_t> running;
};

std::vector<std::string> Entries(const std::string& trace, const std::string& kind) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(kind + ":", 0) == 0) out.push_back(line.substr(kind.size() + 1));
    return out;
}

TEST_F(MainProgram, StartsInOrderAndAPostedCloseEndsItWithCodeZero) {
    ASSERT_EQ(Run("close"), 0);
    std::string trace = Trace();
    // The start-up table's order, every step of it.
    EXPECT_EQ(Entries(trace, "step"),
              (std::vector<std::string>{"cmdline", "folder", "version", "stickykeys", "registry", "window", "random", "error", "timers",
                                        "shutdown", "mem", "file", "profiles", "cpuspeed", "options", "config", "archives", "text",
                                        "descriptions", "profilenames", "binfile", "console", "objdef", "upgrade", "buildtree", "profiler",
                                        "sound", "d3d", "fullscreen", "texturemgr", "materiallist", "animcontrol", "modelmgr", "primitive",
                                        "fonts", "visuals", "particle", "rwin", "logomovie", "gblock", "aifunc", "blacklogo", "dcbs",
                                        "dsock", "teammgr", "teamcolours", "campaign", "server", "p2p", "c3", "portrait", "player",
                                        "bmsload", "mission", "exp", "spells", "equipment", "combattables", "modeldata", "formation",
                                        "rebase", "frontend", "intromovie", "splash", "lobbyicons", "sysmsg", "tarn", "attrib",
                                        "removaldelay", "frontendrequest"}));
    // Each shutdown is registered once, right after its step; sockets only where they start.
    std::vector<std::string> registered = Entries(trace, "register");
    registered.erase(std::remove(registered.begin(), registered.end(), "dsock"), registered.end());
    EXPECT_EQ(registered,
              (std::vector<std::string>{"mem", "file", "profiles", "options", "config", "archives", "text", "descriptions", "binfile",
                                        "console", "objdef", "upgrade", "buildtree", "profiler", "d3d", "texturemgr", "materiallist",
                                        "animcontrol", "modelmgr", "primitive", "fonts", "visuals", "particle", "rwin", "gblock", "aifunc",
                                        "dcbs", "teammgr", "campaign", "server", "p2p", "c3", "portrait", "player", "bmsload", "mission",
                                        "exp", "spells", "equipment", "combattables", "modeldata", "frontend", "lobbyicons", "sysmsg",
                                        "tarn", "attrib"}));
    EXPECT_EQ(CountOf(trace, "shutdown:begin"), 1);
    EXPECT_EQ(CountOf(trace, "shutdown:end"), 1);
    EXPECT_EQ(CountOf(ReadFile(folder + "/errors.txt"), "Error - "), 0);
    // The video configuration was written back at shutdown.
    std::string settings = ReadFile(folder + "/cfg/oru/settings.txt");
    EXPECT_NE(settings.find("\"VideoMode\""), std::string::npos);
    EXPECT_NE(settings.find("dword \"FullScreen\" 1"), std::string::npos);
}

TEST_F(MainProgram, TheGameAndTheSimulationRunnerStartTheCommandSerialAlike) {
    ASSERT_EQ(Run("close"), 0);
    std::string game = ReadFile(folder + "/serial.txt");
    ASSERT_EQ(Run("simrun"), 0) << "the runner's groups started, each shutdown registered once";
    EXPECT_EQ(ReadFile(folder + "/serial.txt"), game);
    EXPECT_EQ(game, "1");
}

TEST_F(MainProgram, TheQuitStateShutsDownOnceAndEndsTheLoop) {
    ASSERT_EQ(Run("quit"), 0);
    EXPECT_EQ(ReadFile(folder + "/shutdown.txt"), "ran\n");
    EXPECT_EQ(CountOf(Trace(), "shutdown:begin"), 1);
    // StickyKeys are off while the game runs and given back without their on bit.
    EXPECT_EQ(ReadFile(folder + "/sticky.txt"), "0 6");
}

TEST_F(MainProgram, AFatalReportShutsDownOnceAndExitsWithOne) {
    ASSERT_EQ(Run("fatal"), 1);
    EXPECT_EQ(ReadFile(folder + "/shutdown.txt"), "ran\n");
    EXPECT_NE(ReadFile(folder + "/errors.txt").find("Error - a fatal test report"), std::string::npos);
}

TEST_F(MainProgram, ACrashWritesTheReportShutsDownOnceAndExitsWithOne) {
    ASSERT_EQ(Run("crash"), 1);
    EXPECT_EQ(ReadFile(folder + "/shutdown.txt"), "ran\n");
    std::string report = ReadFile(folder + "/exception.txt");
    EXPECT_NE(report.find("MainData\n  State    1\n"), std::string::npos) << report.substr(0, 400);
}

TEST_F(MainProgram, AFailedStartUpShutsDownOnceAndExitsWithOne) {
    ASSERT_EQ(Run("cancel"), 1);
    std::string trace = Trace();
    EXPECT_EQ(CountOf(trace, "shutdown:begin"), 1);
    EXPECT_EQ(Entries(trace, "step").back(), "config");
}

TEST_F(MainProgram, ASecondInstanceExitsWithZeroWithoutStarting) {
    pid_t first = Start("wait", folder);
    for (int i = 0; i < 3000 && access((folder + "/ready").c_str(), F_OK) != 0; i++) usleep(10 * 1000);
    ASSERT_EQ(access((folder + "/ready").c_str(), F_OK), 0);
    std::string second = folder + "/second";
    mkdir(second.c_str(), 0700);
    EXPECT_EQ(Wait(Start("second", second)), 10);
    EXPECT_EQ(ReadFile(second + "/trace.txt"), "") << "no start-up step ran";
    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 0);
}

}  // namespace
