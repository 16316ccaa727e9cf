// Timers: 64 numbered stopwatches over the high-resolution performance
// counter (type 1) or the processor's time-stamp counter (type 2).
#pragma once
#include <cstdint>

constexpr int TIMERS_COUNT = 64;

enum : int {
    TIMERS_PERFORMANCE_COUNTER = 1,
    TIMERS_TIME_STAMP = 2,
};

struct Timer {
    int64_t start;     // counter at the last start
    int64_t lastStop;  // counter at the last stop
    int64_t total;     // ticks of all finished runs
    int32_t runs;
    int32_t running;
};

int timers_Init(int type);  // 1, or 0 after a report
void timers_Shutdown(void);
Timer* timers_GetTimer(int index);  // index 1..64; null after a report otherwise
int timers_StartTimer(int index);
int timers_StopTimer(int index);
void timers_ResetTimer(int index);
double timers_GetElapsedTime(int index);  // seconds (ticks for the time-stamp type)
int timers_GetNumberRuns(int index);
// The processor's counter (cycles on x86), or nanoseconds where it has none to read.
uint64_t timers_ReadTimeStamp(void);
int64_t timers_GetFrequency(void);  // ticks per second, 0 before timers_Init
