// The tracked heap: every block carries its caller's file, line and tag,
// most blocks come from one pool with a best-fit free list, and leaks are
// reported at shutdown.
#pragma once
#include <cstdint>
#include <cstdio>

// Global flags of mem_Init.
enum : uint32_t {
    MEMF_ZERO_ALL = 0x1,
    MEMF_DEADBEEF = 0x2,
    MEMF_CHECK_GUARDS = 0x4,
    MEMF_LOG = 0x8,
    MEMF_STATS = 0x10,
    MEMF_CORRUPTED = 0x40000000,
    MEMF_LOG_HEADER_WRITTEN = 0x80000000u,
};

// Per-call flags of mem_Alloc.
enum : uint32_t {
    MEMA_TEMPORARY = 0x1,
    MEMA_ZERO = 0x2,
    MEMA_SYSTEM = 0x4,
};

// Flags of a memory control block.
enum : uint32_t {
    MCBF_TEMPORARY = 0x1,
    MCBF_CORRUPTED = 0x2,
    MCBF_SYSTEM = 0x4,
};

constexpr int MEM_CONTROL_BLOCKS = 20000;
constexpr uint32_t MEM_ALIGNMENT = 32;
constexpr uint32_t MEM_DEADBEEF = 0xDEADBEEFu;

// The game's settings.
constexpr uint32_t MEM_GAME_POOL_SIZE = 0x6400000;
constexpr uint32_t MEM_GAME_LARGE_REQUEST = 0x400000;
constexpr uint32_t MEM_GAME_FLAGS = MEMF_STATS;

// One live block: who asked for it, why, and where it lives.
struct MCB {
    uint8_t* address;         // raw block as obtained from the pool or the system heap
    uint8_t* alignedAddress;  // what the caller got: address rounded up to 32
    uint32_t size;            // raw block size; 0 marks an unused control block
    uint32_t flags;           // MCBF_*
    int32_t linenum;
    int32_t mallocnum;
    int32_t requestedsize;
    char file[16];
    char tag[16];
};

struct MemStats {
    int64_t currentBytes;
    int64_t peakBytes;
    int32_t currentBlocks;
    int32_t peakBlocks;
    int32_t allocations;
    int32_t frees;
    int64_t overheadBytes;
};

int mem_Init(uint32_t poolSize, uint32_t largeRequestSize, uint32_t flags, const char* logPath);
void* mem_Alloc(const char* file, int line, uint32_t size, uint32_t flags, const char* tag);
void mem_Free(const char* file, int line, void* pointer);
void mem_Shutdown(void);

// Raw block size for a request (a multiple of 32 with room for the guard).
uint32_t mem_BlockSize(uint32_t requestedSize);

int mem_GetStats(MemStats* out);
int mem_DumpBlocks(const char* path);
void mem_PrintFreeList(FILE* file);
int mem_ValidateFreeList(void);
int mem_CheckGuards(int writeTable);
void mem_PrintMCB(FILE* file, const void* pointer);
// Unlinks a free pool block and overwrites its header with the pattern; 1 when it was listed.
int mem_RemoveBlockFromList(void* block);
void mem_SetLogging(int on);
uint32_t mem_GetFlags(void);
// The settings bits (0 to 29) replaced; the run-time bits stay.
constexpr uint32_t MEM_SETTINGS_BITS = 0x3FFFFFFF;
void mem_SetSettingsFlags(uint32_t flags);
// The editor's stored "MemManagerFlags": a load adds its bits to the heap's
// (none are removed); a save writes the settings bits.
void mem_LoadSettings(void);
void mem_SaveSettings(void);

// Inspection for diagnostics and tests.
const MCB* mem_GetControlBlock(int index);             // null when out of range or unused
const MCB* mem_FindControlBlock(const void* pointer);  // by aligned address, null when not live
int mem_CountBlocks(void);
// Free pool blocks in list order; returns how many there are (fills at most max).
int mem_GetFreeBlocks(const void** blocks, uint32_t* sizes, int max);

// Every report of the heap and the object pools goes through here to
// error_Report; the core's import table (memReport) sees each one as well.
int mem_Report(const char* file, int line, int level, const char* message, const char* caption, uint32_t flags,
               uintptr_t key);

// What the heap's reports take from the modules that start after it comes
// through the core's import table: the text table gives the wording of a
// text id (memText), the file table a free numbered file name for the heap's
// dump files (memFileName). Without them the heap reports in its own English
// wording and probes the disk for "<base>000<extension>" ..
// "<base>999<extension>" itself.

#define MEM_ALLOC(size, flags, tag) mem_Alloc(__FILE__, __LINE__, (size), (flags), (tag))
#define MEM_FREE(pointer) mem_Free(__FILE__, __LINE__, (pointer))
