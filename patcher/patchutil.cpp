// Helpers of the patch library (see patchutil.h).
#include "patcher/patchutil.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

// Groundwork for putting downloaded files into an installation folder and telling the user how far
// it has got. A relative path is meant to pass patchutil_ConfinePath first; the joined path it
// yields can then go to patchutil_CreateFoldersOf and patchutil_CreateTempBeside. Temporary names
// carry the process id, and patchutil_RemoveStaleTemporaries reads it back to tell leftovers from
// files still in use. The log and the statistics each guard their state with their own mutex, and
// the splitter keeps a read position; the free functions share no state of their own. The time
// estimate needs a Reset, then fed counters and repeated calls to Estimate.
extern char** environ;

namespace fs = std::filesystem;

// ---- log file

bool PatchLogFile::Open(const char* path, const char* mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reopening closes the earlier file without the closing line. If fopen then fails, file_ is
    // null and later writes are dropped silently.
    if (file_) fclose(file_);
    file_ = fopen(path, mode && *mode ? mode : "a");
    if (!file_) return false;
    fputs("Log Session Open\n", file_);
    fflush(file_);
    return true;
}

void PatchLogFile::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_) return;
    fputs("Log Session Closed\n", file_);
    fclose(file_);
    file_ = nullptr;
}

bool PatchLogFile::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ != nullptr;
}

void PatchLogFile::Write(const char* text, bool newline) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_) return;
    time_t now = time(nullptr);
    struct tm local;
    char stamp[32];
    if (localtime_r(&now, &local) && strftime(stamp, sizeof stamp, "[%H:%M:%S] ", &local) > 0)
        fputs(stamp, file_);
    else
        fputs("Out of Range: ", file_);
    fputs(text, file_);
    if (newline) fputc('\n', file_);
    fflush(file_);
}

// ---- statistics

PatchStats::PatchStats() {
    // Entries 0 to 4 are rates in units per millisecond, used until an entry has more than a
    // second of measured time. The Files entry is the other way round, milliseconds per file, and
    // is recomputed before it is used.
    static const double defaults[EntryCount] = {500, 2000, 500, 16251000, 1221000, 500};
    for (int i = 0; i < EntryCount; i++) rate_[i] = defaults[i];
}

// The rates are left alone, so speeds measured before a reset still serve as the starting guess
// afterwards. Setting lastEvaluation_ to -1 makes the next Estimate evaluate at once.
void PatchStats::Reset(int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    start_ = now;
    for (int i = 0; i < EntryCount; i++) total_[i] = done_[i] = elapsed_[i] = 0;
    for (int64_t& r : ring_) r = 0;
    ringAt_ = 0;
    ringFull_ = false;
    lastEstimate_ = 0;
    lastEvaluation_ = -1;
    lastRemaining_ = 0;
}

void PatchStats::SetTotal(int entry, int32_t total) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entry >= 0 && entry < EntryCount) total_[entry] = total;
}

void PatchStats::SetDone(int entry, int32_t done, int32_t elapsedMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entry < 0 || entry >= EntryCount) return;
    done_[entry] = done;
    elapsed_[entry] = elapsedMs;
}

void PatchStats::AddDone(int entry, int32_t done, int32_t elapsedMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entry < 0 || entry >= EntryCount) return;
    // Saturating: a long run of copies must not wrap the counters.
    done_[entry] = (int32_t)std::clamp<int64_t>((int64_t)done_[entry] + done, INT32_MIN, INT32_MAX);
    elapsed_[entry] = (int32_t)std::clamp<int64_t>((int64_t)elapsed_[entry] + elapsedMs, INT32_MIN, INT32_MAX);
}

