/*
rwinlist.cpp

The list box (kind 8): rows of text in one array the box owns, one selected
row, optional tab-separated columns, optional sorting, and a scroll bar child
(id 1) that is shown once there are more items than whole rows. The box's
height is always a whole number of rows.

The scroll bar owns the scroll position: every change is set on the bar,
which tells the box (RWM_COMMAND from id 1), and the box takes the bar's
position as its first row, kept within [0, max(0, count - rows)].

Kind state: the item array in kindPointer; the words below. Notifications to
the parent may destroy the box (a combo box closes its drop-down on a
choice), so nothing of it is touched after one without checking it is live.
*/
#include "game/ui/rwinlist.h"

#include <strings.h>
#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinscroll.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/render/font.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"

namespace {
// Indices into the window's kindState words. The column positions and the column flags are two
// parallel runs of RWIN_LB_COLUMNS words each, so column n has its x at kColumnX + n and its flags
// at kColumnFlags + n. A new word must go before kStateWords, which is the total checked below.
enum {
    kCount,
    kCapacity,
    kSel,
    kFirst,
    kRows,
    kRowHeight,
    kColumnX,
    kColumnFlags = kColumnX + RWIN_LB_COLUMNS,
    kColumnCount = kColumnFlags + RWIN_LB_COLUMNS,
    kStateWords
};
static_assert(kStateWords <= RWIN_KIND_STATE, "the list box's state must fit the kind state");

constexpr int kWheelNotch = 120;
// Rows moved per full notch. The wheel delta is divided as an integer, so a delta of 120 moves
// three rows and one of 60 moves none.
constexpr int kRowsPerNotch = 3;
constexpr int kFixedBarRoom = 20;  // the text clip leaves this much for the bar, whatever its width
constexpr int kKeyPageUp = 0x21, kKeyPageDown = 0x22, kKeyUp = 0x26, kKeyDown = 0x28;

RWinListItem* rwin_Items(RWin* w) { return (RWinListItem*)w->kindPointer; }
int& rwin_Count(RWin* w) { return w->kindState[kCount]; }
// The index stays 64 bits wide here so that a raw message argument is checked before it is
// narrowed to int. It also fails when there is no item array.
bool rwin_ValidIndex(RWin* w, int64_t i) { return rwin_Items(w) && i >= 0 && i < rwin_Count(w); }
RWin* rwin_Bar(RWin* w) { return rwin_GetChildByID(w, RWIN_LB_SCROLLBAR_ID); }

// The parent's handler runs inside this call and may destroy the list, so a caller that goes on
// using the list must check rwin_IsLive first.
void rwin_TellParent(RWin* list, int64_t b) {
    if (rwin_IsLive(list->parent)) rwin_SendMessage(list->parent, RWM_COMMAND, list->id, b);
}

void rwin_SwapItems(RWinListItem* items, int i, int j) {
    RWinListItem t = items[i];
    items[i] = items[j];
    items[j] = t;
}

// The rows that fit the box's height; the height is cut to whole rows.
void rwin_FitRows(RWin* list) {
    // A reference, so a corrected height is stored back and later divisions by kRowHeight, as in
    // rwin_Press, can rely on it being at least 1.
    int& rowHeight = list->kindState[kRowHeight];
    if (rowHeight < 1) rowHeight = 1;  // a bad font or argument must not divide by zero
    int rows = list->height / rowHeight;
    list->kindState[kRows] = rows;
    // With a height of 100 and rows of 16, 6 rows fit and the height becomes 96.
    list->height = rows * rowHeight;
}

// Stores the first row without touching the bar. With 10 items and 4 rows the last allowed first
// row is 6; a list shorter than the box gives 0.
void rwin_ClampFirst(RWin* list, int position) {
    int top = rwin_Count(list) - list->kindState[kRows];
    if (top < 0) top = 0;
    list->kindState[kFirst] = position < 0 ? 0 : position > top ? top : position;
}

// Sets the bar's range to the list and its position; the bar's notification
// sets the first row. Without a bar the first row is set directly.
void rwin_SetBarPosition(RWin* list, int position) {
    int rows = list->kindState[kRows];
    RWin* bar = rwin_Bar(list);
    if (!bar) {
        rwin_ClampFirst(list, position);
        return;
    }
    int top = rwin_Count(list) - rows;
    // The lower bound is applied last because top is negative when the items do not fill the box;
    // the position then ends at 0.
    if (position > top) position = top;
    if (position < 0) position = 0;
    rwin_SetScrollInfo(bar, 0, top, position, rows);
}

// Keeps the bar at the right edge and as tall as the list, with its own width and y. It must run
// after rwin_FitRows, which may shorten the list.
void rwin_PlaceBar(RWin* list) {
    if (RWin* bar = rwin_Bar(list)) rwin_MoveWindow(bar, list->width - bar->width, bar->y, bar->width, list->height);
}

// A window's own flag stays set when a parent is hidden, so the whole chain up to the root has to
// be walked.
bool rwin_ShownWithAncestors(const RWin* w) {
    for (; w; w = w->parent)
        if (!(w->flags & RWF_VISIBLE)) return false;
    return true;
}

// Copies the text into a new last item, sorts it into place if the style asks for it, and returns
// its index, or -1 when memory runs out. Text longer than the item's buffer is cut, and NULL
// counts as empty text.
int64_t rwin_AddItem(RWin* list, const char* text) {
    int& count = rwin_Count(list);
    int& capacity = list->kindState[kCapacity];
    // The second test covers a list whose first allocation failed: the array is then tried again
    // here.
    if (count >= capacity || !rwin_Items(list)) {
        int grown = capacity + RWIN_LB_GROWTH;
        RWinListItem* items =
            (RWinListItem*)MEM_ALLOC((size_t)grown * sizeof(RWinListItem), MEMA_ZERO, "Rwin: ListBox");
        // Nothing has been replaced yet, so a failed growth leaves the old items and the capacity
        // as they were.
        if (!items) return -1;
        if (rwin_Items(list)) {
            memcpy(items, rwin_Items(list), (size_t)count * sizeof(RWinListItem));
            MEM_FREE(list->kindPointer);
        }
        list->kindPointer = items;
        capacity = grown;
    }
    RWinListItem* items = rwin_Items(list);
    int index = count;
    // RWM_LB_CLEAR only sets the count to 0, so this slot may still hold an earlier item whose
    // data and flags must not show up in the new one.
    memset(&items[index], 0, sizeof(items[index]));
    str_SafeCopy(items[index].text, text ? text : "", sizeof(items[index].text));
    count++;
    if (list->style & RWIN_LBS_SORTED) {
        if (list->sortedInsert) {
            list->sortedInsert(list, index);
            if (!rwin_IsLive(list)) return index;
        } else {
            // The new item climbs from the end one swap at a time, and index follows it. With
            // equal flags, adding "b" to "a", "c" swaps once with "c", stops at "a" and returns 1.
            while (index > 0 && (items[index - 1].flags > items[index].flags ||
                                 strcasecmp(items[index - 1].text, items[index].text) > 0)) {
                rwin_SwapItems(items, index - 1, index);
                index--;
            }
        }
    }
    int rows = list->kindState[kRows];
    if (count > rows) {
        RWin* bar = rwin_Bar(list);
        if (bar) {
            // The range becomes 0 to count - rows, for example 0 to 1 for 11 items in 10 rows. The
            // position passed is 0, so adding to an overfull list takes the view back to the top.
            rwin_SetScrollInfo(bar, 0, count - rows, 0, rows);
            if (!rwin_IsLive(list)) return index;
        }
        rwin_ShowWindow(rwin_Bar(list), RWIN_SHOW);
    }
    return index;
}

// The index must already be valid; RWM_LB_REMOVEITEM checks it. The selection stays with its item,
// or is cleared when that item is the one removed.
void rwin_RemoveItem(RWin* list, int index) {
    RWinListItem* items = rwin_Items(list);
    int& count = rwin_Count(list);
    int& sel = list->kindState[kSel];
    // Closes the gap: removing index 1 of 5 moves 3 items down. The freed last slot is then
    // zeroed.
    memmove(&items[index], &items[index + 1], (size_t)(count - index - 1) * sizeof(RWinListItem));
    memset(&items[count - 1], 0, sizeof(RWinListItem));
    count--;
    if (index < sel) {
        // The selected item has moved up by one row: with row 4 selected, removing row 2 makes the
        // selection 3.
        sel--;
    } else if (index == sel) {
        // Cleared before the parent is told, so a parent that asks for the selection in its
        // handler gets -1.
        sel = -1;
        rwin_TellParent(list, -1);
        if (!rwin_IsLive(list)) return;
    }
    if (list->kindState[kSel] >= 0) rwin_ListScrollToSelection(list);
}

// Returns the first match or -1. Items store 32 bits of data, so the argument is cut to 32 bits
// before comparing.
int64_t rwin_FindData(RWin* list, int64_t data) {
    for (int i = 0; i < rwin_Count(list); i++)
        if (rwin_Items(list)[i].data == (int32_t)data) return i;
    return -1;
}

// Finds an item whose whole text matches, ignoring case. The search begins after start and wraps
// round to include start itself: with 6 items and start 3 the order is 4, 5, 0, 1, 2, 3. A start
// out of range searches from the top.
int64_t rwin_FindText(RWin* list, int64_t start, const char* text) {
    if (!text || !rwin_Items(list)) return -1;
    int count = rwin_Count(list);
    RWinListItem* items = rwin_Items(list);
    if (start < -1 || start >= count) start = -1;
    for (int i = (int)start + 1; i < count; i++)
        if (strcasecmp(items[i].text, text) == 0) return i;
    for (int i = 0; i <= start; i++)
        if (strcasecmp(items[i].text, text) == 0) return i;
    return -1;
}

// An exchange sort in place, comparing every pair, so its time grows with the square of the count.
// Whole items are swapped, which keeps data and flags with their text.
void rwin_SortItems(RWin* list) {
    RWinListItem* items = rwin_Items(list);
    int count = rwin_Count(list);
    for (int i = 0; i + 1 < count; i++)
        for (int j = i + 1; j < count; j++)
            if (items[i].flags < items[j].flags || strcasecmp(items[i].text, items[j].text) > 0)
                rwin_SwapItems(items, i, j);
}

// The click and the focus a press gives.
void rwin_Press(RWin* list, int x, int y) {
    int* s = list->kindState;
    if (x >= 0 && y >= 0 && x < list->width && y < list->height) {
        // The row under the pointer plus the rows scrolled away: y 35 with rows of 16 and first
        // row 4 gives 2 + 4 = 6. A press below the last item changes no selection and sends
        // nothing, but still takes the focus.
        int row = y / s[kRowHeight] + s[kFirst];
        if (row >= 0 && row < s[kCount]) {
            // Stored before the parent is told, so its handler already reads the new row through
            // RWM_LB_GETSEL.
            s[kSel] = row;
            rwin_TellParent(list, row);
            rwin_PlayClick();
        }
    } else {
        // A press outside the box reports -1 to the parent and leaves the selection as it was.
        rwin_TellParent(list, -1);
    }
    // A choice may have closed the combo box that owned this list.
    if (rwin_IsLive(list) && rwin_GetFocus() != list) rwin_SetFocus(list);
}

void rwin_Key(RWin* list, int key) {
    switch (key) {
    // Paging is left to the bar, which owns the position; its own notification then moves the
    // first row.
    case kKeyPageUp: rwin_SendMessage(rwin_Bar(list), RWM_COMMAND, RWIN_SB_PAGEUP, 0); break;
    case kKeyPageDown: rwin_SendMessage(rwin_Bar(list), RWM_COMMAND, RWIN_SB_PAGEDOWN, 0); break;
    case kKeyUp:
    case kKeyDown: {
        int s = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0) + (key == kKeyUp ? -1 : 1);
        // A step past either end gets the error sound. Up from row 0 gives -1, which is raised to
        // 0 below; Down from the last row gives the count, which RWM_LB_SETSEL ignores. With
        // nothing selected, Down picks row 0, while Up is refused but also ends on row 0.
        bool refused = key == kKeyUp ? s < 0 : s >= rwin_Count(list);
        if (s < 0) s = 0;
        if (refused)
            sound_PlayErrorSound();
        else
            rwin_PlayClick();
        rwin_SendMessage(list, RWM_LB_SETSEL, s, 0);
        // The notification carries 0 whatever the row, so a parent that wants the row has to ask
        // for it with RWM_LB_GETSEL.
        if (rwin_IsLive(list)) rwin_TellParent(list, 0);
        break;
    }
    default: break;
    }
}

