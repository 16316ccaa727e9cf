/*
The editor's spine: start-up, the message loop, the autosave and shutdown.

Start-up is one table of steps, run in order by the start-up list; each
step's shutdown goes on the shared shutdown list as soon as its Init has
run, so a failed required step leaves exactly what started for
mainedit_Shutdown to undo, newest first.

The loop feeds the modeless sheets and the Lighting dialog before normal
dispatch, and draws the 3D view at most 25 times a second, only while no
message waits: input is never held up by drawing, and frames that come late
are dropped, never drawn in a burst. Between frames the loop waits for the
next message or the next frame's time instead of spinning, so an idle
editor leaves the processor to others.

SIGINT and SIGTERM end the editor through its shutdown like the close box,
without the save question: a modified map is written to the autosave first.
*/
#include "editor/program/mainedit.h"

#include <strings.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "editor/animtable.h"
#include "editor/automap.h"
#include "editor/export.h"
#include "editor/lightlist.h"
#include "editor/mgrpages.h"
#include "editor/miniunit.h"
#include "editor/objectwnd.h"
#include "editor/objpalette.h"
#include "editor/program/editscript.h"
#include "editor/propsheet.h"
#include "editor/renderwnd.h"
#include "editor/scriptedit.h"
#include "editor/scripteditdlg.h"
#include "editor/scripteditigc.h"
#include "editor/soundlist.h"
#include "editor/sourcesafe.h"
#include "editor/statusbar.h"
#include "editor/stringtable.h"
#include "editor/tabledlg.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/texturewnd.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "game/play/bmssave.h"
#include "platform/win32/wincursor.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winfile.h"
#include "platform/win32/wininstance.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winsheet.h"
#include "platform/win32/winsys.h"
#include "platform/win32/wintime.h"
#include "shared/core/binfile.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/filesearch.h"
#include "shared/core/mem.h"
#include "shared/core/registry.h"
#include "shared/core/shutdown.h"
#include "shared/core/startlist.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/timers.h"
#include "shared/core/tolangd.h"
#include "shared/data/buildtree.h"
#include "shared/data/desc.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/data/team.h"
#include "shared/data/upgrade.h"
#include "shared/render/fontmgr.h"
#include "shared/world/particle.h"
#include "shared/world/pdef.h"

namespace {

enum : int {
    kTextAppName = 262,
    kTextPlayerName = 721,
    kTextSplashFirst = 1287,
};
// What a caught SIGINT or SIGTERM posts to the main window.
constexpr UINT kMsgSignalClose = WM_USER + 40;
constexpr uint32_t kReporterFlags = 0x100007;                              // log all; show levels 1 and 2; log level 2
constexpr char kParticleMaterials[] = "materials\\ParticleMaterials.rmt";  // the particle shapes' base

MainEditData med;
void (*exitFn)(int code) = _exit;
// Set while Cancel on an error box asks whether to save first.
int errorQuestionOpen = 0;

// ---------------------------------------------------------------- the steps

int mainedit_StartFolder(void) {
    char folder[MAX_PATH + 1];
    const char* data = envswitch_Get("ORU_DATA", nullptr);
    if (data && *data) {
        if (strlen(data) >= sizeof folder || !SetCurrentDirectory(data)) {
            fprintf(stderr, "TolanEditorD: the data folder named by ORU_DATA cannot be entered: %s\n", data);
            return 0;
        }
        return 1;
    }
    if (!GetModuleFileName(nullptr, folder, sizeof folder)) return 1;
    char* slash = strrchr(folder, '/');
    if (!slash) return 1;
    *slash = 0;
    SetCurrentDirectory(folder);
    return 1;
}

int mainedit_StartCommandLine(void) {
    mainedit_ParseCommandLine(med.commandLine);
    med.frameBorderX = 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER));
    med.frameBorderY = 2 * (GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYBORDER));
    return 1;
}

int mainedit_StartShutdownList(void) {
    shutdown_Init();
    return 1;
}

