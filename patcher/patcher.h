// The patch library's public class. A client derives from Patcher, overrides
// the notifications it cares about (every one has a body that does nothing
// but answer) and drives the library: connect to a patch server or open a
// local manifest, scan, ask whether anything must be downloaded, download,
// stop. The work runs on a worker thread inside a hidden engine; the
// notifications arrive on that thread (and on a transfer's thread for the
// three HTTP events), so an override only stores what it is told. The
// destructor waits for the worker; a derived class whose notifications use
// its own members calls Stop(patcher_FlagWait) in its own destructor.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class PatcherEngine;
struct PatchDistribution;
class PatchLogFile;

// Error codes passed to OnError.
enum : int {
    patcher_ErrOpenSession = 21,
    patcher_ErrCrackUrl = 24,
    patcher_ErrScheme = 25,
    patcher_ErrConnect = 26,
    patcher_ErrOpenRequest = 27,
    patcher_ErrSendRequest = 28,
    patcher_ErrAuthentication = 29,
    patcher_ErrRead = 30,
    patcher_ErrNoConnection = 31,
    patcher_ErrWrite = 41,
    patcher_ErrGzip = 42,
    patcher_ErrBadFile = 44,
    patcher_ErrOutputFile = 47,
    patcher_ErrDelta = 20,
    patcher_ErrParseXml = 60,
    patcher_ErrWrongDocument = 61,
    patcher_ErrRerun = 63,
    patcher_ErrExternalXml = 64,
    patcher_ErrRootPath = 80,
    patcher_ErrThread = 81,
    patcher_ErrLocalManifest = 83,
    patcher_ErrNullPath = 100,
    patcher_ErrUnsafePath = 110,
    patcher_ErrStopped = 120,
};

// File event kinds (OnFile) and progress kinds (OnProgress).
enum : int {
    patcher_FileTransferBegins = 0,
    patcher_FileDecompressing = 1,
    patcher_FileMerging = 2,
    patcher_FileTransferEnded = 3,
    patcher_FileCopying = 4,
    patcher_FileExamined = 5,
};
enum : int {
    patcher_ProgressScan = 0,
    patcher_ProgressFile = 1,
    patcher_ProgressDecompress = 2,
    patcher_ProgressOverall = 3,
    patcher_ProgressCrc = 4,
    patcher_ProgressMerge = 6,
    patcher_ProgressCopy = 7,
};

// Start-operation flag: wait until the operation has ended.
constexpr int patcher_FlagWait = 0x20;
// Rescan flag: keep what earlier operations examined (only the rest is examined).
constexpr int patcher_RescanKeepExamined = 0x40;
// Count-query flags: without patcher_CountNeedingUpdate the count is of the
// files still to examine: every file, or those not examined in a scan, or
// those not examined at all.
constexpr int patcher_CountNotScanned = 0x80;
constexpr int patcher_CountNotExamined = 0x100;
constexpr int patcher_CountNeedingUpdate = 0x20000;

struct PatchTransferInfo {
    int32_t bytesReceived = 0, downloadTotal = 0, bytesWritten = 0, totalSize = 0;
};

// One distribution of the manifest, as a client may look at it.
struct PatchDistributionInfo {
    std::string name, title;
    bool optional = false, selected = false, restricted = false, present = true;
    // A file under it needs an update (as the last scan or download left it);
    // a file under it is marked FileEnvA-D or XtraFile.
    bool needsUpdate = false, hasExtraFiles = false;
};

// One file the manifest holds, as a client may list it.
// The transfer statistics of the current or last download: for each entry
// (0 downloaded bytes, 1 decompressed bytes, 2 delta bytes, 3 copied bytes,
// 4 spare, 5 files) its total and what is done.
struct PatchTransferStats {
    int32_t total[6] = {}, done[6] = {};
};

struct PatchFileInfo {
    std::string relativePath;  // under the installation folder, with '/'
    int64_t downloadSize = 0, totalSize = 0;
    bool needsUpdate = false, deleted = false;
    int refusedCode = 0;  // the path or entry was refused: never written, deleted or read
};

// Log channel 0: an object the client attaches. Write gets each message as
// "Patcher: <text>" (at most 1,023 characters, line ends as the text has
// them), one call at a time, on whichever thread of the library logs.
class PatchLogSink {
public:
    virtual ~PatchLogSink() = default;
    virtual void Write(const char* text) = 0;
};

class Patcher {
public:
    Patcher();
    virtual ~Patcher();
    Patcher(const Patcher&) = delete;
    Patcher& operator=(const Patcher&) = delete;

