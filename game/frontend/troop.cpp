/*
troop.cpp

The troop transfer screen's lists (see troop.h).

Both lists are fixed tables of 64 records, as the profile stores them. A
stored list is trusted only when its byte size and its count agree and the
count fits the table: a damaged profile then shows an empty list rather
than records read past the end.
*/
#include "game/frontend/troop.h"

#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"

namespace {

// Moves units between a reserve and an army list, charging points on the way in and refunding them
// on the way out. Loading fills both tables and resets the selection; a move then copies the
// record across, closes the gap it left, clamps the selection, and refreshes scroll bars before
// slots, because slots are derived from the scroll position. Slots and selection hold indexes into
// the lists, not pointers. In the scroll and slot arrays, entry 0 is the reserve and entry 1 the
// army.
constexpr int kGrants[TROOP_MISSIONS] = {0, 24, 29, 31, 26, 42, 48, 54, 61, 68, 76, 84};
constexpr int kKnightLevelOffset = 5, kKestLevelOffset = 10;

// Gives -1 for a null record, an empty one (defID 0) or an id without a definition, so callers
// need no checks of their own.
int UnitTypeOf(const TroopRecord* record) {
    const ObjDef* def = record && record->defID ? objdef_GetObjDefByID(record->defID) : nullptr;
    return def ? def->unit_type : -1;
}

// The selected column is stored as the id of a slot control. An id in either run of TROOP_SLOTS
// ids names its list; anything else gives -1, meaning no selection.
int ColumnOf(const TroopScreen* screen) {
    if (screen->selectedColumn >= TROOP_ARMY_SLOT_ID && screen->selectedColumn < TROOP_ARMY_SLOT_ID + TROOP_SLOTS)
        return TROOP_ARMY;
    if (screen->selectedColumn >= TROOP_RESERVE_SLOT_ID && screen->selectedColumn < TROOP_RESERVE_SLOT_ID + TROOP_SLOTS)
        return TROOP_RESERVE;
    return -1;
}

// The index must lie below the count. With 5 records and index 2, 5 - 2 - 1 = 2 records move down;
// memmove is needed because the ranges overlap. The freed last record is zeroed so no stale copy
// stays behind the count.
void Remove(TroopRecord* list, int32_t* count, int index) {
    memmove(&list[index], &list[index + 1], (size_t)(*count - index - 1) * sizeof(TroopRecord));
    (*count)--;
    memset(&list[*count], 0, sizeof(TroopRecord));
}

// Removing the last unit moves the selection up by one: 3 of 3 becomes 2. An emptied list gives
// -1, which means nothing is selected.
int ClampSelection(int selected, int count) {
    if (selected >= count) return count - 1;
    return selected;
}
}  // namespace

int frontend_TroopGrant(int mission) { return mission >= 0 && mission < TROOP_MISSIONS ? kGrants[mission] : 0; }

// Knights and kests are stored with their levels raised by an offset, which is taken off for
// display: a knight stored at 7 shows 2. The stored level stays unchanged.
int frontend_TroopDisplayedLevel(const TroopRecord* record) {
    if (!record || !record->defID) return 1;
    int type = UnitTypeOf(record);
    if (type == UNITTYPE_KNIGHT) return record->level - kKnightLevelOffset;
    if (type == UNITTYPE_KEST) return record->level - kKestLevelOffset;
    return record->level;
}

// A qsort callback for descending order: type first, then level, definition id and percent.
// Subtracting left from right makes the higher value come first.
int frontend_CompareTroops(const void* left, const void* right) {
    const auto* a = (const TroopRecord*)left;
    const auto* b = (const TroopRecord*)right;
    int typeA = UnitTypeOf(a), typeB = UnitTypeOf(b);
    if (typeA < 0 || typeB < 0) return 0;
    if (typeA != typeB) return typeB - typeA;
    if (a->level != b->level) return (int)b->level - (int)a->level;
    if (a->defID != b->defID) return (int)b->defID - (int)a->defID;
    return (int)b->percent - (int)a->percent;
}

// Returns a pointer into the screen's own table, so it is good only until a move or sort shifts
// the records.
TroopRecord* frontend_SelectedTroop(TroopScreen* screen) {
    int column = ColumnOf(screen);
    int i = screen->selectedUnit;
    if (column == TROOP_ARMY && i >= 0 && i < screen->armyCount) return &screen->army[i];
    if (column == TROOP_RESERVE && i >= 0 && i < screen->reserveCount) return &screen->reserve[i];
    return nullptr;
}

