// The primitive layer on the null device: the order batches are drawn in, the
// flushes capacities force, strip joins and index rebasing, the translucent
// draw, the strip path, and the vertices the 2D and 3D operations produce.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render_fixture.h"
#include "shared/core/allocator.h"
#include "shared/core/dwlist.h"
#include "shared/render/d3dstate.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "support/report_capture.h"

namespace {

// Runs the batching layer on a null device and checks what it hands to the device. The usual path
// is to select a material, emit vertices and indices into its batch, and flush; a second path
// writes strips step by step, inside a batch or drawn at once. An observer copies the draws it is
// told of into one global list, which the tests compare with expected order, indices, vertex bytes
// and primitive counts. A flush also drops the current selection, so tests select again before
// they emit. The fixture owns the materials and clears the list between tests.
struct Drawn {
    const Material* material;
    int record;
    uint32_t type;
    std::vector<uint16_t> indices;
    std::vector<uint8_t> vertices;
    uint32_t primitives;
    bool indexed;
};
// Global because the observer is a plain function without a context argument. Tests with several
// cases clear it before each one.
std::vector<Drawn> drawn;

void Observe(const PrimitiveDrawInfo* info) {
    Drawn d;
    // A draw may come without a batch, so the material can be null here.
    d.material = info->batch ? info->batch->material : nullptr;
    d.record = primitive_GetBatchIndex(info->batch);
    d.type = info->primitiveType;
    // Indices and vertices are copied, so they can be compared after the flush no matter what the
    // layer does with its buffers. A draw without indices leaves the list empty.
    if (info->indices) d.indices.assign(info->indices, info->indices + info->indexCount);
    d.vertices.assign(info->vertices, info->vertices + info->vertexBytes);
    d.primitives = info->primitiveCount;
    d.indexed = info->indices != nullptr;
    drawn.push_back(std::move(d));
}

constexpr uint32_t kFVF2D = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 28 bytes
constexpr uint32_t kFVF12 = D3DFVF_XYZ;                                    // 12 bytes

class Primitive : public rendertest::NullDevice {
protected:
    void SetUp() override {
        rendertest::NullDevice::SetUp();
        // Passing null starts the layer without a material library, so it builds its standard
        // materials itself.
        ASSERT_EQ(primitive_Init(nullptr), 1);
        primitive_SetDrawObserver(Observe);
        drawn.clear();
    }
    void TearDown() override {
        // The observer goes first, so the shutdown records nothing. The layer then closes before
        // the test materials are released, because its batches may still point to them, and the
        // device goes last.
        primitive_SetDrawObserver(nullptr);
        primitive_Shutdown();
        for (Material* m : made) material_Release(m);
        rendertest::NullDevice::TearDown();
    }
    Material* Make(int32_t priority, uint32_t fvf = kFVF12) {
        Material* m = material_Create(device, 0, &allocator_Default);
        int pass = material_AddPass(m, nullptr);
        material_SetPassFVF(m, pass, fvf);
        // The priority is stored as an unsigned state, so -1 becomes 0xFFFFFFFF. The ordering test
        // below relies on it being compared as a signed number again.
        material_SetPassRenderState(m, pass, MATERIAL_RS_PRIORITY, (uint32_t)priority);
        // The fixture keeps the reference and releases it in TearDown, so tests do not release
        // what they get from here.
        made.push_back(m);
        return m;
    }
    // Emits `count` 12-byte vertices (x = first.. numbered) and the indices.
    void Emit(uint32_t count, std::vector<uint16_t> indices) {
        std::vector<float> v(count * 3);
        // Numbering the x values makes vertices distinguishable by content; y and z stay 0.
        for (uint32_t i = 0; i < count; i++) v[i * 3] = (float)i;
        const void* sources[1] = {v.data()};
        primitive_EmitIndexedPrimitive(sources, count, indices.data(), (uint32_t)indices.size());
    }
    // As Emit, the vertices written into the room the batcher gives.
    void* EmitInPlace(uint32_t count, std::vector<uint16_t> indices) {
        // The indices are handed over before the vertices exist. The layer returns the place to
        // write them, or null if it refuses, and then nothing may be written.
        void* room = primitive_EmitIndexedInPlace(count, indices.data(), (uint32_t)indices.size());
        if (!room) return nullptr;
        std::vector<float> v(count * 3);
        for (uint32_t i = 0; i < count; i++) v[i * 3] = (float)i;
        memcpy(room, v.data(), v.size() * sizeof(float));
        return room;
    }
    std::vector<Material*> made;
};

using Indices = std::vector<uint16_t>;

TEST_F(Primitive, FlushWithNothingPendingDrawsNothingAndResetsTheCounter) {
    uint32_t before = d3d8_DrawCallCount(device);
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(d3d8_DrawCallCount(device), before);
    // The vertex counter starts again: a first emit after the flush has first vertex 0.
    primitive_SetMaterial(Make(0), PRIMITIVE_TRIANGLELIST);
    Emit(3, {0, 1, 2});
    EXPECT_EQ(primitive_GetCurrent()->firstVertex, 0);
}

TEST_F(Primitive, EmitAfterAFlushWithoutSelectingIsRefusedWithTheWarning) {
    primitive_SetMaterial(Make(0), PRIMITIVE_TRIANGLELIST);
    Emit(3, {0, 1, 2});
    // The flush draws the batch and also clears the current one, so the emit below has nowhere to
    // go.
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    reports.Clear();
    Emit(3, {0, 1, 2});
    EXPECT_TRUE(
        reports.Saw("primitive_EmitIndexedPrimitive call but  PrimitiveData::prim is not valid", ERROR_LEVEL_WARNING));
    // The refused emit must not have left anything behind that a later flush would draw.
    drawn.clear();
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
}

TEST_F(Primitive, BatchesDrawByPriorityThenCreationOrder) {
    struct Case {
        // Lower priorities draw first and equal ones keep creation order. For {0, -1, 1, -1}, the
        // two -1 entries come out as 1 and 3, then 0, then 2.
        const char* name;
        std::vector<int32_t> priorities;  // in creation order
        std::vector<int> drawOrder;       // indices into priorities
    } cases[] = {
        {"equal", {0, 0, 0}, {0, 1, 2}},
        {"lower later", {5, 0, 5}, {1, 0, 2}},
        {"descending", {3, 2, 1}, {2, 1, 0}},
        {"negative", {0, -1, 1, -1}, {1, 3, 0, 2}},
    };
    for (const Case& c : cases) {
        drawn.clear();
        std::vector<Material*> ms;
        for (int32_t p : c.priorities) {
            // A new material per entry gives each its own batch; emitting into one material would
            // join them.
            ms.push_back(Make(p));
            primitive_SetMaterial(ms.back(), PRIMITIVE_TRIANGLELIST);
            Emit(3, {0, 1, 2});
        }
        primitive_Flush();
        ASSERT_EQ(drawn.size(), c.drawOrder.size()) << c.name;
        for (size_t i = 0; i < c.drawOrder.size(); i++) EXPECT_EQ(drawn[i].material, ms[c.drawOrder[i]]) << c.name;
    }
}

TEST_F(Primitive, StripsJoinWithDegenerateIndicesListsConcatenate) {
    // A second strip is joined by repeating the last index of the first and the first of the
    // second: 3, 4. That makes 10 indices and 10 - 2 = 8 primitives, some of them empty. Lists
    // need no join; their second part is just moved up by the vertices before it, so {0, 2, 1}
    // becomes 3, 5, 4.
    struct Case {
        uint32_t type;
        Indices first, second, expected;
        uint32_t primitives;
    } cases[] = {
        {PRIMITIVE_TRIANGLESTRIP, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}, 8},
        {PRIMITIVE_TRIANGLELIST, {0, 1, 2}, {0, 2, 1}, {0, 1, 2, 3, 5, 4}, 2},
        {PRIMITIVE_LINELIST, {0, 1}, {1, 0}, {0, 1, 3, 2}, 2},
    };
    for (const Case& c : cases) {
        drawn.clear();
        primitive_SetMaterial(Make(0), c.type);
        // The number of vertices follows from the type: 2 for a line, 4 for a strip and 3 for a
        // triangle.
        Emit((uint32_t)c.first.size() == 2 ? 2 : (c.type == PRIMITIVE_TRIANGLESTRIP ? 4 : 3), c.first);
        Emit((uint32_t)c.second.size() == 2 ? 2 : (c.type == PRIMITIVE_TRIANGLESTRIP ? 4 : 3), c.second);
        primitive_Flush();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].indices, c.expected) << c.type;
        EXPECT_EQ(drawn[0].primitives, c.primitives) << c.type;
    }
}

