/*
 * Checks the error reporter from the outside: reports go in through error_Report or the REPORT
 * macros, and the tests look at the return value, the log file and the calls made to the display
 * and quit callbacks. In the fixture ReportCapture records those calls, and start() begins a fresh
 * run with its log inside a temporary folder. The reporter's state belongs to the process, so a
 * test begins a run before it reports. The path that really ends the program runs in a forked
 * child, which leaves its results in files.
 */
#include "shared/core/error.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "support/asctime_shape.h"
#include "support/child_process.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The display callback has a fixed signature with no room for a path, so it finds its output file
// here.
std::string gChildShownPath;

// A file that cannot be opened gives an empty list, so a count of 0 can also mean that no log was
// written.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

class ErrorTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder{"oru_error"};
    testsupport::ReportCapture reports{0, nullptr, "test"};
    // This refers to the capture's own list, not a copy, so it follows each report, restart and
    // Forget() without being fetched again.
    const std::vector<testsupport::SeenReport>& shown = testsupport::ReportCapture::Reports();
    fs::path dir;
    std::string logPath;

    void SetUp() override {
        dir = folder.Path();
        logPath = (dir / "errors.txt").string();
    }

    // Starting again is a full reset: the captured reports, the quit count and the one-shot table
    // begin empty, and the tests that loop over cases rely on it. The log file itself is untouched
    // until the first report that is logged.
    void start(uint32_t flags, const char* appName = "test") {
        testsupport::ReportCapture::Start(flags, logPath.c_str(), appName);
    }
};

TEST_F(ErrorTest, LogStartsWithItsHeaderThenOneLinePerReport) {
    start(ERRF_LOG_ALL);
    EXPECT_EQ(error_Report("game/units/c3main.cpp", 42, ERROR_LEVEL_WARNING, "first", nullptr, 0, 0), 1);
    // The backslash path is cut to its last part just like the one with slashes, and "100%s" must
    // reach the log unchanged, because the message is text and not a format.
    EXPECT_EQ(error_Report("C:\\src\\shared\\file.cpp", 7, ERROR_LEVEL_ERROR, "second 100%s", nullptr, 0, 0), 1);
    std::vector<std::string> lines = readLines(logPath);
    ASSERT_EQ(lines.size(), 4u);
    // asctime's own line break leaves an empty line after the header.
    ASSERT_EQ(lines[0].rfind("Error Log initalized for test on ", 0), 0u) << lines[0];
    EXPECT_TRUE(testsupport::IsAsctime(lines[0].substr(strlen("Error Log initalized for test on ")))) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "c3main.cpp,42: Warning - first");
    EXPECT_EQ(lines[3], "file.cpp,7: Error - second 100%s");

    // A new run empties the old log with its first line.
    start(ERRF_LOG_ALL, "again");
    error_Report("x.cpp", 1, ERROR_LEVEL_DEBUG, "third", nullptr, 0, 0);
    lines = readLines(logPath);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Error Log initalized for again on ", 0), 0u);
    EXPECT_EQ(lines[2], "x.cpp,1: Debug - third");
}

