/*
rwin.cpp

The game's window toolkit: the pool of windows, their tree, their lifecycle
and the messages between them.

All state lives in one RWinData block reached through rwinData. Windows are
records of a fixed pool of 1,200 (record 0 is the root); a record is free
while its live field is 0. The tree is kept twice: every window names its
parent, and every parent keeps its children in drawing order (the last is
drawn last and hit first). Nothing is allocated per window except the child
list of a window that has children.

Windows talk only through numbered messages (RWM_*) handled by their
procedures; a procedure passes what it does not consume to rwin_DefWindowProc.
Every delivery checks that the receiver is a live record of the pool, so a
message to a destroyed window answers 0 instead of running a stale procedure.

Input: the game window's procedure hands its mouse and key messages to
rwin_HandleWindowsMessage. A mouse message goes to the capture window when
there is one, else to the deepest visible window under the cursor; key
messages go to the focus window, or, without one, look for a control whose
hot key was pressed. Destroying a window clears every reference the toolkit
keeps to it (capture, focus, hover, tooltip, open combo box, linked windows),
so no pointer outlives its window.

Message boxes are modal without a loop of their own: the box sits on a
transparent backdrop that covers the screen and lies on top of everything,
so hit testing hands every click outside the box to the backdrop, which
ignores it. The answer comes back through a callback when a button (or the
time-out) reports, and the game loop runs on meanwhile. A callback may close
or open boxes, so the box and its buttons check that they still exist after
every notification.
*/
#include "game/ui/rwin.h"

#include "game/ui/rwinbutton.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinmenu.h"
#include "game/ui/rwinscroll.h"
#include "game/ui/rwintab.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/winclip.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"

namespace {

RWinData* rwinData;
int rwinTraceInput;  // ORU_TRACE_INPUT: delivered mouse messages are written to stderr
int rwinRootAlpha = 255;

constexpr int kLiveDying = 2;  // live, and being destroyed

struct FontSpec {
    const char* face;
    int size;
    int style;
};
constexpr FontSpec kFonts[RWIN_FONT_SLOTS] = {
    {"Zapf Calligraphic 801 BT", 14, 0},
    {"Arial", 8, 0},
    {"Arial", 12, 0},
    {"Gourd Bold", 14, 0},
    {"Albertus MT Lt", 14, 0},
    {"Zapf Calligraphic 801 BT", 12, 8},
    {"Morpheus", 9, 9},
    {"Morpheus", 12, 9},
    {"Morpheus", 11, 8},
    {"Morpheus", 20, 8},
    {"Arial", 11, 0},
};

struct CursorSpec {
    const char* file;
    int hotX, hotY;
};
constexpr CursorSpec kCursors[RWIN_CURSORS] = {
    {"Cursor_Pointer01.tga", 0, 0},     {"Cursor_Pointer01.tga", 0, 0},     {"Cursor_Target01.tga", 0, 0},
    {"Cursor_TargetNot01.tga", 15, 15}, {"Cursor_RotateView.tga", 15, 15},  {"Cursor_SortOrder.tga", 0, 0},
    {"Cursor_ResizeWindow.tga", 0, 0},  {"Cursor_Patrol.tga", 15, 15},      {"Cursor_Guard.tga", 15, 15},
    {"Cursor_Move.tga", 0, 0},          {"Cursor_ForceAttack.tga", 1, 1},   {"Cursor_Attack.tga", 1, 1},
    {"Cursor_SetRallyFlag.tga", 0, 0},  {"Cursor_SingleSpell.tga", 14, 14}, {"Cursor_MoveLeft.tga", 0, 16},
    {"Cursor_MoveRight.tga", 31, 16},   {"Cursor_MoveUp.tga", 16, 0},       {"Cursor_MoveDown.tga", 16, 31},
};

constexpr const char* kFramePieces[RWIN_FRAME_PIECES] = {
    "%s_TopLeft.tga", "%s_TopRight.tga",   "%s_Top.tga",         "%s_Left.tga",   "%s_Right.tga",
    "%s_Bottom.tga",  "%s_BottomLeft.tga", "%s_BottomRight.tga", "%s_Resize.tga",
};

}  // namespace

RWinData* rwin_State(void) { return rwinData; }

// True for a record of the pool (the address of one of its windows).
bool rwin_InPool(const RWin* window) {
    if (!rwinData || !window) return false;
    const RWin* first = &rwinData->windows[0];
    if (window < first || window >= first + RWIN_MAX_WINDOWS) return false;
    return ((const char*)window - (const char*)first) % sizeof(RWin) == 0;
}

bool rwin_IsLive(const RWin* window) { return rwin_InPool(window) && window->live != 0; }

RWin* rwin_Root(void) {
    if (!rwinData) return nullptr;
    RWin* root = &rwinData->windows[0];
    return root->live ? root : nullptr;
}

// The window a NULL argument stands for: the root.
RWin* rwin_OrRoot(RWin* window) { return window ? window : rwin_Root(); }

int rwin_Index(const RWin* window) { return rwin_InPool(window) ? (int)(window - rwinData->windows) : -1; }

/*
rwin_FindHotKey

The character 12 positions after the first byte of the last colour-code
marker, or 0. A letter is read as its capital: hot keys are compared with
key codes, which name letters by their capitals. Only a marker whose hot-key character lies before the text's
terminator counts, so a marker cut short at the end of a text reads nothing
past it.
*/
int rwin_FindHotKey(const char* text) {
    if (!text) return 0;
    size_t length = strlen(text);
    if (length < RWIN_COLOUR_MARKER_LENGTH + 1) return 0;
    int hotKey = 0;
    for (size_t i = 0; i + RWIN_COLOUR_MARKER_LENGTH < length; i++)
        if (text[i] == RWIN_COLOUR_MARKER && text[i + 1] == 'c')
            hotKey = (unsigned char)text[i + RWIN_COLOUR_MARKER_LENGTH];
    return hotKey >= 'a' && hotKey <= 'z' ? hotKey - 'a' + 'A' : hotKey;
}

// A copy of a window's child list, so that procedures may destroy or reorder
// children while the list is walked.
int rwin_CopyChildren(const RWin* parent, RWin** out) {
    int count = parent->children ? parent->childCount : 0;
    if (count > RWIN_MAX_CHILDREN) count = RWIN_MAX_CHILDREN;
    if (count > 0) memcpy(out, parent->children, (size_t)count * sizeof(RWin*));
    return count;
}

void rwin_SendToChildren(RWin* parent, uint32_t message, int64_t a, int64_t b, bool visibleOnly) {
    RWin* children[RWIN_MAX_CHILDREN];
    int count = rwin_CopyChildren(parent, children);
    for (int i = 0; i < count; i++) {
        RWin* child = children[i];
        if (!rwin_IsLive(child) || child->parent != parent) continue;
        if (visibleOnly && !(child->flags & RWF_VISIBLE)) continue;
        rwin_SendMessage(child, message, a, b);
    }
}

namespace {

// Clears every reference the toolkit keeps to a window that is going away.
void rwin_ForgetWindow(RWin* window) {
    RWinData* d = rwinData;
    if (d->captureWindow == window) d->captureWindow = nullptr;
    if (d->focusWindow == window) d->focusWindow = nullptr;
    if (d->hoverWindow == window) d->hoverWindow = nullptr;
    if (d->tooltipWindow == window) d->tooltipWindow = nullptr;
    if (d->openComboBox == window) d->openComboBox = nullptr;
    for (RWinTimer& t : d->timers)
        if (t.active && t.window == window) memset(&t, 0, sizeof(t));
    for (RWin& w : d->windows) {
        if (!w.live) continue;
        if (w.linkedWindow == window) w.linkedWindow = nullptr;
        if (w.resizeGrip == window) w.resizeGrip = nullptr;
    }
}

/*
rwin_MakeMaterial

The named material, or a copy of the toolkit's base material registered under
that name with the window's bitmap on its first stage.
*/
Material* rwin_MakeMaterial(RWin* window, const char* name) {
    if (Material* found = materiallist_FindMaterial(name)) return found;
    Material* base = materiallist_LoadMaterial("materials\\PrimitiveMaterials.rmt", "BaseRWinMaterial", "Auto");
    if (!base) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "RWin Warning", "Unable to load material %s for window %s", name,
                       window->caption[0] ? window->caption : "Untitled window");
        return nullptr;
    }
    Material* copy = material_Copy(base, nullptr);
    material_Release(base);
    if (!copy) return nullptr;
    material_SetName(copy, name);
    materiallist_AddMaterial(copy);
    if (window->bitmap && window->bitmap->texture) material_SetStageTexture(copy, 0, 0, window->bitmap->texture);
    return copy;
}

