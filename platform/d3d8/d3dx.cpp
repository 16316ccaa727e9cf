// Matrix, vector and plane operations of the utility-library stand-in.
// Every function writes its whole result before returning, and every output
// may alias an input.
#include "platform/d3d8/d3dx.h"

#include <cmath>

// Builds and applies matrices for row vectors: the vector stands to the left, so a product a x b
// applies a first, and a translation lies in the fourth row. Projections map depth to 0 at the
// near plane and 1 at the far one. Results are worked out in full before they are assigned where
// an input could be the same object as out. The last functions check their arguments and pass
// texture creation and whole-surface copies on to the Direct3D device. No state is kept between
// calls.
D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : D3DMATRIX{} {
    _11 = m11, _12 = m12, _13 = m13, _14 = m14;
    _21 = m21, _22 = m22, _23 = m23, _24 = m24;
    _31 = m31, _32 = m32, _33 = m33, _34 = m34;
    _41 = m41, _42 = m42, _43 = m43, _44 = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& o) const {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &o);
    return r;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The comparison is exact, with no tolerance: a product that rounds to 0.9999999 on the diagonal
// is not an identity, while -0.0 still counts as 0.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            if (m->m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

// Row i of a meets column j of b. Moving by 1 along x and then scaling by 2 gives _41 = 1 x 2 = 2,
// while the other order leaves it at 1. The local r is what lets D3DXMatrixRotationYawPitchRoll
// pass out as an input too.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] =
                a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

