// Developer windows (see c3devwin.h).
#include "game/ui/c3devwin.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/play/mission.h"
#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3main.h"
#include "game/ui/console.h"
#include "game/ui/groupmgr.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "platform/granny/granny.h"
#include "platform/miles/mss.h"
#include "platform/win32/winfile.h"
#include "shared/core/bspline.h"
#include "shared/core/str.h"
#include "shared/data/buildtree.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"
#include "shared/render/fontmgr.h"
#include "shared/sound/miles.h"
#include "shared/world/animcontrol.h"
#include "shared/world/gblock.h"
#include "shared/world/modeldata.h"
#include "shared/world/terrain.h"
#include "shared/world/tmmodel.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kLineFont = 2;
constexpr int kListId = 1;
constexpr int kOkId = 2;
// Parallel to kPartitionLabel, so the order of the two must stay the same. These figures serve as
// the number after the slash in the readout and as the answer of c3dev_GetPartitionCapacity; Count
// takes its loop bound from dcbs_GetPartitionSize instead, so a figure here that disagrees with
// the object store skews the display but not the walk.
constexpr int kPartitionCapacity[C3DEV_PARTITIONS] = {512, 256, 512, 256, 16384, 512, 256, 256};
const char* const kPartitionLabel[C3DEV_PARTITIONS] = {"Objects", "Buildings", "Walls",       "Props",
                                                       "Decos",   "Markers",   "Projectiles", "Effects"};
constexpr char kDefaultFontFolder[] = "fonts\\fonttest";

// One record is shared by all the window procedures below. Each list pointer has a single slot,
// set when its window is created and nulled when it is destroyed, so the code reckons with one
// open window of each kind. As a static object it starts zeroed: no lists, no edit points, and an
// empty font folder that stands for the default.
struct DevWindows {
    int counts[C3DEV_PARTITIONS];
    int countTimer;
    RWin* upgradeList;
    RWin* buildingList;
    RWin* fontTestList;
    // Working copies in graph units, 0..20 on both axes, with weight used as an angle in degrees.
    // Only the first pointCount entries count. Changes reach the camera track when
    // c3_RebuildTrackSpline copies them over.
    C3EditPoint points[C3DEV_EDIT_POINTS];
    int pointCount;
    int currentTrack;
    // Points into points[] above, or is null when nothing is picked. It survives the release of
    // the mouse button so the wheel can still turn the point, and it must be cleared whenever the
    // array is replaced.
    C3EditPoint* picked;
    uint8_t dragging;
    char fontFolder[WINFILE_MAX_PATH];
};
DevWindows dev;

// A stored pointer is not enough before sending a message to a list: it may be null, or the window
// may have lost its live flag. LiveOrNull folds both cases into null, so callers need a single
// test.
int Live(const RWin* w) { return w && w->live; }
RWin* LiveOrNull(RWin* w) { return Live(w) ? w : nullptr; }

// Sets font, colour and starting point for the Line calls that follow, which pass no position of
// their own. Call it before the first Line of each column; a second call starts a new column
// elsewhere in the window.
void Lines(int x, int y) { rwin_BeginTextLines(kLineFont, x, y, kWhite, 0); }
// The attribute makes the compiler check the arguments against the format: the format is parameter
// 2 and the values start at 3. Keep the numbers in step if a parameter is added.
void Line(RWin* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(RWin* w, const char* format, ...) {
    // vsnprintf cuts a longer line at 255 characters plus the terminator, so long names shorten
    // the text rather than overrun the buffer.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    rwin_DrawTextLine(w, text);
}

const char* DefName(const ObjDef* def) { return def ? def->name : "(NULL)"; }

// The selected object, or "Nothing Selected" drawn and null.
DCB* SelectedOrSay(RWin* w) {
    DCB* d = c3_GetSelectedDCB();
    // Kind 0 marks a record that is not in use, the same test Count applies, so a non-null pointer
    // alone does not prove that an object is selected. Callers must stop drawing when this
    // function returns null, since the message has already been put in the window.
    if (d && d->kind != 0) return d;
    rwin_DrawText(w, 0, "Nothing Selected", 3, 3, kWhite, 0);
    return nullptr;
}

// The caller keeps the result in dev. It may be null if creation fails, which the later Live
// checks absorb.
RWin* MakeList(RWin* parent, int x, int y, int w, int h) {
    RWinDesc d = {};
    d.parent = parent;
    d.flags = RWF_VISIBLE;
    d.id = kListId;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    d.textColour = kWhite;
    d.backgroundColour = 0xFF202020u;
    d.font = kLineFont;
    return rwin_CreateWindow(RWIN_KIND_LISTBOX, &d);
}

// A negative x asks for a button centred along the bottom edge, and y is then ignored. In a 700 by
// 500 parent an 80 by 24 button lands at x = (700 - 80) / 2 = 310 and y = 500 - 24 - 5 = 471. With
// x at 0 or more the position is used as given.
void MakeOk(RWin* parent, int id, int x, int y) {
    RWinDesc d = {};
    d.parent = parent;
    d.flags = RWF_VISIBLE;
    d.id = id;
    d.x = x;
    d.y = y;
    d.width = 80;
    d.height = 24;
    str_SafeCopy(d.bitmap, "dmgbutton.tga", sizeof d.bitmap);
    str_SafeCopy(d.caption, "OK", sizeof d.caption);
    if (RWin* b = rwin_CreateWindow(RWIN_KIND_BUTTON, &d)) {
        // The created button may report no size of its own. The fallback has to come before the
        // centring below, which computes with these two fields.
        if (b->width <= 0) b->width = 80;
        if (b->height <= 0) b->height = 24;
        if (x < 0)
            rwin_MoveWindow(b, (parent->width - b->width) / 2, parent->height - b->height - 5, b->width, b->height);
    }
}

// Recounts the used records of each partition by walking all of them. This is a full scan, which
// is why the draw handler runs it only once in C3DEV_COUNT_EVERY draws.
void Count(void) {
    for (int p = 0; p < C3DEV_PARTITIONS; p++) {
        DCB* start = dcbs_GetPartitionStart(p);
        int n = dcbs_GetPartitionSize(p);
        int used = 0;
        // A partition without storage has a null start; the loop is then skipped and its count
        // becomes 0.
        for (int i = 0; start && i < n; i++)
            if (start[i].kind != 0) used++;
        dev.counts[p] = used;
    }
}

CameraTrack* CurrentTrack(void) {
    // The track table is the camera module's own storage, edited in place
    // by this developer window only.
    return const_cast<CameraTrack*>(c3_GetCameraTrack(dev.currentTrack));
}

}  // namespace

void c3_DevWindowStub(void) {}

// ---------------------------------------------------------------- object counts

int c3dev_GetObjectCount(int p) { return p >= 0 && p < C3DEV_PARTITIONS ? dev.counts[p] : 0; }
// An index outside 0..C3DEV_PARTITIONS - 1 gives 0 rather than reading past the table.
int c3dev_GetPartitionCapacity(int p) { return p >= 0 && p < C3DEV_PARTITIONS ? kPartitionCapacity[p] : 0; }
// Clearing the timer along with the counts means a full interval of draws passes before the next
// scan, and the window shows zeros until then.
void c3dev_ResetObjectCounts(void) {
    memset(dev.counts, 0, sizeof dev.counts);
    dev.countTimer = 0;
}

