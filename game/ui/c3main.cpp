// The command panel (see c3main.h).
#include "game/ui/c3main.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "game/play/mission.h"
#include "game/play/player.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3cmd.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3panel.h"
#include "game/ui/c3portrait.h"
#include "game/ui/groupmgr.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winuser.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/builtinids.h"
#include "shared/data/desc.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/render/primitive.h"
#include "shared/sound/sound.h"

namespace {

// Runs the mission's three command windows: the stats window, the portrait window and the button
// pad. Each window's procedure stores the window in the shared panel record and builds its child
// pages or buttons at RWM_CREATE. After that, the Reform functions read c3_GetInterfaceState and
// show the page or buttons that fit the state. Pages draw from the main object and the selection
// on every frame, while page choice and button faces change when c3main_RefreshCommandPanel or a
// single Reform call runs. Presses come back through the procedures and end as c3_Command or
// c3_Group calls, as a targeting cursor mode, or as a refusal line in the messages.
constexpr int kStatsPageFirst = 30;     // 30 empty, 31 unit, 32 building, 33 group, 34 build tree
constexpr int kPortraitPageFirst = 40;  // 40 empty, 41 unit, 42 building
constexpr int kPadBackground = 15, kPadInner = 14;
// These match the targeting commands of c3input.h: 6 is C3_TARGET_ADVANCE, so the Attack button
// starts an advance, and 7, 8 and 16 are rally, patrol and guard. The two lists must be changed
// together.
constexpr int kTargetAttack = 6, kTargetRally = 7, kTargetPatrol = 8, kTargetGuard = 16;
constexpr int kTextLevel = 124, kTextCantTrain = 272, kTextCantResearch = 275, kTextNoPlat = 271;
constexpr int kMessageTypeRefusal = 5;
constexpr int kTextStandFirmDescription = 409;
// A group whose main object has this definition id gets no knight button (see
// c3main_GetKnightButton).
constexpr int kKnightlessDefinition = 383;
// The wrap limits for tooltip text. The width is also the box's inner width when
// c3main_PlaceTooltip is told not to size the box from its text.
constexpr int kTooltipWrapWidth = 300, kTooltipWrapHeight = 200;
constexpr uint32_t kTitleColour = 0xFFD0D000;

// Ties a pad button to its layout slot, so that LayOutPad can move it when the layout changes. The
// slot is a position, not the button's number.
struct Registered {
    RWin* window;
    int slot;
};

// The state shared by the three windows. The window pointers are set at RWM_CREATE and are checked
// with Live before they are used from here.
struct PanelData {
    int refreshes;
    int layout;  // the button pad's layout, kept between missions with the window
    Registered registered[C3MAIN_MAX_SLOTS];
    int registeredCount;
    // Written by c3main_PressPadButton just before it enters the targeting cursor mode. Nothing
    // here resets it, so it means something only while that mode lasts.
    int targetingCommand;
    // The index of the member pressed on the group page. It is read at the release, and only when
    // the cursor is still in reorder mode.
    int reorderSource;
    // Counts the build-tree presses that got past the visible and enabled checks, whatever the
    // placement then answers.
    int treePresses;
    C3TooltipBox lastTooltip;
    // Set by c3main_DrawTooltip and cleared when c3main_GetLastTooltip reads it.
    int tooltipDrawn;
    RWin* stats;
    RWin* portrait;
    RWin* pad;
};
PanelData panel;
int64_t BuildTreePageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void RefreshBuildTreePage(RWin* page);
void DrawButtonTooltip(int32_t id, int64_t a, int64_t b);

// The three layouts: 12 buttons of 32 x 32, then the close and layout
// buttons of 9 x 9.
const int kRowX[12] = {18, 52, 86, 120, 154, 188, 222, 256, 299, 333, 367, 401};

// One row of the pad's button table. A null bitmap means that a refresh supplies the picture
// later, and a null caption leaves the window's tooltip text unset here.
struct PadButton {
    int number;
    const char* bitmap;
    const char* caption;
    int slot;
};
// Several buttons may share a slot: Attack and Rally are both in slot 0, Defend and Sell in slot
// 1, and the first training button and Special 1 in slot 8. They lie on top of each other, so
// c3main_ReformtButtonPad has to pick which of them shows.
const PadButton kPadButtons[] = {
    {C3MAIN_BTN_ATTACK, "Button_Attack.tga", "Attack", 0},
    {C3MAIN_BTN_RALLY, "Button_Rallyflag.tga", "Set Rally Flag", 0},
    {C3MAIN_BTN_DEFEND, "Button_Defend.tga", "Defend", 1},
    {C3MAIN_BTN_SELL, "Button_Sell.tga", nullptr, 1},
    {C3MAIN_BTN_PATROL, "Button_Patrol.tga", "Patrol", 6},
    {C3MAIN_BTN_GUARD, "Button_Guard.tga", "Guard", 7},
    {C3MAIN_BTN_REPAIR, "Button_Repair.tga", "Repair Structure", 2},
    {C3MAIN_BTN_STOP, "Button_Stop.tga", "Stop Current Action", 4},
    {C3MAIN_BTN_STANDFIRM, "Button_StandFirm.tga", "Stand Firm", 5},
    {C3MAIN_BTN_KNIGHT, "Button_KestKnight.tga", "Knight Unit", 2},
    {C3MAIN_BTN_BUILD, "Button_Build.tga", "Build Structures", 3},
    {C3MAIN_BTN_TRAIN1, nullptr, nullptr, 8},
    {C3MAIN_BTN_TRAIN1 + 1, nullptr, nullptr, 9},
    {C3MAIN_BTN_UPGRADE1, nullptr, nullptr, 10},
    {C3MAIN_BTN_UPGRADE1 + 1, nullptr, nullptr, 11},
    {C3MAIN_BTN_ABILITY1, nullptr, "Special 1", 8},
    {C3MAIN_BTN_ABILITY1 + 1, nullptr, "Special 2", 9},
    {C3MAIN_BTN_ABILITY1 + 2, nullptr, "Special 3", 10},
    {C3MAIN_BTN_ABILITY1 + 3, nullptr, "Special 4", 11},
    {C3MAIN_BTN_CLOSE, "ButtonSet_CloseWindow.tga", nullptr, 12},
    {C3MAIN_BTN_LAYOUT, "frame_gem_button.tga", nullptr, 13},
};
// For each layout, the first name is the background child's picture and the second is the frame
// set on the pad itself.
const char* const kPadBitmaps[C3MAIN_LAYOUTS][2] = {
    {"Button_Default_BG.tga", "Button_Default_FRAME.tga"},
    {"Button_Horizontal_BG.tga", "Button_Horizontal_FRAME.tga"},
    {"Button_Vertical_BG.tga", "Button_Vertical_FRAME.tga"},
};

// A null pointer and a window no longer marked live both count as gone.
int Live(const RWin* w) { return w && w->live; }

// ---------------------------------------------------------------- orders
// The panel's orders are the interface's command wrappers, given the local
// player's own selection or main object.

DCB* OwnMain(void) {
    // The main object may belong to another team and be selected just to look at it. The order
    // wrappers are then handed null instead of that object.
    DCB* d = c3_GetInterfaceState()->mainDCB;
    return dcbs_HasState(d) && d->extra->team == c3_GetLocalTeam() ? d : nullptr;
}
// Sends one cancel for each selected object of the local team and passes over the rest, so a mixed
// selection stops just the player's own members.
void OrderCancel(void) {
    for (int i = 0; i < groupmgr_GetSelectionCount(); i++) {
        const DCB* d = groupmgr_GetSelectedMember(i);
        if (dcbs_HasState(d) && d->extra->team == c3_GetLocalTeam()) c3_CommandCancel(d->id);
    }
}

// ---------------------------------------------------------------- what is shown

const DCB* MainDCB(void) { return c3_GetInterfaceState()->mainDCB; }

// Returns 0 as soon as one member is missing or is not of the unit kind. One building in a group
// is therefore enough to give it the building buttons.
int SelectionUnitsOnly(void) {
    int n = groupmgr_GetSelectionCount();
    for (int i = 0; i < n; i++) {
        const DCB* d = groupmgr_GetSelectedMember(i);
        if (!d || d->kind != OBJDEF_TYPE_OBJECT) return 0;
    }
    // An empty selection does not count as units only.
    return n > 0;
}

// The build-tree row of the local faction whose building is the object's.
const BuildTreeSlot* BuildRowOf(const DCB* d) {
    // Null for a unit, for an object without a definition and for a building outside the local
    // faction's tree. Callers take a null row to mean there is nothing to train or research.
    if (!d || !d->def) return nullptr;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        for (int s = 0; slots && s < BUILDTREE_SLOTS; s++)
            if (slots[s].building && slots[s].building->mega_faction == c3_GetLocalFaction() &&
                slots[s].buildingID == d->def->id)
                return &slots[s];
    }
    return nullptr;
}

// An object without state also gives 0, so a caller that needs a finished building must test
// dcbs_HasState as well.
int UnderConstruction(const DCB* d) { return dcbs_HasState(d) && (d->flags & DCBF_CONSTRUCTING) != 0; }

// An id with no child window is passed over, so the callers can walk fixed lists of ids without
// checking that each window was created.
void Show(RWin* parent, int id, int show) {
    if (RWin* w = rwin_GetChildByID(parent, id)) rwin_ShowWindow(w, show ? RWIN_SHOW : RWIN_HIDE);
}

int64_t PageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return rwin_DefWindowProc(window, message, a, b);
}

// Creates a child window and returns null when that fails, which callers must test before using
// it. The default flags make the child visible at once. The pages pass flags without RWF_VISIBLE,
// so that they stay hidden until a Reform function shows one.
RWin* MakeChild(RWin* parent, int kind, int id, int x, int y, int w, int h, const char* bitmap, RWinProc proc,
                uint32_t flags = RWF_VISIBLE) {
    RWinDesc d = rwin_ChildDesc(parent, id, flags, x, y, w, h, bitmap);
    d.proc = proc;
    return rwin_CreateSized(kind, &d, true);
}

// A bar of the pages: a dark track filled to percent.
void DrawBar(RWin* window, int x, int y, int w, int h, int percent, uint32_t colour) {
    // The quads are drawn in screen coordinates, so the bar's place in the window is converted
    // first.
    int sx = x, sy = y;
    rwin_WindowToScreen(window, &sx, &sy);
    // Values outside 0 to 100 are pulled in, so the coloured part cannot run past the track.
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    primitive_DrawColorQuad2D((float)sx, (float)sy, (float)w, (float)h, 0xFF202020);
    // Integer arithmetic rounds the length down: a track of 102 pixels at 50 percent is filled for
    // 51, and one of 30 pixels at 3 percent for 0.
    if (percent > 0) primitive_DrawColorQuad2D((float)sx, (float)sy, (float)(w * percent / 100), (float)h, colour);
}

