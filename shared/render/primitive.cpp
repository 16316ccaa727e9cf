// The primitive layer: material batches, the strip path and the drawing
// operations built on them (see primitive.h).
//
// A batch's indices are numbered from its first vertex in the staging buffer,
// which the device adds back as the base vertex, so a later emit into the same
// batch is rebased by the vertices staged in between (16-bit, wrapping). Two
// triangle strips in one batch are joined by repeating the last index of the
// first and the first index of the second: the degenerate triangles between
// them draw nothing.
//
// Every capacity is checked before a byte is written: a full pool, staging
// buffer or index scratch flushes and starts again, and geometry that could
// never fit (more than one batch or one strip buffer holds) is refused with a
// report, once per kind.
#include "shared/render/primitive.h"

#include <cmath>
#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/dwlist.h"
#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/core/mem.h"
#include "shared/core/text.h"
#include "shared/core/util.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dpass.h"
#include "shared/render/d3dstate.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"

namespace {

// Room for AlignUp to move a 16-byte aligned start by up to 15 bytes and still leave the full size
// behind it.
constexpr uint32_t kAllocSlack = 15;
constexpr uint32_t kBatchUsage = 0x208;  // dynamic, write-only
// Both strip limits are in bytes and apply only while strips are gathered between
// primitive_StartBatch and primitive_EndBatch; a single strip is held against the buffer sizes
// instead.
constexpr uint32_t kStripBatchVertexLimit = 0xEFFFF;
constexpr uint32_t kStripBatchIndexLimit = 0x1FFFF;
// The two 16-bit indices that join one strip to the next.
constexpr uint32_t kJoinBytes = 4;

constexpr int kTextCountMismatch = 661;
constexpr int kTextStripCaption = 662;
constexpr int kTextVertexOverflow = 663;
constexpr int kTextIndexOverflow = 665;
constexpr int kTextVertexBufferFailed = 647;
constexpr int kTextIndexBufferFailed = 664;

const char* const kLibrary = "materials\\PrimitiveMaterials.rmt";
// In the order of the PRIMITIVE_MAT_ constants: the position in this table is also the position in
// primitive.materials.
const char* const kMaterialNames[PRIMITIVE_MAT_COUNT] = {"2DQuadTex",   "FOWTex", "2DQuadTexTiled",
                                                         "2DQuadColor", "Simple", "SimpleTex"};

// The layouts the drawing operations write: 16 + 4 + 8 = 28 bytes for a screen vertex, 12 + 4 = 16
// for a world vertex and 12 + 4 + 8 = 24 for a sphere vertex. A material whose stride differs
// would have its vertices split at the wrong places.
constexpr uint32_t kFVF2D = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t kFVF3D = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr uint32_t kFVFSphere = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Leads from a material to the batch that is gathering for it. The entry holds no reference of its
// own; the batch does, so the address stays valid until EmptyPending.
struct PendingEntry {
    const Material* material;
    PrimitiveData* batch;
};

// Serves two modes. Outside a batch one strip at a time is written, uploaded and drawn; while
// batching is set, strips pile up in the same memory, joined by repeated indices, until
// primitive_FlushStripBatch draws them together.
struct StripState {
    uint8_t* vertexAlloc;
    uint8_t* vertexBegin;
    uint8_t* vertexWrite;
    uint8_t* indexAlloc;
    uint16_t* indexBegin;
    uint16_t* indexWrite;
    uint32_t format;
    uint32_t vertexSize;
    // Bytes announced by the Begin calls, as opposed to those written, which follow from the write
    // pointers. The two are compared before drawing, and a difference is reported.
    uint32_t vertexBytes;
    uint32_t indexBytes;
    int batching;
    // Serves only to report a start without an end, or an end without a start; batching is what
    // selects the mode.
    int batchStarted;
    uint32_t triangles;
    uint32_t indicesBefore;
    // Where the current strip's vertices begin among the gathered ones; the caller adds it to its
    // indices through primitive_GetStripFirstVertex.
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t stripIndexCount;
    // The second index of a join, left open until the strip's own first index is known; null when
    // nothing is waiting.
    uint16_t* joinSlot;
    int dropped;  // the current strip did not fit and is not drawn
};

struct PrimitiveState {
    int initialised;
    IDirect3DDevice8* device;
    PrimitiveData* pool;  // PRIMITIVE_MAX_BATCHES records
    // Number of the pool record taken last. primitive_GetPrimitiveData counts up before taking
    // one, so after a flush has set this to 0 the next batch gets record 1.
    int inUse;
    // May point to a record that a flush has emptied. Such a record has no material, which is why
    // HaveMaterial tests both.
    PrimitiveData* current;
    PendingEntry pending[PRIMITIVE_MAX_BATCHES];  // sorted by material address
    int pendingCount;
    PrimitiveData* drawList[PRIMITIVE_MAX_BATCHES];  // by priority, then creation
    int drawCount;
    uint8_t* stagingAlloc;
    uint8_t* staging;
    uint32_t stagingUsed;
    uint32_t stagedStreams;
    // Vertex size of everything in the staging buffer, 0 while it is empty. One size holds for the
    // whole buffer, because a batch finds its vertices by number, not by byte offset.
    uint32_t stagedStride;
    // Vertices staged since the last flush; the next one staged gets this number, and a batch's
    // firstVertex is taken from it.
    uint32_t vertexCounter;
    uint8_t* scratchAlloc;
    uint8_t* scratch;
    uint8_t* scratchWrite;
    uint8_t* scratchIndexAlloc;
    uint16_t* scratchIndex;
    uint16_t* scratchIndexWrite;
    IDirect3DVertexBuffer8* stripVB;
    IDirect3DIndexBuffer8* sharedIB;
    IDirect3DVertexBuffer8* batchVB;
    IDirect3DVertexBuffer8* translucentVB;
    IDirect3DIndexBuffer8* translucentIB;
    Material* materials[PRIMITIVE_MAT_COUNT];
    // While set, primitive_SetMaterial does nothing, so the layer's own shapes land in whatever
    // batch the caller selected.
    int hold;
    int batchHold;  // 2D quads wait in their batch for the next flush
    int depth2D;    // open primitive_Begin2D calls
    int vertexLockOpen;
    int indexLockOpen;
    StripState strip;
    PrimitiveDrawObserver observer;
    int reportedBatchOverflow;
    int reportedStripOverflow;
    int flushes;
    int quads;
};

PrimitiveState primitive;

template <typename T>
T* AlignUp(void* p, uintptr_t alignment) {
    // The alignment must be a power of two. With 16, address 0x1003 becomes 0x1010, and 0x1010
    // stays as it is.
    return (T*)(((uintptr_t)p + alignment - 1) & ~(alignment - 1));
}

// Pending batches and calls in progress hold their material.
void AddRef(Material* material) {
    if (material) material->refs++;
}

// The flags live in the primitive state, so primitive_Init and primitive_Shutdown, which clear it,
// allow each report once more.
void ReportOnce(int* flag, const char* what) {
    if (*flag) return;
    *flag = 1;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "primitive warning", "%s", what);
}

void WarnNoMaterial(void) {
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "primitive warning",
                   "primitive_EmitIndexedPrimitive call but  PrimitiveData::prim is not valid");
}

void StripReport(int level, int textId) {
    REPORT_CAPTION(level, text_GetText(kTextStripCaption), "%s", text_GetText(textId));
}

int32_t FirstPassPriority(const Material* material) { return material ? material_GetPassPriority(material, 0) : 0; }

// ---------------------------------------------------------------- pending list

int PendingFind(const Material* material, int* at) {
    // A binary search that also answers on a miss: at is then the place where the material would
    // have to be inserted to keep the list sorted. The addresses are compared as integers because
    // < between pointers to unrelated objects has no defined order.
    int lo = 0, hi = primitive.pendingCount;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if ((uintptr_t)primitive.pending[mid].material < (uintptr_t)material)
            lo = mid + 1;
        else
            hi = mid;
    }
    *at = lo;
    return lo < primitive.pendingCount && primitive.pending[lo].material == material;
}

// A material has at most one entry: a second batch for it takes over the entry, while the older
// batch stays in the draw list and is still drawn. There is no bounds check, since entries cannot
// outnumber pool records and primitive_GetPrimitiveData flushes before those run out.
void PendingAdd(const Material* material, PrimitiveData* batch) {
    int at;
    if (PendingFind(material, &at)) {
        primitive.pending[at].batch = batch;
        return;
    }
    memmove(&primitive.pending[at + 1], &primitive.pending[at],
            (size_t)(primitive.pendingCount - at) * sizeof(PendingEntry));
    primitive.pending[at] = {material, batch};
    primitive.pendingCount++;
}

// Goes behind batches of equal priority, which keeps them in order of creation: adding priority 0
// to 0, 5 gives 0, 0 (new), 5. It reads the batch's material, so the record has to be initialised
// before.
void DrawListInsert(PrimitiveData* batch) {
    int at = 0;
    while (at < primitive.drawCount && primitive_CompareTranslucent(primitive.drawList[at], batch) <= 0) at++;
    memmove(&primitive.drawList[at + 1], &primitive.drawList[at],
            (size_t)(primitive.drawCount - at) * sizeof(PrimitiveData*));
    primitive.drawList[at] = batch;
    primitive.drawCount++;
}

// Walks the draw list, not the pending list, because a batch whose pending entry was taken over is
// found only there; each batch thus gives its reference back once. Clearing the material also
// makes a current pointer to such a record count as having none, so after a flush a material must
// be selected again before anything is emitted.
void EmptyPending(void) {
    for (int i = 0; i < primitive.drawCount; i++) {
        PrimitiveData* batch = primitive.drawList[i];
        if (batch->material) material_Release(batch->material);
        batch->material = nullptr;
        batch->indexCount = 0;
    }
    primitive.drawCount = 0;
    primitive.pendingCount = 0;
    primitive.inUse = 0;
}

// Takes record `slot`, registers it and makes it current.
PrimitiveData* StartBatch(int slot, Material* material, uint32_t type) {
    // The order matters: the record needs its material before DrawListInsert can ask for its
    // priority.
    PrimitiveData* batch = &primitive.pool[slot];
    primitive_InitPrimitive(batch, material, type);
    PendingAdd(material, batch);
    DrawListInsert(batch);
    primitive.current = batch;
    return batch;
}

// The flush every capacity limit performs, then a fresh batch for the same
// material in record 1.
void FlushAndRestart(void) {
    // The flush releases the batch's reference, which may be the last one, so another is held
    // until StartBatch has taken its own. Afterwards primitive.current is a different record, and
    // callers must read it again.
    PrimitiveData* batch = primitive.current;
    Material* material = batch->material;
    uint32_t type = batch->primitiveType;
    AddRef(material);
    primitive_Flush();
    primitive.inUse = 1;
    StartBatch(1, material, type);
    material_Release(material);
}

bool HaveMaterial(void) { return primitive.current && primitive.current->material; }

// Discarding hands out fresh memory while the device may still be drawing from the old contents. A
// failed lock is passed over silently.
void CopyToDevice(IDirect3DVertexBuffer8* vb, const void* bytes, uint32_t size) {
    uint8_t* target = nullptr;
    // Only the bytes written are locked: the device hands over no more.
    if (!vb || !size || vb->Lock(0, size, &target, D3DLOCK_DISCARD) != D3D_OK || !target) return;
    memcpy(target, bytes, size);
    vb->Unlock();
}

// Locks the whole buffer. Unlike the vertex form it tells whether the copy happened, and callers
// skip the draw if not, as the buffer would hold the indices of some earlier geometry.
bool CopyToDevice(IDirect3DIndexBuffer8* ib, const void* bytes, uint32_t size) {
    uint8_t* target = nullptr;
    if (!ib || ib->Lock(0, 0, &target, D3DLOCK_DISCARD) != D3D_OK || !target) return false;
    memcpy(target, bytes, size);
    ib->Unlock();
    return true;
}

// Leftover indices make no primitive: 7 list indices are 2 triangles, and 4 strip indices are 2
// triangles. A strip's first triangle takes three indices and each further one takes one.
uint32_t PrimitiveCount(uint32_t type, uint32_t indexCount) {
    switch (type) {
    case PRIMITIVE_LINELIST: return indexCount / 2;
    case PRIMITIVE_TRIANGLELIST: return indexCount / 3;
    case PRIMITIVE_TRIANGLESTRIP: return indexCount >= 2 ? indexCount - 2 : 0;
    default: return 0;
    }
}

// Falls back to a single stream when there is no device, the query fails or the device states 0.
uint32_t MaxStreams(void) {
    D3DCAPS8 caps = {};
    if (!primitive.device || primitive.device->GetDeviceCaps(&caps) != D3D_OK || !caps.MaxStreams) return 1;
    return caps.MaxStreams;
}

