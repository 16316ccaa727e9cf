// The model manager: instances and their list, the default-model fallback,
// permanent attachments, static blocks, the clock and texture matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model_fixture.h"
#include "shared/core/error.h"

namespace {

using modeltest::ModelFile;

// Each test writes model files and tables, starts the manager, then checks it through counts,
// pointers and report messages. Setup comes before Start because the tests expect ids to resolve
// from the tables afterwards. The tests hand back their own references with tmmodel_Release, but
// the manager's list keeps one more per instance until it is purged or shut down.
class ModelMgrTest : public modeltest::ModelTest {
protected:
    // The manager is shut down first, while what the base fixture set up still exists; reversing
    // the two calls would leave it releasing its objects after the base teardown.
    void TearDown() override {
        modelmgr_Shutdown();
        ModelTest::TearDown();
    }
    // A failed ASSERT here returns from Start only, so the calling test runs on with the failure
    // recorded.
    void Start() { ASSERT_EQ(modelmgr_Init(device), 1); }
};

// The order of creation carries the test. Id 99 is first asked for while nothing is cached, so
// there is no fallback and the result is null. Then 12 is created before 11, so a fallback to 11
// proves the choice goes by lowest id and not by first cached.
TEST_F(ModelMgrTest, NoModelGivesNullAndAnUnknownIdTheLowestCachedModel) {
    ModelFile a("a"), b("b");
    WriteModel("a", a);
    WriteModel("b", b);
    Tables({{12, "b"}, {11, "a"}, {13, "missing"}});
    Start();
    // Reports gathered during start-up are dropped, so the check below covers only the call with
    // MODELDATA_NONE.
    reports.Forget();
    EXPECT_EQ(modelmgr_CreateInstance("t", MODELDATA_NONE, 0), nullptr);
    EXPECT_FALSE(reports.SawAny()) << "254 means no model";

    TmModel* none = modelmgr_CreateInstance("t", 99, 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(reports.Saw("No default model could be found", ERROR_LEVEL_ERROR));

    TmModel* b12 = modelmgr_CreateInstance("t", 12, 0);
    TmModel* a11 = modelmgr_CreateInstance("t", 11, 0);
    ASSERT_NE(b12, nullptr);
    ASSERT_NE(a11, nullptr);
    reports.Forget();
    TmModel* fallback = modelmgr_CreateInstance("t", 99, 0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->data->modelID, 11) << "the lowest cached id";
    ASSERT_EQ(reports.Reports().size(), 1u);
    // The message must name the requested id, 99, not the id of the model handed out instead.
    EXPECT_NE(reports.Reports()[0].message.find("Unable to create an instance of model data ID '99'"),
              std::string::npos);
    EXPECT_EQ(reports.Reports()[0].flags & ERRC_NO_DISPLAY, (uint32_t)ERRC_NO_DISPLAY) << "logged, not shown";
    // Id 13 has a table row but no file was written for it, so this takes the fallback by a
    // different route from the unknown id 99.
    TmModel* unbuildable = modelmgr_CreateInstance("t", 13, 0);
    EXPECT_NE(unbuildable, nullptr) << "an unbuildable file falls back too";
    for (TmModel* m : {b12, a11, fallback, unbuildable})
        if (m) tmmodel_Release(m);
}

TEST_F(ModelMgrTest, PermanentAttachmentsGoOnTheMasterBones) {
    ModelFile base("base"), sword("sword"), shield("shield"), loose("loose", "Root");
    WriteModel("base", base);
    WriteModel("sword", sword);
    WriteModel("shield", shield);
    WriteModel("loose", loose);
    // In the second table a row is a holder id followed by pairs of attachment id and flag: 7 gets
    // 8 with flag 1 and 9 with flag 0, while 20 gets 10 and 8, both with flag 0. Ids 7 and 20
    // share one model file, so only their attachment rows differ.
    Tables({{7, "base"}, {8, "sword"}, {9, "shield"}, {10, "loose"}, {20, "base"}}, "7\t8\t1\t9\t0\n20\t10\t0\t8\t0\n");
    Start();
    TmModel* m = modelmgr_CreateInstance("t", 7, 0);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->attachmentCount, 2);
    EXPECT_EQ(m->attachments[0].instance->data->modelID, 8);
    EXPECT_EQ(m->attachments[0].flags, TMMODEL_ATTACH_INHERIT_ANIM);
    EXPECT_EQ(m->attachments[1].instance->data->modelID, 9);
    EXPECT_EQ(m->attachments[1].flags, 0u);
    EXPECT_EQ(m->attachments[0].parentBone, 0);
    EXPECT_EQ(m->attachments[0].childBone, 0);
    EXPECT_EQ(modelmgr_GetInstanceCount(), 3) << "attachments are listed too";
    EXPECT_EQ(m->attachments[0].instance->refcount, 2) << "the list's and the holder's";

    // An attachment model without a "Master" bone is not attached.
    TmModel* other = modelmgr_CreateInstance("t", 20, 0);
    ASSERT_NE(other, nullptr);
    // Model 10 is listed first but its bone is named "Root", so it is skipped without leaving a
    // gap and 8 lands in slot 0.
    ASSERT_EQ(other->attachmentCount, 1);
    EXPECT_EQ(other->attachments[0].instance->data->modelID, 8);

    // Posing places the attachment's Master bone on the holder's.
    float move[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    tmmodel_SetWorldMatrix(m, move);
    modelmgr_ComputeWorldPose(m);
    float holder[4], attached[4];
    tmmodel_GetBonePosition(m, 0, holder);
    tmmodel_GetBonePosition(m->attachments[0].instance, 0, attached);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(attached[i], holder[i], 1e-4) << i;
    // Posed again elsewhere (what the attachment keeps from the first pose
    // is its own rest placement), it follows the holder there.
    float moved[16] = {0, -1, 0, -3, 1, 0, 0, 2, 0, 0, 1, 1, 0, 0, 0, 1};
    tmmodel_SetWorldMatrix(m, moved);
    modelmgr_ComputeWorldPose(m);
    tmmodel_GetBonePosition(m, 0, holder);
    tmmodel_GetBonePosition(m->attachments[0].instance, 0, attached);
    // The translation sits in the fourth entry of each row, so x must now be -3 where the first
    // pose had 5. Without this check the loop below could pass with both models stuck at the old
    // place.
    EXPECT_NEAR(holder[0], -3.0f, 1e-4);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(attached[i], holder[i], 1e-4) << i;
    tmmodel_Release(m);
    tmmodel_Release(other);
}

// Releasing an instance only drops the caller's reference; the list's own keeps it alive until
// this sweep. With the list as held, first, second, last and a limit of 1, only last goes. A limit
// of -1 means no limit, so first and second follow while held stays, being still referenced.
TEST_F(ModelMgrTest, ReleasingUnusedInstancesStartsFromTheLastAndStopsAtTheLimit) {
    ModelFile a("a");
    WriteModel("a", a);
    Tables({{7, "a"}});
    Start();
    TmModel* held = modelmgr_CreateInstance("t", 7, 0);
    TmModel* first = modelmgr_CreateInstance("t", 7, 0);
    TmModel* second = modelmgr_CreateInstance("t", 7, 0);
    TmModel* last = modelmgr_CreateInstance("t", 7, 0);
    for (TmModel* m : {first, second, last}) tmmodel_Release(m);
    EXPECT_EQ(modelmgr_ReleaseUnusedInstances(1), 1);
    ASSERT_EQ(modelmgr_GetInstanceCount(), 3);
    EXPECT_EQ(modelmgr_GetInstanceAt(2), second) << "only the last-listed unheld instance went";
    EXPECT_EQ(modelmgr_ReleaseUnusedInstances(-1), 2);
    ASSERT_EQ(modelmgr_GetInstanceCount(), 1);
    EXPECT_EQ(modelmgr_GetInstanceAt(0), held);
    tmmodel_Release(held);
    EXPECT_EQ(modelmgr_ReleaseUnusedInstances(-1), 1);

    // The lookup adds no reference of its own, or the count below would be 2. The purge drops the
    // cache's reference, so d must not be read after it.
    ModelData* d = modelmgr_FindModelData(7);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->refcount, 1) << "only the cache holds it";
    modelmgr_PurgeUnused();
    EXPECT_EQ(modelmgr_GetCachedCount(), 0);
}

// Two static instances of a 1000-vertex model are packed one after the other in a single block,
// which counts one reference for each.
TEST_F(ModelMgrTest, StaticInstancesShareOneBlockThatGoesWithTheLast) {
    ModelFile big("big", "Master", 1000);
    WriteModel("big", big);
    Tables({{7, "big"}});
    Start();
    TmModel* a = modelmgr_CreateInstance("t", 7, MODELMGR_CREATE_STATIC);
    TmModel* b = modelmgr_CreateInstance("t", 7, MODELMGR_CREATE_STATIC);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->flags & TMMODEL_STATIC, 0u);
    ASSERT_EQ(modelmgr_GetStaticBlockCount(), 1);
    const StaticBlock* block = modelmgr_GetStaticBlockAt(0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block->start) % 16, 0u);
    // 1000 vertices of 48 bytes make 48000, so b starts exactly where a ends, with no padding
    // between them.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b->staticVertices[0]) - reinterpret_cast<uint8_t*>(a->staticVertices[0]),
              48000);
    EXPECT_EQ(block->refs, 2);

    // Posing bakes the vertices once: later poses are skipped.
    modelmgr_ComputeWorldPose(a);
    EXPECT_NE(a->flags & TMMODEL_BAKED, 0u);
    // A vertex is 48 bytes, or 12 floats, so index 12 is the x of the second vertex.
    const float* baked = reinterpret_cast<const float*>(a->staticVertices[0]);
    EXPECT_NEAR(baked[12 * 1 + 0], 1.0f, 1e-4) << "the second vertex at (1, 0, 0)";

    tmmodel_Release(a);
    tmmodel_Release(b);
    // Both references on the block go only when the sweep destroys the instances, not at the
    // tmmodel_Release calls above.
    EXPECT_EQ(modelmgr_ReleaseUnusedInstances(-1), 2);
    EXPECT_EQ(modelmgr_GetStaticBlockCount(), 0);
}

