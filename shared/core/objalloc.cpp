// Fixed-size object pools.
//
// A page is one heap block: a small header, a slot list with one pointer per
// object, then the objects themselves, each on its alignment. The slot list
// holds every object of the page once: the first inUse entries are the live
// objects and the rest the free ones, each part in ascending address order,
// so allocation hands out the lowest free object and free finds a live one
// by binary search.
#include "shared/core/objalloc.h"
#include <cstring>
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"

// Hands out equal-sized objects from pages that a pool takes from the tracked heap as it needs
// them. objalloc_Create comes first and makes the pool with one page; allocation puts another page
// in front when no listed page has room. Freeing finds the page by address range and moves the
// object's slot entry back to the free part. Pages return to the heap only in objalloc_Destroy, so
// an emptied page stays for reuse. Nothing here locks, so threads sharing a pool must take turns.
struct ObjectAllocPage {
    ObjectAllocPage* next;
    uint16_t inUse;
};

// The slot list starts on a pointer boundary behind the header.
constexpr uintptr_t OBJALLOC_PAGE_HEADER = (sizeof(ObjectAllocPage) + sizeof(void*) - 1) & ~(sizeof(void*) - 1);

static void objalloc_Report(int line, int level, const char* message) {
    mem_Report("objalloc", line, level, message, "objalloc Error", ERRC_OKCANCEL, 0);
}

static uint8_t** objalloc_Slots(ObjectAllocPage* page) { return (uint8_t**)((uint8_t*)page + OBJALLOC_PAGE_HEADER); }

// Rounds the end of the slot list up by division, so the alignment need not be a power of two. The
// address is worked out anew on each call, so alignment and objectsPerPage must stay fixed once a
// page exists.
static uint8_t* objalloc_FirstObject(const ObjectAlloc* pool, ObjectAllocPage* page) {
    uintptr_t end = (uintptr_t)objalloc_Slots(page) + (uintptr_t)pool->objectsPerPage * sizeof(void*);
    return (uint8_t*)((end + pool->alignment - 1) / pool->alignment * pool->alignment);
}

// The alignment - 1 spare bytes cover the worst rounding in objalloc_FirstObject. The 64-bit sum
// lets objalloc_Create test its limit before the size is cut to 32 bits.
static uint64_t objalloc_PageBytes(uint32_t stride, uint32_t alignment, uint16_t objectsPerPage) {
    return OBJALLOC_PAGE_HEADER + (uint64_t)objectsPerPage * (stride + sizeof(void*)) + alignment - 1;
}

static ObjectAllocPage* objalloc_NewPage(ObjectAlloc* pool) {
    uint64_t bytes = objalloc_PageBytes(pool->stride, pool->alignment, pool->objectsPerPage);
    ObjectAllocPage* page = (ObjectAllocPage*)mem_Alloc("objalloc", __LINE__, (uint32_t)bytes, 0, pool->name);
    if (!page) return nullptr;
    page->inUse = 0;
    uint8_t** slots = objalloc_Slots(page);
    uint8_t* object = objalloc_FirstObject(pool, page);
    for (int i = 0; i < pool->objectsPerPage; i++) slots[i] = object + (size_t)i * pool->stride;
    page->next = pool->pages;
    pool->pages = page;
    return page;
}

ObjectAlloc* objalloc_Create(uint32_t objectSize, uint32_t alignment, uint16_t objectsPerPage, const char* name) {
    if (!alignment) alignment = 1;
    // Size 0 counts as 1 so that objects get distinct addresses. Size 10 at alignment 8 gives (10
    // + 7) / 8 * 8 = 16.
    uint64_t stride = ((uint64_t)(objectSize ? objectSize : 1) + alignment - 1) / alignment * alignment;
    if (!objectsPerPage || stride > 0xFFFFFFFFu ||
        objalloc_PageBytes((uint32_t)stride, alignment, objectsPerPage) > 0x7FFFFF00u) {
        char message[512];
        str_SafeSprintf(message, sizeof message, "ObjectAlloc %s: cannot make pages of %u objects of %u bytes",
                        name ? name : "", (unsigned)objectsPerPage, objectSize);
        objalloc_Report(__LINE__, ERROR_LEVEL_ERROR, message);
        return nullptr;
    }
    ObjectAlloc* pool = (ObjectAlloc*)mem_Alloc("objalloc", __LINE__, sizeof(ObjectAlloc), 0, name);
    if (!pool) return nullptr;
    // The block is requested without MEMA_ZERO, and objalloc_NewPage links the first page to
    // pool->pages, which must be null by then.
    memset(pool, 0, sizeof *pool);
    pool->base = {objalloc_Alloc, objalloc_Free, objalloc_Get, objalloc_Destroy};
    str_SafeCopy(pool->name, name ? name : "", sizeof pool->name);
    pool->objectSize = objectSize;
    pool->alignment = alignment;
    pool->objectsPerPage = objectsPerPage;
    pool->stride = (uint32_t)stride;
    if (!objalloc_NewPage(pool)) {
        mem_Free("objalloc", __LINE__, pool);
        return nullptr;
    }
    return pool;
}

