// Cell conversions shared by the game data table readers: every cell of a
// tab-delimited table reaches its row callback as text. Numbers are read as
// the C library reads them in the "C" locale; an integer outside 32 bits is
// cut to the nearest 32-bit value instead of wrapping.
#pragma once
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "shared/core/file.h"
#include "shared/core/str.h"

inline int32_t tablecell_Int(const char* text) {
    if (!text) return 0;
    long long value = strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}

// An unsigned 32-bit cell (experience values): negative values read as 0,
// values past 32 bits as the largest one.
inline uint32_t tablecell_UInt(const char* text) {
    if (!text) return 0;
    long long value = strtoll(text, nullptr, 10);
    if (value < 0) return 0;
    if (value > (long long)UINT32_MAX) return UINT32_MAX;
    return (uint32_t)value;
}

inline float tablecell_Float(const char* text) {
    if (!text) return 0.0f;
    return strtof(text, nullptr);
}

// A flag cell sets its bit when its number is not 0 and clears it otherwise.
inline void tablecell_Flag(uint32_t* bits, uint32_t bit, const char* text) {
    if (tablecell_Int(text) != 0)
        *bits |= bit;
    else
        *bits &= ~bit;
}

// Copies a text cell into a fixed field, cut to the field's capacity.
inline void tablecell_Text(char* dest, int size, const char* text) { str_SafeCopy(dest, text ? text : "", size); }

// Truncation toward zero of a value in 16.16 fixed point; values beyond the
// 32-bit range saturate instead of overflowing.
inline int32_t tablecell_Fixed(double value) {
    double scaled = value * 65536.0;
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return (int32_t)scaled;
}

// The row of an id-indexed table, null outside its index.
inline void* tablecell_Lookup(const FLTable& t, int id) {
    if (!t.index || id < 0 || id >= t.indexLength) return nullptr;
    return t.index[id];
}

// Copies a finished row into its place, when the table has that place.
inline void tablecell_StoreRow(FLTable* table, int row, const void* data, size_t size) {
    if (row >= 0 && row < table->count && table->rows && (size_t)table->rowSize == size)
        memcpy((uint8_t*)table->rows + (size_t)row * size, data, size);
}
