// Texture records and the texture manager (see texturemgr.h).
//
// Files are read whole, into the manager's one read buffer when they fit and
// into a block of their own otherwise, then handed to the DDS reader or the
// TGA converters, which check every size against the bytes really read. Sizes
// that feed an allocation or a texture (image times bytes per texel, power-of-
// two rounding, atlas growth) are worked out in 64 bits and refused past the
// device's largest texture before anything is made.
//
// Atlases: the first record bound into another record's texture makes a
// TexBind shared by all of them, with the list of free rectangles. An image
// takes the first free rectangle it fits; when none fits the texture grows
// (below the old contents when it is wider than high, else to the right), every
// bound record moves to the new texture and its rectangle is rescaled. A freed
// record gives its rectangle back; freed rectangles are not merged.
//
// Images held inside model files (tmtexture_Create): block-compressed images
// keep their stored blocks, others are copied level by level as A8R8G8B8.
// Every level's stored bytes are checked against its size first.
#include "shared/render/texturemgr.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/granny/granny.h"
#include "shared/core/dwarray.h"
#include "shared/core/dwlist.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/data/resourcelist.h"
#include "shared/render/d3d.h"
#include "shared/render/dxutil.h"
#include "shared/render/tload.h"

namespace {

constexpr int kTextureListCapacity = 350;
constexpr int kPixelsFor16Bit = 65535;
constexpr const char* kRecordCaption = "tmtexture error";
constexpr const char* kRecordWarning = "tmTexture Warning";

struct TextureMgr {
    int initialised;
    ResourceList* list;
    IDirect3DDevice8* device;  // null: the device layer's current device
    TmReadBuffer readBuffer;
    int32_t maxMipLevel, maxMipMapChainSize;
};
TextureMgr mgr;

uint64_t tmtexture_NextPow2(uint64_t v) {
    uint64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// The largest texture side the device takes (4096 when it does not say).
uint32_t tmtexture_MaxSide(IDirect3DDevice8* device) {
    D3DCAPS8 caps;
    if (device && D3D_SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth && caps.MaxTextureHeight)
        return caps.MaxTextureWidth < caps.MaxTextureHeight ? caps.MaxTextureWidth : caps.MaxTextureHeight;
    return 4096;
}

TmTexture* tmtexture_NewRecord(const char* path, size_t maskBytes) {
    char name[TMTEXTURE_NAME_SIZE];
    tmtexture_GetBaseName(name, path, (int)sizeof(name));
    auto* r = (TmTexture*)MEM_ALLOC((uint32_t)(sizeof(TmTexture) + maskBytes), MEMA_ZERO, name);
    if (!r) return nullptr;
    str_SafeCopy(r->name, name, 261);
    r->refs = 1;
    r->resourceKind = D3DRTYPE_TEXTURE;
    r->umax = r->vmax = 1.0f;
    if (maskBytes) r->alphaMask = (uint8_t*)(r + 1);
    return r;
}

// The whole file: in the read buffer when it fits, else in a block of its own
// returned through owned (freed by the caller).
bool tmtexture_ReadFile(const char* path, TmReadBuffer* readBuffer, const uint8_t** data, size_t* length,
                        uint8_t** owned) {
    *owned = nullptr;
    int id = file_Open(path, FILE_READ_BINARY);
    if (!id) return false;
    int size = file_GetSize(id);
    uint8_t* target = nullptr;
    if (size >= 0 && readBuffer && readBuffer->data && (size_t)size <= readBuffer->capacity)
        target = readBuffer->data;
    else if (size >= 0)
        target = *owned = (uint8_t*)MEM_ALLOC((uint32_t)size + 1, 0, "texFile");
    bool ok = target && file_Read(id, target, size) == size;
    file_Close(id);
    if (!ok) {
        if (*owned) MEM_FREE(*owned);
        *owned = nullptr;
        return false;
    }
    *data = target;
    *length = (size_t)size;
    return true;
}

void tmtexture_PushFree(TexBind* bind, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (x1 <= x0 || y1 <= y0) return;  // nothing could be placed in it
    if (!bind->free) bind->free = dwarray_Create(12, nullptr);
    if (!bind->free) return;
    uint32_t group[4] = {x0, y0, x1, y1};
    dwarray_InsertElements(bind->free, bind->free->count, group, 4);
}

// Copies rows of bytesPerTexel texels into a locked level at (x, y).
void tmtexture_CopyRows(const D3DLOCKED_RECT& locked, uint32_t x, uint32_t y, const void* pixels, int width, int height,
                        int pitch, int bytesPerTexel) {
    for (int row = 0; row < height; row++)
        memcpy((uint8_t*)locked.pBits + (size_t)(y + row) * (size_t)locked.Pitch + (size_t)x * bytesPerTexel,
               (const uint8_t*)pixels + (size_t)row * pitch, (size_t)width * bytesPerTexel);
}

bool tmtexture_PutImage(IDirect3DTexture8* texture, uint32_t x, uint32_t y, const void* pixels, int width, int height,
                        int pitch, int bytesPerTexel) {
    D3DLOCKED_RECT locked;
    if (D3D_FAILED(texture->LockRect(0, &locked, nullptr, 0))) return false;
    tmtexture_CopyRows(locked, x, y, pixels, width, height, pitch, bytesPerTexel);
    texture->UnlockRect(0);
    return true;
}

TexBind* tmtexture_Binding(TmTexture* atlas) {
    if (atlas->binding) return atlas->binding;
    auto* bind = (TexBind*)MEM_ALLOC(sizeof(TexBind), MEMA_ZERO, "texBind");
    if (!bind) return nullptr;
    bind->bound = dwlist_Create(16, nullptr);
    if (!bind->bound) {
        MEM_FREE(bind);
        return nullptr;
    }
    dwlist_Add(bind->bound, atlas);
    bind->refs = 1;
    atlas->binding = bind;
    return bind;
}

void tmtexture_DropBinding(TexBind* bind) {
    if (--bind->refs > 0) return;
    dwlist_Destroy(bind->bound);
    if (bind->free) dwarray_Destroy(bind->free);
    MEM_FREE(bind);
}

// Places the image in a grown copy of the atlas texture.
IDirect3DTexture8* tmtexture_GrowAtlas(IDirect3DDevice8* device, TmTexture* atlas, const D3DSURFACE_DESC& old,
                                       const void* pixels, int w, int h, int pitch, int bytesPerTexel, int levels,
                                       float* rect, int flags) {
    uint64_t W = old.Width, H = old.Height, newW, newH, x, y;
    uint32_t strip[4] = {0, 0, 0, 0};
    if (H < W) {
        x = 0, y = H, newH = H + h, newW = W > (uint64_t)w ? W : (uint64_t)w;
        if ((uint64_t)w < W) strip[0] = (uint32_t)w, strip[1] = (uint32_t)H, strip[2] = (uint32_t)W;
        if ((uint64_t)w > W) strip[0] = (uint32_t)W, strip[1] = 0, strip[2] = (uint32_t)w;
        strip[3] = (uint32_t)((uint64_t)w < W ? H + h : H);
    } else {
        x = W, y = 0, newW = W + w, newH = H > (uint64_t)h ? H : (uint64_t)h;
        if ((uint64_t)h < H) strip[0] = (uint32_t)W, strip[1] = (uint32_t)h, strip[2] = (uint32_t)(W + w);
        if ((uint64_t)h > H) strip[0] = 0, strip[1] = (uint32_t)H, strip[2] = (uint32_t)W;
        strip[3] = (uint32_t)((uint64_t)h < H ? H : h);
    }
    uint64_t usedW = newW, usedH = newH;
    if (flags & TMTEXTURE_POW2) newW = tmtexture_NextPow2(newW), newH = tmtexture_NextPow2(newH);
    if (flags & TMTEXTURE_SQUARE) newW = newH = newW > newH ? newW : newH;
    uint32_t maxSide = tmtexture_MaxSide(device);
    if (newW > maxSide || newH > maxSide) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kRecordCaption, "Texture atlas %s cannot grow to %llux%llu", atlas->name,
                       (unsigned long long)newW, (unsigned long long)newH);
        return nullptr;
    }
    uint32_t oldLevels = atlas->texture->GetLevelCount();
    uint32_t newLevels = (uint32_t)levels < oldLevels ? (uint32_t)levels : oldLevels;
    if (newLevels == 0) newLevels = 1;
    IDirect3DTexture8* made = nullptr;
    if (D3D_FAILED(
            device->CreateTexture((uint32_t)newW, (uint32_t)newH, newLevels, old.Usage, old.Format, old.Pool, &made)) ||
        !made)
        return nullptr;
    for (uint32_t level = 0; level < newLevels; level++) {
        D3DSURFACE_DESC from;
        D3DLOCKED_RECT src, dst;
        if (D3D_FAILED(atlas->texture->GetLevelDesc(level, &from))) break;
        if (D3D_FAILED(atlas->texture->LockRect(level, &src, nullptr, D3DLOCK_READONLY))) break;
        if (D3D_FAILED(made->LockRect(level, &dst, nullptr, 0))) {
            atlas->texture->UnlockRect(level);
            break;
        }
        tmtexture_CopyRows(dst, 0, 0, src.pBits, (int)from.Width, (int)from.Height, src.Pitch, bytesPerTexel);
        if (level == 0) tmtexture_CopyRows(dst, (uint32_t)x, (uint32_t)y, pixels, w, h, pitch, bytesPerTexel);
        made->UnlockRect(level);
        atlas->texture->UnlockRect(level);
    }
    TexBind* bind = atlas->binding;
    float su = (float)W / (float)newW, sv = (float)H / (float)newH;
    for (uint32_t i = 0; i < bind->bound->count; i++) {
        auto* r = (TmTexture*)dwlist_GetAt(bind->bound, i);
        made->AddRef();
        if (r->texture) r->texture->Release();
        r->texture = made;
        r->umin *= su, r->umax *= su, r->vmin *= sv, r->vmax *= sv;
    }
    tmtexture_PushFree(bind, strip[0], strip[1], strip[2], strip[3]);
    tmtexture_PushFree(bind, (uint32_t)usedW, 0, (uint32_t)newW, (uint32_t)newH);
    tmtexture_PushFree(bind, 0, (uint32_t)usedH, (uint32_t)usedW, (uint32_t)newH);
    rect[0] = (float)x / (float)newW;
    rect[1] = (float)y / (float)newH;
    rect[2] = (float)(x + w) / (float)newW;
    rect[3] = (float)(y + h) / (float)newH;
    return made;  // the creation's reference is the caller's
}

