// What the save and load windows share (see savelist.h).
#include "game/frontend/savelist.h"
#include "game/frontend/frontend.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/play/bmsload.h"
#include "game/play/savegame.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winfile.h"
#include "platform/win32/winuser.h"
#include "shared/core/filesearch.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/render/primitive.h"

namespace {
// Fills, sorts, draws and reads a list window that shows one folder of saved games, and builds the
// controls around it. savelist_FillList turns each entry into a tab-separated line and stores the
// entry's index as the row's data; sorting moves that index with the row, and savelist_Selected
// uses it to get back from a row to its entry. The drawing functions are handed to the list as
// callbacks when it is created, and split the same line at its tabs. The current folder is not
// kept here but in the map reader, so savelist_EnterSavedGames has to run before folders are
// walked.
constexpr uint32_t kText = 0xFF544022, kSelected = 0xFFDDCC99, kTitle = 0xFF1B3247, kHighlight = 0xFFC86414;
// Left edges inside the list, which itself stands at x 46 in the window. The date column's 538 is
// therefore window x 584, where its header button begins.
constexpr int kColumns[6] = {0, 230, 400, 440, 538, 624};
constexpr int kColumnRoom = 10;  // a column's text keeps this far from the next column
constexpr int kIconSide = 20, kIconRoom = 22;
// The selected row's background: dark, under the light selected text.
constexpr uint32_t kListColour = 0x001B3247;
constexpr uint32_t kRowAlpha = 0xD0;

struct Header {
    int text, id, x, width;
};
// Here x is counted from the window's edge, not the list's. The campaign button runs from 268 to
// 481 and so spans two columns, the campaign and the mission number.
constexpr Header kHeaders[] = {
    {1788, SAVELIST_SORT_NAME, 46, 223},      {1789, SAVELIST_SORT_NAME, 46, 223},
    {1790, SAVELIST_SORT_CAMPAIGN, 268, 213}, {1791, SAVELIST_SORT_KEST, 481, 105},
    {1792, SAVELIST_SORT_DATE, 584, 170},
};
struct Label {
    int text, x;
};
constexpr Label kLabels[] = {{787, 50}, {788, 274}, {371, 486}, {1793, 589}};
// The sort buttons' row; the labels stand wholly above it, clear by kLabelGap.
constexpr int kSortY = 99, kSortHeight = 10, kLabelGap = 1;
constexpr int kStoryMission = 1;

int MeasureWidth(int slot, const char* text) {
    int32_t w = 0, h = 0;
    rwin_MeasureText(slot, text, &w, &h);
    return w;
}
// savelist_FitColumn takes a measuring function with no room for a font, so the font slot reaches
// MeasureInSlot through this variable. Set it before each use of MeasureInSlot.
int gMeasureSlot = 0;
int MeasureInSlot(const char* text) { return MeasureWidth(gMeasureSlot, text); }

void Lower(char* s) {
    // The cast matters: tolower is undefined for negative values, which a plain char gives for
    // bytes from 0x80 up where char is signed.
    for (; *s; s++) *s = (char)tolower((unsigned char)*s);
}

// The description starts zeroed, so the button is created at (0, 0) and the caller has to place
// it. Callers also test the result for null.
RWin* Button(RWin* window, int id, const char* bitmap, const char* caption, int width, int height) {
    RWinDesc desc = {};
    desc.parent = window;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.textColour = kText;
    desc.font = 8;
    desc.style = RWIN_BS_PULSEHOVER;
    desc.width = width;
    desc.height = height;
    str_SafeCopy(desc.bitmap, bitmap, sizeof desc.bitmap);
    rwin_FormatCaption(desc.text, sizeof desc.text, caption, kHighlight);
    return rwin_CreateWindow(RWIN_KIND_BUTTON, &desc);
}
}  // namespace