// Cofactor expansion with the 2x2 minors of the lower two rows shared; kept in
// double so that near-singular matrices do not lose their inverse to rounding.
static double cofactors(const D3DXMATRIX* m, double c[4][4]) {
    const float(&a)[4][4] = m->m;
    // s0 to s5 are the 2x2 minors of the upper two rows, c0 to c5 those of the lower two. The
    // casts make each product of two floats exact in double, so rounding starts only at the
    // subtraction.
    double s0 = (double)a[0][0] * a[1][1] - (double)a[1][0] * a[0][1];
    double s1 = (double)a[0][0] * a[1][2] - (double)a[1][0] * a[0][2];
    double s2 = (double)a[0][0] * a[1][3] - (double)a[1][0] * a[0][3];
    double s3 = (double)a[0][1] * a[1][2] - (double)a[1][1] * a[0][2];
    double s4 = (double)a[0][1] * a[1][3] - (double)a[1][1] * a[0][3];
    double s5 = (double)a[0][2] * a[1][3] - (double)a[1][2] * a[0][3];
    double c5 = (double)a[2][2] * a[3][3] - (double)a[3][2] * a[2][3];
    double c4 = (double)a[2][1] * a[3][3] - (double)a[3][1] * a[2][3];
    double c3 = (double)a[2][1] * a[3][2] - (double)a[3][1] * a[2][2];
    double c2 = (double)a[2][0] * a[3][3] - (double)a[3][0] * a[2][3];
    double c1 = (double)a[2][0] * a[3][2] - (double)a[3][0] * a[2][2];
    double c0 = (double)a[2][0] * a[3][1] - (double)a[3][0] * a[2][1];
    // Adjugate (transposed cofactors) laid out as the inverse will be.
    c[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
    c[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
    c[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
    c[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
    c[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
    c[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
    c[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
    c[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
    c[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
    c[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
    c[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
    c[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
    // The fourth row undoes a translation. For a move by 5 along x, c1 is 0 x 0 - 5 x 1 = -5 and
    // a[1][1] is 1, so c[3][0] comes out as -5.
    c[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
    c[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
    c[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
    c[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
    // Each upper minor is paired with the lower minor of the other two columns. Scaling by 2, 3
    // and 4 gives s0 = 6 and c5 = 4 with the other products 0, so the determinant is 24.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
    double c[4][4];
    return (float)cofactors(m, c);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    double c[4][4];
    double det = cofactors(m, c);
    // Stored before the test, so the caller gets it even when there is no inverse. As a float it
    // can be 0 although the inverse exists: scaling by 1e-16 on all three axes gives 1e-48, which
    // only the double can hold.
    if (determinant) *determinant = (float)det;
    // A NaN or infinite determinant is refused like a zero one. out is left unchanged then, so
    // callers must look at the returned pointer.
    if (det == 0.0 || !std::isfinite(det)) return nullptr;
    double inv = 1.0 / det;
    D3DXMATRIX r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) r.m[i][j] = (float)(c[i][j] * inv);
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +y towards +z; at a quarter turn the second row, where +y lands, is (0,
// 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +z towards +x, which is why the minus sign sits in the first row here and
// not in the third.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns +x towards +y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The axis may have any length but zero, since it is normalised first. With the axis (0, 0, 1) the
// terms reduce to those of D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,  //
                      t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,  //
                      t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0,  //
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    // Roll about z, then pitch about x, then yaw about y.
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    D3DXMatrixMultiply(out, &z, &x);
    return D3DXMatrixMultiply(out, out, &y);
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn, float zf) {
    // With zn = 1 and zf = 5, q is 1.25: depth 1 gives (1.25 - 1.25) / 1 = 0 and depth 5 gives
    // (6.25 - 1.25) / 5 = 1. The 1 in the third row copies view depth into w for that division. zn
    // and zf must differ, and aspect must not be 0.
    float ys = 1.0f / std::tan(fovY * 0.5f), xs = ys / aspect, q = zf / (zf - zn);
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

// width and height are measured at the near plane: x = width / 2 at depth zn becomes zn, and
// dividing by w = zn gives 1, the right edge.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float width, float height, float zn, float zf) {
    float q = zf / (zf - zn);
    *out = D3DXMATRIX(2 * zn / width, 0, 0, 0, 0, 2 * zn / height, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

// w stays 1, so depth is linear: with zn = 1 and zf = 5 it is z x 0.25 - 0.25.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zn, float zf) {
    *out = D3DXMATRIX(2 / width, 0, 0, 0, 0, 2 / height, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// The fourth row shifts the middle of the box to 0. With l = 0, r = 640, t = 0 and b = 480, the
// point (0, 0) lands at (-1, 1) and (640, 480) at (1, -1), which puts the origin at the top left.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    // The view axes become columns, which inverts the camera's rotation, and the last row moves
    // eye to the origin. With eye (0, 0, -5) looking at the origin, z is (0, 0, 1) and the origin
    // lands at depth 5. up must not be parallel to the line of sight, or its cross product with z
    // has no direction.
    D3DXVECTOR3 z = *at - *eye, x, y;
    D3DXVec3Normalize(&z, &z);
    D3DXVec3Cross(&x, up, &z);
    D3DXVec3Normalize(&x, &x);
    // z and x are unit length and at right angles, so y needs no normalising.
    D3DXVec3Cross(&y, &z, &x);
    *out = D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, eye),
                      -D3DXVec3Dot(&y, eye), -D3DXVec3Dot(&z, eye), 1);
    return out;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    // Order matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapping them flips the sign.
    D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return D3DXVec3Dot(v, v); }
float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float len = D3DXVec3Length(v);
    // Guards the division below. Tiny vectors end here too: a component of 1e-30 squares to 1e-60,
    // below the float range, so the length is 0.
    if (len == 0.0f) {
        *out = D3DXVECTOR3();
        return out;
    }
    *out = *v * (1.0f / len);
    return out;
}

D3DXVECTOR3* D3DXVec3Add(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a + *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a - *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Scale(D3DXVECTOR3* out, const D3DXVECTOR3* v, float s) {
    *out = *v * s;
    return out;
}

// t is not clamped: from 4 to 8, 0.25 gives 5 and 2 gives 12.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float t) {
    *out = *a + (*b - *a) * t;
    return out;
}

// v counts as a point with w = 1, so the fourth row is added in full. The resulting w is kept, not
// divided out.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r(
        v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41, v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
        v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43, v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // A w of 0 has no finite point, so the result becomes the origin instead of infinities. A
    // negative w is divided by like any other, so points behind a perspective camera are not
    // filtered out.
    float inv = r.w != 0.0f ? 1.0f / r.w : 0.0f;
    *out = D3DXVECTOR3(r.x * inv, r.y * inv, r.z * inv);
    return out;
}

// Leaves out the fourth row, so a translation has no effect on a direction. The result is not
// renormalised, and under uneven scaling a surface normal stays perpendicular only if m is the
// inverse transpose.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}

// The vector's own w weighs the translation: 1 moves it in full, 0 not at all.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43,
                  v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44);
    *out = r;
    return out;
}

float D3DXVec4Dot(const D3DXVECTOR4* a, const D3DXVECTOR4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

// The order of the points sets the side the normal faces: (0, 0, 2), (1, 0, 2), (0, 1, 2) give the
// normal (0, 0, 1) and d = -2, and swapping the last two turns it round. Points on one line define
// no plane.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const D3DXVECTOR3* p3) {
    D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(out, p1, &n);
}

// d is chosen so that the point itself evaluates to 0. The normal is taken as given, so a unit one
// is needed for D3DXPlaneDotCoord to give distances.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal) {
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
    // Only a, b and c make up the length, but d is scaled as well so the plane stays where it is:
    // (0, 0, 2, -6) becomes (0, 0, 1, -3), still z = 3.
    float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (len == 0.0f) {
        *out = D3DXPLANE();
        return out;
    }
    float inv = 1.0f / len;
    *out = D3DXPLANE(p->a * inv, p->b * inv, p->c * inv, p->d * inv);
    return out;
}

float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
// Leaves out d, since a direction has no position to measure.
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v) { return p->a * v->x + p->b * v->y + p->c * v->z; }

// To move a plane along with points transformed by a matrix, m must be the inverse transpose of
// that matrix. For a move by 3 along z it holds -3 in _34, so (0, 0, 1, -2) becomes (0, 0, 1, -5).
D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m) {
    D3DXVECTOR4 v(p->a, p->b, p->c, p->d);
    D3DXVec4Transform(&v, &v, m);
    *out = D3DXPLANE(v.x, v.y, v.z, v.w);
    return out;
}

HRESULT D3DXCreateTexture(IDirect3DDevice8* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    // Both values mean one level here, not a full mip chain; a caller who wants more must give the
    // count.
    if (levels == D3DX_DEFAULT || levels == 0) levels = 1;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture);
}

namespace {

// No rectangle means the whole surface. For a 64 x 64 surface (0, 0, 64, 64) passes as well, since
// right and bottom lie one past the last pixel.
bool d3dx_WholeRect(const RECT* rect, const D3DSURFACE_DESC& desc) {
    return !rect || (rect->left == 0 && rect->top == 0 && rect->right == (int32_t)desc.Width &&
                     rect->bottom == (int32_t)desc.Height);
}

}  // namespace

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* dest, const PALETTEENTRY* destPalette, const RECT* destRect,
                                   IDirect3DSurface8* source, const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                                   uint32_t filter, D3DCOLOR colorKey) {
    if (!dest || !source || dest == source) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC to{}, from{};
    if (dest->GetDesc(&to) != D3D_OK || source->GetDesc(&from) != D3D_OK) return D3DERR_INVALIDCALL;
    // A scaled, converted or keyed copy is not done: refused whole, never done in part.
    bool plain = (filter == D3DX_FILTER_NONE || filter == D3DX_DEFAULT) && colorKey == 0 && !destPalette &&
                 !sourcePalette && to.Format == from.Format && to.Width == from.Width && to.Height == from.Height &&
                 d3dx_WholeRect(destRect, to) && d3dx_WholeRect(sourceRect, from);
    // A code of its own, so callers can tell a copy that is not supported from bad arguments and
    // fall back on another way.
    if (!plain) return D3DERR_NOTAVAILABLE;
    IDirect3DDevice8* device = nullptr;
    if (source->GetDevice(&device) != D3D_OK || !device) return D3DERR_INVALIDCALL;
    HRESULT hr = device->CopyRects(source, nullptr, 0, dest, nullptr);
    // GetDevice added a reference, which has to be given back whether or not the copy worked.
    device->Release();
    return hr;
}
