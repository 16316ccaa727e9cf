// The menu bar, the escape menu and the confirmations (see c3menu.h).
#include "game/ui/c3menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3cmd.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3main.h"
#include "game/ui/c3windows.h"
#include "game/ui/imports.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/filesearch.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/material.h"

// Builds and runs the menu bar, the escape menu, the confirmation boxes and the load-file window,
// and supplies the file-list comparisons. Window procedures receive the toolkit's messages:
// creation makes and places children, drawing reads live team and mission data, and commands go to
// small handlers. The record `menu` holds the shared state: the open windows, the front end's
// openers, the remembered concede and the sort directions. Closing the escape menu destroys its
// window, and the destroy message ends the pause, so commands that open a popup or a question
// close the menu first.
static_assert(C3_MENU_ATTENTION == RWIN_CS_PULSEUNCHECKED, "the attention is the check box's own pulse bit");

namespace {

constexpr int kButtonSize = 16;
constexpr int kLabelHeight = 16;
constexpr int kLockX = 10;
constexpr int kHeadbarId = 30, kHeadbar2Id = 31;  // the decoration's artwork children
// Half of the button row's width: nine buttons at a step of 30, the last one 16 wide, span 8 * 30
// + 16 = 256, so starting 128 left of the centre centres the row.
constexpr int kMenuLeft = 128;                    // the first button's distance left of the centre
constexpr int kMenuStep = 30;
constexpr uint32_t kPlatBand = 0xFF000000u;
constexpr const char* kEscapeBitmap = "Background_Menu_Esc.tga";
constexpr const char* kEscapeButtonBitmap = "button_medium.tga";
constexpr const char* kCloseBitmap = "ButtonSet_CloseWindow.tga";
constexpr int kEscapeWidth = 240, kEscapeHeight = 440;  // without its picture
constexpr int kEscapeButtonWidth = 128, kEscapeButtonHeight = 32;
constexpr uint32_t kEscapeCaptionColour = 0xFF544022u;  // dark brown on the light button face
constexpr int kCloseX = 205, kCloseY = 13, kCloseSize = 18;
constexpr int kLoadFileWidth = 500, kLoadFileHeight = 400;
constexpr const char* kLoadFileBitmap = "dmgbutton.tga";
constexpr int kTextCancel = 1, kTextLoad = 576;
constexpr int kTextConcede = 962, kTextQuit = 603, kTextLeave = 963;
constexpr int kTextLocked = 1760, kTextUnlocked = 1761;
constexpr int kConcedeReason = 1;
// The bit of the mission setup's flags that removes the restart button from a single-player escape
// menu.
constexpr uint32_t kSetupPlayback = 0x8;
constexpr char kColourMarker = 0x05;  // the toolkit's colour-code marker

// The bar's buttons left to right from the centre, and the slot order's ids.
constexpr int kButtonOrder[9] = {C3_MENU_STATS,    C3_MENU_BUTTONPAD, C3_MENU_HEROPANEL,
                                 C3_MENU_PORTRAIT, C3_MENU_ALLIANCE,  C3_MENU_MINIMAP,
                                 C3_MENU_QUESTLOG, C3_MENU_CHAT,      C3_MENU_OPTIONS};

// One row per child of the bar. The position is missing because c3_LayoutMenuBar works it out from
// the width; `tooltip` is a text id with 0 for none, and `bitmap` is null for the labels, whose
// text the bar draws itself.
struct BarChild {
    int id;
    int16_t kind;
    const char* bitmap;
    int tooltip;
    int width;
};
// The order here is only the order of creation; kButtonOrder decides where the buttons stand. The
// lock has tooltip 0 because its text depends on its state and is set by SetLockTooltip.
const BarChild kBarChildren[] = {
    {C3_MENU_MINIMAP, RWIN_KIND_CHECKBOX, "anchor_Map.tga", 586, kButtonSize},
    {C3_MENU_HEROPANEL, RWIN_KIND_CHECKBOX, "anchor_KestKnight.tga", 587, kButtonSize},
    {C3_MENU_CHAT, RWIN_KIND_CHECKBOX, "anchor_Chat.tga", 588, kButtonSize},
    {C3_MENU_STATS, RWIN_KIND_CHECKBOX, "anchor_main.tga", 589, kButtonSize},
    {C3_MENU_PORTRAIT, RWIN_KIND_CHECKBOX, "anchor_portrait.tga", 590, kButtonSize},
    {C3_MENU_BUTTONPAD, RWIN_KIND_CHECKBOX, "anchor_button.tga", 591, kButtonSize},
    {C3_MENU_QUESTLOG, RWIN_KIND_CHECKBOX, "anchor_QuestLog.tga", 592, kButtonSize},
    {C3_MENU_ALLIANCE, RWIN_KIND_CHECKBOX, "anchor_alliance.tga", 593, kButtonSize},
    {C3_MENU_OPTIONS, RWIN_KIND_BUTTON, "anchor_Options.tga", 594, kButtonSize},
    {C3_MENU_LOCK, RWIN_KIND_CHECKBOX, "button_lockgui.tga", 0, kButtonSize},
    {C3_MENU_CLOCK_ICON, RWIN_KIND_WINDOW, "anchor_clock.tga", 0, kButtonSize},
    {C3_MENU_CLOCK_LABEL, RWIN_KIND_LABEL, nullptr, 595, 70},
    {C3_MENU_PLAT_ICON, RWIN_KIND_WINDOW, "Anchor_Plat.tga", 0, kButtonSize},
    {C3_MENU_PLAT_LABEL, RWIN_KIND_LABEL, nullptr, 596, 94},
    {C3_MENU_RESCUE_ICON, RWIN_KIND_WINDOW, "Anchor_Rescue.tga", 0, kButtonSize},
    {C3_MENU_RESCUE_LABEL, RWIN_KIND_LABEL, nullptr, 1759, 55},
    {C3_MENU_UNIT_ICON, RWIN_KIND_WINDOW, "Anchor_Unit.tga", 0, kButtonSize},
    {C3_MENU_UNIT_LABEL, RWIN_KIND_LABEL, nullptr, 598, 55},
};

// State shared by all the menus here. The window pointers may be null or refer to a window that is
// no longer live, so they are tested with Live before use.
struct MenuData {
    RWin* escapeMenu;
    RWin* loadFile;
    C3MenuWindows windows;
    int pausedByMenu;
    // The + 1 keeps 0 free to mean that nothing was conceded: a concede in the mission with count
    // 0 stores 1. Once the count rises to 1 the test looks for 2, so the old value lapses without
    // being reset.
    int concedeMission;  // the mission count + 1 of the last concede asked here
    int directions[3];   // count, name, title: 1 reverses
};
MenuData menu;

int Live(const RWin* w) { return w && w->live; }

// Either sign is enough: a running session, or a mission set up as multiplayer even when no
// session is active. A missing setup counts as not multiplayer.
int NetworkGame(void) {
    const MissionSetup* s = missionsetup_Get();
    return uiimports_Get()->sessionActive() || (s && s->missiontype == C3_MISSION_TYPE_MULTIPLAYER);
}
// Three sources are combined, so a concede accepted from this menu counts at once, without waiting
// for the defeat state or the team record to show it. A missing team record is tolerated.
int LocalTeamConceded(void) {
    const TeamRecord* t = teammgr_GetTeam(c3_GetLocalTeam());
    return menu.concedeMission == c3_GetMissionCount() + 1 || c3_IsLocalDefeated() || (t && t->eliminated);
}
RWin* Dimmer(void) { return c3_GetDimmerWindow(); }

// Fills a descriptor and creates one visible child. Text id 0 leaves the tooltip empty and a null
// `text` leaves the caption empty; both are cut to the descriptor's buffers. The result can be
// null and callers must test it.
RWin* MakeChild(RWin* parent, int16_t kind, int id, int x, int y, int w, int h, const char* bitmap, int tooltip,
                const char* text = nullptr) {
    RWinDesc d = rwin_ChildDesc(parent, id, RWF_VISIBLE, x, y, w, h, bitmap);
    d.textColour = C3_MENU_GREY;
    if (tooltip) str_SafeCopy(d.tooltip, text_GetTextOr(tooltip, ""), sizeof d.tooltip);
    if (text) str_SafeCopy(d.text, text, sizeof d.text);
    return rwin_CreateSized(kind, &d, kind != RWIN_KIND_BUTTON);  // buttons take their pictures' size
}

// Moves a child while keeping its current size, which matters for buttons because they take theirs
// from the picture. An id that is not found is skipped, so a child that failed to be created does
// no harm to the layout.
void Place(RWin* bar, int id, int x, int y) {
    if (RWin* c = rwin_GetChildByID(bar, id)) rwin_MoveWindow(c, x, y, c->width, c->height);
}
void Show(RWin* bar, int id, int show) {
    if (RWin* c = rwin_GetChildByID(bar, id)) rwin_ShowWindow(c, show ? RWIN_SHOW : RWIN_HIDE);
}

// The lock box's tooltip, at the mouse with the command panel's drawer.
void LockTooltip(int32_t id, int64_t a, int64_t b) {
    (void)id;
    (void)a;
    (void)b;
    int x = 0, y = 0;
    rwin_GetCursorPos(&x, &y);
    c3main_DrawTooltip(text_GetTextOr(playerprofile_IsHUDLocked() ? kTextLocked : kTextUnlocked, ""), x, y, 0);
}

// The toolkit asks only a window that has a tooltip to draw one: the lock
// box carries the text of its state, which its drawer shows at the mouse.
void SetLockTooltip(RWin* bar) {
    if (RWin* lock = rwin_GetChildByID(bar, C3_MENU_LOCK))
        rwin_SetTooltip(lock, text_GetTextOr(playerprofile_IsHUDLocked() ? kTextLocked : kTextUnlocked, ""));
}

// Refreshes what may have changed while the bar was hidden: the alliance button exists only for
// network games, and the lock box and its tooltip follow the player's profile.
void OnShown(RWin* bar) {
    Show(bar, C3_MENU_ALLIANCE, NetworkGame());
    rwin_SetCheck(bar, C3_MENU_LOCK, playerprofile_IsHUDLocked() ? 1 : 0);
    SetLockTooltip(bar);
}

// Sizes the bar to its parent, creates every child at 0,0 and then lays them out. The layout and
// OnShown look children up by id, so both must come after the creation loops.
void CreateBar(RWin* bar) {
    bar->backgroundColour = C3_MENU_BAR_BACKGROUND;
    int width = Live(bar->parent) ? bar->parent->width : bar->width;
    bar->x = 0;
    bar->width = width;
    bar->height = C3_MENU_BAR_HEIGHT;
    for (const BarChild& c : kBarChildren) {
        int h = c.kind == RWIN_KIND_LABEL ? kLabelHeight : kButtonSize;
        RWin* made = MakeChild(bar, c.kind, c.id, 0, 0, c.width, h, c.bitmap, c.tooltip);
        // A child that cannot be made is left out and the rest of the bar is still built.
        if (!made) continue;
        made->font = 2;
        if (c.kind == RWIN_KIND_WINDOW) made->flags |= RWF_MOUSETRANSPARENT;
        if (c.kind == RWIN_KIND_LABEL) made->flags |= RWF_NOBACKGROUND;
        if (c.id == C3_MENU_LOCK) made->tooltipDrawer = LockTooltip;
        // Each picture is a texture of its own: drawn as it is, not through
        // the bar's shared material, which holds none.
        if (c.bitmap && made->material) {
            // The reference is given back before the pointer is cleared; clearing alone would lose
            // it. The name is emptied too, so the child does not name a material it no longer
            // holds.
            material_Release(made->material);
            made->material = nullptr;
            made->materialName[0] = 0;
        }
    }
    // The decoration's pictures are held by two hidden artwork children, so
    // they go with the bar; the bar draws them itself above or below it.
    for (int id : {kHeadbarId, kHeadbar2Id})
        if (RWin* art = MakeChild(bar, RWIN_KIND_WINDOW, id, 0, 0, 1, 1,
                                  id == kHeadbarId ? "gui_headbar.tga" : "gui_headbar2.tga", 0)) {
            // Hidden so that the toolkit does not draw it as a child; DrawDecoration only borrows
            // its bitmap.
            rwin_ShowWindow(art, RWIN_HIDE);
            art->flags |= RWF_MOUSETRANSPARENT;
        }
    c3_SetMenuBarCommandHandler(c3_MenuBarCommand);
    c3_LayoutMenuBar(bar);
    OnShown(bar);
}

// The strip's decoration hangs off the bar: below it at the top of the
// view, mirrored above it at the bottom.
void DrawDecoration(RWin* bar) {
    // The bar counts as being at the bottom once its top is past the middle of the view: with a
    // height of 600, y = 300 is still the top half and 301 is the bottom. A view height of 0 is
    // treated as the top.
    int atBottom = c3_GetViewHeight() > 0 && bar->y > c3_GetViewHeight() / 2;
    uint32_t white = rwin_ScaleColour(0xFFFFFFFFu, bar->alpha);
    // Drawn as plain quads at screen points: the bar's material holds no picture.
    int sx = 0, sy = 0;
    rwin_WindowToScreen(bar, &sx, &sy);
    RWin* art = rwin_GetChildByID(bar, kHeadbarId);
    RWin* art2 = rwin_GetChildByID(bar, kHeadbar2Id);
    // The strip stretched over the bar's full width is drawn first, so the centred piece that
    // follows lies on top of it. Either picture may be missing without affecting the other.
    if (RWinBitmapSlot* s2 = art2 ? art2->bitmap : nullptr; s2 && s2->height > 0) {
        int y = atBottom ? -s2->height : bar->height;
        rwin_DrawBitmap(nullptr, sx, sy + y, bar->width, s2->height, s2, white);
    }
    if (RWinBitmapSlot* s = art ? art->bitmap : nullptr; s && s->width > 0 && s->height > 0) {
        int y = atBottom ? -s->height : bar->height;
        rwin_DrawBitmap(nullptr, sx + (bar->width - s->width) / 2, sy + y, s->width, s->height, s, white);
    }
}

// An unchecked window button marked for attention blinks: a pulsing outline
// just outside it, where the button's own picture does not cover it.
void DrawAttention(RWin* bar) {
    // Walks the nine window buttons and passes over those that are missing, hidden, unmarked or
    // checked. For a button at x = 272 and 16 wide the outline runs from 271 to 288, while the
    // picture covers 272 to 287.
    for (int id : kButtonOrder) {
        RWin* b = rwin_GetChildByID(bar, id);
        if (!b || !(b->flags & RWF_VISIBLE) || !(b->style & C3_MENU_ATTENTION) || b->state == 1) continue;
        // The outline's far edges lie at x + width and y + height.
        rwin_DrawRectOutline(bar, b->x - 1, b->y - 1, b->width + 1, b->height + 1, rwin_PulseColour(bar));
    }
}

// Paints back to front: background, decoration, attention outlines, then the counters. The figures
// are read afresh on each draw, and the clock and rescue children are shown or hidden here too, so
// the bar follows the mission without being notified of changes.
void DrawBar(RWin* bar) {
    rwin_DrawWindowBackground(bar);
    DrawDecoration(bar);
    DrawAttention(bar);
    const TeamRecord* team = teammgr_GetTeam(c3_GetLocalTeam());
    char text[64];
    // The plat stands on a black band, right-aligned inside its label.
    if (RWin* plat = rwin_GetChildByID(bar, C3_MENU_PLAT_LABEL)) {
        // The band is drawn before the number, which would otherwise be covered. Its black is
        // scaled by the bar's alpha so that it fades with the bar.
        rwin_DrawBitmap(bar, plat->x, plat->y, plat->width, plat->height, nullptr,
                        rwin_ScaleColour(kPlatBand, bar->alpha));
        str_SafeSprintf(text, sizeof text, "%i", team ? (int)team->plat : 0);
        rwin_DrawText(bar, 2, text, plat->x + plat->width - 5, plat->y, C3_MENU_GREY, RWIN_TEXT_RIGHT);
    }
    const MissionData* m = mission_GetData();
    uint32_t colour = C3_MENU_GREY;
    // `text` holds a clock only when this is nonzero; without mission data the formatter is not
    // called at all, so the drawing below must stay behind `hasClock`.
    int hasClock = m && c3_FormatMissionClock(m->countdown, text, sizeof text, &colour);
    Show(bar, C3_MENU_CLOCK_ICON, hasClock);
    Show(bar, C3_MENU_CLOCK_LABEL, hasClock);
    if (RWin* clock = rwin_GetChildByID(bar, C3_MENU_CLOCK_LABEL); clock && hasClock)
        rwin_DrawText(bar, 2, text, clock->x + clock->width / 2, clock->y, colour, RWIN_TEXT_CENTRE);
    if (RWin* units = rwin_GetChildByID(bar, C3_MENU_UNIT_LABEL)) {
        c3_FormatUnitCount(team ? team->unitCount : 0, team ? team->unitCap : 0, text, sizeof text);
        rwin_DrawText(bar, 2, text, units->x, units->y, C3_MENU_GREY, 0);
    }
    // A goal of 0 means the team has nothing to rescue and hides the counter. A nonzero `rescue`
    // also proves that `team` is not null, which the formatting below relies on.
    int rescue = team && team->exitGoal > 0;
    Show(bar, C3_MENU_RESCUE_ICON, rescue);
    Show(bar, C3_MENU_RESCUE_LABEL, rescue);
    if (RWin* label = rwin_GetChildByID(bar, C3_MENU_RESCUE_LABEL); label && rescue) {
        c3_FormatRescueCount(team->exitCounter, team->exitGoal, text, sizeof text);
        rwin_DrawText(bar, 2, text, label->x, label->y, C3_MENU_GREY, 0);
    }
}

}  // namespace

