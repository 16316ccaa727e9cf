// Pictures between the device and the window system: a 32-bit DIB section
// the size of a texture, a render-target texture's pixels read back into
// such memory, and 32-bit pixels turned into an 8-bit palettized bitmap.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/wingdi.h"

constexpr int BMP_PALETTE_SIZE = 256;

// The pixels (w x h, 32 bits, top row first, rows packed) of a new DIB
// section the size of the texture's first level; its handle goes to
// *bitmap, and the caller deletes it. Null when it cannot be made.
void* bmp_CreateDibForTexture(IDirect3DTexture8* texture, HBITMAP* bitmap);
// Copies the render target's first level into dest (w x h 32-bit pixels,
// rows packed). A failure is reported and leaves dest as it was; a format
// other than the five the copy knows leaves it too, without a report.
void bmp_RenderTargetToBitmap(IDirect3DTexture8* texture, uint32_t* dest);
// Rows of a surface of the given format into 32-bit pixels: A8R8G8B8 and
// X8R8G8B8 as they are, R5G6B5, X1R5G5B5 and A1R5G5B5 widened with alpha
// 0xFF. 0 (dest untouched) for another format.
int bmp_ConvertRows(D3DFORMAT format, const uint8_t* source, int pitch, int width, int height, uint32_t* dest);
// An 8-bit bitmap of width x height pixels (32 bits each: blue, green, red,
// ignored), each the nearest of the 256 palette entries; rows bottom-up,
// each padded to 4 bytes. Null when it cannot be made.
HBITMAP bmp_CreateDdb(HWND window, int width, int height, const RGBQUAD* palette, const uint32_t* pixels);
