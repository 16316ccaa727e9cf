// The main menu screen, least form (see mainmenu.h).
#include "game/frontend/mainmenu.h"

int64_t mainmenu_ScreenProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return rwin_DefWindowProc(window, message, a, b);
}
