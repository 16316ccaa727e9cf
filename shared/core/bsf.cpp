// The named-stream store.
//
// File layout (all numbers 32-bit little-endian): a table chunk tagged with
// the store's type tag holding the stream count N and N entry chunks
// (TBLE: a TBLS chunk with the name in UTF-16, then the data offset
// relative to the end of the table chunk, then the size), followed by the
// streams' data in table order.
//
// Every stream keeps a descriptor of its own: a duplicate of the store
// file's, or an anonymous temporary file holding data added since; a store
// opened from memory keeps a copy of those bytes, and its streams read them
// until a save gives them descriptors. Stores
// are shared between players, so the table is read with a bounded chunk
// reader and every stream must lie inside the file; a table that does not
// hold together makes an empty store.
//
// Saving writes the new file beside the old one under a fresh unique name
// and renames it over the old file only once every byte is written. Until
// then the old file is untouched (it is its own backup), and the streams
// that still read from it keep doing so; a failed save deletes the new file
// and reports failure.
#include "shared/core/bsf.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "shared/core/allocator.h"
#include "shared/core/bcs.h"
#include "shared/core/byteorder.h"
#include "shared/core/str.h"

struct StreamStore {
    Allocator* allocator;
    uint32_t typeTag;
    StreamHeader** list;  // slots; one is null after its stream was replaced
    uint32_t count;
    uint32_t capacity;
    char* fileName;
    uint8_t* image;  // a store opened from memory: its bytes, which its streams read
    uint32_t imageSize;
};

static constexpr uint32_t BSF_COPY_BLOCK = 65536;
static constexpr uint32_t BSF_LIST_PAGE = 16;

static StreamHeader* bsf_NewHeader(StreamStore* s, uint32_t nameRoom) {
    StreamHeader* h = (StreamHeader*)s->allocator->alloc(s->allocator, (uint32_t)sizeof(StreamHeader) + nameRoom + 1, 0,
                                                         "strmheader");
    if (!h) return nullptr;
    h->name = (char*)(h + 1);
    h->name[0] = 0;
    h->file = -1;
    h->offset = 0;
    h->size = 0;
    return h;
}

static void bsf_FreeHeader(StreamStore* s, StreamHeader* h) {
    if (!h) return;
    if (h->file >= 0) close(h->file);
    s->allocator->free(s->allocator, h);
}

static bool bsf_Append(StreamStore* s, StreamHeader* h) {
    if (s->count == s->capacity) {
        if (s->capacity > 0x0FFFFFFF / sizeof(StreamHeader*)) return false;
        uint32_t capacity = s->capacity ? s->capacity * 2 : BSF_LIST_PAGE;
        StreamHeader** list =
            (StreamHeader**)s->allocator->alloc(s->allocator, capacity * sizeof(StreamHeader*), 0, "DWPage");
        if (!list) return false;
        if (s->count) memcpy(list, s->list, s->count * sizeof(StreamHeader*));
        if (s->list) s->allocator->free(s->allocator, s->list);
        s->list = list;
        s->capacity = capacity;
    }
    s->list[s->count++] = h;
    return true;
}

static void bsf_ClearList(StreamStore* s) {
    for (uint32_t i = 0; i < s->count; i++) bsf_FreeHeader(s, s->list[i]);
    s->count = 0;
}

static StreamHeader* bsf_Slot(const StreamStore* s, int index) {
    return s && index >= 0 && (uint32_t)index < s->count ? s->list[index] : nullptr;
}

/*
==============
Reading the table
==============
*/

// A stream's bytes from its descriptor, or from the store's image.
static bool bsf_ReadFrom(const StreamStore* s, const StreamHeader* h, void* data, uint32_t length, uint64_t offset) {
    if (h->file >= 0) return bcs_ReadAt(h->file, data, length, offset);
    if (!s->image || offset + length > s->imageSize) return false;
    if (length) memcpy(data, s->image + offset, length);
    return true;
}

