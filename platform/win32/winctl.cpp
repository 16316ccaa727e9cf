// Image lists, the toolbar, tooltips and the status bar. Each control's state
// is a record hung on its window, made on WM_CREATE and freed on WM_DESTROY;
// image lists are records in a table named by serial handles, so that a
// destroyed list's handle reaches nothing.
#include "platform/win32/winctl.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/windlg.h"
#include "platform/win32/winlistview.h"
#include "platform/win32/winrange.h"
#include "platform/win32/wintree.h"

namespace {

// The size is fixed when the list is made. Each image is its own buffer of rows, so pixel (x, y)
// lies at y * cx + x: with cx 16, pixel (3, 2) is element 35.
struct ImageList {
    int cx = 16, cy = 16;
    std::vector<std::vector<uint32_t>> images;  // cx x cy pixels each, 0xRRGGBB, from the top
};

struct ToolbarButton {
    int image;
    int id;
    BYTE state;
    BYTE style;
    uintptr_t data;
};

// The buttons stand in the order they are drawn, left to right. The image list is only referred
// to: destroying the toolbar frees this record and leaves the list to its owner.
struct Toolbar {
    std::vector<ToolbarButton> buttons;
    HIMAGELIST images = nullptr;
    HWND tooltip = nullptr;
    int buttonWidth = 24, buttonHeight = 24;
};

// A tool is known by its window and id together. With callback set, text stays empty and hwnd is
// asked for the words at each hover.
struct Tool {
    UINT flags;
    HWND hwnd;
    UINT_PTR id;
    std::string text;
    bool callback;
};

// shown holds the outcome of the last hover until the next one, which is what winctl_TooltipText
// reads.
struct Tooltip {
    std::vector<Tool> tools;
    std::string shown;
    bool active = true;
};

// edges[i] is the right edge of part i, and a negative edge runs to the window's right side. edges
// and texts must keep the same length, because a part number is checked against edges alone before
// it indexes texts.
struct StatusBar {
    std::vector<int> edges{-1};
    std::vector<std::string> texts{""};
    bool simple = false;
};

// The windows hold bare pointers to the control records, so the lists keep them through
// unique_ptr: a growing vector moves the owners but not the records.
struct WinCtl {
    std::map<uintptr_t, ImageList> imageLists;
    // This only counts up, so a destroyed list's number is not given to a later list: after 0x7000
    // comes 0x7001, even if 0x7000 is gone.
    uintptr_t nextImageList = 0x7000;
    std::vector<std::unique_ptr<Toolbar>> toolbars;
    std::vector<std::unique_ptr<Tooltip>> tooltips;
    std::vector<std::unique_ptr<StatusBar>> statusBars;
};

WinCtl& winctl() {
    static WinCtl state;
    return state;
}

// The pointer leads into the map, where adding other lists does not move it; it is good until this
// list is destroyed.
ImageList* winctl_ImageList(HIMAGELIST h) {
    auto it = winctl().imageLists.find((uintptr_t)h);
    return it == winctl().imageLists.end() ? nullptr : &it->second;
}

// The record a control made on WM_CREATE, kept in the module's list and on the window.
template <typename T>
T* winctl_Attach(std::vector<std::unique_ptr<T>>& list, HWND hwnd) {
    list.push_back(std::make_unique<T>());
    SetWindowUserData(hwnd, list.back().get());
    return list.back().get();
}
template <typename T>
void winctl_Detach(std::vector<std::unique_ptr<T>>& list, HWND hwnd) {
    T* record = (T*)GetWindowUserData(hwnd);
    // The window lets go of the record before it is freed, so a message arriving later finds null
    // and goes to DefWindowProc.
    SetWindowUserData(hwnd, nullptr);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == record) {
            list.erase(it);
            return;
        }
}

// Separators are passed over because their id names no command and could equal a real button's.
// With duplicate ids the first button wins.
int winctl_ButtonIndex(const Toolbar* t, int id) {
    for (size_t i = 0; i < t->buttons.size(); i++)
        if (t->buttons[i].id == id && !(t->buttons[i].style & TBSTYLE_SEP)) return (int)i;
    return -1;
}