void rwin_TraceMouse(const RWin* target, uint32_t message, int x, int y) {
    if (!rwinTraceInput) return;
    fprintf(stderr, "rwin: message %u to window %d (id %d) at %d,%d\n", message, rwin_Index(target), target->id, x, y);
    fflush(stderr);
}

}  // namespace

/*
rwin_ReadClipboard

The system clipboard's text for pasting, cut to fit (the edit box takes no
more than its own length anyway).
*/
int rwin_ReadClipboard(char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    if (!OpenClipboard(rwinData ? rwinData->mainWindow : nullptr)) return 0;
    int found = 0;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        if (const char* text = (const char*)GlobalLock(block)) {
            size_t length = strnlen(text, GlobalSize(block));
            if (length > (size_t)size - 1) length = (size_t)size - 1;
            memcpy(out, text, length);
            out[length] = 0;
            found = 1;
        }
        GlobalUnlock(block);
    }
    CloseClipboard();
    return found;
}

// The client origin of the main window in screen coordinates.
void rwin_ClientOrigin(int* x, int* y) {
    *x = *y = 0;
    HWND main = rwinData->mainWindow;
    RECT frame;
    if (!main || !GetWindowRect(main, &frame)) return;
    RECT insets = {0, 0, 0, 0};
    AdjustWindowRect(&insets, GetWindowStyle(main), 0);
    *x = frame.left - insets.left;
    *y = frame.top - insets.top;
}

// ---------------------------------------------------------------- errors

// The toolkit's own errors are reported under the caption of text 245.
const char* rwin_ErrorCaption(void) { return text_GetTextOr(TEXT_FILE_ERROR_ID, "RWin Error"); }

int rwin_ReportError(int code, const char* text, const char* file, int line) {
    struct Row {
        const char* message;
        int level;
    };
    static const Row rows[] = {
        {"Unknown Error", ERROR_LEVEL_ERROR},
        {"RWinData already initialized", ERROR_LEVEL_ERROR},
        {"rwin call without RWinData->initialized", ERROR_LEVEL_ERROR},
        {"RWinData->wlist blown!", ERROR_LEVEL_ERROR},
        {"Error creating RWinData->renderbm", ERROR_LEVEL_ERROR},
        {"Attempt to create another main window", ERROR_LEVEL_ERROR},
        {"Unable to load font %s", ERROR_LEVEL_ERROR},
        {"Hanging Timer(s)", ERROR_LEVEL_WARNING},
        // A full timer list refuses the new timer and nothing else is lost:
        // a warning, not the end of the game.
        {"Timer list blown!", ERROR_LEVEL_WARNING},
        {"ZList corrupted", ERROR_LEVEL_ERROR},
        {"Hanging Bitmap: %s", ERROR_LEVEL_WARNING},
        {"Bitmap list blown!", ERROR_LEVEL_WARNING},
    };
    const Row& row = code > 0 && code < (int)(sizeof rows / sizeof rows[0]) ? rows[code] : rows[0];
    const char* caption = rwin_ErrorCaption();
    // Only the two rows that name something take the text, and only as a string.
    if (code == RWIN_ERROR_FONT)
        return error_Reportf(file, line, row.level, caption, 0, 0, "Unable to load font %s", text ? text : "");
    if (code == RWIN_ERROR_HANGING_BITMAP)
        return error_Reportf(file, line, row.level, caption, 0, 0, "Hanging Bitmap: %s", text ? text : "");
    return error_Reportf(file, line, row.level, caption, 0, 0, "%s", row.message);
}

// ---------------------------------------------------------------- start and end

/*
rwin_Init

Allocates the toolkit's state, fills the font slots and loads the cursors and
the two folder icons. The pool stays empty until the root window is made.
*/
int rwin_Init(void) {
    if (rwinData) {
        RWIN_ERROR(RWIN_ERROR_ALREADY_INITIALISED, nullptr);
        return 0;
    }
    rwinData = (RWinData*)MEM_ALLOC(sizeof(RWinData), MEMA_ZERO, "RWinData");
    if (!rwinData) return 0;
    RWinData* d = rwinData;
    for (int i = 0; i < RWIN_FONT_SLOTS; i++)
        d->fonts[i] = fontmgr_GetFont(kFonts[i].face, kFonts[i].size, kFonts[i].style);
    for (int i = 0; i < RWIN_CURSORS; i++) {
        // A failed creation answers slot 0 like a good one; the slot's file
        // tells them apart, and a failed cursor gets the device layer's -1
        // ("no cursor") so that selecting it later is no error.
        int slot = d3d_CreateD3DCursor(kCursors[i].file);
        const char* made = d3d_GetD3DCursorFile(slot);
        d->cursors[i].slot = made && strcasecmp(made, kCursors[i].file) == 0 ? slot : -1;
        d->cursors[i].hotX = kCursors[i].hotX;
        d->cursors[i].hotY = kCursors[i].hotY;
    }
    rwin_LoadFolderIcons();
    d->openComboBox = nullptr;
    const char* trace = getenv("ORU_TRACE_INPUT");
    rwinTraceInput = trace && *trace && strcmp(trace, "0") != 0;
    rwinRootAlpha = 255;
    d->initialized = 1;
    return 1;
}

/*
rwin_Shutdown

Destroys every window, reports timers and bitmaps still held, releases the
cursors and frees the state.
*/
void rwin_Shutdown(void) {
    RWinData* d = rwinData;
    if (!d || !d->initialized) {
        RWIN_ERROR(RWIN_ERROR_NOT_INITIALISED, nullptr);
        return;
    }
    rwin_FreeFolderIcons();
    if (rwin_Root()) rwin_DestroyWindow(nullptr);
    for (RWin& w : d->windows)
        if (w.live) rwin_DestroyWindow(&w);
    for (const RWinTimer& t : d->timers)
        if (t.active) {
            RWIN_ERROR(RWIN_ERROR_HANGING_TIMERS, nullptr);
            break;
        }
    for (RWinBitmapSlot& slot : d->bitmaps)
        if (slot.inUse) {
            RWIN_ERROR(RWIN_ERROR_HANGING_BITMAP, slot.fileName);
            rwin_FreeBitmapSlot(&slot);
        }
    for (RWinFrameSet& set : d->frameSets) rwin_FreeFrameSet(&set);
    for (const RWinCursor& c : d->cursors)
        if (c.slot >= 0) d3d_DestroyD3DCursor(c.slot);
    rwinData = nullptr;
    MEM_FREE(d);
}

const RWinData* rwin_GetData(void) { return rwinData; }

/*
rwin_CreateMainWindow

Makes record 0 the root: visible, covering the client area of the game
window, with the description's procedure (the game loop's).
*/
int rwin_CreateMainWindow(HWND window, const RWinDesc* desc) {
    RWinData* d = rwinData;
    if (!d || !d->initialized) {
        RWIN_ERROR(RWIN_ERROR_NOT_INITIALISED, nullptr);
        return 0;
    }
    if (rwin_Root()) {
        RWIN_ERROR(RWIN_ERROR_SECOND_MAIN_WINDOW, nullptr);
        return 0;
    }
    d->mainWindow = window;
    RWin* root = &d->windows[0];
    memset(root, 0, sizeof(*root));
    root->flags = RWF_VISIBLE;
    root->live = 1;
    root->kind = RWIN_KIND_WINDOW;
    root->alpha = 255;
    root->preferredAlpha = 255;
    RECT client = {0, 0, 800, 600};
    if (window) GetClientRect(window, &client);
    root->width = client.right - client.left;
    root->height = client.bottom - client.top;
    root->proc = desc ? desc->proc : nullptr;
    rwin_SendMessage(root, RWM_CREATE, desc ? desc->createValue : 0, 0);
    rwin_UpdateLayoutRect();
    return 1;
}

// ---------------------------------------------------------------- creation and destruction

