// What the runtime's files share: its heap (the installed allocator or its
// own), the last refusal's reason, and small vector and matrix helpers.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/granny/granny.h"

// 16-byte aligned blocks from the installed allocator or the runtime's own
// heap; a block is freed by the heap that gave it, whatever is installed then.
void* granny_Allocate(const char* file, int line, size_t size);
void granny_Deallocate(const char* file, int line, void* memory);
#define GRANNY_ALLOC(size) granny_Allocate(__FILE__, __LINE__, (size))
#define GRANNY_FREE(memory) granny_Deallocate(__FILE__, __LINE__, (memory))

void granny_SetLastError(const std::string& why);

// zlib's CRC-32 of length bytes continued from crc (0 to start), the same
// value at several times zlib's speed where the processor allows.
uint32_t granny_Crc32(uint32_t crc, const void* data, uint64_t length);
// The same through one way of computing it (the best the processor has when
// a wider one is asked), so that each can be held against zlib.
enum granny_crc_kind : int { GRANNY_CRC_ZLIB, GRANNY_CRC_FOLD, GRANNY_CRC_FOLD512 };
granny_crc_kind granny_BestCrcKind(void);
uint32_t granny_Crc32Using(granny_crc_kind kind, uint32_t crc, const void* data, uint64_t length);

// The semantic rules a tree must keep (parents before children, ascending
// knots, triangle groups and indices inside their arrays, pixel sizes);
// empty when kept.
std::string granny_CheckTree(const granny_file_info* info);

// 3 x 3 and quaternion helpers. Quaternions are x, y, z, w; 3 x 3 matrices
// here are for column vectors (x' = M x).
void granny_QuaternionToMatrix3(const float* q, float* m);
void granny_Matrix3ToQuaternion(const float* m, float* q);
void granny_Multiply3(float* r, const float* a, const float* b);  // r = a b
bool granny_Invert3(float* r, const float* m);
void granny_Transpose3(float* r, const float* m);
void granny_TransformLinear(const granny_transform* t, float* linear);  // R x S, column vectors
inline void granny_Normalize(float* v, int n) {
    float s = 0;
    for (int i = 0; i < n; i++) s += v[i] * v[i];
    if (!(s > 0)) return;
    s = 1.0f / std::sqrt(s);
    for (int i = 0; i < n; i++) v[i] *= s;
}
float granny_Determinant3(const float* m);
