/*
The object tool (see objectwnd.h).

The tool window is dialog 189 in the tool frame. Its filter boxes narrow the
list of definitions (a sorted list box whose item data are definition ids);
the line selected there is what the 3D view places. Its four option boxes
are read by the placed-object code each time it places (objtype.h).

The Edit Properties sheet carries one edited value at a time: a page fills
only the field of the control that changed in a scratch placed-object
record and hands record and control id to terrobj_ApplyPropertyToSelection,
which copies that one field to every selected object and records the undo
group. A page never reads the objects back while it writes, and the Model
page's applying flag keeps its own field updates from coming back as
changes.

While the thumb of a page's slider is dragged the undo engine records
nothing (the slider-drag flag is its suppression), so the values a drag
passes through change the objects live without filling the undo stack. The
Model page keeps the selected objects' values from before the drag; at its
end it puts them back unseen and applies the final value with recording on,
so that the one group the drag leaves takes the objects back to where they
were before it.
*/
#include "editor/objectwnd.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/dlgfield.h"
#include "editor/miniunit.h"
#include "editor/renderwnd.h"
#include "editor/scriptedit.h"
#include "editor/soundlist.h"
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/texturewnd.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "platform/granny/granny.h"
#include "platform/win32/winctl.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winrange.h"
#include "platform/win32/winsheet.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/world/particle.h"