// A slot's picture: the named file, or fallback when the data names a
// picture that cannot be had.
// The pages set their slots' pictures as they are drawn, so a name found
// missing is remembered and not looked for again every frame.
constexpr int kMissingIcons = 16;
// An empty entry is an unused place, and KnownMissing skips it.
char missingIcons[kMissingIcons][RWIN_FILE_NAME_SIZE];
// The table is a ring: the seventeenth missing name replaces the oldest, and the replaced name is
// looked for again the next time a slot wants it.
int nextMissingIcon;
// Names are compared without regard to case, as SetSlotIcon does when it checks which picture the
// slot holds.
bool KnownMissing(const char* file) {
    for (const char* name : missingIcons)
        if (name[0] && strcasecmp(name, file) == 0) return true;
    return false;
}
// Sets a slot's picture and finds out whether that worked by comparing the file name of the bitmap
// the slot holds afterwards with the name asked for. It runs every frame for the queue and group
// pages, so a missing name must not be looked for each time.
void SetSlotIcon(RWin* slot, const char* file, const char* fallback) {
    if (!Live(slot)) return;
    // No name means an empty slot: its picture is removed and the fallback is not used.
    if (!file || !file[0]) {
        rwin_SetBitmap(slot, "", 0, 0);
        return;
    }
    if (!KnownMissing(file)) rwin_SetBitmap(slot, file, 0, 0);
    // True when the load failed, and also when the name was already known to be missing, because
    // the slot then still holds its earlier picture. Both cases end with the fallback.
    if (Live(slot) && (!slot->bitmap || strcasecmp(slot->bitmap->fileName, file) != 0)) {
        // A name is entered once, so one missing picture seen every frame does not push the others
        // out of the ring.
        if (!KnownMissing(file)) {
            str_SafeCopy(missingIcons[nextMissingIcon], file, RWIN_FILE_NAME_SIZE);
            nextMissingIcon = (nextMissingIcon + 1) % kMissingIcons;
        }
        if (fallback) rwin_SetBitmap(slot, fallback, 0, 0);
    }
    // Whatever picture was set, the slot ends at 32 by 32, the size the page layouts count on.
    if (Live(slot)) slot->width = slot->height = 32;
}

// The green under a slot's picture. The toolkit batches plain quads and
// draws them after the pictures, which go out at once: the green is sent
// first, or it would cover the picture.
void DrawSlotGreen(RWin* window) {
    int sx = 0, sy = 0;
    rwin_WindowToScreen(window, &sx, &sy);
    primitive_DrawColorQuad2D((float)sx, (float)sy, (float)window->width, (float)window->height, 0xFF208020);
    primitive_Flush();
}

// A slot's picture, a texture of its own, drawn on the screen over its green.
void DrawSlotPicture(RWin* window, int offsetY, uint32_t colour) {
    // Drawing is skipped for a slot whose picture was cleared or never set.
    if (!window->bitmap) return;
    int sx = 0, sy = 0;
    rwin_WindowToScreen(window, &sx, &sy);
    // The null window goes with screen coordinates. The picture is drawn at the window's size, and
    // offsetY lets a held slot sit lower without moving its window.
    rwin_DrawBitmap(nullptr, sx, sy + offsetY, window->width, window->height, window->bitmap, colour);
}

// An object's own name comes before its definition's name. The text belongs to the object or the
// definition, so it should be used at once and not kept.
const char* NameOf(const DCB* d) {
    if (!d) return "";
    if (dcbs_HasState(d) && d->extra->name[0]) return d->extra->name;
    return d->def ? d->def->name : "";
}

// The unit page: name, level line and the HP and mana bars.
void MakeUnitPageIcons(RWin* page);
// Turns a StatDisplay colour code into a colour: 1 is red, 2 is green and anything else is white.
uint32_t StatColour(int colour) { return colour == 1 ? 0xFFFF0000 : colour == 2 ? 0xFF00D000 : 0xFFFFFFFF; }

// Builds its icons when it is created, takes a click as a target while targeting, and draws the
// texts and bars anew for each frame. The pictures of the attack and speed icons are not set here
// but in RefreshUnitPageIcons.
int64_t UnitPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        MakeUnitPageIcons(window);
        return rwin_DefWindowProc(window, message, a, b);
    }
    // While targeting, a click on the page names the focused unit as the target. The press is used
    // up even when there is no focus, so it does nothing else.
    if (message == RWM_LBUTTONDOWN && c3_GetCursorMode() == C3_CURSOR_TARGETING) {
        if (DCB* focus = groupmgr_GetSelectionFocus()) c3_SetTargetingTarget(focus);
        return 1;
    }
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DrawWindowBackground(window);
    c3panel_RefreshItemSlots(window);
    const DCB* d = MainDCB();
    // Everything below reads d->extra, so an object without state must leave here.
    if (!dcbs_HasState(d)) {
        rwin_DrawText(window, 2, "Error: NULL DCB", window->width / 2, window->height / 2, 0xFFFFFFFF,
                      RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
        return 1;
    }
    // Both lines are centred on their points both ways: hung from 37, the
    // level line's lower half would lie under the HP bar at 48.
    rwin_DrawText(window, 7, NameOf(d), 126, 12, 0xFFFFFFFF, RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
    char line[512];
    // Units name their race and class; anything else its faction.
    const char* race = "";
    const char* kind = "";
    if (d->def && d->kind == OBJDEF_TYPE_OBJECT) {
        race = objdef_GetRaceName(d->def->race);
        kind = objdef_GetClassName(d->def->charclass);
    } else if (d->def) {
        race = objdef_GetMegaFactionName(d->def->mega_faction);
    }
    // The race and class lookups may give null, which "%s" must not be handed, so null becomes an
    // empty text. Anything that is not a unit shows its faction name and no class.
    snprintf(line, sizeof line, "%s: %i %s %s", text_GetTextOr(kTextLevel, "Level"), c3main_GetDisplayLevel(d),
             race ? race : "", kind ? kind : "");
    int32_t w = 0, h = 0;
    // The line is measured in font 8. From a width of 221 pixels on it is drawn in font 6 instead.
    rwin_GetTextSize(8, line, &w, &h);
    rwin_DrawText(window, w >= 221 ? 6 : 8, line, 126, 37, 0xFFFFFFFF, RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
    DrawBar(window, 19, 48, 102, 4, d->extra->hitPointPercent, 0xFFD00000);
    // The mana bar uses the same displayState test that decides in c3main_ReformtButtonPad whether
    // a single unit gets order buttons.
    if (c3_GetInterfaceState()->displayState == 1) DrawBar(window, 131, 48, 102, 4, d->extra->manaPercent, 0xFF00D000);
    char value[24];
    StatDisplay stat = {};
    dcb_GetAttackStatDisplay(d, &stat, 0);
    snprintf(value, sizeof value, "%i", (int)stat.value);
    rwin_DrawText(window, 2, value, 190, 92, StatColour(stat.colour), 0);
    dcb_GetSpeedStatDisplay(d, &stat, 0);
    snprintf(value, sizeof value, "%i", (int)stat.value);
    rwin_DrawText(window, 2, value, 190, 130, StatColour(stat.colour), 0);
    for (int i = 0; i < 6; i++) {
        // Armour kinds count from 1. The first three values go in the left column and the rest in
        // the right: i = 4 asks for kind 5 and is drawn at x 108, y 84 + 28 = 112.
        dcb_GetArmorStatDisplay(d, i + 1, &stat, 0);
        snprintf(value, sizeof value, "%i%%", (int)stat.value);
        rwin_DrawText(window, 2, value, i < 3 ? 42 : 108, 84 + 28 * (i % 3), StatColour(stat.colour), 0);
    }
    return 1;
}

// The unit page's icons: attack and speed kinds, the six resistances.
constexpr int kAttackIcon = 1006, kSpeedIcon = 1007, kResistIconFirst = 1008;
// The building page's queue slots use the same numbers. The ids are looked up through the page
// that owns the windows, so the two sets stay apart.
constexpr int kHPBarWindow = 32, kManaBarWindow = 30;
// One drawer serves all of the page's icons and bars and tells them apart by window id. The
// pointer's position is packed in b.
void DrawStatIconTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    char text[512];
    c3panel_GetStatIconTooltip(id, text, sizeof text);
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}
// Creates the icons with their "none" pictures, which RefreshUnitPageIcons replaces once there is
// a main object.
void MakeUnitPageIcons(RWin* page) {
    MakeChild(page, RWIN_KIND_WINDOW, kAttackIcon, 167, 81, 22, 22, "Icon_NoAttackDamage.tga", nullptr);
    MakeChild(page, RWIN_KIND_WINDOW, kSpeedIcon, 167, 119, 22, 22, "Icon_NoMovementSpeed.tga", nullptr);
    static const char* const resist[6] = {"resistPierce.tga", "resistSlash.tga",     "resistCrush.tga",
                                          "resistMagic.tga",  "resistElemental.tga", "resistPoison.tga"};
    // Two columns of three, matching the values UnitPageProc draws beside them: i = 4 is at x 85,
    // y 71 + 29 = 100.
    for (int i = 0; i < 6; i++)
        MakeChild(page, RWIN_KIND_WINDOW, kResistIconFirst + i, i < 3 ? 19 : 85, 71 + 29 * (i % 3), 22, 22, resist[i],
                  nullptr);
    // The bars are drawn by the page; these windows only answer the pointer.
    MakeChild(page, RWIN_KIND_WINDOW, kHPBarWindow, 19, 48, 102, 4, nullptr, nullptr);
    MakeChild(page, RWIN_KIND_WINDOW, kManaBarWindow, 131, 48, 102, 4, nullptr, nullptr);
    for (int id : {kAttackIcon, kSpeedIcon, kHPBarWindow, kManaBarWindow, kResistIconFirst, kResistIconFirst + 1,
                   kResistIconFirst + 2, kResistIconFirst + 3, kResistIconFirst + 4, kResistIconFirst + 5})
        if (RWin* w = rwin_GetChildByID(page, id)) w->tooltipDrawer = DrawStatIconTooltip;
    c3panel_MakeItemSlots(page);
}
// Called by c3main_ReformStatsWindow and not on each frame. A change of attack or speed kind
// therefore shows at the next panel refresh, while the numbers beside the icons follow at once.
void RefreshUnitPageIcons(RWin* page) {
    const DCB* d = MainDCB();
    if (!page || !dcbs_HasState(d)) return;
    static const char* const attack[7] = {"Icon_NoAttackDamage.tga", "damagePierce.tga", "damageSlash.tga",
                                          "damageCrush.tga",         "wandMagic.tga",    "wandElemental.tga",
                                          "wandPoison.tga"};
    static const char* const speed[3] = {"Icon_NoMovementSpeed.tga", "speedGround.tga", "speedAir.tga"};
    StatDisplay stat = {};
    dcb_GetAttackStatDisplay(d, &stat, 0);
    // A kind outside the table falls back to entry 0, the "no attack" picture. The speed icon
    // below is handled the same way.
    if (RWin* icon = rwin_GetChildByID(page, kAttackIcon))
        rwin_SetBitmap(icon, attack[stat.kind >= 0 && stat.kind < 7 ? stat.kind : 0], 0, 0);
    dcb_GetSpeedStatDisplay(d, &stat, 0);
    if (RWin* icon = rwin_GetChildByID(page, kSpeedIcon))
        rwin_SetBitmap(icon, speed[stat.kind >= 0 && stat.kind < 3 ? stat.kind : 0], 0, 0);
}

// The building page: name, a bar, and the production queue's slots.
constexpr int kQueueSlotFirst = 30;
// An empty queue slot leaves the name empty, and c3main_DrawTooltip draws no box for an empty
// text.
void DrawQueueTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    const char* name = "";
    c3main_GetQueueSlot(id - kQueueSlotFirst, nullptr, 0, &name);
    c3main_DrawTooltip(name, rwin_PointX(b), rwin_PointY(b), 1);
}
// One place of the production queue. The window id gives the entry, so id 33 is entry 3.
int64_t QueueSlotProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int entry = window->id - kQueueSlotFirst;
    char file[RWIN_FILE_NAME_SIZE];
    switch (message) {
    case RWM_LBUTTONDOWN:
        // The entry is looked up first, so a click on an empty slot sends no cancel order.
        if (c3main_GetQueueSlot(entry, nullptr, 0, nullptr)) c3main_CancelQueueEntry(entry);
        return 1;
    case RWM_DRAW:
        // The page set the picture before its slots are drawn.
        if (!c3main_GetQueueSlot(entry, file, sizeof file, nullptr)) return 1;
        DrawSlotGreen(window);
        DrawSlotPicture(window, 0, rwin_ScaleColour(0xFFFFFFFFu, window->alpha));
        return 1;
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}
// Creates the queue slots once. Before each drawing it puts each entry's picture into its slot,
// and the slots then draw themselves over the page.
int64_t BuildingPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        for (int i = 0; i < DCBS_BUILD_QUEUE; i++) {
            // Entry 0, the one in production, stands alone beside the bar. Entries 1 to 7 fill the
            // row at y 80 and later ones the row at y 122: entry 9 is at x 23 + 36 * (8 % 7) = 59.
            int x = i == 0 ? 23 : 23 + 36 * ((i - 1) % 7), y = i == 0 ? 37 : i <= 7 ? 80 : 122;
            if (RWin* slot = MakeChild(window, RWIN_KIND_WINDOW, kQueueSlotFirst + i, x, y, 32, 32, nullptr,
                                       QueueSlotProc, RWF_VISIBLE | RWF_NOBACKGROUND))
                slot->tooltipDrawer = DrawQueueTooltip;
        }
        return rwin_DefWindowProc(window, message, a, b);
    }
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DrawWindowBackground(window);
    // Each queue slot shows its entry's picture (none for an empty entry).
    for (int i = 0; i < DCBS_BUILD_QUEUE; i++) {
        char file[RWIN_FILE_NAME_SIZE];
        const char* name = nullptr;
        // This also answers 0 when the main object has no state, so the slots are emptied before
        // the early return below.
        int held = c3main_GetQueueSlot(i, file, sizeof file, &name);
        RWin* slot = rwin_GetChildByID(window, kQueueSlotFirst + i);
        // The kind of entry is read from the name c3main_GetQueueSlot built: upgrade pictures
        // begin with these 14 characters and unit pictures with "Icon__". If those patterns
        // change, this test must change too.
        bool upgrade = held && strncmp(file, "TroopUpgrade__", 14) == 0;
        SetSlotIcon(slot, held ? file : "", upgrade ? "TroopUpgrade__DEFAULT.tga" : "Icon__T_DEFAULT.tga");
    }
    const DCB* d = MainDCB();
    if (!dcbs_HasState(d)) return 1;
    rwin_DrawText(window, 8, NameOf(d), window->width / 2, 25, 0xFFFFFFFF, RWIN_TEXT_CENTRE);
    DrawBar(window, 67, 49, 202, 9, c3main_GetBuildingProgress(d), 0xFFD00000);
    return 1;
}

