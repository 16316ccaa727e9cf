// Runtime materials (see material.h).
//
// Everything a material owns comes from its own Allocator, so that a material
// made on a caller's pool is freed into that pool. Pass and stage indices are
// checked once by the GetPass and GetStage operations; the record getters
// below check again so that a stale index never reaches memory.
#include "shared/render/material.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "shared/core/allocator.h"
#include "shared/core/btree.h"
#include "shared/core/dwarray.h"
#include "shared/core/dwlist.h"
#include "shared/core/mem.h"
#include "shared/render/dxutil.h"
#include "shared/render/matscript.h"
#include "shared/render/texturemgr.h"

namespace {

// Render-state index -> Direct3D render state. WRAP5, WRAP6 and FILLMODE have
// no index: files never name them.
constexpr uint32_t kRenderStates[MATERIAL_RS_COUNT] = {
    D3DRS_SHADEMODE,
    D3DRS_SRCBLEND,
    D3DRS_DESTBLEND,
    D3DRS_CULLMODE,
    D3DRS_ZENABLE,
    D3DRS_ZWRITEENABLE,
    D3DRS_TEXTUREFACTOR,
    D3DRS_ALPHABLENDENABLE,
    D3DRS_LIGHTING,
    D3DRS_ZBIAS,
    D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE,
    D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_EMISSIVEMATERIALSOURCE,
    D3DRS_ALPHAREF,
    D3DRS_ALPHATESTENABLE,
    D3DRS_ALPHAFUNC,
    D3DRS_ZFUNC,
    D3DRS_WRAP0,
    D3DRS_WRAP0 + 1,
    D3DRS_WRAP0 + 2,
    D3DRS_WRAP0 + 3,
    D3DRS_WRAP0 + 4,
    D3DRS_WRAP7,
    D3DRS_LINEPATTERN,
    D3DRS_LASTPIXEL,
    D3DRS_DITHERENABLE,
    D3DRS_FOGENABLE,
    D3DRS_SPECULARENABLE,
    D3DRS_ZVISIBLE,
    D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE,
    D3DRS_FOGSTART,
    D3DRS_FOGEND,
    D3DRS_FOGDENSITY,
    D3DRS_EDGEANTIALIAS,
    D3DRS_RANGEFOGENABLE,
    D3DRS_STENCILENABLE,
    D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL,
    D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC,
    D3DRS_STENCILREF,
    D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK,
    D3DRS_CLIPPING,
    D3DRS_AMBIENT,
    D3DRS_FOGVERTEXMODE,
    D3DRS_COLORVERTEX,
    D3DRS_LOCALVIEWER,
    D3DRS_NORMALIZENORMALS,
    D3DRS_VERTEXBLEND,
    D3DRS_CLIPPLANEENABLE,
    D3DRS_SOFTWAREVERTEXPROCESSING,
    D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN,
    D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A,
    D3DRS_POINTSCALE_B,
    D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK,
    D3DRS_PATCHEDGESTYLE,
    D3DRS_PATCHSEGMENTS,
    D3DRS_POINTSIZE_MAX,
    D3DRS_INDEXEDVERTEXBLENDENABLE,
    D3DRS_COLORWRITEENABLE,
    D3DRS_TWEENFACTOR,
    D3DRS_POSITIONORDER,
    D3DRS_NORMALORDER,
    D3DRS_BLENDOP,
};

// Stage-state index -> Direct3D texture stage state. Rows must keep the order of the MATERIAL_SSI_
// indices, because the setters store the value found here and not the index.
constexpr uint32_t kStageStates[MATERIAL_SS_COUNT] = {
    D3DTSS_COLOROP,        D3DTSS_COLORARG0,
    D3DTSS_COLORARG1,      D3DTSS_COLORARG2,
    D3DTSS_ALPHAOP,        D3DTSS_ALPHAARG0,
    D3DTSS_ALPHAARG1,      D3DTSS_ALPHAARG2,
    D3DTSS_BUMPENVMAT00,   D3DTSS_BUMPENVMAT01,
    D3DTSS_BUMPENVMAT10,   D3DTSS_BUMPENVMAT11,
    D3DTSS_TEXCOORDINDEX,  D3DTSS_ADDRESSU,
    D3DTSS_ADDRESSV,       D3DTSS_ADDRESSW,
    D3DTSS_BORDERCOLOR,    D3DTSS_MAGFILTER,
    D3DTSS_MINFILTER,      D3DTSS_MIPFILTER,
    D3DTSS_MIPMAPLODBIAS,  D3DTSS_MAXMIPLEVEL,
    D3DTSS_MAXANISOTROPY,  D3DTSS_BUMPENVLSCALE,
    D3DTSS_BUMPENVLOFFSET, D3DTSS_TEXTURETRANSFORMFLAGS,
    D3DTSS_RESULTARG,
};
// Spot checks that tie index constants to table rows. A row inserted or dropped ahead of one of
// these positions stops the build instead of sending a state to the wrong place.
static_assert(kRenderStates[MATERIAL_RSI_LIGHTING] == D3DRS_LIGHTING);
static_assert(kRenderStates[MATERIAL_RSI_FOGENABLE] == D3DRS_FOGENABLE);
static_assert(kRenderStates[MATERIAL_RSI_FOGSTART] == D3DRS_FOGSTART);
static_assert(kRenderStates[MATERIAL_RSI_FOGEND] == D3DRS_FOGEND);
static_assert(kStageStates[MATERIAL_SSI_TEXTURETRANSFORMFLAGS] == D3DTSS_TEXTURETRANSFORMFLAGS);

constexpr uint32_t kPassPageSize = 2;
constexpr uint32_t kStagePageSize = 8;
// A 4x4 matrix of 4-byte floats: 16 * 4 = 64 bytes.
constexpr uint32_t kTransformSize = 64;

// Zero-filled, whatever the allocator does with the flag.
void* Alloc(Allocator* a, uint32_t size, const char* tag) {
    void* p = a->alloc(a, size, MEMA_ZERO, tag);
    if (p) memset(p, 0, size);
    return p;
}
// Accepts null, so optional texts and arrays can be freed without a test at the call.
void Free(Allocator* a, void* p) {
    if (p) a->free(a, p);
}

}  // namespace

/*
================
Record getters
================
*/
MatPass* material_GetPassRecord(const Material* material, int pass) {
    // A negative index gives null, so the -1 of a failed material_FindPass or material_AddPass can
    // be passed straight in.
    if (!material || pass < 0 || (uint32_t)pass >= material->passes->count) return nullptr;
    return (MatPass*)dwlist_GetAt(material->passes, (uint32_t)pass);
}

// Resolves both indices and gives null when either is out of range. The record belongs to the pass
// and stays at its address until the material is released.
static MatStage* material_StageRecord(const Material* material, int pass, int stage) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p || stage < 0 || (uint32_t)stage >= p->stages->count) return nullptr;
    return (MatStage*)dwlist_GetAt(p->stages, (uint32_t)stage);
}