void rwin_ApplyDescription(RWin* window, const RWinDesc* desc) {
    if (!window || !desc) return;
    window->id = desc->id;
    if (desc->globalId) {
        RWin* other = rwin_FindWindowByGlobalID(desc->globalId);
        if (other && other != window) REPORT(ERROR_LEVEL_WARNING, "RWin global ID already assigned.");
    }
    window->globalId = desc->globalId;
    window->flags = desc->flags;
    window->x = desc->x;
    window->y = desc->y;
    window->width = desc->width;
    window->height = desc->height;
    window->backgroundColour = desc->backgroundColour;
    window->textColour = desc->textColour;
    window->textFlags = desc->textFlags;
    window->proc = desc->proc;
    window->font = desc->font >= 0 && desc->font < RWIN_FONT_SLOTS ? desc->font : 0;
    window->tooltipDrawer = desc->tooltipDrawer;
    window->resultCallback = desc->resultCallback;
    window->itemColour = desc->itemColour;
    window->selectionDrawer = desc->selectionDrawer;
    window->itemDrawer = desc->itemDrawer;
    window->sortedInsert = desc->sortedInsert;
    window->tabOrder = desc->tabOrder;
    window->linkedWindow = rwin_IsLive(desc->linkedWindow) ? desc->linkedWindow : nullptr;
    window->alpha = 255;
    window->preferredAlpha = 255;
    window->group = desc->group;
    window->style = desc->style;
    window->parent = desc->parent ? desc->parent : rwin_Root();
    str_SafeCopy(window->caption, desc->caption, sizeof(window->caption));
    str_SafeCopy(window->text, desc->text, sizeof(window->text));
    str_SafeCopy(window->tooltip, desc->tooltip, sizeof(window->tooltip));
    window->hotKey = rwin_FindHotKey(window->text);
    if (window->hotKey && window->parent) window->parent->flags |= RWF_HOTKEYCHILDREN;
}

namespace {
RWinProc rwin_KindProc(int kind) {
    switch (kind) {
    case RWIN_KIND_BUTTON: return rwin_ButtonWndProc;
    case RWIN_KIND_MESSAGEBOX: return rwin_MessageBoxWndProc;
    case RWIN_KIND_EDIT: return rwin_EditWndProc;
    case RWIN_KIND_CHECKBOX: return rwin_CheckBoxWndProc;
    case RWIN_KIND_RADIOBUTTON: return rwin_RadioButtonWndProc;
    case RWIN_KIND_SCROLLBAR: return rwin_ScrollBarWndProc;
    case RWIN_KIND_LISTBOX: return rwin_ListBoxWndProc;
    case RWIN_KIND_COMBOBOX: return rwin_ComboBoxWndProc;
    case RWIN_KIND_POPUPMENU: return rwin_PopupMenuWndProc;
    case RWIN_KIND_LABEL: return rwin_LabelWndProc;
    case RWIN_KIND_SLIDER: return rwin_SliderWndProc;
    case RWIN_KIND_TABCONTROL: return rwin_TabControlWndProc;
    default: return nullptr;  // the other kinds are not built yet: the default procedure
    }
}
}  // namespace

/*
rwin_CreateWindow

Takes the first free record after the root, fills it from the description,
loads its bitmap, frame set and material, attaches it to its parent and sends
it RWM_CREATE. The parent must be a live window (NULL = the root, which must
exist): a window under a freed record would never be destroyed.
*/
RWin* rwin_CreateWindow(int kind, const RWinDesc* desc) {
    RWinData* d = rwinData;
    if (!d || !d->initialized) {
        RWIN_ERROR(RWIN_ERROR_NOT_INITIALISED, nullptr);
        return nullptr;
    }
    RWinDesc empty;
    if (!desc) {
        memset(&empty, 0, sizeof(empty));
        desc = &empty;
    }
    RWin* parent = desc->parent ? desc->parent : rwin_Root();
    if (!rwin_IsLive(parent) || parent->live == kLiveDying) {
        REPORT(ERROR_LEVEL_WARNING, "rwin_CreateWindow(): the parent window does not exist");
        return nullptr;
    }
    if (kind < RWIN_KIND_WINDOW || kind > RWIN_KIND_TABCONTROL) kind = RWIN_KIND_WINDOW;
    RWin* window = nullptr;
    for (int i = 1; i < RWIN_MAX_WINDOWS; i++)
        if (!d->windows[i].live) {
            window = &d->windows[i];
            break;
        }
    if (!window) {
        RWIN_ERROR(RWIN_ERROR_WINDOWS_FULL, nullptr);
        return nullptr;
    }
    memset(window, 0, sizeof(*window));
    window->live = 1;
    window->kind = (int16_t)kind;
    rwin_ApplyDescription(window, desc);
    window->parent = parent;
    if (RWinProc proc = rwin_KindProc(kind)) window->proc = proc;
    if (desc->bitmap[0]) {
        char name[RWIN_FILE_NAME_SIZE];
        str_SafeCopy(name, desc->bitmap, sizeof(name));
        rwin_SetBitmap(window, name, desc->bitmapReload, 0);
    }
    if (!window->live) return nullptr;  // its procedure destroyed it
    if (desc->frameStyle == 1) {
        if (window->bitmap && window->bitmap->texture)
            window->frameSet = rwin_LoadFrameSet("Frame", window->bitmap->texture);
    } else if (desc->frameStyle == 2) {
        window->frameSet = rwin_LoadFrameSet("UI_Frame", nullptr);
    }
    window->frameStyle = desc->frameStyle;
    if (desc->material[0]) {
        str_SafeCopy(window->materialName, desc->material, sizeof(window->materialName));
        window->material = rwin_MakeMaterial(window, window->materialName);
    } else {
        // Shared with the nearest ancestor that has one: one more reference.
        for (RWin* w = window->parent; w; w = w->parent)
            if (w->material) {
                str_SafeCopy(window->materialName, w->materialName, sizeof(window->materialName));
                window->material = materiallist_FindMaterial(w->materialName);
                break;
            }
    }
    rwin_AttachChildToParent(parent, window);
    rwin_SendMessage(window, RWM_CREATE, desc->createValue, 0);
    if (window->live && (window->flags & RWF_RESIZABLE)) rwin_AddResizeGrip(window);
    return window->live ? window : nullptr;
}

/*
rwin_DestroyWindow

RWM_DESTROY first, then the children (each with its own RWM_DESTROY), then
what the window holds, and the record is free again. A window left out of a
full child list is destroyed with its parent too, so no live record keeps a
freed parent.
*/
void rwin_DestroyWindow(RWin* window) {
    RWinData* d = rwinData;
    if (!d) return;
    window = rwin_OrRoot(window);
    if (!rwin_IsLive(window) || window->live == kLiveDying) return;
    window->live = kLiveDying;
    rwin_SendMessage(window, RWM_DESTROY, 0, 0);
    int count = window->children ? window->childCount : 0;
    for (int i = 0; i < count && window->children && window->childCount > 0; i++) {
        RWin* child = window->children[0];
        if (rwin_IsLive(child) && child->live != kLiveDying) {
            rwin_DestroyWindow(child);
        } else {
            rwin_RemoveChildFromParent(window, child);
        }
    }
    for (RWin& w : d->windows)
        if (w.live && w.parent == window && &w != window) rwin_DestroyWindow(&w);
    rwin_ForgetWindow(window);
    if (window->bitmap) rwin_FreeBitmapSlot(window->bitmap);
    if (window->material) material_Release(window->material);
    if (window->frameSet) rwin_FreeFrameSet(window->frameSet);
    if (window->kindPointer) MEM_FREE(window->kindPointer);
    if (window->parent) {
        RWin* parent = window->parent;
        for (int i = 0; parent->children && i < parent->childCount; i++)
            if (parent->children[i] == window) {
                rwin_RemoveChildFromParent(parent, window);
                break;
            }
    }
    if (window->children) MEM_FREE(window->children);
    memset(window, 0, sizeof(*window));
}

