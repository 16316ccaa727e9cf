// The server rules: team set-up from the start slots and the map's team
// attributes, Kest assignment and validation, faction equivalents, and the
// elimination and victory rules of multiplayer games.
#include <gtest/gtest.h>

#include "game/play/gameloop.h"
#include "game/sim/dcbs.h"
#include "shared/data/buildtree.h"
#include "shared/data/team.h"
#include "support/mission_fixture.h"

namespace {
using namespace missiontest;

constexpr int kItem = 14;  // an equipment row of the demo data

// SetUp clears four fields of each team record, so a test marks for itself which teams exist and
// sets whatever else its rule reads, such as megaFaction, relations or buildingsMade. The set-up
// tests describe teams with Playable and call server_SetupTeams; the tests of the running rules
// put teams in play with Live and then call Update.
class ServerTest : public MissionTest {
protected:
    // The base fixture goes first, so that these zeros are the last word on the team records.
    void SetUp() override {
        MissionTest::SetUp();
        for (int t = 0; t < TEAM_COUNT; t++) {
            TeamRecord* r = teammgr_GetTeam(t);
            r->attributes = 0;
            r->assigned = 0;
            r->eliminated = 0;
            r->controller = 0;
        }
        dcbs_SetInMission(0);  // set-up: eliminated teams' objects are removed
    }
    static TeamRecord* Team(int t) { return teammgr_GetTeam(t); }
    // Replaces the attributes rather than adding to them, so a computer bit set earlier is lost.
    static void Playable(int t, int faction = 1) {
        Team(t)->attributes = TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE;
        Team(t)->megaFaction = faction;
    }
    // A team without a player slot gives 0, and the negative index never reaches player_GetSlot.
    // The tests below expect 2 for a human and 1 for a computer player.
    static int PlayerKind(int team) {
        int slot = player_FindSlotOfTeam(team);
        return slot < 0 ? 0 : player_GetSlot(slot)->kind;
    }
    // A live team of a multiplayer game with a unit, as mission start leaves it.
    static void Live(int team, int controller) {
        TeamRecord* t = Team(team);
        t->attributes = TEAM_ATTR_PLAYABLE | TEAM_ATTR_IN_USE;
        t->assigned = 1;
        t->eliminated = 0;
        t->controller = controller;
        // The team number shifts the unit along x, so that teams do not share a spot: team 1
        // stands at 11.5, team 3 at 13.5.
        Make(objtest::kTroop, 10.5f + team, 10.5f, team);
    }
    // A relation is held for each direction separately, so both have to be set; one call alone
    // would leave the other side's attitude as it was.
    static void Hostile(int a, int b) {
        teammgr_SetRelation(a, b, ATTITUDE_HOSTILE);
        teammgr_SetRelation(b, a, ATTITUDE_HOSTILE);
    }
    // The counts are refreshed first, so that server_Update judges the objects as the test has
    // just left them.
    static void Update(void) {
        teammgr_UpdateTeamCounts();
        server_Update();
    }
};

TEST_F(ServerTest, InitTwiceAndShutdownUninitialisedAreReported) {
    // The fixture has already started the server, so this is the second call: it returns 0 and
    // leaves the running server initialised.
    EXPECT_EQ(server_Init(), 0);
    EXPECT_TRUE(Saw("Server already initialized", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(server_GetData()->initialised);
    server_Shutdown();
    // The first shutdown is a proper one; this second call finds nothing initialised and is the
    // one reported.
    server_Shutdown();
    EXPECT_TRUE(Saw("Server call without ServerData.initialized", ERROR_LEVEL_ERROR));
    server_ReportError(SERVER_ERR_CLIENT_NOT_LOGGED_OUT, "Ann", __FILE__, __LINE__);
    EXPECT_TRUE(Saw("Shutdown: client Ann not logged out", ERROR_LEVEL_WARNING));
    // 77 stands for a code without a message of its own, which falls back to the general text.
    server_ReportError(77, nullptr, __FILE__, __LINE__);
    EXPECT_TRUE(Saw("Unknown Error"));
    // Leaves the server initialised, as the test found it.
    ASSERT_TRUE(server_Init());
}

// Five teams cover the cases: 1 is taken by a human slot, 2 by a computer slot, 3 is playable but
// untaken, 4 is not playable but has the computer attribute, and 5 is merely in use.
TEST_F(ServerTest, AnUntakenPlayableSlotIsEliminatedAndAttributeBit3MakesAComputerPlayer) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    MSetup().startingResources = 3;
    MSetup().localPeerId = 1;
    StartSlot(0, "Ann", START_SLOT_HUMAN, 1, 1, 1, 1);
    StartSlot(1, "Cpu", START_SLOT_COMPUTER, 2, 2, 2, 2);
    MSetup().startSlots[1].difficulty = 7;  // out of range: easy
    Playable(1);
    Playable(2, 2);
    Playable(3);
    Team(4)->attributes = TEAM_ATTR_IN_USE | TEAM_ATTR_COMPUTER;
    Team(5)->attributes = TEAM_ATTR_IN_USE;
    // Gives the untaken team an object, so that the check on its removal has something to look
    // for.
    DCB* left = Make(objtest::kTroop, 30.5f, 30.5f, 3);
    ASSERT_NE(left, nullptr);
    server_SetupTeams();

    EXPECT_STREQ(teammgr_GetTeamName(0), "Null Team");
    EXPECT_STREQ(teammgr_GetTeamName(1), "Ann");
    EXPECT_EQ(Team(1)->controller, TEAM_CONTROLLER_PLAYER);
    // Starting resources of 3 become 300 plat, 100 for each step.
    EXPECT_EQ(Team(1)->plat, 300);
    EXPECT_EQ(PlayerKind(1), 2);
    EXPECT_EQ(server_GetLocalTeam(), 1) << "the slot of this machine's peer id";
    EXPECT_STREQ(teammgr_GetTeamName(2), "Cpu");
    EXPECT_EQ(Team(2)->controller, TEAM_CONTROLLER_COMPUTER);
    EXPECT_EQ(PlayerKind(2), 1);
    EXPECT_EQ(player_GetSlot(player_FindSlotOfTeam(2))->difficulty, 0);

    EXPECT_EQ(Team(3)->eliminated, 1) << "nobody took the playable team";
    EXPECT_EQ(Team(3)->attributes & TEAM_ATTR_IN_USE, 0u);
    EXPECT_EQ(Team(3)->controller, TEAM_CONTROLLER_COMPUTER);
    EXPECT_EQ(PlayerKind(3), 0);
    EXPECT_EQ(dcbs_GetDCBByID(left->id), nullptr) << "its objects went with it";
    EXPECT_EQ(Team(4)->controller, TEAM_CONTROLLER_COMPUTER);
    EXPECT_EQ(PlayerKind(4), 1);
    // Team 4 has no start slot to name a difficulty and gets 1, not the 0 that an out-of-range
    // value falls back to.
    EXPECT_EQ(player_GetSlot(player_FindSlotOfTeam(4))->difficulty, 1);
    EXPECT_EQ(Team(5)->controller, TEAM_CONTROLLER_NONE);
    EXPECT_EQ(PlayerKind(5), 0);
    // Starts at 1 because team 0 is the Null Team. Even the eliminated team 3 and the uncontrolled
    // team 5 end up assigned.
    for (int t = 1; t < TEAM_COUNT; t++) EXPECT_EQ(Team(t)->assigned, 1) << t;
}

// Two machines whose team records held different bytes before the start
// slots named them (an earlier, longer name, or whatever the network left in
// a slot after its name's end) must compare the same team table.
TEST_F(ServerTest, StaleBytesAfterATeamNameNeverReachTheTeamCRC) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    MSetup().localPeerId = 1;
    uint32_t crc[2] = {};
    // Each pass plays one machine. The filler byte, 'p' and then 'q', is the only thing that
    // differs between them.
    for (int machine = 0; machine < 2; machine++) {
        // The first pass leaves its results in the records, so both passes clear them to start
        // alike.
        for (int t = 0; t < TEAM_COUNT; t++) {
            Team(t)->attributes = 0;
            Team(t)->assigned = 0;
            Team(t)->eliminated = 0;
            Team(t)->controller = 0;
        }
        Playable(1);
        Playable(2, 2);
        // Fills the whole array, leaving no terminator, so the names read back below can only come
        // from the start slots.
        for (int t = 1; t <= 2; t++) memset(Team(t)->name, 'p' + machine, sizeof Team(t)->name);
        StartSlot(0, "Ann", START_SLOT_HUMAN, 1, 1, 1, 1);
        StartSlot(1, "Cpu", START_SLOT_COMPUTER, 2, 2, 2, 2);
        // "Ann" and "Cpu" take four bytes with their terminator, so the filler covers bytes 4 to
        // 31. It has to follow StartSlot, which writes the names.
        for (int i = 0; i < 2; i++) memset(MSetup().startSlots[i].name + 4, 'p' + machine, 28);
        server_SetupTeams();
        EXPECT_STREQ(teammgr_GetTeamName(1), "Ann");
        EXPECT_STREQ(teammgr_GetTeamName(2), "Cpu");
        crc[machine] = teammgr_ComputeTeamListCRC();
    }
    // Holds only if the bytes after a name's terminator are cleared by the set-up or left out of
    // the CRC.
    EXPECT_EQ(crc[0], crc[1]);
}

TEST_F(ServerTest, OutsideMultiplayerThePlayableTeamIsTheLocalHuman) {
    MSetup().missiontype = MISSION_TYPE_STANDALONE;
    Playable(2, 3);
    // The interface is told whose side this machine plays.
    static int toldTeam, toldFaction;
    const PlayImports kept = *playimports_Get();
    PlayImports told = kept;
    // The lambda captures nothing, so it can only report through variables with static storage,
    // hence the two statics above.
    told.setLocalPlayer = [](int, int team, int faction) {
        toldTeam = team;
        toldFaction = faction;
    };
    playimports_Set(&told);
    server_SetupTeams();
    // The kept table goes back before the checks, so no later call reaches the lambda.
    playimports_Set(&kept);
    // No start slot took team 2, yet it stays in play; in multiplayer an untaken playable team is
    // eliminated.
    EXPECT_EQ(Team(2)->eliminated, 0);
    EXPECT_EQ(Team(2)->controller, TEAM_CONTROLLER_PLAYER);
    EXPECT_EQ(PlayerKind(2), 2);
    EXPECT_EQ(server_GetLocalTeam(), 2);
    EXPECT_EQ(toldTeam, 2);
    EXPECT_EQ(toldFaction, 3);
}

TEST_F(ServerTest, AllianceGroupsAllyBothWaysAndOtherSlotsAreHostile) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    StartSlot(0, "A", START_SLOT_HUMAN, 1, 1, 1, 1);
    StartSlot(1, "B", START_SLOT_HUMAN, 2, 1, 2, 1);
    StartSlot(2, "C", START_SLOT_COMPUTER, 3, 2, 3, 2);
    for (int t = 1; t <= 3; t++) Playable(t);
    // Starts all pairs neutral, so that the allied and hostile values checked below must come from
    // the set-up.
    for (int a = 1; a <= 3; a++)
        for (int b = 1; b <= 3; b++)
            if (a != b) teammgr_SetRelation(a, b, ATTITUDE_NEUTRAL);
    server_SetupTeams();
    struct Case {
        int a, b, attitude;
    } cases[] = {{1, 2, ATTITUDE_ALLIED},  {2, 1, ATTITUDE_ALLIED},  {1, 3, ATTITUDE_HOSTILE},
                 {3, 1, ATTITUDE_HOSTILE}, {2, 3, ATTITUDE_HOSTILE}, {3, 2, ATTITUDE_HOSTILE}};
    // A and B share a group and C stands alone. All six ordered pairs are checked, since an
    // alliance set one way only would be wrong.
    for (const Case& c : cases) EXPECT_EQ(teammgr_GetRelation(c.a, c.b), c.attitude) << c.a << " -> " << c.b;
}

