// The game browser, the host set-up screen and the staging room under a test
// root, their session filled in by hand where the network would: the rows a
// join takes, the map names that cannot be joined, the password box, the
// count label, the sorts, the victory page, the host password kept out of
// the profile, the staging room's rules, its chat and the join hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/frontend/fetrace.h"
#include "game/frontend/lobbybrowser.h"
#include "game/frontend/lobbyhost.h"
#include "game/frontend/lobbystaging.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/tarnaction.h"
#include "game/net/dsock.h"
#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winuser.h"
#include "screen_fixture.h"
#include "shared/data/desc.h"
#include "support/child_process.h"
#include "support/demo_texts.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

LRESULT SocketProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == DSOCK_MESSAGE) dsock_OnSocketMessage(w, l);
    return DefWindowProc(h, m, w, l);
}

std::vector<std::vector<uint8_t>> sent;  // datagrams the test transport took

class LobbyScreens : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setenv("ORU_TRACE_FRONTEND", "1", 1);
        fetrace_Refresh();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        const char descriptions[] =
            "id\tname\ttext1\ttext2\n"
            "353\tKest Hunt\ta\tb\n354\tTimed Conquest\ta\tb\n355\tPlat Race\ta\tb\n356\tHold the Keep\ta\tb\n"
            "357\tTimed Kest Hunt\ta\tb\n359\tTeams Locked\ta\tb\n360\tTeams Open\ta\tb\n";
        desc_LoadBuffer(descriptions, (int)sizeof descriptions - 1, 0);
        frontend_ResetTarnActionsForTest();
        WNDCLASSEX wc{};
        wc.lpfnWndProc = SocketProc;
        wc.lpszClassName = "LobbyScreensTest";
        RegisterClassEx(&wc);
        window =
            CreateWindowEx(0, "LobbyScreensTest", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(dsock_Init(window), 1);
        p2p_Init();
        sent.clear();
        NetImports net;
        net.sendDatagram = [](uint32_t, uint16_t, const uint8_t* data, int length) {
            sent.emplace_back(data, data + length);
            return length;
        };
        net.sendMessage = rwin_SendMessage;
        net.getPhase = [] { return (int32_t)NET_PHASE_FRONTEND; };
        netimports_Set(&net);
        frontend_GetState()->enabled = 1;
        frontend_GetState()->onlineMode = 0;
        fs::create_directories("maps/multiplayer");
        testing::internal::CaptureStderr();
    }
    void TearDown() override {
        trace += testing::internal::GetCapturedStderr();
        lobby_ClosePasswordBox();
        frontend_ResetTarnActionsForTest();
        p2p_Shutdown();
        netimports_Set(nullptr);
        dsock_Shutdown();
        winuser_Shutdown();
        desc_Free();
        text_Shutdown();
        unsetenv("ORU_TRACE_FRONTEND");
        fetrace_Refresh();
        frontend_GetState()->enabled = 0;
        ScreenTest::TearDown();
    }
    std::string Trace() {
        trace += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return trace;
    }

    RWin* Screen(int slot) { return frontend_GetScreen(slot); }
    RWin* ListPage() { return rwin_GetChildByID(Screen(FRONTEND_SCREEN_CUSTOM_GAME), LOBBY_BROWSER_LIST_PAGE); }
    RWin* GameList() { return rwin_GetChildByID(ListPage(), LOBBY_BROWSER_LIST); }
    RWin* Join() { return rwin_GetChildByID(ListPage(), LOBBY_BROWSER_JOIN); }
    RWin* Players() { return rwin_FindWindowByGlobalID(LOBBY_PLAYERS_GID); }

    // A game in entry i, listed as the peer-to-peer layer lists it.
    void ListGame(int i, const char* name, const char* map, uint32_t address, int password = 0) {
        GameListEntry& e = p2p_EditData()->gameList[i];
        memset(&e, 0, sizeof e);
        snprintf(e.gameName, sizeof e.gameName, "%s", name);
        snprintf(e.mapName, sizeof e.mapName, "%s", map);
        e.address = address;
        e.port = 4017;
        e.password = password;
        e.slots = 2;
        int64_t row = rwin_SendMessage(GameList(), RWM_LB_ADDITEM, (int64_t)(intptr_t)name, 0);
        rwin_SendMessage(GameList(), RWM_LB_SETDATA, row, i);
    }
    void Select(RWin* list, int row) {
        rwin_SendMessage(list, RWM_LB_SETSEL, row, 0);
        rwin_SendMessage(list->parent, RWM_COMMAND, list->id, 0);
    }
    void Installed(const char* map) { fclose(fopen((std::string("maps/multiplayer/") + map).c_str(), "wb")); }

    // A staging room: slots of the given types, this machine at row local.
    void Room(std::vector<int> types, int local, bool leader, int teamSwitch = 0) {
        P2PData* p = p2p_EditData();
        p->session = 1;
        p->leader = leader ? 1 : 0;
        p->ownPeerId = local + 1;
        p->ownLobbySlot = local;
        p->lobbySlotCount = (int)types.size();
        p->settingC = teamSwitch;
        for (int r = 0; r < (int)types.size(); r++) {
            LobbySlot& s = p->lobbySlots[r];
            memset(&s, 0, sizeof s);
            s.state = types[r];
            s.colour = r;
            s.allianceGroup = r + 1;
            if (types[r] == LOBBY_HUMAN) {
                s.peerId = r + 1;
                snprintf(s.name, sizeof s.name, "player%d", r);
            }
        }
        frontend_ShowScreen(FRONTEND_SCREEN_STAGING);
    }
    // The player picks an item of a row's combo.
    void Choose(int id, int data) {
        RWin* combo = rwin_GetChildByID(Players(), id);
        ASSERT_NE(combo, nullptr);
        rwin_SendMessage(combo, RWM_CB_SELECTBYDATA, data, 0);
        rwin_SendMessage(Players(), RWM_COMMAND, id, (int64_t)(intptr_t)combo);
    }
    int ComboData(int id) {
        RWin* combo = rwin_GetChildByID(Players(), id);
        int sel = (int)rwin_SendMessage(combo, RWM_CB_GETSEL, 0, 0);
        return sel < 0 ? -1 : (int)rwin_SendMessage(combo, RWM_CB_GETDATA, sel, 0);
    }
    bool Shown(int id) { return rwin_IsShown(rwin_GetChildByID(Players(), id)) != 0; }
    const LobbySlot& Slot(int r) { return p2p_GetData()->lobbySlots[r]; }

    HWND window = nullptr;
    std::string trace;
};

