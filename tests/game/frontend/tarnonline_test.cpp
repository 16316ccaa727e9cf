// The online screens and actions against the test realm server, in-process
// and pumped by the test under an injected clock: the road from the main
// menu to the lobby, the online actions' ids, cancels, stale answers and
// progress box, the account form's checks, the password's short life, the
// terms, and the lobby's chat, channels and friends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "game/frontend/fetrace.h"
#include "game/frontend/imports.h"
#include "game/frontend/tarnaction.h"
#include "game/frontend/tarnlobby.h"
#include "game/frontend/tarnscreens.h"
#include "game/net/dsock.h"
#include "game/online/imports.h"
#include "game/online/lobby.h"
#include "game/online/tarn.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "game/ui/tarnlobby.h"
#include "platform/win32/winuser.h"
#include "realm/realmcrypt.h"
#include "realm/realmtcp.h"
#include "screen_fixture.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"
#include "tools/realmd/realmd_server.h"

namespace {

LRESULT SocketProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == DSOCK_MESSAGE) dsock_OnSocketMessage(w, l);
    return DefWindowProc(h, m, w, l);
}

int32_t tickCounter = 0;

class Online : public ScreenTest {
protected:
    RealmManualClock clock;
    std::unique_ptr<realmd::Server> server;
    HWND window = nullptr;
    std::string oldConfig;

    void SetUp() override {
        ScreenTest::SetUp();
        if (const char* old = getenv("XDG_CONFIG_HOME")) oldConfig = old;
        setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
        setenv("ORU_TRACE_FRONTEND", "1", 1);
        fetrace_Refresh();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        frontend_ResetTarnActionsForTest();
        tarnlobby_ResetForTest();
        tickCounter = 0;
        FrontendImports imports = *frontendimports_Get();
        imports.getTickCounter = [] { return tickCounter; };
        frontendimports_Set(&imports);
        OnlineImports online;
        online.executeAction = frontend_ExecuteTarnAction;
        online.cancelAction = frontend_CancelTarnAction;
        online.connectionLost = frontend_OnServiceConnectionLost;
        onlineimports_Set(&online);
        WNDCLASSEX wc{};
        wc.lpfnWndProc = SocketProc;
        wc.lpszClassName = "TarnOnlineTest";
        RegisterClassEx(&wc);
        window =
            CreateWindowEx(0, "TarnOnlineTest", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(dsock_Init(window), 1);
        tarn_SetClockForTest(&clock);
        tarn_Init();
        frontend_GetState()->enabled = 1;
        frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
        testing::internal::CaptureStderr();
        capturing = true;
    }
    void TearDown() override {
        if (capturing) testing::internal::GetCapturedStderr();
        frontend_ResetTarnActionsForTest();
        tarn_Shutdown();
        tarn_SetClockForTest(nullptr);
        onlineimports_Set(nullptr);
        frontendimports_Set(nullptr);
        server.reset();
        unsetenv("ORU_DEV_REALM");
        unsetenv("ORU_TRACE_FRONTEND");
        fetrace_Refresh();
        if (oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        dsock_Shutdown();
        winuser_Shutdown();
        text_Shutdown();
        frontend_GetState()->enabled = 0;
        ScreenTest::TearDown();
    }

    void StartServer() {
        server = std::make_unique<realmd::Server>(RealmBuildClientKey(), RealmBuildFixedKey());
        ASSERT_TRUE(server->Start(0, 0));
        setenv("ORU_DEV_REALM", ("127.0.0.1:" + std::to_string(server->Port())).c_str(), 1);
    }
    // One main tick: the adapter, the server, the front end's actions, 10 ms.
    void Tick() {
        tarn_Update();
        if (server) server->Pump(0);
        frontend_UpdateTarnActions();
        fetrace_Update();
        clock.Advance(10);
        tickCounter++;
    }
    bool Until(const std::function<bool()>& what, int ticks = 20000) {
        for (int i = 0; i < ticks && !what(); i++) Tick();
        return what();
    }
    // What the trace wrote since the last call.
    std::string Trace() {
        std::string text = testing::internal::GetCapturedStderr();
        trace += text;
        testing::internal::CaptureStderr();
        return trace;
    }
    bool Traced(const std::string& line) { return Trace().find(line + "\n") != std::string::npos; }

    RWin* Screen(int slot) { return frontend_GetScreen(slot); }
    RWin* Child(int slot, int id) { return rwin_GetChildByID(Screen(slot), id); }
    int Pending() { return frontend_GetData()->onlineAction; }
    int32_t Request() { return frontend_GetData()->onlineRequest; }
    RWin* Box() { return rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID); }
    void CloseBoxes() { rwin_CloseMessageBoxes(nullptr); }

    // From the main menu to the login screen.
    void RoadToLogin() {
        StartServer();
        playerprofile_GetCurrent()->termsAccepted = 1;
        frontend_GetState()->patchCheckPending = 1;
        ASSERT_TRUE(Until([] { return frontend_GetCurrentScreen() == FRONTEND_SCREEN_LOGIN; }));
    }
    void FillAccount(const char* user, const char* password, const char* again, const char* month = "1",
                     const char* day = "2", const char* year = "1990") {
        const std::pair<int, const char*> fields[] = {
            {ACCOUNT_USER, user},   {ACCOUNT_PASSWORD, password}, {ACCOUNT_PASSWORD_AGAIN, again},
            {ACCOUNT_THIRD, "a@b"}, {ACCOUNT_MONTH, month},       {ACCOUNT_DAY, day},
            {ACCOUNT_YEAR, year}};
        for (const auto& f : fields) rwin_SetWindowText(Child(FRONTEND_SCREEN_CREATE_ACCOUNT, f.first), f.second);
    }
    // A new account through the account screen, logged in and in the lobby.
    void RoadToLobby(const char* user = "alice") {
        RoadToLogin();
        rwin_SendMessage(Screen(FRONTEND_SCREEN_LOGIN), RWM_COMMAND, LOGIN_CREATE_ACCOUNT, 0);
        ASSERT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CREATE_ACCOUNT);
        FillAccount(user, "pw-secret_1", "pw-secret_1");
        rwin_SendMessage(Screen(FRONTEND_SCREEN_CREATE_ACCOUNT), RWM_COMMAND, ACCOUNT_CREATE, 0);
        ASSERT_TRUE(Until([] { return frontend_GetCurrentScreen() == FRONTEND_SCREEN_LOBBY; })) << Trace();
    }
    RWin* LobbyPage(int tabs, int page) { return rwin_GetChildByID(rwin_FindWindowByGlobalID(tabs), page); }
    RWin* ChannelList() { return rwin_FindWindowByGlobalID(TARNLOBBY_CHANNEL_LIST_GID); }
    int Row(RWin* list, const char* text) { return (int)rwin_SendMessage(list, RWM_LB_FINDTEXT, -1, (int64_t)text); }
    std::string LastLine() {
        int n = tarnlobby_HistoryCount();
        return n ? tarnlobby_HistoryLine(n - 1) : "";
    }
    bool HistoryHas(const std::string& line) {
        for (int i = 0; i < tarnlobby_HistoryCount(); i++)
            if (line == tarnlobby_HistoryLine(i)) return true;
        return false;
    }

