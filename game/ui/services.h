// What the simulation, the missions and the network ask of the interface:
// the local player, the interface's references to objects, the HUD and
// command-panel refreshes, message lines, announcements, alerts, map pings
// and the toolkit's message box and messages. Everything here only decides
// what this machine shows; the simulation reads back nothing but what
// game/sim/seam.h lists.
#pragma once
#include <cstdint>

struct DCB;
struct RWin;

// ---------------------------------------------------------------- the interface controller
constexpr int C3_BUILD_SLOT_BUILDING = 255;  // the slot word a building stores
constexpr int C3_MESSAGE_TEXT = 256;

// The local player. Setting it also tells the object registry which team is
// this machine's (it only decides what this machine shows and hears).
void c3_SetLocalPlayer(int playerID, int team, int megaFaction);
int c3_GetLocalTeam(void);
void c3_SetPlayerCamera(DCB* camera);  // also the active camera when none is
int c3_InCinematic(void);

// Object references the interface holds.
DCB* c3_GetSelectedDCB(void);
void c3_SetSelectedDCB(DCB* object);  // the object the panels show (the group manager's focus)
DCB* c3_GetFocusDCB(void);
void c3_SetSelection(DCB* const* objects, int count);  // at most 12 kept
int c3_IsSelected(const DCB* object);
// A dying object stops being selected, focused or a targeting source and
// leaves its groups; a removed one also stops being hovered or portrayed.
void c3_OnDCBKilled(DCB* object);
void c3_OnDCBRemoved(DCB* object);
// The interface's mission end: every object and camera reference is dropped.
void c3_EndMission(void);

// The local team's two Knights.
void c3_AddToKnightList(DCB* object);
void c3_RemoveFromKnightList(DCB* object);

// The build tree of the local faction and the panel's per-entry counters.
// The row (faction x 13 + building slot) holding the definition, 0 for
// none; slot -1 is the building itself, 0..2 one of the units it trains.
int c3_FindInBuildTree(int defID, int* slot);
void c3_ClearBuildTreeCounters(void);
void c3_CountBuildTreeEntry(int row, int slot);  // slot 255 or -1: the building itself

// Message lines and announcements.
void c3_AddMessageLine(const char* text, int type, int value);
void c3_ClearMessageLines(void);
void c3_ShowLevelUp(const DCB* unit);
void c3_ShowRankUp(const DCB* unit);
void c3_ClearAnnouncements(void);

// Game messages by kind (2 chat, 3 team chat, ...); the value names a team.
void console_PostMessage(int kind, int value, const char* text);

// Refreshes.
void c3_RefreshHUD(void);
void c3_RefreshHUDWindow(int window);  // 0..9
void c3_RefreshPlayerList(void);
void c3_RefreshAfterUpgrade(void);

// Fog display mode: 0 drawn, 1 not drawn, 2 reset and drawn.
void c3_SetFogDisplayMode(int mode);
// The local player's defeat, as the interface shows it.
void c3_RecordLocalDefeat(void);

// Lays out the portrait, the button pad and the stats window again.
void c3main_RefreshCommandPanel(void);

// ---------------------------------------------------------------- alerts and the mini-map
// Posts an alert of a kind at a place (cells); the last two arguments are 0.
// 1 when shown, 0 when held back as a repeat or refused; only this machine
// sees and hears it, so the simulation never reads the answer.
int sysmsg_Post(int kind, float x, float y, int a, int b);
// A ping at a cell in a colour (the PingMap command).
void automap_AddPing(int32_t x, int32_t y, uint32_t colour);

// ---------------------------------------------------------------- the window toolkit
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
