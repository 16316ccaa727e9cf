/*
rwintest.cpp

The developer test screen (see rwintest.h): a panel over the root with one
window of every kind, whose notifications go to standard error as plain
lines. It exists so that the toolkit can be driven for real (X input into
the running program) and checked from outside; nothing in the game opens it
unless the environment asks.

The panel is every kind's parent, so it hears their RWM_COMMAND; the popup
menu reports to it as its owner (b = 0, a = the entry's value) and the tab
pages, which the tab control tells directly, write their own lines. A timer
on the panel looks for a combo box's drop-down list, which the box makes
and destroys by itself, so that a test knows where its rows are.
*/
#include "game/ui/rwintest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/ui/rwin.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinmenu.h"
#include "game/ui/rwinscroll.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/core/envswitch.h"
#include "shared/core/str.h"

namespace {

// Builds one panel holding the controls, then turns what they report into text lines. The single
// `screen` record ties it together: the panel must be stored there before anything else is built,
// because creation and lookups start from it. A control's command reaches the panel's procedure,
// which finds the sender by id, reads its current value and prints it; the tab pages print through
// their own procedure. Positions are printed once after building, while the menu and the drop-down
// list are reported as they open. Destroying the panel clears the record, so the screen can be
// opened afresh.
constexpr int kPollTimer = 1;
constexpr int kPollTicks = 5;
constexpr int kListRowHeight = 20;
constexpr int kListItems = 20;
constexpr int kComboItems = 5;
constexpr uint32_t kPanelColour = 0xFF1C2A38;
constexpr uint32_t kTextColour = 0xFFF0F0F0;
constexpr uint32_t kBoxColour = 0xFFFFFFFF;
constexpr uint32_t kInkColour = 0xFF000000;

struct MenuEntry {
    const char* text;
    int value;
};
// The first entry must keep the smallest value, since rwintest_Command takes anything from it
// upward as a menu choice. The values must also stay above the window ids, because both arrive in
// the same argument: 901 is a choice, 9 is the menu button.
constexpr MenuEntry kMenuEntries[] = {{"First entry", 901}, {"Second entry", 902}, {"Third entry", 903}};

// All zero means closed: a null panel is what lets rwintest_Open build. dropdownShown is a latch
// that limits the drop-down line to one per opening.
struct TestScreen {
    RWin* panel;
    RWinTimer* timer;
    int dropdownShown;
};
TestScreen screen;

// The value comes last because it may contain spaces, as positions and edited text do. The flush
// hands each line over at once, so a reader on a pipe does not wait for a buffer to fill.
void rwintest_Line(const char* id, const char* notification, const char* value) {
    fprintf(stderr, "ui %s %s %s\n", id, notification, value);
    fflush(stderr);
}

// Slider 10 at position 25 gives "ui 10 slider 25". The cast makes the argument match %lld
// whatever type int64_t is on the platform.
void rwintest_Value(int id, const char* notification, int64_t value) {
    char name[16], text[32];
    str_SafeSprintf(name, sizeof(name), "%d", id);
    str_SafeSprintf(text, sizeof(text), "%lld", (long long)value);
    rwintest_Line(name, notification, text);
}

// "ui <name> at x y w h" in screen coordinates.
void rwintest_Place(const char* name, RWin* window) {
    // A window that was not found simply has no line; nothing else reports it.
    if (!window) return;
    int x = 0, y = 0;
    rwin_WindowToScreen(window, &x, &y);
    char text[64];
    str_SafeSprintf(text, sizeof(text), "%d %d %d %d", x, y, window->width, window->height);
    rwintest_Line(name, "at", text);
}

// The id serves only for the printed name, while the search runs in the given parent. Child 1 of
// the slider is therefore printed as "10/1".
void rwintest_PlaceChild(int id, RWin* parent, int childId) {
    char name[24];
    str_SafeSprintf(name, sizeof(name), "%d/%d", id, childId);
    rwintest_Place(name, rwin_GetChildByID(parent, childId));
}

void rwintest_PlaceById(int id) {
    char name[16];
    str_SafeSprintf(name, sizeof(name), "%d", id);
    rwintest_Place(name, rwin_GetChildByID(screen.panel, id));
}

// Starts from a zeroed description, so whatever is not set here stays zero. A null parent means
// the panel, which must exist by then; a null text becomes an empty string, and the same string
// fills both text and caption.
RWin* rwintest_Make(int kind, int id, int x, int y, int width, int height, const char* text, const char* bitmap,
                    uint32_t style = 0, RWin* parent = nullptr, RWinProc proc = nullptr) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = parent ? parent : screen.panel;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.x = x;
    desc.y = y;
    desc.width = width;
    desc.height = height;
    desc.style = style;
    desc.textColour = kTextColour;
    desc.proc = proc;
    str_SafeCopy(desc.text, text ? text : "", sizeof(desc.text));
    str_SafeCopy(desc.caption, text ? text : "", sizeof(desc.caption));
    if (bitmap) str_SafeCopy(desc.bitmap, bitmap, sizeof(desc.bitmap));
    return rwin_CreateWindow(kind, &desc);
}