    bool capturing = false;
    std::string trace;
};

// ---------------------------------------------------------------- the road

// Online with the terms accepted: the patch check is the run's first action,
// connect the second; then the rules and the login screen. A new account
// logs in with its own password, fetches its lists and lands in the lobby;
// no copy of the password is left behind.
TEST_F(Online, TheRoadLeadsFromTheMainMenuThroughANewAccountIntoTheLobby) {
    RoadToLobby();
    EXPECT_TRUE(Traced("action start 6 id=0x60001"));
    EXPECT_TRUE(Traced("action start 1 id=0x10002"));
    EXPECT_TRUE(Traced("action done 1 result=0"));
    EXPECT_TRUE(Traced("action done 12 result=0"));
    EXPECT_TRUE(Traced("screen 13"));
    EXPECT_TRUE(Traced("action done 5 result=0"));
    EXPECT_TRUE(Traced("action done 3 result=0"));
    EXPECT_TRUE(Traced("action done 10 result=0"));
    EXPECT_TRUE(Traced("screen 16"));
    EXPECT_EQ(tarn_IsLoggedIn(), 1);
    EXPECT_STREQ(playerprofile_GetCurrent()->accountName, "alice");
    EXPECT_EQ(frontend_LoginPasswordHeld(), 0);
    EXPECT_STREQ(Child(FRONTEND_SCREEN_CREATE_ACCOUNT, ACCOUNT_PASSWORD)->text, "");
    EXPECT_STREQ(Child(FRONTEND_SCREEN_CREATE_ACCOUNT, ACCOUNT_PASSWORD_AGAIN)->text, "");
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(frontend_GetTarnProgressWindow(), nullptr);
    EXPECT_EQ(Trace().find("pw-secret"), std::string::npos);
}