// What the editor's purges rely on: a block freed with its last user is not
// reused, the next static instance opens a new one; an id whose data cannot
// be built leaves every count as it found it once its fallback goes.
TEST_F(ModelMgrTest, AFreedBlockIsGoneAndAnUnbuildableIdLeavesNoReference) {
    ModelFile big("big", "Master", 1000);
    WriteModel("big", big);
    Tables({{7, "big"}, {13, "missing"}});
    Start();
    TmModel* a = modelmgr_CreateInstance("t", 7, MODELMGR_CREATE_STATIC);
    ASSERT_NE(a, nullptr);
    const StaticBlock* first = modelmgr_GetStaticBlockAt(0);
    ASSERT_NE(first, nullptr);
    tmmodel_Release(a);
    EXPECT_EQ(modelmgr_ReleaseUnusedInstances(-1), 1);
    EXPECT_EQ(modelmgr_GetStaticBlockCount(), 0);
    TmModel* b = modelmgr_CreateInstance("t", 7, MODELMGR_CREATE_STATIC);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(modelmgr_GetStaticBlockCount(), 1);
    EXPECT_EQ(modelmgr_GetStaticBlockAt(0)->refs, 1) << "a new block with one user";

    ModelData* data = modelmgr_FindModelData(7);
    ASSERT_NE(data, nullptr);
    // The count is read while b is alive and compared later, so the test does not depend on how
    // many references b accounts for.
    int32_t before = data->refcount;
    TmModel* fallback = modelmgr_CreateInstance("t", 13, 0);
    if (fallback) tmmodel_Release(fallback);
    // The fallback is still listed after its release and keeps its hold on the data until this
    // sweep; b is held and survives it.
    modelmgr_ReleaseUnusedInstances(-1);
    EXPECT_EQ(data->refcount, before) << "no reference left on the cache's first entry";
    tmmodel_Release(b);
    // No sweep comes before this call, so the purge itself must clear the unheld instance as well
    // as the cached data and the block.
    modelmgr_PurgeUnused();
    EXPECT_EQ(modelmgr_GetInstanceCount(), 0);
    EXPECT_EQ(modelmgr_GetCachedCount(), 0);
    EXPECT_EQ(modelmgr_GetStaticBlockCount(), 0);
}

