// The developer console and the game message entry point: cutting lines into
// tokens, finding commands by name, the flags that refuse commands in a
// session or outside a mission (and the cheats refused in any session), what
// each command does, where each message kind goes, chat to the peers, the
// pausing message boxes, and the console and command list windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/program/mainwnd.h"
#include "game/sim/spell.h"
#include "game/sim/unitstate.h"
#include "game/ui/c3.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlist.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/render/gamemsg.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"
#include "support/demo_texts.h"
#include "support/file_bytes.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

// The two team numbers must differ: the cheat tests check that one team changes while the other
// stays put. The local number also picks the bit 1u << kLocalTeam, here 2, that is compared in the
// mana and stamina exemption masks.
constexpr int kLocalTeam = 1;
constexpr int kOtherTeam = 2;
constexpr int kQuelmoor = 3;

// The console learns about sessions through the hook that SetUp installs, which returns this
// variable. A test can therefore enter or leave a session between two lines just by assigning it.
int sessionActive = 0;
int SessionActive(void) { return sessionActive; }

// The text is copied into a string, so the record does not depend on how long the sender's pointer
// stays valid.
struct SentChat {
    int kind, value;
    std::string text;
};
std::vector<SentChat> sent;
void SendChat(int kind, int value, const char* text) { sent.push_back({kind, value, text}); }
// Gamma arrives here in percent, not as the factor that was typed: "Gamma 1.2" is recorded as 120.
std::vector<int> storedGamma;
void StoreGamma(int percent) { storedGamma.push_back(percent); }

class ConsoleTest : public ObjectsTest {
protected:
    // Order matters here: the texture and material lists come up before the window toolkit, the
    // toolkit gets its root window before the console starts, and the recorders are attached once
    // console_Init has succeeded. Tests begin in the mission state without a session, the setting
    // in which mission commands and cheats are accepted, so a test of a refusal has to change one
    // of the two itself.
    void SetUp() override {
        ObjectsTest::SetUp();
        sessionActive = 0;
        sent.clear();
        storedGamma.clear();
        main_ResetForTest();
        main_SetState(MAIN_STATE_MISSION);
        // The braces value-initialise the other hooks, so the session question is the one answer
        // this test supplies.
        MainGameOps ops{};
        ops.p2pIsSessionActive = SessionActive;
        gameloop_SetOps(&ops);
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);  // 800 x 600
        c3_Init();
        c3_SetLocalPlayer(kLocalTeam, kLocalTeam, kQuelmoor);
        gamemsg_Init();
        miles_Init();
        sound_ClearRequests();
        missionend_Reset();
        ASSERT_EQ(console_Init(), 1);
        console_SetChatSender(SendChat);
        console_SetGammaStore(StoreGamma);
        teammgr_SetTeamNameServer(kLocalTeam, "Blue");
        teammgr_SetTeamNameServer(kOtherTeam, "Red");
        // Zero means full screen, which the gamma command requires. The device data is not rebuilt
        // by this fixture, so TearDown clears the flag again after tests that set it.
        d3d_GetData()->windowed = 0;
    }
    // Takes things down roughly in the reverse order of SetUp. The two recorders are detached
    // before the console shuts down, and the string tables and texts are freed here although only
    // some tests load them, so those tests need no clean-up of their own.
    void TearDown() override {
        console_SetChatSender(nullptr);
        console_SetGammaStore(nullptr);
        console_Shutdown();
        miles_Shutdown();
        gamemsg_Shutdown();
        c3_EndMission();
        c3_Shutdown();
        rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        main_ResetForTest();
        mission_FreeStringTables();
        text_Shutdown();
        d3d_GetData()->windowed = 0;
        ObjectsTest::TearDown();
    }

    // Copies the tokens out, so that a result can be compared as a plain vector. The returned
    // pointer is read without a check, which relies on console_Tokenize giving a token record even
    // for a null line; the first case of the token test covers that.
    static std::vector<std::string> Tokens(const char* line) {
        const ConsoleTokens* t = console_Tokenize(line);
        std::vector<std::string> out;
        for (int i = 0; i < t->count; i++) out.push_back(t->tokens[i]);
        return out;
    }
    static int Plat() { return teammgr_GetTeam(kLocalTeam)->plat; }
    static int Level(const DCB* unit) { return unit->extra->level; }
    // Works out the level a cheat should leave behind, since a unit's own range limits it. For a
    // unit with a range of 1 to 10, a request for level 20 gives 10 and a request for 0 gives 1.
    // The starting values 1 and 30 stand if the range call does not write them.
    static int Capped(const DCB* unit, int level) {
        int lo = 1, hi = 30;
        dcbs_GetLevelRange(unit, &lo, &hi);
        return level < lo ? lo : level > hi ? hi : level;
    }
    // Feeds the text as character messages, the way typing reaches the edit line. The cast keeps a
    // byte above 127 from becoming a negative character code where char is signed.
    static void Type(RWin* edit, const char* text) {
        for (const char* p = text; *p; p++) rwin_SendMessage(edit, RWM_CHAR, (unsigned char)*p, 0);
    }
    // The edit line is the child with id 1 of the console window. Null means that the console is
    // closed, so tests check the result before typing.
    static RWin* ConsoleEdit() {
        RWin* window = console_GetWindow();
        return window ? rwin_GetChildByID(window, 1) : nullptr;
    }
    // Reads the list box back through its own messages: the text of a row, and the command code
    // stored as the row's data. Both vectors grow together, so an index means the same row in
    // either. Pass null when the codes are not needed; a closed list gives no rows.
    static std::vector<std::string> CommandListRows(std::vector<int>* codes) {
        std::vector<std::string> rows;
        RWin* list = rwin_GetChildByID(console_GetCommandList(), 1);
        if (!list) return rows;
        for (int i = 0; i < (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0); i++) {
            char text[128] = {};
            rwin_SendMessage(list, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)text);
            rows.push_back(text);
            if (codes) codes->push_back((int)rwin_SendMessage(list, RWM_LB_GETDATA, i, 0));
        }
        return rows;
    }
    // Counts the sound requests whose name contains the message sound. The index is held below
    // both the request count and SOUND_KEPT, because the count may run past the entries that can
    // still be read.
    static int GameMessageVoices() {
        int n = 0;
        for (int i = 0; i < sound_GetRequestCount() && i < SOUND_KEPT; i++)
            if (const SoundRequest* r = sound_GetRequest(i); r && strstr(r->name, "GameMessage_01")) n++;
        return n;
    }
};

