// The model runtime's costs beside the plain loops they stand for: posing 200
// instances of a 24-bone skeleton (sampling every bone's curves and building
// world matrices) beside a loop that interpolates the same keys linearly and
// multiplies the matrices; and reading a 1 MB image (check, copy, rebase)
// beside a plain copy of its bytes and the CRC-32 the read must compute.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/granny/granny.h"
#include "platform/granny/granny_internal.h"
#include "platform/granny_fixture.h"

namespace {

// Rig builds one skeleton and its key arrays in memory, and both posing benchmarks draw on those
// same keys: one through animation controls bound to model instances, the other by indexing the
// arrays directly. Each advances its clock by 0.02 per iteration and reports instances per second.
// The image benchmarks build their input once before timing, then read, copy or checksum the same
// bytes and report bytes per second, so their rates can be set side by side.
constexpr int kBones = 24;
constexpr int kInstances = 200;
constexpr int kKeys = 31;

// A chain of 24 bones and an animation moving and turning every one of them.
struct Rig {
    // The runtime structs below hold raw pointers into these vectors and to the group member
    // itself, so a Rig must be used where it was built: a copy would still point at the first
    // one's data.
    std::vector<granny_bone> bones;
    std::vector<std::string> names;
    granny_skeleton skeleton{};
    granny_model model{};
    std::vector<float> knots;
    std::vector<std::vector<float>> positions, orientations;
    std::vector<granny_transform_track> tracks;
    granny_track_group group{};
    granny_track_group* groups[1] = {&group};
    granny_animation animation{};

