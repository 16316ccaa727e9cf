// The tracked heap.
//
// Every live block is described by a memory control block (MCB) in a fixed
// table of 20,000, so tracking itself never allocates. Blocks are carved out
// of one pool taken from the system at start-up; large requests, and every
// request when there is no pool, go to the system heap.
//
// The pool's free pieces form one list sorted by size, largest first, the
// newest first among equal sizes, and best fit takes the last piece of the
// smallest size that fits. The list is a sequence of runs, one per size, and
// the heap keeps each run as a list of its own: a size index (a table by
// 32-byte class with a bitmap below 1 MiB, a sorted array above) holds the
// first (newest) and last (oldest) piece of every run, and pieces link both
// ways within their run. Best fit, insertion and
// unlinking then touch only the piece itself and its run neighbours, and a
// walk from run to run in size order gives the whole list. Two bitmaps
// over the pool mark where free pieces start and end, and each piece keeps
// its size in its last word, so a freed block finds its free neighbours
// without a walk either; free pieces never touch, so there is at most one on
// each side.
//
// A block is the caller's bytes, an 8-byte "MEMBLOCK" guard directly behind
// them, and padding up to a multiple of 32. Pool blocks start on 32-byte
// boundaries; system blocks are over-allocated so the caller still gets a
// 32-byte aligned address.
//
// Control blocks: allocation takes the lowest unused one (an in-use bitmap)
// and free finds the block by its aligned address through a small
// open-addressing index over the table. Both give exactly the block a plain
// scan would.
//
// Sanitizer builds poison the free pool space, the guard and the padding of
// every block, so AddressSanitizer catches a write past a block even though
// the memory came from our own pool. The heap unpoisons around its own
// reads and writes of those bytes.
//
// The heap starts before the text table and the file table, which allocate
// from it, so it never calls them: the wording of its reports and the names
// of its dump files come through two hooks that those modules set when they
// start, and until then the heap words its reports in plain English and
// finds free names on disk itself.
//
// Threads: main thread only (checked in mem_Alloc and mem_Free).
#include "shared/core/mem.h"
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include "shared/core/error.h"
#include "shared/core/hexdump.h"
#include "shared/core/imports.h"
#include "shared/core/mainthread.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/textids.h"

#if defined(ORU_SANITIZE) && defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM_SANITIZED 1
#endif
#endif
#if defined(ORU_SANITIZE) || defined(__SANITIZE_ADDRESS__)
#define MEM_SANITIZED 1
#endif
// Names are scanned 16 bytes at a time. The scan reads whole aligned 16-byte
// chunks, which never cross a page, but may read past a string's end within
// its chunk: sanitizer builds, which would see that, use the plain loops.
#if defined(__SSE2__) && !defined(MEM_SANITIZED)
#include <emmintrin.h>
#define MEM_FAST_NAMES 1
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#if defined(__clang__) || defined(__GNUC__)
#define MEM_NO_ASAN __attribute__((no_sanitize_address))
#define MEM_INLINE inline __attribute__((always_inline))
#else
#define MEM_NO_ASAN
#define MEM_INLINE inline
#endif

static const char MEM_GUARD[8] = {'M', 'E', 'M', 'B', 'L', 'O', 'C', 'K'};
constexpr uint32_t MEM_GUARD_SIZE = 8;
constexpr int MEM_INDEX_BITS = 15;
constexpr int MEM_INDEX_SIZE = 1 << MEM_INDEX_BITS;
constexpr int MEM_FREELIST_SORT_MAX = 1024;
// Requests above this would overflow the 32-bit block size.
constexpr uint32_t MEM_MAX_REQUEST = 0x7FFFFF00u;
static_assert(MEM_INDEX_SIZE > MEM_CONTROL_BLOCKS * 3 / 2, "index must stay sparse");

// A free piece of the pool starts with its size and the next (older) piece
// of its run, null for the run's last; the previous (newer) piece, null for
// the run's first, and a copy of the size in its last word let a piece be
// unlinked and found from its right-hand neighbour without a walk.
struct FreeBlock {
    uint32_t size;
    uint32_t unused;
    FreeBlock* next;
    FreeBlock* prev;
};
constexpr uint32_t MEM_FOOTER_SIZE = 4;
static_assert(sizeof(FreeBlock) + MEM_FOOTER_SIZE <= MEM_ALIGNMENT, "a free block header must fit the smallest piece");

// Sizes below 1 MiB are indexed by 32-byte class in a table with a two-level
// bitmap; larger ones (at most one per MiB of pool) in a short sorted array.
constexpr uint32_t MEM_SMALL_CLASSES = 32768;
constexpr uint32_t MEM_LARGE_RUNS = 4096;
// A run's first (newest) and last (oldest) piece.
struct RunEnds {
    FreeBlock* newest;
    FreeBlock* oldest;
};
struct LargeRun {
    uint32_t size;
    RunEnds ends;
};

static struct {
    int initialised;
    uint32_t poolSize;          // aligned pool size, 0 = no pool
    uint32_t largeRequestSize;  // 0 = no limit
    uint32_t poolLimit;         // the largest block the pool serves: 0 without a pool
    uint8_t* rawPool;           // as returned by the system
    size_t rawPoolSize;
    uint8_t* pool;  // rawPool rounded up to 32
    // One bit per 32-byte granule of the pool, the words of the two maps
    // interleaved so a block's neighbours are usually looked up in one line.
    uint64_t* startBits;  // a free piece starts here (the even words)
    uint64_t* endBits;    // a free piece ends with it (the odd words: startBits + 1)
    int largeRunCount;
    int highestIndex;  // highest control block in use (0 when none)
    int searchStart;   // every control block below this one is in use
    uint32_t flags;
    char logPath[260];
    int corruptionReported;
    int corruptionLogged;
    int32_t mallocCounter;
    MemStats stats;
    char plainFileName[260];                       // mem_PlainFileName's answer
    FreeBlock* sortedFree[MEM_FREELIST_SORT_MAX];  // mem_PrintFreeList's scratch
} mem;

