// The interface controller, least form (see c3.h): the state that the game
// objects, rules and missions read and set, kept for real; the windows,
// panels, input and drawing come with the interface itself.
#include "game/ui/c3.h"

#include <cstdlib>
#include <cstring>

#include "game/net/imports.h"
#include "game/play/imports.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/fow.h"
#include "game/sim/imports.h"
#include "game/sim/movobject.h"
#include "game/ui/automap.h"
#include "game/ui/c3main.h"
#include "game/ui/console.h"
#include "game/ui/endpopup.h"
#include "game/ui/fowtex.h"
#include "game/ui/groupmgr.h"
#include "game/ui/objsound.h"
#include "game/ui/rwin.h"
#include "game/ui/sysmsg.h"
#include "shared/core/str.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"

namespace {
struct C3Data {
    int initialised;
    int portraitScene;
    int updates;
    int missions;
    int cursorMode;
    int active;
    int localPlayer;
    int localTeam;
    int localFaction;
    DCB* playerCamera;
    DCB* activeCamera;
    int inCinematic;
    DCB* selected;
    DCB* focus;
    DCB* selection[C3_SELECTION];
    int selectionCount;
    DCB* hover;
    DCB* portrait;
    DCB* targeting;
    DCB* knights[C3_KNIGHTS];
    int32_t buildCounters[C3_BUILD_ROWS][C3_BUILD_SLOTS];
    int buildCountRuns;
    C3MessageLine lines[C3_MESSAGE_LINES];
    int lineCount;
    C3Announcement announcements[C3_ANNOUNCEMENTS];
    int announcementCount;
    int hudRefreshes[C3_HUD_WINDOWS];
    int wholeHudRefreshes;
    int playerListRefreshes;
    int upgradeRefreshes;
    int fogDisplayMode;
    int inMission;  // between the mission's begin and end
    int localDefeat;
    int16_t (*keyState)(int virtualKey);
};
C3Data c3;

int KeyHeld(int virtualKey) { return (c3.keyState(virtualKey) & 0x8000) != 0; }

// The camera's keys as held now. Camera input is this machine's alone: it
// moves the player's view and never reaches the simulation's state. The
// pointer's edge scrolling waits for the interface's pointer modes.
void HandCameraInput(void) {
    CameraInput in = {};
    in.accepts = c3.active && c3.playerCamera && !rwin_GetCapture();
    if (in.accepts) {
        in.up = KeyHeld(VK_UP);
        in.down = KeyHeld(VK_DOWN);
        in.left = KeyHeld(VK_LEFT);
        in.right = KeyHeld(VK_RIGHT);
        in.slow = KeyHeld(VK_SHIFT);
        in.zoomIn = KeyHeld(VK_INSERT);
        in.zoomOut = KeyHeld(VK_DELETE);
        in.scrollSpeed = (float)playerprofile_GetCurrent()->cameraSpeed;
    }
    movfunc_SetCameraInput(&in);
}

// The jump key: the next older alert, and the player's camera looks at its
// place when it has one. The key is taken even with nothing to step to, so
// that it never presses a focused button.
int JumpToPreviousAlert(void) {
    const SysMsgAlert* alert = sysmsg_PreviousAlert();
    if (alert && alert->x > 0.0f && alert->y > 0.0f && c3.playerCamera)
        movfunc_SetCameraTarget(c3.playerCamera, nullptr, alert->x, alert->y, 0.0f);
    return 1;
}

// The counter column of a build-tree slot word: 0..2 the units, 3 the building.
int SlotColumn(int slot) {
    if (slot == -1 || slot == C3_BUILD_SLOT_BUILDING) return C3_BUILD_SLOTS - 1;
    return slot >= 0 && slot < C3_BUILD_SLOTS - 1 ? slot : -1;
}

// What the simulation tells this machine's interface and sound front end.
void PostAlert(int kind, float x, float y, int a, int b) { sysmsg_Post(kind, x, y, a, b); }
void LocalDefeat(void) {
    c3_SetFogDisplayMode(C3_FOG_HIDDEN);
    c3_RecordLocalDefeat();
}
// While a mission shows the fog, what lies out of the local team's sight is
// not heard: a sound's cell must be inside the fog map and in sight now.
int FogHidesCell(int x, int y) {
    if (!c3.inMission || c3.fogDisplayMode == C3_FOG_HIDDEN) return 0;
    int width = 0, height = 0;
    if (fow_IsMapCreated()) fow_GetMapSize(&width, &height);
    if (x < 0 || y < 0 || x >= width || y >= height) return 1;
    return fow_GetCell(x, y) >= FOW_EXPLORED;
}
int IsFocus(const DCB* object) { return object == c3.focus; }
int IsShown(const DCB* object) { return object == c3.focus || object == c3.selected || c3_IsSelected(object); }
// An object that dies or leaves play leaves the player's groups after the
// interface has let go of it; one without its own state was never in one.
void ObjectKilled(DCB* object) {
    c3_OnDCBKilled(object);
    groupmgr_RemoveFromAllGroups(object);
}
void ObjectRemoved(DCB* object) {
    c3_OnDCBRemoved(object);
    if (dcbs_HasOwnExtra(object) && object->def) groupmgr_RemoveFromAllGroups(object);
}
void SelectObject(DCB* object) {
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(object);
}
// The view places a visual the simulation has just set up.
void VisualChanged(DCB* object) {
    const ObjView* v = dcbs_GetView(object);
    if (v && v->visualUpdate) v->visualUpdate(object);
}

void FillSimImports(void) {
    SimImports t = *simimports_Get();
    t.postAlert = PostAlert;
    t.addPing = automap_AddPing;
    t.addMessageLine = c3_AddMessageLine;
    t.showLevelUp = c3_ShowLevelUp;
    t.showRankUp = c3_ShowRankUp;
    t.refreshHUD = c3_RefreshHUD;
    t.refreshHUDWindow = c3_RefreshHUDWindow;
    t.refreshCommandPanel = c3main_RefreshCommandPanel;
    t.refreshPlayerList = c3_RefreshPlayerList;
    t.refreshAfterUpgrade = c3_RefreshAfterUpgrade;
    t.objectKilled = ObjectKilled;
    t.objectRemoved = ObjectRemoved;
    t.objectChangesTeam = groupmgr_RemoveFromAllGroups;
    t.selectObject = SelectObject;
    t.knightAdded = c3_AddToKnightList;
    t.knightRemoved = c3_RemoveFromKnightList;
    t.clearBuildTreeCounters = c3_ClearBuildTreeCounters;
    t.countBuildTreeEntry = c3_CountBuildTreeEntry;
    t.localDefeat = LocalDefeat;
    t.visualChanged = VisualChanged;
    t.inCinematic = c3_InCinematic;
    t.findInBuildTree = c3_FindInBuildTree;
    t.isFocus = IsFocus;
    t.isShown = IsShown;
    t.playSound = sound_PlaySound;
    t.playGameMessage = sound_PlayGameMessage;
    t.playUnitSound = sound_PlayUnitSound;
    t.playSpellSound = sound_PlaySpellSound;
    t.playBuildingSound = sound_PlayBuildingSound;
    t.playAttackSound = sound_PlayAttackSound;
    t.playWaterSplash = sound_PlayWaterSplash;
    t.updateObjectSamples = sound_UpdateObjectSamples;
    t.sampleStillPlays = objsound_SampleStillPlays;
    t.sampleLevels = objsound_SampleLevels;
    t.sampleEnd = objsound_SampleEnd;
    t.sampleTag = objsound_SampleTag;
    simimports_Set(&t);
}

// The interface's entries back to their defaults; the others are kept.
void EmptySimImports(void) {
    const SimImports defaults;
    SimImports t = *simimports_Get();
    t.postAlert = defaults.postAlert;
    t.addPing = defaults.addPing;
    t.addMessageLine = defaults.addMessageLine;
    t.showLevelUp = defaults.showLevelUp;
    t.showRankUp = defaults.showRankUp;
    t.refreshHUD = defaults.refreshHUD;
    t.refreshHUDWindow = defaults.refreshHUDWindow;
    t.refreshCommandPanel = defaults.refreshCommandPanel;
    t.refreshPlayerList = defaults.refreshPlayerList;
    t.refreshAfterUpgrade = defaults.refreshAfterUpgrade;
    t.objectKilled = defaults.objectKilled;
    t.objectRemoved = defaults.objectRemoved;
    t.objectChangesTeam = defaults.objectChangesTeam;
    t.selectObject = defaults.selectObject;
    t.knightAdded = defaults.knightAdded;
    t.knightRemoved = defaults.knightRemoved;
    t.clearBuildTreeCounters = defaults.clearBuildTreeCounters;
    t.countBuildTreeEntry = defaults.countBuildTreeEntry;
    t.localDefeat = defaults.localDefeat;
    t.visualChanged = defaults.visualChanged;
    t.inCinematic = defaults.inCinematic;
    t.findInBuildTree = defaults.findInBuildTree;
    t.isFocus = defaults.isFocus;
    t.isShown = defaults.isShown;
    t.playSound = defaults.playSound;
    t.playGameMessage = defaults.playGameMessage;
    t.playUnitSound = defaults.playUnitSound;
    t.playSpellSound = defaults.playSpellSound;
    t.playBuildingSound = defaults.playBuildingSound;
    t.playAttackSound = defaults.playAttackSound;
    t.playWaterSplash = defaults.playWaterSplash;
    t.updateObjectSamples = defaults.updateObjectSamples;
    t.sampleStillPlays = defaults.sampleStillPlays;
    t.sampleLevels = defaults.sampleLevels;
    t.sampleEnd = defaults.sampleEnd;
    t.sampleTag = defaults.sampleTag;
    simimports_Set(&t);
}
}  // namespace

