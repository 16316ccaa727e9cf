/*
rwincombo.cpp

The combo box (kind 9): a one-line control showing its selected item, with a
button (child 1) that either opens a drop-down list box (child 2) below the
box or, in the spin style, steps through the items. A hidden display child
(id 3) only holds the background bitmap.

The items are the combo box's own; the drop-down list is a copy made at
each opening and destroyed at each closing. At most one combo box in the
toolkit is open (RWinData.openComboBox); opening another closes it. While
open the box is as tall as its button and the list together, so that clicks
on the list are inside it.

Kind state: the item array in kindPointer; the words below.
*/
#include "game/ui/rwincombo.h"

#include <strings.h>
#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"

namespace {
// Indexes into kindState. kSel is the selected item, -1 for none; kClosedHeight is at least 1;
// kDropLimit caps the height of the drop-down list, in pixels.
enum { kCount, kCapacity, kSel, kClosedHeight, kDropLimit };

constexpr int kButtonSize = 16;
// Distance of the button's left edge from the box's right edge: at width 120 the button starts at
// 103 and covers 103 to 118, leaving one pixel free. RWM_MOVED computes the same place from the
// button's own width, so the two must agree.
constexpr int kButtonInset = 17;
constexpr int kButtonTop = 2;
// The right button is wanted for the spin style: a right press reaches the combo box with b = 0
// and steps backwards. The small button lacks this style, so it only steps forwards.
constexpr uint32_t kWholeButtonStyle = RWIN_BS_NOTIFYONPRESS | RWIN_BS_RIGHTBUTTON;
constexpr uint32_t kDropListStyle = RWIN_LBS_HOVERSELECT | RWIN_LBS_OUTLINE;
constexpr const char* kDisplayBitmap = "Combo_Edit_Box.tga";
constexpr const char* kButtonBitmap = "TT_Button_ScrDWN.tga";
constexpr const char* kListBitmap = "Parchment_Tile.tga";

RWinComboItem* rwin_Items(RWin* w) { return (RWinComboItem*)w->kindPointer; }
// Takes the index in 64 bits, so a message parameter is checked before it is narrowed to int. It
// also fails while there is no item array.
bool rwin_ValidIndex(RWin* w, int64_t i) { return rwin_Items(w) && i >= 0 && i < w->kindState[kCount]; }

// A combo box with id 0 tells its parent nothing. The parent may destroy the combo box while it is
// told, so callers do this as their last step.
void rwin_TellParent(RWin* combo) {
    if (combo->id != 0 && rwin_IsLive(combo->parent))
        rwin_SendMessage(combo->parent, RWM_COMMAND, combo->id, (int64_t)(intptr_t)combo);
}

// Destroys the list, shrinks the box back to its closed height and gives up the toolkit's open
// slot if this box holds it. The combo box may be gone on return, so callers check it before
// touching it again.
void rwin_CloseDropDown(RWin* combo) {
    RWinData* d = rwin_State();
    if (RWin* list = rwin_GetChildByID(combo, RWIN_CB_LIST_ID)) rwin_DestroyWindow(list);
    if (!rwin_IsLive(combo)) return;
    rwin_MoveWindow(combo, combo->x, combo->y, combo->width, combo->kindState[kClosedHeight]);
    if (d->openComboBox == combo) d->openComboBox = nullptr;
}

RWin* rwin_MakeChild(RWin* combo, int kind, int id, uint32_t flags, int x, int y, int w, int h, uint32_t style,
                     const char* bitmap) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = combo;
    desc.id = id;
    // With the flag inherited, a child hands its tooltip request to the combo box, which passes it
    // on under its own id.
    desc.flags = flags | (combo->flags & RWF_PARENTTOOLTIP);
    desc.x = x;
    desc.y = y;
    desc.width = w;
    desc.height = h;
    desc.style = style;
    if (bitmap) {
        str_SafeCopy(desc.bitmap, bitmap, sizeof(desc.bitmap));
        desc.bitmapReload = 1;
    }
    return rwin_CreateWindow(kind, &desc);
}

