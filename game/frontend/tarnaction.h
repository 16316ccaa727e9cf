// The front end's online actions: every exchange with the online service and
// every attempt to join a networked game runs as one numbered action that a
// screen starts, that shows a progress box while it is pending, and that a
// later event completes with a result. At most one is pending; a new start
// replaces it. The chain of completions is the road from the main menu to
// the online lobby: patch check, connect, language and rules, login screen,
// login (or account creation and then login), avatar and lists, lobby.
#pragma once
#include <cstdint>

struct RWin;

enum : int {
    TARNACTION_CANCEL = 0,
    TARNACTION_CONNECT = 1,
    TARNACTION_DISCONNECT = 2,
    TARNACTION_LOGIN = 3,
    TARNACTION_LOGOUT = 4,
    TARNACTION_CREATE_ACCOUNT = 5,
    TARNACTION_PATCH_CHECK = 6,
    TARNACTION_JOIN_ONLINE = 8,
    TARNACTION_JOIN_LAN = 9,
    TARNACTION_AVATAR = 10,
    TARNACTION_JOIN_CHANNEL = 11,
    TARNACTION_LANGUAGE = 12,
};

// The lobby is told that a channel was joined with this command.
constexpr int TARNACTION_CHANNEL_JOINED_COMMAND = 107;
// The progress box's Cancel button.
constexpr int TARNACTION_CANCEL_BUTTON = 1001;
// The login password buffer: at most 15 characters and the terminator.
constexpr int TARNACTION_PASSWORD_SIZE = 16;
constexpr int TARNACTION_TEXT_SIZE = 240;

// Code 0 cancels the pending action (0 when none was pending); any other
// code starts that action. The index is the game-list entry (8, 9) or the
// channel number (11); the text the join password (8, 9). 1 when started.
int frontend_StartTarnAction(int code, int index, const char* text);
// Completes the pending action when the id is its request id.
void frontend_ExecuteTarnAction(int32_t id, uint32_t result);
// frontend_CancelTarnAction (frontend.h) cancels whatever is pending, without
// first checking that something is.
int64_t frontend_TarnProgressWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The progress text of the pending action (a static buffer) and, when asked,
// the lit dot's phase.
const char* frontend_GetTarnActionText(int* phase);
// Whether dot k (0 the rightmost of five) is lit in the phase: the lit dot
// steps right every phase and the pattern repeats every five phases.
int frontend_TarnDotLit(int k, int phase);
// The progress box's backdrop, or null.
RWin* frontend_GetTarnProgressWindow(void);
int32_t frontend_GetTarnActionCounter(void);

// The login password: taken from the login or account screen, sent by the
// login action and zeroed once sent (or when the road ends).
void frontend_SetLoginPassword(const char* password);
void frontend_ClearLoginPassword(void);
// Whether the buffer holds anything (tests look, never at the bytes).
int frontend_LoginPasswordHeld(void);
// The bytes themselves, for the account screen's check only.
const char* frontend_PeekLoginPassword(void);

// The front end's tick: the deferred patch check and disconnect, and the
// patch check's completion.
void frontend_UpdateTarnActions(void);
// The service went away: the pending action (not a patch check) ends with
// nothing to undo, its box closes, and the login password goes.
void frontend_DropTarnAction(void);
// Tests: the counter back to 0 and no action pending.
void frontend_ResetTarnActionsForTest(void);

// Texts the actions show.
enum : int {
    TEXT_TARN_CANCEL_ID = 1,
    TEXT_TARN_CONNECTING_ID = 298,
    TEXT_TARN_LOGGING_IN_ID = 300,
    TEXT_TARN_LOGGING_OUT_ID = 302,
    TEXT_TARN_CREATING_ID = 303,
    TEXT_TARN_PATCH_CHECK_ID = 304,
    TEXT_TARN_UNKNOWN_ACTION_ID = 306,
    TEXT_TARN_JOIN_ONLINE_ID = 731,
    TEXT_TARN_JOIN_LAN_ID = 732,
    TEXT_TARN_AVATAR_ID = 733,
    TEXT_TARN_JOIN_CHANNEL_ID = 734,
    TEXT_TARN_LANGUAGE_ID = 735,
    TEXT_TARN_ANSWERED_ID = 737,
    TEXT_TARN_TRY_LATER_ID = 738,
    TEXT_TARN_BOX_TITLE_ID = 739,
    TEXT_TARN_REQUEST_FAILED_ID = 740,
    TEXT_TARN_NO_SERVER_ID = 741,
};
