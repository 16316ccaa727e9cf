// The engine behind Patcher: start operations, the worker thread and its
// operations, the manifest fetch over the internet types, the command-line
// words and the relaunch.
//
// The worker never ends the process: a relaunch asked to exit when idle only
// records it (Patcher::IsExitRequested), and the client ends itself.
#include "patcher/patchengine.h"

#include <libxml/parser.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Runs a patcher's operations on one worker thread at a time: it fetches and parses the manifest,
// builds the node tree from it, then scans, downloads, refreshes or deletes. The start methods
// prepare state and call StartWorker; RunOperation picks the routine by number, and results return
// through the owner's callbacks and atomics. While the worker is busy the tree belongs to it, so
// the start methods wait for idle or turn back before touching it. Scans and downloads need
// manifestLoaded, which LoadDocument sets. Connection settings are shared under settingsMutex.
constexpr size_t manifestLimit = 5000000;
// Further fetches allowed while the server keeps answering with rerunMarker.
constexpr int rerunLimit = 5;
constexpr size_t closeAnswerLimit = 128000;
constexpr const char* rerunMarker = "<TITLE>_rerun_xml_script_</TITLE>";

// The caller owns the returned document and frees it with xmlFreeDoc. The size test is needed
// because xmlReadMemory takes an int.
xmlDocPtr ParseMemory(const std::string& body) {
    if (body.empty() || body.size() > INT_MAX) return nullptr;
    // No network, no entity expansion: a manifest names its files and nothing else.
    return xmlReadMemory(body.data(), (int)body.size(), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

// Accepts a null document and answers false; it never frees the one it is given.
bool IsManifestRoot(xmlDocPtr doc) {
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
    return root && strcasecmp((const char*)root->name, "MosselPatcher") == 0;
}

// Meant for sizes of zero or more: a sum too large sticks at INT64_MAX instead of wrapping to a
// negative number that would pass for a small need.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

std::string WorkingDirectory() {
    std::error_code ec;
    // The error_code form does not throw for a lost directory; the result is then empty.
    return fs::current_path(ec).string();
}

}  // namespace

PatcherEngine::PatcherEngine(Patcher* owner) : owner(owner) {
    programPath = patchutil_ProgramPath();
    rootPath = WorkingDirectory();
    startDirectory = rootPath;
    supportAddress = "the publisher's support";
    // libxml2 wants its global state set up before several threads use it, so this happens before
    // a worker can exist.
    xmlInitParser();
}

// The order matters: errors are silenced and a stop is requested, then both threads are joined,
// and only then is the document they may be reading freed. It must not run on the worker thread,
// which cannot join itself.
PatcherEngine::~PatcherEngine() {
    reporting.store(false);
    stopRequested.store(true);
    std::lock_guard<std::mutex> lock(workerMutex_);
    if (worker_.joinable()) worker_.join();
    WaitForCopy();
    if (document) xmlFreeDoc(document);
    logFile.Close();
}

void PatcherEngine::VLog(const char* format, va_list args) {
    bool file = logFile.IsOpen();
    // Held through the sink's Write, so code that changes logSink under this mutex cannot take the
    // sink away in the middle of a call. The sink itself must not log through this engine, since
    // the mutex is not recursive.
    std::unique_lock<std::mutex> lock(logMutex);
    PatchLogSink* sink = logEnabled.load() ? logSink : nullptr;
    if (!sink) lock.unlock();
    if (!sink && !file) return;
    // Prefix and message share this buffer; anything past 1023 characters is cut off.
    char text[1024];
    snprintf(text, sizeof text, "Patcher: ");
    size_t used = strlen(text);
    vsnprintf(text + used, sizeof text - used, format, args);
    if (sink) sink->Write(text);
    if (lock.owns_lock()) lock.unlock();
    if (file) logFile.Write(text, false);
}

void PatcherEngine::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLog(format, args);
    va_end(args);
}

// Formats once so that the log and the client get the same text. The log line is written
// regardless; the callback depends on reporting, which CloseAuthorisationPass and the destructor
// turn off.
void PatcherEngine::Error(int code, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed as an argument, because a percent sign in the finished text must not be read as a
    // format again.
    Log("%s", text);
    if (reporting.load()) owner->OnError(code, text);
}

// The newest code and reason are stored on each call, but the log line and the callback come once
// per node.
void PatcherEngine::Refuse(PatchNode* node, int code, const std::string& reason) {
    node->refusedCode = code;
    node->refusedReason = reason;
    // A refused file must not count as pending, or the download sizes would never reach zero.
    node->needsUpdate = false;
    if (node->refusalReported) return;
    node->refusalReported = true;
    Log("Refused %s: %s\n", node->localPath.c_str(), reason.c_str());
    owner->OnRefused(code, node->localPath.c_str(), reason.c_str());
}

