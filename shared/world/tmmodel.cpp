// Rendered model instances (see tmmodel.h).
//
// Overrides: a mesh slot draws its override when one is set, else the model
// data's own material. Every override holds one reference, so an instance can
// be given a shared material (a selection glow, a team variant) and the
// material lives as long as some slot shows it. Pass priorities, in contrast,
// are written into the material objects themselves, which the model data and
// other instances may share: that is how a whole model is moved between
// drawing passes at once.
#include "shared/world/tmmodel.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "platform/win32/wintime.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"
#include "shared/render/material.h"
#include "shared/world/animcontrol.h"

namespace {
constexpr const char* kCaption = "tmmodel warning";
// Shader versions at or below these mean the device has no shaders at all.
constexpr uint32_t kNoVertexShaders = 0xFFFE0000u;
constexpr uint32_t kNoPixelShaders = 0xFFFF0000u;

// The device's shader versions, from the query the program's model start-up
// step names; without one (the headless tools) there is no device and so no
// shaders, as the null device reports.
TmModelShaderQuery gShaderQuery = nullptr;

// The material calls (see tmmodel_SetMaterials); the defaults find, copy and
// change nothing.
TmModelMaterials gMaterials{};

// The diagonal sits at every fifth float, so the result is the same whether a matrix is stored by
// rows or by columns; the transposed world matrix and the texture matrices can share it.
void Identity(float* m) {
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Taking a reference writes the count directly and needs no material calls; giving one back goes
// through gMaterials.release. Null is accepted, so an empty slot needs no test by the caller.
void AddMaterialRef(Material* m) {
    if (m) m->refs++;
}

// Takes the pointer by reference and nulls it, so a slot that was already released can be passed
// again without dropping a second reference.
void ReleaseMaterial(Material*& m) {
    if (m) gMaterials.release(m);
    m = nullptr;
}

// Slots exist only on a made instance: an embedded record has no parts.
const ModelDataLevel* Level0(const TmModel* model) {
    return model && model->parts && model->data && model->data->levelCount > 0 ? model->data->level : nullptr;
}

// Clamped to the size of the overrides array, so a loop up to this count stays inside it even if
// the data names more meshes. It is 0 for an embedded record, which makes the material loops below
// do nothing.
int MeshCount(const TmModel* model) {
    const ModelDataLevel* l = Level0(model);
    return l ? (l->meshCount < MODELDATA_MAX_MESHES ? l->meshCount : MODELDATA_MAX_MESHES) : 0;
}

// Answers 0 for a bad mesh index as well as for a negative count, so a slot index tested against
// it is valid for both the data's materials and the overrides.
int SlotCount(const TmModel* model, int mesh) {
    const ModelDataLevel* l = Level0(model);
    if (!l || mesh < 0 || mesh >= MeshCount(model)) return 0;
    int n = l->meshes[mesh].materialCount;
    return n < 0 ? 0 : (n > MODELDATA_MAX_MATERIALS ? MODELDATA_MAX_MATERIALS : n);
}

// Makes no checks of its own: Level0 may be null, so callers first test mesh and slot against
// MeshCount and SlotCount.
Material* OwnMaterial(const TmModel* model, int mesh, int slot) { return Level0(model)->meshes[mesh].materials[slot]; }

// The pointer is borrowed: no reference is added, and it may go stale once the slot's override is
// released.
Material* CurrentMaterial(const TmModel* model, int mesh, int slot) {
    Material* o = model->levels[0].overrides[mesh][slot];
    return o ? o : OwnMaterial(model, mesh, slot);
}

// A null material clears the override, after which the slot draws the model data's own material
// again.
void SetOverride(TmModel* model, int mesh, int slot, Material* material) {
    Material*& o = model->levels[0].overrides[mesh][slot];
    AddMaterialRef(material);  // before the release: setting the same material again must keep it alive
    ReleaseMaterial(o);
    o = material;
}

// One missing shader kind is enough: a vertex version of 0xFFFE0200 with a pixel version of
// 0xFFFF0000 still counts as shaderless, because the second value is not above its limit.
bool DeviceIsShaderless(void) {
    uint32_t vertex = 0, pixel = 0;
    if (!gShaderQuery || !gShaderQuery(&vertex, &pixel)) return true;
    return vertex <= kNoVertexShaders || pixel <= kNoPixelShaders;
}

// Null for an embedded record and for any level without an instance; tmmodel_Create fills level 0
// only. Callers take null as the sign to use the rest skeleton.
const granny_skeleton* SkeletonOf(const TmModel* model, int level) {
    if (!model || level < 0 || level >= TMMODEL_LEVELS || !model->levels[level].instance) return nullptr;
    return GrannyGetSourceSkeleton(model->levels[level].instance);
}

// Bone names longer than the conversion buffer go through a heap block of
// their own, after one warning; the lookup itself works either way.
template <typename Fn>
auto WithBoneName(const char* name, Fn&& fn) {
    // The end character needs its own byte: a name of 100 characters passes the test below, one of
    // 101 goes to the heap.
    char local[TMMODEL_BONE_NAME_SIZE];
    size_t length = strlen(name);
    if (length < sizeof local) {
        util_AnsiToAnsiText(name, -1, local);
        return fn(local);
    }
    REPORT_CAPTION(ERROR_LEVEL_WARNING, kCaption,
                   "Bone name passed to tmmodel_GetBoneWorldPosition would overflow convertion buffer");
    char* block = static_cast<char*>(MEM_ALLOC(static_cast<uint32_t>(length + 1), 0, "bone name"));
    // Without a block the lookup still runs, on an empty name, so the caller gets an answer of the
    // usual type.
    if (!block) return fn("");
    memcpy(block, name, length + 1);
    // The result is taken before the block is freed, so fn must not return or keep the name
    // pointer.
    auto result = fn(block);
    MEM_FREE(block);
    return result;
}

// Compares without regard to case, and the first match wins. The second bound keeps the index
// inside the bone table when boneCount is larger.
int RestBone(const TmModel* model, const char* name) {
    if (!model->data) return -1;
    for (int i = 0; i < model->data->boneCount && i < MODELDATA_MAX_BONES; i++)
        if (strcasecmp(model->data->bones[i].name, name) == 0) return i;
    return -1;
}
}  // namespace

void tmmodel_SetShaderQuery(TmModelShaderQuery query) { gShaderQuery = query; }
// The table is copied, so the caller's struct need not outlive the call. A reference is released
// through whichever table is set at that moment, not the one in force when it was taken.
void tmmodel_SetMaterials(const TmModelMaterials* calls) { gMaterials = calls ? *calls : TmModelMaterials{}; }
void tmmodel_ReleaseMaterial(Material* material) {
    if (material) gMaterials.release(material);
}

// Builds the record first, then its parts block, and takes the reference on the data only after
// both exist, so the early exits have no reference to undo. The record comes from the pool but the
// parts come from the tracked heap, and tmmodel_Release must return each to its own source.
TmModel* tmmodel_Create(ModelData* data, Allocator* pool) {
    if (!data || data->levelCount < 1 || !data->level || !data->level->model) return nullptr;
    if (!pool) pool = &allocator_Default;
    TmModel* m = static_cast<TmModel*>(pool->alloc(pool, sizeof(TmModel), 0, data->name));
    if (!m) return nullptr;
    // Whatever is not set below must read as null or zero: level 1, the control, the attachment
    // count and the texture pointers are all tested that way later.
    memset(m, 0, sizeof *m);
    m->allocator = pool;
    m->parts = static_cast<TmModelParts*>(MEM_ALLOC(sizeof(TmModelParts), MEMA_ZERO, "TmModelParts"));
    if (!m->parts) {
        pool->free(pool, m);
        return nullptr;
    }
    // These pointers lead into the parts block and own nothing; they become invalid together when
    // the block is freed.
    m->world = m->parts->world;
    m->attachments = m->parts->attachments;
    m->levels[0].overrides = m->parts->overrides;
    m->staticVertices = m->parts->staticVertices;
    m->vertexRanges = m->parts->vertexRanges;
    m->data = data;
    modeldata_AddRef(data);
    m->levels[0].instance = GrannyInstantiateModel(data->level->model);
    const granny_skeleton* s = data->level->model->Skeleton;
    // The pose is sized from the same skeleton that tmmodel_GetBoneCount reads through the
    // instance, which is why that count can guard reads of the pose.
    m->worldPose = GrannyNewWorldPose(s ? s->BoneCount : 0);
    m->refcount = 1;
    m->color = 0xFFFFFFFFu;
    m->color2 = 0;
    Identity(m->world);
    // Asked once, here: naming another shader query later does not change the flag of instances
    // already made.
    m->flags = DeviceIsShaderless() ? TMMODEL_SHADERLESS : 0;
    if (data->textureAnimationCount > 0) {
        // One matrix is 16 floats, 64 bytes; the 15 spare bytes leave room to align the start. If
        // this allocation fails the instance is still returned, with textureMatrices null.
        m->textureBlock =
            MEM_ALLOC(static_cast<uint32_t>(data->textureAnimationCount) * 64 + 15, MEMA_ZERO, "materialTrans");
        if (m->textureBlock) {
            // Rounds up to the next multiple of 16: an address ending in 0x08 becomes 0x17 after
            // the addition and 0x10 after the mask. The unrounded address stays in textureBlock
            // because that is the one to free.
            uintptr_t p = (reinterpret_cast<uintptr_t>(m->textureBlock) + 15) & ~static_cast<uintptr_t>(15);
            m->textureMatrices = reinterpret_cast<float*>(p);
            for (int t = 0; t < data->textureAnimationCount; t++) Identity(m->textureMatrices + 16 * t);
        }
    }
    return m;
}

int tmmodel_AddRef(TmModel* model) { return model ? ++model->refcount : 0; }

// Only the call that brings the count to zero or below tears the instance down. The order matters:
// whatever points into the parts block goes before the block, and the record itself goes last.
int tmmodel_Release(TmModel* model) {
    if (!model) return 0;
    if (--model->refcount > 0) return model->refcount;
    if (model->textureBlock) MEM_FREE(model->textureBlock);
    model->textureBlock = nullptr;
    model->textureMatrices = nullptr;
    for (int i = 0; i < model->attachmentCount && i < TMMODEL_MAX_ATTACHMENTS; i++) {
        // May recurse into a full teardown when this was the attached instance's last reference;
        // an attachment without an instance passes null, which is accepted.
        tmmodel_Release(model->attachments[i].instance);
        memset(&model->attachments[i], 0, sizeof model->attachments[i]);
    }
    model->attachmentCount = 0;
    if (model->worldPose) GrannyFreeWorldPose(model->worldPose);
    model->worldPose = nullptr;
    // The control's Granny controls belong to the instance: they go first.
    animcontrol_DestroyControl(model->control);
    model->control = nullptr;
    // Level 1 has null overrides, so its inner loop ends at once. The override references must be
    // given back here, while the parts block that holds the slots still exists.
    for (TmModelLevel& level : model->levels) {
        if (level.instance) GrannyFreeModelInstance(level.instance);
        level.instance = nullptr;
        for (int i = 0; level.overrides && i < MODELDATA_MAX_MESHES; i++)
            for (Material*& m : level.overrides[i]) ReleaseMaterial(m);
        level.overrides = nullptr;
    }
    // The data goes after the Granny instance, which was made from the data's model. The cast is
    // needed because the record holds it as const while releasing changes its count.
    ModelData* data = const_cast<ModelData*>(model->data);
    model->data = nullptr;
    if (data) modeldata_Release(data);
    model->refcount = 0;
    if (model->parts && model->parts->skinCache) MEM_FREE(model->parts->skinCache);
    MEM_FREE(model->parts);
    model->parts = nullptr;
    model->world = nullptr;
    model->attachments = nullptr;
    model->staticVertices = nullptr;
    model->vertexRanges = nullptr;
    // Read out before the free, since the allocator pointer lies in the record being freed.
    Allocator* a = model->allocator ? model->allocator : &allocator_Default;
    a->free(a, model);
    return 0;
}

// An embedded record has no world matrix and is returned unchanged. The matrix is copied, so the
// caller's array may be reused.
TmModel* tmmodel_SetWorldMatrix(TmModel* model, const float* matrix16) {
    if (!model || !model->world) return model;
    if (matrix16)
        memcpy(model->world, matrix16, 16 * sizeof(float));
    else
        Identity(model->world);
    return model;
}

// Takes its own reference on the instance, so the caller keeps the one it had. The whole struct is
// copied except the time stamp, which is set here whatever the caller wrote.
bool tmmodel_AddAttachment(TmModel* model, const TmModelAttachment* attachment) {
    if (!model || !attachment || !model->attachments || model->attachmentCount >= TMMODEL_MAX_ATTACHMENTS) return false;
    if (attachment->instance) tmmodel_AddRef(attachment->instance);
    TmModelAttachment& slot = model->attachments[model->attachmentCount];
    slot = *attachment;
    slot.timeStamp = GetTickCount();
    model->attachmentCount++;
    return true;
}

// Removes the first match only; an instance attached twice needs two calls.
bool tmmodel_RemoveAttachment(TmModel* model, const TmModel* attached) {
    if (!model || !attached || !model->attachments) return false;
    for (int i = 0; i < model->attachmentCount; i++) {
        if (model->attachments[i].instance != attached) continue;
        tmmodel_Release(model->attachments[i].instance);
        int last = model->attachmentCount - 1;
        // The last entry fills the hole, so order is not kept: removing A from A, B, C leaves C,
        // B. Indexes held across this call may name another attachment.
        if (i != last) model->attachments[i] = model->attachments[last];
        memset(&model->attachments[last], 0, sizeof model->attachments[last]);
        model->attachmentCount--;
        return true;
    }
    return false;
}

int tmmodel_GetBoneCount(const TmModel* model) {
    const granny_skeleton* s = SkeletonOf(model, 0);
    if (s) return s->BoneCount;
    return model && model->data ? model->data->boneCount : 0;
}

// The out array is filled before any test, so every non-null out comes back with at least the
// origin and a fourth component of 1.
float* tmmodel_GetBonePosition(TmModel* model, int bone, float out[4]) {
    if (!out) return nullptr;
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (!model) return out;
    if (!model->worldPose || !SkeletonOf(model, 0)) {
        // An embedded record has no pose: the rest skeleton answers.
        tmmodel_GetBoneRestPosition(model, bone, out);
        return out;
    }
    // A bad index would read past the pose: the model origin answers instead.
    if (bone < 0 || bone >= tmmodel_GetBoneCount(model)) return out;
    // Granny's 4 x 4 has its translation in floats 12 to 14, unlike the record's own world matrix,
    // which is transposed.
    const float* m = GrannyGetWorldPose4x4(model->worldPose, bone);
    if (!m) return out;
    out[0] = m[12];
    out[1] = m[13];
    out[2] = m[14];
    return out;
}

// The index belongs to the skeleton of the given level, or to the data's rest bones when that
// level has no instance.
int tmmodel_FindBone(const TmModel* model, const char* name, int level) {
    if (!model || !name) return -1;
    const granny_skeleton* s = SkeletonOf(model, level);
    return WithBoneName(name, [&](const char* n) -> int {
        if (!s) return RestBone(model, n);
        int32_t index = -1;
        return GrannyFindBoneByName(s, n, &index) ? index : -1;
    });
}

// When the bone is missing it reports and returns null with out untouched, unlike
// tmmodel_GetBonePosition, which answers a bad index with the origin.
float* tmmodel_GetBoneWorldPosition(TmModel* model, const char* name, float out[4], int level) {
    if (!model || !name || !out) return nullptr;
    int bone = tmmodel_FindBone(model, name, level);
    if (bone < 0) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kCaption, "Unable to find bone %s", name);
        return nullptr;
    }
    return tmmodel_GetBonePosition(model, bone, out);
}

