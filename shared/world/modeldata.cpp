// Model data and the model binding tables (see modeldata.h).
#include "shared/world/modeldata.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/data/grnbridge.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/world/animcontrol.h"

// Turns rows of three tab tables into reference-counted model records that game code and the
// renderer share. The table readers fill one scratch row at a time, and later lookups answer
// pointers into the finished tables. A build then finds the row for a model id, loads the model
// file it names, converts the meshes to one vertex layout, measures bounds, attaches animations
// and last copies out the figures the simulation reads. Rendering work goes through a replaceable
// set of calls, so a build without a device makes meshes but no materials. Tables must be read
// before building by id, and a record's row pointers hold only while those tables stay loaded.
const granny_data_type_definition ModelVertexType[] = {
    {GrannyReal32Member, 3, "Position", nullptr},
    {GrannyNormalUInt8Member, 2, "BoneWeights", nullptr},
    {GrannyUInt8Member, 2, "BoneIndices", nullptr},
    {GrannyReal32Member, 3, "Normal", nullptr},
    {GrannyUInt8Member, 4, "DiffuseColor0", nullptr},
    {GrannyUInt8Member, 4, "DiffuseColor1", nullptr},
    {GrannyReal32Member, 2, "TextureCoordinates0", nullptr},
    {GrannyReal32Member, 2, "TextureCoordinates1", nullptr},
    {GrannyUInt32Member, 1, "UVTransformIndex", nullptr},
    {GrannyEndMember, 0, nullptr, nullptr},
};

namespace {

// The position in this list is the slot number used by animations[] and the column order in the
// table, so a name inserted in the middle shifts the slots after it. "Walk Animation ID" is entry
// 7, which makes it slot 7 and table column 14.
const char* const kSlotColumns[MODELDATA_SLOTS] = {
    "Idle Animation ID",
    "Idle 2 Animation ID",
    "Idle 3 Animation ID",
    "Idle 4 Animation ID",
    "Idle 5 Animation ID",
    "Aggressive Idle Animation ID",
    "Sneak Idle Animation ID",
    "Walk Animation ID",
    "Sneak Walk Animation ID",
    "Dying Animation ID",
    "Dead Animation ID",
    "Dying 2 Animation ID",
    "Dead 2 Animation ID",
    "Victory Animation ID",
    "Special 1 Animation ID",
    "Special 2 Animation ID",
    "Special 3 Animation ID",
    "Special 4 Animation ID",
    "Special 5 Animation ID",
    "Special 6 Animation ID",
    "1HS Attack Animation ID",
    "2HS Attack Animation ID",
    "1HB Attack Animation ID",
    "2HB Attack Animation ID",
    "1HP Attack Animation ID",
    "HTH Attack Animation ID",
    "Ranged Attack Animation ID",
    "Construction Animation ID",
    "Repair Animation ID",
    "Deconstruction Animation ID",
    "Damage Animation ID",
    "Unit Building Animation ID",
    "Unit Finished Animation ID",
    "Start Unit Building Animation ID",
    "End Unit Building Animation ID",
    "Feign Death Loop ID",
    "Feign Death Getting Up ID",
};

// Columns 0 to 6 are the fixed ones named below; slot s sits in column 7 + s. A new fixed column
// has to move this number too.
constexpr int kFirstSlotColumn = 7;
// Only the seven fixed columns are filled here. The slot entries start with null names until
// BindingsHeader writes them, and the one extra entry at the end keeps its null name to mark the
// end of the list.
FileHeader bindingsHeader[kFirstSlotColumn + MODELDATA_SLOTS + 1] = {
    {0, "Model ID"},
    {1, "Model Name"},
    {2, "Material Template Filename Name"},
    {3, "Material Template Name"},
    {4, "Method Name"},
    {5, "LOD1 Name"},
    {6, "LOD1 Dist"},
};
// The entry with the null name ends the list, so new columns go before it.
const FileHeader lookupHeader[] = {{0, "Animation ID"}, {1, "Animation Filename"}, {0, nullptr}};
// The column numbers are load-bearing: ReadModelAttachmentsCB turns 1 to 8 into attachment indices
// and 9 to 16 into flag bits by subtraction.
const FileHeader attachmentsHeader[] = {
    {0, "Base Model ID"},
    {1, "Attachment 1 Model ID"},
    {2, "Attachment 2 Model ID"},
    {3, "Attachment 3 Model ID"},
    {4, "Attachment 4 Model ID"},
    {5, "Attachment 5 Model ID"},
    {6, "Attachment 6 Model ID"},
    {7, "Attachment 7 Model ID"},
    {8, "Attachment 8 Model ID"},
    {9, "Inherit Base Anim State 1"},
    {10, "Inherit Base Anim State 2"},
    {11, "Inherit Base Anim State 3"},
    {12, "Inherit Base Anim State 4"},
    {13, "Inherit Base Anim State 5"},
    {14, "Inherit Base Anim State 6"},
    {15, "Inherit Base Anim State 7"},
    {16, "Inherit Base Anim State 8"},
    {0, nullptr},
};

// One instance holds everything the table readers share. The row members are scratch space: a
// reader fills them cell by cell, and its TableHead ties that row and its size to the table it
// belongs to.
struct Tables {
    FLTable bindings;
    FLTable lookup;
    FLTable attachments;
    ModelDataBindings bindingsRow;
    AnimLookup lookupRow;
    ModelAttachments attachmentsRow;
    // Set after an empty start as well as after a real read, so it tells that reading was done,
    // not that there are any rows.
    int loaded;
    int debug;  // toggled for developers; nothing reads it
};
Tables tables;
ModelDataDrawing drawing;  // none until the program names the renderer's

const FileHeader* BindingsHeader(void) {
    // The first slot's name doubles as the "already filled" mark, so the loop runs on the first
    // call and later calls return the finished list. Pass the result of this function to a reader,
    // not bindingsHeader itself, or the slot columns may still be nameless.
    if (!bindingsHeader[kFirstSlotColumn].name)
        for (int i = 0; i < MODELDATA_SLOTS; i++)
            bindingsHeader[kFirstSlotColumn + i] = {kFirstSlotColumn + i, kSlotColumns[i]};
    return bindingsHeader;
}

// Called for each cell and table event. Whatever tablehead_HandleEvent claims ends there; what
// remains is a cell, stored by column number in the scratch row. Unknown columns are accepted and
// ignored.
int ReadBindingsCB(int row, int column, const char* text) {
    static const TableHead head = {
        "modeldata_ReadBindingsCB", &tables.bindingsRow, sizeof tables.bindingsRow, &tables.bindings, nullptr, 0};
    ModelDataBindings& b = tables.bindingsRow;
    // A missing cell reads as empty text, so the parsers below get a real string.
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: b.modelID = tablecell_Int(text); return 1;
    case 1: tablecell_Text(b.modelName, sizeof b.modelName, text); return 1;
    case 2: tablecell_Text(b.templateFile, sizeof b.templateFile, text); return 1;
    case 3: tablecell_Text(b.templateName, sizeof b.templateName, text); return 1;
    case 4: tablecell_Text(b.methodName, sizeof b.methodName, text); return 1;
    case 5: tablecell_Text(b.lod1Name, sizeof b.lod1Name, text); return 1;
    case 6: b.lod1Dist = tablecell_Float(text); return 1;
    default:
        // The bounds test keeps a column past the last slot from writing outside animations[].
        // Column 9, for example, lands in slot 2.
        if (column >= kFirstSlotColumn && column < kFirstSlotColumn + MODELDATA_SLOTS)
            b.animations[column - kFirstSlotColumn] = tablecell_Int(text);
        return 1;
    }
}

