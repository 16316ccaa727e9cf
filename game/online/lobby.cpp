// Lobby icons and the staging room's services, least form: the icon lists are made and freed; the staging room has no windows yet.
#include "game/online/lobby.h"

#include "game/online/imports.h"
#include "game/play/imports.h"  // the main states
#include "game/ui/rwin.h"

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

void lobby_AddChatLine(const char* text, int lineKind) {
    rwin_SendMessage(rwin_FindWindowByGlobalID(124), 102, 127, (int64_t)(intptr_t)text);
}

void lobby_RefreshSlotLine(RWin* window, int controlId) {}

void lobby_StartLoading(void) { onlineimports_Get()->requestState(MAIN_STATE_LOADMISSION); }
