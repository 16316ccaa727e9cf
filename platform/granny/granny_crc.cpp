// The image's CRC-32 (zlib's: reflected polynomial 0xEDB88320, inverted before
// and after), computed by folding 64 bytes a step with carry-less multiplies
// where the processor has them. A read checks every byte of the image, and
// zlib's table-driven routine made the checksum seven times the cost of
// copying the bytes; the fold runs near the speed of memory (512 bits at a
// time where the processor has the wide form). The value is zlib's in every
// case: the short tail and processors without the instructions go through
// zlib itself.
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "platform/granny/granny_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

uint32_t ZlibCrc(uint32_t crc, const uint8_t* p, uint64_t length) {
    uLong value = crc;
    while (length) {
        uInt piece = static_cast<uInt>(length < (1u << 30) ? length : (1u << 30));
        value = crc32(value, p, piece);
        p += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(value);
}

#if defined(__x86_64__)
// The folding constants for this polynomial in the reflected domain, each
// pair x^(d+32) and x^(d-32) mod P (shifted left one bit) for a fold over d
// bits: 2048 for the four 512-bit lanes, 512 for four 128-bit lanes or from
// one 512-bit lane to the next, 384, 256 and 128 for the four parts of one
// 512-bit lane; then x^64 mod P for 64 to 32 bits, P itself and
// floor(x^64 / P) for the Barrett reduction.
alignas(16) const uint64_t kFold2048[2] = {0x011542778aull, 0x01322d1430ull};
alignas(16) const uint64_t kFold512[2] = {0x0154442bd4ull, 0x01c6e41596ull};
alignas(16) const uint64_t kFold384[2] = {0x003db1ecdcull, 0x0174359406ull};
alignas(16) const uint64_t kFold256[2] = {0x00f1da05aaull, 0x015a546366ull};
alignas(16) const uint64_t kFold128[2] = {0x01751997d0ull, 0x00ccaa009eull};
alignas(16) const uint64_t kFold64[2] = {0x0163cd6124ull, 0};
alignas(16) const uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};

#define GRANNY_CLMUL __attribute__((target("pclmul,sse4.1")))
#define GRANNY_CLMUL512 __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

GRANNY_CLMUL inline __m128i Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
GRANNY_CLMUL inline __m128i Constants(const uint64_t* k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(k)); }

// x carried d bits forward (k holds d's constants) onto next.
GRANNY_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// One 128-bit remainder x, the 16-byte blocks left, then down to 32 bits.
GRANNY_CLMUL uint32_t Finish(__m128i x, const uint8_t* p, uint64_t length) {
    __m128i k = Constants(kFold128);
    for (; length >= 16; p += 16, length -= 16) x = Fold(x, k, Load128(p));
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i t = _mm_clmulepi64_si128(x, k, 0x10);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), t);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    t = _mm_srli_si128(x, 4);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k, 0x00), t);
    k = Constants(kBarrett);
    t = _mm_and_si128(x, low32);
    t = _mm_clmulepi64_si128(t, k, 0x10);
    t = _mm_and_si128(t, low32);
    t = _mm_clmulepi64_si128(t, k, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x, 1));
}

// The uninverted CRC state over length bytes, a multiple of 16 and at least
// 64: four 128-bit lanes folded 64 bytes a step.
GRANNY_CLMUL uint32_t FoldCrc(uint32_t state, const uint8_t* p, uint64_t length) {
    __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = Load128(p + 16), x3 = Load128(p + 32), x4 = Load128(p + 48);
    p += 64;
    length -= 64;
    __m128i k = Constants(kFold512);
    for (; length >= 64; p += 64, length -= 64) {
        x1 = Fold(x1, k, Load128(p));
        x2 = Fold(x2, k, Load128(p + 16));
        x3 = Fold(x3, k, Load128(p + 32));
        x4 = Fold(x4, k, Load128(p + 48));
    }
    k = Constants(kFold128);
    x1 = Fold(Fold(Fold(x1, k, x2), k, x3), k, x4);
    return Finish(x1, p, length);
}

// (The broadcast and extract intrinsics start from undefined registers, which
// this compiler reports as uninitialised; sets and stores do not.)
GRANNY_CLMUL512 inline __m512i Broadcast(const uint64_t* k) {
    return _mm512_set_epi64(static_cast<int64_t>(k[1]), static_cast<int64_t>(k[0]), static_cast<int64_t>(k[1]),
                            static_cast<int64_t>(k[0]), static_cast<int64_t>(k[1]), static_cast<int64_t>(k[0]),
                            static_cast<int64_t>(k[1]), static_cast<int64_t>(k[0]));
}

GRANNY_CLMUL512 inline __m512i Fold512(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);
}

// The same over at least 256 bytes with 512-bit registers: four of them
// folded 256 bytes a step, then one, then its four parts into one.
GRANNY_CLMUL512 uint32_t FoldCrc512(uint32_t state, const uint8_t* p, uint64_t length) {
    __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, state));
    __m512i x1 = _mm512_loadu_si512(p + 64), x2 = _mm512_loadu_si512(p + 128), x3 = _mm512_loadu_si512(p + 192);
    p += 256;
    length -= 256;
    __m512i k = Broadcast(kFold2048);
    for (; length >= 256; p += 256, length -= 256) {
        x0 = Fold512(x0, k, _mm512_loadu_si512(p));
        x1 = Fold512(x1, k, _mm512_loadu_si512(p + 64));
        x2 = Fold512(x2, k, _mm512_loadu_si512(p + 128));
        x3 = Fold512(x3, k, _mm512_loadu_si512(p + 192));
    }
    k = Broadcast(kFold512);
    x0 = Fold512(Fold512(Fold512(x0, k, x1), k, x2), k, x3);
    for (; length >= 64; p += 64, length -= 64) x0 = Fold512(x0, k, _mm512_loadu_si512(p));
    alignas(64) uint8_t parts[64];
    _mm512_store_si512(parts, x0);
    __m128i a0 = Load128(parts), a1 = Load128(parts + 16), a2 = Load128(parts + 32), a3 = Load128(parts + 48);
    __m128i x = _mm_xor_si128(Fold(a0, Constants(kFold384), a3), Fold(a1, Constants(kFold256), _mm_setzero_si128()));
    x = Fold(a2, Constants(kFold128), x);
    return Finish(x, p, length);
}

#endif

granny_crc_kind Best(void) {
#if defined(__x86_64__)
    static const granny_crc_kind best =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq")
            ? GRANNY_CRC_FOLD512
        : __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1") ? GRANNY_CRC_FOLD
                                                                               : GRANNY_CRC_ZLIB;
    return best;
#else
    return GRANNY_CRC_ZLIB;
#endif
}

}  // namespace

granny_crc_kind granny_BestCrcKind(void) { return Best(); }

uint32_t granny_Crc32(uint32_t crc, const void* data, uint64_t length) {
    return granny_Crc32Using(Best(), crc, data, length);
}

uint32_t granny_Crc32Using(granny_crc_kind kind, uint32_t crc, const void* data, uint64_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    if (kind > Best()) kind = Best();
    if (kind == GRANNY_CRC_FOLD512 && length < 256) kind = GRANNY_CRC_FOLD;
    if (kind != GRANNY_CRC_ZLIB && length >= 64) {
        uint64_t folded = length & ~static_cast<uint64_t>(15);
        crc = kind == GRANNY_CRC_FOLD512 ? ~FoldCrc512(~crc, p, folded) : ~FoldCrc(~crc, p, folded);
        p += folded;
        length -= folded;
    }
#else
    (void)kind;
#endif
    return ZlibCrc(crc, p, length);
}