// Works as ReadBindingsCB does, with two columns: the id that rows are found by and the file name
// it stands for.
int ReadAnimLookupCB(int row, int column, const char* text) {
    static const TableHead head = {
        "modeldata_ReadAnimLookupCB", &tables.lookupRow, sizeof tables.lookupRow, &tables.lookup, nullptr, 0};
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    if (column == 0) tables.lookupRow.animationID = tablecell_Int(text);
    if (column == 1) tablecell_Text(tables.lookupRow.filename, sizeof tables.lookupRow.filename, text);
    return 1;
}

int ReadModelAttachmentsCB(int row, int column, const char* text) {
    static const TableHead head = {"modeldata_ReadModelAttachmentsCB",
                                   &tables.attachmentsRow,
                                   sizeof tables.attachmentsRow,
                                   &tables.attachments,
                                   nullptr,
                                   0};
    ModelAttachments& a = tables.attachmentsRow;
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    // Column 3 is stored in attachments[2], while column 12 belongs to bit 3 and so passes the
    // mask 8. Attachment n and inherit state n therefore share the same zero-based number.
    if (column == 0)
        a.baseModelID = tablecell_Int(text);
    else if (column >= 1 && column <= 8)
        a.attachments[column - 1] = tablecell_Int(text);
    else if (column >= 9 && column <= 16)
        tablecell_Flag(&a.inheritFlags, 1u << (column - 9), text);
    return 1;
}

// ---- Measuring --------------------------------------------------------------------------------

// The "Position" member of a mesh's own vertices, or -1.
int32_t PositionOffset(const granny_mesh* mesh, int32_t* stride) {
    // The stride is written even when the answer is -1, and is 0 for a mesh without a vertex type.
    // Callers test the offset before they use either.
    const granny_data_type_definition* type = GrannyGetMeshVertexType(mesh);
    *stride = type ? GrannyGetTotalObjectSize(type) : 0;
    if (!type || *stride <= 0) return -1;
    int32_t offset = grnbridge_FindMemberOffset(type, "Position");
    if (offset < 0) return -1;
    // Three reals or nothing: another layout cannot be measured.
    for (const granny_data_type_definition* m = type; m->Type != GrannyEndMember; m++)
        if (m->Name && strcasecmp(m->Name, "Position") == 0 &&
            (m->Type != GrannyReal32Member || m->ArrayWidth < 3 || offset + 12 > *stride))
            return -1;
    // By now twelve bytes of position fit inside one vertex. With a stride of 32, offset 20 passes
    // because it ends at 32, while offset 24 would end at 36 and was refused.
    return offset;
}

// Does no checks of its own: the offset and stride must come from a successful PositionOffset, and
// the mesh must have vertices. The sums are made in size_t so that a large mesh does not overflow
// an int.
const float* PositionAt(const granny_mesh* mesh, int32_t offset, int32_t stride, int i) {
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(GrannyGetMeshVertices(mesh)) +
                                          (size_t)i * (size_t)stride + (size_t)offset);
}

// The meshes of a model that bounds are taken over: the first `count`
// bindings, each as its first position and its vertex stride.
template <typename F>
void EachMesh(const granny_model* model, int count, F f) {
    if (!model || !model->MeshBindings) return;
    // Both limits matter: count may come from another source than the model, such as the number of
    // meshes built into a record.
    for (int i = 0; i < count && i < model->MeshBindingCount; i++) {
        const granny_mesh* mesh = model->MeshBindings[i].Mesh;
        if (!mesh) continue;
        int32_t stride = 0;
        int32_t offset = PositionOffset(mesh, &stride);
        int n = GrannyGetMeshVertexCount(mesh);
        // Meshes that cannot be measured are passed over, so f receives a non-null first position
        // and at least one vertex.
        if (offset < 0 || n <= 0 || !GrannyGetMeshVertices(mesh)) continue;
        f(PositionAt(mesh, offset, stride, 0), n, stride);
    }
}

// The stride is in bytes, and first already points at a position inside vertex 0. Stepping by
// whole strides therefore lands on the same member of vertex i.
const float* PositionOf(const float* first, int stride, int i) {
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(first) + (size_t)i * (size_t)stride);
}

// ---- Building ---------------------------------------------------------------------------------

ModelData* NewRecord(Allocator* allocator, const char* tag) {
    // A null allocator means the default one. The choice is stored in the record, because
    // FreeRecord has to give the memory back to the same allocator.
    if (!allocator) allocator = &allocator_Default;
    ModelData* data = static_cast<ModelData*>(allocator->alloc(allocator, sizeof(ModelData), 0, tag));
    if (!data) return nullptr;
    // Cleared before any field is set: FreeRecord tells what to release by testing pointers for
    // null, and a build can fail at nearly any point after this. The reference count also starts
    // at 0; the builders set it to 1 when they succeed.
    memset(data, 0, sizeof *data);
    data->allocator = allocator;
    // The level comes from the general heap, not from the record's allocator, and is freed with
    // MEM_FREE to match.
    data->level = static_cast<ModelDataLevel*>(MEM_ALLOC(sizeof(ModelDataLevel), MEMA_ZERO, "ModelDataLevel"));
    if (!data->level) {
        allocator->free(allocator, data);
        return nullptr;
    }
    return data;
}