// Both branches write six fields with five tabs, so a line splits the same way whatever the entry
// is. A folder keeps its name as it stands and gets blanks for the rest.
void savelist_FormatLine(const MissionListEntry* e, char* out, int size) {
    if (e->folder) {
        str_SafeSprintf(out, size, "%s\t \t \t \t \t ", e->name);
        return;
    }
    char campaign[64] = " ", number[16] = " ", kest[64] = " ", date[32] = "", time[32] = "";
    // Only a story mission belongs to a campaign: a quick mission's Kest
    // would otherwise be listed under campaign 0 as its first mission.
    if (e->missionType == kStoryMission) {
        str_SafeCopy(campaign, frontend_GetMissionTypeName(e->campaign), sizeof campaign);
        Lower(campaign);
        // The index counts from 0 but is shown from 1: missionIndex 0 reads "1".
        str_SafeSprintf(number, sizeof number, "%d", e->missionIndex + 1);
        // An id with no object definition leaves the field empty instead of asking for its name.
        str_SafeCopy(kest, objdef_GetObjDefByID(e->kestDef) ? objdef_GetNameByID(e->kestDef) : "", sizeof kest);
    }
    // The time is held as two halves, the low one first. The high half is widened before the
    // shift, since shifting a 32-bit value by 32 is undefined; halves {5, 1} give 0x100000005.
    file_FormatFileTime(((uint64_t)e->fileTime[1] << 32) | e->fileTime[0], date, sizeof date, time, sizeof time);
    char base[BMSLIST_NAME_SIZE];
    str_SafeCopy(base, path_GetBaseName(e->name), sizeof base);
    str_SafeSprintf(out, size, "%s\t%s\t%s\t%s\t%s\t%s", base, campaign, number, kest, date, time);
}

// Null missions still empties the list. Every row's data must index the same MissionList that is
// later given to savelist_SortList and savelist_Selected.
void savelist_FillList(RWin* list, const MissionList* missions) {
    if (!list) return;
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    if (!missions) return;
    for (int i = 0; i < missions->count; i++) {
        char line[sizeof(RWinListItem::text)];
        savelist_FormatLine(&missions->entries[i], line, sizeof line);
        int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)line, 0);
        // A row the list did not take has no index to attach data or flags to, so it is passed
        // over and the later entries still go in.
        if (index < 0) continue;
        rwin_SendMessage(list, RWM_LB_SETDATA, index, i);
        if (missions->entries[i].folder) rwin_SendMessage(list, RWM_LB_ADDFLAGS, index, RWIN_LB_FOLDER);
    }
}

// The rows are read out, ordered in memory, and put back into the emptied list. Because the row
// numbers change, the selection is remembered by the row's data, with -1 for no selection.
void savelist_SortList(RWin* list, BmsListCompareFn compare, int direction, const MissionList* missions) {
    if (!list || !compare) return;
    int count = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
    int64_t selected = rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    int64_t selectedData = selected >= 0 ? rwin_SendMessage(list, RWM_LB_GETDATA, selected, 0) : -1;
    struct Row {
        char text[sizeof(RWinListItem::text)];
        int32_t data, flags;
    };
    std::vector<Row> rows((size_t)count);
    for (int i = 0; i < count; i++) {
        rwin_SendMessage(list, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)rows[i].text);
        rows[i].data = (int32_t)rwin_SendMessage(list, RWM_LB_GETDATA, i, 0);
        rows[i].flags = (int32_t)rwin_SendMessage(list, RWM_LB_GETFLAGS, i, 0);
    }
    // The comparisons see each row's text and entry; the rows follow the moves.
    std::vector<MissionListItem> byEntry((size_t)count);
    for (int i = 0; i < count; i++) byEntry[i] = {rows[i].text, rows[i].data};
    std::vector<int> order((size_t)count);
    // order starts as 0, 1, 2... and is swapped along with the items, so afterwards order[i] is
    // the old row that belongs at place i. With order {1, 2, 0} the first new row is old row 1.
    for (int i = 0; i < count; i++) order[i] = i;
    savelist_SortItems(byEntry.data(), count, compare, direction, missions, order.data());
    std::vector<Row> sorted((size_t)count);
    for (int i = 0; i < count; i++) sorted[i] = rows[order[i]];
    rows.swap(sorted);
    rwin_SendMessage(list, RWM_LB_CLEAR, 0, 0);
    for (const Row& row : rows) {
        int64_t index = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)row.text, 0);
        if (index < 0) continue;
        rwin_SendMessage(list, RWM_LB_SETDATA, index, row.data);
        // Clearing the list dropped the flags with the rows. Without this a folder would be drawn
        // as a six-column line with no icon.
        if (row.flags) rwin_SendMessage(list, RWM_LB_ADDFLAGS, index, row.flags);
    }
    if (selectedData >= 0) rwin_SendMessage(list, RWM_LB_SELECTBYDATA, selectedData, 0);
}