// Hangs the menu from the bottom edge of the given window: with its corner at 20, 230 and a height
// of 32, the menu goes to 20, 262.
void rwintest_OpenMenu(RWin* under) {
    int x = 0, y = 0;
    rwin_WindowToScreen(under, &x, &y);
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = screen.panel;  // the owner; the menu's rectangle is in root coordinates
    desc.id = RWINTEST_MENU;
    desc.flags = RWF_VISIBLE;
    desc.x = x;
    desc.y = y + under->height;
    RWin* menu = rwin_CreateWindow(RWIN_KIND_POPUPMENU, &desc);
    if (!menu) return;
    for (const MenuEntry& entry : kMenuEntries)
        rwin_SendMessage(menu, RWM_PM_ADDITEM, (int64_t)(intptr_t)entry.text, entry.value);
    // The description asked for no size, so the rectangle is read back from the window itself,
    // once its entries are in.
    char name[16];
    str_SafeSprintf(name, sizeof(name), "%d", RWINTEST_MENU);
    rwintest_Place(name, menu);
}

// A notification from one of the panel's windows (a = its id; b differs by
// kind, so the sender is found by its id), or the menu's choice (a = the
// entry's value, above every id).
void rwintest_Command(int64_t a) {
    RWin* panel = screen.panel;
    if (a >= kMenuEntries[0].value) {
        rwintest_Value(RWINTEST_MENU, "menu", a);
        return;
    }
    // The range test comes before the narrowing to int, so a large value cannot wrap round to a
    // valid id. It also shuts out zero, negatives and the panel's own id, 900.
    RWin* sender = a > 0 && a < RWINTEST_PANEL ? rwin_GetChildByID(panel, (int)a) : nullptr;
    if (!sender) return;
    switch (a) {
    case RWINTEST_BUTTON: rwintest_Value((int)a, "button", 0); break;
    case RWINTEST_CHECK: rwintest_Value((int)a, "check", rwin_GetCheck(panel, (int)a)); break;
    case RWINTEST_RADIO_A:
    case RWINTEST_RADIO_B: rwintest_Value((int)a, "radio", sender->state); break;
    // The text is printed as it stands, so an empty box gives a line with nothing after "edit ".
    case RWINTEST_EDIT: {
        char name[16];
        str_SafeSprintf(name, sizeof(name), "%d", (int)a);
        rwintest_Line(name, "edit", sender->text);
        break;
    }
    case RWINTEST_SCROLL: {
        RWinScrollInfo info;
        rwin_GetScrollInfo(sender, &info);
        rwintest_Value((int)a, "scroll", info.position);
        break;
    }
    case RWINTEST_LIST: rwintest_Value((int)a, "list", rwin_SendMessage(sender, RWM_LB_GETSEL, 0, 0)); break;
    case RWINTEST_COMBO: rwintest_Value((int)a, "combo", rwin_SendMessage(sender, RWM_CB_GETSEL, 0, 0)); break;
    // The button's line is written before the menu opens, so "ui 9 button 0" precedes the menu's
    // position.
    case RWINTEST_MENU_BUTTON:
        rwintest_Value((int)a, "button", 0);
        rwintest_OpenMenu(sender);
        break;
    case RWINTEST_SLIDER: rwintest_Value((int)a, "slider", rwin_SendMessage(sender, RWM_SL_GETPOS, 0, 0)); break;
    default: break;
    }
}