// The free list is one run of pieces per size; these find both ends of the
// run of each size present.
static RunEnds mem_runs[MEM_SMALL_CLASSES];
static uint64_t mem_classBits[MEM_SMALL_CLASSES / 64];
static uint64_t mem_classSummary[MEM_SMALL_CLASSES / 4096];
static LargeRun mem_largeRuns[MEM_LARGE_RUNS];

static MCB mem_blocks[MEM_CONTROL_BLOCKS];
// What finding and releasing a block read of its control block, kept apart
// from the names and numbers so the live blocks' copies share a few cache
// lines, and a release never touches the full record. Its size tells which
// control blocks are in use; the full record of an unused one is stale
// until it is taken again. The flags are the block's as allocated (a guard
// found damaged is noted in the full record only).
struct McbHot {
    uint8_t* alignedAddress;
    uint32_t size;  // 0 = unused
    uint32_t flags;
};
static McbHot mem_hot[MEM_CONTROL_BLOCKS];
// Control block index + 1, 0 = empty; 16 bits keep the table in fewer cache lines.
static uint16_t mem_index[MEM_INDEX_SIZE];
static_assert(MEM_CONTROL_BLOCKS < 0xFFFF, "a control block index + 1 fits the index's entries");
constexpr int MEM_USED_WORDS = (MEM_CONTROL_BLOCKS + 63) / 64;
static_assert(MEM_CONTROL_BLOCKS % 64 != 0, "the last in-use word is masked");
// One bit per control block in use. The last word's bits past the table
// are always set, so a word with no clear bit is full whichever it is.
struct UsedBits {
    uint64_t words[MEM_USED_WORDS];
};
constexpr UsedBits mem_NoneUsed(void) {
    UsedBits u{};
    u.words[MEM_USED_WORDS - 1] = ~0ull << (MEM_CONTROL_BLOCKS & 63);
    return u;
}
static UsedBits mem_usedBits = mem_NoneUsed();
static uint64_t* const mem_used = mem_usedBits.words;
static uint64_t mem_usedFull[(MEM_USED_WORDS + 63) / 64];  // one bit per word of mem_used that is full
// Whether the tables above may hold anything but zeros. They start zeroed
// with the program, so the first start need not clear them: clearing them
// would only make the system hand over their ~2 MB of pages at start-up.
static bool mem_tablesWritten;

/*
================
Reports
================
*/

int mem_Report(const char* file, int line, int level, const char* message, const char* caption, uint32_t flags,
               uintptr_t key) {
    coreimports_Get()->memReport(level, message, caption);
    return error_Report(file, line, level, message, caption, flags, key);
}

static const char* mem_Text(int textId, const char* fallback) { return coreimports_Get()->memText(textId, fallback); }

static const char* mem_Caption(void) { return mem_Text(TEXT_MEM_CAPTION_ID, "Memory Manager"); }

static void mem_ReportText(int line, int level, int textId, const char* fallback) {
    mem_Report("mem", line, level, mem_Text(textId, fallback), mem_Caption(), ERRC_OKCANCEL, 0);
}

// The first "<base>000<extension>" .. "<base>999<extension>" that names
// nothing on disk; "" when all are taken.
static const char* mem_PlainFileName(const char* base, const char* extension) {
    char* name = mem.plainFileName;
    for (int i = 0; i < 1000; i++) {
        str_SafeSprintf(name, sizeof mem.plainFileName, "%s%03i%s", base, i, extension);
        struct stat st;
        if (stat(name, &st) != 0) return name;
    }
    name[0] = 0;
    return name;
}

static const char* mem_UniqueFileName(const char* base, const char* extension) {
    const char* name = coreimports_Get()->memFileName("", base, extension);
    return name ? name : mem_PlainFileName(base, extension);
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

static inline FreeBlock* fb_Prev(FreeBlock* b) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    FreeBlock* prev = b->prev;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
    return prev;
}

static inline void fb_Write(FreeBlock* b, uint32_t size, FreeBlock* next, FreeBlock* prev) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    b->size = size;
    b->unused = 0;
    b->next = next;
    b->prev = prev;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
    uint8_t* footer = (uint8_t*)b + size - MEM_FOOTER_SIZE;
    ASAN_UNPOISON_MEMORY_REGION(footer, MEM_FOOTER_SIZE);
    memcpy(footer, &size, MEM_FOOTER_SIZE);
    ASAN_POISON_MEMORY_REGION(footer, MEM_FOOTER_SIZE);
}

static inline void fb_SetNext(FreeBlock* b, FreeBlock* next) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    b->next = next;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
}

static inline void fb_SetPrev(FreeBlock* b, FreeBlock* prev) {
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    b->prev = prev;
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
}

static void mem_FillPattern(uint8_t* p, uint32_t bytes) {
    uint32_t words = bytes / 4;
    for (uint32_t i = 0; i < words; i++) memcpy(p + i * 4, &MEM_DEADBEEF, 4);
}

static inline void fb_Wipe(FreeBlock* b) {
    static_assert(sizeof *b % 8 == 0, "the header is patterned eight bytes at a time");
    constexpr uint64_t pattern = (uint64_t)MEM_DEADBEEF << 32 | MEM_DEADBEEF;
    ASAN_UNPOISON_MEMORY_REGION(b, sizeof *b);
    for (size_t i = 0; i < sizeof *b; i += 8) memcpy((uint8_t*)b + i, &pattern, 8);
    ASAN_POISON_MEMORY_REGION(b, sizeof *b);
}

// Reads a byte whatever its poisoning (dumps and the double-free check).
MEM_NO_ASAN static uint8_t mem_PeekByte(const uint8_t* p) { return *(const volatile uint8_t*)p; }

