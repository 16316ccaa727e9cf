// Items: use, drop and pick-up, the drop-cell search in stream-1 order, the
// ground items, team changes and the script controls of single objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/sim/combat.h"
#include "game/sim/dcbsitem.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/ui/c3.h"
#include "shared/core/path.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/data/equipment.h"
#include "shared/data/upgrade.h"
#include "shared/sound/sound.h"

namespace {

using namespace objtest;

// The tests lean on the data behind these ids, such as whether an item casts a spell and which
// classes may use it, so a change to those rows can change the results expected here.
constexpr int kPotion = 60;  // Healing Draught: spell 250, one charge, no other effect
constexpr int kRing = 61;    // no activate spell
constexpr int kAmulet = 62;
constexpr int kBoots = 63;
constexpr int kWard = 64;
constexpr int kKnuckles = 67;    // Ogre Knuckles: warriors only
constexpr int kCursedIdol = 65;  // its lasting spell, Curse of the Idol, slows its carrier's blows
constexpr int kTrollShaman = 288;
constexpr int kComputerTeam = 3;

// Most tests call the item functions directly. Give puts an item in a slot, Ground lays one on the
// map and OrderItem writes the command that dcbs_UseItem and dcbs_DropItem read. Results are then
// read back from the slots, the ground items, the team records and the lists of requested sounds
// and message lines. Only the test that walks to a ground item runs frames.
class ItemsTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        plistserver_Init();
        TeamRecord* player = teammgr_GetTeam(1);
        // Teams 1 and 2 are player controlled and team 3 is not, a difference the drop-cell rule
        // for allied units depends on.
        player->controller = TEAM_CONTROLLER_PLAYER;
        teammgr_GetTeam(2)->controller = TEAM_CONTROLLER_PLAYER;
        teammgr_GetTeam(kComputerTeam)->controller = TEAM_CONTROLLER_COMPUTER;
        // Sounds and message lines pile up in lists, so both are emptied to let each test count
        // from zero.
        sound_ClearRequests();
        c3_ClearMessageLines();
    }

    // The slot is written directly, so class limits, stacking and the pickup statistic play no
    // part. The old pointer is overwritten without being freed, so the slot must be empty
    // beforehand.
    static Equipment* Give(DCB* unit, int slot, int id, int charges) {
        Equipment* item = equipment_CreateItem(id);
        if (!item) return nullptr;
        item->charges = charges;
        unit->extra->items[slot] = item;
        return item;
    }

    // A ground item holding a new instance, made as a drop makes it.
    static DCB* Ground(int x, int y, int id, int charges, uint32_t finders = 0) {
        Equipment* item = equipment_CreateItem(id);
        if (!item) return nullptr;
        item->charges = charges;
        // finderTeams is a mask with one bit per team: 1u << 2 marks an item that team 2 has
        // already found.
        item->finderTeams = finders;
        // On success the ground object holds the instance. On failure it still belongs to the
        // caller, so it is freed here.
        if (!dcbs_CreateItemInWorld(x, y, item)) {
            equipment_FreeItem(item);
            return nullptr;
        }
        // dcbs_CreateItemInWorld reports only success or failure, so the new object is looked up
        // by its cell.
        return GroundAt(x, y);
    }

    // Positions are 16.16 fixed point, so shifting by 16 gives the cell. If two ground items share
    // a cell, the one visited last is returned.
    static DCB* GroundAt(int x, int y) {
        DCB* found = nullptr;
        dcbs_ForEach(OBJDEF_TYPE_PROP, [&](DCB* r) {
            if (r->def->id == OBJDEF_ID_GROUND_ITEM && (r->x >> 16) == x && (r->y >> 16) == y) found = r;
        });
        return found;
    }

    static int CountGroundItems() {
        int n = 0;
        dcbs_ForEach(OBJDEF_TYPE_PROP, [&](DCB* r) { n += r->def->id == OBJDEF_ID_GROUND_ITEM; });
        return n;
    }

    // The text is matched anywhere in the path, not just at its end, so "putdown" also counts
    // cursor_use_putdown.mp3.
    static int CountSounds(const char* suffix) {
        int n = 0;
        for (int i = 0; i < sound_GetRequestCount(); i++)
            if (strstr(sound_GetRequest(i)->path, suffix)) n++;
        return n;
    }

    // This writes the command without issuing it. The fields change meaning with the order: a use
    // takes the item id in param and the target's id in target, while a drop takes the item id in
    // target and leaves param at 0.
    static void OrderItem(DCB* unit, int kind, int param, int target) {
        memset(&unit->extra->command, 0, sizeof unit->extra->command);
        unit->extra->command.kind = kind;
        unit->extra->command.param = param;
        unit->extra->command.target = target;
    }

    // Blocks the eight neighbours of a cell, apart from the direction given in except; the default
    // of -1 spares none. Only the ground layer for units of normal size is changed.
    static void BlockAround(int x, int y, int except = -1) {
        for (int d = 0; d < DCBS_DROP_DIRECTIONS; d++) {
            if (d == except) continue;
            // dcbs_IsDropCellFree is called for its side effect of moving cx and cy one step in
            // direction d. Its answer is ignored, and fresh copies are needed for each direction.
            int32_t cx = x, cy = y;
            dcbs_IsDropCellFree(d, &cx, &cy, 1);  // moves to the neighbour
            uint8_t* layer =
                costmap_GetLayer(costmapserver_Get(), COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
            costmap_SetMapValue(costmapserver_Get(), layer, cx, cy, COSTMAP_BLOCKED);
        }
    }

    // The direction the k-th try of a search takes, from the draws the test
    // takes itself: each draw picks among the directions not yet tried.
    static int ExpectedDirection(uint32_t seed, const bool blocked[DCBS_DROP_DIRECTIONS]) {
        // This reseeds stream 1 and uses up draws, so a caller must seed it again before running
        // the search it wants to compare.
        rand_Seed(1, seed);
        bool tried[DCBS_DROP_DIRECTIONS] = {};
        for (int left = DCBS_DROP_DIRECTIONS; left > 0; left--) {
            // The draw is scaled to the number of directions left, in 64 bits so that the product
            // cannot overflow. With 8 left, a draw of 30000 gives 240000 / 65535 = 3, while a draw
            // of 65535 gives 8, which the next line cuts to 7.
            int pick = (int)((int64_t)rand_Rand(1) * left / 65535);
            if (pick > left - 1) pick = left - 1;
            int d = -1;
            // Walks to the untried direction numbered pick, counting from 0. With only direction 2
            // tried and pick at 2, it counts 0 and 1, passes over 2 and stops at 3. Keeping pick
            // below left keeps d inside the array.
            for (int seen = -1; seen < pick;)
                if (!tried[++d]) seen++;
            // A blocked direction is marked as tried too, so it costs one draw and cannot be
            // picked again.
            tried[d] = true;
            if (!blocked[d]) return d;
        }
        return -1;
    }
};

