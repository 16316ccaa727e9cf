// The host set-up screen (screen slot 21): the game's name and password, the
// multiplayer map, the victory condition with its countdown and the team
// switch. Start makes this machine the session's leader with one lobby slot
// per start position of the map and opens the staging room. Every choice is
// kept in the profile at once, except the password, which lives for the run
// only.
#pragma once
#include <cstdint>

struct RWin;

enum : int {
    LOBBY_HOST_GAME_PAGE = 1,
    LOBBY_HOST_TABS_PANEL = 2,
    LOBBY_HOST_BANNER = 3,
    LOBBY_HOST_BUTTONS = 4,
    LOBBY_HOST_BACK = 100,
    LOBBY_HOST_PASSWORD = 104,
    LOBBY_HOST_START = 107,
    LOBBY_HOST_NAME = 108,
    LOBBY_HOST_TABS = 110,
    LOBBY_HOST_MAPS = 113,
    LOBBY_HOST_PREVIEW = 114,
    LOBBY_HOST_DESCRIPTION = 116,
    LOBBY_HOST_PASSWORD_ON = 133,
    LOBBY_HOST_SORT_NAME = 138,
    LOBBY_HOST_SORT_PLAYERS = 139,
    LOBBY_HOST_VICTORY_FIRST = 140,  // 140-144: conditions 1-5
    LOBBY_HOST_COUNTDOWN = 146,
    LOBBY_HOST_TEAMS_OPEN = 147,
    LOBBY_HOST_TEAMS_LOCKED = 148,
    LOBBY_HOST_MAP_PAGE = 11,
    LOBBY_HOST_VICTORY_PAGE = 12,
};
constexpr int LOBBY_HOST_GAME_PAGE_GID = 131;
constexpr int LOBBY_HOST_DESCRIPTION_GID = 121;

// Sort keys of the map list.
enum : int { LOBBY_SORT_NAME = 0, LOBBY_SORT_PLAYERS = 1 };

int64_t lobby_HostSetupProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_HostGamePageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_HostTabsProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_HostMapPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_MapPreviewProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_VictoryPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_HostButtonsProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// Fills the list with the offered maps of the mission list just read from the
// multiplayer folder (valid, flag 0x8, header value 11 of 0); keeps the
// selected map selected.
void lobby_FillHostMapList(RWin* list);
// Sorts the list's items by the key (ascending 1, descending 0) and keeps the selection.
void lobby_SortList(RWin* list, int key, int ascending);
// The sort the next press of a sort button makes, and the key and direction now.
void lobby_PressSort(RWin* list, int button);
void lobby_GetSort(int* key, int* ascending);
void lobby_ResetSortForTest(void);
// The host password of this run (never stored in the profile).
const char* lobby_GetHostPassword(void);
void lobby_SetHostPassword(const char* password);
// Hosts the selected map as Start does; 1 when the staging room opened.
int lobby_HostSelected(RWin* screen);