// Only a result of exactly 1 causes a swap. With a comparison that puts smaller first, 3, 1, 2
// becomes 1, 3, 2 and then 1, 2, 3, and order goes from {0, 1, 2} to {1, 2, 0}. Equal items may
// change their relative order: 2a, 2b, 1 ends as 1, 2b, 2a. A count of 0 or 1 does nothing.
void savelist_SortItems(MissionListItem* items, int count, BmsListCompareFn compare, int direction,
                        const MissionList* missions, int* order) {
    if (!items || !compare) return;
    for (int p = 0; p + 1 < count; p++)
        for (int i = p + 1; i < count; i++)
            if (compare(&items[i], &items[p], direction, missions) == 1) {
                std::swap(items[i], items[p]);
                if (order) std::swap(order[i], order[p]);
            }
}

// From a fresh state, clicks on name, name, date, date, campaign give directions 0, 1, 1, 0, 1.
// Name, campaign and Kest share one toggle, so going from one of them to another also flips it. An
// unknown id changes neither the state nor *direction, and savelist_SortList ignores the null
// comparison.
BmsListCompareFn savelist_SortFor(int id, SaveListSort* sort, int* direction) {
    BmsListCompareFn compare = nullptr;
    switch (id) {
    case SAVELIST_SORT_NAME: compare = bmslist_CompareNames; break;
    case SAVELIST_SORT_CAMPAIGN: compare = bmslist_CompareCampaigns; break;
    case SAVELIST_SORT_KEST: compare = bmslist_CompareKests; break;
    case SAVELIST_SORT_DATE:
        // The first date click after another header starts at 1; only a repeated one flips.
        sort->direction = sort->lastByDate ? !sort->direction : 1;
        sort->lastByDate = 1;
        *direction = sort->direction;
        return bmslist_CompareDates;
    default: return nullptr;
    }
    // The mirror of the date case: coming from a date sort starts again at 1, otherwise the shared
    // direction flips.
    sort->direction = sort->lastByDate ? 1 : !sort->direction;
    sort->lastByDate = 0;
    *direction = sort->direction;
    return compare;
}

void savelist_EnterSavedGames(void) {
    // The result is not needed: the call fails when the folder already exists, which is the usual
    // case.
    CreateDirectory(SAVEGAME_FOLDER, nullptr);
    bmsload_SetMapFolder(SAVEGAME_FOLDER);
}

// The new path is built in a local buffer and becomes the current folder only after every check,
// so a return of 0 leaves the current folder as it was.
int savelist_EnterFolder(const char* name) {
    if (!name || !name[0]) return 0;
    char* folder = bmsload_GetMapFolder();
    char next[BMSLIST_PATH_SIZE];
    if (strcmp(name, "..") == 0) {
        str_SafeCopy(next, folder, sizeof next);
        // Cutting at the last separator turns "SavedGames\a\b" into "SavedGames\a".
        char* cut = strrchr(next, '\\');
        // Never above the saved games' own folder.
        if (!cut || strcasecmp(folder, SAVEGAME_FOLDER) == 0) return 0;
        *cut = 0;
    } else {
        if (!bmslist_IsPlainName(name)) return 0;
        str_SafeSprintf(next, sizeof next, "%s\\%s", folder, name);
    }
    // The limit counts the terminator: a path of 79 characters fits in 80 bytes, one of 80 does
    // not.
    if ((int)strlen(next) >= SAVELIST_FOLDER_SIZE) {
        // A folder the setup could not hold could be listed but never loaded.
        rwin_MessageBox(nullptr, text_GetText(783), text_GetText(782), RWIN_MB_OK, nullptr);
        return 0;
    }
    bmsload_SetMapFolder(next);
    return 1;
}

int savelist_CheckSaveName(const char* name) {
    if (!name || !name[0]) return 0;
    if (name[0] == ' ') return -1;
    for (const char* p = name; *p; p++) {
        // Compared as unsigned, so that bytes from 0x80 up, as in accented letters, are not taken
        // for control characters.
        unsigned char c = (unsigned char)*p;
        if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':') return -1;
    }
    if (strstr(name, "..")) return -1;
    return 1;
}

