/*
The texture tool (see texturewnd.h).

The six texture lists group the climate's slots by what they are (ground,
rock, sand, water, road, cinematic); the selected list is shown on the first
tile buttons, the rest hidden. A slot's picture is a bitmap of its own,
made when a set loads from the prepared "b_" picture of the texture, or on
F11 from the texture itself; an empty slot keeps what it had.

The replace pass is a two-step tool: Current arms it, and the next tile
button paints every cell of the old current texture with the new one, each
cell its own undo entry.
*/
#include "editor/texturewnd.h"

#include <cstdlib>
#include <cstring>

#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/dxtcodec.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

// Runs the texture tool's dialog: it fills the combos and buttons, turns their notifications into
// set loads, tile selections and replace passes, and keeps the bitmap handles shown on the
// buttons. Commands arrive in texturewnd_ToolProc from the dialog procedure or the tool frame.
// Loading a set fills the slot pictures and then resets the list, which redraws the tile buttons
// and the current tile. Handles, current slot, brush size and replace flag share one static
// record, xw. texturewnd_Create has to come first, because the list functions read the selection
// from the live combo box; texturewnd_Shutdown releases the bitmaps and the window.
constexpr int kNameSize = 120;
// The ids run from 1026 to 1042 but skip 1038, which is the BLEND button, so a plain range test
// would take BLEND for a tile.
constexpr int kTileButtons[TEXTUREWND_TILE_BUTTONS] = {1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033,
                                                       1034, 1035, 1036, 1037, 1039, 1040, 1041, 1042};
// The climates offered: item data 0, 1, 3, 4 (plains, 2, draws with the forest set).
constexpr int kSets[4][2] = {{0, 139}, {1, 140}, {3, 142}, {4, 143}};
// Same order as kLists: the combo index picked from these captions is used directly as the index
// into kLists.
constexpr int kListTexts[TEXTUREWND_LISTS] = {200, 201, 202, 203, 204, 205};

// Entry i has to name button 1026 + i. texturewnd_ShowListButtons places pictures by position,
// while texturewnd_SelectByButton looks the button id up, so an entry out of order would show one
// texture and select another.
const TextureListEntry kList0[] = {{1026, 0, 0}, {1027, 1, 0}, {1028, 2, 0}, {1029, 3, 0}};
const TextureListEntry kList1[] = {{1026, 4, 0}, {1027, 5, 0}, {1028, 6, 0}};
const TextureListEntry kList2[] = {{1026, 8, 0}, {1027, 9, 0}};
const TextureListEntry kList3[] = {{1026, 12, 0}, {1027, 13, 0}};
const TextureListEntry kList4[] = {{1026, 16, 0}, {1027, 17, 0}, {1028, 18, 0}, {1029, 19, 0}};
// The lists start at slots 0, 4, 8, 12, 16 and 20. Slots 7, 10, 11, 14, 15 and 23 to 27 are in no
// list, so no tile button selects them, though their pictures are still loaded.
const TextureListEntry kList5[] = {{1026, 20, 0}, {1027, 21, 0}, {1028, 22, 0}};
struct ListRef {
    const TextureListEntry* entries;
    int count;
};
// The counts are written by hand and must follow the arrays above; a count that is too large would
// read past its array.
const ListRef kLists[TEXTUREWND_LISTS] = {{kList0, 4}, {kList1, 3}, {kList2, 2}, {kList3, 2}, {kList4, 4}, {kList5, 3}};

