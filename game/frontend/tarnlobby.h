// The online lobby (screen slot 16): a rotating banner, the message of the
// day, the chat of the current channel with its commands, the channel list
// (choosing one joins it), the channel's members and the player's friends,
// Log out and Play. The lobby keeps no service data of its own: channels,
// members and friends are the online adapter's, which tells the lobby to
// refresh and hands it chat lines through the hooks set here.
#pragma once
#include <cstdint>

struct RWin;

// Ids in the window tree (panel / page / control) and global ids.
enum : int {
    TARNLOBBY_BANNER = 67,
    TARNLOBBY_LEFT_PANEL = 1,
    TARNLOBBY_RIGHT_PANEL = 2,
    TARNLOBBY_BUTTON_BAR = 4,
    TARNLOBBY_LEFT_TABS = 10,
    TARNLOBBY_MOTD_PAGE = 11,
    TARNLOBBY_CHAT_PAGE = 12,
    TARNLOBBY_ACCOUNT_PAGE = 13,
    TARNLOBBY_RIGHT_TABS = 20,
    TARNLOBBY_CHANNELS_PAGE = 21,
    TARNLOBBY_MEMBERS_PAGE = 22,
    TARNLOBBY_FRIENDS_PAGE = 23,
    TARNLOBBY_CHAT_LIST = 1,
    TARNLOBBY_CHAT_HISTORY = 2,
    TARNLOBBY_CHAT_INPUT = 100,
    TARNLOBBY_CHANNEL_LIST = 103,
    TARNLOBBY_CHANNEL_NAMES = 104,
    TARNLOBBY_JOIN_BUTTON = 105,
    TARNLOBBY_MOTD_LIST = 109,
    TARNLOBBY_NAME_LIST = 1,  // the members' and the friends' pages
    TARNLOBBY_LOGOUT = 101,
    TARNLOBBY_PLAY = 108,
};
enum : int {
    TARNLOBBY_LEFT_TABS_GID = 138,
    TARNLOBBY_RIGHT_TABS_GID = 139,
    TARNLOBBY_CHAT_LIST_GID = 103,
    TARNLOBBY_CHAT_HISTORY_GID = 104,
    TARNLOBBY_CHAT_INPUT_GID = 100,
    TARNLOBBY_CHANNEL_LIST_GID = 101,
    TARNLOBBY_CHANNEL_NAMES_GID = 102,
};
// Commands the pages take.
enum : int {
    TARNLOBBY_CMD_REFRESH = 2,
    TARNLOBBY_CMD_CHAT_LINE = 102,
    TARNLOBBY_CMD_CHANNEL_LIST = 106,
    TARNLOBBY_CMD_CHANNEL_JOINED = 107,
    TARNLOBBY_CMD_IGNORED = 111,
};
// The raw chat lines kept: a 20th drops the oldest.
constexpr int TARNLOBBY_HISTORY = 19;
constexpr int TARNLOBBY_LINE_SIZE = 1025;
constexpr int TARNLOBBY_INPUT_MOST = 123;
constexpr int TARNLOBBY_BANNER_MS = 9999;

int64_t tarnlobby_WndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void tarnlobby_RefreshChannels(void);
void tarnlobby_RefreshMembers(void);
void tarnlobby_AddChatLine(const char* text);
void tarnlobby_RefreshFriends(void);
void tarnlobby_RefreshIgnored(void);
// Hands the adapter the refresh and chat-line operations above.
void tarnlobby_SetAdapterHooks(void);
// What the player typed, acted on as the chat input's Enter does.
void tarnlobby_Say(const char* text);
// The raw history (oldest first) and the banner shown.
int tarnlobby_HistoryCount(void);
const char* tarnlobby_HistoryLine(int index);
int tarnlobby_BannerIndex(void);
void tarnlobby_ResetForTest(void);

enum : int {
    TEXT_LOBBY_NO_TEXT_ID = 93,
    TEXT_LOBBY_LOGOUT_ID = 582,
    TEXT_LOBBY_TELL_ID = 765,
    TEXT_LOBBY_FRIEND_ID = 766,
    TEXT_LOBBY_IGNORE_ID = 767,
    TEXT_LOBBY_UNIGNORE_ID = 768,
    TEXT_LOBBY_UNKNOWN_COMMAND_ID = 769,
    TEXT_LOBBY_FRIEND_ONLINE_ID = 770,
    TEXT_LOBBY_JOIN_ID = 771,
    TEXT_LOBBY_JOINING_ID = 772,
    TEXT_LOBBY_MEMBERS_ID = 779,
    TEXT_LOBBY_FRIENDS_ID = 780,
    TEXT_LOBBY_CHANNELS_ID = 781,
    TEXT_LOBBY_NO_CHANNEL_ID = 1733,
    TEXT_LOBBY_MOTD_ID = 1734,
    TEXT_LOBBY_ACCOUNT_ID = 1735,
    TEXT_LOBBY_PLAY_ID = 1737,
    TEXT_LOBBY_MOTD_TIP_ID = 1738,
    TEXT_LOBBY_CHAT_TIP_ID = 1739,
};
