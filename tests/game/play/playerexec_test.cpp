// Command executors on live objects of the demo data: the defeat rule, group
// moves with formation slots and staggered starts, attack or recruit, the
// orders of the other unit commands, building commands, the refund of a
// destroyed building, alliances, conceding, the bounds of commands that come
// from outside, and the computer players' plat bonus.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playerexec.h"
#include "game/sim/dcbs.h"
#include "game/sim/formation.h"
#include "shared/core/matrix.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/world/terrain.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

constexpr int kRecruiter = 20;  // Herald: faction 1, recruits with upgrade 62
constexpr int kHarvester = 132;
constexpr int kMine = 385;
constexpr int kTower = 54;
constexpr int kBase = 72;

// What this machine hears and sees of the commands, as the interface is told
// of it through the missions' import table.
struct Told {
    int errorSounds;
    std::vector<std::vector<int64_t>> pings;  // x, y, colour
    std::vector<int> gameMessages;
};
Told told;

class ExecTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        told = Told{};
        kept = *playimports_Get();
        PlayImports t = kept;
        t.playErrorSound = [] { told.errorSounds++; };
        t.addPing = [](int32_t x, int32_t y, uint32_t colour) { told.pings.push_back({x, y, colour}); };
        t.playGameMessage = [](int n) { told.gameMessages.push_back(n); };
        playimports_Set(&t);
        formation_Init();
        player_Init();
        gameframe_Set(100);
        missionsetup_Edit()->flags = 0;
        missionsetup_Edit()->missiontype = 2;
        for (int t = 1; t < TEAM_COUNT; t++) teammgr_GetTeam(t)->controller = TEAM_CONTROLLER_PLAYER;
    }
    void TearDown() override {
        playimports_Set(&kept);
        player_RemoveAllPlayers();
        player_ClearCommands();
        gameframe_Set(0);
        missionsetup_SetMissionType(0);
        dcb_SetBuildTimeDivider(1);
        ObjectsTest::TearDown();
    }
    static PlayerCommand Cmd(int kind, int team, std::vector<DCB*> units = {}) {
        PlayerCommand c{};
        c.kind = kind;
        c.team = team;
        for (DCB* u : units) c.ids[c.count++] = u ? u->id : 0;
        return c;
    }
    static int Run(const PlayerCommand& c) { return player_ExecuteCommand(&c); }
    static void Research(int team, int upgrade) {
        TeamRecord* t = teammgr_GetTeam(team);
        t->upgrades[t->upgradeCount++].id = upgrade;
    }
    PlayImports kept;
};

TEST_F(ExecTest, ADefeatedTeamsCommandsDoNothingButAttack) {
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* enemy = Make(kTroop, 14.5f, 10.5f, 2);
    teammgr_GetTeam(1)->eliminated = 1;

    PlayerCommand move = Cmd(PLAYER_CMD_MOVETO, 1, {unit});
    move.x = 30;
    move.y = 10;
    EXPECT_EQ(Run(move), 1);
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_NULL);
    Run(Cmd(PLAYER_CMD_STANDFIRM, 1, {unit}));
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_NULL);

    PlayerCommand attack = Cmd(PLAYER_CMD_ATTACK, 1, {unit});
    attack.target = enemy->id;
    Run(attack);
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_ATTACK);
    EXPECT_EQ(unit->extra->command.target, enemy->id);
}

TEST_F(ExecTest, MoveToStaggersTheGroupAndLeavesAnIdenticalOrderAlone) {
    DCB* units[3] = {Make(kTroop, 10.5f, 10.0f), Make(kTroop, 10.5f, 11.0f), Make(kTroop, 10.5f, 12.0f)};
    for (DCB* u : units) u->extra->updateCountdown = 0;
    PlayerCommand move = Cmd(PLAYER_CMD_MOVETO, 1, {units[0], units[1], units[2]});
    move.x = 40;
    move.y = 11;
    move.value3 = 1;
    int32_t serial = aifunc_GetNextCommandID() + 1;
    Run(move);
    for (int i = 0; i < 3; i++) {
        const UnitCommand& c = units[i]->extra->command;
        EXPECT_EQ(c.kind, AIFUNC_MOVETO) << i;
        EXPECT_EQ(c.serial, serial) << i;  // one serial for the whole command
        EXPECT_EQ(c.flags, 2u) << i;
        EXPECT_EQ(c.value, 0) << i;  // due east: facing 0 degrees
        EXPECT_EQ(units[i]->extra->updateCountdown, 2 * i + 2) << i;
        for (int j = 0; j < i; j++)
            EXPECT_FALSE(c.x == units[j]->extra->command.x && c.y == units[j]->extra->command.y) << i << " " << j;
    }

    // The same order again, not queued: nothing changes, no unit is held back.
    for (DCB* u : units) u->extra->updateCountdown = 0;
    Run(move);
    for (DCB* u : units) {
        EXPECT_EQ(u->extra->command.serial, serial);
        EXPECT_EQ(u->extra->updateCountdown, 0);
        EXPECT_EQ(u->extra->queueCount, 0);
    }
    // Queued, the same order goes behind the current one.
    move.queued = 1;
    Run(move);
    for (DCB* u : units) EXPECT_EQ(u->extra->queueCount, 1);
    // A facing given with the command wins over the formation's.
    move.queued = 0;
    move.value = 135;
    move.value3 = 0;
    Run(move);
    EXPECT_EQ(units[0]->extra->command.value, 135);
    EXPECT_EQ(units[0]->extra->command.flags, 0u);
}

// Every slot of a full group starts 2i + 2 frames late, exactly.
TEST_F(ExecTest, StaggeredStartsAreWholeFramesForEveryGroupSize) {
    std::vector<DCB*> units;
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) units.push_back(Make(kTroop, 10.5f + (float)i, 10.5f));
    for (DCB* u : units) u->extra->updateCountdown = 0;
    PlayerCommand move = Cmd(PLAYER_CMD_MOVETO, 1, units);
    move.x = 16;  // straight north of the group's centre (16.0, 10.5)
    move.y = 60;
    Run(move);
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) EXPECT_EQ(units[i]->extra->updateCountdown, 2 * i + 2) << i;
    EXPECT_EQ(units[0]->extra->command.value, 90);  // due north
}

