// The command panel's object controls: the button pad's four ability
// buttons, the item slots of the unit and group pages, the portrait page's
// buff icons, and the tooltips of the stat icons and group members. Each
// control reads the object the panel shows (the selection focus for the
// abilities, the main object for items and buffs) when it is drawn or
// pressed, so nothing here keeps a pointer to a game object between frames.
//
// Orders go through the interface's command wrappers; the autocast switch,
// which has no wrapper of its own, makes the same checks they make.
#pragma once
#include <cstdint>

struct RWin;
struct DCB;
struct Equipment;
struct Spell;
struct BuffEntry;

constexpr int C3PANEL_ABILITIES = 4;
constexpr int C3PANEL_ITEM_SLOTS = 4;
constexpr int C3PANEL_BUFF_ICONS = 8;
constexpr int C3PANEL_ITEM_SLOT_FIRST = 40;  // child ids 40-43 of the unit and group pages

// What an ability button shows.
struct C3AbilityFace {
    const Spell* spell;  // null: the button is hidden
    float recharge;      // 0 ready .. 1 just cast: the share of the button darkened
    int active;          // the unit is casting this slot (red outline)
    int autocast;        // its autocast switch is on (green outline)
};
int c3panel_GetAbilityFace(int slot, C3AbilityFace* face);
// A press and release of ability button slot: the ability is used when it is
// ready or Shift is held (queued), else the error sound plays. 1 when used.
int c3panel_PressAbility(int slot, int shift);
// The same ability for every other selected unit of the focus's definition
// when the spell is aimed at the caster or its own target (kinds 2 and 3);
// the number of units ordered.
int c3panel_DoubleClickAbility(int slot);
// Switches the slot's autocast: off when on, on when the spell allows it.
// 1 when a request was given.
int c3panel_SwitchAutocast(int slot);
// Name with its hot key, the autocast note, the description by tooltip level.
void c3panel_GetAbilityTooltip(int slot, char* out, int size);
// A tooltip line in a colour: the font's colour code (0x05 'c', "0x" and
// eight hex digits), the text, and 0x05 'd' back to the tooltip's colour.
void c3panel_ColourText(char* out, int size, uint32_t colour, const char* text);
// The ability buttons' window procedure (child ids 20-23 of the pad).
int64_t c3panel_AbilityButtonProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// Item slot i of the main object (null when empty).
const Equipment* c3panel_GetItem(int slot);
int c3panel_UseItemSlot(int slot, int shift);  // 1 when the item was used
int c3panel_DropItemSlot(int slot);            // 1 when a drop was ordered
// The item, its spell with rank and charges; own single unit only.
void c3panel_GetItemTooltip(int slot, char* out, int size);
// The slot's caption: "%s" or "%s\n  %s(%i)" (item, spell, charges).
void c3panel_GetItemCaption(int slot, char* out, int size);
void c3panel_MakeItemSlots(RWin* page);
void c3panel_RefreshItemSlots(RWin* page);

// Buff icon i (0-7) of the main object: the buff it stands for, null when none.
const BuffEntry* c3panel_GetBuff(int index);
// Whether a buff with that many seconds left is drawn at the millisecond
// clock's value: one that is about to run out blinks.
int c3panel_BuffIconLit(int secondsLeft, uint32_t milliseconds);
void c3panel_MakeBuffIcons(RWin* page);
void c3panel_RefreshBuffIcons(RWin* page);

// Stat icon tooltips of the unit page (ids 1006-1013 and the bars 30, 32).
void c3panel_GetStatIconTooltip(int id, char* out, int size);
// The tooltip of group member i.
void c3panel_GetMemberTooltip(int index, char* out, int size);

// Where the controls read the milliseconds of the day and Shift (tests
// inject them); null restores the system's.
void c3panel_SetClock(uint32_t (*milliseconds)(void));
