// The runtime's version, its heap, typed members and the rules a file-info
// tree keeps.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/granny/granny_internal.h"

// Supplies the runtime's groundwork: an exact version comparison, an aligned heap, lookups in
// member lists, and a checker that walks a loaded tree. Each heap block carries a header naming
// its own release callback, so allocation and release stay paired even when the installed
// callbacks change in between. Member sizes drive both the total object size and the offsets found
// by name, so one size table decides the packed layout. The tree checker hands curves, textures
// and meshes to helpers that return an empty string when the rules hold and a reason when they do
// not; the first reason ends the walk.
bool GrannyVersionsMatch_(int32_t Major, int32_t Minor, int32_t Customization, int32_t Build) {
    return Major == GrannyProductMajorVersion && Minor == GrannyProductMinorVersion &&
           Customization == GrannyProductCustomization && Build == GrannyProductBuildNumber;
}

// ---- The heap ---------------------------------------------------------------------
namespace {
// Both callbacks are set or both are null; null means malloc and free.
granny_allocate_callback installedAllocate = nullptr;
granny_deallocate_callback installedDeallocate = nullptr;

// Every block starts 16 bytes before what the caller sees: the raw block and
// the heap that gave it.
struct BlockHeader {
    // The address the heap returned, which may lie below this header and is what must be given
    // back.
    void* raw;
    // Null for a block from malloc. Kept per block so that a later GrannySetAllocator cannot send
    // an old block to the wrong heap.
    granny_deallocate_callback deallocate;
};
// The header sits directly below a 16-byte boundary, so a size of 16 keeps the header itself
// aligned too.
static_assert(sizeof(BlockHeader) == 16);
}  // namespace

// Half a pair counts as none: passing just one callback restores malloc and free.
bool GrannySetAllocator(granny_allocate_callback Allocate, granny_deallocate_callback Deallocate) {
    if (Allocate && Deallocate) {
        installedAllocate = Allocate;
        installedDeallocate = Deallocate;
    } else {
        installedAllocate = nullptr;
        installedDeallocate = nullptr;
    }
    return true;
}

void* granny_Allocate(const char* file, int line, size_t size) {
    // Tested before the addition, so the total can neither wrap nor overflow the int32_t that the
    // callback takes.
    if (size > 0x7FFFFFFF - 64) return nullptr;
    // 16 bytes for the header and up to 15 for rounding up, taken as 32.
    size_t total = size + 32;
    void* raw = installedAllocate ? installedAllocate(file, line, 16, static_cast<int32_t>(total)) : malloc(total);
    if (!raw) return nullptr;
    // Leaves room for the header, then rounds up to 16. A raw address of 0x1008 gives 0x1027,
    // masked to 0x1020; the header then starts at 0x1010, still inside the block.
    uintptr_t user = (reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader) + 15) & ~uintptr_t(15);
    BlockHeader* h = reinterpret_cast<BlockHeader*>(user - sizeof(BlockHeader));
    h->raw = raw;
    h->deallocate = installedAllocate ? installedDeallocate : nullptr;
    return reinterpret_cast<void*>(user);
}

// Takes only pointers that granny_Allocate returned, since the header is read from the 16 bytes
// before them. Null is ignored.
void granny_Deallocate(const char* file, int line, void* memory) {
    if (!memory) return;
    BlockHeader* h = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(memory) - sizeof(BlockHeader));
    if (h->deallocate)
        h->deallocate(file, line, h->raw);
    else
        free(h->raw);
}

// ---- Typed members -----------------------------------------------------------------
int32_t GrannyGetMemberTypeSize(const granny_data_type_definition* Member) {
    if (!Member) return 0;
    // A width of 0 or less means a single element, so {Real32, 0} takes 4 bytes and {Real32, 3}
    // takes 12.
    int32_t width = Member->ArrayWidth > 0 ? Member->ArrayWidth : 1;
    switch (Member->Type) {
    case GrannyReferenceMember:
    // Both are stored in the object as 8-byte pointers; what they point at is not counted.
    case GrannyStringMember: return 8 * width;
    case GrannyReal32Member:
    case GrannyInt32Member:
    case GrannyUInt32Member: return 4 * width;
    case GrannyUInt8Member:
    case GrannyNormalUInt8Member: return width;
    // The end marker and unknown types take no room, so they do not move the offsets of members
    // after them.
    default: return 0;
    }
}