void PatcherEngine::WarnDownloadLimitOnce() {
    bool expected = false;
    // The exchange succeeds for one caller only, even when two threads reach the limit together.
    if (limitWarned.compare_exchange_strong(expected, true))
        Error(85, "Warning: Download Limit exceeded.  Please install any missing files from your CD.\n");
}

void PatcherEngine::WaitIdle(int sleepMs) const {
    while (IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
}

// Callers make sure that no operation is under way; a thread still running would be waited for
// here.
void PatcherEngine::StartWorker(int operation, const std::string& names, int flags) {
    std::lock_guard<std::mutex> lock(workerMutex_);
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the process.
    if (worker_.joinable()) worker_.join();
    // Set before the thread exists, so a caller that waits right after the start cannot mistake
    // the engine for idle.
    busy_.store(true);
    worker_ = std::thread([this, operation, names, flags] { RunOperation(operation, names, flags); });
}

namespace {

std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> list;
    PatchTextSplitter split(names);
    std::string name;
    while (split.Next(&name, ',', false)) {
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        // A name that was nothing but spaces is dropped, so a trailing comma names nothing.
        if (!name.empty()) list.push_back(name);
    }
    return list;
}

// The flag is a member pointer, so one walk serves both selected and forced. It ends at nodes that
// are not distributions.
void SetBelow(PatchNode* n, bool PatchNode::*flag, bool on) {
    if (n->kind != PatchNodeKind::Distribution) return;
    n->*flag = on;
    for (auto& c : n->children) SetBelow(c.get(), flag, on);
}

// Marks every distribution of that name, ignoring case, together with the distributions below it.
// False means that none matched or that there is no tree.
bool MarkNamed(PatchNode* n, const std::string& name, bool PatchNode::*flag, bool on) {
    if (!n || n->kind != PatchNodeKind::Distribution) return false;
    bool found = false;
    if (strcasecmp(n->name.c_str(), name.c_str()) == 0) {
        SetBelow(n, flag, on);
        found = true;
    }
    // The call stands on the right of |=, which does not short-circuit, so the search goes on
    // after a first match.
    for (auto& c : n->children) found |= MarkNamed(c.get(), name, flag, on);
    return found;
}

}  // namespace

// Applies the names that exist even when others do not, and returns false if one was missing. An
// empty list returns true.
bool PatcherEngine::SelectDistributions(const std::string& names, bool on) {
    bool all = true;
    for (const std::string& name : SplitNames(names)) all &= MarkNamed(tree.get(), name, &PatchNode::selected, on);
    return all;
}

// Replaces the previous choice; an empty string removes it. The flags live in the tree, so this
// must not run while another thread walks it.
void PatcherEngine::ForceNamed(const std::string& names) {
    std::vector<std::string> list = SplitNames(names);
    if (tree) SetBelow(tree.get(), &PatchNode::forced, false);
    // Follows the list and not the matches: an unknown name still sets namedOnly, with nothing
    // forced.
    namedOnly = !list.empty();
    for (const std::string& name : list) MarkNamed(tree.get(), name, &PatchNode::forced, true);
}

namespace {
// The engine whose operation this thread runs, if any.
thread_local const PatcherEngine* runningEngine = nullptr;
}  // namespace

bool PatcherEngine::OnWorkerThread() const { return runningEngine == this; }

void PatcherEngine::RunOperation(int operation, std::string names, int flags) {
    runningEngine = this;
    Log("Thread Start\n");
    // Operation 0 builds the tree anew, so there is nothing to mark yet.
    if (operation != 0) ForceNamed(names);
    switch (operation) {
    case 0:
        FetchManifest(names, flags);
        manifestRunning_.store(false);
        break;
    case 1: {
        // Files of the named distributions not yet examined in a scan are
        // examined first.
        if (CountFilesToUpdate((flags & ~patchwalk_CountUpdates) | patchwalk_SkipScanned) > 0) {
            owner->OnDownloadBegin();
            patchmanifest::Scan(this, patchmanifest::ScanKind::Scan, flags);
        }
        // Both branches end with downloadRunning_ cleared, DownloadRoutine doing so itself. Left
        // set, it would make StartDownload refuse from then on.
        if (!owner->IsCancelled())
            DownloadRoutine(names, flags);
        else
            downloadRunning_.store(false);
        break;
    }
    case 2:
        // Holds a mode only during this check and goes back to -1 afterwards.
        checkMode = lastCheckMode.load();
        patchmanifest::Scan(this, patchmanifest::ScanKind::Check, flags);
        checkMode = -1;
        break;
    case 3:
        Log("Begin Rescan Routine ---------------------------- *\n");
        patchmanifest::Scan(this, patchmanifest::ScanKind::Rescan, flags);
        Log("End Rescan Routine ---------------------------- *\n");
        break;
    case 4: patchmanifest::Scan(this, patchmanifest::ScanKind::Scan, flags); break;
    case 5: patchmanifest::ApplyDeletes(this); break;
    case 7: refreshResult.store(patchmanifest::RefreshFile(this, refreshPath, flags)); break;
    case 6: {
        // The named distributions (all without names) are marked to go, then deleted.
        std::vector<PatchNode*> marked;
        if (tree) {
            if (names.empty()) {
                patchmanifest::MarkDeleted(tree.get());
            } else {
                // Looks for the topmost forced distribution on each branch, hands it to
                // MarkDeleted and does not search below it.
                std::function<void(PatchNode*)> mark = [&](PatchNode* n) {
                    if (n->kind == PatchNodeKind::Distribution && n->forced) {
                        patchmanifest::MarkDeleted(n);
                        return;
                    }
                    for (auto& c : n->children) mark(c.get());
                };
                mark(tree.get());
            }
        }
        patchmanifest::ApplyDeletes(this);
        break;
    }
    }
    // The names hold for one operation; without this the next walk would still be limited to them.
    if (operation != 0) ForceNamed("");
    Log("Thread Finish\n");
    runningEngine = nullptr;
    // Must stay the last step: once it is false, waiting callers may replace the tree or start
    // another worker.
    busy_.store(false);
}