// Where an open drop-down list is, once per opening.
void rwintest_Poll(void) {
    // The list is looked up as a child of the box. Its absence means closed and resets the latch,
    // so the next opening found by the timer is reported again.
    RWin* combo = rwin_GetChildByID(screen.panel, RWINTEST_COMBO);
    RWin* list = combo ? rwin_GetChildByID(combo, RWIN_CB_LIST_ID) : nullptr;
    if (!list) {
        screen.dropdownShown = 0;
        return;
    }
    if (screen.dropdownShown) return;
    screen.dropdownShown = 1;
    int x = 0, y = 0;
    rwin_WindowToScreen(list, &x, &y);
    char name[16], text[64];
    str_SafeSprintf(name, sizeof(name), "%d", RWINTEST_COMBO);
    // Five numbers instead of rwintest_Place's four: the row count follows the size, so that a
    // row's height can be worked out from the line.
    str_SafeSprintf(text, sizeof(text), "%d %d %d %d %d", x, y, list->width, list->height,
                    (int)rwin_SendMessage(list, RWM_LB_GETROWS, 0, 0));
    rwintest_Line(name, "dropdown", text);
}

// Commands, timer ticks and drawing end here with 1; everything else, destruction included, goes
// on to the default procedure. The comparisons with screen.panel skip messages that arrive while
// the panel is still being created, before its pointer is stored.
int64_t rwintest_PanelProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_COMMAND:
        if (window == screen.panel) rwintest_Command(a);
        return 1;
    case RWM_TIMER:
        if (a == kPollTimer && window == screen.panel) rwintest_Poll();
        return 1;
    case RWM_DRAW: return 1;  // the tree walk draws the panel's background
    case RWM_DESTROY:
        if (window == screen.panel) {
            // The timer is stopped first, because the clearing below forgets its pointer.
            rwin_KillTimer(screen.timer);
            memset(&screen, 0, sizeof(screen));
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Only listens: both messages still reach the default procedure. A press of OK relayed to the
// first page prints "ui 111 page 1000".
int64_t rwintest_PageProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_COMMAND) rwintest_Value(window->id, "page", a);
    if (message == RWM_SHOW && a == RWIN_SHOW) rwintest_Value(window->id, "show", 1);
    return rwin_DefWindowProc(window, message, a, b);
}

