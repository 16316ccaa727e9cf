// The game's update check: connects to the patch server named in the
// settings, asks the player whether to download when files are out of date,
// downloads, and relaunches the game when a patch was applied. Everything
// visible happens on the game's thread inside patch_CheckForUpdate, which
// keeps the frame loop turning while the patch library works on its own
// threads; the library's notifications only record values.
//
// Settings (the registry): "PatchServer" (host; empty or missing: no check),
// "PatchPort" (7060 when missing), "PatchManifest" (the manifest's path).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : int {
    PATCHCHECK_UNDECIDED = 0,  // result while the check runs
    PATCHCHECK_RAN = 1,        // the check ran to its end
    PATCHCHECK_DECLINED = 2,   // declined, cancelled or failed
};
constexpr int PATCHCHECK_DEFAULT_PORT = 7060;

// What the check shows and how it waits; the defaults use the window
// toolkit and the front end's frame pump. A box's answer arrives through
// the callback (1000 OK, 1002 yes, 1003 no, 6 cancel).
struct PatchCheckHooks {
    void* (*showBox)(const char* text, int buttonSet, void (*answer)(int32_t));
    void (*closeBox)(void* box);
    int (*pumpFrame)(void);  // 0 when the game shuts down
    long (*startProgram)(const std::string& program, const std::vector<std::string>& args, const std::string& folder);
    void (*quit)(void);
    // The resource archives are closed while files are replaced and opened
    // again when the game goes on without a relaunch.
    void (*closeArchives)(void);
    void (*reopenArchives)(void);
    // The change log, waited for (defaults to its window, or an OK box
    // without the toolkit).
    void (*showChangeLog)(const char* text);
};
// Takes the given entries; null entries keep the defaults; null restores all.
void patchcheck_SetHooks(const PatchCheckHooks* hooks);

// Runs the check; returns the result (PATCHCHECK_*), also kept for
// patchcheck_GetResult. showLog 0 shows the change note when nothing needs
// updating.
int patch_CheckForUpdate(int showLog);
int patchcheck_GetResult(void);
// "%.2f" megabytes of a download size, as the question shows it.
std::string patchcheck_SizeText(int64_t bytes);

// The change log's text from the bytes of "changelog.txt": its first 64 KB,
// up to a zero byte (the log travels on as text).
std::string patchcheck_ChangeLogFromBytes(const char* bytes, size_t length);
// The log's rows as its window lists them: each paragraph (a line; a CR
// before its LF is dropped) wrapped to width in the interface's font slot,
// an empty paragraph an empty row. The row count.
int patchcheck_ChangeLogRows(const char* text, int fontSlot, int width, void (*row)(const char* line, void* context),
                             void* context);

// The download window's backdrop (rwin_FindWindowByGlobalID) and the
// colours of its bars when their pictures are missing.
constexpr int PATCHCHECK_DOWNLOAD_GLOBAL_ID = 7060;
constexpr int PATCHCHECK_CHANGELOG_GLOBAL_ID = 7061;  // the change log's backdrop
constexpr uint32_t PATCHCHECK_OVERALL_BAR_COLOUR = 0xff2060d0, PATCHCHECK_FILE_BAR_COLOUR = 0xff20b040;

// Marks a download under way; left behind when one did not end.
constexpr const char* PATCHCHECK_MARKER = "tlm/Patch.hlf";

// What the download window shows, from the running check's last reports.
struct PatchCheckProgress {
    int downloading = 0;  // the download runs (the window is up)
    int filePercent = 0, overallPercent = 0;
    int64_t secondsLeft = 0, finishTime = 0, bytesLeft = 0, bytesPerSecond = 0;
    std::string status;     // the label of the file's stage and its name
    std::string remaining;  // the label and the size left
    std::string rate;       // "cps: " and the rate's size text; empty before a rate
    std::string timeLeft;   // a clock; empty without an estimate
    std::string finishAt;   // a clock with day half; empty without an estimate
};
// Fills out while a check runs; 0 when none does.
int patchcheck_GetProgress(PatchCheckProgress* out);
// The text id of the stage label for a file event kind.
int patchcheck_StatusLabel(int fileKind);
// The front end's per-tick completion of its update action: -1 while the
// check is undecided, 1 when it ran to its end, 0 when it was declined,
// cancelled or failed.
int patchcheck_ActionCompletion(void);
