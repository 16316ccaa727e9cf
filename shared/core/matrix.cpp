// Single-precision table trigonometry and 4 x 4 matrices.
//
// The float tables are program source written by matrix_SaveSinTable and
// matrix_SaveTanTable: each entry is the double-precision value printed with
// six decimals, so the compiler reads back exactly the float that any other
// build reads. The sine table's bytes go into the data checksum that peers
// compare, which is why its text, not a runtime computation, is the truth.
#include "shared/core/matrix.h"
#include <cmath>
#include <cstring>
#include "shared/core/imath.h"
#include "shared/core/util.h"

#include "shared/core/sintable.h"
#include "shared/core/tantable.h"

static_assert(sizeof SinTableData / sizeof SinTableData[0] == MATRIX_SINTABLE_ENTRIES);
static_assert(sizeof TanTableData / sizeof TanTableData[0] == MATRIX_TANTABLE_ENTRIES);

constexpr int MATRIX_FRACTION_BITS = 32 - MATRIX_CSTABLEBITS;

static struct {
    int initialised;
    const float* sinTable;
    const float* cosTable;
    const float* tanTable;
} matrix;

static void matrix_Setup(void) {
    if (matrix.initialised) return;
    matrix.sinTable = SinTableData;
    matrix.cosTable = SinTableData + MATRIX_CSTABLESIZE / 4;
    matrix.tanTable = TanTableData;
    matrix.initialised = 1;
}

const float* matrix_GetSinTable(void) {
    matrix_Setup();
    return matrix.sinTable;
}
const float* matrix_GetTanTable(void) {
    matrix_Setup();
    return matrix.tanTable;
}

/*
==================
matrix_SinCos

The fraction is scaled by 1 / (2^21 - 1), as it always was, so a fraction
just below the next entry lands a hair past the straight line.
==================
*/
void matrix_SinCos(uint32_t angle, float* sine, float* cosine) {
    matrix_Setup();
    constexpr float scale = 1.0f / 2097151.0f;
    uint32_t i = angle >> MATRIX_FRACTION_BITS;
    float f = (float)(angle & ((1u << MATRIX_FRACTION_BITS) - 1)) * scale;
    const float* s = matrix.sinTable;
    const float* c = matrix.cosTable;
    if (sine) *sine = s[i] + f * (s[i + 1] - s[i]);
    if (cosine) *cosine = c[i] + f * (c[i + 1] - c[i]);
}

void matrix_SinCosNoLerp(uint32_t angle, float* sine, float* cosine) {
    matrix_Setup();
    uint32_t i = angle >> MATRIX_FRACTION_BITS;
    if (sine) *sine = matrix.sinTable[i];
    if (cosine) *cosine = matrix.cosTable[i];
}

/*
==================
matrix_Atan2

The same search as imath_Atan2, on the float tangents.
==================
*/
uint32_t matrix_Atan2(float x, float y) {
    matrix_Setup();
    float ax = fabsf(x), ay = fabsf(y);
    if (ax * 10000.0f < ay || x == 0.0f) return y > 0.0f ? 0x40000000u : 0xC0000000u;
    if (y == 0.0f) return x > 0.0f ? 0u : 0x80000000u;

    float d = ay / ax;
    const float* t = matrix.tanTable;
    int lo, hi;
    if (d > t[256]) {
        lo = 256;
        hi = 512;
    } else {
        lo = 0;
        hi = 256;
    }
    for (int step = 0; step < 5; step++) {
        int mid = (lo + hi) >> 1;
        if (d > t[mid])
            lo = mid;
        else
            hi = mid;
    }
    int i = lo + 1;
    while (i < hi - 1 && d >= t[i]) i++;

    uint32_t steps;
    if (x > 0.0f)
        steps = y > 0.0f ? (uint32_t)i : 2048u - (uint32_t)i;
    else
        steps = y < 0.0f ? (uint32_t)i + 1024u : 1024u - (uint32_t)i;
    return steps << MATRIX_FRACTION_BITS;
}

uint32_t matrix_Atan2Reference(float x, float y) {
    float ax = fabsf(x), ay = fabsf(y);
    if (ax * 1000.0f < ay) return y > 0.0f ? 0x40000000u : 0xC0000000u;
    if (ax > ay * 1000.0f) return x > 0.0f ? 0u : 0x80000000u;
    // Both zero (or not numbers): no direction, answered as the fixed form does.
    if (!(ax > 0.0f)) return 0xC0000000u;
    double turns = atan((double)y / (double)x) * 683565275.3497802;
    uint32_t angle = (uint32_t)(uint64_t)(int64_t)turns;
    if (x < 0.0f) angle -= 0x80000000u;
    return angle;
}

uint32_t matrix_TableChecksum(void) {
    matrix_Setup();
    uint8_t bytes[MATRIX_SINTABLE_ENTRIES * 4];
    for (int k = 0; k < MATRIX_SINTABLE_ENTRIES; k++) {
        uint32_t bits;
        memcpy(&bits, &matrix.sinTable[k], 4);
        bytes[4 * k + 0] = (uint8_t)bits;
        bytes[4 * k + 1] = (uint8_t)(bits >> 8);
        bytes[4 * k + 2] = (uint8_t)(bits >> 16);
        bytes[4 * k + 3] = (uint8_t)(bits >> 24);
    }
    return util_Crc32(0, bytes, sizeof bytes);
}

