// The editor program's spine: start-up as one table of steps, the message
// loop with its 25-frames-a-second clock, the autosave, the error reporter's
// callbacks and the shutdown; and the main window (maineditwnd.cpp): its
// menu, toolbar, tool frame, commands, keys and small dialogs.
#pragma once
#include <cstdint>

#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"

constexpr int MAINEDIT_PATH_SIZE = 260;
constexpr int MAINEDIT_TITLE_SIZE = 128;
// The main window's class: a fixed product string that is also the key of
// the single running instance.
#define MAINEDIT_CLASS_NAME "TolanEditorMainFrame"
#define MAINEDIT_TOOL_CLASS_NAME "toolwindowclass"
#define MAINEDIT_COMPANY "Tolanmere Studios"
#define MAINEDIT_CONFIG_VERSION "1.0"
constexpr int MAINEDIT_FRAMES_PER_SECOND = 25;
constexpr unsigned MAINEDIT_AUTOSAVE_MS = 60000;

// Commands and resources the editor names.
enum : int {
    ID_MENU_MAIN = 109,
    ID_TOOLBAR = 136,
    ID_EXIT = 105,
    ID_DOC_FLAG1 = 134,
    ID_CENTER_VIEW = 146,
    ID_FILE_SAVE = 32776,
    ID_FILE_OPEN = 32777,
    ID_FILE_NEW = 32778,
    ID_DOC_FLAG4 = 32786,
    ID_DOC_FLAG2 = 32787,
    ID_FILE_SAVEAS = 32788,
    ID_MAP_PROPERTIES = 32789,
    ID_UNDO = 32790,
    ID_REDO = 32825,
    ID_DISPLAY_GRID = 32801,
    ID_DISPLAY_TEXTURES = 32802,
    ID_DISPLAY_OBJECTS = 32803,
    ID_DISPLAY_WATER = 32831,
    ID_DISPLAY_BORDER = 32836,
    ID_DISPLAY_COSTMAP = 32837,
    ID_EXPORT_MAP = 32807,
    ID_ABOUT = 32808,
    ID_EDIT_IGCS = 32841,
    ID_PATHS = 32830,
    ID_DLG_SPLASH = 380,
    ID_DLG_GOTO_DCB = 373,
    ID_DLG_MAP_PROPERTIES = 153,
    ID_SPLASH_TEXT = 1500,
    ID_SPLASH_PICTURE = 1502,
    ID_MOUSE_LOOK = 32824,
    ID_BITMAP_SPLASH = 299,
    ID_ICON_PROGRAM = 107,
    ID_BATCH_BMS = 32842,
    ID_RESIZE_MAP = 32845,
    MAINEDIT_DLG_NEW = 148,
    MAINEDIT_DLG_READ_ONLY = 361,
    MAINEDIT_DLG_OPEN_PREVIEW = 370,
    MAINEDIT_DLG_RESIZE = 372,
    MAINEDIT_RECENT_FIRST = 4674,  // 4674 + i: recent file i
    MAINEDIT_RECENT_SEPARATOR = 4678,
};
constexpr int MAINEDIT_RECENT_FILES = 4;
constexpr int MAINEDIT_PREVIEW_HEADER_SIZE = 65924;
// Window messages the editor answers that the window layer never sends itself.
enum : UINT { MAINEDIT_WM_QUERYENDSESSION = 0x0011, MAINEDIT_WM_PARENTNOTIFY = 0x0210 };
// The class of the editor's picture panes (the splash picture).
#define MAINEDIT_PICTURE_CLASS "TolanEditorPicture"
// Game-object records of every kind together: the unit ids Goto DCB accepts are 1 .. this - 1.
constexpr int MAINEDIT_DCB_COUNT = 18944;

