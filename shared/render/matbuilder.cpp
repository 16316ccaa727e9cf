// Material descriptions and builders (see matscript.h). The description is a
// tree of plain records on the builder's Allocator; state lists are pairs of
// paged lists holding the 32-bit values themselves, and constant lists hold
// pointers to records whose value comes first, so a list is handed to the
// material's register-list setters as it stands.
#include <cstring>

#include "shared/core/allocator.h"
#include "shared/core/dwlist.h"
#include "shared/core/str.h"
#include "shared/render/material.h"
#include "shared/render/matscript.h"

namespace {

// One texture stage of a pass. The two lists run in parallel: entry i of indices names a state and
// entry i of values holds its setting. Both stay null until the first state is added, so readers
// test them before use.
struct BStage {
    Allocator* allocator;
    DWList* indices;
    DWList* values;
    char* textureName;
};

// One shader of a pass, vertex or pixel. For the vertex shader, version decides what length means:
// with version 0 it is the fixed vertex format, otherwise the byte count of source. Code that
// reads length has to look at version first.
struct BShader {
    Allocator* allocator;
    DWList* constants[3];  // float4, int4, boolean
    uint32_t version;
    char* source;
    uint32_t length;  // or the fixed vertex format while the version is 0
};

// A pass owns its texts, lists, stages and both shaders, and FreePass releases them all. The
// shaders are embedded, not allocated, so only their contents are freed. fvfSet records that a
// fixed format was taken, which a format value of 0 could not show.
struct BPass {
    Allocator* allocator;
    char* name;
    char* description;
    uint32_t descriptionLength;
    Allocator* stateAllocator;
    DWList* indices;
    DWList* values;
    DWList* stages;
    BShader vertex;
    BShader pixel;
    bool fvfSet;
};

// A named method with its passes in the order they were added. The name and the pass list exist
// for every method in a description, because matscript_AddMethod drops a record that lacks either;
// the code below therefore uses them without a null test.
struct BMethod {
    Allocator* allocator;
    char* name;
    char* description;
    uint32_t descriptionLength;
    uint32_t userSlotCount;
    DWList* passes;
};

// Page sizes for dwlist_Create. kStatePage serves the state lists of passes and stages alike, and
// kConstantPage the six constant lists of a pass.
constexpr uint32_t kMethodPage = 2, kPassPage = 2, kStatePage = 10, kStagePage = 4, kConstantPage = 32;
// Room for the "name_method" key put together in matscript_BuildMaterialObject, closing zero
// included.
constexpr int kKeySize = 512;

// Returns zeroed memory. The Free functions below depend on this: a record abandoned half built
// has null in each member not yet filled, so it can be passed to them as it is.
void* Alloc(Allocator* a, uint32_t size, const char* tag) {
    void* p = a->alloc(a, size, 0, tag);
    if (p) memset(p, 0, size);
    return p;
}
void Free(Allocator* a, void* p) {
    if (p) a->free(a, p);
}

// Copies length bytes and takes one more, already zero from Alloc, as the terminator. The source
// needs no terminator of its own, and a length of 0 gives an empty string, not null.
char* CopyText(Allocator* a, const char* text, uint32_t length, const char* tag) {
    char* copy = (char*)Alloc(a, length + 1, tag);
    if (copy && length) memcpy(copy, text, length);
    return copy;
}

// The record at index i, or null for a null list, a negative index or one past the end. The
// accessors pass callers' indices straight through and rely on this check.
template <typename T>
T* At(const DWList* list, int i) {
    return list && i >= 0 && (uint32_t)i < list->count ? (T*)dwlist_GetAt(list, (uint32_t)i) : nullptr;
}

// The newest record of a list, null when it is empty. Whatever is open for editing is the last one
// added, so no separate pointer to it is kept.
template <typename T>
T* Last(const DWList* list) {
    return list && list->count ? (T*)dwlist_GetAt(list, list->count - 1) : nullptr;
}

// Frees the records before the list that leads to them. The name of a constant lies in the same
// block as its record, so one Free releases both.
void FreeConstants(Allocator* a, DWList*& list) {
    if (!list) return;
    for (uint32_t i = 0; i < list->count; i++) Free(a, dwlist_GetAt(list, i));
    dwlist_Destroy(list);
    list = nullptr;
}

// Releases what the shader holds but not the shader itself, which is a member of its BPass.
void FreeShader(BShader* s) {
    for (DWList*& c : s->constants) FreeConstants(s->allocator, c);
    Free(s->allocator, s->source);
}

void FreeStage(BStage* s) {
    if (s->indices) dwlist_Destroy(s->indices);
    if (s->values) dwlist_Destroy(s->values);
    Free(s->allocator, s->textureName);
    Free(s->allocator, s);
}

// Frees the pass from the inside out. The record goes last because its own allocator member is
// read for every step before that. It also accepts a pass that matscript_AddPass gave up on, with
// null lists or name.
void FreePass(BPass* p) {
    Free(p->allocator, p->name);
    Free(p->allocator, p->description);
    if (p->indices) dwlist_Destroy(p->indices);
    if (p->values) dwlist_Destroy(p->values);
    if (p->stages) {
        for (uint32_t i = 0; i < p->stages->count; i++) FreeStage((BStage*)dwlist_GetAt(p->stages, i));
        dwlist_Destroy(p->stages);
    }
    FreeShader(&p->vertex);
    FreeShader(&p->pixel);
    Free(p->allocator, p);
}

void FreeMethod(BMethod* m) {
    Free(m->allocator, m->name);
    Free(m->allocator, m->description);
    if (m->passes) {
        for (uint32_t i = 0; i < m->passes->count; i++) FreePass((BPass*)dwlist_GetAt(m->passes, i));
        dwlist_Destroy(m->passes);
    }
    Free(m->allocator, m);
}

// Empties the description but keeps the methods list itself, so that matscript_AddMethod can add
// to it again after a reset. The flags drop to 0, which closes the open method and pass.
void ClearDescription(MaterialDescription* d) {
    Free(d->allocator, d->name);
    Free(d->allocator, d->description);
    d->name = d->description = nullptr;
    d->descriptionLength = 0;
    if (d->methods) {
        for (uint32_t i = 0; i < d->methods->count; i++) FreeMethod((BMethod*)dwlist_GetAt(d->methods, i));
        // The records are already freed here, so their pointers must leave the list before
        // anything walks it again.
        dwlist_Truncate(d->methods, 0);
    }
    d->flags = 0;
}

// The method that edits apply to: the last one added, as long as the open flag is set. Null before
// the first matscript_AddMethod and after a reset, which makes the setters below return false.
BMethod* OpenMethod(const MaterialBuilder* b) {
    if (!b || !(b->description.flags & MATDESC_METHOD_OPEN)) return nullptr;
    return Last<BMethod>(b->description.methods);
}

// The pass that edits apply to, which needs both open flags. Adding a method clears the pass flag,
// so pass edits are refused until that method gets a pass of its own.
BPass* OpenPass(const MaterialBuilder* b) {
    BMethod* m = OpenMethod(b);
    if (!m || !(b->description.flags & MATDESC_PASS_OPEN)) return nullptr;
    return Last<BPass>(m->passes);
}

// This and the two lookups below go down one level each and turn a null builder or a bad index on
// the way into null, so the accessors need only one test.
BMethod* MethodAt(const MaterialBuilder* b, int method) {
    return b ? At<BMethod>(b->description.methods, method) : nullptr;
}
BPass* PassAt(const MaterialBuilder* b, int method, int pass) {
    BMethod* m = MethodAt(b, method);
    return m ? At<BPass>(m->passes, pass) : nullptr;
}
BStage* StageAt(const MaterialBuilder* b, int method, int pass, int stage) {
    BPass* p = PassAt(b, method, pass);
    return p ? At<BStage>(p->stages, stage) : nullptr;
}

// Appends (index, value) to a pair of lists made on first use.
bool AddPair(Allocator* a, DWList** indices, DWList** values, uint32_t index, uint32_t value) {
    // A list made here stays with the pass or stage even when a later step fails, and is freed
    // along with it.
    if (!*indices) *indices = dwlist_Create(kStatePage, a);
    if (!*values) *values = dwlist_Create(kStatePage, a);
    if (!*indices || !*values) return false;
    if (!dwlist_Add(*indices, (void*)(uintptr_t)index)) return false;
    if (!dwlist_Add(*values, (void*)(uintptr_t)value)) {
        // Takes the index back out when its value could not be stored. Without this the lists
        // would differ in length, and each later value would be paired with the wrong index.
        dwlist_Truncate(*indices, (*indices)->count - 1);
        return false;
    }
    return true;
}

// Stores a named constant in list 0, 1 or 2 of the shader. Size is the number of value bytes to
// copy, 16 for four floats or integers and 4 for a boolean. The name is required.
bool AddConstant(BShader* s, int list, const char* name, const void* value, uint32_t size, const char* tag) {
    if (!name || !value) return false;
    Allocator* a = s->allocator;
    if (!s->constants[list]) s->constants[list] = dwlist_Create(kConstantPage, a);
    if (!s->constants[list]) return false;
    uint32_t nameSize = (uint32_t)strlen(name) + 1;
    // The record and its name share one block: a constant called "fog" takes sizeof(MatConstant) +
    // 4 bytes, the name starting right behind the record at c + 1.
    auto* c = (MatConstant*)Alloc(a, (uint32_t)sizeof(MatConstant) + nameSize, tag);
    if (!c) return false;
    memcpy(c->value, value, size);
    c->allocator = a;
    c->name = (char*)(c + 1);
    memcpy(c->name, name, nameSize);
    if (!dwlist_Add(s->constants[list], c)) {
        Free(a, c);
        return false;
    }
    return true;
}

// List values below MATCONST_PS_FLOAT belong to the vertex shader, the others to the pixel shader.
// Callers then take list % 3 as the index into constants, so each shader's lists must keep the
// order float, integer, boolean.
BShader* ShaderOf(BPass* p, MatConstantList list) { return list < MATCONST_PS_FLOAT ? &p->vertex : &p->pixel; }

void ResetOp(MaterialBuilder* b) { ClearDescription(&b->description); }

// The method records have to go first, through ClearDescription, since destroying the list alone
// would lose them. The builder is freed last, by the allocator it came from.
void DestroyOp(MaterialBuilder* b) {
    ClearDescription(&b->description);
    if (b->description.methods) dwlist_Destroy(b->description.methods);
    Free(b->owner, b->outputName);
    Free(b->owner, b);
}

}  // namespace

