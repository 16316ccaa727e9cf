// The online service adapter, least form: it starts, stops and is pumped each tick; it never connects yet, so no game is registered or matched.
#include "game/online/tarn.h"

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/online/lobby.h"

#include <cstdlib>
#include <cstring>

namespace {
struct TarnData {
    int initialised;
    int updates;
    int gameRegistered;
};
TarnData tarn;
}  // namespace

namespace {

void tarn_CreateForNet(int gameSocket, const char* gameName, int port, const void* attributes) {
    tarn_CreateGame(gameSocket, gameName, 0, 0, 0, attributes, port);
}
int tarn_MatchForNet(const void* attributes, TarnGameFoundFn found) {
    return tarn_MatchGames(0, 0, 0, 0, attributes, 0, 0, 0, 0, found);
}

}  // namespace

int tarn_Init(void) {
    // What the network asks of the online service and the staging room.
    NetImports net = *netimports_Get();
    net.createOnlineGame = tarn_CreateForNet;
    net.closeOnlineGame = tarn_CloseGame;
    net.matchOnlineGames = tarn_MatchForNet;
    net.addChatLine = lobby_AddChatLine;
    netimports_Set(&net);
    tarn = {1, 0, 0};
    return 1;
}
void tarn_Shutdown(void) { tarn = {}; }
void tarn_Update(void) {
    if (tarn.initialised) tarn.updates++;
}
void tarn_CloseGame(void) { tarn.gameRegistered = 0; }

void tarn_CreateGame(int gameSocket, const char* gameName, int a, int b, int c, const void* attributes, int port) {
    if (!tarn_IsConnected()) return;
    tarn.gameRegistered = 1;
}

int tarn_MatchGames(int a, int b, int c, int d, const void* attributes, int e, int f, int g, int h,
                    TarnGameFoundFn callback) {
    return 0;  // never connected yet
}
int tarn_IsConnected(void) { return 0; }
int tarn_GetUpdateCount(void) { return tarn.updates; }

int tarn_ParseAddress(const char* text, uint32_t* address, uint16_t* port) {
    return p2p_ParseAddress(text, address, port);
}