int rwin_AttachChildToParent(RWin* parent, RWin* child) {
    parent = rwin_OrRoot(parent);
    if (!child) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "rwin_AttachChildToParent()", "Child window is Null");
        return parent ? parent->childCount : 0;
    }
    if (!rwin_IsLive(parent)) return 0;
    if (!parent->children) {
        parent->children = (RWin**)MEM_ALLOC(RWIN_MAX_CHILDREN * sizeof(RWin*), MEMA_ZERO, "WinChildList");
        if (!parent->children) return parent->childCount;
        parent->childCount = 0;
    }
    if (parent->childCount >= RWIN_MAX_CHILDREN) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "rwin_AttachChildToParent()", "Child window list blown");
        return parent->childCount;
    }
    parent->children[parent->childCount++] = child;
    return parent->childCount;
}

void rwin_RemoveChildFromParent(RWin* parent, RWin* child) {
    parent = rwin_OrRoot(parent);
    if (!child) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "rwin_RemoveChildFromParent()", "Child window is Null");
        return;
    }
    if (!parent || !parent->children) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "rwin_RemoveChildFromParent()", "Child window not found");
        return;
    }
    for (int i = 0; i < parent->childCount; i++)
        if (parent->children[i] == child) {
            memmove(&parent->children[i], &parent->children[i + 1],
                    (size_t)(parent->childCount - i - 1) * sizeof(RWin*));
            parent->childCount--;
            parent->children[parent->childCount] = nullptr;
            return;
        }
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "rwin_RemoveChildFromParent()", "Child window not found");
}

int rwin_BringToFront(RWin* window) {
    if (!rwin_IsLive(window) || !window->parent) return 0;
    RWin* parent = window->parent;
    if (!parent->children) return 0;
    for (int i = 0; i < parent->childCount; i++)
        if (parent->children[i] == window) {
            memmove(&parent->children[i], &parent->children[i + 1],
                    (size_t)(parent->childCount - i - 1) * sizeof(RWin*));
            parent->children[parent->childCount - 1] = window;
            break;
        }
    return parent->childCount;
}

RWin* rwin_GetRootWindow(void) { return rwin_Root(); }

RWin* rwin_GetChildByID(RWin* parent, int id) {
    parent = rwin_OrRoot(parent);
    if (!rwin_IsLive(parent) || !parent->children) return nullptr;
    for (int i = 0; i < parent->childCount; i++)
        if (parent->children[i] && parent->children[i]->id == id) return parent->children[i];
    return nullptr;
}

void rwin_MoveChild(RWin* parent, int id, int x, int y, int width, int height) {
    if (RWin* child = rwin_GetChildByID(parent, id)) rwin_MoveWindow(child, x, y, width, height);
}

RWin* rwin_FindWindowByGlobalID(int globalId) {
    if (!rwinData || !globalId) return nullptr;
    for (RWin& w : rwinData->windows)
        if (w.live && w.globalId == globalId) return &w;
    return nullptr;
}

void rwin_EnableWindow(RWin* window, int enable) {
    if (!rwin_IsLive(window) || window == rwin_Root()) return;
    if (enable)
        window->flags &= ~RWF_DISABLED;
    else
        window->flags |= RWF_DISABLED;
}

int rwin_IsWindowEnabled(const RWin* window) { return rwin_IsLive(window) && !(window->flags & RWF_DISABLED); }

int rwin_IsWindowVisible(const RWin* window) {
    if (!window) window = rwin_Root();
    if (!rwin_IsLive(window)) return 0;
    for (const RWin* w = window; w; w = w->parent)
        if (!(w->flags & RWF_VISIBLE)) return 0;
    return 1;
}

RWin* rwin_BroadcastToChildren(RWin* parent, uint32_t message, int64_t a, int64_t b) {
    parent = rwin_OrRoot(parent);
    if (rwin_IsLive(parent)) rwin_SendToChildren(parent, message, a, b, false);
    return parent;
}

RWin* rwin_BroadcastToVisibleChildren(RWin* parent, uint32_t message, int64_t a, int64_t b) {
    parent = rwin_OrRoot(parent);
    if (rwin_IsLive(parent)) rwin_SendToChildren(parent, message, a, b, true);
    return parent;
}

int rwin_ClearGroup(RWin* parent, int group) {
    parent = rwin_OrRoot(parent);
    if (!rwin_IsLive(parent) || !parent->children) return 0;
    for (int i = 0; i < parent->childCount; i++)
        if (parent->children[i] && parent->children[i]->group == group) parent->children[i]->state = 0;
    return parent->childCount;
}

void rwin_SetBackgroundColour(RWin* window, uint32_t argb) {
    window = rwin_OrRoot(window);
    if (rwin_IsLive(window)) window->backgroundColour = argb;
}

void rwin_SetFont(int slot, int font) {
    if (rwinData && slot >= 0 && slot < RWIN_FONT_SLOTS) rwinData->fonts[slot] = font;
}

int rwin_GetWindowCount(void) {
    if (!rwinData) return 0;
    int n = 0;
    for (const RWin& w : rwinData->windows) n += w.live != 0;
    return n;
}

// ---------------------------------------------------------------- bitmaps and frame sets

/*
rwin_LoadFrameSet

Nine interface textures named after the set. When all 16 sets are in use the
window gets no frame: sharing another window's set would free it twice.
*/
RWinFrameSet* rwin_LoadFrameSet(const char* name, TmTexture* base) {
    if (!rwinData || !name) return nullptr;
    for (RWinFrameSet& set : rwinData->frameSets) {
        if (set.inUse) continue;
        memset(&set, 0, sizeof(set));
        for (int i = 0; i < RWIN_FRAME_PIECES; i++) {
            char piece[256];
            str_SafeSprintf(piece, sizeof(piece), kFramePieces[i], name);
            set.pieces[i] = d3d_GetInterfaceTexture(piece, base, base ? 1 : 0, 0);
        }
        set.inUse = 1;
        return &set;
    }
    REPORT(ERROR_LEVEL_WARNING, "rwin_LoadFrameSet(): all frame sets are in use");
    return nullptr;
}

void rwin_FreeFrameSet(RWinFrameSet* set) {
    if (!set || !set->inUse) return;
    for (TmTexture*& piece : set->pieces)
        if (piece) {
            tmtexture_Release(piece);
            piece = nullptr;
        }
    set->inUse = 0;
}

namespace {
RWinBitmapSlot* rwin_FreeSlot(void) {
    for (RWinBitmapSlot& slot : rwinData->bitmaps)
        if (!slot.inUse) return &slot;
    RWIN_ERROR(RWIN_ERROR_BITMAPS_FULL, nullptr);
    return nullptr;
}
}  // namespace

RWinBitmapSlot* rwin_AddBitmapSlot(TmTexture* texture) {
    if (!rwinData || !texture) return nullptr;
    RWinBitmapSlot* slot = rwin_FreeSlot();
    if (!slot) return nullptr;
    memset(slot, 0, sizeof(*slot));
    TmTexture* held = texturemgr_FindTexture(texture->name);
    if (held != texture) {
        if (held) tmtexture_Release(held);
        texture->refs++;  // a texture outside the cache: hold it directly
    }
    slot->inUse = 1;
    str_SafeCopy(slot->fileName, texture->name, sizeof(slot->fileName));
    slot->width = texture->width;
    slot->height = texture->height;
    slot->texture = texture;
    return slot;
}

RWinBitmapSlot* rwin_LoadBitmapSlot(const char* fileName, TmTexture* base, int reload, int secondFlag) {
    if (!rwinData || !fileName || !*fileName) return nullptr;
    RWinBitmapSlot* slot = rwin_FreeSlot();
    if (!slot) return nullptr;
    TmTexture* texture = d3d_GetInterfaceTexture(fileName, base, reload, secondFlag);
    if (!texture) return nullptr;
    memset(slot, 0, sizeof(*slot));
    slot->inUse = 1;
    str_SafeCopy(slot->fileName, fileName, sizeof(slot->fileName));
    slot->width = texture->width;
    slot->height = texture->height;
    slot->texture = texture;
    return slot;
}

void rwin_FreeBitmapSlot(RWinBitmapSlot* slot) {
    if (!slot || !slot->inUse) return;
    if (slot->texture) tmtexture_Release(slot->texture);
    memset(slot, 0, sizeof(*slot));
}

int rwin_EnsureBitmapLoaded(RWinBitmapSlot* slot) {
    if (!slot || !slot->inUse) return 0;
    if (!slot->texture) slot->texture = d3d_GetInterfaceTexture(slot->fileName, nullptr, 0, 0);
    return slot->texture != nullptr;
}