int64_t c3_ObjectCountWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        // Default drawing comes first so that whatever it paints lies beneath the text; the other
        // draw handlers here keep the same order.
        rwin_DefWindowProc(window, message, a, b);
        // The interval is measured in draws, not in time. The timer goes up by one per draw, and
        // the draw that brings it to C3DEV_COUNT_EVERY resets it and scans, so the figures shown
        // can be up to that many draws old.
        if (++dev.countTimer > C3DEV_COUNT_EVERY - 1) {
            dev.countTimer = 0;
            Count();
        }
        // Four entries to a row, 150 pixels apart. Partition 5, for example, is drawn at x = 5 +
        // 150 * 1 = 155 on the second row, y = 20.
        for (int p = 0; p < C3DEV_PARTITIONS; p++) {
            char text[64];
            str_SafeSprintf(text, sizeof text, "%s: %i/%i", kPartitionLabel[p], dev.counts[p], kPartitionCapacity[p]);
            rwin_DrawText(window, kLineFont, text, 5 + 150 * (p % 4), p < 4 ? 5 : 20, kWhite, 0);
        }
        return 1;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- upgrade and building lists

namespace {
// An id of 0 and an id with no definition print the same "(NULL)" line, so the number of lines
// always matches the number of dependency entries.
void DefLine(RWin* w, int id) {
    const ObjDef* def = id ? objdef_GetObjDefByID(id) : nullptr;
    if (def)
        Line(w, "  %s (%i)", def->name, id);
    else
        Line(w, "  (NULL)");
}
}  // namespace

// On creation the list is filled with one row per upgrade, each carrying the upgrade's index as
// its data. Each draw asks the list for its selection and looks the upgrade up again by that
// index, so no selected upgrade is remembered between messages. Creation and destruction still go
// on to the default procedure after their own work.
int64_t c3_UpgradeListWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: {
        RWinDesc d = {};
        d.parent = window;
        d.flags = RWF_VISIBLE;
        d.x = 10;
        d.y = 5;
        d.width = 300;
        d.height = 20;
        d.textColour = kWhite;
        str_SafeSprintf(d.text, sizeof d.text, "Num Objects: %i", objdef_GetCount());
        rwin_CreateWindow(RWIN_KIND_LABEL, &d);
        // The list starts at 50 and is 110 shorter than the window, which leaves 60 pixels below
        // it for the OK button. In a 500 high window it covers 50..440 and the button starts at
        // 471.
        dev.upgradeList = MakeList(window, 10, 50, 320, window->height - 110);
        rwin_SendMessage(dev.upgradeList, RWM_LB_ADDCOLUMN, 0, 0);
        rwin_SendMessage(dev.upgradeList, RWM_LB_ADDCOLUMN, 295, RWIN_TEXT_RIGHT);
        for (int i = 0; i < upgrade_GetCount(); i++) {
            const Upgrade* u = upgrade_GetUpgradeByIndex(i);
            // Skipping a missing upgrade makes row numbers and upgrade indices drift apart, which
            // is why the index is stored as the row's data below instead of being taken from the
            // row.
            if (!u) continue;
            char text[128];
            // The tab parts the name from the id, to suit the two columns added above.
            str_SafeSprintf(text, sizeof text, "%s\t%i", u->name, u->id);
            int at = (int)rwin_SendMessage(dev.upgradeList, RWM_LB_ADDITEM, (int64_t)(intptr_t)text, 0);
            rwin_SendMessage(dev.upgradeList, RWM_LB_SETDATA, at, i);
        }
        MakeOk(window, kOkId, -1, 0);
        break;
    }
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        RWin* list = LiveOrNull(dev.upgradeList);
        int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
        const Upgrade* u =
            sel >= 0 ? upgrade_GetUpgradeByIndex((int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0)) : nullptr;
        // With no list, no selection or no upgrade behind the row, only the default drawing is
        // shown.
        if (!u) return 1;
        Lines(370, 80);
        Line(window, "%s, ID: %i", u->name, u->id);
        if (const ObjDef* at = objdef_GetObjDefByID(u->researchBuilding))
            Line(window, "Building: %s (%i)", at->name, u->researchBuilding);
        else
            Line(window, "Building: Not Found! (%i)", u->researchBuilding);
        Line(window, "Cost: %i plat", u->researchCost);
        Line(window, "Research Time: %i seconds", u->researchTime);
        Line(window, "Building Dependencies:");
        // Each dependency entry holds both a building id and an upgrade id. The same array is
        // therefore walked twice, once under each heading, and an entry that uses only one of them
        // shows "(NULL)" under the other.
        for (const UpgradeDependency& dep : u->dependencies) DefLine(window, dep.buildingID);
        Line(window, "Upgrade Dependencies:");
        for (const UpgradeDependency& dep : u->dependencies) {
            const Upgrade* need = dep.upgradeID ? upgrade_GetUpgradeByID(dep.upgradeID) : nullptr;
            if (need)
                Line(window, "  %s (%i)", need->name, need->id);
            else
                Line(window, "  (NULL)");
        }
        return 1;
    }
    // Dropping the pointer here keeps later draws and commands from reaching a list whose window
    // is going away.
    case RWM_DESTROY: dev.upgradeList = nullptr; break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Refills the list from the build trees of all factions and returns the number of rows added, or 0
// when the list is not live. It clears the list first, so it can be called again without doubling
// the rows.
int c3dev_FillBuildingList(RWin* list) {
    if (!Live(list)) return 0;
    // Indexed by mega_faction. Entry 0 is null and must never reach the format below; the range
    // check on mega ensures that.
    static const char* const kSuffix[4] = {nullptr, "JT", "VQ", "QM"};
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    int added = 0;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        for (int s = 0; slots && s < BUILDTREE_SLOTS; s++) {
            const ObjDef* building = slots[s].building;
            // A slot is listed only if it has an id and that id has been resolved to a definition;
            // an empty slot or an unresolved one is passed over.
            if (!slots[s].buildingID || !building) continue;
            int mega = building->mega_faction;
            if (mega < 1 || mega > 3) continue;
            char text[128];
            str_SafeSprintf(text, sizeof text, "%s (%s)", building->name, kSuffix[mega]);
            int at = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)text, 0);
            // Packs faction and slot into one number, which the draw handler takes apart by
            // division and remainder. Faction 2, slot 5 is stored as 2 * BUILDTREE_SLOTS + 5. This
            // stays unambiguous because s is always below BUILDTREE_SLOTS; both places must use
            // the same constant.
            rwin_SendMessage(list, RWM_LB_SETDATA, at, f * BUILDTREE_SLOTS + s);
            added++;
        }
    }
    return added;
}

