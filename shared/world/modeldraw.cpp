// Model drawing for the model manager (declared in modelmgr.h): every drawn
// instance's vertices are skinned straight into the primitive batcher's
// vertex space, and each triangle group's indices are copied behind them
// under the group's material (the instance's override, else the mesh's).
//
// The batcher may refuse a reservation (its space is full or a lock failed):
// a mesh or group without a write pointer is skipped, never written through
// a stale pointer. A group whose triangles run past the mesh's index copy is
// skipped too. Static instances copy their baked vertices.
//
// An instance is skinned once for each pose: the vertices last skinned stay
// in a block of the instance's own with what they came from (the bones'
// matrices, the texture animations, the offset, the colours and flags, the
// routine used), and a draw that finds the same copies them instead of
// skinning again. A unit standing still, a frame drawn again, and the second
// and later passes over the same pose (the highlight) skin nothing.
#include <cstring>

#include "shared/core/mem.h"
#include "shared/core/profile.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"

namespace {
constexpr int kProfileDraw = 43;
constexpr uint32_t kTriangleList = 4;
constexpr uint32_t kStride = MODELMGR_VERTEX_SIZE;

struct ModelDrawState {
    const TmTexture* cloudBound;  // the cloud texture last bound on a model's cloud stage
};
ModelDrawState drawState;

bool GeneratesFromPosition(const Material* material, int pass, int stage) {
    const MatStatePair* states = material_GetStageStates(material, pass, stage);
    uint32_t count = material_GetStageStateCount(material, pass, stage);
    for (uint32_t i = 0; states && i < count; i++)
        if (states[i].state == D3DTSS_TEXCOORDINDEX)
            return (states[i].value & 0xFFFF0000u) == D3DTSS_TCI_CAMERASPACEPOSITION;
    return false;
}

// A template whose team and cloud stage takes its coordinates from the
// position shows the cloud shadow there: the map's cloud texture goes where
// the plain white one (or nothing) sits, and an earlier map's clouds give
// way to the plain one when the map has none. A texture the model names
// itself stays.
void BindCloudTexture(Material* material) {
    int pass = material_GetPass(material, 0);
    int stage = pass >= 0 ? material_GetStage(material, pass, 1) : -1;
    if (stage < 0 || !GeneratesFromPosition(material, pass, stage)) return;
    TmTexture* bound = material_GetStageTexture(material, pass, stage);
    bool stale = bound && bound == drawState.cloudBound;
    bool replaceable = !bound || stale || strcmp(bound->name, MODELMATERIALS_NULL_TEAM_TEXTURE) == 0;
    if (TmTexture* cloud = replaceable ? clouds_GetTexture() : nullptr) {
        if (cloud != bound) material_SetStageTexture(material, pass, stage, cloud);
        drawState.cloudBound = cloud;
        tmtexture_Release(cloud);
    } else if (stale) {
        TmTexture* plain = texturemgr_GetTexture(MODELMATERIALS_NULL_TEAM_TEXTURE, nullptr, 0, 0);
        material_SetStageTexture(material, pass, stage, plain);  // none when it does not load
        if (plain) tmtexture_Release(plain);
    }
    if (bound) tmtexture_Release(bound);
}

// Only a made instance (with its parts) is drawn.
const ModelDataLevel* Level0(const TmModel* m) {
    return m && m->parts && m->data && m->data->levelCount > 0 ? m->data->level : nullptr;
}

int MeshCount(const TmModel* m) {
    const ModelDataLevel* l = Level0(m);
    if (!l) return 0;
    return l->meshCount < MODELDATA_MAX_MESHES ? l->meshCount : MODELDATA_MAX_MESHES;
}

bool Aligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// The chosen routine, or the plain one when the batcher's space is not
// 16-byte aligned (the SSE forms store aligned).
int SkinInto(const ModelDataMesh* mesh, TmModel* m, const float* offset, void* out) {
    const ModelSkinRoutines* r = modelmgr_GetSkinRoutines();
    if (offset) {
        ModelSkinOffsetFn fn = r->offset && Aligned(out) ? r->offset : modelmgr_SkinBlendedOffset;
        return fn(mesh, m, offset, out);
    }
    ModelSkinFn fn = r->blended && Aligned(out) ? r->blended : modelmgr_SkinBlended;
    return fn(mesh, m, out);
}

// The skinning cache's block: this header, the key's floats (bone matrices
// then texture matrices), then each mesh's vertices.
struct SkinCache {
    uint32_t keyFloats;
    uint32_t color, color2, flags;
    uintptr_t routine;  // the routine that skinned them
    int32_t hasOffset;
    float offset[3];                            // the draw's offset (x, y, z), when it has one
    uint32_t meshOffset[MODELDATA_MAX_MESHES];  // bytes from the block's start
    int32_t meshVertices[MODELDATA_MAX_MESHES];
    uint8_t meshValid[MODELDATA_MAX_MESHES];
    int32_t keyValid;
};

int BoneFloats(TmModel* m) { return m->worldPose ? 16 * GrannyGetWorldPoseBoneCount(m->worldPose) : 0; }
int TextureFloats(const TmModel* m) { return m->textureMatrices ? 16 * m->data->textureAnimationCount : 0; }

float* KeyFloats(SkinCache* c) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(c) + ((sizeof(SkinCache) + 15) & ~size_t{15}));
}