// A little-endian word; plain builds on a little-endian machine read it at once.
static uint32_t mem_PeekWord(const uint8_t* p) {
#if !defined(MEM_SANITIZED) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t word;
    memcpy(&word, p, sizeof word);
    return word;
#else
    return (uint32_t)mem_PeekByte(p) | ((uint32_t)mem_PeekByte(p + 1) << 8) | ((uint32_t)mem_PeekByte(p + 2) << 16) |
           ((uint32_t)mem_PeekByte(p + 3) << 24);
#endif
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
    while (int e = mem_index[slot]) {
        if (mem_hot[e - 1].alignedAddress == p) {
            if (slotOut) *slotOut = slot;
            return e - 1;
        }
        slot = (slot + 1) & (MEM_INDEX_SIZE - 1);
    }
    return -1;
}

static void mem_IndexInsert(int index, const void* alignedAddress) {
    uint32_t slot = mem_IndexSlot(alignedAddress);
    while (mem_index[slot]) slot = (slot + 1) & (MEM_INDEX_SIZE - 1);
    mem_index[slot] = (uint16_t)(index + 1);
}

// Removes with backward shifting, so no tombstones pile up.
static void mem_IndexRemove(uint32_t hole) {
    constexpr uint32_t mask = MEM_INDEX_SIZE - 1;
    uint32_t j = hole;
    for (;;) {
        j = (j + 1) & mask;
        if (!mem_index[j]) break;
        uint32_t home = mem_IndexSlot(mem_hot[mem_index[j] - 1].alignedAddress);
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
/*
----------------
Size runs
----------------
*/
static inline void mem_AddClass(uint32_t c) {
    mem_classBits[c >> 6] |= 1ull << (c & 63);
    mem_classSummary[c >> 12] |= 1ull << ((c >> 6) & 63);
}

static inline void mem_RemoveClass(uint32_t c) {
    if (!(mem_classBits[c >> 6] &= ~(1ull << (c & 63)))) mem_classSummary[c >> 12] &= ~(1ull << ((c >> 6) & 63));
}

// Smallest present class >= c, or -1.
static int mem_NextClass(uint32_t c) {
    constexpr uint32_t words = MEM_SMALL_CLASSES / 64, summaries = MEM_SMALL_CLASSES / 4096;
    if (c >= MEM_SMALL_CLASSES) return -1;
    uint32_t w = c >> 6;
    uint64_t bits = mem_classBits[w] & (~0ull << (c & 63));
    if (bits) return (int)((w << 6) + __builtin_ctzll(bits));
    if (++w >= words) return -1;
    uint32_t sw = w >> 6;
    uint64_t sbits = mem_classSummary[sw] & (~0ull << (w & 63));
    while (!sbits) {
        if (++sw >= summaries) return -1;
        sbits = mem_classSummary[sw];
    }
    w = (sw << 6) + __builtin_ctzll(sbits);
    return (int)((w << 6) + __builtin_ctzll(mem_classBits[w]));
}

// Largest present class < c, or -1.
static int mem_PrevClass(uint32_t c) {
    if (!c) return -1;
    c = c > MEM_SMALL_CLASSES ? MEM_SMALL_CLASSES - 1 : c - 1;
    uint32_t w = c >> 6;
    uint64_t bits = mem_classBits[w] & (~0ull >> (63 - (c & 63)));
    if (bits) return (int)((w << 6) + 63 - __builtin_clzll(bits));
    if (!w--) return -1;
    uint32_t sw = w >> 6;
    uint64_t sbits = mem_classSummary[sw] & (~0ull >> (63 - (w & 63)));
    while (!sbits) {
        if (!sw--) return -1;
        sbits = mem_classSummary[sw];
    }
    w = (sw << 6) + 63 - __builtin_clzll(sbits);
    return (int)((w << 6) + 63 - __builtin_clzll(mem_classBits[w]));
}

// First large run whose size is >= size.
static int mem_LargeLowerBound(uint32_t size) {
    int low = 0, high = mem.largeRunCount;
    while (low < high) {
        int mid = (low + high) / 2;
        if (mem_largeRuns[mid].size < size)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The ends of a present run (null when no run has that size).
static inline RunEnds* mem_RunEnds(uint32_t size) {
    uint32_t c = size >> 5;
    if (c < MEM_SMALL_CLASSES) return &mem_runs[c];
    int i = mem_LargeLowerBound(size);
    return i < mem.largeRunCount && mem_largeRuns[i].size == size ? &mem_largeRuns[i].ends : nullptr;
}

// Starts a run of one piece.
static void mem_StartLargeRun(uint32_t size, FreeBlock* block) {
    // Runs of 1 MiB and up number at most one per MiB of a 32-bit pool, so this always has room.
    int i = mem_LargeLowerBound(size);
    if (mem.largeRunCount >= (int)MEM_LARGE_RUNS) return;
    memmove(&mem_largeRuns[i + 1], &mem_largeRuns[i], sizeof(LargeRun) * (size_t)(mem.largeRunCount - i));
    mem_largeRuns[i] = {size, {block, block}};
    mem.largeRunCount++;
}

static inline void mem_StartRun(uint32_t size, FreeBlock* block) {
    uint32_t c = size >> 5;
    if (c < MEM_SMALL_CLASSES) {
        mem_runs[c] = {block, block};
        mem_AddClass(c);
    } else {
        mem_StartLargeRun(size, block);
    }
}

// Takes an emptied run out of the index.
static void mem_EndLargeRun(uint32_t size) {
    int i = mem_LargeLowerBound(size);
    if (i >= mem.largeRunCount || mem_largeRuns[i].size != size) return;
    memmove(&mem_largeRuns[i], &mem_largeRuns[i + 1], sizeof(LargeRun) * (size_t)(mem.largeRunCount - i - 1));
    mem.largeRunCount--;
}

static inline void mem_EndRun(uint32_t size) {
    uint32_t c = size >> 5;
    if (c < MEM_SMALL_CLASSES) {
        mem_runs[c] = {};
        mem_RemoveClass(c);
    } else {
        mem_EndLargeRun(size);
    }
}

// Smallest size present that is >= size, or 0.
static uint32_t mem_RunAtLeast(uint32_t size) {
    uint32_t c = size >> 5;
    if (c < MEM_SMALL_CLASSES) {
        int next = mem_NextClass(c);
        if (next >= 0) return (uint32_t)next << 5;
        return mem.largeRunCount ? mem_largeRuns[0].size : 0;
    }
    int i = mem_LargeLowerBound(size);
    return i < mem.largeRunCount ? mem_largeRuns[i].size : 0;
}

/*
----------------
The list
----------------
*/
static inline uint32_t mem_Granule(const void* p) { return (uint32_t)(((const uint8_t*)p - mem.pool) >> 5); }

static inline bool mem_TestBit(const uint64_t* bits, uint32_t g) { return (bits[(g >> 6) * 2] >> (g & 63)) & 1; }

static inline bool mem_StartsFreeBlock(const void* p) {
    uint32_t g = mem_Granule(p);
    return mem_TestBit(mem.startBits, g);
}

static inline void mem_SetBit(uint64_t* bits, uint32_t g, bool on) {
    if (on)
        bits[(g >> 6) * 2] |= 1ull << (g & 63);
    else
        bits[(g >> 6) * 2] &= ~(1ull << (g & 63));
}

// Marks both ends of a piece, so its neighbours can find it.
static inline void mem_MarkEnds(const void* p, uint32_t size, bool on) {
    uint32_t g = mem_Granule(p);
    mem_SetBit(mem.startBits, g, on);
    mem_SetBit(mem.endBits, g + size / MEM_ALIGNMENT - 1, on);
}

// Goes before the first block that is not larger, so among equal sizes the
// newest comes first: the new first piece of its size's run. Writes the
// piece's header and last word; marking its ends is left to the caller.
static MEM_INLINE void mem_JoinRun(FreeBlock* block, uint32_t size) {
    RunEnds* run = mem_RunEnds(size);
    FreeBlock* head = run ? run->newest : nullptr;
    fb_Write(block, size, head, nullptr);
    if (head) {
        fb_SetPrev(head, block);
        run->newest = block;
    } else {
        mem_StartRun(size, block);
    }
}

// Takes a piece out of its run; its header and end marks are left to the caller.
static MEM_INLINE void mem_LeaveRun(FreeBlock* block, uint32_t size) {
    FreeBlock* next = fb_Next(block);
    FreeBlock* prev = fb_Prev(block);
    if (prev && next) {
        fb_SetNext(prev, next);
        fb_SetPrev(next, prev);
        return;
    }
    if (!prev && !next) {
        mem_EndRun(size);
        return;
    }
    RunEnds* run = mem_RunEnds(size);
    if (prev) {
        fb_SetNext(prev, nullptr);
        if (run) run->oldest = prev;
    } else {
        fb_SetPrev(next, nullptr);
        if (run) run->newest = next;
    }
}

static void mem_InsertFreeBlock(uint8_t* at, uint32_t size) {
    mem_JoinRun((FreeBlock*)at, size);
    mem_MarkEnds(at, size, true);
}

// Unlinks a listed block and overwrites its header with the pattern.
static MEM_INLINE void mem_Unlink(FreeBlock* block) {
    uint32_t size = fb_Size(block);
    mem_LeaveRun(block, size);
    mem_MarkEnds(block, size, false);
    fb_Wipe(block);
}

// Walks the whole list in order: each run from its head, the runs by size,
// largest first. The run's size comes from the index, so a damaged size word
// in a piece cannot send the walk astray.
struct FreeWalk {
    FreeBlock* cur;
    uint32_t runSize;
};

static FreeWalk mem_WalkFirst(void) {
    FreeWalk w = {nullptr, 0};
    if (mem.largeRunCount) {
        w.cur = mem_largeRuns[mem.largeRunCount - 1].ends.newest;
        w.runSize = mem_largeRuns[mem.largeRunCount - 1].size;
        return w;
    }
    int c = mem_PrevClass(MEM_SMALL_CLASSES);
    if (c >= 0) {
        w.cur = mem_runs[c].newest;
        w.runSize = (uint32_t)c << 5;
    }
    return w;
}

static void mem_WalkNext(FreeWalk* w) {
    FreeBlock* next = fb_Next(w->cur);
    if (next) {
        w->cur = next;
        return;
    }
    uint32_t c = w->runSize >> 5;
    if (c >= MEM_SMALL_CLASSES) {
        int i = mem_LargeLowerBound(w->runSize) - 1;
        if (i >= 0) {
            w->cur = mem_largeRuns[i].ends.newest;
            w->runSize = mem_largeRuns[i].size;
            return;
        }
    }
    int smaller = mem_PrevClass(c);
    w->cur = smaller < 0 ? nullptr : mem_runs[smaller].newest;
    w->runSize = smaller < 0 ? 0 : (uint32_t)smaller << 5;
}

static bool mem_IsListed(const void* block) {
    return mem_InPool(block, MEM_ALIGNMENT) && ((uintptr_t)block - (uintptr_t)mem.pool) % MEM_ALIGNMENT == 0 &&
           mem_StartsFreeBlock(block);
}

int mem_RemoveBlockFromList(void* block) {
    if (!block) {
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING,
                   "Asking to remove NULL from the free list.  How did this happen?", "mem_RemoveBlockFromList",
                   ERRC_OKCANCEL, 0);
        return 0;
    }
    if (!mem_IsListed(block)) return 0;
    mem_Unlink((FreeBlock*)block);
    return 1;
}

// Best fit from the pool; null when the pool cannot serve the request. A
// walk of the list from the largest block while the next one still fits
// would end at the last (oldest) block of the smallest size that fits,
// which the size index holds.
static uint8_t* mem_FindBestFitFreeBlock(uint32_t blockSize, uint32_t* sizeOut) {
    uint32_t size = mem_RunAtLeast(blockSize);
    if (!size) {
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING,
                   "Unable to allocate memory from allocated block; will use malloc instead",
                   "mem_FindBestFitFreeBlock", ERRC_OKCANCEL | ERRC_ONE_SHOT, 1);
        return nullptr;
    }
    if (size < blockSize) {
        mem_Report("mem", __LINE__, ERROR_LEVEL_ERROR, "Block size is too small - This shouldn't happen", mem_Caption(),
                   ERRC_OKCANCEL, 0);
        return nullptr;
    }
    // The index knows the run's size exactly, so the piece itself is read
    // only when others of its size stay behind: its newer neighbour becomes
    // the run's oldest.
    RunEnds* run = mem_RunEnds(size);
    FreeBlock* cur = run->oldest;
    uint8_t* at = (uint8_t*)cur;
    if (run->newest == cur) {
        mem_EndRun(size);
    } else {
        FreeBlock* newer = fb_Prev(cur);
        fb_SetNext(newer, nullptr);
        run->oldest = newer;
    }
    fb_Wipe(cur);
    uint64_t* const startBits = mem.startBits;
    uint32_t g = mem_Granule(at);
    mem_SetBit(startBits, g, false);
    if (size - blockSize <= 8) {
        mem_SetBit(mem.endBits, g + size / MEM_ALIGNMENT - 1, false);
        *sizeOut = size;
        return at;
    }
    // The back part stays free in the piece's place: it keeps the piece's
    // end mark, and its start mark moves behind the block.
    mem_SetBit(startBits, g + blockSize / MEM_ALIGNMENT, true);
    mem_JoinRun((FreeBlock*)(at + blockSize), size - blockSize);
    *sizeOut = blockSize;
    return at;
}

// Returns a pool block, merged with the free pieces on either side. Free
// pieces never touch each other, so there is at most one on each side; the
// one in front is found through the size in its last word.
static void mem_ReleaseToPool(uint8_t* at, uint32_t size) {
    // Read before the list's pieces are written, which the compiler must
    // otherwise assume could change them.
    uint8_t* const pool = mem.pool;
    uint64_t* const startBits = mem.startBits;
    uint64_t* const endBits = mem.endBits;
    uint32_t first = (uint32_t)((at - pool) / MEM_ALIGNMENT);
    uint32_t behind = first + size / MEM_ALIGNMENT;
    if (behind < mem.poolSize / MEM_ALIGNMENT && mem_TestBit(startBits, behind)) {
        FreeBlock* back = (FreeBlock*)(at + size);
        uint32_t backSize = fb_Size(back);
        mem_LeaveRun(back, backSize);
        fb_Wipe(back);
        // Its end mark is the merged piece's.
        mem_SetBit(startBits, behind, false);
        size += backSize;
    }
    if (first && mem_TestBit(endBits, first - 1)) {
        uint32_t frontSize = mem_PeekWord(at - MEM_FOOTER_SIZE);
        uint8_t* front = at - frontSize;
        if (frontSize && frontSize % MEM_ALIGNMENT == 0 && frontSize <= (uint32_t)(at - pool) &&
            mem_TestBit(startBits, first - frontSize / MEM_ALIGNMENT) && fb_Size((FreeBlock*)front) == frontSize) {
            // Its start mark is the merged piece's, and its header is written anew below.
            mem_LeaveRun((FreeBlock*)front, frontSize);
            mem_SetBit(endBits, first - 1, false);
            at = front;
            first -= frontSize / MEM_ALIGNMENT;
            size += frontSize;
        }
    }
    mem_JoinRun((FreeBlock*)at, size);
    mem_SetBit(startBits, first, true);
    mem_SetBit(endBits, first + size / MEM_ALIGNMENT - 1, true);
}

/*
================
Files
================
*/
static void mem_WriteTable(FILE* f) {
    fprintf(
        f,
        "alloc num\taddress\taligned address\tsize\ttag\tfile\tline num\tmalloc flag\ttemp mem flag\tcorrupted flag\n");
    for (int i = 0; i <= mem.highestIndex && i < MEM_CONTROL_BLOCKS; i++) {
        if (!mem_hot[i].size) continue;
        const MCB* b = &mem_blocks[i];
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
    str_SafeCopy(name, mem_UniqueFileName("memerror", ".tab"), size);
    if (!name[0] || !mem_DumpBlocks(name)) name[0] = 0;
    return name;
}

// The block is copied first: its guard and padding may be poisoned for the
// address sanitizer, which the heap's own reads step around.
static void mem_DumpBytes(FILE* f, const uint8_t* p, uint32_t count) {
    uint8_t* copy = (uint8_t*)malloc(count ? count : 1);
    if (!copy) return;
    for (uint32_t i = 0; i < count; i++) copy[i] = mem_PeekByte(p + i);
    hexdump_BytesAt(f, copy, (uintptr_t)p, (int)count, 7);
    free(copy);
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

// The name of a source file without its folders.
static const char* mem_FileName(const char* path) {
    if (!path) return "";
    const char* p = path + strlen(path);
    while (p > path && p[-1] != '/' && p[-1] != '\\' && p[-1] != ':') p--;
    return p;
}

#ifdef MEM_FAST_NAMES
// Bit i set where byte i of the aligned chunk at a ends a string, and where it separates folders.
static inline uint32_t mem_ChunkMasks(uintptr_t a, uint32_t* separators) {
    __m128i chunk = _mm_load_si128((const __m128i*)a);
    __m128i slash = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('/')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\')));
    *separators = (uint32_t)_mm_movemask_epi8(_mm_or_si128(slash, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(':'))));
    return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()));
}

// mem_FileName in one pass.
static const char* mem_FastFileName(const char* path) {
    uintptr_t a = (uintptr_t)path & ~(uintptr_t)15;
    uint32_t skip = (uint32_t)((uintptr_t)path & 15);
    uint32_t separators;
    uint32_t ends = mem_ChunkMasks(a, &separators) >> skip << skip;
    separators = separators >> skip << skip;
    const char* base = path;
    while (!ends) {
        if (separators) base = (const char*)a + 32 - __builtin_clz(separators);
        a += 16;
        ends = mem_ChunkMasks(a, &separators);
    }
    separators &= ends ^ (ends - 1);  // those before the end
    if (separators) base = (const char*)a + 32 - __builtin_clz(separators);
    return base;
}
#endif

static void mem_CopyNameSlowly(char* dest, const char* src) {
    memset(dest, 0, 16);
    if (src) memcpy(dest, src, strnlen(src, 15));
}

// Names are cut to 15 characters and the rest of the field is zeros.
static inline void mem_CopyName(char* dest, const char* src) {
#ifdef MEM_FAST_NAMES
    // The first 16 bytes in one load when they lie in one page.
    if (src && ((uintptr_t)src & 4095) <= 4096 - 16) {
        __m128i chunk = _mm_loadu_si128((const __m128i*)src);
        uint32_t ends = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128())) | 0x8000u;
        uint32_t n = (uint32_t)__builtin_ctz(ends);
        // Keep bytes below n, zero the rest: 16 - n bytes into a run of 16 ones and 16 zeros.
        static const uint8_t keepRun[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        __m128i keep = _mm_loadu_si128((const __m128i*)(keepRun + 16 - n));
        _mm_storeu_si128((__m128i*)dest, _mm_and_si128(chunk, keep));
        return;
    }
#endif
    mem_CopyNameSlowly(dest, src);
}