// Sorts the words three ways: PatchPatcher takes the next word as a target path, inetType: sets
// the connection type, and the rest is kept for the relaunch. Afterwards the running program is
// copied to the target, if one was given.
void PatcherEngine::ParseCommandLine() {
    for (size_t i = 0; i < commandWords.size(); i++) {
        const std::string& word = commandWords[i];
        if (strcasecmp(word.c_str(), "PatchPatcher") == 0) {
            // As the last word it has no path to go with it and is ignored.
            if (i + 1 >= commandWords.size()) continue;
            std::string target = commandWords[++i];
            // The path is confined like a manifest path: relative, inside the installation.
            std::string full;
            PatchPathFault fault = patchutil_ConfinePath(rootPath, target, &full);
            if (fault != PatchPathFault::None) {
                Error(patcher_ErrUnsafePath, "Refused PatchPatcher path %s: %s\n", target.c_str(),
                      patchutil_PathFaultText(fault));
                continue;
            }
            pendingCopyTo = full;
            continue;
        }
        size_t at = word.find("inetType:");
        // The prefix is 9 characters long and may stand anywhere in the word, so -inetType:2 also
        // selects type 2.
        if (at != std::string::npos && at + 9 < word.size()) {
            int type = atoi(word.c_str() + at + 9);
            // A number outside 0 to 3 changes nothing, but the word is still used up and not
            // passed on.
            if (type >= 0 && type <= 3) internetType.store(type);
            continue;
        }
        relaunchArguments.push_back(word);
    }
    commandWords.clear();  // a second connect does not append the words again
    if (!pendingCopyTo.empty() && !programPath.empty()) {
        std::error_code ec;
        std::string temp;
        int fd = patchutil_CreateTempBeside(pendingCopyTo, &temp);
        if (fd >= 0) {
            // Only the reserved name is needed, as copy_file opens the path by itself.
            close(fd);
            fs::copy_file(programPath, temp, fs::copy_options::overwrite_existing, ec);
            // The rename swaps the whole file in at once. On failure the temporary is removed and
            // the existing target stays as it was.
            if (ec || rename(temp.c_str(), pendingCopyTo.c_str()) != 0) unlink(temp.c_str());
        }
        pendingCopyTo.clear();
    }
}

// With patcher_FlagWait the result tells whether the manifest loaded; without it, true says
// nothing yet about success, which arrives through OnManifestLoaded.
bool PatcherEngine::Connect(const char* h, int p, const char* path, int flags) {
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        host = h ? h : "";
        port = p;
        manifestPath = path ? path : "";
    }
    ParseCommandLine();
    manifestLoaded.store(false);
    stopRequested.store(false);
    owner->SetCancelled(false);
    // The new settings are recorded by now, but a running operation is left alone and no second
    // one is started.
    if (manifestRunning_.load() || busy_.load()) return true;
    manifestRunning_.store(true);
    Log("Checking Old Handles...\n");
    // Only after the busy test, since a running worker would still be walking these nodes.
    tree.reset();
    Log("Creating Thread...\n");
    StartWorker(0, "", flags);
    Log("Done with Thread Creation Routine...\n");
    if (flags & patcher_FlagWait) {
        WaitIdle(10);
        return manifestLoaded.load();
    }
    return true;
}