// Dialog 190, 96 x 417 dialog units; captions are replaced from the text table.
constexpr DWORD kTileStyle = BS_PUSHBUTTON | BS_BITMAP;
// The "Button4" captions have no entry in kCaptions, since those buttons show a bitmap instead of
// text. Their ids must match kTileButtons.
const DialogItem kItems[] = {
    {"BUTTON", "BLEND", TEXTUREWND_BLEND, 6, 4, 40, 24, BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_BITMAP},
    {"BUTTON", "Rebuild", TEXTUREWND_REBUILD, 50, 4, 40, 24, kTileStyle},
    {"BUTTON", "Texture Set", TEXTUREWND_SET_GROUP, 4, 32, 88, 30, BS_GROUPBOX},
    {"COMBOBOX", "", TEXTUREWND_SET_COMBO, 10, 44, 76, 80, CBS_DROPDOWNLIST},
    {"BUTTON", "Tiles", TEXTUREWND_TILES_GROUP, 4, 66, 88, 316, BS_GROUPBOX},
    {"COMBOBOX", "", TEXTUREWND_LIST_COMBO, 10, 78, 76, 80, CBS_DROPDOWNLIST},
    {"BUTTON", "Button4", 1026, 10, 96, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1027, 50, 96, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1028, 10, 136, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1029, 50, 136, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1030, 10, 176, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1031, 50, 176, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1032, 10, 216, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1033, 50, 216, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1034, 10, 256, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1035, 50, 256, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1036, 10, 296, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1037, 50, 296, 36, 36, kTileStyle},
    {"BUTTON", "Button4", 1039, 10, 336, 17, 17, kTileStyle},
    {"BUTTON", "Button4", 1040, 29, 336, 17, 17, kTileStyle},
    {"BUTTON", "Button4", 1041, 50, 336, 17, 17, kTileStyle},
    {"BUTTON", "Button4", 1042, 69, 336, 17, 17, kTileStyle},
    {"BUTTON", "Current", TEXTUREWND_CURRENT, 30, 358, 36, 20, kTileStyle},
    {"BUTTON", "Texture List", TEXTUREWND_LIST_GROUP, 4, 384, 88, 30, BS_GROUPBOX},
    {"BUTTON", "Reload", TEXTUREWND_RELOAD, 10, 396, 76, 14, BS_PUSHBUTTON},
};
const DialogTemplate kTemplate = {
    TEXTUREWND_DIALOG, "Textures", 0, 0, 0, 96, 417, kItems, (int)(sizeof kItems / sizeof kItems[0])};

struct Caption {
    int control, text;
};
// Pairs of control id and text table id, applied in texturewnd_InitControls. A control missing
// here keeps the English caption from kItems.
const Caption kCaptions[] = {
    {TEXTUREWND_BLEND, 1414},       {TEXTUREWND_REBUILD, 183},  {TEXTUREWND_SET_GROUP, 1415},
    {TEXTUREWND_TILES_GROUP, 1412}, {TEXTUREWND_CURRENT, 1413}, {TEXTUREWND_LIST_GROUP, 1416},
    {TEXTUREWND_RELOAD, 1417},
};

struct TextureWndData {
    HINSTANCE instance;
    HWND parent;
    HWND window;
    // The slot index 0 to 27 to paint with, not a button id or a position in the list.
    int current;
    int brush;  // 0 reads as 1
    // Set while the Current button has armed a replace pass; the next tile click uses it up.
    uint8_t replace;
    // Owned here and replaced through SetPicture. The buttons merely borrow these handles.
    HBITMAP pictures[TEXTUREWND_SLOTS];
    HBITMAP blendPicture, rebuildPicture;
};
// Static, so it starts zeroed: before texturewnd_Create there is no window, no picture, and slot 0
// is current.
TextureWndData xw;

// Takes ownership of the new bitmap and deletes the old one, so a button still showing the old
// handle must be given the new one afterwards. Null just empties the slot.
void SetPicture(int slot, HBITMAP picture) {
    if (xw.pictures[slot]) DeleteObject(xw.pictures[slot]);
    xw.pictures[slot] = picture;
}

void ShowButtonPicture(int control, HBITMAP picture) {
    if (xw.window) SendDlgItemMessage(xw.window, control, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)picture);
}

// The slot's texture name as the list gives it, or null for an empty slot.
const char* SlotName(int slot) {
    // Fetched anew on each call, because loading another climate changes what the slots hold.
    const TerrainTextureSet* set = terrain_GetTextureSet();
    if (slot < 0 || slot >= TEXTUREWND_SLOTS || !set->slots[slot]) return nullptr;
    return set->names[slot];
}