TEST_F(ExecTest, PlaceInFormationTurnsTheFormationTowardTheDestination) {
    DCB* a = Make(kTroop, 10.5f, 10.0f);
    DCB* b = Make(kBigTroop, 11.5f, 10.0f);  // centre (11, 10)
    DCB* units[2] = {a, b};
    UnitCommand orders[2] = {};
    formation_SetFormationType(FORMATION_ROW);
    player_PlaceInFormation(units, orders, 2, 11, 30, 0);  // north of the pair
    EXPECT_EQ(orders[0].value, 90);
    EXPECT_EQ(orders[1].value, 90);
    // Row, north: slots (0, 2) and (1, 2); spacing is the wider footprint.
    int spacing = std::max(a->footprintWidth, b->footprintWidth);
    FormationOffset off[2];
    formation_GetSlotOffsets(2, (float)spacing, FORMATION_ROW, off, matrix_Atan2(0.0f, 20.0f), 0);
    EXPECT_EQ(orders[0].x, 11 + off[0].x);
    EXPECT_EQ(orders[1].x, 11 + off[1].x);
    EXPECT_EQ(orders[1].x - orders[0].x, spacing);
    EXPECT_EQ(orders[0].y, 30);
    // Westward: facing 180.
    player_PlaceInFormation(units, orders, 2, 0, 10, 1);
    EXPECT_EQ(orders[0].value, 180);
}

TEST_F(ExecTest, AttackOnARecruitableBuildingRecruitsWhenTheTeamMay) {
    DCB* herald = Make(kRecruiter, 10.5f, 10.5f, 1);
    DCB* troop = Make(kTroop, 11.5f, 10.5f, 1);
    DCB* garrison = Make(kBuilding, 20.5f, 20.5f, 2);
    DCB* tower = Make(kTower, 30.5f, 20.5f, 2);
    PlayerCommand attack = Cmd(PLAYER_CMD_ATTACK, 1, {herald, troop});
    attack.target = garrison->id;
    Run(attack);
    EXPECT_EQ(herald->extra->command.kind, AIFUNC_ATTACK);  // no recruit upgrade yet

    Research(1, 62);
    Run(attack);
    EXPECT_EQ(herald->extra->command.kind, AIFUNC_RECRUIT);
    EXPECT_EQ(herald->extra->command.target, garrison->id);
    EXPECT_EQ(troop->extra->command.kind, AIFUNC_ATTACK);  // not a recruiter

    attack.target = tower->id;  // towers are never recruited
    Run(attack);
    EXPECT_EQ(herald->extra->command.kind, AIFUNC_ATTACK);

    // A dying target, or one feigning death, is no target.
    DCB* other = Make(kTroop, 16.5f, 10.5f, 2);
    other->flags |= 0x8000000u;
    attack.target = other->id;
    Run(attack);
    EXPECT_EQ(herald->extra->command.target, tower->id);
}

