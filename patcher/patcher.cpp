// The public class of the patch library: every operation but the
// constructor, the destructor, the cancelled flag, the file events and the
// first-data notification forwards to the engine (see patcher.h).
#include "patcher/patcher.h"

#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <thread>

#include "patcher/patchengine.h"
#include "platform/http/wininet.h"

// The engine keeps a pointer back to this object, handed over before any derived constructor has
// run. A virtual call made at that moment would reach the bodies in Patcher, not the client's
// overrides.
Patcher::Patcher() : engine_(new PatcherEngine(this)) {}

Patcher::~Patcher() {
    // Set before the engine is told to stop, so IsCancelled already answers true to whatever is
    // still running. The engine's Stop is called directly, not Patcher::Stop, so OnStopped is not
    // raised during destruction.
    cancelled_.store(true);
    if (engine_) {
        engine_->Stop();
        // The worker may still call this object's notifications: wait for it.
        engine_->WaitIdle(10);
        delete engine_;
        engine_ = nullptr;
    }
}

bool Patcher::ConnectWithCredentials(const char* host, int port, const char* path, const char* user,
                                     const char* password, int flags, int userLength, int passwordLength) {
    if (!engine_) return false;
    // The credentials go in first because Connect may start work that needs them. Connect is
    // virtual, so a derived class that overrides it is reached by this route as well.
    SetCredentials(user, password, userLength, passwordLength);
    return Connect(host, port, path, flags);
}

bool Patcher::Connect(const char* host, int port, const char* path, int flags) {
    return engine_ && engine_->Connect(host, port, path, flags);
}

bool Patcher::OpenLocalManifest(const char* path, int flags) {
    return engine_ && engine_->OpenLocalManifest(path, flags);
}

bool Patcher::ReadManifest(const char* data, size_t size) {
    if (!engine_) return false;
    // Parsing happens on the caller's thread, so a running operation has to end first; both would
    // otherwise work on the same engine state.
    engine_->WaitIdle(10);
    return engine_->ReadManifest(data, size);
}

// Relaunch does not wait for the worker, which matters here: the notification arrives on the
// worker thread, and waiting there would mean waiting for itself. An override that wants no
// restart must not call this body.
bool Patcher::OnFileReplaced(const char* path, bool isRunningProgram) {
    Relaunch(true);
    return true;
}

void Patcher::NotifyFile(const char* path, int kind) {
    std::string name = path ? path : "";
    // Either separator counts, whichever comes last: "data\maps/a.dat" becomes "a.dat". A path
    // that ends in a separator gives an empty name, and a null path does too.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    // OnFile sees each kind first and can claim the event by returning true. If it returns false,
    // kinds 0, 1 and 3 go on to their own notification; the other kinds end here.
    if (OnFile(name.c_str(), kind)) return;
    if (kind == 0) OnFileKind0(name.c_str());
    if (kind == 1) OnFileKind1(name.c_str());
    if (kind == 3) OnFileKind3(name.c_str());
}

void Patcher::NotifyFirstData() {
    bool expected = false;
    // The exchange succeeds for one caller even when several transfer threads arrive together, so
    // OnFirstData runs once. Nothing sets the flag back, so that means once in the life of this
    // object, not once per download.
    if (firstDataSeen_.compare_exchange_strong(expected, true)) OnFirstData();
}

bool Patcher::NeedsUpdate() {
    if (!engine_) return false;
    engine_->WaitIdle(10);
    // The flag is essential: without it the engine counts files still to examine, and an
    // installation that is up to date but not yet scanned would seem to need an update.
    return engine_->CountFilesToUpdate(patcher_CountNeedingUpdate) > 0;
}

bool Patcher::Download(int flags) { return DownloadDistribution("", flags); }

bool Patcher::DownloadDistribution(const char* names, int flags) {
    if (!engine_) return false;
    // Clears a cancellation left by an earlier operation or by Relaunch. It must come before the
    // start: cleared afterwards, it could wipe out a cancel raised by a notification of the new
    // operation. The other start methods keep the same order.
    cancelled_.store(false);
    return engine_->StartDownload(names, flags);
}