namespace {

// What the missions' folder and the network ask of the interface.
int c3_HasToolkit(void) { return rwin_GetRootWindow() != nullptr; }
void c3_PlayMessageBox(const char* text, const char* title) {
    rwin_MessageBox(nullptr, text, title, RWIN_MB_OK, nullptr);
}
void c3_NetMessageBox(const char* text) { rwin_MessageBox(nullptr, text, nullptr, RWIN_MB_OK, nullptr); }
int c3_PostAlert(int kind, float x, float y) { return sysmsg_Post(kind, x, y, 0, 0); }

}  // namespace

void c3_FillImports(void) {
    PlayImports play = *playimports_Get();
    play.setLocalPlayer = c3_SetLocalPlayer;
    play.setPlayerCamera = c3_SetPlayerCamera;
    play.inCinematic = c3_InCinematic;
    play.endMission = c3_EndMission;
    play.clearMessageLines = c3_ClearMessageLines;
    play.setSelection = c3_SetSelection;
    play.refreshHUD = c3_RefreshHUD;
    play.clearAnnouncements = c3_ClearAnnouncements;
    play.postAlert = c3_PostAlert;
    play.addPing = automap_AddPing;
    play.hasToolkit = c3_HasToolkit;
    play.messageBox = c3_PlayMessageBox;
    playimports_Set(&play);
    endpopup_Install();
    NetImports net = *netimports_Get();
    net.sendMessage = rwin_SendMessage;
    net.messageBox = c3_NetMessageBox;
    net.postMessage = console_PostMessage;
    netimports_Set(&net);
}