// The 64 x 64 thumbnail of decoded pixels, bottom-up as the DIB stores it:
// the first source row lands in the first memory row.
HBITMAP MakeThumbnail(const uint32_t* pixels, uint32_t width, uint32_t height) {
    auto* info = (BITMAPINFO*)MEM_ALLOC((uint32_t)sizeof(BITMAPINFO), MEMA_ZERO, nullptr);
    if (!info) return nullptr;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = TEXTUREWND_THUMB_SIDE;
    // A positive height makes the DIB bottom-up, so source row 0 appears at the bottom of the
    // button.
    info->bmiHeader.biHeight = TEXTUREWND_THUMB_SIDE;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = TEXTUREWND_THUMB_SIDE * TEXTUREWND_THUMB_SIDE;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(GetDC(xw.parent), info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The header is needed just for the creation call, so it is freed before the result is tested
    // and both outcomes release it.
    MEM_FREE(info);
    if (!dib || !bits) {
        REPORT(ERROR_LEVEL_WARNING, "dst is NULL, in texturewnd_RebuildThumbnails()");
        if (dib) DeleteObject(dib);
        return nullptr;
    }
    auto* dst = (uint32_t*)bits;
    // Whole-number steps keep the samples inside the source. For 256 x 256 both steps are 4, so
    // thumbnail pixel j = 1, i = 2 reads source index 1 * 4 * 256 + 2 * 4 = 1032. A side of 100
    // gives step 1 and shows its first 64 pixels; a side below 64 gives step 0 and repeats the
    // first row or column.
    uint32_t stepY = height / TEXTUREWND_THUMB_SIDE, stepX = width / TEXTUREWND_THUMB_SIDE;
    for (int j = 0; j < TEXTUREWND_THUMB_SIDE; j++)
        for (int i = 0; i < TEXTUREWND_THUMB_SIDE; i++)
            dst[j * TEXTUREWND_THUMB_SIDE + i] = pixels[(size_t)j * stepY * width + (size_t)i * stepX];
    return dib;
}

// A tile button click: with the replace flag set, every cell of the old
// current texture takes the new one.
void TileClicked(int button) {
    if (!xw.replace) {
        texturewnd_SelectByButton(button);
        return;
    }
    // Saved first, because the selection overwrites xw.current and the pass needs both the old and
    // the new slot.
    int previous = xw.current;
    texturewnd_SelectByButton(button);
    const uint8_t* map = terrain_GetTextureMap();
    int width = terr_GetWidth(), height = terr_GetHeight();
    // If the click selected nothing, or the same slot again, the two are equal and no cell is
    // painted.
    if (map && xw.current != previous)
        for (int column = 0; column < width; column++)
            for (int row = 0; row < height; row++)
                if (map[row * width + column] == previous) terr_PaintTexture(column, row, xw.current, 1, 1);
    // Cleared even when nothing was painted, so one press of Current covers one tile click.
    xw.replace = 0;
}

int IsTileButton(int id) {
    for (int b : kTileButtons)
        if (b == id) return 1;
    return 0;
}

INT_PTR TextureWndDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    // The controls notify the dialog; the tool frame forwards the rest.
    if (message == WM_COMMAND || message == WM_KEYDOWN) {
        // The result is dropped: a dialog procedure answers whether it handled the message, hence
        // the 1 below.
        texturewnd_ToolProc(dialog, message, wParam, lParam);
        return 1;
    }
    return 0;
}

}  // namespace

int texturewnd_Create(HINSTANCE instance, HWND parent) {
    xw.instance = instance;
    // Kept beyond creation: the tooltip uses the parent as its owner window and the thumbnails
    // take their device context from it.
    xw.parent = parent;
    // Must precede CreateDialogParam, which finds the template by its id.
    windlg_RegisterTemplate(&kTemplate);
    xw.window = CreateDialogParam(instance, MAKEINTRESOURCE(TEXTUREWND_DIALOG), parent, TextureWndDlgProc, 0);
    if (!xw.window) return 0;
    xw.brush = 1;
    texturewnd_InitControls(instance, xw.window);
    // Setting the check from code sends no WM_COMMAND, so this does not run
    // terr_ToggleOverlayFlag.
    CheckDlgButton(xw.window, TEXTUREWND_BLEND, BST_CHECKED);
    return 1;
}

