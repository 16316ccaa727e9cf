// The polled TCP layer of the realm client (see realmtcp.h).
#include "realm/realmtcp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Carries length-prefixed frames over non-blocking IPv4 TCP sockets, with the socket traffic done
// inside Poll. Send copies a frame into a chain of pooled blocks; Poll's send pass drains the
// chain through Flush, and its receive pass calls Receive, which gathers a frame and hands the
// body to the listener. Connections are reference counted: the manager's list holds one reference
// from Register to Unregister. A manager gets its connections through Connect and Adopt or, once
// Listen has succeeded, by accepting them.
RealmClock::~RealmClock() = default;
RealmTcpListener::~RealmTcpListener() = default;
RealmAcceptListener::~RealmAcceptListener() = default;

namespace {

class SystemClock final : public RealmClock {
public:
    uint64_t NowMs() override {
        // Monotonic time, so a change of the wall clock cannot stretch or cut a timeout. A reading
        // of 2 s and 345678901 ns gives 2000 + 345 = 2345.
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }
};

// Errors after which the socket is still usable and the same call can be made again later; callers
// turn them into Step::Later and do not close.
bool Transient(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR || e == ENOBUFS; }

// Dotted address first, then a name look-up (which may block).
bool Resolve(const char* host, in_addr* out) {
    if (!host || !*host) return false;
    if (inet_pton(AF_INET, host, out) == 1) return true;
    addrinfo hints{};
    // IPv4 only, which is what lets the first result be read as a sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
    *out = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return true;
}

}  // namespace

RealmClock* RealmClock::System() {
    static SystemClock clock;
    return &clock;
}

// ---------------------------------------------------------------------------
// Block pool

RealmBlockPool::RealmBlockPool(uint32_t poolSize, uint32_t blockSize)
    : poolSize_(poolSize ? poolSize : 1), blockSize_(blockSize ? blockSize : 8192) {
    // Allocates the whole pool up front. Zero sizes were replaced above by 1 block and 8192 bytes,
    // so Refill is sure to add something for Take to pop.
    Refill();
}

RealmBlockPool::~RealmBlockPool() {
    // Frees idle blocks alone; those in a connection's chain have to come back through Give first.
    for (RealmSendBlock* b : free_) {
        delete[] b->data;
        delete b;
    }
}

void RealmBlockPool::Refill() {
    for (uint32_t i = 0; i < poolSize_; i++) {
        RealmSendBlock* b = new RealmSendBlock;
        b->capacity = blockSize_;
        b->data = new uint8_t[blockSize_];
        free_.push_back(b);
    }
}

RealmSendBlock* RealmBlockPool::Take() {
    // An empty pool grows by another poolSize_ blocks and does not refuse. With a size of 16, the
    // 17th block out brings 16 more, and Give later frees those that would put the idle list above
    // 16.
    if (free_.empty()) Refill();
    RealmSendBlock* b = free_.back();
    free_.pop_back();
    return b;
}

void RealmBlockPool::Give(RealmSendBlock* b) {
    // Reset on the way back, because Take hands blocks out as they are; an old next would tie two
    // chains together.
    b->used = b->sent = 0;
    b->next = nullptr;
    if (free_.size() < poolSize_) {
        free_.push_back(b);
    } else {
        delete[] b->data;
        delete b;
    }
}

// ---------------------------------------------------------------------------
// Connection

RealmTcpConnection::RealmTcpConnection(RealmTcpManager* manager, int fd, RealmTcpState state)
    : manager_(manager), fd_(fd), state_(state) {
    const RealmTcpSettings& s = manager->settings_;
    // The limit counts body bytes only. A configured buffer size lowers it and fixes the buffer
    // once; without one, Receive sizes the buffer for each frame.
    frameLimit_ = s.frameBufferSize ? std::min(s.frameBufferSize, REALM_FRAME_BODY_MAX) : REALM_FRAME_BODY_MAX;
    if (s.frameBufferSize) buffer_.resize(frameLimit_);
}