void rwin_CreateCombo(RWin* combo) {
    int* s = combo->kindState;
    combo->kindPointer = MEM_ALLOC(RWIN_CB_GROWTH * sizeof(RWinComboItem), MEMA_ZERO, "Rwin: ComboBox");
    // If the allocation failed, a capacity of 0 makes the first rwin_AddItem try again.
    s[kCapacity] = combo->kindPointer ? RWIN_CB_GROWTH : 0;
    s[kCount] = 0;
    s[kSel] = -1;
    const char* display = (combo->style & RWIN_CBS_NOBACKGROUND) ? nullptr : kDisplayBitmap;
    // Created without RWF_VISIBLE: rwin_DrawCombo reads the bitmap slot of this child and paints
    // the background itself.
    rwin_MakeChild(combo, RWIN_KIND_WINDOW, RWIN_CB_DISPLAY_ID, RWF_KEEPSIZE, 0, 0, combo->width, combo->height, 0,
                   display);
    RWin* button;
    if (combo->style & RWIN_CBS_WHOLEBUTTON)
        button = rwin_MakeChild(combo, RWIN_KIND_BUTTON, RWIN_CB_BUTTON_ID, RWF_VISIBLE | RWF_KEEPSIZE, 0, 0,
                                combo->width, combo->height, kWholeButtonStyle, nullptr);
    else
        button = rwin_MakeChild(combo, RWIN_KIND_BUTTON, RWIN_CB_BUTTON_ID, RWF_VISIBLE | RWF_KEEPSIZE,
                                combo->width - kButtonInset, kButtonTop, kButtonSize, kButtonSize,
                                RWIN_BS_NOTIFYONPRESS, kButtonBitmap);
    // A closed height of 0 would divide the drop-down limit by zero.
    s[kClosedHeight] = button && button->height > 0 ? button->height : 1;
    s[kDropLimit] = RWIN_CB_DROPDOWN_LIMIT;
    // The box takes the height of its button, whatever height was asked for: with the small button
    // that is 16.
    rwin_MoveWindow(combo, combo->x, combo->y, combo->width, s[kClosedHeight]);
}

// Returns the index at which the item ends up, or -1 if the array can't grow. The item's data is 0
// until RWM_CB_SETDATA sets it through that index.
int64_t rwin_AddItem(RWin* combo, const char* text) {
    int* s = combo->kindState;
    if (s[kCount] >= s[kCapacity] || !rwin_Items(combo)) {
        int grown = s[kCapacity] + RWIN_CB_GROWTH;
        RWinComboItem* items =
            (RWinComboItem*)MEM_ALLOC((size_t)grown * sizeof(RWinComboItem), MEMA_ZERO, "Rwin: CombpBox");
        // The old array is still in place here, so a failed growth loses no items.
        if (!items) return -1;
        if (rwin_Items(combo)) {
            memcpy(items, rwin_Items(combo), (size_t)s[kCount] * sizeof(RWinComboItem));
            MEM_FREE(combo->kindPointer);
        }
        combo->kindPointer = items;
        s[kCapacity] = grown;
    }
    RWinComboItem* items = rwin_Items(combo);
    int index = s[kCount]++;
    memset(&items[index], 0, sizeof(items[index]));
    str_SafeCopy(items[index].text, text ? text : "", sizeof(items[index].text));
    // The new item sinks from the end to its place, which relies on the items before it being in
    // order. Adding "Elm" to "Ash", "Oak" starts at 2, swaps with "Oak" and stops after "Ash",
    // returning 1. Case is ignored, and an equal text stays ahead of the new one.
    if (combo->style & RWIN_CBS_SORTED)
        while (index > 0 && strcasecmp(items[index - 1].text, items[index].text) > 0) {
            RWinComboItem t = items[index - 1];
            items[index - 1] = items[index];
            items[index] = t;
            index--;
        }
    return index;
}