// Gives back what BuildMesh and the material step put into the slots below meshCount, then the
// file. The level structure itself stays for the caller to free.
void FreeLevel(ModelDataLevel* level) {
    for (int i = 0; i < level->meshCount && i < MODELDATA_MAX_MESHES; i++) {
        ModelDataMesh& m = level->meshes[i];
        if (m.binding) GrannyFreeMeshBinding(m.binding);
        if (m.vertices) MEM_FREE(m.vertices);
        if (m.indices) MEM_FREE(m.indices);
        if (m.groupSlots) MEM_FREE(m.groupSlots);
        // Each slot holds one reference; two slots may share a material.
        for (int j = 0; j < m.materialCount && j < MODELDATA_MAX_MATERIALS; j++)
            if (m.materials[j]) drawing.releaseMaterial(m.materials[j]);
    }
    // Clearing the slots and the count makes a second call find nothing to free.
    memset(level->meshes, 0, sizeof level->meshes);
    level->meshCount = 0;
    // The model and the source meshes live in the loaded file, so its reference goes after the
    // bindings made from them.
    if (level->file) grnfile_Release(level->file);
    level->file = nullptr;
}

// Also the way out for half-built records, which is why each part is tested before it is released.
// Once published, a record should be dropped through modeldata_Release, since this ignores the
// reference count.
void FreeRecord(ModelData* data) {
    if (data->level) {
        FreeLevel(data->level);
        MEM_FREE(data->level);
    }
    for (Anim*& a : data->animations)
        if (a) {
            animres_Release(a);
            a = nullptr;
        }
    if (data->camera) drawing.releaseCamera(data->camera);
    data->camera = nullptr;
    // Copied to a local first, because the pointer is stored in the very block being freed.
    Allocator* allocator = data->allocator ? data->allocator : &allocator_Default;
    allocator->free(allocator, data);
}

// The game objects' view: bone rest positions from the skeleton's inverse rest matrices.
void FillBones(ModelData* data, const granny_model* model) {
    // Set before the early returns, so a model without a skeleton ends with no bones.
    data->boneCount = 0;
    const granny_skeleton* s = model ? model->Skeleton : nullptr;
    if (!s || !s->Bones) return;
    // Bones past the limit are cut from this copy only; skinning uses the model's own skeleton.
    int count = s->BoneCount < MODELDATA_MAX_BONES ? s->BoneCount : MODELDATA_MAX_BONES;
    if (s->BoneCount > MODELDATA_MAX_BONES)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning", "Model %s has %d bones; the first %d are used",
                       data->name, s->BoneCount, MODELDATA_MAX_BONES);
    for (int i = 0; i < count; i++) {
        const granny_bone& b = s->Bones[i];
        ModelBone& out = data->bones[i];
        str_SafeCopy(out.name, b.Name ? b.Name : "", sizeof out.name);
        float world[16];
        // The inverse rest matrix takes model space to the bone, so inverting it gives the bone's
        // place in the model, with the translation in elements 12 to 14. An inverse that only
        // moves by (0, 0, -2) yields a rest position of (0, 0, 2). If a matrix cannot be inverted,
        // the position stays zero from NewRecord.
        if (GrannyMatrixInvert4x4(world, b.InverseWorld4x4))
            for (int k = 0; k < 3; k++) out.rest[k] = world[12 + k];
    }
    data->boneCount = count;
}

// Copies the figures the simulation needs out of the level, so it has to run after the bounds,
// flags and slot animations are in place. Both builders call it as their last filling step.
void FillSimulationView(ModelData* data) {
    const ModelDataLevel* l = data->level;
    // Two radii are kept: this one is measured from the model's origin, while bound2 is measured
    // from the centre copied next.
    data->boundRadius = l->radius;
    for (int k = 0; k < 3; k++) data->boundCentre[k] = l->centre[k];
    data->bound2 = l->centreRadius;
    data->faceCamera = (data->flags & MODELDATA_FACE_CAMERA) ? 1 : 0;
    FillBones(data, l->model);
    // Animation states are numbered one above the slots: state 1 takes its length from slot 0.
    // State 0 has no slot and keeps the zero it was cleared to.
    for (int s = 1; s < MODELDATA_ANIM_STATES; s++) data->stateSeconds[s] = modeldata_GetSlotDuration(data, s - 1);
}

bool IsDamageEmitter(const granny_bone& bone) {
    granny_variant v = {};
    if (!bone.ExtendedData.Type || !bone.ExtendedData.Object) return false;
    // Looks the attribute up by name in the bone's extended data. The variant starts zeroed, so
    // that a lookup without a match leaves it empty.
    GrannyFindMatchingMember(bone.ExtendedData.Type, bone.ExtendedData.Object, "DamageEmitter", &v);
    return grnbridge_IsVariantSet(v);
}

// Stores bone indices of the skeleton, in skeleton order. When the list is full the search stops,
// and later emitters are left out without a message.
void RecordDamageEmitters(ModelDataLevel* level, const granny_model* model) {
    level->damageEmitterCount = 0;
    const granny_skeleton* s = model ? model->Skeleton : nullptr;
    if (!s || !s->Bones) return;
    for (int i = 0; i < s->BoneCount && level->damageEmitterCount < MODELDATA_MAX_DAMAGE_EMITTERS; i++)
        if (IsDamageEmitter(s->Bones[i])) level->damageEmitters[level->damageEmitterCount++] = i;
}

bool FaceCameraSet(const granny_variant& extended) {
    if (!extended.Type || !extended.Object) return false;
    granny_variant v = {};
    GrannyFindMatchingMember(extended.Type, extended.Object, "FaceCamera", &v);
    if (!v.Type) return false;
    // Having the attribute is not enough; its value must read as 1. It is tried as a real and as a
    // whole number because the member may be stored as either.
    return grnbridge_GetVariantFloat(v) == 1.0f || grnbridge_GetVariantNumber(v) == 1;
}