RealmTcpConnection::~RealmTcpConnection() { DropChain(); }

void RealmTcpConnection::DropChain() {
    while (first_) {
        RealmSendBlock* b = first_;
        // Must be read before Give, which clears next and may free the block.
        first_ = b->next;
        manager_->pool_.Give(b);
    }
    last_ = nullptr;
    queued_ = 0;
}

void RealmTcpConnection::Release() {
    if (--refs_ > 0) return;
    if (state_ != RealmTcpState::Closed) Close(false);
    delete this;
}

void RealmTcpConnection::Close(bool notify) {
    // Unregistering may drop the last reference but this one, and the
    // listener may release its own inside the call: the object lives until
    // the reference held here goes.
    refs_++;
    // Set ahead of the teardown, so that calls made from inside it find a closed connection and
    // Send refuses at once.
    state_ = RealmTcpState::Closed;
    if (registered_) manager_->Unregister(this);
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    DropChain();
    have_ = frameLength_ = 0;
    // By now the connection is off the manager's list, its socket is closed and its queue is
    // empty.
    if (notify && listener_) listener_->OnClosed(this);
    Release();
}

// Only queues; the socket is written by Flush. The body is copied, so the caller may reuse it on
// return. False means that the connection was closed already or has been closed by this call.
bool RealmTcpConnection::Send(const uint8_t* body, uint32_t length) {
    if (state_ == RealmTcpState::Closed) return false;
    // The header counts towards the cap: with a cap of 1000 and 900 bytes queued, a body of 96
    // just fits and one of 97 closes the connection. Testing before any copying keeps half a frame
    // out of the queue.
    if (length > REALM_FRAME_BODY_MAX || queued_ + length + 4 > manager_->settings_.sendQueueCap) {
        std::fprintf(stderr, "realm: send queue over its cap (%zu bytes queued); closing the connection\n", queued_);
        closeReason_ = "the send queue is over its cap";
        Close(true);
        return false;
    }
    sentInPeriod_ = true;
    // The length goes out high byte first and includes its own 4 bytes: a body of 300 gives 304,
    // or 00 00 01 30.
    uint8_t head[4] = {static_cast<uint8_t>((length + 4) >> 24), static_cast<uint8_t>((length + 4) >> 16),
                       static_cast<uint8_t>((length + 4) >> 8), static_cast<uint8_t>(length + 4)};
    // Treats the chain as one byte stream, so a frame may straddle blocks. With 8190 of 8192 bytes
    // used, the header puts 2 bytes in this block and 2 in a new one.
    auto append = [this](const uint8_t* p, uint32_t n) {
        while (n) {
            if (!last_ || last_->used == last_->capacity) {
                RealmSendBlock* b = manager_->pool_.Take();
                if (last_) {
                    last_->next = b;
                } else {
                    first_ = b;
                }
                last_ = b;
            }
            uint32_t room = last_->capacity - last_->used;
            uint32_t take = std::min(room, n);
            std::memcpy(last_->data + last_->used, p, take);
            last_->used += take;
            p += take;
            n -= take;
            queued_ += take;
        }
    };
    append(head, 4);
    if (length) append(body, length);
    return true;
}

// Makes one send call for the first block. Done means the whole block went and another may follow;
// Later covers an empty queue, a full socket and a block sent in part; Failed means the connection
// is now closed.
RealmTcpConnection::Step RealmTcpConnection::Flush() {
    if (!first_) return Step::Later;
    RealmSendBlock* b = first_;
    // MSG_NOSIGNAL makes a write to a closed peer return an error, where a SIGPIPE would end the
    // process by default.
    ssize_t n = send(fd_, b->data + b->sent, b->used - b->sent, MSG_NOSIGNAL);
    if (n < 0) {
        if (Transient(errno)) return Step::Later;
        Close(true);
        return Step::Failed;
    }
    b->sent += static_cast<uint32_t>(n);
    queued_ -= static_cast<size_t>(n);
    if (b->sent < b->used) return Step::Later;
    // A partly filled last block is finished too: later frames start a new one.
    first_ = b->next;
    if (last_ == b) last_ = nullptr;
    manager_->pool_.Give(b);
    return Step::Done;
}