// The index must be valid; RWM_CB_REMOVEITEM checks it first.
void rwin_RemoveItem(RWin* combo, int index) {
    int* s = combo->kindState;
    RWinComboItem* items = rwin_Items(combo);
    // Removing index 1 of 5 moves the 5 - 1 - 1 = 3 items behind it down by one; the last slot,
    // now a duplicate, is then zeroed.
    memmove(&items[index], &items[index + 1], (size_t)(s[kCount] - index - 1) * sizeof(RWinComboItem));
    memset(&items[s[kCount] - 1], 0, sizeof(RWinComboItem));
    s[kCount]--;
    // The selection stays on the same item: with 3 selected, removing 1 makes it 2. Removing the
    // selected item itself leaves none selected.
    if (index < s[kSel])
        s[kSel]--;
    else if (index == s[kSel])
        s[kSel] = -1;
}

// The first match wins. The value is cut to 32 bits because that is how an item stores its data.
int64_t rwin_FindData(RWin* combo, int64_t data) {
    for (int i = 0; i < combo->kindState[kCount]; i++)
        if (rwin_Items(combo)[i].data == (int32_t)data) return i;
    return -1;
}

void rwin_Spin(RWin* combo, bool forward) {
    int* s = combo->kindState;
    if ((combo->flags & RWF_DISABLED) || s[kCount] <= 0) return;
    // Steps wrap round: of 3 items, forward from 2 gives 0 and backward from 0 gives 2. From no
    // selection (-1), forward gives the first item and backward the last.
    if (forward)
        s[kSel] = s[kSel] + 1 >= s[kCount] ? 0 : s[kSel] + 1;
    else
        s[kSel] = s[kSel] <= 0 ? s[kCount] - 1 : s[kSel] - 1;
    rwin_TellParent(combo);
}

void rwin_OpenDropDown(RWin* combo) {
    RWinData* d = rwin_State();
    int* s = combo->kindState;
    if (combo->flags & RWF_DISABLED) return;
    // Closes whichever box is open. If that was this one, the press was meant to close it, so
    // nothing is opened again.
    if (RWin* open = d->openComboBox; rwin_IsLive(open)) {
        rwin_CloseDropDown(open);
        if (open == combo) return;  // the press closed it
    }
    if (!rwin_IsLive(combo)) return;
    rwin_BringToFront(combo);
    // Catches a list that exists although openComboBox doesn't name this box, as after an early
    // return further down.
    if (rwin_GetChildByID(combo, RWIN_CB_LIST_ID)) {
        rwin_CloseDropDown(combo);
        return;
    }
    int closed = s[kClosedHeight];
    int wanted = s[kCount] * closed;
    // A list that is too tall is cut to whole rows of the closed height. With rows of 16 and a
    // limit of 100, 5 items give 80, while 10 items want 160 and get 100 / 16 = 6 rows, 96. The
    // division needs the closed height to be above 0.
    int height = wanted < s[kDropLimit] ? wanted : (s[kDropLimit] / closed) * closed;
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.flags = RWF_VISIBLE | RWF_KEEPSIZE | (combo->flags & RWF_PARENTTOOLTIP);
    desc.id = RWIN_CB_LIST_ID;
    desc.parent = combo;
    str_SafeCopy(desc.bitmap, kListBitmap, sizeof(desc.bitmap));
    desc.y = closed;
    desc.width = combo->width;
    desc.height = height;
    desc.style = kDropListStyle;
    desc.font = combo->font;
    desc.backgroundColour = combo->backgroundColour;
    desc.textColour = combo->textColour;
    desc.itemColour = combo->itemColour;
    desc.selectionDrawer = combo->selectionDrawer;
    desc.itemDrawer = combo->itemDrawer;
    RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
    if (!list || !rwin_IsLive(combo)) return;
    for (int i = 0; i < s[kCount]; i++) {
        // The data is set at the index the list returns, so it goes with the text just added.
        int64_t at = rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t)rwin_Items(combo)[i].text, 0);
        rwin_SendMessage(list, RWM_LB_SETDATA, at, rwin_Items(combo)[i].data);
    }
    rwin_SendMessage(list, RWM_LB_SETSEL, s[kSel], 0);
    if (!rwin_IsLive(combo) || !rwin_IsLive(list)) return;
    // The height is read back from the list, which need not have kept the one asked for.
    rwin_MoveWindow(combo, combo->x, combo->y, combo->width, list->height + closed);
    d->openComboBox = combo;
}

