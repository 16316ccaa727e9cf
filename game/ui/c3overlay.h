// The overlay pass over the mission view: what is drawn on top of the
// world each frame, after the objects and particles and under the HUD
// windows. The placement ghost follows the pointer; the rally flag stands
// where the selected building sends its units; hovered objects get a ground
// circle coloured by attitude, their popup and the hover highlight; popups
// show always for the sides the player profile asks for; selected objects
// show their group number badge and a green circle, with the focus marked.
//
// A popup is a small block above the object: its name and level lines, a
// half-black box with a coloured outline and one thin bar a row (health,
// mana, stamina, carried plat, structure). A plat mine shows its plat
// amount in a yellow box instead. The block is laid out first (a plain
// record tests read), then drawn.
#pragma once
#include <cstdint>

struct DCB;

constexpr int C3_POPUP_BARS = 5;
constexpr int C3_POPUP_LINES = 2;
constexpr int C3_POPUP_TEXT = 64;
constexpr int C3_TEXT_LEVEL = 124;  // "Level"
// The definitions whose damage shows as a structure bar.
constexpr int C3_DEF_STRUCTURE_A = 8, C3_DEF_STRUCTURE_B = 20, C3_DEF_STRUCTURE_C = 33;

struct C3PopupBar {
    int32_t x, y, length;  // 3 pixels high
    uint32_t colour;
};
struct C3PopupLine {
    int32_t x, y;  // centre
    int32_t font;
    uint32_t colour, flags;
    char text[C3_POPUP_TEXT];
};
struct C3Popup {
    int32_t x, y, width, height;  // the box
    uint32_t background, outline;
    int32_t lineCount;
    C3PopupLine lines[C3_POPUP_LINES];
    int32_t barCount;
    C3PopupBar bars[C3_POPUP_BARS];
};

// The rows (bars) an object's popup shows (C3_POPUP_* bits of c3show.h). A
// unit that carries plat without being a harvester is reported once.
uint32_t c3_PopupRows(const DCB* object);
// Lays out the popup of an object anchored at (sx, sy) on the screen with
// the profile's option word and the local team; 0 (nothing) for objects
// that show none.
int c3_LayoutPopup(const DCB* object, int sx, int sy, uint32_t options, int localTeam, C3Popup* out);
void c3_DrawPopup(const C3Popup* popup);

// The Part's drawing calls. The popup is anchored above the object's model.
void c3_DrawUnitPopup(DCB* object, int hovered);
void c3_DrawHealthBar(DCB* object);
void c3_DrawGroupBadge(DCB* object, int group);
// The ground circle's colour kind by the local team's attitude: 1 allied or
// own, 2 neutral, 3 hostile.
int c3_RelationCircleKind(const DCB* object);
void c3_DrawRelationCircle(DCB* object);

// The whole pass, once per drawn frame of the view.
void c3_DrawOverlays(void);

// What the pass draws goes through these calls; tests put their own in
// (null restores the real ones).
struct C3OverlayCalls {
    void (*circle)(const DCB* object, int kind);  // a selection circle
    void (*focusMark)(const DCB* object);         // the selection's focus
    void (*highlight)(DCB* object);               // the hover highlight
    void (*popup)(DCB* object, int hovered);
    void (*badge)(DCB* object, int group);
    void (*flush)(void);
};
void c3_SetOverlayCalls(const C3OverlayCalls* calls);
