// The online service adapter, least form: it starts, stops and is pumped each tick; it never connects yet, so no game is registered or matched.
#include "game/online/tarn.h"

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

int tarn_Init(void) {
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
    *address = 0;
    *port = 0;
    if (!text || !*text) return 0;
    char buf[65];
    size_t n = strnlen(text, 64);
    memcpy(buf, text, n);
    buf[n] = 0;
    uint32_t parts[5] = {};
    const char* p = buf;
    for (int i = 0; i < 5; i++) {
        char* end;
        unsigned long v = strtoul(p, &end, 10);
        if (end == p) return 0;
        parts[i] = (uint32_t)v;
        if (i < 4) {
            char expect = i < 3 ? '.' : ':';
            if (*end != expect) return 0;
            p = end + 1;
        }
    }
    *address = (parts[0] & 0xFF) << 24 | (parts[1] & 0xFF) << 16 | (parts[2] & 0xFF) << 8 | (parts[3] & 0xFF);
    *port = (uint16_t)parts[4];
    return 1;
}
