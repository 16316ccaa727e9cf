// The interface controller, least form (see c3.h): the state that the game
// objects, rules and missions read and set, kept for real; the windows,
// panels, input and drawing come with the interface itself.
#include "game/ui/c3.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/net/imports.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/scriptbin.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/fow.h"
#include "game/sim/imports.h"
#include "game/sim/movobject.h"
#include "game/sim/teammgr.h"
#include "game/ui/automap.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3main.h"
#include "game/ui/c3menu.h"
#include "game/ui/c3script.h"
#include "game/ui/c3show.h"
#include "game/ui/c3windows.h"
#include "game/ui/console.h"
#include "game/ui/endpopup.h"
#include "game/ui/fowtex.h"
#include "game/ui/groupmgr.h"
#include "game/ui/imports.h"
#include "game/ui/objsound.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinutil.h"
#include "game/ui/sysmsg.h"
#include "game/view/dcbdraw.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/upgrade.h"
#include "shared/render/primitive.h"
#include "shared/sound/miles.h"
#include "shared/sound/sound.h"

namespace {
constexpr uint32_t kBarColour = 0xFF000000u;

struct C3Data {
    int initialised;
    int portraitScene;
    int updates;
    int missions;
    int cursorMode;
    int appActive;  // the program's window is the active one
    int localPlayer;
    int localTeam;
    int localFaction;
    int hudMode;
    int viewReady;
    int highlightedGroup;
    C3InterfaceState state;
    DCB* kest;
    DCB* panelFocus;
    int heroPanelDirty;
    int mapInputBlocked;
    DCB* selected;
    DCB* focus;
    DCB* selection[C3_SELECTION];
    int selectionCount;
    DCB* hovered[C3_HOVERED];  // what the pointer is over (the drag box: every own unit in it)
    int hoveredCount;
    DCB* portrait;
    DCB* targeting;
    DCB* knights[C3_KNIGHTS];
    int32_t buildCounters[C3_BUILD_ROWS][C3_BUILD_SLOTS];
    C3BuildRow buildTree[C3_TREE_ROWS];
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
    int (*pointer)(int* x, int* y, int* width, int* height);
};
C3Data c3;

int KeyHeld(int virtualKey) { return (c3.keyState(virtualKey) & 0x8000) != 0; }

// The pointer in the toolkit's client coordinates, and the root window's size.
int ReadPointer(int* x, int* y, int* width, int* height) {
    RWin* root = rwin_GetRootWindow();
    if (!root) return 0;
    rwin_GetCursorPos(x, y);
    *width = root->width;
    *height = root->height;
    return 1;
}

// The camera's keys as held now. Camera input is this machine's alone: it
// moves the player's view and never reaches the simulation's state. The
// pointer's edge scrolling waits for the interface's pointer modes.
void HandCameraInput(void) {
    CameraInput in = {};
    DCB* camera = c3_GetPlayerCamera();
    in.accepts = c3.appActive && camera && !rwin_GetCapture();
    // The camera's zoom is a parameter along track 0.
    in.track = c3_GetZoomTrack();
    // While an edit box has the keys, its arrows and Delete edit its line
    // and leave the camera alone.
    RWin* focus = rwin_GetFocus();
    bool typing = focus && focus->kind == RWIN_KIND_EDIT;
    if (in.accepts && !typing) {
        in.up = KeyHeld(VK_UP);
        in.down = KeyHeld(VK_DOWN);
        in.left = KeyHeld(VK_LEFT);
        in.right = KeyHeld(VK_RIGHT);
        in.slow = KeyHeld(VK_SHIFT);
        in.zoomIn = KeyHeld(VK_INSERT);
        in.zoomOut = KeyHeld(VK_DELETE);
    }
    if (in.accepts) {
        in.scrollSpeed = (float)playerprofile_GetCurrent()->cameraSpeed;
        // Edge scrolling: only in the plain cursor mode, with map input allowed.
        int x = 0, y = 0, w = 0, h = 0;
        if (c3.cursorMode == 0 && !c3.mapInputBlocked && c3.pointer && c3.pointer(&x, &y, &w, &h) && x >= 0 && y >= 0 &&
            x < w && y < h) {
            in.pointerScrolls = 1;
            in.pointerX = x;
            in.pointerY = y;
            in.screenWidth = w;
            in.screenHeight = h;
        }
    }
    movfunc_SetCameraInput(&in);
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
    // A player who keeps the selection to himself: scripts do not change it.
    if (playerprofile_GetCurrent()->optionsA & PLAYERPROFILE_QUIET_DIALOGUE) return;
    groupmgr_ClearSelection();
    groupmgr_AddToSelection(object);
}
// The view places a visual the simulation has just set up.
void VisualChanged(DCB* object) {
    const ObjView* v = dcbs_GetView(object);
    if (v && v->visualUpdate) v->visualUpdate(object);
}

void ShowPlatGain(const DCB* object, int amount) { c3_ShowPlatGain(object, amount); }

}  // namespace

