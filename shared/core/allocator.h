// Allocator objects: a record of four function slots that containers,
// chunk streams, materials and the tokenizer are given instead of calling
// the heap directly.
#pragma once
#include <cstdint>

struct Allocator;
typedef void* (*AllocatorAllocFn)(Allocator* self, uint32_t size, uint32_t flags, const char* tag);
typedef void (*AllocatorFreeFn)(Allocator* self, void* pointer);
typedef Allocator* (*AllocatorGetFn)(Allocator* self);
typedef void (*AllocatorReleaseFn)(Allocator* self);

struct Allocator {
    AllocatorAllocFn alloc;
    AllocatorFreeFn free;
    AllocatorGetFn get;
    AllocatorReleaseFn release;
};

// Forwards to the tracked heap.
extern Allocator allocator_Default;

void* allocator_Alloc(Allocator* self, uint32_t size, uint32_t flags, const char* tag);
void allocator_Free(Allocator* self, void* pointer);
Allocator* allocator_Get(Allocator* self);
void allocator_Release(Allocator* self);
