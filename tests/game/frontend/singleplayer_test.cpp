// The single-player column, the campaign screen, the Kest create and select
// screens and the quick mission screen, walked through the front end's own
// screen table as the player walks them: each button's way on, the way back
// with Back and with Escape, what reaches the profile and the mission setup,
// and the traced setup of every start.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "game/frontend/campaign.h"
#include "game/frontend/imports.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/kestselect.h"
#include "game/frontend/loadwin.h"
#include "game/frontend/missionlist.h"
#include "game/frontend/quickmission.h"
#include "game/frontend/singleplayer.h"
#include "game/frontend/troopscreen.h"
#include "game/play/bmsformat.h"
#include "game/play/bmsload.h"
#include "game/play/missionsetup.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winuser.h"
#include "screen_fixture.h"
#include "shared/core/text.h"
#include "support/bms_fixture.h"
#include "support/demo_texts.h"

namespace {

// The last main state the front end asked for, or -1 while it has asked for none. It sits at
// namespace scope so that the capture-free lambda in SetUp can write it and the tests can read it.
int requested;

// Gives each test a front end standing on the main menu, with an empty mission setup and state
// requests recorded in requested. Tests press buttons by sending commands to the real screen
// windows, then read the current screen, the profile and the mission setup.
class SinglePlayer : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A failed ASSERT here ends SetUp and makes the framework skip the test body, so no test
        // compares captions without texts.
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        frontend_InitKestClassTexts();
        requested = -1;
        // The current table is copied first, so just requestState is replaced and the other
        // imports stay as they were.
        FrontendImports imports = *frontendimports_Get();
        imports.requestState = [](int32_t state) {
            requested = state;
            return 1;
        };
        frontendimports_Set(&imports);
        missionsetup_Reset();
        frontend_GetState()->enabled = 1;
        frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
        // A relative folder, so maps are written under the working directory. An existing folder
        // is no error for create_directory.
        std::filesystem::create_directory("maps");
        bmsload_SetMapFolder("maps");
    }
    // Undoes SetUp before handing over to the base class, whose part was set up first and so goes
    // last.
    void TearDown() override {
        frontend_GetState()->enabled = 0;
        frontendimports_Set(nullptr);
        text_Shutdown();
        missionsetup_Reset();
        ScreenTest::TearDown();
    }
    static RWin* Screen(int slot) { return frontend_GetScreen(slot); }
    // Sends the command straight to the window, with no mouse or hit test in between. A disabled
    // button's command arrives too, so a handler has to refuse it by itself.
    static void Command(RWin* window, int id) { rwin_SendMessage(window, RWM_COMMAND, id, 0); }
    // The column's buttons are children of a panel inside the screen, so their commands go to that
    // panel and not to the screen window.
    static void Column(int id) {
        Command(rwin_GetChildByID(Screen(FRONTEND_SCREEN_SINGLE_PLAYER), SINGLEPLAYER_PANEL), id);
    }
    static std::string Caption(RWin* button) { return button ? button->text : ""; }
    // Builds the expected caption with the same formatter the interface offers, so a test can name
    // a text ID and still compare the whole formatted string.
    static std::string CaptionOf(int text) {
        char caption[RWIN_TEXT_SIZE];
        rwin_FormatCaption(caption, sizeof caption, text_GetText(text), 0xFFC86414u);
        return caption;
    }
    static std::string ItemText(RWin* list, int index) {
        // Zero-filled, so a row that writes nothing reads back as an empty string. The buffer's
        // address travels as the message's integer argument.
        char text[128] = {};
        rwin_SendMessage(list, RWM_LB_GETTEXT, index, (int64_t)(intptr_t)text);
        return text;
    }
    // The demo skirmish map with its header changed, written as maps/<path>.
    static void WriteMap(const std::string& path, const std::function<void(MapHeader*)>& change) {
        // The file is split into chunks, only the header chunk is rewritten, and the chunks are
        // joined again, so the rest of the map stays as the fixture has it.
        std::vector<bmstest::Chunk> chunks =
            bmstest::Split(bmstest::ReadBytes(std::string(ORU_FIXTURES) + "/maps/Twin Fords.bms"));
        bmstest::Chunk* hdr = bmstest::Find(chunks, BMS_ID_HDR0);
        // ASSERT needs a function returning void, which is why the helper returns nothing. A
        // failure leaves only the helper, and the calling test runs on.
        ASSERT_NE(hdr, nullptr);
        static MapHeader h;
        ASSERT_TRUE(bmsformat_DecodeHeader(hdr->body.data(), (uint32_t)hdr->body.size(), hdr->version, &h));
        change(&h);
        // The body is resized and cleared before encoding, so the encoder has BMS_HEADER_SIZE
        // bytes to write to, and a byte it does not set is 0 rather than a leftover of the old
        // header.
        hdr->body.assign(BMS_HEADER_SIZE, 0);
        bmsformat_EncodeHeader(&h, hdr->body.data());
        // The body has just been encoded anew, so the version it was read with may no longer
        // describe it and is set to match.
        hdr->version = 2;
        bmstest::WriteBytes("maps/" + path, bmstest::Join(chunks));
    }
    static void SinglePlayMap(const std::string& path) {
        // The flag is added to those the fixture already has, unlike the multiplayer map further
        // down, whose flags are replaced outright.
        WriteMap(path, [](MapHeader* h) { h->flags |= FRONTEND_MAP_SINGLE_PLAY; });
    }
};

