// Lobby icons and the staging room's services. The multiplayer screens draw
// their small pictures from five icon lists made once at start-up and
// addressed by index: slot states, factions, Kests (six a faction, the sixth
// its named hero, then the random one), decorations and the lobby's banners.
// An icon whose picture is missing keeps its index and draws nothing. The
// staging room's windows are the front end's.
#pragma once
#include <cstdint>

struct RWin;
struct RWinBitmapSlot;

enum : int {
    LOBBY_LIST_SLOTS = 0,
    LOBBY_LIST_FACTIONS = 1,
    LOBBY_LIST_KESTS = 2,
    LOBBY_LIST_MISC = 3,
    LOBBY_LIST_BANNERS = 4,
    LOBBY_LISTS = 5,
};
constexpr int LOBBY_LIST_MOST = 19;  // the Kest list, the longest

// Indices into the decoration list the screens name.
enum : int {
    LOBBY_ICON_BUTTON_OVERLAY = 0,
    LOBBY_ICON_TAB_MID_FRAME = 2,
    LOBBY_ICON_CHECK = 3,
    LOBBY_ICON_LOCK = 4,
    LOBBY_ICON_COMPUTER = 5,
    LOBBY_ICON_BLUEPILL = 6,
    LOBBY_ICON_YELLOWPILL = 7,
    LOBBY_ICON_PING = 8,
};
constexpr int LOBBY_BANNERS_FILLED = 3;  // two places of the banner list stay empty

// Ping bars of a game-list row.
constexpr uint32_t LOBBY_PING_GREEN = 0xFF00FF00u, LOBBY_PING_YELLOW = 0xFFFFFF00u, LOBBY_PING_RED = 0xFFFF0000u;

// Adds the text to the staging room's chat (the panel of window 124, message 102 with 127).
void lobby_AddChatLine(const char* text, int lineKind);

int lobby_LoadIcons(void);
void lobby_FreeIcons(void);
int lobby_IconsCreated(void);
// The list's capacity, and the picture's file name at an index ("" outside).
int lobby_IconListCapacity(int list);
const char* lobby_IconName(int list, int index);
// The loaded picture at an index, or null (missing picture, or outside).
RWinBitmapSlot* lobby_GetIcon(int list, int index);
RWinBitmapSlot* lobby_GetMiscIcon(int index);
// How many bars and which colour a ping in milliseconds gets.
void lobby_PingBars(int ping, int* bars, uint32_t* colour);
// Draws the bars of one row, growing leftwards from the window's right edge
// less the margin; 0.
int lobby_DrawPingBars(RWin* window, int ping, int rightMargin, int y);
// Refreshes a staging-room slot line (window 130, control 1300 + slot).
void lobby_RefreshSlotLine(struct RWin* window, int controlId);
// The game start has arrived: requests the loading of the mission.
void lobby_StartLoading(void);
