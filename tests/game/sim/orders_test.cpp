// Unit orders: issuing, queueing, completion, clearing, the serial counter,
// action states and the names of kinds, states and events.
#include <vector>

#include "game/sim/dcbs.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {
// Events in the order the unit's AI function received them. The list is file-wide and outlives a
// test, so SetUp empties it.
std::vector<int> g_events;
void RecordingAI(DCB*, int event) { g_events.push_back(event); }

// Fields not passed here stay zero; a test that needs a target fills it in afterwards.
UnitCommand Order(int kind, int x, int y) {
    UnitCommand c = {};
    c.kind = kind;
    c.x = x;
    c.y = y;
    return c;
}
}  // namespace

class OrdersTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        g_events.clear();
        unit = Make(kTroop, 10.5f, 11.5f);
        // Installed after creation, so nothing sent while the unit is being made is recorded. The
        // recorder only notes events, and the tests run no frames, so state changes come from the
        // calls they make.
        unit->extra->aiFunc = RecordingAI;
    }
    DCB* unit = nullptr;
};

TEST_F(OrdersTest, QueueingAndTheNinthOrder) {
    UnitCommand a = Order(AIFUNC_MOVETO, 1, 1);
    aifunc_IssueCommand(unit, &a, 1);  // idle: current at once
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_MOVETO);
    EXPECT_EQ(g_events, std::vector<int>{AIEVENT_PLAYER_COMMAND});
    // Nine orders for eight places: i = 0 to 7 fill the queue with x 100 to 107, and i = 8 finds
    // it full.
    for (int i = 0; i < 9; i++) {
        UnitCommand q = Order(AIFUNC_ATTACK, 100 + i, 0);
        aifunc_IssueCommand(unit, &q, 1);
    }
    EXPECT_EQ(unit->extra->queueCount, 8);
    EXPECT_EQ(unit->extra->queue[7].x, 107);  // the ninth (108) was dropped
    // Still just the first order's event: waiting in the queue does not notify the AI.
    EXPECT_EQ(g_events.size(), 1u);

    UnitCommand b = Order(AIFUNC_PATROL, 5, 6);
    aifunc_IssueCommand(unit, &b, 0);  // not queued: replaces everything
    EXPECT_EQ(unit->extra->queueCount, 0);
    // The slot itself is wiped, not just the count, so no old order lingers in it.
    EXPECT_EQ(unit->extra->queue[0].kind, 0);
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_PATROL);

    // The cell is the whole part of the unit's place: 10.5, 11.5 gives 10, 11.
    aifunc_IssueCommand(unit, nullptr, 0);  // a null order: idle at its own cell
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_NULL);
    EXPECT_EQ(unit->extra->command.x, 10);
    EXPECT_EQ(unit->extra->command.y, 11);
    EXPECT_EQ(g_events.back(), AIEVENT_PLAYER_COMMAND);
}

TEST_F(OrdersTest, CommandDoneStartsTheNextQueuedOrder) {
    UnitCommand first = Order(AIFUNC_MOVETO, 1, 1);
    aifunc_IssueCommand(unit, &first, 0);
    for (int i = 0; i < 3; i++) {
        UnitCommand q = Order(AIFUNC_MOVETO, 20 + i, 0);
        aifunc_IssueCommand(unit, &q, 1);
    }
    // State left over from the running order, which finishing it has to reset.
    aifunc_SetActionState(unit, ASTATE_HARVESTING);
    unit->extra->castCountdown = 9;
    // Drops the event from issuing the first order, so the check below sees only what completion
    // sends.
    g_events.clear();
    aifunc_CommandDone(unit);
    EXPECT_EQ(unit->extra->command.x, 20);
    EXPECT_EQ(unit->extra->queueCount, 2);
    // The remaining orders move up one place: 21 and 22 land in slots 0 and 1, and slot 2 is
    // emptied.
    EXPECT_EQ(unit->extra->queue[0].x, 21);
    EXPECT_EQ(unit->extra->queue[1].x, 22);
    EXPECT_EQ(unit->extra->queue[2].kind, 0);
    EXPECT_EQ(unit->extra->actionState, ASTATE_NULL);
    EXPECT_EQ(unit->extra->castCountdown, 0);
    EXPECT_EQ(g_events, std::vector<int>{AIEVENT_PLAYER_COMMAND});
    // Two calls use up 21 and 22; the third finds nothing waiting.
    aifunc_CommandDone(unit);
    aifunc_CommandDone(unit);
    aifunc_CommandDone(unit);  // queue empty: a Null order at the unit's cell
    EXPECT_EQ(unit->extra->command.kind, AIFUNC_NULL);
    EXPECT_EQ(unit->extra->command.x, 10);
    EXPECT_EQ(unit->extra->command.y, 11);
}

