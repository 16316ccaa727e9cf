/*
quickmission.cpp

The quick mission screen (see quickmission.h).

The list's item data is an index into the front end's mission list, which
the Kest select screen reads again to find the chosen map: the list and the
mission list are always refilled together. Folder walking only ever joins a
plain entry name to the map folder, so the walk stays under "maps"; a path
that would not fit is refused rather than cut, and a map whose name or
folder does not fit the mission setup is refused with a message, since a cut
name would load another map or none.
*/
#include "game/frontend/quickmission.h"
#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/frontend/kestclass.h"
#include "game/frontend/missionlist.h"
#include "game/play/bmsload.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/terrain.h"

namespace {

constexpr uint32_t kTextColour = 0xFF544022u, kTitleColour = 0xFF1B3247u, kCaptionColour = 0xFFC86414u;
constexpr uint32_t kSelectionColour = 0x80544022u;
constexpr int kButtonFont = 8;
constexpr int kSlideTicks = 25;
constexpr int kReadingText = 360, kTitleText = 54, kClimateLabel = 75, kSizeLabel = 76;
constexpr int kNoDescription = 120, kNoSecondText = 121;
constexpr int kListSorted = 0x2;
constexpr int kBlendSource = 5, kBlendDest = 6;
constexpr int kPreviewSize = 128;
constexpr int kWayUpData = -1;  // the ".." item added to an empty sub-folder

// Turns a missing text into an empty string, so callers can format, draw or list the result
// without a null check.
const char* Text(int id) {
    const char* text = text_GetText(id);
    return text ? text : "";
}

RWin* Child(RWin* screen, int id) { return screen ? rwin_GetChildByID(screen, id) : nullptr; }

// The entry of the list's selection, or null (no selection, or data outside
// the mission list).
const FrontEndMission* SelectedEntry(RWin* screen) {
    RWin* list = Child(screen, QUICKMISSION_LIST);
    if (!list) return nullptr;
    int sel = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    if (sel < 0) return nullptr;
    // Rows are filtered and sorted, so the row number says nothing about the place in the mission
    // list; the row's data does.
    int index = (int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0);
    const FrontEndMissionList* missions = frontend_GetMissionList();
    // The added ".." row carries -1 and ends here as null. Callers that must tell it from no
    // selection at all ask SelectedData. The returned pointer is good only until the mission list
    // is read again.
    if (index < 0 || index >= missions->count) return nullptr;
    return &missions->missions[index];
}

void SetCaption(RWin* button, int text) {
    char caption[RWIN_TEXT_SIZE];
    rwin_FormatCaption(caption, sizeof caption, Text(text), kCaptionColour);
    rwin_SetWindowText(button, caption);
}

// Returns null when the window cannot be made. The description holds no position, because the
// button is placed in its column only after it exists.
RWin* MakeButton(RWin* screen, int id, int text, int column, uint32_t flags) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = id;
    desc.flags = flags;
    desc.font = kButtonFont;
    desc.textColour = kTextColour;
    desc.style = RWIN_BS_PULSEHOVER;
    desc.width = 96;
    desc.height = 32;
    str_SafeCopy(desc.bitmap, "button_medium.tga", sizeof desc.bitmap);
    RWin* button = rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
    if (!button) return nullptr;
    SetCaption(button, text);
    rwin_PlaceInColumn(screen, button, column, 3, 50, 529);
    return button;
}

// The description and second text boxes are list boxes with the front end's own colour and
// selection callbacks. They start empty and are filled by frontend_ShowQuickMissionInfo.
void MakeTextList(RWin* screen, int id, int x, int y, int w, int h) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.font = 5;
    desc.textColour = kTextColour;
    desc.backgroundColour = 0x00FFFFFFu;
    desc.x = x;
    desc.y = y;
    desc.width = w;
    desc.height = h;
    desc.itemColour = frontend_ListItemColour;
    desc.selectionDrawer = frontend_ListDrawSelection;
    rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
}