/*
================
Builder lifetime
================
*/
MaterialBuilder* matscript_CreateBuilderWith(const BuilderOps* ops, const char* name, Allocator* allocator,
                                             const char* tag) {
    if (!allocator || !allocator->get) return nullptr;
    // The allocator used from here on is the one get returns. It is kept as owner and as the
    // description's allocator, and methods, passes, stages and constants inherit it.
    Allocator* a = allocator->get(allocator);
    if (!a || !a->alloc) return nullptr;
    auto* b = (MaterialBuilder*)Alloc(a, sizeof(MaterialBuilder), tag);
    if (!b) return nullptr;
    b->ops = *ops;
    b->owner = a;
    b->description.allocator = a;
    // The method list comes from allocator_Default, whereas the records in it come from the
    // builder's allocator. The list must therefore be released with dwlist_Destroy and the records
    // with Free on their own allocator.
    b->description.methods = dwlist_Create(kMethodPage, &allocator_Default);
    // A null name is accepted and leaves the builder unnamed; only a name that cannot be copied
    // makes creation fail. Nothing but the list and the builder needs undoing then.
    if (!b->description.methods || (name && !matscript_SetName(b, name))) {
        if (b->description.methods) dwlist_Destroy(b->description.methods);
        Free(a, b);
        return nullptr;
    }
    return b;
}

