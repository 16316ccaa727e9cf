// Open uniform B-spline curves: river strips and water shores, camera
// tracks and a movement function evaluate positions, a frame of direction
// and side, and an up vector interpolated along the curve.
#pragma once
#include <cstdint>

struct BSplineControlPoint {
    float x, y, z;
    float w;           // a fourth value interpolated along the curve
    float ux, uy, uz;  // up vector
    float unused;      // kept 0
    int32_t user;
};

struct BSpline {
    BSplineControlPoint* points;  // count entries, tag "spline-control"
    int32_t* knots;               // n + t + 1 entries, tag "spline-knots"
    int count;                    // control points
    int n;                        // count - 1
    int t;                        // order: degree + 1
};

// Allocates the control points and knots (zero-filled); returns the knots,
// null when nothing could be allocated.
int32_t* bspline_Init(BSpline* spline, int count, int degree);
bool bspline_SetControlPoint(BSpline* spline, const float* point, int index, const float* up, int32_t user);
void bspline_ComputeKnots(BSpline* spline);
// The parameter runs from 0 to bspline_GetEnd (count - degree).
float bspline_GetEnd(const BSpline* spline);
void bspline_EvalPosition(const BSpline* spline, float u, float* out);  // x, y, z, w
void bspline_EvalVector(const BSpline* spline, float u, float* out);    // ux, uy, uz, 0
// Direction (not normalised) and unit side vector, four floats each (w 0).
void bspline_EvalFrame(const BSpline* spline, float u, float* direction, float* side);
void bspline_Free(BSpline* spline);
float bspline_Basis(int i, int k, const int32_t* knots, float u);