#ifdef MEM_FAST_NAMES
// The last source path that is a file name alone, of at most 15 characters
// (the default allocator passes "allocator" on every call): when the same
// address holds the same bytes up to and including the terminator, the
// name is the same without a scan. Only the 16 bytes at the path are read,
// and only when they lie in one page.
static struct {
    const char* path;  // null until a name is kept
    uint32_t mask;     // the name's bytes and its terminator
    __m128i bytes;     // the 16 bytes at the path as read
    __m128i name;      // the control block's field for it
} mem_lastFile;

static inline bool mem_InOnePage(const char* p) { return ((uintptr_t)p & 4095) <= 4096 - 16; }
#endif

// Copies the file name of a source path into a control block.
static void mem_CopyFileName(char* dest, const char* path) {
#ifdef MEM_FAST_NAMES
    if (path) {
        // A kept path's 16 bytes were found to lie in one page.
        if (path == mem_lastFile.path) {
            __m128i bytes = _mm_loadu_si128((const __m128i*)path);
            uint32_t same = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, mem_lastFile.bytes));
            if ((same & mem_lastFile.mask) == mem_lastFile.mask) {
                _mm_storeu_si128((__m128i*)dest, mem_lastFile.name);
                return;
            }
        }
        const char* name = mem_FastFileName(path);
        mem_CopyName(dest, name);
        if (name == path && mem_InOnePage(path)) {
            __m128i bytes = _mm_loadu_si128((const __m128i*)path);
            uint32_t ends = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
            if (ends) {
                mem_lastFile.path = path;
                mem_lastFile.mask = (2u << __builtin_ctz(ends)) - 1;
                mem_lastFile.bytes = bytes;
                mem_lastFile.name = _mm_loadu_si128((const __m128i*)dest);
            }
        }
        return;
    }