/*
================
material_ReplaceText

Replaces a text in place when it fits its capacity; null frees it.
================
*/
static bool material_ReplaceText(Allocator* a, char** text, uint32_t* capacity, const char* value) {
    if (!value) {
        Free(a, *text);
        *text = nullptr;
        *capacity = 0;
        return true;
    }
    // Counts the terminator: "blue" needs 5 bytes.
    uint32_t need = (uint32_t)strlen(value) + 1;
    if (*text && need < *capacity) {
        // memmove, because value may point into the very text being replaced.
        memmove(*text, value, need);
        return true;
    }
    // Made and filled before the old text goes. A failed allocation therefore leaves the old text
    // standing, and value may point into it.
    char* fresh = (char*)Alloc(a, need, "materialText");
    if (!fresh) return false;
    memcpy(fresh, value, need);
    Free(a, *text);
    *text = fresh;
    *capacity = need;
    return true;
}

/*
================
Shader cores
================
*/
static void material_ReleaseVSCore(Material* material, VShaderCore* core) {
    // Cores are shared between a material and its copies, so a pass gives up one reference here
    // and the last holder frees the core.
    if (!core || --core->refs > 0) return;
    // A non-null object marks a handle made by the device. In a core for a fixed vertex format the
    // object is null and the handle is a format code, which must not be passed to
    // DeleteVertexShader.
    if (core->object && material->device) material->device->DeleteVertexShader(core->handle);
    dwarray_Destroy(core->object);
    dwarray_Destroy(core->declaration);
    dwarray_Destroy(core->strides);
    Free(material->allocator, core);
}

static void material_ReleasePSCore(Material* material, PShaderCore* core) {
    if (!core || --core->refs > 0) return;
    // MATERIAL_NO_PIXEL_SHADER marks a core without a device shader, so there is nothing to delete
    // for it.
    if (core->object && core->handle != MATERIAL_NO_PIXEL_SHADER && material->device)
        material->device->DeletePixelShader(core->handle);
    dwarray_Destroy(core->object);
    Free(material->allocator, core);
}

/*
================
Register arrays
================
*/
static void material_FreeRegs(Allocator* a, MatRegArray* regs) {
    // Frees the start of the block and not data, which may have been moved up to a 16-byte
    // boundary. The record is then cleared, so a second call finds nothing to free.
    Free(a, regs->allocation);
    *regs = MatRegArray{};
}

// Gives regs a zeroed array of count elements with its data on a 16-byte boundary. A count of 0
// frees the array and succeeds. On failure the old array is untouched, since it is freed after the
// new block has been obtained.
static bool material_MakeRegs(Allocator* a, MatRegArray* regs, uint32_t count, uint32_t elementSize) {
    if (count == 0) {
        material_FreeRegs(a, regs);
        return true;
    }
    // Divides instead of multiplying so that the test itself cannot overflow. For 16-byte
    // registers the limit is 0x00FFFFFF / 16 = 1048575 elements.
    if (count > 0x00FFFFFFu / elementSize) return false;
    // The 15 spare bytes leave room to move the start up to the next multiple of 16.
    void* raw = Alloc(a, count * elementSize + 15, "regArray");
    if (!raw) return false;
    material_FreeRegs(a, regs);
    regs->allocation = raw;
    // Rounds up to a multiple of 16: a block at 0x1004 gives 0x1013, and clearing the low four
    // bits gives 0x1010. A block already at 0x1010 stays there.
    regs->data = (void*)(((uintptr_t)raw + 15) & ~(uintptr_t)15);
    regs->count = count;
    return true;
}

// Overwrites dest without freeing it, so dest must not own an array yet. An empty source leaves it
// empty and counts as success.
static bool material_CopyRegs(Allocator* a, MatRegArray* dest, const MatRegArray* source, uint32_t elementSize) {
    *dest = MatRegArray{};
    if (!source->count) return true;
    if (!material_MakeRegs(a, dest, source->count, elementSize)) return false;
    memcpy(dest->data, source->data, source->count * elementSize);
    return true;
}

/*
================
Passes and stages: freeing
================
*/
static void material_FreeStage(Allocator* a, MatStage* stage) {
    if (!stage) return;
    Free(a, stage->states);
    Free(a, stage->textureName);
    // Gives back the one reference this stage holds; other holders keep the texture.
    if (stage->texture) tmtexture_Release(stage->texture);
    Free(a, stage);
}

// Frees a pass with what hangs from it. The pass name has no free of its own because it lies in
// the same block as the record. Parts that were not filled in are skipped, so a pass from an
// unfinished copy can come through here too.
static void material_FreePass(Material* material, MatPass* pass) {
    if (!pass) return;
    Allocator* a = material->allocator;
    Free(a, pass->baseStates);
    if (pass->stages) {
        // The stage records are separate allocations, so they go before the list that points to
        // them.
        for (uint32_t i = 0; i < pass->stages->count; i++)
            material_FreeStage(a, (MatStage*)dwlist_GetAt(pass->stages, i));
        dwlist_Destroy(pass->stages);
    }
    material_ReleaseVSCore(material, pass->vertexShader);
    material_ReleasePSCore(material, pass->pixelShader);
    for (MatRegArray* r : {&pass->vsFloat, &pass->vsInt, &pass->vsBool, &pass->psFloat, &pass->psInt, &pass->psBool})
        material_FreeRegs(a, r);
    if (pass->transforms) btree_Destroy(pass->transforms);
    Free(a, pass);
}

/*
================
material_Create
================
*/
Material* material_Create(IDirect3DDevice8* device, uint32_t userSlotCount, Allocator* allocator) {
    if (!allocator || !allocator->get) return nullptr;
    Allocator* a = allocator->get(allocator);
    // The limit on slots also keeps the size computed below well inside 32 bits.
    if (!a || !a->alloc || userSlotCount > 0xFFFF) return nullptr;
    // Record and user slots share one block, with the slots directly behind the record, so freeing
    // the material frees them too.
    auto* material =
        (Material*)Alloc(a, (uint32_t)(sizeof(Material) + userSlotCount * sizeof(int32_t)), "cpydmaterial");
    if (!material) return nullptr;
    material->allocator = a;
    material->userSlotCount = userSlotCount;
    material->userSlots = userSlotCount ? (int32_t*)(material + 1) : nullptr;
    // Stored without taking a reference. The device is called again when shaders are deleted, so
    // it has to outlive the material.
    material->device = device;
    // The caller owns this first reference and gives it back through material_Release.
    material->refs = 1;
    material->passes = dwlist_Create(kPassPageSize, a);
    if (!material->passes) {
        Free(a, material);
        return nullptr;
    }
    return material;
}

/*
================
material_Release
================
*/
int material_Release(Material* material) {
    if (!material) return 0;
    // Returns how many references remain; 0 means that the material is gone, or that null was
    // passed.
    if (--material->refs > 0) return material->refs;
    for (uint32_t i = 0; i < material->passes->count; i++)
        material_FreePass(material, (MatPass*)dwlist_GetAt(material->passes, i));
    dwlist_Destroy(material->passes);
    // Read out before the material is freed, because the allocator pointer lives inside that
    // block.
    Allocator* a = material->allocator;
    Free(a, material->name);
    Free(a, material);
    return 0;
}