// The rows come from c3dev_FillBuildingList once, at creation. Drawing decodes the selected row's
// data back to a build-tree slot and reads the building, its units and its upgrades straight from
// the tree, so the details are current even if the list is older.
int64_t c3_BuildingListWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        dev.buildingList = MakeList(window, 10, 50, 320, window->height - 110);
        c3dev_FillBuildingList(dev.buildingList);
        MakeOk(window, kOkId, -1, 0);
        break;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        RWin* list = LiveOrNull(dev.buildingList);
        int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
        if (sel < 0) return 1;
        int index = (int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0);
        // The selection must be tested before this point: -1 would not decode to a valid faction
        // and slot.
        BuildTreeSlot* slots = buildtree_GetFactionSlots(index / BUILDTREE_SLOTS);
        if (!slots) return 1;
        const BuildTreeSlot& slot = slots[index % BUILDTREE_SLOTS];
        const ObjDef* bd = slot.building;
        if (!bd) return 1;
        Lines(370, 80);
        Line(window, "%s (%i)", bd->name, bd->id);
        Line(window, "Cost: %i plat", bd->cost);
        Line(window, "Build Time: %i seconds", bd->buildingTime);
        rwin_DrawTextLine(window, nullptr);
        Line(window, "Dependencies:");
        // Dependencies sit in four separate fields, gathered here into a temporary list. Unlike
        // the upgrade window, an id of 0 or one without a definition leaves no line at all.
        for (int dep : {bd->dependency1, bd->dependency2, bd->dependency3, bd->dependency4})
            if (const ObjDef* d = dep ? objdef_GetObjDefByID(dep) : nullptr) Line(window, "  %s (%i)", d->name, dep);
        rwin_DrawTextLine(window, nullptr);
        Line(window, "Units:");
        // The second bound keeps the loop inside unitList even if unitCount is larger than the
        // array.
        for (int u = 0; u < slot.unitCount && u < BUILDTREE_UNITS; u++)
            Line(window, "  %s (%i)", DefName(slot.unitList[u].def), slot.unitList[u].id);
        rwin_DrawTextLine(window, nullptr);
        Line(window, "Upgrades:");
        // The array is indexed by column first, but the loops run level first, so the upgrades
        // that share a level across the columns are printed together and a line break follows each
        // level.
        for (int level = 0; level < BUILDTREE_LEVELS; level++) {
            int n = 0;
            for (int c = 0; c < BUILDTREE_COLUMNS; c++) {
                const BuildTreeUpgrade& up = slot.upgradeColumns[c][level];
                if (!up.upgrade) continue;
                Line(window, "  %s (%i), L%i", up.upgrade->name, up.id, ++n);
            }
            rwin_DrawTextLine(window, nullptr);
        }
        return 1;
    }
    case RWM_DESTROY: dev.buildingList = nullptr; break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- font test

namespace {
const char* FontFolder(void) { return dev.fontFolder[0] ? dev.fontFolder : kDefaultFontFolder; }

// A name found in the folder is used only as a plain file name inside it.
int PlainName(const char* name) { return name && name[0] && c3main_IsPlainFileName(name); }
}  // namespace

// A null or empty folder brings back the default, since FontFolder treats an empty string as "not
// set". The list is not refilled here; call c3_FillFontTestList afterwards to show the new folder.
void c3dev_SetFontTestFolder(const char* folder) {
    str_SafeCopy(dev.fontFolder, folder ? folder : "", sizeof dev.fontFolder);
}
// Filling and the delete command act on whichever list is stored here, so a list made outside the
// font window can be used as well.
void c3dev_SetFontTestList(RWin* list) { dev.fontTestList = list; }

// The folder is searched by path: the working directory is never changed.
int c3_FillFontTestList(int selection) {
    // Returns the number of font files listed, 0 without a live list. A selection outside the new
    // rows falls back to the first row, and an empty folder selects -1, meaning none.
    RWin* list = LiveOrNull(dev.fontTestList);
    if (!list) return 0;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    char pattern[WINFILE_MAX_PATH];
    str_SafeSprintf(pattern, sizeof pattern, "%s\\*.ttf", FontFolder());
    WIN32_FIND_DATA found = {};
    HANDLE find = FindFirstFile(pattern, &found);
    int count = 0;
    // The search handle is invalid when the folder is missing or holds no match. The list then
    // stays empty, and there is no handle to close.
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while loop, continue jumps to the FindNextFile test, so a skipped entry
            // still moves the search forward. The row number stored below counts only accepted
            // files.
            if (!PlainName(found.cFileName) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            int at = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)found.cFileName, 0);
            rwin_SendMessage(list, RWM_LB_SETDATA, at, count);
            count++;
        } while (FindNextFile(find, &found));
        FindClose(find);
    }
    if (selection < 0 || selection >= count) selection = 0;
    rwin_SendMessage(list, RWM_LB_SETSEL, count ? selection : -1, 0);
    return count;
}

// Deletes the selected font file from disk and moves on to a neighbour. The order matters: read
// the selected name, load the neighbour into the font slot, delete the file, then refill the list.
// After the refill the old row no longer gives the old name.
void c3_FontTestCommand(int command) {
    RWin* list = LiveOrNull(dev.fontTestList);
    if (command != C3DEV_FONT_TEST_COMMAND || !list) return;
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    if (sel < 0) return;
    char old[128] = {};
    // A row without text ends the command here, before the font slot or the disk is touched.
    if (rwin_SendMessage(list, RWM_LB_GETTEXT, sel, (int64_t)(intptr_t)old) <= 0 || !old[0]) return;
    // Another font takes slot 11 before the old file goes.
    int other = sel == 0 ? 1 : sel - 1;
    // The neighbour is the row above, or row 1 when the first row is selected: row 3 gives 2, row
    // 0 gives 1. If that row yields no usable name, the font slot keeps what it had.
    char face[128] = {};
    if (rwin_SendMessage(list, RWM_LB_GETTEXT, other, (int64_t)(intptr_t)face) > 0 && PlainName(face))
        fontmgr_ChangeFontData(C3DEV_FONT_SLOT, face, 9, 0);
    // The name is checked again because it comes from the list's text and goes into the path to
    // delete; a name with a folder part would lead the deletion out of the font folder.
    if (PlainName(old)) {
        char path[WINFILE_MAX_PATH];
        str_SafeSprintf(path, sizeof path, "%s\\%s", FontFolder(), old);
        DeleteFile(path);
    }
    // Keeping the same row number selects the file that moves up into the gap. When the last row
    // was deleted, the fill falls back to row 0 and the next line corrects it: with three files
    // and row 2 deleted, count is 2, so row 1 is selected.
    int count = c3_FillFontTestList(sel);
    if (count > 0 && sel >= count) rwin_SendMessage(list, RWM_LB_SETSEL, count - 1, 0);
}

int64_t c3_FontTestWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        // The list must be stored before the fill, which takes it from dev and not from an
        // argument.
        dev.fontTestList = MakeList(window, 10, 10, window->width - 20, window->height - 50);
        c3_FillFontTestList(0);
        // The button's id is the command that c3_FontTestCommand accepts, so pressing OK in this
        // window deletes the selected font file; it does not close the window.
        MakeOk(window, C3DEV_FONT_TEST_COMMAND, -1, 0);
        break;
    case RWM_COMMAND: c3_FontTestCommand((int)a); return 1;
    case RWM_DESTROY: dev.fontTestList = nullptr; break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- camera track graph

void c3_TrackPixelToGraph(const RWin* window, int x, int y, float* gx, float* gy) {
    // Maps a window pixel to graph units, 0..20 on each axis, with y turned over so that larger
    // values lie higher. In a 400 by 400 window pixel (100, 100) becomes x = 5 and y = (1 - 0.25)
    // * 20 = 15. A missing or empty window counts as size 1 to avoid dividing by zero. Nothing is
    // clamped, so a pixel outside the window gives a value outside 0..20.
    float w = window && window->width > 0 ? (float)window->width : 1.0f;
    float h = window && window->height > 0 ? (float)window->height : 1.0f;
    if (gx) *gx = (float)x / w * 20.0f;
    if (gy) *gy = (1.0f - (float)y / h) * 20.0f;
}

// Returns the nearest edit point within C3DEV_PICK_RANGE, or null. The range is in graph units, so
// its reach in pixels grows with the window. The result points into dev.points and is good only
// until c3dev_SetEditPoints replaces them.
C3EditPoint* c3_PickTrackPoint(float gx, float gy) {
    C3EditPoint* best = nullptr;
    float bestDistance = C3DEV_PICK_RANGE;
    for (int i = 0; i < dev.pointCount; i++) {
        float dx = dev.points[i].x - gx, dy = dev.points[i].y - gy;
        float d = std::sqrt(dx * dx + dy * dy);
        // A point exactly at the range limit is accepted while nothing else has been found. After
        // that only a strictly nearer one wins, so of two equally distant points the one with the
        // lower index is kept.
        if (d <= bestDistance && (!best || d < bestDistance)) {
            best = &dev.points[i];
            bestDistance = d;
        }
    }
    return best;
}

