// File images: the reader that checks an image before anything uses it,
// the rebase (by copy or where the image lies) and the writer.
//
// An image is trusted with nothing. The header's sizes must match the bytes
// given and its CRC-32 the bytes after it; then the tree is walked from the
// root in offset space, before a single slot is changed: every record, array
// and string must lie inside the records area, aligned, with sane counts;
// no two of them may overlap (so a rebase cannot change a count or cut a
// string that was checked); and the relocation table must list exactly the
// non-null pointer slots the walk met. Only then are the slots rebased, and
// the tree's own rules (parents before children, ascending knots, triangle
// groups inside their indices) are checked on the result; an image rebased
// where it lies is put back as it was when they fail.
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/granny/granny_internal.h"

// Images are used by casting their bytes straight to the C structs and reading header words with
// memcpy, so the host must share the image's byte order and pointer width. The sizes and offsets
// asserted below are the file layout itself: growing or reordering one of these structs changes
// the format, and images written before no longer match.
static_assert(std::endian::native == std::endian::little, "images are little-endian");
static_assert(sizeof(void*) == 8, "images hold 64-bit slots");
static_assert(sizeof(granny_data_type_definition) == 24);
static_assert(sizeof(granny_variant) == 16);
static_assert(sizeof(granny_transform) == 68);
static_assert(sizeof(granny_art_tool_info) == 64);
static_assert(sizeof(granny_texture) == 56 && offsetof(granny_texture, Images) == 32);
static_assert(sizeof(granny_material) == 48);
static_assert(sizeof(granny_bone) == 184 && offsetof(granny_bone, LightInfo) == 152);
static_assert(sizeof(granny_skeleton) == 24);
static_assert(sizeof(granny_mesh) == 64);
static_assert(sizeof(granny_tri_topology) == 48);
static_assert(sizeof(granny_model) == 112 && offsetof(granny_model, MeshBindings) == 88);
static_assert(sizeof(granny_curve) == 32);
static_assert(sizeof(granny_transform_track) == 104);
static_assert(sizeof(granny_track_group) == 136 && offsetof(granny_track_group, ExtendedData) == 120);
static_assert(sizeof(granny_animation) == 32);
static_assert(sizeof(granny_file_info) == 104);

