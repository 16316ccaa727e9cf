// Fixed-point trigonometry and integer math.
//
// The sine and tangent tables are program source generated once by
// imath_SaveSinTable and imath_SaveTanTable from their rules (double
// precision, truncated toward zero, with a few fixed entries) and checked
// in, so the simulation never depends on how a runtime computes sin or tan.
// The cosine is the sine table read a quarter turn on, which is why the
// sine table runs to one and a quarter turns.
#include "shared/core/imath.h"
#include <cmath>
#include <cstdio>

#include "shared/core/isintable.h"
#include "shared/core/itantable.h"

static_assert(sizeof iSinTableData / sizeof iSinTableData[0] == IMATH_SINTABLE_ENTRIES);
static_assert(sizeof iTanTableData / sizeof iTanTableData[0] == IMATH_TANTABLE_ENTRIES);

static struct {
    int initialised;
    const int32_t* sinTable;
    const int32_t* cosTable;
    const int32_t* tanTable;
    int32_t reciprocal[IMATH_RECIPROCAL_ENTRIES];
} imath;

// Every operation may be the first, so each one makes sure of the tables.
static void imath_Setup(void) {
    if (imath.initialised) return;
    imath.sinTable = iSinTableData;
    imath.cosTable = iSinTableData + IMATH_CSTABLESIZE / 4;
    imath.tanTable = iTanTableData;
    imath.reciprocal[0] = 0x7FFFFFFF;
    for (int n = 1; n < IMATH_RECIPROCAL_ENTRIES; n++) imath.reciprocal[n] = 0x10000 / n;
    imath.initialised = 1;
}

const int32_t* imath_GetSinTable(void) {
    imath_Setup();
    return imath.sinTable;
}
const int32_t* imath_GetTanTable(void) {
    imath_Setup();
    return imath.tanTable;
}
const int32_t* imath_GetReciprocalTable(void) {
    imath_Setup();
    return imath.reciprocal;
}

/*
==================
imath_SinCos

Linear interpolation between the entries either side of the angle; the
product needs 64 bits (a 17-bit difference times a 21-bit fraction).
==================
*/
void imath_SinCos(uint32_t angle, int32_t* sine, int32_t* cosine) {
    imath_Setup();
    uint32_t i = angle >> IMATH_FRACTION_BITS;
    int64_t f = angle & ((1u << IMATH_FRACTION_BITS) - 1);
    const int32_t* s = imath.sinTable;
    const int32_t* c = imath.cosTable;
    if (sine) *sine = (int32_t)(s[i] + (((int64_t)(s[i + 1] - s[i]) * f) >> IMATH_FRACTION_BITS));
    if (cosine) *cosine = (int32_t)(c[i] + (((int64_t)(c[i + 1] - c[i]) * f) >> IMATH_FRACTION_BITS));
}

void imath_SinCosNoLerp(uint32_t angle, int32_t* sine, int32_t* cosine) {
    imath_Setup();
    uint32_t i = angle >> IMATH_FRACTION_BITS;
    if (sine) *sine = (int32_t)imath.sinTable[i];
    if (cosine) *cosine = (int32_t)imath.cosTable[i];
}

/*
==================
imath_Atan2

The angle of the vector (x, y) to the nearest table step above it: a
binary search of the first octant's tangents for |y| / |x| in 16.16, then
the quadrant. Entry 512 of the tangent table is never read.
==================
*/
uint32_t imath_Atan2(int32_t x, int32_t y) {
    imath_Setup();
    int64_t ax = x < 0 ? -(int64_t)x : x;
    int64_t ay = y < 0 ? -(int64_t)y : y;
    if (ax * 1024 < ay || x == 0) return y > 0 ? 0x40000000u : 0xC0000000u;
    if (y == 0) return x > 0 ? 0u : 0x80000000u;

    int64_t d = (ay << 16) / ax;
    const int32_t* t = imath.tanTable;
    // Five halvings of [lo, lo + 256) leave a bucket of 8 entries. Written
    // without branches: the bucket's top is always lo + width, and since the
    // tangents rise, the scan "i = lo + 1; while i < top - 1 and d >= T[i],
    // i++" ends at lo + 1 plus the number of the six entries d reaches.
    int lo = d > t[256] ? 256 : 0;
    int width = 256;
    for (int step = 0; step < 5; step++) {
        width >>= 1;
        lo = d > t[lo + width] ? lo + width : lo;
    }
    int i = lo + 1;
    for (int j = lo + 1; j < lo + width - 1; j++) i += d >= t[j] ? 1 : 0;

    uint32_t steps;
    if (x > 0)
        steps = y > 0 ? (uint32_t)i : 2048u - (uint32_t)i;
    else
        steps = y < 0 ? (uint32_t)i + 1024u : 1024u - (uint32_t)i;
    return steps << IMATH_FRACTION_BITS;
}

/*
==================
imath_Atan2Reference

The runtime's arctangent, for listings and checks; never used by the
simulation.
==================
*/
uint32_t imath_Atan2Reference(int32_t x, int32_t y) {
    int64_t ax = x < 0 ? -(int64_t)x : x;
    int64_t ay = y < 0 ? -(int64_t)y : y;
    if (ax * 1024 < ay) return y < 1 ? 0xC0000000u : 0x40000000u;
    if (ay * 1024 < ax) return x < 1 ? 0x80000000u : 0u;
    // The zero vector has no direction; answered as imath_Atan2 does, where
    // the runtime would be asked for 0 / 0.
    if (ax == 0) return 0xC0000000u;
    double turns = atan((double)y / (double)x) * 683565275.3497802;
    uint32_t angle = (uint32_t)(uint64_t)(int64_t)turns;
    if (x < 0) angle += 0x80000000u;
    return angle;
}