bool PatchStats::Estimate(int64_t now, int64_t* finish) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second call within the same second skips the evaluation and answers from the stored
    // values, so the ring advances by at most one slot per second.
    if (lastEvaluation_ < 0 || now > lastEvaluation_) {
        lastEvaluation_ = now;
        int64_t elapsedSum = 0;
        for (int i = 0; i < 5; i++) elapsedSum += elapsed_[i];
        // Wall time not accounted for by the five timed entries, in milliseconds. It is charged to
        // the files as overhead; entries timed in parallel can sum to more than the wall time,
        // hence the floor at zero.
        int64_t idle = (now - start_) * 1000 - elapsedSum;
        if (idle < 0) idle = 0;
        int64_t remaining = 0;
        for (int i = 0; i < 5; i++) {
            // Short measurements are too noisy to replace the rate. With 4,000,000 units done in
            // 2000 ms the rate becomes 2000 per ms, so 6,000,000 units left add 3000 ms to
            // remaining.
            if (elapsed_[i] > 1000) {
                rate_[i] = (double)done_[i] / elapsed_[i];
                // The floor of 1 keeps the division below from meeting a zero rate when an entry
                // has stalled.
                if (rate_[i] < 1) rate_[i] = 1;
            }
            int64_t rate = (int64_t)rate_[i];
            if (rate < 1) rate = 1;
            int64_t left = (int64_t)total_[i] - done_[i];
            if (left > 0) remaining += left / rate;
        }
        if (done_[Files] > 0) {
            rate_[Files] = (double)idle / done_[Files];
            int64_t left = (int64_t)total_[Files] - done_[Files];
            if (left > 0) remaining += (int64_t)(left * rate_[Files]);
        }
        lastRemaining_ = remaining / 1000;
        // The estimate is the whole duration in seconds counted from start_, not the time left, so
        // values taken at different moments can be averaged.
        int64_t estimate = remaining / 1000 + now - start_;
        int position = ringAt_;
        ring_[ringAt_++] = estimate;
        if (ringAt_ >= RingSize) {
            ringAt_ = 0;
            ringFull_ = true;
        }
        // With under 180 seconds left the fresh value is taken directly. Otherwise the shown
        // estimate moves only at ring positions divisible by 5, to the midpoint of the fresh value
        // and the mean of slots 0 to 49, which keeps the display from jumping.
        if (estimate < now - start_ + 180) {
            lastEstimate_ = estimate;
        } else if (ringFull_ && position % 5 == 0) {
            int64_t sum = 0;
            for (int i = 0; i < RingSize - 1; i++) sum += ring_[i];
            lastEstimate_ = (estimate + sum / (RingSize - 1)) / 2;
        }
    }
    // Nothing is reported until 51 evaluations have filled the ring. The last slot, 50, is itself
    // divisible by 5, so lastEstimate_ is already set when the first true is returned.
    if (!ringFull_) return false;
    int64_t at = start_ + lastEstimate_;
    // The smoothed value can lag behind until its finishing time has passed; the latest unsmoothed
    // remainder is then counted from now instead.
    if (at < now) at = now + lastRemaining_;
    *finish = at;
    return true;
}

// ---- splitter

bool PatchTextSplitter::Next(std::string* token, char separator, bool quotes) {
    while (at_ < text_.size() && text_[at_] == separator) at_++;
    // Leading separators were skipped above, so a run of them yields no empty tokens. An empty
    // token can come only from a pair of quotes with nothing between.
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (quotes && (c == '"' || c == '\'')) {
        size_t close = text_.find(c, at_ + 1);
        // An unclosed quote takes the rest of the text.
        if (close == std::string::npos) close = text_.size();
        *token = text_.substr(at_ + 1, close - at_ - 1);
        at_ = close < text_.size() ? close + 1 : close;
        return true;
    }
    // A quote also ends a bare token: -x="a b" comes out as -x= and then a b.
    size_t end = at_;
    while (end < text_.size() && text_[end] != separator && !(quotes && (text_[end] == '"' || text_[end] == '\'')))
        end++;
    *token = text_.substr(at_, end - at_);
    at_ = end;
    return true;
}

// ---- texts

