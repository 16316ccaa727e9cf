// The main thread (see mainthread.h). On Linux the process's first thread is
// the one whose thread id is the process id; each thread learns once whether
// it is that one.
#include "shared/core/mainthread.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

int mainthread_IsCurrent(void) {
    static thread_local int current = -1;
    if (current < 0) current = (pid_t)syscall(SYS_gettid) == getpid();
    return current;
}

void mainthread_Require(const char* service, const char* file, int line) {
    if (mainthread_IsCurrent()) return;
    fprintf(stderr, "%s called from a thread other than the main thread (%s, line %d)\n", service, file, line);
    abort();
}
