// What the network asks of the folders above it (the main state, the loop's
// clock and the data set's checksum are the game loop's, game/play): the front end's
// screens and the end of a join, the interface's game list, message box and
// game messages, and the online service and staging room. Those folders fill
// the table when they start; an entry left unfilled does nothing and answers
// "no" or 0, so a program without them (the simulation runner) runs
// sessions all the same. The layer carries bytes: nothing here decides what
// the simulation does.
#pragma once
#include <cstdint>

struct RWin;

struct NetImports {
    // The front end.
    int (*getCurrentScreen)(void) = [] { return 0; };
    void (*showScreen)(int screen) = [](int) {};
    void (*joinSucceeded)(void) = [] {};
    void (*joinFailed)(void) = [] {};
    void (*abortOnlineAction)(void) = [] {};
    // The interface: the game list window's messages, an OK box, game messages.
    int64_t (*sendMessage)(RWin* window, uint32_t message, int64_t a, int64_t b) = [](RWin*, uint32_t, int64_t,
                                                                                      int64_t) { return (int64_t)0; };
    void (*messageBox)(const char* text) = [](const char*) {};
    void (*postMessage)(int kind, int team, const char* text) = [](int, int, const char*) {};
    // The online service and the staging room.
    void (*createOnlineGame)(int gameSocket, const char* gameName, int port,
                             const void* attributes) = [](int, const char*, int, const void*) {};
    void (*closeOnlineGame)(void) = [] {};
    // Asks for matching games; each found is reported to the callback.
    int (*matchOnlineGames)(const void* attributes,
                            void (*found)(const char* address, const char* gameName, const char* hostName)) =
        [](const void*, void (*)(const char*, const char*, const char*)) { return 0; };
    void (*addChatLine)(const char* text, int lineKind) = [](const char*, int) {};
};

// The table in force; never null, every entry set.
const NetImports* netimports_Get(void);
// Takes the given entries; a null entry, or a null table, keeps the default.
void netimports_Set(const NetImports* imports);
