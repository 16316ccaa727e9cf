// Unit behaviour on small fixtures: the automatic target choice (range
// groups, dangerous and harmless picks, rooted units, ties drawn from
// stream 1), answering attacks, a ready spell cast at an enemy that comes
// later, harvesting with the drop-off chosen by path cost, capturing
// buildings, giving up a walk and the invalid order report.
#include <set>

#include "game/play/player.h"
#include "game/sim/aiunit.h"
#include "game/sim/combat.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/movfunc.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spell.h"
#include "game/sim/spell_fixture.h"
#include "game/sim/spelleffect.h"
#include "game/sim/unitstate.h"
#include "shared/data/equipment.h"
#include "shared/data/spells.h"
#include "support/report_capture.h"

using namespace objtest;

namespace {
constexpr int kArcher = 22;  // Longbowman: longbow of range 6, aggro radius 6
constexpr int kCart = OBJDEF_ID_PLAT_CART;
constexpr int kRecruiter = OBJDEF_ID_HERALD;
constexpr int kLongbow = 12;
}  // namespace

class BehaviourTest : public GroundTest {
protected:
    BehaviourTest() : GroundTest(64) {}
    void SetUp() override {
        GroundTest::SetUp();
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        player_InitMission();
    }
    void TearDown() override {
        player_ClearCommands();
        plistserver_Free();
        GroundTest::TearDown();
    }
    static DCB* At(int def, int x, int y, int team) {
        DCB* o = Make(def, (float)x + 0.5f, (float)y + 0.5f, team);
        EXPECT_NE(o, nullptr) << def;
        return o;
    }
    // Every list renewed once, as a whole cycle of slices does.
    static void RefreshLists() {
        plistserver_Free();
        ASSERT_TRUE(plistserver_Init());
        for (int i = 0; i < PLIST_SERVER_SLICES; i++) plistserver_Update();
    }
    static bool IsNeighbour(const DCB* u, const DCB* n, int32_t kinds) {
        for (int k = 0; k < u->extra->proximityCount; k++)
            if (proximitylist_GetNeighbour(u, u->extra->proximityFirst + k, kinds) == n) return true;
        return false;
    }
    // Simulation frames as the game runs them: the frame's commands first.
    static void RunGameFrames(int n) {
        for (int i = 0; i < n; i++) {
            int32_t frame = dcbs_GetGameFrame() + 1;
            dcbs_SetGameFrame(frame);
            player_ExecuteGameFrame(frame);
            dcb_Update();
        }
    }
    static void Issue(DCB* u, int kind, int target = 0, int x = 0, int y = 0) {
        UnitCommand c = {};
        c.kind = kind;
        c.target = target;
        c.x = x;
        c.y = y;
        aifunc_IssueCommand(u, &c, 0);
    }
    // A longbow that outranks every other weapon as a threat.
    static void MakeLongbowsDeadly() {
        Equipment* bow = equipment_GetEquipmentByID(kLongbow);
        ASSERT_NE(bow, nullptr);
        bow->damage[0] = 3000.0f;
        dcbs_ForgetThreatRatings();  // rated again from the changed row
    }
};