// The instance's cache, made for its meshes at the first draw; null when it
// cannot be had (the instance then skins every time).
SkinCache* CacheOf(TmModel* m) {
    if (!m->parts) return nullptr;
    if (m->parts->skinCache) return static_cast<SkinCache*>(m->parts->skinCache);
    const ModelDataLevel* l = Level0(m);
    uint32_t keyFloats = static_cast<uint32_t>(BoneFloats(m) + TextureFloats(m));
    size_t bytes = ((sizeof(SkinCache) + 15) & ~size_t{15}) + ((keyFloats * sizeof(float) + 15) & ~size_t{15});
    uint32_t offsets[MODELDATA_MAX_MESHES] = {};
    for (int i = 0; i < MeshCount(m); i++) {
        offsets[i] = static_cast<uint32_t>(bytes);
        if (l->meshes[i].vertexCount > 0) bytes += static_cast<size_t>(l->meshes[i].vertexCount) * kStride;
    }
    if (bytes > UINT32_MAX) return nullptr;
    auto* c = static_cast<SkinCache*>(MEM_ALLOC(static_cast<uint32_t>(bytes), MEMA_ZERO, "skinCache"));
    if (!c) return nullptr;
    c->keyFloats = keyFloats;
    for (int i = 0; i < MeshCount(m); i++) {
        c->meshOffset[i] = offsets[i];
        c->meshVertices[i] = l->meshes[i].vertexCount;
    }
    m->parts->skinCache = c;
    return c;
}

// Whether the cache holds vertices skinned from what the instance shows
// now; when not, it takes the new key and forgets every mesh.
bool SameSkinKey(TmModel* m, SkinCache* c, const float* offset, uintptr_t routine) {
    int bones = BoneFloats(m), textures = TextureFloats(m);
    if (static_cast<uint32_t>(bones + textures) != c->keyFloats) return false;
    float* key = KeyFloats(c);
    const float* B = bones ? GrannyGetWorldPoseComposite4x4Array(m->worldPose) : nullptr;
    bool same = c->keyValid && c->color == m->color && c->color2 == m->color2 && c->flags == m->flags &&
                c->routine == routine && c->hasOffset == (offset != nullptr) &&
                (!offset || memcmp(c->offset, offset, sizeof c->offset) == 0) &&
                (!bones || memcmp(key, B, bones * sizeof(float)) == 0) &&
                (!textures || memcmp(key + bones, m->textureMatrices, textures * sizeof(float)) == 0);
    if (same) return true;
    c->keyValid = 1;
    c->color = m->color;
    c->color2 = m->color2;
    c->flags = m->flags;
    c->routine = routine;
    c->hasOffset = offset != nullptr;
    if (offset) memcpy(c->offset, offset, sizeof c->offset);
    if (bones) memcpy(key, B, bones * sizeof(float));
    if (textures) memcpy(key + bones, m->textureMatrices, textures * sizeof(float));
    memset(c->meshValid, 0, sizeof c->meshValid);
    return false;
}

