// A small model file built in code: a two-bone skeleton with light and
// camera information, a skinned triangle mesh with a material, a texture and
// extended data, and a walking animation. Tests, fuzz seeds and benchmarks
// write it to an image with GrannyWriteFileImage.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>
#include "platform/granny/granny.h"

namespace grannytest {

// The source vertex: position, normal, two bone indices and real weights,
// texture coordinates.
struct SourceVertex {
    // The fields lie in the order of kSourceVertexType and fill 12 + 12 + 2 + 2 + 8 + 8 = 44
    // bytes. A change here must be made in that table too, and in the image test, which compares
    // vertices as 44 byte records.
    float position[3];
    float normal[3];
    uint8_t boneIndices[2];
    // Brings the weights to offset 28, a multiple of four, and has its own entry in the type table
    // so that the described size equals the struct's.
    uint8_t pad[2];
    float boneWeights[2];
    float uv[2];
};
// One entry for each field of SourceVertex, in memory order, closed by GrannyEndMember in place of
// a length.
inline const granny_data_type_definition kSourceVertexType[] = {
    {GrannyReal32Member, 3, "Position", nullptr},    {GrannyReal32Member, 3, "Normal", nullptr},
    {GrannyUInt8Member, 2, "BoneIndices", nullptr},  {GrannyUInt8Member, 2, "Padding", nullptr},
    {GrannyReal32Member, 2, "BoneWeights", nullptr}, {GrannyReal32Member, 2, "TextureCoordinates0", nullptr},
    {GrannyEndMember, 0, nullptr, nullptr}};

// Extended data: a string, a real, a signed and an unsigned integer.
struct Extended {
    const char* label;
    float scale;
    int32_t count;
    uint32_t flags;
};
// The entry after GrannyEndMember has no field in Extended. Code that walks past the end marker
// would read it as a fifth member.
inline const granny_data_type_definition kExtendedType[] = {
    {GrannyStringMember, 0, "Label", nullptr}, {GrannyReal32Member, 0, "Scale", nullptr},
    {GrannyInt32Member, 0, "Count", nullptr},  {GrannyUInt32Member, 0, "Flags", nullptr},
    {GrannyEndMember, 0, nullptr, nullptr},    {GrannyReal32Member, 0, "AfterTheEnd", nullptr}};

inline void Identity(granny_transform* t) { GrannyMakeIdentity(t); }

// Starts from the identity and flags the position as the one part that differs from it.
inline void Translation(granny_transform* t, float x, float y, float z) {
    GrannyMakeIdentity(t);
    t->Flags = GrannyHasPosition;
    t->Position[0] = x;
    t->Position[1] = y;
    t->Position[2] = z;
}

// Fills each bone's inverse world matrix from its rest transforms.
inline void ComputeInverseWorld(granny_skeleton* s) {
    // Sixteen floats for each bone, so bone i's matrix starts at 16 * i.
    std::vector<float> world(16 * s->BoneCount);
    for (int32_t i = 0; i < s->BoneCount; i++) {
        float local[16];
        GrannyBuildCompositeTransform4x4(&s->Bones[i].LocalTransform, local);
        // The parent's world matrix must already be filled in, so a parent has to stand before its
        // children in Bones. A root, with ParentIndex -1, takes its local matrix as its world
        // matrix. In the sample the root moves by (1, 0, 0) and the child by (0, 2, 0), so the
        // child's world position is (1, 2, 0) and its inverse moves by (-1, -2, 0).
        if (s->Bones[i].ParentIndex >= 0)
            GrannyMatrixMultiply4x4(&world[16 * i], local, &world[16 * s->Bones[i].ParentIndex]);
        else
            memcpy(&world[16 * i], local, sizeof local);
        GrannyMatrixInvert4x4(s->Bones[i].InverseWorld4x4, &world[16 * i]);
    }
}

// Every record is a member, and the records point at each other inside the object, so the tree
// under info is valid just as long as the SampleFile lives. Tests may change a member after
// construction to make a damaged tree for the writer.
struct SampleFile {
    granny_art_tool_info art{};
    granny_file_info info{};
    granny_skeleton skeleton{};
    granny_bone bones[2]{};
    granny_light_info light{};
    granny_camera_info camera{};
    Extended boneExtended{"root bone", 1.5f, 3, 7};
    Extended modelExtended{"unit", 2.0f, -4, 9};
    Extended materialExtended{"shiny", 0.25f, 1, 0};
    SourceVertex vertices[3]{};
    granny_vertex_data vertexData{};
    uint16_t indices[3] = {0, 1, 2};
    granny_tri_material_group group{0, 0, 1};
    granny_tri_topology topology{};
    granny_material colorMaterial{}, material{};
    granny_material_map maps[1]{};
    granny_material_binding materialBinding{};
    granny_bone_binding boneBindings[2]{};
    // The 2 by 2 texture takes 8 bytes a row, so two rows need exactly these 16 bytes. The image
    // test lowers the count to 15 to get a refusal.
    uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    granny_texture_mip_level mip{8, 16, pixels};
    granny_texture_image textureImage{1, 0, &mip};
    granny_texture texture{};
    granny_mesh mesh{};
    granny_model_mesh_binding meshBinding{};
    granny_model model{};
    // Three knots share the nine floats of positions, three to a knot: (0, 0, 0), (10, 0, 0) and
    // (10, 10, 0). The knots must ascend and the float count must be a multiple of the knot count,
    // or the writer refuses the tree.
    float knots[3] = {0.0f, 0.5f, 1.0f};
    float positions[9] = {0, 0, 0, 10, 0, 0, 10, 10, 0};
    granny_transform_track track{};
    granny_track_group trackGroup{};
    granny_track_group* trackGroups[1] = {&trackGroup};
    granny_animation animation{};
    granny_texture* textureList[1] = {&texture};
    // The order matters to the image test, which expects the map of entry 0 to lead to entry 1.
    granny_material* materialList[2] = {&material, &colorMaterial};
    granny_skeleton* skeletonList[1] = {&skeleton};
    granny_mesh* meshList[1] = {&mesh};
    granny_model* modelList[1] = {&model};
    granny_animation* animationList[1] = {&animation};