void rwin_DropBitmapTextures(void) {
    if (!rwinData) return;
    for (RWinBitmapSlot& slot : rwinData->bitmaps)
        if (slot.inUse && !slot.keep && slot.texture) {
            tmtexture_Release(slot.texture);
            slot.texture = nullptr;
        }
    texturemgr_PurgeUnused();
}

RWin* rwin_FindBitmapOwner(RWin* window) {
    for (RWin* w = window; rwin_IsLive(w); w = w->parent)
        if (w->flags & RWF_BITMAPOWNER) return w->bitmap ? w : nullptr;
    return nullptr;
}

namespace {
int64_t rwin_AttachBitmap(RWin* window, RWinBitmapSlot* slot) {
    if (window->bitmap) rwin_FreeBitmapSlot(window->bitmap);
    window->bitmap = slot;
    if (!slot) return 0;
    if (window->flags & RWF_KEEPBITMAPS) slot->keep = 1;
    return rwin_SendMessage(window, RWM_BITMAPCHANGED, 0, 0);
}
}  // namespace

/*
rwin_SetBitmap

Loads the bitmap against the texture of the nearest bitmap owner above the
window, or on its own; the window takes its size unless it keeps its own.
*/
int64_t rwin_SetBitmap(RWin* window, const char* fileName, int reload, int secondFlag) {
    if (!window) {
        REPORT(ERROR_LEVEL_WARNING, "Trying to change bitmap on main window");
        return 0;
    }
    if (!rwin_IsLive(window)) return 0;
    bool named = fileName && *fileName;
    if (named && window->bitmap && strcasecmp(window->bitmap->fileName, fileName) == 0) return 0;
    if (!named && !window->bitmap) return 0;
    RWinBitmapSlot* slot = nullptr;
    if (named) {
        if (window->flags & RWF_OWNBITMAP) {
            slot = rwin_LoadBitmapSlot(fileName, nullptr, 0, secondFlag);
        } else {
            RWin* owner = nullptr;
            for (RWin* w = window; rwin_IsLive(w); w = w->parent)
                if (w->flags & RWF_BITMAPOWNER) {
                    owner = w;
                    break;
                }
            if (owner && owner->bitmap && owner->bitmap->texture) {
                slot = rwin_LoadBitmapSlot(fileName, owner->bitmap->texture, reload, secondFlag);
                if (slot) {
                    owner->flags |= RWF_KEEPBITMAPS;
                    window->flags |= RWF_KEEPBITMAPS;
                    owner->bitmap->keep = 1;
                }
            } else {
                slot = rwin_LoadBitmapSlot(fileName, nullptr, reload, secondFlag);
            }
        }
    }
    return rwin_AttachBitmap(window, slot);
}

int64_t rwin_SetBitmapTexture(RWin* window, TmTexture* texture) {
    if (!window) {
        REPORT(ERROR_LEVEL_WARNING, "Trying to change bitmap on main window");
        return 0;
    }
    if (!rwin_IsLive(window)) return 0;
    TmTexture* current = window->bitmap ? window->bitmap->texture : nullptr;
    if (current == texture && (texture || !window->bitmap)) return 0;
    RWinBitmapSlot* slot = texture ? rwin_AddBitmapSlot(texture) : nullptr;
    return rwin_AttachBitmap(window, slot);
}

TmTexture* rwin_GetUpDirIcon(void) { return rwinData ? rwinData->upDirIcon : nullptr; }
TmTexture* rwin_GetDirIcon(void) { return rwinData ? rwinData->dirIcon : nullptr; }

void rwin_LoadFolderIcons(void) {
    if (!rwinData) return;
    rwin_FreeFolderIcons();
    rwinData->upDirIcon = d3d_GetInterfaceTexture("ICON_UPDIR.tga", nullptr, 0, 0);
    rwinData->dirIcon = d3d_GetInterfaceTexture("ICON_DIR.tga", nullptr, 0, 0);
}

void rwin_FreeFolderIcons(void) {
    if (!rwinData) return;
    if (rwinData->upDirIcon) tmtexture_Release(rwinData->upDirIcon);
    if (rwinData->dirIcon) tmtexture_Release(rwinData->dirIcon);
    rwinData->upDirIcon = rwinData->dirIcon = nullptr;
}

// ---------------------------------------------------------------- messages

int64_t rwin_SendMessage(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (!rwin_IsLive(window)) return 0;
    return window->proc ? window->proc(window, message, a, b) : rwin_DefWindowProc(window, message, a, b);
}

/*
rwin_DefWindowProc

What every procedure falls back on: wheel messages climb to the parent, a
draggable window takes the capture on a press and lets it go on release,
alpha and broadcasts go down to the children. Anything else answers 1.
*/
int64_t rwin_DefWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (!rwin_IsLive(window)) return 0;
    RWinData* d = rwinData;
    switch (message) {
    case RWM_MOUSEWHEEL: return rwin_IsLive(window->parent) ? rwin_SendMessage(window->parent, message, a, b) : 0;
    case RWM_LBUTTONDOWN:
        if ((window->flags & RWF_DRAGGABLE) && rwin_SendMessage(window, RWM_CANPRESS, 0, 0)) {
            rwin_SetCapture(window);
            if (rwin_IsLive(window)) window->flags |= RWF_PRESSED;
        }
        return 1;
    case RWM_LBUTTONUP:
    case RWM_CAPTURELOST:
        if (window->flags & RWF_PRESSED) {
            window->flags &= ~RWF_PRESSED;
            rwin_SendMessage(window, RWM_RELEASED, 0, 0);
            rwin_ReleaseCapture();
        }
        return 1;
    case RWM_HOVER:
        d->tooltipWindow = window;
        d->tooltipX = d->mouseX;
        d->tooltipY = d->mouseY;
        return 1;
    case RWM_DRAWTOOLTIP: return rwin_DrawStandardTooltip(window, a, b);
    case RWM_BITMAPCHANGED:
        if (window->bitmap && !(window->flags & RWF_KEEPSIZE)) {
            window->width = window->bitmap->width;
            window->height = window->bitmap->height;
        }
        return 1;
    case RWM_SETALPHA:
        window->alpha = a < 0 ? 0 : a > 255 ? 255 : (int32_t)a;
        rwin_SendToChildren(window, message, a, b, false);
        return 1;
    case RWM_BROADCAST: rwin_SendToChildren(window, message, a, b, false); return 1;
    default: return 1;
    }
}

// ---------------------------------------------------------------- input

/*
rwin_HandleWindowsMessage

The game window's messages, turned into toolkit messages.
*/
int64_t rwin_HandleWindowsMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    RWinData* d = rwinData;
    if (!d) return 0;
    RWin* focus = d->focusWindow;
    switch (message) {
    case WM_DESTROY:
        if (rwin_Root()) rwin_DestroyWindow(nullptr);
        break;
    case WM_PAINT:
        if (d->initialized) rwin_DrawAll();
        break;
    case WM_SIZE:
        // The root follows the client area; its children hear of it.
        if (RWin* root = rwin_Root(); root && wParam != SIZE_MINIMIZED) {
            int width = LOWORD((uintptr_t)lParam), height = HIWORD((uintptr_t)lParam);
            if (width != root->width || height != root->height) {
                root->width = width;
                root->height = height;
                rwin_UpdateLayoutRect();
                rwin_SendToChildren(root, RWM_PARENTRESIZED, 0, 0, false);
            }
        }
        break;
    case WM_KEYDOWN:
        if (focus)
            rwin_SendMessage(focus, RWM_KEYDOWN, (int64_t)wParam, (int64_t)lParam);
        else
            rwin_HandleHotKey((uint32_t)wParam, (uint32_t)lParam);
        break;
    case WM_KEYUP: rwin_SendMessage(focus, RWM_KEYUP, (int64_t)wParam, (int64_t)lParam); break;
    case WM_CHAR:
        if (focus)
            rwin_SendMessage(focus, RWM_CHAR, (int64_t)wParam, (int64_t)lParam);
        else
            rwin_SendMessage(rwin_Root(), RWM_CHAR, (int64_t)wParam, (int64_t)lParam);
        break;
    case WM_SYSCHAR: rwin_SendMessage(focus, RWM_SYSCHAR, (int64_t)wParam, (int64_t)lParam); break;
    case WM_MOUSEMOVE: rwin_DispatchMouse(RWM_MOUSEMOVE, wParam, lParam); break;
    case WM_LBUTTONDOWN: rwin_DispatchMouse(RWM_LBUTTONDOWN, wParam, lParam); break;
    case WM_LBUTTONUP: rwin_DispatchMouse(RWM_LBUTTONUP, wParam, lParam); break;
    case WM_LBUTTONDBLCLK: rwin_DispatchMouse(RWM_LBUTTONDBLCLK, wParam, lParam); break;
    case WM_RBUTTONDOWN: rwin_DispatchMouse(RWM_RBUTTONDOWN, wParam, lParam); break;
    case WM_RBUTTONUP: rwin_DispatchMouse(RWM_RBUTTONUP, wParam, lParam); break;
    case WM_RBUTTONDBLCLK: rwin_DispatchMouse(RWM_RBUTTONDBLCLK, wParam, lParam); break;
    case WM_MBUTTONDOWN: rwin_DispatchMouse(RWM_MBUTTONDOWN, wParam, lParam); break;
    case WM_MBUTTONUP: rwin_DispatchMouse(RWM_MBUTTONUP, wParam, lParam); break;
    case WM_MOUSEWHEEL: rwin_DispatchMouse(RWM_MOUSEWHEEL, wParam, lParam); break;
    default: break;
    }
    return 0;
}