std::string patchutil_SecondsAsClock(long seconds) {
    if (seconds < 0) seconds = 0;
    char text[48];
    // Fields are padded with spaces and the loop below turns these into zeros: 3725 gives " 1: 2:
    // 5" and then "01:02:05". Hours above 99 simply widen the text.
    snprintf(text, sizeof text, "%2ld:%2ld:%2ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    for (char* c = text; *c; c++)
        if (*c == ' ') *c = '0';
    return text;
}

std::string patchutil_TimeAsClock(time_t when) {
    struct tm local;
    if (!localtime_r(&when, &local)) return "";
    int hour = local.tm_hour;
    // The half of the day is chosen before the hour is folded to 1 to 12; five past midnight is
    // "12:05:00am".
    const char* half = hour >= 12 ? "pm" : "am";
    if (hour == 0) hour = 12;
    if (hour > 12) hour -= 12;
    char text[48];
    snprintf(text, sizeof text, "%2d:%2d:%2d%2s", hour, local.tm_min, local.tm_sec, half);
    for (char* c = text; *c; c++)
        if (*c == ' ') *c = '0';
    return text;
}

std::string patchutil_Megabytes(int64_t bytes) {
    char text[48];
    snprintf(text, sizeof text, "%.2f", (double)bytes / 1048576.0);
    return text;
}

std::string patchutil_SizeText(int64_t bytes) {
    char text[48];
    // Each unit starts one byte above its power: 1024 prints as the bare count and 1025 as "1.00
    // kb", while 1048576 is still "1024.00 kb". Negative counts print bare too.
    if (bytes < 0 || bytes < 1025)
        snprintf(text, sizeof text, "%lld", (long long)bytes);
    else if (bytes >= 1073741825)
        snprintf(text, sizeof text, "%2.2f gb", (double)bytes / 1073741824.0);
    else if (bytes >= 1048577)
        snprintf(text, sizeof text, "%2.2f mb", (double)bytes / 1048576.0);
    else
        snprintf(text, sizeof text, "%2.2f kb", (double)bytes / 1024.0);
    return text;
}

int64_t patchutil_ParseTimeStamp(const char* text) {
    if (!text) return 0;
    long field[6] = {};
    int count = 0;
    bool digits = false;
    // Colons close fields, and characters below '0', such as padding spaces, are skipped. Reading
    // stops at the sixth colon, and what follows is ignored.
    for (const char* c = text; *c && count < 6; c++) {
        if (*c == ':') {
            count++;
            digits = false;
        } else if (*c >= '0' && *c <= '9') {
            // Checked before the multiplication, so a field stays at or below 1000009 and cannot
            // overflow.
            if (field[count] > 100000) return 0;  // no field is that long
            field[count] = field[count] * 10 + (*c - '0');
            digits = true;
        } else if ((unsigned char)*c >= '0') {
            return 0;  // a letter or a sign: not a stamp
        }
    }
    // The last field has no colon after it and counts only if it held a digit, so
    // "2024:5:1:10:30:" has five fields and gives 0.
    if (digits && count < 6) count++;
    if (count < 6 || field[0] < 1970 || field[0] > 2200 || field[1] < 1 || field[1] > 12 || field[2] < 1 ||
        field[2] > 31 || field[3] > 23 || field[4] > 59 || field[5] > 61)
        return 0;
    struct tm t = {};
    t.tm_year = (int)field[0] - 1900;
    t.tm_mon = (int)field[1] - 1;
    t.tm_mday = (int)field[2];
    t.tm_hour = (int)field[3];
    t.tm_min = (int)field[4];
    t.tm_sec = (int)field[5];
    t.tm_isdst = 0;
    time_t v = mktime(&t);
    return v == (time_t)-1 ? 0 : (int64_t)v;
}

std::string patchutil_FormatTimeStamp(int64_t seconds) {
    time_t when = (time_t)seconds;
    struct tm t;
    if (!gmtime_r(&when, &t)) return "";
    char text[64];
    snprintf(text, sizeof text, "%4i:%2i:%2i:%2i:%2i:%2i", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return text;
}

int64_t patchutil_LocalStandardSeconds(time_t when) {
    struct tm t;
    if (!localtime_r(&when, &t)) return 0;
    // Clearing the flag makes mktime read the clock time as standard time. Where summer time adds
    // an hour, a summer time comes back 3600 larger; a winter one is unchanged.
    t.tm_isdst = 0;
    return (int64_t)mktime(&t);
}

// ---- programs and folders

std::string patchutil_ProgramPath() {
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte is kept back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = 0;
    return path;
}

std::string patchutil_ProgramName() {
    std::string path = patchutil_ProgramPath();
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

long patchutil_StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& folder) {
    // The array only borrows the strings' buffers; program and args must stay unchanged until the
    // spawn returns. By convention the first entry is the program itself, and the null pointer
    // ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The folder change happens in the child before the program is loaded, so the caller's own
    // folder stays as it was and a relative program path is looked up from the new one.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child is not waited for here; collecting its exit status is left to the caller.
    return failed ? -1 : (long)pid;
}

bool patchutil_CreateFoldersOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    std::error_code ec;
    fs::create_directories(path.substr(0, slash), ec);
    // create_directories also returns false when the folders already exist, so success is judged
    // by whether the folder is there afterwards.
    return fs::is_directory(path.substr(0, slash), ec);
}

int64_t patchutil_FreeSpace(const std::string& folder) {
    struct statvfs s;
    if (statvfs(folder.empty() ? "." : folder.c_str(), &s) != 0) return 0;
    // The block counts are in units of f_frsize, not f_bsize. A failed query gives 0, which looks
    // the same as a full disk.
    return (int64_t)s.f_bavail * (int64_t)s.f_frsize;
}

// ---- confinement

PatchPathFault patchutil_ConfinePath(const std::string& root, const std::string& relative, std::string* full) {
    // Backslashes are turned and leading "./" removed before the tests, so that "..\x" is seen as
    // a parent step and ".//etc" as absolute.
    std::string path = relative;
    for (char& c : path)
        if (c == '\\') c = '/';
    while (path.rfind("./", 0) == 0) path.erase(0, 2);
    if (path.empty() || path == ".") return PatchPathFault::Empty;
    if (path[0] == '/') return PatchPathFault::Absolute;
    if (path.find("::") != std::string::npos) return PatchPathFault::Token;
    if (path.size() >= 2 && path[1] == ':') return PatchPathFault::Drive;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        // Whole components are compared, so "a/../b" is refused while "..a" or "a..b" passes.
        if (path.compare(at, end - at, "..") == 0 && end - at == 2) return PatchPathFault::Parent;
        at = end + 1;
    }
    // Follow links as far as the path exists: every existing prefix must
    // resolve inside the root.
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::absolute(root.empty() ? "." : root, ec), ec);
    if (ec) return PatchPathFault::Outside;
    fs::path joined = base / path;
    fs::path resolved = fs::weakly_canonical(joined, ec);
    if (ec) return PatchPathFault::Outside;
    std::string b = base.string(), r = resolved.string();
    // The character after the root must be a slash: with root /opt/game, /opt/game2/x shares the
    // prefix but is refused. The root itself is refused too, as the result must be longer.
    if (!(r.size() > b.size() && r.compare(0, b.size(), b) == 0 && (b.back() == '/' || r[b.size()] == '/')))
        return PatchPathFault::Outside;
    // The caller gets the joined path, with links below the root unresolved; the resolved form
    // serves only for the test. A null full asks for the verdict alone.
    if (full) *full = joined.string();
    return PatchPathFault::None;
}

