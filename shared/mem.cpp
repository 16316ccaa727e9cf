// The tracked heap.
//
// Every live block is described by a memory control block (MCB) in a fixed
// table of 20,000, so tracking itself never allocates. Blocks are carved out
// of one pool taken from the system at start-up; the pool's free pieces form
// a singly linked list sorted by size, largest first, so a best-fit search
// stops at the first piece that is too small. Large requests, and every
// request when there is no pool, go to the system heap.
//
// A block is the caller's bytes, an 8-byte "MEMBLOCK" guard directly behind
// them, and padding up to a multiple of 32. Pool blocks start on 32-byte
// boundaries; system blocks are over-allocated so the caller still gets a
// 32-byte aligned address.
//
// Lookups: allocation takes the lowest unused control block (a hint skips
// the part of the table known to be full) and free finds the block by its
// aligned address through a small open-addressing index over the table.
// Both give exactly the block a plain scan would.
//
// Sanitizer builds poison the free pool space, the guard and the padding of
// every block, so AddressSanitizer catches a write past a block even though
// the memory came from our own pool. The heap unpoisons around its own
// reads and writes of those bytes.
#include "shared/mem.h"
#include "shared/error.h"
#include "shared/path.h"
#include "shared/str.h"
#include "shared/text.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(ORU_SANITIZE) && defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#if defined(__clang__) || defined(__GNUC__)
#define MEM_NO_ASAN __attribute__((no_sanitize_address))
#else
#define MEM_NO_ASAN
#endif

static const char MEM_GUARD[8] = {'M', 'E', 'M', 'B', 'L', 'O', 'C', 'K'};
constexpr uint32_t MEM_GUARD_SIZE = 8;
constexpr int MEM_INDEX_BITS = 15;
constexpr int MEM_INDEX_SIZE = 1 << MEM_INDEX_BITS;
constexpr int MEM_FREELIST_SORT_MAX = 1024;
// Requests above this would overflow the 32-bit block size.
constexpr uint32_t MEM_MAX_REQUEST = 0x7FFFFF00u;
static_assert(MEM_INDEX_SIZE > MEM_CONTROL_BLOCKS * 3 / 2, "index must stay sparse");

// A free piece of the pool starts with its size and the next piece.
struct FreeBlock {
    uint32_t size;
    uint32_t unused;
    FreeBlock* next;
};
static_assert(sizeof(FreeBlock) <= MEM_ALIGNMENT, "a free block header must fit the smallest piece");

static struct {
    int initialised;
    uint32_t poolSize;          // aligned pool size, 0 = no pool
    uint32_t largeRequestSize;  // 0 = no limit
    uint8_t* rawPool;           // as returned by the system
    size_t rawPoolSize;
    uint8_t* pool;              // rawPool rounded up to 32
    FreeBlock* freeList;
    int highestIndex;           // highest control block in use (0 when none)
    int searchStart;            // every control block below this one is in use
    uint32_t flags;
    char logPath[260];
    int corruptionReported;
    int corruptionLogged;
    int32_t mallocCounter;
    MemStats stats;
    MemReportHook hook;
} mem;

static MCB mem_blocks[MEM_CONTROL_BLOCKS];
static int32_t mem_index[MEM_INDEX_SIZE];  // control block index + 1, 0 = empty

/*
================
Reports
================
*/
void mem_SetReportHook(MemReportHook hook) { mem.hook = hook; }

int mem_Report(const char* file, int line, int level, const char* message, const char* caption,
               uint32_t flags, uintptr_t key) {
    if (mem.hook) mem.hook(level, message, caption);
    return error_Report(file, line, level, message, caption, flags, key);
}

static const char* mem_Caption(void) { return text_GetTextOr(250, "Memory Manager"); }

static void mem_ReportText(int line, int level, int textId, const char* fallback) {
    mem_Report("mem", line, level, text_GetTextOr(textId, fallback), mem_Caption(), ERRC_OKCANCEL, 0);
}

