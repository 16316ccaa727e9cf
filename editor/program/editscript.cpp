/*
The editor script: a developer's and the tests' way to drive the editor
through the same windows, controls and dialogs a person uses.

A line is run between frames; "wait" lets frames pass. Modal dialogs,
message boxes and the common dialogs stop the editor inside a call, so
their lines are given before the line that opens them: a "dialog" block
installs a driver that acts in the dialog when it next opens, "answer"
answers the next message box and "file", "colour" and "folder" the next
common dialog. What is asked of a window that is not there, or of a line
that is not understood, fails the script: the editor ends in order and the
exit code is 3, so a test never mistakes a half-run script for a pass.
*/
#include "editor/program/editscript.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "editor/automap.h"
#include "editor/camtools.h"
#include "editor/export.h"
#include "editor/lightedit.h"
#include "editor/lightlist.h"
#include "editor/miniunit.h"
#include "editor/objectwnd.h"
#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/program/mainedit.h"
#include "editor/renderwnd.h"
#include "editor/statusbar.h"
#include "editor/teamedit.h"
#include "editor/terrexport.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/texturewnd.h"
#include "editor/toolwnd.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winlistview.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winrange.h"
#include "platform/win32/wintree.h"
#include "platform/win32/winview.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/objdef.h"
#include "shared/world/terrain.h"

namespace {

constexpr int kMaxWords = 16;
constexpr int kMaxScriptBytes = 256 * 1024;

// The words point into the struct's own buffer. In a plain copy they still point into the buffer
// of the original, which must outlive the copy.
struct Words {
    char buffer[EDITSCRIPT_LINE_SIZE];
    const char* word[kMaxWords];
    bool quoted[kMaxWords];
    int count;
};

// The answer prepared for the next common dialog. There is one place and no queue, so a later line
// replaces an answer that was not used yet.
struct CommonAnswer {
    int pending;
    int kind;  // kCommonOpen for any file dialog
    int ok;
    char paths[8][EDITSCRIPT_LINE_SIZE];
    int pathCount;
    COLORREF colour;
};

// The state of one script run. The entries of lines point into text, so they are valid only until
// editscript_Reset frees it. failed is set where an error is found, and running is cleared when
// the script ends, quits or is failed.
struct EditScriptData {
    char* text;
    char* lines[EDITSCRIPT_MAX_LINES];
    int lineCount;
    int next;  // index of the next line to run
    int running;
    int failed;
    // Lowered once per editscript_Frame, and the script goes on in the frame where it reaches 0.
    // "wait 1" therefore resumes in the next frame, while "wait 0" does not pause at all. A held
    // key uses the same counter.
    int waitFrames;
    HWND mainWindow;
    // A dialog block waiting for its dialog: its template id and line range.
    int dialogId;
    int dialogFirst, dialogEnd;  // action lines, and the "end" line
    int dialogPending;
    // The answers of the next message boxes, in turn (a report's box and
    // the question it leads to are answered within one line).
    int answers[EDITSCRIPT_ANSWERS];
    int answerCount;
    CommonAnswer common;
    // The modifiers the script holds down, read through editscript_CtrlHeld and
    // editscript_ShiftHeld. A key message that is merely sent does not change the keyboard's own
    // state, so it has to be kept here.
    int ctrlHeld;
    int shiftHeld;
    int keyUp;  // a key to release after the wait
    int keyUpFrames;
};
EditScriptData es;

// Lines are counted from 0 in the code and printed from 1. The flush puts the result out before
// the next line runs.
void editscript_Say(int line, const char* result) {
    fprintf(stderr, "editor-script %d %s\n", line + 1, result);
    fflush(stderr);
}

// Answers 0 so that a caller can report and fail in one return statement. It only marks the script
// as failed: the editor is ended later by editscript_Fail, after the calls in progress, such as an
// open dialog, have returned.
int editscript_Error(int line, const char* reason) {
    char text[EDITSCRIPT_LINE_SIZE + 16];
    snprintf(text, sizeof text, "error %s", reason);
    editscript_Say(line, text);
    es.failed = 1;
    return 0;
}

// Splits a line into words; a text in double quotes is one word.
int editscript_Split(const char* line, Words* w) {
    w->count = 0;
    snprintf(w->buffer, sizeof w->buffer, "%s", line);
    char* p = w->buffer;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r') p++;
        // A # starts a comment only where a word would begin. In a#b it belongs to the word, and
        // between quotes it is text.
        if (!*p || *p == '#') break;
        // Both arrays are full at this point, so one more word makes the whole line unreadable
        // instead of being dropped without notice.
        if (w->count == kMaxWords) return 0;
        // A quote opens a text only at the start of a word. There is no escape, so a text cannot
        // hold a double quote, and what follows the closing quote directly begins a new word: "a"b
        // gives a and b.
        if (*p == '"') {
            char* end = strchr(p + 1, '"');
            if (!end) return 0;
            *end = 0;
            w->quoted[w->count] = true;
            w->word[w->count++] = p + 1;
            p = end + 1;
            continue;
        }
        w->quoted[w->count] = false;
        w->word[w->count++] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r') p++;
        // The separator becomes the word's terminator. At the end of the line p stays on the final
        // zero, which ends the outer loop.
        if (*p) *p++ = 0;
    }
    return 1;
}

// Reads a decimal number that has to fill the whole text: "-3" passes, "12x" and an empty text do
// not. The value is written only on success, so a caller's default survives a failure.
int editscript_Int(const char* text, int* value) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (*end || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return 0;
    *value = (int)v;
    return 1;
}

int editscript_Float(const char* text, float* value) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    double v = strtod(text, &end);
    // The range is tested as a negated "inside" because a NaN, which strtod can read from "nan",
    // fails both comparisons and is refused this way too. An infinity falls outside the bounds.
    if (*end || !(v > -1e7 && v < 1e7)) return 0;
    *value = (float)v;
    return 1;
}

int editscript_Key(const char* name, int* key) {
    struct Named {
        const char* name;
        int key;
    };
    static const Named kNames[] = {
        {"esc", VK_ESCAPE}, {"escape", VK_ESCAPE}, {"space", VK_SPACE},  {"delete", VK_DELETE},
        {"end", VK_END},    {"home", VK_HOME},     {"enter", VK_RETURN}, {"tab", VK_TAB},
        {"left", VK_LEFT},  {"right", VK_RIGHT},   {"up", VK_UP},        {"down", VK_DOWN},
    };
    for (const Named& n : kNames)
        if (strcasecmp(name, n.name) == 0) {
            *key = n.key;
            return 1;
        }
    // "f" alone is the letter key and is handled further down. f1 to f12 have consecutive codes
    // from 0x70, so f5 gives 0x74. f13 matches nothing and answers 0.
    if ((name[0] == 'f' || name[0] == 'F') && name[1]) {
        int n = 0;
        if (editscript_Int(name + 1, &n) && n >= 1 && n <= 12) {
            *key = 0x70 + n - 1;
            return 1;
        }
    }
    if (strlen(name) == 1) {
        char c = name[0];
        // The virtual key code of a letter is its upper-case character, so "a" and "A" both give
        // 0x41. A capital letter does not imply Shift, which has to be asked for with "shift+".
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            *key = c;
            return 1;
        }
    }
    return 0;
}