// Collects the windows in an array so that one loop can test them all; 12 of its 16 places are
// used, so grow it if more than four are added. Until that loop any pointer may be null, hence the
// guards round the settings. On failure it leaves what was made for the caller to close.
int rwintest_Build(void) {
    RWin* made[16];
    int n = 0;
    made[n++] = rwintest_Make(RWIN_KIND_LABEL, RWINTEST_LABEL, 20, 10, 500, 24, "Toolkit test screen", nullptr);
    made[n++] = rwintest_Make(RWIN_KIND_BUTTON, RWINTEST_BUTTON, 20, 50, 128, 32, "Button", "button_medium.tga");
    made[n++] = rwintest_Make(RWIN_KIND_CHECKBOX, RWINTEST_CHECK, 20, 100, 160, 16, "Check box", "TT_CheckBox.tga");
    RWin* radioA =
        rwintest_Make(RWIN_KIND_RADIOBUTTON, RWINTEST_RADIO_A, 20, 130, 160, 16, "Radio A", "TT_RadioButton.tga");
    RWin* radioB =
        rwintest_Make(RWIN_KIND_RADIOBUTTON, RWINTEST_RADIO_B, 20, 155, 160, 16, "Radio B", "TT_RadioButton.tga");
    if (radioA) radioA->group = 1;
    if (radioB) radioB->group = 1;
    made[n++] = radioA;
    made[n++] = radioB;
    RWin* edit = rwintest_Make(RWIN_KIND_EDIT, RWINTEST_EDIT, 20, 190, 200, 22, "", nullptr);
    if (edit) {
        // rwintest_Make gives a near-white text colour meant for the dark panel; on a white box it
        // would be unreadable, so the box gets black text.
        edit->backgroundColour = kBoxColour;
        edit->textColour = kInkColour;
    }
    made[n++] = edit;
    made[n++] = rwintest_Make(RWIN_KIND_BUTTON, RWINTEST_MENU_BUTTON, 20, 230, 128, 32, "Menu", "button_medium.tga");
    RWin* slider = rwintest_Make(RWIN_KIND_SLIDER, RWINTEST_SLIDER, 20, 300, 300, 16, "", nullptr);
    made[n++] = slider;
    RWin* bar = rwintest_Make(RWIN_KIND_SCROLLBAR, RWINTEST_SCROLL, 260, 50, 16, 200, "", nullptr);
    if (bar) rwin_SetScrollInfo(bar, 0, 100, 0, 10);
    made[n++] = bar;
    // Room for 8 rows of 20 pixels, 160 in all, against 20 items, so the list has something to
    // scroll.
    RWin* list = rwintest_Make(RWIN_KIND_LISTBOX, RWINTEST_LIST, 300, 50, 200, 8 * kListRowHeight, "", nullptr);
    if (list) {
        list->backgroundColour = kBoxColour;
        list->textColour = kInkColour;
        rwin_SendMessage(list, RWM_LB_SETROWHEIGHT, 0, kListRowHeight);
        for (int i = 0; i < kListItems; i++) {
            // This buffer lives for one pass of the loop, so the pointer sent is good only during
            // the call.
            char text[32];
            str_SafeSprintf(text, sizeof(text), "List item %d", i);
            rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)text, 0);
        }
    }
    made[n++] = list;
    RWin* combo = rwintest_Make(RWIN_KIND_COMBOBOX, RWINTEST_COMBO, 540, 50, 200, 22, "", nullptr);
    if (combo) {
        combo->backgroundColour = kBoxColour;
        combo->textColour = kInkColour;
        for (int i = 0; i < kComboItems; i++) {
            char text[32];
            str_SafeSprintf(text, sizeof(text), "Choice %d", i);
            rwin_SendMessage(combo, RWM_CB_ADDITEM, (int64_t)(intptr_t)text, 0);
        }
        rwin_SendMessage(combo, RWM_CB_SETSEL, 0, 0);
    }
    made[n++] = combo;
    RWin* tabs = rwintest_Make(RWIN_KIND_TABCONTROL, RWINTEST_TABS, 340, 260, 440, 300, "", nullptr);
    made[n++] = tabs;
    // Must come before the pages are made: with a null tab control as parent, rwintest_Make would
    // quietly put them on the panel instead.
    for (int i = 0; i < n; i++)
        if (!made[i]) return 0;
    RWin* first = rwintest_Make(RWIN_KIND_WINDOW, RWINTEST_PAGE_FIRST, 0, 0, 10, 10, "First", nullptr, 0, tabs,
                                rwintest_PageProc);
    RWin* second = rwintest_Make(RWIN_KIND_WINDOW, RWINTEST_PAGE_SECOND, 0, 0, 10, 10, "Second", nullptr, 0, tabs,
                                 rwintest_PageProc);
    if (!first || !second) return 0;
    first->backgroundColour = 0xFF30485A;
    second->backgroundColour = 0xFF5A4830;
    rwin_SendMessage(tabs, RWM_TC_ADDPAGE, (int64_t)(intptr_t)first, 0);
    rwin_SendMessage(tabs, RWM_TC_ADDPAGE, (int64_t)(intptr_t)second, 0);
    // Both labels may use id 1 because they have different parents. Their results are not tested,
    // so a missing label does not fail the build.
    rwintest_Make(RWIN_KIND_LABEL, 1, 10, 10, 300, 24, "The first page", nullptr, 0, first);
    rwintest_Make(RWIN_KIND_LABEL, 1, 10, 10, 300, 24, "The second page", nullptr, 0, second);
    return 1;
}

