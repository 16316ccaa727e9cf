// The point table (see point.h).
//
// A full table answers -1 rather than entry 0: 0 is a real index, and
// storing there would overwrite the first point while reporting success.
#include "editor/point.h"

#include "shared/core/error.h"

namespace {
// Static storage starts as zeros, and a zero flags word lacks POINT_FREE, so every entry would
// count as used. The initialised flag makes the first ask free them all.
struct PointData {
    int initialised;
    PointTable water;
};
PointData pt;
}  // namespace

PointTable* point_GetWaterTable(void) {
    if (!pt.initialised) {
        point_RemoveAll(&pt.water);
        pt.initialised = 1;
    }
    return &pt.water;
}

int point_FindFree(PointTable* table) {
    if (!table) return -1;
    for (int i = 0; i < POINT_TABLE_SIZE; i++)
        if (table->entries[i].flags & POINT_FREE) return i;
    REPORT(ERROR_LEVEL_WARNING, "Max points exceeded");
    return -1;
}

int point_Add(PointTable* table, int32_t a, int32_t b, int32_t c) {
    // A null table also ends here: point_FindFree answers -1 for it, without the warning of a full
    // table.
    int index = point_FindFree(table);
    if (index < 0) return -1;
    PointEntry& e = table->entries[index];
    e.value[0] = a;
    e.value[1] = b;
    e.value[2] = c;
    e.flags &= ~POINT_FREE;
    return index;
}

void point_Remove(PointTable* table, int index) {
    if (!table || index < 0 || index >= POINT_TABLE_SIZE) {
        REPORT(ERROR_LEVEL_WARNING, "Bad remove");
        return;
    }
    // Only the flag changes. The values stay until the entry is taken again, and removing an entry
    // that is already free leaves it free.
    table->entries[index].flags |= POINT_FREE;
}

void point_RemoveAll(PointTable* table) {
    if (!table) return;
    for (PointEntry& e : table->entries) e.flags = POINT_FREE;
}

int point_CountUsed(const PointTable* table) {
    if (!table) return 0;
    int used = 0;
    for (const PointEntry& e : table->entries) used += !(e.flags & POINT_FREE);
    return used;
}
