/*
 * Tests the clock calls on the running clocks, so the checks are mostly bounds rather than exact
 * times. The counter must tick in nanoseconds, a sleep must last at least its time, and the
 * millisecond clocks must agree and keep working across the wrap of their 32 bits.
 */
#include "platform/win32/wintime.h"
#include <gtest/gtest.h>

TEST(WinTime, PerformanceCounterIsNanoseconds) {
    LARGE_INTEGER frequency{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    EXPECT_EQ(frequency.HighPart, 0);  // callers that keep only LowPart lose nothing
    EXPECT_EQ(frequency.LowPart, 1000000000u);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_GE(b.QuadPart, a.QuadPart);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_FALSE(QueryPerformanceFrequency(nullptr));
}

TEST(WinTime, SleepWaitsAtLeastItsTime) {
    LARGE_INTEGER a{}, b{};
    DWORD ticksBefore = GetTickCount();
    QueryPerformanceCounter(&a);
    Sleep(20);
    QueryPerformanceCounter(&b);
    EXPECT_GE(b.QuadPart - a.QuadPart, 20000000);
    EXPECT_GE(GetTickCount() - ticksBefore, 19u);  // whole milliseconds may straddle
    Sleep(0);
}

TEST(WinTime, TickClocksAgreeAndWrapLikeTheOriginal) {
    DWORD t = GetTickCount();
    DWORD m = timeGetTime();
    EXPECT_LE(m - t, 5u);
    EXPECT_EQ(timeBeginPeriod(1), 0u);
    EXPECT_EQ(timeEndPeriod(1), 0u);

    // Put the 32-bit clock just before its wrap: unsigned differences still work.
    DWORD now = GetTickCount();
    // The clock now reads about 0xFFFFFFFA and passes zero 6 ms later, well within the 20 ms
    // sleep.
    wintime_SetTickOffset(0xFFFFFFFFu - now - 5);
    DWORD before = GetTickCount();
    Sleep(20);
    DWORD after = GetTickCount();
    // Back to no offset, so later readings are not shifted.
    wintime_SetTickOffset(0);
    EXPECT_LT(after, before);  // wrapped
    EXPECT_GE(after - before, 19u);
    EXPECT_LT(after - before, 10000u);
}