// The sizes of a TGA texture: the image's, rounded and squared as asked;
// false past the device's limit.
bool tmtexture_TextureSize(IDirect3DDevice8* device, const TgaInfo& info, int flags, uint32_t* tw, uint32_t* th) {
    uint64_t w = (uint64_t)info.width, h = (uint64_t)info.height;
    if (flags & TMTEXTURE_POW2) w = tmtexture_NextPow2(w), h = tmtexture_NextPow2(h);
    if (flags & TMTEXTURE_SQUARE) w = h = w > h ? w : h;
    uint32_t maxSide = tmtexture_MaxSide(device);
    if (w > maxSide || h > maxSide) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kRecordCaption, "Texture %dx%d is larger than the device takes", info.width,
                       info.height);
        return false;
    }
    *tw = (uint32_t)w;
    *th = (uint32_t)h;
    return true;
}

// The shared tail of the two TGA loaders: the image (top-down, tight rows)
// into an atlas or a texture of its own, and the record.
TmTexture* tmtexture_FinishTGA(IDirect3DDevice8* device, const char* path, TmTexture* atlas, int flags,
                               const TgaInfo& info, const void* pixels, int bytesPerTexel, D3DFORMAT format) {
    uint32_t tw, th;
    if (!tmtexture_TextureSize(device, info, flags, &tw, &th)) return nullptr;
    size_t maskBytes = format == D3DFMT_A8R8G8B8 ? (size_t)info.width * info.height : 0;
    TmTexture* r = tmtexture_NewRecord(path, maskBytes);
    if (!r) return nullptr;
    r->width = info.width;
    r->height = info.height;
    r->powWidth = (int32_t)tmtexture_NextPow2((uint64_t)info.width);
    r->powHeight = (int32_t)tmtexture_NextPow2((uint64_t)info.height);
    r->format = format;
    r->mipLevels = 1;
    int pitch = info.width * bytesPerTexel;
    bool bound = false;
    if (atlas && atlas->texture && atlas->format == format) {
        float rect[4];
        IDirect3DTexture8* shared = tmtexture_BindSubImage(device, atlas, pixels, info.width, info.height, pitch,
                                                           bytesPerTexel, 1, rect, flags);
        if (shared) {
            r->texture = shared;
            r->umin = rect[0], r->vmin = rect[1], r->umax = rect[2], r->vmax = rect[3];
            r->binding = atlas->binding;
            r->binding->refs++;
            dwlist_Add(r->binding->bound, r);
            bound = true;
        }
    }
    if (!bound) {
        if (D3D_FAILED(device->CreateTexture(tw, th, 1, 0, format, D3DPOOL_MANAGED, &r->texture)) || !r->texture ||
            !tmtexture_PutImage(r->texture, 0, 0, pixels, info.width, info.height, pitch, bytesPerTexel)) {
            if (r->texture) r->texture->Release();
            MEM_FREE(r);
            return nullptr;
        }
        r->umin = r->vmin = 0.0f;
        r->umax = (float)info.width / (float)tw;
        r->vmax = (float)info.height / (float)th;
    }
    if (maskBytes) {
        const auto* argb = (const uint32_t*)pixels;
        for (size_t i = 0; i < maskBytes; i++) r->alphaMask[i] = (uint8_t)(argb[i] >> 24);
    }
    return r;
}

