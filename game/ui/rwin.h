// The game's own window toolkit: a fixed pool of 1,200 windows in one tree
// under a root window that covers the game window, talking only through
// numbered messages (RWM_*) handled by window procedures.
//
// This module holds the toolkit's state (RWinData), the window record, the
// pool, creation and destruction with their bitmap slots, frame sets and
// materials, the message numbers with the default procedure, the translation
// of the game window's input into toolkit messages (hit testing, capture,
// hover, focus, tab order, hot keys) and the toolkit's error reports.
//
// Window procedures take and return pointer-sized values: message arguments
// carry pointers (a sending child, a window, a text), which do not fit the
// 32 bits the toolkit was first written with.
//
// The other modules of the toolkit, one file each, declared here too:
// rwindraw (the tree walk, backgrounds, frames, bitmaps, lines and text),
// rwinlayout (moving, the layout rectangle, slides, timers, rwin_Update,
// tooltips and the resize grip), rwinbutton (buttons, check boxes and radio
// buttons), rwinedit (the edit box), rwinscroll (the scroll bar),
// rwinutil (utilities by child id, cursors, marker targets and icon lists),
// rwinlist (the list box), rwincombo (the combo box), rwinmenu (the popup
// menu), rwinlabel (the label and the slider) and rwintab (the tab control).
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"
#include "game/ui/services.h"

struct RWin;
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
constexpr int RWIN_MAX_BITMAPS = 2048;
constexpr int RWIN_MAX_FRAMESETS = 16;
constexpr int RWIN_MAX_TIMERS = 32;
constexpr int RWIN_FONT_SLOTS = 11;
constexpr int RWIN_CURSORS = 18;
constexpr int RWIN_CAPTION_SIZE = 128;
constexpr int RWIN_TEXT_SIZE = 260;
constexpr int RWIN_TOOLTIP_SIZE = 128;
constexpr int RWIN_FILE_NAME_SIZE = 64;
constexpr int RWIN_KIND_STATE = 24;
constexpr int RWIN_FRAME_PIECES = 9;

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
    RWM_PM_ADDITEM = 401,  // popup menu: a = text, b = command value
};
constexpr uint32_t RWIN_MSG_ADDMENUITEM = RWM_PM_ADDITEM;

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

// The colour-code marker: 0x05 'c' "0x" and eight hexadecimal digits.
constexpr char RWIN_COLOUR_MARKER = 0x05;
constexpr int RWIN_COLOUR_MARKER_LENGTH = 12;

struct RWinBitmapSlot {
    int32_t inUse;
    char fileName[RWIN_FILE_NAME_SIZE];
    int32_t width, height;
    TmTexture* texture;  // null while dropped
    int32_t keep;        // kept by rwin_DropBitmapTextures
};

// Frame pieces in order.
enum : int {
    RWIN_FRAME_TOPLEFT,
    RWIN_FRAME_TOPRIGHT,
    RWIN_FRAME_TOP,
    RWIN_FRAME_LEFT,
    RWIN_FRAME_RIGHT,
    RWIN_FRAME_BOTTOM,
    RWIN_FRAME_BOTTOMLEFT,
    RWIN_FRAME_BOTTOMRIGHT,
    RWIN_FRAME_RESIZE,
};

struct RWinFrameSet {
    int32_t inUse;
    TmTexture* pieces[RWIN_FRAME_PIECES];
};

struct RWinCursor {
    int32_t slot;  // device cursor slot, -1 when it did not load
    int32_t hotX, hotY;
};

