/*
troopscreen.cpp

The troop transfer screen's windows (see troopscreen.h).

The windows only show the troop record and pass clicks to it: every move
goes through frontend_MoveTroop, after which the scroll bars, the slots and
the name box are set again from the record. The lists reach the profile
only when the screen is left by start, back or quit.
*/
#include "game/frontend/troopscreen.h"
#include "game/frontend/campaign.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ui/c3main.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinscroll.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"

namespace {

// Keeps one shared record, troop, and lets the screen's window procedures work on it.
// frontend_TroopProc hands creation, showing, commands, wheel, keys and drawing to the helpers
// here, while a click on a slot goes through SlotProc, which writes the selection and calls
// Refresh. The figure icons are not told of a new selection; they read it from the record when
// they draw. Show resets the points, the scroll positions and the selection but does not load the
// lists, so these have to be in the record before the screen is shown. StoreLists carries the
// result back to the profile.
TroopScreen troop = {};

constexpr int kFont = 8;
constexpr int kSlideFromTop = 1, kSlideTicks = 25;
constexpr uint32_t kTextColour = 0xFF645032u;
constexpr uint32_t kTitleColour = 0xFF1B3247u;
constexpr uint32_t kCaptionColour = 0xFFC86414u;
// The step is one pixel more than the height, so neighbouring slots do not touch: slot 0 starts at
// y 84, slot 1 at 120 and slot 9 at 408.
constexpr int kSlotWidth = 142, kSlotHeight = 35, kSlotStep = 36, kSlotTop = 84;
constexpr int kReserveX = 62, kArmyX = 598;
// Counts the terminator: the name box is limited to kNameLength - 1 = 31 characters, the same
// limit frontend_RenameTroop keeps.
constexpr int kNameLength = 32;
constexpr uint32_t kFrameColour = 0xFF8C897Au;
constexpr uint32_t kExperienceColour = 0xC800FF00u;
// Length of a whole pulse, up and down; frontend_TroopPulseColour folds it in the middle, at tick
// 25.
constexpr int kPulseTicks = 50;
// text is a text id, and column of columns with y is what rwin_PlaceInColumn gets. The two
// transfer buttons share a column, the second 32 lower, which is the height Create gives a button.
struct ButtonSpec {
    int id, text;
    const char* bitmap;
    int column, columns, y;
};
const ButtonSpec kButtons[] = {
    {TROOP_BUTTON_TO_ARMY, 22, "button_small.tga", 1, 1, 190},
    {TROOP_BUTTON_TO_RESERVE, 24, "button_small.tga", 1, 1, 190 + 32},
    {TROOP_BUTTON_BACK, 18, "button_medium.tga", 1, 3, 541},
    {TROOP_BUTTON_QUIT, 20, "button_medium.tga", 2, 3, 541},
    {TROOP_BUTTON_START, 21, "button_medium.tga", 3, 3, 541},
};
constexpr int kQuitTitle = 757, kQuitText = 758;

// The selected unit's figures: icon windows and the text windows (id + 8) beside them.
constexpr int kAttackIcon = 29, kSpeedIcon = 30, kFirstResistIcon = 31, kValueOffset = 8;
// Item icons lie above the figure ids and have no value window beside them, so UpdateStat sets no
// text for ids from 50 on.
constexpr int kFirstItemIcon = 50, kItemIcons = 4;
// Indexed by damage type less 1, as the types count from 1; the order has to stay in step with the
// texts from kDamageTooltips on.
const char* const kDamageBitmaps[6] = {"damagepierce.tga", "damageslash.tga",   "damagecrush.tga",
                                       "wandmagic.tga",    "wandelemental.tga", "wandpoison.tga"};
constexpr int kDamageTooltips = 125;  // 125-130 by damage type
// UpdateStat picks a row by window id less 31, so the rows must stay in window order. Window 32,
// for example, takes row 1 and shows the resistance to damage type 4 with text 136.
struct ResistSpec {
    int id, damageType, tooltip;
    const char* bitmap;
};
// Pierce, magic / slash, elemental / crush, poison, in two columns.
const ResistSpec kResists[6] = {{31, 1, 133, "resistPierce.tga"}, {32, 4, 136, "resistMagic.tga"},
                                {33, 2, 134, "resistSlash.tga"},  {34, 5, 137, "resistElemental.tga"},
                                {35, 3, 135, "resistCrush.tga"},  {36, 6, 138, "resistPoison.tga"}};
struct Place {
    int id, x, y, width, height;
};
// Icons 29-36 each pair with a text window in kTextPlaces whose id is 8 higher: the attack icon 29
// at x 438 has its figure in window 37 at x 471. A new figure icon needs its partner there, or
// SetValue finds no window to write to.
const Place kStatPlaces[] = {{29, 438, 456, 32, 32}, {30, 438, 491, 32, 32}, {31, 290, 435, 32, 32},
                             {32, 365, 435, 32, 32}, {33, 290, 470, 32, 32}, {34, 365, 470, 32, 32},
                             {35, 290, 505, 32, 32}, {36, 365, 505, 32, 32}, {50, 316, 390, 32, 32},
                             {51, 358, 390, 32, 32}, {52, 400, 390, 32, 32}, {53, 442, 390, 32, 32}};
const Place kTextPlaces[] = {{37, 471, 471, 58, 32}, {38, 471, 506, 58, 32}, {39, 323, 450, 48, 32},
                             {40, 398, 450, 48, 32}, {41, 323, 485, 48, 32}, {42, 398, 485, 48, 32},
                             {43, 323, 520, 48, 32}, {44, 398, 520, 48, 32}};
constexpr uint32_t kValueColour = 0xFF4A4343u;
constexpr uint32_t kNoIconColour = 0xFF00FF00u;

// ORU_TRACE_TROOPS=1: every move with the points before and after.
bool TraceOn(void) {
    // Unset, empty and exactly "0" mean off; other values, even "00", turn the trace on. The
    // variable is read again at each move.
    const char* v = getenv("ORU_TRACE_TROOPS");
    return v && *v && strcmp(v, "0") != 0;
}

// Moves through the record, tracing what moved and what it cost.
int Move(int index, int direction) {
    // Taken before the call, because frontend_MoveTroop changes the points in the record itself.
    int before = troop.points;
    int moved = frontend_MoveTroop(&troop, index, direction);
    if (TraceOn())
        fprintf(stderr, "troop move %s index=%d moved=%d points=%d->%d army=%d reserve=%d\n",
                direction == TROOP_TO_ARMY ? "to-army" : "to-reserve", index, moved, before, troop.points,
                troop.armyCount, troop.reserveCount);
    return moved;
}

// Turns a missing text into an empty one, so that callers can hand the result straight to a %s
// format.
const char* Text(int id) {
    const char* text = text_GetText(id);
    return text ? text : "";
}

// Tests only the lower bound of the army's ids, so 12 gives the reserve and 21 the army. The
// "none" value -1 would come out as the reserve; callers working from selectedColumn must rule it
// out first.
int ColumnOfSlot(int id) { return id >= TROOP_ARMY_SLOT_ID ? TROOP_ARMY : TROOP_RESERVE; }

void RefusedSound(void) { sound_PlayErrorSound(); }

// An interface picture that is present; a missing one leaves the window bare.
void SetIcon(RWin* window, const char* name) {
    char path[128];
    // The folder prefix serves the existence test alone; rwin_SetBitmap is given the bare file
    // name.
    str_SafeSprintf(path, sizeof(path), "interface\\%s", name ? name : "");
    if (name && name[0] && texturemgr_TextureFileExists(path))
        rwin_SetBitmap(window, name, 1, 0);
    else
        rwin_SetBitmap(window, nullptr, 0, 0);
}

// Writes to the icon's sibling whose id is 8 higher, so icon 30 fills window 38. An icon without a
// parent or without such a sibling is passed over.
void SetValue(RWin* icon, const char* text) {
    if (!icon->parent) return;
    if (RWin* value = rwin_GetChildByID(icon->parent, icon->id + kValueOffset)) rwin_SetWindowText(value, text);
}

// The icon and value of one figure window for the selected unit (none: bare and empty).
void UpdateStat(RWin* window) {
    const TroopRecord* unit = frontend_SelectedTroop(&troop);
    char value[32] = "";
    if (!unit) {
        SetIcon(window, nullptr);
        // Without a selected unit the figures 37-44 are emptied; the item icons are left out
        // because they have no text window.
        if (window->id < kFirstItemIcon) SetValue(window, "");
        return;
    }
    int id = window->id;
    if (id == kAttackIcon) {
        if (unit->damageType >= 1 && unit->damageType <= 6) {
            // Type 4, for one, takes entry 3, wandmagic.tga, and text 125 + 4 - 1 = 128.
            SetIcon(window, kDamageBitmaps[unit->damageType - 1]);
            rwin_SetTooltip(window, Text(kDamageTooltips + unit->damageType - 1));
        }
        str_SafeSprintf(value, sizeof(value), "%d", unit->attack);
        SetValue(window, value);
    } else if (id == kSpeedIcon) {
        // A move kind other than 1 or 2 gives a bare icon and an empty tooltip, but the speed
        // itself is still written.
        bool ground = unit->moveKind == 1, air = unit->moveKind == 2;
        SetIcon(window, ground ? "speedground.tga" : air ? "speedair.tga" : nullptr);
        rwin_SetTooltip(window, ground ? Text(132) : air ? Text(131) : "");
        str_SafeSprintf(value, sizeof(value), "%d", unit->speed);
        SetValue(window, value);
    } else if (id >= kFirstResistIcon && id < kFirstResistIcon + 6) {
        const ResistSpec& spec = kResists[id - kFirstResistIcon];
        // Stays 0 when the unit has no entry for this damage type, so the window then reads "0 %".
        // If two entries had the same type, the later one would count.
        int percent = 0;
        for (const TroopResistance& r : unit->resistances)
            if (r.damageType == spec.damageType) percent = r.percent;
        SetIcon(window, spec.bitmap);
        rwin_SetTooltip(window, Text(spec.tooltip));
        str_SafeSprintf(value, sizeof(value), "%d %%", percent);
        SetValue(window, value);
    } else if (id >= kFirstItemIcon && id < kFirstItemIcon + kItemIcons) {
        const TroopItem& item = unit->items[id - kFirstItemIcon];
        // Item id 0 is an empty slot. It ends like an id the equipment table does not know: no
        // row, a bare icon and an empty tooltip.
        const Equipment* row = item.id ? equipment_GetEquipmentByID(item.id) : nullptr;
        char name[96];
        // name is filled only when there is a row, and is read below under the same condition.
        if (row) str_SafeSprintf(name, sizeof(name), "%s.tga", row->iconName);
        SetIcon(window, row ? name : nullptr);
        char tip[RWIN_TEXT_SIZE];
        frontend_TroopItemTooltip(unit, id - kFirstItemIcon, tip, sizeof tip);
        rwin_SetTooltip(window, tip);
    }
}

// The item tooltip of an equipment icon, drawn where the mouse rested.
void DrawItemTooltip(int32_t id, int64_t, int64_t b) {
    char tip[RWIN_TEXT_SIZE];
    // The text is built afresh from the present selection, with the window id less 50 as the item
    // slot. Without a selected unit it comes back empty and no tooltip is drawn.
    frontend_TroopItemTooltip(frontend_SelectedTroop(&troop), id - kFirstItemIcon, tip, sizeof tip);
    if (tip[0]) c3main_DrawTooltip(tip, rwin_PointX(b), rwin_PointY(b), 1);
}

// The scroll bars and slots from the record, and the name box from the selection.
void Refresh(RWin* screen) {
    // Has to follow a change of the lists or the selection. The scroll figures come first, since a
    // move changes the counts; the slots are dealt after that, so they do not start from a
    // position that belonged to a longer list.
    frontend_UpdateTroopScrollBars(&troop);
    const int bars[2] = {TROOP_RESERVE_SCROLL, TROOP_ARMY_SCROLL};
    for (int column = 0; column < 2; column++) {
        RWin* bar = rwin_GetChildByID(screen, bars[column]);
        if (!bar) continue;
        const TroopScroll& s = troop.scroll[column];
        // With 14 units the bar runs from 0 to 4, a page being 10. A list that fits on one page
        // hides its bar and leaves the bar's old figures alone.
        if (s.shown) rwin_SetScrollInfo(bar, 0, s.maximum, s.position, TROOP_SLOTS);
        rwin_ShowWindow(bar, s.shown ? RWIN_SHOW : RWIN_HIDE);
    }
    frontend_AssignTroopSlots(&troop);
    RWin* box = rwin_GetChildByID(screen, TROOP_NAME_BOX);
    if (!box) return;
    const TroopRecord* unit = frontend_SelectedTroop(&troop);
    // Replaces whatever the box holds, so a name typed but not yet passed to frontend_RenameTroop
    // is lost at a refresh.
    rwin_SetWindowText(box, unit ? unit->name : "");
    rwin_ShowWindow(box, unit ? RWIN_SHOW : RWIN_HIDE);
}

void StoreLists(void) {
    playerprofile_SetTroops(troop.army, troop.armyCount, troop.reserve, troop.reserveCount);
    int mission = playerprofile_GetCurrentMission();
    // The points left over are kept for the next visit, except after a won mission when the
    // current mission is 0: then 0 is stored. The mode is read here, so it must not be reset
    // before this call.
    playerprofile_SetTransferPoints(frontend_GetTroopMode() == TROOP_MODE_WON && mission == 0 ? 0 : troop.points);
}

// Builds the child windows once, at RWM_CREATE. Each descriptor is zeroed before use, so a field
// that is not set below goes to the toolkit as 0. What the windows show comes later, from Refresh
// and the draw handlers.
void Create(RWin* screen) {
    for (int column = 0; column < 2; column++) {
        for (int k = 0; k < TROOP_SLOTS; k++) {
            RWinDesc desc;
            memset(&desc, 0, sizeof(desc));
            desc.parent = screen;
            // Ids run on without gaps within a column, because SlotProc and SlotDraw work out the
            // slot number from them: id 12 is the reserve's slot 12 - 9 = 3.
            desc.id = (column == TROOP_ARMY ? TROOP_ARMY_SLOT_ID : TROOP_RESERVE_SLOT_ID) + k;
            // The slot keeps its size under its unit's icon and takes double clicks.
            desc.flags = RWF_VISIBLE | RWF_KEEPSIZE | RWF_NOBACKGROUND | RWF_DBLCLKS;
            desc.font = kFont;
            desc.textColour = kTextColour;
            desc.x = column == TROOP_ARMY ? kArmyX : kReserveX;
            desc.y = kSlotTop + kSlotStep * k;
            desc.width = kSlotWidth;
            desc.height = kSlotHeight;
            // Both procedures end in SlotProc, which tells the column from the window id and not
            // from the procedure called.
            desc.proc = column == TROOP_ARMY ? frontend_ArmySlotProc : frontend_ReserveSlotProc;
            rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        }
    }
    // Indexed by column, so the reserve's bar comes first.
    const int barX[2] = {228, 766};
    for (int column = 0; column < 2; column++) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = screen;
        desc.id = column == TROOP_ARMY ? TROOP_ARMY_SCROLL : TROOP_RESERVE_SCROLL;
        desc.flags = RWF_VISIBLE;
        desc.x = barX[column];
        desc.y = 76;
        desc.width = 16;
        desc.height = 359;
        rwin_CreateWindow(RWIN_KIND_SCROLLBAR, &desc);
    }
    RWinDesc edit;
    memset(&edit, 0, sizeof(edit));
    edit.parent = screen;
    edit.id = TROOP_NAME_BOX;
    edit.flags = RWF_VISIBLE | RWF_KEEPSIZE;
    edit.font = kFont;
    edit.textColour = kTextColour;
    edit.backgroundColour = 0x00FFFFFFu;
    edit.x = 295;
    edit.y = 298;
    edit.width = 210;
    edit.height = 20;
    str_SafeCopy(edit.bitmap, "Combo_Edit_Box.tga", sizeof(edit.bitmap));
    if (RWin* box = rwin_CreateWindow(RWIN_KIND_EDIT, &edit))
        rwin_SendMessage(box, RWM_EDIT_SETMAXLEN, 0, kNameLength - 1);
    for (const ButtonSpec& spec : kButtons) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = screen;
        desc.id = spec.id;
        desc.flags = RWF_VISIBLE;
        desc.font = kFont;
        desc.textColour = kTextColour;
        desc.style = RWIN_BS_PULSEHOVER;
        desc.width = 96;
        desc.height = 32;
        str_SafeCopy(desc.bitmap, spec.bitmap, sizeof(desc.bitmap));
        RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
        // A button that could not be made is skipped and the others are still created.
        if (!button) continue;
        char caption[RWIN_TEXT_SIZE];
        rwin_FormatCaption(caption, sizeof(caption), Text(spec.text), kCaptionColour);
        rwin_SetWindowText(button, caption);
        // The descriptor carries no position; it is set here from the button's column and y.
        rwin_PlaceInColumn(screen, button, spec.column, spec.columns, 50, spec.y);
    }
    for (const Place& place : kStatPlaces) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = screen;
        desc.id = place.id;
        desc.flags = RWF_VISIBLE | RWF_KEEPSIZE;
        desc.x = place.x;
        desc.y = place.y;
        desc.width = place.width;
        desc.height = place.height;
        desc.proc = frontend_TroopStatProc;
        RWin* icon = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        // The item icons get a drawer of their own; the figure icons keep the toolkit's way of
        // showing a tooltip.
        if (icon && place.id >= kFirstItemIcon) icon->tooltipDrawer = DrawItemTooltip;
    }
    for (const Place& place : kTextPlaces) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = screen;
        desc.id = place.id;
        desc.flags = RWF_VISIBLE;
        desc.font = kFont;
        desc.textColour = kValueColour;
        desc.x = place.x;
        desc.y = place.y;
        desc.width = place.width;
        desc.height = place.height;
        desc.proc = frontend_TroopTextProc;
        rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    }
    // Lets the record's operations sound an error without knowing about the sound code; troop.h
    // allows this pointer to be null.
    troop.refused = RefusedSound;
}