// A menu item of menu 109 by its English name (without its '&' marks and "...").
int editscript_MenuId(const char* name, int* id) {
    // Names are looked up in a copy loaded from the menu resource and destroyed at the end, not in
    // the menu the main window holds.
    HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(ID_MENU_MAIN));
    if (!menu) return 0;
    int found = 0;
    // Only the popups and their direct items are searched, and the first match wins when a name
    // occurs twice.
    for (int p = 0; p < GetMenuItemCount(menu) && !found; p++) {
        HMENU popup = GetSubMenu(menu, p);
        for (int i = 0; popup && i < GetMenuItemCount(popup) && !found; i++) {
            char text[128] = "", plain[128];
            UINT itemId = GetMenuItemID(popup, i);
            // An item without a command id of its own cannot be sent as a command, so it is passed
            // over like one whose text cannot be read.
            if (itemId == kMenuNotFound || !GetMenuString(popup, (UINT)i, text, sizeof text, MF_BYPOSITION)) continue;
            int n = 0;
            // "Save &As..." is matched as "Save As". Only the marks and the trailing dots go:
            // whatever follows a tab in the item's text stays part of the name.
            for (const char* c = text; *c && n < (int)sizeof plain - 1; c++)
                if (*c != '&') plain[n++] = *c;
            plain[n] = 0;
            while (n > 0 && plain[n - 1] == '.') plain[--n] = 0;
            if (strcasecmp(plain, name) == 0) {
                *id = (int)itemId;
                found = 1;
            }
        }
    }
    DestroyMenu(menu);
    return found;
}

// A control's text, as a person reads it: a list's or combo's selected item.
void editscript_ControlText(HWND control, char* text, int size) {
    // Emptied first, so a missing control, a list without a selection and an item too long for the
    // buffer all read as an empty text.
    text[0] = 0;
    if (!control) return;
    const char* kind = GetWindowClassName(control);
    if (kind && strcasecmp(kind, "COMBOBOX") == 0) {
        LRESULT at = SendMessage(control, CB_GETCURSEL, 0, 0);
        // The message that copies the text takes no buffer size, so the length is asked first. It
        // does not count the terminating zero, hence "less than size" and not "at most".
        if (at >= 0 && SendMessage(control, CB_GETLBTEXTLEN, (WPARAM)at, 0) < size)
            SendMessage(control, CB_GETLBTEXT, (WPARAM)at, (LPARAM)text);
        return;
    }
    if (kind && strcasecmp(kind, "LISTBOX") == 0) {
        LRESULT at = SendMessage(control, LB_GETCURSEL, 0, 0);
        if (at >= 0 && SendMessage(control, LB_GETTEXTLEN, (WPARAM)at, 0) < size)
            SendMessage(control, LB_GETTEXT, (WPARAM)at, (LPARAM)text);
        return;
    }
    if (kind && strcmp(kind, WC_TREEVIEW) == 0) {
        TVITEM item{};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        // The caret item is the tree's selected item. Without one the handle is null and the text
        // stays empty.
        item.hItem = (HTREEITEM)SendMessage(control, TVM_GETNEXTITEM, TVGN_CARET, 0);
        item.pszText = text;
        item.cchTextMax = size;
        if (item.hItem) SendMessage(control, TVM_GETITEM, 0, (LPARAM)&item);
        return;
    }
    if (kind && strcmp(kind, WC_LISTVIEW) == 0) {
        // The row is the one with the selection mark. The item is zeroed, so its sub-item is 0 and
        // the text comes from the first column.
        int at = (int)SendMessage(control, LVM_GETSELECTIONMARK, 0, 0);
        LVITEM item{};
        item.pszText = text;
        item.cchTextMax = size;
        if (at >= 0) SendMessage(control, LVM_GETITEMTEXT, (WPARAM)at, (LPARAM)&item);
        return;
    }
    GetWindowText(control, text, size);
}

// A tree's item by the texts from a root item down, joined by "\" (case
// counts); its ancestors are opened. Null when there is none.
HTREEITEM editscript_TreeItem(HWND tree, const char* path) {
    // Each pass goes down one level. For "A\B" the first finds A among the root items, and the
    // second opens A and finds B among its children.
    HTREEITEM parent = TVI_ROOT, item = nullptr;
    const char* part = path;
    while (part) {
        const char* slash = strchr(part, '\\');
        size_t n = slash ? (size_t)(slash - part) : strlen(part);
        // Opened before its children are asked for, so a tree that fills a branch on expanding has
        // them by then.
        if (parent != TVI_ROOT) wintree_UserExpand(tree, parent, TVE_EXPAND);
        item = (HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)parent);
        for (; item; item = (HTREEITEM)SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item)) {
            char text[EDITSCRIPT_LINE_SIZE] = "";
            TVITEM read{};
            read.mask = TVIF_TEXT | TVIF_HANDLE;
            read.hItem = item;
            read.pszText = text;
            read.cchTextMax = sizeof text;
            SendMessage(tree, TVM_GETITEM, 0, (LPARAM)&read);
            // The part is not terminated at the backslash, so the lengths are compared too.
            // Without that, "Tree" would also match an item called "Trees". Among siblings with
            // the same text the first is taken.
            if (strlen(text) == n && strncmp(text, part, n) == 0) break;
        }
        if (!item) return nullptr;
        parent = item;
        part = slash ? slash + 1 : nullptr;
    }
    return item;
}

// A tool window, or the object list, by its template id.
HWND editscript_FindWindow(int templateId) {
    if (templateId == OBJPALETTE_DLG) return objpalette_GetWindow();
    return toolwnd_FindByTemplate(templateId);
}

// click|clickat|type|pick|dblclick|check|print on a control of a dialog or tool window.
// The Lighting window, named by its dialog id: a control of the pane it
// shows is reached through it.
HWND editscript_LightingWindow(const Words& w, int controlWord) {
    // The window itself is tried first, and the pane only when the window lacks the control. When
    // neither has it the window is answered, and editscript_ControlAction then reports the missing
    // control. controlWord is where the control's id stands: 3 in an "in" line, 2 in a "print"
    // line.
    HWND window = mainedit_Data()->lightingDialog;
    if (!IsWindow(window)) return nullptr;
    int control = 0;
    if (w.count > controlWord && editscript_Int(w.word[controlWord], &control) && !GetDlgItem(window, control)) {
        HWND pane = lightedit_GetCurrentPane(window);
        if (pane && GetDlgItem(pane, control)) return pane;
    }
    return window;
}