namespace {

// ---- controls of the tool window

enum : int {
    // The tool window lays this line out only when models are not loaded. objectwnd_Create drops
    // it by passing one item fewer, so it has to stay the last entry of kToolItems.
    kNoModelsLine = TOOLWND_NO_MODELS_LINE,
    kFiltersBox = 1020,
    kRotateBox = 1021,
    kNameLabel = 1366,
    // These four ids are the ones objtype.h defines, because the placing code looks the boxes up
    // by id in the window it gets through objtype_SetOptionWindow. Numbers chosen here instead
    // would cut the boxes off from it.
    kRandomScale = OBJTYPE_RANDOM_SCALE,
    kRandomRotation = OBJTYPE_RANDOM_ROTATION,
    kRandomOffset = OBJTYPE_RANDOM_OFFSET,
    kOverwrite = OBJTYPE_OVERWRITE,
};
constexpr int kLeftBitmap = 196, kRightBitmap = 200;
constexpr int kRandomStream = 0;  // only seen: never the simulation's stream
constexpr float kRotationStep = 90.0f;

constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_TABSTOP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;

// The rank box and the tile-set box share one rectangle; objectwnd_FillObjectList shows one of
// them and hides the other by category. Place and Select are plain radio buttons that do not check
// themselves, so SetMode does it. The list sorts its lines, so a line's index says nothing about
// the order of adding.
const DialogItem kToolItems[] = {
    {"BUTTON", "Place", OBJECTWND_PLACE_BUTTON, 4, 4, 44, 12, BS_RADIOBUTTON | WS_TABSTOP},
    {"BUTTON", "Select", OBJECTWND_SELECT_BUTTON, 52, 4, 44, 12, BS_RADIOBUTTON | WS_TABSTOP},
    {"BUTTON", "Rotate", kRotateBox, 4, 20, 92, 30, BS_GROUPBOX},
    {"BUTTON", "R", OBJECTWND_ROTATE_RIGHT, 10, 31, 38, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "L", OBJECTWND_ROTATE_LEFT, 52, 31, 38, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Filters", kFiltersBox, 4, 54, 92, 78, BS_GROUPBOX},
    {"COMBOBOX", "", OBJECTWND_CATEGORY, 10, 65, 80, 80, kCombo},
    {"COMBOBOX", "", OBJECTWND_FACTION, 10, 81, 80, 80, kCombo},
    {"COMBOBOX", "", OBJECTWND_RANK, 10, 97, 80, 80, kCombo},
    {"COMBOBOX", "", OBJECTWND_TILESET, 10, 97, 80, 80, kCombo},
    {"STATIC", "Name", kNameLabel, 10, 115, 30, 10, 0},
    {"EDIT", "", OBJECTWND_NAME_FILTER, 42, 113, 48, 12, kEdit},
    {"LISTBOX", "", OBJECTWND_LIST, 4, 136, 92, 100, LBS_SORT | LBS_NOTIFY | WS_TABSTOP},
    {"BUTTON", "Random Scale", kRandomScale, 4, 240, 92, 10, kCheck},
    {"BUTTON", "Random Rotation", kRandomRotation, 4, 252, 92, 10, kCheck},
    {"BUTTON", "Random Offset", kRandomOffset, 4, 264, 92, 10, kCheck},
    {"BUTTON", "Overwrite Objects", kOverwrite, 4, 276, 92, 10, kCheck},
    {"STATIC", "Models not loaded (-nomodels)", kNoModelsLine, 4, 290, 92, 10, 0},
};
constexpr int kToolItemCount = (int)(sizeof kToolItems / sizeof kToolItems[0]);

// Pairs a control with the id of its localised text. SetCaptions writes these over the English
// titles of the templates right after a dialog is made.
struct Caption {
    int control;
    int text;
};
const Caption kToolCaptions[] = {
    {kRotateBox, 198},    {kFiltersBox, 1402},  {OBJECTWND_PLACE_BUTTON, 1403}, {OBJECTWND_SELECT_BUTTON, 1404},
    {kNameLabel, 1406},   {kRandomScale, 1407}, {kRandomRotation, 1408},        {kOverwrite, 1409},
    {kRandomOffset, 1410}};

// The four filter boxes: their first label in toolwnd's label table and how many.
struct FilterBox {
    int control;
    int firstLabel;
    int count;
};
// The label ranges follow one another: 0 to 3, 4 to 8, 9 to 13 and 14 to 19. The line index in a
// box is itself the filter value handed to objectwnd_PassesFilter, so a line added here also needs
// a case or a table entry there.
const FilterBox kFilterBoxes[4] = {
    {OBJECTWND_CATEGORY, 0, 4}, {OBJECTWND_FACTION, 4, 5}, {OBJECTWND_RANK, 9, 5}, {OBJECTWND_TILESET, 14, 6}};

// Rank box line -> unit type; tile-set box line -> tile set (line 0: no test).
const int kRankUnitTypes[5] = {-1, UNITTYPE_KEST, UNITTYPE_KNIGHT, UNITTYPE_TROOP, UNITTYPE_MONSTER};
const int kTileSets[6] = {-1, TILESET_NONE, TILESET_BLIGHTED, TILESET_DESERT, TILESET_FOREST, TILESET_SNOW};

// ---- controls of the pages

enum : int {
    // Game
    kGameName = 1090,
    kGameLevel = 1091,
    kGameHiddenField = 1092,
    kGameHp = 1093,
    kGameTeam = 1095,
    kGamePlat = 1121,
    kGameModel = 1143,
    kGameGroupA = 1145,
    kGameUnitId = 1146,
    kGameGroupB = 1147,
    kGameGroupC = 1150,
    kGameGroupD = 1151,
    kGameModelName = 1171,
    kGameTriangles = 1172,
    kGameExp = 1203,
    // Both slider ids of this page lie below kGameName, so objectwnd_ApplyGamePage refuses them. A
    // drag therefore writes the matching edit field and applies that field's id.
    kGameExpSlider = 1009,
    kGameHpSlider = 1013,
    kGameNoTransfer = 1318,
    kGameFactionSwap = 1320,
    // The highest id objectwnd_ApplyGamePage accepts. A new Game page control numbered above it,
    // or below kGameName, is ignored there until the range test is widened.
    kGameGuard = 1340,
    // Model
    kModelRotSlider = 1007,
    kModelScaleSlider = 1008,
    kModelOffsetSlider = 1010,
    kModelOffsetRandom = 1014,
    kModelRotRandom = 1016,
    kModelScaleRandom = 1017,
    kModelRot = 1200,
    kModelScale = 1201,
    kModelOffset = 1202,
    // Particle
    kParticleBox = 1144,
    // Sound
    kSoundBox = 1325,
    kSoundRadius = 1011,
    kSoundVolume = 1012,
    kSoundRandom = 1344,
    kSoundRandomFast = 1345,
    kSoundRandomSlow = 1347,
    kSoundLoop = 1349,
    // Inventory
    kItemFirst = 1357,
    // The item boxes take ids 1357 to 1360 and the charge fields 1361 to 1364, slot k being the
    // first id plus k. More than four slots would make the two ranges run into each other.
    kChargesFirst = 1361,
};
constexpr int kNoneId = 1;  // the none particle and the none item
constexpr int kGroupNameSlots = SCRIPTEDIT_GROUPS;
constexpr int kTeams = 16;
// Text id of the pattern for a line in the group boxes: the first argument is the slot number, the
// second the group name. With the fallback pattern, slot 7 named Guards reads "007: Guards".
constexpr int kGroupText = 1688;
constexpr const char* kExpTip = "Experience to next level in percent";
constexpr int kPagePosX = 2, kPagePosY = 76;

// The hidden field covers the same place as the model box. RefreshGame disables and hides it and
// shows the box.
const DialogItem kGameItems[] = {
    {"STATIC", "Name", 1375, 4, 4, 58, 10, 0},
    {"EDIT", "", kGameName, 64, 3, 100, 12, kEdit},
    {"STATIC", "DCB ID", 1376, 168, 4, 30, 10, 0},
    {"EDIT", "", kGameUnitId, 200, 3, 40, 12, ES_READONLY},
    {"STATIC", "Team", 1377, 4, 20, 58, 10, 0},
    {"COMBOBOX", "", kGameTeam, 64, 19, 100, 120, kCombo},
    {"STATIC", "Model", 1378, 4, 36, 58, 10, 0},
    {"COMBOBOX", "", kGameModel, 64, 35, 100, 120, kCombo},
    {"EDIT", "", kGameHiddenField, 64, 35, 100, 12, 0},
    {"EDIT", "", kGameModelName, 168, 35, 72, 12, ES_READONLY},
    {"EDIT", "", kGameTriangles, 168, 51, 72, 12, ES_READONLY},
    {"STATIC", "Level", 1379, 4, 52, 58, 10, 0},
    {"EDIT", "", kGameLevel, 64, 51, 40, 12, kEdit},
    {"STATIC", "Plat", 1387, 108, 52, 20, 10, 0},
    {"EDIT", "", kGamePlat, 130, 51, 34, 12, kEdit},
    {"STATIC", "Experience", 1380, 4, 68, 58, 10, 0},
    {"EDIT", "", kGameExp, 64, 67, 30, 12, kEdit},
    {TRACKBAR_CLASS, "", kGameExpSlider, 98, 66, 142, 16, TBS_AUTOTICKS | WS_TABSTOP},
    {"STATIC", "Hit Points", 1381, 4, 86, 58, 10, 0},
    {"EDIT", "", kGameHp, 64, 85, 30, 12, kEdit},
    {TRACKBAR_CLASS, "", kGameHpSlider, 98, 84, 142, 16, TBS_AUTOTICKS | WS_TABSTOP},
    {"BUTTON", "Guard Mode", kGameGuard, 4, 104, 72, 10, kCheck},
    {"BUTTON", "Unit Can't Transfer", kGameNoTransfer, 94, 104, 80, 10, kCheck},
    {"BUTTON", "Faction Swap", kGameFactionSwap, 176, 104, 64, 10, kCheck},
    {"BUTTON", "Groups", 1382, 4, 118, 236, 74, BS_GROUPBOX},
    {"STATIC", "Group A", 1383, 10, 131, 52, 10, 0},
    {"COMBOBOX", "", kGameGroupA, 64, 129, 170, 120, kCombo},
    {"STATIC", "Group B", 1384, 10, 146, 52, 10, 0},
    {"COMBOBOX", "", kGameGroupB, 64, 144, 170, 120, kCombo},
    {"STATIC", "Group C", 1385, 10, 161, 52, 10, 0},
    {"COMBOBOX", "", kGameGroupC, 64, 159, 170, 120, kCombo},
    {"STATIC", "Group D", 1386, 10, 176, 52, 10, 0},
    {"COMBOBOX", "", kGameGroupD, 64, 174, 170, 120, kCombo},
};
// The offset slider is the vertical one, so its messages arrive as WM_VSCROLL, while rotation and
// scale arrive as WM_HSCROLL.
const DialogItem kModelItems[] = {
    {"BUTTON", "Rotation", 1436, 4, 4, 220, 40, BS_GROUPBOX},
    {TRACKBAR_CLASS, "", kModelRotSlider, 10, 16, 120, 20, TBS_AUTOTICKS | WS_TABSTOP},
    {"EDIT", "", kModelRot, 134, 18, 36, 12, kEdit},
    {"BUTTON", "Random", kModelRotRandom, 174, 17, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Scale", 1437, 4, 48, 220, 40, BS_GROUPBOX},
    {TRACKBAR_CLASS, "", kModelScaleSlider, 10, 60, 120, 20, TBS_AUTOTICKS | WS_TABSTOP},
    {"EDIT", "", kModelScale, 134, 62, 36, 12, kEdit},
    {"BUTTON", "Random", kModelScaleRandom, 174, 61, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Offset", 1438, 4, 92, 220, 100, BS_GROUPBOX},
    {TRACKBAR_CLASS, "", kModelOffsetSlider, 10, 104, 24, 84, TBS_VERT | TBS_AUTOTICKS | WS_TABSTOP},
    {"EDIT", "", kModelOffset, 134, 140, 36, 12, kEdit},
    {"BUTTON", "Random", kModelOffsetRandom, 174, 139, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogItem kParticleItems[] = {
    {"BUTTON", "Particle", 1439, 4, 4, 220, 36, BS_GROUPBOX},
    {"COMBOBOX", "", kParticleBox, 10, 18, 208, 140, kCombo},
};
// The four playback boxes are BS_CHECKBOX, not automatic ones: a click changes nothing on screen
// until objectwnd_ApplySoundPage sets all four marks.
const DialogItem kSoundItems[] = {
    {"BUTTON", "Ambient Sound", 1476, 4, 4, 220, 36, BS_GROUPBOX},
    {"COMBOBOX", "", kSoundBox, 10, 18, 208, 140, kCombo},
    {"BUTTON", "Volume", 1477, 4, 44, 220, 40, BS_GROUPBOX},
    {"STATIC", "Soft", 1479, 10, 58, 24, 10, 0},
    {TRACKBAR_CLASS, "", kSoundVolume, 36, 54, 150, 20, TBS_AUTOTICKS | WS_TABSTOP},
    {"STATIC", "Loud", 1480, 190, 58, 30, 10, 0},
    {"BUTTON", "Radius", 1478, 4, 88, 220, 40, BS_GROUPBOX},
    {"STATIC", "Small", 1481, 10, 102, 24, 10, 0},
    {TRACKBAR_CLASS, "", kSoundRadius, 36, 98, 150, 20, TBS_AUTOTICKS | WS_TABSTOP},
    {"STATIC", "Large", 1482, 190, 102, 30, 10, 0},
    {"BUTTON", "Loop Sound", kSoundLoop, 10, 134, 100, 10, BS_CHECKBOX | WS_TABSTOP},
    {"BUTTON", "Random Playback", kSoundRandom, 10, 148, 100, 10, BS_CHECKBOX | WS_TABSTOP},
    {"BUTTON", "Random Playback Slow", kSoundRandomSlow, 10, 162, 100, 10, BS_CHECKBOX | WS_TABSTOP},
    {"BUTTON", "Random Playback Fast", kSoundRandomFast, 10, 176, 100, 10, BS_CHECKBOX | WS_TABSTOP},
};
// Slot k uses group box 1488 + k and label 1492 + k. The inventory page's WM_INITDIALOG computes
// the ids that way, so the numbers must stay consecutive.
const DialogItem kInventoryItems[] = {
    {"BUTTON", "Slot", 1488, 4, 4, 220, 44, BS_GROUPBOX},   {"COMBOBOX", "", kItemFirst, 10, 16, 208, 120, kCombo},
    {"STATIC", "Value", 1492, 10, 33, 40, 10, 0},           {"EDIT", "", kChargesFirst, 52, 31, 40, 12, kEdit},
    {"BUTTON", "Slot", 1489, 4, 50, 220, 44, BS_GROUPBOX},  {"COMBOBOX", "", kItemFirst + 1, 10, 62, 208, 120, kCombo},
    {"STATIC", "Value", 1493, 10, 79, 40, 10, 0},           {"EDIT", "", kChargesFirst + 1, 52, 77, 40, 12, kEdit},
    {"BUTTON", "Slot", 1490, 4, 96, 220, 44, BS_GROUPBOX},  {"COMBOBOX", "", kItemFirst + 2, 10, 108, 208, 120, kCombo},
    {"STATIC", "Value", 1494, 10, 125, 40, 10, 0},          {"EDIT", "", kChargesFirst + 2, 52, 123, 40, 12, kEdit},
    {"BUTTON", "Slot", 1491, 4, 142, 220, 44, BS_GROUPBOX}, {"COMBOBOX", "", kItemFirst + 3, 10, 154, 208, 120, kCombo},
    {"STATIC", "Value", 1495, 10, 171, 40, 10, 0},          {"EDIT", "", kChargesFirst + 3, 52, 169, 40, 12, kEdit},
};
// Expands to two initialisers, the item pointer and the item count. It needs a real array; with a
// pointer the division would give a wrong count.
#define ITEMS(a) a, (int)(sizeof a / sizeof a[0])
// The pages are wider than what they show by the width the sheet is
// narrowed by: the strip on their right is never seen.
constexpr int16_t kPageWidth = 246 + OBJECTWND_SHEET_NARROWER, kPageHeight = 196;
// The order is shared with the page enum, kPageTitles, the procedure table in
// objectwnd_CreatePropertySheet and ow.pages. Moving one page means moving it in all of them.
const DialogTemplate kPageTemplates[OBJECTWND_PAGES] = {
    {OBJECTWND_PAGE_GAME, "Game", 0, 0, 0, kPageWidth, kPageHeight, ITEMS(kGameItems)},
    {OBJECTWND_PAGE_MODEL, "Model", 0, 0, 0, kPageWidth, kPageHeight, ITEMS(kModelItems)},
    {OBJECTWND_PAGE_PARTICLE, "Particle", 0, 0, 0, kPageWidth, kPageHeight, ITEMS(kParticleItems)},
    {OBJECTWND_PAGE_SOUND, "Sound", 0, 0, 0, kPageWidth, kPageHeight, ITEMS(kSoundItems)},
    {OBJECTWND_PAGE_INVENTORY, "Inventory", 0, 0, 0, kPageWidth, kPageHeight, ITEMS(kInventoryItems)},
};
#undef ITEMS
const int kPageTitles[OBJECTWND_PAGES] = {1063, 1450, 1456, 1059, 1457};

const Caption kGameCaptions[] = {{1383, 1444}, {1382, 1445}, {1384, 1446}, {1385, 1447}, {1386, 1448}, {1387, 233},
                                 {1375, 225},  {1376, 1449}, {1377, 153},  {1378, 1450}, {1379, 124},  {1380, 1451},
                                 {1318, 1452}, {1320, 1453}, {1340, 1454}, {1381, 1455}};
const Caption kModelCaptions[] = {{kModelRotRandom, 148},
                                  {kModelScaleRandom, 148},
                                  {kModelOffsetRandom, 148},
                                  {1436, 1545},
                                  {1437, 1546},
                                  {1438, 1547}};
const Caption kSoundCaptions[] = {{1476, 1644}, {1477, 1645}, {1479, 1646}, {1480, 1647},
                                  {1478, 1648}, {1481, 716},  {1482, 718},  {1344, 1649}};

// The Game page's controls enabled with a selection.
const int kGameSelectionControls[] = {kGameModel,  kGameName,   kGameTeam,       kGameGroupA,
                                      kGameGroupB, kGameGroupC, kGameGroupD,     kGameLevel,
                                      kGamePlat,   kGameGuard,  kGameNoTransfer, kGameFactionSwap};
// Position in this table is the group's index in the placed object. The ids are not consecutive
// (1146 is the unit id field), so the index cannot be computed from the id.
const int kGameGroupBoxes[TERR_OBJECT_GROUPS] = {kGameGroupA, kGameGroupB, kGameGroupC, kGameGroupD};
const int kSoundChoice[4] = {kSoundLoop, kSoundRandom, kSoundRandomSlow, kSoundRandomFast};

// ---- state

enum { kGame, kModel, kParticle, kSound, kInventory };

// The state of the one tool window and its sheet. objectwnd_Destroy sets everything back to zero
// except sheetSlot, so a later objectwnd_Create starts afresh.
struct ObjectToolData {
    HINSTANCE instance;
    HWND toolWindow;
    // A page's handle is stored by its WM_INITDIALOG and cleared by its WM_DESTROY. A property
    // sheet makes a page when its tab is first shown, so entries can be null while the sheet is
    // open.
    HWND pages[OBJECTWND_PAGES];
    // objectwnd_GetMode can flip the lowest bit of this value, so the two mode constants must
    // differ in that bit alone.
    int mode;
    // Owned here. The rotate buttons show these bitmaps, so objectwnd_Destroy deletes them after
    // the window is gone.
    HBITMAP arrows[2];
    float rotationStep;
    // A copy of the name field's text, taken at each change. objectwnd_FillObjectList filters by
    // this copy and not by the control.
    char nameFilter[OBJECTWND_NAME_FILTER_SIZE];
    // Set while the Model page writes its own fields. Setting an edit field's text raises
    // EN_CHANGE just as typing does, and the page procedure drops those notifications while this
    // is set.
    int applying;
    // Where the sheet's handle lives when the owner supplied a place through
    // objectwnd_SetSheetSlot; null means ownSheet is used. It survives objectwnd_Destroy.
    HWND* sheetSlot;
    HWND ownSheet;
    HWND tabTooltip;
    char tipTexts[OBJECTWND_PAGES][64];
    uint32_t (*random)(void);
    int registered;
    // What the Game page's group boxes were last filled from.
    HWND groupsPage;
    // Hash of the group names the boxes were last filled with, compared by RefreshGame together
    // with the page handle and the format.
    uint32_t groupsDigest;
    char groupsFormat[64];
};
ObjectToolData ow;

// Returns a reference, so that assigning to Sheet() updates the owner's slot where there is one.
// Read it afresh after objectwnd_SetSheetSlot, because a reference taken earlier still names the
// old place.
HWND& Sheet(void) { return ow.sheetSlot ? *ow.sheetSlot : ow.ownSheet; }

uint32_t StreamRandom(void) { return (uint32_t)rand_Rand(kRandomStream); }
// Uses the function from objectwnd_SetRandom when one is set, so the Random buttons can be given a
// known sequence.
uint32_t Random(void) { return ow.random ? ow.random() : StreamRandom(); }

// Gives -1 when no line is selected. Callers test for that before using the value as an index.
int Selected(HWND dialog, int control) { return (int)SendDlgItemMessage(dialog, control, CB_GETCURSEL, 0, 0); }

// The selected line's item data, or fallback when no line is selected.
int SelectedData(HWND dialog, int control, int fallback) {
    int at = Selected(dialog, control);
    return at < 0 ? fallback : (int)SendDlgItemMessage(dialog, control, CB_GETITEMDATA, (WPARAM)at, 0);
}

void AddLine(HWND dialog, int control, const char* text, int data) {
    // Item data goes to the index the box returns, and a negative return (an error) leaves nothing
    // to attach it to.
    auto at = SendDlgItemMessage(dialog, control, CB_ADDSTRING, 0, (LPARAM)text);
    if (at >= 0) SendDlgItemMessage(dialog, control, CB_SETITEMDATA, (WPARAM)at, data);
}

// Selects the line with the data, else the line with fallback data, else
// (firstElse) the first line; -1 when none.
int SelectByData(HWND dialog, int control, int data, int fallback, bool firstElse) {
    int count = (int)SendDlgItemMessage(dialog, control, CB_GETCOUNT, 0, 0);
    // Pass 0 looks for data and pass 1 for fallback, so a later exact match wins over an earlier
    // fallback line. With data 7 absent and fallback 1 present, the line holding 1 is chosen.
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < count; i++)
            if ((int)SendDlgItemMessage(dialog, control, CB_GETITEMDATA, (WPARAM)i, 0) == (pass ? fallback : data)) {
                SendDlgItemMessage(dialog, control, CB_SETCURSEL, (WPARAM)i, 0);
                return i;
            }
    // Selecting index -1 clears the box, so a value that is not listed shows as blank instead of
    // leaving the previous object's line visible.
    int at = firstElse && count > 0 ? 0 : -1;
    SendDlgItemMessage(dialog, control, CB_SETCURSEL, (WPARAM)at, 0);
    return at;
}

void SetSlider(HWND dialog, int control, int position) {
    // TBM_SETPOS sends no scroll message, so moving a thumb from code does not come back through
    // the page's WM_HSCROLL or WM_VSCROLL.
    SendDlgItemMessage(dialog, control, TBM_SETPOS, TRUE, position);
}
int SliderPos(HWND dialog, int control) { return (int)SendDlgItemMessage(dialog, control, TBM_GETPOS, 0, 0); }

void SetCaptions(HWND dialog, const Caption* captions, int count) {
    for (int i = 0; i < count; i++) SetDlgItemText(dialog, captions[i].control, text_GetTextOr(captions[i].text, ""));
}

// The placed object with the lowest slot whose selected flag is set.
const TerrObject* FirstSelected(void) {
    // Slots are searched from 0 upwards and a record whose id is 0 is passed over. With several
    // objects selected, this one supplies what most page fields show and what the scratch record
    // starts from.
    for (int s = 0; s < TERR_OBJECT_SLOTS; s++) {
        const TerrObject* o = terr_GetObject(s);
        if (o && o->id && o->selected) return o;
    }
    return nullptr;
}

// A field's number: its text read as a float; 0 with ok = false when it is none.
double FieldNumber(HWND dialog, int control, bool* ok) {
    char text[121] = "";
    GetDlgItemText(dialog, control, text, sizeof text);
    char* end = nullptr;
    // strtod reads a leading number and stops, so "45abc" counts as 45. Text without a number
    // leaves end at the start, which the callers see as ok = false.
    double v = strtod(text, &end);
    *ok = end != text;
    return *ok ? v : 0.0;
}

// A field's integer clamped to lo..hi; written back as "%d" when the clamp changed it.
int ClampedIntField(HWND dialog, int control, int lo, int hi) {
    char text[121] = "";
    GetDlgItemText(dialog, control, text, sizeof text);
    // atoi gives 0 for text that is no number. With limits 0 to 100, "250" becomes 100 and is
    // written back, while "abc" becomes 0, which is within the limits, so the field keeps its
    // text.
    int v = atoi(text), clamped = v < lo ? lo : v > hi ? hi : v;
    if (clamped != v) dlgfield_SetTextf(dialog, control, "%d", clamped);
    return clamped;
}

// The float nearest n hundredths: what the saved source's "%f" reads back.
float Hundredths(int n) { return (float)(n / 100.0); }

// Tells typing from code writing into a field. Both raise EN_CHANGE, but a refresh usually writes
// to fields that do not hold the focus.
bool HasFocus(HWND dialog, int control) {
    HWND c = GetDlgItem(dialog, control);
    return c && GetFocus() == c;
}

// Typed changes count only with a selection and with the sheet's handle stored. While the sheet is
// still being made, the handle is null and early EN_CHANGE notifications are dropped.
bool SheetEditable(void) { return terrobj_GetSelectionFlag() && Sheet(); }

// ---- the tool window

INT_PTR ToolDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    // The controls notify the dialog; the tool frame forwards the rest.
    if (message == WM_COMMAND || message == WM_NOTIFY || message == OBJECTWND_PREVIEW_TURNED) {
        // The result of objectwnd_ToolProc is dropped: a dialog procedure answers 1 for a message
        // it handled, whatever the handler returned.
        objectwnd_ToolProc(dialog, message, wParam, lParam);
        return 1;
    }
    return 0;
}

void RefillFromBoxes(void) {
    HWND w = ow.toolWindow;
    // The line indexes go in as they are. A faction box without a selection gives -1, which the
    // filter refuses, leaving the list empty.
    objectwnd_FillObjectList(Selected(w, OBJECTWND_CATEGORY), Selected(w, OBJECTWND_FACTION),
                             Selected(w, OBJECTWND_RANK), Selected(w, OBJECTWND_TILESET));
}

void SetMode(int mode) {
    // The stored mode is what objectwnd_GetMode reports; the two button marks only mirror it.
    // Change the mode through here, or the buttons and the 3D view disagree.
    ow.mode = mode;
    CheckDlgButton(ow.toolWindow, OBJECTWND_PLACE_BUTTON, mode == OBJECTWND_PLACE ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(ow.toolWindow, OBJECTWND_SELECT_BUTTON, mode == OBJECTWND_SELECT ? BST_CHECKED : BST_UNCHECKED);
}

// ---- the sheet

int PageIndex(HWND page) {
    // The WM_DESTROY handlers use this to clear an entry only if it still holds their own window.
    // A page of an old sheet that dies late then cannot wipe the handle of its successor.
    for (int i = 0; i < OBJECTWND_PAGES; i++)
        if (ow.pages[i] == page) return i;
    return -1;
}

// Pages but Model move to (2, 76) while the sheet is being made.
void PositionFix(HWND page) {
    // PropertySheet makes the first page before it returns, when the handle is not stored yet, and
    // that is the case handled here. Pages made later, when their tab is first shown, find the
    // handle set and keep the place the sheet gives them.
    if (Sheet()) return;
    RECT r{};
    GetWindowRect(page, &r);
    // The rectangle is in screen coordinates, so just its width and height are used; the position
    // is relative to the sheet.
    MoveWindow(page, kPagePosX, kPagePosY, (int)(r.right - r.left), (int)(r.bottom - r.top), TRUE);
}

int SheetCallback(HWND sheet, UINT message, LPARAM) {
    // PropertySheet also calls this with other messages, some of them before a window exists, so
    // anything but PSCB_INITIALIZED with a handle is ignored.
    if (message != PSCB_INITIALIZED || !sheet) return 0;
    // Takes OBJECTWND_SHEET_NARROWER pixels off a window's width, keeping its position and its
    // place in the window order. The sheet and its tab control lose the same amount, so the tab
    // control still fits its frame.
    auto narrower = [](HWND w) {
        if (!w) return;
        RECT r{};
        GetWindowRect(w, &r);
        SetWindowPos(w, nullptr, 0, 0, (int)(r.right - r.left) - OBJECTWND_SHEET_NARROWER, (int)(r.bottom - r.top),
                     SWP_NOMOVE | SWP_NOZORDER);
    };
    narrower(sheet);
    narrower((HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0));
    // Each change is applied as it is made, so there is nothing left for these buttons to confirm
    // or to cancel.
    for (int button : {IDOK, IDCANCEL})
        if (HWND b = GetDlgItem(sheet, button)) ShowWindow(b, SW_HIDE);
    return 0;
}

void ObjectToScratch(TerrObject* scratch) {
    // The scratch record starts as the first selected object, so that a
    // control whose change rebuilds the object keeps the rest as it was.
    const TerrObject* o = FirstSelected();
    *scratch = o ? *o : TerrObject{};
}

// ---- page refreshes

void RefreshGame(HWND page) {
    // With several objects selected the page shows the values of the first one. With none it is
    // left as it is; objectwnd_RefreshProperties blanks it in that case.
    const TerrObject* o = FirstSelected();
    if (!page || !o) return;
    CheckDlgButton(page, kGameGuard, o->behavior == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kGameNoTransfer, o->notransfer ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kGameFactionSwap, o->factionswap ? BST_CHECKED : BST_UNCHECKED);
    dlgfield_SetTextf(page, kGameUnitId, "%d", o->unitid);
    const ObjTypeEntry* type = objtype_GetEntry(o->id);
    // An object whose type has no entry or no loaded model gets an empty model name and 0
    // triangles below.
    const ModelData* model = type ? type->block.model.data : nullptr;
    dlgfield_SetTextf(page, kGameModelName, "%s", model ? model->name : "");
    int triangles = 0;
    if (model && model->level)
        for (int m = 0; m < model->level[0].meshCount; m++) {
            const granny_mesh* mesh = model->level[0].meshes[m].mesh;
            if (!mesh) continue;
            const granny_tri_material_group* groups = GrannyGetMeshTriangleGroups(mesh);
            for (int g = 0; groups && g < GrannyGetMeshTriangleGroupCount(mesh); g++) triangles += groups[g].TriCount;
        }
    dlgfield_SetTextf(page, kGameTriangles, "%i", triangles);
    // The definitions and the group names change rarely, and a rectangle
    // selection refreshes once per object: the long boxes are filled again
    // only when what they list changed.
    if ((int)SendDlgItemMessage(page, kGameModel, CB_GETCOUNT, 0, 0) != objdef_GetCount()) {
        SendDlgItemMessage(page, kGameModel, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < objdef_GetCount(); i++)
            if (const ObjDef* d = objdef_GetObjDefByIndex(i)) AddLine(page, kGameModel, d->name, d->id);
    }
    // The same id serves as data and as fallback, so a definition missing from the box leaves it
    // without a selection.
    SelectByData(page, kGameModel, o->id, o->id, false);
    EnableWindow(GetDlgItem(page, kGameModel), TRUE);
    ShowWindow(GetDlgItem(page, kGameModel), SW_SHOW);
    EnableWindow(GetDlgItem(page, kGameHiddenField), FALSE);
    ShowWindow(GetDlgItem(page, kGameHiddenField), SW_HIDE);
    // During a drag the slider and its field are the source of the value. Writing them back from
    // here would pull the thumb about under the mouse.
    if (!undo_IsSuppressed()) {
        dlgfield_SetTextf(page, kGameExp, "%d", o->exppercent);
        SetSlider(page, kGameExpSlider, o->exppercent);
        dlgfield_SetTextf(page, kGameHp, "%d", o->hppercent);
        SetSlider(page, kGameHpSlider, o->hppercent);
    }
    SetDlgItemText(page, kGameName, o->name);
    // The team box is refilled at each refresh, unlike the longer boxes, so a renamed team shows
    // up at once. Lines go in by team number, which lets CB_SETCURSEL take o->team as the index.
    SendDlgItemMessage(page, kGameTeam, CB_RESETCONTENT, 0, 0);
    for (int t = 0; t < kTeams; t++) AddLine(page, kGameTeam, teamedit_FormatTeamName(t), t);
    SendDlgItemMessage(page, kGameTeam, CB_SETCURSEL, (WPARAM)o->team, 0);
    const char* format = text_GetTextOr(kGroupText, "%1: %2");
    // A 32-bit FNV-1a hash over the names of all group slots; the start value and the multiplier
    // are that algorithm's constants. Comparing one number avoids keeping a copy of each name.
    uint32_t digest = 2166136261u;
    for (int slot = 0; slot < kGroupNameSlots; slot++) {
        for (const char* c = scriptedit_GetGroupName(slot); c && *c; c++) digest = (digest ^ (uint8_t)*c) * 16777619u;
        // 0x100 is outside the range of a byte, so no character of a name can stand for it.
        // Without this mark the names "AB" and "" would hash like "A" and "B".
        digest = (digest ^ 0x100u) * 16777619u;  // where a name ends
    }
    // A new page has empty boxes even when the names are unchanged, so the page handle takes part
    // in the test along with the names and the format.
    const bool refill = page != ow.groupsPage || digest != ow.groupsDigest || strcmp(format, ow.groupsFormat) != 0;
    ow.groupsPage = page;
    ow.groupsDigest = digest;
    str_SafeCopy(ow.groupsFormat, format, sizeof ow.groupsFormat);
    for (int g = 0; g < TERR_OBJECT_GROUPS; g++) {
        int box = kGameGroupBoxes[g];
        // The lines are already right, so just the selection moves. Each box lists the slots in
        // order, which makes the group number the line index.
        if (!refill) {
            SendDlgItemMessage(page, box, CB_SETCURSEL, (WPARAM)o->group[g], 0);
            continue;
        }
        SendDlgItemMessage(page, box, CB_RESETCONTENT, 0, 0);
        for (int slot = 0; slot < kGroupNameSlots; slot++) {
            char number[8], line[96];
            str_SafeSprintf(number, sizeof number, "%03i", slot);
            const char* name = scriptedit_GetGroupName(slot);
            str_FormatPositional(line, sizeof line, format, 2, number, name ? name : "");
            AddLine(page, box, line, slot);
        }
        SendDlgItemMessage(page, box, CB_SETCURSEL, (WPARAM)o->group[g], 0);
    }
    dlgfield_SetTextf(page, kGameLevel, "%d", o->level);
    dlgfield_SetTextf(page, kGamePlat, "%d", o->plat);
}

// Shared display code for the Model page. The caller sets ow.applying around it, since the field
// writes raise EN_CHANGE.
void ShowModelValues(HWND page, float rotation, float scale, float voffset) {
    SetSlider(page, kModelRotSlider, (int)rotation);
    dlgfield_SetTextf(page, kModelRot, "%d", (int)rotation);
    SetSlider(page, kModelScaleSlider, (int)(scale * 100.0f));
    dlgfield_SetTextf(page, kModelScale, "%1.2f", scale);
    // The slider runs from top to bottom while the offset runs upwards: 2.0 is position 0, 0.5 is
    // position 75, 0.0 is position 100 and -2.0 is position 200.
    SetSlider(page, kModelOffsetSlider, (int)(100.0f - 50.0f * voffset));
    dlgfield_SetTextf(page, kModelOffset, "%1.2f", voffset);
}

void RefreshModel(HWND page) {
    const TerrObject* o = FirstSelected();
    // Leaves the page alone while undo is suppressed, so that a refresh coming in the middle of a
    // drag does not move the thumb.
    if (!page || !o || undo_IsSuppressed()) return;
    ow.applying = 1;
    ShowModelValues(page, o->rotation[2], o->scale, o->voffset);
    ow.applying = 0;
}

void RefreshParticle(HWND page) {
    const TerrObject* o = FirstSelected();
    if (!page || !o) return;
    SendDlgItemMessage(page, kParticleBox, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < particle_GetSubScriptCount(); i++)
        if (const ParticleSubScript* s = particle_GetSubScriptAt(i)) AddLine(page, kParticleBox, s->name, s->id);
    // A particle that is not listed falls back to the none line, and to the first line if that is
    // missing too.
    SelectByData(page, kParticleBox, o->particle, kNoneId, true);
}

void RefreshSound(HWND page) {
    if (!page) return;
    // The list is filled even without a selected object, so this comes before the search for one.
    SendDlgItemMessage(page, kSoundBox, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < soundlist_GetCount(); i++) {
        const SoundListEntry* e = soundlist_GetEntry(i);
        if (e && e->file[0]) AddLine(page, kSoundBox, e->name, e->id);
    }
    // Both sliders start at 0, so an object without a listed sound does not show the values of the
    // one before it.
    SetSlider(page, kSoundVolume, 0);
    SetSlider(page, kSoundRadius, 0);
    const TerrObject* o = nullptr;
    // Looks for the first selected object that has a sound, which need not be the first selected
    // one: if slots 3 and 8 are selected and only 8 has a sound, slot 8 is shown.
    for (int s = 0; s < TERR_OBJECT_SLOTS && !o; s++) {
        const TerrObject* c = terr_GetObject(s);
        if (c && c->id && c->selected && c->soundid) o = c;
    }
    if (!o) return;
    int count = (int)SendDlgItemMessage(page, kSoundBox, CB_GETCOUNT, 0, 0), at = -1;
    for (int i = 0; i < count && at < 0; i++)
        if ((int)SendDlgItemMessage(page, kSoundBox, CB_GETITEMDATA, (WPARAM)i, 0) == o->soundid) at = i;
    if (at < 0) return;
    SendDlgItemMessage(page, kSoundBox, CB_SETCURSEL, (WPARAM)at, 0);
    SetSlider(page, kSoundVolume, o->soundvolume);
    SetSlider(page, kSoundRadius, o->soundradius);
    // Each random mode is one bit (1, 2 or 4) and looping is the value 0, so the loop box is
    // tested by equality and not by a bit. objectwnd_ApplySoundPage writes the same four values.
    CheckDlgButton(page, kSoundRandom, (o->soundflag & 0x1) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kSoundRandomSlow, (o->soundflag & 0x2) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kSoundRandomFast, (o->soundflag & 0x4) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, kSoundLoop, o->soundflag == 0 ? BST_CHECKED : BST_UNCHECKED);
}

void RefreshInventory(HWND page) {
    const TerrObject* o = FirstSelected();
    if (!page || !o) return;
    for (int k = 0; k < TERR_OBJECT_ITEMS; k++) {
        SendDlgItemMessage(page, kItemFirst + k, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < equipment_GetEquipmentCount(); i++) {
            const Equipment* e = equipment_GetEquipmentByIndex(i);
            // Just the equipment flagged for the inventory is offered. An item without that flag
            // finds no line, and the box falls back to the none item.
            if (e && (e->slotFlags & EQUIP_SLOT_INVENTORY)) AddLine(page, kItemFirst + k, e->name, e->id);
        }
        SelectByData(page, kItemFirst + k, o->items[k], kNoneId, true);
        dlgfield_SetInt(page, kChargesFirst + k, o->charges[k]);
    }
}

void StorePage(HWND page, int index) { ow.pages[index] = page; }

// The slider-drag flag: undo records nothing while it is set.
void SetDragging(int dragging) { undo_SetSuppressed(dragging); }

// The Model page's values of the selected objects from before a drag.
struct DragValue {
    // The slot is kept, not a pointer, so that EndModelDrag looks the object up again and can skip
    // one that has gone.
    int32_t slot;
    float rotation, scale, voffset;
};
// Owned by this file and non-null from the first thumb message of a Model page drag to its end.
// ForgetDrag frees it and sets the count to 0 with it.
DragValue* dragValues;
int dragCount;

void ForgetDrag(void) {
    if (dragValues) MEM_FREE(dragValues);
    dragValues = nullptr;
    dragCount = 0;
}

void BeginModelDrag(void) {
    // Called for each thumb message, but just the first finds undo still recording. Later ones
    // return here; otherwise they would replace the starting values with values from the middle of
    // the drag. For this to work the call must come before SetDragging(1).
    if (undo_IsSuppressed()) return;
    ForgetDrag();
    const int selected = terrobj_CountSelected();
    if (selected <= 0) return;
    dragValues = (DragValue*)MEM_ALLOC((uint32_t)(sizeof(DragValue) * (size_t)selected), MEMA_ZERO, "objdrag");
    if (!dragValues) return;
    // The loop stops at the number counted above, so it cannot write past the block even if more
    // objects match.
    for (int s = 0; s < TERR_OBJECT_SLOTS && dragCount < selected; s++) {
        const TerrObject* o = terr_GetObject(s);
        if (o && o->id && o->selected) dragValues[dragCount++] = {s, o->rotation[2], o->scale, o->voffset};
    }
}

// Puts the values from before the drag back without a record, so that the
// final value's record holds them.
void EndModelDrag(void) {
    // With no drag stored the count is 0 and nothing happens. That is the case after a key press
    // or a click beside the thumb, which also end in TB_ENDTRACK.
    for (int i = 0; i < dragCount; i++) {
        TerrObject* o = terr_GetObject(dragValues[i].slot);
        if (!o || !o->id) continue;
        // Written straight into the object instead of through terrobj_ApplyPropertyToSelection,
        // which would record an undo group. The caller must apply the final value right after, or
        // the objects stay at their old values.
        o->rotation[2] = dragValues[i].rotation;
        o->scale = dragValues[i].scale;
        o->voffset = dragValues[i].voffset;
    }
    ForgetDrag();
}

}  // namespace

/*
==============
The tool window
==============
*/
HWND objectwnd_Create(HINSTANCE instance, HWND parent) {
    // A second call with the window still alive returns it and leaves its state alone.
    if (ow.toolWindow && IsWindow(ow.toolWindow)) return ow.toolWindow;
    ow.instance = instance;
    // Static, so that the address handed to windlg_RegisterTemplate stays valid after this
    // function returns.
    static DialogTemplate tool;
    const int count = toolwnd_NoModels() ? kToolItemCount : kToolItemCount - 1;
    tool = {OBJECTWND_DIALOG, "Objects", 0, 0, 0, 100, 304, kToolItems, count};
    windlg_RegisterTemplate(&tool);
    ow.toolWindow = CreateDialogParam(instance, MAKEINTRESOURCE(OBJECTWND_DIALOG), parent, ToolDlgProc, 0);
    if (!ow.toolWindow) return nullptr;
    SetCaptions(ow.toolWindow, kToolCaptions, (int)(sizeof kToolCaptions / sizeof kToolCaptions[0]));
    objectwnd_FillFilterBoxes();
    // The list is filled through this string, so it is cleared before the first fill.
    ow.nameFilter[0] = 0;
    objectwnd_FillObjectList(0, 0, 0, 0);
    if (!toolwnd_NoModels()) {
        // Loading is switched on before the preload that depends on it. In the other branch
        // nothing is preloaded and objtype is told that there are no models.
        objtype_SetLoadModels(1);
        objectwnd_PreloadObjects();
    } else {
        objtype_SetNoModels(1);
    }
    SetMode(OBJECTWND_PLACE);
    // From here on the placing code reads the option boxes of this window. objectwnd_Destroy takes
    // the handle back before the window goes.
    objtype_SetOptionWindow(ow.toolWindow);
    CheckDlgButton(ow.toolWindow, kRandomScale, BST_CHECKED);
    CheckDlgButton(ow.toolWindow, kRandomRotation, BST_CHECKED);
    CheckDlgButton(ow.toolWindow, kRandomOffset, BST_UNCHECKED);
    CheckDlgButton(ow.toolWindow, kOverwrite, BST_UNCHECKED);
    ow.arrows[0] = texturewnd_LoadEditorBitmap(kLeftBitmap);
    ow.arrows[1] = texturewnd_LoadEditorBitmap(kRightBitmap);
    if (ow.arrows[0])
        SendDlgItemMessage(ow.toolWindow, OBJECTWND_ROTATE_RIGHT, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)ow.arrows[0]);
    if (ow.arrows[1])
        SendDlgItemMessage(ow.toolWindow, OBJECTWND_ROTATE_LEFT, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)ow.arrows[1]);
    ow.rotationStep = kRotationStep;
    // An undo can change the selection and the selected objects' values.
    undo_SetAfterExecute([](int) { objectwnd_RefreshProperties(); });
    return ow.toolWindow;
}

void objectwnd_Destroy(void) {
    ForgetDrag();
    // The type entries let go of their models first; purging before that would find the models
    // still in use.
    objectwnd_FreeObjectTypes();
    modelmgr_PurgeUnused();
    // A reference, so the null written below also lands in the owner's slot. Destroying the sheet
    // sends its pages WM_DESTROY, and they clear their own entries in ow.pages.
    HWND& sheet = Sheet();
    if (sheet && IsWindow(sheet)) DestroyWindow(sheet);
    sheet = nullptr;
    if (ow.tabTooltip && IsWindow(ow.tabTooltip)) DestroyWindow(ow.tabTooltip);
    objtype_SetOptionWindow(nullptr);
    if (ow.toolWindow && IsWindow(ow.toolWindow)) DestroyWindow(ow.toolWindow);
    for (HBITMAP& b : ow.arrows)
        if (b) DeleteObject(b);
    // The slot belongs to the owner and is set apart from objectwnd_Create, so it is carried over
    // the reset. The undo callback stays installed; with the sheet handle null,
    // objectwnd_RefreshProperties returns at once.
    HWND* slot = ow.sheetSlot;
    ow = ObjectToolData{};
    ow.sheetSlot = slot;
}

HWND objectwnd_GetWindow(void) { return ow.toolWindow; }

void objectwnd_FillFilterBoxes(void) {
    HWND w = ow.toolWindow;
    if (!w) return;
    for (const FilterBox& box : kFilterBoxes) {
        SendDlgItemMessage(w, box.control, CB_RESETCONTENT, 0, 0);
        for (int i = 0; i < box.count; i++)
            SendDlgItemMessage(w, box.control, CB_ADDSTRING, 0, (LPARAM)toolwnd_ObjectLabel(box.firstLabel + i));
        SendDlgItemMessage(w, box.control, CB_SETCURSEL, 0, 0);
    }
}

// Decides whether a definition is listed. The tests add up, and value 0 of a filter switches its
// test off. For example, category 1 with rank 2 and faction 0 lists the units of type
// UNITTYPE_KNIGHT from every faction.
int objectwnd_PassesFilter(const ObjDef* def, int category, int faction, int rank, int tileset, const char* name) {
    if (!def) return 0;
    // Covers the -1 of a box without a selection: nothing passes.
    if (faction < 0 || faction > 4) return 0;
    switch (category) {
    case 1:
        // Category 1 is whatever is neither a building nor a decoration, so a definition of any
        // other type appears here. Rank is tested in this category alone, and the tile set just
        // for decorations.
        if (def->type == OBJDEF_TYPE_BUILDING || def->type == OBJDEF_TYPE_DECORATION) return 0;
        if (rank >= 1 && rank <= 4 && def->unit_type != kRankUnitTypes[rank]) return 0;
        break;
    case 2:
        if (def->type != OBJDEF_TYPE_BUILDING) return 0;
        break;
    case 3:
        if (def->type != OBJDEF_TYPE_DECORATION) return 0;
        if (tileset >= 1 && tileset <= 5 && def->tile_set != kTileSets[tileset]) return 0;
        break;
    default: break;
    }
    if (faction >= 1 && faction <= 3 && def->mega_faction != faction) return 0;
    if (faction == 4 && (def->mega_faction == 1 || def->mega_faction == 3)) return 0;
    // Matches the typed text anywhere in the name, without regard to case.
    if (name && name[0] && !str_FindNoCase(def->name, name)) return 0;
    return 1;
}

void objectwnd_FillObjectList(int category, int faction, int rank, int tileset) {
    HWND w = ow.toolWindow;
    if (!w) return;
    SendDlgItemMessage(w, OBJECTWND_LIST, LB_RESETCONTENT, 0, 0);
    HWND rankBox = GetDlgItem(w, OBJECTWND_RANK), tilesetBox = GetDlgItem(w, OBJECTWND_TILESET);
    // The two boxes lie on the same spot, so exactly one is shown. The rank box stays visible for
    // categories 0 and 2 but is enabled for category 1 alone, the one that uses it.
    ShowWindow(rankBox, category == 3 ? SW_HIDE : SW_SHOW);
    ShowWindow(tilesetBox, category == 3 ? SW_SHOW : SW_HIDE);
    if (category != 3) EnableWindow(rankBox, category == 1);
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* def = objdef_GetObjDefByIndex(i);
        if (!objectwnd_PassesFilter(def, category, faction, rank, tileset, ow.nameFilter)) continue;
        // The list sorts as it fills, so the id must go to the index this call returns; the loop
        // counter would attach it to some other line.
        auto at = SendDlgItemMessage(w, OBJECTWND_LIST, LB_ADDSTRING, 0, (LPARAM)def->name);
        if (at >= 0) SendDlgItemMessage(w, OBJECTWND_LIST, LB_SETITEMDATA, (WPARAM)at, def->id);
    }
    // Each refill selects the first line, whatever was selected before. On an empty list the call
    // fails and nothing is selected, which objectwnd_GetSelectedObjDefID reports as 0.
    SendDlgItemMessage(w, OBJECTWND_LIST, LB_SETCURSEL, 0, 0);
}

// Gets the notifications of the dialog through ToolDlgProc and the other messages from the tool
// frame. What it does not handle goes on to DefWindowProc.
LRESULT objectwnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The unit preview's view turned: it draws again.
    if (message == OBJECTWND_PREVIEW_TURNED) {
        miniunit_SetDirty();
        return 0;
    }
    // Controls can send notifications while the dialog is still being made, before ow.toolWindow
    // is set. Those are not handled here.
    if (message == WM_COMMAND && ow.toolWindow) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        HWND from = (HWND)lParam;
        switch (id) {
        case OBJECTWND_CATEGORY:
        case OBJECTWND_FACTION:
        case OBJECTWND_RANK:
        case OBJECTWND_TILESET:
            if (code == CBN_SELCHANGE) RefillFromBoxes();
            return 0;
        case OBJECTWND_NAME_FILTER:
            if (code == EN_CHANGE) {
                GetDlgItemText(ow.toolWindow, OBJECTWND_NAME_FILTER, ow.nameFilter, sizeof ow.nameFilter);
                RefillFromBoxes();
            }
            return 0;
        case OBJECTWND_LIST:
            // The unit preview shows the line now selected.
            miniunit_SetDirty();
            return 0;
        case OBJECTWND_ROTATE_RIGHT:
        case OBJECTWND_ROTATE_LEFT:
            if (code != BN_CLICKED) return 0;
            terrobj_RotateSelection(id == OBJECTWND_ROTATE_RIGHT ? -ow.rotationStep : ow.rotationStep);
            // Takes the focus off the button and gives it to the parent of the 3D view, so that
            // keys go there again and not to the button.
            if (HWND view = renderwnd_GetWindow()) SetFocus(GetParent(view) ? GetParent(view) : view);
            return 0;
        case OBJECTWND_SELECT_BUTTON:
            // Only the button's own click: the start-up sends this id without one.
            if (from && from == GetDlgItem(ow.toolWindow, id)) SetMode(OBJECTWND_SELECT);
            return 0;
        case OBJECTWND_PLACE_BUTTON:
            // As with Select, only a click carrying the button's handle counts. The selection is
            // cleared before the refresh, so that the refresh finds none and disables the Game
            // page's fields.
            if (from && from == GetDlgItem(ow.toolWindow, id)) {
                SetMode(OBJECTWND_PLACE);
                terrobj_SelectNone();
                objectwnd_RefreshProperties();
            }
            return 0;
        default: break;
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

int objectwnd_GetMode(int invert) { return invert ? ow.mode ^ 1 : ow.mode; }

/*
==============
Object types
==============
*/
void objectwnd_PreloadObjects(void) { objtype_Preload(); }
ObjTypeEntry* objectwnd_GetObjectType(int defId) { return objtype_GetEntry(defId); }
void objectwnd_LoadObjectType(int index) { objtype_Load(index); }

// Returns 0 when there is no window or no selected line, so callers can treat 0 as no definition.
int objectwnd_GetSelectedObjDefID(void) {
    if (!ow.toolWindow) return 0;
    auto at = SendDlgItemMessage(ow.toolWindow, OBJECTWND_LIST, LB_GETCURSEL, 0, 0);
    return at < 0 ? 0 : (int)SendDlgItemMessage(ow.toolWindow, OBJECTWND_LIST, LB_GETITEMDATA, (WPARAM)at, 0);
}

ObjTypeEntry* objectwnd_GetSelectedObjectType(void) { return objectwnd_GetObjectType(objectwnd_GetSelectedObjDefID()); }

int objectwnd_GetSelectedModel(void) {
    const ObjTypeEntry* e = objectwnd_GetSelectedObjectType();
    // An entry without a definition counts as no model, the same as no entry at all.
    return e && e->definition ? e->modelId : 0;
}

const ObjDef* objectwnd_GetSelectedObjDef(void) {
    const ObjTypeEntry* e = objectwnd_GetSelectedObjectType();
    return e ? e->definition : nullptr;
}

void objectwnd_FreeObjectTypes(void) { objtype_Free(); }

/*
==============
The Edit Properties sheet
==============
*/
void objectwnd_SetSheetSlot(HWND* slot) { ow.sheetSlot = slot; }
HWND objectwnd_GetSheet(void) { return Sheet(); }

void objectwnd_ShowPropertySheet(void) {
    HWND& sheet = Sheet();
    // The stored handle can outlive its window, so it is checked before any message goes to it.
    if (sheet && !IsWindow(sheet)) sheet = nullptr;
    // A sheet closed by its close box waits for the loop to destroy it; the command makes a new one now.
    if (sheet && !SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) {
        DestroyWindow(sheet);
        sheet = nullptr;
    }
    if (sheet) {
        objectwnd_RefreshProperties();
        SetFocus(sheet);
        return;
    }
    HWND made = objectwnd_CreatePropertySheet(ow.toolWindow);
    // Stored only after PropertySheet has returned. Until then a null handle tells the pages that
    // the sheet is still being made, which PositionFix relies on and which makes them skip their
    // first refresh.
    Sheet() = made;
    if (made) {
        // Pages made while the handle was not yet stored missed their refresh.
        objectwnd_RefreshProperties();
        SetFocus(made);
    }
}

HWND objectwnd_CreatePropertySheet(HWND parent) {
    // Templates are registered once per tool lifetime; objectwnd_Destroy resets the flag.
    if (!ow.registered) {
        for (const DialogTemplate& t : kPageTemplates) windlg_RegisterTemplate(&t);
        ow.registered = 1;
    }
    // The old handles are cleared before any new page exists, so a page whose tab has not been
    // shown yet reads as null and not as a window of the previous sheet.
    for (HWND& p : ow.pages) p = nullptr;
    static const DLGPROC procs[OBJECTWND_PAGES] = {objectwnd_GamePageProc, objectwnd_ModelPageProc,
                                                   objectwnd_ParticlePageProc, objectwnd_SoundPageProc,
                                                   objectwnd_InventoryPageProc};
    // A local array is enough, as PropertySheet copies the page descriptions before it returns.
    PROPSHEETPAGE pages[OBJECTWND_PAGES]{};
    for (int i = 0; i < OBJECTWND_PAGES; i++) {
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_USETITLE;
        pages[i].hInstance = ow.instance;
        pages[i].pszTemplate = MAKEINTRESOURCE(kPageTemplates[i].id);
        pages[i].pszTitle = text_GetTextOr(kPageTitles[i], kPageTemplates[i].title);
        pages[i].pfnDlgProc = procs[i];
    }
    PROPSHEETHEADER h{};
    h.dwSize = sizeof h;
    // Modeless makes PropertySheet return the window at once instead of waiting for it to close.
    // The callback flag is what gets SheetCallback called.
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK | PSH_NOAPPLYNOW;
    h.hwndParent = parent;
    h.hInstance = ow.instance;
    h.pszCaption = "Edit Properties";
    h.nPages = OBJECTWND_PAGES;
    h.nStartPage = 0;
    h.ppsp = pages;
    h.pfnCallback = SheetCallback;
    INT_PTR made = PropertySheet(&h);
    // PropertySheet gives -1 on failure; both values become null for the caller.
    if (made == -1 || made == 0) return nullptr;
    HWND sheet = (HWND)made;
    // One tool per tab, its rectangle the tab's; the resources hold no tab
    // tips, so each names its page.
    HWND tab = (HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
    // A tooltip window left from an earlier sheet is destroyed first, so at most one exists.
    if (ow.tabTooltip && IsWindow(ow.tabTooltip)) DestroyWindow(ow.tabTooltip);
    ow.tabTooltip =
        CreateWindowEx(0, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    int tabs = tab ? (int)SendMessage(tab, TCM_GETITEMCOUNT, 0, 0) : 0;
    for (int i = 0; ow.tabTooltip && i < tabs && i < OBJECTWND_PAGES; i++) {
        TOOLINFO tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = tab;
        tool.uId = (UINT_PTR)(i + 1);
        // The rectangles are taken once, here. If the tabs are laid out again later, the tips need
        // their rectangles set anew.
        SendMessage(tab, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)&tool.rect);
        str_SafeCopy(ow.tipTexts[i], pages[i].pszTitle, sizeof ow.tipTexts[i]);
        tool.lpszText = ow.tipTexts[i];
        SendMessage(ow.tabTooltip, TTM_ADDTOOL, 0, (LPARAM)&tool);
    }
    // Ties the tooltip to the tab control, which then passes its mouse messages on; without it the
    // tips would not appear.
    if (tab && ow.tabTooltip) SendMessage(tab, TCM_SETTOOLTIPS, (WPARAM)ow.tabTooltip, 0);
    return sheet;
}

HWND objectwnd_GetPage(int templateId) {
    // Gives null for an unknown id and also for a page whose tab has not been shown yet, so a null
    // result does not mean that the sheet is closed.
    for (int i = 0; i < OBJECTWND_PAGES; i++)
        if (kPageTemplates[i].id == templateId) return ow.pages[i] && IsWindow(ow.pages[i]) ? ow.pages[i] : nullptr;
    return nullptr;
}

HWND objectwnd_FindWindow(int dialogId) {
    if (dialogId == OBJECTWND_DIALOG) return ow.toolWindow;
    return Sheet() ? objectwnd_GetPage(dialogId) : nullptr;
}

// Brings the sheet in line with the selection. It runs after an undo, when a page is made and when
// the selection is dropped. Pages not made yet are null, and each refresh function returns early
// on null.
void objectwnd_RefreshProperties(void) {
    HWND sheet = Sheet();
    if (!sheet || !IsWindow(sheet)) return;
    HWND game = ow.pages[kGame];
    if (terrobj_GetSelectionFlag()) {
        if (game)
            for (int c : kGameSelectionControls) EnableWindow(GetDlgItem(game, c), TRUE);
        RefreshSound(ow.pages[kSound]);
        RefreshModel(ow.pages[kModel]);
        RefreshParticle(ow.pages[kParticle]);
        RefreshInventory(ow.pages[kInventory]);
        RefreshGame(game);
        return;
    }
    if (!game) return;
    // Without a selection just the Game page is blanked. Clearing its fields raises EN_CHANGE, but
    // SheetEditable is false without a selection, so the blanks are not applied to anything.
    EnableWindow(GetDlgItem(game, kGameModel), FALSE);
    for (int c : {kGameName, kGameLevel, kGamePlat, kGameHiddenField}) SetDlgItemText(game, c, "");
    EnableWindow(GetDlgItem(game, kGameName), FALSE);
    for (int c : {kGameTeam, kGameGroupA, kGameGroupB, kGameGroupC, kGameGroupD})
        SendDlgItemMessage(game, c, CB_SETCURSEL, 0, 0);
    for (int c : {kGameLevel, kGamePlat, kGameGuard, kGameNoTransfer, kGameFactionSwap})
        EnableWindow(GetDlgItem(game, c), FALSE);
}

// Null goes back to the program's own random stream.
void objectwnd_SetRandom(uint32_t (*random)(void)) { ow.random = random; }

/*
==============
Game page
==============
*/
void objectwnd_ApplyGamePage(HWND page, int control) {
    // Ids outside the Game page's range are dropped before the scratch record is filled; ids
    // inside it that carry no value end in the default case.
    if (control < kGameName || control > kGameGuard) return;
    TerrObject v;
    ObjectToScratch(&v);
    switch (control) {
    case kGameName: GetDlgItemText(page, kGameName, v.name, TERR_OBJECT_NAME_SIZE); break;
    case kGameLevel: v.level = dlgfield_GetInt(page, kGameLevel); break;
    case kGameHp:
        // The field is clamped first and the slider then follows the clamped value, so typing 250
        // leaves 100 in the field and the thumb at the right end.
        v.hppercent = ClampedIntField(page, kGameHp, 0, 100);
        SetSlider(page, kGameHpSlider, v.hppercent);
        break;
    case kGameTeam: v.team = Selected(page, kGameTeam) < 0 ? 0 : Selected(page, kGameTeam); break;
    case kGamePlat: v.plat = dlgfield_GetInt(page, kGamePlat); break;
    case kGameModel:
        // With no line selected there is no definition to change to, so nothing is applied. Team
        // and groups differ: they treat no line as number 0.
        if (Selected(page, kGameModel) < 0) return;
        v.id = SelectedData(page, kGameModel, 0);
        break;
    case kGameGroupA:
    case kGameGroupB:
    case kGameGroupC:
    case kGameGroupD:
        // Finds which of the groups the box stands for and fills that one. The other groups hold
        // the first selected object's values, and the control id keeps them from being copied.
        for (int g = 0; g < TERR_OBJECT_GROUPS; g++)
            if (kGameGroupBoxes[g] == control) v.group[g] = Selected(page, control) < 0 ? 0 : Selected(page, control);
        break;
    case kGameExp:
        v.exppercent = ClampedIntField(page, kGameExp, 0, 100);
        SetSlider(page, kGameExpSlider, v.exppercent);
        break;
    case kGameNoTransfer: v.notransfer = IsDlgButtonChecked(page, kGameNoTransfer) == BST_CHECKED; break;
    case kGameFactionSwap: v.factionswap = IsDlgButtonChecked(page, kGameFactionSwap) == BST_CHECKED; break;
    case kGameGuard: v.behavior = IsDlgButtonChecked(page, kGameGuard) == BST_CHECKED ? 1 : 0; break;
    default: return;
    }
    // The control id says which field of the record counts. Passing the wrong one would copy the
    // first object's unchanged value over the whole selection.
    terrobj_ApplyPropertyToSelection(&v, control);
}

INT_PTR objectwnd_GamePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetCaptions(page, kGameCaptions, (int)(sizeof kGameCaptions / sizeof kGameCaptions[0]));
        PositionFix(page);
        // Making this page is what puts the check mark on the properties command, because it is
        // the start page and so exists whenever a sheet opens. The menu belongs to the parent of
        // the 3D view.
        if (HWND view = renderwnd_GetWindow())
            if (HMENU menu = GetMenu(GetParent(view)))
                CheckMenuItem(menu, OBJECTWND_PROPERTIES_COMMAND, MF_BYCOMMAND | MF_CHECKED);
        for (int s : {kGameExpSlider, kGameHpSlider}) {
            SendDlgItemMessage(page, s, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
            SendDlgItemMessage(page, s, TBM_SETTICFREQ, 25, 0);
        }
        // Stored before the refresh, which reaches the page through ow.pages. On the start page
        // the sheet handle is still null, so its first refresh comes from
        // objectwnd_ShowPropertySheet.
        StorePage(page, kGame);
        if (Sheet()) objectwnd_RefreshProperties();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == CBN_SELENDOK && id != kGameName && id != kGameLevel && id != kGamePlat && id != kGameHp &&
            id != kGameExp)
            objectwnd_ApplyGamePage(page, id);
        else if (code == EN_CHANGE && SheetEditable() && HasFocus(page, id))
            objectwnd_ApplyGamePage(page, id);
        else if (code == BN_CLICKED && (id == kGameGuard || id == kGameFactionSwap || id == kGameNoTransfer))
            objectwnd_ApplyGamePage(page, id);
        return 1;
    }
    case WM_HSCROLL: {
        HWND slider = (HWND)lParam;
        const int code = LOWORD(wParam);
        if (code == TB_THUMBTRACK) {
            // Set before the value is applied, so that the change this message makes is not
            // recorded. It also keeps RefreshGame off the sliders.
            SetDragging(1);
            const int pos = (int)SendMessage(slider, TBM_GETPOS, 0, 0);
            if (slider == GetDlgItem(page, kGameExpSlider)) {
                // The drag goes through the edit field: the position is written as text and then
                // applied as if it had been typed, so slider and field share one path.
                dlgfield_SetTextf(page, kGameExp, "%d", pos);
                objectwnd_ApplyGamePage(page, kGameExp);
            } else if (slider == GetDlgItem(page, kGameHpSlider)) {
                dlgfield_SetTextf(page, kGameHp, "%d", pos);
                objectwnd_ApplyGamePage(page, kGameHp);
            }
        } else if (code == TB_ENDTRACK) {
            SetDragging(0);
        }
        return 1;
    }
    case WM_NOTIFY: {
        auto* header = (NMHDR*)lParam;
        if (header && header->code == TTN_NEEDTEXT && header->idFrom == (UINT_PTR)GetDlgItem(page, kGameExpSlider))
            ((NMTTDISPINFO*)header)->lpszText = const_cast<char*>(kExpTip);
        return 0;
    }
    case WM_DESTROY:
        if (PageIndex(page) == kGame) ow.pages[kGame] = nullptr;
        return 0;
    default: return 0;
    }
}