void rwin_Wheel(RWin* list, int64_t a) {
    // The delta is the signed upper half of the low 32 bits; without the 16-bit cast a downward
    // turn would read as a large positive number.
    int delta = (int16_t)((a >> 16) & 0xFFFF);
    int* s = list->kindState;
    // A positive delta scrolls towards the top: from first row 10, a delta of 240 gives 10 - 2 * 3
    // = 4.
    int position = s[kFirst] - (delta / kWheelNotch) * kRowsPerNotch;
    int top = s[kCount] - s[kRows];
    if (position > top) position = top;
    if (position < 0) position = 0;
    RWin* bar = rwin_Bar(list);
    if (!bar) {
        rwin_ClampFirst(list, position);
        return;
    }
    rwin_SetScrollInfo(bar, 0, top, position, s[kRows]);
}

// ---------------------------------------------------------------- drawing

/*
A window's material shows its picture as it is: the toolkit's materials are
laid out for a colour that only carries the window's alpha, so a list box
drawn through one (its own or the one it shares with the window it sits in,
such as the chat and the quest log on their parchment) shows that picture,
tiled, and its background colour only where it has no material. The lines of
those lists are coloured for the light picture, not for the dark colour.
*/
void rwin_DrawListBackground(RWin* list, int x, int y) {
    float fx = (float)x, fy = (float)y, w = (float)list->width, h = (float)list->height;
    RWinBitmapSlot* slot = list->bitmap;
    // The bitmap counts only if its slot is in use and its texture can be loaded; otherwise the
    // list falls back to the material's picture or the plain colour.
    TmTexture* texture = slot && slot->inUse && rwin_EnsureBitmapLoaded(slot) ? slot->texture : nullptr;
    bool outline = (list->style & RWIN_LBS_OUTLINE) != 0;
    const uint32_t picture = rwin_ScaleColour(0xFFFFFFFF, list->alpha);
    // This branch returns before the outline and border styles are looked at, so they take effect
    // only with a loaded bitmap.
    if (!texture) {
        TmTexture* shared = nullptr;
        if (list->material) {
            int stage = material_GetStage(list->material, 0, 0);
            shared = stage >= 0 ? material_GetStageTexture(list->material, 0, stage) : nullptr;
        }
        if (shared) {
            primitive_SetMaterial(list->material, PRIMITIVE_TRIANGLESTRIP);
            primitive_DrawTextureTiled(fx, fy, w, h, shared, picture);
            // The texture obtained from the material's stage is released once it has been drawn.
            // The bitmap slot's texture is not released here.
            tmtexture_Release(shared);
        } else {
            primitive_DrawColorQuad2D(fx, fy, w, h, list->backgroundColour);
        }
        return;
    }
    if (list->material) {
        primitive_SetMaterial(list->material, PRIMITIVE_TRIANGLESTRIP);
        primitive_DrawTextureTiled(fx, fy, w, h, texture, picture);
        if (outline) {
            uint32_t c = list->textColour;
            primitive_DrawColorQuad2D(fx, fy, w, 1.0f, c);
            primitive_DrawColorQuad2D(fx, fy + h - 1.0f, w, 1.0f, c);
            primitive_DrawColorQuad2D(fx, fy, 1.0f, h, c);
            primitive_DrawColorQuad2D(fx + w - 1.0f, fy, 1.0f, h, c);
        }
        return;
    }
    uint32_t white = rwin_ScaleColour(0xFFFFFFFF, list->alpha);
    if (list->style & RWIN_LBS_BORDERBITMAP) {
        // The 2-pixel border stays 2 pixels; the inside stretches.
        float u0 = texture->umin, v0 = texture->vmin, u1 = texture->umax, v1 = texture->vmax;
        float th = texture->height > 0 ? (float)texture->height : 1.0f;
        float tw = texture->width > 0 ? (float)texture->width : 1.0f;
        // Two texels as a share of the texture's own UV range, which need not be 0 to 1. For a
        // texture 64 wide with u from 0 to 1, bu is 2 / 64 = 0.03125.
        float bu = 2.0f / tw * (u1 - u0), bv = 2.0f / th * (v1 - v0);
        // Five quads cover the box without overlap: full-width top and bottom strips that include
        // the corners, the two sides between them, and the inside. At a height of 50 the sides are
        // 46 high.
        primitive_DrawQuadUV(fx, fy, w, 2.0f, white, u0, v0, u1, v0 + bv);
        primitive_DrawQuadUV(fx, fy + h - 2.0f, w, 2.0f, white, u0, v1 - bv, u1, v1);
        primitive_DrawQuadUV(fx, fy + 2.0f, 2.0f, h - 4.0f, white, u0, v0 + bv, u0 + bu, v1 - bv);
        primitive_DrawQuadUV(fx + w - 2.0f, fy + 2.0f, 2.0f, h - 4.0f, white, u1 - bu, v0 + bv, u1, v1 - bv);
        primitive_DrawQuadUV(fx + 2.0f, fy + 2.0f, w - 4.0f, h - 4.0f, white, u0 + bu, v0 + bv, u1 - bu, v1 - bv);
        return;
    }
    primitive_DrawQuadUV(fx, fy, w, h, white, texture->umin, texture->vmin, texture->umax, texture->vmax);
    if (outline) rwin_DrawRectOutline(nullptr, x, y, list->width, list->height, list->textColour);
}