// Step for each direction: even numbers go straight and odd ones diagonally. Direction 0 is (0,
// 1), 2 is (1, 0), 5 is (-1, -1) and 6 is (-1, 0).
constexpr int kDX[DCBS_DROP_DIRECTIONS] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDY[DCBS_DROP_DIRECTIONS] = {1, 1, 0, -1, -1, -1, 0, 1};

// ---------------------------------------------------------------------------
// Use

TEST_F(ItemsTest, UseSpendsChargesAndFreesOnlyAnItemWithNothingElse) {
    struct Case {
        const char* name;
        int charges;
        bool armour;
        int uses;  // successful uses before a refused one
        bool kept;
        int chargesAfter;
    } cases[] = {
        {"unlimited", -1, false, 3, true, -1},
        {"one charge, nothing else: gone", 1, false, 1, false, 0},
        {"one charge and an armour bonus: kept empty", 1, true, 1, true, 0},
        {"two charges", 2, false, 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
        ASSERT_NE(u, nullptr);
        Equipment* item = Give(u, 2, kPotion, c.charges);
        // The bonus gives the item a purpose beyond its spell, which is why it stays in the slot
        // once its charges are spent.
        if (c.armour) item->armor[DAMAGE_SLASH] = 2.0f;
        OrderItem(u, AIFUNC_USEITEM, kPotion, u->id);
        for (int i = 0; i < c.uses; i++) ASSERT_EQ(dcbs_UseItem(u), 1) << "use " << i;
        // After the counted uses, one more must be refused, whether the item is gone or still
        // there with 0 charges. A count of -1 never runs out, so that case skips the check.
        if (c.charges != -1) {
            EXPECT_EQ(dcbs_UseItem(u), 0);
        }
        if (c.kept) {
            ASSERT_EQ(u->extra->items[2], item);
            EXPECT_EQ(item->charges, c.chargesAfter);
        } else {
            // Only the slot is checked here. The item has been freed by now, so its pointer must
            // not be read.
            EXPECT_EQ(u->extra->items[2], nullptr);
        }
        dcbs_RemoveDCB(u);
    }
}

TEST_F(ItemsTest, UseNeedsTheOrderedItemWithASpellAndALiveTarget) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    // The ring is really carried, so the first case is refused for its missing spell and not for a
    // missing item.
    Give(u, 0, kRing, 1);  // no spell to cast
    Give(u, 1, kPotion, 1);
    struct Case {
        const char* name;
        int item;
        int target;
    } cases[] = {
        {"an item without a spell", kRing, u->id},
        {"an item it does not carry", kAmulet, u->id},
        {"a free target id", kPotion, 4000},
        {"no target", kPotion, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrderItem(u, AIFUNC_USEITEM, c.item, c.target);
        EXPECT_EQ(dcbs_UseItem(u), 0);
        // The potion is checked in each case, including those that order another item, so a
        // refused use must not spend a charge from any slot tested here.
        ASSERT_NE(u->extra->items[1], nullptr);
        EXPECT_EQ(u->extra->items[1]->charges, 1);
    }
}

// ---------------------------------------------------------------------------
// Drop cells

TEST_F(ItemsTest, DropCellsFollowTheStreamOneOrderFromTheStartingCell) {
    // The masks run from no blocked direction to just one open: 0x7F leaves only direction 7 and
    // 0xFE only direction 0. 0x55 blocks the straight steps and 0xAA the diagonal ones.
    struct Case {
        uint32_t seed;
        uint8_t blockedMask;  // bit d: direction d blocked
    } cases[] = {
        {1, 0x00}, {2, 0x00}, {3, 0x00}, {77, 0x00}, {1, 0x0F}, {5, 0x7F}, {9, 0xFE}, {12345, 0x55}, {31, 0xAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " mask " + std::to_string(c.blockedMask));
        bool blocked[DCBS_DROP_DIRECTIONS];
        for (int d = 0; d < DCBS_DROP_DIRECTIONS; d++) blocked[d] = (c.blockedMask >> d) & 1;
        // The expected direction is worked out first because doing so uses up stream 1. The seed
        // is set again below so that the real search sees the same draws.
        int expected = ExpectedDirection(c.seed, blocked);
        ASSERT_GE(expected, 0);
        uint8_t* layer =
            costmap_GetLayer(costmapserver_Get(), COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
        // All eight neighbours are written, open ones included, so that cells blocked by the
        // previous case do not carry over.
        for (int d = 0; d < DCBS_DROP_DIRECTIONS; d++)
            costmap_SetMapValue(costmapserver_Get(), layer, 16 + kDX[d], 16 + kDY[d],
                                blocked[d] ? COSTMAP_BLOCKED : COSTMAP_OPEN_COST);
        rand_Seed(1, c.seed);
        int32_t x = 16, y = 16;
        ASSERT_EQ(dcbs_FindDropCell(&x, &y, 1), 1);
        EXPECT_EQ(x, 16 + kDX[expected]);
        EXPECT_EQ(y, 16 + kDY[expected]);
    }
}

TEST_F(ItemsTest, ASurroundedCellHasNoDropCellAndTakesEightDraws) {
    BlockAround(8, 8);
    rand_Seed(1, 4);
    int32_t x = 8, y = 8;
    // A failed search must leave the coordinates as they were, not at the last neighbour it tried.
    EXPECT_EQ(dcbs_FindDropCell(&x, &y, 1), 0);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 8);
    // Comparing the stream's state with that after eight plain draws shows that each blocked
    // neighbour cost exactly one draw. Any other number would shift later results taken from this
    // stream.
    uint32_t after = rand_GetState(1);
    rand_Seed(1, 4);
    for (int i = 0; i < DCBS_DROP_DIRECTIONS; i++) rand_Rand(1);
    EXPECT_EQ(after, rand_GetState(1));
    // One open neighbour is found whatever the seed.
    BlockAround(20, 20, 5);
    // Direction 5 is (-1, -1), so the open neighbour of (20, 20) is (19, 19).
    for (uint32_t seed = 1; seed <= 8; seed++) {
        rand_Seed(1, seed);
        x = 20, y = 20;
        ASSERT_EQ(dcbs_FindDropCell(&x, &y, 1), 1);
        EXPECT_EQ(x, 19);
        EXPECT_EQ(y, 19);
    }
}

TEST_F(ItemsTest, DropCellOccupantsByAttitudeAndController) {
    // Each relation is set from the dropping team towards the occupant's team. Team 5 is allied to
    // both team 1 and the computer team, so those two cases differ only in who controls the
    // dropping team.
    teammgr_SetRelation(1, 4, ATTITUDE_NEUTRAL);
    teammgr_SetRelation(1, 5, ATTITUDE_ALLIED);
    teammgr_SetRelation(kComputerTeam, 5, ATTITUDE_ALLIED);
    teammgr_SetRelation(1, 6, ATTITUDE_HOSTILE);
    // A neutral occupant refuses the cell, while an own unit or an enemy does not. An ally refuses
    // it only when the dropping team is computer controlled.
    struct Case {
        const char* name;
        int occupantTeam;  // 0: no occupant
        int droppingTeam;
        bool free;
    } cases[] = {
        {"empty", 0, 1, true},
        {"own unit", 1, 1, true},
        {"neutral unit", 4, 1, false},
        {"ally, player team", 5, 1, true},
        {"ally, computer team", 5, kComputerTeam, false},
        {"enemy", 6, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB* occupant = c.occupantTeam ? Make(kTroop, 12.5f, 13.5f, c.occupantTeam) : nullptr;
        if (c.occupantTeam) {
            // Makes sure the occupant is registered on the tested square, so that a free answer
            // cannot come from a unit that was never there.
            ASSERT_EQ(dcbmap_GetDCBInSquare(12, 13, MOVETYPE_GROUND), occupant);
        }
        int32_t x = 12, y = 12;
        EXPECT_EQ(dcbs_IsDropCellFree(0, &x, &y, c.droppingTeam), c.free ? 1 : 0);
        // The coordinates move to the neighbour even when that cell is refused, and BlockAround
        // relies on this.
        EXPECT_EQ(x, 12);
        EXPECT_EQ(y, 13);
        if (occupant) dcbs_RemoveDCB(occupant);
    }
    // A prop on the cell, outside the map and blocked ground.
    DCB* prop = Make(kProp, 12.5f, 13.5f, 0);
    ASSERT_NE(prop, nullptr);
    // The prop alone refuses the cell, also where the ground stays open.
    uint8_t* layer = costmap_GetLayer(costmapserver_Get(), COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    costmap_SetMapValue(costmapserver_Get(), layer, 12, 13, COSTMAP_OPEN_COST);
    int32_t x = 12, y = 12;
    EXPECT_EQ(dcbs_IsDropCellFree(0, &x, &y, 1), 0);
    dcbs_RemoveDCB(prop);
    // Direction 6 from x = 0 leads to -1, and direction 2 from the last column leads to side. Both
    // are off the map and must be refused.
    x = 0, y = 5;
    EXPECT_EQ(dcbs_IsDropCellFree(6, &x, &y, 1), 0);
    x = side - 1, y = 5;
    EXPECT_EQ(dcbs_IsDropCellFree(2, &x, &y, 1), 0);
    BlockAround(25, 25);
    x = 25, y = 25;
    EXPECT_EQ(dcbs_IsDropCellFree(0, &x, &y, 1), 0);
}

// ---------------------------------------------------------------------------
// Drop

TEST_F(ItemsTest, DropPutsTheOrderedItemOnTheGroundWithItsSound) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    // The ring fills the slot before the potion, so the drop has to look for the ordered id and
    // not simply take the first item.
    Give(u, 0, kRing, 1);
    Equipment* potion = Give(u, 1, kPotion, 3);
    OrderItem(u, AIFUNC_DROPITEM, 0, kPotion);
    ASSERT_EQ(dcbs_DropItem(u), 1);
    EXPECT_EQ(u->extra->items[1], nullptr);
    ASSERT_NE(u->extra->items[0], nullptr);
    ASSERT_EQ(CountGroundItems(), 1);
    DCB* g = nullptr;
    // This keeps the last prop visited, so it works only while the dropped item is the sole prop
    // on the map.
    dcbs_ForEach(OBJDEF_TYPE_PROP, [&](DCB* r) { g = r; });
    // The ground object holds the very instance the unit carried, so its charges and other fields
    // go with it.
    EXPECT_EQ(g->extra->items[0], potion);
    EXPECT_EQ(g->extra->team, 0);
    EXPECT_EQ(std::abs((g->x >> 16) - 10) <= 1 && std::abs((g->y >> 16) - 10) <= 1, true);
    // The cell is packed as x * 100 + y, so 1010 is the carrier's own cell (10, 10). With the line
    // above, this places the item on one of the eight neighbours.
    EXPECT_NE((g->x >> 16) * 100 + (g->y >> 16), 1010);
    EXPECT_EQ(CountSounds("cursor_use_putdown.mp3"), 1);
    // Nothing carried of that kind any more.
    EXPECT_EQ(dcbs_DropItem(u), 0);
}

TEST_F(ItemsTest, AUnitWithNoFreeNeighbourKeepsItsItem) {
    BlockAround(10, 10);
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    Equipment* potion = Give(u, 0, kPotion, 1);
    OrderItem(u, AIFUNC_DROPITEM, 0, kPotion);
    // When no cell is found, the item stays in its slot and neither a ground item nor a sound is
    // made.
    EXPECT_EQ(dcbs_DropItem(u), 0);
    EXPECT_EQ(u->extra->items[0], potion);
    EXPECT_EQ(CountGroundItems(), 0);
    EXPECT_EQ(CountSounds("putdown"), 0);
}

TEST_F(ItemsTest, ADyingCarrierDropsEveryItemOnItsOwnCell) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    // Slots 0, 2 and 3 are filled and slot 1 is left empty, so the drop has to go past a gap.
    Give(u, 0, kRing, 1);
    Give(u, 2, kPotion, 1);
    Give(u, 3, kWard, 1);
    dcbs_KillDCB(u, 1);
    for (Equipment* item : u->extra->items) EXPECT_EQ(item, nullptr);
    EXPECT_EQ(CountGroundItems(), 3);  // a prop refuses its cell, so each took another
}

TEST_F(ItemsTest, GroundItemsNeedAModelAndAreNamedByText) {
    struct Case {
        const char* name;
        int visualItem;
        const char* report;
    } cases[] = {
        {"missing visual row", 999, "Failed to find model for ground item"},
        {"visual row without a model", 1, "Item references no model, can't create item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier reports are cleared so that the search below finds only what this case wrote.
        ClearReports();
        Equipment* item = equipment_CreateItem(kRing);
        // The ring is valid by itself, so overwriting its visual id is what makes the creation
        // fail.
        item->visualItemID = c.visualItem;
        EXPECT_EQ(dcbs_CreateItemInWorld(5, 5, item), 0);
        EXPECT_NE(AllReports().find(c.report), std::string::npos) << AllReports();
        EXPECT_EQ(CountGroundItems(), 0);
        // A failed creation does not take over the instance, so the test frees it.
        equipment_FreeItem(item);
    }
    ClearReports();
    // The demo items' text ids have no text: the ground item takes the item's name.
    DCB* g = Ground(5, 5, kRing, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->extra->name, "Ring of Vigour");
    // An item stands in the middle of its cell: 0x8000 is half of 65536, so cell 5 becomes 5.5.
    EXPECT_EQ(g->x, (5 << 16) + 0x8000);
}

// ---------------------------------------------------------------------------
// Pick-up

TEST_F(ItemsTest, PickupStacksChargesAndRemovesTheDroppedItem) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    Equipment* held = Give(u, 1, kPotion, 2);
    DCB* g = Ground(11, 10, kPotion, 3);
    ASSERT_NE(g, nullptr);
    int found = teammgr_GetTeam(1)->itemsFound;
    ASSERT_EQ(dcbs_PickupItem(u, g), 1);
    EXPECT_EQ(u->extra->items[1], held);
    // The 3 charges from the ground are added to the 2 already held. The carried instance stays in
    // its slot and no second slot is used.
    EXPECT_EQ(held->charges, 5);
    for (int s : {0, 2, 3}) EXPECT_EQ(u->extra->items[s], nullptr);
    EXPECT_EQ(CountGroundItems(), 0);  // a dropped item goes at once
    EXPECT_EQ(teammgr_GetTeam(1)->itemsFound, found + 1);
    EXPECT_EQ(CountSounds("cursor_use_pickup.mp3"), 1);
}

// An item counts only while its finder mask is empty. A new item adds 1 to team 1's total, and
// when it goes into an empty slot its mask becomes 1u << 1. One that team 2 has found adds nothing
// and keeps its mask unchanged.
TEST_F(ItemsTest, ThePickupStatisticCountsAnItemForItsFirstFinderOnly) {
    struct Case {
        const char* name;
        bool stack;
        uint32_t finders;
        int counted;
        uint32_t findersAfter;  // the carried instance's (empty-slot case)
    } cases[] = {
        {"new item into an empty slot", false, 0, 1, 1u << 1},
        {"found before by team 2", false, 1u << 2, 0, 1u << 2},
        {"new item onto a stack", true, 0, 1, 0},
        {"found before, onto a stack", true, 1u << 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
        if (c.stack) Give(u, 0, kPotion, 1);
        DCB* g = Ground(11, 11, kPotion, 1, c.finders);
        ASSERT_NE(g, nullptr);
        int before = teammgr_GetTeam(1)->itemsFound;
        ASSERT_EQ(dcbs_PickupItem(u, g), 1);
        EXPECT_EQ(teammgr_GetTeam(1)->itemsFound, before + c.counted);
        // The last column applies only to an empty slot. On a stack, slot 0 holds the older
        // instance and not the one picked up.
        if (!c.stack) {
            EXPECT_EQ(u->extra->items[0]->finderTeams, c.findersAfter);
        }
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(ItemsTest, UnlimitedChargesDoNotStackAndAFifthItemIsRefused) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    // The unlimited potion shares its id with the one on the ground, so the refusal below shows
    // that -1 takes no further charges.
    Give(u, 0, kPotion, -1);
    Give(u, 1, kRing, 1);
    Give(u, 2, kAmulet, 1);
    Give(u, 3, kBoots, 1);
    // An unlimited potion takes no stack and no slot is left: refused.
    DCB* potion = Ground(11, 10, kPotion, 2);
    EXPECT_EQ(dcbs_PickupItem(u, potion), 0);
    DCB* ward = Ground(9, 10, kWard, 1);
    EXPECT_EQ(dcbs_PickupItem(u, ward), 0);
    // Refused items must stay on the ground with their instance still inside.
    EXPECT_EQ(CountGroundItems(), 2);
    ASSERT_NE(ward->extra->items[0], nullptr);
    ASSERT_GE(c3_GetMessageLineCount(), 1);
    EXPECT_STREQ(c3_GetMessageLine(0)->text, "Your inventory is full.");
    EXPECT_EQ(c3_GetMessageLine(0)->type, 7);
    // Another team's refusal shows nothing here.
    c3_ClearMessageLines();
    DCB* other = Make(kTroop, 20.5f, 20.5f, 2);
    // Team 2 is player controlled as well, so a player controller alone is not enough to make the
    // message appear.
    for (int s = 0; s < DCBS_ITEMS; s++) Give(other, s, kRing, 1);
    EXPECT_EQ(dcbs_PickupItem(other, ward), 0);
    EXPECT_EQ(c3_GetMessageLineCount(), 0);
}

TEST_F(ItemsTest, OnlyGroundItemsGiveTheirItemAway) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* carrier = Make(kTroop, 11.5f, 10.5f, 2);
    Equipment* carried = Give(carrier, 0, kRing, 1);
    // The drummer is paired with a proper ground item, so only the unit can be the reason for that
    // refusal.
    DCB* drummer = Make(kTroop90, 12.5f, 12.5f, 1);  // no item carrier
    DCB* g = Ground(14, 14, kRing, 1);
    struct Case {
        const char* name;
        DCB* unit;
        DCB* object;
    } cases[] = {
        {"a unit carrying an item", u, carrier},
        {"no object", u, nullptr},
        {"a unit that cannot carry", drummer, g},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dcbs_PickupItem(c.unit, c.object), 0);
    }
    EXPECT_EQ(carrier->extra->items[0], carried);
    // The carrier must not be treated as a looted container: it keeps its item and is not marked
    // as dying.
    EXPECT_EQ(carrier->flags & DCBF_DYING, 0u);
    EXPECT_EQ(u->extra->items[0], nullptr);
    // A ground item already marked as dying gives nothing, even to a unit with four empty slots.
    g->flags |= DCBF_DYING;
    EXPECT_EQ(dcbs_PickupItem(u, g), 0);
}

TEST_F(ItemsTest, AnItemForOneClassIsRefusedToEveryOtherClass) {
    // Clan Warrior: Warrior; Priest Knight: Cleric; Drummer: Bard but no
    // carrier at all.
    struct Case {
        const char* name;
        int def;
        int item;
        bool taken;
    } cases[] = {
        {"a warrior takes the warriors' item", kTroop, kKnuckles, true},
        {"a cleric leaves it on the ground", kKnight, kKnuckles, false},
        {"a cleric takes an item open to all", kKnight, kRing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB* u = Make(c.def, 10.5f, 10.5f, 1);
        ASSERT_NE(u, nullptr);
        DCB* g = Ground(11, 10, c.item, 1);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(dcbs_PickupItem(u, g), c.taken ? 1 : 0);
        EXPECT_EQ(u->extra->items[0] != nullptr, c.taken);
        EXPECT_EQ(CountGroundItems(), c.taken ? 0 : 1);
        // A refused item is still lying on its cell, so everything is removed before the next case
        // uses the same places.
        dcbs_RemoveAllDCBs();
    }
    // The class test itself: a unit of no hero class (a harvester) is open
    // only to items every class may use.
    Equipment* knuckles = equipment_CreateItem(kKnuckles);
    Equipment* ring = equipment_CreateItem(kRing);
    DCB* hauler = Make(OBJDEF_ID_MULE_TRAIN, 12.5f, 12.5f, 1);
    ASSERT_NE(hauler, nullptr);
    EXPECT_EQ(dcbs_MayUseItem(hauler, knuckles), 0);
    EXPECT_EQ(dcbs_MayUseItem(hauler, ring), 1);
    // A null item is refused and not read, so callers may pass an empty slot.
    EXPECT_EQ(dcbs_MayUseItem(hauler, nullptr), 0);
    // These two instances were never given to a unit or to the ground, so the test has to free
    // them itself.
    equipment_FreeItem(knuckles);
    equipment_FreeItem(ring);
}

TEST_F(ItemsTest, AnItemOfAnotherClassCarriedAnywayCannotBeUsed) {
    // Carried by a cleric (as a map could place it), the warriors' item
    // casts nothing; a warrior uses the same item.
    for (int def : {kKnight, kTroop}) {
        SCOPED_TRACE(def);
        DCB* u = Make(def, 10.5f, 10.5f, 1);
        ASSERT_NE(u, nullptr);
        Equipment* item = Give(u, 0, kKnuckles, 1);
        // The item is given a working spell so that the unit's class is the only thing left that
        // can refuse the use.
        item->activateSpellID = 250;  // Healing Draught
        OrderItem(u, AIFUNC_USEITEM, kKnuckles, u->id);
        EXPECT_EQ(dcbs_UseItem(u), def == kTroop ? 1 : 0);
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(ItemsTest, AMapChestBreaksOpenWhenLooted) {
    // A chest placed by the map shows its definition's model.
    DCB* chest = Make(OBJDEF_ID_GROUND_ITEM, 12.5f, 12.5f, 0);
    ASSERT_NE(chest, nullptr);
    ASSERT_EQ(dcbs_GetVisual(chest)->modelID, chest->def->modelID);
    chest->extra->items[0] = equipment_CreateItem(kRing);
    DCB* u = Make(kTroop, 10.5f, 12.5f, 1);
    ASSERT_EQ(dcbs_PickupItem(u, chest), 1);
    // The chest's record is still in use and only marked as dying, whereas an item dropped on the
    // ground is removed as soon as it is picked up.
    EXPECT_NE(chest->kind, 0u);
    EXPECT_NE(chest->flags & DCBF_DYING, 0u);
    EXPECT_EQ(chest->extra->items[0], nullptr);
    ASSERT_NE(u->extra->items[0], nullptr);
    EXPECT_EQ(u->extra->items[0]->id, kRing);
}

// The Cursed Idol taken from a chest the map placed lays its curse on the
// one who carries it, and dropping it lifts the curse.
TEST_F(ItemsTest, TheCursedIdolFromAChestCursesItsCarrier) {
    DCB* chest = Make(OBJDEF_ID_GROUND_ITEM, 12.5f, 12.5f, 0);
    ASSERT_NE(chest, nullptr);
    chest->extra->items[0] = equipment_CreateItem(kCursedIdol);
    ASSERT_NE(chest->extra->items[0], nullptr);
    DCB* shaman = Make(kTrollShaman, 11.5f, 12.5f, 1);
    ASSERT_NE(shaman, nullptr);
    // The delay is measured before the pickup, with the same arguments as afterwards, so the idol
    // is the only difference. A larger delay means slower blows.
    int delay = combat_GetAttackDelay(shaman, COMBAT_WEAPON_PRIMARY, 0, 0);
    ASSERT_EQ(dcbs_PickupItem(shaman, chest), 1);
    ASSERT_NE(shaman->extra->items[0], nullptr);
    EXPECT_EQ(shaman->extra->items[0]->id, kCursedIdol);
    int cursed = combat_GetAttackDelay(shaman, COMBAT_WEAPON_PRIMARY, 0, 0);
    EXPECT_GT(cursed, delay) << "the curse slows the carrier's blows";
}

TEST_F(ItemsTest, ItemSoundsPlayOnlyForSafeNames) {
    // A backslash inside a relative name is accepted. The refused names climb out with "..", start
    // at a root or begin with a drive letter.
    struct Case {
        const char* cursor;
        bool plays;
    } cases[] = {
        {"cursor_use", true}, {"potions\\cork", true}, {"..\\..\\secret", false}, {"a/../../b", false},
        {"\\abs", false},     {"/abs", false},         {"C:stuff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        sound_ClearRequests();
        DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
        Equipment* item = Give(u, 0, kRing, 1);
        // The name is changed on this one instance, so the next case starts again from the item's
        // own data.
        str_SafeCopy(item->cursorName, c.cursor, sizeof item->cursorName);
        OrderItem(u, AIFUNC_DROPITEM, 0, kRing);
        ASSERT_EQ(dcbs_DropItem(u), 1);  // the drop itself never depends on the name
        EXPECT_EQ(CountSounds("putdown"), c.plays ? 1 : 0);
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(ItemsTest, OrdersWalkToAGroundItemAndDropItAgain) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* g = Ground(14, 10, kWard, 1);
    ASSERT_TRUE(u && g);
    // The pointer is kept so that the loop can tell when this very instance has reached the unit.
    Equipment* ward = g->extra->items[0];
    UnitCommand order;
    memset(&order, 0, sizeof order);
    order.kind = AIFUNC_PICKUPITEM;
    order.target = g->id;
    aifunc_IssueCommand(u, &order, 0);
    // The loop ends as soon as the item is carried. The limit of 400 frames turns a unit that
    // never arrives into a failed check instead of an endless loop.
    for (int i = 0; i < 400 && u->extra->items[0] != ward; i++) RunFrames(1);
    ASSERT_EQ(u->extra->items[0], ward);
    EXPECT_EQ(CountGroundItems(), 0);

    memset(&order, 0, sizeof order);
    order.kind = AIFUNC_DROPITEM;
    // For a drop, target is the item's id, while the pickup order above used the id of the ground
    // object. The record is cleared in between so that nothing is left over from the first order.
    order.target = kWard;
    aifunc_IssueCommand(u, &order, 0);
    RunFrames(2);
    EXPECT_EQ(u->extra->items[0], nullptr);
    EXPECT_EQ(CountGroundItems(), 1);
}

// ---------------------------------------------------------------------------
// Team changes and controls

TEST_F(ItemsTest, ATeamChangeMovesTheObjectBetweenTeamsCounts) {
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    Make(kTroop, 12.5f, 10.5f, 1);
    DCB* b = Make(kBuilding, 20.5f, 20.5f, 1);
    DCB* enemy = Make(kTroop, 14.5f, 14.5f, 2);
    ASSERT_TRUE(u && b && enemy);
    // The enemy is set to act against u, which stops making sense once both are on team 2. The
    // team change has to clear this pointer.
    enemy->extra->interactionTarget = u;
    UnitCommand order;
    memset(&order, 0, sizeof order);
    order.kind = AIFUNC_MOVETO;
    order.x = 3;
    order.y = 3;
    aifunc_IssueCommand(u, &order, 0);
    // The counts are refreshed by this call, so it is repeated after the team change before they
    // are read again.
    teammgr_UpdateTeamCounts();
    EXPECT_EQ(teammgr_GetTeam(1)->unitCount, 2);
    EXPECT_EQ(teammgr_GetTeam(2)->unitCount, 1);
    EXPECT_EQ(teammgr_GetTeam(1)->buildingCount, 1);

    dcbs_ChangeTeam(u, 2);
    dcbs_ChangeTeam(b, 2);
    teammgr_UpdateTeamCounts();
    EXPECT_EQ(teammgr_GetTeam(1)->unitCount, 1);
    EXPECT_EQ(teammgr_GetTeam(2)->unitCount, 2);
    EXPECT_EQ(teammgr_GetTeam(1)->buildingCount, 0);
    EXPECT_EQ(teammgr_GetTeam(2)->buildingCount, 1);
    EXPECT_EQ(u->extra->team, 2);
    EXPECT_EQ(u->extra->teamBeforeConversion, 1);
    // The move order given under the old team is dropped along with the team.
    EXPECT_EQ(u->extra->command.kind, AIFUNC_NULL);
    EXPECT_EQ(enemy->extra->interactionTarget, nullptr);
}

TEST_F(ItemsTest, ATeamChangeRefundsABuildingsQueueToItsOldTeam) {
    DCB* b = Make(kBuilding, 20.5f, 20.5f, 1);
    const ObjDef* troop = Def(kTroop);
    const Upgrade* upgrade = upgrade_GetUpgradeByIndex(0);
    ASSERT_TRUE(b && troop && upgrade);
    // The two arrays share one set of queue positions: 0 and 1 hold units and 2 holds an upgrade,
    // which makes a count of 3.
    b->extra->buildQueueDefs[0] = troop;
    b->extra->buildQueueDefs[1] = troop;
    b->extra->buildQueueUpgrades[2] = upgrade;
    b->extra->buildQueueCount = 3;
    b->flags |= DCBF_PRODUCING;
    // The queue was filled by hand and nothing was paid for it, so the refund shows as a gain over
    // the starting 100.
    teammgr_GetTeam(1)->plat = 100;
    teammgr_GetTeam(2)->plat = 100;
    dcbs_ChangeTeam(b, 2);
    // The refund covers every entry at full price, two units and one research, and goes to the
    // team that owned the building before the change.
    EXPECT_EQ(teammgr_GetTeam(1)->plat, 100 + 2 * troop->cost + upgrade->researchCost);
    EXPECT_EQ(teammgr_GetTeam(2)->plat, 100);
    EXPECT_EQ(b->extra->buildQueueCount, 0);
    EXPECT_EQ(b->extra->buildQueueDefs[0], nullptr);
    EXPECT_EQ(b->flags & DCBF_PRODUCING, 0u);
    // Team 0 pays nothing and gets nothing back; a bad team changes nothing.
    b->extra->buildQueueDefs[0] = troop;
    b->extra->buildQueueCount = 1;
    dcbs_ChangeTeam(b, 0);
    // The building belongs to team 2 by now, so team 2 is refunded for the one queued unit when
    // the building goes to team 0.
    EXPECT_EQ(teammgr_GetTeam(2)->plat, 100 + troop->cost);
    DCB* u = Make(kTroop, 10.5f, 10.5f, 1);
    u->extra->command.kind = AIFUNC_STANDFIRM;
    // TEAM_COUNT is one past the last valid team. The order must survive the call, because a real
    // team change would have cleared it.
    dcbs_ChangeTeam(u, TEAM_COUNT);
    EXPECT_EQ(u->extra->team, 1);
    EXPECT_EQ(u->extra->command.kind, AIFUNC_STANDFIRM);
}

TEST_F(ItemsTest, HoldingTaggedUnitsAndSelectModes) {
    DCB* a = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* b = Make(kTroop, 12.5f, 10.5f, 1);
    DCB* c = Make(kTroop, 14.5f, 10.5f, 2);
    // The tag sits in different slots and on units of different teams, so a match may come from
    // any slot and does not depend on the team.
    a->extra->scriptTags[2] = 9;
    c->extra->scriptTags[0] = 9;
    dcbs_HoldTaggedUnits(0);  // no tag: nobody
    for (DCB* r : {a, b, c}) EXPECT_EQ(r->flags & DCBF_HELD, 0u);
    dcbs_HoldTaggedUnits(9);
    EXPECT_NE(a->flags & DCBF_HELD, 0u);
    EXPECT_EQ(b->flags & DCBF_HELD, 0u);
    EXPECT_NE(c->flags & DCBF_HELD, 0u);

    dcbs_SetSelectMode(b, 0);
    EXPECT_EQ(b->extra->highlightCountdown, 512);
    EXPECT_EQ(b->extra->highlightStyle, 0);
    // Mode 1 asks the interface to make the object the whole selection.
    static DCB* selected;
    // The variable is static because a lambda can only be stored as a plain function pointer when
    // it captures nothing.
    selected = nullptr;
    const SimImports saved = *simimports_Get();
    SimImports t = saved;
    t.selectObject = [](DCB* o) { selected = o; };
    simimports_Set(&t);
    dcbs_SetSelectMode(a, 1);
    // The saved imports are put back before the checks, so the test's own callback is not left in
    // place for later calls.
    simimports_Set(&saved);
    EXPECT_EQ(a->extra->highlightStyle, 1);
    EXPECT_EQ(a->extra->highlightCountdown, 0);
    EXPECT_EQ(selected, a);
    // A mode other than 0 or 1 is simply stored as the highlight style.
    dcbs_SetSelectMode(c, 7);
    EXPECT_EQ(c->extra->highlightStyle, 7);
}

TEST_F(ItemsTest, AcknowledgementsAndSpawnSwitchesSoundForThisMachinesTeamOnly) {
    DCB* own = Make(kTroop, 10.5f, 10.5f, 1);
    DCB* other = Make(kTroop, 12.5f, 10.5f, 2);
    struct Case {
        const char* name;
        DCB* unit;
        int voice;
        int voices;
    } cases[] = {
        {"own team", own, 1, 1},
        {"no voice switch", own, 0, 0},
        {"another team", other, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sound_ClearRequests();
        dcbs_PlayAcknowledge(c.unit, c.voice, 1);
        // Only unit requests for one event are counted, so other sounds requested by the same call
        // do not affect the result.
        int voices = 0;
        for (int i = 0; i < sound_GetRequestCount(); i++)
            voices += sound_GetRequest(i)->kind == SOUND_REQUEST_UNIT && sound_GetRequest(i)->event == 6;
        EXPECT_EQ(voices, c.voices);
    }
    // The switch itself happens on every machine; only the sound is local.
    Def(kBigTroop)->spawnonDeathID = kTroop;
    for (int team : {1, 2}) {
        SCOPED_TRACE(team);
        sound_ClearRequests();
        DCB* rider = Make(kBigTroop, 20.5f, 20.5f, team);
        dcbs_SwitchToSpawnOnDeath(rider, team);
        // The switch gives the same record a new definition, so rider stays valid and can be
        // removed afterwards.
        EXPECT_EQ(rider->def->id, kTroop);
        EXPECT_EQ(sound_GetRequestCount(), team == 1 ? 2 : 0);  // the switch's sound and the alert's voice
        dcbs_RemoveDCB(rider);
    }
    DCB* plain = Make(kTroop, 24.5f, 20.5f, 1);
    // A plain trooper goes through the same call and must come out as the trooper it was.
    dcbs_SwitchToSpawnOnDeath(plain, 1);
    EXPECT_EQ(plain->def->id, kTroop);
}

TEST_F(ItemsTest, ScriptAnimationNamesStayInsideTheDataFolder) {
    struct Case {
        const char* name;
        const char* base;  // null: refused
    } cases[] = {
        {"anims\\wave.gr2", "anims\\wave"},
        {"nod.gr2", "nod"},
        {"..hidden.gr2", "..hidden"},
        {"..\\up.gr2", nullptr},
        {"anims/../../up.gr2", nullptr},
        {"\\root.gr2", nullptr},
        {"/root.gr2", nullptr},
        {"C:\\win.gr2", nullptr},
        {".gr2", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[PATH_SIZE];
        int ok = dcbs_ScriptAnimationName(c.name, out, sizeof out);
        EXPECT_EQ(ok, c.base ? 1 : 0);
        if (c.base) {
            EXPECT_STREQ(out, c.base);
        }
    }
    // "toolong" needs 8 bytes with its terminator and the buffer has 4. The name is refused and
    // not cut short, since a shortened name could point to another file.
    char small[4];
    EXPECT_EQ(dcbs_ScriptAnimationName("toolong.gr2", small, sizeof small), 0);
}

}  // namespace
