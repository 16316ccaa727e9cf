// A patch server on loopback, an installation folder inside a canary tree,
// and a client that records every notification, for the patch library's
// tests.
#pragma once
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "patcher/patcher.h"
#include "tests/support/httpserver.h"
#include "tests/support/temp_folder.h"

namespace patchtest {

namespace fs = std::filesystem;

// The inner call gives zlib's start value for a new checksum, and an empty string returns that
// value, 0, unchanged. The length is passed as a uInt, so the input must stay below 4 GiB.
inline uint32_t Crc(const std::string& bytes) {
    return (uint32_t)crc32(crc32(0, nullptr, 0), (const Bytef*)bytes.data(), (uInt)bytes.size());
}

// Packs everything in a single deflate call with Z_FINISH, so the output buffer must hold the
// whole result from the start. deflateBound supplies that size and has to come after deflateInit2,
// because the bound depends on the stream's settings.
inline std::string Gzip(const std::string& bytes) {
    z_stream z = {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = (Bytef*)bytes.data();
    z.avail_in = (uInt)bytes.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    // Cuts off the spare room, which would otherwise be served as zero bytes behind the gzip
    // trailer.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A file that can't be opened gives an empty string, just like an empty file, so check for
// existence separately where the difference matters.
inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Every file under a folder with its bytes (links by their target).
inline std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> all;
    for (auto& e : fs::recursive_directory_iterator(folder)) {
        std::string rel = fs::relative(e.path(), folder).string();
        // Links are tested first because is_regular_file follows them and would record the
        // target's bytes instead.
        if (e.is_symlink())
            all[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            all[rel] = ReadAll(e.path());
        else
            all[rel] = "<dir>";
    }
    return all;
}

// Text arrives as plain pointers and is copied into strings, so the records stay valid after a
// notification returns. A null pointer can't be turned into a std::string.
class RecordingPatcher : public Patcher {
public:
    // The notifications below touch this object's members: the library is
    // stopped before they go.
    ~RecordingPatcher() override { Stop(patcher_FlagWait); }
    struct Error {
        int code;
        std::string text;
    };
    bool OnError(int code, const char* text) override {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back({code, text});
        return true;
    }
    // Returning false lets NotifyFile go on to the notification for the file's kind; true would
    // end the event here.
    bool OnFile(const char* name, int kind) override {
        std::lock_guard<std::mutex> lock(mutex);
        files.push_back({kind, name});
        return false;
    }
    bool OnProgress(int value, int kind) override {
        std::lock_guard<std::mutex> lock(mutex);
        progress.push_back({kind, value});
        return true;
    }
    bool OnUpdated(const char* path) override {
        std::lock_guard<std::mutex> lock(mutex);
        updated.push_back(path);
        return true;
    }
    bool OnDeleted(const char* path) override {
        std::lock_guard<std::mutex> lock(mutex);
        deleted.push_back(path);
        return true;
    }
    bool OnRefused(int code, const char* path, const char* reason) override {
        std::lock_guard<std::mutex> lock(mutex);
        refused.push_back({code, path});
        return true;
    }
    bool OnInternetType(int type) override {
        internetTypes.push_back(type);
        return true;
    }
    bool OnManifestLoaded(bool loaded) override {
        manifestLoaded.push_back(loaded);
        return true;
    }
    bool OnFileReplaced(const char* path, bool running) override {
        replaced.push_back(path);
        return false;
    }
    bool OnPatchComplete() override {
        complete++;
        return true;
    }
    bool OnStopped() override {
        stopped++;
        return true;
    }
    bool OnDiskSpaceLow(int64_t freeBytes, int64_t neededBytes, const char* text) override {
        std::lock_guard<std::mutex> lock(mutex);
        spaceNeeded.push_back(neededBytes);
        return true;
    }
    bool OnTimeEstimate(int64_t finishTime, int64_t secondsLeft) override {
        std::lock_guard<std::mutex> lock(mutex);
        estimates.push_back({finishTime, secondsLeft});
        return true;
    }
    // Returns a copy in order of arrival, so a test can compare the whole sequence. The mutex is
    // not recursive: don't call this while holding it.
    std::vector<int> ErrorCodes() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> codes;
        for (auto& e : errors) codes.push_back(e.code);
        return codes;
    }
    bool HasProgressKind(int kind) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& p : progress)
            if (p.first == kind) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<Error> errors;
    // The kind comes first in these pairs and in progress, the reverse of the notifications'
    // parameter order.
    std::vector<std::pair<int, std::string>> files;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> updated, deleted, replaced;
    std::vector<std::pair<int, std::string>> refused;
    std::vector<int> internetTypes;
    std::vector<bool> manifestLoaded;
    int complete = 0;
    // Atomic, so it can be counted and read on different threads without the mutex.
    std::atomic<int> stopped{0};
    std::vector<int64_t> spaceNeeded;
    std::vector<std::pair<int64_t, int64_t>> estimates;
};

// A file entry of a manifest.
struct Entry {
    Entry(std::string name, std::string bytes, std::string extra = "", bool withCrc = true, bool withSize = true,
          bool gzip = false)
        : name(std::move(name)),
          bytes(std::move(bytes)),
          extra(std::move(extra)),
          withCrc(withCrc),
          withSize(withSize),
          gzip(gzip) {}
    std::string name;   // Name (and the file's path on the server under /files/)
    std::string bytes;  // what the server holds
    std::string extra;  // further attributes, written as they are
    // Switched off, these leave the checksum or the size out of the manifest; the served bytes
    // stay the same.
    bool withCrc = true, withSize = true;
    bool gzip = false;  // served as gzip data
};

// Builds the manifest by joining text, with no XML escaping, so names and extra attributes must
// already be valid XML. An entry "a.txt" holding "aaaa" gets TotalSize="4", its CRC in decimal and
// Compressed="no".
inline std::string Manifest(const std::vector<Entry>& entries, const std::string& inside = "") {
    std::string xml = "<?xml version=\"1.0\"?>\n<MosselPatcher Version=\"3\">\n<Product Name=\"Oru\">\n";
    xml += "<Directory Name=\"files\" LocalName=\".\" RemotePath=\"files\">\n";
    for (const Entry& e : entries) {
        xml += "<File Name=\"" + e.name + "\"";
        // Size and CRC describe the unpacked bytes, even for an entry that Serve sends as gzip
        // data.
        if (e.withSize) xml += " TotalSize=\"" + std::to_string(e.bytes.size()) + "\"";
        if (e.withCrc) xml += " CRC=\"" + std::to_string(Crc(e.bytes)) + "\" UseCRC=\"yes\"";
        if (!e.gzip) xml += " Compressed=\"no\"";
        xml += " " + e.extra + "/>\n";
    }
    xml += "</Directory>\n" + inside + "</Product>\n</MosselPatcher>\n";
    return xml;
}

// The installation is a subfolder of the canary tree, so a test can also look at what happens
// around it. Members are destroyed in reverse order: the server goes before the folder.
class PatchFixture : public ::testing::Test {
protected:
    void SetUp() override {
        install = canary.Path() / "install";
        fs::create_directories(install);
        // These files lie outside the installation, where a path leading out of it would end up.
        WriteAll(canary.Path() / "outside" / "keep.txt", "canary bytes");
        WriteAll(canary.Path() / "keep.txt", "top canary");
    }
    // Publishes the manifest and its files together; the /files/ prefix must match the RemotePath
    // written by Manifest. An empty list is allowed and gives a manifest without files.
    void Serve(const std::vector<Entry>& entries, const std::string& inside = "") {
        server.Serve("/manifest.xml", Manifest(entries, inside));
        for (const Entry& e : entries) server.Serve("/files/" + e.name, e.gzip ? Gzip(e.bytes) : e.bytes);
    }
    // Connects, scans and downloads, each to its end.
    void Run(RecordingPatcher& p, bool download = true) {
        p.SetDistributionPath(nullptr, install.c_str());
        p.SetTimeouts(2000, 1000);
        p.SetInternetType(0);
        // A failed Connect is accepted as long as no manifest was loaded, so tests of bad
        // manifests can use Run too. Callers that need one must check IsManifestLoaded themselves:
        // a failed assertion here leaves only Run, not the test.
        ASSERT_TRUE(p.Connect("127.0.0.1", server.Port(), "/manifest.xml", patcher_FlagWait) || !p.IsManifestLoaded());
        if (download && p.IsManifestLoaded()) p.Download(patcher_FlagWait);
    }
    // No temporary or half file anywhere in the tree.
    void ExpectNoTemporaries() {
        // Walks the whole canary tree, not just the installation. The marks are searched for
        // anywhere in a name, so a test's own files must not contain ".pt" or "_delta".
        for (auto& e : fs::recursive_directory_iterator(canary.Path())) {
            std::string name = e.path().filename().string();
            EXPECT_EQ(name.find(".pt"), std::string::npos) << e.path();
            EXPECT_EQ(name.find("_delta"), std::string::npos) << e.path();
        }
    }
    testsupport::TempFolder canary{"oru_patch"};
    fs::path install;
    testsupport::HttpServer server;
};

}  // namespace patchtest