// ---------------------------------------------------------------- the browser

// Join takes the selected item's own entry: after an entry was freed and
// taken by another game, the item naming it joins that game, and an item
// whose entry is no longer in use joins nothing.
TEST_F(LobbyScreens, JoinEntersTheSelectedItemsOwnGame) {
    Installed("Twin Fords.bms");
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    ListGame(5, "first", "Twin Fords.bms", 0x0A000005);
    ListGame(2, "second", "Twin Fords.bms", 0x0A000002);
    // Entry 5 goes; its item stays until the list is told.
    p2p_EditData()->gameList[5].address = 0;
    Select(GameList(), 0);
    EXPECT_FALSE(rwin_IsWindowEnabled(Join()));
    EXPECT_EQ(lobby_JoinSelected(ListPage()), 0);
    EXPECT_EQ(frontend_GetData()->onlineAction, 0);
    // The second item, at row 1, names entry 2: that game is joined.
    Select(GameList(), 1);
    EXPECT_TRUE(rwin_IsWindowEnabled(Join()));
    rwin_SendMessage(ListPage(), RWM_COMMAND, LOBBY_BROWSER_JOIN, 0);
    EXPECT_EQ(frontend_GetData()->onlineAction, TARNACTION_JOIN_LAN);
    EXPECT_EQ(p2p_GetData()->joinAddress, 0x0A000002u);
    // Cancelling forgets the target.
    frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr);
    EXPECT_EQ(p2p_GetData()->joining, 0);
}

// A map name from a peer is joined to the folder only as a plain ".bms" name
// of an installed map; otherwise the game is listed but Join stays off.
TEST_F(LobbyScreens, OnlyAnInstalledPlainMapNameCanBeJoined) {
    Installed("Twin Fords.bms");
    Installed("x.txt");
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    const struct {
        const char* map;
        bool joinable;
    } cases[] = {{"Twin Fords.bms", true}, {"..\\x.bms", false}, {"a/b.bms", false},
                 {"x.txt", false},         {"gone.bms", false},  {"multiplayer\\..\\Twin Fords.bms", false}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        ListGame((int)i, "game", cases[i].map, 0x0A000001 + (uint32_t)i);
        Select(GameList(), (int)i);
        EXPECT_EQ(rwin_IsWindowEnabled(Join()) != 0, cases[i].joinable) << cases[i].map;
        EXPECT_EQ(lobby_JoinSelected(ListPage()) != 0, cases[i].joinable) << cases[i].map;
        frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr);
    }
}

