// The mission-end flow: what the popups show, what confirming them does, the
// team results, the units a won story mission keeps (value, roster merge,
// sort) and the campaign's progress after it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/play/imports.h"
#include "game/play/missionend.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "support/mission_fixture.h"

namespace {
using namespace missiontest;

// A second definition of troop type beside objtest::kTroop, so a test can tell two kept troops
// apart by defID. The sorting test asserts the type, as its expected order rests on it.
constexpr int kOtherTroop = 11;  // Hunter

// File-wide because the hook is a plain function and cannot carry a test's own state. SetUp
// empties it, and tests that loop over cases clear it again so that each case counts its own
// boxes.
std::vector<MissionEndPopup> shown;
// Stands in for the interface: it copies the popup by value, so the tests can look at it after the
// call that showed it has returned, and nothing waits for an answer. A test gives the answer
// itself through missionend_OnPopupAnswer.
int ShowPopup(const MissionEndPopup* p) {
    shown.push_back(*p);
    return 1;
}

class MissionEndTest : public MissionTest {
protected:
    // The base's SetUp comes first, so nothing it prepares can overwrite the hook, the profile and
    // the emptied lists set here.
    void SetUp() override {
        MissionTest::SetUp();
        shown.clear();
        MissionEndHooks h = {ShowPopup, nullptr, nullptr};
        missionend_SetHooks(&h);
        playerprofile_SetDefaults(playerprofile_GetCurrent(), "Tester");
        gameloop_SetState(MAIN_STATE_MISSION);
        gameloop_ClearRequestForTest();
        // Zeroing the counts is enough to empty the lists: records from an earlier test may still
        // lie in the arrays, so a test must fill a record before it raises the count over it.
        MissionData& d = *mission_GetDataForTest();
        d.keptTroopCount = 0;
        d.rosterCount = 0;
        MSetup().keptUnitCount = 0;
    }
    // Undoes what outlives a test: the hook, a pause left by a box that was never answered, and
    // the campaign and mission the tests moved in the current profile.
    void TearDown() override {
        missionend_SetHooks(nullptr);
        gameloop_SetPaused(0);
        playerprofile_SetDefaults(playerprofile_GetCurrent(), "Tester");
        MissionTest::TearDown();
    }
    // Team 1 the player's (assigned, playable, in use), team 2 an enemy.
    static void TwoTeams(int type, int campaign = 0) {
        // The campaign matters to the tests that look at the box's picture; the others leave it at
        // 0.
        MSetup().missiontype = type;
        MSetup().campaign = campaign;
        for (int team = 1; team <= 2; team++) {
            TeamRecord* t = teammgr_GetTeam(team);
            t->assigned = 1;
            // The bits are added to those already there, so calling this once per case in a loop
            // is harmless. Team 2 gets no playable bit.
            t->attributes |= TEAM_ATTR_IN_USE | (team == 1 ? (uint32_t)TEAM_ATTR_PLAYABLE : 0u);
            // Both sides take the troop's faction, since units of another faction are not kept and
            // the tests on kept units would find too few.
            t->megaFaction = objdef_GetObjDefByID(objtest::kTroop)->mega_faction;
            snprintf(t->name, sizeof t->name, "Side %d", team);
        }
        // Two different numbers in two different counters, so the results test can tell that each
        // reached its own team and its own place in the stats.
        teammgr_GetTeam(1)->unitsMade = 7;
        teammgr_GetTeam(2)->enemyUnitsKilled = 3;
        // Must follow the loop, because it reads the faction set there. It ties the local player
        // to team 1, which is why winner 1 is a victory in these tests and winner 2 a defeat.
        server_SetLocalPlayer(0, 1, teammgr_GetTeam(1)->megaFaction);
    }
    // Builds a record by hand, without an object in the world. Fields without a parameter stay 0
    // from the memset, and the numbers are cut to 16 bits, so values above 65535 would wrap.
    static KeptUnit Unit(const char* name, int def, int level, int exp, int value) {
        KeptUnit k;
        memset(&k, 0, sizeof k);
        snprintf(k.name, sizeof k.name, "%s", name);
        k.defID = (uint16_t)def;
        k.level = (uint16_t)level;
        k.expPercent = (uint16_t)exp;
        k.value = (uint16_t)value;
        return k;
    }
    // Finds the name a unit gets when nobody names it, by making one for team 3 and removing it
    // again. The name is copied before the removal, as it lives in the object. An empty result
    // means the object could not be made or has no name.
    static std::string DefaultName(int def) {
        DCB* u = Make(def, 30.5f, 30.5f, 3);
        std::string name = u && u->extra ? u->extra->name : "";
        if (u) dcbs_RemoveDCB(u);
        return name;
    }
};

// The campaign picks the picture's ending and the winner picks victory or defeat. Winner 0, no
// team at all, is shown as a defeat just like winner 2.
TEST_F(MissionEndTest, TheVictoryAndDefeatBoxesShowTheCampaignsPictureAndTune) {
    struct Case {
        int campaign, winner;
        const char* picture;
        const char* music;
        int text;
    } cases[] = {
        {2, 1, "Victory_VQ.tga", "WinMission.mp3", 812}, {0, 1, "Victory_QM.tga", "WinMission.mp3", 812},
        {1, 1, "Victory_JT.tga", "WinMission.mp3", 812}, {1, 2, "Defeat_JT.tga", "LoseMission.mp3", 813},
        {2, 0, "Defeat_VQ.tga", "LoseMission.mp3", 813},
    };
    for (const Case& c : cases) {
        shown.clear();
        missionend_Reset();  // each case a mission of its own
        TwoTeams(MISSION_TYPE_STORY, c.campaign);
        missionend_ShowPopup(MISSIONEND_DECIDED, c.winner, 0);
        ASSERT_EQ(shown.size(), 1u) << c.picture;
        EXPECT_STREQ(shown[0].picture, c.picture);
        EXPECT_STREQ(shown[0].music, c.music);
        EXPECT_STREQ(shown[0].frame, "VD_Popup.tga");
        EXPECT_EQ(shown[0].textID, c.text);
        EXPECT_EQ(shown[0].buttonSet, 1);
        // Nothing is recorded nor left before the box closes.
        EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
        missionend_OnPopupAnswer(MISSIONEND_DECIDED, MISSIONEND_ANSWER_OK);
        // Answering asks for the end of the mission. Left standing, that request would fail the
        // next case's check that nothing is requested while the box is open.
        gameloop_ClearRequestForTest();
    }
}

// In multiplayer the showing call itself records the results and asks for the end of the mission,
// with no box and so no answer to wait for.
TEST_F(MissionEndTest, AMultiplayerDecisionLeavesAtOnceAndOtherTypesShowNothing) {
    TwoTeams(MISSION_TYPE_MULTIPLAYER);
    missionend_ShowPopup(MISSIONEND_DECIDED, 2, 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
    EXPECT_EQ(missionend_GetData()->resultsTeam, 2);
    const MissionData* d = mission_GetData();
    // teamResults is indexed by team number less one, so entry 1 is team 2. The winner's entry is
    // the one marked allied here, although the local player is on team 1.
    EXPECT_EQ(d->teamResults[1].allied, 1);
    EXPECT_EQ(d->teamResults[0].allied, 0);
    gameloop_ClearRequestForTest();
    MSetup().missiontype = 0;
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
}

// Each row gives the box, its text and buttons, the answer sent, and then the state requested and
// whether results were recorded. Leaving the mission and loading a game record results first;
// leaving the program does not. The answer 1003 is not the confirming one: the box closes, the
// pause ends and nothing else happens.
TEST_F(MissionEndTest, TheAskingBoxesAndWhatConfirmingThemDoes) {
    struct Case {
        int kind, text, buttons, answer;
        int32_t state;
        int recorded;
    } cases[] = {
        {MISSIONEND_LEAVE_MISSION, 964, 3, MISSIONEND_ANSWER_CONFIRM, MAIN_STATE_ENDMISSION, 1},
        {MISSIONEND_LEAVE_MISSION, 964, 3, 1003, MAIN_STATE_NULL, 0},
        {MISSIONEND_LEAVE_PROGRAM, 603, 3, MISSIONEND_ANSWER_CONFIRM, MAIN_STATE_QUIT, 0},
        {MISSIONEND_LOAD_GAME, 965, 3, MISSIONEND_ANSWER_CONFIRM, MAIN_STATE_LOADGAME, 1},
        {MISSIONEND_HOST_LOST, 1722, 1, MISSIONEND_ANSWER_OK, MAIN_STATE_NULL, 0},
    };
    for (const Case& c : cases) {
        shown.clear();
        // Clears the results of the case before. Without it the second row, which expects none
        // recorded, would still see those of the first.
        missionend_Reset();
        TwoTeams(MISSION_TYPE_STANDALONE);
        gameloop_ClearRequestForTest();
        missionend_ShowPopup(c.kind, 0, 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].textID, c.text);
        EXPECT_EQ(shown[0].buttonSet, c.buttons);
        EXPECT_EQ(gameloop_IsPaused(), 1) << c.kind;  // held until the box closes
        missionend_OnPopupAnswer(c.kind, c.answer);
        EXPECT_EQ(gameloop_IsPaused(), 0) << c.kind;
        EXPECT_EQ(gameloop_GetRequestedState(), c.state) << c.kind;
        EXPECT_EQ(missionend_GetData()->resultsValid, c.recorded) << c.kind;
    }
}

TEST_F(MissionEndTest, ALostStoryMissionRecordsResultsButKeepsNoUnits) {
    TwoTeams(MISSION_TYPE_STORY);
    // A unit that a win would keep, so the count of 0 below comes from the defeat and not from an
    // empty map.
    Make(objtest::kTroop, 12.5f, 12.5f, 1);
    missionend_ShowPopup(MISSIONEND_DECIDED, 2, 0);
    missionend_OnPopupAnswer(MISSIONEND_DECIDED, MISSIONEND_ANSWER_OK);
    const MissionData* d = mission_GetData();
    EXPECT_EQ(missionend_GetData()->resultsValid, 1);
    EXPECT_EQ(d->teamResults[0].valid, 1);
    EXPECT_STREQ(d->teamResults[0].name, "Side 1");
    EXPECT_EQ(d->teamResults[0].stats[0], 7);  // units made
    EXPECT_EQ(d->teamResults[1].stats[2], 3);  // enemy units killed
    // Entry 2 is team 3, which TwoTeams does not put in use, so it gets no valid result.
    EXPECT_EQ(d->teamResults[2].valid, 0);
    EXPECT_EQ(d->keptTroopCount, 0);
    EXPECT_EQ(d->result, 2);
    EXPECT_EQ(MSetup().missiontype, MISSION_TYPE_STORY);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
}

// Five units are made and two kept: the enemy's, the harvester and the one flagged DCBF_NOT_KEPT
// drop out. The win also moves the profile from mission 3 to 4 and reveals it.
TEST_F(MissionEndTest, AWonStoryMissionKeepsThePlayersUnitsAndMovesTheCampaignOn) {
    TwoTeams(MISSION_TYPE_STORY);
    playerprofile_SetCurrentCampaign(0);
    playerprofile_SetCurrentMission(3);
    Make(objtest::kTroop, 12.5f, 12.5f, 1);
    Make(kOtherTroop, 13.5f, 12.5f, 1);
    Make(objtest::kTroop, 14.5f, 12.5f, 2);       // the enemy's stay
    Make(OBJDEF_ID_MULE_TRAIN, 15.5f, 12.5f, 1);  // harvesters are never kept
    DCB* gone = Make(objtest::kTroop, 16.5f, 12.5f, 1);
    gone->flags |= DCBF_NOT_KEPT;
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    missionend_OnPopupAnswer(MISSIONEND_DECIDED, MISSIONEND_ANSWER_OK);
    const MissionData* d = mission_GetData();
    ASSERT_EQ(d->keptTroopCount, 2);
    EXPECT_EQ(d->result, 1);
    // Either definition is accepted at either place, as the order is the sorting test's concern.
    // The stored value must match the formula for the unit's own level and its definition's time
    // and cost.
    for (int i = 0; i < 2; i++) {
        int def = d->keptTroops[i].defID;
        EXPECT_TRUE(def == objtest::kTroop || def == kOtherTroop);
        const ObjDef* o = objdef_GetObjDefByID(def);
        EXPECT_EQ(d->keptTroops[i].value, missionend_UnitValue(d->keptTroops[i].level, o->buildingTime, o->cost));
    }
    EXPECT_EQ(playerprofile_GetCurrentMission(), 4);
    EXPECT_TRUE(playerprofile_IsMissionRevealed(4));
    // Troops are not stored in the next mission's army: they wait in the reserve.
    playerprofile_SetCurrentMission(4);
    const TroopRecord* records = nullptr;
    EXPECT_EQ(playerprofile_GetTroops(1, &records), 0);
}

// What the troop screen is handed after the win.
std::vector<TroopRecord> handedArmy, handedReserve;
// Takes the place of the troop screen's import. Both lists are copied, because the test reads them
// after the call has ended.
void TakeTroopLists(const TroopRecord* army, int armyCount, const TroopRecord* reserve, int reserveCount) {
    handedArmy.assign(army, army + armyCount);
    handedReserve.assign(reserve, reserve + reserveCount);
}

TEST_F(MissionEndTest, AfterAWinTroopsWaitInTheReserveAndHeroesGoLockedIntoTheArmy) {
    // A copy, not a reference, since playimports_Set is about to change what is installed and the
    // old set is needed to put back.
    const PlayImports kept = *playimports_Get();
    PlayImports imports = kept;
    imports.setTroopLists = TakeTroopLists;
    playimports_Set(&imports);
    // If the import were never called, these sizes of 3 and 5 would remain and fail the checks for
    // 2 and 1.
    handedArmy.assign(3, TroopRecord{});  // whatever the screen held before is replaced
    handedReserve.assign(5, TroopRecord{});
    TwoTeams(MISSION_TYPE_STORY);
    playerprofile_SetCurrentCampaign(0);
    playerprofile_SetCurrentMission(2);
    struct Case {
        int def;
        bool inArmy;
    };
    // A knight and a Kest of the troop's faction (others are not kept).
    auto sameFaction = [](int type) {
        int faction = objdef_GetObjDefByID(objtest::kTroop)->mega_faction;
        // Takes the first definition of the wanted type in the troop's faction, so the test does
        // not depend on fixed ids. An index may give null, hence the check. The 0 returned when
        // none fits is caught by the asserts before any unit is made.
        for (int i = 0; i < objdef_GetCount(); i++) {
            const ObjDef* d = objdef_GetObjDefByIndex(i);
            if (d && d->unit_type == type && d->mega_faction == faction) return d->id;
        }
        return 0;
    };
    const Case cases[] = {
        {objtest::kTroop, false},
        {sameFaction(UNITTYPE_KNIGHT), true},
        {sameFaction(UNITTYPE_KEST), true},
    };
    ASSERT_NE(cases[1].def, 0);
    ASSERT_NE(cases[2].def, 0);
    float x = 12.5f;
    // Places the units one cell apart, at x 12.5, 13.5 and 14.5, all for team 1.
    for (const Case& c : cases) Make(c.def, x++, 12.5f, 1);
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    missionend_OnPopupAnswer(MISSIONEND_DECIDED, MISSIONEND_ANSWER_OK);
    // Put back before the checks below, because a failing ASSERT leaves the test at once and would
    // skip it.
    playimports_Set(&kept);

    ASSERT_EQ(handedArmy.size(), 2u);
    ASSERT_EQ(handedReserve.size(), 1u);
    // Returns a pointer into the list, or null when the definition is not in it. Each unit is
    // looked up in both lists: it must be in one and missing from the other.
    auto find = [](const std::vector<TroopRecord>& list, int def) -> const TroopRecord* {
        for (const TroopRecord& r : list)
            if (r.defID == def) return &r;
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def);
        const TroopRecord* r = find(c.inArmy ? handedArmy : handedReserve, c.def);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(find(c.inArmy ? handedReserve : handedArmy, c.def), nullptr);
        const ObjDef* o = objdef_GetObjDefByID(c.def);
        // Bit 0 of the flags marks a locked record. Locked heroes cost nothing to transfer, while
        // a troop in the reserve costs its unit value.
        if (c.inArmy) {
            EXPECT_EQ(r->flags & 1u, 1u);  // locked
            EXPECT_EQ(r->transferCost, 0);
        } else {
            EXPECT_EQ(r->flags & 1u, 0u);
            EXPECT_GT(r->transferCost, 0);
            EXPECT_EQ(r->transferCost, missionend_UnitValue(r->level, o->buildingTime, o->cost));
        }
    }
    // Only the army is stored for the next mission.
    playerprofile_SetCurrentMission(3);
    const TroopRecord* stored = nullptr;
    ASSERT_EQ(playerprofile_GetTroops(1, &stored), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_NE(stored[i].defID, objtest::kTroop);
        EXPECT_EQ(stored[i].flags & 1u, 1u);
        EXPECT_EQ(stored[i].transferCost, 0);
    }
}