bool Patcher::Scan(const char* names, int flags) {
    if (!engine_) return false;
    cancelled_.store(false);
    // The first argument selects the operation, and it is all that separates this method from
    // Rescan, which passes 3.
    return engine_->StartScan(4, names, flags);
}

bool Patcher::Rescan(const char* names, int flags) {
    if (!engine_) return false;
    cancelled_.store(false);
    return engine_->StartScan(3, names, flags);
}

bool Patcher::RescanExtraFiles(const char* names, int flags) { return Rescan(names, flags | patchwalk_ExtraOnly); }

bool Patcher::CheckFiles(bool crcMode, int flags) {
    if (!engine_) return false;
    cancelled_.store(false);
    engine_->WaitIdle(10);
    // Stored after the wait, so the mode does not change under an operation that is still running,
    // and before the start, so it is in place when the check begins. IsCrcMode reads it later.
    engine_->lastCheckMode.store(crcMode ? 1 : 0);
    return engine_->StartScan(2, "", flags);
}

bool Patcher::ApplyDeletes(const char* names, int flags) {
    if (!engine_) return false;
    cancelled_.store(false);
    return engine_->StartScan(5, names, flags);
}

bool Patcher::RemoveDistribution(const char* names, int flags) {
    if (!engine_) return false;
    cancelled_.store(false);
    return engine_->StartScan(6, names, flags);
}

bool Patcher::Stop(int flags) {
    if (!engine_) return true;
    engine_->Stop();
    // Raised on the caller's thread and before any wait, so the worker may still be finishing when
    // the client hears of the stop. A client that needs the worker to be idle passes
    // patcher_FlagWait and relies on the return of Stop, not on this notification.
    OnStopped();
    if (flags & patcher_FlagWait) engine_->WaitIdle(10);
    return true;
}

bool Patcher::IsBusy() const { return engine_ && engine_->IsBusy(); }

bool Patcher::GetTransferInfo(PatchTransferInfo* info) const {
    if (!engine_ || !info) return false;
    // Four separate atomic reads, not one snapshot: during a transfer the values can come from
    // slightly different moments.
    info->bytesReceived = engine_->bytesReceived.load();
    info->downloadTotal = engine_->downloadTotal.load();
    info->bytesWritten = engine_->bytesWritten.load();
    info->totalSize = engine_->totalSize.load();
    if (!engine_->IsBusy() && engine_->tree) {
        // Between operations the totals are those of what is still to do.
        info->downloadTotal = (int32_t)std::min<int64_t>(engine_->DownloadSizeLeft(), INT32_MAX);
        info->totalSize = (int32_t)std::min<int64_t>(engine_->TotalSizeLeft(), INT32_MAX);
    }
    return true;
}

void Patcher::SetOptionFlag(bool v) {
    if (engine_) engine_->rescanAfterLoad.store(v);
}
bool Patcher::GetOptionFlag() const { return engine_ && engine_->rescanAfterLoad.load(); }
void Patcher::SetCrcDisabled(bool v) {
    if (engine_) engine_->crcDisabled.store(v);
}
bool Patcher::IsCrcDisabled() const { return engine_ && engine_->crcDisabled.load(); }
void Patcher::SetStrictSizeCheck(bool v) {
    if (engine_) engine_->strictSizeCheck.store(v);
}
bool Patcher::GetStrictSizeCheck() const { return engine_ && engine_->strictSizeCheck.load(); }

void Patcher::SetLimitFlags(int flags) {
    if (engine_) engine_->limitFlags.store(flags);
}

bool Patcher::SetInternetType(int type) {
    // Accepts -1 to 3; a value such as 4 is refused and the earlier setting stays.
    if (!engine_ || type < -1 || type > 3) return false;
    engine_->internetType.store(type);
    return true;
}
int Patcher::GetInternetType() const { return engine_ ? engine_->internetType.load() : -1; }
bool Patcher::IsManifestLoaded() const { return engine_ && engine_->manifestLoaded.load(); }
bool Patcher::IsOnline() const { return InternetAttemptConnect(0) != 0; }