/*
==================
imath_Sqrt

Digit-by-digit square root, two bits a step, then a rounding that goes up
slightly early: r + 1 as soon as n - r*r reaches r - 1.
==================
*/
int32_t imath_Sqrt(int32_t n) {
    if (n <= 1) return n;
    uint32_t value = (uint32_t)n;
    uint32_t remainder = 0, root = 0;
    for (int step = 0; step < 16; step++) {
        root <<= 1;
        remainder = (remainder << 2) | (value >> 30);
        value <<= 2;
        // Without a branch: the outcome is a coin toss the predictor loses.
        uint32_t trial = (root << 1) + 1;
        uint32_t take = remainder >= trial ? 1u : 0u;
        remainder -= trial & (0u - take);
        root += take;
    }
    // remainder is n - root * root here.
    return (int32_t)(remainder >= root - 1 ? root + 1 : root);
}

int32_t imath_Reciprocal(int32_t n) {
    imath_Setup();
    if (n < 0 || n >= IMATH_RECIPROCAL_ENTRIES) return 0;
    return imath.reciprocal[n];
}

/*
==================
imath_WriteSinTest / imath_WriteAtanTest

Listings of the table forms against the runtime, for a developer to read.
==================
*/
int imath_WriteSinTest(void) {
    FILE* file = fopen("imath_sintest.txt", "w");
    if (!file) return 0;
    fprintf(file, "angle\tsin\tcos\truntime sin\truntime cos\n");
    for (uint32_t k = 0; k < 4096; k++) {
        uint32_t angle = k << 20;
        int32_t s, c;
        imath_SinCos(angle, &s, &c);
        double radians = angle * (2.0 * M_PI / 4294967296.0);
        fprintf(file, "0x%08X\t%i\t%i\t%i\t%i\n", angle, s, c, (int)(sin(radians) * 65536.0),
                (int)(cos(radians) * 65536.0));
    }
    return fclose(file) == 0 ? 1 : 0;
}

int imath_WriteAtanTest(void) {
    FILE* file = fopen("imath_atantest.txt", "w");
    if (!file) return 0;
    fprintf(file, "x\ty\tatan2\treference\n");
    for (int k = 0; k < 360; k++) {
        double radians = k * (M_PI / 180.0);
        int32_t x = (int32_t)(cos(radians) * 100000.0), y = (int32_t)(sin(radians) * 100000.0);
        fprintf(file, "%i\t%i\t0x%08X\t0x%08X\n", x, y, imath_Atan2(x, y), imath_Atan2Reference(x, y));
    }
    return fclose(file) == 0 ? 1 : 0;
}

/*
==================
imath_SaveSinTable / imath_SaveTanTable

Entry k is sin(k * step) (or tan) times 65536 in double precision,
truncated toward zero. A few entries are fixed whatever the runtime's sin
and tan say: the sine at the quarter and three-quarter turns is +-65535,
the tangent at an eighth of a turn exactly 1.0, and the tangent's entry 512
(a quarter turn, where it has no value; never read) keeps the number it
always held.
==================
*/
static int imath_WriteTable(const char* path, const char* tool, const char* array, const int32_t* values, int count) {
    FILE* file = fopen(path, "w");
    if (!file) return 0;
    fprintf(file, "// This is a generated file, see %s()\n", tool);
    fprintf(file, "//   IMATH_CSTABLEBITS = %i\n", IMATH_CSTABLEBITS);
    fprintf(file, "\n");
    fprintf(file, "#include <cstdint>\n");
    fprintf(file, "\n");
    fprintf(file, "const int32_t %s[] = {\n", array);
    for (int k = 0; k < count; k++) fprintf(file, "  %i,\n", (int)values[k]);
    fprintf(file, "};\n");
    return fclose(file) == 0 ? 1 : 0;
}

int imath_SaveSinTable(const char* path) {
    int32_t values[IMATH_SINTABLE_ENTRIES];
    for (int k = 0; k < IMATH_SINTABLE_ENTRIES; k++) values[k] = (int32_t)(sin(k * IMATH_TABLE_STEP) * 65536.0);
    values[512] = 65535;
    values[1536] = -65535;
    return imath_WriteTable(path ? path : "isintable.h", "imath_SaveSinTable", "iSinTableData", values,
                            IMATH_SINTABLE_ENTRIES);
}

int imath_SaveTanTable(const char* path) {
    int32_t values[IMATH_TANTABLE_ENTRIES];
    for (int k = 0; k < IMATH_TANTABLE_ENTRIES - 1; k++) values[k] = (int32_t)(tan(k * IMATH_TABLE_STEP) * 65536.0);
    values[256] = 65536;
    values[512] = 1883922376;
    return imath_WriteTable(path ? path : "itantable.h", "imath_SaveTanTable", "iTanTableData", values,
                            IMATH_TANTABLE_ENTRIES);
}
