// Request tracking, session set-up and dispatch (see realmconnection.h).
#include "realm/realmconnection.h"

#include <cstdio>

#include "realm/realmclient.h"
#include "realm/realmnotify.h"
#include "realm/realmwire.h"

// Brings a realm session up and carries requests and replies over it. Pump drives the work: it
// expires overdue replies, then moves queued requests to a connected transport and their replies
// into a table keyed by track ID, from which TakePending hands them out. Two flags, one for the
// hello and one for the key exchange, decide what a new connection sends and whether ordinary
// requests may leave. Replies that time out or are refused here go through DispatchReply like
// those that arrive, and it also advances the flags.
RealmBodyListener::~RealmBodyListener() = default;

RealmConnection::RealmConnection(const std::string& host, uint16_t port, RealmClient* client, RealmClock* clock)
    : client_(client), clock_(clock ? clock : RealmClock::System()), host_(host), port_(port) {
    // Connect time-out 5 s, no idle close, 32 KB socket buffers, a keep-alive
    // after 120 s without sending, a 64 KB frame buffer.
    transports_.push_back(std::make_unique<RealmTransport>(host, port, this, 5, 0, 32, 32, 120, 64, clock_));
}

RealmConnection::~RealmConnection() {
    // Raised first, because tearing down the transports may call back into this object;
    // OnTransportClosed and both dispatch methods return at once when it is set.
    destroying_ = true;
    // A single refusal was already reported when it happened, so a total is printed only from two
    // up.
    if (unusableHellos_ > 1)
        std::fprintf(stderr, "realm: refused %u hellos naming an unusable server in all\n", unusableHellos_);
    crypt_.ClearSessionKey();
    transports_.clear();
}

uint32_t RealmConnection::Enqueue(std::deque<Queued>* queue, Queued q) {
    // 0 is skipped as a track ID: after 4,294,967,295 the counter wraps to 0 and the next request
    // gets 1.
    if (nextTrack_ == 0) nextTrack_ = 1;
    q.track = nextTrack_++;
    q.deadline = NowS() + REALM_REQUEST_TIMEOUT_S;
    q.reply->SetTrack(q.track);
    q.reply->SetDeadline(static_cast<uint32_t>(q.deadline));
    // A sealed request does not exist yet; SendFrom stamps it with the same track ID and deadline
    // once it is built.
    if (q.request) {
        q.request->SetTrack(q.track);
        q.request->SetDeadline(static_cast<uint32_t>(q.deadline));
    }
    uint32_t track = q.track;
    queue->push_back(std::move(q));
    return track;
}

uint32_t RealmConnection::Submit(std::unique_ptr<RealmRequest> request, std::unique_ptr<RealmReply> reply) {
    Queued q;
    // Read here because the move below leaves request null.
    uint16_t type = request->Type();
    q.request = std::move(request);
    q.reply = std::move(reply);
    bool setup = type == REALM_TYPE_HELLO || type == REALM_TYPE_KEY_EXCHANGE;
    return Enqueue(setup ? &setup_ : &queue_, std::move(q));
}

uint32_t RealmConnection::SubmitSealed(RealmRequestBuilder build, std::unique_ptr<RealmReply> reply) {
    Queued q;
    q.build = std::move(build);
    q.reply = std::move(reply);
    return Enqueue(&queue_, std::move(q));
}

void RealmConnection::SetServer(size_t index, const std::string& host, uint16_t port) {
    // An index out of range is ignored. host_ and port_ stay as constructed, so for transport 0
    // the next failed set-up or lost session undoes this choice.
    if (index < transports_.size()) transports_[index]->SetServer(host, port);
}

// Searches from the slot after the last one used, so that sends rotate over the connected
// transports. With three transports and roundRobin_ at 2 it tries 2, 0, 1; if 0 is the first one
// connected, the next search starts at 1. Null when none is connected.
RealmTransport* RealmConnection::ConnectedTransport() {
    size_t n = transports_.size();
    for (size_t i = 0; i < n; i++) {
        size_t at = (roundRobin_ + i) % n;
        if (transports_[at]->Connected()) {
            roundRobin_ = (at + 1) % n;
            return transports_[at].get();
        }
    }
    return nullptr;
}