TEST_F(SinglePlayer, TheColumnLeadsToEachScreen) {
    frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    RWin* panel = rwin_GetChildByID(Screen(FRONTEND_SCREEN_SINGLE_PLAYER), SINGLEPLAYER_PANEL);
    ASSERT_NE(panel, nullptr);
    for (int id : {88, 23, 24, 25, 85, 43, 6}) EXPECT_NE(rwin_GetChildByID(panel, id), nullptr) << id;

    struct Case {
        int button, kest, screen;
    } cases[] = {
        {SINGLEPLAYER_CAMPAIGN0, 0, FRONTEND_SCREEN_CREATE_KEST},  // never made: create it first
        {SINGLEPLAYER_CAMPAIGN1, 238, FRONTEND_SCREEN_CAMPAIGN},
        {SINGLEPLAYER_QUICK, 0, FRONTEND_SCREEN_QUICK_MISSION},
        {SINGLEPLAYER_BACK, 0, FRONTEND_SCREEN_MAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
        int campaign = c.button == SINGLEPLAYER_CAMPAIGN1 ? 1 : 0;
        playerprofile_GetCurrent()->campaigns[campaign].kestID = (uint16_t)c.kest;
        // The kest goes in before the press because the campaign button decides by it: 0 in
        // campaign 0 leads to the create screen, 238 in campaign 1 to the campaign screen. The
        // other buttons ignore it.
        Column(c.button);
        EXPECT_EQ(frontend_GetCurrentScreen(), c.screen);
        EXPECT_TRUE(rwin_IsShown(Screen(c.screen)));
        if (c.button == SINGLEPLAYER_CAMPAIGN1) {
            EXPECT_EQ(playerprofile_GetCurrentCampaign(), 1);
        }
    }
    // Walking between screens must not ask for a main state; only starting a mission does.
    EXPECT_EQ(requested, -1);
}

// Load opens the load window over the single-player column, which hides
// while it is open; its Escape (its close button's hot key) closes it and
// the column shows again, where the controller's Escape would have gone on
// to the main menu under the open window.
TEST_F(SinglePlayer, LoadOpensTheLoadWindowAndItsEscapeComesBack) {
    frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    RWin* column = Screen(FRONTEND_SCREEN_SINGLE_PLAYER);
    Column(SINGLEPLAYER_LOAD);
    ASSERT_TRUE(load_IsWindowOpen());
    RWin* window = load_GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->id, LOADWIN_ID);
    EXPECT_TRUE(rwin_IsShown(window));
    EXPECT_FALSE(rwin_IsShown(column)) << "the column hides under the window";
    // Opening the window also moves the map folder to SavedGames and makes sure that directory
    // exists on disk.
    EXPECT_STREQ(bmsload_GetMapFolder(), "SavedGames");
    EXPECT_TRUE(std::filesystem::is_directory("SavedGames"));

    // A result of 0 says the controller left the key alone, and the screen behind the window must
    // not change. Once the window is closed, the same key returns 1 and goes to the main menu.
    EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 0) << "Escape is the window's, not the controller's";
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_SINGLE_PLAYER);
    Command(window, 1);  // what its Escape presses
    EXPECT_FALSE(load_IsWindowOpen());
    EXPECT_TRUE(rwin_IsShown(column));
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_SINGLE_PLAYER);
    EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 1);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_MAIN);
    EXPECT_EQ(requested, -1);
}

