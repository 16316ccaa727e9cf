// The computer player: its lists and counts, the script hooks, the saved
// words, and its decisions on small fixtures with stream 1 set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/playeraiutil.h"
#include "game/play/playerexec.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/imports.h"
#include "shared/data/buildtree.h"
#include "shared/data/upgrade.h"
#include "support/objects_fixture.h"

namespace {
using namespace objtest;

std::vector<PlayerCommand> orders;
void Record(const PlayerCommand* c) { orders.push_back(*c); }

class PlayerAITest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        player_ClearCommands();
        playerai_StartMission();
        playerai_SetOrderTrace(Record);
        orders.clear();
        for (int t = 0; t < TEAM_COUNT; t++) {
            TeamRecord* r = teammgr_GetTeam(t);
            r->assigned = t != 0;
            r->eliminated = 0;
            r->unitCap = 100;
            r->unitCount = 0;
            r->plat = 5000;
        }
    }
    void TearDown() override {
        playerai_SetOrderTrace(nullptr);
        player_RemoveAllPlayers();
        player_ClearCommands();
        playerai_EndMission();
        dcbmap_Free();
        ObjectsTest::TearDown();
    }
    static PlayerAIData& AI(void) { return *playerai_GetData(); }
    static int FactionOf(int defID) { return Def(defID) ? Def(defID)->mega_faction : 0; }
    static int Reports(const char* text) { return Count(text); }
    // A free unit of the team (idle, no action).
    static DCB* Fighter(int team, float x, float y) {
        DCB* u = Make(kTroop, x, y, team);
        u->extra->command.kind = AIFUNC_NULL;
        u->extra->actionState = 0;
        return u;
    }
};

// ---------------------------------------------------------------------------
// Script hooks and the personality