// The group page: twelve member buttons with their bars.
void DrawMemberTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    // Member windows have the ids 1 to 12, so the member's index is the id less 1.
    char text[512];
    c3panel_GetMemberTooltip(id - 1, text, sizeof text);
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}
// One member button. The press and the release are passed on as a pair, because a member can be
// clicked for the focus or dragged to another place, and the release tells which it was.
int64_t GroupMemberProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int i = window->id - 1;
    switch (message) {
    case RWM_LBUTTONDOWN: c3main_GroupMemberPress(i); return 1;
    case RWM_LBUTTONUP:
        // Targeting is tested before the release is passed on, because c3main_GroupMemberRelease
        // knows just the reorder and normal modes. A release on an empty button gives up the
        // targeting.
        if (c3_GetCursorMode() == C3_CURSOR_TARGETING) {
            DCB* m = groupmgr_GetSelectedMember(i);
            if (dcbs_HasState(m))
                c3_SetTargetingTarget(m);
            else
                c3_EndCursorMode();
            return 1;
        }
        c3main_GroupMemberRelease(i);
        return 1;
    case RWM_LBUTTONDBLCLK: c3main_GroupMemberDoubleClick(i); return 1;
    case RWM_RBUTTONDOWN:
        // A right press gives the selection's default command with this member as its object and
        // no ground point. The high bit of GetKeyState tells that Shift is down.
        if (DCB* m = groupmgr_GetSelectedMember(i); dcbs_HasState(m))
            c3_IssueDefaultCommand(0, 0, (GetKeyState(VK_SHIFT) & 0x8000) != 0, m);
        return 1;
    case RWM_DRAW: {
        // The page set the picture before its members are drawn.
        const DCB* m = groupmgr_GetSelectedMember(i);
        // An empty button draws nothing but still takes the mouse, so a dragged member can be
        // dropped on it.
        if (!dcbs_HasState(m)) return 1;
        DrawSlotGreen(window);
        DrawSlotPicture(window, 0, rwin_ScaleColour(0xFFFFFFFFu, window->alpha));
        char level[16];
        snprintf(level, sizeof level, "%d", c3main_GetDisplayLevel(m));
        rwin_DrawText(window, 1, level, window->width - 2, window->height - 2, 0xFFFFFFFF,
                      RWIN_TEXT_RIGHT | RWIN_TEXT_BOTTOM);
        // The focused member has a yellow outline. Corners 0 and 31 follow the edge of the 32
        // pixel button.
        if (m == groupmgr_GetSelectionFocus()) rwin_DrawRectOutline(window, 0, 0, 31, 31, 0xFFFFFF00);
        return 1;
    }
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}
int64_t GroupPageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        // Two rows of six: i = 7 is at x 20 + 36 = 56, y 97. The drawing code below works out the
        // same positions for the bars, so both must change together.
        for (int i = 0; i < 12; i++)
            if (RWin* member = MakeChild(window, RWIN_KIND_WINDOW, i + 1, 20 + 36 * (i % 6), i < 6 ? 24 : 97, 32, 32,
                                         nullptr, GroupMemberProc, RWF_VISIBLE | RWF_NOBACKGROUND))
                member->tooltipDrawer = DrawMemberTooltip;
        c3panel_MakeItemSlots(window);
        return rwin_DefWindowProc(window, message, a, b);
    }
    // A drag released on the page itself and not on a member button ends the reorder and moves
    // nothing.
    if (message == RWM_LBUTTONUP && c3_GetCursorMode() == C3_CURSOR_REORDER) {
        c3_SetCursorMode(0);
        return 1;
    }
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DrawWindowBackground(window);
    c3panel_RefreshItemSlots(window);
    for (int i = 0; i < 12; i++) {
        const DCB* m = groupmgr_GetSelectedMember(i);
        // The name stays empty for a missing member, which makes SetSlotIcon clear the picture
        // left by an earlier member.
        char file[RWIN_FILE_NAME_SIZE] = "";
        if (dcbs_HasState(m))
            c3main_IconFileName(file, sizeof file, "Icon__%s_32.tga", m->def ? m->def->iconname : "",
                                "Icon__T_DEFAULT.tga");
        SetSlotIcon(rwin_GetChildByID(window, i + 1), file, "Icon__T_DEFAULT.tga");
        if (!dcbs_HasState(m)) continue;
        int x = 20 + 36 * (i % 6), y = i < 6 ? 24 : 97;
        DrawBar(window, x, y + 34, 30, 3, m->extra->hitPointPercent, 0xFFD00000);
        // Mana and stamina bars appear just for units that have some at the moment. The places are
        // fixed, so a missing mana bar leaves a gap and does not move the stamina bar up.
        if (m->extra->manaPercent) DrawBar(window, x, y + 40, 30, 3, m->extra->manaPercent, 0xFF0000FF);
        if (m->extra->staminaPercent) DrawBar(window, x, y + 46, 30, 3, m->extra->staminaPercent, 0xFFFFFF00);
    }
    return 1;
}

// A null window and a full table are passed over quietly. A button that is not registered would
// keep its first position when the layout changes.
void Register(RWin* window, int slot) {
    if (!window || panel.registeredCount >= C3MAIN_MAX_SLOTS) return;
    panel.registered[panel.registeredCount++] = {window, slot};
}

// Applies a layout to the whole pad: pictures, size and the place of each registered button. It
// must run after the buttons are registered, as it moves the ones in the table.
void LayOutPad(RWin* pad, int layout, int snap) {
    // A layout out of range, such as a stored value that no longer fits, becomes layout 0.
    panel.layout = layout < 0 || layout >= C3MAIN_LAYOUTS ? 0 : layout;
    rwin_SetBitmap(pad, kPadBitmaps[panel.layout][1], 0, 0);
    if (RWin* bg = rwin_GetChildByID(pad, kPadBackground)) rwin_SetBitmap(bg, kPadBitmaps[panel.layout][0], 0, 0);
    int w = 0, h = 0;
    c3_GetHUDWindowSize(C3_HUD_BUTTONPAD, panel.layout, &w, &h);
    pad->width = w;
    pad->height = h;
    // The window carries its layout as well as the panel record, and both are set here together.
    pad->userValue = panel.layout;
    if (RWin* bg = rwin_GetChildByID(pad, kPadBackground)) rwin_MoveWindow(bg, 0, 0, w, h);
    for (int i = 0; i < panel.registeredCount; i++) {
        C3PadRect r = c3main_GetPadSlotRect(panel.layout, panel.registered[i].slot);
        rwin_MoveWindow(panel.registered[i].window, r.x, r.y, r.width, r.height);
    }
    // Snapping is for a change the player makes. When the window is being created or placed, its
    // position is decided elsewhere and must be left alone.
    if (snap) c3_SnapHUDWindow(C3_HUD_BUTTONPAD);
}

// Common to the three windows; 1 when handled.
int CommonMessage(int slot, RWin* window, uint32_t message, int64_t a, int64_t b, int64_t* result) {
    // The HUD's own handling comes first and may fill in the result; the close button is looked at
    // after that. The pad does not come through here, because c3main_PressPadButton handles its
    // close button along with the rest.
    if (c3_HandleHUDWindowMessage(slot, window, message, a, b, result)) return 1;
    if (message == RWM_COMMAND && a == C3MAIN_BTN_CLOSE) {
        c3_ToggleHUDWindow(slot);
        *result = 1;
        return 1;
    }
    return 0;
}

// The button's press reaches the parent as RWM_COMMAND with this id, which CommonMessage answers
// by toggling the window.
void MakeCloseButton(RWin* window, int x, int y) {
    MakeChild(window, RWIN_KIND_BUTTON, C3MAIN_BTN_CLOSE, x, y, 9, 9, "ButtonSet_CloseWindow.tga", nullptr,
              RWF_VISIBLE | 0x40000);
}

// The player's tooltip level decides the text: 0 gives none, 1 the first text and anything higher
// the second. Out is left empty when tooltips are off or the record is missing. The caller must
// supply a buffer of at least one character.
void FormatDescription(int textID, char* out, int size) {
    out[0] = 0;
    int level = playerprofile_GetTooltipLevel();
    if (level <= 0) return;
    const DescRecord* r = desc_GetByID(textID);
    if (!r) return;
    const char* body = level == 1 ? r->text1 : r->text2;
    char title[300];
    c3panel_ColourText(title, sizeof title, kTitleColour, r->name);
    snprintf(out, (size_t)size, "%s\n%s", title, body ? body : "");
}