void texturewnd_InitControls(HINSTANCE, HWND dialog) {
    for (const Caption& c : kCaptions) SetDlgItemText(dialog, c.control, text_GetTextOr(c.text, ""));
    // Emptied first, so that filling the combo again does not double its entries.
    SendDlgItemMessage(dialog, TEXTUREWND_SET_COMBO, CB_RESETCONTENT, 0, 0);
    for (const auto& s : kSets) {
        // The set number travels as item data because it differs from the position: set 3 sits at
        // index 2 and set 4 at index 3.
        auto at = SendDlgItemMessage(dialog, TEXTUREWND_SET_COMBO, CB_ADDSTRING, 0, (LPARAM)text_GetTextOr(s[1], ""));
        SendDlgItemMessage(dialog, TEXTUREWND_SET_COMBO, CB_SETITEMDATA, (WPARAM)at, s[0]);
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so no texture set is loaded here.
    SendDlgItemMessage(dialog, TEXTUREWND_SET_COMBO, CB_SETCURSEL, 0, 0);
    SendDlgItemMessage(dialog, TEXTUREWND_LIST_COMBO, CB_RESETCONTENT, 0, 0);
    // This combo is left without a selection; texturewnd_ResetList makes the first one.
    for (int t : kListTexts)
        SendDlgItemMessage(dialog, TEXTUREWND_LIST_COMBO, CB_ADDSTRING, 0, (LPARAM)text_GetTextOr(t, ""));
    xw.blendPicture = texturewnd_LoadEditorBitmap(TEXTUREWND_BLEND_BITMAP);
    xw.rebuildPicture = texturewnd_LoadEditorBitmap(TEXTUREWND_REBUILD_BITMAP);
    SendDlgItemMessage(dialog, TEXTUREWND_BLEND, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)xw.blendPicture);
    SendDlgItemMessage(dialog, TEXTUREWND_REBUILD, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)xw.rebuildPicture);
}

void texturewnd_Shutdown(void) {
    xw.current = 0;
    xw.replace = 0;
    HBITMAP* own[] = {&xw.blendPicture, &xw.rebuildPicture};
    // The handles are nulled after deletion, so a second shutdown finds nothing to delete.
    for (HBITMAP* b : own) {
        if (*b) DeleteObject(*b);
        *b = nullptr;
    }
    for (int slot = 0; slot < TEXTUREWND_SLOTS; slot++) SetPicture(slot, nullptr);
    // The parent may have destroyed its child windows already, hence the IsWindow test.
    if (xw.window && IsWindow(xw.window)) DestroyWindow(xw.window);
    xw.window = nullptr;
}

HWND texturewnd_GetWindow(void) { return xw.window; }

int texturewnd_TileButton(int index) { return index >= 0 && index < TEXTUREWND_TILE_BUTTONS ? kTileButtons[index] : 0; }

void texturewnd_AddTooltip(HINSTANCE instance, HWND tooltip) {
    if (!tooltip || !xw.window) return;
    TOOLINFO info{};
    info.cbSize = sizeof info;
    // TTF_IDISHWND says that uId is a window handle instead of a number, which is why
    // texturewnd_ToolProc compares idFrom with the BLEND button's handle.
    info.uFlags = TTF_IDISHWND | TTF_CENTERTIP;
    info.hwnd = xw.parent;
    info.uId = (UINT_PTR)GetDlgItem(xw.window, TEXTUREWND_BLEND);
    info.hinst = instance;
    // No text is stored: the tooltip asks the owner window with TTN_NEEDTEXT when it is about to
    // show.
    info.lpszText = LPSTR_TEXTCALLBACK;
    SendMessage(tooltip, TTM_ADDTOOL, 0, (LPARAM)&info);
}