// Does one action on one control. first is the index of the verb, followed by the control's id and
// the arguments, so the same code serves a line of a dialog block (0), a "print" line (1) and an
// "in" line (2). Answers 1 when the action was done, or 0 after reporting an error. windowName is
// used only in the printed text.
int editscript_ControlAction(int line, HWND window, const char* windowName, const Words& w, int first) {
    if (w.count <= first + 1) return editscript_Error(line, "a control is missing");
    const char* verb = w.word[first];
    int id = 0;
    if (!editscript_Int(w.word[first + 1], &id)) return editscript_Error(line, "the control is no number");
    HWND control = GetDlgItem(window, id);
    if (!control) return editscript_Error(line, "no such control");
    if (strcmp(verb, "click") == 0) {
        if (!IsWindowEnabled(control)) return editscript_Error(line, "the control is disabled");
        windlg_UserClick(control);
        return 1;
    }
    if (strcmp(verb, "clickat") == 0) {
        int x = 0, y = 0;
        RECT client{};
        GetClientRect(control, &client);
        if (w.count != first + 4 || !editscript_Int(w.word[first + 2], &x) || !editscript_Int(w.word[first + 3], &y))
            return editscript_Error(line, "clickat needs x and y");
        // right and bottom are the size of the client area and lie just outside it: in a control
        // 20 pixels wide, x may be 0 to 19.
        if (x < 0 || y < 0 || x >= (int)client.right || y >= (int)client.bottom)
            return editscript_Error(line, "outside the control");
        if (!IsWindowEnabled(control)) return editscript_Error(line, "the control is disabled");
        windlg_UserClickAt(control, x, y);
        return 1;
    }
    if (strcmp(verb, "type") == 0) {
        // The quotes are demanded so that spaces are kept and an empty text can be given.
        if (w.count != first + 3 || !w.quoted[first + 2]) return editscript_Error(line, "type needs a text in quotes");
        // A person types into the field that has the focus.
        SetFocus(control);
        windlg_UserType(control, w.word[first + 2]);
        return 1;
    }
    const char* controlKind = GetWindowClassName(control);
    // Trees and list views come before the general "dblclick" and "pick" below, which take an
    // index and know only list boxes, combo boxes and trackbars. A tree's item is named by its
    // path instead.
    if ((strcmp(verb, "pick") == 0 || strcmp(verb, "dblclick") == 0) && controlKind &&
        strcmp(controlKind, WC_TREEVIEW) == 0) {
        if (w.count != first + 3 || !w.quoted[first + 2])
            return editscript_Error(line, "an item of a tree needs a path in quotes");
        HTREEITEM item = editscript_TreeItem(control, w.word[first + 2]);
        if (!item) return editscript_Error(line, "no such item");
        // Only "pick" and "dblclick" get this far, so the first letter tells them apart.
        if (verb[0] == 'p')
            wintree_UserClick(control, item);
        else
            wintree_UserDoubleClick(control, item);
        return 1;
    }
    if ((strcmp(verb, "pick") == 0 || strcmp(verb, "dblclick") == 0) && controlKind &&
        strcmp(controlKind, WC_LISTVIEW) == 0) {
        int index = 0;
        if (w.count != first + 3 || !editscript_Int(w.word[first + 2], &index))
            return editscript_Error(line, "a row is missing");
        if (index < 0 || index >= (int)SendMessage(control, LVM_GETITEMCOUNT, 0, 0))
            return editscript_Error(line, "no such item");
        if (verb[0] == 'p')
            winlistview_UserClick(control, index);
        else
            winlistview_UserDoubleClick(control, index);
        return 1;
    }
    if (strcmp(verb, "dblclick") == 0) {
        int index = 0;
        if (w.count != first + 3 || !editscript_Int(w.word[first + 2], &index))
            return editscript_Error(line, "dblclick needs an index");
        if (!controlKind || strcasecmp(controlKind, "LISTBOX") != 0) return editscript_Error(line, "not a list");
        if (index < 0 || index >= (int)SendMessage(control, LB_GETCOUNT, 0, 0))
            return editscript_Error(line, "no such item");
        windlg_UserDoubleClick(control, index);
        return 1;
    }
    if (strcmp(verb, "pick") == 0) {
        int index = 0;
        if (w.count != first + 3 || !editscript_Int(w.word[first + 2], &index))
            return editscript_Error(line, "pick needs an index");
        const char* kind = GetWindowClassName(control);
        // A trackbar's thumb is dragged to the position, as the user would.
        if (kind && strcasecmp(kind, TRACKBAR_CLASS) == 0) {
            int low = (int)SendMessage(control, TBM_GETRANGEMIN, 0, 0);
            int high = (int)SendMessage(control, TBM_GETRANGEMAX, 0, 0);
            // Both ends of the range are real positions, unlike the item counts elsewhere, where
            // the count itself is one too many.
            if (index < low || index > high) return editscript_Error(line, "no such position");
            winrange_UserDrag(control, &index, 1);
            return 1;
        }
        // List boxes and combo boxes have different count messages. Whatever is not a list box is
        // asked as a combo box.
        int count =
            (int)SendMessage(control, kind && strcasecmp(kind, "LISTBOX") == 0 ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
        if (index < 0 || index >= count) return editscript_Error(line, "no such item");
        windlg_UserSelect(control, index);
        return 1;
    }
    if (strcmp(verb, "check") == 0) {
        int want = 0;
        if (w.count != first + 3 || !editscript_Int(w.word[first + 2], &want) || (want != 0 && want != 1))
            return editscript_Error(line, "check needs 0 or 1");
        // The box is clicked and not set, so that its window hears of it as from a person. When it
        // already has the wanted state nothing is clicked, since a click would turn it over.
        if ((IsDlgButtonChecked(window, id) == BST_CHECKED) != (want == 1)) windlg_UserClick(control);
        return 1;
    }
    if (strcmp(verb, "print") == 0) {
        char text[EDITSCRIPT_LINE_SIZE];
        editscript_ControlText(control, text, sizeof text);
        fprintf(stderr, "text %s %d \"%s\"\n", windowName, id, text);
        return 1;
    }
    return editscript_Error(line, "unknown control action");
}

void editscript_Fail(void) {
    // A script is failed once. running is cleared before the window is destroyed, so a call that
    // arrives while the window goes down does nothing. The exit code is stored before that too.
    if (!es.running) return;
    es.running = 0;
    mainedit_Data()->exitCode = EDITSCRIPT_EXIT_FAILED;
    if (es.mainWindow && IsWindow(es.mainWindow)) DestroyWindow(es.mainWindow);
}

void editscript_DialogDriver(HWND dialog, int templateId, void*);

// The "end" line of the dialog block that starts at line: blocks nest, so a
// block inside it ends at its own "end". lineCount when there is none.
int editscript_BlockEnd(int line) {
    // depth counts the inner blocks still open. For the lines dialog, dialog, end, end, asked from
    // the first: the inner dialog raises it to 1, the first end is met at 1 and lowers it to 0,
    // and the second end is met at 0 and is the answer.
    int depth = 0;
    for (int i = line + 1; i < es.lineCount; i++) {
        Words e;
        // An unreadable line is passed over here. It fails the script when the driver comes to run
        // it.
        if (!editscript_Split(es.lines[i], &e) || e.count == 0) continue;
        if (strcmp(e.word[0], "dialog") == 0) depth++;
        if (e.count == 1 && strcmp(e.word[0], "end") == 0 && depth-- == 0) return i;
    }
    return es.lineCount;
}

// A dialog block from line: its driver waits for the dialog; the next line
// to run follows its "end". 0 after an error.
int editscript_BeginBlock(int line, const Words& w, int* next) {
    int id = 0;
    if (w.count != 2 || !editscript_Int(w.word[1], &id)) return editscript_Error(line, "dialog needs a template id");
    // There is room for one waiting block only, as a second would overwrite its id and line range.
    // The driver clears dialogPending when its dialog opens, so a block inside a running one is
    // accepted.
    if (es.dialogPending) return editscript_Error(line, "the block before never met its dialog");
    int end = editscript_BlockEnd(line);
    if (end == es.lineCount) return editscript_Error(line, "dialog without its end");
    es.dialogId = id;
    es.dialogFirst = line + 1;
    es.dialogEnd = end;
    es.dialogPending = 1;
    windlg_SetDriver(editscript_DialogDriver, nullptr);
    *next = end + 1;
    return 1;
}

// Declared ahead because the dialog driver runs the lines that prepare a common dialog through it.
int editscript_Run(int line, const Words& w);

// The driver of a dialog block: runs its actions in the dialog just opened.
// A block inside it waits for a dialog that one of the actions opens.
void editscript_DialogDriver(HWND dialog, int templateId, void*) {
    // Taken off before any action runs: an action may open another dialog, and that one must meet
    // a driver only if an inner block has installed it.
    windlg_SetDriver(nullptr, nullptr);
    es.dialogPending = 0;
    // Copied because an inner block overwrites es.dialogFirst and es.dialogEnd while this loop
    // still needs its own range. first - 1 is the "dialog" line, which is named in an error about
    // the block as a whole.
    const int first = es.dialogFirst, blockEnd = es.dialogEnd;
    char name[16];
    snprintf(name, sizeof name, "%d", templateId);
    if (templateId != es.dialogId) {
        char reason[64];
        snprintf(reason, sizeof reason, "dialog %d opened instead", templateId);
        editscript_Error(first - 1, reason);
        // Cancelling the unexpected dialog lets the modal call return. Without it the script would
        // hang here, and editscript_Frame could not end the editor.
        EndDialog(dialog, IDCANCEL);
        return;
    }
    for (int i = first; i < blockEnd && !es.failed; i++) {
        Words w;
        if (!editscript_Split(es.lines[i], &w)) {
            editscript_Error(i, "unreadable line");
            break;
        }
        if (w.count == 0) continue;
        if (strcmp(w.word[0], "dialog") == 0) {
            int next = i + 1;
            if (!editscript_BeginBlock(i, w, &next)) break;
            editscript_Say(i, "ok");
            // The inner block's lines belong to its own driver. The loop's i++ then lands on next,
            // the line after the inner "end".
            i = next - 1;
            continue;
        }
        if (strcmp(w.word[0], "file") == 0 || strcmp(w.word[0], "folder") == 0 || strcmp(w.word[0], "colour") == 0) {
            if (!editscript_Run(i, w)) break;
            editscript_Say(i, "ok");
            continue;
        }
        if (strcmp(w.word[0], "answer") == 0) {
            int a = strcmp(w.word[1], "ok") == 0       ? IDOK
                    : strcmp(w.word[1], "cancel") == 0 ? IDCANCEL
                    : strcmp(w.word[1], "yes") == 0    ? IDYES
                    : strcmp(w.word[1], "no") == 0     ? IDNO
                                                       : 0;
            if (w.count != 2 || !a) {
                editscript_Error(i, "answer needs ok, cancel, yes or no");
                break;
            }
            if (!editscript_QueueAnswer(a)) {
                editscript_Error(i, "too many answers wait");
                break;
            }
            editscript_Say(i, "ok");
            continue;
        }
        // The lines handled above only prepare something for a later dialog or box, so they are
        // accepted even after this one has ended. Those below act in the dialog and need it open.
        if (windlg_IsEnded(dialog)) {
            editscript_Error(i, "the dialog has ended");
            break;
        }
        if (strcmp(w.word[0], "close") == 0 && w.count == 1) {
            // The close box, or Escape: the dialog decides whether it ends.
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
            editscript_Say(i, "ok");
            continue;
        }
        // Everything else is read as a control action, with the verb as the first word. "print"
        // therefore takes just the control's id here, and a frame verb such as "wait" fails: no
        // script frames pass inside a block.
        if (editscript_ControlAction(i, dialog, name, w, 0)) editscript_Say(i, "ok");
    }
    // The inner dialog had to be opened by an action of this block, so a block still waiting at
    // its end is an error. es.dialogFirst belongs to the inner block by now, and the error names
    // its "dialog" line.
    if (!es.failed && es.dialogPending) editscript_Error(es.dialogFirst - 1, "its dialog never opened");
    // The failing line has been reported already, so the dialog is only closed to let the modal
    // call return.
    if (es.failed) {
        if (!windlg_IsEnded(dialog)) EndDialog(dialog, IDCANCEL);
        return;
    }
    // A block must close its dialog itself. One left open would wait for a person, so it is
    // cancelled and the error is given on the "end" line.
    if (!windlg_IsEnded(dialog)) {
        editscript_Error(blockEnd, "the dialog was left open");
        EndDialog(dialog, IDCANCEL);
        return;
    }
    editscript_Say(blockEnd, "ok");
}

// Fills in the screen of one common dialog from the prepared answer. Like the dialog driver it
// removes itself first, so one line answers one dialog.
void editscript_CommonDriver(CommonDialogScreen* screen, void*) {
    wincommdlg_SetDriver(nullptr, nullptr);
    CommonAnswer& a = es.common;
    a.pending = 0;
    int fileDialog = screen->kind == kCommonOpen || screen->kind == kCommonSave;
    // A file answer has the kind kCommonOpen for open and save dialogs alike. The first test
    // catches a file answer for another dialog or the reverse, and the second two different kinds
    // that are both no file dialog. A mismatch is answered with cancel and a note, without marking
    // the script as failed here.
    if ((a.kind == kCommonOpen) != fileDialog || (!fileDialog && a.kind != screen->kind)) {
        fprintf(stderr, "editor-script common dialog %d answered cancel: the script answered another kind\n",
                screen->kind);
        screen->ok = 0;
        return;
    }
    screen->ok = a.ok;
    screen->pathCount = 0;
    for (int i = 0; i < a.pathCount; i++) screen->paths[screen->pathCount++] = a.paths[i];
    if (screen->kind == kCommonColor) screen->color = a.colour;
}

// The 3D view's size and world-to-pixel matrix, in the game's screenshot form.
void editscript_PrintView(void) {
    const View* view = renderwnd_GetView();
    double m[16];
    renderwnd_WorldToScreen(m);
    fprintf(stderr, "view %d %d", (int)view->width, (int)view->height);
    // Sixteen values, row by row. As editscript_ViewPixel uses them, each row is multiplied with
    // the column (x, y, z, 1), and the first two results are divided by the fourth.
    for (double x : m) fprintf(stderr, " %.9g", x);
    fprintf(stderr, "\n");
    fflush(stderr);
}

int editscript_Screenshot(int line, const char* file) {
    HWND frame = es.mainWindow;
    RECT client;
    GetClientRect(frame, &client);
    // Without a screen rectangle and with headless message boxes there is no picture to take. This
    // is no error: the picture is reported as "none" and the view is still printed, so the same
    // script runs without a display.
    if (!windlg_GetScreenRect(frame, &client) && winmsgbox_IsHeadless()) {
        fprintf(stderr, "screenshot %s none\n", file);
        editscript_PrintView();
        return 1;
    }
    // The rectangle was handed to windlg_GetScreenRect above, so the client size is read afresh
    // before it is printed.
    GetClientRect(frame, &client);
    fprintf(stderr, "screenshot %s %d %d\n", file, (int)client.right, (int)client.bottom);
    fflush(stderr);
    const MainEditData* d = mainedit_GetData();
    const WinViewGrabItem items[] = {
        {"toolbar", d->toolbar},         {"status", statusbar_GetWindow()},  {"toolframe", d->toolFrame},
        {"view", renderwnd_GetWindow()}, {"miniunit", miniunit_GetWindow()}, {"minimap", automap_GetWindow()}};
    if (!winview_Grab(frame, file, items, (int)(sizeof items / sizeof items[0])))
        return editscript_Error(line, "the picture could not be taken");
    editscript_PrintView();
    return 1;
}

// A place of the view: a client pixel, or a world point on the ground
// projected into the view. 0 when it lies off the map or outside the picture.
int editscript_ViewPixel(int isPixel, float x, float y, int* px, int* py) {
    const View* view = renderwnd_GetView();
    if (isPixel) {
        *px = (int)x;
        *py = (int)y;
    } else {
        // A cell is 2 world units wide, so a map spans twice its width and height. Points on the
        // far edge are still accepted.
        if (x < 0.0f || y < 0.0f || x > 2.0f * (float)terr_GetWidth() || y > 2.0f * (float)terr_GetHeight()) return 0;
        // The height comes from the terrain, so the projected point lies on the ground at (x, y).
        double m[16], p[4] = {x, y, terrain_GetHeight(x, y, 0), 1.0}, out[4] = {};
        renderwnd_WorldToScreen(m);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) out[r] += m[r * 4 + c] * p[c];
        // A fourth value of 0 or less means the point lies level with the camera or behind it.
        // Dividing by it would fail or put a mirrored point into the picture.
        if (out[3] <= 0.0) return 0;
        *px = (int)floor(out[0] / out[3] + 0.5);
        *py = (int)floor(out[1] / out[3] + 0.5);
    }
    return *px >= 0 && *py >= 0 && *px < view->width && *py < view->height;
}

