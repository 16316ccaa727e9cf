// A small HTTP/1.1 server on loopback for the tests of everything that
// fetches: it listens on a free port and answers each request from a route
// table (status, headers, body, a delay, chunking, an early close, a stall),
// recording every request it was sent. Each connection is served on a thread
// of its own and answers one request; a stalled answer holds its connection
// until the server goes. No gtest here: benchmarks use it too.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One path's scripted answer. The defaults give a plain 200 with an exact Content-Length. The two
// cut-offs count body bytes only, not headers or chunk framing, and when both are set the smaller
// one decides.
struct HttpRoute {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // extra header lines, without line ends
    int delayMs = 0;                   // before the status line
    bool chunked = false;              // the body in chunks of chunkSize instead of a Content-Length
    size_t chunkSize = 1000;
    long long declaredLength = -1;  // a Content-Length other than the body's own; -1 the body's
    long long closeAfter = -1;      // close the connection after this many body bytes
    long long stallAfter = -1;      // stop sending after this many body bytes, holding the connection
};

struct HttpRequestSeen {
    std::string method, path, version;
    std::vector<std::string> headers;  // as sent, without line ends
    // Matches the name without regard to case, and wants the colon right after it:
    // "content-length" finds "Content-Length: 5" and gives "5", while "Content" finds nothing
    // there. The first of duplicate headers wins. A missing header and an empty value both give
    // "".
    std::string Header(const std::string& name) const {
        for (const std::string& h : headers) {
            if (h.size() > name.size() && h[name.size()] == ':' &&
                strncasecmp(h.c_str(), name.c_str(), name.size()) == 0) {
                size_t at = name.size() + 1;
                while (at < h.size() && h[at] == ' ') at++;
                return h.substr(at);
            }
        }
        return "";
    }
};

// One thread accepts, one thread per connection answers, and the test's thread sets routes and
// reads the record. mutex_ guards what they share, and stopping_ ends every wait.
class HttpServer {
public:
    HttpServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, which getsockname reads back below, so servers
        // running side by side do not collide.
        a.sin_port = 0;
        if (bind(listener_, (sockaddr*)&a, sizeof a) != 0 || listen(listener_, 64) != 0) {
            perror("HttpServer");
            abort();
        }
        socklen_t len = sizeof a;
        getsockname(listener_, (sockaddr*)&a, &len);
        port_ = ntohs(a.sin_port);
        // Started last, once the listener and port are set, since the thread uses the members at
        // once.
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~HttpServer() {
        // The order matters: the flag goes up first so that all waits end, then the acceptor is
        // joined so that no worker can be added after the list is taken.
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The workers are joined outside the lock, because a worker still in Answer needs the
            // mutex to record its request and would never finish.
            workers.swap(workers_);
        }
        for (std::thread& t : workers) t.join();
        close(listener_);
    }
    // The running threads hold this object's address, so it must not be copied.
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // A path without a route answers 404.
    void Route(const std::string& path, const HttpRoute& route) {
        std::lock_guard<std::mutex> lock(mutex_);
        routes_[path] = route;
    }
    void Serve(const std::string& path, const std::string& body) {
        HttpRoute r;
        r.body = body;
        Route(path, r);
    }
    // Returns a copy, so the caller can go through it while workers add more.
    std::vector<HttpRequestSeen> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t RequestCount(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const HttpRequestSeen& r : requests_) n += r.path == path;
        return n;
    }

