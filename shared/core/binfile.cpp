// Chunked binary files.
//
// Writing: a file is created in one of 16 writer slots; chunks are written
// whole, either directly (binfile_WriteChunk) or built up in one of the
// slot's 16 chunk buffers and written when closed, so a chunk opened and
// closed while another is open lands in the file first. The CRC-32 of
// everything after the file header runs along and is patched into the
// header when the file is closed. The file is written under a temporary
// name and takes the place of the file at its path only when every write,
// the checksum and the close succeeded; otherwise (or when the writer gives
// the file up) the old file stays as it was. A writer made for memory builds
// the same bytes in a block of the heap and hands them over instead.
//
// Reading: these files travel between players, so nothing in them is
// trusted. Before any handler sees a chunk the whole chunk run is checked:
// every chunk header and its data must lie inside the file, and (for
// container version 1, which always carries one) the CRC must match, so a
// truncated or damaged file is reported and refused without a handler
// having been called. The chunk-by-chunk reader checks the chunk run the
// same way by reading only the chunk headers, and checks the CRC when it
// reads the file to its end. It walks a source that is either an open file
// or bytes in memory, so that its buffer form runs the same steps.
//
// Speed of writing: a file writer gathers what follows the header in a
// staging buffer of its own and hands it to the file layer, and to the
// CRC, 64 KiB at a time (a map's thousands of small object chunks would
// otherwise cost two writes and two CRC calls each); a chunk buffer grows
// to at least twice its size, so a large chunk built in small pieces is
// copied a few times rather than once per 64 KiB; and the largest buffer a
// closed chunk leaves is kept for the next chunk (freed at shutdown).
#include "shared/core/binfile.h"
#include <cstdio>
#include <cstring>
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/tolangd.h"
#include "shared/core/util.h"

constexpr uint32_t BINFILE_STAGING_SIZE = 65536;

struct BinFileWriter {
    int handle;    // 0 = free slot
    int file;      // file layer id; 0 for a writer in memory
    uint32_t crc;  // over what went to the file or memory; staged bytes join it when they go
    int failed;    // a write fell short: the file must not replace the old one
    BinFileChunk chunks[BINFILE_MAX_OPEN_CHUNKS];
    // A writer in memory: the file's bytes so far.
    uint8_t* memory;
    uint32_t used;
    uint32_t capacity;
    // A file writer: bytes after the header not yet handed to the file.
    uint32_t staged;
};

// One staging buffer per writer slot, apart from the slots so that clearing
// a slot does not clear 64 KiB.
static uint8_t binfile_staging[BINFILE_MAX_FILES][BINFILE_STAGING_SIZE];

static struct {
    int initialised;
    int handleCounter;  // next handle; never reused
    BinFileWriter writers[BINFILE_MAX_FILES];
    // The largest chunk buffer closed so far, kept for the next chunk.
    uint8_t* spare;
    uint32_t spareCapacity;
} binfile;

// Gives a closed chunk's buffer back: kept as the spare when larger than it
// (up to 4 MiB), so that the next chunk, and the next file's, finds its
// pages already there rather than faulting fresh ones in as it grows.
constexpr uint32_t BINFILE_SPARE_MAX = 4u << 20;

static void binfile_ReturnBuffer(uint8_t* buffer, uint32_t capacity) {
    if (!buffer) return;
    if (capacity <= binfile.spareCapacity || capacity > BINFILE_SPARE_MAX) {
        MEM_FREE(buffer);
        return;
    }
    if (binfile.spare) MEM_FREE(binfile.spare);
    binfile.spare = buffer;
    binfile.spareCapacity = capacity;
}

struct BinFileHeader {
    uint32_t magic, version, userValue, crc;
};

static BinFileHeader binfile_DecodeHeader(const uint8_t* p) {
    return {byteorder_GetU32(p), byteorder_GetU32(p + 4), byteorder_GetU32(p + 8), byteorder_GetU32(p + 12)};
}

// The bytes present are a leading part of the magic: a chunked file cut
// short, as opposed to some other kind of file.
static bool binfile_IsMagicPrefix(const uint8_t* p, int length) {
    uint8_t magic[4];
    byteorder_PutU32(magic, BINFILE_MAGIC);
    return length > 0 && memcmp(p, magic, (size_t)(length < 4 ? length : 4)) == 0;
}