/*
==============
Model page
==============
*/
void objectwnd_ApplyModelPage(HWND page, int control) {
    // Set before the first field write and cleared on both ways out. If it stayed set, the page
    // would ignore everything typed from then on.
    ow.applying = 1;
    TerrObject v;
    ObjectToScratch(&v);
    bool ok = false;
    switch (control) {
    case kModelRotSlider:
        v.rotation[2] = (float)SliderPos(page, kModelRotSlider);
        dlgfield_SetTextf(page, kModelRot, "%d", (int)v.rotation[2]);
        break;
    case kModelScaleSlider:
        // The slider counts hundredths: position 115 is a scale of 1.15.
        v.scale = Hundredths(SliderPos(page, kModelScaleSlider));
        dlgfield_SetTextf(page, kModelScale, "%1.2f", v.scale);
        break;
    case kModelOffsetSlider:
        // The inverse of the mapping in ShowModelValues. Position 75 gives 2 * 25 = 50 hundredths,
        // an offset of 0.50; position 0 gives 2.00 and position 200 gives -2.00.
        v.voffset = Hundredths(2 * (100 - SliderPos(page, kModelOffsetSlider)));
        dlgfield_SetTextf(page, kModelOffset, "%1.2f", v.voffset);
        break;
    case kModelRotRandom:
        // Whole degrees from 0 to 359; 360 would repeat 0.
        v.rotation[2] = (float)(Random() % 360);
        SetSlider(page, kModelRotSlider, (int)v.rotation[2]);
        dlgfield_SetTextf(page, kModelRot, "%d", (int)v.rotation[2]);
        break;
    case kModelScaleRandom:
        // The remainder 0 to 39 plus 80 gives scales from 0.80 to 1.19, well inside the field's
        // limits of 0.5 and 2.0.
        v.scale = Hundredths((int)(Random() % 40) + 80);
        // Adding 0.5 rounds to the nearest position. A float scale such as 1.13 times 100 can come
        // out just under 113, and the cast alone would then show 112.
        SetSlider(page, kModelScaleSlider, (int)(v.scale * 100.0f + 0.5f));
        dlgfield_SetTextf(page, kModelScale, "%1.2f", v.scale);
        break;
    case kModelOffsetRandom:
        // Even hundredths from 0.00 to 1.98, so the random offset is not negative. One slider step
        // is worth 0.02, so each result falls exactly on a position: 1.98 is position 1.
        v.voffset = Hundredths(2 * (int)(Random() % 100));
        SetSlider(page, kModelOffsetSlider, (int)(100.0f - 50.0f * v.voffset + 0.5f));
        dlgfield_SetTextf(page, kModelOffset, "%1.2f", v.voffset);
        break;
    case kModelRot: {
        // Limits the angle to 0 to 360, and text that is no number counts as 0. Typing 400 gives
        // 360 and rewrites the field; 45.5 is kept as typed and just the thumb drops to 45.
        double n = FieldNumber(page, kModelRot, &ok), c = !ok || n < 0.0 ? 0.0 : n > 360.0 ? 360.0 : n;
        v.rotation[2] = (float)c;
        // The field is rewritten only when its value was refused. Rewriting it at each keystroke
        // would disturb the text while the user is still typing.
        if (!ok || c != n) dlgfield_SetTextf(page, kModelRot, "%d", (int)c);
        SetSlider(page, kModelRotSlider, (int)c);
        break;
    }
    case kModelScale: {
        // The limits 0.5 and 2.0 match the slider's 50 to 200. Text that is no number counts as
        // the lower limit, 0.5.
        double n = FieldNumber(page, kModelScale, &ok), c = !ok || n < 0.5 ? 0.5 : n > 2.0 ? 2.0 : n;
        v.scale = (float)c;
        if (!ok || c != n) dlgfield_SetTextf(page, kModelScale, "%1.2f", c);
        SetSlider(page, kModelScaleSlider, (int)(c * 100.0));
        break;
    }
    case kModelOffset: {
        // The same pattern with limits -2.0 and 2.0: text that is no number gives the lower limit,
        // -2.0, which is the slider's bottom position 200.
        double n = FieldNumber(page, kModelOffset, &ok), c = !ok || n < -2.0 ? -2.0 : n > 2.0 ? 2.0 : n;
        v.voffset = (float)c;
        if (!ok || c != n) dlgfield_SetTextf(page, kModelOffset, "%1.2f", c);
        SetSlider(page, kModelOffsetSlider, (int)(100.0 - 50.0 * c));
        break;
    }
    default:
        // The page has no other control that carries a value.
        ow.applying = 0;
        return;
    }
    terrobj_ApplyPropertyToSelection(&v, control);
    ow.applying = 0;
}