// A taken name keeps what the player typed, except both passwords; a wrong
// password keeps the login screen and says why in a box.
TEST_F(Online, RefusedAccountsAndLoginsKeepTheirScreenAndSayWhy) {
    RoadToLobby("carol");
    rwin_SendMessage(rwin_GetChildByID(Screen(FRONTEND_SCREEN_LOBBY), TARNLOBBY_BUTTON_BAR), RWM_COMMAND,
                     TARNLOBBY_LOGOUT, 0);
    ASSERT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_LOGIN);
    EXPECT_EQ(tarn_IsLoggedIn(), 0);

    rwin_SendMessage(Screen(FRONTEND_SCREEN_LOGIN), RWM_COMMAND, LOGIN_CREATE_ACCOUNT, 0);
    FillAccount("carol", "other-pw", "other-pw", "12", "31", "1980");
    rwin_SendMessage(Screen(FRONTEND_SCREEN_CREATE_ACCOUNT), RWM_COMMAND, ACCOUNT_CREATE, 0);
    ASSERT_TRUE(Until([this] { return Pending() == 0; }));
    EXPECT_TRUE(Traced("action done 5 result=3"));
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CREATE_ACCOUNT);
    const std::pair<int, const char*> kept[] = {
        {ACCOUNT_USER, "carol"}, {ACCOUNT_THIRD, "a@b"}, {ACCOUNT_MONTH, "12"},       {ACCOUNT_DAY, "31"},
        {ACCOUNT_YEAR, "1980"},  {ACCOUNT_PASSWORD, ""}, {ACCOUNT_PASSWORD_AGAIN, ""}};
    for (const auto& k : kept) EXPECT_STREQ(Child(FRONTEND_SCREEN_CREATE_ACCOUNT, k.first)->text, k.second) << k.first;
    ASSERT_NE(Box(), nullptr);
    EXPECT_NE(std::string(Box()->text).find(text_GetText(421)), std::string::npos) << Box()->text;
    EXPECT_EQ(frontend_LoginPasswordHeld(), 0);
    CloseBoxes();

    rwin_SendMessage(Screen(FRONTEND_SCREEN_CREATE_ACCOUNT), RWM_COMMAND, ACCOUNT_BACK, 0);
    rwin_SetWindowText(Child(FRONTEND_SCREEN_LOGIN, LOGIN_PASSWORD), "wrong");
    rwin_SendMessage(Screen(FRONTEND_SCREEN_LOGIN), RWM_COMMAND, LOGIN_PASSWORD, 0);
    rwin_SendMessage(Screen(FRONTEND_SCREEN_LOGIN), RWM_CHAR, 13, 0);
    ASSERT_TRUE(Until([this] { return Pending() == 0; }));
    EXPECT_TRUE(Traced("action done 3 result=4"));
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_LOGIN);
    EXPECT_NE(Box(), nullptr);
    EXPECT_TRUE(Traced("message box \"" + fetrace_Quote(Box()->text) + "\""));
    EXPECT_STREQ(Child(FRONTEND_SCREEN_LOGIN, LOGIN_PASSWORD)->text, "");
}

// Cancel, at any moment of the way in, closes the box and returns to the
// main menu; a server that cannot be reached says so and does the same.
TEST_F(Online, CancelAndAnUnreachableServerLeadBackToTheMainMenu) {
    StartServer();
    frontend_GetState()->patchCheckPending = 1;
    Tick();
    ASSERT_EQ(Pending(), TARNACTION_CONNECT);
    ASSERT_NE(frontend_GetTarnProgressWindow(), nullptr);
    EXPECT_STREQ(frontend_GetTarnActionText(nullptr), text_GetText(298));
    frontend_ShowScreen(FRONTEND_SCREEN_TERMS);
    EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 1) << "Escape is the box's Cancel";
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(frontend_GetTarnProgressWindow(), nullptr);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_MAIN);
    EXPECT_TRUE(Traced("action cancel 1"));
    EXPECT_EQ(tarn_IsConnected(), 0);

    server.reset();  // nothing listens on the port any more
    frontend_ShowScreen(FRONTEND_SCREEN_TERMS);
    frontend_GetState()->patchCheckPending = 1;
    ASSERT_TRUE(Until([this] { return Pending() == 0 && frontend_GetTarnActionCounter() >= 4; }));
    EXPECT_TRUE(Traced("action start 1 id=0x10004"));
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_MAIN);
    ASSERT_NE(Box(), nullptr);
    EXPECT_NE(std::string(Box()->text).find(text_GetText(741)), std::string::npos);
}

// The service going away while logged in: "GATEHALL CONNECTION LOST!" and
// the main menu, with no action left pending.
TEST_F(Online, ALostConnectionShowsItsBoxAndTheMainMenu) {
    RoadToLobby("dave");
    gameloop_SetState(MAIN_STATE_FRONTEND);
    server.reset();
    ASSERT_TRUE(Until([] { return frontend_GetCurrentScreen() == FRONTEND_SCREEN_MAIN; }));
    EXPECT_TRUE(Traced("message box \"GATEHALL CONNECTION LOST!\""));
    EXPECT_TRUE(Traced("screen 1"));
    EXPECT_EQ(Pending(), 0);
}