void c3_RebuildTrackSpline(void) {
    // Carries the edit points into the current camera track and then into its curve. Call it after
    // any change to a point; until then the drawn curve and the camera keep the old shape.
    CameraTrack* track = CurrentTrack();
    if (!track) return;
    int n = dev.pointCount < C3_TRACK_POINTS ? dev.pointCount : C3_TRACK_POINTS;
    // Component 2 of each track point has no counterpart in the edit points and is left as it was;
    // the weight goes into component 3.
    for (int i = 0; i < n; i++) {
        track->points[i][0] = dev.points[i].x;
        track->points[i][1] = dev.points[i].y;
        track->points[i][3] = dev.points[i].weight;
    }
    // The track's own points are already updated at this stage, so a track without a curve still
    // keeps the edit.
    if (!track->curve) return;
    const float up[3] = {0.0f, 0.0f, 1.0f};
    // Stops at the smaller of the track's and the curve's counts, so no control point outside
    // either is touched. The knots are computed once afterwards, because they depend on the
    // finished set of points.
    for (int i = 0; i < track->pointCount && i < track->curve->count; i++)
        bspline_SetControlPoint(track->curve, track->points[i], i, up, 0);
    bspline_ComputeKnots(track->curve);
}

// Replaces the whole edit set, with the count clamped to 0..C3DEV_EDIT_POINTS. A null source with
// a positive count yields that many zeroed points. The source must not lie inside dev.points,
// because the array is cleared before the copy. The track is not rebuilt here.
void c3dev_SetEditPoints(const C3EditPoint* points, int count) {
    if (count < 0) count = 0;
    if (count > C3DEV_EDIT_POINTS) count = C3DEV_EDIT_POINTS;
    memset(dev.points, 0, sizeof dev.points);
    if (points && count) memcpy(dev.points, points, sizeof dev.points[0] * (size_t)count);
    dev.pointCount = count;
    // The pick and the drag belong to the previous set. Without this reset, the next mouse move or
    // wheel turn would alter an unrelated point.
    dev.picked = nullptr;
    dev.dragging = 0;
}
C3EditPoint* c3dev_GetEditPoint(int i) { return i >= 0 && i < dev.pointCount ? &dev.points[i] : nullptr; }
C3EditPoint* c3dev_GetPickedPoint(void) { return dev.picked; }

namespace {
// The inverse of c3_TrackPixelToGraph, cut to whole pixels: in a 400 by 400 window (5, 15) gives
// back pixel (100, 100). The window must not be null here.
void GraphToPixel(const RWin* w, float gx, float gy, int* x, int* y) {
    *x = (int)(gx / 20.0f * (float)w->width);
    *y = (int)((1.0f - gy / 20.0f) * (float)w->height);
}

void DrawTrackGraph(RWin* window) {
    rwin_DrawRectOutline(window, 0, 0, window->width, window->height, 0xFF404040u);
    // Grid lines stand 2 graph units apart. One pass draws a vertical and a horizontal line, and
    // the tenth pair falls on the right and top edges.
    for (int i = 1; i <= 10; i++) {
        int x, y;
        GraphToPixel(window, 2.0f * (float)i, 2.0f * (float)i, &x, &y);
        rwin_DrawLine(window, x, 0, x, window->height, 0x40000000u);
        rwin_DrawLine(window, 0, y, window->width, y, 0x40000000u);
    }
    const CameraTrack* track = c3_GetCameraTrack(dev.currentTrack);
    if (track && track->curve && track->curve->count > 0) {
        // The parameter t is a fraction of the curve's length in knots, so each step is scaled by
        // the curve's end before evaluation. Neighbouring positions are joined by straight
        // segments, using components 0 and 1 only.
        float end = bspline_GetEnd(track->curve);
        float prev[4] = {}, cur[4] = {};
        bspline_EvalPosition(track->curve, 0.0f, prev);
        for (int s = 1; s < 20; s++) {
            float t = 0.05f * (float)s;
            if (t > 1.99f) break;
            bspline_EvalPosition(track->curve, t * end, cur);
            int x0, y0, x1, y1;
            GraphToPixel(window, prev[0], prev[1], &x0, &y0);
            GraphToPixel(window, cur[0], cur[1], &x1, &y1);
            rwin_DrawLine(window, x0, y0, x1, y1, 0xFFA0A0A0u);
            memcpy(prev, cur, sizeof prev);
        }
    }
    int shown = track ? track->pointCount : 0;
    for (int i = 0; i <= shown && i < dev.pointCount; i++) {
        int x, y;
        GraphToPixel(window, dev.points[i].x, dev.points[i].y, &x, &y);
        // The picked point is found by comparing addresses, which works because picked refers to
        // an element of this same array. It shows green, the others blue.
        uint32_t colour = &dev.points[i] == dev.picked ? 0xFF00F000u : 0xFF0000F0u;
        // Shifting by 4 centres the 8 by 8 mark on the point. The marks are drawn after the curve
        // so they stay visible on top of it.
        rwin_DrawBitmap(window, x - 4, y - 4, 8, 8, nullptr, colour);
    }
}
}  // namespace

// Pressing the button picks a point or, on empty ground, clears the pick. Moving with the button
// held drags the picked point, and the wheel turns its weight. Both kinds of edit rebuild the
// spline at once, so the next draw shows the result.
int64_t c3_CameraTrackWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_LBUTTONDOWN: {
        dev.dragging = 1;
        float gx, gy;
        c3_TrackPixelToGraph(window, rwin_PointX(b), rwin_PointY(b), &gx, &gy);
        dev.picked = c3_PickTrackPoint(gx, gy);
        return 1;
    }
    case RWM_LBUTTONUP: dev.dragging = 0; return 1;
    case RWM_MOUSEMOVE:
        // Both tests are needed. The dragging flag ignores a button that was pressed elsewhere
        // before the pointer came in, and the button bit stops the drag if the release never
        // reached this window.
        if ((a & MK_LBUTTON) && dev.dragging && dev.picked) {
            c3_TrackPixelToGraph(window, rwin_PointX(b), rwin_PointY(b), &dev.picked->x, &dev.picked->y);
            c3_RebuildTrackSpline();
        }
        return 1;
    case RWM_MOUSEWHEEL:
        if (dev.picked) {
            // The wheel movement is the signed high word of a, 120 to a notch; the cast keeps the
            // sign. Integer division drops movements smaller than a notch. One notch forward takes
            // a degree off, so 0 becomes -1 and wraps to 359; one notch back from 359 gives 360
            // and wraps to 0.
            dev.picked->weight -= (float)((int16_t)(a >> 16) / 120);
            if (dev.picked->weight < 0.0f) dev.picked->weight += 360.0f;
            if (dev.picked->weight > 359.0f) dev.picked->weight -= 360.0f;
            c3_RebuildTrackSpline();
        }
        return 1;
    case RWM_DRAW:
        rwin_DefWindowProc(window, message, a, b);
        DrawTrackGraph(window);
        return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- sound channels

const char* c3dev_SampleStatusName(uint32_t status) {
    switch (status) {
    case AIL_STATUS_FREE: return "Free";
    case AIL_STATUS_DONE: return "Done";
    case AIL_STATUS_PLAYING: return "Playing";
    case AIL_STATUS_STOPPED: return "Stopped";
    case AIL_STATUS_RELEASED: return "Playing But Released";
    default: return "Unknown";
    }
}

