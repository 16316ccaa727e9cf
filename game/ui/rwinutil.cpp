/*
rwinutil.cpp

Small operations the screens call on the toolkit: texts, tooltips and checks
of windows and of children by id, the font slots, the screen and cursor, the
marker pixels of an interface image, and icon lists.

Marker pixels: an image may carry up to two points per marker value drawn in
a fully transparent green (alpha, red and blue 0, green 0x50 or more); the
screens read them to place their controls, and the markers are painted over
with a neighbour so they never show.

Icon lists are interface bitmaps loaded by name under "LobIcon__<name>" in the
texture cache, so that a name added twice loads its file once; each entry
holds a bitmap slot marked keep, which survives rwin_DropBitmapTextures.
*/
#include "game/ui/rwinutil.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinint.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/texturemgr.h"

namespace {
constexpr int kMarkerGreen = 0x50;
constexpr int kChildBoxId = 1;

bool rwin_ValidSlot(int slot) { return rwin_State() && slot >= 0 && slot < RWIN_FONT_SLOTS; }
}  // namespace

int rwin_IsShown(const RWin* window) { return window ? (window->flags & RWF_VISIBLE) != 0 : 1; }

void rwin_SetWindowText(RWin* window, const char* text) {
    window = rwin_OrRoot(window);
    if (!rwin_IsLive(window)) return;
    str_SafeCopy(window->text, text ? text : "", sizeof(window->text));
    window->hotKey = rwin_GetHotKeyChar(window, window->text);
    // A box being edited shows and edits the new text, not the old line.
    rwin_RestartEdit(window);
}

void rwin_SetChildText(RWin* dialog, int id, const char* text) {
    RWin* box = rwin_GetChildByID(dialog, kChildBoxId);
    if (RWin* child = box ? rwin_GetChildByID(box, id) : nullptr) rwin_SetWindowText(child, text);
}

void rwin_SetChildFont(RWin* dialog, int slot) {
    if (RWin* box = rwin_GetChildByID(dialog, kChildBoxId)) box->font = slot;
}

void rwin_SetTooltip(RWin* window, const char* text) {
    if (!rwin_IsLive(window)) return;
    str_SafeCopy(window->tooltip, text ? text : "", sizeof(window->tooltip));
}

int rwin_SetCheck(RWin* parent, int id, int state) {
    RWin* child = rwin_GetChildByID(parent, id);
    if (!child) return 0;
    child->state = state == 1 ? 1 : 0;
    return 1;
}

int rwin_GetCheck(RWin* parent, int id) {
    RWin* child = rwin_GetChildByID(parent, id);
    return child ? child->state : 0;
}

int rwin_GetFont(int slot) { return rwin_ValidSlot(slot) ? rwin_State()->fonts[slot] : 0; }

int rwin_GetFontHeight(int slot) { return rwin_ValidSlot(slot) ? fontmgr_GetFontHeight(rwin_GetFont(slot)) : 0; }

int rwin_MeasureText(int slot, const char* text, int32_t* width, int32_t* height) {
    return rwin_GetTextSize(slot, text, width, height);
}

void rwin_SetFontColor(int slot, uint32_t colour) {
    if (rwin_ValidSlot(slot)) fontmgr_SetFontColor(rwin_GetFont(slot), colour);
}

float rwin_GetAspectRatio(RWin* window) {
    window = rwin_OrRoot(window);
    if (!rwin_IsLive(window) || window->height == 0) return 0.0f;
    return (float)window->width / (float)window->height;
}

void rwin_GetCursorPos(int* x, int* y) {
    POINT p = {0, 0};
    GetCursorPos(&p);
    int ox = 0, oy = 0;
    if (rwin_State()) rwin_ClientOrigin(&ox, &oy);
    if (x) *x = p.x - ox;
    if (y) *y = p.y - oy;
}

void rwin_SetCursorPos(int x, int y) {
    RWinData* d = rwin_State();
    if (!d) return;
    int ox = 0, oy = 0;
    rwin_ClientOrigin(&ox, &oy);
    d3d_SetCursorPosition(x + ox, y + oy);
    d->mouseX = x;
    d->mouseY = y;
}

/*
rwin_SetCursor

Makes cursor n (0..17) the device cursor with its hot spot. The platform
offers no system cursors to switch the Windows cursor to, so that one stays
as it is.
*/
void rwin_SetCursor(int cursor) {
    RWinData* d = rwin_State();
    if (!d || cursor < 0 || cursor >= RWIN_CURSORS) return;
    d->currentCursor = cursor;
    const RWinCursor& c = d->cursors[cursor];
    d3d_SetD3DCursor(c.slot, c.hotX, c.hotY);
}

RWinDesc* rwin_GetDescScratch(void) {
    RWinData* d = rwin_State();
    if (!d) return nullptr;
    memset(&d->scratch, 0, sizeof(d->scratch));
    return &d->scratch;
}

RWinDesc rwin_ChildDesc(RWin* parent, int id, uint32_t flags, int x, int y, int width, int height, const char* bitmap) {
    RWinDesc d = {};
    d.parent = parent;
    d.id = id;
    d.flags = flags;
    d.x = x;
    d.y = y;
    d.width = width;
    d.height = height;
    if (bitmap) str_SafeCopy(d.bitmap, bitmap, sizeof d.bitmap);
    return d;
}