TEST_F(ServerTest, ChoosingAnotherTeamsColourSwapsTheTwo) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    StartSlot(0, "A", START_SLOT_HUMAN, 1, 1, 3, 1);
    Playable(1);
    server_SetupTeams();
    // Team 1 asks for entry 3, which is team 3's own, so team 3 receives entry 1 in return and
    // team 2 keeps 2. Swapping keeps any two teams from sharing a colour.
    EXPECT_EQ(server_GetColourEntry(1), 3);
    EXPECT_EQ(server_GetColourEntry(3), 1);
    EXPECT_EQ(server_GetColourEntry(2), 2);
    EXPECT_EQ(teammgr_GetTeamColorIndex(1), team_Colors[3]);
    EXPECT_EQ(teammgr_GetTeamColorIndex(3), team_Colors[1]);
    // Outside multiplayer every team keeps its own entry.
    MSetup().missiontype = MISSION_TYPE_STANDALONE;
    // The start slot still asks for entry 3 and the swap is still in force, so this run has to
    // undo it.
    server_SetupTeams();
    EXPECT_EQ(teammgr_GetTeamColorIndex(1), team_Colors[1]);
}

TEST_F(ServerTest, KestRequestsAreCheckedAgainstTheFaction) {
    struct Case {
        int kest, faction, result;
    } cases[] = {{47, 1, 47},   {999, 1, 214}, {373, 1, 373}, {281, 2, 281}, {47, 2, 303},
                 {963, 3, 963}, {0, 3, 335},   {47, 4, 383},  {47, 0, 383}};
    // An id the faction may have comes back unchanged, any other becomes that faction's fallback:
    // 47 stays 47 for faction 1 but turns into 303 for faction 2. Factions 0 and 4 give 383 even
    // for 47.
    for (const Case& c : cases)
        EXPECT_EQ(server_ValidateKest(c.kest, c.faction), c.result) << c.kest << " for " << c.faction;
    EXPECT_EQ(server_PickRandomKest(5), 383);
    // The pick is random, so it is repeated. Validation returns a permitted id unchanged and so
    // serves as the test of membership.
    for (int i = 0; i < 20; i++) {
        int k = server_PickRandomKest(2);
        EXPECT_EQ(server_ValidateKest(k, 2), k);
    }
}