namespace {

constexpr char kMagic[4] = {'O', 'R', 'U', 'G'};
// The text may have 65535 bytes and the terminator comes on top: the search in Checker::String
// covers 65536 bytes, so a string whose zero is the 65536th byte still passes.
constexpr uint32_t kMaxStringLength = 65535;
constexpr int32_t kMaxArrayWidth = 65536;
// The limit counts the end marker too. The marker must be found at index 4095 at the latest, which
// leaves room for 4095 real members.
constexpr int32_t kMaxMembers = 4096;

// Reading, rebasing and writing clear this first, so after a failure it describes that call.
// GrannyGetLastError returns a pointer into this string, so a caller that wants to keep the text
// must copy it before the next call changes it.
std::string lastError;

// ---- The record schema ------------------------------------------------------
enum Rec : uint8_t {
    // The values are part of the keys that tell one use of an address from another, both in the
    // checker and in the writer, and they index the table in Schema. They are not stored in an
    // image, so they may be renumbered as long as R_Count stays last.
    R_None,
    R_FileInfo,
    R_ArtTool,
    R_Texture,
    R_TexImage,
    R_Mip,
    R_Material,
    R_MatMap,
    R_Skeleton,
    R_Bone,
    R_Light,
    R_Camera,
    R_Mesh,
    R_VertexData,
    R_Topology,
    R_TriGroup,
    R_MatBinding,
    R_BoneBinding,
    R_Model,
    R_ModelMesh,
    R_Animation,
    R_TrackGroup,
    R_TransformTrack,
    R_VectorTrack,
    R_TextTrack,
    R_TextEntry,
    R_Curve,
    R_Count
};
// The kind tells both walkers what a slot leads to. A new kind needs a branch in Checker::Fields
// and in Writer::Fields; kinds without a branch of their own are taken as plain arrays whose
// element size comes from ElementSize.
enum Kind : uint8_t {
    K_STR,      // string
    K_REF,      // one record of target
    K_ARR,      // count records of target
    K_PARR,     // count pointers to records of target
    K_FLOATS,   // count floats
    K_BYTES,    // count bytes
    K_I32S,     // count 32-bit integers
    K_U16S,     // count 16-bit integers
    K_VARIANT,  // type definition and object
    K_TYPEDEF,  // a type definition
    K_VERTS,    // count objects of the type definition at offset 0
    K_INLINE,   // a record of target held inside this one
};
// Offsets are counted from the start of the record. The count offset is read only for the counted
// kinds and is left at 0 for the rest; target is R_None where the kind leads to no record.
struct Field {
    Kind kind;
    Rec target;
    uint16_t offset;
    uint16_t countOffset;
};
// A record's fields list its pointers only. Plain numbers in it are covered by the size and copied
// as they are, so a new pointer member that is not listed here would be missing from the
// relocation table and never rebased.
struct RecordType {
    uint32_t size;
    std::vector<Field> fields;
};

#define OFF(type, member) static_cast<uint16_t>(offsetof(type, member))

// One table drives both the checker and the writer, which keeps them agreed on where the pointers
// are. It is filled on the first call and indexed by Rec.
const RecordType* Schema() {
    static RecordType types[R_Count];
    static bool made = false;
    if (made) return types;
    made = true;
    using FI = granny_file_info;
    types[R_FileInfo] = {sizeof(FI),
                         {{K_REF, R_ArtTool, OFF(FI, ArtToolInfo), 0},
                          {K_STR, R_None, OFF(FI, FromFileName), 0},
                          {K_PARR, R_Texture, OFF(FI, Textures), OFF(FI, TextureCount)},
                          {K_PARR, R_Material, OFF(FI, Materials), OFF(FI, MaterialCount)},
                          {K_PARR, R_Skeleton, OFF(FI, Skeletons), OFF(FI, SkeletonCount)},
                          {K_PARR, R_Mesh, OFF(FI, Meshes), OFF(FI, MeshCount)},
                          {K_PARR, R_Model, OFF(FI, Models), OFF(FI, ModelCount)},
                          {K_PARR, R_Animation, OFF(FI, Animations), OFF(FI, AnimationCount)},
                          {K_VARIANT, R_None, OFF(FI, ExtendedData), 0}}};
    // A literal offset of 0, here and in other entries, relies on the name or reference being the
    // first member of its struct.
    types[R_ArtTool] = {sizeof(granny_art_tool_info), {{K_STR, R_None, 0, 0}}};
    using TX = granny_texture;
    types[R_Texture] = {sizeof(TX),
                        {{K_STR, R_None, OFF(TX, FromFileName), 0},
                         {K_ARR, R_TexImage, OFF(TX, Images), OFF(TX, ImageCount)},
                         {K_VARIANT, R_None, OFF(TX, ExtendedData), 0}}};
    types[R_TexImage] = {
        sizeof(granny_texture_image),
        {{K_ARR, R_Mip, OFF(granny_texture_image, MipLevels), OFF(granny_texture_image, MipLevelCount)}}};
    types[R_Mip] = {
        sizeof(granny_texture_mip_level),
        {{K_BYTES, R_None, OFF(granny_texture_mip_level, Pixels), OFF(granny_texture_mip_level, PixelByteCount)}}};
    using MT = granny_material;
    types[R_Material] = {sizeof(MT),
                         {{K_STR, R_None, OFF(MT, Name), 0},
                          {K_ARR, R_MatMap, OFF(MT, Maps), OFF(MT, MapCount)},
                          {K_REF, R_Texture, OFF(MT, Texture), 0},
                          {K_VARIANT, R_None, OFF(MT, ExtendedData), 0}}};
    types[R_MatMap] = {sizeof(granny_material_map),
                       {{K_STR, R_None, 0, 0}, {K_REF, R_Material, OFF(granny_material_map, Material), 0}}};
    types[R_Skeleton] = {
        sizeof(granny_skeleton),
        {{K_STR, R_None, 0, 0}, {K_ARR, R_Bone, OFF(granny_skeleton, Bones), OFF(granny_skeleton, BoneCount)}}};
    using BN = granny_bone;
    types[R_Bone] = {sizeof(BN),
                     {{K_STR, R_None, OFF(BN, Name), 0},
                      {K_REF, R_Light, OFF(BN, LightInfo), 0},
                      {K_REF, R_Camera, OFF(BN, CameraInfo), 0},
                      {K_VARIANT, R_None, OFF(BN, ExtendedData), 0}}};
    types[R_Light] = {sizeof(granny_light_info), {{K_VARIANT, R_None, OFF(granny_light_info, ExtendedData), 0}}};
    types[R_Camera] = {sizeof(granny_camera_info), {{K_VARIANT, R_None, OFF(granny_camera_info, ExtendedData), 0}}};
    using MS = granny_mesh;
    types[R_Mesh] = {sizeof(MS),
                     {{K_STR, R_None, OFF(MS, Name), 0},
                      {K_REF, R_VertexData, OFF(MS, PrimaryVertexData), 0},
                      {K_REF, R_Topology, OFF(MS, PrimaryTopology), 0},
                      {K_ARR, R_MatBinding, OFF(MS, MaterialBindings), OFF(MS, MaterialBindingCount)},
                      {K_ARR, R_BoneBinding, OFF(MS, BoneBindings), OFF(MS, BoneBindingCount)},
                      {K_VARIANT, R_None, OFF(MS, ExtendedData), 0}}};
    using VD = granny_vertex_data;
    // The type definition has to come before the vertices: the checker takes the vertex size from
    // typeSizes, which the K_TYPEDEF step fills. Both walkers also read the vertex type at offset
    // 0 of this record.
    types[R_VertexData] = {
        sizeof(VD),
        {{K_TYPEDEF, R_None, OFF(VD, VertexType), 0}, {K_VERTS, R_None, OFF(VD, Vertices), OFF(VD, VertexCount)}}};
    using TT = granny_tri_topology;
    types[R_Topology] = {sizeof(TT),
                         {{K_ARR, R_TriGroup, OFF(TT, Groups), OFF(TT, GroupCount)},
                          {K_I32S, R_None, OFF(TT, Indices), OFF(TT, IndexCount)},
                          {K_U16S, R_None, OFF(TT, Indices16), OFF(TT, Index16Count)}}};
    // A triangle group holds no pointers, so it has no fields; its array is still checked for
    // bounds, alignment and overlap as a whole.
    types[R_TriGroup] = {sizeof(granny_tri_material_group), {}};
    types[R_MatBinding] = {sizeof(granny_material_binding), {{K_REF, R_Material, 0, 0}}};
    types[R_BoneBinding] = {sizeof(granny_bone_binding), {{K_STR, R_None, 0, 0}}};
    using MD = granny_model;
    types[R_Model] = {sizeof(MD),
                      {{K_STR, R_None, OFF(MD, Name), 0},
                       {K_REF, R_Skeleton, OFF(MD, Skeleton), 0},
                       {K_ARR, R_ModelMesh, OFF(MD, MeshBindings), OFF(MD, MeshBindingCount)},
                       {K_VARIANT, R_None, OFF(MD, ExtendedData), 0}}};
    types[R_ModelMesh] = {sizeof(granny_model_mesh_binding), {{K_REF, R_Mesh, 0, 0}}};
    using AN = granny_animation;
    types[R_Animation] = {
        sizeof(AN),
        {{K_STR, R_None, OFF(AN, Name), 0}, {K_PARR, R_TrackGroup, OFF(AN, TrackGroups), OFF(AN, TrackGroupCount)}}};
    using TG = granny_track_group;
    types[R_TrackGroup] = {sizeof(TG),
                           {{K_STR, R_None, OFF(TG, Name), 0},
                            {K_ARR, R_VectorTrack, OFF(TG, VectorTracks), OFF(TG, VectorTrackCount)},
                            {K_ARR, R_TransformTrack, OFF(TG, TransformTracks), OFF(TG, TransformTrackCount)},
                            {K_ARR, R_TextTrack, OFF(TG, TextTracks), OFF(TG, TextTrackCount)},
                            {K_VARIANT, R_None, OFF(TG, ExtendedData), 0}}};
    using TR = granny_transform_track;
    // The three curves lie inside the track itself, so they are walked in place and take no region
    // or slot of their own; only their knot and control arrays are separate blocks.
    types[R_TransformTrack] = {sizeof(TR),
                               {{K_STR, R_None, OFF(TR, Name), 0},
                                {K_INLINE, R_Curve, OFF(TR, PositionCurve), 0},
                                {K_INLINE, R_Curve, OFF(TR, OrientationCurve), 0},
                                {K_INLINE, R_Curve, OFF(TR, ScaleShearCurve), 0}}};
    types[R_VectorTrack] = {sizeof(granny_vector_track),
                            {{K_STR, R_None, 0, 0}, {K_INLINE, R_Curve, OFF(granny_vector_track, ValueCurve), 0}}};
    types[R_TextTrack] = {sizeof(granny_text_track),
                          {{K_STR, R_None, 0, 0},
                           {K_ARR, R_TextEntry, OFF(granny_text_track, Entries), OFF(granny_text_track, EntryCount)}}};
    types[R_TextEntry] = {sizeof(granny_text_track_entry), {{K_STR, R_None, OFF(granny_text_track_entry, Text), 0}}};
    types[R_Curve] = {sizeof(granny_curve),
                      {{K_FLOATS, R_None, OFF(granny_curve, Knots), OFF(granny_curve, KnotCount)},
                       {K_FLOATS, R_None, OFF(granny_curve, Controls), OFF(granny_curve, ControlCount)}}};
    return types;
}

// The result serves as the element's alignment in the checker and, when not zero, as the sign in
// Writer::Fields that a kind has a count. Returning a size for an uncounted kind would make the
// writer read a count where there is none.
uint32_t ElementSize(Kind kind) {
    switch (kind) {
    case K_PARR: return 8;
    case K_FLOATS:
    case K_I32S: return 4;
    case K_U16S: return 2;
    case K_BYTES: return 1;
    default: return 0;
    }
}

// Copying with memcpy keeps the read valid at any alignment; the caller's memory may start at an
// odd address.
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Types outside this list are refused before GrannyGetMemberTypeSize is asked for their size. The
// end marker is not in the list, as TypeDefinition handles it first.
bool KnownMember(int32_t type) {
    switch (type) {
    case GrannyReferenceMember:
    case GrannyStringMember:
    case GrannyReal32Member:
    case GrannyUInt8Member:
    case GrannyNormalUInt8Member:
    case GrannyInt32Member:
    case GrannyUInt32Member: return true;
    default: return false;
    }
}

// ---- The check in offset space ------------------------------------------------------
struct Region {
    uint64_t start, end;
    uint64_t key;  // identical regions of one meaning are met once
};

// Works on offsets and changes nothing in the image. Run drains two queues; Record and Fields walk
// arrays and inline records directly and put single references in the queue, so a long chain of
// references does not deepen the stack. Each block met leaves a region and each non-null pointer a
// slot, and these two lists are what the final tests compare. One Checker serves one walk.
struct Checker {
    const uint8_t* image;
    uint64_t end;  // the records end where the relocation table starts
    std::string error;
    // Offsets of the slots that hold a non-null pointer, in the order met. CheckImage sorts them
    // and compares them with the relocation table.
    std::vector<uint64_t> slots;
    std::vector<Region> regions;
    // The meaning includes the count where there is one. Three bones at offset 200 give the key (9
    // << 32) | 3; met again with a count of 4 they get another key and a second region at 200, and
    // the overlap test then refuses the image.
    std::set<std::pair<uint64_t, uint64_t>> seen;  // (offset, meaning)
    // Size in bytes of one object, by the offset of its type definition. An entry appears when the
    // walk of that type begins and gets its real size when the walk ends.
    std::unordered_map<uint64_t, uint64_t> typeSizes;
    std::deque<std::pair<int, uint64_t>> records;       // (Rec, offset) single records
    // The type is walked before its object is queued, so Object can count on its size and on its
    // end marker.
    std::deque<std::pair<uint64_t, uint64_t>> objects;  // (type definition, object)
    std::vector<uint64_t> vertexTypes;                  // must hold no pointers

