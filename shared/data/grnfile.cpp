// The model file cache. Two storage modes follow the file layer: with no
// archives, ".gr2" files are read whole, checked and copied by the runtime,
// and converted into the engine basis at load; with archives, each model is
// stored already converted under the same name with ".raw" in place of its
// extensions, and loading it costs a check and a rebase. Images that lie in
// the preloaded archive memory are rebased and used where they lie.
#include "shared/data/grnfile.h"

#include <cctype>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/core/tolangd.h"
#include "shared/data/resourcelist.h"

namespace {

struct GrnFileState {
    ResourceList* cache;
    // Any value of 0 or above overrides the file layer. grnfile_SetArchiveMode keeps it to -1, 0
    // or 1.
    int archiveMode;  // -1: follow the file layer
};
GrnFileState grn = {nullptr, -1};

const float kEngineOrigin[3] = {0, 0, 0};
const float kEngineRight[3] = {0, 1, 0};
const float kEngineUp[3] = {0, 0, 1};
const float kEngineBack[3] = {1, 0, 0};
constexpr float kEngineUnitsPerMeter = 100.0f;

// A null tree or a basis the runtime can't compute leaves the file as it was read. The three
// arrays carry the computed mapping from one call to the next; a length of one metre comes out as
// 100 units. Normals are renormalised and triangle indices reordered because a change of basis can
// scale and mirror.
void ConvertToEngineBasis(granny_file_info* info) {
    float affine[3], linear[9], inverse[9];
    if (!info || !GrannyComputeBasisConversion(info, kEngineUnitsPerMeter, kEngineOrigin, kEngineRight, kEngineUp,
                                               kEngineBack, affine, linear, inverse))
        return;
    GrannyTransformFile(info, affine, linear, inverse, 1e-5f, 1e-5f,
                        GrannyRenormalizeNormals | GrannyReorderTriangleIndices);
}

void FreeRecord(GrnFile* file) {
    // An in-place image belongs to the preloaded archive, so only an image that grnfile_ReadBytes
    // allocated is freed here.
    if (file->image && !file->inPlace) MEM_FREE(file->image);
    GrannyFreeFile(file->grannyFile);
    MEM_FREE(file);
}

GrnFile* NewRecord(const char* name) {
    GrnFile* file = static_cast<GrnFile*>(MEM_ALLOC(sizeof(GrnFile), 0, name));
    if (!file) return nullptr;
    // Zeroing leaves both the image and the runtime file null, so a record whose load is refused
    // can still be released and asked for its tree.
    memset(file, 0, sizeof *file);
    str_SafeCopy(file->name, name, sizeof file->name);
    file->refcount = 1;
    return file;
}

// A rebased ".raw" image in archive mode; the bytes stay with the caller.
bool RebaseImage(const char* name, void* bytes, int size) {
    if (GrannyRebasePointers(GrannyFileInfoType, bytes, static_cast<uint64_t>(size), reinterpret_cast<intptr_t>(bytes),
                             true))
        return true;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "GrnFile Warning", "Model file %s refused: %s", name, GrannyGetLastError());
    return false;
}

granny_file* ReadImage(const char* name, const void* bytes, int size) {
    granny_file* g = GrannyReadEntireFileFromMemory(size, bytes);
    if (!g)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "GrnFile Warning", "Model file %s refused: %s", name, GrannyGetLastError());
    return g;
}

}  // namespace

void grnfile_SetArchiveMode(int mode) { grn.archiveMode = mode < 0 ? -1 : (mode ? 1 : 0); }

int grnfile_IsArchiveMode(void) {
    if (grn.archiveMode >= 0) return grn.archiveMode;
    // Asked afresh on each call. One load asks twice, first to choose the file name and then to
    // choose how to treat the bytes, so the mode must not change in between.
    return TolanGD_GetArchiveCount() > 0 ? 1 : 0;
}

int grnfile_Init(void) {
    if (grn.cache) return 0;
    grn.cache = resourcelist_Create(GRNFILE_CACHE_SIZE);
    return grn.cache ? 1 : 0;
}

int grnfile_GetCachedCount(void) { return grn.cache ? resourcelist_GetCount(grn.cache) : 0; }