// Parses on the calling thread and leaves building the tree to the worker.
bool PatcherEngine::OpenLocalManifest(const char* path, int flags) {
    if (busy_.load()) return false;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        // The empty host tells FetchManifest to skip the network and use the document parsed here.
        host.clear();
        port = 0;
        manifestPath = path ? path : "";
    }
    xmlDocPtr doc =
        path ? xmlReadFile(path, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING) : nullptr;
    if (!doc) {
        Error(patcher_ErrLocalManifest, "Error initializing patcher.\n");
        return false;
    }
    // The old document goes only once the new one has parsed, so a bad file does not cost the
    // loaded one.
    if (document) xmlFreeDoc(document);
    document = doc;
    ParseCommandLine();
    manifestLoaded.store(false);
    stopRequested.store(false);
    owner->SetCancelled(false);
    manifestRunning_.store(true);
    tree.reset();
    StartWorker(0, "", flags);
    if (flags & patcher_FlagWait) {
        WaitIdle(10);
        return manifestLoaded.load();
    }
    return true;
}

// Loads on the calling thread without a worker, so it refuses to run beside one. Offline is set
// for just the time of the load.
bool PatcherEngine::ReadManifest(const char* data, size_t size) {
    if (busy_.load() || downloadRunning_.load()) return false;
    if (!data || size == 0 || size > manifestLimit) {
        Error(patcher_ErrParseXml, "Error parsing xml file: %zu bytes.\n", size);
        return false;
    }
    xmlDocPtr doc = ParseMemory(std::string(data, size));
    if (!doc) {
        Error(patcher_ErrParseXml, "Error parsing xml file: %zu bytes.\n", size);
        return false;
    }
    if (document) xmlFreeDoc(document);
    document = doc;
    manifestLoaded.store(false);
    tree.reset();
    offline.store(true);
    bool loaded = LoadDocument(document);
    offline.store(false);
    // LoadDocument also returns true for a cancelled load, which leaves manifestLoaded false, so
    // both are tested.
    return loaded && manifestLoaded.load();
}

bool PatcherEngine::StartDownload(const char* names, int flags) {
    // A second download is refused, not queued, whereas another operation under way is waited for.
    if (!manifestLoaded.load() || downloadRunning_.load()) return false;
    WaitIdle(10);
    owner->SetCancelled(false);
    stopRequested.store(false);
    // Set before the worker starts, so a second call cannot slip in between.
    downloadRunning_.store(true);
    StartWorker(1, names ? names : "", flags);
    if (flags & patcher_FlagWait) WaitIdle(10);
    return true;
}

// The operation is a case number of RunOperation. The manifest test comes after the wait, so a
// load still in progress can finish and count.
bool PatcherEngine::StartScan(int operation, const char* names, int flags) {
    WaitIdle(10);
    if (!manifestLoaded.load()) return false;
    owner->SetCancelled(false);
    // A rescan looks at every file again, so the marks of earlier passes are removed unless the
    // caller asks to keep them.
    if (operation == 3 && !(flags & patchwalk_KeepExamined)) {
        ClearMark(patchmark_Examined);
        ClearMark(patchmark_Scanned);
    }
    StartWorker(operation, names ? names : "", flags);
    if (flags & patcher_FlagWait) WaitIdle(10);
    return true;
}

bool PatcherEngine::StartRefresh(const char* distribution, const char* localPath, int flags) {
    WaitIdle(10);
    if (!manifestLoaded.load() || !localPath || !*localPath) return false;
    owner->SetCancelled(false);
    stopRequested.store(false);
    // Set after the wait, because the worker reads this string without a lock.
    refreshPath = localPath;
    // Stays -1 until the worker has stored the outcome.
    refreshResult.store(-1);
    StartWorker(7, distribution ? distribution : "", flags);
    if (flags & patcher_FlagWait) WaitIdle(10);
    return true;
}

bool PatcherEngine::SetDistributionFolders(const std::string& names, const std::string& path) {
    WaitIdle(10);
    if (!tree || path.empty()) return false;
    std::vector<PatchNode*> found;
    // All names are resolved before anything changes, so one unknown name leaves every folder as
    // it was.
    for (const std::string& name : SplitNames(names)) {
        PatchNode* d = patchmanifest::FindDistribution(tree.get(), name);
        if (!d) return false;
        found.push_back(d);
    }
    std::string folder = path;
    // "/data/" becomes "/data", while "/" alone is kept.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st;
    // Creates the last level only, so the parent must exist. The stat catches a plain file of that
    // name, for which mkdir also reports EEXIST.
    if ((mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) || stat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        Error(patcher_ErrRootPath, "Could not generate path %s\n", folder.c_str());
        return false;
    }
    for (PatchNode* d : found) {
        d->folder = folder;
        // What earlier scans found applied to the old folder, so the files have to be examined
        // again at the new one.
        ForEachFile(d, [](PatchNode* f) {
            f->SetMark(patchmark_Examined, false);
            f->SetMark(patchmark_Scanned, false);
            f->needsUpdate = false;
        });
    }
    return StartScan(4, names.c_str(), patcher_FlagWait);
}

