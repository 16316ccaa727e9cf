/*
The editor's main window: menu 109, the 36-entry toolbar, the floating tool
frame, the command table, the keys and the wheel, the layout of the 3D view
and the status bar, and the About, Goto DCB and Map Properties dialogs.

The tool mode is the toolbar button last pressed with state 1; the frame
mode is the tool whose window the frame shows. Choosing the frame's mode
again hides or shows the frame instead of switching.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/animtable.h"
#include "editor/buildtreedlg.h"
#include "editor/camtools.h"
#include "editor/cloudsdlg.h"
#include "editor/dlgfield.h"
#include "editor/heightwnd.h"
#include "editor/hgt.h"
#include "editor/lightedit.h"
#include "editor/lightlist.h"
#include "editor/objectwnd.h"
#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/program/editscript.h"
#include "editor/program/mainedit.h"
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
#include "editor/teamedit.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/texturewnd.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winmsgbox.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/team.h"

namespace {

// ---------------------------------------------------------------- menu 109

const MenuTemplateItem kMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_FILE_NEW, "&New"},
    {MF_STRING, ID_FILE_OPEN, "&Open..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_FILE_SAVE, "&Save"},
    {MF_STRING, ID_FILE_SAVEAS, "Save &As..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_MAP_PROPERTIES, "&Properties..."},
    {MF_STRING, 32845, "Resi&ze Map..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 32834, "Edit &Cloud..."},
    {MF_STRING, 32817, "Edit &Teams..."},
    {MF_STRING, 32818, "Edit Sc&ripts..."},
    {MF_STRING, 32826, "Edit &Diplomatic Table..."},
    {MF_STRING, 32827, "Edit Strin&g Table..."},
    {MF_STRING, 32828, "Edit Gro&ups..."},
    {MF_STRING, 32829, "Edit Lig&hting..."},
    {MF_STRING, 32832, "Edit &Build Tree..."},
    {MF_STRING, 32833, "Edit Sound &List..."},
    {MF_STRING, 32844, "Edit Ani&m List..."},
    {MF_STRING, 32843, "&Edit Dialogs..."},
    {MF_STRING, ID_EDIT_IGCS, "Edit &IGCs..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_EXIT, "E&xit"},
    {MF_POPUP, 0, "&Edit"},
    {MF_STRING, ID_UNDO, "&Undo"},
    {MF_STRING, ID_REDO, "&Redo"},
    {MF_STRING, 32793, "Select &All"},
    {MF_STRING, 32794, "Select &None"},
    {MF_STRING | MF_END, 32795, "&Invert Selection"},
    {MF_POPUP, 0, "&View"},
    {MF_STRING, 32796, "Object &Properties Toolbar"},
    {MF_STRING, 32846, "&Overhead High"},
    {MF_STRING, 32823, "&Reset View"},
    {MF_STRING, ID_DISPLAY_GRID, "Display &Gridlines"},
    {MF_STRING, ID_DISPLAY_TEXTURES, "Display &Textures"},
    {MF_STRING, ID_DISPLAY_OBJECTS, "Display O&bjects"},
    {MF_STRING, ID_DISPLAY_WATER, "Display &Water"},
    {MF_STRING | MF_END, ID_DISPLAY_COSTMAP, "Display &Costmap"},
    {MF_POPUP, 0, "&Tools"},
    {MF_STRING, TOOL_HEIGHTMAP, "&Height Map"},
    {MF_STRING, TOOL_TEXTURES, "&Textures"},
    {MF_STRING, TOOL_OBJECTS, "&Objects"},
    {MF_STRING, TOOL_WATER, "&Water"},
    {MF_STRING, TOOL_COSTMAP, "&Costmap"},
    {MF_STRING, ID_EXPORT_MAP, "&Export Map..."},
    {MF_STRING, 32842, "&Batch BMS Update..."},
    {MF_STRING, 32847, "Build &Detail Map"},
    {MF_STRING, 32810, "Rebuild &Map"},
    {MF_STRING, 32821, "Rebuild &Lightmap"},
    {MF_STRING | MF_END, 32835, "&SourceSafe..."},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING | MF_END, ID_ABOUT, "&About..."},
};
// The items form one flat list. MF_POPUP opens a submenu, and the item that carries MF_END closes
// it, so a row appended to a popup must take MF_END over from the row before it. Help carries both
// flags because it is also the last popup of the bar. The count comes from the array's size and
// follows added rows by itself.
const MenuTemplate kMenu = {ID_MENU_MAIN, kMenuItems, (int)(sizeof kMenuItems / sizeof kMenuItems[0])};

// Command id = text id of each localised item (ids not in the menu change nothing).
struct MenuText {
    // A pair of numbers with more than one use: id is a command in kMenuTexts and kTooltips but a
    // dialog control in kPropLabels, and text is an id for text_GetTextOr() in all three.
    int id, text;
};
const MenuText kMenuTexts[] = {
    {32778, 1327}, {32777, 1328}, {32776, 1329}, {32788, 1330}, {32789, 1331}, {32845, 1332}, {32834, 1333},
    {32817, 1334}, {32818, 1335}, {32826, 1336}, {32827, 1337}, {32828, 1338}, {32829, 1339}, {32832, 1340},
    {32833, 1341}, {32844, 1342}, {32843, 1343}, {32841, 1344}, {105, 1345},   {32790, 1346}, {32825, 1347},
    {32791, 1348}, {32792, 1349}, {32793, 1350}, {32794, 1351}, {32795, 1352}, {32796, 1353}, {32846, 1354},
    {32823, 1355}, {32801, 1356}, {32802, 1357}, {32803, 1358}, {32831, 1359}, {32837, 1360}, {32804, 1361},
    {32805, 1362}, {32806, 1363}, {32822, 1364}, {32830, 1365}, {32838, 1366}, {32807, 1367}, {32842, 1368},
    {32847, 1369}, {32810, 1370}, {32821, 1371}, {32835, 1372}, {32809, 1373}, {32808, 1374},
};
// Popups have no command id, so their titles are found by position: 1375 is File, 1376 Edit, 1377
// View, 1378 Tools and 1379 Help. Moving a popup on the bar means moving its text id as well.
constexpr int kPopupTextFirst = 1375;
constexpr float kEndCameraHeight = 20.0f;  // the height End puts the camera back to

// ---------------------------------------------------------------- the toolbar

constexpr int kSep = 0;
// One place on the toolbar. An id of 0 (kSep) makes it a separator, and then the image is ignored.
struct ToolbarEntry {
    int id;
    // Index into the image list, which is the position in kToolbarBitmaps and not a bitmap's
    // resource id.
    int image;
};
// The 36 here is repeated in mainedit_CreateToolbar(), for the button array, its loop and
// TB_ADDBUTTONS, so all of them change together. Separators in a row widen the gap between groups:
// at 6 pixels apiece, three of them leave 18.
const ToolbarEntry kToolbarEntries[36] = {
    {kSep, 0},   {32778, 0},  {32777, 1},  {32776, 2},  {kSep, 0},   {kSep, 0}, {kSep, 0}, {32791, 3}, {32792, 4},
    {kSep, 0},   {kSep, 0},   {kSep, 0},   {32790, 5},  {32825, 6},  {kSep, 0}, {kSep, 0}, {kSep, 0},  {32804, 7},
    {32839, 8},  {32805, 9},  {32806, 10}, {32822, 11}, {32838, 12}, {kSep, 0}, {kSep, 0}, {kSep, 0},  {32801, 13},
    {32836, 14}, {32802, 15}, {32803, 16}, {32831, 17}, {32837, 18}, {kSep, 0}, {kSep, 0}, {kSep, 0},  {32807, 19},
};
// Must stay one more than the highest image number in kToolbarEntries (19), and it sizes
// kToolbarBitmaps as well.
constexpr int kToolbarImages = 20;
// Searched by command id when a tip is about to show. A new toolbar button needs a row here too,
// or its tip stays without text.
const MenuText kTooltips[] = {
    {32776, 162}, {32777, 161}, {32778, 160}, {32790, 166}, {32791, 164}, {32792, 165}, {32801, 175}, {32802, 177},
    {32803, 178}, {32804, 168}, {32805, 170}, {32806, 171}, {32807, 182}, {32810, 183}, {32822, 172}, {32824, 181},
    {32825, 167}, {32831, 179}, {32836, 176}, {32837, 180}, {32838, 174}, {32839, 169},
};

// The seven ids the tool-mode change walks, in its order.
const int kModeIds[7] = {TOOL_HEIGHTMAP, TOOL_HEIGHTBRUSH, TOOL_TEXTURES, TOOL_OBJECTS,
                         TOOL_WATER,     ID_PATHS,         TOOL_COSTMAP};

// Ties a display command to its bit in the 3D view's display flags. The table is read twice:
// mainedit_OnCommand() finds the bit to flip, and mainedit_UpdateMenuChecks() walks it to grey the
// one toggle the current tool depends on.
struct DisplayToggle {
    int id;
    uint32_t flag;
};
// ID_DISPLAY_BORDER has no item in kMenuItems, so the menu half of a change to it finds nothing to
// alter and only the toolbar message can have an effect.
const DisplayToggle kToggles[6] = {
    {ID_DISPLAY_GRID, 0x01},  {ID_DISPLAY_TEXTURES, 0x04}, {ID_DISPLAY_OBJECTS, 0x08},
    {ID_DISPLAY_WATER, 0x40}, {ID_DISPLAY_BORDER, 0x02},   {ID_DISPLAY_COSTMAP, 0x80},
};

// ---------------------------------------------------------------- dialog templates

// The picture keeps the proportions of its bitmap (224 x 96); the OK row is the one the
// start-up splash hides.
const DialogItem kSplashItems[] = {
    {MAINEDIT_PICTURE_CLASS, "", ID_SPLASH_PICTURE, 8, 6, 224, 96, 0},
    {"STATIC", "", ID_SPLASH_TEXT, 8, 106, 224, 10, 0},
    {"STATIC", "Map and mission editor. Demo content, free to share.", 1501, 8, 120, 224, 10, 0},
    {"BUTTON", "OK", IDOK, 95, 136, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
// Serves both the start-up splash and the About box. The splash cuts the OK row off after
// creation, so that row has to stay at the bottom. The last number is the count of kSplashItems
// and changes with the list.
const DialogTemplate kSplash = {ID_DLG_SPLASH, "About", DS_MODALFRAME, 0, 0, 240, 156, kSplashItems, 4};

const DialogItem kGotoItems[] = {
    {"BUTTON", "Unit", 1497, 4, 4, 140, 30, BS_GROUPBOX},
    {"EDIT", "", 1200, 10, 16, 128, 12, WS_TABSTOP | ES_AUTOHSCROLL},
    {"BUTTON", "OK", IDOK, 20, 40, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 80, 40, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
// The procedure addresses the group box as 1497 and the edit field as 1200, written as plain
// numbers, so a change of either id must be made there too.
const DialogTemplate kGoto = {ID_DLG_GOTO_DCB, "Go To Unit", DS_MODALFRAME, 0, 0, 150, 60, kGotoItems, 4};

// Control ids need to be unique within one dialog only: 1200 is the bottom bound here and the edit
// field of the Go To Unit dialog. They are also a separate number range from text ids, so 1327 can
// be a control here and a menu text in kMenuTexts.
enum : int {
    kPropAuthor = 1009,
    kPropQuick = 1214,
    kPropMulti = 1215,
    kPropTeams = 1502,
    kPropName = 1216,
    kPropDesc = 1217,
    kPropObjective = 1218,
    kPropArea = 1220,
    kPropBoundLeft = 1202,
    kPropBoundTop = 1203,
    kPropBoundRight = 1201,
    kPropBoundBottom = 1200,
    kPropTroopEasy = 1326,
    kPropTroopNormal = 1327,
    kPropTroopHard = 1328,
    kPropGrouping = 1504,
};
// The English captions are what shows when the text table has no entry, since
// mainedit_SetItemText() then leaves them alone. The order of the rows with WS_TABSTOP is the
// order in which Tab visits them.
const DialogItem kPropItems[] = {
    {"STATIC", "Author", 1347, 4, 4, 60, 10, 0},
    {"EDIT", "", kPropAuthor, 70, 4, 120, 12, WS_TABSTOP},
    {"BUTTON", "Quick mission", kPropQuick, 4, 20, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Multiplayer", kPropMulti, 100, 20, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Team versus team", kPropTeams, 196, 20, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"STATIC", "Name", 1348, 4, 36, 60, 10, 0},
    {"COMBOBOX", "", kPropName, 70, 36, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"STATIC", "Description", 1349, 4, 52, 60, 10, 0},
    {"COMBOBOX", "", kPropDesc, 70, 52, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"STATIC", "Objective", 1350, 4, 68, 60, 10, 0},
    {"COMBOBOX", "", kPropObjective, 70, 68, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"STATIC", "Area", 1351, 4, 84, 60, 10, 0},
    {"COMBOBOX", "", kPropArea, 70, 84, 120, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "Bounds", 1352, 196, 36, 96, 64, BS_GROUPBOX},
    {"EDIT", "", kPropBoundLeft, 204, 48, 36, 12, WS_TABSTOP},
    {"EDIT", "", kPropBoundTop, 248, 48, 36, 12, WS_TABSTOP},
    {"EDIT", "", kPropBoundRight, 204, 64, 36, 12, WS_TABSTOP},
    {"EDIT", "", kPropBoundBottom, 248, 64, 36, 12, WS_TABSTOP},
    {"BUTTON", "Troop transfer", 1354, 4, 104, 188, 32, BS_GROUPBOX},
    {"STATIC", "Easy", 1355, 10, 118, 20, 10, 0},
    {"EDIT", "", kPropTroopEasy, 32, 116, 24, 12, WS_TABSTOP},
    {"STATIC", "Normal", 1356, 62, 118, 28, 10, 0},
    {"EDIT", "", kPropTroopNormal, 92, 116, 24, 12, WS_TABSTOP},
    {"STATIC", "Hard", 1357, 122, 118, 20, 10, 0},
    {"EDIT", "", kPropTroopHard, 146, 116, 24, 12, WS_TABSTOP},
    {"BUTTON", "Team Groupings", 1503, 196, 104, 96, 32, BS_GROUPBOX},
    {"COMBOBOX", "", kPropGrouping, 204, 116, 80, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 180, 144, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 240, 144, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kProperties = {ID_DLG_MAP_PROPERTIES,
                                    "Map Properties",
                                    DS_MODALFRAME,
                                    0,
                                    0,
                                    296,
                                    164,
                                    kPropItems,
                                    (int)(sizeof kPropItems / sizeof kPropItems[0])};

struct WndState {
    // The last number the Go To Unit dialog accepted, from 1 to MAINEDIT_DCB_COUNT - 1; 0 means
    // that none has been entered yet.
    int lastDcbSearch;
    // Set once the window class and the templates are registered, so that a second call to
    // mainedit_RegisterTemplates() does nothing.
    int templatesRegistered;
};
WndState wnd;

// Replaces a control's caption only when the text table has a non-empty entry. The null fallback
// is what tells a missing text apart, and the caption from the template then stays.
void mainedit_SetItemText(HWND dialog, int control, int textId) {
    const char* text = text_GetTextOr(textId, nullptr);
    if (text && *text) SetDlgItemText(dialog, control, text);
}

// The pane has no painting of its own. mainedit_DrawSplashPicture() draws on it from outside,
// through the pane's device context.
LRESULT mainedit_PictureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Draws the splash picture into the pane of the splash or the About box,
// scaled to the pane; a missing picture leaves the pane plain.
void mainedit_DrawSplashPicture(HWND dialog) {
    HWND pane = GetDlgItem(dialog, ID_SPLASH_PICTURE);
    if (!pane) return;
    char path[64];
    snprintf(path, sizeof path, "editor/bitmap%d.bmp", ID_BITMAP_SPLASH);
    // Zero for both sizes loads the bitmap at its own size, which is measured below for the
    // scaling. The handle belongs to this function and is deleted at the end.
    auto picture = (HBITMAP)LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!picture) {
        REPORT(ERROR_LEVEL_ASSET, "mainedit_DrawSplashPicture(): %s is missing", path);
        return;
    }
    int width = 0, height = 0;
    wingdi_BitmapSize(picture, &width, &height);
    RECT client;
    GetClientRect(pane, &client);
    HDC target = GetDC(pane);
    HDC source = CreateCompatibleDC(nullptr);
    if (target && source) {
        SelectObject(source, picture);
        StretchBlt(target, 0, 0, (int)client.right, (int)client.bottom, source, 0, 0, width, height, SRCCOPY);
    }
    // The memory context goes first, because a bitmap cannot be deleted while it is selected into
    // a context. Deleting the context lets go of the picture without putting the old bitmap back.
    if (source) DeleteDC(source);
    if (target) ReleaseDC(pane, target);
    DeleteObject(picture);
}

// The toolbar's pictures by resource id, image 0 to 19 (the water picture serves twice).
const int kToolbarBitmaps[kToolbarImages] = {173, 176, 179, 164, 178, 181, 310, 169, 382, 180,
                                             174, 291, 363, 165, 361, 167, 166, 291, 362, 168};

// A plain face for a picture the data folder lacks, so the buttons keep their places.
HBITMAP mainedit_PlainButton(void) {
    // Builds a 16 x 16 picture, light grey with a dark one-pixel border, in a 32-bit bitmap whose
    // pixels are written directly. The caller owns the result; null means that the bitmap could
    // not be made.
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so row y starts at p[y * 16].
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP face = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!face) return nullptr;
    auto* p = (uint32_t*)bits;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) p[y * 16 + x] = (x == 0 || x == 15 || y == 0 || y == 15) ? 0x404040 : 0xD0D0D0;
    return face;
}

// A picture's number in the list is simply the order in which it was added, so a missing file must
// still add something. If image 3 were left out, button 3 would show picture 4 and all later ones
// would be off by one too.
void mainedit_AddToolbarImages(HIMAGELIST images) {
    int missing = 0;
    for (int id : kToolbarBitmaps) {
        char path[64];
        snprintf(path, sizeof path, "editor/bitmap%d.bmp", id);
        auto picture = (HBITMAP)LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        if (!picture) {
            picture = mainedit_PlainButton();
            missing++;
        }
        if (picture) {
            // The list keeps its own copy of the pixels, so the loaded bitmap can be deleted
            // straight away.
            ImageList_Add(images, picture, nullptr);
            DeleteObject(picture);
        }
    }
    // One report with the total, so an empty data folder gives a single message and not twenty.
    if (missing) REPORT(ERROR_LEVEL_ASSET, "mainedit_CreateToolbar(): %d toolbar pictures are missing", missing);
}

// Enables or greys a command in both places that offer it, so that the toolbar and the menu cannot
// disagree.
void mainedit_EnableToggle(int id, int enable) {
    MainEditData* d = mainedit_Data();
    SendMessage(d->toolbar, TB_ENABLEBUTTON, (WPARAM)id, MAKELPARAM(enable ? 1 : 0, 0));
    EnableMenuItem(d->menu, (UINT)id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void mainedit_ToggleDisplay(int id, uint32_t flag) {
    MainEditData* d = mainedit_Data();
    renderwnd_ToggleDisplayFlag(flag);
    // The state is read back from the view after the flip, not tracked here, so the button and the
    // check mark show what the view really has.
    int on = (renderwnd_GetDisplayFlags() & flag) != 0;
    SendMessage(d->toolbar, TB_PRESSBUTTON, (WPARAM)id, MAKELPARAM(on, 0));
    CheckMenuItem(d->menu, (UINT)id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// The order matters. The button and the check mark are first set as for a newly chosen tool;
// mainedit_UpdateMenuChecks() then either switches the frame or, if the frame already has this
// mode, toggles it and may take both marks off again. Choosing Water twice therefore opens the
// water tool and then hides the frame, while the tool mode is still Water.
void mainedit_ChangeToolMode(int command) {
    MainEditData* d = mainedit_Data();
    // Releasing the other buttons passes state 0, which leaves toolbarMode alone, so the chosen
    // tool is recorded wherever it stands in kModeIds.
    for (int id : kModeIds) mainedit_SetToolbarButton(id, id == command);
    for (int id : kModeIds)
        CheckMenuItem(d->menu, (UINT)id, MF_BYCOMMAND | (id == command ? MF_CHECKED : MF_UNCHECKED));
    mainedit_UpdateMenuChecks(command);
}

// Sends one wheel message to whichever tool is active. It goes by the tool mode and not by the
// frame, so the wheel keeps working while the frame is hidden.
void mainedit_Wheel(int delta) {
    switch (mainedit_GetToolMode()) {
    case TOOL_OBJECTS: {
        // The type chosen in the object tool's list turns a quarter: the next placement faces so.
        ObjTypeEntry* type = objectwnd_GetSelectedObjectType();
        // A full turn is 2^32, so 0x40000000 is a quarter, and adding 0xC0000000 wraps round to
        // the same as taking a quarter away. From 0, one message with a positive delta gives
        // 0xC0000000, and one with a negative delta brings it back to 0. The size of the delta
        // does not count, only its sign.
        if (type) type->rotation += delta > 0 ? 0xC0000000u : 0x40000000u;
        break;
    }
    case TOOL_HEIGHTMAP:
        terr_CurveSelectedHeights(delta);
        terr_ShowSelectionHeight();
        break;
    case TOOL_WATER: dlgfield_MouseWheelRotation(delta); break;
    case TOOL_HEIGHTBRUSH: heightwnd_WheelRaiseLower(delta); break;
    default: break;
    }
}

}  // namespace

// ---------------------------------------------------------------- window and frame

void mainedit_RegisterTemplates(void) {
    if (wnd.templatesRegistered) return;
    // The class of the picture pane has to exist before a dialog made from kSplash is created,
    // since Windows looks up each control's class by name at that moment.
    WNDCLASSEX picture{};
    picture.cbSize = sizeof picture;
    picture.style = CS_OWNDC;
    picture.lpfnWndProc = mainedit_PictureProc;
    picture.lpszClassName = MAINEDIT_PICTURE_CLASS;
    RegisterClassEx(&picture);
    windlg_RegisterTemplate(&kSplash);
    windlg_RegisterTemplate(&kGoto);
    windlg_RegisterTemplate(&kProperties);
    cloudsdlg_RegisterTemplate();
    soundlist_RegisterTemplates();
    stringtable_RegisterTemplates();
    animtable_RegisterTemplates();
    teamedit_RegisterTemplates();
    buildtreedlg_RegisterTemplate();
    mainedit_RegisterFileTemplates();
    winmenu_RegisterTemplate(&kMenu);
    wnd.templatesRegistered = 1;
}

// Registers, loads and creates in a fixed order: the templates come before the menu that is loaded
// by its id, and the menu is translated before the window takes it. Returns 0 if the window cannot
// be made. The toolbar, the tool frame and the 3D view do not exist yet when the window is first
// shown.
int mainedit_CreateMainWindow(void) {
    MainEditData* d = mainedit_Data();
    mainedit_RegisterTemplates();
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = mainedit_WndProc;
    wc.lpszClassName = MAINEDIT_CLASS_NAME;
    wc.hIcon = LoadIcon(d->instance, MAKEINTRESOURCE(ID_ICON_PROGRAM));
    RegisterClassEx(&wc);
    // The handle is kept because check marks and greying are set through d->menu later on, and not
    // through the window.
    d->menu = LoadMenu(d->instance, MAKEINTRESOURCE(ID_MENU_MAIN));
    mainedit_LocalizeMenu(d->menu);
    d->mainWindow =
        CreateWindowEx(0, MAINEDIT_CLASS_NAME, d->title,
                       WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                       CW_USEDEFAULT, CW_USEDEFAULT, 1024, 720, nullptr, d->menu, d->instance, nullptr);
    if (!d->mainWindow) return 0;
    mainedit_SetProgramIcon(d->mainWindow, wc.hIcon);
    // Made as large as the screen, so that a display without a window manager shows it whole too.
    ShowWindow(d->mainWindow, SW_MAXIMIZE);
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0};
    InitCommonControlsEx(&controls);
    return 1;
}

void mainedit_SetProgramIcon(HWND window, HICON resource) {
    // The picture the build draws; without it the window keeps the resource's number alone.
    char path[64];
    snprintf(path, sizeof path, "editor/icon%d.bmp", ID_ICON_PROGRAM);
    auto icon = (HICON)LoadImage(nullptr, path, IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    if (!icon) {
        REPORT(ERROR_LEVEL_ASSET, "mainedit_SetProgramIcon(): %s is missing", path);
        icon = resource;
    }
    // The same handle serves both sizes and is not destroyed here, since the window goes on using
    // it.
    SendMessage(window, WM_SETICON, ICON_BIG, (LPARAM)icon);
    SendMessage(window, WM_SETICON, ICON_SMALL, (LPARAM)icon);
}

// Creates the floating frame as a popup owned by the main window, which keeps it above that
// window. It starts hidden, and mainedit_UpdateMenuChecks() shows it when a tool mode is first
// chosen.
int mainedit_CreateToolWindowFrame(HINSTANCE instance, HWND owner) {
    MainEditData* d = mainedit_Data();
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = mainedit_ToolWindowProc;
    wc.cbWndExtra = 30;
    wc.lpszClassName = MAINEDIT_TOOL_CLASS_NAME;
    RegisterClassEx(&wc);
    // At the right of the maximised main window; a window the display keeps smaller than the
    // screen still shows the frame over itself.
    RECT main{0, 0, GetSystemMetrics(SM_CXSCREEN), 0};
    if (owner) GetWindowRect(owner, &main);
    // Puts the frame's right side near the owner's. With the owner's right edge at 1920, an edge
    // of 2 and a border of 1, x is 1920 - 6 - 154 = 1760, and the 160 wide frame ends at 1920.
    int x = (int)main.right - 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER)) - 154;
    d->toolFrame = CreateWindowEx(WS_EX_TOOLWINDOW, MAINEDIT_TOOL_CLASS_NAME, "Tool Window", WS_POPUP | WS_CAPTION, x,
                                  40, 160, 220, owner, nullptr, instance, nullptr);
    return d->toolFrame != nullptr;
}

// The frame may already be gone together with its owner, hence the IsWindow() test. The mode is
// cleared last, so messages sent during the destruction still reach the tool's handler, and
// afterwards mainedit_ToolWindowProc() falls back to the default handling.
void mainedit_DestroyToolWindowFrame(void) {
    MainEditData* d = mainedit_Data();
    if (d->toolFrame && IsWindow(d->toolFrame)) DestroyWindow(d->toolFrame);
    d->toolFrame = nullptr;
    d->frameMode = 0;
}

int mainedit_CreateSplash(HINSTANCE instance, HWND owner) {
    MainEditData* d = mainedit_Data();
    // (A dialog needs a procedure: without one the window layer makes none, and no splash showed.)
    d->splash = CreateDialogParam(instance, MAKEINTRESOURCE(ID_DLG_SPLASH), owner, mainedit_SplashDlgProc, 0);
    if (!d->splash) return 0;
    RECT r;
    GetWindowRect(d->splash, &r);
    // Takes 38 pixels off the bottom, where the OK row lies, and only then centres the window, so
    // the centring works with the final height.
    MoveWindow(d->splash, (int)r.left, (int)r.top, (int)(r.right - r.left), (int)(r.bottom - r.top) - 38, FALSE);
    mainedit_CenterWindow(d->splash, nullptr, FALSE);
    mainedit_DrawSplashPicture(d->splash);
    mainedit_SetSplashText(1286);
    // Over every window while the editor starts, the main window included.
    SetWindowPos(d->splash, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ShowWindow(d->splash, SW_SHOW);
    return 1;
}

// Does nothing when there is no splash, so progress can be reported whether or not one was made.
// UpdateWindow() repaints at once, without waiting for the message loop to get to it.
void mainedit_SetSplashText(int textId) {
    MainEditData* d = mainedit_Data();
    if (!d->splash) return;
    SetDlgItemText(d->splash, ID_SPLASH_TEXT, text_GetTextOr(textId, ""));
    UpdateWindow(d->splash);
}

// Answers WM_INITDIALOG and nothing else, so no button or key ends the splash;
// mainedit_DestroySplash() takes it down.
INT_PTR mainedit_SplashDlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? 1 : 0; }

void mainedit_DestroySplash(void) {
    MainEditData* d = mainedit_Data();
    if (d->splash && IsWindow(d->splash)) DestroyWindow(d->splash);
    d->splash = nullptr;
}

// Translates the commands by id and then the popup titles by position. An item without a
// translation keeps its English caption. The items are rewritten with plain flags, so this belongs
// before any check mark or greying is set, as in mainedit_CreateMainWindow().
void mainedit_LocalizeMenu(HMENU menu) {
    if (!menu) return;
    for (const MenuText& m : kMenuTexts) {
        const char* text = text_GetTextOr(m.text, nullptr);
        if (text && *text && GetMenuState(menu, (UINT)m.id, MF_BYCOMMAND) != kMenuNotFound)
            ModifyMenu(menu, (UINT)m.id, MF_BYCOMMAND | MF_STRING, (UINT_PTR)m.id, text);
    }
    for (int i = 0; i < 5; i++) {
        const char* text = text_GetTextOr(kPopupTextFirst + i, nullptr);
        HMENU popup = GetSubMenu(menu, i);
        // With MF_POPUP the item argument is the submenu's handle, so the popup is passed back in;
        // otherwise the title would lose its menu.
        if (text && *text && popup) ModifyMenu(menu, (UINT)i, MF_BYPOSITION | MF_POPUP, (UINT_PTR)popup, text);
    }
}

int mainedit_CreateToolbar(HINSTANCE instance, HWND parent) {
    MainEditData* d = mainedit_Data();
    d->toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT, 0, 0,
                                64, 128, parent, (HMENU)(uintptr_t)ID_TOOLBAR, instance, nullptr);
    if (!d->toolbar) return 0;
    // The control must know the size of the button structure before any button is added.
    SendMessage(d->toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessage(d->toolbar, TB_SETBUTTONSIZE, 0, MAKELPARAM(24, 24));
    // Room for the 20 pictures, growing by 4 at a time if more are added.
    d->toolbarImages = ImageList_Create(16, 16, ILC_COLOR8, kToolbarImages, 4);
    mainedit_AddToolbarImages(d->toolbarImages);
    SendMessage(d->toolbar, TB_SETIMAGELIST, 0, (LPARAM)d->toolbarImages);
    TBBUTTON buttons[36] = {};
    for (int i = 0; i < 36; i++) {
        buttons[i].idCommand = kToolbarEntries[i].id;
        // For a separator this field is a width in pixels and not a picture, so it must not
        // receive the image number.
        buttons[i].iBitmap = kToolbarEntries[i].id ? kToolbarEntries[i].image : 6;  // a separator's width
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = kToolbarEntries[i].id ? TBSTYLE_BUTTON : TBSTYLE_SEP;
    }
    SendMessage(d->toolbar, TB_ADDBUTTONS, 36, (LPARAM)buttons);
    SendMessage(d->toolbar, TB_AUTOSIZE, 0, 0);
    // Undo and Redo wait for their stacks to fill.
    SendMessage(d->toolbar, TB_PRESSBUTTON, ID_REDO, MAKELPARAM(1, 0));
    SendMessage(d->toolbar, TB_PRESSBUTTON, ID_UNDO, MAKELPARAM(1, 0));
    EnableMenuItem(d->menu, ID_REDO, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(d->menu, ID_UNDO, MF_BYCOMMAND | MF_GRAYED);
    // Makes Textures the first tool mode. Only the button and toolbarMode change here: the frame's
    // mode is not touched and no frame is shown.
    mainedit_SetToolbarButton(TOOL_TEXTURES, 1);
    texturewnd_AddTooltip(instance, (HWND)SendMessage(d->toolbar, TB_GETTOOLTIPS, 0, 0));
    return 1;
}

// The toolbar is a child window and goes with the main window, but an image list given to it stays
// the program's own and has to be destroyed separately.
void mainedit_DestroyToolbar(void) {
    MainEditData* d = mainedit_Data();
    if (d->toolbarImages) ImageList_Destroy(d->toolbarImages);
    d->toolbarImages = nullptr;
}

int mainedit_GetToolMode(void) { return mainedit_Data()->toolbarMode; }

// The single place in this code where the tool mode is written. Releasing a button (state 0) never
// clears it, so there is still a tool mode when no button is down.
LRESULT mainedit_SetToolbarButton(int id, int state) {
    MainEditData* d = mainedit_Data();
    LRESULT answer = SendMessage(d->toolbar, TB_PRESSBUTTON, (WPARAM)id, MAKELPARAM(state, 0));
    if (state == 1) d->toolbarMode = id;
    return answer;
}

// Sizes the frame around the tool window, not the other way round, and leaves the frame's top left
// corner where the user has put it.
void mainedit_FitToolFrame(HWND toolWindow) {
    MainEditData* d = mainedit_Data();
    if (!toolWindow || !d->toolFrame) return;
    RECT tool, frame;
    GetWindowRect(toolWindow, &tool);
    GetWindowRect(d->toolFrame, &frame);
    // The rectangle starts as the tool's size at the origin. AdjustWindowRect() moves the left and
    // top below zero to make room for border and caption, so the outer size is the difference of
    // the sides. A result of (-3, -22, 153, 203) means a frame of 156 x 225.
    RECT outer = {0, 0, tool.right - tool.left, tool.bottom - tool.top};
    AdjustWindowRect(&outer, WS_POPUP | WS_CAPTION, FALSE);
    MoveWindow(d->toolFrame, (int)frame.left, (int)frame.top, (int)(outer.right - outer.left),
               (int)(outer.bottom - outer.top), TRUE);
    MoveWindow(toolWindow, 0, 0, (int)(tool.right - tool.left), (int)(tool.bottom - tool.top), TRUE);
    ShowWindow(toolWindow, SW_SHOW);
}

// Does one of two things. A new mode shows the frame, swaps the tool window in it and greys the
// display toggle the tool relies on. The current mode only hides or shows the frame and makes the
// check mark and button follow.
void mainedit_UpdateMenuChecks(int mode) {
    MainEditData* d = mainedit_Data();
    if (mode != d->frameMode) {
        if (!IsWindowVisible(d->toolFrame)) ShowWindow(d->toolFrame, SW_SHOW);
        d->frameMode = mode;
        // The Camera Tools sheet shows in its own mode only.
        if (HWND sheet = camtools_GetSheet()) ShowWindow(sheet, mode == ID_PATHS ? SW_SHOW : SW_HIDE);
        mainedit_FitToolFrame(toolwnd_Get(mode));
        // Hides the windows of all other modes. Modes whose window does not exist are skipped.
        for (int i = 0; i < TOOLWND_COUNT; i++)
            if (toolwnd_Mode(i) != mode && toolwnd_Get(toolwnd_Mode(i)))
                ShowWindow(toolwnd_Get(toolwnd_Mode(i)), SW_HIDE);
        // A tool needs to see what it edits, so the matching toggle is greyed while it is in use:
        // in Water mode, Display Water cannot be chosen and the other five can. The height tools
        // and the paths mode give 0, which matches no toggle, so all six are enabled.
        int needs = mode == TOOL_TEXTURES  ? ID_DISPLAY_TEXTURES
                    : mode == TOOL_OBJECTS ? ID_DISPLAY_OBJECTS
                    : mode == TOOL_WATER   ? ID_DISPLAY_WATER
                    : mode == TOOL_COSTMAP ? ID_DISPLAY_COSTMAP
                                           : 0;
        for (const DisplayToggle& t : kToggles) mainedit_EnableToggle(t.id, t.id != needs);
        return;
    }
    // Read before the change, so the value is the new state: a visible frame gives 0 and is
    // hidden, unchecked and released.
    int show = !IsWindowVisible(d->toolFrame);
    ShowWindow(d->toolFrame, show ? SW_SHOW : SW_HIDE);
    CheckMenuItem(d->menu, (UINT)mode, MF_BYCOMMAND | (show ? MF_CHECKED : MF_UNCHECKED));
    // Releasing the button keeps the tool mode.
    SendMessage(d->toolbar, TB_PRESSBUTTON, (WPARAM)mode, MAKELPARAM(show, 0));
}

// Supplies a tip's text at the moment it is needed. An id without a row in kTooltips leaves the
// structure as it came, so the tip gets no text from here.
void mainedit_OnToolbarNotify(HWND, WPARAM, NMHDR* header) {
    if (!header || header->code != TTN_NEEDTEXT) return;
    int id = (int)header->idFrom;
    for (const MenuText& t : kTooltips)
        if (t.id == id) {
            ((NMTTDISPINFO*)header)->lpszText = const_cast<char*>(text_GetTextOr(t.text, ""));
            return;
        }
}

// Gives "<program title> - [<text>]". A null text leaves the brackets empty.
void mainedit_SetTitle(HWND hwnd, const char* text) {
    char title[MAINEDIT_TITLE_SIZE + MAINEDIT_PATH_SIZE];
    str_SafeSprintf(title, sizeof title, "%s - [%s]", mainedit_Data()->title, text ? text : "");
    SetWindowText(hwnd, title);
}

// Lays the window out from the outside in: toolbar and status bar first, because the 3D view takes
// the space they leave and needs the status bar's height, and the drawing device last, once the
// view has its new size. Minimising only sets a flag, and other size codes are ignored.
void mainedit_LayoutWindows(HWND hwnd, WPARAM sizeType) {
    MainEditData* d = mainedit_Data();
    if (sizeType == SIZE_MINIMIZED) {
        d->minimised = 1;
        return;
    }
    if (sizeType != SIZE_RESTORED && sizeType != SIZE_MAXIMIZED) return;
    // The first size messages arrive while the main window is being created and maximised, before
    // there is a toolbar.
    if (d->toolbar) SendMessage(d->toolbar, TB_AUTOSIZE, 0, 0);
    statusbar_Resize();
    RECT client;
    GetClientRect(hwnd, &client);
    renderwnd_Resize(d->frameBorderX, (int)client.right, (int)client.bottom, statusbar_GetHeight());
    // The object list reaches down to the status bar as it paints.
    if (objpalette_GetWindow()) InvalidateRect(objpalette_GetWindow(), nullptr, TRUE);
    d->minimised = 0;
    mainedit_ResizeDevice();
}

void mainedit_ResizeDevice(void) {
    // Size messages come before the device exists, and then there is nothing to resize.
    if (!renderwnd_DeviceCreated()) return;
    if (!renderwnd_ResizeDevice()) REPORT_CAPTION(ERROR_LEVEL_WARNING, "mainedit", "D3D Resize failed");
}

// Selects the first item whose attached value matches and returns its position. With no match it
// clears the selection and returns -1, so a value the list does not know shows as a blank box and
// not as a wrong item.
int mainedit_SelectComboItemByData(HWND combo, LPARAM value) {
    int count = (int)SendMessage(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++)
        if ((LPARAM)SendMessage(combo, CB_GETITEMDATA, (WPARAM)i, 0) == value) {
            SendMessage(combo, CB_SETCURSEL, (WPARAM)i, 0);
            return i;
        }
    SendMessage(combo, CB_SETCURSEL, (WPARAM)-1, 0);
    return -1;
}

// GetKeyState() sets the top bit while a key is down, which makes its 16-bit result negative. A
// key held by an edit script counts just the same.
int mainedit_CtrlHeld(void) { return GetKeyState(VK_CONTROL) < 0 || editscript_CtrlHeld(); }
int mainedit_ShiftHeld(void) { return GetKeyState(VK_SHIFT) < 0 || editscript_ShiftHeld(); }

void mainedit_OnParentNotify(WPARAM wParam, LPARAM lParam) {
    MainEditData* d = mainedit_Data();
    // The low word names the event and lParam the child window. Forgetting the handle here lets
    // mainedit_ShowLightingDialog() open a new dialog after the old one was closed.
    if (LOWORD(wParam) == WM_DESTROY && d->lightingDialog && (HWND)lParam == d->lightingDialog)
        d->lightingDialog = nullptr;
}
int mainedit_LastDcbSearch(void) { return wnd.lastDcbSearch; }

HWND mainedit_ShowLightingDialog(void) {
    MainEditData* d = mainedit_Data();
    // One window edits the lights: a second would leave the loop's keyboard
    // filter with the first one's handle only.
    if (d->lightingDialog && IsWindow(d->lightingDialog)) {
        ShowWindow(d->lightingDialog, SW_SHOW);
        SetForegroundWindow(d->lightingDialog);
        return d->lightingDialog;
    }
    d->lightingDialog = lightlist_ShowLightingDialog(d->mainWindow, 0, 0, 0, 0, d->instance, 0);
    if (!d->lightingDialog) return nullptr;
    mainedit_CenterWindow(d->lightingDialog, d->mainWindow, TRUE);
    ShowWindow(d->lightingDialog, SW_SHOW);
    return d->lightingDialog;
}

// ---------------------------------------------------------------- procedures

LRESULT mainedit_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MainEditData* d = mainedit_Data();
    switch (message) {
    case WM_DESTROY:
        mainedit_Shutdown();
        PostQuitMessage(d->exitCode);
        return 0;
    case WM_SIZE: mainedit_LayoutWindows(hwnd, wParam); break;
    case WM_PAINT:
        // No frame is drawn before start-up has finished, behind a file dialog or while terrain is
        // loading. The message then still goes to DefWindowProc(), which validates the window;
        // without that Windows would keep sending WM_PAINT.
        if (d->ready && !d->fileDialogOpen && !terrlxt_IsLoading()) {
            mainedit_InputStep(1);
            mainedit_RenderFrame();
        }
        break;
    case WM_CLOSE:
        // A cancelled question (or a failed save) refuses the close.
        if (!mainedit_QuerySaveChanges()) return 0;
        // Agreement falls through to DefWindowProc(), which destroys the window and so leads to
        // WM_DESTROY, the shutdown and the quit message.
        break;
    case MAINEDIT_WM_QUERYENDSESSION: return mainedit_QuerySaveChanges();  // 0 holds the session's end
    case MAINEDIT_WM_PARENTNOTIFY: mainedit_OnParentNotify(wParam, lParam); break;
    case WM_QUIT: return 0;
    case WM_ACTIVATEAPP: d->appActive = wParam != 0; return 0;
    case WM_NOTIFY: mainedit_OnToolbarNotify(hwnd, wParam, (NMHDR*)lParam); break;
    case WM_KEYDOWN: mainedit_OnKeyDown(hwnd, message, (int)wParam); break;
    case WM_KEYUP: mainedit_OnKeyUp(hwnd, message, (int)wParam); break;
    case WM_COMMAND: mainedit_OnCommand(hwnd, wParam, lParam); break;
    case WM_EXITSIZEMOVE: mainedit_ResizeDevice(); break;
    default:
        // Passes the whole range of mouse messages on, from moving to the wheel;
        // mainedit_OnMouse() picks out the wheel.
        if (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) mainedit_OnMouse(hwnd, message, wParam);
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT mainedit_ToolWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    int mode = mainedit_Data()->frameMode;
    // The mode is still 0 while the frame is being created, so those messages have no tool to go
    // to.
    if (!mode) return DefWindowProc(hwnd, message, wParam, lParam);
    if (message == WM_CLOSE) {
        // The close box hides the frame; the tool mode stays.
        mainedit_UpdateMenuChecks(mode);
        // Returning here keeps WM_CLOSE from DefWindowProc(), which would destroy the frame and
        // the tool windows in it.
        return 0;
    }
    return toolwnd_Proc(mode, hwnd, message, wParam, lParam);
}

// The detail map takes the map file's base name ("untitled" if it has none).
void mainedit_BuildDetailMap(void) {
    const char* path = mainedit_Data()->mapPath;
    const char* base = path;
    // Both kinds of slash count, and the last one wins: "maps/north\demo.v2.bms" leaves
    // "demo.v2.bms", and cutting at the last dot gives "demo.v2". A path that ends in a slash
    // leaves an empty name and so becomes "untitled".
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\') base = c + 1;
    char name[100];
    // The name is cut in a copy, so the stored map path stays whole.
    str_SafeCopy(name, *base ? base : "untitled", sizeof name);
    char* dot = strrchr(name, '.');
    // A dot in first place is not taken for an extension, since cutting there would leave an empty
    // name.
    if (dot && dot != name) *dot = 0;
    renderwnd_BuildDetailMap(name);
}

// Menu, toolbar and the Ctrl+Y and Ctrl+Z keys all end up here. The file commands are offered
// first, then the switch, and what is left is compared with the display toggles; an unknown id
// does nothing. The whole of wParam is compared, so a control notification with a non-zero high
// word matches no case.
void mainedit_OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    MainEditData* d = mainedit_Data();
    if (mainedit_OnFileCommand((int)wParam)) return;
    switch (wParam) {
    case ID_EXIT:
        // Through the close path, which asks about unsaved changes.
        PostMessage(d->mainWindow, WM_CLOSE, 0, 0);
        return;
    case ID_DOC_FLAG1:
        terr_ToggleFlags(TERR_FLAG_1);
        if (terr_GetFlags() & TERR_FLAG_1) SendMessage(d->toolbar, TB_PRESSBUTTON, ID_DOC_FLAG1, MAKELPARAM(1, 0));
        return;
    case ID_CENTER_VIEW: renderwnd_CenterView(); return;
    case ID_DOC_FLAG4: terr_ToggleFlags(TERR_FLAG_4); return;
    case ID_DOC_FLAG2: terr_ToggleFlags(TERR_FLAG_2); return;
    case ID_MAP_PROPERTIES:
        DialogBoxParam(d->instance, MAKEINTRESOURCE(ID_DLG_MAP_PROPERTIES), d->mainWindow,
                       mainedit_MapPropertiesDlgProc, 0);
        return;
    case CLOUDSDLG_COMMAND: cloudsdlg_Show(d->instance, d->mainWindow); return;
    case LIGHTEDIT_COMMAND: mainedit_ShowLightingDialog(); return;
    case SCRIPTEDIT_SCRIPTS_COMMAND:
    case SCRIPTEDIT_GROUPS_COMMAND:
    case SCRIPTEDIT_CINEMATICS_COMMAND:
    case SCRIPTEDIT_DIALOGUES_COMMAND: {
        // The dialogs change the tables in place: the map is modified when they did.
        const uint32_t before = scriptedit_GetDigest();
        if (wParam == SCRIPTEDIT_SCRIPTS_COMMAND)
            scriptedit_ShowScripts(d->instance, d->mainWindow);
        else if (wParam == SCRIPTEDIT_GROUPS_COMMAND)
            scriptedit_ShowGroups(d->instance, d->mainWindow);
        else if (wParam == SCRIPTEDIT_CINEMATICS_COMMAND)
            scriptedit_ShowCinematics(d->instance, d->mainWindow);
        else
            scriptedit_ShowDialogues(d->instance, d->mainWindow);
        // The digest compares contents, so opening a dialog and leaving everything as it was does
        // not mark the map. The test sees what has changed by the time the dialog function
        // returns.
        if (scriptedit_GetDigest() != before) terr_SetModified();
        return;
    }
    case SOUNDLIST_COMMAND:
    case STRINGTABLE_COMMAND:
    case ANIMTABLE_COMMAND:
    case TEAMEDIT_COMMAND_TEAMS:
    case TEAMEDIT_COMMAND_DIPLOMACY:
    case BUILDTREEDLG_COMMAND: {
        // The map is modified only when the table was.
        const int changes = tabledlg_GetChangeCount();
        if (wParam == SOUNDLIST_COMMAND)
            soundlist_Show(d->mainWindow);
        else if (wParam == STRINGTABLE_COMMAND)
            stringtable_Show(d->mainWindow);
        else if (wParam == ANIMTABLE_COMMAND)
            animtable_Show(d->mainWindow);
        else if (wParam == TEAMEDIT_COMMAND_TEAMS)
            teamedit_ShowTeams(d->mainWindow);
        else if (wParam == TEAMEDIT_COMMAND_DIPLOMACY)
            teamedit_ShowDiplomacy(d->mainWindow);
        else
            buildtreedlg_Show(d->mainWindow);
        if (tabledlg_GetChangeCount() != changes) terr_SetModified();
        return;
    }
    case SOURCESAFE_COMMAND: sourcesafe_ShowDialog(d->instance, d->mainWindow); return;
    case ID_UNDO: undo_Undo(); return;
    case ID_REDO: undo_Redo(); return;
    case OBJECTWND_PROPERTIES_COMMAND: objectwnd_ShowPropertySheet(); return;
    case ID_ABOUT:
        DialogBoxParam(d->instance, MAKEINTRESOURCE(ID_DLG_SPLASH), d->mainWindow, mainedit_AboutDlgProc, 0);
        return;
    case RENDERWND_CMD_DETAIL_MAP: mainedit_BuildDetailMap(); return;
    case RENDERWND_CMD_SELECT_ALL: renderwnd_SelectAll(); return;
    case RENDERWND_CMD_SELECT_NONE: renderwnd_SelectNone(); return;
    case RENDERWND_CMD_INVERT: renderwnd_InvertSelection(); return;
    case RENDERWND_CMD_OVERHEAD_HIGH: renderwnd_SetCameraPreset(RENDERWND_PRESET_OVERHEAD_HIGH); return;
    case RENDERWND_CMD_RESET_VIEW: renderwnd_SetCameraPreset(RENDERWND_PRESET_RESET_VIEW); return;
    case TEXTUREWND_CMD_BRUSH1:
    case TEXTUREWND_CMD_BRUSH3:
    case TEXTUREWND_CMD_BRUSH5: texturewnd_SetBrushSize(texturewnd_BrushOfCommand((int)wParam)); return;
    case ID_MOUSE_LOOK:
        // This command switches mouse look on and off with successive presses, whereas the space
        // bar holds it only while the key is down.
        if (renderwnd_MouseLookActive())
            renderwnd_EndMouseLook();
        else
            renderwnd_BeginMouseLook();
        return;
    case TOOL_HEIGHTMAP:
    case TOOL_TEXTURES:
    case TOOL_OBJECTS:
    case TOOL_WATER:
    case TOOL_COSTMAP:
    case TOOL_HEIGHTBRUSH: mainedit_ChangeToolMode((int)wParam); return;
    default: break;
    }
    for (const DisplayToggle& t : kToggles)
        if ((WPARAM)t.id == wParam) {
            mainedit_ToggleDisplay(t.id, t.flag);
            return;
        }
}

// Each key that is handled returns at once, so the order of the tests decides. Keys that match
// nothing fall through, and the window procedure passes every key on to DefWindowProc()
// afterwards.
void mainedit_OnKeyDown(HWND hwnd, UINT, int key) {
    MainEditData* d = mainedit_Data();
    int ctrl = mainedit_CtrlHeld();
    if (ctrl && key == 'G') {
        DialogBoxParam(d->instance, MAKEINTRESOURCE(ID_DLG_GOTO_DCB), d->mainWindow, mainedit_GotoDcbDlgProc, 0);
        return;
    }
    if (key == 0x78) {  // F9: the heap's figures
        MemStats stats{};
        mem_GetStats(&stats);
        char text[160];
        snprintf(text, sizeof text, "Used:%i,MUsed:%i,Ptrs:%i\nMPtrs:%i,Alloc:%i,Free:%i", (int)stats.currentBytes,
                 (int)stats.peakBytes, (int)stats.currentBlocks, (int)stats.peakBlocks, (int)stats.allocations,
                 (int)stats.frees);
        mainedit_MessageBox(d->mainWindow, text, "Memory Stats", MB_OK);
        return;
    }
    if (ctrl && (key == 'Y' || key == 'Z')) {
        // Sent as a command, so the keys take the same path as the menu items.
        SendMessage(d->mainWindow, WM_COMMAND, (WPARAM)(key == 'Y' ? ID_REDO : ID_UNDO), 0);
        return;
    }
    if (key == VK_SPACE) {
        renderwnd_BeginMouseLook();
        return;
    }
    // Escape drops the chosen height points in the height map tool only; in other modes it does
    // nothing here.
    if (key == VK_ESCAPE && d->toolbarMode == TOOL_HEIGHTMAP) {
        hgt_ClearVertices();
        return;
    }
    if (key == VK_DELETE) {
        // Delete means something in two tools: the height map resets the selected heights and the
        // object tool removes the selected objects. Their result tells whether anything changed,
        // so pressing Delete with no effect does not mark the map as modified.
        int changed = d->toolbarMode == TOOL_HEIGHTMAP ? terr_ResetSelectedHeights()
                      : d->toolbarMode == TOOL_OBJECTS ? terrobj_DeleteSelection()
                                                       : 0;
        if (changed) terr_SetModified();
        return;
    }
    if (key == 0x7A) {  // F11: the texture tool's pictures made from the textures
        texturewnd_RebuildThumbnails();
        return;
    }
    if (key == 0x74) {  // F5: the managers' settings
        d->managersSheet = propsheet_ShowConfigureManagers(d->instance, d->mainWindow);
        return;
    }
}

void mainedit_OnKeyUp(HWND, UINT, int key) {
    if (key == VK_SPACE) renderwnd_EndMouseLook();
    if (key == VK_END) {
        // The camera goes back to its starting height and angles where it stands.
        float position[4];
        uint32_t yaw, pitch, roll;
        renderwnd_GetCamera(position, &yaw, &pitch, &roll);
        // Only the height is replaced: a camera at (100, 50, 75) comes back to (100, 50, 20). The
        // angles read above are not passed on; mainedit_ResetCamera's counterpart in the view sets
        // them.
        position[2] = kEndCameraHeight;
        renderwnd_ResetCamera(position);
    }
}

void mainedit_OnMouse(HWND, UINT message, WPARAM wParam) {
    if (message == WM_MOUSEWHEEL) mainedit_Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
}

// Uses the splash template at its full height, so the OK button shows. IDCANCEL is accepted as
// well because Escape sends it even though the dialog has no Cancel button.
INT_PTR mainedit_AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemText(dialog, ID_SPLASH_TEXT, "Tolan map editor, Version 1.0");
        mainedit_DrawSplashPicture(dialog);
        mainedit_CenterWindow(dialog, mainedit_Data()->mainWindow, FALSE);
        return 1;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return 1;
    }
    return 0;
}

// Accepts whole decimal numbers from 1 to MAINEDIT_DCB_COUNT - 1. Anything else brings up a
// message and leaves the dialog open for another try.
INT_PTR mainedit_GotoDcbDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        const char* caption = text_GetTextOr(1899, "Go To Unit");
        SetWindowText(dialog, caption);
        SetDlgItemText(dialog, 1497, caption);
        mainedit_SetItemText(dialog, IDOK, 0);
        mainedit_SetItemText(dialog, IDCANCEL, 1);
        mainedit_CenterWindow(dialog, mainedit_Data()->mainWindow, FALSE);
        SetFocus(GetDlgItem(dialog, 1200));
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (LOWORD(wParam) != IDOK) return 0;
    char text[MAINEDIT_PATH_SIZE] = "";
    GetDlgItemText(dialog, 1200, text, sizeof text);
    char* end = nullptr;
    long unit = strtol(text, &end, 10);
    // Text that is no number, or a number past its digits, is out of range too.
    if (end == text || (end && *end) || unit < 1 || unit >= MAINEDIT_DCB_COUNT) {
        mainedit_MessageBox(dialog, "DCB Out of Range", "DCB Out of Range", MB_OK | MB_ICONEXCLAMATION);
        return 1;
    }
    // The least map has no placed objects: the search finds none and the selection stays empty.
    wnd.lastDcbSearch = (int)unit;
    // Asks for a repaint of the main window, which is what makes mainedit_WndProc() draw a new
    // frame.
    InvalidateRect(mainedit_Data()->mainWindow, nullptr, FALSE);
    EndDialog(dialog, IDOK);
    return 1;
}

namespace {
// The order name, description, objective, area is shared with the two ids arrays in the Map
// Properties procedure. Changing it in one place only would store one text under another's field.
const int kPropTextCombos[4] = {kPropName, kPropDesc, kPropObjective, kPropArea};
// Control = text id of the dialog's labels.
const MenuText kPropLabels[] = {{1347, 1393}, {kPropQuick, 1385}, {kPropMulti, 1386}, {1348, 1387}, {1349, 1388},
                                {1352, 1389}, {1353, 1390},       {1350, 1391},       {1351, 1392}, {1354, 1282},
                                {1355, 150},  {1356, 151},        {1357, 152}};

void mainedit_FillTextCombo(HWND dialog, int control, int32_t selected) {
    // The map's string table comes with its module; until then the list is empty.
    HWND combo = GetDlgItem(dialog, control);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    (void)selected;
}

// Reads leading digits and ignores what follows, so "12x" gives 12. Text without a number, an
// empty field included, gives the fallback, which lets the caller keep the old value.
int32_t mainedit_ReadInt(HWND dialog, int control, int32_t fallback) {
    char text[32] = "";
    GetDlgItemText(dialog, control, text, sizeof text);
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    return end == text ? fallback : (int32_t)v;
}

// Limits a value to 0 up to what terr_MaxBound() gives for the side, so -5 becomes 0.
int32_t mainedit_ClampBound(int32_t v, int side) {
    int hi = terr_MaxBound(side);
    return v < 0 ? 0 : (v > hi ? hi : v);
}
}  // namespace

// Fills the controls from the map's data when it opens and writes them back only on OK. Cancel
// ends the dialog without touching the map.
INT_PTR mainedit_MapPropertiesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    const TerrMapInfo* info = terr_GetMapInfo();
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, text_GetTextOr(1384, "Map Properties"));
        mainedit_SetItemText(dialog, IDOK, 0);
        mainedit_SetItemText(dialog, IDCANCEL, 1);
        for (const MenuText& label : kPropLabels) mainedit_SetItemText(dialog, label.id, label.text);
        SetDlgItemText(dialog, 1503, "Team Groupings");
        SetDlgItemText(dialog, kPropAuthor, info->author);
        CheckDlgButton(dialog, kPropQuick, (info->attrib & 0x1) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kPropMulti, (info->attrib & 0x2) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kPropTeams, (info->attrib & 0x4) ? BST_CHECKED : BST_UNCHECKED);
        const int32_t ids[4] = {info->nameTextId, info->descTextId, info->objectiveTextId, info->areaTextId};
        for (int i = 0; i < 4; i++) mainedit_FillTextCombo(dialog, kPropTextCombos[i], ids[i]);
        const int bounds[4] = {kPropBoundLeft, kPropBoundTop, kPropBoundRight, kPropBoundBottom};
        for (int i = 0; i < 4; i++) SetDlgItemInt(dialog, bounds[i], info->bounds[i], FALSE);
        const int troops[3] = {kPropTroopEasy, kPropTroopNormal, kPropTroopHard};
        for (int i = 0; i < 3; i++) SetDlgItemInt(dialog, troops[i], (UINT)info->troopTransfer[i], TRUE);
        HWND grouping = GetDlgItem(dialog, kPropGrouping);
        for (int i = 0; i < 13; i++) {
            // The grouping's number is attached to the item, so reading it back does not depend on
            // the item's position in the list.
            int at = (int)SendMessage(grouping, CB_ADDSTRING, 0, (LPARAM)team_GetGroupingName(i));
            SendMessage(grouping, CB_SETITEMDATA, (WPARAM)at, i);
        }
        mainedit_SelectComboItemByData(grouping, info->teamGrouping);
        mainedit_CenterWindow(dialog, mainedit_Data()->mainWindow, FALSE);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (LOWORD(wParam) != IDOK) return 0;
    // Works on a copy: fields the dialog does not show keep their values, and the map gets the
    // result in one step once all the controls have been read.
    TerrMapInfo next = *info;
    GetDlgItemText(dialog, kPropAuthor, next.author, sizeof next.author);
    int32_t* ids[4] = {&next.nameTextId, &next.descTextId, &next.objectiveTextId, &next.areaTextId};
    for (int i = 0; i < 4; i++) {
        HWND combo = GetDlgItem(dialog, kPropTextCombos[i]);
        int at = (int)SendMessage(combo, CB_GETCURSEL, 0, 0);
        int count = (int)SendMessage(combo, CB_GETCOUNT, 0, 0);
        // With nothing selected, as in an empty list, CB_GETCURSEL gives -1 and the text id the
        // map already has is kept.
        if (at >= 0 && at < count) *ids[i] = (int32_t)SendMessage(combo, CB_GETITEMDATA, (WPARAM)at, 0);
    }
    // Clears just the three bits that have a check box and leaves the rest. With 0x13 stored and
    // only Multiplayer ticked, this gives 0x10 and then 0x12.
    next.attrib &= ~0x7u;
    if (IsDlgButtonChecked(dialog, kPropQuick)) next.attrib |= 0x1;
    if (IsDlgButtonChecked(dialog, kPropMulti)) next.attrib |= 0x2;
    if (IsDlgButtonChecked(dialog, kPropTeams)) next.attrib |= 0x4;
    // The map reader keeps each margin inside the map; the dialog keeps what it would.
    const int bounds[4] = {kPropBoundLeft, kPropBoundTop, kPropBoundRight, kPropBoundBottom};
    for (int i = 0; i < 4; i++) {
        // The bounds run left, top, right, bottom, so even positions are measured against the
        // width and odd ones against the height.
        int side = (i % 2 == 0) ? terr_GetWidth() : terr_GetHeight();
        // The limit is applied before the value is narrowed to 16 bits; otherwise -1 would be
        // stored as 65535. An empty field falls back to the old bound.
        next.bounds[i] = (uint16_t)mainedit_ClampBound(mainedit_ReadInt(dialog, bounds[i], next.bounds[i]), side);
    }
    const int troops[3] = {kPropTroopEasy, kPropTroopNormal, kPropTroopHard};
    for (int i = 0; i < 3; i++) {
        int32_t v = mainedit_ReadInt(dialog, troops[i], next.troopTransfer[i]);
        // Negative counts become 0; there is no upper limit here.
        next.troopTransfer[i] = v < 0 ? 0 : v;
    }
    HWND grouping = GetDlgItem(dialog, kPropGrouping);
    int at = (int)SendMessage(grouping, CB_GETCURSEL, 0, 0);
    // A grouping that matched no item left the box blank, and then the stored value is kept.
    if (at >= 0) next.teamGrouping = (int32_t)SendMessage(grouping, CB_GETITEMDATA, (WPARAM)at, 0);
    terr_SetMapInfo(&next);
    // OK marks the map as modified even when no field was changed, since old and new values are
    // not compared.
    terr_SetModified();
    EndDialog(dialog, IDOK);
    return 1;
}