// Maps a pad button's number to its description record. The records do not follow the order of the
// buttons, so each one is listed, and 0 means the button has no description.
int ButtonTooltipText(int number) {
    switch (number) {
    case 1: return 267;
    case 2: return 265;
    case 3: return 270;
    case 4: return 268;
    // Stand Firm has a record of its own: 352 onwards name the victory conditions.
    case 5: return kTextStandFirmDescription;
    case 6: return 406;
    case 7: return 407;
    case 8: return 272;
    case 9: return 271;
    case 10: return 266;
    case 11: return 269;
    case 14: return 408;
    default: return 0;
    }
}

void DrawButtonTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    char text[1024];
    c3main_GetButtonTooltip(id, text, sizeof text);
    // The knight button's own line, such as "Unit is too low level", replaces the general
    // description. When c3main_GetKnightButton gives no line, the description stays.
    if (id == C3MAIN_BTN_KNIGHT) {
        const char* knight = nullptr;
        if (c3main_GetKnightButton(&knight) && knight) str_SafeCopy(text, knight, sizeof text);
    }
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}

}  // namespace

// ---------------------------------------------------------------- layouts

C3PadRect c3main_GetPadSlotRect(int layout, int slot) {
    // The position of a slot for a given layout, worked out without touching any window.
    C3PadRect r = {0, 0, 32, 32};
    // An unknown layout or slot gives an empty rectangle, so a button placed with it has no size.
    if (layout < 0 || layout >= C3MAIN_LAYOUTS || slot < 0 || slot >= C3MAIN_LAYOUT_SLOTS) return {0, 0, 0, 0};
    // Slots 12 and 13 are the small close and layout buttons. The layout button stays at (6, 6),
    // while the close button's x depends on how wide the layout is.
    if (slot >= 12) {
        static const int closeX[3] = {133, 439, 56};
        r.width = r.height = 9;
        r.x = slot == 12 ? closeX[layout] : 6;
        r.y = slot == 12 ? 3 : 6;
        return r;
    }
    // Three columns of four, filled downwards: slot 5 is at x 52, y rows[1] = 52. Slot 11 stands
    // one pixel further right than the others of its column.
    if (layout == 0) {
        static const int rows[4] = {18, 52, 86, 120};
        r.x = slot < 4 ? 18 : slot < 8 ? 52 : slot < 11 ? 95 : 96;
        r.y = rows[slot % 4];
    } else if (layout == 1) {
        // One table serves both long layouts: here it runs along x, and in the vertical layout
        // below it runs along y.
        r.x = kRowX[slot];
        r.y = 18;
    } else {
        r.x = 18;
        r.y = kRowX[slot];
    }
    return r;
}

int c3main_GetPadLayout(void) { return panel.layout; }
int c3main_GetRegisteredCount(void) { return panel.registeredCount; }
RWin* c3main_GetRegisteredWindow(int i) {
    return i >= 0 && i < panel.registeredCount ? panel.registered[i].window : nullptr;
}
// Gives -1 for an index out of range, because 0 is a real slot.
int c3main_GetRegisteredSlot(int i) { return i >= 0 && i < panel.registeredCount ? panel.registered[i].slot : -1; }
int c3main_GetTargetingCommand(void) { return panel.targetingCommand; }

// ---------------------------------------------------------------- refresh

void c3main_RefreshCommandPanel(void) {
    // The count goes up even when none of the windows exists, so it tells how often a refresh was
    // asked for and not what was redrawn.
    panel.refreshes++;
    if (Live(panel.stats)) c3main_ReformStatsWindow(panel.stats);
    if (Live(panel.pad)) c3main_ReformtButtonPad(panel.pad);
    if (Live(panel.portrait)) c3main_ReformPortraitWindow(panel.portrait);
}
int c3main_GetCommandPanelRefreshCount(void) { return panel.refreshes; }

// Changes the interface state and refreshes the panel when something differs. The mainDCB argument
// serves just for the comparison and is not stored here.
void c3main_SetInterfaceState(int state, DCB* mainDCB) {
    const C3InterfaceState* s = c3_GetInterfaceState();
    if (s->state == state && s->mainDCB == mainDCB) return;
    c3_RequestInterfaceState(state);
    c3main_RefreshCommandPanel();
}

void c3main_ReformStatsWindow(RWin* stats) {
    int state = c3_GetInterfaceState()->state;
    // Turns a state into a page index. States 2 (group) and 3 (building) are swapped because the
    // building page comes before the group page. A state out of range hides every page.
    static const int pageOf[5] = {0, 1, 3, 2, 4};
    for (int i = 0; i < 5; i++) Show(stats, kStatsPageFirst + i, state >= 0 && state < 5 && pageOf[state] == i);
    // Only the page that has just been shown is refreshed. The others wait until their state comes
    // up.
    if (state == C3_STATE_SINGLE_UNIT) RefreshUnitPageIcons(rwin_GetChildByID(stats, kStatsPageFirst + 1));
    if (state == C3_STATE_BUILD_TREE) RefreshBuildTreePage(rwin_GetChildByID(stats, kStatsPageFirst + 4));
}

void c3main_ReformPortraitWindow(RWin* portrait) {
    int state = c3_GetInterfaceState()->state;
    // The empty state and the build tree both get the empty page, since neither has one object to
    // portray.
    int page = state == C3_STATE_BUILDING ? 2 : (state == 1 || state == 2) ? 1 : 0;
    for (int i = 0; i < 3; i++) Show(portrait, kPortraitPageFirst + i, i == page);
    // In a cinematic the background colour's alpha is 0 and the close button is hidden. Both come
    // back at the first refresh after it.
    int cinematic = c3_InCinematic();
    portrait->backgroundColour = cinematic ? 0x00FFFFFF : 0xFFFFFFFF;
    Show(portrait, C3MAIN_BTN_CLOSE, !cinematic);
}

// Refreshes the build-tree row of the main object when that object is the row's building. Nothing
// happens for a unit, whose lookup gives a slot of its own.
void c3main_RefreshBuildRow(void) {
    const DCB* d = MainDCB();
    if (!d || !d->def) return;
    int slot = -1;
    int row = c3_FindInBuildTree(d->def->id, &slot);
    // Row 0 is also the answer for no row: only a building's own row counts.
    if (slot != -1) return;
    C3BuildRow* r = c3_GetBuildRow(row);
    if (r && r->slot && r->slot->buildingID == d->def->id) c3_RefreshBuildRow(r);
}

// Decides how the knight button looks: 0 hidden, 1 enabled, 2 shown but disabled. The tooltip says
// what the button does or why it is refused, and is null when there is nothing to say. The pointer
// may be null for a caller that needs just the face.
int c3main_GetKnightButton(const char** tooltip) {
    const char* t = nullptr;
    int face = 0;
    const DCB* d = MainDCB();
    int canMore = c3_CanKnightMore();
    int state = c3_GetInterfaceState()->state;
    if (state == C3_STATE_SINGLE_UNIT) {
        int enabled = 0, shown = 0;
        dcb_GetPromotionButtonState(d, &enabled, &shown);
        // Both the object and the promotion state must agree before a single unit shows the button
        // at all. Whether it is enabled is decided after that.
        int candidate = dcb_IsKnightCandidate(d) && shown;
        if (candidate && enabled) {
            face = canMore ? 1 : 2;
            t = canMore ? "Knight Unit" : "2 Knights Max";
        } else if (candidate) {
            face = 2;
            t = "Unit is too low level";
        }
    } else if (state == C3_STATE_MULTI_UNIT && d && d->def && d->def->id != kKnightlessDefinition) {
        if (canMore) {
            // For a group, just the main object's raw level is judged, not the lowered one of
            // c3main_GetDisplayLevel: level 6 enables the button and level 5 shows it disabled.
            int level = dcbs_HasState(d) ? d->extra->level : 0;
            face = level > 5 ? 1 : 2;
            t = level > 5 ? "Knight Unit" : "Unit is too low level";
        } else {
            face = 2;
            t = "2 Knights Max";
        }
    }
    if (tooltip) *tooltip = t;
    return face;
}

namespace {
const Upgrade* RowUpgrade(const BuildTreeSlot* row, int group);
// The training and research buttons show the pictures of the row's units
// and its next upgrades.
void SetRowIcons(RWin* pad, const BuildTreeSlot* row) {
    // A null row gives both pairs of buttons their default pictures, because an empty name makes
    // c3main_IconFileName use the fallback.
    char file[RWIN_FILE_NAME_SIZE];
    for (int i = 0; i < 2; i++) {
        const ObjDef* unit = row && i < row->unitCount ? row->unitList[i].def : nullptr;
        // The buttons stay enabled for the toolkit: a press of one that is not
        // offered still reaches it, to say why (its procedure dims it).
        if (RWin* b = rwin_GetChildByID(pad, C3MAIN_BTN_TRAIN1 + i)) {
            c3main_IconFileName(file, sizeof file, "Icon__%s_32.tga", unit ? unit->iconname : "",
                                "Icon__T_DEFAULT.tga");
            rwin_SetBitmap(b, file, 0, 0);
            b->width = b->height = 32;
        }
        // The index is the upgrade column, and the button stands for the first level of it the
        // team does not have yet. After a research is done, the next refresh therefore shows the
        // following level.
        const Upgrade* u = RowUpgrade(row, i);
        if (RWin* b = rwin_GetChildByID(pad, C3MAIN_BTN_UPGRADE1 + i)) {
            c3main_IconFileName(file, sizeof file, "TroopUpgrade__%s.tga", u ? u->iconName : "",
                                "TroopUpgrade__DEFAULT.tga");
            rwin_SetBitmap(b, file, 0, 0);
            b->width = b->height = 32;
        }
    }
}
}  // namespace

namespace {
// Ability button k shows the main object's spell of slot k, its name as the
// tooltip and, for a group, the spell's button picture.
void SetAbilityButtons(RWin* pad, const DCB* d, int state) {
    char file[RWIN_FILE_NAME_SIZE];
    for (int k = 0; k < 4; k++) {
        RWin* b = rwin_GetChildByID(pad, C3MAIN_BTN_ABILITY1 + k);
        if (!b) continue;
        // Bits 4 to 7 of specialSwitches turn the four abilities on: k = 0 tests 0x10 and k = 3
        // tests 0x80. A slot whose bit is clear hides its button even if a spell is set there.
        const Spell* spell =
            dcbs_HasState(d) && (d->extra->specialSwitches & (0x10u << k)) ? dcb_GetSlotSpell(d, k) : nullptr;
        rwin_ShowWindow(b, spell ? RWIN_SHOW : RWIN_HIDE);
        if (!spell) continue;
        // The name is copied into the window's own buffer, so the tooltip does not depend on the
        // spell data afterwards.
        str_SafeCopy(b->tooltip, spell->name, sizeof b->tooltip);
        // Every unit's buttons show the ability's own picture: a plain
        // window has no face of its own to fall back on.
        const char* picture = spells_GetButtonFileName(spell);
        c3main_IconFileName(file, sizeof file, "%s", picture ? picture : "", "Icon__T_DEFAULT.tga");
        rwin_SetBitmap(b, file, 0, 0);
        b->width = b->height = 32;
        (void)state;
    }
}
}  // namespace

