// Software skinning for the model manager (declared in modelmgr.h).
//
// Models are skinned on the processor: each vertex follows at most two
// bones, and a second weight of 15/255 or less is ignored. Three forms of
// every routine exist: plain C++, SSE (16-byte aligned matrices and output,
// the approximate reciprocal square root for normals) and SSE split over the
// two workers of the manager's thread pool. They are chosen once at start-up
// by the processor; tests and the benchmark call each one directly.
//
// The output vertex is 48 bytes: position, normal, two colours, one texture
// coordinate pair; bytes 40-47 are not written.
//
// Where the processor has no SSE (another architecture), the SSE forms take
// the plain path.
#if defined(__SSE__)
#include <xmmintrin.h>
#define MODELSKIN_SSE 1
#else
#define MODELSKIN_SSE 0
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

#include "shared/core/threadpool.h"
#include "shared/world/modelmgr.h"

namespace {
// Below this length a transformed normal counts as zero in the plain path, which then writes (0,
// 0, 0) instead of dividing by almost nothing.
constexpr float kNormalEpsilon = 0.00001f;
constexpr int kWeightCut = 15;  // a second weight at or below this is ignored
constexpr uintptr_t kCacheLine = 64;

// Field order is the byte layout: position at 0, normal at 12, colours at 24 and 28, uv at 32. The
// size is a multiple of 16, so a 16-byte aligned output keeps every vertex's position aligned for
// the SSE store.
struct OutVertex {
    float position[3];
    float normal[3];
    uint32_t color0;
    uint32_t color1;
    float uv[2];
    uint32_t unused[2];
};
static_assert(sizeof(OutVertex) == MODELMGR_VERTEX_SIZE, "the drawn vertex is 48 bytes");

enum SkinKind : int32_t { kRigid, kBlended };

// One contiguous range of a mesh. The out pointer is the start of the whole output, not of the
// range: first is applied to source and output alike. There is no field for an offset, so offset
// skinning cannot go through a job.
struct SkinJob {
    const ModelDataMesh* mesh;
    const TmModel* model;
    void* out;
    int32_t first;
    int32_t count;
    int32_t kind;
};
static_assert(sizeof(SkinJob) <= MODELMGR_SKIN_JOB_SIZE, "a skinning job fits the pool's job size");

ThreadPool* skinPool;
// All three pointers are null until modelmgr_SetSkinRoutines is called.
ModelSkinRoutines chosen;

// ---- Colour rules -----------------------------------------------------------------------------

uint32_t FinishColours(const TmModel* m, uint32_t c1, OutVertex* v) {
    if (m->flags & TMMODEL_SHADERLESS) {
        // Keeps only the top byte of c1 and makes the rest white; the full colour goes to color1.
        // For c1 = 0x80FF0000, color0 is 0x80FFFFFF and color1 is 0x80FF0000.
        v->color0 = c1 | 0x00FFFFFFu;
        v->color1 = c1;
    } else {
        v->color0 = c1;
        // With the flag, the low 24 bits come from color2 and the top byte from c1: 0x00112233
        // with c1 = 0x80FF0000 gives 0x80112233.
        v->color1 = (m->flags & TMMODEL_SECOND_ALPHA) ? ((m->color2 & 0x00FFFFFFu) | (c1 & 0xFF000000u)) : m->color2;
    }
    return c1;
}

uint32_t RigidColour(const TmModel* m) {
    // Team colour is tested first, so it wins when both flags are set. The fixed 0xFE top byte
    // equals what BlendedColour computes for two full alphas: (255 * 255) >> 8 = 254.
    if (m->flags & TMMODEL_TEAM_COLOR) return (m->color & 0x00FFFFFFu) | 0xFE000000u;
    // The rigid path reads no vertex colours, so keeping them means plain opaque white here.
    if (m->flags & TMMODEL_KEEP_VERTEX_COLORS) return 0xFFFFFFFFu;
    return m->color;
}

uint32_t BlendedColour(const TmModel* m, uint32_t vertexColour) {
    if (m->flags & TMMODEL_TEAM_COLOR) {
        // Multiplies the two 0-255 alphas and divides by 256, not 255, so the result stays at or
        // below 254 and fits its byte: 128 with 255 gives 127.
        uint32_t alpha = ((vertexColour >> 24) * (m->color >> 24)) >> 8;
        return (m->color & 0x00FFFFFFu) | (alpha << 24);
    }
    if (m->flags & TMMODEL_KEEP_VERTEX_COLORS) return vertexColour;
    return m->color;
}

void TransformUV(const TmModel* m, const ModelVertex& s, float* uv) {
    uint32_t t = s.uvTransformIndex;
    // An index of all ones means no transform. That case, a model without matrices and an index
    // past the table all pass the source coordinates through unchanged.
    if (t == 0xFFFFFFFFu || !m->textureMatrices || !m->data ||
        t >= static_cast<uint32_t>(m->data->textureAnimationCount)) {
        uv[0] = s.uv0[0];
        uv[1] = s.uv0[1];
        return;
    }
    const float* T = m->textureMatrices + 16 * t;
    float u = s.uv0[0], v = s.uv0[1];
    // Treats the coordinate as the row vector (u, v, 1, 1), which is why both the third row (T[8])
    // and the translation row (T[12]) are added whole.
    float u2 = u * T[0] + v * T[4] + T[8] + T[12];
    float v2 = u * T[1] + v * T[5] + T[9] + T[13];
    float w = u * T[3] + v * T[7] + T[11] + T[15];
    // The perspective divide is skipped for 1, where it would change nothing, and for 0, where it
    // would give infinities.
    if (w != 1.0f && w != 0.0f) {
        u2 /= w;
        v2 /= w;
    }
    uv[0] = u2;
    uv[1] = v2;
}

// ---- Shared inputs ----------------------------------------------------------------------------

const float* BoneArray(const TmModel* m) {
    return m->worldPose ? GrannyGetWorldPoseComposite4x4Array(m->worldPose) : nullptr;
}

// Vertices hold mesh-local bone numbers; the binding maps them to indices into the pose's matrix
// array. Without a binding the number is used as it stands. The index is not range-checked, so the
// mesh data must be valid.
int BoneOf(const ModelDataMesh* mesh, int index) {
    const int32_t* map = mesh->binding ? GrannyGetMeshBindingToBoneIndices(mesh->binding) : nullptr;
    return map ? map[index] : index;
}

// The common gate of the public routines: when it fails they answer 0 and leave the output
// untouched. The range functions dereference mesh and model without testing them, so they rely on
// this having passed.
bool Usable(const ModelDataMesh* mesh, const TmModel* m, const void* out) {
    return mesh && m && out && m->worldPose && mesh->vertexCount > 0;
}

// ---- Plain ------------------------------------------------------------------------------------

void PlainTransform(const float* M, const float* p, const float* n, OutVertex* v) {
    // Row-vector convention: elements 0-11 hold the three axis rows and 12-14 the translation.
    // Normals below leave out the translation, since they are directions.
    for (int j = 0; j < 3; j++) v->position[j] = p[0] * M[j] + p[1] * M[4 + j] + p[2] * M[8 + j] + M[12 + j];
    float r[3];
    for (int j = 0; j < 3; j++) r[j] = n[0] * M[j] + n[1] * M[4 + j] + n[2] * M[8 + j];
    float length = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (length < kNormalEpsilon) {
        v->normal[0] = v->normal[1] = v->normal[2] = 0.0f;
    } else {
        for (int j = 0; j < 3; j++) v->normal[j] = r[j] / length;
    }
}

void BlendMatrix(const float* B, const ModelDataMesh* mesh, const ModelVertex& s, float* M) {
    const float* b0 = B + 16 * BoneOf(mesh, s.boneIndices[0]);
    // When the second weight is cut, bone 0's matrix is used whole, not scaled by its weight.
    // Weights 245 and 10 therefore follow bone 0 at 1.0; scaling by 245/255 would pull the vertex
    // toward the origin.
    if (s.boneWeights[1] > kWeightCut) {
        const float* b1 = B + 16 * BoneOf(mesh, s.boneIndices[1]);
        float w0 = s.boneWeights[0] / 255.0f, w1 = s.boneWeights[1] / 255.0f;
        for (int k = 0; k < 16; k++) M[k] = w1 * b1[k] + w0 * b0[k];
    } else {
        memcpy(M, b0, 16 * sizeof(float));
    }
}

void ReadSource(const ModelDataMesh* mesh, const uint8_t* src, int32_t offset, int n, float* out) {
    // A negative offset means the source vertex lacks this element; zeros are written so the
    // output never keeps stale bytes.
    if (offset < 0) {
        memset(out, 0, n * sizeof(float));
        return;
    }
    memcpy(out, src + offset, n * sizeof(float));
}

int RigidRange(const ModelDataMesh* mesh, const TmModel* m, void* out, int first, int count, bool sse);
int BlendedRange(const ModelDataMesh* mesh, const TmModel* m, const float* offset, void* out, int first, int count,
                 bool sse);

// ---- SSE --------------------------------------------------------------------------------------
#if MODELSKIN_SSE

inline void SSETransform(const __m128* M, const float* p, const float* n, OutVertex* v) {
    // M[3], the translation row, is added unscaled because a position's fourth component counts as
    // 1.
    __m128 pos = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[0]), M[0]), _mm_mul_ps(_mm_set1_ps(p[1]), M[1])),
                            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p[2]), M[2]), M[3]));
    __m128 nor = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(n[0]), M[0]), _mm_mul_ps(_mm_set1_ps(n[1]), M[1])),
                            _mm_mul_ps(_mm_set1_ps(n[2]), M[2]));
    __m128 sq = _mm_mul_ps(nor, nor);
    // Sums only the first three lanes; the fourth comes from the matrix's last column and must not
    // count toward the length.
    __m128 len = _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, 1)), _mm_shuffle_ps(sq, sq, 2));
    // The reciprocal root is an estimate, so these normals can differ slightly from the plain
    // path's. Compare the two with a tolerance.
    nor = _mm_mul_ps(nor, _mm_shuffle_ps(_mm_rsqrt_ss(len), _mm_rsqrt_ss(len), 0));
    // Each store runs one float into the next field, which is written after it.
    _mm_store_ps(v->position, pos);
    // The normal starts at byte 12, which is not 16-byte aligned, hence the unaligned store. Its
    // fourth lane lands on color0, so the colours must be written after this call.
    _mm_storeu_ps(v->normal, nor);
}