INT_PTR objectwnd_ModelPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetCaptions(page, kModelCaptions, (int)(sizeof kModelCaptions / sizeof kModelCaptions[0]));
        SetWindowText(page, text_GetTextOr(1450, "Model"));
        // The ranges must agree with the conversions in objectwnd_ApplyModelPage: whole degrees,
        // hundredths of scale from 50 to 200, and 200 steps of 0.02 for the offset with 100 as
        // zero.
        SendDlgItemMessage(page, kModelRotSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 360));
        SendDlgItemMessage(page, kModelRotSlider, TBM_SETTICFREQ, 45, 0);
        SendDlgItemMessage(page, kModelScaleSlider, TBM_SETRANGE, TRUE, MAKELPARAM(50, 200));
        SendDlgItemMessage(page, kModelScaleSlider, TBM_SETTICFREQ, 25, 0);
        SendDlgItemMessage(page, kModelOffsetSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 200));
        SendDlgItemMessage(page, kModelOffsetSlider, TBM_SETTICFREQ, 20, 0);
        StorePage(page, kModel);
        if (Sheet()) objectwnd_RefreshProperties();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == BN_CLICKED && (id == kModelRotRandom || id == kModelScaleRandom || id == kModelOffsetRandom))
            objectwnd_ApplyModelPage(page, id);
        else if (code == CBN_SELENDOK)
            objectwnd_ApplyModelPage(page, id);
        else if (code == EN_CHANGE && SheetEditable() && !ow.applying && HasFocus(page, id))
            objectwnd_ApplyModelPage(page, id);
        return 1;
    }
    case WM_HSCROLL: {
        HWND slider = (HWND)lParam;
        const int code = LOWORD(wParam), pos = (int)SendMessage(slider, TBM_GETPOS, 0, 0);
        // Just two horizontal sliders exist on this page, so whatever is not the scale slider is
        // taken as rotation.
        const bool scale = slider == GetDlgItem(page, kModelScaleSlider);
        if (code == TB_THUMBTRACK) {
            // Must stay ahead of SetDragging(1): the suppressed flag is how BeginModelDrag
            // recognises that a drag is already running and its values are saved.
            BeginModelDrag();
            SetDragging(1);
            if (scale) {
                dlgfield_SetTextf(page, kModelScale, "%1.2f", pos * 0.01);
                objectwnd_ApplyModelPage(page, kModelScale);
            } else {
                dlgfield_SetTextf(page, kModelRot, "%d", pos);
                objectwnd_ApplyModelPage(page, kModelRot);
            }
        } else if (code == TB_ENDTRACK) {
            // The order matters. The old values go back first, then recording is switched on, then
            // the final value is applied. For an object dragged from 90 to 180 degrees the record
            // then goes from 90 to 180, and not from 180 to 180.
            EndModelDrag();
            SetDragging(0);
            // The slider's own id is used here, so the value is read from the thumb, which
            // EndModelDrag did not touch.
            objectwnd_ApplyModelPage(page, scale ? kModelScaleSlider : kModelRotSlider);
        }
        return 1;
    }
    case WM_VSCROLL: {
        HWND slider = (HWND)lParam;
        if (slider != GetDlgItem(page, kModelOffsetSlider)) return 1;
        const int code = LOWORD(wParam), pos = (int)SendMessage(slider, TBM_GETPOS, 0, 0);
        if (code == TB_THUMBTRACK) {
            BeginModelDrag();
            SetDragging(1);
            // The same mapping as for the slider, written as text: position 75 gives 25 * 0.02,
            // shown as 0.50.
            dlgfield_SetTextf(page, kModelOffset, "%1.2f", (100 - pos) * 0.02);
            objectwnd_ApplyModelPage(page, kModelOffset);
        } else if (code == TB_ENDTRACK) {
            // The same order as in WM_HSCROLL: old values back, recording on, final value applied.
            EndModelDrag();
            SetDragging(0);
            objectwnd_ApplyModelPage(page, kModelOffsetSlider);
        }
        return 1;
    }
    case WM_DESTROY:
        if (PageIndex(page) == kModel) ow.pages[kModel] = nullptr;
        return 0;
    default: return 0;
    }
}