// Chooses the pad's buttons for the interface state. The listed buttons are hidden first and the
// state's own then shown, so nothing is left over from the state before.
void c3main_ReformtButtonPad(RWin* pad) {
    const C3InterfaceState* s = c3_GetInterfaceState();
    static const int all[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24, 25, 27, 28};
    auto setAll = [&](int show) {
        for (int n : all) Show(pad, n, show);
    };
    auto set = [&](std::initializer_list<int> ids, int show) {
        for (int n : ids) Show(pad, n, show);
    };
    const char* captions[3] = {"c3main_ReformtButtonPad - single unit", "c3main_ReformtButtonPad - multi unit",
                               "c3main_ReformtButtonPad - building"};
    int state = s->state;
    // These states make no sense without a main object. The case is reported and the pad stays as
    // it was.
    if ((state == 1 || state == 2 || state == 3) && !s->mainDCB) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, captions[state - 1], "Maindcb is NULL");
        return;
    }
    int unitsOnly = SelectionUnitsOnly();
    switch (state) {
    case C3_STATE_NULL:
        setAll(0);
        Show(pad, C3MAIN_BTN_BUILD, 1);
        break;
    case C3_STATE_SINGLE_UNIT:
    case C3_STATE_MULTI_UNIT:
        // A single unit with another display state gets no order buttons from the list.
        if (state == C3_STATE_SINGLE_UNIT && s->displayState != 1) {
            setAll(0);
            break;
        }
        // A group that holds anything but units does not enter here and falls through to the
        // building buttons.
        if (state == C3_STATE_SINGLE_UNIT || unitsOnly) {
            setAll(0);
            set({1, 2, 3, 4, 5, 6, 10}, 1);
            SetAbilityButtons(pad, s->mainDCB, state);
            // Face 2 keeps the button in view but disabled, so its tooltip can still tell why the
            // unit cannot be knighted.
            int face = c3main_GetKnightButton(nullptr);
            Show(pad, C3MAIN_BTN_KNIGHT, face != 0);
            if (RWin* k = rwin_GetChildByID(pad, C3MAIN_BTN_KNIGHT)) rwin_EnableWindow(k, face == 1);
            break;
        }
        [[fallthrough]];
    case C3_STATE_BUILDING: {
        setAll(0);
        set({8, 9, 10, 24, 25, 27, 28}, 1);
        const DCB* d = s->mainDCB;
        // Only a building that can build something has a use for a rally point.
        Show(pad, C3MAIN_BTN_RALLY, d && d->def && d->def->canbuildnum > 0);
        // A building of another faction has no row here. The default pictures are set, and the
        // buttons draw dimmed because there is no unit or upgrade behind them.
        SetRowIcons(pad, BuildRowOf(d));
        break;
    }
    default: setAll(0); break;
    }
    // The sell button is not offered while the tutorial teaches the base.
    if (RWin* sell = rwin_GetChildByID(pad, C3MAIN_BTN_SELL)) rwin_EnableWindow(sell, !mission_IsTutorial());
}

// ---------------------------------------------------------------- the pad's buttons

void c3main_PressPadButton(int number) {
    // Two kinds of button end here. Those that need a target store their command, break out of the
    // switch and reach the cursor mode change at the end. The rest act at once and return, so a
    // new button of that kind must return too.
    switch (number) {
    case C3MAIN_BTN_ATTACK: panel.targetingCommand = kTargetAttack; break;
    case C3MAIN_BTN_PATROL: panel.targetingCommand = kTargetPatrol; break;
    case C3MAIN_BTN_GUARD: panel.targetingCommand = kTargetGuard; break;
    case C3MAIN_BTN_RALLY: panel.targetingCommand = kTargetRally; break;
    case C3MAIN_BTN_DEFEND: c3_GroupDefend(C3_GROUP_SELECTION, 0, 4, 0); return;
    case C3MAIN_BTN_STOP: OrderCancel(); return;
    case C3MAIN_BTN_STANDFIRM: c3_GroupStandFirm(C3_GROUP_SELECTION, 0); return;
    case C3MAIN_BTN_REPAIR: c3_CommandRepairBuilding(OwnMain()); return;
    case C3MAIN_BTN_SELL: c3_CommandDestroyBuilding(OwnMain()); return;
    case C3MAIN_BTN_KNIGHT: c3_CommandKnightUnit(OwnMain()); return;
    case C3MAIN_BTN_BUILD:
        // The panel's state changes at once: nothing is shown but the tree.
        groupmgr_ClearSelection();
        c3_SetSelectedDCB(nullptr);
        c3_ResetInterfaceState();
        c3_RequestInterfaceState(C3_STATE_BUILD_TREE);
        c3_UpdateInterfaceState();
        return;
    case C3MAIN_BTN_CLOSE: c3_ToggleHUDWindow(C3_HUD_BUTTONPAD); return;
    case C3MAIN_BTN_LAYOUT:
        // The layout is part of the HUD's arrangement, so a locked HUD refuses to change it.
        if (playerprofile_IsHUDLocked() || !Live(panel.pad)) return;
        // Steps through the layouts in a circle: 0, 1, 2 and back to 0.
        LayOutPad(panel.pad, (panel.layout + 1) % C3MAIN_LAYOUTS, 1);
        // The HUD slot keeps its own copy of the layout, which must follow the change or the two
        // would disagree.
        if (HUDWindowSlot* slot = c3_GetHUDSlot(C3_HUD_BUTTONPAD)) slot->stateValue = panel.layout;
        return;
    case C3MAIN_BTN_TRAIN1:
    case C3MAIN_BTN_TRAIN1 + 1: c3main_PressTrainButton(number - C3MAIN_BTN_TRAIN1); return;
    case C3MAIN_BTN_UPGRADE1:
    case C3MAIN_BTN_UPGRADE1 + 1: c3main_PressUpgradeButton(number - C3MAIN_BTN_UPGRADE1); return;
    default: return;
    }
    // Reached just by the four targeting buttons, with their command already stored.
    c3_SetCursorMode(C3_CURSOR_TARGETING);
}

namespace {
// Without a team record the plat counts as 0, so anything with a price is refused.
int LocalPlat(void) {
    const TeamRecord* t = teammgr_GetTeam(c3_GetLocalTeam());
    return t ? t->plat : 0;
}
// A refusal line; a text that names what was refused gets the name.
void Refuse(int textID, const char* fallback, const char* name = "") {
    // The finished line is cut to fit this buffer if the text and the name are too long together.
    char line[256];
    str_FormatDataText(line, sizeof line, text_GetTextOr(textID, fallback), name, 0);
    c3_AddMessageLine(line, kMessageTypeRefusal, 0);
}
void RefuseForPlat(void) {
    // The voice is this machine's own choice: the C library's generator.
    sound_PlayGameMessage(7 + rand() % 2);
    Refuse(kTextNoPlat, "Not enough plat");
}
const Upgrade* RowUpgrade(const BuildTreeSlot* row, int group) {
    // Finds the first level of the column that the team has not researched, so levels are offered
    // in order. Null means that the column does not exist or is finished.
    if (!row || group < 0 || group >= row->columnCount || group >= BUILDTREE_COLUMNS) return nullptr;
    // The depth comes from data and is checked against the size of the array as well, so a larger
    // number cannot lead past its end.
    for (int l = 0; l < row->columnDepth[group] && l < BUILDTREE_LEVELS; l++) {
        const Upgrade* u = row->upgradeColumns[group][l].upgrade;
        if (u && !teammgr_TeamHasUpgrade(c3_GetLocalTeam(), u->id)) return u;
    }
    return nullptr;
}
}  // namespace

namespace {
// A text of the table with its first "%d" filled in; the table is data, so it
// is never handed to printf as a format.
void FillNumber(char* out, int size, const char* format, int number) {
    // With "Cost: %d" and 50 the mark is at 6, and the result is "Cost: " followed by 50 and
    // whatever comes after the mark. A text without a mark gets the number added at its end.
    const char* mark = strstr(format, "%d");
    if (!mark) {
        snprintf(out, (size_t)size, "%s %d", format, number);
        return;
    }
    snprintf(out, (size_t)size, "%.*s%d%s", (int)(mark - format), format, number, mark + 2);
}

// Adds a line to a tooltip. The line break goes before each line but the first, so the text has no
// empty line at either end. A full buffer takes nothing more, and a line that does not fit is cut.
void AppendLine(char* out, int size, const char* line) {
    size_t used = strlen(out);
    if (used + 1 >= (size_t)size) return;
    snprintf(out + used, (size_t)size - used, "%s%s", used ? "\n" : "", line);
}

// Whether the local team holds a building of the definition.
int LocalTeamOwns(int defID) {
    // Row 0 is also the answer for a definition that is in no row, so it counts as not owned. The
    // counter index -1 asks for the row's buildings and not for one of its units.
    int slot = 0;
    int row = c3_FindInBuildTree(defID, &slot);
    return row && c3_GetBuildTreeCounter(row, -1) > 0;
}

// The unit behind a training button of the main building. The index is checked against the row's
// own count and against the array's size.
const ObjDef* TrainUnit(int index) {
    const BuildTreeSlot* row = BuildRowOf(MainDCB());
    return row && index >= 0 && index < row->unitCount && index < BUILDTREE_UNITS ? row->unitList[index].def : nullptr;
}
}  // namespace

