/*
 * Tests the single-precision sine and tangent tables, the sine, cosine and arctangent built on
 * them, and the 4x4 matrix functions. A matrix is 16 floats row by row, multiplies a column vector
 * and keeps its translation in elements 3, 7 and 11. Values read from the tables are compared bit
 * for bit, products with a tolerance of zero, and results of longer calculations with a small
 * tolerance. Several tests build their expected matrices with matrix_Multiply and the single-axis
 * rotations, so when those fail, look at them first. The last test runs the listing writers of
 * both the integer and the float module.
 */
#include "shared/core/matrix.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "shared/core/imath.h"
#include "shared/core/util.h"
#include "support/temp_folder.h"

namespace {

// A full turn of 2^32 has 2048 of these steps, and a quarter turn has 512.
const uint32_t kStep = 1u << 21;

// An unreadable file gives an empty string. In the regeneration test the entry count catches that,
// since nothing can be parsed from it.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The float entries of a generated table source, read back as the compiler
// reads them.
std::vector<float> ParseFloatTable(const std::string& source) {
    std::vector<float> values;
    std::istringstream in(source);
    std::string line;
    while (std::getline(in, line)) {
        // Keeps just the entry lines, which are indented by two spaces and end in a comma, such as
        // "  0.003068f,". The number conversion then stops at the f by itself.
        if (line.size() < 4 || line.compare(0, 2, "  ") != 0 || line.back() != ',') continue;
        values.push_back(strtof(line.c_str(), nullptr));
    }
    return values;
}

// Comparing bits tells -0.0 from 0.0, which == does not. The copy through memcpy avoids reading a
// float through a pointer of another type.
uint32_t Bits(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

TEST(MatrixTables, EntriesAndExceptions) {
    const float* s = matrix_GetSinTable();
    const float* t = matrix_GetTanTable();
    EXPECT_EQ(s[0], 0.0f);
    // The exact sine is 0.00306796; the entry has the six decimals of the printed text.
    EXPECT_EQ(s[1], 0.003068f);
    EXPECT_EQ(s[512], 1.0f);
    EXPECT_EQ(s[1536], -1.0f);
    // Half a turn prints as "-0.000000": the sign survives the round trip.
    EXPECT_EQ(Bits(s[1024]), 0x80000000u);
    // The table step is slightly larger than a 2048th of a turn. Half a turn therefore lands just
    // past pi with a tiny negative sine, and a full turn just past zero with a tiny positive one,
    // which prints without a sign.
    EXPECT_EQ(Bits(s[2048]), 0u);
    EXPECT_EQ(t[256], 1.0f);
    // For the same reason 512 steps end about 2.3e-8 past the quarter turn, where the tangent is
    // hugely negative instead of positive.
    EXPECT_EQ(t[512], -43093940.0f);
}

TEST(MatrixTables, TextRoundTripAndRegeneration) {
    testsupport::TempFolder folder("oru_matrixgen");
    ASSERT_EQ(matrix_SaveSinTable((folder / "sintable.h").c_str()), 1);
    ASSERT_EQ(matrix_SaveTanTable((folder / "tantable.h").c_str()), 1);
    struct Case {
        const char* name;
        const float* table;
        int count;
    } const cases[] = {
        {"sintable.h", matrix_GetSinTable(), MATRIX_SINTABLE_ENTRIES},
        {"tantable.h", matrix_GetTanTable(), MATRIX_TANTABLE_ENTRIES},
    };
    for (const Case& c : cases) {
        std::string fresh = ReadWhole(folder / c.name);
        std::string stored = ReadWhole(std::filesystem::path(ORU_SOURCE_DIR) / "shared" / "core" / c.name);
        EXPECT_TRUE(fresh == stored) << c.name << " differs from a fresh run of its tool";
        std::vector<float> parsed = ParseFloatTable(fresh);
        ASSERT_EQ((int)parsed.size(), c.count);
        // Entry by entry, the compiled table must equal the text read back, down to the sign of
        // zero.
        for (int k = 0; k < c.count; k++) ASSERT_EQ(Bits(parsed[k]), Bits(c.table[k])) << c.name << " " << k;
    }
    // Every sine line is the double value printed with "%f".
    std::istringstream lines(ReadWhole(folder / "sintable.h"));
    std::string line;
    // The four reads leave the fourth line of the file in line, and the entries start right after
    // it.
    for (int i = 0; i < 4; i++) std::getline(lines, line);
    EXPECT_EQ(line, "const float SinTableData[] = {");
    for (int k = 0; k < MATRIX_SINTABLE_ENTRIES; k++) {
        std::getline(lines, line);
        char expected[64];
        snprintf(expected, sizeof expected, "  %ff,", sin(k * 0.00306796162109375));
        ASSERT_EQ(line, expected) << k;
    }
}

TEST(MatrixTables, ChecksumIsTheCrcOfTheLittleEndianSingles) {
    const float* s = matrix_GetSinTable();
    std::vector<uint8_t> bytes;
    for (int k = 0; k < MATRIX_SINTABLE_ENTRIES; k++)
        for (int b = 0; b < 4; b++) bytes.push_back((uint8_t)(Bits(s[k]) >> (8 * b)));
    // 2561 entries of 4 bytes: a full turn of 2048, a quarter turn more for the cosine, and one
    // further entry for interpolation.
    ASSERT_EQ(bytes.size(), 10244u);
    EXPECT_EQ(matrix_TableChecksum(), util_Crc32(0, bytes.data(), bytes.size()));
}

TEST(MatrixSinCos, WholeAnglesAndInterpolation) {
    const float* s = matrix_GetSinTable();
    for (uint32_t k = 0; k < 2048; k++) {
        float a, b, na, nb;
        matrix_SinCos(k * kStep, &a, &b);
        matrix_SinCosNoLerp(k * kStep, &na, &nb);
        ASSERT_EQ(Bits(a), Bits(na)) << k;
        ASSERT_EQ(Bits(b), Bits(nb)) << k;
        ASSERT_EQ(Bits(na), Bits(s[k]));
        ASSERT_EQ(Bits(nb), Bits(s[k + 512]));
    }
    float sine, cosine;
    matrix_SinCosNoLerp(0x40000000, &sine, &cosine);
    EXPECT_EQ(sine, 1.0f);
    EXPECT_EQ(cosine, 0.0f);
    // Half way between entries 0 and 1.
    matrix_SinCos(1u << 20, &sine, nullptr);
    // The divisor is 2^21 - 1, not 2^21, so the largest fraction comes out as 1 and half a step
    // slightly above 0.5. The expected value repeats these float operations in the same order
    // because it is compared by bits.
    float f = (float)(1u << 20) * (1.0f / 2097151.0f);
    EXPECT_EQ(Bits(sine), Bits(s[0] + f * (s[1] - s[0])));
    // Close to the runtime everywhere.
    for (uint32_t k = 0; k < 4096; k++) {
        // The stride is a little over half a table step, so the samples fall at changing places
        // between entries. The product passes 2^32 near the end, which simply wraps round the
        // circle.
        uint32_t a = k * 0x00100F01u;
        matrix_SinCos(a, &sine, &cosine);
        double radians = a * (2.0 * M_PI / 4294967296.0);
        // A straight line between entries is off by at most step^2 / 8, about 1.2e-6, and the
        // sixth decimal adds about 5e-7, so the tolerance leaves ample room.
        ASSERT_NEAR(sine, sin(radians), 2e-5);
        ASSERT_NEAR(cosine, cos(radians), 2e-5);
    }
}

// As in the integer version, x comes before y, a steep vector snaps to the vertical axis, and an
// exact diagonal gives 255 steps and not 256.
TEST(MatrixAtan2, AxesQuadrantsAndNearTheRuntime) {
    struct Case {
        float x, y;
        uint32_t angle;
    } const cases[] = {
        {0, 0, 0xC0000000},
        {5, 0, 0},
        {-5, 0, 0x80000000},
        {0, 5, 0x40000000},
        {0, -5, 0xC0000000},
        {1, 20000, 0x40000000},
        {1, -20000, 0xC0000000},
        {1, 1, 255 * kStep},
        {-1, 1, (1024 - 255) * kStep},
        {-1, -1, 1279 * kStep},
        {1, -1, 1793 * kStep},
    };
    for (const Case& c : cases) EXPECT_EQ(matrix_Atan2(c.x, c.y), c.angle) << c.x << ", " << c.y;
    for (int k = 1; k < 360; k++) {
        // The axes are covered by the table above. Here the rounded pi would leave a tiny value
        // where a coordinate should be zero.
        if (k % 90 == 0) continue;
        double radians = k * (M_PI / 180.0);
        float x = (float)cos(radians), y = (float)sin(radians);
        double exact = radians * (4294967296.0 / (2.0 * M_PI));
        double apart = ((double)matrix_Atan2(x, y) - exact) / kStep;
        // The table search may be off by one whole step; the reference must stay within a
        // hundredth of one.
        EXPECT_LE(std::fabs(apart), 1.01) << k;
        double reference = ((double)matrix_Atan2Reference(x, y) - exact) / kStep;
        EXPECT_LE(std::fabs(reference), 0.01) << k;
    }
    EXPECT_EQ(matrix_Atan2Reference(0, 0), 0xC0000000u);
    EXPECT_EQ(matrix_Atan2Reference(-5, 0), 0x80000000u);
}

void ExpectMatrixNear(const float* a, const float* b, float tolerance, const char* what) {
    // A tolerance of 0 asks for equal values but still accepts -0 for 0. A NaN fails at any
    // tolerance.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(a[i], b[i], tolerance) << what << " element " << i;
}

// Row times column, the four products summed left to right: the third row's
// terms (1e8, 1, -1e8, 1) give 1 only in that order, where a reordered or
// fused sum gives 0 or 2. The result may land in either operand.
TEST(MatrixMultiply, RowByColumnInAFixedOrderAndInPlace) {
    const float a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1e8f, 1, -1e8f, 1, 0, 0, 0, 1};
    const float b[16] = {1, 0, 0, 2, 0, 1, 0, 3, 1, 0, 1, 4, 0, 0, 0, 1};
    const float expected[16] = {4, 2, 3, 24, 12, 6, 7, 64, 0, 1, -1e8f, -2e8f, 0, 0, 0, 1};
    float out[16];
    matrix_Multiply(out, a, b);
    ExpectMatrixNear(out, expected, 0, "product");

    // Floats near 1e8 are 8 apart, so 1e8 + 1 is 1e8 again; subtracting 1e8 gives 0 and the last 1
    // survives. The ones in the first column of the other matrix make element 8 the plain sum of
    // that row.
    const float order[16] = {1, 0, 0, 0, 0, 1, 0, 0, 1e8f, 1, -1e8f, 1, 0, 0, 0, 1};
    const float ones[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    matrix_Multiply(out, order, ones);
    EXPECT_EQ(out[8], 1.0f);

    struct Case {
        const char* name;
        int intoA;
    } const cases[] = {{"into a", 1}, {"into b", 0}};
    for (const Case& c : cases) {
        float left[16], right[16];
        memcpy(left, a, sizeof left);
        memcpy(right, b, sizeof right);
        // The output is one of the operands, so the product must not overwrite elements that are
        // still to be read.
        float* into = c.intoA ? left : right;
        matrix_Multiply(into, left, right);
        ExpectMatrixNear(into, expected, 0, c.name);
    }
}

TEST(MatrixRotations, AxesAndFromAngles) {
    float m[16];
    float s, c;
    // 0x15555555 is 2^32 / 12, rounded down.
    const uint32_t angle = 0x15555555;  // 30 degrees
    matrix_SinCos(angle, &s, &c);

    matrix_RotationZ(m, angle);
    const float rz[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The tolerance can be 0 because the expected matrix uses the sine and cosine from the same
    // function.
    ExpectMatrixNear(m, rz, 0, "Rz");
    matrix_RotationY(m, angle);
    const float ry[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
    ExpectMatrixNear(m, ry, 0, "Ry");
    matrix_RotationX(m, angle);
    const float rx[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
    ExpectMatrixNear(m, rx, 0, "Rx");
    matrix_RotationAxis(m, 0, 0, 1, angle);
    ExpectMatrixNear(m, rz, 1e-7f, "axis z");

    // A vector turned a quarter turn about z.
    matrix_RotationZ(m, 0x40000000);
    float x = m[0] * 1 + m[1] * 0, y = m[4] * 1 + m[5] * 0;
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, 1, 1e-6);

    const uint32_t az = 0x12345678, ay = 0x23456789, ax = 0x3456789A;
    float mx[16], my[16], mz[16], expected[16], out[16];
    matrix_RotationX(mx, ax);
    matrix_RotationY(my, ay);
    matrix_RotationZ(mz, az);
    const float t[3] = {4, 5, 6};
    // XYZ means Rx * Ry * Rz. Applied to a column vector, the z rotation acts first. The second
    // product is written over its own left operand.
    matrix_Multiply(expected, mx, my);
    matrix_Multiply(expected, expected, mz);
    // The translation is put in after the product, so the rotations do not turn it.
    expected[3] = 4;
    expected[7] = 5;
    expected[11] = 6;
    // The angles are passed in the order z, y, x in both variants, whatever the order in the name.
    matrix_FromAnglesXYZ(out, t, az, ay, ax);
    ExpectMatrixNear(out, expected, 0, "XYZ");
    matrix_Multiply(expected, mz, my);
    matrix_Multiply(expected, expected, mx);
    // A null translation leaves elements 3, 7 and 11 at zero.
    matrix_FromAnglesZYX(out, nullptr, az, ay, ax);
    ExpectMatrixNear(out, expected, 0, "ZYX");

    float identity[16];
    matrix_Identity(identity);
    matrix_FromAnglesXYZ(out, nullptr, 0, 0, 0);
    ExpectMatrixNear(out, identity, 0, "no angles");
}

TEST(MatrixDeterminants, KnownValues) {
    // Upper triangular, so the determinant is 2 * 3 * 4 * 1 and the translation column does not
    // matter.
    const float m[16] = {2, 0, 0, 7, 0, 3, 0, 8, 0, 0, 4, 9, 0, 0, 0, 1};
    EXPECT_FLOAT_EQ(matrix_Determinant3(m), 24);
    EXPECT_FLOAT_EQ(matrix_Determinant4(m), 24);
    const float g[16] = {1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2};
    EXPECT_FLOAT_EQ(matrix_Determinant4(g), 72);
    // The 3x3 determinant takes the upper left block alone: 1 * (24 - 42) - 2 * (20 - 14) + 3 *
    // (30 - 12) = 24.
    EXPECT_FLOAT_EQ(matrix_Determinant3(g), 24);
}

TEST(MatrixInverse, TrueInverseOfAffineMatrices) {
    float rotation[16];
    const float t[3] = {10, -20, 30};
    matrix_FromAnglesXYZ(rotation, t, 0x11111111, 0x22222222, 0x33333333);
    struct Case {
        const char* name;
        float m[16];
    } cases[] = {
        {"rotation and translation", {}},
        {"scale and translation", {2, 0, 0, 5, 0, 3, 0, -6, 0, 0, 0.5f, 7, 0, 0, 0, 1}},
        {"shear", {1, 2, 0, 1, 0, 1, 3, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
        {"small uniform scale", {0.01f, 0, 0, 1, 0, 0.01f, 0, 2, 0, 0, 0.01f, 3, 0, 0, 0, 1}},
        {"mirror", {-1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"general", {1, 2, 3, 4, 0, 1, 4, 5, 5, 6, 0, 6, 0, 0, 0, 1}},
    };
    // The first case needs a matrix computed at run time, so it starts empty and is filled here,
    // and the array cannot be const.
    memcpy(cases[0].m, rotation, sizeof rotation);
    float identity[16];
    matrix_Identity(identity);
    for (Case& c : cases) {
        float inverse[16], product[16];
        ASSERT_EQ(matrix_Inverse(inverse, c.m), 1) << c.name;
        matrix_Multiply(product, c.m, inverse);
        ExpectMatrixNear(product, identity, 2e-4f, c.name);
        // Multiplied from both sides, with the same tolerance each way.
        matrix_Multiply(product, inverse, c.m);
        ExpectMatrixNear(product, identity, 2e-4f, c.name);
        // In place.
        float copy[16];
        memcpy(copy, c.m, sizeof copy);
        // The output may be the input. The result must match the separate call exactly.
        ASSERT_EQ(matrix_Inverse(copy, copy), 1);
        ExpectMatrixNear(copy, inverse, 0, c.name);
    }
}

// The nearly flat matrix has a determinant of 1e-8 and must be refused, while the small uniform
// scale in the test above, with 1e-6, must still be inverted. Any change to the limit has to keep
// the two apart.
TEST(MatrixInverse, SingularMatricesFailAndLeaveOutUnchanged) {
    struct Case {
        const char* name;
        float m[16];
    } const cases[] = {
        {"zero row", {1, 2, 3, 4, 0, 0, 0, 5, 7, 8, 9, 6, 0, 0, 0, 1}},
        {"zero", {}},
        {"equal rows", {1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"nearly flat", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-8f, 0, 0, 0, 0, 1}},
        {"not a number", {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        float out[16];
        // Gives each element its own marker, so even a partial write before the failure is
        // noticed.
        for (int i = 0; i < 16; i++) out[i] = 100.0f + i;
        EXPECT_EQ(matrix_Inverse(out, c.m), 0) << c.name;
        for (int i = 0; i < 16; i++) EXPECT_EQ(out[i], 100.0f + i) << c.name;
    }
}

TEST(MatrixGetAngles, NeverNaN) {
    float identity[16];
    matrix_Identity(identity);
    float angles[4];
    matrix_GetAngles(angles, identity);
    for (float a : angles) EXPECT_EQ(a, 0.0f);

    // Rounding can push an element just past 1, where an inverse sine or cosine returns NaN; the
    // function has to handle such values.
    const float rounded[16] = {0, 0, -1.0000001f, 0, 0, 1, 0, 0, 1.0000001f, 0, 0, 0, 0, 0, 0, 1};
    const float zero[16] = {};
    const float overOne[16] = {0, 0, 1.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const float* m : {rounded, zero, overOne}) {
        matrix_GetAngles(angles, m);
        for (float a : angles) EXPECT_FALSE(std::isnan(a));
    }
    matrix_GetAngles(angles, rounded);
    // Angles come back in radians, not as binary angles, and an element [0][2] of -1 gives a
    // positive quarter turn.
    EXPECT_FLOAT_EQ(angles[1], (float)(M_PI / 2));
    float rz[16];
    matrix_RotationZ(rz, 0x20000000);  // 45 degrees: m[0][1] = -sin
    matrix_GetAngles(angles, rz);
    // The sign is the opposite of the angle given to matrix_RotationZ: 45 degrees in, minus 45
    // degrees out.
    EXPECT_NEAR(angles[2], -M_PI / 4, 1e-5);
}

TEST(MatrixDistanceToLine, DistancesAndDegenerateInput) {
    struct Case {
        // The line runs through q in direction d, which need not have unit length: (2, 0, 0) gives
        // the same distance as (1, 0, 0). For (3, 4, 12) and the z axis the 12 drops out and 3, 4
        // leave 5.
        float p[3], d[3], q[3];
        float distance;
    } const cases[] = {
        {{0, 5, 0}, {1, 0, 0}, {0, 0, 0}, 5},
        {{7, 5, 0}, {2, 0, 0}, {1, 0, 0}, 5},
        {{3, 4, 12}, {0, 0, 1}, {0, 0, 0}, 5},
        {{3, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0},  // on the line: the cosine may round past 1
        {{0.1f, 0.1f, 0.1f}, {1, 1, 1}, {0, 0, 0}, 0},
        {{-3, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0},
        {{3, 4, 0}, {0, 0, 0}, {0, 0, 0}, 5},  // no direction: the distance to q
        {{1, 1, 1}, {1, 0, 0}, {1, 1, 1}, 0},  // p is q
    };
    for (const Case& c : cases) {
        float distance = matrix_DistanceToLine(c.p, c.d, c.q);
        EXPECT_FALSE(std::isnan(distance));
        EXPECT_NEAR(distance, c.distance, 1e-3) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
}

TEST(MatrixPrint, RowsAndVector) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1};
    matrix_Print(file, m);
    matrix_PrintVector(file, m);
    // Going back to the start is also what permits reading after writing on the same stream.
    rewind(file);
    char text[512] = {};
    size_t got = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    EXPECT_EQ(std::string(text, got),
              "1.000000 2.000000 3.000000 4.000000\n5.000000 6.000000 7.000000 8.000000\n"
              "9.000000 10.000000 11.000000 12.000000\n0.000000 0.000000 0.000000 1.000000\n"
              "(1.000000, 2.000000, 3.000000, 4.000000)");
}

}  // namespace

namespace {

TEST(MathListings, WrittenIntoTheCurrentFolder) {
    testsupport::TempFolder folder("oru_mathlist");
    // The writers take no path and use the current folder, so the test stops here if it cannot
    // enter the temporary one.
    ASSERT_TRUE(folder.Enter());
    int written = imath_WriteSinTest() + imath_WriteAtanTest() + matrix_WriteSinTest() + matrix_WriteAtanTest();
    EXPECT_EQ(written, 4);
    struct Case {
        const char* name;
        int lines;
    } const cases[] = {
        {"imath_sintest.txt", 4097},
        {"imath_atantest.txt", 361},
        {"sintest.txt", 4097},
        {"atantest.txt", 361},
    };
    for (const Case& c : cases) {
        std::ifstream in(folder / c.name);
        // A listing that is missing counts as zero lines and fails below.
        int lines = 0;
        for (std::string line; std::getline(in, line);) lines++;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

}  // namespace