// What the words after a place ask for. down, up and button have to name the same mouse button, so
// they are always set together.
struct MouseWords {
    UINT down, up;
    WPARAM button;
    int shift, ctrl, moves;
};

// [right|middle] [shift] [ctrl] [moves <n>] from word first on; 0 for a word
// not understood.
int editscript_MouseWords(const Words& w, int first, int allowMoves, MouseWords* m) {
    *m = MouseWords{WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0, 0, 8};
    // With no further words the left button and 8 moves remain. The words may come in any order,
    // and of two buttons the last one counts.
    for (int i = first; i < w.count; i++) {
        const char* word = w.word[i];
        if (strcmp(word, "right") == 0) {
            m->down = WM_RBUTTONDOWN;
            m->up = WM_RBUTTONUP;
            m->button = MK_RBUTTON;
        } else if (strcmp(word, "middle") == 0) {
            m->down = WM_MBUTTONDOWN;
            m->up = WM_MBUTTONUP;
            m->button = MK_MBUTTON;
        } else if (strcmp(word, "shift") == 0) {
            m->shift = 1;
        } else if (strcmp(word, "ctrl") == 0) {
            m->ctrl = 1;
        } else if (allowMoves && strcmp(word, "moves") == 0 && i + 1 < w.count &&
                   editscript_Int(w.word[i + 1], &m->moves) && m->moves >= 1 && m->moves <= 1000) {
            // The number after "moves" has been read already and must not be taken for a word of
            // its own.
            i++;
        } else {
            return 0;
        }
    }
    return 1;
}