// Testing the front is enough: entries are appended with a fixed time-out, so the front has the
// earliest deadline. One submitted at second 100 has deadline 160 and goes as soon as now reaches
// 160.
void RealmConnection::ExpireQueue(std::deque<Queued>* queue, uint64_t now) {
    while (!queue->empty() && queue->front().deadline <= now) {
        Queued q = std::move(queue->front());
        // Popped before the dispatch, which can run client code that may itself submit requests.
        queue->pop_front();
        DispatchReply(q.reply.get());
    }
}

void RealmConnection::SendFrom(std::deque<Queued>* queue) {
    while (!queue->empty()) {
        RealmTransport* t = ConnectedTransport();
        // Checked before the pop, so a request that cannot go yet keeps its place at the front.
        // Exactly 262,144 waiting bytes still let one more through.
        if (!t || t->QueuedBytes() > REALM_SEND_BACKLOG) return;
        Queued q = std::move(queue->front());
        queue->pop_front();
        std::unique_ptr<RealmRequest> request = std::move(q.request);
        if (!request && q.build) {
            request = q.build(crypt_, q.track);
            if (!request) {
                // Sealing failed: nothing goes out in the clear.
                DispatchReply(q.reply.get());
                continue;
            }
            // This is the deadline set at submission, so time spent in the queue counts against
            // it.
            request->SetTrack(q.track);
            request->SetDeadline(static_cast<uint32_t>(q.deadline));
        }
        // A refused request is not sent; its own status becomes the result its reply reports.
        if (!request->IsSendable()) {
            q.reply->SetResult(request->Status());
            DispatchReply(q.reply.get());
            continue;
        }
        uint32_t length = 0;
        const uint8_t* body = request->Serialize(&length);
        // A request too large for the send buffer goes out as an empty frame,
        // which the server takes for a keep-alive; its reply times out.
        t->Send(body, length);
        // pending_ owns the reply from here until TakePending hands it over or Pump finds it
        // overdue.
        pending_[q.track] = std::move(q.reply);
    }
}

void RealmConnection::Pump() {
    uint64_t now = NowS();
    // Expiry comes before sending, so a request whose time ran out in the queue is answered and
    // not sent.
    ExpireQueue(&setup_, now);
    ExpireQueue(&queue_, now);
    // Takes the lowest track ID for the oldest request, which holds while IDs and deadlines rise
    // together.
    while (!pending_.empty() && pending_.begin()->second->Deadline() <= now) {
        std::unique_ptr<RealmReply> reply = std::move(pending_.begin()->second);
        pending_.erase(pending_.begin());
        DispatchReply(reply.get());
    }
    SendFrom(&setup_);
    if (SessionUp()) SendFrom(&queue_);
    for (auto& t : transports_) t->Tick();
}

RealmReply* RealmConnection::TakePending(uint32_t track) {
    auto it = pending_.find(track);
    if (it == pending_.end()) return nullptr;
    // Released before the erase, which would otherwise destroy the reply the caller is about to
    // own.
    RealmReply* reply = it->second.release();
    pending_.erase(it);
    return reply;
}

void RealmConnection::BackToConfigured() {
    // Both flags drop before the disconnect, so a close reported for it does not reach the client
    // as a lost session, and the next connection begins with a hello.
    helloDone_ = keyDone_ = false;
    crypt_.ClearSessionKey();
    transports_[0]->SetServer(host_, port_);
    transports_[0]->Disconnect();
}

void RealmConnection::OnTransportConnected(const std::string&, uint16_t) {
    if (!helloDone_) {
        Submit(std::make_unique<RealmRequestType67>(client_->ClientId()),
               std::make_unique<RealmFieldReply>(REALM_TYPE_HELLO, 0));
    } else {
        Submit(std::make_unique<RealmRequestType39>(client_->ClientId(), crypt_.GetClientKeyText()),
               std::make_unique<RealmFieldReply>(REALM_TYPE_KEY_EXCHANGE, 0));
    }
}

void RealmConnection::OnTransportClosed(const std::string&, uint16_t) {
    if (destroying_) return;
    // With only the hello done, the close is the intended move to the named server or a drop
    // during the key exchange; nothing is reset, and the next connection sends the key exchange.
    if (helloDone_ && keyDone_) {
        crypt_.ClearSessionKey();
        helloDone_ = keyDone_ = false;
        transports_[0]->SetServer(host_, port_);
        client_->OnDisconnect();
    }
}