std::string Patcher::GetProductName() const {
    if (!engine_) return "";
    // The string is copied while the lock is held, so the caller gets its own copy and a later
    // change to the setting cannot disturb it.
    std::lock_guard<std::mutex> lock(engine_->settingsMutex);
    return engine_->productName;
}
int Patcher::GetManifestVersion() const { return engine_ ? engine_->manifestVersion : 0; }
bool Patcher::IsPatchFrozen() const { return engine_ && engine_->patchFrozen; }
std::string Patcher::GetPatchFrozenBypassList() const {
    if (!engine_) return "";
    std::lock_guard<std::mutex> lock(engine_->settingsMutex);
    return engine_->frozenBypassList;
}

bool Patcher::IsCrcMode() const {
    if (!engine_) return false;
    // Waiting keeps the tree from being replaced while it is read below. It also means that this
    // query can block although it looks like a plain getter.
    engine_->WaitIdle(10);
    return engine_->lastCheckMode.load() == 1 || (engine_->tree && engine_->tree->useCrc == 1);
}

std::string Patcher::GetStartDirectory() const { return engine_ ? engine_->startDirectory : ""; }

bool Patcher::CreateRootFolder() { return engine_ && engine_->CreateRootFolder(); }

std::string Patcher::GetWorkingDirectory() const {
    if (!engine_) return "";
    std::lock_guard<std::mutex> lock(engine_->settingsMutex);
    return engine_->recordedDirectory;
}

bool Patcher::RestoreWorkingDirectory() {
    std::string folder = GetWorkingDirectory();
    // GetWorkingDirectory has released the lock by now, so it is not held across the system call.
    // The change applies to the whole process, including relative paths used by other threads.
    return !folder.empty() && chdir(folder.c_str()) == 0;
}

namespace {
// Copies the values out, so the client holds no pointer into the tree, which a later manifest load
// may replace. The copy does not follow later scans.
void Describe(const PatchNode* n, PatchDistributionInfo* out) {
    out->name = n->name;
    out->title = n->title;
    out->optional = n->optional;
    out->selected = n->selected;
    out->restricted = n->restricted;
    out->present = n->present;
    out->needsUpdate = n->needsUpdate;
    out->hasExtraFiles = n->HasExtraFiles();
}
const PatchNode* FindNamed(const PatchNode* n, const char* name) {
    // A node is tested before its children, so an outer distribution wins over an inner one of the
    // same name. Nodes of other kinds do not match but are still searched through.
    if (n->kind == PatchNodeKind::Distribution && strcasecmp(n->name.c_str(), name) == 0) return n;
    for (const auto& c : n->children)
        if (const PatchNode* found = FindNamed(c.get(), name)) return found;
    return nullptr;
}
}  // namespace

bool Patcher::GetRootDistribution(PatchDistributionInfo* out) const {
    if (!engine_ || !out) return false;
    engine_->WaitIdle(10);
    if (!engine_->tree) return false;
    Describe(engine_->tree.get(), out);
    return true;
}

bool Patcher::FindDistribution(const char* name, PatchDistributionInfo* out) const {
    if (!engine_ || !out || !name) return false;
    engine_->WaitIdle(10);
    // The pointer is good only while the tree stands, which is why it is turned into a copy before
    // returning.
    const PatchNode* n = engine_->tree ? FindNamed(engine_->tree.get(), name) : nullptr;
    if (!n) return false;
    Describe(n, out);
    return true;
}

void Patcher::ForceUpdateAll() {
    if (!engine_) return;
    engine_->WaitIdle(10);
    // The mark outlives later examinations: a scan does not undo it.
    engine_->ForEachFile(engine_->tree.get(), [](PatchNode* f) {
        // Refused entries, deleted ones and those without a local path have nothing that could be
        // downloaded into place, so marking them would leave an update that cannot be completed.
        if (f->refusedCode || f->deleted || f->deletedAtLoad || f->localPath.empty()) return;
        f->needsUpdate = true;
        f->SetMark(patchmark_Forced);
    });
    // Run once after the walk, when the flags of all files are settled.
    engine_->Evaluate();
}

void Patcher::WarnDownloadLimitOnce() {
    if (engine_) engine_->WarnDownloadLimitOnce();
}

std::string Patcher::GetHost() const {
    if (!engine_) return "";
    std::lock_guard<std::mutex> lock(engine_->settingsMutex);
    return engine_->host;
}
int Patcher::GetPort() const { return engine_ ? engine_->port : 0; }