// The simulation's cinematic answer is not the interface's: it follows the
// scripts' own cinematic (game/play's entries), the same on every machine.
void c3_SimEntries(SimImports* imports) {
    SimImports& t = *imports;
    t.postAlert = PostAlert;
    t.addPing = automap_AddPing;
    t.addMessageLine = c3_AddMessageLine;
    t.showLevelUp = c3_OnLevelUp;
    t.showRankUp = c3_ShowRankUp;
    t.showPlatGain = ShowPlatGain;
    t.refreshHUD = c3_RefreshHUD;
    t.refreshHUDWindow = c3_RefreshHUDWindow;
    t.refreshCommandPanel = c3main_RefreshCommandPanel;
    t.refreshPlayerList = c3_RefreshPlayerList;
    t.refreshAfterUpgrade = c3_RefreshAfterUpgrade;
    t.objectKilled = ObjectKilled;
    t.objectRemoved = ObjectRemoved;
    t.objectChangesTeam = groupmgr_RemoveFromAllGroups;
    t.selectObject = SelectObject;
    t.knightAdded = c3_AddKnight;
    t.knightRemoved = [](DCB* object) { c3_RemoveKnight(object); };
    t.clearBuildTreeCounters = c3_ResetBuildTreeCounters;
    t.countBuildTreeEntry = c3_CountBuildTreeEntry;
    t.localDefeat = LocalDefeat;
    t.visualChanged = VisualChanged;
    t.findInBuildTree = c3_FindInFactionBuildTree;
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
}

namespace {

// What the missions' folder and the network ask of the interface.
int c3_HasToolkit(void) { return rwin_GetRootWindow() != nullptr; }
void c3_PlayMessageBox(const char* text, const char* title) {
    rwin_MessageBox(nullptr, text, title, RWIN_MB_OK, nullptr);
}
void c3_NetMessageBox(const char* text) { rwin_MessageBox(nullptr, text, nullptr, RWIN_MB_OK, nullptr); }
int c3_PostAlert(int kind, float x, float y) { return sysmsg_Post(kind, x, y, 0, 0); }

}  // namespace

void c3_PlayEntries(PlayImports* imports) {
    PlayImports& play = *imports;
    play.setLocalPlayer = c3_SetLocalPlayer;
    play.setPlayerCamera = c3_StartMissionCamera;
    play.inCinematic = c3_InCinematic;
    play.endMission = c3_EndMission;
    play.clearMessageLines = c3_ClearMessageLines;
    play.setFogDisplayMode = c3_SetFogDisplayMode;
    play.restoreQuestLog = c3_RestoreQuestLog;
    play.getQuestLog = c3_GetQuestLog;
    play.setSelection = c3_SetSelection;
    play.refreshHUD = c3_RefreshHUD;
    play.clearAnnouncements = c3_ClearAnnouncements;
    play.postAlert = c3_PostAlert;
    play.addPing = automap_AddPing;
    play.hasToolkit = c3_HasToolkit;
    play.messageBox = c3_PlayMessageBox;
    play.scriptUi = c3_OnScriptUiCall;
    play.scriptInterfaceState = c3_ScriptInterfaceState;
    play.setGhostColour = c3_SetGhostColour;
}

void c3_NetEntries(NetImports* imports) {
    imports->sendMessage = rwin_SendMessage;
    imports->messageBox = c3_NetMessageBox;
    imports->postMessage = console_PostMessage;
}