    // Keeps the first reason, since later failures often follow from it. It returns false so that
    // a check can fail and return in one statement.
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    // Checks one block and records it for the overlap test. The order of the conditions matters:
    // start is known not to pass end before end - start is taken, so the subtraction cannot wrap,
    // and no sum of start and length is formed before it is known to fit.
    bool Span(uint64_t start, uint64_t length, uint64_t align, uint64_t key, const char* what) {
        if (start < GrannyImageHeaderSize || start % align || start > end || length > end - start)
            return Fail(std::string(what) + " lies outside the image");
        // An empty block covers no bytes and is left out, so it may share its address with another
        // block without counting as an overlap.
        if (length) regions.push_back({start, start + length, key});
        return true;
    }
    // Reads a pointer slot; 0 for null. The slot itself lies in a checked record.
    bool Slot(uint64_t at, uint64_t* target) {
        // Null is accepted before alignment is tested, and null slots are not recorded, because
        // the relocation table lists only the ones to be rebased. Whether null is allowed at this
        // place is left to the caller.
        uint64_t v = Load64(image + at);
        *target = v;
        if (!v) return true;
        // Records start 8-aligned, but an extended-data object only has to be 4-aligned, and its
        // members may put a pointer at any offset, so the slot's own alignment is tested here.
        if (at % 8) return Fail("a pointer slot is not aligned");
        // A target equal to end is refused as well, so whatever follows the pointer has at least
        // one byte to read.
        if (v < GrannyImageHeaderSize || v >= end) return Fail("a pointer leaves the image");
        slots.push_back(at);
        return true;
    }
    bool String(uint64_t at) {
        // Several slots may share a string; it is measured and recorded once.
        if (!seen.insert({at, 1000}).second) return true;
        const uint8_t* s = image + at;
        // The search stops at the end of the records area or after 65536 bytes, whichever comes
        // first, so it never runs into the relocation table. Slot has already made sure that at is
        // below end.
        uint64_t room = std::min<uint64_t>(end - at, kMaxStringLength + 1);
        const void* zero = memchr(s, 0, room);
        if (!zero) return Fail("a string has no end inside the image");
        uint64_t length = static_cast<const uint8_t*>(zero) - s + 1;
        return Span(at, length, 1, 1000, "a string");
    }
    bool Count(uint64_t recordAt, uint16_t countOffset, uint64_t* count) {
        int32_t n;
        memcpy(&n, image + recordAt + countOffset, 4);
        // Counts are signed in the records. Refusing negative ones here lets the rest of the walk
        // multiply in 64 bits without a sign to care about.
        if (n < 0) return Fail("a count is negative");
        *count = static_cast<uint64_t>(n);
        return true;
    }
    // Checks count records lying in a row, then the pointers in each. A single reference uses the
    // same path with a count of 1.
    bool Record(Rec rec, uint64_t at, uint64_t count) {
        const RecordType& type = Schema()[rec];
        uint64_t key = (static_cast<uint64_t>(rec) << 32) | count;
        // Noting the record before its fields are walked also ends loops, such as a material whose
        // map leads back to the same material.
        if (!seen.insert({at, key}).second) return true;
        // Bounds the count by the image before the block is measured. With an end of 1000 and
        // bones of 184 bytes the limit is 6: a count of 7 fails here, while 6 goes on to Span,
        // which refuses its 1104 bytes.
        if (count > (end / type.size) + 1) return Fail("an array is larger than the image");
        // The whole array must be inside before any field is read, because Fields loads slots and
        // counts without testing bounds again.
        if (!Span(at, type.size * count, 8, key, "a record")) return false;
        for (uint64_t i = 0; i < count; i++)
            if (!Fields(rec, at + i * type.size)) return false;
        return true;
    }
    bool Fields(Rec rec, uint64_t at) {
        for (const Field& f : Schema()[rec].fields) {
            uint64_t slot = at + f.offset;
            uint64_t target = 0, count = 0;
            switch (f.kind) {
            case K_INLINE:
                // The inline record's bytes belong to the region of the record around it. Giving
                // it a region of its own would make the two overlap.
                if (!Fields(f.target, slot)) return false;
                continue;
            case K_VARIANT: {
                uint64_t object = 0;
                if (!Slot(slot, &target) || !Slot(slot + 8, &object)) return false;
                // A type without an object is accepted; an object without a type is not, since
                // nothing could tell its size or its pointers.
                if (object && !target) return Fail("extended data has no type");
                if (target) {
                    // The type is walked now and the object later, so that its size is known by
                    // the time the object leaves the queue.
                    if (!TypeDefinition(target)) return false;
                    if (object) objects.push_back({target, object});
                }
                continue;
            }
            default: break;
            }
            if (!Slot(slot, &target)) return false;
            if (f.kind == K_STR) {
                if (target && !String(target)) return false;
                continue;
            }
            if (f.kind == K_REF) {
                // Queued rather than walked at once, which keeps the depth of recursion bound to
                // the nesting of arrays in the schema and not to the data.
                if (target) records.push_back({f.target, target});
                continue;
            }
            if (f.kind == K_TYPEDEF) {
                if (target) {
                    if (!TypeDefinition(target)) return false;
                    // Only remembered here; Run tests these types for pointers once the walk is
                    // over.
                    vertexTypes.push_back(target);
                }
                continue;
            }
            if (!Count(at, f.countOffset, &count)) return false;
            if (!target) {
                // Null with a count of zero is how an empty array looks. Null with a count above
                // zero would send later code through a null pointer.
                if (count) return Fail("a counted array is missing");
                continue;
            }
            if (f.kind == K_ARR) {
                if (!Record(f.target, target, count)) return false;
            } else if (f.kind == K_PARR) {
                // Adding 100 keeps an array of pointers to records apart from an array of the
                // records themselves, so the same address used both ways ends as two regions and
                // fails the overlap test.
                uint64_t key = (static_cast<uint64_t>(f.target + 100) << 32) | count;
                if (!seen.insert({target, key}).second) continue;
                // The array of pointers is measured before its elements are read, as Slot loads
                // each one without a bounds test.
                if (!Span(target, count * 8, 8, key, "a pointer array")) return false;
                for (uint64_t i = 0; i < count; i++) {
                    uint64_t element;
                    if (!Slot(target + i * 8, &element)) return false;
                    // A null element is passed over here.
                    if (element) records.push_back({f.target, element});
                }
            } else if (f.kind == K_VERTS) {
                uint64_t type = Load64(image + at);  // the vertex type, checked above
                if (!type) return Fail("vertices have no type");
                uint64_t size = typeSizes[type];
                uint64_t key = (2000ull << 32) | count;
                if (!seen.insert({target, key}).second) continue;
                // Dividing keeps the size test free of large products, and a type with no members
                // has size 0 and must skip the division. With an end of 1000 and vertices of 32
                // bytes, 31 pass this line and 32 fail.
                if (size && count > end / size) return Fail("vertices are larger than the image");
                if (!Span(target, size * count, 4, key, "vertices")) return false;
            } else {
                uint64_t element = ElementSize(f.kind);
                uint64_t key = (static_cast<uint64_t>(3000 + f.kind) << 32) | count;
                if (!seen.insert({target, key}).second) continue;
                // Floats and 32-bit integers must be 4-aligned, 16-bit integers 2-aligned, and
                // bytes may lie anywhere.
                if (!Span(target, element * count, element, key, "an array")) return false;
            }
        }
        return true;
    }
    // A member list: names, known kinds, sane widths; its size is kept.
    bool TypeDefinition(uint64_t at) {
        // Reached through many objects, a type is walked once. Its entry also exists while the
        // walk is still under way, which is what stops types that refer to each other from
        // recursing for ever.
        if (typeSizes.count(at)) return true;
        typeSizes[at] = 0;  // a type that refers to itself is met once
        uint64_t size = 0;
        for (int i = 0;; i++) {
            if (i >= kMaxMembers) return Fail("a type definition has no end");
            uint64_t member = at + static_cast<uint64_t>(i) * sizeof(granny_data_type_definition);
            // Each member is bounds-checked before it is read, because the list's length is not
            // known until its end marker is met. Comparing end - member instead of adding the size
            // keeps the test from wrapping.
            if (member % 8 || member > end || end - member < sizeof(granny_data_type_definition))
                return Fail("a type definition lies outside the image");
            int32_t type, width;
            memcpy(&type, image + member, 4);
            memcpy(&width, image + member + 4, 4);
            uint64_t name = 0, reference = 0;
            // The end marker's two slots are read as well, before the marker is recognised. The
            // writer does the same for its relocations, so both sides count the same slots.
            if (!Slot(member + 8, &name) || !Slot(member + 16, &reference)) return false;
            if (name && !String(name)) return false;
            if (type == GrannyEndMember) {
                // The region covers the list with its end marker: two members and the marker make
                // 3 * 24 = 72 bytes.
                if (!Span(at, member + sizeof(granny_data_type_definition) - at, 8, 4000, "a type definition"))
                    return false;
                break;
            }
            if (!KnownMember(type)) return Fail("a member has an unknown type");
            if (!name) return Fail("a member has no name");
            if (width < 0 || width > kMaxArrayWidth) return Fail("a member's array is too wide");
            if (type == GrannyReferenceMember) {
                if (!reference) return Fail("a reference member has no type");
                // Walking the referred type here gives Object a known size for the objects that
                // the member leads to.
                if (!TypeDefinition(reference)) return false;
            }
            // The name and reference are left null on purpose: in the image they are still
            // offsets, not addresses that a function could follow.
            granny_data_type_definition d{type, width, nullptr, nullptr};
            size += GrannyGetMemberTypeSize(&d);
        }
        typeSizes[at] = size;
        return true;
    }
    // An object of a type: its pointer members (8-aligned) lead further.
    bool Object(uint64_t type, uint64_t at) {
        // Relies on TypeDefinition having accepted the type before; an unknown offset would
        // quietly give size 0.
        uint64_t size = typeSizes[type];
        // The type is part of the key, so one object reached under two types gets two regions,
        // which then overlap and fail. Reached again under the same type it is skipped, which ends
        // circular data.
        if (!seen.insert({at, (5000ull << 32) ^ type}).second) return true;
        if (!Span(at, size, 4, (5000ull << 32) ^ type, "extended data")) return false;
        uint64_t offset = 0;
        // The loop needs no limit of its own, because TypeDefinition has already found the end
        // marker inside the image.
        for (uint64_t member = type;; member += sizeof(granny_data_type_definition)) {
            int32_t kind, width;
            memcpy(&kind, image + member, 4);
            memcpy(&width, image + member + 4, 4);
            if (kind == GrannyEndMember) break;
            granny_data_type_definition d{kind, width, nullptr, nullptr};
            uint64_t bytes = GrannyGetMemberTypeSize(&d);
            if (kind == GrannyReferenceMember || kind == GrannyStringMember) {
                uint64_t reference = Load64(image + member + 16);
                // An array of pointers is taken one slot at a time: 24 bytes of member give three
                // slots.
                for (uint64_t e = 0; e < bytes / 8; e++) {
                    uint64_t target;
                    if (!Slot(at + offset + e * 8, &target)) return false;
                    if (!target) continue;
                    if (kind == GrannyStringMember) {
                        if (!String(target)) return false;
                    } else {
                        // Queued, so that a long linked list in extended data uses the queue and
                        // not the stack.
                        objects.push_back({reference, target});
                    }
                }
            }
            // Members are packed in list order with no padding added, just as the sizes were
            // summed in TypeDefinition.
            offset += bytes;
        }
        return true;
    }
    // Vertices are checked as one block and not walked member by member. A pointer in them would
    // never be met by the walk nor rebased, so types that hold one are refused.
    bool VertexTypeHasNoPointers(uint64_t type) {
        for (uint64_t member = type;; member += sizeof(granny_data_type_definition)) {
            int32_t kind;
            memcpy(&kind, image + member, 4);
            if (kind == GrannyEndMember) return true;
            if (kind == GrannyReferenceMember || kind == GrannyStringMember)
                return Fail("a vertex type holds pointers");
        }
    }
    // The root comes from the header and has not passed through Slot; Record checks its bounds and
    // alignment through Span before any field is read. Return values inside the loop can be
    // ignored, because a failure sets error and that ends the loop.
    bool Run(uint64_t root) {
        records.push_back({R_FileInfo, root});
        while (error.empty() && (!records.empty() || !objects.empty())) {
            if (!records.empty()) {
                auto [rec, at] = records.front();
                records.pop_front();
                Record(static_cast<Rec>(rec), at, 1);
            } else {
                auto [type, at] = objects.front();
                objects.pop_front();
                Object(type, at);
            }
        }
        for (uint64_t type : vertexTypes)
            if (error.empty()) VertexTypeHasNoPointers(type);
        if (!error.empty()) return false;
        // Once the regions are sorted by start, comparing neighbours is enough: if each one starts
        // at or after the end of the one before, no two can share a byte. Regions that touch, one
        // ending at 200 and the next starting at 200, are accepted.
        std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) {
            return a.start < b.start || (a.start == b.start && a.end < b.end);
        });
        for (size_t i = 1; i < regions.size(); i++)
            if (regions[i].start < regions[i - 1].end) return Fail("two records of the image overlap");
        return true;
    }
};