// A null name drops the stored one, after which material_Copy refuses the material.
bool material_SetName(Material* material, const char* name) {
    return material && material_ReplaceText(material->allocator, &material->name, &material->nameCapacity, name);
}

const char* material_GetName(const Material* material) { return material ? material->name : nullptr; }

/*
================
material_Copy

States, colours, stages and registers are copied; shader cores are shared.
Pass flags and transforms belong to the original.
================
*/
Material* material_Copy(const Material* source, Allocator* allocator) {
    // The name is required, so an unnamed material cannot be copied. Without an allocator the copy
    // is made on the source's own.
    if (!source || !source->name) return nullptr;
    Material* m = material_Create(source->device, source->userSlotCount, allocator ? allocator : source->allocator);
    if (!m) return nullptr;
    Allocator* a = m->allocator;
    // Skipped without slots, when both userSlots pointers are null.
    if (source->userSlotCount) memcpy(m->userSlots, source->userSlots, source->userSlotCount * sizeof(int32_t));
    bool ok = material_SetName(m, source->name);
    for (uint32_t i = 0; ok && i < source->passes->count; i++) {
        const MatPass* from = (const MatPass*)dwlist_GetAt(source->passes, i);
        // Goes through material_AddPass so that the copy gets its own name text, stage list and
        // empty state cache. A -1 from it turns into a null record below and ends the copy.
        int index = material_AddPass(m, from->name);
        MatPass* to = material_GetPassRecord(m, index);
        if (!to) {
            ok = false;
            break;
        }
        if (from->baseStateCount) {
            to->baseStates = (MatStatePair*)Alloc(a, from->baseStateCount * sizeof(MatStatePair), "cpydBaseStates");
            if (!to->baseStates) {
                ok = false;
                break;
            }
            memcpy(to->baseStates, from->baseStates, from->baseStateCount * sizeof(MatStatePair));
            // The count is set after the array is in place, so that the two agree if a later step
            // fails.
            to->baseStateCount = from->baseStateCount;
        }
        to->priority = from->priority;
        memcpy(to->diffuse, from->diffuse, sizeof(to->diffuse));
        memcpy(to->specular, from->specular, sizeof(to->specular));
        memcpy(to->emissive, from->emissive, sizeof(to->emissive));
        memcpy(to->ambient, from->ambient, sizeof(to->ambient));
        for (uint32_t s = 0; ok && s < from->stages->count; s++) {
            const MatStage* fs = (const MatStage*)dwlist_GetAt(from->stages, s);
            // The new stage's index is fed straight into the lookup, so a failed material_AddStage
            // also ends as null here.
            MatStage* ts = material_StageRecord(m, index, material_AddStage(m, index));
            if (!ts) {
                ok = false;
                break;
            }
            if (fs->stateCount) {
                ts->states = (MatStatePair*)Alloc(a, fs->stateCount * sizeof(MatStatePair), "cpydStageStates");
                if (!ts->states) {
                    ok = false;
                    break;
                }
                memcpy(ts->states, fs->states, fs->stateCount * sizeof(MatStatePair));
                ts->stateCount = fs->stateCount;
            }
            if (fs->textureName &&
                !material_ReplaceText(a, &ts->textureName, &ts->textureNameCapacity, fs->textureName))
                ok = false;
            if (fs->texture) {
                // Textures are shared like shader cores: the copy takes its own reference, which
                // its release gives back.
                fs->texture->refs++;
                ts->texture = fs->texture;
            }
        }
        // Done even when a stage has failed. The references are taken together with the pointers,
        // so releasing the unfinished copy stays balanced.
        to->vertexShader = from->vertexShader;
        if (to->vertexShader) to->vertexShader->refs++;
        to->pixelShader = from->pixelShader;
        if (to->pixelShader) to->pixelShader->refs++;
        ok = ok && material_CopyRegs(a, &to->vsFloat, &from->vsFloat, 16) &&
             material_CopyRegs(a, &to->vsInt, &from->vsInt, 16) &&
             material_CopyRegs(a, &to->vsBool, &from->vsBool, 4) &&
             material_CopyRegs(a, &to->psFloat, &from->psFloat, 16) &&
             material_CopyRegs(a, &to->psInt, &from->psInt, 16) && material_CopyRegs(a, &to->psBool, &from->psBool, 4);
    }
    // An unfinished copy goes through the normal release, which gives back the texture and core
    // references taken so far.
    if (!ok) {
        m->refs = 1;
        material_Release(m);
        return nullptr;
    }
    return m;
}

/*
================
Passes
================
*/
int material_GetPassCount(const Material* material) { return material ? (int)material->passes->count : 0; }

int material_GetPass(const Material* material, int index) {
    // Checks an index and hands it back unchanged, or gives -1 when no such pass exists.
    return material_GetPassRecord(material, index) ? index : -1;
}

// Compares with regard to case and returns the first match. Passes without a name are passed over,
// and -1 means not found.
int material_FindPass(const Material* material, const char* name) {
    if (!material || !name) return -1;
    for (uint32_t i = 0; i < material->passes->count; i++) {
        const MatPass* p = (const MatPass*)dwlist_GetAt(material->passes, i);
        if (p->name && strcmp(p->name, name) == 0) return (int)i;
    }
    return -1;
}

const char* material_GetPassName(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    return p ? p->name : nullptr;
}

// Appends a pass and returns its index, or -1 with the material unchanged. Passes are added at the
// end and not removed one by one, so an index stays good for the life of the material.
int material_AddPass(Material* material, const char* name) {
    if (!material) return -1;
    Allocator* a = material->allocator;
    // Without a name the size is 0 and the name pointer stays null. A name such as "base" adds 5
    // bytes behind the record.
    uint32_t nameSize = name ? (uint32_t)strlen(name) + 1 : 0;
    auto* pass = (MatPass*)Alloc(a, (uint32_t)sizeof(MatPass) + nameSize, "matPass");
    if (!pass) return -1;
    if (name) {
        pass->name = (char*)(pass + 1);
        memcpy(pass->name, name, nameSize);
    }
    // The zero-filled record would otherwise claim that index 0, the shade mode, is cached with
    // value 0.
    pass->cachedIndex = MATERIAL_RS_NONE;
    pass->stages = dwlist_Create(kStagePageSize, a);
    // Neither the stage list nor the pass has another owner until the add succeeds, so both are
    // undone here.
    if (!pass->stages || !dwlist_Add(material->passes, pass)) {
        if (pass->stages) dwlist_Destroy(pass->stages);
        Free(a, pass);
        return -1;
    }
    return (int)material->passes->count - 1;
}

bool material_IsPassEnabled(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // A pass that does not exist counts as not enabled.
    return p && !(p->flags & MATPASS_DISABLED);
}