// A builder whose build step makes a runtime material; matscript_BuildMaterial then expects a
// BuildRequest as its argument. The operations table is copied into the builder.
MaterialBuilder* matscript_CreateObjectBuilder(const char* name, Allocator* allocator) {
    static const BuilderOps ops = {matscript_CreateObjectBuilder, DestroyOp, matscript_BuildMaterialObject, ResetOp};
    return matscript_CreateBuilderWith(&ops, name, allocator, "MatObjectBuilder");
}

// The build argument is the output path.
static bool BuildFile(MaterialBuilder* builder, void* path) {
    return matscript_WriteMaterialFile(builder, (const char*)path);
}

// Takes the same edits as an object builder and differs in its build step, which writes a file and
// expects the path as the argument.
MaterialBuilder* matscript_CreateFileBuilder(const char* name, Allocator* allocator) {
    static const BuilderOps ops = {matscript_CreateFileBuilder, DestroyOp, BuildFile, ResetOp};
    return matscript_CreateBuilderWith(&ops, name, allocator, "MatFileBuilder");
}

// A builder without a build operation gives false. The destroy and reset operations are called
// without such a test, so every operations table has to supply those two.
bool matscript_BuildMaterial(MaterialBuilder* builder, void* argument) {
    return builder && builder->ops.build && builder->ops.build(builder, argument);
}

