// UDP sockets for the peer-to-peer layer and the online adapter.
//
// Handles only grow within a run, so a stale handle never reaches a socket
// opened later. One receive buffer serves every socket: the owner's callback
// copies what it keeps before the next notification reuses it.
#include "game/net/dsock.h"

#include <arpa/inet.h>
#include <cstring>

#include "platform/net/winsock.h"
#include "shared/core/error.h"

// Keeps a fixed table of UDP sockets and gives callers small integer handles to them. dsock_Init
// must come first, as it starts the socket library and notes the window that receives the
// notifications. dsock_Open binds a socket and ties it to a callback; when data arrives,
// dsock_OnSocketMessage finds the slot by its socket, reads into the shared buffer and calls that
// callback. Addresses and ports are in host byte order for callers and are swapped only at the
// socket calls. dsock_Shutdown closes what is still open.
struct SocketSlot {
    int32_t inUse;
    int32_t handle;
    uint16_t localPort;
    SOCKET socket;
    DSockReceiveFn receive;
};

static struct {
    int32_t initialized;
    HWND window;
    // Starts at 1, because 0 is what dsock_Open answers on failure and what the other calls take
    // as no socket.
    int32_t nextHandle;
    uint8_t buffer[DSOCK_BUFFER_SIZE];
    SocketSlot slots[DSOCK_SLOTS];
} dsock;

// The layer's failures by code, each with its message and level.
enum : int {
    DSOCK_ERR_INITIALISED = 1,
    DSOCK_ERR_NOT_INITIALISED = 2,
    DSOCK_ERR_LIST_BLOWN = 3,
    DSOCK_ERR_NOT_FOUND = 4,
    DSOCK_ERR_HANGING = 5,
};

void dsock_ReportError(int code, const char* file, int line) {
    // The rows follow the error codes, with row 0 for unknown ones, so a new code needs its row at
    // the same place.
    static const struct {
        int level;
        const char* message;
    } kErrors[] = {
        {ERROR_LEVEL_ERROR, "Unknown Error"},
        {ERROR_LEVEL_ERROR, "SocketData already initialized"},
        {ERROR_LEVEL_ERROR, "dsock call without SocketData.initialized"},
        {ERROR_LEVEL_ERROR, "Socket list Blown!"},
        {ERROR_LEVEL_WARNING, "hdsock not found"},
        {ERROR_LEVEL_WARNING, "dsock_Shutdown(): Hanging socket found"},
    };
    // With six rows, codes 1 to 5 pick their own message; -1 or 6 falls back to row 0.
    const int index = code >= 1 && code < (int)(sizeof kErrors / sizeof kErrors[0]) ? code : 0;
    error_Report(file, line, kErrors[index].level, kErrors[index].message, nullptr, 0, 0);
}

#define DSOCK_REPORT(code) dsock_ReportError((code), __FILE__, __LINE__)

static SocketSlot* dsock_FindByHandle(int hdsock) {
    if (hdsock == 0) return nullptr;
    for (SocketSlot& slot : dsock.slots)
        if (slot.inUse && slot.handle == hdsock) return &slot;
    return nullptr;
}

static void dsock_CloseSlot(SocketSlot* slot) {
    closesocket(slot->socket);
    // Clearing the slot also frees it for dsock_Open and drops its handle, so later lookups of
    // that handle fail.
    memset(slot, 0, sizeof *slot);
}

int dsock_Init(HWND window) {
    if (dsock.initialized) {
        DSOCK_REPORT(DSOCK_ERR_INITIALISED);
        return 0;
    }
    // initialized is set only after WSAStartup succeeds, so a failed start can simply be tried
    // again.
    memset(&dsock, 0, sizeof dsock);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    dsock.window = window;
    dsock.nextHandle = 1;
    dsock.initialized = 1;
    return 1;
}

void dsock_Shutdown(void) {
    for (SocketSlot& slot : dsock.slots) {
        if (!slot.inUse) continue;
        // Callers are expected to close their sockets themselves; one left open is reported as a
        // warning and then closed, before WSACleanup ends the library.
        DSOCK_REPORT(DSOCK_ERR_HANGING);
        dsock_CloseSlot(&slot);
    }
    if (dsock.initialized) WSACleanup();
    memset(&dsock, 0, sizeof dsock);
}

int dsock_IsInitialized(void) { return dsock.initialized; }

