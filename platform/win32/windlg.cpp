// Dialogs and controls. The control classes keep their state in a record
// hung on the window, answer the control messages, and notify the dialog with
// WM_COMMAND exactly when the real controls do: on a user's action, not when
// the program itself changes them.
#include "platform/win32/windlg.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/winctl.h"
#include "platform/win32/winrange.h"
#include "platform/win32/winuser_internal.h"
#include "platform/win32/winview.h"

namespace {

// One row of a list box or combo box. The data value belongs to the program and stays with its row
// when rows before it are inserted or deleted.
struct ListItem {
    std::string text;
    LPARAM data = 0;
};

// One record serves all five control classes, each using only the fields it needs.
// WinDlg::controls owns it and the window holds a plain pointer to it in its user data, until
// WM_DESTROY clears that pointer and frees the record.
struct ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;  // BM_SETSTATE's pressed look
    bool dropped = false;
    // An index into items, or -1 for none. Every insertion and deletion must shift it so that it
    // stays on the same item.
    int selection = -1;
    // In bytes; 0 or less means no limit.
    int limit = 0;
    std::vector<ListItem> items;
    std::vector<int> tabStops;  // in dialog units; none: every 32
    HBITMAP image = nullptr;    // a bitmap button's picture (the program owns it)
    bool clickedAt = false;     // the last click came with a point
    POINT clickPoint{};
};

// Owned by WinDlg::dialogs and pointed at by the dialog window's user data. EndDialog only fills
// in ended and result; the record lives until WM_DESTROY, so the result can be read between the
// two.
struct DialogState {
    DLGPROC proc = nullptr;
    int templateId = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    LPARAM param = 0;
};

// The dialog module, loaded on the first dialog that is shown on a display.
struct DialogModule {
    // Set before the first attempt, so a failed load is neither repeated nor reported again; view
    // then stays null.
    bool tried = false;
    void* handle = nullptr;
    const DialogView* view = nullptr;
};

// The state shared by the whole dialog layer. Its view is the one dialogs and controls talk to,
// which windlg_SetView may replace; module.view is the one that came out of the loaded module.
struct WinDlg {
    DialogModule module;
    std::vector<const DialogTemplate*> templates;
    DialogDriverFn driver = nullptr;
    void* driverUser = nullptr;
    const DialogView* view = nullptr;  // set below: the default view
    // Held through unique_ptr because windows keep raw pointers to the records: the vector may
    // move its elements as it grows, but the records stay where they are.
    std::vector<std::unique_ptr<ControlState>> controls;
    std::vector<std::unique_ptr<DialogState>> dialogs;
};

WinDlg& windlg() {
    // Built on the first call, with the view already set, so no caller can see it half filled.
    static WinDlg state = [] {
        WinDlg d;
        d.view = windlg_DefaultView();
        return d;
    }();
    return state;
}

// Beside the program first (the runnable folder), then where the build put it
// (programs that run from the build tree: the tests).
std::vector<std::string> windlg_ModulePaths() {
    std::vector<std::string> paths;
    char exe[4096];
    // readlink does not end the text with a zero; one byte is held back for the terminator written
    // below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        if (char* slash = strrchr(exe, '/')) {
            // Cutting after the slash keeps it, so /opt/app/prog becomes /opt/app/ and the
            // module's file name can be appended directly.
            slash[1] = 0;
            paths.push_back(std::string(exe) + WINDLG_MODULE_FILE);
        }
    }
#ifdef ORU_DIALOG_MODULE_PATH
    paths.push_back(ORU_DIALOG_MODULE_PATH);
#endif
    return paths;
}

/*
windlg_LoadModule

Loads the dialog module once and returns its view; null when it cannot be
loaded, which is said once on standard error: dialogs then answer with their
default buttons, as without a display.
*/
const DialogView* windlg_LoadModule() {
    DialogModule& m = windlg().module;
    if (m.tried) return m.view;
    m.tried = true;
    std::string why;
    for (const std::string& path : windlg_ModulePaths()) {
        // RTLD_NOW resolves the module's functions during loading, so a missing one fails here and
        // not in the middle of a dialog. RTLD_LOCAL keeps its symbols out of later lookups by
        // other libraries.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            // Keeps the most useful reason: the first failure is noted, and a later one replaces
            // it only if that file exists. A module that is present but will not load thus wins
            // over a path that is merely absent.
            if (access(path.c_str(), F_OK) == 0 || why.empty()) why = error ? error : path;
            continue;
        }
        auto entry = (const DialogView* (*)(void))dlsym(handle, WINDLG_MODULE_ENTRY);
        // The assignment inside the test is intended: an entry that returns null leaves m.view
        // null and the next path is tried.
        if (entry && (m.view = entry())) {
            m.handle = handle;  // kept to the end: the toolkit cannot be unloaded
            return m.view;
        }
        why = path + " has no " WINDLG_MODULE_ENTRY;
        dlclose(handle);
    }
    fprintf(stderr, "dialogs: the dialog module cannot be loaded (%s); dialogs answer with their default buttons\n",
            why.c_str());
    return nullptr;
}

// The default view loads the module only when a dialog is to be shown; until
// then the controls' changes have no widgets to reach.
int windlg_LazyAvailable(void) {
    // Without a display the answer is no before the module is touched, so headless runs do not
    // load the toolkit.
    const char* display = getenv("DISPLAY");
    if (!display || !*display) return 0;
    const DialogView* view = windlg_LoadModule();
    return view && view->available();
}
void windlg_LazyRunModal(HWND dialog) {
    if (const DialogView* view = windlg_LoadModule()) view->runModal(dialog);
}
void windlg_LazyShowModeless(HWND dialog, int show) {
    if (const DialogView* view = windlg_LoadModule()) view->showModeless(dialog, show);
}
// Uses the module only if it is loaded already. Destroying a dialog that was never shown must not
// load it, and the same holds for the change reports and screen positions below.
void windlg_LazyDestroy(HWND dialog) {
    if (const DialogView* view = windlg().module.view) view->destroy(dialog);
}
void windlg_LazyControlChanged(HWND control) {
    if (const DialogView* view = windlg().module.view) view->controlChanged(control);
}
int windlg_LazyScreenRect(HWND control, RECT* rect) {
    const DialogView* view = windlg().module.view;
    return view && view->screenRect ? view->screenRect(control, rect) : 0;
}
// Filled by position, so the functions must stand in the order in which DialogView declares its
// members.
const DialogView kLazyView = {windlg_LazyAvailable, windlg_LazyRunModal,       windlg_LazyShowModeless,
                              windlg_LazyDestroy,   windlg_LazyControlChanged, windlg_LazyScreenRect};

