// The command panel: the three HUD windows that show and command what is
// selected. The stats window (HUD slot 4) shows one page per interface state
// (empty, unit, building, group, build tree), the portrait window (slot 5)
// the portrait of the object shown, and the button pad (slot 6) the buttons
// that fit the state in one of three layouts (block, row, column). The module
// also places and draws every tooltip of the mission HUD.
//
// Orders from the panel go through the command queue, stamped like every
// order the local player gives.
#pragma once
#include <cstdint>

struct RWin;
struct DCB;

// Lays out the portrait, the button pad and the stats window again.
void c3main_RefreshCommandPanel(void);
// Refreshes the interface's build-tree row of the main object's building (c3_RefreshBuildRow), if any.
void c3main_RefreshBuildRow(void);
int c3main_GetCommandPanelRefreshCount(void);
void c3main_SetInterfaceState(int state, DCB* mainDCB);

int64_t c3main_AllStatsWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3main_PortraitWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3main_ButtonPadWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void c3main_ReformtButtonPad(RWin* pad);
void c3main_ReformStatsWindow(RWin* stats);
void c3main_ReformPortraitWindow(RWin* portrait);

// Button numbers of the pad (child ids).
enum : int {
    C3MAIN_BTN_ATTACK = 1,
    C3MAIN_BTN_DEFEND = 2,
    C3MAIN_BTN_PATROL = 3,
    C3MAIN_BTN_STOP = 4,
    C3MAIN_BTN_STANDFIRM = 5,
    C3MAIN_BTN_GUARD = 6,
    C3MAIN_BTN_RALLY = 7,
    C3MAIN_BTN_REPAIR = 8,
    C3MAIN_BTN_SELL = 9,
    C3MAIN_BTN_BUILD = 10,
    C3MAIN_BTN_KNIGHT = 11,
    C3MAIN_BTN_CLOSE = 12,
    C3MAIN_BTN_LAYOUT = 13,
    C3MAIN_BTN_ABILITY1 = 20,  // 20-23
    C3MAIN_BTN_TRAIN1 = 24,    // 24, 25
    C3MAIN_BTN_UPGRADE1 = 27,  // 27, 28
};
constexpr int C3MAIN_MAX_SLOTS = 24;
constexpr int C3MAIN_LAYOUTS = 3;
constexpr int C3MAIN_LAYOUT_SLOTS = 14;

struct C3PadRect {
    int32_t x, y, width, height;
};
// Slot s (0-13) of layout l (0-2); zeros outside.
C3PadRect c3main_GetPadSlotRect(int layout, int slot);
int c3main_GetPadLayout(void);
int c3main_GetRegisteredCount(void);
RWin* c3main_GetRegisteredWindow(int index);
int c3main_GetRegisteredSlot(int index);
// The targeting command the pad started (6 attack, 7 rally, 8 patrol, 16 guard).
int c3main_GetTargetingCommand(void);
void c3main_PressPadButton(int number);  // as a click on the button

// The knight button's face for the current selection: 0 hidden, 1 enabled,
// 2 disabled; the tooltip text.
int c3main_GetKnightButton(const char** tooltip);

// A training (0, 1) or upgrade (0, 1) button pressed for the current build row.
void c3main_PressTrainButton(int index);
void c3main_PressUpgradeButton(int index);
// Whether those buttons are offered: a training button while the building
// stands finished and the local team holds every building its unit needs;
// an upgrade button while the building stands finished and the row's next
// upgrade of its group has every building and upgrade it needs. A press of
// a button that is not offered says why in a message line.
int c3main_IsTrainButtonEnabled(int index);
int c3main_IsUpgradeButtonEnabled(int index);
// Their window procedures (pad children 24, 25 and 27, 28; global ids 132,
// 133 and 135, 136, which F1-F4 click for a building). A press and its
// release give the press above; they draw their picture, dimmed when not
// offered, and their tooltips.
int64_t c3main_TrainButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t c3main_UpgradeButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The global ids of the pad's ability buttons (110-113) and its training
// and upgrade buttons, which the keys click.
constexpr int C3MAIN_GLOBAL_ABILITY1 = 110;
constexpr int C3MAIN_GLOBAL_TRAIN[2] = {132, 133};
constexpr int C3MAIN_GLOBAL_UPGRADE[2] = {135, 136};
// The build-tree page's cancel: back to the empty state with nothing selected.
void c3main_CancelBuildTree(void);
// A click on the build-tree page's slot of row 0-12: building placement
// starts for the row when its slot is shown and enabled (1).
int c3main_PressBuildTreeSlot(int row);
void c3main_CancelQueueEntry(int index);  // the building page's queue slot
// The building page's bar, in percent: construction so far while the
// building goes up, else the first queue entry's progress (0 with none).
int c3main_GetBuildingProgress(const DCB* building);
// Queue entry i of the shown building: its picture's file name and its
// name; 0 (both empty) for an empty entry.
int c3main_GetQueueSlot(int index, char* file, int fileSize, const char** name);
// A build-tree slot's picture as drawn: shown at all, its colour (dimmed
// when disabled, pulsing while it flashes), drawn a pixel lower while held,
// outlined while the pointer is over it. For the time of day ms.
struct C3SlotLook {
    int shown;
    uint32_t colour;
    int offsetY;
    int outlined;
};
C3SlotLook c3main_GetTreeSlotLook(int row, uint32_t ms);
// How many placements the build-tree slots started (the checks count repeats).
int c3main_GetTreeSlotPressCount(void);
// Gives the interface's selected object back to the selection focus when
// it belongs to another team (a captured building, an enemy looked at),
// unless the focus is a plat mine.
void c3main_ValidateSelectedDCB(void);
// The tooltips of those buttons: name, description, cost, the number owned
// and what is still missing ("" when the button stands for nothing).
void c3main_GetTrainTooltip(int index, char* out, int size);
void c3main_GetUpgradeTooltip(int index, char* out, int size);
// The build-tree slot of row r's tooltip: the building's name with its hot
// key, its description, its cost, the number the local team owns (when not
// 0) and the buildings it still requires.
void c3main_GetBuildTreeTooltip(int row, char* out, int size);

// The group page: member i pressed, released on member j (reordering in
// cursor mode 9).
constexpr int C3_CURSOR_REORDER = 9;
void c3main_GroupMemberPress(int index);
void c3main_GroupMemberRelease(int index);
// A double click on member i: the selection becomes that member alone and
// the camera centres on it.
void c3main_GroupMemberDoubleClick(int index);

// Tooltips: where the box goes for a text of textWidth x textHeight near
// the point on a screen of screenWidth x screenHeight.
struct C3TooltipBox {
    int32_t x, y, width, height;  // the box
    int32_t textX, textY;
};
C3TooltipBox c3main_PlaceTooltip(int x, int y, int textWidth, int textHeight, int widthFromText, int screenWidth,
                                 int screenHeight);
void c3main_DrawTooltip(const char* text, int x, int y, uint32_t flags);
// The text of a pad button's tooltip at the profile's tooltip level ("" for none).
void c3main_GetButtonTooltip(int number, char* out, int size);
// The last tooltip box drawn (for the checks), and whether one was.
int c3main_GetLastTooltip(C3TooltipBox* box);

int c3main_GetDisplayLevel(const DCB* object);
int c3main_IsPlainFileName(const char* name);  // no separator, drive or ".."
// A picture's file name from a pattern with one "%s" and a name from the
// tables; a name that is no plain file name gets the fallback picture.
void c3main_IconFileName(char* out, int size, const char* pattern, const char* name, const char* fallback);
