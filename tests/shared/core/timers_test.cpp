/*
 * Drives the timer calls on both clock types: a test picks a clock with timers_Init, starts and
 * stops timers by index, then reads runs, totals and the reports raised. The timers are shared by
 * the whole process, so a test that uses them selects its clock first.
 */
#include "shared/core/timers.h"
#include <gtest/gtest.h>
#include "support/report_capture.h"

namespace {

// Burns time between two clock readings. The volatile sink keeps the compiler from dropping the
// loop, and the unsigned sum may wrap past 32 bits without harm.
void Spin() {
    volatile unsigned sink = 0;
    for (unsigned i = 0; i < 100000; i++) sink = sink + i;
}

TEST(Timers, InitTypes) {
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(timers_Init(3), 0);
        EXPECT_EQ(reports.Count("Type not supported"), 1);
    }
    {
        // After the refused type no clock is active, so starting a timer fails too.
        testsupport::ReportCapture reports;
        EXPECT_EQ(timers_StartTimer(1), 0);
        EXPECT_EQ(reports.Count("Timers not initalized or machine does not support the high-resolution timers"), 1);
    }
    ASSERT_EQ(timers_Init(TIMERS_TIME_STAMP), 1);
    EXPECT_EQ(timers_GetFrequency(), 1);
    ASSERT_EQ(timers_Init(TIMERS_PERFORMANCE_COUNTER), 1);
    EXPECT_EQ(timers_GetFrequency(), 1000000000);
}

TEST(Timers, RunsAndElapsedTime) {
    for (int type : {TIMERS_PERFORMANCE_COUNTER, TIMERS_TIME_STAMP}) {
        ASSERT_EQ(timers_Init(type), 1);
        for (int run = 0; run < 3; run++) {
            ASSERT_EQ(timers_StartTimer(64), 1);
            Spin();
            ASSERT_EQ(timers_StopTimer(64), 1);
        }
        EXPECT_EQ(timers_GetNumberRuns(64), 3);
        double elapsed = timers_GetElapsedTime(64);
        EXPECT_GT(elapsed, 0.0);
        // The pointer must show the live timer, since it is read again after the second stop.
        const Timer* timer = timers_GetTimer(64);
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->running, 0);
        EXPECT_GE(timer->lastStop, timer->start);
        // Stopping a stopped timer adds nothing.
        int64_t total = timer->total;
        Spin();
        EXPECT_EQ(timers_StopTimer(64), 1);
        EXPECT_EQ(timer->total, total);
        timers_ResetTimer(64);
        EXPECT_EQ(timers_GetNumberRuns(64), 0);
        EXPECT_EQ(timers_GetElapsedTime(64), 0.0);
    }
}

TEST(Timers, RunningTimerReports) {
    ASSERT_EQ(timers_Init(TIMERS_PERFORMANCE_COUNTER), 1);
    ASSERT_EQ(timers_StartTimer(5), 1);
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(timers_StartTimer(5), 0);
        EXPECT_EQ(reports.Count("Timer 5 is already running"), 1);
    }
    // A run is counted at the start, and the refused second start adds none.
    EXPECT_EQ(timers_GetTimer(5)->runs, 1);
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(timers_GetNumberRuns(5), 1);
        EXPECT_GE(timers_GetElapsedTime(5), 0.0);
        // One report from each of the two getters, which still answer while the timer runs.
        EXPECT_EQ(reports.Count("Timer 5 is running!\nUse timers_StopTimer() first"), 2);
    }
    {
        testsupport::ReportCapture reports;
        // Resetting a running timer reports it, but stops and clears it all the same.
        timers_ResetTimer(5);
        EXPECT_EQ(reports.Count("Timer 5 is running!"), 1);
    }
    const Timer* timer = timers_GetTimer(5);
    EXPECT_EQ(timer->running, 0);
    EXPECT_EQ(timer->runs, 0);
    EXPECT_EQ(timer->total, 0);
}

TEST(Timers, BadIndex) {
    ASSERT_EQ(timers_Init(TIMERS_PERFORMANCE_COUNTER), 1);
    testsupport::ReportCapture reports;
    // 0 and 65 lie just outside the usable indexes 1 to 64; the six calls below give one report
    // each.
    EXPECT_EQ(timers_GetTimer(0), nullptr);
    EXPECT_EQ(timers_GetTimer(65), nullptr);
    EXPECT_EQ(timers_StartTimer(65), 1);
    EXPECT_EQ(timers_StopTimer(-3), 0);
    EXPECT_EQ(timers_GetNumberRuns(100), 0);
    EXPECT_EQ(timers_GetElapsedTime(100), 0.0);
    EXPECT_EQ(reports.Count("Invalid timer - Timer index out of range"), 6);
}

TEST(Timers, TimeStampAdvances) {
    uint64_t a = timers_ReadTimeStamp();
    Spin();
    EXPECT_GT(timers_ReadTimeStamp(), a);
}

}  // namespace