// Runs only after a successful build, so the controls whose children are looked up here exist. The
// title label and the pages are left out.
void rwintest_PlaceAll(void) {
    for (int id : {RWINTEST_BUTTON, RWINTEST_CHECK, RWINTEST_RADIO_A, RWINTEST_RADIO_B, RWINTEST_EDIT, RWINTEST_SCROLL,
                   RWINTEST_LIST, RWINTEST_COMBO, RWINTEST_MENU_BUTTON, RWINTEST_SLIDER, RWINTEST_TABS})
        rwintest_PlaceById(id);
    RWin* panel = screen.panel;
    rwintest_PlaceChild(RWINTEST_SCROLL, rwin_GetChildByID(panel, RWINTEST_SCROLL), RWIN_SB_THUMB);
    rwintest_PlaceChild(RWINTEST_SCROLL, rwin_GetChildByID(panel, RWINTEST_SCROLL), RWIN_SB_DOWN);
    rwintest_PlaceChild(RWINTEST_SLIDER, rwin_GetChildByID(panel, RWINTEST_SLIDER), 1);
    RWin* tabs = rwin_GetChildByID(panel, RWINTEST_TABS);
    rwintest_PlaceChild(RWINTEST_TABS, tabs, 2);
    rwintest_PlaceChild(RWINTEST_TABS, tabs, RWIN_TC_OK);
}

}  // namespace

int rwintest_Requested(void) { return envswitch_IsOn("ORU_DEV_UI_TEST_SCREEN", "ORU_UI_TEST_SCREEN"); }

// Opening twice is harmless: the second call returns 1 and prints nothing. A screen size that is
// not positive fails before anything is made.
int rwintest_Open(void) {
    if (screen.panel) return 1;
    int32_t width = 0, height = 0;
    rwin_GetScreenSize(&width, &height);
    if (width <= 0 || height <= 0) return 0;
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.flags = RWF_VISIBLE;
    desc.id = RWINTEST_PANEL;
    desc.width = width;
    desc.height = height;
    desc.backgroundColour = kPanelColour;
    desc.proc = rwintest_PanelProc;
    // Stored before building, since rwintest_Make uses it as the default parent.
    screen.panel = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!screen.panel) return 0;
    if (!rwintest_Build()) {
        rwintest_Close();
        return 0;
    }
    screen.timer = rwin_SetTimer(screen.panel, kPollTimer, kPollTicks);
    rwintest_PlaceAll();
    // Written last, so a reader that waits for this line already has every position printed on
    // opening.
    rwintest_Line("screen", "ready", "1");
    return 1;
}

// When the screen was not asked for, the second call never runs and nothing is built.
int rwintest_OpenIfRequested(void) { return rwintest_Requested() && rwintest_Open(); }

// Destroying the panel makes its procedure stop the timer and clear the record; the clearing here
// also covers a panel that is no longer live.
void rwintest_Close(void) {
    if (rwin_IsLive(screen.panel)) rwin_DestroyWindow(screen.panel);
    memset(&screen, 0, sizeof(screen));
}
