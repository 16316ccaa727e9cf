// This thread's processor time, for benchmarks that time what one thread
// spends apart from other threads' work and from waiting for them.
#pragma once
#include <ctime>

namespace benchsupport {

inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

}  // namespace benchsupport
