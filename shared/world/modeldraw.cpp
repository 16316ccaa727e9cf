// Model drawing for the model manager (declared in modelmgr.h): every drawn
// instance's vertices are skinned straight into the primitive batcher's
// vertex space, and each triangle group's indices are copied behind them
// under the group's material (the instance's override, else the mesh's).
//
// The batcher may refuse a reservation (its space is full or a lock failed):
// a mesh or group without a write pointer is skipped, never written through
// a stale pointer. A group whose triangles run past the mesh's index copy is
// skipped too. Static instances copy their baked vertices.
#include <cstring>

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
    for (int i = 0; i < MeshCount(m); i++) {
        const ModelDataMesh& md = l->meshes[i];
        m->vertexRanges[i][0] = m->vertexRanges[i][1] = 0;
        if (md.vertexCount <= 0) continue;
        PrimitiveVertexLock lock = {};
        uint32_t stride = kStride;
        primitive_LockVertexBuffer(static_cast<uint32_t>(md.vertexCount), 1, &stride, &lock);
        if (!lock.write[0]) continue;
        if (baked && m->staticVertices[i])
            memcpy(lock.write[0], m->staticVertices[i], static_cast<size_t>(md.vertexCount) * kStride);
        else
            SkinInto(&md, m, offset, lock.write[0]);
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
