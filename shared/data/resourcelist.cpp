// Resource lists (see resourcelist.h).
//
// Keys are compared as signed 32-bit values; equal keys (hash collisions or a
// name added twice) stand next to each other, and a search by name walks that
// run comparing names without case. The pairs hold entry pointers, so they are
// kept in a typed array here rather than in 32-bit words.
#include "shared/data/resourcelist.h"

#include <strings.h>
#include <cctype>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/objalloc.h"
#include "shared/core/str.h"

namespace {
// One pool block per resource. Sorting and growth move only the small pairs, so an entry keeps its
// address from insertion until it is taken out or the list is destroyed.
struct ResourceListEntry {
    void* resource;
    const char* name;  // always the entry's own buffer
    char buffer[RESOURCELIST_NAME_SIZE];
};

struct ResourcePair {
    int32_t key;
    ResourceListEntry* entry;
};

// Names of up to 99 characters fit here with their terminator.
constexpr int kHashStackBuffer = 100;
}  // namespace

struct ResourceList {
    ObjectAlloc* pool;
    ResourcePair* pairs;
    // Pairs 0 to count - 1 are in use and sorted by key; capacity is the number of slots allocated
    // in pairs.
    uint32_t count, capacity;
    // At least 0 and at least as high as any key inserted; removal does not lower it. The first
    // unnamed resource in a new list gets key 1.
    int32_t nextKey;
};