// Fills one row for each slot that has a sample handle and returns the number of rows, at most
// capacity. Free slots are skipped without a gap, so the number at the start of a row counts rows
// and is not the slot index.
int c3dev_GetSoundRows(C3SoundRow* rows, int capacity) {
    const MilesData* m = miles_GetData();
    if (!m || !rows) return 0;
    int n = 0;
    uint32_t colour = kWhite;
    for (int i = 0; i < MILES_SLOTS && n < capacity; i++) {
        AilSample* h = m->slots[i].handle;
        if (!h) continue;
        C3SoundRow& r = rows[n];
        // Clearing the row leaves levels as an empty string unless the sample is playing; the
        // window relies on that to decide whether to draw the column.
        r = {};
        uint32_t status = AIL_sample_status(h);
        if (status == AIL_STATUS_PLAYING) colour = 0xFFF00000u;
        if (status == AIL_STATUS_DONE) colour = 0xFFD0D010u;
        r.colour = colour;
        str_SafeSprintf(r.status, sizeof r.status, "%02d - %s", n, c3dev_SampleStatusName(status));
        str_SafeSprintf(r.file, sizeof r.file, "%s", m->slots[i].name);
        str_SafeSprintf(r.handle, sizeof r.handle, "0x%llX", (unsigned long long)(uintptr_t)h);
        if (status == AIL_STATUS_PLAYING) {
            float left = 0.0f, right = 0.0f;
            AIL_sample_volume_levels(h, &left, &right);
            // Levels are shown as percentages: 0.5 on the left and 1.0 on the right read "
            // 50/100".
            str_SafeSprintf(r.levels, sizeof r.levels, "%3i/%3i", (int)(left * 100.0f), (int)(right * 100.0f));
        }
        str_SafeCopy(r.loop, AIL_sample_loop_count(h) == -1 ? "Looping" : "-", sizeof r.loop);
        n++;
    }
    return n;
}

int64_t c3_SoundChannelWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DefWindowProc(window, message, a, b);
    const MilesData* m = miles_GetData();
    char text[64];
    str_SafeSprintf(text, sizeof text, "Digital Files: %d", m ? m->cacheCount : 0);
    rwin_DrawText(window, kLineFont, text, 20, 20, kWhite, 0);
    str_SafeSprintf(text, sizeof text, "Digital Count: %d", m ? (int)m->handleCount : 0);
    rwin_DrawText(window, kLineFont, text, 20, 40, kWhite, 0);
    // The buffer has a row for each slot, so the capacity check never cuts the list short here.
    C3SoundRow rows[MILES_SLOTS];
    int n = c3dev_GetSoundRows(rows, MILES_SLOTS);
    for (int i = 0; i < n; i++) {
        int y = 70 + 16 * i;
        rwin_DrawText(window, kLineFont, rows[i].status, 20, y, kWhite, 0);
        rwin_DrawText(window, kLineFont, rows[i].file, 120, y, rows[i].colour, 0);
        rwin_DrawText(window, kLineFont, rows[i].handle, 370, y, rows[i].colour, 0);
        if (rows[i].levels[0]) rwin_DrawText(window, kLineFont, rows[i].levels, 470, y, rows[i].colour, 0);
        rwin_DrawText(window, kLineFont, rows[i].loop, 570, y, rows[i].colour, 0);
    }
    return 1;
}

// ---------------------------------------------------------------- camera and interface state

int64_t c3_CameraInfoWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DefWindowProc(window, message, a, b);
    static const char* const kModes[3] = {"Follow", "Orbit", "Ride"};
    DCB* cam = c3_GetPlayerCamera();
    Lines(3, 3);
    if (cam && cam->kind != 0) {
        Line(window, "Camera DCB: %i (%s)", cam->id, DefName(cam->def));
        // A camera record may lack its extra block. The mode, field of view, light and track lines
        // are then left out, while angles and position still come from the record itself.
        const CameraState* c = cam->extra ? &cam->extra->camera : nullptr;
        if (c) {
            Line(window, " Mode: %s", c->mode >= 0 && c->mode < 3 ? kModes[c->mode] : "Unknown");
            Line(window, " FOV: %i", (int)c->fieldOfView);
            // The light the screen tint lets through.
            float tint = c->tintAlpha < 0.0f ? 0.0f : c->tintAlpha > 1.0f ? 1.0f : c->tintAlpha;
            // A tint alpha of 0.25 leaves 75 percent. The clamp above keeps the result within
            // 0..100.
            Line(window, " Light Level: %i%%", (int)lroundf((1.0f - tint) * 100.0f));
        }
        // Binary angles: the top 10 bits in steps of 360 / 1024 degrees.
        Line(window, " Yaw: %.0f, Pitch: %.0f", (double)(cam->facing >> 22) * 0.3515625,
             (double)(cam->tiltX >> 22) * 0.3515625);
        // Positions are fixed point with 16 fraction bits: 98304 / 65536 = 1.5.
        float x = (float)cam->x / 65536.0f, y = (float)cam->y / 65536.0f, z = (float)cam->z / 65536.0f;
        Line(window, " Position: %.2f, %.2f, %0.2f", (double)x, (double)y, (double)z);
        // The camera's place on its track is its zoom (0..1.99).
        if (c) Line(window, " Track: %.2f", (double)c->zoom);
        // Height above the ground under the camera. The terrain is asked only when it is
        // allocated; otherwise 0 is subtracted and the line shows the plain z.
        Line(window, "Height: %.2f", (double)(z - (terrain_IsAllocated() ? terrain_GetHeight(x, y, 0) : 0.0f)));
    } else {
        Line(window, "Camera DCB: 0 (NULL)");
    }
    const MissionData* m = mission_GetData();
    Line(window, "DCBs Rendered: %i", m ? m->renderedObjectCount : 0);
    Line(window, "Selected: %i", c3_GetSelectionCount());
    // The time of day is counted in seconds: 45000 gives 45000 / 3600 = 12 hours and 45000 / 60 %
    // 60 = 30 minutes. Without mission data the line reads 00:00 (Night).
    int seconds = m ? m->timeOfDay : 0;
    if (m && m->daytime)
        Line(window, "Time: %02i:%02i (Day)", seconds / 3600, seconds / 60 % 60);
    else
        Line(window, "Time: %02i:%02i (Night)", seconds / 3600, seconds / 60 % 60);
    return 1;
}

int64_t c3_InterfaceStateWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        // The window places itself on creation, so this position, size and background override
        // those in its entry of the c3dev_OpenWindow table. Change both together.
        rwin_MoveWindow(window, 80, 40, 300, 160);
        window->backgroundColour = 0x7F000000u;
        break;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        const C3InterfaceState* s = c3_GetInterfaceState();
        // The interface state may be null. The lines below then show no main object and the names
        // for state 0.
        DCB* main = s ? s->mainDCB : nullptr;
        DCB* sel = c3_GetSelectedDCB();
        Lines(3, 3);
        Line(window, "C3Data.team: %i", c3_GetLocalTeam());
        Line(window, "C3Data.megafaction: %s", objdef_GetMegaFactionName(c3_GetLocalFaction()));
        if (main)
            Line(window, "Main DCB: %i (%s)", main->id, DefName(main->def));
        else
            Line(window, "Main DCB: 0 (NULL)");
        if (sel)
            Line(window, "Selected DCB: %i (%s)", sel->id, DefName(sel->def));
        else
            Line(window, "Selected DCB: 0 (NULL)");
        Line(window, "Interface state: %s", c3_GetInterfaceStateName(s ? s->state : 0));
        Line(window, "Interface newstate: %s", c3_GetInterfaceStateName(s ? s->newState : 0));
        Line(window, "Interface display state: %s", c3_GetDisplayStateName(s ? s->displayState : 0));
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- the selected object