// The cast is unchecked: the caller must pass a control of this layer, since a dialog's user data,
// for instance, is a DialogState.
ControlState* windlg_Control(HWND hwnd) { return (ControlState*)GetWindowUserData(hwnd); }
// The class is compared first because other windows keep other records in their user data. The
// result is also null once WM_DESTROY has cleared the pointer.
DialogState* windlg_Dialog(HWND hwnd) {
    if (!IsWindow(hwnd) || strcmp(GetWindowClassName(hwnd), "#32770") != 0) return nullptr;
    return (DialogState*)GetWindowUserData(hwnd);
}

DWORD windlg_ButtonKind(HWND hwnd) { return GetWindowStyle(hwnd) & BS_TYPEMASK; }

// The message is sent, not posted, so the parent's handler runs before this returns and may
// destroy the control. A caller that goes on using the control must check it again.
void windlg_Notify(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), (int)code), (LPARAM)(uintptr_t)control);
}

// Tells only the view that the control looks different; the dialog procedure hears nothing, which
// is what separates the program's own changes from the user's.
void windlg_Changed(HWND control) { windlg_ControlChanged(control); }

// The text a control takes, cut to its limit (EM_LIMITTEXT, CB_LIMITTEXT).
std::string windlg_Limited(const ControlState* s, const char* text) {
    // Null counts as an empty text. With a limit of 4, "abcdef" becomes "abcd".
    std::string value = text ? text : "";
    if (s && s->limit > 0 && (int)value.size() > s->limit) value.resize((size_t)s->limit);
    return value;
}

bool windlg_IsClass(HWND hwnd, const char* cls) { return strcmp(GetWindowClassName(hwnd), cls) == 0; }

// Radio buttons form a group from a WS_GROUP button up to the next one.
void windlg_CheckInGroup(HWND button) {
    HWND parent = GetParent(button);
    int index = 0, mine = -1;
    // The button's position among its siblings is needed because groups are defined by child order
    // alone.
    for (HWND c; (c = GetChildWindow(parent, index)); index++)
        if (c == button) mine = index;
    if (mine < 0) return;
    int first = mine;
    while (first > 0 && !(GetWindowStyle(GetChildWindow(parent, first)) & WS_GROUP)) first--;
    // With WS_GROUP on children 0 and 2 of four, a click on child 1 walks back to 0 and stops at
    // 2, so children 2 and 3 keep their checks. The test i > first lets the group's own first
    // button through.
    for (int i = first;; i++) {
        HWND c = GetChildWindow(parent, i);
        if (!c || (i > first && (GetWindowStyle(c) & WS_GROUP))) break;
        DWORD kind = windlg_ButtonKind(c);
        if (strcmp(GetWindowClassName(c), "BUTTON") != 0 || (kind != BS_RADIOBUTTON && kind != BS_AUTORADIOBUTTON))
            continue;
        UINT want = c == button ? BST_CHECKED : BST_UNCHECKED;
        // Only buttons whose check really changes are reported, so the view is not asked to redraw
        // the whole group.
        if (windlg_Control(c)->check != want) {
            windlg_Control(c)->check = want;
            windlg_Changed(c);
        }
    }
}

