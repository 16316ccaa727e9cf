/*
 * Sends real datagrams over the loopback interface to check how the socket layer delivers them,
 * hands out handles, refuses bad calls and reports errors. The fixture starts the layer on a
 * window whose procedure passes DSOCK_MESSAGE to dsock_OnSocketMessage, and a read there ends in
 * OnDatagram, which appends to the shared list the tests examine. Delivery therefore depends on
 * window messages being dispatched: a test must pump them, or call dsock_OnSocketMessage itself,
 * before it looks at the list.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include "platform/net/winsock.h"

#include <string>
#include <vector>

#include "game/net/dsock.h"
#include "shared/core/error.h"
#include "support/report_capture.h"

namespace {

struct Received {
    uint32_t address;
    uint16_t port;
    std::string bytes;
};
// File-wide because OnDatagram is a plain function with no context argument; SetUp empties it so
// that no test sees another's datagrams.
std::vector<Received> received;

int OnDatagram(uint32_t address, uint16_t port, const uint8_t* data, int length) {
    // The bytes are copied by length, so a zero byte inside a datagram would not cut it short.
    received.push_back({address, port, std::string((const char*)data, (size_t)length)});
    return 1;
}

std::string LastReport() { return testsupport::ReportCapture::Last(); }

LRESULT GameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == DSOCK_MESSAGE) dsock_OnSocketMessage(w, l);
    return DefWindowProc(h, m, w, l);
}

class DSockTest : public ::testing::Test {
protected:
    testsupport::ReportCapture reports{ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, "/dev/null", "test"};
    HWND window = nullptr;
    void SetUp() override {
        received.clear();
        WNDCLASSEX wc{};
        wc.lpfnWndProc = GameProc;
        wc.lpszClassName = "DSockTest";
        RegisterClassEx(&wc);
        window = CreateWindowEx(0, "DSockTest", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(dsock_Init(window), 1);
    }
    void TearDown() override {
        // The socket layer goes first, while the window it was given still exists. Tests may leave
        // sockets open, since shutdown deals with those it finds.
        dsock_Shutdown();
        winuser_Shutdown();
    }
    // Runs all twenty rounds even after something has arrived, so an unwanted extra datagram also
    // has time to show up. Each round waits at most 5 ms for input, about 100 ms in all when
    // nothing comes.
    void Pump() {
        MSG msg;
        for (int i = 0; i < 20; i++) {
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, 0);
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        }
    }
    // Port 0 lets the system pick a free port, which dsock_GetLocalPort then tells.
    static SocketDesc Udp(uint16_t port = 0) { return SocketDesc{DSOCK_TYPE_UDP, port, OnDatagram}; }
};

TEST_F(DSockTest, DatagramsTravelBetweenSocketsThroughTheWindowMessage) {
    SocketDesc desc = Udp();
    int a = dsock_Open(&desc);
    int b = dsock_Open(&desc);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, a);
    uint16_t portA = dsock_GetLocalPort(a), portB = dsock_GetLocalPort(b);
    EXPECT_NE(portA, 0);
    EXPECT_NE(portB, 0);
    EXPECT_EQ(dsock_SendTo(a, INADDR_LOOPBACK, portB, "one", 3), 1);
    EXPECT_EQ(dsock_SendTo(a, INADDR_LOOPBACK, portB, "two", 3), 1);
    EXPECT_EQ(dsock_SendTo(a, INADDR_LOOPBACK, portB, "", 0), 1);  // an empty datagram is never delivered
    Pump();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, "one");
    EXPECT_EQ(received[1].bytes, "two");
    // INADDR_LOOPBACK is in host byte order, so the callback's address must be too.
    EXPECT_EQ(received[0].address, (uint32_t)INADDR_LOOPBACK);
    EXPECT_EQ(received[0].port, portA);
}

TEST_F(DSockTest, TheSlotTableIsBoundedAndHandlesOnlyGrow) {
    SocketDesc desc = Udp();
    std::vector<int> handles;
    for (int i = 0; i < DSOCK_SLOTS; i++) handles.push_back(dsock_Open(&desc));
    EXPECT_EQ(dsock_Open(&desc), 0);
    EXPECT_EQ(LastReport(), "Socket list Blown!");
    dsock_Close(handles[5]);
    // The freed slot is used again but under a new, higher handle, so the closed handle finds no
    // socket and its port reads 0.
    int next = dsock_Open(&desc);
    EXPECT_GT(next, handles.back());
    EXPECT_EQ(dsock_GetLocalPort(handles[5]), 0);
    reports.Forget();
    dsock_Shutdown();
    // The reopened socket filled the table again, so shutdown reports once for each slot.
    EXPECT_EQ(reports.Reports().size(), (size_t)DSOCK_SLOTS);
    EXPECT_EQ(reports.Reports()[0].message, "dsock_Shutdown(): Hanging socket found");
    // TearDown shuts the layer down once more, so it has to be running again.
    ASSERT_EQ(dsock_Init(window), 1);
}

TEST_F(DSockTest, RefusalsAndFailures) {
    SocketDesc desc = Udp();
    int a = dsock_Open(&desc);
    SocketDesc taken = Udp(dsock_GetLocalPort(a));
    EXPECT_EQ(dsock_Open(&taken), 0);  // the port is bound already
    SocketDesc tcp{2, 0, OnDatagram};
    EXPECT_EQ(dsock_Open(&tcp), 0);
    EXPECT_EQ(dsock_SendTo(0, INADDR_LOOPBACK, 4017, "x", 1), 0);
    // Only one socket was opened after a fresh start, so a handle 100 higher matches none.
    EXPECT_EQ(dsock_SendTo(a + 100, INADDR_LOOPBACK, 4017, "x", 1), 0);
    EXPECT_EQ(LastReport(), "hdsock not found");
    // A datagram larger than UDP can carry is a failed send, and says so.
    std::vector<char> huge(70000, 'x');
    EXPECT_EQ(dsock_SendTo(a, INADDR_LOOPBACK, dsock_GetLocalPort(a), huge.data(), (int)huge.size()), 0);
    EXPECT_EQ(dsock_Init(window), 0);
    EXPECT_EQ(LastReport(), "SocketData already initialized");
    EXPECT_EQ(dsock_ResolveHost(nullptr), 0u);
    EXPECT_EQ(dsock_ResolveHost("127.0.0.1"), (uint32_t)INADDR_LOOPBACK);
}

TEST_F(DSockTest, NotificationsOtherThanAReadDeliverNothing) {
    SocketDesc desc = Udp();
    int a = dsock_Open(&desc);
    int b = dsock_Open(&desc);
    dsock_SendTo(a, INADDR_LOOPBACK, dsock_GetLocalPort(b), "data", 4);
    usleep(20000);
    // The socket of b is the only one bound to that port; find its Winsock socket through a read notification.
    MSG msg;
    WPARAM socketB = 0;
    for (int i = 0; i < 20 && !socketB; i++) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, 0);
        // The messages are taken off the queue but not dispatched, so GameProc never reads the
        // datagram and it stays waiting in the socket.
        while (PeekMessage(&msg, nullptr, DSOCK_MESSAGE, DSOCK_MESSAGE, PM_REMOVE))
            if (WSAGETSELECTEVENT(msg.lParam) == FD_READ) socketB = msg.wParam;
    }
    ASSERT_NE(socketB, 0u);
    // The low word holds the event and the high word the error, so this is a read notification
    // that failed.
    dsock_OnSocketMessage(socketB, MAKELPARAM(FD_READ, 10054));  // an error word
    dsock_OnSocketMessage(socketB, MAKELPARAM(FD_CLOSE, 0));
    EXPECT_TRUE(received.empty());
    // The same datagram now arrives, which shows that the two calls before it left it unread.
    dsock_OnSocketMessage(socketB, MAKELPARAM(FD_READ, 0));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, "data");
}

}  // namespace

// Each code reports its own message at its own level;
// a code outside the table is an unknown error.
TEST_F(DSockTest, ReportErrorTabulatesTheCodes) {
    // Codes 0 and 6 lie just outside either end of the table, 1 to 5.
    const struct {
        int code;
        const char* message;
        int level;
    } cases[] = {
        {1, "SocketData already initialized", ERROR_LEVEL_ERROR},
        {2, "dsock call without SocketData.initialized", ERROR_LEVEL_ERROR},
        {3, "Socket list Blown!", ERROR_LEVEL_ERROR},
        {4, "hdsock not found", ERROR_LEVEL_WARNING},
        {5, "dsock_Shutdown(): Hanging socket found", ERROR_LEVEL_WARNING},
        {0, "Unknown Error", ERROR_LEVEL_ERROR},
        {6, "Unknown Error", ERROR_LEVEL_ERROR},
    };
    for (const auto& c : cases) {
        // Forgetting the earlier reports makes the count of one, and the report at index 0, belong
        // to this code alone.
        reports.Forget();
        dsock_ReportError(c.code, "caller.cpp", 77);
        ASSERT_EQ(reports.Reports().size(), 1u) << c.code;
        EXPECT_EQ(reports.Reports()[0].message, c.message) << c.code;
        EXPECT_EQ(reports.Reports()[0].level, c.level) << c.code;
    }
}
