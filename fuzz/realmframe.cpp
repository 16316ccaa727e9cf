// The realm TCP layer's frame reader on arbitrary bytes arriving in pieces of
// any size: every length is bounded, a bad one closes the connection, and
// each delivered body goes through the transport's header split, the reply
// and notification parsers and the cipher's form checks.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "realm/realmcrypt.h"
#include "realm/realmnotify.h"
#include "realm/realmreply.h"
#include "realm/realmtcp.h"
#include "realm/realmwire.h"

namespace {

struct Sink : RealmTcpListener {
    size_t frames = 0;
    bool closed = false;
    void OnFrame(RealmTcpConnection*, const uint8_t* body, uint32_t length) override {
        if (length > REALM_FRAME_BODY_MAX) abort();
        frames++;
        if (length < 6) return;
        uint16_t type = RealmWire::GetU16(body);
        if (RealmWire::GetU32(body + 2) == 0) {
            RealmNotification n(type, body + 6, length - 6);
            RealmArgs args;
            n.HandlerValues(&args);
        } else {
            RealmFieldReply r(type, 0);
            r.Parse(body, length);
            RealmArgs args;
            r.HandlerValues(&args);
        }
        std::string out;
        RealmCrypt::Decrypt(std::string(32, 'k'), std::string(reinterpret_cast<const char*>(body), length), &out);
        if (out.size() > length) abort();
    }
    void OnClosed(RealmTcpConnection*) override { closed = true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    RealmManualClock clock;
    RealmTcpSettings s;
    s.connectionLimit = 1;
    s.frameBufferSize = 65536;
    s.poolSize = 4;
    RealmTcpManager* manager = new RealmTcpManager(s, &clock);
    RealmTcpConnection* c = manager->Adopt(fds[0]);
    Sink sink;
    c->SetListener(&sink);
    // The first byte sets the piece size, so lengths split anywhere.
    size_t piece = 1 + data[0] % 64;
    size_t at = 1;
    while (at < size && !sink.closed) {
        size_t n = size - at < piece ? size - at : piece;
        ssize_t w = send(fds[1], data + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w > 0) at += static_cast<size_t>(w);
        manager->Poll(5, 5, 5);
        if (w <= 0) break;
    }
    close(fds[1]);
    for (int i = 0; i < 4 && !sink.closed; i++) manager->Poll(5, 5, 5);
    c->Release();
    manager->Release();
    return 0;
}
