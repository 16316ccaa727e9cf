// The start-up list's runner (see startlist.h).
#include "shared/core/startlist.h"

#include <cstdio>
#include <ctime>

#include "shared/core/envswitch.h"
#include "shared/core/shutdown.h"

namespace {

struct StartList {
    void (*trace)(const char* kind, const char* name);
};
// Static storage starts zeroed, so the trace pointer is null and steps run untraced until
// startlist_SetTrace is called; passing null there turns tracing off again.
StartList startList;

void startlist_Trace(const char* kind, const char* name) {
    if (startList.trace) startList.trace(kind, name);
}

}  // namespace

double startlist_WallMs(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 500,000,000 ns give 2500.0.
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

// Sums the time of all the process's threads, so a step that runs several can show more processor
// than wall time.
double startlist_ProcessorMs(void) {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

void startlist_SetTrace(void (*trace)(const char* kind, const char* name)) { startList.trace = trace; }

int startlist_Run(const StartupStep* steps, int count, uint32_t groups, uint32_t strict) {
    // Where start-up's time goes: each step's wall and processor time.
    bool timed = envswitch_IsOn("ORU_TRACE_STARTUP", nullptr);
    for (int i = 0; i < count; i++) {
        const StartupStep& step = steps[i];
        // One shared bit is enough; a step whose group is 0 never runs.
        if (!(step.group & groups)) continue;
        startlist_Trace("step", step.name);
        double wall = timed ? startlist_WallMs() : 0, processor = timed ? startlist_ProcessorMs() : 0;
        int started = step.init();
        // Printed before the result is looked at, so a failed step's time shows too.
        if (timed)
            fprintf(stderr, "startup %s %.2f ms cpu %.2f ms\n", step.name, startlist_WallMs() - wall,
                    startlist_ProcessorMs() - processor);
        if (!started) {
            // With strict 0x04, a failing step of group 0x04 stops the run even when its required
            // is 0.
            if (step.required || (step.group & strict)) return 0;
            continue;
        }
        if (step.shutdown) {
            shutdown_Register(step.shutdown);
            startlist_Trace("register", step.name);
        }
    }
    return 1;
}