// Holds decoded values and is not the layout in the image. There the magic is at 0, the format
// version at 4, four fixed words at 8 to 20, these five fields at 24 to 40 and the checksum at 44.
struct Header {
    uint32_t size, flags, root, relocations, relocationCount;
};

// Tests what the header alone can show and fills h on the way. The root is only tested for being
// non-zero; its range is left to the Checker. Pass checkCrc as false only for an image whose slots
// are rebased, since its bytes no longer give the stored checksum.
bool ParseHeader(const uint8_t* image, uint64_t length, Header* h, bool checkCrc, std::string* why) {
    // The comma sets the message and then yields false as the returned value; the other refusals
    // in this function and in CheckImage use the same form.
    if (length < GrannyImageHeaderSize) return *why = "the image is shorter than its header", false;
    if (memcmp(image, kMagic, 4) != 0) return *why = "the image is not a model file", false;
    if (Load32(image + 4) != GrannyImageFormatVersion) return *why = "the image's format version is unknown", false;
    // The same four words that GrannyWriteFileImage puts there; a change on one side needs the
    // other.
    if (Load32(image + 8) != 2 || Load32(image + 12) != 4 || Load32(image + 16) != 0 || Load32(image + 20) != 3)
        return *why = "the image was made for another runtime version", false;
    h->size = Load32(image + 24);
    h->flags = Load32(image + 28);
    h->root = Load32(image + 32);
    h->relocations = Load32(image + 36);
    h->relocationCount = Load32(image + 40);
    if (h->size != length) return *why = "the image's size does not match its bytes", false;
    // The table must end exactly where the image ends, so no stray bytes can follow it. The sum is
    // taken in 64 bits, because a large relocation count times 4 would wrap in 32.
    if (h->relocations < GrannyImageHeaderSize || h->relocations % 4 ||
        static_cast<uint64_t>(h->relocations) + static_cast<uint64_t>(h->relocationCount) * 4 != length)
        return *why = "the image's relocation table does not fit", false;
    if (!h->root) return *why = "the image has no root", false;
    if (checkCrc) {
        // The header is outside the checksum. That is why the flag word can be changed by SetFlags
        // without making the stored value wrong.
        uint32_t crc = granny_Crc32(0, image + GrannyImageHeaderSize, length - GrannyImageHeaderSize);
        if (crc != Load32(image + 44)) return *why = "the image's checksum is wrong", false;
    }
    return true;
}