// Stores (index, value) pairs as a pass's render states or a stage's states:
// the single-state setters only change states a pass already holds.
bool SetStates(Material* m, int pass, int stage, const uint32_t (*pairs)[2], int count) {
    // The lists carry the 32-bit values in their pointer slots. A list that could not be made or
    // filled turns ok false, and both are destroyed whatever the result.
    DWList* indices = dwlist_Create(16, &allocator_Default);
    DWList* values = dwlist_Create(16, &allocator_Default);
    bool ok = indices && values;
    for (int i = 0; ok && i < count; i++)
        ok = dwlist_Add(indices, (void*)(uintptr_t)pairs[i][0]) && dwlist_Add(values, (void*)(uintptr_t)pairs[i][1]);
    if (ok)
        ok = stage < 0 ? material_SetPassRenderStates(m, pass, indices, values)
                       : material_SetStageStates(m, pass, stage, indices, values);
    if (indices) dwlist_Destroy(indices);
    if (values) dwlist_Destroy(values);
    return ok;
}

// A stand-in for a built-in material that the library lacks, so that the
// layer's own drawing keeps working with a partial data set. Screen quads
// wind counter-clockwise (top-left, bottom-left, top-right): without culling
// off the device's default culling would drop them.
Material* BuildMaterial(int which) {
    // The kind of material follows from which: the two "Simple" ones are laid out for world
    // vertices, the rest for screen vertices, and the two without a texture take the diffuse
    // colour alone instead of texture times diffuse. On any failure the half-built material is
    // released and null is returned, which the drawing operations check for.
    Material* m = material_Create(primitive.device, 0, &allocator_Default);
    if (!m) return nullptr;
    material_SetName(m, kMaterialNames[which]);
    int pass = material_AddPass(m, nullptr);
    bool world = which == PRIMITIVE_MAT_SIMPLE || which == PRIMITIVE_MAT_SIMPLETEX;
    bool textured = which != PRIMITIVE_MAT_QUADCOLOR && which != PRIMITIVE_MAT_SIMPLE;
    uint32_t fvf = which == PRIMITIVE_MAT_SIMPLE ? kFVF3D : which == PRIMITIVE_MAT_SIMPLETEX ? kFVFSphere : kFVF2D;
    // Render-state and stage-state indices of the material tables.
    const uint32_t passStates[][2] = {{4, world ? 1u : 0u},   {3, D3DCULL_NONE},         {7, 1},   // alpha blending
                                      {1, D3DBLEND_SRCALPHA}, {2, D3DBLEND_INVSRCALPHA}, {8, 0}};  // lighting
    uint32_t op = textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
    uint32_t arg = textured ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
    const uint32_t stageStates[][2] = {{0, op}, {2, arg}, {3, D3DTA_DIFFUSE}, {4, op}, {6, arg}, {7, D3DTA_DIFFUSE}};
    int stage = material_AddStage(m, pass);
    if (pass < 0 || stage < 0 || !material_SetPassFVF(m, pass, fvf) ||
        !SetStates(m, pass, -1, passStates, (int)(sizeof passStates / sizeof passStates[0])) ||
        !SetStates(m, pass, stage, stageStates, (int)(sizeof stageStates / sizeof stageStates[0]))) {
        material_Release(m);
        return nullptr;
    }
    return m;
}

// The index half of an emit: joins a strip to the batch's last one, then
// copies the indices, adding delta (16-bit, wrapping) to each new one and to
// the repeated first index of a join. 8 when they do not fit.
int AppendIndices(const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount, uint16_t delta) {
    // With 0 1 2 3 in a strip batch, appending 0 1 2 3 with delta 4 gives 0 1 2 3 3 4 4 5 6 7: ten
    // indices, eight triangles, of which the middle four have no area.
    PrimitiveData* batch = primitive.current;
    uint32_t used = (uint32_t)((uint8_t*)batch->indexWrite - (uint8_t*)batch->indexBegin);
    bool join = batch->primitiveType == PRIMITIVE_TRIANGLESTRIP && used > 0;
    uint32_t reserve = used + (join ? kJoinBytes : 0);
    // reserve is compared with the limit first, because the subtraction is unsigned and would wrap
    // to a huge amount of room.
    if (reserve > PRIMITIVE_BATCH_INDEX_BYTES || PRIMITIVE_BATCH_INDEX_BYTES - reserve < 2 * indexCount) return 8;
    if (!indexCount || !indices) return 0;
    // The first geometry fixes the batch's base vertex. EmitIndexed has set it already; this
    // serves primitive_AppendIndices.
    if (batch->firstVertex == -1) batch->firstVertex = (int32_t)primitive.vertexCounter;
    if (batch->vertexSpan == 0) batch->vertexSpan = vertexCount;
    uint16_t* added = batch->indexWrite;
    if (join) {
        batch->indexWrite[0] = batch->indexWrite[-1];
        batch->indexWrite[1] = indices[0];
        // Rebasing starts at the second join index. The first repeats an index that was rebased
        // when its own strip was added and must not be shifted twice.
        added = batch->indexWrite + 1;
        batch->indexWrite += 2;
        batch->indexCount += 2;
    }
    memcpy(batch->indexWrite, indices, 2 * (size_t)indexCount);
    batch->indexWrite += indexCount;
    batch->indexCount += indexCount;
    if (delta)
        for (uint16_t* p = added; p < batch->indexWrite; p++) *p = (uint16_t)(*p + delta);
    return 0;
}

void Notify(const PrimitiveDrawInfo& info) {
    if (primitive.observer) primitive.observer(&info);
}

}  // namespace

/*
==================
primitive_Init / primitive_Shutdown
==================
*/
int primitive_Init(void* device) {
    // A second call changes nothing and answers 1. Otherwise the state is wiped, and only the
    // observer and the two counters are carried over, so they can be set before the layer runs and
    // read across restarts.
    if (primitive.initialised) return 1;
    PrimitiveDrawObserver observer = primitive.observer;
    int flushes = primitive.flushes, quads = primitive.quads;
    memset(&primitive, 0, sizeof(primitive));
    primitive.observer = observer;
    primitive.flushes = flushes;
    primitive.quads = quads;
    primitive.device = device ? (IDirect3DDevice8*)device : d3d_GetData()->device;
    // Lets the device layer call back when the device changes: fetch the pointer anew, give the
    // buffers up, make them again.
    d3d_AddDeviceFunctions(primitive_RefreshDevice, primitive_ReleaseDeviceObjects, primitive_RestoreDeviceObjects);
    StripState& s = primitive.strip;
    s.vertexAlloc = (uint8_t*)MEM_ALLOC(PRIMITIVE_VERTEX_BYTES + kAllocSlack, 0, "oldscratch vertex");
    s.indexAlloc = (uint8_t*)MEM_ALLOC(PRIMITIVE_INDEX_BUFFER_BYTES + kAllocSlack, 0, "oldscratch index");
    primitive.scratchAlloc = (uint8_t*)MEM_ALLOC(PRIMITIVE_VERTEX_BYTES + kAllocSlack, 0, "newscratch");
    primitive.stagingAlloc = (uint8_t*)MEM_ALLOC(PRIMITIVE_VERTEX_BYTES + kAllocSlack, 0, "intermediate vertex buffer");
    primitive.scratchIndexAlloc = (uint8_t*)MEM_ALLOC(PRIMITIVE_BATCH_INDEX_BYTES + 7, 0, "newscrachIndex");
    primitive.pool = (PrimitiveData*)MEM_ALLOC(sizeof(PrimitiveData) * PRIMITIVE_MAX_BATCHES, 0, "primitive data");
    if (!s.vertexAlloc || !s.indexAlloc || !primitive.scratchAlloc || !primitive.stagingAlloc ||
        !primitive.scratchIndexAlloc || !primitive.pool) {
        REPORT(ERROR_LEVEL_ERROR, "Out of memory for the primitive layer's buffers");
        // Marked as initialised only so that primitive_Shutdown, which otherwise returns at once,
        // frees the buffers that were allocated.
        primitive.initialised = 1;
        primitive_Shutdown();
        return 0;
    }
    s.vertexBegin = s.vertexWrite = AlignUp<uint8_t>(s.vertexAlloc, 16);
    s.indexBegin = s.indexWrite = AlignUp<uint16_t>(s.indexAlloc, 16);
    primitive.scratch = primitive.scratchWrite = AlignUp<uint8_t>(primitive.scratchAlloc, 16);
    primitive.staging = AlignUp<uint8_t>(primitive.stagingAlloc, 16);
    primitive.scratchIndex = primitive.scratchIndexWrite = AlignUp<uint16_t>(primitive.scratchIndexAlloc, 8);
    memset(primitive.pool, 0, sizeof(PrimitiveData) * PRIMITIVE_MAX_BATCHES);
    // The first current record comes from the cleared pool and has no material, so emitting before
    // a material is selected is reported and refused.
    primitive.current = &primitive.pool[0];
    // A device buffer that cannot be made is reported but does not fail the start: its pointer
    // stays null, and uploads into it are skipped.
    primitive_RestoreDeviceObjects();
    for (int i = 0; i < PRIMITIVE_MAT_COUNT; i++) {
        // When the library lacks a material a built one takes its place. That may fail as well, so
        // an entry can stay null.
        primitive.materials[i] = materiallist_LoadMaterial(kLibrary, kMaterialNames[i], "Auto", &allocator_Default);
        if (!primitive.materials[i]) primitive.materials[i] = BuildMaterial(i);
    }
    primitive.initialised = 1;
    return 1;
}

void primitive_Shutdown(void) {
    if (!primitive.initialised) return;
    for (Material*& m : primitive.materials) {
        if (m) material_Release(m);
        m = nullptr;
    }
    primitive_ReleaseDeviceObjects();
    // Batches that are still pending are dropped without being drawn. This has to precede freeing
    // the pool, because the material references are kept in its records.
    if (primitive.pool) EmptyPending();
    MEM_FREE(primitive.strip.vertexAlloc);
    MEM_FREE(primitive.strip.indexAlloc);
    MEM_FREE(primitive.scratchAlloc);
    MEM_FREE(primitive.stagingAlloc);
    MEM_FREE(primitive.scratchIndexAlloc);
    MEM_FREE(primitive.pool);
    // Kept across the wipe, as in primitive_Init.
    PrimitiveDrawObserver observer = primitive.observer;
    int flushes = primitive.flushes, quads = primitive.quads;
    memset(&primitive, 0, sizeof(primitive));
    primitive.observer = observer;
    primitive.flushes = flushes;
    primitive.quads = quads;
}

void primitive_RefreshDevice(void) { primitive.device = d3d_GetData()->device; }
void primitive_SetDevice(IDirect3DDevice8* device) { primitive.device = device; }
void primitive_SetDrawObserver(PrimitiveDrawObserver observer) { primitive.observer = observer; }

// Direct3D 8 refuses to reset a device while buffers in the default pool exist, so all five go
// here. The null pointers let a second call pass and make drawing skip its uploads in the
// meantime.
void primitive_ReleaseDeviceObjects(void) {
    if (primitive.stripVB) primitive.stripVB->Release();
    if (primitive.sharedIB) primitive.sharedIB->Release();
    if (primitive.batchVB) primitive.batchVB->Release();
    if (primitive.translucentVB) primitive.translucentVB->Release();
    if (primitive.translucentIB) primitive.translucentIB->Release();
    primitive.stripVB = primitive.batchVB = primitive.translucentVB = nullptr;
    primitive.sharedIB = primitive.translucentIB = nullptr;
}

void primitive_RestoreDeviceObjects(void) {
    primitive.vertexCounter = 0;
    // Without a device the buffers stay null. The layer still gathers geometry and tells the
    // observer about it.
    if (!d3d_GetData()->device) return;
    auto vb = [](IDirect3DVertexBuffer8** out) {
        *out = d3d_CreateVertexBuffer(PRIMITIVE_VERTEX_BYTES, kBatchUsage, 0, D3DPOOL_DEFAULT);
        if (!*out) REPORT(ERROR_LEVEL_ERROR, "%s", text_GetText(kTextVertexBufferFailed));
    };
    auto ib = [](IDirect3DIndexBuffer8** out) {
        *out = d3d_CreateIndexBuffer(PRIMITIVE_INDEX_BUFFER_BYTES, kBatchUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT);
        if (!*out) REPORT(ERROR_LEVEL_ERROR, "%s", text_GetText(kTextIndexBufferFailed));
    };
    vb(&primitive.stripVB);
    ib(&primitive.sharedIB);
    vb(&primitive.batchVB);
    vb(&primitive.translucentVB);
    ib(&primitive.translucentIB);
}