const char* patchutil_PathFaultText(PatchPathFault fault) {
    switch (fault) {
    case PatchPathFault::None: return "accepted";
    case PatchPathFault::Empty: return "empty path";
    case PatchPathFault::Absolute: return "absolute path";
    case PatchPathFault::Drive: return "path with a drive";
    case PatchPathFault::Parent: return "path with a parent folder";
    case PatchPathFault::Token: return "path with an unknown token";
    case PatchPathFault::Outside: return "path outside the installation";
    }
    return "bad path";
}

int patchutil_CreateTempBeside(const std::string& target, std::string* tempPath) {
    // The name has to keep the form patchutil_TempOwner reads: target a.dat in process 4321 gives
    // a.dat.pt4321_0. A taken name moves on to the next number, while another error ends the
    // search at once. On success the caller owns both the descriptor and the file.
    for (int n = 0; n < 100; n++) {
        std::string name = target + ".pt" + std::to_string(getpid()) + "_" + std::to_string(n);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            *tempPath = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// "<name>.pt<pid>_<n>": the pid, or 0 when the name is not of that form.
static long patchutil_TempOwner(const std::string& name) {
    // The last ".pt" counts, with something before it. At most nine digits are read, which keeps
    // the pid within an int; a tenth digit stands where '_' must be and gives 0.
    size_t at = name.rfind(".pt");
    if (at == std::string::npos || at == 0) return 0;
    size_t i = at + 3, digits = 0;
    long pid = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 9)
        pid = pid * 10 + (name[i++] - '0'), digits++;
    if (digits == 0 || i >= name.size() || name[i] != '_' || i + 1 >= name.size()) return 0;
    for (size_t k = i + 1; k < name.size(); k++)
        if (name[k] < '0' || name[k] > '9') return 0;
    return pid;
}

int patchutil_RemoveStaleTemporaries(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec)) return 0;
    int removed = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // is_regular_file follows links, so links are excluded separately.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        // Signal 0 delivers nothing and only probes for the process. Only ESRCH proves it gone; a
        // refusal for lack of permission means it is alive, and the file stays. Excluding 0
        // matters because kill would take it as the caller's process group.
        long pid = patchutil_TempOwner(it->path().filename().string());
        // A temporary of a run that is still going (or of this one) stays.
        if (pid <= 0 || pid == (long)getpid() || !(kill((pid_t)pid, 0) == -1 && errno == ESRCH)) continue;
        if (unlink(it->path().c_str()) == 0) removed++;
    }
    return removed;
}

bool patchutil_FileCrc(const std::string& path, uint32_t* crc) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    // With a null buffer zlib returns the starting value, so an empty file succeeds with a CRC of
    // 0.
    uLong value = crc32(0, nullptr, 0);
    unsigned char block[32768];
    size_t n;
    while ((n = fread(block, 1, sizeof block, f)) > 0) value = crc32(value, block, (uInt)n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. The output is
    // written in either case, so it counts only when true is returned.
    bool ok = !ferror(f);
    fclose(f);
    *crc = (uint32_t)value;
    return ok;
}
