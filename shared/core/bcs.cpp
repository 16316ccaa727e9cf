// Chunk streams.
//
// The reader walks the caller's memory without copying it. Streams come
// from files that travel between players, so every size in them is checked
// against the bytes the reader was given and against the chunk that holds
// it: a chunk that claims more than its parent holds is not entered, and a
// read past the innermost chunk's end is refused.
//
// The builder streams into an anonymous temporary file, so that a large
// material library is not held twice in memory, and patches chunk sizes in
// place. The file has no name from the moment it is made; the system
// reclaims it when it is closed, however the program ends. A builder made
// for memory keeps the stream in a block of its allocator instead, for
// small streams and for callers that must touch no file (the fuzz targets).
#include "shared/core/bcs.h"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "shared/core/allocator.h"
#include "shared/core/byteorder.h"

// A stack of 32-bit entries grown through the owner's allocator.
struct BCSStack {
    uint32_t* entries;
    uint32_t count;
    uint32_t capacity;
};

struct BCSReader {
    Allocator* allocator;
    const uint8_t* start;
    uint32_t size;
    uint32_t position;  // offset from start
    BCSStack stack;     // per entered chunk: body size, end offset
    bool bad;
};

struct BCSBuilder {
    Allocator* allocator;
    int file;        // anonymous temporary file, -1 when none
    uint32_t size;   // bytes written; also the write position
    BCSStack stack;  // start offsets of the open chunks
    // A builder in memory: its stream, and the room it has.
    bool inMemory;
    uint8_t* memory;
    uint32_t capacity;
};

// Whether the builder has somewhere to write.
static bool bcs_HasStore(const BCSBuilder* b) { return b->inMemory || b->file >= 0; }

static constexpr uint32_t BCS_STACK_PAGE = 16;

static bool bcs_StackInit(BCSStack* s, Allocator* a) {
    s->entries = (uint32_t*)a->alloc(a, BCS_STACK_PAGE * sizeof(uint32_t), 0, "dwlist_Create");
    s->count = 0;
    s->capacity = s->entries ? BCS_STACK_PAGE : 0;
    return s->entries != nullptr;
}

static void bcs_StackFree(BCSStack* s, Allocator* a) {
    if (s->entries) a->free(a, s->entries);
    memset(s, 0, sizeof *s);
}

static bool bcs_StackPush(BCSStack* s, Allocator* a, uint32_t value) {
    if (s->count == s->capacity) {
        if (s->capacity > 0x3FFFFFFF / sizeof(uint32_t)) return false;
        uint32_t capacity = s->capacity ? s->capacity * 2 : BCS_STACK_PAGE;
        uint32_t* entries = (uint32_t*)a->alloc(a, capacity * sizeof(uint32_t), 0, "DWPage");
        if (!entries) return false;
        if (s->count) memcpy(entries, s->entries, s->count * sizeof(uint32_t));
        if (s->entries) a->free(a, s->entries);
        s->entries = entries;
        s->capacity = capacity;
    }
    s->entries[s->count++] = value;
    return true;
}

static Allocator* bcs_TakeAllocator(Allocator* allocator) {
    if (!allocator || !allocator->get) return nullptr;
    Allocator* a = allocator->get(allocator);
    return a && a->alloc && a->free ? a : nullptr;
}

/*
==============
Reader
==============
*/
BCSReader* bcs_CreateReader(const void* stream, uint32_t size, Allocator* allocator) {
    if (!stream) return nullptr;
    Allocator* a = bcs_TakeAllocator(allocator);
    if (!a) return nullptr;
    BCSReader* r = (BCSReader*)a->alloc(a, sizeof(BCSReader), 0, "bcs");
    if (!r) return nullptr;
    r->allocator = a;
    r->start = (const uint8_t*)stream;
    r->size = size;
    r->position = 0;
    r->bad = false;
    if (!bcs_StackInit(&r->stack, a)) {
        a->free(a, r);
        return nullptr;
    }
    return r;
}

void bcs_DestroyReader(BCSReader* r) {
    if (!r) return;
    bcs_StackFree(&r->stack, r->allocator);
    r->allocator->free(r->allocator, r);
}

// End offset of the innermost entered chunk, or of the stream.
static uint32_t bcs_Limit(const BCSReader* r) {
    return r->stack.count ? r->stack.entries[r->stack.count - 1] : r->size;
}

uint32_t bcs_GetRemaining(BCSReader* r) { return r ? bcs_Limit(r) - r->position : 0; }

bool bcs_IsBad(BCSReader* r) { return r && r->bad; }

bool bcs_IsChunk(BCSReader* r, uint32_t tag) {
    return r && bcs_GetRemaining(r) >= BCS_CHUNK_HEADER_SIZE && byteorder_GetU32(r->start + r->position) == tag;
}