TEST_F(ExecTest, WhoMayRecruit) {
    DCB* herald = Make(kRecruiter, 10.5f, 10.5f, 1);
    ObjDef* def = Def(kRecruiter);
    struct Case {
        int faction, team, upgrade;
        int expected;
    } cases[] = {
        {1, 1, 0, 0}, {1, 1, 62, 1}, {1, 1, 63, 0}, {2, 1, 63, 1}, {3, 1, 61, 1}, {3, 1, 62, 0},
        {0, 1, 0, 1}, {4, 1, 0, 1},  {5, 1, 0, 1},  {6, 1, 62, 0}, {1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        teammgr_GetTeam(1)->upgradeCount = 0;
        if (c.upgrade) Research(1, c.upgrade);
        def->mega_faction = c.faction;
        herald->extra->team = (uint8_t)c.team;
        EXPECT_EQ(player_CanRecruit(herald), c.expected) << c.faction << " " << c.team << " " << c.upgrade;
    }
    EXPECT_EQ(player_CanRecruit(Make(kTroop)), 0);
    EXPECT_EQ(player_CanRecruit(nullptr), 0);
    EXPECT_EQ(player_IsRecruitableBuilding(Make(kBuilding, 20.5f, 20.5f)), 1);
    EXPECT_EQ(player_IsRecruitableBuilding(Make(kMine, 30.5f, 30.5f, 0)), 0);
    EXPECT_EQ(player_IsRecruitableBuilding(herald), 0);
}

// The order each unit command gives, with its target and parameter.
TEST_F(ExecTest, UnitCommandsGiveTheirOrders) {
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* friendUnit = Make(kTroop, 12.5f, 10.5f, 1);
    DCB* building = Make(kBuilding, 20.5f, 20.5f, 1);
    DCB* ground = Make(OBJDEF_ID_GROUND_ITEM, 16.5f, 16.5f, 0);
    ASSERT_NE(ground, nullptr);
    // The order as the executor gives it, before the unit's AI starts it.
    unit->extra->aiFunc = nullptr;
    struct Case {
        const char* name;
        int kind, target, value, value2;
        int order, orderTarget, orderParam;
        uint32_t orderFlags;
    } cases[] = {
        {"DropItem", PLAYER_CMD_DROPITEM, 0, 7, 0, AIFUNC_DROPITEM, 7, 0, 0},
        {"PickupItem", PLAYER_CMD_PICKUPITEM, ground->id, 0, 0, AIFUNC_PICKUPITEM, ground->id, 0, 0},
        {"LookAt", PLAYER_CMD_LOOKAT, friendUnit->id, 0, 0, AIFUNC_LOOKAT, friendUnit->id, 0, 0},
        {"Advance on a target", PLAYER_CMD_ADVANCE, friendUnit->id, 0, 0, AIFUNC_ADVANCE, friendUnit->id, 0, 0},
        {"Advance to a place", PLAYER_CMD_ADVANCE, 0, 0, 0, AIFUNC_ADVANCE, 0, 0, 0},
        {"Guard a unit", PLAYER_CMD_GUARD, friendUnit->id, 3, 0, AIFUNC_DEFEND, friendUnit->id, 3, 0},
        {"Guard a place", PLAYER_CMD_GUARD, 0, 4, 0, AIFUNC_DEFEND, 0, 4, 0},
        {"StandFirm", PLAYER_CMD_STANDFIRM, 0, 0, 0, AIFUNC_STANDFIRM, 0, 0, 0},
        {"Patrol", PLAYER_CMD_PATROL, 0, 0, 1, AIFUNC_PATROL, 0, 0, 2},
    };
    for (const Case& c : cases) {
        aifunc_IssueCommand(unit, nullptr, 0);
        PlayerCommand cmd = Cmd(c.kind, 1, {unit});
        cmd.target = c.target;
        cmd.value = c.value;
        cmd.value2 = c.value2;
        cmd.x = 30;
        cmd.y = 12;
        Run(cmd);
        const UnitCommand& o = unit->extra->command;
        EXPECT_EQ(o.kind, c.order) << c.name;
        EXPECT_EQ(o.target, c.orderTarget) << c.name;
        EXPECT_EQ(o.param, c.orderParam) << c.name;
        EXPECT_EQ(o.flags, c.orderFlags) << c.name;
    }
    // Guarding a unit does not send that unit to guard itself; LookAt is for units only.
    aifunc_IssueCommand(friendUnit, nullptr, 0);
    PlayerCommand guard = Cmd(PLAYER_CMD_GUARD, 1, {unit, friendUnit});
    guard.target = friendUnit->id;
    Run(guard);
    EXPECT_EQ(friendUnit->extra->command.kind, AIFUNC_NULL);
    PlayerCommand look = Cmd(PLAYER_CMD_LOOKAT, 1, {building});
    look.target = unit->id;
    Run(look);
    EXPECT_EQ(building->extra->command.kind, AIFUNC_NULL);
    // A foreign unit takes no orders; team 0 (the scripts) owns every object.
    DCB* enemy = Make(kTroop, 40.5f, 10.5f, 2);
    Run(Cmd(PLAYER_CMD_STANDFIRM, 1, {enemy}));
    EXPECT_EQ(enemy->extra->command.kind, AIFUNC_NULL);
    Run(Cmd(PLAYER_CMD_STANDFIRM, 0, {enemy}));
    EXPECT_EQ(enemy->extra->command.kind, AIFUNC_STANDFIRM);
    // A stunned unit is not usable.
    enemy->flags |= 0x2000000u;
    aifunc_IssueCommand(enemy, nullptr, 0);
    Run(Cmd(PLAYER_CMD_STANDFIRM, 0, {enemy}));
    EXPECT_EQ(enemy->extra->command.kind, AIFUNC_NULL);
}

TEST_F(ExecTest, HarvestersHarvestMinesAndReturnToTheirOwnBases) {
    DCB* harvester = Make(kHarvester, 10.5f, 10.5f, 1);
    DCB* troop = Make(kTroop, 11.5f, 10.5f, 1);
    DCB* mine = Make(kMine, 20.5f, 20.5f, 0);
    DCB* base = Make(kBase, 30.5f, 30.5f, 1);
    DCB* enemyBase = Make(kBase, 40.5f, 40.5f, 2);
    DCB* garrison = Make(kBuilding, 40.5f, 20.5f, 1);
    // A mine with plat to take and a load to bring home: the orders last.
    mine->extra->carriedResource = 100;
    harvester->extra->carriedResource = 5;
    PlayerCommand harvest = Cmd(PLAYER_CMD_HARVEST, 1, {harvester, troop});
    harvest.target = mine->id;
    Run(harvest);
    EXPECT_EQ(harvester->extra->command.kind, AIFUNC_HARVEST);
    EXPECT_EQ(harvester->extra->command.target, mine->id);
    EXPECT_EQ(troop->extra->command.kind, AIFUNC_NULL);
    int32_t serial = harvester->extra->command.serial;
    Run(harvest);  // already harvesting there
    EXPECT_EQ(harvester->extra->command.serial, serial);

    harvest.target = base->id;
    Run(harvest);
    EXPECT_EQ(harvester->extra->command.target, base->id);
    for (DCB* refused : {enemyBase, garrison}) {
        harvest.target = refused->id;
        Run(harvest);
        EXPECT_EQ(harvester->extra->command.target, base->id);
    }
}

TEST_F(ExecTest, BuildingCommands) {
    DCB* garrison = Make(kBuilding, 20.5f, 20.5f, 1);
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);

    PlayerCommand rally = Cmd(PLAYER_CMD_SETRALLYPOINT, 1, {garrison});
    rally.x = 33;
    rally.y = 44;
    Run(rally);
    EXPECT_EQ(garrison->extra->rallyX, 33);
    EXPECT_EQ(garrison->extra->rallyY, 44);
    EXPECT_EQ(garrison->extra->rallyTarget, 0);
    rally.target = unit->id;
    Run(rally);
    EXPECT_EQ(garrison->extra->rallyTarget, unit->id);
    EXPECT_EQ(garrison->extra->rallyX, 0);
    rally.target = 70000;  // not an id: taken as no target
    Run(rally);
    EXPECT_EQ(garrison->extra->rallyTarget, 0);
    EXPECT_EQ(garrison->extra->rallyX, 33);
    Run(Cmd(PLAYER_CMD_SETRALLYPOINT, 2, {garrison}));  // another team's building
    EXPECT_EQ(garrison->extra->rallyX, 33);

    // RepairBuilding stops a running repair; Cancel also clears the orders.
    garrison->flags |= DCBF_REPAIRING;
    Run(Cmd(PLAYER_CMD_REPAIRBUILDING, 1, {garrison}));
    EXPECT_EQ(garrison->flags & DCBF_REPAIRING, 0u);
    garrison->flags |= DCBF_REPAIRING | DCBF_CONSTRUCTING;
    Run(Cmd(PLAYER_CMD_REPAIRBUILDING, 1, {garrison}));  // not while under construction
    EXPECT_NE(garrison->flags & DCBF_REPAIRING, 0u);
    garrison->flags &= ~(uint32_t)DCBF_CONSTRUCTING;
    UnitCommand order = {};
    order.kind = AIFUNC_MOVETO;
    aifunc_IssueCommand(unit, &order, 0);
    Run(Cmd(PLAYER_CMD_CANCEL, 1, {garrison}));
    EXPECT_EQ(garrison->flags & DCBF_REPAIRING, 0u);
    Run(Cmd(PLAYER_CMD_CANCEL, 1, {unit}));
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_NULL);
}

