// Benchmarks and fuzz targets feed the readers bad and repeated input on
// purpose: their reports go nowhere (no display, no log, no quitting), so a
// run measures and explores the readers, not the reporter's output.
#pragma once
#include "shared/core/error.h"

namespace testsupport {

// Starts the reporter quiet; the name heads a log that is never written.
inline void QuietErrors(const char* appName) { error_Init(nullptr, nullptr, "/dev/null", 0, appName); }

}  // namespace testsupport