// After the last mission there is no next one to step to, so the campaign is marked won and the
// mission number goes back to 0, with no units carried over.
TEST_F(MissionEndTest, TheLastMissionOfACampaignWonMarksItCompletedAndWraps) {
    TwoTeams(MISSION_TYPE_STORY);
    playerprofile_SetCurrentCampaign(1);
    playerprofile_SetCurrentMission(PLAYERPROFILE_LAST_MISSION);
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    missionend_OnResultClosed();
    EXPECT_TRUE(playerprofile_IsCampaignWon());
    EXPECT_EQ(playerprofile_GetCurrentMission(), 0);
    EXPECT_EQ(mission_GetData()->keptTroopCount, 0);
    EXPECT_EQ(MSetup().keptUnitCount, 0);
}

// The rows fit (1 + (level - 1) / 10) x (1 + (time - 25) / 50) x (1 + (cost - 80) / 160) x 8. Time
// -100 makes the second factor -1.5 and the product -12, held at 0. The last row comes to about
// 109 million and is held at 65535, the most a 16-bit value can store.
TEST_F(MissionEndTest, TheValueFormulaAndItsBounds) {
    struct Case {
        int level, time, cost, value;
    } cases[] = {
        {1, 25, 80, 8},    // every factor 1
        {11, 25, 80, 16},  // level 11 doubles it
        {1, 75, 80, 16},   // 50 more seconds double it
        {1, 25, 240, 16},
        {5, 30, 100, 0},   // 1.4 x 1.1 x 1.125 x 8, cut to a whole number below
        {1, -100, 80, 0},  // below zero is held at 0
        {100, 100000, 100000, 65535},
    };
    // Fills in the fifth row, whose 0 is only a placeholder. The product is about 13.86, so the
    // expected value is 13: cut, not rounded.
    cases[4].value = (int)((1.0 + 0.4) * (1.0 + 0.1) * (1.0 + 0.125) * 8.0);
    for (const Case& c : cases)
        EXPECT_EQ(missionend_UnitValue(c.level, c.time, c.cost), c.value) << c.level << " " << c.time << " " << c.cost;
}