TEST_F(ExecTest, BuildTrainsInTheSidesOwnBuildingsAndPlacesWithTheTests) {
    DCB* base = Make(kBase, 20.5f, 20.5f, 1);
    DCB* theirs = Make(kBase, 60.5f, 60.5f, 2);
    teammgr_GetTeam(1)->plat = 1000;
    teammgr_GetTeam(2)->plat = 1000;
    const int32_t cost = Def(kRecruiter)->cost;

    PlayerCommand train = Cmd(PLAYER_CMD_BUILD, 1, {base});
    train.value = kRecruiter;
    train.value2 = 5;  // the tag
    Run(train);
    ASSERT_EQ(base->extra->buildQueueCount, 1);
    EXPECT_EQ(base->extra->buildQueueTags[0], 5);
    EXPECT_EQ(teammgr_GetTeam(1)->plat, 1000 - cost);

    // A peer naming another side's building trains nothing and pays nothing.
    PlayerCommand peer = train;
    peer.team = 2;
    peer.recordFlags = PLAYER_RECORD;
    Run(peer);
    EXPECT_EQ(base->extra->buildQueueCount, 1);
    EXPECT_EQ(teammgr_GetTeam(2)->plat, 1000);
    // The scripts' side trains anywhere.
    PlayerCommand script = train;
    script.team = 0;
    script.ids[0] = theirs->id;
    Run(script);
    EXPECT_EQ(theirs->extra->buildQueueCount, 1);

    // value3 skips the placement test only for what no user or peer sent:
    // this ground has no terrain, so the test itself always refuses.
    auto towers = [] {
        int n = 0;
        dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* r) { n += r->def->id == kTower; });
        return n;
    };
    PlayerCommand place = Cmd(PLAYER_CMD_BUILD, 1);
    place.value = kTower;
    place.x = 24;
    place.y = 20;
    place.value3 = 1;
    struct Case {
        const char* from;
        int32_t issued, record, placed;
    } cases[] = {{"a user", 1, PLAYER_RECORD, 0}, {"a peer", 0, PLAYER_RECORD, 0}, {"a script", 0, 0, 1}};
    for (const Case& c : cases) {
        int before = towers();
        place.issuedByUser = c.issued;
        place.recordFlags = c.record;
        Run(place);
        EXPECT_EQ(towers() - before, c.placed) << c.from;
    }
    // A cell outside every map is refused before any arithmetic, even for a
    // script: 65,535 is what a 16-bit coordinate from a peer can say.
    for (int32_t at : {65535, 40000, TERRAIN_MAX_CELLS}) {
        int before = towers();
        place.x = place.y = at;
        Run(place);
        EXPECT_EQ(towers(), before) << at;
    }
}

TEST_F(ExecTest, CancelUpgradeAndRepairWorkTheQueue) {
    DCB* base = Make(kBase, 20.5f, 20.5f, 1);
    TeamRecord* team = teammgr_GetTeam(1);
    team->plat = 1000;
    const Upgrade* up = upgrade_GetUpgradeByID(UPGRADE_ID_CALL_OF_THE_CLANS);
    ASSERT_NE(up, nullptr);

    PlayerCommand research = Cmd(PLAYER_CMD_UPGRADE, 1, {base});
    research.value = up->id;
    Run(research);
    ASSERT_EQ(base->extra->buildQueueCount, 1);
    EXPECT_EQ(base->extra->buildQueueUpgrades[0], up);
    EXPECT_EQ(team->plat, 1000 - up->researchCost);
    int clicks = told.errorSounds;
    Run(research);  // already listed: the local side hears the error
    EXPECT_EQ(base->extra->buildQueueCount, 1);
    EXPECT_EQ(team->plat, 1000 - up->researchCost);
    EXPECT_EQ(told.errorSounds, clicks + 1);

    PlayerCommand cancel = Cmd(PLAYER_CMD_CANCELBUILDQUEUE, 1, {base});
    cancel.value = 0;
    Run(cancel);
    EXPECT_EQ(base->extra->buildQueueCount, 0);
    EXPECT_EQ(team->plat, 1000);
    cancel.value = 40;  // beyond the queue
    Run(cancel);
    EXPECT_EQ(team->plat, 1000);

    // Repair toggles, and only a damaged building starts one.
    PlayerCommand repair = Cmd(PLAYER_CMD_REPAIRBUILDING, 1, {base});
    Run(repair);
    EXPECT_EQ(base->flags & DCBF_REPAIRING, 0u);
    base->extra->hitPoints = 10;
    Run(repair);
    EXPECT_NE(base->flags & DCBF_REPAIRING, 0u);
    EXPECT_EQ(base->extra->repairAmount, 20);  // the demo data's repair row
    EXPECT_EQ(base->extra->repairCost, 2);
    base->extra->holdFlag = 1;
    Run(repair);
    EXPECT_EQ(base->flags & DCBF_REPAIRING, 0u);
    EXPECT_EQ(base->extra->holdFlag, 0) << "the hold is released";
}