// ---------------------------------------------------------------- the menu bar

void c3_SetMenuWindows(const C3MenuWindows* windows) { menu.windows = windows ? *windows : C3MenuWindows{}; }

// Turns a countdown at 50 frames a second into minutes and seconds, dropping the odd frames: 12345
// gives 12345 / 3000 = 4 and 246 % 60 = 6, so "4:06". Returns 0 with an empty string for zero or
// negative frames. The colour turns yellow at exactly 12000 frames, "4:00". Either output pointer
// may be null.
int c3_FormatMissionClock(int32_t frames, char* out, int size, uint32_t* colour) {
    if (out && size > 0) out[0] = 0;
    if (frames <= 0) return 0;
    if (out) str_SafeSprintf(out, size, "%i:%02i", (int)(frames / 3000), (int)(frames / 50 % 60));
    if (colour) *colour = frames > C3_CLOCK_WARNING_FRAMES ? C3_MENU_GREY : C3_MENU_YELLOW;
    return 1;
}

// Yellow is for exactly at the limit and red for beyond it, so 50 of 50 is yellow and 51 of 50 is
// red. With no team both figures are 0, which also gives yellow.
uint32_t c3_UnitCountColour(int count, int limit) {
    if (count > limit) return C3_MENU_RED;
    if (count == limit) return C3_MENU_YELLOW;
    return C3_MENU_GREY;
}

