// The mission HUD's windows, modes and saved layout (see c3hud.h).
#include "game/ui/c3hud.h"
#include "game/ui/c3show.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/play/missionsetup.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3input.h"
#include "game/ui/c3main.h"
#include "game/ui/c3menu.h"
#include "game/ui/c3windows.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "shared/core/envswitch.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

// Builds and runs the mission HUD: the window tree, a slot for each HUD window holding its
// anchored layout, and the records that keep those layouts in the player profile or in a copy
// private to the mission. Data flows from record to slot to window when a layout is applied and
// placed, and back from window to slot to record when it is captured and saved. Offsets are
// measured against the band the menu bar leaves free, so the bar's slot must be current first.
// Windows must be created before layouts are placed, and c3_UpdateHUD needs a regular call to
// drive the fading.
constexpr int kFadeEvery = 10;  // ticks between fading steps
constexpr int kFadeStep = 40;
constexpr int kMenuButtonFirst = 3;  // the menu bar's buttons of slots 1-8 are 3-10
// The team stats line's labels; 268 is also the name the map checker gives
// the building kind, 233 the word of the plat gains.
constexpr int kTextTeamPlat = 233, kTextTeamBuildings = 268, kTextTeamUnits = 188, kTextPaused = 269;
constexpr int kBottomBarWidth = 1280, kBottomBarHeight = 1024;
constexpr int kBottomBarSide = 170;  // the mini-map's width and the chat's height in the bottom bar
constexpr uint32_t kSliderTextColour = 0xFF544022;

// The window pointers are only references: c3_ForgetHUDWindows drops them without destroying
// anything, and readers test them with Live before use. The slots hold the wanted layout, which
// may differ from what is on screen while the HUD is hidden or a window is being dragged.
struct HUDData {
    RWin* root;
    RWin* view;
    RWin* dimmer;
    RWin* layout;
    RWin* info;
    RWin* teamStats;
    RWin* pauseText;
    HUDWindowSlot slots[C3_HUD_SLOTS];
    // This is the working value that fading and the slider use. The slot's minAlpha is the one
    // that gets recorded, and it is refreshed from here when a layout is captured or a window is
    // toggled off.
    int windowMinAlpha[C3_HUD_SLOTS];  // what fading goes down to
    RWin* slider;
    // Set once a layout has been loaded into the slots. Until then a screen resize must not place
    // the windows, because the slots hold no layout chosen for them yet.
    int hudLayoutApplied;
    int cursorHidden;
    int ticks;
    // A mission that keeps its layout to itself (the tutorial, which shows
    // its windows step by step, and the credits, whose roll hides them all)
    // works on this copy: the player's own layout is not touched.
    int ownLayout;
    ProfileHUDLayout missionLayout[C3_HUD_SLOTS];
};
HUDData hud;

// The layout records the HUD reads and writes.
ProfileHUDLayout* Records(void) { return hud.ownLayout ? hud.missionLayout : playerprofile_GetCurrent()->hud; }
// Where the fading reads the pointer (client coordinates).
void (*readPointer)(int* x, int* y) = rwin_GetCursorPos;

// Slot 0 passes this test although it never has a window: c3_GetHUDSlotOfWindow returns 0 for "not
// a HUD window" and c3_GetHUDWindow refuses it. It still has a layout record, which the loops
// starting at 0 read and write.
int ValidSlot(int slot) { return slot >= 0 && slot < C3_HUD_SLOTS; }
int Live(const RWin* w) { return w && w->live; }
// The window's own flag: the HUD root is hidden between missions.
int Shown(const RWin* w) { return Live(w) && (w->flags & RWF_VISIBLE) != 0; }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The number of layouts a window has: the button pad three, the hero panel two.
int LayoutCount(int slot) {
    if (slot == C3_HUD_BUTTONPAD) return 3;
    if (slot == C3_HUD_HEROPANEL) return 2;
    return 1;
}

// Goes by the slot's visible flag and not by the window's own, so the free band stays the same
// while c3_HideHUDWindows has the bar off the screen.
int MenuBarHeight(void) {
    RWin* m = hud.slots[C3_HUD_MENUBAR].window;
    return Live(m) && hud.slots[C3_HUD_MENUBAR].visible ? m->height : 0;
}

void TraceRecord(int slot, const ProfileHUDLayout* r) {
    if (!envswitch_IsOn("ORU_TRACE_HUD", nullptr)) return;
    const int32_t* v = r->values;
    fprintf(stderr, "hud %d valid=%d right=%d x=%d bottom=%d y=%d w=%d h=%d visible=%d alpha=%d state=%d\n", slot,
            (int)r->saved, (int)v[0], (int)v[1], (int)v[2], (int)v[3], (int)v[4], (int)v[5], (int)v[6], (int)v[7],
            (int)v[8]);
}

// Copies the slot as it stands, so a caller that wants the window's present position recorded has
// to capture it first, as c3_SaveHUDLayout does.
void WriteRecord(int slot) {
    if (!ValidSlot(slot)) return;
    ProfileHUDLayout* r = &Records()[slot];
    c3_SlotToProfileRecord(r, slot);
    if (!hud.ownLayout) TraceRecord(slot, r);  // the trace follows what the profile keeps
}

