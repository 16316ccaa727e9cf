// The model file cache: every model, animation and scene file is loaded once,
// converted once into the engine basis (100 units a metre; right (0, 1, 0),
// up (0, 0, 1), back (1, 0, 0)) and shared, reference-counted, by everyone
// who asks for it. Files are keyed by their file name alone, without folders,
// so "models\a.gr2" and "animations\a.gr2" are one record. Main thread only;
// nothing loads, releases or purges while the skinning workers read meshes.
#pragma once
#include <cstdint>

#include "platform/granny/granny.h"

constexpr int GRNFILE_NAME_SIZE = 264;
constexpr int GRNFILE_CACHE_SIZE = 2048;
constexpr int GRNFILE_PATH_MAX = 259;  // longer paths are refused, never cut

struct GrnFile {
    char name[GRNFILE_NAME_SIZE];  // the file name with extension: the cache key
    int32_t refcount;              // 1 for the creator at first
    void* image;                   // archive mode: the rebased image; read mode: null (the runtime holds its copy)
    uint64_t imageSize;
    uint8_t inPlace;  // the image lies in the preloaded archive and is not ours
    granny_file* grannyFile;
};

int grnfile_Init(void);  // 1 when created, 0 when it already existed
GrnFile* grnfile_Load(const char* path);
int grnfile_Release(GrnFile* file);  // the new count; 0 for null
granny_file_info* grnfile_GetFileInfo(GrnFile* file);
void grnfile_PurgeUnused(void);
void grnfile_FreeAll(void);
GrnFile* grnfile_Find(const char* name);
int grnfile_AddToCache(GrnFile* file);
GrnFile* grnfile_LoadFile(const char* path);
// Paths longer than 259 characters, absolute ones, ones with a drive or a
// ".." element are refused with a report.
void* grnfile_ReadBytes(const char* path, int* size, int* inPlace);
GrnFile* grnfile_CreateFromMemory(const char* name, const void* image, int size);
granny_file* grnfile_ReadFromMemory(void* image, int size);
char grnfile_PrintableChar(uint8_t byte);
int grnfile_GetCachedCount(void);

// Archive mode follows the file layer (archives found at start-up) unless a
// test or tool sets it: -1 follows, 0 read mode, 1 archive mode.
void grnfile_SetArchiveMode(int mode);
int grnfile_IsArchiveMode(void);