/*
==============
Particle page
==============
*/
INT_PTR objectwnd_ParticlePageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowText(page, text_GetTextOr(1456, "Particle"));
        SetDlgItemText(page, 1439, text_GetTextOr(1548, "Particle"));
        PositionFix(page);
        StorePage(page, kParticle);
        if (Sheet()) objectwnd_RefreshProperties();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id != kParticleBox) return 1;
        if (code == CBN_SELENDOK || (code == EN_CHANGE && SheetEditable() && HasFocus(page, id))) {
            TerrObject v;
            ObjectToScratch(&v);
            // With no line selected the none particle is applied, so the field does not get an
            // invalid id.
            v.particle = SelectedData(page, kParticleBox, kNoneId);
            terrobj_ApplyPropertyToSelection(&v, kParticleBox);
        }
        return 1;
    }
    case WM_DESTROY:
        if (PageIndex(page) == kParticle) ow.pages[kParticle] = nullptr;
        return 0;
    default: return 0;
    }
}

/*
==============
Sound page
==============
*/
void objectwnd_ApplySoundPage(HWND page, int control) {
    TerrObject v;
    ObjectToScratch(&v);
    switch (control) {
    case kSoundBox:
        // With no line selected the objects keep their sound.
        if (Selected(page, kSoundBox) < 0) return;
        v.soundid = SelectedData(page, kSoundBox, 0);
        break;
    case kSoundVolume: v.soundvolume = SliderPos(page, kSoundVolume); break;
    case kSoundRadius: v.soundradius = SliderPos(page, kSoundRadius); break;
    case kSoundLoop:
    case kSoundRandom:
    case kSoundRandomSlow:
    case kSoundRandomFast:
        // The four boxes are one choice.
        for (int c : kSoundChoice) CheckDlgButton(page, c, c == control ? BST_CHECKED : BST_UNCHECKED);
        // Stores the choice as one value, the one RefreshSound decodes. A new mode needs a bit
        // here, a test there and an entry in kSoundChoice.
        v.soundflag = control == kSoundRandom       ? 0x1
                      : control == kSoundRandomSlow ? 0x2
                      : control == kSoundRandomFast ? 0x4
                                                    : 0;
        break;
    default: return;
    }
    terrobj_ApplyPropertyToSelection(&v, control);
}

