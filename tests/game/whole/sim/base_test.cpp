// Bases on a small open ground: where a building may be placed, the build
// queue of 15 with units and research, production in the per-frame pass,
// refunds, construction pieces, repair and rally points.
#include <vector>

#include "game/play/player.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/fow.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/imports.h"
#include "game/ui/sysmsg.h"
#include "shared/data/upgrade.h"

using namespace objtest;

namespace {

constexpr int kOutpost = 74;  // Quelmoor, 3 x 3, no dependency, cost 175
constexpr int kAxeHall = 75;  // needs an Outpost
constexpr int kBastion = 73;  // a tower: near any base building
constexpr int kDrummer = 8;   // trained in 13 s
constexpr int kHarvester = 132;
constexpr int kMine = 385;
constexpr int kDust = 1118;
constexpr int kStoneRamparts = 125;  // the Stronghold's own upgrade: it raises the building's rank

// What the computer player's notices heard: (kind, team, upgrade), kind 'g'
// for an upgrade gained, 'e' for a research that left a queue's head.
std::vector<std::vector<int>> heard;
void HeardGained(int team, int upgrade) { heard.push_back({'g', team, upgrade}); }
void HeardEnded(int team, int upgrade) { heard.push_back({'e', team, upgrade}); }

class BaseTest : public GroundTest {
protected:
    BaseTest() : GroundTest(64) {}
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        sysmsg_Init(nullptr);
        player_Init();
        for (int t = 0; t < TEAM_COUNT; t++) {
            teammgr_GetTeam(t)->plat = 1000;
            teammgr_GetTeam(t)->unitCap = 50;
        }
    }
    void TearDown() override {
        player_ClearCommands();
        fow_FreeMap();
        sysmsg_Shutdown();
        GroundTest::TearDown();
    }
    // A finished Stronghold of the team with its centre at (x, y).
    DCB* Base(float x, float y, int team = 1) { return Make(kHeadquarters, x, y, team); }
    static int Plat(int team) { return teammgr_GetTeam(team)->plat; }
    static int Units(int defID) {
        int n = 0;
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) { n += r->def && r->def->id == defID; });
        return n;
    }
    static std::vector<int> Alerts() {
        std::vector<int> out;
        for (int i = sysmsg_GetPostedCount() - 1; i >= 0; i--)
            if (const SysMsgAlert* a = sysmsg_GetAlert(i)) out.push_back(a->kind);
        return out;
    }
};

// ---------------------------------------------------------------------------
// Placement

TEST_F(BaseTest, PlacementTestsEachRuleInTurn) {
    Base(20.5f, 20.5f);
    struct Case {
        const char* what;
        int def, team, x, y, expected;
    } cases[] = {
        {"open ground near the base", kOutpost, 1, 28, 20, 1},
        {"the base's own cells", kOutpost, 1, 21, 21, 0},
        {"touching the base (one cell around)", kOutpost, 1, 23, 20, 0},
        {"one cell of ground between", kOutpost, 1, 24, 20, 1},
        {"off the edge of the map", kOutpost, 1, 0, 20, 0},
        {"out of the base's reach", kOutpost, 1, 50, 50, 0},
        {"another team's ground", kOutpost, 2, 28, 20, 0},
        {"a headquarters stands anywhere", kHeadquarters, 2, 50, 50, 1},
        {"a tower near a base building", kBastion, 1, 28, 26, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(c.def), c.team, c.x, c.y, 0), c.expected) << c.what;
}

TEST_F(BaseTest, PlacementRefusesBlockedCellsUnitsAndTheFog) {
    Base(20.5f, 20.5f);
    ASSERT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 0), 1);

    // A blocked cell one step beside the footprint.
    source[(size_t)20 * side + 32] = COSTMAP_BLOCKED;
    BuildGround();
    EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 0), 0);
    source[(size_t)20 * side + 32] = 0;
    BuildGround();

    // A unit standing on the footprint.
    DCB* unit = Make(kTroop, 29.5f, 19.5f);
    EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 0), 0);
    dcbs_RemoveDCB(unit);
    EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 0), 1);

    // Fog: only when asked; never-seen cells refuse, seen ones pass.
    ASSERT_TRUE(fow_CreateMap(side, side));
    fow_UpdateAll(FOW_NEVER_SEEN);
    EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 1), 0);
    EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 0), 1);
    fow_UpdateAll(FOW_SEEN);
    EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 1), 1);

    // A plat mine keeps seven cells clear.
    Make(kMine, 34.5f, 26.5f, 0);
    EXPECT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 1, 30, 20, 0), 0);
}