TEST_F(SinglePlayer, TheTutorialStartsAsAStandAloneMissionAndIsTraced) {
    // The variable and the capture are in place before the button is pressed, since the trace line
    // is written during the start. Both are ended before the checks, so a failing check cannot
    // leave them on for later tests.
    setenv("ORU_TRACE_STATES", "1", 1);
    testing::internal::CaptureStderr();
    frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    Column(SINGLEPLAYER_TUTORIAL);
    std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("ORU_TRACE_STATES");
    EXPECT_EQ(requested, MAIN_STATE_LOADMISSION);
    EXPECT_STREQ(missionsetup_Get()->fileName, "tutorial\\tutorial.bms");
    EXPECT_STREQ(missionsetup_Get()->folder, "maps");
    EXPECT_EQ(missionsetup_Get()->missiontype, 2);
    char line[256];
    // The map, folder, type and kest are spelled out, while seed and speed are read back from the
    // setup, because this test does not fix their values. Each doubled backslash is a single one
    // in the trace.
    snprintf(line, sizeof line,
             "mission start: map=\"tutorial\\tutorial.bms\" folder=\"maps\" type=2 kest=0 seed=%u speed=%d\n",
             missionsetup_Get()->seed, missionsetup_Get()->gameSpeed);
    EXPECT_NE(trace.find(line), std::string::npos) << trace;
}

// Every screen goes back with Escape as with its Back button, down to the
// main menu, and each Back does what it must on the way.
TEST_F(SinglePlayer, EscapeWalksBackToTheMainMenu) {
    playerprofile_SetCurrentCampaign(0);
    // The campaign gets a kest so its screen can be entered as one already begun. The create
    // screen is last in the table because leaving it clears this value.
    playerprofile_GetCurrent()->campaigns[0].kestID = 335;
    struct Case {
        int from, to;
    } cases[] = {
        {FRONTEND_SCREEN_SINGLE_PLAYER, FRONTEND_SCREEN_MAIN},
        {FRONTEND_SCREEN_QUICK_MISSION, FRONTEND_SCREEN_SINGLE_PLAYER},
        {FRONTEND_SCREEN_BM_KEST, FRONTEND_SCREEN_QUICK_MISSION},
        {FRONTEND_SCREEN_CAMPAIGN, FRONTEND_SCREEN_SINGLE_PLAYER},
        {FRONTEND_SCREEN_CREATE_KEST, FRONTEND_SCREEN_SINGLE_PLAYER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        frontend_ShowScreen(c.from);
        ASSERT_EQ(frontend_GetCurrentScreen(), c.from);
        EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 1);
        EXPECT_EQ(frontend_GetCurrentScreen(), c.to);
    }
    // Leaving the create screen resets the campaign: next time it is the create screen again.
    EXPECT_EQ(playerprofile_GetCurrent()->campaigns[0].kestID, 0);
    frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    // With the kest back at 0, the campaign button takes the same way as for a campaign never
    // made.
    Column(SINGLEPLAYER_CAMPAIGN0);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CREATE_KEST);
}

TEST_F(SinglePlayer, ASlotWithoutAScreenKeepsTheCurrentOne) {
    testsupport::ReportCapture::Clear();
    frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    // Slots inside the table without a screen and one below its range are treated alike: the
    // request is dropped and the shown window stays shown.
    for (int slot : {2, 15, 20, 22, -1}) {
        frontend_ShowScreen(slot);
        EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_SINGLE_PLAYER) << slot;
        EXPECT_TRUE(rwin_IsShown(Screen(FRONTEND_SCREEN_SINGLE_PLAYER))) << slot;
    }
    // One report of level 2 or lower over all five tries is enough; the check does not count one
    // for each slot.
    EXPECT_TRUE(testsupport::ReportCapture::SawAnyAtOrBelow(2));
}

