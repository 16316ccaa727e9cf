/*
tarnaction.cpp

The front end's online actions (see tarnaction.h).

A request id is the code in the upper 16 bits ORed with a counter that every
start increments and nothing resets, so a late answer to a replaced or
cancelled action never matches the pending one; ids are compared whole. A
stale answer is reported and otherwise ignored, except a login's: a login
the player cancelled may still succeed on the server, so its late answer
starts a logout to leave nothing logged in behind the player's back.

The progress box is a full-screen backdrop above the screens, so the screens
get no clicks while an action is pending; its Cancel button runs the cancel
steps. The login password lives in one 16-byte buffer from its typing until
the login request has been sent; nothing else keeps a copy.
*/
#include "game/frontend/tarnaction.h"

#include <cstdio>
#include <cstring>

#include "game/frontend/fetrace.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/lobbybrowser.h"
#include "game/frontend/patchcheck.h"
#include "game/frontend/tarnlobby.h"
#include "game/frontend/tarnscreens.h"
#include "game/net/p2p.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "realm/realmreply.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"

namespace {
struct TarnActionData {
    int32_t counter;  // incremented for every start, never reset
    RWin* progressWindow;
    char loginPassword[TARNACTION_PASSWORD_SIZE];
    int32_t buttonBottom;  // the progress box's Cancel button's bottom edge
    char text[TARNACTION_TEXT_SIZE];
};
TarnActionData actions;

constexpr uint32_t kBoxBackground = 0xE7202020;
constexpr uint32_t kBoxText = 0xFF645032;
constexpr int kBoxWidth = 450, kBoxHeight = 266;
constexpr int kBoxFont = 5, kButtonFont = 8;
constexpr int kMessageSize = 1024;

int32_t& Pending() { return frontend_GetState()->onlineAction; }
int32_t& Request() { return frontend_GetState()->onlineRequest; }

void WipePassword(void) {
    volatile char* p = actions.loginPassword;
    for (int i = 0; i < TARNACTION_PASSWORD_SIZE; i++) p[i] = 0;
}

const char* LoginName(void) { return playerprofile_GetCurrent()->accountName; }

// The realm's answer in a box; the text is an argument, never the format.
void ResultBox(const char* first, uint32_t result, const char* last) {
    char message[kMessageSize];
    if (last)
        snprintf(message, sizeof message, "%s\n\n%s\n\n%s", first, tarn_GetResultText(result), last);
    else
        snprintf(message, sizeof message, "%s\n\n%s", first, tarn_GetResultText(result));
    fetrace_MessageBox(message, text_GetText(TEXT_TARN_BOX_TITLE_ID));
}

void CloseProgress(void) {
    if (actions.progressWindow) rwin_DestroyWindow(actions.progressWindow);
    actions.progressWindow = nullptr;
}

int OpenProgress(void) {
    int32_t width = 0, height = 0;
    rwin_GetScreenSize(&width, &height);
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.width = width;
    desc.height = height;
    str_SafeCopy(desc.caption, "Tarn Progress Backdrop", sizeof desc.caption);
    desc.proc = rwin_DefWindowProc;
    RWin* backdrop = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!backdrop) return 0;
    CloseProgress();
    actions.progressWindow = backdrop;
    RWinDesc box = {};
    box.parent = backdrop;
    box.proc = frontend_TarnProgressWndProc;
    rwin_CreateWindow(RWIN_KIND_WINDOW, &box);
    return 1;
}

const GameListEntry* JoinEntry(int index) {
    const P2PData* net = p2p_GetData();
    if (!net || index < 0 || index >= P2P_GAME_LIST_SIZE) return nullptr;
    return &net->gameList[index];
}

void StartJoin(int code, int index, const char* password) {
    const GameListEntry* entry = JoinEntry(index);
    if (!entry) {
        frontend_CancelTarnAction();
        return;
    }
    const char* name = code == TARNACTION_JOIN_ONLINE ? tarn_GetData()->chathandle : lobby_GetPlayerName();
    p2p_SetJoinTarget(entry->address, entry->port, name, password);
}

