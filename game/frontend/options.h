// The options: the render detail level and the custom texture detail, with
// the listeners told of a new detail level, and the options window that
// edits the current player profile's settings.
//
// The window is a tab control with four pages (Game Play, Graphics, Audio,
// Info) sharing one row of buttons: OK and APPLY make every page store its
// settings (the profiles are then saved), EXIT closes without storing, and
// the page buttons 1005-1008 are told to every page, which acts on them only
// while it is shown. The Game Play page edits the game and scroll speeds and
// the option flag bits of the profile; the other pages are empty frames here,
// keeping their share of the button row.
#pragma once
#include <cstdint>

struct RWin;
struct RWinBitmapSlot;

typedef void (*OptionsDetailFn)(int level);
constexpr int OPTIONS_MAX_LISTENERS = 16;

// The window's ids: its id under the parent, its global id, its buttons and pages.
constexpr int OPTIONS_WINDOW_ID = 1456;
constexpr int OPTIONS_GLOBAL_ID = 109;
enum : int {
    OPTIONS_BUTTON_UPDATE = 1005,    // Info page, front end only
    OPTIONS_BUTTON_SYSINFO = 1006,   // Info page
    OPTIONS_BUTTON_DEFAULTS = 1007,  // the shown page's defaults
    OPTIONS_BUTTON_MODE_OK = 1008,   // OK while a new display mode waits
};
enum : int { OPTIONS_PAGE_GAMEPLAY, OPTIONS_PAGE_GRAPHICS, OPTIONS_PAGE_AUDIO, OPTIONS_PAGE_INFO, OPTIONS_PAGES };

// The Game Play page's controls.
enum : int {
    OPTIONS_GP_GAME_SPEED = 2,  // slider 50..100, percent
    OPTIONS_GP_HEALTH_OWN = 4,
    OPTIONS_GP_RULE_A = 5,  // inverted: checked = bit clear
    OPTIONS_GP_RULE_B = 6,  // inverted
    OPTIONS_GP_SKIP_MOVIES = 7,
    OPTIONS_GP_ORDER_FLAG = 8,
    OPTIONS_GP_SCROLL_SPEED = 9,  // slider 5..50
    OPTIONS_GP_NAMES_OWN = 10,
    OPTIONS_GP_TIPS_NONE = 11,
    OPTIONS_GP_TIPS_SHORT = 12,
    OPTIONS_GP_TIPS_FULL = 13,
    OPTIONS_GP_NAMES_ALL = 14,
    OPTIONS_GP_HEALTH_ALL = 15,
    OPTIONS_GP_KEYS_OWN = 16,
    OPTIONS_GP_KEYS_ALL = 17,
};

int options_Init(void);
void options_Shutdown(void);
int options_AddDetailListener(OptionsDetailFn listener);  // 0 when the list is full
// 0 low, 1 medium, 2 high: the texture loader skips 2, 1 or 0 mip levels; 3 =
// the texture detail set directly. Calls the listeners and answers the
// previous level; while locked it changes nothing and answers the current one.
int options_SetDetailLevel(int level);
int options_GetDetailLevel(void);
// Sets the skipped mip levels directly (level 3); no listener hears it and
// the lock does not apply. Answers the previous texture detail.
int options_SetTextureDetail(int value);
int options_GetTextureDetail(void);
int options_SetDetailLocked(int flag);  // the previous flag

// Builds the options window over parent (NULL: the root), destroying an
// options window already there; the window, or NULL when it could not be made.
RWin* options_OpenWindow(RWin* parent);
// Whether an options window exists anywhere.
int options_IsOpen(void);
// The picture drawn above the pages' sliders while an options window exists, or null.
RWinBitmapSlot* options_GetSliderDecoration(void);
// A button caption from text id of the text table, its hot-key colour marker
// filled with colour; the text is data, so it is a format only when its one
// conversion takes an unsigned number.
void options_FormatCaption(char* out, int size, int id, uint32_t colour);

// Shows the button row's share of a page just shown: APPLY and defaults for
// a page that stores settings, else the system information and (in the front
// end) the update check.
void options_ShowPageButtons(RWin* page, int storing);

int64_t options_GamePlayPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t options_GraphicsPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t options_AudioPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t options_InfoPageProc(RWin* window, uint32_t message, int64_t a, int64_t b);
