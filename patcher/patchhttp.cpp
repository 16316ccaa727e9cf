// HTTP transfers of the patch library: one GET on a thread of its own, into
// memory or into a temporary file, polled by the engine's worker.
//
// Every transfer is bounded: the internet layer's connect time-out and stall
// limit, a cap on the body (a memory buffer keeps room for its terminator; a
// file's cap is its size in the manifest), and a cap on what a gzip body may
// inflate to. A status other than 2xx fails the transfer, so an error page is
// never saved or parsed. A failed or stopped file transfer removes its
// temporary file; nothing half-written is ever left under a real name.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

#include "patcher/patchdelta.h"
#include "patcher/patchengine.h"
#include "platform/http/wininet.h"

namespace {

constexpr const char* agentName = "Hadrel Patcher";
constexpr size_t readBlock = 16384;

// A transfer starts at -1, moves to StateReceiving once a block has been stored, and Run ends it
// in StateComplete, StateFailed or StateStopped. The download loops leave on one of these three.
enum : int { StateReceiving = 4, StateFailed = 5, StateComplete = 6, StateDecompressing = 7, StateStopped = 9 };

// The steady clock is used because a change of the wall clock must not bend a measured duration.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Used once per transfer: ToMemory or ToFile, then Start, then Wait until an end state, then Join.
// The error code, error text, status and body are plain fields written by the transfer's thread,
// so they may be read only after Join; the state and the byte counters are atomic and can be
// polled meanwhile.
class HttpTransfer {
public:
    HttpTransfer(PatcherEngine* engine, const std::string& url, bool compressed)
        : engine_(engine), url_(url), compressed_(compressed) {}
    // Stops and joins first, because Run uses the members up to its last line. The descriptor is
    // still open here only when Start was not called, since Run closes it and sets fd_ to -1.
    ~HttpTransfer() {
        RequestStop();
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }

    // The maximum counts the terminator: 1000 lets 999 body bytes in. Zero must not reach this
    // point, as maximum_ - 1 would wrap to a huge value; DownloadToMemory returns early for it.
    void ToMemory(size_t maximum) {
        memory_ = true;
        maximum_ = maximum;
    }
    // Takes over the descriptor: Run or the destructor closes it, not the caller. The temporary
    // file itself stays the caller's to remove. A cap of 0 means no cap here, which is why
    // DownloadToTemp passes at least 1.
    void ToFile(int fd, const std::string& path, int64_t bodyCap, int64_t outputCap) {
        fd_ = fd;
        path_ = path;
        bodyCap_ = bodyCap;
        outputCap_ = outputCap;
    }
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    // The flag is set before the lock is taken. Transfer publishes request_ under the same lock
    // and then tests the flag, so either this call finds the handle and cancels it, or the thread
    // sees the flag and sends nothing.
    void RequestStop() {
        stop_.store(true);
        std::lock_guard<std::mutex> lock(requestMutex_);
        if (request_) InternetCancelRequest(request_);
    }
    // Waits up to ms for a change; the state after it.
    int Wait(int ms) {
        // changed_ remembers a signal given before the wait began, so none is lost; several
        // signals between two calls count as one. On a time-out the state is returned all the
        // same.
        std::unique_lock<std::mutex> lock(waitMutex_);
        waitCv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return changed_; });
        changed_ = false;
        return state_.load();
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int State() const { return state_.load(); }
    int ErrorCode() const { return errorCode_; }
    bool TooLarge() const { return tooLarge_; }
    const std::string& ErrorText() const { return errorText_; }
    int Status() const { return status_; }
    int64_t Received() const { return received_.load(); }
    int64_t Written() const { return written_.load(); }
    std::string& Body() { return body_; }

private:
    // changed_ is set under the mutex, so a waiter cannot test it, miss the change and then sleep
    // through the notification.
    void Signal() {
        std::lock_guard<std::mutex> lock(waitMutex_);
        changed_ = true;
        waitCv_.notify_all();
    }
    // The state is stored before the signal, so a woken waiter reads the new value.
    void SetState(int s) {
        state_.store(s);
        Signal();
    }
    // Records the failure but ends nothing; the caller must return false after it. A nonzero
    // errorCode_ is what lets Run tell a failure from a stop.
    void Fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        errorCode_ = code;
        errorText_ = text;
        engine_->Log("Http get error %d: %s\n", code, text);
    }
    // write may take fewer bytes than offered, so the loop goes on from where it ended until all
    // are out. False can leave part of the data in the file.
    bool WriteOut(const unsigned char* data, size_t n) {
        while (n > 0) {
            ssize_t w = write(fd_, data, n);
            if (w <= 0) return false;
            data += w;
            n -= (size_t)w;
        }
        return true;
    }
    // The body's bytes into the file, inflated when they are gzip data.
    bool Consume(const unsigned char* data, size_t n) {
        // Bytes gather in sniff_ until there are two, then go on together. A first read of one
        // byte therefore returns true with nothing written yet; Transfer writes it at the end if
        // no more follows.
        if (!sniffed_) {
            // The magic may straddle two reads; one byte is not enough to know.
            sniff_.append((const char*)data, n);
            if (sniff_.size() < 2) return true;
            sniffed_ = true;
            // Both the caller's flag and the two magic bytes are needed. A body announced as
            // compressed that arrives plain is written as it came, and a plain file that happens
            // to be gzip data is not inflated.
            gzip_ = compressed_ && (unsigned char)sniff_[0] == 31 && (unsigned char)sniff_[1] == 139;
            // Adding 16 to the window bits makes zlib expect a gzip header and trailer, so it also
            // checks the trailer's CRC and length.
            if (gzip_ && inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) {
                Fail(patcher_ErrGzip, "Failed to read the gzfile properly");
                return false;
            }
            // Tells Run that the stream was initialised and needs inflateEnd; set only after
            // inflateInit2 has succeeded.
            zOpen_ = gzip_;
            std::string first;
            first.swap(sniff_);
            return Consume2((const unsigned char*)first.data(), first.size());
        }
        return Consume2(data, n);
    }
    bool Consume2(const unsigned char* data, size_t n) {
        if (!gzip_) {
            // Tested before writing: with a cap of 1000 and 900 bytes written, a block of 200
            // fails and the file stays at 900.
            if (outputCap_ > 0 && written_.load() + (int64_t)n > outputCap_) {
                Fail(patcher_ErrRead, "Body of %s longer than its size\n", url_.c_str());
                return false;
            }
            if (!WriteOut(data, n)) {
                Fail(patcher_ErrWrite, "Write to %s failed\n", path_.c_str());
                return false;
            }
            written_.fetch_add((int64_t)n);
            return true;
        }
        if (zEnded_) return true;  // bytes after the gzip member are not part of the file
        // z_ keeps the inflate state from one block to the next, so a member may be split anywhere
        // between reads.
        z_.next_in = const_cast<unsigned char*>(data);
        z_.avail_in = (uInt)n;
        unsigned char out[65536];
        // One block of input can inflate to many times its size, so it is drained in pieces of 64
        // KiB. Each piece is held against the output cap before it is written, which bounds the
        // file whatever the compression ratio.
        while (z_.avail_in > 0 && !zEnded_) {
            z_.next_out = out;
            z_.avail_out = sizeof out;
            int r = inflate(&z_, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && z_.avail_in == 0)) {
                Fail(patcher_ErrGzip, "Failed to read the gzfile properly");
                return false;
            }
            size_t made = sizeof out - z_.avail_out;
            if (outputCap_ > 0 && written_.load() + (int64_t)made > outputCap_) {
                Fail(patcher_ErrGzip, "Failed to read the gzfile properly");
                return false;
            }
            if (made && !WriteOut(out, made)) {
                Fail(patcher_ErrWrite, "failed fwrite");
                return false;
            }
            written_.fetch_add((int64_t)made);
            if (r == Z_STREAM_END) zEnded_ = true;
            if (r == Z_BUF_ERROR) break;
        }
        return true;
    }

    void Run() {
        int64_t started = NowMs();
        bool ok = Transfer();
        {
            // RequestStop may be cancelling this handle from the polling thread; closing and
            // clearing it under the lock keeps it from using a closed one.
            std::lock_guard<std::mutex> lock(requestMutex_);
            if (request_) InternetCloseHandle(request_);
            request_ = nullptr;
        }
        // The connection is closed before the session it was opened from, and both after the
        // request.
        if (connection_) InternetCloseHandle(connection_);
        if (session_) InternetCloseHandle(session_);
        connection_ = session_ = nullptr;
        if (zOpen_) inflateEnd(&z_);
        if (fd_ >= 0) {
            // A write error can first show at close, so a failed close turns success into failure.
            // After an earlier failure it is ignored, to keep the first error's code and text.
            if (close(fd_) != 0 && ok) {
                ok = false;
                Fail(patcher_ErrWrite, "Write to %s failed\n", path_.c_str());
            }
            fd_ = -1;
        }
        elapsedMs_ = NowMs() - started;
        engine_->Log("HttpDownload Completed.\n");
        // A body that arrived whole still ends as stopped when a stop was asked for. A false
        // result without an error code also means stopped; with a code it is a failure, even if a
        // stop came too.
        if (ok && !stop_.load())
            SetState(StateComplete);
        else if (!ok && errorCode_ != 0)
            SetState(StateFailed);
        else
            SetState(StateStopped);
    }

    bool Transfer() {
        if (stop_.load()) return false;
        int type = engine_->internetType.load();
        // The proxy strings point into this buffer, so it has to live until InternetOpen has been
        // called.
        char proxyBuffer[4096];
        DWORD proxyLength = sizeof proxyBuffer;
        const char* proxy = nullptr;
        const char* bypass = nullptr;
        if (InternetQueryOption(nullptr, INTERNET_OPTION_PROXY, proxyBuffer, &proxyLength)) {
            INTERNET_PROXY_INFO* info = (INTERNET_PROXY_INFO*)proxyBuffer;
            proxy = info->lpszProxy;
            bypass = info->lpszProxyBypass;
        } else {
            engine_->Log("InternetQueryOption failed. (%d)\n", (int)InternetGetLastError());
        }
        engine_->Log("InternetOpen()...\n");
        // Only type 1 goes through the proxy; every other type connects directly.
        session_ = type == 1 ? InternetOpen(agentName, INTERNET_OPEN_TYPE_PROXY, proxy, bypass, 0)
                             : InternetOpen(agentName, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        if (!session_) {
            Fail(patcher_ErrOpenSession, "InternetOpen() failed: %d\n", (int)InternetGetLastError());
            return false;
        }
        // The limits go on the session before a connection is opened from it.
        DWORD connectMs = (DWORD)engine_->connectMs, stallMs = (DWORD)engine_->stallMs;
        InternetSetOption(session_, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
        InternetSetOption(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &stallMs, sizeof stallMs);
        engine_->owner->OnHttpEvent1();
        engine_->Log("InternetCrackURL()...\n");
        char scheme[256], hostName[256], urlPath[2048];
        URL_COMPONENTSA parts = {};
        parts.dwStructSize = sizeof parts;
        parts.lpszScheme = scheme;
        parts.dwSchemeLength = sizeof scheme;
        parts.lpszHostName = hostName;
        parts.dwHostNameLength = sizeof hostName;
        parts.lpszUrlPath = urlPath;
        parts.dwUrlPathLength = sizeof urlPath;
        if (!InternetCrackUrl(url_.c_str(), 0, 0, &parts)) {
            Fail(patcher_ErrCrackUrl, "InternetCrackURL() failed: %d\n", (int)InternetGetLastError());
            return false;
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTP) {
            Fail(patcher_ErrScheme, "Usage:  %s HTTP-URL Local-File\n", patchutil_ProgramName().c_str());
            return false;
        }
        engine_->Log("InternetConnect()...\n");
        connection_ = InternetConnect(session_, hostName, parts.nPort, engine_->userName.c_str(),
                                      engine_->password.c_str(), INTERNET_SERVICE_HTTP, 0, 0);
        if (!connection_) {
            Fail(patcher_ErrConnect, "InternetConnect() failed: %d\n", (int)InternetGetLastError());
            return false;
        }
        engine_->Log("HttpOpenRequest()...\n");
        const char* accept[] = {"Accept: application/x-zip-compressed; application/octet-stream; text/*",
                                "Accept-Encoding: x-zip", nullptr};
        HINTERNET request =
            HttpOpenRequest(connection_, "GET", urlPath, "HTTP/1.1", nullptr, accept, INTERNET_FLAG_NO_CACHE_WRITE, 0);
        if (!request) {
            Fail(patcher_ErrOpenRequest, "HttpOpenRequest() failed: %d\n", (int)InternetGetLastError());
            return false;
        }
        // In memory mode a maximum of 1,000,000 gives a cap of 999,999, leaving room for the
        // terminator. A cap of 0 leaves the option unset.
        uint64_t cap = memory_ ? (uint64_t)(maximum_ > 0 ? maximum_ - 1 : 0) : (uint64_t)std::max<int64_t>(bodyCap_, 0);
        if (cap) InternetSetOption(request, INTERNET_OPTION_MAX_BODY, &cap, sizeof cap);
        {
            std::lock_guard<std::mutex> lock(requestMutex_);
            // Published before the stop test, so that Run closes the handle on that early return
            // as well.
            request_ = request;
            if (stop_.load()) return false;  // stopped before sending: no request goes out
        }
        engine_->Log("HttpSendRequest()...\n");
        if (!HttpSendRequest(request, nullptr, 0, nullptr, 0)) {
            // A cancelled request also comes back as an error. Testing the stop first records no
            // code, and Run then reports stopped rather than failed.
            if (stop_.load()) return false;
            if (InternetGetLastError() == ERROR_INTERNET_BODY_TOO_LARGE) {
                tooLarge_ = true;
                Fail(patcher_ErrRead, "Buffer too small to hold %s\n", url_.c_str());
                return false;
            }
            Fail(patcher_ErrSendRequest, "HttpSendRequest() failed: %d\n", (int)InternetGetLastError());
            return false;
        }
        engine_->owner->OnHttpEvent2();
        DWORD status = 0, length = sizeof status;
        HttpQueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr);
        // Kept before the range test, so that DownloadToMemory can hand its caller the number of a
        // refused answer, such as 404.
        status_ = (int)status;
        // 200 to 299 pass; 304 fails like 404 does, and 401 gets a code of its own.
        if (status < 200 || status > 299) {
            Fail(status == 401 ? patcher_ErrAuthentication : patcher_ErrRead, "HTTP status %d for %s\n", (int)status,
                 url_.c_str());
            return false;
        }
        engine_->Log(memory_ ? "InternetReadFile()...\n" : "Begin InternetReadFile() [2]...\n");
        std::vector<unsigned char> block(readBlock);
        while (!stop_.load()) {
            DWORD got = 0;
            if (!InternetReadFile(request, block.data(), (DWORD)block.size(), &got)) {
                if (stop_.load()) return false;
                DWORD error = InternetGetLastError();
                if (error == ERROR_INTERNET_BODY_TOO_LARGE && memory_) {
                    tooLarge_ = true;
                    Fail(patcher_ErrRead, "Buffer too small to hold %s\n", url_.c_str());
                } else {
                    Fail(patcher_ErrRead, "InternetReadFile() failed: %d\n", (int)error);
                }
                return false;
            }
            if (got == 0) break;
            engine_->owner->NotifyFirstData();
            if (memory_) {
                // Checked here besides the option set on the request: with a maximum of 1000, 990
                // bytes held and 10 more read, 1000 is over 999 and the transfer fails.
                if (body_.size() + got > maximum_ - 1) {
                    tooLarge_ = true;
                    Fail(patcher_ErrRead, "Buffer too small to hold %s\n", url_.c_str());
                    return false;
                }
                body_.append((const char*)block.data(), got);
            } else if (!Consume(block.data(), got)) {
                return false;
            }
            // Counts bytes as they came over the network; written_ counts them after inflating.
            // For a gzip body the two differ.
            received_.fetch_add(got);
            if (state_.load() != StateReceiving) state_.store(StateReceiving);
            Signal();
        }
        if (stop_.load()) return false;
        if (memory_) {
            engine_->Log("InternetReadFile() Complete.\n");
            if (compressed_) {
                std::string inflated;
                bool gzip = false;
                // The same maximum bounds the inflated text, so a small compressed body cannot
                // grow past the caller's buffer.
                int r =
                    patchdelta_Gunzip((const unsigned char*)body_.data(), body_.size(), maximum_ - 1, &inflated, &gzip);
                if (r != 0) {
                    Fail(patcher_ErrGzip, "Failed to read the gzfile properly");
                    return false;
                }
                if (gzip) engine_->Log("Decompressing to final memory.\n");
                body_.swap(inflated);
            }
            return true;
        }
        engine_->Log("End InternetReadFile() [2], %lld bytes downloaded...\n", (long long)received_.load());
        if (!sniffed_ && !sniff_.empty()) {  // a one-byte body
            sniffed_ = true;
            std::string rest;
            rest.swap(sniff_);
            if (!Consume2((const unsigned char*)rest.data(), rest.size())) return false;
        }
        // A gzip body that ran out before its end marker was cut short. Without this test the
        // partial file would pass as complete.
        if (gzip_ && !zEnded_) {
            Fail(patcher_ErrGzip, "Failed to read the gzfile properly");
            return false;
        }
        return true;
    }

    PatcherEngine* engine_;
    std::string url_;
    bool compressed_;
    bool memory_ = false;
    size_t maximum_ = 0;
    int fd_ = -1;
    std::string path_;
    int64_t bodyCap_ = 0, outputCap_ = 0;
    std::thread thread_;
    std::atomic<int> state_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> received_{0}, written_{0};
    int errorCode_ = 0, status_ = 0;
    int64_t elapsedMs_ = 0;
    std::string errorText_, body_;
    // Guards request_, which two threads use. session_ and connection_ belong to the transfer's
    // thread alone and need no lock.
    std::mutex requestMutex_;
    HINTERNET session_ = nullptr, connection_ = nullptr, request_ = nullptr;
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
    bool changed_ = false;
    bool sniffed_ = false, gzip_ = false, zOpen_ = false, zEnded_ = false;
    bool tooLarge_ = false;  // failed because the body is over the cap
    std::string sniff_;
    z_stream z_ = {};
};