// The window procedure gets these buttons' ids as command numbers, so the ids here and the cases
// there must agree.
void savelist_CreateControls(RWin* window, int listId, int listHeight, int actionText, uint32_t listFlags) {
    RWinDesc desc = {};
    desc.parent = window;
    desc.id = listId;
    desc.flags = RWF_VISIBLE | listFlags;
    desc.x = 46;
    desc.y = 116;
    desc.width = 708;
    desc.height = listHeight;
    desc.textColour = kText;
    desc.font = 5;
    desc.backgroundColour = kListColour;
    desc.itemColour = savelist_ItemColour;
    desc.selectionDrawer = savelist_DrawSelection;
    desc.itemDrawer = savelist_DrawItem;
    if (RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc)) {
        for (int x : kColumns) rwin_SendMessage(list, RWM_LB_ADDCOLUMN, x, 0);
        // A closing edge for the sixth column, at the same width + 10 that savelist_DrawItem takes
        // as its right limit.
        rwin_SendMessage(list, RWM_LB_ADDCOLUMN, list->width + 10, 0);
    }
    const int ids[3] = {1, 2, 3}, texts[3] = {18, 784, actionText};
    for (int i = 0; i < 3; i++)
        if (RWin* b = Button(window, ids[i], "button_medium.tga", text_GetText(texts[i]), 128, 32)) {
            rwin_PlaceInColumn(window, b, i + 1, 3, 50, 527);
            // The close button answers Escape as its second key; its "Back"
            // carries no hot-key letter, so the window is marked here.
            if (ids[i] == 1) {
                b->secondHotKey = VK_ESCAPE;
                window->flags |= RWF_HOTKEYCHILDREN;
            }
        }
    // The sort buttons are ten pixels high under the column labels (y 90): a
    // caption would be drawn over the labels, so their words are tooltips.
    for (const Header& h : kHeaders)
        if (RWin* b = Button(window, h.id, "Order_Buttons_Lng.tga", "", h.width, 10)) {
            rwin_MoveWindow(b, h.x, kSortY, h.width, kSortHeight);
            rwin_SetTooltip(b, text_GetText(h.text));
        }
}

// Call it after the window's own drawing, or the background would cover the words.
void savelist_DrawTitles(RWin* window, int titleText) {
    rwin_DrawText(window, 9, text_GetText(titleText), window->width / 2, 30, kTitle, RWIN_TEXT_CENTRE);
    // Drawn at y 90 a label's lower half lay under the sort buttons: each
    // ends just above their row instead, whatever the font's height.
    for (const Label& l : kLabels) {
        const char* words = text_GetText(l.text);
        int32_t w = 0, h = 0;
        rwin_GetTextSize(7, words, &w, &h);
        // A label 14 pixels high is drawn at 99 - 1 - 14 = 84 and ends at 98, just above the
        // buttons at 99.
        rwin_DrawText(window, 7, words, l.x, kSortY - kLabelGap - h, kText, 0);
    }
}

// What comes back is the backdrop, and the box is its first child. The label is changed after the
// box exists; if button 2 is not found, the box keeps its own wording and still answers through
// the callback.
RWin* savelist_Confirm(int titleText, int messageText, int labelText, void (*callback)(int32_t answer)) {
    RWin* backdrop =
        rwin_MessageBox(nullptr, text_GetText(messageText), text_GetText(titleText), RWIN_MB_TWO_SMALL, callback);
    if (backdrop && backdrop->childCount > 0)
        if (RWin* button = rwin_GetChildByID(backdrop->children[0], 2)) {
            char caption[RWIN_TEXT_SIZE];
            rwin_FormatCaption(caption, sizeof caption, text_GetText(labelText), kHighlight);
            str_SafeCopy(button->text, caption, sizeof button->text);
        }
    return backdrop;
}

uint32_t savelist_ItemColour(int64_t itemData, int32_t selected) {
    (void)itemData;
    return selected ? kSelected : kText;
}