// The service lost during a mission: nothing is said while it runs; when
// the mission ends and the front end is entered, "GATEHALL CONNECTION LOST!"
// shows on the main menu (in place of the statistics), the next tick drops
// the client, and Online connects afresh once the server is back.
TEST_F(Online, AConnectionLostInAMissionIsToldWhenTheMissionEnds) {
    RoadToLobby("fay");
    gameloop_SetState(MAIN_STATE_MISSION);
    frontend_Leave();
    server.reset();
    ASSERT_TRUE(Until([] { return tarn_IsLoggedIn() == 0; })) << Trace();
    for (int i = 0; i < 200; i++) Tick();
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_NONE);
    EXPECT_FALSE(Traced("message box \"GATEHALL CONNECTION LOST!\""));

    // The mission ends as every mission does: the statistics are asked for.
    frontend_ShowScreen(FRONTEND_SCREEN_STATS1);
    gameloop_SetState(MAIN_STATE_FRONTEND);
    size_t entered = Trace().size();
    frontend_Enable();
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_MAIN);
    EXPECT_EQ(Trace().find("screen 7\n", entered), std::string::npos) << "the statistics never show";
    EXPECT_TRUE(rwin_IsShown(Screen(FRONTEND_SCREEN_MAIN)));
    EXPECT_FALSE(rwin_IsShown(Screen(FRONTEND_SCREEN_STATS1)));
    EXPECT_NE(Box(), nullptr);
    EXPECT_TRUE(Traced("message box \"GATEHALL CONNECTION LOST!\""));
    Tick();
    EXPECT_EQ(tarn_GetData()->client, nullptr) << "the client is dropped as a loss in the lobby drops it";
    EXPECT_EQ(Pending(), 0);
    CloseBoxes();

    // Told once: the next return from a mission shows what it asked for.
    frontend_Leave();
    frontend_ShowScreen(FRONTEND_SCREEN_STATS1);
    frontend_Enable();
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_STATS1);
    frontend_ShowScreen(FRONTEND_SCREEN_MAIN);

    StartServer();
    size_t from = Trace().size();
    frontend_GetState()->patchCheckPending = 1;
    ASSERT_TRUE(Until([] { return frontend_GetCurrentScreen() == FRONTEND_SCREEN_LOGIN; })) << Trace().substr(from);
    EXPECT_NE(Trace().find("action done 1 result=0\n", from), std::string::npos);
}

