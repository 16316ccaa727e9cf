// The internet client on libcurl (see wininet.h). A request runs on a multi
// handle of its own so that the caller pulls the body at its own pace: the
// write callback keeps what arrived in a queue and pauses the transfer while
// the queue is full; InternetReadFile drains it and lets the transfer go on.
#include "platform/http/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Offers a WinINet-shaped HTTP client in which a session, a connection and a request are one
// struct told apart by this kind. A request reaches its settings through its connection and that
// connection's session, so parents must stay open while children are used. HttpSendRequest builds
// the libcurl handles and pumps until the headers are in; InternetReadFile then pumps for body
// bytes. The pumping runs on the calling thread, and a cancel from elsewhere arrives as an atomic
// flag. Failures are kept as a per-thread error code.
enum class Kind { Session, Connection, Request };

constexpr size_t queueLimit = 1u << 20;  // body bytes held before the transfer pauses
constexpr DWORD defaultConnectMs = 15000;
constexpr DWORD defaultReceiveMs = 30000;

// Per thread, so one thread's failure does not overwrite another's. Success does not clear it, so
// it means something only after a call that failed.
thread_local DWORD lastError = 0;

// Returns FALSE so that a caller can record the error and leave in one statement; functions that
// return a handle cast it to null.
BOOL Fail(DWORD error) {
    lastError = error;
    return FALSE;
}

void GlobalInit() {
    // Threads may open sessions at the same moment; the flag lets one run the global set-up while
    // the others wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Links point upwards and own nothing. Closing a session or connection does not close what was
// opened from it, so handles are to be closed from the request up.
struct InternetHandle {
    explicit InternetHandle(Kind k) : kind(k) {}
    Kind kind;
    // Session.
    std::string agent;
    bool useProxy = false;
    std::string proxy, bypass;
    // Only a session's values count; queries on a connection or request climb to its session.
    DWORD connectMs = defaultConnectMs, receiveMs = defaultReceiveMs;
    // Connection.
    InternetHandle* session = nullptr;
    std::string host, user, password;
    INTERNET_PORT port = 80;
    // Request.
    InternetHandle* connection = nullptr;
    std::string path;
    std::vector<std::string> headerLines;
    // Zero means no limit.
    uint64_t maxBody = 0;
    CURLM* multi = nullptr;
    // Non-null once HttpSendRequest has begun. That marks the request as sent: it cannot be sent
    // again or given a new body limit, and only then can it be queried or read.
    CURL* easy = nullptr;
    // Must live as long as the transfer, because libcurl keeps the pointer and does not copy the
    // list.
    curl_slist* headers = nullptr;
    std::string queue;  // body bytes not yet read, from queueHead on
    // Reading moves this index forward instead of erasing the front of the string at each call.
    size_t queueHead = 0;
    // All body bytes accepted so far, including those already read, for comparison with maxBody.
    uint64_t bodyBytes = 0;
    // WriteBody sets paused and InternetReadFile clears it; Pump sets done. The flags tooLarge and
    // stalled let ErrorOf name a cause that libcurl's own result would not show.
    bool paused = false, done = false, headersIn = false, tooLarge = false, stalled = false;
    std::chrono::steady_clock::time_point lastByte;  // of the answer, to see a stall
    CURLcode result = CURLE_OK;
    // Atomic because InternetCancelRequest may run on another thread than the transfer; the other
    // fields have no such protection.
    std::atomic<bool> cancelled{false};
    // Stored in the handle because libcurl writes to it for as long as the easy handle uses it.
    char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

// Called by libcurl from within Pump or curl_easy_pause. Returning anything but the number of
// bytes offered ends the transfer, apart from the special pause value.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    InternetHandle* r = (InternetHandle*)user;
    size_t n = size * count;
    if (r->cancelled.load()) return 0;
    // Landing exactly on the limit is allowed: with a limit of 100 and 60 bytes in, 40 more pass
    // and 41 do not. The excess piece is refused whole.
    if (r->maxBody && r->bodyBytes + n > r->maxBody) {
        r->tooLarge = true;
        return 0;
    }
    // Tested before the piece is added, so the queue can exceed the limit by one piece. After a
    // pause libcurl offers the same bytes again, which is why nothing has been counted yet.
    if (r->queue.size() - r->queueHead >= queueLimit) {
        r->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    r->headersIn = true;
    r->lastByte = std::chrono::steady_clock::now();
    // Drops the read part once it makes up at least half of the string. No more bytes are moved
    // than are dropped, so the cost stays in proportion to the data.
    if (r->queueHead > 0 && r->queueHead * 2 >= r->queue.size()) {
        r->queue.erase(0, r->queueHead);
        r->queueHead = 0;
    }
    r->queue.append(data, n);
    r->bodyBytes += n;
    return n;
}

// Receives one header line per call, its line ending included.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    InternetHandle* r = (InternetHandle*)user;
    size_t n = size * count;
    r->lastByte = std::chrono::steady_clock::now();
    // The blank line ends a header block; a 1xx block is followed by another.
    if (n <= 2 && (data[0] == '\r' || data[0] == '\n')) {
        long status = 0;
        curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &status);
        // A 100 block leaves the flag unset, so HttpSendRequest waits on for the final status.
        if (status >= 200) r->headersIn = true;
    }
    // A count of 0 makes libcurl abandon the transfer.
    return r->cancelled.load() ? 0 : n;
}