int mainedit_StartErrors(void) {
    error_Init(mainedit_ErrorBoxCallback, mainedit_FatalCallback, "errors.txt", kReporterFlags, nullptr);
    mgrpages_RegisterErrorPage();
    // File and line before every shown report, and each report copied to standard error.
    error_SetEditorStyle(1);
    error_SetExceptionInfo(med.title, nullptr);
    mgrpages_RegisterExceptionPage();
    return 1;
}

int mainedit_StartTimers(void) { return timers_Init(1); }
int mainedit_StartHeap(void) {
    if (!mem_Init(0, 0, 0x10, "memlog.txt")) return 0;
    mgrpages_RegisterMemoryPage();
    return 1;
}
// The managers' page templates, there before the heap and the texts start.
int mainedit_StartManagerDll(void) { return propsheet_LoadManagerDll(); }
int mainedit_StartArchives(void) { return TolanGD_Init(); }
int mainedit_StartFiles(void) {
    // The editor lists every folder but the languages', and checks the rows its tables find by id.
    file_SetListHidesLanguageOnly(1);
    if (!file_Init(nullptr)) return 0;
    file_SetCheckEntryIds(1);
    return 1;
}

// The game's profiles, read at start and written back at shutdown, each to
// the file it came from.
int mainedit_StartProfiles(void) {
    playerprofile_SetKeepFiles(1);
    return playerprofile_LoadAllProfiles();
}

int mainedit_StartTexts(void) {
    // The tool windows' label tables are read again whenever the texts load.
    text_AddReloadListener(toolwnd_RefreshLabels);
    text_SetDebugMode(0);
    mgrpages_RegisterTextPage();
    // A profile made before the texts were read takes its player names from them now.
    if (playerprofile_CreatedDefault()) playerprofile_SetDefaultTexts(text_GetTextOr(kTextPlayerName, "Player"));
    str_SafeCopy(med.appName, text_GetTextOr(kTextAppName, "Editor"), sizeof med.appName);
    str_SafeSprintf(med.title, sizeof med.title, "%s V%i.%i (%s)", med.appName, 1, 0, __DATE__);
    return 1;
}

void mainedit_StopTexts(void) {
    text_RemoveReloadListener(toolwnd_RefreshLabels);
    text_Shutdown();
}

int mainedit_StartRegistryNames(void) {
    registry_SetNames(MAINEDIT_COMPANY, med.appName, MAINEDIT_CONFIG_VERSION);
    // The text flags kept in the settings apply at once (the texts were read with 0).
    text_LoadSettings();
    return 1;
}

// The descriptions are read with the texts; the result is the module's to report.
int mainedit_StartDescriptions(void) {
    desc_Load(0);
    return 1;
}

int mainedit_StartChunkedFiles(void) {
    binfile_Init();
    return 1;
}
void mainedit_StopChunkedFiles(void) { binfile_Shutdown(); }

int mainedit_StartSettings(void) {
    mainedit_ReadRegistrySettings();
    return 1;
}