// Reads at most one frame and resumes where the last call stopped. have_ counts the bytes of the
// current frame with its header: below 4 the length is still arriving, from 4 on the body is. Done
// tells Poll that another frame may be waiting.
RealmTcpConnection::Step RealmTcpConnection::Receive() {
    receivedInPeriod_ = true;
    bool lengthJustDone = false;
    if (have_ < 4) {
        ssize_t n = recv(fd_, lengthBytes_ + have_, 4 - have_, 0);
        if (n == 0) {
            Close(true);
            return Step::Failed;
        }
        if (n < 0) {
            if (Transient(errno)) return Step::Later;
            Close(true);
            return Step::Failed;
        }
        have_ += static_cast<uint32_t>(n);
        if (have_ < 4) return Step::Later;
        frameLength_ = (static_cast<uint32_t>(lengthBytes_[0]) << 24) | (static_cast<uint32_t>(lengthBytes_[1]) << 16) |
                       (static_cast<uint32_t>(lengthBytes_[2]) << 8) | lengthBytes_[3];
        // An empty frame, such as the keep-alive Poll sends, ends here without a call to the
        // listener.
        if (frameLength_ == 4) {
            have_ = frameLength_ = 0;
            return Step::Done;
        }
        // The first test has to come first, since frameLength_ - 4 would wrap for a length under
        // 4. With a limit of 1000, a length of 1004 passes and 1005 is refused.
        if (frameLength_ < 4 || frameLength_ - 4 > frameLimit_) {
            std::fprintf(stderr, "realm: refused a frame of length %u; closing the connection\n", frameLength_);
            // A length under 4 cannot even hold itself: said as such, not as
            // one over the limit.
            closeReason_ = frameLength_ < 4 ? "a frame of " + std::to_string(frameLength_) +
                                                  " bytes, under the 4-byte least (the length itself)"
                                            : "a frame of " + std::to_string(frameLength_) + " bytes, over the " +
                                                  std::to_string(frameLimit_ + 4) + "-byte limit";
            Close(true);
            return Step::Failed;
        }
        if (!manager_->settings_.frameBufferSize) buffer_.assign(frameLength_ - 4, 0);
        lengthJustDone = true;
    }
    uint32_t body = frameLength_ - 4;
    uint32_t got = have_ - 4;
    if (got < body) {
        ssize_t n = recv(fd_, buffer_.data() + got, body - got, 0);
        if (n == 0) {
            // An end of stream met in the same call as the length is left to the next call, where
            // recv returns 0 again and the connection is closed.
            if (lengthJustDone) return Step::Later;
            Close(true);
            return Step::Failed;
        }
        if (n < 0) {
            if (Transient(errno)) return Step::Later;
            Close(true);
            return Step::Failed;
        }
        have_ += static_cast<uint32_t>(n);
        got += static_cast<uint32_t>(n);
    }
    if (got < body) return Step::Later;
    // Cleared before the callback so that the next frame starts afresh even if the listener closes
    // the connection. The bytes given to OnFrame lie in buffer_, which the next frame overwrites.
    have_ = frameLength_ = 0;
    if (listener_) listener_->OnFrame(this, buffer_.data(), body);
    return Step::Done;
}

// ---------------------------------------------------------------------------
// Manager

RealmTcpManager::RealmTcpManager(const RealmTcpSettings& settings, RealmClock* clock)
    : settings_(settings),
      clock_(clock ? clock : RealmClock::System()),
      pool_(settings.poolSize, settings.sendBlockSize) {
    // Forces a terminator, because Listen reads the address as a C string.
    settings_.bindAddress[sizeof settings_.bindAddress - 1] = 0;
    uint64_t now = clock_->NowMs();
    if (settings_.keepAliveMs) keepAliveWatch_.Start(now);
    if (settings_.idleCloseMs) idleWatch_.Start(now);
}