/*
=============================================================================

MATRICES

=============================================================================
*/

void matrix_Identity(float* m) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void matrix_Multiply(float* out, const float* a, const float* b) {
    float result[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            float sum = a[4 * r + 0] * b[0 + c];
            sum = sum + a[4 * r + 1] * b[4 + c];
            sum = sum + a[4 * r + 2] * b[8 + c];
            sum = sum + a[4 * r + 3] * b[12 + c];
            result[4 * r + c] = sum;
        }
    for (int i = 0; i < 16; i++) out[i] = result[i];
}

void matrix_RotationX(float* m, uint32_t angle) {
    float s, c;
    matrix_SinCos(angle, &s, &c);
    matrix_Identity(m);
    m[5] = c;
    m[6] = -s;
    m[9] = s;
    m[10] = c;
}

void matrix_RotationY(float* m, uint32_t angle) {
    float s, c;
    matrix_SinCos(angle, &s, &c);
    matrix_Identity(m);
    m[0] = c;
    m[2] = s;
    m[8] = -s;
    m[10] = c;
}

void matrix_RotationZ(float* m, uint32_t angle) {
    float s, c;
    matrix_SinCos(angle, &s, &c);
    matrix_Identity(m);
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
}

void matrix_RotationAxis(float* m, float x, float y, float z, uint32_t angle) {
    float s, c;
    matrix_SinCos(angle, &s, &c);
    float t = 1.0f - c;
    matrix_Identity(m);
    m[0] = c + x * x * t;
    m[1] = x * y * t - z * s;
    m[2] = x * z * t + y * s;
    m[4] = x * y * t + z * s;
    m[5] = c + y * y * t;
    m[6] = y * z * t - x * s;
    m[8] = x * z * t - y * s;
    m[9] = y * z * t + x * s;
    m[10] = c + z * z * t;
}

// Multiplies out on the right by the rotation, unless the angle is 0.
static void matrix_ApplyRotation(float* out, void (*rotation)(float*, uint32_t), uint32_t angle) {
    if (angle == 0) return;
    float r[16];
    rotation(r, angle);
    matrix_Multiply(out, out, r);
}

static void matrix_SetTranslation(float* out, const float* translation) {
    if (!translation) return;
    out[3] = translation[0];
    out[7] = translation[1];
    out[11] = translation[2];
}

void matrix_FromAnglesXYZ(float* out, const float* translation, uint32_t angleZ, uint32_t angleY, uint32_t angleX) {
    matrix_Identity(out);
    matrix_ApplyRotation(out, matrix_RotationX, angleX);
    matrix_ApplyRotation(out, matrix_RotationY, angleY);
    matrix_ApplyRotation(out, matrix_RotationZ, angleZ);
    matrix_SetTranslation(out, translation);
}

void matrix_FromAnglesZYX(float* out, const float* translation, uint32_t angleZ, uint32_t angleY, uint32_t angleX) {
    matrix_Identity(out);
    matrix_ApplyRotation(out, matrix_RotationZ, angleZ);
    matrix_ApplyRotation(out, matrix_RotationY, angleY);
    matrix_ApplyRotation(out, matrix_RotationX, angleX);
    matrix_SetTranslation(out, translation);
}

float matrix_Determinant3(const float* m) {
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
           m[2] * (m[4] * m[9] - m[5] * m[8]);
}

float matrix_Determinant4(const float* m) {
    // Expansion by 2 x 2 minors of the top and bottom row pairs.
    float s0 = m[0] * m[5] - m[4] * m[1];
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];
    float c5 = m[10] * m[15] - m[14] * m[11];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c0 = m[8] * m[13] - m[12] * m[9];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