INT_PTR objectwnd_SoundPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetCaptions(page, kSoundCaptions, (int)(sizeof kSoundCaptions / sizeof kSoundCaptions[0]));
        PositionFix(page);
        StorePage(page, kSound);
        if (Sheet()) objectwnd_RefreshProperties();
        for (int s : {kSoundVolume, kSoundRadius}) {
            // The refresh above has already set positions. A trackbar starts out with the range 0
            // to 100, so this call does not cut them.
            SendDlgItemMessage(page, s, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
            SendDlgItemMessage(page, s, TBM_SETTICFREQ, 10, 0);
        }
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == CBN_SELENDOK || (code == EN_CHANGE && SheetEditable() && HasFocus(page, id)))
            objectwnd_ApplySoundPage(page, id);
        else if (code == BN_CLICKED &&
                 (id == kSoundRandom || id == kSoundRandomSlow || id == kSoundLoop || id == kSoundRandomFast))
            objectwnd_ApplySoundPage(page, id);
        return 1;
    }
    case WM_HSCROLL: {
        const int code = LOWORD(wParam);
        if (code != TB_THUMBTRACK && code != TB_ENDTRACK) return 1;
        // Updated before the value is applied, so the values passed during the drag go unrecorded
        // while the one applied at TB_ENDTRACK is recorded.
        SetDragging(code == TB_THUMBTRACK);
        // The page has two sliders, so a handle that is not the volume slider's is taken as the
        // radius.
        objectwnd_ApplySoundPage(page, (HWND)lParam == GetDlgItem(page, kSoundVolume) ? kSoundVolume : kSoundRadius);
        return 1;
    }
    case WM_DESTROY:
        if (PageIndex(page) == kSound) ow.pages[kSound] = nullptr;
        return 0;
    default: return 0;
    }
}