// Turns the state of a failed request into an error code. The request's own flags come first: a
// transfer stopped by a callback ends as a mere write error, which would fall to the default
// below.
DWORD ErrorOf(InternetHandle* r) {
    if (r->cancelled.load()) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (r->tooLarge) return ERROR_INTERNET_BODY_TOO_LARGE;
    if (r->stalled) return ERROR_INTERNET_TIMEOUT;
    switch (r->result) {
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_FILESIZE_EXCEEDED: return ERROR_INTERNET_BODY_TOO_LARGE;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default: return ERROR_INTERNET_CONNECTION_RESET;
    }
}

size_t Queued(const InternetHandle* r) { return r->queue.size() - r->queueHead; }

// Runs the transfer until ready() or its end; false when it ended in failure.
template <typename Ready>
bool Pump(InternetHandle* r, Ready ready) {
    while (!ready() && !r->done) {
        // Looked at on each pass. As the wait below lasts at most 50 ms, a cancel is noticed soon
        // even when the network is silent.
        if (r->cancelled.load()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
        int running = 0;
        if (curl_multi_perform(r->multi, &running) != CURLM_OK) return Fail(ERROR_INTERNET_CONNECTION_RESET);
        int left = 0;
        // The multi handle holds this one transfer, so a DONE message can only be about it.
        while (CURLMsg* msg = curl_multi_info_read(r->multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                r->done = true;
                r->result = msg->data.result;
            }
        }
        // The perform call may have satisfied the caller or finished the transfer, and then
        // neither the stall test nor the wait should run.
        if (ready() || r->done) break;
        // A server that sends nothing for the receive time-out has stalled
        // (the paused transfer waits on this caller, not on the server).
        auto quiet = std::chrono::steady_clock::now() - r->lastByte;
        const InternetHandle* session = r->connection->session;
        // Before the headers arrive the time may still be going into connecting, so the longer
        // limit applies. With connect at 60000 and receive at 30000, silence may last 60 seconds
        // at first and 30 seconds afterwards.
        DWORD limit = r->headersIn ? session->receiveMs : std::max(session->receiveMs, session->connectMs);
        if (!r->paused && quiet > std::chrono::milliseconds(limit)) {
            r->stalled = true;
            return Fail(ERROR_INTERNET_TIMEOUT);
        }
        // Sleeps until there is socket activity or 50 ms have passed, which keeps the loop from
        // spinning.
        curl_multi_poll(r->multi, nullptr, 0, 50, nullptr);
    }
    // A failure is held back while bytes are queued, so the reader gets what arrived first and
    // meets the error once the queue is empty.
    if (r->done && r->result != CURLE_OK && Queued(r) == 0) return Fail(ErrorOf(r));
    return true;
}

}  // namespace

