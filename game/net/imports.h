// What the network asks of the folders beside and above it: the missions'
// folder's phase, game frame, setup and commands, the loop's clock and the
// data set's checksum, the front end's screens and the end of a join, the
// interface's game list, message box and game messages, and the online
// service and staging room. An entry left unfilled does nothing and answers
// "no" or 0, so a program without them runs sessions all the same. The layer
// carries bytes: what a command or a setup means is the missions' folder's,
// which reads and writes its own records through these entries.
//
// Who fills it: one function per program, from the "imports" step of the
// start-up list the program runs, setting the table once: the game's list
// (gamestart_NetEntries: session_NetEntries), the interface's
// (uistart_NetEntries adds c3_NetEntries), the front end's
// (frontstart_NetEntries adds frontend_NetEntries), the game program
// (main_FillImports, which adds the online adapter's tarn_NetEntries) and
// the simulation runner (simrun_StartGame, which withholds records when
// asked to). The step's shutdown puts the table back as it was.
#pragma once
#include <cstdint>

#include "game/net/netint.h"

struct RWin;

// How a datagram leaves: the game socket unless a test transport is set.
typedef int (*NetSendFn)(uint32_t address, uint16_t port, const uint8_t* data, int length);

struct NetImports {
    // The missions' folder.
    int32_t (*getPhase)(void) = [] { return (int32_t)NET_PHASE_OTHER; };
    int (*requestLoadMission)(void) = [] { return 0; };  // 1 when recorded
    int (*requestEndMission)(void) = [] { return 0; };
    int32_t (*getGameFrame)(void) = [] { return (int32_t)0; };
    // The setup's start slots (all twelve) and its count as it stands.
    int (*getStartSlots)(StartSlot* out) = [](StartSlot* out) {
        for (int i = 0; i < NET_START_SLOTS; i++) out[i] = StartSlot{};
        return 0;
    };
    void (*setStartSlots)(const StartSlot* slots, int count) = [](const StartSlot*, int) {};
    void (*getGameStart)(NetGameStart* out) = [](NetGameStart* out) { *out = NetGameStart{}; };
    // A follower's start: the leader's settings, the map's folder, this machine's peer id.
    void (*setGameStart)(const NetGameStart* start, const char* folder,
                         int32_t localPeerId) = [](const NetGameStart*, const char*, int32_t) {};
    void (*setLocalPeer)(int32_t peerId) = [](int32_t) {};
    void (*computeGameState)(NetGameState* out, uint32_t frame) = [](NetGameState* out, uint32_t frame) {
        *out = NetGameState{};
        out->frame = frame;
    };
    const char* (*getGameStateTermName)(int index) = [](int) { return "Unknown"; };
    // The hash of the whole synchronised state as it stands (full-state records).
    uint64_t (*computeFullState)(void) = [] { return (uint64_t)0; };
    // A partner's command in its wire form: null when taken, else why it was
    // refused (with the team and frame it named).
    const char* (*receiveCommand)(const uint8_t* bytes, int length, int senderTeam, int fromFollower, int32_t* team,
                                  int32_t* frame) = [](const uint8_t*, int, int, int, int32_t* team, int32_t* frame) {
        *team = 0;
        *frame = 0;
        return "no command queue";
    };
    // The leader concedes a dropped partner's side; 0 when it could not.
    int (*concedeDropped)(int team, int reason) = [](int, int) { return 0; };
    void (*hostLost)(void) = [] {};
    int (*getLocalTeam)(void) = [] { return 0; };  // this machine's team
    // The transport: null takes the game socket (a test sets its own).
    NetSendFn sendDatagram = nullptr;
    // The main loop.
    int32_t (*getTickCounter)(void) = [] { return (int32_t)0; };
    uint32_t (*getDataChecksum)(void) = [] { return (uint32_t)0; };  // of the data set, which peers compare
    // A session starts (1) or ends (0): the loop drives the layer while one runs.
    void (*sessionChanged)(int on) = [](int) {};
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