TEST_F(PlayerAITest, ScriptHooks) {
    playerai_EndMission();  // the setters work without a mission
    const ObjDef* building = Def(kBuilding);
    ASSERT_NE(building, nullptr);
    int slot = building->buildPos & 0xFF;
    ASSERT_GT(slot, 0);
    // A unit the building trains, and a building of another faction's same slot number.
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    const ObjDef* unit = all[slot].unitList[0].def;
    ASSERT_NE(unit, nullptr);
    int other = -1;
    for (int f = 1; f <= 3 && other < 0; f++) {
        const ObjDef* b = all[f * 13 + slot % 13].building;
        if (b && f != slot / 13) other = b->id;
    }
    ASSERT_GT(other, 0);

    struct Case {
        const char* name;
        int team, def, value;
        int expectSlotValue;  // -1: nothing stored
        int outOfRange;
    } cases[] = {
        {"team 16", 16, kBuilding, 5, -1, 1},           {"team -1", -1, kBuilding, 5, -1, 1},
        {"the building itself", 3, kBuilding, 4, 4, 0}, {"a unit it trains", 3, unit->id, 2, 2, 0},
        {"another faction's slot", 3, other, 3, 3, 0},  {"an unknown definition", 3, 65000, 7, -1, 0},
        {"above 12 is cut", 3, kBuilding, 40, 12, 0},   {"below 0 is cut", 3, kBuilding, -3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(AI().teams[3].weights, 0, sizeof AI().teams[3].weights);
        ClearReports();
        playerai_SetBuildingWeight(c.team, c.def, c.value);
        EXPECT_EQ(Reports("out of range"), c.outOfRange);
        if (c.outOfRange) {
            EXPECT_EQ(Reports(("teamindex " + std::to_string(c.team) + " out of range").c_str()), 1);
        }
        EXPECT_EQ(AI().teams[3].weights[slot % 13], c.expectSlotValue < 0 ? 0 : c.expectSlotValue);
    }

    // Personality texts and the reset of the attack size.
    EXPECT_STREQ(playerai_GetPersonalityText(0x41), "Rusher, No Expansion");
    EXPECT_STREQ(playerai_GetPersonalityText(0), "");
    EXPECT_STREQ(playerai_GetPersonalityText(0x12), "Normal Attacker, Base Expander");
    AI().teams[4].personality = 0x41;
    AI().teams[4].attackSize = 9;
    playerai_SetPersonality(4, 0x41);
    EXPECT_EQ(AI().teams[4].personality, 0x41);
    EXPECT_EQ(AI().teams[4].attackSize, 0);
    ClearReports();
    playerai_SetPersonality(16, 1);
    EXPECT_EQ(Reports("teamindex 16 out of range"), 1);
    EXPECT_STREQ(playerai_GetCommandTypeText(3), "");
    EXPECT_STREQ(playerai_GetCommandText(nullptr), "");
    int dummy = 0;
    EXPECT_STREQ(playerai_GetCommandText(&dummy), "");
}

TEST_F(PlayerAITest, PreferenceThreeWeighsFourTwoOneThenNothing) {
    int faction = FactionOf(kBuilding);
    playerai_InitalizeTeamData(2, faction);
    int slot = Def(kBuilding)->buildPos & 0xFF;
    playerai_SetBuildingWeight(2, kBuilding, 3);
    int expected[] = {4, 2, 1, 0, 0};
    for (int have = 0; have < 5; have++) {
        AI().teams[2].buildings[slot].completed = have / 2;
        AI().teams[2].buildings[slot].unfinished = have - have / 2;
        EXPECT_EQ(playerai_SlotWeight(2, slot % 13), expected[have]) << have << " buildings";
    }
    playerai_SetBuildingWeight(2, kBuilding, 0);
    AI().teams[2].buildings[slot] = {};
    EXPECT_EQ(playerai_SlotWeight(2, slot % 13), 0);
}

TEST_F(PlayerAITest, TeamSetUpDrawsThePersonalityFromStreamOne) {
    bool seenAttack[3] = {}, seenExpansion[2] = {};
    for (uint32_t seed = 1; seed < 60; seed++) {
        rand_Seed(1, seed);
        int r1 = rand_WholeNumber(1, 7), r2 = rand_WholeNumber(1, 3);
        int attack = r1 <= 1 ? 0x1 : r1 <= 4 ? 0x2 : 0x4;
        int expansion = r2 == 0 ? 0x10 : 0x20;
        seenAttack[attack == 1 ? 0 : attack == 2 ? 1 : 2] = true;
        seenExpansion[expansion == 0x10 ? 0 : 1] = true;
        rand_Seed(1, seed);
        playerai_InitalizeTeamData(5, 1);
        ASSERT_EQ(AI().teams[5].personality, attack | expansion) << "seed " << seed;
    }
    for (bool s : seenAttack) EXPECT_TRUE(s);
    for (bool s : seenExpansion) EXPECT_TRUE(s);
    // The five definitions of faction 1, all weights 1.
    const PlayerAITeam& t = AI().teams[5];
    EXPECT_EQ(t.faction, 1);
    for (int w : t.weights) EXPECT_EQ(w, 1);
    const int defs[] = {t.harvesterDef, t.reviverDef, t.mainBaseDef, t.towerDef, t.forwardBaseDef};
    for (int d : defs)
        if (d) {
            EXPECT_EQ(FactionOf(d), 1) << d;
        }
    EXPECT_NE(t.harvesterDef, 0);
    EXPECT_NE(t.mainBaseDef, 0);
    playerai_ResetTeamData(5);
    EXPECT_EQ(AI().teams[5].faction, 0);
    EXPECT_EQ(AI().teams[5].personality, 0);
    EXPECT_EQ(AI().teams[5].weights[0], 0);
}

TEST_F(PlayerAITest, PersonalityZeroDrawsSixToElevenAndAttacksAMineOneTimeInThree) {
    AI().teams[2].faction = 1;
    for (uint32_t seed = 1; seed < 40; seed++) {
        rand_Seed(1, seed);
        AI().teams[2].personality = 0;
        AI().teams[2].attackSize = 0;
        playerai_Attack(2);  // no free fighters: only the size is drawn
        EXPECT_GE(AI().teams[2].attackSize, 6);
        EXPECT_LE(AI().teams[2].attackSize, 11);
    }
    for (int bits : {0x2, 0x4}) {
        rand_Seed(1, 3);
        AI().teams[2].personality = bits;
        AI().teams[2].attackSize = 0;
        playerai_Attack(2);
        int low = bits == 2 ? 12 : 18;
        EXPECT_GE(AI().teams[2].attackSize, low);
        EXPECT_LE(AI().teams[2].attackSize, low + 5);
    }
}

TEST_F(PlayerAITest, SavedWordsComeBackAndBadValuesReadSound) {
    AI().teams[3].attackTarget = 5;
    AI().teams[3].attackSize = 14;
    AI().teams[3].personality = 0x22;
    for (int w = 0; w < 13; w++) AI().teams[3].weights[w] = w % 4;
    uint32_t words[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS];
    playerai_GetSaveWords(words);
    playerai_StartMission();
    playerai_SetSaveWords(words);
    uint32_t again[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS];
    playerai_GetSaveWords(again);
    EXPECT_EQ(memcmp(words, again, sizeof words), 0);
    EXPECT_EQ(AI().teams[3].attackTarget, 5);
    EXPECT_EQ(AI().teams[3].personality, 0x22);

    words[3][0] = 16;
    words[4][0] = (uint32_t)-2;
    words[3][1] = (uint32_t)-7;
    words[3][3] = 40;
    words[3][4] = (uint32_t)-1;
    playerai_SetSaveWords(words);
    EXPECT_EQ(AI().teams[3].attackTarget, 0);
    EXPECT_EQ(AI().teams[4].attackTarget, 0);
    EXPECT_EQ(AI().teams[3].attackSize, 0);
    EXPECT_EQ(AI().teams[3].weights[0], 12);
    EXPECT_EQ(AI().teams[3].weights[1], 0);
}

// A loaded game: the set-up gave every team to people or to nobody; the
// teams the saved words name as the computer's come back to it.
TEST_F(PlayerAITest, ALoadedGamesComputerTeamsAreTheComputersAgain) {
    int faction = FactionOf(kHeadquarters);
    int factions[TEAM_COUNT];
    for (int t = 0; t < TEAM_COUNT; t++) factions[t] = teammgr_GetTeam(t)->megaFaction;
    for (int t : {2, 3, 4, 5}) teammgr_GetTeam(t)->megaFaction = faction;
    teammgr_GetTeam(2)->controller = TEAM_CONTROLLER_COMPUTER;
    int computer = AddPlayer("Computer 2", 2, 1, 0);
    ASSERT_GT(computer, 0);
    AI().teams[2].personality = 0x41;
    AI().teams[2].attackSize = 9;
    uint32_t words[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS];
    playerai_GetSaveWords(words);
    EXPECT_EQ(words[2][2] >> PLAYERAI_PLAYER_SHIFT, 1u) << "difficulty 0, saved as 1";
    EXPECT_EQ(words[3][2] >> PLAYERAI_PLAYER_SHIFT, 0u);
    words[4][2] |= 3u << PLAYERAI_PLAYER_SHIFT;  // a computer team since eliminated
    words[5][2] |= 2u << PLAYERAI_PLAYER_SHIFT;  // a map's computer team the set-up gave back at 1

    // The new mission's set-up: team 2 a person's, team 3 a person's, team
    // 5 the computer's already.
    player_RemoveAllPlayers();
    playerai_StartMission();
    for (int t : {2, 3}) {
        teammgr_GetTeam(t)->controller = TEAM_CONTROLLER_PLAYER;
        AddPlayer("Person", t, 2, 0);
    }
    teammgr_GetTeam(4)->eliminated = 1;
    teammgr_GetTeam(5)->controller = TEAM_CONTROLLER_COMPUTER;
    AddPlayer("Computer 5", 5, 1, 1);
    int personality5 = AI().teams[5].personality;
    words[5][2] = (words[5][2] & ~PLAYERAI_PERSONALITY_MASK) | (uint32_t)personality5;
    playerai_ResumeSavedGame(words);

    const PlayerSlot* s2 = player_GetSlot(player_FindSlotOfTeam(2));
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->kind, 1);
    EXPECT_EQ(s2->difficulty, 0);
    EXPECT_EQ(teammgr_GetTeam(2)->controller, TEAM_CONTROLLER_COMPUTER);
    EXPECT_EQ(AI().teams[2].faction, faction);
    EXPECT_EQ(AI().teams[2].personality, 0x41);
    EXPECT_EQ(AI().teams[2].attackSize, 9);
    EXPECT_EQ(player_GetSlot(player_FindSlotOfTeam(3))->kind, 2);
    EXPECT_EQ(teammgr_GetTeam(3)->controller, TEAM_CONTROLLER_PLAYER);
    EXPECT_EQ(player_FindSlotOfTeam(4), -1);
    EXPECT_EQ(player_GetSlot(player_FindSlotOfTeam(5))->kind, 1);
    EXPECT_EQ(AI().teams[5].personality, personality5);

    // Saved again: the same words.
    uint32_t again[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS];
    playerai_GetSaveWords(again);
    for (int t : {2, 3, 5}) EXPECT_EQ(memcmp(words[t], again[t], sizeof again[t]), 0) << t;
    teammgr_GetTeam(4)->eliminated = 0;
    for (int t = 0; t < TEAM_COUNT; t++) teammgr_GetTeam(t)->megaFaction = factions[t];
}

// ---------------------------------------------------------------------------
// Lists and counts

TEST_F(PlayerAITest, WithoutAMissionOperationsWarnAndDoNothing) {
    playerai_EndMission();
    ClearReports();
    playerai_BuildUnitLists();
    EXPECT_EQ(playerai_BuildRandomUnit(2, 1000), 0);
    EXPECT_EQ(Reports("playerai function called without being initalized first"), 2);
}

TEST_F(PlayerAITest, SixtyFiveMinesListSixtyFourAndReportOnce) {
    ClearReports();  // the registry lists each mine as it is made
    for (int i = 0; i < 65; i++)
        ASSERT_NE(Make(OBJDEF_ID_PLAT_MINE, 4.5f + (i % 13) * 8, 4.5f + (i / 13) * 8, 0), nullptr);
    playerai_RefreshLists();
    playerai_RefreshLists();
    EXPECT_EQ(AI().mineCount, 64);
    EXPECT_EQ(Reports("Mine list blown"), 1);
}

