// patchrun: brings an installation folder up to a patch server's manifest
// through the patch library, one line per event on standard output:
//
//   manifest files=<n> fetch=<n> bytes=<b>   after the manifest was read
//   fetch <path> <bytes>                       each file to be fetched
//   updated <path> / deleted <path>            each file written or removed
//   refused <code> <path> <reason>             a file the library would not touch
//   error <code> <text>                        a reported error
//   done updated=<n> | current | error ...    last (error when anything was refused or failed)
//
// Paths are relative to the folder. --check lists without writing.
// Exit codes: 0 done or current, 1 an error or a refusal, 2 bad usage.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "patcher/patcher.h"
#include "platform/http/wininet.h"

namespace {

void Usage(FILE* out) {
    fprintf(out,
            "usage: patchrun URL FOLDER [--check]\n"
            "Fetches the patch manifest at URL (http://host:port/path) and updates FOLDER to it,\n"
            "printing one line per event (manifest, fetch, updated, deleted, refused, error)\n"
            "and last \"done updated=<n>\" or \"current\". --check lists without writing.\n"
            "Exit codes: 0 done or current, 1 an error or a refusal, 2 bad usage.\n");
}

int BadUsage(const char* format, const char* what) {
    fprintf(stderr, "patchrun: ");
    fprintf(stderr, format, what);
    fprintf(stderr, "\n");
    Usage(stderr);
    return 2;
}

std::string OneLine(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

class RunPatcher : public Patcher {
public:
    bool OnError(int code, const char* text) override {
        Print("error %d %s\n", code, OneLine(text).c_str());
        failed = true;
        lastCode = code;
        return true;
    }
    bool OnRefused(int code, const char* path, const char* reason) override {
        Print("refused %d %s %s\n", code, path, reason);
        failed = true;
        lastCode = code;
        return true;
    }
    bool OnUpdated(const char* path) override {
        Print("updated %s\n", path);
        updated++;
        return true;
    }
    bool OnDeleted(const char* path) override {
        Print("deleted %s\n", path);
        return true;
    }
    bool OnFileReplaced(const char* path, bool running) override { return false; }
    ~RunPatcher() override { Stop(patcher_FlagWait); }
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        std::lock_guard<std::mutex> lock(mutex_);
        va_list args;
        va_start(args, format);
        vprintf(format, args);
        va_end(args);
        fflush(stdout);
    }
    // The last line: "error" when anything was refused or failed, so that
    // it never says all is well while the exit code says otherwise.
    int Finish(bool listedOnly, bool current) {
        if (failed)
            Print("error %d the installation is not up to date (updated=%d)\n", lastCode, updated);
        else if (current)
            Print("current\n");
        else if (!listedOnly)
            Print("done updated=%d\n", updated);
        return failed ? 1 : 0;
    }
    bool failed = false;
    int lastCode = 0;
    int updated = 0;

private:
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string url, folder;
    bool check = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a == "--check") {
            check = true;
        } else if (a.rfind("--", 0) == 0) {
            return BadUsage("unknown option %s", a.c_str());
        } else if (url.empty()) {
            url = a;
        } else if (folder.empty()) {
            folder = a;
        } else {
            return BadUsage("unexpected argument %s", a.c_str());
        }
    }
    if (url.empty() || folder.empty()) return BadUsage("%s", "needs a URL and a folder");
    char scheme[16], host[256], path[2048];
    URL_COMPONENTSA parts = {};
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = sizeof scheme;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    if (!InternetCrackUrl(url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTP)
        return BadUsage("bad value %s for URL", url.c_str());

    RunPatcher patcher;
    patcher.SetDistributionPath(nullptr, folder.c_str());
    patcher.SetOptionFlag(true);
    if (!patcher.Connect(host, parts.nPort, path, patcher_FlagWait) || !patcher.IsManifestLoaded()) {
        if (!patcher.failed) patcher.Print("error %d no manifest was loaded\n", patcher_ErrNoConnection);
        return 1;
    }
    int files = 0, fetch = 0;
    long long bytes = 0;
    std::vector<PatchFileInfo> list = patcher.ListFiles();
    for (const PatchFileInfo& f : list) {
        files++;
        if (f.needsUpdate) {
            fetch++;
            bytes += f.downloadSize;
        }
    }
    patcher.Print("manifest files=%d fetch=%d bytes=%lld\n", files, fetch, bytes);
    for (const PatchFileInfo& f : list)
        if (f.needsUpdate) patcher.Print("fetch %s %lld\n", f.relativePath.c_str(), (long long)f.downloadSize);
    bool deletes = false;
    for (const PatchFileInfo& f : list) deletes |= f.deleted;
    if (check || (fetch == 0 && !deletes)) return patcher.Finish(true, fetch == 0);
    patcher.Download(patcher_FlagWait);
    return patcher.Finish(false,
                          patcher.updated == 0 && patcher.CountFilesToUpdate("", patcher_CountNeedingUpdate) == 0);
}