// The list hands the selected row's place on the screen.
void MapListDrawSelection(RWin*, float x, float y, float w, float h) {
    primitive_DrawColorQuad2D(x, y, w, h, kSelectionColour);
}

// Folders get their icon before the name; the name is copied into a
// bounded buffer, cut at its end rather than overrunning it.
void MapListDrawItem(RWin* list, void* item, uint32_t flags, int64_t, int32_t x, int32_t y, uint32_t colour, int32_t,
                     int32_t) {
    const RWinListItem* it = (const RWinListItem*)item;
    const char* text = it->text;
    char shown[120];
    if (flags & RWIN_LB_FOLDER) {
        // Only the first two characters are compared, and only for rows flagged as folders, so a
        // map title beginning with dots gets no icon.
        const TmTexture* icon = strncmp(it->text, "..", 2) == 0 ? rwin_GetUpDirIcon() : rwin_GetDirIcon();
        int rx = 0, ry = 0;
        // The icon is drawn at screen coordinates, so the list's origin is added to the row's
        // position; the text below is given the list and the row's own x and y.
        rwin_WindowToScreen(list, &rx, &ry);
        rwin_DrawTexturePiece(nullptr, icon, rx + x, ry + y, 16, 16, rwin_ScaleColour(0xFFFFFFFFu, list->alpha), 0, 1);
        str_SafeSprintf(shown, sizeof shown, "%s", it->text);
        text = shown;
        // Makes room for the 16 pixel icon and a gap of 4.
        x += 20;
    }
    rwin_DrawText(list, list->font, text, x, y, colour, list->textFlags);
}

// Runs once, on the create message. The lists stay empty here, since their content depends on the
// map folder, which is set at each show.
void Create(RWin* screen) {
    RWinDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = QUICKMISSION_PREVIEW;
    desc.flags = 0x0B;
    desc.x = 312;
    desc.y = 122;
    desc.width = desc.height = 182;
    desc.backgroundColour = 0xFF000000u;
    // The preview is a plain window with its own procedure, which finds the list through their
    // common parent and asks it for the selection at each draw.
    desc.proc = frontend_MapPreviewProc;
    rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);

    memset(&desc, 0, sizeof desc);
    desc.parent = screen;
    desc.id = QUICKMISSION_LIST;
    // The continue command looks the list up by this id and takes the screen from the list's
    // parent.
    desc.globalId = QUICKMISSION_LIST_GLOBAL_ID;
    desc.flags = RWF_VISIBLE | RWF_DBLCLKS;
    desc.style = kListSorted;
    desc.font = 5;
    desc.textColour = 0xFF000000u;
    desc.x = 41;
    desc.y = 85;
    desc.width = 240;
    desc.height = 365;
    desc.itemColour = frontend_MapListItemColor;
    desc.selectionDrawer = MapListDrawSelection;
    desc.itemDrawer = MapListDrawItem;
    rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);

    MakeButton(screen, QUICKMISSION_BACK, 18, 1, RWF_VISIBLE);
    // Starts disabled because nothing is selected yet; ApplySelection enables it once a map, not a
    // folder, is selected.
    MakeButton(screen, QUICKMISSION_CONTINUE, 21, 3, RWF_VISIBLE | RWF_DISABLED);
    MakeTextList(screen, QUICKMISSION_DESCRIPTION, 295, 302, 208, 152);
    MakeTextList(screen, QUICKMISSION_SECOND_TEXT, 295, 459, 208, 65);
}

// Selection change and show share this rule.
void ApplySelection(RWin* screen) {
    const FrontEndMission* entry = SelectedEntry(screen);
    RWin* go = Child(screen, QUICKMISSION_CONTINUE);
    if (!entry || entry->isFolder) {
        if (go) rwin_EnableWindow(go, 0);
    } else {
        if (go) rwin_EnableWindow(go, 1);
        // Remembers the map so that frontend_FillQuickMissionList can select it again. Selecting a
        // folder leaves the remembered name alone, so browsing does not lose it.
        str_SafeCopy(playerprofile_GetCurrent()->quickMissionMap, entry->name, PLAYERPROFILE_NAME_SIZE);
    }
    frontend_ShowQuickMissionInfo(screen);
}

