// The main thread. Everything in the game runs on the process's first thread;
// the core services that keep state (the string formatters' buffers, the error
// reporter, the tracked heap, the file table) take no lock and must only be
// called from there. In debug and sanitizer builds they check it: a call from
// another thread names the service and the caller's place on standard error
// and aborts, so the fault shows where it is made instead of as a corrupted
// heap later. Release builds check nothing.
#pragma once

// Nonzero on the process's first thread.
int mainthread_IsCurrent(void);
// Aborts with the service's name when not on the main thread.
void mainthread_Require(const char* service, const char* file, int line);

#if defined(ORU_SANITIZE) || !defined(NDEBUG)
#define MAINTHREAD_CHECK(service) mainthread_Require(service, __FILE__, __LINE__)
#else
#define MAINTHREAD_CHECK(service) ((void)0)
#endif
