// Paged stack of pointers.
//
// The record comes from the caller's allocator, the pages straight from the
// tracked heap. A push onto a full page links a new page above it; popping
// the first entry of a page frees that page and makes the one below current.
// The bottom page stays until the stack is destroyed, so an emptied stack is
// ready for the next push.
#include "shared/core/stack.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"

constexpr uint32_t STACK_MAX_PAGE = 1u << 24;

static void** stack_Entries(PagedStackPage* page) { return (void**)(page + 1); }

static PagedStackPage* stack_NewPage(PagedStack* stack, PagedStackPage* below) {
    PagedStackPage* page = (PagedStackPage*)MEM_ALLOC(
        (uint32_t)(sizeof(PagedStackPage) + stack->pageSize * sizeof(void*)), 0, "NewStackPage");
    if (!page) {
        REPORT(ERROR_LEVEL_WARNING, "stack_Push: out of memory");
        return nullptr;
    }
    page->below = below;
    return page;
}

/*
================
stack_Create
================
*/
PagedStack* stack_Create(uint32_t pageSize, Allocator* allocator) {
    if (!allocator) allocator = &allocator_Default;
    allocator = allocator->get(allocator);
    if (pageSize == 0) pageSize = 1;
    if (pageSize > STACK_MAX_PAGE) pageSize = STACK_MAX_PAGE;
    PagedStack* stack = (PagedStack*)allocator->alloc(allocator, sizeof(PagedStack), 0, "New Stack");
    if (!stack) return nullptr;
    stack->total = 0;
    stack->pageSize = pageSize;
    stack->inPage = 0;
    stack->allocator = allocator;
    stack->page = stack_NewPage(stack, nullptr);
    if (!stack->page) {
        allocator->free(allocator, stack);
        return nullptr;
    }
    return stack;
}

/*
================
stack_Push
================
*/
uint32_t stack_Push(PagedStack* stack, void* pointer) {
    if (!stack) return 0;
    if (stack->inPage == stack->pageSize) {
        PagedStackPage* page = stack_NewPage(stack, stack->page);
        if (!page) return 0;
        stack->page = page;
        stack->inPage = 0;
    }
    stack_Entries(stack->page)[stack->inPage++] = pointer;
    return ++stack->total;
}

/*
================
stack_Pop
================
*/
void* stack_Pop(PagedStack* stack) {
    if (!stack || stack->total == 0) return nullptr;
    void* pointer = stack_Entries(stack->page)[--stack->inPage];
    stack->total--;
    if (stack->inPage == 0 && stack->page->below) {
        PagedStackPage* below = stack->page->below;
        MEM_FREE(stack->page);
        stack->page = below;
        stack->inPage = stack->pageSize;
    }
    return pointer;
}

/*
================
stack_Destroy
================
*/
void stack_Destroy(PagedStack* stack) {
    if (!stack) return;
    PagedStackPage* page = stack->page;
    while (page) {
        PagedStackPage* below = page->below;
        MEM_FREE(page);
        page = below;
    }
    stack->allocator->free(stack->allocator, stack);
}