// The packed colour of a source "DiffuseColor0": four reals 0..1 (or four bytes) r, g, b, a.
uint32_t PackColour(const granny_data_type_definition* member, const uint8_t* value) {
    if (!member || !value) return 0xFFFFFFFFu;
    // Channels the source does not have stay at 255, so a three-part colour comes out opaque. A
    // member of some other type leaves the whole colour white.
    uint32_t c[4] = {255, 255, 255, 255};
    // A width of 0 in the type definition stands for a single value, not for none.
    int width = member->ArrayWidth ? member->ArrayWidth : 1;
    for (int k = 0; k < 4 && k < width; k++) {
        if (member->Type == GrannyReal32Member) {
            float f;
            // Copied bytewise, since a member inside a packed vertex need not be aligned for a
            // float.
            memcpy(&f, value + 4 * k, 4);
            float scaled = f * 255.0f;
            // The negated test also catches NaN, which would be undefined to convert, and sends it
            // to 0. The fraction is dropped: 0.5 gives 127.5 and is stored as 127.
            c[k] = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : (uint32_t)scaled;
        } else if (member->Type == GrannyUInt8Member || member->Type == GrannyNormalUInt8Member) {
            c[k] = value[k];
        }
    }
    // Alpha goes in the top byte, then red, green and blue. Source values of 1, 0.5, 0, 1 become
    // 0xFFFF7F00.
    return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

// Searches the top level of the type only, ignoring case; a null type gives null.
const granny_data_type_definition* FindMember(const granny_data_type_definition* type, const char* name) {
    for (const granny_data_type_definition* m = type; m && m->Type != GrannyEndMember; m++)
        if (m->Name && strcasecmp(m->Name, name) == 0) return m;
    return nullptr;
}

// Adds one source mesh to the level, or refuses it and leaves meshCount as it was. The cheap
// checks come before any allocation, and later failures free both buffers and clear the slot. The
// level's model must already be set, because the binding is made from its skeleton.
bool BuildMesh(ModelData* data, ModelDataLevel* level, int index, const granny_mesh* mesh) {
    int indexCount = GrannyGetMeshIndexCount(mesh);
    if (indexCount > MODELDATA_MAX_INDICES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning",
                       "Mesh %d in model %s contains %d indices, %d is the maximum allowed", index, data->name,
                       indexCount, MODELDATA_MAX_INDICES);
        return false;
    }
    // Tested even when there is no device, so a headless build accepts the same meshes as one that
    // draws.
    if (mesh->MaterialBindingCount <= 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning",
                       "Mesh %d in model %s has no Maya materials.  The mesh will be ignored", index, data->name);
        return false;
    }
    int vertexCount = GrannyGetMeshVertexCount(mesh);
    const granny_data_type_definition* type = GrannyGetMeshVertexType(mesh);
    int32_t stride = type ? GrannyGetTotalObjectSize(type) : 0;
    // 16-bit indices must reach every vertex they name.
    if (!type || stride <= 0 || vertexCount <= 0 || vertexCount > 65536 || indexCount < 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning",
                       "Mesh %d in model %s has %d vertices and %d indices; the mesh will be ignored", index,
                       data->name, vertexCount, indexCount);
        return false;
    }
    // The slot is chosen by the number of meshes accepted so far, not by index, so a refused mesh
    // leaves no hole. There is room because BuildMeshes limits how many bindings it tries.
    ModelDataMesh& m = level->meshes[level->meshCount];
    memset(&m, 0, sizeof m);
    m.mesh = mesh;
    m.vertexType = type;
    // These offsets describe the source vertices in the file, not the converted ModelVertex array.
    // A negative offset means the member is absent.
    m.positionOffset = grnbridge_FindMemberOffset(type, "Position");
    m.normalOffset = grnbridge_FindMemberOffset(type, "Normal");
    m.uvOffset = grnbridge_FindMemberOffset(type, "TextureCoordinates0");
    m.boneIndicesOffset = grnbridge_FindMemberOffset(type, "BoneIndices");
    m.boneWeightsOffset = grnbridge_FindMemberOffset(type, "BoneWeights");
    m.indexCount = indexCount;
    m.vertexCount = vertexCount;
    // Room for at least one index is requested, so an empty mesh is not mistaken for a failed
    // allocation.
    m.indices = static_cast<uint16_t*>(MEM_ALLOC((uint32_t)(indexCount > 0 ? indexCount : 1) * 2u, 0, "ModelIndices"));
    // ModelVertex must match ModelVertexType member for member, because Granny writes this buffer
    // by that description.
    m.vertices = static_cast<ModelVertex*>(MEM_ALLOC((uint32_t)vertexCount * sizeof(ModelVertex), 0, "ModelVertices"));
    if (!m.indices || !m.vertices) {
        if (m.indices) MEM_FREE(m.indices);
        if (m.vertices) MEM_FREE(m.vertices);
        memset(&m, 0, sizeof m);
        return false;
    }
    // Wider source indices are checked before they are cut to 16 bits.
    const void* source = GrannyGetMeshIndices(mesh);
    int bytes = GrannyGetMeshBytesPerIndex(mesh);
    for (int i = 0; i < indexCount; i++) {
        // The cast to unsigned folds two checks into one: an index of -1 becomes 4294967295 and
        // fails the range test. With 100 vertices, 99 is the last index accepted; 65541 is refused
        // here, where cutting it to 16 bits would have turned it into 5.
        uint32_t v =
            bytes == 4 ? (uint32_t) static_cast<const int32_t*>(source)[i] : static_cast<const uint16_t*>(source)[i];
        if (v >= (uint32_t)vertexCount) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning",
                           "Mesh %d in model %s names vertex %u of %d; the mesh will be ignored", index, data->name, v,
                           vertexCount);
            MEM_FREE(m.indices);
            MEM_FREE(m.vertices);
            memset(&m, 0, sizeof m);
            return false;
        }
    }
    GrannyConvertIndices(indexCount, bytes, source, 2, m.indices);
    // Raised only after the index checks, so refused meshes do not count towards the record's
    // largest vertex count.
    if (vertexCount > data->maxVertexCount) data->maxVertexCount = vertexCount;
    // Granny matches source and target members by name, so files with different vertex layouts all
    // end in the one above.
    GrannyCopyMeshVertices(mesh, ModelVertexType, m.vertices);
    // The target keeps two weights, though the source may have had more. Rescaling makes the pair
    // add up to one again: 0.5 and 0.3 become about 0.625 and 0.375.
    GrannyOneNormalizeWeights(vertexCount, ModelVertexType, m.vertices);
    const granny_data_type_definition* colour = FindMember(type, "DiffuseColor0");
    int32_t colourOffset = colour ? grnbridge_FindMemberOffset(type, "DiffuseColor0") : -1;
    const uint8_t* raw = static_cast<const uint8_t*>(GrannyGetMeshVertices(mesh));
    // The colour is packed again from the source bytes, replacing what the copy above put there,
    // because the channel order and the white default are this code's own.
    for (int v = 0; v < vertexCount; v++) {
        m.vertices[v].diffuse0 = colourOffset >= 0
                                     ? PackColour(colour, raw + (size_t)v * (size_t)stride + (size_t)colourOffset)
                                     : 0xFFFFFFFFu;
        m.vertices[v].uvTransformIndex = 0xFFFFFFFFu;
    }
    // The same skeleton is given as source and target, since the mesh is drawn with the model it
    // came from.
    m.binding = GrannyNewMeshBinding(mesh, data->level->model->Skeleton, data->level->model->Skeleton);
    // Skinning indexes the binding's bone table with each vertex's bone
    // numbers: a number outside the table (a damaged file) follows the first
    // bone with no weight instead of reading past it.
    int32_t bones = GrannyGetMeshBindingBoneCount(m.binding);
    for (int v = 0; v < vertexCount; v++)
        for (int k = 0; k < 2; k++)
            if (m.vertices[v].boneIndices[k] >= bones) {
                // With three bones, a vertex naming bones 1 and 7 ends up naming 1 and 0. Only the
                // second influence loses its weight; a bad first index keeps its weight, so the
                // vertex stays attached to bone 0.
                m.vertices[v].boneIndices[k] = 0;
                if (k == 1) m.vertices[v].boneWeights[1] = 0;
            }
    // Counting the mesh last is what makes it part of the level. The caller then finds it at
    // meshCount - 1.
    level->meshCount++;
    return true;
}