void matscript_DestroyBuilder(MaterialBuilder* builder) {
    if (builder) builder->ops.destroy(builder);
}

void matscript_ResetBuilder(MaterialBuilder* builder) {
    if (builder) builder->ops.reset(builder);
}

/*
================
Operations
================
*/
bool matscript_SetName(MaterialBuilder* b, const char* name) {
    if (!b || !name) return false;
    // The new copy is made before the old name is freed, so the old name survives a failed
    // allocation and may itself be the source of the copy.
    char* copy = CopyText(b->description.allocator, name, (uint32_t)strlen(name), "matname");
    if (!copy) return false;
    Free(b->description.allocator, b->description.name);
    b->description.name = copy;
    return true;
}

// Stores length bytes of text, replacing any earlier description. An empty text is refused, so
// this cannot be used to clear a description.
bool matscript_SetDescription(MaterialBuilder* b, const char* text, uint32_t length) {
    if (!b || !text || !length) return false;
    char* copy = CopyText(b->description.allocator, text, length, "matdesc");
    if (!copy) return false;
    Free(b->description.allocator, b->description.description);
    b->description.description = copy;
    b->description.descriptionLength = length;
    return true;
}

bool matscript_AddMethod(MaterialBuilder* b, const char* name) {
    if (!b || !name) return false;
    Allocator* a = b->description.allocator;
    auto* m = (BMethod*)Alloc(a, sizeof(BMethod), "bmethod");
    if (!m) return false;
    m->allocator = a;
    m->name = CopyText(a, name, (uint32_t)strlen(name), "bmethod");
    m->passes = dwlist_Create(kPassPage, a);
    // Until dwlist_Add succeeds nothing else refers to the record, so it is freed here on any
    // failure. The description and its flags are then unchanged, and the method open before stays
    // open.
    if (!m->name || !m->passes || !dwlist_Add(b->description.methods, m)) {
        FreeMethod(m);
        return false;
    }
    // A plain assignment, not an OR: it also clears MATDESC_PASS_OPEN, so that a pass edit cannot
    // reach into the new method before it has a pass.
    b->description.flags = MATDESC_METHOD_OPEN;
    return true;
}

// Replaces a text and its length together, or changes neither. Null or zero length is refused, and
// the old text is freed only once the copy exists.
static bool matscript_SetCounted(Allocator* a, char** text, uint32_t* length, const char* value, uint32_t n,
                                 const char* tag) {
    if (!value || !n) return false;
    char* copy = CopyText(a, value, n, tag);
    if (!copy) return false;
    Free(a, *text);
    *text = copy;
    *length = n;
    return true;
}

bool matscript_SetMethodDescription(MaterialBuilder* b, const char* text, uint32_t length) {
    BMethod* m = OpenMethod(b);
    return m && matscript_SetCounted(m->allocator, &m->description, &m->descriptionLength, text, length, "methoddesc");
}

// The count is only stored here; matscript_BuildMaterialObject passes it to material_Create.
bool matscript_SetMethodUserSlotCount(MaterialBuilder* b, uint32_t count) {
    BMethod* m = OpenMethod(b);
    if (!m) return false;
    m->userSlotCount = count;
    return true;
}

bool matscript_AddPass(MaterialBuilder* b, const char* name) {
    BMethod* m = OpenMethod(b);
    if (!m) return false;
    Allocator* a = m->allocator;
    auto* p = (BPass*)Alloc(a, sizeof(BPass), "bpass");
    if (!p) return false;
    // All allocators are set before any step that can fail, because FreePass reads them when it
    // cleans up.
    p->allocator = p->stateAllocator = p->vertex.allocator = p->pixel.allocator = a;
    if (name) p->name = CopyText(a, name, (uint32_t)strlen(name), "bpass");
    p->stages = dwlist_Create(kStagePage, a);
    // A pass may be unnamed, so a null name counts as a failure only when one was asked for.
    if ((name && !p->name) || !p->stages || !dwlist_Add(m->passes, p)) {
        FreePass(p);
        return false;
    }
    b->description.flags |= MATDESC_PASS_OPEN;
    return true;
}