// Wraps the figures in the toolkit's colour codes: the marker and "c0x" with eight hex digits
// before them, the marker and "d" after. For 50 of 50 the colour code reads c0xFFFFFF00 and the
// visible part is " 50/ 50". The buffer needs room for the codes as well as the digits.
void c3_FormatUnitCount(int count, int limit, char* out, int size) {
    str_SafeSprintf(out, size, "%cc0x%08X%3i/%3i%cd", kColourMarker, (unsigned)c3_UnitCountColour(count, limit), count,
                    limit, kColourMarker);
}

// The target shown is never below the number rescued: 12 rescued of 10 reads " 12/ 12", not " 12/
// 10".
void c3_FormatRescueCount(int rescued, int target, char* out, int size) {
    str_SafeSprintf(out, size, "%3i/%3i", rescued, rescued > target ? rescued : target);
}

// Positions depend on the width alone: the lock, clock and rescue counter are fixed from the left
// edge, the window buttons from the centre, and the unit and plat counters from the right edge. At
// width 800 the first button stands at 400 - 128 = 272 and the last at 512. It runs at creation
// and whenever the parent is resized.
void c3_LayoutMenuBar(RWin* bar) {
    if (!Live(bar)) return;
    int width = Live(bar->parent) ? bar->parent->width : bar->width;
    rwin_MoveWindow(bar, 0, bar->y, width, bar->height);
    Place(bar, C3_MENU_LOCK, kLockX, 2);
    int c = width / 2;
    for (int i = 0; i < 9; i++) Place(bar, kButtonOrder[i], c - kMenuLeft + kMenuStep * i, 2);
    Place(bar, C3_MENU_CLOCK_ICON, 32, 1);
    Place(bar, C3_MENU_CLOCK_LABEL, 48, 2);
    Place(bar, C3_MENU_RESCUE_ICON, 144, 1);
    Place(bar, C3_MENU_RESCUE_LABEL, 162, 2);
    Place(bar, C3_MENU_UNIT_ICON, width - 232, 1);
    Place(bar, C3_MENU_UNIT_LABEL, width - 214, 2);
    Place(bar, C3_MENU_PLAT_LABEL, width - 118, 2);
    Place(bar, C3_MENU_PLAT_ICON, width - 106, 1);
}

