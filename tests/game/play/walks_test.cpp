// The movement commands carried out over frames on open ground, as the game
// runs them: the command queue's executors give the orders, the unit AI and
// the movement step walk them. A group ends on its formation slots, a patrol
// walks its two points in turn, a guard keeps up with its charge, and a unit
// advancing meets an enemy on its way and takes it on.
#include <set>
#include <utility>
#include <vector>

#include "game/play/player.h"
#include "game/play/playerexec.h"
#include "game/sim/dcbs.h"
#include "game/sim/formation.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/proximitylist.h"

using namespace objtest;

namespace {

class WalkTest : public GroundTest {
protected:
    WalkTest() : GroundTest(64) {}
    void SetUp() override {
        GroundTest::SetUp();
        formation_Init();
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        player_InitMission();
        BuildGround();
        ASSERT_TRUE(plistserver_Init());  // as a mission start makes them
    }
    void TearDown() override {
        player_ClearCommands();
        plistserver_Free();
        GroundTest::TearDown();
    }
    static DCB* At(int def, int x, int y, int team = 1) {
        DCB* o = Make(def, (float)x + 0.5f, (float)y + 0.5f, team);
        EXPECT_NE(o, nullptr) << def;
        return o;
    }
    static PlayerCommand Cmd(int kind, std::vector<DCB*> units, int x, int y, int target = 0) {
        PlayerCommand c{};
        c.kind = kind;
        c.team = units.empty() ? 1 : units[0]->extra->team;
        for (DCB* u : units) c.ids[c.count++] = u->id;
        c.x = x;
        c.y = y;
        c.target = target;
        return c;
    }
    // One simulation frame as the game runs it: its commands, then the objects.
    static void Frame() {
        int32_t frame = dcbs_GetGameFrame() + 1;
        dcbs_SetGameFrame(frame);
        player_ExecuteGameFrame(frame);
        dcb_Update();
    }
    static std::pair<int, int> Cell(const DCB* u) { return {u->x >> 16, u->y >> 16}; }
};

TEST_F(WalkTest, AGroupEndsOnItsFormationSlots) {
    std::vector<DCB*> group;
    for (int i = 0; i < 4; i++) group.push_back(At(kTroop, 10, 10 + i));
    PlayerCommand move = Cmd(PLAYER_CMD_MOVETO, group, 40, 30);
    move.value3 = 1;  // in formation
    ASSERT_TRUE(player_ExecuteCommand(&move));
    std::vector<std::pair<int, int>> slots;
    for (DCB* u : group) {
        ASSERT_EQ(u->extra->command.kind, AIFUNC_MOVETO);
        slots.push_back({u->extra->command.x, u->extra->command.y});
    }
    std::set<std::pair<int, int>> distinct(slots.begin(), slots.end());
    EXPECT_EQ(distinct.size(), slots.size()) << "one slot each";

    for (int f = 0; f < 1200; f++) Frame();
    for (size_t i = 0; i < group.size(); i++) {
        EXPECT_TRUE(Cell(group[i]) == slots[i])
            << "unit " << i << " at " << Cell(group[i]).first << "," << Cell(group[i]).second << ", slot "
            << slots[i].first << "," << slots[i].second;
        EXPECT_EQ(group[i]->extra->command.kind, AIFUNC_NULL) << "unit " << i << " finished its order";
    }
}

TEST_F(WalkTest, APatrolWalksBetweenItsTwoPoints) {
    DCB* u = At(kTroop, 10, 20);
    PlayerCommand patrol = Cmd(PLAYER_CMD_PATROL, {u}, 22, 20);
    ASSERT_TRUE(player_ExecuteCommand(&patrol));
    ASSERT_EQ(u->extra->command.kind, AIFUNC_PATROL);
    // The visits to either end, in order, with the frames in between skipped.
    std::vector<int> ends;
    for (int f = 0; f < 2000; f++) {
        Frame();
        auto at = Cell(u);
        int end = at == std::make_pair(22, 20) ? 1 : at == std::make_pair(10, 20) ? 0 : -1;
        if (end >= 0 && (ends.empty() || ends.back() != end)) ends.push_back(end);
    }
    ASSERT_GE(ends.size(), 4u) << "out, back, out and back again";
    EXPECT_EQ(ends[0], 0);
    EXPECT_EQ(ends[1], 1);
    EXPECT_EQ(u->extra->command.kind, AIFUNC_PATROL) << "a patrol never ends by itself";
}

TEST_F(WalkTest, AGuardKeepsUpWithItsCharge) {
    DCB* charge = At(kTroop, 10, 30);
    DCB* guard = At(kTroop, 10, 33);
    PlayerCommand protect = Cmd(PLAYER_CMD_GUARD, {guard}, 0, 0, charge->id);
    protect.value = 3;
    ASSERT_TRUE(player_ExecuteCommand(&protect));
    ASSERT_EQ(guard->extra->command.kind, AIFUNC_DEFEND);
    PlayerCommand away = Cmd(PLAYER_CMD_MOVETO, {charge}, 50, 30);
    ASSERT_TRUE(player_ExecuteCommand(&away));
    for (int f = 0; f < 1200; f++) Frame();
    ASSERT_TRUE(Cell(charge) == std::make_pair(50, 30));
    auto [gx, gy] = Cell(guard);
    int dx = gx - 50, dy = gy - 30;
    EXPECT_LE(dx * dx + dy * dy, 5 * 5) << "the guard stayed near its charge, at " << gx << "," << gy;
    EXPECT_EQ(guard->extra->command.kind, AIFUNC_DEFEND);
}

TEST_F(WalkTest, AnAdvanceTakesOnTheEnemyInItsWay) {
    DCB* u = At(kTroop, 10, 40);
    DCB* enemy = At(kTroop, 30, 40, 2);
    PlayerCommand advance = Cmd(PLAYER_CMD_ADVANCE, {u}, 55, 40);
    ASSERT_TRUE(player_ExecuteCommand(&advance));
    ASSERT_EQ(u->extra->command.kind, AIFUNC_ADVANCE);
    bool engaged = false;
    for (int f = 0; f < 1200 && !engaged; f++) {
        Frame();
        engaged = u->extra->interactionTarget == enemy;
    }
    EXPECT_TRUE(engaged) << "the advancing unit picked the enemy on its way";
    EXPECT_LT(u->x >> 16, 40) << "and did not walk on past it";
}

}  // namespace