// The starters of the table.
void Begin(int code, int32_t id, int index, const char* text) {
    switch (code) {
    case TARNACTION_CONNECT:
        // A client already connected has nothing to wait for: the connect is
        // done. An adapter that cannot be used never answers: say so at once.
        if (tarn_IsConnected())
            frontend_ExecuteTarnAction(id, 0);
        else if (!tarn_Connect(id))
            frontend_ExecuteTarnAction(id, REALM_RESULT_TIMEOUT);
        break;
    case TARNACTION_DISCONNECT: tarn_Disconnect(); break;
    case TARNACTION_LOGIN:
        if (tarn_IsLoggedIn()) break;
        {
            char password[TARNACTION_PASSWORD_SIZE];
            memcpy(password, actions.loginPassword, sizeof password);
            password[TARNACTION_PASSWORD_SIZE - 1] = 0;
            WipePassword();
            tarn_Login(LoginName(), password, id);
            volatile char* p = password;
            for (int i = 0; i < TARNACTION_PASSWORD_SIZE; i++) p[i] = 0;
        }
        break;
    case TARNACTION_LOGOUT: tarn_Logout(id); break;
    case TARNACTION_CREATE_ACCOUNT:
        if (!frontend_SubmitAccountForm(frontend_GetScreen(FRONTEND_SCREEN_CREATE_ACCOUNT)))
            frontend_ExecuteTarnAction(id, REALM_RESULT_TIMEOUT);
        break;
    case TARNACTION_PATCH_CHECK: patch_CheckForUpdate(1); break;
    case TARNACTION_JOIN_ONLINE:
    case TARNACTION_JOIN_LAN: StartJoin(code, index, text); break;
    case TARNACTION_AVATAR:
        if (!tarn_GetAvatar(id)) frontend_ExecuteTarnAction(id, REALM_RESULT_TIMEOUT);
        break;
    case TARNACTION_JOIN_CHANNEL: tarn_JoinChannel(id, index); break;
    case TARNACTION_LANGUAGE: tarn_SetLanguage(id); break;
    default: break;
    }
}

// Cancel steps 2 and 3: what the pending code leaves to undo.
void CancelSteps(void) {
    int code = Pending();
    fetrace_Line("action cancel %d", code);
    switch (code) {
    case TARNACTION_CONNECT:
    case TARNACTION_LANGUAGE: tarn_Disconnect(); break;
    case TARNACTION_JOIN_ONLINE:
    case TARNACTION_JOIN_LAN: p2p_ClearJoinTarget(); break;
    case TARNACTION_AVATAR: frontend_StartTarnAction(TARNACTION_LOGOUT, 0, nullptr); break;
    default: break;
    }
    // A cancelled login or account request keeps no password.
    WipePassword();
    Pending() = 0;
    Request() = 0;
    // Cancelling the way in leads back to the main menu; a cancelled step
    // inside the service keeps its screen.
    if (code == TARNACTION_CONNECT || code == TARNACTION_LANGUAGE) frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
}

// The way in failed: the connection is dropped and the player is told why.
void RoadFailed(uint32_t result) {
    tarn_Disconnect();
    WipePassword();
    frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
    ResultBox(text_GetText(TEXT_TARN_NO_SERVER_ID), result, nullptr);
}

void Complete(int code, uint32_t result) {
    switch (code) {
    case TARNACTION_CONNECT:
        if (result == 0)
            frontend_StartTarnAction(TARNACTION_LANGUAGE, 0, nullptr);
        else
            RoadFailed(result);
        break;
    case TARNACTION_LOGIN:
        if (result == 0)
            frontend_StartTarnAction(TARNACTION_AVATAR, 0, nullptr);
        else
            ResultBox(text_GetText(TEXT_TARN_ANSWERED_ID), result, text_GetText(TEXT_TARN_TRY_LATER_ID));
        break;
    case TARNACTION_LOGOUT: frontend_ShowScreen(FRONTEND_SCREEN_LOGIN); break;
    case TARNACTION_CREATE_ACCOUNT:
        // The new account is not logged in yet: log in with it, which then
        // fetches the avatar and lists.
        if (result == 0) {
            frontend_StartTarnAction(TARNACTION_LOGIN, 0, nullptr);
        } else {
            WipePassword();
            frontend_AccountRefused(frontend_GetScreen(FRONTEND_SCREEN_CREATE_ACCOUNT));
            ResultBox(text_GetText(TEXT_TARN_REQUEST_FAILED_ID), result, nullptr);
        }
        break;
    case TARNACTION_PATCH_CHECK:
        if (result == 1) frontend_StartTarnAction(TARNACTION_CONNECT, 0, nullptr);
        break;
    case TARNACTION_JOIN_ONLINE:
    case TARNACTION_JOIN_LAN:
        if (result == 1) {
            p2p_StopBrowsing();
            frontend_ShowScreen(FRONTEND_SCREEN_STAGING);
            if (code == TARNACTION_JOIN_ONLINE) tarn_LeaveChannel();
        } else {
            p2p_ClearJoinTarget();
        }
        break;
    case TARNACTION_AVATAR:
        if (result == 0)
            frontend_ShowScreen(FRONTEND_SCREEN_LOBBY);
        else if (tarn_IsLoggedIn())
            frontend_StartTarnAction(TARNACTION_LOGOUT, 0, nullptr);
        break;
    case TARNACTION_JOIN_CHANNEL:
        if (result == 0) {
            RWin* lobby = frontend_GetScreen(FRONTEND_SCREEN_LOBBY);
            if (lobby) rwin_SendMessage(lobby, RWM_COMMAND, TARNACTION_CHANNEL_JOINED_COMMAND, 0);
        }
        tarnlobby_RefreshMembers();
        break;
    case TARNACTION_LANGUAGE:
        if (result == 0)
            frontend_ShowScreen(FRONTEND_SCREEN_LOGIN);
        else
            RoadFailed(result);
        break;
    default: break;
    }
}