RealmTcpManager::~RealmTcpManager() {
    if (listenFd_ >= 0) close(listenFd_);
    // A copy, because Close takes each connection out of connections_. Listeners are detached
    // first, so OnClosed does not run during destruction. A connection held elsewhere lives on
    // closed with an empty chain, so its own destructor has nothing to give to a pool that is
    // gone.
    std::vector<RealmTcpConnection*> all = connections_;
    for (RealmTcpConnection* c : all) {
        c->listener_ = nullptr;
        c->Close(false);
    }
}

void RealmTcpManager::Release() {
    if (--refs_ == 0) delete this;
}

// One failed step fails the whole call, and the callers then close the socket. Poll depends on the
// non-blocking mode: accept, recv and send must return at once when there is nothing to do.
bool RealmTcpManager::SetOptions(int fd) const {
    int one = 1;
    int snd = static_cast<int>(settings_.socketSendBuffer);
    int rcv = static_cast<int>(settings_.socketReceiveBuffer);
    linger lg{};
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, sizeof snd) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
           setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) == 0;
}

void RealmTcpManager::Register(RealmTcpConnection* c) {
    connections_.insert(connections_.begin(), c);
    c->registered_ = true;
    // Both marks start set, so the keep-alive and idle periods already running do not count
    // against a new connection.
    c->sentInPeriod_ = c->receivedInPeriod_ = true;
    c->refs_++;
}

void RealmTcpManager::Unregister(RealmTcpConnection* c) {
    if (!c->registered_) return;
    connections_.erase(std::remove(connections_.begin(), connections_.end(), c), connections_.end());
    c->registered_ = false;
    // This may destroy c, so a caller that goes on using it must hold a reference of its own.
    c->Release();
}

RealmTcpConnection* RealmTcpManager::Connect(const char* host, uint16_t port, uint32_t connectTimeoutMs) {
    if (listenFd_ >= 0 || connections_.size() >= settings_.connectionLimit) return nullptr;
    in_addr addr{};
    if (!Resolve(host, &addr)) return nullptr;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    RealmTcpState state = RealmTcpState::Closed;
    if (fd >= 0 && SetOptions(fd)) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr = addr;
        if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            state = RealmTcpState::Connected;
        } else if (errno == EINPROGRESS) {
            state = RealmTcpState::Connecting;
        }
    }
    // A failed socket or connect still yields a connection, closed and without a descriptor, which
    // Poll's send pass takes off the list. Null is for a listening manager, a full list or a host
    // that does not resolve.
    if (state == RealmTcpState::Closed && fd >= 0) {
        close(fd);
        fd = -1;
    }
    RealmTcpConnection* c = new RealmTcpConnection(this, fd, state);
    c->peerPort_ = port;
    c->connectTimeoutMs_ = connectTimeoutMs;
    c->connectWatch_.Start(clock_->NowMs());
    Register(c);
    return c;
}

// Takes over a socket that is already connected. On null the descriptor is still the caller's to
// close; otherwise the connection closes it.
RealmTcpConnection* RealmTcpManager::Adopt(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (fd < 0 || listenFd_ >= 0 || connections_.size() >= settings_.connectionLimit || flags < 0 ||
        fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return nullptr;
    RealmTcpConnection* c = new RealmTcpConnection(this, fd, RealmTcpState::Connected);
    Register(c);
    return c;
}

bool RealmTcpManager::Listen() {
    if (listenFd_ >= 0) return true;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(settings_.listenPort);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (settings_.bindAddress[0] && !Resolve(settings_.bindAddress, &sa.sin_addr)) sa.sin_addr.s_addr = INADDR_ANY;
    socklen_t len = sizeof sa;
    // SetOptions goes before bind because SO_REUSEADDR has to be set by then. getsockname reports
    // the port really bound, which matters when listenPort is 0 and the system picks one.
    if (!SetOptions(fd) || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 1000) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(fd);
        return false;
    }
    listenFd_ = fd;
    boundPort_ = ntohs(sa.sin_port);
    return true;
}