int mainedit_StartStatusBar(void) { return statusbar_Create(med.mainWindow); }
int mainedit_ViewKeyHeld(int key) {
    if (key == VK_SHIFT) return mainedit_ShiftHeld();
    if (key == VK_CONTROL) return mainedit_CtrlHeld();
    return GetAsyncKeyState(key) < 0;
}
void mainedit_ViewToolbarButton(int id, int pressed) { mainedit_SetToolbarButton(id, pressed); }
void mainedit_ViewCheckMenuItem(int id, int checked) {
    CheckMenuItem(med.menu, (UINT)id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}
int mainedit_ViewLightingVisible(void) { return med.lightingDialog && IsWindowVisible(med.lightingDialog); }
void mainedit_ViewHeightToolCommand(int id) {
    HWND tool = toolwnd_Get(TOOL_HEIGHTMAP);
    if (tool) SendMessage(tool, WM_COMMAND, (WPARAM)id, 0);
}

int mainedit_StartView(void) {
    RenderWndHost host{};
    host.keyHeld = mainedit_ViewKeyHeld;
    host.toolMode = mainedit_GetToolMode;
    host.setToolbarButton = mainedit_ViewToolbarButton;
    host.checkMenuItem = mainedit_ViewCheckMenuItem;
    host.lightingVisible = mainedit_ViewLightingVisible;
    host.messageBox = mainedit_MessageBox;
    host.heightToolCommand = mainedit_ViewHeightToolCommand;
    renderwnd_SetHost(&host);
    return renderwnd_Create(med.mainWindow);
}
int mainedit_StartToolFrame(void) { return mainedit_CreateToolWindowFrame(med.instance, med.mainWindow); }

int mainedit_StartSplash(void) {
    mainedit_CreateSplash(med.instance, med.mainWindow);
    mainedit_SetSplashText(kTextSplashFirst);
    toolwnd_SetNoModels(med.noModels);
    objectwnd_SetSheetSlot(&med.propertiesSheet);
    return toolwnd_Create(med.toolFrame);
}

int mainedit_StartToolbar(void) {
    mainedit_SetSplashText(1289);
    return mainedit_CreateToolbar(med.instance, med.mainWindow);
}

// Every table step goes on whatever it read: the modules report their own trouble.
int mainedit_StartTeamColours(void) {
    team_ReadTeamColors("teamcolors.tab");
    return 1;
}

int mainedit_StartObjDefs(void) {
    mainedit_SetSplashText(1291);
    objdef_Init(nullptr);
    // The sound sets first, so that the definitions find the ones they name.
    objdef_ReadSoundSetFile("soundcommandbindings.tab");
    objdef_ReadFile("objdef.tab");
    // The object tool lists and types the definitions now read.
    objectwnd_FillFilterBoxes();
    objectwnd_FillObjectList(0, 0, 0, 0);
    if (!med.noModels) objectwnd_PreloadObjects();
    return 1;
}
void mainedit_StopObjDefs(void) {
    objectwnd_FreeObjectTypes();
    objdef_Shutdown();
}

int mainedit_StartUpgrades(void) {
    mainedit_SetSplashText(1302);
    upgrade_Init();
    return 1;
}
void mainedit_StopUpgrades(void) { upgrade_Shutdown(); }
int mainedit_StartBuildTree(void) {
    buildtree_Init();
    return 1;
}
void mainedit_StopBuildTree(void) { buildtree_Shutdown(); }

// The particle effects' tables and scripts: the object tool's Particle page,
// the object list's marker lines and the markers' effects name them. With the
// view's device and the particle materials the definitions get their drawing
// side too (materials and the particle font), so the markers' effects show;
// without them they are read and never drawn, as the view leaves out any
// drawing whose materials are missing. The font table is the step's own: left
// to start on first use it outlived the heap's shutdown and a second start
// read freed memory.
int mainedit_StartParticles(void) {
    mainedit_SetSplashText(1310);
    if (renderwnd_DeviceCreated() && file_Exists(kParticleMaterials) && fontmgr_Init(0)) {
        particle_ReadTables();
        return 1;
    }
    pdef_InitDefinitions();
    particle_FreeTableRows();
    particle_ReadTableFiles();
    return 1;
}
void mainedit_StopParticles(void) {
    particle_FreeTables();
    fontmgr_Shutdown();
}

int mainedit_StartSpells(void) {
    mainedit_SetSplashText(1311);
    spells_Init();
    return 1;
}
void mainedit_StopSpells(void) { spells_Shutdown(); }
int mainedit_StartEquipment(void) {
    mainedit_SetSplashText(1312);
    equipment_Init();
    return 1;
}
void mainedit_StopEquipment(void) { equipment_Shutdown(); }

int mainedit_StartRawFiles(void) {
    mainedit_SetSplashText(1314);
    TolanGD_RebaseRawFiles();
    return 1;
}

int mainedit_StartDevice(void) {
    mainedit_SetSplashText(1292);
    renderwnd_CreateDevice();  // without a device the editor runs on, its view undrawn
    return 1;
}

int mainedit_AutomapReady(void) { return med.ready; }
int mainedit_StartAutomap(void) {
    AutomapHost host{};
    host.ready = mainedit_AutomapReady;
    host.unitPreview = miniunit_GetWindow;
    host.objectPalette = objpalette_GetWindow;
    host.objectTree = objpalette_GetTree;
    automap_SetHost(&host);
    return automap_Create(med.instance, med.mainWindow);
}

// The map's tables, their dialogs over the main window with the editor's own
// message box (which a script can answer).
int mainedit_StartTables(void) {
    stringtable_Init();
    soundlist_Init();
    animtable_Init();
    tabledlg_SetHost(med.mainWindow, mainedit_MessageBox);
    return 1;
}
void mainedit_StopTables(void) {
    stringtable_Shutdown();
    soundlist_FreeBlock();
    animtable_Shutdown();
}

int mainedit_StartDocument(void) {
    mainedit_SetSplashText(1305);
    terr_Init();
    terredit_Init();
    scriptedit_Init();
    bmssave_Init();  // the map export's writer
    terr_AllocHeightData(TERR_MAX_SIDE, TERR_MAX_SIDE);
    undo_SetWindows(med.mainWindow, med.toolbar, med.menu);
    // The limit and export failure boxes are the editor's own, which a script can answer.
    terrobj_SetMessageBox(med.mainWindow, mainedit_MessageBox);
    export_SetMessageBox(med.mainWindow, mainedit_MessageBox);
    scriptedit_SetDialogHooks(mainedit_MessageBox, mainedit_CenterWindow);
    scriptedit_SetFocusHook(objpalette_FocusCamera);
    terr_NewMap(64, 64);
    texturewnd_LoadTextureSet(0, 0);
    renderwnd_CenterView();
    terr_ClearModified();
    GetCurrentDirectory(sizeof med.startFolder, med.startFolder);
    // Source control's working copies mirror the database below the editor's folder.
    const SourceSafeHost sourceSafe = {mainedit_MessageBox, mainedit_QuerySaveChanges, mainedit_GetMapPath,
                                       mainedit_CenterWindow};
    sourcesafe_SetHost(&sourceSafe);
    sourcesafe_SetWorkFolder(med.startFolder);
    // A load shows its progress over the main window; the map path names a file from the start.
    terrlxt_SetProgressOwner(med.mainWindow);
    mainedit_LoadRecentFiles();
    mainedit_SetDefaultMapName();
    return 1;
}

int mainedit_StartDisplayFlags(void) {
    for (int id : {ID_DISPLAY_GRID, ID_DISPLAY_TEXTURES, ID_DISPLAY_OBJECTS, ID_DISPLAY_WATER})
        SendMessage(med.mainWindow, WM_COMMAND, (WPARAM)id, 0);
    return 1;
}

int mainedit_StartUnitPreview(void) { return miniunit_Create(nullptr, med.mainWindow); }

int mainedit_StartObjectList(void) {
    mainedit_SetSplashText(1307);
    int made = objpalette_Create(med.mainWindow, med.frameBorderX, med.frameBorderY, med.instance, 0);
    mainedit_SetSplashText(1308);
    mainedit_SetSplashText(1309);
    return made;
}

int mainedit_StartAutosave(void) {
    EnableMenuItem(med.menu, ID_EDIT_IGCS, MF_BYCOMMAND | MF_ENABLED);
    CheckMenuItem(med.menu, ID_EDIT_IGCS, MF_BYCOMMAND | MF_UNCHECKED);
    char folder[MAINEDIT_PATH_SIZE] = "";
    GetCurrentDirectory(sizeof folder, folder);
    str_SafeSprintf(med.autosavePath, sizeof med.autosavePath, "%s/maps/autosave.txt", folder);
    med.autosaveTimer = SetTimer(med.mainWindow, 1, MAINEDIT_AUTOSAVE_MS, mainedit_AutosaveTimerProc);
    return 1;
}

int mainedit_StartReady(void) {
    mainedit_DestroySplash();
    // The view and the status bar came after the window's first size: place them now.
    mainedit_LayoutWindows(med.mainWindow, med.minimised ? SIZE_MINIMIZED : SIZE_RESTORED);
    SendMessage(med.mainWindow, WM_COMMAND, (WPARAM)TOOL_OBJECTS, 0);
    med.ready = 1;
    med.lightingDialog = nullptr;
    return 1;
}

enum : uint32_t { P = STARTUP_PROGRAM };
enum : int { OPTIONAL = 0, REQUIRED = 1 };

// The editor's start-up, in order. The main window's own destroy message
// runs the shutdown, so the window's step has no shutdown of its own.
const StartupStep kSteps[] = {
    {"folder", P, mainedit_StartFolder, nullptr, REQUIRED},
    {"cmdline", P, mainedit_StartCommandLine, nullptr, OPTIONAL},
    {"error", P, mainedit_StartErrors, nullptr, OPTIONAL},
    {"shutdown", P, mainedit_StartShutdownList, nullptr, OPTIONAL},
    {"managerdll", P, mainedit_StartManagerDll, nullptr, OPTIONAL},
    {"timers", P, mainedit_StartTimers, nullptr, OPTIONAL},
    {"mem", P, mainedit_StartHeap, mem_Shutdown, OPTIONAL},
    {"archives", P, mainedit_StartArchives, TolanGD_Shutdown, OPTIONAL},
    {"file", P, mainedit_StartFiles, file_Shutdown, OPTIONAL},
    {"profiles", P, mainedit_StartProfiles, playerprofile_SaveAllProfiles, OPTIONAL},
    {"text", P, mainedit_StartTexts, mainedit_StopTexts, OPTIONAL},
    {"desc", P, mainedit_StartDescriptions, desc_Free, OPTIONAL},
    {"registry", P, mainedit_StartRegistryNames, nullptr, OPTIONAL},
    {"window", P, mainedit_CreateMainWindow, nullptr, REQUIRED},
    {"binfile", P, mainedit_StartChunkedFiles, mainedit_StopChunkedFiles, OPTIONAL},
    {"settings", P, mainedit_StartSettings, nullptr, OPTIONAL},
    {"statusbar", P, mainedit_StartStatusBar, statusbar_Destroy, OPTIONAL},
    {"renderwnd", P, mainedit_StartView, renderwnd_Destroy, OPTIONAL},
    {"toolframe", P, mainedit_StartToolFrame, mainedit_DestroyToolWindowFrame, REQUIRED},
    {"toolwindows", P, mainedit_StartSplash, toolwnd_Destroy, OPTIONAL},
    {"teamcolors", P, mainedit_StartTeamColours, nullptr, OPTIONAL},
    {"toolbar", P, mainedit_StartToolbar, mainedit_DestroyToolbar, REQUIRED},
    {"objdef", P, mainedit_StartObjDefs, mainedit_StopObjDefs, OPTIONAL},
    {"device", P, mainedit_StartDevice, renderwnd_DestroyDevice, OPTIONAL},
    {"automap", P, mainedit_StartAutomap, automap_Shutdown, OPTIONAL},
    {"upgrade", P, mainedit_StartUpgrades, mainedit_StopUpgrades, OPTIONAL},
    {"buildtree", P, mainedit_StartBuildTree, mainedit_StopBuildTree, OPTIONAL},
    {"tables", P, mainedit_StartTables, mainedit_StopTables, OPTIONAL},
    {"document", P, mainedit_StartDocument, nullptr, OPTIONAL},
    {"display", P, mainedit_StartDisplayFlags, nullptr, OPTIONAL},
    {"miniunit", P, mainedit_StartUnitPreview, miniunit_Shutdown, OPTIONAL},
    {"particles", P, mainedit_StartParticles, mainedit_StopParticles, OPTIONAL},
    {"spells", P, mainedit_StartSpells, mainedit_StopSpells, OPTIONAL},
    {"equipment", P, mainedit_StartEquipment, mainedit_StopEquipment, OPTIONAL},
    {"rawfiles", P, mainedit_StartRawFiles, nullptr, OPTIONAL},
    {"objpalette", P, mainedit_StartObjectList, objpalette_Destroy, OPTIONAL},
    {"autosave", P, mainedit_StartAutosave, nullptr, OPTIONAL},
    {"ready", P, mainedit_StartReady, nullptr, OPTIONAL},
};
constexpr int kStepCount = (int)(sizeof kSteps / sizeof kSteps[0]);

// ---------------------------------------------------------------- the loop

uint64_t mainedit_ClockNow(const MainEditClock& clock) {
    if (clock.usesCounter) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return (uint64_t)now.QuadPart;
    }
    return timeGetTime();
}

