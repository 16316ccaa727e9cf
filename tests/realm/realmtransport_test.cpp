// The transport's frame dispatch over loopback: too-short bodies, empty
// notifications, duplicate track IDs, replies of the wrong type, and the
// connect time-out cycle under an injected clock.
#include "realm/realmtransport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "realm/realmreply.h"
#include "realm/realmwire.h"
#include "tests/realm/realm_bytes.h"
#include "tests/realm/realm_peer.h"

using realmtest::Bytes;
using realmtest::Frame;
using realmtest::Peer;
using realmtest::Until;

namespace {

// Runs a RealmTransport against a peer on a loopback port and checks what reaches its owner. Owner
// records each callback in vectors and counters and holds the pending replies by track. Link joins
// transport, owner and peer under a manual clock and does not return until they are connected. A
// test registers the replies it expects, lets Link::Deliver write frames and tick the transport
// until a condition holds, then compares what Owner recorded.
struct Owner : RealmTransportOwner {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> notifications;
    std::vector<std::pair<uint32_t, uint32_t>> replies;  // track, result
    std::map<uint32_t, std::unique_ptr<RealmReply>> pending;
    int closed = 0, connected = 0;
    void DispatchReply(RealmReply* reply, const uint8_t*, uint32_t) override {
        replies.emplace_back(reply->Track(), reply->Result());
    }
    // Type (2 bytes) and track (4 bytes) fill the first 6 bytes, so the payload starts at body +
    // 6. The length must be at least 6, or the range would run backwards; at exactly 6 the payload
    // is empty.
    void DispatchNotification(const uint8_t* body, uint32_t length) override {
        notifications.emplace_back(RealmWire::GetU16(body), std::vector<uint8_t>(body + 6, body + length));
    }
    void OnTransportClosed(const std::string&, uint16_t) override { closed++; }
    void OnTransportConnected(const std::string&, uint16_t) override { connected++; }
    // A pending reply is handed out once. release() gives up the map's ownership before the erase,
    // so the erase does not delete the object; a second request for the same track gets null.
    RealmReply* TakePending(uint32_t track) override {
        auto it = pending.find(track);
        if (it == pending.end()) return nullptr;
        RealmReply* r = it->second.release();
        pending.erase(it);
        return r;
    }
    void Expect(uint16_t type, uint32_t track) {
        auto r = std::make_unique<RealmFieldReply>(type, 0);
        r->SetTrack(track);
        pending[track] = std::move(r);
    }
};

// Members are destroyed in reverse order, so the transport goes first, while the clock and owner
// it was given pointers to still exist. Keep it declared last.
struct Link {
    RealmManualClock clock;
    Owner owner;
    Peer peer;
    std::unique_ptr<RealmTransport> transport;
    Link() {
        transport = std::make_unique<RealmTransport>("127.0.0.1", peer.port, &owner, 5, 0, 32, 32, 120, 64, &clock);
        // One tick before Accept, so that there is a connection for the peer to accept.
        transport->Tick();
        EXPECT_TRUE(peer.Accept());
        EXPECT_TRUE(Until([&] { transport->Tick(); }, [&] { return transport->Connected(); }));
    }
    // The outcome of Until is dropped: if done never holds, the wait simply runs out, and the
    // checks after the call decide.
    void Deliver(const std::vector<uint8_t>& bytes, const std::function<bool()>& done) {
        peer.Write(bytes);
        Until([&] { transport->Tick(); }, done, 100);
    }
};

std::vector<uint8_t> Reply(uint16_t type, uint32_t track, uint32_t result) {
    return Frame(Bytes().u16(type).u32(track).u32(result).b);
}

TEST(RealmTransport, ShortBodiesAreIgnoredAndEmptyNotificationsDelivered) {
    Link link;
    // Five bytes are one too few for type and track. Both frames go out in one write, so the
    // second arrives only if the short one is skipped by exactly its own length.
    std::vector<uint8_t> bytes = Frame({1, 2, 3, 4, 5});           // length 9
    std::vector<uint8_t> empty = Frame(Bytes().u16(46).u32(0).b);  // length 10, track 0
    bytes.insert(bytes.end(), empty.begin(), empty.end());
    link.Deliver(bytes, [&] { return !link.owner.notifications.empty(); });
    ASSERT_EQ(link.owner.notifications.size(), 1u);
    EXPECT_EQ(link.owner.notifications[0].first, 46);
    EXPECT_TRUE(link.owner.notifications[0].second.empty());
}

TEST(RealmTransport, DuplicateTrackIsDroppedUnlessANotificationComesBetween) {
    Link link;
    link.owner.Expect(23, 7);
    link.owner.Expect(23, 8);
    std::vector<uint8_t> bytes = Reply(23, 7, 0);
    std::vector<uint8_t> again = Reply(23, 7, 0);
    std::vector<uint8_t> eight = Reply(23, 8, 0);
    std::vector<uint8_t> note = Frame(Bytes().u16(46).u32(0).b);
    std::vector<uint8_t> eightAgain = Reply(23, 8, 0);
    for (auto* f : {&again, &eight, &note, &eightAgain}) bytes.insert(bytes.end(), f->begin(), f->end());
    testing::internal::CaptureStdout();
    link.Deliver(bytes, [&] { return link.owner.notifications.size() == 1; });
    std::string out = testing::internal::GetCapturedStdout();
    // The whole output is compared, so this also shows that the second 8 prints no duplicate
    // message.
    EXPECT_EQ(out, "!!! ERROR !!! Got a duplicate track ID 7\n");
    // The second 8 follows a notification: not a duplicate, but no longer pending.
    EXPECT_EQ(link.owner.replies, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 0}, {8, 0}}));
}