int dsock_Open(const SocketDesc* desc) {
    if (!dsock.initialized) {
        DSOCK_REPORT(DSOCK_ERR_NOT_INITIALISED);
        return 0;
    }
    SocketSlot* slot = nullptr;
    for (SocketSlot& s : dsock.slots)
        if (!s.inUse) {
            slot = &s;
            break;
        }
    if (!slot) {
        DSOCK_REPORT(DSOCK_ERR_LIST_BLOWN);
        return 0;
    }
    if (!desc || desc->type != DSOCK_TYPE_UDP) return 0;

    SOCKET s = ws_socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return 0;
    WSAAsyncSelect(s, dsock.window, DSOCK_MESSAGE, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(desc->port);
    if (ws_bind(s, (const sockaddr*)&local, sizeof local) != 0) {
        closesocket(s);
        return 0;
    }
    // Reads back the port really bound: with desc->port 0 the system chooses one, and
    // dsock_GetLocalPort has to answer that one.
    socklen_t length = sizeof local;
    ws_getsockname(s, (sockaddr*)&local, &length);
    int on = 1;
    // Without this option the system refuses sends to a broadcast address.
    ws_setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    // The slot is filled only after the steps that can fail, so an early return leaves it free and
    // uses up no handle.
    memset(slot, 0, sizeof *slot);
    slot->inUse = 1;
    slot->handle = dsock.nextHandle++;
    slot->receive = desc->receive;
    slot->socket = s;
    slot->localPort = ntohs(local.sin_port);
    return slot->handle;
}

void dsock_Close(int hdsock) {
    if (hdsock == 0) return;
    if (!dsock.initialized) {
        DSOCK_REPORT(DSOCK_ERR_NOT_INITIALISED);
        return;
    }
    SocketSlot* slot = dsock_FindByHandle(hdsock);
    if (!slot) {
        DSOCK_REPORT(DSOCK_ERR_NOT_FOUND);
        return;
    }
    dsock_CloseSlot(slot);
}

int dsock_SendTo(int hdsock, uint32_t address, uint16_t port, const void* data, int length) {
    if (hdsock == 0) return 0;
    if (!dsock.initialized) {
        DSOCK_REPORT(DSOCK_ERR_NOT_INITIALISED);
        return 0;
    }
    SocketSlot* slot = dsock_FindByHandle(hdsock);
    if (!slot) {
        DSOCK_REPORT(DSOCK_ERR_NOT_FOUND);
        return 0;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    // A send the system refused is a failure: the caller counts on a real send.
    return ws_sendto(slot->socket, data, length, 0, (const sockaddr*)&to, sizeof to) == length ? 1 : 0;
}

void dsock_OnSocketMessage(WPARAM wParam, LPARAM lParam) {
    if (WSAGETSELECTERROR(lParam) != 0) return;
    SocketSlot* slot = nullptr;
    // The notification carries the system's socket, not our handle, so the search goes by socket.
    // One that arrives after its socket was closed finds no slot and is reported.
    for (SocketSlot& s : dsock.slots)
        if (s.inUse && (WPARAM)s.socket == wParam) {
            slot = &s;
            break;
        }
    if (!slot) {
        DSOCK_REPORT(DSOCK_ERR_NOT_FOUND);
        return;
    }
    // The other events asked for in dsock_Open are accepted and ignored.
    if (WSAGETSELECTEVENT(lParam) != FD_READ) return;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    int length = ws_recvfrom(slot->socket, dsock.buffer, DSOCK_BUFFER_SIZE, 0, (sockaddr*)&from, &fromLength);
    // Failed reads and empty datagrams are dropped, so a callback gets at least one byte.
    if (length <= 0 || !slot->receive) return;
    slot->receive(ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), dsock.buffer, length);
}

uint16_t dsock_GetLocalPort(int hdsock) {
    // Unlike dsock_Close and dsock_SendTo, this answers 0 without a report when the layer is not
    // started or the handle is unknown.
    if (!dsock.initialized) return 0;
    SocketSlot* slot = dsock_FindByHandle(hdsock);
    return slot ? slot->localPort : 0;
}

uint32_t dsock_ResolveHost(const char* name) {
    if (!name) return 0;
    return ntohl(ws_resolve_ipv4(name));
}

uint32_t dsock_GetLocalAddress(void) {
    char name[1024];
    if (ws_gethostname(name, sizeof name) != 0) return 0;
    return dsock_ResolveHost(name);
}