// The names spell the order. Among the troops c leads with level 5; d, e and a share level 3, and
// d comes before e despite less experience, so definition counts before experience. Then e with 90
// beats a with 10.
TEST_F(MissionEndTest, KeptUnitsSortByTypeLevelDefinitionAndExperience) {
    KeptUnit units[] = {
        Unit("a", objtest::kTroop, 3, 10, 0), Unit("b", objtest::kKnight, 1, 0, 0),
        Unit("c", objtest::kTroop, 5, 10, 0), Unit("d", kOtherTroop, 3, 10, 0),
        Unit("e", objtest::kTroop, 3, 90, 0), Unit("f", objtest::kKest, 2, 0, 0),
    };
    // The expected order rests on these types, which come from the game's data. If the data
    // changes, these asserts fail first and show why.
    ASSERT_EQ(objdef_GetObjDefByID(objtest::kTroop)->unit_type, UNITTYPE_TROOP);
    ASSERT_EQ(objdef_GetObjDefByID(kOtherTroop)->unit_type, UNITTYPE_TROOP);
    ASSERT_EQ(objdef_GetObjDefByID(objtest::kKnight)->unit_type, UNITTYPE_KNIGHT);
    missionend_SortUnits(units, 6);
    std::string order;
    for (const KeptUnit& u : units) order += u.name;
    // Kest (type 3), knight (2), then troops: level, definition, experience.
    EXPECT_EQ(order, "fbcdea");
}

