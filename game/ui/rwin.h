// The game's own window toolkit: a fixed pool of 1,200 windows in one tree
// under a root window that covers the game window, talking only through
// numbered messages (RWM_*) handled by window procedures.
//
// This module holds the toolkit's state (RWinData, in rwinint.h), the window
// record, the pool, creation and destruction with their bitmap slots, frame
// sets and materials, the message numbers with the default procedure, the
// translation of the game window's input into toolkit messages (hit testing,
// capture, hover, focus, tab order, hot keys), the message box and the
// toolkit's error reports.
//
// Window procedures take and return pointer-sized values: message arguments
// carry pointers (a sending child, a window, a text), which do not fit the
// 32 bits the toolkit was first written with.
//
// The other modules of the toolkit, one file each, have their own headers:
// rwindraw.h (the tree walk, backgrounds, frames, bitmaps, lines and text),
// rwinlayout.h (moving, the layout rectangle, slides, timers, rwin_Update,
// tooltips and the resize grip), rwinbutton.h (buttons, check boxes and radio
// buttons), rwinedit.h (the edit box), rwinscroll.h (the scroll bar),
// rwinutil.h (utilities by child id, cursors, marker targets and icon lists),
// rwinlist.h (the list box), rwincombo.h (the combo box), rwinmenu.h (the
// popup menu), rwinlabel.h (the label and the slider) and rwintab.h (the tab
// control). What the modules share among themselves is in rwinint.h.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

struct RWin;

typedef void (*RWinResultFn)(int32_t answer);
// Button sets (the box's creation value) and their answers.
enum : int {
    RWIN_MB_OK = 1,           // 1000
    RWIN_MB_OKCANCEL = 2,     // 1000, 1001
    RWIN_MB_KEEPREVERT = 3,   // 1002, 1003
    RWIN_MB_THREE_SMALL = 4,  // 3, 2, 1
    RWIN_MB_TWO_SMALL = 5,    // 2, 1
    RWIN_MB_CANCEL = 6,       // 6
};
// Opens a modal box (kind 3) on a transparent backdrop covering the screen,
// under the parent (NULL = the root), and returns the backdrop at once (NULL
// without a root). A pressed button calls the callback with its answer and
// destroys backdrop and box.
RWin* rwin_MessageBox(RWin* parent, const char* message, const char* title, int buttonSet, RWinResultFn callback);
// Calls the window's procedure with the message; 0 for a missing or free window.
int64_t rwin_SendMessage(RWin* window, uint32_t message, int64_t a, int64_t b);
RWin* rwin_GetRootWindow(void);
struct RWinData;
struct RWinFrameSet;
struct TmTexture;
struct Material;

typedef int64_t (*RWinProc)(RWin* window, uint32_t message, int64_t a, int64_t b);
typedef void (*RWinTooltipFn)(int32_t id, int64_t a, int64_t b);
typedef uint32_t (*RWinItemColourFn)(int64_t itemData, int32_t selected);
typedef void (*RWinSelectionFn)(RWin* list, float x, float y, float width, float height);
typedef void (*RWinItemDrawFn)(RWin* list, void* item, uint32_t itemFlags, int64_t itemData, int32_t x, int32_t y,
                               uint32_t colour, int32_t reserved, int32_t selected);
typedef void (*RWinSortedInsertFn)(RWin* list, int32_t index);

// Limits.
constexpr int RWIN_MAX_WINDOWS = 1200;
constexpr int RWIN_MAX_CHILDREN = 128;
constexpr int RWIN_FONT_SLOTS = 11;
constexpr int RWIN_CAPTION_SIZE = 128;
constexpr int RWIN_TEXT_SIZE = 260;
constexpr int RWIN_TOOLTIP_SIZE = 128;
constexpr int RWIN_FILE_NAME_SIZE = 64;
constexpr int RWIN_KIND_STATE = 24;

// Window kinds.
enum : int16_t {
    RWIN_KIND_WINDOW = 1,
    RWIN_KIND_BUTTON = 2,
    RWIN_KIND_MESSAGEBOX = 3,
    RWIN_KIND_EDIT = 4,
    RWIN_KIND_CHECKBOX = 5,
    RWIN_KIND_RADIOBUTTON = 6,
    RWIN_KIND_SCROLLBAR = 7,
    RWIN_KIND_LISTBOX = 8,
    RWIN_KIND_COMBOBOX = 9,
    RWIN_KIND_POPUPMENU = 10,
    RWIN_KIND_LABEL = 11,
    RWIN_KIND_SLIDER = 12,
    RWIN_KIND_TABCONTROL = 13,
};

