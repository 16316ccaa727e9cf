// The developer console and the game's message entry point.
//
// Game messages arrive here by kind (system lines, chat, alerts, modal
// boxes, quest texts, announcements) and go to the interface's message lines,
// the on-screen lines of the mission view, a message box or a voice. Every
// post is also kept, with its kind and value, in a ring of the last 32, which
// the interface and tests read back.
//
// The console is a one-line edit window opened with the backquote key; the
// line is cut into tokens and its first token names one of 24 commands. Most
// commands are developer cheats that change the simulation on this machine
// alone, so they are refused while a peer-to-peer session runs whatever their
// flags say: another peer would never see the change and the games would
// part. The command list window shows the commands that are not hidden.
#pragma once
#include <cstdint>

struct RWin;

constexpr int CONSOLE_KEPT = 32;
constexpr int CONSOLE_TEXT = 256;
constexpr int CONSOLE_COMMANDS = 24;
constexpr int CONSOLE_NAME = 32;
constexpr int CONSOLE_TOKENS = 8;
constexpr int CONSOLE_LINE = 1024;  // characters of a line that are tokenised

struct ConsoleLine {
    int32_t kind;
    int32_t team;
    char text[CONSOLE_TEXT];
};

// Message kinds of console_PostMessage.
enum : int {
    CONSOLE_MSG_SYSTEM = 1,
    CONSOLE_MSG_CHAT = 2,
    CONSOLE_MSG_TEAM_CHAT = 3,
    CONSOLE_MSG_ALERT = 4,
    CONSOLE_MSG_MODAL = 5,
    CONSOLE_MSG_OWN_TEAM = 6,
    CONSOLE_MSG_SYSTEM_LINE = 7,
    CONSOLE_MSG_QUEST = 9,
    CONSOLE_MSG_QUEST_UPDATE = 10,
    CONSOLE_MSG_ANNOUNCEMENT = 11,
};

// Command flags.
enum : uint32_t {
    CONSOLE_HIDDEN = 0x1,      // not in the command list
    CONSOLE_IN_SESSION = 0x2,  // allowed while a peer-to-peer session runs
    CONSOLE_MISSION = 0x4,     // only while a mission runs
};

// Command codes (each equal to its row in the table).
enum : int32_t {
    CONSOLE_NULL = 0,
    CONSOLE_QUESTION = 1,
    CONSOLE_HELP = 2,
    CONSOLE_GAMMA = 3,
    CONSOLE_PAUSE = 4,
    CONSOLE_MENUBAR = 5,
    CONSOLE_PURSEUP = 6,
    CONSOLE_GLITZGLITZ = 7,
    CONSOLE_WIN = 8,
    CONSOLE_LOSE = 9,
    CONSOLE_FOG = 10,
    CONSOLE_ALL_MAPS = 11,
    CONSOLE_ALL_UPGRADES = 12,
    CONSOLE_FILL_MANA = 13,
    CONSOLE_UNLIMITED_MANA = 14,
    CONSOLE_FILL_STAMINA = 15,
    CONSOLE_UNLIMITED_STAMINA = 16,
    CONSOLE_TROOPS_HIGH = 17,
    CONSOLE_KNIGHTS_HIGH = 18,
    CONSOLE_KEST_HIGH = 19,
    CONSOLE_KEST_UP = 20,
    CONSOLE_KNIGHTS_UP = 21,
    CONSOLE_TROOPS_UP = 22,
    CONSOLE_HEAL = 23,
};

struct ConsoleCommand {
    int32_t code;
    char name[CONSOLE_NAME];
    const char* description;
    uint32_t flags;
    // Changes simulation state on this machine only: never run in a session.
    int32_t local;
};

struct ConsoleTokens {
    int32_t count;
    char* tokens[CONSOLE_TOKENS];
};

// Where the local player's chat goes to the peers (the peer-to-peer layer's
// chat call, registered by whoever starts the session); null sends nothing.
typedef void (*ConsoleChatSendFn)(int kind, int value, const char* text);
// Where the gamma command keeps the gamma percent it set (the program's video
// settings); null keeps nothing.
typedef void (*ConsoleGammaStoreFn)(int percent);

int console_Init(void);
void console_Shutdown(void);
void console_SetChatSender(ConsoleChatSendFn send);
void console_SetGammaStore(ConsoleGammaStoreFn store);

// Game messages by kind (2 chat, 3 team chat, ...); the value names a team.
void console_PostMessage(int kind, int value, const char* text);
// The value is a team (0 everybody) for the kinds that name one.
// The same with a mission string id; a missing one shows
// "Error: Can't find string ID %i", an empty one "<<Empty String, ID %i>>".
void console_PostMessageID(int kind, int value, int textId);
// The local player's chat: kinds 2 and 3 are sent to the peers, then shown.
// Nothing for an eliminated team.
void console_SendChat(int kind, int value, const char* text);
// The result callback of a pausing message box: the game resumes when the
// last one closes.
void console_ResumeAfterMessage(int32_t answer);
int console_GetPausingMessages(void);

const char* console_GetLastMessage(void);
int console_GetPostedCount(void);               // since start
const ConsoleLine* console_GetLine(int index);  // 0 newest; null outside the kept ones

// Commands. The token list is one static record, valid until the next call.
const ConsoleTokens* console_Tokenize(const char* line);
void console_RunLine(const char* line);
void console_Execute(int code, const ConsoleTokens* tokens);
const ConsoleCommand* console_GetCommand(int code);  // null outside 0..23
int console_FindCommand(const char* name);           // the code, 0 when none matches
// Whether a command may run in this state; sessionActive: a peer-to-peer
// session runs; mainState: the program's main state.
int console_IsAllowed(const ConsoleCommand* command, int sessionActive, int32_t mainState);

// Windows.
void console_Open(void);
int console_IsOpen(void);
RWin* console_GetWindow(void);
RWin* console_OpenCommandList(void);
RWin* console_GetCommandList(void);
int64_t console_WndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t console_CommandListWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
