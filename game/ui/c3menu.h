// The menu bar, the escape menu and the interface's confirmations.
//
// The menu bar is the thin HUD strip (slot 9 of the HUD) with the mission
// clock, the plat, rescue and unit counters, a check box per HUD window, the
// escape menu's button and the HUD lock. The escape menu is a mission's pause
// menu; in a single-player game it pauses the game behind the dimmer. The
// confirmations (concede, quit, leave the mission) are toolkit message boxes
// under the interface's root that answer through the c3_On*Answer functions.
//
// The save, load and options windows belong to the front end: whoever fills
// the program's import tables hands their openers over (c3_SetMenuWindows);
// without them those buttons do nothing.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// The menu bar's children.
enum : int {
    C3_MENU_MINIMAP = 3,  // check boxes 3-10 toggle HUD slots 1-8
    C3_MENU_HEROPANEL = 4,
    C3_MENU_CHAT = 5,
    C3_MENU_STATS = 6,
    C3_MENU_PORTRAIT = 7,
    C3_MENU_BUTTONPAD = 8,
    C3_MENU_QUESTLOG = 9,
    C3_MENU_ALLIANCE = 10,
    C3_MENU_OPTIONS = 11,
    C3_MENU_PLAT_LABEL = 12,
    C3_MENU_CLOCK_ICON = 13,
    C3_MENU_UNIT_LABEL = 14,
    C3_MENU_CLOCK_LABEL = 15,
    C3_MENU_PLAT_ICON = 16,
    C3_MENU_UNIT_ICON = 18,
    C3_MENU_RESCUE_ICON = 19,
    C3_MENU_RESCUE_LABEL = 20,
    C3_MENU_LOCK = 21,
};
constexpr int C3_MENU_BAR_HEIGHT = 20;
constexpr uint32_t C3_MENU_BAR_BACKGROUND = 0x80000000u;
constexpr uint32_t C3_MENU_GREY = 0xFFC8C8C8u;
constexpr uint32_t C3_MENU_YELLOW = 0xFFFFFF00u;
constexpr uint32_t C3_MENU_RED = 0xFFFF0000u;
constexpr int C3_CLOCK_WARNING_FRAMES = 12000;  // 4 minutes of 50 frames a second
// A menu-bar button's attention: the check box's pulse-while-unchecked
// style bit. The bar's strip pictures have no pulse of their own, so the bar
// draws a pulsing outline round an unchecked button that carries it.
constexpr uint32_t C3_MENU_ATTENTION = 0x8u;

// The escape menu's children.
enum : int {
    C3_ESC_LEAVE = 1,  // leave the mission (popup kind 2)
    C3_ESC_QUIT = 2,   // leave the program (popup kind 3)
    C3_ESC_OPTIONS = 3,
    C3_ESC_SAVE = 4,
    C3_ESC_LOAD = 5,
    C3_ESC_RESUME = 9,
    C3_ESC_CONCEDE = 16,
    C3_ESC_LEAVE_CONFIRM = 17,  // no button: the leave-mission confirmation
    C3_ESC_RESTART = 18,        // load game (popup kind 4)
    C3_ESC_CLOSE = 19,
};
constexpr int C3_ESC_TITLE_TEXT = 53;
constexpr int C3_ESC_TITLE_FONT = 9;
constexpr uint32_t C3_ESC_TITLE_COLOUR = 0xFF1B3247u;
constexpr int C3_ESC_MAX_BUTTONS = 10;
// The answer of button set 3 that confirms.
constexpr int C3_ANSWER_YES = 1002;

// c3_AskConfirm's kinds.
enum : int { C3_CONFIRM_CONCEDE = 1, C3_CONFIRM_QUIT = 2, C3_CONFIRM_LEAVE = 3 };

// The front end's windows the escape menu opens (each over the layout window).
struct C3MenuWindows {
    RWin* (*openSave)(RWin* parent, RWin* returnWindow);
    RWin* (*openLoad)(RWin* parent, RWin* returnWindow);
    RWin* (*openOptions)(RWin* parent);
};
// Takes the openers (null entries, or null: none).
void c3_SetMenuWindows(const C3MenuWindows* windows);

// ---------------------------------------------------------------- the menu bar
int64_t c3_MenuBarWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The bar's commands (F10 and the Alt letters come here too).
void c3_MenuBarCommand(int command);
// Places the bar's children for its width.
void c3_LayoutMenuBar(RWin* bar);
// A button's attention (its pulse) on or off; 5 and 9 lose it when used.
void c3_SetMenuBarAttention(int id, int on);

// What the bar draws, for a view of the mission: the clock of a countdown
// (0 when there is none), the unit count and the rescue counter.
int c3_FormatMissionClock(int32_t frames, char* out, int size, uint32_t* colour);
uint32_t c3_UnitCountColour(int count, int limit);
void c3_FormatUnitCount(int count, int limit, char* out, int size);
void c3_FormatRescueCount(int rescued, int target, char* out, int size);

// ---------------------------------------------------------------- the escape menu
int64_t c3_EscapeMenuWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void c3_ToggleEscapeMenu(void);
RWin* c3_GetEscapeMenu(void);  // null while closed
void c3_HideEscapeDimmer(void);
// The mission-end popups' pause window: the same dimmer, shown or hidden.
void c3_ShowPauseDimmer(int show);

// The escape menu's buttons for a game: ids and heights, top to bottom
// (the resume and close buttons last); the count.
struct C3EscapeButton {
    int32_t id;
    int32_t captionText;  // 0 for the close button
    int32_t y;
};
struct C3EscapeGame {
    int networkGame;
    int tutorial;
    int conceded;
    uint32_t setupFlags;
    int menuHeight;
    int buttonHeight;
};
int c3_EscapeMenuButtons(const C3EscapeGame* game, C3EscapeButton* out, int capacity);

// ---------------------------------------------------------------- confirmations
// Ends the cursor mode and opens a toolkit message box under the interface root.
RWin* c3_MessageBox(const char* caption, const char* text, int buttonSet, RWinResultFn callback);
void c3_AskConfirm(int kind);
void c3_AskQuit(void);
void c3_OnConcedeAnswer(int32_t answer);
void c3_OnExitAnswer(int32_t answer);
void c3_OnQuitAnswer(int32_t answer);
void c3_OnLeaveMissionAnswer(int32_t answer);

// ---------------------------------------------------------------- the load-file window
constexpr int C3_LOADFILE_LIST_ID = 6;
constexpr int C3_LOADFILE_CANCEL_ID = 10;
constexpr int C3_LOADFILE_LOAD_ID = 11;
RWin* c3_OpenLoadFileWindow(void);
RWin* c3_GetLoadFileWindow(void);
int64_t c3_LoadFileWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// ---------------------------------------------------------------- file-list comparisons
// An entry of a file list as the comparisons read it; each comparison is
// reversed by its own direction flag (qsort's form).
struct C3FileEntry {
    char name[64];
    char title[64];
    int32_t number;
    int32_t count;
};
void c3_SetCompareDirections(int byCount, int byName, int byTitle);
int c3_CompareByCount(const void* left, const void* right);
int c3_CompareByName(const void* left, const void* right);
int c3_CompareByTitle(const void* left, const void* right);

// The menus forget their windows (program end; the toolkit owns them).
void c3_ForgetMenus(void);
