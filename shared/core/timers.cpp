// Timers.
//
// The performance counter is the system's monotonic clock in nanoseconds;
// the time-stamp type counts raw processor cycles with a frequency of 1, so
// its elapsed "seconds" are cycles.
//
// The time stamp is the processor's own counter where it has one that user
// code may read: x86's time-stamp counter, aarch64's virtual counter (which
// ticks at a fixed rate below the clock rate). Elsewhere it falls back to the
// monotonic clock in nanoseconds, which still only ever grows.
#include "shared/core/timers.h"
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif
#include <ctime>
#include "platform/win32/wintime.h"
#include "shared/core/error.h"
#include "shared/core/shutdown.h"

static struct {
    int initialised;
    int registered;
    int type;
    int64_t frequency;
    Timer timers[TIMERS_COUNT];
} timers;

// The system's high-resolution counter and its frequency.
static int timers_QueryFrequency(int64_t* frequency) {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) return 0;
    *frequency = f.QuadPart;
    return 1;
}

static int timers_QueryCounter(int64_t* counter) {
    LARGE_INTEGER c;
    if (!QueryPerformanceCounter(&c)) return 0;
    *counter = c.QuadPart;
    return 1;
}

static int timers_ReadCounter(int64_t* counter) {
    if (timers.type == TIMERS_TIME_STAMP) {
        *counter = (int64_t)timers_ReadTimeStamp();
        return 1;
    }
    return timers_QueryCounter(counter);
}

uint64_t timers_ReadTimeStamp(void) {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#elif defined(__aarch64__)
    uint64_t ticks;
    __asm__ volatile("isb\n\tmrs %0, cntvct_el0" : "=r"(ticks) : : "memory");
    return ticks;
#else
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
#endif
}

int timers_Init(int type) {
    for (Timer& timer : timers.timers) timer = {};
    timers.initialised = 0;
    timers.frequency = 0;
    if (type == TIMERS_PERFORMANCE_COUNTER) {
        if (!timers_QueryFrequency(&timers.frequency)) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Timers", "This machine does not support the high-resolution timers");
            return 0;
        }
    } else if (type == TIMERS_TIME_STAMP) {
        timers.frequency = 1;
    } else {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Timers", "Type not supported");
        return 0;
    }
    timers.type = type;
    timers.initialised = 1;
    if (!timers.registered) timers.registered = shutdown_Register(timers_Shutdown) != 0;
    return 1;
}

void timers_Shutdown(void) {
    timers.initialised = 0;
    timers.registered = 0;
}

int64_t timers_GetFrequency(void) { return timers.initialised ? timers.frequency : 0; }

Timer* timers_GetTimer(int index) {
    if (index < 1 || index > TIMERS_COUNT) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "timers_GetTimer", "Invalid timer - Timer index out of range");
        return nullptr;
    }
    return &timers.timers[index - 1];
}

static const char* const timers_notStarted =
    "Timers not initalized or machine does not support the high-resolution timers";

int timers_StartTimer(int index) {
    if (!timers.initialised) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Timers", "%s", timers_notStarted);
        return 0;
    }
    Timer* timer = timers_GetTimer(index);
    if (!timer) return 1;
    if (timer->running) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Timers", "Timer %i is already running", index);
        return 0;
    }
    if (!timers_ReadCounter(&timer->start)) return 0;
    timer->runs++;
    timer->running = 1;
    return 1;
}

int timers_StopTimer(int index) {
    if (!timers.initialised) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Timers", "%s", timers_notStarted);
        return 0;
    }
    Timer* timer = timers_GetTimer(index);
    if (!timer) return 0;
    int64_t now;
    if (!timers_ReadCounter(&now)) {
        timer->running = 0;
        return 0;
    }
    // A timer that was not running has no start to measure from; it is
    // stopped all the same but adds nothing.
    if (timer->running) timer->total += now - timer->start;
    timer->lastStop = now;
    timer->running = 0;
    return 1;
}

void timers_ResetTimer(int index) {
    Timer* timer = timers_GetTimer(index);
    if (!timer) return;
    if (timer->running) REPORT_CAPTION(ERROR_LEVEL_WARNING, "Timer reset", "Timer %i is running!", index);
    timer->total = 0;
    timer->runs = 0;
    timer->running = 0;
}

double timers_GetElapsedTime(int index) {
    Timer* timer = timers_GetTimer(index);
    if (!timer) return 0.0;
    if (timer->running)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Elapsed Time", "Timer %i is running!\nUse timers_StopTimer() first",
                       index);
    if (timers.frequency <= 0) return 0.0;
    return (double)timer->total / (double)timers.frequency;
}

int timers_GetNumberRuns(int index) {
    Timer* timer = timers_GetTimer(index);
    if (!timer) return 0;
    if (timer->running)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Get Number Runs", "Timer %i is running!\nUse timers_StopTimer() first",
                       index);
    return timer->runs;
}