RWin* rwin_CreateSized(int kind, const RWinDesc* desc, bool keepAskedSize) {
    RWin* made = rwin_CreateWindow(kind, desc);
    if (made && (keepAskedSize || made->width <= 0 || made->height <= 0)) {
        made->width = desc->width;
        made->height = desc->height;
    }
    return made;
}

const char* rwin_GetEditText(void) { return rwin_State() ? rwin_State()->editText : ""; }

// ---------------------------------------------------------------- marker targets

/*
rwin_GetTargets

Finds the marker pixels of the texture's image, records the first and second
point of each marker value and paints each marker with a neighbour (the
first with the one to its right, the second with the one to its left). A
third point of a value is the image's fault: reported, and the scan goes on.
*/
void rwin_GetTargets(TmTexture* texture, RWinTarget* targets) {
    if (!texture || !texture->texture || !targets) return;
    IDirect3DTexture8* surface = texture->texture;
    D3DSURFACE_DESC desc = {};
    if (!tmtexture_GetLevelDesc(surface, 0, &desc) || desc.Format != D3DFMT_A8R8G8B8) return;
    int left = (int)((float)desc.Width * texture->umin), top = (int)((float)desc.Height * texture->vmin);
    int width = texture->width, height = texture->height;
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > (int)desc.Width ||
        top + height > (int)desc.Height)
        return;
    RECT rect = {left, top, left + width, top + height};
    D3DLOCKED_RECT locked = {};
    // The markers are painted over, so the lock must let the pixels be written.
    if (!D3D_SUCCEEDED(surface->LockRect(0, &locked, &rect, 0)) || !locked.pBits) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "rwin_Get Targets", "Unable to lock %s", texture->name);
        return;
    }
    for (int i = 0; i < height; i++) {
        uint32_t* row = (uint32_t*)((uint8_t*)locked.pBits + (size_t)i * (size_t)locked.Pitch);
        for (int j = 0; j < width; j++) {
            uint32_t p = row[j];
            int green = (int)((p >> 8) & 0xFF);
            if ((p & 0xFFFF00FFu) != 0 || green < kMarkerGreen) continue;
            RWinTarget& t = targets[green - kMarkerGreen];
            int right = j + 1 < width ? j + 1 : j, leftOne = j > 0 ? j - 1 : j;
            if (t.firstX == 0 && t.firstY == 0) {
                t.firstX = j;
                t.firstY = i;
                row[j] = row[right];
            } else if (t.secondX == 0 && t.secondY == 0) {
                t.secondX = j;
                t.secondY = i;
                row[j] = row[leftOne];
            } else {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "rwin_Get Targets", "Invalid targets");
            }
        }
    }
    surface->UnlockRect(0);
}

// ---------------------------------------------------------------- icon lists

void rwin_CreateIconList(RWinIconList* list, int capacity) {
    if (!list) return;
    memset(list, 0, sizeof(*list));
    if (capacity <= 0) return;
    list->entries = (RWinIcon*)MEM_ALLOC((size_t)capacity * sizeof(RWinIcon), MEMA_ZERO, "createiconlist");
    if (list->entries) list->capacity = capacity;
}

/*
rwin_AddIcon

The texture is looked up in the cache under its icon name and loaded only
when it is not there; the entry's slot takes its own reference.
*/
void rwin_AddIcon(RWinIconList* list, const char* name, int value) {
    RWinData* d = rwin_State();
    if (!d || !list || !list->entries || !name || list->count >= list->capacity) return;
    char iconName[512], key[TMTEXTURE_NAME_SIZE];
    str_SafeSprintf(iconName, sizeof(iconName), "LobIcon__%s", name);
    tmtexture_GetBaseName(key, iconName, (int)sizeof(key));
    TmTexture* texture = texturemgr_FindTexture(key);
    if (!texture) {
        const DeviceLayerState* d3d = d3d_GetData();
        IDirect3DDevice8* device = d3d ? d3d->device : nullptr;
        if (!device) return;
        char path[512];
        str_SafeSprintf(path, sizeof(path), "textures\\interface\\%s", name);
        texture = tmtexture_LoadFromFile(device, path, 0, 0, nullptr, 0, nullptr);
        if (!texture) return;
        str_SafeCopy(texture->name, key, sizeof(texture->name));
        texturemgr_AddTexture(texture);
    }
    RWinBitmapSlot* slot = rwin_AddBitmapSlot(texture);
    if (slot) {
        slot->keep = 1;
        list->entries[list->count].slot = slot;
        list->entries[list->count].value = value;
        list->count++;
    }
    tmtexture_Release(texture);
}

RWinBitmapSlot* rwin_GetIconListEntry(const RWinIconList* list, int index) {
    if (!list || !list->entries || index < 0 || index >= list->count) return nullptr;
    return list->entries[index].slot;
}

void rwin_FreeIconList(RWinIconList* list) {
    if (!list) return;
    for (int i = 0; list->entries && i < list->count; i++) {
        if (list->entries[i].slot && list->entries[i].slot->inUse) rwin_FreeBitmapSlot(list->entries[i].slot);
        list->entries[i].slot = nullptr;
        list->entries[i].value = 0;
    }
    if (list->entries) MEM_FREE(list->entries);
    list->entries = nullptr;
    list->count = list->capacity = 0;
}