#endif
    mem_CopyNameSlowly(dest, mem_FileName(path));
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
    const char* kind =
        (b->flags & MCBF_SYSTEM) ? (isAlloc ? "Malloc" : "Free") : (isAlloc ? "Pool Malloc" : "Pool Free");
    fprintf(f, "%s,%d: %i:%s %i(%i) bytes at %08llX(%08llX), tag=%s", mem_FileName(sourceFile), line, number, kind,
            b->requestedsize, (int)b->size, (unsigned long long)(uintptr_t)b->alignedAddress,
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
        if (!mem_hot[i].size || mem_GuardIntact(b)) continue;
        b->flags |= MCBF_CORRUPTED;
        if (!damaged++) {
            char name[260];
            str_SafeCopy(name, mem_UniqueFileName("corruptmem", ".txt"), sizeof name);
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
// Forgets every block and piece; the memory itself is released by the caller.
static void mem_ClearState(void) {
    mem = {};
    if (!mem_tablesWritten) return;
    memset(mem_blocks, 0, sizeof mem_blocks);
    memset(mem_hot, 0, sizeof mem_hot);
    memset(mem_index, 0, sizeof mem_index);
    mem_usedBits = mem_NoneUsed();
    memset(mem_usedFull, 0, sizeof mem_usedFull);
    memset(mem_runs, 0, sizeof mem_runs);
    memset(mem_classBits, 0, sizeof mem_classBits);
    memset(mem_classSummary, 0, sizeof mem_classSummary);
    memset(mem_largeRuns, 0, sizeof mem_largeRuns);
}

int mem_Init(uint32_t poolSize, uint32_t largeRequestSize, uint32_t flags, const char* logPath) {
    // A second start, or blocks taken before the first, are closed out properly first.
    if (mem.initialised || mem_CountBlocks()) mem_Shutdown();
    mem_ClearState();
    mem_tablesWritten = true;
    mem.initialised = 1;
    mem.flags = flags & ~(MEMF_CORRUPTED | MEMF_LOG_HEADER_WRITTEN);
    mem.largeRequestSize = largeRequestSize;
    str_SafeCopy(mem.logPath, logPath && *logPath ? logPath : "memlog.txt", sizeof mem.logPath);
    mem.stats.overheadBytes = (int64_t)(sizeof mem + sizeof mem_blocks + sizeof mem_hot + sizeof mem_index +
                                        sizeof mem_usedBits + sizeof mem_usedFull + sizeof mem_runs +
                                        sizeof mem_classBits + sizeof mem_classSummary + sizeof mem_largeRuns);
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
    size_t bitWords = (size_t)(usable / MEM_ALIGNMENT + 63) / 64;
    mem.startBits = (uint64_t*)calloc(2 * bitWords, sizeof(uint64_t));
    if (!mem.startBits) {
        free(mem.rawPool);
        mem.rawPool = nullptr;
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, "Unable to allocate memory for global memory pool", "mem_Init",
                   ERRC_OKCANCEL, 0);
        return 1;
    }
    mem.endBits = mem.startBits + 1;
    mem.stats.overheadBytes += (int64_t)(2 * bitWords * sizeof(uint64_t));
    mem.pool = (uint8_t*)start;
    mem.poolSize = (uint32_t)usable;
    mem.poolLimit = mem.largeRequestSize ? mem.largeRequestSize : UINT32_MAX;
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
// The request and 32 bytes, rounded up to a multiple of 32, and another 32
// when that would leave less than the guard's 8 bytes: the multiple of 32
// that the request, 32 and the guard round up to.
uint32_t mem_BlockSize(uint32_t requestedSize) {
    return (requestedSize + MEM_ALIGNMENT + MEM_GUARD_SIZE + MEM_ALIGNMENT - 1) & ~(MEM_ALIGNMENT - 1);
}

void* mem_Alloc(const char* file, int line, uint32_t size, uint32_t flags, const char* tag) {
    MAINTHREAD_CHECK("mem_Alloc");
    if ((mem.flags & MEMF_CHECK_GUARDS) && !mem_CheckGuards(1))
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, TEXT_MEM_CORRUPTED_ID, "Memory has been corrupted");

    // The lowest unused control block: every one below searchStart is in
    // use, and the summary skips the full words of the in-use bitmap.
    int index = -1;
    if (mem.searchStart < MEM_CONTROL_BLOCKS) {
        uint32_t w = (uint32_t)mem.searchStart >> 6;
        uint64_t unused = ~mem_used[w];
        if (!unused) {
            constexpr uint32_t summaries = sizeof mem_usedFull / sizeof mem_usedFull[0];
            uint32_t sw = (w + 1) >> 6;
            uint64_t open = sw < summaries ? ~mem_usedFull[sw] & (~0ull << ((w + 1) & 63)) : 0;
            while (!open && ++sw < summaries) open = ~mem_usedFull[sw];
            w = open ? (sw << 6) + (uint32_t)__builtin_ctzll(open) : MEM_USED_WORDS;
            // Summary bits past the bitmap's last word are never set.
            if (w < MEM_USED_WORDS) unused = ~mem_used[w];
        }
        if (unused) index = (int)(w * 64 + (uint32_t)__builtin_ctzll(unused));
    }
    if (index < 0) {
        mem.searchStart = MEM_CONTROL_BLOCKS;
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, TEXT_MEM_OUT_OF_POINTERS_ID, "Out of memory pointers");
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, TEXT_MEM_NO_CONTROL_BLOCK_ID,
                       "Failed to find an open memory control block");
        return nullptr;
    }
    if (size > MEM_MAX_REQUEST) {
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, TEXT_MEM_ALLOC_FAILED_ID, "Memory alloc failed");
        return nullptr;
    }

    mem_tablesWritten = true;
    uint32_t blockSize = mem_BlockSize(size);
    uint32_t blockFlags = 0;
    bool zero = (flags & MEMA_ZERO) || (mem.flags & MEMF_ZERO_ALL);
    uint8_t* address = nullptr;
    if (!(flags & MEMA_SYSTEM) && blockSize <= mem.poolLimit) address = mem_FindBestFitFreeBlock(blockSize, &blockSize);
    if (!address) {
        // calloc knows when the system's pages are fresh and already zero: a
        // large zeroed block is then never touched here (the registry's 15 MB
        // at start-up), instead of every page being faulted in to be cleared.
        address = (uint8_t*)(zero ? calloc(1, blockSize) : malloc(blockSize));
        blockFlags |= MCBF_SYSTEM;
        if (address) zero = false;
    }
    if (!address) {
        mem_ReportText(__LINE__, ERROR_LEVEL_ERROR, TEXT_MEM_ALLOC_FAILED_ID, "Memory alloc failed");
        return nullptr;
    }
    ASAN_UNPOISON_MEMORY_REGION(address, blockSize);
    if (zero) memset(address, 0, blockSize);

    // Locals rather than the record's fields: the names' character stores
    // could alias anything, so fields read back after them would be reloaded.
    uint8_t* const aligned = (uint8_t*)(((uintptr_t)address + MEM_ALIGNMENT - 1) & ~(uintptr_t)(MEM_ALIGNMENT - 1));
    blockFlags |= (flags & MEMA_TEMPORARY) ? (uint32_t)MCBF_TEMPORARY : 0u;
    MCB* b = &mem_blocks[index];
    b->address = address;
    b->alignedAddress = aligned;
    b->size = blockSize;
    b->flags = blockFlags;
    b->requestedsize = (int32_t)size;
    b->mallocnum = mem.mallocCounter++;
    b->linenum = line;
    mem_hot[index] = {aligned, blockSize, blockFlags};
    mem_IndexInsert(index, aligned);
    mem.searchStart = index + 1;
    if ((mem_used[index >> 6] |= 1ull << (index & 63)) == ~0ull)
        mem_usedFull[index >> 12] |= 1ull << ((index >> 6) & 63);
    if (index > mem.highestIndex) mem.highestIndex = index;

    const uint32_t heapFlags = mem.flags;
    if (heapFlags & MEMF_STATS) {
        mem.stats.allocations++;
        mem.stats.currentBytes += blockSize;
        mem.stats.currentBlocks++;
        mem.stats.peakBytes = std::max(mem.stats.peakBytes, mem.stats.currentBytes);
        mem.stats.peakBlocks = std::max(mem.stats.peakBlocks, mem.stats.currentBlocks);
    }
    memcpy(aligned + size, MEM_GUARD, MEM_GUARD_SIZE);
    mem_CopyName(b->tag, tag);
    mem_CopyFileName(b->file, file);
    if (heapFlags & MEMF_LOG) mem_LogLine(file, line, 1, b);
    mem_PoisonBlock(b);
    return aligned;
}

