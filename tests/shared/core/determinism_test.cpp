// The lockstep simulation stands on these numbers: every table, and long
// runs of the table math, random streams and curves, reduced to CRCs. The
// expected digest is checked in; every build (gcc and clang, normal and
// sanitizer) must print exactly the same.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "shared/core/bspline.h"
#include "shared/core/hinterp.h"
#include "shared/core/imath.h"
#include "shared/core/matrix.h"
#include "shared/core/rand.h"
#include "shared/core/util.h"

namespace {

// Little-endian bytes of every value, whatever the machine.
class Digest {
public:
    void Add32(uint32_t v) {
        for (int b = 0; b < 4; b++) bytes_.push_back((uint8_t)(v >> (8 * b)));
    }
    // The bit pattern is recorded, not the value, so even 0.0 against -0.0 or a last-place
    // rounding difference changes the CRC.
    void AddFloat(float f) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        Add32(bits);
    }
    uint32_t Crc() const { return util_Crc32(0, bytes_.data(), bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// Inputs come from a generator of the test's own, so that the rand module
// is checked by its own line.
struct Inputs {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of a generator modulo 2^64 repeat after short cycles, so the upper half is
        // returned.
        return (uint32_t)(state >> 32);
    }
    // Read as signed and divided by 65536, the value lies between -32768 and 32768; 0x80000000
    // gives -32768.
    float NextFloat() { return (float)(int32_t)Next() / 65536.0f; }
};

// Builds one text line per CRC, in a fixed order. The sections after the rand one share a single
// Inputs stream, so adding, dropping or reordering one draw changes the later lines too and calls
// for a new expected file.
std::string ComputeDigest() {
    std::ostringstream out;
    char line[96];
    auto put = [&](const char* name, const Digest& d) {
        snprintf(line, sizeof line, "%s %08X\n", name, d.Crc());
        out << line;
    };

    Digest isin, itan, recip, fsin, ftan;
    for (int k = 0; k < IMATH_SINTABLE_ENTRIES; k++) isin.Add32((uint32_t)imath_GetSinTable()[k]);
    for (int k = 0; k < IMATH_TANTABLE_ENTRIES; k++) itan.Add32((uint32_t)imath_GetTanTable()[k]);
    for (int k = 0; k < IMATH_RECIPROCAL_ENTRIES; k++) recip.Add32((uint32_t)imath_GetReciprocalTable()[k]);
    for (int k = 0; k < MATRIX_SINTABLE_ENTRIES; k++) fsin.AddFloat(matrix_GetSinTable()[k]);
    for (int k = 0; k < MATRIX_TANTABLE_ENTRIES; k++) ftan.AddFloat(matrix_GetTanTable()[k]);
    put("table.isin", isin);
    put("table.itan", itan);
    put("table.reciprocal", recip);
    put("table.fsin", fsin);
    put("table.ftan", ftan);
    snprintf(line, sizeof line, "matrix_TableChecksum %08X\n", matrix_TableChecksum());
    out << line;

    Digest random;
    rand_Seed(1, 0x12345678);
    rand_Seed(0, 0);
    for (int i = 0; i < 200000; i++) {
        random.Add32((uint32_t)rand_Rand(1));
        // The upper bound walks over 1 to 32768, since 37 shares no factor with 32768; i * 37
        // stays below 7.4 million, well inside an int.
        random.Add32((uint32_t)rand_WholeNumber(1, 1 + (i * 37) % 32768));
        random.Add32((uint32_t)rand_WholeNumber(0, 100));
    }
    // The closing state shows whether the stream ended in the same place, even if the drawn values
    // agreed.
    random.Add32(rand_GetState(1));
    put("rand", random);

    Inputs in;
    Digest sincos, atan, sqrtd, recipd;
    for (int i = 0; i < 200000; i++) {
        uint32_t angle = in.Next();
        int32_t s, c;
        imath_SinCos(angle, &s, &c);
        sincos.Add32((uint32_t)s);
        sincos.Add32((uint32_t)c);
        imath_SinCosNoLerp(angle, &s, &c);
        sincos.Add32((uint32_t)s);
        sincos.Add32((uint32_t)c);
        // The second draw shifts the first by 0 to 30 bits, which spreads the inputs over small
        // and large magnitudes of both signs. C++17 evaluates the left side of a shift first, so
        // the draw order is fixed.
        int32_t x = (int32_t)in.Next() >> (in.Next() % 31), y = (int32_t)in.Next() >> (in.Next() % 31);
        atan.Add32(imath_Atan2(x, y));
        // A shift of 0 can leave the top bit set, so negative inputs reach imath_Sqrt as well.
        sqrtd.Add32((uint32_t)imath_Sqrt((int32_t)(in.Next() >> (in.Next() % 32))));
        recipd.Add32((uint32_t)imath_Reciprocal((int32_t)(in.Next() % 300)));
    }
    put("imath.sincos", sincos);
    put("imath.atan2", atan);
    put("imath.sqrt", sqrtd);
    put("imath.reciprocal", recipd);

    Digest fsincos, fatan, matrices;
    for (int i = 0; i < 200000; i++) {
        uint32_t angle = in.Next();
        float s, c;
        matrix_SinCos(angle, &s, &c);
        fsincos.AddFloat(s);
        fsincos.AddFloat(c);
        matrix_SinCosNoLerp(angle, &s, &c);
        fsincos.AddFloat(s);
        fsincos.AddFloat(c);
        float x = in.NextFloat(), y = in.NextFloat();
        fatan.Add32(matrix_Atan2(x, y));
    }
    for (int i = 0; i < 20000; i++) {
        float m[16], inverse[16];
        // Braced lists evaluate left to right, unlike call arguments, so these three draws keep
        // their order.
        const float t[3] = {in.NextFloat(), in.NextFloat(), in.NextFloat()};
        // Drawn one by one: the order of a call's arguments is the compiler's.
        uint32_t az = in.Next(), ay = in.Next(), ax = in.Next();
        if (i & 1)
            matrix_FromAnglesXYZ(m, t, az, ay, ax);
        else
            matrix_FromAnglesZYX(m, t, az, ay, ax);
        for (float v : m) matrices.AddFloat(v);
        matrices.AddFloat(matrix_Determinant3(m));
        matrices.AddFloat(matrix_Determinant4(m));
        // A matrix without an inverse adds nothing here, so a build that judges one differently
        // also gets a different CRC.
        if (matrix_Inverse(inverse, m))
            for (float v : inverse) matrices.AddFloat(v);
        matrix_RotationAxis(m, 0.6f, 0.0f, 0.8f, in.Next());
        for (float v : m) matrices.AddFloat(v);
    }
    put("matrix.sincos", fsincos);
    put("matrix.atan2", fatan);
    put("matrix.matrices", matrices);

    Digest curves;
    BSpline spline;
    bspline_Init(&spline, 9, 2);
    for (int i = 0; i < 9; i++) {
        const float p[4] = {in.NextFloat(), in.NextFloat(), in.NextFloat(), in.NextFloat()};
        const float up[3] = {0.0f, 0.6f, 0.8f};
        bspline_SetControlPoint(&spline, p, i, (i & 1) ? up : nullptr, i);
    }
    bspline_ComputeKnots(&spline);
    // Nine points of degree 2 give a range that ends at 9 - 2 = 7, so steps of 0.001 cover it.
    // Multiplying the index avoids the rounding error that repeated adding would build up.
    for (int i = 0; i <= 7000; i++) {
        float u = i * 0.001f, p[4], d[4], s[4];
        bspline_EvalPosition(&spline, u, p);
        bspline_EvalFrame(&spline, u, d, s);
        for (float v : p) curves.AddFloat(v);
        for (float v : d) curves.AddFloat(v);
        for (float v : s) curves.AddFloat(v);
    }
    bspline_Free(&spline);
    HInterpPoint points[6];
    float tension[6], bias[6];
    for (int i = 0; i < 6; i++) {
        points[i] = {in.NextFloat(), in.NextFloat(), in.NextFloat()};
        tension[i] = (float)(i % 3) * 0.25f;
        bias[i] = (float)(i % 2) * -0.5f;
    }
    HInterpCurve* curve = hinterp_Create(points, tension, bias, 6, 16);
    // Five pieces of 16 steps give 81 samples. If creation fails, none are added and the CRC
    // covers the spline alone.
    for (int i = 0; curve && i < curve->count; i++) {
        curves.AddFloat(curve->samples[i].x);
        curves.AddFloat(curve->samples[i].y);
        curves.AddFloat(curve->samples[i].z);
        curves.AddFloat(curve->lengths[i]);
    }
    hinterp_Free(curve);
    put("curves", curves);
    return out.str();
}

TEST(Determinism, DigestMatchesTheCheckedInOne) {
    std::string digest = ComputeDigest();
    // Printed before the comparison, so the log holds the full text whether the fixture is
    // missing, differs or matches.
    printf("%s", digest.c_str());
    std::ifstream in(std::string(ORU_FIXTURES) + "/math/digest.txt", std::ios::binary);
    ASSERT_TRUE(in.good()) << "no expected digest; this build prints:\n" << digest;
    std::stringstream expected;
    expected << in.rdbuf();
    // The file was opened as binary, so line ends count too: the comparison is byte for byte.
    EXPECT_EQ(digest, expected.str());
}

}  // namespace
