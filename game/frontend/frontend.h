// The front end, least form: it starts and stops, is entered and left, counts
// its ticks and answers its key and character hooks (taking nothing), so the
// program reaches and stays in its front-end state. The menu screens, the
// loading screen and the mission lists are not built yet.
#pragma once
#include <cstdint>

#include "game/frontend/services.h"  // the loading screen, screens and joins

struct FrontEndData {
    int32_t initialised;
    int32_t enabled;  // the front end is entered
    int32_t currentScreen;
    int32_t enableCount;
    int32_t updates;
    int32_t loadingShown;
    int32_t loadingStep;
    int32_t heartbeats;
    uint64_t reachedSteps;
    int32_t pendingAction;  // an online action waiting for its result
    int32_t lastActionResult;
    int32_t onlineMode;         // 1 the online service, 0 the local network
    int32_t patchCheckPending;  // the next tick starts the patch check
};

int frontend_Init(void);
void frontend_Shutdown(void);
void frontend_Enable(void);
void frontend_Leave(void);
void frontend_Update(void);
int frontend_HandleKeyDown(uint32_t key, uint32_t flags);  // 0: the key goes on to the toolkit
int frontend_HandleChar(uint32_t character);               // the character hook; 0: not taken
const FrontEndData* frontend_GetData(void);
// The list text of a mission type index: texts 61 to 63, text 64 for other values.
const char* frontend_GetMissionTypeName(int index);
// Read the front end's text entries again after the text table was loaded.
void frontend_RefreshTextTable(void);
void frontend_RefreshLoadingTips(void);
// The main menu's choice of online play and the patch check it leaves to the next tick.
void frontend_SetOnlineMode(int mode);
void frontend_RequestPatchCheck(void);
int frontend_IsPatchCheckPending(void);