/*
================
mem_Free
================
*/
void mem_Free(const char* file, int line, void* pointer) {
    MAINTHREAD_CHECK("mem_Free");
    uint32_t slot = 0;
    int index = pointer ? mem_IndexFind(pointer, &slot) : -1;
    if (index < 0) {
        // Only pool memory may be read here: a system block already returned is gone.
        char message[256];
        if ((mem.flags & MEMF_DEADBEEF) && mem_InPool(pointer, 4) &&
            mem_PeekWord((const uint8_t*)pointer) == MEM_DEADBEEF)
            mem_FormatAddress(message, sizeof message,
                              mem_Text(TEXT_MEM_FREED_TWICE_ID, "Memory block %08X has already been freed"), pointer);
        else
            mem_FormatAddress(message, sizeof message,
                              mem_Text(TEXT_MEM_NO_MCB_ID, "Could not find MCB for memblock %08X"), pointer);
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, message, mem_Caption(), ERRC_OKCANCEL, 0);
        return;
    }

    // A pool block starts at its aligned address: only a system block, a
    // pattern fill and the log read the full record.
    McbHot* h = &mem_hot[index];
    uint8_t* const at = h->alignedAddress;
    const uint32_t size = h->size;
    const bool system = (h->flags & MCBF_SYSTEM) || !mem.pool;
    if (system || (mem.flags & MEMF_DEADBEEF)) {
        uint8_t* address = mem_blocks[index].address;
        ASAN_UNPOISON_MEMORY_REGION(address, size);
        if (mem.flags & MEMF_DEADBEEF) mem_FillPattern(address, size);
        if (system) free(address);
    }
    if (!system) {
        ASAN_POISON_MEMORY_REGION(at, size);
        mem_ReleaseToPool(at, size);
    }

    if (mem.flags & MEMF_STATS) {
        mem.stats.frees++;
        mem.stats.currentBytes -= size;
        mem.stats.currentBlocks--;
    }
    if (mem.flags & MEMF_LOG) mem_LogLine(file, line, 0, &mem_blocks[index]);

    mem_IndexRemove(slot);
    *h = {};
    mem_used[index >> 6] &= ~(1ull << (index & 63));
    mem_usedFull[index >> 12] &= ~(1ull << ((index >> 6) & 63));
    if (index < mem.searchStart) mem.searchStart = index;
    if (index == mem.highestIndex) {
        while (mem.highestIndex > 0 && !mem_hot[mem.highestIndex].size) mem.highestIndex--;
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
        if (mem_hot[i].size) count++;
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
                             mem_Text(TEXT_MEM_LEAKS_ID, "%1 memory blocks still allocated\nDumping memory to %2"), 2,
                             countText, name);
        mem_Report("mem", __LINE__, ERROR_LEVEL_WARNING, message, mem_Caption(), ERRC_OKCANCEL, 0);
        // Blocks from the system heap go back with the pool: nothing can free them any more.
        for (int i = 0; i <= mem.highestIndex && i < MEM_CONTROL_BLOCKS; i++) {
            if (mem_hot[i].size && (mem_hot[i].flags & MCBF_SYSTEM)) {
                ASAN_UNPOISON_MEMORY_REGION(mem_blocks[i].address, mem_blocks[i].size);
                free(mem_blocks[i].address);
            }
        }
    }
    if (mem.rawPool) {
        ASAN_UNPOISON_MEMORY_REGION(mem.rawPool, mem.rawPoolSize);
        free(mem.rawPool);
    }
    free(mem.startBits);
    mem_ClearState();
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