TEST_F(Primitive, IndicesAreRebasedByTheVerticesStagedBetweenModulo65536) {
    Material* a = Make(0);
    Material* b = Make(1);
    primitive_SetMaterial(a, PRIMITIVE_LINELIST);
    Emit(2, {0, 1});
    primitive_SetMaterial(b, PRIMITIVE_TRIANGLELIST);
    // These vertices belong to b but sit in the shared staging area between the two emits of a. At
    // 12 bytes each they take 840,000 bytes, which still fits.
    Emit(70000, {0, 1, 2});
    primitive_SetMaterial(a, PRIMITIVE_LINELIST);
    Emit(2, {0, 1});
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].material, a);
    // 70,002 vertices lie between the batch's first vertex and the second emit.
    EXPECT_EQ(drawn[0].indices, (Indices{0, 1, (uint16_t)(70002 % 65536), (uint16_t)(70003 % 65536)}));
    // The rebase counts from a batch's own first vertex, so b starts at 0 although two vertices of
    // a lie before it.
    EXPECT_EQ(drawn[1].indices, (Indices{0, 1, 2}));
}

TEST_F(Primitive, TheHundredthMaterialFlushesTheOthersAndLivesInRecordZero) {
    std::vector<Material*> ms;
    for (int i = 0; i < 100; i++) {
        ms.push_back(Make(0));
        primitive_SetMaterial(ms.back(), PRIMITIVE_TRIANGLELIST);
        // Selecting the hundredth material is enough to draw the 99 waiting ones, before anything
        // is emitted for it. Records are handed out from 1 upwards, so this one wraps round to
        // record 0.
        if (i == 99) {
            EXPECT_EQ(drawn.size(), 99u);
            EXPECT_EQ(primitive_GetBatchIndex(primitive_GetCurrent()), 0);
        }
        Emit(3, {0, 1, 2});
    }
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 100u);
    EXPECT_EQ(drawn[0].record, 1);
    EXPECT_EQ(drawn[99].material, ms[99]);
}

TEST_F(Primitive, APendingMaterialKeepsItsPrimitiveType) {
    Material* m = Make(0);
    primitive_SetMaterial(m, PRIMITIVE_TRIANGLELIST);
    primitive_SetMaterial(Make(0), PRIMITIVE_TRIANGLELIST);
    // The material still has a waiting batch, so selecting it again returns to that batch and the
    // new type is ignored. Mixing strips and lists in one index list would draw wrong triangles.
    primitive_SetMaterial(m, PRIMITIVE_TRIANGLESTRIP);
    EXPECT_EQ(primitive_GetCurrent()->material, m);
    EXPECT_EQ(primitive_GetCurrent()->primitiveType, PRIMITIVE_TRIANGLELIST);
}

TEST_F(Primitive, AFullIndexScratchFlushesAndGoesOnInAFreshBatch) {
    Material* m = Make(0);
    primitive_SetMaterial(m, PRIMITIVE_TRIANGLESTRIP);
    Indices big(4000);
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint16_t)(i % 4);
    Emit(4, big);
    // The batch now has 4000 + 2 + 4000 = 8002 indices, the two in the middle being the strip
    // join.
    Emit(4, big);
    EXPECT_TRUE(drawn.empty());
    Emit(4, big);  // 16,004 + 4 + 8,000 bytes do not fit
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].indices.size(), 8002u);
    // After the forced flush, record numbering starts over at 1, the same record the first batch
    // had.
    EXPECT_EQ(primitive_GetBatchIndex(primitive_GetCurrent()), 1);
    EXPECT_EQ(primitive_GetCurrent()->indexCount, 4000u);  // no join in the fresh batch
    EXPECT_EQ(primitive_GetCurrent()->material, m);
}

