// The realm client's TCP layer: non-blocking sockets polled by the caller,
// length-prefixed frames in both directions, send data in pooled blocks, and
// two optional period timers (a keep-alive frame for a connection that sent
// nothing for a whole period, a close for one that received nothing).
//
// A frame on the socket is a 4-byte big-endian length that counts itself,
// then the body. Length 4 is a keep-alive: consumed here, never delivered.
//
// Everything happens inside RealmTcpManager::Poll; nothing runs in the
// background and nothing blocks except a host-name look-up in Connect. The
// time comes from a RealmClock, so tests drive the timers without waiting.
//
// Ownership: Connect hands out one reference and the manager's registration
// holds another. Callbacks made inside Poll may close and release a
// connection, or release the manager itself; Poll holds a reference on both
// while it works on them, so nothing is touched after its last release.
//
// Bounds: a received body never exceeds the frame limit (the fixed frame
// buffer, or 65,536 bytes without one); a longer length, or one below 4,
// closes the connection with a notification. Queued send data is capped
// (1 MiB by default): a peer that stops reading gets the connection closed
// with a notification instead of making the queue grow without end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t REALM_FRAME_BODY_MAX = 65536;
constexpr size_t REALM_SEND_QUEUE_CAP = 1u << 20;

// A 64-bit millisecond clock that never runs backwards.
class RealmClock {
public:
    virtual ~RealmClock();
    virtual uint64_t NowMs() = 0;
    // The process's monotonic clock.
    static RealmClock* System();
};

// A clock the caller sets (tests).
class RealmManualClock final : public RealmClock {
public:
    uint64_t NowMs() override { return now; }
    void Advance(uint64_t ms) { now += ms; }
    uint64_t now = 1000;
};

class RealmStopwatch {
public:
    void Start(uint64_t now) {
        if (!start_) start_ = now ? now : 1;
    }
    uint64_t Elapsed(uint64_t now) const {
        if (!start_) return 0;
        uint64_t e = now > start_ ? now - start_ : 0;
        return e > 2000000000u ? 2000000000u : e;
    }
    void Stop(uint64_t now) {
        accumulated_ += Elapsed(now);
        start_ = 0;
    }
    void Reset() { start_ = accumulated_ = 0; }
    bool HasElapsed(uint64_t now, uint64_t ms) const { return start_ && Elapsed(now) + accumulated_ >= ms; }
    bool Running() const { return start_ != 0; }

private:
    uint64_t start_ = 0;
    uint64_t accumulated_ = 0;
};

struct RealmTcpSettings {
    uint16_t listenPort = 0;
    char bindAddress[64] = {};
    uint32_t connectionLimit = 10;
    uint32_t socketReceiveBuffer = 65536;
    uint32_t socketSendBuffer = 65536;
    uint32_t sendBlockSize = 8192;
    uint32_t poolSize = 1024;
    uint32_t frameBufferSize = 0;  // 0: sized per frame, up to REALM_FRAME_BODY_MAX
    uint32_t keepAliveMs = 0;
    uint32_t idleCloseMs = 0;
    size_t sendQueueCap = REALM_SEND_QUEUE_CAP;
};

struct RealmSendBlock {
    uint32_t used = 0;
    uint32_t sent = 0;
    uint32_t capacity = 0;
    uint8_t* data = nullptr;
    RealmSendBlock* next = nullptr;
};

class RealmBlockPool {
public:
    RealmBlockPool(uint32_t poolSize, uint32_t blockSize);
    ~RealmBlockPool();
    RealmBlockPool(const RealmBlockPool&) = delete;
    RealmBlockPool& operator=(const RealmBlockPool&) = delete;
    RealmSendBlock* Take();
    void Give(RealmSendBlock* block);
    size_t FreeCount() const { return free_.size(); }
    uint32_t BlockSize() const { return blockSize_; }

private:
    void Refill();
    std::vector<RealmSendBlock*> free_;
    uint32_t poolSize_;
    uint32_t blockSize_;
};

class RealmTcpConnection;

// Told of frames and of a close with notification.
class RealmTcpListener {
public:
    virtual ~RealmTcpListener();
    virtual void OnFrame(RealmTcpConnection* connection, const uint8_t* body, uint32_t length) = 0;
    virtual void OnClosed(RealmTcpConnection* connection) = 0;
};

