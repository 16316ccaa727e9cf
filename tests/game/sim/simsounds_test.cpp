// The sounds the simulation asks for through its import table: an attack's
// impact sound at each strike, and an object's positional samples moved
// after it walked or was teleported. A recording table stands in for the
// interface; what it records is checked against the frames the simulation
// itself shows (a strike restarts the attack countdown, a step moves the
// position), and the game state comes out the same as with the defaults.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/sim/aifunc.h"
#include "game/sim/combat.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/statehash.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "ground_fixture.h"
#include "shared/data/equipment.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

struct AttackCall {
    const DCB* object;
    int weaponType;
    int32_t frame;
};
struct MoveCall {
    const DCB* object;
    int32_t x, y;
    int32_t frame;
};
std::vector<AttackCall> attacks;
std::vector<MoveCall> moves;

void RecordAttack(int weaponType, const DCB* object) { attacks.push_back({object, weaponType, dcbs_GetGameFrame()}); }
void RecordMove(const DCB* object) {
    moves.push_back({object, object ? object->x : 0, object ? object->y : 0, dcbs_GetGameFrame()});
}

class SimSoundsTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        saved = *simimports_Get();
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        BuildGround();
        ASSERT_TRUE(plistserver_Init());
        attacks.clear();
        moves.clear();
    }
    void TearDown() override {
        simimports_Set(&saved);
        plistserver_Free();
        GroundTest::TearDown();
    }
    static void Record() {
        SimImports t = *simimports_Get();
        t.playAttackSound = RecordAttack;
        t.updateObjectSamples = RecordMove;
        simimports_Set(&t);
    }
    static bool Alive(const DCB* u) { return u->kind != 0 && !(u->flags & DCBF_DYING); }
    // The frames at which each unit struck: its attack countdown restarts.
    struct Strike {
        const DCB* object;
        int32_t frame;
        bool operator==(const Strike& o) const { return object == o.object && frame == o.frame; }
    };
    static std::vector<Strike> Fight(DCB* a, DCB* b, int frames) {
        std::vector<Strike> strikes;
        int32_t before[2] = {a->extra->attackCountdown, b->extra->attackCountdown};
        for (int f = 0; f < frames && Alive(a) && Alive(b); f++) {
            RunFrames(1);
            DCB* both[2] = {a, b};
            for (int i = 0; i < 2; i++) {
                if (both[i]->extra->attackCountdown > before[i]) strikes.push_back({both[i], dcbs_GetGameFrame()});
                before[i] = both[i]->extra->attackCountdown;
            }
        }
        return strikes;
    }
    SimImports saved;
};

void Order(DCB* u, int x, int y) {
    UnitCommand c = {};
    c.kind = AIFUNC_MOVETO;
    c.x = x;
    c.y = y;
    aifunc_IssueCommand(u, &c, 0);
}

}  // namespace

// Each strike asks once for the attacker's impact sound with its weapon's
// type; nothing else asks for one.
TEST_F(SimSoundsTest, EachStrikeAsksForTheAttackSound) {
    Record();
    DCB* a = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* b = Make(kTroop, 11.5f, 10.5f, 2);
    ASSERT_TRUE(a && b);
    const Equipment* weapon = combat_GetWeapon(a, COMBAT_WEAPON_PRIMARY);
    ASSERT_TRUE(weapon);
    std::vector<Strike> strikes = Fight(a, b, 50 * 20);
    ASSERT_GE(strikes.size(), 4u) << "they fought";
    std::vector<Strike> heard;
    for (const AttackCall& c : attacks) {
        heard.push_back({c.object, c.frame});
        EXPECT_EQ(c.weaponType, combat_GetWeapon(c.object, COMBAT_WEAPON_PRIMARY)->weaponType);
    }
    EXPECT_EQ(heard, strikes);
    EXPECT_NE(weapon->weaponType, WEAPON_NULL);
}

// A unit without a weapon row asks with type 0, which plays nothing.
TEST_F(SimSoundsTest, AnAttackerWithoutAWeaponAsksWithTypeNull) {
    Record();
    DCB* a = Make(kTroop, 10.5f, 10.5f, 1);
    ASSERT_TRUE(a);
    a->extra->equipmentSets[0] = nullptr;
    combat_PlayAttackEffects(a, nullptr);
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(attacks[0].weaponType, WEAPON_NULL);
    EXPECT_EQ(attacks[0].object, a);
}

// A walking unit's samples follow it: one call in each frame it moved, with
// the position it moved to, and none while it stands.
TEST_F(SimSoundsTest, AWalkingUnitsSamplesFollowIt) {
    Record();
    DCB* u = Make(kTroop, 5.5f, 5.5f);
    ASSERT_TRUE(u);
    RunFrames(5);
    EXPECT_TRUE(moves.empty()) << "standing still";
    Order(u, 15, 5);
    std::vector<MoveCall> stepped;
    for (int f = 0; f < 400; f++) {
        int32_t x = u->x, y = u->y;
        RunFrames(1);
        if (u->x != x || u->y != y) stepped.push_back({u, u->x, u->y, dcbs_GetGameFrame()});
    }
    ASSERT_GE(stepped.size(), 10u) << "it walked";
    EXPECT_EQ(u->x >> 16, 15);
    ASSERT_EQ(moves.size(), stepped.size());
    for (size_t i = 0; i < moves.size(); i++) {
        EXPECT_EQ(moves[i].object, stepped[i].object);
        EXPECT_EQ(moves[i].frame, stepped[i].frame);
        EXPECT_EQ(moves[i].x, stepped[i].x);
        EXPECT_EQ(moves[i].y, stepped[i].y);
    }
}

// A teleported unit's samples jump with it, once it stands on its new cell.
TEST_F(SimSoundsTest, ATeleportedUnitsSamplesJumpWithIt) {
    Record();
    DCB* u = Make(kTroop, 5.5f, 5.5f);
    ASSERT_TRUE(u);
    dcbs_TeleportDCB(u, 20, 12);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].object, u);
    EXPECT_EQ(moves[0].x, u->x);
    EXPECT_EQ(moves[0].y, u->y);
    EXPECT_EQ(u->x >> 16, 20);
}

// Asking for the sounds changes nothing: the same fight, with the
// recording table and with the defaults, ends in the same game state.
TEST_F(SimSoundsTest, TheSoundCallsChangeNothing) {
    std::string lines[2];
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        if (run == 1) {
            TearDown();
            SetUp();
            Record();
        }
        DCB* a = Make(kTroop, 10.5f, 10.5f, 1);
        DCB* b = Make(kTroop, 11.5f, 10.5f, 2);
        DCB* c = Make(kTroop, 4.5f, 4.5f, 1);
        ASSERT_TRUE(a && b && c);
        Order(c, 20, 14);
        Fight(a, b, 50 * 8);
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        ASSERT_TRUE(out);
        statehash_Dump(out);
        fclose(out);
        lines[run].assign(text, size);
        free(text);
    }
    EXPECT_FALSE(attacks.empty());
    EXPECT_FALSE(moves.empty());
    EXPECT_GT(lines[0].size(), 100u);
    EXPECT_EQ(lines[0], lines[1]);
}