uint32_t c3_AnimStateItemColour(int64_t state, int32_t selected) {
    (void)selected;
    // Colour callback for the rows of the animation combo box, where each row's data is a state
    // number. It asks for the selected object on each call, so the colours follow the selection
    // without refilling the list: green when the object's visual has an animation for the state,
    // black when it has none or nothing is selected.
    DCB* d = c3_GetSelectedDCB();
    if (!d || d->kind == 0) return 0xFF000000u;
    return gblock_GetStateAnimationId(dcbs_GetVisual(d), (int)state) != MODELDATA_NO_ANIMATION ? 0xFF00FF00u
                                                                                               : 0xFF000000u;
}

namespace {
void IdentityLine(RWin* w, const DCB* d) {
    // The line grows with what is known. Without the extra block there is only the id; with it the
    // name is added; the four script tags appear only if the id also leads back to a record in the
    // object store.
    if (!d->extra)
        Line(w, "ID: %i", d->id);
    else if (!dcbs_GetDCBByID(d->id))
        Line(w, "%s, ID: %i", DefName(d->def), d->id);
    else
        Line(w, "%s, ID: %i, Groups: %i %i %i %i", DefName(d->def), d->id, d->extra->scriptTags[0],
             d->extra->scriptTags[1], d->extra->scriptTags[2], d->extra->scriptTags[3]);
}

// The animation a track of the visual plays, by its state's display name.
void TrackLine(RWin* w, const char* label, const gblock& g, int track) {
    // The track number is used as an index without a check, so pass only 0 or 1, as the
    // selected-object window does.
    const GBlockStateInfo* info = gblock_GetStateInfo(g.track[track].state);
    if (info)
        Line(w, "%s: %s", label, info->name);
    else
        Line(w, "%s: ERROR NULL DEF!", label);
}

// The current animation of the drawn copy ("None" without one).
const char* CurrentAnim(const DCB* d) {
    // Only the instance of model level 0 is examined, together with the model's control. Without a
    // drawn copy a null target is passed on purpose.
    const TmModel* m = dcbs_GetVisual(d)->instance;
    if (!m) return animcontrol_GetCurrentAnimName(nullptr);
    AnimTarget t = {};
    t.instance = m->levels[0].instance;
    t.control = m->control;
    return animcontrol_GetCurrentAnimName(&t);
}

const char* ModelName(const DCB* d) {
    // The name in the loaded model data wins. If no data is bound, or its name is empty, the name
    // is looked up by model id.
    if (const ModelData* data = dcbs_GetVisual(d)->model.data; data && data->name[0]) return data->name;
    const char* name = modeldata_GetModelName(dcbs_GetVisual(d)->modelID);
    return name ? name : "(NULL)";
}

// A full turn is 2^32 steps, so 0x40000000 reads as 90 degrees.
double Degrees(uint32_t angle) { return (double)angle * (360.0 / 4294967296.0); }

// Control ids within the selected-object window. The four rank buttons take 5..8, counted up from
// kFirstRank, and kHighlight follows directly at 9, so a fifth rank button would collide with it.
constexpr int kAnimCombo = 4, kPlayAnim = 3, kHighlight = 9, kFirstRank = 5;
constexpr int kAnimStates = 37;

// General maker for the combo box and buttons of this window. Null bitmap or caption leaves that
// field empty, and a control that reports no width or height gets the requested size for both.
RWin* Control(RWin* parent, int kind, int id, int x, int y, int w, int h, const char* bitmap, const char* caption) {
    RWinDesc d = {};
    d.parent = parent;
    d.flags = RWF_VISIBLE;
    d.id = id;
    d.x = x;
    d.y = y;
    d.width = w;
    d.height = h;
    d.textColour = kWhite;
    d.font = kLineFont;
    if (bitmap) str_SafeCopy(d.bitmap, bitmap, sizeof d.bitmap);
    if (caption) str_SafeCopy(d.caption, caption, sizeof d.caption);
    if (kind == RWIN_KIND_COMBOBOX) d.itemColour = c3_AnimStateItemColour;
    RWin* made = rwin_CreateWindow(kind, &d);
    if (made && (made->width <= 0 || made->height <= 0)) {
        made->width = w;
        made->height = h;
    }
    return made;
}

void CreateSelectedControls(RWin* window) {
    int x = window->width - 200;
    RWin* combo = Control(window, RWIN_KIND_COMBOBOX, kAnimCombo, x, 10, 180, 20, nullptr, nullptr);
    // States start at 1, and state 0 is not offered. A state without a name still gets an empty
    // row. The number is stored as row data because the row index is one less than the state.
    for (int state = 1; combo && state <= kAnimStates; state++) {
        const char* name = gblock_GetStateAnimName(state);
        int at = (int)rwin_SendMessage(combo, RWM_CB_ADDITEM, (int64_t)(intptr_t)(name ? name : ""), 0);
        rwin_SendMessage(combo, RWM_CB_SETDATA, at, state);
    }
    if (combo) rwin_SendMessage(combo, RWM_CB_SETSEL, 0, 0);
    Control(window, RWIN_KIND_BUTTON, kPlayAnim, x, 40, 100, 24, "dmgbutton.tga", "Play Anim");
    Control(window, RWIN_KIND_BUTTON, kHighlight, x, 100, 100, 24, "dmgbutton.tga", "Highlight");
    static const char* const kRanks[4] = {"1", "2", "3", "4"};
    // The caption is one higher than the rank it sets: button "1" has id 5 and gives rank 0,
    // button "4" has id 8 and gives rank 3.
    for (int i = 0; i < 4; i++)
        Control(window, RWIN_KIND_BUTTON, kFirstRank + i, x + 20 * i, 160, 16, 16, "dmgscrollmiddle.tga", kRanks[i]);
}

// The buttons change one machine's object: refused while a peer-to-peer
// session runs, as the console's cheats are, so the peers never part.
void SelectedCommand(RWin* window, int id) {
    // The selection is read at the moment of the press, so a button acts on the object selected
    // now, not the one selected when the window opened.
    DCB* d = c3_GetSelectedDCB();
    if (!d || d->kind == 0 || uiimports_Get()->sessionActive()) return;
    if (id == kPlayAnim) {
        RWin* combo = rwin_GetChildByID(window, kAnimCombo);
        int sel = combo ? (int)rwin_SendMessage(combo, RWM_CB_GETSEL, 0, 0) : -1;
        // The row's data is the state number. It is set on track 0, the one the window lists as
        // One Shot Track.
        if (sel >= 0)
            gblock_SetTrackState(dcbs_GetVisual(d), 0, (int)rwin_SendMessage(combo, RWM_CB_GETDATA, sel, 0), 0.25f,
                                 0.0f);
    } else if (id >= kFirstRank && id < kFirstRank + 4 && d->extra) {
        // dcb_UpdateRank gets only the record, so the new rank has to be stored before the call.
        d->extra->rank = (uint8_t)(id - kFirstRank);
        dcb_UpdateRank(d);
    } else if (id == kHighlight && d->extra) {
        d->extra->highlightCountdown = 512;
    }
}
}  // namespace

