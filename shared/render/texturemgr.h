// Texture records and the texture manager. A record is a named, reference-
// counted Direct3D texture with its image size, format and the rectangle the
// image takes inside the texture; small interface images may share one atlas
// texture that grows when it is full. The manager caches the records loaded
// from the textures folder (disk or archive) by file name. Main thread only.
//
// Reference counts: a record starts with one reference; every getter that
// returns one adds a reference, dropped with tmtexture_Release; the cache holds
// one reference per record and a purge frees the records only it holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct DWList;
struct dwArray;
struct TexBind;
struct granny_texture;

constexpr int TMTEXTURE_NAME_SIZE = 264;

struct TmTexture {
    char name[TMTEXTURE_NAME_SIZE];  // the file name without folders
    int32_t width, height;           // the image's size
    int32_t powWidth, powHeight;     // rounded up to powers of two (TGA loads; 0 otherwise)
    D3DFORMAT format;
    int32_t mipLevels;
    int32_t byteSize;  // the file's size for DDS loads
    int32_t refs;
    int32_t resourceKind;  // D3DRTYPE_TEXTURE
    IDirect3DTexture8* texture;
    TexBind* binding;    // the atlas the image lives in, null when standalone
    uint8_t* alphaMask;  // width x height alpha values (32-bit TGA loads), or null
    float umin, vmin, umax, vmax;
};

// Shared by an atlas record and every record bound into it.
struct TexBind {
    DWList* bound;  // the atlas record first
    dwArray* free;  // (x0, y0, x1, y1) groups in texels, x1 and y1 exclusive
    int32_t refs;   // 1 for the atlas, 1 per bound record
};

// Load flags.
constexpr int TMTEXTURE_POW2 = 1;
constexpr int TMTEXTURE_SQUARE = 2;
constexpr int TMTEXTURE_16BIT = 4;
constexpr int TMTEXTURE_32BIT = 8;

// The size of the manager's read buffer.
constexpr size_t TEXTUREMGR_READ_BUFFER = 0x40080;

struct TmReadBuffer {
    uint8_t* data;
    size_t capacity;
};

TmTexture* tmtexture_LoadFromFile(IDirect3DDevice8* device, const char* path, int maxMipLevel, int maxMipMapChainSize,
                                  TmTexture* atlas, int flags, TmReadBuffer* readBuffer);
// The TGA loaders over a whole file in memory.
TmTexture* tmtexture_LoadTGA32(IDirect3DDevice8* device, const char* path, TmTexture* atlas, int flags,
                               const uint8_t* data, size_t length);
TmTexture* tmtexture_LoadTGA16(IDirect3DDevice8* device, const char* path, TmTexture* atlas, int flags,
                               const uint8_t* data, size_t length);
// A record over a texture made elsewhere (the record takes its own reference).
TmTexture* tmtexture_CreateFromD3DTexture(const char* name, IDirect3DTexture8* texture);
// A record from an image held in a model file (a colour map of one image;
// raw images become A8R8G8B8, S3TC ones keep their blocks); null after a report.
TmTexture* tmtexture_Create(IDirect3DDevice8* device, const granny_texture* texture);
// The same, under the name the editor's build gives it (nothing calls it there).
TmTexture* tmtexture_CreateFromGrannyTexture(IDirect3DDevice8* device, const granny_texture* texture);
// A texture (not a record) holding the normal map of an A8R8G8B8 record.
IDirect3DTexture8* tmtexture_CreateNormalMap(IDirect3DDevice8* device, const TmTexture* record);
int tmtexture_Release(TmTexture* record);  // the new count; null gives 0
IDirect3DTexture8* tmtexture_GetD3DTexture(const TmTexture* record);
// The texture of a cube record (resource kind D3DRTYPE_CUBETEXTURE); null for
// other kinds and for null.
IDirect3DBaseTexture8* tmtexture_GetCubeTexture(const TmTexture* record);
bool tmtexture_GetLevelDesc(IDirect3DTexture8* texture, uint32_t level, D3DSURFACE_DESC* desc);
char* tmtexture_GetBaseName(char* dest, const char* path, int size);
bool tmtexture_IsOpaqueAt(const TmTexture* record, int x, int y, int threshold);
// Places pixels (rows `pitch` bytes apart, `bytesPerTexel` each, matching the
// atlas's format) in the atlas record's texture, growing it when no free
// rectangle fits; the texture now holding the image (with a reference for the
// caller) and its rectangle (umin, vmin, umax, vmax), or null.
IDirect3DTexture8* tmtexture_BindSubImage(IDirect3DDevice8* device, TmTexture* atlas, const void* pixels, int width,
                                          int height, int pitch, int bytesPerTexel, int levels, float* rect, int flags);

// A null device means the device layer's current one, looked up at each load.
int texturemgr_Init(IDirect3DDevice8* device);
void texturemgr_Shutdown(void);
TmTexture* texturemgr_GetTexture(const char* name, TmTexture* atlas, int reload, int flags);
TmTexture* texturemgr_FindTexture(const char* name);
bool texturemgr_AddTexture(TmTexture* record);
bool texturemgr_RemoveTexture(TmTexture* record);
bool texturemgr_RemoveTextureByName(const char* name);
void texturemgr_PurgeUnused(void);
int texturemgr_GetCount(void);
TmTexture* texturemgr_GetTextureAt(int index);
bool texturemgr_TextureFileExists(const char* name);
int texturemgr_SetMaxMipLevel(int value);
int texturemgr_SetMaxMipMapChainSize(int value);

// The device layer's forwarders: "textures\<name>" and "textures\interface\<name>".
TmTexture* d3d_GetTexture(const char* name, TmTexture* atlas, int reload);
TmTexture* d3d_GetInterfaceTexture(const char* name, TmTexture* atlas, int reload, int flags);