/*
==============
Inventory page
==============
*/
void objectwnd_ApplyInventoryPage(HWND page, int control) {
    TerrObject v;
    ObjectToScratch(&v);
    if (control >= kItemFirst && control < kItemFirst + TERR_OBJECT_ITEMS) {
        const int k = control - kItemFirst;
        // Slot k comes from the distance to the first id: control 1359 is slot 2, whose charge
        // field is 1363.
        v.items[k] = SelectedData(page, control, kNoneId);
        // An item with no charges has one.
        if (v.items[k] != kNoneId && dlgfield_GetInt(page, kChargesFirst + k) == 0) {
            // The new count is written to the field first, because the nested call reads it from
            // there. That call fills its own scratch record and applies the charges; the item
            // itself is applied at the end of the outer call. Choosing an item in slot 0 with
            // charge 0 therefore applies charge 1 and then the item.
            dlgfield_SetInt(page, kChargesFirst + k, 1);
            objectwnd_ApplyInventoryPage(page, kChargesFirst + k);
        }
    } else if (control >= kChargesFirst && control < kChargesFirst + TERR_OBJECT_ITEMS) {
        v.charges[control - kChargesFirst] = dlgfield_GetInt(page, control);
    } else {
        return;
    }
    // The outer record may still hold the old charges here. That does no harm, as the control id
    // limits the copy to the item field.
    terrobj_ApplyPropertyToSelection(&v, control);
}

INT_PTR objectwnd_InventoryPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        for (int k = 0; k < TERR_OBJECT_ITEMS; k++) {
            SetDlgItemText(page, 1488 + k, text_GetTextOr(1658, "Slot"));
            SetDlgItemText(page, 1492 + k, text_GetTextOr(726, "Value"));
        }
        PositionFix(page);
        StorePage(page, kInventory);
        // The boxes are still empty at this point; RefreshInventory fills them. If the sheet's
        // handle is not stored yet, the refresh in objectwnd_ShowPropertySheet does it.
        if (Sheet()) objectwnd_RefreshProperties();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == CBN_SELENDOK || (code == EN_CHANGE && SheetEditable() && HasFocus(page, id)))
            objectwnd_ApplyInventoryPage(page, id);
        return 1;
    }
    case WM_DESTROY:
        if (PageIndex(page) == kInventory) ow.pages[kInventory] = nullptr;
        return 0;
    default: return 0;
    }
}
