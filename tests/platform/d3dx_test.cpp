// The utility-library stand-in against hand-computed results.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/d3d8/d3dx.h"

namespace {

// Checks the matrix, vector and plane functions by feeding them small inputs whose results can be
// worked out on paper, plus random matrices for the inverse. Points are row vectors multiplied
// from the left, so translation sits in the fourth row and the left matrix of a product acts
// first. Several tests pass the same object as input and output, which the functions have to
// support. Two helpers compare whole matrices and vectors within a tolerance, where 0 demands
// equal values.
constexpr float kPi = 3.14159265358979f;

// Compares element by element without stopping, so one failure lists all the elements that differ.
void expectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tol) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i << "," << j;
}

// The default tolerance allows for float rounding in sines, divisions and square roots; pass 0
// where the arithmetic is exact.
void expectVecNear(const D3DXVECTOR3& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(D3DX, MultiplyAppliesLeftFirstAndMayAlias) {
    D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // Scales by 2, 3 and 4, then moves by 1 along each axis. The final 1 in the last column also
    // carries w through.
    D3DXMATRIX b(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1);
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, &a, &b);
    // Row 0 of a = (1, 2, 3, 4): (1*2 + 4*1, 2*3 + 4*1, 3*4 + 4*1, 4*1).
    EXPECT_EQ(r._11, 6.0f);
    EXPECT_EQ(r._12, 10.0f);
    EXPECT_EQ(r._13, 16.0f);
    EXPECT_EQ(r._14, 4.0f);
    D3DXMATRIX alias = a;
    // The output is also the left input. Storing _11 directly would change a value that the rest
    // of row 0 still needs.
    D3DXMatrixMultiply(&alias, &alias, &b);
    expectMatrixNear(alias, r, 0);
    // Translate then scale: the point moves first.
    D3DXMATRIX t, s, ts;
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixScaling(&s, 10, 10, 10);
    D3DXMatrixMultiply(&ts, &t, &s);
    D3DXVECTOR3 p(1, 1, 1), out;
    // The point goes from (1, 1, 1) to (2, 1, 1) and then to (20, 10, 10). The opposite order
    // would give (11, 10, 10).
    D3DXVec3TransformCoord(&out, &p, &ts);
    expectVecNear(out, 20, 10, 10);

    D3DXMATRIX tr;
    D3DXMatrixTranspose(&tr, &a);
    EXPECT_EQ(tr._12, 5.0f);
    EXPECT_EQ(tr._41, 4.0f);
    // In place, each pair has to be swapped rather than overwritten; transposing twice gives back
    // a.
    D3DXMatrixTranspose(&tr, &tr);
    expectMatrixNear(tr, a, 0);
}

TEST(D3DX, InverseTimesMatrixIsIdentity) {
    // The fixed seed makes a run repeatable with the same standard library.
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> dist(-5.0f, 5.0f);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    for (int round = 0; round < 50; round++) {
        D3DXMATRIX m;
        // Walks the sixteen elements as one array from _11, which needs them contiguous.
        for (int i = 0; i < 16; i++) (&m._11)[i] = dist(gen);
        D3DXMATRIX inv, prod;
        float det = 0;
        ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
        // The tolerance grows with the determinant: at 1000 it is about 0.01, and near zero the
        // fixed 1e-5 remains.
        EXPECT_NEAR(det, D3DXMatrixDeterminant(&m), std::fabs(det) * 1e-5f + 1e-5f);
        D3DXMatrixMultiply(&prod, &inv, &m);
        // Looser than elsewhere because rounding errors grow when a random matrix is close to
        // singular. Both orders of the product are checked.
        expectMatrixNear(prod, id, 2e-3f);
        D3DXMatrixMultiply(&prod, &m, &inv);
        expectMatrixNear(prod, id, 2e-3f);
    }
    // A known case: the inverse of a scale and translation.
    D3DXMATRIX st(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 2, 4, 8, 1), inv;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &st), &inv);
    // The determinant is 2 * 4 * 8 = 64. In the inverse the translation is undone after scaling,
    // so each part is -2/2, -4/4 and -8/8, all -1.
    EXPECT_FLOAT_EQ(det, 64.0f);
    expectMatrixNear(inv, D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -1, -1, -1, 1), 1e-6f);
    // Aliased output.
    D3DXMATRIX self = st;
    // The determinant pointer is optional, and the input may be overwritten by its own inverse.
    D3DXMatrixInverse(&self, nullptr, &self);
    expectMatrixNear(self, inv, 1e-6f);
}

TEST(D3DX, SingularInverseFailsAndLeavesOutput) {
    // The second row is twice the first, so the determinant is exactly 0.
    D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXMATRIX out(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7), before = out;
    float det = 99;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
    // The determinant is written even on failure, replacing the 99, while the matrix keeps its
    // sevens.
    EXPECT_EQ(det, 0.0f);
    expectMatrixNear(out, before, 0);
    D3DXMATRIX zero;
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
}