// Puts an address in place of the first "%08X" of a message. The text comes
// from the text table, so it is never used as a format.
static void mem_FormatAddress(char* dest, int size, const char* text, const void* pointer) {
    char address[24];
    str_SafeSprintf(address, sizeof address, "%08llX", (unsigned long long)(uintptr_t)pointer);
    const char* at = strstr(text, "%08X");
    if (!at) {
        str_SafeCopy(dest, text, size);
        return;
    }
    int prefix = (int)(at - text);
    if (prefix >= size) prefix = size - 1;
    memcpy(dest, text, (size_t)prefix);
    dest[prefix] = 0;
    str_SafeCat(dest, address, size);
    str_SafeCat(dest, at + 4, size);
}

/*
================
Poisoning helpers

Free pool space and the bytes behind every block stay poisoned in sanitizer
builds; these open a region for the heap's own access.
================
*/
static inline uint32_t fb_Size(FreeBlock* b) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    uint32_t size = b->size;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
    return size;
}

static inline FreeBlock* fb_Next(FreeBlock* b) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    FreeBlock* next = b->next;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
    return next;
}

static inline void fb_Write(FreeBlock* b, uint32_t size, FreeBlock* next) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    b->size = size;
    b->unused = 0;
    b->next = next;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
}

static inline void fb_SetNext(FreeBlock* b, FreeBlock* next) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    b->next = next;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
}

static void mem_FillPattern(uint8_t* p, uint32_t bytes) {
    uint32_t words = bytes / 4;
    for (uint32_t i = 0; i < words; i++) memcpy(p + i * 4, &MEM_DEADBEEF, 4);
}

static inline void fb_Wipe(FreeBlock* b) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    mem_FillPattern((uint8_t*)b, sizeof *b);
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
}

// Reads a byte whatever its poisoning (dumps and the double-free check).
MEM_NO_ASAN static uint8_t mem_PeekByte(const uint8_t* p) { return *(const volatile uint8_t*)p; }

static uint32_t mem_PeekWord(const uint8_t* p) {
    return (uint32_t)mem_PeekByte(p) | ((uint32_t)mem_PeekByte(p + 1) << 8) |
           ((uint32_t)mem_PeekByte(p + 2) << 16) | ((uint32_t)mem_PeekByte(p + 3) << 24);
}

// Leaves only the caller's bytes of a block addressable.
static void mem_PoisonBlock(const MCB* b) {
    ASAN_POISON_MEMORY_REGION(b->address, b->size);
    ASAN_UNPOISON_MEMORY_REGION(b->alignedAddress, (size_t)b->requestedsize);
}

static int mem_InPool(const void* p, uint32_t bytes) {
    if (!mem.pool || !p) return 0;
    uintptr_t a = (uintptr_t)p, start = (uintptr_t)mem.pool;
    return a >= start && a - start <= mem.poolSize && mem.poolSize - (a - start) >= bytes;
}

/*
================
Control block index
================
*/
static inline uint32_t mem_IndexSlot(const void* p) {
    uint64_t x = ((uint64_t)(uintptr_t)p >> 5) * 0x9E3779B97F4A7C15ull;
    return (uint32_t)(x >> (64 - MEM_INDEX_BITS));
}

static int mem_IndexFind(const void* p, uint32_t* slotOut) {
    uint32_t slot = mem_IndexSlot(p);
    while (int32_t e = mem_index[slot]) {
        if (mem_blocks[e - 1].alignedAddress == p) {
            if (slotOut) *slotOut = slot;
            return e - 1;
        }
        slot = (slot + 1) & (MEM_INDEX_SIZE - 1);
    }
    return -1;
}

static void mem_IndexInsert(int index) {
    uint32_t slot = mem_IndexSlot(mem_blocks[index].alignedAddress);
    while (mem_index[slot]) slot = (slot + 1) & (MEM_INDEX_SIZE - 1);
    mem_index[slot] = index + 1;
}