private:
    void Accept() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // The wait is limited to 50 ms so that the loop looks at stopping_ again even when
            // nobody connects.
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            // Finished threads stay in the list too, until the destructor joins them.
            workers_.emplace_back([this, fd] { Answer(fd); });
        }
    }
    bool SendAll(int fd, const char* data, size_t n) {
        while (n > 0) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a SIGPIPE, which would end the test
            // program.
            ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= (size_t)w;
        }
        return true;
    }
    void Hold() {
        while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void Answer(int fd) {
        std::string in;
        char buffer[4096];
        // Reads up to the blank line that ends the headers. A request body is not waited for.
        while (in.find("\r\n\r\n") == std::string::npos && in.size() < 65536 && !stopping_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, (size_t)n);
        }
        HttpRequestSeen seen;
        size_t end = in.find("\r\n");
        if (end == std::string::npos) {
            close(fd);
            return;
        }
        {
            std::string line = in.substr(0, end);
            // For "GET /a HTTP/1.1" the blanks are at 3 and 6, giving the path "/a" and the
            // version from 7 on. A query string stays part of the path, so routes must include it.
            size_t a = line.find(' '), b = line.rfind(' ');
            seen.method = line.substr(0, a);
            seen.path = a != b ? line.substr(a + 1, b - a - 1) : "";
            seen.version = line.substr(b + 1);
            size_t at = end + 2;
            while (true) {
                size_t e = in.find("\r\n", at);
                if (e == std::string::npos || e == at) break;
                seen.headers.push_back(in.substr(at, e - at));
                at = e + 2;
            }
        }
        HttpRoute route;
        bool found;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before anything is sent, and also when no route matches, so a client that
            // has its answer can count on finding its request here.
            requests_.push_back(seen);
            auto it = routes_.find(seen.path);
            found = it != routes_.end();
            // Copied, so the delay and the sending run without the lock, and a later Route call
            // does not change this answer.
            if (found) route = it->second;
        }
        if (!found) {
            route.status = 404;
            route.body = "<html><body>Not Found</body></html>";
        }
        // Slept in steps of 10 ms so that the destructor need not wait out a long delay; 25 ms
        // becomes three steps.
        for (int waited = 0; waited < route.delayMs && !stopping_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string head = "HTTP/1.1 " + std::to_string(route.status) + " Status\r\nConnection: close\r\n";
        for (const std::string& h : route.headers) head += h + "\r\n";
        if (route.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: " +
                    std::to_string(route.declaredLength >= 0 ? route.declaredLength : (long long)route.body.size()) +
                    "\r\n";
        head += "\r\n";
        if (!SendAll(fd, head.data(), head.size())) {
            close(fd);
            return;
        }
        size_t limit = route.body.size();
        bool stall = false;
        if (route.closeAfter >= 0 && (size_t)route.closeAfter < limit) limit = (size_t)route.closeAfter;
        // Compared with the limit closeAfter may have lowered: for a 5000-byte body, closeAfter
        // 3000 and stallAfter 2000 stall after 2000. A stallAfter at or past the limit has no
        // effect.
        if (route.stallAfter >= 0 && (size_t)route.stallAfter < limit) {
            limit = (size_t)route.stallAfter;
            stall = true;
        }
        bool cut = limit < route.body.size();
        if (route.chunked) {
            for (size_t at = 0; at < limit;) {
                // A 2500-byte body in chunks of 1000 goes out as 3e8, 3e8 and 1f4, sizes being
                // hexadecimal. chunkSize must be above 0 for the loop to advance.
                size_t n = std::min(route.chunkSize, limit - at);
                char size[32];
                snprintf(size, sizeof size, "%zx\r\n", n);
                if (!SendAll(fd, size, strlen(size)) || !SendAll(fd, route.body.data() + at, n) ||
                    !SendAll(fd, "\r\n", 2))
                    break;
                at += n;
            }
            // The closing zero chunk is left out of a cut body, so the client sees a broken
            // transfer and not a shorter complete one.
            if (!cut) SendAll(fd, "0\r\n\r\n", 5);
        } else {
            SendAll(fd, route.body.data(), limit);
        }
        if (stall) Hold();
        close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    // Atomic because the threads read it without taking the mutex.
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    // Guards workers_, routes_ and requests_; mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::map<std::string, HttpRoute> routes_;
    std::vector<HttpRequestSeen> requests_;
};

}  // namespace testsupport
