// A raw loopback peer for the realm TCP tests: a listening socket, one
// accepted connection, and blocking writes and bounded reads of exact bytes,
// written with plain sockets so that it checks the library rather than
// sharing its code.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace realmtest {

class Peer {
public:
    Peer() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        listen(listen_, 4);
        socklen_t len = sizeof sa;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Peer() {
        if (fd >= 0) close(fd);
        close(listen_);
    }
    bool Accept() {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return false;
        fd = accept(listen_, nullptr, nullptr);
        return fd >= 0;
    }
    void Write(const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }
    // Whatever arrives within a short bound (loopback delivers at once).
    std::vector<uint8_t> ReadAvailable(int waitMs = 50) {
        std::vector<uint8_t> out;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, waitMs) == 1) {
            uint8_t buf[65536];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
            waitMs = 10;
        }
        return out;
    }
    void CloseConnection() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int fd = -1;
    uint16_t port = 0;

private:
    int listen_ = -1;
};

// A frame: big-endian length (counting itself), then the body.
inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& body) {
    uint32_t n = static_cast<uint32_t>(body.size() + 4);
    std::vector<uint8_t> out = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Calls step until done answers true, at most tries times; between tries the
// loopback gets a moment to deliver.
inline bool Until(const std::function<void()>& step, const std::function<bool()>& done, int tries = 400) {
    for (int i = 0; i < tries; i++) {
        step();
        if (done()) return true;
        pollfd none{-1, 0, 0};
        poll(&none, 1, 2);
    }
    return false;
}

}  // namespace realmtest