void Show(RWin* screen) {
    if (screen->parent) rwin_CenterWindow(screen, screen->parent);
    troop.scroll[TROOP_RESERVE].position = troop.scroll[TROOP_ARMY].position = 0;
    int mission = playerprofile_GetCurrentMission();
    // After a won mission the points start from the grant for the current mission and the stored
    // ones are not read. In the other modes the points saved by StoreLists come back.
    troop.points =
        frontend_GetTroopMode() == TROOP_MODE_WON ? frontend_TroopGrant(mission) : playerprofile_GetTransferPoints();
    // Cleared before Refresh, so that an index from an earlier visit is not looked up in lists
    // that may have changed since.
    troop.selectedColumn = -1;
    troop.selectedUnit = -1;
    Refresh(screen);
    if (RWin* first = rwin_GetChildByID(screen, TROOP_ARMY_SLOT_ID)) {
        // Selects the first army slot by sending it a click, which takes the same path through
        // SlotProc as a real one and refreshes the screen again. With an empty army the column is
        // selected but no unit is, so the name box stays hidden.
        rwin_SendMessage(first, RWM_LBUTTONDOWN, 0, 0);
        rwin_SendMessage(first, RWM_LBUTTONUP, 0, 0);
    }
}

void Leave(int screenSlot) {
    // Must come before the mode is reset: StoreLists asks for the mode, and with
    // TROOP_MODE_CAMPAIGN already set it would store the remaining points even in the case where
    // it should store 0.
    StoreLists();
    frontend_SetTroopMode(TROOP_MODE_CAMPAIGN);
    frontend_ShowScreen(screenSlot);
}