int c3_Init(void) {
    endpopup_Install();
    c3 = {};
    // Everything but the free-camera flag starts afresh.
    int freeCamera = c3_GetFreeCamera();
    c3_ResetCameraState();
    c3_SetFreeCameraFlag(freeCamera);
    c3_ClearShownAnnouncements();
    c3_ForgetRallyFlag();
    c3.initialised = 1;
    c3.appActive = 1;
    c3.keyState = GetAsyncKeyState;
    c3.pointer = ReadPointer;
    c3.highlightedGroup = C3_NO_GROUP;
    // The interface's windows, laid out for this screen without overwriting
    // a layout the player saved.
    if (c3_CreateHUDWindows()) c3_ApplyDefaultHUDLayout(0);
    c3_LoadBuildCursorMaterial();
    c3_ReloadCameraTracks();
    c3_CopyBuildTree();
    // Game messages are not played over a running cinematic.
    sound_SetCinematicTest(c3_InCinematic);
    miles_SetFogTest(FogHidesCell);
    return 1;
}
void c3_Shutdown(void) {
    c3_ReleaseBuildCursorMaterial();
    automap_Shutdown();
    c3 = {};
    c3_ForgetHUDWindows();
    c3_FreeCameraTracks();
    movfunc_SetCameraInput(nullptr);
    sound_SetCinematicTest(nullptr);
    miles_SetFogTest(nullptr);
}
int c3_CreatePortraitScene(void) {
    c3.portraitScene = 1;
    return 1;
}
void c3_ReleasePortraitScene(void) { c3.portraitScene = 0; }

// One 10 ms tick.
void c3_Update(void) {
    c3.updates++;
    if (!c3.initialised) return;
    HandCameraInput();
    c3_TickGroupKey();
    c3_UpdateWaitWindow(c3.localTeam);
    if (!c3.inMission) return;
    c3_UpdateHUD();
    // A mission that opened with a cinematic (or in a network game) shows
    // the view once its first game frames have run.
    if (!c3.viewReady && dcbs_GetGameFrame() > 2) {
        if (!c3_InCinematic()) c3_SetHUDMode(1);
        c3.viewReady = 1;
    }
    if (c3.heroPanelDirty) {
        c3_RescanHeroPanel();
        c3.heroPanelDirty = 0;
    }
    automap_AgePings();
    if (c3.updates % 10 == 0) c3_RefreshHovered();
    // What is heard is placed about the camera the view looks through: a
    // positional sound beyond hearing of it is not started.
    float listener[3];
    c3_GetActiveCameraPosition(listener);
    const DCB* camera = c3_GetActiveCamera();
    sound_SetListener(listener[0], listener[1], listener[2], camera ? camera->facing : 0);
    if (c3.updates % 100 == 0) c3_RefreshBuildAvailability();
    if (c3.cursorMode == 1) {
        // Free look: the pointer's offset from the centre turns the camera.
        int x = 0, y = 0, w = 0, h = 0;
        if (c3.pointer && c3.pointer(&x, &y, &w, &h)) c3_FreeLookTurn(x, y, w / 2, h / 2);
    }
    if (c3_InCinematic()) c3_AgeSubtitles();
    c3_UpdateAnnouncements(uiimports_Get()->isPaused(), c3_InCinematic());
    c3_AgeLetterbox();
    c3_TraceCameraTick();
}
void c3_SetKeyStateReader(int16_t (*reader)(int virtualKey)) { c3.keyState = reader ? reader : GetAsyncKeyState; }
void c3_SetPointerReader(int (*reader)(int* x, int* y, int* width, int* height)) {
    c3.pointer = reader ? reader : ReadPointer;
}
void c3_SetMapInputBlocked(int blocked) { c3.mapInputBlocked = blocked != 0; }

// Whether the mission's first script starts a cinematic (a camera action of
// form 1): the view then waits for the cinematic's first frames.
static int FirstScriptStartsCinematic(void) {
    const ScriptData* d = scriptbin_GetData();
    if (!d || d->scriptCount <= 0 || !d->scripts) return 0;
    const ScriptRecord& first = d->scripts[0];
    for (int i = 0; first.actions && i < first.actionCount; i++)
        if (first.actions[i].kind == 11 && first.actions[i].form == 1) return 1;
    return 0;
}

void c3_BeginMission(void) {
    c3.missions++;
    c3.inMission = 1;
    c3.viewReady = 0;
    if (RWin* root = c3_GetRootWindow()) rwin_ShowWindow(root, RWIN_SHOW);
    c3_KeepHUDLayoutInMission(mission_IsTutorial() || mission_IsCredits());
    c3_SetHUDMode(1);
    c3_SetHUDMode(2);
    if (!uiimports_Get()->sessionActive() && !FirstScriptStartsCinematic()) {
        c3_SetHUDMode(1);
        c3.viewReady = 1;
    }
    c3_ResetInterfaceState();
    c3main_RefreshCommandPanel();
    c3.lineCount = 0;
    c3.announcementCount = 0;
    c3_ClearShownAnnouncements();
    c3.localDefeat = 0;
    c3_TrackDCB(nullptr);
    sysmsg_Reset();
    c3_StartMusic();
    c3.heroPanelDirty = 1;
    // The terrain's fog texture shows this mission's fog from the start (it
    // has none without a device).
    c3_SetFogDisplayMode(c3.fogDisplayMode);
}