// Messages of every window.
enum : uint32_t {
    RWM_CREATE = 101,
    RWM_COMMAND = 102,
    RWM_MOUSEMOVE = 103,
    RWM_MOUSEWHEEL = 104,
    RWM_LBUTTONDOWN = 105,
    RWM_LBUTTONUP = 106,
    RWM_LBUTTONDBLCLK = 107,
    RWM_RBUTTONDOWN = 108,
    RWM_RBUTTONUP = 109,
    RWM_RBUTTONDBLCLK = 110,
    RWM_MBUTTONDOWN = 111,
    RWM_MBUTTONUP = 112,
    RWM_TIMER = 114,
    RWM_DRAW = 115,
    RWM_DESTROY = 116,
    RWM_CAPTURELOST = 117,
    RWM_SHOW = 118,
    RWM_CHAR = 119,
    RWM_FOCUS = 120,
    RWM_KEYDOWN = 121,
    RWM_KEYUP = 122,
    RWM_LISTDBLCLK = 123,
    RWM_HOVER = 124,
    RWM_DRAWTOOLTIP = 125,
    RWM_MOUSELEAVE = 126,
    RWM_MOVED = 127,
    RWM_BITMAPCHANGED = 128,
    RWM_SYSCHAR = 129,
    RWM_PARENTRESIZED = 130,
    RWM_CANPRESS = 131,
    RWM_RELEASED = 132,
    RWM_SETALPHA = 133,
    RWM_USER = 134,
    RWM_BROADCAST = 835,
};

// RWM_SHOW and rwin_ShowWindow.
enum : int { RWIN_SHOW = 1, RWIN_HIDE = 2 };
// RWM_FOCUS's a.
enum : int { RWIN_FOCUS_GOT = 1, RWIN_FOCUS_LOST = 3 };

// Window flags.
enum : uint32_t {
    RWF_VISIBLE = 0x1,
    RWF_KEEPSIZE = 0x2,
    RWF_NOBACKGROUND = 0x8,
    RWF_PRESSED = 0x10,
    RWF_DISABLED = 0x20,
    RWF_MOUSETRANSPARENT = 0x40,
    RWF_DBLCLKS = 0x80,
    RWF_OWNBATCH = 0x100,
    RWF_RESIZABLE = 0x200,
    RWF_TOOLTIPWINDOW = 0x1000,
    RWF_NOMATERIALBUTTON = 0x2000,
    RWF_OWNBITMAP = 0x4000,
    RWF_HOTKEYCHILDREN = 0x8000,
    RWF_DRAGGABLE = 0x20000,
    RWF_SINGLEIMAGE = 0x40000,
    RWF_DRAGLINKED = 0x80000,
    RWF_BACKSPACEPREV = 0x100000,
    RWF_BITMAPOWNER = 0x200000,
    RWF_KEEPBITMAPS = 0x800000,
    RWF_SLIDING = 0x1000000,
    RWF_PARENTTOOLTIP = 0x4000000,
    RWF_KEYSTOPARENT = 0x8000000,
};

struct RWinBitmapSlot {
    int32_t inUse;
    char fileName[RWIN_FILE_NAME_SIZE];
    int32_t width, height;
    TmTexture* texture;  // null while dropped
    int32_t keep;        // kept by rwin_DropBitmapTextures
};

// The creation record: zero it, fill it, pass it to rwin_CreateWindow.
struct RWinDesc {
    uint32_t flags;
    int32_t id;
    int32_t globalId;
    int32_t x, y, width, height;
    uint32_t backgroundColour;
    uint32_t textColour;
    uint32_t textFlags;
    int32_t font;
    RWinProc proc;
    char bitmap[RWIN_FILE_NAME_SIZE];
    char material[RWIN_FILE_NAME_SIZE];
    uint8_t bitmapReload;
    char caption[RWIN_CAPTION_SIZE];
    char text[RWIN_TEXT_SIZE];
    char tooltip[RWIN_TOOLTIP_SIZE];
    RWin* parent;  // null: the root
    RWin* linkedWindow;
    int32_t group;
    int64_t createValue;  // a of RWM_CREATE
    int32_t tabOrder;
    int32_t frameStyle;
    uint32_t style;
    RWinTooltipFn tooltipDrawer;
    RWinResultFn resultCallback;
    RWinItemColourFn itemColour;
    RWinSelectionFn selectionDrawer;
    RWinItemDrawFn itemDrawer;
    RWinSortedInsertFn sortedInsert;
};

