// The engine behind Patcher: connection settings, the manifest and its tree,
// the worker thread and its operations, the transfers, the file updates.
// Only the patch library's own files include this header.
//
// Threads: the client's thread calls the start operations, Stop and the
// queries; one worker thread runs each operation; each HTTP transfer runs on
// a thread of its own. Flags and counters they share are atomics; the tree is
// only touched by the worker while an operation runs (the client's queries
// wait until it is idle); the log has a lock.
#pragma once
#include <libxml/tree.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "patcher/patcher.h"
#include "patcher/patchutil.h"

struct PatchDelta {
    std::string server, remotePath;
    int port = 0;
    int64_t downloadSize = 0, totalSize = 0;
    uint32_t crc = 0;  // of the old file the delta applies to
    bool compressed = true;
};

enum class PatchNodeKind { Distribution, Directory, File };

struct PatchNode;

// A file's ReferenceDistribution: a distribution named by the manifest,
// found after the whole tree is read (null when no distribution has the name).
struct PatchReference {
    std::string name;
    PatchNode* distribution = nullptr;
    int type = -1;  // 0-3 for "A"-"D", -1 otherwise
};

// Walk flags of the tree queries and operations.
constexpr int patchwalk_AllFiles = 0x4;          // every file takes part
constexpr int patchwalk_ExtraOnly = 0x10;        // only FileEnv / XtraFile files
constexpr int patchwalk_KeepExamined = 0x40;     // a rescan keeps the files' examined marks
constexpr int patchwalk_SkipScanned = 0x80;      // leave out files examined in a scan
constexpr int patchwalk_SkipExamined = 0x100;    // leave out files examined at all
constexpr int patchwalk_LimitQuery = 0x400;      // limit-exceeded files take part
constexpr int patchwalk_EnvironmentA = 0x1000;   // B 0x2000, C 0x4000, D 0x8000
constexpr int patchwalk_NoLimited = 0x10000;     // limit-exceeded files never take part
constexpr int patchwalk_CountUpdates = 0x20000;  // the count query counts files needing an update
constexpr int patchwalk_EnvironmentMask = 0xF000;
// Environments name other distributions, which may name further ones: the
// walk goes this deep at most, and never into a distribution it is already in.
constexpr int patchwalk_EnvironmentDepth = 4;

// Marks a file carries through one operation or query. The queries clear
// theirs first, so that a file reached twice in one walk counts once.
enum : int {
    patchmark_Examined = 0,       // its state is known (any examination)
    patchmark_Counted = 1,        // the count and unchecked-size queries
    patchmark_DownloadSized = 2,  // the download-size query
    patchmark_TotalSized = 3,     // the total-size query
    patchmark_Checked = 4,        // compared by the running complete check
    patchmark_Scanned = 5,        // examined by a scan, rescan or complete check
    patchmark_Forced = 6,         // ForceUpdateAll: fetched whatever the decision says
    patchmark_LimitWarned = 8,    // the log file was told it is held back by a limit
    patchmark_InCheck = 10,       // inside the running complete check
};