void mem_SetSettingsFlags(uint32_t flags) {
    mem.flags = (mem.flags & ~MEM_SETTINGS_BITS) | (flags & MEM_SETTINGS_BITS);
}

void mem_LoadSettings(void) {
    if (registry_ValueExists("MemManagerFlags")) mem.flags |= registry_ReadDword("MemManagerFlags") & MEM_SETTINGS_BITS;
}

void mem_SaveSettings(void) { registry_WriteDword("MemManagerFlags", mem.flags & MEM_SETTINGS_BITS); }

const MCB* mem_GetControlBlock(int index) {
    if (index < 0 || index >= MEM_CONTROL_BLOCKS || !mem_hot[index].size) return nullptr;
    return &mem_blocks[index];
}

const MCB* mem_FindControlBlock(const void* pointer) {
    int index = pointer ? mem_IndexFind(pointer, nullptr) : -1;
    return index < 0 ? nullptr : &mem_blocks[index];
}

int mem_GetFreeBlocks(const void** blocks, uint32_t* sizes, int max) {
    int count = 0;
    for (FreeWalk w = mem_WalkFirst(); w.cur; mem_WalkNext(&w), count++) {
        if (count < max) {
            if (blocks) blocks[count] = w.cur;
            if (sizes) sizes[count] = fb_Size(w.cur);
        }
    }
    return count;
}

void mem_PrintFreeList(FILE* file) {
    if (!file) return;
    FreeBlock** sorted = mem.sortedFree;
    int sortedCount = 0;
    for (FreeWalk w = mem_WalkFirst(); w.cur && sortedCount < MEM_FREELIST_SORT_MAX; mem_WalkNext(&w))
        sorted[sortedCount++] = w.cur;
    std::sort(sorted, sorted + sortedCount);
    int ordinal = 0;
    for (FreeWalk w = mem_WalkFirst(); w.cur; mem_WalkNext(&w), ordinal++) {
        FreeBlock* cur = w.cur;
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
    for (FreeWalk w = mem_WalkFirst(); w.cur; mem_WalkNext(&w)) {
        uint32_t size = fb_Size(w.cur);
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
