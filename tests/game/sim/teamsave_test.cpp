// The team module's save data round trip, and a finished headquarters'
// free harvester.
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

// Takes the team module through a full save and load, then follows a headquarters from
// construction to its first unit. The first test gives the teams distinct values, saves them,
// starts the module afresh and loads records, relations and restrictions, comparing each with what
// was kept from before. The second steps the game by frames, so the queue entry can be seen before
// the unit replaces it.
TEST_F(ObjectsTest, SavedTeamsLoadBackAsTheyWere) {
    teammgr_ResetTeams();
    for (int t = 0; t < TEAM_COUNT; t++) {
        TeamRecord* r = teammgr_GetTeam(t);
        r->index = 99;  // the saved record names its own team whatever this word held
        r->plat = 100 * t + 7;
        r->controller = t % 3;
        r->enemyUnitsKilled = t * 3;
        r->exitGoal = t;
    }
    teammgr_SetTeamNameServer(4, "Four");
    teammgr_GetTeam(4)->upgrades[0].id = 42;
    teammgr_GetTeam(4)->upgradeCount = 1;
    // Attitudes run one way, so the two directions of one pair differ here; a load that swapped
    // row and column would show.
    teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
    teammgr_SetRelation(2, 1, ATTITUDE_NEUTRAL);
    teammgr_SetRelation(3, 4, ATTITUDE_ALLIED);
    teammgr_SetBuildAllowed(kTroop, 0);
    teammgr_SetBuildAllowed(kHeadquarters, 0);
    // Copied by value, because the live restrictions are cleared and filled again before the
    // comparison.
    TeamRestrictions restrictions = *teammgr_GetRestrictions();
    int32_t relations[TEAM_COUNT][TEAM_COUNT];
    for (int a = 0; a < TEAM_COUNT; a++)
        for (int b = 0; b < TEAM_COUNT; b++) relations[a][b] = teammgr_GetRelation(a, b);

    static TeamSaveData saved;
    teammgr_SaveTeams(&saved);
    for (int t = 0; t < TEAM_COUNT; t++) EXPECT_EQ(saved.teams[t][0], t);
    EXPECT_EQ(saved.diplomatic[1 * 16 + 2], 1);  // hostile is stored as 1
    EXPECT_EQ(saved.diplomatic[2 * 16 + 1], 0);  // neutral as 0
    EXPECT_EQ(saved.diplomatic[3 * 16 + 4], 2);
    EXPECT_EQ(saved.diplomatic[5 * 16 + 5], 3);
    // Two ids were forbidden but the unit list holds one: the headquarters is a building and is
    // not entered there.
    EXPECT_EQ(saved.restrictions[5 * 4 + 64 * 4], 1);  // one unit id restricted
    // Loaded records carry their own number, so the 99 must go from the live ones before the CRC
    // is taken, or the two could not match.
    for (int t = 0; t < TEAM_COUNT; t++) teammgr_GetTeam(t)->index = t;
    uint32_t crc = teammgr_ComputeTeamListCRC();

    // A fresh team module reads the chunks back as the map reader does.
    teammgr_Init();
    // Shows that the fresh module really differs, so the match further down can only come from
    // loading.
    EXPECT_NE(teammgr_ComputeTeamListCRC(), crc);
    // Loading from the last team to the first shows that a record finds its place by the number it
    // holds and not by the order of calls.
    for (int t = TEAM_COUNT - 1; t >= 0; t--) ASSERT_TRUE(teammgr_LoadTeam(saved.teams[t], TEAM_RECORD_SIZE));
    teammgr_SetDiplomaticTable(saved.diplomatic);
    teammgr_BuildRelations();
    ASSERT_TRUE(teammgr_LoadBuildRestrictions(saved.restrictions, TEAM_RESTRICTIONS_SIZE));
    EXPECT_EQ(teammgr_ComputeTeamListCRC(), crc);
    EXPECT_STREQ(teammgr_GetTeamName(4), "Four");
    EXPECT_TRUE(teammgr_TeamHasUpgrade(4, 42));
    for (int a = 0; a < TEAM_COUNT; a++)
        for (int b = 0; b < TEAM_COUNT; b++) EXPECT_EQ(teammgr_GetRelation(a, b), relations[a][b]) << a << "," << b;
    EXPECT_EQ(memcmp(teammgr_GetRestrictions(), &restrictions, sizeof restrictions), 0);
    EXPECT_FALSE(teammgr_IsUnitAllowed(kTroop));

    // A short BTDL chunk replaces only the bytes it holds.
    uint8_t mask[4] = {0xFF, 0, 0, 0};
    // The four bytes land on the first building mask, low byte first, giving 0xFF; the unit count
    // lies far behind them, at byte 276, and stays.
    ASSERT_TRUE(teammgr_LoadBuildRestrictions(mask, 4));
    EXPECT_EQ(teammgr_GetRestrictions()->buildingMasks[0], 0xFFu);
    EXPECT_EQ(teammgr_GetRestrictions()->unitCount, restrictions.unitCount);
}

TEST_F(ObjectsTest, AFinishedHeadquartersTrainsAFreeHarvesterAtOnce) {
    Def(kHeadquarters)->buildingTime = 1;
    DCB* hq = Make(kHeadquarters, 20.5f, 20.5f, 1);
    Def(kBuilding)->buildingTime = 1;
    // Serves as the control: it finishes under the same conditions and must queue nothing.
    DCB* hall = Make(kBuilding, 30.5f, 20.5f, 1);  // not a headquarters
    hq->flags |= DCBF_CONSTRUCTING;
    hall->flags |= DCBF_CONSTRUCTING;
    // The tag must pass from the headquarters to the unit it trains.
    hq->extra->scriptTags[0] = 9;
    teammgr_GetTeam(1)->unitCap = 10;
    int plat = teammgr_GetTeam(1)->plat;
    // After 50 frames construction is over and the harvester is queued; one more frame brings it
    // out and empties the queue.
    RunFrames(50);
    EXPECT_FALSE(hq->flags & DCBF_CONSTRUCTING);
    EXPECT_EQ(hq->extra->buildQueueCount, 1);
    RunFrames(1);
    EXPECT_EQ(hq->extra->buildQueueCount, 0);
    std::vector<DCB*> made;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) { made.push_back(r); });
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->def->id, 132);
    EXPECT_EQ(made[0]->extra->team, 1);
    EXPECT_EQ(made[0]->extra->scriptTags[0], 9);
    // The team's plat is unchanged, so the harvester was not charged for.
    EXPECT_EQ(teammgr_GetTeam(1)->plat, plat);
    EXPECT_EQ(hall->extra->buildQueueCount, 0);
}

}  // namespace