// Returns whether the pass was enabled before the call, so a caller can restore it afterwards. A
// missing pass also gives false.
bool material_SetPassDisabled(Material* material, int pass, bool disabled) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return false;
    bool wasEnabled = !(p->flags & MATPASS_DISABLED);
    p->flags = disabled ? (p->flags | MATPASS_DISABLED) : (p->flags & ~MATPASS_DISABLED);
    return wasEnabled;
}

int32_t material_GetPassPriority(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // A missing pass gives 0, the same as a pass whose priority was not set.
    return p ? p->priority : 0;
}

// Shared by the four colour setters. The offset must be that of a four-float field in MatPass,
// since c[0] to c[3] are written without further checks.
static void material_SetColour(Material* material, int pass, size_t offset, float r, float g, float b, float a) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return;
    float* c = (float*)((uint8_t*)p + offset);
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

// Returns a pointer into the pass itself, so later changes to the colour show through it. Null
// when the pass does not exist.
static const float* material_GetColour(const Material* material, int pass, size_t offset) {
    MatPass* p = material_GetPassRecord(material, pass);
    return p ? (const float*)((const uint8_t*)p + offset) : nullptr;
}

void material_SetPassDiffuse(Material* m, int pass, float r, float g, float b, float a) {
    material_SetColour(m, pass, offsetof(MatPass, diffuse), r, g, b, a);
}
// The fourth float of the specular colour holds the power and not an alpha, which is why the
// packed form of this colour leaves alpha out.
void material_SetPassSpecular(Material* m, int pass, float r, float g, float b, float power) {
    material_SetColour(m, pass, offsetof(MatPass, specular), r, g, b, power);
}
void material_SetPassEmissive(Material* m, int pass, float r, float g, float b, float a) {
    material_SetColour(m, pass, offsetof(MatPass, emissive), r, g, b, a);
}
void material_SetPassAmbient(Material* m, int pass, float r, float g, float b, float a) {
    material_SetColour(m, pass, offsetof(MatPass, ambient), r, g, b, a);
}
const float* material_GetPassDiffuse(const Material* m, int pass) {
    return material_GetColour(m, pass, offsetof(MatPass, diffuse));
}
const float* material_GetPassSpecular(const Material* m, int pass) {
    return material_GetColour(m, pass, offsetof(MatPass, specular));
}
const float* material_GetPassEmissive(const Material* m, int pass) {
    return material_GetColour(m, pass, offsetof(MatPass, emissive));
}
const float* material_GetPassAmbient(const Material* m, int pass) {
    return material_GetColour(m, pass, offsetof(MatPass, ambient));
}

bool material_SetPassTransform(Material* material, int pass, uint32_t id, const float* matrix16) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p || !matrix16) return false;
    // The tree is made when the first transform is set, so a pass without transforms costs no tree
    // and material_FreePass has to test for null.
    if (!p->transforms) p->transforms = btree_Create(kTransformSize, 3, 16, material->allocator);
    if (!p->transforms) return false;
    void* slot = btree_Insert(p->transforms, id);
    if (!slot) return false;
    // The matrix is copied into the tree's slot, so the caller's array can be dropped after the
    // call.
    memcpy(slot, matrix16, kTransformSize);
    return true;
}

const float* material_GetPassTransform(const Material* material, int pass, uint32_t id) {
    MatPass* p = material_GetPassRecord(material, pass);
    // No tree means that no transform was set; the answer is null, as for an unknown pass.
    if (!p || !p->transforms) return nullptr;
    return (const float*)btree_Find(p->transforms, id);
}

/*
================
Render states
================
*/
uint32_t material_GetPassStateCount(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // The length of the array from material_GetPassStates, without the pseudo states, which live
    // in the pass's own fields.
    return p ? p->baseStateCount : 0;
}

const MatStatePair* material_GetPassStates(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // The array is the pass's own. Replacing or appending states frees it, so the pointer should
    // not be kept across such a call.
    return p ? p->baseStates : nullptr;
}

// Maps 0..1 to 0..255 by cutting off the fraction: 0.5 gives 127.5 and so 127.
static uint32_t material_Byte(float c) {
    float v = c * 255.0f;
    if (!(v > 0.0f)) return 0;  // NaN and negatives
    // Clamped before the cast, because converting a float too large for uint32_t is undefined.
    if (v >= 255.0f) return 255;
    return (uint32_t)v;
}

// Packs red, green, blue and alpha as 0xAARRGGBB. The colour 1, 0.5, 0, 1 gives 0xFFFF7F00 with
// alpha and 0x00FF7F00 without.
static uint32_t material_PackColour(const float* c, bool withAlpha) {
    return (withAlpha ? material_Byte(c[3]) << 24 : 0) | material_Byte(c[0]) << 16 | material_Byte(c[1]) << 8 |
           material_Byte(c[2]);
}

// The reverse of the packing: 0x80FF0000 gives red 1, green and blue 0 and alpha 128 / 255, about
// 0.5. When alphaFromValue is false, c[3] keeps what it held.
static void material_UnpackColour(float* c, uint32_t value, bool alphaFromValue) {
    c[0] = (float)((value >> 16) & 0xFF) / 255.0f;
    c[1] = (float)((value >> 8) & 0xFF) / 255.0f;
    c[2] = (float)(value & 0xFF) / 255.0f;
    if (alphaFromValue) c[3] = (float)(value >> 24) / 255.0f;
}

// Pseudo states have no Direct3D render state behind them. Their value is worked out from the
// pass's colour, power and priority fields.
static uint32_t material_ReadPseudoState(const MatPass* p, int index) {
    switch (index) {
    case MATERIAL_RS_DIFFUSE: return material_PackColour(p->diffuse, true);
    case MATERIAL_RS_SPECULAR: return material_PackColour(p->specular, false);
    // The power travels as its raw float bits and is not converted to an integer: 1.0 comes out as
    // 0x3F800000.
    case MATERIAL_RS_POWER: {
        uint32_t bits;
        memcpy(&bits, &p->specular[3], 4);
        return bits;
    }
    case MATERIAL_RS_AMBIENT: return material_PackColour(p->ambient, true);
    case MATERIAL_RS_EMISSIVE: return material_PackColour(p->emissive, true);
    // The sign survives as a bit pattern: -1 reads as 0xFFFFFFFF and is cast back on writing.
    case MATERIAL_RS_PRIORITY: return (uint32_t)p->priority;
    default: return 0;
    }
}

static uint32_t material_WritePseudoState(MatPass* p, int index, uint32_t value) {
    // Read before the switch changes the fields, since the old value is what the caller gets back.
    uint32_t old = material_ReadPseudoState(p, index);
    switch (index) {
    case MATERIAL_RS_DIFFUSE: material_UnpackColour(p->diffuse, value, true); break;
    // The fourth float is left alone here because it holds the power, which has an index of its
    // own.
    case MATERIAL_RS_SPECULAR: material_UnpackColour(p->specular, value, false); break;
    case MATERIAL_RS_POWER: memcpy(&p->specular[3], &value, 4); break;
    // The top byte of the value is dropped and alpha becomes 0, so the state reads back with 0 in
    // its top byte. Emissive is treated the same way.
    case MATERIAL_RS_AMBIENT:
        material_UnpackColour(p->ambient, value, false);
        p->ambient[3] = 0.0f;
        break;
    case MATERIAL_RS_EMISSIVE:
        material_UnpackColour(p->emissive, value, false);
        p->emissive[3] = 0.0f;
        break;
    case MATERIAL_RS_PRIORITY: p->priority = (int32_t)value; break;
    default: break;
    }
    return old;
}

