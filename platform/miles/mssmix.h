// The sound library's mixing core, apart from its handles and outputs so that
// a benchmark can drive it: one voice's frames are resampled linearly to the
// output rate and added, scaled by two levels, to a float accumulator; the
// accumulator is then clipped into signed 16-bit output.
#pragma once
#include <cstddef>
#include <cstdint>

// Position and step are 32.32 fixed point in source frames.
inline uint64_t mss_Step(uint32_t sourceRate, uint32_t outputRate) { return ((uint64_t)sourceRate << 32) / outputRate; }

// Adds up to count output frames of src (frames source frames of channels
// values) starting at *pos, advancing it. Past the last frame the last one
// is held for interpolation. Returns how many output frames were added
// before the position passed the end of the source.
int mss_MixVoice(float* acc, int count, const int16_t* src, size_t frames, int channels, uint64_t* pos, uint64_t step,
                 float left, float right);

// Clips acc (2 x count values) into out, rounding to the nearest step.
void mss_Clip(const float* acc, int16_t* out, int count);