// Answers for both list boxes and combo boxes, whose messages differ in number but pair up in
// meaning. The combo flag picks the error value and the sort style, and tells whether an edit text
// has to follow the selection.
LRESULT windlg_ListMessage(HWND hwnd, ControlState* s, UINT message, WPARAM wParam, LPARAM lParam, bool combo) {
    const char* text = (const char*)(uintptr_t)lParam;
    // Taken before the message changes anything, so the cases below must allow for the item they
    // add or remove.
    int count = (int)s->items.size();
    int index = (int)(intptr_t)wParam;
    LRESULT err = combo ? CB_ERR : LB_ERR;
    // Reports the change to the view and passes the result through, so a case that alters the list
    // can do both in its return.
    auto changed = [&](LRESULT r) {
        windlg_Changed(hwnd);
        return r;
    };
    bool sorted = (GetWindowStyle(hwnd) & (combo ? CBS_SORT : LBS_SORT)) != 0;
    switch (message) {
    case CB_ADDSTRING:
    case LB_ADDSTRING: {
        // A sorted list puts the text in its place; its item data goes with it from then on.
        int at = count;
        if (sorted) {
            // The search passes texts that compare equal, ignoring case, so a new one lands after
            // them: adding "pear" to "apple", "Pear" gives index 2.
            at = 0;
            while (at < count && strcasecmp(s->items[at].text.c_str(), text ? text : "") <= 0) at++;
        }
        s->items.insert(s->items.begin() + at, {text ? text : "", 0});
        // An item inserted at or before the selected one pushes it down by one. No selection (-1)
        // is never moved, as at is not negative.
        if (s->selection >= at) s->selection++;
        return changed(at);
    }
    case CB_INSERTSTRING:
    case LB_INSERTSTRING:
        // Unlike adding, inserting uses the given place even in a sorted list; -1 means the end.
        if (index < -1 || index > count) return err;
        if (index == -1) index = count;
        s->items.insert(s->items.begin() + index, {text ? text : "", 0});
        if (s->selection >= index) s->selection++;
        return changed(index);
    case CB_DELETESTRING:
    case LB_DELETESTRING:
        if (index < 0 || index >= count) return err;
        s->items.erase(s->items.begin() + index);
        // With item 3 selected, deleting item 1 leaves 2 selected, deleting item 3 leaves none,
        // and deleting item 5 changes nothing.
        if (s->selection == index)
            s->selection = -1;
        else if (s->selection > index)
            s->selection--;
        // The answer is the number of items left.
        return changed(count - 1);
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
        s->items.clear();
        s->selection = -1;
        return changed(0);
    case CB_GETCOUNT:
    case LB_GETCOUNT: return count;
    case CB_SETCURSEL:
    case LB_SETCURSEL:
        // -1 clears the selection; any other index outside the items changes nothing.
        if (index == -1) {
            // Clearing answers with the error value although it succeeds, as Win32 does, so
            // callers cannot take that value as a failure here.
            s->selection = -1;
            windlg_Changed(hwnd);
            return err;
        }
        if (index < 0 || index >= count) return err;
        s->selection = index;
        // Goes straight to the default procedure: a WM_SETTEXT through the control's own procedure
        // would cut the text to the typing limit and report a second change to the view.
        if (combo) DefWindowProc(hwnd, WM_SETTEXT, 0, (LPARAM)(uintptr_t)s->items[index].text.c_str());
        return changed(index);
    case LB_SETTABSTOPS: {
        const int* stops = (const int*)lParam;
        // A null pointer is accepted only with a count of 0, which drops the stops and returns to
        // the default spacing.
        if (combo || wParam > 64 || (wParam && !stops)) return FALSE;
        s->tabStops.assign(stops, stops + wParam);
        return changed(TRUE);
    }
    // Applies to texts set or typed from now on; a text already in the edit is not shortened.
    case CB_LIMITTEXT: s->limit = (int)wParam; return TRUE;
    // The program opens or closes the list here, so no CBN_DROPDOWN or CBN_CLOSEUP is sent;
    // windlg_UserDropDown sends those.
    case CB_SHOWDROPDOWN: s->dropped = wParam != 0; return changed(TRUE);
    case CB_GETDROPPEDSTATE: return s->dropped;
    case CB_GETCURSEL:
    case LB_GETCURSEL: return s->selection;
    case CB_GETLBTEXT:
    case LB_GETTEXT: {
        if (index < 0 || index >= count || !lParam) return err;
        // The caller's buffer must hold the text: CB_GETLBTEXTLEN says how long it is.
        strcpy((char*)(uintptr_t)lParam, s->items[index].text.c_str());
        return (LRESULT)s->items[index].text.size();
    }
    case CB_GETLBTEXTLEN:
    case LB_GETTEXTLEN: return index < 0 || index >= count ? err : (LRESULT)s->items[index].text.size();
    case CB_GETITEMDATA:
    case LB_GETITEMDATA: return index < 0 || index >= count ? err : s->items[index].data;
    case CB_SETITEMDATA:
    case LB_SETITEMDATA:
        if (index < 0 || index >= count) return err;
        s->items[index].data = lParam;
        return 0;
    case CB_FINDSTRINGEXACT:
    case LB_FINDSTRINGEXACT:
        if (!text) return err;
        for (int i = 0; i < count; i++) {
            // With 4 items and a start of 2 the order is 3, 0, 1, 2, so the given item is tried
            // last. A negative start searches from 0. An empty list never enters the loop, so the
            // remainder is never taken by 0.
            int at = (index + 1 + i) % count;  // the search starts after the given item
            if (index < 0) at = i;
            if (strcasecmp(s->items[at].text.c_str(), text) == 0) return at;
        }
        return err;
    case WM_SETREDRAW: windlg_SetRedraw(hwnd, (BOOL)wParam); return 0;
    case WM_KEYDOWN: {
        // Arrows, Home and End move the selection as the user's own choice.
        int to = -2;
        // With nothing selected (-1), both Down and Up lead to item 0. A step past either end
        // gives -1 or count, which the range test below turns into no move.
        if (wParam == VK_DOWN || wParam == VK_RIGHT) to = s->selection + 1;
        if (wParam == VK_UP || wParam == VK_LEFT) to = s->selection < 0 ? 0 : s->selection - 1;
        if (wParam == VK_HOME) to = 0;
        if (wParam == VK_END) to = count - 1;
        // Going through windlg_UserSelect is what notifies the dialog. A key that leaves the
        // selection where it is sends nothing.
        if (to >= 0 && to < count && to != s->selection) windlg_UserSelect(hwnd, to);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Frees the record by erasing its owner from the list. An item that is not in the list, null
// included, changes nothing.
template <typename T>
void windlg_Forget(std::vector<std::unique_ptr<T>>& list, T* item) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == item) {
            list.erase(it);
            return;
        }
}

// The procedure of all five control classes. What they share (creation, destruction, text,
// enabling, showing) comes first, then the branch for the class; whatever no branch answers goes
// to DefWindowProc.
LRESULT windlg_ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlState* s = windlg_Control(hwnd);
    if (message == WM_CREATE && !s) {
        // Made by the program rather than from a template: the state is made here.
        windlg().controls.push_back(std::make_unique<ControlState>());
        SetWindowUserData(hwnd, windlg().controls.back().get());
        return 0;
    }
    if (message == WM_DESTROY) {
        // The pointer is cleared before the record is freed, so a later windlg_Control finds null
        // and not freed memory.
        SetWindowUserData(hwnd, nullptr);
        windlg_Forget(windlg().controls, s);
        return 0;
    }
    const char* cls = GetWindowClassName(hwnd);
    if (message == WM_SETTEXT && s && (strcmp(cls, "EDIT") == 0 || strcmp(cls, "COMBOBOX") == 0)) {
        // The default procedure gets the cut copy, not the caller's text, and the view is told
        // once the text is in place. No EN_CHANGE goes out, since this is the program's own
        // change.
        std::string value = windlg_Limited(s, (const char*)lParam);
        LRESULT r = DefWindowProc(hwnd, message, wParam, (LPARAM)(uintptr_t)value.c_str());
        windlg_Changed(hwnd);
        return r;
    }
    if (message == WM_SETTEXT || message == WM_ENABLE || message == WM_SHOWWINDOW) {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        windlg_Changed(hwnd);
        return r;
    }
    // From here on s can be used without a check; a message that arrives while the control has no
    // state gets default handling.
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    if (strcmp(cls, "BUTTON") == 0) {
        switch (message) {
        case BM_GETCHECK: return s->check;
        case BM_SETCHECK:
            // Changes this button alone: other radio buttons in the group keep their checks and
            // the dialog gets no BN_CLICKED.
            s->check = (UINT)wParam;
            windlg_Changed(hwnd);
            return 0;
        // Unlike BM_SETCHECK this acts as a click by the user, so automatic buttons change state
        // and the parent is notified.
        case BM_CLICK: windlg_UserClick(hwnd); return 0;
        case BM_GETSTATE:
            return s->check | (s->pushed ? (UINT)BST_PUSHED : 0u) | (GetFocus() == hwnd ? (UINT)BST_FOCUS : 0u);
        case BM_SETSTATE:
            s->pushed = wParam != 0;
            windlg_Changed(hwnd);
            return 0;
        case BM_GETIMAGE: return wParam == IMAGE_BITMAP ? (LRESULT)s->image : 0;
        case BM_SETIMAGE: {
            if (wParam != IMAGE_BITMAP) return 0;
            // The old picture is handed back and not deleted; freeing it stays with the program.
            HBITMAP old = s->image;
            s->image = (HBITMAP)lParam;
            windlg_Changed(hwnd);
            return (LRESULT)old;
        }
        default: break;
        }
    } else if (strcmp(cls, "EDIT") == 0) {
        // The parent hears of the focus coming and going, as a field's rule may store on either.
        if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
            windlg_Notify(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
            return 0;
        }
        if (message == EM_LIMITTEXT) {
            s->limit = (int)wParam;
            return 0;
        }
        // Up and Down in an up-down control's buddy step the up-down (UDS_ARROWKEYS).
        if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
            // The edit does not know its up-down control, so each sibling of that class is asked
            // for its buddy and the first that names this edit is stepped. The key counts as
            // handled even when none does.
            HWND parent = GetParent(hwnd);
            for (int i = 0; HWND c = GetChildWindow(parent, i); i++)
                if (strcmp(GetWindowClassName(c), UPDOWN_CLASS) == 0 && (GetWindowStyle(c) & UDS_ARROWKEYS) &&
                    (HWND)SendMessage(c, UDM_GETBUDDY, 0, 0) == hwnd) {
                    winrange_UserStep(c, wParam == VK_UP ? 1 : -1);
                    break;
                }
            return 0;
        }
    } else if (strcmp(cls, "COMBOBOX") == 0) {
        // The range test stands for the whole combo family, so a combo message added to
        // windlg_ListMessage is reached only if its number lies between these two. The list box
        // test below works the same way.
        if ((message >= CB_LIMITTEXT && message <= CB_FINDSTRINGEXACT) || message == WM_KEYDOWN)
            return windlg_ListMessage(hwnd, s, message, wParam, lParam, true);
    } else if (strcmp(cls, "LISTBOX") == 0) {
        if ((message >= LB_ADDSTRING && message <= LB_FINDSTRINGEXACT) || message == WM_KEYDOWN ||
            message == WM_SETREDRAW)
            return windlg_ListMessage(hwnd, s, message, wParam, lParam, false);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The window procedure of the dialog class. DefDlgProc does the work and is itself what calls the
// program's dialog procedure.
LRESULT windlg_DialogWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefDlgProc(hwnd, message, wParam, lParam);
}