// Files inside the archives cannot be read chunk by chunk from disk.
static bool binfile_ArchivesStarted(void) { return TolanGD_IsStarted() != 0; }

/*
==============
binfile_Init / binfile_Shutdown
==============
*/
int binfile_Init(void) {
    if (binfile.initialised) return binfile.handleCounter;
    memset(binfile.writers, 0, sizeof binfile.writers);
    if (binfile.handleCounter == 0) binfile.handleCounter = 1;
    binfile.initialised = 1;
    return 0;
}

static BinFileWriter* binfile_FindWriter(int handle) {
    if (handle <= 0) return nullptr;
    for (BinFileWriter& w : binfile.writers)
        if (w.handle == handle) return &w;
    return nullptr;
}

static uint8_t* binfile_Staging(const BinFileWriter* w) { return binfile_staging[w - binfile.writers]; }

// Hands the staged bytes to the CRC and the file; 0 when the file took fewer.
static int binfile_Flush(BinFileWriter* w) {
    if (!w->staged) return 1;
    const uint8_t* bytes = binfile_Staging(w);
    const int length = (int)w->staged;
    w->crc = util_Crc32(w->crc, bytes, (size_t)length);
    w->staged = 0;
    if (file_Write(w->file, bytes, length) == length) return 1;
    w->failed = 1;
    return 0;
}

// Appends to the writer's file (through its staging buffer) or memory, and
// takes the bytes into the CRC unless they are the file header; the bytes
// that got there. A staged byte counts as there: a write of it that falls
// short later marks the writer failed.
static int binfile_Emit(BinFileWriter* w, const void* data, int length, bool header = false) {
    if (length <= 0) return 0;
    if (w->file && header) return file_Write(w->file, data, length);
    if (w->file) {
        if (w->staged + (uint32_t)length > BINFILE_STAGING_SIZE && !binfile_Flush(w)) return 0;
        if ((uint32_t)length >= BINFILE_STAGING_SIZE) {
            w->crc = util_Crc32(w->crc, data, (size_t)length);
            return file_Write(w->file, data, length);
        }
        memcpy(binfile_Staging(w) + w->staged, data, (size_t)length);
        w->staged += (uint32_t)length;
        return length;
    }
    if (!header) w->crc = util_Crc32(w->crc, data, (size_t)length);
    uint64_t need = (uint64_t)w->used + (uint64_t)length;
    if (need > 0x7FFFFFFFu) return 0;
    if (need > w->capacity) {
        uint64_t capacity = (uint64_t)w->capacity * 2;
        if (capacity < need + BINFILE_CHUNK_STEP) capacity = need + BINFILE_CHUNK_STEP;
        if (capacity > 0x7FFFFFFFu) capacity = 0x7FFFFFFFu;
        uint8_t* bigger = (uint8_t*)MEM_ALLOC((uint32_t)capacity, 0, "binfile_CreateBinBuffer()");
        if (!bigger) return 0;
        if (w->used) memcpy(bigger, w->memory, w->used);
        if (w->memory) MEM_FREE(w->memory);
        w->memory = bigger;
        w->capacity = (uint32_t)capacity;
    }
    memcpy(w->memory + w->used, data, (size_t)length);
    w->used = (uint32_t)need;
    return length;
}

static void binfile_DropChunks(BinFileWriter* w) {
    for (BinFileChunk& c : w->chunks) {
        if (!c.file) continue;
        REPORT(ERROR_LEVEL_WARNING, "binfile_CloseBinFile(): Hanging File Chunks");
        if (c.buffer) MEM_FREE(c.buffer);
        memset(&c, 0, sizeof c);
    }
}

