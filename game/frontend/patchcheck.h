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
