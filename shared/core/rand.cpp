// Random streams.
//
// Every draw advances its stream exactly once, whether or not the caller
// uses the result: the order of draws on stream 1 is part of the lockstep
// simulation and must match on every peer. All arithmetic is 32-bit with
// wrap-around, done in unsigned types so that it is defined behaviour.
#include "shared/core/rand.h"
#include <cstdio>
#include "shared/core/error.h"
#include "shared/core/str.h"

// Bad stream numbers already reported; the reporter's one-shot table does
// the same job, but it wraps after 512 entries and this keeps a broken
// caller in a loop from flooding the log even then.
constexpr int RAND_REPORTED_SLOTS = 16;

static struct {
    uint32_t state[RAND_STREAMS];
    int reported[RAND_REPORTED_SLOTS];
    int reportedCount;
} rnd;

static int rand_CheckStream(int stream) {
    if (stream >= 0 && stream < RAND_STREAMS) return 1;
    for (int i = 0; i < rnd.reportedCount; i++)
        if (rnd.reported[i] == stream) return 0;
    if (rnd.reportedCount < RAND_REPORTED_SLOTS) rnd.reported[rnd.reportedCount++] = stream;
    REPORT_FULL(ERROR_LEVEL_WARNING, "rand_Rand()", ERRC_ONE_SHOT, (uintptr_t)(intptr_t)stream, "numgen = %i", stream);
    return 0;
}

// One step of the generator; the draw is the low 16 bits of the new state.
static int rand_Step(int stream) {
    rnd.state[stream] = rnd.state[stream] * 1103515245u + 12345u;
    return (int)(rnd.state[stream] & 0xFFFF);
}

int rand_Seed(int stream, uint32_t seed) {
    if (!rand_CheckStream(stream)) return 0;
    rnd.state[stream] = seed;
    return 1;
}

uint32_t rand_GetState(int stream) {
    if (!rand_CheckStream(stream)) return 0;
    return rnd.state[stream];
}

int rand_Rand(int stream) {
    if (!rand_CheckStream(stream)) return 0;
    return rand_Step(stream);
}

int rand_WholeNumber(int stream, int n) {
    if (!rand_CheckStream(stream)) return 0;
    if (n > RAND_WHOLE_LIMIT) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "rand_WholeNumber",
                       "Max limit blown, asking for %i, will only return up to %i", n, RAND_WHOLE_LIMIT);
        n = RAND_WHOLE_LIMIT;
    }
    int r = rand_Step(stream);
    // Signed 32-bit product: for 0 <= n <= 32768 it cannot overflow; a
    // negative n wraps as it always has and is shifted arithmetically.
    int32_t product = (int32_t)((uint32_t)n * (uint32_t)r);
    return product >> 16;
}

int rand_WriteTestFile(int stream) {
    FILE* file = fopen("randtest.txt", "w");
    if (!file) return 0;
    for (int i = 0; i < 100; i++) {
        int r = rand_Rand(stream);
        fprintf(file, "%i\n", (r * 100) >> 16);
    }
    // 1 when the listing reached the disk; a failed close is a failure.
    return fclose(file) == 0 ? 1 : 0;
}