// The shell's one record (read through mainedit_GetData).
struct MainEditData {
    HINSTANCE instance;
    const char* commandLine;
    HWND mainWindow;
    HWND toolFrame;
    HWND splash;
    HWND lightingDialog;
    // The modeless "Configure Managers" and Edit Properties sheets while they
    // exist (their modules set them); the loop destroys a closed one.
    HWND managersSheet;
    HWND propertiesSheet;
    int frameBorderX, frameBorderY;
    HMENU menu;
    int ready;
    int fileDialogOpen;
    int autosaving;
    int shutDown;
    int minimised;
    int appActive;  // cleared while another program is active: the loop then waits and draws nothing
    UINT_PTR autosaveTimer;
    char autosavePath[MAINEDIT_PATH_SIZE];
    char startFolder[MAINEDIT_PATH_SIZE];
    char savePath[MAINEDIT_PATH_SIZE];
    char mapPath[MAINEDIT_PATH_SIZE];  // the open map's source (the default name for a new map)
    int readOnly;                      // the map was opened read-only
    // The last message box shown and the number shown so far.
    char lastBoxText[1024];
    char lastBoxCaption[128];
    int boxCount;
    char appName[64];
    char title[MAINEDIT_TITLE_SIZE];
    int noModels;
    // The main window's.
    HWND toolbar;
    HIMAGELIST toolbarImages;
    int toolbarMode;  // the toolbar button last pressed with state 1
    int frameMode;    // the tool mode whose window the frame shows
    int exitCode;     // what the quit message carries when the main window is destroyed
};
const MainEditData* mainedit_GetData(void);

// ---- start-up, loop and shutdown (mainedit.cpp)

// The whole program: single instance, start-up, the loop; the exit code.
int mainedit_Main(const char* commandLine);
int mainedit_Init(HINSTANCE instance, const char* commandLine);
// Ends the editor once; later calls do nothing.
void mainedit_Shutdown(void);
void mainedit_ParseCommandLine(const char* commandLine);
void mainedit_InputStep(int flag);
void mainedit_RenderFrame(void);
unsigned mainedit_GetTicks(void);
int mainedit_ErrorBoxCallback(const char* message, const char* caption, int level, uint32_t flags);
void mainedit_FatalCallback(void);
// The process end after a fatal report (tests put their own).
void mainedit_SetExitFn(void (*exitFn)(int code));
void mainedit_ReadRegistrySettings(void);
void mainedit_WriteRegistrySettings(void);
void mainedit_ReadSavePath(void);
void mainedit_WriteSavePath(void);
void mainedit_AutosaveTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);
// Writes the map to the autosave file, its folder made when missing; 1 when written.
int mainedit_WriteAutosave(void);
void mainedit_CenterWindow(HWND window, HWND over, BOOL repaint);
void mainedit_SetSplashText(int textId);
// Every message box of the editor: an editor script's answer when one waits.
int mainedit_MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// The frame clock: counter ticks (or milliseconds without a counter) per frame.
struct MainEditClock {
    int usesCounter;
    uint64_t period;
    uint64_t next;
    int inputPending;
};
// Starts the clock at now: the first frame is due at once. frequency 0: no
// performance counter (40 ms of the millisecond timer).
void mainedit_ClockStart(MainEditClock* clock, uint64_t frequency, uint64_t now);
// 1 when a frame is due at now (the next is then set; late frames are dropped).
int mainedit_ClockDue(MainEditClock* clock, uint64_t now);
// The clock started on the performance counter (or the millisecond timer without one).
void mainedit_ClockStartNow(MainEditClock* clock);
// One pass of the message loop: a message fetched and handled, or the idle
// work (the input step, and a frame when one is due). It never waits.
enum : int { MAINEDIT_PASS_QUIT = 0, MAINEDIT_PASS_MESSAGE, MAINEDIT_PASS_IDLE, MAINEDIT_PASS_FRAME };
int mainedit_LoopPass(MainEditClock* clock, MSG* msg);

// ---- the main window (maineditwnd.cpp)