void Command(RWin* screen, int64_t id) {
    // -1 matches neither column, so without a selection the two transfer buttons only refresh the
    // screen.
    int column = troop.selectedColumn < 0 ? -1 : ColumnOfSlot(troop.selectedColumn);
    switch (id) {
    case TROOP_BUTTON_TO_ARMY:
        // Acts only when the selection is in the column the button takes from; with an army unit
        // selected this button moves nothing.
        if (column == TROOP_RESERVE) Move(troop.selectedUnit, TROOP_TO_ARMY);
        Refresh(screen);
        break;
    case TROOP_BUTTON_TO_RESERVE:
        if (column == TROOP_ARMY) Move(troop.selectedUnit, TROOP_TO_RESERVE);
        Refresh(screen);
        break;
    case TROOP_RESERVE_SCROLL:
    case TROOP_ARMY_SCROLL: {
        RWinScrollInfo info;
        rwin_GetScrollInfo(rwin_GetChildByID(screen, (int)id), &info);
        // The bar has already changed its own position, so only the record is brought into line
        // and the slots dealt again. The lists and the selection are the same, which is why no
        // full Refresh is done and the name box keeps its text.
        troop.scroll[id == TROOP_ARMY_SCROLL ? TROOP_ARMY : TROOP_RESERVE].position = info.position;
        frontend_AssignTroopSlots(&troop);
        break;
    }
    case TROOP_NAME_BOX: {
        TroopRecord* unit = frontend_SelectedTroop(&troop);
        RWin* box = rwin_GetChildByID(screen, TROOP_NAME_BOX);
        if (!unit || !unit->defID || !box) break;
        // A refused name, such as an empty one, is undone in the box by writing the unit's present
        // name back.
        if (!frontend_RenameTroop(&troop, box->text)) rwin_SetWindowText(box, unit->name);
        break;
    }
    case TROOP_BUTTON_START:
        // The troop mode stays for the mission, whose end sets it anew.
        StoreLists();
        frontend_StartCampaignMission();
        break;
    case TROOP_BUTTON_BACK: {
        const FrontEndData* data = frontend_GetData();
        int depth = data->historyDepth;
        // The last history entry is at depth - 1. A depth of 0 or beyond the array reads as 0
        // instead of indexing outside it. If the screen found is not the campaign, Back leads to
        // the conquest screen.
        int previous = depth > 0 && depth <= FRONTEND_HISTORY ? data->history[depth - 1] : 0;
        Leave(previous == FRONTEND_SCREEN_CAMPAIGN ? FRONTEND_SCREEN_CAMPAIGN : FRONTEND_SCREEN_CONQUEST);
        break;
    }
    case TROOP_BUTTON_QUIT:
        // Only asks. The screen stays as it is, and leaving happens in frontend_OnTroopQuitAnswer
        // when the answer arrives.
        rwin_MessageBox(nullptr, Text(kQuitText), Text(kQuitTitle), RWIN_MB_TWO_SMALL, frontend_OnTroopQuitAnswer);
        break;
    default: break;
    }
}