// Vertices written in place make the same batches as vertices copied in:
// strips joined, indices rebased, a full batch flushed and restarted; what
// cannot be emitted gets no room.
TEST_F(Primitive, VerticesWrittenInPlaceMakeTheSameBatchesAsCopiedOnes) {
    struct Emission {
        uint32_t vertices;
        Indices indices;
    };
    Indices big(4000);
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint16_t)(i % 4);
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<Emission> emissions;
    } cases[] = {
        {"joined strips", PRIMITIVE_TRIANGLESTRIP, {{4, {0, 1, 2, 3}}, {8, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}}}},
        {"rebased lists", PRIMITIVE_TRIANGLELIST, {{3, {0, 1, 2}}, {5, {0, 2, 4}}, {3, {2, 1, 0}}}},
        {"a full batch", PRIMITIVE_TRIANGLESTRIP, {{4, big}, {4, big}, {4, big}}},
    };
    for (const Case& c : cases) {
        std::vector<Drawn> copied;
        // The first round copies vertices in and keeps its draws as the reference; the second
        // writes them in place and is compared with it.
        for (int inPlace = 0; inPlace < 2; inPlace++) {
            drawn.clear();
            primitive_SetMaterial(Make(0), c.type);
            for (const Emission& e : c.emissions) {
                if (inPlace)
                    EXPECT_NE(EmitInPlace(e.vertices, e.indices), nullptr) << c.name;
                else
                    Emit(e.vertices, e.indices);
            }
            primitive_Flush();
            if (!inPlace) {
                copied = drawn;
                continue;
            }
            // Materials differ between the rounds because Make is called anew, so just the
            // geometry is compared.
            ASSERT_EQ(drawn.size(), copied.size()) << c.name;
            for (size_t i = 0; i < drawn.size(); i++) {
                EXPECT_EQ(drawn[i].indices, copied[i].indices) << c.name << " " << i;
                EXPECT_EQ(drawn[i].vertices, copied[i].vertices) << c.name << " " << i;
                EXPECT_EQ(drawn[i].primitives, copied[i].primitives) << c.name << " " << i;
            }
        }
    }
    // Without a selected material there is no batch to reserve room in, and null tells the caller
    // not to write.
    EXPECT_EQ(EmitInPlace(3, {0, 1, 2}), nullptr) << "no material after the flush";
    primitive_SetMaterial(Make(0), PRIMITIVE_TRIANGLELIST);
    EXPECT_EQ(EmitInPlace(90000, {0, 1, 2}), nullptr) << "larger than a batch";
    EXPECT_EQ(reports.Count("Primitive geometry larger than a batch was not drawn"), 1);
    // The refused emission left neither indices nor a partial reservation of them in the batch.
    EXPECT_EQ(primitive_GetCurrent()->indexCount, 0u);
}

TEST_F(Primitive, GeometryNoBatchCanHoldIsRefusedAndReportedOnce) {
    primitive_SetMaterial(Make(0), PRIMITIVE_TRIANGLELIST);
    // At two bytes per index this is 20,002 bytes, too much even for an empty index scratch, so
    // flushing first would not help.
    Indices tooMany(10001, 0);
    Emit(3, tooMany);
    Emit(3, tooMany);
    Emit(90000, {0, 1, 2});  // 1,080,000 bytes of vertices
    // Three emissions were refused, two for their indices and one for its vertices, but the report
    // comes a single time, so a scene that repeats the fault does not flood the log.
    EXPECT_EQ(reports.Count("Primitive geometry larger than a batch was not drawn"), 1);
    EXPECT_EQ(primitive_GetCurrent()->indexCount, 0u);
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
}

TEST_F(Primitive, IndexLockJoinsAndRebasesAndRefusesASecondLock) {
    primitive_SetMaterial(Make(0), PRIMITIVE_TRIANGLESTRIP);
    uint32_t stride = 12;
    for (int strip = 0; strip < 2; strip++) {
        PrimitiveVertexLock vl;
        primitive_LockVertexBuffer(4, 1, &stride, &vl);
        ASSERT_NE(vl.write[0], nullptr);
        memset(vl.write[0], 0, 48);
        PrimitiveVertexRange range;
        // Unlocking fills in the range, which tells the index lock below which vertices the
        // indices refer to.
        primitive_UnlockVertexBuffer(&vl, &range);
        PrimitiveIndexLock il;
        primitive_LockIndexBuffer(4, &range, &il);
        ASSERT_NE(il.write, nullptr);
        PrimitiveIndexLock second;
        // Taken while the first lock is still open. The refused lock has a null write pointer and
        // must not disturb the first.
        primitive_LockIndexBuffer(4, &range, &second);
        EXPECT_EQ(second.write, nullptr);
        // Indices are written relative to the locked vertices, 0 to 3 for both strips. The layer
        // adds the offset and the join, as the final list shows.
        for (uint16_t i = 0; i < 4; i++) il.write[i] = i;
        primitive_UnlockIndexBuffer(&il);
    }
    // A zeroed lock stands for unlocking something that was not locked; it is reported as an
    // error.
    PrimitiveVertexLock none = {};
    PrimitiveVertexRange range;
    primitive_UnlockVertexBuffer(&none, &range);
    EXPECT_TRUE(reports.Saw("Vertex Buffer is not locked", ERROR_LEVEL_ERROR));
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].indices, (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
}

TEST_F(Primitive, TranslucentDrawIsTwoSidedWithTheCurrentMaterial) {
    Material* m = Make(0);
    primitive_SetMaterial(m, PRIMITIVE_TRIANGLESTRIP);
    float v[9] = {};
    const void* sources[1] = {v};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 0};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    uint32_t before = d3d8_DrawCallCount(device);
    primitive_RenderTranslucentPrimitive(sources, 3, indices, 6);
    // Two device draws, one for each side, though the observer is told once. The cull mode of the
    // second is still set afterwards.
    EXPECT_EQ(d3d8_DrawCallCount(device), before + 2);
    EXPECT_EQ(d3d_GetRenderState(D3DRS_CULLMODE), (uint32_t)D3DCULL_CW);
    ASSERT_EQ(drawn.size(), 1u);
    // Six indices make 6 / 3 = 2 triangles; counted as a strip they would make 4.
    EXPECT_EQ(drawn[0].primitives, 2u);                 // counted as a triangle list whatever the batch's type
    EXPECT_EQ(primitive_GetCurrent()->indexCount, 0u);  // nothing was batched
    primitive_Flush();
    reports.Clear();
    primitive_RenderTranslucentPrimitive(sources, 3, indices, 6);
    EXPECT_TRUE(reports.Saw("primitive_RenderTranslucentPrimitive call but  PrimitiveData::prim is not valid",
                            ERROR_LEVEL_WARNING));
}