TEST_F(OrdersTest, ForceFireOrdersTakeTheirMarkerWithThem) {
    DCB* marker = dcbs_CreateForceFireMarker(3, 3);
    UnitCommand c = Order(AIFUNC_FORCEFIRE, 3, 3);
    // The order refers to its marker by id. Completion removes the marker, which shows as kind 0
    // in its record.
    c.target = marker->id;
    aifunc_IssueCommand(unit, &c, 0);
    aifunc_CommandDone(unit);
    EXPECT_EQ(marker->kind, 0u);
}

TEST_F(OrdersTest, TheSerialCounterWraps) {
    EXPECT_EQ(aifunc_GetNextCommandID(), 1);
    EXPECT_EQ(aifunc_GetNextCommandID(), 2);
    // The largest value is still handed out; the next is 1, so a serial never turns 0 or negative
    // here.
    aifunc_SetNextCommandID(INT32_MAX);
    EXPECT_EQ(aifunc_GetNextCommandID(), INT32_MAX);
    EXPECT_EQ(aifunc_GetNextCommandID(), 1);
}

TEST_F(OrdersTest, ActionStatesAndTargets) {
    unit->extra->idleFrames = 40;
    aifunc_SetActionState(unit, ASTATE_NULL);
    EXPECT_EQ(unit->extra->idleFrames, 40);
    unit->extra->actionFrames = 7;
    aifunc_SetActionState(unit, ASTATE_ATTACKING);
    EXPECT_EQ(unit->extra->idleFrames, 0);
    EXPECT_EQ(unit->extra->actionFrames, 0);

    DCB* knight = Make(kKnight, 3.5f, 3.5f, 2);
    DCB* troop = Make(kTroop, 4.5f, 3.5f, 2);
    // Both are dying, so only their definitions differ: the knight is accepted as a target, the
    // troop refused.
    knight->flags |= DCBF_DYING;
    troop->flags |= DCBF_DYING;
    aifunc_SetInteractionTarget(unit, troop);
    EXPECT_EQ(unit->extra->interactionTarget, nullptr);
    aifunc_SetInteractionTarget(unit, knight);
    EXPECT_EQ(unit->extra->interactionTarget, knight);
    aifunc_SetLastAttacker(unit, knight);  // a dying attacker changes nothing
    EXPECT_EQ(unit->extra->lastAttacker, nullptr);
    troop->flags &= ~DCBF_DYING;
    aifunc_SetLastAttacker(unit, troop);
    EXPECT_EQ(unit->extra->lastAttacker, troop);
    EXPECT_EQ(unit->extra->attacked, 1);
}

TEST(AIFuncNames, KnownAndUnknownValues) {
    EXPECT_STREQ(aifunc_GetCommandName(1), "MoveTo");
    EXPECT_STREQ(aifunc_GetCommandName(15), "PickupItem");
    // 9 lies between known kinds, so gaps need the fallback as much as negative numbers do.
    EXPECT_STREQ(aifunc_GetCommandName(9), "Unknown (9)");
    EXPECT_STREQ(aifunc_GetCommandName(-3), "Unknown (-3)");
    EXPECT_STREQ(aifunc_GetActionStateName(7), "Waiting to Move");
    EXPECT_STREQ(aifunc_GetActionStateName(9), "Unknown (9)");
    EXPECT_STREQ(aifunc_GetEventName(12), "Projectile Hit");
    EXPECT_STREQ(aifunc_GetEventName(14), "Unknown (14)");
}