// The device may draw: created, not being reset, the application active.
int mainedit_CanDraw(void) { return renderwnd_DeviceCreated() && renderwnd_DeviceReady() && med.appActive; }

// How long the loop may wait for a message before the next frame is due.
DWORD mainedit_WaitMs(const MainEditClock& clock, uint64_t now) {
    if (clock.next <= now) return 0;
    uint64_t left = clock.next - now;
    if (clock.usesCounter) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        left = frequency.QuadPart > 0 ? left * 1000 / (uint64_t)frequency.QuadPart : 1;
    }
    return (DWORD)(left > 40 ? 40 : left);
}

// A modeless sheet's turn at a message: 1 when it took the message. A
// closed sheet is destroyed and forgotten, so that it can be opened again.
int mainedit_SheetTakes(HWND* sheet, MSG* msg) {
    if (!*sheet) return 0;
    if (!IsWindow(*sheet)) {
        *sheet = nullptr;
        return 0;
    }
    int took = 0;
    if (SendMessage(*sheet, PSM_GETCURRENTPAGEHWND, 0, 0))
        took = SendMessage(*sheet, PSM_ISDIALOGMESSAGE, 0, (LPARAM)msg) != 0;
    if (!SendMessage(*sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) {
        DestroyWindow(*sheet);
        *sheet = nullptr;
    }
    return took;
}

void mainedit_OnSignalClose(void) {
    // No question: the map goes to the autosave and the editor ends in order.
    if (terr_IsModified()) mainedit_WriteAutosave();
    DestroyWindow(med.mainWindow);
}

}  // namespace