// Null while no column is selected, in which case Wheel and Key do nothing. An empty slot that was
// clicked still counts, as only the column matters here.
RWin* SelectedBar(RWin* screen) {
    if (troop.selectedColumn < 0) return nullptr;
    return rwin_GetChildByID(
        screen, ColumnOfSlot(troop.selectedColumn) == TROOP_ARMY ? TROOP_ARMY_SCROLL : TROOP_RESERVE_SCROLL);
}

// The wheel moves the selected column by lines, a notch being 120.
void Wheel(RWin* screen, int64_t a) {
    RWin* bar = SelectedBar(screen);
    if (!bar || !rwin_IsShown(bar)) return;
    // The notch distance is the signed high word of a: 0xFF88 there reads as -120. Without the
    // cast to int16_t it would be 65416 and a turn downwards would jump to the top.
    int delta = (int16_t)(((uint64_t)a >> 16) & 0xFFFF);
    RWinScrollInfo info;
    rwin_GetScrollInfo(bar, &info);
    // A delta of -120 adds one line and 240 takes off two; less than a whole notch divides to 0
    // and moves nothing. From position 1, a delta of 240 gives -1, which is then held at the
    // minimum.
    int position = info.position - delta / 120;
    if (position < info.minimum) position = info.minimum;
    if (position > info.maximum) position = info.maximum;
    rwin_SetScrollInfo(bar, info.minimum, info.maximum, position, info.page);
    // The bar and the record each hold the position, so both are written before the slots are
    // dealt again.
    troop.scroll[ColumnOfSlot(troop.selectedColumn)].position = position;
    frontend_AssignTroopSlots(&troop);
}

