// Fuzz target: the model runtime's image reader, by copy and in place, over
// arbitrary bytes held in a buffer of exactly their length. An image it
// accepts is walked as the engine would walk it.
#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "platform/granny/granny.h"

namespace {

// Takes an accepted image through instancing, animation, vertex copying and texture decoding.
// Results are not compared with anything, so only a crash or a sanitizer report marks a failure.
void Walk(const granny_file_info* info) {
    // Being volatile, this keeps the matrix read below from being optimised away.
    volatile float sink = 0;
    for (int32_t m = 0; m < info->ModelCount; m++) {
        const granny_model* model = info->Models[m];
        // Both poses are sized from the skeleton's bone count, so a model without one is passed
        // over before anything is allocated.
        if (!model || !model->Skeleton) continue;
        granny_model_instance* instance = GrannyInstantiateModel(model);
        int32_t bones = model->Skeleton->BoneCount;
        granny_local_pose* local = GrannyNewLocalPose(bones);
        granny_world_pose* world = GrannyNewWorldPose(bones);
        for (int32_t a = 0; a < info->AnimationCount; a++) {
            const granny_animation* anim = info->Animations[a];
            int32_t group = -1;
            // The lookup by model name fills group and comes before the builder is begun, so
            // skipping here leaves no builder open.
            if (!anim || !GrannyFindTrackGroupForModel(anim, model->Name, &group)) continue;
            granny_controlled_animation_builder* b = GrannyBeginControlledAnimation(0, anim);
            GrannySetTrackGroupTarget(b, group, instance);
            GrannyEndControlledAnimation(b);
        }
        GrannySetModelClock(instance, 0.3f);
        GrannySampleModelAnimationsAccelerated(instance, bones, nullptr, local, world);
        // The last bone's matrix lies at the far end of the pose; with no bones the index would be
        // -1.
        if (bones > 0) sink = sink + GrannyGetWorldPose4x4(world, bones - 1)[12];
        for (int32_t i = 0; i < model->MeshBindingCount; i++) {
            const granny_mesh* mesh = model->MeshBindings[i].Mesh;
            if (!mesh) continue;
            // 56 is the size of one vertex in the layout below: 12 + 2 + 2 + 40 bytes. The extra
            // 56 keep the buffer non-empty for a mesh without vertices.
            std::vector<uint8_t> vertices(static_cast<size_t>(GrannyGetMeshVertexCount(mesh)) * 56 + 56);
            static const granny_data_type_definition engine[] = {{GrannyReal32Member, 3, "Position", nullptr},
                                                                 {GrannyNormalUInt8Member, 2, "BoneWeights", nullptr},
                                                                 {GrannyUInt8Member, 2, "BoneIndices", nullptr},
                                                                 {GrannyReal32Member, 10, "Rest", nullptr},
                                                                 {GrannyEndMember, 0, nullptr, nullptr}};
            GrannyCopyMeshVertices(mesh, engine, vertices.data());
            GrannyOneNormalizeWeights(GrannyGetMeshVertexCount(mesh), engine, vertices.data());
            granny_mesh_binding* binding = GrannyNewMeshBinding(mesh, model->Skeleton, model->Skeleton);
            GrannyFreeMeshBinding(binding);
        }
        GrannyFreeWorldPose(world);
        GrannyFreeLocalPose(local);
        GrannyFreeModelInstance(instance);
    }
    for (int32_t t = 0; t < info->TextureCount; t++) {
        const granny_texture* tex = info->Textures[t];
        // At the limit a picture takes 256 * 256 * 4 = 262144 bytes, which bounds the memory and
        // time spent on each texture.
        if (!tex || tex->Width > 256 || tex->Height > 256) continue;
        std::vector<uint8_t> pixels(static_cast<size_t>(tex->Width) * tex->Height * 4 + 4);
        GrannyCopyTextureImage(tex, 0, 0, GrannyBGRA8888, tex->Width, tex->Height, tex->Width * 4, pixels.data());
    }
}

// Loads the same bytes both ways, each from its own copy. The file is freed while exact still
// exists, and the in-place image lives in aligned, so it has no file to free.
void Read(const uint8_t* data, size_t size) {
    std::vector<uint8_t> exact(data, data + size);
    granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(exact.size()), exact.data());
    if (file) {
        Walk(GrannyGetFileInfo(file));
        GrannyFreeFile(file);
    }
    // In place: an 8-aligned copy, as an archive's memory holds it.
    std::vector<uint64_t> aligned((size + 7) / 8 + 1);
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (size) memcpy(aligned.data(), data, size);
    // The buffer's own address is the base, so the rebased pointers lead into aligned; the image
    // is walked only if this succeeds.
    if (GrannyRebasePointers(GrannyFileInfoType, aligned.data(), size, reinterpret_cast<intptr_t>(aligned.data()),
                             true))
        Walk(GrannyGetImageFileInfo(aligned.data(), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 16 MiB limit also keeps the size within the int32_t that Read casts it to.
    if (size > (1u << 24)) return 0;
    Read(data, size);
    // The same bytes with a checksum that matches, so that the checks behind
    // the checksum see the damage too.
    if (size >= GrannyImageHeaderSize) {
        // The input is const, so the checksum is patched into a copy. The size check above keeps
        // the subtraction below from wrapping around.
        std::vector<uint8_t> fixed(data, data + size);
        uint32_t crc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), fixed.data() + GrannyImageHeaderSize,
                                                   static_cast<uInt>(size - GrannyImageHeaderSize)));
        memcpy(fixed.data() + 44, &crc, 4);
        Read(fixed.data(), size);
    }
    return 0;
}