TEST_F(SinglePlayer, ANewKestAfterARestartSeesOnlyTheFirstMission) {
    playerprofile_SetCurrentCampaign(0);
    playerprofile_GetCurrent()->campaigns[0].kestID = 335;
    playerprofile_RevealAllMissions(1);
    // A mission other than 0 is chosen, and all 12 are revealed, so the later checks for mission 0
    // and a single row can pass only if the restart really reset both.
    playerprofile_SetCurrentMission(4);
    frontend_ShowScreen(FRONTEND_SCREEN_CAMPAIGN);
    RWin* campaign = Screen(FRONTEND_SCREEN_CAMPAIGN);
    RWin* list = rwin_GetChildByID(campaign, CAMPAIGN_LIST);
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 12);

    Command(campaign, CAMPAIGN_RESTART);
    RWin* box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Caption(rwin_GetChildByID(box, 2)), CaptionOf(752));
    // The box is closed and its answer handed straight to the handler. The 2 is the ID of the
    // button whose caption was just checked.
    rwin_CloseMessageBoxes(nullptr);
    frontend_OnRestartCampaignAnswer(2);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CREATE_KEST);
    RWin* create = Screen(FRONTEND_SCREEN_CREATE_KEST);
    EXPECT_EQ(playerprofile_GetKest(), playerprofile_GetDefaultKestFor(0))
        << "the create screen starts from the default";
    // Accept stores the new kest and opens the campaign screen, which has to refill its list: the
    // same list window that held 12 rows now holds 1.
    Command(create, KESTSELECT_ACCEPT);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CAMPAIGN);

    ASSERT_EQ(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 1);
    // Rows are numbered from 1 while missions count from 0, so mission 0 is listed as "1. " and
    // its title.
    EXPECT_EQ(ItemText(list, 0), std::string("1. ") + frontend_GetCampaignMissionTitle(0, 0));
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0), 0);
    EXPECT_EQ(playerprofile_GetCurrentMission(), 0);
    EXPECT_EQ(Caption(rwin_GetChildByID(campaign, CAMPAIGN_START)), CaptionOf(21));
}

// Mission 0 starts at once even with carried units; later missions with
// units go through the troop screen; a stored list whose count is beyond 64
// is empty even when its size matches.
TEST_F(SinglePlayer, TheStartPassesTheTroopScreenOnlyAfterTheFirstMission) {
    playerprofile_SetCurrentCampaign(0);
    playerprofile_GetCurrent()->campaigns[0].kestID = 335;
    playerprofile_RevealAllMissions(1);
    // A stored list is valid when its bytes equal count times 124 and its count is at most 64. Two
    // units need 248 bytes, so 372 is refused; 65 units with 8060 bytes agree in size but exceed
    // the limit.
    TroopRecord army[2] = {};
    army[0].defID = army[1].defID = 10;
    struct Case {
        int mission;
        uint16_t count;
        uint32_t bytes;
        int screen;
        int state;
    } cases[] = {
        {0, 2, 2 * 124, FRONTEND_SCREEN_CAMPAIGN, MAIN_STATE_LOADMISSION},
        {3, 2, 2 * 124, FRONTEND_SCREEN_TROOP, -1},
        {3, 2, 3 * 124, FRONTEND_SCREEN_CAMPAIGN, MAIN_STATE_LOADMISSION},    // size and count disagree
        {3, 65, 65 * 124, FRONTEND_SCREEN_CAMPAIGN, MAIN_STATE_LOADMISSION},  // more than 64
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission * 1000 + c.count);
        requested = -1;
        playerprofile_SetCurrentMission(c.mission);
        // A good list is stored first, then its count and size are overwritten, which lets the
        // table describe lists that SetTroops was not asked to store. The current mission must be
        // set beforehand, as the entry fetched next is looked up without naming one.
        ASSERT_EQ(playerprofile_SetTroops(army, 2, army, 0), 1);
        ProfileMissionEntry* entry = playerprofile_GetMissionEntry();
        entry->count1 = c.count;
        entry->bytes1 = c.bytes;
        frontend_ShowScreen(FRONTEND_SCREEN_CAMPAIGN);
        RWin* campaign = Screen(FRONTEND_SCREEN_CAMPAIGN);
        RWin* list = rwin_GetChildByID(campaign, CAMPAIGN_LIST);
        ASSERT_EQ(rwin_SendMessage(list, RWM_LB_SELECTBYDATA, c.mission, 0), 0);
        // The list's command follows the selection, as a click would send it, so the screen takes
        // up the mission before Start is pressed.
        Command(campaign, CAMPAIGN_LIST);
        Command(campaign, CAMPAIGN_START);
        // A direct start leaves the campaign screen current and requests the loading state. With
        // the troop screen in between, the screen changes and nothing is requested yet.
        EXPECT_EQ(frontend_GetCurrentScreen(), c.screen);
        EXPECT_EQ(requested, c.state);
        // Holds in every case, so the stored count of 65 must not reach the troop screen's army
        // either.
        EXPECT_LE(frontend_GetTroopScreen()->armyCount, 64);
        if (c.state == MAIN_STATE_LOADMISSION) {
            EXPECT_EQ(missionsetup_Get()->missiontype, 1);
            EXPECT_EQ(missionsetup_Get()->missionIndex, c.mission);
            EXPECT_EQ(missionsetup_Get()->requestedHero, 335);
            EXPECT_STREQ(missionsetup_Get()->folder, "maps\\Quelmoor");
        }
    }
}