// Online while the adapter still holds a client (a mission that could not
// load returns to the main menu still logged in) goes on from where that
// client stands and never waits for an answer that cannot come: logged in,
// to the lobby's lists and the lobby; connected, to the rules and the login
// screen; still connecting, to that connect's end, which is the login screen
// when the server answers and the main menu with the reason when it never
// does, as with any connect.
TEST_F(Online, OnlineGoesOnFromTheClientTheAdapterHolds) {
    enum Held { LOGGED_IN, CONNECTED, CONNECTING, CONNECTING_TO_NOTHING };
    const struct Case {
        const char* name;
        Held held;
        int screen;
        const char* done;
    } cases[] = {
        {"logged in", LOGGED_IN, FRONTEND_SCREEN_LOBBY, "action done 10 result=0"},
        {"connected", CONNECTED, FRONTEND_SCREEN_LOGIN, "action done 12 result=0"},
        {"connecting", CONNECTING, FRONTEND_SCREEN_LOGIN, "action done 1 result=0"},
        {"connecting to nothing", CONNECTING_TO_NOTHING, FRONTEND_SCREEN_MAIN, "action done 1 result=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<realmd::Server> held;
        switch (c.held) {
        case LOGGED_IN: RoadToLobby("gus"); break;
        case CONNECTED: RoadToLogin(); break;
        case CONNECTING:
            // The server answers nothing until Online has asked.
            StartServer();
            held = std::move(server);
            ASSERT_EQ(tarn_Connect(0), 1);
            break;
        case CONNECTING_TO_NOTHING:
            StartServer();
            server.reset();
            ASSERT_EQ(tarn_Connect(0), 1);
            break;
        }
        ASSERT_NE(tarn_GetData()->client, nullptr);
        EXPECT_EQ(tarn_IsLoggedIn(), c.held == LOGGED_IN ? 1 : 0);
        EXPECT_EQ(tarn_IsConnected(), c.held == LOGGED_IN || c.held == CONNECTED ? 1 : 0);
        frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
        size_t from = Trace().size();
        frontend_GetState()->patchCheckPending = 1;
        ASSERT_TRUE(Until([this] { return Pending() != TARNACTION_PATCH_CHECK && Pending() != 0; }, 1000));
        if (held) server = std::move(held);
        ASSERT_TRUE(Until([this] { return Pending() == 0; })) << Trace().substr(from);
        EXPECT_EQ(frontend_GetCurrentScreen(), c.screen);
        EXPECT_EQ(frontend_GetTarnProgressWindow(), nullptr);
        EXPECT_NE(Trace().find(std::string(c.done) + "\n", from), std::string::npos) << Trace().substr(from);
        if (c.held == CONNECTING_TO_NOTHING) {
            ASSERT_NE(Box(), nullptr);
            EXPECT_NE(std::string(Box()->text).find(text_GetText(741)), std::string::npos);
        }
        CloseBoxes();
        tarn_Disconnect();
        server.reset();
    }
}

// ---------------------------------------------------------------- actions

TEST_F(Online, CancelsStaleAnswersAndReplacedActions) {
    // Nothing pending: a cancel answers 0 and changes nothing.
    EXPECT_EQ(frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr), 0);
    EXPECT_STREQ(frontend_GetTarnActionText(nullptr), "Null");

    // An unknown code starts nothing but its box, with text 306.
    ASSERT_EQ(frontend_StartTarnAction(7, 0, nullptr), 1);
    int32_t first = Request();
    EXPECT_EQ(first, 0x70001);
    EXPECT_STREQ(frontend_GetTarnActionText(nullptr), text_GetText(306));
    // A second start replaces it: the first one's answer is refused.
    ASSERT_EQ(frontend_StartTarnAction(7, 0, nullptr), 1);
    EXPECT_EQ(Request(), 0x70002);
    frontend_ExecuteTarnAction(first, 0);
    EXPECT_EQ(Pending(), 7);
    EXPECT_EQ(Request(), 0x70002);
    EXPECT_TRUE(Traced("action stale id=0x70001"));
    EXPECT_EQ(frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr), 1);
    EXPECT_EQ(frontend_GetTarnProgressWindow(), nullptr);

    // Logged in, a login sends nothing and its box stays until cancelled.
    RoadToLobby("erin");
    ASSERT_EQ(frontend_StartTarnAction(TARNACTION_LOGIN, 0, nullptr), 1);
    for (int i = 0; i < 300; i++) Tick();
    EXPECT_EQ(Pending(), TARNACTION_LOGIN);
    EXPECT_NE(frontend_GetTarnProgressWindow(), nullptr);
    rwin_SendMessage(rwin_GetChildByID(frontend_GetTarnProgressWindow()->children[0], TARNACTION_CANCEL_BUTTON),
                     RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
    rwin_SendMessage(rwin_GetChildByID(frontend_GetTarnProgressWindow()->children[0], TARNACTION_CANCEL_BUTTON),
                     RWM_LBUTTONUP, 0, rwin_PackPoint(1, 1));
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(frontend_GetTarnProgressWindow(), nullptr);

    // Cancelling the avatar action logs out: the login screen, no id left.
    ASSERT_EQ(frontend_StartTarnAction(TARNACTION_AVATAR, 0, nullptr), 1);
    EXPECT_EQ(frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr), 1);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_LOGIN);
    EXPECT_EQ(Request(), 0);
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(tarn_IsLoggedIn(), 0);
    for (int i = 0; i < 100; i++) Tick();  // the avatar's late answer
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_LOGIN);

    // A cancelled login sends nothing more; its late answer is stale and
    // logs out again, so nobody stays logged in behind the player's back.
    frontend_SetLoginPassword("pw-secret_1");
    ASSERT_EQ(frontend_StartTarnAction(TARNACTION_LOGIN, 0, nullptr), 1);
    int32_t login = Request();
    EXPECT_EQ(frontend_LoginPasswordHeld(), 0) << "zeroed once sent";
    EXPECT_EQ(frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr), 1);
    char stale[40];
    snprintf(stale, sizeof stale, "action stale id=0x%x", (unsigned)login);
    ASSERT_TRUE(Until([&] { return Traced(stale); }, 3000));
    for (int i = 0; i < 50; i++) Tick();
    EXPECT_EQ(tarn_IsLoggedIn(), 0);
}

// The lit dot steps one place right every 200 ms (20 ticks), wraps from the
// rightmost dot (k = 0) to the leftmost (k = 4), and repeats every second.
TEST_F(Online, TheProgressDotMovesRightEveryFifthOfASecond) {
    ASSERT_EQ(frontend_StartTarnAction(TARNACTION_LANGUAGE, 0, nullptr), 1);
    std::vector<int> lit;
    for (int t = 0; t < 240; t += 20) {
        tickCounter = t;
        int phase = -1;
        frontend_GetTarnActionText(&phase);
        int k = -1;
        for (int i = 0; i < 5; i++)
            if (frontend_TarnDotLit(i, phase)) {
                EXPECT_EQ(k, -1) << "one dot lit";
                k = i;
            }
        lit.push_back(k);
    }
    // Dot x falls with k: k = 4 is the leftmost.
    const std::vector<int> expected = {0, 4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4};
    EXPECT_EQ(lit, expected);
    frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr);
}

// ---------------------------------------------------------------- the screens