// The chosen map into the mission setup, then on to the Kest select screen.
void ChooseMap(const FrontEndMission* entry) {
    // Needed because the continue command passes on whatever SelectedEntry returns, null included.
    if (!entry || entry->isFolder) return;
    // On refusal the player stays on this screen and can pick another map.
    if (!frontend_SetMissionFile(entry->name, bmsload_GetMapFolder())) {
        rwin_MessageBox(nullptr, "This map's name or folder is too long to load.", "", RWIN_MB_OK, nullptr);
        return;
    }
    frontend_ShowScreen(FRONTEND_SCREEN_BM_KEST);
}

int SelectedData(RWin* screen) {
    RWin* list = Child(screen, QUICKMISSION_LIST);
    int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
    // No selection gives -2 rather than -1, since -1 is the data of the added ".." row and
    // DoubleClick would otherwise walk up a folder with nothing selected. A missing list gives the
    // same -2, and no message is sent to it.
    return sel < 0 ? -2 : (int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0);
}

// A map does the same as the continue button. A folder, or the added ".." row that has no mission
// list entry, changes the map folder and refills the list.
void DoubleClick(RWin* screen) {
    const FrontEndMission* entry = SelectedEntry(screen);
    bool added = SelectedData(screen) == kWayUpData;
    if (!entry && !added) return;
    if (entry && !entry->isFolder) {
        ChooseMap(entry);
        return;
    }
    char name[FRONTEND_MISSION_NAME_SIZE];
    str_SafeCopy(name, entry ? entry->name : "..", sizeof name);  // the refill below reuses the entry
    char* folder = bmsload_GetMapFolder();
    char walked[QUICKMISSION_FOLDER_SIZE];
    // The walk is done on a copy, and the map folder is set only if the step was accepted. After a
    // refused name the list is refilled from the old folder.
    str_SafeCopy(walked, folder, sizeof walked);
    if (frontend_EnterMapFolder(walked, sizeof walked, name)) bmsload_SetMapFolder(walked);
    frontend_FillMapList(Child(screen, QUICKMISSION_LIST), bmsload_GetMapFolder());
    // The refill replaced the rows and the mission list, so the button, preview and texts are
    // brought into line with whatever is selected now.
    ApplySelection(screen);
}

void Draw(RWin* screen) {
    constexpr uint32_t centred = RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE;
    // Paired with the release at the end, which is followed by the flush. A return added in
    // between would leave the hold on.
    primitive_BatchHold(1);
    rwin_DrawText(screen, 9, Text(kTitleText), screen->width / 2, 26, kTitleColour, centred);
    rwin_DrawText(screen, 8, Text(kClimateLabel), 98, 472, kTextColour, centred);
    rwin_DrawText(screen, 8, Text(kSizeLabel), 225, 472, kTextColour, centred);
    const FrontEndMission* entry = SelectedEntry(screen);
    // The two labels are drawn in any case, but their values only for a valid map; a folder has no
    // climate or size to show.
    if (entry && entry->valid && !entry->isFolder) {
        rwin_DrawText(screen, 5, terrain_GetClimateText(entry->climate), 98, 492, kTextColour, centred);
        rwin_DrawText(screen, 5, terrain_GetMapSizeText(entry->width, entry->height), 225, 492, kTextColour, centred);
    }
    primitive_BatchHold(0);
    primitive_Flush();
}

}  // namespace

uint32_t frontend_MapListItemColor(int64_t, int32_t) { return 0xFF000000u; }