TEST_F(ServerTest, ThePlaceholderBecomesTheTeamsKestOrGoesWithAReport) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    Team(1)->megaFaction = 1;
    Team(1)->requestedKest = 47;
    Team(2)->megaFaction = 1;
    Team(2)->requestedKest = 999;
    Team(3)->megaFaction = 0;
    DCB* first = Make(OBJDEF_ID_RANDOM_KEST, 10.5f, 10.5f, 1);
    DCB* second = Make(OBJDEF_ID_RANDOM_KEST, 12.5f, 10.5f, 2);
    DCB* third = Make(OBJDEF_ID_RANDOM_KEST, 14.5f, 10.5f, 3);
    ASSERT_TRUE(first && second && third);
    // The id is taken now because the object is gone by the time it is looked up.
    int thirdID = third->id;
    server_AssignKests();
    // The same record is read again: the placeholder changes its definition in place and is not
    // replaced by a new object.
    EXPECT_EQ(first->def->id, 47);
    EXPECT_EQ(first->extra->level, 11);
    EXPECT_EQ(second->def->id, 214);
    EXPECT_TRUE(Saw("Bad Kest Request: Team 3 has undefined megafaction (0)", ERROR_LEVEL_WARNING));
    EXPECT_EQ(dcbs_GetDCBByID(thirdID), nullptr);
    // Faction 0 yields 383, which is recorded although team 3's placeholder itself was removed.
    EXPECT_EQ(MSetup().assignedHero, 383) << "the last placeholder's result";

    // A stand-alone map takes the setup's hero.
    MSetup().missiontype = MISSION_TYPE_STANDALONE;
    MSetup().requestedHero = 281;
    Team(4)->megaFaction = 2;
    DCB* fourth = Make(OBJDEF_ID_RANDOM_KEST, 16.5f, 10.5f, 4);
    // The earlier placeholders have already changed or gone, so this call has only the fourth to
    // handle. Its team requested nothing; 281 comes from requestedHero.
    server_AssignKests();
    EXPECT_EQ(fourth->def->id, 281);
    EXPECT_EQ(MSetup().assignedHero, 281);
}