/*
==================
Material selection
==================
*/
void primitive_SetMaterial(Material* material, uint32_t primitiveType) {
    // Selecting a material that already has a pending batch resumes that batch, so geometry is
    // grouped by material and not drawn in call order. The resumed batch keeps the primitive type
    // it was started with, and primitiveType counts only for a new one. A null material deselects;
    // a held material ignores the call.
    if (primitive.hold || !primitive.initialised) return;
    if (primitive.current && primitive.current->material == material && material) return;
    if (!material) {
        primitive.current = nullptr;
        return;
    }
    int at;
    if (PendingFind(material, &at)) {
        primitive.current = primitive.pending[at].batch;
        return;
    }
    primitive.current = primitive_GetPrimitiveData(material, primitiveType);
}

PrimitiveData* primitive_GetPrimitiveData(Material* material, uint32_t primitiveType) {
    if (!material || !primitive.initialised) return nullptr;
    primitive.inUse++;
    // With no record left everything pending is drawn and the count starts over. This batch then
    // takes record 0, the next one record 1.
    if (primitive.inUse >= PRIMITIVE_MAX_BATCHES) {
        primitive_Flush();
        primitive.inUse = 0;
    }
    // StartBatch makes the new batch current. The previous selection is put back, because this
    // function only hands out a batch; primitive_SetMaterial is the one that selects it.
    PrimitiveData* saved = primitive.current;
    PrimitiveData* batch = StartBatch(primitive.inUse, material, primitiveType);
    primitive.current = saved;
    return batch;
}

// Overwrites the record without releasing an earlier material, so it must be a fresh record or one
// that EmptyPending has cleared. The layout comes from stream 0 of the material's first pass, and
// the reference taken here is given back by EmptyPending.
void primitive_InitPrimitive(PrimitiveData* record, Material* material, uint32_t primitiveType) {
    record->indexBegin = record->indexWrite = AlignUp<uint16_t>(record->scratch, 8);
    // -1 marks a batch without geometry; the first emit puts its vertex number here.
    record->firstVertex = -1;
    record->vertexSpan = 0;
    record->indexCount = 0;
    record->indexSize = 2;
    record->reserved = 0;
    record->primitiveType = primitiveType;
    record->streamCount = material_GetPassStreamCount(material, 0);
    record->stride = material_GetPassStreamStride(material, 0, 0);
    AddRef(material);
    record->material = material;
}

const PrimitiveData* primitive_GetCurrent(void) { return primitive.current; }
int primitive_GetBatchCount(void) { return primitive.drawCount; }
// Subtracting from the pool's start gives the record number; null, or a layer without a pool,
// gives -1.
int primitive_GetBatchIndex(const PrimitiveData* record) {
    return record && primitive.pool ? (int)(record - primitive.pool) : -1;
}
void primitive_HoldMaterial(void) { primitive.hold = 1; }
// Answers the previous setting, so a caller can restore it and nested holds do not end each other.
int primitive_BatchHold(int hold) {
    int previous = primitive.batchHold;
    primitive.batchHold = hold ? 1 : 0;
    return previous;
}
int primitive_GetBatchHold(void) { return primitive.batchHold; }

// Calls nest. While at least one is open, primitive_DrawColorQuad2D leaves its quads in the batch
// instead of flushing after each.
void primitive_Begin2D(void) { primitive.depth2D++; }

// Only counts down: quads gathered meanwhile stay pending until the next flush. A surplus call is
// reported and ignored, since a negative depth would swallow a later primitive_Begin2D.
void primitive_End2D(void) {
    if (primitive.depth2D <= 0) {
        REPORT(ERROR_LEVEL_WARNING, "primitive_End2D(): no 2D drawing to end");
        return;
    }
    primitive.depth2D--;
}

int primitive_Is2D(void) { return primitive.depth2D > 0 ? 1 : 0; }
void primitive_ReleaseMaterialHold(void) { primitive.hold = 0; }

// Negative when existing is to be drawn first, 0 for equal priorities, positive when added comes
// first.
int primitive_CompareTranslucent(const PrimitiveData* existing, const PrimitiveData* added) {
    return FirstPassPriority(existing->material) - FirstPassPriority(added->material);
}

/*
==================
primitive_EmitIndexedPrimitive
==================
*/
namespace {
// The room of vertexCount vertices in the current batch, its indices
// appended; null when the geometry cannot be emitted (reported once).
uint8_t* EmitIndexed(bool haveSource, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
    // Shared by the copying and the in-place emit. Everything that could refuse the geometry is
    // settled before the batch changes; then vertices are reserved in the staging buffer and
    // indices go into the batch's own scratch. Nothing reaches the device before a flush.
    if (!HaveMaterial()) {
        WarnNoMaterial();
        return nullptr;
    }
    PrimitiveData* batch = primitive.current;
    // The product is 64 bits wide, as a large vertex count would wrap in 32 and pass the limit.
    uint64_t vertexBytes = (uint64_t)batch->stride * vertexCount;
    // Geometry that no batch could hold, or that has no vertex size to place it
    // by, would overrun a buffer however often we flushed.
    if (!batch->stride || batch->streamCount != 1 || vertexBytes > PRIMITIVE_VERTEX_BYTES ||
        2ull * indexCount > PRIMITIVE_BATCH_INDEX_BYTES || !haveSource || (indexCount && !indices)) {
        ReportOnce(&primitive.reportedBatchOverflow, "Primitive geometry larger than a batch was not drawn");
        return nullptr;
    }
    Material* material = batch->material;
    AddRef(material);
    // The same sum as in AppendIndices, made in advance: after a flush there is enough room, so
    // the result of that call need not be looked at.
    uint32_t used = (uint32_t)((uint8_t*)batch->indexWrite - (uint8_t*)batch->indexBegin);
    bool join = batch->primitiveType == PRIMITIVE_TRIANGLESTRIP && used > 0;
    uint32_t needed = 2 * indexCount + (join ? kJoinBytes : 0);
    bool indicesFit = used <= PRIMITIVE_BATCH_INDEX_BYTES && PRIMITIVE_BATCH_INDEX_BYTES - used >= needed;
    // A different vertex size forces a flush as much as a full buffer does, because staged
    // vertices are numbered in units of one size.
    bool verticesFit = PRIMITIVE_VERTEX_BYTES - primitive.stagingUsed >= vertexBytes &&
                       (primitive.stagedStride == 0 || primitive.stagedStride == batch->stride);
    if (!indicesFit || !verticesFit) {
        FlushAndRestart();
        batch = primitive.current;
    }
    if (batch->firstVertex == -1) batch->firstVertex = (int32_t)primitive.vertexCounter;
    // Points into the staging buffer, whose contents go to the device at the next flush; the bytes
    // have to be written before that.
    uint8_t* room = primitive.staging + primitive.stagingUsed;
    primitive.stagingUsed += (uint32_t)vertexBytes;
    primitive.stagedStride = batch->stride;
    primitive.stagedStreams = 1;
    // If the batch began at vertex 100 and 112 are staged by now, delta is 12 and the caller's
    // index 0 becomes 12. vertexCounter may move on only after this, since the shift is taken from
    // it.
    AppendIndices(indices, indexCount, vertexCount, (uint16_t)(primitive.vertexCounter - (uint32_t)batch->firstVertex));
    // Runs from the batch's first vertex to the end of the new ones, including vertices other
    // batches staged in between: with the numbers above and 4 new vertices, 12 + 4 = 16.
    batch->vertexSpan = primitive.vertexCounter - (uint32_t)batch->firstVertex + vertexCount;
    primitive.vertexCounter += vertexCount;
    material_Release(material);
    return room;
}
}  // namespace

void primitive_EmitIndexedPrimitive(const void* const* sources, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t indexCount) {
    bool haveSource = sources && sources[0];
    // The stride is read after the call, because a flush inside it may have replaced the current
    // record; the material is the same.
    if (uint8_t* room = EmitIndexed(haveSource, vertexCount, indices, indexCount))
        memcpy(room, sources[0], (size_t)primitive.current->stride * vertexCount);
}

// For callers that produce vertices directly. They must fill stride times vertexCount bytes before
// the next flush, and null means there is nothing to write to.
void* primitive_EmitIndexedInPlace(uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount) {
    return EmitIndexed(true, vertexCount, indices, indexCount);
}

// Adds indices without staging vertices. They are stored with no shift, so they must already count
// from the batch's first vertex. 8 means they did not fit; 0 is also the answer without a
// material.
int primitive_AppendIndices(const uint16_t* indices, uint32_t indexCount, uint32_t vertexCount) {
    if (!HaveMaterial()) {
        WarnNoMaterial();
        return 0;
    }
    return AppendIndices(indices, indexCount, vertexCount, 0);
}

// The Emit calls lay a vertex down piece by piece in the drawing scratch, so their order makes up
// the vertex format. A piece that no longer fits is left out without a report. The two unnamed
// arguments are ignored.
void primitive_EmitPosition(float x, float y, float z, float w, int, int) {
    if (!primitive.scratch || primitive.scratchWrite + 16 > primitive.scratch + PRIMITIVE_VERTEX_BYTES) return;
    float v[4] = {x, y, z, w};
    memcpy(primitive.scratchWrite, v, 16);
    primitive.scratchWrite += 16;
}

void primitive_EmitColor(uint32_t colour, int, int) {
    if (!primitive.scratch || primitive.scratchWrite + 4 > primitive.scratch + PRIMITIVE_VERTEX_BYTES) return;
    memcpy(primitive.scratchWrite, &colour, 4);
    primitive.scratchWrite += 4;
}

void primitive_EmitTexCoord(float u, float v, int, int) {
    if (!primitive.scratch || primitive.scratchWrite + 8 > primitive.scratch + PRIMITIVE_VERTEX_BYTES) return;
    float t[2] = {u, v};
    memcpy(primitive.scratchWrite, t, 8);
    primitive.scratchWrite += 8;
}

void primitive_EmitIndex(uint16_t index) {
    if (!primitive.scratchIndex ||
        (uint8_t*)(primitive.scratchIndexWrite + 1) > (uint8_t*)primitive.scratchIndex + PRIMITIVE_BATCH_INDEX_BYTES)
        return;
    *primitive.scratchIndexWrite++ = index;
}

// Has to be called before a shape is written: primitive_EmitScratch hands the scratch on but does
// not rewind it.
void primitive_ResetScratch(void) {
    primitive.scratchWrite = primitive.scratch;
    primitive.scratchIndexWrite = primitive.scratchIndex;
}

int primitive_EmitScratch(void) {
    if (!HaveMaterial() || !primitive.current->stride) return -1;
    // The count follows from the bytes written: four screen vertices of 28 bytes are 112 bytes,
    // and 112 / 28 = 4. A last vertex that is not complete falls away in the division.
    uint32_t vertexCount = (uint32_t)(primitive.scratchWrite - primitive.scratch) / primitive.current->stride;
    uint32_t indexCount = (uint32_t)(primitive.scratchIndexWrite - primitive.scratchIndex);
    if (!vertexCount || !indexCount) return -1;
    const void* sources[1] = {primitive.scratch};
    primitive_EmitIndexedPrimitive(sources, vertexCount, primitive.scratchIndex, indexCount);
    // 0 says the geometry was handed on; the emit may still have refused and reported it.
    return 0;
}

/*
==================
Direct writing
==================
*/
void primitive_LockVertexBuffer(uint32_t vertexCount, uint32_t streamCount, const uint32_t* strides,
                                PrimitiveVertexLock* lock) {
    // Reserves staged vertices without tying them to a batch; the range from
    // primitive_UnlockVertexBuffer does that later in primitive_LockIndexBuffer. A refused request
    // leaves write[0] null.
    if (!primitive.initialised || !lock || !strides || streamCount != 1 ||
        (uint64_t)strides[0] * vertexCount > PRIMITIVE_VERTEX_BYTES) {
        if (lock) lock->write[0] = nullptr;
        ReportOnce(&primitive.reportedBatchOverflow, "Primitive geometry larger than a batch was not drawn");
        return;
    }
    if (primitive.stagedStreams && primitive.stagedStreams != streamCount) primitive_Flush();
    uint32_t bytes = strides[0] * vertexCount;
    // Flushes for a different vertex size or too little room. A flush also takes the material from
    // the current batch, so the material for the indices has to be selected after this call.
    if ((primitive.stagedStride && primitive.stagedStride != strides[0]) ||
        PRIMITIVE_VERTEX_BYTES - primitive.stagingUsed < bytes)
        primitive_Flush();
    lock->baseVertex = primitive.vertexCounter;
    lock->vertexCount = vertexCount;
    lock->streamCount = streamCount;
    lock->write[0] = primitive.staging + primitive.stagingUsed;
    primitive.stagingUsed += bytes;
    primitive.stagedStride = strides[0];
    primitive.stagedStreams = streamCount;
    primitive.vertexLockOpen = 1;
    primitive.vertexCounter += vertexCount;
}