// Removes with backward shifting, so no tombstones pile up.
static void mem_IndexRemove(uint32_t hole) {
    constexpr uint32_t mask = MEM_INDEX_SIZE - 1;
    uint32_t j = hole;
    for (;;) {
        j = (j + 1) & mask;
        if (!mem_index[j]) break;
        uint32_t home = mem_IndexSlot(mem_blocks[mem_index[j] - 1].alignedAddress);
        // Move the entry back when its home does not lie cyclically in (hole, j].
        bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!stays) {
            mem_index[hole] = mem_index[j];
            hole = j;
        }
    }
    mem_index[hole] = 0;
}

/*
================
Free list
================
*/
// Before the first block that is not larger, so among equal sizes the newest comes first.
static void mem_InsertFreeBlock(uint8_t* at, uint32_t size) {
    FreeBlock* block = (FreeBlock*)at;
    FreeBlock* prev = nullptr;
    FreeBlock* cur = mem.freeList;
    while (cur && fb_Size(cur) > size) {
        prev = cur;
        cur = fb_Next(cur);
    }
    fb_Write(block, size, cur);
    if (prev)
        fb_SetNext(prev, block);
    else
        mem.freeList = block;
}

static void mem_Unlink(FreeBlock* prev, FreeBlock* block) {
    FreeBlock* next = fb_Next(block);
    if (prev)
        fb_SetNext(prev, next);
    else
        mem.freeList = next;
    fb_Wipe(block);
}

int mem_RemoveBlockFromList(void* block) {
    if (!block) {
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING,
                   "Asking to remove NULL from the free list.  How did this happen?", "mem_RemoveBlockFromList",
                   ERRC_OKCANCEL, 0);
        return 0;
    }
    FreeBlock* prev = nullptr;
    for (FreeBlock* cur = mem.freeList; cur; prev = cur, cur = fb_Next(cur)) {
        if (cur == block) {
            mem_Unlink(prev, cur);
            return 1;
        }
    }
    return 0;
}

// Best fit from the pool; null when the pool cannot serve the request.
static uint8_t* mem_FindBestFitFreeBlock(uint32_t blockSize, uint32_t* sizeOut) {
    if (!mem.freeList || fb_Size(mem.freeList) < blockSize) {
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING,
                   "Unable to allocate memory from allocated block; will use malloc instead",
                   "mem_FindBestFitFreeBlock", ERRC_OKCANCEL | ERRC_ONE_SHOT, 1);
        return nullptr;
    }
    FreeBlock* prev = nullptr;
    FreeBlock* cur = mem.freeList;
    for (;;) {
        FreeBlock* next = fb_Next(cur);
        if (!next || fb_Size(next) < blockSize) break;
        prev = cur;
        cur = next;
    }
    uint32_t size = fb_Size(cur);
    if (size < blockSize) {
        mem_Report("mem", __LINE__, ERROR_LEVEL_ERROR, "Block size is too small - This shouldn't happen",
                   mem_Caption(), ERRC_OKCANCEL, 0);
        return nullptr;
    }
    mem_Unlink(prev, cur);
    uint8_t* at = (uint8_t*)cur;
    if (size - blockSize > 8) {
        mem_InsertFreeBlock(at + blockSize, size - blockSize);
        *sizeOut = blockSize;
    } else {
        *sizeOut = size;
    }
    return at;
}

// Returns a pool block, merged with the free pieces on either side.
static void mem_ReleaseToPool(uint8_t* at, uint32_t size) {
    FreeBlock* before = nullptr;
    FreeBlock* after = nullptr;
    for (FreeBlock* cur = mem.freeList; cur && (!before || !after); cur = fb_Next(cur)) {
        uint8_t* start = (uint8_t*)cur;
        if (start + fb_Size(cur) == at)
            before = cur;
        else if (start == at + size)
            after = cur;
    }
    if (after) {
        size += fb_Size(after);
        mem_RemoveBlockFromList(after);
    }
    if (before) {
        uint32_t beforeSize = fb_Size(before);
        mem_RemoveBlockFromList(before);
        at -= beforeSize;
        size += beforeSize;
    }
    mem_InsertFreeBlock(at, size);
}

