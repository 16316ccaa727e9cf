// Writes the particle pictures of the demo data set: 64 x 64 A8R8G8B8 DDS
// files with their mip chains, white (the particles' colours tint them)
// with the shape in the alpha channel.
//
//   particlepics <folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/render/dxutil.h"

namespace {

// Both width and height; a power of two, so the mip chain halves evenly down to 1 x 1.
constexpr int kSide = 64;

typedef float (*Shape)(float x, float y);  // x, y in -1..1; alpha 0..1

float Clamp(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
float Radius(float x, float y) { return sqrtf(x * x + y * y); }

// The sine has five whole waves round the circle, so it meets itself without a seam and moves the
// outline between radius 0.87 and 1.03. Alpha peaks at 0.9.
float Puff(float x, float y) {
    float r = Radius(x, y);
    float wobble = 0.08f * sinf(5.0f * atan2f(y, x));
    return Clamp(1.0f - (r + wobble) / 0.95f) * 0.9f;
}
// Two thin arms, each reaching 1/8 to either side and tapering to its ends, plus a core of radius
// 1/3. Where they add up past 1 the outer Clamp flattens them.
float Spark(float x, float y) {
    float cross =
        Clamp(1.0f - fabsf(x) * 8.0f) * Clamp(1.0f - fabsf(y)) + Clamp(1.0f - fabsf(y) * 8.0f) * Clamp(1.0f - fabsf(x));
    return Clamp(cross + Clamp(1.0f - Radius(x, y) * 3.0f));
}
// Full at radius 0.75 and gone 1/8 to either side, at 0.625 and 0.875, so the ring stays clear of
// the picture's edge.
float Ring(float x, float y) { return Clamp(1.0f - fabsf(Radius(x, y) - 0.75f) * 8.0f); }
float Glow(float x, float y) {
    float r = Clamp(1.0f - Radius(x, y));
    return r * r;
}
float Smoke(float x, float y) {
    float n = 0.15f * sinf(7.0f * x + 3.0f * y) * sinf(5.0f * y - 2.0f * x);
    return Clamp(1.0f - Radius(x, y) + n) * 0.7f;
}
float Leaf(float x, float y) {
    // An ellipse along the diagonal with a vein.
    float u = (x + y) * 0.7071f, v = (x - y) * 0.7071f;
    // The factor 4 makes the body solid until close to the outline and leaves just a narrow soft
    // rim.
    float body = Clamp((1.0f - (u * u / 0.8f + v * v / 0.12f)) * 4.0f);
    return fabsf(v) < 0.03f && fabsf(u) < 0.8f ? body * 0.6f : body;
}
float Default(float x, float y) { return Clamp(1.0f - Radius(x, y)); }

struct Picture {
    const char* name;
    Shape shape;
};

const Picture kPictures[] = {
    {"puff", Puff},
    {"spark", Spark},
    {"ring", Ring},
    {"glow", Glow},
    {"smoke", Smoke},
    {"leaf", Leaf},
    {"defaultparticle", Default},
};

int Write(const std::string& folder, const Picture& p) {
    std::vector<uint32_t> argb((size_t)kSide * kSide);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            // Samples pixel centres, which keeps the picture symmetric: column 0 gives -0.984 and
            // column 63 gives 0.984.
            float fx = (x + 0.5f) / kSide * 2.0f - 1.0f, fy = (y + 0.5f) / kSide * 2.0f - 1.0f;
            uint32_t a = (uint32_t)lrintf(Clamp(p.shape(fx, fy)) * 255.0f);
            // Clear pixels are white too, so filtering at the shape's edge brings in no dark
            // fringe.
            argb[(size_t)y * kSide + x] = a << 24 | 0x00FFFFFFu;
        }
    std::vector<uint8_t> file(dxutil_GetDDSFileSize(kSide, kSide));
    if (file.empty() || !dxutil_WriteDDS(argb.data(), kSide, kSide, file.data(), file.size())) return 1;
    std::string path = folder + "/" + p.name + ".dds";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 1;
    bool written = fwrite(file.data(), 1, file.size(), f) == file.size();
    // The file is closed even after a short write, and a failed close counts, since buffered bytes
    // may only reach the disk then.
    if (fclose(f) != 0 || !written) return 1;
    return 0;
}

}  // namespace

namespace {
constexpr char kUsage[] = "usage: particlepics <folder>\n";
}  // namespace

int main(int argc, char** argv) {
    const char* folder = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (arg.rfind("--", 0) == 0) {
            fprintf(stderr, "particlepics: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (folder) {
            fprintf(stderr, "particlepics: one folder only\n%s", kUsage);
            return 2;
        }
        folder = argv[i];
    }
    if (!folder) {
        fputs(kUsage, stderr);
        return 2;
    }
    // Stops at the first failure; pictures already written stay in the folder.
    for (const Picture& p : kPictures)
        if (Write(folder, p)) {
            fprintf(stderr, "particlepics: cannot write %s.dds\n", p.name);
            return 1;
        }
    return 0;
}