TEST_F(Online, TheAccountFormNamesTheFirstFieldToMend) {
    time_t now = time(nullptr);
    struct tm t = {};
    localtime_r(&now, &t);
    int year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
    char y13[16], m[16], d[16], yFuture[16];
    snprintf(y13, sizeof y13, "%d", year - 13);
    snprintf(m, sizeof m, "%d", month);
    snprintf(d, sizeof d, "%d", day);
    snprintf(yFuture, sizeof yFuture, "%d", year + 1);
    struct Case {
        const char *user, *password, *again, *month, *day, *year;
        int text;
    } cases[] = {
        {"", "pw", "pw", "1", "2", "1990", 605},
        {"a-b", "pw", "pw", "1", "2", "1990", 728},
        {"ab", "", "", "1", "2", "1990", 606},
        {"ab", "a b", "a b", "1", "2", "1990", 729},
        {"ab", "a-b_c", "", "1", "2", "1990", 607},
        {"ab", "a-b_c", "a-b_C", "1", "2", "1990", 608},
        {"ab", "a-b_c", "a-b_c", "1", "2", "1990", 0},
        {"ab", "pw", "pw", "13", "1", "1990", 610},
        {"ab", "pw", "pw", "0", "1", "1990", 610},
        {"ab", "pw", "pw", "1x", "1", "1990", 610},
        {"ab", "pw", "pw", "", "1", "1990", 610},
        {"ab", "pw", "pw", "4", "31", "1990", 611},
        {"ab", "pw", "pw", "2", "29", "1990", 611},
        {"ab", "pw", "pw", "2", "29", "1992", 0},
        {"ab", "pw", "pw", "1", "", "1990", 611},
        {"ab", "pw", "pw", "1", "2", "90", 612},
        {"ab", "pw", "pw", "1", "2", "19900", 612},
        {"ab", "pw", "pw", "1", "2", yFuture, 612},
        {"ab", "pw", "pw", m, d, y13, 0},  // thirteen today
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            frontend_CheckAccountFields(c.user, c.password, c.again, "x", c.month, c.day, c.year, year, month, day),
            c.text)
            << c.user << " " << c.password << " " << c.month << "/" << c.day << "/" << c.year;
    // Thirteen tomorrow: a fixed date, so the month's end does not matter.
    EXPECT_EQ(frontend_CheckAccountFields("ab", "pw", "pw", "x", "6", "16", "2013", 2026, 6, 15), 730);
    EXPECT_EQ(frontend_CheckAccountFields("ab", "pw", "pw", "x", "6", "15", "2013", 2026, 6, 15), 0);
    EXPECT_EQ(frontend_CheckAccountFields("ab", "pw", "pw", "x", "", "15", "2013", 2026, 6, 15), 610);
    EXPECT_EQ(frontend_CheckAccountFields("ab", "pw", "pw", "", "6", "15", "2013", 2026, 6, 15), 609);
}

// Enter with an empty password does nothing; fifteen characters (the
// field's most) log in, and a sixteenth is not taken. The password shows as
// stars and is gone from the field once the action starts.
TEST_F(Online, TheLoginTakesFifteenCharactersAndEnterNeedsAPassword) {
    frontend_ShowScreen(FRONTEND_SCREEN_LOGIN);
    RWin* password = Child(FRONTEND_SCREEN_LOGIN, LOGIN_PASSWORD);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(rwin_GetFocus(), password);
    rwin_SendMessage(password, RWM_CHAR, 13, 0);
    EXPECT_EQ(frontend_GetTarnActionCounter(), 0) << "nothing started";

    rwin_SetFocus(password);
    rwin_TypeText(password, "abcdefghijklmnoXYZ");
    EXPECT_STREQ(rwin_GetEditText(), "abcdefghijklmno");
    rwin_SendMessage(password, RWM_CHAR, 13, 0);
    EXPECT_TRUE(Traced("action start 3 id=0x30001"));
    // No server: the login ends at once with the time-out result.
    EXPECT_TRUE(Traced("action done 3 result=1"));
    EXPECT_STREQ(password->text, "");
    EXPECT_STREQ(rwin_GetEditText(), "");
    EXPECT_EQ(frontend_LoginPasswordHeld(), 0);
    EXPECT_EQ(Trace().find("abcdefghijklmno"), std::string::npos);
}

// Accepting the terms once is kept in the profile; a file longer than the
// most that is read shows its start and says it was cut.
TEST_F(Online, TheTermsAreAcceptedOnceAndALongFileIsCut) {
    {
        FILE* file = fopen("termsofservice.txt", "wb");
        ASSERT_NE(file, nullptr);
        std::string line(99, 'w');
        line += "\n";
        for (int i = 0; i < 3000; i++) fputs(line.c_str(), file);  // 300,000 bytes
        fclose(file);
    }
    playerprofile_GetCurrent()->termsAccepted = 0;
    frontend_ShowScreen(FRONTEND_SCREEN_TERMS);
    RWin* list = Child(FRONTEND_SCREEN_TERMS, TERMS_LIST);
    ASSERT_NE(list, nullptr);
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    EXPECT_GE(count, TARNSCREENS_FILE_MOST / 100);
    char last[128] = {};
    rwin_SendMessage(list, RWM_LB_GETTEXT, count - 1, (int64_t)last);
    EXPECT_STREQ(last, "[...]");
    EXPECT_TRUE(testsupport::ReportCapture::Saw("256 KiB"));

    rwin_SendMessage(Screen(FRONTEND_SCREEN_TERMS), RWM_COMMAND, TERMS_ACCEPT, 0);
    EXPECT_EQ(frontend_GetData()->patchCheckPending, 1);
    EXPECT_EQ(frontend_GetData()->onlineMode, 1);
    PlayerProfile saved;
    ASSERT_TRUE(SavedProfile(&saved));
    EXPECT_EQ(saved.termsAccepted, 1);
    frontend_GetState()->patchCheckPending = 0;

    rwin_SendMessage(Screen(FRONTEND_SCREEN_TERMS), RWM_COMMAND, TERMS_DECLINE, 0);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_MAIN);
}

