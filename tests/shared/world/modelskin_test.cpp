// Software skinning: the weight cut-off, the colour rules, the offset, the
// split between two workers, and the three paths agreeing on real poses of
// the demo models.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/granny/granny.h"
#include "shared/core/file.h"
#include "shared/core/objalloc.h"
#include "shared/core/threadpool.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modelmgr.h"
#include "support/child_process.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// Runs the skinning routines on small hand-made rigs and on posed demo models, and compares the
// vertices they write with expected values. A rig supplies the instance, its bone matrices, the
// mesh and the output; the output vertex is the 48-byte, 16-byte aligned layout the routines fill.
// For the demo models, the reference function works out each vertex in double from the same bone
// matrices the routines read. The threaded routines are called only after a pool has been handed
// to the model manager, and the pool is taken back before it is destroyed. The last test leaves
// skinning aside and checks when a pose is sampled again.
struct alignas(16) OutVertex {
    float position[3];
    float normal[3];
    uint32_t color0, color1;
    float uv[2];
    uint32_t unused[2];
};

// An instance with a world pose of two bones whose composite matrices the
// test writes, and a mesh of engine vertices without a Granny binding (bone
// numbers are skeleton bones).
struct Rig {
    // The model points to the data below and the mesh into the vertices, so a rig is used where it
    // was built and not copied.
    TmModel model = {};
    ModelData data = {};
    ModelDataMesh mesh = {};
    std::vector<ModelVertex> vertices;
    std::vector<OutVertex> out;

    // Every vertex starts at x = 1 with its full weight on bone 0, so with the bone's shift of 10
    // it lands at x = 11. The vertex colour, the instance colour and the second colour differ in
    // every byte, so a result shows where each of its bytes came from.
    explicit Rig(int vertexCount = 1) {
        model.worldPose = GrannyNewWorldPose(2);
        model.data = &data;
        model.color = 0x80102030u;
        model.color2 = 0x11223344u;
        vertices.assign(vertexCount, ModelVertex{});
        for (ModelVertex& v : vertices) {
            v.position[0] = 1.0f;
            v.normal[2] = 1.0f;
            v.boneWeights[0] = 255;
            v.diffuse0 = 0x40FFEEDDu;
            v.uv0[0] = 0.25f;
            // An index beyond any texture matrix: the coordinates are copied as they are.
            v.uvTransformIndex = 0xFFFFFFFFu;
        }
        // Taken once the vector has its final size. Tests may change vertices in place, but
        // resizing the vector would leave this pointer behind.
        mesh.vertices = vertices.data();
        mesh.vertexCount = vertexCount;
        out.assign(vertexCount, OutVertex{});
        // The two bones move along different axes, so x shows the share of bone 0 and y the share
        // of bone 1.
        Translate(0, 10, 0, 0);
        Translate(1, 0, 20, 0);
    }
    ~Rig() { GrannyFreeWorldPose(model.worldPose); }
    // Each bone takes 16 floats in one array, so bone 1 starts at float 16.
    float* Bone(int b) { return GrannyGetWorldPoseComposite4x4Array(model.worldPose) + 16 * b; }
    void Translate(int b, float x, float y, float z) {
        GrannyMakeIdentity4x4(Bone(b));
        // Granny's matrices keep the translation in elements 12 to 14, the last row.
        Bone(b)[12] = x;
        Bone(b)[13] = y;
        Bone(b)[14] = z;
    }
};

