// Least form of the reporter: every report goes to standard error.
#include "shared/error.h"
#include <cstdio>

// Holds what error_Init was given, of which only the flags are read back, through error_GetFlags;
// error_Report uses none of it and so also works before error_Init.
static struct {
    int initialised;
    uint32_t flags;
    ErrorDisplayFn display;
    ErrorQuitFn quit;
} error;

int error_Init(ErrorDisplayFn display, ErrorQuitFn quit, const char* logPath, uint32_t flags, const char* appName) {
    error.initialised = 1;
    error.flags = flags;
    error.display = display;
    error.quit = quit;
    return 1;
}

int error_Report(const char* file, int line, int level, const char* message, const char* caption,
                 uint32_t flags, uintptr_t key) {
    if (!message) return 0;
    // The message is an argument, not the format, so percent signs in it print unchanged.
    fprintf(stderr, "%s,%d: [%d] %s\n", file ? file : "?", line, level, message);
    return 1;
}

uint32_t error_GetFlags(void) { return error.flags; }