uint32_t tmtexture_NameKey(const char* name) {
    uint32_t sum = 0;
    for (const char* p = name; *p; p++) sum += (uint8_t)*p;
    return ((uint32_t)strlen(name) << 16) | (sum & 0xFFFF);
}

// A name from data that becomes a path: relative, no drive, no "..".
bool texturemgr_IsPlainName(const char* name) {
    if (name[0] == '/' || name[0] == '\\' || strchr(name, ':')) return false;
    const char* p = name;
    while (*p) {
        size_t n = strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        p += n;
        if (*p) p++;
    }
    return true;
}

IDirect3DDevice8* texturemgr_Device(void) {
    if (mgr.device) return mgr.device;
    const DeviceLayerState* d3d = d3d_GetData();
    return d3d ? d3d->device : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- records

/*
tmtexture_LoadFromFile

Chooses the reader from the last three letters of the path. A DDS file goes
to the DDS reader with the mip limits (an atlas cannot take it: it loads on
its own after a warning); a TGA file goes to the 16-bit loader when asked or
when it is big and 32 bits were not asked for, else to the 32-bit loader.
*/
TmTexture* tmtexture_LoadFromFile(IDirect3DDevice8* device, const char* path, int maxMipLevel, int maxMipMapChainSize,
                                  TmTexture* atlas, int flags, TmReadBuffer* readBuffer) {
    if (!device || !path) return nullptr;
    TmTexture* record = nullptr;
    size_t n = strlen(path);
    if (file_Exists(path) && n >= 3) {
        const char* ext = path + n - 3;
        if (strcasecmp(ext, "dds") == 0) {
            if (atlas)
                REPORT_CAPTION(ERROR_LEVEL_WARNING, kRecordCaption, "DDS file can not currently be pages (%s)", path);
            const uint8_t* data = nullptr;
            size_t length = 0;
            uint8_t* owned = nullptr;
            IDirect3DTexture8* texture = nullptr;
            if (tmtexture_ReadFile(path, readBuffer, &data, &length, &owned) &&
                D3D_SUCCEEDED(dxutil_LoadDDSTexture(device, data, length, maxMipLevel, maxMipMapChainSize, &texture)) &&
                texture) {
                record = tmtexture_CreateFromD3DTexture(path, texture);
                if (record) record->byteSize = (int32_t)length;
                texture->Release();
            }
            if (owned) MEM_FREE(owned);
        } else if (strcasecmp(ext, "tga") == 0) {
            const uint8_t* data = nullptr;
            size_t length = 0;
            uint8_t* owned = nullptr;
            TgaInfo info;
            if (tmtexture_ReadFile(path, readBuffer, &data, &length, &owned) &&
                tload_ReadTGAInfo(data, length, &info)) {
                if (atlas) {
                    D3DSURFACE_DESC desc;
                    bool small = tmtexture_GetLevelDesc(atlas->texture, 0, &desc) && desc.Format == D3DFMT_A4R4G4B4;
                    flags |= small ? TMTEXTURE_16BIT : TMTEXTURE_32BIT;
                }
                bool big = (int64_t)info.width * info.height >= kPixelsFor16Bit;
                if ((flags & TMTEXTURE_16BIT) || (big && !(flags & TMTEXTURE_32BIT)))
                    record = tmtexture_LoadTGA16(device, path, atlas, flags | TMTEXTURE_POW2, data, length);
                else
                    record = tmtexture_LoadTGA32(device, path, atlas, flags, data, length);
            }
            if (owned) MEM_FREE(owned);
        } else {
            REPORT_CAPTION(ERROR_LEVEL_ERROR, kRecordCaption, "%s is an unsupported texture file type", path);
        }
    }
    // Once per file: a picture asked for every frame must not fill the log.
    if (!record)
        REPORT_FULL(ERROR_LEVEL_ASSET, kRecordWarning, ERRC_ONE_SHOT, tmtexture_NameKey(path),
                    "Unable to load texture from file %s", path);
    return record;
}

// The two TGA loaders differ only in the texel they read into: 32-bit
// A8R8G8B8 or 16-bit A4R4G4B4.
static TmTexture* tmtexture_LoadTGA(IDirect3DDevice8* device, const char* path, TmTexture* atlas, int flags,
                                    const uint8_t* data, size_t length, bool wide) {
    TgaInfo info;
    uint32_t tw, th;
    if (!device || !tload_ReadTGAInfo(data, length, &info) || !tmtexture_TextureSize(device, info, flags, &tw, &th))
        return nullptr;
    int texel = wide ? 4 : 2;
    uint64_t bytes = (uint64_t)info.width * info.height * texel;
    void* pixels = MEM_ALLOC((uint32_t)bytes, 0, wide ? "tgaload32" : "tgaload16");
    if (!pixels) return nullptr;
    bool read = wide ? tload_ReadTGA32Into(data, length, (uint32_t*)pixels, info.width, info.height, false)
                     : tload_ReadTGA16Into(data, length, (uint16_t*)pixels, info.width, info.height);
    TmTexture* r = read ? tmtexture_FinishTGA(device, path, atlas, flags, info, pixels, texel,
                                              wide ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4)
                        : nullptr;
    MEM_FREE(pixels);
    return r;
}

TmTexture* tmtexture_LoadTGA32(IDirect3DDevice8* device, const char* path, TmTexture* atlas, int flags,
                               const uint8_t* data, size_t length) {
    return tmtexture_LoadTGA(device, path, atlas, flags, data, length, true);
}

TmTexture* tmtexture_LoadTGA16(IDirect3DDevice8* device, const char* path, TmTexture* atlas, int flags,
                               const uint8_t* data, size_t length) {
    return tmtexture_LoadTGA(device, path, atlas, flags, data, length, false);
}

namespace {

// The block size of a compressed level: 4 x 4 texels in 8 (DXT1) or 16 bytes.
int64_t tmtexture_BlockBytes(int32_t subFormat, int64_t w, int64_t h, int64_t* rowBytes) {
    int64_t block = subFormat == 1 ? 8 : 16;
    *rowBytes = (w + 3) / 4 * block;
    return *rowBytes * ((h + 3) / 4);
}

bool tmtexture_FillGrannyLevel(IDirect3DTexture8* texture, const granny_texture* g, int level) {
    int64_t w = std::max<int64_t>(1, g->Width >> level), h = std::max<int64_t>(1, g->Height >> level);
    D3DLOCKED_RECT lock;
    if (D3D_FAILED(texture->LockRect((uint32_t)level, &lock, nullptr, 0)) || !lock.pBits) return false;
    bool ok;
    if (g->Encoding == GrannyS3TCEncoding) {
        // The stored blocks as they stand, row of blocks by row of blocks.
        const granny_texture_mip_level& m = g->Images[0].MipLevels[level];
        int64_t rowBytes = 0;
        int64_t need = tmtexture_BlockBytes(g->SubFormat, w, h, &rowBytes);
        ok = m.Pixels && m.PixelByteCount >= need && lock.Pitch >= rowBytes;
        for (int64_t y = 0; ok && y < (h + 3) / 4; y++)
            memcpy((uint8_t*)lock.pBits + y * lock.Pitch, m.Pixels + y * rowBytes, (size_t)rowBytes);
    } else {
        ok = lock.Pitch >= w * 4 &&
             GrannyCopyTextureImage(g, 0, level, GrannyBGRA8888, (int32_t)w, (int32_t)h, lock.Pitch, lock.pBits);
    }
    texture->UnlockRect((uint32_t)level);
    return ok;
}

}  // namespace

TmTexture* tmtexture_Create(IDirect3DDevice8* device, const granny_texture* texture) {
    if (!texture) return nullptr;
    if (!texture->FromFileName || !*texture->FromFileName) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, kRecordWarning, "a NULL named texture found in tmtexture_Create !");
        return nullptr;
    }
    const char* name = texture->FromFileName;
    const granny_texture_image* image = texture->ImageCount == 1 ? texture->Images : nullptr;
    int32_t levels = image ? image->MipLevelCount : 0;
    uint32_t maxSide = device ? tmtexture_MaxSide(device) : 0;
    bool compressed = texture->Encoding == GrannyS3TCEncoding;
    // The colour-map type with exactly one image, of a size and level count
    // the device can hold and whose levels are all stored.
    bool usable =
        device && image && texture->TextureType == 0 && image->MipLevels && levels >= 1 && levels <= 14 &&
        texture->Width > 0 && texture->Height > 0 && (uint32_t)texture->Width <= maxSide &&
        (uint32_t)texture->Height <= maxSide &&
        (compressed ? texture->SubFormat >= 1 && texture->SubFormat <= 5 : texture->Encoding == GrannyRawEncoding);
    if (!usable) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kRecordWarning, "Unable to create texture %s in tmtexture_Create !", name);
        return nullptr;
    }
    // Sub-formats 1..5 are DXT1..DXT5 in order.
    static const D3DFORMAT kDxt[5] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
    D3DFORMAT format = compressed ? kDxt[texture->SubFormat - 1] : D3DFMT_A8R8G8B8;
    IDirect3DTexture8* made = nullptr;
    if (D3D_FAILED(device->CreateTexture((uint32_t)texture->Width, (uint32_t)texture->Height, (uint32_t)levels, 0,
                                         format, D3DPOOL_MANAGED, &made)) ||
        !made) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, kRecordWarning, "Unable to create texture %s in tmtexture_Create !", name);
        return nullptr;
    }
    for (int level = 0; level < levels; level++)
        if (!tmtexture_FillGrannyLevel(made, texture, level)) {
            REPORT_CAPTION(ERROR_LEVEL_ASSET, kRecordWarning, "Unable to create texture %s in tmtexture_Create !",
                           name);
            made->Release();
            return nullptr;
        }
    TmTexture* r = tmtexture_NewRecord(name, 0);
    if (!r) {
        made->Release();
        return nullptr;
    }
    r->texture = made;
    r->width = texture->Width;
    r->height = texture->Height;
    r->format = format;
    r->mipLevels = levels;
    r->byteSize = texture->Width * texture->Height * (compressed ? 2 : 4);
    return r;
}