// ---------------------------------------------------------------- tokens and names

TEST_F(ConsoleTest, LinesAreCutIntoTokens) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    // Has to outlive the table below, which keeps a bare pointer to its characters. With 1500
    // characters it passes the 1024 that a token is expected to hold.
    std::string longWord(1500, 'x');
    // A run of blanks and commas counts as one separator, so "a  ,  b" gives two tokens and not
    // several empty ones. Inside quotes both characters are ordinary text, which keeps "hello, big
    // world" whole.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"Gamma 1.2", {"Gamma", "1.2"}},
        {"a,b c", {"a", "b", "c"}},
        {"a  ,  b", {"a", "b"}},
        {"say \"hello, big world\" now", {"say", "hello, big world", "now"}},
        {"\"\"", {""}},           // quotes end what they open: the end is an empty token
        {"help ", {"help", ""}},  // a separator at the very end gives an empty last token
        {"help,", {"help", ""}},
        {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8 9 10"}},  // the eighth keeps the rest
        {longWord.c_str(), {std::string(1024, 'x')}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.line), c.tokens) << (c.line ? c.line : "(null)");
}

// A shortened name must not match: "hel" and "helpme" both give CONSOLE_NULL. The word "Null"
// gives the same code, so it cannot be told from an unknown name.
TEST_F(ConsoleTest, CommandsAreFoundByTheirWholeNameInAnyCase) {
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"help", CONSOLE_HELP},   {"HELP", CONSOLE_HELP},       {"hElP", CONSOLE_HELP},       {"?", CONSOLE_QUESTION},
        {"gamma", CONSOLE_GAMMA}, {"purseup", CONSOLE_PURSEUP}, {"MENDALLNOW", CONSOLE_HEAL}, {"hel", CONSOLE_NULL},
        {"helpme", CONSOLE_NULL}, {"Null", CONSOLE_NULL},       {"", CONSOLE_NULL},           {nullptr, CONSOLE_NULL},
    };
    for (const Case& c : cases) EXPECT_EQ(console_FindCommand(c.name), c.code) << (c.name ? c.name : "(null)");
}

TEST_F(ConsoleTest, TheHelpWordOpensTheCommandListAndAShortenedOneDoesNot) {
    // Leading blanks give no empty first token, and words after the command are ignored, so the
    // last line still runs help.
    const char* opening[] = {"help", "HeLp", "?", "  help extra words"};
    for (const char* line : opening) {
        console_RunLine(line);
        EXPECT_NE(console_GetCommandList(), nullptr) << line;
        // The list has to be closed before the next line runs; otherwise a list left over from
        // this pass would satisfy the next check.
        rwin_SendMessage(console_GetCommandList(), RWM_COMMAND, 2, 0);  // OK
        EXPECT_EQ(console_GetCommandList(), nullptr) << line;
    }
    // These lines either name no command or have no usable first word. A pair of quotes does yield
    // a token, but an empty one, which matches nothing.
    const char* silent[] = {"hel", "helpp", "Null", "", "\"\"", ",,,"};
    for (const char* line : silent) {
        console_RunLine(line);
        EXPECT_EQ(console_GetCommandList(), nullptr) << line;
    }
}