// The routine a draw into `out` would take (as SkinInto chooses it).
uintptr_t ChosenRoutine(const float* offset, const void* out) {
    const ModelSkinRoutines* r = modelmgr_GetSkinRoutines();
    if (offset) return reinterpret_cast<uintptr_t>(r->offset && Aligned(out) ? r->offset : modelmgr_SkinBlendedOffset);
    return reinterpret_cast<uintptr_t>(r->blended && Aligned(out) ? r->blended : modelmgr_SkinBlended);
}

void RecolourBaked(TmModel* m) {
    const ModelDataLevel* l = Level0(m);
    for (int i = 0; i < MeshCount(m); i++) {
        uint8_t* v = reinterpret_cast<uint8_t*>(m->staticVertices[i]);
        for (int k = 0; v && k < l->meshes[i].vertexCount; k++) memcpy(v + k * kStride + 24, &m->color, 4);
    }
    m->flags &= ~TMMODEL_COLOR_CHANGED;
}

Material* SlotMaterial(const TmModel* m, int mesh, int slot) {
    Material* o = m->levels[0].overrides[mesh][slot];
    return o ? o : m->data->level->meshes[mesh].materials[slot];
}

// Copies one group's indices behind the mesh's vertex range.
void CopyGroup(TmModel* m, int mesh, const granny_tri_material_group& g) {
    const ModelDataMesh& md = m->data->level->meshes[mesh];
    int64_t first = 3LL * g.TriFirst, count = 3LL * g.TriCount;
    if (g.TriFirst < 0 || g.TriCount <= 0 || !md.indices || first + count > md.indexCount) return;
    PrimitiveVertexRange range = {static_cast<uint32_t>(m->vertexRanges[mesh][0]),
                                  static_cast<uint32_t>(m->vertexRanges[mesh][1]), 1};
    if (range.vertexCount == 0) return;
    PrimitiveIndexLock lock = {};
    primitive_LockIndexBuffer(static_cast<uint32_t>(count), &range, &lock);
    if (!lock.write) return;
    memcpy(lock.write, md.indices + first, static_cast<size_t>(count) * sizeof(uint16_t));
    primitive_UnlockIndexBuffer(&lock);
}

void DrawGroups(TmModel* m, Material* only) {
    for (int i = 0; i < MeshCount(m); i++) {
        const ModelDataMesh& md = m->data->level->meshes[i];
        if (!md.mesh || md.materialCount <= 0) continue;
        int groups = GrannyGetMeshTriangleGroupCount(md.mesh);
        const granny_tri_material_group* g = GrannyGetMeshTriangleGroups(md.mesh);
        for (int k = 0; g && k < groups; k++) {
            int32_t slot = md.groupSlots && k < md.groupCount ? md.groupSlots[k] : g[k].MaterialIndex;
            if (slot < 0 || slot >= md.materialCount || slot >= MODELDATA_MAX_MATERIALS) continue;
            if (!only) {
                Material* material = SlotMaterial(m, i, slot);
                if (!material) continue;
                primitive_SetMaterial(material, kTriangleList);
                clouds_ApplyToMaterial(material);  // this frame's cloud shadow on it
                BindCloudTexture(material);
            }
            CopyGroup(m, i, g[k]);
        }
    }
}
}  // namespace

