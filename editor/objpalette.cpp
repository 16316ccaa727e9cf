// The object palette, a least form (see objpalette.h): a bit a slot and the
// picked line; nothing is drawn.
#include "editor/objpalette.h"

#include <cstdint>

#include "editor/terr.h"

namespace {

struct ObjPaletteData {
    uint8_t listed[TERR_OBJECT_SLOTS / 8];
    int count;
    int picked;
    int refreshes;
    int filling;
    int several;
};
ObjPaletteData op = {{}, 0, -1, 0, 0, 0};

bool Valid(int slot) { return slot >= 0 && slot < TERR_OBJECT_SLOTS; }

}  // namespace

void objpalette_Reset(void) {
    op = ObjPaletteData{};
    op.picked = -1;
}

void objpalette_Add(int slot) {
    if (!Valid(slot) || objpalette_Contains(slot)) return;
    op.listed[slot / 8] = (uint8_t)(op.listed[slot / 8] | 1 << (slot % 8));
    op.count++;
}

void objpalette_Remove(int slot) {
    if (!Valid(slot) || !objpalette_Contains(slot)) return;
    op.listed[slot / 8] = (uint8_t)(op.listed[slot / 8] & ~(1 << (slot % 8)));
    op.count--;
    if (op.picked == slot) op.picked = -1;
}

int objpalette_Contains(int slot) { return Valid(slot) && (op.listed[slot / 8] >> (slot % 8) & 1); }
int objpalette_GetCount(void) { return op.count; }
void objpalette_SetPicked(int slot) { op.picked = Valid(slot) ? slot : -1; }
int objpalette_GetPicked(void) { return op.picked; }
void objpalette_Refresh(int slot) {
    if (objpalette_Contains(slot)) op.refreshes++;
}
int objpalette_GetRefreshCount(void) { return op.refreshes; }
void objpalette_SetFilling(int filling) { op.filling = filling != 0; }
int objpalette_IsFilling(void) { return op.filling; }
void objpalette_SetSelectingSeveral(int several) { op.several = several != 0; }
int objpalette_IsSelectingSeveral(void) { return op.several; }