// Returns null on failure, with size and inPlace already set to 0. On success inPlace settles
// ownership: at 0 the caller must MEM_FREE the bytes, at 1 they are archive memory and must not be
// freed.
void* grnfile_ReadBytes(const char* path, int* size, int* inPlace) {
    if (size) *size = 0;
    if (inPlace) *inPlace = 0;
    if (!path) return nullptr;
    // A cut path could name another file: a path too long is refused.
    if (strlen(path) > GRNFILE_PATH_MAX) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "GrnFile Warning", "Model file path too long: %.64s...", path);
        return nullptr;
    }
    // Model paths are built from names in data tables: they stay inside the data folder.
    if (!path_IsSafeRelative(path)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "GrnFile Warning", "Model file path leaves the data folder: %s", path);
        return nullptr;
    }
    // The longest accepted path has 259 characters; with ".raw" and the terminator it needs 264
    // bytes, which the 267 here hold.
    char name[GRNFILE_PATH_MAX + 8];
    str_SafeCopy(name, path, sizeof name);
    if (grnfile_IsArchiveMode()) {
        // The cut is at the first dot, so "a.b.gr2" becomes "a.raw"; a name without a dot just
        // gains ".raw".
        char* dot = strchr(name, '.');
        if (dot) *dot = 0;
        str_SafeCat(name, ".raw", sizeof name);
    }
    if (!file_Exists(name)) return nullptr;
    int id = file_Open(name, FILE_READ_BINARY);
    if (!id) return nullptr;
    int length = file_GetSize(id);
    void* bytes = nullptr;
    // The slot is taken from the open id, so this must come before file_Close. An empty file takes
    // neither branch below and gives null.
    const void* preloaded = TolanGD_GetPreloadedData(file_GetSlot(id));
    if (length > 0 && preloaded) {
        // The const is cast away because rebasing writes into the image where it lies.
        bytes = const_cast<void*>(preloaded);
        if (inPlace) *inPlace = 1;
    } else if (length > 0) {
        bytes = MEM_ALLOC(static_cast<uint32_t>(length), 0, path_GetFileName(name));
        // A short read counts as a failure: a partial image is freed and not handed on.
        if (bytes && file_Read(id, bytes, length) != length) {
            MEM_FREE(bytes);
            bytes = nullptr;
        }
    }
    file_Close(id);
    if (bytes && size) *size = length;
    return bytes;
}

// Builds a record outside the cache, with one reference for the caller. Null means that the bytes
// or the record could not be had; an image that is refused still gives a record, for which
// grnfile_GetFileInfo returns null.
GrnFile* grnfile_LoadFile(const char* path) {
    int size = 0, inPlace = 0;
    void* bytes = grnfile_ReadBytes(path, &size, &inPlace);
    if (!bytes) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "GrnFile Warning", "Unable to load GR2 File %s", path ? path : "(null)");
        return nullptr;
    }
    char name[PATH_SIZE];
    str_SafeCopy(name, path_GetFileName(path), sizeof name);
    GrnFile* file = NewRecord(name);
    if (!file) {
        if (!inPlace) MEM_FREE(bytes);
        return nullptr;
    }
    if (grnfile_IsArchiveMode()) {
        // The record takes over the bytes only when the rebase succeeds. Otherwise its image stays
        // null and the bytes are freed here, unless they lie in the archive.
        if (RebaseImage(name, bytes, size)) {
            file->image = bytes;
            file->imageSize = static_cast<uint64_t>(size);
            file->inPlace = static_cast<uint8_t>(inPlace);
        } else if (!inPlace) {
            MEM_FREE(bytes);
        }
        return file;
    }
    // Read mode: the runtime keeps its own checked copy; a file it refuses
    // still gives a record, whose users find no tree.
    file->grannyFile = ReadImage(name, bytes, size);
    if (!inPlace) MEM_FREE(bytes);
    if (file->grannyFile) ConvertToEngineBasis(GrannyGetFileInfo(file->grannyFile));
    return file;
}

granny_file_info* grnfile_GetFileInfo(GrnFile* file) {
    if (!file) return nullptr;
    if (file->grannyFile) return GrannyGetFileInfo(file->grannyFile);
    return file->image ? GrannyGetImageFileInfo(file->image, file->imageSize) : nullptr;
}

