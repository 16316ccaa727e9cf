// Single-precision trigonometry from tables and the engine's 4 x 4 matrix
// functions. Matrices are 16 floats, row-major (element 4 * row + column),
// with column vectors, so an affine matrix keeps its translation in column 3
// and its bottom row is (0, 0, 0, 1).
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int MATRIX_CSTABLEBITS = 11;
constexpr int MATRIX_CSTABLESIZE = 1 << MATRIX_CSTABLEBITS;
constexpr int MATRIX_SINTABLE_ENTRIES = MATRIX_CSTABLESIZE + MATRIX_CSTABLESIZE / 4 + 1;  // 2561
constexpr int MATRIX_TANTABLE_ENTRIES = MATRIX_CSTABLESIZE / 4 + 1;                       // 513

void matrix_SinCos(uint32_t angle, float* sine, float* cosine);
void matrix_SinCosNoLerp(uint32_t angle, float* sine, float* cosine);
uint32_t matrix_Atan2(float x, float y);
uint32_t matrix_Atan2Reference(float x, float y);
// CRC-32 of the float sine table as stored (little-endian IEEE singles);
// peers compare it as part of the data checksum.
uint32_t matrix_TableChecksum(void);

void matrix_Identity(float* m);
// out = a * b; out may be a or b. The sums run in one fixed order, so every
// build gives the same bits.
void matrix_Multiply(float* out, const float* a, const float* b);
void matrix_RotationX(float* m, uint32_t angle);
void matrix_RotationY(float* m, uint32_t angle);
void matrix_RotationZ(float* m, uint32_t angle);
void matrix_RotationAxis(float* m, float x, float y, float z, uint32_t angle);
// out = Rx * Ry * Rz (or Rz * Ry * Rx) with the translation (x, y, z) in
// column 3 when given; a zero angle skips its rotation.
void matrix_FromAnglesXYZ(float* out, const float* translation, uint32_t angleZ, uint32_t angleY, uint32_t angleX);
void matrix_FromAnglesZYX(float* out, const float* translation, uint32_t angleZ, uint32_t angleY, uint32_t angleX);
float matrix_Determinant3(const float* m);
float matrix_Determinant4(const float* m);
// Inverse of an affine matrix: 1 and the inverse in out, or 0 with out
// unchanged when the 3 x 3 part is singular or nearly so. out may be m.
int matrix_Inverse(float* out, const float* m);
// Rotation angles in radians (x, y, z, 0); never NaN for finite input.
void matrix_GetAngles(float* out, const float* m);
// Distance of point p from the line through q along d (three floats each).
float matrix_DistanceToLine(const float* p, const float* d, const float* q);
void matrix_Print(FILE* file, const float* m);
void matrix_PrintVector(FILE* file, const float* v);

// Comparison listings against the runtime ("sintest.txt", "atantest.txt").
int matrix_WriteSinTest(void);
int matrix_WriteAtanTest(void);

// Table tools: compute the float tables from their rules and write them as
// the program source the module is built from ("sintable.h" and
// "tantable.h" when path is null). 1 on success.
int matrix_SaveSinTable(const char* path);
int matrix_SaveTanTable(const char* path);

const float* matrix_GetSinTable(void);  // MATRIX_SINTABLE_ENTRIES entries; cosine is +512
const float* matrix_GetTanTable(void);  // MATRIX_TANTABLE_ENTRIES entries