// The aligned load faults on an address that is not a multiple of 16, so the pose matrices must be
// aligned.
inline void LoadMatrix(const float* m, __m128* M) {
    for (int r = 0; r < 4; r++) M[r] = _mm_load_ps(m + 4 * r);
}
#endif

// Skins vertices first to first + count - 1 with a single matrix, that of mesh bone 0. It reads
// Granny's own vertex buffer with that buffer's stride, not mesh->vertices as BlendedRange does.
int RigidRange(const ModelDataMesh* mesh, const TmModel* m, void* out, int first, int count, bool sse) {
    const float* B = BoneArray(m);
    const uint8_t* src = static_cast<const uint8_t*>(mesh->mesh ? GrannyGetMeshVertices(mesh->mesh) : nullptr);
    if (!B || !src || count <= 0) return 0;
    const granny_data_type_definition* type = GrannyGetMeshVertexType(mesh->mesh);
    int stride = GrannyGetTotalObjectSize(type);
    const float* M = B + 16 * BoneOf(mesh, 0);
#if MODELSKIN_SSE
    alignas(16) __m128 MM[4];
    if (sse) LoadMatrix(M, MM);
#endif
    uint32_t c1 = RigidColour(m);
    OutVertex* o = static_cast<OutVertex*>(out) + first;
    for (int i = 0; i < count; i++, o++) {
        // Widening to size_t before multiplying keeps the byte offset from overflowing an int on
        // large meshes.
        const uint8_t* s = src + static_cast<size_t>(first + i) * stride;
        float p[3], n[3];
        // The position is taken from the start of the source vertex; only the normal and uv have
        // offsets of their own.
        memcpy(p, s, sizeof p);
        ReadSource(mesh, s, mesh->normalOffset, 3, n);
#if MODELSKIN_SSE
        if (sse) {
            SSETransform(MM, p, n, o);
        } else
#endif
        {
            PlainTransform(M, p, n, o);
        }
        ReadSource(mesh, s, mesh->uvOffset, 2, o->uv);
        FinishColours(m, c1, o);
    }
    return count;
}