// Sent and not posted, so the view has dealt with the message when this returns. The callers rely
// on that when they drop the held modifiers after the last message. x and y are client pixels of
// the 3D view.
void editscript_Mouse(UINT message, WPARAM keys, int x, int y) {
    SendMessage(renderwnd_GetWindow(), message, keys, MAKELPARAM(x, y));
}

// cell|point|pixel <x> <y> [right|middle] [shift] [ctrl]: press and release there.
int editscript_Click(int line, const Words& w) {
    int isPixel = strcmp(w.word[0], "pixel") == 0, isCell = strcmp(w.word[0], "cell") == 0;
    float x = 0, y = 0;
    if (w.count < 3 || !editscript_Float(w.word[1], &x) || !editscript_Float(w.word[2], &y))
        return editscript_Error(line, "a place needs x and y");
    MouseWords m;
    if (!editscript_MouseWords(w, 3, 0, &m))
        return editscript_Error(line, "the buttons are right, middle, shift, ctrl");
    if (!renderwnd_GetWindow()) return editscript_Error(line, "no 3D view");
    // The centre of a cell in world units: cell (3, 5) becomes the point (7, 11).
    if (isCell) {
        x = 2.0f * x + 1.0f;
        y = 2.0f * y + 1.0f;
    }
    int px = 0, py = 0;
    if (!editscript_ViewPixel(isPixel, x, y, &px, &py)) return editscript_Error(line, "outside");
    WPARAM mods = (WPARAM)(m.shift ? (UINT)MK_SHIFT : 0u) | (WPARAM)(m.ctrl ? (UINT)MK_CONTROL : 0u);
    // The modifiers are given twice, in the key flags of the messages and here for code that asks
    // editscript_ShiftHeld or editscript_CtrlHeld. They are set after the last check, so a refused
    // line leaves none held.
    es.shiftHeld = m.shift;
    es.ctrlHeld = m.ctrl;
    // The move comes first so that the view knows the pointer's place before the button goes down
    // there.
    editscript_Mouse(WM_MOUSEMOVE, mods, px, py);
    editscript_Mouse(m.down, mods | m.button, px, py);
    // The button's flag is left out, because on a release the flags name only what is still held.
    editscript_Mouse(m.up, mods, px, py);
    es.shiftHeld = es.ctrlHeld = 0;
    return 1;
}

// drag [point|pixel] <x> <y> <x2> <y2> [right|middle] [shift] [ctrl] [moves <n>].
int editscript_Drag(int line, const Words& w) {
    int at = 1, isPixel = 0, isPoint = 0;
    if (w.count > 1 && (strcmp(w.word[1], "point") == 0 || strcmp(w.word[1], "pixel") == 0)) {
        // The second letter tells "pixel" from "point". Without either word the four numbers are
        // cells and are moved to the cells' centres below.
        isPixel = w.word[1][1] == 'i';
        isPoint = !isPixel;
        at = 2;
    }
    float v[4];
    if (w.count < at + 4) return editscript_Error(line, "drag needs two places");
    for (int i = 0; i < 4; i++)
        if (!editscript_Float(w.word[at + i], &v[i])) return editscript_Error(line, "drag needs two places");
    MouseWords m;
    if (!editscript_MouseWords(w, at + 4, 1, &m))
        return editscript_Error(line, "the buttons are right, middle, shift, ctrl and moves <n>");
    if (!renderwnd_GetWindow()) return editscript_Error(line, "no 3D view");
    if (!isPixel && !isPoint)
        for (float& f : v) f = 2.0f * f + 1.0f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Both ends are projected before the button goes down, so the path in pixels stays fixed even
    // if the view moves during the drag.
    if (!editscript_ViewPixel(isPixel, v[0], v[1], &x0, &y0) || !editscript_ViewPixel(isPixel, v[2], v[3], &x1, &y1))
        return editscript_Error(line, "outside");
    WPARAM mods = (WPARAM)(m.shift ? (UINT)MK_SHIFT : 0u) | (WPARAM)(m.ctrl ? (UINT)MK_CONTROL : 0u);
    es.shiftHeld = m.shift;
    es.ctrlHeld = m.ctrl;
    editscript_Mouse(WM_MOUSEMOVE, mods, x0, y0);
    editscript_Mouse(m.down, mods | m.button, x0, y0);
    for (int i = 1; i <= m.moves; i++) {
        // Each step is measured from the start, so rounding does not add up and the last move
        // lands on the end. From 10 to 20 in 4 moves gives 13, 15, 18 and 20.
        int x = x0 + (int)lround((double)(x1 - x0) * i / m.moves),
            y = y0 + (int)lround((double)(y1 - y0) * i / m.moves);
        editscript_Mouse(WM_MOUSEMOVE, mods | m.button, x, y);
    }
    editscript_Mouse(m.up, mods, x1, y1);
    es.shiftHeld = es.ctrlHeld = 0;
    return 1;
}

// camera <x> <y> <z> <yaw> <pitch>: world units and degrees.
int editscript_Camera(int line, const Words& w) {
    float v[5];
    if (w.count != 6) return editscript_Error(line, "camera needs x, y, z, yaw and pitch");
    for (int i = 0; i < 5; i++)
        if (!editscript_Float(w.word[1 + i], &v[i]))
            return editscript_Error(line, "camera needs x, y, z, yaw and pitch");
    float position[4] = {v[0], v[1], v[2], 0.0f};
    // Degrees to a binary angle, 2^32 a turn: 90 gives 0x40000000, and -90 becomes three quarters
    // of a turn, 0xC0000000. The value passes through 64 bits, so a fraction that rounds up to a
    // whole turn wraps to 0.
    auto angle = [](float degrees) {
        double turns = fmod((double)degrees / 360.0, 1.0);
        if (turns < 0) turns += 1.0;
        return (uint32_t)(uint64_t)llround(turns * 4294967296.0);
    };
    renderwnd_SetCamera(position, angle(v[3]), angle(v[4]), 0);
    return 1;
}