void primitive_UnlockVertexBuffer(PrimitiveVertexLock* lock, PrimitiveVertexRange* range) {
    // Hands the reserved range on for the index lock that follows. The vertex bytes are already in
    // the staging buffer, so nothing is copied here.
    if (!primitive.vertexLockOpen) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "Primitive Error", "Vertex Buffer is not locked");
        return;
    }
    range->baseVertex = lock->baseVertex;
    range->vertexCount = lock->vertexCount;
    range->streamCount = lock->streamCount;
    primitive.vertexLockOpen = 0;
}

void primitive_LockIndexBuffer(uint32_t indexCount, const PrimitiveVertexRange* range, PrimitiveIndexLock* lock) {
    if (!lock) return;
    // Stays null on each refusal, and primitive_UnlockIndexBuffer then ignores the lock.
    lock->write = nullptr;
    // One index lock at a time. The size is held against a batch less a join, so that a fresh
    // batch can take whatever passes.
    if (primitive.indexLockOpen || 2 * indexCount >= PRIMITIVE_BATCH_INDEX_BYTES - kJoinBytes) return;
    if (!HaveMaterial()) {
        WarnNoMaterial();
        return;
    }
    PrimitiveData* batch = primitive.current;
    uint32_t used = (uint32_t)((uint8_t*)batch->indexWrite - (uint8_t*)batch->indexBegin);
    uint32_t allowance = batch->primitiveType == PRIMITIVE_TRIANGLESTRIP && used > 0 ? kJoinBytes : 0;
    if (PRIMITIVE_BATCH_INDEX_BYTES - used < 2 * indexCount + allowance) {
        FlushAndRestart();
        batch = primitive.current;
    }
    // Asked again instead of reusing allowance, since a restarted batch is empty and needs no
    // join.
    bool join = batch->primitiveType == PRIMITIVE_TRIANGLESTRIP && batch->indexCount > 0;
    lock->join = join;
    lock->indexCount = indexCount;
    lock->range = *range;
    lock->batch = batch;
    if (join) {
        // The first join index is known now. The slot after it is skipped and filled in on
        // unlocking, when the caller has written its first index.
        batch->indexWrite[0] = batch->indexWrite[-1];
        lock->write = batch->indexWrite + 2;
        // The room is counted as used at once, so the caller must write all indexCount indices
        // before the batch is drawn.
        batch->indexWrite += indexCount + 2;
        batch->indexCount += indexCount + 2;
    } else {
        lock->write = batch->indexWrite;
        batch->indexWrite += indexCount;
        batch->indexCount += indexCount;
    }
    if (batch->firstVertex == -1) batch->firstVertex = (int32_t)range->baseVertex;
    // From the batch's first vertex to the end of the range: a batch starting at 20 with a range
    // of 10 vertices at 40 spans 30.
    batch->vertexSpan = range->baseVertex + range->vertexCount - (uint32_t)batch->firstVertex;
    primitive.indexLockOpen = 1;
}

void primitive_UnlockIndexBuffer(PrimitiveIndexLock* lock) {
    if (!primitive.indexLockOpen || !lock || !lock->write) return;
    uint16_t* slot = lock->join ? lock->write - 1 : nullptr;
    // Copied before the shift, so the join index and the strip's first index get the same delta
    // and stay equal.
    if (slot) *slot = lock->write[0];
    // The caller numbers its indices from the start of its range. For a range at 40 in a batch
    // starting at 20 each is raised by 20.
    uint16_t delta = (uint16_t)(lock->range.baseVertex - (uint32_t)lock->batch->firstVertex);
    if (delta) {
        if (slot) *slot = (uint16_t)(*slot + delta);
        for (uint32_t i = 0; i < lock->indexCount; i++) lock->write[i] = (uint16_t)(lock->write[i] + delta);
    }
    primitive.indexLockOpen = 0;
}

/*
==================
primitive_Flush
==================
*/
void primitive_Flush(void) {
    // Counts the calls, including those made before initialising or with nothing pending.
    primitive.flushes++;
    if (!primitive.initialised) return;
    if (primitive.drawCount > 0) {
        IDirect3DDevice8* device = primitive.device;
        // All batches share one upload; each finds its vertices through its base vertex when it is
        // drawn.
        if (device && primitive.stagingUsed) CopyToDevice(primitive.batchVB, primitive.staging, primitive.stagingUsed);
        uint32_t maxStreams = MaxStreams();
        for (int i = 0; i < primitive.drawCount; i++) {
            PrimitiveData* batch = primitive.drawList[i];
            // A batch whose material was selected but never used draws nothing.
            if (!batch->indexCount) continue;
            if (device) {
                uint32_t n = batch->streamCount < maxStreams ? batch->streamCount : maxStreams;
                // Streams beyond the batch's own are unbound, so none left by earlier drawing is
                // read.
                for (uint32_t s = 0; s < maxStreams && s < 8; s++)
                    device->SetStreamSource(s, s < n ? primitive.batchVB : nullptr, s < n ? batch->stride : 0);
            }
            // Called without a device too, so that the observer still sees the batch.
            primitive_DrawPrimitiveData(batch, device);
        }
    }
    // The vertex numbering starts over together with the batches. A batch kept beyond this point
    // would refer to vertices that are gone, so they are emptied with it.
    primitive.stagingUsed = 0;
    primitive.stagedStreams = 0;
    primitive.stagedStride = 0;
    primitive.vertexCounter = 0;
    EmptyPending();
}

void primitive_DrawPrimitiveData(PrimitiveData* record, IDirect3DDevice8* device) {
    uint32_t type = record->primitiveType;
    if (type != PRIMITIVE_TRIANGLESTRIP && type != PRIMITIVE_TRIANGLELIST && type != PRIMITIVE_LINELIST) return;
    uint32_t count = PrimitiveCount(type, record->indexCount);
    // The observer is told before the device is checked, and receives pointers into the layer's
    // own memory, which the next batches overwrite.
    Notify({record, type, primitive.staging + (size_t)record->firstVertex * record->stride,
            record->vertexSpan * record->stride, record->stride, record->indexBegin, record->indexCount, count,
            record->firstVertex});
    // The one index buffer is refilled for each batch, which is why indices start at 0 in the draw
    // call below.
    if (!device || !count || !CopyToDevice(primitive.sharedIB, record->indexBegin, 2 * record->indexCount)) return;
    // The base vertex is what lets 16-bit indices, counted from the batch's first vertex, reach
    // any place in the staged vertices.
    device->SetIndices(primitive.sharedIB, (uint32_t)record->firstVertex);
    int passes = material_GetPassCount(record->material);
    for (int p = 0; p < passes; p++) {
        // The same geometry is drawn once per pass; a disabled pass, or one that cannot be
        // applied, is left out and the others still run.
        if (!material_IsPassEnabled(record->material, p)) continue;
        if (d3d_ApplyMaterialPass(record->material, p)) {
            device->DrawIndexedPrimitive((D3DPRIMITIVETYPE)type, 0, record->vertexSpan, 0, count);
            d3d_CountDrawCall();
        }
    }
}

// Forgets the batches undrawn and gives their material references back; a material must be
// selected again afterwards.
void primitive_DiscardPending(void) {
    if (primitive.initialised) EmptyPending();
}

/*
==================
primitive_RenderTranslucentPrimitive

Drawn at once with the current batch's material, back faces first, so that a
two-sided translucent surface blends its far side under its near side.
==================
*/
void primitive_RenderTranslucentPrimitive(const void* const* sources, uint32_t vertexCount, const uint16_t* indices,
                                          uint32_t indexCount) {
    if (!HaveMaterial()) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "primitive warning",
                       "primitive_RenderTranslucentPrimitive call but  PrimitiveData::prim is not valid");
        return;
    }
    // The current batch supplies only the material, stride and stream count. Nothing is added to
    // it and nothing is flushed, so this surface reaches the device ahead of the geometry still
    // pending. Indices are used as they are, counted from the first source vertex.
    PrimitiveData* batch = primitive.current;
    uint64_t bytes = (uint64_t)batch->stride * vertexCount;
    if (bytes > PRIMITIVE_VERTEX_BYTES || 2ull * indexCount > PRIMITIVE_INDEX_BUFFER_BYTES || !sources || !sources[0] ||
        !indices) {
        ReportOnce(&primitive.reportedBatchOverflow, "Primitive geometry larger than a batch was not drawn");
        return;
    }
    uint32_t count = indexCount / 3;
    Notify({batch, PRIMITIVE_TRIANGLELIST, (const uint8_t*)sources[0], (uint32_t)bytes, batch->stride, indices,
            indexCount, count, 0});
    IDirect3DDevice8* device = primitive.device;
    if (!device || !primitive.translucentVB || !primitive.translucentIB) return;
    uint8_t* target = nullptr;
    if (primitive.translucentVB->Lock(0, (uint32_t)bytes, &target, D3DLOCK_DISCARD) != D3D_OK || !target) return;
    memcpy(target, sources[0], (size_t)bytes);
    primitive.translucentVB->Unlock();
    device->SetStreamSource(0, primitive.translucentVB, batch->stride);
    // Starts at stream 1 at the lowest, as stream 0 was bound just above.
    for (uint32_t s = batch->streamCount ? batch->streamCount : 1; s < 8; s++) device->SetStreamSource(s, nullptr, 0);
    if (!CopyToDevice(primitive.translucentIB, indices, 2 * indexCount)) return;
    device->SetIndices(primitive.translucentIB, 0);
    // Only the first pass is used. It comes before the cull modes, since applying it may set one
    // of its own.
    if (material_GetPassCount(batch->material) > 0) d3d_ApplyMaterialPass(batch->material, 0);
    // The first draw leaves out counter-clockwise triangles and the second clockwise ones, so a
    // triangle appears in one of the two. The cull mode stays at clockwise afterwards.
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, count);
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, count);
    d3d_CountDrawCall();
    d3d_CountDrawCall();
}

/*
==================
Strip path
==================
*/
namespace {

// Forgets the geometry and a drop, but keeps the vertex format and the batching flags, so the next
// strip can follow without setting them again.
void StripRewind(void) {
    StripState& s = primitive.strip;
    s.vertexWrite = s.vertexBegin;
    s.indexWrite = s.indexBegin;
    s.vertexBytes = s.indexBytes = 0;
    s.triangles = s.indicesBefore = s.firstVertex = s.vertexCount = s.stripIndexCount = 0;
    s.joinSlot = nullptr;
    s.dropped = 0;
}

uint32_t StripVerticesWritten(void) { return (uint32_t)(primitive.strip.vertexWrite - primitive.strip.vertexBegin); }
uint32_t StripIndicesWritten(void) {
    return (uint32_t)((uint8_t*)primitive.strip.indexWrite - (uint8_t*)primitive.strip.indexBegin);
}

// The flag makes the rest of the strip's calls, such as primitive_EndVertices,
// primitive_BeginIndices and primitive_EndIndices, return early. It lasts until
// primitive_DrawStrip, the next primitive_BeginVertices or a rewind.
void StripDrop(void) {
    ReportOnce(&primitive.reportedStripOverflow, "A strip larger than the strip buffers was not drawn");
    primitive.strip.dropped = 1;
}

}  // namespace

// Needed before primitive_SetVertexFormat, which adds to what is there.
void primitive_ResetVertexFormat(void) {
    primitive.strip.format = 0;
    primitive.strip.vertexSize = 0;
}

// Collects the format code and the vertex size together: flags 0x09 from a clean start give code
// 0x42 and 12 + 4 = 16 bytes. Calling it twice with the same flags leaves the code alone but
// counts the size double.
void primitive_SetVertexFormat(uint8_t flags) {
    static const struct {
        uint8_t bit;
        uint32_t fvf, bytes;
    } kParts[] = {{0x01, 0x2, 12},  {0x02, 0x4, 16},   {0x04, 0x10, 12},    {0x08, 0x40, 4},
                  {0x10, 0x100, 8}, {0x20, 0x200, 16}, {0x40, 0x10100, 12}, {0x80, 0x20100, 16}};
    for (const auto& p : kParts) {
        if (!(flags & p.bit)) continue;
        primitive.strip.format |= p.fvf;
        primitive.strip.vertexSize += p.bytes;
    }
}

uint32_t primitive_GetVertexFormat(void) { return primitive.strip.format; }
uint32_t primitive_GetVertexSize(void) { return primitive.strip.vertexSize; }
// Replaces both values, so no reset is needed before it.
void primitive_SetVertexFormatCode(uint32_t fvf, uint32_t size) {
    primitive.strip.format = fvf;
    primitive.strip.vertexSize = size;
}

