// Paged stack of pointers: pages of page-size entries chained downwards.
#pragma once
#include <cstdint>
#include "shared/allocator.h"

struct StackPage {
    StackPage* below;
    // followed by pageSize pointers
};

struct Stack {
    uint32_t total;  // entries on the whole stack
    uint32_t pageSize;
    uint32_t inPage;  // entries in the current page
    Allocator* allocator;
    StackPage* page;  // the current (top) page
};

Stack* stack_Create(uint32_t pageSize, Allocator* allocator);
// The new total, or 0 when a new page could not be had (nothing is pushed).
uint32_t stack_Push(Stack* stack, void* pointer);
// The top pointer, null when the stack is empty.
void* stack_Pop(Stack* stack);
void stack_Destroy(Stack* stack);
