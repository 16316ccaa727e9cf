#include <gtest/gtest.h>
#include <cmath>
#include "shared/core/bbox.h"
#include "shared/core/bspline.h"
#include "shared/core/hinterp.h"
#include "support/report_capture.h"

namespace {

// A spline through points (x, y, 0) with the fourth value 10 * index.
void MakeSpline(BSpline* spline, const float (*xy)[2], int count, int degree) {
    ASSERT_NE(bspline_Init(spline, count, degree), nullptr);
    for (int i = 0; i < count; i++) {
        const float point[4] = {xy[i][0], xy[i][1], 0.0f, 10.0f * i};
        ASSERT_TRUE(bspline_SetControlPoint(spline, point, i, nullptr, 100 + i));
    }
    bspline_ComputeKnots(spline);
}

TEST(BSpline, KnotsAndRange) {
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    BSpline spline;
    MakeSpline(&spline, xy, 4, 2);
    const int32_t expected[] = {0, 0, 0, 1, 2, 2, 2};
    for (int i = 0; i < 7; i++) EXPECT_EQ(spline.knots[i], expected[i]) << i;
    EXPECT_EQ(bspline_GetEnd(&spline), 2.0f);
    EXPECT_EQ(spline.points[3].user, 103);
    bspline_Free(&spline);
    EXPECT_EQ(spline.points, nullptr);
    EXPECT_EQ(spline.knots, nullptr);

    MakeSpline(&spline, xy, 4, 1);
    const int32_t linear[] = {0, 0, 1, 2, 3, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(spline.knots[i], linear[i]) << i;
    EXPECT_EQ(bspline_GetEnd(&spline), 3.0f);
    bspline_Free(&spline);
}

TEST(BSpline, BadDataReportedOnce) {
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    BSpline spline;
    {
        testsupport::ReportCapture reports;
        MakeSpline(&spline, xy, 4, 4);
        EXPECT_EQ(reports.Count("Bad spline data"), 1);
    }
    float out[4];
    bspline_EvalPosition(&spline, 0.5f, out);  // evaluates without running off the knots
    bspline_Free(&spline);
    {
        testsupport::ReportCapture reports;
        MakeSpline(&spline, xy, 4, 3);
        EXPECT_EQ(reports.Count("Bad spline data"), 0);
        bspline_Free(&spline);
    }
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(bspline_Init(&spline, 0, 2), nullptr);
        EXPECT_EQ(spline.points, nullptr);
        const float point[4] = {};
        EXPECT_FALSE(bspline_SetControlPoint(&spline, point, 0, nullptr, 0));
        MakeSpline(&spline, xy, 4, 2);
        EXPECT_FALSE(bspline_SetControlPoint(&spline, point, 4, nullptr, 0));
        EXPECT_FALSE(bspline_SetControlPoint(&spline, point, -1, nullptr, 0));
        EXPECT_EQ(reports.Count("Control point cannot be added"), 3);
        bspline_Free(&spline);
    }
}

TEST(BSpline, LinearSplinePassesThroughEveryControlPointToItsEnd) {
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    BSpline spline;
    MakeSpline(&spline, xy, 4, 1);
    for (int j = 0; j < 4; j++) {
        float out[4];
        bspline_EvalPosition(&spline, (float)j, out);
        EXPECT_FLOAT_EQ(out[0], xy[j][0]) << j;
        EXPECT_FLOAT_EQ(out[1], xy[j][1]) << j;
        EXPECT_FLOAT_EQ(out[3], 10.0f * j) << j;
    }
    float out[4];
    bspline_EvalPosition(&spline, 1.5f, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    bspline_Free(&spline);
}

TEST(BSpline, QuadraticStartsAndEndsOnItsEndPoints) {
    const float xy[5][2] = {{0, 0}, {4, 0}, {4, 4}, {8, 4}, {8, 8}};
    BSpline spline;
    MakeSpline(&spline, xy, 5, 2);
    ASSERT_EQ(bspline_GetEnd(&spline), 3.0f);
    float out[4];
    bspline_EvalPosition(&spline, 0.0f, out);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[1], 0);
    bspline_EvalPosition(&spline, 3.0f, out);
    EXPECT_FLOAT_EQ(out[0], 8);
    EXPECT_FLOAT_EQ(out[1], 8);
    EXPECT_FLOAT_EQ(out[3], 40);
    // At an inner knot a quadratic sits half way between two control points.
    bspline_EvalPosition(&spline, 1.0f, out);
    EXPECT_FLOAT_EQ(out[0], 4);
    EXPECT_FLOAT_EQ(out[1], 2);
    // Just short of the end it is close to the last point: no jump to zero.
    bspline_EvalPosition(&spline, 2.999f, out);
    EXPECT_NEAR(out[0], 8, 0.01);
    EXPECT_NEAR(out[1], 8, 0.01);
    // The basis sums to one over the range.
    for (float u = 0; u < 3.0f; u += 0.125f) {
        float sum = 0;
        for (int j = 0; j < 5; j++) sum += bspline_Basis(j, 3, spline.knots, u);
        EXPECT_NEAR(sum, 1.0f, 1e-6) << u;
    }
    // The up vector defaults to (0, 0, 1) and interpolates to it.
    bspline_EvalVector(&spline, 1.7f, out);
    EXPECT_FLOAT_EQ(out[2], 1);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[3], 0);
    bspline_Free(&spline);
}