struct RWin {
    RWin* parent;  // null only for the root
    RWin* resizeGrip;
    RWin* linkedWindow;
    RWin** children;  // room for 128, drawing order (last = topmost)
    int32_t childCount;
    int32_t live;
    uint32_t flags;
    int32_t id;
    int32_t globalId;
    RWinProc proc;
    int32_t state;
    int32_t group;
    int32_t frameStyle;
    int32_t x, y, width, height;  // x, y relative to the parent
    int16_t slideTargetX, slideTargetY;
    int16_t slideStartX, slideStartY;
    float slideStepX, slideStepY;
    uint16_t slideTick, slideDuration, slideDelay;
    char caption[RWIN_CAPTION_SIZE];
    char text[RWIN_TEXT_SIZE];
    char tooltip[RWIN_TOOLTIP_SIZE];
    RWinBitmapSlot* bitmap;
    uint32_t backgroundColour;
    uint32_t textColour;
    uint32_t textFlags;
    int32_t font;
    RWinTooltipFn tooltipDrawer;
    RWinItemColourFn itemColour;
    RWinSelectionFn selectionDrawer;
    RWinItemDrawFn itemDrawer;
    RWinResultFn resultCallback;
    RWinSortedInsertFn sortedInsert;
    RWinFrameSet* frameSet;
    int32_t tabOrder;
    int32_t hotKey;
    int32_t secondHotKey;
    int32_t alpha;
    int32_t preferredAlpha;
    int32_t userValue;
    int16_t kind;
    Material* material;
    char materialName[RWIN_FILE_NAME_SIZE];  // what the material is registered under
    uint32_t style;
    // Kind-specific state; pointers a kind keeps (item arrays) go in
    // kindPointer, since they do not fit a 32-bit word.
    void* kindPointer;
    int32_t kindState[RWIN_KIND_STATE];
};

// ---------------------------------------------------------------- errors
// The toolkit's own errors by code, under the caption of text 245 ("RWin
// Error" without it) with the caller's file and line; text fills the codes
// that name something (the font, the bitmap's file). Gives error_Report's result.
enum : int {
    RWIN_ERROR_ALREADY_INITIALISED = 1,
    RWIN_ERROR_NOT_INITIALISED = 2,
    RWIN_ERROR_WINDOWS_FULL = 3,
    RWIN_ERROR_RENDER_BITMAP = 4,
    RWIN_ERROR_SECOND_MAIN_WINDOW = 5,
    RWIN_ERROR_FONT = 6,
    RWIN_ERROR_HANGING_TIMERS = 7,
    RWIN_ERROR_TIMERS_FULL = 8,
    RWIN_ERROR_ZLIST = 9,
    RWIN_ERROR_HANGING_BITMAP = 10,
    RWIN_ERROR_BITMAPS_FULL = 11,
};
int rwin_ReportError(int code, const char* text, const char* file, int line);
#define RWIN_ERROR(code, text) rwin_ReportError((code), (text), __FILE__, __LINE__)

// ---------------------------------------------------------------- state and lifecycle
int rwin_Init(void);
void rwin_Shutdown(void);
const RWinData* rwin_GetData(void);  // null before rwin_Init
int rwin_CreateMainWindow(HWND window, const RWinDesc* desc);
RWin* rwin_CreateWindow(int kind, const RWinDesc* desc);
void rwin_ApplyDescription(RWin* window, const RWinDesc* desc);
void rwin_DestroyWindow(RWin* window);
int rwin_AttachChildToParent(RWin* parent, RWin* child);
void rwin_RemoveChildFromParent(RWin* parent, RWin* child);
int rwin_BringToFront(RWin* window);
RWin* rwin_GetChildByID(RWin* parent, int id);
void rwin_MoveChild(RWin* parent, int id, int x, int y, int width, int height);
RWin* rwin_FindWindowByGlobalID(int globalId);
void rwin_EnableWindow(RWin* window, int enable);
int rwin_IsWindowEnabled(const RWin* window);
int rwin_IsWindowVisible(const RWin* window);
RWin* rwin_BroadcastToChildren(RWin* parent, uint32_t message, int64_t a, int64_t b);
RWin* rwin_BroadcastToVisibleChildren(RWin* parent, uint32_t message, int64_t a, int64_t b);
int rwin_ClearGroup(RWin* parent, int group);
void rwin_SetBackgroundColour(RWin* window, uint32_t argb);
void rwin_SetFont(int slot, int font);
int rwin_GetWindowCount(void);  // live windows, the root included
void rwin_SetRootAlpha(int alpha);
int rwin_GetRootAlpha(void);
int rwin_GetUpdateCount(void);

