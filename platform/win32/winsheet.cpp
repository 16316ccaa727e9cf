// Property sheets in the window model. A sheet is a window of its own class
// whose record (a Sheet) holds its pages; the tab control is a plain child
// that answers the tab rectangles, the buttons are the dialog layer's.
#include "platform/win32/winsheet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/winuser_internal.h"

// Copies the caller's pages into a Sheet, builds the frame, tabs, tooltip and buttons around them,
// and for a modal sheet runs the message loop until it closes. A page's window is made when the
// page is first selected, and pages can refuse to be left or applied through their answers to
// notifications. The Sheet hangs on the frame's user data, where winsheet_Of finds it. Closing
// only hides the sheet and sets a flag; the modal loop or winsheet_LoopFilter destroys it later.
// Page code may destroy the sheet while it is being notified, so its state is tested again
// afterwards.
struct PropSheetPageTag {
    PROPSHEETPAGE page;
    std::string title;
};

namespace {

constexpr const char* kSheetClass = "oru_PropertySheet";
constexpr int kMargin = 7;
constexpr int kTabHeight = 24;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// PropertySheet refuses a header with more pages than this.
constexpr int kMaxPages = 32;

// The window stays null until the page is first selected, and tab is in the tab control's client
// coordinates. The dialog is handed the address of page, so the vector must not grow once page
// windows exist.
struct SheetPage {
    PROPSHEETPAGE page;  // the copy the page's WM_INITDIALOG points at
    std::string title;
    HWND window = nullptr;
    RECT tab{};
};

struct Sheet {
    std::vector<SheetPage> pages;
    // -1 while no page is shown: before the first selection and after WM_DESTROY.
    int current = -1;
    // Set by OK, Cancel or the close box. The window is hidden by then but exists until a loop
    // destroys it.
    bool closed = false;
    bool dying = false;  // WM_DESTROY arrived: the pages hear nothing more
    bool modal = false;
    // Gives a modal sheet its result of 1; it stays false when the sheet is cancelled.
    bool okChosen = false;
    HWND tab = nullptr;
    HWND tooltip = nullptr;
};

struct WinSheet {
    // A destroyed sheet's record stays until no notification is under way,
    // so that code still unwinding from one finds it marked dying.
    std::vector<std::unique_ptr<Sheet>> sheets;
    // A depth, not a flag: one notification can lead to another, and only the end of the outermost
    // brings it back to 0.
    int notifying = 0;
};

WinSheet& winsheet() {
    static WinSheet state;
    return state;
}

// The class is compared first so that another window's user data is never taken for a Sheet. It
// also returns null once WM_DESTROY has cleared the pointer, even if the window still exists at
// that moment.
Sheet* winsheet_Of(HWND hwnd) {
    if (!IsWindow(hwnd) || strcmp(GetWindowClassName(hwnd), kSheetClass) != 0) return nullptr;
    return (Sheet*)GetWindowUserData(hwnd);
}

// Sends a notification to one page; its answer (DWLP_MSGRESULT) comes back.
LRESULT winsheet_Notify(HWND sheet, Sheet* s, int index, UINT code) {
    // The 0 returned for a missing page is also the answer that agrees, so a page without a window
    // never blocks a change.
    if (s->dying || index < 0 || index >= (int)s->pages.size()) return 0;
    HWND page = s->pages[(size_t)index].window;
    if (!IsWindow(page)) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = sheet;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    // Holds off the clean-up in PropertySheet: if the page opens another sheet from here, no Sheet
    // is freed while this call still uses it.
    winsheet().notifying++;
    LRESULT answer = SendMessage(page, WM_NOTIFY, 0, (LPARAM)(uintptr_t)&n);
    winsheet().notifying--;
    return answer;
}

// The page area inside the tab control, in the sheet's client coordinates.
RECT winsheet_PageArea(HWND sheet) {
    RECT tab{};
    GetWindowRect(GetDlgItem(sheet, IDTAB_SHEET), &tab);
    RECT frame{};
    GetWindowRect(sheet, &frame);
    int x = tab.left - frame.left, y = tab.top - frame.top;
    // With the tab control at 7, 7 the page starts at 11, 35: 4 pixels of border, and 24 for the
    // tabs on top. PropertySheet adds the same amounts to the largest page, so that page fits
    // exactly.
    return {x + 4, y + kTabHeight + 4, x + (tab.right - tab.left) - 4, y + (tab.bottom - tab.top) - 4};
}

bool winsheet_MakePage(HWND sheet, Sheet* s, int index) {
    SheetPage& p = s->pages[(size_t)index];
    // A page is made once. If its window has since been destroyed, this fails and does not make it
    // again.
    if (p.window) return IsWindow(p.window);
    p.window =
        CreateDialogParam(p.page.hInstance, p.page.pszTemplate, sheet, p.page.pfnDlgProc, (LPARAM)(uintptr_t)&p.page);
    if (!p.window) return false;
    RECT area = winsheet_PageArea(sheet);
    MoveWindow(p.window, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
    return true;
}

// Shows the page at index: the shown one must agree to be left first.
bool winsheet_Select(HWND sheet, Sheet* s, int index) {
    if (s->closed || s->dying || index < 0 || index >= (int)s->pages.size()) return false;
    if (index == s->current) return true;
    // Any nonzero answer keeps the current page in place.
    if (s->current >= 0 && winsheet_Notify(sheet, s, s->current, PSN_KILLACTIVE)) return false;
    // A page may destroy the sheet while it handles a notification or its WM_INITDIALOG.
    if (s->dying || !winsheet_MakePage(sheet, s, index) || s->dying) return false;
    // The old page is hidden only after the new one exists, so a page that cannot be made leaves
    // the old one showing.
    if (s->current >= 0 && IsWindow(s->pages[(size_t)s->current].window))
        ShowWindow(s->pages[(size_t)s->current].window, SW_HIDE);
    // Set before PSN_SETACTIVE, so that a page asking for the current one while handling it gets
    // itself.
    s->current = index;
    ShowWindow(s->pages[(size_t)index].window, SW_SHOW);
    winsheet_Notify(sheet, s, index, PSN_SETACTIVE);
    return true;
}

// Apply: the shown page must agree to be left, then every page that was made
// hears PSN_APPLY; one that refuses is shown and stops the rest.
bool winsheet_Apply(HWND sheet, Sheet* s) {
    if (s->current >= 0 && winsheet_Notify(sheet, s, s->current, PSN_KILLACTIVE)) return false;
    for (int i = 0; i < (int)s->pages.size(); i++) {
        // A page that was never opened has nothing to apply.
        if (!s->pages[(size_t)i].window) continue;
        LRESULT answer = winsheet_Notify(sheet, s, i, PSN_APPLY);
        // The page may have destroyed the sheet while applying. The record itself is still there,
        // so dying can be read.
        if (!winsheet_Of(sheet) || s->dying) return false;
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
            // A refusing page that is not in view is brought forward without PSN_KILLACTIVE, as
            // the shown page already agreed to be left.
            if (i != s->current) {
                int old = s->current;
                s->current = -1;
                if (old >= 0) ShowWindow(s->pages[(size_t)old].window, SW_HIDE);
                s->current = i;
                ShowWindow(s->pages[(size_t)i].window, SW_SHOW);
                winsheet_Notify(sheet, s, i, PSN_SETACTIVE);
            }
            return false;
        }
    }
    // Everything is applied, so the button goes grey until a page sends PSM_CHANGED.
    if (HWND apply = GetDlgItem(sheet, IDAPPLY_SHEET)) EnableWindow(apply, FALSE);
    return true;
}

// Ends the sheet without destroying it. When it was not OK, each page that was made first hears
// PSN_RESET; the pages cannot refuse.
void winsheet_Close(HWND sheet, Sheet* s, bool ok) {
    if (!ok)
        for (int i = 0; i < (int)s->pages.size(); i++)
            if (s->pages[(size_t)i].window) winsheet_Notify(sheet, s, i, PSN_RESET);
    // A page may have destroyed the sheet during its PSN_RESET, and then there is nothing left to
    // hide.
    if (!winsheet_Of(sheet)) return;
    s->closed = true;
    s->okChosen = ok;
    if (s->current >= 0 && IsWindow(s->pages[(size_t)s->current].window))
        ShowWindow(s->pages[(size_t)s->current].window, SW_HIDE);
    ShowWindow(sheet, SW_HIDE);
}

// True when hwnd is the sheet or lies below it. The limit of 64 steps ends the walk even if the
// parents never run out.
bool winsheet_Within(HWND sheet, HWND hwnd) {
    for (int depth = 0; hwnd && depth < 64; depth++, hwnd = GetParent(hwnd))
        if (hwnd == sheet) return true;
    return false;
}

// TRUE means that the message has been dealt with and the caller must not dispatch it again.
BOOL winsheet_IsDialogMessage(HWND sheet, Sheet* s, MSG* msg) {
    if (!msg || s->closed || s->dying || !winsheet_Within(sheet, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
        int n = (int)s->pages.size();
        if (n > 0) {
            // Going back is a step of n - 1, which keeps the sum from turning negative: from page
            // 0 of 3, (0 + 2) % 3 is page 2.
            int step = GetKeyState(VK_SHIFT) < 0 ? n - 1 : 1;
            winsheet_Select(sheet, s, (s->current + step) % n);
        }
        return TRUE;
    }
    // Escape and Enter are the sheet's (its Cancel and OK), wherever the focus is.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        HWND button = GetDlgItem(sheet, msg->wParam == VK_ESCAPE ? IDCANCEL : IDOK);
        // A hidden or disabled button is not clicked. Enter is then swallowed, while Escape still
        // closes the sheet.
        if (button && IsWindowVisible(button) && IsWindowEnabled(button))
            windlg_UserClick(button);
        else if (msg->wParam == VK_ESCAPE)
            SendMessage(sheet, WM_CLOSE, 0, 0);  // a sheet without its Cancel closes as its close box does
        return TRUE;
    }
    HWND page = s->current >= 0 ? s->pages[(size_t)s->current].window : nullptr;
    // The page's own dialog handling gets messages for its controls; those for the tab control and
    // the buttons are dispatched directly.
    if (page && winsheet_Within(page, msg->hwnd)) return IsDialogMessage(page, msg);
    DispatchMessage(msg);
    return TRUE;
}

LRESULT winsheet_Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Sheet* s = (Sheet*)GetWindowUserData(hwnd);
    // There is no record while the frame is being created or after WM_DESTROY, so those messages
    // get the default handling.
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) return 0;
        switch (LOWORD(wParam)) {
        case IDOK:
            // A page that refuses keeps the sheet open, as the close depends on the apply having
            // succeeded.
            if (winsheet_Apply(hwnd, s)) winsheet_Close(hwnd, s, true);
            return 0;
        case IDCANCEL: winsheet_Close(hwnd, s, false); return 0;
        case IDAPPLY_SHEET: winsheet_Apply(hwnd, s); return 0;
        default: return 0;
        }
    case WM_CLOSE: winsheet_Close(hwnd, s, false); return 0;
    case PSM_SETCURSEL: return winsheet_Select(hwnd, s, (int)wParam);
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        if (HWND apply = GetDlgItem(hwnd, IDAPPLY_SHEET)) EnableWindow(apply, message == PSM_CHANGED);
        return 0;
    case PSM_GETTABCONTROL: return (LRESULT)(uintptr_t)s->tab;
    case PSM_ISDIALOGMESSAGE: return winsheet_IsDialogMessage(hwnd, s, (MSG*)lParam);
    case PSM_GETCURRENTPAGEHWND:
        // A null answer once the sheet has closed lets the owner of a modeless sheet see that it
        // is finished.
        return s->closed || s->dying || s->current < 0 ? 0 : (LRESULT)(uintptr_t)s->pages[(size_t)s->current].window;
    case WM_DESTROY: {
        // From here on the pages hear nothing from the sheet, whatever has the focus.
        s->dying = true;
        s->current = -1;
        // From now on winsheet_Of finds nothing. The record is kept and freed by a later
        // PropertySheet call.
        SetWindowUserData(hwnd, nullptr);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The tab control holds no pages itself and reads them from its parent's Sheet. Under any other
// parent it reports 0 items and -1 as the selection.
LRESULT winsheet_TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Sheet* s = winsheet_Of(GetParent(hwnd));
    switch (message) {
    case TCM_GETITEMCOUNT: return s ? (LRESULT)s->pages.size() : 0;
    case TCM_GETCURSEL: return s ? s->current : -1;
    case TCM_GETTOOLTIPS: return s ? (LRESULT)(uintptr_t)s->tooltip : 0;
    case TCM_SETTOOLTIPS:
        if (s) s->tooltip = (HWND)wParam;
        return 0;
    case TCM_GETITEMRECT: {
        auto* rect = (RECT*)lParam;
        if (!s || !rect || wParam >= s->pages.size()) return FALSE;
        *rect = s->pages[wParam].tab;
        return TRUE;
    }
    case TCM_GETITEM: {
        // The title is cut to the caller's buffer: it is only shown.
        auto* item = (TCITEM*)lParam;
        if (!s || !item || wParam >= s->pages.size()) return FALSE;
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            const std::string& title = s->pages[wParam].title;
            // One byte is kept for the terminator: with cchTextMax 6, "Appearance" becomes
            // "Appea".
            size_t n = std::min(title.size(), (size_t)item->cchTextMax - 1);
            memcpy(item->pszText, title.data(), n);
            item->pszText[n] = 0;
        }
        return TRUE;
    }
    case WM_LBUTTONDOWN: {
        // A click on a tab is the user choosing its page (the window system sends it).
        int x = (int16_t)LOWORD(lParam), y = (int16_t)HIWORD(lParam);
        for (size_t i = 0; s && i < s->pages.size(); i++) {
            const RECT& r = s->pages[i].tab;
            // The right and bottom edges are excluded, so a point on the border of two tabs
            // belongs to the second one only.
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                winsheet_UserSelectTab(GetParent(hwnd), (int)i);
                break;
            }
        }
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void winsheet_RegisterClasses(void) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = winsheet_Proc;
    wc.lpszClassName = kSheetClass;
    RegisterClassEx(&wc);
    wc.lpfnWndProc = winsheet_TabProc;
    wc.lpszClassName = WC_TABCONTROL;
    RegisterClassEx(&wc);
    windlg_RegisterClasses();
}

