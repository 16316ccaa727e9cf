// Pictures between the device and the window system.
//
// The mini-map and the unit preview render into a render-target texture
// every frame and show it through a DIB section: the target is copied whole
// into a system-memory texture of its format, locked there and widened row
// by row into the section's 32-bit pixels.
#include "editor/bmp.h"

#include <cstring>

#include "editor/quantize.h"
#include "platform/d3d8/d3dx.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"

namespace {

// An 8-bit DIB's rows start on 4-byte boundaries, so bmp_CreateDdb rounds its row length up to a
// multiple of this.
constexpr int kRowAlign = 4;

// The texture's first level size, or false.
bool bmp_LevelSize(IDirect3DTexture8* texture, D3DSURFACE_DESC* desc) {
    // The null test must stay first, as it guards the call behind it. A level with no width or
    // height counts as a failure, so callers can cast and multiply the size without checking it
    // again.
    return texture && texture->GetLevelDesc(0, desc) == D3D_OK && desc->Width > 0 && desc->Height > 0;
}

}  // namespace

/*
================
bmp_CreateDibForTexture
================
*/
void* bmp_CreateDibForTexture(IDirect3DTexture8* texture, HBITMAP* bitmap) {
    // Cleared before anything can fail, so the caller finds a null handle on every path that
    // returns null.
    if (bitmap) *bitmap = nullptr;
    D3DSURFACE_DESC desc{};
    if (!bitmap || !bmp_LevelSize(texture, &desc)) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = (LONG)desc.Width;
    // With the negative height row 0 of the memory is the top row, the order in which
    // bmp_ConvertRows writes.
    info.bmiHeader.biHeight = -(LONG)desc.Height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    *bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc) DeleteDC(dc);
    // The pixel memory belongs to the section, not to the DC deleted above, and lasts until the
    // caller deletes the bitmap.
    return *bitmap ? bits : nullptr;
}

/*
================
bmp_ConvertRows
================
*/
int bmp_ConvertRows(D3DFORMAT format, const uint8_t* source, int pitch, int width, int height, uint32_t* dest) {
    if (!source || !dest || width <= 0 || height <= 0) return 0;
    bool wide = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    bool r565 = format == D3DFMT_R5G6B5;
    bool r555 = format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
    // Formats are settled before the first write, so an unknown one leaves dest untouched.
    if (!wide && !r565 && !r555) return 0;
    for (int y = 0; y < height; y++) {
        // The source advances by the surface's pitch, which may be larger than the pixels of a
        // row, while dest has no gap between rows.
        const uint8_t* row = source + (ptrdiff_t)y * pitch;
        uint32_t* out = dest + (size_t)y * width;
        if (wide) {
            // Copied bit for bit, so the top byte of an X8R8G8B8 pixel is whatever the surface
            // held there.
            memcpy(out, row, (size_t)width * 4);
            continue;
        }
        for (int x = 0; x < width; x++) {
            // The low byte comes first. Channels are shifted up with zeros below them: pure red
            // 0xF800 in R5G6B5 becomes 0xFFF80000, not 0xFFFF0000. The alpha bit of A1R5G5B5 is
            // dropped.
            uint32_t p = (uint32_t)row[2 * x] | (uint32_t)row[2 * x + 1] << 8;
            if (r565)
                out[x] = 0xFF000000u | ((p >> 11) & 0x1F) << 19 | ((p >> 5) & 0x3F) << 10 | (p & 0x1F) << 3;
            else
                out[x] = 0xFF000000u | ((p >> 10) & 0x1F) << 19 | ((p >> 5) & 0x1F) << 11 | (p & 0x1F) << 3;
        }
    }
    return 1;
}

/*
================
bmp_RenderTargetToBitmap
================
*/
void bmp_RenderTargetToBitmap(IDirect3DTexture8* texture, uint32_t* dest) {
    D3DSURFACE_DESC desc{};
    if (!dest || !bmp_LevelSize(texture, &desc)) return;
    IDirect3DSurface8* target = nullptr;
    if (texture->GetSurfaceLevel(0, &target) != D3D_OK || !target) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to get surface");
        return;
    }
    IDirect3DDevice8* device = nullptr;
    IDirect3DTexture8* copy = nullptr;
    if (texture->GetDevice(&device) == D3D_OK && device) {
        D3DXCreateTexture(device, desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy);
        // GetDevice added a reference, which is given back here whether or not the texture was
        // made.
        device->Release();
    }
    if (!copy) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to create texture for render surface");
        target->Release();
        return;
    }
    // From here each failure only reports and falls through, so the releases at the end run on
    // every path.
    IDirect3DSurface8* surface = nullptr;
    D3DLOCKED_RECT locked{};
    if (copy->GetSurfaceLevel(0, &surface) != D3D_OK || !surface) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to get surface");
    } else if (D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, target, nullptr, nullptr, D3DX_FILTER_NONE, 0) !=
               D3D_OK) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to copy surface");
    } else if (copy->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK || !locked.pBits) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to lock texture");
    } else {
        bmp_ConvertRows(desc.Format, (const uint8_t*)locked.pBits, locked.Pitch, (int)desc.Width, (int)desc.Height,
                        dest);
        copy->UnlockRect(0);
    }
    if (surface) surface->Release();
    copy->Release();
    target->Release();
}

/*
================
bmp_CreateDdb

Each row of indices is padded to 4 bytes, as an 8-bit bitmap's rows are
read.
================
*/
HBITMAP bmp_CreateDdb(HWND window, int width, int height, const RGBQUAD* palette, const uint32_t* pixels) {
    // The size limit keeps the block within the 32-bit allocation size: at most 32768 bytes times
    // 32767 rows plus the header, about 1 GB.
    if (width <= 0 || height <= 0 || !palette || !pixels || width > 0x7FFF || height > 0x7FFF) return nullptr;
    // For a width of 5 this gives (5 + 3) / 4 * 4 = 8 bytes.
    size_t stride = ((size_t)width + kRowAlign - 1) / kRowAlign * kRowAlign;
    size_t headerSize = sizeof(BITMAPINFOHEADER) + BMP_PALETTE_SIZE * sizeof(RGBQUAD);
    size_t size = headerSize + stride * (size_t)height;
    uint8_t* block = (uint8_t*)MEM_ALLOC((uint32_t)size, MEMA_ZERO, "dib");
    if (!block) return nullptr;
    BITMAPINFO* info = (BITMAPINFO*)block;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    // A positive height means bottom-up rows, so the first row of pixels becomes the lowest row of
    // the picture.
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = (DWORD)(stride * (size_t)height);
    RGBQUAD* colours = (RGBQUAD*)(block + sizeof(BITMAPINFOHEADER));
    for (int i = 0; i < BMP_PALETTE_SIZE; i++)
        colours[i] = {palette[i].rgbBlue, palette[i].rgbGreen, palette[i].rgbRed, 0};
    uint8_t* indices = block + headerSize;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            indices[(size_t)y * stride + x] =
                (uint8_t)quantize_FindNearestColour(pixels[(size_t)y * width + x], colours, BMP_PALETTE_SIZE);
    HDC dc = GetDC(window);
    // The window's DC decides the bitmap's colour format. The indices are converted into the new
    // bitmap during the call, which is why the block can be freed right after.
    HBITMAP bitmap = CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, indices, info, DIB_RGB_COLORS);
    if (dc) ReleaseDC(window, dc);
    MEM_FREE(block);
    return bitmap;
}
