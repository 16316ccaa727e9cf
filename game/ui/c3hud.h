// The mission HUD's windows: the interface's window tree (root, 3D view,
// dimmer, layout, info, team stats and pause text) and the nine movable HUD
// windows over the view (mini-map, hero panel, chat, stats, portrait, button
// pad, quest log, alliance and menu bar). Each HUD window has a layout slot
// (visible flag, position anchored to an edge, size, minimum alpha and a
// layout variant) that the player profile keeps as a 44-byte record, so the
// player's arrangement survives between missions and runs of the game.
//
// The HUD follows the HUD mode: 0 off (layout written first), 1 shown in the
// saved layout, 2 cinematic, 3 hidden while the C key is held, 4 reset.
#pragma once
#include <cstdint>

#include "shared/data/playerprofile.h"

struct RWin;

enum : int {
    C3_HUD_NONE = 0,
    C3_HUD_MINIMAP = 1,
    C3_HUD_HEROPANEL = 2,
    C3_HUD_CHAT = 3,
    C3_HUD_STATS = 4,
    C3_HUD_PORTRAIT = 5,
    C3_HUD_BUTTONPAD = 6,
    C3_HUD_QUESTLOG = 7,
    C3_HUD_ALLIANCE = 8,
    C3_HUD_MENUBAR = 9,
};
constexpr int C3_HUD_SLOTS = 10;
constexpr int C3_HUD_SNAP = 30;        // pixels within which edges meet
constexpr int C3_HUD_MENU_MARGIN = 4;  // kept free beside the menu bar when snapping
constexpr int C3_HUD_MIN_ALPHA = 64;
constexpr int C3_HUD_DRAG_MODE = 8;  // the cursor mode while a HUD window is dragged
constexpr int C3_ALPHA_SLIDER_ID = 2000;
constexpr int C3_ALPHA_SLIDER_CONTROL_ID = 2010;
constexpr int C3_HUD_RECORD_SIZE = 44;
constexpr int C3_MISSION_TYPE_MULTIPLAYER = 3;

struct HUDWindowSlot {
    int32_t visible;
    int32_t x, y;
    int32_t rightAnchored, bottomAnchored;
    int32_t width, height;
    int32_t minAlpha;
    int32_t stateValue;
    RWin* window;
};

// The profile record's words in file order (each 32-bit little-endian).
enum : int {
    C3_REC_VALID = 0,
    C3_REC_RIGHT = 1,
    C3_REC_X = 2,
    C3_REC_BOTTOM = 3,
    C3_REC_Y = 4,
    C3_REC_WIDTH = 5,
    C3_REC_HEIGHT = 6,
    C3_REC_VISIBLE = 7,
    C3_REC_MINALPHA = 8,
    C3_REC_STATE = 9,
    C3_REC_ZERO = 10,
    C3_REC_WORDS = 11,
};
void c3_RecordToWords(const ProfileHUDLayout* record, int32_t out[C3_REC_WORDS]);
void c3_WordsToRecord(const int32_t in[C3_REC_WORDS], ProfileHUDLayout* record);
// The record as the profile file holds it, and back (the buffer form).
void c3_EncodeHUDRecord(const ProfileHUDLayout* record, uint8_t out[C3_HUD_RECORD_SIZE]);
int c3_DecodeHUDRecord(const uint8_t* bytes, int length, ProfileHUDLayout* record);  // 0 when too short

// The window tree; every window exists from c3_Init to the toolkit's end.
int c3_CreateHUDWindows(void);  // 1 when made (0 without a toolkit root)
int c3_HUDWindowsExist(void);
RWin* c3_GetRootWindow(void);
RWin* c3_GetViewWindow(void);
RWin* c3_GetLayoutWindow(void);
RWin* c3_GetInfoWindow(void);
RWin* c3_GetDimmerWindow(void);                 // the pause dimmer over the view
RWin* c3_GetHUDWindow(int slot);                // null for 0 and outside
int c3_GetHUDSlotOfWindow(const RWin* window);  // 0 when none
HUDWindowSlot* c3_GetHUDSlot(int slot);         // null outside 0-9

// The HUD mode hook: applies a new mode to the windows (the controller
// stores the mode itself); nothing when the mode is already current.
void c3_ApplyHUDMode(int oldMode, int newMode);
int c3_AcceptsMapInput(void);

void c3_PlaceHUDWindow(int slot);
void c3_PlaceAllHUDWindows(void);
void c3_GetHUDWindowSize(int slot, int stateValue, int* width, int* height);
void c3_CaptureHUDWindowLayout(int slot);
void c3_SnapHUDWindow(int slot);
void c3_SnapAllHUDWindows(void);
void c3_ToggleHUDWindow(int slot);
void c3_SetHUDWindowAnchor(int slot, int visible);
// The slot from the record when the record is sound (see c3_IsHUDRecordSound),
// else the slot's defaults.
void c3_ApplyHUDWindowLayout(int slot, const ProfileHUDLayout* record);
void c3_SlotToProfileRecord(ProfileHUDLayout* record, int slot);
void c3_SaveHUDLayout(void);
void c3_LoadHUDLayout(int reset);
// With own set, the HUD works on a copy of the profile's layout taken now,
// which nothing writes back: for the missions that hide or reveal windows
// for their own ends. Cleared, the profile's layout is used again.
void c3_KeepHUDLayoutInMission(int own);
void c3_ApplyDefaultHUDLayout(int force);
int c3_IsHUDLayoutApplied(void);
// A record read from the profile file is used only when it is marked valid,
// its window lies on the view, its size is positive, its minimum alpha is
// 64-255 and its layout variant exists for its window.
int c3_IsHUDRecordSound(int slot, const ProfileHUDLayout* record);
void c3_ShowHUDWindows(int show);
void c3_HideHUDWindows(void);
void c3_ToggleChatWindow(void);
// The hidden team stats line: value i (0 plat, 1 buildings, 2 units) of the
// local team and its label.
int c3_GetTeamStat(int index, const char** label);
int c3_GetHUDWindowMinAlpha(int slot);
void c3_SetHUDWindowMinAlpha(int slot, int alpha);

// The menu-bar band: the view less the menu bar.
void c3_GetHUDBand(int* top, int* bottom);
int c3_GetViewWidth(void);
int c3_GetViewHeight(void);

// The transparency slider of one HUD window.
RWin* c3_OpenAlphaSlider(RWin* hudWindow);
void c3_CloseAlphaSlider(void);
RWin* c3_GetAlphaSlider(void);
int c3_AlphaPercent(int value);  // 64 -> 0, 255 -> 100
int64_t c3_AlphaSliderWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

void c3_SetCursorHidden(int show);
int c3_IsCursorHidden(void);

// Anchor records: place a window in the view from one, or compute one.
struct C3Anchor {
    int32_t right, x, bottom, y, visible;
};
void c3_PlaceByAnchor(RWin* window, const C3Anchor* anchor);
void c3_ComputeAnchor(const RWin* window, C3Anchor* anchor);

// What every HUD window procedure does with the press that starts a drag,
// its release and the right button; 1 when the message was handled here
// (result in *result).
int c3_HandleHUDWindowMessage(int slot, RWin* window, uint32_t message, int64_t a, int64_t b, int64_t* result);
int64_t c3_HUDWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// Once per interface tick: the fading of every 10th tick.
void c3_UpdateHUD(void);
// Where the fading reads the pointer; null restores the toolkit's.
void c3_SetHUDPointerReader(void (*reader)(int* x, int* y));
// The windows forget their state (program end); the toolkit owns them.
void c3_ForgetHUDWindows(void);