void c3_EndMission(void) {
    // A mission left from the escape menu (a game loaded over it) takes the
    // menu with it: the next mission starts unpaused with nothing over it.
    if (c3_GetEscapeMenu()) c3_ToggleEscapeMenu();
    c3_SetHUDMode(0);
    c3_EndCinematic();
    c3_ShowWaitWindow(0);
    c3_SetHUDMode(0);
    c3_KeepHUDLayoutInMission(0);
    if (RWin* root = c3_GetRootWindow()) rwin_ShowWindow(root, RWIN_HIDE);
    automap_FreeIcons();
    c3.inMission = 0;
    c3.viewReady = 0;
    c3_ForgetCameras();
    c3.selected = c3.focus = c3.portrait = c3.targeting = nullptr;
    c3.hoveredCount = 0;
    memset(c3.selection, 0, sizeof c3.selection);
    c3.selectionCount = 0;
    c3_ClearHeroPanel();
    c3.panelFocus = nullptr;
    c3_ResetInterfaceState();
    c3_SetCursorMode(0);
    // The local pool is reset with the mission: the flag is only forgotten.
    c3_ForgetRallyFlag();
}

void c3_ResetCursorMode(void) { c3_SetCursorMode(0); }
// The draw side shows the towers' ranges while a building is placed.
void c3_SetCursorMode(int mode) {
    c3.cursorMode = mode;
    dcbdraw_SetCursorMode(mode);
}
int c3_GetCursorMode(void) { return c3.cursorMode; }
int c3_GetHUDMode(void) { return c3.hudMode; }
int c3_ExchangeHUDModeWord(int mode) {
    int old = c3.hudMode;
    c3.hudMode = mode;
    return old;
}
void c3_SetHUDMode(int mode) {
    if (mode == c3.hudMode) return;
    int old = c3.hudMode;
    c3.hudMode = mode;
    c3_ApplyHUDMode(old, mode);
}
int c3_IsViewReady(void) { return c3.viewReady; }
int c3_IsMissionActive(void) { return c3.inMission; }
void c3_SetHighlightedGroup(int group) { c3.highlightedGroup = group; }
int c3_GetHighlightedGroup(void) { return c3.highlightedGroup; }
void c3_OnActivateApp(int active) { c3.appActive = active != 0; }
// The mission's keys are the view input's (c3input.cpp).
// The main window's answer to the end of a music track: another one, in a
// mission only (the front end plays its own music).
void c3_StartNextMusicTrack(void) {
    if (!c3.inMission) return;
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
void c3_SetHoverDCB(DCB* object) { c3_SetHoveredList(&object, object ? 1 : 0); }
DCB* c3_GetHoverDCB(void) { return c3.hoveredCount > 0 ? c3.hovered[0] : nullptr; }
void c3_SetHoveredList(DCB* const* objects, int count) {
    c3.hoveredCount = 0;
    for (int i = 0; objects && i < count && c3.hoveredCount < C3_HOVERED; i++)
        if (objects[i]) c3.hovered[c3.hoveredCount++] = objects[i];
}
int c3_GetHoveredCount(void) { return c3.hoveredCount; }
DCB* c3_GetHovered(int index) { return index >= 0 && index < c3.hoveredCount ? c3.hovered[index] : nullptr; }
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
        if (c3.cursorMode == C3_CURSOR_TARGETING) c3_SetCursorMode(0);
    }
    if (c3.focus == object) c3.focus = nullptr;
    if (c3_GetTrackedDCB() == object) c3_TrackDCB(nullptr);
}

void c3_OnDCBRemoved(DCB* object) {
    if (!object) return;
    c3_OnDCBKilled(object);
    int kept = 0;
    for (int i = 0; i < c3.hoveredCount; i++)
        if (c3.hovered[i] != object) c3.hovered[kept++] = c3.hovered[i];
    c3.hoveredCount = kept;
    if (c3.portrait == object) c3.portrait = nullptr;
    // A knight slot whose object is gone counts as empty.
    for (DCB*& k : c3.knights)
        if (k == object) {
            k = nullptr;
            c3.heroPanelDirty = 1;
        }
    if (c3.kest == object) {
        c3.kest = nullptr;
        c3.heroPanelDirty = 1;
    }
    if (c3.panelFocus == object) c3.panelFocus = nullptr;
    if (c3.state.mainDCB == object) c3.state.mainDCB = nullptr;
    c3_OnCameraObjectGone(object);
}