// Writes three floats only, and zeroes them before the tests, so a failed query still leaves a
// defined position. Out itself must not be null.
int tmmodel_GetBoneRestPosition(const TmModel* model, int bone, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (!model || !model->data || bone < 0 || bone >= model->data->boneCount || bone >= MODELDATA_MAX_BONES) return 0;
    for (int i = 0; i < 3; i++) out[i] = model->data->bones[bone].rest[i];
    return 1;
}

float tmmodel_GetAnimDuration(const TmModel* model, int slot) {
    return model ? modeldata_GetSlotDuration(model->data, slot) : 0.0f;
}

// Works for a single digit, which is why n stops at 9. For "knight_R1.dds" and n = 3 the match is
// at 6, so character 8 is replaced and the result is "knight_R3.dds"; its 13 characters need an
// outSize of 14.
bool tmmodel_MakeVariantTextureName(const char* name, int n, char* out, int outSize) {
    if (!name || !out || outSize <= 0 || n < 0 || n > 9) return false;
    const char* r1 = strstr(name, "_R1");
    size_t length = strlen(name);
    if (!r1 || length + 1 > static_cast<size_t>(outSize)) return false;
    memcpy(out, name, length + 1);
    out[(r1 - name) + 2] = static_cast<char>('0' + n);
    return true;
}