std::string PatcherEngine::DistributionFolder(const std::string& name) {
    WaitIdle(10);
    PatchNode* d = tree ? patchmanifest::FindDistribution(tree.get(), name) : nullptr;
    if (!d) return "";
    // The nearest folder wins, starting with the distribution's own and going up through its
    // parents; rootPath is the last resort.
    for (PatchNode* p = d; p; p = p->parent)
        if (p->kind == PatchNodeKind::Distribution && !p->folder.empty()) return p->folder;
    std::lock_guard<std::mutex> lock(settingsMutex);
    return rootPath;
}

// Only raises the flags and returns at once; the worker ends when it next tests them.
void PatcherEngine::Stop() {
    stopRequested.store(true);
    owner->SetCancelled(true);
}

// Tries the internet types one after another until one yields a document with the right root, then
// loads it. An empty host means that the document is already in place.
void PatcherEngine::FetchManifest(const std::string& names, int flags) {
    std::string h, path;
    int p;
    {
        // Copied so that the lock is not held during transfers and a new setting cannot change a
        // fetch halfway.
        std::lock_guard<std::mutex> lock(settingsMutex);
        h = host;
        p = port;
        path = manifestPath;
    }
    xmlDocPtr doc = nullptr;
    if (!h.empty()) {
        bool usable[4] = {true, true, true, true}, tried[4] = {};
        int configured = internetType.load();
        auto next = [&]() {
            for (int t = 0; t < 4; t++)
                if (usable[t] && !tried[t]) return t;
            for (int t = 0; t < 4; t++)
                if (!tried[t]) return t;
            return -1;
        };
        // The configured type goes first, then the untried ones from the lowest: with type 2
        // configured and failing, the order is 2, 0, 1, 3. After all four, -1 ends the loop.
        int type = configured >= 0 && configured <= 3 ? configured : next();
        bool auth = false, success = false, tooLarge = false;
        while (type >= 0) {
            if (stopRequested.load() || owner->IsCancelled()) break;
            Log("Memory Download Internet Type %d Begin...\n", type);
            internetType.store(type);
            tried[type] = true;
            std::string body;
            int status = 0;
            int r = DownloadToMemory(manifestLimit, h, p, path, true, &body, &status);
            Log("Memory Download of XML Operation Complete.\n");
            if (r == patcher_ErrStopped) break;
            if (r == 0 && !body.empty()) {
                Log("Verifying Download...\n");
                int reruns = 0;
                while (body.find(rerunMarker) != std::string::npos) {
                    // Allows five further fetches after the first; if the fifth still holds the
                    // marker, the counter reaches 6 and this type is given up.
                    if (++reruns > rerunLimit ||
                        DownloadToMemory(manifestLimit, h, p, path, true, &body, &status) != 0 || body.empty()) {
                        Error(patcher_ErrRerun,
                              "Error opening remote xml file.\nCould not access patcher update file.  Please verify "
                              "your network connection.  If the problem persists, please contact %s.\n",
                              supportAddress.c_str());
                        // An empty body skips the parsing below, so the type counts as failed and
                        // the next one is tried.
                        body.clear();
                        break;
                    }
                }
                if (!body.empty()) {
                    Log("Checking Memory, size of buffer is %d\n", (int)body.size());
                    xmlDocPtr d = ParseMemory(body);
                    if (IsManifestRoot(d)) {
                        Log("Memory Verification Start...\n");
                        doc = d;
                        success = true;
                    } else if (d) {
                        Log("Memory Download failed.  Trying file download...\n");
                        xmlFreeDoc(d);
                    } else if (body.find("Authorization Required") != std::string::npos) {
                        auth = true;
                    }
                }
            } else if (r == patcher_ErrAuthentication || status == 401) {
                auth = true;
            } else if (lastTooLarge.load()) {
                // Every type would fetch as much again: what is wrong is the manifest.
                tooLarge = true;
            }
            if (auth || tooLarge) break;
            if (success) {
                // The client hears of the type only when it differs from the configured one, so
                // that it can remember it.
                if (type != configured) owner->OnInternetType(type);
                Log("Memory Download Internet Type %d Successful.\n", type);
                break;
            }
            Log("Memory Download Internet Type %d Unsuccessful.\n", type);
            usable[type] = false;
            type = next();
        }
        if (!success) {
            if (auth) {
                Log("Authorization Required.\n");
                Error(patcher_ErrAuthentication, "Authentication failed for user.\n");
            } else if (tooLarge) {
                Log("Memory Download Operation Failed.\n");
                Error(patcher_ErrRead, "The patch manifest is larger than %d bytes.\n", (int)manifestLimit);
            } else if (!stopRequested.load()) {
                Log("Memory Download Operation Failed.\n");
                Error(patcher_ErrNoConnection, "Could not establish a valid connection.\n");
            }
            owner->OnManifestLoaded(false);
            return;
        }
        Log("Memory Download Successful.\n");
        // Reached only with a good replacement in hand; a failed fetch leaves the previous
        // document.
        if (document) xmlFreeDoc(document);
        document = doc;
    }
    Log("Contents valid; Continuing Initialization...\n");
    if (!LoadDocument(document)) {
        owner->OnManifestLoaded(false);
        return;
    }
    CreateRootFolder();
    if (rescanAfterLoad.load()) {
        Log("Begin Rescan Routine ---------------------------- *\n");
        patchmanifest::Scan(this, patchmanifest::ScanKind::Rescan, flags);
        Log("End Rescan Routine ---------------------------- *\n");
    }
    owner->OnManifestLoaded(manifestLoaded.load());
}