TEST_F(PlayerAITest, MineOwnersFollowTheUnitsNearby) {
    ASSERT_TRUE(dcbmap_Init(64, 64));
    DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 20.5f, 20.5f, 0);
    ASSERT_NE(mine, nullptr);
    mine->extra->carriedResource = 500;
    DCB* a = Fighter(2, 25.5f, 25.5f);
    DCB* b = Fighter(4, 15.5f, 18.5f);
    dcbmap_MarkCell(25, 25, a, DCBMAP_MARK);
    dcbmap_MarkCell(15, 18, b, DCBMAP_MARK);
    playerai_UpdateCounts();
    ASSERT_EQ(AI().mineCount, 1);
    EXPECT_EQ(AI().mineOwner[0], 4);  // the highest team with an object there
    // An empty mine keeps its owner whoever comes.
    mine->extra->carriedResource = 0;
    dcbmap_MarkCell(15, 18, b, 0);
    playerai_UpdateCounts();
    EXPECT_EQ(AI().mineOwner[0], 4);
    // A mine with no object within 10 cells has none.
    mine->extra->carriedResource = 500;
    dcbmap_MarkCell(25, 25, a, 0);
    DCB* far = Fighter(2, 40.5f, 40.5f);
    dcbmap_MarkCell(40, 40, far, DCBMAP_MARK);
    playerai_UpdateCounts();
    EXPECT_EQ(AI().mineOwner[0], -1);
    dcbmap_MarkCell(40, 40, far, 0);
}

TEST_F(PlayerAITest, ANewMissionRebuildsItsListsFromItsObjectsAlone) {
    Make(kHeadquarters, 30.5f, 30.5f, 2);
    Fighter(2, 10.5f, 10.5f);
    playerai_RefreshLists();
    EXPECT_EQ(AI().unitCount[2], 1);
    EXPECT_EQ(AI().bases[2].count, 1);
    AI().bases[2].entries[0].towersWanted = 3;
    dcbs_RemoveAllDCBs();
    playerai_StartMission();
    EXPECT_EQ(AI().unitCount[2], 0);
    EXPECT_EQ(AI().bases[2].count, 0);
    Fighter(3, 12.5f, 12.5f);
    playerai_RefreshLists();
    EXPECT_EQ(AI().unitCount[2], 0);
    EXPECT_EQ(AI().unitCount[3], 1);
    EXPECT_EQ(AI().bases[2].count, 0);
}

// Once built, the lists follow the registry's notices: an object joins its
// team's list in slot order as it is made, leaves it as it is removed, and
// moves with a change of side, with no rebuild between.
TEST_F(PlayerAITest, TheRegistryKeepsTheListsInSlotOrder) {
    DCB* a = Fighter(2, 10.5f, 10.5f);
    DCB* b = Fighter(2, 12.5f, 10.5f);
    DCB* c = Fighter(2, 14.5f, 10.5f);
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    playerai_RefreshLists();
    ASSERT_EQ(AI().unitCount[2], 3);
    auto units = [](int team) {
        return std::vector<int32_t>(AI().units[team], AI().units[team] + AI().unitCount[team]);
    };
    dcbs_RemoveDCB(b);
    EXPECT_EQ(units(2), (std::vector<int32_t>{a->id, c->id}));
    // The next unit takes the freed slot, between a and c, as a walk of the objects would list it.
    DCB* d = Fighter(2, 16.5f, 10.5f);
    ASSERT_EQ(d, b);
    EXPECT_EQ(units(2), (std::vector<int32_t>{a->id, d->id, c->id}));
    dcb_SetTeam(c, 3);
    EXPECT_EQ(units(2), (std::vector<int32_t>{a->id, d->id}));
    EXPECT_EQ(units(3), (std::vector<int32_t>{c->id}));
    ASSERT_EQ(AI().bases[2].count, 1);
    dcb_SetTeam(hq, 4);
    EXPECT_EQ(AI().bases[2].count, 0);
    EXPECT_EQ(AI().buildingCount[2], 0);
    ASSERT_EQ(AI().bases[4].count, 1);
    EXPECT_EQ(AI().bases[4].entries[0].building, hq->id);
    DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 50.5f, 50.5f, 0);
    ASSERT_EQ(AI().mineCount, 1);
    EXPECT_EQ(AI().mineOwner[0], -1);
    dcbs_RemoveDCB(mine);
    EXPECT_EQ(AI().mineCount, 0);
    // What the notices kept is what a rebuild from the objects gives.
    std::vector<int32_t> kept2 = units(2), kept3 = units(3);
    AI().listsBuilt = 0;
    playerai_RefreshLists();
    EXPECT_EQ(units(2), kept2);
    EXPECT_EQ(units(3), kept3);
}

TEST_F(PlayerAITest, TheHundredAndTwentyNinthNeutralGroupStaysWithoutANumber) {
    teammgr_GetTeam(0)->controller = TEAM_CONTROLLER_NONE;
    // Units far apart with no neighbour lists: each leads a group of its own.
    std::vector<DCB*> units;
    for (int i = 0; i < 129; i++) units.push_back(Fighter(0, 2.5f + (i % 16) * 6, 2.5f + (i / 16) * 6));
    ClearReports();
    playerai_UpdateCounts();
    playerai_UpdateCounts();
    EXPECT_EQ(AI().groupCount, PLAYERAI_GROUPS);
    EXPECT_EQ(Count("Neutral group list blown"), 1);
    int numbered = 0;
    for (DCB* u : units) numbered += playeraiutil_GroupOf(u) != 0;
    EXPECT_EQ(numbered, PLAYERAI_GROUPS);
    EXPECT_EQ(playeraiutil_GroupOf(units.back()), 0);
    EXPECT_EQ(AI().groupLeaders[0], units[0]->id);
}

TEST_F(PlayerAITest, AComputerTeamsNewUnitsGetTheirSpecialsSwitchedOnAsTheyAreMade) {
    teammgr_GetTeam(2)->controller = TEAM_CONTROLLER_COMPUTER;
    teammgr_GetTeam(3)->controller = TEAM_CONTROLLER_PLAYER;
    struct Case {
        const char* what;
        int team;
        int loading;
        uint32_t specials;
    } cases[] = {
        {"a computer team's unit made in the mission", 2, 0, 0xFu},
        {"a player's unit", 3, 0, 0u},
        {"a computer team's unit made while the map loads", 2, 1, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dcbs_SetLoading(c.loading);
        DCB* u = Make(kTroop, 10.5f + 4.0f * (float)c.team, 10.5f, c.team);
        dcbs_SetLoading(0);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->flags & 0xFu, c.specials);
    }
    // Once, as the unit is made: the turns that follow leave a script's
    // choice alone, and the map's units keep what the map gave them.
    DCB* later = Make(kTroop, 30.5f, 10.5f, 2);
    later->flags &= ~0xFu;
    playerai_RefreshLists();
    playerai_UpdateCounts();
    EXPECT_EQ(later->flags & 0xFu, 0u);
    EXPECT_EQ(AI().unitCount[2], 3);
}