std::string PatcherEngine::BuildUrl(const std::string& host, int port, const std::string& path) {
    std::string url = "http://" + host + ":" + std::to_string(port);
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        url += path;
    else
        url += "/" + path;
    for (char& c : url)
        if (c == '\\') c = '/';
    if (url.size() > 511) url.resize(511);
    return url;
}

// Runs one transfer and blocks until it ends, returning 0 or an error code. The body is filled
// only on success and is empty otherwise. The status stays 0 when no answer arrived.
int PatcherEngine::DownloadToMemory(size_t maximum, const std::string& host, int port, const std::string& path,
                                    bool compressed, std::string* body, int* status) {
    body->clear();
    if (status) *status = 0;
    lastTooLarge.store(false);
    if (stopRequested.load()) return patcher_ErrStopped;
    if (maximum == 0) return patcher_ErrRead;  // not even room for the terminator
    if (offline.load()) return patcher_ErrNoConnection;
    if (path.empty()) {
        if (reporting.load()) owner->OnError(patcher_ErrNullPath, "Null path requested for download.\n");
        return patcher_ErrNullPath;
    }
    // Placed after the early returns, so that a call turned away there announces no transfer; the
    // notice at the end is its counterpart.
    if (reporting.load()) owner->NotifyFile("", patcher_FileTransferBegins);
    std::string url = BuildUrl(host, port, path);
    transferHappened.store(true);
    HttpTransfer transfer(this, url, compressed);
    transfer.ToMemory(maximum);
    transfer.Start();
    int result = 0;
    while (true) {
        int state = transfer.Wait(100);
        // Looked at before the state, so a stop wins over a transfer that has just completed. The
        // wait of 100 ms bounds how late it is noticed when no data comes.
        if (stopRequested.load()) {
            transfer.RequestStop();
            transfer.Join();
            result = patcher_ErrStopped;
            break;
        }
        if (state == StateFailed) {
            transfer.Join();
            result = transfer.ErrorCode();
            if (transfer.TooLarge()) lastTooLarge.store(true);
            break;
        }
        if (state == StateComplete) {
            transfer.Join();
            body->swap(transfer.Body());
            break;
        }
        if (state == StateStopped) {
            transfer.Join();
            result = patcher_ErrStopped;
            break;
        }
    }
    if (status) *status = transfer.Status();
    if (reporting.load()) owner->NotifyFile(url.c_str(), patcher_FileTransferEnded);
    return result;
}

