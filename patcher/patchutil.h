// Helpers of the patch library: the log file, the transfer statistics with
// the download time estimate, temporary names, folders, the running program,
// the command-line tokenizer, time and size texts, time stamps, and the
// confinement of paths that come from a downloaded manifest.
//
// Every function here may be called from any thread; the log file and the
// statistics guard themselves.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

// The log file: "Log Session Open" on opening, every line stamped, flushed
// after each write.
class PatchLogFile {
public:
    ~PatchLogFile() { Close(); }
    bool Open(const char* path, const char* mode);
    void Close();
    bool IsOpen() const;
    // The text as given, after "[HH:MM:SS] ", with a line end only when asked.
    void Write(const char* text, bool newline);

private:
    mutable std::mutex mutex_;
    FILE* file_ = nullptr;
};

// Transfer statistics and the download time estimate. Entries: 0 download,
// 1 decompression, 2 delta merge, 3 copy, 4 spare, 5 files.
class PatchStats {
public:
    enum : int { Download = 0, Decompress = 1, Delta = 2, Copy = 3, Spare = 4, Files = 5, EntryCount = 6 };
    static constexpr int RingSize = 51;
    PatchStats();
    void Reset(int64_t now);
    void SetTotal(int entry, int32_t total);
    void SetDone(int entry, int32_t done, int32_t elapsedMs);
    void AddDone(int entry, int32_t done, int32_t elapsedMs);
    // One evaluation at the time now (seconds); at most one new value per
    // second. True with the finishing time when an estimate is available.
    bool Estimate(int64_t now, int64_t* finish);
    int32_t Total(int entry) const { return total_[entry]; }
    int32_t Done(int entry) const { return done_[entry]; }

private:
    std::mutex mutex_;
    int32_t total_[EntryCount] = {}, done_[EntryCount] = {}, elapsed_[EntryCount] = {};
    double rate_[EntryCount] = {};
    int64_t start_ = 0;
    int64_t ring_[RingSize] = {};
    int ringAt_ = 0;
    bool ringFull_ = false;
    int64_t lastEstimate_ = 0, lastEvaluation_ = -1, lastRemaining_ = 0;
};

// Splits a text at a separator; with quotes a token starting with '"' or '\''
// runs to the matching quote, both removed. Empty when nothing is left.
class PatchTextSplitter {
public:
    explicit PatchTextSplitter(const std::string& text) : text_(text) {}
    bool Next(std::string* token, char separator = ' ', bool quotes = true);

private:
    std::string text_;
    size_t at_ = 0;
};

// "HH:MM:SS" of a count of seconds.
std::string patchutil_SecondsAsClock(long seconds);
// "HH:MM:SSam" / "pm" of a time in local time.
std::string patchutil_TimeAsClock(time_t when);
// "%2.2f" megabytes of a byte count, two decimals (5,347,000 gives "5.10").
std::string patchutil_Megabytes(int64_t bytes);
// The size text of the download window: "gb", "mb", "kb" or the bare count.
std::string patchutil_SizeText(int64_t bytes);
// A time stamp "year:month:day:hour:minute:second" as seconds since 1970 in
// local standard time (daylight saving off); 0 when it cannot be read.
int64_t patchutil_ParseTimeStamp(const char* text);
std::string patchutil_FormatTimeStamp(int64_t seconds);
// Local standard time of a file time, as the manifest's stamps are counted.
int64_t patchutil_LocalStandardSeconds(time_t when);

// The running program's path (/proc/self/exe) and its file name.
std::string patchutil_ProgramPath();
std::string patchutil_ProgramName();

// Starts a program from an argument vector, never through a shell, in the
// given folder (empty: this one). Returns the process id, or -1.
typedef long (*PatchStarter)(const std::string& program, const std::vector<std::string>& args,
                             const std::string& folder);
long patchutil_StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& folder);

// Creates the folders of a file path under root, level by level; false when
// one cannot be made.
bool patchutil_CreateFoldersOf(const std::string& path);
// Bytes free to this user on the file system of the folder.
int64_t patchutil_FreeSpace(const std::string& folder);

// The confinement of a manifest path. A relative path (backslashes or
// slashes) is joined to the root; refused when empty, absolute, with a drive,
// with a ".." component, with a "::" token, or when it resolves (links
// followed, as far as the path exists) outside the root. On success the full
// path is returned through full.
enum class PatchPathFault : int { None = 0, Empty, Absolute, Drive, Parent, Token, Outside };
PatchPathFault patchutil_ConfinePath(const std::string& root, const std::string& relative, std::string* full);
const char* patchutil_PathFaultText(PatchPathFault fault);

// Creates a fresh file beside target for writing ("<name>.pt<n>", O_EXCL,
// never following a link); -1 when none can be made.
int patchutil_CreateTempBeside(const std::string& target, std::string* tempPath);
// Removes, below root, the temporaries CreateTempBeside made for a run that
// no longer runs (one killed mid-download); the count removed.
int patchutil_RemoveStaleTemporaries(const std::string& root);

// CRC-32 of a file's bytes; false when it cannot be read.
bool patchutil_FileCrc(const std::string& path, uint32_t* crc);
