// The group manager: member order, the twelve-member limit, store and recall
// with the group bits, focus cycling, objects leaving their groups when they
// die, are removed or change team, the saved-game ids, and that nothing a group does
// reaches the simulation's state.
#include <cstdlib>
#include <vector>

#include "game/play/gamestate.h"
#include "game/sim/dcbsitem.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/groupmgr.h"
#include "shared/data/equipment.h"
#include "shared/sound/sound.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

constexpr int kHunter = 11;     // Troop, Ranger: a bow
constexpr int kAcolyte = 25;    // Troop, Cleric
constexpr int kMonster = 1156;  // Skeleton Thrall

class GroupsTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        groupmgr_BeginMission(0);
        sound_ClearRequests();
    }
    void TearDown() override {
        groupmgr_BeginMission(0);
        ObjectsTest::TearDown();
    }

    // A unit with its class and level set, so that one rule decides.
    static DCB* Unit(int def, int charclass, int level, float x = 10.5f) {
        DCB* u = Make(def, x, 10.5f);
        if (u) {
            u->extra->charclass = charclass;
            u->extra->level = (int8_t)level;
        }
        return u;
    }

    static std::vector<DCB*> Members(int index) {
        std::vector<DCB*> m;
        for (int i = 0; i < groupmgr_GetGroupCount(index); i++) m.push_back(groupmgr_GetGroupMember(index, i));
        return m;
    }
};

float Range(const DCB* u) {
    const Equipment* w = dcb_GetPrimaryWeapon(u);
    return w ? w->range : 0.0f;
}

TEST_F(GroupsTest, MemberOrderByRankTypeLevelRangeAndDefinition) {
    ASSERT_EQ(Def(kKnight)->unit_type, UNITTYPE_KNIGHT);
    ASSERT_EQ(Def(kAcolyte)->unit_type, UNITTYPE_TROOP);
    ASSERT_EQ(Def(kKest)->unit_type, UNITTYPE_KEST);
    struct Case {
        const char* what;
        int defA, classA, levelA;
        int defB, classB, levelB;
        int want;  // positive: a first
    } cases[] = {
        {"the lower formation rank first", kTroop, 9, 1, kTroop, 1, 1, 1},
        {"rank before unit type", kAcolyte, 9, 1, kKest, 1, 1, 1},
        {"the higher unit type first", kAcolyte, 1, 1, kKnight, 1, 1, -1},
        {"Kest over Knight", kKest, 1, 1, kKnight, 1, 1, 1},
        {"the higher level first", kTroop, 1, 5, kTroop, 1, 3, 1},
        {"type before level", kAcolyte, 1, 9, kKnight, 1, 1, -1},
        {"all equal", kTroop, 1, 2, kTroop, 1, 2, 0},
        {"buildings: the lower definition first", kHeadquarters, 0, 0, kBuilding, 0, 0, -1},
        {"a unit against a building: definitions", kKest, 1, 1, kBuilding, 0, 0, -1},
    };
    for (const Case& c : cases) {
        DCB* a = Unit(c.defA, c.classA, c.levelA, 10.5f);
        DCB* b = Unit(c.defB, c.classB, c.levelB, 14.5f);
        ASSERT_TRUE(a && b) << c.what;
        EXPECT_EQ(groupmgr_Compare(a, b), c.want) << c.what;
        EXPECT_EQ(groupmgr_Compare(b, a), -c.want) << c.what;
        dcbs_RemoveDCB(a);
        dcbs_RemoveDCB(b);
    }
    // The weapon range decides last: a bow before a club.
    DCB* bow = Unit(kHunter, 1, 1, 10.5f);
    DCB* club = Unit(kTroop, 1, 1, 14.5f);
    ASSERT_GT(Range(bow), Range(club));
    EXPECT_EQ(groupmgr_Compare(bow, club), 1);
    EXPECT_EQ(groupmgr_Compare(club, bow), -1);
}