// Reads the product's attributes, then builds and evaluates the tree. The document stays with the
// caller. False means a wrong structure; a cancelled load returns true with manifestLoaded still
// false.
bool PatcherEngine::LoadDocument(xmlDocPtr doc) {
    Log(doc ? "m_xmlInfo is a valid pointer\n" : "m_xmlInfo is NULL\n");
    if (!IsManifestRoot(doc)) {
        Error(patcher_ErrWrongDocument, "Document of the wrong type, MosselPatcher expected\n");
        return false;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    // xmlGetProp returns an allocated copy or null, which is why each attribute here has a guarded
    // xmlFree.
    xmlChar* version = xmlGetProp(root, (const xmlChar*)"Version");
    manifestVersion = version ? atoi((const char*)version) : 0;
    if (version) xmlFree(version);
    Log("Checking XML for Product...\n");
    xmlNodePtr product = root->children;
    while (product && product->type != XML_ELEMENT_NODE) product = product->next;
    if (!product) {
        Error(patcher_ErrWrongDocument, "No Product element found\n");
        return false;
    }
    if (strcasecmp((const char*)product->name, "Product") != 0) {
        Error(patcher_ErrWrongDocument, "Outer node of the wrong type, Product expected\n");
        return false;
    }
    xmlChar* name = xmlGetProp(product, (const xmlChar*)"Name");
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        productName = name ? (const char*)name : "";
    }
    if (name) xmlFree(name);
    xmlChar* frozen = xmlGetProp(product, (const xmlChar*)"PatchFrozen");
    // "TRUE", "1" and "Yes" all count as frozen; any other text or a missing attribute does not.
    patchFrozen = frozen && (strcasecmp((const char*)frozen, "true") == 0 || strcmp((const char*)frozen, "1") == 0 ||
                             strcasecmp((const char*)frozen, "yes") == 0);
    if (frozen) xmlFree(frozen);
    xmlChar* bypass = xmlGetProp(product, (const xmlChar*)"PatchFrozenBypassList");
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        frozenBypassList = bypass ? (const char*)bypass : "";
    }
    if (bypass) xmlFree(bypass);
    owner->OnProductName(productName.c_str());
    Log("Checking XML for Root Paths...\n");
    {
        std::error_code ec;
        std::string here = fs::current_path(ec).string();
        std::lock_guard<std::mutex> lock(settingsMutex);
        recordedDirectory = here;
    }
    // Emptied before the build, so a second load does not carry over entries of the first.
    changeLists[0].clear();
    changeLists[1].clear();
    patchmanifest::Build(this, product);
    Evaluate(false);  // the first scan decides presence; a manifest read alone looks at nothing
    if (!owner->IsCancelled()) manifestLoaded.store(true);
    return true;
}

// Takes the sizes first, because the statistics, the disk check and the progress all rest on what
// was due before the first transfer.
void PatcherEngine::DownloadRoutine(const std::string& names, int flags) {
    owner->OnDownloadBegin();
    stopRequested.store(false);
    int64_t download = DownloadSizeLeft(flags), total = TotalSizeLeft(flags);
    // The counters hold 32 bits, so a total of 3000000000 bytes is stored as 2147483647.
    downloadTotal.store((int32_t)std::min<int64_t>(download, INT32_MAX));
    totalSize.store((int32_t)std::min<int64_t>(total, INT32_MAX));
    bytesReceived.store(0);
    bytesWritten.store(0);
    if (download != 0) owner->OnProgressBegin(100, patcher_ProgressOverall);
    stats.Reset(time(nullptr));
    stats.SetTotal(PatchStats::Download, downloadTotal.load());
    stats.SetTotal(PatchStats::Decompress, totalSize.load());
    auto clamp32 = [](int64_t v) { return (int32_t)std::min<int64_t>(v, INT32_MAX); };
    stats.SetTotal(PatchStats::Copy, clamp32(total));
    stats.SetTotal(PatchStats::Delta, clamp32(TotalSizeLeft(flags | 0x40000)));
    stats.SetTotal(PatchStats::Spare, clamp32(TotalSizeLeft(flags | 0x80000)));
    stats.SetTotal(PatchStats::Files, CountFilesToUpdate(flags | patchwalk_CountUpdates));
    std::string root;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        root = rootPath;
    }
    int64_t available = patchutil_FreeSpace(root);
    // Room for everything written, for the largest file twice over (its old
    // copy stays until the new one is in place) and a margin.
    int64_t needed = SaturatingAdd(SaturatingAdd(total, LargestNeed(flags)), 5000000);
    // Low space is only reported here; the download goes on unless the client cancels it.
    if (available < needed) {
        char text[256];
        snprintf(text, sizeof text,
                 "Not enough free disk space.  Space available is %d MB, space needed is %d MB.  Please free up %d "
                 "MB.\n",
                 (int)(available / 1000000), (int)(needed / 1000000), (int)((needed - available) / 1000000));
        owner->OnDiskSpaceLow(available, needed, text);
    }
    int updated = 0;
    patchmanifest::DownloadAll(this, &updated, flags);
    // Nothing left means done, so both bars are brought to 100 even where rounding or skipped
    // files left them short.
    if (DownloadSizeLeft(flags) == 0) {
        owner->OnProgress(100, patcher_ProgressFile);
        owner->OnProgress(100, patcher_ProgressOverall);
    }
    Log("Finished Downloading\n");
    CloseAuthorisationPass();
    // Called while downloadRunning_ is still set, so a StartDownload from inside this callback
    // returns false.
    if (!stopRequested.load() && !owner->IsCancelled()) owner->OnPatchComplete();
    downloadRunning_.store(false);
    Log("Resetting Scan Flags\n");
    // The files on disk have changed, so marks from before the download no longer describe them.
    ClearMark(patchmark_Examined);
    ClearMark(patchmark_Scanned);
    Evaluate();
}