TEST(BSpline, FrameUsesTheSplinesOwnEnd) {
    // Three straight pieces: along x, along y, along x; the range ends at 3.
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
    BSpline spline;
    MakeSpline(&spline, xy, 4, 1);
    float direction[4], side[4];
    // Short of 2 + 0.01 the frame still looks forward into the third piece.
    bspline_EvalFrame(&spline, 1.995f, direction, side);
    EXPECT_NEAR(direction[0], 0.005f, 1e-5);
    EXPECT_NEAR(direction[1], 0.005f, 1e-5);
    // Inside the first piece: forward along x, the side is direction x up.
    bspline_EvalFrame(&spline, 0.5f, direction, side);
    EXPECT_NEAR(direction[0], 0.01f, 1e-6);
    EXPECT_NEAR(direction[1], 0.0f, 1e-6);
    EXPECT_NEAR(side[0], 0.0f, 1e-6);
    EXPECT_NEAR(side[1], -1.0f, 1e-6);
    EXPECT_NEAR(side[2], 0.0f, 1e-6);
    EXPECT_EQ(direction[3], 0.0f);
    EXPECT_EQ(side[3], 0.0f);
    // At the end: the backward difference, along the last piece.
    bspline_EvalFrame(&spline, 3.0f, direction, side);
    EXPECT_NEAR(direction[0], 0.01f, 1e-5);
    EXPECT_NEAR(direction[1], 0.0f, 1e-5);
    EXPECT_NEAR(side[1], -1.0f, 1e-5);
    bspline_Free(&spline);

    // A direction along the up vector has no side.
    BSpline vertical;
    ASSERT_NE(bspline_Init(&vertical, 2, 1), nullptr);
    const float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 5, 0};
    bspline_SetControlPoint(&vertical, a, 0, nullptr, 0);
    bspline_SetControlPoint(&vertical, b, 1, nullptr, 0);
    bspline_ComputeKnots(&vertical);
    bspline_EvalFrame(&vertical, 0.5f, direction, side);
    EXPECT_NEAR(direction[2], 0.05f, 1e-6);
    EXPECT_EQ(side[0], 0.0f);
    EXPECT_EQ(side[1], 0.0f);
    EXPECT_EQ(side[2], 0.0f);
    bspline_Free(&vertical);
}

TEST(Hermite, OpenCurveThroughItsPoints) {
    const HInterpPoint points[3] = {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}};
    const float tension[3] = {0, 0, 0}, bias[3] = {0, 0, 0};
    HInterpCurve* curve = hinterp_Create(points, tension, bias, 3, 4);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->count, 9);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(curve->samples[4 * k].x, points[k].x) << k;
    // x(t) of the first piece: P0 = 0, P1 = 3, T0 = 1.5, T1 = 3.
    float t = 0.25f;
    float x = 3 * (-2 * t * t * t + 3 * t * t) + 1.5f * (t * t * t - 2 * t * t + t) + 3 * (t * t * t - t * t);
    EXPECT_FLOAT_EQ(curve->samples[1].x, x);
    EXPECT_EQ(curve->lengths[0], 0.0f);
    for (int i = 1; i < curve->count; i++) {
        EXPECT_NEAR(curve->lengths[i] - curve->lengths[i - 1], curve->samples[i].x - curve->samples[i - 1].x, 1e-5);
        EXPECT_GT(curve->lengths[i], curve->lengths[i - 1]);
    }
    EXPECT_FLOAT_EQ(curve->total, 6.0f);
    EXPECT_EQ(curve->total, curve->lengths[curve->count - 1]);

    HInterpPoint at;
    hinterp_GetPoint(curve, 0.5f, &at);
    EXPECT_NEAR(at.x, 3.0f, 1e-5);
    hinterp_GetPoint(curve, 0.1f, &at);
    EXPECT_NEAR(at.x, 0.6f, 1e-5);
    hinterp_GetPoint(curve, 0.0f, &at);
    EXPECT_EQ(at.x, 0.0f);
    hinterp_GetPoint(curve, 1.5f, &at);
    EXPECT_EQ(at.x, 6.0f);
    hinterp_Free(curve);
}

