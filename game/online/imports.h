// What the online adapter and the lobby ask of the program above them: a
// main state request (the staging room starts loading), the completion of
// the front end's online actions, the lost-connection notice, and the local
// address found at start-up. The program fills the table once, in its
// start-up table's "imports" step (main_FillImports), and puts it back at
// shutdown; an entry left unfilled does nothing and answers 0.
// The main states are those of game/play/imports.h.
#pragma once
#include <cstdint>

struct OnlineImports {
    int (*requestState)(int32_t state) = [](int32_t) { return 0; };  // 1 when recorded
    // Completes the front end's pending online action with a realm result.
    void (*executeAction)(int32_t action, uint32_t result) = [](int32_t, uint32_t) {};
    // Cancels the front end's running online action (a request it cannot make).
    void (*cancelAction)(void) = [] {};
    // The service went away while logged in: back to the main screen.
    void (*connectionLost)(void) = [] {};
    // This machine's IPv4 address, first octet in the high byte; 0 unknown.
    uint32_t (*getLocalAddress)(void) = [] { return 0u; };
};

// The table in force; never null, every entry set.
const OnlineImports* onlineimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
void onlineimports_Set(const OnlineImports* imports);