// Told of accepted connections (a listening manager only).
class RealmAcceptListener {
public:
    virtual ~RealmAcceptListener();
    virtual void OnAccepted(RealmTcpConnection* connection) = 0;
};

class RealmTcpManager;

enum class RealmTcpState : uint8_t { Connecting = 0, Connected = 1, Closed = 2 };

class RealmTcpConnection {
public:
    RealmTcpState State() const { return state_; }
    void SetListener(RealmTcpListener* listener) { listener_ = listener; }
    // Queues one frame (length + 4, then the body). Ignored once closed. A
    // body over REALM_FRAME_BODY_MAX, or a queue over its cap, closes the
    // connection with a notification; false then.
    bool Send(const uint8_t* body, uint32_t length);
    void Close(bool notify);
    void AddRef() { refs_++; }
    void Release();
    size_t QueuedBytes() const { return queued_; }
    uint16_t PeerPort() const { return peerPort_; }
    // Why this side closed the connection ("" when the peer did or nothing
    // went wrong): a refused frame, an overfull send queue.
    const std::string& CloseReason() const { return closeReason_; }

private:
    friend class RealmTcpManager;
    RealmTcpConnection(RealmTcpManager* manager, int fd, RealmTcpState state);
    ~RealmTcpConnection();
    enum class Step { Done, Later, Failed };
    Step Flush();
    Step Receive();
    void DropChain();

    RealmTcpManager* manager_;
    int fd_;
    RealmTcpState state_;
    RealmTcpListener* listener_ = nullptr;
    uint16_t peerPort_ = 0;
    int refs_ = 1;
    bool registered_ = false;
    bool sentInPeriod_ = true;
    bool receivedInPeriod_ = true;
    RealmSendBlock* first_ = nullptr;
    RealmSendBlock* last_ = nullptr;
    size_t queued_ = 0;
    uint8_t lengthBytes_[4] = {};
    uint32_t have_ = 0;  // bytes of the current frame in, its length field included
    uint32_t frameLength_ = 0;
    std::vector<uint8_t> buffer_;
    uint32_t frameLimit_;
    uint32_t connectTimeoutMs_ = 0;
    RealmStopwatch connectWatch_;
    std::string closeReason_;
};

class RealmTcpManager {
public:
    explicit RealmTcpManager(const RealmTcpSettings& settings, RealmClock* clock = nullptr);
    RealmTcpManager(const RealmTcpManager&) = delete;
    RealmTcpManager& operator=(const RealmTcpManager&) = delete;

    // Null when listening, at the connection limit, or when the host is
    // neither a dotted address nor a name that resolves.
    RealmTcpConnection* Connect(const char* host, uint16_t port, uint32_t connectTimeoutMs);
    // Listens on the settings' port and bind address; the port actually
    // bound (the settings may say 0) is in ListenPort.
    bool Listen();
    // Takes over a connected stream socket (a socket pair's end, say) as a
    // connected connection; one reference for the caller, as from Connect.
    RealmTcpConnection* Adopt(int fd);
    uint16_t ListenPort() const { return boundPort_; }
    void SetAcceptListener(RealmAcceptListener* listener) { acceptListener_ = listener; }
    // Whether any receive step made progress.
    bool Poll(uint32_t acceptBudgetMs, uint32_t sendBudgetMs, uint32_t receiveBudgetMs);
    void AddRef() { refs_++; }
    void Release();

    size_t ConnectionCount() const { return connections_.size(); }
    const RealmTcpSettings& Settings() const { return settings_; }
    RealmBlockPool& Pool() { return pool_; }
    uint64_t Now() { return clock_->NowMs(); }

private:
    friend class RealmTcpConnection;
    ~RealmTcpManager();
    void Register(RealmTcpConnection* c);
    void Unregister(RealmTcpConnection* c);
    void CheckConnecting(RealmTcpConnection* c);
    bool SetOptions(int fd) const;

    RealmTcpSettings settings_;
    RealmClock* clock_;
    RealmBlockPool pool_;
    RealmAcceptListener* acceptListener_ = nullptr;
    std::vector<RealmTcpConnection*> connections_;  // newest first
    int refs_ = 1;
    int listenFd_ = -1;
    uint16_t boundPort_ = 0;
    RealmStopwatch keepAliveWatch_;
    RealmStopwatch idleWatch_;
};