TEST_F(ErrorTest, LevelPrefixes) {
    start(ERRF_LOG_ALL);
    // The level is passed as the line number too, so each log line shows which call made it.
    // Values outside 1 to 5 are named "Unknown" and are still logged.
    const int levels[] = {1, 2, 3, 4, 5, 0, 6, -1};
    for (int level : levels) error_Report("a.cpp", level, level, "m", nullptr, 0, 0);
    std::vector<std::string> lines = readLines(logPath);
    std::vector<std::string> expected = {"a.cpp,1: Error - m",   "a.cpp,2: Warning - m", "a.cpp,3: Asset - m",
                                         "a.cpp,4: Ingame - m",  "a.cpp,5: Debug - m",   "a.cpp,0: Unknown - m",
                                         "a.cpp,6: Unknown - m", "a.cpp,-1: Unknown - m"};
    ASSERT_EQ(lines.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
}

TEST_F(ErrorTest, WhichReportsAreLoggedAndShown) {
    constexpr uint32_t kGameStart =
        ERROR_GAME_FLAGS | ERRF_LOG_LEVEL2 | ERRF_LOG_LEVEL3 | ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL3;
    struct Case {
        const char* name;
        uint32_t flags;
        int level;
        uint32_t callFlags;
        bool logged;
        bool shown;
    };
    // Logging and showing are decided apart: a forced report is shown without being logged, and a
    // log bit shows nothing. The first row leaves out the level 1 quit bit so that it tests only
    // these two decisions.
    const Case cases[] = {
        {"game flags, level 1", ERROR_GAME_FLAGS & ~ERRF_QUIT_LEVEL1, 1, 0, true, true},
        {"game flags, level 2", ERROR_GAME_FLAGS, 2, 0, false, false},
        {"game flags, level 2 forced", ERROR_GAME_FLAGS, 2, ERRC_FORCE_DISPLAY, false, true},
        {"game flags, level 4 forced", ERROR_GAME_FLAGS, 4, ERRC_FORCE_DISPLAY | 1, false, true},
        {"level 3 display bit", ERRF_SHOW_LEVEL3, 3, 0, false, true},
        {"level 5 display bit", ERRF_SHOW_LEVEL5, 5, 0, false, true},
        {"level 5 bit does not show level 4", ERRF_SHOW_LEVEL5, 4, 0, false, false},
        {"unknown level is never shown", 0x3E, 7, ERRC_FORCE_DISPLAY, false, false},
        {"log all", ERRF_LOG_ALL, 3, 0, true, false},
        {"level-1 log bit skips level 2", ERRF_LOG_LEVEL1, 2, 0, false, false},
        {"level-2 log bit", ERRF_LOG_LEVEL2, 2, 0, true, false},
        {"level-2 log bit skips level 3", ERRF_LOG_LEVEL2, 3, 0, false, false},
        {"level-3 log bit", ERRF_LOG_LEVEL3, 3, 0, true, false},
        {"level-3 log bit skips level 1", ERRF_LOG_LEVEL3, 1, 0, false, false},
        // The game's start: warnings and missing data logged and shown, debug notes neither.
        {"game start, level 2", kGameStart, 2, 0, true, true},
        {"game start, level 3", kGameStart, 3, 0, true, true},
        {"game start, level 4", kGameStart, 4, 0, false, false},
        {"game start, level 5", kGameStart, 5, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is created by the first report that is logged, so after this removal the file's
        // existence tells whether this case's report was logged. Without it, a log left by an
        // earlier row would count.
        fs::remove(logPath);
        start(c.flags);
        EXPECT_EQ(error_Report("dir/a.cpp", 5, c.level, "message", "Caption", c.callFlags, 0), 1);
        EXPECT_EQ(fs::exists(logPath), c.logged);
        ASSERT_EQ(shown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(shown[0].message, "message");
            EXPECT_EQ(shown[0].caption, "Caption");
            EXPECT_EQ(shown[0].level, c.level);
            EXPECT_EQ(shown[0].flags, c.callFlags);  // style bits pass through
        }
    }
}

TEST_F(ErrorTest, LongMessageIsCutForTheDisplayButLoggedWhole) {
    start(ERRF_LOG_ALL | ERRF_SHOW_LEVEL2);
    // Positions 0 to 1022 make the 1023 characters that are shown, so the marks at 1022 and 1023
    // catch a cut that is off by one in either direction.
    std::string message(2000, 'x');
    message[1022] = 'L';  // the last character kept
    message[1023] = 'C';  // the first one cut
    EXPECT_EQ(error_Report("long.cpp", 3, ERROR_LEVEL_WARNING, message.c_str(), "Long", 0, 0), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message.size(), 1023u);
    EXPECT_EQ(shown[0].message.back(), 'L');
    std::vector<std::string> lines = readLines(logPath);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "long.cpp,3: Warning - " + message);
}

TEST_F(ErrorTest, NullMessageIsDroppedAndNullCaptionBecomesError) {
    start(ERRF_LOG_ALL | ERRF_SHOW_LEVEL1);
    // A null message is refused before the log is touched, so not even the header is written.
    EXPECT_EQ(error_Report("a.cpp", 1, 1, nullptr, "c", 0, 0), 0);
    EXPECT_FALSE(fs::exists(logPath));
    EXPECT_TRUE(shown.empty());
    // A null file name is logged as an empty one, which leaves the line starting at its comma.
    EXPECT_EQ(error_Report(nullptr, 1, 1, "no file", nullptr, 0, 0), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(readLines(logPath).back(), ",1: Error - no file");
}

TEST_F(ErrorTest, UnopenableLogLosesTheLineOnly) {
    testsupport::ReportCapture::Start(ERRF_LOG_ALL | ERRF_SHOW_LEVEL1, (dir / "missing" / "errors.txt").c_str(),
                                      "test");
    EXPECT_EQ(error_Report("a.cpp", 1, 1, "still shown", nullptr, 0, 0), 1);
    EXPECT_EQ(shown.size(), 1u);
    // The header flag stays clear when the file cannot be opened, so it stands for a header really
    // written and not for an attempt.
    EXPECT_FALSE(error_GetFlags() & ERRF_LOG_HEADER_WRITTEN);
}

TEST_F(ErrorTest, DefaultLogNameIsErrorsTxt) {
    fs::path before = fs::current_path();
    // The default name is relative and the file is opened at the report, so the folder must stay
    // current until after error_Report. The old one is put back before the first ASSERT, whose
    // early return would otherwise leave later tests in this folder.
    fs::current_path(dir);
    error_Init(nullptr, nullptr, nullptr, ERRF_LOG_ALL, "");
    error_Report("a.cpp", 2, 2, "here", nullptr, 0, 0);
    fs::current_path(before);
    std::vector<std::string> lines = readLines(logPath);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Error Log initalized for  on ", 0), 0u);  // an empty name stays empty
    EXPECT_EQ(lines[2], "a.cpp,2: Warning - here");
}

TEST_F(ErrorTest, QuittingRules) {
    struct Case {
        const char* name;
        uint32_t flags;
        int level;
        int displayResult;
        int quitCalls;
        bool quitting;
    };
    // A stop bit ends reporting without calling the quit callback; a quit bit, or the display's
    // answer 2, does both. The answer counts only if the report was shown, and bit and answer
    // together still give one call.
    const Case cases[] = {
        {"stop on level 1", ERRF_STOP_LEVEL1, 1, 1, 0, true},
        {"stop on level 2", ERRF_STOP_LEVEL2, 2, 1, 0, true},
        {"stop on level 3", ERRF_STOP_LEVEL3, 3, 1, 0, true},
        {"stop bit of another level", ERRF_STOP_LEVEL1, 2, 1, 0, false},
        {"quit on level 1", ERRF_QUIT_LEVEL1, 1, 1, 1, true},
        {"quit on level 2", ERRF_QUIT_LEVEL2, 2, 1, 1, true},
        {"quit on level 3", ERRF_QUIT_LEVEL3, 3, 1, 1, true},
        {"no quit bits for level 4", ERRF_QUIT_LEVEL1 | ERRF_QUIT_LEVEL2 | ERRF_QUIT_LEVEL3 | ERRF_STOP_LEVEL3, 4, 1, 0,
         false},
        {"stop and quit", ERRF_STOP_LEVEL1 | ERRF_QUIT_LEVEL1, 1, 1, 1, true},
        {"user chose quit", ERRF_SHOW_LEVEL2, 2, 2, 1, true},
        {"user chose quit and the level quits too: one call", ERRF_SHOW_LEVEL1 | ERRF_QUIT_LEVEL1, 1, 2, 1, true},
        {"quit answer of an unshown report does nothing", ERRF_SHOW_LEVEL1, 2, 2, 0, false},
        {"other answers do nothing", ERRF_SHOW_LEVEL1, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.SetAnswer(c.displayResult);
        start(c.flags | ERRF_LOG_ALL);
        fs::remove(logPath);
        EXPECT_EQ(error_Report("q.cpp", 1, c.level, "first", nullptr, 0, 0), 1);
        EXPECT_EQ(reports.QuitCalls(), c.quitCalls);
        EXPECT_EQ((error_GetFlags() & ERRF_QUITTING) != 0, c.quitting);
        size_t shownBefore = shown.size();
        size_t linesBefore = readLines(logPath).size();
        // Once quitting, every later report is dropped unseen.
        EXPECT_EQ(error_Report("q.cpp", 2, 1, "later", nullptr, ERRC_FORCE_DISPLAY, 0), c.quitting ? 0 : 1);
        // A run that is not quitting is checked no further: the later report has level 1 and can
        // itself stop or quit, as in the row "stop bit of another level".
        if (c.quitting) {
            EXPECT_EQ(shown.size(), shownBefore);
            EXPECT_EQ(readLines(logPath).size(), linesBefore);
            EXPECT_EQ(reports.QuitCalls(), c.quitCalls);
        }
    }
}

// Opens and closes the file on each call, because childFatalExit uses _exit, which does not flush
// open streams. The returned 1 is not the quit answer, so the end of the child comes from the
// level's quit bit.
int childDisplay(const char* message, const char* caption, int level, uint32_t flags) {
    FILE* file = fopen(gChildShownPath.c_str(), "a");
    if (file) {
        fprintf(file, "%s|%s|%d|%u\n", message, caption, level, flags);
        fclose(file);
    }
    return 1;
}

void childFatalExit(void) { _exit(1); }

TEST_F(ErrorTest, GameFlagsLevelOneIsLoggedShownAndEndsTheProgram) {
    gChildShownPath = (dir / "shown.txt").string();
    testsupport::ChildResult child = testsupport::RunForked([&] {
        error_Init(childDisplay, childFatalExit, logPath.c_str(), ERROR_GAME_FLAGS, "ORU");
        // The game flags neither log nor show level 2, so this call must leave no trace: the log
        // ends up with the header, the empty line and the error.
        error_Report("game/data/objdef.cpp", 310, ERROR_LEVEL_WARNING, "a warning", nullptr, 0, 0);
        error_Report("game/data/objdef.cpp", 311, ERROR_LEVEL_ERROR, "Unable to read objdef.tab", "Data Error", 1, 0);
        return 99;  // the quit callback never returns
    });
    ASSERT_NE(child.exitCode, -1) << "the child did not exit";
    EXPECT_EQ(child.exitCode, 1);
    std::vector<std::string> lines = readLines(logPath);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Error Log initalized for ORU on ", 0), 0u);
    EXPECT_EQ(lines[2], "objdef.cpp,311: Error - Unable to read objdef.tab");
    EXPECT_EQ(readLines(gChildShownPath), std::vector<std::string>{"Unable to read objdef.tab|Data Error|1|1"});
}

TEST_F(ErrorTest, OneShotReportsPassOnlyOnce) {
    start(ERRF_LOG_ALL);
    EXPECT_EQ(error_Report("shared/Model.cpp", 10, 3, "once", nullptr, ERRC_ONE_SHOT, 7), 1);
    EXPECT_EQ(error_Report("shared/Model.cpp", 10, 3, "once", nullptr, ERRC_ONE_SHOT, 7), 0);
    // Another folder and another letter case name the same file.
    EXPECT_EQ(error_Report("C:\\Build\\SHARED\\model.CPP", 10, 3, "once", nullptr, ERRC_ONE_SHOT, 7), 0);
    // File names are compared on their first 15 characters.
    EXPECT_EQ(error_Report("a/averyverylongname_one.cpp", 1, 3, "x", nullptr, ERRC_ONE_SHOT, 0), 1);
    // Both names begin with the 15 characters "averyverylongna", so with equal line and key this
    // counts as a repeat.
    EXPECT_EQ(error_Report("b/averyverylongname_two.cpp", 1, 3, "x", nullptr, ERRC_ONE_SHOT, 0), 0);
    // Another line, key or file is another report.
    EXPECT_EQ(error_Report("shared/Model.cpp", 11, 3, "once", nullptr, ERRC_ONE_SHOT, 7), 1);
    EXPECT_EQ(error_Report("shared/Model.cpp", 10, 3, "once", nullptr, ERRC_ONE_SHOT, 8), 1);
    EXPECT_EQ(error_Report("shared/Mesh.cpp", 10, 3, "once", nullptr, ERRC_ONE_SHOT, 7), 1);
    // Without the flag the same report always passes.
    EXPECT_EQ(error_Report("shared/Model.cpp", 10, 3, "again", nullptr, 0, 7), 1);
    EXPECT_EQ(readLines(logPath).size(), 2u + 6u);
}

TEST_F(ErrorTest, OneShotTableWrapsAfter512) {
    // Both bits are needed: the reports have level 3 and the warning about the full table has
    // level 2.
    start(ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL3);
    for (uintptr_t key = 0; key < 512; key++)
        ASSERT_EQ(error_Report("wrap.cpp", 1, 3, "one shot", nullptr, ERRC_ONE_SHOT, key), 1);
    ASSERT_EQ(shown.size(), 512u);
    // Empties only the captured list; start() would also clear the table this test has just
    // filled.
    reports.Forget();

    // The 513th is passed on after the warning but not stored.
    EXPECT_EQ(error_Report("wrap.cpp", 1, 3, "number 513", nullptr, ERRC_ONE_SHOT, 512), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Out of room in track one shot error messages - wrapping buffer");
    EXPECT_EQ(shown[0].caption, "Error Track One Shots");
    EXPECT_EQ(shown[0].level, 2);
    EXPECT_EQ(shown[0].flags, 0u);
    EXPECT_EQ(shown[1].message, "number 513");

    // The next one takes the first entry, so the key held there reports again.
    EXPECT_EQ(error_Report("wrap.cpp", 1, 3, "number 514", nullptr, ERRC_ONE_SHOT, 513), 1);
    EXPECT_EQ(error_Report("wrap.cpp", 1, 3, "first again", nullptr, ERRC_ONE_SHOT, 0), 1);
    // Key 513 took the place of key 0, and key 0 then went into the place after it, so key 2 is
    // the lowest of the old keys to check as still held.
    EXPECT_EQ(error_Report("wrap.cpp", 1, 3, "still held", nullptr, ERRC_ONE_SHOT, 2), 0);
    EXPECT_EQ(error_Report("wrap.cpp", 1, 3, "now held", nullptr, ERRC_ONE_SHOT, 513), 0);
    EXPECT_EQ(error_Report("wrap.cpp", 1, 3, "never stored", nullptr, ERRC_ONE_SHOT, 512), 1);
    EXPECT_EQ(shown.size(), 5u);  // no second warning
}

TEST_F(ErrorTest, InitClearsTheOneShotTable) {
    // Without flags nothing is logged or shown, yet the first call returns 1: the result tells
    // that the report was accepted, not that it was seen.
    start(0);
    EXPECT_EQ(error_Report("a.cpp", 1, 1, "m", nullptr, ERRC_ONE_SHOT, 1), 1);
    EXPECT_EQ(error_Report("a.cpp", 1, 1, "m", nullptr, ERRC_ONE_SHOT, 1), 0);
    start(0);
    EXPECT_EQ(error_Report("a.cpp", 1, 1, "m", nullptr, ERRC_ONE_SHOT, 1), 1);
}

TEST_F(ErrorTest, ReportMacrosFormatAndFillInThisFileAndLine) {
    start(ERRF_LOG_ALL | ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL3);
    // The expected log lines are counted from here: the first call must stay on the very next line
    // and REPORT_CAPTION three lines below that, so inserting a line among them breaks the test.
    const int line = __LINE__ + 1;
    EXPECT_EQ(REPORT(ERROR_LEVEL_WARNING, "unit %i of %s", 7, "Ann"), 1);
    // "%s" hands a plain text over as it is: no formatting, no cut, and null is dropped.
    std::string plain = "100% of %s and %n" + std::string(1500, 'x');
    EXPECT_EQ(REPORT_CAPTION(ERROR_LEVEL_ASSET, "Cap", "%s", plain.c_str()), 1);
    const char* volatile none = nullptr;  // unknown to the compiler, as a missing text is
    EXPECT_EQ(REPORT(ERROR_LEVEL_WARNING, "%s", none), 0);
    std::vector<std::string> lines = readLines(logPath);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "error_test.cpp," + std::to_string(line) + ": Warning - unit 7 of Ann");
    EXPECT_EQ(lines[3], "error_test.cpp," + std::to_string(line + 3) + ": Asset - " + plain);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[1].caption, "Cap");

    // The full form passes flags and the one-shot key: one report per key from one line.
    testsupport::ReportCapture::Forget();
    // The three rounds share one file and line, so only the key tells them apart: 5 passes, the
    // second 5 is refused, 6 passes.
    int passed[3] = {};
    for (int i = 0; i < 3; i++)
        passed[i] = REPORT_FULL(ERROR_LEVEL_WARNING, "Once", ERRC_ONE_SHOT | ERRC_OKCANCEL, i < 2 ? 5 : 6, "key %i",
                                i < 2 ? 5 : 6);
    EXPECT_EQ(passed[0], 1);
    EXPECT_EQ(passed[1], 0);
    EXPECT_EQ(passed[2], 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "key 5");
    EXPECT_EQ(shown[0].flags, ERRC_ONE_SHOT | ERRC_OKCANCEL);
    EXPECT_EQ(shown[1].message, "key 6");
}

TEST_F(ErrorTest, CrashReportSettingsAreKeptAndBounded) {
    error_SetExceptionInfo("Game", nullptr);
    error_SetCodeDumpSize(7);
    error_SetStackDumpSize(32);
    // The pointer leads to the live settings, so the later changes are read through it without
    // asking again.
    const ErrorExceptionSettings* settings = error_GetExceptionSettings();
    EXPECT_STREQ(settings->appName, "Game");
    EXPECT_EQ(settings->codeRows, 7);
    EXPECT_EQ(settings->stackWords, 32);
    error_SetCodeDumpSize(-3);
    error_SetStackDumpSize(1 << 30);
    EXPECT_EQ(settings->codeRows, 0);
    EXPECT_EQ(settings->stackWords, ERROR_MAX_STACK_WORDS);
    error_SetExceptionInfo(nullptr, nullptr);
    EXPECT_STREQ(settings->appName, "");
    // The settings outlive this test, so the defaults are put back for the others in the same
    // process.
    error_SetCodeDumpSize(ERROR_DEFAULT_CODE_ROWS);
    error_SetStackDumpSize(ERROR_DEFAULT_STACK_WORDS);
}

}  // namespace