// Tells windlg_Create which template items need a ControlState. Keep the list the same as the one
// in windlg_RegisterClasses, as those classes share the procedure that expects it.
bool windlg_OwnClass(const char* cls) {
    for (const char* name : {"BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX"})
        if (strcmp(cls, name) == 0) return true;
    return false;
}

}  // namespace

void windlg_RegisterClasses(void) {
    // Registering again after the window layer was shut down is needed; a
    // registration that exists is refused quietly.
    static const char* const controls[] = {"BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX"};
    for (const char* name : controls) {
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windlg_ControlProc;
        wc.lpszClassName = name;
        RegisterClassEx(&wc);
    }
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windlg_DialogWndProc;
    wc.lpszClassName = "#32770";
    RegisterClassEx(&wc);
    // Templates may name common controls too, so these must exist before windlg_Create makes the
    // items.
    winctl_RegisterClasses();
}

namespace {

// The part modal and modeless dialogs share: state, window, controls, then WM_INITDIALOG.
// templateName carries a template's number in a pointer and is never read as text. Null comes back
// for an unknown template, a missing procedure or a window that cannot be made.
HWND windlg_Create(const char* templateName, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
    WinDlg& d = windlg();
    const DialogTemplate* t = windlg_FindTemplate((int)(uintptr_t)templateName);
    if (!t || !proc) return nullptr;
    windlg_RegisterClasses();
    d.dialogs.push_back(std::make_unique<DialogState>());
    DialogState* state = d.dialogs.back().get();
    state->proc = proc;
    state->templateId = t->id;
    state->modal = modal;
    state->param = param;
    // The dialog is a popup whose record points at its state before any message reaches it.
    HWND dialog = CreateWindowEx(0, "#32770", t->title ? t->title : "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CHILD,
                                 t->x, t->y, t->cx, t->cy, parent ? parent : nullptr, nullptr, nullptr, state);
    if (!dialog && !parent) {
        // A dialog without an owner: make it a top-level window without a frame of its own.
        dialog = CreateWindowEx(0, "#32770", t->title ? t->title : "", WS_POPUP, t->x, t->y, t->cx, t->cy, nullptr,
                                nullptr, nullptr, state);
    }
    if (!dialog) return nullptr;
    HWND firstTab = nullptr;
    for (int i = 0; i < t->itemCount; i++) {
        const DialogItem& item = t->items[i];
        // The dialog layer's own controls get their state here; the common
        // controls make theirs when they are created.
        ControlState* state = nullptr;
        if (item.className && windlg_OwnClass(item.className)) {
            // The record is made before the window, which receives it as its creation parameter;
            // windlg_ControlProc then finds a state at WM_CREATE and does not make a second one.
            d.controls.push_back(std::make_unique<ControlState>());
            state = d.controls.back().get();
        }
        // Every item is created visible whatever its template style says, so a control that should
        // start hidden has to be hidden by the program. The item's id travels in the menu
        // argument, as for any child window.
        HWND c = CreateWindowEx(0, item.className, item.text ? item.text : "", item.style | WS_CHILD | WS_VISIBLE,
                                item.x, item.y, item.cx, item.cy, dialog, (HMENU)(intptr_t)item.id, nullptr, state);
        // No window will ever send WM_DESTROY for this record, so it is dropped here. The other
        // controls are still made.
        if (!c && state) windlg_Forget(d.controls, state);
        if (c && !firstTab && (item.style & WS_TABSTOP)) firstTab = c;
    }
    // The procedure is called directly, once all controls exist, with the first tab stop as
    // wParam. A nonzero answer lets the focus go there; zero leaves the focus as the procedure set
    // it.
    if (proc(dialog, WM_INITDIALOG, (WPARAM)(uintptr_t)firstTab, param) && firstTab) SetFocus(firstTab);
    return dialog;
}

// Whether hwnd is the dialog or one of its controls (at any depth).
bool windlg_Within(HWND dialog, HWND hwnd) {
    // The limit of 64 levels ends the walk even if the parent links never reach null.
    for (int depth = 0; hwnd && depth < 64; depth++, hwnd = GetParent(hwnd))
        if (hwnd == dialog) return true;
    return false;
}

// The next (or previous) enabled, visible control with WS_TABSTOP after from.
HWND windlg_NextTabStop(HWND dialog, HWND from, bool backwards) {
    std::vector<HWND> children;
    int mine = -1;
    for (int i = 0; HWND c = GetChildWindow(dialog, i); i++) {
        if (c == from) mine = i;
        children.push_back(c);
    }
    int n = (int)children.size();
    if (mine < 0) mine = backwards ? 0 : n - 1;  // from nowhere: the first (or last) stop
    for (int step = 1; step <= n; step++) {
        // The remainder of a negative number is negative in C++, hence the added n: with 4
        // children, going back from 0 gives -1, then 3. The last step returns to the starting
        // control, so a lone tab stop finds itself again.
        HWND c = children[(size_t)(((backwards ? mine - step : mine + step) % n + n) % n)];
        if ((GetWindowStyle(c) & WS_TABSTOP) && IsWindowEnabled(c) && IsWindowVisible(c)) return c;
    }
    return nullptr;
}

// Finds the button that Enter presses and that answers a dialog nobody can see: the one styled as
// default, otherwise one with the id IDOK, otherwise null.
HWND windlg_DefaultButton(HWND dialog) {
    HWND ok = nullptr;
    for (int i = 0;; i++) {
        HWND c = GetChildWindow(dialog, i);
        if (!c) break;
        if (strcmp(GetWindowClassName(c), "BUTTON") != 0) continue;
        if (windlg_ButtonKind(c) == BS_DEFPUSHBUTTON) return c;
        // Only remembered, because a button with the default style may still follow and takes
        // precedence.
        if (GetDlgCtrlID(c) == IDOK) ok = c;
    }
    return ok;
}

}  // namespace

