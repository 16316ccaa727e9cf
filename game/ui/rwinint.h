// What the toolkit's modules share among themselves and show nobody else: the
// state block and the records in it, the colour-code marker, the liveness
// checks every delivery makes, the root and the child-list walk. Callers
// outside game/ui use rwin.h and the headers of the toolkit's other modules.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// Limits of the state block's tables.
constexpr int RWIN_MAX_BITMAPS = 2048;
constexpr int RWIN_MAX_FRAMESETS = 16;
constexpr int RWIN_MAX_TIMERS = 32;
constexpr int RWIN_CURSORS = 18;
constexpr int RWIN_FRAME_PIECES = 9;

// The colour-code marker: 0x05 'c' "0x" and eight hexadecimal digits.
constexpr char RWIN_COLOUR_MARKER = 0x05;
constexpr int RWIN_COLOUR_MARKER_LENGTH = 12;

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

// A timer of rwinlayout; the core clears a destroyed window's timers.
struct RWinTimer {
    int32_t active;
    RWin* window;
    int32_t id;
    int32_t period, countdown;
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

RWinData* rwin_State(void);  // null before rwin_Init
bool rwin_InPool(const RWin* window);
bool rwin_IsLive(const RWin* window);
RWin* rwin_Root(void);               // null while the root is not live
RWin* rwin_OrRoot(RWin* window);     // the root for NULL
int rwin_Index(const RWin* window);  // pool index, -1 outside the pool
// The character 12 places after the last colour-code marker, or 0.
int rwin_FindHotKey(const char* text);
// A copy of the child list (at most 128), so that the walk survives changes.
int rwin_CopyChildren(const RWin* parent, RWin** out);
void rwin_SendToChildren(RWin* parent, uint32_t message, int64_t a, int64_t b, bool visibleOnly);
const char* rwin_ErrorCaption(void);     // the caption of the toolkit's own errors
void rwin_ClientOrigin(int* x, int* y);  // the main window's client origin on the screen