int c3_Init(void) {
    c3_FillImports();
    c3 = {};
    c3.initialised = 1;
    c3.active = 1;
    c3.keyState = GetAsyncKeyState;
    // Game messages are not played over a running cinematic.
    sound_SetCinematicTest(c3_InCinematic);
    miles_SetFogTest(FogHidesCell);
    FillSimImports();
    return 1;
}
void c3_Shutdown(void) {
    c3 = {};
    movfunc_SetCameraInput(nullptr);
    sound_SetCinematicTest(nullptr);
    miles_SetFogTest(nullptr);
    EmptySimImports();
}
int c3_InitPortraitScene(void) {
    c3.portraitScene = 1;
    return 1;
}
void c3_ShutdownPortraitScene(void) { c3.portraitScene = 0; }
void c3_Update(void) {
    c3.updates++;
    if (c3.initialised) HandCameraInput();
}
void c3_SetKeyStateReader(int16_t (*reader)(int virtualKey)) { c3.keyState = reader ? reader : GetAsyncKeyState; }
void c3_BeginMission(void) {
    c3.missions++;
    c3.inMission = 1;
    c3.lineCount = 0;
    c3.announcementCount = 0;
    c3.localDefeat = 0;
    sysmsg_Reset();
    c3_StartMusic();
    // The fog texture of this mission's map (none without a device or a fog map).
    if (fowtex_Create(d3d_GetData()->device)) c3_SetFogDisplayMode(c3.fogDisplayMode);
}

