// The shutdown list. Slot 0 always holds the newest callback; slots 0 to
// count - 1 are in use and the rest are null.
//
// A callback is taken off the list before it is called: a shutdown callback
// may register another one (a module restarting a helper it needs to close
// down), which then lands in slot 0 and runs next, while the callback that
// registered it is gone and cannot run twice.
#include "shared/core/shutdown.h"
#include "platform/win32/wintime.h"
#include "shared/core/error.h"
#include "shared/core/text.h"

static struct {
    int initialised;
    ShutdownFn slots[SHUTDOWN_SLOTS];
    int count;
} shutdown;

/*
==================
shutdown_Init
==================
*/
void shutdown_Init(void) {
    for (ShutdownFn& slot : shutdown.slots) slot = nullptr;
    shutdown.count = 0;
    shutdown.initialised = 1;
}

/*
==================
shutdown_Register
==================
*/
int shutdown_Register(ShutdownFn callback) {
    if (!callback) return 0;
    if (shutdown.count >= SHUTDOWN_SLOTS) {
        return REPORT_FULL(ERROR_LEVEL_ERROR, text_GetTextOr(TEXT_SHUTDOWN_CAPTION_ID, "Shutdown Manager"),
                           ERRC_OKCANCEL, 0, "%s",
                           text_GetTextOr(TEXT_SHUTDOWN_OVERFLOW_ID, "Shutdown stack overflow"));
    }
    for (int i = shutdown.count; i > 0; i--) shutdown.slots[i] = shutdown.slots[i - 1];
    shutdown.slots[0] = callback;
    return ++shutdown.count;
}

// Removes the newest callback and returns it (null when the list is empty).
static ShutdownFn shutdown_Take(void) {
    if (shutdown.count <= 0) return nullptr;
    ShutdownFn callback = shutdown.slots[0];
    for (int i = 0; i < SHUTDOWN_SLOTS - 1; i++) shutdown.slots[i] = shutdown.slots[i + 1];
    shutdown.slots[SHUTDOWN_SLOTS - 1] = nullptr;
    shutdown.count--;
    return callback;
}

/*
==================
shutdown_PopAndCall
==================
*/
int shutdown_PopAndCall(void) {
    ShutdownFn callback = shutdown_Take();
    if (!callback) return 0;
    callback();
    return shutdown.count;
}

/*
==================
shutdown_RunAll

The 1 ms pauses give threads and the sound and device layers a moment to
settle between one module's shutdown and the next.
==================
*/
void shutdown_RunAll(void) {
    while (shutdown.slots[0]) {
        Sleep(1);
        ShutdownFn callback = shutdown_Take();
        callback();
    }
    Sleep(1);
}

int shutdown_GetCount(void) { return shutdown.count; }