bool Patcher::SetDistributionPath(const char* names, const char* path) {
    if (!engine_ || !path) return false;
    // With names, the engine assigns the folder to those distributions and rootPath stays as it
    // was; null or empty names fall through to the installation folder.
    if (names && *names) return engine_->SetDistributionFolders(names, path);
    std::lock_guard<std::mutex> lock(engine_->settingsMutex);
    // Kept whole: a folder cut to a fixed length would name another folder.
    engine_->rootPath = path;
    // One trailing slash is dropped, so "/games/" is kept as "/games". The size test preserves "/"
    // itself, which would otherwise become an empty path.
    if (engine_->rootPath.size() > 1 && engine_->rootPath.back() == '/') engine_->rootPath.pop_back();
    return true;
}

std::string Patcher::GetDistributionPath(const char* name, bool rootWhenUnknown) const {
    if (!engine_) return "";
    if (name && *name) {
        std::string folder = engine_->DistributionFolder(name);
        // An empty folder means the name is unknown. It is returned as it is unless the caller
        // asked for the fallback to the installation folder.
        if (!folder.empty() || !rootWhenUnknown) return folder;
    }
    std::lock_guard<std::mutex> lock(engine_->settingsMutex);
    return engine_->rootPath;
}

bool Patcher::RefreshFile(const char* distribution, const char* localPath, int flags) {
    return engine_ && engine_->StartRefresh(distribution, localPath, flags);
}

int Patcher::GetRefreshResult() const { return engine_ ? engine_->refreshResult.load() : -1; }

bool Patcher::GetStats(PatchTransferStats* out) const {
    if (!engine_ || !out) return false;
    // EntryCount must not exceed 6, the length of the arrays in PatchTransferStats; a new entry in
    // the engine needs both arrays enlarged as well.
    for (int i = 0; i < PatchStats::EntryCount; i++) {
        out->total[i] = engine_->stats.Total(i);
        out->done[i] = engine_->stats.Done(i);
    }
    return true;
}

int Patcher::CountFilesToUpdate(const char* names, int flags) {
    if (!engine_) return 0;
    engine_->WaitIdle(10);
    int n = 0;
    // The count runs inside WithNamed so that it covers just the named distributions. The result
    // comes back through n, which stays 0 if the callback is not run.
    engine_->WithNamed(names ? names : "", [&] { n = engine_->CountFilesToUpdate(flags); });
    return n;
}

int64_t Patcher::GetTotalSize(const char* names, int flags) {
    if (!engine_) return 0;
    engine_->WaitIdle(10);
    int64_t n = 0;
    engine_->WithNamed(names ? names : "", [&] { n = engine_->TotalSizeLeft(flags); });
    return n;
}

int64_t Patcher::GetDownloadSize(const char* names, int flags) {
    if (!engine_) return 0;
    engine_->WaitIdle(10);
    int64_t n = 0;
    engine_->WithNamed(names ? names : "", [&] {
        // Has to come before the sum: a file not yet examined has no verdict on whether it needs
        // downloading. Both calls take the same flags, so they cover the same files.
        engine_->ExamineUnscanned(flags);
        n = engine_->DownloadSizeLeft(flags);
    });
    return n;
}

int64_t Patcher::GetUncheckedSize(const char* names, int flags) {
    if (!engine_) return 0;
    engine_->WaitIdle(10);
    int64_t n = 0;
    engine_->WithNamed(names ? names : "", [&] { n = engine_->UncheckedSize(flags); });
    return n;
}

int64_t Patcher::GetLargestNeed(const char* names, int flags) {
    if (!engine_) return 0;
    engine_->WaitIdle(10);
    int64_t n = 0;
    engine_->WithNamed(names ? names : "", [&] { n = engine_->LargestNeed(flags); });
    return n;
}

bool Patcher::SelectDistributions(const char* names, bool on) {
    if (!engine_ || !names) return false;
    engine_->WaitIdle(10);
    return engine_->SelectDistributions(names, on);
}