namespace {
// The build-tree page: a slot for each of the local faction's 13 rows and the
// cancel button. A slot shows its building's icon, on green when the local
// team holds every building it depends on.
constexpr int kTreeCancel = 14;
// Recognises the local faction's table by the building in its first slot, then takes row r from
// it. Null when no table matches or when r is out of range.
const BuildTreeSlot* LocalRow(int r) {
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        if (slots && slots[0].building && slots[0].building->mega_faction == c3_GetLocalFaction())
            return r >= 0 && r < BUILDTREE_SLOTS ? &slots[r] : nullptr;
    }
    return nullptr;
}
// The time of day in UTC. It starts again from 0 at midnight, which the pulse does not notice,
// because a day is a whole number of its one-second periods.
uint32_t DayMilliseconds(void) {
    timespec t = {};
    clock_gettime(CLOCK_REALTIME, &t);
    return (uint32_t)((t.tv_sec % 86400) * 1000 + t.tv_nsec / 1000000);
}
// A slot is a button that tells the page at the press and again while it is
// held (after 80 ticks, then every 10); the page starts the placement.
int64_t TreeSlotProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // Only the drawing differs from a plain button. Presses, repeats and states stay with the
    // toolkit's button procedure, and c3main_GetTreeSlotLook reads the state it keeps.
    if (message != RWM_DRAW) return rwin_ButtonWndProc(window, message, a, b);
    C3SlotLook look = c3main_GetTreeSlotLook(window->id - 1, DayMilliseconds());
    if (!look.shown) return 1;
    // Green means that the building can be placed now. The slot was enabled or disabled by
    // RefreshBuildTreePage.
    if (rwin_IsWindowEnabled(window)) DrawSlotGreen(window);
    DrawSlotPicture(window, look.offsetY, look.colour);
    if (look.outlined) rwin_DrawRectOutline(window, 0, 0, window->width - 1, window->height - 1, 0xFFF0F0F0);
    return 1;
}
RWin* TreeSlotWindow(int row);
void c3main_DrawBuildTreeTooltip(int32_t id, int64_t a, int64_t b);
// Creates the slots and the cancel button, then turns their commands into placements. The window
// ids are the row numbers plus 1.
int64_t BuildTreePageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_CREATE) {
        for (int r = 0; r < BUILDTREE_SLOTS; r++) {
            // Seven slots in the upper row and the rest in the lower: r = 8 is at x 24 + 36 = 60,
            // y 106. The cancel button at x 240 follows the last slot of the lower row, which is
            // at 204.
            RWin* slot = MakeChild(window, RWIN_KIND_BUTTON, r + 1, 24 + 36 * (r < 7 ? r : r - 7), r < 7 ? 33 : 106, 32,
                                   32, nullptr, nullptr, RWF_VISIBLE | RWF_KEEPSIZE | RWF_NOBACKGROUND);
            if (!slot) continue;
            // The window is created as a button and gets this procedure afterwards, so its
            // creation is handled by the toolkit. The procedure must keep passing on what it does
            // not draw.
            slot->proc = TreeSlotProc;
            slot->style |= RWIN_BS_NOTIFYONPRESS | RWIN_BS_AUTOREPEAT;
            slot->tooltipDrawer = c3main_DrawBuildTreeTooltip;
        }
        RWin* cancel = MakeChild(window, RWIN_KIND_BUTTON, kTreeCancel, 240, 106, 32, 32, "button_cancel.tga", nullptr,
                                 RWF_VISIBLE | 0x40000);
        if (cancel) cancel->tooltipDrawer = DrawButtonTooltip;
        return rwin_DefWindowProc(window, message, a, b);
    }
    if (message == RWM_COMMAND && a == kTreeCancel) {
        c3main_CancelBuildTree();
        return 1;
    }
    // Ids 1 to 13 are rows 0 to 12. The cancel button's 14 lies just above them and was dealt with
    // before.
    if (message == RWM_COMMAND && a >= 1 && a <= BUILDTREE_SLOTS) {
        c3main_PressBuildTreeSlot((int)a - 1);
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
// Sets which rows show, their pictures and whether they can be built. It runs at a panel refresh,
// so a building gained or lost shows up at the next one.
void RefreshBuildTreePage(RWin* page) {
    char file[RWIN_FILE_NAME_SIZE];
    for (int r = 0; r < BUILDTREE_SLOTS; r++) {
        RWin* slot = rwin_GetChildByID(page, r + 1);
        const BuildTreeSlot* row = LocalRow(r);
        if (!slot) continue;
        rwin_ShowWindow(slot, row && row->building ? RWIN_SHOW : RWIN_HIDE);
        if (!row || !row->building) continue;
        c3main_IconFileName(file, sizeof file, "Icon__%s_32.tga", row->building->iconname, "Icon__T_DEFAULT.tga");
        SetSlotIcon(slot, file, "Icon__T_DEFAULT.tga");
        const ObjDef* d = row->building;
        const int deps[4] = {d->dependency1, d->dependency2, d->dependency3, d->dependency4};
        // A dependency counts when its id is positive and has a definition. Other entries are
        // passed over, so an unused one does not block the building.
        int available = 1;
        for (int dep : deps)
            if (dep > 0 && objdef_GetObjDefByID(dep) && !LocalTeamOwns(dep)) available = 0;
        // The enabled flag is the single record of availability: the drawing, the look and
        // c3main_PressBuildTreeSlot go by it.
        rwin_EnableWindow(slot, available);
    }
}
}  // namespace

namespace {
// Null when the stats window is gone, its page is missing or the row is out of range, so callers
// need just this one test.
RWin* TreeSlotWindow(int row) {
    RWin* page = Live(panel.stats) ? rwin_GetChildByID(panel.stats, kStatsPageFirst + 4) : nullptr;
    return page && row >= 0 && row < BUILDTREE_SLOTS ? rwin_GetChildByID(page, row + 1) : nullptr;
}
// The toolkit's pulse: the alpha climbs from 128 to full over the first
// half of each second and falls back over the second.
uint32_t PulseAlpha(uint32_t ms) {
    // At 0 ms v is 0 and the alpha 128, at 250 ms v is 63 and the alpha 191, and at 750 ms v is
    // 191 and the alpha 384 - 191 = 193. The value 128 has a case of its own because 384 - 128
    // would be 256, one more than fits.
    int v = (int)((double)(ms % 1000) * 0.255);
    int alpha = v <= 127 ? 128 + v : v == 128 ? 255 : 384 - v;
    return (uint32_t)(alpha > 255 ? 255 : alpha);
}
}  // namespace

int c3main_PressBuildTreeSlot(int row) {
    RWin* slot = TreeSlotWindow(row);
    // A hidden or disabled slot stands for a row that cannot be built now.
    if (!slot || !(slot->flags & RWF_VISIBLE) || !rwin_IsWindowEnabled(slot)) return 0;
    // Counted once the slot has proved usable, before the placement itself is tried.
    panel.treePresses++;
    return c3_PlaceFromBuildTree(row);
}
int c3main_GetTreeSlotPressCount(void) { return panel.treePresses; }

// Works out how a slot is to be drawn, apart from the drawing, so the result depends just on the
// windows, the data and the time passed in. A look left at zero means that the slot is not shown.
C3SlotLook c3main_GetTreeSlotLook(int row, uint32_t ms) {
    C3SlotLook look = {};
    RWin* slot = TreeSlotWindow(row);
    const BuildTreeSlot* r = LocalRow(row);
    if (!slot || !(slot->flags & RWF_VISIBLE) || !r || !r->building) return look;
    look.shown = 1;
    int enabled = rwin_IsWindowEnabled(slot);
    // A slot that cannot be built is drawn with an alpha of 0x60, so it looks faded.
    uint32_t colour = enabled ? 0xFFFFFFFFu : 0x60FFFFFFu;
    // A flashing slot pulses until it is pressed (the button drops the style then).
    if (enabled && (slot->style & RWIN_BS_PULSEUNTILPRESSED)) colour = PulseAlpha(ms) << 24 | 0x00FFFFFFu;
    // The window's own alpha is applied last, so that a fading window takes its pulsing and dimmed
    // slots along.
    look.colour = rwin_ScaleColour(colour, slot->alpha);
    // A held button sits one pixel lower. A disabled one does not move.
    look.offsetY = enabled && slot->state == 1 ? 1 : 0;
    look.outlined = slot == rwin_GetHoverWindow();
    return look;
}

void c3main_CancelBuildTree(void) {
    c3_RequestInterfaceState(C3_STATE_NULL);
    c3_ResetInterfaceState();
    c3_SetSelectedDCB(nullptr);
    c3main_RefreshCommandPanel();
}

namespace {
// A unit's or a building's tooltip after its title: description, cost, the
// number the local team owns (a building's row counts its buildings) when
// not 0, and the buildings it still requires.
void AppendDefinitionLines(char* out, int size, const ObjDef* d, bool building) {
    char line[256];
    // Descriptions are filed under the definition's id plus 10000, so definition 383 has record
    // 10383. A record whose id is 0 counts as blank.
    if (const DescRecord* r = desc_GetByID(10000 + d->id); r && r->id) AppendLine(out, size, r->text1);
    FillNumber(line, sizeof line, text_GetTextOr(725, "Cost: %d"), d->cost);
    AppendLine(out, size, line);
    int slot = 0, row = c3_FindInBuildTree(d->id, &slot);
    // A building is counted by its row (-1) and a unit by its slot in the row. Row 0 gives no
    // count, and the line is left out when nothing is owned.
    if (int owned = row ? c3_GetBuildTreeCounter(row, building ? -1 : slot) : 0) {
        FillNumber(line, sizeof line, text_GetTextOr(123, "Owned: %d"), owned);
        AppendLine(out, size, line);
    }
    const int deps[4] = {d->dependency1, d->dependency2, d->dependency3, d->dependency4};
    // Collects the missing buildings as one list, such as "A, B". Dependencies that are owned or
    // have no definition do not appear.
    char missing[256] = "";
    for (int dep : deps) {
        const ObjDef* needed = dep > 0 ? objdef_GetObjDefByID(dep) : nullptr;
        if (!needed || LocalTeamOwns(dep)) continue;
        size_t used = strlen(missing);
        // The text cannot outgrow the buffer, so used stays below its size and the remaining room
        // is at least the closing zero. A long list is cut.
        snprintf(missing + used, sizeof missing - used, "%s%s", used ? ", " : "", needed->name);
    }
    if (missing[0]) {
        snprintf(line, sizeof line, "Requires: %s", missing);
        AppendLine(out, size, line);
    }
}
}  // namespace

void c3main_GetTrainTooltip(int index, char* out, int size) {
    // The buffer is written before anything is checked, so it must hold at least one character. An
    // empty result means there is no unit behind the button, and no tooltip is then drawn.
    out[0] = 0;
    const ObjDef* unit = TrainUnit(index);
    if (!unit) return;
    char line[256];
    c3panel_ColourText(line, sizeof line, kTitleColour, unit->name);
    AppendLine(out, size, line);
    AppendDefinitionLines(out, size, unit, false);
}

void c3main_GetUpgradeTooltip(int index, char* out, int size) {
    out[0] = 0;
    // The tooltip describes the same level that a press would research, since
    // c3main_PressUpgradeButton finds it in the same way.
    const Upgrade* u = RowUpgrade(BuildRowOf(MainDCB()), index);
    if (!u) return;
    char line[256];
    c3panel_ColourText(line, sizeof line, kTitleColour, u->name);
    AppendLine(out, size, line);
    if (u->textID) AppendLine(out, size, text_GetTextOr(u->textID, ""));
    FillNumber(line, sizeof line, text_GetTextOr(725, "Cost: %d"), u->researchCost);
    AppendLine(out, size, line);
}

void c3main_GetBuildTreeTooltip(int row, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    const BuildTreeSlot* r = LocalRow(row);
    if (!r || !r->building) return;
    const ObjDef* d = r->building;
    char line[256], name[128];
    // Only printable keys, 33 to 126, are shown after the name, as in "Name (K)". Other codes
    // would print nothing useful.
    if (r->hotkey > ' ' && r->hotkey < 127)
        snprintf(name, sizeof name, "%s (%c)", d->name, (char)r->hotkey);
    else
        snprintf(name, sizeof name, "%s", d->name);
    c3panel_ColourText(line, sizeof line, kTitleColour, name);
    AppendLine(out, size, line);
    AppendDefinitionLines(out, size, d, true);
}

namespace {
void c3main_DrawBuildTreeTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    char text[1024];
    c3main_GetBuildTreeTooltip(id - 1, text, sizeof text);
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}
void DrawTrainTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    char text[1024];
    c3main_GetTrainTooltip(id - C3MAIN_BTN_TRAIN1, text, sizeof text);
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}
void DrawUpgradeTooltip(int32_t id, int64_t a, int64_t b) {
    (void)a;
    char text[1024];
    c3main_GetUpgradeTooltip(id - C3MAIN_BTN_UPGRADE1, text, sizeof text);
    c3main_DrawTooltip(text, rwin_PointX(b), rwin_PointY(b), 1);
}
}  // namespace

// Whether the unit is offered at all. The price is left out on purpose of this test: too little
// plat has its own message and voice in c3main_PressTrainButton, and the button is not dimmed for
// it.
int c3main_IsTrainButtonEnabled(int index) {
    const DCB* d = MainDCB();
    const ObjDef* unit = TrainUnit(index);
    if (!unit || !dcbs_HasState(d) || UnderConstruction(d)) return 0;
    return dcb_CanTeamBuildUnit(c3_GetLocalTeam(), unit, dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING));
}

// Follows the same rules as the training button, with the upgrade's dependencies in place of the
// team's right to build. The price is not part of it here either.
int c3main_IsUpgradeButtonEnabled(int index) {
    const DCB* d = MainDCB();
    const Upgrade* u = RowUpgrade(BuildRowOf(d), index);
    if (!u || !dcbs_HasState(d) || UnderConstruction(d)) return 0;
    return c3_AreUpgradeDepsMet(u);
}