// Skins a range from the prepared mesh->vertices, building a matrix per vertex. Unlike the rigid
// path it also applies texture matrices and can use each vertex's own colour.
int BlendedRange(const ModelDataMesh* mesh, const TmModel* m, const float* offset, void* out, int first, int count,
                 bool sse) {
    const float* B = BoneArray(m);
    if (!B || !mesh->vertices || count <= 0) return 0;
#if MODELSKIN_SSE
    // Fetched once for the SSE loop; the plain path looks it up again through BoneOf for each
    // bone.
    const int32_t* map = mesh->binding ? GrannyGetMeshBindingToBoneIndices(mesh->binding) : nullptr;
#endif
    OutVertex* o = static_cast<OutVertex*>(out) + first;
    for (int i = 0; i < count; i++, o++) {
        const ModelVertex& s = mesh->vertices[first + i];
#if MODELSKIN_SSE
        if (sse) {
            const float* b0 = B + 16 * (map ? map[s.boneIndices[0]] : s.boneIndices[0]);
            alignas(16) __m128 M[4];
            if (s.boneWeights[1] > kWeightCut) {
                const float* b1 = B + 16 * (map ? map[s.boneIndices[1]] : s.boneIndices[1]);
                __m128 w0 = _mm_set1_ps(s.boneWeights[0] / 255.0f), w1 = _mm_set1_ps(s.boneWeights[1] / 255.0f);
                for (int r = 0; r < 4; r++)
                    M[r] = _mm_add_ps(_mm_mul_ps(w1, _mm_load_ps(b1 + 4 * r)), _mm_mul_ps(w0, _mm_load_ps(b0 + 4 * r)));
            } else {
                LoadMatrix(b0, M);
            }
            SSETransform(M, s.position, s.normal, o);
        } else
#endif
        {
            float M[16];
            BlendMatrix(B, mesh, s, M);
            PlainTransform(M, s.position, s.normal, o);
        }
        // Added after the bone transform, so the shift is in world space and leaves the normals
        // alone. Null means no shift.
        if (offset)
            for (int j = 0; j < 3; j++) o->position[j] += offset[j];
        TransformUV(m, s, o->uv);
        FinishColours(m, BlendedColour(m, s.diffuse0), o);
    }
    return count;
}