bool matscript_SetPassDescription(MaterialBuilder* b, const char* text, uint32_t length) {
    BPass* p = OpenPass(b);
    return p && matscript_SetCounted(p->allocator, &p->description, &p->descriptionLength, text, length, "passdesc");
}

bool matscript_AddPassState(MaterialBuilder* b, uint32_t index, uint32_t value) {
    BPass* p = OpenPass(b);
    return p && AddPair(p->stateAllocator, &p->indices, &p->values, index, value);
}

// Adds an empty stage to the open pass. There is no open flag for stages: stage edits go to the
// last stage of the open pass and fail while it has none.
bool matscript_AddStage(MaterialBuilder* b) {
    BPass* p = OpenPass(b);
    if (!p) return false;
    auto* s = (BStage*)Alloc(p->allocator, sizeof(BStage), "bstage");
    if (!s) return false;
    s->allocator = p->allocator;
    if (!dwlist_Add(p->stages, s)) {
        FreeStage(s);
        return false;
    }
    return true;
}

bool matscript_AddStageState(MaterialBuilder* b, uint32_t index, uint32_t value) {
    BPass* p = OpenPass(b);
    BStage* s = p ? Last<BStage>(p->stages) : nullptr;
    return s && AddPair(s->allocator, &s->indices, &s->values, index, value);
}

// A null name removes the texture name yet still returns false, as nothing was set. An empty name
// also returns false but leaves the current one in place.
bool matscript_SetStageTextureName(MaterialBuilder* b, const char* name) {
    BPass* p = OpenPass(b);
    BStage* s = p ? Last<BStage>(p->stages) : nullptr;
    if (!s) return false;
    if (!name) {
        Free(s->allocator, s->textureName);
        s->textureName = nullptr;
        return false;
    }
    if (!*name) return false;
    char* copy = CopyText(s->allocator, name, (uint32_t)strlen(name), "bstage");
    if (!copy) return false;
    Free(s->allocator, s->textureName);
    s->textureName = copy;
    return true;
}

// The version can be changed until a source or a fixed format is given, and is then settled.
// Version 0 is refused because it marks a fixed-format pass.
bool matscript_SetVertexShaderVersion(MaterialBuilder* b, uint32_t version) {
    BPass* p = OpenPass(b);
    if (!p || !version || p->vertex.source || p->fvfSet) return false;
    p->vertex.version = version;
    return true;
}

// Replaces a version that has no source yet, and is taken once per pass. With version back at 0
// and fvfSet on, later calls for a vertex shader version or source are refused, so length keeps
// meaning the format.
bool matscript_SetPassFVF(MaterialBuilder* b, uint32_t fvf) {
    BPass* p = OpenPass(b);
    if (!p || p->vertex.source || p->fvfSet) return false;
    p->vertex.version = 0;
    p->vertex.length = fvf;
    p->fvfSet = true;
    return false;  // taken, but the answer has always been false
}

// Needs a version first and can be given once per pass. Unlike the pixel shader source, a text of
// length 0 is accepted and stored as an empty string.
bool matscript_SetVertexShaderSource(MaterialBuilder* b, const char* text, uint32_t length) {
    BPass* p = OpenPass(b);
    if (!p || !p->vertex.version || p->vertex.source || !text) return false;
    p->vertex.source = CopyText(p->allocator, text, length, "vshader");
    if (!p->vertex.source) return false;
    p->vertex.length = length;
    return true;
}

bool matscript_SetPixelShaderVersion(MaterialBuilder* b, uint32_t version) {
    BPass* p = OpenPass(b);
    if (!p) return false;
    p->pixel.version = version;
    return true;
}

// Less strict than the vertex side: it needs no version and may replace an earlier source. The
// source goes unused in matscript_BuildMaterialObject unless a pixel version is set as well.
bool matscript_SetPixelShaderSource(MaterialBuilder* b, const char* text, uint32_t length) {
    BPass* p = OpenPass(b);
    return p && text && matscript_SetCounted(p->allocator, &p->pixel.source, &p->pixel.length, text, length, "pshader");
}