// A game that cannot be joined says why on the details page, and its Join
// is off (traced again as the selection or the timer turns it): a missing
// map is named; a full game (every place taken) cannot be joined either, so
// the leader's refusal is never the first word of it. A game that fills
// while selected turns Join off at the next timer.
TEST_F(LobbyScreens, TheBrowserSaysWhyAGameCannotBeJoined) {
    Installed("Twin Fords.bms");
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    const struct {
        const char* name;
        const char* map;
        int used, slots;
        bool joinable;
        const char* reason;
    } cases[] = {
        {"open", "Twin Fords.bms", 1, 2, true, ""},
        {"missing map", "Gone Valley.bms", 1, 2, false, "The map Gone Valley.bms is not installed here."},
        {"full", "Twin Fords.bms", 2, 2, false, "The game is full."},
        {"full, missing map", "Gone Valley.bms", 4, 4, false, "The map Gone Valley.bms is not installed here."},
        {"map not known yet", "", 1, 2, false, ""},
        {"open again", "Twin Fords.bms", 3, 4, true, ""},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(cases[i].name);
        ListGame((int)i, cases[i].name, cases[i].map, 0x0A000001 + (uint32_t)i);
        p2p_EditData()->gameList[i].usedSlots = cases[i].used;
        p2p_EditData()->gameList[i].slots = cases[i].slots;
        size_t from = Trace().size();
        Select(GameList(), (int)i);
        EXPECT_EQ(rwin_IsWindowEnabled(Join()) != 0, cases[i].joinable);
        EXPECT_STREQ(lobby_GetJoinReason(), cases[i].reason);
        std::string since = Trace().substr(from);
        if (i > 0 && cases[i].joinable != cases[i - 1].joinable) {
            EXPECT_NE(since.find("control 18 1/101 "), std::string::npos) << since;
        }
        if (i > 0 && strcmp(cases[i].reason, cases[i - 1].reason) != 0) {
            EXPECT_NE(since.find(std::string("join reason \"") + cases[i].reason + "\"\n"), std::string::npos) << since;
        }
        EXPECT_EQ(lobby_JoinSelected(ListPage()) != 0, cases[i].joinable);
        EXPECT_EQ(frontend_GetData()->onlineAction != 0, cases[i].joinable);
        frontend_StartTarnAction(TARNACTION_CANCEL, 0, nullptr);
    }
    // The open game fills while selected: the timer turns Join off and says why.
    Select(GameList(), 0);
    ASSERT_TRUE(rwin_IsWindowEnabled(Join()));
    p2p_EditData()->gameList[0].usedSlots = 2;
    size_t from = Trace().size();
    rwin_SendMessage(ListPage(), RWM_TIMER, LOBBY_COUNT_TIMER, 0);
    EXPECT_FALSE(rwin_IsWindowEnabled(Join()));
    EXPECT_STREQ(lobby_GetJoinReason(), "The game is full.");
    std::string since = Trace().substr(from);
    EXPECT_NE(since.find("control 18 1/101 "), std::string::npos) << since;
    EXPECT_NE(since.find("enabled=0\njoin reason \"The game is full.\"\n"), std::string::npos) << since;
    rwin_SendMessage(ListPage(), RWM_COMMAND, LOBBY_BROWSER_JOIN, 0);
    rwin_SendMessage(ListPage(), RWM_LISTDBLCLK, LOBBY_BROWSER_LIST, 0);
    EXPECT_EQ(frontend_GetData()->onlineAction, 0);
}