TmTexture* tmtexture_CreateFromGrannyTexture(IDirect3DDevice8* device, const granny_texture* texture) {
    return tmtexture_Create(device, texture);
}

TmTexture* tmtexture_CreateFromD3DTexture(const char* name, IDirect3DTexture8* texture) {
    if (!name || !texture || texture->GetType() != D3DRTYPE_TEXTURE) return nullptr;
    D3DSURFACE_DESC desc;
    if (D3D_FAILED(texture->GetLevelDesc(0, &desc))) return nullptr;
    TmTexture* r = tmtexture_NewRecord(name, 0);
    if (!r) return nullptr;
    r->width = (int32_t)desc.Width;
    r->height = (int32_t)desc.Height;
    r->format = desc.Format;
    r->mipLevels = (int32_t)texture->GetLevelCount();
    texture->AddRef();
    r->texture = texture;
    return r;
}

/*
tmtexture_CreateNormalMap

The red channel is the height: each texel's normal comes from the
differences to its right and lower neighbours (the last column and row use
themselves, so the edges are flat across), and the height goes to alpha.
*/
IDirect3DTexture8* tmtexture_CreateNormalMap(IDirect3DDevice8* device, const TmTexture* record) {
    if (!device || !record || !record->texture || record->resourceKind != D3DRTYPE_TEXTURE) return nullptr;
    IDirect3DTexture8* src = record->texture;
    uint32_t levels = src->GetLevelCount();
    IDirect3DTexture8* made = nullptr;
    if (D3D_FAILED(device->CreateTexture((uint32_t)record->width, (uint32_t)record->height, levels, 0, record->format,
                                         D3DPOOL_MANAGED, &made)) ||
        !made) {
        REPORT(ERROR_LEVEL_WARNING, "Unable to create a normal map");
        return nullptr;
    }
    if (record->format != D3DFMT_A8R8G8B8) return made;
    for (uint32_t level = 0; level + 1 < levels; level++) {
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT in, out;
        if (D3D_FAILED(src->GetLevelDesc(level, &desc))) break;
        if (D3D_FAILED(src->LockRect(level, &in, nullptr, D3DLOCK_READONLY))) break;
        if (D3D_FAILED(made->LockRect(level, &out, nullptr, 0))) {
            src->UnlockRect(level);
            break;
        }
        auto red = [&](uint32_t x, uint32_t y) {
            uint32_t p;
            memcpy(&p, (const uint8_t*)in.pBits + (size_t)y * in.Pitch + x * 4, 4);
            return (float)((p >> 16) & 255) / 255.0f;
        };
        for (uint32_t y = 0; y < desc.Height; y++)
            for (uint32_t x = 0; x < desc.Width; x++) {
                float h = red(x, y), hr = red(x + 1 < desc.Width ? x + 1 : x, y);
                float hd = red(x, y + 1 < desc.Height ? y + 1 : y);
                float nx = h - hr, ny = h - hd, nz = 1.0f;
                float len = sqrtf(nx * nx + ny * ny + nz * nz);
                nx /= len, ny /= len, nz /= len;
                uint32_t p = (uint32_t)(h * 255) << 24 | (uint32_t)(nx * 127 + 128) << 16 |
                             (uint32_t)(ny * 127 + 128) << 8 | (uint32_t)(nz * 127 + 128);
                memcpy((uint8_t*)out.pBits + (size_t)y * out.Pitch + x * 4, &p, 4);
            }
        made->UnlockRect(level);
        src->UnlockRect(level);
    }
    return made;
}