BOOL InternetQueryOption(HINTERNET handle, DWORD option, void* buffer, DWORD* length) {
    if (!length) return Fail(ERROR_INTERNET_INVALID_OPTION);
    if (option == INTERNET_OPTION_PROXY && !handle) {
        // The lower-case name wins, here and for the bypass list; the upper-case one is read only
        // when the other is unset.
        const char* proxy = getenv("http_proxy");
        if (!proxy) proxy = getenv("HTTP_PROXY");
        const char* bypass = getenv("no_proxy");
        if (!bypass) bypass = getenv("NO_PROXY");
        std::string p = proxy ? proxy : "", b = bypass ? bypass : "";
        // One block holds the struct, both strings and their two terminators. A 10-character proxy
        // with no bypass needs the struct's size plus 12.
        DWORD need = (DWORD)(sizeof(INTERNET_PROXY_INFO) + p.size() + b.size() + 2);
        if (!buffer || *length < need) {
            *length = need;
            // The needed size has been stored by now, so a caller can ask with a null buffer,
            // allocate, and ask again.
            return Fail(ERROR_INTERNET_INVALID_OPTION);
        }
        INTERNET_PROXY_INFO* info = (INTERNET_PROXY_INFO*)buffer;
        char* text = (char*)buffer + sizeof(INTERNET_PROXY_INFO);
        memcpy(text, p.c_str(), p.size() + 1);
        memcpy(text + p.size() + 1, b.c_str(), b.size() + 1);
        info->dwAccessType = p.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY;
        // Both pointers lead into the caller's own buffer: they last as long as it does and do not
        // survive copying the struct elsewhere.
        info->lpszProxy = text;
        info->lpszProxyBypass = text + p.size() + 1;
        *length = need;
        return TRUE;
    }
    if (!handle || !buffer) return Fail(ERROR_INTERNET_INVALID_OPTION);
    // The time-outs live in the session, whichever kind of handle was passed.
    InternetHandle* s = handle->kind == Kind::Session      ? handle
                        : handle->kind == Kind::Connection ? handle->session
                                                           : handle->connection->session;
    if ((option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_RECEIVE_TIMEOUT) &&
        *length >= sizeof(DWORD)) {
        DWORD v = option == INTERNET_OPTION_CONNECT_TIMEOUT ? s->connectMs : s->receiveMs;
        memcpy(buffer, &v, sizeof v);
        *length = sizeof v;
        return TRUE;
    }
    return Fail(ERROR_INTERNET_INVALID_OPTION);
}

// Time-outs can be set on a session only, the body limit on a request only; any other pairing is
// refused.
BOOL InternetSetOption(HINTERNET handle, DWORD option, const void* buffer, DWORD length) {
    if (!handle || !buffer) return Fail(ERROR_INTERNET_INVALID_OPTION);
    if ((option == INTERNET_OPTION_CONNECT_TIMEOUT || option == INTERNET_OPTION_RECEIVE_TIMEOUT) &&
        length >= sizeof(DWORD) && handle->kind == Kind::Session) {
        DWORD v;
        memcpy(&v, buffer, sizeof v);
        if (v == 0) return Fail(ERROR_INTERNET_INVALID_OPTION);  // never a transfer without a limit
        (option == INTERNET_OPTION_CONNECT_TIMEOUT ? handle->connectMs : handle->receiveMs) = v;
        return TRUE;
    }
    // Refused once the request has been sent, because HttpSendRequest passes the limit to libcurl
    // just once.
    if (option == INTERNET_OPTION_MAX_BODY && length >= sizeof(uint64_t) && handle->kind == Kind::Request &&
        !handle->easy) {
        memcpy(&handle->maxBody, buffer, sizeof(uint64_t));
        return TRUE;
    }
    return Fail(ERROR_INTERNET_INVALID_OPTION);
}

HINTERNET InternetOpen(const char* agent, DWORD accessType, const char* proxy, const char* bypass, DWORD flags) {
    // Must come before any other libcurl call; requests can exist only below a session, so this
    // covers them.
    GlobalInit();
    InternetHandle* s = new InternetHandle(Kind::Session);
    s->agent = agent ? agent : "";
    // Without both the proxy type and a name, the session stays direct and HttpSendRequest turns
    // proxies off.
    if (accessType == INTERNET_OPEN_TYPE_PROXY && proxy && *proxy) {
        s->useProxy = true;
        s->proxy = proxy;
        s->bypass = bypass ? bypass : "";
    }
    return s;
}