int frontend_MoveTroop(TroopScreen* screen, int index, int direction) {
    if (!screen || index < 0) return 0;
    if (direction == TROOP_TO_ARMY) {
        if (index >= screen->reserveCount) return 0;
        const TroopRecord& unit = screen->reserve[index];
        // Spending down to exactly zero is allowed: 10 points pay for a cost of 10 but not 11. The
        // refused callback reports a full army or too few points, while a bad index fails
        // silently.
        if (screen->armyCount >= PLAYERPROFILE_TROOPS || screen->points - unit.transferCost < 0) {
            if (screen->refused) screen->refused();
            return 0;
        }
        screen->points -= unit.transferCost;
        // The unit is a reference into the reserve table, so its cost and its copy must be taken
        // before Remove shifts another record into that place.
        screen->army[screen->armyCount++] = unit;
        Remove(screen->reserve, &screen->reserveCount, index);
        screen->selectedUnit = (int16_t)ClampSelection(screen->selectedUnit, screen->reserveCount);
        frontend_UpdateTroopScrollBars(screen);
        frontend_AssignTroopSlots(screen);
        // Sorting after the slots are assigned is harmless, as slots hold positions that depend on
        // the counts alone. Only the receiving list is sorted; removal keeps the other one in
        // order.
        qsort(screen->army, (size_t)screen->armyCount, sizeof(TroopRecord), frontend_CompareTroops);
        return 1;
    }
    if (index >= screen->armyCount) return 0;
    const TroopRecord& unit = screen->army[index];
    // Any direction other than TROOP_TO_ARMY lands here. Locked units stay in the army, and a full
    // reserve stops the move before points are refunded.
    if ((unit.flags & TROOP_LOCKED) || screen->reserveCount >= PLAYERPROFILE_TROOPS) return 0;
    screen->points += unit.transferCost;
    screen->reserve[screen->reserveCount++] = unit;
    Remove(screen->army, &screen->armyCount, index);
    screen->selectedUnit = (int16_t)ClampSelection(screen->selectedUnit, screen->armyCount);
    frontend_UpdateTroopScrollBars(screen);
    frontend_AssignTroopSlots(screen);
    qsort(screen->reserve, (size_t)screen->reserveCount, sizeof(TroopRecord), frontend_CompareTroops);
    return 1;
}

void frontend_UpdateTroopScrollBars(TroopScreen* screen) {
    const int counts[2] = {screen->reserveCount, screen->armyCount};
    for (int column = 0; column < 2; column++) {
        TroopScroll& bar = screen->scroll[column];
        if (TROOP_SLOTS < counts[column]) {
            bar.maximum = counts[column] - TROOP_SLOTS;
            // A list that shrank may leave the position past its new end, so it is pulled back.
            // With three more units than slots, the maximum is 3.
            if (bar.position > bar.maximum) bar.position = bar.maximum;
            if (bar.position < 0) bar.position = 0;
            bar.shown = 1;
        } else {
            bar.shown = 0;
        }
    }
}

void frontend_AssignTroopSlots(TroopScreen* screen) {
    const int counts[2] = {screen->reserveCount, screen->armyCount};
    for (int column = 0; column < 2; column++) {
        // A list that fits starts at 0 whatever old position its hidden bar still holds. Scrolled
        // to 3, the first slot shows unit 3; slots past the end get -1.
        int first = counts[column] > TROOP_SLOTS ? screen->scroll[column].position : 0;
        for (int k = 0; k < TROOP_SLOTS; k++)
            screen->slots[column][k] = (int16_t)(first + k < counts[column] ? first + k : -1);
    }
}

int frontend_CopyTroopList(TroopRecord* out, const TroopRecord* stored, uint32_t bytes, int count) {
    // The count is bounded before it is multiplied, so the product cannot wrap into a false match.
    // On refusal the output is left untouched and 0 returned.
    if (count < 0 || count > PLAYERPROFILE_TROOPS || bytes != (uint32_t)count * PLAYERPROFILE_TROOP_SIZE) {
        REPORT(ERROR_LEVEL_WARNING, "Troop list of %i units in %u bytes refused", count, bytes);
        return 0;
    }
    memcpy(out, stored, (size_t)count * sizeof(TroopRecord));
    for (int i = 0; i < count; i++) out[i].name[PLAYERPROFILE_NAME_SIZE - 1] = 0;
    return count;
}

void frontend_SetTroopLists(TroopScreen* screen, const TroopRecord* army, int armyCount, const TroopRecord* reserve,
                            int reserveCount) {
    if (!screen) return;
    // The count is zeroed first and set again only after the copy, so a refused or missing list
    // ends up empty. Names get a forced terminator because the copied bytes may lack one.
    auto fill = [](TroopRecord* out, int32_t* outCount, const TroopRecord* in, int count) {
        *outCount = 0;
        if (!in || count <= 0) return;
        if (count > PLAYERPROFILE_TROOPS) {
            REPORT(ERROR_LEVEL_WARNING, "Troop list of %i units refused", count);
            return;
        }
        memcpy(out, in, (size_t)count * sizeof(TroopRecord));
        for (int i = 0; i < count; i++) out[i].name[PLAYERPROFILE_NAME_SIZE - 1] = 0;
        *outCount = count;
    };
    fill(screen->army, &screen->armyCount, army, armyCount);
    fill(screen->reserve, &screen->reserveCount, reserve, reserveCount);
    screen->selectedColumn = -1;
    screen->selectedUnit = -1;
    // Only the positions are reset; bar visibility and slots still need
    // frontend_UpdateTroopScrollBars and then frontend_AssignTroopSlots.
    screen->scroll[0].position = screen->scroll[1].position = 0;
}

// Renames the selected record in place, cutting the text to the name's size. An empty text is
// refused, so the old name stays.
int frontend_RenameTroop(TroopScreen* screen, const char* text) {
    TroopRecord* unit = frontend_SelectedTroop(screen);
    if (!unit || !unit->defID || !text || !text[0]) return 0;
    str_SafeCopy(unit->name, text, PLAYERPROFILE_NAME_SIZE);
    return 1;
}
