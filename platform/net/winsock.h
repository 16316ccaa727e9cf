// Sockets shaped as the game's network layers use them, on POSIX sockets.
//
// The Winsock names, constants and results the callers expect: SOCKET handles,
// INVALID_SOCKET and SOCKET_ERROR results, WSAGetLastError codes, and
// WSAAsyncSelect, which announces socket events as window messages: the
// message pump polls the registered sockets and posts one notification per
// readable datagram; the next comes after the socket has been read.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdint>

#include "platform/win32/winuser.h"

typedef int SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

inline WORD MAKEWORD(int lo, int hi) { return (WORD)(((uint16_t)(uint8_t)lo) | ((uint16_t)(uint8_t)hi << 8)); }

// Event bits of WSAAsyncSelect; the notification's lParam is (error << 16) | event.
enum : long { FD_READ = 0x01, FD_WRITE = 0x02, FD_OOB = 0x04, FD_ACCEPT = 0x08, FD_CONNECT = 0x10, FD_CLOSE = 0x20 };
inline WORD WSAGETSELECTEVENT(LPARAM l) { return LOWORD((uintptr_t)l); }
inline WORD WSAGETSELECTERROR(LPARAM l) { return HIWORD((uintptr_t)l); }

// Error codes.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEMSGSIZE = 10040,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
};

// FIONBIO for ioctlsocket.
constexpr long WS_FIONBIO = 0x8004667E;

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup(void);
int WSAGetLastError(void);
void WSASetLastError(int error);

SOCKET ws_socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int ws_bind(SOCKET s, const sockaddr* address, socklen_t length);
int ws_getsockname(SOCKET s, sockaddr* address, socklen_t* length);
int ws_setsockopt(SOCKET s, int level, int name, const void* value, socklen_t length);
int ws_sendto(SOCKET s, const void* data, int length, int flags, const sockaddr* to, socklen_t toLength);
int ws_recvfrom(SOCKET s, void* buffer, int length, int flags, sockaddr* from, socklen_t* fromLength);
int ws_connect(SOCKET s, const sockaddr* address, socklen_t length);
int ws_send(SOCKET s, const void* data, int length, int flags);
int ws_recv(SOCKET s, void* buffer, int length, int flags);
int ioctlsocket(SOCKET s, long command, unsigned long* argument);
int ws_gethostname(char* name, int length);
// The first IPv4 address of a host name, in network byte order; 0 when none.
uint32_t ws_resolve_ipv4(const char* name);

// Events (FD_*) of the socket are posted to the window as the message; 0 events stop them.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events);

// A lossy transport for tests of the network layers, off unless switched on.
// When on, each datagram this process sends with ws_sendto is dropped with
// probability p; one that is not is held back and sent after the next one
// (reordered) with probability p, and sent twice (duplicated) with
// probability p. The draws come from a generator of the transport's own,
// seeded with seed, so the same sends give the same pattern. A sender sees
// every datagram as sent. p <= 0 switches it off (a held datagram is lost);
// p is capped at 1, which drops everything.
void net_SetTestLoss(double p, uint64_t seed);