std::vector<PatchFileInfo> Patcher::ListFiles() const {
    std::vector<PatchFileInfo> list;
    if (!engine_) return list;
    engine_->WaitIdle(10);
    engine_->ForEachFile(engine_->tree.get(), [&](PatchNode* f) {
        PatchFileInfo info;
        info.relativePath = f->localPath;
        // A chosen delta replaces the full download: with chosenDelta 1 the size is that of
        // deltas[1], with -1 it is the file's own download size. The total size below is the same
        // in both cases.
        info.downloadSize = f->chosenDelta >= 0 ? f->deltas[(size_t)f->chosenDelta].downloadSize : f->downloadSize;
        info.totalSize = f->totalSize;
        // A refused file is reported as needing no update even when its node is flagged, since it
        // will not be written.
        info.needsUpdate = f->needsUpdate && !f->refusedCode;
        info.deleted = f->deletedAtLoad;
        info.refusedCode = f->refusedCode;
        list.push_back(info);
    });
    return list;
}

std::vector<std::pair<int, std::string>> Patcher::GetChangeList(int list) const {
    // changeLists is indexed directly, so the range is checked here. A bad index gives the same
    // empty answer as a list without notes.
    if (!engine_ || list < 0 || list > 1) return {};
    engine_->WaitIdle(10);
    return engine_->changeLists[list];
}

int Patcher::DownloadFile(const char* host, int port, const char* remotePath, const char* localPath, bool compressed,
                          int64_t downloadSize, int64_t totalSize, bool copyThroughTemp, bool report) {
    if (!engine_) return 0;
    std::string temp;
    // The body goes to a temporary file first, so whatever is at localPath stays untouched until
    // the rename at the end. A nonzero result is an error code and is passed on unchanged.
    int r = engine_->DownloadToTemp(host ? host : "", port, remotePath ? remotePath : "", localPath ? localPath : "",
                                    compressed, downloadSize, totalSize, report, &temp);
    if (r != 0) return r;
    if (totalSize != 0) {
        FILE* f = fopen(temp.c_str(), "rb");
        // Starts at -1 so that a temporary file that cannot be opened or measured fails the
        // comparison with a positive totalSize. If 1,000 bytes are expected and 996 arrived, the
        // file is removed and patcher_ErrBadFile returned. A totalSize of 0 means the size is
        // unknown and skips the check.
        long long size = -1;
        if (f && fseek(f, 0, SEEK_END) == 0) size = ftell(f);
        if (f) fclose(f);
        if (size != totalSize) {
            remove(temp.c_str());
            if (report) OnError(patcher_ErrBadFile, "Error: Bad File.  Please redownload this file.\n");
            return patcher_ErrBadFile;
        }
    }
    // The rename puts the finished file in place in one step. If it fails, the temporary is
    // removed, and the caller learns of it from the return value alone, as OnError is not raised
    // here.
    if (rename(temp.c_str(), localPath) != 0) {
        remove(temp.c_str());
        return patcher_ErrOutputFile;
    }
    return 0;
}

bool Patcher::DownloadToMemory(size_t maximum, const char* host, int port, const char* path, bool compressed,
                               std::string* body) {
    if (!engine_ || !body) return false;
    return engine_->DownloadToMemory(maximum, host ? host : "", port, path ? path : "", compressed, body, nullptr) == 0;
}

void Patcher::SetRelaunchProgram(const char* program, const char* pathToRepair) {
    // The first call with a program wins; later ones are ignored, so the program and its arguments
    // stay a matching pair.
    if (!engine_ || engine_->relaunchSet || !program) return;
    engine_->relaunchSet = true;
    engine_->relaunchProgram = program;
    // The path is added only when the program string does not contain it already. With program
    // "/opt/app/run", the path "/opt/app" adds nothing, while "/srv/data" adds two arguments.
    if (pathToRepair && *pathToRepair && !strstr(program, pathToRepair)) {
        engine_->relaunchArguments.push_back("PatchPatcher");
        engine_->relaunchArguments.push_back(pathToRepair);
    }
}