// Only sets or clears the style bit; DrawAttention reads it at the next draw. Does nothing when
// the bar or the button is missing.
void c3_SetMenuBarAttention(int id, int on) {
    RWin* bar = c3_GetHUDWindow(C3_HUD_MENUBAR);
    RWin* button = bar ? rwin_GetChildByID(bar, id) : nullptr;
    if (!button) return;
    if (on)
        button->style |= C3_MENU_ATTENTION;
    else
        button->style &= ~C3_MENU_ATTENTION;
}

void c3_MenuBarCommand(int command) {
    if (command >= C3_MENU_MINIMAP && command <= C3_MENU_ALLIANCE) {
        // Relies on the check box ids 3 to 10 running in the same order as the HUD slots 1 to 8:
        // the minimap's 3 gives slot 1 and the alliance's 10 gives slot 8. Changing either
        // numbering alone would toggle the wrong window.
        c3_ToggleHUDWindow(command - C3_MENU_MINIMAP + 1);
        if (command == C3_MENU_CHAT || command == C3_MENU_QUESTLOG) c3_SetMenuBarAttention(command, 0);
        // The chat line takes the keys once the chat opens (Alt+C or the button).
        if (command == C3_MENU_CHAT) c3_FocusChatLine();
        return;
    }
    if (command == C3_MENU_OPTIONS) {
        c3_ToggleEscapeMenu();
        return;
    }
    if (command == C3_MENU_LOCK) {
        RWin* bar = c3_GetHUDWindow(C3_HUD_MENUBAR);
        if (bar) {
            // The box's state is the source here and the profile follows it; OnShown copies the
            // other way. The tooltip reads the profile, so it is refreshed after the write.
            playerprofile_SetHUDLocked(rwin_GetCheck(bar, C3_MENU_LOCK) ? 1 : 0);
            SetLockTooltip(bar);
        }
    }
}