// A double click on a password game opens the box; Cancel joins nothing, OK
// joins with the typed password and empties the box.
TEST_F(LobbyScreens, APasswordGameAsksAndCancelJoinsNothing) {
    Installed("Twin Fords.bms");
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    ListGame(3, "locked", "Twin Fords.bms", 0x0A000003, 1);
    Select(GameList(), 0);
    rwin_SendMessage(ListPage(), RWM_LISTDBLCLK, LOBBY_BROWSER_LIST, 0);
    ASSERT_NE(lobby_GetPasswordBox(), nullptr);
    EXPECT_EQ(lobby_GetPasswordEntry(), 3);
    RWin* box = rwin_GetChildByID(lobby_GetPasswordBox(), 1);
    rwin_SendMessage(box, RWM_COMMAND, LOBBY_PASSWORD_CANCEL, 0);
    EXPECT_EQ(lobby_GetPasswordBox(), nullptr);
    EXPECT_EQ(frontend_GetData()->onlineAction, 0);
    EXPECT_EQ(p2p_GetData()->joining, 0);

    rwin_SendMessage(ListPage(), RWM_COMMAND, LOBBY_BROWSER_JOIN, 0);
    box = rwin_GetChildByID(lobby_GetPasswordBox(), 1);
    ASSERT_NE(box, nullptr);
    rwin_SetWindowText(rwin_GetChildByID(box, LOBBY_PASSWORD_EDIT), "s3cret");
    rwin_SendMessage(box, RWM_COMMAND, LOBBY_PASSWORD_OK, 0);
    EXPECT_EQ(lobby_GetPasswordBox(), nullptr);
    EXPECT_EQ(frontend_GetData()->onlineAction, TARNACTION_JOIN_LAN);
    EXPECT_STREQ(p2p_GetData()->joinPassword, "s3cret");
    // A refusal clears the target, and with it the password.
    frontend_OnJoinRefused();
    EXPECT_EQ(p2p_GetData()->joining, 0);
    EXPECT_EQ(p2p_GetData()->joinPassword[0], 0);
}

// A refused join closes the progress box through the front end's one cancel
// operation, the one the network's refusal calls.
TEST_F(LobbyScreens, ARefusedJoinClosesTheProgressBoxThroughTheCancel) {
    // The front end's entries of the network's table, as start-up fills them.
    NetImports net = *netimports_Get();
    frontend_NetEntries(&net);
    netimports_Set(&net);
    EXPECT_EQ(netimports_Get()->abortOnlineAction, &frontend_CancelTarnAction);
    Installed("Twin Fords.bms");
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    ListGame(0, "g", "Twin Fords.bms", 0x0A000001);
    Select(GameList(), 0);
    ASSERT_EQ(lobby_JoinSelected(ListPage()), 1);
    ASSERT_NE(frontend_GetTarnProgressWindow(), nullptr);
    netimports_Get()->abortOnlineAction();  // as a refusal from the host does
    EXPECT_EQ(frontend_GetTarnProgressWindow(), nullptr);
    EXPECT_EQ(frontend_GetData()->onlineAction, 0);
    EXPECT_EQ(p2p_GetData()->joining, 0);
}

// The count label follows the list at the page's timer, and the trace says
// when the count changed; online the name edit hides, on a LAN it is
// shown and what is typed is the profile's player name.
TEST_F(LobbyScreens, TheCountFollowsAtTheTimerAndTheNameIsTheLansOnly) {
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    ListGame(0, "a", "Twin Fords.bms", 0x0A000001);
    ListGame(1, "b", "Twin Fords.bms", 0x0A000002);
    RWin* label = rwin_GetChildByID(ListPage(), LOBBY_BROWSER_COUNT);
    EXPECT_EQ(std::string(label->text).find('2'), std::string::npos);
    rwin_SendMessage(ListPage(), RWM_TIMER, LOBBY_COUNT_TIMER, 0);
    EXPECT_NE(std::string(label->text).find('2'), std::string::npos) << label->text;
    EXPECT_NE(Trace().find("list 18 1/106 2\n"), std::string::npos) << Trace();

    RWin* name = rwin_GetChildByID(ListPage(), LOBBY_BROWSER_NAME);
    rwin_SendMessage(ListPage(), RWM_DRAW, 0, 0);
    EXPECT_TRUE(rwin_IsShown(name));
    rwin_SetWindowText(name, "rowan");
    rwin_SendMessage(ListPage(), RWM_COMMAND, LOBBY_BROWSER_NAME, 0);
    EXPECT_STREQ(lobby_GetPlayerName(), "rowan");
    EXPECT_STREQ(playerprofile_GetCurrent()->playerName, "rowan");
    frontend_GetState()->onlineMode = 1;
    rwin_SendMessage(ListPage(), RWM_DRAW, 0, 0);
    EXPECT_FALSE(rwin_IsShown(name));
}