// Checks in order that the unit is offered and that the plat is enough, then gives the order. Each
// refusal says its own reason and sends nothing.
void c3main_PressTrainButton(int index) {
    if (!c3main_IsTrainButtonEnabled(index)) {
        const ObjDef* refused = TrainUnit(index);
        Refuse(kTextCantTrain, "Can't build that unit", refused ? refused->name : "");
        sound_PlayErrorSound();
        return;
    }
    // Not null here, because c3main_IsTrainButtonEnabled refuses when there is no unit.
    const ObjDef* unit = TrainUnit(index);
    // Exactly the price is enough.
    if (LocalPlat() < unit->cost) {
        RefuseForPlat();
        return;
    }
    c3_CommandTrain(OwnMain(), unit->id);
}

// Works like the training press. The upgrade is looked up again after the test and is there,
// because the test fails without one.
void c3main_PressUpgradeButton(int index) {
    if (!c3main_IsUpgradeButtonEnabled(index)) {
        Refuse(kTextCantResearch, "Can't research that upgrade");
        sound_PlayErrorSound();
        return;
    }
    const Upgrade* u = RowUpgrade(BuildRowOf(MainDCB()), index);
    if (LocalPlat() < u->researchCost) {
        RefuseForPlat();
        return;
    }
    c3_CommandUpgrade(OwnMain(), u->id);
}

namespace {
// A training or upgrade button: a press and its release on it give the
// order (a click from the keys comes with no point); the picture is drawn a
// pixel lower while held and dimmed while the button is not offered.
int64_t RowButtonProc(RWin* window, uint32_t message, int64_t a, int64_t b, int first, void (*press)(int),
                      int (*enabled)(int)) {
    // The window's userValue is the held mark: set by the press, cleared by the release, and read
    // for the drawing. The index comes from the window id, so the ids of a pair must follow each
    // other from first.
    int index = window->id - first;
    switch (message) {
    case RWM_LBUTTONDOWN: window->userValue = 1; return 1;
    case RWM_LBUTTONUP:
        // A hidden button stands for nothing the player can see.
        if (window->userValue && (window->flags & RWF_VISIBLE)) press(index);
        window->userValue = 0;
        return 1;
    // Leaving the button or losing the mouse forgets the press, so a release after coming back
    // gives no order.
    case RWM_MOUSELEAVE:
    case RWM_CAPTURELOST: window->userValue = 0; return rwin_DefWindowProc(window, message, a, b);
    case RWM_DRAW: {
        if (!window->bitmap) return 1;
        uint32_t colour = enabled(index) ? 0xFFFFFFFFu : 0x60FFFFFFu;
        // A button that is not offered does not sink. Its press still goes through at the release,
        // so that the refusal can be told.
        int lower = window->userValue && enabled(index) ? 1 : 0;
        rwin_DrawBitmap(window, 0, lower, window->width, window->height, window->bitmap,
                        rwin_ScaleColour(colour, window->alpha));
        return 1;
    }
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}
}  // namespace

int64_t c3main_TrainButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return RowButtonProc(window, message, a, b, C3MAIN_BTN_TRAIN1, c3main_PressTrainButton,
                         c3main_IsTrainButtonEnabled);
}

int64_t c3main_UpgradeButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return RowButtonProc(window, message, a, b, C3MAIN_BTN_UPGRADE1, c3main_PressUpgradeButton,
                         c3main_IsUpgradeButtonEnabled);
}

// The percentage for the building page's bar: the building's own construction while it lasts,
// otherwise the first entry of its queue. An idle building gives 0.
int c3main_GetBuildingProgress(const DCB* d) {
    if (!dcbs_HasState(d)) return 0;
    const DCBExtra* e = d->extra;
    int64_t done = 0, whole = 0;
    if (d->flags & DCBF_CONSTRUCTING) {
        done = e->constructionProgress;
        whole = dcb_GetBuildTimeFrames(d->def);
    } else if (e->buildQueueCount > 0) {
        const ObjDef* unit = e->buildQueueDefs[0];
        const Upgrade* upgrade = (const Upgrade*)e->buildQueueUpgrades[0];
        if (!unit && !upgrade) return 0;
        done = e->productionProgress;
        // The research time is multiplied by 50 to compare it with the progress, which build times
        // already match in frames. A research time of 20 makes 1000, so a progress of 250 is 25
        // percent.
        whole = unit ? dcb_GetBuildTimeFrames(unit) : (int64_t)upgrade->researchTime * 50;
    } else {
        return 0;
    }
    // A free harvester starts past any build time: the bar is full, never more.
    if (done <= 0) return 0;
    // A length of 0 or less counts as finished, which also keeps the division below from dividing
    // by zero.
    if (whole <= 0 || done >= whole) return 100;
    // The values are 64 bits wide, so the multiplication by 100 has room.
    return (int)(done * 100 / whole);
}

int c3main_GetQueueSlot(int index, char* file, int fileSize, const char** name) {
    // Callers that want just the name or the answer pass no buffer. This one takes its place so
    // that the code below need not ask.
    char scratch[RWIN_FILE_NAME_SIZE];
    if (!file || fileSize <= 0) {
        file = scratch;
        fileSize = (int)sizeof scratch;
    }
    file[0] = 0;
    if (name) *name = "";
    const DCB* d = MainDCB();
    // The index is tested against the array's size and against the number of entries in the queue.
    // The file and the name are already empty at this point, so a caller may use them after a 0.
    if (!dcbs_HasState(d) || index < 0 || index >= DCBS_BUILD_QUEUE || index >= d->extra->buildQueueCount) return 0;
    const ObjDef* unit = d->extra->buildQueueDefs[index];
    const Upgrade* upgrade = (const Upgrade*)d->extra->buildQueueUpgrades[index];
    if (unit) {
        c3main_IconFileName(file, fileSize, "Icon__%s_32.tga", unit->iconname, "Icon__T_DEFAULT.tga");
        if (name) *name = unit->name;
    } else if (upgrade) {
        c3main_IconFileName(file, fileSize, "TroopUpgrade__%s.tga", upgrade->iconName, "TroopUpgrade__DEFAULT.tga");
        if (name) *name = upgrade->name;
    } else {
        // An entry that has neither a unit nor an upgrade is treated as empty.
        return 0;
    }
    return 1;
}

// Replaces a selected object of another team with the selection's focus. Own objects and a
// selection without state are left as they are.
void c3main_ValidateSelectedDCB(void) {
    DCB* selected = c3_GetSelectedDCB();
    if (!dcbs_HasState(selected) || selected->extra->team == c3_GetLocalTeam()) return;
    DCB* focus = groupmgr_GetSelectionFocus();
    const ObjDef* def = focus ? focus->def : nullptr;
    // When the focus is a plat mine, worked or not, the foreign selection is kept.
    if (def && (def->id == OBJDEF_ID_PLAT_MINE || def->id == OBJDEF_ID_WORKED_PLAT_MINE)) return;
    // The focus may be null, which then clears the selected object.
    c3_SetSelectedDCB(focus);
}

void c3main_CancelQueueEntry(int index) {
    const DCB* d = MainDCB();
    // Only the lower end of the index is tested here. QueueSlotProc has made sure that the entry
    // exists before it calls.
    if (!dcbs_HasState(d) || index < 0) return;
    c3_CommandCancelBuildQueue(OwnMain(), index);
}

// ---------------------------------------------------------------- the group page

void c3main_GroupMemberPress(int index) {
    // Starts a possible reorder, but only from the normal cursor, so a press during targeting or
    // placement does not disturb that mode.
    if (c3_GetCursorMode() != 0) return;
    if (index < 0 || index >= groupmgr_GetSelectionCount()) return;
    panel.reorderSource = index;
    c3_SetCursorMode(C3_CURSOR_REORDER);
}

// Ends what c3main_GroupMemberPress began. A release on the same member is a click and sets the
// focus; one on another member moves the pressed member to that place.
void c3main_GroupMemberRelease(int index) {
    int count = groupmgr_GetSelectionCount();
    if (c3_GetCursorMode() == C3_CURSOR_REORDER) {
        // The mode ends before anything else is decided, so that each return below leaves the
        // normal cursor.
        c3_SetCursorMode(0);
        int from = panel.reorderSource;
        if (index == from) {
            DCB* member = groupmgr_GetSelectedMember(index);
            if (member) groupmgr_SetGroupFocus(GROUPMGR_SELECTION, member);
            // The focus has moved, so the pad is set up again for it without waiting for a full
            // refresh.
            if (Live(panel.pad)) c3main_ReformtButtonPad(panel.pad);
            return;
        }
        if (from < 0 || from >= count || index < 0) return;
        // Dropping on an empty button after the last member means the end of the group.
        if (index >= count) index = count - 1;
        uint32_t focus = 0, members[GROUPMGR_MEMBERS] = {};
        int n = groupmgr_GetGroupIDs(GROUPMGR_SELECTION, &focus, members);
        // The list of ids must have as many entries as the selection had members. If it does not,
        // the indices cannot be relied on and nothing is moved.
        if (n != count || from >= n) return;
        uint32_t moved = members[from];
        // The members between the two places shift by one to close the gap. With A B C D, moving 0
        // to 2 shifts B and C down and gives B C A D; moving 3 to 1 shifts B and C up and gives A
        // D B C.
        if (from < index)
            memmove(&members[from], &members[from + 1], sizeof members[0] * (size_t)(index - from));
        else
            memmove(&members[index + 1], &members[index], sizeof members[0] * (size_t)(from - index));
        members[index] = moved;
        // The group is written back with the same focus id, so a reorder does not change which
        // member has the focus.
        groupmgr_SetGroupByIDs(GROUPMGR_SELECTION, (uint32_t)n, focus, members);
        return;
    }
    // A release without a reorder under way still counts as a click when the cursor is normal.
    if (c3_GetCursorMode() == 0 && index >= 0 && index < count) {
        DCB* member = groupmgr_GetSelectedMember(index);
        if (member) groupmgr_SetGroupFocus(GROUPMGR_SELECTION, member);
        if (Live(panel.pad)) c3main_ReformtButtonPad(panel.pad);
    }
}

void c3main_GroupMemberDoubleClick(int index) {
    // The member is fetched before the selection is cleared, because the index refers to that
    // selection.
    DCB* member = index >= 0 && index < groupmgr_GetSelectionCount() ? groupmgr_GetSelectedMember(index) : nullptr;
    if (!dcbs_HasState(member)) return;
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(member);
    c3_SetSelectedDCB(member);
    // Positions are fixed point with 16 fractional bits: 98304 / 65536 is 1.5 cells.
    c3_CenterCameraOn(member, (float)member->x / 65536.0f, (float)member->y / 65536.0f);
    c3_UpdateInterfaceState();
}

// ---------------------------------------------------------------- tooltips