// The vertex count is raised in memory to avoid writing a huge file. Dividing the block size by
// the vertex size and adding 1 gives the smallest count that cannot fit even an empty block, so
// the model must be left unchanged and no block kept.
TEST_F(ModelMgrTest, AMeshLargerThanAFreshBlockStaysDynamic) {
    ModelFile f("f", "Master", 3);
    WriteModel("f", f);
    Tables({{7, "f"}});
    Start();
    TmModel* m = modelmgr_CreateInstance("t", 7, 0);
    ASSERT_NE(m, nullptr);
    // The mesh belongs to the model data, not to this instance, so the edit would be seen by other
    // users of that data.
    ModelDataMesh& mesh = const_cast<ModelData*>(m->data)->level->meshes[0];
    int saved = mesh.vertexCount;
    mesh.vertexCount = MODELMGR_STATIC_BLOCK_BYTES / MODELMGR_VERTEX_SIZE + 1;
    modelmgr_MakeStatic(m);
    EXPECT_EQ(m->flags & TMMODEL_STATIC, 0u);
    EXPECT_EQ(m->staticVertices[0], nullptr);
    EXPECT_EQ(modelmgr_GetStaticBlockCount(), 0);
    // The true count goes back before the release, so that later code does not work from a size
    // the mesh does not have.
    mesh.vertexCount = saved;
    tmmodel_Release(m);
}