TEST_F(MissionEndTest, AFullListTradesTheFirstLowerValuedDefaultNamedTroop) {
    std::string plain = DefaultName(objtest::kTroop);
    ASSERT_FALSE(plain.empty());
    MissionData& d = *mission_GetDataForTest();
    for (int i = 0; i < MISSION_KEPT_TROOPS; i++) d.keptTroops[i] = Unit(plain.c_str(), objtest::kTroop, 1, 0, 40);
    d.keptTroops[0] = Unit("Brannoc", objtest::kTroop, 1, 0, 1);  // named: stays whatever its value
    d.keptTroops[2].value = 5;                                    // the first lower-valued default-named one
    // Lower still than entry 2, yet entry 2 is the one traded: the search stops at the first that
    // fits and does not look for the lowest.
    d.keptTroops[3].value = 4;
    d.keptTroopCount = MISSION_KEPT_TROOPS;
    d.roster[0] = Unit("Hero of the day", kOtherTroop, 4, 0, 30);
    d.roster[1] = Unit("Too weak", kOtherTroop, 1, 0, 3);
    d.rosterCount = 2;
    // The hero, worth 30, passes Brannoc, who has a name of his own, and entry 1, worth 40, and
    // replaces entry 2, worth 5. "Too weak", worth 3, finds no default-named troop below it, the
    // lowest being 4, and is dropped.
    mission_MergeRoster();
    EXPECT_EQ(d.keptTroopCount, MISSION_KEPT_TROOPS);
    EXPECT_STREQ(d.keptTroops[0].name, "Brannoc");
    EXPECT_STREQ(d.keptTroops[1].name, plain.c_str());
    EXPECT_STREQ(d.keptTroops[2].name, "Hero of the day");
    EXPECT_EQ(d.keptTroops[3].value, 4);  // "Too weak" is worth less than every one left
    for (int i = 0; i < MISSION_KEPT_TROOPS; i++) EXPECT_STRNE(d.keptTroops[i].name, "Too weak");
    // With room the roster is appended in its order.
    d.keptTroopCount = 62;
    // Set again so that this part does not depend on what the first merge left in the count. With
    // two places free no values are compared, so even "Too weak" gets in.
    d.rosterCount = 2;
    mission_MergeRoster();
    EXPECT_EQ(d.keptTroopCount, 64);
    EXPECT_STREQ(d.keptTroops[62].name, "Hero of the day");
    EXPECT_STREQ(d.keptTroops[63].name, "Too weak");
}

