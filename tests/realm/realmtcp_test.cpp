// The realm TCP layer over loopback: frame assembly, keep-alives, bounds on
// received lengths and on queued data, and the keep-alive timer under an
// injected clock.
#include "realm/realmtcp.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/realm/realm_peer.h"

using realmtest::Frame;
using realmtest::Peer;
using realmtest::Until;

namespace {

// Copies each body, so the tests can compare it after the callback has returned. Closures are
// counted instead of flagged, so a second notice for the same connection would be seen.
struct Recorder : RealmTcpListener {
    std::vector<std::vector<uint8_t>> frames;
    int closed = 0;
    void OnFrame(RealmTcpConnection*, const uint8_t* body, uint32_t length) override {
        frames.emplace_back(body, body + length);
    }
    void OnClosed(RealmTcpConnection*) override { closed++; }
};

// The limit of one connection is what ConnectionLimitHolds relies on. The keep-alive period, the
// idle period and the queue cap stay at their defaults; the tests that need them set their own.
RealmTcpSettings ClientSettings() {
    RealmTcpSettings s;
    s.connectionLimit = 1;
    s.socketReceiveBuffer = s.socketSendBuffer = 32768;
    s.frameBufferSize = 65536;
    s.poolSize = 16;
    return s;
}

// A manager connected to a peer, with its listener.
struct Link {
    // The manager keeps a pointer to this clock. The destructor's body releases the manager before
    // the members are destroyed, so the clock and the recorder outlive their users.
    RealmManualClock clock;
    RealmTcpManager* manager;
    RealmTcpConnection* connection = nullptr;
    Recorder recorder;
    Peer peer;
    explicit Link(RealmTcpSettings s = ClientSettings()) {
        manager = new RealmTcpManager(s, &clock);
        // Connect only starts the attempt; the polls below complete it. The listener is set before
        // the first poll, so no event can come before it.
        connection = manager->Connect("127.0.0.1", peer.port, 0);
        connection->SetListener(&recorder);
        EXPECT_TRUE(peer.Accept());
        EXPECT_TRUE(
            Until([&] { manager->Poll(5, 5, 5); }, [&] { return connection->State() == RealmTcpState::Connected; }));
    }
    // The test holds its own reference to the connection, which is why its state can still be read
    // after a close. That reference is given up here, before the manager's.
    ~Link() {
        connection->Release();
        manager->Release();
    }
    void PollUntilFrames(size_t n) {
        // Stops at a closure as well as at the wanted number of frames, so a test that expects a
        // close can ask for a frame and not wait in vain.
        Until([&] { manager->Poll(5, 5, 5); }, [&] { return recorder.frames.size() >= n || recorder.closed; });
    }
};

TEST(RealmTcp, AllBudgetsZeroDoNothing) {
    Link link;
    link.peer.Write(Frame({1, 2, 3}));
    // A whole frame is waiting, but with no budget for any kind of work the call reads nothing and
    // reports false.
    EXPECT_FALSE(link.manager->Poll(0, 0, 0));
    EXPECT_TRUE(link.recorder.frames.empty());
}

TEST(RealmTcp, LengthInThreePiecesIsAssembled) {
    Link link;
    std::vector<uint8_t> f = Frame({7, 8, 9, 10, 11, 12});
    // The four length bytes arrive as one, then two, then the last one together with the body. The
    // polls in between make the connection take up each piece by itself, so it must remember a
    // partly read length.
    link.peer.Write({f[0]});
    link.manager->Poll(5, 5, 5);
    link.peer.Write({f[1], f[2]});
    link.manager->Poll(5, 5, 5);
    EXPECT_TRUE(link.recorder.frames.empty());
    link.peer.Write(std::vector<uint8_t>(f.begin() + 3, f.end()));
    link.PollUntilFrames(1);
    ASSERT_EQ(link.recorder.frames.size(), 1u);
    EXPECT_EQ(link.recorder.frames[0], (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));
}

TEST(RealmTcp, KeepAliveFrameIsConsumedSilently) {
    Link link;
    std::vector<uint8_t> bytes = Frame({});
    std::vector<uint8_t> next = Frame({5, 6});
    bytes.insert(bytes.end(), next.begin(), next.end());
    // The empty frame and the real one go out in a single write. The first must be dropped without
    // losing the place where the next begins, and only the second reaches the listener.
    link.peer.Write(bytes);
    link.PollUntilFrames(1);
    ASSERT_EQ(link.recorder.frames.size(), 1u);
    EXPECT_EQ(link.recorder.frames[0], (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(link.recorder.closed, 0);
}

TEST(RealmTcp, BadLengthsCloseWithNotification) {
    // The length counts its own four bytes, so anything below 4 is impossible. The largest body of
    // 65536 gives 65540, and 65541 is the first value above it.
    const uint32_t lengths[] = {3, 0, 65541, 0xFFFFFFFFu};
    for (uint32_t n : lengths) {
        SCOPED_TRACE(n);
        Link link;
        // The length goes out with its high byte first, unlike the numbers inside the bodies.
        link.peer.Write({static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n), 1, 2, 3, 4});
        link.PollUntilFrames(1);
        EXPECT_EQ(link.recorder.closed, 1);
        EXPECT_TRUE(link.recorder.frames.empty());
        EXPECT_EQ(link.connection->State(), RealmTcpState::Closed);
        // The manager has dropped the closed connection from its list, while the object itself
        // lives on through the link's reference.
        EXPECT_EQ(link.manager->ConnectionCount(), 0u);
    }
}

TEST(RealmTcp, LargestBodyIsDelivered) {
    Link link;
    // Exactly the frame buffer size from ClientSettings, so the limit itself must still be
    // accepted.
    std::vector<uint8_t> body(65536, 0x5A);
    link.peer.Write(Frame(body));
    link.PollUntilFrames(1);
    ASSERT_EQ(link.recorder.frames.size(), 1u);
    EXPECT_EQ(link.recorder.frames[0], body);
}

TEST(RealmTcp, PeerCloseNotifiesOnce) {
    Link link;
    link.peer.CloseConnection();
    link.PollUntilFrames(1);
    EXPECT_EQ(link.recorder.closed, 1);
    // Further polls after the close must not report it again.
    for (int i = 0; i < 3; i++) link.manager->Poll(5, 5, 5);
    EXPECT_EQ(link.recorder.closed, 1);
}

TEST(RealmTcp, TenThousandByteBodySpansTwoBlocksInOrder) {
    Link link;
    std::vector<uint8_t> body(10000);
    // The term i / 256 shifts the pattern by one every 256 bytes. With i * 7 alone it would repeat
    // every 256 bytes, and blocks sent in the wrong order could look right.
    for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<uint8_t>(i * 7 + i / 256);
    size_t free = link.manager->Pool().FreeCount();
    ASSERT_TRUE(link.connection->Send(body.data(), static_cast<uint32_t>(body.size())));
    // Send takes its blocks from the pool at once, before any poll has written a byte.
    EXPECT_EQ(free - link.manager->Pool().FreeCount(), 2u);
    std::vector<uint8_t> got;
    Until([&] { link.manager->Poll(5, 5, 5); },
          [&] {
              std::vector<uint8_t> more = link.peer.ReadAvailable(5);
              got.insert(got.end(), more.begin(), more.end());
              // The four extra bytes are the length in front of the body.
              return got.size() >= body.size() + 4;
          });
    EXPECT_EQ(got, Frame(body));
    // Both blocks must be back in the pool once their bytes have been written, or a long run of
    // sends would drain it.
    EXPECT_EQ(link.manager->Pool().FreeCount(), free);
    EXPECT_EQ(link.connection->QueuedBytes(), 0u);
}

TEST(RealmTcp, IdleConnectionSendsOneKeepAliveBetween120And240Seconds) {
    RealmTcpSettings s = ClientSettings();
    s.keepAliveMs = 120000;
    Link link(s);
    uint8_t body[] = {1};
    // The body is sent, flushed by the poll and then read away by the peer, so whatever the peer
    // reads later can only be keep-alives.
    link.connection->Send(body, 1);
    link.manager->Poll(5, 5, 5);
    link.peer.ReadAvailable();
    uint64_t sentAt = link.clock.now;
    std::vector<uint64_t> keepAlives;
    for (int step = 0; step < 60; step++) {  // ten seconds a step, ten minutes in all
        link.clock.Advance(10000);
        link.manager->Poll(5, 5, 5);
        std::vector<uint8_t> got = link.peer.ReadAvailable(5);
        for (size_t i = 0; i + 4 <= got.size(); i += 4) {
            // A keep-alive is a bare length of 4 with no body. Checking the bytes in groups of
            // four also catches anything else sent in the meantime.
            EXPECT_EQ(std::vector<uint8_t>(got.begin() + i, got.begin() + i + 4), (std::vector<uint8_t>{0, 0, 0, 4}));
            keepAlives.push_back(link.clock.now - sentAt);
        }
        // The loop ends at the first step that brought a keep-alive, so the count of 1 below means
        // that this step did not bring two.
        if (!keepAlives.empty()) break;
    }
    ASSERT_EQ(keepAlives.size(), 1u);
    // The accepted range is one to two periods of 120 seconds, measured on the injected clock,
    // which moves only through Advance.
    EXPECT_GE(keepAlives[0], 120000u);
    EXPECT_LE(keepAlives[0], 240000u);
}

TEST(RealmTcp, SilentPeerIsClosedAfterAWholeIdlePeriod) {
    RealmTcpSettings s = ClientSettings();
    s.idleCloseMs = 30000;
    Link link(s);
    link.clock.Advance(30000);  // the first period ends: the connection counted as active in it
    link.manager->Poll(5, 5, 5);
    EXPECT_EQ(link.recorder.closed, 0);
    // This frame arrives in the second period. Polling for it does not move the clock, so the next
    // Advance ends that same period.
    link.peer.Write(Frame({1}));
    link.PollUntilFrames(1);
    link.clock.Advance(30000);  // received in this period: kept
    link.manager->Poll(5, 5, 5);
    EXPECT_EQ(link.recorder.closed, 0);
    link.clock.Advance(30000);  // nothing for a whole period
    link.manager->Poll(5, 5, 5);
    EXPECT_EQ(link.recorder.closed, 1);
    EXPECT_EQ(link.connection->State(), RealmTcpState::Closed);
}

TEST(RealmTcp, PeerThatStopsReadingIsClosedAtTheQueueCap) {
    RealmTcpSettings s = ClientSettings();
    // The cap is 262144 bytes and a framed body 60004, so at most four whole frames can wait in
    // the queue: four are 240016 bytes, five would be 300020.
    s.sendQueueCap = 256 * 1024;
    Link link(s);
    std::vector<uint8_t> body(60000, 1);
    int sent = 0;
    // The peer never reads, so the socket buffers fill first and the queue grows only after that.
    // The bound of 2000 ends the loop if no close ever comes.
    while (link.recorder.closed == 0 && sent < 2000) {
        link.connection->Send(body.data(), static_cast<uint32_t>(body.size()));
        link.manager->Poll(5, 5, 5);
        sent++;
        EXPECT_LE(link.connection->QueuedBytes(), s.sendQueueCap);
    }
    EXPECT_EQ(link.recorder.closed, 1);
    EXPECT_EQ(link.connection->State(), RealmTcpState::Closed);
    // Closing must also discard what was still queued.
    EXPECT_EQ(link.connection->QueuedBytes(), 0u);
}

TEST(RealmTcp, RefusedConnectEndsClosedAndIsUnregistered) {
    RealmManualClock clock;
    RealmTcpManager* manager = new RealmTcpManager(ClientSettings(), &clock);
    uint16_t port;
    {
        // The inner scope ends the peer before Connect runs, which leaves a port number that
        // nobody listens on.
        Peer gone;
        port = gone.port;
    }
    RealmTcpConnection* c = manager->Connect("127.0.0.1", port, 0);
    // A refused connection is not known yet at this point, so Connect still returns an object. The
    // refusal shows up during the polls, here with no listener set.
    ASSERT_NE(c, nullptr);
    Until([&] { manager->Poll(5, 5, 5); }, [&] { return manager->ConnectionCount() == 0; });
    EXPECT_EQ(c->State(), RealmTcpState::Closed);
    EXPECT_EQ(manager->ConnectionCount(), 0u);
    // A name that can't be resolved gives null at once. The limit of one connection is not the
    // cause, because the refused one has already been unregistered.
    EXPECT_EQ(manager->Connect("no such host.invalid", 1, 0), nullptr);
    c->Release();
    manager->Release();
}

TEST(RealmTcp, ConnectionLimitHolds) {
    Link link;
    // The link's own connection already fills the limit of one, so a second gets null even though
    // the peer's address is good.
    EXPECT_EQ(link.manager->Connect("127.0.0.1", link.peer.port, 0), nullptr);
}

TEST(RealmTcp, StopwatchAccumulatesAndCaps) {
    RealmStopwatch w;
    // A stopwatch that was never started has not elapsed, not even for a span of 0.
    EXPECT_FALSE(w.HasElapsed(100, 0));
    w.Start(100);
    EXPECT_EQ(w.Elapsed(150), 50u);
    w.Stop(150);
    w.Start(1000);
    // The 50 from the first run are kept and the pause from 150 to 1000 is not counted: at 1050
    // the sum is 50 + 50 = 100, which reaches the span, and at 1040 it is only 90.
    EXPECT_TRUE(w.HasElapsed(1050, 100));
    EXPECT_FALSE(w.HasElapsed(1040, 100));
    // The true sum would be about 1.1 trillion. It is capped at 2000000000, which still fits a
    // signed 32-bit number.
    EXPECT_EQ(w.Elapsed(uint64_t{1} << 40), 2000000000u);
}

}  // namespace