// place <definition> <x> <y> team=<t> [level=<l>] [facing=<degrees>]: as the
// object tool places at object-map cell (x, y), snapped; the definition by id
// or by name.
int editscript_Place(int line, const Words& w) {
    if (w.count < 5 || w.count > 7) return editscript_Error(line, "place needs a definition, x, y and team=");
    int defId = 0, x = 0, y = 0, team = -1, level = 0, hasLevel = 0, facing = 0, hasFacing = 0;
    const ObjDef* def = nullptr;
    // A whole number without quotes is an id and anything else a name. Quotes thus reach a
    // definition whose name is itself a number.
    if (!w.quoted[1] && editscript_Int(w.word[1], &defId))
        def = objdef_GetObjDefByID(defId);
    else
        def = objdef_GetObjDefByName(w.word[1]);
    if (!editscript_Int(w.word[2], &x) || !editscript_Int(w.word[3], &y))
        return editscript_Error(line, "place needs whole cells x and y");
    for (int i = 4; i < w.count; i++) {
        const char* word = w.word[i];
        // A team out of range does not reach the continue and ends at the error below, as an
        // unknown word does. team starts at -1, which shows afterwards whether one was given.
        if (strncmp(word, "team=", 5) == 0 && editscript_Int(word + 5, &team) && team >= 0 && team < 16) continue;
        if (strncmp(word, "level=", 6) == 0 && editscript_Int(word + 6, &level)) {
            hasLevel = 1;
            continue;
        }
        if (strncmp(word, "facing=", 7) == 0 && editscript_Int(word + 7, &facing)) {
            hasFacing = 1;
            continue;
        }
        return editscript_Error(line, "place takes team=0..15, level= and facing=");
    }
    if (team < 0) return editscript_Error(line, "place needs team=0..15");
    if (!def) return editscript_Error(line, "unknown definition");
    ObjTypeEntry* entry = objtype_GetEntry(def->id);
    if (!entry) return editscript_Error(line, "unknown definition");
    // The entry's rotation belongs to the object tool and is only borrowed for this placement. It
    // is put back before the result is looked at, so a refused placement does not leave the tool
    // turned either.
    const uint32_t toolRotation = entry->rotation;
    // The facing is first brought into 0 to 359, so -90 becomes 270. The factor is 2^32 / 360, and
    // 270 gives 0xC0000000, the same as OBJTYPE_FRESH_ROTATION.
    if (hasFacing) entry->rotation = (uint32_t)(int64_t)((double)(((facing % 360) + 360) % 360) * 11930464.711111111);
    int slot = terr_PlaceObjectSnapped((float)x, (float)y, def->id);
    entry->rotation = toolRotation;
    if (slot < 0) {
        switch (terrobj_LastRefusal()) {
        case TERROBJ_REFUSED_LIMIT: return editscript_Error(line, "the limit of its type is reached");
        case TERROBJ_REFUSED_BLOCKED: return editscript_Error(line, "blocked ground");
        case TERROBJ_REFUSED_FULL: return editscript_Error(line, "no room for another object");
        default: return editscript_Error(line, "unknown definition");
        }
    }
    TerrObject* o = terr_GetObject(slot);
    o->team = team;
    // Without "level=" the object keeps the level it got from the placement.
    if (hasLevel) o->level = level;
    fprintf(stderr, "placed %d unit=%d\n", slot, o->unitid);
    return 1;
}

// export "<file>": the map exported without the save dialog, its log listed.
int editscript_Export(int line, const Words& w) {
    if (w.count != 2 || !w.quoted[1]) return editscript_Error(line, "export needs a file in quotes");
    int ok = export_WriteBms(w.word[1]);
    const ExportMessageLog* log = export_GetLog();
    // Listed before the result is looked at, so that the messages of a failed export are seen too.
    for (int i = 0; i < log->count; i++) {
        const ExportLogEntry& e = log->entries[i];
        const char* kind = e.kind == EXPORT_WARNING ? "warning" : e.kind == EXPORT_ERROR ? "error" : "message";
        fprintf(stderr, "export-log %s %s\n", kind, e.text);
    }
    if (!ok) {
        fprintf(stderr, "export %s failed %s\n", w.word[1], terr_ExportFailure());
        return editscript_Error(line, "the export failed");
    }
    fprintf(stderr, "export %s ok\n", w.word[1]);
    return 1;
}

// save "<file>": Save As without the dialog.
int editscript_Save(int line, const Words& w) {
    if (w.count != 2 || !w.quoted[1]) return editscript_Error(line, "save needs a file in quotes");
    if (!mainedit_SaveMapTo(w.word[1])) {
        const char* why = terrlxt_GetFailure();
        return editscript_Error(line, why && why[0] ? why : "the save was stopped");
    }
    fprintf(stderr, "saved %s\n", w.word[1]);
    return 1;
}

// open "<file>": the map opened as Open does, each reader warning listed.
int editscript_Open(int line, const Words& w) {
    if (w.count != 2 || !w.quoted[1]) return editscript_Error(line, "open needs a file in quotes");
    int ok = mainedit_OpenMapFile(w.word[1]);
    // The count can exceed the number of warnings kept, so the loop stops at whichever comes
    // first. The "opened" line below gives the full count.
    for (int i = 0; i < terrlxt_GetWarningCount() && i < TERRLXT_WARNINGS_KEPT; i++) {
        const TerrLxtWarning* warning = terrlxt_GetWarning(i);
        if (warning->line > 0)
            fprintf(stderr, "warning %s: line %d: %s\n", warning->caption, warning->line, warning->text);
        else
            fprintf(stderr, "warning %s: %s\n", warning->caption, warning->text);
    }
    if (!ok) {
        const char* why = terrlxt_GetFailure();
        return editscript_Error(line, why && why[0] ? why : "the map was not opened");
    }
    // Only a map that did open reaches the recent files. The list is saved at once and not left
    // for the editor's end.
    mainedit_AddRecentFile(w.word[1], w.word[1]);
    mainedit_SaveRecentFiles();
    fprintf(stderr, "opened %s warnings=%d\n", w.word[1], terrlxt_GetWarningCount());
    return 1;
}