void c3_EndMission(void) {
    fowtex_Free();
    c3.inMission = 0;
    c3.playerCamera = c3.activeCamera = nullptr;
    c3.inCinematic = 0;
    c3.selected = c3.focus = c3.hover = c3.portrait = c3.targeting = nullptr;
    memset(c3.selection, 0, sizeof c3.selection);
    c3.selectionCount = 0;
    memset(c3.knights, 0, sizeof c3.knights);
    c3.cursorMode = 0;
}

void c3_ResetCursorMode(void) { c3.cursorMode = 0; }
void c3_OnActivateApp(int active) { c3.active = active != 0; }
int c3_HandleKeyDown(uint32_t key, uint32_t flags) {
    (void)flags;
    // A space typed into an edit box or the console is text, not a jump.
    RWin* focus = rwin_GetFocus();
    if (key == VK_SPACE && !console_IsOpen() && !(focus && focus->kind == RWIN_KIND_EDIT)) return JumpToPreviousAlert();
    return 0;
}
int c3_HandleKeyUp(uint32_t key, uint32_t flags) { return 0; }
int c3_HandleSysKeyDown(uint32_t key, uint32_t flags) { return 0; }
int c3_HandleSysChar(uint32_t key, uint32_t flags) { return 0; }
// The main window's answer to the end of a music track: another one.
void c3_StartNextMusicTrack(void) {
    c3_PickMusic();
    c3_StartMusic();
}
int c3_GetUpdateCount(void) { return c3.updates; }
int c3_GetMissionCount(void) { return c3.missions; }

// ---------------------------------------------------------------------------
// Local player and cameras

void c3_SetLocalPlayer(int playerID, int team, int megaFaction) {
    c3.localPlayer = playerID;
    c3.localTeam = team;
    c3.localFaction = megaFaction;
    dcbs_SetLocalTeam(team);
    c3_PickMusic();
}

// ---------------------------------------------------------------------------
// Music: a random track of the local faction's from "audio\music", chosen
// with the C library's generator (never the game's synchronised stream).

namespace {
char musicFile[260];
int musicStarted;
}  // namespace

void c3_PickMusic(void) {
    static const char* const patterns[] = {"*.mp3", "JevraTe*.mp3", "Vossan*.mp3", "Quel*.mp3"};
    int faction = c3.localFaction >= 1 && c3.localFaction <= 3 ? c3.localFaction : 0;
    int found = miles_ScanMusicFolder(patterns[faction]) - 1;
    musicFile[0] = 0;
    // No matching track: no music, the mission goes on.
    if (found > 0) str_SafeCopy(musicFile, miles_GetMusicFile(rand() % found), sizeof musicFile);
    musicStarted = 0;
}

void c3_StartMusic(void) {
    if (musicStarted) return;
    musicStarted = 1;
    if (musicFile[0]) sound_PlayMusic(musicFile);
}

const char* c3_GetMusicFile(void) { return musicFile; }
int c3_GetLocalPlayer(void) { return c3.localPlayer; }
int c3_GetLocalTeam(void) { return c3.localTeam; }
int c3_GetLocalFaction(void) { return c3.localFaction; }

void c3_SetPlayerCamera(DCB* camera) {
    c3.playerCamera = camera;
    if (!c3.activeCamera) c3.activeCamera = camera;
}
DCB* c3_GetPlayerCamera(void) { return c3.playerCamera; }
void c3_SetActiveCamera(DCB* camera) { c3.activeCamera = camera; }
DCB* c3_GetActiveCamera(void) { return c3.activeCamera; }
uint32_t c3_GetCameraYaw(void) { return c3.activeCamera ? c3.activeCamera->facing : 0; }

void c3_BeginCinematic(void) { c3.inCinematic = 1; }
void c3_EndCinematic(void) { c3.inCinematic = 0; }
int c3_InCinematic(void) { return c3.inCinematic; }

// ---------------------------------------------------------------------------
// Object references

void c3_SetSelectedDCB(DCB* object) { c3.selected = object; }
DCB* c3_GetSelectedDCB(void) { return c3.selected; }
void c3_SetFocusDCB(DCB* object) { c3.focus = object; }
DCB* c3_GetFocusDCB(void) { return c3.focus; }