const char* GrannyGetMemberTypeName(int32_t Type) {
    switch (Type) {
    case GrannyEndMember: return "EndMember";
    case GrannyReferenceMember: return "ReferenceMember";
    case GrannyStringMember: return "StringMember";
    case GrannyReal32Member: return "Real32Member";
    case GrannyUInt8Member: return "UInt8Member";
    case GrannyNormalUInt8Member: return "NormalUInt8Member";
    case GrannyInt32Member: return "Int32Member";
    case GrannyUInt32Member: return "UInt32Member";
    default: return "UnknownMember";
    }
}

// Adds the members with no padding between them. GrannyArtToolInfoType gives 8 + 4 + 4 * 12 + 4 =
// 64 bytes. A null type gives 0.
int32_t GrannyGetTotalObjectSize(const granny_data_type_definition* Type) {
    int32_t size = 0;
    for (const granny_data_type_definition* m = Type; m && m->Type != GrannyEndMember; m++)
        size += GrannyGetMemberTypeSize(m);
    return size;
}

// Walks the list, adding up sizes until a name matches without regard to case; the first match
// wins. "Origin" in GrannyArtToolInfoType lies after a string and a real, at offset 8 + 4 = 12.
// The result points into the caller's type list and object and owns nothing.
bool GrannyFindMatchingMember(const granny_data_type_definition* SourceType, const void* SourceObject,
                              const char* DestMemberName, granny_variant* Result) {
    // Cleared first, so that a miss or a bad argument leaves nulls rather than an earlier result.
    if (Result) *Result = {nullptr, nullptr};
    if (!SourceType || !DestMemberName || !Result) return false;
    int32_t offset = 0;
    for (const granny_data_type_definition* m = SourceType; m->Type != GrannyEndMember; m++) {
        if (m->Name && strcasecmp(m->Name, DestMemberName) == 0) {
            Result->Type = m;
            // Without an object the member's type is still reported, which lets callers ask
            // whether a layout has a member.
            Result->Object =
                SourceObject ? const_cast<uint8_t*>(static_cast<const uint8_t*>(SourceObject) + offset) : nullptr;
            return true;
        }
        offset += GrannyGetMemberTypeSize(m);
    }
    return false;
}

// ---- The record types as member lists ----------------------------------------------
const granny_data_type_definition GrannyArtToolInfoType[] = {
    {GrannyStringMember, 0, "FromArtToolName", nullptr}, {GrannyReal32Member, 0, "UnitsPerMeter", nullptr},
    {GrannyReal32Member, 3, "Origin", nullptr},          {GrannyReal32Member, 3, "RightVector", nullptr},
    {GrannyReal32Member, 3, "UpVector", nullptr},        {GrannyReal32Member, 3, "BackVector", nullptr},
    {GrannyInt32Member, 0, "Reserved", nullptr},         {GrannyEndMember, 0, nullptr, nullptr}};

// The file-info record's leading members; its counted arrays are the
// runtime's own business and are not listed for dumps.
const granny_data_type_definition GrannyFileInfoType[] = {
    {GrannyReferenceMember, 0, "ArtToolInfo", GrannyArtToolInfoType},
    {GrannyStringMember, 0, "FromFileName", nullptr},
    {GrannyEndMember, 0, nullptr, nullptr}};