MainEditData* mainedit_Data(void) { return &med; }
const MainEditData* mainedit_GetData(void) { return &med; }

void mainedit_ClockStart(MainEditClock* clock, uint64_t frequency, uint64_t now) {
    clock->usesCounter = frequency != 0;
    clock->period =
        frequency ? (uint64_t)(uint32_t)frequency / MAINEDIT_FRAMES_PER_SECOND : 1000 / MAINEDIT_FRAMES_PER_SECOND;
    clock->next = now;
    clock->inputPending = 1;
}

int mainedit_ClockDue(MainEditClock* clock, uint64_t now) {
    if (now <= clock->next) return 0;
    clock->next += clock->period;
    if (clock->next < now) clock->next = now + clock->period;  // dropped, never made up
    return 1;
}

void mainedit_ClockStartNow(MainEditClock* clock) {
    LARGE_INTEGER frequency{}, now{};
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
        QueryPerformanceCounter(&now);
        mainedit_ClockStart(clock, (uint64_t)frequency.QuadPart, (uint64_t)now.QuadPart);
    } else {
        mainedit_ClockStart(clock, 0, timeGetTime());
    }
}

void mainedit_ParseCommandLine(const char* commandLine) {
    med.noModels = commandLine && strstr(commandLine, "-nomodels") != nullptr;
}

