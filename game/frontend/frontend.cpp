// The front end, least form (see frontend.h).
#include "game/frontend/frontend.h"

#include <cstring>

#include "game/program/services.h"
#include "shared/core/text.h"

namespace {
FrontEndData frontend;
}  // namespace

int frontend_Init(void) {
    memset(&frontend, 0, sizeof(frontend));
    frontend.initialised = 1;
    return 1;
}

void frontend_Shutdown(void) { memset(&frontend, 0, sizeof(frontend)); }

void frontend_Enable(void) {
    frontend.enabled = 1;
    frontend.enableCount++;
}

void frontend_Leave(void) { frontend.enabled = 0; }

void frontend_Update(void) {
    if (frontend.enabled) frontend.updates++;
}

int frontend_HandleKeyDown(uint32_t key, uint32_t flags) { return 0; }
int frontend_HandleChar(uint32_t character) { return 0; }
int frontend_GetCurrentScreen(void) { return frontend.currentScreen; }

void frontend_ShowLoadingScreen(int show) {
    frontend.loadingShown = show != 0;
    frontend.loadingStep = 0;
    frontend.reachedSteps = 0;
}

void frontend_SetLoadingStep(int step) {
    if (!frontend.loadingShown || step == 0) {
        frontend.loadingStep++;
        return;
    }
    // Steps are marked once; steps beyond 63 are never marked, so they draw each time.
    if (step > 0 && step < 64) {
        uint64_t bit = (uint64_t)1 << step;
        if (frontend.reachedSteps & bit) return;
        frontend.reachedSteps |= bit;
    }
    frontend.loadingStep = step;
    if (step < 31) main_Render();
}

void frontend_LoadingHeartbeat(int reset) {
    if (reset) {
        frontend.heartbeats = 0;
        return;
    }
    if (++frontend.heartbeats % 10 == 0) main_PumpFrame();
}

const FrontEndData* frontend_GetData(void) { return &frontend; }

void frontend_ShowScreen(int screen) { frontend.currentScreen = screen; }

const char* frontend_GetMissionTypeName(int index) {
    static const char* const fallbacks[] = {"Campaign", "Single Player", "Multiplayer", "Unknown"};
    if (index < 0 || index > 2) return text_GetTextOr(TEXT_MISSION_TYPE_OTHER_ID, fallbacks[3]);
    return text_GetTextOr(TEXT_MISSION_TYPE_FIRST_ID + index, fallbacks[index]);
}

void frontend_JoinSucceeded(void) {
    frontend.pendingAction = 0;
    frontend.lastActionResult = 1;
}

void frontend_JoinFailed(void) {
    frontend.pendingAction = 0;
    frontend.lastActionResult = 0;
}

void frontend_AbortTarnAction(void) { frontend.pendingAction = 0; }
void frontend_RefreshTextTable(void) {}
void frontend_RefreshLoadingTips(void) {}

void frontend_SetOnlineMode(int mode) { frontend.onlineMode = mode; }
void frontend_RequestPatchCheck(void) { frontend.patchCheckPending = 1; }
int frontend_IsPatchCheckPending(void) { return frontend.patchCheckPending; }