// Only the pointer is kept, so the template must outlive its use. A template with an id already
// known replaces the earlier one.
void windlg_RegisterTemplate(const DialogTemplate* dialogTemplate) {
    if (!dialogTemplate) return;
    WinDlg& d = windlg();
    for (auto& t : d.templates)
        if (t->id == dialogTemplate->id) {
            t = dialogTemplate;
            return;
        }
    d.templates.push_back(dialogTemplate);
}

const DialogTemplate* windlg_FindTemplate(int id) {
    for (const DialogTemplate* t : windlg().templates)
        if (t->id == id) return t;
    return nullptr;
}

// While a driver is set, DialogBoxParam hands it every modal dialog still open after WM_INITDIALOG
// and shows none of them; null goes back to the view. The user pointer is passed to it unchanged.
void windlg_SetDriver(DialogDriverFn driver, void* user) {
    windlg().driver = driver;
    windlg().driverUser = user;
}

// Null is allowed and means no display: modal dialogs are then answered through their default
// button.
void windlg_SetView(const DialogView* view) { windlg().view = view; }

const DialogView* windlg_DefaultView(void) { return &kLazyView; }

// Only the first character counts, so "1" and "10" both say yes, while "0", an empty value or none
// say no. The environment is read on each call, so a change takes effect with the next dialog.
int windlg_AnswerWithDefaults(void) {
    for (const char* name : {"ORU_HEADLESS", "ORU_DIALOG_DEFAULTS"}) {
        const char* v = getenv(name);
        if (v && v[0] == '1') return 1;
    }
    return 0;
}

BOOL windlg_GetScreenRect(HWND control, RECT* rect) {
    const DialogView* view = windlg().view;
    if (!rect || !IsWindow(control) || !view || !view->screenRect) return FALSE;
    return view->screenRect(control, rect) != 0;
}

// Loads the module if needed. A view returned by windlg_LoadModule means the handle is set too,
// which dlsym relies on.
void* windlg_ModuleEntry(const char* name) {
    const char* display = getenv("DISPLAY");
    if (!name || !display || !*display || !windlg_LoadModule()) return nullptr;
    return dlsym(windlg().module.handle, name);
}

int windlg_InstallWindowSystem(void) {
    const char* display = getenv("DISPLAY");
    if (!display || !*display || !windlg_LoadModule()) return 0;
    auto entry = (const WinUserVideo* (*)(void))dlsym(windlg().module.handle, WINWX_MODULE_ENTRY);
    // The module's video is fetched before anything is installed, so a failure up to here leaves
    // the present window system in place. The view system below is optional and may be set to
    // null.
    const WinUserVideo* video = entry ? entry() : nullptr;
    if (!video) return 0;
    auto views = (const WinViewSystem* (*)(void))dlsym(windlg().module.handle, WINVIEW_MODULE_ENTRY);
    winview_SetSystem(views ? views() : nullptr);
    winuser_SetVideo(video);
    return winuser_InitVideo();
}

int windlg_TemplateOf(HWND dialog) {
    DialogState* s = windlg_Dialog(dialog);
    return s ? s->templateId : 0;
}

// A window that is no dialog, or no longer one, counts as ended, so a loop waiting on it stops.
int windlg_IsEnded(HWND dialog) {
    DialogState* s = windlg_Dialog(dialog);
    return !s || s->ended;
}