TEST_F(ExecTest, DestroyBuildingRefunds) {
    DCB* garrison = Make(kBuilding, 20.5f, 20.5f, 1);
    ObjDef* def = Def(kBuilding);
    def->cost = 300;
    def->buildingTime = 40;  // 2,000 frames
    int32_t maximum = dcbs_GetMaxHitPoints(garrison);
    ASSERT_GT(maximum, 0);
    int32_t frames = dcb_GetBuildTimeFrames(def);
    ASSERT_GT(frames, 0);

    struct Case {
        const char* name;
        uint32_t flags;
        int32_t hitPoints, progress;
        int32_t refund;
    } cases[] = {
        {"finished, half hit points", 0, maximum / 2, 0, 50},
        {"finished, full", 0, maximum, 0, 100},
        {"finished, no hit points", 0, 0, 0, 0},
        {"finished, hit points below 0", 0, -40, 0, 0},
        {"finished, above the maximum", 0, maximum * 10, 0, 300},
        {"a quarter built", DCBF_CONSTRUCTING, 1, frames / 4, 225},
        {"not started", DCBF_CONSTRUCTING, 1, 0, 300},
        {"past its build time", DCBF_CONSTRUCTING, 1, frames * 3, 0},
        {"negative progress", DCBF_CONSTRUCTING, 1, -frames, 300},
    };
    for (const Case& c : cases) {
        garrison->flags = (garrison->flags & ~(uint32_t)DCBF_CONSTRUCTING) | c.flags;
        garrison->extra->hitPoints = c.hitPoints;
        garrison->extra->constructionProgress = c.progress;
        EXPECT_EQ(player_GetDestroyRefund(garrison), c.refund) << c.name;
    }
    // Nothing to measure by: no build time gives the cost back while building.
    // (A maximum of hit points is never 0: combat falls back to 1,000.)
    def->buildingTime = 0;
    garrison->flags |= DCBF_CONSTRUCTING;
    EXPECT_EQ(player_GetDestroyRefund(garrison), 300);
    garrison->flags &= ~(uint32_t)DCBF_CONSTRUCTING;

    // The command: the refund to the owner, then the building dies.
    garrison->extra->hitPoints = maximum / 2;
    teammgr_GetTeam(1)->plat = 1000;
    Run(Cmd(PLAYER_CMD_DESTROYBUILDING, 1, {garrison}));
    EXPECT_EQ(teammgr_GetTeam(1)->plat, 1050);
    EXPECT_NE(garrison->flags & DCBF_DYING, 0u);
    Run(Cmd(PLAYER_CMD_DESTROYBUILDING, 1, {garrison}));  // once only
    EXPECT_EQ(teammgr_GetTeam(1)->plat, 1050);
}

TEST_F(ExecTest, AllianceRequests) {
    teammgr_GetTeam(3)->controller = TEAM_CONTROLLER_COMPUTER;
    PlayerCommand request = Cmd(PLAYER_CMD_ALLIANCEREQUEST, 0);
    request.value = 2;
    request.value2 = 3;
    request.value3 = ATTITUDE_ALLIED;
    missionsetup_SetMissionType(1);  // story missions keep their attitudes
    Run(request);
    EXPECT_EQ(teammgr_GetRelation(2, 3), ATTITUDE_NEUTRAL);
    missionsetup_SetMissionType(2);
    Run(request);
    EXPECT_EQ(teammgr_GetRelation(2, 3), ATTITUDE_ALLIED);
    EXPECT_EQ(player_GetCommandCount(), 0);  // friendship asks no answer
    request.value3 = 9;                      // not an attitude: nothing set
    Run(request);
    EXPECT_EQ(teammgr_GetRelation(2, 3), ATTITUDE_ALLIED);

    teammgr_GetTeam(2)->eliminated = 1;  // the requesting team's defeat counts, not word 3
    request.value3 = ATTITUDE_HOSTILE;
    Run(request);
    EXPECT_EQ(teammgr_GetRelation(2, 3), ATTITUDE_ALLIED);
    teammgr_GetTeam(2)->eliminated = 0;

    // A team word naming another side than the requesting team is forged:
    // nothing changes. Naming the requesting team itself is the same request.
    request.value3 = ATTITUDE_HOSTILE;
    request.team = 3;
    Run(request);
    EXPECT_EQ(teammgr_GetRelation(2, 3), ATTITUDE_ALLIED);
    request.team = 2;
    Run(request);
    EXPECT_EQ(teammgr_GetRelation(2, 3), ATTITUDE_HOSTILE);
    request.team = 0;

    // Teams out of range are refused before they reach the tables.
    for (int bad : {16, 255, -1}) {
        request.value = bad;
        EXPECT_EQ(Run(request), 1);
        request.value = 2;
        request.value2 = bad;
        EXPECT_EQ(Run(request), 1);
        request.value2 = 3;
    }
}

TEST_F(ExecTest, ConcedeHandsTheUnitsToAMutualHumanAllyOrDestroysThem) {
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 2);
    DCB* building = Make(kBuilding, 20.5f, 20.5f, 2);
    // Team 3 is a computer ally, team 4 allied one way only, team 5 a mutual human ally.
    teammgr_GetTeam(3)->controller = TEAM_CONTROLLER_COMPUTER;
    for (int t : {3, 4, 5}) teammgr_SetRelation(2, t, ATTITUDE_ALLIED);
    teammgr_SetRelation(3, 2, ATTITUDE_ALLIED);
    teammgr_SetRelation(5, 2, ATTITUDE_ALLIED);
    PlayerCommand concede = Cmd(PLAYER_CMD_CONCEDE, 2);
    concede.value = 1;
    Run(concede);
    EXPECT_TRUE(teammgr_GetTeam(2)->eliminated);
    EXPECT_EQ(unit->extra->team, 5);
    EXPECT_EQ(building->extra->team, 5);
    EXPECT_EQ(unit->flags & DCBF_DYING, 0u);

    DCB* loner = Make(kTroop, 30.5f, 10.5f, 6);
    concede.team = 6;
    Run(concede);
    EXPECT_TRUE(teammgr_GetTeam(6)->eliminated);
    EXPECT_EQ(loner->extra->team, 6);
    EXPECT_NE(loner->flags & DCBF_DYING, 0u);

    // Out of sync on this machine's own team: it leaves the game, the team stays.
    dcbs_SetLocalTeam(7);
    concede.team = 7;
    concede.value = 2;
    Run(concede);
    EXPECT_FALSE(teammgr_GetTeam(7)->eliminated);
}

