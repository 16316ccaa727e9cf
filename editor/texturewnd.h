// The texture tool: its tool window (dialog 190) with the climate's texture
// set, the six texture lists shown on sixteen tile buttons, the current
// texture the 3D view paints with, the replace pass (Current, then a tile:
// every cell of the current texture becomes that tile's), BLEND, Rebuild
// and Reload; the slots' pictures come from "textures\editor\b_<name>.bmp"
// when a set loads, or from the textures themselves on F11. Also the paint
// brush's size (1, 3 or 5 cells; commands 32773 to 32775). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

enum : int { TEXTUREWND_CMD_BRUSH1 = 32773, TEXTUREWND_CMD_BRUSH3 = 32774, TEXTUREWND_CMD_BRUSH5 = 32775 };
constexpr int TEXTUREWND_SLOTS = 28;
constexpr int TEXTUREWND_TILE_BUTTONS = 16;
constexpr int TEXTUREWND_LISTS = 6;
constexpr int TEXTUREWND_THUMB_SIDE = 64;

// Dialog 190 and its controls.
enum : int {
    TEXTUREWND_DIALOG = 190,
    TEXTUREWND_BLEND = 1038,
    TEXTUREWND_REBUILD = 1025,
    TEXTUREWND_SET_GROUP = 1021,
    TEXTUREWND_SET_COMBO = 1024,
    TEXTUREWND_TILES_GROUP = 1368,
    TEXTUREWND_LIST_COMBO = 1294,
    TEXTUREWND_CURRENT = 1014,
    TEXTUREWND_LIST_GROUP = 1367,
    TEXTUREWND_RELOAD = 1016,
    TEXTUREWND_BLEND_BITMAP = 201,
    TEXTUREWND_REBUILD_BITMAP = 199,
    TEXTUREWND_TEXT_BLEND_TIP = 160,
};

struct TextureListEntry {
    int button;
    int slot;
    int unused;  // always 0
};

int texturewnd_Create(HINSTANCE instance, HWND parent);
void texturewnd_InitControls(HINSTANCE instance, HWND dialog);
void texturewnd_Shutdown(void);
HWND texturewnd_GetWindow(void);
// The tile button at index 0..15 (1026..1037, 1039..1042).
int texturewnd_TileButton(int index);
// Registers BLEND with the toolbar's tooltip; its text (160) is asked for.
void texturewnd_AddTooltip(HINSTANCE instance, HWND tooltip);
LRESULT texturewnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Selects the climate's combo entry (the first for a set it does not
// offer), makes the set the document's and the terrain's, loads it and the
// slots' pictures, and shows list 0 with slot 0 current.
void texturewnd_LoadTextureSet(int set, int reload);
// F11: each slot's picture made from its texture (64 x 64, point sampled);
// the first texture that cannot be decoded stops it with one error.
void texturewnd_RebuildThumbnails(void);
void texturewnd_ResetList(void);
void texturewnd_ShowListButtons(void);
// The selected list's entries and their count; null (reported) for none.
const TextureListEntry* texturewnd_GetListEntries(int* count);
void texturewnd_SelectByButton(int button);
// Makes slot 0..27 current (0 for another slot, which changes nothing).
int texturewnd_SetCurrentTexture(int slot);
int texturewnd_GetCurrentTexture(void);
int texturewnd_GetReplaceFlag(void);
HBITMAP texturewnd_GetSlotPicture(int slot);

// A .bmp file as a bitmap, or null: a file that cannot be read or whose
// headers do not agree with its length is reported as "Unable to load
// bitmap" with the path as caption. The buffer form reads bytes in memory.
HBITMAP texturewnd_LoadBitmap(const char* path);
HBITMAP texturewnd_LoadBitmapBuffer(const uint8_t* bytes, size_t size, const char* path);
// One of the editor's own pictures (editor\bitmap<id>.bmp in the data
// folder), or null when the folder lacks it.
HBITMAP texturewnd_LoadEditorBitmap(int id);

void texturewnd_SetBrushSize(int size);  // 1, 3 or 5; others refused
int texturewnd_GetBrushSize(void);
// The brush size of a command 32773..32775; 0 for another command.
int texturewnd_BrushOfCommand(int command);