// Page and arrow keys step the selected column's bar, which tells the screen.
int Key(RWin* screen, int64_t key) {
    RWin* bar = SelectedBar(screen);
    if (!bar || !rwin_IsShown(bar)) return 0;
    int command = key == 33   ? RWIN_SB_PAGEUP
                  : key == 34 ? RWIN_SB_PAGEDOWN
                  : key == 38 ? RWIN_SB_UP
                  : key == 40 ? RWIN_SB_DOWN
                              : 0;
    // 0 stands for a key that is not used here, so this relies on the RWIN_SB_ values above not
    // being 0. The caller then passes the key on to rwin_DefWindowProc.
    if (!command) return 0;
    // Only the bar is told. Its report comes back through Command, which copies the position into
    // the record, so it is not written here as Wheel does.
    rwin_SendMessage(bar, RWM_COMMAND, command, 0);
    return 1;
}

void Draw(RWin* screen) {
    constexpr uint32_t centred = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;
    rwin_DrawText(screen, 9, Text(57), screen->width / 2, 30, kTitleColour, centred);
    rwin_DrawText(screen, kFont, Text(56), 128, 30, kTitleColour, centred);
    rwin_DrawText(screen, kFont, Text(55), 669, 30, kTitleColour, centred);
    rwin_DrawText(screen, kFont, Text(95), 400, 160, kTitleColour, centred);
    char line[64];
    str_SafeSprintf(line, sizeof(line), "%3d", troop.points);
    rwin_DrawText(screen, 7, line, 400, 174, kTextColour, centred);
    // All ten frames of both columns are drawn, filled or not, two pixels up and left of the slot
    // windows.
    for (int k = 0; k < TROOP_SLOTS; k++) {
        rwin_DrawRectOutline(screen, kReserveX - 2, kSlotTop - 2 + kSlotStep * k, kSlotWidth, kSlotHeight,
                             kFrameColour);
        rwin_DrawRectOutline(screen, kArmyX - 2, kSlotTop - 2 + kSlotStep * k, kSlotWidth, kSlotHeight, kFrameColour);
    }
    // The selected unit's slot, when it is scrolled into view, pulses.
    if (troop.selectedColumn >= 0 && troop.selectedUnit >= 0) {
        // Both tests above are needed: empty slots hold -1, so a selected unit of -1 would match
        // them and make them pulse.
        int column = ColumnOfSlot(troop.selectedColumn);
        int firstId = column == TROOP_ARMY ? TROOP_ARMY_SLOT_ID : TROOP_RESERVE_SLOT_ID;
        for (int k = 0; k < TROOP_SLOTS; k++) {
            // The selection is an index into the list, not a slot number, so the outline moves
            // with its unit while the column scrolls and goes away when no slot holds that index.
            if (troop.slots[column][k] != troop.selectedUnit) continue;
            if (RWin* slot = rwin_GetChildByID(screen, firstId + k))
                rwin_DrawRectOutline(screen, slot->x - 4, slot->y - 3, slot->width, slot->height,
                                     frontend_TroopPulseColour(frontendimports_Get()->getTickCounter()));
        }
    }
    const TroopRecord* unit = frontend_SelectedTroop(&troop);
    if (unit && unit->defID) {
        str_SafeSprintf(line, sizeof(line), "%s: %2d", Text(124), frontend_TroopDisplayedLevel(unit));
        rwin_DrawText(screen, kFont, line, 400, 325, kTextColour, centred);
        if (const ObjDef* def = objdef_GetObjDefByID(unit->defID)) {
            char kind[128];
            const char* race = objdef_GetRaceName(def->race);
            const char* charclass = objdef_GetClassName(def->charclass);
            str_SafeSprintf(kind, sizeof(kind), "%s %s", race ? race : "", charclass ? charclass : "");
            rwin_DrawText(screen, kFont, kind, 400, 341, kTextColour, centred);
        }
        // The experience bar is two pixels wide per percent: 45 gives 90, and the cap at 100 keeps
        // it within 200. At 0 or below it is not drawn.
        int percent = unit->percent > 100 ? 100 : unit->percent;
        if (percent > 0) rwin_DrawBitmap(screen, 300, 355, 2 * percent, 9, nullptr, kExperienceColour);
    }
}