// A strip goes through primitive_BeginVertices, the writes, primitive_EndVertices,
// primitive_BeginIndices, the index writes, primitive_EndIndices and primitive_DrawStrip, after
// its vertex format is set. The returned pointer is for direct writing, followed by
// primitive_AdvanceVertices; the Push functions advance by themselves. Null means that the strip
// was refused.
uint8_t* primitive_BeginVertices(uint32_t count) {
    StripState& s = primitive.strip;
    if (!primitive.initialised) return nullptr;
    uint64_t bytes = (uint64_t)s.vertexSize * count;
    if (!s.batching) {
        s.vertexWrite = s.vertexBegin;
        s.dropped = 0;
        if (bytes > PRIMITIVE_VERTEX_BYTES) {
            StripReport(ERROR_LEVEL_ERROR, kTextVertexOverflow);
            StripDrop();
            return nullptr;
        }
        s.vertexBytes = (uint32_t)bytes;
        return s.vertexWrite;
    }
    s.dropped = 0;
    // A strip over the limit by itself is dropped; flushing the others would not make it fit.
    if (bytes > kStripBatchVertexLimit) {
        StripDrop();
        return nullptr;
    }
    // Draws the gathered strips and rewinds, so the counts below start from 0 again.
    if (s.vertexBytes + bytes > kStripBatchVertexLimit) primitive_FlushStripBatch();
    s.vertexBytes += (uint32_t)bytes;
    // Taken before the count grows: after a first strip of 10 vertices the second starts at 10.
    s.firstVertex = s.vertexCount;
    s.vertexCount += count;
    return s.vertexWrite;
}

// For callers that wrote through the pointer themselves. The step is cut at the end of the buffer,
// so the pointer cannot leave it.
void primitive_AdvanceVertices(uint32_t bytes) {
    StripState& s = primitive.strip;
    if (!s.vertexBegin || s.dropped) return;
    uint32_t room = PRIMITIVE_VERTEX_BYTES - StripVerticesWritten();
    s.vertexWrite += bytes < room ? bytes : room;
}

void primitive_EndVertices(void) {
    StripState& s = primitive.strip;
    if (!primitive.initialised || s.dropped) return;
    // Gathered strips are uploaded together by primitive_FlushStripBatch, so nothing is copied
    // here.
    if (s.batching) {
        s.stripIndexCount = 0;
        return;
    }
    // A mismatch is only a warning. The announced number of bytes is uploaded, whatever was
    // written.
    if (StripVerticesWritten() != s.vertexBytes) StripReport(ERROR_LEVEL_WARNING, kTextCountMismatch);
    if (primitive.device) CopyToDevice(primitive.stripVB, s.vertexBegin, s.vertexBytes);
}

// Depends on primitive_BeginVertices, which starts the strip and settles whether it is dropped. In
// a batch the returned pointer lies behind the join, so the caller writes its own indices only.
uint16_t* primitive_BeginIndices(uint32_t count) {
    StripState& s = primitive.strip;
    if (!primitive.initialised || s.dropped) return nullptr;
    uint64_t bytes = 2ull * count;
    if (!s.batching) {
        s.indexWrite = s.indexBegin;
        if (bytes > PRIMITIVE_INDEX_BUFFER_BYTES) {
            StripDrop();
            return nullptr;
        }
        s.indexBytes = (uint32_t)bytes;
        return s.indexWrite;
    }
    bool join = s.indexBytes > 0;
    if (s.indexBytes + bytes + (join ? kJoinBytes : 0) >= kStripBatchIndexLimit) {
        // The gathered strips are drawn first, but this strip's vertices are
        // already among them: it is dropped rather than drawn without indices.
        StripReport(ERROR_LEVEL_ERROR, kTextIndexOverflow);
        StripDrop();
        return nullptr;
    }
    s.stripIndexCount = count;
    if (join) {
        // The previous strip's last index is repeated here; the new strip's first one is put in by
        // primitive_EndIndices once it has been written.
        s.indexWrite[0] = s.indexWrite[-1];
        s.joinSlot = s.indexWrite + 1;
        s.indexWrite += 2;
        // Two quads of 4 indices joined by 2 make 10 indices and so 8 triangles: 2 and 2 that
        // show, and 4 in the join without area.
        s.triangles += 4;
        s.indexBytes += kJoinBytes;
    }
    s.indexBytes += (uint32_t)bytes;
    return s.indexWrite;
}

// Counts indices where primitive_AdvanceVertices counts bytes; it is cut at the end of the buffer
// in the same way.
void primitive_AdvanceIndices(uint32_t count) {
    StripState& s = primitive.strip;
    if (!s.indexBegin || s.dropped) return;
    uint32_t room = (PRIMITIVE_INDEX_BUFFER_BYTES - StripIndicesWritten()) / 2;
    s.indexWrite += count < room ? count : room;
}

void primitive_PushStripIndex(uint16_t index) {
    StripState& s = primitive.strip;
    if (!s.indexBegin || s.dropped || StripIndicesWritten() + 2 > PRIMITIVE_INDEX_BUFFER_BYTES) return;
    *s.indexWrite++ = index;
}

// To be added to each index of the current strip. Outside a batch a strip's vertices start the
// buffer, so it is 0.
uint32_t primitive_GetStripFirstVertex(void) { return primitive.strip.batching ? primitive.strip.firstVertex : 0; }

void primitive_EndIndices(void) {
    StripState& s = primitive.strip;
    if (!primitive.initialised || s.dropped) return;
    if (!s.batching) {
        if (StripIndicesWritten() != s.indexBytes) StripReport(ERROR_LEVEL_WARNING, kTextCountMismatch);
        if (primitive.device) CopyToDevice(primitive.sharedIB, s.indexBegin, s.indexBytes);
        return;
    }
    if (s.joinSlot) {
        // Counting back from the write position finds the strip's first index. If fewer indices
        // were written than announced, that place is not behind the join slot, and the slot is
        // then left alone.
        uint16_t* first = s.indexWrite - s.stripIndexCount;
        if (first > s.joinSlot && first < s.indexWrite) *s.joinSlot = *first;
        s.joinSlot = nullptr;
    }
    s.indicesBefore = StripIndicesWritten() / 2;
}

// Ends a strip. In a batch it only adds the strip's triangles to the total; outside one it draws
// at once from the uploaded vertices in their order, without using the indices, and rewinds.
void primitive_DrawStrip(int flag, uint32_t triangleCount) {
    StripState& s = primitive.strip;
    if (!primitive.initialised) return;
    if (s.batching) {
        if (s.dropped) {
            // Vertices of a dropped strip stay gathered but nothing refers to them.
            s.dropped = 0;
            return;
        }
        s.triangles += triangleCount;
        return;
    }
    if (!s.dropped) {
        Notify({nullptr, PRIMITIVE_TRIANGLESTRIP, s.vertexBegin, s.vertexBytes, s.vertexSize, nullptr, 0, triangleCount,
                0});
        IDirect3DDevice8* device = primitive.device;
        // Needs a device, a format code and triangles; the observer has been told in any case.
        if (device && s.format && triangleCount) {
            d3d_SetVertexShader(s.format, 1);
            device->SetStreamSource(0, primitive.stripVB, s.vertexSize);
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, triangleCount);
            d3d_CountDrawCall();
        }
    }
    (void)flag;
    StripRewind();
}

void primitive_StartBatch(void) {
    StripState& s = primitive.strip;
    // The warning does not stop the call: the rewind below drops what was gathered so far and a
    // new batch begins.
    if (s.batchStarted) REPORT(ERROR_LEVEL_WARNING, "primitive_StartBatch() called without end");
    s.batching = 1;
    StripRewind();
    s.batchStarted = 1;
}

// Draws the gathered strips as one. Format and vertex size are read only here, so they must stay
// the same for all strips of a batch. Without a device the strips are still reported to the
// observer and forgotten.
void primitive_FlushStripBatch(void) {
    StripState& s = primitive.strip;
    if (!s.vertexBytes) return;
    if (StripVerticesWritten() != s.vertexBytes) StripReport(ERROR_LEVEL_WARNING, kTextCountMismatch);
    uint32_t indexCount = StripIndicesWritten() / 2;
    Notify({nullptr, PRIMITIVE_TRIANGLESTRIP, s.vertexBegin, s.vertexBytes, s.vertexSize, s.indexBegin, indexCount,
            s.triangles, 0});
    IDirect3DDevice8* device = primitive.device;
    if (device && s.vertexSize && indexCount) {
        CopyToDevice(primitive.stripVB, s.vertexBegin, s.vertexBytes);
        // No draw without its indices; those left in the shared buffer belong to other geometry.
        if (CopyToDevice(primitive.sharedIB, s.indexBegin, 2 * indexCount)) {
            if (primitive.initialised && s.format) d3d_SetVertexShader(s.format, 1);
            device->SetStreamSource(0, primitive.stripVB, s.vertexSize);
            device->SetIndices(primitive.sharedIB, 0);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, s.vertexBytes / s.vertexSize, 0, s.triangles);
            d3d_CountDrawCall();
        }
    }
    StripRewind();
}

void primitive_EndBatch(void) {
    StripState& s = primitive.strip;
    if (!s.batchStarted) REPORT(ERROR_LEVEL_WARNING, "primitive_EndBatch() called without start");
    if (s.batching) {
        // Flushed while the batch is still open; only then does the strip path go back to drawing
        // each strip at once.
        primitive_FlushStripBatch();
        s.batching = 0;
        s.vertexBytes = 0;
        s.triangles = 0;
    }
    s.batchStarted = 0;
}

// The Push functions write the strip vertices piece by piece, so the call order has to match the
// vertex format set before. A piece that does not fit is left out whole.
void primitive_PushOldScratchPair(float a, float b) {
    StripState& s = primitive.strip;
    if (!s.vertexBegin || StripVerticesWritten() + 8 > PRIMITIVE_VERTEX_BYTES) return;
    float pair[2] = {a, b};
    memcpy(s.vertexWrite, pair, 8);
    s.vertexWrite += 8;
}

void primitive_PushOldScratchPosition(float x, float y, float z, float w) {
    StripState& s = primitive.strip;
    if (!s.vertexBegin || StripVerticesWritten() + 16 > PRIMITIVE_VERTEX_BYTES) return;
    float v[4] = {x, y, z, w};
    memcpy(s.vertexWrite, v, 16);
    s.vertexWrite += 16;
}

void primitive_PushOldScratchWord(uint32_t word) {
    StripState& s = primitive.strip;
    if (!s.vertexBegin || StripVerticesWritten() + 4 > PRIMITIVE_VERTEX_BYTES) return;
    memcpy(s.vertexWrite, &word, 4);
    s.vertexWrite += 4;
}

/*
==================
Drawing operations
==================
*/
namespace {

// Lets through plain 2D textures only, so the other helpers can ask for the surface description of
// level 0.
bool IsTexture(const TmTexture* t) { return t && t->texture && t->resourceKind == D3DRTYPE_TEXTURE; }

// The share of the surface the image covers, as a surface may be larger than its image: 100 pixels
// on a surface 128 wide give 0.78125. Without a description both factors are 1.
void SurfaceScale(const TmTexture* t, float* su, float* sv) {
    D3DSURFACE_DESC desc = {};
    *su = *sv = 1.0f;
    if (tmtexture_GetLevelDesc(t->texture, 0, &desc) && desc.Width && desc.Height) {
        *su = (float)t->width / (float)desc.Width;
        *sv = (float)t->height / (float)desc.Height;
    }
}

// (a0, b0)-(a1, b1) of the image's own 0..1 space into the record's
// rectangle of its surface; 0 and 1 take the record's edges exactly.
void MapCoordinates(const TmTexture* t, float a0, float b0, float a1, float b1, float* uv) {
    // With umin 0 and a scale of 0.78125, a1 = 0.5 lands at 0.390625. The edges are taken from the
    // record rather than computed, so rounding cannot move them.
    float su, sv;
    SurfaceScale(t, &su, &sv);
    uv[0] = a0 == 0.0f ? t->umin : t->umin + su * a0;
    uv[1] = b0 == 0.0f ? t->vmin : t->vmin + sv * b0;
    uv[2] = a1 == 1.0f ? t->umax : t->umin + su * a1;
    uv[3] = b1 == 1.0f ? t->vmax : t->vmin + sv * b1;
}

// The operation's own material becomes current, unless the hold is on.
bool SelectOwn(int which) {
    Material* m = primitive.materials[which];
    if (!m) return false;
    if (!primitive.hold) primitive_SetMaterial(m, PRIMITIVE_TRIANGLESTRIP);
    return true;
}

// The material must exist; callers test for null first.
bool HasFirstPass(int which) { return material_GetPassCount(primitive.materials[which]) > 0; }

// Position 16, colour 4 and coordinates 8 bytes, in this order, make the 28 bytes of kFVF2D. The
// last two position values, z and the reciprocal w, are 1.
void EmitVertex2D(float x, float y, uint32_t colour, float u, float v) {
    primitive_EmitPosition(x, y, 1.0f, 1.0f);
    primitive_EmitColor(colour);
    primitive_EmitTexCoord(u, v);
}

void EmitQuadIndices(uint16_t first) {
    for (uint16_t i = 0; i < 4; i++) primitive_EmitIndex((uint16_t)(first + i));
}

// Four corners (top-left, bottom-left, top-right, bottom-right) into the
// current batch.
void EmitQuad2D(const float* xs, const float* ys, const uint32_t* colours, const float* us, const float* vs) {
    // In strip order the four corners make the triangles top-left, bottom-left, top-right and
    // bottom-left, top-right, bottom-right. The indices start at 0; the emit shifts them to the
    // quad's place in the batch.
    primitive_ResetScratch();
    for (int i = 0; i < 4; i++) EmitVertex2D(xs[i], ys[i], colours[i], us[i], vs[i]);
    EmitQuadIndices(0);
    primitive_EmitScratch();
}

void EmitVertex3D(const float* p, uint32_t colour) {
    // A world vertex is x, y, z, colour: the position's w slot carries the colour.
    float w;
    // The colour's bits are copied, not converted: turning the number into a float would change
    // them. The result is the 16-byte vertex of kFVF3D.
    memcpy(&w, &colour, 4);
    primitive_EmitPosition(p[0], p[1], p[2], w);
}

// Selects no material, so the quad goes to the batch that is current and the caller has to choose
// one first. The half-pixel shift turns x = 10, w = 64 into 9.5 to 73.5.
void TexturedRect(float x, float y, float w, float h, uint32_t colour, float u0, float v0, float u1, float v1) {
    float xs[4] = {x - 0.5f, x - 0.5f, x + w - 0.5f, x + w - 0.5f};
    float ys[4] = {y - 0.5f, y + h - 0.5f, y - 0.5f, y + h - 0.5f};
    uint32_t cs[4] = {colour, colour, colour, colour};
    float us[4] = {u0, u0, u1, u1};
    float vs[4] = {v0, v1, v0, v1};
    EmitQuad2D(xs, ys, cs, us, vs);
}

}  // namespace