int frontend_EnterMapFolder(char* folder, int size, const char* entry) {
    if (!folder || !entry || size <= 0) return 0;
    if (strcmp(entry, "..") == 0) {
        // "maps\desert" becomes "maps". Plain "maps" has no backslash, so it stays as it is and
        // still counts as success: the way up ends at the root.
        char* cut = strrchr(folder, '\\');
        if (cut) *cut = 0;
        return 1;
    }
    // Refuses separators, drive colons and any name containing two dots in a row, so "a..b" is
    // turned down as well. This is what keeps a joined path below the current folder.
    if (!entry[0] || strcmp(entry, ".") == 0 || strpbrk(entry, "\\/:") || strstr(entry, "..")) {
        REPORT(ERROR_LEVEL_WARNING, "The map folder entry \"%.64s\" is not a plain folder name", entry);
        return 0;
    }
    // Counts the separator but not the terminator: "maps" and "desert" give 4 + 1 + 6 = 11.
    // Comparing with >= therefore leaves room for the terminating zero, both in the caller's
    // buffer and in the local one.
    int length = (int)strlen(folder) + 1 + (int)strlen(entry);
    if (length >= size || length >= QUICKMISSION_FOLDER_SIZE) {
        REPORT(ERROR_LEVEL_WARNING, "The map folder \"%.64s\\%.64s\" is too long", folder, entry);
        return 0;
    }
    // Joined in a separate buffer because folder is both an input of the format and its
    // destination.
    char joined[QUICKMISSION_FOLDER_SIZE];
    str_SafeSprintf(joined, sizeof joined, "%s\\%s", folder, entry);
    str_SafeCopy(folder, joined, size);
    return 1;
}

// Shared by the first fill and by folder walking. It replaces the global mission list together
// with the rows, so pointers to entries taken before the call must not be used after it. It
// selects nothing itself.
void frontend_FillMapList(RWin* list, const char* folder) {
    if (!list) return;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    // The text shows while the folder is read.
    rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)Text(kReadingText), 0);
    // Draws one frame by hand; without it the reading text would be cleared again before it was
    // ever seen.
    frontendimports_Get()->render();
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    frontend_ReadMissionList(folder);
    const FrontEndMissionList* missions = frontend_GetMissionList();
    bool wayUp = false;
    for (int j = 0; j < missions->count; j++) {
        const FrontEndMission* m = &missions->missions[j];
        // Folders need only be valid, while maps must also be offered for single play. Skipped
        // entries stay in the mission list, so row numbers and indices drift apart.
        if (!m->valid || !(m->isFolder || (m->mapFlags & FRONTEND_MAP_SINGLE_PLAY))) continue;
        // Notes whether the folder supplied its own way up, so that no second one is added below.
        wayUp = wayUp || (m->isFolder && strcmp(m->name, "..") == 0);
        char text[sizeof(RWinListItem::text)];
        if (m->isFolder) {
            str_SafeCopy(text, m->name, sizeof text);
        } else {
            const char* name = nullptr;
            // The title lives in the map's own string table, which is loaded only if the map names
            // a title. The string is copied at once, as the next pass may load another map's
            // table. Without a title the row shows the map's name in brackets, such as "[desert]".
            if (m->titleText && mission_LoadStringTable(m->path)) name = mission_GetString(m->titleText);
            if (name && name[0])
                str_SafeCopy(text, name, sizeof text);
            else
                str_SafeSprintf(text, sizeof text, "[%s]", m->name);
        }
        int index = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)text, 0);
        // A row the list refused has no index to attach data or flags to.
        if (index < 0) continue;
        // Stores the mission list index. If entry 1 was skipped, entry 2 is added as row 1 but
        // still carries 2, and SelectedEntry finds the right map.
        rwin_SendMessage(list, RWM_LB_SETDATA, index, j);
        if (m->isFolder) rwin_SendMessage(list, RWM_LB_ADDFLAGS, index, RWIN_LB_FOLDER);
    }
    // An empty sub-folder lists nothing, not even its way up: add it, so
    // that the player is never stuck inside.
    if (!wayUp && folder && strchr(folder, '\\')) {
        int index = (int)rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t) "..", 0);
        if (index >= 0) {
            rwin_SendMessage(list, RWM_LB_SETDATA, index, kWayUpData);
            rwin_SendMessage(list, RWM_LB_ADDFLAGS, index, RWIN_LB_FOLDER);
        }
    }
    // Comes last, when every row has its data and folder flag.
    rwin_SendMessage(list, RWM_LB_SORT, 0, 0);
}