// Messages with a bar-specific meaning are taken first, the rest are offered to the shared HUD
// handler, and what that does not claim goes to the toolkit's default. `r` carries the HUD
// handler's result and is valid only when the handler returns nonzero.
int64_t c3_MenuBarWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int64_t r = 0;
    switch (message) {
    case RWM_CREATE: CreateBar(window); return rwin_DefWindowProc(window, message, a, b);
    case RWM_PARENTRESIZED: c3_LayoutMenuBar(window); return rwin_DefWindowProc(window, message, a, b);
    case RWM_MOVED:
        // The bar spans the view: only up and down.
        if (window->x != 0) window->x = 0;
        return rwin_DefWindowProc(window, message, a, b);
    case RWM_SHOW:
        if (a == RWIN_SHOW) OnShown(window);
        return rwin_DefWindowProc(window, message, a, b);
    case RWM_COMMAND: c3_MenuBarCommand((int)a); return 1;
    case RWM_DRAW: DrawBar(window); return 1;
    case RWM_RELEASED:
        if (c3_HandleHUDWindowMessage(C3_HUD_MENUBAR, window, message, a, b, &r)) {
            // The free band changed when the bar moved between top and
            // bottom: every window is placed against it again.
            if (r) {
                // The bar settles first, because the other windows are placed against the space it
                // leaves.
                c3_SnapHUDWindow(C3_HUD_MENUBAR);
                c3_SnapAllHUDWindows();
            }
            return r;
        }
        break;
    default:
        if (c3_HandleHUDWindowMessage(C3_HUD_MENUBAR, window, message, a, b, &r)) return r;
        break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- the escape menu

int c3_EscapeMenuButtons(const C3EscapeGame* g, C3EscapeButton* out, int capacity) {
    if (!g || !out || capacity <= 0) return 0;
    int n = 0;
    auto add = [&](int id, int caption, int y) {
        // Entries beyond the capacity are dropped silently and the returned count covers only
        // those stored.
        if (n < capacity) out[n++] = {id, caption, y};
    };
    int e = 0;
    if (!g->networkGame && !g->tutorial) {
        e = 2;
        add(C3_ESC_SAVE, 162, 75);
        add(C3_ESC_LOAD, 576, 125);
    }
    add(C3_ESC_OPTIONS, 577, 50 * e + 75);
    int middle = 0;
    if (g->networkGame && !g->conceded) {
        add(C3_ESC_CONCEDE, 579, 50 * e + 125);
        middle = 1;
    } else if (!g->networkGame && !(g->setupFlags & kSetupPlayback)) {
        // A replay being played cannot be loaded again from here.
        add(C3_ESC_RESTART, 581, 50 * e + 125);
        middle = 1;
    }
    int f = middle ? e + 2 : e + 1;
    add(C3_ESC_LEAVE, 580, 50 * f + 75);
    add(C3_ESC_QUIT, 583, 50 * f + 125);
    // Resume hangs from the bottom edge instead of following the rows: a menu 440 high with
    // buttons 32 high puts it at 440 - 32 - 25 = 383.
    add(C3_ESC_RESUME, 584, g->menuHeight - g->buttonHeight - 25);
    add(C3_ESC_CLOSE, 0, kCloseY);
    return n;
}

namespace {

// Needs the window's final size, since the button positions come from its width and height. The
// set of buttons is fixed here and does not change while the menu stays open.
void CreateEscapeMenu(RWin* window) {
    C3EscapeGame g = {};
    g.networkGame = NetworkGame();
    g.tutorial = mission_IsTutorial();
    g.conceded = LocalTeamConceded();
    const MissionSetup* s = missionsetup_Get();
    g.setupFlags = s ? s->flags : 0;
    g.menuHeight = window->height;
    g.buttonHeight = kEscapeButtonHeight;
    C3EscapeButton buttons[C3_ESC_MAX_BUTTONS];
    int n = c3_EscapeMenuButtons(&g, buttons, C3_ESC_MAX_BUTTONS);
    for (int i = 0; i < n; i++) {
        const C3EscapeButton& b = buttons[i];
        if (b.id == C3_ESC_CLOSE) {
            MakeChild(window, RWIN_KIND_BUTTON, b.id, kCloseX, kCloseY, kCloseSize, kCloseSize, kCloseBitmap, 0);
            continue;
        }
        RWin* made =
            MakeChild(window, RWIN_KIND_BUTTON, b.id, (window->width - kEscapeButtonWidth) / 2, b.y, kEscapeButtonWidth,
                      kEscapeButtonHeight, kEscapeButtonBitmap, 0, text_GetTextOr(b.captionText, ""));
        if (made) {
            made->font = 2;
            made->textColour = kEscapeCaptionColour;
            // The button may have taken its picture's width in place of the one asked for, so it
            // is centred again with its real size.
            rwin_MoveWindow(made, (window->width - made->width) / 2, b.y, made->width, made->height);
        }
    }
    rwin_CenterWindowInLayout(window, nullptr);
    uiimports_Get()->setPaused(1);
    // The pause is a request, so the result is read back: the dimmer appears only when the game
    // really is paused.
    if (uiimports_Get()->isPaused()) {
        menu.pausedByMenu = 1;
        if (RWin* dimmer = Dimmer()) rwin_ShowWindow(dimmer, RWIN_SHOW);
    }
}

// Ending the pause and hiding the dimmer is left to the RWM_DESTROY handler. Calling it with no
// menu open is harmless.
void CloseEscapeMenu(void) {
    if (Live(menu.escapeMenu)) rwin_DestroyWindow(menu.escapeMenu);
    menu.escapeMenu = nullptr;
}

RWin* LayoutOrRoot(void) {
    if (RWin* layout = c3_GetLayoutWindow()) return layout;
    return rwin_GetRootWindow();
}

}  // namespace

RWin* c3_GetEscapeMenu(void) { return Live(menu.escapeMenu) ? menu.escapeMenu : nullptr; }

// Lifts the pause and hides the dimmer together. It does not check who asked for the pause, so
// calling it ends any pause that setPaused controls.
void c3_HideEscapeDimmer(void) {
    uiimports_Get()->setPaused(0);
    menu.pausedByMenu = 0;
    if (RWin* dimmer = Dimmer()) rwin_ShowWindow(dimmer, RWIN_HIDE);
}

void c3_ShowPauseDimmer(int show) {
    if (RWin* dimmer = Dimmer()) rwin_ShowWindow(dimmer, show ? RWIN_SHOW : RWIN_HIDE);
}

// Opens the menu or closes the one that is open, so at most one exists. The pointer is stored
// before the buttons are made, and nothing is opened when there is neither a layout window nor a
// root.
void c3_ToggleEscapeMenu(void) {
    if (c3_GetEscapeMenu()) {
        CloseEscapeMenu();
        return;
    }
    RWin* parent = LayoutOrRoot();
    if (!parent) return;
    RWinDesc d = {};
    d.parent = parent;
    d.flags = RWF_VISIBLE;
    d.width = kEscapeWidth;
    d.height = kEscapeHeight;
    d.proc = c3_EscapeMenuWndProc;
    str_SafeCopy(d.bitmap, kEscapeBitmap, sizeof d.bitmap);
    // The size comes from the picture, so the buttons are made once it is known.
    d.createValue = 0;
    RWin* made = rwin_CreateWindow(RWIN_KIND_WINDOW, &d);
    if (!made) return;
    // Without a usable picture the window falls back to 240 by 440, so the buttons always have a
    // real area to be placed in.
    if (made->width <= 0 || made->height <= 0 || !made->bitmap || made->bitmap->width <= 0) {
        made->width = kEscapeWidth;
        made->height = kEscapeHeight;
    }
    menu.escapeMenu = made;
    rwin_BringToFront(made);
    CreateEscapeMenu(made);
}

int64_t c3_EscapeMenuWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_DRAW:
        rwin_DrawWindowBackground(window);
        if (!uiimports_Get()->sessionActive())
            rwin_DrawText(window, C3_ESC_TITLE_FONT, text_GetTextOr(C3_ESC_TITLE_TEXT, ""), window->width / 2, 40,
                          C3_ESC_TITLE_COLOUR, RWIN_TEXT_CENTRE);
        return 1;
    case RWM_PARENTRESIZED:
        rwin_CenterWindowInLayout(window, nullptr);
        return rwin_DefWindowProc(window, message, a, b);
    // Runs however the window comes to be destroyed, so the game is not left paused behind a menu
    // that is gone. The pointer is compared first so that a different menu's pointer is not
    // cleared.
    case RWM_DESTROY:
        if (menu.escapeMenu == window) menu.escapeMenu = nullptr;
        c3_HideEscapeDimmer();
        return rwin_DefWindowProc(window, message, a, b);
    // Save, load and options leave this menu open, and the first two receive it as the window to
    // return to. The other commands destroy `window`, so each returns straight away instead of
    // passing it on to the default procedure.
    case RWM_COMMAND: {
        RWin* layout = LayoutOrRoot();
        switch ((int)a) {
        case C3_ESC_SAVE:
            if (menu.windows.openSave) menu.windows.openSave(layout, window);
            return 1;
        case C3_ESC_LOAD:
            if (menu.windows.openLoad) menu.windows.openLoad(layout, window);
            return 1;
        case C3_ESC_OPTIONS:
            if (menu.windows.openOptions) menu.windows.openOptions(layout);
            return 1;
        case C3_ESC_CONCEDE:
            CloseEscapeMenu();
            c3_AskConfirm(C3_CONFIRM_CONCEDE);
            return 1;
        case C3_ESC_RESTART:
            // Closing comes before the popup because the destroy handler hides the dimmer that the
            // mission-end popups also use; in the other order it would take away the popup's own.
            CloseEscapeMenu();
            missionend_ShowPopup(MISSIONEND_LOAD_GAME, c3_GetLocalTeam(), 0);
            return 1;
        case C3_ESC_LEAVE:
            CloseEscapeMenu();
            missionend_ShowPopup(MISSIONEND_LEAVE_MISSION, c3_GetLocalTeam(), 0);
            return 1;
        case C3_ESC_QUIT:
            CloseEscapeMenu();
            missionend_ShowPopup(MISSIONEND_LEAVE_PROGRAM, c3_GetLocalTeam(), 0);
            return 1;
        case C3_ESC_LEAVE_CONFIRM:
            CloseEscapeMenu();
            c3_AskConfirm(C3_CONFIRM_LEAVE);
            return 1;
        case C3_ESC_RESUME:
        case C3_ESC_CLOSE: CloseEscapeMenu(); return 1;
        default: return 1;
        }
    }
    default: return rwin_DefWindowProc(window, message, a, b);
    }
}

