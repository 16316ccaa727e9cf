// Fixed-size object pools: pages of equal objects carved from the tracked
// heap. A pool is itself an Allocator, so it can be handed to anything that
// takes one.
#pragma once
#include <cstdint>
#include "shared/core/allocator.h"

struct ObjectAllocPage;

struct ObjectAlloc {
    Allocator base;  // objalloc_Alloc, objalloc_Free, objalloc_Get, objalloc_Destroy
    char name[256];
    uint32_t objectSize;
    uint32_t alignment;
    uint16_t objectsPerPage;
    ObjectAllocPage* pages;  // newest first
    uint32_t stride;         // object size rounded up to the alignment
};

// The pool with its first page made, or null after a report.
ObjectAlloc* objalloc_Create(uint32_t objectSize, uint32_t alignment, uint16_t objectsPerPage, const char* name);
// size, flags and tag are ignored; the object is not cleared.
void* objalloc_Alloc(Allocator* self, uint32_t size, uint32_t flags, const char* tag);
void objalloc_Free(Allocator* self, void* object);
Allocator* objalloc_Get(Allocator* self);
void objalloc_Destroy(Allocator* self);

// Inspection for diagnostics and tests.
int objalloc_CountPages(const ObjectAlloc* pool);
int objalloc_CountInUse(const ObjectAlloc* pool);
