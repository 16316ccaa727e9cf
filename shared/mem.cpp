// Least form of the tracked heap: 32-byte aligned blocks from the system.
#include "shared/mem.h"
#include <cstdlib>
#include <cstring>

int mem_Init(uint32_t poolSize, uint32_t largeRequestSize, uint32_t flags, const char* logPath) { return 1; }

void* mem_Alloc(const char* file, int line, uint32_t size, uint32_t flags, const char* tag) {
    size_t rounded = ((size_t)size + 8 + 31) & ~(size_t)31;
    void* p = aligned_alloc(32, rounded);
    if (p && (flags & MEMA_ZERO)) memset(p, 0, rounded);
    return p;
}

void mem_Free(const char* file, int line, void* pointer) { free(pointer); }
void mem_Shutdown(void) {}
int mem_GetStats(MemStats* out) { memset(out, 0, sizeof *out); return 0; }
int mem_DumpBlocks(const char* path) { return 0; }
void mem_PrintFreeList(FILE* file) {}
int mem_ValidateFreeList(void) { return 1; }
int mem_CheckGuards(int writeTable) { return 1; }
void mem_PrintMCB(FILE* file, const void* pointer) {}
