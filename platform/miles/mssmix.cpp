// The sound library's mixing core (see mssmix.h).
#include "platform/miles/mssmix.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// Eight 16-bit values widened to two groups of four floats.
inline void Widen(__m128i v, __m128* lo, __m128* hi) {
    *lo = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    *hi = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
}
#endif

// acc[2k], acc[2k + 1] += s[2k] x left, s[2k + 1] x right for n frames. Each
// value is one product and one sum, in the order the plain loop takes:
// the same bits four values at a time.
void AddStereo(float* acc, const int16_t* s, size_t n, float left, float right) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    for (; k + 4 <= n; k += 4) {
        __m128i v = _mm_loadu_si128((const __m128i*)(s + 2 * k));
        __m128 lo, hi;
        Widen(v, &lo, &hi);
        float* a = acc + 2 * k;
        _mm_storeu_ps(a, _mm_add_ps(_mm_loadu_ps(a), _mm_mul_ps(lo, gains)));
        _mm_storeu_ps(a + 4, _mm_add_ps(_mm_loadu_ps(a + 4), _mm_mul_ps(hi, gains)));
    }
#endif
    for (; k < n; k++) {
        acc[2 * k] += s[2 * k] * left;
        acc[2 * k + 1] += s[2 * k + 1] * right;
    }
}

void AddMono(float* acc, const int16_t* s, size_t n, float left, float right) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    for (; k + 8 <= n; k += 8) {
        __m128i v = _mm_loadu_si128((const __m128i*)(s + k));
        __m128i lo16 = _mm_unpacklo_epi16(v, v), hi16 = _mm_unpackhi_epi16(v, v);  // each value twice
        float* a = acc + 2 * k;
        __m128 f[4];
        Widen(lo16, &f[0], &f[1]);
        Widen(hi16, &f[2], &f[3]);
        for (int j = 0; j < 4; j++)
            _mm_storeu_ps(a + 4 * j, _mm_add_ps(_mm_loadu_ps(a + 4 * j), _mm_mul_ps(f[j], gains)));
    }
#endif
    for (; k < n; k++) {
        acc[2 * k] += s[k] * left;
        acc[2 * k + 1] += s[k] * right;
    }
}

}  // namespace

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
        if (channels == 2)
            AddStereo(acc, src + at * 2, n, left, right);
        else
            AddMono(acc, src + at, n, left, right);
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
    int i = 0;
#if defined(__SSE2__)
    // Held to the 16-bit range, then rounded to the nearest (halves to even,
    // as lrintf does in the default rounding mode).
    const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
    for (; i + 8 <= 2 * count; i += 8) {
        __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i), bottom), top);
        __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(acc + i + 4), bottom), top);
        _mm_storeu_si128((__m128i*)(out + i), _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
    }
#endif
    for (; i < 2 * count; i++) {
        float v = acc[i];
        if (v > 32767.0f) v = 32767.0f;
        if (v < -32768.0f) v = -32768.0f;
        out[i] = (int16_t)lrintf(v);
    }
}