void mainedit_InputStep(int flag) { renderwnd_InputStep(flag); }

void mainedit_RenderFrame(void) {
    renderwnd_UpdateCameraAndPick(0);
    renderwnd_Draw(0);
    statusbar_Refresh();
}

unsigned mainedit_GetTicks(void) { return (unsigned)(GetTickCount() / 10); }

void mainedit_SetExitFn(void (*fn)(int code)) { exitFn = fn ? fn : _exit; }

int mainedit_MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    str_SafeCopy(med.lastBoxText, text ? text : "", sizeof med.lastBoxText);
    str_SafeCopy(med.lastBoxCaption, caption ? caption : "", sizeof med.lastBoxCaption);
    med.boxCount++;
    int answer = 0;
    if (editscript_TakeAnswer(&answer)) {
        fprintf(stderr, "messagebox \"%s\" answered %d\n", caption ? caption : "", answer);
        return answer;
    }
    return MessageBox(owner, text, caption, type);
}

int mainedit_ErrorBoxCallback(const char* message, const char* caption, int level, uint32_t flags) {
    if (flags & ERRC_NO_DISPLAY) return 1;
    int answer = mainedit_MessageBox(med.mainWindow, message, caption, (UINT)((flags & 0xFFFFFE) | MB_OKCANCEL));
    // Cancel ends the editor. With unsaved work it first asks the close's
    // question: Yes saves and ends, No ends, and Cancel (or a save that
    // failed) keeps the editor running with the map as it was. A report made
    // while that question is open ends nothing of its own.
    if (answer != IDCANCEL || !terr_IsModified()) return answer;
    if (errorQuestionOpen) return IDOK;
    errorQuestionOpen = 1;
    const int ends = mainedit_QuerySaveChanges();
    errorQuestionOpen = 0;
    return ends ? answer : IDOK;
}

