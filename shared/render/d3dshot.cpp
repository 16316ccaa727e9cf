// Screenshots, joined tiles and texture dumps (see d3dshot.h).
//
// Pixels are gathered into a zero-filled ARGB buffer first and written in one
// piece by the TGA writer, which writes under a temporary name and renames:
// a full disk or a name that cannot be made never leaves half a picture, and
// an earlier picture of the same name survives a failed write.
#include "shared/render/d3dshot.h"

#include <cstring>

#include "platform/win32/winfile.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/tload.h"

namespace {

constexpr int D3DSHOT_PATH = 260;

// Builds the value from its low byte first, so the row pointer needs no particular alignment.
uint16_t d3dshot_Read16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

/*
==================
d3dshot_ConvertScreenRow

The screenshot's own expansion: each 16-bit channel keeps its top five bits,
moved to the top of its byte (the sixth green bit is dropped), alpha 255. The
X byte of X8R8G8B8 is not alpha and holds whatever was cleared into it, so it
is written as 255: a saved picture must not come out transparent.
==================
*/
bool d3dshot_ConvertScreenRow(D3DFORMAT format, const uint8_t* row, int width, uint32_t* out) {
    switch (format) {
    case D3DFMT_A8R8G8B8: memcpy(out, row, (size_t)width * 4); return true;
    case D3DFMT_X8R8G8B8:
        memcpy(out, row, (size_t)width * 4);
        for (int x = 0; x < width; x++) out[x] |= 0xFF000000u;
        return true;
    case D3DFMT_R5G6B5:
        for (int x = 0; x < width; x++) {
            uint32_t p = d3dshot_Read16(row + 2 * x);
            // White, 0xFFFF, becomes 0xFFF8F8F8 and not full white, because the low three bits of
            // each channel stay zero. Green is shifted by 6 rather than 5, which is what drops its
            // lowest bit.
            out[x] = 0xFF000000u | ((p >> 11) & 31) << 19 | ((p >> 6) & 31) << 11 | (p & 31) << 3;
        }
        return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        for (int x = 0; x < width; x++) {
            uint32_t p = d3dshot_Read16(row + 2 * x);
            // Both formats share this line because the top bit is ignored: 0x7C00 and 0xFC00 both
            // give 0xFFF80000.
            out[x] = 0xFF000000u | ((p >> 10) & 31) << 19 | ((p >> 5) & 31) << 11 | (p & 31) << 3;
        }
        return true;
    // The output row is untouched on failure, so the caller's buffer keeps its zero fill.
    default: return false;
    }
}

/*
==================
d3dshot_ConvertTextureRow

A dumped texture keeps every channel it has, each moved to the top of its
byte (a 4-bit 15 becomes 0xF0, as the font sheets' markers expect); a format
without alpha gets 255.
==================
*/
bool d3dshot_ConvertTextureRow(D3DFORMAT format, const uint8_t* row, int width, uint32_t* out) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: memcpy(out, row, (size_t)width * 4); return true;
    case D3DFMT_R5G6B5:
        for (int x = 0; x < width; x++) {
            uint32_t p = d3dshot_Read16(row + 2 * x);
            // Green keeps all six bits here, unlike in d3dshot_ConvertScreenRow: 0x07E0 gives
            // 0xFF00FC00, where the screenshot version gives 0xFF00F800.
            out[x] = 0xFF000000u | (p >> 11) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3;
        }
        return true;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        for (int x = 0; x < width; x++) {
            uint32_t p = d3dshot_Read16(row + 2 * x);
            // A single alpha bit moved to the top of its byte gives 128 when set, not 255.
            uint32_t a = format == D3DFMT_A1R5G5B5 ? (p >> 15) << 31 : 0xFF000000u;
            out[x] = a | ((p >> 10) & 31) << 19 | ((p >> 5) & 31) << 11 | (p & 31) << 3;
        }
        return true;
    case D3DFMT_A4R4G4B4:
        for (int x = 0; x < width; x++) {
            uint32_t p = d3dshot_Read16(row + 2 * x);
            // Each 4-bit channel lands in the upper half of its byte, so 0xF8C4 becomes
            // 0xF080C040.
            out[x] = (p >> 12) << 28 | ((p >> 8) & 15) << 20 | ((p >> 4) & 15) << 12 | (p & 15) << 4;
        }
        return true;
    default: return false;
    }
}