TEST_F(PlayerAITest, CountsSeeFreeFightersHarvestersAndBuildings) {
    AI().teams[2].faction = FactionOf(kHeadquarters);
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    for (int i = 0; i < 3; i++) Fighter(2, 10.5f + i, 10.5f);
    DCB* busy = Fighter(2, 14.5f, 10.5f);
    busy->extra->command.kind = AIFUNC_MOVETO;
    DCB* stuck = Fighter(2, 15.5f, 10.5f);
    stuck->extra->command.kind = AIFUNC_ADVANCE;
    stuck->extra->repathCounter = 11;
    playerai_UpdateCounts();
    EXPECT_EQ(AI().teams[2].freeFighters, 4);
    int slot = Def(kHeadquarters)->buildPos & 0xFF;
    EXPECT_EQ(AI().teams[2].buildings[slot].completed, 1);
    EXPECT_EQ(AI().teams[2].factionBits, 1 << (slot / 13));
}

TEST_F(PlayerAITest, AFactionWithoutATowerStillPlays) {
    playerai_InitalizeTeamData(6, 4);  // no definitions of faction 4 in the demo data
    EXPECT_EQ(AI().teams[6].towerDef, 0);
    Make(kHeadquarters, 30.5f, 30.5f, 6);
    playerai_UpdateCounts();
    ClearReports();
    EXPECT_EQ(playerai_CheckBaseDefenses(6, 5000), 0);
    // The other tasks still run (the base it owns may research).
    EXPECT_LE(playerai_RunTasks(6, 0x3E, 5000), 5000);
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// ---------------------------------------------------------------------------
// Decisions

TEST_F(PlayerAITest, TwentyFreeFightersAttackWithFourteenInTwelveAndTwo) {
    AI().teams[2].faction = 1;
    AI().teams[2].personality = PLAYERAI_NORMAL_ATTACKER;
    Make(kHeadquarters, 50.5f, 50.5f, 3);
    teammgr_GetTeam(3)->buildingCount = 1;
    teammgr_SetRelation(2, 3, 0);
    AddPlayer("two", 2, 1, 2);
    AddPlayer("three", 3, 2, 0);
    for (int i = 0; i < 20; i++) Fighter(2, 5.5f + i, 5.5f);
    playerai_UpdateCounts();
    ASSERT_EQ(AI().teams[2].freeFighters, 20);
    AI().teams[2].attackSize = 14;  // as drawn
    playerai_Attack(2);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].kind, PLAYER_CMD_ADVANCE);
    EXPECT_EQ(orders[0].count, 12);
    EXPECT_EQ(orders[1].count, 2);
    EXPECT_EQ(orders[0].x, 50);
    EXPECT_EQ(orders[0].y, 50);
    EXPECT_EQ(AI().teams[2].attackTarget, 3);
    EXPECT_EQ(AI().teams[2].attackSize, 0);
}

TEST_F(PlayerAITest, AlliesTargetsComeFirstAndATargetWithoutBuildingsIsReplaced) {
    AI().teams[2].faction = 1;
    AddPlayer("two", 2, 1, 2);
    AddPlayer("three", 3, 1, 2);
    AddPlayer("four", 4, 2, 0);
    AddPlayer("five", 5, 2, 0);
    teammgr_SetRelation(2, 3, 2);
    teammgr_SetRelation(2, 4, 0);
    teammgr_SetRelation(2, 5, 0);
    for (int t : {4, 5}) {
        Make(kHeadquarters, 20.5f + 15 * t, 50.5f, t);
        teammgr_GetTeam(t)->buildingCount = 1;
    }
    AI().teams[3].attackTarget = 5;
    for (int i = 0; i < 8; i++) Fighter(2, 5.5f + i, 5.5f);
    playerai_UpdateCounts();
    for (uint32_t seed = 1; seed < 10; seed++) {
        rand_Seed(1, seed);
        AI().teams[2].attackTarget = 0;
        AI().teams[2].attackSize = 100;  // nothing is sent: only the target is kept
        playerai_Attack(2);
        AI().teams[2].attackSize = 1;
        playerai_Attack(2);
        EXPECT_EQ(AI().teams[2].attackTarget, 5) << seed;
    }
    // Team 5 loses its buildings: the next attack picks anew.
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [](DCB* b) {
        if (b->extra->team == 5) dcbs_RemoveDCB(b);
    });
    teammgr_GetTeam(5)->buildingCount = 0;
    AI().teams[3].attackTarget = 0;
    playerai_UpdateCounts();
    AI().teams[2].attackTarget = 5;
    AI().teams[2].attackSize = 1;
    orders.clear();
    playerai_Attack(2);
    EXPECT_EQ(AI().teams[2].attackTarget, 4);
    EXPECT_TRUE(orders.empty());
}

// An attack size above the army the team can field was never reached: once
// no building of the team has a fighter it may still order, it attacks with
// the free fighters it has, if they are at least the smallest attack (6).
TEST_F(PlayerAITest, ATeamWhoseArmyCannotGrowAttacksWithWhatItHas) {
    playerai_InitalizeTeamData(2, FactionOf(kHeadquarters));
    PlayerAITeam& t = AI().teams[2];
    t.personality = PLAYERAI_SQUATTER;
    AddPlayer("two", 2, 1, 2);
    AddPlayer("three", 3, 2, 0);
    teammgr_SetRelation(2, 3, 0);
    Make(kHeadquarters, 80.5f, 80.5f, 3);
    teammgr_GetTeam(3)->buildingCount = 1;
    DCB* garrison = Make(kBuilding, 30.5f, 50.5f, 2);
    garrison->flags &= ~DCBF_CONSTRUCTING;
    std::vector<DCB*> fighters;
    for (int i = 0; i < 8; i++) fighters.push_back(Fighter(2, 5.5f + i, 5.5f));
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    int slot = garrison->def->buildPos & 0xFF;
    int fighterKinds = 0;
    auto count = [&](int alive) {
        playerai_UpdateCounts();
        for (int k = 0; k < all[slot].unitCount; k++) {
            const ObjDef* d = all[slot].unitList[k].def;
            if (!d || d->id == t.harvesterDef || d->id == t.reviverDef) continue;
            t.units[slot * 3 + k].available = 1;
            t.units[slot * 3 + k].alive = alive;
            fighterKinds++;
        }
    };
    struct Case {
        int alive;  // of each fighter kind the garrison makes
        int free;   // fighters left idle
        size_t sent;
    } cases[] = {{9, 8, 0}, {10, 8, 8}, {10, 5, 0}};
    for (const Case& c : cases) {
        for (int i = 0; i < 8; i++) fighters[i]->extra->command.kind = i < c.free ? AIFUNC_NULL : AIFUNC_DEFEND;
        count(c.alive);
        ASSERT_GT(fighterKinds, 0);
        ASSERT_EQ(t.freeFighters, c.free);
        orders.clear();
        t.attackTarget = 0;
        t.attackSize = 20;  // as drawn for a Squatter
        playerai_Attack(2);
        size_t sent = 0;
        for (const PlayerCommand& o : orders) sent += (size_t)o.count;
        EXPECT_EQ(sent, c.sent) << c.alive << " " << c.free;
        EXPECT_EQ(t.attackSize, c.sent ? 0 : 20) << c.alive << " " << c.free;
    }
    // Without a finished building that makes fighters the army is yet to
    // grow (as at the start): the team waits.
    garrison->flags |= DCBF_CONSTRUCTING;
    for (DCB* f : fighters) f->extra->command.kind = AIFUNC_NULL;
    count(10);
    orders.clear();
    t.attackSize = 20;
    playerai_Attack(2);
    EXPECT_TRUE(orders.empty());
    // Once every mine is worked out only the team's own plat can pay: with
    // none, the army cannot grow and goes with what it has; while a mine has
    // plat left the team waits for the fighters that plat will buy.
    garrison->flags &= ~DCBF_CONSTRUCTING;
    DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 50.5f, 50.5f, 0);
    ASSERT_NE(mine, nullptr);
    teammgr_GetTeam(2)->plat = 0;
    for (int left : {500, 0}) {
        mine->extra->carriedResource = left;
        count(9);
        orders.clear();
        t.attackTarget = 0;
        t.attackSize = 20;
        playerai_Attack(2);
        size_t sent = 0;
        for (const PlayerCommand& o : orders) sent += (size_t)o.count;
        EXPECT_EQ(sent, left ? 0u : 8u) << "plat left in the mine: " << left;
    }
}