// A hit adds a reference that the caller must give back with grnfile_Release.
GrnFile* grnfile_Find(const char* name) {
    if (!grn.cache || !name) return nullptr;
    GrnFile* file = static_cast<GrnFile*>(resourcelist_Find(grn.cache, name));
    if (file) file->refcount++;
    return file;
}

int grnfile_AddToCache(GrnFile* file) {
    if (!grn.cache || !file) return 0;
    // A second record under the same name is refused, so the first one stays the shared one.
    if (resourcelist_Find(grn.cache, file->name)) return 0;
    int before = resourcelist_GetCount(grn.cache);
    resourcelist_Add(grn.cache, file->name, file);
    // Whether the list took the entry is read from its count, and the cache's reference is added
    // only then. If it did not, the caller's reference remains the only one.
    if (resourcelist_GetCount(grn.cache) != before + 1) return 0;
    file->refcount++;
    return 1;
}

GrnFile* grnfile_Load(const char* path) {
    if (!path) return nullptr;
    char name[PATH_SIZE];
    // The key must be formed just as grnfile_LoadFile forms the record's name, or later lookups
    // would miss the record.
    str_SafeCopy(name, path_GetFileName(path), sizeof name);
    GrnFile* file = grnfile_Find(name);
    if (file) return file;
    // The creator's reference is the caller's; the cache adds its own.
    file = grnfile_LoadFile(path);
    // A first load leaves the count at 2, for caller and cache, and a second load makes it 3.
    // After both callers release, it is 1 and grnfile_PurgeUnused may free the record. If the
    // cache does not take the record, the caller's release frees it.
    if (file) grnfile_AddToCache(file);
    return file;
}

int grnfile_Release(GrnFile* file) {
    if (!file) return 0;
    int count = --file->refcount;
    if (count <= 0) {
        FreeRecord(file);
        return 0;
    }
    return count;
}

void grnfile_PurgeUnused(void) {
    if (!grn.cache) return;
    // Going from the end down, a removal cannot move an entry that is still to be visited.
    for (int i = resourcelist_GetCount(grn.cache) - 1; i >= 0; i--) {
        GrnFile* file = static_cast<GrnFile*>(resourcelist_GetAt(grn.cache, i));
        // A count of 1 on a cached record is the cache's own reference, so nobody else holds it.
        if (file && file->refcount == 1) {
            resourcelist_RemoveAt(grn.cache, i);
            grnfile_Release(file);
        }
    }
}

void grnfile_FreeAll(void) {
    if (!grn.cache) return;
    for (int i = resourcelist_GetCount(grn.cache) - 1; i >= 0; i--) {
        GrnFile* file = static_cast<GrnFile*>(resourcelist_RemoveAt(grn.cache, i));
        // Drops the cache's reference only: a record still held elsewhere lives on until its last
        // holder releases it.
        grnfile_Release(file);
    }
    grn.cache = resourcelist_Destroy(grn.cache);
}

// In archive mode the caller's image is rebased where it lies and the result is null even on
// success. In read mode the caller owns the returned file.
granny_file* grnfile_ReadFromMemory(void* image, int size) {
    if (!image || size <= 0) return nullptr;
    if (grnfile_IsArchiveMode()) {
        RebaseImage("(memory)", image, size);
        return nullptr;
    }
    granny_file* g = ReadImage("(memory)", image, size);
    if (g) ConvertToEngineBasis(GrannyGetFileInfo(g));
    return g;
}

// Goes through the runtime in either mode and leaves the record out of the cache; the caller holds
// its one reference.
GrnFile* grnfile_CreateFromMemory(const char* name, const void* image, int size) {
    if (!name || !image || size <= 0) return nullptr;
    granny_file* g = ReadImage(name, image, size);
    if (!g) return nullptr;
    GrnFile* file = NewRecord(name);
    if (!file) {
        GrannyFreeFile(g);
        return nullptr;
    }
    file->grannyFile = g;
    return file;
}

// The unsigned parameter matters: isprint is undefined for negative values other than EOF.
char grnfile_PrintableChar(uint8_t byte) { return isprint(byte) ? static_cast<char>(byte) : '.'; }