void frontend_FillQuickMissionList(RWin* screen) {
    RWin* list = Child(screen, QUICKMISSION_LIST);
    if (!list) return;
    frontend_FillMapList(list, bmsload_GetMapFolder());
    const FrontEndMissionList* missions = frontend_GetMissionList();
    PlayerProfile* profile = playerprofile_GetCurrent();
    // The count stands for "not found": rows carry 0 to count - 1, or -1 for the added "..", so
    // selecting by this value matches no row and leads to the fallback below.
    int i = missions->count;
    for (int j = 0; j < missions->count; j++) {
        // Case is ignored, and a folder that happens to share the map's name is passed over.
        if (!missions->missions[j].isFolder && strcasecmp(missions->missions[j].name, profile->quickMissionMap) == 0) {
            i = j;
            break;
        }
    }
    // Also fails when the remembered map is in the mission list but was given no row, for instance
    // because it is not offered for single play. The name is then forgotten and the first row
    // selected; on show, ApplySelection stores that row's name if it is a map.
    if (rwin_SendMessage(list, RWM_LB_SELECTBYDATA, i, 0) < 0) {
        profile->quickMissionMap[0] = 0;
        rwin_SendMessage(list, RWM_LB_SETSEL, 0, 0);
    }
}

void frontend_ShowQuickMissionInfo(RWin* screen) {
    const FrontEndMission* entry = SelectedEntry(screen);
    RWin* preview = Child(screen, QUICKMISSION_PREVIEW);
    RWin* go = Child(screen, QUICKMISSION_CONTINUE);
    RWin* description = Child(screen, QUICKMISSION_DESCRIPTION);
    RWin* second = Child(screen, QUICKMISSION_SECOND_TEXT);
    // Clears everything the last map left behind, so that a folder never appears beside an old
    // preview or description.
    if (!entry || entry->isFolder) {
        if (preview) rwin_ShowWindow(preview, RWIN_HIDE);
        if (go) rwin_EnableWindow(go, 0);
        if (description) rwin_SendMessage(description, RWM_LB_CLEAR, 0, 0);
        if (second) rwin_SendMessage(second, RWM_LB_CLEAR, 0, 0);
        return;
    }
    if (preview) rwin_ShowWindow(preview, RWIN_SHOW);
    if (go) rwin_EnableWindow(go, 1);
    playerprofile_SetQuickMissionMap(entry->name);
    const char* d = nullptr;
    const char* s = nullptr;
    if (mission_LoadStringTable(entry->path)) {
        d = entry->descriptionText ? mission_GetString(entry->descriptionText) : nullptr;
        s = entry->secondText ? mission_GetString(entry->secondText) : nullptr;
    }
    frontend_SetListText(description, d && d[0] ? d : Text(kNoDescription));
    frontend_SetListText(second, s && s[0] ? s : Text(kNoSecondText));
}