// ---------------------------------------------------------------- strip path

void WriteStrip(uint32_t vertices, uint32_t indices) {
    // Vertices come first, then indices, then the draw. The write position is moved by bytes and
    // not by vertices, and the vertex size depends on the format set beforehand.
    uint8_t* v = primitive_BeginVertices(vertices);
    ASSERT_NE(v, nullptr);
    memset(v, 0, vertices * primitive_GetVertexSize());
    primitive_AdvanceVertices(vertices * primitive_GetVertexSize());
    primitive_EndVertices();
    uint32_t first = primitive_GetStripFirstVertex();
    ASSERT_NE(primitive_BeginIndices(indices), nullptr);
    // Strip indices count from the first vertex reported for this strip. In a batch the second
    // strip of four therefore pushes 4 to 7, not 0 to 3.
    for (uint32_t i = 0; i < indices; i++) primitive_PushStripIndex((uint16_t)(first + i));
    primitive_EndIndices();
    // A strip of n indices has n - 2 triangles.
    primitive_DrawStrip(1, indices - 2);
}

TEST_F(Primitive, VertexFormatFlagsAddTheirBitsAndSizes) {
    // Sizes add up from the parts. The flags 0x02, 0x08 and 0x10 together give a transformed
    // position of 16 bytes, a colour of 4 and one texture pair of 8, which is 28.
    struct Case {
        uint8_t flags;
        uint32_t fvf, size;
    } cases[] = {
        {0x01, 0x2, 12},     {0x02 | 0x08 | 0x10, 0x144, 28}, {0x04, 0x10, 12}, {0x20, 0x200, 16}, {0x40, 0x10100, 12},
        {0x80, 0x20100, 16}, {0x01 | 0x08, 0x42, 16}};
    for (const Case& c : cases) {
        // Starts from an empty format, so that no row inherits bits from the one before.
        primitive_ResetVertexFormat();
        primitive_SetVertexFormat(c.flags);
        EXPECT_EQ(primitive_GetVertexFormat(), c.fvf) << (int)c.flags;
        EXPECT_EQ(primitive_GetVertexSize(), c.size) << (int)c.flags;
    }
}