TEST_F(MissionEndTest, TheRosterTakesOnlyUnitsThatMayBeKept) {
    DCB* troop = Make(objtest::kTroop, 12.5f, 12.5f, 1);
    DCB* harvester = Make(OBJDEF_ID_MULE_TRAIN, 13.5f, 12.5f, 1);
    DCB* pet = Make(objtest::kTroop, 14.5f, 12.5f, 1);
    // An owner makes the unit another's pet, and that alone bars it: its definition and team are
    // those of the troop accepted below.
    pet->extra->ownerID = troop->id;
    DCB* building = Make(objtest::kBuilding, 20.5f, 20.5f, 1);
    EXPECT_EQ(mission_RosterAddUnit(troop), 1);
    EXPECT_EQ(mission_RosterAddUnit(harvester), 0);
    EXPECT_EQ(mission_RosterAddUnit(pet), 0);
    EXPECT_EQ(mission_RosterAddUnit(building), 0);
    const MissionData* d = mission_GetData();
    ASSERT_EQ(d->rosterCount, 1);
    EXPECT_EQ(d->roster[0].defID, objtest::kTroop);
    EXPECT_GT(d->roster[0].value, 0);
    // The roster holds 100 records, the hundredth included.
    mission_GetDataForTest()->rosterCount = MISSION_ROSTER - 1;
    // The count was set to 99 by hand, so this fills the last place and the next call is refused.
    // The same troop is already in entry 0, which shows that the roster does not look for
    // duplicates.
    EXPECT_EQ(mission_RosterAddUnit(troop), 1);
    EXPECT_EQ(mission_RosterAddUnit(troop), 0);
}