// ---------------------------------------------------------------- confirmations

RWin* c3_MessageBox(const char* caption, const char* text, int buttonSet, RWinResultFn callback) {
    c3_EndCursorMode();
    RWin* parent = c3_GetRootWindow();
    // A missing interface root is accepted as long as the toolkit has a root; the box is then
    // created with a null parent. With neither, no box opens and the callback is not handed over.
    if (!parent && !rwin_GetRootWindow()) return nullptr;
    return rwin_MessageBox(parent, text ? text : "", caption, buttonSet, callback);
}

// Opens the question and returns; the action happens later in the answer function passed along. An
// unknown kind is ignored.
void c3_AskConfirm(int kind) {
    switch (kind) {
    case C3_CONFIRM_CONCEDE:
        c3_MessageBox(nullptr, text_GetTextOr(kTextConcede, ""), RWIN_MB_KEEPREVERT, c3_OnConcedeAnswer);
        break;
    case C3_CONFIRM_QUIT: c3_AskQuit(); break;
    case C3_CONFIRM_LEAVE:
        c3_MessageBox(nullptr, text_GetTextOr(kTextLeave, ""), RWIN_MB_KEEPREVERT, c3_OnLeaveMissionAnswer);
        break;
    default: break;
    }
}

void c3_AskQuit(void) { c3_MessageBox(nullptr, text_GetTextOr(kTextQuit, ""), RWIN_MB_KEEPREVERT, c3_OnQuitAnswer); }

