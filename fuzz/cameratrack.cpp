// Camera track files from outside: whatever the bytes, the reader keeps at
// most five points, every one finite, z always 0, and the point count is 4
// when a point line was taken and 0 otherwise.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "game/ui/c3cam.h"
#include "shared/core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        error_Init(nullptr, nullptr, "/dev/null", 0, "fuzz");
        return true;
    }();
    (void)quiet;
    if (size > 1 << 20) return 0;
    CameraTrack track = {};
    int accepted = c3_ReadCameraTrackBuffer(&track, (const char*)data, size, "fuzz.dat");
    if (track.pointCount != (accepted ? C3_TRACK_CURVE_POINTS : 0)) __builtin_trap();
    if (track.curve) __builtin_trap();
    for (const auto& p : track.points) {
        for (float v : p)
            if (!std::isfinite(v)) __builtin_trap();
        if (p[2] != 0.0f) __builtin_trap();
    }
    return 0;
}
