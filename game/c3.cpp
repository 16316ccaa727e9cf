// The interface controller, least form: it starts and stops with its portrait scene, counts its ticks and mission starts, resets its cursor mode; no key is taken yet, so every key goes on to the toolkit.
#include "game/c3.h"

namespace {
struct C3Data {
    int initialised;
    int portraitScene;
    int updates;
    int missions;
    int cursorMode;
    int active;
};
C3Data c3;
}  // namespace

int c3_Init(void) {
    c3 = {};
    c3.initialised = 1;
    c3.active = 1;
    return 1;
}
void c3_Shutdown(void) { c3 = {}; }
int c3_InitPortraitScene(void) {
    c3.portraitScene = 1;
    return 1;
}
void c3_ShutdownPortraitScene(void) { c3.portraitScene = 0; }
void c3_Update(void) { c3.updates++; }
void c3_BeginMission(void) { c3.missions++; }
void c3_ResetCursorMode(void) { c3.cursorMode = 0; }
void c3_OnActivateApp(int active) { c3.active = active != 0; }
int c3_HandleKeyDown(uint32_t key, uint32_t flags) { return 0; }
int c3_HandleKeyUp(uint32_t key, uint32_t flags) { return 0; }
int c3_HandleSysKeyDown(uint32_t key, uint32_t flags) { return 0; }
int c3_HandleSysChar(uint32_t key, uint32_t flags) { return 0; }
void c3_StartNextMusicTrack(void) {}
int c3_GetUpdateCount(void) { return c3.updates; }
int c3_GetMissionCount(void) { return c3.missions; }
