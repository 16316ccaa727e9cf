// Meshes (vertices copied between member-described layouts, indices, triangle
// groups, bindings to skeletons) and texture images.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/granny/granny_internal.h"

// Reads meshes and textures through accessors that tolerate null, and converts their contents into
// layouts the caller chooses. Vertex copying looks each destination member up by name in the
// source layout and converts elements by way of a float when the types differ. The same lookup
// finds the weights to normalize and helps decide whether a mesh is rigid. Mesh bindings own a
// table from mesh bone slots to skeleton bone indices, and texture copying either moves raw rows
// or goes through a decoder that must be installed beforehand.
int32_t GrannyGetMeshVertexCount(const granny_mesh* Mesh) {
    return Mesh && Mesh->PrimaryVertexData ? Mesh->PrimaryVertexData->VertexCount : 0;
}

const granny_data_type_definition* GrannyGetMeshVertexType(const granny_mesh* Mesh) {
    return Mesh && Mesh->PrimaryVertexData ? Mesh->PrimaryVertexData->VertexType : nullptr;
}

// The pointer leads to the mesh's own vertices, not a copy.
void* GrannyGetMeshVertices(const granny_mesh* Mesh) {
    return Mesh && Mesh->PrimaryVertexData ? Mesh->PrimaryVertexData->Vertices : nullptr;
}

namespace {

// A lookup result; a null member, not the offset, is the test for a miss.
struct Located {
    const granny_data_type_definition* member = nullptr;
    int32_t offset = -1;
};

// Finds the first member of that name, ignoring case, and adds up the sizes before it as its byte
// offset. A null type or name is a miss, so callers need not test for either.
Located Find(const granny_data_type_definition* type, const char* name) {
    Located found;
    int32_t offset = 0;
    for (const granny_data_type_definition* m = type; m && m->Type != GrannyEndMember; m++) {
        if (m->Name && name && strcasecmp(m->Name, name) == 0) return {m, offset};
        offset += GrannyGetMemberTypeSize(m);
    }
    return found;
}

// One element of a member as a real (bytes as themselves or as 0..1).
float Read(int32_t type, const uint8_t* at, int32_t i) {
    switch (type) {
    case GrannyReal32Member: {
        float v;
        // Copied rather than read through a cast, because packed members can lie at unaligned
        // addresses.
        memcpy(&v, at + 4 * i, 4);
        return v;
    }
    case GrannyInt32Member: {
        int32_t v;
        memcpy(&v, at + 4 * i, 4);
        return static_cast<float>(v);
    }
    case GrannyUInt32Member: {
        uint32_t v;
        memcpy(&v, at + 4 * i, 4);
        return static_cast<float>(v);
    }
    case GrannyUInt8Member: return at[i];
    // 255 becomes 1.0 and 51 becomes 0.2; Write multiplies by 255 again, so bytes survive the
    // round trip.
    case GrannyNormalUInt8Member: return at[i] / 255.0f;
    default: return 0.0f;
    }
}

// The reverse of Read: values are clamped to the type's range and rounded to the nearest whole
// number, halves away from zero. Types that are not numeric are left unwritten.
void Write(int32_t type, uint8_t* at, int32_t i, float v) {
    switch (type) {
    case GrannyReal32Member: memcpy(at + 4 * i, &v, 4); break;
    case GrannyInt32Member: {
        // 2147483520 is the largest float below 2 to the 31st; the next one up would no longer fit
        // an int32_t.
        int32_t x = static_cast<int32_t>(std::lround(std::clamp(v, -2147483648.0f, 2147483520.0f)));
        memcpy(at + 4 * i, &x, 4);
        break;
    }
    case GrannyUInt32Member: {
        // Likewise 4294967040 is the largest float below 2 to the 32nd.
        uint32_t x = static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 4294967040.0f)));
        memcpy(at + 4 * i, &x, 4);
        break;
    }
    case GrannyUInt8Member: at[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); break;
    // Clamped before scaling, so 0.5 gives 127.5 and is stored as 128, and anything above 1 is
    // stored as 255.
    case GrannyNormalUInt8Member: at[i] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); break;
    default: break;
    }
}

// Strings and references are left out, as copying them would put the source's pointers into the
// destination.
bool Numeric(int32_t type) {
    return type == GrannyReal32Member || type == GrannyInt32Member || type == GrannyUInt32Member ||
           type == GrannyUInt8Member || type == GrannyNormalUInt8Member;
}

}  // namespace