void mainedit_FatalCallback(void) {
    // A map with unsaved changes is kept in the autosave before the editor ends.
    if (terr_IsModified()) mainedit_WriteAutosave();
    mainedit_Shutdown();
    exitFn(1);
}

// ---------------------------------------------------------------- settings

void mainedit_ReadRegistrySettings(void) {
    if (registry_ValueExists("Version")) {
        const char* stored = registry_ReadString("Version");
        int order = stored ? strcasecmp(stored, MAINEDIT_CONFIG_VERSION) : -1;
        if (order == 0) {
            // The save path is read whenever the settings are current.
            propsheet_LoadAllSettings();
            mainedit_ReadSavePath();
            return;
        }
        if (order > 0) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Read Registry Settings",
                           "You are running a version older than your registry version");
            return;
        }
    }
    registry_WriteString("Version", MAINEDIT_CONFIG_VERSION);
    // No settings of this version yet: the managers' settings as they run are the first stored.
    propsheet_SaveAllSettings();
    mainedit_ReadSavePath();
}

void mainedit_WriteRegistrySettings(void) {
    propsheet_SaveAllSettings();
    mainedit_WriteSavePath();
}

void mainedit_ReadSavePath(void) {
    if (!registry_ValueExists("Editor Save Path")) return;
    const char* path = registry_ReadString("Editor Save Path");
    if (path) str_SafeCopy(med.savePath, path, sizeof med.savePath);
}

void mainedit_WriteSavePath(void) { registry_WriteString("Editor Save Path", med.savePath); }

// ---------------------------------------------------------------- autosave

void mainedit_AutosaveTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (!terr_IsModified() || terrlxt_IsLoading()) return;  // a map half read waits
    med.autosaving = 1;
    mainedit_WriteAutosave();
    med.autosaving = 0;
}

int mainedit_WriteAutosave(void) {
    if (!med.autosavePath[0]) return 0;
    // The maps folder may not exist yet in a fresh data folder.
    char folder[MAINEDIT_PATH_SIZE];
    str_SafeCopy(folder, med.autosavePath, sizeof folder);
    char* slash = strrchr(folder, '/');
    if (slash) {
        *slash = 0;
        CreateDirectory(folder, nullptr);
    }
    return terr_WriteLxt(med.autosavePath, 1);
}

void mainedit_CenterWindow(HWND window, HWND over, BOOL repaint) { tabledlg_CenterOver(window, over, repaint); }