void primitive_DrawColorQuad2D(float x, float y, float w, float h, uint32_t colour) {
    if (!SelectOwn(PRIMITIVE_MAT_QUADCOLOR)) return;
    float xs[4] = {x, x, x + w, x + w};
    float ys[4] = {y, y + h, y, y + h};
    uint32_t cs[4] = {colour, colour, colour, colour};
    float us[4] = {0, 0, 1, 1};
    float vs[4] = {0, 1, 0, 1};
    EmitQuad2D(xs, ys, cs, us, vs);
    // Drawn at once by default; inside primitive_Begin2D or with the batch hold on it waits, so
    // that many quads share one draw call.
    if (!primitive.depth2D && !primitive.batchHold) primitive_Flush();
}

// Colours go top-left, bottom-left, top-right, bottom-right. The quad is not flushed here and
// stays pending.
void primitive_DrawCornerGradientQuad2D(float x0, float y0, float x1, float y1, uint32_t c0, uint32_t c1, uint32_t c2,
                                        uint32_t c3) {
    if (!SelectOwn(PRIMITIVE_MAT_QUADCOLOR)) return;
    float xs[4] = {x0, x0, x1, x1};
    float ys[4] = {y0, y1, y0, y1};
    uint32_t cs[4] = {c0, c1, c2, c3};
    float zero[4] = {};
    EmitQuad2D(xs, ys, cs, zero, zero);
}

void primitive_DrawLine2D(float x0, float y0, float x1, float y1, uint32_t colour0, uint32_t colour1, float width) {
    if (!primitive.materials[PRIMITIVE_MAT_QUADCOLOR] || !HasFirstPass(PRIMITIVE_MAT_QUADCOLOR)) return;
    SelectOwn(PRIMITIVE_MAT_QUADCOLOR);
    float dx = x1 - x0, dy = y1 - y0;
    // The line becomes a quad, widened by half the width to each side along the normal. From (0,
    // 0) to (10, 0) with width 2 the normal is (0, -1) and the corners are (0, 1), (0, -1), (10,
    // 1), (10, -1).
    float length = sqrtf(dx * dx + dy * dy);
    float nx = 0.0f, ny = 0.0f;
    // Points closer than this have no usable direction; the normal stays 0 and the quad has no
    // area, which avoids a division by zero.
    if (fabsf(length) >= 0.00001f) {
        nx = dy / length;
        ny = -dx / length;
    }
    float half = width * 0.5f;
    float ox = half * nx, oy = half * ny;
    float xs[4] = {x0 - ox, x0 + ox, x1 - ox, x1 + ox};
    float ys[4] = {y0 - oy, y0 + oy, y1 - oy, y1 + oy};
    uint32_t cs[4] = {colour0, colour0, colour1, colour1};
    float zero[4] = {};
    EmitQuad2D(xs, ys, cs, zero, zero);
}

// Each side is a line of its own centred on the rectangle's edge, so half the width lies outside
// it.
void primitive_DrawRect2D(float x0, float y0, float x1, float y1, uint32_t colour, float width) {
    primitive_DrawLine2D(x0, y0, x1, y0, colour, colour, width);
    primitive_DrawLine2D(x1, y0, x1, y1, colour, colour, width);
    primitive_DrawLine2D(x1, y1, x0, y1, colour, colour, width);
    primitive_DrawLine2D(x0, y1, x0, y0, colour, colour, width);
}

void primitive_DrawClippedLine2D(float x0, float y0, float x1, float y1, uint32_t colour0, uint32_t colour1,
                                 float width, float minX, float maxX, float minY, float maxY) {
    float dx = x1 - x0, dy = y1 - y0;
    // New points are computed from the original ends in this copy, not from the already clipped
    // ones, so both steps stay on the original line.
    float in[2][2] = {{x0, y0}, {x1, y1}};
    float out[2][2] = {{x0, y0}, {x1, y1}};
    if (fabsf(dx) > 0.0f) {
        float slope = dy / dx;
        for (int e = 0; e < 2; e++) {
            // On a line from (0, 0) to (10, 10) with minX 2, the first end moves to x = 2, y = 0 +
            // (2 - 0) * 1 = 2.
            if (out[e][0] < minX) {
                out[e][0] = minX;
                out[e][1] = in[e][1] + (minX - in[e][0]) * slope;
            }
            if (out[e][0] > maxX) {
                out[e][0] = maxX;
                out[e][1] = in[e][1] + (maxX - in[e][0]) * slope;
            }
        }
    }
    // Runs after the x step and may move an end again, with x recomputed from the original line.
    // The colours are not adjusted: each stays with its end, wherever that was moved to.
    if (fabsf(dy) > 0.0f) {
        float inverse = 1.0f / (dy / dx);
        if (dx == 0.0f) inverse = 0.0f;  // a vertical line keeps its x
        for (int e = 0; e < 2; e++) {
            if (out[e][1] < minY) {
                out[e][1] = minY;
                out[e][0] = in[e][0] + (minY - in[e][1]) * inverse;
            }
            if (out[e][1] > maxY) {
                out[e][1] = maxY;
                out[e][0] = in[e][0] + (maxY - in[e][1]) * inverse;
            }
        }
    }
    primitive_DrawLine2D(out[0][0], out[0][1], out[1][0], out[1][1], colour0, colour1, width);
}

// Frames lie below one another in the image, at equal heights. The quad goes to the current batch,
// so a material has to be selected first.
void primitive_DrawTextureFrame(float x, float y, float w, float h, const TmTexture* texture, uint32_t colour,
                                int frame, int frameCount) {
    if (!IsTexture(texture)) return;
    float vTop = texture->vmin, vBottom = texture->vmax;
    if (frameCount >= 2) {
        D3DSURFACE_DESC desc = {};
        float surfaceHeight = tmtexture_GetLevelDesc(texture->texture, 0, &desc) && desc.Height
                                  ? (float)desc.Height
                                  : (float)texture->height;
        // One frame's height in surface coordinates: 128 pixels in 4 frames on a surface 128 high
        // give 0.25, so frame 2 with vmin 0 runs from 0.5 to 0.75.
        float t = (float)texture->height / (float)frameCount / surfaceHeight;
        vTop = texture->vmin + t * (float)frame;
        vBottom = vTop + t;
    }
    TexturedRect(x, y, w, h, colour, texture->umin, vTop, texture->umax, vBottom);
}

// The coordinates are those of the image, 0 to 1 across it, and are mapped to its place on the
// surface; primitive_DrawQuadUV takes surface coordinates as they are.
void primitive_DrawTextureUV(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                             const TmTexture* texture, uint32_t colour) {
    if (!IsTexture(texture)) return;
    float uv[4];
    MapCoordinates(texture, a0, b0, a1, b1, uv);
    TexturedRect(x, y, w, h, colour, uv[0], uv[1], uv[2], uv[3]);
}

void primitive_DrawQuadUV(float x, float y, float w, float h, uint32_t colour, float uLeft, float vTop, float uRight,
                          float vBottom) {
    TexturedRect(x, y, w, h, colour, uLeft, vTop, uRight, vBottom);
}

// Each tile gets four vertices of its own, since the image may fill only part of its surface and
// the coordinates then cannot run on past its edge. Tiles at the right and bottom are cut to the
// rectangle. A texture without width or height is refused, as the loops would never advance.
void primitive_DrawTextureTiled(float x, float y, float w, float h, const TmTexture* texture, uint32_t colour) {
    if (!IsTexture(texture) || texture->width <= 0 || texture->height <= 0) return;
    float tileW = (float)texture->width, tileH = (float)texture->height;
    float su = texture->umax - texture->umin, sv = texture->vmax - texture->vmin;
    primitive_ResetScratch();
    uint16_t n = 0;
    // Vertices beyond the drawing scratch or 16-bit indices would be lost:
    // such a fill stops at the last whole tile that fits.
    const uint32_t maxTiles = (PRIMITIVE_BATCH_INDEX_BYTES / 2 - 2) / 6;
    // The tile limit counts 6 indices a tile, 4 for the quad and 2 for a row join, which is the
    // worst case of one tile to a row.
    uint32_t tiles = 0;
    for (float top = y; top < y + h && tiles < maxTiles; top += tileH) {
        float bottom = top + tileH, vBottom = texture->vmax;
        if (bottom > y + h) {
            // The last row shows only the part that fits: with 64-pixel tiles and a height of 100
            // the second row would end at 128, 28 too far, so it uses 36 / 64 = 0.5625 of the
            // image's height.
            vBottom = texture->vmin + (tileH - (bottom - (y + h))) / tileH * sv;
            bottom = y + h;
        }
        // Joins the rows by repeating the last index of one and the first of the next. Within a
        // row no join is needed: a tile's right edge and its neighbour's left edge are the same
        // points, so the triangles between them have no area.
        if (n > 0) {
            primitive_EmitIndex((uint16_t)(n - 1));
            primitive_EmitIndex(n);
        }
        for (float left = x; left < x + w && tiles < maxTiles; left += tileW, tiles++) {
            float right = left + tileW, uRight = texture->umax;
            if (right > x + w) {
                uRight = texture->umin + (tileW - (right - (x + w))) / tileW * su;
                right = x + w;
            }
            EmitVertex2D(left - 0.5f, top - 0.5f, colour, texture->umin, texture->vmin);
            EmitVertex2D(left - 0.5f, bottom - 0.5f, colour, texture->umin, vBottom);
            EmitVertex2D(right - 0.5f, top - 0.5f, colour, uRight, texture->vmin);
            EmitVertex2D(right - 0.5f, bottom - 0.5f, colour, uRight, vBottom);
            EmitQuadIndices(n);
            n = (uint16_t)(n + 4);
        }
    }
    // An empty rectangle has written nothing, and there is nothing to emit.
    if (primitive.scratchWrite > primitive.scratch && primitive.scratchIndexWrite - primitive.scratchIndex > 0)
        primitive_EmitScratch();
}