TEST_F(Primitive, StripBatchJoinsStripsIntoOneIndexedDraw) {
    primitive_ResetVertexFormat();
    primitive_SetVertexFormat(0x01 | 0x08);
    primitive_StartBatch();
    WriteStrip(4, 4);
    WriteStrip(4, 4);
    // Inside a batch, drawing a strip merely collects it; the device sees nothing until the batch
    // ends.
    EXPECT_TRUE(drawn.empty());
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    uint32_t before = d3d8_DrawCallCount(device);
    primitive_EndBatch();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].indexed);
    EXPECT_EQ(drawn[0].indices, (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
    EXPECT_EQ(drawn[0].primitives, 8u);
    // Eight vertices of 16 bytes: a 12-byte position and a 4-byte colour.
    EXPECT_EQ(drawn[0].vertices.size(), 8u * 16);
    EXPECT_EQ(d3d8_DrawCallCount(device), before + 1);
}

TEST_F(Primitive, StripOutsideABatchDrawsFromItsVerticesAtOnce) {
    primitive_ResetVertexFormat();
    primitive_SetVertexFormat(0x01 | 0x08);
    WriteStrip(5, 5);
    ASSERT_EQ(drawn.size(), 1u);
    // Outside a batch the strip is drawn straight from its vertices in order, so the indices that
    // were pushed do not reach the device.
    EXPECT_FALSE(drawn[0].indexed);
    EXPECT_EQ(drawn[0].primitives, 3u);
    EXPECT_FALSE(reports.SawAny());
}

TEST_F(Primitive, UnbalancedBatchesWarnAndOversizedStripsAreDropped) {
    primitive_EndBatch();
    EXPECT_TRUE(reports.Saw("primitive_EndBatch() called without start", ERROR_LEVEL_WARNING));
    primitive_StartBatch();
    // A second start without an end is warned about. The end that follows draws nothing, since no
    // strip was written.
    primitive_StartBatch();
    EXPECT_TRUE(reports.Saw("primitive_StartBatch() called without end", ERROR_LEVEL_WARNING));
    primitive_EndBatch();
    EXPECT_TRUE(drawn.empty());

    primitive_ResetVertexFormat();
    primitive_SetVertexFormat(0x02 | 0x08 | 0x10);
    EXPECT_EQ(primitive_BeginVertices(40000), nullptr);  // 1,120,000 bytes
    // The caller may carry on with the usual calls after a refusal. With no vertices accepted, the
    // indices are refused as well and the draw does nothing.
    primitive_EndVertices();
    EXPECT_EQ(primitive_BeginIndices(4), nullptr);
    primitive_DrawStrip(1, 2);
    EXPECT_TRUE(drawn.empty());

    // Inside a batch the indices would pass the index buffer: that strip is dropped, the others drawn.
    primitive_ResetVertexFormat();
    primitive_SetVertexFormat(0x01);
    primitive_StartBatch();
    WriteStrip(4, 4);
    ASSERT_NE(primitive_BeginVertices(4), nullptr);
    // Four vertices of 12 bytes.
    primitive_AdvanceVertices(48);
    primitive_EndVertices();
    // The vertices were accepted, but the indices do not fit. The strip must then be forgotten as
    // a whole, or the draw would use vertices without matching indices.
    EXPECT_EQ(primitive_BeginIndices(70000), nullptr);
    primitive_EndIndices();
    primitive_DrawStrip(1, 69998);
    primitive_EndBatch();
    ASSERT_EQ(drawn.size(), 1u);
    // No join indices are left from the dropped strip, and 4 - 2 = 2 triangles are counted.
    EXPECT_EQ(drawn[0].indices, (Indices{0, 1, 2, 3}));
    EXPECT_EQ(drawn[0].primitives, 2u);
}

// ---------------------------------------------------------------- drawing operations

struct V2D {
    // The fields have to stay in this order and without gaps, as the vertex bytes are copied
    // straight into them: position with rhw 16 bytes, colour 4, texture pair 8, together the 28 of
    // kFVF2D.
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

std::vector<V2D> Vertices2D(const Drawn& d) {
    // The count comes from the byte size, so 112 bytes give 4 vertices.
    std::vector<V2D> out(d.vertices.size() / sizeof(V2D));
    memcpy(out.data(), d.vertices.data(), out.size() * sizeof(V2D));
    return out;
}

// Without the demo library the layer builds its six materials itself; their
// states must really be stored: screen quads wind counter-clockwise and the
// device culls such faces by default.
TEST_F(Primitive, StandInMaterialsHoldTheirStates) {
    for (int i = 0; i < PRIMITIVE_MAT_COUNT; i++) {
        SCOPED_TRACE(i);
        Material* m = primitive_GetBuiltInMaterial(i);
        ASSERT_NE(m, nullptr);
        // Two of the materials draw in the world and test depth; the others take finished screen
        // positions. Each group has one material without a texture.
        bool world = i == PRIMITIVE_MAT_SIMPLE || i == PRIMITIVE_MAT_SIMPLETEX;
        bool textured = i != PRIMITIVE_MAT_QUADCOLOR && i != PRIMITIVE_MAT_SIMPLE;
        EXPECT_EQ(material_GetPassRenderState(m, 0, 3), (uint32_t)D3DCULL_NONE);
        EXPECT_EQ(material_GetPassRenderState(m, 0, 4), world ? 1u : 0u);  // depth test
        EXPECT_EQ(material_GetPassRenderState(m, 0, 7), 1u);               // alpha blending
        EXPECT_EQ(material_GetPassRenderState(m, 0, 8), 0u);               // lighting
        // With a texture the stage multiplies it with the colour. Without one it passes its first
        // argument through, as there is nothing to multiply with.
        EXPECT_EQ(material_GetStageState(m, 0, 0, 0),
                  textured ? (uint32_t)D3DTOP_MODULATE : (uint32_t)D3DTOP_SELECTARG1);
        // World vertices have 12 bytes of position and 4 of colour, 16 in all, or 24 with a
        // texture pair. Screen vertices are 28 bytes, textured or not.
        EXPECT_EQ(material_GetPassStreamStride(m, 0, 0), world ? (textured ? 24u : 16u) : 28u);
    }
}

TEST_F(Primitive, ScaleAlphaScalesOnlyTheAlphaByte) {
    // The top byte is scaled by alpha / 255 and the colour bytes stay. 255 x 128 / 255 = 128 gives
    // 0x80; a factor of 255 leaves 0x12 as it is, so full opacity loses nothing.
    struct Case {
        uint32_t alpha, colour, expected;
    } cases[] = {{128, 0xFF102030u, 0x80102030u},
                 {255, 0x12345678u, 0x12345678u},
                 {0, 0xFFFFFFFFu, 0x00FFFFFFu},
                 {255, 0x00ABCDEFu, 0x00ABCDEFu}};
    for (const Case& c : cases) EXPECT_EQ(primitive_ScaleAlpha(c.alpha, c.colour), c.expected) << c.alpha;
}

TEST_F(Primitive, FitImageRectLetterboxesTheSource) {
    ImageFit fit = {};
    fit.imageWidth = 200;
    fit.imageHeight = 100;
    fit.displayWidth = 100;
    fit.displayHeight = 100;
    fit.sourceRight = 200;
    fit.sourceBottom = 100;
    // The 200 x 100 picture shrinks by 100 / 200 = 0.5 to 100 x 50 and is centred with (100 - 50)
    // / 2 = 25 above it. Its texture is rounded up to powers of two, 256 x 128, so the picture
    // ends at u = 200 / 256 and v = 100 / 128.
    primitive_FitImageRect(&fit);
    EXPECT_EQ(fit.side, 200);
    EXPECT_EQ(fit.textureWidth, 256);
    EXPECT_EQ(fit.textureHeight, 128);
    EXPECT_FLOAT_EQ(fit.scaleX, 0.5f);
    EXPECT_FLOAT_EQ(fit.offsetY, 25.0f);
    EXPECT_FLOAT_EQ(fit.left, 0.0f);
    EXPECT_FLOAT_EQ(fit.top, 25.0f);
    EXPECT_FLOAT_EQ(fit.width, 100.0f);
    EXPECT_FLOAT_EQ(fit.height, 50.0f);
    EXPECT_FLOAT_EQ(fit.uRight, 200.0f / 256.0f);
    EXPECT_FLOAT_EQ(fit.vBottom, 100.0f / 128.0f);
}

TEST_F(Primitive, LinesAreQuadsAroundTheSegment) {
    // The first two corners lie at the start and the last two at the end, half the width to either
    // side. A horizontal line at y = 20 with width 2 has corners at 21 and 19. A line of zero
    // length has no direction, so its corners fall together instead of dividing by zero.
    struct Case {
        const char* name;
        float x0, y0, x1, y1, width;
        float xs[4], ys[4];
    } cases[] = {
        {"horizontal", 10, 20, 30, 20, 2, {10, 10, 30, 30}, {21, 19, 21, 19}},
        {"vertical", 5, 0, 5, 10, 4, {3, 7, 3, 7}, {0, 0, 10, 10}},
        {"zero length", 7, 7, 7, 7, 3, {7, 7, 7, 7}, {7, 7, 7, 7}},
    };
    primitive_Begin2D();
    for (const Case& c : cases) {
        drawn.clear();
        primitive_DrawLine2D(c.x0, c.y0, c.x1, c.y1, 0xFF0000FFu, 0xFF00FF00u, c.width);
        primitive_Flush();
        ASSERT_EQ(drawn.size(), 1u) << c.name;
        std::vector<V2D> v = Vertices2D(drawn[0]);
        ASSERT_EQ(v.size(), 4u) << c.name;
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(v[i].x, c.xs[i]) << c.name << i;
            EXPECT_FLOAT_EQ(v[i].y, c.ys[i]) << c.name << i;
            // The first colour belongs to the start of the line and the second to its end.
            EXPECT_EQ(v[i].colour, i < 2 ? 0xFF0000FFu : 0xFF00FF00u);
        }
        EXPECT_EQ(drawn[0].indices, (Indices{0, 1, 2, 3}));
    }
    primitive_End2D();
}

TEST_F(Primitive, ClippedLinesMoveTheirEndsIntoTheBox) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        float ex0, ey0, ex1, ey1;
    } cases[] = {
        {"vertical keeps x", 5, -10, 5, 50, 5, 0, 5, 20},
        {"diagonal", -10, -10, 30, 30, 0, 0, 20, 20},
        {"inside", 2, 3, 4, 5, 2, 3, 4, 5},
    };
    primitive_Begin2D();
    for (const Case& c : cases) {
        drawn.clear();
        // The box runs from 0 to 20 on both axes. With a width of 0 the two sides of the quad
        // coincide, so vertices 0 and 2 are the clipped ends themselves.
        primitive_DrawClippedLine2D(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 0, 20, 0, 20);
        primitive_Flush();
        ASSERT_EQ(drawn.size(), 1u);
        std::vector<V2D> v = Vertices2D(drawn[0]);
        EXPECT_FLOAT_EQ(v[0].x, c.ex0) << c.name;
        EXPECT_FLOAT_EQ(v[0].y, c.ey0) << c.name;
        EXPECT_FLOAT_EQ(v[2].x, c.ex1) << c.name;
        EXPECT_FLOAT_EQ(v[2].y, c.ey1) << c.name;
    }
    primitive_End2D();
}

