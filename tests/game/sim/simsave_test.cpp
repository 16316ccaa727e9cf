// The simulation state a saved game keeps: written from the live objects and
// put back into them, and a damaged block refused without changing anything.
#include <cstring>
#include <functional>
#include <vector>

#include "game/sim/biastar.h"
#include "game/sim/simsave.h"
#include "ground_fixture.h"
#include "shared/core/byteorder.h"
#include "shared/core/rand.h"
#include "support/report_capture.h"

using namespace objtest;

namespace {

class SimSaveTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        unit = Make(kTroop, 5.5f, 6.5f, 1);
        other = Make(kTroop, 9.5f, 6.5f, 2);
        ASSERT_TRUE(unit && other);
        BiastarPath* p = biastar_AllocPath(3, dcbs_GetSlotIndex(unit));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 3; i++) p->points[i] = {5 + i, 6};
        p->cost = 2.5f;
        unit->extra->path = p;
        unit->extra->pathIndex = 1;
        unit->extra->frameCounter = 77;
        unit->extra->stepHeading = 0x12345678;
        unit->extra->lastAttacker = other;
        rand_Seed(1, 4242);
        block.resize(simsave_Measure());
        ASSERT_EQ(simsave_Write(block.data(), (uint32_t)block.size()), block.size());
    }
    // Changes what the block holds, so that an apply shows.
    void Disturb() {
        unit->extra->frameCounter = 1;
        unit->extra->stepHeading = 0;
        unit->extra->lastAttacker = nullptr;
        unit->extra->pathIndex = 0;
        rand_Seed(1, 1);
    }
    DCB* unit = nullptr;
    DCB* other = nullptr;
    std::vector<uint8_t> block;
};

}  // namespace

TEST_F(SimSaveTest, TheBlockPutsTheStateBack) {
    Disturb();
    ASSERT_EQ(simsave_Apply(block.data(), (uint32_t)block.size()), 1);
    EXPECT_EQ(unit->extra->frameCounter, 77);
    EXPECT_EQ(unit->extra->stepHeading, 0x12345678u);
    EXPECT_EQ(unit->extra->lastAttacker, other);
    EXPECT_EQ(unit->extra->pathIndex, 1);
    EXPECT_EQ(rand_GetState(1), 4242u);
    const BiastarPath* p = (const BiastarPath*)unit->extra->path;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->count, 3);
    EXPECT_EQ(p->points[2].x, 7);
    EXPECT_FLOAT_EQ(p->cost, 2.5f);
}

TEST_F(SimSaveTest, ADamagedBlockIsRefusedAndChangesNothing) {
    // The first object's record starts after the 20-byte head.
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"too short for its head", [](std::vector<uint8_t>& b) { b.resize(12); }},
        {"another version", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data(), 99); }},
        {"more objects than slots", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 12, 0xFFFFFFFFu); }},
        {"one object more than it holds",
         [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 12, byteorder_GetU32(b.data() + 12) + 1); }},
        {"cut in the middle", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"bytes after the last object", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"an id no object has", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 20, 60000); }},
        {"a next id out of range", [](std::vector<uint8_t>& b) { byteorder_PutU32(b.data() + 8, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = block;
        c.damage(bad);
        Disturb();
        testsupport::ReportCapture capture;
        EXPECT_EQ(simsave_Apply(bad.data(), (uint32_t)bad.size()), 0);
        EXPECT_TRUE(capture.Saw("The saved simulation state is malformed", ERROR_LEVEL_WARNING));
        EXPECT_EQ(unit->extra->frameCounter, 1);
        EXPECT_EQ(unit->extra->lastAttacker, nullptr);
        EXPECT_EQ(rand_GetState(1), 1u);
    }
    // A path longer than its bytes.
    std::vector<uint8_t> bad = block;
    bool found = false;
    for (size_t at = 20; at + 4 <= bad.size() && !found; at += 4)
        if (byteorder_GetU32(bad.data() + at) == 3 && at + 8 + 24 <= bad.size() &&
            byteorder_GetU32(bad.data() + at + 8) == 5 && byteorder_GetU32(bad.data() + at + 12) == 6) {
            byteorder_PutU32(bad.data() + at, 1000);
            found = true;
        }
    ASSERT_TRUE(found) << "the unit's path in the block";
    Disturb();
    EXPECT_EQ(simsave_Apply(bad.data(), (uint32_t)bad.size()), 0);
    EXPECT_EQ(unit->extra->frameCounter, 1);
}
