// Lobby icons and the staging room's services, least form: the icon lists are made and freed; the staging room has no windows yet.
#pragma once
#include <cstdint>

int lobby_CreateIcons(void);
void lobby_FreeIcons(void);
int lobby_IconsCreated(void);
