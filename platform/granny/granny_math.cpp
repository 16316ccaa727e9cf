// Transforms, 4 x 4 matrices and the conversion of a whole file into
// another basis (axes, origin and units per metre).
#include <cmath>
#include <cstring>
#include <set>

#include "platform/granny/granny_internal.h"

// ---- Small helpers ----------------------------------------------------------------
void granny_QuaternionToMatrix3(const float* q, float* m) {
    // The formulas hold for a unit quaternion; q isn't normalised here. A quarter turn about z, q
    // = (0, 0, 0.7071, 0.7071), gives m[0] = 0, m[1] = -1, m[3] = 1, so for column vectors x goes
    // to y.
    float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - z * w);
    m[2] = 2 * (x * z + y * w);
    m[3] = 2 * (x * y + z * w);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - x * w);
    m[6] = 2 * (x * z - y * w);
    m[7] = 2 * (y * z + x * w);
    m[8] = 1 - 2 * (x * x + y * y);
}

// Expects a pure rotation with no scale. The four branches divide by four times a component known
// not to be small: the trace of a rotation is 4w² - 1, so a positive trace means |w| > 0.5, and
// otherwise the largest diagonal entry names the largest of x, y and z.
void granny_Matrix3ToQuaternion(const float* m, float* q) {
    float trace = m[0] + m[4] + m[8];
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q[3] = 0.25f * s;
        q[0] = (m[7] - m[5]) / s;
        q[1] = (m[2] - m[6]) / s;
        q[2] = (m[3] - m[1]) / s;
    } else if (m[0] > m[4] && m[0] > m[8]) {
        // A half turn about x has the diagonal 1, -1, -1 and trace -1, so it lands here: s =
        // sqrt(4) * 2 = 4 and q = (1, 0, 0, 0). The first branch would take the root of 0 and
        // divide by it.
        float s = std::sqrt(1.0f + m[0] - m[4] - m[8]) * 2;
        q[3] = (m[7] - m[5]) / s;
        q[0] = 0.25f * s;
        q[1] = (m[1] + m[3]) / s;
        q[2] = (m[2] + m[6]) / s;
    } else if (m[4] > m[8]) {
        float s = std::sqrt(1.0f + m[4] - m[0] - m[8]) * 2;
        q[3] = (m[2] - m[6]) / s;
        q[0] = (m[1] + m[3]) / s;
        q[1] = 0.25f * s;
        q[2] = (m[5] + m[7]) / s;
    } else {
        float s = std::sqrt(1.0f + m[8] - m[0] - m[4]) * 2;
        q[3] = (m[3] - m[1]) / s;
        q[0] = (m[2] + m[6]) / s;
        q[1] = (m[5] + m[7]) / s;
        q[2] = 0.25f * s;
    }
    granny_Normalize(q, 4);
}

