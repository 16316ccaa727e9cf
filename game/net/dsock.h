// The socket layer: a small table of UDP sockets named by handle. It never
// blocks: socket events arrive as window message 1025 to the game window,
// and each announcement delivers one datagram to the socket owner's callback.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

constexpr int DSOCK_SLOTS = 32;
constexpr int DSOCK_BUFFER_SIZE = 65536;
constexpr UINT DSOCK_MESSAGE = WM_USER + 1;
constexpr int DSOCK_TYPE_UDP = 1;

// Sender address and port in host byte order; the bytes are only valid during the call.
typedef int (*DSockReceiveFn)(uint32_t address, uint16_t port, const uint8_t* data, int length);

struct SocketDesc {
    int32_t type;
    uint16_t port;  // host byte order; 0 lets the system choose
    DSockReceiveFn receive;
};

int dsock_Init(HWND window);
void dsock_Shutdown(void);
// Whether the layer started: when it did not, networked play is unavailable.
int dsock_IsInitialized(void);
int dsock_Open(const SocketDesc* desc);
void dsock_Close(int hdsock);
int dsock_SendTo(int hdsock, uint32_t address, uint16_t port, const void* data, int length);
void dsock_OnSocketMessage(WPARAM wParam, LPARAM lParam);
uint16_t dsock_GetLocalPort(int hdsock);
uint32_t dsock_ResolveHost(const char* name);
uint32_t dsock_GetLocalAddress(void);
// Reports the layer's failure `code` (1-5; any other is "Unknown Error")
// as raised at file and line.
void dsock_ReportError(int code, const char* file, int line);
