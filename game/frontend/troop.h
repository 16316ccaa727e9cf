// The troop transfer screen's lists: the army (list A) that goes into the
// next campaign mission and the reserve (list B), the transfer points spent
// taking reserve units into the army, the selection and the ten slots each
// column shows. The screen's windows read and change this record only
// through these operations.
#pragma once
#include <cstdint>

#include "shared/data/playerprofile.h"

constexpr int TROOP_SLOTS = 10;  // slots shown per column, also the scroll bars' page
constexpr int TROOP_MISSIONS = 12;
constexpr uint32_t TROOP_LOCKED = 0x1;  // TroopRecord.flags: kept in the army
enum : int { TROOP_TO_ARMY = 0, TROOP_TO_RESERVE = 1 };
enum : int { TROOP_RESERVE = 0, TROOP_ARMY = 1 };
// Slot window ids: 9-18 the reserve's, 19-28 the army's.
constexpr int TROOP_RESERVE_SLOT_ID = 9;
constexpr int TROOP_ARMY_SLOT_ID = 19;

struct TroopScroll {
    int32_t shown;    // 1 when the list holds more than a page
    int32_t maximum;  // range 0 .. count - page
    int32_t position;
};

struct TroopScreen {
    TroopRecord army[PLAYERPROFILE_TROOPS];  // list A
    int32_t armyCount;
    TroopRecord reserve[PLAYERPROFILE_TROOPS];  // list B
    int32_t reserveCount;
    int32_t points;
    int16_t selectedColumn;         // the slot id last clicked, -1 none
    int16_t selectedUnit;           // index in that column's list, -1 none
    int16_t slots[2][TROOP_SLOTS];  // [TROOP_RESERVE / TROOP_ARMY][slot]: list index, -1 empty
    TroopScroll scroll[2];
    // Told when a unit cannot be taken (the error sound); may be null.
    void (*refused)(void);
};

// The transfer points granted for reaching mission 0-11 (0 outside).
int frontend_TroopGrant(int mission);
// The level a unit shows: a knight's less 5, a Kest's less 10, 1 without a unit.
int frontend_TroopDisplayedLevel(const TroopRecord* record);
// Order of both lists: by unit type, level, definition id and level percent,
// each descending; qsort comparator.
int frontend_CompareTroops(const void* left, const void* right);
// Moves the reserve unit at index into the army (TROOP_TO_ARMY) or the
// selected army unit to the reserve (TROOP_TO_RESERVE); 1 when it moved.
int frontend_MoveTroop(TroopScreen* screen, int index, int direction);
void frontend_UpdateTroopScrollBars(TroopScreen* screen);
void frontend_AssignTroopSlots(TroopScreen* screen);
// Fills a list from a stored one whose byte size must be count x 124 with a
// count of at most 64; anything else reads as an empty list (reported).
// Answers the count taken.
int frontend_CopyTroopList(TroopRecord* out, const TroopRecord* stored, uint32_t bytes, int count);
// Empties both lists and fills them with the given records: counts outside
// 0-64 (or a null list) give an empty list. The selection is cleared.
void frontend_SetTroopLists(TroopScreen* screen, const TroopRecord* army, int armyCount, const TroopRecord* reserve,
                            int reserveCount);
// Renames the selected unit: at most 31 characters, always terminated; an
// empty text leaves the name. 1 when renamed.
int frontend_RenameTroop(TroopScreen* screen, const char* text);
// The selected record, or null.
TroopRecord* frontend_SelectedTroop(TroopScreen* screen);