    SampleFile() {
        art = {"builder", 1.0f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0};
        bones[0].Name = "root";
        bones[0].ParentIndex = -1;
        Translation(&bones[0].LocalTransform, 1, 0, 0);
        bones[0].LightInfo = &light;
        bones[0].CameraInfo = &camera;
        bones[0].ExtendedData = {kExtendedType, &boneExtended};
        bones[1].Name = "child";
        bones[1].ParentIndex = 0;
        Translation(&bones[1].LocalTransform, 0, 2, 0);
        light = {{0, 0, -1}, 0, {kExtendedType, &boneExtended}};
        camera = {{0, 0, -1}, {0, 1, 0}, {nullptr, nullptr}};
        skeleton = {"skeleton", 2, 0, bones};
        // Needs the bone count, the parents and the local transforms, so it comes after all of
        // them are set.
        ComputeInverseWorld(&skeleton);
        // The two weights of each vertex add up to one. The third vertex lists bone 1 first and
        // gives it the whole weight.
        vertices[0] = {{0, 0, 0}, {0, 0, 1}, {0, 1}, {0, 0}, {0.5f, 0.5f}, {0, 0}};
        vertices[1] = {{1, 0, 0}, {0, 0, 1}, {0, 1}, {0, 0}, {0.3333f, 0.6667f}, {1, 0}};
        vertices[2] = {{0, 1, 0}, {0, 0, 1}, {1, 0}, {0, 0}, {1.0f, 0.0f}, {0, 1}};
        vertexData = {kSourceVertexType, 3, 0, vertices};
        topology.GroupCount = 1;
        topology.Groups = &group;
        topology.Index16Count = 3;
        topology.Indices16 = indices;
        texture = {"textures\\skin.tga", 0, 2, 2, GrannyRawEncoding, 0, 1, &textureImage, {nullptr, nullptr}};
        // Holds the texture but no maps. The body material reaches the texture through its "color"
        // map, which points here.
        colorMaterial = {"skin", 0, 0, nullptr, &texture, {nullptr, nullptr}};
        maps[0] = {"color", &colorMaterial};
        material = {"body", 1, 0, maps, nullptr, {kExtendedType, &materialExtended}};
        materialBinding = {&material};
        // Bindings name their bones by string, so these must match the names given to bones[0] and
        // bones[1].
        boneBindings[0] = {"root"};
        boneBindings[1] = {"child"};
        mesh = {"body", &vertexData, &topology, 1, 2, &materialBinding, boneBindings, {nullptr, nullptr}};
        meshBinding = {&mesh};
        model.Name = "unit";
        model.Skeleton = &skeleton;
        Identity(&model.InitialPlacement);
        model.MeshBindingCount = 1;
        model.MeshBindings = &meshBinding;
        model.ExtendedData = {kExtendedType, &modelExtended};
        track.Name = "root";
        // Degree 1, three knots and nine control floats. The last knot, 1.0, is also the duration
        // of the animation.
        track.PositionCurve = {1, 3, knots, 9, 0, positions};
        trackGroup.Name = "unit";
        trackGroup.TransformTrackCount = 1;
        trackGroup.TransformTracks = &track;
        Identity(&trackGroup.InitialPlacement);
        animation = {"walk", 1.0f, 0.5f, 1, 0, trackGroups};
        info.ArtToolInfo = &art;
        info.FromFileName = "unit.gr2";
        info.TextureCount = 1;
        info.Textures = textureList;
        info.MaterialCount = 2;
        info.Materials = materialList;
        info.SkeletonCount = 1;
        info.Skeletons = skeletonList;
        info.MeshCount = 1;
        info.Meshes = meshList;
        info.ModelCount = 1;
        info.Models = modelList;
        info.AnimationCount = 1;
        info.Animations = animationList;
    }
    // A copy's pointers would still lead into the object it was copied from.
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    // Writes the members as they stand at the call, so changes made after construction show up in
    // the bytes.
    std::vector<uint8_t> Image(uint32_t flags = 0) const {
        std::vector<uint8_t> image;
        GrannyWriteFileImage(&info, flags, image);
        return image;
    }
};

// An 8-aligned copy of image bytes, as a file read into the heap would be.
struct AlignedImage {
    // Words rather than bytes give the alignment. The length is rounded up while size keeps the
    // true byte count: 20 bytes take three words, and size stays 20.
    std::vector<uint64_t> words;
    uint64_t size = 0;
    explicit AlignedImage(const std::vector<uint8_t>& bytes) : words((bytes.size() + 7) / 8), size(bytes.size()) {
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) memcpy(words.data(), bytes.data(), bytes.size());
    }
    void* data() { return words.data(); }
};

// Sets the header's checksum to match the bytes after the header.
inline void FixChecksum(std::vector<uint8_t>& image) {
    // An image cut down to less than a header has nothing to sum and may have no room for the
    // field, so it stays as it is.
    if (image.size() < GrannyImageHeaderSize) return;
    uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), image.data() + GrannyImageHeaderSize,
                                               static_cast<uInt>(image.size() - GrannyImageHeaderSize)));
    // The field is in the header, outside the summed bytes, so storing it does not change the sum.
    memcpy(image.data() + 44, &crc, 4);
}

}  // namespace grannytest