void* objalloc_Alloc(Allocator* self, uint32_t size, uint32_t flags, const char* tag) {
    ObjectAlloc* pool = (ObjectAlloc*)self;
    if (!pool) return nullptr;
    // Pages are tried newest first, so the result is the lowest free object of the first page with
    // room, not of the whole pool.
    ObjectAllocPage* page = pool->pages;
    while (page && page->inUse >= pool->objectsPerPage) page = page->next;
    if (!page && !(page = objalloc_NewPage(pool))) return nullptr;

    uint8_t** slots = objalloc_Slots(page);
    // The entry at the old inUse index is the lowest free object; it sinks to its place among the
    // live ones. With A C live and B D free, C shifts up and the list becomes A B C live, D free.
    int i = page->inUse++;
    uint8_t* object = slots[i];
    for (; i > 0 && slots[i - 1] > object; i--) slots[i] = slots[i - 1];
    slots[i] = object;
    return object;
}

void objalloc_Free(Allocator* self, void* pointer) {
    ObjectAlloc* pool = (ObjectAlloc*)self;
    if (!pool) return;
    uint8_t* object = (uint8_t*)pointer;
    for (ObjectAllocPage* page = pool->pages; page; page = page->next) {
        uint8_t* first = objalloc_FirstObject(pool, page);
        if (object < first || object >= first + (size_t)pool->objectsPerPage * pool->stride) continue;

        uint8_t** slots = objalloc_Slots(page);
        int low = 0, high = page->inUse - 1, found = -1;
        while (low <= high) {
            int mid = (low + high) / 2;
            if (slots[mid] == object) {
                found = mid;
                break;
            }
            if (slots[mid] < object)
                low = mid + 1;
            else
                high = mid - 1;
        }
        // An address inside the page that is no live object, such as one already freed, leaves the
        // page unchanged and ends in the report, as does a pointer outside every page.
        if (found < 0) break;

        for (int i = found; i + 1 < page->inUse; i++) slots[i] = slots[i + 1];
        // The gap is now the first free slot, and lower free objects move down into it. Freeing B
        // from A B C live, D free gives A C live, B D free.
        int i = --page->inUse;
        for (; i + 1 < pool->objectsPerPage && slots[i + 1] < object; i++) slots[i] = slots[i + 1];
        slots[i] = object;
        return;
    }
    objalloc_Report(__LINE__, ERROR_LEVEL_ERROR, "unable to find object mem");
}

Allocator* objalloc_Get(Allocator* self) { return self; }

void objalloc_Destroy(Allocator* self) {
    ObjectAlloc* pool = (ObjectAlloc*)self;
    if (!pool) return;
    ObjectAllocPage* page = pool->pages;
    while (page) {
        ObjectAllocPage* next = page->next;
        // Live objects only raise a warning; their page is released all the same, and pointers
        // into it become invalid.
        if (page->inUse) {
            char message[512];
            str_SafeSprintf(message, sizeof message,
                            "**************************ObjectAlloc %s has allocated objects in objalloc_Destroy",
                            pool->name);
            objalloc_Report(__LINE__, ERROR_LEVEL_WARNING, message);
        }
        mem_Free("objalloc", __LINE__, page);
        page = next;
    }
    pool->pages = nullptr;
    mem_Free("objalloc", __LINE__, pool);
}

int objalloc_CountPages(const ObjectAlloc* pool) {
    int count = 0;
    for (ObjectAllocPage* page = pool ? pool->pages : nullptr; page; page = page->next) count++;
    return count;
}

int objalloc_CountInUse(const ObjectAlloc* pool) {
    int count = 0;
    for (ObjectAllocPage* page = pool ? pool->pages : nullptr; page; page = page->next) count += page->inUse;
    return count;
}