// Draws one item's text. The row counts from the top of the box, not from the first item, and y is
// relative to the list, unlike the screen coordinates used for the background and highlight.
void rwin_DrawRowText(RWin* list, RWinListItem* item, int row, uint32_t colour, bool selected) {
    int y = row * list->kindState[kRowHeight];
    if (list->itemDrawer) {
        list->itemDrawer(list, item, (uint32_t)item->flags, item->data, 2, y, colour, 0, selected ? 1 : 0);
        return;
    }
    int columns = list->kindState[kColumnCount];
    if (columns <= 0) {
        char shown[120];
        const char* text = item->text;
        if (item->flags & RWIN_LB_FOLDER) {
            str_SafeSprintf(shown, sizeof(shown), "[%s]", item->text);
            text = shown;
        }
        rwin_DrawText(list, list->font, text, 2, y, colour, 0);
        return;
    }
    // As large as the item's whole text, so any piece between tabs fits with its terminator.
    char piece[sizeof(item->text)];
    const char* p = item->text;
    // Stops at whichever runs out first, columns or text. Text after the last column's tab is not
    // drawn, and two tabs in a row leave a column blank.
    for (int n = 0; n < columns && p; n++) {
        const char* tab = strchr(p, '\t');
        size_t length = tab ? (size_t)(tab - p) : strlen(p);
        memcpy(piece, p, length);
        piece[length] = 0;
        rwin_DrawText(list, list->font, piece, list->kindState[kColumnX + n], y, colour,
                      (uint32_t)list->kindState[kColumnFlags + n]);
        p = tab ? tab + 1 : nullptr;
    }
}

