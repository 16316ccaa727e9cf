// The interface controller, least form. It starts and stops with its portrait
// scene, counts its ticks and mission starts and resets its cursor mode; the
// mission's keys are the view input's (c3input.h: its key handlers are the
// ones declared here, and the tick lowers its group-key timer), and each tick it
// hands the player's camera the arrow, Shift, Insert and Delete keys held. What the game objects
// and rules rely on is kept for real: the local player, team and faction; the
// player and active cameras; the selected, focus, hover, portrait and
// targeting objects, which forget a dying or removed object; the list of the
// local team's two Knights; the build-tree counters that the object pass
// recounts; the message lines (a ring of 32, newest first); the level and
// rank announcements; the fog display mode with the fog texture it fills,
// made at each mission's start and freed at its end; the cinematic switch; and
// counters of the HUD, player-list and upgrade refreshes, which tests read.
// Nothing here feeds back into the simulation.
#pragma once
#include <cstdint>

#include "shared/data/buildtree.h"

#include "game/ui/c3cam.h"

struct DCB;
struct Upgrade;
struct NetImports;
struct PlayImports;
struct SimImports;

constexpr int C3_BUILD_SLOT_BUILDING = 255;  // the slot word a building stores
constexpr int C3_MESSAGE_TEXT = 256;

// The local player. Setting it also tells the object registry which team is
// this machine's (it only decides what this machine shows and hears).
void c3_SetLocalPlayer(int playerID, int team, int megaFaction);
int c3_GetLocalTeam(void);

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

// The hero panel's slots: the local Kest and two Knights. A knight goes into
// the first slot that is empty or holds a freed record (none while both hold
// knights); removing answers 1 when it was held. More can be knighted while
// fewer than two are held or one of them is dying (knighting takes its place).
void c3_ClearHeroPanel(void);
void c3_SetKestDCB(DCB* object);
void c3_SetKnightSlot(DCB* object, int slot);  // slot above 1 ignored
void c3_AddKnight(DCB* object);
int c3_RemoveKnight(DCB* object);
int c3_CanKnightMore(void);

// The build tree of the local faction and the panel's per-entry counters.
// The row (faction x 13 + building slot) holding the definition, 0 for
// none; slot -1 is the building itself, 0..2 one of the units it trains.
int c3_FindInBuildTree(int defID, int* slot);
// The same in the build tree of the given faction (the local one above).
int c3_FindInFactionBuildTree(int defID, int megaFaction, int* slot);
void c3_ResetBuildTreeCounters(void);
void c3_CountBuildTreeEntry(int row, int slot);  // slot 255 or -1: the building itself

// The interface's copy of the build tree, 13 rows per mega faction, with what
// the local team may do now: each unit's buildable flag, each upgrade's
// available flag and the row's available flag (its building may be built).
constexpr int C3_TREE_ROWS = BUILDTREE_FACTIONS * BUILDTREE_SLOTS;
struct C3BuildRow {
    const BuildTreeSlot* slot;  // the table's row (null before the copy)
    int32_t unitEnabled[BUILDTREE_UNITS];
    int32_t unitBuildable[BUILDTREE_UNITS];
    int32_t upgradeEnabled[BUILDTREE_COLUMNS][BUILDTREE_LEVELS];
    int32_t upgradeAvailable[BUILDTREE_COLUMNS][BUILDTREE_LEVELS];
    int32_t available;
};
// Copies the table: every entry enabled, the computed flags 0, rows available.
void c3_CopyBuildTree(void);
C3BuildRow* c3_GetBuildRow(int index);  // 0..64, null outside
// Buildable (dcb_CanTeamBuildUnit of the local team) for each enabled unit,
// available (c3_AreUpgradeDepsMet) for each enabled upgrade.
void c3_RefreshBuildRow(C3BuildRow* row);
// Each row of the local faction: available when the local team may build its building.
void c3_RefreshBuildAvailability(void);
// Every building requirement met by a live, finished building of the local
// team (0 and 383 need none) and every upgrade requirement (1 none)
// researched by it; false for null.
int c3_AreUpgradeDepsMet(const Upgrade* upgrade);

// Message lines and announcements.
void c3_AddMessageLine(const char* text, int type, int value);
void c3_ClearMessageLines(void);
void c3_ShowLevelUp(const DCB* unit);
void c3_OnLevelUp(const DCB* unit);
void c3_ShowRankUp(const DCB* unit);
void c3_ClearAnnouncements(void);

// Refreshes.
void c3_RefreshHUD(void);
void c3_RefreshHUDWindow(int window);  // 0..9
void c3_RefreshPlayerList(void);
void c3_RefreshAfterUpgrade(void);