// Drops the open chunks and closes the file; with keep set (and nothing
// failed) it replaces the file at its path. 1 when it did.
static int binfile_CloseWriter(BinFileWriter* w, int keep) {
    binfile_DropChunks(w);
    if (w->file && keep && !binfile_Flush(w))
        REPORT(ERROR_LEVEL_WARNING, "binfile_WriteChunk(): Unable to write the whole chunk");
    if (!w->file) {
        // A writer in memory given up or closed as a file: nothing to keep.
        if (w->memory) MEM_FREE(w->memory);
        memset(w, 0, sizeof *w);
        return 0;
    }
    if (w->failed) keep = 0;
    uint8_t crc[4];
    byteorder_PutU32(crc, w->crc);
    if (keep && (file_Seek(w->file, 12, SEEK_SET) != 0 || file_Write(w->file, crc, 4) != 4)) {
        REPORT(ERROR_LEVEL_WARNING, "binfile_CloseBinFile(): Unable to write the file checksum");
        keep = 0;
    }
    int result = file_CloseReplacing(w->file, keep);
    memset(w, 0, sizeof *w);
    return result;
}

void binfile_Shutdown(void) {
    if (!binfile.initialised) return;
    for (BinFileWriter& w : binfile.writers) {
        if (!w.handle) continue;
        REPORT(ERROR_LEVEL_WARNING, "binfile_Shutdown(): Hanging Files");
        binfile_CloseWriter(&w, 0);
    }
    if (binfile.spare) MEM_FREE(binfile.spare);
    binfile.spare = nullptr;
    binfile.spareCapacity = 0;
    binfile.initialised = 0;
}

/*
==============
Writer
==============
*/
static BinFileWriter* binfile_FreeWriter(void) {
    if (!binfile.initialised) binfile_Init();
    for (BinFileWriter& w : binfile.writers)
        if (!w.handle) return &w;
    return nullptr;
}

// Writes the file header into a fresh writer slot: its handle, or 0 after a
// report (the slot stays free).
static int binfile_StartWriter(BinFileWriter* slot, int file, uint32_t userValue) {
    memset(slot, 0, sizeof *slot);
    slot->file = file;
    uint8_t header[BINFILE_HEADER_SIZE];
    byteorder_PutU32(header, BINFILE_MAGIC);
    byteorder_PutU32(header + 4, BINFILE_VERSION);
    byteorder_PutU32(header + 8, userValue);
    byteorder_PutU32(header + 12, 0);
    if (binfile_Emit(slot, header, sizeof header, true) != (int)sizeof header) {
        REPORT(ERROR_LEVEL_WARNING, "binfile_CreateBinFile(): Unable to write the file header");
        if (slot->memory) MEM_FREE(slot->memory);
        memset(slot, 0, sizeof *slot);
        return 0;
    }
    slot->handle = binfile.handleCounter++;
    return slot->handle;
}

int binfile_CreateBinFile(const char* path, uint32_t userValue) {
    BinFileWriter* slot = binfile_FreeWriter();
    if (!slot) return 0;
    int file = file_OpenReplacing(path, FILE_WRITE_BINARY);
    if (!file) return 0;
    int handle = binfile_StartWriter(slot, file, userValue);
    if (!handle) file_CloseReplacing(file, 0);
    return handle;
}

int binfile_CreateBinBuffer(uint32_t userValue) {
    BinFileWriter* slot = binfile_FreeWriter();
    return slot ? binfile_StartWriter(slot, 0, userValue) : 0;
}

int binfile_TakeBinBuffer(int handle, uint8_t** data, uint32_t* size) {
    BinFileWriter* w = binfile_FindWriter(handle);
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!w) return 0;
    if (w->file || !data || !size) {
        binfile_CloseWriter(w, 0);
        return 0;
    }
    binfile_DropChunks(w);
    if (w->failed) {
        binfile_CloseWriter(w, 0);
        return 0;
    }
    byteorder_PutU32(w->memory + 12, w->crc);
    *data = w->memory;
    *size = w->used;
    memset(w, 0, sizeof *w);
    return 1;
}