TEST_F(BaseTest, DependenciesNeedAFinishedBuildingOfTheTeam) {
    DCB* slots = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    EXPECT_EQ(dcb_CanTeamBuildUnit(1, Def(kOutpost), slots), 1);  // nothing needed
    EXPECT_EQ(dcb_CanTeamBuildUnit(1, Def(kAxeHall), slots), 0);
    DCB* other = Make(kOutpost, 40.5f, 40.5f, 2);
    EXPECT_EQ(dcb_CanTeamBuildUnit(1, Def(kAxeHall), slots), 0) << "another team's";
    DCB* own = Make(kOutpost, 10.5f, 40.5f, 1);
    own->flags |= DCBF_CONSTRUCTING;
    EXPECT_EQ(dcb_CanTeamBuildUnit(1, Def(kAxeHall), slots), 0) << "under construction";
    own->flags &= ~DCBF_CONSTRUCTING;
    EXPECT_EQ(dcb_CanTeamBuildUnit(1, Def(kAxeHall), slots), 1);
    EXPECT_EQ(dcb_CanTeamBuildUnit(2, Def(kAxeHall), slots), 1);
    EXPECT_EQ(dcb_CanTeamBuildUnit(1, nullptr, slots), 0);
    (void)other;
}

// ---------------------------------------------------------------------------
// Queue

TEST_F(BaseTest, TheQueueHoldsFifteenUnitsAndResearch) {
    DCB* hq = Base(20.5f, 20.5f);
    const Upgrade* up = upgrade_GetUpgradeByID(UPGRADE_ID_CALL_OF_THE_CLANS);
    ASSERT_NE(up, nullptr);
    for (int i = 0; i < DCBS_BUILD_QUEUE; i++)
        ASSERT_EQ(dcb_AddToBuildQueue(hq, i % 3 == 2 ? 0 : kDrummer, up->id, i + 1), 1) << i;
    EXPECT_EQ(dcb_AddToBuildQueue(hq, kDrummer, 0, 0), 0);
    EXPECT_EQ(dcb_AddToBuildQueue(hq, 0, up->id, 0), 0);
    EXPECT_EQ(hq->extra->buildQueueUpgrades[2], up);
    EXPECT_EQ(hq->extra->buildQueueDefs[2], nullptr);

    // A full queue refuses a unit and costs nothing.
    int plat = Plat(1);
    EXPECT_EQ(dcbs_StartBuild(1, hq->id, kDrummer, 0, 0, 0), DCBS_BUILD_QUEUE_FULL);
    EXPECT_EQ(Plat(1), plat);

    // Removing the head moves the rest up with their tags.
    hq->flags |= DCBF_PRODUCING;
    EXPECT_EQ(dcbs_RemoveFromBuildQueue(hq, 0), Def(kDrummer)->cost);
    EXPECT_EQ(hq->extra->buildQueueCount, DCBS_BUILD_QUEUE - 1);
    EXPECT_EQ(hq->extra->buildQueueTags[0], 2);
    EXPECT_EQ(hq->extra->buildQueueUpgrades[1], up);
    EXPECT_EQ(hq->extra->buildQueueTags[DCBS_BUILD_QUEUE - 1], 0);
    EXPECT_FALSE(hq->flags & DCBF_PRODUCING);
    EXPECT_EQ(dcbs_RemoveFromBuildQueue(hq, 1), up->researchCost);
    EXPECT_EQ(dcbs_RemoveFromBuildQueue(hq, DCBS_BUILD_QUEUE), 0);

    // A count from a file beyond the table is read as a full queue.
    hq->extra->buildQueueCount = 400;
    EXPECT_EQ(dcbs_GetBuildQueueCount(hq), DCBS_BUILD_QUEUE);
    EXPECT_EQ(dcb_AddToBuildQueue(hq, kDrummer, 0, 0), 0);
    hq->extra->buildQueueCount = -3;
    EXPECT_EQ(dcbs_GetBuildQueueCount(hq), 0);
    EXPECT_EQ(dcbs_RemoveFromBuildQueue(hq, 0), 0);
}