void SlotDraw(RWin* slot) {
    int column = ColumnOfSlot(slot->id);
    int k = slot->id - (column == TROOP_ARMY ? TROOP_ARMY_SLOT_ID : TROOP_RESERVE_SLOT_ID);
    int index = troop.slots[column][k];
    // An empty slot shows just the frame that Draw put round it; the test also keeps -1 from being
    // used as a list index.
    if (index < 0) return;
    const TroopRecord& unit = column == TROOP_ARMY ? troop.army[index] : troop.reserve[index];
    // The unit's icon on its grey square; a plain green square when the picture is not there.
    int rx = 0, ry = 0;
    // The texture piece below is drawn without a window and so needs screen coordinates, while the
    // other calls take positions within the slot.
    rwin_WindowToScreen(slot, &rx, &ry);
    rwin_DrawBitmap(slot, 0, 0, 32, 32, nullptr, kFrameColour);
    const ObjDef* def = unit.defID ? objdef_GetObjDefByID(unit.defID) : nullptr;
    if (def) {
        char icon[RWIN_FILE_NAME_SIZE];
        str_SafeSprintf(icon, sizeof icon, "Icon__%s_32.tga", def->iconname);
        // The picture is set again only when the slot now shows a unit with another icon, which
        // spares the file test at most draws. For a missing file SetIcon leaves no bitmap, so the
        // test is repeated and the green square is drawn.
        if (!slot->bitmap || strcmp(slot->bitmap->fileName, icon) != 0) SetIcon(slot, icon);
    } else if (slot->bitmap) {
        rwin_SetBitmap(slot, nullptr, 0, 0);
    }
    if (slot->bitmap && slot->bitmap->texture)
        rwin_DrawTexturePiece(nullptr, slot->bitmap->texture, rx, ry, 32, 32, 0xFFFFFFFFu, 0, 1);
    else
        rwin_DrawBitmap(slot, 0, 0, 32, 32, nullptr, kNoIconColour);
    char line[64];
    str_FormatDataText(line, sizeof(line), Text(379), nullptr, frontend_TroopDisplayedLevel(&unit));
    rwin_DrawText(slot, kFont, line, 33, 14, kTextColour, RWIN_TEXT_VCENTRE);
    // A unit that costs no points shows its level alone.
    if (unit.transferCost) {
        str_FormatDataText(line, sizeof(line), Text(380), nullptr, unit.transferCost);
        rwin_DrawText(slot, kFont, line, 83, 14, kTextColour, RWIN_TEXT_VCENTRE);
    }
}