// The zero fill matters to the callers: rows that are not converted and tiles that are not read
// stay zero in the written file. The caller frees the buffer with MEM_FREE.
uint32_t* d3dshot_AllocPixels(int width, int height, const char* tag) {
    return (uint32_t*)MEM_ALLOC((uint32_t)((size_t)width * (size_t)height * 4), MEMA_ZERO, tag);
}

}  // namespace

/*
==================
d3d_ScreenShot
==================
*/
int d3d_ScreenShot(int width, int height, const char* name) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    if (!device) return 0;
    IDirect3DSurface8* surface = nullptr;
    // GetBackBuffer adds a reference to the surface, which must be released below or a later
    // device reset would fail.
    if (D3D_FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to get backbuffer");
        return 0;
    }
    int result = d3d_ScreenShotSurface(surface, width, height, name);
    surface->Release();
    return result;
}

/*
==================
d3d_ScreenShotSurface
==================
*/
int d3d_ScreenShotSurface(IDirect3DSurface8* surface, int width, int height, const char* name) {
    if (!surface) return 0;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (D3D_FAILED(surface->GetDesc(&desc)) || D3D_FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to lock backbuffer");
        return 0;
    }
    // Zero, negative and too large sizes all mean the full side. On a surface 640 wide, 0 and 1000
    // both give 640, while 320 stays 320. The comparison is made unsigned only after the sign has
    // been ruled out.
    int w = width <= 0 || (uint32_t)width > desc.Width ? (int)desc.Width : width;
    int h = height <= 0 || (uint32_t)height > desc.Height ? (int)desc.Height : height;
    uint32_t* pixels = d3dshot_AllocPixels(w, h, "screenshot");
    if (!pixels) {
        surface->UnlockRect();
        return 0;
    }
    for (int y = 0; y < h; y++) {
        // Rows are stepped by the surface's pitch, which may be larger than the width times the
        // pixel size; the output buffer is packed without gaps.
        const uint8_t* row = (const uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch;
        if (!d3dshot_ConvertScreenRow(desc.Format, row, w, pixels + (size_t)y * w)) {
            REPORT(ERROR_LEVEL_WARNING, "Unsupported surface format for d3d_ScreenShot()");
            // The format is the same for each row, so the first row already fails and the warning
            // appears once.
            break;
        }
    }
    // The pixels are now in our own buffer, so the surface is unlocked before the slower file
    // work.
    surface->UnlockRect();

    // The result is ignored because the call also fails when the folder already exists. If the
    // folder really cannot be made, the write below fails and reports it.
    CreateDirectory(D3DSHOT_FOLDER, nullptr);
    char path[D3DSHOT_PATH];
    if (name && *name)
        str_SafeSprintf(path, sizeof path, "%s%s%s", "ScreenShots\\", name, ".tga");
    else
        str_SafeCopy(path, path_GetUniqueFileName("ScreenShots\\", D3DSHOT_BASE, ".tga"), sizeof path);
    int result = 0;
    // An empty path is how a failed search for a free numbered name shows up here.
    if (!*path)
        REPORT(ERROR_LEVEL_WARNING, "No free screenshot name is left in %s", D3DSHOT_FOLDER);
    else if (tload_WriteTGA32(path, w, h, pixels, true) == 1)
        result = 1;
    else
        REPORT(ERROR_LEVEL_WARNING, "Unable to write screenshot %s", path);
    MEM_FREE(pixels);
    return result;
}

/*
==================
d3d_CombineScreenShots
==================
*/
int d3d_CombineScreenShots(const char* name, int columns, int rows, int width, int height) {
    // Requiring at least one pixel for each column and row keeps the tile sides above zero. The
    // upper limit comes from the TGA header, which stores each side in 16 bits.
    if (!name || columns <= 0 || rows <= 0 || width < columns || height < rows || width > 0xFFFF || height > 0xFFFF)
        return 0;
    // The division rounds down, so a remainder is not covered by tiles: a width of 1000 in 3
    // columns gives tiles of 333, and the last pixel column stays zero.
    int tileW = width / columns, tileH = height / rows;
    uint32_t* picture = d3dshot_AllocPixels(width, height, "combined screenshot");
    uint32_t* tile = d3dshot_AllocPixels(tileW, tileH, "screenshot tile");
    if (!picture || !tile) {
        // Either allocation may have succeeded alone, so each is checked before it is freed.
        if (picture) MEM_FREE(picture);
        if (tile) MEM_FREE(tile);
        return 0;
    }
    char path[D3DSHOT_PATH];
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            // The column comes before the row in the name: column 2 of row 1 is read from
            // <name>_2_1.tga.
            str_SafeSprintf(path, sizeof path, "ScreenShots\\%s_%d_%d.tga", name, c, r);
            uint8_t* data = nullptr;
            size_t length = 0;
            bool read =
                tload_LoadFile(path, &data, &length) && tload_ReadTGA32Into(data, length, tile, tileW, tileH, false);
            // The file's bytes are freed before the result is looked at, so a tile that loads but
            // cannot be decoded does not leak.
            if (data) MEM_FREE(data);
            if (!read) {
                REPORT(ERROR_LEVEL_WARNING, "Unable to read screenshot tile %s", path);
                // A bad tile does not stop the join or change the return value. Its area keeps the
                // zero fill, alpha included.
                continue;
            }
            // The tile is copied row by row because the picture's rows are longer. In a 1024 x 768
            // picture of 2 x 2 tiles, the tile at column 1, row 1 starts at pixel 384 * 1024 + 512
            // = 393728.
            for (int y = 0; y < tileH; y++)
                memcpy(picture + (size_t)(r * tileH + y) * width + (size_t)c * tileW, tile + (size_t)y * tileW,
                       (size_t)tileW * 4);
            file_Delete(path);
        }
    str_SafeSprintf(path, sizeof path, "ScreenShots\\detail_%s.tga", name);
    int result = tload_WriteTGA32(path, width, height, picture, true) == 1;
    if (!result) REPORT(ERROR_LEVEL_WARNING, "Unable to write screenshot %s", path);
    MEM_FREE(tile);
    MEM_FREE(picture);
    return result;
}