TEST(D3DX, PerspectiveFovMapsNearAndFarPlanes) {
    D3DXMATRIX p;
    // Depth scale is 101 / (101 - 1) = 1.01. At z = 1 depth is 1.01 - 1.01 = 0; at z = 101 it is
    // 102.01 - 1.01 = 101, which divided by w = 101 gives 1.
    D3DXMatrixPerspectiveFovLH(&p, kPi / 2, 2.0f, 1.0f, 101.0f);
    // 90 degrees: y scale 1, x scale 1/aspect.
    EXPECT_NEAR(p._22, 1.0f, 1e-6f);
    EXPECT_NEAR(p._11, 0.5f, 1e-6f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);
    D3DXVECTOR3 out;
    // At 90 degrees the half height equals the distance, and the half width is twice that: 101 and
    // 202 at the far plane.
    D3DXVECTOR3 nearCentre(0, 0, 1), farCorner(202, 101, 101), nearTop(0, 1, 1);
    D3DXVec3TransformCoord(&out, &nearCentre, &p);
    expectVecNear(out, 0, 0, 0);
    D3DXVec3TransformCoord(&out, &farCorner, &p);
    expectVecNear(out, 1, 1, 1);
    D3DXVec3TransformCoord(&out, &nearTop, &p);
    expectVecNear(out, 0, 1, 0);
    D3DXVECTOR4 clip;
    // This transform keeps w instead of dividing by it, which shows that w is the view depth.
    D3DXVec3Transform(&clip, &farCorner, &p);
    EXPECT_NEAR(clip.w, 101.0f, 1e-4f);

    // Here the first two sizes are the width and height of the near plane, so its corner at z = 2
    // is half of each: (2, 1).
    D3DXMatrixPerspectiveLH(&p, 4.0f, 2.0f, 2.0f, 10.0f);
    D3DXVECTOR3 edge(2, 1, 2);  // the near plane's corner
    D3DXVec3TransformCoord(&out, &edge, &p);
    expectVecNear(out, 1, 1, 0);
}

TEST(D3DX, OrthographicProjections) {
    D3DXMATRIX o;
    // Half of 800 by 600 maps to 1, and depth is linear: 50 of 100 gives 0.5.
    D3DXMatrixOrthoLH(&o, 800, 600, 0.0f, 100.0f);
    D3DXVECTOR3 out, corner(400, -300, 100), mid(0, 0, 50);
    D3DXVec3TransformCoord(&out, &corner, &o);
    expectVecNear(out, 1, -1, 1);
    D3DXVec3TransformCoord(&out, &mid, &o);
    expectVecNear(out, 0, 0, 0.5f);

    // Screen-style off-centre box: (0,0) top-left to (640,480) bottom-right.
    D3DXMatrixOrthoOffCenterLH(&o, 0, 640, 480, 0, 1, 2);
    D3DXVECTOR3 topLeft(0, 0, 1), bottomRight(640, 480, 2), centre(320, 240, 1.5f);
    D3DXVec3TransformCoord(&out, &topLeft, &o);
    expectVecNear(out, -1, 1, 0);
    D3DXVec3TransformCoord(&out, &bottomRight, &o);
    expectVecNear(out, 1, -1, 1);
    D3DXVec3TransformCoord(&out, &centre, &o);
    expectVecNear(out, 0, 0, 0.5f);
}

TEST(D3DX, LookAtPutsTargetOnThePositiveZAxis) {
    D3DXVECTOR3 eye(10, 0, 0), at(0, 0, 0), up(0, 0, 1);
    D3DXMATRIX v;
    // Forward is (-1, 0, 0), and up cross forward gives a right axis of (0, -1, 0). That is why y
    // = 3 comes out as x = -3 below.
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &at, &v);
    expectVecNear(out, 0, 0, 10);
    D3DXVec3TransformCoord(&out, &eye, &v);
    expectVecNear(out, 0, 0, 0);
    D3DXVECTOR3 above(0, 0, 5);
    D3DXVec3TransformCoord(&out, &above, &v);
    expectVecNear(out, 0, 5, 10);
    // Left-handed: looking down -x with z up, +y lies to the left.
    D3DXVECTOR3 side(0, 3, 0);
    D3DXVec3TransformCoord(&out, &side, &v);
    expectVecNear(out, -3, 0, 10);
    // The view matrix is a rigid motion: its inverse maps the origin to the eye.
    D3DXMATRIX inv;
    ASSERT_NE(D3DXMatrixInverse(&inv, nullptr, &v), nullptr);
    D3DXVECTOR3 origin(0, 0, 0);
    D3DXVec3TransformCoord(&out, &origin, &inv);
    expectVecNear(out, 10, 0, 0);
}