/*
================
Files
================
*/
static void mem_WriteTable(FILE* f) {
    fprintf(f, "alloc num\taddress\taligned address\tsize\ttag\tfile\tline num\tmalloc flag\ttemp mem flag\tcorrupted flag\n");
    for (int i = 0; i <= mem.highestIndex && i < MEM_CONTROL_BLOCKS; i++) {
        const MCB* b = &mem_blocks[i];
        if (!b->size) continue;
        fprintf(f, "%i\t0x%08llX\t0x%08llX\t%i\t%s\t%s\t%i\t%i\t%i\t%i\n", b->mallocnum,
                (unsigned long long)(uintptr_t)b->address, (unsigned long long)(uintptr_t)b->alignedAddress,
                (int)b->size, b->tag, b->file, b->linenum, (b->flags & MCBF_SYSTEM) ? 1 : 0,
                (b->flags & MCBF_TEMPORARY) ? 1 : 0, (b->flags & MCBF_CORRUPTED) ? 1 : 0);
    }
}

int mem_DumpBlocks(const char* path) {
    if (!path || !*path) return 0;
    FILE* f = fopen(path, "wt");
    if (!f) return 0;
    mem_WriteTable(f);
    fclose(f);
    return 1;
}

// Writes the table to the first free "<base>NNN.tab"; returns the name or "" when none was written.
static const char* mem_WriteTableToUniqueFile(char* name, int size) {
    str_SafeCopy(name, path_GetUniqueFileName("", "memerror", ".tab"), size);
    if (!name[0] || !mem_DumpBlocks(name)) name[0] = 0;
    return name;
}

// Rows of 16 bytes with their address and characters.
static void mem_DumpBytes(FILE* f, const uint8_t* p, uint32_t count) {
    for (uint32_t row = 0; row < count; row += 16) {
        char chars[17];
        uint32_t n = count - row < 16 ? count - row : 16;
        fprintf(f, "%08llX: ", (unsigned long long)(uintptr_t)(p + row));
        for (uint32_t i = 0; i < n; i++) {
            uint8_t c = mem_PeekByte(p + row + i);
            fprintf(f, "%02X ", c);
            chars[i] = (c < 32 || c >= 128) ? '.' : (char)c;
        }
        chars[n] = 0;
        for (uint32_t i = n; i < 16; i++) fprintf(f, "%3s", "");
        fprintf(f, "\t%s\n", chars);
    }
}

void mem_PrintMCB(FILE* file, const void* pointer) {
    if (!file) return;
    int index = mem_IndexFind(pointer, nullptr);
    if (index < 0) return;
    const MCB* b = &mem_blocks[index];
    fprintf(file, "\nMCB->address = %08llX\n", (unsigned long long)(uintptr_t)b->address);
    fprintf(file, "MCB->alignedAddress = %08llX\n", (unsigned long long)(uintptr_t)b->alignedAddress);
    fprintf(file, "MCB->size = %i\n", (int)b->size);
    fprintf(file, "MCB->requestedsize = %i\n", b->requestedsize);
    fprintf(file, "MCB->flags = %08X\n", b->flags);
    fprintf(file, "MCB->mallocnum = %i\n", b->mallocnum);
    fprintf(file, "MCB->linenum = %i\n", b->linenum);
    fprintf(file, "MCB->file = %s\n", b->file);
    fprintf(file, "MCB->tag = %s\n\n", b->tag);
    mem_DumpBytes(file, b->address, b->size);
}