struct PatchNode {
    PatchNodeKind kind = PatchNodeKind::File;
    PatchNode* parent = nullptr;
    std::vector<std::unique_ptr<PatchNode>> children;
    std::string name, localName, server;
    int port = 0;
    std::string localPath;   // under the installation folder, '/' separated; empty at the top
    std::string remotePath;  // on the server
    int refusedCode = 0;     // a path refused: the code; the node is never written
    std::string refusedReason;
    bool refusalReported = false;
    int64_t limit = 0;  // distribution: most bytes its download may take (0 none, -1 unreadable)
    bool limitExceeded = false, limitReported = false;
    bool deleted = false, ignoreTimeStamp = false, installOnly = false, upgradeOnly = false;
    int useCrc = 2;  // 0 no, 1 yes, 2 as the parent
    bool needsUpdate = false;
    // Distribution.
    std::string title;
    bool optional = false, selected = true, forced = false;
    // A restricted distribution is present only while its RestrictedFile is
    // in the installation; what lies under a missing one never takes part.
    bool restricted = false, present = true;
    std::string restrictedFile;
    // Environments: the distributions named by DistributionTypeA-D, their
    // limits (LimitTypeA-D, -1 unreadable), which indexes others name this
    // one for, and the flags ORed into every walk through it.
    std::string environmentNames[4];
    PatchNode* environments[4] = {nullptr, nullptr, nullptr, nullptr};  // resolved once the tree is read
    int64_t typeLimits[4] = {0, 0, 0, 0};
    uint8_t environmentUse = 0;
    int queryFlags = 2;
    std::string authClosePath;  // fetched and discarded after a download that transferred anything
    // Any node: FileEnvA-D (bit 0-3) and XtraFile.
    uint8_t fileEnv = 0;
    bool xtraFile = false, hasExtraFiles = false;
    std::vector<PatchReference> references;
    std::string folder;  // distribution: the folder the client gave it (SetDistributionPath with names)
    // File.
    int64_t totalSize = 0, downloadSize = 0, timeStamp = 0;
    bool restart = false, compressed = true, deletedAtLoad = false;
    uint32_t crc = 0;
    std::string tempName;
    std::vector<PatchDelta> deltas;
    bool localExists = false;
    uint16_t marks = 0;  // patchmark_* bits
    uint32_t localCrc = 0;
    bool localCrcKnown = false;
    int64_t localSize = 0;
    int chosenDelta = -1;

    bool IsActive() const { return (selected || forced) && present; }
    bool Marked(int mark) const { return (marks >> mark) & 1; }
    void SetMark(int mark, bool on = true) {
        marks = on ? (uint16_t)(marks | (1u << mark)) : (uint16_t)(marks & ~(1u << mark));
    }
    // A file's own FileEnv / XtraFile marks, or (any node) a file under it that has them.
    bool HasExtraFiles() const { return hasExtraFiles || (kind == PatchNodeKind::File && (fileEnv != 0 || xtraFile)); }
};

class HttpTransfer;

class PatcherEngine {
public:
    explicit PatcherEngine(Patcher* owner);
    ~PatcherEngine();

    // Start operations (client's thread).
    bool Connect(const char* host, int port, const char* path, int flags);
    bool OpenLocalManifest(const char* path, int flags);
    // Reads a manifest held in memory on the caller's thread, without the
    // network and without examining the installation.
    bool ReadManifest(const char* data, size_t size);
    bool StartDownload(const char* names, int flags);
    bool StartScan(int operation, const char* names, int flags);
    void Stop();
    // A whole file copied through a temporary beside the destination; progress
    // kind 7 against total when it is not 0 (patchcopy.cpp).
    bool FileCopy(const std::string& source, const std::string& destination, int64_t total, bool cancellable = true);
    // The one copy request of the engine: now, or on the copy thread.
    bool CopyFileAsync(const std::string& source, const std::string& destination, bool synchronous);
    void WaitForCopy();
    std::atomic<bool> copyRequested{false};
    std::atomic<int> copyResult{-1};  // -1 none yet or running, 0 failed, 1 done
    bool IsBusy() const { return busy_.load() || downloadRunning_.load(); }
    void WaitIdle(int sleepMs) const;

    // Transfers (worker thread).
    // The body into a fresh temporary file beside local (inflated when it is
    // gzip data and compressed is set), at most downloadSize body bytes and
    // totalSize written bytes when they are not 0; 0 with the temporary's
    // path, or an error code with nothing left behind.
    int DownloadToTemp(const std::string& host, int port, const std::string& remote, const std::string& local,
                       bool compressed, int64_t downloadSize, int64_t totalSize, bool report, std::string* temp);
    // The body into memory, at most maximum bytes; 0 or an error code. The
    // HTTP status is passed back through status.
    int DownloadToMemory(size_t maximum, const std::string& host, int port, const std::string& path, bool compressed,
                         std::string* body, int* status);
    static std::string BuildUrl(const std::string& host, int port, const std::string& path);

