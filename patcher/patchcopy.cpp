// Copies of whole files: FileCopy with its progress (kind 7), and the copy
// thread that runs one copy request in the background.
//
// The destination is never written in place: the bytes go to a fresh
// temporary beside it (O_EXCL, never through a link) that is renamed over
// it only when every byte arrived, so a failed or cancelled copy leaves the
// old file as it was and no half file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <vector>

#include "patcher/patchengine.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t copyBlockLimit = 8388608;
constexpr size_t copyBlockFloor = 1024;

bool SamePlace(const std::string& a, const std::string& b) {
    std::error_code ec;
    fs::path ca = fs::weakly_canonical(a, ec);
    if (ec) return false;
    fs::path cb = fs::weakly_canonical(b, ec);
    return !ec && ca == cb;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= (size_t)n;
    }
    return true;
}

}  // namespace

bool PatcherEngine::FileCopy(const std::string& source, const std::string& destination, int64_t total,
                             bool cancellable) {
    if (source.empty() || destination.empty()) return false;
    if (SamePlace(source, destination)) return true;
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in >= 0) close(in);
        Log("FileCopy: Couldn't open %s file: \"%s\"\n", "input", source.c_str());
        return false;
    }
    std::string temp;
    int out = patchutil_CreateTempBeside(destination, &temp);
    if (out < 0) {
        close(in);
        Log("FileCopy: Couldn't open %s file: \"%s\"\n", "output", destination.c_str());
        return false;
    }
    auto fail = [&]() {
        close(in);
        close(out);
        unlink(temp.c_str());
        return false;
    };
    // As large a block as the file, within the limit; smaller when memory is short.
    size_t block = std::clamp<size_t>((size_t)st.st_size, copyBlockFloor, copyBlockLimit);
    std::vector<char> buffer;
    while (true) {
        try {
            buffer.resize(block);
            break;
        } catch (const std::bad_alloc&) {
            if (block / 2 < copyBlockFloor) return fail();
            block /= 2;
        }
    }
    Log("Transfer size: %d\n", (int)block);
    if (total > 0) owner->OnProgress(0, patcher_ProgressCopy);
    int64_t copied = 0;
    auto cancelled = [&]() { return cancellable && owner->IsCancelled(); };
    auto blockStart = std::chrono::steady_clock::now();
    while (!cancelled()) {
        ssize_t n = read(in, buffer.data(), block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!WriteAll(out, buffer.data(), (size_t)n)) {
            int64_t free = patchutil_FreeSpace(fs::path(destination).parent_path().string());
            if (free < (int64_t)st.st_size)
                Log("Out of disk space for optimization.  Only %lld bytes available on disk at this time\n",
                    (long long)free);
            return fail();
        }
        copied += n;
        // The copy entry of the transfer statistics follows every copy,
        // whichever thread runs it.
        auto now = std::chrono::steady_clock::now();
        stats.AddDone(PatchStats::Copy, (int32_t)n,
                      (int32_t)std::chrono::duration_cast<std::chrono::milliseconds>(now - blockStart).count());
        blockStart = now;
        if (total > 0) owner->OnProgress((int)std::min<int64_t>(100, copied * 100 / total), patcher_ProgressCopy);
    }
    if (cancelled()) return fail();
    if (copied < (int64_t)st.st_size) {
        Log("Error: Only %lld bytes copied\n", (long long)copied);
        return fail();
    }
    fchmod(out, st.st_mode & 0777);
    close(in);
    if (close(out) != 0 || rename(temp.c_str(), destination.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool PatcherEngine::CopyFileAsync(const std::string& source, const std::string& destination, bool synchronous) {
    if (source.empty() || destination.empty()) return false;
    bool expected = false;
    if (!copyRequested.compare_exchange_strong(expected, true)) return false;  // one request per engine
    auto run = [this, source, destination]() {
        if (SamePlace(source, destination)) return;
        Log("File Copy: Sourcefile = %s\n", source.c_str());
        Log("File Copy: Destfile = %s\n", destination.c_str());
        // A copy request runs to its end, even while the Patcher goes away.
        bool done = FileCopy(source, destination, 0, false);
        Log(done ? "File Copy: Complete\n" : "File Copy: Failed\n");
        copyResult.store(done ? 1 : 0);
    };
    if (synchronous) {
        run();
        return copyResult.load() == 1 || SamePlace(source, destination);
    }
    copyThread_ = std::thread(run);
    return true;
}

void PatcherEngine::WaitForCopy() {
    if (copyThread_.joinable()) copyThread_.join();
}