// The whole check before any slot changes; the sorted slot list on success.
bool CheckImage(const uint8_t* image, uint64_t length, Header* h, std::vector<uint64_t>* slots, std::string* why) {
    // Everything later depends on this call: h.relocations bounds the walk, and the table read
    // below is known to fit the image.
    if (!ParseHeader(image, length, h, true, why)) return false;
    // In a rebased image the slots hold addresses, which the walk would misread as offsets.
    if (h->flags & GrannyImageRebased) return *why = "the image claims to be rebased already", false;
    Checker c{image, h->relocations, {}, {}, {}, {}, {}, {}, {}, {}};
    if (!c.Run(h->root)) return *why = c.error, false;
    std::sort(c.slots.begin(), c.slots.end());
    std::vector<uint64_t> table(h->relocationCount);
    for (uint32_t i = 0; i < h->relocationCount; i++) table[i] = Load32(image + h->relocations + 4ull * i);
    std::sort(table.begin(), table.end());
    // Both lists are sorted, so the table may be in any order, but a missing, extra or repeated
    // entry makes the vectors differ. A table of 64, 72, 72 does not match slots at 64 and 72.
    if (table != c.slots) return *why = "the image's relocation table does not match its pointers", false;
    *slots = std::move(c.slots);
    return true;
}