// Fills Dest with one packed DestType record per vertex, going member by member and then vertex by
// vertex, so each name is looked up once. Dest must hold the vertex count times
// GrannyGetTotalObjectSize(DestType) bytes.
void GrannyCopyMeshVertices(const granny_mesh* Mesh, const granny_data_type_definition* DestType, void* Dest) {
    const granny_data_type_definition* source = GrannyGetMeshVertexType(Mesh);
    const uint8_t* from = static_cast<const uint8_t*>(GrannyGetMeshVertices(Mesh));
    int32_t count = GrannyGetMeshVertexCount(Mesh);
    if (!DestType || !Dest || count <= 0) return;
    int32_t destStride = GrannyGetTotalObjectSize(DestType);
    int32_t sourceStride = GrannyGetTotalObjectSize(source);
    // Zeroed first: destination members the source lacks, and elements beyond the source's width,
    // are not written later and stay 0.
    memset(Dest, 0, static_cast<size_t>(destStride) * count);
    if (!source || !from) return;
    int32_t destOffset = 0;
    for (const granny_data_type_definition* m = DestType; m->Type != GrannyEndMember; m++) {
        int32_t size = GrannyGetMemberTypeSize(m);
        Located s = Find(source, m->Name);
        if (s.member && Numeric(m->Type) && Numeric(s.member->Type)) {
            // The narrower side decides. A two-element source for a three-element destination
            // copies 2 and leaves the third at 0.
            int32_t width = std::min(std::max(1, m->ArrayWidth), std::max(1, s.member->ArrayWidth));
            for (int32_t v = 0; v < count; v++) {
                const uint8_t* in = from + static_cast<int64_t>(v) * sourceStride + s.offset;
                uint8_t* out = static_cast<uint8_t*>(Dest) + static_cast<int64_t>(v) * destStride + destOffset;
                // Equal types are copied as bytes, which keeps large integers exact; a float holds
                // every whole number only up to 16777216.
                if (m->Type == s.member->Type) {
                    // The member's size over its width is the size of one element: 12 / 3 = 4
                    // bytes, times 2 shared elements makes 8.
                    memcpy(out, in, width * (size / std::max(1, m->ArrayWidth)));
                    continue;
                }
                for (int32_t e = 0; e < width; e++) Write(m->Type, out, e, Read(s.member->Type, in, e));
            }
        }
        // Advances for unmatched members as well, or all later ones would land at wrong offsets.
        destOffset += size;
    }
}

// Scales each vertex's BoneWeights in place so that they add up to one, or to 255 for byte
// weights. Layouts without that member, and weights of other types, are left alone.
void GrannyOneNormalizeWeights(int32_t VertexCount, const granny_data_type_definition* Type, void* Vertices) {
    Located w = Find(Type, "BoneWeights");
    if (!w.member || !Vertices || VertexCount <= 0) return;
    int32_t stride = GrannyGetTotalObjectSize(Type);
    int32_t width = std::max(1, w.member->ArrayWidth);
    for (int32_t v = 0; v < VertexCount; v++) {
        uint8_t* at = static_cast<uint8_t*>(Vertices) + static_cast<int64_t>(v) * stride + w.offset;
        if (w.member->Type == GrannyNormalUInt8Member || w.member->Type == GrannyUInt8Member) {
            // Bytes sum to 255 exactly: the rounding error goes to the largest weight.
            int32_t sum = 0, largest = 0;
            for (int32_t e = 0; e < width; e++) {
                sum += at[e];
                // Strictly greater, so the first of several equal weights is kept as the largest.
                if (at[e] > at[largest]) largest = e;
            }
            // No weight at all would divide by zero below, so the vertex goes wholly to its first
            // bone.
            if (sum == 0) {
                at[0] = 255;
                continue;
            }
            int32_t total = 0;
            for (int32_t e = 0; e < width; e++) {
                // Adding half the sum rounds to nearest. Weights 1, 1, 1, 1 each become (255 + 2)
                // / 4 = 64, a total of 256.
                at[e] = static_cast<uint8_t>((at[e] * 255 + sum / 2) / sum);
                total += at[e];
            }
            // The difference may be negative: in that example the first weight drops from 64 to 63
            // and the total is 255.
            at[largest] = static_cast<uint8_t>(at[largest] + (255 - total));
        } else if (w.member->Type == GrannyReal32Member) {
            float sum = 0;
            for (int32_t e = 0; e < width; e++) sum += Read(GrannyReal32Member, at, e);
            if (sum <= 0) {
                Write(GrannyReal32Member, at, 0, 1.0f);
                continue;
            }
            for (int32_t e = 0; e < width; e++) Write(GrannyReal32Member, at, e, Read(GrannyReal32Member, at, e) / sum);
        }
    }
}