TEST(D3DX, RotationsFollowTheLeftHandedRule) {
    D3DXMATRIX r;
    D3DXVECTOR3 out, x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // The three quarter turns form a cycle: x goes to y, y to z, and z to x. A wrong sign in one
    // of them would give -1.
    D3DXMatrixRotationZ(&r, kPi / 2);
    D3DXVec3TransformNormal(&out, &x, &r);
    expectVecNear(out, 0, 1, 0);
    D3DXMatrixRotationX(&r, kPi / 2);
    D3DXVec3TransformNormal(&out, &y, &r);
    expectVecNear(out, 0, 0, 1);
    D3DXMatrixRotationY(&r, kPi / 2);
    D3DXVec3TransformNormal(&out, &z, &r);
    expectVecNear(out, 1, 0, 0);
    // An axis rotation about z equals RotationZ, whatever the axis length.
    D3DXMATRIX a, b;
    D3DXVECTOR3 axis(0, 0, 3);
    // The axis has length 3, so it has to be normalised before use.
    D3DXMatrixRotationAxis(&a, &axis, 0.7f);
    D3DXMatrixRotationZ(&b, 0.7f);
    expectMatrixNear(a, b, 1e-6f);
    // Normals ignore translation; coordinates do not.
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 5, 6, 7);
    D3DXVec3TransformNormal(&out, &x, &t);
    expectVecNear(out, 1, 0, 0);
    D3DXVec3TransformCoord(&out, &x, &t);
    expectVecNear(out, 6, 6, 7);
}

TEST(D3DX, VectorOperations) {
    D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), c;
    EXPECT_EQ(D3DXVec3Dot(&a, &b), 32.0f);
    D3DXVec3Cross(&c, &a, &b);
    expectVecNear(c, -3, 6, -3, 0);
    // Storing x first would spoil y: 3*4 - (-3)*6 = 30 instead of 6.
    D3DXVec3Cross(&a, &a, &b);  // aliased
    expectVecNear(a, -3, 6, -3, 0);
    D3DXVECTOR3 v(3, 0, 4);
    EXPECT_EQ(D3DXVec3Length(&v), 5.0f);
    EXPECT_EQ(D3DXVec3LengthSq(&v), 25.0f);
    D3DXVec3Normalize(&v, &v);
    expectVecNear(v, 0.6f, 0, 0.8f);
    D3DXVECTOR3 zero;
    // A zero length must give zeros, not the NaN of 0/0. The output still holds the cross product,
    // so it has to be written.
    D3DXVec3Normalize(&c, &zero);
    expectVecNear(c, 0, 0, 0, 0);
}

TEST(D3DX, Planes) {
    D3DXVECTOR3 p1(0, 0, 5), p2(1, 0, 5), p3(0, 1, 5);
    D3DXPLANE pl;
    // The order of the points sets the side the normal faces: (1, 0, 0) cross (0, 1, 0) is (0, 0,
    // 1). Swapping p2 and p3 would reverse it.
    D3DXPlaneFromPoints(&pl, &p1, &p2, &p3);
    EXPECT_NEAR(pl.a, 0, 1e-6f);
    EXPECT_NEAR(pl.b, 0, 1e-6f);
    EXPECT_NEAR(pl.c, 1, 1e-6f);
    EXPECT_NEAR(pl.d, -5, 1e-6f);
    D3DXVECTOR3 above(3, 3, 7);
    // With a coordinate d is added, 7 - 5 = 2; with a normal it is left out, giving 7.
    EXPECT_NEAR(D3DXPlaneDotCoord(&pl, &above), 2.0f, 1e-6f);
    EXPECT_NEAR(D3DXPlaneDotNormal(&pl, &above), 7.0f, 1e-6f);
    D3DXPLANE raw(0, 3, 4, 10), n;
    // The normal (0, 3, 4) has length 5, and d is divided by it too, 10/5 = 2, so the plane stays
    // where it was.
    D3DXPlaneNormalize(&n, &raw);
    EXPECT_NEAR(n.b, 0.6f, 1e-6f);
    EXPECT_NEAR(n.c, 0.8f, 1e-6f);
    EXPECT_NEAR(n.d, 2.0f, 1e-6f);
    // Moving the plane with the points: transform by the inverse transpose.
    D3DXMATRIX t, inv, it;
    D3DXMatrixTranslation(&t, 0, 0, 3);
    D3DXMatrixInverse(&inv, nullptr, &t);
    D3DXMatrixTranspose(&it, &inv);
    D3DXPLANE moved;
    // The inverse transpose holds -3 in _34, so d becomes -5 - 3 = -8, the plane z = 8.
    D3DXPlaneTransform(&moved, &pl, &it);
    EXPECT_NEAR(moved.d, -8.0f, 1e-5f);
}

}  // namespace