// Bitmaps and frame sets.
RWinFrameSet* rwin_LoadFrameSet(const char* name, TmTexture* base);
void rwin_FreeFrameSet(RWinFrameSet* set);
RWinBitmapSlot* rwin_AddBitmapSlot(TmTexture* texture);
RWinBitmapSlot* rwin_LoadBitmapSlot(const char* fileName, TmTexture* base, int reload, int secondFlag);
void rwin_FreeBitmapSlot(RWinBitmapSlot* slot);
int rwin_EnsureBitmapLoaded(RWinBitmapSlot* slot);
void rwin_DropBitmapTextures(void);
RWin* rwin_FindBitmapOwner(RWin* window);
int64_t rwin_SetBitmap(RWin* window, const char* fileName, int reload, int secondFlag);
int64_t rwin_SetBitmapTexture(RWin* window, TmTexture* texture);
TmTexture* rwin_GetUpDirIcon(void);
TmTexture* rwin_GetDirIcon(void);
void rwin_LoadFolderIcons(void);
void rwin_FreeFolderIcons(void);

// ---------------------------------------------------------------- messages and input
int64_t rwin_DefWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// A button caption from a text of the table with its hot-key colour filled
// in; the text is data, so it is a format only when its one conversion takes
// an unsigned number, and is otherwise taken as it stands.
void rwin_FormatCaption(char* out, int size, const char* text, uint32_t colour);
int64_t rwin_HandleWindowsMessage(UINT message, WPARAM wParam, LPARAM lParam);
void rwin_DispatchMouse(uint32_t message, WPARAM wParam, LPARAM lParam);
RWin* rwin_HitTest(RWin* window, int x, int y);
void rwin_UpdateHover(void);
RWin* rwin_SetCapture(RWin* window);
void rwin_ReleaseCapture(void);
RWin* rwin_GetCapture(void);
RWin* rwin_GetFocus(void);
RWin* rwin_GetHoverWindow(void);
RWin* rwin_SetFocus(RWin* window);
int rwin_ShowWindow(RWin* window, int how);
int rwin_ShowChild(RWin* parent, int id, int how);
int rwin_HandleHotKey(uint32_t keyCode, uint32_t keyData);
int rwin_GetHotKeyChar(RWin* window, const char* text);
RWin* rwin_NextTabWindow(RWin* window);
RWin* rwin_PrevTabWindow(RWin* window);
RWin* rwin_WindowToScreen(RWin* window, int* x, int* y);
void rwin_ScreenToWindow(RWin* window, int* x, int* y);
// Packs a position into a message argument: y in the high 16 bits, x in the low.
inline int64_t rwin_PackPoint(int x, int y) { return (int64_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x); }
inline int rwin_PointX(int64_t b) { return (int16_t)(b & 0xFFFF); }
inline int rwin_PointY(int64_t b) { return (int16_t)((b >> 16) & 0xFFFF); }
// The reader of the system clipboard, which the game sets at start-up (see
// rwin_SetClipboardReader in rwinedit.h).
int rwin_ReadClipboard(char* out, int size);

// ---------------------------------------------------------------- message boxes
// Button sets (the box's creation value) and their answers.
enum : int { RWIN_MB_ANSWER_TIMEOUT = 1009 };
constexpr int RWIN_MESSAGEBOX_GLOBAL_ID = 123;

// As rwin_MessageBox without the fade-in and the global id; after timeout
// ticks (0 = never) the box answers 1009 by itself.
RWin* rwin_TimedMessageBox(RWin* parent, const char* message, const char* title, int buttonSet, RWinResultFn callback,
                           int timeout);
// Destroys every message box backdrop among the window's children (NULL = root).
void rwin_CloseMessageBoxes(RWin* window);
int64_t rwin_MessageBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