// Draws in three layers: background, selection bar, then text, each of which must cover the one
// before.
void rwin_DrawList(RWin* list) {
    int* s = list->kindState;
    int x = 0, y = 0;
    rwin_WindowToScreen(list, &x, &y);
    bool batch = !list->material;
    int held = batch ? primitive_BatchHold(1) : 0;
    rwin_DrawListBackground(list, x, y);
    RWin* bar = rwin_Bar(list);
    bool barShown = bar && (bar->flags & RWF_VISIBLE);
    int textWidth = barShown ? list->width - bar->width : list->width;
    // The inverse of the background colour, made opaque: 0xFF102030 gives 0xFFEFDFCF. This keeps
    // the selection bar distinct without a colour of its own.
    uint32_t highlight = ~list->backgroundColour | 0xFF000000;
    int count = s[kCount];
    RWinListItem* items = rwin_Items(list);
    for (int i = 0; i < s[kRows] && s[kFirst] + i < count; i++) {
        if (s[kFirst] + i != s[kSel]) continue;
        float rowY = (float)(y + i * s[kRowHeight]);
        if (list->selectionDrawer)
            list->selectionDrawer(list, (float)x, rowY, (float)textWidth, (float)s[kRowHeight]);
        else
            primitive_DrawColorQuad2D((float)x, rowY, (float)textWidth, (float)s[kRowHeight],
                                      primitive_ScaleAlpha((uint32_t)list->alpha, highlight));
    }
    // Flushes the background and selection bar before any text is drawn, then holds the batch
    // again for the text. The earlier hold state is put back for each flush.
    if (batch) {
        primitive_BatchHold(held);
        primitive_Flush();
        primitive_BatchHold(1);
    }
    int clipRight = bar && rwin_ShownWithAncestors(bar) ? list->width - kFixedBarRoom : list->width;
    rwin_SetTextClipRect(list, 1, 0, 0, clipRight, list->height);
    for (int i = 0; i < s[kRows] && items && s[kFirst] + i < count; i++) {
        int k = s[kFirst] + i;
        bool selected = k == s[kSel];
        // An item colour callback decides first. Otherwise a selected row inverts the highlight
        // again, which gives the background colour, opaque, on the selection bar. For other rows a
        // textColour of 0 means the highlight colour.
        uint32_t colour;
        if (list->itemColour)
            colour = list->itemColour(items[k].data, selected ? 1 : 0);
        else if (selected)
            colour = ~highlight | 0xFF000000;
        else
            colour = list->textColour ? list->textColour : highlight;
        rwin_DrawRowText(list, &items[k], i, colour, selected);
        // An item drawer may have destroyed the list, and its items with it, so the loop must not
        // read another one.
        if (!rwin_IsLive(list)) break;
    }
    rwin_SetTextClipRect(list, 0, 0, 0, 0, 0);
    if (batch) {
        primitive_BatchHold(held);
        primitive_Flush();
    }
}

