// POSIX sockets behind the Winsock calls. Every socket is non-blocking (as
// WSAAsyncSelect makes a Winsock socket), sends never raise SIGPIPE, and the
// POSIX error numbers are translated into Winsock's codes.
#include "platform/net/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <vector>

namespace {

// Bounds both the registration table and the pollfd array ws_Poll puts on the stack.
// WSAAsyncSelect refuses a further socket with WSAENOBUFS.
constexpr int kMaxSelected = 64;

// One WSAAsyncSelect registration. ws_Poll turns its flags into poll requests and posts the
// results to the window; ws_recv and ws_recvfrom clear readPending so that the next read can be
// announced, and ws_connect sets connectPending.
struct Selected {
    SOCKET socket;
    HWND hwnd;
    UINT message;
    long events;
    bool readPending;     // a read notification waits to be answered by a receive
    bool connectPending;  // a connect is under way
    bool closed;          // the close was announced
};

// State shared by the calls below. The entries of selected in use are 0 to selectedCount - 1,
// packed without gaps. lastError keeps its value after a successful call, so it means something
// only straight after a failure.
struct WinSock {
    int started = 0;
    int lastError = 0;
    Selected selected[kMaxSelected] = {};
    int selectedCount = 0;
};

WinSock& ws() {
    static WinSock state;
    return state;
}

// The test transport's state: its threshold against 32-bit draws (2^32 for
// p = 1, so that every draw is under it), its generator and the one
// datagram held back to be sent after the next.
struct TestLoss {
    // While off, ws_sendto goes straight to the plain send and draws nothing.
    bool on = false;
    uint64_t threshold = 0;
    uint64_t state = 0;
    bool holding = false;
    SOCKET heldSocket = INVALID_SOCKET;
    // The address and the bytes are copies, because the caller may reuse its buffers as soon as
    // ws_sendto returns.
    sockaddr_storage heldTo{};
    socklen_t heldToLength = 0;
    std::vector<uint8_t> held;
};

TestLoss& loss() {
    static TestLoss state;
    return state;
}

// splitmix64: small, and apart from every stream the simulation draws from.
bool loss_Draw() {
    // Advances the state by a fixed odd step, mixes it, and compares the top 32 bits with the
    // threshold. With p = 0.25 the threshold is 1073741824, which a quarter of the possible values
    // fall under.
    TestLoss& l = loss();
    uint64_t z = (l.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (z >> 32) < l.threshold;
}

// Several POSIX errors share one Winsock code, so the translation can't be reversed. An errno
// without a case here comes out as WSAEINVAL.
int ws_Translate(int err) {
    switch (err) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;  // a non-blocking connect under way
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Reads errno, so it must run before another system call can overwrite it. The SOCKET_ERROR result
// lets callers fail in one return statement.
int ws_Fail() {
    ws().lastError = ws_Translate(errno);
    return SOCKET_ERROR;
}

bool ws_Ready() {
    if (ws().started > 0) return true;
    ws().lastError = WSANOTINITIALISED;
    return false;
}

// The pointer is into the packed table: ws_Unselect may move another socket's entry into its
// place, so don't keep it across a removal.
Selected* ws_FindSelected(SOCKET s) {
    WinSock& w = ws();
    for (int i = 0; i < w.selectedCount; i++)
        if (w.selected[i].socket == s) return &w.selected[i];
    return nullptr;
}

// Fills the gap with the last entry, so the order of the table isn't kept. A socket that isn't
// registered is left alone.
void ws_Unselect(SOCKET s) {
    WinSock& w = ws();
    for (int i = 0; i < w.selectedCount; i++) {
        if (w.selected[i].socket != s) continue;
        w.selected[i] = w.selected[--w.selectedCount];
        return;
    }
}

// The error goes in the high half of lParam and the event in the low half: a refused connect,
// 10061 (0x274D) with FD_CONNECT (0x10), gives 0x274D0010.
void ws_Notify(const Selected& sel, long event, int error) {
    PostMessage(sel.hwnd, sel.message, (WPARAM)sel.socket, (LPARAM)(((uint32_t)error << 16) | (uint32_t)event));
}

// The message pump's hook: announce what the selected sockets have for us.
int ws_Poll() {
    WinSock& w = ws();
    if (w.selectedCount == 0) return 0;
    pollfd fds[kMaxSelected];
    for (int i = 0; i < w.selectedCount; i++) {
        const Selected& sel = w.selected[i];
        fds[i].fd = sel.socket;
        fds[i].events = 0;
        // While a read notification is unanswered POLLIN isn't requested; otherwise waiting data
        // would post another message on each pass of the pump.
        if ((sel.events & FD_READ) && !sel.readPending && !sel.closed) fds[i].events |= POLLIN;
        if (sel.connectPending) fds[i].events |= POLLOUT;
        fds[i].revents = 0;
    }
    // The zero timeout makes this a check, not a wait, so the pump isn't held up. Nothing ready
    // and a failed poll both count as no messages.
    if (poll(fds, (nfds_t)w.selectedCount, 0) <= 0) return 0;
    int posted = 0;
    for (int i = 0; i < w.selectedCount; i++) {
        Selected& sel = w.selected[i];
        short r = fds[i].revents;
        if (!r) continue;
        if (sel.connectPending && (r & (POLLOUT | POLLERR | POLLHUP))) {
            // A finished connect becomes writable whether it worked or not; SO_ERROR tells which,
            // with 0 for success.
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(sel.socket, SOL_SOCKET, SO_ERROR, &err, &len);
            sel.connectPending = false;
            if (sel.events & FD_CONNECT) {
                ws_Notify(sel, FD_CONNECT, err ? ws_Translate(err) : 0);
                posted++;
            }
            // FD_WRITE follows FD_CONNECT, and just for a connect that succeeded.
            if (!err && (sel.events & FD_WRITE)) {
                ws_Notify(sel, FD_WRITE, 0);
                posted++;
            }
            // Data that arrived along with the connect is left for a later poll, after the connect
            // messages.
            continue;
        }
        if (r & (POLLIN | POLLHUP | POLLERR)) {
            // A stream that reached its end announces a close, not a read.
            char probe;
            // The type matters because a receive of 0 bytes means the end on a stream, but is a
            // valid empty datagram on a datagram socket. MSG_PEEK leaves the data for the caller's
            // own receive.
            int type = 0;
            socklen_t len = sizeof type;
            getsockopt(sel.socket, SOL_SOCKET, SO_TYPE, &type, &len);
            if (type == SOCK_STREAM && recv(sel.socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                sel.closed = true;
                if (sel.events & FD_CLOSE) {
                    ws_Notify(sel, FD_CLOSE, 0);
                    posted++;
                }
                continue;
            }
            // Holds back further POLLIN requests until ws_recv or ws_recvfrom clears it.
            sel.readPending = true;
            ws_Notify(sel, FD_READ, 0);
            posted++;
        }
    }
    return posted;
}

void ws_MakeNonBlocking(SOCKET s) {
    int flags = fcntl(s, F_GETFL, 0);
    if (flags >= 0) fcntl(s, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

// Calls nest: each success needs its own WSACleanup. A zero major version is refused through the
// return value, without touching lastError.
int WSAStartup(WORD version, WSADATA* data) {
    if (LOWORD(version) == 0) return WSAEINVAL;
    if (data) {
        memset(data, 0, sizeof *data);
        data->wVersion = version;
        data->wHighVersion = MAKEWORD(2, 2);
        strcpy(data->szDescription, "POSIX sockets");
        strcpy(data->szSystemStatus, "Running");
    }
    // Just the first start installs the hook, so nested starts don't poll the sockets twice per
    // pass.
    if (ws().started++ == 0) winuser_AddPollHook(ws_Poll);
    return 0;
}

int WSACleanup(void) {
    WinSock& w = ws();
    if (w.started <= 0) {
        w.lastError = WSANOTINITIALISED;
        return SOCKET_ERROR;
    }
    // The last cleanup removes the hook and forgets the registrations, but doesn't close the
    // sockets.
    if (--w.started == 0) {
        winuser_RemovePollHook(ws_Poll);
        w.selectedCount = 0;
    }
    return 0;
}

int WSAGetLastError(void) { return ws().lastError; }
void WSASetLastError(int error) { ws().lastError = error; }

SOCKET ws_socket(int family, int type, int protocol) {
    if (!ws_Ready()) return INVALID_SOCKET;
    // SOCK_CLOEXEC keeps the descriptor from passing to a program started with exec.
    SOCKET s = socket(family, type | SOCK_CLOEXEC, protocol);
    if (s < 0) {
        ws_Fail();
        return INVALID_SOCKET;
    }
    return s;
}

int closesocket(SOCKET s) {
    if (!ws_Ready()) return SOCKET_ERROR;
    // Must come before close: the system may give the same number to a new socket, which would
    // then match the old registration.
    ws_Unselect(s);
    // A datagram held back on the socket is lost with it, not sent on a reused descriptor.
    if (loss().holding && loss().heldSocket == s) loss().holding = false;
    return close(s) == 0 ? 0 : ws_Fail();
}

int ws_bind(SOCKET s, const sockaddr* address, socklen_t length) {
    if (!ws_Ready()) return SOCKET_ERROR;
    return bind(s, address, length) == 0 ? 0 : ws_Fail();
}

int ws_getsockname(SOCKET s, sockaddr* address, socklen_t* length) {
    if (!ws_Ready()) return SOCKET_ERROR;
    return getsockname(s, address, length) == 0 ? 0 : ws_Fail();
}

int ws_setsockopt(SOCKET s, int level, int name, const void* value, socklen_t length) {
    if (!ws_Ready()) return SOCKET_ERROR;
    return setsockopt(s, level, name, value, length) == 0 ? 0 : ws_Fail();
}

void net_SetTestLoss(double p, uint64_t seed) {
    TestLoss& l = loss();
    // Starts from a fresh state, so a repeated seed repeats the draws and a held datagram is
    // discarded.
    l = TestLoss{};
    // Written as a negated comparison so that NaN also leaves the transport off.
    if (!(p > 0.0)) return;
    l.on = true;
    l.threshold = p >= 1.0 ? (1ull << 32) : (uint64_t)(p * 4294967296.0);
    l.state = seed;
}

int ws_sendto(SOCKET s, const void* data, int length, int flags, const sockaddr* to, socklen_t toLength) {
    if (!ws_Ready()) return SOCKET_ERROR;
    if (length < 0) {
        ws().lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    TestLoss& l = loss();
    // The transport's faults happen on the way, out of the sender's sight.
    if (l.on && to && toLength <= (socklen_t)sizeof l.heldTo) {
        if (loss_Draw()) return length;  // dropped
        // The draw comes before the holding test, so a datagram that isn't dropped uses three
        // draws whether or not another is held.
        bool hold = loss_Draw() && !l.holding;
        bool twice = loss_Draw();
        if (hold) {
            l.holding = true;
            l.heldSocket = s;
            memcpy(&l.heldTo, to, toLength);
            l.heldToLength = toLength;
            l.held.assign((const uint8_t*)data, (const uint8_t*)data + length);
            return length;
        }
        // The current datagram goes first and the held one after it, which is the reordering. If
        // this send fails, the held one stays for a later call.
        ssize_t n = sendto(s, data, (size_t)length, flags | MSG_NOSIGNAL, to, toLength);
        if (n < 0) return ws_Fail();
        // The results of the duplicate and of the held datagram are ignored; the caller learns
        // just of its own send.
        if (twice) sendto(s, data, (size_t)length, flags | MSG_NOSIGNAL, to, toLength);
        if (l.holding) {
            l.holding = false;
            sendto(l.heldSocket, l.held.data(), l.held.size(), MSG_NOSIGNAL, (const sockaddr*)&l.heldTo,
                   l.heldToLength);
        }
        return (int)n;
    }
    ssize_t n = sendto(s, data, (size_t)length, flags | MSG_NOSIGNAL, to, toLength);
    return n < 0 ? ws_Fail() : (int)n;
}

int ws_recvfrom(SOCKET s, void* buffer, int length, int flags, sockaddr* from, socklen_t* fromLength) {
    if (!ws_Ready()) return SOCKET_ERROR;
    // Cleared before the receive, so even a failed one lets ws_Poll announce again.
    if (Selected* sel = ws_FindSelected(s)) sel->readPending = false;  // the next datagram may be announced
    if (length < 0) {
        ws().lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    ssize_t n = recvfrom(s, buffer, (size_t)length, flags | MSG_DONTWAIT, from, fromLength);
    return n < 0 ? ws_Fail() : (int)n;
}

int ws_connect(SOCKET s, const sockaddr* address, socklen_t length) {
    if (!ws_Ready()) return SOCKET_ERROR;
    if (connect(s, address, length) == 0) return 0;
    // errno is saved and put back around the lookup, so ws_Fail translates the connect's own
    // error. EINPROGRESS reaches the caller as WSAEWOULDBLOCK, and the outcome follows as
    // FD_CONNECT if the socket was registered for it beforehand.
    int err = errno;
    if (err == EINPROGRESS)
        if (Selected* sel = ws_FindSelected(s)) sel->connectPending = true;
    errno = err;
    return ws_Fail();
}

int ws_send(SOCKET s, const void* data, int length, int flags) {
    if (!ws_Ready()) return SOCKET_ERROR;
    if (length < 0) {
        ws().lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    ssize_t n = send(s, data, (size_t)length, flags | MSG_NOSIGNAL);
    return n < 0 ? ws_Fail() : (int)n;
}

int ws_recv(SOCKET s, void* buffer, int length, int flags) {
    if (!ws_Ready()) return SOCKET_ERROR;
    if (Selected* sel = ws_FindSelected(s)) sel->readPending = false;
    if (length < 0) {
        ws().lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    ssize_t n = recv(s, buffer, (size_t)length, flags);
    return n < 0 ? ws_Fail() : (int)n;
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
    if (!ws_Ready()) return SOCKET_ERROR;
    if (command != WS_FIONBIO || !argument) {
        ws().lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    // The current flags are read first so that just O_NONBLOCK changes.
    int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return ws_Fail();
    flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, flags) == 0 ? 0 : ws_Fail();
}

int ws_gethostname(char* name, int length) {
    if (!ws_Ready()) return SOCKET_ERROR;
    if (!name || length <= 0) {
        ws().lastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    if (gethostname(name, (size_t)length) != 0) return ws_Fail();
    // POSIX doesn't promise a terminator when the name is cut to fit.
    name[length - 1] = 0;
    return 0;
}

// Works without WSAStartup. A null or empty name gives 0 and leaves lastError as it was; a failed
// lookup sets WSAHOST_NOT_FOUND. The lookup may block.
uint32_t ws_resolve_ipv4(const char* name) {
    if (!name || !*name) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) {
        ws().lastError = WSAHOST_NOT_FOUND;
        return 0;
    }
    uint32_t address = 0;
    for (addrinfo* a = result; a && !address; a = a->ai_next)
        if (a->ai_family == AF_INET) address = ((const sockaddr_in*)a->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return address;
}

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events) {
    if (!ws_Ready()) return SOCKET_ERROR;
    WinSock& w = ws();
    // Done even when events is 0, so a socket stays non-blocking after its notifications stop.
    ws_MakeNonBlocking(s);
    if (events == 0) {
        ws_Unselect(s);
        return 0;
    }
    // Selecting again overwrites the socket's entry, keeping one entry per socket and resetting
    // its flags.
    Selected* sel = ws_FindSelected(s);
    if (!sel) {
        if (w.selectedCount >= kMaxSelected) {
            w.lastError = WSAENOBUFS;
            return SOCKET_ERROR;
        }
        sel = &w.selected[w.selectedCount++];
    }
    *sel = Selected{s, hwnd, message, events, false, false, false};
    // A socket that can already send says so, as Winsock does right after the select.
    int type = 0;
    socklen_t len = sizeof type;
    getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len);
    // A stream gets its FD_WRITE from ws_Poll, once its connect succeeds.
    if ((events & FD_WRITE) && type == SOCK_DGRAM) ws_Notify(*sel, FD_WRITE, 0);
    return 0;
}