bool bcs_EnterChunk(BCSReader* r, uint32_t tag) {
    if (!bcs_IsChunk(r, tag)) return false;
    uint32_t body = byteorder_GetU32(r->start + r->position + 4);
    if (body > bcs_GetRemaining(r) - BCS_CHUNK_HEADER_SIZE) {
        r->bad = true;  // claims more than its parent holds
        return false;
    }
    uint32_t end = r->position + BCS_CHUNK_HEADER_SIZE + body;
    if (!bcs_StackPush(&r->stack, r->allocator, body)) return false;
    if (!bcs_StackPush(&r->stack, r->allocator, end)) {
        r->stack.count--;
        return false;
    }
    r->position += BCS_CHUNK_HEADER_SIZE;
    return true;
}

bool bcs_LeaveChunk(BCSReader* r) {
    if (!r || r->stack.count < 2) return false;
    uint32_t end = r->stack.entries[r->stack.count - 1];
    r->stack.count -= 2;
    bool exact = r->position == end;
    r->position = end;
    return exact;
}

uint32_t bcs_GetChunkSize(BCSReader* r) { return r && r->stack.count >= 2 ? r->stack.entries[r->stack.count - 2] : 0; }

// The address of the next n bytes, advancing past them; null when they are
// not all there.
static const uint8_t* bcs_Take(BCSReader* r, uint32_t n) {
    if (!r) return nullptr;
    if (bcs_GetRemaining(r) < n) {
        r->bad = true;
        return nullptr;
    }
    const uint8_t* p = r->start + r->position;
    r->position += n;
    return p;
}

uint8_t bcs_ReadU8(BCSReader* r) {
    const uint8_t* p = bcs_Take(r, 1);
    return p ? p[0] : 0;
}

uint16_t bcs_ReadU16(BCSReader* r) {
    const uint8_t* p = bcs_Take(r, 2);
    return p ? byteorder_GetU16(p) : 0;
}

uint32_t bcs_ReadU32(BCSReader* r) {
    const uint8_t* p = bcs_Take(r, 4);
    return p ? byteorder_GetU32(p) : 0;
}

bool bcs_ReadBytes(BCSReader* r, void* destination, uint32_t length) {
    if (!r || (!destination && length)) return false;
    const uint8_t* p = bcs_Take(r, length);
    if (!p) {
        if (length) memset(destination, 0, length);
        return false;
    }
    if (length) memcpy(destination, p, length);
    return true;
}

/*
==============
Builder
==============
*/
int bcs_CreateTempFile(void) {
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
#ifdef O_TMPFILE
    int file = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) return file;
#endif
    char path[4096];
    if (snprintf(path, sizeof path, "%s/oruXXXXXX", dir) >= (int)sizeof path) return -1;
    int made = mkstemp(path);
    if (made >= 0) unlink(path);
    return made;
}

