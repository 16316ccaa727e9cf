// What the interface asks of the program above it: pausing, the main state
// and whether a peer-to-peer session runs. The program fills the table once,
// in its start-up table's "imports" step (main_FillImports), and puts it back
// at shutdown; an entry left unfilled does nothing and answers "no" or 0.
// The main states are those of game/play/imports.h.
#pragma once
#include <cstdint>

struct UiImports {
    // The main loop.
    void (*setPaused)(int flag) = [](int) {};
    int (*isPaused)(void) = [] { return 0; };
    int32_t (*getState)(void) = [] { return (int32_t)0; };  // MAIN_STATE_NULL
    int (*sessionActive)(void) = [] { return 0; };          // a peer-to-peer session runs
};

// The table in force; never null, every entry set.
const UiImports* uiimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
void uiimports_Set(const UiImports* imports);