static void mem_LogLine(const char* sourceFile, int line, int isAlloc, const MCB* b) {
    if (!(mem.flags & MEMF_LOG)) return;
    const char* path = mem.logPath[0] ? mem.logPath : "memlog.txt";
    if (!(mem.flags & MEMF_LOG_HEADER_WRITTEN)) {
        FILE* f = fopen(path, "wt");
        if (!f) return;
        time_t now = time(nullptr);
        struct tm local;
        char when[64];
        localtime_r(&now, &local);
        asctime_r(&local, when);
        fprintf(f, "Memory Log initalized on %s\n", when);
        fclose(f);
        mem.flags |= MEMF_LOG_HEADER_WRITTEN;
    }
    FILE* f = fopen(path, "at");
    if (!f) return;
    int number = 0;
    if (mem.flags & MEMF_STATS) number = isAlloc ? mem.stats.allocations : mem.stats.frees;
    const char* kind = (b->flags & MCBF_SYSTEM) ? (isAlloc ? "Malloc" : "Free") : (isAlloc ? "Pool Malloc" : "Pool Free");
    fprintf(f, "%s,%d: %i:%s %i(%i) bytes at %08llX(%08llX), tag=%s", path_GetFileName(sourceFile), line, number,
            kind, b->requestedsize, (int)b->size, (unsigned long long)(uintptr_t)b->alignedAddress,
            (unsigned long long)(uintptr_t)b->address, b->tag);
    if ((mem.flags & MEMF_CORRUPTED) && !mem.corruptionLogged) {
        mem.corruptionLogged = 1;
        fprintf(f, "\t -- MEMORY CORRUPTED! --\n");
    } else {
        fprintf(f, "\n");
    }
    fclose(f);
}

/*
================
Guards
================
*/
static int mem_GuardIntact(const MCB* b) {
    uint8_t* guard = b->alignedAddress + b->requestedsize;
    ASAN_UNPOISON_MEMORY_REGION(guard, MEM_GUARD_SIZE);
    int intact = memcmp(guard, MEM_GUARD, MEM_GUARD_SIZE) == 0;
    ASAN_POISON_MEMORY_REGION(guard, MEM_GUARD_SIZE);
    return intact;
}

int mem_CheckGuards(int writeTable) {
    if (mem.corruptionReported) return 1;
    int damaged = 0;
    FILE* report = nullptr;
    for (int i = 0; i <= mem.highestIndex && i < MEM_CONTROL_BLOCKS; i++) {
        MCB* b = &mem_blocks[i];
        if (!b->size || mem_GuardIntact(b)) continue;
        b->flags |= MCBF_CORRUPTED;
        if (!damaged++) {
            char name[260];
            str_SafeCopy(name, path_GetUniqueFileName("", "corruptmem", ".txt"), sizeof name);
            if (name[0]) report = fopen(name, "wt");
        }
        if (report) {
            mem_PrintMCB(report, b->alignedAddress);
            fprintf(report, "\n");
        }
    }
    if (report) fclose(report);
    if (!damaged) return 1;
    if (writeTable) {
        char name[260];
        mem_WriteTableToUniqueFile(name, sizeof name);
        mem.corruptionReported = 1;
    }
    mem.flags |= MEMF_CORRUPTED;
    return 0;
}

