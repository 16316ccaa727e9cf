#include "tools/toolrun/toolrun.h"

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstring>

#include "game/play/bmsload.h"
#include "game/play/gameloop.h"
#include "game/play/missionsetup.h"
#include "shared/core/error.h"

namespace {
const char* toolName = "tool";

int ShowOnStderr(const char* message, const char* caption, int, uint32_t) {
    fprintf(stderr, "%s: %s%s%s\n", toolName, caption ? caption : "", caption ? ": " : "", message ? message : "");
    return 1;
}

uint32_t StoppedClock(void) { return 0; }  // no ticks run while the mission loads
}  // namespace

std::string toolrun_ExeFolder(void) {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string s = path;
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

void toolrun_StartReports(const char* tool) {
    toolName = tool;
    error_Init(ShowOnStderr, nullptr, nullptr, ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, tool);
}

void toolrun_SplitPath(const std::string& path, std::string* folder, std::string* name) {
    size_t slash = path.find_last_of("/\\");
    *folder = slash == std::string::npos ? "." : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool toolrun_StartMission(const std::string& path, int32_t missionType, uint32_t seed, int32_t speed) {
    std::string folder, name;
    toolrun_SplitPath(path, &folder, &name);
    MissionSetup setup;
    memset(&setup, 0, sizeof setup);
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
    if (gameloop_GetState() != MAIN_STATE_MISSION) {
        fprintf(stderr, "%s: the mission %s did not start\n", toolName, name);
        return false;
    }
    return true;
}