// A state bit of the button with this id set or cleared; FALSE for no such button.
LRESULT winctl_SetButtonBit(HWND hwnd, Toolbar* t, int id, BYTE bit, bool on) {
    int i = winctl_ButtonIndex(t, id);
    if (i < 0) return FALSE;
    BYTE& state = t->buttons[i].state;
    // The casts bring the promoted int back to a byte. Clearing bit 0x01 in state 0x05 gives 0x05
    // & ~0x01 = 0x04, and the other bits stay as they were.
    state = on ? (BYTE)(state | bit) : (BYTE)(state & ~bit);
    windlg_ControlChanged(hwnd);
    return TRUE;
}

void winctl_AddButtonTool(Toolbar* t, HWND toolbar, int id) {
    auto* tip = (Tooltip*)GetWindowUserData(t->tooltip);
    if (!tip || !IsWindow(t->tooltip)) return;
    // The toolbar's parent is the tool's owner and the command id its id, so a hover asks the
    // parent for the text with TTN_NEEDTEXT. The tool is appended directly, without TTM_ADDTOOL's
    // search for an existing one.
    tip->tools.push_back({0, GetParent(toolbar), (UINT_PTR)id, "", true});
}

LRESULT winctl_ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinCtl& c = winctl();
    if (message == WM_CREATE) {
        Toolbar* t = winctl_Attach(c.toolbars, hwnd);
        // Without this style the toolbar has no tooltip until TB_SETTOOLTIPS gives it one, and
        // buttons added before then get no tool.
        if (GetWindowStyle(hwnd) & TBSTYLE_TOOLTIPS)
            t->tooltip = CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_CHILD, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        return 0;
    }
    auto* t = (Toolbar*)GetWindowUserData(hwnd);
    if (message == WM_DESTROY) {
        winctl_Detach(c.toolbars, hwnd);
        return 0;
    }
    if (!t) return DefWindowProc(hwnd, message, wParam, lParam);
    int id = (int)wParam;
    // This index matters only to messages whose wParam is a command id. TB_INSERTBUTTON,
    // TB_DELETEBUTTON and TB_GETBUTTON take a position in wParam and must not use it.
    int i = winctl_ButtonIndex(t, id);
    switch (message) {
    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_SETBUTTONSIZE:
        // The low word is the width and the high word the height, each at least 1: 0x00180020
        // means 32 wide and 24 high.
        t->buttonWidth = std::max(1, (int)LOWORD((uintptr_t)lParam));
        t->buttonHeight = std::max(1, (int)HIWORD((uintptr_t)lParam));
        windlg_ControlChanged(hwnd);
        return TRUE;
    case TB_SETBITMAPSIZE: return TRUE;
    case TB_AUTOSIZE: {
        // Along the top of the parent, one row of buttons high.
        RECT parent;
        // The 4 extra pixels leave 2 above and 2 below the buttons, matching the margin in
        // winctl_ToolbarButtonRect; the default height is 24 + 4 = 28.
        if (GetClientRect(GetParent(hwnd), &parent))
            SetWindowPos(hwnd, nullptr, 0, 0, parent.right, t->buttonHeight + 4, SWP_NOZORDER);
        return 0;
    }
    case TB_SETIMAGELIST: {
        // The earlier handle goes back to the caller, since the toolbar does not destroy a list it
        // stops using.
        HIMAGELIST old = t->images;
        t->images = (HIMAGELIST)lParam;
        windlg_ControlChanged(hwnd);
        return (LRESULT)old;
    }
    case TB_GETIMAGELIST: return (LRESULT)t->images;
    case TB_ADDBUTTONS:
    case TB_INSERTBUTTON: {
        int count = message == TB_ADDBUTTONS ? (int)wParam : 1;
        const auto* add = (const TBBUTTON*)lParam;
        if (!add || count < 0 || count > 4096) return FALSE;
        // Adding always appends, while inserting puts the button before position wParam. With
        // three buttons, position 1 pushes the old second button to third place, and position 9 is
        // past the end and so appends. The comparison is unsigned, so -1 appends too.
        size_t at = message == TB_ADDBUTTONS || wParam > t->buttons.size() ? t->buttons.size() : (size_t)wParam;
        for (int k = 0; k < count; k++) {
            const TBBUTTON& b = add[k];
            // Adding k to the position keeps several buttons in the caller's order.
            t->buttons.insert(t->buttons.begin() + (long)at + k,
                              {b.iBitmap, b.idCommand, b.fsState, b.fsStyle, b.dwData});
            if (!(b.fsStyle & TBSTYLE_SEP)) winctl_AddButtonTool(t, hwnd, b.idCommand);
        }
        windlg_ControlChanged(hwnd);
        return TRUE;
    }
    case TB_DELETEBUTTON:
        // wParam is unsigned, so this one test also refuses a negative position.
        if (wParam >= t->buttons.size()) return FALSE;
        t->buttons.erase(t->buttons.begin() + (long)wParam);
        windlg_ControlChanged(hwnd);
        return TRUE;
    case TB_BUTTONCOUNT: return (LRESULT)t->buttons.size();
    case TB_COMMANDTOINDEX: return i;
    case TB_GETBUTTON: {
        auto* out = (TBBUTTON*)lParam;
        if (wParam >= t->buttons.size() || !out) return FALSE;
        const ToolbarButton& b = t->buttons[wParam];
        *out = TBBUTTON{b.image, b.id, b.state, b.style, {}, b.data, 0};
        return TRUE;
    }
    case TB_ENABLEBUTTON: return winctl_SetButtonBit(hwnd, t, id, TBSTATE_ENABLED, LOWORD((uintptr_t)lParam) != 0);
    case TB_CHECKBUTTON: return winctl_SetButtonBit(hwnd, t, id, TBSTATE_CHECKED, LOWORD((uintptr_t)lParam) != 0);
    case TB_PRESSBUTTON: return winctl_SetButtonBit(hwnd, t, id, TBSTATE_PRESSED, LOWORD((uintptr_t)lParam) != 0);
    case TB_HIDEBUTTON: return winctl_SetButtonBit(hwnd, t, id, TBSTATE_HIDDEN, LOWORD((uintptr_t)lParam) != 0);
    // A missing button answers 0 here, the same as a clear bit; TB_GETSTATE tells the two apart
    // with -1.
    case TB_ISBUTTONENABLED: return i >= 0 && (t->buttons[i].state & TBSTATE_ENABLED);
    case TB_ISBUTTONCHECKED: return i >= 0 && (t->buttons[i].state & TBSTATE_CHECKED);
    case TB_ISBUTTONPRESSED: return i >= 0 && (t->buttons[i].state & TBSTATE_PRESSED);
    case TB_GETSTATE: return i >= 0 ? t->buttons[i].state : -1;
    case TB_SETSTATE:
        if (i < 0) return FALSE;
        t->buttons[i].state = (BYTE)LOWORD((uintptr_t)lParam);
        windlg_ControlChanged(hwnd);
        return TRUE;
    // The tooltip window may have been destroyed on its own, so a dead handle is answered as null.
    case TB_GETTOOLTIPS: return (LRESULT)(IsWindow(t->tooltip) ? t->tooltip : nullptr);
    case TB_SETTOOLTIPS: t->tooltip = (HWND)wParam; return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The id must match in either case. A tool with TTF_IDISHWND, whose id is itself a window, is
// found both by its owner with that id and by that window with that id.
Tool* winctl_FindTool(Tooltip* tip, HWND toolWindow, UINT_PTR id) {
    for (Tool& tool : tip->tools) {
        if (tool.id != id) continue;
        if (tool.hwnd == toolWindow || ((tool.flags & TTF_IDISHWND) && (HWND)tool.id == toolWindow)) return &tool;
    }
    return nullptr;
}

LRESULT winctl_TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinCtl& c = winctl();
    if (message == WM_CREATE) {
        winctl_Attach(c.tooltips, hwnd);
        return 0;
    }
    auto* tip = (Tooltip*)GetWindowUserData(hwnd);
    if (message == WM_DESTROY) {
        winctl_Detach(c.tooltips, hwnd);
        return 0;
    }
    if (!tip) return DefWindowProc(hwnd, message, wParam, lParam);
    // Only the messages that carry a TOOLINFO may read through this; for the others lParam is
    // something else.
    const auto* info = (const TOOLINFO*)lParam;
    switch (message) {
    case TTM_ACTIVATE: tip->active = wParam != 0; return 0;
    case TTM_ADDTOOL: {
        if (!info) return FALSE;
        bool callback = info->lpszText == LPSTR_TEXTCALLBACK;
        // A small number is a string resource, which this build keeps none of.
        bool text = !callback && (uintptr_t)info->lpszText > 0xFFFF;
        Tool tool{info->uFlags, info->hwnd, info->uId, text ? info->lpszText : "", callback};
        // Adding a known tool again replaces it, so the count does not grow. The pointer leads
        // into the vector and must be used before anything is pushed.
        if (Tool* old = winctl_FindTool(tip, info->hwnd, info->uId))
            *old = tool;
        else
            tip->tools.push_back(tool);
        return TRUE;
    }
    case TTM_DELTOOL:
        if (!info) return 0;
        for (auto it = tip->tools.begin(); it != tip->tools.end(); ++it)
            if (it->hwnd == info->hwnd && it->id == info->uId) {
                // Erasing invalidates the iterator, so the loop has to stop here.
                tip->tools.erase(it);
                break;
            }
        return 0;
    case TTM_UPDATETIPTEXT:
        if (!info) return 0;
        if (Tool* tool = winctl_FindTool(tip, info->hwnd, info->uId)) {
            tool->callback = info->lpszText == LPSTR_TEXTCALLBACK;
            tool->text = !tool->callback && (uintptr_t)info->lpszText > 0xFFFF ? info->lpszText : "";
        }
        return 0;
    case TTM_GETTOOLCOUNT: return (LRESULT)tip->tools.size();
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void winctl_StatusFit(HWND hwnd) {
    // Along the bottom of the parent's client area, its whole width.
    RECT parent;
    if (!GetClientRect(GetParent(hwnd), &parent)) return;
    // The client area starts at 0, so right is the parent's width and bottom its height; the bar's
    // top is one bar height above that bottom.
    SetWindowPos(hwnd, nullptr, 0, parent.bottom - kStatusHeight, parent.right, kStatusHeight, SWP_NOZORDER);
}

LRESULT winctl_StatusProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinCtl& c = winctl();
    if (message == WM_CREATE) {
        winctl_Attach(c.statusBars, hwnd);
        winctl_StatusFit(hwnd);
        return 0;
    }
    auto* s = (StatusBar*)GetWindowUserData(hwnd);
    if (message == WM_DESTROY) {
        winctl_Detach(c.statusBars, hwnd);
        return 0;
    }
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    // Only the low byte of wParam is the part number; higher bits are ignored. SB_SETPARTS and
    // SB_GETPARTS read the whole of wParam as a count instead.
    int part = (int)(wParam & 0xFF);
    int count = (int)s->edges.size();
    switch (message) {
    case WM_SIZE: winctl_StatusFit(hwnd); return 0;
    case SB_SETPARTS: {
        const int* edges = (const int*)lParam;
        if (!edges || wParam < 1 || wParam > (WPARAM)kStatusMaxParts) return FALSE;
        s->edges.assign(edges, edges + wParam);
        // Parts that remain keep their text, new ones start empty and surplus ones are dropped:
        // going from one part to three leaves the first text in place.
        s->texts.resize(wParam);
        windlg_ControlChanged(hwnd);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto* out = (int*)lParam;
        if (out)
            for (int i = 0; i < std::min(count, (int)wParam); i++) out[i] = s->edges[i];
        // The answer is the full number of parts, even when the caller asked for fewer edges or
        // passed no buffer.
        return count;
    }
    case SB_SETTEXT:
        if (part >= count) return FALSE;
        s->texts[part] = lParam ? (const char*)lParam : "";
        windlg_ControlChanged(hwnd);
        return TRUE;
    case SB_GETTEXTLENGTH: return part < count ? (LRESULT)s->texts[part].size() : 0;
    case SB_GETTEXT: {
        // The caller's buffer holds SB_GETTEXTLENGTH + 1 characters.
        auto* out = (char*)lParam;
        if (part >= count || !out) return 0;
        memcpy(out, s->texts[part].c_str(), s->texts[part].size() + 1);
        return (LRESULT)s->texts[part].size();
    }
    case SB_SIMPLE: s->simple = wParam != 0; return 0;
    case SB_GETRECT: {
        auto* out = (RECT*)lParam;
        if (part >= count || !out) return FALSE;
        RECT client;
        GetClientRect(hwnd, &client);
        // A part begins where the one before it ends. With edges 100, 250, -1 in a client area 400
        // wide, part 1 spans 100 to 250 and part 2 spans 250 to 400.
        int left = part > 0 && s->edges[part - 1] >= 0 ? s->edges[part - 1] : 0;
        int right = s->edges[part] < 0 ? client.right : s->edges[part];
        *out = {left, 0, right, client.bottom};
        return TRUE;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void winctl_Register(const char* name, WNDPROC proc) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassEx(&wc);
}

void winctl_RegisterClasses(void) {
    // A registration that exists is refused quietly.
    winctl_Register(TOOLBARCLASSNAME, winctl_ToolbarProc);
    winctl_Register(TOOLTIPS_CLASS, winctl_TooltipProc);
    winctl_Register(STATUSCLASSNAME, winctl_StatusProc);
    winrange_RegisterClasses();
    wintree_RegisterClasses();
    winlistview_RegisterClasses();
}

void InitCommonControls(void) { windlg_RegisterClasses(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    windlg_RegisterClasses();
    return TRUE;
}

// Callers may pass the header of a larger record, provided it is that record's first member, as
// the parent gets only this address. SendMessage returns after the parent has handled it, so the
// record can live on the caller's stack and carry answers back.
LRESULT winctl_Notify(HWND control, UINT code, NMHDR* header) {
    HWND parent = GetParent(control);
    if (!header || !parent) return 0;
    header->hwndFrom = control;
    header->idFrom = (UINT_PTR)GetDlgCtrlID(control);
    header->code = code;
    return SendMessage(parent, WM_NOTIFY, header->idFrom, (LPARAM)header);
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256) return nullptr;
    WinCtl& c = winctl();
    // The number is taken only after the size is accepted, so a refused call uses up no handle.
    uintptr_t h = c.nextImageList++;
    c.imageLists[h] = ImageList{cx, cy, {}};
    return (HIMAGELIST)h;
}

BOOL ImageList_Destroy(HIMAGELIST list) { return winctl().imageLists.erase((uintptr_t)list) ? TRUE : FALSE; }

// The bitmap is a strip of images side by side, and the answer is the index of the first one
// added. A strip 50 wide with cx 16 gives images at 0, 16 and 32; the last 2 columns are left out
// because 48 + 16 exceeds 50. The mask is not used.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
    ImageList* l = winctl_ImageList(list);
    int width, height;
    if (!l || !wingdi_BitmapSize(image, &width, &height) || width < l->cx) return -1;
    int first = (int)l->images.size();
    for (int left = 0; left + l->cx <= width; left += l->cx) {
        // The buffer starts at zero, so rows below a bitmap shorter than cy stay black.
        std::vector<uint32_t> pixels((size_t)l->cx * (size_t)l->cy, 0);
        for (int y = 0; y < std::min(l->cy, height); y++)
            for (int x = 0; x < l->cx; x++) pixels[(size_t)y * l->cx + x] = wingdi_GetPixel(image, left + x, y);
        l->images.push_back(std::move(pixels));
    }
    return first;
}

// The mask colour is ignored, so pixels of that colour are stored like the rest.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF) { return ImageList_Add(list, image, nullptr); }

int ImageList_GetImageCount(HIMAGELIST list) {
    ImageList* l = winctl_ImageList(list);
    return l ? (int)l->images.size() : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    ImageList* l = winctl_ImageList(list);
    if (!l) return FALSE;
    if (cx) *cx = l->cx;
    if (cy) *cy = l->cy;
    return TRUE;
}

// Anything out of range answers 0, which is also the value of a black pixel.
DWORD winctl_ImagePixel(HIMAGELIST list, int index, int x, int y) {
    ImageList* l = winctl_ImageList(list);
    if (!l || index < 0 || index >= (int)l->images.size() || x < 0 || y < 0 || x >= l->cx || y >= l->cy) return 0;
    return l->images[index][(size_t)y * l->cx + x];
}

BOOL winctl_UserPressButton(HWND toolbar, int id) {
    // The class is checked before the cast, because a window of another class keeps a different
    // record, or none, in its user data.
    auto* t = IsWindow(toolbar) && strcmp(GetWindowClassName(toolbar), TOOLBARCLASSNAME) == 0
                  ? (Toolbar*)GetWindowUserData(toolbar)
                  : nullptr;
    int i = t ? winctl_ButtonIndex(t, id) : -1;
    if (i < 0 || !IsWindowEnabled(toolbar)) return FALSE;
    BYTE state = t->buttons[i].state;
    if (!(state & TBSTATE_ENABLED) || (state & TBSTATE_HIDDEN)) return FALSE;
    if (t->buttons[i].style & TBSTYLE_CHECK) {
        // The check flips before the command is sent, so a parent that asks TB_ISBUTTONCHECKED
        // while handling it sees the new state.
        t->buttons[i].state ^= TBSTATE_CHECKED;
        windlg_ControlChanged(toolbar);
    }
    // The parent's handler may destroy the toolbar, so t must not be used after this call.
    SendMessage(GetParent(toolbar), WM_COMMAND, MAKEWPARAM(id, 0), (LPARAM)toolbar);
    return TRUE;
}

BOOL winctl_ToolbarButtonRect(HWND toolbar, int index, RECT* rect) {
    auto* t = IsWindow(toolbar) && strcmp(GetWindowClassName(toolbar), TOOLBARCLASSNAME) == 0
                  ? (Toolbar*)GetWindowUserData(toolbar)
                  : nullptr;
    if (!t || !rect || index < 0 || index >= (int)t->buttons.size()) return FALSE;
    constexpr int kSeparator = 8, kMargin = 2;
    int x = kMargin;
    // Hidden buttons to the left take no room. With the default width, a button and a separator
    // before index 2 put it at x = 2 + 24 + 8 = 34, ending at 58. The button asked for gets a
    // rectangle even when it is hidden itself.
    for (int i = 0; i < index; i++)
        if (!(t->buttons[i].state & TBSTATE_HIDDEN))
            x += (t->buttons[i].style & TBSTYLE_SEP) ? kSeparator : t->buttonWidth;
    int w = (t->buttons[index].style & TBSTYLE_SEP) ? kSeparator : t->buttonWidth;
    *rect = {x, kMargin, x + w, kMargin + t->buttonHeight};
    return TRUE;
}

// Answers 1 when the tool exists, even if the tooltip is inactive and so shows nothing, and 0 when
// there is no such tool.
int winctl_UserHover(HWND tooltip, HWND toolWindow, UINT_PTR id) {
    auto* tip = IsWindow(tooltip) && strcmp(GetWindowClassName(tooltip), TOOLTIPS_CLASS) == 0
                    ? (Tooltip*)GetWindowUserData(tooltip)
                    : nullptr;
    Tool* tool = tip ? winctl_FindTool(tip, toolWindow, id) : nullptr;
    if (!tool) return 0;
    tip->shown.clear();
    if (!tip->active) return 1;
    if (!tool->callback) {
        tip->shown = tool->text;
    } else {
        // Starting from zeros means an owner that does not answer leaves an empty text.
        NMTTDISPINFO info{};
        info.hdr.hwndFrom = tooltip;
        info.hdr.idFrom = tool->id;
        info.hdr.code = TTN_NEEDTEXT;
        info.uFlags = tool->flags;
        HWND owner = tool->hwnd;
        SendMessage(owner, WM_NOTIFY, tool->id, (LPARAM)&info);
        // The answer is a text of the owner's, or the buffer it filled (read to its size only).
        if (info.lpszText && (uintptr_t)info.lpszText > 0xFFFF && info.lpszText != LPSTR_TEXTCALLBACK &&
            info.lpszText != info.szText)
            tip->shown = info.lpszText;
        else
            tip->shown.assign(info.szText, strnlen(info.szText, sizeof info.szText));
    }
    windlg_ControlChanged(tooltip);
    return 1;
}

int winctl_TooltipText(HWND tooltip, char* text, int size) {
    auto* tip = IsWindow(tooltip) && strcmp(GetWindowClassName(tooltip), TOOLTIPS_CLASS) == 0
                    ? (Tooltip*)GetWindowUserData(tooltip)
                    : nullptr;
    if (!text || size <= 0) return 0;
    text[0] = 0;
    if (!tip) return 0;
    // One byte is kept for the closing NUL: "Hello" in a buffer of 4 becomes "Hel", and the answer
    // is 3.
    size_t n = std::min(tip->shown.size(), (size_t)size - 1);
    memcpy(text, tip->shown.data(), n);
    text[n] = 0;
    return (int)n;
}