// Runs a dialog from creation to destruction and returns what EndDialog was given, or -1 if it
// could not be made. A procedure that ends the dialog during WM_INITDIALOG skips everything in
// between, so nothing is shown.
INT_PTR DialogBoxParam(HINSTANCE, const char* templateName, HWND parent, DLGPROC proc, LPARAM param) {
    WinDlg& d = windlg();
    HWND dialog = windlg_Create(templateName, parent, proc, param, true);
    if (!dialog) return -1;
    DialogState* s = windlg_Dialog(dialog);
    // A caught SIGINT or SIGTERM waits to close the program: the dialog is cancelled unseen.
    if (!s->ended && !d.driver && winuser_SignalPending())
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    if (!s->ended) {
        // A driver comes first, then the view if a display may be used, then one click on the
        // default button. If the procedure does not end the dialog on that click, the cancel below
        // does.
        if (d.driver) {
            d.driver(dialog, s->templateId, d.driverUser);
        } else if (!windlg_AnswerWithDefaults() && d.view && d.view->available()) {
            d.view->runModal(dialog);
        } else if (HWND button = windlg_DefaultButton(dialog)) {
            windlg_UserClick(button);
        }
    }
    // A dialog nobody ended (a driver that stopped early, no default button) is cancelled.
    if (!s->ended) EndDialog(dialog, IDCANCEL);
    // Must be read before DestroyWindow, whose WM_DESTROY frees the record s points at.
    INT_PTR result = s->result;
    DestroyWindow(dialog);
    return result;
}

int windlg_ShownInParent(HWND dialog) {
    HWND parent = GetParent(dialog);
    DialogState* state = windlg_Dialog(dialog);
    if (!state || !parent) return 0;
    // A template made a child window (a pane of the main window) is shown in place too.
    const DialogTemplate* t = windlg_FindTemplate(state->templateId);
    if (t && (t->style & WS_CHILD)) return 1;
    // Besides child templates, a dialog whose parent is a tool window or a property sheet counts
    // as part of that parent and gets no window of its own from the view.
    return (parent->exStyle & WS_EX_TOOLWINDOW) || strcmp(GetWindowClassName(parent), "oru_PropertySheet") == 0;
}

// Returns as soon as the dialog is set up, leaving it to the caller to destroy: EndDialog only
// marks a dialog as ended and closes no window.
HWND CreateDialogParam(HINSTANCE, const char* templateName, HWND parent, DLGPROC proc, LPARAM param) {
    HWND dialog = windlg_Create(templateName, parent, proc, param, false);
    const DialogView* view = windlg().view;
    // A page or a tool window's dialog is shown by the window system inside its parent.
    if (dialog && view && !windlg_ShownInParent(dialog) && view->available() && !windlg_AnswerWithDefaults())
        view->showModeless(dialog, 1);
    return dialog;
}

// Only records the result, so the dialog procedure can call it and go on using its window. A
// second call replaces the first result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = windlg_Dialog(dialog);
    if (!s) return 0;
    s->ended = true;
    s->result = result;
    return 1;
}

// A result of 1 means the message has been dealt with, dispatching included, and the caller must
// not dispatch it again; 0 leaves it to the caller.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    // The dialog takes what is aimed at it or at one of its controls.
    if (!msg || !windlg_Dialog(dialog) || !windlg_Within(dialog, msg->hwnd)) return 0;
    if (msg->message == WM_KEYDOWN) {
        HWND focus = GetFocus();
        // Focus on the dialog itself or outside it counts as none, so Tab then starts from the
        // first stop, or with Shift from the last.
        if (!windlg_Within(dialog, focus) || focus == dialog) focus = nullptr;
        switch (msg->wParam) {
        case VK_TAB: {
            // A negative key state means the key is held down, so Shift+Tab walks backwards.
            HWND next = windlg_NextTabStop(dialog, focus, GetKeyState(VK_SHIFT) < 0);
            if (next) SetFocus(next);
            return 1;
        }
        // Sent whether or not the dialog has a Cancel button, hence the null control in lParam.
        case VK_ESCAPE: SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); return 1;
        case VK_RETURN: {
            // A focused push button is pressed; otherwise the default one; otherwise the dialog hears IDOK.
            DWORD kind = focus && windlg_IsClass(focus, "BUTTON") ? windlg_ButtonKind(focus) : BS_GROUPBOX;
            // BS_GROUPBOX above merely stands for "not a push button". With the focus on a check
            // box or an edit, Enter therefore presses the default button.
            HWND button = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON ? focus : windlg_DefaultButton(dialog);
            if (button)
                windlg_UserClick(button);
            else
                SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return 1;
        }
        case VK_SPACE:
            if (focus && windlg_IsClass(focus, "BUTTON")) windlg_UserClick(focus);
            return 1;
        default:
            // Arrows and the other keys go to the control that has the focus.
            if (focus) {
                // Sent to the focused control and not to msg->hwnd, as the message may be aimed at
                // the dialog window itself.
                SendMessage(focus, WM_KEYDOWN, msg->wParam, msg->lParam);
                return 1;
            }
            break;
        }
    }
    // These characters belong to the Tab, Enter and Escape keys (27 is Escape) handled above;
    // passing them on would also give them to the control as typed text.
    if (msg->message == WM_CHAR && (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27)) return 1;
    DispatchMessage(msg);
    return 1;
}