// A remote game's settings pick description entries: outside their ranges
// there is no text, so no line is drawn; names from peers lose control bytes.
TEST_F(LobbyScreens, RemoteSettingsAndNamesAreCheckedBeforeUse) {
    for (int condition : {-1, 0, 6, 99}) EXPECT_EQ(lobby_GetVictoryName(condition), nullptr) << condition;
    for (int condition = 1; condition <= 5; condition++) EXPECT_NE(lobby_GetVictoryName(condition), nullptr);
    EXPECT_STREQ(lobby_GetTeamSwitchName(1), "Teams Open");
    EXPECT_EQ(lobby_GetTeamSwitchName(2), nullptr);
    EXPECT_EQ(lobby_GetTeamSwitchName(-1), nullptr);
    char out[16];
    lobby_CleanText(out, sizeof out,
                    "a\x05"
                    "c0xFF\nb\tc");
    EXPECT_STREQ(out, "ac0xFFbc");
    lobby_CleanText(out, 4, "abcdef");
    EXPECT_STREQ(out, "abc");
}

// ---------------------------------------------------------------- host set-up

// The sorts: by name ascending first; name again descending, then
// ascending; player count then ascending, then descending. The selection
// stays on its map.
TEST_F(LobbyScreens, TheMapSortsFollowTheirButtons) {
    lobby_ResetSortForTest();
    RWin* list = frontend_MakeWindow(frontRoot, RWIN_KIND_LISTBOX, 1, RWF_VISIBLE, 0, 0, 200, 200, nullptr);
    const char* names[] = {"bravo", "Alpha", "charlie"};
    for (int i = 0; i < 3; i++) {
        int64_t row = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)names[i], 0);
        rwin_SendMessage(list, RWM_LB_SETDATA, row, 100 + i);  // no headers: every count ties
    }
    rwin_SendMessage(list, RWM_LB_SETSEL, 0, 0);  // bravo
    auto order = [&] {
        std::string s;
        char text[128];
        for (int i = 0; i < (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0); i++) {
            rwin_SendMessage(list, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)text);
            s += std::string(text) + " ";
        }
        return s;
    };
    int key = -1, ascending = -1;
    lobby_GetSort(&key, &ascending);
    EXPECT_EQ(key, LOBBY_SORT_NAME);
    EXPECT_EQ(ascending, 1);
    lobby_SortList(list, key, ascending);
    EXPECT_EQ(order(), "Alpha bravo charlie ");
    const struct {
        int button, key, ascending;
        const char* order;
    } presses[] = {{LOBBY_HOST_SORT_NAME, LOBBY_SORT_NAME, 0, "charlie bravo Alpha "},
                   {LOBBY_HOST_SORT_NAME, LOBBY_SORT_NAME, 1, "Alpha bravo charlie "},
                   {LOBBY_HOST_SORT_PLAYERS, LOBBY_SORT_PLAYERS, 1, "Alpha bravo charlie "},
                   {LOBBY_HOST_SORT_PLAYERS, LOBBY_SORT_PLAYERS, 0, "charlie bravo Alpha "},
                   {LOBBY_HOST_SORT_NAME, LOBBY_SORT_NAME, 1, "Alpha bravo charlie "}};
    for (const auto& p : presses) {
        lobby_PressSort(list, p.button);
        lobby_GetSort(&key, &ascending);
        EXPECT_EQ(key, p.key);
        EXPECT_EQ(ascending, p.ascending);
        EXPECT_EQ(order(), p.order);
        int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
        EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0), 100) << "bravo stays selected";
    }
    lobby_ResetSortForTest();
}

