// Lobby icons and the staging room's services, least form: the icon lists are made and freed; the staging room has no windows yet.
#pragma once
#include <cstdint>

#include "game/online/services.h"  // lobby_AddChatLine

int lobby_CreateIcons(void);
void lobby_FreeIcons(void);
int lobby_IconsCreated(void);
// Refreshes a staging-room slot line (window 130, control 1300 + slot).
void lobby_RefreshSlotLine(struct RWin* window, int controlId);
// The game start has arrived: requests the loading of the mission.
void lobby_StartLoading(void);