/*
================
mem_Init
================
*/
int mem_Init(uint32_t poolSize, uint32_t largeRequestSize, uint32_t flags, const char* logPath) {
    // A second start, or blocks taken before the first, are closed out properly first.
    if (mem.initialised || mem_CountBlocks()) mem_Shutdown();
    MemReportHook hook = mem.hook;
    mem = {};
    mem.hook = hook;
    memset(mem_blocks, 0, sizeof mem_blocks);
    memset(mem_index, 0, sizeof mem_index);
    mem.initialised = 1;
    mem.flags = flags & ~(MEMF_CORRUPTED | MEMF_LOG_HEADER_WRITTEN);
    mem.largeRequestSize = largeRequestSize;
    str_SafeCopy(mem.logPath, logPath && *logPath ? logPath : "memlog.txt", sizeof mem.logPath);
    mem.stats.overheadBytes = (int64_t)(sizeof mem + sizeof mem_blocks + sizeof mem_index);
    if (!poolSize) return 1;

    uint64_t rounded = ((uint64_t)poolSize + MEM_ALIGNMENT - 1) & ~(uint64_t)(MEM_ALIGNMENT - 1);
    // Asking for the alignment keeps the whole size usable; the rounding below then changes nothing.
    mem.rawPool = (uint8_t*)aligned_alloc(MEM_ALIGNMENT, (size_t)rounded);
    mem.rawPoolSize = (size_t)rounded;
    if (!mem.rawPool) {
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, "Unable to allocate memory for global memory pool", "mem_Init",
                   ERRC_OKCANCEL, 0);
        return 1;
    }
    uintptr_t raw = (uintptr_t)mem.rawPool;
    uintptr_t start = (raw + MEM_ALIGNMENT - 1) & ~(uintptr_t)(MEM_ALIGNMENT - 1);
    uint64_t usable = (raw + rounded - start) & ~(uint64_t)(MEM_ALIGNMENT - 1);
    if (usable > 0xFFFFFFE0u) usable = 0xFFFFFFE0u;
    if (!usable) {
        free(mem.rawPool);
        mem.rawPool = nullptr;
        mem_Report("mem", __LINE__, ERROR_LEVEL_ERROR, "Unable to allocate memory for global memory pool", "mem_Init",
                   ERRC_OKCANCEL, 0);
        return 0;
    }
    mem.pool = (uint8_t*)start;
    mem.poolSize = (uint32_t)usable;
    if (mem.flags & MEMF_DEADBEEF) mem_FillPattern(mem.pool, mem.poolSize);
    ASAN_POISON_MEMORY_REGION(mem.rawPool, (size_t)rounded);
    mem_InsertFreeBlock(mem.pool, mem.poolSize);
    return 1;
}

/*
================
mem_Alloc
================
*/
uint32_t mem_BlockSize(uint32_t requestedSize) {
    uint32_t need = requestedSize + MEM_ALIGNMENT;
    uint32_t pad = (MEM_ALIGNMENT - need % MEM_ALIGNMENT) % MEM_ALIGNMENT;
    return need + pad + (pad < MEM_GUARD_SIZE ? MEM_ALIGNMENT : 0);
}

void* mem_Alloc(const char* file, int line, uint32_t size, uint32_t flags, const char* tag) {
    if ((mem.flags & MEMF_CHECK_GUARDS) && !mem_CheckGuards(1))
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, 253, "Memory has been corrupted");

    int index = -1;
    for (int i = mem.searchStart; i < MEM_CONTROL_BLOCKS; i++) {
        if (!mem_blocks[i].size) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        mem.searchStart = MEM_CONTROL_BLOCKS;
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, 249, "Out of memory pointers");
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, 252, "Failed to find an open memory control block");
        return nullptr;
    }
    if (size > MEM_MAX_REQUEST) {
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, 251, "Memory alloc failed");
        return nullptr;
    }

    uint32_t blockSize = mem_BlockSize(size);
    uint32_t blockFlags = 0;
    uint8_t* address = nullptr;
    if (mem.pool && !(flags & MEMA_SYSTEM) && !(mem.largeRequestSize && mem.largeRequestSize < blockSize))
        address = mem_FindBestFitFreeBlock(blockSize, &blockSize);
    if (!address) {
        address = (uint8_t*)malloc(blockSize);
        blockFlags |= MCBF_SYSTEM;
    }
    if (!address) {
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, 251, "Memory alloc failed");
        return nullptr;
    }
    ASAN_UNPOISON_MEMORY_REGION(address, blockSize);
    if ((flags & MEMA_ZERO) || (mem.flags & MEMF_ZERO_ALL)) memset(address, 0, blockSize);

    MCB* b = &mem_blocks[index];
    b->address = address;
    b->alignedAddress = (uint8_t*)(((uintptr_t)address + MEM_ALIGNMENT - 1) & ~(uintptr_t)(MEM_ALIGNMENT - 1));
    b->size = blockSize;
    b->flags = blockFlags | ((flags & MEMA_TEMPORARY) ? (uint32_t)MCBF_TEMPORARY : 0u);
    b->requestedsize = (int32_t)size;
    b->mallocnum = mem.mallocCounter++;
    b->linenum = line;
    str_SafeCopy(b->tag, tag ? tag : "", sizeof b->tag);
    str_SafeCopy(b->file, path_GetFileName(file), sizeof b->file);
    mem_IndexInsert(index);
    mem.searchStart = index + 1;
    if (index > mem.highestIndex) mem.highestIndex = index;

    if (mem.flags & MEMF_STATS) {
        mem.stats.allocations++;
        mem.stats.currentBytes += blockSize;
        mem.stats.currentBlocks++;
        mem.stats.peakBytes = std::max(mem.stats.peakBytes, mem.stats.currentBytes);
        mem.stats.peakBlocks = std::max(mem.stats.peakBlocks, mem.stats.currentBlocks);
    }
    mem_LogLine(file, line, 1, b);

    memcpy(b->alignedAddress + size, MEM_GUARD, MEM_GUARD_SIZE);
    mem_PoisonBlock(b);
    return b->alignedAddress;
}