// A range test, so it relies on the pseudo indices forming one run from MATERIAL_RS_DIFFUSE to
// MATERIAL_RS_PRIORITY.
static bool material_IsPseudoState(int index) { return index >= MATERIAL_RS_DIFFUSE && index <= MATERIAL_RS_PRIORITY; }

// Takes a non-const material because a read fills the pass's one-entry cache. A state that is not
// in the list reads as 0, just like a state set to 0; the caller cannot tell them apart.
uint32_t material_GetPassRenderState(Material* material, int pass, int index) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return 0;
    // Holds the last index asked for, which saves the walk over the list when the same state is
    // read repeatedly.
    if (index == p->cachedIndex) return p->cachedValue;
    uint32_t value = 0;
    if (index >= 0 && index < MATERIAL_RS_COUNT) {
        uint32_t state = kRenderStates[index];
        // Runs to the end without stopping at a match, so of several pairs with the same state the
        // last one counts.
        for (uint32_t i = 0; i < p->baseStateCount; i++)
            if (p->baseStates[i].state == state) value = p->baseStates[i].value;
    } else if (material_IsPseudoState(index)) {
        value = material_ReadPseudoState(p, index);
    }
    p->cachedIndex = index;
    p->cachedValue = value;
    return value;
}

// Changes a state that the pass already lists and returns its old value. A state that is not
// listed is not added and gives 0; material_PutPassRenderState is the call that adds it.
uint32_t material_SetPassRenderState(Material* material, int pass, int index, uint32_t value) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return 0;
    uint32_t old = 0;
    if (index >= 0 && index < MATERIAL_RS_COUNT) {
        uint32_t state = kRenderStates[index];
        for (uint32_t i = 0; i < p->baseStateCount; i++)
            if (p->baseStates[i].state == state) {
                // No break here: duplicates of the state are changed together, and the old value
                // is that of the last one, as material_GetPassRenderState would report it.
                old = p->baseStates[i].value;
                p->baseStates[i].value = value;
            }
    } else if (material_IsPseudoState(index)) {
        old = material_WritePseudoState(p, index, value);
    } else {
        return 0;
    }
    // Drops the cached value when it belongs to the state just written, so that the next read
    // looks it up again.
    if (index == p->cachedIndex) p->cachedIndex = MATERIAL_RS_NONE;
    return old;
}

// These lists carry plain numbers in their pointer slots, so the element is converted and not
// followed.
static uint32_t material_ListValue(const DWList* list, uint32_t i) {
    return (uint32_t)(uintptr_t)dwlist_GetAt(list, i);
}

// Replaces the pass's whole state list from two parallel lists. Empty lists or lists of different
// length are refused, and when the result is false the pass is as it was.
bool material_SetPassRenderStates(Material* material, int pass, const DWList* indices, const DWList* values) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p || !indices || !values || !indices->count || indices->count != values->count) return false;
    uint32_t n = indices->count;
    // Keeps the byte count in the next line from wrapping in 32 bits.
    if (n > 0x00FFFFFFu / sizeof(MatStatePair)) return false;
    // Sized for the case in which each entry is a real render state. Pseudo states and unknown
    // indices take no pair: five entries with two pseudo states among them leave used at 3.
    auto* pairs = (MatStatePair*)Alloc(material->allocator, n * (uint32_t)sizeof(MatStatePair), "matbaseStates");
    if (!pairs) return false;
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t index = material_ListValue(indices, i);
        uint32_t value = material_ListValue(values, i);
        // The comparison is unsigned, so an index stored as a negative number is too large for the
        // table. Unknown indices are dropped without failing the call.
        if (index < (uint32_t)MATERIAL_RS_COUNT)
            pairs[used++] = MatStatePair{kRenderStates[index], value};
        else if (material_IsPseudoState((int)index))
            material_WritePseudoState(p, (int)index, value);
    }
    // The old array goes after the new one is complete. Pseudo states already written to the pass
    // are not part of this array and stay.
    Free(material->allocator, p->baseStates);
    p->baseStates = pairs;
    p->baseStateCount = used;
    // The whole list has changed, so whatever index was cached may have a new value.
    p->cachedIndex = MATERIAL_RS_NONE;
    return true;
}

/*
================
Stages
================
*/
int material_GetStageCount(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // Can be used without a test of its own, since a pass gets its stage list when it is made.
    return p ? (int)p->stages->count : 0;
}

int material_GetStage(const Material* material, int pass, int index) {
    // Checks an index and hands it back unchanged, or gives -1 when the pass or the stage does not
    // exist.
    return material_StageRecord(material, pass, index) ? index : -1;
}

// Appends a stage without states, texture name or texture and returns its index. On -1 the pass is
// unchanged.
int material_AddStage(Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return -1;
    auto* stage = (MatStage*)Alloc(material->allocator, sizeof(MatStage), "matStage");
    if (!stage) return -1;
    // Until the list takes the stage nothing else points to it, so a refused stage is freed here.
    if (!dwlist_Add(p->stages, stage)) {
        Free(material->allocator, stage);
        return -1;
    }
    return (int)p->stages->count - 1;
}

uint32_t material_GetStageStateCount(const Material* material, int pass, int stage) {
    MatStage* s = material_StageRecord(material, pass, stage);
    return s ? s->stateCount : 0;
}

const MatStatePair* material_GetStageStates(const Material* material, int pass, int stage) {
    MatStage* s = material_StageRecord(material, pass, stage);
    // The array belongs to the stage and is freed when states are replaced or appended, so fetch
    // it again after such a call.
    return s ? s->states : nullptr;
}

// Looks a state up without a cache. The last matching pair counts, and 0 stands for a missing
// stage, a bad index or a state that is not listed.
uint32_t material_GetStageState(const Material* material, int pass, int stage, int index) {
    MatStage* s = material_StageRecord(material, pass, stage);
    if (!s || index < 0 || index >= MATERIAL_SS_COUNT) return 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < s->stateCount; i++)
        if (s->states[i].state == kStageStates[index]) value = s->states[i].value;
    return value;
}

// Appends a pair to a state array owned by the material (null when refused).
static MatStatePair* material_AppendPair(Allocator* allocator, MatStatePair* pairs, uint32_t count, uint32_t state,
                                         uint32_t value, const char* tag) {
    // Equality is refused too, because one pair more than count has to fit.
    if (count >= 0x00FFFFFFu / sizeof(MatStatePair)) return nullptr;
    // The array grows by exactly one pair, so the count doubles as its capacity and no separate
    // size is kept. Building a long list this way copies it each time.
    auto* grown = (MatStatePair*)Alloc(allocator, (count + 1) * (uint32_t)sizeof(MatStatePair), tag);
    if (!grown) return nullptr;
    if (count) memcpy(grown, pairs, count * sizeof(MatStatePair));
    grown[count] = MatStatePair{state, value};
    // The old array is freed after its contents have been copied. The caller must store the
    // returned pointer, and on null it still owns the old array.
    Free(allocator, pairs);
    return grown;
}

