/*
rwintab.cpp

The tab control (kind 13): a dialog with up to eight pages, a row of
button-look radio buttons (ids 1-8, radio group 1) that switch between them
and, by style, the buttons OK (1000), EXIT (1001) and APPLY (1004). Pages are
the caller's own windows, created as children of the tab control and added
in tab order; the control relays its buttons to every page, so that each
page stores (1000) or drops (1001) its settings, and APPLY stays greyed until
a page says something changed (RWM_TC_ENABLEAPPLY).

Kind state: the eight pages by pool index (-1 none), the page count and the
current page. A page may destroy the control while it is told, so nothing of
the control is touched after a relay without checking it is still live.
*/
#include "game/ui/rwintab.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/error.h"
#include "shared/core/str.h"

namespace {
enum { kPages = 0, kCount = RWIN_TC_PAGES, kCurrent };
static_assert(kCurrent < RWIN_KIND_STATE, "the tab control's state fits the kind state");

constexpr const char* kButtonBitmap = "dmgbutton.tga";
constexpr int kTabGroup = 1;
constexpr int kMargin = 5;
constexpr int kPageTop = 50;
// Sizes of the buttons while their bitmap is missing (a radio button's strip
// is four frames high).
constexpr int kFallbackButtonWidth = 100;
constexpr int kFallbackButtonHeight = 24;

RWin* rwin_TabPage(RWin* tabs, int index) {
    RWinData* d = rwin_State();
    if (!d || index < 0 || index >= RWIN_TC_PAGES || index >= tabs->kindState[kCount]) return nullptr;
    int pool = tabs->kindState[kPages + index];
    if (pool < 0 || pool >= RWIN_MAX_WINDOWS) return nullptr;
    RWin* page = &d->windows[pool];
    return rwin_IsLive(page) ? page : nullptr;
}

RWin* rwin_TabMakeButton(RWin* tabs, int kind, int id, const char* text, uint32_t flags, uint32_t style) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = tabs;
    desc.id = id;
    desc.flags = flags;
    desc.style = style;
    desc.font = tabs->font;
    desc.textColour = tabs->textColour;
    desc.width = kFallbackButtonWidth;
    desc.height = kind == RWIN_KIND_RADIOBUTTON ? 4 * kFallbackButtonHeight : kFallbackButtonHeight;
    if (kind == RWIN_KIND_RADIOBUTTON) desc.group = kTabGroup;
    str_SafeCopy(desc.text, text, sizeof(desc.text));
    str_SafeCopy(desc.bitmap, kButtonBitmap, sizeof(desc.bitmap));
    desc.bitmapReload = 1;
    return rwin_CreateWindow(kind, &desc);
}

void rwin_TabPlace(RWin* button, int x, int y) {
    if (button) rwin_MoveWindow(button, x, y, button->width, button->height);
}

void rwin_TabCreate(RWin* tabs) {
    for (int i = 0; i < RWIN_TC_PAGES; i++) tabs->kindState[kPages + i] = -1;
    tabs->kindState[kCount] = 0;
    tabs->kindState[kCurrent] = 0;
    for (int id = 1; id <= RWIN_TC_PAGES && rwin_IsLive(tabs); id++) {
        RWin* tab = rwin_TabMakeButton(tabs, RWIN_KIND_RADIOBUTTON, id, "", 0, RWIN_RS_BUTTONLOOK);
        if (tab) rwin_TabPlace(tab, (id - 1) * tab->width, kMargin);
    }
    if (!rwin_IsLive(tabs) || (tabs->style & RWIN_TCS_NOBUTTONS)) return;
    RWin* ok = rwin_TabMakeButton(tabs, RWIN_KIND_BUTTON, RWIN_TC_OK, "OK", RWF_VISIBLE, RWIN_BS_PULSEHOVER);
    if (!ok || !rwin_IsLive(tabs)) return;
    int b = ok->width;
    int y = tabs->height - ok->height - kMargin;
    if (tabs->style & RWIN_TCS_OKONLY) {
        rwin_TabPlace(ok, tabs->width - b - 10, y);
        return;
    }
    rwin_TabPlace(ok, tabs->width - 3 * b - 30, y);
    RWin* exit = rwin_TabMakeButton(tabs, RWIN_KIND_BUTTON, RWIN_TC_EXIT, "EXIT", RWF_VISIBLE, RWIN_BS_PULSEHOVER);
    rwin_TabPlace(exit, tabs->width - 2 * b - 20, y);
    RWin* apply = rwin_TabMakeButton(tabs, RWIN_KIND_BUTTON, RWIN_TC_APPLY, "APPLY", RWF_VISIBLE | RWF_DISABLED,
                                     RWIN_BS_PULSEHOVER);
    rwin_TabPlace(apply, tabs->width - b - 10, y);
}

