// The map's animation table in its least form: entries of an id, a name and
// a file, which the map source writes and reads; no dialog and no export
// block yet (the export hands the writer an empty table). The animation
// table editor replaces it in place. Main thread only.
#pragma once
#include <cstdint>

constexpr int ANIMTABLE_ENTRIES = 512;
constexpr int ANIMTABLE_TEXT_SIZE = 512;

struct AnimTableEntry {
    int32_t id;
    char name[ANIMTABLE_TEXT_SIZE];
    char file[ANIMTABLE_TEXT_SIZE];
};

void animtable_Reset(void);
int animtable_GetCount(void);
AnimTableEntry* animtable_Get(int index);  // null outside the count
// A cleared entry appended; null when the table is full.
AnimTableEntry* animtable_Append(void);
