// The troop transfer screen (front-end slot 11): the reserve and army
// columns of ten slots each with their scroll bars, the name box of the
// selected unit, the buttons that move units and the ways on. The lists,
// points and slots are the record of troop.h.
#pragma once
#include <cstdint>

#include "game/frontend/troop.h"

struct RWin;

enum : int {
    TROOP_BUTTON_TO_ARMY = 0,
    TROOP_BUTTON_TO_RESERVE = 1,
    TROOP_BUTTON_START = 2,
    TROOP_RESERVE_SCROLL = 3,
    TROOP_ARMY_SCROLL = 4,
    TROOP_BUTTON_BACK = 5,
    TROOP_BUTTON_QUIT = 6,
    TROOP_NAME_BOX = 8,
};
// Troop modes: set by the campaign screen (0), after a won campaign mission
// (1: the points are the fresh grant) and after a lost one (2). The mode is
// the mission's result word, which the mission end sets with the type.
enum : int { TROOP_MODE_CAMPAIGN = 0, TROOP_MODE_WON = 1, TROOP_MODE_LOST = 2 };

TroopScreen* frontend_GetTroopScreen(void);
void frontend_SetTroopMode(int mode);
int frontend_GetTroopMode(void);
int64_t frontend_TroopProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_ReserveSlotProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_ArmySlotProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The unit's stat icons (windows 29-36 and 50-53) and their value texts (37-44).
int64_t frontend_TroopStatProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t frontend_TroopTextProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void frontend_OnTroopQuitAnswer(int32_t answer);
// The selected slot's outline at a tick of the 10 ms clock: alpha 255, red
// and green 120 + 5.4 t for t folded to 0-25 over 50 ticks, blue 0.
uint32_t frontend_TroopPulseColour(int32_t tick);
// The tooltip of a unit's equipment slot 0-3: the item's name and, for an
// item that casts a spell, the spell with the charges the slot holds; empty
// for an empty slot or an item not in the table.
void frontend_TroopItemTooltip(const TroopRecord* unit, int slot, char* out, int size);