/*
================
mem_Free
================
*/
void mem_Free(const char* file, int line, void* pointer) {
    uint32_t slot = 0;
    int index = pointer ? mem_IndexFind(pointer, &slot) : -1;
    if (index < 0) {
        // Only pool memory may be read here: a system block already returned is gone.
        char message[256];
        if ((mem.flags & MEMF_DEADBEEF) && mem_InPool(pointer, 4) && mem_PeekWord((const uint8_t*)pointer) == MEM_DEADBEEF)
            mem_FormatAddress(message, sizeof message, text_GetTextOr(257, "Memory block %08X has already been freed"),
                              pointer);
        else
            mem_FormatAddress(message, sizeof message, text_GetTextOr(258, "Could not find MCB for memblock %08X"),
                              pointer);
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, message, mem_Caption(), ERRC_OKCANCEL, 0);
        return;
    }

    MCB* b = &mem_blocks[index];
    ASAN_UNPOISON_MEMORY_REGION(b->address, b->size);
    if (mem.flags & MEMF_DEADBEEF) mem_FillPattern(b->address, b->size);
    if ((b->flags & MCBF_SYSTEM) || !mem.pool) {
        free(b->address);
    } else {
        ASAN_POISON_MEMORY_REGION(b->address, b->size);
        mem_ReleaseToPool(b->address, b->size);
    }

    if (mem.flags & MEMF_STATS) {
        mem.stats.frees++;
        mem.stats.currentBytes -= b->size;
        mem.stats.currentBlocks--;
    }
    mem_LogLine(file, line, 0, b);

    mem_IndexRemove(slot);
    *b = {};
    if (index < mem.searchStart) mem.searchStart = index;
    if (index == mem.highestIndex) {
        while (mem.highestIndex > 0 && !mem_blocks[mem.highestIndex].size) mem.highestIndex--;
    }
}

/*
================
mem_Shutdown
================
*/
int mem_CountBlocks(void) {
    int count = 0;
    for (int i = 0; i <= mem.highestIndex && i < MEM_CONTROL_BLOCKS; i++)
        if (mem_blocks[i].size) count++;
    return count;
}

