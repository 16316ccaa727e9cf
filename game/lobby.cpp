// Lobby icons and the staging room's services, least form: the icon lists are made and freed; the staging room has no windows yet.
#include "game/lobby.h"

namespace {
struct LobbyData {
    int iconsCreated;
};
LobbyData lobby;
}  // namespace

int lobby_CreateIcons(void) {
    lobby.iconsCreated = 1;
    return 1;
}
void lobby_FreeIcons(void) { lobby.iconsCreated = 0; }
int lobby_IconsCreated(void) { return lobby.iconsCreated; }