int TextId(int code) {
    switch (code) {
    case TARNACTION_CONNECT: return TEXT_TARN_CONNECTING_ID;
    case TARNACTION_LOGIN: return TEXT_TARN_LOGGING_IN_ID;
    case TARNACTION_LOGOUT: return TEXT_TARN_LOGGING_OUT_ID;
    case TARNACTION_CREATE_ACCOUNT: return TEXT_TARN_CREATING_ID;
    case TARNACTION_PATCH_CHECK: return TEXT_TARN_PATCH_CHECK_ID;
    case TARNACTION_JOIN_ONLINE: return TEXT_TARN_JOIN_ONLINE_ID;
    case TARNACTION_JOIN_LAN: return TEXT_TARN_JOIN_LAN_ID;
    case TARNACTION_AVATAR: return TEXT_TARN_AVATAR_ID;
    case TARNACTION_JOIN_CHANNEL: return TEXT_TARN_JOIN_CHANNEL_ID;
    case TARNACTION_LANGUAGE: return TEXT_TARN_LANGUAGE_ID;
    default: return 0;
    }
}
}  // namespace

// ---------------------------------------------------------------- starting, cancelling, completing

int frontend_StartTarnAction(int code, int index, const char* text) {
    if (code == TARNACTION_CANCEL) {
        if (!Pending()) return 0;
        CloseProgress();
        CancelSteps();
        return 1;
    }
    // Online while the adapter is still logged in (a mission that could not
    // load returns to the main menu so) goes on to the lobby's lists: a
    // connect and a login would have nothing to do and never answer.
    if (code == TARNACTION_CONNECT && tarn_IsLoggedIn()) code = TARNACTION_AVATAR;
    int32_t counter = actions.counter + 1;
    int32_t id = (int32_t)(((uint32_t)code << 16) | (uint32_t)counter);
    if (Pending())
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "frontend_StartTarnAction()", "%i already have an action: %i", code,
                       Pending());
    if (code != TARNACTION_DISCONNECT && code != TARNACTION_PATCH_CHECK) {
        if (!OpenProgress()) return 0;
    } else {
        CloseProgress();
    }
    actions.counter = counter;
    Pending() = code;
    Request() = id;
    fetrace_Line("action start %d id=0x%x", code, (unsigned)id);
    if (code == TARNACTION_DISCONNECT) {
        Pending() = 0;
        Request() = 0;
    }
    Begin(code, id, index, text);
    return 1;
}

void frontend_CancelTarnAction(void) {
    CloseProgress();
    CancelSteps();
}

void frontend_ExecuteTarnAction(int32_t id, uint32_t result) {
    if (id == 0) return;  // an answer no action asked for
    if (id != Request() || !Pending()) {
        fetrace_Line("action stale id=0x%x", (unsigned)id);
        if (((uint32_t)id & 0xFFFF0000u) == ((uint32_t)TARNACTION_LOGIN << 16))
            frontend_StartTarnAction(TARNACTION_LOGOUT, 0, nullptr);
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "frontend_ExecuteTarnAction()", "actionrequestid");
        return;
    }
    CloseProgress();
    int code = Pending();
    Pending() = 0;
    Request() = 0;
    frontend_GetState()->lastActionResult = (int32_t)result;
    fetrace_Line("action done %d result=%u", code, result);
    Complete(code, result);
}

// ---------------------------------------------------------------- the progress box

const char* frontend_GetTarnActionText(int* phase) {
    int code = Pending();
    if (!code) {
        str_SafeCopy(actions.text, "Null", sizeof actions.text);
        return actions.text;
    }
    int id = TextId(code);
    if (!id) {
        str_SafeCopy(actions.text, text_GetText(TEXT_TARN_UNKNOWN_ACTION_ID), sizeof actions.text);
        return actions.text;
    }
    if (code == TARNACTION_LOGIN || code == TARNACTION_LOGOUT || code == TARNACTION_CREATE_ACCOUNT)
        str_FormatDataText(actions.text, sizeof actions.text, text_GetText(id), LoginName(), 0);
    else
        str_SafeCopy(actions.text, text_GetText(id), sizeof actions.text);
    if (phase) *phase = (frontendimports_Get()->getTickCounter() / 20) % 10;
    return actions.text;
}

