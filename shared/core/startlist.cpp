// The start-up list's runner (see startlist.h).
#include "shared/core/startlist.h"

#include "shared/core/shutdown.h"

namespace {

struct StartList {
    void (*trace)(const char* kind, const char* name);
};
StartList startList;

void startlist_Trace(const char* kind, const char* name) {
    if (startList.trace) startList.trace(kind, name);
}

}  // namespace

void startlist_SetTrace(void (*trace)(const char* kind, const char* name)) { startList.trace = trace; }

int startlist_Run(const StartupStep* steps, int count, uint32_t groups, uint32_t strict) {
    for (int i = 0; i < count; i++) {
        const StartupStep& step = steps[i];
        if (!(step.group & groups)) continue;
        startlist_Trace("step", step.name);
        if (!step.init()) {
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