void rwin_CreateList(RWin* list) {
    int* s = list->kindState;
    list->kindPointer = MEM_ALLOC(RWIN_LB_GROWTH * sizeof(RWinListItem), MEMA_ZERO, "Rwin: ListBox");
    // A capacity of 0 after a failed allocation makes the first rwin_AddItem try again.
    s[kCapacity] = list->kindPointer ? RWIN_LB_GROWTH : 0;
    list->flags |= RWF_DBLCLKS;
    int32_t height = 0;
    rwin_GetTextSize(list->font, "A", nullptr, &height);
    s[kRowHeight] = height;
    s[kCount] = 0;
    s[kSel] = -1;
    s[kFirst] = 0;
    // Must come before the bar is described below, because it cuts the list's height to whole rows
    // and the bar takes that height.
    rwin_FitRows(list);
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.id = RWIN_LB_SCROLLBAR_ID;
    desc.height = list->height;
    desc.parent = list;
    // The description gives no width, so the bar can be placed at the right edge only after its
    // creation, when its width is known.
    if (RWin* bar = rwin_CreateWindow(RWIN_KIND_SCROLLBAR, &desc)) bar->x = list->width - bar->width;
}
}  // namespace

void rwin_ListScrollToSelection(RWin* list) {
    if (!rwin_IsLive(list) || list->kind != RWIN_KIND_LISTBOX) return;
    int* s = list->kindState;
    int sel = s[kSel];
    if (sel < 0 || (sel >= s[kFirst] && sel < s[kFirst] + s[kRows])) return;
    // Puts the selection near the middle: row 20 in a box of 10 rows gives first row 15. A
    // selection already in view returned above, so the list does not jump. rwin_SetBarPosition
    // caps the value at the end of the list.
    int first = sel - s[kRows] / 2;
    rwin_SetBarPosition(list, first < 0 ? 0 : first);
}

