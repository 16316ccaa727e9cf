// Views: the two clip distances, projection onto the viewport, pick rays and
// the frustum's sphere test, in the engine's axes (x forward, y left, z up).
#include <gtest/gtest.h>

#include <cmath>

#include "shared/core/allocator.h"
#include "shared/render/camera.h"
#include "shared/render/view.h"

namespace {

constexpr uint32_t kQuarter = 0x40000000u;

// 640 x 480 at (0, 0), 90 degrees, clip distances 1 and 100.
View MakeView(const float position[3], uint32_t z, uint32_t y, uint32_t x) {
    View v{};
    view_SetPerspective(&v, 0, 0, 640, 480, 90.0f, 1.0f, 100.0f);
    float p[4] = {position[0], position[1], position[2], 1.0f};
    view_SetViewFromAngles(&v, p, z, y, x);
    return v;
}

TEST(View, PointsAreProjectedFromTheNearDistanceUpToButNotAtTheFar) {
    const float origin[3] = {0, 0, 0};
    View v = MakeView(origin, 0, 0, 0);
    struct Case {
        float point[3];
        bool visible;
        float x, y, depth;
    };
    const Case cases[] = {
        {{1, 0, 0}, true, 320, 240, 1},                                           // at the near distance
        {{50, 0, 0}, true, 320, 240, 50},                                         // straight ahead
        {{99.5f, 0, 0}, true, 320, 240, 99.5f}, {{100, 0, 0}, false, 0, 0, 100},  // at the far distance
        {{0.5f, 0, 0}, false, 0, 0, 0.5f},                                        // before the near distance
        {{-5, 0, 0}, false, 0, 0, -5},                                            // behind
        {{10, 5, 0}, true, 200, 240, 10},                                         // left of the middle
        {{10, 0, 5}, true, 320, 120, 10},                                         // above it
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.point[0] << ", " << k.point[1] << ", " << k.point[2]);
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(view_ProjectToScreen(&v, out, k.point), k.visible);
        EXPECT_NEAR(out[0], k.x, 1e-3);
        EXPECT_NEAR(out[1], k.y, 1e-3);
        EXPECT_NEAR(out[2], k.depth, 1e-4);
    }
    // In front but off the viewport: false, with its place written.
    float far_left[3] = {10, 40, 0}, out[3];
    EXPECT_FALSE(view_ProjectToScreen(&v, out, far_left));
    EXPECT_LT(out[0], 0.0f);
    EXPECT_NEAR(out[1], 240.0f, 1e-3);
}

TEST(View, TheDirect3DViewTakesEngineForwardLeftUpToZMinusXY) {
    const float at[3] = {10, 20, 30};
    View v = MakeView(at, kQuarter, 0, 0);  // looking along +y
    D3DXMATRIX m(v.d3dView);
    D3DXVECTOR3 ahead(10, 25, 30), left(5, 20, 30), up(10, 20, 33), out;
    D3DXVec3TransformCoord(&out, &ahead, &m);
    EXPECT_NEAR(out.x, 0, 1e-4);
    EXPECT_NEAR(out.z, 5, 1e-4);
    D3DXVec3TransformCoord(&out, &left, &m);
    EXPECT_NEAR(out.x, -5, 1e-4) << "engine left is Direct3D minus x";
    D3DXVec3TransformCoord(&out, &up, &m);
    EXPECT_NEAR(out.y, 3, 1e-4);
    D3DXMATRIX product, inverse(v.inverseD3DView);
    D3DXMatrixMultiply(&product, &m, &inverse);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-4);
}

