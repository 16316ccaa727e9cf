// The sound library's mixing core (see mssmix.h).
#include "platform/miles/mssmix.h"

#include <cmath>

int mss_MixVoice(float* acc, int count, const int16_t* src, size_t frames, int channels, uint64_t* pos, uint64_t step,
                 float left, float right) {
    if (!frames || count <= 0) return 0;
    uint64_t p = *pos;
    int i = 0;
    const uint64_t end = (uint64_t)frames << 32;
    if (step == (uint64_t)1 << 32 && (p & 0xffffffffu) == 0) {
        // The output rate: whole frames, nothing to interpolate.
        size_t at = (size_t)(p >> 32);
        size_t n = frames > at ? frames - at : 0;
        if (n > (size_t)count) n = (size_t)count;
        if (channels == 2) {
            const int16_t* s = src + at * 2;
            for (size_t k = 0; k < n; k++) {
                acc[2 * k] += s[2 * k] * left;
                acc[2 * k + 1] += s[2 * k + 1] * right;
            }
        } else {
            const int16_t* s = src + at;
            for (size_t k = 0; k < n; k++) {
                acc[2 * k] += s[k] * left;
                acc[2 * k + 1] += s[k] * right;
            }
        }
        *pos = p + ((uint64_t)n << 32);
        return (int)n;
    }
    const float scale = 1.0f / 4294967296.0f;
    for (; i < count && p < end; i++) {
        size_t a = (size_t)(p >> 32);
        size_t b = a + 1 < frames ? a + 1 : a;
        float f = (float)(p & 0xffffffffu) * scale;
        if (channels == 2) {
            float l0 = src[2 * a], l1 = src[2 * b], r0 = src[2 * a + 1], r1 = src[2 * b + 1];
            acc[2 * i] += (l0 + (l1 - l0) * f) * left;
            acc[2 * i + 1] += (r0 + (r1 - r0) * f) * right;
        } else {
            float v0 = src[a], v1 = src[b];
            float v = v0 + (v1 - v0) * f;
            acc[2 * i] += v * left;
            acc[2 * i + 1] += v * right;
        }
        p += step;
    }
    *pos = p;
    return i;
}

void mss_Clip(const float* acc, int16_t* out, int count) {
    for (int i = 0; i < 2 * count; i++) {
        float v = acc[i];
        if (v > 32767.0f) v = 32767.0f;
        if (v < -32768.0f) v = -32768.0f;
        out[i] = (int16_t)lrintf(v);
    }
}
