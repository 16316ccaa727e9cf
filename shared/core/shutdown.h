// The shutdown list: a stack of callbacks that undo start-up. Every module
// registers its Shutdown right after it starts; the shutdown sequence runs
// the whole list once, the most recently registered callback first.
#pragma once

typedef void (*ShutdownFn)(void);

constexpr int SHUTDOWN_SLOTS = 128;

// Clears every slot and the count.
void shutdown_Init(void);
// The new count; 0 for a null callback. A full list reports
// "Shutdown stack overflow" at level 1 and returns the reporter's result
// without storing the callback.
int shutdown_Register(ShutdownFn callback);
// Takes the newest callback off the list, calls it and returns the new count
// (0 when the list was empty).
int shutdown_PopAndCall(void);
// Calls every callback, newest first, sleeping 1 ms before each and once more
// after the last. A callback registered while the list runs is run next.
void shutdown_RunAll(void);
int shutdown_GetCount(void);