// Conceded as out of sync on this machine's own team: with the interface's
// popups, the box holds the game and its OK ends the mission as a lost one
// ends (the results, then the mission-ended state), so the dropped machine
// does not play on alone with its frames counting; without them (the
// simulation runner) a plain box tells it and the mission goes on.
TEST_F(ExecTest, OutOfSyncOnThisMachinesTeamEndsTheMissionAfterOk) {
    static std::vector<int> shown;
    static int boxes;
    shown.clear();
    boxes = 0;
    PlayImports t = *playimports_Get();
    t.hasToolkit = [] { return 1; };
    t.messageBox = [](const char*, const char*) { boxes++; };
    playimports_Set(&t);
    missionsetup_SetMissionType(MISSION_TYPE_MULTIPLAYER);
    dcbs_SetLocalTeam(7);
    PlayerCommand concede = Cmd(PLAYER_CMD_CONCEDE, 7);
    concede.value = 2;
    for (bool popups : {true, false}) {
        SCOPED_TRACE(popups ? "with popups" : "without");
        missionend_Reset();
        gameloop_ClearRequestForTest();
        MissionEndHooks hooks{};
        hooks.showPopup = [](const MissionEndPopup* p) {
            shown.push_back(p->kind);
            return 1;
        };
        missionend_SetHooks(popups ? &hooks : nullptr);
        Run(concede);
        EXPECT_FALSE(teammgr_GetTeam(7)->eliminated);
        if (popups) {
            ASSERT_EQ(shown, std::vector<int>({MISSIONEND_OUT_OF_STEP}));
            EXPECT_EQ(missionend_GetData()->lastPopup.textID, 1800);
            EXPECT_EQ(boxes, 0);
            EXPECT_NE(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION) << "not before OK";
            missionend_OnPopupAnswer(MISSIONEND_OUT_OF_STEP, MISSIONEND_ANSWER_OK);
            EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
            EXPECT_TRUE(missionend_GetData()->resultsValid);
        } else {
            EXPECT_EQ(boxes, 1);
            EXPECT_NE(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
        }
    }
    missionend_SetHooks(nullptr);
    missionend_Reset();
    gameloop_ClearRequestForTest();
}

TEST_F(ExecTest, PingsAndGameMessagesAreForThisMachineOnly) {
    PlayerCommand ping = Cmd(PLAYER_CMD_PINGMAP, 3);
    ping.x = 40;
    ping.y = 52;
    Run(ping);
    ASSERT_EQ(told.pings.size(), 1u);
    EXPECT_EQ(told.pings[0], (std::vector<int64_t>{40, 52, teammgr_GetTeamColor(3)}));
    teammgr_GetTeam(3)->eliminated = 1;
    Run(ping);
    EXPECT_EQ(told.pings.size(), 1u);

    // Destroying a building of this machine's team plays game message 55; another team's plays nothing.
    dcbs_SetLocalTeam(1);
    Run(Cmd(PLAYER_CMD_DESTROYBUILDING, 2, {Make(kBuilding, 20.5f, 20.5f, 2)}));
    EXPECT_EQ(told.gameMessages, std::vector<int>{});
    Run(Cmd(PLAYER_CMD_DESTROYBUILDING, 1, {Make(kBuilding, 30.5f, 30.5f, 1)}));
    EXPECT_EQ(told.gameMessages, std::vector<int>{55});
}

TEST_F(ExecTest, CommandsFromOutsideAreBounded) {
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);
    PlayerCommand c = Cmd(PLAYER_CMD_MOVETO, 1);
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) c.ids[i] = i % 2 ? 70000 + i : -i;
    c.ids[11] = unit->id;
    c.x = 20;
    c.y = 20;
    for (int count : {200, -5, 12}) {
        c.count = count;
        aifunc_IssueCommand(unit, nullptr, 0);
        EXPECT_EQ(Run(c), 1);
        EXPECT_EQ(unit->extra->command.kind, count == -5 ? AIFUNC_NULL : AIFUNC_MOVETO) << count;
    }
    // Teams outside 0..15 never reach the team table.
    for (int team : {16, 255, -1, 1 << 20}) {
        aifunc_IssueCommand(unit, nullptr, 0);
        c.team = team;
        c.kind = PLAYER_CMD_ATTACK;
        c.target = unit->id;
        EXPECT_EQ(Run(c), 1);
        c.kind = PLAYER_CMD_CONCEDE;
        EXPECT_EQ(Run(c), 1);
        EXPECT_EQ(unit->extra->command.kind, AIFUNC_NULL);
    }
    // Slot and queue indexes outside their tables.
    for (int kind : {PLAYER_CMD_SPECIAL, PLAYER_CMD_AUTOREQUEST, PLAYER_CMD_CANCELBUILDQUEUE, PLAYER_CMD_UPGRADE})
        for (int value : {-1, 6, 15, 1 << 30}) {
            PlayerCommand s = Cmd(kind, 1, {unit});
            s.value = value;
            s.value2 = 1;
            s.target = unit->id;
            uint32_t flags = unit->flags;
            EXPECT_EQ(Run(s), 1);
            EXPECT_EQ(unit->flags, flags);
        }

    // Unknown kinds are reported and dropped.
    for (int kind : {27, -1, 1000}) {
        ClearReports();
        PlayerCommand u = Cmd(kind, 1, {unit});
        EXPECT_EQ(Run(u), 0);
        EXPECT_TRUE(Saw("Unknown ePlayer_Command", ERROR_LEVEL_WARNING)) << kind;
        EXPECT_EQ(tabletest::Reports().back().caption, "player_ExecuteCommand");
    }
}

TEST_F(ExecTest, AutoRequestSwitchesAutomaticCasting) {
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);
    // Slot 2 holds the first mega spell of the table that has a rank-1 spell.
    MegaSpell* mega = nullptr;
    for (int i = 0; i < spells_GetMegaSpellCount() && !mega; i++) {
        MegaSpell* m = spells_GetMegaSpellByIndex(i);
        const Spell* s = m ? spells_GetSpellByID(m->rankID[0]) : nullptr;
        if (s && s->id != SPELL_ID_NONE && s->typeID != 36) mega = m;
    }
    ASSERT_NE(mega, nullptr);
    Spell* spell = spells_GetSpellByID(mega->rankID[0]);
    const int slot = 2;
    unit->extra->rank = 0;
    unit->extra->spellSlots[slot] = mega;
    unit->extra->specialSwitches |= 0x10u << slot;
    ASSERT_EQ(player_GetResolvedSlotSpell(unit, slot), spell);

    PlayerCommand on = Cmd(PLAYER_CMD_AUTOREQUEST, 1, {unit});
    on.value = slot;
    on.value2 = 1;
    PlayerCommand off = on;
    off.value2 = 0;
    struct Case {
        const char* name;
        const PlayerCommand* command;
        int team;
        bool autoCast, enabled;
        uint32_t bit;
    } cases[] = {
        {"a real team, an Auto Cast spell", &on, 1, true, true, 1},
        {"a real team, no Auto Cast", &on, 1, false, true, 0},
        {"the scripts' team 0, no Auto Cast", &on, 0, false, true, 1},
        {"switched off", &off, 1, true, true, 0},
        {"the slot's enable bit clear", &on, 1, true, false, 0},
    };
    for (const Case& c : cases) {
        PlayerCommand cmd = *c.command;
        cmd.team = c.team;
        if (c.autoCast)
            spell->effectFlags |= SPELL_AUTO_CAST;
        else
            spell->effectFlags &= ~(uint32_t)SPELL_AUTO_CAST;
        if (c.enabled)
            unit->extra->specialSwitches |= 0x10u << slot;
        else
            unit->extra->specialSwitches &= ~(0x10u << slot);
        unit->flags = c.command == &off ? unit->flags | (1u << slot) : unit->flags & ~(1u << slot);
        Run(cmd);
        EXPECT_EQ((unit->flags >> slot) & 1u, c.bit) << c.name;
    }
}