// ---- Threaded ---------------------------------------------------------------------------------

int RunJob(void* data) {
    // Copied out rather than cast, so the job bytes need no particular alignment.
    SkinJob job;
    memcpy(&job, data, sizeof job);
    if (job.kind == kRigid) return RigidRange(job.mesh, job.model, job.out, job.first, job.count, true);
    return BlendedRange(job.mesh, job.model, nullptr, job.out, job.first, job.count, true);
}

int Threaded(const ModelDataMesh* mesh, const TmModel* m, void* out, int kind) {
    if (!Usable(mesh, m, out)) return 0;
    // Tested here because the count answered below does not come from the jobs' own results.
    if (kind == kBlended && !mesh->vertices) return 0;
    int halves[2];
    modelmgr_SplitSkinJobsAt(mesh->vertexCount, out, &halves[0], &halves[1]);
    if (!skinPool) {
        // No workers: the caller's thread does both halves.
        for (int h = 0, first = 0; h < 2; first += halves[h], h++) {
            SkinJob job = {mesh, m, out, first, halves[h], kind};
            RunJob(&job);
        }
        return mesh->vertexCount;
    }
    if (kind == kBlended) threadpool_WaitAll(skinPool);
    // The step adds halves[h] before h advances, so the second job starts exactly where the first
    // ends.
    for (int h = 0, first = 0; h < 2; first += halves[h], h++) {
        SkinJob job = {mesh, m, out, first, halves[h], kind};
        ThreadPoolJob j = {&job, sizeof job, RunJob};
        // A refused job runs on this thread, so its range is still written.
        if (threadpool_SubmitJob(skinPool, &j, THREADPOOL_INFINITE) < 0) RunJob(&job);
    }
    // The workers read the mesh and pose and write the output, so the call must not return before
    // both are done.
    threadpool_WaitAll(skinPool);
    return mesh->vertexCount;
}
}  // namespace