// The victory page: a stored countdown of 15 comes back as 10; conditions 1
// and 4 hide the countdown, 2, 3 and 5 show it 25 pixels below their box.
TEST_F(LobbyScreens, TheVictoryPageKeepsItsCountdownBesideItsCondition) {
    playerprofile_SetHostComboValue(15);
    playerprofile_SetHostChoice(9);
    RWin* page = frontend_MakeWindow(frontRoot, RWIN_KIND_WINDOW, LOBBY_HOST_VICTORY_PAGE, RWF_VISIBLE, 0, 0, 338, 351,
                                     nullptr, lobby_VictoryPageProc);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(playerprofile_GetHostComboValue(), 10);
    EXPECT_EQ(playerprofile_GetHostChoice(), 1);
    RWin* countdown = rwin_GetChildByID(page, LOBBY_HOST_COUNTDOWN);
    const struct {
        int condition;
        bool shown;
        int y;
    } cases[] = {{1, false, 0}, {2, true, 95}, {3, true, 145}, {4, false, 0}, {5, true, 245}};
    for (const auto& c : cases) {
        rwin_SendMessage(page, RWM_COMMAND, LOBBY_HOST_VICTORY_FIRST + c.condition - 1, 0);
        EXPECT_EQ(playerprofile_GetHostChoice(), c.condition);
        EXPECT_EQ(rwin_IsShown(countdown) != 0, c.shown) << c.condition;
        if (c.shown) {
            EXPECT_EQ(countdown->y, c.y) << c.condition;
        }
        for (int k = 1; k <= 5; k++)
            EXPECT_EQ(rwin_GetCheck(page, LOBBY_HOST_VICTORY_FIRST + k - 1), k == c.condition ? 1 : 0);
    }
    rwin_SendMessage(page, RWM_COMMAND, LOBBY_HOST_TEAMS_OPEN, 0);
    EXPECT_EQ(playerprofile_GetHostFlag(), 1);
    EXPECT_EQ(rwin_GetCheck(page, LOBBY_HOST_TEAMS_LOCKED), 0);
}

// Hosting: the maps of the multiplayer folder are offered; a missing
// last-hosted map clears that field; a stored password leaves the profile
// for the run and is used only while its box is checked.
TEST_F(LobbyScreens, HostingOffersTheFoldersMapsAndKeepsThePasswordForTheRun) {
    fs::path built = testsupport::BuildFolder() / "run/maps/multiplayer/Twin Fords.bms";
    if (!fs::exists(built)) GTEST_SKIP() << "the demo maps are not built";
    fs::copy_file(built, "maps/multiplayer/Twin Fords.bms");
    PlayerProfile* profile = playerprofile_GetCurrent();
    snprintf(profile->multiplayerMap, sizeof profile->multiplayerMap, "%s", "Gone Away.bms");
    snprintf(profile->hostedPassword, sizeof profile->hostedPassword, "%s", "hunter2");
    snprintf(profile->playerName, sizeof profile->playerName, "%s", "host");
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    frontend_ShowScreen(FRONTEND_SCREEN_HOST_SETUP);
    EXPECT_EQ(profile->multiplayerMap[0], 0) << "a missing map is forgotten";
    EXPECT_EQ(profile->hostedPassword[0], 0) << "the password left the profile";
    EXPECT_STREQ(lobby_GetHostPassword(), "hunter2");
    RWin* game = rwin_FindWindowByGlobalID(LOBBY_HOST_GAME_PAGE_GID);
    RWin* maps = rwin_GetChildByID(game, LOBBY_HOST_MAPS);
    ASSERT_EQ(rwin_SendMessage(maps, RWM_LB_GETCOUNT, 0, 0), 1);
    Select(maps, 0);
    EXPECT_STREQ(profile->multiplayerMap, "Twin Fords.bms");

    // Unchecked: no password, whatever is stored.
    ASSERT_EQ(lobby_HostSelected(Screen(FRONTEND_SCREEN_HOST_SETUP)), 1);
    EXPECT_EQ(p2p_GetData()->password[0], 0);
    EXPECT_EQ(p2p_GetData()->lobbySlotCount, 2);
    EXPECT_STREQ(p2p_GetData()->lobbySlots[0].name, "host");
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_STAGING);
    // Checked: the run's password.
    rwin_SetCheck(game, LOBBY_HOST_PASSWORD_ON, 1);
    ASSERT_EQ(lobby_HostSelected(Screen(FRONTEND_SCREEN_HOST_SETUP)), 1);
    EXPECT_STREQ(p2p_GetData()->password, "hunter2");
    // Saved, the profile holds no password.
    playerprofile_SaveAllProfiles();
    PlayerProfile saved;
    ASSERT_TRUE(SavedProfile(&saved));
    EXPECT_EQ(saved.hostedPassword[0], 0);
}

// ---------------------------------------------------------------- staging room