/*
rwin_DispatchMouse

Routes one mouse message: to the capture window, else to the deepest visible
window under the point, in the receiver's own coordinates. A moving pressed
capture window is dragged instead.
*/
void rwin_DispatchMouse(uint32_t message, WPARAM wParam, LPARAM lParam) {
    RWinData* d = rwinData;
    if (!d) return;
    int x = LOWORD((uintptr_t)lParam), y = HIWORD((uintptr_t)lParam);
    if (message == RWM_MOUSEWHEEL) {
        int ox, oy;
        rwin_ClientOrigin(&ox, &oy);
        x = (int)(int16_t)x - ox;
        y = (int)(int16_t)y - oy;
    }
    d->idleTicks = 0;
    RWin* root = rwin_Root();
    if (d->captureWindow && !rwin_IsLive(d->captureWindow)) d->captureWindow = nullptr;
    RWin* target = d->captureWindow ? d->captureWindow : rwin_HitTest(root, x, y);

    if (message == RWM_MOUSEMOVE) {
        RWin* capture = d->captureWindow;
        if (capture && capture != root && (capture->flags & RWF_PRESSED)) {
            int dx = x - d->mouseX, dy = y - d->mouseY;
            capture->x += dx;
            capture->y += dy;
            d->mouseX = x;
            d->mouseY = y;
            rwin_SendMessage(capture, RWM_MOVED, 0, 0);
            if (rwin_IsLive(capture) && (capture->flags & RWF_DRAGLINKED) && rwin_IsLive(capture->linkedWindow)) {
                RWin* linked = capture->linkedWindow;
                rwin_MoveWindow(linked, linked->x + dx, linked->y + dy, linked->width, linked->height);
            }
            return;
        }
        RWin* hover = rwin_HitTest(root, x, y);
        if (hover != d->hoverWindow) {
            RWin* old = d->hoverWindow;
            d->hoverWindow = hover;
            rwin_SendMessage(old, RWM_MOUSELEAVE, 0, (int64_t)(intptr_t)hover);
        }
        d->hoverWindow = rwin_IsLive(hover) ? hover : nullptr;
        d->mouseX = x;
        d->mouseY = y;
    }

    if (message == RWM_LBUTTONDOWN || message == RWM_RBUTTONDOWN || message == RWM_MBUTTONDOWN) {
        RWin* focus = d->focusWindow;
        if (focus && focus != target) {
            d->focusWindow = nullptr;
            rwin_SendMessage(focus, RWM_FOCUS, RWIN_FOCUS_LOST, 0);
        }
    }

    if (!rwin_IsLive(target)) target = nullptr;
    if (target && !(target->flags & RWF_DISABLED)) {
        if (!(target->flags & RWF_DBLCLKS)) {
            if (message == RWM_LBUTTONDBLCLK)
                message = RWM_LBUTTONDOWN;
            else if (message == RWM_RBUTTONDBLCLK)
                message = RWM_RBUTTONDOWN;
        }
        int tx = x, ty = y;
        for (RWin* w = target; w && w->parent; w = w->parent) {
            tx -= w->x;
            ty -= w->y;
        }
        rwin_TraceMouse(target, message, tx, ty);
        rwin_SendMessage(target, message, (int64_t)wParam, rwin_PackPoint(tx, ty));
    } else if (message == RWM_LBUTTONDOWN) {
        sound_PlayErrorSound();
    }
}

/*
rwin_HitTest

The deepest visible window under a point given in the coordinates of the
window's parent; children are tried topmost first. A window with flag 0x40
lets the point through, its children do not.
*/
RWin* rwin_HitTest(RWin* window, int x, int y) {
    if (!rwin_IsLive(window) || !(window->flags & RWF_VISIBLE)) return nullptr;
    if (x < window->x || y < window->y || x >= window->x + window->width || y >= window->y + window->height)
        return nullptr;
    int cx = x - window->x, cy = y - window->y;
    if (window->children)
        for (int i = window->childCount - 1; i >= 0; i--) {
            RWin* child = window->children[i];
            if (!rwin_IsLive(child) || !(child->flags & RWF_VISIBLE)) continue;
            if (RWin* hit = rwin_HitTest(child, cx, cy)) return hit;
        }
    return (window->flags & RWF_MOUSETRANSPARENT) ? nullptr : window;
}

void rwin_UpdateHover(void) {
    RWinData* d = rwinData;
    if (!d) return;
    RWin* hover = rwin_HitTest(rwin_Root(), d->mouseX, d->mouseY);
    if (hover == d->hoverWindow) return;
    RWin* old = d->hoverWindow;
    d->hoverWindow = hover;
    rwin_SendMessage(old, RWM_MOUSELEAVE, 0, (int64_t)(intptr_t)hover);
}

RWin* rwin_SetCapture(RWin* window) {
    RWinData* d = rwinData;
    if (!d) return nullptr;
    RWin* previous = d->captureWindow;
    d->captureWindow = rwin_IsLive(window) ? window : nullptr;
    rwin_SendMessage(previous, RWM_CAPTURELOST, 0, (int64_t)(intptr_t)d->captureWindow);
    return previous;
}

void rwin_ReleaseCapture(void) {
    RWinData* d = rwinData;
    if (!d) return;
    RWin* capture = d->captureWindow;
    d->captureWindow = nullptr;
    rwin_SendMessage(capture, RWM_CAPTURELOST, 0, 0);
}

RWin* rwin_GetCapture(void) { return rwinData ? rwinData->captureWindow : nullptr; }
RWin* rwin_GetFocus(void) { return rwinData ? rwinData->focusWindow : nullptr; }
RWin* rwin_GetHoverWindow(void) { return rwinData ? rwinData->hoverWindow : nullptr; }

RWin* rwin_SetFocus(RWin* window) {
    RWinData* d = rwinData;
    if (!d) return nullptr;
    if (window && !rwin_IsLive(window)) window = nullptr;
    RWin* old = d->focusWindow;
    if (old == window) return old;
    rwin_SendMessage(old, RWM_FOCUS, RWIN_FOCUS_LOST, (int64_t)(intptr_t)window);
    d->focusWindow = rwin_IsLive(window) ? window : nullptr;
    rwin_SendMessage(window, RWM_FOCUS, RWIN_FOCUS_GOT, (int64_t)(intptr_t)old);
    return old;
}

/*
rwin_ShowWindow

Shows (1) or hides (2) a window; the hover is recomputed and a focus inside a
now hidden subtree is dropped. Returns 1 when the window was visible before.
*/
int rwin_ShowWindow(RWin* window, int how) {
    RWinData* d = rwinData;
    if (!window) {
        REPORT(ERROR_LEVEL_WARNING, "rwin_ShowWindow(): win = NULL");
        return 1;
    }
    if (!d || !rwin_IsLive(window)) return 2;
    int before = (window->flags & RWF_VISIBLE) ? 1 : 2;
    if (how == RWIN_SHOW)
        window->flags |= RWF_VISIBLE;
    else if (how == RWIN_HIDE)
        window->flags &= ~RWF_VISIBLE;
    rwin_SendMessage(window, RWM_SHOW, how, 0);
    rwin_UpdateHover();
    if (RWin* focus = d->focusWindow) {
        bool hidden = false;
        for (RWin* w = focus; w && w->parent; w = w->parent)
            if (!(w->flags & RWF_VISIBLE)) hidden = true;
        if (hidden) {
            d->focusWindow = nullptr;
            rwin_SendMessage(focus, RWM_FOCUS, RWIN_FOCUS_LOST, 0);
        }
    }
    return before;
}