// ---------------------------------------------------------------- the lobby

TEST_F(Online, TheLobbyJoinsChannelsChatsAndKeepsItsHistory) {
    RoadToLobby("frank");
    // The first banner drawn is the second one.
    RWin* banner = Child(FRONTEND_SCREEN_LOBBY, TARNLOBBY_BANNER);
    ASSERT_NE(banner, nullptr);
    rwin_SendMessage(banner, RWM_DRAW, 0, 0);
    EXPECT_EQ(tarnlobby_BannerIndex(), 1);

    // The channel list came with the showing; choosing one prints the
    // joining line at once and the join turns the tabs.
    ASSERT_TRUE(Until([this] { return rwin_SendMessage(ChannelList(), RWM_LB_GETCOUNT, 0, 0) >= 2; }));
    int row = Row(ChannelList(), "General");
    ASSERT_GE(row, 0);
    rwin_SendMessage(ChannelList(), RWM_LB_SETSEL, row, 0);
    rwin_SendMessage(ChannelList()->parent, RWM_COMMAND, TARNLOBBY_CHANNEL_LIST, row);
    EXPECT_NE(LastLine().find("Joining General"), std::string::npos) << LastLine();
    EXPECT_EQ(Pending(), TARNACTION_JOIN_CHANNEL);
    ASSERT_TRUE(Until([this] { return Pending() == 0; }));
    EXPECT_EQ(tarn_GetData()->inchannel, 1);
    EXPECT_TRUE(rwin_IsShown(LobbyPage(TARNLOBBY_LEFT_TABS_GID, TARNLOBBY_CHAT_PAGE)));
    EXPECT_TRUE(rwin_IsShown(LobbyPage(TARNLOBBY_RIGHT_TABS_GID, TARNLOBBY_MEMBERS_PAGE)));
    RWin* members = rwin_GetChildByID(LobbyPage(TARNLOBBY_RIGHT_TABS_GID, TARNLOBBY_MEMBERS_PAGE), 1);
    EXPECT_GE(Row(members, "frank"), 0);

    // A line said comes back through the channel.
    tarnlobby_Say("hello there");
    ASSERT_TRUE(Until([this] { return HistoryHas("frank: hello there"); }, 2000));
    EXPECT_TRUE(Traced("chat lobby 18 \"frank: hello there\""));

    // Commands: an unknown one, and the whisper with only a name, are
    // answered locally and never reach the channel.
    int before = tarnlobby_HistoryCount();
    for (const char* line : {"/dance now", "/tell bob"}) {
        tarnlobby_Say(line);
        EXPECT_EQ(LastLine(), text_GetText(769)) << line;
    }
    for (int i = 0; i < 200; i++) Tick();
    EXPECT_EQ(tarnlobby_HistoryCount(), before + 2);

    // A message for another channel is dropped.
    tarn_OnChannelMessage(u"Oru+Help", u"gina", u"psst");
    EXPECT_EQ(tarnlobby_HistoryCount(), before + 2);

    // An online friend shows with text 770.
    tarn_AddFriendName("gina", 1);
    tarn_OnFriendStatus(u"gina", true);
    RWin* friends = rwin_GetChildByID(LobbyPage(TARNLOBBY_RIGHT_TABS_GID, TARNLOBBY_FRIENDS_PAGE), 1);
    char expected[64];
    str_FormatDataText(expected, sizeof expected, text_GetText(770), "gina", 0);
    EXPECT_GE(Row(friends, expected), 0) << expected;

    // The 20th line drops the oldest.
    for (int i = 0; i < 20; i++) tarnlobby_AddChatLine(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(tarnlobby_HistoryCount(), TARNLOBBY_HISTORY);
    EXPECT_STREQ(tarnlobby_HistoryLine(0), "line 1");
    EXPECT_STREQ(tarnlobby_HistoryLine(TARNLOBBY_HISTORY - 1), "line 19");
}

// A chat line keeps its whole length in the history and the trace (the
// adapter cuts at 1,024 bytes); the trace writes control bytes as \xNN and
// quotes at most 200 bytes.
TEST_F(Online, ChatLinesAreKeptWholeAndTracedSafely) {
    frontend_ShowScreen(FRONTEND_SCREEN_LOBBY);
    std::string line =
        "x: \x05"
        "c0xFFFF0000" +
        std::string(1100, 'a');
    line.resize(1023);
    tarnlobby_AddChatLine(line.c_str());
    EXPECT_EQ(std::string(tarnlobby_HistoryLine(tarnlobby_HistoryCount() - 1)), line);
    std::string expected = "chat lobby 1023 \"x: \\x05c0xFFFF0000" + std::string(200 - 15, 'a') + "\"";
    EXPECT_TRUE(Traced(expected)) << Trace();
}

// ---------------------------------------------------------------- icons

TEST_F(Online, IconListsAndPingBars) {
    EXPECT_STREQ(lobby_IconName(LOBBY_LIST_FACTIONS, 3), "Icon_MP_Random.tga");
    EXPECT_STREQ(lobby_IconName(LOBBY_LIST_KESTS, 18), "Icon_MP_Random.tga");
    EXPECT_STREQ(lobby_IconName(LOBBY_LIST_KESTS, 5), "Icon__K_ITHMARA_32.tga");
    EXPECT_STREQ(lobby_IconName(LOBBY_LIST_MISC, LOBBY_ICON_PING), "ICON_PING.tga");
    EXPECT_STREQ(lobby_IconName(LOBBY_LIST_BANNERS, 3), "") << "two places stay empty";
    const int capacities[LOBBY_LISTS] = {5, 4, 19, 17, 5};
    for (int list = 0; list < LOBBY_LISTS; list++) EXPECT_EQ(lobby_IconListCapacity(list), capacities[list]);
    struct Case {
        int ping, bars;
        uint32_t colour;
    } cases[] = {
        {0, 5, LOBBY_PING_GREEN},    {49, 5, LOBBY_PING_GREEN}, {50, 4, LOBBY_PING_YELLOW},
        {149, 3, LOBBY_PING_YELLOW}, {150, 2, LOBBY_PING_RED},  {199, 2, LOBBY_PING_RED},
        {200, 1, LOBBY_PING_RED},    {1000, 1, LOBBY_PING_RED}, {-10, 5, LOBBY_PING_GREEN},
    };
    for (const Case& c : cases) {
        int bars = 0;
        uint32_t colour = 0;
        lobby_PingBars(c.ping, &bars, &colour);
        EXPECT_EQ(bars, c.bars) << c.ping;
        EXPECT_EQ(colour, c.colour) << c.ping;
    }
}

}  // namespace

