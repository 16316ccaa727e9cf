// The interface controller, least form: it starts and stops with its portrait scene, counts its ticks and mission starts, resets its cursor mode; no key is taken yet, so every key goes on to the toolkit.
#pragma once
#include <cstdint>

int c3_Init(void);
void c3_Shutdown(void);
int c3_InitPortraitScene(void);
void c3_ShutdownPortraitScene(void);
void c3_Update(void);
void c3_BeginMission(void);
void c3_ResetCursorMode(void);
void c3_OnActivateApp(int active);
int c3_HandleKeyDown(uint32_t key, uint32_t flags);    // nonzero when taken
int c3_HandleKeyUp(uint32_t key, uint32_t flags);
int c3_HandleSysKeyDown(uint32_t key, uint32_t flags);
int c3_HandleSysChar(uint32_t key, uint32_t flags);
void c3_StartNextMusicTrack(void);
int c3_GetUpdateCount(void);
int c3_GetMissionCount(void);