// ---- The rules of a tree -------------------------------------------------------------
namespace {

// Returns the first broken rule, or an empty string. GrannyGetCurveDimension is called in
// granny_CheckTree after this has passed.
std::string CheckCurve(const granny_curve& c) {
    if (c.Degree < 0 || c.Degree > GrannyMaxCurveDegree) return "a curve's degree is not 0 to 3";
    // An empty curve is valid. It has to leave here, because the next two tests divide by the knot
    // count.
    if (c.KnotCount == 0) return c.ControlCount == 0 ? "" : "a curve has controls but no knots";
    // Each knot owns an equal run of controls: 4 knots with 12 controls make 3 dimensions, while
    // 10 controls would be refused.
    if (c.ControlCount % c.KnotCount) return "a curve's control count is not a multiple of its knot count";
    if (c.ControlCount / c.KnotCount > GrannyMaxCurveDimension) return "a curve has too many dimensions";
    for (int32_t i = 0; i < c.KnotCount; i++) {
        if (!std::isfinite(c.Knots[i])) return "a curve's knot is not a number";
        // Strictly ascending: equal neighbours are refused as well, so no interval between knots
        // has zero length.
        if (i && !(c.Knots[i] > c.Knots[i - 1])) return "a curve's knots do not ascend";
    }
    for (int32_t i = 0; i < c.ControlCount; i++)
        if (!std::isfinite(c.Controls[i])) return "a curve's control is not a number";
    return "";
}

std::string CheckTexture(const granny_texture* t) {
    // 16384 is 2 to the 14th, which ties this limit to the highest level number allowed below.
    if (t->Width < 0 || t->Height < 0 || t->Width > 16384 || t->Height > 16384) return "a texture's size is wrong";
    if (t->Encoding == GrannyS3TCEncoding && (t->SubFormat < 1 || t->SubFormat > 5))
        return "a texture's compression is unknown";
    for (int32_t i = 0; i < t->ImageCount; i++) {
        const granny_texture_image& image = t->Images[i];
        for (int32_t m = 0; m < image.MipLevelCount; m++) {
            const granny_texture_mip_level& level = image.MipLevels[m];
            // Level 14 already brings the largest side down to 1, and the bound keeps the shifts
            // below the width of an int.
            if (m > 14) return "a texture has too many levels";
            // A side never falls below one pixel: 256 by 64 at level 7 is 2 by 1.
            int64_t w = std::max(1, t->Width >> m), h = std::max(1, t->Height >> m);
            int64_t need;
            if (t->Encoding == GrannyS3TCEncoding) {
                // Blocks cover 4 by 4 pixels and partial ones count whole. A 5 by 5 level has 2 *
                // 2 blocks, so 32 bytes in SubFormat 1 and 64 in the others.
                need = ((w + 3) / 4) * ((h + 3) / 4) * (t->SubFormat == 1 ? 8 : 16);
            } else if (t->Encoding == GrannyRawEncoding) {
                if (level.Stride < w * 4) return "a texture's rows are too short";
                // Counts the full stride for the last row too, and in 64 bits so that a large
                // stride cannot overflow.
                need = static_cast<int64_t>(level.Stride) * h;
            } else {
                return "a texture's encoding is unknown";
            }
            if (level.PixelByteCount < need) return "a texture's pixels are too few";
        }
    }
    return "";
}

std::string CheckMesh(const granny_mesh* m) {
    const granny_vertex_data* v = m->PrimaryVertexData;
    const granny_tri_topology* t = m->PrimaryTopology;
    // A mesh without vertex data has 0 vertices, so any index at all is then out of range.
    int64_t vertices = v ? v->VertexCount : 0;
    if (v && v->VertexCount && !v->VertexType) return "a mesh's vertices have no type";
    if (!t) return "";
    if (t->Indices && t->Indices16) return "a mesh has two index arrays";
    // The 32-bit array decides when present, the same choice GrannyGetMeshIndexCount makes.
    int64_t indices = t->Indices ? t->IndexCount : t->Index16Count;
    for (int64_t i = 0; i < indices; i++) {
        int64_t index = t->Indices ? t->Indices[i] : t->Indices16[i];
        if (index < 0 || index >= vertices) return "a mesh's index is beyond its vertices";
    }
    for (int32_t g = 0; g < t->GroupCount; g++) {
        const granny_tri_material_group& group = t->Groups[g];
        // Groups count triangles, not indices: first 10 and count 5 need (10 + 5) * 3 = 45
        // indices. The sum is widened first so that it cannot overflow.
        if (group.TriFirst < 0 || group.TriCount < 0 ||
            (static_cast<int64_t>(group.TriFirst) + group.TriCount) * 3 > indices)
            return "a triangle group lies beyond its indices";
    }
    return "";
}

}  // namespace