// The dialog procedure sees a message first, and the defaults below apply only to what it
// declines. WM_CREATE is kept from it because the template's controls do not exist yet;
// WM_INITDIALOG takes its place.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* s = windlg_Dialog(dialog);
    if (s && s->proc && message != WM_CREATE) {
        // A procedure that handled the message answers through DWLP_MSGRESULT
        // (0 unless it set one): a notification it took is not refused by it.
        LONG_PTR kept = dialog->msgResult;
        // Cleared for this message and put back afterwards, because a procedure may send its own
        // dialog another message. If it has set 5 for a WM_NOTIFY and then does so, the inner call
        // starts from 0 and the 5 is still there when it returns.
        dialog->msgResult = 0;
        if (s->proc(dialog, message, wParam, lParam)) {
            // The procedure may have destroyed the dialog while handling the message, so the
            // window is checked before its record is touched; the answer is then 0.
            LONG_PTR answer = winuser_Live(dialog) ? dialog->msgResult : 0;
            if (winuser_Live(dialog)) dialog->msgResult = kept;
            return message == WM_NOTIFY || message == WM_DRAWITEM ? answer : 1;
        }
        if (winuser_Live(dialog)) dialog->msgResult = kept;
    }
    if (message == WM_CLOSE) {
        // Closing becomes a cancel command, leaving the procedure to decide; the window is not
        // destroyed here.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    }
    if (message == WM_COMMAND) return 0;
    // A pane shown or hidden inside its parent dialog: the view shows it so.
    if (message == WM_SHOWWINDOW && windlg_ShownInParent(dialog)) windlg_ControlChanged(dialog);
    if (message == WM_DESTROY) {
        const DialogView* view = windlg().view;
        // The order matters: the view is told while the dialog can still be looked up, then the
        // pointer is cleared, and only then is the record freed.
        if (view && view->destroy) view->destroy(dialog);
        SetWindowUserData(dialog, nullptr);
        windlg_Forget(windlg().dialogs, s);
    }
    return DefWindowProc(dialog, message, wParam, lParam);
}

// A missing control answers 0, which cannot be told from a control's own 0.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowText(c, text) : 0;
}

UINT GetDlgItemText(HWND dialog, int id, char* text, int size) {
    // Emptied first, so the caller has a valid text even when there is no such control.
    if (text && size > 0) text[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    return c ? (UINT)GetWindowText(c, text, size) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    char text[16];
    // The longest result, -2147483648, takes 12 bytes with its terminator. The same bits print as
    // -1 when signed and 4294967295 when not.
    snprintf(text, sizeof text, isSigned ? "%d" : "%u", isSigned ? (int)value : value);
    return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    char text[32];
    GetDlgItemText(dialog, id, text, sizeof text);
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    // The number must run to the end of the text: "12" passes, "12a" and an empty text do not, and
    // "-1" passes only when signed. As a failure also returns 0, callers need translated to tell
    // it from a real 0.
    bool ok = end && end != text && *end == 0 && (isSigned || v >= 0) && v >= -2147483648LL && v <= 4294967295LL;
    if (translated) *translated = ok;
    return ok ? (UINT)v : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    // Sets the check as the program's change, so the dialog gets no BN_CLICKED.
    SendMessage(c, BM_SETCHECK, check, 0);
    return 1;
}

UINT IsDlgButtonChecked(HWND dialog, int id) { return (UINT)SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0); }

// Walks the ids in number order, not by WS_GROUP, so the buttons need consecutive ids. Ids without
// a control are passed over, and a checkId outside the range clears them all.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; id++) CheckDlgButton(dialog, id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
    return 1;
}

void windlg_UserClickAt(HWND control, int x, int y) {
    ControlState* s = windlg_Control(control);
    if (!s) return;
    s->clickedAt = true;
    s->clickPoint = {x, y};
    // The point is set only around this call, so the BN_CLICKED handler can ask for it. That
    // handler may destroy the control and free its state, which is why the state is looked up
    // again below.
    windlg_UserClick(control);
    // The point belongs to this click only.
    if ((s = windlg_Control(control)) != nullptr) s->clickedAt = false;
}

// FALSE for a click without a position, such as one from the keyboard or BM_CLICK; point is then
// left alone.
BOOL windlg_GetClickPoint(HWND control, POINT* point) {
    ControlState* s = windlg_Control(control);
    if (!s || !s->clickedAt || !point) return FALSE;
    *point = s->clickPoint;
    return TRUE;
}

// Automatic buttons change their check before the dialog is notified, so a handler already reads
// the new value. Other kinds only notify, and the program sets the check itself. Disabled buttons
// and group boxes do nothing.
void windlg_UserClick(HWND control) {
    ControlState* s = windlg_Control(control);
    if (!s || !IsWindowEnabled(control) || strcmp(GetWindowClassName(control), "BUTTON") != 0) return;
    switch (windlg_ButtonKind(control)) {
    case BS_AUTOCHECKBOX:
        s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        windlg_Changed(control);
        break;
    case BS_AUTO3STATE:
        // Steps through unchecked (0), checked (1) and indeterminate (2), then back to 0.
        s->check = (s->check + 1) % 3;
        windlg_Changed(control);
        break;
    case BS_AUTORADIOBUTTON: windlg_CheckInGroup(control); break;
    case BS_GROUPBOX: return;
    default: break;
    }
    windlg_Notify(control, BN_CLICKED);
}

// Makes the choice as the user would. It notifies even when the item was already selected, so
// callers that want silence in that case test for it first; -1 clears the selection.
void windlg_UserSelect(HWND control, int index) {
    ControlState* s = windlg_Control(control);
    if (!s || !IsWindowEnabled(control) || index < -1 || index >= (int)s->items.size()) return;
    bool combo = strcmp(GetWindowClassName(control), "COMBOBOX") == 0;
    if (!combo && strcmp(GetWindowClassName(control), "LISTBOX") != 0) return;
    s->selection = index;
    // A combo's edit shows the item chosen.
    if (combo && index >= 0) DefWindowProc(control, WM_SETTEXT, 0, (LPARAM)(uintptr_t)s->items[index].text.c_str());
    s->dropped = false;
    windlg_Changed(control);
    // A list box tells its dialog only when it asks to be told; a combo says
    // the selection changed, then that it ended with a choice.
    if (combo) {
        windlg_Notify(control, CBN_SELCHANGE);
        // The handler of the first notification may have closed the dialog, so the control is
        // checked before the second is sent.
        if (IsWindow(control)) windlg_Notify(control, CBN_SELENDOK);
    } else if (GetWindowStyle(control) & LBS_NOTIFY) {
        windlg_Notify(control, LBN_SELCHANGE);
    }
}

void windlg_UserDoubleClick(HWND control, int index) {
    ControlState* s = windlg_Control(control);
    if (!s || !IsWindowEnabled(control) || index < 0 || index >= (int)s->items.size()) return;
    bool combo = windlg_IsClass(control, "COMBOBOX");
    if (!combo && !windlg_IsClass(control, "LISTBOX")) return;
    // A double click on another item first selects it, so the dialog hears of the selection change
    // before the double click.
    if (s->selection != index) windlg_UserSelect(control, index);
    if (!IsWindow(control)) return;
    if (combo || (GetWindowStyle(control) & LBS_NOTIFY)) windlg_Notify(control, combo ? CBN_DBLCLK : LBN_DBLCLK);
}