// 1 when the header and all data reached the file; a short write (a full
// disk) is reported rather than passed off as success.
int binfile_WriteChunk(int handle, uint32_t id, uint32_t version, const void* data, int size) {
    BinFileWriter* w = binfile_FindWriter(handle);
    if (!w) return 0;
    if (!data || size < 0) size = 0;
    uint8_t header[BINFILE_CHUNK_HEADER_SIZE];
    byteorder_PutU32(header, id);
    byteorder_PutU32(header + 4, version);
    byteorder_PutU32(header + 8, (uint32_t)size);
    byteorder_PutU32(header + 12, 0);
    int written = binfile_Emit(w, header, sizeof header);
    if (size > 0) written += binfile_Emit(w, data, size);
    if (written != (int)sizeof header + size) {
        REPORT(ERROR_LEVEL_WARNING, "binfile_WriteChunk(): Unable to write the whole chunk");
        w->failed = 1;
        return 0;
    }
    return 1;
}

BinFileChunk* binfile_ChunkOpen(int handle, uint32_t id, uint32_t version) {
    BinFileWriter* w = binfile_FindWriter(handle);
    if (!w) return nullptr;
    for (BinFileChunk& c : w->chunks) {
        if (c.file) continue;
        uint32_t capacity = BINFILE_CHUNK_STEP;
        uint8_t* buffer = binfile.spare;
        if (buffer) {
            capacity = binfile.spareCapacity;
            binfile.spare = nullptr;
            binfile.spareCapacity = 0;
        } else {
            buffer = (uint8_t*)MEM_ALLOC(BINFILE_CHUNK_STEP, 0, "binfile_OpenChunk()");
        }
        if (!buffer) return nullptr;
        c.file = handle;
        c.capacity = capacity;
        c.buffer = buffer;
        c.used = 0;
        c.id = id;
        c.version = version;
        return &c;
    }
    REPORT(ERROR_LEVEL_WARNING, "binfile_ChunkOpen(): Too many open chunks.");
    return nullptr;
}

// The record must be one of ours and in use; a stale pointer is refused.
static bool binfile_IsLiveChunk(const BinFileChunk* chunk) {
    if (!chunk) return false;
    for (BinFileWriter& w : binfile.writers)
        for (BinFileChunk& c : w.chunks)
            if (&c == chunk) return c.file != 0;
    return false;
}

// Data that could not be added to a chunk: its file is incomplete and must
// not replace the old one. Returns 0 for the caller to pass on.
static int binfile_LoseData(const BinFileChunk* chunk) {
    if (BinFileWriter* w = binfile_FindWriter(chunk->file)) w->failed = 1;
    return 0;
}

int binfile_ChunkAddData(BinFileChunk* chunk, const void* data, int length) {
    if (!binfile_IsLiveChunk(chunk)) return 0;
    if (!data || length <= 0) return 1;
    // A chunk is written with a 32-bit size and through a file layer that
    // counts in ints: keep it below 2 GiB.
    uint64_t need = (uint64_t)chunk->used + (uint64_t)length;
    if (need + BINFILE_CHUNK_STEP > 0x7FFFFFFFu - BINFILE_CHUNK_HEADER_SIZE) {
        REPORT(ERROR_LEVEL_WARNING, "binfile_ChunkAddData(): Chunk too large");
        return binfile_LoseData(chunk);
    }
    if (need > chunk->capacity) {
        // At least twice the old size, within the limit above.
        uint64_t capacity = need + BINFILE_CHUNK_STEP;
        if (capacity < 2 * (uint64_t)chunk->capacity) capacity = 2 * (uint64_t)chunk->capacity;
        if (capacity > 0x7FFFFFFFu - BINFILE_CHUNK_HEADER_SIZE) capacity = 0x7FFFFFFFu - BINFILE_CHUNK_HEADER_SIZE;
        uint8_t* bigger = (uint8_t*)MEM_ALLOC((uint32_t)capacity, 0, "binfile_ChunkAddData()");
        if (!bigger) return binfile_LoseData(chunk);
        if (chunk->used) memcpy(bigger, chunk->buffer, chunk->used);
        MEM_FREE(chunk->buffer);
        chunk->buffer = bigger;
        chunk->capacity = (uint32_t)capacity;
    }
    memcpy(chunk->buffer + chunk->used, data, (size_t)length);
    chunk->used = (uint32_t)need;
    return 1;
}

