// The object tool: its tool window (dialog 189), which chooses between
// placing and selecting, turns the selection by quarter turns, filters and
// lists the object definitions that can be placed and holds the placing
// options; and the modeless Edit Properties sheet of five pages (Game,
// Model, Particle, Sound, Inventory), which shows the first selected placed
// object and writes every change to all selected objects. The object-type
// table the view and the placed-object code draw and place with is
// editor/objtype.h. Main thread only.
#pragma once
#include <cstdint>

#include "editor/objtype.h"
#include "platform/win32/windlg.h"

struct ObjDef;

enum : int { OBJECTWND_PLACE = 0, OBJECTWND_SELECT = 1 };

// Dialogs and controls.
enum : int {
    OBJECTWND_DIALOG = 189,
    OBJECTWND_ROTATE_RIGHT = 1003,  // R
    OBJECTWND_ROTATE_LEFT = 1004,   // L
    OBJECTWND_CATEGORY = 1018,
    OBJECTWND_TILESET = 1019,
    OBJECTWND_FACTION = 1022,
    OBJECTWND_RANK = 1023,
    OBJECTWND_SELECT_BUTTON = 1046,
    OBJECTWND_PLACE_BUTTON = 1128,
    OBJECTWND_NAME_FILTER = 1144,
    OBJECTWND_LIST = 32816,
    OBJECTWND_PAGE_GAME = 257,
    OBJECTWND_PAGE_MODEL = 353,
    OBJECTWND_PAGE_PARTICLE = 354,
    OBJECTWND_PAGE_SOUND = 369,
    OBJECTWND_PAGE_INVENTORY = 371,
    OBJECTWND_PROPERTIES_COMMAND = 32796,
    OBJECTWND_PREVIEW_TURNED = 0xC0DE,  // the unit preview's message while its view turns
};
constexpr int OBJECTWND_PAGES = 5;
constexpr int OBJECTWND_NAME_FILTER_SIZE = 259;
// How much narrower than it is made the sheet is shown (it has no buttons).
constexpr int OBJECTWND_SHEET_NARROWER = 150;

// ---- the tool window

// Creates dialog 189 in the tool frame (hidden until its tool mode shows it).
HWND objectwnd_Create(HINSTANCE instance, HWND parent);
// Frees the type table, the models no one uses, the window and its bitmaps.
void objectwnd_Destroy(void);
HWND objectwnd_GetWindow(void);
LRESULT objectwnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The mode (place or select), inverted when invert is non-zero (Shift held).
int objectwnd_GetMode(int invert);
// Fills the four filter boxes with their texts, the first selected.
void objectwnd_FillFilterBoxes(void);
// Refills the list for the filter boxes' choices (see the filters' rules).
void objectwnd_FillObjectList(int category, int faction, int rank, int tileset);
// Whether a definition passes the filters and the name filter.
int objectwnd_PassesFilter(const ObjDef* def, int category, int faction, int rank, int tileset, const char* name);

// ---- object types and the placing choice

void objectwnd_PreloadObjects(void);
ObjTypeEntry* objectwnd_GetObjectType(int defId);
void objectwnd_LoadObjectType(int index);
// The definition id of the list's selected line (0 for none).
int objectwnd_GetSelectedObjDefID(void);
ObjTypeEntry* objectwnd_GetSelectedObjectType(void);
// The selected entry's model id (0 when there is no entry or no model).
int objectwnd_GetSelectedModel(void);
const ObjDef* objectwnd_GetSelectedObjDef(void);
void objectwnd_FreeObjectTypes(void);

// ---- the Edit Properties sheet

// Where the program keeps the sheet's handle (its loop destroys a closed
// sheet and clears it); without one the module keeps its own.
void objectwnd_SetSheetSlot(HWND* slot);
HWND objectwnd_GetSheet(void);
// The Object Properties command: refreshes and focuses the sheet, making it first when there is none.
void objectwnd_ShowPropertySheet(void);
HWND objectwnd_CreatePropertySheet(HWND parent);
// Shows the first selected object on every page (or empties the Game page).
void objectwnd_RefreshProperties(void);
// A page of the sheet by its template id (null until the page was first shown).
HWND objectwnd_GetPage(int templateId);
// The tool window or a page of the sheet, by dialog id (editor scripts act in them).
HWND objectwnd_FindWindow(int dialogId);
// The pages' procedures.
INT_PTR objectwnd_GamePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR objectwnd_ModelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR objectwnd_ParticlePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR objectwnd_SoundPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR objectwnd_InventoryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// The per-control changes (also called by tests as the page procedures do).
void objectwnd_ApplyGamePage(HWND page, int control);
void objectwnd_ApplyModelPage(HWND page, int control);
void objectwnd_ApplySoundPage(HWND page, int control);
void objectwnd_ApplyInventoryPage(HWND page, int control);
// The random numbers of the Model page's Random buttons (tests make them known).
void objectwnd_SetRandom(uint32_t (*random)(void));