void RealmTcpManager::CheckConnecting(RealmTcpConnection* c) {
    int err = 0;
    socklen_t len = sizeof err;
    pollfd p{c->fd_, POLLOUT, 0};
    // A zero timeout only looks. The socket turning writable is how a non-blocking connect reports
    // its end, good or bad, and SO_ERROR tells which.
    int ready = c->fd_ >= 0 ? poll(&p, 1, 0) : -1;
    if (ready > 0 && getsockopt(c->fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
        c->state_ = RealmTcpState::Connected;
        if (c->connectTimeoutMs_ && acceptListener_) acceptListener_->OnAccepted(c);
        return;
    }
    // Reading SO_ERROR also clears it, so this tests the value already fetched.
    if (ready > 0 && err != 0 && err != EINPROGRESS && err != EALREADY) {
        c->Close(false);
        return;
    }
    if (ready < 0 && c->fd_ < 0) {
        c->Close(false);
        return;
    }
    // A timeout of 0 sets no limit here. The closes in this method pass false, so OnClosed is not
    // called for a connect that did not succeed.
    if (c->connectTimeoutMs_ && c->connectWatch_.HasElapsed(clock_->NowMs(), c->connectTimeoutMs_)) c->Close(false);
}

bool RealmTcpManager::Poll(uint32_t acceptBudgetMs, uint32_t sendBudgetMs, uint32_t receiveBudgetMs) {
    // With all three budgets 0 nothing runs, the keep-alive and idle checks included.
    if (!acceptBudgetMs && !sendBudgetMs && !receiveBudgetMs) return false;
    // A callback may drop the last outside reference to the manager. This one keeps it alive until
    // the Release at the end, after which only a local is used.
    AddRef();
    bool progress = false;

    if (!connections_.empty() && sendBudgetMs) {
        // A copy with a reference on each item, since closing changes connections_ and could free
        // an item still to come.
        std::vector<RealmTcpConnection*> list = connections_;
        for (RealmTcpConnection* c : list) c->AddRef();
        for (RealmTcpConnection* c : list) {
            if (c->state_ == RealmTcpState::Connected) {
                RealmStopwatch watch;
                watch.Start(clock_->NowMs());
                // The budget is per connection and is tested after a block has gone, so each
                // connected socket gets at least one Flush.
                while (c->Flush() == RealmTcpConnection::Step::Done && c->state_ == RealmTcpState::Connected &&
                       !watch.HasElapsed(clock_->NowMs(), sendBudgetMs)) {}
            } else if (c->state_ == RealmTcpState::Connecting) {
                // Pending connects move on only in this pass; a Poll with a send budget of 0
                // leaves them waiting.
                CheckConnecting(c);
            } else {
                Unregister(c);
            }
        }
        for (RealmTcpConnection* c : list) c->Release();
    }

    bool listening = listenFd_ >= 0 && acceptBudgetMs;
    if (listening || (!connections_.empty() && receiveBudgetMs)) {
        // One poll over the listening socket and every connected socket.
        std::vector<RealmTcpConnection*> list = connections_;
        std::vector<pollfd> fds;
        if (listening) fds.push_back({listenFd_, POLLIN, 0});
        // Connections without a descriptor get an entry too, so that list[i] pairs with fds[at +
        // i]; poll ignores negative descriptors.
        for (RealmTcpConnection* c : list) fds.push_back({c->fd_, static_cast<short>(c->fd_ >= 0 ? POLLIN : 0), 0});
        int ready = poll(fds.data(), fds.size(), 0);
        if (ready > 0) {
            size_t at = 0;
            if (listening) {
                at = 1;
                if (fds[0].revents & POLLIN) {
                    RealmStopwatch watch;
                    watch.Start(clock_->NowMs());
                    do {
                        // At the limit, waiting peers stay in the listen backlog for a later poll.
                        if (connections_.size() >= settings_.connectionLimit) break;
                        sockaddr_in peer{};
                        socklen_t len = sizeof peer;
                        int fd = accept(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len);
                        if (fd < 0) break;
                        if (!SetOptions(fd)) {
                            close(fd);
                            continue;
                        }
                        RealmTcpConnection* c = new RealmTcpConnection(this, fd, RealmTcpState::Connected);
                        c->peerPort_ = ntohs(peer.sin_port);
                        Register(c);
                        c->refs_--;  // only the registration holds an accepted connection
                        if (acceptListener_) acceptListener_->OnAccepted(c);
                    } while (!watch.HasElapsed(clock_->NowMs(), acceptBudgetMs));
                }
            }
            if (receiveBudgetMs) {
                for (RealmTcpConnection* c : list) c->AddRef();
                for (size_t i = 0; i < list.size(); i++) {
                    RealmTcpConnection* c = list[i];
                    if (c->fd_ < 0 && c->state_ != RealmTcpState::Connecting) {
                        Unregister(c);
                        continue;
                    }
                    // Connecting sockets are left to CheckConnecting. Hang-ups and errors go on to
                    // Receive, where recv reports them and the connection is closed.
                    if (c->state_ != RealmTcpState::Connected || !(fds[at + i].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    RealmStopwatch watch;
                    watch.Start(clock_->NowMs());
                    for (;;) {
                        RealmTcpConnection::Step s = c->Receive();
                        // The return value speaks of receiving only; sending and accepting do not
                        // set it.
                        if (s != RealmTcpConnection::Step::Failed) progress = true;
                        if (s != RealmTcpConnection::Step::Done || c->state_ != RealmTcpState::Connected) break;
                        if (watch.HasElapsed(clock_->NowMs(), receiveBudgetMs)) break;
                    }
                }
                for (RealmTcpConnection* c : list) c->Release();
            }
        }
    }

    uint64_t now = clock_->NowMs();
    // A mark covers one period, so silence can last almost two. With 10000 ms and data last sent 1
    // s after a check, the next check clears the mark and the one after it sends, 19 s after the
    // data.
    if (settings_.keepAliveMs && keepAliveWatch_.HasElapsed(now, settings_.keepAliveMs)) {
        std::vector<RealmTcpConnection*> list = connections_;
        for (RealmTcpConnection* c : list) c->AddRef();
        for (RealmTcpConnection* c : list) {
            // The keep-alive goes out in this poll, not one poll later.
            if (!c->sentInPeriod_ && c->state_ != RealmTcpState::Closed && c->Send(nullptr, 0) &&
                c->state_ == RealmTcpState::Connected)
                c->Flush();
            // Has to follow Send, which sets the mark itself; otherwise a quiet connection would
            // skip the next keep-alive.
            c->sentInPeriod_ = false;
        }
        for (RealmTcpConnection* c : list) c->Release();
        keepAliveWatch_.Reset();
        keepAliveWatch_.Start(now);
    }
    if (settings_.idleCloseMs && idleWatch_.HasElapsed(now, settings_.idleCloseMs)) {
        std::vector<RealmTcpConnection*> list = connections_;
        for (RealmTcpConnection* c : list) c->AddRef();
        for (RealmTcpConnection* c : list) {
            // Works in two steps like the keep-alive: one check clears the mark, and the next
            // closes if Receive has not run since. Connections still connecting are included.
            if (!c->receivedInPeriod_ && c->state_ != RealmTcpState::Closed) {
                c->Close(true);
            } else {
                c->receivedInPeriod_ = false;
            }
        }
        for (RealmTcpConnection* c : list) c->Release();
        idleWatch_.Reset();
        idleWatch_.Start(now);
    }
    Release();
    return progress;
}
