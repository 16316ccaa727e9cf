/*
 * Exercises a Winsock-style socket layer over the loopback address: message notifications, error
 * codes, and a datagram transport that can be told to lose traffic. The fixture creates a window
 * whose procedure stores socket messages in a file-wide list, and the tests pump the message queue
 * before they look at that list. Sockets with notifications are driven through reads and a close,
 * while the loss tests skip the window and collect datagrams with poll. Each test runs between a
 * WSAStartup and a WSACleanup, so a test that cleans up early has to start up again.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/net/winsock.h"

namespace {

constexpr UINT kSocketMessage = WM_USER + 1;

// Shared by the window procedure, which has no access to the fixture, and the tests. It grows
// until the next SetUp clears it, so counts taken from it are totals since the test began.
std::vector<MSG> notes;
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kSocketMessage) notes.push_back(MSG{h, m, w, l, 0, {}});
    return DefWindowProc(h, m, w, l);
}

class WinSockTest : public ::testing::Test {
protected:
    HWND hwnd = nullptr;
    void SetUp() override {
        notes.clear();
        WNDCLASSEX wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "SocketTest";
        RegisterClassEx(&wc);
        hwnd = CreateWindowEx(0, "SocketTest", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        WSACleanup();
        winuser_Shutdown();
    }
    // Each round waits at most 5 ms for input and then drains the queue, so the default 20 rounds
    // allow about 100 ms for a late or unwanted notification to show up.
    void Pump(int rounds = 20) {
        MSG msg;
        for (int i = 0; i < rounds; i++) {
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, 0);
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        }
    }
    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // Binds to port 0 so the system picks a free port, then reads the choice back into port in
    // host order. The caller closes the socket.
    static SOCKET BoundUdp(uint16_t* port) {
        SOCKET s = ws_socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(ws_bind(s, (sockaddr*)&a, sizeof a), 0);
        socklen_t len = sizeof a;
        ws_getsockname(s, (sockaddr*)&a, &len);
        *port = ntohs(a.sin_port);
        return s;
    }
    // Counts only read notifications for this socket, which the message carries in wParam; the
    // event code is in lParam.
    int Reads(SOCKET s) {
        int n = 0;
        for (const MSG& m : notes) n += m.wParam == (WPARAM)s && WSAGETSELECTEVENT(m.lParam) == FD_READ;
        return n;
    }
};

TEST_F(WinSockTest, OneNotificationPerDatagramRead) {
    uint16_t port;
    SOCKET receiver = BoundUdp(&port);
    ASSERT_EQ(WSAAsyncSelect(receiver, hwnd, kSocketMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    SOCKET sender = ws_socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = Loopback(port);
    for (int i = 0; i < 3; i++) ASSERT_EQ(ws_sendto(sender, "abc", 3, 0, (sockaddr*)&to, sizeof to), 3);

    // Unanswered, a notification is not repeated.
    Pump();
    // Three datagrams are waiting, yet only the first was announced: the next notification has to
    // be earned by a read.
    EXPECT_EQ(Reads(receiver), 1);
    char buffer[16];
    sockaddr_in from{};
    int got = 0;
    for (int i = 0; i < 3; i++) {
        // The call overwrites the length, so it is set afresh for each read.
        socklen_t len = sizeof from;
        EXPECT_EQ(ws_recvfrom(receiver, buffer, sizeof buffer, 0, (sockaddr*)&from, &len), 3);
        got++;
        Pump();
    }
    // One notification came before any read, and one each after the first and second reads, which
    // left data behind. The third read emptied the queue and added none: 1 + 1 + 1 + 0 = 3.
    EXPECT_EQ(Reads(receiver), 3);
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);
    socklen_t len = sizeof from;
    // WSAAsyncSelect put the socket in non-blocking mode, so reading an empty queue fails at once
    // instead of hanging the test.
    EXPECT_EQ(ws_recvfrom(receiver, buffer, sizeof buffer, 0, (sockaddr*)&from, &len), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    closesocket(sender);
    closesocket(receiver);
}

TEST_F(WinSockTest, ErrorsCarryWinsockCodes) {
    uint16_t port;
    SOCKET first = BoundUdp(&port);
    SOCKET second = ws_socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = Loopback(port);
    EXPECT_EQ(ws_bind(second, (sockaddr*)&a, sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(ws_resolve_ipv4("localhost"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ws_resolve_ipv4("127.0.0.2"), htonl(0x7F000002));
    EXPECT_EQ(ws_resolve_ipv4(""), 0u);
    closesocket(first);
    closesocket(second);
    WSACleanup();
    EXPECT_EQ(ws_socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA data;
    // Starts the layer again so that TearDown's WSACleanup has a startup to match.
    WSAStartup(MAKEWORD(2, 2), &data);
}

TEST_F(WinSockTest, StreamConnectReadAndCloseAreAnnounced) {
    // The server side uses the system's own calls, so only the client goes through the layer under
    // test.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener, (sockaddr*)&a, &len);
    listen(listener, 1);

    SOCKET client = ws_socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(WSAAsyncSelect(client, hwnd, kSocketMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    int r = ws_connect(client, (sockaddr*)&a, sizeof a);
    // A non-blocking connect may finish at once or still be under way; both are accepted here, and
    // the second must later be announced by FD_CONNECT without an error.
    EXPECT_TRUE(r == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
    int server = accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    Pump();
    bool connected = false;
    for (const MSG& m : notes)
        connected |= WSAGETSELECTEVENT(m.lParam) == FD_CONNECT && WSAGETSELECTERROR(m.lParam) == 0;
    EXPECT_TRUE(r == 0 || connected);

    ASSERT_EQ(write(server, "hello", 5), 5);
    Pump();
    EXPECT_EQ(Reads(client), 1);
    char buffer[8];
    EXPECT_EQ(ws_recv(client, buffer, sizeof buffer, 0), 5);

    close(server);
    Pump();
    bool closed = false;
    for (const MSG& m : notes) closed |= WSAGETSELECTEVENT(m.lParam) == FD_CLOSE;
    EXPECT_TRUE(closed);
    // Sending on a closed connection is an error, never a SIGPIPE.
    int sent = 0;
    // The first sends can still succeed, because the peer's refusal has to travel back first. Up
    // to 50 tries, 1 ms apart, give it time to arrive.
    for (int i = 0; i < 50 && sent != SOCKET_ERROR; i++) sent = ws_send(client, "x", 1, 0), usleep(1000);
    EXPECT_EQ(sent, SOCKET_ERROR);
    closesocket(client);
    close(listener);
}

// ---------------------------------------------------------------- the lossy test transport

// Sends 0 .. count-1 as four-byte datagrams through the transport and
// returns the numbers as they arrive.
std::vector<uint32_t> SendThroughLoss(double p, uint64_t seed, uint32_t count) {
    SOCKET receiver = ws_socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(ws_bind(receiver, (sockaddr*)&to, sizeof to), 0);
    socklen_t len = sizeof to;
    ws_getsockname(receiver, (sockaddr*)&to, &len);
    int size = 1 << 20;
    // Nothing is read until every datagram is sent, so the receive buffer has to hold them all; an
    // overflow would look like loss.
    ws_setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    SOCKET sender = ws_socket(AF_INET, SOCK_DGRAM, 0);
    net_SetTestLoss(p, seed);
    for (uint32_t i = 0; i < count; i++)
        EXPECT_EQ(ws_sendto(sender, &i, 4, 0, (sockaddr*)&to, sizeof to), 4) << "the sender sees every datagram sent";
    // The loss setting outlives this call, so it is switched off before it can affect later sends.
    net_SetTestLoss(0.0, 0);
    std::vector<uint32_t> got;
    pollfd fd{receiver, POLLIN, 0};
    // How many will arrive is unknown, so 100 ms of silence ends the collection.
    while (poll(&fd, 1, 100) > 0) {
        uint32_t v = 0;
        if (ws_recvfrom(receiver, &v, 4, 0, nullptr, nullptr) != 4) break;
        got.push_back(v);
    }
    closesocket(sender);
    closesocket(receiver);
    return got;
}

TEST_F(WinSockTest, TheTestTransportOffOrAtNoLossDeliversEveryDatagramOnceInOrder) {
    std::vector<uint32_t> all(200);
    for (uint32_t i = 0; i < 200; i++) all[i] = i;
    EXPECT_EQ(SendThroughLoss(0.0, 7, 200), all);
    // A negative rate acts as no loss.
    EXPECT_EQ(SendThroughLoss(-1.0, 7, 200), all);
}

TEST_F(WinSockTest, TheTestTransportRepeatsItsPatternForTheSameSeed) {
    std::vector<uint32_t> first = SendThroughLoss(0.5, 1234, 400);
    EXPECT_EQ(SendThroughLoss(0.5, 1234, 400), first);
    EXPECT_NE(SendThroughLoss(0.5, 1235, 400), first);
    // Each of the three faults happened, at about the rate asked for.
    std::vector<int> seen(400, 0);
    int reordered = 0;
    for (size_t i = 0; i < first.size(); i++) {
        // Guards the index into seen, which has 400 entries.
        ASSERT_LT(first[i], 400u);
        seen[first[i]]++;
        // Counts places where a number is smaller than the one before it. A repeat is not counted:
        // 0 2 1 1 3 gives one.
        reordered += i > 0 && first[i] < first[i - 1];
    }
    int dropped = (int)std::count(seen.begin(), seen.end(), 0);
    int doubled = (int)std::count(seen.begin(), seen.end(), 2);
    // At a rate of 0.5, about 200 of the 400 should be missing; the bounds allow 50 either way.
    EXPECT_GT(dropped, 150);
    EXPECT_LT(dropped, 250);
    EXPECT_GT(doubled, 20);
    EXPECT_GT(reordered, 20);
    // A datagram arrives twice at most.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 2; }), 0);
}

TEST_F(WinSockTest, TheTestTransportAtFullLossDropsEverything) {
    EXPECT_TRUE(SendThroughLoss(1.0, 99, 100).empty());
    // A rate above 1 acts as full loss.
    EXPECT_TRUE(SendThroughLoss(5.0, 99, 100).empty());
}

}  // namespace