TEST(ModelSkin, ASecondWeightAbove15Blends) {
    // With a second weight of 15 the first bone counts whole, not as 240/255: x is 1 + 10 = 11 and
    // y stays 0. With 16 both bones count: x is 1 + 10 x 239/255, about 10.37, and y is 20 x
    // 16/255, about 1.25.
    struct Case {
        uint8_t w0, w1;
        float x, y;
    } cases[] = {{240, 15, 11.0f, 0.0f}, {239, 16, 1.0f + 10.0f * 239 / 255, 20.0f * 16 / 255}};
    for (const Case& c : cases) {
        Rig r;
        r.vertices[0].boneWeights[0] = c.w0;
        r.vertices[0].boneWeights[1] = c.w1;
        r.vertices[0].boneIndices[1] = 1;
        for (ModelSkinFn fn : {modelmgr_SkinBlended, modelmgr_SkinBlendedSSE}) {
            ASSERT_EQ(fn(&r.mesh, &r.model, r.out.data()), 1);
            // The blend scales the bind position too: (w0 + w1) / 255 of x 1.
            float x = c.w1 > 15 ? (c.w0 + c.w1) / 255.0f + 10.0f * c.w0 / 255 : c.x;
            EXPECT_NEAR(r.out[0].position[0], x, 1e-4) << int(c.w1);
            EXPECT_NEAR(r.out[0].position[1], c.y, 1e-4) << int(c.w1);
        }
    }
}

TEST(ModelSkin, ColourRulesFollowTheInstanceFlags) {
    // The second-alpha flag puts the instance's alpha 0x80 in place of the second colour's 0x11.
    // The shaderless flag turns the first colour white, keeping its alpha, and moves the colour
    // itself to the second place; with the keep flag as well, both come from the vertex.
    struct Case {
        uint32_t flags;
        uint32_t first, second;
    } cases[] = {
        {0, 0x80102030u, 0x11223344u},                           // the instance colour and the second colour
        {TMMODEL_KEEP_VERTEX_COLORS, 0x40FFEEDDu, 0x11223344u},  // the vertex's own colour
        // The instance's red, green, blue; alpha 0x40 x 0x80 >> 8.
        {TMMODEL_TEAM_COLOR, 0x20102030u, 0x11223344u},
        {TMMODEL_SECOND_ALPHA, 0x80102030u, 0x80223344u},
        {TMMODEL_SHADERLESS, 0x80FFFFFFu, 0x80102030u},
        {TMMODEL_SHADERLESS | TMMODEL_KEEP_VERTEX_COLORS, 0x40FFFFFFu, 0x40FFEEDDu},
    };
    for (const Case& c : cases) {
        Rig r;
        r.model.flags = c.flags;
        for (ModelSkinFn fn : {modelmgr_SkinBlended, modelmgr_SkinBlendedSSE}) {
            fn(&r.mesh, &r.model, r.out.data());
            EXPECT_EQ(r.out[0].color0, c.first) << std::hex << c.flags;
            EXPECT_EQ(r.out[0].color1, c.second) << std::hex << c.flags;
        }
    }
}