int64_t frontend_TarnProgressWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        window->flags |= RWF_VISIBLE | RWF_OWNBATCH;
        window->backgroundColour = kBoxBackground;
        window->textColour = kBoxText;
        if (frontend_InterfaceImageExists("Background_MB.tga")) rwin_SetBitmap(window, "Background_MB.tga", 0, 0);
        rwin_MoveWindow(window, window->x, window->y, kBoxWidth, kBoxHeight);
        rwin_CenterWindowInLayout(window, nullptr);
        RWinDesc desc = {};
        desc.parent = window;
        desc.id = TARNACTION_CANCEL_BUTTON;
        desc.flags = RWF_VISIBLE;
        desc.textColour = kBoxText;
        desc.font = kButtonFont;
        desc.width = 128;
        desc.height = 32;
        if (frontend_InterfaceImageExists("button_medium.tga"))
            str_SafeCopy(desc.bitmap, "button_medium.tga", sizeof desc.bitmap);
        str_SafeCopy(desc.text, text_GetText(TEXT_TARN_CANCEL_ID), sizeof desc.text);
        RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
        if (button) {
            int top = (int)(kBoxHeight - 1.85 * button->height);
            rwin_MoveWindow(button, (kBoxWidth - button->width) / 2, top, button->width, button->height);
            actions.buttonBottom = top + button->height;
        }
        break;
    }
    case RWM_COMMAND:
        if (a == TARNACTION_CANCEL_BUTTON) {
            // Destroying the backdrop destroys this box: nothing of it is used after.
            RWin* backdrop = actions.progressWindow;
            actions.progressWindow = nullptr;
            if (Pending()) CancelSteps();
            if (backdrop) rwin_DestroyWindow(backdrop);
            return 1;
        }
        break;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        int phase = 0;
        const char* text = frontend_GetTarnActionText(&phase);
        uint32_t colour = window->textColour ? window->textColour : 0xFFFFFFFFu;
        rwin_DrawWrappedText(window, kBoxFont, text, window->width / 2, actions.buttonBottom / 2 - 1,
                             window->width - 45, 0, colour, 5);
        RWinBitmapSlot* computer = lobby_GetMiscIcon(LOBBY_ICON_COMPUTER);
        if (computer) {
            rwin_DrawBitmap(window, window->width / 2 - 146, window->height / 4, computer->width, computer->height,
                            computer, 0xFFFFFFFFu);
            rwin_DrawBitmap(window, window->width / 2 + 130, window->height / 4, computer->width, computer->height,
                            computer, 0xFFFFFFFFu);
        }
        for (int k = 0; k < 5; k++) {
            RWinBitmapSlot* dot =
                lobby_GetMiscIcon(frontend_TarnDotLit(k, phase) ? LOBBY_ICON_YELLOWPILL : LOBBY_ICON_BLUEPILL);
            if (dot)
                rwin_DrawBitmap(window, window->width / 2 + 52 - 42 * k, window->height / 4 - 2, dot->width,
                                dot->height, dot, 0xFFFFFFFFu);
        }
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int frontend_TarnDotLit(int k, int phase) { return (k + phase) % 5 == 0; }

RWin* frontend_GetTarnProgressWindow(void) { return actions.progressWindow; }
int32_t frontend_GetTarnActionCounter(void) { return actions.counter; }

// ---------------------------------------------------------------- the login password

void frontend_SetLoginPassword(const char* password) {
    WipePassword();
    if (password) {
        size_t n = strnlen(password, TARNACTION_PASSWORD_SIZE - 1);
        memcpy(actions.loginPassword, password, n);
    }
}
void frontend_ClearLoginPassword(void) { WipePassword(); }
int frontend_LoginPasswordHeld(void) { return actions.loginPassword[0] != 0; }
const char* frontend_PeekLoginPassword(void) { return actions.loginPassword; }

// ---------------------------------------------------------------- the tick

void frontend_UpdateTarnActions(void) {
    FrontEndData* state = frontend_GetState();
    if (state->patchCheckPending) {
        state->patchCheckPending = 0;
        frontend_StartTarnAction(TARNACTION_PATCH_CHECK, 0, nullptr);
    }
    if (state->disconnectPending) {
        state->disconnectPending = 0;
        tarn_Disconnect();
    }
    if (Pending() == TARNACTION_PATCH_CHECK) {
        int done = patchcheck_ActionCompletion();
        if (done >= 0) frontend_ExecuteTarnAction(Request(), (uint32_t)done);
    }
}

void frontend_DropTarnAction(void) {
    WipePassword();
    if (!Pending() || Pending() == TARNACTION_PATCH_CHECK) return;
    CloseProgress();
    Pending() = 0;
    Request() = 0;
}

void frontend_ResetTarnActionsForTest(void) {
    CloseProgress();
    WipePassword();
    actions.counter = 0;
    Pending() = 0;
    Request() = 0;
}
