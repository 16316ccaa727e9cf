// Lobby icons and the staging room's services, least form: the icon lists are made and freed; the staging room has no windows yet.
#pragma once
#include <cstdint>

// Adds the text to the staging room's chat window (window 124, message 102 with 127).
void lobby_AddChatLine(const char* text, int lineKind);

int lobby_CreateIcons(void);
void lobby_FreeIcons(void);
int lobby_IconsCreated(void);
// Refreshes a staging-room slot line (window 130, control 1300 + slot).
void lobby_RefreshSlotLine(struct RWin* window, int controlId);
// The game start has arrived: requests the loading of the mission.
void lobby_StartLoading(void);