// Addition wraps modulo 2^64, so the same function with a negative delta takes the base off again.
// A slot holding 0x100 with a base of 0x10000 becomes 0x10100, and a delta of -0x10000 restores
// 0x100. The list must hold non-null slots only, or a null would turn into the base address.
void Rebase(uint8_t* image, const std::vector<uint64_t>& slots, int64_t delta) {
    for (uint64_t at : slots) {
        uint64_t v = Load64(image + at);
        v += static_cast<uint64_t>(delta);
        memcpy(image + at, &v, 8);
    }
}

void SetFlags(uint8_t* image, uint32_t flags) { memcpy(image + 28, &flags, 4); }

// Images this process rebased where they lie.
struct Rebased {
    // Both values must match when the same address is offered again. The base is what CheckRebased
    // subtracts, so another one would give wrong offsets.
    uint64_t size;
    intptr_t base;
};
// Guards the map below and not the images themselves.
std::mutex rebasedLock;
std::map<const void*, Rebased> rebased;

// An image rebased before: a copy with the base taken off again must pass
// the whole check, and its tree the tree's rules.
bool CheckRebased(const uint8_t* image, uint64_t size, intptr_t base, std::string* why) {
    // A vector of 64-bit words gives the copy 8-byte alignment, which the structs need once the
    // tree is read in place.
    std::vector<uint64_t> words((size + 7) / 8);
    uint8_t* copy = reinterpret_cast<uint8_t*>(words.data());
    memcpy(copy, image, size);
    Header h;
    // The checksum is skipped for now, as the slots still hold addresses. CheckImage tests it
    // further down, when the bytes are back in their unrebased form.
    if (!ParseHeader(copy, size, &h, false, why)) return false;
    for (uint32_t i = 0; i < h.relocationCount; i++) {
        uint64_t at = Load32(copy + h.relocations + 4ull * i);
        // The table has not been compared with anything yet, so each entry is bounds-checked
        // before the eight bytes at it are read and changed.
        if (at % 8 || at < GrannyImageHeaderSize || at + 8 > h.relocations)
            return *why = "the image's relocation table does not fit", false;
        uint64_t v = Load64(copy + at) - static_cast<uint64_t>(base);
        memcpy(copy + at, &v, 8);
    }
    // CheckImage refuses an image with this flag. Clearing it does not disturb the checksum, which
    // covers only the bytes after the header.
    SetFlags(copy, h.flags & ~GrannyImageRebased);
    std::vector<uint64_t> slots;
    if (!CheckImage(copy, size, &h, &slots, why)) return false;
    // The copy is rebased to its own address, so granny_CheckTree follows pointers into the copy
    // and not into the caller's image.
    Rebase(copy, slots, reinterpret_cast<intptr_t>(copy));
    *why = granny_CheckTree(reinterpret_cast<granny_file_info*>(copy + h.root));
    return why->empty();
}

}  // namespace

// Owns image; info points into it and is not freed by itself. The flags are those stored in the
// file, without the rebased bit that is set only in the copy's header.
struct granny_file {
    uint8_t* image;
    uint64_t size;
    granny_file_info* info;
    uint32_t flags;
};

void granny_SetLastError(const std::string& why) { lastError = why; }
const char* GrannyGetLastError(void) { return lastError.c_str(); }

// Loads from memory that the caller keeps: the bytes are checked where they are, then copied, and
// only the copy is rebased. The result must be given to GrannyFreeFile; on failure it is null and
// the reason is in lastError.
granny_file* GrannyReadEntireFileFromMemory(int32_t MemorySize, const void* Memory) {
    lastError.clear();
    if (!Memory || MemorySize <= 0) {
        lastError = "the image is empty";
        return nullptr;
    }
    uint64_t length = static_cast<uint64_t>(MemorySize);
    Header h;
    std::vector<uint64_t> slots;
    if (!CheckImage(static_cast<const uint8_t*>(Memory), length, &h, &slots, &lastError)) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(GRANNY_ALLOC(length));
    if (!copy) {
        lastError = "out of memory for the image";
        return nullptr;
    }
    memcpy(copy, Memory, length);
    Rebase(copy, slots, reinterpret_cast<intptr_t>(copy));
    granny_file_info* info = reinterpret_cast<granny_file_info*>(copy + h.root);
    // The tree's rules can be tested only now, since granny_CheckTree follows real pointers and
    // the slots held offsets until the rebase.
    std::string why = granny_CheckTree(info);
    if (!why.empty()) {
        lastError = why;
        GRANNY_FREE(copy);
        return nullptr;
    }
    // Marks the copy so that it is not taken for a fresh image. It is not entered in the rebased
    // map, as its tree is reached through the handle.
    SetFlags(copy, h.flags | GrannyImageRebased);
    granny_file* file = static_cast<granny_file*>(GRANNY_ALLOC(sizeof(granny_file)));
    if (!file) {
        lastError = "out of memory for the image";
        GRANNY_FREE(copy);
        return nullptr;
    }
    *file = {copy, length, info, h.flags};
    return file;
}

granny_file_info* GrannyGetFileInfo(granny_file* File) { return File ? File->info : nullptr; }
uint32_t GrannyGetFileFlags(const granny_file* File) { return File ? File->flags : 0; }

// The tree lies inside the image, so pointers obtained from GrannyGetFileInfo are dead after this
// call. Null is accepted.
void GrannyFreeFile(granny_file* File) {
    if (!File) return;
    GRANNY_FREE(File->image);
    GRANNY_FREE(File);
}

// Rebases an image where it lies, without taking ownership. The tree check follows the new
// pointers, so Base has to be an address at which the image's bytes can be read. Calling it again
// with the same address, size and base succeeds after a new check and leaves the image untouched.
bool GrannyRebasePointers(const granny_data_type_definition* Type, void* Data, uint64_t Size, intptr_t Base,
                          bool RebaseStrings) {
    lastError.clear();
    if (Type != GrannyFileInfoType || !Data) {
        lastError = "only file-info images are rebased";
        return false;
    }
    uint8_t* image = static_cast<uint8_t*>(Data);
    // The tree is used through the structs in place, and an offset that is 8-aligned gives an
    // aligned address only when the image starts on one.
    if (reinterpret_cast<uintptr_t>(image) % 8) {
        lastError = "the image is not aligned";
        return false;
    }
    // The size is tested first because the flag word is read before CheckImage has looked at the
    // header. A shorter image goes on to CheckImage, which refuses it with a message.
    if (Size >= GrannyImageHeaderSize && (Load32(image + 28) & GrannyImageRebased)) {
        // Rebased here before (an archive image used where it lies and loaded
        // again): the flag alone proves nothing, as the memory may have been
        // freed and filled since, so the image is checked again as it was.
        {
            // The lock is held for the lookup only, so the full check of a large image does not
            // block other threads.
            std::lock_guard<std::mutex> hold(rebasedLock);
            auto it = rebased.find(Data);
            if (it == rebased.end() || it->second.size != Size || it->second.base != Base) {
                lastError = "the image claims to be rebased already";
                return false;
            }
        }
        if (CheckRebased(image, Size, Base, &lastError)) return true;
        std::lock_guard<std::mutex> hold(rebasedLock);
        // Forgetting the address makes GrannyGetImageFileInfo return null for it from now on.
        rebased.erase(Data);
        return false;
    }
    Header h;
    std::vector<uint64_t> slots;
    if (!CheckImage(image, Size, &h, &slots, &lastError)) return false;
    Rebase(image, slots, Base);
    std::string why = granny_CheckTree(reinterpret_cast<granny_file_info*>(image + h.root));
    if (!why.empty()) {
        // The flag has not been set yet, so taking the base off the same slots leaves the image
        // byte for byte as it came.
        Rebase(image, slots, -static_cast<int64_t>(Base));
        lastError = why;
        return false;
    }
    SetFlags(image, h.flags | GrannyImageRebased);
    std::lock_guard<std::mutex> hold(rebasedLock);
    // Replaces an older entry for this address, which may describe another image that once lay
    // there.
    rebased[Data] = {Size, Base};
    return true;
}

