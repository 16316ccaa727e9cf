// The main menu, screen slot 1 of the front end: a 400 x 600 panel at the
// left edge of the front-end root window with the game logo on top and seven
// buttons below it (single player, online play, network play on the local
// network, options, the intro movie, the credits and quit).
//
// Buttons do nothing while a main-state change or a deferred patch check is
// pending or while the options window is open. The first showing after
// start-up puts the buttons in place; every later showing slides them in
// from the left, one after the other.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// The screen's children and the button panel's buttons.
enum : int { MAINMENU_LOGO_PANEL = 1, MAINMENU_BUTTON_PANEL = 2 };
enum : int {
    MAINMENU_QUIT = 5,
    MAINMENU_SINGLE_PLAYER = 9,
    MAINMENU_OPTIONS = 11,
    MAINMENU_CREDITS = 12,
    MAINMENU_INTRO = 22,
    MAINMENU_ONLINE = 65,
    MAINMENU_NETWORK = 66,
};
constexpr int MAINMENU_SLIDE_TICKS = 25;
constexpr int MAINMENU_SLIDE_STAGGER = 10;

int64_t mainmenu_ScreenProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t mainmenu_LogoPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t mainmenu_ButtonPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Forgets that the menu was shown, as a fresh process (tests that build the
// menu more than once).
void mainmenu_ResetForTest(void);