void windlg_UserDropDown(HWND combo, int open) {
    ControlState* s = windlg_Control(combo);
    if (!s || !IsWindowEnabled(combo) || !windlg_IsClass(combo, "COMBOBOX")) return;
    // Opening an open list or closing a closed one sends nothing, so a repeated report does not
    // reach the dialog twice.
    if (s->dropped == (open != 0)) return;
    s->dropped = open != 0;
    windlg_Changed(combo);
    windlg_Notify(combo, open ? CBN_DROPDOWN : CBN_CLOSEUP);
}

// Returns how far the item's text is indented, in dialog units, or -1 for no such item, and puts
// the text without its leading tabs into shown.
int windlg_ListItemIndent(HWND list, int index, char* shown, int size) {
    ControlState* s = windlg_Control(list);
    if (shown && size > 0) shown[0] = 0;
    if (!s || !windlg_IsClass(list, "LISTBOX") || index < 0 || index >= (int)s->items.size()) return -1;
    const std::string& text = s->items[index].text;
    size_t tabs = 0;
    if (GetWindowStyle(list) & LBS_USETABSTOPS)
        while (tabs < text.size() && text[tabs] == '\t') tabs++;
    // Each tab moves to the next stop; past the last given stop, stops repeat at its spacing.
    int indent = 0;
    for (size_t k = 0; k < tabs; k++) {
        int next = -1;
        for (int stop : s->tabStops)
            if (stop > indent) {
                next = stop;
                break;
            }
        if (next < 0) {
            // With stops at 10 and 30, three tabs give 10, 30 and then 40, the next multiple of
            // the spacing 20. A single stop at 12 gives 12, 24, 36, and no stops give 32, 64.
            int spacing = s->tabStops.empty()       ? 32
                          : s->tabStops.size() == 1 ? s->tabStops[0]
                                                    : s->tabStops.back() - s->tabStops[s->tabStops.size() - 2];
            // Two equal last stops would give a spacing of 0 and a division by it below.
            spacing = std::max(1, spacing);
            next = (indent / spacing + 1) * spacing;
        }
        indent = next;
    }
    if (shown && size > 0) {
        // Leaves room for the terminator: two tabs and "abc" with a size of 3 give "ab".
        size_t n = std::min(text.size() - tabs, (size_t)size - 1);
        memcpy(shown, text.data() + tabs, n);
        shown[n] = 0;
    }
    return indent;
}

// Draws the control into a new bitmap, which passes to the caller to delete. An owner-drawn button
// is painted by its parent, a control with a picture gets it stretched to fit, and others show
// only the background colour.
HBITMAP windlg_PaintControl(HWND control, int width, int height) {
    RECT r;
    if (!IsWindow(control) || !GetClientRect(control, &r)) return nullptr;
    if (width > 0 && height > 0) r = {0, 0, width, height};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(1, (int)r.right);
    // A negative height makes the first row of the bitmap the top one. The lower bound of 1 gives
    // an empty control a bitmap as well.
    info.bmiHeader.biHeight = -std::max(1, (int)r.bottom);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, picture);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    ControlState* s = windlg_Control(control);
    if (s && windlg_IsClass(control, "BUTTON") && windlg_ButtonKind(control) == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = (UINT)GetDlgCtrlID(control);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (s->pushed ? (UINT)ODS_SELECTED : 0u) | (IsWindowEnabled(control) ? 0u : (UINT)ODS_DISABLED) |
                         (GetFocus() == control ? (UINT)ODS_FOCUS : 0u);
        item.hwndItem = control;
        item.hDC = dc;
        item.rcItem = r;
        // The structure lives on this stack frame, which is enough because SendMessage returns
        // only after the parent has drawn.
        SendMessage(GetParent(control), WM_DRAWITEM, item.CtlID, (LPARAM)&item);
    } else if (s && s->image && wingdi_BitmapSize(s->image, nullptr, nullptr)) {
        int w = 0, h = 0;
        wingdi_BitmapSize(s->image, &w, &h);
        HDC from = CreateCompatibleDC(nullptr);
        SelectObject(from, s->image);
        StretchBlt(dc, 0, 0, r.right, r.bottom, from, 0, 0, w, h, SRCCOPY);
        DeleteDC(from);
    }
    DeleteDC(dc);
    return picture;
}

// The one gate between the controls and the view: nothing passes for a window that is gone or has
// its redrawing turned off.
void windlg_ControlChanged(HWND control) {
    if (!winuser_Live(control) || !control->redraw) return;
    const DialogView* view = windlg().view;
    if (view && view->controlChanged) view->controlChanged(control);
}

void windlg_SetRedraw(HWND control, BOOL redraw) {
    if (!winuser_Live(control)) return;
    // While this is off, changes are stored but not reported, and turning it on sends one report
    // for them all. Adding 500 items this way updates the view once and not 500 times.
    control->redraw = redraw != 0;
    if (redraw) windlg_ControlChanged(control);
}

void windlg_UserType(HWND control, const char* text) {
    ControlState* s = windlg_Control(control);
    if (!s || !IsWindowEnabled(control)) return;
    bool edit = windlg_IsClass(control, "EDIT");
    // A drop-down combo has an edit of its own; a drop-down list has none.
    bool comboEdit = windlg_IsClass(control, "COMBOBOX") && (GetWindowStyle(control) & 3) != CBS_DROPDOWNLIST;
    if (!edit && !comboEdit) return;
    if (edit && (GetWindowStyle(control) & ES_READONLY)) return;
    std::string value = windlg_Limited(s, text);
    // The text replaces the old one and is stored directly, since the control's own WM_SETTEXT
    // handling would report the change twice. The dialog is notified last, so its handler reads
    // the new text.
    DefWindowProc(control, WM_SETTEXT, 0, (LPARAM)(uintptr_t)value.c_str());
    windlg_Changed(control);
    windlg_Notify(control, edit ? EN_CHANGE : CBN_EDITCHANGE);
}