/*
==================
d3d_DumpTexture
==================
*/
int d3d_DumpTexture(const char* name, IDirect3DTexture8* texture) {
    if (!name || !texture) return 0;
    IDirect3DSurface8* surface = nullptr;
    // GetSurfaceLevel adds a reference, so each exit after this point has to release the surface.
    if (D3D_FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to get surface level");
        return 0;
    }
    D3DSURFACE_DESC desc;
    if (D3D_FAILED(surface->GetDesc(&desc))) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to get surface descriptio");
        surface->Release();
        return 0;
    }
    D3DLOCKED_RECT locked;
    if (D3D_FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        REPORT(ERROR_LEVEL_ERROR, "Unable to lock texture");
        surface->Release();
        return 0;
    }
    int w = (int)desc.Width, h = (int)desc.Height;
    uint32_t* pixels = d3dshot_AllocPixels(w, h, "texture dump");
    // One flag covers both the allocation and the conversion, and the loop stops at the first row
    // that fails. The check further down tells the two apart by the pixel pointer, so only an
    // unknown format gets the format warning.
    bool converted = pixels != nullptr;
    for (int y = 0; converted && y < h; y++)
        converted = d3dshot_ConvertTextureRow(desc.Format, (const uint8_t*)locked.pBits + (size_t)y * locked.Pitch, w,
                                              pixels + (size_t)y * w);
    surface->UnlockRect();
    surface->Release();
    int result = 0;
    if (pixels && !converted) {
        REPORT(ERROR_LEVEL_WARNING, "Unsupported texture format");
    } else if (pixels) {
        char path[D3DSHOT_PATH];
        // The name is used as given, with no folder put in front and none created, so the caller
        // supplies a path whose folder exists.
        str_SafeSprintf(path, sizeof path, "%s.tga", name);
        result = tload_WriteTGA32(path, w, h, pixels, true) == 1;
        if (!result) REPORT(ERROR_LEVEL_WARNING, "Unable to write texture %s", path);
    }
    if (pixels) MEM_FREE(pixels);
    return result;
}