int rwin_ShowChild(RWin* parent, int id, int how) {
    if (RWin* child = rwin_GetChildByID(parent, id)) rwin_ShowWindow(child, how);
    return 1;
}

/*
rwin_HandleHotKey

Clicks the first visible, enabled control whose hot key was pressed and whose
centre nothing covers. Auto-repeated presses fire nothing.
*/
int rwin_HandleHotKey(uint32_t keyCode, uint32_t keyData) {
    RWinData* d = rwinData;
    if (!d || (keyData & (1u << 30))) return 0;
    RWin* root = rwin_Root();
    for (RWin& parent : d->windows) {
        if (!parent.live || !(parent.flags & RWF_HOTKEYCHILDREN) || !(parent.flags & RWF_VISIBLE)) continue;
        for (RWin& child : d->windows) {
            if (!child.live || child.parent != &parent) continue;
            if (!(child.flags & RWF_VISIBLE) || (child.flags & RWF_DISABLED)) continue;
            bool matches = (child.hotKey && (uint32_t)child.hotKey == keyCode) ||
                           (child.secondHotKey && (uint32_t)child.secondHotKey == keyCode);
            if (!matches) continue;
            int cx = child.width / 2, cy = child.height / 2;
            rwin_WindowToScreen(&child, &cx, &cy);
            if (rwin_HitTest(root, cx, cy) != &child) continue;
            rwin_SendMessage(&child, RWM_LBUTTONDOWN, keyCode, keyData);
            rwin_SendMessage(&child, RWM_LBUTTONUP, keyCode, keyData);
            return 1;
        }
    }
    return 0;
}

int rwin_GetHotKeyChar(RWin* window, const char* text) {
    int hotKey = rwin_FindHotKey(text);
    if (hotKey && rwin_IsLive(window) && window->parent) window->parent->flags |= RWF_HOTKEYCHILDREN;
    return hotKey;
}

namespace {
// The live, enabled siblings of a window that are in the tab order.
bool rwin_TabCandidate(const RWin* window, const RWin* other) {
    return other->live && other != window && other->parent == window->parent && other->tabOrder != 0 &&
           !(other->flags & RWF_DISABLED);
}

RWin* rwin_LowestTab(RWin* window) {
    RWin* best = nullptr;
    for (RWin& w : rwinData->windows)
        if (rwin_TabCandidate(window, &w) && (!best || w.tabOrder < best->tabOrder)) best = &w;
    return best;
}
}  // namespace

RWin* rwin_NextTabWindow(RWin* window) {
    if (!rwin_IsLive(window) || !window->tabOrder || !window->parent) return nullptr;
    RWin* best = nullptr;
    for (RWin& w : rwinData->windows)
        if (rwin_TabCandidate(window, &w) && w.tabOrder > window->tabOrder && (!best || w.tabOrder < best->tabOrder))
            best = &w;
    return best ? best : rwin_LowestTab(window);
}

RWin* rwin_PrevTabWindow(RWin* window) {
    if (!rwin_IsLive(window) || !window->tabOrder || !window->parent) return nullptr;
    for (RWin& w : rwinData->windows)
        if (rwin_TabCandidate(window, &w) && w.tabOrder == window->tabOrder - 1) return &w;
    return rwin_LowestTab(window);
}

RWin* rwin_WindowToScreen(RWin* window, int* x, int* y) {
    for (RWin* w = window; rwin_IsLive(w) && w->parent; w = w->parent) {
        *x += w->x;
        *y += w->y;
    }
    return rwin_Root();
}

void rwin_ScreenToWindow(RWin* window, int* x, int* y) {
    for (RWin* w = window; rwin_IsLive(w) && w->parent; w = w->parent) {
        *x -= w->x;
        *y -= w->y;
    }
}

// ---------------------------------------------------------------- root alpha

void rwin_SetRootAlpha(int alpha) {
    rwinRootAlpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    if (RWin* root = rwin_Root()) root->alpha = rwinRootAlpha;
}
int rwin_GetRootAlpha(void) {
    RWin* root = rwin_Root();
    return root ? root->alpha : rwinRootAlpha;
}
int rwin_GetUpdateCount(void) { return rwinData ? rwinData->tickCount : 0; }

// ---------------------------------------------------------------- message boxes

namespace {
constexpr int kBoxWidth = 450, kBoxHeight = 266;
constexpr uint32_t kBoxBackground = 0xE7202020;
constexpr uint32_t kBoxText = 0xFF645032;
constexpr uint32_t kHotKeyColour = 0xFFC86414;
constexpr int kBoxFont = 5, kButtonFont = 8;
constexpr int kInnerBoxId = 1;

struct RWinMessageBoxState {
    RWinResultFn callback;
    RWinTimer* timeout;
    int32_t buttonsBottom;  // lowest button edge: the text is centred above it
};

struct ButtonSpec {
    int text, answer;
};
struct ButtonSet {
    int count;
    ButtonSpec buttons[3];
    const char* bitmap;
    int width, height;  // when the bitmap cannot be had: the frame size it has
};
constexpr ButtonSet kButtonSets[] = {
    {1, {{TEXT_BUTTON_OK_ID, 1000}}, "button_medium.tga", 128, 32},
    {2, {{TEXT_BUTTON_OK_ID, 1000}, {TEXT_BUTTON_CANCEL_ID, 1001}}, "button_medium.tga", 128, 32},
    {2, {{TEXT_BUTTON_KEEP_ID, 1002}, {TEXT_BUTTON_REVERT_ID, 1003}}, "button_medium.tga", 128, 32},
    {3, {{TEXT_BUTTON_DELETE_ID, 3}, {TEXT_BUTTON_SAVE_ID, 2}, {TEXT_BUTTON_CANCEL_ID, 1}}, "button_small.tga", 96, 32},
    {2, {{TEXT_BUTTON_DELETE_ID, 2}, {TEXT_BUTTON_CANCEL_ID, 1}}, "button_small.tga", 96, 32},
    {1, {{TEXT_BUTTON_CANCEL_ID, 6}}, "button_medium.tga", 128, 32},
};

RWinMessageBoxState* rwin_BoxState(RWin* box) {
    if (!box->kindPointer) box->kindPointer = MEM_ALLOC(sizeof(RWinMessageBoxState), MEMA_ZERO, "Rwin: Message Box");
    return (RWinMessageBoxState*)box->kindPointer;
}

}  // namespace

/*
rwin_FormatCaption

A button caption from a text of the table formatted with the hot-key colour.
The text is data, so it is used as a format only when its one conversion
takes an unsigned number; any other text is taken as it stands.
*/
void rwin_FormatCaption(char* out, int size, const char* text, uint32_t colour) {
    int conversions = 0;
    char type = 0;
    for (const char* p = text; *p; p++) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            p++;
            continue;
        }
        conversions++;
        const char* q = p + 1;
        while (*q && strchr("0123456789#-+ ", *q)) q++;
        type = *q;
        if (!*q) break;
        p = q;
    }
    if (conversions == 1 && type && strchr("xXu", type)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        snprintf(out, (size_t)size, text, (unsigned)colour);
#pragma GCC diagnostic pop
        return;
    }
    // Taken as it stands; only a doubled % becomes one when nothing is filled in.
    int n = 0;
    for (const char* p = text; *p && n < size - 1; p++) {
        if (conversions == 0 && p[0] == '%' && p[1] == '%') p++;
        out[n++] = *p;
    }
    out[n] = 0;
}