int mainedit_CreateMainWindow(void);
// The program's icon (107) on a window: its picture when the data has it.
void mainedit_SetProgramIcon(HWND window, HICON resource);
LRESULT mainedit_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT mainedit_ToolWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void mainedit_OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
void mainedit_OnKeyDown(HWND hwnd, UINT message, int key);
void mainedit_OnKeyUp(HWND hwnd, UINT message, int key);
void mainedit_OnMouse(HWND hwnd, UINT message, WPARAM wParam);
int mainedit_GetToolMode(void);
LRESULT mainedit_SetToolbarButton(int id, int state);
void mainedit_UpdateMenuChecks(int mode);
void mainedit_FitToolFrame(HWND toolWindow);
void mainedit_LocalizeMenu(HMENU menu);
int mainedit_CreateToolbar(HINSTANCE instance, HWND parent);
void mainedit_DestroyToolbar(void);
void mainedit_OnToolbarNotify(HWND hwnd, WPARAM wParam, NMHDR* header);
void mainedit_SetTitle(HWND hwnd, const char* text);
void mainedit_LayoutWindows(HWND hwnd, WPARAM sizeType);
void mainedit_ResizeDevice(void);
int mainedit_CreateToolWindowFrame(HINSTANCE instance, HWND owner);
void mainedit_DestroyToolWindowFrame(void);
int mainedit_CreateSplash(HINSTANCE instance, HWND owner);
void mainedit_DestroySplash(void);
INT_PTR mainedit_SplashDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The close path: the save question for a modified map; 0 when the close is refused.
int mainedit_QuerySaveChanges(void);
// Saves the map to its file, or asks for one when it has none; 1 when saved.
int mainedit_SaveMap(void);
// Asks for a file (the save dialog) and saves the map there; 1 when saved.
int mainedit_SaveMapAs(void);
// The dialog templates of the main window (registered once).
void mainedit_RegisterTemplates(void);
INT_PTR mainedit_AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mainedit_GotoDcbDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mainedit_MapPropertiesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Whether a control key is held (the keyboard's, or an editor script's key).
// Selects the first entry of a combo box whose item data is value and
// returns its index; with none, clears the selection and returns -1.
int mainedit_SelectComboItemByData(HWND combo, LPARAM value);
int mainedit_CtrlHeld(void);
int mainedit_ShiftHeld(void);
// The child window destroyed, as WM_PARENTNOTIFY tells it: forgets the Lighting dialog when it is that.
void mainedit_OnParentNotify(WPARAM wParam, LPARAM lParam);
// The last Goto DCB search (the unit id looked for; 0 when none ran).
int mainedit_LastDcbSearch(void);
// Edit Lighting: the Lighting window made (or the one open brought up),
// centred over the main window and shown; its handle is kept. Null when it
// could not be made.
HWND mainedit_ShowLightingDialog(void);

// ---- the map file commands (maineditfile.cpp)

void mainedit_RegisterFileTemplates(void);
// 1 when id was a file command (handled; or held while a map loads).
int mainedit_OnFileCommand(int id);
void mainedit_NewMapCommand(void);
void mainedit_OpenMapCommand(void);
void mainedit_ResizeMapCommand(void);
int mainedit_SaveMapAsCommand(void);
// Save As to file without the dialog (the editor script's save line); 1 when saved.
int mainedit_SaveMapTo(const char* file);
// The write of Save As once its file is chosen.
int mainedit_WriteMapAs(const char* file);
// 1 when the user chose to stop the save, 0 to go on.
int mainedit_CheckMapBeforeSave(void);
// Export Map's dialog and the export; 1 when written.
int mainedit_ExportMap(void);
const char* mainedit_LastExportPath(void);
void mainedit_BatchBmsUpdate(void);
void mainedit_OpenMapDialog(void);
// Opens path (with the read-only question); 1 when it is the open map now.
int mainedit_OpenMapFile(const char* path);
void mainedit_AddRecentFile(const char* name, const char* path);
void mainedit_InsertRecentFiles(void);
void mainedit_SaveRecentFiles(void);
void mainedit_LoadRecentFiles(void);
// Entry index's file name (path 0) or full path (path 1).
const char* mainedit_GetRecentFile(int index, int path);
void mainedit_OpenRecentFile(int index);
void mainedit_SetDefaultMapName(void);
// The save path becomes chosen's folder (none: kept); the start folder is made current again.
void mainedit_RememberSavePath(const char* chosen);
const char* mainedit_GetMapPath(void);
void mainedit_ReportDialogError(void);
INT_PTR mainedit_NewMapDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mainedit_ResizeMapDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR mainedit_ReadOnlyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR mainedit_OpenHookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
// The open dialog's preview of the map file beside a source: 1 when read.
int mainedit_ReadBmsPreview(const char* sourcePath);
// The same over a map file held in memory; name stands for it in reports.
int mainedit_ReadBmsPreviewBuffer(const char* name, const void* data, uint32_t size);
void mainedit_FillPreviewPane(HWND child, int read);
// A map file's string table chunk taken for the preview: 0 (nothing kept)
// when its ids or texts run past its end.
int mainedit_TakePreviewStrings(const void* data, uint32_t size);
// A previewed string table's text of id; text 1316 for 0 or an id it lacks.
const char* mainedit_PreviewString(int id);

// The internal record, for the files of this module.
MainEditData* mainedit_Data(void);