int32_t GrannyGetMeshIndexCount(const granny_mesh* Mesh) {
    const granny_tri_topology* t = Mesh ? Mesh->PrimaryTopology : nullptr;
    if (!t) return 0;
    // The 32-bit array takes precedence when present. The width and pointer functions below make
    // the same test, so the three answers describe the same array.
    return t->Indices ? t->IndexCount : t->Index16Count;
}

int32_t GrannyGetMeshBytesPerIndex(const granny_mesh* Mesh) {
    const granny_tri_topology* t = Mesh ? Mesh->PrimaryTopology : nullptr;
    // Gives 2 for a null mesh or one without topology too; a count of 0 is what tells callers
    // there is nothing to read.
    return t && t->Indices ? 4 : 2;
}

void* GrannyGetMeshIndices(const granny_mesh* Mesh) {
    const granny_tri_topology* t = Mesh ? Mesh->PrimaryTopology : nullptr;
    if (!t) return nullptr;
    return t->Indices ? static_cast<void*>(t->Indices) : static_cast<void*>(t->Indices16);
}

// Widens or narrows through a 32-bit value. A size of 4 means 32-bit indices and any other size is
// taken as 16-bit, on both sides.
void GrannyConvertIndices(int32_t IndexCount, int32_t FromBytesPerIndex, const void* FromIndices,
                          int32_t ToBytesPerIndex, void* ToIndices) {
    if (!FromIndices || !ToIndices || IndexCount <= 0) return;
    for (int32_t i = 0; i < IndexCount; i++) {
        uint32_t v;
        if (FromBytesPerIndex == 4) {
            memcpy(&v, static_cast<const uint8_t*>(FromIndices) + 4 * i, 4);
        } else {
            uint16_t s;
            memcpy(&s, static_cast<const uint8_t*>(FromIndices) + 2 * i, 2);
            v = s;
        }
        if (ToBytesPerIndex == 4) {
            memcpy(static_cast<uint8_t*>(ToIndices) + 4 * i, &v, 4);
        } else {
            // Narrowing saturates instead of wrapping: 70000 becomes 65535, not 4464.
            uint16_t s = static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF));
            memcpy(static_cast<uint8_t*>(ToIndices) + 2 * i, &s, 2);
        }
    }
}

int32_t GrannyGetMeshTriangleGroupCount(const granny_mesh* Mesh) {
    return Mesh && Mesh->PrimaryTopology ? Mesh->PrimaryTopology->GroupCount : 0;
}

const granny_tri_material_group* GrannyGetMeshTriangleGroups(const granny_mesh* Mesh) {
    return Mesh && Mesh->PrimaryTopology ? Mesh->PrimaryTopology->Groups : nullptr;
}

// Rigid means at most one bone binding, or vertices without BoneWeights. A null mesh or a missing
// vertex type also counts as rigid.
bool GrannyMeshIsRigid(const granny_mesh* Mesh) {
    if (!Mesh) return true;
    const granny_data_type_definition* type = GrannyGetMeshVertexType(Mesh);
    return Mesh->BoneBindingCount <= 1 || !Find(type, "BoneWeights").member;
}

// ---- Mesh bindings -------------------------------------------------------------------------
struct granny_mesh_binding {
    // Borrowed: the mesh must outlive any use of this pointer.
    const granny_mesh* mesh;
    int32_t boneCount;
    // Owned; boneCount entries, each an index into the target skeleton.
    int32_t* bones;
};

// Matches the mesh's bone names against ToSkeleton and stores the indices in the order of the
// mesh's bindings. The caller releases the result with GrannyFreeMeshBinding. Null means no mesh
// or no memory.
granny_mesh_binding* GrannyNewMeshBinding(const granny_mesh* Mesh, const granny_skeleton* FromSkeleton,
                                          const granny_skeleton* ToSkeleton) {
    if (!Mesh) return nullptr;
    auto* b = static_cast<granny_mesh_binding*>(GRANNY_ALLOC(sizeof(granny_mesh_binding)));
    if (!b) return nullptr;
    b->mesh = Mesh;
    // At least one entry, so a mesh without bindings still has a slot 0, which refers to bone 0.
    b->boneCount = std::max(1, Mesh->BoneBindingCount);
    b->bones = static_cast<int32_t*>(GRANNY_ALLOC(sizeof(int32_t) * b->boneCount));
    if (!b->bones) {
        GRANNY_FREE(b);
        return nullptr;
    }
    for (int32_t i = 0; i < b->boneCount; i++) {
        int32_t index = 0;
        // A name that is not found falls back to bone 0; the index is set again so that nothing
        // the lookup may have left in it is kept.
        if (i < Mesh->BoneBindingCount && !GrannyFindBoneByName(ToSkeleton, Mesh->BoneBindings[i].BoneName, &index))
            index = 0;
        b->bones[i] = index;
    }
    return b;
}