bool Patcher::Relaunch(bool exitWhenIdle) {
    if (!engine_) return false;
    // Both flags are raised before the new process starts, so work in this one is already being
    // told to end when the other begins. Nothing here waits for that.
    engine_->stopRequested.store(true);
    cancelled_.store(true);
    std::string program = engine_->relaunchProgram.empty() ? engine_->programPath : engine_->relaunchProgram;
    // A copy, so that "/multiple" is not added to the stored list again on each relaunch.
    std::vector<std::string> args = engine_->relaunchArguments;
    args.push_back("/multiple");
    long pid = engine_->starter(program, args, "");
    engine_->exitRequested.store(exitWhenIdle);
    return pid >= 0;
}

void Patcher::SetProgramStarter(long (*starter)(const std::string&, const std::vector<std::string>&,
                                                const std::string&)) {
    // Null restores the default starter, so the pointer stays callable; Relaunch uses it without a
    // check.
    if (engine_) engine_->starter = starter ? starter : patchutil_StartProgram;
}

void Patcher::SetCommandLine(const std::vector<std::string>& words) {
    if (engine_) engine_->commandWords = words;
}

bool Patcher::SetCredentials(const char* user, const char* password, int userLength, int passwordLength) {
    if (!engine_) return false;
    // A length below 1 means the text ends at its terminator. A positive length copies exactly
    // that many bytes, so "annex" with 3 gives "ann", and the length must not exceed the bytes the
    // caller provides.
    engine_->userName = !user ? "" : userLength < 1 ? std::string(user) : std::string(user, (size_t)userLength);
    engine_->password = !password            ? ""
                        : passwordLength < 1 ? std::string(password)
                                             : std::string(password, (size_t)passwordLength);
    return true;
}

int64_t Patcher::GetEstimatedFinishTime() {
    if (!engine_) return 0;
    int64_t finish = 0;
    // 0 stands for no estimate, so callers must test for it before using the result as a time.
    return engine_->stats.Estimate(engine_->clockSeconds(), &finish) ? finish : 0;
}

int64_t Patcher::GetSecondsRemaining() {
    int64_t finish = GetEstimatedFinishTime();
    // A nonzero finish proves that the engine exists, so it is used without a check. A finish of
    // 1,000 at clock 940 gives 60; the result can be negative once the finish time has passed.
    return finish ? finish - engine_->clockSeconds() : 0;
}

bool Patcher::UpdateTimeEstimate() { return engine_ && engine_->UpdateTimeEstimate(); }

void Patcher::ReportOverallProgress() {
    if (engine_) engine_->ReportOverallProgress();
}

void Patcher::StepScanProgress() {
    if (engine_) engine_->StepScanProgress();
}

bool Patcher::OpenLogFile(const char* path, const char* mode) { return engine_ && engine_->logFile.Open(path, mode); }

bool Patcher::FileCopy(const char* source, const char* destination, int64_t total) {
    return engine_ && source && destination && engine_->FileCopy(source, destination, total);
}

bool Patcher::CopyFileAsync(const char* source, const char* destination, bool synchronous) {
    return engine_ && source && destination && engine_->CopyFileAsync(source, destination, synchronous);
}

int Patcher::GetCopyResult() const { return engine_ ? engine_->copyResult.load() : -1; }

void Patcher::AttachLog(PatchLogSink* log) {
    if (!engine_) return;
    std::lock_guard<std::mutex> lock(engine_->logMutex);
    engine_->logSink = log;
}

PatchLogSink* Patcher::GetLog() const {
    if (!engine_) return nullptr;
    std::lock_guard<std::mutex> lock(engine_->logMutex);
    // The lock covers reading the pointer, not its later use: the client must keep the object
    // alive for as long as it uses what it gets here.
    return engine_->logSink;
}

void Patcher::EnableLog(bool on) {
    if (engine_) engine_->logEnabled.store(on);
}

// The format follows printf rules, so text that may hold a percent sign, such as a file name, has
// to be passed as an argument to "%s".
void Patcher::Log(const char* format, ...) {
    if (!engine_) return;
    va_list args;
    va_start(args, format);
    engine_->VLog(format, args);
    va_end(args);
}

void Patcher::SetTimeouts(int connectMs, int stallMs) {
    if (!engine_) return;
    // Each limit is changed only by a positive value, so (0, 5000) sets the stall time-out and
    // leaves the connect time-out alone.
    if (connectMs > 0) engine_->connectMs = connectMs;
    if (stallMs > 0) engine_->stallMs = stallMs;
}