// A mission that fails to load chooses no screen on its way out: the front
// end comes back where the mission was started, and Escape still leads home.
TEST_F(SinglePlayer, AMissionThatDidNotLoadReturnsToItsScreen) {
    playerprofile_SetCurrentCampaign(0);
    playerprofile_GetCurrent()->campaigns[0].kestID = 335;
    struct Case {
        int from, back;
    } cases[] = {
        {FRONTEND_SCREEN_CAMPAIGN, FRONTEND_SCREEN_CAMPAIGN},
        {FRONTEND_SCREEN_BM_KEST, FRONTEND_SCREEN_QUICK_MISSION},
        {FRONTEND_SCREEN_MAIN, FRONTEND_SCREEN_MAIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        frontend_ShowScreen(c.from);
        // Leave and Enable stand for the trip into a mission and back, with no screen chosen in
        // between. The kest select screen does not come back as itself but as the quick mission
        // screen before it.
        frontend_Leave();
        frontend_Enable();
        EXPECT_EQ(frontend_GetCurrentScreen(), c.back);
        EXPECT_TRUE(rwin_IsShown(Screen(c.back)));
        // The loop also stops when Escape is not handled, so a screen with no way back fails the
        // next check.
        while (frontend_GetCurrentScreen() != FRONTEND_SCREEN_MAIN && frontend_HandleKeyDown(VK_ESCAPE, 0)) {}
        EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_MAIN);
    }
}

TEST_F(SinglePlayer, AnUnknownCampaignStartsNothing) {
    testsupport::ReportCapture::Clear();
    // The field is written directly to put a number in the profile that is none of the campaigns.
    // The map folder gets a recognisable value, so a lookup that changed it on its way to failing
    // would show.
    playerprofile_GetCurrent()->currentCampaign = 5;
    playerprofile_GetCurrent()->campaigns[0].currentMission = 0;
    bmsload_SetMapFolder("maps\\before");
    EXPECT_EQ(frontend_CampaignFolder(5), nullptr);
    EXPECT_TRUE(testsupport::ReportCapture::Saw("Unknown Campaign"));
    EXPECT_STREQ(bmsload_GetMapFolder(), "maps\\before");
}

TEST_F(SinglePlayer, AMapNameThatDoesNotFitTheSetupIsRefused) {
    testsupport::ReportCapture::Clear();
    missionsetup_SetMissionFile("kept.bms", "maps");
    struct Case {
        std::string file, folder;
        int accepted;
    } cases[] = {
        {std::string(31, 'f'), "maps", 1},
        {std::string(32, 'f'), "maps", 0},
        {"a.bms", std::string(79, 'd'), 1},
        {"a.bms", std::string(80, 'd'), 0},
    };
    for (const Case& c : cases) {
        // Set again in each round because an accepted case has just overwritten it; a refused one
        // must leave this name untouched.
        missionsetup_SetMissionFile("kept.bms", "maps");
        EXPECT_EQ(frontend_SetMissionFile(c.file.c_str(), c.folder.c_str()), c.accepted) << c.file << c.folder;
        if (!c.accepted) {
            EXPECT_STREQ(missionsetup_Get()->fileName, "kept.bms");
            // Starting with the same names must fail as well, before any state is requested, or
            // the mission loaded would be the one left in the setup.
            EXPECT_EQ(frontend_StartMission(c.file.c_str(), c.folder.c_str(), 2), 0);
            EXPECT_EQ(requested, -1);
        }
    }
    EXPECT_TRUE(testsupport::ReportCapture::SawAnyAtOrBelow(2));
}