// Each slot first loses its override, then gets the variant: none for n = 1, an existing material
// with the variant's name if one is found, else a copy of the own material with a renamed texture.
// It returns -1 when no slot was given a variant and n is not 1.
int tmmodel_SetMaterialVariant(TmModel* model, int n) {
    if (!model) return -1;
    // A game object's embedded record has no slots of its own; it answers as
    // the drawn instance of a model with materials would, so that the rank
    // rules read the same whether or not this machine draws.
    if (!model->levels[0].instance) return model->data ? n : -1;
    if (n < 0 || MeshCount(model) == 0) return -1;
    int result = -1;
    for (int mesh = 0; mesh < MeshCount(model); mesh++) {
        for (int slot = 0; slot < SlotCount(model, mesh); slot++) {
            // Done before the search, so a slot for which no variant can be made falls back to its
            // own material rather than keeping the previous variant.
            ReleaseMaterial(model->levels[0].overrides[mesh][slot]);
            Material* own = OwnMaterial(model, mesh, slot);
            if (n == 1) {
                result = own ? 1 : 0;
                continue;
            }
            if (!own) continue;
            char name[256];
            // A material called "stone" with n = 3 is looked up as "stone_R3". The suffix is
            // appended to the material name, whereas in the texture name the digit is replaced.
            snprintf(name, sizeof name, "%s_R%d", gMaterials.getName(own) ? gMaterials.getName(own) : "", n);
            if (Material* found = gMaterials.findMaterial(name)) {
                model->levels[0].overrides[mesh][slot] = found;  // keeps the find's reference
                result = 1;
                continue;
            }
            const char* texture = gMaterials.getStageTextureName(own, gMaterials.getPass(own, 0), 0);
            char variant[256];
            if (!texture || !tmmodel_MakeVariantTextureName(texture, n, variant, sizeof variant)) continue;
            Material* copy = gMaterials.copy(own, &allocator_Default);
            if (!copy) continue;
            gMaterials.setName(copy, name);
            // The copy lets go of its textures before the stage name changes, and loadTextures
            // then works from the new name.
            gMaterials.releaseTextures(copy);
            if (!gMaterials.setStageTextureName(copy, gMaterials.getPass(copy, 0), 0, variant) ||
                !gMaterials.loadTextures(copy)) {
                // The slot has not received the copy yet, so this gives back the only reference
                // taken here.
                gMaterials.release(copy);
                continue;
            }
            // The slot keeps the reference that came with the copy, so none is added. The answer
            // of addMaterial is not used: the slot shows the copy either way.
            model->levels[0].overrides[mesh][slot] = copy;
            gMaterials.addMaterial(copy);
            result = 1;
        }
    }
    return result;
}