// Fog display mode: 0 drawn, 1 not drawn, 2 reset and drawn.
void c3_SetFogDisplayMode(int mode);
// The local player's defeat, as the interface shows it.
void c3_RecordLocalDefeat(void);

constexpr int C3_KNIGHTS = 2;
constexpr int C3_BUILD_ROWS = 65;  // rows of the tree, faction x 13 + slot; 0 = none
constexpr int C3_BUILD_SLOTS = 4;  // units 0..2, then the building itself
constexpr int C3_MESSAGE_LINES = 32;
constexpr int C3_HUD_WINDOWS = 10;
constexpr int C3_ANNOUNCEMENTS = 16;
constexpr int C3_SELECTION = 12;

int c3_Init(void);
// What the simulation, the missions' folder and the network ask of the
// interface: each writes the interface's entries into a table that the
// interface's start-up list (game/ui/uistart.h) or the program fills.
void c3_SimEntries(SimImports* imports);
void c3_PlayEntries(PlayImports* imports);
void c3_NetEntries(NetImports* imports);
void c3_Shutdown(void);
int c3_CreatePortraitScene(void);
void c3_ReleasePortraitScene(void);
void c3_Update(void);  // hands the camera its keys each tick
// Where the keys are read (GetAsyncKeyState's form); null restores the keyboard.
void c3_SetKeyStateReader(int16_t (*reader)(int virtualKey));
void c3_BeginMission(void);
void c3_ResetCursorMode(void);
void c3_OnActivateApp(int active);
int c3_HandleKeyDown(uint32_t key, uint32_t flags);  // nonzero when taken
int c3_HandleKeyUp(uint32_t key, uint32_t flags);
int c3_HandleSysKeyDown(uint32_t key, uint32_t flags);
int c3_HandleSysChar(uint32_t key, uint32_t flags);
void c3_StartNextMusicTrack(void);
// The music of the local faction: a random matching track of "audio\music"
// is chosen (none when nothing matches) and started once per choice.
void c3_PickMusic(void);
void c3_StartMusic(void);
const char* c3_GetMusicFile(void);  // "" when none was chosen
int c3_GetUpdateCount(void);
int c3_GetMissionCount(void);

// The local player (set with c3_SetLocalPlayer).
int c3_GetLocalPlayer(void);
int c3_GetLocalFaction(void);

// Object references the interface holds.
void c3_SetFocusDCB(DCB* object);
int c3_GetSelectionCount(void);
// The hovered list: what the pointer is over, or in the drag box every own
// unit and building inside it. Setting one object makes it the whole list.
constexpr int C3_HOVERED = 128;
void c3_SetHoverDCB(DCB* object);
DCB* c3_GetHoverDCB(void);  // the first hovered object, or null
void c3_SetHoveredList(DCB* const* objects, int count);
int c3_GetHoveredCount(void);
DCB* c3_GetHovered(int index);
void c3_SetPortraitDCB(DCB* object);
DCB* c3_GetPortraitDCB(void);
void c3_SetTargetingDCB(DCB* object);  // the source of a running targeting mode
DCB* c3_GetTargetingDCB(void);

// The local team's two Knights.
DCB* c3_GetKnight(int index);  // 0..1, null when empty
int c3_GetKnightCount(void);

// The build tree of the local faction and the panel's per-entry counters.
int c3_GetBuildTreeCounter(int row, int slot);
int c3_GetBuildTreeCountRuns(void);  // clears so far, for tests

// Message lines (newest first) and announcements.
struct C3MessageLine {
    char text[C3_MESSAGE_TEXT];
    int32_t type;
    int32_t value;
};
int c3_GetMessageLineCount(void);
const C3MessageLine* c3_GetMessageLine(int index);  // 0 newest; null outside

enum : int32_t { C3_ANNOUNCE_LEVEL_UP = 1, C3_ANNOUNCE_RANK_UP = 2 };
struct C3Announcement {
    int32_t kind;
    int32_t objectID;
    int32_t level;  // the level shown (minus 5 for Knights, 10 for Kests)
    int32_t rank;
};
int c3_GetAnnouncementCount(void);                    // since start or the last clear
const C3Announcement* c3_GetAnnouncement(int index);  // 0 newest; null outside

// Refreshes.
int c3_GetHUDRefreshCount(int window);  // -1: whole-HUD refreshes
int c3_GetPlayerListRefreshCount(void);
int c3_GetUpgradeRefreshCount(void);