// Runs one line; 1 when it went well. A "wait" sets the frames to wait.
int editscript_Run(int line, const Words& w) {
    const char* verb = w.word[0];
    HWND main = es.mainWindow;
    if (strcmp(verb, "command") == 0) {
        int id = 0;
        if (w.count != 2) return editscript_Error(line, "command needs an id or a menu name");
        // A quoted word is the name of a menu item, an unquoted one a command id.
        if (!(w.quoted[1] ? editscript_MenuId(w.word[1], &id) : editscript_Int(w.word[1], &id)))
            return editscript_Error(line, "no such command");
        // The call returns only when the command is done. If the command opens a modal dialog, the
        // driver of the waiting block runs inside this call.
        SendMessage(main, WM_COMMAND, (WPARAM)id, 0);
        return 1;
    }
    if (strcmp(verb, "key") == 0) {
        if (w.count < 2 || w.count > 3) return editscript_Error(line, "key needs a key and its frames held");
        const char* name = w.word[1];
        int ctrl = 0, shift = 0, key = 0, frames = 0;
        // The prefixes may come in either order: "ctrl+shift+s" sets both flags and leaves "s" as
        // the key's name.
        for (;;) {
            if (strncasecmp(name, "ctrl+", 5) == 0) {
                ctrl = 1;
                name += 5;
            } else if (strncasecmp(name, "shift+", 6) == 0) {
                shift = 1;
                name += 6;
            } else {
                break;
            }
        }
        if (!editscript_Key(name, &key)) return editscript_Error(line, "no such key");
        if (w.count == 3 && (!editscript_Int(w.word[2], &frames) || frames < 0))
            return editscript_Error(line, "the frames held are no number");
        // Set before the key goes down, so that whoever handles the message already finds the
        // modifiers held.
        es.ctrlHeld = ctrl;
        es.shiftHeld = shift;
        SendMessage(main, WM_KEYDOWN, (WPARAM)key, 0);
        if (frames == 0) {
            SendMessage(main, WM_KEYUP, (WPARAM)key, 0);
            es.ctrlHeld = 0;
            es.shiftHeld = 0;
        } else {
            // The key stays down. The wait holds back the lines that follow, and editscript_Frame
            // sends the release when it runs out.
            es.keyUp = key;
            es.waitFrames = frames;
        }
        return 1;
    }
    if (strcmp(verb, "wheel") == 0) {
        int delta = 0;
        if (w.count != 2 || !editscript_Int(w.word[1], &delta)) return editscript_Error(line, "wheel needs a delta");
        // The turn travels in the high word of the parameter: 120 is one notch, and a negative
        // value turns the wheel towards the user.
        SendMessage(main, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0);
        return 1;
    }
    if (strcmp(verb, "answer") == 0) {
        if (w.count != 2) return editscript_Error(line, "answer needs ok, cancel, yes or no");
        const char* a = w.word[1];
        const int answer = strcmp(a, "ok") == 0       ? IDOK
                           : strcmp(a, "cancel") == 0 ? IDCANCEL
                           : strcmp(a, "yes") == 0    ? IDYES
                           : strcmp(a, "no") == 0     ? IDNO
                                                      : 0;
        if (!answer) return editscript_Error(line, "answer needs ok, cancel, yes or no");
        if (!editscript_QueueAnswer(answer)) return editscript_Error(line, "too many answers wait");
        return 1;
    }
    if (strcmp(verb, "file") == 0 || strcmp(verb, "folder") == 0 || strcmp(verb, "colour") == 0) {
        CommonAnswer& a = es.common;
        // Emptied first, so that no path or result of an earlier answer remains in this one.
        a = CommonAnswer{};
        a.kind = verb[0] == 'f' && verb[1] == 'i'   ? kCommonOpen
                 : verb[1] == 'o' && verb[2] == 'l' ? kCommonFolder
                                                    : kCommonColor;
        // Only the bare word means cancel. In quotes it would be a path of that name.
        if (w.count == 2 && !w.quoted[1] && strcmp(w.word[1], "cancel") == 0) {
            a.ok = 0;
        } else if (a.kind == kCommonColor) {
            int c[3];
            if (w.count != 4) return editscript_Error(line, "colour needs red, green and blue");
            for (int i = 0; i < 3; i++)
                if (!editscript_Int(w.word[1 + i], &c[i]) || c[i] < 0 || c[i] > 255)
                    return editscript_Error(line, "a colour part is not 0 to 255");
            a.colour = RGB(c[0], c[1], c[2]);
            a.ok = 1;
        } else {
            if (w.count < 2 || (a.kind == kCommonFolder && w.count != 2))
                return editscript_Error(line, "a path in quotes is missing");
            for (int i = 1; i < w.count; i++) {
                if (!w.quoted[i] || a.pathCount == 8) return editscript_Error(line, "paths go in quotes, 8 at most");
                snprintf(a.paths[a.pathCount++], sizeof a.paths[0], "%s", w.word[i]);
            }
            a.ok = 1;
        }
        a.pending = 1;
        wincommdlg_SetDriver(editscript_CommonDriver, nullptr);
        return 1;
    }
    if (strcmp(verb, "in") == 0) {
        int id = 0;
        // Exactly three words, so this form cannot be mistaken for a control action, which needs
        // at least four.
        if (w.count == 3 && strcmp(w.word[2], "close") == 0 && editscript_Int(w.word[1], &id)) {
            // The Edit Properties sheet (named by a page) or the Lighting window, closed by its close box.
            HWND top = id == LIGHTLIST_DIALOG ? mainedit_Data()->lightingDialog
                                              : (objectwnd_FindWindow(id) ? objectwnd_GetSheet() : nullptr);
            if (!IsWindow(top)) return editscript_Error(line, "no such window");
            SendMessage(top, WM_CLOSE, 0, 0);
            return 1;
        }
        if (w.count < 4 || !editscript_Int(w.word[1], &id)) return editscript_Error(line, "in needs a window id");
        // The places are asked in turn: the tool windows and the object list, the Lighting window
        // or its pane, and last the pages of the Edit Properties sheet.
        HWND window = editscript_FindWindow(id);
        if (!window && id == LIGHTLIST_DIALOG) window = editscript_LightingWindow(w, 3);
        if (!window) window = objectwnd_FindWindow(id);
        if (!window) return editscript_Error(line, "no such window");
        return editscript_ControlAction(line, window, w.word[1], w, 2);
    }
    if (strcmp(verb, "print") == 0) {
        int id = 0;
        if (w.count != 3 || !editscript_Int(w.word[1], &id))
            return editscript_Error(line, "print needs a window and a control");
        HWND window = editscript_FindWindow(id);
        if (!window && id == LIGHTLIST_DIALOG) window = editscript_LightingWindow(w, 2);
        if (!window) window = objectwnd_FindWindow(id);
        if (!window) return editscript_Error(line, "no such window");
        // editscript_ControlAction expects the verb directly before the control, so in the copy
        // the verb takes the place of the window's id. The name to print still comes from w, whose
        // words are unchanged.
        Words p = w;
        p.word[1] = "print";
        return editscript_ControlAction(line, window, w.word[1], p, 1);
    }
    if (strcmp(verb, "status") == 0) {
        int part = 0;
        if (w.count != 2 || !editscript_Int(w.word[1], &part) || part < 0 || part >= STATUSBAR_PARTS)
            return editscript_Error(line, "no such status part");
        char text[EDITSCRIPT_LINE_SIZE] = "";
        statusbar_GetText(part, text, sizeof text);
        fprintf(stderr, "text status %d \"%s\"\n", part, text);
        return 1;
    }
    if (strcmp(verb, "title") == 0) {
        char text[EDITSCRIPT_LINE_SIZE] = "";
        GetWindowText(main, text, sizeof text);
        fprintf(stderr, "text title \"%s\"\n", text);
        return 1;
    }
    if (strcmp(verb, "wait") == 0) {
        int frames = 0;
        if (w.count != 2 || !editscript_Int(w.word[1], &frames) || frames < 0)
            return editscript_Error(line, "wait needs a number of frames");
        es.waitFrames = frames;
        return 1;
    }
    if (strcmp(verb, "screenshot") == 0) {
        if (w.count != 2 || !w.quoted[1]) return editscript_Error(line, "screenshot needs a file in quotes");
        return editscript_Screenshot(line, w.word[1]);
    }
    if (strcmp(verb, "quit") == 0) {
        // Posted, so the window closes after the script's code has returned. With running cleared,
        // the lines after "quit" are not run, and a dialog block still waiting is not reported.
        PostMessage(main, WM_CLOSE, 0, 0);
        es.running = 0;
        return 1;
    }
    if (strcmp(verb, "place") == 0) return editscript_Place(line, w);
    if (strcmp(verb, "team") == 0) {
        // The Edit Teams dialog's Player box, without the dialog.
        int team = 0, player = 0;
        if (w.count != 3 || !editscript_Int(w.word[1], &team) || team < 1 || team > 15 ||
            strncmp(w.word[2], "player=", 7) != 0 || !editscript_Int(w.word[2] + 7, &player) || player < 0 ||
            player > 1)
            return editscript_Error(line, "team needs a team 1..15 and player=0 or 1");
        TeamRecord* t = teamedit_GetTeam(team);
        t->attributes = player ? t->attributes | TEAMEDIT_PLAYER : t->attributes & ~(uint32_t)TEAMEDIT_PLAYER;
        // The record is changed directly and not through the dialog, so the map has to be marked
        // as modified here.
        terr_SetModified();
        return 1;
    }
    if (strcmp(verb, "export") == 0) return editscript_Export(line, w);
    if (strcmp(verb, "save") == 0) return editscript_Save(line, w);
    if (strcmp(verb, "open") == 0) return editscript_Open(line, w);
    if (strcmp(verb, "cell") == 0 || strcmp(verb, "point") == 0 || strcmp(verb, "pixel") == 0)
        return editscript_Click(line, w);
    if (strcmp(verb, "drag") == 0) return editscript_Drag(line, w);
    if (strcmp(verb, "camera") == 0) return editscript_Camera(line, w);
    if (strcmp(verb, "camtools") == 0) {
        // The Camera Tools sheet, which no command makes.
        if (w.count != 1) return editscript_Error(line, "camtools takes nothing");
        if (!camtools_ShowSheet(nullptr, es.mainWindow)) return editscript_Error(line, "the sheet could not be made");
        return 1;
    }
    if (strcmp(verb, "texture") == 0) {
        int slot = 0;
        if (w.count != 2 || !editscript_Int(w.word[1], &slot) || !texturewnd_SetCurrentTexture(slot))
            return editscript_Error(line, "texture needs a slot 0..27");
        return 1;
    }
    return editscript_Error(line, "unknown verb");
}

}  // namespace