    virtual bool ConnectWithCredentials(const char* host, int port, const char* path, const char* user,
                                        const char* password, int flags, int userLength, int passwordLength);
    virtual bool Connect(const char* host, int port, const char* path, int flags);
    virtual bool OpenLocalManifest(const char* path, int flags);
    // Reads a manifest from memory on the caller's thread: external documents
    // and change notes are not fetched and the installation is not examined.
    // For looking at a manifest alone (tools, checks); false when it is
    // refused.
    bool ReadManifest(const char* data, size_t size);

    // Notifications.
    virtual bool OnWarning(const char* text) { return true; }
    virtual bool OnFile(const char* name, int kind) { return false; }
    virtual bool OnDownloadBegin() { return true; }
    virtual bool OnFileKind0(const char* name) { return true; }
    virtual bool OnPatchComplete() { return true; }
    virtual bool OnStopped() { return true; }
    virtual bool OnError(int code, const char* text) { return true; }
    virtual bool OnFatalError(int code, const char* text) { return true; }
    virtual bool OnTimeEstimate(int64_t finishTime, int64_t secondsLeft) { return true; }
    virtual bool OnProductName(const char* name) { return true; }
    virtual bool OnFileKind1(const char* name) { return true; }
    virtual bool OnFileKind3(const char* name) { return true; }
    // A file whose entry demands a restart was replaced: by default the
    // program is relaunched once the library is idle.
    virtual bool OnFileReplaced(const char* path, bool isRunningProgram);
    virtual bool OnReserved() { return true; }
    virtual bool OnDiskSpaceLow(int64_t freeBytes, int64_t neededBytes, const char* text) { return true; }
    virtual bool OnProgressBegin(int total, int kind) { return true; }
    virtual bool OnProgress(int value, int kind) { return true; }
    virtual bool OnHttpEvent1() { return true; }
    virtual bool OnHttpEvent2() { return true; }
    virtual bool OnFirstData() { return true; }
    virtual bool OnManifestLoaded(bool loaded) { return true; }
    virtual bool OnInternetType(int type) { return true; }
    // Per-file outcomes with the path under the installation folder.
    virtual bool OnUpdated(const char* relativePath) { return true; }
    virtual bool OnDeleted(const char* relativePath) { return true; }
    virtual bool OnRefused(int code, const char* relativePath, const char* reason) { return true; }