HWND winsheet_Button(HWND sheet, const char* text, int id, int x, int y, DWORD style) {
    // For a child window the menu argument carries its id, which GetDlgItem and WM_COMMAND use.
    return CreateWindowEx(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, kButtonWidth,
                          kButtonHeight, sheet, (HMENU)(intptr_t)id, nullptr, nullptr);
}

}  // namespace

// Returns null for a page without a dialog procedure or a known template. pszTemplate holds a
// number in pointer form, not text.
HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page) {
    if (!page || !page->pfnDlgProc || !windlg_FindTemplate((int)(uintptr_t)page->pszTemplate)) return nullptr;
    auto* made = new PropSheetPageTag{*page, ""};
    if ((page->dwFlags & PSP_USETITLE) && page->pszTitle) made->title = page->pszTitle;
    // The title now lives in the string, so the copy must not keep pointing at the caller's text.
    made->page.pszTitle = nullptr;
    return made;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
    delete page;
    return page != nullptr;
}

// Returns -1 when the sheet cannot be made, the window handle for a modeless sheet, and for a
// modal one 1 after OK and 0 otherwise.
INT_PTR PropertySheet(const PROPSHEETHEADER* header) {
    if (!header || header->nPages == 0 || header->nPages > (UINT)kMaxPages) return -1;
    bool inline_pages = (header->dwFlags & PSH_PROPSHEETPAGE) != 0;
    if (inline_pages ? !header->ppsp : !header->phpage) return -1;
    winsheet_RegisterClasses();
    WinSheet& w = winsheet();
    // Records of destroyed sheets are freed here, and only when no notification up the call stack
    // could still be using one.
    if (w.notifying == 0)
        w.sheets.erase(std::remove_if(w.sheets.begin(), w.sheets.end(), [](const auto& p) { return p->dying; }),
                       w.sheets.end());
    auto sheetState = std::make_unique<Sheet>();
    Sheet* s = sheetState.get();
    int pageWidth = 0, pageHeight = 0;
    for (UINT i = 0; i < header->nPages; i++) {
        SheetPage p;
        if (inline_pages) {
            p.page = header->ppsp[i];
            if ((p.page.dwFlags & PSP_USETITLE) && p.page.pszTitle) p.title = p.page.pszTitle;
        } else {
            if (!header->phpage[i]) return -1;
            p.page = header->phpage[i]->page;
            p.title = header->phpage[i]->title;
        }
        const DialogTemplate* t = windlg_FindTemplate((int)(uintptr_t)p.page.pszTemplate);
        if (!t || !p.page.pfnDlgProc) return -1;
        // A page without a title of its own takes its template's.
        if (p.title.empty() && t->title) p.title = t->title;
        p.page.pszTitle = nullptr;  // the copy outlives the caller's texts
        // The sheet is sized for its largest page in each direction, since all pages share one
        // area.
        pageWidth = std::max(pageWidth, (int)t->cx);
        pageHeight = std::max(pageHeight, (int)t->cy);
        s->pages.push_back(p);
    }
    PFNPROPSHEETCALLBACK callback = (header->dwFlags & PSH_USECALLBACK) ? header->pfnCallback : nullptr;
    PropSheetFrame frame{WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_CONTROLPARENT};
    // Called before the window exists, so the callback can still change the styles in frame.
    if (callback) callback(nullptr, PSCB_PRECREATE, (LPARAM)(uintptr_t)&frame);

    // For a largest page of 300 by 200 the tab control is 308 by 232 and the sheet 322 by 276.
    int tabWidth = pageWidth + 8, tabHeight = pageHeight + kTabHeight + 8;
    int width = tabWidth + 2 * kMargin;
    int height = tabHeight + 3 * kMargin + kButtonHeight;
    HWND sheet =
        CreateWindowEx(frame.exStyle, kSheetClass, header->pszCaption ? header->pszCaption : "", frame.style,
                       CW_USEDEFAULT, CW_USEDEFAULT, width, height, header->hwndParent, nullptr, nullptr, nullptr);
    if (!sheet) return -1;
    // The list owns the record from here; s stays valid because only the pointer to it moves. On
    // the earlier failures sheetState frees it.
    w.sheets.push_back(std::move(sheetState));
    SetWindowUserData(sheet, s);
    s->modal = (header->dwFlags & PSH_MODELESS) == 0;
    s->tab = CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, kMargin, kMargin, tabWidth,
                            tabHeight, sheet, (HMENU)(intptr_t)IDTAB_SHEET, nullptr, nullptr);
    // Each tab as wide as its title; the tooltip names the page, always shown.
    s->tooltip =
        CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, sheet, nullptr, nullptr, nullptr);
    int x = 2;
    for (size_t i = 0; i < s->pages.size(); i++) {
        SheetPage& p = s->pages[i];
        // A rough width of 6 pixels per byte and 12 of padding: "General" gets 54, so the first
        // tab spans 2 to 56 and the next starts at 56.
        int w = 12 + 6 * (int)p.title.size();
        p.tab = {x, 2, x + w, kTabHeight};
        x += w;
        TOOLINFO tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = s->tab;
        tool.uId = i;
        tool.rect = p.tab;
        tool.lpszText = p.title.data();
        if (s->tooltip) SendMessage(s->tooltip, TTM_ADDTOOL, 0, (LPARAM)(uintptr_t)&tool);
    }
    // OK, Cancel and Apply, right-aligned under the tab control.
    int y = kMargin + tabHeight + kMargin;
    int right = width - kMargin;
    bool apply = (header->dwFlags & PSH_NOAPPLYNOW) == 0;
    int buttons = apply ? 3 : 2;
    // In a sheet 322 wide, right is 315 and three buttons start at 78, 159 and 240, the last
    // ending at 315. With two buttons the first starts at 159.
    int bx = right - buttons * kButtonWidth - (buttons - 1) * 6;
    winsheet_Button(sheet, "OK", IDOK, bx, y, BS_DEFPUSHBUTTON);
    winsheet_Button(sheet, "Cancel", IDCANCEL, bx + kButtonWidth + 6, y, BS_PUSHBUTTON);
    if (apply) {
        HWND a = winsheet_Button(sheet, "&Apply", IDAPPLY_SHEET, bx + 2 * (kButtonWidth + 6), y, BS_PUSHBUTTON);
        EnableWindow(a, FALSE);
    }
    if (callback) callback(sheet, PSCB_INITIALIZED, 0);
    // The callback may have destroyed the sheet, so it is looked up again before a page is
    // selected.
    if (!winsheet_Of(sheet)) return -1;

    // A start page out of range falls back to the first page.
    int start = header->nStartPage < header->nPages ? (int)header->nStartPage : 0;
    if (!winsheet_Select(sheet, s, start)) {
        DestroyWindow(sheet);
        return -1;
    }
    // Shown only now, with its first page in place.
    ShowWindow(sheet, SW_SHOW);
    if (!s->modal) return (INT_PTR)(uintptr_t)sheet;

    // A modal sheet nobody can see answers as Cancel would.
    MSG msg;
    bool shown = winuser_InstalledVideo() && !windlg_AnswerWithDefaults();
    // Messages of all the thread's windows pass through here, not just the sheet's. The loop also
    // ends if the sheet is destroyed from elsewhere or GetMessage returns 0.
    while (shown && winsheet_Of(sheet) && !s->closed && GetMessage(&msg, nullptr, 0, 0)) {
        if (!winsheet_IsDialogMessage(sheet, s, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // Read before DestroyWindow, after which winsheet_Of would no longer find the sheet.
    INT_PTR result = winsheet_Of(sheet) && s->okChosen ? 1 : 0;
    if (winsheet_Of(sheet)) DestroyWindow(sheet);
    return result;
}

// For the message loop that runs while a modeless sheet is open. A sheet found closed is destroyed
// here, and FALSE leaves the message to the caller.
BOOL winsheet_LoopFilter(HWND sheet, MSG* msg) {
    Sheet* s = winsheet_Of(sheet);
    if (!s) return FALSE;
    if (s->closed) {
        DestroyWindow(sheet);
        return FALSE;
    }
    return (BOOL)SendMessage(sheet, PSM_ISDIALOGMESSAGE, 0, (LPARAM)(uintptr_t)msg);
}

// Follows the same path as any selection, so the shown page can refuse. Choosing the page already
// shown counts as success.
int winsheet_UserSelectTab(HWND sheet, int index) {
    Sheet* s = winsheet_Of(sheet);
    return s && winsheet_Select(sheet, s, index) ? 1 : 0;
}

int winsheet_CurrentIndex(HWND sheet) {
    Sheet* s = winsheet_Of(sheet);
    return s && !s->closed ? s->current : -1;
}

// Null also for a page that has not been opened yet, since its window is made on first selection.
HWND winsheet_Page(HWND sheet, int index) {
    Sheet* s = winsheet_Of(sheet);
    if (!s || index < 0 || index >= (int)s->pages.size()) return nullptr;
    return s->pages[(size_t)index].window;
}