/*
rwin_ListBoxWndProc

The list's own messages (201-220) and the input and drawing of the box;
what it does not answer goes on to the default procedure.
*/
int64_t rwin_ListBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // Points into the window itself, so after any call that may destroy the window the cases below
    // check rwin_IsLive before they use it or reach the default procedure.
    int* s = window->kindState;
    switch (message) {
    case RWM_CREATE: rwin_CreateList(window); break;
    case RWM_COMMAND:
        // Both the id and the sender must match the bar. The new first row is then read from the
        // bar, not from the message.
        if (RWin* bar = rwin_Bar(window); a == RWIN_LB_SCROLLBAR_ID && bar && (RWin*)(intptr_t)b == bar) {
            RWinScrollInfo info;
            rwin_GetScrollInfo(bar, &info);
            rwin_ClampFirst(window, info.position);
        }
        break;
    case RWM_MOUSEMOVE:
        // Hovering changes the selection without telling the parent; a press is what reports the
        // choice.
        if (window->style & RWIN_LBS_HOVERSELECT) {
            int x = rwin_PointX(b), y = rwin_PointY(b);
            if (x >= 0 && y >= 0 && x < window->width && y < window->height) {
                int row = y / s[kRowHeight] + s[kFirst];
                s[kSel] = row < s[kCount] ? row : -1;  // below the last item nothing is selected
            }
        }
        break;
    case RWM_MOUSEWHEEL: {
        RWin* bar = rwin_Bar(window);
        // With a hidden bar the list does not scroll, and the wheel message goes on to the default
        // procedure. A list with no bar at all still scrolls.
        if (bar && !(bar->flags & RWF_VISIBLE)) break;
        rwin_Wheel(window, a);
        return 1;
    }
    case RWM_LBUTTONDOWN:
        rwin_Press(window, rwin_PointX(b), rwin_PointY(b));
        if (!rwin_IsLive(window)) return 1;
        break;
    case RWM_LBUTTONDBLCLK:
        if (rwin_IsLive(window->parent)) rwin_SendMessage(window->parent, RWM_LISTDBLCLK, window->id, 0);
        if (!rwin_IsLive(window)) return 1;
        break;
    case RWM_DRAW: rwin_DrawList(window); return 1;
    case RWM_DESTROY:
        if (window->kindPointer) MEM_FREE(window->kindPointer);
        window->kindPointer = nullptr;
        // With the array freed, a count of 0 makes index checks fail and loops over the items do
        // nothing.
        s[kCount] = s[kCapacity] = 0;
        break;
    case RWM_CHAR:
        if (rwin_IsLive(window->parent) && window->parent->proc) window->parent->proc(window->parent, message, a, b);
        if (!rwin_IsLive(window)) return 1;
        break;
    case RWM_KEYDOWN:
        rwin_Key(window, (int)a);
        if (!rwin_IsLive(window)) return 1;
        // The list has already acted on the key; the parent gets the same message, and the default
        // procedure does not.
        if (window->flags & RWF_KEYSTOPARENT) {
            rwin_SendMessage(window->parent, message, a, b);
            return 1;
        }
        break;
    case RWM_DRAWTOOLTIP:
        if (window->flags & RWF_PARENTTOOLTIP) {
            // Passes the list's id in place of a, so the parent can tell which child the tooltip
            // is for.
            rwin_SendMessage(window->parent, RWM_DRAWTOOLTIP, window->id, b);
            return 1;
        }
        break;
    case RWM_MOVED:
        // The order matters: the rows are refitted first, the bar takes the cut height, and the
        // first row is clamped to the new row count. With 10 items, growing from 5 to 8 rows
        // lowers a first row of 5 to 2.
        rwin_FitRows(window);
        rwin_PlaceBar(window);
        rwin_ClampFirst(window, s[kFirst]);
        break;
    case RWM_LB_ADDITEM: return rwin_AddItem(window, (const char*)(intptr_t)a);
    case RWM_LB_REMOVEITEM:
        if (rwin_ValidIndex(window, a)) rwin_RemoveItem(window, (int)a);
        if (!rwin_IsLive(window)) return 1;
        break;
    case RWM_LB_REMOVEBYDATA: {
        int64_t index = rwin_FindData(window, a);
        if (index < 0) return 0;
        rwin_SendMessage(window, RWM_LB_REMOVEITEM, index, 0);
        return 1;
    }
    case RWM_LB_GETCOUNT: return s[kCount];
    case RWM_LB_GETSEL: return s[kSel];
    // An invalid index also gives 0, so the result alone does not tell it from an item whose data
    // is 0.
    case RWM_LB_GETDATA: return rwin_ValidIndex(window, a) ? rwin_Items(window)[a].data : 0;
    case RWM_LB_CLEAR:
        // The array and its capacity are kept for the next items; only the counters are reset.
        s[kSel] = -1;
        s[kCount] = 0;
        s[kFirst] = 0;
        rwin_ShowWindow(rwin_Bar(window), RWIN_HIDE);
        break;
    case RWM_LB_SETSEL:
        // -1 clears the selection and any other value out of range is ignored. The parent is not
        // notified.
        if (a >= -1 && a < s[kCount]) s[kSel] = (int)a;
        rwin_ListScrollToSelection(window);
        break;
    case RWM_LB_SETDATA:
        if (rwin_ValidIndex(window, a)) rwin_Items(window)[a].data = (int32_t)b;
        break;
    case RWM_LB_ADDCOLUMN:
        // Columns past the limit are ignored. Once one column is set, rows are split at tabs and
        // folder items lose their brackets.
        if (s[kColumnCount] < RWIN_LB_COLUMNS) {
            s[kColumnX + s[kColumnCount]] = (int)a;
            s[kColumnFlags + s[kColumnCount]] = (int)b;
            s[kColumnCount]++;
        }
        break;
    case RWM_LB_GETTEXT: {
        char* out = (char*)(intptr_t)b;
        if (!out) return -1;
        if (!rwin_ValidIndex(window, a)) {
            out[0] = 0;
            return -1;
        }
        // The size passed is that of an item's text, so the caller's buffer must hold at least
        // that many bytes.
        str_SafeCopy(out, rwin_Items(window)[a].text, sizeof(RWinListItem::text));
        return (int64_t)strlen(out);
    }
    case RWM_LB_FINDTEXT: return rwin_FindText(window, a, (const char*)(intptr_t)b);
    case RWM_LB_SETROWHEIGHT:
        // The height comes in b. Changing it also empties the list, so it should be set before the
        // items are added.
        s[kRowHeight] = (int)b;
        rwin_FitRows(window);
        s[kCount] = 0;
        s[kSel] = -1;
        s[kFirst] = 0;
        rwin_PlaceBar(window);
        break;
    case RWM_LB_ADDFLAGS:
        // Flags are only added, never cleared, by this message.
        if (rwin_ValidIndex(window, a)) rwin_Items(window)[a].flags |= (int32_t)b;
        break;
    case RWM_LB_SORT:
        if (rwin_Items(window)) rwin_SortItems(window);
        break;
    case RWM_LB_GETTOP: return s[kFirst];
    case RWM_LB_SETTOP:
        // -1 is accepted and becomes position 0 in rwin_SetBarPosition, which also caps rows too
        // near the end. Other values out of range leave the position as it is.
        if (a >= -1 && a < s[kCount]) s[kFirst] = (int)a;
        rwin_SetBarPosition(window, s[kFirst]);
        break;
    case RWM_LB_GETROWS: return s[kRows];
    case RWM_LB_GETFLAGS:
        if (rwin_ValidIndex(window, a)) return rwin_Items(window)[a].flags;
        break;
    case RWM_LB_SELECTBYDATA: {
        int64_t index = rwin_FindData(window, a);
        if (index < 0) return -1;
        // Only stores the selection: the list is not scrolled to it and the parent is not told.
        // The result is 0 on success and -1 when no item has the data.
        s[kSel] = (int)index;
        return 0;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
