// The map's animation table, a least form (see animtable.h).
#include "editor/animtable.h"

#include <cstring>

namespace {
struct AnimTableData {
    int count;
    AnimTableEntry entries[ANIMTABLE_ENTRIES];
};
AnimTableData at;
}  // namespace

void animtable_Reset(void) { memset(&at, 0, sizeof at); }
int animtable_GetCount(void) { return at.count; }
AnimTableEntry* animtable_Get(int index) { return index >= 0 && index < at.count ? &at.entries[index] : nullptr; }
AnimTableEntry* animtable_Append(void) {
    if (at.count >= ANIMTABLE_ENTRIES) return nullptr;
    AnimTableEntry* e = &at.entries[at.count++];
    memset(e, 0, sizeof *e);
    return e;
}