int binfile_ChunkClose(BinFileChunk* chunk) {
    if (!binfile_IsLiveChunk(chunk)) return 0;
    int result = binfile_FindWriter(chunk->file)
                     ? binfile_WriteChunk(chunk->file, chunk->id, chunk->version, chunk->buffer, (int)chunk->used)
                     : 0;
    binfile_ReturnBuffer(chunk->buffer, chunk->capacity);
    memset(chunk, 0, sizeof *chunk);
    return result;
}

int binfile_CloseBinFile(int handle) {
    BinFileWriter* w = binfile_FindWriter(handle);
    return w ? binfile_CloseWriter(w, 1) : 0;
}

void binfile_DiscardBinFile(int handle) {
    if (BinFileWriter* w = binfile_FindWriter(handle)) binfile_CloseWriter(w, 0);
}

/*
==============
Readers
==============
*/
int binfile_ReadUserValueBuffer(const void* data, uint32_t size, uint32_t* userValue) {
    if (!data || size < BINFILE_HEADER_SIZE) return 0;
    BinFileHeader h = binfile_DecodeHeader((const uint8_t*)data);
    if (h.magic != BINFILE_MAGIC || h.version > BINFILE_VERSION) return 0;
    if (userValue) *userValue = h.userValue;
    return 1;
}

int binfile_ReadUserValue(const char* path, uint32_t* userValue) {
    int file = file_Open(path, FILE_READ_BINARY);
    if (!file) return 0;
    uint8_t bytes[BINFILE_HEADER_SIZE];
    int got = file_Read(file, bytes, sizeof bytes);
    file_Close(file);
    return got > 0 ? binfile_ReadUserValueBuffer(bytes, (uint32_t)got, userValue) : 0;
}

// Checks the file header read from a file of fileSize bytes (got of them
// present in bytes). 1 = a chunked file this reader takes.
static int binfile_CheckHeader(const char* path, const uint8_t* bytes, int64_t got, BinFileHeader* out) {
    if (got < BINFILE_HEADER_SIZE) {
        if (binfile_IsMagicPrefix(bytes, (int)got))
            REPORT(ERROR_LEVEL_WARNING, "binfile_ReadBinFile(): File %s is cut short", path);
        return 0;
    }
    *out = binfile_DecodeHeader(bytes);
    if (out->magic != BINFILE_MAGIC) return 0;
    if (out->version >= 2) {
        REPORT(ERROR_LEVEL_WARNING, "binfile_ReadBinFile(): File %s is newer BinFile version", path);
        return 0;
    }
    return 1;
}

static void binfile_ReportDamage(const char* path, int64_t offset) {
    REPORT(ERROR_LEVEL_WARNING, "binfile_ReadBinFile(): File %s is damaged at offset %lld", path, (long long)offset);
}

static const MapChunkHandler* binfile_FindHandler(const MapChunkHandler* table, uint32_t id) {
    if (!table) return nullptr;
    for (; table->id != 0; table++)
        if (table->id == id) return table;
    return nullptr;
}

// The continue decision for one chunk: unknown ids and null handlers go on.
static int binfile_Dispatch(const MapChunkHandler* table, uint32_t id, uint32_t version, void* data, uint32_t size) {
    const MapChunkHandler* entry = binfile_FindHandler(table, id);
    if (!entry || !entry->handler) return 1;
    return entry->handler(version, data, size);
}

