// Hermite curves.
//
// The curve record and its two arrays are one block, so one free releases
// all of it. A curve whose first and last points coincide is closed: its end
// tangents look across the join, so the curve runs smoothly through it.
#include "shared/core/hinterp.h"
#include <cmath>
#include "shared/core/error.h"
#include "shared/core/mem.h"

// Turns control points into a dense row of samples on a smooth curve, then answers where a given
// share of its length lies. hinterp_Create does the costly work once: a tangent for each point,
// the samples of each segment, then the running lengths. hinterp_GetPoint only reads that record,
// so it can be called repeatedly until hinterp_Free releases it.
constexpr int HINTERP_MAX_SAMPLES = 1 << 20;

static HInterpPoint hinterp_Scaled(float factor, const HInterpPoint& a, const HInterpPoint& b) {
    return {factor * (a.x - b.x), factor * (a.y - b.y), factor * (a.z - b.z)};
}

static float hinterp_Distance(const HInterpPoint& a, const HInterpPoint& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}

HInterpCurve* hinterp_Create(const HInterpPoint* points, const float* tension, const float* bias, int pointCount,
                             int steps) {
    // The product is taken in 64 bits so that huge inputs are refused instead of wrapping past the
    // limit. 4 points with 10 steps make 31 samples.
    if (!points || !tension || !bias || pointCount < 2 || steps < 1 ||
        (int64_t)steps * (pointCount - 1) + 1 > HINTERP_MAX_SAMPLES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "hinterp_Create", "Bad Hermite curve data");
        return nullptr;
    }
    int n = pointCount;
    int count = steps * (n - 1) + 1;

    HInterpPoint* tangents =
        (HInterpPoint*)MEM_ALLOC((uint32_t)(n * sizeof(HInterpPoint)), MEMA_TEMPORARY, "HInterp-Tangents");
    uint32_t size = (uint32_t)(sizeof(HInterpCurve) + count * sizeof(HInterpPoint) + count * sizeof(float));
    HInterpCurve* curve = (HInterpCurve*)MEM_ALLOC(size, 0, "HInterp-Spline");
    if (!tangents || !curve) {
        // Either allocation may have failed alone, so whichever succeeded is released.
        if (tangents) MEM_FREE(tangents);
        if (curve) MEM_FREE(curve);
        return nullptr;
    }
    // The samples start right behind the record and the lengths right behind the samples, the
    // layout that size was summed for.
    curve->samples = (HInterpPoint*)(curve + 1);
    curve->count = count;
    curve->lengths = (float*)(curve->samples + count);

    const HInterpPoint& first = points[0];
    const HInterpPoint& last = points[n - 1];
    // An exact comparison: end points that differ by a rounding error count as open.
    bool closed = first.x == last.x && first.y == last.y && first.z == last.z;
    for (int k = 0; k < n; k++) {
        // Scales the tangent: with tension and bias 0 it is 0.5, half the vector between the two
        // neighbours. Tension 1 gives 0, and so no tangent at all.
        float phi = (1.0f - tension[k]) * (1.0f + bias[k]) / 2.0f;
        if (k > 0 && k < n - 1)
            tangents[k] = hinterp_Scaled(phi, points[k + 1], points[k - 1]);
        else if (closed)
            tangents[k] = hinterp_Scaled(phi, points[1], points[n - 2]);
        else if (k == 0)
            tangents[k] = hinterp_Scaled(phi, points[1], points[0]);
        else
            tangents[k] = hinterp_Scaled(phi, points[n - 1], points[n - 2]);
    }

    int s = 0;
    for (int k = 0; k < n - 1; k++) {
        const HInterpPoint &p0 = points[k], &p1 = points[k + 1], &t0 = tangents[k], &t1 = tangents[k + 1];
        for (int i = 0; i < steps; i++) {
            // t stops short of 1, because a segment's end is the next one's start and would
            // otherwise be stored twice. At t = 0 the weights give exactly p0; at 0.5 they are 0.5
            // and 0.5 for the points, 0.125 and -0.125 for the tangents.
            float t = (float)i / (float)steps;
            float t2 = t * t, t3 = t2 * t;
            float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
            float h01 = -2.0f * t3 + 3.0f * t2;
            float h10 = t3 - 2.0f * t2 + t;
            float h11 = t3 - t2;
            curve->samples[s++] = {h00 * p0.x + h01 * p1.x + h10 * t0.x + h11 * t1.x,
                                   h00 * p0.y + h01 * p1.y + h10 * t0.y + h11 * t1.y,
                                   h00 * p0.z + h01 * p1.z + h10 * t0.z + h11 * t1.z};
        }
    }
    // s is count - 1 here; the last point is copied, so the curve ends on it exactly.
    curve->samples[s] = last;
    MEM_FREE(tangents);

    curve->lengths[0] = 0.0f;
    // unused
    for (int i = 1; i < count; i++)
        curve->lengths[i] = curve->lengths[i - 1] + hinterp_Distance(curve->samples[i], curve->samples[i - 1]);
    curve->total = curve->lengths[count - 1];
    return curve;
}

void hinterp_Free(HInterpCurve* curve) {
    if (curve) MEM_FREE(curve);
}

/*
==================
hinterp_GetPoint

Finds the first sample whose cumulative length reaches the wanted length
and interpolates along the straight segment before it.
==================
*/
void hinterp_GetPoint(const HInterpCurve* curve, float fraction, HInterpPoint* out) {
    if (!out) return;
    if (!curve || curve->count < 1) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    // Written as a negation so that a NaN fraction also lands on the first sample. A curve without
    // length is answered here too.
    if (!(fraction > 0.0f) || curve->total <= 0.0f) {
        *out = curve->samples[0];
        return;
    }
    if (fraction >= 1.0f) {
        *out = curve->samples[curve->count - 1];
        return;
    }
    // With lengths 0, 2, 5 and fraction 0.7, wanted is 3.5: j stops at 2, span is 3 and w is 0.5,
    // halfway between samples 1 and 2.
    float wanted = fraction * curve->total;
    int j = 1;
    while (j < curve->count - 1 && curve->lengths[j] < wanted) j++;
    float span = curve->lengths[j] - curve->lengths[j - 1];
    // Coincident samples give a span of 0, which must not be divided by.
    float w = span > 0.0f ? (wanted - curve->lengths[j - 1]) / span : 0.0f;
    if (w < 0.0f) w = 0.0f;
    if (w > 1.0f) w = 1.0f;
    const HInterpPoint &a = curve->samples[j - 1], &b = curve->samples[j];
    *out = {a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)};
}