// Generates the float, integer and boolean adders for one shader of the open pass, the shader
// argument being the BPass member to fill. The boolean comes by value, so the address of the
// parameter is copied from; a value of 0 adds nothing and returns false.
#define MATSCRIPT_ADD_CONSTANTS(Prefix, shader)                                                     \
    bool matscript_Add##Prefix##ConstantF(MaterialBuilder* b, const char* name, const float* v) {   \
        BPass* p = OpenPass(b);                                                                     \
        return p && AddConstant(&p->shader, 0, name, v, 16, "constf");                              \
    }                                                                                               \
    bool matscript_Add##Prefix##ConstantI(MaterialBuilder* b, const char* name, const int32_t* v) { \
        BPass* p = OpenPass(b);                                                                     \
        return p && AddConstant(&p->shader, 1, name, v, 16, "consti");                              \
    }                                                                                               \
    bool matscript_Add##Prefix##ConstantB(MaterialBuilder* b, const char* name, uint32_t v) {       \
        BPass* p = OpenPass(b);                                                                     \
        return p && v && AddConstant(&p->shader, 2, name, &v, 4, "consti");                         \
    }
MATSCRIPT_ADD_CONSTANTS(VS, vertex)
MATSCRIPT_ADD_CONSTANTS(PS, pixel)
#undef MATSCRIPT_ADD_CONSTANTS

/*
================
matscript_BuildMaterialObject

Makes the runtime material of every method of the requested name (the last
one wins). A failed state or shader step leaves the pass with what worked.
================
*/
bool matscript_BuildMaterialObject(MaterialBuilder* b, void* argument) {
    auto* request = (BuildRequest*)argument;
    if (!b || !request || !request->device || !request->allocator || !request->method) return false;
    // Cleared first because the loop releases whatever it finds here; a pointer left over from the
    // caller must not be taken for an earlier match.
    request->material = nullptr;
    bool added = false;
    for (uint32_t mi = 0; mi < b->description.methods->count; mi++) {
        const BMethod* m = (const BMethod*)dwlist_GetAt(b->description.methods, mi);
        if (strcmp(m->name, request->method) != 0) continue;
        // An earlier method of the same name has already made a material, whose reference would be
        // lost when the new one takes its place.
        if (request->material) material_Release(request->material);
        Material* material = material_Create(request->device, m->userSlotCount, request->allocator);
        request->material = material;
        // The search goes on after a failed creation, as a later method of the same name may still
        // succeed.
        if (!material) continue;
        for (uint32_t pi = 0; pi < m->passes->count; pi++) {
            const BPass* p = (const BPass*)dwlist_GetAt(m->passes, pi);
            char key[kKeySize];
            // Material "water" with method "main" gives the key "water_main"; an unnamed builder
            // gives "_main".
            str_SafeSprintf(key, sizeof(key), "%s_%s", b->description.name ? b->description.name : "", m->name);
            material_SetName(material, key);
            int pass = material_AddPass(material, p->name);
            // A pass that could not be added is skipped, and the passes after it are still tried.
            if (pass < 0) continue;
            added = true;
            if (p->indices && p->indices->count) material_SetPassRenderStates(material, pass, p->indices, p->values);
            for (uint32_t si = 0; si < p->stages->count; si++) {
                const BStage* s = (const BStage*)dwlist_GetAt(p->stages, si);
                int stage = material_AddStage(material, pass);
                material_SetStageStates(material, pass, stage, s->indices, s->values);
                material_SetStageTextureName(material, pass, stage, s->textureName);
            }
            // Version 0 means that length holds a vertex format, so it must not be passed on as
            // the size of a source.
            if (p->vertex.version) {
                material_SetPassVertexShader(material, pass, p->vertex.source, (int)p->vertex.length);
                material_SetPassVSConstantList(material, pass, p->vertex.constants[0]);
                material_SetPassVSIntConstantList(material, pass, p->vertex.constants[1]);
                material_SetPassVSBoolConstantList(material, pass, p->vertex.constants[2]);
            } else {
                material_SetPassFVF(material, pass, p->vertex.length);
            }
            if (p->pixel.version) {
                material_SetPassPixelShader(material, pass, p->pixel.source, (int)p->pixel.length);
                material_SetPassPSConstantList(material, pass, p->pixel.constants[0]);
                material_SetPassPSIntConstantList(material, pass, p->pixel.constants[1]);
                material_SetPassPSBoolConstantList(material, pass, p->pixel.constants[2]);
            }
        }
    }
    // True once any pass was added. A matching method without passes gives false but still leaves
    // its material in the request, so a caller has to look at the pointer as well as at the
    // result.
    return added;
}

