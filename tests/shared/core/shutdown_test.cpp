/*
 * Tests a last-in, first-out list of callbacks that run when the program ends. Registering returns
 * the new count, shutdown_PopAndCall() removes and calls the newest entry, and shutdown_RunAll()
 * repeats this until the list is empty, pausing around the calls. The callbacks here write their
 * names and times to two globals, which the tests compare with the expected order. The list is
 * shared by the whole process, so the fixture resets it before each test.
 */
#include "shared/core/shutdown.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/win32/wintime.h"
#include "support/report_capture.h"

namespace {

// The callbacks take no arguments, so they can only leave their traces in globals.
std::vector<std::string> calls;
std::vector<int64_t> callTimes;  // performance-counter readings, nanoseconds

int64_t Now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

void First() {
    calls.push_back("first");
    callTimes.push_back(Now());
}
void Second() {
    calls.push_back("second");
    callTimes.push_back(Now());
}
void Third() {
    calls.push_back("third");
    callTimes.push_back(Now());
}
void Late() { calls.push_back("late"); }
void RegistersLate() {
    calls.push_back("registers");
    // Registering from inside a running callback changes the list while it is being worked off.
    shutdown_Register(&Late);
}
// Fills slots without leaving a trace in calls.
void Nothing() {}

class ShutdownList : public testing::Test {
protected:
    void SetUp() override {
        // Entries left over from an earlier test would otherwise run in this one.
        shutdown_Init();
        calls.clear();
        callTimes.clear();
    }
};

}  // namespace

TEST_F(ShutdownList, RunsNewestFirstWithAPauseBeforeEach) {
    EXPECT_EQ(shutdown_Register(&First), 1);
    EXPECT_EQ(shutdown_Register(&Second), 2);
    EXPECT_EQ(shutdown_Register(&Third), 3);
    // Start and end are taken right around the run, so the pause before the first callback and the
    // one after the last can be measured too.
    int64_t start = Now();
    shutdown_RunAll();
    int64_t end = Now();
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(shutdown_GetCount(), 0);
    // Sleeps only lengthen: each call comes at least 1 ms after the one before,
    // and the run ends at least 1 ms after the last.
    ASSERT_EQ(callTimes.size(), 3u);
    EXPECT_GE(callTimes[0] - start, 1000000);
    EXPECT_GE(callTimes[1] - callTimes[0], 1000000);
    EXPECT_GE(callTimes[2] - callTimes[1], 1000000);
    EXPECT_GE(end - callTimes[2], 1000000);
}

TEST_F(ShutdownList, EmptyListAndNullCallback) {
    EXPECT_EQ(shutdown_Register(nullptr), 0);
    EXPECT_EQ(shutdown_GetCount(), 0);
    int64_t start = Now();
    shutdown_RunAll();
    // Even an empty list pauses once, in line with the pause that follows the last callback of a
    // full one.
    EXPECT_GE(Now() - start, 1000000);
    EXPECT_EQ(shutdown_PopAndCall(), 0);
}

TEST_F(ShutdownList, RunsOnlyOnce) {
    shutdown_Register(&First);
    shutdown_Register(&Second);
    shutdown_RunAll();
    // The first run emptied the list, so this one finds nothing to call.
    shutdown_RunAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));
}

TEST_F(ShutdownList, PopCallsTheNewestAndRemovesIt) {
    shutdown_Register(&First);
    shutdown_Register(&Second);
    // The result is the number of callbacks left, not a success flag: 1 here, then 0 after the
    // last one has run.
    EXPECT_EQ(shutdown_PopAndCall(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
    EXPECT_EQ(shutdown_PopAndCall(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"second", "first"}));
}

TEST_F(ShutdownList, ACallbackRegisteredWhileRunningRunsNextAndNothingRunsTwice) {
    shutdown_Register(&First);
    shutdown_Register(&RegistersLate);
    shutdown_Register(&Third);
    shutdown_RunAll();
    // "late" comes before "first" because it was put on top of the list while First was still
    // waiting below.
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "registers", "late", "first"}));
    EXPECT_EQ(shutdown_GetCount(), 0);

    calls.clear();
    shutdown_Register(&First);
    shutdown_Register(&RegistersLate);
    // The slot has to be freed before the callback runs. Freeing it afterwards would remove Late,
    // the new top entry, and leave RegistersLate to run again.
    EXPECT_EQ(shutdown_PopAndCall(), 2);  // its own slot freed, the new one added
    EXPECT_EQ(shutdown_PopAndCall(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"registers", "late"}));
}

TEST_F(ShutdownList, HoldsAtMost128) {
    // Only the oldest slot holds First, so its name in calls proves that filling the list
    // overwrote nothing at the bottom.
    for (int i = 1; i <= SHUTDOWN_SLOTS; i++) ASSERT_EQ(shutdown_Register(i == 1 ? &First : &Nothing), i);
    {
        testsupport::ReportCapture reports;
        shutdown_Register(&Second);
        EXPECT_TRUE(reports.Saw("Shutdown stack overflow", 1));
    }
    EXPECT_EQ(shutdown_GetCount(), SHUTDOWN_SLOTS);
    shutdown_RunAll();
    // The refused callback never ran; the oldest one is still there and ran last.
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST_F(ShutdownList, InitForgetsEverything) {
    shutdown_Register(&First);
    shutdown_Init();
    EXPECT_EQ(shutdown_GetCount(), 0);
    // Init drops the entries without calling them, so this run has nothing left to do.
    shutdown_RunAll();
    EXPECT_TRUE(calls.empty());
}