BOOL InternetCrackUrl(const char* url, DWORD urlLength, DWORD flags, URL_COMPONENTSA* parts) {
    if (!url || !parts) return Fail(ERROR_INTERNET_INVALID_URL);
    // A length of 0 means a terminated string. Otherwise the text ends at the length or at an
    // earlier terminator, whichever comes first.
    std::string u = urlLength ? std::string(url, strnlen(url, urlLength)) : std::string(url);
    size_t colon = u.find("://");
    if (colon == std::string::npos || colon == 0) return Fail(ERROR_INTERNET_INVALID_URL);
    std::string scheme = u.substr(0, colon), rest = u.substr(colon + 3);
    size_t slash = rest.find('/');
    // With no slash the whole rest is the host part and the path becomes "/". Otherwise the path
    // keeps its leading slash and all that follows it.
    std::string hostPort = rest.substr(0, slash), path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = hostPort;
    std::string lower = scheme;
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    // An unknown scheme is not an error here; it is reported as such with port 80, and the caller
    // decides.
    parts->nScheme = lower == "http"    ? INTERNET_SCHEME_HTTP
                     : lower == "https" ? INTERNET_SCHEME_HTTPS
                                        : INTERNET_SCHEME_UNKNOWN;
    parts->nPort = parts->nScheme == INTERNET_SCHEME_HTTPS ? 443 : 80;
    size_t portAt = hostPort.rfind(':');
    if (portAt != std::string::npos) {
        host = hostPort.substr(0, portAt);
        std::string digits = hostPort.substr(portAt + 1);
        // At most five digits keeps strtoul well within range: 99999 still parses and is then
        // refused by the 65535 test.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return Fail(ERROR_INTERNET_INVALID_URL);
        unsigned long port = strtoul(digits.c_str(), nullptr, 10);
        if (port == 0 || port > 65535) return Fail(ERROR_INTERNET_INVALID_URL);
        parts->nPort = (INTERNET_PORT)port;
    }
    if (host.empty()) return Fail(ERROR_INTERNET_INVALID_URL);
    // A null buffer means the caller does not want that part. On entry the length is the buffer's
    // capacity with terminator, on return the characters without it: "host" needs 5 and reports 4.
    auto put = [](const std::string& v, char* buffer, DWORD* length) {
        if (!buffer) return true;
        if (v.size() + 1 > *length) return false;
        memcpy(buffer, v.c_str(), v.size() + 1);
        *length = (DWORD)v.size();
        return true;
    };
    // Parts are written in turn, so after a failure the scheme, port and earlier strings may
    // already be filled in.
    if (!put(scheme, parts->lpszScheme, &parts->dwSchemeLength) ||
        !put(host, parts->lpszHostName, &parts->dwHostNameLength) ||
        !put(path, parts->lpszUrlPath, &parts->dwUrlPathLength))
        return Fail(ERROR_INTERNET_INVALID_URL);
    return TRUE;
}

// Only records where to connect; no network traffic happens until HttpSendRequest.
HINTERNET InternetConnect(HINTERNET session, const char* host, INTERNET_PORT port, const char* user,
                          const char* password, DWORD service, DWORD flags, DWORD_PTR context) {
    if (!session || session->kind != Kind::Session)
        return (HINTERNET)(uintptr_t)Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (!host || !*host || service != INTERNET_SERVICE_HTTP)
        return (HINTERNET)(uintptr_t)Fail(ERROR_INTERNET_INVALID_URL);
    InternetHandle* c = new InternetHandle(Kind::Connection);
    c->session = session;
    c->host = host;
    // Port 0 asks for the default.
    c->port = port ? port : 80;
    c->user = user ? user : "";
    c->password = password ? password : "";
    return c;
}