// Sends one closing request for each distribution that names an authClosePath, and throws the
// answers away. It does nothing unless a transfer happened since the last pass.
void PatcherEngine::CloseAuthorisationPass() {
    if (!transferHappened.load() || !tree) return;
    // The stop flag is put aside so that the closing requests still go out after a stop, and their
    // failures are kept from the client.
    bool stopped = stopRequested.exchange(false);
    bool reported = reporting.exchange(false);
    std::function<void(PatchNode*)> visit = [&](PatchNode* n) {
        if (n->kind == PatchNodeKind::File) return;
        if (n->kind == PatchNodeKind::Distribution && !n->authClosePath.empty()) {
            std::string server, body;
            int port = 0;
            patchmanifest_ServerOf(this, n, &server, &port);
            DownloadToMemory(closeAnswerLimit, server, port, n->authClosePath, false, &body, nullptr);
        }
        for (auto& c : n->children) visit(c.get());
    };
    visit(tree.get());
    // Makes a second call harmless, as when TransferFailed has closed the pass before
    // DownloadRoutine gets there.
    transferHappened.store(false);
    reporting.store(reported);
    // Only ever sets the flag again; storing the old value would wipe out a stop that arrived
    // during the pass.
    if (stopped) stopRequested.store(true);
}

void PatcherEngine::ClearMark(int mark) {
    ForEachFile(tree.get(), [mark](PatchNode* f) { f->SetMark(mark, false); });
}

// Ends with no names chosen, not with an earlier choice restored.
void PatcherEngine::WithNamed(const std::string& names, const std::function<void()>& query) {
    ForceNamed(names);
    query();
    ForceNamed("");
}

namespace {

// The files of a query's walk, each once: by node through its mark, and by
// place, since two entries may name the same file. Deleted entries never
// take part; refused ones are never written, so no query sums them.
std::vector<PatchNode*> QueryFiles(PatcherEngine* engine, int flags, int extra, int mark) {
    // Each kind of query passes a mark of its own; marks left by its last run would hide files
    // from this one.
    engine->ClearMark(mark);
    std::vector<PatchNode*> files;
    std::set<std::string> places;
    for (PatchNode* f : patchmanifest::WalkFiles(engine, flags, extra)) {
        if (f->deletedAtLoad || f->Marked(mark)) continue;
        f->SetMark(mark);
        if (places.insert(patchmanifest::FileKey(engine, f)).second) files.push_back(f);
    }
    return files;
}

// A chosenDelta below zero stands for the whole file; otherwise it is an index into deltas.
int64_t FileDownloadSize(const PatchNode* f) {
    return f->chosenDelta >= 0 ? f->deltas[(size_t)f->chosenDelta].downloadSize : f->downloadSize;
}

bool StillToExamine(const PatchNode* f, int flags) {
    if ((flags & patchwalk_SkipScanned) && f->Marked(patchmark_Scanned)) return false;
    if ((flags & patchwalk_SkipExamined) && f->Marked(patchmark_Examined)) return false;
    return true;
}

}  // namespace

// The count has two meanings: with patchwalk_CountUpdates the files that need an update, without
// it those still to be examined under the skip flags.
int PatcherEngine::CountFilesToUpdate(int flags) {
    int n = 0;
    for (PatchNode* f : QueryFiles(this, flags, 0, patchmark_Counted)) {
        if (flags & patchwalk_CountUpdates)
            n += f->needsUpdate && !f->refusedCode;
        else
            n += StillToExamine(f, flags);
    }
    return n;
}

