// Hermite curves through a list of points, with tension and bias per point,
// sampled at equal parameter steps, with the curve length at every sample.
#pragma once

struct HInterpPoint {
    float x, y, z;
};

struct HInterpCurve {
    HInterpPoint* samples;  // count samples
    int count;              // steps * (points - 1) + 1
    float* lengths;         // cumulative length at each sample
    float total;            // the last cumulative length
};

// points, tension and bias hold pointCount entries; null when the input
// cannot make a curve (fewer than 2 points, no steps) or too many samples.
HInterpCurve* hinterp_Create(const HInterpPoint* points, const float* tension, const float* bias, int pointCount,
                             int steps);
void hinterp_Free(HInterpCurve* curve);
// The point at a fraction (0 to 1, clamped) of the curve's total length.
void hinterp_GetPoint(const HInterpCurve* curve, float fraction, HInterpPoint* out);
