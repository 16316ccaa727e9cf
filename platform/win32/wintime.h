// Clocks and sleeping: the millisecond tick clocks, the high-resolution
// performance counter and Sleep, all on the monotonic system clock.
#pragma once
#include "platform/win32/windefs.h"

typedef union {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    int64_t QuadPart;
} LARGE_INTEGER;

// Milliseconds on the monotonic clock, wrapping every 49.7 days like the original.
DWORD GetTickCount(void);
uint64_t GetTickCount64(void);
// The multimedia timer: the same millisecond clock.
DWORD timeGetTime(void);
UINT timeBeginPeriod(UINT period);
UINT timeEndPeriod(UINT period);

// Nanosecond counter; the frequency is 1,000,000,000 (fits in LowPart).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
void Sleep(DWORD milliseconds);

// Test hook: shifts the millisecond clocks so that callers' wrap handling
// can be exercised without waiting 49 days.
void wintime_SetTickOffset(DWORD offset);
