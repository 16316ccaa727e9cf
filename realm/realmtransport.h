// The link between one realm server endpoint and the connection that tracks
// requests: a TCP manager limited to one connection, a small connect state
// machine run once per pump, and the turning of received frames into
// notifications (track ID 0) or the replies of pending requests.
//
// A frame body: type u16 LE, track ID u32 LE, then the payload. A body under
// 6 bytes is ignored; a nonzero track ID equal to the last one received is a
// duplicate and is dropped with its message.
#pragma once
#include <cstdint>
#include <string>

#include "realm/realmtcp.h"

class RealmReply;

// What the transport tells its owner, and the owner's pending replies. A
// reply and a notification come with the frame body they were read from
// (type and track ID included), valid during the call.
class RealmTransportOwner {
public:
    virtual ~RealmTransportOwner();
    virtual void DispatchReply(RealmReply* reply, const uint8_t* body, uint32_t length) = 0;
    virtual void DispatchNotification(const uint8_t* body, uint32_t length) = 0;
    virtual void OnTransportClosed(const std::string& host, uint16_t port) = 0;
    virtual void OnTransportConnected(const std::string& host, uint16_t port) = 0;
    // The pending reply of a track ID, taken out of the owner's table (the
    // transport destroys it after dispatch); null when there is none.
    virtual RealmReply* TakePending(uint32_t track) = 0;
};

constexpr uint32_t REALM_FIRST_LAST_TRACK = 123455;

class RealmTransport final : public RealmTcpListener {
public:
    RealmTransport(const std::string& host, uint16_t port, RealmTransportOwner* owner, uint32_t connectTimeoutS,
                   uint32_t idleCloseS, uint32_t receiveKb, uint32_t sendKb, uint32_t keepAliveS, uint32_t frameKb,
                   RealmClock* clock = nullptr);
    ~RealmTransport() override;
    RealmTransport(const RealmTransport&) = delete;
    RealmTransport& operator=(const RealmTransport&) = delete;

    void Tick();
    void Send(const uint8_t* body, uint32_t length);
    void SetServer(const std::string& host, uint16_t port);
    void Disconnect();
    bool Connected() const { return connected_; }
    // Bytes handed to the socket layer and not sent yet.
    size_t QueuedBytes() const { return connection_ ? connection_->QueuedBytes() : 0; }
    int State() const { return state_; }
    const std::string& NextHost() const { return nextHost_; }
    uint16_t NextPort() const { return nextPort_; }
    // Why this side closed the last connection ("" when the server did).
    const std::string& LastCloseReason() const { return lastCloseReason_; }

    void OnFrame(RealmTcpConnection* connection, const uint8_t* body, uint32_t length) override;
    void OnClosed(RealmTcpConnection* connection) override;

private:
    RealmTransportOwner* owner_;
    RealmClock* clock_;
    RealmTcpManager* manager_;
    RealmTcpConnection* connection_ = nullptr;
    std::string host_, nextHost_;
    uint16_t port_ = 0, nextPort_ = 0;
    uint32_t lastTrack_ = REALM_FIRST_LAST_TRACK;
    int state_ = 0;  // 0 idle, 1 connecting, 2 connected
    bool connected_ = false;
    uint64_t deadlineS_ = 0;
    uint32_t connectTimeoutS_;
    std::string lastCloseReason_;
};