// The slot takes its own reference and the caller keeps its own. The result is 0 whether or not
// the indexes were valid.
int tmmodel_SetMeshMaterial(TmModel* model, int mesh, int slot, Material* material) {
    if (!model || !material || mesh < 0 || mesh >= MeshCount(model) || slot < 0 || slot >= SlotCount(model, mesh))
        return 0;
    SetOverride(model, mesh, slot, material);
    return 0;
}

// Adds one reference for each slot, so a model with 3 slots raises the material's count by 3.
int tmmodel_SetAllMeshMaterials(TmModel* model, Material* material) {
    if (!model || !material) return 0;
    for (int mesh = 0; mesh < MeshCount(model); mesh++)
        for (int slot = 0; slot < SlotCount(model, mesh); slot++) SetOverride(model, mesh, slot, material);
    return 0;
}

Material* tmmodel_GetMeshMaterial(TmModel* model, int mesh, int slot) {
    if (!model || mesh < 0 || mesh >= MeshCount(model) || slot < 0 || slot >= SlotCount(model, mesh)) return nullptr;
    Material* m = CurrentMaterial(model, mesh, slot);
    AddMaterialRef(m);
    return m;
}

// With keepTextures each slot that shows a material gets its own copy of the new one, carrying the
// old one's stage textures; otherwise all slots share the given material.
bool tmmodel_ReplaceMaterials(TmModel* model, Material* material, bool keepTextures) {
    if (!model) return true;
    for (int mesh = 0; mesh < MeshCount(model); mesh++)
        for (int slot = 0; slot < SlotCount(model, mesh); slot++) {
            Material* current = CurrentMaterial(model, mesh, slot);
            if (keepTextures && current) {
                Material* copy = gMaterials.copy(material, &allocator_Default);
                // When the copy fails the slot goes on showing what it had.
                if (!copy) continue;
                for (int pass = 0; pass < gMaterials.getPassCount(current); pass++)
                    gMaterials.copyStageTextures(copy, current, pass);
                // Only after the textures are copied: current may be this very override, and the
                // release may free it.
                ReleaseMaterial(model->levels[0].overrides[mesh][slot]);
                model->levels[0].overrides[mesh][slot] = copy;  // the copy's own reference
            } else {
                SetOverride(model, mesh, slot, material);
            }
        }
    return true;
}