TEST(Hermite, ClosedCurveLooksAcrossTheJoin) {
    const HInterpPoint square[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    const float tension[5] = {}, bias[5] = {};
    HInterpCurve* closed = hinterp_Create(square, tension, bias, 5, 8);
    ASSERT_NE(closed, nullptr);
    // The tangent at both ends is (P1 - P3) / 2 = (0.5, -0.5): the curve
    // leaves the first point heading right and down and arrives at the last
    // one the same way, so the first and last steps point alike.
    const HInterpPoint* s = closed->samples;
    int m = closed->count;
    EXPECT_GT(s[1].x - s[0].x, 0.0f);
    EXPECT_LT(s[1].y - s[0].y, 0.0f);
    EXPECT_GT(s[m - 1].x - s[m - 2].x, 0.0f);
    EXPECT_LT(s[m - 1].y - s[m - 2].y, 0.0f);
    EXPECT_FLOAT_EQ(s[m - 1].x, 0.0f);

    // Moved a hair apart, the ends are open: the last tangent is P4 - P3,
    // straight down, and the first P1 - P0, straight right.
    HInterpPoint open[5];
    for (int i = 0; i < 5; i++) open[i] = square[i];
    open[4].x = 0.001f;
    HInterpCurve* curve = hinterp_Create(open, tension, bias, 5, 8);
    ASSERT_NE(curve, nullptr);
    EXPECT_LT(curve->samples[m - 2].x - curve->samples[m - 1].x, 0.01f);
    EXPECT_GT(s[1].y - s[0].y, -0.1f);
    EXPECT_LT(s[1].y, curve->samples[1].y);
    hinterp_Free(curve);
    hinterp_Free(closed);

    // Tension 1 stops the tangents: straight pieces between the points.
    const float tight[5] = {1, 1, 1, 1, 1};
    curve = hinterp_Create(square, tight, bias, 5, 8);
    ASSERT_NE(curve, nullptr);
    EXPECT_NEAR(curve->total, 4.0f, 1e-5);
    hinterp_Free(curve);
}

TEST(Hermite, RefusesBadInput) {
    const HInterpPoint points[2] = {{0, 0, 0}, {1, 0, 0}};
    const float zero[2] = {};
    testsupport::ReportCapture reports;
    EXPECT_EQ(hinterp_Create(points, zero, zero, 1, 4), nullptr);
    EXPECT_EQ(hinterp_Create(points, zero, zero, 2, 0), nullptr);
    EXPECT_EQ(hinterp_Create(nullptr, zero, zero, 2, 4), nullptr);
    EXPECT_EQ(hinterp_Create(points, zero, zero, 2, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(reports.Count("Bad Hermite curve data"), 4);
}

TEST(BoundingBox, FromPointsAndGrowing) {
    BBox box;
    bbox_FromPoints(&box, nullptr, 0, nullptr);
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(box.min[a], 1000000.0f);
        EXPECT_EQ(box.max[a], -1000000.0f);
    }
    // Stride of four floats; the fourth is never read.
    const float points[] = {1, -2, 3, 1e30f, -4, 5, 0, -1e30f, 2, 2, -6, 99};
    bbox_FromPoints(&box, points, 3, nullptr);
    const float min[3] = {-4, -2, -6}, max[3] = {2, 5, 3};
    for (int a = 0; a < 3; a++) {
        EXPECT_EQ(box.min[a], min[a]);
        EXPECT_EQ(box.max[a], max[a]);
    }
    BBox untouched = {{7, 7, 7}, {8, 8, 8}};
    const float more[] = {10, 0, 0, 0};
    bbox_FromPoints(&untouched, more, 1, &box);
    EXPECT_EQ(box.max[0], 10.0f);
    EXPECT_EQ(box.min[0], -4.0f);
    EXPECT_EQ(untouched.min[0], 7.0f);
    EXPECT_EQ(untouched.max[2], 8.0f);
}

}  // namespace
