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

int mem_GetStats(MemStats* out);
int mem_DumpBlocks(const char* path);
void mem_PrintFreeList(FILE* file);
int mem_ValidateFreeList(void);
int mem_CheckGuards(int writeTable);
void mem_PrintMCB(FILE* file, const void* pointer);

#define MEM_ALLOC(size, flags, tag) mem_Alloc(__FILE__, __LINE__, (size), (flags), (tag))
#define MEM_FREE(pointer) mem_Free(__FILE__, __LINE__, (pointer))