int64_t c3_SelectedObjectWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // Creation does not return here: it goes on to the default procedure below, because the
    // message is not a draw.
    if (message == RWM_CREATE) CreateSelectedControls(window);
    if (message == RWM_COMMAND) {
        SelectedCommand(window, (int)a);
        return 1;
    }
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DefWindowProc(window, message, a, b);
    DCB* d = SelectedOrSay(window);
    if (!d) return 1;
    Lines(3, 3);
    IdentityLine(window, d);
    Line(window, "(%s)", ModelName(d));
    TrackLine(window, "One Shot Track", *dcbs_GetVisual(d), 0);
    TrackLine(window, "Looping Track", *dcbs_GetVisual(d), 1);
    Line(window, "Anim: %s", CurrentAnim(d));
    Line(window, "Shade: %08X", (unsigned)dcbs_GetVisual(d)->color);
    Line(window, "Scale: %.2f", (double)d->scale);
    // The model's sphere and the cylinder of its footprint, at the object's scale.
    const ModelData* data = dcbs_GetVisual(d)->model.data;
    // With model data, a radius that is not positive is replaced by 90; without model data the
    // object's own radius is used. Both radii are multiplied by the scale when printed, so 90 at
    // scale 1.5 reads 135.000.
    float sphere = data ? (data->boundRadius > 0.0f ? data->boundRadius : 90.0f) : d->boundRadius;
    // Takes the footprint of the model's first level, else that of the object's extra block, else
    // 0.
    float cylinder = data && data->level ? data->level[0].footprintRadius : d->extra ? d->extra->footprintRadius : 0.0f;
    Line(window, "Bounding Sphere Radius: %.3f", (double)(sphere * d->scale));
    Line(window, "Bounding Cylinder Radius: %.3f", (double)(cylinder * d->scale));
    Line(window, "widthgcu: %i, heightgcu: %i", d->footprintWidth, d->footprintHeight);
    Line(window, "facing: %.1f (%.1f) ", Degrees(d->facing), Degrees(dcbs_GetVisual(d)->facing));
    if (d->extra) Line(window, "Highlight Timer: %i", d->extra->highlightCountdown);
    Line(window, "Opacity Target: %f, Opacity: %f", (double)d->fadeTarget, (double)d->fade);
    return 1;
}

namespace {
// The behaviour lines of one record, from the current line position: the
// full left column, or the right column's short form.
void TargetLine(RWin* w, const DCB* t) {
    // The pointer can refer to a record no longer in use, so kind 0 is shown as no target, the
    // same as null.
    if (t && t->kind != 0)
        Line(w, "Target: %s (ID: %i)", DefName(t->def), t->id);
    else
        Line(w, "Target: NULL (ID: 0)");
}

void MoveTargetLine(RWin* w, const DCBExtra* e) {
    // Filtered once here so that the object cases below need to test only for null. A move target
    // whose record is no longer in use prints as "NULL" with id 0.
    const DCB* t = e->moveTarget && e->moveTarget->kind != 0 ? e->moveTarget : nullptr;
    switch (e->moveTargetType) {
    case 0: Line(w, "  Move Target: Null"); break;
    case 1: Line(w, "  Move Target: %i, %i (%i)", e->moveTargetX, e->moveTargetY, e->moveRange); break;
    case 2: Line(w, "  Move Target: %s (%i/%i)", t ? DefName(t->def) : "NULL", t ? t->id : 0, e->moveRange); break;
    case 3: Line(w, "  Move Target: %s (away from) (%i)", t ? DefName(t->def) : "NULL", t ? t->id : 0); break;
    default: Line(w, "  Move Target: Unknown Type"); break;
    }
}

void NextPointLine(RWin* w, const DCBExtra* e) {
    if (e->inMotion)
        Line(w, "    Next Point: %i, %i", e->nextCellX, e->nextCellY);
    else
        Line(w, "    Next Point: None");
}

// Speed is fixed point with 16 fraction bits: 32768 prints as 0.5000.
double Speed(const DCBExtra* e) { return (double)e->currentSpeed / 65536.0; }

// Writes from the current line position, so the caller sets the column with Lines first. The short
// form leaves out the command, the move target, the repath counters and the spell timers. Action
// and command names can be null and are replaced by empty text before they reach the format.
void BehaviourLines(RWin* w, const DCB* d, int full) {
    const DCBExtra* e = d->extra;
    if (!e) return;
    TargetLine(w, e->interactionTarget);
    const char* action = aifunc_GetActionStateName(e->actionState);
    Line(w, "Action: %s", action ? action : "");
    if (full) {
        const char* command = aifunc_GetCommandName(e->command.kind);
        if (e->queueCount != 0)
            Line(w, "Command: %s (%i)", command ? command : "", e->queueCount);
        else
            Line(w, "Command: %s", command ? command : "");
        Line(w, "  gx1, gy1: %i, %i", e->command.x, e->command.y);
        MoveTargetLine(w, e);
    }
    if (e->path)
        Line(w, "    Path: %i", e->pathIndex);
    else
        Line(w, "    Path: Null");
    NextPointLine(w, e);
    if (full) {
        Line(w, "    Repath Timers: G:%i, L:%i", e->globalPathFrames, e->localPathFrames);
        Line(w, "    Times Repathed: %i", e->repathCounter);
    }
    Line(w, "Callback: %03i", e->callbackCountdown);
    if (full) {
        Line(w, "Delay Timer: %i, Speed: %0.04f", e->actionCountdown, Speed(e));
    } else {
        Line(w, "Delay Timer: %i", e->actionCountdown);
        Line(w, "Speed: %0.04f", Speed(e));
    }
    Line(w, "Plist: %i, CRadius = %0.02f", e->proximityCount, (double)e->footprintRadius);
    if (full) {
        Line(w, "Spell Timers:");
        Line(w, "  Onset: %i, All:%i", e->onsetCountdown, e->castCountdown);
        Line(w, "  0:%i, 1:%i, 2:%i", e->spellCooldowns[0], e->spellCooldowns[1], e->spellCooldowns[2]);
        Line(w, "  3:%i, 4:%i, 5:%i", e->spellCooldowns[3], e->spellCooldowns[4], e->spellCooldowns[5]);
    }
}

constexpr int kPlatMineDef = 385;
}  // namespace

int64_t c3_SelectedAIWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DefWindowProc(window, message, a, b);
    DCB* d = SelectedOrSay(window);
    if (!d) return 1;
    Lines(3, 3);
    IdentityLine(window, d);
    // The record found by the id (left) beside the selected record itself (right).
    if (DCB* byId = dcbs_GetDCBByID(d->id)) {
        // This column is skipped when the id leads to no record; the right one is still drawn.
        // Both start at y = 30, level with each other and below the identity line, so differences
        // between the two records show side by side.
        Lines(3, 30);
        BehaviourLines(window, byId, 1);
    }
    Lines(300, 30);
    BehaviourLines(window, d, 0);
    return 1;
}