TEST_F(ExecTest, ComputerTeamsGetTheirPlatBonusOnTheirTurn) {
    DCB* mine = Make(kMine, 20.5f, 20.5f, 0);
    teammgr_GetTeam(2)->controller = TEAM_CONTROLLER_COMPUTER;
    AddPlayer("Cpu", 2, 1, 2);
    struct Case {
        const char* name;
        int frame, plat, minePlat, divider;
        int expected;
    } cases[] = {
        {"team 2's turn, hard, early", 6, 0, 1000, 1, 5},
        {"not its turn", 7, 0, 1000, 1, 0},
        {"team 2's turn, mid-window", 56, 0, 1000, 1, 5},
        {"plat from 500", 6, 600, 1000, 1, 602},
        {"plat from 2000", 6, 2500, 1000, 1, 2500},
        {"late game", 12006, 0, 1000, 1, 10},
        {"no mine holds plat", 6, 0, 0, 1, 0},
        {"divider above 50", 56, 0, 1000, 51, 5},
        {"divider 0", 56, 0, 1000, 0, 5},
    };
    for (const Case& c : cases) {
        gameframe_Set(c.frame);
        teammgr_GetTeam(2)->plat = c.plat;
        mine->extra->carriedResource = c.minePlat;
        dcb_SetBuildTimeDivider(c.divider);
        player_Update();
        EXPECT_EQ(teammgr_GetTeam(2)->plat, c.expected) << c.name;
    }
    // Human and defeated teams get nothing.
    dcb_SetBuildTimeDivider(1);
    gameframe_Set(6);
    teammgr_GetTeam(2)->plat = 0;
    teammgr_GetTeam(2)->eliminated = 1;
    player_Update();
    EXPECT_EQ(teammgr_GetTeam(2)->plat, 0);
    teammgr_GetTeam(2)->eliminated = 0;
    teammgr_GetTeam(2)->controller = TEAM_CONTROLLER_PLAYER;
    player_Update();
    EXPECT_EQ(teammgr_GetTeam(2)->plat, 0);
}

}  // namespace

namespace {

std::string ReadText(const char* path) {
    std::string text;
    FILE* f = fopen(path, "rb");
    if (!f) return text;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
    return text;
}

// The player log names each object of a command; a Build names its builder,
// the definition and the team's plat.
TEST_F(ExecTest, PlayerLogNamesTheObjectsOfEachCommand) {
    DCB* troop = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* decoration = Make(kDecoration, 12.5f, 10.5f, 0);
    teammgr_SetTeamNameServer(1, "Blues");
    teammgr_GetTeam(1)->plat = 321;
    player_SetPlayerLog(1);
    player_InitMission();
    int32_t ids[3] = {troop->id, decoration->id, 999};
    player_CommandStandFirm(1, 3, ids, 0, 0);
    player_CommandBuild(1, troop->id, kBuilding, 20, 20, 0, 0, 1);
    gameframe_Set(105);
    player_ExecuteGameFrame(105);
    player_SetPlayerLog(0);
    std::string name = dcbs_GetDCBDisplayName(troop);
    std::string garrison = Def(kBuilding)->name;
    EXPECT_EQ(ReadText("playerlog.tab"),
              "\tGameframe\tcommand gameframe\tcommand\tteam\tdcbidlist\n"
              "\t105\t105\tStandFirm\tBlues (1)\t" +
                  name +
                  "\tDecoration\tNull\t\n"
                  "R\t105\t105\tBuild\tBlues (1)\t" +
                  name + "\t" + garrison + "\t321\t\n");
}

}  // namespace

namespace {

// The camera, the placement ghost and a protected effect exist on one machine
// only: a command naming one of their ids must change nothing, wherever the
// id stands in the command.
TEST_F(ExecTest, CommandsNeverReachObjectsOfOneMachineOnly) {
    for (int id : {DCBS_ID_CAMERA, DCBS_ID_GHOST, DCBS_ID_PROTECTED_EFFECT}) {
        DCB* local = dcbs_GetBlankDCB(OBJDEF_TYPE_OBJECT, id);
        ASSERT_NE(local, nullptr) << id;
        local->id = id;
        local->def = Def(kTroop);
        local->extra->team = 1;
        dcbs_MarkFastLookupTable(local);
        ASSERT_EQ(dcbs_GetDCBByID(id), local);
        DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);

        PlayerCommand move = Cmd(PLAYER_CMD_MOVETO, 1);
        move.ids[move.count++] = id;
        move.x = 30;
        move.y = 10;
        Run(move);
        Run(Cmd(PLAYER_CMD_STANDFIRM, 1, {local}));
        EXPECT_EQ(local->extra->command.kind, AIFUNC_NULL) << id;

        // As a target: no order may carry the id.
        for (int kind : {PLAYER_CMD_ATTACK, PLAYER_CMD_LOOKAT, PLAYER_CMD_PICKUPITEM, PLAYER_CMD_GUARD}) {
            aifunc_IssueCommand(unit, nullptr, 0);
            PlayerCommand c = Cmd(kind, 1, {unit});
            c.target = id;
            Run(c);
            EXPECT_NE(unit->extra->command.target, id) << id << " kind " << kind;
        }
        PlayerCommand rally = Cmd(PLAYER_CMD_SETRALLYPOINT, 1);
        DCB* base = Make(kBase, 20.5f, 20.5f, 1);
        ASSERT_NE(base, nullptr);
        rally.ids[rally.count++] = base->id;
        rally.target = id;
        Run(rally);
        EXPECT_NE(base->extra->rallyTarget, id) << id;
    }
}