TEST(RealmTransport, FirstFrameWithTheInitialTrackIsADuplicate) {
    Link link;
    // The track is made pending, so a missing reply can only come from the duplicate check and not
    // from an unknown track.
    link.owner.Expect(23, REALM_FIRST_LAST_TRACK);
    testing::internal::CaptureStdout();
    // Nothing is supposed to happen, so there is no event to wait for and the condition is never
    // true.
    link.Deliver(Reply(23, REALM_FIRST_LAST_TRACK, 0), [] { return false; });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(link.owner.replies.empty());
}

TEST(RealmTransport, ReplyOfAnotherTypeIsMalformed) {
    Link link;
    link.owner.Expect(22, 3);
    // A reply of type 23 for a login: its fields are not a login's.
    link.Deliver(Reply(23, 3, 0), [&] { return !link.owner.replies.empty(); });
    ASSERT_EQ(link.owner.replies.size(), 1u);
    // The frame itself carries result 0, so this value comes from the mismatch between the pending
    // type 22 and the received type 23.
    EXPECT_EQ(link.owner.replies[0].second, REALM_RESULT_MALFORMED);
}

TEST(RealmTransport, UnreachableServerIsRetriedEveryConnectTimeOut) {
    RealmManualClock clock;
    Owner owner;
    // A dotted address that routes nowhere quickly would make the test
    // depend on the network; a closed loopback port fails at once instead,
    // and the transport still notices only at its deadline.
    uint16_t port;
    {
        Peer gone;
        port = gone.port;
    }
    RealmTransport t("127.0.0.1", port, &owner, 5, 0, 32, 32, 120, 64, &clock);
    for (int i = 0; i < 200; i++) {  // 20 s of the clock
        t.Tick();
        clock.Advance(100);
    }
    EXPECT_EQ(owner.connected, 0);
    // Three or four closes in 20 s put one connect cycle at about five seconds; the range leaves
    // room for a deadline that falls right at the end of the loop.
    EXPECT_GE(owner.closed, 3);
    EXPECT_LE(owner.closed, 4);
}

TEST(RealmTransport, EmptyServerKeepsTheEndpointAcrossADisconnect) {
    Link link;
    uint16_t port = link.transport->NextPort();
    // The empty host makes the port 9 beside it count for nothing too: both NextPort and NextHost
    // keep their old values below.
    link.transport->SetServer("", 9);
    link.transport->Disconnect();
    EXPECT_EQ(link.owner.closed, 1);
    EXPECT_FALSE(link.transport->Connected());
    link.transport->Tick();
    EXPECT_EQ(link.transport->NextPort(), port);
    EXPECT_EQ(link.transport->NextHost(), "127.0.0.1");
}

}  // namespace