TEST_F(BaseTest, ProductionTakesTheBuildTimeThenSendsTheUnitToTheRallyPoint) {
    DCB* hq = Base(20.5f, 20.5f);
    hq->extra->rallyX = 30;
    hq->extra->rallyY = 20;
    int plat = Plat(1);
    ASSERT_EQ(dcbs_StartBuild(1, hq->id, kDrummer, 0, 0, 9), DCBS_BUILD_QUEUED);
    EXPECT_EQ(Plat(1), plat - Def(kDrummer)->cost);
    // The divider only paces the computer players: production keeps the table's time.
    dcb_SetBuildTimeDivider(5);
    int32_t frames = dcb_GetBuildTimeFrames(Def(kDrummer));
    ASSERT_EQ(frames, 13 * 50);
    RunFrames(1);  // the queue starts
    RunFrames(frames);
    EXPECT_EQ(Units(kDrummer), 0);
    RunFrames(1);
    dcb_SetBuildTimeDivider(1);
    ASSERT_EQ(Units(kDrummer), 1);
    EXPECT_EQ(hq->extra->buildQueueCount, 0);
    DCB* made = nullptr;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) { made = r; });
    EXPECT_EQ(made->extra->scriptTags[0], 9);
    EXPECT_EQ(teammgr_GetTeam(1)->unitCount, 1);
    // The rally order is a command of the team that no user gave.
    ASSERT_EQ(player_GetCommandCount(), 1);
    const PlayerCommand* c = player_GetCommand(0);
    EXPECT_EQ(c->kind, PLAYER_CMD_ADVANCE);
    EXPECT_EQ(c->issuedByUser, 0);
    EXPECT_EQ(c->ids[0], made->id);
    EXPECT_EQ(c->x, 30);
    EXPECT_EQ(c->y, 20);
}

TEST_F(BaseTest, ATeamAtItsCapHoldsUnitsButNotResearch) {
    DCB* hq = Base(20.5f, 20.5f);
    teammgr_GetTeam(1)->unitCount = teammgr_GetTeam(1)->unitCap;
    ASSERT_EQ(dcbs_StartBuild(1, hq->id, kDrummer, 0, 0, 0), DCBS_BUILD_QUEUED);
    EXPECT_EQ(hq->extra->holdFlag, 1);
    RunFrames(2000);
    EXPECT_EQ(Units(kDrummer), 0);
    teammgr_GetTeam(1)->unitCount = 0;
    RunFrames(dcb_GetBuildTimeFrames(Def(kDrummer)) + 2);
    EXPECT_EQ(Units(kDrummer), 1);

    DCB* lab = Make(kOutpost, 40.5f, 20.5f, 1);
    teammgr_GetTeam(1)->unitCount = teammgr_GetTeam(1)->unitCap;
    ASSERT_EQ(dcb_AddToBuildQueue(lab, 0, UPGRADE_ID_CALL_OF_THE_CLANS, 0), 1);
    dcbs_UpdateProductionAnimation(lab, 1);
    EXPECT_EQ(lab->extra->holdFlag, 0);
}

TEST_F(BaseTest, CancelledAndKilledQueuesComeBackButNotToTeamZero) {
    const Upgrade* up = upgrade_GetUpgradeByID(UPGRADE_ID_CALL_OF_THE_CLANS);
    for (int team : {1, 0}) {
        DCB* hq = Base(20.5f, 20.5f, team);
        ASSERT_EQ(dcbs_StartBuild(team, hq->id, kDrummer, 0, 0, 0), DCBS_BUILD_QUEUED);
        ASSERT_EQ(dcb_AddToBuildQueue(hq, 0, up->id, 0), 1);
        int before = Plat(team);
        dcbs_KillDCB(hq, 1);
        int back = team == 0 ? 0 : Def(kDrummer)->cost + up->researchCost;
        EXPECT_EQ(Plat(team), before + back) << team;
        EXPECT_EQ(hq->extra->buildQueueCount, 0);
        dcbs_RemoveDCB(hq);
    }
}