void primitive_DrawThickLine3D(const float* start, uint32_t startColour, const float* end, uint32_t endColour,
                               float width, uint32_t ignored, int vertical) {
    (void)ignored;
    if (!primitive.materials[PRIMITIVE_MAT_SIMPLE] || !HasFirstPass(PRIMITIVE_MAT_SIMPLE)) return;
    SelectOwn(PRIMITIVE_MAT_SIMPLE);
    float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    // A direction at right angles to the line: in the xy plane by default, in the xz plane when
    // vertical is set. A line along x of length 10 with width 2 gives (0, -10, 0), scaled to the
    // offset (0, -1, 0).
    float side[3] = {d[1], -d[0], 0.0f};
    if (vertical) {
        side[0] = d[2];
        side[1] = 0.0f;
        side[2] = -d[0];
    }
    float length = sqrtf(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
    // A line along the axis that the chosen plane leaves out has no such direction; its offset
    // becomes 0 and the line has no width.
    float scale = length > 0.0f ? width * 0.5f / length : 0.0f;
    float o[3] = {side[0] * scale, side[1] * scale, side[2] * scale};
    float p[4][3] = {{start[0] + o[0], start[1] + o[1], start[2] + o[2]},
                     {start[0] - o[0], start[1] - o[1], start[2] - o[2]},
                     {end[0] + o[0], end[1] + o[1], end[2] + o[2]},
                     {end[0] - o[0], end[1] - o[1], end[2] - o[2]}};
    primitive_ResetScratch();
    EmitVertex3D(p[0], startColour);
    EmitVertex3D(p[1], startColour);
    EmitVertex3D(p[2], endColour);
    EmitVertex3D(p[3], endColour);
    EmitQuadIndices(0);
    primitive_EmitScratch();
}

// Three separate lines, each widened in the xy plane, so an edge running straight along z does not
// show.
void primitive_DrawTriangleOutline3D(const float* p0, const float* p1, const float* p2, uint32_t colour, float width) {
    primitive_DrawThickLine3D(p0, colour, p1, colour, width, 0, 0);
    primitive_DrawThickLine3D(p0, colour, p2, colour, width, 0, 0);
    primitive_DrawThickLine3D(p1, colour, p2, colour, width, 0, 0);
}

void primitive_DrawRectOutline3D(float x0, float y0, float x1, float y1, uint32_t colour) {
    // The outline lies at the fixed height z = 100 and has a line width of 1.
    float a[3] = {x0, y0, 100.0f}, b[3] = {x1, y0, 100.0f}, c[3] = {x1, y1, 100.0f}, d[3] = {x0, y1, 100.0f};
    primitive_DrawThickLine3D(a, colour, b, colour, 1.0f, 0, 0);
    primitive_DrawThickLine3D(b, colour, c, colour, 1.0f, 0, 0);
    primitive_DrawThickLine3D(c, colour, d, colour, 1.0f, 0, 0);
    primitive_DrawThickLine3D(d, colour, a, colour, 1.0f, 0, 0);
}

void primitive_DrawSimpleQuad3D(const float* xs, const float* ys, const float* zs, const uint32_t* colours) {
    if (!primitive.materials[PRIMITIVE_MAT_SIMPLE] || !HasFirstPass(PRIMITIVE_MAT_SIMPLE)) return;
    SelectOwn(PRIMITIVE_MAT_SIMPLE);
    primitive_ResetScratch();
    for (int i = 0; i < 4; i++) {
        float p[3] = {xs[i], ys[i], zs[i]};
        EmitVertex3D(p, colours[i]);
    }
    EmitQuadIndices(0);
    primitive_EmitScratch();
    // Unlike the lines, which stay pending, the quad is flushed here, and the other pending
    // batches go out with it.
    primitive_Flush();
}

/*
primitive_DrawColoredQuad3D

One quad of four coloured world corners in strip order, drawn at once with
"Simple"; the flush that draws it sends every other pending batch with it,
so nothing stays pending. Without a pass nothing is selected or drawn.
*/
int primitive_DrawColoredQuad3D(const float* xs, const float* ys, const float* zs, const uint32_t* colours) {
    Material* simple = primitive.materials[PRIMITIVE_MAT_SIMPLE];
    if (!xs || !ys || !zs || !colours || !simple || !HasFirstPass(PRIMITIVE_MAT_SIMPLE)) return -1;
    // Has no effect while the material is held; the quad then goes to the caller's batch. -1 above
    // covers missing arrays, a missing material and one without a pass.
    primitive_SetMaterial(simple, PRIMITIVE_TRIANGLESTRIP);
    primitive_ResetScratch();
    for (int i = 0; i < 4; i++) {
        float p[3] = {xs[i], ys[i], zs[i]};
        EmitVertex3D(p, colours[i]);
    }
    EmitQuadIndices(0);
    primitive_EmitScratch();
    primitive_Flush();
    return 0;
}

void primitive_DrawSphere(const float* centre, float radius, uint32_t colour) {
    if (!primitive.materials[PRIMITIVE_MAT_SIMPLETEX] || !HasFirstPass(PRIMITIVE_MAT_SIMPLETEX)) return;
    SelectOwn(PRIMITIVE_MAT_SIMPLETEX);
    primitive_ResetScratch();
    // 21 rings of 20 vertices from top to bottom. The ring angle is an unsigned 32-bit value that
    // steps down from 1073741823 and wraps below zero from ring 10 on, which carries it into the
    // lower half.
    for (uint32_t i = 0; i <= 20; i++) {
        float sinLat, cosLat;
        matrix_SinCosNoLerp(1073741823u - i * 107374184u, &sinLat, &cosLat);
        for (uint32_t j = 0; j < 20; j++) {
            float sinLon, cosLon;
            // Twenty steps of 214748364 make 4294967280, just under 2^32, so the loop covers the
            // range of the 32-bit angle once and no vertex is repeated at the end.
            matrix_SinCosNoLerp(j * 214748364u, &sinLon, &cosLon);
            float p[3] = {centre[0] + radius * cosLat * cosLon, centre[1] + radius * cosLat * sinLon,
                          centre[2] + radius * sinLat};
            float w;
            memcpy(&w, &colour, 4);
            primitive_EmitPosition(p[0], p[1], p[2], w);
            primitive_EmitTexCoord(0.5f * (float)j, 0.5f * (float)i);
        }
    }
    // Twenty bands between neighbouring rings, each with 2 * 20 + 2 = 42 indices, 840 in all.
    for (uint16_t i = 0; i < 20; i++) {
        for (uint16_t j = 0; j < 20; j++) {
            primitive_EmitIndex((uint16_t)(20 * i + j));
            primitive_EmitIndex((uint16_t)(20 * (i + 1) + j));
        }
        // Closes the band with its first two vertices. The next band begins with the index this
        // one ends on, so the triangles at the change have no area and no further join is needed.
        primitive_EmitIndex((uint16_t)(20 * i));
        primitive_EmitIndex((uint16_t)(20 * (i + 1)));
    }
    primitive_EmitScratch();
}

/*
==================
Immediate quads
==================
*/
namespace {

// How an immediate quad sets the second stage.
enum SecondStage {
    SECOND_MASK,        // the second texture's alpha masks the quad
    SECOND_MASK_KEEP0,  // the same, stage 0's alpha operation left alone
    SECOND_BIND,        // the second texture bound, nothing else changed
    SECOND_FOW,         // bound, or stages 1 and 2 off without a texture
    SECOND_NONE,        // no second texture at all
};

struct QuadStates {
    int sourceBlend, destBlend;  // -1: left as they are
    uint32_t filter;             // 0: left as it is
    SecondStage second;
};

// Coloured quads wait in the batch while 2D drawing runs; an immediate draw
// puts them out first, or a window's background would cover its own text.
void FlushWaitingQuads(void) {
    if (primitive.drawCount > 0) primitive_Flush();
}

// Draws one quad at once through the strip path instead of a batch: the material's first pass is
// applied, single states are changed on top, and four vertices go out as a strip. uv holds left,
// top, right, bottom in surface coordinates.
void ImmediateQuad(Material* material, float x, float y, float w, float h, const float* uv,
                   IDirect3DBaseTexture8* texture, IDirect3DBaseTexture8* second, uint32_t colour,
                   const QuadStates& states) {
    if (!primitive.initialised || !material || material_GetPassCount(material) <= 0) return;
    uint32_t fvf = material_GetPassVertexShader(material, 0);
    uint32_t size = material_GetPassStreamStride(material, 0, 0);
    // The vertex sizes this can write: 28 for position, colour and one pair of coordinates, 32
    // with one more word, 36 with a second pair. Other layouts are not drawn.
    if (size != 28 && size != 32 && size != 36) return;
    FlushWaitingQuads();
    // Has to come before the changes below, or the pass would set its own values over them.
    d3d_ApplyMaterialPass(material, 0);
    if (states.sourceBlend >= 0) d3d_SetRenderState(D3DRS_SRCBLEND, (uint32_t)states.sourceBlend);
    if (states.destBlend >= 0) d3d_SetRenderState(D3DRS_DESTBLEND, (uint32_t)states.destBlend);
    if (states.filter) {
        d3d_SetTextureStageState(0, D3DTSS_MINFILTER, states.filter);
        d3d_SetTextureStageState(0, D3DTSS_MAGFILTER, states.filter);
    }
    d3d_SetD3DTexture(0, texture);
    // Without a texture the quad takes its colour and alpha from the vertices.
    if (!texture) {
        d3d_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d_SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    // A second texture is used as its mode demands. Otherwise the stages after the first are
    // switched off, so nothing an earlier draw or the pass set there shows in this quad.
    if (second && states.second != SECOND_NONE) {
        d3d_SetD3DTexture(1, second);
        if (states.second == SECOND_MASK || states.second == SECOND_MASK_KEEP0) {
            if (states.second == SECOND_MASK) d3d_SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            d3d_SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            d3d_SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
            d3d_SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        }
    } else if (states.second == SECOND_FOW) {
        for (uint32_t stage = 1; stage <= 2; stage++) {
            d3d_SetD3DTexture(stage, nullptr);
            d3d_SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
            d3d_SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
    } else {
        // Only SECOND_NONE also unbinds the texture; the mask and bind modes leave what is bound
        // and just disable the stage.
        if (states.second == SECOND_NONE) d3d_SetD3DTexture(1, nullptr);
        d3d_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d_SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    primitive_SetVertexFormatCode(fvf, size);
    // The strip path takes its format and size from the line above, so that call has to come
    // first.
    if (!primitive_BeginVertices(4)) return;
    // Pixel centres sit on whole coordinates: the half-pixel shift puts each
    // texel's centre on a pixel's, so an image at its own size is copied exactly.
    float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + w - 0.5f, y1 = y + h - 0.5f;
    float corners[4][4] = {
        {x0, y0, uv[0], uv[1]}, {x0, y1, uv[0], uv[3]}, {x1, y0, uv[2], uv[1]}, {x1, y1, uv[2], uv[3]}};
    for (const auto& c : corners) {
        primitive_PushOldScratchPosition(c[0], c[1], 1.0f, 1.0f);
        primitive_PushOldScratchWord(colour);
        primitive_PushOldScratchPair(c[2], c[3]);
        // Fills the extra word of the 32-byte layout so that the next vertex starts at the right
        // place.
        if (size == 32) primitive_PushOldScratchWord(0);
        // A second stage with coordinates of its own samples the same place.
        if (size == 36) primitive_PushOldScratchPair(c[2], c[3]);
    }
    primitive_EndVertices();
    uint32_t first = primitive_GetStripFirstVertex();
    if (!primitive_BeginIndices(4)) return;
    // In an open strip batch the quad's vertices follow others, so its indices start at first;
    // otherwise that is 0.
    for (uint32_t i = 0; i < 4; i++) primitive_PushStripIndex((uint16_t)(first + i));
    primitive_EndIndices();
    primitive_DrawStrip(1, 2);
}

// Width and height 0 of a Direct3D texture's quad take its surface size.
void SurfaceSize(IDirect3DTexture8* texture, float* w, float* h) {
    // Only a size of exactly 0 is replaced, each direction by itself. Without a texture or its
    // description the size stays as passed.
    D3DSURFACE_DESC desc = {};
    if (!texture || !tmtexture_GetLevelDesc(texture, 0, &desc)) return;
    if (*w == 0.0f) *w = (float)desc.Width;
    if (*h == 0.0f) *h = (float)desc.Height;
}

void RecordQuad(const TmTexture* texture, float* w, float* h, float a0, float b0, float a1, float b1, float* uv) {
    // Maps image coordinates to the surface and fills in a width or height of 0 from the image's
    // own size, not the surface's. Without a plain 2D texture the coordinates are 0 and the size
    // is unchanged.
    uv[0] = uv[1] = uv[2] = uv[3] = 0.0f;
    if (!IsTexture(texture)) return;
    MapCoordinates(texture, a0, b0, a1, b1, uv);
    if (*w == 0.0f) *w = (float)texture->width;
    if (*h == 0.0f) *h = (float)texture->height;
}

// Other kinds of texture count as none, and the quad then shows its vertex colour.
IDirect3DBaseTexture8* D3DOf(const TmTexture* t) { return IsTexture(t) ? t->texture : nullptr; }

}  // namespace

void primitive_DrawImmediateQuad(Material* material, float x, float y, float w, float h, float a0, float b0, float a1,
                                 float b1, const TmTexture* texture, const TmTexture* second, uint32_t colour,
                                 int sourceBlend, int destBlend) {
    // Point filtering, and a second texture that masks the quad. Draws before it returns unless a
    // strip batch is open.
    float uv[4];
    RecordQuad(texture, &w, &h, a0, b0, a1, b1, uv);
    ImmediateQuad(material, x, y, w, h, uv, D3DOf(texture), D3DOf(second), colour,
                  {sourceBlend, destBlend, D3DTEXF_POINT, SECOND_MASK});
}

void primitive_DrawTexturedQuad2D(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                                  const TmTexture* texture, const TmTexture* second, uint32_t colour, int sourceBlend,
                                  int destBlend) {
    primitive_DrawImmediateQuad(primitive.materials[PRIMITIVE_MAT_QUADTEX], x, y, w, h, a0, b0, a1, b1, texture, second,
                                colour, sourceBlend, destBlend);
}

void primitive_DrawTiledTexturedQuad2D(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                                       const TmTexture* texture, const TmTexture* second, uint32_t colour,
                                       int sourceBlend, int destBlend) {
    primitive_DrawImmediateQuad(primitive.materials[PRIMITIVE_MAT_QUADTEXTILED], x, y, w, h, a0, b0, a1, b1, texture,
                                second, colour, sourceBlend, destBlend);
}

// Takes the plain "2DQuadTex" material, not the tiled one that primitive_DrawTiledTexturedQuad2D
// uses. The difference from the plain quad is linear filtering and a second texture that is bound
// without changing the stages.
void primitive_DrawTiledQuad(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                             const TmTexture* texture, const TmTexture* second, uint32_t colour, int sourceBlend,
                             int destBlend) {
    float uv[4];
    RecordQuad(texture, &w, &h, a0, b0, a1, b1, uv);
    ImmediateQuad(primitive.materials[PRIMITIVE_MAT_QUADTEX], x, y, w, h, uv, D3DOf(texture), D3DOf(second), colour,
                  {sourceBlend, destBlend, D3DTEXF_LINEAR, SECOND_BIND});
}

void primitive_DrawImmediateD3DQuad(Material* material, float x, float y, float w, float h, float uLeft, float vTop,
                                    float uRight, float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                    uint32_t colour, int sourceBlend, int destBlend) {
    // This family takes Direct3D textures without a record, so the coordinates are those of the
    // surface and a size of 0 means the whole surface.
    SurfaceSize(texture, &w, &h);
    float uv[4] = {uLeft, vTop, uRight, vBottom};
    ImmediateQuad(material, x, y, w, h, uv, texture, second, colour,
                  {sourceBlend, destBlend, D3DTEXF_POINT, SECOND_MASK_KEEP0});
}

void primitive_DrawD3DTextureQuad2D(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                                    float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                    uint32_t colour, int sourceBlend, int destBlend) {
    primitive_DrawImmediateD3DQuad(primitive.materials[PRIMITIVE_MAT_QUADTEX], x, y, w, h, uLeft, vTop, uRight, vBottom,
                                   texture, second, colour, sourceBlend, destBlend);
}

void primitive_DrawTiledD3DTextureQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                                       float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                       uint32_t colour, int sourceBlend, int destBlend) {
    // Matches primitive_DrawTiledQuad for Direct3D textures: linear filtering, the second texture
    // only bound.
    SurfaceSize(texture, &w, &h);
    float uv[4] = {uLeft, vTop, uRight, vBottom};
    ImmediateQuad(primitive.materials[PRIMITIVE_MAT_QUADTEX], x, y, w, h, uv, texture, second, colour,
                  {sourceBlend, destBlend, D3DTEXF_LINEAR, SECOND_BIND});
}

void primitive_DrawTextureFrameFiltered(float x, float y, float w, float h, int frameCount, int frame,
                                        const TmTexture* texture, uint32_t colour, float uOffset, float vOffset,
                                        uint32_t filter) {
    if (!IsTexture(texture)) return;
    // uOffset slides the image sideways with or without frames, while vOffset is added only when
    // frames are counted.
    float uv[4] = {texture->umin + uOffset, texture->vmin, texture->umax + uOffset, texture->vmax};
    if (frameCount != 0) {
        D3DSURFACE_DESC desc = {};
        float surfaceHeight = tmtexture_GetLevelDesc(texture->texture, 0, &desc) && desc.Height
                                  ? (float)desc.Height
                                  : (float)texture->height;
        // The frame height is worked out as in primitive_DrawTextureFrame, but here one frame also
        // takes this path and gives the full height.
        float t = (float)texture->height / (float)frameCount / surfaceHeight;
        uv[1] = texture->vmin + t * (float)frame + vOffset;
        uv[3] = uv[1] + t;
    }
    // -1 keeps the blending of the material's pass, and a filter of 0 falls back to point
    // filtering.
    ImmediateQuad(primitive.materials[PRIMITIVE_MAT_QUADTEX], x, y, w, h, uv, texture->texture, nullptr, colour,
                  {-1, -1, filter ? filter : (uint32_t)D3DTEXF_POINT, SECOND_NONE});
}

void primitive_DrawTextureUnscaled(float x, float y, const TmTexture* texture) {
    if (!IsTexture(texture)) return;
    float w = 0.0f, h = 0.0f;
    SurfaceSize(texture->texture, &w, &h);
    // Shows the whole surface at its own size, including any part outside the image; the states of
    // the pass stay as they are.
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ImmediateQuad(primitive.materials[PRIMITIVE_MAT_QUADTEX], x, y, w, h, uv, texture->texture, nullptr, 0xFFFFFFFFu,
                  {-1, -1, 0, SECOND_NONE});
}

void primitive_DrawFOWQuad(float x, float y, float w, float h, float uLeft, float vTop, float uRight, float vBottom,
                           IDirect3DTexture8* texture, IDirect3DTexture8* second, uint32_t colour) {
    // Blending and filtering come from the material. Without a second texture stages 1 and 2 are
    // switched off and emptied, so the quad shows the first texture alone.
    SurfaceSize(texture, &w, &h);
    float uv[4] = {uLeft, vTop, uRight, vBottom};
    ImmediateQuad(primitive.materials[PRIMITIVE_MAT_FOWTEX], x, y, w, h, uv, texture, second, colour,
                  {-1, -1, 0, SECOND_FOW});
}

void primitive_DrawMaterialFOWQuad(Material* material, float x, float y, float w, float h, float uLeft, float vTop,
                                   float uRight, float vBottom, IDirect3DTexture8* texture, IDirect3DTexture8* second,
                                   uint32_t colour) {
    SurfaceSize(texture, &w, &h);
    float uv[4] = {uLeft, vTop, uRight, vBottom};
    ImmediateQuad(material, x, y, w, h, uv, texture, second, colour, {-1, -1, 0, SECOND_FOW});
}

void primitive_DrawGradientQuad2D(float x, float y, float w, float h, uint32_t c0, uint32_t c1, uint32_t c2,
                                  uint32_t c3, int additive) {
    // Written out instead of going through ImmediateQuad, which has one colour for all corners.
    // The corners take no half-pixel shift, as there is no texture to line up with the pixels.
    Material* material = primitive.materials[PRIMITIVE_MAT_QUADCOLOR];
    if (!primitive.initialised || !material || material_GetPassCount(material) <= 0) return;
    uint32_t size = material_GetPassStreamStride(material, 0, 0);
    if (size != 28 && size != 32) return;
    FlushWaitingQuads();
    d3d_ApplyMaterialPass(material, 0);
    // Adds the quad to what is on the screen; otherwise the blending of the material's pass stays.
    if (additive) {
        d3d_SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d3d_SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
    primitive_SetVertexFormatCode(material_GetPassVertexShader(material, 0), size);
    if (!primitive_BeginVertices(4)) return;
    float corners[4][4] = {{x, y, 0, 0}, {x, y + h, 0, 1}, {x + w, y, 1, 0}, {x + w, y + h, 1, 1}};
    uint32_t colours[4] = {c0, c1, c2, c3};
    for (int i = 0; i < 4; i++) {
        primitive_PushOldScratchPosition(corners[i][0], corners[i][1], 1.0f, 1.0f);
        primitive_PushOldScratchWord(colours[i]);
        primitive_PushOldScratchPair(corners[i][2], corners[i][3]);
        if (size == 32) primitive_PushOldScratchWord(0);
    }
    primitive_EndVertices();
    uint32_t first = primitive_GetStripFirstVertex();
    if (!primitive_BeginIndices(4)) return;
    for (uint32_t i = 0; i < 4; i++) primitive_PushStripIndex((uint16_t)(first + i));
    primitive_EndIndices();
    primitive_DrawStrip(1, 2);
}

void primitive_DrawQuad2D(float x, float y, float w, float h, float a0, float b0, float a1, float b1,
                          const TmTexture* texture, const TmTexture* second, uint32_t colour, int tiled) {
    // Sorts a quad to its path. Without any texture it becomes a coloured quad that can wait in a
    // batch; with one it is drawn immediately, which first flushes the waiting quads, so the order
    // on the screen is kept.
    primitive.quads++;
    if (!texture && !second) {
        primitive_DrawColorQuad2D(x, y, w, h, colour);
        return;
    }
    if (tiled) {
        primitive_DrawTiledQuad(x, y, w, h, a0, b0, a1, b1, texture, second, colour, D3DBLEND_SRCALPHA,
                                D3DBLEND_INVSRCALPHA);
        return;
    }
    primitive_DrawImmediateQuad(primitive.materials[PRIMITIVE_MAT_QUADTEX], x, y, w, h, a0, b0, a1, b1, texture, second,
                                colour, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

/*
==================
primitive_FitImageRect / primitive_ScaleAlpha / primitive_SetTexture
==================
*/
void primitive_FitImageRect(ImageFit* fit) {
    // Fits a part of an image into a display rectangle, centred on the longer side's square. For a
    // 640 by 480 source in 320 by 320 the side is 640 and the scale 0.5; offsetY is (640 - 480) *
    // 0.5 * 0.5 = 40, so the picture starts 40 down and is 320 - 80 = 240 high.
    fit->textureWidth = (int32_t)util_NextPowerOfTwo((uint32_t)fit->imageWidth);
    fit->textureHeight = (int32_t)util_NextPowerOfTwo((uint32_t)fit->imageHeight);
    int32_t sw = fit->sourceRight - fit->sourceLeft, sh = fit->sourceBottom - fit->sourceTop;
    fit->side = sw > sh ? sw : sh;
    // An empty source has side 0; a scale of 0 stands in for the division.
    fit->scaleX = fit->side ? (float)fit->displayWidth / (float)fit->side : 0.0f;
    fit->scaleY = fit->side ? (float)fit->displayHeight / (float)fit->side : 0.0f;
    fit->offsetX = (float)(fit->side - sw) * fit->scaleX * 0.5f;
    fit->offsetY = (float)(fit->side - sh) * fit->scaleY * 0.5f;
    fit->left = (float)fit->displayX + fit->offsetX;
    fit->top = (float)fit->displayY + fit->offsetY;
    fit->width = (float)fit->displayWidth - 2.0f * fit->offsetX;
    fit->height = (float)fit->displayHeight - 2.0f * fit->offsetY;
    float tw = fit->textureWidth ? (float)fit->textureWidth : 1.0f;
    float th = fit->textureHeight ? (float)fit->textureHeight : 1.0f;
    // Coordinates count in the enlarged texture, not in the image: 640 pixels in a texture 1024
    // wide end at 0.625.
    fit->uLeft = (float)fit->sourceLeft / tw;
    fit->vTop = (float)fit->sourceTop / th;
    fit->uRight = (float)fit->sourceRight / tw;
    fit->vBottom = (float)fit->sourceBottom / th;
}

// Multiplies the colour's alpha by alpha / 255 and cuts off the fraction: 0x80FFFFFF with 64 gives
// 128 * 64 / 255 = 32.1, so 0x20FFFFFF. 255 returns the colour unchanged without passing through
// floats.
uint32_t primitive_ScaleAlpha(uint32_t alpha, uint32_t colour) {
    if (alpha == 255) return colour;
    const float inv255 = 1.0f / 255.0f;
    uint32_t a = (uint32_t)((float)(colour >> 24) * (float)alpha * inv255);
    return (colour & 0x00FFFFFFu) | (a << 24);
}

// Goes straight to the device's stage 0, not through d3d_SetD3DTexture as the immediate quads do.
void primitive_SetTexture(IDirect3DBaseTexture8* texture) {
    if (primitive.device) primitive.device->SetTexture(0, texture);
}

// An index out of range and a material that could not be loaded or built both give null.
Material* primitive_GetBuiltInMaterial(int index) {
    return index >= 0 && index < PRIMITIVE_MAT_COUNT ? primitive.materials[index] : nullptr;
}

int primitive_GetFlushCount(void) { return primitive.flushes; }
int primitive_GetQuadCount(void) { return primitive.quads; }
// The counters outlive primitive_Init and primitive_Shutdown; within this layer only this call
// sets them back.
void primitive_ClearRecord(void) {
    primitive.flushes = 0;
    primitive.quads = 0;
}