bool bcs_WriteAt(int file, const void* data, uint32_t length, uint64_t offset) {
    const uint8_t* p = (const uint8_t*)data;
    while (length) {
        ssize_t n = pwrite(file, p, length, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= (uint32_t)n;
        offset += (uint64_t)n;
    }
    return true;
}

bool bcs_ReadAt(int file, void* data, uint32_t length, uint64_t offset) {
    uint8_t* p = (uint8_t*)data;
    while (length) {
        ssize_t n = pread(file, p, length, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= (uint32_t)n;
        offset += (uint64_t)n;
    }
    return true;
}

static BCSBuilder* bcs_MakeBuilder(Allocator* allocator, bool inMemory) {
    Allocator* a = bcs_TakeAllocator(allocator);
    if (!a) return nullptr;
    BCSBuilder* b = (BCSBuilder*)a->alloc(a, sizeof(BCSBuilder), 0, "BCSBuilder");
    if (!b) return nullptr;
    b->allocator = a;
    b->size = 0;
    b->inMemory = inMemory;
    b->memory = nullptr;
    b->capacity = 0;
    b->file = inMemory ? -1 : bcs_CreateTempFile();
    if (!bcs_HasStore(b) || !bcs_StackInit(&b->stack, a)) {
        if (b->file >= 0) close(b->file);
        a->free(a, b);
        return nullptr;
    }
    return b;
}

BCSBuilder* bcs_CreateBuilder(Allocator* allocator) { return bcs_MakeBuilder(allocator, false); }

BCSBuilder* bcs_CreateMemoryBuilder(Allocator* allocator) { return bcs_MakeBuilder(allocator, true); }

void bcs_DestroyBuilder(BCSBuilder* b) {
    if (!b) return;
    bcs_StackFree(&b->stack, b->allocator);
    if (b->file >= 0) close(b->file);
    if (b->memory) b->allocator->free(b->allocator, b->memory);
    b->allocator->free(b->allocator, b);
}

bool bcs_ResetBuilder(BCSBuilder* b) {
    if (!b) return false;
    b->size = 0;
    b->stack.count = 0;
    if (b->inMemory) return true;  // the block is kept for the next stream
    if (b->file >= 0) close(b->file);
    b->file = bcs_CreateTempFile();
    return b->file >= 0;
}

// Makes room for the stream to reach end bytes; false when the allocator has none.
static bool bcs_Reserve(BCSBuilder* b, uint64_t end) {
    if (end <= b->capacity) return true;
    if (end > UINT32_MAX) return false;
    uint64_t capacity = b->capacity ? (uint64_t)b->capacity * 2 : 256;
    while (capacity < end) capacity *= 2;
    if (capacity > UINT32_MAX) capacity = UINT32_MAX;
    Allocator* a = b->allocator;
    uint8_t* memory = (uint8_t*)a->alloc(a, (uint32_t)capacity, 0, "bcsBuffer");
    if (!memory) return false;
    if (b->size) memcpy(memory, b->memory, b->size);
    if (b->memory) a->free(a, b->memory);
    b->memory = memory;
    b->capacity = (uint32_t)capacity;
    return true;
}

// Writes at a position inside the stream or at its end.
static bool bcs_Put(BCSBuilder* b, const void* data, uint32_t length, uint32_t offset) {
    if (!b->inMemory) return bcs_WriteAt(b->file, data, length, offset);
    if (!bcs_Reserve(b, (uint64_t)offset + length)) return false;
    if (length) memcpy(b->memory + offset, data, length);
    return true;
}

uint32_t bcs_GetBuilderSize(BCSBuilder* b) { return b ? b->size : 0; }

bool bcs_CopyBuilderData(BCSBuilder* b, void* destination, uint32_t destinationSize) {
    if (!b || !bcs_HasStore(b) || !destination || b->size == 0 || destinationSize < b->size) return false;
    if (b->inMemory) {
        memcpy(destination, b->memory, b->size);
        return true;
    }
    return bcs_ReadAt(b->file, destination, b->size, 0);
}

static bool bcs_Append(BCSBuilder* b, const void* data, uint32_t length) {
    if (!b || !bcs_HasStore(b) || length > UINT32_MAX - b->size) return false;
    if (!bcs_Put(b, data, length, b->size)) {
        // Whatever part reached the file is not part of the stream.
        if (b->file >= 0 && ftruncate(b->file, (off_t)b->size) != 0) {}
        return false;
    }
    b->size += length;
    return true;
}

bool bcs_BeginChunk(BCSBuilder* b, uint32_t tag) {
    if (!b) return false;
    uint32_t start = b->size;
    uint8_t header[BCS_CHUNK_HEADER_SIZE];
    byteorder_PutU32(header, tag);
    byteorder_PutU32(header + 4, 0);
    if (!bcs_Append(b, header, sizeof header)) return false;
    if (!bcs_StackPush(&b->stack, b->allocator, start)) {
        b->size = start;
        return false;
    }
    return true;
}

bool bcs_EndChunk(BCSBuilder* b) {
    if (!b || !bcs_HasStore(b) || b->stack.count == 0) return false;
    uint32_t start = b->stack.entries[--b->stack.count];
    uint8_t size[4];
    byteorder_PutU32(size, b->size - start - BCS_CHUNK_HEADER_SIZE);
    return bcs_Put(b, size, 4, start + 4);
}

void bcs_DiscardChunk(BCSBuilder* b) {
    if (!b || b->stack.count == 0) return;
    b->size = b->stack.entries[--b->stack.count];
    // Later writes overwrite the rest anyway; cutting it only gives the space back.
    if (b->file >= 0 && ftruncate(b->file, (off_t)b->size) != 0) {}
}

bool bcs_WriteU8(BCSBuilder* b, uint8_t value) { return bcs_Append(b, &value, 1); }

bool bcs_WriteU16(BCSBuilder* b, uint16_t value) {
    uint8_t bytes[2];
    byteorder_PutU16(bytes, value);
    return bcs_Append(b, bytes, 2);
}

bool bcs_WriteU32(BCSBuilder* b, uint32_t value) {
    uint8_t bytes[4];
    byteorder_PutU32(bytes, value);
    return bcs_Append(b, bytes, 4);
}

bool bcs_WriteBytes(BCSBuilder* b, const void* data, uint32_t length) {
    if (!b || (!data && length)) return false;
    return length == 0 || bcs_Append(b, data, length);
}