namespace {

void rwin_CreateBoxButtons(RWin* box, int64_t set) {
    RWinMessageBoxState* state = rwin_BoxState(box);
    if (set < 1 || set > (int64_t)(sizeof(kButtonSets) / sizeof(kButtonSets[0]))) return;
    const ButtonSet& spec = kButtonSets[set - 1];
    for (int i = 0; i < spec.count; i++) {
        RWinDesc desc;
        memset(&desc, 0, sizeof(desc));
        desc.parent = box;
        desc.flags = RWF_VISIBLE;
        desc.id = spec.buttons[i].answer;
        desc.textColour = kBoxText;
        desc.font = kButtonFont;
        desc.style = RWIN_BS_PULSEHOVER;
        desc.width = spec.width;
        desc.height = spec.height;
        str_SafeCopy(desc.bitmap, spec.bitmap, sizeof(desc.bitmap));
        rwin_FormatCaption(desc.text, sizeof(desc.text), text_GetText(spec.buttons[i].text), kHotKeyColour);
        RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
        if (!button) continue;
        int w = box->width, bw = button->width;
        int x;
        if (spec.count == 1)
            x = w / 2 - bw / 2;
        else {
            // Left, middle and right thirds; a pair takes left and right.
            int column = spec.count == 2 ? (i == 0 ? 1 : 5) : 2 * i + 1;
            x = column * (w - 100) / 6 - bw / 2 + 50;
        }
        int y = box->height - (int)((double)button->height * 1.3);
        rwin_MoveWindow(button, x, y, button->width, button->height);
        if (state && y + button->height > state->buttonsBottom) state->buttonsBottom = y + button->height;
    }
}

void rwin_DrawMessageBox(RWin* box) {
    uint32_t colour = box->textColour ? box->textColour : 0xFFFFFFFF;
    rwin_DrawText(box, box->font, box->caption, box->width / 2, 30, colour, RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
    RWin* inner = rwin_GetChildByID(box, kInnerBoxId);
    int innerWidth = inner ? inner->width : box->width, innerHeight = inner ? inner->height : box->height;
    RWinMessageBoxState* state = (RWinMessageBoxState*)box->kindPointer;
    bool counting = state && state->timeout && state->timeout->active && state->timeout->window == box;
    char shown[RWIN_TEXT_SIZE + 64];
    if (counting)
        str_SafeSprintf(shown, sizeof(shown), "%s\n\nReverting in %d seconds...", box->text,
                        rwin_GetTimerCount(state->timeout) / 100);
    else
        str_SafeCopy(shown, box->text, sizeof(shown));
    const RWinWrapLayout* layout = rwin_WrapText(box->font, shown, innerWidth - (counting ? 45 : 55), innerHeight);
    int bottom = state ? state->buttonsBottom : box->height;
    int y = bottom / 2 - layout->totalHeight / 2 - 1;
    for (int i = 0; i < layout->lineCount; i++)
        rwin_DrawText(box, box->font, layout->lines[i], innerWidth / 2, y + i * layout->lineHeight, colour,
                      RWIN_TEXT_CENTRE);
}

/*
rwin_OpenMessageBox

The backdrop over the whole screen and the box on it: what both openers share.
*/
RWin* rwin_OpenMessageBox(RWin* parent, const char* message, const char* title, int buttonSet, RWin** boxOut) {
    *boxOut = nullptr;
    RWin* root = rwin_Root();
    if (!root) {
        REPORT(ERROR_LEVEL_WARNING, "There is no main window (RWinData.wlist[0] not set)");
        return nullptr;
    }
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = parent;
    desc.flags = RWF_VISIBLE | RWF_OWNBATCH;
    desc.width = root->width;
    desc.height = root->height;
    RWin* backdrop = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!backdrop) return nullptr;
    memset(&desc, 0, sizeof(desc));
    desc.parent = backdrop;
    desc.flags = RWF_VISIBLE;
    desc.font = kBoxFont;
    str_SafeCopy(desc.caption, title ? title : "", sizeof(desc.caption));
    str_SafeCopy(desc.text, message ? message : "", sizeof(desc.text));
    desc.createValue = buttonSet;
    RWin* box = rwin_CreateWindow(RWIN_KIND_MESSAGEBOX, &desc);
    if (!box || !rwin_BoxState(box)) {
        // A backdrop without its box would block the screen for good.
        rwin_DestroyWindow(backdrop);
        return nullptr;
    }
    *boxOut = box;
    return backdrop;
}
}  // namespace

/*
rwin_MessageBoxWndProc

The box builds itself from its button set on RWM_CREATE. A button's
RWM_COMMAND is the answer: the box's callback, then the window's result
callback, hear it, and the backdrop goes with the box. Either callback may
close the box itself, so each step checks that it is still there.
*/
int64_t rwin_MessageBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        window->flags |= RWF_VISIBLE;
        window->backgroundColour = kBoxBackground;
        window->textColour = kBoxText;
        rwin_SetBitmap(window, "Background_MB.tga", 0, 0);
        if (!rwin_IsLive(window)) return 0;
        window->width = kBoxWidth;
        window->height = kBoxHeight;
        if (rwin_Root()) rwin_CenterWindowInLayout(window, nullptr);
        RWinMessageBoxState* state = rwin_BoxState(window);
        if (state) state->buttonsBottom = 0;
        RWinDesc inner;
        memset(&inner, 0, sizeof(inner));
        inner.parent = window;
        inner.id = kInnerBoxId;
        inner.width = window->width;
        inner.height = window->height;
        if (RWin* box = rwin_CreateWindow(RWIN_KIND_WINDOW, &inner)) rwin_CenterWindow(box, window);
        rwin_CreateBoxButtons(window, a);
        if (state && !state->buttonsBottom) state->buttonsBottom = window->height;
        return 1;
    }
    case RWM_COMMAND: {
        int answer = (int)a;
        RWinMessageBoxState* state = (RWinMessageBoxState*)window->kindPointer;
        if (state && state->callback) state->callback(answer);
        if (!rwin_IsLive(window)) return 1;
        if (window->resultCallback) window->resultCallback(answer);
        if (!rwin_IsLive(window)) return 1;
        RWin* parent = window->parent;
        if (parent && parent != rwin_Root()) rwin_DestroyWindow(parent);
        return 1;
    }
    case RWM_TIMER:
        if (a == 0) return rwin_SendMessage(window, RWM_COMMAND, RWIN_MB_ANSWER_TIMEOUT, 0);
        return 1;
    case RWM_DESTROY: {
        RWinMessageBoxState* state = (RWinMessageBoxState*)window->kindPointer;
        if (state && state->timeout) {
            if (state->timeout->active && state->timeout->window == window) rwin_KillTimer(state->timeout);
            state->timeout = nullptr;
        }
        break;
    }
    case RWM_DRAW: rwin_DrawMessageBox(window); return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

/*
rwin_MessageBox

A modal box: the backdrop covers the screen, so a click anywhere but on the
box reaches only the backdrop. The box fades in where it stands.
*/
RWin* rwin_MessageBox(RWin* parent, const char* message, const char* title, int buttonSet, RWinResultFn callback) {
    RWin* box;
    RWin* backdrop = rwin_OpenMessageBox(parent, message, title, buttonSet, &box);
    if (!backdrop) return nullptr;
    box->globalId = RWIN_MESSAGEBOX_GLOBAL_ID;
    rwin_SlideInFromEdge(box, 0, 25);
    rwin_BoxState(box)->callback = callback;
    return backdrop;
}

RWin* rwin_TimedMessageBox(RWin* parent, const char* message, const char* title, int buttonSet, RWinResultFn callback,
                           int timeout) {
    RWin* box;
    RWin* backdrop = rwin_OpenMessageBox(parent, message, title, buttonSet, &box);
    if (!backdrop) return nullptr;
    RWinMessageBoxState* state = rwin_BoxState(box);
    state->callback = callback;
    if (timeout > 0) state->timeout = rwin_SetTimer(box, 0, timeout);
    return backdrop;
}

void rwin_CloseMessageBoxes(RWin* window) {
    window = rwin_OrRoot(window);
    if (!rwin_IsLive(window)) return;
    RWin* children[RWIN_MAX_CHILDREN];
    int count = rwin_CopyChildren(window, children);
    for (int i = 0; i < count; i++) {
        RWin* child = children[i];
        if (!rwin_IsLive(child) || child->parent != window || child->childCount != 1 || !child->children) continue;
        if (rwin_IsLive(child->children[0]) && child->children[0]->kind == RWIN_KIND_MESSAGEBOX)
            rwin_DestroyWindow(child);
    }
}