TEST(ModelSkin, TheOffsetMovesEveryVertexAndTextureMatricesMoveCoordinates) {
    Rig r(3);
    // The offset is added on top of the skinned position: x is 1 + 10 + 100 = 111.
    const float offset[3] = {100, 200, 300};
    for (ModelSkinOffsetFn fn : {modelmgr_SkinBlendedOffset, modelmgr_SkinBlendedOffsetSSE}) {
        ASSERT_EQ(fn(&r.mesh, &r.model, offset, r.out.data()), 3);
        for (const OutVertex& v : r.out) {
            EXPECT_NEAR(v.position[0], 111.0f, 1e-4);
            EXPECT_NEAR(v.position[1], 200.0f, 1e-4);
            EXPECT_NEAR(v.position[2], 300.0f, 1e-4);
        }
    }
    alignas(16) float matrix[16];
    GrannyMakeIdentity4x4(matrix);
    // Element 12 shifts the first texture coordinate, so 0.25 becomes 0.75 where the matrix
    // applies.
    matrix[12] = 0.5f;
    r.model.textureMatrices = matrix;
    // With a count of one, only index 0 has a matrix. Index 1 must not be looked up, since the
    // array ends after the first 16 floats.
    r.data.textureAnimationCount = 1;
    r.vertices[1].uvTransformIndex = 0;
    r.vertices[2].uvTransformIndex = 1;  // beyond the model's animations: copied
    modelmgr_SkinBlended(&r.mesh, &r.model, r.out.data());
    EXPECT_FLOAT_EQ(r.out[0].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(r.out[1].uv[0], 0.75f);
    EXPECT_FLOAT_EQ(r.out[2].uv[0], 0.25f);
}

TEST(ModelSkin, PlainNormalsShorterThanTheGuardBecomeZero) {
    Rig r;
    // A normal of length zero cannot be scaled to length one; dividing by its length would give
    // NaN, which fails the comparisons with 0.
    r.vertices[0].normal[2] = 0.0f;
    modelmgr_SkinBlended(&r.mesh, &r.model, r.out.data());
    EXPECT_EQ(r.out[0].normal[0], 0.0f);
    EXPECT_EQ(r.out[0].normal[1], 0.0f);
    EXPECT_EQ(r.out[0].normal[2], 0.0f);
}

TEST(ModelSkin, TheWorkersSplitTheVerticesInHalves) {
    // The first share is half the count rounded down: 7 splits into 3 and 4, and a single vertex
    // goes to the second share.
    struct Case {
        int count, first, second;
    } cases[] = {{1, 0, 1}, {2, 1, 1}, {7, 3, 4}, {0, 0, 0}};
    for (const Case& c : cases) {
        // Starting from -1 shows that both shares are written, even for a count of 0.
        int a = -1, b = -1;
        modelmgr_SplitSkinJobs(c.count, &a, &b);
        EXPECT_EQ(a, c.first) << c.count;
        EXPECT_EQ(b, c.second) << c.count;
    }
    // Into an output, the cut moves down to where a cache line starts, so
    // that no line is written by both workers; a 48-byte vertex puts one
    // line start in every four vertices of a 16-byte aligned output.
    struct AtCase {
        // Worked for 1500 vertices at +16: half is 750, but vertex 750 starts at byte 16 + 750 x
        // 48 = 36016, which is 48 past a line start. Vertex 749 starts at 35968 = 562 x 64, so the
        // cut moves down to 749. At +8 no vertex ever meets a line start, and 7 keeps its plain
        // half of 3.
        int count;
        uintptr_t offset;  // of the output from a line start
        int first;
    } at[] = {{1, 0, 0},       {1, 16, 0},      {2, 16, 1},      {8, 0, 4}, {1500, 0, 748},
              {1500, 16, 749}, {1500, 32, 750}, {1500, 48, 747}, {7, 8, 3}, {0, 0, 0}};
    // Aligned to 64 so that each offset is the true distance from a line start. Only addresses are
    // taken from it; 1500 vertices would need 72000 bytes.
    alignas(64) static uint8_t lines[256];
    for (const AtCase& c : at) {
        const uint8_t* out = lines + c.offset;
        int a = -1, b = -1;
        modelmgr_SplitSkinJobsAt(c.count, out, &a, &b);
        EXPECT_EQ(a, c.first) << c.count << " at +" << c.offset;
        // The second share follows from the first: together they must cover every vertex once.
        EXPECT_EQ(a + b, c.count) << c.count << " at +" << c.offset;
    }
    ThreadPool* pool = threadpool_Create(2, MODELMGR_SKIN_JOB_SIZE);
    ASSERT_NE(pool, nullptr);
    // The threaded routines find their workers through this call, so it comes before the first of
    // them runs.
    modelmgr_SetSkinPool(pool);
    // One vertex leaves the first share empty, and the other job still has to do its work.
    Rig one(1);
    EXPECT_EQ(modelmgr_SkinBlendedThreaded(&one.mesh, &one.model, one.out.data()), 1);
    EXPECT_NEAR(one.out[0].position[0], 11.0f, 1e-4) << "the job of one vertex ran";
    Rig none(1);
    none.mesh.vertices = nullptr;
    // A marker that any write to the output would replace. The mesh still claims one vertex, so it
    // is the null pointer that must stop the routine.
    none.out[0].position[0] = -7.0f;
    EXPECT_EQ(modelmgr_SkinBlendedThreaded(&none.mesh, &none.model, none.out.data()), 0);
    EXPECT_EQ(none.out[0].position[0], -7.0f) << "no engine vertices: nothing written";
    // Taken back before the pool is destroyed, so that the model manager does not keep a pointer
    // to a dead pool.
    modelmgr_SetSkinPool(nullptr);
    threadpool_Destroy(pool);
}

TEST(ModelSkin, TheRoutineTableFollowsTheProcessor) {
    // The first argument outranks the second: without SSE the plain routines are chosen even when
    // threads are asked for. With both set, the rigid and blended routines are the threaded ones
    // while the offset routine stays the single-threaded SSE one.
    ModelSkinRoutines plain = modelmgr_ChooseSkinRoutines(0, 1);
    EXPECT_EQ(plain.rigid, modelmgr_SkinRigid);
    EXPECT_EQ(plain.blended, modelmgr_SkinBlended);
    EXPECT_EQ(plain.offset, modelmgr_SkinBlendedOffset);
    ModelSkinRoutines sse = modelmgr_ChooseSkinRoutines(1, 0);
    EXPECT_EQ(sse.rigid, modelmgr_SkinRigidSSE);
    EXPECT_EQ(sse.blended, modelmgr_SkinBlendedSSE);
    ModelSkinRoutines threaded = modelmgr_ChooseSkinRoutines(1, 1);
    EXPECT_EQ(threaded.rigid, modelmgr_SkinRigidThreaded);
    EXPECT_EQ(threaded.blended, modelmgr_SkinBlendedThreaded);
    EXPECT_EQ(threaded.offset, modelmgr_SkinBlendedOffsetSSE);
}

// ---- Golden poses of the demo models ----------------------------------------------------------

// The reference: each vertex by its bones' composite matrices, in double.
void Reference(const ModelDataMesh& mesh, const float* B, std::vector<double>& pos, std::vector<double>& nor) {
    // With a binding, a vertex's bone numbers are local to the mesh and the map turns them into
    // skeleton bones. Without one they are skeleton bones already.
    const int32_t* map = mesh.binding ? GrannyGetMeshBindingToBoneIndices(mesh.binding) : nullptr;
    pos.assign(3 * mesh.vertexCount, 0.0);
    nor.assign(3 * mesh.vertexCount, 0.0);
    for (int i = 0; i < mesh.vertexCount; i++) {
        const ModelVertex& v = mesh.vertices[i];
        double M[16] = {};
        // The same cut-off as in the routines. A single bone counts as 1.0 whatever its stored
        // weight, while two bones use weight / 255 without being scaled up to a sum of one.
        int n = v.boneWeights[1] > 15 ? 2 : 1;
        for (int k = 0; k < n; k++) {
            const float* b = B + 16 * (map ? map[v.boneIndices[k]] : v.boneIndices[k]);
            double w = n == 1 ? 1.0 : v.boneWeights[k] / 255.0;
            // The matrices are blended first and the vertex is transformed once, which gives the
            // same point as blending two transformed positions.
            for (int e = 0; e < 16; e++) M[e] += w * b[e];
        }
        double len = 0;
        for (int j = 0; j < 3; j++) {
            pos[3 * i + j] = v.position[0] * M[j] + v.position[1] * M[4 + j] + v.position[2] * M[8 + j] + M[12 + j];
            // The translation row is left out, because a normal is a direction and must not move
            // with the bone.
            nor[3 * i + j] = v.normal[0] * M[j] + v.normal[1] * M[4 + j] + v.normal[2] * M[8 + j];
            len += nor[3 * i + j] * nor[3 * i + j];
        }
        len = sqrt(len);
        // Normals shorter than 1e-5 become zero instead of being divided by almost nothing.
        for (int j = 0; j < 3; j++) nor[3 * i + j] = len < 1e-5 ? 0.0 : nor[3 * i + j] / len;
    }
}

class DemoSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        run = testsupport::BuildFolder() / "run";
        if (!std::filesystem::exists(run / "modeldatabindings.tab")) GTEST_SKIP() << "no demo data in " << run;
        ASSERT_EQ(chdir(run.c_str()), 0);
        file_Init(nullptr);
        grnfile_SetArchiveMode(0);
        ASSERT_TRUE(modelmgr_StartHeadless());
        pool = threadpool_Create(2, MODELMGR_SKIN_JOB_SIZE);
        controls = objalloc_Create(sizeof(AnimControl), 16, 16, "test controls");
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp has skipped or failed, so the pool and the
        // controls may still be null here.
        if (pool) {
            modelmgr_SetSkinPool(nullptr);
            threadpool_Destroy(pool);
        }
        modelmgr_Shutdown();
        // The tests give their models controls from this allocator, so it outlives the model
        // manager.
        if (controls) objalloc_Destroy(&controls->base);
        animcontrol_Shutdown();
        modeldata_Shutdown();
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        file_Shutdown();
    }
    std::filesystem::path run;
    ThreadPool* pool = nullptr;
    ObjectAlloc* controls = nullptr;
    testsupport::ReportCapture reports;
};