namespace {

// Doubles the pair array. The old array is freed only after the copy, so a failed allocation
// leaves the list as it was.
bool resourcelist_Grow(ResourceList* list) {
    uint32_t capacity = list->capacity ? list->capacity * 2 : 16;
    auto* pairs = (ResourcePair*)MEM_ALLOC(capacity * sizeof(ResourcePair), 0, "ResourceList");
    if (!pairs) return false;
    if (list->count) memcpy(pairs, list->pairs, list->count * sizeof(ResourcePair));
    if (list->pairs) MEM_FREE(list->pairs);
    list->pairs = pairs;
    list->capacity = capacity;
    return true;
}

// Where a new pair of the key goes: after every pair of a smaller key and after
// the equal one the bisection meets.
uint32_t resourcelist_InsertAt(const ResourceList* list, int32_t key) {
    // A key equal to the first goes in front of it, one equal to the last goes behind it; equal
    // keys stay together either way. With keys 3, 7, 9, a new 7 is met at index 1 and goes in at
    // 2.
    if (list->count == 0 || key <= list->pairs[0].key) return 0;
    if (key >= list->pairs[list->count - 1].key) return list->count;
    uint32_t lo = 0, hi = list->count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (list->pairs[mid].key == key) return mid + 1;
        if (list->pairs[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Any pair of the key, or -1.
int resourcelist_Bisect(const ResourceList* list, int32_t key) {
    // Signed bounds, because an empty list starts with hi at -1 and must skip the loop.
    int lo = 0, hi = (int)list->count - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int32_t k = list->pairs[mid].key;
        if (k == key) return mid;
        if (k < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int resourcelist_IndexOfName(const ResourceList* list, const char* name) {
    if (!list || !name || !*name) return -1;
    int32_t key = resourcelist_Hash(name);
    // Bisection can land inside a run, so the search backs up to its first pair before going
    // forward. With keys 3, 7, 7, 7, 9 it lands on index 2 for key 7, backs up to 1, then tries
    // the names at 1, 2 and 3.
    int i = resourcelist_Bisect(list, key);
    if (i < 0) return -1;
    while (i > 0 && list->pairs[i - 1].key == key) i--;
    for (; i < (int)list->count && list->pairs[i].key == key; i++)
        if (strcasecmp(list->pairs[i].entry->name, name) == 0) return i;
    return -1;
}

// Both adds end here, with list already checked. The pair slot and the entry are secured before
// any pair shifts, so a failure leaves the stored pairs intact; the key is returned in that case
// too.
int32_t resourcelist_Insert(ResourceList* list, int32_t key, const char* name, void* resource) {
    if (list->count == list->capacity && !resourcelist_Grow(list)) return key;
    auto* entry = (ResourceListEntry*)objalloc_Alloc(&list->pool->base, sizeof(ResourceListEntry), 0, nullptr);
    if (!entry) return key;
    entry->resource = resource;
    str_SafeCopy(entry->buffer, name ? name : "", RESOURCELIST_NAME_SIZE);
    entry->name = entry->buffer;
    uint32_t at = resourcelist_InsertAt(list, key);
    memmove(&list->pairs[at + 1], &list->pairs[at], (list->count - at) * sizeof(ResourcePair));
    list->pairs[at] = {key, entry};
    list->count++;
    // A higher key pushes the unnamed ones past it: after key 40 the next is 41.
    if (key > list->nextKey) list->nextKey = key;
    return key;
}

// The caller must have checked index. The resource is read before its entry returns to the pool,
// and every later pair moves down by one.
void* resourcelist_TakeAt(ResourceList* list, int index) {
    ResourceListEntry* entry = list->pairs[index].entry;
    void* resource = entry->resource;
    objalloc_Free(&list->pool->base, entry);
    memmove(&list->pairs[index], &list->pairs[index + 1], (list->count - index - 1) * sizeof(ResourcePair));
    list->count--;
    return resource;
}

}  // namespace

ResourceList* resourcelist_Create(int capacity) {
    if (capacity < 1) capacity = 1;
    // The pool takes its capacity as 16 bits: 65536 would be cast to 0.
    if (capacity > 0xFFFF) capacity = 0xFFFF;
    auto* list = (ResourceList*)MEM_ALLOC(sizeof(ResourceList), MEMA_ZERO, "ResourceList");
    if (!list) return nullptr;
    memset(list, 0, sizeof(*list));
    list->pool = objalloc_Create(sizeof(ResourceListEntry), 4, (uint16_t)capacity, "resListData");
    list->pairs = (ResourcePair*)MEM_ALLOC((uint32_t)capacity * sizeof(ResourcePair), 0, "ResourceList");
    // Either allocation can fail alone, so whichever succeeded is released.
    if (!list->pool || !list->pairs) {
        if (list->pool) objalloc_Destroy(&list->pool->base);
        if (list->pairs) MEM_FREE(list->pairs);
        MEM_FREE(list);
        return nullptr;
    }
    list->capacity = (uint32_t)capacity;
    return list;
}

// Entries go back while their pool still exists, and the pool goes before the list that points to
// it. The null result lets a caller clear its pointer in the same statement.
ResourceList* resourcelist_Destroy(ResourceList* list) {
    if (!list) return nullptr;
    for (uint32_t i = list->count; i-- > 0;) objalloc_Free(&list->pool->base, list->pairs[i].entry);
    MEM_FREE(list->pairs);
    objalloc_Destroy(&list->pool->base);
    MEM_FREE(list);
    return nullptr;
}

int32_t resourcelist_Add(ResourceList* list, const char* name, void* resource) {
    if (!list) return 0;
    int32_t key = (name && *name) ? resourcelist_Hash(name) : ++list->nextKey;
    return resourcelist_Insert(list, key, name, resource);
}

// The entry's name is empty, and a search by name rejects empty names, so it is reached by key or
// index only. A null list stores nothing but still returns the key.
int32_t resourcelist_AddByKey(ResourceList* list, const int32_t* key, void* resource) {
    if (!key) return 0;
    if (!list) return *key;
    return resourcelist_Insert(list, *key, "", resource);
}

void* resourcelist_Find(const ResourceList* list, const char* name) {
    int i = resourcelist_IndexOfName(list, name);
    return i < 0 ? nullptr : list->pairs[i].entry->resource;
}

// Among equal keys this gives the pair the bisection meets first, which need not be the oldest.
void* resourcelist_FindByKey(const ResourceList* list, int32_t key) {
    if (!list) return nullptr;
    int i = resourcelist_Bisect(list, key);
    return i < 0 ? nullptr : list->pairs[i].entry->resource;
}

void* resourcelist_Remove(ResourceList* list, const char* name) {
    int i = resourcelist_IndexOfName(list, name);
    return i < 0 ? nullptr : resourcelist_TakeAt(list, i);
}

// A non-null name decides alone and key is ignored, so an empty name removes nothing. Pass null to
// remove by key.
void* resourcelist_RemoveByKey(ResourceList* list, int32_t key, const char* name) {
    if (!list) return nullptr;
    if (name) return resourcelist_Remove(list, name);
    int i = resourcelist_Bisect(list, key);
    return i < 0 ? nullptr : resourcelist_TakeAt(list, i);
}

void* resourcelist_RemoveAt(ResourceList* list, int index) {
    if (!list || index < 0 || (uint32_t)index >= list->count) return nullptr;
    return resourcelist_TakeAt(list, index);
}

void* resourcelist_GetAt(const ResourceList* list, int index) {
    if (!list || index < 0 || (uint32_t)index >= list->count) return nullptr;
    return list->pairs[index].entry->resource;
}

// The pointer leads into the entry's own buffer, so it must not be used after that entry is
// removed.
const char* resourcelist_GetNameAt(const ResourceList* list, int index) {
    if (!list || index < 0 || (uint32_t)index >= list->count) return nullptr;
    return list->pairs[index].entry->name;
}

int resourcelist_GetCount(const ResourceList* list) { return list ? (int)list->count : 0; }

// Unsigned subtraction wraps where signed overflow would be undefined. Zero means equal; the sign
// gives the signed order only while the true difference fits in 32 bits.
int32_t resourcelist_CompareKeys(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

/*
resourcelist_Hash

Long names use the heap for their lower-case copy and say so: the cost shows
in the report rather than as a silent allocation in a lookup.
*/
int32_t resourcelist_Hash(const char* name) {
    if (!name) return 0;
    size_t length = strlen(name);
    char stack[kHashStackBuffer];
    char* copy = stack;
    if (length >= kHashStackBuffer) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "resource list error",
                       "resourcelist_Hash is using dynamic memory for a hash buffer");
        copy = (char*)MEM_ALLOC((uint32_t)length + 1, 0, "resourcelist_Hash");
        if (!copy) return 0;
    }
    // The cast keeps bytes above 127 from reaching tolower as negative values; i <= length copies
    // the terminator too.
    for (size_t i = 0; i <= length; i++) copy[i] = (char)tolower((unsigned char)name[i]);
    uint32_t key = 0;
    for (size_t i = 0; i < length; i++) {
        // "Abcde" gives 0x64636261 from its first four letters, then adds 4 x 0x65, making
        // 0x646363F5. Different names can meet: "aaaafa" and "aaaaae" share a key. A byte above
        // 127 is sign-extended, so its OR also sets all the bits above it.
        uint32_t c = (uint32_t)(int32_t)(signed char)copy[i];
        if (i < 4)
            key |= c << (8 * i);
        else
            key += (uint32_t)i * c;
    }
    if (copy != stack) MEM_FREE(copy);
    return (int32_t)key;
}
