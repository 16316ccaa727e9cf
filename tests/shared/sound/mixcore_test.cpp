// The mixing core's whole-frame path and its clip, taken four values at a
// time where the processor allows, give the same bits as the plain loop:
// every length (the tail after the last whole group too), mono and stereo,
// any levels, and rounding halves to even at the clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/miles/mssmix.h"

namespace {

// Compares mss_MixVoice and mss_Clip with plain loops written out here. The samples come from a
// xorshift generator, so a seed gives the same ones on each run, with both ends of the 16-bit
// range put in front when there is room. The mixing test checks the sums, the count of frames
// added and the new position; the clip test checks the rounded 16-bit output.
std::vector<int16_t> Values(size_t n, int seed) {
    std::vector<int16_t> v(n);
    uint32_t x = 2463534242u + (uint32_t)seed;
    for (int16_t& s : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s = (int16_t)(x & 0xffff);
    }
    if (n > 1) {
        v[0] = -32768;
        v[1] = 32767;
    }
    return v;
}

TEST(MixCore, WholeFramesAddAsThePlainLoop) {
    struct Case {
        int channels;
        size_t frames;
        size_t start;  // source frame the voice is at
        int count;     // output frames asked for
        float left, right;
    };
    const Case cases[] = {
        {2, 1, 0, 1, 0.5f, 0.25f},       {2, 3, 0, 3, 1.0f, 1.0f},         {2, 4, 0, 4, 0.3f, 0.7f},
        {2, 9, 0, 9, 0.123f, 0.987f},    {2, 100, 37, 50, 0.33f, 0.66f},   {2, 100, 90, 50, 1.0f, 0.0f},
        {1, 1, 0, 1, 0.5f, 0.25f},       {1, 7, 0, 7, 0.9f, 0.1f},         {1, 8, 0, 8, 0.2f, 0.4f},
        {1, 17, 0, 17, 0.77f, 0.55f},    {1, 100, 13, 61, 0.001f, 0.999f}, {1, 100, 99, 5, 1.0f, 1.0f},
        {2, 1000, 1, 999, 0.75f, 0.75f}, {1, 1000, 3, 997, 0.125f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.frames << " frames from " << c.start);
        std::vector<int16_t> src = Values(c.frames * (size_t)c.channels, (int)c.frames);
        std::vector<float> base((size_t)c.count * 2);
        // The buffer starts with values other than zero, from -370 to 370, so a voice that
        // overwrites instead of adding shows up.
        for (size_t i = 0; i < base.size(); i++) base[i] = (float)((int)i * 37 % 2001 - 1000) * 0.37f;
        std::vector<float> want = base, got = base;
        // A voice near its end gives fewer frames than asked for: 100 frames from 90 leave 10 of
        // the 50.
        size_t n = c.frames - c.start < (size_t)c.count ? c.frames - c.start : (size_t)c.count;
        for (size_t k = 0; k < n; k++) {
            size_t f = c.start + k;
            int16_t l = src[f * (size_t)c.channels];
            int16_t r = c.channels == 2 ? src[f * 2 + 1] : l;
            want[2 * k] += l * c.left;
            want[2 * k + 1] += r * c.right;
        }
        // The position holds whole frames in its upper 32 bits and the fraction below, so a step
        // of 1 << 32 moves one source frame per output frame.
        uint64_t pos = (uint64_t)c.start << 32;
        int added = mss_MixVoice(got.data(), c.count, src.data(), c.frames, c.channels, &pos, (uint64_t)1 << 32, c.left,
                                 c.right);
        EXPECT_EQ(added, (int)n);
        EXPECT_EQ(pos, (uint64_t)(c.start + n) << 32);
        // The whole buffer is compared, so output frames past the voice's end must keep their old
        // values.
        EXPECT_EQ(memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0);
    }
}

TEST(MixCore, ClipHoldsTheRangeAndRoundsHalvesToEven) {
    const float edges[] = {0.5f,     1.5f,      2.5f,     -0.5f,     -1.5f,    -2.5f,     32766.5f,
                           32767.4f, 32767.5f,  40000.0f, -32768.5f, -40000.f, 1e30f,     -1e30f,
                           0.49999f, -0.50001f, 123.456f, -0.0f,     7.5f,     -32767.5f, 16.25f};
    // A frame is two values, so odd counts leave two over after the groups of four: 3 frames are 6
    // values, 4 + 2.
    for (int count : {1, 2, 3, 4, 5, 8, 11}) {
        SCOPED_TRACE(count);
        std::vector<float> acc((size_t)count * 2);
        for (size_t i = 0; i < acc.size(); i++)
            acc[i] = edges[(i * 7 + (size_t)count) % (sizeof edges / sizeof *edges)];
        std::vector<int16_t> out(acc.size(), 99);
        mss_Clip(acc.data(), out.data(), count);
        for (size_t i = 0; i < acc.size(); i++) {
            // Clipped before rounding, since 1e30 fits no integer: 32767.5 gives 32767, while 1.5
            // and 2.5 both round to 2.
            float v = acc[i] > 32767.0f ? 32767.0f : (acc[i] < -32768.0f ? -32768.0f : acc[i]);
            EXPECT_EQ(out[i], (int16_t)lrintf(v)) << acc[i];
        }
    }
}

}  // namespace