struct RWinTimer {
    int32_t active;
    RWin* window;
    int32_t id;
    int32_t period, countdown;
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

struct RWinData {
    int32_t initialized;
    HWND mainWindow;
    int32_t tickCount;
    int32_t fonts[RWIN_FONT_SLOTS];
    RWinCursor cursors[RWIN_CURSORS];
    RWinFrameSet frameSets[RWIN_MAX_FRAMESETS];
    RWinBitmapSlot bitmaps[RWIN_MAX_BITMAPS];
    RWin windows[RWIN_MAX_WINDOWS];  // record 0 is the root
    RWin* hoverWindow;
    RWin* focusWindow;
    RWin* captureWindow;
    RWin* tooltipWindow;
    int32_t tooltipX, tooltipY;
    int32_t idleTicks;
    int32_t currentCursor;
    int32_t mouseX, mouseY;
    int32_t cursorShowCount;
    RWinTimer timers[RWIN_MAX_TIMERS];
    char editText[RWIN_TEXT_SIZE];
    int32_t editCancelled;
    int32_t lineFont, lineX, lineY;
    uint32_t lineColour, lineFlags;
    TmTexture* upDirIcon;
    TmTexture* dirIcon;
    RWin* openComboBox;
    RWinDesc scratch;
    int32_t layoutLeft, layoutTop, layoutRight, layoutBottom;
    // Frames drawn by rwin_DrawAll.
    int32_t framesDrawn;
};

// Popup menu entry (the list box's item layout).
constexpr int RWIN_POPUP_ENTRIES = 32;
struct RWinMenuItem {
    char text[128];
    int64_t value;
    uint32_t flags;
};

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

// Kind procedures.
int64_t rwin_ButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_CheckBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_RadioButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_EditWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_ScrollBarWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_ScrollThumbWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_ResizeGripWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// Button styles.
enum : uint32_t {
    RWIN_BS_NOTIFYONPRESS = 0x1,
    RWIN_BS_AUTOREPEAT = 0x2,
    RWIN_BS_PULSEHOVER = 0x4,
    RWIN_BS_PULSEUNTILPRESSED = 0x10,
    RWIN_BS_RIGHTBUTTON = 0x20,
};
// Check box style: pulse while unchecked. Radio button styles: button look,
// and with it wrapped text.
enum : uint32_t { RWIN_CS_PULSEUNCHECKED = 0x8, RWIN_RS_BUTTONLOOK = 0x1, RWIN_RS_WRAP = 0x2 };
// Sets the state of every radio button child of the group (NULL = root).
void rwin_SetRadioGroup(RWin* parent, int group, int state);

// The edit box: the maximum length message (a; <= 0 or > 260 means 260) and styles.
enum : uint32_t { RWM_EDIT_SETMAXLEN = 501 };
enum : uint32_t {
    RWIN_ES_KEEPONESCAPE = 0x1,
    RWIN_ES_PASSWORD = 0x2,
    RWIN_ES_FOCUSBACKGROUND = 0x4,
    RWIN_ES_CAPITALS = 0x8,
    RWIN_ES_NEXTWHENFULL = 0x10,
    RWIN_ES_ALNUM = 0x20,
    RWIN_ES_NAME = 0x40,
    RWIN_ES_ENTERTOPARENT = 0x80,
};
// Feeds up to 260 characters to a window as RWM_CHAR; bytes below 32 and
// from 128 up go as '.'.
void rwin_TypeText(RWin* window, const char* text);
// Where pasted text comes from: the reader copies the clipboard's text into
// out (size bytes, terminated) and answers 1, or 0 when there is none.
typedef int (*RWinClipboardReader)(char* out, int size);
void rwin_SetClipboardReader(RWinClipboardReader reader);
// The reader of the system clipboard, which the game sets at start-up.
int rwin_ReadClipboard(char* out, int size);

// The scroll bar: ids of its children and its values.
enum : int { RWIN_SB_UP = 1, RWIN_SB_PAGEUP = 2, RWIN_SB_THUMB = 3, RWIN_SB_PAGEDOWN = 4, RWIN_SB_DOWN = 5 };
struct RWinScrollInfo {
    int32_t minimum, maximum, position, page;
};
int64_t rwin_SetScrollInfo(RWin* bar, int minimum, int maximum, int position, int page);
void rwin_GetScrollInfo(RWin* bar, RWinScrollInfo* out);
void rwin_ScrollPlaceThumb(RWin* bar);
void rwin_ScrollPosFromThumb(RWin* bar);
void rwin_ScrollLayoutTracks(RWin* bar);

// The popup menu: the entries and their count (the menu opens where its
// creator puts it, in root coordinates, and tells its creator the chosen
// entry's value as RWM_COMMAND (a = the value, b = 0)).
int64_t rwin_PopupMenuWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
RWinMenuItem* rwin_GetPopupMenuItems(RWin* menu, int* count);

// The label and the slider. The slider's thumb is its child with id 1.
enum : uint32_t {
    RWM_SL_SETRANGE = 601,  // b = minimum << 16 | maximum (signed 16 bits, unsigned 16 bits)
    RWM_SL_GETPOS = 602,    // answers the position
    RWM_SL_SETPOS = 603,    // b = the position, clamped; tells nobody
    RWM_SL_SETSTEP = 604,   // b = the step
};
int64_t rwin_LabelWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_SliderWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_SliderThumbWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Tick marks for a child window of a slider.
int64_t rwin_SliderTicksWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The position from the thumb's place (telling the parent of a change), and
// the thumb's place from the position.
void rwin_SliderPosFromThumb(RWin* slider);
void rwin_SliderPlaceThumb(RWin* slider);
inline int64_t rwin_SliderRange(int minimum, int maximum) {
    return (int64_t)(((uint32_t)(uint16_t)minimum << 16) | (uint16_t)maximum);
}

// The tab control: up to 8 pages, its buttons' ids (also the commands its
// pages hear, with b = the tab control) and its styles.
constexpr int RWIN_TC_PAGES = 8;
enum : uint32_t {
    RWM_TC_ADDPAGE = 701,      // a = the page window
    RWM_TC_SELECTPAGE = 702,   // a = the page window
    RWM_TC_ENABLEAPPLY = 703,  // APPLY may be pressed again
};
enum : int { RWIN_TC_OK = 1000, RWIN_TC_EXIT = 1001, RWIN_TC_APPLY = 1004, RWIN_TC_PAGECOMMAND1 = 1005 };
enum : uint32_t { RWIN_TCS_OKONLY = 0x1, RWIN_TCS_NOBUTTONS = 0x2 };
int64_t rwin_TabControlWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// The list box (rwinlist): its messages, item record and styles. Its items
// grow by 1,024; the hooks of the description colour and draw the rows.
enum : uint32_t {
    RWM_LB_ADDITEM = 201,       // a = text; the item's final index
    RWM_LB_REMOVEITEM = 202,    // a = index
    RWM_LB_REMOVEBYDATA = 203,  // a = data; 1 removed, 0 none had it
    RWM_LB_GETCOUNT = 204,
    RWM_LB_GETSEL = 205,   // -1 none
    RWM_LB_GETDATA = 206,  // a = index; 0 outside the list
    RWM_LB_CLEAR = 207,
    RWM_LB_SETSEL = 208,        // a = index, -1 none
    RWM_LB_SETDATA = 209,       // a = index, b = data
    RWM_LB_ADDCOLUMN = 210,     // a = x, b = text flags
    RWM_LB_GETTEXT = 211,       // a = index, b = buffer of 128; the length or -1
    RWM_LB_FINDTEXT = 212,      // a = start (-1 all), b = text; the index or -1
    RWM_LB_SETROWHEIGHT = 213,  // b = pixels; empties the list
    RWM_LB_ADDFLAGS = 214,      // a = index, b = bits
    RWM_LB_SORT = 215,
    RWM_LB_GETTOP = 216,
    RWM_LB_SETTOP = 217,  // a = index
    RWM_LB_GETROWS = 218,
    RWM_LB_GETFLAGS = 219,      // a = index
    RWM_LB_SELECTBYDATA = 220,  // a = data; 0 selected, -1 none had it
};
enum : uint32_t {
    RWIN_LBS_HOVERSELECT = 0x1,
    RWIN_LBS_SORTED = 0x2,
    RWIN_LBS_NOPAGING = 0x4,
    RWIN_LBS_OUTLINE = 0x8,
    RWIN_LBS_BORDERBITMAP = 0x10,
};
constexpr uint32_t RWIN_LB_FOLDER = 0x1;  // item flag: drawn in brackets, sorted first
constexpr int RWIN_LB_GROWTH = 1024;
constexpr int RWIN_LB_COLUMNS = 8;
constexpr int RWIN_LB_SCROLLBAR_ID = 1;
struct RWinListItem {
    char text[128];
    int32_t data;
    int32_t flags;
};
int64_t rwin_ListBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Scrolls so that the selection is shown, half a page down when it was not.
void rwin_ListScrollToSelection(RWin* list);

// The combo box (rwincombo): its messages and styles. At most one combo box
// has its drop-down list (child 2) open, RWinData.openComboBox.
enum : uint32_t {
    RWM_CB_ADDITEM = 301,       // a = text; the item's final index
    RWM_CB_REMOVEITEM = 302,    // a = index
    RWM_CB_REMOVEBYDATA = 303,  // a = data; 1 removed, 0 none had it
    RWM_CB_GETCOUNT = 304,
    RWM_CB_GETSEL = 305,
    RWM_CB_GETDATA = 306,  // a = index; 0 outside the list
    RWM_CB_CLEAR = 307,
    RWM_CB_SETSEL = 308,        // a = index, -1 none
    RWM_CB_SETDATA = 309,       // a = index, b = data
    RWM_CB_SELECTBYDATA = 310,  // a = data; 0 selected, -1 none had it
    RWM_CB_CLOSEDROPDOWN = 311,
};
enum : uint32_t {
    RWIN_CBS_SORTED = 0x1,
    RWIN_CBS_WHOLEBUTTON = 0x2,
    RWIN_CBS_NOBACKGROUND = 0x4,
    RWIN_CBS_SPIN = 0x8,
};
constexpr int RWIN_CB_GROWTH = 32;
constexpr int RWIN_CB_DROPDOWN_LIMIT = 200;
enum : int { RWIN_CB_BUTTON_ID = 1, RWIN_CB_LIST_ID = 2, RWIN_CB_DISPLAY_ID = 3 };
struct RWinComboItem {
    char text[128];
    int32_t data;
};
int64_t rwin_ComboBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// ---------------------------------------------------------------- timers, slides and layout
// A timer sends RWM_TIMER (a = its id) to its window every period ticks.
RWinTimer* rwin_SetTimer(RWin* window, int id, int period);  // NULL when all 32 run
int rwin_KillTimer(RWinTimer* timer);
int rwin_GetTimerCount(const RWinTimer* timer);  // ticks left, 0 for NULL
// Slides: the window moves from the start to where it is now over duration
// ticks after delay ticks, its alpha rising from 0 to 255.
void rwin_StartSlide(RWin* window, int startX, int startY, int duration, int delay);
// Edge bits: 1 from above, 2 from the left, 4 from below, 8 from the right;
// no bits: the window stays in place and only fades in.
void rwin_SlideInFromEdge(RWin* window, int edges, int duration);
RWin* rwin_FinishSlide(RWin* window);
void rwin_CenterWindow(RWin* window, RWin* container);
void rwin_CenterWindowInLayout(RWin* window, RWin* container);

// ---------------------------------------------------------------- text
// Text flags of rwin_DrawText (combined with the window's text flags).
enum : uint32_t {
    RWIN_TEXT_CENTRE = 0x1,
    RWIN_TEXT_RIGHT = 0x2,
    RWIN_TEXT_VCENTRE = 0x4,
    RWIN_TEXT_BOTTOM = 0x8,
    RWIN_TEXT_SHADOW = 0x10,
    RWIN_TEXT_OUTLINE = 0x40,
    RWIN_TEXT_STYLE16 = 0x80,
};
constexpr int RWIN_WRAP_LINES = 256;
constexpr int RWIN_WRAP_BUFFER = 102400;
// The result of rwin_WrapText, valid until the next wrap.
struct RWinWrapLayout {
    int32_t widest;
    int32_t totalHeight;
    int32_t lineHeight;
    int32_t lineCount;
    const char* lines[RWIN_WRAP_LINES];
    int32_t widths[RWIN_WRAP_LINES];
};
int rwin_GetTextSize(int slot, const char* text, int32_t* width, int32_t* height);
const RWinWrapLayout* rwin_WrapText(int slot, const char* text, int width, int height);  // 0 = no limit
// Draws at a position relative to the window (NULL: the root).
void rwin_DrawText(RWin* window, int slot, const char* text, int x, int y, uint32_t colour, uint32_t flags);
void rwin_DrawWindowTree(RWin* window);

// ---------------------------------------------------------------- message boxes
// Button sets (the box's creation value) and their answers.
// (the sets RWIN_MB_OK ... RWIN_MB_CANCEL are in services.h)
enum : int { RWIN_MB_ANSWER_TIMEOUT = 1009 };
constexpr int RWIN_MESSAGEBOX_GLOBAL_ID = 123;

// rwin_MessageBox is in services.h.
// As rwin_MessageBox without the fade-in and the global id; after timeout
// ticks (0 = never) the box answers 1009 by itself.
RWin* rwin_TimedMessageBox(RWin* parent, const char* message, const char* title, int buttonSet, RWinResultFn callback,
                           int timeout);
// Destroys every message box backdrop among the window's children (NULL = root).
void rwin_CloseMessageBoxes(RWin* window);
int64_t rwin_MessageBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// ---------------------------------------------------------------- layout
void rwin_MoveWindow(RWin* window, int x, int y, int width, int height);
void rwin_CenterChildren(RWin* window);
void rwin_PlaceInColumn(RWin* container, RWin* window, int column, int columns, int margin, int y);
// The rectangle screens are laid out in; NULL while the root is not live
// (the rectangle is then that of an 800 x 600 screen).
RECT* rwin_GetLayoutRect(RECT* rect);
void rwin_ComputeLayoutRect(int width, int height, RECT* rect);
void rwin_SetScreenSize(int width, int height);
// The renderer's display mode (an index of its mode list) as the screen size;
// in a window the game window is sized to it too.
void rwin_ApplyDisplayMode(int mode);
void rwin_GetScreenSize(int32_t* width, int32_t* height);
RWin* rwin_AddResizeGrip(RWin* window);
void rwin_Update(void);  // one 10 ms tick: timers, slides, tooltips
void rwin_SetRootAlpha(int alpha);
int rwin_GetRootAlpha(void);
int rwin_GetUpdateCount(void);

// ---------------------------------------------------------------- drawing
int rwin_DrawAll(void);  // nonzero when the tree was drawn
void rwin_DrawWindowBackground(RWin* window);
void rwin_DrawFrame(RWin* window, int x, int y, int width, int height, RWinFrameSet* set);
// A slot's texture, or a plain quad in the colour without one; NULL window:
// screen coordinates. 0 when the slot cannot be drawn.
int rwin_DrawBitmap(RWin* window, int x, int y, int width, int height, RWinBitmapSlot* slot, uint32_t colour);
void rwin_DrawStateBitmap(RWin* window, uint32_t flags);
void rwin_DrawRectOutline(RWin* window, int x, int y, int width, int height, uint32_t colour);
void rwin_DrawLineRect(RWin* window, int x, int y, int width, int height, uint32_t colour);
void rwin_DrawLine(RWin* window, int x1, int y1, int x2, int y2, uint32_t colour);
void rwin_DrawWrappedText(RWin* window, int slot, const char* text, int x, int y, int width, int height,
                          uint32_t colour, uint32_t flags);
// The character under a point (-1 bad font or outside vertically, -2 left, -3 right).
int rwin_TextHitTest(int slot, const char* text, int x, int y, int pointX, int pointY);
void rwin_SetTextClipRect(RWin* window, int on, int left, int top, int right, int bottom);
void rwin_BeginTextLines(int slot, int x, int y, uint32_t colour, uint32_t flags);
int rwin_DrawTextLine(RWin* window, const char* text);  // the line height
void rwin_GetTextLinePos(int32_t* x, int32_t* y);
int rwin_ShowMouseCursor(int show);  // the new count; hidden below 0

// ---------------------------------------------------------------- utilities
int rwin_IsShown(const RWin* window);  // its own visible flag; 1 for NULL
void rwin_SetWindowText(RWin* window, const char* text);
void rwin_SetChildText(RWin* dialog, int id, const char* text);
void rwin_SetChildFont(RWin* dialog, int slot);
void rwin_SetTooltip(RWin* window, const char* text);
int rwin_SetCheck(RWin* parent, int id, int state);
int rwin_GetCheck(RWin* parent, int id);
int rwin_GetFont(int slot);
int rwin_GetFontHeight(int slot);
int rwin_MeasureText(int slot, const char* text, int32_t* width, int32_t* height);
void rwin_SetFontColor(int slot, uint32_t colour);
float rwin_GetAspectRatio(RWin* window);
void rwin_GetCursorPos(int* x, int* y);  // client coordinates
void rwin_SetCursorPos(int x, int y);
void rwin_SetCursor(int cursor);  // 0..17
RWinDesc* rwin_GetDescScratch(void);
const char* rwin_GetEditText(void);

// Marker pixels of an interface image: one record per green value from 0x50.
constexpr int RWIN_TARGETS = 176;
struct RWinTarget {
    int32_t firstX, firstY, secondX, secondY;
};
void rwin_GetTargets(TmTexture* texture, RWinTarget* targets);

// Icon lists: interface bitmaps loaded by name, kept over rwin_DropBitmapTextures.
struct RWinIcon {
    RWinBitmapSlot* slot;
    int32_t value;
};
struct RWinIconList {
    RWinIcon* entries;
    int32_t count;
    int32_t capacity;
};
void rwin_CreateIconList(RWinIconList* list, int capacity);
void rwin_AddIcon(RWinIconList* list, const char* name, int value);
RWinBitmapSlot* rwin_GetIconListEntry(const RWinIconList* list, int index);
void rwin_FreeIconList(RWinIconList* list);