// Which enemy the archer at (10, 10) picks: a candidate at distance d lies
// within the shortest range when d < 6 and beyond it at d = 6 (still inside
// the aggro radius); carts cannot strike back, archers and warriors can.
TEST_F(BehaviourTest, TargetChoiceByRangeGroupsAndDanger) {
    BuildGround();
    MakeLongbowsDeadly();
    Spell* root = spells_GetSpellByIndex(0);
    ASSERT_NE(root, nullptr);
    struct Enemy {
        int def, dx, dy;
    };
    struct Case {
        const char* what;
        std::vector<Enemy> enemies;
        bool rooted;
        int chosen;  // index into enemies, -1 none
    };
    const Case cases[] = {
        {"a warrior within reach beats a deadlier archer beyond it", {{kArcher, 6, 0}, {kTroop, 2, 0}}, false, 1},
        {"a dangerous archer beyond beats a harmless cart within reach", {{kCart, 2, 0}, {kArcher, 0, 6}}, false, 1},
        {"rooted: the archer beyond is out of the question", {{kCart, 2, 0}, {kArcher, 0, 6}}, true, 0},
        {"rooted with only the archer beyond: nothing", {{kArcher, 0, 6}}, true, -1},
        {"harmless only: the nearer group's best", {{kCart, -6, 0}, {kCart, 0, -3}}, false, 1},
        {"one group: the higher priority wins over the nearer", {{kTroop, 2, 0}, {kArcher, 0, 4}}, false, 1},
        {"one group, equal priority: the more wounded wins", {{kTroop, 2, 0}, {kTroop, 0, 3}}, false, 1},
        {"one group, equal and unhurt: the nearer wins", {{kTroop, 0, 3}, {kTroop, 2, 0}}, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DCB* archer = At(kArcher, 10, 10, 1);
        ASSERT_NE(archer, nullptr);
        if (k.rooted) {
            root->duration = 10.0f;
            root->moveSpeed = -1.0f;
            archer->extra->buffs[0].spell = root;
            ASSERT_TRUE(dcbs_IsSlowed(archer));
        }
        std::vector<DCB*> enemies;
        for (const Enemy& en : k.enemies) enemies.push_back(At(en.def, 10 + en.dx, 10 + en.dy, 2));
        if (std::string(k.what).find("wounded") != std::string::npos)
            dcbs_SetVitals(enemies[1], enemies[1]->extra->hitPoints - 10, 0, 0);
        RefreshLists();
        for (DCB* en : enemies) ASSERT_TRUE(IsNeighbour(archer, en, PLIST_AGGRO));
        EXPECT_EQ(aifunc_AcquireTarget(archer), k.chosen >= 0);
        EXPECT_EQ(archer->extra->interactionTarget, k.chosen >= 0 ? enemies[(size_t)k.chosen] : nullptr);
        dcbs_RemoveAllDCBs();
    }
}

// Two equal enemies at the same distance: one draw from stream 1 decides.
// The same state gives the same choice; other states give the other one.
TEST_F(BehaviourTest, ATieBetweenEqualEnemiesIsDrawnFromStreamOne) {
    BuildGround();
    DCB* archer = At(kArcher, 10, 10, 1);
    DCB* east = At(kTroop, 13, 10, 2);
    DCB* west = At(kTroop, 7, 10, 2);
    ASSERT_TRUE(archer && east && west);
    RefreshLists();
    // The first of the two in list order is the best the second challenges.
    DCB* first = nullptr;
    DCB* second = nullptr;
    for (int k = 0; k < archer->extra->proximityCount; k++) {
        DCB* n = proximitylist_GetNeighbour(archer, archer->extra->proximityFirst + k, PLIST_AGGRO);
        if (n != east && n != west) continue;
        (first ? second : first) = n;
    }
    ASSERT_TRUE(first && second);
    std::set<DCB*> seen;
    for (uint32_t seed = 1; seed <= 24; seed++) {
        rand_Seed(1, seed);
        int draw = rand_WholeNumber(1, 2);
        int after = rand_Rand(1);
        rand_Seed(1, seed);
        archer->extra->interactionTarget = nullptr;
        ASSERT_TRUE(aifunc_AcquireTarget(archer));
        DCB* chosen = archer->extra->interactionTarget;
        EXPECT_EQ(chosen, draw == 0 ? second : first) << "seed " << seed;
        EXPECT_EQ(rand_Rand(1), after) << "exactly one draw, seed " << seed;
        seen.insert(chosen);
        // The same state again: the same choice.
        rand_Seed(1, seed);
        archer->extra->interactionTarget = nullptr;
        aifunc_AcquireTarget(archer);
        EXPECT_EQ(archer->extra->interactionTarget, chosen);
    }
    EXPECT_EQ(seen.size(), 2u) << "the stream never chose one of them";
}

// An ally's target is taken up when no enemy is within the aggro radius.
TEST_F(BehaviourTest, WithoutEnemiesNearAUnitJoinsAnAllysFight) {
    BuildGround();
    DCB* archer = At(kArcher, 10, 10, 1);
    DCB* friendUnit = At(kTroop, 14, 10, 1);
    DCB* enemy = At(kTroop, 17, 10, 2);  // 7 cells: beyond aggro, within sight (8)
    ASSERT_TRUE(archer && friendUnit && enemy);
    RefreshLists();
    ASSERT_FALSE(IsNeighbour(archer, enemy, PLIST_AGGRO));
    EXPECT_FALSE(aifunc_AcquireTarget(archer));
    friendUnit->extra->interactionTarget = enemy;
    EXPECT_TRUE(aifunc_AcquireTarget(archer));
    EXPECT_EQ(archer->extra->interactionTarget, enemy);
}

// A look for targets tells an ally with no target from what the frame keeps
// of its neighbours (their heads), without reading the ally's record. Each
// change of a neighbour's team or target while the heads are open must show
// in them: the look then gives what a walk of the records gives.
TEST_F(BehaviourTest, ALookWithTheHeadsOpenSeesEveryChangeOfItsNeighbours) {
    BuildGround();
    struct Case {
        const char* what;
        void (*before)(std::vector<DCB*>& allies, DCB* enemy);  // while the heads are closed
        void (*during)(std::vector<DCB*>& allies, DCB* enemy);  // while they are open
        // What the archer takes: -1 nothing, -2 the enemy, else the ally of that index.
        int chosen;
    };
    const Case cases[] = {
        {"allies without targets: nothing", nullptr, nullptr, -1},
        {"an ally given a target", nullptr,
         [](std::vector<DCB*>& a, DCB* enemy) { aifunc_SetInteractionTarget(a[9], enemy); }, -2},
        {"an ally's target dropped", [](std::vector<DCB*>& a, DCB* enemy) { aifunc_SetInteractionTarget(a[9], enemy); },
         [](std::vector<DCB*>& a, DCB*) { aifunc_ClearAction(a[9]); }, -1},
        {"an ally's order done", [](std::vector<DCB*>& a, DCB* enemy) { aifunc_SetInteractionTarget(a[9], enemy); },
         [](std::vector<DCB*>& a, DCB*) { aifunc_CommandDone(a[9]); }, -1},
        {"an ally that changes sides", nullptr, [](std::vector<DCB*>& a, DCB*) { dcb_SetTeam(a[4], 2); }, 4},
        {"allies handed to the enemy with their team", nullptr,
         [](std::vector<DCB*>&, DCB*) { teammgr_EliminateTeam(3, 2); }, 7},
        {"an ally gone and its slot taken by an enemy", nullptr,
         [](std::vector<DCB*>& a, DCB*) {
             int x = a[2]->x >> 16, y = a[2]->y >> 16;
             dcbs_RemoveDCB(a[2]);
             a[2] = At(kTroop, x, y, 2);
         },
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Teams 1 and 3 are allied, both hostile to team 2.
        for (int a = 1; a <= 3; a++)
            for (int b = 1; b <= 3; b++)
                teammgr_SetRelation(a, b,
                                    a == b                 ? ATTITUDE_SELF
                                    : (a == 2) != (b == 2) ? ATTITUDE_HOSTILE
                                                           : ATTITUDE_ALLIED);
        DCB* archer = At(kArcher, 10, 10, 1);
        std::vector<DCB*> allies;
        for (int i = 0; i < 12; i++) allies.push_back(At(kTroop, 8 + i % 4, 12 + i / 4, i == 7 ? 3 : 1));
        DCB* enemy = At(kTroop, 10, 3, 2);  // 7 cells: beyond the archer's aggro radius, within its sight
        RefreshLists();
        if (k.before) k.before(allies, enemy);
        proximitylist_SetHeadCheck(1);
        proximitylist_OpenHeads(plistserver_Get());
        if (k.during) k.during(allies, enemy);
        rand_Seed(1, 5);
        aifunc_AcquireTarget(archer);
        DCB* open = archer->extra->interactionTarget;
        EXPECT_EQ(proximitylist_GetHeadFaults(), 0);
        proximitylist_CloseHeads(plistserver_Get());
        EXPECT_EQ(proximitylist_HeadsOf(archer), nullptr);
        aifunc_SetInteractionTarget(archer, nullptr);
        movfunc_StopMovement(archer);
        rand_Seed(1, 5);
        aifunc_AcquireTarget(archer);
        EXPECT_EQ(open, archer->extra->interactionTarget) << "the records' walk chose otherwise";
        DCB* want = k.chosen == -1 ? nullptr : k.chosen == -2 ? enemy : allies[(size_t)k.chosen];
        EXPECT_EQ(open, want);
        proximitylist_SetHeadCheck(0);
        dcbs_RemoveAllDCBs();
        teammgr_Init();
    }
}

// What the heads are trusted with: a write of a target that bypasses the
// calls that keep them leaves a head naming a team for an ally that fights,
// and a look then misses the fight to join. The check finds that slot.
TEST_F(BehaviourTest, AWriteThatBypassesTheHeadsIsFoundByTheCheck) {
    BuildGround();
    DCB* archer = At(kArcher, 10, 10, 1);
    DCB* ally = At(kTroop, 10, 12, 1);
    DCB* enemy = At(kTroop, 10, 3, 2);
    RefreshLists();
    proximitylist_SetHeadCheck(1);
    proximitylist_OpenHeads(plistserver_Get());
    ally->extra->interactionTarget = enemy;  // not through aifunc_SetInteractionTarget
    EXPECT_FALSE(aifunc_AcquireTarget(archer));
    EXPECT_EQ(proximitylist_GetHeadFaults(), 1);
    proximitylist_CloseHeads(plistserver_Get());
    proximitylist_SetHeadCheck(0);
    EXPECT_TRUE(aifunc_AcquireTarget(archer));
    EXPECT_EQ(archer->extra->interactionTarget, enemy);
}

// A taunt draws its target to the taunter from wherever it stands: from
// beyond its aggro radius too, where no target choice would take it there.
TEST_F(BehaviourTest, ATauntedUnitWalksToTheTaunterFromBeyondItsAggroRadius) {
    BuildGround();
    constexpr int kGoad = 232;
    struct Case {
        const char* what;
        int distance;
    } cases[] = {
        {"within the aggro radius", 4},
        {"beyond the aggro radius and sight", 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DCB* taunter = At(kTroop, 10 + k.distance, 10, 1);
        DCB* warrior = At(kTroop, 10, 10, 2);
        ASSERT_TRUE(taunter && warrior);
        Issue(taunter, AIFUNC_STANDFIRM);  // stays where it stands
        RefreshLists();
        const Spell* goad = spells_GetSpellByID(kGoad);
        ASSERT_NE(goad, nullptr);
        ASSERT_EQ(goad->typeID, SPELLTYPE_TAUNT);
        DCB* target = warrior;
        spell_DoSpellEffect(taunter, goad, &target);
        ASSERT_EQ(warrior->extra->interactionTarget, taunter);
        int hp = taunter->extra->hitPoints;
        // A cell takes the warrior about 8 frames at the speed cap.
        int frames = 0;
        for (; frames < 30 * k.distance + 100 && !combat_IsInWeaponRange(warrior, taunter, COMBAT_WEAPON_PRIMARY);
             frames++)
            RunGameFrames(1);
        EXPECT_TRUE(combat_IsInWeaponRange(warrior, taunter, COMBAT_WEAPON_PRIMARY))
            << "the warrior stands at " << (warrior->x >> 16) << ", " << (warrior->y >> 16) << " after " << frames;
        EXPECT_EQ(warrior->extra->interactionTarget, taunter);
        RunGameFrames(150);
        EXPECT_LT(taunter->extra->hitPoints, hp) << "the warrior struck the taunter";
        player_ClearCommands();
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(BehaviourTest, AnsweringAnAttackDependsOnTheOrder) {
    BuildGround();
    struct Case {
        const char* what;
        int order;
        int attackerX;
        bool answers;
    };
    const Case cases[] = {
        {"walking ignores it", AIFUNC_MOVETO, 12, false},
        {"idle answers", AIFUNC_NULL, 12, true},
        {"defending a cell: within the defend range", AIFUNC_DEFEND, 15, true},
        {"defending a cell: beyond the defend range", AIFUNC_DEFEND, 18, false},
        {"standing firm ignores it", AIFUNC_STANDFIRM, 12, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DCB* u = At(kTroop, 10, 10, 1);
        DCB* attacker = At(kArcher, k.attackerX, 10, 2);
        ASSERT_TRUE(u && attacker);
        Issue(u, k.order, 0, k.order == AIFUNC_MOVETO ? 30 : 10, 10);
        ASSERT_EQ(u->extra->interactionTarget, nullptr);
        aifunc_SetLastAttacker(u, attacker);
        u->extra->aiFunc(u, AIEVENT_UNDER_ATTACK);
        EXPECT_EQ(u->extra->interactionTarget, k.answers ? attacker : nullptr);
        if (k.answers) {
            EXPECT_EQ(u->extra->moveTargetType, MOVETARGET_FOLLOW);
            EXPECT_EQ(u->extra->moveTarget, attacker);
        }
        dcbs_RemoveAllDCBs();
    }
}

// A unit that cannot hurt its attacker walks over to an armed ally: a MoveTo
// command of its team for it alone, to a free cell next to the ally.
TEST_F(BehaviourTest, AHarmlessUnitUnderAttackWalksToAnArmedAlly) {
    BuildGround();
    DCB* cart = At(kCart, 10, 10, 1);
    DCB* guard = At(kTroop, 14, 10, 1);
    DCB* attacker = At(kTroop, 9, 10, 2);
    ASSERT_TRUE(cart && guard && attacker);
    RefreshLists();
    int before = player_GetCommandCount();
    aifunc_SetLastAttacker(cart, attacker);
    cart->extra->aiFunc(cart, AIEVENT_UNDER_ATTACK);
    EXPECT_EQ(cart->extra->interactionTarget, nullptr);
    ASSERT_EQ(player_GetCommandCount(), before + 1);
    const PlayerCommand* c = player_GetCommand(before);
    EXPECT_EQ(c->kind, PLAYER_CMD_MOVETO);
    EXPECT_EQ(c->team, 1);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(c->ids[0], cart->id);
    EXPECT_EQ(c->x, 13) << "the free cell next to the guard, on the cart's side";
    EXPECT_EQ(c->y, 10);
}

class HarvestTest : public BehaviourTest {
protected:
    void Place(int mineX, int mineY, int homeX, int homeY) {
        mine = At(OBJDEF_ID_PLAT_MINE, mineX, mineY, 0);
        home = At(OBJDEF_ID_RALLYHALL, homeX, homeY, 1);
        ASSERT_TRUE(mine && home);
        mine->extra->carriedResource = 200;
    }
    DCB* mine = nullptr;
    DCB* home = nullptr;
};

// Mine to drop-off and back: each trip carries the cart's load ("Var01",
// 10) taken at its rate ("Var02", 2) a second, and dumps it at twice the
// rate a second, so the team's plat rises by 4, 4 and 2 each trip.
TEST_F(HarvestTest, ACartCyclesBetweenMineAndDropOff) {
    BuildGround();
    Place(10, 10, 30, 10);
    DCB* cart = At(kCart, 20, 10, 1);
    ASSERT_NE(cart, nullptr);
    ASSERT_EQ(cart->def->var01, 10.0f);
    ASSERT_EQ(cart->def->var02, 2.0f);
    TeamRecord* team = teammgr_GetTeam(1);
    team->plat = 0;
    Issue(cart, AIFUNC_HARVEST, mine->id);
    std::vector<int32_t> rises;
    int trips = 0, harvesting = 0;
    int32_t plat = team->plat;
    int last = ASTATE_NULL;
    for (int f = 0; f < 6000 && trips < 3; f++) {
        RunGameFrames(1);
        if (team->plat != plat) rises.push_back(team->plat - plat);
        plat = team->plat;
        int now = cart->extra->actionState;
        if (now != last && now == ASTATE_HARVESTING) harvesting++;
        if (last == ASTATE_DUMPING && now != ASTATE_DUMPING) trips++;
        last = now;
        ASSERT_EQ(cart->extra->command.kind, AIFUNC_HARVEST) << "frame " << f;
    }
    ASSERT_EQ(trips, 3) << "harvesting " << harvesting << ", plat " << team->plat;
    EXPECT_EQ(team->plat, 30);
    EXPECT_EQ(rises, (std::vector<int32_t>{4, 4, 2, 4, 4, 2, 4, 4, 2}));
    EXPECT_EQ(team->platHarvested, 30 + cart->extra->carriedResource);
    EXPECT_EQ(mine->extra->carriedResource, 200 - 30 - cart->extra->carriedResource);
}

TEST_F(HarvestTest, AnEmptyMineEndsTheOrderUnlessThereIsPlatToBringHome) {
    BuildGround();
    Place(10, 10, 30, 10);
    mine->extra->carriedResource = 0;
    DCB* empty = At(kCart, 14, 10, 1);
    DCB* loaded = At(kCart, 14, 14, 1);
    ASSERT_TRUE(empty && loaded);
    loaded->extra->carriedResource = 6;
    Issue(empty, AIFUNC_HARVEST, mine->id);
    Issue(loaded, AIFUNC_HARVEST, mine->id);
    EXPECT_EQ(empty->extra->command.kind, AIFUNC_NULL);
    EXPECT_EQ(loaded->extra->command.kind, AIFUNC_HARVEST);
    EXPECT_EQ(loaded->extra->moveTarget, home);
}

// The nearer drop-off in a straight line lies behind a wall: the cart takes
// the one that is cheaper to walk to.
TEST_F(HarvestTest, TheDropOffIsTheCheapestToWalkToNotTheNearest) {
    for (int y = 0; y < 30; y++) Block(16, y);  // a wall from the top down to row 29
    BuildGround();
    Place(6, 10, 20, 10);                               // behind the wall: nearer, but a long way round
    DCB* open = At(OBJDEF_ID_ASSEMBLY_HALL, 6, 30, 1);  // farther, but straight down
    DCB* cart = At(kCart, 6, 10 + 3, 1);
    ASSERT_TRUE(open && cart);
    ASSERT_LT(dcb_DistanceToDCB(cart, home), dcb_DistanceToDCB(cart, open));
    EXPECT_EQ(aifunc_FindDropOff(cart), open);
    cart->extra->carriedResource = 5;
    mine->extra->carriedResource = 0;
    Issue(cart, AIFUNC_HARVEST, mine->id);
    EXPECT_EQ(cart->extra->moveTarget, open);
}

// An idle cart finds the richest mine near it and orders itself there.
TEST_F(HarvestTest, AnIdleCartSendsItselfToTheRichestMine) {
    BuildGround();
    Place(10, 10, 30, 10);
    DCB* rich = At(OBJDEF_ID_PLAT_MINE, 10, 16, 0);
    ASSERT_NE(rich, nullptr);
    rich->extra->carriedResource = 500;
    DCB* cart = At(kCart, 13, 13, 1);
    ASSERT_NE(cart, nullptr);
    RefreshLists();
    ASSERT_TRUE(IsNeighbour(cart, mine, PLIST_AGGRO) && IsNeighbour(cart, rich, PLIST_AGGRO));
    cart->extra->aiFunc(cart, AIEVENT_UPDATE);
    RunGameFrames(20);
    EXPECT_EQ(cart->extra->command.kind, AIFUNC_HARVEST);
    EXPECT_EQ(cart->extra->command.target, rich->id);
}

class CaptureTest : public BehaviourTest {};

TEST_F(CaptureTest, TheRecruiterGoesInTheFrameTheBuildingChangesTeam) {
    BuildGround();
    DCB* building = At(kBuilding, 20, 10, 2);
    DCB* herald = At(kRecruiter, 14, 10, 1);
    ASSERT_TRUE(building && herald);
    int heraldID = herald->id;
    int converted = teammgr_GetTeam(1)->buildingsConverted;
    Issue(herald, AIFUNC_RECRUIT, building->id);
    int changed = -1, removed = -1, recruiting = -1;
    for (int f = 1; f <= 2000 && changed < 0; f++) {
        RunGameFrames(1);
        if (recruiting < 0 && dcbs_GetDCBByID(heraldID) && herald->extra->actionState == ASTATE_RECRUITING)
            recruiting = f;
        if (building->extra->team == 1) changed = f;
        if (removed < 0 && dcbs_GetDCBByID(heraldID) != herald) removed = f;
    }
    ASSERT_GT(recruiting, 0);
    ASSERT_GT(changed, 0);
    EXPECT_EQ(removed, changed);
    // "Var01" steps of 50 frames.
    EXPECT_GE(changed - recruiting, 8 * 50 - 50);
    EXPECT_LE(changed - recruiting, 8 * 50 + 50);
    EXPECT_EQ(teammgr_GetTeam(1)->buildingsConverted, converted + 1);
}

TEST_F(CaptureTest, ACaptureTimeOfZeroNeverStarts) {
    BuildGround();
    Def(kRecruiter)->var01 = 0.0f;
    DCB* building = At(kBuilding, 20, 10, 2);
    DCB* herald = At(kRecruiter, 14, 10, 1);
    ASSERT_TRUE(building && herald);
    Issue(herald, AIFUNC_RECRUIT, building->id);
    for (int f = 0; f < 1500; f++) {
        RunGameFrames(1);
        ASSERT_NE(herald->extra->actionState, ASTATE_RECRUITING) << f;
    }
    EXPECT_EQ(dcbs_GetDCBByID(herald->id), herald);
    EXPECT_EQ(building->extra->team, 2);
    EXPECT_EQ(herald->extra->command.kind, AIFUNC_RECRUIT);
    EXPECT_LT(dcb_DistanceToDCB(herald, building), 25) << "it stays next to the building";
}

// A spell that became ready while nothing was near is not lost: the order
// update looks for an automatic cast again once its counter passes 50
// frames, so the caster casts at an enemy that walks up afterwards.
TEST_F(BehaviourTest, ASpellReadyWithNoTargetIsCastAtAnEnemyThatComesLater) {
    BuildGround();
    DCB* caster = At(kTroop, 10, 10, 1);
    DCB* enemy = At(kTroop, 24, 10, 2);
    ASSERT_TRUE(caster && enemy);
    MegaSpell* m = spelltest::Ability(0);
    ASSERT_NE(m, nullptr);
    Spell* s = spells_GetSpellByID(m->rankID[0]);
    s->typeID = 2;
    s->targetID = SPELL_TARGET_OTHER;
    s->onsetTime = 0.0f;
    caster->extra->rank = 0;
    caster->extra->spellSlots[0] = m;
    caster->extra->specialSwitches |= 0x10u;
    caster->flags |= 1u;
    caster->extra->spellCooldowns[0] = 1;
    RefreshLists();
    ASSERT_FALSE(IsNeighbour(caster, enemy, PLIST_SIGHT));

    RunGameFrames(2);  // the spell is ready with nobody near
    ASSERT_EQ(caster->extra->spellCooldowns[0], 0);
    ASSERT_EQ(caster->extra->castTargetID, 0);
    Issue(enemy, AIFUNC_MOVETO, 0, 13, 10);
    const int32_t enemyID = enemy->id;
    int arrived = -1, engaged = -1, cast = -1;
    for (int f = 0; f < 600 && cast < 0 && enemy->extra->hitPoints > 0; f++) {
        RunGameFrames(1);
        if (arrived < 0 && enemy->extra->command.kind == AIFUNC_NULL) arrived = f;
        if (engaged < 0 && caster->extra->interactionTarget == enemy) engaged = f;
        if (caster->extra->castTargetID == enemyID) cast = f;
    }
    ASSERT_GE(arrived, 0) << "the enemy should reach its cell";
    ASSERT_GE(engaged, 0) << "the caster should take the enemy as its target";
    ASSERT_GE(cast, 0) << "the caster never cast (target taken at frame " << engaged << ")";
    EXPECT_EQ(caster->extra->castSlot, 0);
    EXPECT_LE(cast - engaged, 51 + 64) << "the next look after the counter passes 50 casts";
}

// More than ten new paths asked for: the next Update gives the walk up.
TEST_F(BehaviourTest, AWalkIsGivenUpAfterElevenRepaths) {
    BuildGround();
    struct Case {
        int order, repaths;
        bool givenUp;
    };
    const Case cases[] = {
        {AIFUNC_MOVETO, 10, false}, {AIFUNC_MOVETO, 11, true}, {AIFUNC_ADVANCE, 11, true}, {AIFUNC_PATROL, 11, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << aifunc_GetCommandName(k.order) << " " << k.repaths);
        DCB* u = At(kTroop, 5, 5, 1);
        ASSERT_NE(u, nullptr);
        Issue(u, k.order, 0, 30, 30);
        u->extra->repathCounter = k.repaths;
        u->extra->aiFunc(u, AIEVENT_UPDATE);
        EXPECT_EQ(u->extra->command.kind, k.givenUp ? AIFUNC_NULL : k.order);
        EXPECT_EQ(u->extra->repathCounter, k.givenUp ? 0 : k.repaths);
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(BehaviourTest, AnInvalidOrderIsReportedAndFinished) {
    BuildGround();
    DCB* u = At(kTroop, 5, 5, 1);
    ASSERT_NE(u, nullptr);
    testsupport::ReportCapture capture;
    Issue(u, 9);
    EXPECT_TRUE(capture.Saw("aifunc_DefaultFunc(): Invalid eAIFunc: Unknown (9)", ERROR_LEVEL_WARNING));
    EXPECT_EQ(u->extra->command.kind, AIFUNC_NULL);
}
