// The default allocator forwards to the tracked heap.
#include "shared/core/allocator.h"
#include "shared/core/mem.h"

// Allocation and freeing pass straight through without reading self, so the one static record
// holds no state and can be shared.
void* allocator_Alloc(Allocator* self, uint32_t size, uint32_t flags, const char* tag) {
    return mem_Alloc("allocator", 10, size, flags, tag);
}

void allocator_Free(Allocator* self, void* pointer) { mem_Free("allocator", 16, pointer); }

Allocator* allocator_Get(Allocator* self) { return self; }

// Nothing to undo: get returns the same record without counting.
void allocator_Release(Allocator* self) {}

Allocator allocator_Default = {allocator_Alloc, allocator_Free, allocator_Get, allocator_Release};