// Handles the tool's messages from both the dialog and the tool frame. Handled messages also go on
// to DefWindowProc, whose result is returned.
LRESULT texturewnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY && lParam) {
        auto* header = (NMHDR*)lParam;
        if (header->code == TTN_NEEDTEXT && xw.window &&
            header->idFrom == (UINT_PTR)GetDlgItem(xw.window, TEXTUREWND_BLEND))
            ((NMTTDISPINFO*)header)->lpszText = const_cast<char*>(text_GetTextOr(TEXTUREWND_TEXT_BLEND_TIP, ""));
    } else if (message == WM_KEYDOWN) {
        // Typing in the tool window hands the keyboard focus to the 3D view.
        SetFocus(renderwnd_GetWindow());
    } else if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
        int id = LOWORD(wParam);
        if (id == TEXTUREWND_SET_COMBO) {
            // The index is turned into a set number through the item data: index 2 loads set 3.
            auto at = SendDlgItemMessage(xw.window, TEXTUREWND_SET_COMBO, CB_GETCURSEL, 0, 0);
            texturewnd_LoadTextureSet(
                (int)SendDlgItemMessage(xw.window, TEXTUREWND_SET_COMBO, CB_GETITEMDATA, (WPARAM)at, 0), 0);
        } else if (id == TEXTUREWND_LIST_COMBO) {
            texturewnd_ShowListButtons();
        }
    } else if (message == WM_COMMAND && HIWORD(wParam) == 0) {
        // A high word of 0 is BN_CLICKED, so this branch takes the button clicks.
        int id = LOWORD(wParam);
        if (id == TEXTUREWND_CURRENT) {
            // A toggle: pressing Current a second time calls the replace pass off.
            xw.replace = !xw.replace;
        } else if (id == TEXTUREWND_RELOAD) {
            // Reload passes the set already selected, with the reload argument at 1 where a change
            // of climate passes 0.
            auto at = SendDlgItemMessage(xw.window, TEXTUREWND_SET_COMBO, CB_GETCURSEL, 0, 0);
            texturewnd_LoadTextureSet(
                (int)SendDlgItemMessage(xw.window, TEXTUREWND_SET_COMBO, CB_GETITEMDATA, (WPARAM)at, 0), 1);
        } else if (id == TEXTUREWND_REBUILD) {
            terr_RebuildTerrain();
        } else if (id == TEXTUREWND_BLEND) {
            terr_ToggleOverlayFlag();
        } else if (IsTileButton(id)) {
            TileClicked(id);
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void texturewnd_LoadTextureSet(int set, int reload) {
    if (xw.window) {
        // pick starts at 0 for a set the combo lacks. Set 2 matches no item, so the first entry is
        // shown while set 2 itself is still stored and loaded.
        int count = (int)SendDlgItemMessage(xw.window, TEXTUREWND_SET_COMBO, CB_GETCOUNT, 0, 0), pick = 0;
        for (int i = 0; i < count; i++)
            if ((int)SendDlgItemMessage(xw.window, TEXTUREWND_SET_COMBO, CB_GETITEMDATA, (WPARAM)i, 0) == set) {
                pick = i;
                break;
            }
        SendDlgItemMessage(xw.window, TEXTUREWND_SET_COMBO, CB_SETCURSEL, (WPARAM)pick, 0);
    }
    // The document's own change of set has stored it already.
    if (terr_GetMapInfo()->textureSet != set) {
        // The whole record is copied and written back, so the other map settings keep their
        // values.
        TerrMapInfo info = *terr_GetMapInfo();
        info.textureSet = set;
        terr_SetMapInfo(&info);
    }
    terrain_SetClimate(set);
    // Has to run before the loop below, since SlotName reads the names from the terrain's set.
    terrain_LoadTextureSet(set, reload);
    for (int slot = 0; slot < TEXTUREWND_SLOTS; slot++) {
        const char* name = SlotName(slot);
        if (!name) continue;
        char base[kNameSize];
        str_SafeCopy(base, path_GetBaseName(name), sizeof base);
        // The "TT_" prefix is not part of the picture's file name: "TT_grass" becomes
        // "textures\editor\b_grass.bmp".
        const char* shown = strncmp(base, "TT_", 3) == 0 ? base + 3 : base;
        char path[kNameSize + 32];
        str_SafeSprintf(path, sizeof path, "textures\\editor\\b_%s.bmp", shown);
        // A picture that fails to load leaves the slot with null, not with the previous climate's
        // bitmap.
        SetPicture(slot, texturewnd_LoadBitmap(path));
    }
    // The visible buttons still hold handles that SetPicture has deleted; the reset gives them the
    // new ones.
    texturewnd_ResetList();
}

void texturewnd_RebuildThumbnails(void) {
    for (int slot = 0; slot < TEXTUREWND_SLOTS; slot++) {
        const char* name = SlotName(slot);
        if (!name) continue;
        char path[kNameSize + 32];
        // The full name is used here, with any folder and the "TT_" prefix, unlike the editor
        // picture's path.
        str_SafeSprintf(path, sizeof path, "textures\\%s.dds", name);
        // Starts null, so freeing it after a failed read is harmless.
        uint32_t* pixels = nullptr;
        int result = dxtcodec_ReadDds(path, &pixels);
        if (result != DXTCODEC_OK) {
            REPORT(ERROR_LEVEL_ERROR, "Unable to decompress texture, reresult= %d, filename= %s", result, path);
            free(pixels);
            return;
        }
        DxtCodecHeader header{};
        // dxtcodec_ReadDds hands back just the pixels; the sides needed for sampling come from
        // this second read.
        if (dxtcodec_ReadDdsHeader(path, &header) != DXTCODEC_OK) {
            REPORT(ERROR_LEVEL_WARNING, "src is NULL, in texturewnd_RebuildThumbnails()");
            free(pixels);
            continue;
        }
        HBITMAP thumb = MakeThumbnail(pixels, header.width, header.height);
        free(pixels);
        // On failure the slot keeps the picture it had.
        if (thumb) SetPicture(slot, thumb);
    }
    texturewnd_ResetList();
}

void texturewnd_ResetList(void) {
    // The selection comes first, because texturewnd_ShowListButtons reads the list index back from
    // the combo.
    if (xw.window) SendDlgItemMessage(xw.window, TEXTUREWND_LIST_COMBO, CB_SETCURSEL, 0, 0);
    texturewnd_ShowListButtons();
    texturewnd_SetCurrentTexture(0);
}

void texturewnd_ShowListButtons(void) {
    if (!xw.window) return;
    // Hiding the sixteen buttons first clears what a longer list left: going from four entries to
    // two must remove 1028 and 1029.
    for (int b : kTileButtons) ShowWindow(GetDlgItem(xw.window, b), SW_HIDE);
    int count = 0;
    const TextureListEntry* entries = texturewnd_GetListEntries(&count);
    for (int i = 0; i < count; i++) {
        ShowWindow(GetDlgItem(xw.window, kTileButtons[i]), SW_SHOW);
        ShowButtonPicture(kTileButtons[i], xw.pictures[entries[i].slot]);
    }
}

const TextureListEntry* texturewnd_GetListEntries(int* count) {
    *count = 0;
    // CB_GETCURSEL gives -1 when nothing is selected, so a missing window and a missing selection
    // take the same error path, with the count at 0 for the callers' loops.
    int list = xw.window ? (int)SendDlgItemMessage(xw.window, TEXTUREWND_LIST_COMBO, CB_GETCURSEL, 0, 0) : -1;
    if (list < 0 || list >= TEXTUREWND_LISTS) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "texturewnd", "Unknown texture set");
        return nullptr;
    }
    *count = kLists[list].count;
    return kLists[list].entries;
}

