// The internet layer on libcurl against the loopback server: the request
// line and headers, the status, chunked bodies, the body cap, a stall and an
// early close.
#include <gtest/gtest.h>

#include <string>

#include "platform/http/wininet.h"
#include "tests/support/httpserver.h"

namespace {

// Result of one request. A true read means the body was followed to its end, a true sent only that
// a response began; error holds the code of whichever step failed. After a failed read, body may
// still hold the part that came before it.
struct Fetch {
    bool sent = false, read = false;
    DWORD status = 0, error = 0;
    std::string body;
};

// Makes one GET through the whole chain of session, connection and request, each handle opened
// from the one before and closed in reverse order. The proxy address is always handed over, so
// access alone decides whether it counts.
Fetch Get(int port, const std::string& path, uint64_t cap = 0, DWORD stallMs = 1000,
          DWORD access = INTERNET_OPEN_TYPE_DIRECT) {
    Fetch f;
    HINTERNET session = InternetOpen("Hadrel Patcher", access, "127.0.0.1:1", nullptr, 0);
    InternetSetOption(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &stallMs, sizeof stallMs);
    HINTERNET connection =
        InternetConnect(session, "127.0.0.1", (INTERNET_PORT)port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
    const char* accept[] = {"Accept: text/*", "Accept-Encoding: x-zip", nullptr};
    HINTERNET request = HttpOpenRequest(connection, "GET", path.c_str(), "HTTP/1.1", nullptr, accept, 0, 0);
    // A cap of 0 leaves the option unset, so the request runs with no limit from here.
    if (cap) InternetSetOption(request, INTERNET_OPTION_MAX_BODY, &cap, sizeof cap);
    f.sent = HttpSendRequest(request, nullptr, 0, nullptr, 0);
    // The error is fetched before the handles are closed, since a later call may replace it.
    if (!f.sent) f.error = InternetGetLastError();
    if (f.sent) {
        DWORD length = sizeof f.status;
        // The number flag asks for the status as a DWORD instead of text, which is why length is
        // the size of that field.
        HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &f.status, &length, nullptr);
        char block[4096];
        // A successful read of 0 bytes marks the end of the body, while a failed read leaves
        // f.read false; both stop the loop, and f.read tells them apart afterwards.
        DWORD got = 0;
        while ((f.read = InternetReadFile(request, block, sizeof block, &got)) && got > 0) f.body.append(block, got);
        if (!f.read) f.error = InternetGetLastError();
    }
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return f;
}

TEST(HttpLayer, RequestCarriesTheAgentAndAcceptLines) {
    testsupport::HttpServer server;
    server.Serve("/a/b.xml", "<x/>");
    Fetch f = Get(server.Port(), "/a/b.xml");
    EXPECT_TRUE(f.sent && f.read);
    EXPECT_EQ(f.status, 200u);
    EXPECT_EQ(f.body, "<x/>");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Hadrel Patcher");
    EXPECT_EQ(requests[0].Header("Accept"), "text/*");
    EXPECT_EQ(requests[0].Header("Accept-Encoding"), "x-zip");
}

TEST(HttpLayer, BodiesAndTheirFailures) {
    testsupport::HttpServer server;
    std::string big(300000, 'b');
    // Puts the low byte of the index at 0, 13, 26 and so on, so the body starts with a zero byte
    // and code that took it for a C string would lose its length.
    for (size_t i = 0; i < big.size(); i += 13) big[i] = (char)i;
    testsupport::HttpRoute chunked;
    chunked.body = big;
    chunked.chunked = true;
    // 386 chunks of 777 bytes make 299922, leaving 78, so the body does not divide evenly into
    // chunks.
    chunked.chunkSize = 777;
    server.Route("/chunked", chunked);
    server.Serve("/big", big);
    testsupport::HttpRoute missing;
    missing.status = 404;
    missing.body = "nope";
    server.Route("/missing", missing);
    testsupport::HttpRoute early;
    early.body = big;
    early.closeAfter = 1000;
    server.Route("/early", early);
    testsupport::HttpRoute stall;
    stall.body = big;
    stall.stallAfter = 5000;
    server.Route("/stall", stall);
    testsupport::HttpRoute lying;  // declares less than it sends
    lying.body = big;
    lying.chunked = true;
    server.Route("/endless", lying);

    // A cap of 0 means none. The status and body size are compared only where ok is true, so
    // failing rows leave them 0.
    struct Case {
        const char* path;
        uint64_t cap;
        bool ok;
        DWORD status;
        size_t bodySize;
    } const cases[] = {
        {"/chunked", 0, true, 200, big.size()},
        {"/big", 0, true, 200, big.size()},
        {"/missing", 0, true, 404, 4},    // the status is the caller's to check
        {"/big", 1000, false, 0, 0},      // declared length over the cap
        {"/endless", 1000, false, 0, 0},  // no declared length: cut at the cap
        {"/early", 0, false, 0, 0},
        {"/stall", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        Fetch f = Get(server.Port(), c.path, c.cap);
        // A failure may show at the send or at a later read, and either one counts.
        bool ok = f.sent && f.read;
        EXPECT_EQ(ok, c.ok) << c.path << " error " << f.error;
        if (c.ok) {
            EXPECT_EQ(f.status, c.status) << c.path;
            EXPECT_EQ(f.body.size(), c.bodySize) << c.path;
        } else {
            EXPECT_NE(f.error, 0u) << c.path;
        }
    }
}

TEST(HttpLayer, NoProxyUnlessTheSessionAsksForOne) {
    testsupport::HttpServer server;
    server.Serve("/x", "direct");
    // libcurl takes a proxy from this variable by default, so a direct session has to override it;
    // otherwise the fetch would go to port 1.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    Fetch direct = Get(server.Port(), "/x");
    // Cleared before the second fetch, so that only the access type can bring the proxy in.
    unsetenv("http_proxy");
    EXPECT_TRUE(direct.sent && direct.read);
    EXPECT_EQ(direct.body, "direct");
    // Through a proxy that is not there the request fails.
    Fetch proxied = Get(server.Port(), "/x", 0, 1000, INTERNET_OPEN_TYPE_PROXY);
    EXPECT_FALSE(proxied.sent);
}

TEST(HttpLayer, CrackUrlSplitsAndRefuses) {
    char scheme[16], host[64], path[256];
    URL_COMPONENTSA parts = {};
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = sizeof scheme;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    ASSERT_TRUE(InternetCrackUrl("http://example.org:7060/dir/m.xml", 0, 0, &parts));
    EXPECT_STREQ(host, "example.org");
    EXPECT_EQ(parts.nPort, 7060);
    EXPECT_STREQ(path, "/dir/m.xml");
    EXPECT_EQ(parts.nScheme, INTERNET_SCHEME_HTTP);
    for (const char* bad : {"example.org/x", "http://:80/x", "http://h:99999/x", "http://h:8x/x"}) {
        // The copy shares the three buffers, but its lengths now hold those of the parsed strings,
        // so the full buffer sizes are put back before each call.
        URL_COMPONENTSA p = parts;
        p.dwSchemeLength = sizeof scheme;
        p.dwHostNameLength = sizeof host;
        p.dwUrlPathLength = sizeof path;
        EXPECT_FALSE(InternetCrackUrl(bad, 0, 0, &p)) << bad;
    }
}

}  // namespace