// One entry: a TBLE chunk at the reader's position. 1 = a stream was
// added, 2 = the entry lacks its name chunk and adds none, 0 = there is no
// entry chunk here, -1 = the table does not hold together. file < 0: the
// stream reads the store's image.
static int bsf_ReadEntry(StreamStore* s, BCSReader* r, int file, uint64_t dataStart, uint64_t fileSize) {
    if (!bcs_EnterChunk(r, BSF_TAG_ENTRY)) return bcs_IsBad(r) ? -1 : 0;
    if (!bcs_EnterChunk(r, BSF_TAG_NAME)) {
        bcs_LeaveChunk(r);
        return bcs_IsBad(r) ? -1 : 2;
    }
    uint32_t characters = bcs_GetChunkSize(r) / 2;
    StreamHeader* h = bsf_NewHeader(s, characters);
    wchar16* wide =
        (wchar16*)s->allocator->alloc(s->allocator, (characters + 1) * (uint32_t)sizeof(wchar16), 0, "matName");
    if (!h || !wide) {
        if (wide) s->allocator->free(s->allocator, wide);
        bsf_FreeHeader(s, h);
        return -1;
    }
    for (uint32_t i = 0; i < characters; i++) wide[i] = bcs_ReadU16(r);
    wide[characters] = 0;
    str_ToNarrow(h->name, wide, (int)characters + 1);
    s->allocator->free(s->allocator, wide);
    bcs_LeaveChunk(r);
    uint32_t relative = bcs_ReadU32(r);
    h->size = bcs_ReadU32(r);
    bcs_LeaveChunk(r);
    uint64_t offset = dataStart + relative;
    if (bcs_IsBad(r) || offset > UINT32_MAX || offset + h->size > fileSize) {
        bsf_FreeHeader(s, h);
        return -1;
    }
    h->offset = (uint32_t)offset;
    h->file = file >= 0 ? fcntl(file, F_DUPFD_CLOEXEC, 0) : -1;
    if ((file >= 0 && h->file < 0) || !bsf_Append(s, h)) {
        bsf_FreeHeader(s, h);
        return -1;
    }
    return 1;
}

// Checks the table chunk's header (8 bytes of a file of fileSize bytes);
// its body's size, or 0 when the store cannot have this table.
static uint32_t bsf_CheckHead(const StreamStore* s, const uint8_t* head, uint64_t fileSize) {
    uint32_t tag = byteorder_GetU32(head);
    uint32_t tableSize = byteorder_GetU32(head + 4);
    if (tag != s->typeTag || tableSize < 4 || tableSize > fileSize - BCS_CHUNK_HEADER_SIZE) return 0;
    return tableSize;
}

// The entries of a table body; file as for bsf_ReadEntry.
static bool bsf_ParseTable(StreamStore* s, const uint8_t* table, uint32_t tableSize, int file, uint64_t fileSize) {
    BCSReader* r = bcs_CreateReader(table, tableSize, s->allocator);
    bool ok = r != nullptr;
    if (ok) {
        uint32_t n = bcs_ReadU32(r);
        for (uint32_t i = 0; i < n; i++) {
            int got = bsf_ReadEntry(s, r, file, BCS_CHUNK_HEADER_SIZE + (uint64_t)tableSize, fileSize);
            if (got < 0) ok = false;
            if (got <= 0) break;  // nothing moved: the entries after it cannot be reached
        }
    }
    bcs_DestroyReader(r);
    return ok;
}

static bool bsf_ReadTable(StreamStore* s, int file) {
    struct stat info;
    uint8_t head[BCS_CHUNK_HEADER_SIZE];
    if (fstat(file, &info) != 0 || !bcs_ReadAt(file, head, sizeof head, 0)) return false;
    uint64_t fileSize = (uint64_t)info.st_size;
    uint32_t tableSize = bsf_CheckHead(s, head, fileSize);
    if (!tableSize) return false;
    uint8_t* table = (uint8_t*)s->allocator->alloc(s->allocator, tableSize, 0, "stmTableEnt");
    if (!table) return false;
    bool ok = bcs_ReadAt(file, table, tableSize, sizeof head) && bsf_ParseTable(s, table, tableSize, file, fileSize);
    s->allocator->free(s->allocator, table);
    return ok;
}

// An empty store that saves to fileName.
static StreamStore* bsf_New(const char* fileName, uint32_t typeTag, Allocator* allocator) {
    if (!fileName || !allocator || !allocator->get) return nullptr;
    Allocator* a = allocator->get(allocator);
    if (!a) return nullptr;
    StreamStore* s = (StreamStore*)a->alloc(a, sizeof(StreamStore), 0, "bsf");
    if (!s) return nullptr;
    memset(s, 0, sizeof *s);
    s->allocator = a;
    s->typeTag = typeTag;
    size_t length = strlen(fileName);
    s->fileName = length < 0x7FFFFFF ? (char*)a->alloc(a, (uint32_t)length + 1, 0, fileName) : nullptr;
    if (!s->fileName) {
        a->free(a, s);
        return nullptr;
    }
    memcpy(s->fileName, fileName, length + 1);
    return s;
}

StreamStore* bsf_Open(const char* fileName, uint32_t typeTag, Allocator* allocator) {
    StreamStore* s = bsf_New(fileName, typeTag, allocator);
    if (!s) return nullptr;
    int file = open(fileName, O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
        if (!bsf_ReadTable(s, file)) bsf_ClearList(s);
        close(file);
    }
    return s;
}