// The ray through the middle of the viewport is the view's forward axis, the
// engine view matrix's row 0, whatever the angles; and a point along any ray
// projects back onto its pixel.
TEST(View, PickRaysRunThroughTheirPixels) {
    const float at[3] = {3, -4, 12};
    const uint32_t angles[][3] = {{0, 0, 0},
                                  {kQuarter, 0, 0},
                                  {0x12345678u, 0x0A000000u, 0},
                                  {0xC0000000u, 0xF8000000u, 0},
                                  {0x2000000u, 0x9000000u, 0x15000000u}};
    for (const auto& a : angles) {
        SCOPED_TRACE(testing::Message() << std::hex << a[0] << " " << a[1] << " " << a[2]);
        View v = MakeView(at, a[0], a[1], a[2]);
        float origin[4], dir[4];
        view_GetPickRay(&v, 320, 240, origin, dir);
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(origin[i], at[i]);
            EXPECT_NEAR(dir[i], v.engineView[i], 1e-4) << "axis " << i;
        }
        if (a[2] != 0) continue;  // the ray leaves out the roll
        const float pixels[][2] = {{100, 50}, {600, 400}, {10, 470}};
        for (const auto& px : pixels) {
            view_GetPickRay(&v, px[0], px[1], origin, dir);
            float point[3], out[3];
            for (int i = 0; i < 3; i++) point[i] = origin[i] + 20.0f * dir[i];
            EXPECT_TRUE(view_ProjectToScreen(&v, out, point));
            EXPECT_NEAR(out[0], px[0], 0.01);
            EXPECT_NEAR(out[1], px[1], 0.01);
        }
    }
}

TEST(View, SpheresAreTestedAgainstEveryPlane) {
    const float origin[3] = {0, 0, 0};
    View v = MakeView(origin, 0, 0, 0);
    struct Case {
        const char* what;
        float centre[3], radius;
        bool inside;
    };
    const Case cases[] = {
        {"ahead", {50, 0, 0}, 1, true},
        {"before the near plane by less than the radius", {0.5f, 0, 0}, 0.6f, true},
        {"before the near plane by more than the radius", {0.5f, 0, 0}, 0.4f, false},
        {"behind", {-10, 0, 0}, 5, false},
        {"beyond the far plane by less than the radius", {101, 0, 0}, 2, true},
        {"beyond the far plane by more", {103, 0, 0}, 2, false},
        // At depth 10 the frustum reaches 40 / 3 to the left and 10 up and down;
        // a side plane's distance grows by 5 / 3 (left) or the square root of 2
        // (top, bottom) per unit across.
        {"off to the left, reaching in", {10, 40.0f / 3 + 5.0f / 3, 0}, 2.0f, true},
        {"off to the left, clear of it", {10, 40.0f / 3 + 5.0f, 0}, 2.0f, false},
        {"off the top, clear of it", {10, 0, 10 + 3 * sqrtf(2)}, 2.0f, false},
        {"off the bottom, reaching in", {10, 0, -10 - sqrtf(2)}, 2.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(view_SphereInFrustum(&v, k.centre, k.radius, nullptr), k.inside);
    }
    float depth = 0, centre[3] = {50, 3, -2};
    EXPECT_TRUE(view_SphereInFrustum(&v, centre, 1, &depth));
    EXPECT_NEAR(depth, 49.0f, 1e-3) << "the distance in front of the near plane";
    // The planes point out of the frustum: the middle of the box is behind all of them.
    float middle[3] = {50, 0, 0};
    for (const D3DXPLANE& p : v.planes) EXPECT_LT(p.a * middle[0] + p.b * middle[1] + p.c * middle[2] + p.d, 0.0f);
}

TEST(View, AViewFromACameraTakesItsLensPlaceAndAngles) {
    Camera* c = camera_Create("c", 0, &allocator_Default);
    camera_SetPosition(c, 1, 2, 3, 1);
    camera_SetRotationZ(c, kQuarter);
    camera_SetNearPlane(c, 2.0f);
    View v;
    v.fieldOfView = 123;
    view_InitFromCamera(&v, 8, 16, 320, 240, c);
    EXPECT_FLOAT_EQ(v.fieldOfView, camera_GetFieldOfView(c));
    EXPECT_FLOAT_EQ(v.nearPlane, 2.0f);
    EXPECT_FLOAT_EQ(v.farPlane, 100.0f);
    EXPECT_EQ(v.angleZ, kQuarter);
    EXPECT_EQ(v.viewport.X, 8u);
    EXPECT_EQ(v.viewport.Height, 240u);
    EXPECT_EQ(v.viewport.MaxZ, 1.0f);
    float ahead[3] = {1, 12, 3}, out[3];
    EXPECT_TRUE(view_ProjectToScreen(&v, out, ahead));
    EXPECT_NEAR(out[0], 160, 1e-3) << "relative to the viewport's corner";
    EXPECT_NEAR(out[2], 10, 1e-4);
    camera_Release(c);
}

}  // namespace