int64_t SlotProc(RWin* slot, uint32_t message, int64_t a, int64_t b) {
    int column = ColumnOfSlot(slot->id);
    int k = slot->id - (column == TROOP_ARMY ? TROOP_ARMY_SLOT_ID : TROOP_RESERVE_SLOT_ID);
    switch (message) {
    case RWM_LBUTTONDOWN:
        troop.selectedColumn = (int16_t)slot->id;
        // An empty slot gives -1: no unit is selected, but the column is, so the wheel and the
        // keys still scroll it.
        troop.selectedUnit = troop.slots[column][k];
        if (slot->parent) Refresh(slot->parent);
        break;
    case RWM_LBUTTONDBLCLK:
        // Takes the selected unit and not this slot's own entry, so it counts on the button press
        // before the double click having selected this slot. The direction leads out of the slot's
        // own column.
        Move(troop.selectedUnit, column == TROOP_ARMY ? TROOP_TO_RESERVE : TROOP_TO_ARMY);
        if (slot->parent) Refresh(slot->parent);
        break;
    case RWM_DRAW: SlotDraw(slot); return 0;  // the slot draws its icon itself
    default: break;
    }
    return rwin_DefWindowProc(slot, message, a, b);
}
}  // namespace

int64_t frontend_TroopStatProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        // The toolkit draws the window's picture over its whole size; the figures follow the selection.
        UpdateStat(window);
        return 0;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t frontend_TroopTextProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        // Draws the text that SetValue last stored in this window, in the font and colour given to
        // it by Create.
        rwin_DrawText(window, window->font, window->text, 0, 0, window->textColour, RWIN_TEXT_VCENTRE);
        return 0;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Hands out the record itself, not a copy: what a caller changes there is what the screen shows,