int tmtexture_Release(TmTexture* record) {
    if (!record) return 0;
    if (--record->refs > 0) return record->refs;
    if (TexBind* bind = record->binding) {
        D3DSURFACE_DESC desc;
        if (record->texture && D3D_SUCCEEDED(record->texture->GetLevelDesc(0, &desc))) {
            uint32_t x = (uint32_t)((float)desc.Width * record->umin);
            uint32_t y = (uint32_t)((float)desc.Height * record->vmin);
            tmtexture_PushFree(bind, x, y, x + (uint32_t)record->width, y + (uint32_t)record->height);
        }
        uint32_t at = dwlist_IndexOf(bind->bound, record);
        if (at < bind->bound->count) dwlist_RemoveAt(bind->bound, at);
        tmtexture_DropBinding(bind);
    }
    if (record->texture) record->texture->Release();
    MEM_FREE(record);
    return 0;
}

IDirect3DTexture8* tmtexture_GetD3DTexture(const TmTexture* record) {
    return record && record->resourceKind == D3DRTYPE_TEXTURE ? record->texture : nullptr;
}

IDirect3DBaseTexture8* tmtexture_GetCubeTexture(const TmTexture* record) {
    return record && record->resourceKind == D3DRTYPE_CUBETEXTURE ? record->texture : nullptr;
}

