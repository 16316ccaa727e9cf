// Fixed-point trigonometry and integer math for the lockstep simulation.
// Angles are 32-bit binary angles (2^32 is a full turn); results are 16.16
// fixed point, read from tables of 2048 steps per turn, so every machine
// computes the same bits without the runtime's trigonometry.
#pragma once
#include <cstdint>

constexpr int IMATH_CSTABLEBITS = 11;
constexpr int IMATH_CSTABLESIZE = 1 << IMATH_CSTABLEBITS;                              // steps per turn
constexpr int IMATH_SINTABLE_ENTRIES = IMATH_CSTABLESIZE + IMATH_CSTABLESIZE / 4 + 1;  // 2561
constexpr int IMATH_TANTABLE_ENTRIES = IMATH_CSTABLESIZE / 4 + 1;                      // 513
constexpr int IMATH_RECIPROCAL_ENTRIES = 256;
constexpr int IMATH_FRACTION_BITS = 32 - IMATH_CSTABLEBITS;  // 21

// The table step: 2 pi / 2048 as the single-precision value the tables were
// always built with, given here in double precision.
constexpr double IMATH_TABLE_STEP = 0.00306796162109375;

void imath_SinCos(uint32_t angle, int32_t* sine, int32_t* cosine);
void imath_SinCosNoLerp(uint32_t angle, int32_t* sine, int32_t* cosine);
uint32_t imath_Atan2(int32_t x, int32_t y);
uint32_t imath_Atan2Reference(int32_t x, int32_t y);
int32_t imath_Sqrt(int32_t n);
int32_t imath_Reciprocal(int32_t n);

// Comparison listings against the runtime's functions, in the current folder.
int imath_WriteSinTest(void);
int imath_WriteAtanTest(void);

// Table tools: compute the tables from their rules and write them as the
// program source files the module is built from ("isintable.h" and
// "itantable.h" when path is null). 1 on success.
int imath_SaveSinTable(const char* path);
int imath_SaveTanTable(const char* path);

// The built tables, for checks and digests.
const int32_t* imath_GetSinTable(void);  // IMATH_SINTABLE_ENTRIES entries; cosine is +512
const int32_t* imath_GetTanTable(void);  // IMATH_TANTABLE_ENTRIES entries
const int32_t* imath_GetReciprocalTable(void);