int64_t c3_ResourceSlotsWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    rwin_DefWindowProc(window, message, a, b);
    DCB* d = SelectedOrSay(window);
    if (!d) return 1;
    Lines(3, 10);
    Line(window, "ID: %i, %s", d->id, DefName(d->def));
    DCB* site = dcbs_GetDCBByID(d->id);
    // Access points are read only from a mine's extra block. For another kind of object the window
    // stops after the id line.
    if (!site || !site->def || site->def->id != kPlatMineDef || !site->extra) return 1;
    for (int i = 0; i < DCBS_MINE_ACCESS_POINTS; i++) {
        const MineAccessPoint& p = site->extra->access[i];
        const DCB* h = p.occupant && p.occupant->kind != 0 ? p.occupant : nullptr;
        // Each access point has its own column, 150 pixels wide, so point 2 starts at x = 303. The
        // call is made directly because Lines always draws in white, while an occupied point is
        // shown in green.
        rwin_BeginTextLines(kLineFont, 3 + 150 * i, 40, h ? 0xFF00FF00u : kWhite, 0);
        if (p.usable)
            Line(window, "Slot: %i", i);
        else
            Line(window, "Slot: %i (invalid)", i);
        Line(window, "  %s", h ? DefName(h->def) : "Empty");
        Line(window, "  %i, %i", p.x, p.y);
        if (h && h->extra) {
            const char* state = aifunc_GetActionStateName(h->extra->actionState);
            Line(window, "  Plat: %i", h->extra->carriedResource);
            Line(window, "  AState: %s", state ? state : "");
        } else {
            Line(window, "  Plat: NA");
            Line(window, "  AState: NA");
        }
    }
    return 1;
}

namespace {
// Shared by the selected object on the left and its target on the right, written from the current
// line position. A record without the extra block gets only the name and position lines.
void TeamLines(RWin* w, const DCB* d) {
    Line(w, "%s, ID: %i", DefName(d->def), d->id);
    Line(w, "%.2f, %.2f, %0.2f, %i", (double)d->x / 65536.0, (double)d->y / 65536.0, (double)d->z / 65536.0,
         (int)Degrees(d->facing));
    const DCBExtra* e = d->extra;
    if (!e) return;
    const char* cls = objdef_GetClassName(e->charclass);
    const char* race = objdef_GetRaceName(e->race);
    Line(w, "%i, %s, %s, HP: %i", e->level, cls ? cls : "", race ? race : "", e->hitPoints);
    Line(w, "Team: %s (%i)", teammgr_GetTeamName(e->team), e->team);
    Line(w, "State: %i, Anim: %s", e->actionState, CurrentAnim(d));
    TargetLine(w, e->interactionTarget);
}

const char* PrimaryName(const DCB* d) {
    const Equipment* weapon = d->extra ? dcb_GetPrimaryWeapon(d) : nullptr;
    return weapon ? weapon->name : "(NULL)";
}

// The animation controls bound to the drawn copy's model layers 0 and 1.
void ControlLines(RWin* w, const DCB* d) {
    // Lists the Granny controls playing on the first two model levels. The layer heading is
    // printed even when there is no drawn copy or the level has no instance, so an empty heading
    // means nothing is bound there.
    const TmModel* m = dcbs_GetVisual(d)->instance;
    for (int layer = 0; layer < 2; layer++) {
        Line(w, "  Model layer %d:", layer);
        granny_model_instance* instance = m && layer < TMMODEL_LEVELS ? m->levels[layer].instance : nullptr;
        if (!instance) continue;
        // The bindings form a chain walked from begin to an end marker. The end is a marker and
        // not a binding, so it must not be passed to GrannyGetControlFromBinding.
        for (granny_model_control_binding* at = GrannyModelControlsBegin(instance);
             at != GrannyModelControlsEnd(instance); at = GrannyModelControlsNext(at)) {
            granny_control* c = GrannyGetControlFromBinding(at);
            if (!c) continue;
            // The completion clock is printed only when the control's completion check is on;
            // otherwise the line shows just the current clock.
            if (GrannyGetControlCompletionCheckFlag(c))
                Line(w, "    Control %d: %f (completing at %f)", 0, (double)GrannyGetControlClock(c),
                     (double)GrannyGetControlCompletionClock(c));
            else
                Line(w, "    Control %d: %f", 0, (double)GrannyGetControlClock(c));
        }
    }
}
}  // namespace

int64_t c3_SelectedTeamWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: MakeOk(window, 3, window->width - 200, window->height - 50); break;
    case RWM_COMMAND:
        // The OK button, created above with id 3, hides the window and does not destroy it, so the
        // window still exists and can be shown again.
        if (a == 3) rwin_ShowWindow(window, RWIN_HIDE);
        return 1;
    case RWM_DRAW: {
        rwin_DefWindowProc(window, message, a, b);
        DCB* d = SelectedOrSay(window);
        if (!d) return 1;
        Lines(3, 3);
        TeamLines(window, d);
        Line(window, "Equipment:");
        Line(window, "  P: %s", PrimaryName(d));
        ControlLines(window, d);
        Line(window, "Timers:");
        Line(window, "  P: %i", d->extra ? d->extra->attackCountdown : 0);
        const DCB* t = d->extra ? d->extra->interactionTarget : nullptr;
        Lines(303, 3);
        // The target is drawn by the same TeamLines as the selected object, but without its weapon
        // and animation controls.
        if (t && t->kind != 0) {
            TeamLines(window, t);
            Line(window, "Equipment:");
            Line(window, "Timers:");
            Line(window, "  P: %i", t->extra ? t->extra->attackCountdown : 0);
        } else {
            Line(window, "No Target");
        }
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// ---------------------------------------------------------------- opening

int c3dev_WindowsEnabled(void) {
    // Only the exact value "1" turns the windows on; an unset variable, "0" or "true" leaves them
    // off. c3dev_OpenWindow does not ask this itself, so the caller has to.
    const char* v = getenv("ORU_DEV_WINDOWS");
    return v && strcmp(v, "1") == 0;
}

// Opens a developer window by name, ignoring upper and lower case, and returns it. An unknown or
// null name posts a console message and returns null.
RWin* c3dev_OpenWindow(const char* name) {
    struct Entry {
        const char* name;
        RWinProc proc;
        int x, y, w, h;
    };
    // Each row gives name, procedure, position and size. A new window needs only a procedure and a
    // row here. Several procedures lay out their text at fixed pixel positions, so check those
    // before making a window smaller.
    static const Entry kWindows[] = {
        {"objects", c3_ObjectCountWndProc, 40, 40, 610, 40},
        {"upgrades", c3_UpgradeListWndProc, 40, 40, 700, 500},
        {"buildings", c3_BuildingListWndProc, 40, 40, 700, 500},
        {"fonts", c3_FontTestWndProc, 40, 40, 320, 400},
        {"track", c3_CameraTrackWndProc, 40, 40, 400, 400},
        {"sounds", c3_SoundChannelWndProc, 40, 40, 660, 600},
        {"camera", c3_CameraInfoWndProc, 40, 40, 320, 220},
        {"interface", c3_InterfaceStateWndProc, 80, 40, 300, 160},
        {"selected", c3_SelectedObjectWndProc, 40, 40, 500, 300},
        {"behaviour", c3_SelectedAIWndProc, 40, 40, 600, 400},
        {"slots", c3_ResourceSlotsWndProc, 40, 40, 610, 140},
        {"team", c3_SelectedTeamWndProc, 40, 40, 600, 400},
    };
    for (const Entry& e : kWindows) {
        if (!name || strcasecmp(name, e.name) != 0) continue;
        RWinDesc d = {};
        d.flags = RWF_VISIBLE | RWF_DRAGGABLE;
        d.x = e.x;
        d.y = e.y;
        d.width = e.w;
        d.height = e.h;
        d.backgroundColour = 0xC0000000u;
        // The procedure goes in with the description, so it is already in place for the creation
        // message in which several windows build their lists and buttons.
        d.proc = e.proc;
        return rwin_CreateWindow(RWIN_KIND_WINDOW, &d);
    }
    char text[CONSOLE_TEXT];
    str_SafeSprintf(text, sizeof text, "devwindow: unknown window %s", name ? name : "");
    console_PostMessage(CONSOLE_MSG_SYSTEM, 0, text);
    return nullptr;
}