void c3_SetSelection(DCB* const* objects, int count) {
    memset(c3.selection, 0, sizeof c3.selection);
    c3.selectionCount = 0;
    for (int i = 0; objects && i < count && c3.selectionCount < C3_SELECTION; i++)
        if (objects[i]) c3.selection[c3.selectionCount++] = objects[i];
}

int c3_IsSelected(const DCB* object) {
    if (!object) return 0;
    for (int i = 0; i < c3.selectionCount; i++)
        if (c3.selection[i] == object) return 1;
    return 0;
}

int c3_GetSelectionCount(void) { return c3.selectionCount; }
void c3_SetHoverDCB(DCB* object) { c3.hover = object; }
DCB* c3_GetHoverDCB(void) { return c3.hover; }
void c3_SetPortraitDCB(DCB* object) { c3.portrait = object; }
DCB* c3_GetPortraitDCB(void) { return c3.portrait; }
void c3_SetTargetingDCB(DCB* object) { c3.targeting = object; }
DCB* c3_GetTargetingDCB(void) { return c3.targeting; }

static void Deselect(const DCB* object) {
    int n = 0;
    for (int i = 0; i < c3.selectionCount; i++)
        if (c3.selection[i] != object) c3.selection[n++] = c3.selection[i];
    for (int i = n; i < c3.selectionCount; i++) c3.selection[i] = nullptr;
    c3.selectionCount = n;
}

void c3_OnDCBKilled(DCB* object) {
    if (!object) return;
    if (c3.selected == object) c3_SetSelectedDCB(nullptr);
    Deselect(object);
    // Group membership is the player's selection groups, not simulation
    // state, and every machine drops it alike.
    if (object->extra && object->kind != 0 && object->kind != OBJDEF_TYPE_DECORATION) object->extra->groupBits = 0;
    if (c3.targeting == object) {
        c3.targeting = nullptr;
        c3.cursorMode = 0;
    }
    if (c3.focus == object) c3.focus = nullptr;
}

void c3_OnDCBRemoved(DCB* object) {
    if (!object) return;
    c3_OnDCBKilled(object);
    if (c3.hover == object) c3.hover = nullptr;
    if (c3.portrait == object) c3.portrait = nullptr;
    // A knight slot whose object is gone counts as empty.
    for (DCB*& k : c3.knights)
        if (k == object) k = nullptr;
    if (c3.activeCamera == object) c3.activeCamera = c3.playerCamera != object ? c3.playerCamera : nullptr;
    if (c3.playerCamera == object) c3.playerCamera = nullptr;
}

// ---------------------------------------------------------------------------
// Knights

void c3_AddToKnightList(DCB* object) {
    if (!object) return;
    for (DCB* k : c3.knights)
        if (k == object) return;
    for (DCB*& k : c3.knights)
        if (!k) {
            k = object;
            return;
        }
}

void c3_RemoveFromKnightList(DCB* object) {
    if (!object) return;
    for (DCB*& k : c3.knights)
        if (k == object) k = nullptr;
}

DCB* c3_GetKnight(int index) { return index >= 0 && index < C3_KNIGHTS ? c3.knights[index] : nullptr; }

int c3_GetKnightCount(void) {
    int n = 0;
    for (DCB* k : c3.knights) n += k != nullptr;
    return n;
}

// ---------------------------------------------------------------------------
// Build tree

int c3_FindInBuildTree(int defID, int* slot) {
    if (slot) *slot = -1;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        if (!slots) continue;
        for (int s = 0; s < BUILDTREE_SLOTS; s++) {
            const BuildTreeSlot& row = slots[s];
            if (!row.building || row.building->mega_faction != c3.localFaction) continue;
            int index = f * BUILDTREE_SLOTS + s;
            if (row.buildingID == defID) return index;
            int n = row.unitCount < 0 ? 0 : row.unitCount > BUILDTREE_UNITS ? BUILDTREE_UNITS : row.unitCount;
            for (int u = 0; u < n; u++)
                if (row.unitList[u].id == defID) {
                    if (slot) *slot = u;
                    return index;
                }
        }
    }
    return 0;
}

void c3_ClearBuildTreeCounters(void) {
    memset(c3.buildCounters, 0, sizeof c3.buildCounters);
    c3.buildCountRuns++;
}

