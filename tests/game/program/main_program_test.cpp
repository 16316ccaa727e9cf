// The program from start to end, in child processes: the order of start-up,
// shutdown exactly once by every path, and the exit codes. The children are
// this test program started again with ORU_CHILD_SCENARIO naming what to do;
// each runs headless in a folder of its own (data, settings, instance lock).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/program/startup.h"
#include "game/sim/aifunc.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winsysparam.h"
#include "shared/core/error.h"
#include "shared/core/shutdown.h"
#include "support/child_process.h"
#include "support/child_test.h"
#include "support/temp_folder.h"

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

// A wait on a condition variable of a static object, as the window layer's
// idle wait is: exit() would destroy it while the crashed wait still holds it.
struct StaticWait {
    std::mutex lock;
    std::condition_variable wake;
    bool waiting = false;
};
StaticWait staticWait;

void WaitForEver(void*) {
    std::unique_lock<std::mutex> guard(staticWait.lock);
    staticWait.waiting = true;
    staticWait.wake.wait(guard, [] { return false; });
}

// Sends the thread a fault once it waits (it has let go of the lock then).
void FaultWhenWaiting(pthread_t waiter) {
    std::thread([waiter] {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(staticWait.lock);
                if (staticWait.waiting) break;
            }
            usleep(1000);
        }
        pthread_kill(waiter, SIGSEGV);
    }).detach();
}

// The child's body: the test program started again by the tests below.
void MainChildRun() {
    std::string scenario = Scenario();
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
    if (scenario == "crashaway") {
        // Another folder is current, as the archives' is while they open.
        std::filesystem::create_directory("away");
        if (chdir("away") != 0) _exit(26);
        static volatile uintptr_t badAddress = 8;
        main_RunGuarded([](void*) { *(volatile int*)badAddress = 1; }, nullptr);
        _exit(23);
    }
    if (scenario == "crashwaiting") {
        FaultWhenWaiting(pthread_self());
        main_RunGuarded(WaitForEver, nullptr);
        _exit(23);
    }
    _exit(24);
}
const bool mainChildRegistered =
    testsupport::RegisterChildTest("MainChild", "Run", "ORU_CHILD_SCENARIO", __FILE__, __LINE__, MainChildRun);

// ---------------------------------------------------------------- the parent side

class MainProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"/rt", "/cfg"}) {
            std::filesystem::create_directory(folder + sub);
            std::filesystem::permissions(folder + sub, std::filesystem::perms::owner_all);
        }
        // The demo data set: the program reads its texts, descriptions and tables at start-up.
        std::filesystem::copy(ORU_SOURCE_DIR "/data", folder, std::filesystem::copy_options::recursive);
        // The menu scene behind the front end places models, which the build makes:
        // without any a scene model ends the start as a broken install would.
        const std::filesystem::path run = testsupport::BuildFolder() / "run";
        for (const char* built : {"models", "animations", "materials", "modeldatabindings.tab", "modelattachments.tab",
                                  "animationlookup.tab"})
            if (std::filesystem::exists(run / built))
                std::filesystem::copy(
                    run / built, std::filesystem::path(folder) / built,
                    std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    // Starts this test program again, running the scenario in the folder.
    bool Start(testsupport::Child& child, const char* scenario, const std::string& dir) {
        testsupport::ChildOptions options;
        options.folder = dir;
        options.setEnv = {
            {"ORU_CHILD_SCENARIO", scenario},    {"ORU_HEADLESS", "1"}, {"ORU_FAST_START", "1"},
            {"SDL_AUDIODRIVER", "dummy"},        {"ORU_DATA", dir},     {"XDG_RUNTIME_DIR", folder + "/rt"},
            {"XDG_CONFIG_HOME", folder + "/cfg"}};
        return child.Start("/proc/self/exe", {"--gtest_filter=MainChild.Run"}, options);
    }
    // The child's exit code, or -1 when it was killed or took longer than a minute.
    static int Wait(testsupport::Child& child) { return child.Wait(std::chrono::minutes(1)).exitCode; }
    int Run(const char* scenario) {
        testsupport::Child child;
        return Start(child, scenario, folder) ? Wait(child) : -1;
    }
    std::string Trace() { return ReadFile(folder + "/trace.txt"); }
    testsupport::TempFolder temp{"oru_main"};
    std::string folder = temp.String();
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
    // A list this long is kept in columns by hand.
    // clang-format off
    EXPECT_EQ(Entries(trace, "step"),
              (std::vector<std::string>{
                  "cmdline",      "folder",          "version",   "stickykeys",  "registry",     "window",
                  "random",       "error", "imports", "timers",    "shutdown",    "mem",          "file",
                  "profiles",     "cpuspeed",        "options",   "config",      "archives",     "text",
                  "descriptions", "profilenames",    "binfile",   "console",     "objdef",       "upgrade",
                  "buildtree",    "profiler",        "sound",     "d3d",         "fullscreen",   "texturemgr",
                  "materiallist", "animcontrol",     "modelmgr",  "primitive",   "fonts",        "gamemsg",
                  "visuals",      "lightmgr",        "scene",     "fog",         "fowtex",       "particle",
                  "rwin",         "logomovie",       "gblock",    "objectdraw",  "aifunc",       "blacklogo",    "dcbs",
                  "biastar",      "regionmap",       "dsock",     "teammgr",     "teamcolours",  "campaign",
                  "server",       "p2p",             "c3",        "groupmgr",    "portrait",     "player",
                  "bmsload",      "mission",         "exp",       "spells",      "equipment",    "combattables",
                  "combat",       "modeldata",       "fow",       "formation",   "rebase",       "bmslist",      "frontend",
                  "intromovie",   "splash",          "lobbyicons", "sysmsg",     "tarn",         "attrib",
                  "threatratings", "removaldelay",   "frontendrequest"}));
    // clang-format on
    // Each shutdown is registered once, right after its step; sockets only where they start.
    std::vector<std::string> registered = Entries(trace, "register");
    registered.erase(std::remove(registered.begin(), registered.end(), "dsock"), registered.end());
    EXPECT_EQ(registered, (std::vector<std::string>{
                              "mem",          "file",         "profiles", "options",      "config",       "archives",
                              "text",         "descriptions", "binfile",  "console",      "objdef",       "upgrade",
                              "buildtree",    "profiler",     "d3d",      "texturemgr",   "materiallist", "animcontrol",
                              "modelmgr",     "primitive",    "fonts",    "gamemsg",      "visuals",      "lightmgr",
                              "scene",        "fog",          "fowtex",   "particle",     "rwin",         "gblock",
                              "objectdraw",   "aifunc",       "dcbs",     "biastar",      "regionmap",    "teammgr",
                              "campaign",     "server",       "p2p",      "c3",           "groupmgr",     "portrait",
                              "player",       "bmsload",      "mission",  "exp",          "spells",       "equipment",
                              "combattables", "modeldata",    "fow",      "bmslist",      "frontend",     "lobbyicons",
                              "sysmsg",       "tarn",         "attrib",   "threatratings"}));
    EXPECT_EQ(CountOf(trace, "shutdown:begin"), 1);
    EXPECT_EQ(CountOf(trace, "shutdown:end"), 1);
    EXPECT_EQ(CountOf(ReadFile(folder + "/errors.txt"), "Error - "), 0);
    // The settings were written back at shutdown, but a headless run (this
    // one) leaves the video choice to a run with a display.
    std::string settings = ReadFile(folder + "/cfg/oru/settings.txt");
    EXPECT_NE(settings.find("\"Gamma\""), std::string::npos);
    EXPECT_EQ(settings.find("\"VideoMode\""), std::string::npos);
    EXPECT_EQ(settings.find("\"FullScreen\""), std::string::npos);
    EXPECT_EQ(settings.find("Null renderer"), std::string::npos);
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

TEST_F(MainProgram, ACrashWhileAnotherFolderIsCurrentReportsInTheDataFolder) {
    ASSERT_EQ(Run("crashaway"), 1);
    EXPECT_NE(ReadFile(folder + "/exception.txt").find("MainData\n"), std::string::npos);
    EXPECT_NE(ReadFile(folder + "/errors.txt").find("Exception information written to " + folder + "/exception.txt"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder + "/away/exception.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/away/errors.txt"));
}

TEST_F(MainProgram, ACrashInsideAWaitExitsWithOneInsteadOfHanging) {
    // -1: the child hung (and was killed) or ended by the signal.
    ASSERT_EQ(Run("crashwaiting"), 1);
    EXPECT_EQ(ReadFile(folder + "/shutdown.txt"), "ran\n");
    EXPECT_NE(ReadFile(folder + "/exception.txt").find("MainData\n"), std::string::npos);
}

TEST_F(MainProgram, AFailedStartUpShutsDownOnceAndExitsWithOne) {
    ASSERT_EQ(Run("cancel"), 1);
    std::string trace = Trace();
    EXPECT_EQ(CountOf(trace, "shutdown:begin"), 1);
    EXPECT_EQ(Entries(trace, "step").back(), "config");
}

TEST_F(MainProgram, ASecondInstanceExitsWithZeroWithoutStarting) {
    testsupport::Child first, other;
    ASSERT_TRUE(Start(first, "wait", folder));
    for (int i = 0; i < 3000 && access((folder + "/ready").c_str(), F_OK) != 0; i++) usleep(10 * 1000);
    ASSERT_EQ(access((folder + "/ready").c_str(), F_OK), 0);
    std::string second = folder + "/second";
    std::filesystem::create_directory(second);
    std::filesystem::permissions(second, std::filesystem::perms::owner_all);
    ASSERT_TRUE(Start(other, "second", second));
    EXPECT_EQ(Wait(other), 10);
    EXPECT_EQ(ReadFile(second + "/trace.txt"), "") << "no start-up step ran";
    first.Signal(SIGTERM);
    EXPECT_EQ(Wait(first), 0);
}

}  // namespace