C3TooltipBox c3main_PlaceTooltip(int x, int y, int textWidth, int textHeight, int widthFromText, int screenWidth,
                                 int screenHeight) {
    // Places a tooltip box without drawing it. With the pointer at (100, 100), a text of 80 by 20
    // and room on all sides, the box is 90 by 30 at (127, 79) and its text starts at (132, 84).
    C3TooltipBox b = {};
    b.width = (widthFromText ? textWidth : kTooltipWrapWidth) + 10;
    b.height = textHeight + 10;
    b.x = x + 27;
    b.y = y - 21;
    int movedLeft = 0;
    // With a screen 800 wide and the pointer at x 760, the box would end at 787 + 90 = 877, so it
    // is moved to 710. It would then lie under the pointer, which the step below puts right.
    if (b.x + b.width > screenWidth) {
        b.x = screenWidth - b.width;
        movedLeft = 1;
    }
    // Too near the bottom edge, the box goes above the pointer.
    if (b.y + b.height > screenHeight) b.y = y - b.height;
    if (movedLeft) {
        // Beside the pointer there is no room: above it when it fits, else below.
        if (y - b.height >= 0)
            b.y = y - b.height;
        else
            b.y = y + 32;
    }
    // Last of all the top edge is kept on the screen, so a tall box shows its first lines.
    if (b.y < 0) b.y = 0;
    b.textX = b.x + 5;
    b.textY = b.y + 5;
    return b;
}

void c3main_DrawTooltip(const char* text, int x, int y, uint32_t flags) {
    if (!text || !text[0]) return;
    int sw = 0, sh = 0;
    rwin_GetScreenSize(&sw, &sh);
    // The text is measured with the same font and limits that rwin_DrawWrappedText gets below;
    // otherwise the box would not fit the lines drawn.
    const RWinWrapLayout* lay = rwin_WrapText(2, text, kTooltipWrapWidth, kTooltipWrapHeight);
    int tw = lay ? lay->widest : 0, th = lay ? lay->totalHeight : 0;
    C3TooltipBox b = c3main_PlaceTooltip(x, y, tw, th, flags & 1, sw, sh);
    // The box is recorded before the root window is looked for, so it can be read back even when
    // nothing could be drawn.
    panel.lastTooltip = b;
    panel.tooltipDrawn = 1;
    RWin* root = rwin_GetRootWindow();
    if (!root) return;
    primitive_DrawColorQuad2D((float)b.x, (float)b.y, (float)b.width, (float)b.height, 0xBF000000);
    rwin_DrawRectOutline(root, b.x, b.y, b.width, b.height, 0x80FFFF00);
    rwin_DrawWrappedText(root, 2, text, b.textX, b.textY, kTooltipWrapWidth, kTooltipWrapHeight, 0xFFFFFFFF, 0);
}

int c3main_GetLastTooltip(C3TooltipBox* box) {
    if (box) *box = panel.lastTooltip;
    // Reading the mark clears it, so the answer is whether a tooltip was drawn since the last
    // call. The box itself is kept.
    int drawn = panel.tooltipDrawn;
    panel.tooltipDrawn = 0;
    return drawn;
}

void c3main_GetButtonTooltip(int number, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    int id = ButtonTooltipText(number);
    if (id) FormatDescription(id, out, size);
}

int c3main_GetDisplayLevel(const DCB* d) {
    if (!dcbs_HasState(d)) return 0;
    int level = d->extra->level;
    // Knights show their level less 5 and Kests less 10: a raw level of 12 is shown as 7 or 2.
    // Buildings show the raw level.
    if (d->kind == OBJDEF_TYPE_OBJECT && d->def) {
        if (d->def->unit_type == C3_UNIT_TYPE_KNIGHT) level -= 5;
        if (d->def->unit_type == C3_UNIT_TYPE_KEST) level -= 10;
    }
    return level;
}

// Accepts a bare file name and refuses one that holds a path separator, a drive colon or two dots
// in a row. Null and empty names are refused too, which is how an object without an icon name
// comes to its fallback.
int c3main_IsPlainFileName(const char* name) {
    if (!name || !name[0]) return 0;
    if (strchr(name, '/') || strchr(name, '\\') || strchr(name, ':')) return 0;
    if (strstr(name, "..")) return 0;
    return 1;
}

void c3main_IconFileName(char* out, int size, const char* pattern, const char* name, const char* fallback) {
    if (!out || size <= 0) return;
    // The fallback is copied as it stands, without the pattern, so it must be a whole file name.
    if (!c3main_IsPlainFileName(name)) {
        str_SafeCopy(out, fallback ? fallback : "", size);
        return;
    }
    // The pattern is the program's own; only the name comes from data.
    const char* mark = strstr(pattern, "%s");
    if (!mark) {
        str_SafeCopy(out, pattern, size);
        return;
    }
    // "Icon__%s_32.tga" with the name "Axe" becomes "Icon__Axe_32.tga". The pieces before and
    // after the mark are printed as text, so the pattern itself is not used as a format.
    snprintf(out, (size_t)size, "%.*s%s%s", (int)(mark - pattern), pattern, name, mark + 2);
}

// ---------------------------------------------------------------- the window procedures

int64_t c3main_AllStatsWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (message == RWM_CREATE) {
        window->flags |= 0x000A0000;
        panel.stats = window;
        static const char* const bg[5] = {"Main_SingleUnit_BG.tga", "Main_SingleUnit_BG.tga", "Main_Building_BG.tga",
                                          "Main_Group_BG.tga", "Main_BuildTree_BG.tga"};
        // The order must match the page numbers in c3main_ReformStatsWindow: empty, unit,
        // building, group, build tree. The pictures above are in the same order.
        const RWinProc procs[5] = {PageProc, UnitPageProc, BuildingPageProc, GroupPageProc, BuildTreePageProc};
        // The pages lie on top of each other and start hidden. The Reform call below then shows
        // the one for the present state.
        for (int i = 0; i < 5; i++)
            MakeChild(window, RWIN_KIND_WINDOW, kStatsPageFirst + i, 0, 0, 295, 170, bg[i], procs[i],
                      RWF_MOUSETRANSPARENT);
        MakeCloseButton(window, 283, 3);
        c3main_ReformStatsWindow(window);
        return rwin_DefWindowProc(window, message, a, b);
    }
    // During a cinematic just the drawing goes on, so clicks and keys have no effect on the
    // window.
    if (c3_InCinematic() && message != RWM_DRAW) return 0;
    if (CommonMessage(C3_HUD_STATS, window, message, a, b, &r)) return r;
    // The value is kept for the window without changing its look; on the pad the same message
    // chooses a layout.
    if (message == RWM_USER) {
        window->userValue = (int32_t)a;
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t c3main_PortraitWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (message == RWM_CREATE) {
        window->flags |= 0x000A0000;
        panel.portrait = window;
        static const char* const bg[3] = {"Portrait_Unit_BG.tga", "Portrait_Unit_BG.tga", "Portrait_Building_BG.tga"};
        const RWinProc procs[3] = {PageProc, c3portrait_UnitPageProc, c3portrait_BuildingPageProc};
        for (int i = 0; i < 3; i++)
            MakeChild(window, RWIN_KIND_WINDOW, kPortraitPageFirst + i, 0, 0, 144, 170, bg[i], procs[i],
                      RWF_MOUSETRANSPARENT);
        MakeCloseButton(window, 132, 3);
        c3main_ReformPortraitWindow(window);
        return rwin_DefWindowProc(window, message, a, b);
    }
    // The portrait's own resources are given up first, and the message then goes on to the common
    // and default handling.
    if (message == RWM_DESTROY) c3portrait_Shutdown();
    if (CommonMessage(C3_HUD_PORTRAIT, window, message, a, b, &r)) return r;
    if (message == RWM_USER) {
        window->userValue = (int32_t)a;
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t c3main_ButtonPadWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (message == RWM_CREATE) {
        window->flags |= 0x000A0000;
        panel.pad = window;
        // The table still names the buttons of an earlier pad, so it is emptied before the new
        // ones are registered. The layout in the panel record is kept on purpose.
        panel.registeredCount = 0;
        MakeChild(window, RWIN_KIND_WINDOW, kPadBackground, 0, 0, 145, 170, kPadBitmaps[0][0], nullptr,
                  RWF_VISIBLE | RWF_MOUSETRANSPARENT);
        MakeChild(window, RWIN_KIND_WINDOW, kPadInner, 0, 0, 0, 0, nullptr, nullptr, RWF_MOUSETRANSPARENT);
        for (const PadButton& pb : kPadButtons) {
            C3PadRect rect = c3main_GetPadSlotRect(panel.layout, pb.slot);
            int ability = pb.number >= C3MAIN_BTN_ABILITY1 && pb.number < C3MAIN_BTN_ABILITY1 + C3PANEL_ABILITIES;
            int train = pb.number == C3MAIN_BTN_TRAIN1 || pb.number == C3MAIN_BTN_TRAIN1 + 1;
            int upgrade = pb.number == C3MAIN_BTN_UPGRADE1 || pb.number == C3MAIN_BTN_UPGRADE1 + 1;
            // Training, upgrade and ability buttons are plain windows with procedures of their
            // own, which act by themselves. The others are toolkit buttons that report to the pad
            // with RWM_COMMAND.
            int kind = train || upgrade || ability ? RWIN_KIND_WINDOW : RWIN_KIND_BUTTON;
            uint32_t flags = RWF_VISIBLE | (kind == RWIN_KIND_BUTTON ? 0x40000u : 0u);
            RWinDesc desc =
                rwin_ChildDesc(window, pb.number, flags, rect.x, rect.y, rect.width, rect.height, pb.bitmap);
            // The keys click these by their global ids (F1-F4).
            if (ability) {
                desc.proc = c3panel_AbilityButtonProc;
                desc.globalId = C3MAIN_GLOBAL_ABILITY1 + pb.number - C3MAIN_BTN_ABILITY1;
            } else if (train) {
                desc.proc = c3main_TrainButtonWndProc;
                desc.globalId = C3MAIN_GLOBAL_TRAIN[pb.number - C3MAIN_BTN_TRAIN1];
                desc.flags |= RWF_NOBACKGROUND;
                desc.tooltipDrawer = DrawTrainTooltip;
            } else if (upgrade) {
                desc.proc = c3main_UpgradeButtonWndProc;
                desc.globalId = C3MAIN_GLOBAL_UPGRADE[pb.number - C3MAIN_BTN_UPGRADE1];
                desc.flags |= RWF_NOBACKGROUND;
                desc.tooltipDrawer = DrawUpgradeTooltip;
            }
            RWin* button = rwin_CreateSized(kind, &desc, true);
            if (!button) continue;
            const char* caption = pb.caption;
            // The sell caption comes from the text table, which cannot be read when the static
            // button table is built.
            if (pb.number == C3MAIN_BTN_SELL) caption = text_GetTextOr(727, "Sell Structure");
            if (caption) str_SafeCopy(button->tooltip, caption, sizeof button->tooltip);
            // Buttons numbered up to the knight button get the drawn description. The training and
            // upgrade buttons had their own drawers set before they were created.
            if (pb.number <= C3MAIN_BTN_KNIGHT) button->tooltipDrawer = DrawButtonTooltip;
            Register(button, pb.slot);
        }
        // Runs once the buttons are registered, because it moves just those. It also gives the pad
        // its size and frame for a layout kept from an earlier mission.
        LayOutPad(window, panel.layout, 0);
        c3main_ReformtButtonPad(window);
        return rwin_DefWindowProc(window, message, a, b);
    }
    if (c3_InCinematic() && message != RWM_DRAW) return 0;
    // Called directly and not through CommonMessage, since the pad's close button is one of the
    // commands c3main_PressPadButton handles.
    if (c3_HandleHUDWindowMessage(C3_HUD_BUTTONPAD, window, message, a, b, &r)) return r;
    switch (message) {
    case RWM_COMMAND: c3main_PressPadButton((int)a); return 1;
    case RWM_USER:
        // Placing gives the layout and asks for no snap (b set).
        LayOutPad(window, (int)a, b == 0);
        return 1;
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}