TEST_F(GroupsTest, InsertionKeepsMemberOrderAndEqualsGoFirst) {
    DCB* low = Unit(kTroop, 1, 1, 10.5f);
    DCB* high = Unit(kTroop, 1, 6, 11.5f);
    DCB* kest = Unit(kKest, 1, 1, 12.5f);
    DCB* sameAsLow = Unit(kTroop, 1, 1, 13.5f);
    for (DCB* u : {low, high, kest, sameAsLow}) groupmgr_AddToGroup(4, u);
    EXPECT_EQ(Members(4), (std::vector<DCB*>{kest, high, sameAsLow, low}));
    // The first member stays the focus and carries no group bit: only a store sets it.
    EXPECT_EQ(groupmgr_GetGroupFocus(4), low);
    EXPECT_EQ(low->extra->groupBits, 0);
}

// The player's own order: a member moved forward or back, the members
// between shifting by one; the focus stays; places out of range or equal
// change nothing.
TEST_F(GroupsTest, AMovedMemberTakesItsNewPlace) {
    DCB* u[4];
    for (int i = 0; i < 4; i++) u[i] = Make(kTroop, 3.5f + i, 5.5f);
    struct Case {
        int from, to, moved;
        std::vector<int> order;  // into u, from the start order a b c d
    } cases[] = {
        {0, 2, 1, {1, 2, 0, 3}}, {3, 0, 1, {3, 0, 1, 2}}, {1, 2, 1, {0, 2, 1, 3}},
        {2, 2, 0, {0, 1, 2, 3}}, {0, 4, 0, {0, 1, 2, 3}}, {-1, 1, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        groupmgr_ClearGroup(4);
        for (DCB* d : u) groupmgr_AddToGroup(4, d);
        std::vector<DCB*> start = Members(4);
        DCB* focus = groupmgr_GetGroupFocus(4);
        EXPECT_EQ(groupmgr_MoveMember(4, c.from, c.to), c.moved) << c.from << " -> " << c.to;
        std::vector<DCB*> want;
        for (int i : c.order) want.push_back(start[(size_t)i]);
        EXPECT_EQ(Members(4), want) << c.from << " -> " << c.to;
        EXPECT_EQ(groupmgr_GetGroupFocus(4), focus);
    }
    EXPECT_EQ(groupmgr_MoveMember(GROUPMGR_GROUPS, 0, 1), 0);
}

TEST_F(GroupsTest, LimitsTrapsAndBadArguments) {
    std::vector<DCB*> units;
    for (int i = 0; i < 13; i++) units.push_back(Make(kTroop, 3.5f + i, 5.5f));
    for (DCB* u : units) groupmgr_AddToGroup(1, u);
    EXPECT_EQ(groupmgr_GetGroupCount(1), 12);
    EXPECT_FALSE(groupmgr_IsInGroup(1, units[12]));  // the thirteenth leaves the group as it was
    std::vector<DCB*> before = Members(1);
    groupmgr_AddToSelection(units[12]);
    groupmgr_AddGroupToSelection(1);
    EXPECT_EQ(groupmgr_GetSelectionCount(), 12);

    // A trap joins no group.
    DCB* trap = Make(kBuilding, 30.5f, 30.5f);
    ObjDef trapDef = *trap->def;
    trapDef.id = 539;
    const ObjDef* own = trap->def;
    trap->def = &trapDef;
    ASSERT_TRUE(dcbs_IsTrap(trap));
    groupmgr_AddToGroup(2, trap);
    groupmgr_AddToSelection(trap);
    EXPECT_EQ(groupmgr_GetGroupCount(2), 0);
    EXPECT_FALSE(groupmgr_IsInGroup(GROUPMGR_SELECTION, trap));
    trap->def = own;

    // Once: no second copy, and a decoration fails the object check.
    DCB* unit = Make(kTroop, 20.5f, 20.5f);
    groupmgr_AddToGroupOnce(3, unit);
    groupmgr_AddToGroupOnce(3, unit);
    EXPECT_EQ(groupmgr_GetGroupCount(3), 1);
    DCB* tree = Make(kDecoration, 21.5f, 21.5f);
    ClearReports();
    groupmgr_AddToGroupOnce(3, tree);
    EXPECT_EQ(groupmgr_GetGroupCount(3), 1);
    EXPECT_TRUE(Saw("dcb extra is null or decoration block", ERROR_LEVEL_WARNING));

    for (int bad : {-1, 12}) {
        ClearReports();
        groupmgr_AddToGroup(bad, unit);
        EXPECT_EQ(groupmgr_GetGroupCount(bad), 0);
        EXPECT_EQ(groupmgr_GetGroupMember(bad, 0), nullptr);
        EXPECT_TRUE(Saw("group index " + std::to_string(bad) + " out of range", ERROR_LEVEL_WARNING));
    }
    ClearReports();
    groupmgr_AddToGroup(0, nullptr);
    EXPECT_TRUE(Saw("Null DCB passed to Group Manager"));
    groupmgr_RemoveFromGroup(5, unit);
    EXPECT_TRUE(Saw("from empty group 5"));
    EXPECT_TRUE(Saw("in group index 5 for remove opertaion"));
    EXPECT_EQ(Members(1), before);
}

TEST_F(GroupsTest, StoreAndRecallWithGroupBits) {
    DCB* a = Make(kTroop, 5.5f, 5.5f);
    DCB* b = Make(kKnight, 6.5f, 5.5f);
    DCB* c = Make(kBuilding, 9.5f, 9.5f);
    for (DCB* o : {a, b, c}) groupmgr_AddToSelection(o);
    EXPECT_EQ(c3_GetSelectionCount(), 3);  // the interface's list follows
    EXPECT_EQ(c3_GetSelectedDCB(), a);     // the first member became the focus
    groupmgr_StoreGroup(2);
    EXPECT_EQ(Members(2), Members(GROUPMGR_SELECTION));
    for (DCB* o : {a, b, c}) EXPECT_EQ(o->extra->groupBits, 1 << 2);
    EXPECT_FALSE(groupmgr_IsGroupAllUnits(2));

    // A new selection stored over group 2 takes the bit from the old members.
    groupmgr_ClearSelection();
    EXPECT_EQ(c3_GetSelectionCount(), 0);
    groupmgr_AddToSelection(b);
    groupmgr_StoreGroup(2);
    groupmgr_StoreGroup(7);
    EXPECT_EQ(a->extra->groupBits, 0);
    EXPECT_EQ(c->extra->groupBits, 0);
    EXPECT_EQ(b->extra->groupBits, (1 << 2) | (1 << 7));
    EXPECT_TRUE(groupmgr_IsGroupAllUnits(2));

    // Removing a member clears its bit; clearing a group leaves the bits.
    groupmgr_RemoveFromGroup(7, b);
    EXPECT_EQ(b->extra->groupBits, 1 << 2);
    groupmgr_ClearGroup(2);
    EXPECT_EQ(b->extra->groupBits, 1 << 2);

    // Recall copies the group and plays one member's select voice.
    groupmgr_ClearSelection();
    for (DCB* o : {a, b}) groupmgr_AddToGroup(6, o);
    groupmgr_SetGroupFocus(6, b);
    c3_SetSelectedDCB(nullptr);
    sound_ClearRequests();
    groupmgr_RecallGroup(6);
    EXPECT_EQ(Members(GROUPMGR_SELECTION), Members(6));
    EXPECT_EQ(groupmgr_GetSelectionFocus(), b);
    EXPECT_EQ(c3_GetSelectedDCB(), b);
    ASSERT_EQ(sound_GetRequestCount(), 1);
    EXPECT_EQ(sound_GetRequest(0)->kind, SOUND_REQUEST_UNIT);
    EXPECT_EQ(sound_GetRequest(0)->event, GROUPMGR_SELECT_VOICE);
    EXPECT_TRUE(sound_GetRequest(0)->object == a || sound_GetRequest(0)->object == b);

    // Recalling an empty group empties the selection and the interface's object.
    groupmgr_RecallGroup(9);
    EXPECT_EQ(groupmgr_GetSelectionCount(), 0);
    EXPECT_EQ(groupmgr_GetSelectionFocus(), nullptr);
    EXPECT_EQ(c3_GetSelectedDCB(), nullptr);
    EXPECT_EQ(groupmgr_GetRandomSelected(), nullptr);
}

TEST_F(GroupsTest, ScratchSavesAndRestoresTheSelection) {
    DCB* a = Make(kTroop, 5.5f, 5.5f);
    DCB* b = Make(kTroop, 6.5f, 5.5f);
    groupmgr_AddToSelection(a);
    groupmgr_AddToSelection(b);
    groupmgr_SetGroupFocus(GROUPMGR_SELECTION, b);
    groupmgr_SaveToScratch(GROUPMGR_SELECTION);
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(Make(kKnight, 7.5f, 5.5f));
    groupmgr_RestoreFromScratch(GROUPMGR_SELECTION);
    EXPECT_EQ(Members(GROUPMGR_SELECTION), Members(GROUPMGR_SCRATCH));
    EXPECT_EQ(c3_GetSelectedDCB(), b);
    EXPECT_EQ(c3_GetSelectionCount(), 2);
    EXPECT_EQ(a->extra->groupBits, 1 << GROUPMGR_SELECTION);
    // The tutorial keeps its own selected object.
    groupmgr_BeginMission(1);
    groupmgr_AddToSelection(a);
    groupmgr_SaveToScratch(GROUPMGR_SELECTION);
    c3_SetSelectedDCB(nullptr);
    groupmgr_RestoreFromScratch(GROUPMGR_SELECTION);
    EXPECT_EQ(c3_GetSelectedDCB(), nullptr);
}

TEST_F(GroupsTest, FocusCyclesAndFollowsRemoval) {
    DCB* u[3];
    for (int i = 0; i < 3; i++) u[i] = Unit(kTroop, 1, 3 - i, 4.5f + i);  // already in member order
    for (DCB* o : u) groupmgr_AddToSelection(o);
    ASSERT_EQ(Members(GROUPMGR_SELECTION), (std::vector<DCB*>{u[0], u[1], u[2]}));
    struct Step {
        int direction;
        DCB* want;
    } steps[] = {{1, u[1]}, {1, u[2]}, {1, u[0]}, {0, u[2]}, {-1, u[1]}};
    for (const Step& s : steps) {
        EXPECT_EQ(groupmgr_CycleSelectionFocus(s.direction), 1);
        EXPECT_EQ(groupmgr_GetSelectionFocus(), s.want);
        EXPECT_EQ(c3_GetSelectedDCB(), s.want);
    }
    // The focus leaves: the member after it takes over.
    groupmgr_RemoveFromGroup(GROUPMGR_SELECTION, u[1]);
    EXPECT_EQ(groupmgr_GetSelectionFocus(), u[2]);
    EXPECT_EQ(c3_GetSelectionCount(), 2);
    // A focus that is no member restarts at the first member.
    EXPECT_EQ(groupmgr_SetGroupFocus(GROUPMGR_SELECTION, u[1]), 0);
    groupmgr_AddToGroup(3, u[0]);
    groupmgr_AddToGroup(3, u[2]);
    EXPECT_EQ(groupmgr_SetGroupFocus(3, u[2]), 1);
    groupmgr_RemoveFromGroup(3, u[0]);
    groupmgr_RemoveFromGroup(3, u[2]);
    EXPECT_EQ(groupmgr_GetGroupFocus(3), nullptr);
    EXPECT_EQ(groupmgr_CycleFocus(3, 1), 0);
    // The last member leaves: no focus.
    groupmgr_RemoveFromGroup(GROUPMGR_SELECTION, u[0]);
    groupmgr_RemoveFromGroup(GROUPMGR_SELECTION, u[2]);
    EXPECT_EQ(groupmgr_GetSelectionFocus(), nullptr);
    EXPECT_EQ(c3_GetSelectedDCB(), nullptr);
    EXPECT_EQ(groupmgr_CycleSelectionFocus(1), 0);
}

TEST_F(GroupsTest, FocusOnTheBestSelected) {
    DCB* monster = Make(kMonster, 4.5f, 4.5f);
    DCB* kest = Make(kKest, 5.5f, 4.5f);
    groupmgr_AddToSelection(monster);
    groupmgr_AddToSelection(kest);
    groupmgr_SetGroupFocus(GROUPMGR_SELECTION, monster);
    groupmgr_FocusOnBestSelected();
    EXPECT_EQ(groupmgr_GetSelectionFocus(), kest);

    groupmgr_ClearSelection();
    DCB* k1 = Make(kKnight, 6.5f, 4.5f);
    DCB* k2 = Make(kKnight, 7.5f, 4.5f);
    k1->extra->experience = 10;
    k2->extra->experience = 40;
    groupmgr_AddToSelection(k1);
    groupmgr_AddToSelection(k2);
    groupmgr_AddToSelection(monster);
    groupmgr_FocusOnBestSelected();
    EXPECT_EQ(groupmgr_GetSelectionFocus(), k2);
    EXPECT_EQ(c3_GetSelectedDCB(), k2);
}

TEST_F(GroupsTest, ObjectsLeaveEveryGroupWhenTheyDieOrAreRemoved) {
    DCB* a = Make(kTroop, 5.5f, 5.5f);
    DCB* b = Make(kTroop, 6.5f, 5.5f);
    DCB* c = Make(kTroop, 7.5f, 5.5f);
    for (DCB* o : {a, b, c}) groupmgr_AddToSelection(o);
    groupmgr_StoreGroup(0);
    groupmgr_StoreGroup(9);
    groupmgr_SaveToScratch(0);
    // Equals go before one another: the last added leads.
    ASSERT_EQ(Members(0), (std::vector<DCB*>{c, b, a}));
    ClearReports();
    dcbs_KillDCB(a, 0);
    for (int g : {0, 9, GROUPMGR_SELECTION, GROUPMGR_SCRATCH}) {
        EXPECT_EQ(Members(g), (std::vector<DCB*>{c, b})) << g;
        EXPECT_EQ(groupmgr_GetGroupFocus(g), c) << g;  // a was the focus; the focus wrapped on
    }
    EXPECT_EQ(a->extra->groupBits, 0);
    EXPECT_FALSE(c3_IsSelected(a));
    // The dead object's later removal finds it in no group and says nothing.
    RunFrames(DCBS_DEFAULT_REMOVAL_DELAY + 2);
    dcbs_RemoveDCB(a);
    EXPECT_FALSE(Saw("Group Manager")) << AllReports();

    dcbs_RemoveDCB(c);
    for (int g : {0, 9, GROUPMGR_SELECTION, GROUPMGR_SCRATCH}) EXPECT_EQ(Members(g), std::vector<DCB*>{b}) << g;
    dcbs_RemoveAllDCBs();
    for (int g = 0; g < GROUPMGR_GROUPS; g++) EXPECT_EQ(groupmgr_GetGroupCount(g), 0) << g;
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// A unit that changes sides, whether one by one or with its whole team,
// leaves every group; the others stay.
TEST_F(GroupsTest, ObjectsLeaveEveryGroupWhenTheyChangeTeam) {
    struct Case {
        const char* what;
        int team, after;
        void (*change)(DCB*);
    } cases[] = {
        {"a team change", 1, 2, [](DCB* u) { dcbs_ChangeTeam(u, 2); }},
        {"a charm's end", 1, 1,
         [](DCB* u) {
             dcbs_ChangeTeam(u, 2);
             groupmgr_AddToGroup(0, u);
             groupmgr_AddToSelection(u);
             dcb_SetTeam(u, 1);
         }},
        {"its team's conversion", 3, 2, [](DCB*) { teammgr_EliminateTeam(3, 2); }},
    };
    for (const Case& c : cases) {
        groupmgr_BeginMission(0);
        DCB* u = Make(kTroop, 5.5f, 5.5f, c.team);
        DCB* stays = Make(kTroop, 6.5f, 5.5f);
        ASSERT_NE(u, nullptr);
        ASSERT_NE(stays, nullptr);
        for (DCB* o : {u, stays}) groupmgr_AddToSelection(o);
        groupmgr_StoreGroup(0);
        groupmgr_StoreGroup(9);
        groupmgr_SaveToScratch(0);
        ClearReports();
        c.change(u);
        EXPECT_EQ(u->extra->team, c.after) << c.what;
        for (int g : {0, 9, GROUPMGR_SELECTION, GROUPMGR_SCRATCH})
            EXPECT_EQ(Members(g), std::vector<DCB*>{stays}) << c.what << " " << g;
        EXPECT_EQ(u->extra->groupBits, 0) << c.what;
        EXPECT_FALSE(c3_IsSelected(u)) << c.what;
        EXPECT_FALSE(SawAnyBelow3()) << c.what << "\n" << AllReports();
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(GroupsTest, StoredIdsComeBackAndBadOnesAreLeftOut) {
    DCB* a = Make(kTroop, 5.5f, 5.5f);
    DCB* b = Make(kKnight, 6.5f, 5.5f);
    a->extra->charclass = b->extra->charclass;  // the Knight leads by type
    DCB* tree = Make(kDecoration, 8.5f, 8.5f);
    groupmgr_AddToGroup(5, a);
    groupmgr_AddToGroup(5, b);
    groupmgr_SetGroupFocus(5, a);
    uint32_t focus, ids[GROUPMGR_MEMBERS];
    ASSERT_EQ(groupmgr_GetGroupIDs(5, &focus, ids), 2);
    EXPECT_EQ(focus, (uint32_t)a->id);
    EXPECT_EQ(ids[2], 0u);
    groupmgr_ClearGroup(5);
    EXPECT_EQ(groupmgr_SetGroupByIDs(5, 2, focus, ids), 2);
    EXPECT_EQ(Members(5), (std::vector<DCB*>{b, a}));  // the stored order stays
    EXPECT_EQ(groupmgr_GetGroupFocus(5), a);

    // Unknown ids, a decoration and a repeated id are left out with one report;
    // a focus that is not kept becomes the first member.
    uint32_t bad[GROUPMGR_MEMBERS] = {40000, (uint32_t)b->id, (uint32_t)tree->id, (uint32_t)b->id, 70000};
    ClearReports();
    EXPECT_EQ(groupmgr_SetGroupByIDs(GROUPMGR_SELECTION, 5, 40000, bad), 1);
    EXPECT_EQ(Members(GROUPMGR_SELECTION), std::vector<DCB*>{b});
    EXPECT_EQ(groupmgr_GetSelectionFocus(), b);
    EXPECT_EQ(c3_GetSelectionCount(), 1);
    EXPECT_TRUE(Saw("Group 10: 4 of 5 member ids", ERROR_LEVEL_ASSET)) << AllReports();
    // More members than a record holds: refused, the record as it was.
    EXPECT_EQ(groupmgr_SetGroupByIDs(5, 13, 0, ids), -1);
    EXPECT_EQ(groupmgr_GetGroupCount(5), 2);
}

// Groups are this machine's alone: two runs of the same frames, one with a
// player busy with groups all along, keep every game-state term equal.
TEST_F(GroupsTest, GroupsNeverChangeTheSimulation) {
    auto run = [&](bool groups) {
        dcbs_RemoveAllDCBs();
        dcbs_ResetIDs();
        dcbs_SetGameFrame(0);
        rand_Seed(1, 77);
        srand(groups ? 12345 : 1);
        std::vector<DCB*> units;
        for (int i = 0; i < 10; i++) units.push_back(Make(i % 2 ? kTroop : kKnight, 4.5f + i, 6.5f, 1 + i % 2));
        units.push_back(Make(kBuilding, 20.5f, 20.5f));
        std::vector<GameStateCheck> frames;
        for (int f = 0; f < 120; f++) {
            if (groups) {
                groupmgr_AddToSelection(units[(size_t)f % units.size()]);
                if (f % 7 == 0) groupmgr_StoreGroup(f % 10);
                if (f % 5 == 0) groupmgr_RecallGroup((f / 5) % 10);
                if (f % 3 == 0) groupmgr_CycleSelectionFocus(f % 2);
                if (f % 11 == 0) groupmgr_FocusOnBestSelected();
                if (f % 13 == 0) groupmgr_SaveToScratch(f % 10);
                if (f % 17 == 0) groupmgr_RestoreFromScratch(GROUPMGR_SELECTION);
                groupmgr_GetRandomSelected();
                groupmgr_CanGroupDamage(GROUPMGR_SELECTION, units[0]);
                if (f % 19 == 0) groupmgr_ClearSelection();
            }
            if (f == 30) dcbs_KillDCB(units[3], 0);
            if (f == 60) dcbs_KillDCB(units[4], 0);
            RunFrames(1);
            GameStateCheck check;
            gamestate_Compute(&check, (uint32_t)f);
            frames.push_back(check);
        }
        return frames;
    };
    std::vector<GameStateCheck> plain = run(false);
    std::vector<GameStateCheck> busy = run(true);
    ASSERT_EQ(plain.size(), busy.size());
    for (size_t f = 0; f < plain.size(); f++)
        for (int t = 0; t < GAMESTATE_TERMS; t++)
            ASSERT_EQ(plain[f].components[t], busy[f].components[t])
                << "frame " << f << " term " << gamestate_GetTermName(t);
}

}  // namespace
