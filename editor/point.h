// The point table: 100 entries of three 32-bit values with a free flag each.
// The water tool owns one (point_GetWaterTable); undo kind 16 frees its
// entries. Main thread only.
#pragma once
#include <cstdint>

constexpr int POINT_TABLE_SIZE = 100;
constexpr uint32_t POINT_FREE = 2;

struct PointEntry {
    uint32_t flags;  // POINT_FREE when the entry holds nothing
    int32_t value[3];
};
struct PointTable {
    PointEntry entries[POINT_TABLE_SIZE];
};

PointTable* point_GetWaterTable(void);
// The first free entry, or -1 with the warning "Max points exceeded" when
// none is free.
int point_FindFree(PointTable* table);
// Stores the point in a free entry and answers its index; a full table
// stores nothing and answers -1 (no point).
int point_Add(PointTable* table, int32_t a, int32_t b, int32_t c);
// Frees entry 0..99; any other index reports "Bad remove" and changes nothing.
void point_Remove(PointTable* table, int index);
void point_RemoveAll(PointTable* table);
int point_CountUsed(const PointTable* table);