// Once no hostile team has a building, the units that keep one in the game
// are hunted: the attack goes to a live one's cell. A team whose last unit
// lies dying is no target.
TEST_F(PlayerAITest, AHostileTeamWithUnitsAndNoBuildingsIsHunted) {
    AI().teams[2].faction = 1;
    AddPlayer("two", 2, 1, 2);
    AddPlayer("three", 3, 2, 0);
    teammgr_SetRelation(2, 3, 0);
    teammgr_GetTeam(3)->buildingCount = 0;
    DCB* last = Make(kTroop, 60.5f, 44.5f, 3);
    for (int i = 0; i < 8; i++) Fighter(2, 5.5f + i, 5.5f);
    playerai_UpdateCounts();
    playerai_RefreshLists();
    AI().teams[2].attackSize = 8;
    playerai_Attack(2);
    EXPECT_EQ(AI().teams[2].attackTarget, 3);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].kind, PLAYER_CMD_ADVANCE);
    EXPECT_EQ(orders[0].count, 8);
    EXPECT_EQ(orders[0].x, 60);
    EXPECT_EQ(orders[0].y, 44);

    // Its last unit lies dying: nobody to attack, nothing sent.
    last->flags |= DCBF_DYING;
    orders.clear();
    AI().teams[2].attackTarget = 0;
    AI().teams[2].attackSize = 8;
    playerai_Attack(2);
    EXPECT_EQ(AI().teams[2].attackTarget, 0);
    EXPECT_TRUE(orders.empty());
}

TEST_F(PlayerAITest, AtTheUnitCapNoUnitIsOrderedAndQueuedUnitsAreRefunded) {
    int faction = FactionOf(kHeadquarters);
    playerai_InitalizeTeamData(2, faction);
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    TeamRecord* team = teammgr_GetTeam(2);
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    int slot = Def(kHeadquarters)->buildPos & 0xFF;
    const ObjDef* unit = all[slot].unitList[0].def;
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(dcb_AddToBuildQueue(hq, unit->id, 0, 0));
    ASSERT_TRUE(dcb_AddToBuildQueue(hq, unit->id, 0, 0));
    team->unitCap = 5;
    team->unitCount = 5;
    playerai_UpdateCounts();
    EXPECT_EQ(playerai_BuildRandomUnit(2, 5000), 0);
    EXPECT_EQ(playerai_CheckHarvesters(2, 5000),
              AI().teams[2].harvesterDef ? Def(AI().teams[2].harvesterDef)->cost : 0);
    EXPECT_TRUE(orders.empty());
    int plat = team->plat;
    int refund = playerai_ManageBuildQueues(2);
    EXPECT_EQ(refund, 2 * unit->cost);
    EXPECT_EQ(dcbs_GetBuildQueueCount(hq), 0);
    EXPECT_EQ(team->plat, plat + refund);
    // Below the cap nothing is removed.
    ASSERT_TRUE(dcb_AddToBuildQueue(hq, unit->id, 0, 0));
    team->unitCount = 1;
    EXPECT_EQ(playerai_ManageBuildQueues(2), 0);
    EXPECT_EQ(dcbs_GetBuildQueueCount(hq), 1);
}

// A draw of 0 once ended on the first producer even when it had nothing to
// order (weight 0): no unit was ordered at all.
TEST_F(PlayerAITest, AProducerWithNothingToOrderIsNeverChosen) {
    playerai_InitalizeTeamData(2, FactionOf(kHeadquarters));
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    DCB* garrison = Make(kBuilding, 50.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    garrison->flags &= ~DCBF_CONSTRUCTING;
    playerai_UpdateCounts();
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    PlayerAITeam& t = AI().teams[2];
    for (const DCB* b : {hq, garrison}) {
        int slot = b->def->buildPos & 0xFF;
        for (int k = 0; k < all[slot].unitCount; k++) {
            t.units[slot * 3 + k].available = 1;
            // The headquarters' units are at their limit of 10: it weighs 0.
            t.units[slot * 3 + k].alive = b == hq ? 10 : 0;
        }
    }
    int garrisonUnits = 0;
    int gslot = garrison->def->buildPos & 0xFF;
    for (int k = 0; k < all[gslot].unitCount; k++) {
        const ObjDef* d = all[gslot].unitList[k].def;
        garrisonUnits += d && d->id != t.harvesterDef && d->id != t.reviverDef;
    }
    ASSERT_GT(garrisonUnits, 0);
    // A seed whose first draw over the one weighing producer (63) is 0.
    uint32_t seed = 1;
    for (; seed < 10000; seed++) {
        rand_Seed(1, seed);
        if (rand_WholeNumber(1, 63) == 0) break;
    }
    rand_Seed(1, seed);
    EXPECT_GT(playerai_BuildRandomUnit(2, 100000), 0);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].ids[0], garrison->id);
}