// though the scroll bars and slots follow only at the next Refresh.
TroopScreen* frontend_GetTroopScreen(void) { return &troop; }

// Yellow rising from 120 to 255 and back over half a second each way.
uint32_t frontend_TroopPulseColour(int32_t tick) {
    // The second remainder keeps t within 0-49 for negative ticks too: -10 becomes 40, which the
    // next line folds to 10.
    int t = (int)(((tick % kPulseTicks) + kPulseTicks) % kPulseTicks);
    if (t > kPulseTicks / 2) t = kPulseTicks - t;
    // t = 0 gives 120, t = 10 gives 174 and the peak t = 25 gives 255, which still fits the eight
    // bits that red and green each have below.
    uint32_t q = (uint32_t)(120 + (int)(5.4 * t));
    return 0xFF000000u | q << 16 | q << 8;
}
// The troop mode is the mission's result word: the mission end sets it
// with the mission type, the front end resets it.
void frontend_SetTroopMode(int mode) { mission_SetMissionType(missionsetup_Get()->missiontype, mode); }
int frontend_GetTroopMode(void) { return mission_GetData()->result; }

void frontend_TroopItemTooltip(const TroopRecord* unit, int slot, char* out, int size) {
    if (!out || size <= 0) return;
    // Emptied before the checks, so each early return leaves a valid empty text and callers need
    // not test for failure.
    out[0] = 0;
    if (!unit || slot < 0 || slot >= PLAYERPROFILE_TROOP_ITEMS || !unit->items[slot].id) return;
    const TroopItem& item = unit->items[slot];
    const Equipment* row = equipment_GetEquipmentByID(item.id);
    if (!row) return;
    int spellID = row->activateSpellID;
    // An item casts a spell only with an id above 0 that is not SPELL_ID_NONE. If the spell table
    // does not have it either, the tooltip falls back to the item's name alone.
    const Spell* spell = spellID > 0 && spellID != SPELL_ID_NONE ? spells_GetSpellByID(spellID) : nullptr;
    if (spell)
        str_SafeSprintf(out, size, "%s\n%s (%d)", row->name, spell->name, (int)item.value1);
    else
        str_SafeCopy(out, row->name, size);
}

int64_t frontend_ReserveSlotProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return SlotProc(window, message, a, b);
}
int64_t frontend_ArmySlotProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return SlotProc(window, message, a, b);
}

void frontend_OnTroopQuitAnswer(int32_t answer) {
    // Only answer 2 leaves, storing the lists on the way; with another answer the screen stays
    // open and the profile is untouched.
    if (answer == 2) Leave(FRONTEND_SCREEN_MAIN);
}

int64_t frontend_TroopProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: Create(window); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            // Show comes first because it centres the window, and the slide starts from that
            // placing. Hiding ends a slide that may still be running.
            Show(window);
            rwin_SlideInFromEdge(window, kSlideFromTop, kSlideTicks);
        } else {
            rwin_FinishSlide(window);
        }
        break;
    case RWM_COMMAND: Command(window, a); break;
    case RWM_DRAW: Draw(window); break;
    // Reported as handled even when no bar moved, unlike a key, which goes on to the default
    // procedure if Key made no use of it.
    case RWM_MOUSEWHEEL: Wheel(window, a); return 1;
    case RWM_KEYDOWN:
        if (Key(window, a)) return 1;
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
