// What the front end asks of the program above it: the main states and
// their requests, one turn of the loop and a drawn frame while the loading
// screen is up, pausing, the device and the loop's clock. The program fills
// the table once, in its start-up table's "imports" step (main_FillImports),
// and puts it back at shutdown; an entry left unfilled does nothing and
// answers "no" or 0.
#pragma once
#include <cstdint>

struct FrontendImports {
    // The main loop and its states (game/play/imports.h names them).
    int (*requestState)(int32_t state) = [](int32_t) { return 0; };  // 1 when recorded
    int (*requestQuit)(void) = [] { return 0; };
    int32_t (*getState)(void) = [] { return (int32_t)0; };
    int32_t (*getRequestedState)(void) = [] { return (int32_t)0; };  // MAIN_STATE_NULL when none waits
    int (*isNetworkGame)(void) = [] { return 0; };
    void (*setPaused)(int flag) = [](int) {};
    int (*pumpFrame)(void) = [] { return 0; };  // one turn of the loop; 0 when the loop ends
    void (*render)(void) = [] {};
    void (*resetDevice)(void) = [] {};
    double (*getSplashTime)(void) = [] { return 0.0; };  // when the splash picture went up (seconds)
    int32_t (*getTickCounter)(void) = [] { return (int32_t)0; };
    int32_t (*getTicksThisSecond)(void) = [] { return (int32_t)0; };
    // The program's title with its version, and the local address found at
    // start-up (host byte order), for the system report.
    const char* (*getTitle)(void) = [] { return ""; };
    uint32_t (*getLocalAddress)(void) = [] { return 0u; };
    // The video configuration: its display mode (an index of the current
    // device's modes, -1 none) and gamma in percent, both saved at shutdown.
    int32_t (*getVideoMode)(void) = [] { return (int32_t)-1; };
    void (*setVideoMode)(int32_t mode) = [](int32_t) {};
    int32_t (*getGamma)(void) = [] { return (int32_t)100; };
    void (*setGamma)(int32_t percent) = [](int32_t) {};
};

// The table in force; never null, every entry set.
const FrontendImports* frontendimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
void frontendimports_Set(const FrontendImports* imports);
