// Least form of the shutdown list.
#include "shared/shutdown.h"

// Runs start-up's undo callbacks from an array kept packed with the newest at index 0, so
// registering shifts entries up and popping shifts them down.
static struct {
    ShutdownFn slots[SHUTDOWN_SLOTS];
    int count;
} shutdown;

void shutdown_Init(void) { shutdown = {}; }

int shutdown_Register(ShutdownFn callback) {
    if (!callback || shutdown.count >= SHUTDOWN_SLOTS) return 0;
    for (int i = shutdown.count; i > 0; i--) shutdown.slots[i] = shutdown.slots[i - 1];
    shutdown.slots[0] = callback;
    return ++shutdown.count;
}

int shutdown_PopAndCall(void) {
    if (!shutdown.count) return 0;
    // The entry is copied out and removed before it is called, so the callback itself may register
    // or pop others.
    ShutdownFn fn = shutdown.slots[0];
    for (int i = 0; i < shutdown.count - 1; i++) shutdown.slots[i] = shutdown.slots[i + 1];
    shutdown.slots[--shutdown.count] = nullptr;
    fn();
    return shutdown.count;
}

void shutdown_RunAll(void) {
    while (shutdown.count) shutdown_PopAndCall();
}

int shutdown_GetCount(void) { return shutdown.count; }