/*
==================
matrix_Inverse

The inverse of [A t; 0 1] is [A^-1  -A^-1 t; 0 1], with A^-1 the adjugate
of A over its determinant. The 3 x 3 part is refused as singular when its
determinant is below a millionth of the cube of its longest row: that
measure does not depend on the matrix's scale, so a small uniform scale
still inverts while a matrix that flattens space (beyond what single
precision can undo) is refused.
==================
*/
int matrix_Inverse(float* out, const float* m) {
    double a[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) a[r][c] = m[4 * r + c];

    double adj[3][3];
    adj[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    adj[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    adj[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    adj[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    adj[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    adj[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    adj[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    adj[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    adj[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    double det = a[0][0] * adj[0][0] + a[0][1] * adj[1][0] + a[0][2] * adj[2][0];

    double longest = 0.0;
    for (int r = 0; r < 3; r++)
        longest = fmax(longest, sqrt(a[r][0] * a[r][0] + a[r][1] * a[r][1] + a[r][2] * a[r][2]));
    if (!(fabs(det) > 1e-6 * longest * longest * longest) || !std::isfinite(det)) return 0;

    double inv[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) inv[r][c] = adj[r][c] / det;
    double t[3] = {m[3], m[7], m[11]};

    float result[16];
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) result[4 * r + c] = (float)inv[r][c];
        result[4 * r + 3] = (float)-(inv[r][0] * t[0] + inv[r][1] * t[1] + inv[r][2] * t[2]);
    }
    result[12] = 0.0f;
    result[13] = 0.0f;
    result[14] = 0.0f;
    result[15] = 1.0f;
    memcpy(out, result, sizeof result);
    return 1;
}

// atan2 and asin that answer 0 rather than NaN where the matrix is degenerate.
static float matrix_SafeAtan2(float y, float x) {
    if (y == 0.0f && x == 0.0f) return 0.0f;
    return atan2f(y, x);
}

void matrix_GetAngles(float* out, const float* m) {
    float sine = -m[2];
    if (sine > 1.0f) sine = 1.0f;
    if (sine < -1.0f) sine = -1.0f;
    out[0] = matrix_SafeAtan2(m[6], m[10]);
    out[1] = asinf(sine);
    out[2] = matrix_SafeAtan2(m[1], m[0]);
    out[3] = 0.0f;
}

/*
==================
matrix_DistanceToLine

A direction of zero length leaves no line: the answer is the distance to q.
The cosine is clamped, since rounding can carry it just past 1.
==================
*/
float matrix_DistanceToLine(const float* p, const float* d, const float* q) {
    float v[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    float lengthV = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float lengthD = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (lengthV == 0.0f || lengthD == 0.0f) return lengthV;
    float ratio = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / (lengthD * lengthV);
    if (ratio > 1.0f) ratio = 1.0f;
    if (ratio < -1.0f) ratio = -1.0f;
    return sinf(acosf(ratio)) * lengthV;
}

void matrix_Print(FILE* file, const float* m) {
    if (!file) return;
    for (int r = 0; r < 4; r++) fprintf(file, "%f %f %f %f\n", m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
}

void matrix_PrintVector(FILE* file, const float* v) {
    if (!file) return;
    fprintf(file, "(%f, %f, %f, %f)", v[0], v[1], v[2], v[3]);
}

int matrix_WriteSinTest(void) {
    FILE* file = fopen("sintest.txt", "w");
    if (!file) return 0;
    fprintf(file, "angle\tsin\tcos\truntime sin\truntime cos\n");
    for (uint32_t k = 0; k < 4096; k++) {
        uint32_t angle = k << 20;
        float s, c;
        matrix_SinCos(angle, &s, &c);
        double radians = angle * (2.0 * M_PI / 4294967296.0);
        fprintf(file, "0x%08X\t%f\t%f\t%f\t%f\n", angle, s, c, sin(radians), cos(radians));
    }
    return fclose(file) == 0 ? 1 : 0;
}

int matrix_WriteAtanTest(void) {
    FILE* file = fopen("atantest.txt", "w");
    if (!file) return 0;
    fprintf(file, "x\ty\tatan2\treference\n");
    for (int k = 0; k < 360; k++) {
        double radians = k * (M_PI / 180.0);
        float x = (float)cos(radians), y = (float)sin(radians);
        fprintf(file, "%f\t%f\t0x%08X\t0x%08X\n", x, y, matrix_Atan2(x, y), matrix_Atan2Reference(x, y));
    }
    return fclose(file) == 0 ? 1 : 0;
}

/*
==================
matrix_SaveSinTable / matrix_SaveTanTable

Entry k is sin(k * step) (or tan) in double precision printed with "%f".
The tangent's entry 512, a quarter turn, has no value and is never read; it
keeps the number it always held.
==================
*/
static int matrix_WriteTable(const char* path, const char* tool, const char* array, const double* values, int count) {
    FILE* file = fopen(path, "w");
    if (!file) return 0;
    fprintf(file, "// This is a generated file, see %s()\n", tool);
    fprintf(file, "//   MATRIX_CSTABLEBITS = %i\n", MATRIX_CSTABLEBITS);
    fprintf(file, "\n");
    fprintf(file, "const float %s[] = {\n", array);
    for (int k = 0; k < count; k++) fprintf(file, "  %ff,\n", values[k]);
    fprintf(file, "};\n");
    return fclose(file) == 0 ? 1 : 0;
}

int matrix_SaveSinTable(const char* path) {
    double values[MATRIX_SINTABLE_ENTRIES];
    for (int k = 0; k < MATRIX_SINTABLE_ENTRIES; k++) values[k] = sin(k * IMATH_TABLE_STEP);
    return matrix_WriteTable(path ? path : "sintable.h", "matrix_SaveSinTable", "SinTableData", values,
                             MATRIX_SINTABLE_ENTRIES);
}

int matrix_SaveTanTable(const char* path) {
    double values[MATRIX_TANTABLE_ENTRIES] = {};
    for (int k = 0; k < MATRIX_TANTABLE_ENTRIES - 1; k++) values[k] = tan(k * IMATH_TABLE_STEP);
    values[512] = -43093940.0;
    return matrix_WriteTable(path ? path : "tantable.h", "matrix_SaveTanTable", "TanTableData", values,
                             MATRIX_TANTABLE_ENTRIES);
}
