// A unit's weapons hang on its wrists by their handles: the body's placement
// poses them and the body's drawing draws them. A weapon changed or taken
// away comes off the body.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "shared/data/objdef.h"
#include "shared/world/gblock.h"
#include "shared/world/model_fixture.h"

namespace {

using modeltest::ModelFile;

// These are the ids that SetUp's table maps to model files, and the tests pass the same numbers to
// gblock_Set and to the attach calls.
constexpr int kRightBody = 7;  // skeleton "Master", "Right_Wrist"
constexpr int kLeftBody = 8;   // skeleton "Master", "Left_Wrist"
constexpr int kSword = 9;      // skeleton "handle_0", "child"

// Each test starts from a unit that has a bound view record but no model. The tests give it a body
// through gblock_Set, hang a sword on it with an attach call and then read the bones of both
// instances. The hand blocks are reached through parts, which points into the view record and is
// valid only while the view is bound.
class DCBHands : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ModelFile right("right"), left("left"), sword("sword", "handle_0");
        // Each body gets one wrist bone, so attaching to the right hand is tried on a body that
        // has no left wrist, and the other way round.
        right.bones[1].Name = "Right_Wrist";
        left.bones[1].Name = "Left_Wrist";
        WriteModel("right", right);
        WriteModel("left", left);
        WriteModel("sword", sword);
        Tables({{kRightBody, "right"}, {kLeftBody, "left"}, {kSword, "sword"}});
        ASSERT_EQ(modelmgr_Init(device), 1);
        gblock_Init(nullptr);
        gblock_SetDrawing(1);
        extra = std::make_unique<DCBExtra>();
        unit = std::make_unique<DCB>();
        unit->kind = OBJDEF_TYPE_OBJECT;
        unit->extra = extra.get();
        unit->modelID = MODELDATA_NONE;
        // The unit's visuals live in a view record of its own, as a preview's.
        ASSERT_TRUE(dcbs_BindPreviewView(unit.get()));
        parts = dcbs_GetParts(unit.get());
        ASSERT_NE(parts, nullptr);
    }
    void TearDown() override {
        // The view is unbound while the unit still exists, since the unique_ptr members are freed
        // only after TearDown has returned.
        dcbs_UnbindPreviewView(unit.get());
        gblock_SetDrawing(0);
        ModelTest::TearDown();
    }
    static void Place(gblock* body, float x, float y, uint32_t facing) {
        const float at[4] = {x, y, 3.0f, 1.0f};
        gblock_PlaceModel(body, at, facing, 0, 0, 1.0f);
    }
    // The position comes back through out because ASSERT_GE can only be used in a function that
    // returns void.
    static void BonePosition(gblock* g, const char* bone, float out[4]) {
        int index = tmmodel_FindBone(g->instance, bone);
        ASSERT_GE(index, 0) << bone;
        tmmodel_GetBonePosition(g->instance, index, out);
    }
    // Members are destroyed in reverse order, so the unit goes before the extra record it points
    // to.
    std::unique_ptr<DCBExtra> extra;
    std::unique_ptr<DCB> unit;
    ObjViewParts* parts = nullptr;
};

TEST_F(DCBHands, AWeaponsHandleFollowsItsWristWhereverTheBodyIsPlaced) {
    struct Case {
        int body;
        const char* wrist;
        void (*attach)(DCB*, int);
        // A pointer to member lets one loop body check either hand: parts->*c.hand picks the block
        // that the attach function should have filled.
        gblock ObjViewParts::*hand;
    } cases[] = {
        {kRightBody, "Right_Wrist", dcb_AttachRightHandModel, &ObjViewParts::rightHand},
        {kLeftBody, "Left_Wrist", dcb_AttachLeftHandModel, &ObjViewParts::leftHand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrist);
        // Both cases use the same unit, so the body of the previous case is cleared before the
        // next one is set.
        gblock_Clear(dcbs_GetVisual(unit.get()));
        ASSERT_EQ(gblock_Set(dcbs_GetVisual(unit.get()), c.body, GBLOCK_KNIGHT, 0), 1);
        unit->modelID = c.body;  // what the simulation keeps of the body's model
        ASSERT_NE(dcbs_GetVisual(unit.get())->instance, nullptr);
        c.attach(unit.get(), kSword);
        gblock* hand = &(parts->*c.hand);
        ASSERT_NE(hand->instance, nullptr) << "the weapon has a drawn copy";
        EXPECT_EQ(hand->type, GBLOCK_WEAPON);
        EXPECT_EQ(hand->modelID, kSword);
        ASSERT_EQ(dcbs_GetVisual(unit.get())->instance->attachmentCount, 1) << "drawn with the body";
        EXPECT_EQ(dcbs_GetVisual(unit.get())->instance->attachments[0].instance, hand->instance);

        // The last two placements share x and y and differ only in facing, by half the uint32_t
        // range. There the weapon can pass the movement check only by turning with the body.
        struct Placement {
            float x, y;
            uint32_t facing;
        } placements[] = {{10.0f, 20.0f, 0}, {40.0f, 5.0f, 0x40000000u}, {40.0f, 5.0f, 0xC0000000u}};
        // Starting at zero lets the first placement, at 10 and 20, pass the same movement check as
        // the later ones.
        float before[4] = {};
        for (const Placement& p : placements) {
            Place(dcbs_GetVisual(unit.get()), p.x, p.y, p.facing);
            float wrist[4], handle[4];
            BonePosition(dcbs_GetVisual(unit.get()), c.wrist, wrist);
            BonePosition(hand, "handle_0", handle);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(handle[i], wrist[i], 1e-3) << p.x << " " << p.facing << " " << i;
            EXPECT_GT(std::fabs(handle[0] - before[0]) + std::fabs(handle[1] - before[1]), 0.5f)
                << "the weapon moved with the body";
            for (int i = 0; i < 4; i++) before[i] = handle[i];
        }

        // Another weapon replaces the first on the body; none leaves the wrist empty.
        c.attach(unit.get(), kSword);
        // The same sword is attached twice, so an attachment count of 1 shows that the old
        // instance was taken off before the new one was added.
        ASSERT_NE(hand->instance, nullptr);
        ASSERT_EQ(dcbs_GetVisual(unit.get())->instance->attachmentCount, 1) << "the old weapon is no longer drawn";
        EXPECT_EQ(dcbs_GetVisual(unit.get())->instance->attachments[0].instance, hand->instance);
        // Model id 0 stands for no weapon: the hand block loses its model and the body's
        // attachment list becomes empty.
        c.attach(unit.get(), 0);
        EXPECT_FALSE(gblock_HasModel(hand));
        EXPECT_EQ(dcbs_GetVisual(unit.get())->instance->attachmentCount, 0);
    }
}

TEST_F(DCBHands, ABodyWithoutAModelHoldsNoWeapon) {
    // SetUp leaves modelID at MODELDATA_NONE and no body is set here, so there is no wrist to hang
    // the sword on.
    dcb_AttachRightHandModel(unit.get(), kSword);
    EXPECT_FALSE(gblock_HasModel(&parts->rightHand));
    EXPECT_EQ(parts->rightHand.instance, nullptr);
}

}  // namespace