// The portrait's background rules: a unit outside the view (or without a
// model) draws nothing at all; a texture fills the given rectangle, or the
// view scaled up for a narrow view; the gradient and the veil otherwise.
TEST(PortraitPlan, BackgroundsFollowTheSwitchTheTextureAndTheView) {
    struct Case {
        int model, inView, on, texture;
        float viewW, viewH, scale;
        int x, y, w, h;
        PortraitPlan want;
    } cases[] = {
        {1, 0, 1, 1, 200, 100, 1, 0, 0, 0, 0, {0, TARNLOBBY_BACK_NONE, 0, 0, 0, 0}},
        {0, 1, 1, 1, 200, 100, 1, 0, 0, 0, 0, {0, TARNLOBBY_BACK_NONE, 0, 0, 0, 0}},
        {1, 1, 1, 1, 200, 100, 1, 5, 6, 70, 80, {1, TARNLOBBY_BACK_TEXTURE, 5, 6, 70, 80}},
        {1, 1, 1, 1, 200, 100, 1, 0, 0, 0, 0, {1, TARNLOBBY_BACK_TEXTURE, 0, 0, 260, 100}},
        {1, 1, 1, 1, 100, 100, 1, 0, 0, 0, 0, {1, TARNLOBBY_BACK_TEXTURE, 0, 0, 169, 130}},
        {1, 1, 1, 0, 200, 100, 2, 0, 0, 0, 0, {1, TARNLOBBY_BACK_GRADIENT, 0, 0, 520, 200}},
        {1, 1, 0, 1, 200, 100, 1, 0, 0, 0, 0, {1, TARNLOBBY_BACK_VEIL, 0, 0, 600, 300}},
    };
    for (const Case& c : cases) {
        PortraitPlan p =
            tarnlobby_PlanPortrait(c.model, c.inView, c.on, c.texture, c.viewW, c.viewH, c.scale, c.x, c.y, c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.model << c.inView << c.on << c.texture << " " << c.viewW);
        EXPECT_EQ(p.draw, c.want.draw);
        EXPECT_EQ(p.background, c.want.background);
        EXPECT_FLOAT_EQ(p.x, c.want.x);
        EXPECT_FLOAT_EQ(p.y, c.want.y);
        EXPECT_NEAR(p.w, c.want.w, 0.01f);
        EXPECT_NEAR(p.h, c.want.h, 0.01f);
    }
}