// With the team switch off no team combo shows and each team stays its slot
// number; a follower changes no other row, and the leader no other human's
// choices; a human's slot made a computer kicks the player.
TEST_F(LobbyScreens, TheRowsFollowTheirRules) {
    Room({LOBBY_HUMAN, LOBBY_HUMAN, LOBBY_COMPUTER_EASY, LOBBY_OPEN}, 0, true);
    for (int r = 0; r < LOBBY_ROWS; r++) EXPECT_FALSE(Shown(LOBBY_COMBO_TEAM + r)) << r;
    for (int r = 4; r < LOBBY_ROWS; r++) EXPECT_FALSE(Shown(LOBBY_COMBO_STATE + r)) << r;
    Choose(LOBBY_COMBO_TEAM + 2, 9);
    EXPECT_EQ(Slot(2).allianceGroup, 3) << "teams locked";

    // The leader: another human's faction and colour snap back; a computer's take.
    Choose(LOBBY_COMBO_FACTION + 1, 2);
    EXPECT_EQ(Slot(1).faction, 0);
    EXPECT_EQ(ComboData(LOBBY_COMBO_FACTION + 1), 0);
    Choose(LOBBY_COMBO_COLOUR + 1, 7);
    EXPECT_EQ(Slot(1).colour, 1);
    Choose(LOBBY_COMBO_FACTION + 2, 2);
    EXPECT_EQ(Slot(2).faction, 2);

    // The human of row 1, a partner of the session, made a computer: kicked.
    P2PClient& peer = p2p_EditData()->peers[0];
    peer.active = 1;
    peer.peerId = 2;
    peer.address = 0x0A000002;
    peer.port = 4018;
    p2p_EditData()->peerCount = 1;
    Choose(LOBBY_COMBO_STATE + 1, 3);
    EXPECT_EQ(peer.active, 0);
    EXPECT_EQ(Slot(1).state, LOBBY_COMPUTER_HARD);
    EXPECT_EQ(Slot(1).allianceGroup, 2);

    // A follower: nothing of another row changes.
    Room({LOBBY_HUMAN, LOBBY_HUMAN, LOBBY_COMPUTER_EASY}, 1, false);
    for (int id : {LOBBY_COMBO_STATE + 2, LOBBY_COMBO_FACTION + 2, LOBBY_COMBO_FACTION + 0, LOBBY_COMBO_COLOUR + 0}) {
        LobbySlot before = Slot(id % 100);
        Choose(id, 1);
        EXPECT_EQ(memcmp(&before, &Slot(id % 100), sizeof before), 0) << id;
    }
}

// Entering the room, one's colour is the profile's multiplayer colour unless
// another player holds it: then one keeps the slot's own colour (hosting
// gave every slot its own), so a joiner whose profile never chose a colour
// does not take the host's.
TEST_F(LobbyScreens, AJoinerDoesNotTakeAColourAnotherHolds) {
    const struct {
        int profile;
        int expected;
    } cases[] = {
        {0, 1},  // never chosen: 0 is the host's
        {2, 1},  // the computer player's
        {5, 5},  // free
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        playerprofile_SetMultiplayerColour(c.profile);
        Room({LOBBY_HUMAN, LOBBY_HUMAN, LOBBY_COMPUTER_EASY}, 1, false);
        EXPECT_EQ(ComboData(LOBBY_COMBO_COLOUR + 1), c.expected);
        EXPECT_EQ(Slot(1).colour, c.expected);
        EXPECT_NE(Slot(1).colour, Slot(0).colour);
    }
    playerprofile_SetMultiplayerColour(0);
}

// One's own faction resets one's Kest to the faction's first; a random
// faction offers only the random Kest; teams open shows the team combos.
TEST_F(LobbyScreens, AFactionChangeResetsTheKest) {
    Room({LOBBY_HUMAN, LOBBY_OPEN}, 0, true, 1);
    EXPECT_TRUE(Shown(LOBBY_COMBO_TEAM + 0));
    for (int faction = 0; faction <= 3; faction++) {
        Choose(LOBBY_COMBO_FACTION, faction);
        int first = 0, last = 0;
        lobby_KestRange(faction, &first, &last);
        EXPECT_EQ(ComboData(LOBBY_COMBO_KEST), first) << faction;
        EXPECT_EQ(Slot(0).kest, lobby_ItemToKest(first)) << faction;
        EXPECT_EQ(playerprofile_GetMultiplayerFaction(), faction);
    }
    int first = 0, last = 0;
    lobby_KestRange(3, &first, &last);
    EXPECT_EQ(first, LOBBY_KEST_RANDOM_ITEM);
    EXPECT_EQ(last, LOBBY_KEST_RANDOM_ITEM);
    EXPECT_EQ(lobby_ItemToKest(LOBBY_KEST_RANDOM_ITEM), 0);
    Choose(LOBBY_COMBO_KEST, 4);  // outside the random faction's range
    EXPECT_EQ(ComboData(LOBBY_COMBO_KEST), LOBBY_KEST_RANDOM_ITEM);
    rwin_SendMessage(Players(), RWM_DRAW, 0, 0);  // the slot lines are written as the panel is drawn
    EXPECT_NE(Trace().find("slot 0 type=1 name=\"player0\" faction=3 kest=0"), std::string::npos) << Trace();
}