// The product is built in a local array, so r may be the same matrix as a or b.
void granny_Multiply3(float* r, const float* a, const float* b) {
    float t[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    memcpy(r, t, sizeof t);
}

float granny_Determinant3(const float* m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Divides the adjugate by the determinant. A refusal leaves r as it was. The limit is on the
// determinant, which goes with the cube of a uniform scale: a scale of 1e-7 gives 1e-21 and is
// refused.
bool granny_Invert3(float* r, const float* m) {
    float d = granny_Determinant3(m);
    if (std::fabs(d) < 1e-20f) return false;
    float t[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                  m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                  m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    for (int i = 0; i < 9; i++) r[i] = t[i] / d;
    return true;
}

void granny_Transpose3(float* r, const float* m) {
    float t[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
    memcpy(r, t, sizeof t);
}

// The flags decide what counts: a part whose flag is clear is taken as identity, whatever its
// field holds. The scale-shear is applied before the rotation.
void granny_TransformLinear(const granny_transform* t, float* linear) {
    float r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (t->Flags & GrannyHasOrientation) granny_QuaternionToMatrix3(t->Orientation, r);
    if (t->Flags & GrannyHasScaleShear)
        granny_Multiply3(linear, r, &t->ScaleShear[0][0]);
    else
        memcpy(linear, r, sizeof r);
}

namespace {
// A general affine transform, column vectors: x' = L x + t.
struct Affine {
    float l[9];
    float t[3];
};
Affine ToAffine(const granny_transform* g) {
    Affine a;
    granny_TransformLinear(g, a.l);
    for (int i = 0; i < 3; i++) a.t[i] = (g->Flags & GrannyHasPosition) ? g->Position[i] : 0.0f;
    return a;
}
// Splits L into a rotation and a scale-shear (L = R S) by polar decomposition.
void FromAffine(const Affine& a, granny_transform* g) {
    // Averaging r with its inverse transpose drives its singular values to 1 and leaves the
    // rotation: a stretch of 2 becomes 1.25, then 1.025, then about 1.0003. A large stretch
    // roughly halves at each step first, hence the room for 20 steps.
    float r[9];
    memcpy(r, a.l, sizeof r);
    for (int k = 0; k < 20; k++) {
        float inv[9], invT[9];
        if (!granny_Invert3(inv, r)) break;
        granny_Transpose3(invT, inv);
        for (int i = 0; i < 9; i++) r[i] = 0.5f * (r[i] + invT[i]);
    }
    if (granny_Determinant3(r) < 0)
        for (int i = 0; i < 9; i++) r[i] = -r[i];
    // The inverse of a rotation is its transpose, so S = R^T L makes R S give back L. This has to
    // follow the sign change above.
    float rT[9], s[9];
    granny_Transpose3(rT, r);
    granny_Multiply3(s, rT, a.l);
    g->Flags = 0;
    memcpy(g->Position, a.t, sizeof g->Position);
    if (a.t[0] != 0 || a.t[1] != 0 || a.t[2] != 0) g->Flags |= GrannyHasPosition;
    granny_Matrix3ToQuaternion(r, g->Orientation);
    // q and -q are the same rotation, so w near -1 counts as no rotation too.
    if (std::fabs(g->Orientation[3]) < 1.0f - 1e-7f) g->Flags |= GrannyHasOrientation;
    memcpy(g->ScaleShear, s, sizeof s);
    // The tolerance absorbs the rounding left by the iteration, so that a rigid transform isn't
    // marked as scaled and keeps the shorter path in GrannyBuildCompositeTransform4x4.
    float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++)
        if (std::fabs(s[i] - identity[i]) > 1e-6f) g->Flags |= GrannyHasScaleShear;
}
}  // namespace

// ---- Transforms ----------------------------------------------------------------------
void GrannyMakeIdentity(granny_transform* Result) {
    memset(Result, 0, sizeof *Result);
    Result->Orientation[3] = 1;
    Result->ScaleShear[0][0] = Result->ScaleShear[1][1] = Result->ScaleShear[2][2] = 1;
}

// Applies B first, then A: L = La Lb and t = La tb + ta. Both inputs are copied into affine form
// before Result is written, so Result may be either of them. The flags of Result are worked out
// afresh from the product.
void GrannyMultiply(granny_transform* Result, const granny_transform* A, const granny_transform* B) {
    Affine a = ToAffine(A), b = ToAffine(B), r;
    granny_Multiply3(r.l, a.l, b.l);
    for (int i = 0; i < 3; i++)
        r.t[i] = a.l[i * 3] * b.t[0] + a.l[i * 3 + 1] * b.t[1] + a.l[i * 3 + 2] * b.t[2] + a.t[i];
    FromAffine(r, Result);
}

void GrannyPostMultiplyBy(granny_transform* Transform, const granny_transform* B) {
    granny_transform a = *Transform;
    GrannyMultiply(Transform, &a, B);
}

void GrannyPreMultiplyBy(granny_transform* Transform, const granny_transform* A) {
    granny_transform b = *Transform;
    GrannyMultiply(Transform, A, &b);
}

// Solves x' = L x + t for x, giving L^-1 x' - L^-1 t. A linear part that can't be inverted gives
// the identity, with no other sign to the caller.
void GrannyBuildInverse(granny_transform* Result, const granny_transform* Source) {
    Affine a = ToAffine(Source), r;
    if (!granny_Invert3(r.l, a.l)) {
        GrannyMakeIdentity(Result);
        return;
    }
    for (int i = 0; i < 3; i++) r.t[i] = -(r.l[i * 3] * a.t[0] + r.l[i * 3 + 1] * a.t[1] + r.l[i * 3 + 2] * a.t[2]);
    FromAffine(r, Result);
}

void GrannyBuildCompositeTransform4x4(const granny_transform* Transform, float* m) {
    float l[9];
    // A rotation alone (every posed bone without scale) straight from the
    // quaternion; the general case through the linear part.
    if ((Transform->Flags & (GrannyHasOrientation | GrannyHasScaleShear)) == GrannyHasOrientation)
        granny_QuaternionToMatrix3(Transform->Orientation, l);
    else
        granny_TransformLinear(Transform, l);
    // The linear part is for column vectors, while the 4 x 4 is for row vectors with the
    // translation in elements 12 to 14, so it is written transposed.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) m[r * 4 + c] = l[c * 3 + r];
        m[r * 4 + 3] = 0;
    }
    for (int c = 0; c < 3; c++) m[12 + c] = (Transform->Flags & GrannyHasPosition) ? Transform->Position[c] : 0.0f;
    m[15] = 1;
}

void GrannyMakeIdentity4x4(float* Result) {
    for (int i = 0; i < 16; i++) Result[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// With row vectors A is applied first, then B. The local array lets Result be A or B, which
// Matrix4 below relies on when it multiplies in place.
void GrannyMatrixMultiply4x4(float* Result, const float* A, const float* B) {
    float t[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t[r * 4 + c] =
                A[r * 4] * B[c] + A[r * 4 + 1] * B[4 + c] + A[r * 4 + 2] * B[8 + c] + A[r * 4 + 3] * B[12 + c];
    memcpy(Result, t, sizeof t);
}

bool GrannyMatrixInvert4x4(float* Result, const float* m) {
    // Gauss-Jordan elimination with partial pivoting, in double.
    double a[4][8];
    // The left half starts as m and the right half as the identity; the row steps that turn the
    // left into the identity turn the right into the inverse.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 8; c++) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; c++) {
        int pivot = c;
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        // The largest entry left in the column is practically zero, so m is singular. Result is
        // untouched, as it is written only after the last column.
        if (std::fabs(a[pivot][c]) < 1e-30) return false;
        if (pivot != c)
            for (int k = 0; k < 8; k++) std::swap(a[c][k], a[pivot][k]);
        // The divisor, like f below, is copied first because the loop over k overwrites the
        // element it came from.
        double d = a[c][c];
        for (int k = 0; k < 8; k++) a[c][k] /= d;
        // The column is cleared above the pivot as well as below, so no back substitution is
        // needed.
        for (int r = 0; r < 4; r++) {
            if (r == c) continue;
            double f = a[r][c];
            for (int k = 0; k < 8; k++) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) Result[r * 4 + c] = static_cast<float>(a[r][c + 4]);
    return true;
}

void GrannyGetModelInitialPlacement4x4(const granny_model* Model, float* Placement4x4) {
    if (!Model) {
        GrannyMakeIdentity4x4(Placement4x4);
        return;
    }
    GrannyBuildCompositeTransform4x4(&Model->InitialPlacement, Placement4x4);
}

// ---- Basis conversion ------------------------------------------------------------------
bool GrannyComputeBasisConversion(const granny_file_info* FileInfo, float DesiredUnitsPerMeter,
                                  const float* DesiredOrigin3, const float* DesiredRight3, const float* DesiredUp3,
                                  const float* DesiredBack3, float* ResultAffine3, float* ResultLinear3x3,
                                  float* ResultInverseLinear3x3) {
    if (!FileInfo || !FileInfo->ArtToolInfo || FileInfo->ArtToolInfo->UnitsPerMeter <= 0 || DesiredUnitsPerMeter <= 0)
        return false;
    const granny_art_tool_info* a = FileInfo->ArtToolInfo;
    // From a file at 100 units per metre to a wish of 1, k = 0.01 and a coordinate of 250 becomes
    // 2.5.
    float k = DesiredUnitsPerMeter / a->UnitsPerMeter;
    const float* from[3] = {a->RightVector, a->UpVector, a->BackVector};
    const float* to[3] = {DesiredRight3, DesiredUp3, DesiredBack3};
    // A point's part along each source axis goes along the matching desired
    // axis: L = k sum(from_i^T to_i), for row vectors.
    float l[9] = {};
    // With k = 1, a file whose right, up and back are (1, 0, 0), (0, 0, 1) and (0, -1, 0), taken
    // to the plain x, y, z axes, sends (x, y, z) to (x, z, -y). The dot products give true
    // components only if the file's axes are perpendicular unit vectors.
    for (int i = 0; i < 3; i++)
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) l[r * 3 + c] += k * from[i][r] * to[i][c];
    // Fails when the axes don't span space, such as two that are parallel. The results are written
    // after this test, so a failure leaves them alone.
    float inverse[9];
    if (!granny_Invert3(inverse, l)) return false;
    // Chosen so that the file's own origin lands on the desired one: Origin L + affine =
    // DesiredOrigin3.
    for (int c = 0; c < 3; c++)
        ResultAffine3[c] =
            DesiredOrigin3[c] - (a->Origin[0] * l[c] + a->Origin[1] * l[3 + c] + a->Origin[2] * l[6 + c]);
    memcpy(ResultLinear3x3, l, sizeof l);
    memcpy(ResultInverseLinear3x3, inverse, sizeof inverse);
    return true;
}

namespace {

struct Conversion {
    float l[9];  // row vectors: p' = p l + affine
    float inverse[9];
    float affine[3];
    float lc[9], lcInverse[9];  // the same for column vectors (transposes)
    uint32_t flags;
    // True when L mirrors (negative determinant), which reverses the winding of triangles.
    bool flips;
};

// Positions in file space take the affine part; offsets and directions must not, since a shift of
// origin doesn't change them.
void Point(const Conversion& k, float* p, bool withAffine) {
    float q[3];
    for (int c = 0; c < 3; c++)
        q[c] = p[0] * k.l[c] + p[1] * k.l[3 + c] + p[2] * k.l[6 + c] + (withAffine ? k.affine[c] : 0.0f);
    memcpy(p, q, sizeof q);
}

// A normal goes with the inverse transpose: n' = n (L^-1)^T.
void Normal(const Conversion& k, float* n, bool renormalise) {
    // The index order reads the inverse transposed. With a scale of 0.01 the inverse holds 100, so
    // a unit normal comes out 100 long unless it is renormalised.
    float q[3];
    for (int c = 0; c < 3; c++)
        q[c] = n[0] * k.inverse[c * 3] + n[1] * k.inverse[c * 3 + 1] + n[2] * k.inverse[c * 3 + 2];
    memcpy(n, q, sizeof q);
    if (renormalise) granny_Normalize(n, 3);
}

void Direction(const Conversion& k, float* v) {
    Point(k, v, false);
    granny_Normalize(v, 3);
}

// A linear map (column form) seen in the new basis: Lc M Lc^-1, with Lc the
// column form of the conversion (the transpose of the row-vector L).
void Linear3(const Conversion& k, float* m) {
    float t[9];
    granny_Multiply3(t, k.lc, m);
    granny_Multiply3(m, t, k.lcInverse);
}

void Quaternion(const Conversion& k, float* q) {
    float r[9];
    granny_QuaternionToMatrix3(q, r);
    // A uniform scale cancels in the conjugation; a reflection keeps it a rotation.
    Linear3(k, r);
    float det = granny_Determinant3(r);
    if (det < 0)
        for (float& v : r) v = -v;
    granny_Matrix3ToQuaternion(r, q);
}

// A clear orientation or scale-shear flag can stay clear, since an identity seen in another basis
// is still the identity. A position can't: the affine part may move a zero one, so its flag is
// raised when the result isn't zero.
void Transform(const Conversion& k, granny_transform* t, bool withAffine) {
    float p[3] = {t->Position[0], t->Position[1], t->Position[2]};
    Point(k, p, withAffine);
    memcpy(t->Position, p, sizeof p);
    if (p[0] != 0 || p[1] != 0 || p[2] != 0) t->Flags |= GrannyHasPosition;
    Quaternion(k, t->Orientation);
    Linear3(k, &t->ScaleShear[0][0]);
}

// Converts the controls in place; kind is 0 for positions, 1 for orientations, 2 for scale-shear.
// A curve whose dimension isn't the one its kind expects is left as it is. Control i starts at i *
// dimension, so orientation 2 starts at element 8.
void Curve(const Conversion& k, granny_curve* c, int kind) {
    int32_t dimension = GrannyGetCurveDimension(c);
    for (int32_t i = 0; i < c->KnotCount; i++) {
        float* v = c->Controls + static_cast<int64_t>(i) * dimension;
        if (kind == 0 && dimension == 3) Point(k, v, false);
        if (kind == 1 && dimension == 4) Quaternion(k, v);
        if (kind == 2 && dimension == 9) Linear3(k, v);
    }
}

void Matrix4(const Conversion& k, float* m, bool inverseWorld) {
    // World W' = Lh^-1 W A, with A = Lh Ah (row vectors; Lh the linear part in
    // 4 x 4, Ah the translation by the affine part); the inverse world is
    // then A^-1 W^-1 Lh.
    float lh[16], lhInverse[16], a[16], aInverse[16];
    GrannyMakeIdentity4x4(lh);
    GrannyMakeIdentity4x4(lhInverse);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            lh[r * 4 + c] = k.l[r * 3 + c];
            lhInverse[r * 4 + c] = k.inverse[r * 3 + c];
        }
    // Putting the affine part in the last row of Lh gives Lh Ah directly: a row vector is first
    // multiplied by L, then shifted.
    memcpy(a, lh, sizeof a);
    for (int c = 0; c < 3; c++) a[12 + c] = k.affine[c];
    GrannyMatrixInvert4x4(aInverse, a);
    if (inverseWorld) {
        GrannyMatrixMultiply4x4(m, aInverse, m);
        GrannyMatrixMultiply4x4(m, m, lh);
    } else {
        GrannyMatrixMultiply4x4(m, lhInverse, m);
        GrannyMatrixMultiply4x4(m, m, a);
    }
}

// Walks the vertex layout member by member and rewrites the recognised ones in every vertex. Names
// are matched without regard to case, and a member that isn't exactly three 32-bit floats, such as
// a four-wide tangent, is passed over.
void Vertices(const Conversion& k, granny_vertex_data* v) {
    if (!v || !v->VertexType || !v->Vertices) return;
    int32_t stride = GrannyGetTotalObjectSize(v->VertexType);
    int32_t offset = 0;
    for (const granny_data_type_definition* m = v->VertexType; m->Type != GrannyEndMember; m++) {
        int32_t size = GrannyGetMemberTypeSize(m);
        bool real3 = m->Type == GrannyReal32Member && m->ArrayWidth == 3;
        bool position = real3 && strcasecmp(m->Name, "Position") == 0;
        bool normal = real3 && (strcasecmp(m->Name, "Normal") == 0 || strcasecmp(m->Name, "Tangent") == 0 ||
                                strcasecmp(m->Name, "Binormal") == 0);
        if (position || normal) {
            for (int32_t i = 0; i < v->VertexCount; i++) {
                float p[3];
                uint8_t* at = static_cast<uint8_t*>(v->Vertices) + static_cast<int64_t>(i) * stride + offset;
                // Copied out and back because a packed vertex needn't align its floats.
                memcpy(p, at, sizeof p);
                if (position)
                    Point(k, p, true);
                else
                    Normal(k, p, k.flags & GrannyRenormalizeNormals);
                memcpy(at, p, sizeof p);
            }
        }
        // Advances for unconverted members too, or later ones would be read from the wrong place:
        // a normal after a 12-byte position starts at 12.
        offset += size;
    }
}

// Swapping the last two corners, (0, 1, 2) to (0, 2, 1), restores the facing that a mirroring
// conversion reverses. Done only when the caller's flags ask for it; an incomplete triangle at the
// end of the array is left alone.
void Topology(const Conversion& k, granny_tri_topology* t) {
    if (!t || !k.flips || !(k.flags & GrannyReorderTriangleIndices)) return;
    if (t->Indices)
        for (int32_t i = 0; i + 2 < t->IndexCount; i += 3) std::swap(t->Indices[i + 1], t->Indices[i + 2]);
    if (t->Indices16)
        for (int32_t i = 0; i + 2 < t->Index16Count; i += 3) std::swap(t->Indices16[i + 1], t->Indices16[i + 2]);
}

}  // namespace

// Converts the file in place. InverseLinear3x3 is used as given, so it must be the inverse of
// Linear3x3, as GrannyComputeBasisConversion returns them.
void GrannyTransformFile(granny_file_info* FileInfo, const float* Affine3, const float* Linear3x3,
                         const float* InverseLinear3x3, float AffineTolerance, float LinearTolerance, uint32_t Flags) {
    if (!FileInfo) return;
    Conversion k;
    memcpy(k.l, Linear3x3, sizeof k.l);
    memcpy(k.inverse, InverseLinear3x3, sizeof k.inverse);
    memcpy(k.affine, Affine3, sizeof k.affine);
    granny_Transpose3(k.lc, k.l);
    granny_Transpose3(k.lcInverse, k.inverse);
    k.flags = Flags;
    k.flips = granny_Determinant3(k.l) < 0;
    // Shared records are converted once.
    std::set<const void*> done;
    // True the first time a non-null pointer is seen, so it serves as the null test too. Without
    // it a mesh both listed in the file and bound to a model would be scaled twice, by 0.0001
    // instead of 0.01.
    auto once = [&](const void* p) { return p && done.insert(p).second; };

    auto mesh = [&](granny_mesh* m) {
        if (!once(m)) return;
        // Tested apart from the mesh, since two meshes may share vertices or topology.
        if (once(m->PrimaryVertexData)) Vertices(k, m->PrimaryVertexData);
        if (once(m->PrimaryTopology)) Topology(k, m->PrimaryTopology);
    };
    auto skeleton = [&](granny_skeleton* s) {
        if (!once(s)) return;
        for (int32_t b = 0; b < s->BoneCount; b++) {
            granny_bone& bone = s->Bones[b];
            // A root bone stands in file space and takes the affine part; a child's position is
            // relative to its parent and takes only the linear part.
            Transform(k, &bone.LocalTransform, bone.ParentIndex < 0);
            Matrix4(k, bone.InverseWorld4x4, true);
            if (once(bone.LightInfo)) Direction(k, bone.LightInfo->Direction);
            if (once(bone.CameraInfo)) {
                Direction(k, bone.CameraInfo->Forward);
                Direction(k, bone.CameraInfo->Up);
            }
        }
    };
    for (int32_t i = 0; i < FileInfo->SkeletonCount; i++) skeleton(FileInfo->Skeletons[i]);
    for (int32_t i = 0; i < FileInfo->MeshCount; i++) mesh(FileInfo->Meshes[i]);
    for (int32_t i = 0; i < FileInfo->ModelCount; i++) {
        granny_model* m = FileInfo->Models[i];
        if (!once(m)) continue;
        Transform(k, &m->InitialPlacement, true);
        if (m->Skeleton) skeleton(m->Skeleton);
        // Reaches meshes that the file's own list may not hold; those already converted are
        // skipped.
        for (int32_t j = 0; j < m->MeshBindingCount; j++) mesh(m->MeshBindings[j].Mesh);
    }
    for (int32_t i = 0; i < FileInfo->AnimationCount; i++) {
        granny_animation* a = FileInfo->Animations[i];
        if (!once(a)) continue;
        for (int32_t g = 0; g < a->TrackGroupCount; g++) {
            granny_track_group* group = a->TrackGroups[g];
            if (!once(group)) continue;
            // The group's placement takes the affine part, while the position curves below get
            // only the linear one.
            Transform(k, &group->InitialPlacement, true);
            for (int32_t t = 0; t < group->TransformTrackCount; t++) {
                granny_transform_track& track = group->TransformTracks[t];
                Curve(k, &track.PositionCurve, 0);
                Curve(k, &track.OrientationCurve, 1);
                Curve(k, &track.ScaleShearCurve, 2);
            }
        }
    }
    // The file now says what it is in: converting it again changes nothing.
    if (FileInfo->ArtToolInfo) {
        granny_art_tool_info* a = FileInfo->ArtToolInfo;
        // The determinant of a uniform scale is its cube: for 0.01 it is 1e-6, whose cube root is
        // 0.01, turning 100 units per metre into 1. The absolute value keeps a mirroring from
        // making the unit negative.
        float scale = std::cbrt(std::fabs(granny_Determinant3(k.l)));
        if (scale > 0) a->UnitsPerMeter *= scale;
        float* axes[3] = {a->RightVector, a->UpVector, a->BackVector};
        // Direction normalises, so the axes stay unit vectors and the scale is recorded in
        // UnitsPerMeter alone.
        for (float* v : axes) Direction(k, v);
        Point(k, a->Origin, true);
    }
}