int binfile_ReadBinFileBuffer(const char* name, const void* data, uint32_t size, const MapChunkHandler* table,
                              BinFileProgressFn progress, uint32_t* checksum) {
    if (!name) name = "";
    if (!data && size) return 0;
    const uint8_t* buffer = (const uint8_t*)data;
    BinFileHeader header;
    if (!binfile_CheckHeader(name, buffer, size, &header)) return 0;
    // Every chunk must lie inside the file before any handler runs.
    for (int64_t at = BINFILE_HEADER_SIZE; at < size;) {
        if (size - at < BINFILE_CHUNK_HEADER_SIZE ||
            byteorder_GetU32(buffer + at + 8) > (uint64_t)(size - at - BINFILE_CHUNK_HEADER_SIZE)) {
            binfile_ReportDamage(name, at);
            return 0;
        }
        at += BINFILE_CHUNK_HEADER_SIZE + (int64_t)byteorder_GetU32(buffer + at + 8);
    }
    if (header.version == 1 &&
        util_Crc32(0, buffer + BINFILE_HEADER_SIZE, (size_t)(size - BINFILE_HEADER_SIZE)) != header.crc) {
        REPORT(ERROR_LEVEL_WARNING, "binfile_ReadBinFile(): File %s fails its checksum", name);
        return 0;
    }
    if (checksum) *checksum = header.crc;

    // The handlers only read the chunk they are given.
    for (uint32_t at = BINFILE_HEADER_SIZE; at < size;) {
        uint32_t id = byteorder_GetU32(buffer + at);
        uint32_t version = byteorder_GetU32(buffer + at + 4);
        uint32_t length = byteorder_GetU32(buffer + at + 8);
        if (!binfile_Dispatch(table, id, version, (void*)(buffer + at + BINFILE_CHUNK_HEADER_SIZE), length)) break;
        if (progress) progress(0, (int)size);
        at += BINFILE_CHUNK_HEADER_SIZE + length;
    }
    return 1;
}

int binfile_ReadBinFile(const char* path, const MapChunkHandler* table, BinFileProgressFn progress,
                        uint32_t* checksum) {
    int file = file_Open(path, FILE_READ_BINARY);
    if (!file) return 0;
    int size = file_GetSize(file);
    if (size < 0) {
        file_Close(file);
        REPORT(ERROR_LEVEL_WARNING, "binfile_ReadBinFile(): Unable to read %s", path);
        return 0;
    }
    uint8_t* buffer = (uint8_t*)MEM_ALLOC((uint32_t)(size > 0 ? size : 1), 0, "binfile_ReadBinFile");
    if (!buffer) {
        file_Close(file);
        return 0;
    }
    int got = size > 0 ? file_Read(file, buffer, size) : 0;
    file_Close(file);
    if (got != size) {
        MEM_FREE(buffer);
        REPORT(ERROR_LEVEL_WARNING, "binfile_ReadBinFile(): Unable to read %s", path);
        return 0;
    }
    int result = binfile_ReadBinFileBuffer(path, buffer, (uint32_t)size, table, progress, checksum);
    MEM_FREE(buffer);
    return result;
}

// What the chunk-by-chunk reader reads from: an open file, or bytes in
// memory read the same way (a position, reads that may fall short).
struct BinFileSource {
    int file;  // file layer id, or 0 for bytes
    const uint8_t* bytes;
    int64_t size;
    int64_t position;  // in bytes
};

static int binfile_SourceSeek(BinFileSource* s, int64_t at) {
    if (s->file) return at <= 0x7FFFFFFF && file_Seek(s->file, (int)at, SEEK_SET) == 0 ? 1 : 0;
    if (at < 0 || at > s->size) return 0;
    s->position = at;
    return 1;
}

// The bytes read, at most length.
static int binfile_SourceRead(BinFileSource* s, void* buffer, int length) {
    if (s->file) return file_Read(s->file, buffer, length);
    int64_t left = s->size - s->position;
    int n = length < left ? length : (int)left;
    if (n <= 0) return 0;
    memcpy(buffer, s->bytes + s->position, (size_t)n);
    s->position += n;
    return n;
}

// Walks the chunk headers without reading the data: 1 when every chunk lies
// inside the file. Leaves the position after the header.
static int binfile_CheckChunkRun(const char* path, BinFileSource* src, int size) {
    for (int64_t at = BINFILE_HEADER_SIZE; at < size;) {
        uint8_t bytes[BINFILE_CHUNK_HEADER_SIZE];
        if (size - at < BINFILE_CHUNK_HEADER_SIZE || !binfile_SourceSeek(src, at) ||
            binfile_SourceRead(src, bytes, sizeof bytes) != (int)sizeof bytes ||
            byteorder_GetU32(bytes + 8) > (uint64_t)(size - at - BINFILE_CHUNK_HEADER_SIZE)) {
            binfile_ReportDamage(path, at);
            return 0;
        }
        at += BINFILE_CHUNK_HEADER_SIZE + (int64_t)byteorder_GetU32(bytes + 8);
    }
    return binfile_SourceSeek(src, BINFILE_HEADER_SIZE);
}