void texturewnd_SelectByButton(int button) {
    int count = 0;
    const TextureListEntry* entries = texturewnd_GetListEntries(&count);
    for (int i = 0; i < count; i++)
        if (entries[i].button == button) {
            texturewnd_SetCurrentTexture(entries[i].slot);
            return;
        }
    // Reached for a button the selected list does not use, and also when no list is selected; the
    // current slot then stays as it was.
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "texturewnd", "Did not find matching id");
}

int texturewnd_SetCurrentTexture(int slot) {
    if (slot < 0 || slot >= TEXTUREWND_SLOTS) return 0;
    // An empty slot passes null, which clears the picture on the Current button.
    ShowButtonPicture(TEXTUREWND_CURRENT, xw.pictures[slot]);
    xw.current = slot;
    return 1;
}

int texturewnd_GetCurrentTexture(void) { return xw.current; }
int texturewnd_GetReplaceFlag(void) { return xw.replace; }
// The handle stays owned by this tool and is deleted when the slot's picture is replaced, so
// callers must neither delete nor keep it.
HBITMAP texturewnd_GetSlotPicture(int slot) {
    return slot >= 0 && slot < TEXTUREWND_SLOTS ? xw.pictures[slot] : nullptr;
}

HBITMAP texturewnd_LoadBitmapBuffer(const uint8_t* bytes, size_t size, const char* path) {
    // The reader checks the header's size, the pixel offset, the sides and
    // the depth against the bytes before a pixel is read.
    HBITMAP bitmap = bytes ? wingdi_ReadBmp(bytes, size) : nullptr;
    // A null path is allowed for bytes without a file and gives an empty caption.
    if (!bitmap) REPORT_CAPTION(ERROR_LEVEL_WARNING, path ? path : "", "Unable to load bitmap");
    return bitmap;
}