int64_t frontend_MapPreviewProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // The count check is what makes index 0 a valid fallback further down.
    if (message == RWM_DRAW && rwin_IsWindowVisible(window) && frontend_GetMissionList()->count > 0) {
        RWin* list = Child(window->parent, QUICKMISSION_LIST);
        int sel = list ? (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) : -1;
        if (sel >= 0) {
            const FrontEndMissionList* missions = frontend_GetMissionList();
            int index = (int)rwin_SendMessage(list, RWM_LB_GETDATA, sel, 0);
            // Data outside the mission list, such as the -1 of the added ".." row, is reported and
            // replaced by 0 so that the lookup below stays in bounds.
            if (index < 0 || index >= missions->count) {
                char caption[32];
                str_SafeSprintf(caption, sizeof caption, "dataindex = %d", index);
                REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Map preview out of range");
                index = 0;
            }
            const FrontEndMission* m = &missions->missions[index];
            // Nothing is drawn here for folders or for maps without a loaded preview texture; the
            // default procedure below still runs.
            if (!m->isFolder && m->preview && m->preview->texture) {
                int x = 0, y = 0;
                rwin_WindowToScreen(window, &x, &y);
                // At least 1 each, so that the division by the longer side cannot be a division by
                // zero.
                int w = m->width > 0 ? m->width : 1, h = m->height > 0 ? m->height : 1;
                int longest = w > h ? w : h;
                ImageFit fit = {};
                fit.imageWidth = fit.imageHeight = kPreviewSize;
                fit.displayX = x;
                fit.displayY = y;
                fit.displayWidth = window->width;
                fit.displayHeight = window->height;
                // Only the part of the square image that matches the map's shape is used. A 64 by
                // 32 map gives 128 * 64 / 64 = 128 across and 128 * 32 / 64 = 64 down, which is
                // the upper half.
                fit.sourceRight = kPreviewSize * w / longest;
                fit.sourceBottom = kPreviewSize * h / longest;
                primitive_FitImageRect(&fit);
                const TmTexture* mask = frontend_GetData()->characterMask;
                // The mask is optional: without one a null texture is passed.
                primitive_DrawTiledD3DTextureQuad(
                    fit.left, fit.top, fit.width, fit.height, fit.uLeft, fit.vTop, fit.uRight, fit.vBottom,
                    m->preview->texture, mask ? mask->texture : nullptr, 0xFFFFFFFFu, kBlendSource, kBlendDest);
            }
        }
    }
    return rwin_DefWindowProc(window, message, a, b);
}

int64_t frontend_QuickMissionProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: Create(window); break;
    case RWM_SHOW:
        if (a == RWIN_SHOW) {
            // Every show starts again at the root, whatever folder was walked to before. This must
            // precede the fill, which reads the current map folder.
            bmsload_SetMapFolder(QUICKMISSION_ROOT);
            if (window->parent) rwin_CenterWindow(window, window->parent);
            // Placing and sliding come before the fill because the fill renders a frame of its
            // own.
            rwin_SlideInFromEdge(window, 0, kSlideTicks);
            frontend_FillQuickMissionList(window);
            // The fill only selects a row; this call then sets the button, preview and texts to
            // match it.
            ApplySelection(window);
        } else if (a == RWIN_HIDE && (window->flags & RWF_SLIDING)) {
            // Reached when the window is hidden with its sliding flag still set, so that the slide
            // does not outlast the hide.
            rwin_FinishSlide(window);
        }
        break;
    case RWM_COMMAND:
        switch (a) {
        case QUICKMISSION_LIST: ApplySelection(window); break;
        case QUICKMISSION_CONTINUE: {
            RWin* list = rwin_FindWindowByGlobalID(QUICKMISSION_LIST_GLOBAL_ID);
            // SelectedEntry may return null here, which ChooseMap ignores.
            ChooseMap(SelectedEntry(list ? list->parent : window));
            break;
        }
        case QUICKMISSION_BACK:
            // Filling the list and showing a map's texts load string tables; they are released on
            // the way back.
            mission_FreeStringTables();
            frontend_ShowScreen(FRONTEND_SCREEN_SINGLE_PLAYER);
            break;
        default: break;
        }
        break;
    case RWM_LISTDBLCLK:
        if (a == QUICKMISSION_LIST) DoubleClick(window);
        break;
    case RWM_DRAW: Draw(window); break;
    default: break;
    }
    // Handled messages also go on to the default procedure, so the cases above add to the standard
    // behaviour and do not replace it.
    return rwin_DefWindowProc(window, message, a, b);
}