void mem_Shutdown(void) {
    int count = mem_CountBlocks();
    if (count) {
        char name[260];
        char countText[16];
        char message[512];
        mem_WriteTableToUniqueFile(name, sizeof name);
        str_SafeSprintf(countText, sizeof countText, "%i", count);
        str_FormatPositional(message, sizeof message,
                             text_GetTextOr(256, "%1 memory blocks still allocated\nDumping memory to %2"), 2, countText,
                             name);
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, message, mem_Caption(), ERRC_OKCANCEL, 0);
        // Blocks from the system heap go back with the pool: nothing can free them any more.
        for (int i = 0; i <= mem.highestIndex && i < MEM_CONTROL_BLOCKS; i++) {
            if (mem_blocks[i].size && (mem_blocks[i].flags & MCBF_SYSTEM)) {
                ASAN_UNPOISON_MEMORY_REGION(mem_blocks[i].address, mem_blocks[i].size);
                free(mem_blocks[i].address);
            }
        }
    }
    if (mem.rawPool) {
        ASAN_UNPOISON_MEMORY_REGION(mem.rawPool, mem.rawPoolSize);
        free(mem.rawPool);
    }
    MemReportHook hook = mem.hook;
    mem = {};
    mem.hook = hook;
    memset(mem_blocks, 0, sizeof mem_blocks);
    memset(mem_index, 0, sizeof mem_index);
}

/*
================
Diagnostics
================
*/
int mem_GetStats(MemStats* out) {
    if (!out) return 0;
    if (!(mem.flags & MEMF_STATS)) {
        memset(out, 0, sizeof *out);
        return 0;
    }
    *out = mem.stats;
    return 1;
}

void mem_SetLogging(int on) {
    if (on)
        mem.flags |= MEMF_LOG;
    else
        mem.flags &= ~(uint32_t)MEMF_LOG;
}

uint32_t mem_GetFlags(void) { return mem.flags; }

const MCB* mem_GetControlBlock(int index) {
    if (index < 0 || index >= MEM_CONTROL_BLOCKS || !mem_blocks[index].size) return nullptr;
    return &mem_blocks[index];
}

const MCB* mem_FindControlBlock(const void* pointer) {
    int index = pointer ? mem_IndexFind(pointer, nullptr) : -1;
    return index < 0 ? nullptr : &mem_blocks[index];
}

int mem_GetFreeBlocks(const void** blocks, uint32_t* sizes, int max) {
    int count = 0;
    for (FreeBlock* cur = mem.freeList; cur; cur = fb_Next(cur), count++) {
        if (count < max) {
            if (blocks) blocks[count] = cur;
            if (sizes) sizes[count] = fb_Size(cur);
        }
    }
    return count;
}

void mem_PrintFreeList(FILE* file) {
    if (!file) return;
    static FreeBlock* sorted[MEM_FREELIST_SORT_MAX];
    int sortedCount = 0;
    for (FreeBlock* cur = mem.freeList; cur && sortedCount < MEM_FREELIST_SORT_MAX; cur = fb_Next(cur))
        sorted[sortedCount++] = cur;
    std::sort(sorted, sorted + sortedCount);
    int ordinal = 0;
    for (FreeBlock* cur = mem.freeList; cur; cur = fb_Next(cur), ordinal++) {
        uintptr_t other = 0, otherEnd = 0;
        uint32_t otherSize = 0;
        if (ordinal < sortedCount) {
            other = (uintptr_t)sorted[ordinal];
            otherSize = fb_Size(sorted[ordinal]);
            otherEnd = other + otherSize;
        }
        fprintf(file, "\t%i: %08llX, size=%i\t\t\t\t%08llX->%08llX:%08X\n", ordinal + 1,
                (unsigned long long)(uintptr_t)cur, (int)fb_Size(cur), (unsigned long long)other,
                (unsigned long long)otherEnd, otherSize);
    }
}

int mem_ValidateFreeList(void) {
    uint64_t sum = 0;
    uint32_t previous = 0xFFFFFFFFu;
    for (FreeBlock* cur = mem.freeList; cur; cur = fb_Next(cur)) {
        uint32_t size = fb_Size(cur);
        sum += size;
        // Also ends a list that loops back on itself.
        if (sum > mem.poolSize || !size) {
            mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, "Free blocks are larger than memory",
                       "mem_ValidateFreeList", ERRC_OKCANCEL, 0);
            return 0;
        }
        if (size > previous) {
            mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, "Size errors in free list", "mem_ValidateFreeList",
                       ERRC_OKCANCEL, 0);
            return 0;
        }
        previous = size;
    }
    return 1;
}