bool HasAnimatedTexture(const granny_material* g, int depth) {
    // Materials can refer to further materials, and the depth limit ends a chain that loops back
    // on itself.
    if (!g || depth > 16) return false;
    for (int i = 0; i < g->MapCount && g->Maps; i++) {
        const granny_material_map& map = g->Maps[i];
        if (!map.Usage) continue;
        if (strcasecmp(map.Usage, "color") == 0 && HasAnimatedTexture(map.Material, depth + 1)) return true;
        // These two usage names are matched with exact case, unlike "color". The map alone is
        // enough for a yes here; no track group is looked for.
        if (strcmp(map.Usage, "offset") == 0 || strcmp(map.Usage, "rotateUV") == 0) return true;
    }
    return false;
}

// Walks materials in the same way as HasAnimatedTexture, but needs a track group named after the
// map's material. The answer is an index into the record's textureAnimations, or -1.
int AddTextureAnimation(ModelData* data, const granny_material* g, const granny_file_info* info, int depth) {
    int result = -1;
    if (!g || depth > 16) return result;
    for (int i = 0; i < g->MapCount && g->Maps; i++) {
        const granny_material_map& map = g->Maps[i];
        if (!map.Usage) continue;
        if (strcasecmp(map.Usage, "color") == 0) {
            // A result from a colour map is held while the loop goes on. An offset or rotateUV map
            // later in the same material returns at once and so takes precedence, and a later
            // colour map replaces the result, even with -1.
            result = AddTextureAnimation(data, map.Material, info, depth + 1);
        } else if ((strcmp(map.Usage, "offset") == 0 || strcmp(map.Usage, "rotateUV") == 0) && map.Material &&
                   map.Material->Name) {
            const granny_track_group* group = grnbridge_FindTrackGroup(map.Material->Name, info);
            // A map without a matching track group does not end the search; another map may still
            // have one.
            if (!group) continue;
            if (data->textureAnimationCount >= MODELDATA_MAX_TEXTURE_ANIMATIONS) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning",
                               "Model %s has more than %d texture animations; %s is not animated", data->name,
                               MODELDATA_MAX_TEXTURE_ANIMATIONS, map.Material->Name);
                return -1;
            }
            data->textureAnimations[data->textureAnimationCount] = group;
            // Answers the index just filled and then moves the count on, so the first animation
            // added is number 0.
            return data->textureAnimationCount++;
        }
    }
    return result;
}

}  // namespace

// ---- Tables -----------------------------------------------------------------------------------

int modeldata_ReadTables(void) {
    tables.debug = 0;
    // A data folder without models (the bare tables of tests and tools)
    // has no binding tables: every model id then answers an empty record.
    if (!file_Exists("modeldatabindings.tab")) {
        // Clears rows left from an earlier read. It also resets the loaded mark, so the mark has
        // to be set after it.
        modeldata_Shutdown();
        tables.loaded = 1;
        return 1;
    }
    return modeldata_ReadTablesText({"modeldatabindings.tab", nullptr, 0}, {"animationlookup.tab", nullptr, 0},
                                    {"modelattachments.tab", nullptr, 0});
}

int modeldata_ReadTablesText(const TableText& bindings, const TableText& lookup, const TableText& attachments) {
    // Starts from empty tables, so reading again replaces the old rows instead of adding to them.
    modeldata_Shutdown();
    tabletext_ReadIndexed(bindings, &tables.bindings, sizeof(ModelDataBindings), "AnimBindTable", BindingsHeader(),
                          ReadBindingsCB, nullptr);
    tabletext_ReadIndexed(lookup, &tables.lookup, sizeof(AnimLookup), "AnimIDLookupTable", lookupHeader,
                          ReadAnimLookupCB, nullptr);
    tabletext_ReadIndexed(attachments, &tables.attachments, sizeof(ModelAttachments), "ModelAttachmentTable",
                          attachmentsHeader, ReadModelAttachmentsCB, nullptr);
    tables.loaded = 1;
    return 1;
}