// Copies the script and cuts it into lines, replacing any script loaded before. Answers 1 when it
// can begin. After a refusal nothing is loaded. The data need not end in a zero, but a zero byte
// inside it ends the script there.
int editscript_LoadBuffer(const char* data, int length) {
    editscript_Reset();
    if (!data || length < 0 || length > kMaxScriptBytes) {
        REPORT(ERROR_LEVEL_WARNING, "editscript_LoadBuffer(): a script of %d bytes is refused", length);
        return 0;
    }
    es.text = (char*)malloc((size_t)length + 1);
    if (!es.text) return 0;
    memcpy(es.text, data, (size_t)length);
    es.text[length] = 0;
    char* p = es.text;
    // The second condition lets an empty script through once, as one empty line. The break at the
    // loop's end keeps a final newline from adding a line: "a", newline, "b", newline gives two.
    while (*p || p == es.text) {
        if (es.lineCount == EDITSCRIPT_MAX_LINES) {
            REPORT(ERROR_LEVEL_WARNING, "editscript_LoadBuffer(): more than %d lines", EDITSCRIPT_MAX_LINES);
            editscript_Reset();
            return 0;
        }
        es.lines[es.lineCount++] = p;
        char* end = strchr(p, '\n');
        if (!end) break;
        *end = 0;
        p = end + 1;
        if (!*p) break;
    }
    // Checked here because editscript_Split copies into a buffer of this size and would cut a
    // longer line without notice. A carriage return at the end counts towards the length.
    for (int i = 0; i < es.lineCount; i++)
        if (strlen(es.lines[i]) >= EDITSCRIPT_LINE_SIZE) {
            REPORT(ERROR_LEVEL_WARNING, "editscript_LoadBuffer(): line %d is longer than %d characters", i + 1,
                   EDITSCRIPT_LINE_SIZE - 1);
            editscript_Reset();
            return 0;
        }
    return 1;
}

int editscript_Load(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "editor-script 0 error cannot read %s\n", path);
        return 0;
    }
    // Static because it is too large to put on the stack lightly. The extra byte makes a file over
    // the limit show as a count above it, instead of being cut to a script that looks complete.
    static char data[kMaxScriptBytes + 1];
    size_t n = fread(data, 1, sizeof data, f);
    fclose(f);
    if (n > (size_t)kMaxScriptBytes) {
        fprintf(stderr, "editor-script 0 error %s is longer than %d bytes\n", path, kMaxScriptBytes);
        return 0;
    }
    return editscript_LoadBuffer(data, (int)n);
}

// Drops the script, its state and whatever it had prepared. The text is freed first, since its
// pointer is lost with the state. The drivers go too, because a waiting block would otherwise act
// on lines that no longer exist.
void editscript_Reset(void) {
    free(es.text);
    es = EditScriptData{};
    windlg_SetDriver(nullptr, nullptr);
    wincommdlg_SetDriver(nullptr, nullptr);
}

// Sets a loaded script to its first line. Nothing runs here: the lines are run by
// editscript_Frame.
void editscript_Begin(HWND mainWindow) {
    es.mainWindow = mainWindow;
    es.running = 1;
    es.next = 0;
}

// Starts the script named by the environment switch, if there is one. Without it the editor starts
// as usual.
void editscript_Start(HWND mainWindow) {
    const char* path = envswitch_Get("ORU_DEV_EDITOR_SCRIPT", nullptr);
    if (!path || !*path) return;
    if (!editscript_Load(path)) {
        // No line will run, but editscript_Fail acts only on a running script and needs the window
        // to destroy. An unreadable script thus ends the editor with the same exit code as a
        // failed line.
        es.mainWindow = mainWindow;
        es.running = 1;
        es.failed = 1;
        editscript_Fail();
        return;
    }
    editscript_Begin(mainWindow);
}

// Runs as many lines as it can within one frame. It stops at a line that waits or holds a key, at
// a failure, at "quit" and at the end of the script.
void editscript_Frame(void) {
    if (!es.running) return;
    if (es.waitFrames > 0) {
        if (--es.waitFrames > 0) return;
        if (es.keyUp) {
            // The release is sent while the modifiers are still held, the order in which a person
            // lets go of a key combination.
            SendMessage(es.mainWindow, WM_KEYUP, (WPARAM)es.keyUp, 0);
            es.keyUp = 0;
            es.ctrlHeld = 0;
            es.shiftHeld = 0;
        }
    }
    while (es.running && es.next < es.lineCount && !es.failed) {
        // Moved on before the line runs, so a dialog block can set it to the line after its "end",
        // and a call that comes in while the line is still running does not run the same line
        // again.
        int line = es.next++;
        Words w;
        if (!editscript_Split(es.lines[line], &w)) {
            editscript_Error(line, "unreadable line (an open quote, or too many words)");
            break;
        }
        if (w.count == 0) continue;
        if (strcmp(w.word[0], "dialog") == 0) {
            if (!editscript_BeginBlock(line, w, &es.next)) break;
            editscript_Say(line, "ok");
            continue;
        }
        int ok = editscript_Run(line, w);
        // A line may answer 1 although the script has failed: a command that went through can have
        // opened a dialog whose block failed. The flag is therefore checked as well.
        if (!ok || es.failed) break;
        editscript_Say(line, "ok");
        if (es.failed) break;
        // This leaves running set even after the last line, so that a key held by that line is
        // still released in a later frame.
        if (es.waitFrames > 0) return;
    }
    // Checked only when no lines are left, since any later line may still open the dialog.
    if (!es.failed && es.running && es.next >= es.lineCount && es.dialogPending) {
        editscript_Error(es.dialogFirst - 1, "the script ended before its dialog opened");
    }
    if (es.failed)
        editscript_Fail();
    else if (es.next >= es.lineCount)
        es.running = 0;  // the editor stays up for a person
}

// 0 before a script begins and after it has ended, whether it finished, quit or failed.
// editscript_Failed tells a failure from the rest.
int editscript_Running(void) { return es.running; }
int editscript_Failed(void) { return es.failed; }

// Takes the answer that has waited longest. When none waits it answers 0 and leaves the caller's
// value alone. The count is lowered first, so it is also the number of answers to move down: with
// 3 waiting, 2 move.
int editscript_TakeAnswer(int* answer) {
    if (es.answerCount == 0) return 0;
    *answer = es.answers[0];
    es.answerCount--;
    memmove(es.answers, es.answers + 1, (size_t)es.answerCount * sizeof es.answers[0]);
    return 1;
}

// Adds an answer behind those already waiting. When the queue is full the new one is refused with
// 0 and the earlier ones stay.
int editscript_QueueAnswer(int answer) {
    if (es.answerCount >= EDITSCRIPT_ANSWERS) return 0;
    es.answers[es.answerCount++] = answer;
    return 1;
}

// Set only while a scripted key, click or drag is in progress, and 0 between them.
int editscript_CtrlHeld(void) { return es.ctrlHeld; }
int editscript_ShiftHeld(void) { return es.shiftHeld; }