TEST_F(MissionEndTest, AMissionsLineGoesWithTheResultBox) {
    TwoTeams(MISSION_TYPE_STANDALONE);
    // A string id that is not found leaves the mission's line empty but does not keep the box from
    // showing.
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 123456);  // no such mission string
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_STREQ(shown[0].missionText, "");
    EXPECT_EQ(shown[0].won, 1);
}
// Two scripts ending the mission in one frame, or a decision in the frames
// before the end takes hold: one box, one tune, the first winner.
TEST_F(MissionEndTest, AMissionIsDecidedOnceUntilTheNextOneStarts) {
    // Follows one decision through its whole life: the second winner is ignored while the box is
    // open and again after it is closed, and missionend_Reset is what lets a new decision in.
    TwoTeams(MISSION_TYPE_STANDALONE);
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    missionend_ShowPopup(MISSIONEND_DECIDED, 2, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].won, 1);
    EXPECT_EQ(missionend_GetData()->winner, 1);
    missionend_OnPopupAnswer(MISSIONEND_DECIDED, MISSIONEND_ANSWER_OK);
    EXPECT_EQ(missionend_GetData()->resultsTeam, 1);
    missionend_ShowPopup(MISSIONEND_DECIDED, 2, 0);
    EXPECT_EQ(shown.size(), 1u) << "closed, the end of the mission pending";
    EXPECT_EQ(missionend_GetData()->resultsTeam, 1);
    // The asking boxes are not decisions.
    missionend_ShowPopup(MISSIONEND_HOST_LOST, 0, 0);
    EXPECT_EQ(shown.size(), 2u);
    missionend_OnPopupAnswer(MISSIONEND_HOST_LOST, MISSIONEND_ANSWER_OK);
    missionend_Reset();
    missionend_ShowPopup(MISSIONEND_DECIDED, 2, 0);
    ASSERT_EQ(shown.size(), 3u) << "the next mission";
    EXPECT_EQ(shown[2].won, 0);
}

// Without an interface (the simulation runner) nothing is shown and the
// mission goes on; a later decision is still heard.
TEST_F(MissionEndTest, ADecisionNobodyShowedDoesNotCount) {
    // With the hook gone the first decision reaches nobody. Had it counted all the same, the one
    // for team 1 after the hook is back would be ignored and shown would stay empty.
    missionend_SetHooks(nullptr);
    TwoTeams(MISSION_TYPE_STANDALONE);
    missionend_ShowPopup(MISSIONEND_DECIDED, 2, 0);
    MissionEndHooks h = {ShowPopup, nullptr, nullptr};
    missionend_SetHooks(&h);
    missionend_ShowPopup(MISSIONEND_DECIDED, 1, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].won, 1);
}
}  // namespace