TEST_F(ServerTest, AStoryKestTakesTheProfileNameAndItsKeptItems) {
    MSetup().missiontype = MISSION_TYPE_STORY;
    MSetup().requestedHero = 214;
    Team(1)->megaFaction = 1;
    KeptUnit& kept = MSetup().keptUnits[0];
    memset(&kept, 0, sizeof kept);
    strcpy(kept.name, "Aldo the Kept");
    kept.defID = 214;
    // Item slot 1 is used and slot 0 left empty, so the checks below also show that an item
    // returns to the slot it was kept in.
    kept.items[1] = {kItem, 3, 2, 0};
    MSetup().keptUnitCount = 1;
    DCB* kest = Make(OBJDEF_ID_RANDOM_KEST, 10.5f, 10.5f, 1);
    server_AssignKests();
    EXPECT_EQ(kest->def->id, 214);
    EXPECT_STREQ(kest->extra->name, "Aldo the Kept");
    ASSERT_NE(kest->extra->items[1], nullptr);
    EXPECT_EQ(kest->extra->items[1]->id, kItem);
    EXPECT_EQ(kest->extra->items[1]->charges, 3);
    EXPECT_EQ(kest->extra->items[0], nullptr);
}

TEST_F(ServerTest, FactionDependentObjectsTakeTheirTeamsEquivalent) {
    Team(1)->megaFaction = 3;
    DCB* building = Make(objtest::kBuilding, 20.5f, 20.5f, 1);
    DCB* plain = Make(objtest::kBuilding, 30.5f, 20.5f, 1);
    ASSERT_TRUE(building && plain);
    // Both buildings share a definition and a team; only this flag sets them apart, so an
    // unflagged object must keep its definition.
    building->flags |= DCBF_FACTION_SWAP;
    int expected = buildtree_GetFactionEquivalent(objtest::kBuilding, 3);
    // If the equivalent were the same definition, the check after the call would pass without any
    // swap.
    ASSERT_NE(expected, objtest::kBuilding) << "the demo data has an equivalent";
    server_ApplyFactionEquivalents();
    EXPECT_EQ(building->def->id, expected);
    // The flag is used up by the swap, so a further pass would leave the building alone.
    EXPECT_EQ(building->flags & DCBF_FACTION_SWAP, 0u);
    EXPECT_EQ(plain->def->id, objtest::kBuilding);
}