StreamStore* bsf_OpenBuffer(const char* fileName, const void* data, uint32_t size, uint32_t typeTag,
                            Allocator* allocator) {
    StreamStore* s = bsf_New(fileName, typeTag, allocator);
    if (!s || !data || size < BCS_CHUNK_HEADER_SIZE) return s;
    uint32_t tableSize = bsf_CheckHead(s, (const uint8_t*)data, size);
    if (!tableSize) return s;
    s->image = (uint8_t*)s->allocator->alloc(s->allocator, size, 0, "bsfImage");
    if (!s->image) return s;
    memcpy(s->image, data, size);
    s->imageSize = size;
    if (!bsf_ParseTable(s, s->image + BCS_CHUNK_HEADER_SIZE, tableSize, -1, size)) bsf_ClearList(s);
    return s;
}

void bsf_Close(StreamStore* s) {
    if (!s) return;
    bsf_ClearList(s);
    if (s->list) s->allocator->free(s->allocator, s->list);
    if (s->image) s->allocator->free(s->allocator, s->image);
    s->allocator->free(s->allocator, s->fileName);
    s->allocator->free(s->allocator, s);
}

/*
==============
Streams
==============
*/
int bsf_GetStreamCount(const StreamStore* s) { return s ? (int)s->count : 0; }

int bsf_FindStream(const StreamStore* s, const char* name) {
    if (!s || !name) return -1;
    for (uint32_t i = 0; i < s->count; i++)
        if (s->list[i] && strcmp(s->list[i]->name, name) == 0) return (int)i;
    return -1;
}

bool bsf_HasStream(const StreamStore* s, const char* name) { return bsf_FindStream(s, name) >= 0; }

int bsf_CheckIndex(const StreamStore* s, int index) {
    return s && index >= 0 && (uint32_t)index < s->count ? index : -1;
}

const char* bsf_GetStreamName(const StreamStore* s, int index) {
    StreamHeader* h = bsf_Slot(s, index);
    return h ? h->name : nullptr;
}

uint32_t bsf_GetStreamSize(const StreamStore* s, int index) {
    StreamHeader* h = bsf_Slot(s, index);
    return h ? h->size : 0;
}

bool bsf_ReadStream(const StreamStore* s, int index, void* buffer, uint32_t bufferSize) {
    StreamHeader* h = bsf_Slot(s, index);
    if (!h || !buffer || bufferSize < h->size) return false;
    return bsf_ReadFrom(s, h, buffer, h->size, h->offset) && h->size == bufferSize;
}

bool bsf_AddStream(StreamStore* s, const char* name, const void* data, uint32_t size) {
    if (!s || !name || (!data && size)) return false;
    size_t length = strlen(name);
    if (length > 0xFFFF) return false;
    StreamHeader* h = bsf_NewHeader(s, (uint32_t)length);
    if (!h) return false;
    memcpy(h->name, name, length + 1);
    h->size = size;
    h->file = bcs_CreateTempFile();
    // The old stream of that name goes only once the new one is safe.
    int old = bsf_FindStream(s, name);
    if (h->file < 0 || (size && !bcs_WriteAt(h->file, data, size, 0)) || !bsf_Append(s, h)) {
        bsf_FreeHeader(s, h);
        return false;
    }
    if (old >= 0) {
        bsf_FreeHeader(s, s->list[old]);
        s->list[old] = nullptr;
    }
    return true;
}

/*
==============
Saving
==============
*/

// The table chunk for the streams present, built with a chunk-stream
// builder and copied into a buffer of the store's allocator.
static uint8_t* bsf_BuildTable(StreamStore* s, uint32_t* tableBytes) {
    BCSBuilder* b = bcs_CreateBuilder(&allocator_Default);
    if (!b) return nullptr;
    uint32_t present = 0;
    for (uint32_t i = 0; i < s->count; i++) present += s->list[i] != nullptr;
    bool ok = bcs_BeginChunk(b, s->typeTag) && bcs_WriteU32(b, present);
    uint64_t relative = 0;
    for (uint32_t i = 0; ok && i < s->count; i++) {
        StreamHeader* h = s->list[i];
        if (!h) continue;
        ok = bcs_BeginChunk(b, BSF_TAG_ENTRY) && bcs_BeginChunk(b, BSF_TAG_NAME);
        for (const char* c = h->name; ok && *c; c++) {
            wchar16 wide[2];
            const char one[2] = {*c, 0};
            str_ToWide(wide, one, 2);
            ok = bcs_WriteU16(b, wide[0]);
        }
        ok =
            ok && bcs_EndChunk(b) && bcs_WriteU32(b, (uint32_t)relative) && bcs_WriteU32(b, h->size) && bcs_EndChunk(b);
        relative += h->size;
        if (relative > UINT32_MAX) ok = false;
    }
    ok = ok && bcs_EndChunk(b);
    uint8_t* table = nullptr;
    *tableBytes = bcs_GetBuilderSize(b);
    if (ok) table = (uint8_t*)s->allocator->alloc(s->allocator, *tableBytes, 0, "matFileHeader");
    if (table && !bcs_CopyBuilderData(b, table, *tableBytes)) {
        s->allocator->free(s->allocator, table);
        table = nullptr;
    }
    bcs_DestroyBuilder(b);
    return table;
}