// Sets a state whether or not the pass lists it yet, unlike material_SetPassRenderState, which
// changes existing pairs only. False means an unknown pass or index, or no memory.
bool material_PutPassRenderState(Material* material, int pass, int index, uint32_t value) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return false;
    // Pseudo states have a field in the pass, so there is nothing to append for them.
    if (material_IsPseudoState(index)) {
        material_SetPassRenderState(material, pass, index, value);
        return true;
    }
    if (index < 0 || index >= MATERIAL_RS_COUNT) return false;
    for (uint32_t i = 0; i < p->baseStateCount; i++)
        if (p->baseStates[i].state == kRenderStates[index]) {
            // Handed on to the setter, which also updates duplicates and drops the cached value.
            material_SetPassRenderState(material, pass, index, value);
            return true;
        }
    MatStatePair* grown = material_AppendPair(material->allocator, p->baseStates, p->baseStateCount,
                                              kRenderStates[index], value, "matbaseStates");
    if (!grown) return false;
    p->baseStates = grown;
    p->baseStateCount++;
    // An earlier read may have cached 0 for this state while it was missing from the list.
    p->cachedIndex = MATERIAL_RS_NONE;
    return true;
}

bool material_PutStageState(Material* material, int pass, int stage, int index, uint32_t value) {
    MatStage* s = material_StageRecord(material, pass, stage);
    if (!s || index < 0 || index >= MATERIAL_SS_COUNT) return false;
    for (uint32_t i = 0; i < s->stateCount; i++)
        if (s->states[i].state == kStageStates[index]) {
            s->states[i].value = value;
            return true;
        }
    // Reached when the stage has no pair for this state. If the append fails, the stage keeps its
    // old array and count.
    MatStatePair* grown = material_AppendPair(material->allocator, s->states, s->stateCount, kStageStates[index], value,
                                              "matstageStates");
    if (!grown) return false;
    s->states = grown;
    s->stateCount++;
    return true;
}

// Changes pairs already listed and returns the old value of the last one. A state that is not
// listed is left out and gives 0, so 0 does not show whether anything was changed.
uint32_t material_SetStageState(Material* material, int pass, int stage, int index, uint32_t value) {
    MatStage* s = material_StageRecord(material, pass, stage);
    if (!s || index < 0 || index >= MATERIAL_SS_COUNT) return 0;
    uint32_t old = 0;
    for (uint32_t i = 0; i < s->stateCount; i++)
        if (s->states[i].state == kStageStates[index]) {
            old = s->states[i].value;
            s->states[i].value = value;
        }
    return old;
}

// Replaces the stage's whole state list under the same terms as material_SetPassRenderStates:
// parallel lists of equal length, none empty. A stage has no pseudo states, so an index outside
// the table is simply left out.
bool material_SetStageStates(Material* material, int pass, int stage, const DWList* indices, const DWList* values) {
    MatStage* s = material_StageRecord(material, pass, stage);
    if (!s || !indices || !values || !indices->count || indices->count != values->count) return false;
    uint32_t n = indices->count;
    if (n > 0x00FFFFFFu / sizeof(MatStatePair)) return false;
    auto* pairs = (MatStatePair*)Alloc(material->allocator, n * (uint32_t)sizeof(MatStatePair), "matstageStates");
    if (!pairs) return false;
    // Counts the pairs kept, which can be fewer than n; unknown indices leave unused room at the
    // end of the array.
    uint32_t used = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t index = material_ListValue(indices, i);
        if (index < (uint32_t)MATERIAL_SS_COUNT)
            pairs[used++] = MatStatePair{kStageStates[index], material_ListValue(values, i)};
    }
    Free(material->allocator, s->states);
    s->states = pairs;
    s->stateCount = used;
    return true;
}

const char* material_GetStageTextureName(const Material* material, int pass, int stage) {
    MatStage* s = material_StageRecord(material, pass, stage);
    return s ? s->textureName : nullptr;
}

// Changes the name alone. The texture the stage holds stays until material_LoadTextures or one of
// the texture setters replaces it.
bool material_SetStageTextureName(Material* material, int pass, int stage, const char* name) {
    MatStage* s = material_StageRecord(material, pass, stage);
    return s && material_ReplaceText(material->allocator, &s->textureName, &s->textureNameCapacity, name);
}

// Hands out a reference of its own, so the caller has to release the texture when done with it.
TmTexture* material_GetStageTexture(const Material* material, int pass, int stage) {
    MatStage* s = material_StageRecord(material, pass, stage);
    if (!s || !s->texture) return nullptr;
    s->texture->refs++;
    return s->texture;
}

// Returns true when the stage took a different texture. False covers a bad index, a texture that
// was already set and the clearing of the stage, so it does not always mean failure.
bool material_SetStageTexture(Material* material, int pass, int stage, TmTexture* texture) {
    MatStage* s = material_StageRecord(material, pass, stage);
    if (!s) return false;
    // Clearing drops the texture but keeps its name, so material_LoadTextures can fetch it again.
    if (!texture) {
        if (s->texture) tmtexture_Release(s->texture);
        s->texture = nullptr;
        return false;
    }
    // Leaves the reference count alone when nothing changes; the stage keeps the one reference it
    // has.
    if (s->texture == texture) return false;
    if (s->texture) tmtexture_Release(s->texture);
    texture->refs++;
    s->texture = texture;
    // The stage's name follows the texture, so a later material_LoadTextures asks for the same
    // one.
    material_ReplaceText(material->allocator, &s->textureName, &s->textureNameCapacity, texture->name);
    return true;
}

void material_CopyStageTextures(Material* material, const Material* source, int pass) {
    MatPass* to = material_GetPassRecord(material, pass);
    MatPass* from = material_GetPassRecord(source, pass);
    if (!to || !from) return;
    // Runs over the target's stages. With three stages here and two in the source, the third loses
    // both its texture and its name.
    for (uint32_t i = 0; i < to->stages->count; i++) {
        MatStage* ts = (MatStage*)dwlist_GetAt(to->stages, i);
        const MatStage* fs = i < from->stages->count ? (const MatStage*)dwlist_GetAt(from->stages, i) : nullptr;
        TmTexture* texture = fs ? fs->texture : nullptr;
        // Taken before the release below, because both stages may hold the same texture and the
        // release could otherwise drop its last reference.
        if (texture) texture->refs++;
        if (ts->texture) tmtexture_Release(ts->texture);
        ts->texture = texture;
        // A null name from the source, or a missing source stage, frees the name here.
        material_ReplaceText(material->allocator, &ts->textureName, &ts->textureNameCapacity,
                             fs ? fs->textureName : nullptr);
    }
}