bool tmtexture_GetLevelDesc(IDirect3DTexture8* texture, uint32_t level, D3DSURFACE_DESC* desc) {
    return texture && desc && D3D_SUCCEEDED(texture->GetLevelDesc(level, desc));
}

char* tmtexture_GetBaseName(char* dest, const char* path, int size) {
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    str_SafeCopy(dest, name, size);
    return dest;
}

bool tmtexture_IsOpaqueAt(const TmTexture* record, int x, int y, int threshold) {
    if (!record || !record->alphaMask) return true;
    if (x < 0 || y < 0 || x >= record->width || y >= record->height) return false;
    return record->alphaMask[(size_t)y * record->width + x] > threshold;
}

/*
tmtexture_BindSubImage

The first free rectangle the image fits takes it, and what is left of the
rectangle stays free (the strip to the right of the image, and the strip
below); with none free the atlas grows.
*/
IDirect3DTexture8* tmtexture_BindSubImage(IDirect3DDevice8* device, TmTexture* atlas, const void* pixels, int width,
                                          int height, int pitch, int bytesPerTexel, int levels, float* rect,
                                          int flags) {
    if (!device || !atlas || !atlas->texture || !pixels || !rect || width <= 0 || height <= 0 ||
        atlas->resourceKind != D3DRTYPE_TEXTURE)
        return nullptr;
    D3DSURFACE_DESC desc;
    uint32_t texel = 0;
    if (!tmtexture_GetLevelDesc(atlas->texture, 0, &desc) || dxutil_GetBytesPerPixel(desc.Format, &texel) != 0 ||
        texel != (uint32_t)bytesPerTexel)
        return nullptr;
    TexBind* bind = tmtexture_Binding(atlas);
    if (!bind) return nullptr;
    uint32_t w = (uint32_t)width, h = (uint32_t)height;
    uint32_t count = bind->free ? bind->free->count / 4 : 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t* f = bind->free->data + i * 4;
        uint32_t x0 = f[0], y0 = f[1], x1 = f[2], y1 = f[3];
        if (x1 - x0 < w || y1 - y0 < h) continue;
        if (!tmtexture_PutImage(atlas->texture, x0, y0, pixels, width, height, pitch, bytesPerTexel)) return nullptr;
        rect[0] = (float)x0 / (float)desc.Width;
        rect[1] = (float)y0 / (float)desc.Height;
        rect[2] = (float)(x0 + w) / (float)desc.Width;
        rect[3] = (float)(y0 + h) / (float)desc.Height;
        bool cut = false;
        if (w == x1 - x0 && h == y1 - y0) {
            dwarray_RemoveElements(bind->free, i * 4, 4);
        } else {
            if (w < x1 - x0) {
                f[0] = x0 + w, f[3] = y0 + h;
                cut = true;
            }
            if (h < y1 - y0) {
                if (cut)
                    tmtexture_PushFree(bind, x0, y0 + h, x1, y1);
                else
                    f[1] = y0 + h;
            }
        }
        atlas->texture->AddRef();
        return atlas->texture;
    }
    return tmtexture_GrowAtlas(device, atlas, desc, pixels, width, height, pitch, bytesPerTexel, levels, rect, flags);
}