void c3_OnConcedeAnswer(int32_t answer) {
    // Whether orders can be issued is tested when the answer arrives, since that may have changed
    // while the box was open.
    if (answer != C3_ANSWER_YES || !c3_CanIssue()) return;
    // The concede is remembered only if the command was accepted, so after a refusal the escape
    // menu can still offer it.
    if (player_CommandConcede(c3_GetLocalTeam(), kConcedeReason, 1)) menu.concedeMission = c3_GetMissionCount() + 1;
}
void c3_OnExitAnswer(int32_t answer) {
    if (answer == C3_ANSWER_YES) gameloop_RequestState(MAIN_STATE_QUIT);
}
void c3_OnQuitAnswer(int32_t answer) {
    if (answer == C3_ANSWER_YES) gameloop_RequestState(MAIN_STATE_QUIT);
}
void c3_OnLeaveMissionAnswer(int32_t answer) {
    if (answer == C3_ANSWER_YES) gameloop_RequestState(MAIN_STATE_ENDMISSION);
}

// ---------------------------------------------------------------- the load-file window

RWin* c3_GetLoadFileWindow(void) { return Live(menu.loadFile) ? menu.loadFile : nullptr; }

// An open window is destroyed and built anew, so the list is read from disk on each opening.
// Returns null if the toolkit has no root or the window cannot be made.
RWin* c3_OpenLoadFileWindow(void) {
    if (Live(menu.loadFile)) rwin_DestroyWindow(menu.loadFile);
    menu.loadFile = nullptr;
    if (!rwin_GetRootWindow()) return nullptr;
    RWinDesc d = {};
    d.flags = RWF_VISIBLE;
    // Centres the window on an 800 by 600 area: 400 - 250 = 150 across and 300 - 200 = 100 down.
    d.x = 400 - kLoadFileWidth / 2;
    d.y = 300 - kLoadFileHeight / 2;
    d.width = kLoadFileWidth;
    d.height = kLoadFileHeight;
    d.backgroundColour = 0xFF7F7F7Fu;
    d.font = 1;
    d.proc = c3_LoadFileWndProc;
    str_SafeCopy(d.caption, "Load File Window", sizeof d.caption);
    RWin* w = rwin_CreateWindow(RWIN_KIND_WINDOW, &d);
    if (!w) return nullptr;
    menu.loadFile = w;
    RWin* list =
        MakeChild(w, RWIN_KIND_LISTBOX, C3_LOADFILE_LIST_ID, 10, 10, w->width - 20, w->height - 50, nullptr, 0);
    if (list) {
        FileListEntry* files = nullptr;
        int count = file_GetFileList("maps\\*.bms", &files, 0, 1);
        // The pointer is tested along with the count, so a failed or empty search leaves an empty
        // list and the window still opens.
        for (int i = 0; i < count && files; i++)
            rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)files[i].name, 0);
        if (files) file_FreeFileList(&files);
    }
    struct Button {
        int id, text, centre;
    };
    // The buttons are centred on the quarter points: for a width of 500, load at 375 and cancel at
    // 125. They are moved after creation because their real size comes from the picture.
    for (const Button& b : {Button{C3_LOADFILE_LOAD_ID, kTextLoad, w->width * 3 / 4},
                            Button{C3_LOADFILE_CANCEL_ID, kTextCancel, w->width / 4}}) {
        RWin* made =
            MakeChild(w, RWIN_KIND_BUTTON, b.id, 0, 0, 100, 24, kLoadFileBitmap, 0, text_GetTextOr(b.text, ""));
        if (made)
            rwin_MoveWindow(made, b.centre - made->width / 2, w->height - 5 - made->height, made->width, made->height);
    }
    return w;
}