void RealmConnection::DispatchReply(RealmReply* reply, const uint8_t* body, uint32_t length) {
    if (destroying_) return;
    auto* fr = dynamic_cast<RealmFieldReply*>(reply);
    uint16_t type = reply->Type();
    if (type == REALM_TYPE_HELLO) {
        if (reply->Result() != REALM_RESULT_OK || !fr || fr->FieldCount() < 2) {
            BackToConfigured();
            return;
        }
        const std::string& host = fr->Field(0).bytes;
        uint32_t port = fr->Field(1).number;
        // A host name longer than any the resolver takes, or a port outside
        // 1..65,535, cannot be moved to: a failed hello.
        if (host.size() > REALM_REDIRECT_HOST_MAX || host.find('\0') != std::string::npos ||
            (!host.empty() && (port == 0 || port > 65535))) {
            // Said once: the client retries at once, and a server that keeps
            // naming one would fill the log. The count is said at the end.
            if (unusableHellos_++ == 0) std::fprintf(stderr, "realm: refused a hello naming an unusable server\n");
            BackToConfigured();
            return;
        }
        // Set before the disconnect, so that the next connection goes on to the key exchange. An
        // empty host keeps the present server, but the disconnect still takes place.
        helloDone_ = true;
        // The range check above makes the cast exact; unchecked, 70000 would turn into 4464.
        if (!host.empty()) transports_[0]->SetServer(host, static_cast<uint16_t>(port));
        transports_[0]->Disconnect();
        return;
    }
    if (type == REALM_TYPE_KEY_EXCHANGE) {
        std::string key;
        // The order matters, as each test relies on those before it. SetSessionKey demands exactly
        // 32 bytes, which Encrypt seals as 4 + 48 = 52.
        if (reply->Result() != REALM_RESULT_OK || !fr || fr->FieldCount() < 1 ||
            !crypt_.DecryptWithFixedKey(fr->Field(0).bytes, &key) || !crypt_.SetSessionKey(key)) {
            if (reply->Result() == REALM_RESULT_OK) std::fprintf(stderr, "realm: refused an unusable session key\n");
            BackToConfigured();
            return;
        }
        std::fill(key.begin(), key.end(), '\0');
        // Set before OnConnect, so SessionUp() is already true while the client's handler runs.
        keyDone_ = true;
        client_->OnConnect();
        return;
    }
    RealmArgs args;
    if (fr && RealmReplyHandler(type)) fr->HandlerValues(&args);
    // The account and login replies carry sealed texts.
    std::u16string plain[2];
    uint32_t result = reply->Result();
    if ((type == 6 || type == 22) && result == REALM_RESULT_OK) {
        for (size_t i = 0; i < args.count && i < 2; i++) {
            if (args.items[i].kind != RealmArgKind::Text) continue;
            // Item i is taken to come from field i. The text is copied, so the field keeps its
            // sealed form.
            const RealmField& f = fr->Field(i);
            plain[i] = f.text;
            // A sealed text that is not a well-formed encrypted form is a
            // malformed reply: its handler gets 45 and an empty text.
            if (!crypt_.DecryptTextWithSessionKey(&plain[i])) {
                plain[i].clear();
                result = REALM_RESULT_MALFORMED;
            }
            // args holds only a pointer, which is why plain is declared outside the loop and lasts
            // until DeliverReply has returned.
            args.items[i].text = plain[i].c_str();
        }
    }
    // Field replies without a handler stop here, before the body listener; other kinds of reply go
    // on with empty args.
    if (fr && !RealmReplyHandler(type)) return;
    if (body && bodyListener_) bodyListener_->OnReplyBody(reply->Track(), body, length);
    client_->DeliverReply(type, reply->Track(), result, args, reply->Context());
}

void RealmConnection::DispatchNotification(const uint8_t* body, uint32_t length) {
    // Guards the subtraction below, which would wrap around for a frame shorter than the header.
    if (length < REALM_NOTIFICATION_HEADER_SIZE) return;
    uint16_t type = RealmWire::GetU16(body);
    if (destroying_ || !RealmNotificationHandler(type)) return;
    if (bodyListener_) bodyListener_->OnNotificationBody(body, length);
    RealmNotification n(type, body + REALM_NOTIFICATION_HEADER_SIZE, length - REALM_NOTIFICATION_HEADER_SIZE);
    RealmArgs args;
    n.HandlerValues(&args);
    client_->DeliverNotification(type, args);
}