// Window procedures of the plain windows of the tree.
int64_t FollowScreenProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_PARENTRESIZED && Live(window->parent))
        rwin_MoveWindow(window, 0, 0, window->parent->width, window->parent->height);
    return rwin_DefWindowProc(window, message, a, b);
}
int64_t MapWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // The view follows the screen; its children are the HUD windows, which
    // are placed again against the new size.
    if (message == RWM_PARENTRESIZED && Live(window->parent)) {
        // The view takes its new size before the HUD windows are placed, since right and bottom
        // anchors are worked out from the view's width and height. In modes other than 1 the
        // windows stay where they are, and entering mode 1 places them again.
        rwin_MoveWindow(window, 0, 0, window->parent->width, window->parent->height);
        int64_t r = rwin_DefWindowProc(window, message, a, b);
        if (hud.hudLayoutApplied && c3_GetHUDMode() == 1) c3_PlaceAllHUDWindows();
        return r;
    }
    // The rest is the mission view's input: presses, releases, the wheel,
    // the pointer's moves and the drawn frame's drag box.
    return c3_MapWndProc(window, (int)message, (uint32_t)a, (uint32_t)b);
}
// Unlike the view, this window follows the layout rectangle instead of its parent's full size, so
// the rectangle is asked for again at each resize.
int64_t LayoutWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_PARENTRESIZED) {
        RECT rect = {};
        rwin_GetLayoutRect(&rect);
        rwin_MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
    return rwin_DefWindowProc(window, message, a, b);
}
int64_t TeamStatsWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        rwin_DrawWindowBackground(window);
        const int textX[3] = {5, 105, 205}, numberX[3] = {90, 190, 290};
        for (int i = 0; i < 3; i++) {
            const char* label = "";
            char number[16];
            snprintf(number, sizeof number, "%d", c3_GetTeamStat(i, &label));
            rwin_DrawText(window, 2, label, textX[i], 5, 0xFFFFFFFF, 0);
            rwin_DrawText(window, 2, number, numberX[i], 5, 0xFFFFFFFF, 0);
        }
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
// The text is centred each time the window is shown, not once at creation, so it also comes out
// centred after the screen has changed size. A 310 wide window on a 1280 wide parent lands at x =
// 485.
int64_t PauseTextWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_SHOW && a == RWIN_SHOW && Live(window->parent))
        rwin_MoveWindow(window, (window->parent->width - window->width) / 2,
                        (window->parent->height - window->height) / 2, window->width, window->height);
    if (message == RWM_DRAW) {
        rwin_DrawWindowBackground(window);
        rwin_DrawText(window, 2, text_GetTextOr(kTextPaused, "Paused"), window->width / 2, window->height / 2,
                      0xFFFFFFFF, RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Common maker for the tree's windows. A null material leaves the description's material as
// rwin_ChildDesc set it. The result may be null, which callers have to check.
RWin* Make(RWin* parent, uint32_t flags, int x, int y, int w, int h, const char* bitmap, const char* material,
           RWinProc proc, uint32_t background = 0, int id = 0) {
    RWinDesc d = rwin_ChildDesc(parent, id, flags, x, y, w, h, bitmap);
    d.proc = proc;
    d.backgroundColour = background;
    if (material) str_SafeCopy(d.material, material, sizeof d.material);
    return rwin_CreateSized(RWIN_KIND_WINDOW, &d, false);
}

// Resets a slot to its built-in layout without moving the window; c3_PlaceHUDWindow does that
// later. Slots without a case of their own end up hidden at the top left with full opacity.
void ApplyDefaults(int slot, HUDWindowSlot& s) {
    s.visible = 0;
    s.x = s.y = 0;
    s.rightAnchored = s.bottomAnchored = 0;
    s.stateValue = 0;
    s.minAlpha = 255;
    switch (slot) {
    case C3_HUD_MINIMAP:
        s.visible = 1;
        s.rightAnchored = 1;
        break;
    case C3_HUD_HEROPANEL:
    case C3_HUD_MENUBAR: s.visible = 1; break;
    case C3_HUD_CHAT:
        s.x = 68;
        s.width = 500;
        s.height = 80;
        break;
    case C3_HUD_STATS:
        s.visible = 1;
        s.bottomAnchored = 1;
        s.x = 144;
        break;
    case C3_HUD_PORTRAIT:
        s.visible = 1;
        s.bottomAnchored = 1;
        break;
    case C3_HUD_BUTTONPAD:
        s.visible = 1;
        s.bottomAnchored = 1;
        s.x = 439;
        break;
    case C3_HUD_QUESTLOG: s.y = 180; break;
    case C3_HUD_ALLIANCE:
        s.x = 50;
        s.y = 200;
        break;
    default: break;
    }
    // The chat can have any size, so its default is given in numbers above. The other slots take
    // the size their window was made with, which is why the defaults are applied after the windows
    // exist; without a live window the slot's old size stays.
    if (slot != C3_HUD_CHAT && Live(s.window)) {
        s.width = s.window->width;
        s.height = s.window->height;
    }
}

// Sets the fading floor and the present alpha together. With the floor alone changed, the window
// would only drift to the new value over the next fading steps.
void SetWindowAlpha(int slot, int alpha) {
    HUDWindowSlot& s = hud.slots[slot];
    hud.windowMinAlpha[slot] = alpha;
    if (Live(s.window)) rwin_SendMessage(s.window, RWM_SETALPHA, alpha, 0);
}

// The menu bar's commands 3-10 name the HUD windows of slots 1-8; the chat
// line takes the keys when Alt+C opens the chat.
void ToggleFromMenuCommand(int command) {
    // Commands run two ahead of slots, so command 3 is slot 1 and command 10 is slot 8. Other
    // commands are ignored here.
    int slot = command - 2;
    if (slot < C3_HUD_MINIMAP || slot > C3_HUD_ALLIANCE) return;
    c3_ToggleHUDWindow(slot);
    if (slot == C3_HUD_CHAT) c3_FocusChatLine();
}

}  // namespace

// ---------------------------------------------------------------- records

void c3_RecordToWords(const ProfileHUDLayout* r, int32_t out[C3_REC_WORDS]) {
    out[C3_REC_VALID] = r->saved;
    for (int i = 0; i < PLAYERPROFILE_HUD_VALUES; i++) out[1 + i] = r->values[i];
    out[C3_REC_ZERO] = r->zero;
}
void c3_WordsToRecord(const int32_t in[C3_REC_WORDS], ProfileHUDLayout* r) {
    r->saved = in[C3_REC_VALID];
    for (int i = 0; i < PLAYERPROFILE_HUD_VALUES; i++) r->values[i] = in[1 + i];
    r->zero = in[C3_REC_ZERO];
}
// Bytes are written lowest first by shifting, so the stored form does not depend on the machine's
// byte order. A width of 500 becomes F4 01 00 00, and negative numbers survive through the
// unsigned cast.
void c3_EncodeHUDRecord(const ProfileHUDLayout* r, uint8_t out[C3_HUD_RECORD_SIZE]) {
    int32_t w[C3_REC_WORDS];
    c3_RecordToWords(r, w);
    for (int i = 0; i < C3_REC_WORDS; i++) {
        uint32_t u = (uint32_t)w[i];
        for (int k = 0; k < 4; k++) out[i * 4 + k] = (uint8_t)(u >> (8 * k));
    }
}
// Returns 0 and leaves the record untouched when the input is null or too short; extra bytes are
// ignored. The values themselves are not judged here, that is left to c3_IsHUDRecordSound when the
// layout is applied.
int c3_DecodeHUDRecord(const uint8_t* bytes, int length, ProfileHUDLayout* r) {
    if (!bytes || !r || length < C3_HUD_RECORD_SIZE) return 0;
    int32_t w[C3_REC_WORDS];
    for (int i = 0; i < C3_REC_WORDS; i++) {
        uint32_t u = 0;
        for (int k = 0; k < 4; k++) u |= (uint32_t)bytes[i * 4 + k] << (8 * k);
        w[i] = (int32_t)u;
    }
    c3_WordsToRecord(w, r);
    return 1;
}

// ---------------------------------------------------------------- the window tree

int c3_HUDWindowsExist(void) { return Live(hud.root) && Live(hud.view); }

// Returns 1 when the tree already exists, so it may be called again without making a second one.
// It returns 0 when there is no root window or when the root, view or layout window cannot be
// made; a HUD window that fails leaves just its own slot empty.
int c3_CreateHUDWindows(void) {
    RWin* top = rwin_GetRootWindow();
    if (!top) return 0;
    if (c3_HUDWindowsExist()) return 1;
    // F10 and the Alt letters toggle their windows until the menu bar,
    // made below, installs its own handler.
    c3_SetMenuBarCommandHandler(ToggleFromMenuCommand);
    // Wipes pointers and state left from an earlier tree before new windows are stored. This also
    // turns the mission's own layout off, so c3_KeepHUDLayoutInMission has to be called after the
    // windows are created.
    c3_ForgetHUDWindows();
    int w = top->width, h = top->height;
    hud.root = Make(top, 0, 0, 0, w, h, nullptr, nullptr, FollowScreenProc);
    hud.view = Make(hud.root, 0x89, 0, 0, w, h, nullptr, nullptr, MapWndProc);
    hud.dimmer = Make(hud.root, 0, 0, 0, w, h, nullptr, nullptr, FollowScreenProc, 0x80000000);
    RECT rect = {};
    rwin_GetLayoutRect(&rect);
    int lw = rect.right - rect.left, lh = rect.bottom - rect.top;
    // An empty layout rectangle would give the menu bar and the info window a parent without area,
    // so the whole screen is used instead.
    if (lw <= 0 || lh <= 0) {
        lw = w;
        lh = h;
    }
    hud.layout = Make(hud.root, 0x41, rect.left, rect.top, lw, lh, nullptr, nullptr, LayoutWndProc);
    if (!hud.root || !hud.view || !hud.layout) return 0;
    struct Made {
        int slot;
        RWin* parent;
        uint32_t flags;
        int x, y, width, height;
        const char* bitmap;
        const char* material;
        uint32_t background;
        RWinProc proc;
    };
    // The positions here are provisional, since c3_PlaceHUDWindow moves each window by its slot.
    // The sizes matter as a fallback for windows that come out of creation without one.
    const Made table[] = {
        {C3_HUD_PORTRAIT, hud.view, 0x200100, 0, 0, 144, 170, "Portrait_Frame.tga", "PortraitWnd", 0,
         c3main_PortraitWndProc},
        {C3_HUD_STATS, hud.view, 0x200100, 0, 0, 295, 170, "Main_SingleUnit_Frame.tga", "AllStatsWnd", 0,
         c3main_AllStatsWndProc},
        {C3_HUD_BUTTONPAD, hud.view, 0x200100, 450, 435, 145, 170, "Button_Default_FRAME.tga", "ButtonPadWnd", 0,
         c3main_ButtonPadWndProc},
        {C3_HUD_MINIMAP, hud.view, 0x200100, 0, 0, 170, 170, "DynamicMap_FRAME.tga", "AutoMapWnd", 0,
         c3_MiniMapWndProc},
        {C3_HUD_CHAT, hud.view, 0x200300, 68, 0, 500, 80, "parchment_tile.tga", "ChatWnd", 0, c3_ChatWndProc},
        {C3_HUD_HEROPANEL, hud.view, 0x200100, 0, 0, 68, 169, "Kest-Knight_Vertical3_Frame.tga", "KestKightWnd", 0,
         c3_HeroPanelWndProc},
        {C3_HUD_QUESTLOG, hud.view, 0x200502, 200, 100, 300, 200, "parchment_tile.tga", "QuestLogWnd", 0,
         c3_QuestLogWndProc},
        {C3_HUD_ALLIANCE, hud.view, 0x200502, 0, 0, 350, 470, "Icon_Check.tga", "AllianceWnd", 0x80000000,
         c3_AllianceWndProc},
        {C3_HUD_MENUBAR, hud.layout, 0x100, 0, 0, 640, C3_MENU_BAR_HEIGHT, nullptr, "MenuBar", 0, c3_MenuBarWndProc},
    };
    for (const Made& m : table) {
        RWin* made = Make(m.parent, m.flags, m.x, m.y, m.width, m.height, m.bitmap, m.material, m.proc, m.background);
        hud.slots[m.slot].window = made;
        hud.windowMinAlpha[m.slot] = 255;
        if (!made) continue;
        if (m.slot == C3_HUD_CHAT) made->font = 5;
        // The alliance window draws its own contents over a plain backdrop.
        if (m.slot == C3_HUD_ALLIANCE) rwin_SetBitmap(made, "", 0, 0);
        // A window can come back with no size, and the defaults applied below copy the window's
        // size into its slot. A size of zero recorded from there would be refused as unsound on
        // the next load.
        if (made->width <= 0 || made->height <= 0) {
            made->width = m.width;
            made->height = m.height;
        }
        made->flags |= RWF_DRAGGABLE | RWF_DRAGLINKED;
    }
    hud.info = Make(hud.layout, 0x141, 0, 0, 400, 400, nullptr, "Info", c3_InfoWndProc);
    hud.teamStats = Make(hud.view, 0x100, 0, 0, 310, 25, nullptr, nullptr, TeamStatsWndProc, 0x7F000000);
    hud.pauseText = Make(hud.layout, 0, 0, 0, 310, 100, nullptr, nullptr, PauseTextWndProc, 0x7F000000);
    for (int i = 1; i < C3_HUD_SLOTS; i++) ApplyDefaults(i, hud.slots[i]);
    return 1;
}

// Clears references only and destroys no window, so it fits the moment when the tree is gone or
// about to be replaced. The applied flag is carried over the wipe, and the fading floors go back
// to 255 because a zeroed floor would let windows fade out completely.
void c3_ForgetHUDWindows(void) {
    c3_ForgetMenus();
    int applied = hud.hudLayoutApplied;
    hud = {};
    hud.hudLayoutApplied = applied;
    for (int& a : hud.windowMinAlpha) a = 255;
}

RWin* c3_GetRootWindow(void) { return Live(hud.root) ? hud.root : nullptr; }
RWin* c3_GetViewWindow(void) { return Live(hud.view) ? hud.view : nullptr; }
RWin* c3_GetLayoutWindow(void) { return Live(hud.layout) ? hud.layout : nullptr; }
RWin* c3_GetInfoWindow(void) { return Live(hud.info) ? hud.info : nullptr; }
RWin* c3_GetDimmerWindow(void) { return Live(hud.dimmer) ? hud.dimmer : nullptr; }
RWin* c3_GetHUDWindow(int slot) {
    return slot > 0 && slot < C3_HUD_SLOTS && Live(hud.slots[slot].window) ? hud.slots[slot].window : nullptr;
}
// Returns 0 for null and for windows that are not in a slot. Callers use that 0 as "no HUD
// window", which works because slot 0 never owns one.
int c3_GetHUDSlotOfWindow(const RWin* window) {
    for (int i = 1; i < C3_HUD_SLOTS && window; i++)
        if (hud.slots[i].window == window) return i;
    return 0;
}
HUDWindowSlot* c3_GetHUDSlot(int slot) { return ValidSlot(slot) ? &hud.slots[slot] : nullptr; }

int c3_GetViewWidth(void) { return Live(hud.view) ? hud.view->width : 0; }
int c3_GetViewHeight(void) { return Live(hud.view) ? hud.view->height : 0; }

// Gives the vertical range of the view that the menu bar leaves free. In a view 1024 high with a
// bar 20 high, the band is 20 to 1024 with the bar at the top and 0 to 1004 with it at the bottom;
// a hidden bar leaves the full height.
void c3_GetHUDBand(int* top, int* bottom) {
    int mh = MenuBarHeight();
    int atBottom = hud.slots[C3_HUD_MENUBAR].bottomAnchored;
    if (top) *top = atBottom ? 0 : mh;
    if (bottom) *bottom = c3_GetViewHeight() - (atBottom ? mh : 0);
}

// ---------------------------------------------------------------- modes

void c3_ApplyHUDMode(int oldMode, int mode) {
    if (oldMode == mode) return;
    switch (mode) {
    case 0:
    case 2:
    case 3:
        // Only the player's own layout is kept: leaving a cinematic's or a
        // hidden HUD would record every window as hidden.
        if (oldMode == 1 && c3_HUDWindowsExist()) c3_SaveHUDLayout();
        c3_HideHUDWindows();
        if (mode == 2) {
            c3_ResetCursorMode();
            c3_SetCursorHidden(0);
        } else if (mode == 3) {
            c3_SetCursorHidden(1);
        }
        break;
    case 1:
        // Every slot is loaded before any window is placed, because each position depends on the
        // menu bar's visible and anchor flags. Placing inside this loop would measure some windows
        // against the bar's old state.
        for (int i = 0; i < C3_HUD_SLOTS; i++) c3_ApplyHUDWindowLayout(i, &Records()[i]);
        hud.hudLayoutApplied = 1;
        c3_PlaceAllHUDWindows();
        c3_SetCursorHidden(1);
        break;
    case 4:
        c3_ResetCursorMode();
        c3_SetCursorHidden(0);
        break;
    default: break;
    }
}

// Refuses input in modes 2 and 4, the two modes in which c3_ApplyHUDMode hides the pointer.
int c3_AcceptsMapInput(void) {
    int mode = c3_GetHUDMode();
    return mode != 2 && mode != 4;
}

// The argument means "show": 0 hides the pointer and anything else brings it back. The window
// system is called only when the state changes, and when its data does not exist just the flag is
// updated.
void c3_SetCursorHidden(int show) {
    if (!show) {
        if (hud.cursorHidden) return;
        if (rwin_GetData()) rwin_ShowMouseCursor(0);
        hud.cursorHidden = 1;
    } else if (hud.cursorHidden) {
        if (rwin_GetData()) rwin_ShowMouseCursor(1);
        hud.cursorHidden = 0;
    }
}
int c3_IsCursorHidden(void) { return hud.cursorHidden; }

// ---------------------------------------------------------------- placing

void c3_GetHUDWindowSize(int slot, int stateValue, int* width, int* height) {
    int w = 0, h = 0;
    if (slot == C3_HUD_CHAT) {
        w = hud.slots[slot].width;
        h = hud.slots[slot].height;
    } else if (slot == C3_HUD_BUTTONPAD) {
        static const int sizes[3][2] = {{145, 170}, {451, 68}, {68, 451}};
        int s = Clamp(stateValue, 0, 2);
        w = sizes[s][0];
        h = sizes[s][1];
    } else if (slot == C3_HUD_HEROPANEL) {
        w = stateValue == 1 ? 136 : 68;
        h = stateValue == 1 ? 84 : 169;
    } else if (RWin* win = c3_GetHUDWindow(slot)) {
        w = win->width;
        h = win->height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

// Turns the slot's anchored offsets into a position on the view and is the inverse of
// c3_CaptureHUDWindowLayout. A right-anchored window 170 wide with offset 10 on a 1024 wide view
// goes to x = 1024 - 10 - 170 = 844. Vertical offsets count from the edges of the free band, not
// of the view.
void c3_PlaceHUDWindow(int slot) {
    RWin* win = c3_GetHUDWindow(slot);
    if (!win) return;
    HUDWindowSlot& s = hud.slots[slot];
    int vw = c3_GetViewWidth(), vh = c3_GetViewHeight();
    // The menu bar defines the band, so it cannot be placed inside it; it sits flush with the top
    // or the bottom of the view and its offsets are ignored.
    if (slot == C3_HUD_MENUBAR) {
        int y = s.bottomAnchored ? vh - win->height : 0;
        rwin_MoveWindow(win, 0, y, win->width, win->height);
        rwin_ShowWindow(win, s.visible ? RWIN_SHOW : RWIN_HIDE);
        return;
    }
    int top = 0, bottom = 0;
    c3_GetHUDBand(&top, &bottom);
    int w = 0, h = 0;
    c3_GetHUDWindowSize(slot, s.stateValue, &w, &h);
    int x = s.rightAnchored ? vw - s.x - w : s.x;
    int y = s.bottomAnchored ? bottom - s.y - h : top + s.y;
    rwin_MoveWindow(win, x, y, w, h);
    rwin_ShowWindow(win, s.visible ? RWIN_SHOW : RWIN_HIDE);
    // The layout number is stored in the window, where capturing reads it back, and also sent as a
    // message so that the window's procedure can react to the change.
    win->userValue = s.stateValue;
    rwin_SendMessage(win, RWM_USER, s.stateValue, 1);
    RWin* menu = c3_GetHUDWindow(C3_HUD_MENUBAR);
    // Keeps the menu bar's button pressed while its window is visible, so slot 1 drives button 3
    // and slot 8 button 10. Doing it here covers each way a window is shown or hidden through its
    // slot.
    if (menu && slot >= 1 && slot <= 8)
        if (RWin* button = rwin_GetChildByID(menu, kMenuButtonFirst + slot - 1)) {
            if (s.visible)
                button->flags |= RWF_PRESSED;
            else
                button->flags &= ~RWF_PRESSED;
        }
}

void c3_PlaceAllHUDWindows(void) {
    c3_PlaceHUDWindow(C3_HUD_MENUBAR);
    for (int i = 0; i < C3_HUD_SLOTS; i++) c3_PlaceHUDWindow(i);
}

// Reads the window's present place, size, layout and visibility back into its slot. It must run
// while the HUD is on screen: a window hidden with the rest of the HUD would be captured as one
// the player had closed.
void c3_CaptureHUDWindowLayout(int slot) {
    RWin* win = c3_GetHUDWindow(slot);
    if (!win) return;
    HUDWindowSlot& s = hud.slots[slot];
    if (slot == C3_HUD_MENUBAR) {
        s.visible = 1;
        // After placing or snapping the bar rests either at y = 0 or at the bottom, so any y above
        // 0 means the bottom.
        s.bottomAnchored = win->y >= 1;
        s.rightAnchored = 0;
        s.x = s.y = 0;
        s.width = win->width;
        s.height = win->height;
        return;
    }
    int vw = c3_GetViewWidth();
    int top = 0, bottom = 0;
    c3_GetHUDBand(&top, &bottom);
    s.stateValue = win->userValue;
    s.minAlpha = Clamp(hud.windowMinAlpha[slot], C3_HUD_MIN_ALPHA, 255);
    s.width = win->width;
    s.height = win->height;
    s.visible = Shown(win);
    int gap = vw - win->x - win->width;
    // Chooses the side to anchor to, leaning to the right. On a 1024 wide view a window 170 wide
    // at x = 300 has a gap of 554, and 300 < 384 anchors it left; at x = 400 the gap is 454, 400 <
    // 284 fails, and it is kept as 454 from the right. The vertical choice below works alike.
    if (win->x < gap - win->width) {
        s.rightAnchored = 0;
        s.x = win->x;
    } else {
        s.rightAnchored = 1;
        s.x = gap;
    }
    int fromTop = win->y - top, fromBottom = bottom - win->y - win->height;
    if (fromTop < fromBottom - win->height) {
        s.bottomAnchored = 0;
        s.y = fromTop;
    } else {
        s.bottomAnchored = 1;
        s.y = fromBottom;
    }
}

// ---------------------------------------------------------------- snapping

void c3_SnapHUDWindow(int slot) {
    RWin* win = c3_GetHUDWindow(slot);
    if (!win) return;
    int vw = c3_GetViewWidth(), vh = c3_GetViewHeight();
    if (slot == C3_HUD_MENUBAR) {
        int y = win->y > vh / 2 ? vh - win->height : 0;
        rwin_MoveWindow(win, 0, y, win->width, win->height);
        c3_CaptureHUDWindowLayout(slot);
        return;
    }
    int top = 0, bottom = 0;
    c3_GetHUDBand(&top, &bottom);
    // A visible menu bar gets a small margin, so windows snap to a line slightly away from it and
    // not to the bar itself.
    if (hud.slots[C3_HUD_MENUBAR].visible && MenuBarHeight() > 0) {
        if (hud.slots[C3_HUD_MENUBAR].bottomAnchored)
            bottom -= C3_HUD_MENU_MARGIN;
        else
            top += C3_HUD_MENU_MARGIN;
    }
    const int d = C3_HUD_SNAP;
    // The position is worked out in locals that change during the loop, so each neighbour is
    // compared with the place the earlier ones have already pulled the window to. The window
    // itself moves at most once, at the end.
    int x = win->x, y = win->y, w = win->width, h = win->height;
    for (int i = 1; i < C3_HUD_SLOTS; i++) {
        RWin* o = c3_GetHUDWindow(i);
        if (i == slot || i == C3_HUD_MENUBAR || !Shown(o)) continue;
        // Only windows near each other (both grown by the snapping distance) meet.
        if (x - d >= o->x + o->width + d || o->x - d >= x + w + d || y - d >= o->y + o->height + d ||
            o->y - d >= y + h + d)
            continue;
        int oRight = o->x + o->width, oBottom = o->y + o->height;
        if (std::abs(x - oRight) <= d) x = oRight;
        if (std::abs(x + w - o->x) <= d) x = o->x - w;
        if (std::abs(y - oBottom) <= d) y = oBottom;
        if (std::abs(y + h - o->y) <= d) y = o->y - h;
    }
    // Unlike the other edges this test has no lower limit, so a window dragged past the left edge
    // is brought back to x = 0 however far out it is.
    if (x <= d) x = 0;
    if (std::abs(y - top) <= d) y = top;
    if (std::abs(vw - (x + w)) <= d) x = vw - w;
    if (std::abs(bottom - (y + h)) <= d) y = bottom - h;
    if (x != win->x || y != win->y) {
        rwin_MoveWindow(win, x, y, w, h);
        c3_CaptureHUDWindowLayout(slot);
    }
}

void c3_SnapAllHUDWindows(void) {
    for (int i = 1; i < C3_HUD_SLOTS; i++) c3_SnapHUDWindow(i);
}

// ---------------------------------------------------------------- toggling and anchors

void c3_ToggleHUDWindow(int slot) {
    RWin* win = c3_GetHUDWindow(slot);
    if (!win) return;
    HUDWindowSlot& s = hud.slots[slot];
    const MissionSetup* setup = missionsetup_Get();
    // The alliance window is for multiplayer missions: elsewhere it is made
    // visible here only so that the toggle below hides it.
    if (slot == C3_HUD_ALLIANCE && (!setup || setup->missiontype != C3_MISSION_TYPE_MULTIPLAYER)) {
        s.visible = 1;
        c3_PlaceHUDWindow(slot);
    }
    if (!s.visible) {
        s.visible = 1;
        c3_PlaceHUDWindow(slot);
        c3_SnapHUDWindow(slot);
    } else {
        // The transparency set with the slider lives in windowMinAlpha, so it is copied into the
        // slot before the window goes away. The slider has to close too, or it would stay on
        // screen beside a window that is no longer there.
        s.minAlpha = Clamp(hud.windowMinAlpha[slot], C3_HUD_MIN_ALPHA, 255);
        if (Live(hud.slider) && hud.slider->linkedWindow == win) c3_CloseAlphaSlider();
        s.visible = 0;
        c3_PlaceHUDWindow(slot);
    }
}

// Sets a window's visibility and records it at once. Any lift for the letterbox bar comes after
// the record is written and moves only the window, so the saved layout keeps the normal position.
void c3_SetHUDWindowAnchor(int slot, int visible) {
    if (slot < 0 || slot > 8) return;
    hud.slots[slot].visible = visible != 0;
    c3_PlaceHUDWindow(slot);
    WriteRecord(slot);
    RWin* win = c3_GetHUDWindow(slot);
    // During a cinematic the lowest tenth of the view holds the letterbox bar.
    int vh = c3_GetViewHeight();
    // On a view 1000 high the bar covers the lowest 100, so a window at y = 830 and 170 high ends
    // at 1000, past 900, and moves up to y = 730.
    if (win && c3_InCinematic() && win->y + win->height > vh - vh / 10)
        rwin_MoveWindow(win, win->x, win->y - vh / 10, win->width, win->height);
}

// Places a window that need not belong to a slot. Offsets count from the edges of the whole view
// here, not from the band beside the menu bar, which matches c3_ComputeAnchor.
void c3_PlaceByAnchor(RWin* window, const C3Anchor* a) {
    if (!Live(window) || !a) return;
    int vw = c3_GetViewWidth(), vh = c3_GetViewHeight();
    int x = a->right ? vw - a->x - window->width : a->x;
    int y = a->bottom ? vh - a->y - window->height : a->y;
    rwin_MoveWindow(window, x, y, window->width, window->height);
    rwin_ShowWindow(window, a->visible ? RWIN_SHOW : RWIN_HIDE);
}

// Anchors to whichever side is nearer, with ties going to the left and the top. Negative offsets
// become 0, so a window hanging over an edge is placed flush with it next time. A null or dead
// window yields a cleared anchor, which is hidden at the top left.
void c3_ComputeAnchor(const RWin* window, C3Anchor* a) {
    if (!a) return;
    *a = {};
    if (!Live(window)) return;
    int vw = c3_GetViewWidth(), vh = c3_GetViewHeight();
    int right = vw - window->x - window->width, bottom = vh - window->y - window->height;
    a->right = right < window->x;
    a->x = a->right ? right : window->x;
    a->bottom = bottom < window->y;
    a->y = a->bottom ? bottom : window->y;
    if (a->x < 0) a->x = 0;
    if (a->y < 0) a->y = 0;
    a->visible = Shown(window);
}

// ---------------------------------------------------------------- layout records

int c3_IsHUDRecordSound(int slot, const ProfileHUDLayout* r) {
    if (!ValidSlot(slot) || !r || r->saved != 1) return 0;
    const int32_t* v = r->values;
    int right = v[0], x = v[1], bottom = v[2], y = v[3], width = v[4], height = v[5];
    int minAlpha = v[7], state = v[8];
    if (width <= 0 || height <= 0) return 0;
    if (minAlpha < C3_HUD_MIN_ALPHA || minAlpha > 255) return 0;
    if (state < 0 || state >= LayoutCount(slot)) return 0;
    // Placing ignores the menu bar's offsets, so there is no position to test.
    if (slot == C3_HUD_MENUBAR) return 1;
    // The window where placing would put it must lie on the view.
    int vw = c3_GetViewWidth(), vh = c3_GetViewHeight();
    // Without a view there is nothing to measure against, so the record passes on its values
    // alone.
    if (vw <= 0 || vh <= 0) return 1;
    int w = width, h = height;
    // These two windows are placed with the size their layout number gives, so that size is tested
    // and not the recorded width and height.
    if (slot == C3_HUD_BUTTONPAD || slot == C3_HUD_HEROPANEL) {
        HUDWindowSlot keep = hud.slots[slot];
        c3_GetHUDWindowSize(slot, state, &w, &h);
        hud.slots[slot] = keep;
    }
    // One test serves both anchors, because an offset plus the size must fit in the view whichever
    // edge it counts from. With x = 900 and width 170 on a 1024 wide view the sum is 1070, and a
    // right anchor would give x = -46. The sum is taken in 64 bits because a damaged record could
    // overflow an int.
    if (x < 0 || y < 0 || (long long)x + w > vw || (long long)y + h > vh) return 0;
    (void)right;
    (void)bottom;
    return 1;
}

// Loads a record into the slot, or the built-in defaults when the record is not sound.
// Transparency takes effect at once, but position and visibility wait for c3_PlaceHUDWindow.
void c3_ApplyHUDWindowLayout(int slot, const ProfileHUDLayout* r) {
    if (!ValidSlot(slot)) return;
    HUDWindowSlot& s = hud.slots[slot];
    if (c3_IsHUDRecordSound(slot, r)) {
        const int32_t* v = r->values;
        s.rightAnchored = v[0] != 0;
        s.x = v[1];
        s.bottomAnchored = v[2] != 0;
        s.y = v[3];
        s.width = v[4];
        s.height = v[5];
        s.visible = v[6] != 0;
        s.minAlpha = v[7];
        s.stateValue = v[8];
        SetWindowAlpha(slot, s.minAlpha);
        return;
    }
    ApplyDefaults(slot, s);
    SetWindowAlpha(slot, 255);
}

// The order of these values is the record's stored layout. c3_ApplyHUDWindowLayout,
// c3_IsHUDRecordSound and TraceRecord read them by the same index, so a change here has to be made
// in all of them.
void c3_SlotToProfileRecord(ProfileHUDLayout* r, int slot) {
    if (!r || !ValidSlot(slot)) return;
    const HUDWindowSlot& s = hud.slots[slot];
    r->saved = 1;
    r->values[0] = s.rightAnchored;
    r->values[1] = s.x;
    r->values[2] = s.bottomAnchored;
    r->values[3] = s.y;
    r->values[4] = s.width;
    r->values[5] = s.height;
    r->values[6] = s.visible;
    r->values[7] = s.minAlpha;
    r->values[8] = s.stateValue;
    r->zero = 0;
}

void c3_SaveHUDLayout(void) {
    // Capturing the menu bar can change its anchor and so the free band. It goes first so that the
    // offsets of the other windows are measured against the band that will be in force when they
    // are placed again.
    c3_CaptureHUDWindowLayout(C3_HUD_MENUBAR);
    for (int i = 0; i < C3_HUD_SLOTS; i++) {
        c3_CaptureHUDWindowLayout(i);
        WriteRecord(i);
    }
}

// Brings the records into the slots without moving windows, so c3_PlaceAllHUDWindows should
// follow. A reset clears the saved flags first, which makes the soundness test fail and the
// defaults apply.
void c3_LoadHUDLayout(int reset) {
    ProfileHUDLayout* records = Records();
    for (int i = 0; i < C3_HUD_SLOTS; i++) {
        if (reset) records[i].saved = 0;
        c3_ApplyHUDWindowLayout(i, &records[i]);
    }
}

void c3_KeepHUDLayoutInMission(int own) {
    // The copy is taken only when the mission's own layout is switched on. A second call with it
    // already on keeps the changes made so far instead of overwriting them from the profile.
    if (own && !hud.ownLayout) memcpy(hud.missionLayout, playerprofile_GetCurrent()->hud, sizeof hud.missionLayout);
    hud.ownLayout = own != 0;
}

// Fills the slots with the starting layout. A view of at least 1280 by 1024 gets the windows lined
// up along the bottom, while a smaller one uses the records or the plain defaults. With force,
// saved layouts are replaced; the windows still have to be placed afterwards.
void c3_ApplyDefaultHUDLayout(int force) {
    ProfileHUDLayout* records = Records();
    int vw = c3_GetViewWidth(), vh = c3_GetViewHeight();
    if (vw >= kBottomBarWidth && vh >= kBottomBarHeight && c3_HUDWindowsExist()) {
        HUDWindowSlot& menu = hud.slots[C3_HUD_MENUBAR];
        menu.visible = 1;
        menu.bottomAnchored = 0;
        menu.rightAnchored = 0;
        menu.x = menu.y = 0;
        menu.minAlpha = 255;
        int mh = Live(menu.window) ? menu.window->height : 0;
        auto bottomBar = [&](int slot, int x, int w, int h) {
            HUDWindowSlot& s = hud.slots[slot];
            s.visible = 1;
            s.rightAnchored = s.bottomAnchored = 0;
            s.minAlpha = 255;
            s.x = x;
            s.width = w;
            s.height = h;
            // The bar's windows are anchored to the top, where placing adds the menu bar's height
            // back. Taking it off here makes the lower edge meet the bottom of the view: mh + (vh
            // - h - mh) + h = vh.
            s.y = vh - h - mh;
        };
        int w = 0, h = 0;
        c3_GetHUDWindowSize(C3_HUD_PORTRAIT, 0, &w, &h);
        bottomBar(C3_HUD_PORTRAIT, 0, w, h);
        int x = w;
        c3_GetHUDWindowSize(C3_HUD_STATS, 0, &w, &h);
        bottomBar(C3_HUD_STATS, x, w, h);
        x += w;
        hud.slots[C3_HUD_BUTTONPAD].stateValue = 0;
        c3_GetHUDWindowSize(C3_HUD_BUTTONPAD, 0, &w, &h);
        bottomBar(C3_HUD_BUTTONPAD, x, w, h);
        x += w;
        // The chat's own height is the one it is placed with, so the bottom
        // bar keeps it on the view.
        bottomBar(C3_HUD_CHAT, x, vw - x - kBottomBarSide, kBottomBarSide);
        c3_GetHUDWindowSize(C3_HUD_MINIMAP, 0, &w, &h);
        bottomBar(C3_HUD_MINIMAP, vw - kBottomBarSide, w, h);
        for (int slot : {C3_HUD_HEROPANEL, C3_HUD_QUESTLOG, C3_HUD_ALLIANCE}) {
            HUDWindowSlot& s = hud.slots[slot];
            ApplyDefaults(slot, s);
            // This must follow ApplyDefaults, which makes the hero panel visible.
            s.visible = 0;
            s.minAlpha = 255;
        }
        for (int i = 1; i < C3_HUD_SLOTS; i++) {
            SetWindowAlpha(i, 255);
            // Without force only slots that have no saved record are written. A record that is
            // saved but not sound for this view stays as it is, and the bottom bar is used in its
            // place.
            if (force || records[i].saved != 1) WriteRecord(i);
        }
        // A sound saved layout is the player's own and wins over the bar.
        if (!force)
            for (int i = 1; i < C3_HUD_SLOTS; i++)
                if (c3_IsHUDRecordSound(i, &records[i])) c3_ApplyHUDWindowLayout(i, &records[i]);
    } else {
        for (int i = 0; i < C3_HUD_SLOTS; i++) {
            if (force) records[i].saved = 0;
            c3_ApplyHUDWindowLayout(i, &records[i]);
        }
    }
    hud.hudLayoutApplied = 1;
}

int c3_IsHUDLayoutApplied(void) { return hud.hudLayoutApplied; }

// ---------------------------------------------------------------- showing

void c3_ShowHUDWindows(int show) {
    if (!show) {
        c3_HideHUDWindows();
        return;
    }
    for (int i = 1; i < C3_HUD_SLOTS; i++)
        if (RWin* w = c3_GetHUDWindow(i)) rwin_ShowWindow(w, hud.slots[i].visible ? RWIN_SHOW : RWIN_HIDE);
}

void c3_HideHUDWindows(void) {
    for (int i = 1; i < C3_HUD_SLOTS; i++)
        if (RWin* w = c3_GetHUDWindow(i)) rwin_ShowWindow(w, RWIN_HIDE);
    c3_CloseAlphaSlider();
}

void c3_ToggleChatWindow(void) {
    if (RWin* w = c3_GetHUDWindow(C3_HUD_CHAT))
        rwin_ShowWindow(w, hud.slots[C3_HUD_CHAT].visible ? RWIN_SHOW : RWIN_HIDE);
}

int c3_GetHUDWindowMinAlpha(int slot) { return ValidSlot(slot) ? hud.windowMinAlpha[slot] : 255; }
void c3_SetHUDWindowMinAlpha(int slot, int alpha) {
    if (ValidSlot(slot)) hud.windowMinAlpha[slot] = Clamp(alpha, 0, 255);
}

// ---------------------------------------------------------------- the transparency slider

int c3_AlphaPercent(int value) {
    // Rounded: the factor is 100 / 191 and truncating it shows 99 at full.
    return (int)std::lround((double)(value - C3_HUD_MIN_ALPHA) * 0.5235602);
}

RWin* c3_GetAlphaSlider(void) { return Live(hud.slider) ? hud.slider : nullptr; }

// The link back from the HUD window is cleared before the slider is destroyed, so that the window
// does not keep a pointer to it. The call does no harm when no slider is open.
void c3_CloseAlphaSlider(void) {
    if (Live(hud.slider)) {
        RWin* owner = hud.slider->linkedWindow;
        if (Live(owner) && owner->linkedWindow == hud.slider) owner->linkedWindow = nullptr;
        rwin_DestroyWindow(hud.slider);
    }
    hud.slider = nullptr;
}

// There is at most one slider, so any open one is closed first. Returns null when the window or
// its parent is gone or the slider cannot be made.
RWin* c3_OpenAlphaSlider(RWin* hudWindow) {
    c3_CloseAlphaSlider();
    if (!Live(hudWindow) || !Live(hudWindow->parent)) return nullptr;
    const int w = 54, h = 44;
    RWin* parent = hudWindow->parent;
    int x = hudWindow->x + hudWindow->width;
    // The slider sits to the right of its window unless it would cross the parent's edge. For a
    // window at x = 1110 and 170 wide on a 1280 wide parent, 1280 + 54 is too far, so it goes to
    // the left at 1056.
    if (x + w > parent->width) x = hudWindow->x - w;
    RWinDesc d = {};
    d.parent = parent;
    d.flags = RWF_VISIBLE;
    d.id = C3_ALPHA_SLIDER_ID;
    d.x = x;
    d.y = hudWindow->y;
    d.width = w;
    d.height = h;
    d.proc = c3_AlphaSliderWndProc;
    d.linkedWindow = hudWindow;
    str_SafeCopy(d.bitmap, "alpha_ramp_bg.tga", sizeof d.bitmap);
    RWin* slider = rwin_CreateWindow(RWIN_KIND_WINDOW, &d);
    if (!slider) return nullptr;
    // The fixed size is written again after creation, so the control and the percentage text below
    // it fit whatever size the window came out with.
    slider->width = w;
    slider->height = h;
    slider->linkedWindow = hudWindow;
    hudWindow->linkedWindow = slider;
    hud.slider = slider;
    RWinDesc c = {};
    c.parent = slider;
    c.flags = RWF_VISIBLE;
    c.id = C3_ALPHA_SLIDER_CONTROL_ID;
    c.x = 2;
    c.y = 2;
    c.width = w - 4;
    c.height = 16;
    str_SafeCopy(c.bitmap, "alpha_ramp.tga", sizeof c.bitmap);
    if (RWin* control = rwin_CreateWindow(RWIN_KIND_SLIDER, &c)) {
        control->width = w - 4;
        control->height = 16;
        // The range is set before the position, so that the position is given on the alpha scale
        // the slider is to use.
        rwin_SendMessage(control, RWM_SL_SETRANGE, 0, rwin_SliderRange(C3_HUD_MIN_ALPHA, 255));
        int slot = c3_GetHUDSlotOfWindow(hudWindow);
        rwin_SendMessage(control, RWM_SL_SETPOS, 0, c3_GetHUDWindowMinAlpha(slot));
        if (control->childCount > 0) {
            RWin* thumb = control->children[0];
            rwin_SetBitmap(thumb, "Alpha_Button_Slider.tga", 0, 0);
            thumb->width = 8;
            thumb->height = 18;
        }
    }
    return slider;
}

int64_t c3_AlphaSliderWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_COMMAND:
        if (a == C3_ALPHA_SLIDER_CONTROL_ID) {
            RWin* control = rwin_GetChildByID(window, C3_ALPHA_SLIDER_CONTROL_ID);
            int value = (int)rwin_SendMessage(control, RWM_SL_GETPOS, 0, 0);
            int slot = c3_GetHUDSlotOfWindow(window->linkedWindow);
            if (slot) {
                // The value becomes the fading floor and is also applied at once, so the player
                // sees the result while moving the slider. Without the floor, the next fading
                // steps would undo it.
                c3_SetHUDWindowMinAlpha(slot, value);
                rwin_SendMessage(window->linkedWindow, RWM_SETALPHA, value, 0);
            }
        }
        return 1;
    case RWM_DRAW: {
        rwin_DrawWindowBackground(window);
        RWin* control = rwin_GetChildByID(window, C3_ALPHA_SLIDER_CONTROL_ID);
        char text[16];
        snprintf(text, sizeof text, "%d", c3_AlphaPercent((int)rwin_SendMessage(control, RWM_SL_GETPOS, 0, 0)));
        rwin_DrawText(window, 5, text, window->width / 2, 32, kSliderTextColour, RWIN_TEXT_CENTRE);
        return 1;
    }
    case RWM_RBUTTONDOWN: c3_CloseAlphaSlider(); return 1;
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}

// ---------------------------------------------------------------- dragging

int c3_HandleHUDWindowMessage(int slot, RWin* window, uint32_t message, int64_t a, int64_t b, int64_t* result) {
    (void)a;
    (void)b;
    int64_t r = 0;
    switch (message) {
    case RWM_CANPRESS:
        // A locked HUD stays where the player put it.
        if (playerprofile_IsHUDLocked() || c3_GetCursorMode() != 0) {
            r = 0;
        } else {
            // Taking the cursor mode marks the pointer as busy with the drag, and a press is
            // refused while another mode is active. RWM_RELEASED gives the mode back.
            c3_SetCursorMode(C3_HUD_DRAG_MODE);
            rwin_BringToFront(window);
            r = 1;
        }
        break;
    case RWM_RELEASED:
        if (playerprofile_IsHUDLocked()) {
            r = 0;
        } else {
            c3_SnapHUDWindow(slot);
            r = 1;
        }
        // Runs even when the HUD is locked, so a lock set during a drag cannot leave the pointer
        // stuck in drag mode. Another mode that has taken over in the meantime is left alone.
        if (c3_GetCursorMode() == C3_HUD_DRAG_MODE) c3_SetCursorMode(0);
        break;
    case RWM_RBUTTONDOWN:
        if (Live(hud.slider) && hud.slider->linkedWindow == window)
            c3_CloseAlphaSlider();
        else
            c3_OpenAlphaSlider(window);
        r = 1;
        break;
    default: return 0;
    }
    if (result) *result = r;
    return 1;
}

// Procedure for HUD windows without special needs: dragging first, then the layout number that
// c3_PlaceHUDWindow sends, then the default handling.
int64_t c3_HUDWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    if (c3_HandleHUDWindowMessage(c3_GetHUDSlotOfWindow(window), window, message, a, b, &r)) return r;
    if (message == RWM_USER) {
        window->userValue = (int32_t)a;
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- fading

void c3_SetHUDPointerReader(void (*reader)(int* x, int* y)) { readPointer = reader ? reader : rwin_GetCursorPos; }

void c3_UpdateHUD(void) {
    // The counter advances on every call, even with no windows, and the work is done on each tenth
    // one.
    if (++hud.ticks % kFadeEvery != 0 || !c3_HUDWindowsExist()) return;
    // Box selection and placement own the pointer then.
    int mode = c3_GetCursorMode();
    if (mode == 3 || mode == 4) return;
    int mx = 0, my = 0;
    readPointer(&mx, &my);
    // The loop stops before the menu bar's slot, so the bar does not fade.
    for (int i = 1; i < C3_HUD_MENUBAR; i++) {
        RWin* w = c3_GetHUDWindow(i);
        if (!w) continue;
        int sx = 0, sy = 0;
        rwin_WindowToScreen(w, &sx, &sy);
        int inside = mx >= sx && my >= sy && mx < sx + w->width && my < sy + w->height;
        // Under the pointer a window heads for full opacity, otherwise for its floor, by 40 a step
        // without passing the target. With a floor of 100 it goes 255, 215, 175, 135, 100, which
        // takes four steps or 40 calls.
        int target = inside ? 255 : hud.windowMinAlpha[i];
        int alpha = w->alpha;
        if (alpha < target)
            alpha = alpha + kFadeStep > target ? target : alpha + kFadeStep;
        else if (alpha > target)
            alpha = alpha - kFadeStep < target ? target : alpha - kFadeStep;
        if (alpha != w->alpha) rwin_SendMessage(w, RWM_SETALPHA, alpha, 0);
    }
}

// An index outside 0 to 2 gives an empty label and 0. If the local team has no record the label is
// still set and the number is 0, so the stats line can be drawn either way.
int c3_GetTeamStat(int index, const char** label) {
    // The local team's plat, buildings and units, each under its text.
    static const int texts[3] = {kTextTeamPlat, kTextTeamBuildings, kTextTeamUnits};
    static const char* const fallbacks[3] = {"Plat", "Buildings", "Units"};
    if (label) *label = "";
    if (index < 0 || index >= 3) return 0;
    if (label) *label = text_GetTextOr(texts[index], fallbacks[index]);
    const TeamRecord* t = teammgr_GetTeam(c3_GetLocalTeam());
    if (!t) return 0;
    return index == 0 ? t->plat : index == 1 ? t->buildingCount : t->unitCount;
}