void rwin_TabAddPage(RWin* tabs, RWin* page) {
    int* s = tabs->kindState;
    if (s[kCount] >= RWIN_TC_PAGES) {
        REPORT(ERROR_LEVEL_WARNING, "rwin_TabControlWndProc(): wlist blown, ignoring new tab page");
        return;
    }
    // A page that is not a live window would leave a hole the buttons and
    // the relays would stumble over.
    if (!rwin_IsLive(page) || page == tabs) {
        REPORT(ERROR_LEVEL_WARNING, "rwin_TabControlWndProc(): the tab page is not a window");
        return;
    }
    s[kPages + s[kCount]] = rwin_Index(page);
    s[kCurrent] = 0;
    s[kCount]++;
    int count = s[kCount];
    if (count == 1) {
        rwin_ShowWindow(page, RWIN_SHOW);
        if (RWin* first = rwin_GetChildByID(tabs, 1)) first->state = 1;
    } else {
        rwin_ShowWindow(page, RWIN_HIDE);
    }
    if (!rwin_IsLive(tabs) || !rwin_IsLive(page)) return;
    int height = tabs->height - ((tabs->style & RWIN_TCS_NOBUTTONS) ? 50 : 100);
    rwin_MoveWindow(page, kMargin, kPageTop, tabs->width - 2 * kMargin, height);
    if (!rwin_IsLive(tabs) || !rwin_IsLive(page)) return;
    RWin* tab = rwin_GetChildByID(tabs, count);
    rwin_ShowWindow(tab, RWIN_SHOW);
    if (!rwin_IsLive(tab)) return;
    str_SafeCopy(tab->text, page->text, sizeof(tab->text));
    tab->hotKey = rwin_GetHotKeyChar(tab, tab->text);
}

void rwin_TabSelectPage(RWin* tabs, RWin* page) {
    int* s = tabs->kindState;
    int found = -1;
    for (int i = 0; i < s[kCount]; i++)
        if (i != s[kCurrent] && rwin_TabPage(tabs, i) == page) {
            found = i;
            break;
        }
    if (found < 0 || !page) return;
    rwin_SetRadioGroup(tabs, kTabGroup, 0);
    if (RWin* tab = rwin_GetChildByID(tabs, found + 1)) tab->state = 1;
    if (RWin* shown = rwin_TabPage(tabs, s[kCurrent])) rwin_ShowWindow(shown, RWIN_HIDE);
    if (!rwin_IsLive(tabs)) return;
    rwin_ShowWindow(page, RWIN_SHOW);
    if (rwin_IsLive(tabs)) s[kCurrent] = found;
}

// Tells every page, in page order; 0 when the tab control went meanwhile.
bool rwin_TabTellPages(RWin* tabs, int64_t command) {
    RWin* pages[RWIN_TC_PAGES];
    int count = tabs->kindState[kCount];
    for (int i = 0; i < count; i++) pages[i] = rwin_TabPage(tabs, i);
    for (int i = 0; i < count; i++) {
        if (pages[i] && rwin_IsLive(pages[i]))
            rwin_SendMessage(pages[i], RWM_COMMAND, command, (int64_t)(intptr_t)tabs);
        if (!rwin_IsLive(tabs)) return false;
    }
    return true;
}

void rwin_TabClose(RWin* tabs, int answer) {
    if (!rwin_TabTellPages(tabs, answer)) return;
    RWinResultFn callback = tabs->resultCallback;
    if (callback) callback(answer);
    if (rwin_IsLive(tabs)) rwin_DestroyWindow(tabs);
}

void rwin_TabCommand(RWin* tabs, int64_t id) {
    if (id >= 1 && id <= RWIN_TC_PAGES) {
        if (RWin* page = rwin_TabPage(tabs, (int)id - 1))
            rwin_SendMessage(tabs, RWM_TC_SELECTPAGE, (int64_t)(intptr_t)page, 0);
        return;
    }
    switch (id) {
    case RWIN_TC_OK:
    case RWIN_TC_EXIT: rwin_TabClose(tabs, (int)id); break;
    case RWIN_TC_APPLY:
        if (!rwin_TabTellPages(tabs, RWIN_TC_OK)) return;
        rwin_EnableWindow(rwin_GetChildByID(tabs, RWIN_TC_APPLY), 0);
        break;
    case RWIN_TC_PAGECOMMAND1:
    case RWIN_TC_PAGECOMMAND1 + 1:
    case RWIN_TC_PAGECOMMAND1 + 2:
    case RWIN_TC_PAGECOMMAND1 + 3: rwin_TabTellPages(tabs, id); break;
    default: break;
    }
}
}  // namespace

/*
rwin_TabControlWndProc

Builds its buttons, keeps its pages and relays its buttons to them; every
message then goes on to the default procedure.
*/
int64_t rwin_TabControlWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: rwin_TabCreate(window); break;
    case RWM_COMMAND: rwin_TabCommand(window, a); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW)
            if (RWin* page = rwin_TabPage(window, window->kindState[kCurrent])) rwin_SendMessage(page, RWM_SHOW, 1, 0);
        break;
    case RWM_PARENTRESIZED:
        if (rwin_IsLive(window->parent))
            rwin_MoveWindow(window, (window->parent->width - window->width) / 2,
                            (window->parent->height - window->height) / 2, window->width, window->height);
        break;
    case RWM_TC_ADDPAGE: rwin_TabAddPage(window, (RWin*)(intptr_t)a); break;
    case RWM_TC_SELECTPAGE: rwin_TabSelectPage(window, (RWin*)(intptr_t)a); break;
    case RWM_TC_ENABLEAPPLY: rwin_EnableWindow(rwin_GetChildByID(window, RWIN_TC_APPLY), 1); break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