TEST_F(ServerTest, TheAlternativeDefeatRuleEliminatesAPlayerWithoutBuildings) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    dcbs_SetInMission(1);
    // The same scene runs under both flag values. With 0 the remaining troop keeps team 1 in the
    // game; with 1 having no building left is enough to eliminate it.
    for (uint32_t flags : {0u, 1u}) {
        MSetup().flags = flags;
        Live(1, TEAM_CONTROLLER_PLAYER);
        Live(2, TEAM_CONTROLLER_PLAYER);
        Hostile(1, 2);
        Team(1)->buildingsMade = 1;  // it had a building and lost it
        // Team 2 owns a building and so survives in both passes.
        Make(objtest::kBuilding, 40.5f, 40.5f, 2);
        Update();
        EXPECT_EQ(Team(1)->eliminated, flags ? 1 : 0) << "flags " << flags;
        EXPECT_EQ(Team(2)->eliminated, 0);
        // Live makes new troops in each pass, so the old objects must go first; it also resets the
        // eliminated mark.
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(ServerTest, VictoryCondition4EliminatesATeamWithoutUnits) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    MSetup().victoryCondition = 4;
    dcbs_SetInMission(1);
    Live(1, TEAM_CONTROLLER_PLAYER);
    Live(2, TEAM_CONTROLLER_PLAYER);
    Live(3, TEAM_CONTROLLER_PLAYER);
    Hostile(1, 2);
    Hostile(2, 3);
    Hostile(1, 3);
    // Removes the troops that Live made, so that team 3 can be left with a building and no unit.
    dcbs_RemoveAllDCBs();
    Make(objtest::kTroop, 10.5f, 10.5f, 1);
    Make(objtest::kTroop, 12.5f, 10.5f, 2);
    Make(objtest::kBuilding, 40.5f, 40.5f, 3);
    Team(3)->buildingsMade = 1;
    Update();
    // The building does not save team 3: under this condition only units count.
    EXPECT_EQ(Team(3)->eliminated, 1);
    EXPECT_EQ(missionend_GetData()->popupCount, 0) << "1 and 2 still fight";
}

TEST_F(ServerTest, ATeamThatNeverPlayedIsMarkedEliminatedSilently) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    dcbs_SetInMission(1);
    Live(1, TEAM_CONTROLLER_PLAYER);
    Live(2, TEAM_CONTROLLER_PLAYER);
    Live(3, TEAM_CONTROLLER_PLAYER);
    Hostile(1, 2);
    // Team 3 gets nothing back after this and has never made a building, which is what makes it a
    // team that never played.
    dcbs_RemoveAllDCBs();
    Make(objtest::kTroop, 10.5f, 10.5f, 1);
    Make(objtest::kTroop, 12.5f, 10.5f, 2);
    Update();
    EXPECT_EQ(Team(3)->eliminated, 1);
    EXPECT_EQ(Team(1)->eliminated, 0);
}