// Fog display mode: 0 drawn, 1 not drawn, 2 reset and drawn.
int c3_GetFogDisplayMode(void);
constexpr int C3_FOG_HIDDEN = 1;  // the fog display mode that shows no fog
constexpr int C3_FOG_RESET = 2;   // all seen, then drawn (kept as mode 0)
// After each game frame: the fog texture from the new blur of the fog map,
// unless the fog display is off.
void c3_UpdateFogTexture(void);
// The local player's defeat, as the interface shows it.
int c3_IsLocalDefeated(void);

// ---------------------------------------------------------------------------
// The controller's state

constexpr int C3_NO_GROUP = 12;  // highlightedGroup: values of 10 and above show no badges
constexpr int C3_CURSOR_TARGETING = 7;
constexpr int C3_UNIT_TYPE_KNIGHT = 2;
constexpr int C3_UNIT_TYPE_KEST = 3;

// What the command panel shows.
enum : int32_t {
    C3_STATE_NULL = 0,
    C3_STATE_SINGLE_UNIT = 1,
    C3_STATE_MULTI_UNIT = 2,
    C3_STATE_BUILDING = 3,
    C3_STATE_BUILD_TREE = 4,
};
struct C3InterfaceState {
    int32_t newState;      // requested by the interface (4 after the B key)
    int32_t state;         // 0..4
    DCB* mainDCB;          // what the command panel shows
    int32_t displayState;  // 0 Null, 1 MyTeam, 2 Friendly, 3 Not Friendly, 4 Not Friendly Reveal
};
const C3InterfaceState* c3_GetInterfaceState(void);
void c3_RequestInterfaceState(int state);
int c3_ComputeInterfaceState(void);
void c3_UpdateInterfaceState(void);  // once per drawn frame
void c3_ResetInterfaceState(void);   // state, main object and display word cleared
void c3_ClearInterfaceState(void);   // also the selected object
const char* c3_GetInterfaceStateName(int state);
const char* c3_GetDisplayStateName(int state);

// The mission interface: HUD mode 2 and the view held back while a mission
// opens with a cinematic (or in a network game) until its third game frame.
int c3_GetHUDMode(void);
void c3_SetHUDMode(int mode);  // the HUD windows follow with the HUD itself
// The mode word alone, the windows left as they are; the old word back (a
// caller that needs another mode for one call puts the old one back after).
int c3_ExchangeHUDModeWord(int mode);
int c3_IsViewReady(void);
int c3_IsMissionActive(void);
void c3_SetCursorMode(int mode);
int c3_GetCursorMode(void);
void c3_SetHighlightedGroup(int group);
int c3_GetHighlightedGroup(void);
// Where the pointer is read (client coordinates and the screen's size; 0
// when unknown); null restores the toolkit's.
void c3_SetPointerReader(int (*reader)(int* x, int* y, int* width, int* height));
// Map input refused (a window has the pointer): no edge scrolling.
void c3_SetMapInputBlocked(int blocked);

// The hero panel: the Kest (in story and stand-alone missions the chosen
// one, else any as a fallback) and the first two Knights of the local team.
void c3_RescanHeroPanel(void);
DCB* c3_GetKestDCB(void);
DCB* c3_GetPanelFocus(void);
void c3_SetPanelFocus(DCB* object);  // a portrait of the hero panel chose it

// Fog display: the toggle flips between drawn (0) and not drawn (1).
void c3_ToggleFogDisplay(void);
int c3_IsFogDrawn(void);

// Camera input: the wheel (a 120 notch is 0.05 zoom; not with the free
// camera), a left press or drag on the mini-map (1 when it centred the
// camera), and the mission start's camera with its initial zoom.
void c3_HandleMouseWheel(int delta);
int c3_MiniMapPress(float px, float py);
void c3_StartMissionCamera(DCB* camera);

// The mission view's one entry, once per drawn frame before the mission is
// drawn: 0 while the view is held back (nothing to draw); otherwise the
// render camera is set from the active camera object and the frame's
// dressing is filled in: the tint over the view, the letterbox bar height
// and the subtitle to show (null for none). It also brings the command
// panel's state up to date.
struct C3ViewFrame {
    uint32_t tint;    // ARGB, 0 for none
    float barHeight;  // each of the two black bars, pixels
    const char* subtitle;
    uint32_t subtitleColour;
};
int c3_BeginViewFrame(Camera* camera, float viewHeight, C3ViewFrame* out);
// Draws the frame's dressing over a view of the given size at the screen's
// top left, after the world and before the windows: the tint over the whole
// view, the two black bars at the top and the bottom, and the subtitle
// wrapped into a box of the view's width less 50 and a tenth of its height,
// centred at half its width and 95 % of its height.
void c3_DrawViewFrame(const C3ViewFrame* frame, int width, int height);