// A main base that makes only the harvester and the reviver has nothing the
// random choice may order: it once weighed as much as a barracks, was drawn
// on many turns, and those turns ordered nothing.
TEST_F(PlayerAITest, AProducerOfOnlyHarvestersAndRevivingUnitsIsNeverChosen) {
    playerai_InitalizeTeamData(2, FactionOf(kHeadquarters));
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    DCB* garrison = Make(kBuilding, 50.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    garrison->flags &= ~DCBF_CONSTRUCTING;
    playerai_UpdateCounts();
    const BuildTreeSlot* all = buildtree_GetFactionSlots(0);
    PlayerAITeam& t = AI().teams[2];
    int hqUnits = 0;
    for (const DCB* b : {hq, garrison}) {
        int slot = b->def->buildPos & 0xFF;
        for (int k = 0; k < all[slot].unitCount; k++) {
            const ObjDef* d = all[slot].unitList[k].def;
            t.units[slot * 3 + k].available = 1;
            if (b == hq && d) {
                ASSERT_TRUE(d->id == t.harvesterDef || d->id == t.reviverDef) << d->id;
                hqUnits++;
            }
        }
    }
    ASSERT_GT(hqUnits, 0);
    for (uint32_t seed = 1; seed <= 40; seed++) {
        orders.clear();
        rand_Seed(1, seed);
        EXPECT_GT(playerai_BuildRandomUnit(2, 100000), 0) << seed;
        ASSERT_EQ(orders.size(), 1u) << seed;
        EXPECT_EQ(orders[0].ids[0], garrison->id) << seed;
    }
}

TEST_F(PlayerAITest, HarvestersGoToAnOwnedMineAndDamagedBuildingsAreRepaired) {
    playerai_InitalizeTeamData(2, FactionOf(kHeadquarters));
    const PlayerAITeam& t = AI().teams[2];
    ASSERT_NE(t.harvesterDef, 0);
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 40.5f, 40.5f, 0);
    mine->extra->carriedResource = 1000;
    DCB* h1 = Make(t.harvesterDef, 20.5f, 20.5f, 2);
    DCB* h2 = Make(t.harvesterDef, 22.5f, 20.5f, 2);
    for (DCB* h : {h1, h2}) {
        h->extra->command.kind = AIFUNC_NULL;
        h->extra->actionState = 0;
    }
    playerai_UpdateCounts();
    ASSERT_EQ(AI().teams[2].freeHarvesters, 2);
    // Nobody near the mine: it is no one's, and nobody is sent.
    playerai_Harvest(2);
    EXPECT_TRUE(orders.empty());
    AI().mineOwner[0] = 2;
    playerai_Harvest(2);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].kind, PLAYER_CMD_HARVEST);
    EXPECT_EQ(orders[0].count, 2);
    EXPECT_EQ(orders[0].target, mine->id);

    orders.clear();
    hq->extra->hitPoints = dcbs_GetMaxHitPoints(hq) - 10;
    playerai_Repair(2);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].kind, PLAYER_CMD_REPAIRBUILDING);
    EXPECT_EQ(orders[0].ids[0], hq->id);
    orders.clear();
    hq->flags |= DCBF_REPAIRING;  // already being repaired
    playerai_Repair(2);
    EXPECT_TRUE(orders.empty());
}

TEST_F(PlayerAITest, ABudgetBelow250ResearchesNothing) {
    playerai_InitalizeTeamData(2, FactionOf(kHeadquarters));
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    playerai_UpdateCounts();
    EXPECT_EQ(playerai_BuildUpgrade(2, 249), 0);
    EXPECT_TRUE(orders.empty());
}