// Returns the tree only when the address is registered with this size and the image's own flag is
// set. It checks neither the contents nor the tree, and it reports failure by null alone, without
// setting lastError.
granny_file_info* GrannyGetImageFileInfo(void* Image, uint64_t Size) {
    if (!Image || Size < GrannyImageHeaderSize) return nullptr;
    {
        std::lock_guard<std::mutex> hold(rebasedLock);
        auto it = rebased.find(Image);
        if (it == rebased.end() || it->second.size != Size) return nullptr;
    }
    // The registry outlives the memory it names: a later image put where a
    // rebased one lay is not rebased until its own flag says so.
    uint8_t* image = static_cast<uint8_t*>(Image);
    if (!(Load32(image + 28) & GrannyImageRebased)) return nullptr;
    return reinterpret_cast<granny_file_info*>(image + Load32(image + 32));
}

// ---- The writer ------------------------------------------------------------------------
namespace {

// Lays a tree out as an image. Place copies a block as it stands in memory, process addresses
// included, and Point then overwrites its pointer slots with offsets and notes them for the
// relocation table. Children are written after their parent's block has been placed, so arrays
// stay in one piece. The result has to satisfy the Checker, whose alignments and overlap rule
// shape the choices here.
struct Writer {
    struct Item {
        const void* source;
        uint64_t size;
        uint64_t offset;
    };
    std::vector<Item> items;
    std::map<std::pair<const void*, uint64_t>, uint64_t> placed;  // (address, meaning) -> offset
    uint64_t next = GrannyImageHeaderSize;
    std::vector<uint8_t>* out;
    std::vector<uint32_t> relocations;
    std::deque<std::pair<int, const void*>> records;
    std::deque<std::pair<const granny_data_type_definition*, const void*>> objects;