// ---------------------------------------------------------------- the manager

namespace {
// The model runtime reads no device format: the compressed textures of
// model files are copied out through the device's block decoder, which
// only a program that makes textures needs.
bool DecodeS3TC(int32_t subFormat, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* argb) {
    static const D3DFORMAT formats[6] = {D3DFMT_UNKNOWN, D3DFMT_DXT1, D3DFMT_DXT2,
                                         D3DFMT_DXT3,    D3DFMT_DXT4, D3DFMT_DXT5};
    if (subFormat < 1 || subFormat > 5) return false;
    return d3d8_DecodeDXT(formats[subFormat], blocks, width, height, argb);
}
}  // namespace

int texturemgr_Init(IDirect3DDevice8* device) {
    GrannySetS3TCDecoder(DecodeS3TC);
    if (mgr.initialised) texturemgr_Shutdown();
    memset(&mgr, 0, sizeof(mgr));
    mgr.list = resourcelist_Create(kTextureListCapacity);
    mgr.readBuffer.data = (uint8_t*)MEM_ALLOC((uint32_t)TEXTUREMGR_READ_BUFFER, 0, "texRead");
    if (!mgr.list || !mgr.readBuffer.data) {
        if (mgr.list) resourcelist_Destroy(mgr.list);
        if (mgr.readBuffer.data) MEM_FREE(mgr.readBuffer.data);
        memset(&mgr, 0, sizeof(mgr));
        return 0;
    }
    mgr.readBuffer.capacity = TEXTUREMGR_READ_BUFFER;
    mgr.device = device;
    mgr.initialised = 1;
    return 1;
}

void texturemgr_Shutdown(void) {
    if (!mgr.initialised) return;
    for (int i = resourcelist_GetCount(mgr.list) - 1; i >= 0; i--)
        tmtexture_Release((TmTexture*)resourcelist_RemoveAt(mgr.list, i));
    resourcelist_Destroy(mgr.list);
    MEM_FREE(mgr.readBuffer.data);
    memset(&mgr, 0, sizeof(mgr));
}