HBITMAP texturewnd_LoadBitmap(const char* path) {
    int file = path && file_Exists(path) ? file_Open(path, FILE_READ_BINARY) : 0;
    if (!file) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, path ? path : "", "Unable to load bitmap");
        return nullptr;
    }
    int size = file_GetSize(file);
    // An empty file or a failed size query allocates nothing and shares the exit below with a
    // failed allocation; the size then decides which message is reported.
    auto* buffer = size > 0 ? (uint8_t*)MEM_ALLOC((uint32_t)size, 0, "texturewnd_LoadBitmap") : nullptr;
    if (!buffer) {
        file_Close(file);
        if (size > 0)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, path, "Unable to allocate memory for bitmap");
        else
            REPORT_CAPTION(ERROR_LEVEL_WARNING, path, "Unable to load bitmap");
        return nullptr;
    }
    int read = file_Read(file, buffer, size);
    file_Close(file);
    // A short read is passed on as length 0, so a partly filled buffer is not taken for the whole
    // file.
    HBITMAP bitmap = texturewnd_LoadBitmapBuffer(buffer, read == size ? (size_t)size : 0, path);
    MEM_FREE(buffer);
    return bitmap;
}

HBITMAP texturewnd_LoadEditorBitmap(int id) {
    char path[64];
    str_SafeSprintf(path, sizeof path, "editor\\bitmap%d.bmp", id);
    // Tested here because texturewnd_LoadBitmap would report a missing file, while an absent
    // editor picture is acceptable.
    return file_Exists(path) ? texturewnd_LoadBitmap(path) : nullptr;
}

void texturewnd_SetBrushSize(int size) {
    // Other sizes leave the previous brush unchanged, without a report.
    if (size == 1 || size == 3 || size == 5) xw.brush = size;
}

// The fallback covers calls made before texturewnd_Create has set the size.
int texturewnd_GetBrushSize(void) { return xw.brush ? xw.brush : 1; }

// The 0 for a foreign command lets a caller test and translate in one call;
// texturewnd_SetBrushSize ignores it as well.
int texturewnd_BrushOfCommand(int command) {
    switch (command) {
    case TEXTUREWND_CMD_BRUSH1: return 1;
    case TEXTUREWND_CMD_BRUSH3: return 3;
    case TEXTUREWND_CMD_BRUSH5: return 5;
    default: return 0;
    }
}