// Fetches the texture of each named stage and returns whether they were all found. It goes on
// after a miss so that the remaining stages still load. A null material counts as complete.
bool material_LoadTextures(Material* material) {
    if (!material) return true;
    bool all = true;
    for (uint32_t i = 0; i < material->passes->count; i++) {
        const MatPass* p = (const MatPass*)dwlist_GetAt(material->passes, i);
        for (uint32_t j = 0; j < p->stages->count; j++) {
            MatStage* s = (MatStage*)dwlist_GetAt(p->stages, j);
            // A stage without a name needs no lookup: it keeps the texture it may have and does
            // not affect the result.
            if (!s->textureName || !*s->textureName) continue;
            TmTexture* got = texturemgr_GetTexture(s->textureName, nullptr, 0, 0);
            if (got && got == s->texture) {
                tmtexture_Release(got);  // the stage already holds one
            } else {
                // The stage takes over the reference that came with got. If nothing was found, the
                // old texture goes as well and the stage is left empty.
                if (s->texture) tmtexture_Release(s->texture);
                s->texture = got;
            }
            if (!s->texture) all = false;
        }
    }
    return all;
}

// Lets go of the textures but leaves the names in place, which is what allows
// material_LoadTextures to bring them back.
void material_ReleaseTextures(Material* material) {
    if (!material) return;
    for (uint32_t i = 0; i < material->passes->count; i++) {
        const MatPass* p = (const MatPass*)dwlist_GetAt(material->passes, i);
        for (uint32_t j = 0; j < p->stages->count; j++) {
            MatStage* s = (MatStage*)dwlist_GetAt(p->stages, j);
            if (s->texture) tmtexture_Release(s->texture);
            // Cleared so that a second call, or the final release of the material, does not give
            // the reference back twice.
            s->texture = nullptr;
        }
    }
}

/*
================
User slots
================
*/
int32_t material_GetUserSlot(const Material* material, uint32_t index) {
    // An index past the end reads as 0, which is also what a slot holds before it is set.
    return material && index < material->userSlotCount ? material->userSlots[index] : 0;
}

void material_SetUserSlot(Material* material, uint32_t index, int32_t value) {
    if (material && index < material->userSlotCount) material->userSlots[index] = value;
}

// Null for a material made without slots, so check the count before reading.
const int32_t* material_GetUserSlots(const Material* material) { return material ? material->userSlots : nullptr; }

uint32_t material_GetUserSlotCount(const Material* material) { return material ? material->userSlotCount : 0; }

// Writes from slot 0 on and returns how many values were taken. Eight values for five slots store
// the first five and return 5; slots beyond count keep their values.
uint32_t material_SetUserSlots(Material* material, const int32_t* values, uint32_t count) {
    if (!material || !values) return 0;
    if (count > material->userSlotCount) count = material->userSlotCount;
    if (count) memcpy(material->userSlots, values, count * sizeof(int32_t));
    return count;
}

/*
================
Shaders
================
*/
static dwArray* material_NewArray(Allocator* a) { return dwarray_Create(16, a); }

// The pass's source text parsed into its shader cores.
static bool material_ParsePassSource(Material* material, MatPass* p, const char* source, int length) {
    // Passes on the cores the pass holds at this moment, so the core to be filled must be attached
    // to the pass before this is called.
    MatShaderCores cores{p->vertexShader, p->pixelShader, material->allocator};
    return matscript_ParseShaderSource(&cores, source, length);
}

// Replaces the pass's vertex shader with one parsed from source. A pass with a fixed vertex format
// is refused and left alone. Otherwise the old shader is given up first, so after a failure the
// pass has none, and an empty source serves to remove it.
bool material_SetPassVertexShader(Material* material, int pass, const char* source, int length) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return false;
    VShaderCore* old = p->vertexShader;
    if (old && !old->object && old->handle) return false;  // a fixed vertex format stays
    // Gives up this pass's reference; a copied material that shares the core still has its own.
    material_ReleaseVSCore(material, old);
    p->vertexShader = nullptr;
    if (!source || length <= 0) return false;
    Allocator* a = material->allocator;
    auto* core = (VShaderCore*)Alloc(a, sizeof(VShaderCore), "vshaderCore");
    if (!core) return false;
    core->refs = 1;
    core->object = material_NewArray(a);
    core->declaration = material_NewArray(a);
    core->strides = material_NewArray(a);
    // Attached while still empty, because material_ParsePassSource finds the core through the
    // pass.
    p->vertexShader = core;
    // The order matters: the arrays must exist before parsing, and the counts must be above 0
    // before the last words are read at count - 1.
    bool ok = core->object && core->declaration && core->strides &&
              material_ParsePassSource(material, p, source, length) && core->object->count && core->declaration->count;
    // The device walks the words to their end token; an object without one is refused here.
    ok = ok && core->object->data[core->object->count - 1] == 0x0000FFFFu &&
         core->declaration->data[core->declaration->count - 1] == 0xFFFFFFFFu;
    ok = ok && material->device &&
         material->device->CreateVertexShader(core->declaration->data, core->object->data, &core->handle, 0) == D3D_OK;
    // The stream strides come from the declaration. If they cannot be worked out, the device
    // shader just made is deleted here, because the cleanup below clears object and the release
    // then leaves the handle alone.
    if (ok && !dxutil_GetDeclarationStreamSizes(core->declaration->data, core->strides)) {
        material->device->DeleteVertexShader(core->handle);
        ok = false;
    }
    if (!ok) {
        dwarray_Destroy(core->object);
        core->object = nullptr;  // no device shader to delete
        material_ReleaseVSCore(material, core);
        p->vertexShader = nullptr;
    }
    return ok;
}

// Gives the pass a fixed vertex format. The core then has no object, and its handle holds the
// format code instead of a device shader.
bool material_SetPassFVF(Material* material, int pass, uint32_t fvf) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return false;
    // A pass that already has a shader program keeps it.
    if (p->vertexShader && p->vertexShader->object) return false;
    if (!p->vertexShader) {
        auto* core = (VShaderCore*)Alloc(material->allocator, sizeof(VShaderCore), "vshaderCore");
        if (!core) return false;
        core->refs = 1;
        core->strides = material_NewArray(material->allocator);
        // The core is not attached to the pass yet, so freeing it here is enough.
        if (!core->strides) {
            Free(material->allocator, core);
            return false;
        }
        p->vertexShader = core;
    }
    VShaderCore* core = p->vertexShader;
    core->handle = fvf;
    uint32_t size = dxutil_GetFVFVertexSize(fvf);
    dwarray_InsertElements(core->strides, core->strides->count, &size, 1);
    return true;
}

// Either a device shader or a vertex format code; Direct3D 8 takes both through SetVertexShader. 0
// means that the pass has no vertex shader. material_PassUsesFVF tells the two kinds apart.
uint32_t material_GetPassVertexShader(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    return p && p->vertexShader ? p->vertexShader->handle : 0;
}