TEST_F(DemoSkinTest, WalkAndDyingPosesAgreeOnEveryPath) {
    // Counts the rows compared, so that data without a suitable row fails the test instead of
    // passing it unchecked.
    int checked = 0;
    for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
        const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
        // An empty file name means the slot has no animation. Both slots must be filled, since the
        // loop below plays 7 and then 9 on the same instance.
        if (!*modeldata_GetAnimationFilename(row->animations[7]) ||
            !*modeldata_GetAnimationFilename(row->animations[9]))
            continue;
        TmModel* m = modelmgr_CreateInstance("test", row->modelID, 0);
        ASSERT_NE(m, nullptr) << row->modelName;
        for (int slot : {7, 9}) {
            Anim* anim = m->data->animations[slot];
            ASSERT_NE(anim, nullptr) << row->modelName << " slot " << slot;
            // The instance's present control is destroyed before its pointer is overwritten. The
            // new control and the model clock have to be in place before the pose is computed,
            // because the pose is sampled from them.
            animcontrol_DestroyControl(m->control);
            m->control = animcontrol_CreateControl(m->levels[0].instance, anim, modelmgr_GetClock(), slot, controls);
            ASSERT_NE(m->control, nullptr);
            GrannySetModelClock(m->levels[0].instance, modelmgr_GetClock());
            modelmgr_ComputeWorldPose(m);
            const float* B = GrannyGetWorldPoseComposite4x4Array(m->worldPose);
            for (int k = 0; k < m->data->level->meshCount; k++) {
                const ModelDataMesh& mesh = m->data->level->meshes[k];
                std::vector<double> pos, nor;
                // The reference reads the same bone matrices as the routines, so a difference can
                // only come from the skinning and not from the pose.
                Reference(mesh, B, pos, nor);
                struct Path {
                    const char* name;
                    ModelSkinFn fn;
                } paths[] = {{"plain", modelmgr_SkinBlended},
                             {"SSE", modelmgr_SkinBlendedSSE},
                             {"two workers", modelmgr_SkinBlendedThreaded}};
                modelmgr_SetSkinPool(pool);
                for (const Path& p : paths) {
                    // A fresh, zeroed output for each path, so that one routine cannot pass on
                    // values another left behind.
                    std::vector<OutVertex> out(mesh.vertexCount);
                    ASSERT_EQ(p.fn(&mesh, m, out.data()), mesh.vertexCount);
                    for (int v = 0; v < mesh.vertexCount; v++)
                        for (int j = 0; j < 3; j++) {
                            ASSERT_NEAR(out[v].position[j], pos[3 * v + j], 1e-4)
                                << row->modelName << " " << p.name << " vertex " << v;
                            // Normals are allowed 2e-3, twenty times the slack of the positions.
                            ASSERT_NEAR(out[v].normal[j], nor[3 * v + j], 2e-3)
                                << row->modelName << " " << p.name << " vertex " << v;
                        }
                }
            }
        }
        checked++;
        tmmodel_Release(m);
    }
    EXPECT_GT(checked, 0) << "the demo data has units with Walk and Dying";
}