// The computer player learns of every upgrade its team gains, a building's
// own upgrade included (the team record keeps none of those, so without the
// notice it would research it again at every chance), and of every research
// that leaves the head of a queue, finished or cancelled.
TEST_F(BaseTest, TheComputerPlayerHearsOfEveryResearchThatEnds) {
    SimImports saved = *simimports_Get();
    SimImports t = saved;
    t.upgradeGained = HeardGained;
    t.researchEnded = HeardEnded;
    simimports_Set(&t);
    const int clans = UPGRADE_ID_CALL_OF_THE_CLANS;
    struct Case {
        const char* what;
        int unitFirst;  // a Drummer ahead of the research
        int upgrade;
        int cancelAt;  // -1: run to the end; else the index removed
        std::vector<std::vector<int>> expected;
        int recorded;  // the team record holds the upgrade afterwards
    } cases[] = {
        {"a team upgrade researched", 0, clans, -1, {{'g', 1, clans}, {'e', 1, clans}}, 1},
        {"a building's upgrade researched",
         0,
         kStoneRamparts,
         -1,
         {{'g', 1, kStoneRamparts}, {'e', 1, kStoneRamparts}},
         0},
        {"the research at the head cancelled", 0, clans, 0, {{'e', 1, clans}}, 0},
        {"a research waiting behind a unit cancelled", 1, clans, 1, {}, 0},
        {"the unit ahead of a research cancelled", 1, clans, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        teammgr_GetTeam(1)->upgradeCount = 0;
        DCB* hq = Base(20.5f, 20.5f);
        ASSERT_NE(upgrade_GetUpgradeByID(c.upgrade), nullptr);
        if (c.unitFirst) {
            ASSERT_EQ(dcb_AddToBuildQueue(hq, kDrummer, 0, 0), 1);
        }
        ASSERT_EQ(dcb_AddToBuildQueue(hq, 0, c.upgrade, 0), 1);
        hq->flags |= DCBF_PRODUCING;
        int rank = hq->extra->rank;
        heard.clear();
        if (c.cancelAt >= 0) {
            dcbs_RemoveFromBuildQueue(hq, c.cancelAt);
        } else {
            RunFrames(upgrade_GetUpgradeByID(c.upgrade)->researchTime * 50 + 2);
            EXPECT_EQ(hq->extra->buildQueueCount, 0);
            EXPECT_EQ(hq->extra->rank, c.upgrade == kStoneRamparts ? rank + 1 : rank);
        }
        EXPECT_EQ(heard, c.expected);
        EXPECT_EQ(teammgr_TeamHasUpgrade(1, c.upgrade), c.recorded);
        dcbs_RemoveDCB(hq);
    }
    simimports_Set(&saved);
}

// ---------------------------------------------------------------------------
// Construction and repair

TEST_F(BaseTest, ABuildingStartsAsASixteenthUnderItsConstructionPieces) {
    Base(20.5f, 20.5f);
    teammgr_GetTeam(1)->plat = 250;
    int before = sysmsg_GetPostedCount();
    // Both pieces are made on every machine; the second belongs to one faction.
    ObjDef* outpost = Def(kOutpost);
    int32_t second = outpost->constructionEffect2;
    outpost->constructionEffect2 = kDust;
    ASSERT_EQ(dcbs_StartBuild(1, 0, kOutpost, 30, 20, 7), DCBS_BUILD_PLACED);
    outpost->constructionEffect2 = second;
    EXPECT_EQ(Plat(1), 75);
    EXPECT_GT(sysmsg_GetPostedCount(), before);
    EXPECT_EQ(Alerts().back(), 14);
    DCB* b = nullptr;
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* r) {
        if (r->def->id == kOutpost) b = r;
    });
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->flags & DCBF_CONSTRUCTING);
    EXPECT_EQ(b->extra->hitPoints, dcbs_GetMaxHitPoints(b) / 16);
    EXPECT_EQ(b->extra->scriptTags[0], 7);
    for (DCB* piece : b->extra->scaffolding) {
        ASSERT_NE(piece, nullptr);
        EXPECT_TRUE(dcbs_IsInBlock(piece));
        EXPECT_EQ(piece->extra->ownerID, b->id);
        EXPECT_EQ(piece->extra->lifetime, dcb_GetBuildTimeFrames(outpost));
    }

    // Too little plat refuses the next one; team 0 builds whatever its plat.
    EXPECT_EQ(dcbs_StartBuild(1, 0, kOutpost, 40, 20, 0), DCBS_BUILD_NOTHING);
    teammgr_GetTeam(0)->plat = 0;
    EXPECT_EQ(dcbs_StartBuild(0, 0, kOutpost, 40, 30, 0), DCBS_BUILD_PLACED);

    // Finishing: full opacity, the pieces gone, the hit points grown to the top.
    RunFrames(dcb_GetBuildTimeFrames(outpost));
    EXPECT_FALSE(b->flags & DCBF_CONSTRUCTING);
    EXPECT_EQ(b->extra->scaffolding[0], nullptr);
    EXPECT_EQ(b->extra->scaffolding[1], nullptr);
    EXPECT_FLOAT_EQ(b->fade, 1.0f);
    EXPECT_GE(b->extra->hitPoints, dcbs_GetMaxHitPoints(b) - 1);
}