// A choice in the drop-down list. The list's own selection is taken rather
// than b, which is 0 for every arrow key.
void rwin_Choose(RWin* combo, int64_t b) {
    // A b of -1 leaves the selection as it was, but the list still closes and the parent is still
    // told.
    if (b != -1)
        if (RWin* list = rwin_GetChildByID(combo, RWIN_CB_LIST_ID)) {
            // This must come before the closing, which destroys the list. The list's index is used
            // directly as the combo box's own, so the list has to keep the items in the order they
            // were copied.
            int chosen = (int)rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
            if (chosen >= -1 && chosen < combo->kindState[kCount]) combo->kindState[kSel] = chosen;
        }
    rwin_CloseDropDown(combo);
    // Told last, so the parent finds the box closed and the new selection in place.
    if (rwin_IsLive(combo)) rwin_TellParent(combo);
}

void rwin_DrawCombo(RWin* combo) {
    int* s = combo->kindState;
    bool batch = !combo->material;
    // Without a material the drawing is batched: the earlier hold value is kept, put back at the
    // end, and the batch is flushed.
    int held = batch ? primitive_BatchHold(1) : 0;
    int x = 0, y = 0;
    rwin_WindowToScreen(combo, &x, &y);
    if (!(combo->style & RWIN_CBS_NOBACKGROUND)) {
        RWin* display = rwin_GetChildByID(combo, RWIN_CB_DISPLAY_ID);
        RWinBitmapSlot* slot = display ? display->bitmap : nullptr;
        if (slot && slot->inUse && rwin_EnsureBitmapLoaded(slot)) {
            const TmTexture* t = slot->texture;
            // Uses the bitmap's height rather than the box's, so the background isn't stretched
            // over the list while the box is open.
            primitive_DrawQuadUV((float)x, (float)y, (float)combo->width, (float)slot->height, 0xFFFFFFFF, t->umin,
                                 t->vmin, t->umax, t->vmax);
        } else {
            uint32_t colour = combo->backgroundColour ? combo->backgroundColour : 0xFFFFFFFF;
            primitive_DrawColorQuad2D((float)x, (float)y, (float)combo->width, (float)combo->height, colour);
        }
    }
    if (rwin_ValidIndex(combo, s[kSel])) {
        RWinComboItem* item = &rwin_Items(combo)[s[kSel]];
        // A custom drawer gets the text colour as it is, even 0; the built-in drawing takes 0 as
        // unset and uses black.
        if (combo->itemDrawer)
            combo->itemDrawer(combo, item, 0xFFFFFFFFu, item->data, 0, 2, 0, combo->textColour, 0);
        else
            rwin_DrawText(combo, combo->font, item->text, 2, 0, combo->textColour ? combo->textColour : 0xFF000000, 0);
    }
    if (batch) {
        primitive_BatchHold(held);
        primitive_Flush();
    }
}
}  // namespace

