// The shutdown list: a stack of callbacks that undo start-up, newest first.
#pragma once

typedef void (*ShutdownFn)(void);

constexpr int SHUTDOWN_SLOTS = 128;

void shutdown_Init(void);
int shutdown_Register(ShutdownFn callback);
int shutdown_PopAndCall(void);
void shutdown_RunAll(void);
int shutdown_GetCount(void);