// ---------------------------------------------------------------------------
// Knights

void c3_ClearHeroPanel(void) {
    c3.kest = nullptr;
    memset(c3.knights, 0, sizeof c3.knights);
}

void c3_SetKestDCB(DCB* object) { c3.kest = object; }

void c3_SetKnightSlot(DCB* object, int slot) {
    if (slot >= 0 && slot < C3_KNIGHTS) c3.knights[slot] = object;
}

void c3_AddKnight(DCB* object) {
    if (!object) return;
    for (DCB* k : c3.knights)
        if (k == object) return;
    // A slot whose record was freed is as good as an empty one.
    for (DCB*& k : c3.knights)
        if (!k || k->kind == 0) {
            k = object;
            return;
        }
}

int c3_RemoveKnight(DCB* object) {
    if (!object) return 0;
    int found = 0;
    for (DCB*& k : c3.knights)
        if (k == object) {
            k = nullptr;
            found = 1;
        }
    return found;
}

int c3_CanKnightMore(void) {
    int held = 0;
    for (DCB* k : c3.knights) {
        if (!k || k->kind == 0) continue;
        if (k->flags & DCBF_DYING) return 1;
        held++;
    }
    return held < C3_KNIGHTS;
}

DCB* c3_GetKnight(int index) { return index >= 0 && index < C3_KNIGHTS ? c3.knights[index] : nullptr; }

int c3_GetKnightCount(void) {
    int n = 0;
    for (DCB* k : c3.knights) n += k != nullptr;
    return n;
}

// ---------------------------------------------------------------------------
// Build tree

int c3_FindInBuildTree(int defID, int* slot) { return c3_FindInFactionBuildTree(defID, c3.localFaction, slot); }

