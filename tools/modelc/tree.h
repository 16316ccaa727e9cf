// The model tool's tree: records of the runtime's file-info tree kept at
// fixed addresses (deques never move what they hold) until the writer has
// laid them out, and the dump of any tree as text.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/granny/granny.h"

namespace modelc {

// The skinned vertex every model file of the tool holds, and its layout.
struct Vertex {
    float position[3];
    float normal[3];
    uint8_t weights[4];
    uint8_t bones[4];
    float uv[2];
};
inline const granny_data_type_definition kVertexType[] = {{GrannyReal32Member, 3, "Position", nullptr},
                                                          {GrannyReal32Member, 3, "Normal", nullptr},
                                                          {GrannyNormalUInt8Member, 4, "BoneWeights", nullptr},
                                                          {GrannyUInt8Member, 4, "BoneIndices", nullptr},
                                                          {GrannyReal32Member, 2, "TextureCoordinates0", nullptr},
                                                          {GrannyEndMember, 0, nullptr, nullptr}};

struct Tree {
    std::deque<std::string> strings;
    std::deque<std::vector<uint8_t>> blobs;
    std::deque<std::vector<granny_data_type_definition>> types;
    std::deque<granny_art_tool_info> arts;
    std::deque<granny_texture> textures;
    std::deque<granny_texture_image> images;
    std::deque<std::vector<granny_texture_mip_level>> mipLists;
    std::deque<granny_material> materials;
    std::deque<granny_material_map> maps;
    std::deque<granny_camera_info> cameras;
    std::deque<std::vector<granny_bone>> boneLists;
    std::deque<granny_skeleton> skeletons;
    std::deque<granny_vertex_data> vertexData;
    std::deque<std::vector<granny_tri_material_group>> groupLists;
    std::deque<granny_tri_topology> topologies;
    std::deque<std::vector<granny_material_binding>> materialBindings;
    std::deque<std::vector<granny_bone_binding>> boneBindings;
    std::deque<granny_mesh> meshes;
    std::deque<std::vector<granny_model_mesh_binding>> meshBindings;
    std::deque<granny_model> models;
    std::deque<std::vector<float>> floats;
    std::deque<std::vector<granny_transform_track>> trackLists;
    std::deque<granny_track_group> groups;
    std::deque<std::vector<granny_track_group*>> groupPointers;
    std::deque<granny_animation> animations;
    std::vector<granny_texture*> textureList;
    std::vector<granny_material*> materialList;
    std::vector<granny_skeleton*> skeletonList;
    std::vector<granny_mesh*> meshList;
    std::vector<granny_model*> modelList;
    std::vector<granny_animation*> animationList;
    granny_file_info info{};

    const char* Text(const std::string& s) { return strings.emplace_back(s).c_str(); }
    float* Floats(const std::vector<float>& v) { return floats.emplace_back(v).data(); }
    // Points the root at the lists; call once everything is added.
    granny_file_info* Finish(const char* fromFileName);
};

// One typed value of extended data.
struct ExtValue {
    std::string name;
    int32_t kind;  // GrannyReal32Member, GrannyInt32Member or GrannyStringMember
    float real;
    int32_t integer;
    std::string text;
};
// The variant of a list of values (none: an empty variant).
granny_variant MakeExtended(Tree& tree, const std::vector<ExtValue>& values);

// Fills each bone's inverse world matrix from its rest transforms.
void ComputeInverseWorld(granny_skeleton* skeleton);

// The dump: one record a line, floats with nine significant digits.
std::string DumpTree(const granny_file_info* info, const std::string& fileName, size_t bytes, bool engineBasis);

// Writes bytes to a temporary file beside the path and renames it over the
// path once all of it is written; false with the reason.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why);
bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);

}  // namespace modelc