// Returns an empty string when the rules hold, otherwise the first reason found. The info pointer
// must not be null; null entries in the lists of skeletons, models, meshes and the like are passed
// over.
std::string granny_CheckTree(const granny_file_info* info) {
    for (int32_t s = 0; s < info->SkeletonCount; s++) {
        const granny_skeleton* k = info->Skeletons[s];
        if (!k) continue;
        // A parent must come before its child, so one forward pass meets parents first and no
        // cycle can exist. Bone 0 can therefore only have -1.
        for (int32_t b = 0; b < k->BoneCount; b++)
            if (k->Bones[b].ParentIndex < -1 || k->Bones[b].ParentIndex >= b)
                return "a bone's parent is not an earlier bone";
    }
    for (int32_t m = 0; m < info->ModelCount; m++) {
        const granny_model* model = info->Models[m];
        if (!model || !model->Skeleton) continue;
        // Checked again through the model, because this skeleton need not be among those listed in
        // the info. The same holds for the bound meshes, and for material textures further down.
        const granny_skeleton* k = model->Skeleton;
        for (int32_t b = 0; b < k->BoneCount; b++)
            if (k->Bones[b].ParentIndex < -1 || k->Bones[b].ParentIndex >= b)
                return "a bone's parent is not an earlier bone";
        for (int32_t i = 0; i < model->MeshBindingCount; i++)
            if (model->MeshBindings[i].Mesh) {
                std::string why = CheckMesh(model->MeshBindings[i].Mesh);
                if (!why.empty()) return why;
            }
    }
    for (int32_t i = 0; i < info->MeshCount; i++)
        if (info->Meshes[i]) {
            std::string why = CheckMesh(info->Meshes[i]);
            if (!why.empty()) return why;
        }
    for (int32_t i = 0; i < info->TextureCount; i++)
        if (info->Textures[i]) {
            std::string why = CheckTexture(info->Textures[i]);
            if (!why.empty()) return why;
        }
    for (int32_t i = 0; i < info->MaterialCount; i++) {
        const granny_material* mat = info->Materials[i];
        if (mat && mat->Texture) {
            std::string why = CheckTexture(mat->Texture);
            if (!why.empty()) return why;
        }
    }
    for (int32_t a = 0; a < info->AnimationCount; a++) {
        const granny_animation* anim = info->Animations[a];
        if (!anim) continue;
        // Zero is a valid duration; negative, infinite and NaN ones are not.
        if (!std::isfinite(anim->Duration) || anim->Duration < 0) return "an animation's duration is wrong";
        for (int32_t g = 0; g < anim->TrackGroupCount; g++) {
            const granny_track_group* group = anim->TrackGroups[g];
            if (!group) continue;
            for (int32_t t = 0; t < group->TransformTrackCount; t++) {
                const granny_transform_track& track = group->TransformTracks[t];
                for (const granny_curve* c : {&track.PositionCurve, &track.OrientationCurve, &track.ScaleShearCurve}) {
                    std::string why = CheckCurve(*c);
                    if (!why.empty()) return why;
                }
                // The curve rules have passed by now, so the dimension is a whole number. Empty
                // curves are exempt, having no dimension to compare.
                if (track.PositionCurve.KnotCount && GrannyGetCurveDimension(&track.PositionCurve) != 3)
                    return "a position curve is not three-dimensional";
                if (track.OrientationCurve.KnotCount && GrannyGetCurveDimension(&track.OrientationCurve) != 4)
                    return "an orientation curve is not four-dimensional";
                if (track.ScaleShearCurve.KnotCount && GrannyGetCurveDimension(&track.ScaleShearCurve) != 9)
                    return "a scale-shear curve is not nine-dimensional";
            }
            for (int32_t t = 0; t < group->VectorTrackCount; t++) {
                // Vector tracks may have any dimension that CheckCurve accepts.
                std::string why = CheckCurve(group->VectorTracks[t].ValueCurve);
                if (!why.empty()) return why;
            }
        }
    }
    return "";
}