int c3_FindInFactionBuildTree(int defID, int megaFaction, int* slot) {
    if (slot) *slot = -1;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        if (!slots) continue;
        for (int s = 0; s < BUILDTREE_SLOTS; s++) {
            const BuildTreeSlot& row = slots[s];
            if (!row.building || row.building->mega_faction != megaFaction) continue;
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

void c3_ResetBuildTreeCounters(void) {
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

void c3_CopyBuildTree(void) {
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        for (int s = 0; s < BUILDTREE_SLOTS; s++) {
            C3BuildRow& row = c3.buildTree[f * BUILDTREE_SLOTS + s];
            row = C3BuildRow{};
            row.slot = slots ? &slots[s] : nullptr;
            row.available = 1;
            for (int32_t& e : row.unitEnabled) e = 1;
            for (auto& column : row.upgradeEnabled)
                for (int32_t& e : column) e = 1;
        }
    }
}

C3BuildRow* c3_GetBuildRow(int index) { return index >= 0 && index < C3_TREE_ROWS ? &c3.buildTree[index] : nullptr; }

static int CanLocalTeamBuild(const ObjDef* def) {
    return def && dcb_CanTeamBuildUnit(c3.localTeam, def, dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING));
}

void c3_RefreshBuildRow(C3BuildRow* row) {
    if (!row || !row->slot) return;
    const BuildTreeSlot& s = *row->slot;
    int units = s.unitCount < 0 ? 0 : s.unitCount > BUILDTREE_UNITS ? BUILDTREE_UNITS : s.unitCount;
    for (int u = 0; u < units; u++)
        if (row->unitEnabled[u]) row->unitBuildable[u] = CanLocalTeamBuild(s.unitList[u].def);
    int columns = s.columnCount < 0 ? 0 : s.columnCount > BUILDTREE_COLUMNS ? BUILDTREE_COLUMNS : s.columnCount;
    for (int c = 0; c < columns; c++) {
        int depth = s.columnDepth[c] < 0                  ? 0
                    : s.columnDepth[c] > BUILDTREE_LEVELS ? BUILDTREE_LEVELS
                                                          : s.columnDepth[c];
        for (int l = 0; l < depth; l++)
            if (row->upgradeEnabled[c][l])
                row->upgradeAvailable[c][l] = c3_AreUpgradeDepsMet(s.upgradeColumns[c][l].upgrade);
    }
}

void c3_RefreshBuildAvailability(void) {
    for (C3BuildRow& row : c3.buildTree)
        if (row.slot && row.slot->building && row.slot->building->mega_faction == c3.localFaction)
            row.available = CanLocalTeamBuild(row.slot->building);
}

// Whether the local team holds a live, finished building of the definition.
static int LocalTeamHasFinished(int defID) {
    DCB* start = dcbs_GetPartitionStart(OBJDEF_TYPE_BUILDING);
    int n = dcbs_GetPartitionSize(OBJDEF_TYPE_BUILDING);
    for (int i = 0; start && i < n; i++) {
        const DCB* b = &start[i];
        if (b->kind == 0 || b->id == DCBS_ID_GHOST || !dcbs_HasState(b) || !b->def || b->def->id != defID) continue;
        if (b->extra->team == c3.localTeam && !(b->flags & (DCBF_CONSTRUCTING | DCBF_DYING))) return 1;
    }
    return 0;
}

int c3_AreUpgradeDepsMet(const Upgrade* upgrade) {
    if (!upgrade) return 0;
    for (const UpgradeDependency& dep : upgrade->dependencies) {
        if (dep.buildingID != 0 && dep.buildingID != OBJDEF_ID_NONE && !LocalTeamHasFinished(dep.buildingID)) return 0;
        if (dep.upgradeID != 0 && dep.upgradeID != UPGRADE_ID_NONE &&
            !teammgr_TeamHasUpgrade(c3.localTeam, dep.upgradeID))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Message lines and announcements

void c3_AddMessageLine(const char* text, int type, int value) {
    memmove(&c3.lines[1], &c3.lines[0], sizeof c3.lines[0] * (C3_MESSAGE_LINES - 1));
    str_SafeCopy(c3.lines[0].text, text ? text : "", C3_MESSAGE_TEXT);
    c3.lines[0].type = type;
    c3.lines[0].value = value;
    if (c3.lineCount < C3_MESSAGE_LINES) c3.lineCount++;
    c3_OnMessageLineAdded(c3.lines[0].text, type, value);
}

void c3_ClearMessageLines(void) {
    memset(c3.lines, 0, sizeof c3.lines);
    c3.lineCount = 0;
    c3_RefillChatWindow();
}

int c3_GetMessageLineCount(void) { return c3.lineCount; }
const C3MessageLine* c3_GetMessageLine(int index) {
    return index >= 0 && index < c3.lineCount ? &c3.lines[index] : nullptr;
}

// A text of the text table with its "%s" and "%d" filled in that order; the
// table is data, so it is never handed to printf as a format.
static void FormatNameAndNumber(char* out, size_t size, const char* format, const char* name, int number) {
    size_t n = 0;
    int usedName = 0, usedNumber = 0;
    for (const char* p = format; *p && n + 1 < size; p++) {
        char piece[32];
        const char* insert = nullptr;
        if (p[0] == '%' && p[1] == 's' && !usedName) {
            insert = name;
            usedName = 1;
        } else if (p[0] == '%' && p[1] == 'd' && !usedNumber) {
            snprintf(piece, sizeof piece, "%d", number);
            insert = piece;
            usedNumber = 1;
        }
        if (!insert) {
            out[n++] = *p;
            continue;
        }
        for (; *insert && n + 1 < size; insert++) out[n++] = *insert;
        p++;
    }
    out[n] = 0;
}

static int HasOwnState(const DCB* d) { return d->extra && d->kind != 0 && d->kind != OBJDEF_TYPE_DECORATION; }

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
// A unit of this machine's team gained a level: the announcement, the burst
// on the unit and its floating level text.
void c3_OnLevelUp(const DCB* unit) {
    c3_ShowLevelUp(unit);
    c3_SpawnLevelUpEffect(unit);
}
// The rank a unit reached, as an announcement of its own type (a newer
// rank replaces an older one still shown).
void c3_ShowRankUp(const DCB* unit) {
    Announce(C3_ANNOUNCE_RANK_UP, unit);
    if (!unit || !HasOwnState(unit)) return;
    char text[C3_ANNOUNCEMENT_TEXT];
    const char* name = unit->extra->name[0] ? unit->extra->name : unit->def ? unit->def->name : "";
    FormatNameAndNumber(text, sizeof text, text_GetTextOr(C3_TEXT_RANK_UP, "%s has reached rank %d"), name,
                        (int)unit->extra->rank);
    c3_ShowAnnouncement(text, 0, 2);
}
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
// Mode 2 first lifts the fog from the whole map, then draws it as mode 0.
void c3_SetFogDisplayMode(int mode) {
    if (mode == C3_FOG_RESET) {
        fow_UpdateAll(0);
        mode = 0;
    }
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

// ---------------------------------------------------------------------------
// The interface state: what the command panel shows

namespace {
const char* const kStateNames[] = {"Null", "Single Unit", "Multi-unit", "Building", "Build Tree"};
const char* const kDisplayNames[] = {"Null", "MyTeam", "Friendly", "Not Friendly", "Not Friendly Reveal"};
int HasExtra(const DCB* d) { return d && d->extra && d->kind != 0 && d->kind != OBJDEF_TYPE_DECORATION; }
}  // namespace

const char* c3_GetInterfaceStateName(int state) {
    return state >= 0 && state < (int)(sizeof kStateNames / sizeof *kStateNames) ? kStateNames[state] : "Unknown";
}
const char* c3_GetDisplayStateName(int state) {
    return state >= 0 && state < (int)(sizeof kDisplayNames / sizeof *kDisplayNames) ? kDisplayNames[state] : "Unknown";
}
const C3InterfaceState* c3_GetInterfaceState(void) { return &c3.state; }
void c3_RequestInterfaceState(int state) { c3.state.newState = state; }

void c3_ResetInterfaceState(void) {
    c3.state.state = C3_STATE_NULL;
    c3.state.mainDCB = nullptr;
    c3.state.displayState = 0;
}

void c3_ClearInterfaceState(void) {
    c3_ResetInterfaceState();
    c3.selected = nullptr;
}

int c3_ComputeInterfaceState(void) {
    int count = groupmgr_GetSelectionCount();
    int computed;
    if (count == 1) {
        const DCB* d = groupmgr_GetSelectedMember(0);
        computed = d && d->kind == OBJDEF_TYPE_OBJECT ? C3_STATE_SINGLE_UNIT : C3_STATE_BUILDING;
    } else if (count >= 2) {
        computed = C3_STATE_MULTI_UNIT;
    } else {
        computed = C3_STATE_NULL;
        if (c3.state.newState == C3_STATE_BUILD_TREE || c3.state.state == C3_STATE_BUILD_TREE) {
            computed = C3_STATE_BUILD_TREE;
            if (c3.state.mainDCB == c3.selected) return C3_STATE_BUILD_TREE;
        }
    }
    const DCB* selected = c3.selected;
    if (!HasExtra(selected)) return C3_STATE_NULL;
    if (selected == groupmgr_GetSelectionFocus()) return computed;
    if (selected->extra->team != c3.localTeam) return C3_STATE_SINGLE_UNIT;
    return computed;
}

void c3_UpdateInterfaceState(void) {
    int state = c3_ComputeInterfaceState();
    if (state == c3.state.state && c3.state.mainDCB == c3.selected) return;
    c3.state.state = state;
    c3.state.mainDCB = c3.selected;
    c3.state.newState = C3_STATE_NULL;
    const DCB* main = c3.state.mainDCB;
    if (HasExtra(main) && main->fade != 0.0f) {
        int team = main->extra->team;
        if (team == c3.localTeam)
            c3.state.displayState = 1;
        else
            c3.state.displayState = teammgr_GetRelation(c3.localTeam, team) <= ATTITUDE_NEUTRAL ? 3 : 2;
    } else {
        c3.state.displayState = 0;
        if (!main && state != C3_STATE_NULL && state != C3_STATE_BUILD_TREE) c3.state.state = C3_STATE_NULL;
    }
    c3main_RefreshCommandPanel();
    for (int w = 1; w < C3_HUD_WINDOWS; w++) c3_RefreshHUDWindow(w);
}

// ---------------------------------------------------------------------------
// The hero panel: the local Kest and two Knights

void c3_RescanHeroPanel(void) {
    c3_ClearHeroPanel();
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    const MissionSetup* setup = missionsetup_Get();
    int story = setup && (setup->missiontype == 1 || setup->missiontype == 2);
    int chosen = setup ? setup->assignedHero : 0;
    DCB* fallback = nullptr;
    int knights = 0;
    for (int i = 0; units && i < DCBS_OBJECTS; i++) {
        DCB* d = &units[i];
        if (!HasExtra(d) || !d->def || d->extra->team != c3.localTeam) continue;
        if (d->def->unit_type == C3_UNIT_TYPE_KNIGHT) {
            c3.knights[knights < C3_KNIGHTS ? knights : C3_KNIGHTS - 1] = d;
            knights++;
        } else if (d->def->unit_type == C3_UNIT_TYPE_KEST) {
            if (c3.kest) continue;
            if (!story || d->def->id == chosen)
                c3.kest = d;
            else if (!fallback)
                fallback = d;
        }
    }
    if (!c3.kest) c3.kest = fallback;
    if (!c3.panelFocus) c3.panelFocus = c3.kest ? c3.kest : c3.knights[0];
}

DCB* c3_GetKestDCB(void) { return c3.kest; }
DCB* c3_GetPanelFocus(void) { return c3.panelFocus; }
void c3_SetPanelFocus(DCB* object) { c3.panelFocus = object; }

// ---------------------------------------------------------------------------
// Fog display

void c3_ToggleFogDisplay(void) { c3_SetFogDisplayMode(c3.fogDisplayMode == C3_FOG_HIDDEN ? 0 : C3_FOG_HIDDEN); }
int c3_IsFogDrawn(void) { return c3.fogDisplayMode != C3_FOG_HIDDEN; }

// ---------------------------------------------------------------------------
// Camera input that is not a held key

void c3_HandleMouseWheel(int delta) {
    // With the free camera the wheel is left to free look.
    if (c3_GetFreeCamera()) return;
    c3_AdjustCameraZoom(c3_GetPlayerCamera(), delta);
}

int c3_MiniMapPress(float px, float py) {
    if (!automap_IsInsideMap(px, py) || !c3_GetPlayerCamera()) return 0;
    const AutomapView* v = automap_GetView();
    float x, y;
    if (!automap_MapToWorld(px - v->x0, py - v->y0, &x, &y)) return 0;
    c3_CenterCameraOn(nullptr, x, y);
    return 1;
}

// The mission start's camera: the player's, at the zoom of track 0's second point.
void c3_StartMissionCamera(DCB* camera) {
    c3_SetPlayerCamera(camera);
    if (!camera) return;
    // It circles its look-at point on track 0 (the free camera is left to
    // free look); without it the camera keeps the level pose it was made with.
    movfunc_SetCameraMode(camera, c3_GetFreeCamera() ? 0 : 1);
    // It looks at the place it was made at: the local team's start.
    movfunc_SetCameraTarget(camera, nullptr, (float)camera->x / 65536.0f, (float)camera->y / 65536.0f, 0.0f);
    movfunc_SetCameraZoom(camera, c3_InitialCameraZoom(), 0, 0.0f);
}

// ---------------------------------------------------------------------------
// The mission view's frame

int c3_BeginViewFrame(Camera* camera, float viewHeight, C3ViewFrame* out) {
    if (out) *out = {};
    if (!c3.viewReady) return 0;
    c3_UpdateInterfaceState();
    if (!c3_FillRenderCamera(camera)) return 0;
    if (!out) return 1;
    out->tint = c3_GetScreenTint();
    out->barHeight = c3_LetterboxBarHeight(viewHeight);
    // The subtitle shows once the bars have closed.
    int duration = 0, elapsed = 0, state = 0;
    c3_GetLetterbox(&duration, &elapsed, &state);
    const C3Subtitle* s = c3_GetSubtitle(0);
    if (c3_InCinematic() && duration == 0 && elapsed > 0 && s && s->timer > 0 &&
        !(playerprofile_GetCurrent()->optionsA & PLAYERPROFILE_QUIET_DIALOGUE)) {
        out->subtitle = s->text;
        out->subtitleColour = s->colour;
    }
    return 1;
}

void c3_DrawViewFrame(const C3ViewFrame* frame, int width, int height) {
    if (!frame || width <= 0 || height <= 0) return;
    const float w = (float)width, h = (float)height;
    if (frame->tint >> 24)
        primitive_DrawQuad2D(0.0f, 0.0f, w, h, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, nullptr, frame->tint, 0);
    if (frame->barHeight > 0.0f) {
        float bar = frame->barHeight > h / 2 ? h / 2 : frame->barHeight;
        primitive_DrawQuad2D(0.0f, 0.0f, w, bar, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, nullptr, kBarColour, 0);
        primitive_DrawQuad2D(0.0f, h - bar, w, bar, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, nullptr, kBarColour, 0);
    }
    if (frame->subtitle && frame->subtitle[0] && width > 50) {
        primitive_Flush();
        rwin_DrawWrappedText(nullptr, 0, frame->subtitle, width / 2, height * 95 / 100, width - 50, height / 10,
                             frame->subtitleColour, RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
    }
    primitive_Flush();
}
