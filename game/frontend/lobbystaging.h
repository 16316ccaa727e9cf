// The staging room (screen slot 19): the twelve lobby slots of the
// peer-to-peer session, each a row of five combo boxes (slot state, faction,
// Kest, colour, team), the Kest, Map and Settings pages, the chat, Leave and
// the leader's Start. The slots belong to the peer-to-peer layer: the room
// reads them every time it is drawn and changes them only by the rules
// below, through that layer.
#pragma once
#include <cstdint>

struct LobbySlot;
struct RWin;

enum : int {
    LOBBY_STAGING_PLAYERS = 1,
    LOBBY_STAGING_TABS_PANEL = 2,
    LOBBY_STAGING_CHAT = 3,
    LOBBY_STAGING_BUTTONS = 4,
    LOBBY_STAGING_LEAVE = 100,
    LOBBY_STAGING_CHAT_INPUT = 110,
    LOBBY_STAGING_START = 118,
    LOBBY_STAGING_TABS = 119,
    LOBBY_STAGING_KEST_NAME = 122,
    LOBBY_STAGING_KEST_TEXT = 124,
    LOBBY_STAGING_CHAT_RAW = 125,
    LOBBY_STAGING_CHAT_LIST = 126,
    LOBBY_STAGING_CHAT_LINE = 127,  // the command a received line arrives with
    LOBBY_STAGING_OWN_LINE = 129,   // and this machine's own line
    LOBBY_STAGING_PREVIEW = 132,
    LOBBY_STAGING_KEST_PAGE = 11,
    LOBBY_STAGING_MAP_PAGE = 12,
    LOBBY_STAGING_SETTINGS_PAGE = 13,
    // Combo ids: column base + row.
    LOBBY_COMBO_STATE = 1000,
    LOBBY_COMBO_FACTION = 1100,
    LOBBY_COMBO_COLOUR = 1200,
    LOBBY_COMBO_KEST = 1300,
    LOBBY_COMBO_TEAM = 1400,
    // Settings page.
    LOBBY_SETTING_OPTION1 = 149,
    LOBBY_SETTING_OPTION2 = 150,
    LOBBY_SETTING_FOG = 128,
    LOBBY_SETTING_PLATINUM = 131,
    LOBBY_SETTING_SPEED = 129,
    LOBBY_SETTING_COMBAT = 130,
    LOBBY_SETTING_DEFAULTS = 137,
};
constexpr int LOBBY_PLAYERS_GID = 130;
constexpr int LOBBY_KEST_PAGE_GID = 128;
constexpr int LOBBY_CHAT_LIST_GID = 124, LOBBY_CHAT_RAW_GID = 125, LOBBY_CHAT_INPUT_GID = 126;
constexpr int LOBBY_ROWS = 12;
constexpr int LOBBY_CHAT_KEPT = 29;  // raw lines kept after trimming
constexpr int LOBBY_CHAT_INPUT_MOST = 123;
constexpr int LOBBY_KEST_RANDOM_ITEM = 18;

int64_t lobby_StagingRoomProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_PlayersPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_StagingTabsProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_KestTabProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_MapTabProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_SettingsTabProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_StagingButtonsProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t lobby_ChatPanelProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// The refresh rule: every row's combos shown, enabled and selected after the
// slots; with announce the local choices go to the session.
void lobby_RefreshSlotRows(RWin* panel, int announce);
// Selects the item with the data (-1 leaves it), shows (1/0, -1) and enables (1/0, -1).
void lobby_SetRowCombo(RWin* panel, int id, int data, int show, int enable);
RWin* lobby_CreateRowCombo(RWin* panel, int id, int x, int y, int column);
void lobby_ResetKestCombo(RWin* panel, int id);
// The change rules of a row's combo (the panel, the combo's id).
void lobby_OnSlotStateChanged(RWin* panel, int id);
void lobby_OnFactionChanged(RWin* panel, int id);
void lobby_OnKestChanged(RWin* panel, int id);
void lobby_OnColourChanged(RWin* panel, int id);
void lobby_OnTeamChanged(RWin* panel, int id);
// A chat line for the room (the peer-to-peer layer's received lines).
void lobby_PostChatLine(const char* text);
// The leader's start has arrived: the setup is traced and the loading state requested.
int lobby_StartAsFollower(void);
// The leader's Start: the setup from the hosted map, the start slots, the start
// sent, the loading state requested. 1 when requested.
int lobby_StartAsLeader(void);
// The Kest combo's range for a faction (0-2: its six Kests; else the random one).
void lobby_KestRange(int faction, int* first, int* last);
// Slot value maps.
int lobby_TypeToStateItem(int type);
int lobby_StateItemToType(int item);
int lobby_FactionToItem(int faction);
int lobby_KestToItem(int kestId);
int lobby_ItemToKest(int item);
// The chat line as it is sent: "<name>: <text>" in the marker format, cut
// at a whole character so that the whole line fits the wire's text.
void lobby_FormatChatLine(char* out, int size, uint32_t colour, const char* name, const char* text);
// A received line as the room shows it: bytes below 0x20 dropped, the name
// and its colour re-marked; with an origin, its name and colour replace the
// line's own.
void lobby_CleanChatLine(char* out, int size, const char* line, const char* originName, int originColour);
// The number of raw chat lines kept, and line i (tests).
int lobby_GetChatLineCount(void);