int64_t PatcherEngine::UncheckedSize(int flags) {
    int64_t n = 0;
    // A negative size counts as zero, so it cannot lower the sum.
    for (PatchNode* f : QueryFiles(this, flags, 0, patchmark_Counted))
        if (!f->refusedCode && StillToExamine(f, flags)) n = SaturatingAdd(n, std::max<int64_t>(f->totalSize, 0));
    return n;
}

int64_t PatcherEngine::DownloadSizeLeft(int flags) {
    int64_t n = 0;
    for (PatchNode* f : QueryFiles(this, flags, patchwalk_LimitQuery, patchmark_DownloadSized))
        if (f->needsUpdate && !f->refusedCode) n = SaturatingAdd(n, FileDownloadSize(f));
    return n;
}

// 0x40000 sums only what deltas make, 0x800 leaves out files sent
// uncompressed, 0x80000 sums nothing.
int64_t PatcherEngine::TotalSizeLeft(int flags) {
    int64_t n = 0;
    if (flags & 0x80000) return 0;
    for (PatchNode* f : QueryFiles(this, flags, patchwalk_LimitQuery, patchmark_TotalSized)) {
        if (!f->needsUpdate || f->refusedCode) continue;
        if ((flags & 0x800) && !f->compressed) continue;
        if (f->chosenDelta >= 0)
            n = SaturatingAdd(n, f->deltas[(size_t)f->chosenDelta].totalSize);
        else if (!(flags & 0x40000))
            n = SaturatingAdd(n, f->totalSize);
    }
    return n;
}

int64_t PatcherEngine::LargestNeed(int flags) {
    int64_t largest = 0;
    std::set<PatchNode*> seen;
    for (PatchNode* f : patchmanifest::WalkFiles(this, flags, patchwalk_LimitQuery)) {
        if (f->deletedAtLoad || f->refusedCode || !seen.insert(f).second) continue;
        // A 40 MB file with a 10 MB download needs 50 MB; one that is already current counts its
        // 40 MB alone.
        int64_t need = f->needsUpdate ? SaturatingAdd(f->totalSize, FileDownloadSize(f)) : f->totalSize;
        largest = std::max(largest, need);
    }
    return largest;
}

void PatcherEngine::ExamineUnscanned(int flags) {
    std::set<std::string> places;
    for (PatchNode* f : patchmanifest::WalkFiles(this, flags)) {
        if (f->deletedAtLoad || f->Marked(patchmark_Scanned)) continue;
        if (places.insert(patchmanifest::FileKey(this, f)).second) {
            patchmanifest::Examine(this, f);
        } else {
            // A second entry for a place already seen is settled without an update, so the same
            // file is not fetched twice.
            f->SetMark(patchmark_Examined);
            f->needsUpdate = false;
        }
        f->SetMark(patchmark_Scanned);
    }
    Evaluate();
}

bool PatcherEngine::UpdateTimeEstimate() {
    int64_t now = clockSeconds(), finish = 0;
    // With now at 1000, finish times from 1000 to 4600 are accepted.
    auto within = [&] { return finish >= now && finish <= now + 3600; };
    // An estimate outside the coming hour is asked for once more, then dropped.
    bool have = stats.Estimate(now, &finish) && (within() || (stats.Estimate(now, &finish) && within()));
    if (have) owner->OnTimeEstimate(finish, finish - now);
    return have;
}

void PatcherEngine::ReportOverallProgress() {
    int64_t total = downloadTotal.load(), received = bytesReceived.load();
    // Nothing to download is a finished download.
    int percent = total > 0 ? (int)std::clamp<int64_t>(received * 100 / total, 0, 100) : 100;
    owner->OnProgress(percent, patcher_ProgressOverall);
}

// The count stops at the total, so extra steps cannot pass 100. Three files give 33, 66 and 100,
// and a scan of none reports 100.
void PatcherEngine::StepScanProgress() {
    int total = scanTotal.load();
    int count = scanCount.load();
    if (count < total) scanCount.store(++count);
    owner->OnProgress(total > 0 ? count * 100 / total : 100, patcher_ProgressScan);
}

void PatcherEngine::TransferFailed() {
    // The tree is the worker's: a transfer the client runs by itself
    // between operations has no pass of its own.
    if (OnWorkerThread()) CloseAuthorisationPass();
    owner->OnStopped();
    owner->SetCancelled(true);
}

bool PatcherEngine::CreateRootFolder() {
    std::string root;
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        root = rootPath;
    }
    // No root path means there is nothing to create, which counts as success.
    if (root.empty()) return true;
    std::error_code ec;
    fs::create_directories(root, ec);
    // This test decides, not the error from create_directories, so a folder that already exists is
    // accepted.
    if (fs::is_directory(root, ec)) return true;
    Error(patcher_ErrRootPath, "Could not generate path %s\n", root.c_str());
    return false;
}