HINTERNET HttpOpenRequest(HINTERNET connection, const char* verb, const char* path, const char* version,
                          const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context) {
    if (!connection || connection->kind != Kind::Connection) {
        lastError = ERROR_INTERNET_INCORRECT_HANDLE_TYPE;
        return nullptr;
    }
    if (verb && strcmp(verb, "GET") != 0) {  // the only request the callers make
        lastError = ERROR_INTERNET_INVALID_OPTION;
        return nullptr;
    }
    // Nothing is sent yet, which leaves room to set the body limit or to cancel before
    // HttpSendRequest.
    InternetHandle* r = new InternetHandle(Kind::Request);
    r->connection = connection;
    r->path = path && *path ? path : "/";
    if (r->path[0] != '/') r->path = "/" + r->path;
    // The array ends with a null pointer. An entry with a colon is taken as a complete header
    // line; "text/html" becomes "Accept: text/html".
    for (const char** a = acceptTypes; a && *a; a++) {
        std::string t = *a;
        r->headerLines.push_back(t.find(':') != std::string::npos ? t : "Accept: " + t);
    }
    return r;
}

// Blocks until the final headers are in, the transfer ends or it fails. Body bytes that arrive
// meanwhile wait in the queue. After a failure the request cannot be sent again but must still be
// closed.
BOOL HttpSendRequest(HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength) {
    if (!request || request->kind != Kind::Request || request->easy) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    InternetHandle* r = request;
    InternetHandle* c = r->connection;
    InternetHandle* s = c->session;
    // A cancel may arrive before the send; without this test the transfer would be set up for
    // nothing.
    if (r->cancelled.load()) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    // Bracket an IPv6 literal.
    std::string host = c->host.find(':') != std::string::npos ? "[" + c->host + "]" : c->host;
    std::string url = "http://" + host + ":" + std::to_string(c->port) + r->path;
    r->easy = curl_easy_init();
    r->multi = curl_multi_init();
    if (!r->easy || !r->multi) return Fail(ERROR_INTERNET_CONNECTION_RESET);
    CURL* e = r->easy;
    // libcurl copies string options, so the local url may go out of scope; the header list further
    // down is not copied.
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_USERAGENT, s->agent.c_str());
    // Keeps libcurl from using signals for time-outs, which does not suit a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed; the caller sees the 3xx status itself.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, (long)s->connectMs);
    // A stall: less than one byte a second for the receive time-out.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The option takes whole seconds, so milliseconds round up: 1500 becomes 2 and 30000 stays 30.
    // Rounding down could give 0, which would turn the check off.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, (long)std::max<DWORD>(1, (s->receiveMs + 999) / 1000));
    // Lets libcurl refuse an announced length at once; WriteBody still counts the bytes that
    // really come.
    if (r->maxBody) curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)r->maxBody);
    // The proxy only for a session opened for one; never one from the environment otherwise.
    curl_easy_setopt(e, CURLOPT_PROXY, s->useProxy ? s->proxy.c_str() : "");
    if (s->useProxy && !s->bypass.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, s->bypass.c_str());
    if (!c->user.empty()) {
        curl_easy_setopt(e, CURLOPT_USERNAME, c->user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, c->password.c_str());
    }
    for (const std::string& line : r->headerLines) r->headers = curl_slist_append(r->headers, line.c_str());
    if (headers && *headers) {
        // A length of 0 or -1 means that the text is terminated.
        std::string extra = headersLength && headersLength != (DWORD)-1 ? std::string(headers, headersLength) : headers;
        r->headers = curl_slist_append(r->headers, extra.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->errorText);
    // Starts the stall clock. Left at its default, the first test in Pump would measure from the
    // clock's epoch and could report a time-out at once.
    r->lastByte = std::chrono::steady_clock::now();
    curl_multi_add_handle(r->multi, e);
    if (!Pump(r, [r] { return r->headersIn; })) return FALSE;
    // The transfer can end without an error and yet without a final header block, which is not a
    // usable answer.
    if (!r->headersIn) return Fail(r->result == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE : ErrorOf(r));
    return TRUE;
}