TEST_F(ServerTest, WhenOnlyAlliesAreLeftTheFirstOfThemWins) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    dcbs_SetInMission(1);
    Live(2, TEAM_CONTROLLER_PLAYER);
    Live(3, TEAM_CONTROLLER_COMPUTER);
    teammgr_SetRelation(2, 3, ATTITUDE_ALLIED);
    teammgr_SetRelation(3, 2, ATTITUDE_ALLIED);
    Update();
    EXPECT_EQ(missionend_GetData()->popupCount, 1);
    EXPECT_EQ(missionend_GetData()->lastKind, MISSIONEND_DECIDED);
    // Teams 2 and 3 both survive as allies, and the lower number is named the winner.
    EXPECT_EQ(missionend_GetData()->lastTeam, 2);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
    EXPECT_EQ(missionend_GetData()->resultsValid, 1);
    // Results are stored from index 0 for team 1, so team 2 is found at index 1.
    EXPECT_EQ(mission_GetData()->teamResults[1].valid, 1) << "team 2's results were recorded";
    EXPECT_EQ(mission_GetData()->teamResults[1].allied, 1);

    // Hostile one way only is still a fight.
    gameloop_ClearRequestForTest();
    // Without clearing the request and the mission-end record, the first decision would still show
    // and popupCount would not be 0.
    missionend_Reset();
    // Team 2 still counts 3 as an ally; the attitude of 3 alone keeps the mission going.
    teammgr_SetRelation(3, 2, ATTITUDE_HOSTILE);
    Update();
    EXPECT_EQ(missionend_GetData()->popupCount, 0);
}

TEST_F(ServerTest, WhenTheLastHumanPlayerIsEliminatedTheMissionEnds) {
    MSetup().missiontype = MISSION_TYPE_MULTIPLAYER;
    dcbs_SetInMission(1);
    Live(1, TEAM_CONTROLLER_PLAYER);
    Live(2, TEAM_CONTROLLER_COMPUTER);
    Live(3, TEAM_CONTROLLER_COMPUTER);
    Hostile(1, 2);
    // The two computer teams are enemies as well, so once team 1 is out the mission can only end
    // for want of a human player, not because allies alone remain.
    Hostile(2, 3);
    Hostile(1, 3);
    Update();
    // Shows that nothing ends while the human still plays, so the popup counted below comes from
    // the elimination.
    EXPECT_EQ(missionend_GetData()->popupCount, 0);
    teammgr_EliminateTeam(1, 0);
    Update();
    EXPECT_EQ(missionend_GetData()->popupCount, 1);
    EXPECT_EQ(missionend_GetData()->lastTeam, 0) << "no winner";
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
}

TEST_F(ServerTest, TheRulesOnlyRunInMultiplayerGames) {
    MSetup().missiontype = MISSION_TYPE_STANDALONE;
    Live(1, TEAM_CONTROLLER_PLAYER);
    // A team with no objects at all would be eliminated in a multiplayer game; here it must stay.
    dcbs_RemoveAllDCBs();
    Update();
    EXPECT_EQ(Team(1)->eliminated, 0);
    EXPECT_EQ(missionend_GetData()->popupCount, 0);
}

TEST_F(ServerTest, FindOpenTeamTakesAnUnassignedPlayableTeam) {
    // The fixture leaves no team playable, and -1 reports that none is open.
    EXPECT_EQ(server_FindOpenTeam(0), -1);
    Playable(4);
    Playable(6);
    Team(4)->assigned = 1;
    // Team 4 is playable but already assigned, so the search passes over it.
    EXPECT_EQ(server_FindOpenTeam(0), 6);
    Team(4)->assigned = 0;
    EXPECT_EQ(server_FindOpenTeam(0), 4);
    // With argument 0 the lowest open team is returned; with 1 either open team may come back, so
    // both are accepted.
    int found = server_FindOpenTeam(1);
    EXPECT_TRUE(found == 4 || found == 6);
}

}  // namespace
