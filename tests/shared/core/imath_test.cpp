/*
 * Tests the integer sine, cosine, arctangent, reciprocal and square root against fixed values, the
 * double-precision runtime and two plain models kept here, ModelAtan2 and ModelSqrt. Angles are
 * 32-bit fractions of a turn, so 0x40000000 is a quarter turn and unsigned overflow wraps round
 * the circle. The sine and tangent tables are checked on their own; the interpolation test and
 * ModelAtan2 then read the same tables to work out what they expect, so a wrong entry shows up in
 * the table tests rather than there. The random tests use fixed seeds, which makes a failure
 * repeatable.
 */
#include "shared/core/imath.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include "support/temp_folder.h"

namespace {

const uint32_t kStep = 1u << 21;  // one table step as a binary angle

// Binary mode keeps the bytes as they are on disk, so two files can be compared exactly. A file
// that cannot be opened comes back as an empty string, not as an error.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Entries are 16.16 values cut toward zero: entry 1 is 201.06 cut to 201, and entry 256, an eighth
// of a turn, is 46340.95 cut to 46340. Entry 2560 lies a quarter turn past the full circle, which
// lets a cosine be read as the sine 512 entries further on.
TEST(ImathTables, FixedEntriesAndExceptions) {
    const int32_t* s = imath_GetSinTable();
    const int32_t* t = imath_GetTanTable();
    struct Case {
        const int32_t* table;
        int k;
        int32_t value;
    } const cases[] = {
        {s, 0, 0},    {s, 1, 201},      {s, 256, 46340}, {s, 512, 65535}, {s, 1024, 0},    {s, 1536, -65535},
        {s, 2048, 0}, {s, 2560, 65535}, {t, 0, 0},       {t, 1, 201},     {t, 256, 65536}, {t, 512, 1883922376},
    };
    for (const Case& c : cases) EXPECT_EQ(c.table[c.k], c.value) << "entry " << c.k;
}

TEST(ImathTables, EveryEntryFollowsItsRule) {
    const int32_t* s = imath_GetSinTable();
    for (int k = 0; k < IMATH_SINTABLE_ENTRIES; k++) {
        if (k == 512 || k == 1536) continue;
        ASSERT_EQ(s[k], (int32_t)(sin(k * IMATH_TABLE_STEP) * 65536.0)) << "sine " << k;
    }
    const int32_t* t = imath_GetTanTable();
    // The last tangent entry and entry 256 are not held to the rule; the fixed cases above pin 256
    // to exactly 65536.
    for (int k = 0; k < IMATH_TANTABLE_ENTRIES - 1; k++) {
        if (k == 256) continue;
        ASSERT_EQ(t[k], (int32_t)(tan(k * IMATH_TABLE_STEP) * 65536.0)) << "tangent " << k;
    }
}

TEST(ImathTables, CheckedInSourcesAreWhatTheToolsWrite) {
    testsupport::TempFolder folder("oru_imathgen");
    ASSERT_EQ(imath_SaveSinTable((folder / "isintable.h").c_str()), 1);
    ASSERT_EQ(imath_SaveTanTable((folder / "itantable.h").c_str()), 1);
    for (const char* name : {"isintable.h", "itantable.h"}) {
        std::string fresh = ReadWhole(folder / name);
        std::string stored = ReadWhole(std::filesystem::path(ORU_SOURCE_DIR) / "shared" / "core" / name);
        // Two files that both failed to open would compare equal, so an empty result has to fail
        // by itself.
        EXPECT_FALSE(fresh.empty());
        EXPECT_TRUE(fresh == stored) << name << " differs from a fresh run of its tool";
    }
    std::string head = ReadWhole(folder / "isintable.h").substr(0, 160);
    // With start position 0, rfind can match at the very beginning and nowhere else, which makes
    // this a starts-with test. The 160 characters kept above cover the 149 of the expected text.
    EXPECT_EQ(head.rfind("// This is a generated file, see imath_SaveSinTable()\n"
                         "//   IMATH_CSTABLEBITS = 11\n\n#include <cstdint>\n\n"
                         "const int32_t iSinTableData[] = {\n  0,\n  201,\n",
                         0),
              0u);
}

// From 1 to 255 the result is 65536 / n cut to an integer, so 3 gives 21845. Zero gives the
// largest int32_t instead of dividing, and the cases outside that range expect 0.
TEST(ImathTables, Reciprocal) {
    struct Case {
        int32_t n, value;
    } const cases[] = {
        {0, 0x7FFFFFFF}, {1, 65536}, {2, 32768},     {3, 21845},     {255, 257},
        {256, 0},        {-1, 0},    {INT32_MIN, 0}, {INT32_MAX, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(imath_Reciprocal(c.n), c.value) << "n " << c.n;
}

// The low 21 bits of the angle are dropped, not rounded: kStep - 1 still reads entry 0, and
// 0xFFFFFFFF reads entry 2047, which is -201.
TEST(ImathSinCos, NoLerpGivesTheEntriesOfTheIndex) {
    struct Case {
        uint32_t angle;
        int32_t sine, cosine;
    } const cases[] = {
        {0, 0, 65535},       {0x40000000, 65535, 0}, {0x80000000, 0, -65535},   {0xC0000000, -65535, 0},
        {kStep, 201, 65535}, {kStep - 1, 0, 65535},  {0xFFFFFFFF, -201, 65535},
    };
    for (const Case& c : cases) {
        // No case expects 1, so an output that is never written cannot pass by accident.
        int32_t s = 1, co = 1;
        imath_SinCosNoLerp(c.angle, &s, &co);
        EXPECT_EQ(s, c.sine) << std::hex << c.angle;
        EXPECT_EQ(co, c.cosine) << std::hex << c.angle;
    }
}

TEST(ImathSinCos, WholeAnglesGiveThePlainEntries) {
    for (uint32_t k = 0; k < 2048; k++) {
        int32_t s, c, ns, nc;
        imath_SinCos(k * kStep, &s, &c);
        imath_SinCosNoLerp(k * kStep, &ns, &nc);
        ASSERT_EQ(s, ns) << k;
        ASSERT_EQ(c, nc) << k;
    }
}

TEST(ImathSinCos, InterpolatesBetweenEntries) {
    const int32_t* t = imath_GetSinTable();
    for (uint32_t k = 0; k < 2048; k += 7) {
        // The smallest fraction, the middle and the largest one before the next entry.
        for (uint32_t f : {1u, 1u << 20, kStep - 1}) {
            int32_t s, c;
            imath_SinCos(k * kStep + f, &s, &c);
            // The shift rounds down, also for a falling sine. At k = 1022 with f = 2^20 the
            // entries are 402 and 201, the product -201 * 2^20 shifts to -101, and the result is
            // 301.
            ASSERT_EQ(s, t[k] + (((t[k + 1] - t[k]) * (int64_t)f) >> 21));
            ASSERT_EQ(c, t[k + 512] + (((t[k + 513] - t[k + 512]) * (int64_t)f) >> 21));
            // Always between the two entries.
            ASSERT_GE(s, std::min(t[k], t[k + 1]));
            ASSERT_LE(s, std::max(t[k], t[k + 1]));
        }
    }
    int32_t s;
    // A null cosine pointer is allowed; the sine is still written.
    imath_SinCos(0x40000000, &s, nullptr);
    EXPECT_EQ(s, 65535);
}

// The arguments are x, then y, the reverse of the runtime's atan2. A vector whose y is more than
// 1024 times its x snaps to the vertical axis, so (1, 2000) is a quarter turn while (1, 1024)
// still goes through the search.
TEST(ImathAtan2, AxesAndQuadrantBoundaries) {
    struct Case {
        int32_t x, y;
        uint32_t angle;
    } const cases[] = {
        {0, 0, 0xC0000000},
        {5, 0, 0},
        {-5, 0, 0x80000000},
        {0, 5, 0x40000000},
        {0, -5, 0xC0000000},
        {1, 2000, 0x40000000},
        {1, -2000, 0xC0000000},
        {-1, 2000, 0x40000000},
        {INT32_MIN, 0, 0x80000000},
        {0, INT32_MIN, 0xC0000000},
        {INT32_MAX, 0, 0},
        // The diagonals: the last scan stops one below the bucket's top, at 255 steps.
        {1, 1, 255 * kStep},
        {-1, 1, (1024 - 255) * kStep},
        {-1, -1, (1024 + 255) * kStep},
        {1, -1, (2048 - 255) * kStep},
        {INT32_MIN, INT32_MIN, (1024 + 255) * kStep},
        // Nearly along an axis: the smallest step.
        {2000, 1, 1 * kStep},
        {2000, -1, 2047 * kStep},
        {-2000, 1, 1023 * kStep},
        {-2000, -1, 1025 * kStep},
        // x just large enough not to be negligible.
        {1, 1024, 511 * kStep},
    };
    for (const Case& c : cases) EXPECT_EQ(imath_Atan2(c.x, c.y), c.angle) << "(" << c.x << ", " << c.y << ")";
}

TEST(ImathAtan2, ReferenceAgreesOnEasyVectors) {
    struct Case {
        int32_t x, y;
        uint32_t angle;
    } const cases[] = {
        {0, 0, 0xC0000000}, {5, 0, 0}, {-5, 0, 0x80000000}, {0, 5, 0x40000000}, {0, -5, 0xC0000000},
    };
    for (const Case& c : cases) EXPECT_EQ(imath_Atan2Reference(c.x, c.y), c.angle);
    // The tolerance is 2 units of a 2^32 turn. The two diagonals are an eighth and five eighths of
    // a turn.
    EXPECT_NEAR((double)imath_Atan2Reference(1000, 1000), 0x20000000, 2.0);
    EXPECT_NEAR((double)imath_Atan2Reference(-1000, -1000), 0xA0000000, 2.0);
}

// The arctangent exactly as it was always written, with branches, as the
// model of the module's branch-free search.
uint32_t ModelAtan2(int32_t x, int32_t y) {
    // Widened before the sign change, because -INT32_MIN does not fit an int32_t.
    int64_t ax = x < 0 ? -(int64_t)x : x;
    int64_t ay = y < 0 ? -(int64_t)y : y;
    // This also catches x == 0 before the division below, and it is where (0, 0) gets its three
    // quarters of a turn, since y > 0 is false. What passes has a ratio of at most 1024.
    if (ax * 1024 < ay || x == 0) return y > 0 ? 0x40000000u : 0xC0000000u;
    if (y == 0) return x > 0 ? 0u : 0x80000000u;
    int64_t d = (ay << 16) / ax;
    const int32_t* t = imath_GetTanTable();
    int lo, hi;
    if (d > t[256]) {
        lo = 256;
        hi = 512;
    } else {
        lo = 0;
        hi = 256;
    }
    // Five halvings narrow 256 entries to a bucket of 8. For (1, 1) d is 65536, which is not above
    // t[256], so the search runs in 0 to 256 and ends with lo = 248 and hi = 256.
    for (int step = 0; step < 5; step++) {
        int mid = (lo + hi) >> 1;
        if (d > t[mid])
            lo = mid;
        else
            hi = mid;
    }
    // The scan starts above lo and cannot pass hi - 1, so i stays between 1 and 511. For (1, 1) it
    // runs from 249 to 255.
    int i = lo + 1;
    while (i < hi - 1 && d >= t[i]) i++;
    uint32_t steps;
    if (x > 0)
        steps = y > 0 ? (uint32_t)i : 2048u - (uint32_t)i;
    else
        steps = y < 0 ? (uint32_t)i + 1024u : 1024u - (uint32_t)i;
    // With i between 1 and 511, steps is at most 2047, so the shift loses no bits.
    return steps << 21;
}

// The digit-by-digit root over all 16 steps, as the model of the module's.
int32_t ModelSqrt(int32_t n) {
    // Zero, one and negative numbers are returned as they are. Past this point the root ends up at
    // least 1, so root - 1 below cannot wrap.
    if (n <= 1) return n;
    uint32_t value = (uint32_t)n, remainder = 0, root = 0;
    for (int step = 0; step < 16; step++) {
        root <<= 1;
        // Each step brings down the next two bits of the number and settles one bit of the root.
        remainder = (remainder << 2) | (value >> 30);
        value <<= 2;
        if (remainder >= 2 * root + 1) {
            remainder -= 2 * root + 1;
            root++;
        }
    }
    // The remainder is n - root^2. For 10 it is 1, less than 3 - 1, and the root stays 3; for 11
    // it is 2 and the root becomes 4.
    return (int32_t)(remainder >= root - 1 ? root + 1 : root);
}

TEST(ImathAtan2, SameAsTheStepByStepSearch) {
    std::mt19937_64 gen(99);
    for (int i = 0; i < 1000000; i++) {
        // The random right shift keeps the sign and spreads the values over small and large
        // magnitudes.
        int32_t x = (int32_t)(uint32_t)gen() >> (gen() % 32);
        int32_t y = (int32_t)(uint32_t)gen() >> (gen() % 32);
        ASSERT_EQ(imath_Atan2(x, y), ModelAtan2(x, y)) << "(" << x << ", " << y << ")";
        int32_t n = (int32_t)(uint32_t)gen() >> (gen() % 32);
        ASSERT_EQ(imath_Sqrt(n), ModelSqrt(n)) << n;
    }
    // Exactly on table entries, where ">" and ">=" differ.
    const int32_t* t = imath_GetTanTable();
    for (int k = 1; k < 512; k++) {
        // With x = 65536 the ratio in 16.16 is y itself, so these vectors hit entry k exactly and
        // then one unit above it.
        ASSERT_EQ(imath_Atan2(65536, (int32_t)t[k]), ModelAtan2(65536, (int32_t)t[k])) << k;
        ASSERT_EQ(imath_Atan2(65536, (int32_t)t[k] + 1), ModelAtan2(65536, (int32_t)t[k] + 1)) << k;
    }
}

// Signed difference of two binary angles in table steps.
double StepsApart(uint32_t a, double exact) {
    // The difference is brought into half a turn either way, so angles just below and just above
    // zero count as close neighbours.
    double d = (double)a - exact;
    while (d > 2147483648.0) d -= 4294967296.0;
    while (d < -2147483648.0) d += 4294967296.0;
    return d / kStep;
}

TEST(ImathAtan2, WithinOneStepOfTheTrueAngle) {
    std::mt19937_64 gen(20260101);
    double worst = 0;
    for (int i = 0; i < 1000000; i++) {
        // Magnitudes spread over every size, both signs.
        int shiftX = (int)(gen() % 32), shiftY = (int)(gen() % 32);
        int32_t x = (int32_t)(gen() >> (32 + shiftX)) * ((gen() & 1) ? -1 : 1);
        int32_t y = (int32_t)(gen() >> (32 + shiftY)) * ((gen() & 1) ? -1 : 1);
        // The zero vector has no true angle to compare with.
        if (x == 0 && y == 0) continue;
        double exact = atan2((double)y, (double)x) * (4294967296.0 / (2.0 * M_PI));
        // The runtime answers from minus pi to pi; binary angles run from 0 up to a full turn.
        if (exact < 0) exact += 4294967296.0;
        double apart = StepsApart(imath_Atan2(x, y), exact);
        worst = std::max(worst, std::fabs(apart));
        // One step from the search, and a hundredth for the truncated
        // 16.16 ratio and table entries.
        ASSERT_LE(std::fabs(apart), 1.01) << "(" << x << ", " << y << ")";
    }
    printf("worst %.6f steps\n", worst);
    RecordProperty("worst_steps", std::to_string(worst));
}

// The root goes up once n - r^2 reaches r - 1, r being the whole part of the root. So 5 gives 3,
// although its root is 2.24. The large cases sit on both sides of that limit for r = 46340, whose
// square is 2147395600.
TEST(ImathSqrt, TableOfCases) {
    struct Case {
        int32_t n, root;
    } const cases[] = {
        {INT32_MIN, INT32_MIN},
        {-5, -5},
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 2},
        {4, 2},
        {5, 3},
        {9, 3},
        {10, 3},
        {11, 4},
        {16, 4},
        {18, 4},
        {19, 5},
        {20, 5},
        {65535, 256},
        {65536, 256},
        {2147395600, 46340},
        {2147395600 + 46338, 46340},
        {2147395600 + 46339, 46341},
        {INT32_MAX, 46341},
    };
    for (const Case& c : cases) EXPECT_EQ(imath_Sqrt(c.n), c.root) << "n " << c.n;
}

TEST(ImathSqrt, AgreesWithDoublePrecisionOverAMillionInputs) {
    std::mt19937_64 gen(4242);
    for (int i = 0; i < 1000000; i++) {
        int shift = (int)(gen() % 32);
        int32_t n = (int32_t)((gen() >> 33) >> shift);  // 0 .. 2^31 - 1, every size
        // The formula below would expect 1 for 0 and 2 for 1, while the function returns both
        // unchanged.
        if (n <= 1) continue;
        double exact = sqrt((double)n);
        int64_t r = (int64_t)exact;  // floor: exact for n < 2^53
        // Confirms that r really is the whole part of the root before the expected value is built
        // on it.
        ASSERT_LE(r * r, n);
        ASSERT_GT((r + 1) * (r + 1), n);
        // The rounding: up as soon as n - r^2 reaches r - 1, so at most
        // 1/2 + 1/r from the true root, and exact rounding otherwise.
        int64_t expected = (n - r * r >= r - 1) ? r + 1 : r;
        int32_t root = imath_Sqrt(n);
        ASSERT_EQ(root, expected) << "n " << n;
        ASSERT_LE(std::fabs(root - exact), 0.5 + 1.0 / (double)r) << "n " << n;
        // Only n = r^2 + r - 1 and r^2 + r round up early.
        if (n - r * r < r - 1 || n - r * r > r) {
            ASSERT_EQ(root, (int64_t)std::llround(exact)) << "n " << n;
        }
    }
}

}  // namespace