    bool NeedsUpdate();
    bool Download(int flags);
    bool DownloadDistribution(const char* names, int flags);
    bool Scan(const char* names, int flags);
    bool Rescan(const char* names, int flags);
    // The rescan of only the files marked FileEnv* or XtraFile (a rescan
    // whose flags hold the walk's extra-files flag).
    bool RescanExtraFiles(const char* names, int flags);
    bool CheckFiles(bool crcMode, int flags);
    // Deletes the files marked Delete under the named (or every active)
    // distribution, and the marked folders left empty; each file reported
    // through OnDeleted.
    bool ApplyDeletes(const char* names, int flags);
    // Marks every node of the named distributions (all, without names)
    // Delete and deletes them the same way.
    bool RemoveDistribution(const char* names, int flags);
    bool Stop(int flags);
    bool IsBusy() const;
    bool IsCancelled() const { return cancelled_.load(); }
    void SetCancelled(bool value) { cancelled_.store(value); }
    bool GetTransferInfo(PatchTransferInfo* info) const;
    void SetOptionFlag(bool rescanAfterLoad);
    bool GetOptionFlag() const;
    void SetCrcDisabled(bool value);
    bool IsCrcDisabled() const;
    void SetStrictSizeCheck(bool value);
    bool GetStrictSizeCheck() const;
    // Flags for the distributions' download limits; 0 (the start) checks none.
    void SetLimitFlags(int flags);
    bool SetInternetType(int type);
    int GetInternetType() const;
    bool IsManifestLoaded() const;
    bool IsOnline() const;
    std::string GetProductName() const;
    int GetManifestVersion() const;
    bool IsPatchFrozen() const;
    std::string GetPatchFrozenBypassList() const;  // kept for the client, not acted on
    // The CRC mode of the last complete check, or the top of the manifest uses CRC-32.
    bool IsCrcMode() const;
    // The working directory when this Patcher was made.
    std::string GetStartDirectory() const;
    // The working directory when the last manifest was loaded ("" before
    // one was); RestoreWorkingDirectory changes back to it (false when there
    // is none or it is gone).
    std::string GetWorkingDirectory() const;
    bool RestoreWorkingDirectory();
    // Creates the installation folder; OnError 80 when it cannot be made.
    bool CreateRootFolder();
    // The manifest's top distribution; the distribution of that name (any case), depth first.
    bool GetRootDistribution(PatchDistributionInfo* out) const;
    bool FindDistribution(const char* name, PatchDistributionInfo* out) const;
    // Marks every file of the manifest (refused ones aside) as needing an update.
    void ForceUpdateAll();
    // The first call only: OnError 85 with the download limit warning.
    void WarnDownloadLimitOnce();
    std::string GetHost() const;
    int GetPort() const;
    // The installation folder (defaults to the working directory at construction).
    // Without names the installation folder (kept whole); with
    // names each named distribution gets the folder as its own (made when
    // missing) and its files are examined there. False for an unknown name.
    bool SetDistributionPath(const char* names, const char* path);
    // The named distribution's folder ("" when unknown, or the installation
    // folder when rootWhenUnknown is set); without a name the installation folder.
    std::string GetDistributionPath(const char* name, bool rootWhenUnknown = false) const;
    // Examines the file at that local path (under the named distributions,
    // or all) and updates it when out of date; GetRefreshResult then gives
    // 1 updated, 0 current, -1 not found, refused or failed.
    bool RefreshFile(const char* distribution, const char* localPath, int flags);
    int GetRefreshResult() const;
    // A copy of the transfer statistics; false without an engine.
    bool GetStats(PatchTransferStats* out) const;
    // Queries over the named distributions (all without names) and the
    // environments the flags name, each file once. The count: see the
    // patcher_Count* flags. The total size: bytes the pending updates will
    // write. The download size: bytes to fetch, after examining the files
    // not yet examined in a scan (on the caller's thread, with their
    // OnFile and CRC notifications). The unchecked size: the bytes of the files
    // the count (without patcher_CountNeedingUpdate) counts. The largest
    // need: the most one file takes on disk (its size, plus its download
    // when it needs an update).
    int CountFilesToUpdate(const char* names, int flags);
    int64_t GetTotalSize(const char* names, int flags);
    int64_t GetDownloadSize(const char* names, int flags);
    int64_t GetUncheckedSize(const char* names, int flags);
    int64_t GetLargestNeed(const char* names, int flags);
    // Sets or clears the selection of the named distributions (comma-separated)
    // and their sub-distributions; an optional distribution starts unselected.
    bool SelectDistributions(const char* names, bool on);
    // Every file of the manifest, in walk order.
    std::vector<PatchFileInfo> ListFiles() const;
    // Change notes (version, text) of list 0 or 1, in ascending version.
    std::vector<std::pair<int, std::string>> GetChangeList(int list) const;
    int DownloadFile(const char* host, int port, const char* remotePath, const char* localPath, bool compressed,
                     int64_t downloadSize, int64_t totalSize, bool copyThroughTemp, bool report);
    // A new buffer of the body (terminated), or empty with false.
    bool DownloadToMemory(size_t maximum, const char* host, int port, const char* path, bool compressed,
                          std::string* body);
    // Copies a file through a temporary beside the destination, renamed into
    // place once every byte is there; progress kind 7 against total (bytes of
    // the whole operation) when it is not 0. The same path: true, nothing done.
    bool FileCopy(const char* source, const char* destination, int64_t total);
    // The one copy request a Patcher takes: run now when synchronous (its
    // result), else on the copy thread (true when started; the destructor
    // waits for it, GetCopyResult tells how it ended).
    bool CopyFileAsync(const char* source, const char* destination, bool synchronous);
    // -1 no copy request has ended, 0 it failed, 1 it copied.
    int GetCopyResult() const;
    void SetRelaunchProgram(const char* program, const char* pathToRepair);
    bool Relaunch(bool exitWhenIdle);
    // The starter of relaunched programs (tests replace it).
    void SetProgramStarter(long (*starter)(const std::string&, const std::vector<std::string>&, const std::string&));
    // Words of this program's command line as the relaunch passes them on.
    void SetCommandLine(const std::vector<std::string>& words);
    bool SetCredentials(const char* user, const char* password, int userLength, int passwordLength);
    int64_t GetEstimatedFinishTime();
    int64_t GetSecondsRemaining();
    // OnTimeEstimate with the current estimate when there is one within the
    // next hour (true then); OnProgress kind 3 with the share of the
    // download received (100 when nothing is to be downloaded); OnProgress
    // kind 0 after advancing the scan by one file.
    bool UpdateTimeEstimate();
    void ReportOverallProgress();
    void StepScanProgress();
    // The two log channels: 0 the attached object (null detaches; the client
    // keeps it alive while attached), switched by EnableLog (on at the
    // start); 1 the log file, written while it is open.
    void AttachLog(PatchLogSink* log);
    PatchLogSink* GetLog() const;
    bool OpenLogFile(const char* path, const char* mode);
    void EnableLog(bool on);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Limits of the transfers: connect and stall time-outs in milliseconds.
    void SetTimeouts(int connectMs, int stallMs);

    // Used by the engine.
    void NotifyFile(const char* path, int kind);
    void NotifyFirstData();
    PatcherEngine* Engine() const { return engine_; }

private:
    PatcherEngine* engine_ = nullptr;
    std::atomic<bool> firstDataSeen_{false};
    std::atomic<bool> cancelled_{false};
};