// A building's own upgrade (it raises the researching building's rank) is
// not kept by the team record: the research's end tells the computer, which
// then never orders it again, and a saved game brings the mark back.
TEST_F(PlayerAITest, ABuildingUpgradeIsResearchedOnceAndSavedGamesKeepItsMark) {
    int faction = FactionOf(kHeadquarters);
    playerai_InitalizeTeamData(2, faction);
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    const BuildTreeSlot& slot = buildtree_GetFactionSlots(0)[Def(kHeadquarters)->buildPos & 0xFF];
    const Upgrade* walls = nullptr;
    for (const auto& column : slot.upgradeColumns)
        for (const auto& level : column)
            if (level.upgrade && upgrade_UpgradesBuilding(level.upgrade)) walls = level.upgrade;
    ASSERT_NE(walls, nullptr);
    int rank = hq->extra->rank;
    std::vector<int> researched;
    ClearReports();
    // Every upgrade turn orders one research, which the building finishes.
    for (int turn = 0; turn < 6; turn++) {
        playerai_UpdateCounts();
        orders.clear();
        if (playerai_BuildUpgrade(2, 5000) == 0) break;
        ASSERT_EQ(orders.size(), 1u);
        researched.push_back(orders[0].value);
        ASSERT_EQ(dcb_AddToBuildQueue(hq, 0, orders[0].value, 0), 1);
        hq->flags |= DCBF_PRODUCING;
        for (int f = 0; f < 10000 && dcbs_GetBuildQueueCount(hq) > 0; f++) dcbs_UpdateProduction(hq);
        ASSERT_EQ(dcbs_GetBuildQueueCount(hq), 0);
    }
    EXPECT_EQ(std::count(researched.begin(), researched.end(), walls->id), 1);
    for (int id : researched) EXPECT_EQ(std::count(researched.begin(), researched.end(), id), 1) << id;
    EXPECT_EQ(hq->extra->rank, rank + 1);
    EXPECT_EQ(Reports("Illegal rank"), 0);

    // Saved, then loaded into a new mission: the personality and the mark come back.
    uint32_t words[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS];
    playerai_GetSaveWords(words);
    int personality = AI().teams[2].personality;
    struct Case {
        const char* what;
        uint32_t keep;  // the bits of the personality word the file holds
        int orderedAgain;
    } cases[] = {
        {"a saved game with the marks", 0xFFFFFFFFu, 0},
        {"a file from before the marks", PLAYERAI_PERSONALITY_MASK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t file[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS];
        memcpy(file, words, sizeof file);
        file[2][2] &= c.keep;
        playerai_StartMission();
        playerai_InitalizeTeamData(2, faction);
        playerai_SetSaveWords(file);
        EXPECT_EQ(AI().teams[2].personality, personality);
        playerai_UpdateCounts();
        orders.clear();
        playerai_BuildUpgrade(2, 5000);
        bool again = orders.size() == 1 && orders[0].value == walls->id;
        EXPECT_EQ(again, c.orderedAgain == 1);
        if (!c.orderedAgain) {
            EXPECT_TRUE(orders.empty());
        }
    }
}

TEST_F(PlayerAITest, ABaseWantingThreeTowersGetsAFourthThenALevelOneTowerIsUpgraded) {
    int faction = FactionOf(kHeadquarters);
    playerai_InitalizeTeamData(2, faction);
    const PlayerAITeam& t = AI().teams[2];
    ASSERT_NE(t.towerDef, 0);
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    for (int i = 0; i < 3; i++) {
        DCB* tower = Make(t.towerDef, 24.5f + 4 * i, 40.5f, 2);
        tower->flags &= ~DCBF_CONSTRUCTING;
        tower->extra->level = 1;
    }
    playerai_UpdateCounts();
    int towerSlot = Def(t.towerDef)->buildPos & 0xFF;
    AI().teams[2].buildings[towerSlot].available = 1;  // whatever the tower needs
    ASSERT_EQ(AI().bases[2].count, 1);
    AI().bases[2].entries[0].towersWanted = 3;
    int cost = Def(t.towerDef)->cost;
    EXPECT_EQ(playerai_CheckBaseDefenses(2, 5000), cost);
    EXPECT_EQ(AI().bases[2].entries[0].towersCounted, 3);
    // A fourth stands: the next check upgrades one of the level-1 towers.
    DCB* fourth = Make(t.towerDef, 36.5f, 40.5f, 2);
    fourth->flags &= ~DCBF_CONSTRUCTING;
    fourth->extra->level = 1;
    playerai_RefreshLists();
    orders.clear();
    const Upgrade* u = buildtree_GetFactionSlots(0)[towerSlot].upgradeColumns[0][0].upgrade;
    int spent = playerai_CheckBaseDefenses(2, 5000);
    if (u) {
        EXPECT_EQ(spent, u->researchCost);
        ASSERT_EQ(orders.size(), 1u);
        EXPECT_EQ(orders[0].kind, PLAYER_CMD_UPGRADE);
        EXPECT_EQ(orders[0].value, u->id);
    } else {
        EXPECT_EQ(spent, 0);
    }
    // Too small a budget for a tower stops with nothing.
    AI().bases[2].entries[0].towersWanted = 9;
    EXPECT_EQ(playerai_CheckBaseDefenses(2, cost - 1), 0);
}

TEST_F(PlayerAITest, ASlotOfWeightZeroIsNeverBuilt) {
    int faction = FactionOf(kHeadquarters);
    playerai_InitalizeTeamData(2, faction);
    DCB* hq = Make(kHeadquarters, 30.5f, 30.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    playerai_UpdateCounts();
    for (int s = 0; s < 13; s++) AI().teams[2].buildings[faction * 13 + s].available = 1;
    const BuildTreeSlot* own = buildtree_GetFactionSlots(faction);
    int kept = -1;
    for (int s = 0; s < 13; s++) {
        if (own[s].building && playerai_SlotWeight(2, s) > 0 && kept < 0)
            kept = s;
        else
            AI().teams[2].weights[s] = 0;
    }
    ASSERT_GE(kept, 0);
    AI().teams[2].weights[kept] = 0;
    for (uint32_t seed = 1; seed < 20; seed++) {
        rand_Seed(1, seed);
        EXPECT_EQ(playerai_BuildRandomBuilding(2, 100000), 0);
    }
    EXPECT_TRUE(orders.empty());
}

// ---------------------------------------------------------------------------
// Answering attacks, attacking mines, knights and revival

class PlayerAIResponseTest : public PlayerAITest {
protected:
    void SetUp() override {
        PlayerAITest::SetUp();
        playerai_InitalizeTeamData(2, FactionOf(kHeadquarters));
    }
    // A finished building of team 2.
    static DCB* Building(int def, float x, float y) {
        DCB* b = Make(def, x, y, 2);
        b->flags &= ~DCBF_CONSTRUCTING;
        return b;
    }
    static DCB* Idle(int def, float x, float y, int team = 2) {
        DCB* u = Make(def, x, y, team);
        u->extra->command.kind = AIFUNC_NULL;
        u->extra->actionState = 0;
        return u;
    }
};

TEST_F(PlayerAIResponseTest, FreeFightersShareTheAttackedBuildings) {
    struct Case {
        const char* name;
        int fighters, attacked;
        std::vector<int> counts;  // the Advance commands' unit counts, in order
    } cases[] = {
        {"nothing attacked", 5, 0, {}},
        {"one building takes them all", 5, 1, {5}},
        {"two buildings share", 5, 2, {2, 2}},
        {"more than eleven each send twelve", 20, 1, {12}},
        {"fewer than one each: nobody", 1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dcbs_RemoveAllDCBs();
        orders.clear();
        DCB* b[2] = {Building(kHeadquarters, 30.5f, 30.5f), Building(kBuilding, 50.5f, 30.5f)};
        for (int i = 0; i < c.attacked; i++) b[i]->extra->attacked = 1;
        for (int i = 0; i < c.fighters; i++) Fighter(2, 5.5f + i, 5.5f);
        // Neither a harvester nor a busy unit answers.
        Idle(AI().teams[2].harvesterDef, 5.5f, 9.5f);
        Fighter(2, 5.5f, 12.5f)->extra->command.kind = AIFUNC_MOVETO;
        playerai_UpdateCounts();
        playerai_RespondToUnderAttack(2);
        ASSERT_EQ(orders.size(), c.counts.size());
        for (size_t i = 0; i < orders.size(); i++) {
            EXPECT_EQ(orders[i].kind, PLAYER_CMD_ADVANCE);
            EXPECT_EQ(orders[i].count, c.counts[i]);
            EXPECT_EQ(orders[i].x, b[i]->x >> 16);
            EXPECT_EQ(orders[i].y, b[i]->y >> 16);
            EXPECT_EQ(orders[i].queued, 0);
            for (int k = 0; k < orders[i].count; k++) {
                const DCB* u = dcbs_GetDCBByID(orders[i].ids[k]);
                ASSERT_NE(u, nullptr);
                EXPECT_EQ(u->def->id, kTroop);
                EXPECT_EQ(u->extra->command.kind, AIFUNC_NULL);
            }
        }
    }
}

TEST_F(PlayerAIResponseTest, AnExpansionAttackTakesAMineNobodyOwnsAndGuardsIt) {
    DCB* owned = Make(OBJDEF_ID_PLAT_MINE, 20.5f, 20.5f, 0);
    DCB* free = Make(OBJDEF_ID_PLAT_MINE, 60.5f, 60.5f, 0);
    for (int i = 0; i < 15; i++) Fighter(2, 5.5f + i, 5.5f);
    playerai_UpdateCounts();
    ASSERT_EQ(AI().mineCount, 2);
    AI().mineOwner[0] = owned == dcbs_GetDCBByID(AI().mines[0]) ? 2 : -1;
    AI().mineOwner[1] = owned == dcbs_GetDCBByID(AI().mines[1]) ? 2 : -1;

    // Fewer free fighters than the size: nothing yet, the size is kept.
    AI().teams[2].attackSize = 16;
    playerai_ExpansionAttack(2);
    EXPECT_TRUE(orders.empty());
    EXPECT_EQ(AI().teams[2].attackSize, 16);

    AI().teams[2].attackSize = 14;
    playerai_ExpansionAttack(2);
    ASSERT_EQ(orders.size(), 4u);
    const int kinds[] = {PLAYER_CMD_ADVANCE, PLAYER_CMD_GUARD, PLAYER_CMD_ADVANCE, PLAYER_CMD_GUARD};
    const int counts[] = {12, 12, 2, 2};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(orders[i].kind, kinds[i]);
        EXPECT_EQ(orders[i].count, counts[i]);
        EXPECT_EQ(orders[i].target, free->id);
        EXPECT_EQ(orders[i].queued, kinds[i] == PLAYER_CMD_GUARD ? 1 : 0);
        if (kinds[i] == PLAYER_CMD_GUARD) {
            EXPECT_EQ(orders[i].value, 6);
            EXPECT_EQ(memcmp(orders[i].ids, orders[i - 1].ids, sizeof orders[i].ids), 0);
        }
    }
    EXPECT_EQ(AI().teams[2].attackSize, 0);

    // Every mine owned: nothing is sent.
    orders.clear();
    AI().mineOwner[0] = AI().mineOwner[1] = 3;
    AI().teams[2].attackSize = 6;
    playerai_ExpansionAttack(2);
    EXPECT_TRUE(orders.empty());
}

TEST_F(PlayerAIResponseTest, ANoExpansionTeamNeverAttacksAMine) {
    Make(OBJDEF_ID_PLAT_MINE, 60.5f, 60.5f, 0);
    for (int i = 0; i < 8; i++) Fighter(2, 5.5f + i, 5.5f);
    playerai_UpdateCounts();
    AI().mineOwner[0] = -1;
    // No hostile team with buildings: an attack sends nobody, an expansion attack would.
    int sent[2] = {};
    for (int personality : {PLAYERAI_NO_EXPANSION, PLAYERAI_NORMAL_EXPANDER})
        for (uint32_t seed = 1; seed <= 30; seed++) {
            rand_Seed(1, seed);
            orders.clear();
            AI().teams[2].personality = personality;
            AI().teams[2].attackSize = 8;
            playerai_RunTasks(2, 0x8, 0);
            sent[personality == PLAYERAI_NORMAL_EXPANDER] += !orders.empty();
        }
    EXPECT_EQ(sent[0], 0);
    EXPECT_GT(sent[1], 0);
    EXPECT_LT(sent[1], 30);
}

TEST_F(PlayerAIResponseTest, ATroopAboveLevelFiveIsKnightedWhileFewerThanTwoKnightsLive) {
    const ObjDef* troop = Def(kTroop);
    ASSERT_TRUE(troop->knightUnitID != 0 && troop->knightUnitID != OBJDEF_ID_NONE);
    ASSERT_EQ(Def(kKnight)->unit_type, UNITTYPE_KNIGHT);
    struct Case {
        const char* name;
        int knights, level;
        bool ordered;
    } cases[] = {
        {"no knight, level 6", 0, 6, true},
        {"one knight, level 9", 1, 9, true},
        {"two knights", 2, 9, false},
        {"level 5 is not enough", 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dcbs_RemoveAllDCBs();
        orders.clear();
        for (int k = 0; k < c.knights; k++) Idle(kKnight, 40.5f + 2 * k, 5.5f);
        DCB* low = Fighter(2, 5.5f, 5.5f);
        low->extra->level = 3;
        DCB* high = Fighter(2, 8.5f, 5.5f);
        high->extra->level = c.level;
        playerai_UpdateCounts();
        EXPECT_EQ(playerai_CheckKnighting(2), c.ordered ? 1 : 0);
        ASSERT_EQ(orders.size(), c.ordered ? 1u : 0u);
        if (c.ordered) {
            EXPECT_EQ(orders[0].kind, PLAYER_CMD_KNIGHTUNIT);
            EXPECT_EQ(orders[0].ids[0], high->id);
        }
    }
}

TEST_F(PlayerAIResponseTest, AFallenHeroIsRevivedUnderEscortOrAReviverIsTrained) {
    const PlayerAITeam& t = AI().teams[2];
    ASSERT_NE(t.reviverDef, 0);
    const ObjDef* reviver = Def(t.reviverDef);
    ASSERT_EQ(Def(kKest)->unit_type, UNITTYPE_KEST);
    DCB* hq = Building(kHeadquarters, 30.5f, 30.5f);
    DCB* hero = Idle(kKest, 10.5f, 20.5f);
    for (int i = 0; i < 3; i++) Fighter(2, 5.5f + i, 5.5f);

    // Nothing fallen: nothing to do.
    playerai_UpdateCounts();
    EXPECT_EQ(playerai_CheckReviveUnit(2, 5000), 0);
    EXPECT_TRUE(orders.empty());

    // The hero falls, no reviver: one is trained at the main base while the budget covers it.
    hero->flags |= DCBF_DYING;
    playerai_UpdateCounts();
    EXPECT_EQ(playerai_CheckReviveUnit(2, reviver->cost - 1), 0);
    EXPECT_TRUE(orders.empty());
    EXPECT_EQ(playerai_CheckReviveUnit(2, 5000), reviver->cost);
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].kind, PLAYER_CMD_BUILD);
    EXPECT_EQ(orders[0].ids[0], hq->id);
    EXPECT_EQ(orders[0].value, t.reviverDef);

    // A free reviver goes to the hero, the free fighters guard it.
    orders.clear();
    DCB* r = Idle(t.reviverDef, 12.5f, 12.5f);
    playerai_UpdateCounts();
    EXPECT_EQ(playerai_CheckReviveUnit(2, 5000), 0);
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].kind, PLAYER_CMD_SPECIAL);
    EXPECT_EQ(orders[0].ids[0], r->id);
    EXPECT_EQ(orders[0].value, 0);
    EXPECT_EQ(orders[0].target, hero->id);
    EXPECT_EQ(orders[1].kind, PLAYER_CMD_GUARD);
    EXPECT_EQ(orders[1].count, 3);
    EXPECT_EQ(orders[1].target, r->id);
    EXPECT_EQ(orders[1].value, 4);
    EXPECT_EQ(orders[1].queued, 1);
    for (int k = 0; k < 3; k++) EXPECT_EQ(dcbs_GetDCBByID(orders[1].ids[k])->def->id, kTroop);

    // The Special runs as every machine runs it: the reviver's own revive
    // (slot 0) takes it to the hero, and a reviver on its way serves it, so
    // the next turn orders nothing more.
    const PlayerCommand special = orders[0];
    const PlayerCommand escort = orders[1];
    ASSERT_TRUE(player_ExecuteCommand(&special));
    EXPECT_EQ(r->extra->command.kind, AIFUNC_SPECIAL);
    EXPECT_EQ(r->extra->command.param, 0);
    EXPECT_EQ(r->extra->command.target, hero->id);
    orders.clear();
    playerai_UpdateCounts();
    EXPECT_EQ(playerai_CheckReviveUnit(2, 5000), 0);
    EXPECT_TRUE(orders.empty());

    // The hero stands again: the escorts guarding the reviver go back to
    // the free fighters, so that the team's attacks gather again.
    PlayerCommand guard = escort;
    guard.queued = 0;  // as the queued order stands once the one before it is done
    ASSERT_TRUE(player_ExecuteCommand(&guard));
    int guarding = 0;
    for (int k = 0; k < guard.count; k++) {
        const DCB* u = dcbs_GetDCBByID(guard.ids[k]);
        guarding += u->extra->command.kind == AIFUNC_DEFEND && u->extra->command.target == r->id;
    }
    ASSERT_EQ(guarding, 3);
    hero->flags &= ~DCBF_DYING;
    playerai_UpdateCounts();
    EXPECT_EQ(playerai_CheckReviveUnit(2, 5000), 0);
    EXPECT_TRUE(orders.empty());
    for (int k = 0; k < guard.count; k++)
        EXPECT_EQ(dcbs_GetDCBByID(guard.ids[k])->extra->command.kind, AIFUNC_NULL) << k;
}

}  // namespace

// The counts of the second are taken as the object update of every 50th
// frame leaves the objects, not at other frames.
TEST_F(PlayerAITest, TheSecondsCountsComeAtTheEndOfEveryFiftiethObjectUpdate) {
    SimImports saved = *simimports_Get();
    SimImports with = saved;
    playerai_SimEntries(&with);
    simimports_Set(&with);
    Fighter(2, 10.5f, 10.5f);
    dcbs_SetGameFrame(49);
    dcb_Update();
    EXPECT_EQ(AI().teams[2].freeFighters, 0);
    dcbs_SetGameFrame(50);
    dcb_Update();
    EXPECT_EQ(AI().teams[2].freeFighters, 1);
    Fighter(2, 14.5f, 10.5f);
    dcbs_SetGameFrame(51);
    dcb_Update();
    EXPECT_EQ(AI().teams[2].freeFighters, 1) << "counted again only a second later";
    dcbs_SetGameFrame(100);
    dcb_Update();
    EXPECT_EQ(AI().teams[2].freeFighters, 2);
    simimports_Set(&saved);
}