/*
rwin_ComboBoxWndProc

The combo box's messages (301-311), its button and drop-down list, and its
drawing; everything also goes on to the default procedure unless answered.
*/
int64_t rwin_ComboBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    RWinData* d = rwin_State();
    int* s = window->kindState;
    switch (message) {
    case RWM_CREATE: rwin_CreateCombo(window); break;
    case RWM_COMMAND:
        if (a == RWIN_CB_BUTTON_ID) {
            if (window->style & RWIN_CBS_SPIN)
                rwin_Spin(window, b != 0);
            else
                rwin_OpenDropDown(window);
            return 1;
        }
        if (a == RWIN_CB_LIST_ID) {
            rwin_Choose(window, b);
            return 1;
        }
        break;
    case RWM_LBUTTONDOWN:
        if (RWin* list = rwin_GetChildByID(window, RWIN_CB_LIST_ID);
            list && !rwin_HitTest(list, rwin_PointX(b), rwin_PointY(b)))
            rwin_CloseDropDown(window);
        if (!rwin_IsLive(window)) return 1;
        break;
    case RWM_DRAW: rwin_DrawCombo(window); return 1;
    case RWM_DESTROY:
        // Clears the toolkit's pointer so that it doesn't outlive the window.
        if (d->openComboBox == window) d->openComboBox = nullptr;
        if (window->kindPointer) MEM_FREE(window->kindPointer);
        window->kindPointer = nullptr;
        s[kCount] = s[kCapacity] = 0;
        s[kSel] = -1;
        break;
    case RWM_FOCUS:
        if (a == RWIN_FOCUS_LOST && rwin_GetChildByID(window, RWIN_CB_LIST_ID)) rwin_CloseDropDown(window);
        if (!rwin_IsLive(window)) return 1;
        break;
    case RWM_DRAWTOOLTIP:
        if (window->flags & RWF_PARENTTOOLTIP) {
            rwin_SendMessage(window->parent, RWM_DRAWTOOLTIP, window->id, b);
            return 1;
        }
        break;
    case RWM_MOVED:
        // The whole-area button stays over the whole box.
        if (RWin* button = rwin_GetChildByID(window, RWIN_CB_BUTTON_ID);
            button && !(window->style & RWIN_CBS_WHOLEBUTTON))
            button->x = window->width - button->width - 1;
        break;
    case RWM_CB_ADDITEM: return rwin_AddItem(window, (const char*)(intptr_t)a);
    case RWM_CB_REMOVEITEM:
        if (rwin_ValidIndex(window, a)) rwin_RemoveItem(window, (int)a);
        break;
    // Removes only the first item with this data; returns 1, or 0 if there was none.
    case RWM_CB_REMOVEBYDATA: {
        int64_t index = rwin_FindData(window, a);
        if (index < 0) return 0;
        rwin_SendMessage(window, RWM_CB_REMOVEITEM, index, 0);
        return 1;
    }
    case RWM_CB_GETCOUNT: return s[kCount];
    case RWM_CB_GETSEL: return s[kSel];
    // An invalid index gives 0, which a caller can't tell from an item whose data is 0.
    case RWM_CB_GETDATA: return rwin_ValidIndex(window, a) ? rwin_Items(window)[a].data : 0;
    // The array and its capacity are kept; rwin_AddItem zeroes each slot before using it again.
    case RWM_CB_CLEAR:
        s[kSel] = -1;
        s[kCount] = 0;
        break;
    // Setting the selection by message doesn't tell the parent. -1 selects nothing; other values
    // out of range are ignored.
    case RWM_CB_SETSEL:
        if (a >= -1 && a < s[kCount]) s[kSel] = (int)a;
        break;
    case RWM_CB_SETDATA:
        if (rwin_ValidIndex(window, a)) rwin_Items(window)[a].data = (int32_t)b;
        break;
    // Returns 0 on success and -1 if no item matches, which leaves the selection alone;
    // RWM_CB_REMOVEBYDATA answers 1 and 0 instead.
    case RWM_CB_SELECTBYDATA: {
        int64_t index = rwin_FindData(window, a);
        if (index < 0) return -1;
        s[kSel] = (int)index;
        return 0;
    }
    case RWM_CB_CLOSEDROPDOWN:
        if (rwin_GetChildByID(window, RWIN_CB_LIST_ID)) rwin_CloseDropDown(window);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
