#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <vector>

#include "platform/net/winsock.h"

namespace {

constexpr UINT kSocketMessage = WM_USER + 1;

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
    static SOCKET BoundUdp(uint16_t* port) {
        SOCKET s = ws_socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(ws_bind(s, (sockaddr*)&a, sizeof a), 0);
        socklen_t len = sizeof a;
        ws_getsockname(s, (sockaddr*)&a, &len);
        *port = ntohs(a.sin_port);
        return s;
    }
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
    EXPECT_EQ(Reads(receiver), 1);
    char buffer[16];
    sockaddr_in from{};
    int got = 0;
    for (int i = 0; i < 3; i++) {
        socklen_t len = sizeof from;
        EXPECT_EQ(ws_recvfrom(receiver, buffer, sizeof buffer, 0, (sockaddr*)&from, &len), 3);
        got++;
        Pump();
    }
    EXPECT_EQ(Reads(receiver), 3);
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), INADDR_LOOPBACK);
    socklen_t len = sizeof from;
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
    WSAStartup(MAKEWORD(2, 2), &data);
}

TEST_F(WinSockTest, StreamConnectReadAndCloseAreAnnounced) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(listener, (sockaddr*)&a, sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(listener, (sockaddr*)&a, &len);
    listen(listener, 1);

    SOCKET client = ws_socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(WSAAsyncSelect(client, hwnd, kSocketMessage, FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE), 0);
    int r = ws_connect(client, (sockaddr*)&a, sizeof a);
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
    for (int i = 0; i < 50 && sent != SOCKET_ERROR; i++) sent = ws_send(client, "x", 1, 0), usleep(1000);
    EXPECT_EQ(sent, SOCKET_ERROR);
    closesocket(client);
    close(listener);
}

}  // namespace