// The chat keeps 29 raw lines, the newest last; a line sent fits the wire
// whole, cut at a character; a received line shows the sender's slot name
// on the leader, whatever name it carries, and loses its control bytes.
TEST_F(LobbyScreens, TheChatKeepsItsLinesAndNamesTheirSenders) {
    Room({LOBBY_HUMAN, LOBBY_HUMAN}, 0, true);
    for (int i = 0; i < 40; i++) lobby_PostChatLine(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(lobby_GetChatLineCount(), LOBBY_CHAT_KEPT);
    RWin* raw = rwin_FindWindowByGlobalID(LOBBY_CHAT_RAW_GID);
    char text[128];
    rwin_SendMessage(raw, RWM_LB_GETTEXT, LOBBY_CHAT_KEPT - 1, (int64_t)(intptr_t)text);
    EXPECT_STREQ(text, "line 39");
    rwin_SendMessage(raw, RWM_LB_GETTEXT, 0, (int64_t)(intptr_t)text);
    EXPECT_STREQ(text, "line 11");

    char line[P2P_CHAT_TEXT_MAX];
    std::string longText(2048, 'x');
    lobby_FormatChatLine(line, sizeof line, 0xFF00FF00, "me", longText.c_str());
    EXPECT_EQ(strlen(line), (size_t)P2P_CHAT_TEXT_MAX - 1);
    std::string wide;
    for (int i = 0; i < 100; i++) wide += "\xC3\xA9";  // two bytes a character
    lobby_FormatChatLine(line, sizeof line, 0xFF00FF00, "me", wide.c_str());
    size_t prefix = strlen(
        "\x05"
        "c0xFF00FF00me\x05"
        "d: ");
    EXPECT_LE(strlen(line), (size_t)P2P_CHAT_TEXT_MAX - 1);
    EXPECT_EQ((strlen(line) - prefix) % 2, 0u) << "cut at a whole character";

    char shown[256];
    lobby_CleanChatLine(shown, sizeof shown,
                        "\x05"
                        "c0xFFFF0000player0\x05"
                        "d: I am \x01the host",
                        "player1", 1);
    EXPECT_EQ(std::string(shown).find("player0"), std::string::npos);
    EXPECT_NE(std::string(shown).find("player1\x05"
                                      "d: I am the host"),
              std::string::npos);
    lobby_CleanChatLine(shown, sizeof shown, "no\nmarkers", nullptr, 0);
    EXPECT_STREQ(shown, "nomarkers");
}

// ---------------------------------------------------------------- join hooks

// Accepted with a join pending: browsing stops and the staging room shows;
// refused: the target goes; with no join pending, neither acts.
TEST_F(LobbyScreens, TheJoinHooksCompleteOnlyAPendingJoin) {
    Installed("Twin Fords.bms");
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    ASSERT_TRUE(p2p_GetData()->browsing);
    frontend_OnJoinAccepted();
    frontend_OnJoinRefused();
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CUSTOM_GAME);
    EXPECT_TRUE(p2p_GetData()->browsing);

    ListGame(0, "g", "Twin Fords.bms", 0x0A000001);
    Select(GameList(), 0);
    ASSERT_EQ(lobby_JoinSelected(ListPage()), 1);
    EXPECT_EQ(p2p_GetData()->joining, 1);
    frontend_OnJoinRefused();
    EXPECT_EQ(p2p_GetData()->joining, 0);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CUSTOM_GAME);

    ASSERT_EQ(lobby_JoinSelected(ListPage()), 1);
    frontend_OnJoinAccepted();
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_STAGING);
    EXPECT_FALSE(p2p_GetData()->browsing);
}

}  // namespace