// With no width function the text counts as fitting and is cut only by size. At 10 pixels a
// character and a maxWidth of 60, "Campaign" (80) is tried shorter and shorter until "Cam..."
// fits.
void savelist_FitColumn(const char* text, int maxWidth, int (*width)(const char* text), char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!text) return;
    if (!width || width(text) <= maxWidth) {
        str_SafeCopy(out, text, size);
        return;
    }
    // Shortened a character at a time (a multi-byte character as a whole)
    // until the shortened text and its "..." fit; only "..." when nothing does.
    size_t length = strlen(text);
    // Room for the text, the three dots and the terminator. It starts zeroed, so an empty text
    // that does not fit comes out empty.
    std::vector<char> cut(length + 4);
    while (length > 0) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut goes on back to its
        // first byte: 61 C3 A9 loses both C3 and A9 in one step.
        do length--;
        while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80);
        memcpy(cut.data(), text, length);
        memcpy(cut.data() + length, "...", 4);
        if (width(cut.data()) <= maxWidth) break;
    }
    str_SafeCopy(out, cut.data(), size);
}

void savelist_DrawSelection(RWin* list, float x, float y, float width, float height) {
    if (!list) return;
    // The mask drops whatever alpha the list's colour carries before 0xD0 takes the top byte:
    // 0x001B3247 becomes 0xD01B3247. The list's own alpha then scales that, so the row fades with
    // its window.
    uint32_t colour = (kRowAlpha << 24) | (list->backgroundColour & 0x00FFFFFFu);
    primitive_DrawColorQuad2D(x, y, width, height, primitive_ScaleAlpha((uint32_t)list->alpha, colour));
}

// A folder shows only its first field, beside the icon and starting from x. Other items ignore x
// and put each field at its fixed column.
void savelist_DrawItem(RWin* list, void* item, uint32_t flags, int64_t, int32_t x, int32_t y, uint32_t colour, int32_t,
                       int32_t) {
    const RWinListItem* it = (const RWinListItem*)item;
    if (!list || !it) return;
    if (flags & RWIN_LB_FOLDER) {
        // ".." and names that start with a full stop lead up: the other icon.
        const TmTexture* icon = it->text[0] == '.' ? rwin_GetUpDirIcon() : rwin_GetDirIcon();
        int rx = 0, ry = 0;
        // The icon is drawn with no window and so needs screen coordinates, while the text below
        // is given relative to the list.
        rwin_WindowToScreen(list, &rx, &ry);
        if (icon)
            rwin_DrawTexturePiece(nullptr, icon, rx + x, ry + y, kIconSide, kIconSide,
                                  rwin_ScaleColour(0xFFFFFFFFu, list->alpha), 0, 1);
        char name[sizeof(RWinListItem::text)];
        const char* tab = strchr(it->text, '\t');
        size_t length = tab ? (size_t)(tab - it->text) : strlen(it->text);
        if (length >= sizeof name) length = sizeof name - 1;
        memcpy(name, it->text, length);
        name[length] = 0;
        rwin_DrawText(list, list->font, name, x + kIconRoom, y, colour, list->textFlags);
        return;
    }
    // Measuring must use the font the text is drawn in, or the fitted width would be wrong.
    gMeasureSlot = list->font;
    const char* p = it->text;
    for (int n = 0; n < 6 && p; n++) {
        const char* tab = strchr(p, '\t');
        size_t length = tab ? (size_t)(tab - p) : strlen(p);
        char piece[sizeof(RWinListItem::text)], shown[sizeof(RWinListItem::text)];
        if (length >= sizeof piece) length = sizeof piece - 1;
        memcpy(piece, p, length);
        piece[length] = 0;
        int right = n + 1 < 6 ? kColumns[n + 1] : list->width + 10;
        // The first column has 230 - 0 - 10 = 220 pixels. For the last, the added 10 and the
        // column room cancel out, so its text may reach the list's right edge.
        savelist_FitColumn(piece, right - kColumns[n] - kColumnRoom, MeasureInSlot, shown, sizeof shown);
        rwin_DrawText(list, list->font, shown, kColumns[n], y, colour, list->textFlags);
        p = tab ? tab + 1 : nullptr;
    }
}

const MissionListEntry* savelist_Selected(RWin* list, const MissionList* missions) {
    if (!list || !missions) return nullptr;
    int64_t selected = rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    if (selected < 0) return nullptr;
    int64_t index = rwin_SendMessage(list, RWM_LB_GETDATA, selected, 0);
    // Guards against row data that does not index this list. The pointer returned points into
    // missions and lasts no longer than its entries.
    if (index < 0 || index >= missions->count) return nullptr;
    return &missions->entries[index];
}