void modelmgr_EmitVertices(TmModel* m, const float* offset) {
    const ModelDataLevel* l = Level0(m);
    if (!l) return;
    bool baked = (m->flags & TMMODEL_STATIC) && (m->flags & TMMODEL_BAKED) && m->staticVertices[0];
    if (baked && (m->flags & TMMODEL_COLOR_CHANGED)) RecolourBaked(m);
    SkinCache* cache = baked ? nullptr : CacheOf(m);
    bool keyChecked = false;
    for (int i = 0; i < MeshCount(m); i++) {
        const ModelDataMesh& md = l->meshes[i];
        m->vertexRanges[i][0] = m->vertexRanges[i][1] = 0;
        if (md.vertexCount <= 0) continue;
        PrimitiveVertexLock lock = {};
        uint32_t stride = kStride;
        primitive_LockVertexBuffer(static_cast<uint32_t>(md.vertexCount), 1, &stride, &lock);
        if (!lock.write[0]) continue;
        size_t bytes = static_cast<size_t>(md.vertexCount) * kStride;
        if (baked && m->staticVertices[i]) {
            memcpy(lock.write[0], m->staticVertices[i], bytes);
        } else if (cache && cache->meshVertices[i] == md.vertexCount) {
            if (!keyChecked) SameSkinKey(m, cache, offset, ChosenRoutine(offset, lock.write[0]));
            keyChecked = true;
            uint8_t* kept = reinterpret_cast<uint8_t*>(cache) + cache->meshOffset[i];
            bool sameRoutine = cache->routine == ChosenRoutine(offset, lock.write[0]);
            if (cache->meshValid[i] && sameRoutine) {
                memcpy(lock.write[0], kept, bytes);
            } else {
                SkinInto(&md, m, offset, lock.write[0]);
                if (sameRoutine) {
                    memcpy(kept, lock.write[0], bytes);
                    cache->meshValid[i] = 1;
                }
            }
        } else {
            SkinInto(&md, m, offset, lock.write[0]);
        }
        PrimitiveVertexRange range = {};
        primitive_UnlockVertexBuffer(&lock, &range);
        m->vertexRanges[i][0] = static_cast<int32_t>(range.baseVertex);
        m->vertexRanges[i][1] = static_cast<int32_t>(range.vertexCount);
    }
}

void modelmgr_DrawInstance(TmModel* m, const float* offset) {
    if (!m) return;
    modelmgr_DrawAttachments(m);
    profile_PushState(kProfileDraw);
    modelmgr_EmitVertices(m, offset);
    DrawGroups(m, nullptr);
    profile_PopState(kProfileDraw);
}

void modelmgr_DrawInstanceWithMaterial(TmModel* m, Material* material) {
    if (!m || !material) return;
    modelmgr_DrawAttachmentsWithMaterial(m, material);
    modelmgr_EmitVertices(m, nullptr);
    profile_PushState(kProfileDraw);
    primitive_SetMaterial(material, kTriangleList);
    primitive_HoldMaterial();
    clouds_ApplyToMaterial(material);
    BindCloudTexture(material);
    DrawGroups(m, material);
    primitive_ReleaseMaterialHold();
    profile_PopState(kProfileDraw);
}

int modelmgr_DrawAttachments(TmModel* m) {
    if (!m) return 0;
    for (int i = 0; i < m->attachmentCount; i++)
        if (m->attachments[i].instance) modelmgr_DrawInstance(m->attachments[i].instance, nullptr);
    return m->attachmentCount;
}

int modelmgr_DrawAttachmentsWithMaterial(TmModel* m, Material* material) {
    if (!m) return 0;
    for (int i = 0; i < m->attachmentCount; i++)
        if (m->attachments[i].instance && (m->attachments[i].flags & TMMODEL_ATTACH_OVERRIDE_MATERIAL))
            modelmgr_DrawInstanceWithMaterial(m->attachments[i].instance, material);
    return m->attachmentCount;
}