BOOL HttpQueryInfo(HINTERNET request, DWORD level, void* buffer, DWORD* length, DWORD* index) {
    if (!request || request->kind != Kind::Request || !request->easy || !buffer || !length)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    // The flag chooses the form of the answer, number or text, and is removed to leave the item
    // asked for.
    DWORD what = level & ~HTTP_QUERY_FLAG_NUMBER;
    long long value = -1;
    if (what == HTTP_QUERY_STATUS_CODE) {
        long status = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
        value = status;
    } else if (what == HTTP_QUERY_CONTENT_LENGTH) {
        curl_off_t cl = -1;
        curl_easy_getinfo(request->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
        // libcurl gives -1 when the length is unknown, as with a chunked answer.
        if (cl < 0) return Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE);
        value = cl;
    } else {
        return Fail(ERROR_INTERNET_INVALID_OPTION);
    }
    if (level & HTTP_QUERY_FLAG_NUMBER) {
        if (*length < sizeof(DWORD)) return Fail(ERROR_INTERNET_INVALID_OPTION);
        // A length beyond 32 bits is reported as 0xFFFFFFFF instead of being cut to its low bits;
        // the text form gives it in full.
        DWORD v = (DWORD)std::min<long long>(value, 0xFFFFFFFFll);
        memcpy(buffer, &v, sizeof v);
        *length = sizeof v;
        return TRUE;
    }
    std::string text = std::to_string(value);
    // Room for the terminator is required but not reported: "200" needs 4 bytes and sets the
    // length to 3.
    if (*length < text.size() + 1) return Fail(ERROR_INTERNET_INVALID_OPTION);
    memcpy(buffer, text.c_str(), text.size() + 1);
    *length = (DWORD)text.size();
    return TRUE;
}

// Hands over what is queued, up to size, and waits only when nothing is. Fewer bytes than asked
// for do not mean the end; TRUE with a count of 0 does.
BOOL InternetReadFile(HINTERNET request, void* buffer, DWORD size, DWORD* read) {
    if (!read) return Fail(ERROR_INTERNET_INVALID_OPTION);
    *read = 0;
    if (!request || request->kind != Kind::Request || !request->easy) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    InternetHandle* r = request;
    // Resumes below half the limit, 512 KiB, rather than just under it, so the transfer does not
    // stop and start at each small read.
    if (r->paused && Queued(r) < queueLimit / 2) {
        // Cleared before the call, because curl_easy_pause may run WriteBody at once and that may
        // pause again; clearing it afterwards would lose the new pause.
        r->paused = false;
        curl_easy_pause(r->easy, CURLPAUSE_CONT);
    }
    if (!Pump(r, [r] { return Queued(r) != 0; })) return FALSE;
    if (Queued(r) == 0) {
        if (r->done && r->result != CURLE_OK) return Fail(ErrorOf(r));
        return TRUE;  // the end of the body
    }
    DWORD n = (DWORD)std::min<size_t>(size, Queued(r));
    memcpy(buffer, r->queue.data() + r->queueHead, n);
    r->queueHead += n;
    *read = n;
    return TRUE;
}

// Frees this handle alone and stops a transfer still under way. It must not run while another
// thread is reading from or cancelling the request.
BOOL InternetCloseHandle(HINTERNET handle) {
    if (!handle) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    if (handle->kind == Kind::Request) {
        // The easy handle has to leave the multi handle before either is cleaned up.
        if (handle->multi && handle->easy) curl_multi_remove_handle(handle->multi, handle->easy);
        if (handle->easy) curl_easy_cleanup(handle->easy);
        if (handle->multi) curl_multi_cleanup(handle->multi);
        // Freed after the easy handle that referred to it; a null list is accepted.
        curl_slist_free_all(handle->headers);
    }
    delete handle;
    return TRUE;
}

DWORD InternetGetLastError() { return lastError; }

// Only raises the flag; the thread in Pump or a callback sees it and fails with the cancelled
// error. Nothing lowers it again, so the request stays cancelled and still has to be closed.
void InternetCancelRequest(HINTERNET request) {
    if (request && request->kind == Kind::Request) request->cancelled.store(true);
}

// Tries no connection: it prepares libcurl and reports success.
BOOL InternetAttemptConnect(DWORD reserved) {
    GlobalInit();
    return TRUE;
}