// Writes into the material on show, own or override, so the change reaches whatever else uses that
// material. A material found in several slots is simply written again with the same value.
bool tmmodel_SetAllPassPriority(TmModel* model, int32_t priority) {
    if (!model) return true;
    for (int mesh = 0; mesh < MeshCount(model); mesh++)
        for (int slot = 0; slot < SlotCount(model, mesh); slot++) {
            Material* m = CurrentMaterial(model, mesh, slot);
            for (int pass = 0; m && pass < gMaterials.getPassCount(m); pass++)
                gMaterials.setPassRenderState(m, pass, MATERIAL_RS_PRIORITY, static_cast<uint32_t>(priority));
        }
    return true;
}

// Tells whether any pass was changed. A material shared by two slots is changed at the first; at
// the second its passes already have the new priority, and the answer stays true.
bool tmmodel_ReplacePassPriority(TmModel* model, int32_t oldPriority, int32_t newPriority) {
    if (!model) return false;
    bool changed = false;
    for (int mesh = 0; mesh < MeshCount(model); mesh++)
        for (int slot = 0; slot < SlotCount(model, mesh); slot++) {
            Material* m = CurrentMaterial(model, mesh, slot);
            for (int pass = 0; m && pass < gMaterials.getPassCount(m); pass++)
                if (gMaterials.getPassPriority(m, pass) == oldPriority) {
                    gMaterials.setPassRenderState(m, pass, MATERIAL_RS_PRIORITY, static_cast<uint32_t>(newPriority));
                    changed = true;
                }
        }
    return changed;
}