// Fetches into a new temporary file beside the target. On 0 the caller owns the file named in temp
// and must rename or remove it; on an error temp is empty and nothing is left behind. With report
// false the progress and file notices are withheld.
int PatcherEngine::DownloadToTemp(const std::string& host, int port, const std::string& remote,
                                  const std::string& local, bool compressed, int64_t downloadSize, int64_t total,
                                  bool report, std::string* temp) {
    temp->clear();
    if (stopRequested.load()) return patcher_ErrStopped;
    if (remote.empty() || local.empty()) {
        owner->OnError(patcher_ErrNullPath, "Null path requested for download.\n");
        return patcher_ErrNullPath;
    }
    std::string url = BuildUrl(host, port, remote);
    // Without either size there is nothing to measure against, so progress is not reset and the
    // opening notice carries no name.
    bool tracking = downloadSize + total != 0;
    if (report) {
        owner->NotifyFile(tracking ? local.c_str() : "", patcher_FileTransferBegins);
        if (tracking) {
            owner->OnProgress(0, patcher_ProgressFile);
            owner->OnProgress(0, patcher_ProgressDecompress);
            UpdateTimeEstimate();
        }
    }
    // An output that cannot be opened fails the transfer like any other
    // failure: reported, and the rest of the download ends.
    auto noOutput = [&] {
        if (report) {
            owner->OnError(patcher_ErrOutputFile, ("Can't open output file " + local + "\n").c_str());
            TransferFailed();
            owner->NotifyFile(url.c_str(), patcher_FileTransferEnded);
        }
        return patcher_ErrOutputFile;
    };
    if (!patchutil_CreateFoldersOf(local)) return noOutput();
    std::string tempPath;
    int fd = patchutil_CreateTempBeside(local, &tempPath);
    if (fd < 0) return noOutput();
    // The counters before this file. Progress is written as base plus this transfer, and a failure
    // puts the base back so the lost bytes are not counted.
    int32_t baseReceived = bytesReceived.load(), baseWritten = bytesWritten.load();
    // The body cap: the download size when known; an uncompressed body is the file itself.
    int64_t bodyCap = downloadSize > 0 ? downloadSize : (!compressed && total > 0 ? total : 0);
    // Without a size in the manifest a body may still not fill the disk.
    int64_t outputCap = total;
    if (outputCap <= 0 || bodyCap <= 0) {
        int64_t room = patchutil_FreeSpace(local.substr(0, local.find_last_of('/'))) - 5000000;
        // At least 1, because HttpTransfer takes 0 as no cap: a full disk would otherwise lift the
        // limit.
        if (room < 1) room = 1;
        if (outputCap <= 0) outputCap = room;
        if (bodyCap <= 0) bodyCap = room;
    }
    transferHappened.store(true);
    HttpTransfer transfer(this, url, compressed);
    transfer.ToFile(fd, tempPath, bodyCap, outputCap);
    int64_t startMs = NowMs();
    transfer.Start();
    int result = 0;
    int64_t lastSeen = -1, lastEstimate = 0;
    while (true) {
        int state = transfer.Wait(100);
        int64_t received = transfer.Received();
        // The state is polled even when no byte has come, so the counters and notices are touched
        // only on a change. Without a download size there is no percentage to give.
        if (received != lastSeen && downloadSize > 0) {
            lastSeen = received;
            bytesReceived.store(baseReceived + (int32_t)received);
            bytesWritten.store(baseWritten + (int32_t)transfer.Written());
            stats.SetDone(PatchStats::Download, bytesReceived.load(), (int32_t)(NowMs() - startMs));
            if (report) {
                if (downloadTotal.load() > 0) ReportOverallProgress();
                // 300 of 1200 bytes show as 25; the result is held to 100.
                owner->OnProgress((int)std::min<int64_t>(100, received * 100 / downloadSize), patcher_ProgressFile);
                // A new estimate at most once a second.
                int64_t now = clockSeconds();
                if (now != lastEstimate) UpdateTimeEstimate();
                lastEstimate = now;
            }
        }
        if (stopRequested.load()) {
            transfer.RequestStop();
            transfer.Join();
            result = patcher_ErrStopped;
            break;
        }
        if (state == StateFailed || state == StateComplete || state == StateStopped) {
            transfer.Join();
            result = state == StateFailed ? transfer.ErrorCode() : state == StateStopped ? patcher_ErrStopped : 0;
            break;
        }
    }
    if (result != 0) {
        // The transfer has been joined in each branch that leaves the loop, so no thread is still
        // writing to the file being removed.
        unlink(tempPath.c_str());
        bytesReceived.store(baseReceived);
        bytesWritten.store(baseWritten);
        if (result != patcher_ErrStopped) {
            std::string name = local.substr(local.find_last_of('/') + 1);
            std::string message = "Error downloading " + name + ": " + transfer.ErrorText();
            if (report) owner->OnError(result, message.c_str());
            if (result == patcher_ErrWrite) {
                int64_t free = patchutil_FreeSpace(local.substr(0, local.find_last_of('/')));
                // Example: a download of 4 MB and a total of 9 MB need 18 MB with the 5 MB
                // reserve. With 3 MB free, the text asks for 15 MB to be freed.
                int64_t need = downloadSize + total + 5000000;
                if (free < need) {
                    char text[300];
                    snprintf(text, sizeof text,
                             "Not enough free disk space.  Space available is %d MB, space needed is %d MB.  "
                             "Please free up %d MB and reattempt download.\n",
                             (int)(free / 1000000), (int)(need / 1000000), (int)((need - free) / 1000000));
                    owner->OnDiskSpaceLow(free, need, text);
                }
            }
            if (report) TransferFailed();
        } else if (report && tracking) {
            // Reached only for a stop, which raises no error; the bars just go back to zero.
            owner->OnProgress(0, patcher_ProgressOverall);
            owner->OnProgress(0, patcher_ProgressFile);
            owner->OnProgress(0, patcher_ProgressDecompress);
        }
        if (report) owner->NotifyFile(url.c_str(), patcher_FileTransferEnded);
        return result;
    }
    bytesReceived.store(baseReceived + (int32_t)transfer.Received());
    if (compressed) bytesWritten.store(baseWritten + (int32_t)transfer.Written());
    stats.AddDone(PatchStats::Files, 1, 0);
    if (report) {
        owner->OnProgress(100, patcher_ProgressFile);
        owner->OnProgress(100, patcher_ProgressDecompress);
        owner->NotifyFile(local.c_str(), patcher_FileTransferEnded);
        owner->NotifyFile(url.c_str(), patcher_FileTransferEnded);
    }
    *temp = tempPath;
    return 0;
}