/*
texturemgr_GetTexture

The cache key is the file name alone, so "interface\a.tga" and "a.tga" share
one record. With reload a cached record is read again: the fresh record goes
to the caller and the cache keeps the old one.
*/
TmTexture* texturemgr_GetTexture(const char* name, TmTexture* atlas, int reload, int flags) {
    if (!mgr.initialised || !name || !*name) return nullptr;
    if (!texturemgr_IsPlainName(name)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "texturemgr warning", "Texture name %s is not a plain relative name", name);
        return nullptr;
    }
    char path[300], key[TMTEXTURE_NAME_SIZE];
    str_SafeSprintf(path, sizeof(path), "textures\\%s", name);
    tmtexture_GetBaseName(key, path, (int)sizeof(key));
    auto* hit = (TmTexture*)resourcelist_Find(mgr.list, key);
    if (hit) {
        hit->refs++;
        if (!reload) return hit;
    }
    // A chain size of 0 or less keeps every level, so equal limits lose levels only above 0.
    if (mgr.maxMipLevel == mgr.maxMipMapChainSize && mgr.maxMipMapChainSize > 0)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "TextureMgr Warning",
                       "maxMipLevel and maxMipMapChainSize are equal in the texture mgr.  No level can be loaded");
    IDirect3DDevice8* device = texturemgr_Device();
    D3DCAPS8 caps;
    if (device && D3D_SUCCEEDED(device->GetDeviceCaps(&caps)) &&
        !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL))
        flags |= TMTEXTURE_POW2;
    TmTexture* record =
        tmtexture_LoadFromFile(device, path, mgr.maxMipLevel, mgr.maxMipMapChainSize, atlas, flags, &mgr.readBuffer);
    if (!record) {
        // The file loader has already said once which file failed; the
        // manager's note is for debugging only, so a missing picture is one
        // line on screen and in the log. Without any device nothing can be
        // loaded (tools and headless tests run so): no note either.
        if (device)
            REPORT_FULL(ERROR_LEVEL_DEBUG, "texturemgr warning", ERRC_ONE_SHOT, tmtexture_NameKey(name),
                        "Unable to Create a texture from %s", name);
        if (hit) tmtexture_Release(hit);
        return nullptr;
    }
    if (hit) {
        tmtexture_Release(hit);
        return record;
    }
    texturemgr_AddTexture(record);
    return record;
}

TmTexture* texturemgr_FindTexture(const char* name) {
    if (!mgr.initialised || !name || !*name) return nullptr;
    char key[TMTEXTURE_NAME_SIZE];
    auto* r = (TmTexture*)resourcelist_Find(mgr.list, tmtexture_GetBaseName(key, name, (int)sizeof(key)));
    if (r) r->refs++;
    return r;
}

bool texturemgr_AddTexture(TmTexture* record) {
    if (!mgr.initialised || !record || resourcelist_Find(mgr.list, record->name)) return false;
    resourcelist_Add(mgr.list, record->name, record);
    record->refs++;
    return true;
}

bool texturemgr_RemoveTexture(TmTexture* record) {
    if (!mgr.initialised || !record || resourcelist_Find(mgr.list, record->name) != record) return false;
    resourcelist_Remove(mgr.list, record->name);
    tmtexture_Release(record);
    return true;
}

bool texturemgr_RemoveTextureByName(const char* name) {
    if (!mgr.initialised || !name) return false;
    auto* r = (TmTexture*)resourcelist_Remove(mgr.list, name);
    if (!r) return false;
    tmtexture_Release(r);
    return true;
}

void texturemgr_PurgeUnused(void) {
    if (!mgr.initialised) return;
    for (int i = resourcelist_GetCount(mgr.list) - 1; i >= 0; i--) {
        auto* r = (TmTexture*)resourcelist_GetAt(mgr.list, i);
        if (r && r->refs == 1) {
            resourcelist_RemoveAt(mgr.list, i);
            tmtexture_Release(r);
        }
    }
}

int texturemgr_GetCount(void) { return mgr.initialised ? resourcelist_GetCount(mgr.list) : 0; }

TmTexture* texturemgr_GetTextureAt(int index) {
    if (!mgr.initialised || index < 0 || index >= resourcelist_GetCount(mgr.list)) return nullptr;
    auto* r = (TmTexture*)resourcelist_GetAt(mgr.list, index);
    if (r) r->refs++;
    return r;
}

bool texturemgr_TextureFileExists(const char* name) {
    if (!name || !*name || !texturemgr_IsPlainName(name)) return false;
    char path[300];
    str_SafeSprintf(path, sizeof(path), "textures\\%s", name);
    return file_Exists(path) != 0;
}

int texturemgr_SetMaxMipLevel(int value) {
    int old = mgr.maxMipLevel;
    mgr.maxMipLevel = value;
    return old;
}

int texturemgr_SetMaxMipMapChainSize(int value) {
    int old = mgr.maxMipMapChainSize;
    mgr.maxMipMapChainSize = value;
    return old;
}

TmTexture* d3d_GetTexture(const char* name, TmTexture* atlas, int reload) {
    return texturemgr_GetTexture(name, atlas, reload, 0);
}

TmTexture* d3d_GetInterfaceTexture(const char* name, TmTexture* atlas, int reload, int flags) {
    if (!name || !*name) return nullptr;
    char path[300];
    str_SafeSprintf(path, sizeof(path), "interface\\%s", name);
    return texturemgr_GetTexture(path, atlas, reload, flags);
}
