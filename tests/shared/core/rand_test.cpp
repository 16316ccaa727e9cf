/*
 * Checks the numbered random streams against a small model of the same generator. A stream is
 * seeded, then drawn from raw or scaled to a range, and its state is read back to prove how far it
 * moved. The tests often run two streams from one seed so that one shows the raw draw behind the
 * other's result. Streams keep their state between tests, so each test seeds the ones it draws
 * from.
 */
#include "shared/core/rand.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// The generator as a plain model: state * 1103515245 + 12345 mod 2^32.
uint32_t ModelStep(uint32_t& state) {
    state = (uint32_t)((uint64_t)state * 1103515245u + 12345u);
    // Only the low 16 bits are given out, but the full 32-bit state is carried on to the next
    // step.
    return state & 0xFFFF;
}

TEST(Rand, StreamSeededZeroStartsWith12345Then5758) {
    ASSERT_EQ(rand_Seed(5, 0), 1);
    EXPECT_EQ(rand_Rand(5), 12345);
    EXPECT_EQ(rand_Rand(5), 5758);
}

TEST(Rand, FollowsTheGeneratorAndStreamsAreIndependent) {
    rand_Seed(1, 0xDEADBEEF);
    rand_Seed(2, 77);
    uint32_t model1 = 0xDEADBEEF, model2 = 77;
    for (int i = 0; i < 5000; i++) {
        ASSERT_EQ(rand_Rand(1), (int)ModelStep(model1)) << "draw " << i;
        // Stream 2 draws only on every third round, so any state shared between the streams would
        // soon break one of the two sequences.
        if (i % 3 == 0) {
            ASSERT_EQ(rand_Rand(2), (int)ModelStep(model2));
        }
    }
    // The draws show just 16 bits; comparing the states covers the upper half as well.
    EXPECT_EQ(rand_GetState(1), model1);
    EXPECT_EQ(rand_GetState(2), model2);
}

TEST(Rand, WholeNumberAtItsLimits) {
    // Two streams with the same seed: one gives the raw draw r, the other
    // the whole number made from the same r.
    struct Case {
        int n;
    } const cases[] = {{1}, {2}, {7}, {100}, {32767}, {32768}, {0}};
    for (const Case& c : cases) {
        rand_Seed(3, 1234);
        rand_Seed(4, 1234);
        for (int i = 0; i < 2000; i++) {
            int r = rand_Rand(4);
            int value = rand_WholeNumber(3, c.n);
            // With n = 100 and r = 12345 this is 1234500 >> 16 = 18. The largest product, 32768 *
            // 65535 = 2147450880, still fits a signed 32-bit int, which a larger n could overflow.
            ASSERT_EQ(value, (c.n * r) >> 16) << "n " << c.n;
            if (c.n == 1 || c.n == 0) {
                ASSERT_EQ(value, 0);
            }
            if (c.n == 32768) {
                // 32768 is 2 to the 15th, so the shift by 16 leaves a net halving of r.
                ASSERT_EQ(value, r / 2);
            }
            if (c.n > 0) {
                ASSERT_TRUE(value >= 0 && value < c.n);
            }
        }
        // Every call advanced the stream exactly once.
        EXPECT_EQ(rand_GetState(3), rand_GetState(4)) << "n " << c.n;
    }
}

TEST(Rand, WholeNumberAboveTheLimitIsReportedAndCapped) {
    rand_Seed(6, 99);
    rand_Seed(7, 99);
    testsupport::ReportCapture reports;
    int value = rand_WholeNumber(6, 40000);
    EXPECT_EQ(reports.Count("Max limit blown, asking for 40000, will only return up to 32768"), 1);
    // The capped call must act just like asking for 32768, including moving the stream by one
    // step.
    EXPECT_EQ(value, rand_WholeNumber(7, 32768));
    EXPECT_EQ(rand_GetState(6), rand_GetState(7));
}

TEST(Rand, BadStreamGivesZeroAndIsReportedOnce) {
    testsupport::ReportCapture reports;
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(rand_WholeNumber(40, 100), 0);
        EXPECT_EQ(rand_Rand(40), 0);
    }
    EXPECT_EQ(rand_Seed(40, 5), 0);
    EXPECT_EQ(rand_Rand(-1), 0);
    // Stream 40 was misused 21 times, counting the seed call, yet it is reported once. Stream -1
    // gets its own report.
    EXPECT_EQ(reports.Count("numgen = 40"), 1);
    EXPECT_EQ(reports.Count("numgen = -1"), 1);
}

TEST(Rand, StateCanBeReadAndRestored) {
    rand_Seed(9, 31337);
    for (int i = 0; i < 17; i++) rand_Rand(9);
    uint32_t saved = rand_GetState(9);
    int first[20];
    for (int& v : first) v = rand_WholeNumber(9, 1000);
    // The state has the same form as a seed, so seeding with a saved state resumes the sequence at
    // that point.
    ASSERT_EQ(rand_Seed(9, saved), 1);
    for (int v : first) EXPECT_EQ(rand_WholeNumber(9, 1000), v);
}

TEST(Rand, WriteTestFileListsHundredPercentages) {
    testsupport::TempFolder folder("oru_rand");
    // The test file is written to the current folder, hence the move into a temporary one first.
    ASSERT_TRUE(folder.Enter());
    rand_Seed(10, 555);
    int written = rand_WriteTestFile(10);
    ASSERT_EQ(written, 1);

    std::ifstream in(folder / "randtest.txt");
    uint32_t model = 555;
    int lines = 0, value;
    while (in >> value) {
        // The file must hold the stream's draws in order, each scaled to 0 to 99 like
        // rand_WholeNumber with n = 100.
        EXPECT_EQ(value, (int)((ModelStep(model) * 100) >> 16));
        EXPECT_TRUE(value >= 0 && value < 100);
        lines++;
    }
    EXPECT_EQ(lines, 100);
}

}  // namespace