TEST_F(SinglePlayer, NextKestFiveTimesComesBackToTheSameHero) {
    for (int campaign = 0; campaign < 3; campaign++) {
        playerprofile_SetCurrentCampaign(campaign);
        frontend_ShowScreen(FRONTEND_SCREEN_CREATE_KEST);
        RWin* create = Screen(FRONTEND_SCREEN_CREATE_KEST);
        int first = playerprofile_GetKest();
        EXPECT_EQ(first, playerprofile_GetDefaultKestFor(campaign));
        std::set<int> seen;
        for (int i = 0; i < 5; i++) {
            // The kest is noted before each press, so the set holds the first hero and the four
            // after it. Five entries mean none repeats, and the fifth press must wrap round to the
            // first.
            seen.insert(playerprofile_GetKest());
            Command(create, KESTSELECT_NEXT);
        }
        EXPECT_EQ(seen.size(), 5u);
        EXPECT_EQ(playerprofile_GetKest(), first);
        frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    }
}

TEST_F(SinglePlayer, QuickMissionListsFoldersAndSinglePlayMapsOnly) {
    SinglePlayMap("Alpha.bms");
    WriteMap("Versus.bms", [](MapHeader* h) { h->flags = FRONTEND_MAP_MULTIPLAYER; });
    std::filesystem::create_directory("maps/more");
    frontend_ShowScreen(FRONTEND_SCREEN_QUICK_MISSION);
    RWin* quick = Screen(FRONTEND_SCREEN_QUICK_MISSION);
    RWin* list = rwin_GetChildByID(quick, QUICKMISSION_LIST);
    // Three things were put in the folder, but the map whose flags hold just
    // FRONTEND_MAP_MULTIPLAYER is left out, so two rows remain.
    ASSERT_EQ(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ItemText(list, 0), "more") << "folders come first";
    const FrontEndMissionList* missions = frontend_GetMissionList();
    // A row's data is the index into the mission array. It need not equal the row number, as
    // folders take up rows too.
    int data = (int)rwin_SendMessage(list, RWM_LB_GETDATA, 1, 0);
    EXPECT_STREQ(missions->missions[data].name, "Alpha.bms");
}

TEST_F(SinglePlayer, AFolderOfFoldersLeavesContinueDisabledAndTheDotsStayAtMaps) {
    std::filesystem::create_directory("maps/one");
    std::filesystem::create_directory("maps/two");
    frontend_ShowScreen(FRONTEND_SCREEN_QUICK_MISSION);
    RWin* quick = Screen(FRONTEND_SCREEN_QUICK_MISSION);
    RWin* list = rwin_GetChildByID(quick, QUICKMISSION_LIST);
    RWin* go = rwin_GetChildByID(quick, QUICKMISSION_CONTINUE);
    RWin* preview = rwin_GetChildByID(quick, QUICKMISSION_PREVIEW);
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    EXPECT_GE(count, 2);
    for (int i = 0; i < count; i++) {
        // SETSEL is followed by the list's command so the screen reacts to each row. With folders
        // alone, no row may enable Continue or show a preview.
        rwin_SendMessage(list, RWM_LB_SETSEL, i, 0);
        Command(quick, QUICKMISSION_LIST);
        EXPECT_TRUE(go->flags & RWF_DISABLED) << i;
        EXPECT_FALSE(rwin_IsShown(preview)) << i;
    }
    // The command is sent although the button is disabled, so the screen's own handler must see
    // that no map is selected.
    Command(quick, QUICKMISSION_CONTINUE);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_QUICK_MISSION);

    // Into a folder and out again; ".." at the top changes nothing.
    int one = (int)rwin_SendMessage(list, RWM_LB_FINDTEXT, -1, (int64_t)(intptr_t) "one");
    ASSERT_GE(one, 0);
    rwin_SendMessage(list, RWM_LB_SETSEL, one, 0);
    rwin_SendMessage(quick, RWM_LISTDBLCLK, QUICKMISSION_LIST, 0);
    EXPECT_STREQ(bmsload_GetMapFolder(), "maps\\one");
    int up = (int)rwin_SendMessage(list, RWM_LB_FINDTEXT, -1, (int64_t)(intptr_t) "..");
    ASSERT_GE(up, 0) << "a sub-folder lists its way up";
    // Two rounds: the first leads from maps\one up to maps, the second starts at maps and must
    // stay there.
    for (const char* expected : {"maps", "maps"}) {
        // The row is looked up anew each time because changing folder refills the list. A top
        // folder that lists no ".." ends the loop, which is accepted too.
        up = (int)rwin_SendMessage(list, RWM_LB_FINDTEXT, -1, (int64_t)(intptr_t) "..");
        if (up < 0) break;
        rwin_SendMessage(list, RWM_LB_SETSEL, up, 0);
        rwin_SendMessage(quick, RWM_LISTDBLCLK, QUICKMISSION_LIST, 0);
        EXPECT_STREQ(bmsload_GetMapFolder(), expected);
    }
}