// Writes the table and every stream into file; the streams' new offsets go
// into offsets (one per slot).
static bool bsf_WriteAll(StreamStore* s, int file, uint32_t* offsets) {
    uint32_t tableBytes = 0;
    uint8_t* table = bsf_BuildTable(s, &tableBytes);
    if (!table) return false;
    bool ok = bcs_WriteAt(file, table, tableBytes, 0);
    s->allocator->free(s->allocator, table);
    uint8_t* block = ok ? (uint8_t*)s->allocator->alloc(s->allocator, BSF_COPY_BLOCK, 0, "strmWriteBuffer") : nullptr;
    uint64_t at = tableBytes;
    for (uint32_t i = 0; block && i < s->count; i++) {
        StreamHeader* h = s->list[i];
        if (!h) continue;
        if (at + h->size > UINT32_MAX) {
            ok = false;  // offsets in the table are 32-bit
            break;
        }
        offsets[i] = (uint32_t)at;
        for (uint32_t done = 0; ok && done < h->size;) {
            uint32_t n = h->size - done < BSF_COPY_BLOCK ? h->size - done : BSF_COPY_BLOCK;
            ok = bsf_ReadFrom(s, h, block, n, (uint64_t)h->offset + done) && bcs_WriteAt(file, block, n, at + done);
            done += n;
        }
        if (!ok) break;
        at += h->size;
    }
    if (block) s->allocator->free(s->allocator, block);
    return ok && block && fsync(file) == 0;
}

bool bsf_Save(StreamStore* s) {
    if (!s || s->count == 0) return false;
    // The new file is made beside the old one so that it can replace it in one rename.
    size_t length = strlen(s->fileName);
    const char suffix[] = ".XXXXXX";
    char* path = (char*)s->allocator->alloc(s->allocator, (uint32_t)(length + sizeof suffix), 0, "bsfSavePath");
    uint32_t* offsets =
        (uint32_t*)s->allocator->alloc(s->allocator, s->count * (uint32_t)sizeof(uint32_t), 0, "bsfOffsets");
    int* files = (int*)s->allocator->alloc(s->allocator, s->count * (uint32_t)sizeof(int), 0, "bsfFiles");
    int file = -1;
    bool ok = path && offsets && files;
    if (ok) {
        memcpy(path, s->fileName, length);
        memcpy(path + length, suffix, sizeof suffix);
        for (uint32_t i = 0; i < s->count; i++) files[i] = -1;
        file = mkstemp(path);
        ok = file >= 0;
    }
    if (ok) ok = bsf_WriteAll(s, file, offsets);
    // The new file takes the old one's permissions (or the usual ones).
    if (ok) {
        struct stat info;
        mode_t mode;
        if (stat(s->fileName, &info) == 0) {
            mode = info.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        ok = fchmod(file, mode) == 0;
    }
    // Every stream gets its descriptor on the new file before anything is
    // replaced, so that nothing can fail after the rename.
    for (uint32_t i = 0; ok && i < s->count; i++) {
        if (!s->list[i]) continue;
        files[i] = fcntl(file, F_DUPFD_CLOEXEC, 0);
        ok = files[i] >= 0;
    }
    if (ok) ok = rename(path, s->fileName) == 0;
    if (ok) {
        for (uint32_t i = 0; i < s->count; i++) {
            StreamHeader* h = s->list[i];
            if (!h) continue;
            if (h->file >= 0) close(h->file);
            h->file = files[i];
            h->offset = offsets[i];
        }
    } else {
        if (files)
            for (uint32_t i = 0; i < s->count; i++)
                if (files[i] >= 0) close(files[i]);
        if (file >= 0) unlink(path);
    }
    if (file >= 0) close(file);
    if (files) s->allocator->free(s->allocator, files);
    if (offsets) s->allocator->free(s->allocator, offsets);
    if (path) s->allocator->free(s->allocator, path);
    return ok;
}
