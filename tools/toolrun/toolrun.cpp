/*
 * Gives the command-line tools their error reports and a way to start a mission by hand. Paths
 * kept by toolrun_KeepGivenPath form one list of pairs, which reports and the failure message use
 * to turn absolute paths back into the words the user typed. toolrun_StartMission only fills a
 * setup; toolrun_StartSetup does the start for both entry points by stepping the main states
 * itself. toolrun_StartReports comes first, since messages carry the name "tool" until it has run.
 */
#include "tools/toolrun/toolrun.h"

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "game/play/bmsload.h"
#include "game/play/gameloop.h"
#include "game/play/missionsetup.h"
#include "shared/core/error.h"

namespace {
const char* toolName = "tool";

// The paths given on the command line: (absolute, as given).
std::vector<std::pair<std::string, std::string>>& GivenPaths(void) {
    static std::vector<std::pair<std::string, std::string>> paths;
    return paths;
}

// The text with every kept absolute path written as it was given.
std::string AsGivenIn(std::string text) {
    // The search resumes behind the inserted text, so a replacement is not matched again for the
    // same pair. A kept absolute path holds at least a slash and one character, so the search text
    // is never empty.
    for (const auto& [absolute, given] : GivenPaths())
        for (size_t at = text.find(absolute); at != std::string::npos; at = text.find(absolute, at + given.size()))
            text.replace(at, absolute.size(), given);
    return text;
}

int ShowOnStderr(const char* message, const char* caption, int, uint32_t) {
    std::string text = AsGivenIn(message ? message : "");
    fprintf(stderr, "%s: %s%s%s\n", toolName, caption ? caption : "", caption ? ": " : "", text.c_str());
    return 1;
}

uint32_t StoppedClock(void) { return 0; }  // no ticks run while the mission loads
}  // namespace

std::string toolrun_ExeFolder(void) {
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is held back for it.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string s = path;
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

void toolrun_StartReports(const char* tool) {
    // Only the pointer is kept, so the string must outlive every later report; a literal does.
    toolName = tool;
    error_Init(ShowOnStderr, nullptr, nullptr, ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, tool);
}

void toolrun_KeepGivenPath(std::string* path) {
    if (path->empty() || (*path)[0] == '/') return;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return;
    // The paths are joined without tidying: "../a" in /x/y becomes "/x/y/../a", and later lookups
    // match exactly that text.
    std::string absolute = std::string(cwd) + "/" + *path;
    GivenPaths().emplace_back(absolute, *path);
    *path = absolute;
}

// The result points into the kept list or into path itself, so use it before either one changes.
const char* toolrun_AsGiven(const std::string& path) {
    for (const auto& [absolute, given] : GivenPaths())
        if (absolute == path) return given.c_str();
    return path.c_str();
}

void toolrun_SplitPath(const std::string& path, std::string* folder, std::string* name) {
    size_t slash = path.find_last_of("/\\");
    *folder = slash == std::string::npos ? "." : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool toolrun_StartMission(const std::string& path, int32_t missionType, uint32_t seed, int32_t speed) {
    // The folder keeps its separator as given (none for a bare name), so that
    // the map reader names the file in its reports as it was named here.
    size_t slash = path.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    MissionSetup setup;
    memset(&setup, 0, sizeof setup);
    // A name as long as the field is refused too, because the copy below includes the terminator.
    if (name.size() >= sizeof setup.fileName) {
        fprintf(stderr, "%s: the file name %s is too long for a mission\n", toolName, name.c_str());
        return false;
    }
    memcpy(setup.fileName, name.c_str(), name.size() + 1);
    bmsload_SetMapFolder(folder.c_str());  // the tool's own folder; the setup names none
    setup.missiontype = missionType;
    setup.seed = seed;
    setup.gameSpeed = speed;
    setup.expFactor = 1.0f;
    setup.hitPointScale = 1.0f;
    return toolrun_StartSetup(setup, path.c_str());
}

bool toolrun_StartSetup(const MissionSetup& setup, const char* name) {
    missionsetup_Set(&setup);
    gameloop_SetClock(StoppedClock);
    gameloop_StartClock();
    gameloop_SetState(MAIN_STATE_FRONTEND);
    gameloop_RequestState(MAIN_STATE_LOADMISSION);
    gameloop_UpdateState();
    gameloop_UpdateState();
    // The state reached is the only test of success; the two updates report nothing here.
    if (gameloop_GetState() != MAIN_STATE_MISSION) {
        fprintf(stderr, "%s: the mission %s did not start\n", toolName, AsGivenIn(name).c_str());
        return false;
    }
    return true;
}