TEST_F(ModelMgrTest, TheClockRunsAtItsRateAndTheOptionWordIsKept) {
    Start();
    EXPECT_EQ(modelmgr_GetClock(), 0.0f);
    // The setter returns the previous rate, which shows that the starting rate is 0.5. One advance
    // at rate 2 then gives 0.02, or 0.01 per unit of rate.
    EXPECT_EQ(modelmgr_SetClockRate(2.0f), 0.5f);
    modelmgr_AdvanceClock();
    EXPECT_FLOAT_EQ(modelmgr_GetClock(), 0.02f);
    EXPECT_EQ(modelmgr_GetFlags(), 4u);
    // The setter likewise returns the old word, 4. The new word 6 has bits 4 and 2 set, so testing
    // for 2 returns 2.
    EXPECT_EQ(modelmgr_SetFlags(6), 4u);
    EXPECT_EQ(modelmgr_TestFlags(2), 2u);
}

TEST_F(ModelMgrTest, TextureTransformsFollowTheirTracks) {
    float knots[1] = {0.0f};
    float value[3][1] = {{0.25f}, {0.5f}, {float(M_PI / 2)}};
    granny_vector_track tracks[3] = {};
    const char* names[3] = {"offsetU", "offsetV", "rotateUV"};
    for (int i = 0; i < 3; i++) {
        tracks[i].Name = names[i];
        tracks[i].Dimension = 1;
        // One knot with one value makes a constant curve, so sampling at time 0 is enough.
        tracks[i].ValueCurve = {0, 1, knots, 1, 0, value[i]};
    }
    granny_track_group group = {};
    // All three tracks are filled in, but a count of 2 hides the rotation, so the offsets are
    // checked alone first.
    group.VectorTrackCount = 2;
    group.VectorTracks = tracks;
    float out[16];
    modelmgr_ComputeTextureTransform(&group, 0.0f, out);
    EXPECT_FLOAT_EQ(out[12], 0.25f);
    // The V offset enters the matrix negated: 0.5 becomes -0.5, while U keeps its sign.
    EXPECT_FLOAT_EQ(out[13], -0.5f);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    group.VectorTrackCount = 3;
    modelmgr_ComputeTextureTransform(&group, 0.0f, out);
    // A quarter turn gives cosine 0 and sine 1. A tolerance is needed because pi/2 as a float is
    // not exact.
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[1], 1.0f, 1e-6);
    EXPECT_NEAR(out[4], -1.0f, 1e-6);
    modelmgr_ComputeTextureTransform(nullptr, 0.0f, out);
    // The rotation left this entry near 0, so a 1 shows that a null group still writes the matrix
    // and does not leave the old one.
    EXPECT_EQ(out[0], 1.0f);
}

TEST_F(ModelMgrTest, UtilitiesFlipFloatsAndDumpIndices) {
    float v[4] = {0.25f, 9.0f, 1.0f, 9.0f};
    // Two floats are flipped at a stride of 8 bytes, which is every second element: 0.25 becomes 1
    // - 0.25 = 0.75 and 1 becomes 0, while the 9s between them stay.
    modelmgr_FlipFloats(v, 2, 8);
    EXPECT_EQ(v[0], 0.75f);
    EXPECT_EQ(v[1], 9.0f);
    EXPECT_EQ(v[2], 0.0f);
    uint16_t idx[2] = {3, 65535};
    modelmgr_DumpIndices(idx, 2, "dump.txt");
    std::ifstream in("dump.txt");
    std::stringstream s;
    s << in.rdbuf();
    // The whole file is compared, so it must hold nothing from an earlier dump, and the dump must
    // be fully written by the time the call returns. The value 65535 shows that indices print as
    // unsigned.
    EXPECT_EQ(s.str(), "3\n65535\n" + std::string(81, '/') + "\n\n");
}

}  // namespace
