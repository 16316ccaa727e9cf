// The developer test screen: one window with every kind of the toolkit,
// opened instead of the front end when ORU_DEV_UI_TEST_SCREEN is set (players
// never see it). It writes each notification it hears on standard error, one
// line each, so that a test driving the real program with X input can check
// them:
//
//   ui <window id> <notification> <value>
//
// On opening it writes "ui <id> at <x> <y> <width> <height>" (screen
// coordinates) for every window a test needs to aim at, then "ui screen
// ready". Notifications: button (0), check (the state), radio (the state),
// edit (the committed text), scroll (the position), list (the selection),
// combo (the selection), menu (the chosen value), slider (the position),
// show (1 when a tab page is shown) and page (a command relayed to a tab
// page). While a combo box's drop-down list is open it writes "ui <id>
// dropdown <x> <y> <width> <height> <rows>" once.
#pragma once

// Ids of the screen's windows.
enum : int {
    RWINTEST_PANEL = 900,
    RWINTEST_BUTTON = 1,
    RWINTEST_CHECK = 2,
    RWINTEST_RADIO_A = 3,
    RWINTEST_RADIO_B = 4,
    RWINTEST_EDIT = 5,
    RWINTEST_SCROLL = 6,
    RWINTEST_LIST = 7,
    RWINTEST_COMBO = 8,
    RWINTEST_MENU_BUTTON = 9,
    RWINTEST_SLIDER = 10,
    RWINTEST_TABS = 11,
    RWINTEST_MENU = 12,
    RWINTEST_LABEL = 13,
    RWINTEST_PAGE_FIRST = 111,
    RWINTEST_PAGE_SECOND = 112,
};

// 1 when the environment asks for the test screen.
int rwintest_Requested(void);
// Builds the screen under the root; 0 when the toolkit has no root or a
// window could not be made.
int rwintest_Open(void);
// Opens the screen when asked for; 1 when it is open.
int rwintest_OpenIfRequested(void);
void rwintest_Close(void);
