// The realm transport's connect state machine and frame dispatch (see
// realmtransport.h).
#include "realm/realmtransport.h"

#include <cstdio>

#include "realm/realmreply.h"
#include "realm/realmwire.h"

RealmTransportOwner::~RealmTransportOwner() = default;

// Nothing connects until the first Tick. A frameKb of 0 leaves the frame buffer sized per frame.
RealmTransport::RealmTransport(const std::string& host, uint16_t port, RealmTransportOwner* owner,
                               uint32_t connectTimeoutS, uint32_t idleCloseS, uint32_t receiveKb, uint32_t sendKb,
                               uint32_t keepAliveS, uint32_t frameKb, RealmClock* clock)
    : owner_(owner),
      clock_(clock ? clock : RealmClock::System()),
      nextHost_(host),
      nextPort_(port),
      connectTimeoutS_(connectTimeoutS) {
    RealmTcpSettings s;
    s.connectionLimit = 1;
    s.listenPort = 0;
    s.socketReceiveBuffer = receiveKb * 1024;
    s.socketSendBuffer = sendKb * 1024;
    s.frameBufferSize = frameKb * 1024;
    s.keepAliveMs = keepAliveS * 1000;
    s.idleCloseMs = idleCloseS * 1000;
    manager_ = new RealmTcpManager(s, clock_);
}

RealmTransport::~RealmTransport() {
    if (connection_) {
        // The listener goes first, so that closing cannot call back into an object being
        // destroyed.
        connection_->SetListener(nullptr);
        connection_->Close(false);
        connection_->Release();
        connection_ = nullptr;
    }
    manager_->Release();
}

// One step of the state machine, then one Poll. A Connect that returns null leaves state 0, so the
// next Tick tries again.
void RealmTransport::Tick() {
    uint64_t now = clock_->NowMs() / 1000;
    if (state_ == 0) {
        host_ = nextHost_;
        port_ = nextPort_;
        connection_ = manager_->Connect(host_.c_str(), port_, 0);
        if (connection_) {
            connection_->SetListener(this);
            state_ = 1;
            // Whole seconds: started at 100.9 s with a timeout of 5, the deadline is 105 and the
            // first Tick at 106 s or later closes the attempt.
            deadlineS_ = now + connectTimeoutS_;
        }
    } else if (state_ == 1) {
        if (connection_->State() == RealmTcpState::Connected) {
            state_ = 2;
            connected_ = true;
            // Called after the state is set, so that a Disconnect from the owner inside it is not
            // overwritten.
            owner_->OnTransportConnected(host_, port_);
        } else if (now > deadlineS_) {
            connection_->Close(true);  // OnClosed forgets it
        }
    }
    manager_->Poll(5, 5, 5);
}

void RealmTransport::Send(const uint8_t* body, uint32_t length) {
    if (connection_ && connection_->State() == RealmTcpState::Connected) connection_->Send(body, length);
}

// Takes effect at the next connect; a live connection stays where it is. An empty host leaves the
// port unchanged too.
void RealmTransport::SetServer(const std::string& host, uint16_t port) {
    if (host.empty()) return;
    nextHost_ = host;
    nextPort_ = port;
}

void RealmTransport::Disconnect() {
    if (connection_) connection_->Close(true);
    state_ = 0;
    connected_ = false;
}

void RealmTransport::OnFrame(RealmTcpConnection*, const uint8_t* body, uint32_t length) {
    if (length < 6) return;
    uint16_t type = RealmWire::GetU16(body);
    uint32_t track = RealmWire::GetU32(body + 2);
    if (track != 0 && track == lastTrack_) {
        std::printf("!!! ERROR !!! Got a duplicate track ID %u\n", track);
        return;
    }
    // A notification stores 0 here, so IDs 7, 0, 7 pass the duplicate check while 7, 7 does not.
    lastTrack_ = track;
    if (track == 0) {
        owner_->DispatchNotification(body, length);
        return;
    }
    RealmReply* reply = owner_->TakePending(track);
    if (!reply) return;
    // The reply object is of the request's class: a frame of another type
    // would hand its handler fields it does not have, so it is malformed.
    if (type != reply->Type()) {
        // Still dispatched below, since the reply has already left the owner's table and would
        // otherwise end unanswered.
        reply->SetResult(REALM_RESULT_MALFORMED);
    } else {
        reply->Parse(body, length);
    }
    owner_->DispatchReply(reply, body, length);
    delete reply;
}

void RealmTransport::OnClosed(RealmTcpConnection* connection) {
    if (connection != connection_) return;
    // Cleared before the owner is told, so it sees a disconnected transport; the reference lasts
    // until the close reason is copied.
    connection_ = nullptr;
    state_ = 0;
    connected_ = false;
    lastCloseReason_ = connection->CloseReason();
    owner_->OnTransportClosed(host_, port_);
    connection->Release();
}