TEST_F(BaseTest, RepairCostsPlatEachSecondAndStopsWhenItRunsOut) {
    DCB* b = Make(kOutpost, 30.5f, 20.5f, 1);
    int most = dcbs_GetMaxHitPoints(b);
    dcbs_SetVitals(b, 100, 0, 0);
    ASSERT_EQ(dcb_AddToBuildQueue(b, kDrummer, 0, 0), 1);
    teammgr_GetTeam(1)->plat = 5;
    dcbs_StartRepair(b);
    // The demo data's repair row: 20 a second for 2 plat.
    EXPECT_EQ(b->extra->repairAmount, 20);
    EXPECT_EQ(b->extra->repairCost, 2);
    EXPECT_TRUE(b->flags & DCBF_REPAIRING);
    RunFrames(1);
    EXPECT_EQ(b->extra->holdFlag, 1) << "production waits for the repair";
    dcbs_SetGameFrame(49);
    RunFrames(1);  // frame 50: one second
    EXPECT_EQ(Plat(1), 3);
    EXPECT_EQ(b->extra->hitPoints, 120);
    EXPECT_TRUE(b->flags & DCBF_REPAIRING) << "not yet full";
    // Near the top, the next second fills it and the repair ends.
    dcbs_SetVitals(b, most - 10, 0, 0);
    dcbs_SetGameFrame(99);
    RunFrames(1);  // frame 100
    EXPECT_EQ(Plat(1), 1);
    EXPECT_EQ(b->extra->hitPoints, most);
    EXPECT_FALSE(b->flags & DCBF_REPAIRING) << "full";
    EXPECT_EQ(b->extra->holdFlag, 0);

    // Plat that does not exceed the cost ends the repair unpaid.
    dcbs_SetVitals(b, 100, 0, 0);
    teammgr_GetTeam(1)->plat = 2;
    dcbs_StartRepair(b);
    dcbs_SetGameFrame(149);
    RunFrames(1);
    EXPECT_EQ(Plat(1), 2);
    EXPECT_EQ(b->extra->hitPoints, 100);
    EXPECT_FALSE(b->flags & DCBF_REPAIRING);
}

// ---------------------------------------------------------------------------
// Rally points

TEST_F(BaseTest, RallyTargetsGiveHarvestOrAdvanceAndGuard) {
    DCB* hq = Base(20.5f, 20.5f);
    // The default point lies outside the building's own cells.
    EXPECT_EQ(hq->extra->rallyTarget, 0);
    EXPECT_FALSE(hq->extra->rallyX >= 18 && hq->extra->rallyX < 22 && hq->extra->rallyY >= 18 &&
                 hq->extra->rallyY < 22);

    DCB* mine = Make(kMine, 40.5f, 40.5f, 0);
    DCB* harvester = Make(kHarvester, 25.5f, 25.5f, 1);
    hq->extra->rallyTarget = mine->id;
    dcbs_SendToRallyPoint(hq, harvester);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_HARVEST);
    EXPECT_EQ(player_GetCommand(0)->target, mine->id);
    player_ClearCommands();

    DCB* ally = Make(kOutpost, 40.5f, 20.5f, 1);
    DCB* soldier = Make(kTroop, 25.5f, 27.5f, 1);
    hq->extra->rallyTarget = ally->id;
    dcbs_SendToRallyPoint(hq, soldier);
    ASSERT_EQ(player_GetCommandCount(), 2);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_ADVANCE);
    EXPECT_EQ(player_GetCommand(0)->target, ally->id);
    EXPECT_EQ(player_GetCommand(1)->kind, PLAYER_CMD_GUARD);
    EXPECT_EQ(player_GetCommand(1)->queued, 1);
    EXPECT_EQ(player_GetCommand(1)->value, 4);
    player_ClearCommands();

    // The target gone: the default point comes back.
    dcbs_RemoveDCB(ally);
    EXPECT_EQ(hq->extra->rallyTarget, 0);
}

// ---------------------------------------------------------------------------
// Movement services

TEST_F(BaseTest, NearbyOccupantsSpiralOutwardAndStopAtTheCapacity) {
    DCB* self = Make(kTroop, 20.5f, 20.5f);
    DCB* east = Make(kTroop, 21.5f, 20.5f);   // the walk's first cell
    DCB* north = Make(kTroop, 21.5f, 21.5f);  // its second
    DCB* last = Make(kTroop, 18.5f, 18.5f);   // its twentieth
    Make(kTroop, 23.5f, 20.5f);               // beyond the walk
    DCB* out[8] = {};
    int count = 8;
    EXPECT_EQ(dcbs_ListNearbyOccupants(self, 20, 20, out, &count), 3);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(out[0], east);
    EXPECT_EQ(out[1], north);
    EXPECT_EQ(out[2], last);
    count = 1;
    EXPECT_EQ(dcbs_ListNearbyOccupants(self, 20, 20, out, &count), 1);
    EXPECT_EQ(out[0], east);
}

}  // namespace