bool material_PassUsesFVF(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // A missing pass answers true, while an existing pass without a core answers false.
    if (!p) return true;
    return p->vertexShader && p->vertexShader->handle && !p->vertexShader->object;
}

uint32_t material_GetPassStreamCount(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // There is one stride for each entry of the core's strides array; a pass without a vertex core
    // has no streams.
    return p && p->vertexShader && p->vertexShader->strides ? p->vertexShader->strides->count : 0;
}

const uint32_t* material_GetPassStreamStrides(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    return p && p->vertexShader && p->vertexShader->strides ? p->vertexShader->strides->data : nullptr;
}

uint32_t material_GetPassStreamStride(const Material* material, int pass, uint32_t stream) {
    uint32_t count = material_GetPassStreamCount(material, pass);
    // A count above 0 implies that the strides array exists, so the pointer can be indexed here. A
    // stream past the end gives 0.
    return stream < count ? material_GetPassStreamStrides(material, pass)[stream] : 0;
}

// Replaces the pixel shader. The old one is given up before anything else, so a failure leaves the
// pass without a core.
bool material_SetPassPixelShader(Material* material, int pass, const char* source, int length) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p) return false;
    Allocator* a = material->allocator;
    material_ReleasePSCore(material, p->pixelShader);
    p->pixelShader = nullptr;
    auto* core = (PShaderCore*)Alloc(a, sizeof(PShaderCore), "pshaderCore");
    if (!core) return false;
    core->refs = 1;
    // Until the device returns a real handle, the core says that it has none.
    core->handle = MATERIAL_NO_PIXEL_SHADER;
    p->pixelShader = core;
    // Without source the pass keeps this core with MATERIAL_NO_PIXEL_SHADER as its handle. The
    // result is false although the request was carried out.
    if (length == 0 || !source) return false;
    core->object = material_NewArray(a);
    // The count is tested before the last word is read, and the device gets the words only if they
    // finish with the end token.
    bool ok = core->object && material_ParsePassSource(material, p, source, length) && core->object->count &&
              core->object->data[core->object->count - 1] == 0x0000FFFFu && material->device &&
              material->device->CreatePixelShader(core->object->data, &core->handle) == D3D_OK;
    if (!ok) {
        dwarray_Destroy(core->object);
        // With object and handle reset, the release frees the core without calling the device.
        core->object = nullptr;
        core->handle = MATERIAL_NO_PIXEL_SHADER;
        material_ReleasePSCore(material, core);
        p->pixelShader = nullptr;
    }
    return ok;
}

uint32_t material_GetPassPixelShader(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // 0 means that the pass has no core; a core made without source gives MATERIAL_NO_PIXEL_SHADER
    // instead.
    return p && p->pixelShader ? p->pixelShader->handle : 0;
}

bool material_HasNoPixelShader(const Material* material, int pass) {
    MatPass* p = material_GetPassRecord(material, pass);
    // A missing pass and a pass without a core both answer true.
    return !p || !p->pixelShader || p->pixelShader->handle == 0;
}

/*
================
Constant registers
================
*/
static bool material_WriteRun(Material* material, int pass, size_t offset, uint32_t elementSize, uint32_t first,
                              const void* values, uint32_t count, bool refuseEmpty) {
    MatPass* p = material_GetPassRecord(material, pass);
    // A null pointer is accepted for a run of 0 values.
    if (!p || (!values && count)) return false;
    // Pixel registers refuse an empty run, while vertex registers let it succeed without writing.
    if (refuseEmpty && count == 0) return false;
    auto* regs = (MatRegArray*)((uint8_t*)p + offset);
    // Added in 64 bits: in 32 bits a first of 0xFFFFFFFF and a count of 2 would wrap to 1 and
    // pass. The array does not grow here, so its size has to be set beforehand through the list
    // call or a copy.
    if ((uint64_t)first + count > regs->count) return false;
    if (count) memcpy((uint8_t*)regs->data + (size_t)first * elementSize, values, (size_t)count * elementSize);
    return true;
}

// Replaces a whole register array, taking its size from the list. Each element points to
// elementSize bytes, which are copied. An empty list empties the array and succeeds.
static bool material_ReplaceFromList(Material* material, int pass, size_t offset, uint32_t elementSize,
                                     const DWList* list) {
    MatPass* p = material_GetPassRecord(material, pass);
    if (!p || !list) return false;
    MatRegArray fresh{};
    // Built beside the old array, so a failed allocation leaves the pass's registers as they were.
    if (!material_MakeRegs(material->allocator, &fresh, list->count, elementSize)) return false;
    for (uint32_t i = 0; i < list->count; i++) {
        const void* element = dwlist_GetAt(list, i);
        // A null element leaves its register at zero, since the new array starts out zeroed.
        if (element) memcpy((uint8_t*)fresh.data + (size_t)i * elementSize, element, elementSize);
    }
    auto* regs = (MatRegArray*)((uint8_t*)p + offset);
    material_FreeRegs(material->allocator, regs);
    *regs = fresh;
    return true;
}

// Makes the count, read, write-run and replace-list functions for one register kind. The field's
// offset and element size are passed on to the shared helpers, so size must match what is stored
// in the field. The read function gives null for an empty array.
#define MATERIAL_REGISTER_ARRAY(Name, field, size, refuseEmpty)                                                        \
    uint32_t material_GetPass##Name##Count(const Material* material, int pass) {                                       \
        MatPass* p = material_GetPassRecord(material, pass);                                                           \
        return p ? p->field.count : 0;                                                                                 \
    }                                                                                                                  \
    const void* material_GetPass##Name##s(const Material* material, int pass) {                                        \
        MatPass* p = material_GetPassRecord(material, pass);                                                           \
        return p && p->field.count ? p->field.data : nullptr;                                                          \
    }                                                                                                                  \
    bool material_SetPass##Name##s(Material* material, int pass, uint32_t first, const void* values, uint32_t count) { \
        return material_WriteRun(material, pass, offsetof(MatPass, field), size, first, values, count, refuseEmpty);   \
    }                                                                                                                  \
    bool material_SetPass##Name##List(Material* material, int pass, const DWList* list) {                              \
        return material_ReplaceFromList(material, pass, offsetof(MatPass, field), size, list);                         \
    }
// A float or integer register is 16 bytes, four components of 4 bytes, and a bool register is 4
// bytes. material_Copy repeats these sizes, so the two places must change together.
MATERIAL_REGISTER_ARRAY(VSConstant, vsFloat, 16, false)
MATERIAL_REGISTER_ARRAY(VSIntConstant, vsInt, 16, false)
MATERIAL_REGISTER_ARRAY(VSBoolConstant, vsBool, 4, false)
MATERIAL_REGISTER_ARRAY(PSConstant, psFloat, 16, true)
MATERIAL_REGISTER_ARRAY(PSIntConstant, psInt, 16, true)
MATERIAL_REGISTER_ARRAY(PSBoolConstant, psBool, 4, true)
#undef MATERIAL_REGISTER_ARRAY