void GrannyFreeMeshBinding(granny_mesh_binding* Binding) {
    if (!Binding) return;
    // The table goes first, as its pointer is stored in the block freed next.
    GRANNY_FREE(Binding->bones);
    GRANNY_FREE(Binding);
}

const int32_t* GrannyGetMeshBindingToBoneIndices(const granny_mesh_binding* Binding) {
    return Binding ? Binding->bones : nullptr;
}
int32_t GrannyGetMeshBindingBoneCount(const granny_mesh_binding* Binding) { return Binding ? Binding->boneCount : 0; }
const granny_mesh* GrannyGetMeshBindingSourceMesh(const granny_mesh_binding* Binding) {
    return Binding ? Binding->mesh : nullptr;
}

// ---- Textures ---------------------------------------------------------------------------------
namespace {
// While this is null, S3TC images cannot be copied; raw ones do not need it.
granny_s3tc_decoder s3tcDecoder = nullptr;
}

void GrannySetS3TCDecoder(granny_s3tc_decoder Decoder) { s3tcDecoder = Decoder; }

// Copies one level into the caller's BGRA rows. Every failure returns before the first write, so
// Pixels is untouched when the result is false. Bytes between the end of a row and DestStride are
// never written.
bool GrannyCopyTextureImage(const granny_texture* Texture, int32_t ImageIndex, int32_t MipIndex, int32_t Layout,
                            int32_t DestWidth, int32_t DestHeight, int32_t DestStride, void* Pixels) {
    if (!Texture || !Pixels || Layout != GrannyBGRA8888) return false;
    if (ImageIndex < 0 || ImageIndex >= Texture->ImageCount) return false;
    const granny_texture_image& image = Texture->Images[ImageIndex];
    // Checked before the shifts below, which rely on a level from 0 to 14.
    if (MipIndex < 0 || MipIndex >= image.MipLevelCount || MipIndex > 14) return false;
    const granny_texture_mip_level& level = image.MipLevels[MipIndex];
    int64_t w = std::max(1, Texture->Width >> MipIndex), h = std::max(1, Texture->Height >> MipIndex);
    // There is no scaling: the caller must ask for the level's exact size. A 256 by 64 texture at
    // level 2 needs 64 by 16 and a stride of at least 256.
    if (DestWidth != w || DestHeight != h || DestStride < w * 4) return false;
    if (Texture->Encoding == GrannyRawEncoding) {
        if (level.Stride < w * 4 || level.PixelByteCount < static_cast<int64_t>(level.Stride) * h) return false;
        for (int64_t y = 0; y < h; y++)
            memcpy(static_cast<uint8_t*>(Pixels) + y * DestStride, level.Pixels + y * level.Stride, w * 4);
        return true;
    }
    if (Texture->Encoding != GrannyS3TCEncoding || !s3tcDecoder) return false;
    // Same block arithmetic as in CheckTexture: 10 by 6 pixels are 3 * 2 blocks, 48 bytes in
    // SubFormat 1 and 96 otherwise.
    int64_t blocks = ((w + 3) / 4) * ((h + 3) / 4) * (Texture->SubFormat == 1 ? 8 : 16);
    if (Texture->SubFormat < 1 || Texture->SubFormat > 5 || level.PixelByteCount < blocks) return false;
    // The decoder fills a tightly packed buffer; the rows are spread to DestStride afterwards.
    std::vector<uint32_t> argb(w * h);
    if (!s3tcDecoder(Texture->SubFormat, level.Pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h), argb.data()))
        return false;
    // A8R8G8B8 words are the bytes B, G, R, A in memory.
    for (int64_t y = 0; y < h; y++) memcpy(static_cast<uint8_t*>(Pixels) + y * DestStride, argb.data() + y * w, w * 4);
    return true;
}