TEST_F(ExecTest, ItemCommandsNeedTheTeamsOwnUnitAndAGroundItem) {
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* enemy = Make(kTroop, 12.5f, 10.5f, 2);
    DCB* ground = Make(OBJDEF_ID_GROUND_ITEM, 16.5f, 16.5f, 0);
    ASSERT_TRUE(unit && enemy && ground);
    unit->extra->aiFunc = nullptr;
    enemy->extra->aiFunc = nullptr;
    struct Case {
        const char* name;
        int kind, team;
        DCB* who;
        int target;
    } cases[] = {
        {"drop by another team's unit", PLAYER_CMD_DROPITEM, 1, enemy, 0},
        {"pick-up by another team's unit", PLAYER_CMD_PICKUPITEM, 1, enemy, ground->id},
        {"pick-up from a unit", PLAYER_CMD_PICKUPITEM, 1, unit, enemy->id},
        {"pick-up of nothing", PLAYER_CMD_PICKUPITEM, 1, unit, 0},
        {"pick-up of a free id", PLAYER_CMD_PICKUPITEM, 1, unit, 4000},
    };
    for (const Case& c : cases) {
        aifunc_IssueCommand(c.who, nullptr, 0);
        PlayerCommand cmd = Cmd(c.kind, c.team, {c.who});
        cmd.target = c.target;
        cmd.value = 60;
        int32_t serial = aifunc_GetNextCommandID();
        Run(cmd);
        EXPECT_EQ(c.who->extra->command.kind, AIFUNC_NULL) << c.name;
        // A pick-up takes its serial before looking at its units and target.
        EXPECT_EQ(aifunc_GetNextCommandID(), serial + (c.kind == PLAYER_CMD_PICKUPITEM ? 2 : 1)) << c.name;
    }
    // The scripts' team 0 may order any unit.
    PlayerCommand drop = Cmd(PLAYER_CMD_DROPITEM, 0, {enemy});
    drop.value = 60;
    Run(drop);
    EXPECT_EQ(enemy->extra->command.kind, AIFUNC_DROPITEM);
    EXPECT_EQ(enemy->extra->command.target, 60);
}

// Positions from replays, peers and command files: the extremes of 32 bits
// must not overflow the formation arithmetic, and land at the map's edge of
// what a command can name.
TEST_F(ExecTest, CommandPositionsAreBoundedBeforeAnyArithmetic) {
    DCB* units[3] = {Make(kTroop, 10.5f, 10.0f), Make(kTroop, 10.5f, 11.0f), Make(kTroop, 10.5f, 12.0f)};
    const int32_t extremes[][2] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}, {-1, 70000}};
    for (const auto& at : extremes)
        for (int kind : {PLAYER_CMD_MOVETO, PLAYER_CMD_PATROL, PLAYER_CMD_GUARD, PLAYER_CMD_ADVANCE}) {
            PlayerCommand c = Cmd(kind, 1, {units[0], units[1], units[2]});
            c.x = at[0];
            c.y = at[1];
            EXPECT_EQ(Run(c), 1);
            for (DCB* u : units) {
                const UnitCommand& o = u->extra->command;
                EXPECT_GE(o.x, -PLAYER_COMMAND_IDS * 8) << kind;
                EXPECT_LE(o.x, PLAYER_MAX_COORDINATE + PLAYER_COMMAND_IDS * 8) << kind;
                EXPECT_GE(o.y, -PLAYER_COMMAND_IDS * 8) << kind;
                EXPECT_LE(o.y, PLAYER_MAX_COORDINATE + PLAYER_COMMAND_IDS * 8) << kind;
            }
        }
}

}  // namespace

TEST_F(ExecTest, SpecialIsRefusedForAnotherTeamsUnitAndForABadTarget) {
    for (int a = 1; a <= 2; a++)
        for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
    DCB* unit = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* ally = Make(kTroop, 11.5f, 10.5f, 1);
    DCB* enemy = Make(kTroop, 12.5f, 10.5f, 2);
    MegaSpell* mega = nullptr;
    for (int i = 0; i < spells_GetMegaSpellCount() && !mega; i++) {
        MegaSpell* m = spells_GetMegaSpellByIndex(i);
        const Spell* s = m ? spells_GetSpellByID(m->rankID[0]) : nullptr;
        if (s && s->id != SPELL_ID_NONE) mega = m;
    }
    ASSERT_NE(mega, nullptr);
    Spell* spell = spells_GetSpellByID(mega->rankID[0]);
    int id = spell->id;
    memset(spell, 0, sizeof *spell);
    spell->id = id;
    spell->typeID = 2;
    spell->targetFlags = SPELL_TARGET_GROUND;
    spell->range = 5.0f;
    spell->petUnitID = OBJDEF_ID_NONE;
    spell->damage[DAMAGE_MAGICAL] = 5.0f;
    const int slot = 1;
    unit->extra->rank = 0;
    unit->extra->spellSlots[slot] = mega;
    unit->extra->specialSwitches |= 0x10u << slot;
    struct Case {
        const char* why;
        int team;
        DCB* target;
        bool ordered;
    } cases[] = {
        {"another team's peer", 2, enemy, false},
        {"a harmful spell at an ally", 1, ally, false},
        {"a target id that names nothing", 1, nullptr, false},
        {"the owner at an enemy", 1, enemy, true},
    };
    for (const Case& c : cases) {
        aifunc_ClearCommands(unit);
        PlayerCommand cmd = Cmd(PLAYER_CMD_SPECIAL, c.team, {unit});
        cmd.value = slot;
        cmd.target = c.target ? c.target->id : 4000;
        Run(cmd);
        const UnitCommand& now = unit->extra->command;
        EXPECT_EQ(now.kind == AIFUNC_SPECIAL && now.target == (c.target ? c.target->id : -1), c.ordered) << c.why;
        if (!c.ordered) {
            EXPECT_NE(unit->extra->command.kind, AIFUNC_SPECIAL) << c.why;
        }
    }
}