TEST_F(Primitive, ColorQuadFlushesEverythingPendingUnlessDeferred) {
    // The low priority puts this batch ahead of the quad's, so the order of the two draws is
    // fixed.
    Material* early = Make(-5, kFVF2D);
    primitive_SetMaterial(early, PRIMITIVE_TRIANGLELIST);
    V2D tri[3] = {};
    const void* sources[1] = {tri};
    uint16_t idx[3] = {0, 1, 2};
    primitive_EmitIndexedPrimitive(sources, 3, idx, 3);

    primitive_Begin2D();
    primitive_DrawColorQuad2D(1, 2, 3, 4, 0x80FFFFFFu);
    EXPECT_TRUE(drawn.empty());
    primitive_End2D();
    // Drawn outside a 2D pass, so it goes out at once and takes along the waiting triangle and the
    // deferred first quad.
    primitive_DrawColorQuad2D(10, 20, 30, 40, 0xFF00FF00u);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].material, early);
    EXPECT_EQ(drawn[1].material, primitive_GetBuiltInMaterial(PRIMITIVE_MAT_QUADCOLOR));
    std::vector<V2D> v = Vertices2D(drawn[1]);
    // Both quads share one material and therefore one batch: four vertices from the deferred quad,
    // then four from this one.
    ASSERT_EQ(v.size(), 8u);
    // The last two size arguments are width and height: the right edge is 10 + 30 = 40 and the
    // bottom 20 + 40 = 60. Corners run down the left side, then down the right.
    const float xs[4] = {10, 10, 40, 40}, ys[4] = {20, 60, 20, 60}, us[4] = {0, 0, 1, 1}, vs[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(v[4 + i].x, xs[i]);
        EXPECT_FLOAT_EQ(v[4 + i].y, ys[i]);
        EXPECT_FLOAT_EQ(v[4 + i].z, 1.0f);
        EXPECT_FLOAT_EQ(v[4 + i].u, us[i]);
        EXPECT_FLOAT_EQ(v[4 + i].v, vs[i]);
    }
    EXPECT_EQ(drawn[1].indices, (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
}

// 2D passes nest: a quad drawn after an inner pass ends still waits for the
// outer pass's flush, and only the outermost end makes quads go out at once.
// An end without a pass is reported and changes nothing; the layer's restart
// ends every pass.
TEST_F(Primitive, TwoDimensionalPassesNestAndRestoreTheOuterMode) {
    // Each step depends on the passes opened by the steps before it, so the rows have to run in
    // this order.
    struct Step {
        const char* name;
        void (*call)(void);
        int is2D;
        size_t drawnAfterQuad;
    } const steps[] = {
        {"outer begin", primitive_Begin2D, 1, 0},
        {"inner begin", primitive_Begin2D, 1, 0},
        {"inner end", primitive_End2D, 1, 0},
        {"outer end", primitive_End2D, 0, 1},
    };
    for (const Step& step : steps) {
        drawn.clear();
        step.call();
        EXPECT_EQ(primitive_Is2D(), step.is2D) << step.name;
        primitive_DrawColorQuad2D(1, 2, 3, 4, 0xFFFFFFFFu);
        EXPECT_EQ(drawn.size(), step.drawnAfterQuad) << step.name;
        // Clears out a quad that is still waiting, so it cannot be counted in the next step.
        primitive_Flush();
    }
    {
        // Hides the fixture's capture inside this block, so the count covers the stray end alone.
        testsupport::ReportCapture reports;
        primitive_End2D();
        EXPECT_EQ(reports.Count("primitive_End2D(): no 2D drawing to end"), 1);
        EXPECT_EQ(primitive_Is2D(), 0);
        primitive_Begin2D();  // one begin after the stray end opens a pass
        EXPECT_EQ(primitive_Is2D(), 1);
    }
    // A pass is still open at this point, which is what the check after the restart needs.
    primitive_Shutdown();
    ASSERT_EQ(primitive_Init(nullptr), 1);
    EXPECT_EQ(primitive_Is2D(), 0);
}

TEST_F(Primitive, SphereIsOneStripOf840Indices) {
    float centre[3] = {1, 2, 3};
    primitive_DrawSphere(centre, 2.0f, 0xFFFFFFFFu);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    // A band between two rings of 20 vertices takes 21 pairs, or 42 indices, because it returns to
    // its first pair. Twenty bands make 840, and their 21 rings make the 420 vertices.
    EXPECT_EQ(drawn[0].indices.size(), 840u);
    EXPECT_EQ(drawn[0].vertices.size(), 420u * 24);
    float top[3];
    memcpy(top, drawn[0].vertices.data(), 12);
    // The centre's z of 3 plus the radius of 2.
    EXPECT_NEAR(top[2], 5.0f, 1e-3);     // ring 0 is the north pole
    EXPECT_EQ(drawn[0].indices[40], 0);  // the band closes on its first pair
    // Vertex 20 is the first of the second ring, the partner of vertex 0.
    EXPECT_EQ(drawn[0].indices[41], 20);
}

TEST_F(Primitive, ThickLine3DAndSimpleQuadUseWorldVertices) {
    float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    primitive_Begin2D();
    primitive_DrawThickLine3D(a, 0xFF000001u, b, 0xFF000002u, 2.0f, 0, 0);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 64u);
    // Four vertices of four floats each. The fourth float of a vertex holds the bits of its colour
    // and is not compared.
    float v[16];
    memcpy(v, drawn[0].vertices.data(), 64);
    // Flat band: the side is (d.y, -d.x, 0) normalised, half the width each way.
    EXPECT_FLOAT_EQ(v[1], -1.0f);
    EXPECT_FLOAT_EQ(v[5], 1.0f);
    EXPECT_FLOAT_EQ(v[8], 10.0f);

    drawn.clear();
    float xs[4] = {0, 0, 1, 1}, ys[4] = {0, 1, 0, 1}, zs[4] = {0, 0, 0, 0};
    uint32_t cs[4] = {1, 2, 3, 4};
    primitive_DrawSimpleQuad3D(xs, ys, zs, cs);
    // The simple quad flushes itself even inside a 2D pass, whereas the thick line above had to be
    // flushed by the test.
    EXPECT_EQ(drawn.size(), 1u);  // flushed at once
    primitive_End2D();
}

