// The model runtime's behaviour: typed members, basis conversion, curves,
// controls, poses, vertex copies, indices, textures and track groups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/granny/granny.h"
#include "platform/granny_fixture.h"

using namespace grannytest;

namespace {

// Looks members up by name in a type description and checks which entry is returned and where it
// points inside the object. The offsets follow from the member sizes: an 8-byte string pointer,
// then three 4-byte values at 8, 12 and 16.
TEST(GrannyMembers, FoundByNameIgnoringCaseUntilTheEndMember) {
    Extended object{"label", 2.5f, -3, 40};
    struct Case {
        const char* name;
        int32_t type;
        int offset;
    } cases[] = {{"Label", GrannyStringMember, 0},
                 {"scale", GrannyReal32Member, 8},
                 {"COUNT", GrannyInt32Member, 12},
                 {"Flags", GrannyUInt32Member, 16}};
    for (const Case& c : cases) {
        granny_variant v;
        // Fatal on failure, because the lines after it read through v.Type and subtract from
        // v.Object.
        ASSERT_TRUE(GrannyFindMatchingMember(kExtendedType, &object, c.name, &v)) << c.name;
        EXPECT_EQ(v.Type->Type, c.type) << c.name;
        EXPECT_EQ(static_cast<uint8_t*>(v.Object) - reinterpret_cast<uint8_t*>(&object), c.offset) << c.name;
    }
    // The member listed after the end member is not part of the type.
    granny_variant v{kExtendedType, &object};
    // v starts out holding a real type and object, so the two null checks below prove that a
    // failed lookup clears the result instead of leaving the old one in place.
    EXPECT_FALSE(GrannyFindMatchingMember(kExtendedType, &object, "AfterTheEnd", &v));
    EXPECT_EQ(v.Type, nullptr);
    EXPECT_EQ(v.Object, nullptr);
    // 8 + 4 + 4 + 4 = 20: the size is the plain sum of the members up to the end member, with no
    // padding added at the tail.
    EXPECT_EQ(GrannyGetTotalObjectSize(kExtendedType), 20);
    // Vertex arrays are walked with the size from the type description, so it has to agree with
    // the C++ struct or every vertex after the first would be read from the wrong place.
    EXPECT_EQ(GrannyGetTotalObjectSize(kSourceVertexType), static_cast<int32_t>(sizeof(SourceVertex)));
}

// The size is the element size times the array width, and a width of 0 counts as one element: an
// Int32 of width 0 takes 4 bytes, a Real32 of width 3 takes 12. The end member and a type number
// outside the known ones take no space at all.
TEST(GrannyMembers, SizesAndNamesByType) {
    struct Case {
        int32_t type, width, size;
        const char* name;
    } cases[] = {{GrannyEndMember, 0, 0, "EndMember"},
                 {GrannyReferenceMember, 0, 8, "ReferenceMember"},
                 {GrannyStringMember, 2, 16, "StringMember"},
                 {GrannyReal32Member, 3, 12, "Real32Member"},
                 {GrannyUInt8Member, 4, 4, "UInt8Member"},
                 {GrannyNormalUInt8Member, 2, 2, "NormalUInt8Member"},
                 {GrannyInt32Member, 0, 4, "Int32Member"},
                 {GrannyUInt32Member, 1, 4, "UInt32Member"},
                 {99, 1, 0, "UnknownMember"}};
    for (const Case& c : cases) {
        granny_data_type_definition d{c.type, c.width, "m", nullptr};
        EXPECT_EQ(GrannyGetMemberTypeSize(&d), c.size) << c.name;
        EXPECT_STREQ(GrannyGetMemberTypeName(c.type), c.name);
    }
}

// ---- Basis conversion --------------------------------------------------------------------
const float kOrigin[3] = {0, 0, 0}, kRight[3] = {0, 1, 0}, kUp[3] = {0, 0, 1}, kBack[3] = {1, 0, 0};

// Converts a file to the engine's basis: 100 units per metre, right along y, up along z, back
// along x. The source basis is read from the file's own art tool info, so callers set that up
// before calling. It returns void because the fatal gtest assertion needs to return from the
// function it stands in.
void Convert(granny_file_info* info) {
    float affine[3], linear[9], inverse[9];
    ASSERT_TRUE(GrannyComputeBasisConversion(info, 100.0f, kOrigin, kRight, kUp, kBack, affine, linear, inverse));
    // Both flags matter to the tests: one brings stretched normals back to length one, the other
    // swaps triangle corners when the conversion mirrors space.
    GrannyTransformFile(info, affine, linear, inverse, 1e-5f, 1e-5f,
                        GrannyRenormalizeNormals | GrannyReorderTriangleIndices);
}

// Runs one file through several source bases that all describe the same physical scene, so the
// same expected positions serve every case. The checks then go from vertices to bone matrices, to
// the other vectors in the file, and end with a second conversion.
TEST(GrannyBasis, AxesAndUnitsLandWhereTheEngineBasisPutsThem) {
    struct Case {
        const char* what;
        float right[3], up[3], back[3];
        float unitsPerMeter;
    } cases[] = {
        {"right-handed, y up, metres", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f},
        {"z up, centimetres", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 100.0f},
        {"left-handed, inches", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 39.37f},
        {"already the engine's", {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 100.0f},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, since the conversion rewrites the file in place.
        SampleFile s;
        memcpy(s.art.RightVector, c.right, 12);
        memcpy(s.art.UpVector, c.up, 12);
        memcpy(s.art.BackVector, c.back, 12);
        s.art.UnitsPerMeter = c.unitsPerMeter;
        // Three vertices one metre along each source axis, normals along them.
        const float* axes[3] = {c.right, c.up, c.back};
        for (int v = 0; v < 3; v++)
            for (int i = 0; i < 3; i++) {
                // One metre expressed in the source's own unit, for example 39.37 along the axis
                // for the inch case. After scaling by 100 / 39.37 it must read 100, the same as in
                // the other cases.
                s.vertices[v].position[i] = axes[v][i] * c.unitsPerMeter;
                s.vertices[v].normal[i] = axes[v][i] * 3.0f;  // not unit: renormalised
            }
        Convert(&s.info);
        // Rows are the images of the source's right, up and back axes, one metre long: right goes
        // to +y, up to +z, back to +x. Dividing a row by 100 gives the expected unit normal.
        const float expected[3][3] = {{0, 100, 0}, {0, 0, 100}, {100, 0, 0}};
        for (int v = 0; v < 3; v++) {
            float length = 0;
            for (int i = 0; i < 3; i++) {
                EXPECT_NEAR(s.vertices[v].position[i], expected[v][i], 1e-3f) << c.what << " vertex " << v;
                EXPECT_NEAR(s.vertices[v].normal[i], expected[v][i] / 100.0f, 1e-5f) << c.what << " normal " << v;
                length += s.vertices[v].normal[i] * s.vertices[v].normal[i];
            }
            EXPECT_NEAR(length, 1.0f, 1e-5f) << c.what;
        }
        // Each bone's inverse world matrix still undoes its world matrix.
        granny_world_pose* pose = GrannyNewWorldPose(2);
        // With neither a local pose nor an offset the bones stand at rest. There the composite,
        // inverse world times world, is the identity only if the conversion changed both matrices
        // consistently.
        GrannyBuildWorldPose(&s.skeleton, 0, 2, nullptr, nullptr, pose);
        for (int b = 0; b < 2; b++) {
            // The matrix is 16 floats in a row, so the diagonal lies at 0, 5, 10 and 15, which is
            // what i % 5 == 0 picks out.
            const float* composite = GrannyGetWorldPoseComposite4x4(pose, b);
            for (int i = 0; i < 16; i++)
                EXPECT_NEAR(composite[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f)
                    << c.what << " bone " << b << " [" << i << "]";
        }
        GrannyFreeWorldPose(pose);
        // Where a source vector lands: its part along each source axis goes
        // along the matching engine axis, in engine units.
        auto landed = [&](const float* v, bool unit) {
            std::vector<float> r(3, 0.0f);
            for (int a = 0; a < 3; a++) {
                float along = v[0] * axes[a][0] + v[1] * axes[a][1] + v[2] * axes[a][2];
                for (int i = 0; i < 3; i++) r[i] += along * expected[a][i] / c.unitsPerMeter;
            }
            // Light and camera vectors are directions, so the unit scale must not show in them;
            // positions keep their length.
            if (unit) {
                float l = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                for (float& e : r) e /= l;
            }
            return r;
        };
        auto expectAt = [&](const float* got, const std::vector<float>& want, const char* what) {
            for (int i = 0; i < 3; i++)
                EXPECT_NEAR(got[i], want[i], 1e-3f) << c.what << ": " << what << " [" << i << "]";
        };
        // Bones, placements, light and camera vectors and curves move too
        // (the fixture's values, in source units, as they were built).
        SampleFile source;
        // s has been converted while source is still as the fixture built it, so each line
        // compares a converted value with the expected image of its original.
        expectAt(s.bones[0].LocalTransform.Position, landed(source.bones[0].LocalTransform.Position, false), "root");
        expectAt(s.bones[1].LocalTransform.Position, landed(source.bones[1].LocalTransform.Position, false), "child");
        expectAt(s.light.Direction, landed(source.light.Direction, true), "light");
        expectAt(s.camera.Forward, landed(source.camera.Forward, true), "camera forward");
        expectAt(s.camera.Up, landed(source.camera.Up, true), "camera up");
        // The position track has three keys of three floats each, stored one after the other; key
        // k starts at float 3 * k.
        for (int k = 0; k < 3; k++) expectAt(&s.positions[3 * k], landed(&source.positions[3 * k], false), "track key");
        // Converting a converted file again changes nothing.
        SourceVertex before[3];
        memcpy(before, s.vertices, sizeof before);
        // This can only hold if the first conversion also rewrote the axes and units recorded in
        // the file. If they still described the source, the second pass would turn and scale the
        // vertices again.
        Convert(&s.info);
        for (int v = 0; v < 3; v++)
            for (int i = 0; i < 3; i++) EXPECT_NEAR(s.vertices[v].position[i], before[v].position[i], 1e-3f) << c.what;
    }
}

// Checks that conversion and skinning can be done in either order: moving a point by the bone and
// then converting it must equal converting the point and moving it by the converted bone. A turned
// child is needed, because with translations alone a wrongly converted orientation would go
// unnoticed.
TEST(GrannyBasis, TurnedBonesMapPointsWhereTheConvertedPointsGo) {
    struct Case {
        const char* what;
        float right[3], up[3], back[3];
        float unitsPerMeter;
    } cases[] = {{"z up, centimetres", {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 100.0f},
                 {"left-handed, y up", {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 1.0f}};
    // Images of the source's right, up and back axes as unit vectors; the scale to engine units is
    // applied separately in landed.
    const float engine[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        const float* axes[3] = {c.right, c.up, c.back};
        // Splits a point into its parts along the source axes and rebuilds it on the engine axes.
        // For the z-up case (1, 2, 3) has parts 1, 3 and -2, which gives (-2, 1, 3). For the
        // left-handed case in metres the parts are 1, 2 and -3, which gives (-300, 100, 200).
        auto landed = [&](const float* v) {
            std::vector<float> r(3, 0.0f);
            for (int a = 0; a < 3; a++) {
                float along = v[0] * axes[a][0] + v[1] * axes[a][1] + v[2] * axes[a][2];
                for (int i = 0; i < 3; i++) r[i] += along * engine[a][i] * 100.0f / c.unitsPerMeter;
            }
            return r;
        };
        // Multiplies a row vector by the matrix, so the translation sits in the fourth row, at
        // elements 12 to 14.
        auto apply = [](const float* p, const float* m) {
            std::vector<float> r(3);
            for (int i = 0; i < 3; i++) r[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
            return r;
        };
        SampleFile s;
        memcpy(s.art.RightVector, c.right, 12);
        memcpy(s.art.UpVector, c.up, 12);
        memcpy(s.art.BackVector, c.back, 12);
        s.art.UnitsPerMeter = c.unitsPerMeter;
        // The child turns a third of a turn about the source's up axis.
        granny_transform& child = s.bones[1].LocalTransform;
        // Without the flag the orientation written below would not count as part of the transform.
        child.Flags |= GrannyHasOrientation;
        // A quaternion holds half the angle: a third of a turn is 120 degrees, so the half angle
        // is 60 degrees, or pi / 3. The result is the up axis times 0.866 with 0.5 as the fourth
        // component.
        float half = 3.14159265f / 3;
        for (int i = 0; i < 3; i++) child.Orientation[i] = c.up[i] * std::sin(half);
        child.Orientation[3] = std::cos(half);
        // The child's rest pose has just changed, so the stored inverse world matrices must be
        // worked out again. Otherwise the composites checked at the end would not be the identity
        // even with a correct conversion.
        ComputeInverseWorld(&s.skeleton);
        granny_world_pose* pose = GrannyNewWorldPose(2);
        GrannyBuildWorldPose(&s.skeleton, 0, 2, nullptr, nullptr, pose);
        const float p[3] = {1, 2, 3};
        // Taken before the conversion, since afterwards the source-space matrix can no longer be
        // built from this file.
        std::vector<float> before = apply(p, GrannyGetWorldPose4x4(pose, 1));
        Convert(&s.info);
        // The same pose buffer is filled again, now from the converted skeleton, replacing the
        // source matrices.
        GrannyBuildWorldPose(&s.skeleton, 0, 2, nullptr, nullptr, pose);
        std::vector<float> local = landed(p);
        std::vector<float> after = apply(local.data(), GrannyGetWorldPose4x4(pose, 1));
        // The bone's result in source space is carried over to engine space, to be compared with
        // the converted point moved by the converted bone.
        std::vector<float> want = landed(before.data());
        for (int i = 0; i < 3; i++) EXPECT_NEAR(after[i], want[i], 1e-2f) << c.what << " [" << i << "]";
        // Translations of a few hundred units leave float rounding of about 1e-5.
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(GrannyGetWorldPoseComposite4x4(pose, 1)[i], i % 5 == 0 ? 1.0f : 0.0f, 5e-5f) << c.what;
        GrannyFreeWorldPose(pose);
    }
}

// A conversion from a left-handed to a right-handed basis mirrors the mesh, which would turn its
// triangles inside out. Swapping two corners, 0 1 2 to 0 2 1, restores the facing; a conversion
// that does not mirror must leave the order alone.
TEST(GrannyBasis, AMirroringConversionKeepsTrianglesFacingOut) {
    SampleFile s;
    s.art.BackVector[2] = -1;  // left-handed source
    Convert(&s.info);
    EXPECT_EQ(s.indices[0], 0);
    EXPECT_EQ(s.indices[1], 2);
    EXPECT_EQ(s.indices[2], 1);
    SampleFile same;
    // The file is given the engine's own axes here, so there is no mirroring and the second index
    // has to stay 1.
    memcpy(same.art.RightVector, kRight, 12);
    memcpy(same.art.UpVector, kUp, 12);
    memcpy(same.art.BackVector, kBack, 12);
    Convert(&same.info);
    EXPECT_EQ(same.indices[1], 1);
}

// ---- Curves ----------------------------------------------------------------------------------
// Samples a curve the way the bridge does, without wrapping.
std::vector<float> Sample(const granny_curve& c, float t, bool loop = false) {
    int32_t dimension = GrannyGetCurveDimension(&c);
    std::vector<float> out(dimension);
    // A degree 0 curve is a constant: its value is the first set of controls, and there is no span
    // to search for.
    if (c.Degree == 0) {
        memcpy(out.data(), c.Controls, dimension * sizeof(float));
        return out;
    }
    // A span of degree d needs 2 * d knots and d + 1 controls. For degree 3 that is 6 knots and 4
    // controls, so pi has room for curves of up to 16 components.
    float ti[6], pi[64];
    int32_t k = GrannyFindKnot(c.KnotCount, c.Knots, t);
    // When looping, the curve is passed as its own predecessor and successor, so knots and
    // controls beyond either end come from the other end. Otherwise both neighbours are null and
    // the ends are extended from the curve itself.
    GrannyConstructBSplineBuffers(dimension, loop ? &c : nullptr, &c, loop ? &c : nullptr, k, ti, pi);
    // Only curves of four components, the quaternions, are asked to be normalised.
    GrannySampleBSpline(c.Degree, dimension, dimension == 4, ti, pi, t, out.data());
    return out;
}

// Cox-de Boor over the whole extended knot vector: knots mirrored at both
// ends, end controls repeated; control j spans knots j-1 .. j+d.
float Knot(const std::vector<float>& k, int j) {
    // Lets the knot index run past both ends. With the knots 0, 0.5, 1.25, 2, 3, 3.5 index -1
    // mirrors 0.5 to -0.5 and index 6 mirrors 3 to 4. The sequence keeps rising however far the
    // index goes, which the basis functions rely on.
    int n = static_cast<int>(k.size());
    // Far beyond the mirror (bases that cannot reach the curve), unit steps.
    if (j < 0) return -j < n ? k[0] - (k[-j] - k[0]) : k[0] - (k[n - 1] - k[0]) + (n - 1 + j);
    // The mirror is used up once 2 * (n - 1) - j drops below zero. For six knots that is at j =
    // 11, which gives 3.5 + 3.5 + 1 = 8.
    if (j >= n)
        return 2 * (n - 1) - j >= 0 ? k[n - 1] + (k[n - 1] - k[2 * (n - 1) - j])
                                    : k[n - 1] + (k[n - 1] - k[0]) + (j - 2 * (n - 1));
    return k[j];
}
// Evaluates one basis function straight from the recursive definition. It is slow but simple,
// which makes it a good check on the runtime's buffered evaluation.
float Basis(const std::vector<float>& k, int i, int d, float t) {
    // N_{i,d} over the knots u_i = Knot(i - 1): control i spans u_i .. u_{i+d+1}.
    if (d == 0) return (t >= Knot(k, i - 1) && t < Knot(k, i)) ? 1.0f : 0.0f;
    float a = 0, b = 0;
    // Widths of the two knot ranges the lower-degree functions span. A range of width zero, as
    // repeated knots would give, adds nothing and is skipped to avoid dividing by zero.
    float d1 = Knot(k, i + d - 1) - Knot(k, i - 1), d2 = Knot(k, i + d) - Knot(k, i);
    if (d1 > 0) a = (t - Knot(k, i - 1)) / d1 * Basis(k, i, d - 1, t);
    if (d2 > 0) b = (Knot(k, i + d) - t) / d2 * Basis(k, i + 1, d - 1, t);
    return a + b;
}
// Sums every basis function that can reach the curve, each times its control. Times outside the
// curve are clamped to its ends, as the runtime is expected to do.
float DeBoorReference(const std::vector<float>& knots, const std::vector<float>& controls, int d, float t) {
    int n = static_cast<int>(knots.size());
    // Inside the curve only; the span is closed at the last knot.
    t = std::fmin(std::fmax(t, knots[0]), knots[n - 1]);
    // The degree 0 functions are half open, so the last knot itself would fall into the mirrored
    // span after the end. The next float below it keeps t in the last real span.
    if (t >= knots[n - 1]) t = std::nextafter(knots[n - 1], knots[0]);
    float sum = 0;
    // The clamp repeats the end controls. With six knots and degree 3, j runs from -3 to 8: the
    // negative indices take the first control, and 6 to 8 take the last. Functions that do not
    // reach t are zero and do no harm.
    for (int j = -d; j < n + d; j++) sum += Basis(knots, j, d, t) * controls[std::clamp(j, 0, n - 1)];
    return sum;
}

TEST(GrannyCurves, DegreeOneGivesTheKeysAndStraightLines) {
    float knots[3] = {0, 1, 3}, controls[6] = {0, 10, 4, 20, -2, 20};
    // Three knots and six control floats make two components per key.
    granny_curve c{1, 3, knots, 6, 0, controls};
    struct Case {
        float t, x, y;
    } cases[] = {{0, 0, 10}, {0.5f, 2, 15}, {1, 4, 20}, {2, 1, 20}, {3, -2, 20}, {-1, 0, 10}, {5, -2, 20}};
    // Knots are unevenly spaced on purpose. At 0.5 the curve is half way from (0, 10) to (4, 20),
    // which is (2, 15); at 2 it is half way between the knots 1 and 3, which is (1, 20). Times
    // before the first or after the last knot give the end keys.
    for (const Case& k : cases) {
        std::vector<float> v = Sample(c, k.t);
        EXPECT_NEAR(v[0], k.x, 1e-5f) << k.t;
        EXPECT_NEAR(v[1], k.y, 1e-5f) << k.t;
    }
}

TEST(GrannyCurves, DegreesTwoAndThreeAgreeWithDeBoor) {
    std::vector<float> knots = {0, 0.5f, 1.25f, 2, 3, 3.5f};
    std::vector<float> controls = {1, -2, 0.5f, 4, 3, -1};
    for (int degree : {2, 3}) {
        granny_curve c{degree, 6, knots.data(), 6, 0, controls.data()};
        // The times cover both outsides, knots hit exactly, the inside of spans and a point just
        // before the end, where the extended knots and controls have the most influence.
        for (float t : {-1.0f, 0.0f, 0.2f, 0.5f, 0.9f, 1.25f, 1.7f, 2.6f, 3.2f, 3.49f, 3.5f, 4.0f}) {
            float expected = DeBoorReference(knots, controls, degree, t);
            EXPECT_NEAR(Sample(c, t)[0], expected, 1e-4f) << "degree " << degree << " t " << t;
        }
    }
}

TEST(GrannyCurves, FourDimensionalResultsHaveLengthOne) {
    float knots[3] = {0, 1, 2};
    // Three unit quaternions. A plain blend of two of them is shorter than one: half way between
    // the first two the squared length is only about 0.854, so the length check fails unless the
    // sampler normalises.
    float controls[12] = {0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 1, 0, 0};
    for (int degree : {1, 2, 3}) {
        granny_curve c{degree, 3, knots, 12, 0, controls};
        for (float t : {0.0f, 0.3f, 0.5f, 1.4f, 2.0f}) {
            std::vector<float> q = Sample(c, t);
            EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f) << degree << " " << t;
        }
    }
}

TEST(GrannyCurves, KnotSearches) {
    float knots[5] = {0, 1, 2, 3, 4};
    struct Case {
        float t;
        int32_t index;
    } cases[] = {{-1, 1}, {0, 1}, {0.5f, 1}, {1, 2}, {3.99f, 4}, {4, 4}, {9, 4}};
    for (const Case& c : cases) {
        // The result is the index of the first knot greater than t, held between 1 and the last
        // index, so that the span is the one from index - 1 to index. A time exactly on a knot
        // belongs to the span after it: 1 gives 2. The last knot and beyond give 4.
        EXPECT_EQ(GrannyFindKnot(5, knots, c.t), c.index) << c.t;
        // The guess is only a starting point for the search: one that is too low, too high or
        // exact must lead to the same index as the full search.
        for (int32_t guess : {1, 2, 4}) EXPECT_EQ(GrannyFindCloseKnot(5, knots, c.t, guess), c.index) << c.t;
    }
    // With one knot there is no span, so the index is 0 rather than the usual lower limit of 1.
    EXPECT_EQ(GrannyFindKnot(1, knots, 3), 0);
}

TEST(GrannyCurves, ALoopingCurveRunsFromItsLastKeyIntoItsFirst) {
    // Keys 0, 10, 0 over two seconds: looping, the curve stays periodic.
    float knots[3] = {0, 1, 2}, controls[3] = {0, 10, 0};
    granny_curve c{2, 3, knots, 3, 0, controls};
    // Compares the start with a moment just before the end. Both lie at the joint between two
    // rounds, so with wrapped neighbours they must give nearly the same value.
    EXPECT_NEAR(Sample(c, 0.0f, true)[0], Sample(c, 2.0f - 1e-6f, true)[0], 1e-3f);
}

// ---- Track groups -------------------------------------------------------------------------------
TEST(GrannyTrackGroups, BuiltInPlaceWithEveryTrack) {
    float knots[2] = {0, 2}, positions[6] = {0, 0, 0, 4, 0, 0}, values[4] = {1, 2, 3, 4};
    granny_curve position{1, 2, knots, 6, 0, positions}, value{1, 2, knots, 4, 0, values};
    // Announces one track of each of the three kinds; the calls below then add one transform, one
    // vector and one text track.
    granny_track_group_builder* b = GrannyBeginTrackGroup("camera1", 1, 1, 1);
    GrannySetTransformTrackName(b, "camera");
    GrannySetTransformTrackPosition(b, &position);
    // The name and the position curve set above belong to the track being built; the push closes
    // it. No orientation was given, so that curve must come out empty.
    GrannyPushTransformTrack(b);
    // Four control floats over two knots make two components per key, so this track is expected to
    // report dimension 2.
    GrannyPushScalarTrack(b, "uv", &value);
    GrannyAddTextEntry(b, "notes", 0.5f, "footstep");
    // The size has to be asked for once everything has been added and before the group is ended,
    // as the caller supplies the memory.
    int32_t size = GrannyGetResultingTrackGroupSize(b);
    ASSERT_GT(size, 0);
    // Rounds the size up to whole 8-byte words and adds one more as a guard. A size of 100 gives
    // 13 words plus the guard, 14 in all. Using uint64_t also aligns the block for the pointers
    // stored in it.
    std::vector<uint64_t> memory((size + 7) / 8 + 1, 0xCDCDCDCDCDCDCDCDull);
    granny_track_group* g = GrannyEndTrackGroupInPlace(b, memory.data());
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->Name, "camera1");
    ASSERT_EQ(g->TransformTrackCount, 1);
    EXPECT_STREQ(g->TransformTracks[0].Name, "camera");
    EXPECT_EQ(g->TransformTracks[0].OrientationCurve.KnotCount, 0);
    EXPECT_FLOAT_EQ(g->TransformTracks[0].PositionCurve.Controls[3], 4.0f);
    ASSERT_EQ(g->VectorTrackCount, 1);
    EXPECT_EQ(g->VectorTracks[0].Dimension, 2);
    ASSERT_EQ(g->TextTrackCount, 1);
    EXPECT_STREQ(g->TextTracks[0].Entries[0].Text, "footstep");
    // Everything lies inside the block it was given.
    EXPECT_EQ(memory.back(), 0xCDCDCDCDCDCDCDCDull);
    // The curves are copies: the caller's arrays may go.
    positions[3] = 99;
    // The caller's array now holds 99 at this place, so reading 4 shows that the group has its own
    // copy.
    EXPECT_FLOAT_EQ(g->TransformTracks[0].PositionCurve.Controls[3], 4.0f);

    granny_animation a{"walk", 2, 0.5f, 1, 0, &g};
    int32_t index = -1;
    // The group is found by its name, "camera1", without regard to case.
    EXPECT_TRUE(GrannyFindTrackGroupForModel(&a, "CAMERA1", &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(GrannyFindTrackGroupForModel(&a, "unit", &index));
}

// ---- Controls ---------------------------------------------------------------------------------------
struct Rig {
    // Must stay declared before instance, whose initialiser takes the address of the model inside
    // it. The destructor body frees the instance while the file still exists.
    SampleFile file;
    granny_model_instance* instance = GrannyInstantiateModel(&file.model);
    ~Rig() { GrannyFreeModelInstance(instance); }
    // Starts the fixture's animation on the instance at the given model clock. The order is fixed:
    // begin a builder, point track group 0 at the instance, then end it to get the control.
    granny_control* Play(float start) {
        granny_controlled_animation_builder* b = GrannyBeginControlledAnimation(start, &file.animation);
        GrannySetTrackGroupTarget(b, 0, instance);
        return GrannyEndControlledAnimation(b);
    }
    // Walks the instance's bindings to count the controls attached to it, which shows whether a
    // control was really freed without touching the control itself.
    int Count() {
        int n = 0;
        for (auto* b = GrannyModelControlsBegin(instance); b != GrannyModelControlsEnd(instance);
             b = GrannyModelControlsNext(b))
            n += GrannyGetControlFromBinding(b) != nullptr;
        return n;
    }
};

// Follows the usual way to let an animation go: fade it out, have it complete when the fade ends,
// and hand it over for freeing. The control must survive sweeps during the fade and go with the
// first sweep after it.
TEST(GrannyControls, EasedOutControlCompletesWhenTheFadeEndsAndIsFreed) {
    Rig rig;
    granny_control* c = rig.Play(0.0f);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(GrannyGetControlLocalDuration(c), 1.0f);
    EXPECT_EQ(GrannyGetControlLoopCount(c), 1);
    // A loop count of 0 means looping without end, so completion can come only from the explicit
    // time set below and not from the one-second animation running out.
    GrannySetControlLoopCount(c, 0);
    GrannySetModelClock(rig.instance, 0.4f);
    // Returns the clock at which the fade ends: 0.4 + 0.25 = 0.65.
    float end = GrannyEaseControlOut(c, 0.25f);
    EXPECT_FLOAT_EQ(end, 0.65f);
    GrannyCompleteControlAt(c, end);
    GrannyFreeControlOnceUnused(c);
    // Handing the control over does not free it while it is still playing.
    EXPECT_EQ(rig.Count(), 1);
    GrannySetModelClock(rig.instance, 0.6f);
    EXPECT_FALSE(GrannyControlIsComplete(c));
    EXPECT_GT(GrannyGetControlEffectiveWeight(c), 0.0f);
    // At 0.6 the fade has 0.05 seconds left, so the sweep must leave the control alone.
    GrannyFreeCompletedModelControls(rig.instance);
    EXPECT_EQ(rig.Count(), 1);
    GrannySetModelClock(rig.instance, 0.65f);
    EXPECT_TRUE(GrannyControlIsComplete(c));
    GrannyFreeCompletedModelControls(rig.instance);
    EXPECT_EQ(rig.Count(), 0);
}

// What a pose is sampled from moves the instance's change count; asking for
// what already holds does not.
TEST(GrannyControls, TheChangeCountMovesWithWhatThePoseComesFrom) {
    Rig rig;
    granny_control* c = rig.Play(0.0f);
    GrannySetModelClock(rig.instance, 0.25f);
    // The steps share one rig and run in order, each starting from the state the last one left.
    // Setting the control clock to 0.5 changes nothing only because the step before moved the
    // model clock there. The step that frees the control has to be last, since the pointer is no
    // good afterwards.
    const struct {
        const char* step;
        void (*change)(Rig&, granny_control*);
        bool moves;
    } steps[] = {
        {"the same model clock", [](Rig& r, granny_control*) { GrannySetModelClock(r.instance, 0.25f); }, false},
        {"another model clock", [](Rig& r, granny_control*) { GrannySetModelClock(r.instance, 0.5f); }, true},
        {"the same control clock", [](Rig&, granny_control* k) { GrannySetControlClock(k, 0.5f); }, false},
        {"another control clock", [](Rig&, granny_control* k) { GrannySetControlClock(k, 0.75f); }, true},
        {"a local clock", [](Rig&, granny_control* k) { GrannySetControlRawLocalClock(k, 0.1f); }, true},
        {"a loop count", [](Rig&, granny_control* k) { GrannySetControlLoopCount(k, 0); }, true},
        {"the completion check", [](Rig&, granny_control* k) { GrannySetControlCompletionCheckFlag(k, false); }, true},
        {"a completion", [](Rig&, granny_control* k) { GrannyCompleteControlAt(k, 2.0f); }, true},
        {"a fade in", [](Rig&, granny_control* k) { GrannyEaseControlIn(k, 0.5f, false); }, true},
        {"a fade out", [](Rig&, granny_control* k) { GrannyEaseControlOut(k, 0.5f); }, true},
        {"a control added", [](Rig& r, granny_control*) { r.Play(0.0f); }, true},
        {"owned until unused", [](Rig&, granny_control* k) { GrannyFreeControlOnceUnused(k); }, false},
        {"nothing complete to free", [](Rig& r, granny_control*) { GrannyFreeCompletedModelControls(r.instance); },
         false},
        {"a control freed", [](Rig&, granny_control* k) { GrannyFreeControl(k); }, true},
    };
    for (const auto& s : steps) {
        uint32_t before = GrannyGetModelInstanceChanges(rig.instance);
        s.change(rig, c);
        // Only whether the count differs is checked, not by how much, so a call may raise it more
        // than once.
        EXPECT_EQ(GrannyGetModelInstanceChanges(rig.instance) != before, s.moves) << s.step;
    }
    EXPECT_EQ(GrannyGetModelInstanceChanges(nullptr), 0u);
}

TEST(GrannyControls, LoopingWithoutTheCheckNeverCompletes) {
    Rig rig;
    granny_control* c = rig.Play(0.0f);
    GrannySetControlLoopCount(c, 0);
    // With the check off the control is not judged complete whatever the clock says, so the sweeps
    // in the loop find nothing to free.
    GrannySetControlCompletionCheckFlag(c, false);
    for (float t : {0.5f, 1.0f, 10.0f, 1000.25f}) {
        GrannySetModelClock(rig.instance, t);
        GrannyFreeCompletedModelControls(rig.instance);
        EXPECT_FALSE(GrannyControlIsComplete(c)) << t;
        // The animation lasts one second, so the local clock wraps to the fraction of the model
        // clock: 1000.25 gives 0.25, and exactly 1.0 gives 0.
        EXPECT_NEAR(GrannyGetControlClampedLocalClock(c), std::fmod(t, 1.0f), 1e-3f) << t;
    }
    EXPECT_EQ(rig.Count(), 1);
}

TEST(GrannyControls, AnOwnedControlIsNotFreedBehindItsOwner) {
    Rig rig;
    granny_control* c = rig.Play(0.0f);  // plays once, then completes
    GrannySetModelClock(rig.instance, 1.5f);
    EXPECT_TRUE(GrannyControlIsComplete(c));
    // Half a second past its end, a control that plays once holds its last moment instead of
    // wrapping.
    EXPECT_FLOAT_EQ(GrannyGetControlClampedLocalClock(c), 1.0f);
    GrannyFreeCompletedModelControls(rig.instance);
    // The sweep passes over a complete control that nobody has handed over, so the caller's
    // pointer stays good.
    EXPECT_EQ(rig.Count(), 1);
    GrannyFreeControlOnceUnused(c);  // complete: freed now
    EXPECT_EQ(rig.Count(), 0);
}

// Two controls on one instance share its model clock but keep their own local clocks. The test
// goes through local time, completion time, fades and the order of the walk, with each step
// building on the clock set before it.
TEST(GrannyControls, ClocksAndTheWalkOverAnInstancesControls) {
    Rig rig;
    granny_control* a = rig.Play(2.0f);
    granny_control* b = rig.Play(3.0f);
    GrannySetModelClock(rig.instance, 3.25f);
    EXPECT_FLOAT_EQ(GrannyGetControlClock(a), 3.25f);
    // Local time counts from the control's start: 3.25 - 2 = 1.25. The raw clock is not limited to
    // the one-second duration.
    EXPECT_FLOAT_EQ(GrannyGetControlRawLocalClock(a), 1.25f);
    GrannySetControlRawLocalClock(b, 0.75f);
    EXPECT_FLOAT_EQ(GrannyGetControlClampedLocalClock(b), 0.75f);
    // At 3.25 the control is 0.75 into a one-second animation, so it started at 2.5 and completes
    // at 3.5.
    EXPECT_FLOAT_EQ(GrannyGetControlCompletionClock(b), 3.25f - 0.75f + 1.0f);
    // Made endless here, as b would otherwise reach its completion at 3.5, just where its weight
    // is read below.
    GrannySetControlLoopCount(b, 0);
    float in = GrannyEaseControlIn(b, 0.5f, false);
    // The fade starts at the current clock: 3.25 + 0.5 = 3.75. At 3.5 it is half way, hence the
    // weight of 0.5.
    EXPECT_FLOAT_EQ(in, 3.75f);
    EXPECT_FLOAT_EQ(GrannyGetControlEffectiveWeight(b), 0.0f);
    GrannySetModelClock(rig.instance, 3.5f);
    EXPECT_NEAR(GrannyGetControlEffectiveWeight(b), 0.5f, 1e-5f);
    // Fading in again from the current weight goes on from a half, not from nothing.
    GrannyEaseControlIn(b, 1.0f, true);
    EXPECT_NEAR(GrannyGetControlEffectiveWeight(b), 0.5f, 1e-5f);
    GrannySetModelClock(rig.instance, 4.0f);
    // The second fade runs from 0.5 at clock 3.5 to 1 at clock 4.5. Half way through it the weight
    // is 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_NEAR(GrannyGetControlEffectiveWeight(b), 0.75f, 1e-5f);
    // With false as the last argument the fade begins at zero, whatever weight the control had.
    GrannyEaseControlIn(b, 1.0f, false);
    EXPECT_FLOAT_EQ(GrannyGetControlEffectiveWeight(b), 0.0f);
    std::vector<granny_control*> walked;
    for (auto* x = GrannyModelControlsBegin(rig.instance); x != GrannyModelControlsEnd(rig.instance);
         x = GrannyModelControlsNext(x))
        walked.push_back(GrannyGetControlFromBinding(x));
    // The walk gives the controls in the order they were added.
    EXPECT_EQ(walked, (std::vector<granny_control*>{a, b}));
    // A track group that is not there gives no control.
    granny_controlled_animation_builder* builder = GrannyBeginControlledAnimation(0, &rig.file.animation);
    GrannySetTrackGroupTarget(builder, 5, rig.instance);
    EXPECT_EQ(GrannyEndControlledAnimation(builder), nullptr);
}

// ---- Poses --------------------------------------------------------------------------------------------
void ExpectMatrix(const float* m, const float (&expected)[16], const char* what) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], expected[i], 1e-5f) << what << " [" << i / 4 << "][" << i % 4 << "]";
}

// Checks the whole path from sampling to world matrices against numbers worked out by hand, using
// a turned child so that the order of multiplication shows.
TEST(GrannyPoses, TwoBoneRigMatchesMatricesComputedByHand) {
    SampleFile s;
    // The child turns a quarter about z (a quaternion of (0, 0, sin 45, cos 45)).
    granny_transform& child = s.bones[1].LocalTransform;
    child.Flags |= GrannyHasOrientation;
    child.Orientation[2] = std::sqrt(0.5f);
    child.Orientation[3] = std::sqrt(0.5f);
    // The stored inverses must match the turned child, or the composites at the end would not come
    // out as the identity.
    ComputeInverseWorld(&s.skeleton);
    granny_model_instance* instance = GrannyInstantiateModel(&s.model);
    granny_local_pose* local = GrannyNewLocalPose(2);
    granny_world_pose* world = GrannyNewWorldPose(2);
    // No control is playing, so sampling gives the rest pose.
    GrannySampleModelAnimations(instance, 0, 2, local);
    float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};  // 5 up
    // The offset is applied on top of the root and reaches the child through it, which is why both
    // expected matrices have 5 in the z place.
    GrannyBuildWorldPose(&s.skeleton, 0, 2, local, offset, world);
    // Root: translation (1, 0, 0) then the offset: (1, 0, 5) in the fourth row.
    const float root[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 1};
    ExpectMatrix(GrannyGetWorldPose4x4(world, 0), root, "root");
    // Child: x turns to y, y to -x (row vectors), placed at (0, 2, 0) from the root.
    const float childWorld[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 5, 1};
    // The translation is the root's (1, 0, 5) plus the child's own (0, 2, 0), as the root does not
    // turn: (1, 2, 5).
    ExpectMatrix(GrannyGetWorldPose4x4(world, 1), childWorld, "child");
    // The rest pose without offset composes to the identity for every bone.
    GrannyBuildWorldPose(&s.skeleton, 0, 2, local, nullptr, world);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int b = 0; b < 2; b++) ExpectMatrix(GrannyGetWorldPoseComposite4x4(world, b), identity, "composite");
    // Aligned SIMD loads fault on addresses that are not a multiple of 16, so the array has to
    // start on such a boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GrannyGetWorldPoseComposite4x4Array(world)) % 16, 0u);
    GrannyFreeWorldPose(world);
    GrannyFreeLocalPose(local);
    GrannyFreeModelInstance(instance);
}

TEST(GrannyPoses, AnimationMovesTheBoneItNames) {
    Rig rig;
    granny_control* c = rig.Play(0.0f);
    ASSERT_NE(c, nullptr);
    granny_local_pose* local = GrannyNewLocalPose(2);
    granny_world_pose* world = GrannyNewWorldPose(2);
    GrannySetModelClock(rig.instance, 0.25f);
    // Samples and builds the world matrices in one call, so no separate world pose step follows.
    GrannySampleModelAnimationsAccelerated(rig.instance, 2, nullptr, local, world);
    // The root's track runs (0,0,0) -> (10,0,0) over half a second.
    EXPECT_NEAR(GrannyGetLocalPoseTransform(local, 0)->Position[0], 5.0f, 1e-4f);
    // The child sits at (0, 2, 0) from the root, so its x is the animated root's 5 and its y stays
    // 2.
    EXPECT_NEAR(GrannyGetWorldPose4x4(world, 1)[12], 5.0f, 1e-4f);
    EXPECT_NEAR(GrannyGetWorldPose4x4(world, 1)[13], 2.0f, 1e-4f);  // the child keeps its rest offset
    // Half faded in: half way between rest (1, 0, 0) and the track.
    GrannyEaseControlIn(c, 0.5f, false);
    GrannySetModelClock(rig.instance, 0.5f);
    GrannySampleModelAnimations(rig.instance, 0, 2, local);
    EXPECT_NEAR(GrannyGetLocalPoseTransform(local, 0)->Position[0], 0.5f * 1.0f + 0.5f * 10.0f, 1e-4f);
    GrannyFreeWorldPose(world);
    GrannyFreeLocalPose(local);
}

TEST(GrannyPoses, TransformsComposeInvertAndFindBones) {
    granny_transform a, b, ab, inverse, product;
    Translation(&a, 1, 2, 3);
    Translation(&b, 0, 0, 0);
    // Assigned rather than added, so b counts as a pure rotation with no position part.
    b.Flags = GrannyHasOrientation;
    b.Orientation[2] = std::sqrt(0.5f);
    b.Orientation[3] = std::sqrt(0.5f);
    GrannyMultiply(&ab, &a, &b);  // b first, then a
    float m[16];
    GrannyBuildCompositeTransform4x4(&ab, m);
    // The upper rows are b's quarter turn about z, and the fourth row is a's translation
    // unchanged, since b acts first and has none of its own. In the other order the translation
    // would be turned too.
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    ExpectMatrix(m, expected, "a b");
    GrannyBuildInverse(&inverse, &ab);
    // Inverting the product rather than a or b alone tests rotation and translation together.
    GrannyMultiply(&product, &ab, &inverse);
    GrannyBuildCompositeTransform4x4(&product, m);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrix(m, identity, "a a^-1");
    SampleFile s;
    int32_t index = -1;
    EXPECT_TRUE(GrannyFindBoneByName(&s.skeleton, "CHILD", &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(GrannyFindBoneByName(&s.skeleton, "tail", &index));
}

// ---- Meshes and textures ------------------------------------------------------------------------------
// The engine's 56-byte vertex.
const granny_data_type_definition kEngineVertex[] = {{GrannyReal32Member, 3, "Position", nullptr},
                                                     {GrannyNormalUInt8Member, 2, "BoneWeights", nullptr},
                                                     {GrannyUInt8Member, 2, "BoneIndices", nullptr},
                                                     {GrannyReal32Member, 3, "Normal", nullptr},
                                                     {GrannyUInt8Member, 4, "DiffuseColor0", nullptr},
                                                     {GrannyUInt8Member, 4, "DiffuseColor1", nullptr},
                                                     {GrannyReal32Member, 2, "TextureCoordinates0", nullptr},
                                                     {GrannyReal32Member, 2, "TextureCoordinates1", nullptr},
                                                     {GrannyUInt32Member, 1, "UVTransformIndex", nullptr},
                                                     {GrannyEndMember, 0, nullptr, nullptr}};

// Converts the fixture's vertices to another layout, matching members by name. In the target,
// weights start at byte 12, bone indices at 14, the normal at 16, the colours at 28 and 32, the
// texture coordinates at 36 and 44, and the transform index at 52.
TEST(GrannyMeshes, VerticesCopiedIntoTheEngineLayoutWithWholeWeights) {
    SampleFile s;
    ASSERT_EQ(GrannyGetTotalObjectSize(kEngineVertex), 56);
    // Filled with a value other than zero, so the zero checks below prove that missing members are
    // written and not merely skipped.
    std::vector<uint8_t> out(3 * 56, 0xEE);
    GrannyCopyMeshVertices(&s.mesh, kEngineVertex, out.data());
    // Runs on the copied data, because the weights become bytes only in the copy and rounding can
    // leave their sum off 255.
    GrannyOneNormalizeWeights(3, kEngineVertex, out.data());
    for (int v = 0; v < 3; v++) {
        const uint8_t* at = out.data() + 56 * v;
        float position[3], normal[3], uv[2];
        // Copied out with memcpy, as the buffer is plain bytes and is not to be read as floats
        // through a cast.
        memcpy(position, at, 12);
        memcpy(normal, at + 16, 12);
        memcpy(uv, at + 36, 8);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(position[i], s.vertices[v].position[i]);
        EXPECT_FLOAT_EQ(normal[2], 1.0f);
        EXPECT_FLOAT_EQ(uv[0], s.vertices[v].uv[0]);
        EXPECT_EQ(at[12] + at[13], 255) << "vertex " << v;
        EXPECT_EQ(at[14], s.vertices[v].boneIndices[0]);
        EXPECT_EQ(at[15], s.vertices[v].boneIndices[1]);
        // Members the source lacks are zero.
        EXPECT_EQ(at[28] | at[29] | at[30] | at[31], 0);
        EXPECT_EQ(at[52] | at[53] | at[54] | at[55], 0);
    }
    // 0.3333 and 0.6667 quantise to 85 and 170.
    EXPECT_EQ(out[56 + 12], 85);
    EXPECT_EQ(out[56 + 13], 170);
}

TEST(GrannyMeshes, IndicesGroupsAndBindings) {
    SampleFile s;
    EXPECT_EQ(GrannyGetMeshIndexCount(&s.mesh), 3);
    uint32_t wide[3];
    // The widths are in bytes, 2 to 4 here and 4 back to 2 below; the round trip must return the
    // original indices.
    GrannyConvertIndices(3, 2, GrannyGetMeshIndices(&s.mesh), 4, wide);
    EXPECT_EQ(wide[2], 2u);
    uint16_t narrow[3];
    GrannyConvertIndices(3, 4, wide, 2, narrow);
    EXPECT_EQ(memcmp(narrow, s.indices, sizeof narrow), 0);
    EXPECT_EQ(GrannyGetMeshTriangleGroupCount(&s.mesh), 1);
    EXPECT_EQ(GrannyGetMeshTriangleGroups(&s.mesh)[0].TriCount, 1);
    EXPECT_FALSE(GrannyMeshIsRigid(&s.mesh));
    granny_skeleton reversed = s.skeleton;
    // The same two bones in swapped order. A binding that matched by position would give 0 and 1,
    // while one that matches by name gives 1 and 0.
    granny_bone bones[2] = {s.bones[1], s.bones[0]};
    reversed.Bones = bones;
    granny_mesh_binding* binding = GrannyNewMeshBinding(&s.mesh, &reversed, &reversed);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(GrannyGetMeshBindingToBoneIndices(binding)[0], 1);
    EXPECT_EQ(GrannyGetMeshBindingToBoneIndices(binding)[1], 0);
    GrannyFreeMeshBinding(binding);
}

// Packs its inputs into the pixels so the test can see what it was called with: the sub-format
// lands in red and the first block byte in blue, with full alpha.
bool FakeDecoder(int32_t subFormat, const uint8_t* blocks, uint32_t w, uint32_t h, uint32_t* argb) {
    for (uint32_t i = 0; i < w * h; i++) argb[i] = 0xFF000000u | (static_cast<uint32_t>(subFormat) << 16) | blocks[0];
    return true;
}

TEST(GrannyTextures, CopiedAsBgraPixels) {
    SampleFile s;
    // Rows are 12 bytes apart while two pixels take 8, so the second row starts at byte 12 and the
    // copy has to respect the stride.
    uint8_t pixels[2 * 12] = {};
    ASSERT_TRUE(GrannyCopyTextureImage(&s.texture, 0, 0, GrannyBGRA8888, 2, 2, 12, pixels));
    EXPECT_EQ(memcmp(pixels, s.pixels, 8), 0);
    EXPECT_EQ(memcmp(pixels + 12, s.pixels + 8, 8), 0);
    EXPECT_FALSE(GrannyCopyTextureImage(&s.texture, 0, 1, GrannyBGRA8888, 1, 1, 4, pixels));  // no such level
    // The image is 2 by 2; a request for another size is refused, not rescaled.
    EXPECT_FALSE(GrannyCopyTextureImage(&s.texture, 0, 0, GrannyBGRA8888, 4, 4, 16, pixels));
    // Compressed images go through the installed decoder, and fail without one.
    uint8_t block[8] = {0x42};
    granny_texture_mip_level level{0, 8, block};
    granny_texture_image image{1, 0, &level};
    // A 4 by 4 image is one block of 8 bytes for sub-format 1, and decodes to 4 * 4 * 4 = 64 bytes
    // of pixels.
    granny_texture dxt{"d.dds", 0, 4, 4, GrannyS3TCEncoding, 1, 1, &image, {nullptr, nullptr}};
    uint8_t out[64];
    GrannySetS3TCDecoder(nullptr);
    EXPECT_FALSE(GrannyCopyTextureImage(&dxt, 0, 0, GrannyBGRA8888, 4, 4, 16, out));
    GrannySetS3TCDecoder(FakeDecoder);
    ASSERT_TRUE(GrannyCopyTextureImage(&dxt, 0, 0, GrannyBGRA8888, 4, 4, 16, out));
    // The decoder returns 32-bit ARGB values, which little-endian memory holds as blue, green,
    // red, alpha.
    EXPECT_EQ(out[0], 0x42);  // blue first
    EXPECT_EQ(out[2], 1);     // red: the sub-format
    EXPECT_EQ(out[3], 0xFF);
    // The texture reaches this level through pointers, so the change takes effect at once. The
    // copy must refuse before the decoder reads past the data.
    level.PixelByteCount = 4;  // short of one block
    EXPECT_FALSE(GrannyCopyTextureImage(&dxt, 0, 0, GrannyBGRA8888, 4, 4, 16, out));
    // The decoder is shared by the whole runtime, so it is taken out again to leave the other
    // tests unaffected.
    GrannySetS3TCDecoder(nullptr);
}

TEST(GrannyAllocator, InstalledHeapServesAndFreesItsOwnBlocks) {
    // Static, because the lambdas below are passed as plain function pointers and so cannot
    // capture local variables.
    static int allocated = 0, freed = 0;
    auto allocate = [](const char*, int32_t, int32_t, int32_t size) -> void* {
        allocated++;
        return malloc(size);
    };
    auto deallocate = [](const char*, int32_t, void* memory) {
        freed++;
        free(memory);
    };
    SampleFile s;
    // Allocated before the switch and freed after it, to check that a block returns to the heap it
    // came from and not to the one installed at the time.
    granny_local_pose* before = GrannyNewLocalPose(2);  // from the runtime's own heap
    EXPECT_TRUE(GrannySetAllocator(allocate, deallocate));
    granny_world_pose* pose = GrannyNewWorldPose(3);
    EXPECT_GT(allocated, 0);
    GrannyFreeLocalPose(before);  // still goes back to the runtime's own heap
    // Passing the earlier block to the installed free function would have raised this count, and
    // would have given free memory it might not own.
    EXPECT_EQ(freed, 0);
    GrannyFreeWorldPose(pose);
    // Equal counts show that the pose returned every block it had taken from the installed heap.
    EXPECT_EQ(freed, allocated);
    // Null for both puts the runtime's own heap back, so later tests do not call into these
    // lambdas.
    GrannySetAllocator(nullptr, nullptr);
}

}  // namespace