    // Logging and notifications.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VLog(const char* format, va_list args);
    void Error(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Refuse(PatchNode* node, int code, const std::string& reason);

    // Tree queries (worker thread, or the client's while idle).
    void ForEachFile(PatchNode* node, const std::function<void(PatchNode*)>& visit);
    // Over the files of a walk with these flags (environments included),
    // each file once. The count: with patchwalk_CountUpdates the files that
    // need an update; without it the files still to examine (all of them, or
    // with 0x80 those not examined in a scan, with 0x100 those not examined
    // at all). The unchecked size is the bytes (TotalSize) of the files that
    // count counts without patchwalk_CountUpdates.
    int CountFilesToUpdate(int flags = 0);
    int64_t UncheckedSize(int flags = 0);
    int64_t DownloadSizeLeft(int flags = 0);
    int64_t TotalSizeLeft(int flags = 0);
    // The most one file needs on disk: its size, plus its download when it
    // needs an update.
    int64_t LargestNeed(int flags = 0);
    // Examines the walk's files not yet examined in a scan, without progress.
    void ExamineUnscanned(int flags = 0);
    // Clears one mark on every file of the tree.
    void ClearMark(int mark);
    // Runs a query over the named distributions (all without names).
    void WithNamed(const std::string& names, const std::function<void()>& query);
    // Whether this thread is running one of the engine's operations.
    bool OnWorkerThread() const;

    // Progress helpers: the time estimate to OnTimeEstimate when there is one
    // within the next hour (true then); the whole download's progress
    // (kind 3); the scan advanced by one file (kind 0).
    bool UpdateTimeEstimate();
    void ReportOverallProgress();
    void StepScanProgress();
    // Seconds since 1970 for the time estimate (tests replace it).
    int64_t (*clockSeconds)() = [] { return (int64_t)time(nullptr); };

    Patcher* owner;
    // Settings.
    std::string host, manifestPath, userName, password, rootPath, productName, supportAddress;
    std::mutex settingsMutex;
    int port = 0;
    std::atomic<int> internetType{-1};
    std::atomic<bool> rescanAfterLoad{true}, crcDisabled{false}, strictSizeCheck{false};
    int connectMs = 15000, stallMs = 30000;
    int manifestVersion = 0;
    bool patchFrozen = false;
    std::string frozenBypassList;  // Product's PatchFrozenBypassList, kept for the client
    std::string startDirectory;    // the working directory at construction
    // The working directory when the last manifest was loaded (RestoreWorkingDirectory).
    std::string recordedDirectory;
    // State shared with the client.
    std::atomic<bool> busy_{false}, downloadRunning_{false}, manifestRunning_{false}, stopRequested{false};
    std::atomic<bool> manifestLoaded{false}, reporting{true}, exitRequested{false};
    std::atomic<bool> lastTooLarge{false};  // the last memory transfer's body was over its cap
    std::atomic<bool> offline{false};       // every transfer fails at once (a manifest read alone)
    // Set by every transfer; the close-authorisation pass runs only after one.
    std::atomic<bool> transferHappened{false};
    // After a download routine: each distribution's AuthClosePath is fetched
    // (at most 128,000 bytes) and the answer dropped, so the server can close
    // what it opened for the download.
    void CloseAuthorisationPass();
    std::atomic<int32_t> bytesReceived{0}, downloadTotal{0}, bytesWritten{0}, totalSize{0};
    std::atomic<int> scanCount{0}, scanTotal{0};
    PatchStats stats;
    PatchLogFile logFile;
    std::atomic<bool> logEnabled{true};  // channel 0
    std::mutex logMutex;                 // guards the sink and its calls
    PatchLogSink* logSink = nullptr;
    // The manifest.
    xmlDocPtr document = nullptr;
    std::unique_ptr<PatchNode> tree;
    bool namedOnly = false;
    std::atomic<int> limitFlags{0};  // 0: no limit is ever checked
    std::atomic<bool> limitWarned{false};
    // The one warning about download limits; later calls say nothing.
    void WarnDownloadLimitOnce();
    int checkMode = -1;                 // a complete check's CRC mode while it runs (worker only)
    std::atomic<int> lastCheckMode{0};  // the running operation names its distributions (worker only)
    // Sets the selection of the named distributions (comma-separated, any
    // case) and their sub-distributions; false when a name is not found.
    bool SelectDistributions(const std::string& names, bool on);
    // Forces the named distributions for one operation; clears with an empty list.
    void ForceNamed(const std::string& names);
    // After a file transfer failed (not stopped): the close-authorisation
    // pass, OnStopped, and the Patcher cancelled, so the rest of the download ends.
    void TransferFailed();
    // Makes the installation folder when it is missing; OnError 80 when it cannot be made.
    bool CreateRootFolder();
    // Decides which distributions are present (unless withPresence is
    // cleared: that looks into the installation), then recomputes the
    // distributions' and directories' update and extra-file marks.
    void Evaluate(bool withPresence = true);
    // Gives the named distributions a folder of their own (made when
    // missing) and examines their files there; false when a name is unknown.
    bool SetDistributionFolders(const std::string& names, const std::string& path);
    std::string DistributionFolder(const std::string& name);
    bool StartRefresh(const char* distribution, const char* localPath, int flags);
    std::string refreshPath;  // the refresh operation's file
    std::atomic<int> refreshResult{-1};
    std::vector<std::pair<int, std::string>> changeLists[2];
    // Relaunch.
    std::string programPath;  // this program, recorded at construction
    std::vector<std::string> commandWords, relaunchArguments;
    std::string relaunchProgram;
    bool relaunchSet = false;
    long (*starter)(const std::string&, const std::vector<std::string>&, const std::string&) = patchutil_StartProgram;
    std::string pendingCopyTo;  // "PatchPatcher <path>": this program copied there

private:
    friend class PatchManifest;
    void StartWorker(int operation, const std::string& names, int flags);
    void RunOperation(int operation, std::string names, int flags);
    void FetchManifest(const std::string& names, int flags);
    bool LoadDocument(xmlDocPtr doc);
    void DownloadRoutine(const std::string& names, int flags);
    void ParseCommandLine();
    std::thread worker_, copyThread_;
    std::mutex workerMutex_;
};

// The manifest tree: building it from the document, examining the files,
// deciding, downloading, deleting (patchmanifest.cpp).
void patchmanifest_ServerOf(PatcherEngine* engine, PatchNode* node, std::string* server, int* port);
namespace patchmanifest {
// Whether a file takes part in a walk with these flags (limits, FileEnv
// and XtraFile marks); the Delete-at-load rule is the caller's.
bool TakesPart(const PatchNode* file, int flags);
// What makes two file entries one file: their folder and local path.
std::string FileKey(PatcherEngine* engine, const PatchNode* file);
// The files of a walk in walk order, each once: child distributions always,
// the rest of an active distribution, and the environments the flags name
// (made active for the walk). queryFlagsExtra is added to an environment's
// flags (0x400 for size queries).
std::vector<PatchNode*> WalkFiles(PatcherEngine* engine, int flags, int queryFlagsExtra = 0);
// The distribution of that name (any case), or null.
PatchNode* FindDistribution(PatchNode* tree, const std::string& name);
// The distribution named by a distribution's environment index, searched
// from the nearest distribution up (marks it used for that index).
PatchNode* GetEnvironment(PatchNode* node, int index, PatchNode* tree);
bool Build(PatcherEngine* engine, xmlNodePtr product);
// Examines the walk's files; progress kind 0; then the limit check unless
// the flags hold 0x400. A scan and a rescan examine the files without the
// examined mark, a complete check each file once whatever its marks.
enum class ScanKind { Scan, Rescan, Check };
void Scan(PatcherEngine* engine, ScanKind kind, int flags = 0);
// The distributions' limits against their pending downloads (LimitDefault,
// and LimitTypeA-D for the environments the flags name); false when one is
// exceeded. Nothing is checked while the engine's limitFlags are 0.
bool CheckLimits(PatcherEngine* engine, int flags);
// Updates every file that needs it; false when something failed.
bool DownloadAll(PatcherEngine* engine, int* updated, int flags = 0);
bool UpdateOneFile(PatcherEngine* engine, PatchNode* file);
// Examines one file (needsUpdate and the chosen delta).
void Examine(PatcherEngine* engine, PatchNode* file);
// Examines the one file of the walk at that local path and updates it when
// it is out of date: 1 updated, 0 current, -1 not found, refused or failed.
int RefreshFile(PatcherEngine* engine, const std::string& localPath, int flags);
// Decides which restricted distributions are present.
void EvaluatePresence(PatcherEngine* engine);
// Deletes what is marked Delete under the active distributions; the count of files deleted.
int ApplyDeletes(PatcherEngine* engine);
// Marks a node and everything under it Delete.
void MarkDeleted(PatchNode* node);
}  // namespace patchmanifest