// The editor shades cells one quad at a time: each quad goes out at once,
// with whatever else was pending, as four 16-byte world vertices in the order
// given and the strip indices 0..3.
TEST_F(Primitive, ColoredQuad3DDrawsAtOnceWithEveryPendingBatch) {
    // Different negative priorities fix the order in which the two waiting batches come out ahead
    // of the quad.
    Material* first = Make(-9);
    Material* second = Make(-5);
    primitive_SetMaterial(first, PRIMITIVE_TRIANGLELIST);
    Emit(3, {0, 1, 2});
    primitive_SetMaterial(second, PRIMITIVE_TRIANGLELIST);
    Emit(3, {0, 1, 2});
    ASSERT_TRUE(drawn.empty());

    // Ring order (not strip order): the operation draws what it is given, a bow-tie.
    const float xs[4] = {0, 0, 2, 2}, ys[4] = {0, 2, 2, 0}, zs[4] = {6.4f, 6.4f, 6.4f, 6.4f};
    // A different colour per corner shows that positions and colours stay paired.
    const uint32_t cs[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    EXPECT_EQ(primitive_DrawColoredQuad3D(xs, ys, zs, cs), 0);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].material, first);
    EXPECT_EQ(drawn[1].material, second);
    const Drawn& quad = drawn[2];
    EXPECT_EQ(quad.material, primitive_GetBuiltInMaterial(PRIMITIVE_MAT_SIMPLE));
    EXPECT_EQ(quad.type, PRIMITIVE_TRIANGLESTRIP);
    EXPECT_EQ(quad.indices, (std::vector<uint16_t>{0, 1, 2, 3}));
    ASSERT_EQ(quad.vertices.size(), 64u);
    for (int i = 0; i < 4; i++) {
        float p[3];
        uint32_t colour;
        // A vertex is 16 bytes, the position in the first 12 and the colour in the last 4.
        memcpy(p, quad.vertices.data() + 16 * i, 12);
        memcpy(&colour, quad.vertices.data() + 16 * i + 12, 4);
        // Exact comparison is right here, since the values are copied and not computed.
        EXPECT_EQ(p[0], xs[i]) << i;
        EXPECT_EQ(p[1], ys[i]) << i;
        EXPECT_EQ(p[2], zs[i]) << i;
        EXPECT_EQ(colour, cs[i]) << i;
    }
    // Nothing stays pending.
    drawn.clear();
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
}

TEST_F(Primitive, ColoredQuad3DWithoutAPassDrawsNothing) {
    Material* simple = primitive_GetBuiltInMaterial(PRIMITIVE_MAT_SIMPLE);
    ASSERT_NE(simple, nullptr);
    // The material belongs to the layer and is used again at shutdown, so the count is put back
    // before the test ends.
    uint32_t passes = simple->passes->count;
    simple->passes->count = 0;  // as a broken library would leave it
    const float xs[4] = {0, 0, 1, 1}, ys[4] = {0, 1, 0, 1}, zs[4] = {};
    const uint32_t cs[4] = {};
    EXPECT_EQ(primitive_DrawColoredQuad3D(xs, ys, zs, cs), -1);
    // A failed call must not leave vertices staged either; the flush would bring them out.
    primitive_Flush();
    simple->passes->count = passes;
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(primitive_DrawColoredQuad3D(nullptr, ys, zs, cs), -1);
}

// A 64 x 64 picture on a 64 x 64 surface, for the operations that take a
// texture record.
class PrimitiveTextured : public Primitive {
protected:
    void SetUp() override {
        Primitive::SetUp();
        // The device exists only after the base setup, so the texture is made here and not
        // earlier.
        ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &record.texture), D3D_OK);
        record.width = record.height = 64;
        record.resourceKind = D3DRTYPE_TEXTURE;
        // The picture fills its surface, so coordinates run to 1.
        record.umax = record.vmax = 1.0f;
        material = Make(0, kFVF2D);
    }
    // A flush clears the current batch: the operations draw with what the caller selects.
    void Select() { primitive_SetMaterial(material, PRIMITIVE_TRIANGLESTRIP); }
    void TearDown() override {
        // The texture is released while the device is still there. The check covers a setup that
        // stopped before the texture was made.
        if (record.texture) record.texture->Release();
        Primitive::TearDown();
    }
    TmTexture record{};
    Material* material = nullptr;
};

