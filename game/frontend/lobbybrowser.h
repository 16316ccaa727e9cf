// The game browser (screen slot 18): the door to networked games on the
// local network and on the online service. Showing it opens a peer-to-peer
// session and lists the games the session finds; a game is joined through
// the front end's join action, which shows the staging room when the
// game's leader accepts. Host leads to the host set-up screen.
//
// Also here, shared with the host set-up screen and the staging room: the
// title banner, the map preview drawing, the cleaning of texts from peers
// and the victory and team-switch texts.
#pragma once
#include <cstdint>

struct FrontEndMission;
struct GameListEntry;
struct RWin;

// The browser's children and controls.
enum : int {
    LOBBY_BROWSER_LIST_PAGE = 1,
    LOBBY_BROWSER_INFO_PAGE = 2,
    LOBBY_BROWSER_BANNER = 3,
    LOBBY_BROWSER_BUTTONS = 4,
    LOBBY_BROWSER_BACK = 100,
    LOBBY_BROWSER_JOIN = 101,
    LOBBY_BROWSER_NAME = 103,
    LOBBY_PASSWORD_EDIT = 104,
    LOBBY_BROWSER_COUNT = 105,
    LOBBY_BROWSER_LIST = 106,
    LOBBY_BROWSER_HOST = 107,
    LOBBY_PREVIEW = 132,
    LOBBY_PASSWORD_OK = 1000,
    LOBBY_PASSWORD_CANCEL = 1001,
};

// The folder the multiplayer maps are listed from and followers load from.
constexpr const char* LOBBY_MAP_FOLDER = "maps\\multiplayer";
constexpr int LOBBY_COUNT_TIMER = 1, LOBBY_COUNT_PERIOD = 50;

int64_t lobby_BrowserProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_GameListPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_GameInfoPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_BannerProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// One of the three lobby screens' bottom-bar buttons: a medium button with
// its caption's hot key in the colour, placed in column of three, centred in
// the bar's height.
RWin* lobby_MakeBarButton(RWin* parent, int id, int textId, int column, int secondHotKey, uint32_t hotKeyColour);
int64_t lobby_BrowserButtonsProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_JoinPasswordProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void lobby_DrawGameRow(RWin* list, void* item, uint32_t itemFlags, int64_t itemData, int32_t x, int32_t y,
                       uint32_t colour, int32_t reserved, int32_t selected);

// The game-list entry a list item names (its data), only while in use; null otherwise.
const GameListEntry* lobby_ItemEntry(RWin* list, int item);
// Whether the entry's map can be joined: a plain ".bms" name that exists in the map folder.
int lobby_EntryMapInstalled(const GameListEntry* entry);
// Whether a listed game can be joined from here: no game, its map not
// installed (or its name not a plain map file), every place taken, or open.
enum : int { LOBBY_JOIN_OPEN = 0, LOBBY_JOIN_NO_GAME = 1, LOBBY_JOIN_NO_MAP = 2, LOBBY_JOIN_FULL = 3 };
int lobby_JoinBlock(const GameListEntry* entry);
// The details page's words for why the game cannot be joined, in out (empty
// when it can, or when its map's name is not known yet); answers out.
const char* lobby_JoinBlockText(const GameListEntry* entry, char* out, int size);
// The reason the details page shows for the selected game (empty: none).
const char* lobby_GetJoinReason(void);
// Join, as the button and a double click do: 1 when a join action started or
// the password box opened; a game that cannot be joined starts nothing.
int lobby_JoinSelected(RWin* listPage);
// The password box over the screen, or null; the entry index it joins.
RWin* lobby_GetPasswordBox(void);
int lobby_GetPasswordEntry(void);
// The list's count as the trace last wrote it (-1 before).
void lobby_TraceListCount(RWin* list);
// Closes the password box, its edit wiped.
void lobby_ClosePasswordBox(void);

// The player's name in networked games (the profile's multiplayer player
// name, not its multiplayer Kest name), and storing it (32 characters).
const char* lobby_GetPlayerName(void);
void lobby_SetPlayerName(const char* name);
// Copies a text from a peer or the server without bytes below 0x20.
void lobby_CleanText(char* out, int size, const char* in);
// The victory condition's name (description entry 352 + condition), null
// outside 1-5 or when the entry is missing.
const char* lobby_GetVictoryName(int condition);
// The team switch's text (entries 359 and 360), null outside 0-1.
const char* lobby_GetTeamSwitchName(int flag);
// Whether the condition runs against a countdown (2, 3 and 5).
int lobby_VictoryHasCountdown(int condition);
// Draws the map's preview fitted into the window, on a black square.
void lobby_DrawMapPreview(RWin* window, const FrontEndMission* map);
// A tab control over the panel with its pages (placed at x, y, w x h) and
// tab buttons (their pictures and tooltips); the tab control or null.
struct LobbyTabPage {
    int id;
    int64_t (*proc)(RWin*, uint32_t, int64_t, int64_t);
    const char* tab;
    int tooltip;
};
RWin* lobby_MakeTabPanel(RWin* panel, int id, int globalId, const LobbyTabPage* pages, int count, int x, int y, int w,
                         int h);
// Pictures of the decoration icon list these screens draw.
constexpr int LOBBY_ICON_SHIELD = 9, LOBBY_ICON_SHIELD_LIT = 10, LOBBY_ICON_ART_OVERLAY = 16;
// The label line "label: value" in the screens' marker format.
void lobby_FormatLabel(char* out, int size, const char* label, const char* value);