TEST_F(SinglePlayer, AMissingRememberedMapSelectsTheFirstItemAndForgetsIt) {
    SinglePlayMap("Alpha.bms");
    SinglePlayMap("Beta.bms");
    strcpy(playerprofile_GetCurrent()->quickMissionMap, "Beta.bms");
    frontend_ShowScreen(FRONTEND_SCREEN_QUICK_MISSION);
    RWin* quick = Screen(FRONTEND_SCREEN_QUICK_MISSION);
    RWin* list = rwin_GetChildByID(quick, QUICKMISSION_LIST);
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    ASSERT_GE(sel, 0);
    // The second map in name order is remembered, so this cannot pass by merely selecting the
    // first row.
    EXPECT_STREQ(frontend_GetMissionList()->missions[rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0)].name, "Beta.bms");
    EXPECT_FALSE(rwin_GetChildByID(quick, QUICKMISSION_CONTINUE)->flags & RWF_DISABLED);

    frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    std::filesystem::remove("maps/Beta.bms");
    // The name is written again after its file is removed, so the refill meets a remembered map
    // that is no longer in the folder. It must fall back to row 0 and clear the name.
    strcpy(playerprofile_GetCurrent()->quickMissionMap, "Beta.bms");
    // Shown again without passing through the selection rule's copy.
    frontend_FillQuickMissionList(quick);
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0), 0);
    EXPECT_STREQ(playerprofile_GetCurrent()->quickMissionMap, "");
}

TEST_F(SinglePlayer, ContinueCarriesTheMapToTheKestSelectAndAcceptStartsIt) {
    SinglePlayMap("Alpha.bms");
    frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
    Column(SINGLEPLAYER_QUICK);
    RWin* quick = Screen(FRONTEND_SCREEN_QUICK_MISSION);
    // No row is clicked first: the folder's one map is already selected when the screen opens, so
    // Continue works at once.
    Command(quick, QUICKMISSION_CONTINUE);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_BM_KEST);
    EXPECT_STREQ(missionsetup_Get()->fileName, "Alpha.bms");
    EXPECT_STREQ(missionsetup_Get()->folder, "maps");
    Command(Screen(FRONTEND_SCREEN_BM_KEST), KESTSELECT_ACCEPT);
    EXPECT_EQ(requested, MAIN_STATE_LOADMISSION);
    EXPECT_EQ(missionsetup_Get()->missiontype, 2);
    // The hero comes from the profile's quick mission kest, not from a campaign's, and the type is
    // 2 as for the tutorial, where a campaign mission has 1.
    EXPECT_EQ(missionsetup_Get()->requestedHero, playerprofile_GetQuickMissionKest());
    EXPECT_STREQ(missionsetup_Get()->fileName, "Alpha.bms");
}

TEST_F(SinglePlayer, ListTextsAreCutAtACharacterAndNullListsAreLeftAlone) {
    // Called before the screen is shown, with no list at all; it has to return without touching
    // anything.
    frontend_SetListText(nullptr, "nothing");
    frontend_ShowScreen(FRONTEND_SCREEN_QUICK_MISSION);
    RWin* list = rwin_GetChildByID(Screen(FRONTEND_SCREEN_QUICK_MISSION), QUICKMISSION_DESCRIPTION);
    std::string longText;
    // 400 times 5 characters make 2000, well past the 1024 that the kept rows must stay under when
    // added together.
    for (int i = 0; i < 400; i++) longText += "word ";
    frontend_SetListText(list, longText.c_str());
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    EXPECT_GT(count, 1);
    size_t kept = 0;
    for (int i = 0; i < count; i++) kept += ItemText(list, i).size();
    EXPECT_LT(kept, 1024u);
    frontend_SetListText(list, "");
    // An empty text may leave no row or a single one, but the rows of the long text must be gone.
    EXPECT_LE(rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0), 1);
}

}  // namespace
