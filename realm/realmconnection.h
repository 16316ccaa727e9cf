// The realm connection: request bookkeeping (track IDs, deadlines, the queue
// and the table of replies awaited), the set-up of each session, and the
// dispatch of replies and notifications to the client's handlers.
//
// Session set-up: a hello to the configured server, whose reply names the
// server to use; a move there; a key exchange whose reply carries the
// session key under the fixed key. Every failure of either step, and every
// loss of an established session, returns to the configured server and
// starts again with the hello.
//
// Until the session is up, only the hello and the key exchange go out; every
// other request waits in the queue (its deadline still running). A request
// that carries encrypted texts keeps them plain while it waits and is sealed
// under the session key at the moment it is sent, so nothing goes out under a
// missing or an earlier session's key. The session key is zeroed when the
// session ends and when the connection is destroyed.
//
// Deadlines are in whole seconds of the clock's time, 60 s from submission.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "realm/realmcrypt.h"
#include "realm/realmmessage.h"
#include "realm/realmreply.h"
#include "realm/realmtransport.h"

class RealmClient;

constexpr uint32_t REALM_REQUEST_TIMEOUT_S = 60;
constexpr size_t REALM_REDIRECT_HOST_MAX = 255;
// Requests stay in the queue while this much is waiting for the socket, so
// that a burst of requests is paced by the server's reading instead of
// running into the socket layer's cap (which is for a server that stops).
constexpr size_t REALM_SEND_BACKLOG = 256 * 1024;

// Sees the frame body of each reply and notification on its way to the
// client's handlers, just before they run: for tools that show what came over
// the wire. The bytes are valid during the call only and are as received
// (sealed texts still sealed). The session set-up's own replies (hello, key
// exchange) and replies that never came (time-outs) are not shown.
class RealmBodyListener {
public:
    virtual ~RealmBodyListener();
    virtual void OnReplyBody(uint32_t track, const uint8_t* body, uint32_t length) = 0;
    virtual void OnNotificationBody(const uint8_t* body, uint32_t length) = 0;
};

// Builds a request at send time; the key is the session key, which the
// builder uses to seal its texts. Null when sealing failed.
using RealmRequestBuilder = std::function<std::unique_ptr<RealmRequest>(const RealmCrypt& crypt, uint32_t track)>;

class RealmConnection final : public RealmTransportOwner {
public:
    RealmConnection(const std::string& host, uint16_t port, RealmClient* client, RealmClock* clock = nullptr);
    ~RealmConnection() override;
    RealmConnection(const RealmConnection&) = delete;
    RealmConnection& operator=(const RealmConnection&) = delete;

    // Queues a request that carries no sealed text; answers its track ID.
    uint32_t Submit(std::unique_ptr<RealmRequest> request, std::unique_ptr<RealmReply> reply);
    // Queues a request built (and sealed) when it is sent.
    uint32_t SubmitSealed(RealmRequestBuilder build, std::unique_ptr<RealmReply> reply);
    void Pump();
    void SetServer(size_t index, const std::string& host, uint16_t port);
    // Null: none (the default). The handlers run the same either way.
    void SetBodyListener(RealmBodyListener* listener) { bodyListener_ = listener; }

    bool SessionUp() const { return helloDone_ && keyDone_; }
    const RealmCrypt& Crypt() const { return crypt_; }
    RealmTransport& Transport(size_t i) { return *transports_[i]; }
    size_t QueuedCount() const { return queue_.size() + setup_.size(); }
    size_t PendingCount() const { return pending_.size(); }
    uint32_t NextTrack() const { return nextTrack_; }
    void SetNextTrack(uint32_t track) { nextTrack_ = track; }
    uint64_t NowS() { return clock_->NowMs() / 1000; }
    // Hellos refused for naming a server that cannot be moved to (reported
    // on the first, counted, and the count said when the connection goes).
    uint32_t UnusableHellos() const { return unusableHellos_; }

    // RealmTransportOwner
    void DispatchReply(RealmReply* reply, const uint8_t* body, uint32_t length) override;
    void DispatchNotification(const uint8_t* body, uint32_t length) override;
    void OnTransportClosed(const std::string& host, uint16_t port) override;
    void OnTransportConnected(const std::string& host, uint16_t port) override;
    RealmReply* TakePending(uint32_t track) override;

private:
    struct Queued {
        std::unique_ptr<RealmRequest> request;
        RealmRequestBuilder build;
        std::unique_ptr<RealmReply> reply;
        uint64_t deadline = 0;
        uint32_t track = 0;
    };
    uint32_t Enqueue(std::deque<Queued>* queue, Queued q);
    RealmTransport* ConnectedTransport();
    void ExpireQueue(std::deque<Queued>* queue, uint64_t now);
    void SendFrom(std::deque<Queued>* queue);
    void BackToConfigured();

    // A reply that came without a frame (its time-out, a refused request).
    void DispatchReply(RealmReply* reply) { DispatchReply(reply, nullptr, 0); }

    RealmClient* client_;
    RealmBodyListener* bodyListener_ = nullptr;
    RealmClock* clock_;
    RealmCrypt crypt_;
    std::string host_;
    uint16_t port_;
    std::vector<std::unique_ptr<RealmTransport>> transports_;
    std::map<uint32_t, std::unique_ptr<RealmReply>> pending_;
    std::deque<Queued> setup_;  // hello and key exchange: the only requests sent before the session is up
    std::deque<Queued> queue_;
    uint32_t nextTrack_ = 0;
    size_t roundRobin_ = 0;
    bool helloDone_ = false;
    bool keyDone_ = false;
    bool destroying_ = false;
    uint32_t unusableHellos_ = 0;
};