    // The per-bone vectors get their final size before any pointer into them is taken. If names
    // grew later, its strings could move and the Name pointers would dangle.
    Rig() : bones(kBones), names(kBones), positions(kBones), orientations(kBones), tracks(kBones) {
        // The 31 keys run from 0 to 30 / 30 = 1, which covers the animation's length of 1.0
        // exactly.
        for (int k = 0; k < kKeys; k++) knots.push_back(k / 30.0f);
        for (int b = 0; b < kBones; b++) {
            names[b] = "bone" + std::to_string(b);
            bones[b].Name = names[b].c_str();
            // Bone 0 gets parent -1 and is the root. Parents come before their children, an order
            // the plain loop relies on.
            bones[b].ParentIndex = b - 1;
            grannytest::Translation(&bones[b].LocalTransform, 0, 1, 0);
            for (int k = 0; k < kKeys; k++) {
                float a = 0.05f * k + 0.1f * b;
                float p[3] = {std::sin(a), 1.0f, std::cos(a)};
                // A turn by a about z, written with the half angle. For k = 10 and b = 5, a = 0.5
                // + 0.5 = 1 and q is about (0, 0, 0.479, 0.878), already of unit length.
                float q[4] = {0, 0, std::sin(a / 2), std::cos(a / 2)};
                positions[b].insert(positions[b].end(), p, p + 3);
                orientations[b].insert(orientations[b].end(), q, q + 4);
            }
            tracks[b].Name = bones[b].Name;
            // Both curves share one knot array. The control counts are in floats, not keys: 3 * 31
            // = 93 here and 4 * 31 = 124 for the orientations.
            tracks[b].PositionCurve = {1, kKeys, knots.data(), 3 * kKeys, 0, positions[b].data()};
            tracks[b].OrientationCurve = {1, kKeys, knots.data(), 4 * kKeys, 0, orientations[b].data()};
        }
        skeleton = {"chain", kBones, 0, bones.data()};
        // Works from the bones' local transforms and parents, so it has to follow the loop that
        // sets them.
        grannytest::ComputeInverseWorld(&skeleton);
        model.Name = "chain";
        model.Skeleton = &skeleton;
        GrannyMakeIdentity(&model.InitialPlacement);
        group.Name = "chain";
        group.TransformTrackCount = kBones;
        group.TransformTracks = tracks.data();
        animation = {"wave", 1.0f, 1 / 30.0f, 1, 0, groups};
    }
};

void BM_PoseInstances(benchmark::State& state) {
    Rig rig;
    std::vector<granny_model_instance*> instances;
    std::vector<granny_world_pose*> poses;
    // One local pose serves as scratch for all instances, since they are sampled one after
    // another; the world poses are kept per instance.
    granny_local_pose* local = GrannyNewLocalPose(kBones);
    for (int i = 0; i < kInstances; i++) {
        granny_model_instance* instance = GrannyInstantiateModel(&rig.model);
        // Starting 0.01 * i earlier puts instance i that far ahead: at clock 0.02, instance 5 is
        // at 0.07. The plain loop adds the same offset.
        granny_controlled_animation_builder* b = GrannyBeginControlledAnimation(-0.01f * i, &rig.animation);
        GrannySetTrackGroupTarget(b, 0, instance);
        granny_control* c = GrannyEndControlledAnimation(b);
        // A count of 0 means looping without end, so the clock may run past 1.0; the plain loop
        // wraps with fmod instead.
        GrannySetControlLoopCount(c, 0);
        instances.push_back(instance);
        poses.push_back(GrannyNewWorldPose(kBones));
    }
    float clock = 0;
    for (auto _ : state) {
        clock += 0.02f;
        for (int i = 0; i < kInstances; i++) {
            GrannySetModelClock(instances[i], clock);
            GrannySampleModelAnimationsAccelerated(instances[i], kBones, nullptr, local, poses[i]);
        }
        benchmark::DoNotOptimize(GrannyGetWorldPose4x4(poses.back(), kBones - 1)[12]);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    // The instances were made from rig.model, so they are freed while rig is still alive.
    for (int i = 0; i < kInstances; i++) {
        GrannyFreeWorldPose(poses[i]);
        GrannyFreeModelInstance(instances[i]);
    }
    GrannyFreeLocalPose(local);
}
BENCHMARK(BM_PoseInstances)->Unit(benchmark::kMicrosecond);

// The same keys interpolated linearly and the same matrices multiplied, by hand.
void BM_PosePlainLoop(benchmark::State& state) {
    Rig rig;
    // Holds 16 floats per bone, with an instance's 24 matrices side by side, so instance i starts
    // at i * 384.
    std::vector<float> world(static_cast<size_t>(kInstances) * kBones * 16);
    float clock = 0;
    for (auto _ : state) {
        clock += 0.02f;
        for (int i = 0; i < kInstances; i++) {
            float t = std::fmod(clock + 0.01f * i, 1.0f);
            // The clamp keeps k at 29 or below, so that key k + 1 exists. For t = 0.55, t * 30 =
            // 16.5 gives k = 16, and f comes out at about 0.5.
            int k = std::min(kKeys - 2, static_cast<int>(t * 30.0f));
            float f = (t - rig.knots[k]) / (rig.knots[k + 1] - rig.knots[k]);
            float* w = &world[static_cast<size_t>(i) * kBones * 16];
            for (int b = 0; b < kBones; b++) {
                const float* p0 = &rig.positions[b][3 * k];
                const float* q0 = &rig.orientations[b][4 * k];
                float p[3], q[4], len = 0;
                for (int e = 0; e < 3; e++) p[e] = p0[e] + f * (p0[3 + e] - p0[e]);
                // Blending the components shortens the quaternion slightly, hence the rescaling
                // below. Neighbouring keys differ by only 0.025 in half angle, so the length stays
                // close to 1 and the division cannot meet zero.
                for (int e = 0; e < 4; e++) {
                    q[e] = q0[e] + f * (q0[4 + e] - q0[e]);
                    len += q[e] * q[e];
                }
                len = 1.0f / std::sqrt(len);
                for (float& e : q) e *= len;
                float x = q[0], y = q[1], z = q[2], s = q[3];
                // Laid out for row vectors: the rotation's rows come first and the translation
                // sits in elements 12 to 14. The product below depends on this layout.
                float m[16] = {1 - 2 * (y * y + z * z),
                               2 * (x * y + z * s),
                               2 * (x * z - y * s),
                               0,
                               2 * (x * y - z * s),
                               1 - 2 * (x * x + z * z),
                               2 * (y * z + x * s),
                               0,
                               2 * (x * z + y * s),
                               2 * (y * z - x * s),
                               1 - 2 * (x * x + y * y),
                               0,
                               p[0],
                               p[1],
                               p[2],
                               1};
                float* out = w + 16 * b;
                // The root has no parent, so its local matrix is already its world matrix.
                if (b == 0) {
                    memcpy(out, m, sizeof m);
                    continue;
                }
                // The parent is always the matrix just written, because bone b hangs from bone b -
                // 1. Local times parent is the order that row vectors need.
                const float* parent = out - 16;
                for (int r = 0; r < 4; r++)
                    for (int c = 0; c < 4; c++)
                        out[r * 4 + c] = m[r * 4] * parent[c] + m[r * 4 + 1] * parent[4 + c] +
                                         m[r * 4 + 2] * parent[8 + c] + m[r * 4 + 3] * parent[12 + c];
            }
        }
        benchmark::DoNotOptimize(world.back());
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PosePlainLoop)->Unit(benchmark::kMicrosecond);

// About a megabyte: one mesh of 24,000 vertices in the fixture's file.
std::vector<uint8_t> MegabyteImage() {
    grannytest::SampleFile s;
    // The vertices are copies of the fixture's first one. They must outlive the call to Image(),
    // which reads them through the pointer set below.
    std::vector<grannytest::SourceVertex> vertices(24000, s.vertices[0]);
    s.vertexData.Vertices = vertices.data();
    s.vertexData.VertexCount = static_cast<int32_t>(vertices.size());
    return s.Image();
}

void BM_ReadImage(benchmark::State& state) {
    std::vector<uint8_t> image = MegabyteImage();
    for (auto _ : state) {
        // The same source bytes serve each iteration, so the read must leave them unchanged.
        granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), image.data());
        benchmark::DoNotOptimize(file);
        // Freeing is part of the timed work, as it is in the plain copy, and keeps files from
        // piling up across iterations.
        GrannyFreeFile(file);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ReadImage)->Unit(benchmark::kMicrosecond);

void BM_CopyImageBytes(benchmark::State& state) {
    std::vector<uint8_t> image = MegabyteImage();
    for (auto _ : state) {
        uint8_t* copy = static_cast<uint8_t*>(malloc(image.size()));
        memcpy(copy, image.data(), image.size());
        // Without this use of the pointer, the compiler could drop the allocation and the copy
        // altogether.
        benchmark::DoNotOptimize(copy);
        free(copy);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_CopyImageBytes)->Unit(benchmark::kMicrosecond);

// The checksum every read computes over the image: the floor of a read. zlib's
// own routine beside the runtime's, which gives the same value.
void BM_ChecksumImageZlib(benchmark::State& state) {
    std::vector<uint8_t> image = MegabyteImage();
    for (auto _ : state) {
        // The inner call with Z_NULL returns zlib's starting value, which is 0, the same seed the
        // runtime's routine is given below.
        uLong crc = crc32(crc32(0L, Z_NULL, 0), image.data(), static_cast<uInt>(image.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ChecksumImageZlib)->Unit(benchmark::kMicrosecond);

void BM_ChecksumImage(benchmark::State& state) {
    std::vector<uint8_t> image = MegabyteImage();
    for (auto _ : state) benchmark::DoNotOptimize(granny_Crc32(0, image.data(), image.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ChecksumImage)->Unit(benchmark::kMicrosecond);

}  // namespace