// Frees the rows that lookups have handed out. Names, rows and the row and attachmentRow pointers
// in existing records must not be used after this.
void modeldata_Shutdown(void) {
    file_FreeTable(&tables.bindings);
    file_FreeTable(&tables.lookup);
    file_FreeTable(&tables.attachments);
    tables.loaded = 0;
}

int modeldata_TablesLoaded(void) { return tables.loaded; }

int modeldata_ToggleDebug(void) { return tables.debug = !tables.debug; }

// Reports an unknown id as an error. modeldata_GetModelName and modeldata_GetAnimationId make the
// same lookup quietly, for callers that expect gaps.
const ModelDataBindings* modeldata_GetModelDataBindingsByID(int modelID) {
    const ModelDataBindings* row = static_cast<const ModelDataBindings*>(tablecell_Lookup(tables.bindings, modelID));
    if (!row) REPORT(ERROR_LEVEL_ERROR, "modeldata_GetModelDataBindingsByID(): Unable to find model id: %d", modelID);
    return row;
}

const char* modeldata_GetModelName(int modelID) {
    const ModelDataBindings* row = static_cast<const ModelDataBindings*>(tablecell_Lookup(tables.bindings, modelID));
    return row ? row->modelName : nullptr;
}

// Takes a position in the table, not a model id. Together with modeldata_GetBindingsCount it
// serves to walk the rows.
const ModelDataBindings* modeldata_GetBindingsByIndex(int index) {
    return static_cast<const ModelDataBindings*>(file_GetEntryByIndex(index, &tables.bindings));
}

int modeldata_GetBindingsCount(void) { return file_GetEntryCount(&tables.bindings); }

// An empty string stands for both "no animation" and an unknown id, so callers can test the first
// character without a null check.
const char* modeldata_GetAnimationFilename(int animationID) {
    if (animationID == MODELDATA_NO_ANIMATION) return "";
    const AnimLookup* row = static_cast<const AnimLookup*>(tablecell_Lookup(tables.lookup, animationID));
    return row ? row->filename : "";
}

const char* modeldata_GetSlotColumn(int slot) { return slot >= 0 && slot < MODELDATA_SLOTS ? kSlotColumns[slot] : ""; }

int modeldata_GetAnimationId(int modelID, int slot) {
    const ModelDataBindings* row = static_cast<const ModelDataBindings*>(tablecell_Lookup(tables.bindings, modelID));
    if (!row || slot < 0 || slot >= MODELDATA_SLOTS) return MODELDATA_NO_ANIMATION;
    return row->animations[slot];
}

const ModelAttachments* modeldata_GetAttachments(int modelID) {
    return static_cast<const ModelAttachments*>(tablecell_Lookup(tables.attachments, modelID));
}

// Names from the tables are pasted into a path under a fixed folder, so they may not pick a folder
// or drive themselves. "orc" passes; "units\orc", "c:orc" and ".." do not.
bool modeldata_IsPlainName(const char* name) {
    if (!name || !*name) return false;
    if (strchr(name, '/') || strchr(name, '\\') || strchr(name, ':')) return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// ---- Records ----------------------------------------------------------------------------------

ModelData* modeldata_Build(int modelID, void* device, Allocator* allocator) {
    if (modelID < 0) return nullptr;
    const ModelDataBindings* row = static_cast<const ModelDataBindings*>(tablecell_Lookup(tables.bindings, modelID));
    if (!row) return nullptr;
    char path[GRNFILE_PATH_MAX + 1];
    // snprintf answers the length it needed, so a result as large as the buffer means the path was
    // cut. Such a name is refused here, before anything is allocated.
    if (!modeldata_IsPlainName(row->modelName) ||
        snprintf(path, sizeof path, "models\\%s.gr2", row->modelName) >= (int)sizeof path) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "ModelMgr Warning",
                       "unable to load grn model data for modelDataID %i, '%s' is not a plain file name", modelID,
                       row->modelName);
        return nullptr;
    }
    // From here on each failure must go through FreeRecord, which copes with the parts not yet
    // filled in.
    ModelData* data = NewRecord(allocator, row->modelName);
    if (!data) return nullptr;
    data->modelID = modelID;
    // Pointers into the tables, not copies. The name is copied two lines below.
    data->row = row;
    data->attachmentRow = modeldata_GetAttachments(modelID);
    str_SafeCopy(data->name, row->modelName, sizeof data->name);
    GrnFile* file = grnfile_Load(path);
    if (!file) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "ModelMgr Warning",
                       "unable to load grn model data for modelDataID %i, failed loading file '%s'", modelID,
                       row->modelName);
        FreeRecord(data);
        return nullptr;
    }
    // The level takes over the reference from grnfile_Load, so releasing the record also lets go
    // of the file.
    data->level->file = file;
    granny_file_info* info = grnfile_GetFileInfo(file);
    modeldata_ReadFaceCamera(data, info);
    bool built = false, footprint = false;
    int modelCount = info && info->Models ? info->ModelCount : 0;
    for (int i = 0; i < modelCount; i++) {
        granny_model* m = info->Models[i];
        if (!m || !m->Name) continue;
        // The models are told apart by name, ignoring case. The first "Master" becomes the drawn
        // model, and a second one is ignored because the meshes can be built just once.
        if (strcasecmp(m->Name, "Master") == 0 && !built) {
            modeldata_BuildLevel(data, row, 0, m, device);
            modeldata_ComputeBounds(data, m);
            data->levelCount = 1;
            built = true;
        } else if (strcasecmp(m->Name, "Camera1") == 0 && !data->camera) {
            data->camera = drawing.loadCamera(m, modelID);
        } else if (strcasecmp(m->Name, "BoundingBox") == 0) {
            // Unlike the other two, a later bounding box overwrites the radius of an earlier one.
            modeldata_ComputeFootprint(data, m);
            footprint = true;
        }
    }
    // Without a "Master", the first model that has meshes is taken, even a nameless one. Any name
    // containing "BoundingBox" is passed over, so that a footprint shape is not drawn as the
    // model.
    for (int i = 0; i < modelCount && !built; i++) {
        granny_model* m = info->Models[i];
        if (!m || m->MeshBindingCount <= 0 || (m->Name && str_FindNoCase(m->Name, "BoundingBox"))) continue;
        modeldata_BuildLevel(data, row, 0, m, device);
        modeldata_ComputeBounds(data, m);
        data->levelCount = 1;
        built = true;
    }
    if (!built)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData Warning", "Gr2 File %s does not contain any valid models", path);
    if (!footprint) data->level->footprintRadius = MODELDATA_DEFAULT_FOOTPRINT;
    // Placed after the model loops because it receives the level, whose bounds are filled in by
    // then.
    if (!data->camera) data->camera = drawing.defaultCamera(data->level);
    if (!built) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "ModelMgr Warning",
                       "unable to load grn model data for modelDataID %i, failed loading file '%s'", modelID,
                       row->modelName);
        FreeRecord(data);
        return nullptr;
    }
    // A bad or missing animation costs its slot, not the record.
    for (int slot = 0; slot < MODELDATA_SLOTS; slot++) {
        const char* name = modeldata_GetAnimationFilename(row->animations[slot]);
        if (!*name) continue;
        if (!modeldata_IsPlainName(name)) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "ModelData warning",
                           "Animation '%s' of model %s is not a plain file name; slot %d stays empty", name, data->name,
                           slot);
            continue;
        }
        // The record holds this reference until FreeRecord or until the slot is set again.
        data->animations[slot] = animcontrol_GetAnimation(name);
    }
    // The one reference belongs to the caller, who gives it back with modeldata_Release.
    data->refcount = 1;
    FillSimulationView(data);
    return data;
}