// A pose asked for again is sampled again only when what it comes from has
// changed: after each step (the same clock again, the clock on, another
// animation, the model moved) the kept pose is the one a fresh sampling gives.
TEST_F(DemoSkinTest, AKeptPoseIsTheOneAFreshSamplingGives) {
    const ModelDataBindings* row = nullptr;
    for (int i = 0; i < modeldata_GetBindingsCount() && !row; i++) {
        const ModelDataBindings* r = modeldata_GetBindingsByIndex(i);
        if (*modeldata_GetAnimationFilename(r->animations[7]) && *modeldata_GetAnimationFilename(r->animations[9]))
            row = r;
    }
    ASSERT_NE(row, nullptr) << "the demo data has units with Walk and Dying";
    TmModel* m = modelmgr_CreateInstance("test", row->modelID, 0);
    ASSERT_NE(m, nullptr);
    // Counts floats rather than bones: 16 for each bone's matrix.
    int bones = 16 * GrannyGetWorldPoseBoneCount(m->worldPose);
    // Returns a copy, because the next computation writes into the same matrices.
    auto pose = [&] {
        const float* B = GrannyGetWorldPoseComposite4x4Array(m->worldPose);
        return std::vector<float>(B, B + bones);
    };
    float start = modelmgr_GetClock();
    // The shift of 5, 6, 7 sits in elements 3, 7 and 11 here, unlike the 12 to 14 of Granny's
    // matrices.
    float moved[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    // Each step changes one thing against the step before, and "same clock" changes nothing.
    // Clocks are counted from the model manager's clock at the start.
    const struct {
        const char* step;
        float clock;
        int slot;
        bool move;
    } steps[] = {{"first", 0.0f, 7, false},    {"same clock", 0.0f, 7, false},
                 {"clock on", 0.3f, 7, false}, {"other animation", 0.3f, 9, false},
                 {"moved", 0.3f, 9, true},     {"clock on again", 0.7f, 9, true}};
    int slot = -1;
    std::vector<float> previous;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        // The starting -1 makes the first step create a control. Later steps keep theirs until the
        // slot changes; a new control each time would leave "same clock" with nothing unchanged to
        // test.
        if (s.slot != slot) {
            animcontrol_DestroyControl(m->control);
            m->control = animcontrol_CreateControl(m->levels[0].instance, m->data->animations[s.slot], start + s.clock,
                                                   s.slot, controls);
            ASSERT_NE(m->control, nullptr);
            slot = s.slot;
        }
        if (s.move) tmmodel_SetWorldMatrix(m, moved);
        GrannySetModelClock(m->levels[0].instance, start + s.clock);
        modelmgr_ComputeWorldPose(m);
        std::vector<float> kept = pose();
        // Clearing the mark forces the next call to sample. The two poses are then compared
        // without tolerance, since the same inputs must give the same floats.
        m->parts->pose.valid = 0;  // sampled afresh
        modelmgr_ComputeWorldPose(m);
        EXPECT_EQ(kept, pose());
        // The pose must also differ from the last step's, or the step would have changed nothing
        // and the equality above would prove little.
        if (!previous.empty() && std::string(s.step) != "same clock") {
            EXPECT_NE(kept, previous);
        }
        previous = kept;
    }
    tmmodel_Release(m);
}

}  // namespace