// ---------------------------------------------------------------- start-up and shutdown

int mainedit_Init(HINSTANCE instance, const char* commandLine) {
    med = MainEditData{};
    propsheet_Reset();  // the managers register their pages again as they start
    med.instance = instance;
    med.commandLine = commandLine;
    med.appActive = 1;
    // The wait cursor while the editor starts; the arrow once it is up (or has failed).
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int started = startlist_Run(kSteps, kStepCount, STARTUP_PROGRAM, 0);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return started;
}

void mainedit_Shutdown(void) {
    if (med.shutDown) return;
    med.shutDown = 1;
    if (med.autosaveTimer && med.mainWindow) KillTimer(med.mainWindow, med.autosaveTimer);
    med.autosaveTimer = 0;
    mainedit_WriteRegistrySettings();
    // The Lighting window holds editor lights and records of its own: it goes before the lights.
    if (med.lightingDialog && IsWindow(med.lightingDialog)) DestroyWindow(med.lightingDialog);
    med.lightingDialog = nullptr;
    terr_Shutdown();
    shutdown_RunAll();
    HWND window = med.mainWindow;
    med.mainWindow = nullptr;
    if (window && IsWindow(window)) DestroyWindow(window);
    if (med.menu && IsMenu(med.menu)) DestroyMenu(med.menu);
    med.menu = nullptr;
}

int mainedit_LoopPass(MainEditClock* clock, MSG* msg) {
    if (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg->message == WM_QUIT) return MAINEDIT_PASS_QUIT;
        if (msg->message == kMsgSignalClose && msg->hwnd == med.mainWindow) {
            mainedit_OnSignalClose();
            return MAINEDIT_PASS_MESSAGE;
        }
        // The two sheets, then the Lighting dialog, then the window's own procedure.
        if (mainedit_SheetTakes(&med.managersSheet, msg) || mainedit_SheetTakes(&med.propertiesSheet, msg))
            return MAINEDIT_PASS_MESSAGE;
        if (med.lightingDialog && lightlist_IsDialogMessage(med.lightingDialog, msg)) return MAINEDIT_PASS_MESSAGE;
        TranslateMessage(msg);
        DispatchMessage(msg);
        return MAINEDIT_PASS_MESSAGE;
    }
    if (clock->inputPending && mainedit_CanDraw()) {
        mainedit_InputStep(1);
        clock->inputPending = 0;
    }
    if (!mainedit_ClockDue(clock, mainedit_ClockNow(*clock))) return MAINEDIT_PASS_IDLE;
    if (med.ready && mainedit_CanDraw()) {
        mainedit_RenderFrame();
        clock->inputPending = 1;
    }
    if (med.ready) editscript_Frame();
    return MAINEDIT_PASS_FRAME;
}

int mainedit_Main(const char* commandLine) {
    if (instance_Begin(MAINEDIT_CLASS_NAME) == 0) {
        fprintf(stderr, "TolanEditorD: the editor is already running; its window was brought to the front\n");
        return 0;
    }
    MainEditClock clock{};
    mainedit_ClockStartNow(&clock);
    med.exitCode = 0;
    if (!mainedit_Init(nullptr, commandLine)) {
        mainedit_Shutdown();
        return 1;
    }
    instance_SetWindow(med.mainWindow);
    winuser_PostOnSignal(2, med.mainWindow, kMsgSignalClose, 0);
    winuser_PostOnSignal(15, med.mainWindow, kMsgSignalClose, 0);
    editscript_Start(med.mainWindow);

    MSG msg{};
    if (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT) return (int)msg.wParam;
    for (;;) {
        int pass = mainedit_LoopPass(&clock, &msg);
        if (pass == MAINEDIT_PASS_QUIT) break;
        if (pass == MAINEDIT_PASS_IDLE) {
            uint64_t time = mainedit_ClockNow(clock);
            MsgWaitForMultipleObjectsEx(0, nullptr, mainedit_WaitMs(clock, time), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }
    return (int)msg.wParam;
}
