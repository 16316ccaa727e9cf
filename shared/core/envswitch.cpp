// Environment switches under their new names, with the old names still read.
// Safe from any thread: a trace may be asked for from a worker, so the
// record of old names already warned about is kept under a lock.
#include "shared/core/envswitch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {
constexpr int kWarnedNames = 32;

struct {
    std::mutex lock;
    const char* warned[kWarnedNames];  // the callers' own name texts
    int warnedCount;
} envswitch;

// True the first time an old name is read; a full table says it every time
// rather than never.
bool envswitch_FirstWarning(const char* oldName) {
    std::lock_guard<std::mutex> hold(envswitch.lock);
    for (int i = 0; i < envswitch.warnedCount; i++)
        if (strcmp(envswitch.warned[i], oldName) == 0) return false;
    if (envswitch.warnedCount < kWarnedNames) envswitch.warned[envswitch.warnedCount++] = oldName;
    return true;
}
}  // namespace

/*
==================
envswitch_Get
==================
*/
const char* envswitch_Get(const char* newName, const char* oldName) {
    if (const char* value = getenv(newName)) return value;
    if (!oldName) return nullptr;
    const char* value = getenv(oldName);
    if (value && envswitch_FirstWarning(oldName)) fprintf(stderr, "%s is an old name: use %s\n", oldName, newName);
    return value;
}

int envswitch_IsOn(const char* newName, const char* oldName) {
    const char* value = envswitch_Get(newName, oldName);
    return value && *value && strcmp(value, "0") != 0;
}

void envswitch_ResetForTest(void) {
    std::lock_guard<std::mutex> hold(envswitch.lock);
    envswitch.warnedCount = 0;
}
