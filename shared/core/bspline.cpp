// Open uniform B-splines of any order over integer knots.
//
// The knot vector repeats its first and last values t times, so the curve
// starts at the first control point and ends at the last. The Cox-de Boor
// basis is half-open (K[i] <= u < K[i+1]) and so vanishes at the very end of
// the range; the evaluators answer the end with the last control point,
// which is the curve's limit there.
#include "shared/core/bspline.h"
#include <cmath>
#include <cstring>
#include "shared/core/error.h"
#include "shared/core/mem.h"

int32_t* bspline_Init(BSpline* spline, int count, int degree) {
    if (!spline) return nullptr;
    spline->points = nullptr;
    spline->knots = nullptr;
    spline->count = 0;
    spline->n = -1;
    spline->t = 0;
    if (count < 1 || degree < 0 || count > 0x100000 || degree > 0x100000) {
        REPORT(ERROR_LEVEL_WARNING, "Bad spline data");
        return nullptr;
    }
    spline->count = count;
    spline->n = count - 1;
    spline->t = degree + 1;
    if (spline->t >= count + 1) REPORT(ERROR_LEVEL_WARNING, "Bad spline data");
    spline->points =
        (BSplineControlPoint*)MEM_ALLOC((uint32_t)(count * sizeof(BSplineControlPoint)), MEMA_ZERO, "spline-control");
    spline->knots =
        (int32_t*)MEM_ALLOC((uint32_t)((spline->n + spline->t + 1) * sizeof(int32_t)), MEMA_ZERO, "spline-knots");
    if (!spline->points || !spline->knots) {
        bspline_Free(spline);
        return nullptr;
    }
    return spline->knots;
}

bool bspline_SetControlPoint(BSpline* spline, const float* point, int index, const float* up, int32_t user) {
    if (!spline || !spline->points || !point || index < 0 || index >= spline->count) {
        REPORT(ERROR_LEVEL_ERROR, "Control point cannot be added");
        return false;
    }
    BSplineControlPoint& p = spline->points[index];
    p.x = point[0];
    p.y = point[1];
    p.z = point[2];
    p.w = point[3];
    p.ux = up ? up[0] : 0.0f;
    p.uy = up ? up[1] : 0.0f;
    p.uz = up ? up[2] : 1.0f;
    p.unused = 0.0f;
    p.user = user;
    return true;
}

void bspline_ComputeKnots(BSpline* spline) {
    if (!spline || !spline->knots) return;
    int n = spline->n, t = spline->t;
    for (int i = 0; i <= n + t; i++) {
        if (i < t)
            spline->knots[i] = 0;
        else if (i <= n)
            spline->knots[i] = i - t + 1;
        else
            spline->knots[i] = n - t + 2;
    }
}

float bspline_GetEnd(const BSpline* spline) {
    if (!spline) return 0.0f;
    return (float)(spline->n - spline->t + 2);
}

/*
==================
bspline_Basis

Cox-de Boor recursion; a term whose knot span is empty is dropped.
==================
*/
float bspline_Basis(int i, int k, const int32_t* knots, float u) {
    if (k <= 1) return (knots[i] <= u && u < knots[i + 1]) ? 1.0f : 0.0f;
    int a = knots[i], b = knots[i + k - 1], c = knots[i + k], d = knots[i + 1];
    if (a == b && c == d) return 0.0f;
    if (a == b) return bspline_Basis(i + 1, k - 1, knots, u) * (c - u) / (float)(c - d);
    if (c == d) return bspline_Basis(i, k - 1, knots, u) * (u - a) / (float)(b - a);
    return (u - a) / (float)(b - a) * bspline_Basis(i, k - 1, knots, u) +
           (c - u) / (float)(c - d) * bspline_Basis(i + 1, k - 1, knots, u);
}

// Weighted sum of four floats of every control point; the end of the range
// is the last control point itself.
static void bspline_Sum(const BSpline* spline, float u, float* out, int upVector) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!spline || !spline->points || !spline->knots || spline->count < 1) return;
    if (u >= bspline_GetEnd(spline)) {
        const BSplineControlPoint& last = spline->points[spline->n];
        if (upVector) {
            out[0] = last.ux;
            out[1] = last.uy;
            out[2] = last.uz;
        } else {
            out[0] = last.x;
            out[1] = last.y;
            out[2] = last.z;
            out[3] = last.w;
        }
        return;
    }
    for (int j = 0; j <= spline->n; j++) {
        float weight = bspline_Basis(j, spline->t, spline->knots, u);
        if (weight == 0.0f) continue;
        const BSplineControlPoint& p = spline->points[j];
        if (upVector) {
            out[0] += weight * p.ux;
            out[1] += weight * p.uy;
            out[2] += weight * p.uz;
        } else {
            out[0] += weight * p.x;
            out[1] += weight * p.y;
            out[2] += weight * p.z;
            out[3] += weight * p.w;
        }
    }
}

void bspline_EvalPosition(const BSpline* spline, float u, float* out) { bspline_Sum(spline, u, out, 0); }

void bspline_EvalVector(const BSpline* spline, float u, float* out) { bspline_Sum(spline, u, out, 1); }

/*
==================
bspline_EvalFrame

A forward difference, or a backward one where the step would pass the end
of this spline's range.
==================
*/
void bspline_EvalFrame(const BSpline* spline, float u, float* direction, float* side) {
    float p[4], v[4], q[4];
    bspline_EvalPosition(spline, u, p);
    bspline_EvalVector(spline, u, v);
    if (u + 0.01f <= bspline_GetEnd(spline)) {
        bspline_EvalPosition(spline, u + 0.01f, q);
        for (int i = 0; i < 3; i++) direction[i] = q[i] - p[i];
    } else {
        bspline_EvalPosition(spline, u - 0.01f, q);
        for (int i = 0; i < 3; i++) direction[i] = p[i] - q[i];
    }
    direction[3] = 0.0f;
    float sx = direction[1] * v[2] - direction[2] * v[1];
    float sy = direction[2] * v[0] - direction[0] * v[2];
    float sz = direction[0] * v[1] - direction[1] * v[0];
    float length = sqrtf(sx * sx + sy * sy + sz * sz);
    if (length < 0.00001f) {
        side[0] = side[1] = side[2] = 0.0f;
    } else {
        side[0] = sx / length;
        side[1] = sy / length;
        side[2] = sz / length;
    }
    side[3] = 0.0f;
}

void bspline_Free(BSpline* spline) {
    if (!spline) return;
    if (spline->knots) MEM_FREE(spline->knots);
    if (spline->points) MEM_FREE(spline->points);
    spline->knots = nullptr;
    spline->points = nullptr;
}