// The odd vertex goes to the second job: 7 splits into 3 and 4. Zero or negative counts give 0 and
// 0, and either pointer may be null.
void modelmgr_SplitSkinJobs(int count, int* first, int* second) {
    int half = count > 0 ? count / 2 : 0;
    if (first) *first = half;
    if (second) *second = count > 0 ? count - half : 0;
}

void modelmgr_SplitSkinJobsAt(int count, const void* out, int* first, int* second) {
    int half = 0;
    modelmgr_SplitSkinJobs(count, &half, nullptr);
    uintptr_t base = reinterpret_cast<uintptr_t>(out);
    // Four 48-byte vertices span exactly three 64-byte lines, so with an aligned output one of
    // four neighbouring cuts falls on a line start. For 100 vertices from a line start, 50 and 49
    // fail but 48 * 48 = 2304 = 36 * 64, giving 48 and 52. If none fits, the plain half stays. A
    // tiny mesh may get an empty first job, which the range functions accept.
    for (int k = half; k >= 0 && k > half - 4; k--)
        if ((base + static_cast<uintptr_t>(k) * MODELMGR_VERTEX_SIZE) % kCacheLine == 0) {
            half = k;
            break;
        }
    if (first) *first = half;
    if (second) *second = count > 0 ? count - half : 0;
}

int modelmgr_SkinRigid(const ModelDataMesh* mesh, const TmModel* m, void* out) {
    return Usable(mesh, m, out) ? RigidRange(mesh, m, out, 0, mesh->vertexCount, false) : 0;
}
int modelmgr_SkinRigidSSE(const ModelDataMesh* mesh, const TmModel* m, void* out) {
    return Usable(mesh, m, out) ? RigidRange(mesh, m, out, 0, mesh->vertexCount, true) : 0;
}
int modelmgr_SkinRigidThreaded(const ModelDataMesh* mesh, const TmModel* m, void* out) {
    return Threaded(mesh, m, out, kRigid);
}
int modelmgr_SkinBlended(const ModelDataMesh* mesh, const TmModel* m, void* out) {
    return Usable(mesh, m, out) ? BlendedRange(mesh, m, nullptr, out, 0, mesh->vertexCount, false) : 0;
}
int modelmgr_SkinBlendedSSE(const ModelDataMesh* mesh, const TmModel* m, void* out) {
    return Usable(mesh, m, out) ? BlendedRange(mesh, m, nullptr, out, 0, mesh->vertexCount, true) : 0;
}
int modelmgr_SkinBlendedThreaded(const ModelDataMesh* mesh, const TmModel* m, void* out) {
    return Threaded(mesh, m, out, kBlended);
}
int modelmgr_SkinBlendedOffset(const ModelDataMesh* mesh, const TmModel* m, const float* offset, void* out) {
    return Usable(mesh, m, out) ? BlendedRange(mesh, m, offset, out, 0, mesh->vertexCount, false) : 0;
}
int modelmgr_SkinBlendedOffsetSSE(const ModelDataMesh* mesh, const TmModel* m, const float* offset, void* out) {
    return Usable(mesh, m, out) ? BlendedRange(mesh, m, offset, out, 0, mesh->vertexCount, true) : 0;
}

ModelSkinRoutines modelmgr_ChooseSkinRoutines(int hasSSE, int threaded) {
    if (!hasSSE) return {modelmgr_SkinRigid, modelmgr_SkinBlended, modelmgr_SkinBlendedOffset};
    // The offset entry is the single-threaded SSE routine here as well, because no threaded form
    // of it exists.
    if (threaded) return {modelmgr_SkinRigidThreaded, modelmgr_SkinBlendedThreaded, modelmgr_SkinBlendedOffsetSSE};
    return {modelmgr_SkinRigidSSE, modelmgr_SkinBlendedSSE, modelmgr_SkinBlendedOffsetSSE};
}

void modelmgr_SetSkinRoutines(const ModelSkinRoutines& routines) { chosen = routines; }
// Points at the live table, so a later modelmgr_SetSkinRoutines shows through a pointer already
// held.
const ModelSkinRoutines* modelmgr_GetSkinRoutines(void) { return &chosen; }
// Only the pointer is kept: the caller still owns the pool and must set null here before
// destroying it.
void modelmgr_SetSkinPool(ThreadPool* pool) { skinPool = pool; }
ThreadPool* modelmgr_GetSkinPool(void) { return skinPool; }
