// The contents of five HUD windows: the mini-map window with its clickable
// map area, the chat window (message list and chat line), the quest log, the
// alliance window of network games and the hero panel with the portraits and
// health bars of the Kest and the two Knights. Each window procedure first
// gives the HUD its share (dragging, snapping, the transparency slider) and
// then handles its own messages.
#pragma once
#include <cstdint>

struct RWin;
struct DCB;
struct MapQuestEntry;

// Chat window.
constexpr int C3_CHAT_LINE_MAX = 123;
constexpr int C3_CHAT_MIN_W = 138, C3_CHAT_MAX_W = 700;
constexpr int C3_CHAT_MIN_H = 135, C3_CHAT_MAX_H = 360;
enum : int { C3_CHAT_LIST_FRAME_ID = 2, C3_CHAT_LIST_ID = 1, C3_CHAT_EDIT_ID = 1, C3_CHAT_CLOSE_ID = 3 };
enum : int { C3_CHAT_WORLD_ID = 4, C3_CHAT_TEAM_ID = 5 };

// Quest log entry kinds.
enum : int {
    C3_QUEST_NEW = 0,
    C3_QUEST_DONE = 1,
    C3_QUEST_FAILED = 2,
    C3_QUEST_PLAIN = 3,
    C3_QUEST_SEPARATOR = 4,
    C3_QUEST_HINT = 5,
};
constexpr int C3_QUEST_TEXT = 128;     // characters an entry keeps
constexpr int C3_QUEST_FORMAT = 1024;  // the formatted entry's buffer
enum : int { C3_QUEST_DISPLAY_ID = 2, C3_QUEST_ENTRIES_ID = 3, C3_QUEST_CLOSE_ID = 12 };
enum : int {
    C3_TEXT_QUEST_NEW = 600,
    C3_TEXT_QUEST_DONE = 599,
    C3_TEXT_QUEST_FAILED = 1763,
    C3_TEXT_QUEST_HINT = 1762
};

// Hero panel.
constexpr int C3_HERO_LAYOUT_MESSAGE = 134;
constexpr int C3_HERO_REFRESH_MESSAGE = 835;
enum : int { C3_HERO_CLOSE_ID = 4, C3_HERO_LAYOUT_ID = 13, C3_HERO_BG_ID = 7 };

// Mini-map.
enum : int { C3_MINIMAP_VIEW_ID = 7, C3_MINIMAP_CLOSE_ID = 8 };
constexpr uint32_t C3_PING_RALLY = 0xAF0000FFu;
constexpr uint32_t C3_PING_MOVE = 0x7F00FF00u;

// Window procedures (the HUD's table names them).
int64_t c3_MiniMapWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_MiniMapViewWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_ChatWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_ChatListFrameWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_QuestLogWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_AllianceWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_HeroPanelWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3_HeroPortraitWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// The chat window's size after the clamp.
void c3_ClampChatSize(int* width, int* height);
// Refills a list box with the interface's message lines, oldest first.
void c3_FillChatList(RWin* list);
// A new message line: appended to the chat list (at most 20 rows kept), and
// the menu bar's chat button blinks while the chat window is hidden.
void c3_OnMessageLineAdded(const char* text, int type, int value);
void c3_RefillChatWindow(void);
// The chat line takes the keys (when the chat window is shown).
void c3_FocusChatLine(void);
// 1 while the chat line has the keys.
int c3_ChatLineHasFocus(void);
// Chat from peers reaches the font code: the font's control bytes (colour
// 0x05, 0x07 and tab 0x09) are dropped so a peer cannot restyle the lines.
void c3_StripChatControls(char* text);
// A message line keeps its whole colour codes (0x05 'c' "0x" and eight hex
// digits, 0x05 'b', 0x05 'd'), which the font draws as colours; a stray 0x05,
// the bell 0x07 and tab 0x09 are dropped.
void c3_CleanMessageControls(char* text);
int c3_IsNetworkGame(void);

// Quest log.
void c3_AddQuestEntry(int stringId, int kind, int addNew);
void c3_AddQuestText(const char* text, int kind);
void c3_RefillQuestLog(void);
void c3_ClearQuestLog(void);
// A loaded map's log (string id, state): the log is emptied and, while the
// quest log window exists, each entry is added as a new one of its state.
void c3_RestoreQuestLog(const MapQuestEntry* entries, int count);
// The log as a saved game keeps it: the entries that name a mission string
// (one a map's 16-bit id can hold), at most capacity, in order; the count.
// A script's own text has no string id to name it and is left out.
int c3_GetQuestLog(MapQuestEntry* entries, int capacity);
// The display form of one entry into out (size bytes, never more).
void c3_FormatQuestText(int kind, const char* text, char* out, int size);
uint32_t c3_QuestItemColour(int64_t itemData, int32_t selected);
void c3_OnQuestEvent(int event, int team, int stringId);
int c3_GetQuestEntryCount(void);
// Entry i: its text and kind (0 when outside).
int c3_GetQuestEntry(int index, const char** text, int* kind);

// Alliance window.
void c3_FillTeamList(RWin* list);
// The team list's rows: the team's colour square, its name beside it and,
// for the local team, a white outline round the row.
void c3_DrawTeamItem(RWin* list, void* item, uint32_t itemFlags, int64_t itemData, int32_t x, int32_t y,
                     uint32_t colour, int32_t reserved, int32_t selected);
void c3_RefreshAllianceTeams(void);
int64_t c3_GetSelectedListData(RWin* list);
int c3_IsTeamInPlay(int team);

// Hero panel.
void c3_SetHeroPortraitIcon(RWin* portrait);
DCB* c3_GetHeroPanelMember(int id);  // 1 Kest, 2 and 3 the Knights