/*
================
Accessors
================
*/
const char* matscript_GetName(const MaterialBuilder* b) { return b ? b->description.name : nullptr; }
const char* matscript_GetDescription(const MaterialBuilder* b) { return b ? b->description.description : nullptr; }
uint32_t matscript_GetDescriptionLength(const MaterialBuilder* b) { return b ? b->description.descriptionLength : 0; }
// Returns the full length whether or not anything was copied, so a call with a null buffer asks
// for the size. The copy is all or nothing: for 10 bytes and a size of 8 it returns 10 and leaves
// the buffer alone. No terminator is written.
uint32_t matscript_CopyDescription(const MaterialBuilder* b, char* buffer, uint32_t size) {
    if (!b) return 0;
    uint32_t n = b->description.descriptionLength;
    if (buffer && size >= n && n) memcpy(buffer, b->description.description, n);
    return n;
}
// The list needs no null test: a builder is not created without it, and a reset only empties it.
int matscript_GetMethodCount(const MaterialBuilder* b) { return b ? (int)b->description.methods->count : 0; }
const char* matscript_GetMethodName(const MaterialBuilder* b, int method) {
    BMethod* m = MethodAt(b, method);
    return m ? m->name : nullptr;
}
const char* matscript_GetMethodDescription(const MaterialBuilder* b, int method) {
    BMethod* m = MethodAt(b, method);
    return m ? m->description : nullptr;
}
uint32_t matscript_GetMethodDescriptionLength(const MaterialBuilder* b, int method) {
    BMethod* m = MethodAt(b, method);
    return m ? m->descriptionLength : 0;
}
uint32_t matscript_GetMethodUserSlotCount(const MaterialBuilder* b, int method) {
    BMethod* m = MethodAt(b, method);
    return m ? m->userSlotCount : 0;
}
int matscript_GetPassCount(const MaterialBuilder* b, int method) {
    BMethod* m = MethodAt(b, method);
    return m ? (int)m->passes->count : 0;
}
// Gives the index back when such a pass exists and -1 otherwise, which makes it a check on the
// index.
int matscript_GetPassIndex(const MaterialBuilder* b, int method, int pass) {
    return PassAt(b, method, pass) ? pass : -1;
}
const char* matscript_GetPassName(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p ? p->name : nullptr;
}
const char* matscript_GetPassDescription(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p ? p->description : nullptr;
}
uint32_t matscript_GetPassDescriptionLength(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p ? p->descriptionLength : 0;
}
// A pass without states has no list at all, which counts as 0.
int matscript_GetPassStateCount(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p && p->indices ? (int)p->indices->count : 0;
}
bool matscript_PassHasStates(const MaterialBuilder* b, int method, int pass) {
    return matscript_GetPassStateCount(b, method, pass) > 0;
}
// Reads back a 32-bit value that AddPair stored in the list's pointer slot. On a bad index or a
// null list it returns false and leaves out untouched.
static bool matscript_ListEntry(const DWList* list, int i, uint32_t* out) {
    if (!list || !out || i < 0 || (uint32_t)i >= list->count) return false;
    *out = (uint32_t)(uintptr_t)dwlist_GetAt(list, (uint32_t)i);
    return true;
}
// The same i passed to matscript_GetPassStateValue gives the value that belongs to this index.
bool matscript_GetPassStateIndex(const MaterialBuilder* b, int method, int pass, int i, uint32_t* index) {
    BPass* p = PassAt(b, method, pass);
    return p && matscript_ListEntry(p->indices, i, index);
}
bool matscript_GetPassStateValue(const MaterialBuilder* b, int method, int pass, int i, uint32_t* value) {
    BPass* p = PassAt(b, method, pass);
    return p && matscript_ListEntry(p->values, i, value);
}
int matscript_GetStageCount(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p ? (int)p->stages->count : 0;
}
int matscript_GetStageIndex(const MaterialBuilder* b, int method, int pass, int stage) {
    return StageAt(b, method, pass, stage) ? stage : -1;
}
int matscript_GetStageStateCount(const MaterialBuilder* b, int method, int pass, int stage) {
    BStage* s = StageAt(b, method, pass, stage);
    return s && s->indices ? (int)s->indices->count : 0;
}
bool matscript_GetStageStateIndex(const MaterialBuilder* b, int method, int pass, int stage, int i, uint32_t* index) {
    BStage* s = StageAt(b, method, pass, stage);
    return s && matscript_ListEntry(s->indices, i, index);
}
bool matscript_GetStageStateValue(const MaterialBuilder* b, int method, int pass, int stage, int i, uint32_t* value) {
    BStage* s = StageAt(b, method, pass, stage);
    return s && matscript_ListEntry(s->values, i, value);
}
const char* matscript_GetStageTextureName(const MaterialBuilder* b, int method, int pass, int stage) {
    BStage* s = StageAt(b, method, pass, stage);
    return s ? s->textureName : nullptr;
}
// A result of 0 stands both for a pass that does not exist and for one with a fixed vertex format.
uint32_t matscript_GetVertexShaderVersion(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p ? p->vertex.version : 0;
}
// Gives 0 for a pass with a shader version, where length counts source bytes and is not a format.
uint32_t matscript_GetPassFVF(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p && !p->vertex.version ? p->vertex.length : 0;
}
const char* matscript_GetVertexShaderSource(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p && p->vertex.version ? p->vertex.source : nullptr;
}
// Both tests matter: with version 0 the member holds a vertex format, which must not be reported
// as a length.
uint32_t matscript_GetVertexShaderSourceLength(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p && p->vertex.version && p->vertex.source ? p->vertex.length : 0;
}
uint32_t matscript_GetPixelShaderVersion(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p ? p->pixel.version : 0;
}
const char* matscript_GetPixelShaderSource(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p ? p->pixel.source : nullptr;
}
uint32_t matscript_GetPixelShaderSourceLength(const MaterialBuilder* b, int method, int pass) {
    BPass* p = PassAt(b, method, pass);
    return p && p->pixel.source ? p->pixel.length : 0;
}
// A list value of 4 leaves remainder 1 and so picks the integer list of its shader. The range is
// checked first because the remainder alone would accept any number.
int matscript_GetConstantCount(const MaterialBuilder* b, int method, int pass, MatConstantList list) {
    BPass* p = PassAt(b, method, pass);
    if (!p || list < 0 || list >= MATCONST_LIST_COUNT) return 0;
    const DWList* l = ShaderOf(p, list)->constants[list % 3];
    return l ? (int)l->count : 0;
}
// The record still belongs to the builder and is freed when the builder is reset or destroyed, so
// the pointer must not be kept beyond that.
const MatConstant* matscript_GetConstant(const MaterialBuilder* b, int method, int pass, MatConstantList list, int i) {
    BPass* p = PassAt(b, method, pass);
    if (!p || list < 0 || list >= MATCONST_LIST_COUNT) return nullptr;
    return At<MatConstant>(ShaderOf(p, list)->constants[list % 3], i);
}
// The VS and PS shortcuts from here on cover the float lists only; integer and boolean constants
// are reached through matscript_GetConstant.
int matscript_GetVSConstantCount(const MaterialBuilder* b, int method, int pass) {
    return matscript_GetConstantCount(b, method, pass, MATCONST_VS_FLOAT);
}
const MatConstant* matscript_GetVSConstant(const MaterialBuilder* b, int method, int pass, int i) {
    return matscript_GetConstant(b, method, pass, MATCONST_VS_FLOAT, i);
}
const char* matscript_GetVSConstantName(const MaterialBuilder* b, int method, int pass, int i) {
    const MatConstant* c = matscript_GetVSConstant(b, method, pass, i);
    return c ? c->name : nullptr;
}
int matscript_GetPSConstantCount(const MaterialBuilder* b, int method, int pass) {
    return matscript_GetConstantCount(b, method, pass, MATCONST_PS_FLOAT);
}
const MatConstant* matscript_GetPSConstant(const MaterialBuilder* b, int method, int pass, int i) {
    return matscript_GetConstant(b, method, pass, MATCONST_PS_FLOAT, i);
}
const char* matscript_GetPSConstantName(const MaterialBuilder* b, int method, int pass, int i) {
    const MatConstant* c = matscript_GetPSConstant(b, method, pass, i);
    return c ? c->name : nullptr;
}
int matscript_ValidIndex(bool flag, int index) { return flag ? index : -1; }
