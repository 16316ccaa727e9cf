// Clocks on CLOCK_MONOTONIC, which never jumps with the wall clock.
#include "platform/win32/wintime.h"
#include <sched.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>

static struct { DWORD tickOffset; } wintime;

static uint64_t wintime_NowNanoseconds(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t GetTickCount64(void) { return wintime_NowNanoseconds() / 1000000ull + wintime.tickOffset; }

DWORD GetTickCount(void) { return (DWORD)GetTickCount64(); }

DWORD timeGetTime(void) { return GetTickCount(); }

// The clock already has millisecond resolution; kept for callers that ask.
UINT timeBeginPeriod(UINT) { return 0; }
UINT timeEndPeriod(UINT) { return 0; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (!count) return FALSE;
    count->QuadPart = (int64_t)wintime_NowNanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = 1000000000;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) pause();
    }
    timespec left;
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    // A signal must not shorten the sleep.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void wintime_SetTickOffset(DWORD offset) { wintime.tickOffset = offset; }