int64_t c3_LoadFileWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_COMMAND && (a == C3_LOADFILE_LOAD_ID || a == C3_LOADFILE_CANCEL_ID)) {
        // The pointer is cleared before the window is destroyed, and the return that follows keeps
        // the destroyed window away from the default procedure.
        if (menu.loadFile == window) menu.loadFile = nullptr;
        rwin_DestroyWindow(window);
        return 1;
    }
    if (message == RWM_DESTROY && menu.loadFile == window) menu.loadFile = nullptr;
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- comparisons

void c3_SetCompareDirections(int byCount, int byName, int byTitle) {
    menu.directions[0] = byCount != 0;
    menu.directions[1] = byName != 0;
    menu.directions[2] = byTitle != 0;
}

namespace {
int Ordered(int order, int reversed) { return reversed ? -order : order; }
// Reducing the result to -1, 0 or 1 lets Ordered negate it without overflow, which strncmp's own
// value would not guarantee.
int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }
}  // namespace

int c3_CompareByCount(const void* left, const void* right) {
    const C3FileEntry* l = (const C3FileEntry*)left;
    const C3FileEntry* r = (const C3FileEntry*)right;
    // The subtraction is done in 64 bits; in 32 bits, counts far apart could overflow and give the
    // wrong sign.
    return Ordered(Sign((long long)l->count - r->count), menu.directions[0]);
}
int c3_CompareByName(const void* left, const void* right) {
    const C3FileEntry* l = (const C3FileEntry*)left;
    const C3FileEntry* r = (const C3FileEntry*)right;
    // The comparison stops at the field's 64 bytes, so a name that fills it without a terminator
    // is not read past its end. It goes by byte value, so upper and lower case differ.
    return Ordered(Sign(strncmp(l->name, r->name, sizeof l->name)), menu.directions[1]);
}
int c3_CompareByTitle(const void* left, const void* right) {
    const C3FileEntry* l = (const C3FileEntry*)left;
    const C3FileEntry* r = (const C3FileEntry*)right;
    int order = Sign(strncmp(l->title, r->title, sizeof l->title));
    // Equal titles are ordered by number, and the reversal applies to that as well: numbers 3 and
    // 7 under one title give -1, or 1 when reversed.
    if (order == 0) order = Sign((long long)l->number - r->number);
    return Ordered(order, menu.directions[2]);
}

// Clears the window pointers, the remembered concede and the sort directions without destroying
// any window. The openers are carried over, so the save, load and options buttons keep working
// without another call to c3_SetMenuWindows.
void c3_ForgetMenus(void) {
    C3MenuWindows keep = menu.windows;
    menu = {};
    menu.windows = keep;
}