// ---------------------------------------------------------------- flags

TEST_F(ConsoleTest, FlagsRefuseCommandsInASessionOrOutsideAMission) {
    // A cheat that somebody marked as allowed in sessions: it changes the
    // simulation on one machine, so a session still refuses it.
    ConsoleCommand markedCheat = *console_GetCommand(CONSOLE_PURSEUP);
    // Works on a copy, so the console's own table keeps its flags for the other tests.
    markedCheat.flags |= CONSOLE_IN_SESSION;
    struct Case {
        const char* what;
        const ConsoleCommand* command;
        int session;
        int32_t state;
        int allowed;
    };
    // Neighbouring rows differ mostly in one input, which shows what decides. The plat command is
    // allowed alone in a mission, refused in the front end because of the state, and refused in a
    // session because it changes the simulation. The marked copy shows that the session flag does
    // not override that last rule. A null command is refused instead of being read.
    const Case cases[] = {
        {"help in a session", console_GetCommand(CONSOLE_HELP), 1, MAIN_STATE_FRONTEND, 1},
        {"gamma in a session", console_GetCommand(CONSOLE_GAMMA), 1, MAIN_STATE_MISSION, 1},
        {"pause in a session", console_GetCommand(CONSOLE_PAUSE), 1, MAIN_STATE_MISSION, 0},
        {"pause alone", console_GetCommand(CONSOLE_PAUSE), 0, MAIN_STATE_MISSION, 1},
        {"menu bar in a session's mission", console_GetCommand(CONSOLE_MENUBAR), 1, MAIN_STATE_MISSION, 1},
        {"menu bar in the front end", console_GetCommand(CONSOLE_MENUBAR), 1, MAIN_STATE_FRONTEND, 0},
        {"plat alone in a mission", console_GetCommand(CONSOLE_PURSEUP), 0, MAIN_STATE_MISSION, 1},
        {"plat alone in the front end", console_GetCommand(CONSOLE_PURSEUP), 0, MAIN_STATE_FRONTEND, 0},
        {"plat in a session", console_GetCommand(CONSOLE_PURSEUP), 1, MAIN_STATE_MISSION, 0},
        {"marked plat in a session", &markedCheat, 1, MAIN_STATE_MISSION, 0},
        {"marked plat alone", &markedCheat, 0, MAIN_STATE_MISSION, 1},
        {"all maps in the front end", console_GetCommand(CONSOLE_ALL_MAPS), 0, MAIN_STATE_FRONTEND, 1},
        {"all maps in a session", console_GetCommand(CONSOLE_ALL_MAPS), 1, MAIN_STATE_FRONTEND, 0},
        {"no command", nullptr, 0, MAIN_STATE_MISSION, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(console_IsAllowed(c.command, c.session, c.state), c.allowed) << c.what;
}

TEST_F(ConsoleTest, EveryCommandThatChangesTheSimulationIsRefusedInASession) {
    for (int code = 1; code < CONSOLE_COMMANDS; code++) {
        const ConsoleCommand* c = console_GetCommand(code);
        ASSERT_NE(c, nullptr);
        // The table is indexed by command code, so an entry in the wrong place would run a
        // different command than the one that was found by name.
        EXPECT_EQ(c->code, code);
        if (c->local) {
            EXPECT_FALSE(console_IsAllowed(c, 1, MAIN_STATE_MISSION)) << c->name;
        }
    }
    // The loop above trusts the local mark, so a cheat that lost its mark would slip through it
    // unnoticed. This list names the commands that must carry it; a new command that changes the
    // simulation belongs here too.
    for (int code : {CONSOLE_PURSEUP, CONSOLE_GLITZGLITZ, CONSOLE_WIN, CONSOLE_LOSE, CONSOLE_FOG, CONSOLE_FILL_MANA,
                     CONSOLE_UNLIMITED_MANA, CONSOLE_FILL_STAMINA, CONSOLE_UNLIMITED_STAMINA, CONSOLE_TROOPS_HIGH,
                     CONSOLE_KNIGHTS_HIGH, CONSOLE_KEST_HIGH, CONSOLE_KEST_UP, CONSOLE_KNIGHTS_UP, CONSOLE_TROOPS_UP,
                     CONSOLE_HEAL})
        EXPECT_TRUE(console_GetCommand(code)->local) << console_GetCommand(code)->name;
    // One past the end and a negative code must both give null, as callers may pass a code from
    // outside.
    EXPECT_EQ(console_GetCommand(CONSOLE_COMMANDS), nullptr);
    EXPECT_EQ(console_GetCommand(-1), nullptr);
}

// ---------------------------------------------------------------- effects

TEST_F(ConsoleTest, CheatsChangeTheLocalTeamAloneAndNothingInASession) {
    DCB* troop = Make(kTroop, 10.5f, 10.5f, kLocalTeam);
    DCB* enemy = Make(kTroop, 20.5f, 20.5f, kOtherTeam);
    DCB* knight = Make(kKnight, 12.5f, 10.5f, kLocalTeam);
    DCB* kest = Make(kKest, 14.5f, 10.5f, kLocalTeam);
    ASSERT_TRUE(troop && enemy && knight && kest);
    c3_AddKnight(knight);
    // The troop alone is selected. The healing and refilling cheats below work on the selection,
    // so the enemy, also left at 1 hit point, serves as the control.
    groupmgr_AddToSelection(troop);
    dcbs_SetHP(troop, 1);
    dcbs_SetMana(troop, 0);
    dcbs_SetStamina(troop, 0);
    dcbs_SetHP(enemy, 1);

    // The session pass has to come first. Its commands are refused and leave the units as they
    // were, so the same units can serve the second pass. The other way round, the troop would
    // already be healed and the expected 1 hit point would be wrong.
    for (int session : {1, 0}) {
        sessionActive = session;
        // Starting values are read anew in each pass, and expectations are stated relative to
        // them, so nothing depends on what a fresh team or unit begins with.
        int plat = Plat();
        int troopLevel = Level(troop), enemyLevel = Level(enemy), knightLevel = Level(knight), kestLevel = Level(kest);
        int fog = c3_GetFogDisplayMode();
        // Clears the popup count, so the win and lose checks below can expect exactly 1 and then 2
        // in the pass without a session.
        missionend_Reset();
        console_RunLine("Purseup");
        EXPECT_EQ(Plat(), session ? plat : plat + 1000) << session;
        console_RunLine("glitzglitz");
        // Both money cheats are counted from the value at the start of the pass: 1000 from the
        // first and 10000 from this one make 11000.
        EXPECT_EQ(Plat(), session ? plat : plat + 11000) << session;
        console_RunLine("FeedAllMobsPie");
        EXPECT_EQ(Level(troop), session ? troopLevel : Capped(troop, troopLevel + 1)) << session;
        EXPECT_EQ(Level(enemy), enemyLevel) << "other teams' troops stay";
        console_RunLine("UpSquires");
        EXPECT_EQ(Level(knight), session ? knightLevel : Capped(knight, knightLevel + 1)) << session;
        console_RunLine("RiseChief");
        EXPECT_EQ(Level(kest), session ? kestLevel : Capped(kest, kestLevel + 1)) << session;
        // This command sets a level where the earlier one added to it: the expected value is 20,
        // limited to the unit's range, whatever the troop had before. The knight and the Kest get
        // 25 and 30 in the same way.
        console_RunLine("TroopRiser");
        EXPECT_EQ(Level(troop), session ? troopLevel : Capped(troop, 20)) << session;
        console_RunLine("TopSquire");
        EXPECT_EQ(Level(knight), session ? knightLevel : Capped(knight, 25)) << session;
        console_RunLine("CrownU");
        EXPECT_EQ(Level(kest), session ? kestLevel : Capped(kest, 30)) << session;
        EXPECT_EQ(Level(enemy), enemyLevel);
        // Three commands run before the checks, one for each value that was set low above. Hit
        // points, mana and stamina are separate, so each has to reach its own maximum.
        console_RunLine("MendAllNow");
        console_RunLine("FluxSurge");
        console_RunLine("VigorSurgeUp");
        EXPECT_EQ(troop->extra->hitPoints, session ? 1 : dcbs_GetMaxHitPoints(troop)) << session;
        EXPECT_EQ(troop->extra->mana, session ? 0 : dcbs_GetMaxMana(troop)) << session;
        EXPECT_EQ(troop->extra->stamina, session ? 0 : dcbs_GetMaxStamina(troop)) << session;
        EXPECT_EQ(enemy->extra->hitPoints, 1) << "only the selection is healed";
        // The switches change the local team's bit alone, and only outside a session.
        uint32_t mana = spell_GetManaExemptions(), stamina = spell_GetStaminaExemptions();
        // The exemptions are masks with one bit per team. The exclusive or below expects this bit
        // flipped and the rest unchanged, so it also catches a switch that touches another team.
        uint32_t local = 1u << kLocalTeam;
        console_RunLine("FluxTsar");
        console_RunLine("VigorMaster");
        EXPECT_EQ(spell_GetManaExemptions(), session ? mana : mana ^ local) << session;
        EXPECT_EQ(spell_GetStaminaExemptions(), session ? stamina : stamina ^ local) << session;
        // A second run flips both bits back, so the pass leaves the masks as it found them.
        console_RunLine("FluxTsar");
        console_RunLine("VigorMaster");
        console_RunLine("Farseeingly");
        EXPECT_EQ(c3_GetFogDisplayMode(), session ? fog : C3_FOG_HIDDEN) << session;
        console_RunLine("YouRuleIt");
        EXPECT_EQ(missionend_GetData()->popupCount, session ? 0 : 1) << session;
        if (!session) {
            // The team recorded last tells the two endings apart: winning names the local team,
            // losing records 0.
            EXPECT_EQ(missionend_GetData()->lastTeam, kLocalTeam);
        }
        console_RunLine("YouLostItAll");
        EXPECT_EQ(missionend_GetData()->popupCount, session ? 0 : 2) << session;
        if (!session) {
            EXPECT_EQ(missionend_GetData()->lastTeam, 0);
        }
    }
}

TEST_F(ConsoleTest, MissionCommandsDoNothingOutsideAMission) {
    // No session is active here, so the program state alone is what refuses the commands.
    main_SetState(MAIN_STATE_FRONTEND);
    int plat = Plat();
    console_RunLine("Purseup");
    console_RunLine("YouRuleIt");
    EXPECT_EQ(Plat(), plat);
    EXPECT_EQ(missionend_GetData()->popupCount, 0);
    console_RunLine("AllMapsOpenUp");  // not bound to a mission
    for (int i = 0; i < 12; i++) EXPECT_TRUE(playerprofile_IsMissionRevealed(i)) << i;
    // Takes the reveal back, so that it does not carry over into another test.
    playerprofile_RevealAllMissions(0);
}

TEST_F(ConsoleTest, PauseTogglesAloneAndNotInASession) {
    console_RunLine("pause");
    EXPECT_EQ(main_IsPaused(), 1);
    console_RunLine("PAUSE");
    EXPECT_EQ(main_IsPaused(), 0);
    // The game is running at this point, so a pause that got through would show as 1 below.
    sessionActive = 1;
    console_RunLine("pause");
    EXPECT_EQ(main_IsPaused(), 0);
    // The menu bar has no state to read here, so its effect is seen as one more refresh of HUD
    // part 9. The earlier count is kept because only the difference matters.
    int refreshes = c3_GetHUDRefreshCount(9);
    console_RunLine("menubar");
    EXPECT_EQ(c3_GetHUDRefreshCount(9), refreshes + 1) << "the menu bar works in a session's mission";
}

TEST_F(ConsoleTest, GammaIsSetInFullScreenAndRefusedInAWindow) {
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    // The expected lines depend on this format. Checking it first makes a changed text fail here,
    // and not as a puzzling mismatch further down.
    ASSERT_STREQ(text_GetText(293), "Gamma: %.2f");
    struct Case {
        const char* line;
        int windowed;
        const char* shown;  // null: nothing shown
        float gamma;        // the device's factors afterwards
        std::vector<int> stored;
    };
    // One value shows up in three forms: "Gamma 1.2" sets the factor 1.2, is shown as 1.20 because
    // of the two decimals, and is stored as 120 percent. In a window the command shows a refusal
    // and stores nothing; without a number it does nothing at all. Extra words after the number
    // are ignored.
    const Case cases[] = {
        {"Gamma 1.2", 0, "Gamma: 1.20", 1.2f, {120}},
        {"gamma 0.8 ignored", 0, "Gamma: 0.80", 0.8f, {80}},
        {"Gamma 1.5", 1, "Gamma can only be changed in full screen.", 1.0f, {}},
        {"Gamma", 0, nullptr, 1.0f, {}},
    };
    for (const Case& c : cases) {
        // Starts each case from 1.0, so a refused command is seen to leave the factor alone and
        // does not just show the value of the case before.
        d3d_SetGamma(1.0f, 1.0f, 1.0f, 1);
        d3d_GetData()->windowed = c.windowed;
        storedGamma.clear();
        c3_ClearMessageLines();
        console_RunLine(c.line);
        EXPECT_FLOAT_EQ(d3d_GetData()->gamma[0], c.gamma) << c.line;
        EXPECT_FLOAT_EQ(d3d_GetData()->gamma[2], c.gamma) << c.line;
        EXPECT_EQ(storedGamma, c.stored) << c.line;
        if (!c.shown) {
            EXPECT_EQ(c3_GetMessageLineCount(), 0) << c.line;
            // There is no line to read in this case, so the checks on its text and type have to be
            // skipped.
            continue;
        }
        ASSERT_EQ(c3_GetMessageLineCount(), 1) << c.line;
        EXPECT_STREQ(c3_GetMessageLine(0)->text, c.shown) << c.line;
        EXPECT_EQ(c3_GetMessageLine(0)->type, 5) << c.line;
    }
}

// ---------------------------------------------------------------- messages

TEST_F(ConsoleTest, MessageKindsReachTheirPlace) {
    struct Case {
        int kind, value;
        const char* text;
        const char* line;  // the interface line, null for none
        int type;
        bool onScreen;
        int voices;
    };
    // Kind 2 puts the name of the team in value before the text. Kind 3 does so too, but is shown
    // only if that team is the local one. Kind 6 is shown for team 0, meaning everybody, or for
    // the local team. Kinds 9 to 11 appear on the screen without an interface line, and 9 also has
    // a voice. Kinds 8 and 12 appear nowhere.
    const Case cases[] = {
        {1, 0, "system", "system", 3, true, 0},
        {7, 0, "system seven", "system seven", 3, true, 0},
        {2, kOtherTeam, "hi", "Red: hi", 1, true, 0},
        {3, kLocalTeam, "ours", "Blue: ours", 2, true, 0},
        {3, kOtherTeam, "theirs", nullptr, 0, false, 0},
        {4, 0, "alert", "alert", 2, true, 0},
        {6, 0, "everybody", "everybody", 4, true, 0},
        {6, kLocalTeam, "mine", "mine", 4, true, 0},
        {6, kOtherTeam, "not mine", nullptr, 0, false, 0},
        {9, 0, "quest", nullptr, 0, true, 1},
        {10, 0, "quest update", nullptr, 0, true, 0},
        {11, 0, "announced", nullptr, 0, true, 0},
        {8, 0, "unknown", nullptr, 0, false, 0},
        {12, 0, "unknown", nullptr, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The lines, the screen messages and the sound requests are emptied before each case, so
        // the counts below can be exact. The posted count is not reset, so it is compared with its
        // earlier value.
        c3_ClearMessageLines();
        gamemsg_Init();
        sound_ClearRequests();
        int posted = console_GetPostedCount();
        console_PostMessage(c.kind, c.value, c.text);
        std::string what = std::to_string(c.kind) + " " + c.text;
        // A message is counted and kept even if it is shown nowhere, such as an ally's line for
        // the other team. The kept text is the raw one: "hi", not "Red: hi".
        EXPECT_EQ(console_GetPostedCount(), posted + 1) << what;
        EXPECT_EQ(console_GetLine(0)->kind, c.kind) << what;
        EXPECT_EQ(console_GetLine(0)->team, c.value) << what;
        EXPECT_STREQ(console_GetLastMessage(), c.text) << what;
        if (c.line) {
            ASSERT_EQ(c3_GetMessageLineCount(), 1) << what;
            EXPECT_STREQ(c3_GetMessageLine(0)->text, c.line) << what;
            EXPECT_EQ(c3_GetMessageLine(0)->type, c.type) << what;
            EXPECT_EQ(c3_GetMessageLine(0)->value, c.value) << what;
        } else {
            EXPECT_EQ(c3_GetMessageLineCount(), 0) << what;
        }
        EXPECT_EQ(gamemsg_GetCount(), c.onScreen ? 1 : 0) << what;
        if (c.onScreen) {
            // The screen shows the same text as the interface line, team name included. Kinds
            // without such a line show the text as it was posted.
            EXPECT_STREQ(gamemsg_GetLine(0)->text, c.line ? c.line : c.text) << what;
        }
        EXPECT_EQ(GameMessageVoices(), c.voices) << what;
        // Kind 5 alone opens a box; it has tests of its own below.
        EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr) << what;
    }
}

// The same kind 9 message asks for one voice in the table above. Here the mission file is the
// tutorial's, so the voice is dropped while the text still appears.
TEST_F(ConsoleTest, AQuestTextInTheTutorialHasNoVoice) {
    missionsetup_SetMissionFile("Tutorial.bms", "");
    console_PostMessage(9, 0, "quest");
    EXPECT_EQ(GameMessageVoices(), 0);
    EXPECT_EQ(gamemsg_GetCount(), 1);
}

TEST_F(ConsoleTest, ModalMessagesPauseUntilTheLastOneCloses) {
    // Both boxes add to a count of pausing messages, and the game resumes when it falls back to 0.
    // An answer is passed in directly here, without any clicking: two boxes go from 2 to 1, still
    // paused, and then to 0. The third call shows that the count does not go below 0, which would
    // upset the next pause.
    console_PostMessage(5, 0, "first");
    console_PostMessage(5, 0, "second");
    EXPECT_EQ(main_IsPaused(), 1);
    EXPECT_EQ(console_GetPausingMessages(), 2);
    EXPECT_EQ(c3_GetMessageLineCount(), 0) << "a modal message is no line";
    console_ResumeAfterMessage(1000);
    EXPECT_EQ(main_IsPaused(), 1) << "one box is still open";
    console_ResumeAfterMessage(1000);
    EXPECT_EQ(main_IsPaused(), 0);
    EXPECT_EQ(console_GetPausingMessages(), 0);
    console_ResumeAfterMessage(1000);  // a stray answer changes nothing
    EXPECT_EQ(console_GetPausingMessages(), 0);
}

TEST_F(ConsoleTest, AModalMessageOpensABoxThatResumesTheGameWhenAnswered) {
    console_PostMessage(5, 0, "read me");
    RWin* box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(main_IsPaused(), 1);
    RWin* ok = rwin_GetChildByID(box, 1000);
    ASSERT_NE(ok, nullptr);
    // The middle of the button, first in its own coordinates; the call below turns both values
    // into screen coordinates in place.
    int x = ok->width / 2, y = ok->height / 2;
    rwin_WindowToScreen(ok, &x, &y);
    // A click is a move, a press and a release through the entry point for Windows messages, so
    // hit testing and the button's own handling take part, unlike in the test above.
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    rwin_HandleWindowsMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
    EXPECT_EQ(main_IsPaused(), 0);

    // Set after the first box is gone. The second box still opens, but it is not counted as
    // pausing, as one machine must not stop a game that others are playing.
    sessionActive = 1;
    console_PostMessage(5, 0, "network");
    EXPECT_NE(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
    EXPECT_EQ(console_GetPausingMessages(), 0) << "a network game never waits for a box";
}

TEST_F(ConsoleTest, MissionStringsAreShownByIdWithStandInsForMissingOnes) {
    // Ids 1 and 2 with the texts "a quest" and "".
    std::vector<uint8_t> chunk = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    // The length 9 is needed: seven letters, the zero that ends them, and one more zero as the
    // whole of the empty second text. Without it the string would stop at the first zero. The 12
    // bytes above are the ids 1 and 2 and a closing 0, four bytes each, lowest byte first.
    for (char ch : std::string("a quest\0\0", 9)) chunk.push_back((uint8_t)ch);
    // The table is allocated at the size of the chunk, then filled, then built; building reads the
    // copied bytes, so it has to come last.
    ASSERT_EQ(mission_AllocStringTable((int32_t)chunk.size()), 1);
    memcpy(mission_GetData()->stringChunk, chunk.data(), chunk.size());
    mission_BuildStringTable();
    struct Case {
        int id;
        const char* shown;
    };
    // An id that exists with an empty text and an id that does not exist give different messages,
    // so a mission's author can tell which of the two went wrong.
    const Case cases[] = {
        {1, "a quest"},
        {2, "<<Empty String, ID 2>>"},
        {3, "Error: Can't find string ID 3"},
        {-7, "Error: Can't find string ID -7"},
    };
    for (const Case& c : cases) {
        console_PostMessageID(7, 0, c.id);
        EXPECT_STREQ(console_GetLastMessage(), c.shown) << c.id;
        // Lines pile up over the cases, as nothing clears them. Index 0 is the newest, so it is
        // the line just posted.
        EXPECT_STREQ(c3_GetMessageLine(0)->text, c.shown) << c.id;
    }
}

TEST_F(ConsoleTest, ChatGoesToThePeersAndIsShownUnlessTheTeamIsOut) {
    // Chat of kinds 2 and 3 goes to the peers and is shown here as well; kind 7 is only shown.
    // That gives two sent messages but three lines.
    console_SendChat(2, kLocalTeam, "hello");
    console_SendChat(3, kLocalTeam, "allies");
    console_SendChat(7, kLocalTeam, "system");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].kind, 2);
    EXPECT_EQ(sent[0].value, kLocalTeam);
    EXPECT_EQ(sent[0].text, "hello");
    EXPECT_EQ(sent[1].kind, 3);
    EXPECT_EQ(c3_GetMessageLineCount(), 3);
    // The newest line has index 0, so the first message sent is now at index 2.
    EXPECT_STREQ(c3_GetMessageLine(2)->text, "Blue: hello");

    // An eliminated team's chat is dropped before both steps: nothing goes to the peers, and the
    // posted count does not move either.
    teammgr_GetTeam(kOtherTeam)->eliminated = 1;
    int posted = console_GetPostedCount();
    console_SendChat(2, kOtherTeam, "from the grave");
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(console_GetPostedCount(), posted);
}

// ---------------------------------------------------------------- windows

TEST_F(ConsoleTest, TheBackquoteOpensAConsoleWhoseLineRunsOnEnterOrEscape) {
    struct Case {
        const char* typed;
        int endKey;  // 13 Enter, 27 Escape
        int platGain;
    };
    // The gain in plat shows whether the line ran. An empty line and the shortened "purse" close
    // the console without any effect.
    const Case cases[] = {
        {"purseup", 13, 1000},
        {"GlitzGlitz", 27, 10000},  // Escape still runs the line typed so far
        {"", 13, 0},
        {"purse", 13, 0},
    };
    for (const Case& c : cases) {
        int plat = Plat();
        // The key goes to the main window's procedure, because that is where the console is
        // opened, not in the console itself.
        mainwnd_RootWindowProc(rwin_GetRootWindow(), RWM_CHAR, '`', 0);
        ASSERT_EQ(console_IsOpen(), 1) << c.typed;
        RWin* edit = ConsoleEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(rwin_GetFocus(), edit) << "the line takes the keys at once";
        // The root is 800 by 600, so the console starts at half its height.
        EXPECT_EQ(console_GetWindow()->y, 300);
        EXPECT_EQ(console_GetWindow()->width, 600);
        // Finding the same edit line afterwards shows that the open console was kept and not
        // replaced, which would lose the text typed so far.
        mainwnd_RootWindowProc(rwin_GetRootWindow(), RWM_CHAR, '`', 0);  // a second backquote opens no second one
        EXPECT_EQ(ConsoleEdit(), edit);
        Type(edit, c.typed);
        rwin_SendMessage(edit, RWM_CHAR, c.endKey, 0);
        EXPECT_EQ(console_IsOpen(), 0) << c.typed;
        EXPECT_EQ(Plat(), plat + c.platGain) << c.typed;
    }
}

TEST_F(ConsoleTest, TheCreditsMissionOpensNoConsole) {
    // The state is still the mission state, in which the key works in the test above, so the
    // mission file is what keeps the console shut.
    missionsetup_SetMissionFile("TMW_Credits.bms", "");
    mainwnd_RootWindowProc(rwin_GetRootWindow(), RWM_CHAR, '`', 0);
    EXPECT_EQ(console_IsOpen(), 0);
}

TEST_F(ConsoleTest, TheCommandListShowsTheVisibleCommandsAndRunsADoubleClickedOne) {
    RWin* window = console_OpenCommandList();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(console_OpenCommandList(), window) << "opened once";
    std::vector<int> codes;
    std::vector<std::string> rows = CommandListRows(&codes);
    // A row is the name, a tab and the help text. The cheats are missing from the list on purpose:
    // it shows visible commands only, though hidden ones still run when typed.
    std::vector<std::string> expected = {"?\tBring up console help screen.", "Gamma\tGamma <value>",
                                         "Help\tBring up console help screen.", "MenuBar\tToggle Menu Bar",
                                         "Pause\tToggle Pause"};
    // A sorted copy is compared, so the order of the rows is left open. The original rows stay
    // unsorted because their index has to match the one in codes.
    std::vector<std::string> sortedRows = rows;
    std::sort(sortedRows.begin(), sortedRows.end());
    EXPECT_EQ(sortedRows, expected);
    // The code stored with a row must be the one its visible name leads to; otherwise a double
    // click would run a different command than the row shows.
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(console_FindCommand(rows[i].substr(0, rows[i].find('\t')).c_str()), codes[i]) << rows[i];

    // A double click on "Pause" runs it and closes the list.
    RWin* list = rwin_GetChildByID(window, 1);
    ASSERT_NE(list, nullptr);
    // Stays at -1 if no row carries the pause code, and the assertion below then stops the test
    // before a bad index is selected.
    int pauseRow = -1;
    for (size_t i = 0; i < codes.size(); i++)
        if (codes[i] == CONSOLE_PAUSE) pauseRow = (int)i;
    ASSERT_GE(pauseRow, 0);
    // The notice of a double click carries the id of the list, 1, and not the row, so the row has
    // to be selected first.
    rwin_SendMessage(list, RWM_LB_SETSEL, pauseRow, 0);
    rwin_SendMessage(window, RWM_LISTDBLCLK, 1, 0);
    EXPECT_EQ(console_GetCommandList(), nullptr);
    EXPECT_EQ(main_IsPaused(), 1);

    // OK closes it.
    window = console_OpenCommandList();
    RWin* ok = rwin_GetChildByID(window, 2);
    ASSERT_NE(ok, nullptr);
    // The bottom edge of the button lies 10 pixels above the bottom of the window.
    EXPECT_EQ(ok->y + ok->height, window->height - 10);
    rwin_SendMessage(window, RWM_COMMAND, 2, 0);
    EXPECT_EQ(console_GetCommandList(), nullptr);
    // Still paused from the double click. Had OK run the command as well, the pause would have
    // been toggled off.
    EXPECT_EQ(main_IsPaused(), 1);
}

}  // namespace