void c3_CountBuildTreeEntry(int row, int slot) {
    int column = SlotColumn(slot);
    if (row <= 0 || row >= C3_BUILD_ROWS || column < 0) return;
    c3.buildCounters[row][column]++;
}

int c3_GetBuildTreeCounter(int row, int slot) {
    int column = SlotColumn(slot);
    if (row <= 0 || row >= C3_BUILD_ROWS || column < 0) return 0;
    return c3.buildCounters[row][column];
}

int c3_GetBuildTreeCountRuns(void) { return c3.buildCountRuns; }

// ---------------------------------------------------------------------------
// Message lines and announcements

void c3_AddMessageLine(const char* text, int type, int value) {
    memmove(&c3.lines[1], &c3.lines[0], sizeof c3.lines[0] * (C3_MESSAGE_LINES - 1));
    str_SafeCopy(c3.lines[0].text, text ? text : "", C3_MESSAGE_TEXT);
    c3.lines[0].type = type;
    c3.lines[0].value = value;
    if (c3.lineCount < C3_MESSAGE_LINES) c3.lineCount++;
}

void c3_ClearMessageLines(void) {
    memset(c3.lines, 0, sizeof c3.lines);
    c3.lineCount = 0;
}

int c3_GetMessageLineCount(void) { return c3.lineCount; }
const C3MessageLine* c3_GetMessageLine(int index) {
    return index >= 0 && index < c3.lineCount ? &c3.lines[index] : nullptr;
}

static void Announce(int kind, const DCB* unit) {
    if (!unit) return;
    memmove(&c3.announcements[1], &c3.announcements[0], sizeof c3.announcements[0] * (C3_ANNOUNCEMENTS - 1));
    C3Announcement& a = c3.announcements[0];
    a.kind = kind;
    a.objectID = unit->id;
    a.level = dcb_GetRankLevel(unit);
    a.rank = unit->extra && unit->kind != OBJDEF_TYPE_DECORATION ? unit->extra->rank : 0;
    c3.announcementCount++;
}

void c3_ShowLevelUp(const DCB* unit) { Announce(C3_ANNOUNCE_LEVEL_UP, unit); }
void c3_ShowRankUp(const DCB* unit) { Announce(C3_ANNOUNCE_RANK_UP, unit); }
int c3_GetAnnouncementCount(void) { return c3.announcementCount; }
const C3Announcement* c3_GetAnnouncement(int index) {
    int kept = c3.announcementCount < C3_ANNOUNCEMENTS ? c3.announcementCount : C3_ANNOUNCEMENTS;
    return index >= 0 && index < kept ? &c3.announcements[index] : nullptr;
}
void c3_ClearAnnouncements(void) { c3.announcementCount = 0; }

// ---------------------------------------------------------------------------
// Refreshes, fog display, defeat

void c3_RefreshHUD(void) { c3.wholeHudRefreshes++; }
void c3_RefreshHUDWindow(int window) {
    if (window >= 0 && window < C3_HUD_WINDOWS) c3.hudRefreshes[window]++;
}
int c3_GetHUDRefreshCount(int window) {
    if (window == -1) return c3.wholeHudRefreshes;
    return window >= 0 && window < C3_HUD_WINDOWS ? c3.hudRefreshes[window] : 0;
}
void c3_RefreshPlayerList(void) { c3.playerListRefreshes++; }
int c3_GetPlayerListRefreshCount(void) { return c3.playerListRefreshes; }
void c3_RefreshAfterUpgrade(void) { c3.upgradeRefreshes++; }
int c3_GetUpgradeRefreshCount(void) { return c3.upgradeRefreshes; }

// Mode 1 turns the fog display off: the texture shows nothing fogged until
// the display is on again, and the game frames leave it alone meanwhile.
void c3_SetFogDisplayMode(int mode) {
    c3.fogDisplayMode = mode;
    if (mode == C3_FOG_HIDDEN)
        fowtex_Clear();
    else
        fowtex_Update();
}
void c3_UpdateFogTexture(void) {
    if (c3.fogDisplayMode != C3_FOG_HIDDEN) fowtex_Update();
}
int c3_GetFogDisplayMode(void) { return c3.fogDisplayMode; }
void c3_RecordLocalDefeat(void) { c3.localDefeat = 1; }
int c3_IsLocalDefeated(void) { return c3.localDefeat; }
