// Paged stack of pointers: pages of page-size entries chained downwards.
#pragma once
#include <cstdint>
#include "shared/core/allocator.h"

struct PagedStackPage {
    PagedStackPage* below;
    // followed by pageSize pointers
};

struct PagedStack {
    uint32_t total;  // entries on the whole stack
    uint32_t pageSize;
    uint32_t inPage;  // entries in the current page
    Allocator* allocator;
    PagedStackPage* page;  // the current (top) page
};

PagedStack* stack_Create(uint32_t pageSize, Allocator* allocator);
// The new total, or 0 when a new page could not be had (nothing is pushed).
uint32_t stack_Push(PagedStack* stack, void* pointer);
// The top pointer, null when the stack is empty.
void* stack_Pop(PagedStack* stack);
void stack_Destroy(PagedStack* stack);