    // Returns the offset of a block, copying it only when this address has not been placed under
    // this meaning. Since the entry is made before the caller turns to the children, data that
    // leads back to itself finds the block and stops.
    uint64_t Place(const void* source, uint64_t size, uint64_t meaning, uint64_t align) {
        auto key = std::make_pair(source, meaning);
        auto it = placed.find(key);
        if (it != placed.end()) return it->second;
        // Rounds up to the alignment: next at 101 with an alignment of 8 gives 108 / 8 * 8 = 104,
        // and the skipped bytes stay zero.
        next = (next + align - 1) / align * align;
        uint64_t at = next;
        placed[key] = at;
        next += size;
        // Growing may move the buffer. For that reason the writer passes offsets around and takes
        // data() afresh for each write.
        if (out->size() < next) out->resize(next);
        if (size) memcpy(out->data() + at, source, size);
        items.push_back({source, size, at});
        return at;
    }
    // Null is written as zero and gets no relocation, which is what the reader expects. Offsets
    // fit in 32 bits because GrannyWriteFileImage refuses a total above 0x7FFFFFFF.
    void Point(uint64_t slot, uint64_t target) {
        memcpy(out->data() + slot, &target, 8);
        if (target) relocations.push_back(static_cast<uint32_t>(slot));
    }
    // Strings by their text: a compiler may keep one literal inside the tail
    // of another, and the reader refuses overlapping strings.
    std::map<std::string, uint64_t> strings;
    uint64_t String(const char* s) {
        if (!s) return 0;
        auto known = strings.find(s);
        if (known != strings.end()) return known->second;
        // The number of strings so far gives each new text a meaning of its own. Strings need no
        // alignment and are packed.
        uint64_t at = Place(s, strlen(s) + 1, 1000 + strings.size(), 1);
        strings[s] = at;
        return at;
    }
    uint64_t Type(const granny_data_type_definition* type) {
        if (!type) return 0;
        auto known = placed.find({type, 4000});
        if (known != placed.end()) return known->second;
        int32_t n = 0;
        while (type[n].Type != GrannyEndMember) n++;
        // The whole list with its end marker is placed before names or referred types are written,
        // so the members stay adjacent.
        uint64_t at = Place(type, (n + 1ull) * sizeof(*type), 4000, 8);
        for (int32_t i = 0; i <= n; i++) {
            uint64_t member = at + i * sizeof(*type);
            Point(member + 8, String(type[i].Name));
            // Only a reference member's type is followed; for the other members the slot is set to
            // zero, whatever the source holds there.
            uint64_t reference = type[i].Type == GrannyReferenceMember ? Type(type[i].ReferenceType) : 0;
            Point(member + 16, reference);
        }
        return at;
    }
    uint64_t Object(const granny_data_type_definition* type, const void* object) {
        // With the type's address as the meaning, an object used under two types is written twice.
        // Sharing one copy would give two overlapping regions and the reader would refuse it.
        auto key = std::make_pair(object, reinterpret_cast<uint64_t>(type));
        auto known = placed.find(key);
        if (known != placed.end()) return known->second;
        uint64_t at = Place(object, GrannyGetTotalObjectSize(type), reinterpret_cast<uint64_t>(type), 8);
        uint64_t offset = 0;
        for (const granny_data_type_definition* m = type; m->Type != GrannyEndMember; m++) {
            uint64_t bytes = GrannyGetMemberTypeSize(m);
            if (m->Type == GrannyReferenceMember || m->Type == GrannyStringMember) {
                for (uint64_t e = 0; e < bytes / 8; e++) {
                    const void* target;
                    // Pointers are read from the source object, because the copy in the image is
                    // having its slots replaced by offsets.
                    memcpy(&target, static_cast<const uint8_t*>(object) + offset + e * 8, 8);
                    uint64_t placedAt = 0;
                    if (target)
                        placedAt = m->Type == GrannyStringMember ? String(static_cast<const char*>(target))
                                                                 : Object(m->ReferenceType, target);
                    Point(at + offset + e * 8, placedAt);
                }
            }
            offset += bytes;
        }
        return at;
    }
    uint64_t Records(Rec rec, const void* source, uint64_t count) {
        const RecordType& type = Schema()[rec];
        auto key = std::make_pair(source, (static_cast<uint64_t>(rec) << 32) | count);
        auto known = placed.find(key);
        if (known != placed.end()) return known->second;
        // All elements are placed together before the first one's children. The key is built as in
        // Checker::Record, so a block shared there is shared here too.
        uint64_t at = Place(source, type.size * count, key.second, 8);
        for (uint64_t i = 0; i < count; i++)
            Fields(rec, static_cast<const uint8_t*>(source) + i * type.size, at + i * type.size);
        return at;
    }
    void Fields(Rec rec, const uint8_t* source, uint64_t at) {
        for (const Field& f : Schema()[rec].fields) {
            const uint8_t* field = source + f.offset;
            uint64_t slot = at + f.offset;
            const void* pointer;
            memcpy(&pointer, field, 8);
            int32_t count = 0;
            // For kinds without a count the count stays 0 and is not used; their countOffset is 0,
            // and reading there would pick up part of some other member.
            bool counted = f.kind == K_ARR || f.kind == K_PARR || f.kind == K_VERTS || ElementSize(f.kind);
            if (counted) memcpy(&count, source + f.countOffset, 4);
            if (count < 0) count = 0;
            switch (f.kind) {
            case K_INLINE: Fields(f.target, field, slot); break;
            case K_VARIANT: {
                const granny_data_type_definition* type = static_cast<const granny_data_type_definition*>(pointer);
                const void* object;
                memcpy(&object, field + 8, 8);
                Point(slot, Type(type));
                // An object without a type is dropped, since its size is unknown and the reader
                // refuses such a pair.
                Point(slot + 8, type && object ? Object(type, object) : 0);
                break;
            }
            case K_STR: Point(slot, String(static_cast<const char*>(pointer))); break;
            case K_REF: Point(slot, pointer ? Records(f.target, pointer, 1) : 0); break;
            case K_TYPEDEF: Point(slot, Type(static_cast<const granny_data_type_definition*>(pointer))); break;
            // An array with a count of zero is written as a null slot even when the source pointer
            // is set, so no empty block is placed.
            case K_ARR: Point(slot, pointer && count ? Records(f.target, pointer, count) : 0); break;
            case K_PARR: {
                if (!pointer || !count) {
                    Point(slot, 0);
                    break;
                }
                // The copied elements are still process addresses until the loop below points each
                // one at its record. The records are placed after the array, so they do not break
                // it up.
                uint64_t array = Place(pointer, count * 8ull, (static_cast<uint64_t>(f.target + 100) << 32) | count, 8);
                Point(slot, array);
                for (int32_t i = 0; i < count; i++) {
                    const void* element;
                    memcpy(&element, static_cast<const uint8_t*>(pointer) + i * 8, 8);
                    Point(array + i * 8, element ? Records(f.target, element, 1) : 0);
                }
                break;
            }
            case K_VERTS: {
                const granny_data_type_definition* type;
                memcpy(&type, source, 8);
                uint64_t size = type ? GrannyGetTotalObjectSize(type) : 0;
                // Vertices are copied as raw bytes with no slots pointed. An alignment of 8 is
                // stricter than the 4 the reader asks for.
                Point(slot, pointer && count ? Place(pointer, size * count, (2000ull << 32) | count, 8) : 0);
                break;
            }
            default: {
                uint64_t element = ElementSize(f.kind);
                Point(slot, pointer && count ? Place(pointer, element * count,
                                                     (static_cast<uint64_t>(3000 + f.kind) << 32) | count, 8)
                                             : 0);
                break;
            }
            }
        }
    }
};

}  // namespace

// Image is overwritten from the start and holds a valid image only when true is returned; a
// refusal for size leaves it partly filled.
bool GrannyWriteFileImage(const granny_file_info* Info, uint32_t Flags, std::vector<uint8_t>& Image) {
    lastError.clear();
    if (!Info) return lastError = "no tree to write", false;
    // The tree is checked before it is walked, so a tree that the reader would refuse by the same
    // rules is never written.
    std::string why = granny_CheckTree(Info);
    if (!why.empty()) return lastError = why, false;
    // Reserves the header as zeros. It can be filled only at the end, when the total, the root and
    // the table's place are known.
    Image.assign(GrannyImageHeaderSize, 0);
    Writer w;
    w.out = &Image;
    uint64_t root = w.Records(R_FileInfo, Info, 1);
    // The table must be 4-aligned, while the last block may be a string of any length: a next of
    // 1001 gives 1004.
    uint64_t relocations = (w.next + 3) / 4 * 4;
    uint64_t total = relocations + w.relocations.size() * 4ull;
    // GrannyReadEntireFileFromMemory takes the size as a signed 32-bit number, so a larger image
    // could not be loaded by it.
    if (total > 0x7FFFFFFF) return lastError = "the tree is too large for one image", false;
    Image.resize(total, 0);
    std::sort(w.relocations.begin(), w.relocations.end());
    for (size_t i = 0; i < w.relocations.size(); i++) memcpy(Image.data() + relocations + 4 * i, &w.relocations[i], 4);
    // The first word only stands in for the magic, so that index times 4 is the offset in the
    // header. The rebased bit is stripped from the flags because the file holds offsets, and the
    // reader refuses an image that claims otherwise.
    uint32_t words[11] = {0,
                          GrannyImageFormatVersion,
                          2,
                          4,
                          0,
                          3,
                          static_cast<uint32_t>(total),
                          Flags & ~GrannyImageRebased,
                          static_cast<uint32_t>(root),
                          static_cast<uint32_t>(relocations),
                          static_cast<uint32_t>(w.relocations.size())};
    memcpy(Image.data(), kMagic, 4);
    // Skips the first word and copies the ten that follow, offsets 4 to 43, which leaves 44 for
    // the checksum.
    memcpy(Image.data() + 4, words + 1, 40);
    // Taken last, over the blocks and the relocation table, so later changes after the header
    // would invalidate it. It must give the same value as the granny_Crc32 call in ParseHeader,
    // which starts from 0 over the same range.
    uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), Image.data() + GrannyImageHeaderSize,
                                               static_cast<uInt>(total - GrannyImageHeaderSize)));
    memcpy(Image.data() + 44, &crc, 4);
    return true;
}