// Builds a record for a named model inside a file that is already loaded. There is no table row
// behind it, so the id is -1 and the record gets no animations, camera or template.
ModelData* modeldata_BuildFromFile(const char* name, GrnFile* file, void* device, Allocator* allocator) {
    granny_file_info* info = file ? grnfile_GetFileInfo(file) : nullptr;
    if (!name || !info || !info->Models) return nullptr;
    ModelData* result = nullptr;
    for (int i = 0; i < info->ModelCount; i++) {
        granny_model* m = info->Models[i];
        if (!m || !m->Name || strcasecmp(m->Name, name) != 0) continue;
        ModelData* data = NewRecord(allocator, m->Name);
        if (!data) continue;
        data->modelID = -1;
        str_SafeCopy(data->name, m->Name, sizeof data->name);
        data->level->file = file;
        // The record takes a reference of its own; the caller still owns the one it came with.
        file->refcount++;
        data->level->model = m;
        modeldata_BuildMeshes(data, 0, m, nullptr, device);
        RecordDamageEmitters(data->level, m);
        modeldata_ComputeBounds(data, m);
        data->levelCount = 1;
        data->refcount = 1;
        FillSimulationView(data);
        // The last match is the answer; an earlier one is not kept.
        if (result) modeldata_Release(result);
        result = data;
    }
    return result;
}

// Only level 0 exists; other levels are ignored and still answer 1. The template is fetched once
// for the whole level and only when there is a device to draw with.
int modeldata_BuildLevel(ModelData* data, const ModelDataBindings* row, int level, granny_model* model, void* device) {
    if (!data || !data->level || level != 0) return 1;
    data->level->model = model;
    Material* templ = device ? drawing.loadTemplate(row) : nullptr;
    modeldata_BuildMeshes(data, level, model, templ, device);
    // The meshes hold copies; the template itself is only kept by the material list.
    if (templ) drawing.releaseMaterial(templ);
    RecordDamageEmitters(data->level, model);
    return 1;
}

// Fills an empty level from the model's mesh bindings. Null means bad arguments or a level that
// already has meshes; a level whose meshes were all refused is still returned.
ModelDataLevel* modeldata_BuildMeshes(ModelData* data, int level, granny_model* model, Material* templ, void* device) {
    if (!data || !data->level || level != 0 || !model) return nullptr;
    ModelDataLevel* l = data->level;
    if (l->meshCount > 0) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "ModelData Error", "Meshes have already been initialized");
        return nullptr;
    }
    // Must be set before the loop, because BuildMesh reads the skeleton through it.
    l->model = model;
    int bindings = model->MeshBindings ? model->MeshBindingCount : 0;
    // Sixteen meshes fit; only more than that loses any.
    if (bindings > MODELDATA_MAX_MESHES) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "ModelData Error", "Too many meshes in %s", data->name);
        bindings = MODELDATA_MAX_MESHES;
    }
    for (int i = 0; i < bindings; i++) {
        // The index i names the binding in warnings, while accepted meshes are packed together. If
        // binding 1 of three is refused, bindings 0 and 2 become meshes 0 and 1.
        if (!model->MeshBindings[i].Mesh || !BuildMesh(data, l, i, model->MeshBindings[i].Mesh)) continue;
        // Without a device (the headless runner) nothing is drawn: no materials.
        if (device) drawing.buildMaterials(data, l, &l->meshes[l->meshCount - 1], templ);
    }
    return l;
}

int modeldata_AddRef(ModelData* data) { return data ? ++data->refcount : 0; }

// Answers the references left. At 0 the record is gone and the pointer must not be used again.
int modeldata_Release(ModelData* data) {
    if (!data) return 0;
    int count = --data->refcount;
    if (count <= 0) {
        FreeRecord(data);
        return 0;
    }
    return count;
}

// Widens the extent it is given rather than starting a new one, so several meshes can be measured
// into one. The caller sets the starting values.
void modeldata_MeasurePositions(const float* first, int count, int stride, ModelExtent* extent) {
    if (!first || !extent) return;
    for (int v = 0; v < count; v++) {
        const float* p = PositionOf(first, stride, v);
        for (int k = 0; k < 3; k++) {
            if (p[k] < extent->low[k]) extent->low[k] = p[k];
            if (p[k] > extent->high[k]) extent->high[k] = p[k];
        }
        // Distances are compared squared, which leaves a single square root for the end.
        float r = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        if (r > extent->squaredRadius) extent->squaredRadius = r;
    }
}