// The chunk-by-chunk reader over a source of size bytes: each chunk is read
// into a buffer of its own and handed over, the checksum checked when the
// file was read to its end.
static int binfile_ReadChunkwise(const char* path, BinFileSource* src, int size, const MapChunkHandler* table,
                                 BinFileProgressFn progress, uint32_t* checksum) {
    uint8_t bytes[BINFILE_HEADER_SIZE];
    int got = size >= 0 ? binfile_SourceRead(src, bytes, size < BINFILE_HEADER_SIZE ? size : BINFILE_HEADER_SIZE) : -1;
    BinFileHeader header;
    if (got < 0 || !binfile_CheckHeader(path, bytes, got, &header) || !binfile_CheckChunkRun(path, src, size)) return 0;
    if (checksum) *checksum = header.crc;

    uint8_t* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t crc = 0;
    int at = BINFILE_HEADER_SIZE;
    while (at < size) {
        uint8_t chunk[BINFILE_CHUNK_HEADER_SIZE];
        if (binfile_SourceRead(src, chunk, sizeof chunk) != (int)sizeof chunk) break;
        uint32_t length = byteorder_GetU32(chunk + 8);
        if (length > capacity || !buffer) {
            if (buffer) MEM_FREE(buffer);
            capacity = length + 128;
            buffer = (uint8_t*)MEM_ALLOC(capacity, 0, "binfile_ReadBinFile");
            if (!buffer) {
                REPORT_CAPTION(ERROR_LEVEL_WARNING, "binfile_ReadBinFileNoPreLoad()", "Out of memory parsing %s", path);
                return 0;
            }
        }
        if (length && binfile_SourceRead(src, buffer, (int)length) != (int)length) break;
        crc = util_Crc32(util_Crc32(crc, chunk, sizeof chunk), buffer, length);
        if (!binfile_Dispatch(table, byteorder_GetU32(chunk), byteorder_GetU32(chunk + 4), buffer, length)) {
            MEM_FREE(buffer);
            return 1;
        }
        at += (int)length + BINFILE_CHUNK_HEADER_SIZE;
        if (progress) progress(at, size);
    }
    if (buffer) MEM_FREE(buffer);
    // The file changed under us, or it was read to its end and its data
    // does not match its checksum.
    if (at < size) {
        binfile_ReportDamage(path, at);
        return 0;
    }
    if (header.version == 1 && crc != header.crc) {
        REPORT(ERROR_LEVEL_WARNING, "binfile_ReadBinFile(): File %s fails its checksum", path);
        return 0;
    }
    return 1;
}

int binfile_ReadBinFileNoPreLoad(const char* path, const MapChunkHandler* table, BinFileProgressFn progress,
                                 uint32_t* checksum) {
    int file = file_Open(path, FILE_READ_BINARY);
    if (!file) return 0;
    int size = file_GetSize(file);
    BinFileSource src = {file, nullptr, size, 0};
    int result = binfile_ReadChunkwise(path, &src, size, table, progress, checksum);
    file_Close(file);
    return result;
}

int binfile_ReadBinFileNoPreLoadBuffer(const char* name, const void* data, uint32_t size, const MapChunkHandler* table,
                                       BinFileProgressFn progress, uint32_t* checksum) {
    if (!name) name = "";
    // The reader counts in ints, as the file layer does.
    if ((!data && size) || size > 0x7FFFFFFFu) return 0;
    BinFileSource src = {0, (const uint8_t*)data, (int64_t)size, 0};
    return binfile_ReadChunkwise(name, &src, (int)size, table, progress, checksum);
}

int binfile_ReadFile(const char* path, const MapChunkHandler* table, uint32_t* checksum, BinFileProgressFn progress,
                     int flags) {
    if ((flags & BINFILE_READ_CHUNKWISE) && !binfile_ArchivesStarted())
        return binfile_ReadBinFileNoPreLoad(path, table, progress, checksum);
    return binfile_ReadBinFile(path, table, progress, checksum);
}