TEST_F(PrimitiveTextured, TiledFillClipsTheLastColumnAndRow) {
    Select();
    // An area of 100 x 50 takes two 64-pixel tiles across, 64 + 36, and one row cut at 50. Screen
    // positions move by half a pixel: 10 becomes 9.5, and the edges follow at 73.5 and 109.5.
    primitive_DrawTextureTiled(10, 20, 100, 50, &record, 0xFFFFFFFFu);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    std::vector<V2D> v = Vertices2D(drawn[0]);
    ASSERT_EQ(v.size(), 8u);  // 2 x 1 tiles
    // Tiles of a row simply continue the strip. Neighbours share an edge, so the triangles between
    // them have no area and no join is needed.
    EXPECT_EQ(drawn[0].indices, (Indices{0, 1, 2, 3, 4, 5, 6, 7}));
    // The first tile whole in x; the second 36 pixels wide; both cut at 50 pixels.
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[2].x, 73.5f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(v[6].x, 109.5f);
    EXPECT_FLOAT_EQ(v[6].u, 36.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[1].y, 69.5f);
    EXPECT_FLOAT_EQ(v[1].v, 50.0f / 64.0f);

    // Two rows are joined by repeating the last index of one and the first of the next.
    drawn.clear();
    Select();
    // One column and two rows, 64 + 36 high. The second row starts elsewhere on the screen, which
    // is why a join is needed here.
    primitive_DrawTextureTiled(0, 0, 64, 100, &record, 0xFFFFFFFFu);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].indices, (Indices{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}));
}

TEST_F(PrimitiveTextured, TextureFramesAreSlicesOfAVerticalStrip) {
    // Frame 3 of 4 covers v from 3/4 to 4/4. With a frame count of 1 the whole texture is used,
    // whatever the frame number.
    struct Case {
        int frame, frameCount;
        float vTop, vBottom;
    } cases[] = {{3, 4, 0.75f, 1.0f}, {0, 4, 0.0f, 0.25f}, {5, 1, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        drawn.clear();
        Select();
        primitive_DrawTextureFrame(0, 0, 16, 16, &record, 0xFFFFFFFFu, c.frame, c.frameCount);
        primitive_Flush();
        ASSERT_EQ(drawn.size(), 1u);
        std::vector<V2D> v = Vertices2D(drawn[0]);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_FLOAT_EQ(v[0].v, c.vTop) << c.frame << "/" << c.frameCount;
        EXPECT_FLOAT_EQ(v[1].v, c.vBottom) << c.frame << "/" << c.frameCount;
        EXPECT_FLOAT_EQ(v[0].x, -0.5f);
    }
    // A missing record draws nothing.
    drawn.clear();
    Select();
    primitive_DrawTextureFrame(0, 0, 16, 16, nullptr, 0xFFFFFFFFu, 0, 1);
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
}

// The immediate quads draw at once through the strip path: Direct3D texture
// quads take the surface size for a width and height of 0, and a filtered
// frame adds its offsets to the frame's coordinates.
TEST_F(PrimitiveTextured, ImmediateQuadsTakeSurfaceSizesAndFrameOffsets) {
    // Both sizes are 0, so the surface's 64 x 64 is used: the far corner is 10 - 0.5 + 64 = 73.5
    // and 20 - 0.5 + 64 = 83.5.
    primitive_DrawD3DTextureQuad2D(10, 20, 0, 0, 0.25f, 0, 0.75f, 1, record.texture, nullptr, 0xFF808080u, 5, 6);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FALSE(drawn[0].indexed);
    EXPECT_EQ(drawn[0].primitives, 2u);
    std::vector<V2D> v = Vertices2D(drawn[0]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, 9.5f);
    EXPECT_FLOAT_EQ(v[3].x, 73.5f);
    EXPECT_FLOAT_EQ(v[3].y, 83.5f);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[3].u, 0.75f);
    EXPECT_EQ(v[2].colour, 0xFF808080u);

    drawn.clear();
    // The frame count comes before the frame here, the reverse of primitive_DrawTextureFrame.
    // Frame 3 of 4 starts at 0.75, and the v offset of 0.125 makes it 0.875 to 1.125; the u offset
    // moves 0 and 1 to 0.5 and 1.5.
    primitive_DrawTextureFrameFiltered(0, 0, 16, 16, 4, 3, &record, 0xFFFFFFFFu, 0.5f, 0.125f, D3DTEXF_LINEAR);
    ASSERT_EQ(drawn.size(), 1u);
    v = Vertices2D(drawn[0]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].v, 0.875f);
    EXPECT_FLOAT_EQ(v[1].v, 1.125f);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u, 1.5f);
    EXPECT_FLOAT_EQ(v[3].x, 15.5f);

    drawn.clear();
    primitive_DrawTextureUnscaled(3, 4, &record);
    ASSERT_EQ(drawn.size(), 1u);
    v = Vertices2D(drawn[0]);
    // 3 - 0.5 + 64 = 66.5, the record's size without scaling.
    EXPECT_FLOAT_EQ(v[3].x, 66.5f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    primitive_DrawTextureUnscaled(3, 4, nullptr);
    // The list was not cleared, so the count of 1 shows that a null record drew nothing.
    EXPECT_EQ(drawn.size(), 1u);
}

}  // namespace

// In 2D drawing coloured quads wait in the batch while textured quads and
// text draw at once: a window's background waiting there must still reach
// the screen before the text drawn over it.
TEST_F(PrimitiveTextured, WaitingColouredQuadsGoOutBeforeAnImmediateQuad) {
    primitive_Begin2D();
    primitive_DrawColorQuad2D(0, 0, 100, 20, 0xFF202020u);
    EXPECT_TRUE(drawn.empty());
    primitive_DrawQuad2D(4, 4, 16, 16, 0, 0, 1, 1, &record, nullptr, 0xFFFFFFFFu, 0);
    // The immediate quad pushes the waiting batch out first and then draws itself. In the other
    // order the background would cover it.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].material, primitive_GetBuiltInMaterial(PRIMITIVE_MAT_QUADCOLOR));
    EXPECT_FALSE(drawn[1].indexed);  // the textured quad, through the strip path

    // With nothing waiting an immediate quad draws alone.
    drawn.clear();
    // Still inside the 2D pass, but the batch is empty now, so no extra draw appears.
    primitive_DrawQuad2D(4, 4, 16, 16, 0, 0, 1, 1, &record, nullptr, 0xFFFFFFFFu, 0);
    EXPECT_EQ(drawn.size(), 1u);
    primitive_End2D();
}