float modeldata_GetMaxDistance(const float* first, int count, int stride, const float* point) {
    if (!first || !point) return 0.0f;
    float squared = 0.0f;
    for (int v = 0; v < count; v++) {
        const float* p = PositionOf(first, stride, v);
        float dx = p[0] - point[0], dy = p[1] - point[1], dz = p[2] - point[2];
        float r = dx * dx + dy * dy + dz * dz;
        if (r > squared) squared = r;
    }
    return std::sqrt(squared);
}

// Measures over as many bindings as the level has meshes, so it has to follow BuildMeshes; before
// that the count is 0 and the bounds come out as zero.
int modeldata_ComputeBounds(ModelData* data, const granny_model* model) {
    if (!data || !data->level) return 1;
    ModelDataLevel* l = data->level;
    // Starting at zero rather than at the first vertex keeps the model's origin inside the box.
    // Vertices between heights 2 and 5 give a range of 0 to 5 and a centre height of 2.5.
    ModelExtent e = {{0, 0, 0}, {0, 0, 0}, 0};
    EachMesh(model, l->meshCount,
             [&](const float* first, int count, int stride) { modeldata_MeasurePositions(first, count, stride, &e); });
    // The low corner takes elements 0 to 2 and the high corner 3 to 5.
    for (int k = 0; k < 3; k++) {
        l->box[k] = e.low[k];
        l->box[3 + k] = e.high[k];
    }
    l->heightRange[0] = e.low[2];
    l->heightRange[1] = e.high[2];
    // The centre stays on the vertical axis through the origin; only its height follows the
    // vertices.
    l->centre[0] = l->centre[1] = 0.0f;
    l->centre[2] = (e.low[2] + e.high[2]) / 2.0f;
    l->radius = std::sqrt(e.squaredRadius);
    float centreRadius = 0.0f;
    // Needs a second pass, since the centre is known only once the first has seen the full height.
    EachMesh(model, l->meshCount, [&](const float* first, int count, int stride) {
        float r = modeldata_GetMaxDistance(first, count, stride, l->centre);
        if (r > centreRadius) centreRadius = r;
    });
    l->centreRadius = centreRadius;
    return 1;
}

int modeldata_ComputeFootprint(ModelData* data, const granny_model* box) {
    if (!data || !data->level || !box) return 1;
    float squared = 0.0f;
    // The box model is measured over its own bindings, as no level meshes are built from it.
    EachMesh(box, box->MeshBindingCount, [&](const float* first, int count, int stride) {
        for (int v = 0; v < count; v++) {
            const float* p = PositionOf(first, stride, v);
            float r = p[0] * p[0] + p[1] * p[1];
            // Only vertices below height 1 count, which leaves the outline near the ground. A
            // vertex at (3, 4, 0) gives a radius of 5, while one at (6, 8, 2) is ignored.
            if (p[2] < 1.0f && r > squared) squared = r;
        }
    });
    data->level->footprintRadius = std::sqrt(squared);
    return 1;
}

// Only sets the flag and does not clear it. It has to run before FillSimulationView, which turns
// the flag into the record's faceCamera value.
void modeldata_ReadFaceCamera(ModelData* data, const granny_file_info* info) {
    if (!data || !info || !info->Models) return;
    for (int i = 0; i < info->ModelCount; i++) {
        const granny_model* m = info->Models[i];
        if (!m || !m->Name || strcasecmp(m->Name, "Master") != 0) continue;
        // The flag is read from the first bone, or from the model itself as the model tool writes it.
        const granny_skeleton* s = m->Skeleton;
        bool set = FaceCameraSet(m->ExtendedData) ||
                   (s && s->Bones && s->BoneCount > 0 && FaceCameraSet(s->Bones[0].ExtendedData));
        if (set) data->flags |= MODELDATA_FACE_CAMERA;
    }
}

// The record adds its own reference, so the caller keeps and still owes the one it had. A null
// animation empties the slot.
void modeldata_SetSlotAnimation(ModelData* data, int slot, Anim* anim) {
    if (!data || slot < 0 || slot >= MODELDATA_SLOTS) return;
    if (data->animations[slot]) animres_Release(data->animations[slot]);
    data->animations[slot] = anim;
    if (anim) animres_AddRef(anim);
}

bool modeldata_SetSlotAnimationFromFile(ModelData* data, const char* trackGroupName, const char* path, int slot) {
    if (!data || !trackGroupName || !path) return false;
    GrnFile* file = grnfile_Load(path);
    if (!file) return false;
    Anim* anim = animres_CreateFromFile(trackGroupName, file, &allocator_Default);
    if (anim) {
        modeldata_SetSlotAnimation(data, slot, anim);
        // The slot now has its own reference, so the one from creation is dropped.
        animres_Release(anim);
    }
    // The load's reference is given back whether or not an animation was made.
    grnfile_Release(file);
    return anim != nullptr;
}

// An empty slot, a bad slot number or an animation without data all answer 0, so
// FillSimulationView can ask for any slot without checking first.
float modeldata_GetSlotDuration(const ModelData* data, int slot) {
    if (!data || slot < 0 || slot >= MODELDATA_SLOTS || !data->animations[slot] || !data->animations[slot]->animation)
        return 0.0f;
    return data->animations[slot]->animation->Duration;
}

bool modeldata_HasAnimatedTexture(const granny_material* material) { return HasAnimatedTexture(material, 0); }

int modeldata_AddTextureAnimation(ModelData* data, int mesh, const granny_material* material, GrnFile* file) {
    (void)mesh;  // the list is the model's: every mesh numbers into it
    if (!data || !material || !file) return -1;
    return AddTextureAnimation(data, material, grnfile_GetFileInfo(file), 0);
}

// Adds a reference for the caller, who has to release the camera even though the record holds it
// too.
Camera* modeldata_GetCamera(const ModelData* data) {
    if (!data || !data->camera) return nullptr;
    drawing.addRefCamera(data->camera);
    return data->camera;
}

// The calls are copied, so the caller's structure need not outlive this. Materials and cameras are
// released through whichever set is current at that time, so a change while records are alive also
// decides who frees their parts.
void modeldata_SetDrawing(const ModelDataDrawing* calls) { drawing = calls ? *calls : ModelDataDrawing{}; }
