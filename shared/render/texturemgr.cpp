// The texture cache, least form (see texturemgr.h).
#include "shared/render/texturemgr.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "shared/core/error.h"
#include "shared/core/str.h"

namespace {
constexpr int kTextureSlots = 256;
struct TextureMgr {
    int initialised;
    TmTexture textures[kTextureSlots];
};
TextureMgr mgr;

// Width and height from an 18-byte TGA header; 0 when the file is not a TGA.
int texturemgr_ReadSize(const char* path, int32_t* width, int32_t* height) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    uint8_t h[18];
    size_t got = fread(h, 1, sizeof(h), f);
    fclose(f);
    if (got != sizeof(h)) return 0;
    *width = h[12] | (h[13] << 8);
    *height = h[14] | (h[15] << 8);
    return *width > 0 && *height > 0;
}
}  // namespace

int texturemgr_Init(void* device) {
    memset(&mgr, 0, sizeof(mgr));
    mgr.initialised = 1;
    return 1;
}

void texturemgr_Shutdown(void) { memset(&mgr, 0, sizeof(mgr)); }

TmTexture* texturemgr_GetTexture(const char* name, int a, int b, int flags) {
    if (!mgr.initialised || !name || !*name) return nullptr;
    for (TmTexture& t : mgr.textures)
        if (t.used && strcasecmp(t.name, name) == 0) {
            t.refs++;
            return &t;
        }
    char path[300];
    str_SafeCopy(path, name, sizeof(path));
    for (char* p = path; *p; p++)
        if (*p == '\\') *p = '/';
    int32_t w = 0, h = 0;
    if (!texturemgr_ReadSize(path, &w, &h)) return nullptr;
    for (TmTexture& t : mgr.textures)
        if (!t.used) {
            memset(&t, 0, sizeof(t));
            t.used = 1;
            t.refs = 1;
            t.width = w;
            t.height = h;
            str_SafeCopy(t.name, name, sizeof(t.name));
            return &t;
        }
    REPORT(ERROR_LEVEL_WARNING, "texturemgr_GetTexture(): texture table full");
    return nullptr;
}

TmTexture* texturemgr_FindTexture(const char* name) {
    if (!mgr.initialised || !name || !*name) return nullptr;
    for (TmTexture& t : mgr.textures)
        if (t.used && strcasecmp(t.name, name) == 0) {
            t.refs++;
            return &t;
        }
    return nullptr;
}

void texturemgr_RemoveTexture(TmTexture* texture) {
    if (texture) texture->used = 0;
}

void texturemgr_PurgeUnused(void) {
    for (TmTexture& t : mgr.textures)
        if (t.used && t.refs <= 0) t.used = 0;
}

int tmtexture_Release(TmTexture* texture) {
    if (!texture || !texture->used) return 0;
    if (texture->refs > 0) texture->refs--;
    return texture->refs;
}
