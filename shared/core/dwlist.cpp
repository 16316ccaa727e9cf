// Paged list of pointers.
//
// Every page before the last used one is full, so entry i sits in page
// i >> shift at slot i & mask. A page is reached from whichever end of the
// chain is nearer. Removal moves the last entry into the hole and never frees
// a page: pages emptied at the end are kept and reused by later adds, so a
// list that shrinks and grows again does not allocate.
#include "shared/core/dwlist.h"
#include <cstddef>
#include <cstring>
#include "shared/core/error.h"

// Largest page the list accepts; keeps page byte sizes inside 32 bits.
constexpr uint32_t DWLIST_MAX_PAGE = 1u << 24;

static void** dwlist_Entries(const DWPage* page) { return (void**)(page + 1); }

static uint32_t dwlist_RoundPageSize(uint32_t size, uint32_t* shift) {
    uint32_t rounded = 1, s = 0;
    while (rounded < size && rounded < DWLIST_MAX_PAGE) {
        rounded <<= 1;
        s++;
    }
    *shift = s;
    return rounded;
}

/*
================
dwlist_Create
================
*/
DWList* dwlist_Create(uint32_t pageSize, Allocator* allocator) {
    if (!allocator) allocator = &allocator_Default;
    allocator = allocator->get(allocator);
    uint32_t shift;
    uint32_t size = dwlist_RoundPageSize(pageSize, &shift);
    DWList* list =
        (DWList*)allocator->alloc(allocator, (uint32_t)(sizeof(DWList) + size * sizeof(void*)), 0, "dwlist_Create");
    if (!list) {
        REPORT(ERROR_LEVEL_WARNING, "dwlist_Create: out of memory");
        return nullptr;
    }
    memset(list, 0, sizeof *list);
    list->allocator = allocator;
    list->pageSize = size;
    list->mask = size - 1;
    list->shift = shift;
    list->pageCount = 1;
    list->first = &list->firstPage;
    list->last = &list->firstPage;
    return list;
}

/*
================
dwlist_Destroy

Frees the extra pages and the list, never the pointers it holds.
================
*/
void dwlist_Destroy(DWList* list) {
    if (!list) return;
    Allocator* allocator = list->allocator;
    DWPage* page = list->first->next;
    while (page) {
        DWPage* next = page->next;
        allocator->free(allocator, page);
        page = next;
    }
    allocator->free(allocator, list);
}

// The page of the given number, walked from the nearer end of the chain.
static DWPage* dwlist_PageAt(const DWList* list, uint32_t number) {
    DWPage* page;
    if (number <= list->pageCount / 2) {
        page = list->first;
        while (number-- && page) page = page->next;
    } else {
        page = list->last;
        for (uint32_t back = list->pageCount - 1 - number; back && page; back--) page = page->prev;
    }
    return page;
}

/*
================
dwlist_Add

Appends and returns the new count, or 0 when no page could be had.
================
*/
uint32_t dwlist_Add(DWList* list, void* pointer) {
    if (!list) return 0;
    DWPage* page = list->last;
    while (page->used == 0 && page->prev) page = page->prev;
    if (page->used == list->pageSize) {
        if (!page->next) {
            Allocator* allocator = list->allocator;
            DWPage* fresh = (DWPage*)allocator->alloc(
                allocator, (uint32_t)(sizeof(DWPage) + list->pageSize * sizeof(void*)), 0, "DWPage");
            if (!fresh) {
                REPORT(ERROR_LEVEL_WARNING, "dwlist_Add: out of memory");
                return 0;
            }
            memset(fresh, 0, sizeof *fresh);
            fresh->prev = page;
            page->next = fresh;
            list->last = fresh;
            list->pageCount++;
        }
        page = page->next;
    }
    dwlist_Entries(page)[page->used++] = pointer;
    return ++list->count;
}

/*
================
dwlist_GetAt
================
*/
void* dwlist_GetAt(const DWList* list, uint32_t index) {
    if (!list || index >= list->count) return nullptr;
    DWPage* page = dwlist_PageAt(list, index >> list->shift);
    return page ? dwlist_Entries(page)[index & list->mask] : nullptr;
}

/*
================
dwlist_SetAt

Returns the pointer that was replaced, null beyond the count.
================
*/
void* dwlist_SetAt(DWList* list, uint32_t index, void* pointer) {
    if (!list || index >= list->count) return nullptr;
    DWPage* page = dwlist_PageAt(list, index >> list->shift);
    if (!page) return nullptr;
    void** slot = &dwlist_Entries(page)[index & list->mask];
    void* old = *slot;
    *slot = pointer;
    return old;
}

/*
================
dwlist_RemoveAt

The last entry fills the hole, so the order is not kept.
================
*/
void* dwlist_RemoveAt(DWList* list, uint32_t index) {
    if (!list || index >= list->count) return nullptr;
    DWPage* page = dwlist_PageAt(list, index >> list->shift);
    uint32_t lastIndex = list->count - 1;
    DWPage* lastPage = dwlist_PageAt(list, lastIndex >> list->shift);
    if (!page || !lastPage) return nullptr;
    void** slot = &dwlist_Entries(page)[index & list->mask];
    void* removed = *slot;
    *slot = dwlist_Entries(lastPage)[lastIndex & list->mask];
    lastPage->used--;
    list->count--;
    return removed;
}

/*
================
dwlist_IndexOf

The index of the first occurrence, or the count when absent. A sorted list
gives up at the first larger entry.
================
*/
uint32_t dwlist_IndexOf(const DWList* list, const void* pointer) {
    if (!list) return 0;
    uint32_t index = 0;
    for (const DWPage* page = list->first; page && index < list->count; page = page->next) {
        void** entries = dwlist_Entries(page);
        for (uint32_t slot = 0; slot < page->used && index < list->count; slot++, index++) {
            if (entries[slot] == pointer) return index;
            if (list->sorted && (intptr_t)entries[slot] > (intptr_t)pointer) return list->count;
        }
    }
    return list->count;
}

/*
================
dwlist_Truncate

Cuts the list to count entries and frees the pages behind the one that then
holds the last entry. A count not below the current one changes nothing.
================
*/
void dwlist_Truncate(DWList* list, uint32_t count) {
    if (!list || count >= list->count) return;
    uint32_t lastNumber = count ? (count - 1) >> list->shift : 0;
    DWPage* keep = dwlist_PageAt(list, lastNumber);
    if (!keep) return;
    keep->used = count - (lastNumber << list->shift);
    DWPage* page = keep->next;
    while (page) {
        DWPage* next = page->next;
        list->allocator->free(list->allocator, page);
        page = next;
    }
    keep->next = nullptr;
    list->last = keep;
    list->pageCount = lastNumber + 1;
    list->count = count;
}

static_assert(offsetof(DWList, firstPage) + sizeof(DWPage) == sizeof(DWList),
              "the first page's pointers must follow the record directly");
