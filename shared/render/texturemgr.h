// The texture cache, least form: a texture record is made for a picture file
// that exists under the textures folder (its size read from the TGA header),
// kept by name with a reference count; nothing is uploaded to a device.
#pragma once
#include <cstdint>

struct TmTexture {
    char name[128];
    int32_t width, height;
    int32_t refs;
    int32_t used;
};

int texturemgr_Init(void* device);
void texturemgr_Shutdown(void);
// The record for the name (a reference added), or null when the file is missing.
TmTexture* texturemgr_GetTexture(const char* name, int a, int b, int flags);
// The cached record of that name with an added reference, or null.
TmTexture* texturemgr_FindTexture(const char* name);
void texturemgr_RemoveTexture(TmTexture* texture);
void texturemgr_PurgeUnused(void);
int tmtexture_Release(TmTexture* texture);  // the new count
