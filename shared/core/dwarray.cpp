// Growable array of 32-bit values.
//
// Storage grows to at least twice its capacity so that appends are cheap,
// and every element between the count and the capacity is kept zero by the
// operations that extend the count, so a gap never shows stale values.
#include "shared/core/dwarray.h"
#include <cstring>
#include "shared/core/error.h"
#include "shared/core/str.h"

// Keeps byte sizes inside the allocator's 32-bit size.
constexpr uint32_t DWARRAY_MAX_CAPACITY = 0x3FFFFFFF;

static uint32_t* dwarray_AllocData(dwArray* array, uint32_t capacity) {
    if (capacity == 0) return nullptr;
    return (uint32_t*)array->allocator->alloc(array->allocator, capacity * 4, 0, "dwarraydata");
}

/*
================
dwarray_Create
================
*/
dwArray* dwarray_Create(uint32_t capacity, Allocator* allocator) {
    if (!allocator) allocator = &allocator_Default;
    allocator = allocator->get(allocator);
    if (capacity > DWARRAY_MAX_CAPACITY) {
        REPORT(ERROR_LEVEL_WARNING, "dwarray_Create: capacity too large");
        return nullptr;
    }
    char tag[16];
    str_SafeSprintf(tag, sizeof tag, "dwArray%u", capacity);
    dwArray* array = (dwArray*)allocator->alloc(allocator, sizeof(dwArray), 0, tag);
    if (!array) return nullptr;
    array->count = 0;
    array->capacity = capacity;
    array->allocator = allocator;
    array->elementSize = 4;
    array->data = dwarray_AllocData(array, capacity);
    if (capacity && !array->data) {
        allocator->free(allocator, array);
        return nullptr;
    }
    if (array->data) memset(array->data, 0, (size_t)capacity * 4);
    return array;
}

/*
================
dwarray_Destroy
================
*/
void dwarray_Destroy(dwArray* array) {
    if (!array) return;
    if (array->data) array->allocator->free(array->allocator, array->data);
    array->allocator->free(array->allocator, array);
}

/*
================
dwarray_Reserve
================
*/
bool dwarray_Reserve(dwArray* array, uint32_t capacity) {
    if (!array || capacity <= array->capacity) return false;
    if (capacity > DWARRAY_MAX_CAPACITY) {
        REPORT(ERROR_LEVEL_WARNING, "dwarray_Reserve: capacity too large");
        return false;
    }
    uint32_t* data = dwarray_AllocData(array, capacity);
    if (!data) {
        REPORT(ERROR_LEVEL_WARNING, "dwarray_Reserve: out of memory");
        return false;
    }
    if (array->data) {
        memcpy(data, array->data, (size_t)array->capacity * 4);
        array->allocator->free(array->allocator, array->data);
    }
    memset(data + array->capacity, 0, (size_t)(capacity - array->capacity) * 4);
    array->data = data;
    array->capacity = capacity;
    return true;
}

// Makes room for an end of at least `end` elements, doubling when it grows.
static bool dwarray_GrowFor(dwArray* array, uint64_t end) {
    if (end <= array->capacity) return true;
    if (end > DWARRAY_MAX_CAPACITY) {
        REPORT(ERROR_LEVEL_WARNING, "dwArray: too many elements");
        return false;
    }
    uint64_t wanted = (uint64_t)array->capacity * 2;
    if (wanted > DWARRAY_MAX_CAPACITY) wanted = DWARRAY_MAX_CAPACITY;
    if (wanted < end) wanted = end;
    return dwarray_Reserve(array, (uint32_t)wanted);
}

// A run taken from the array itself would move (on insert) or be freed (on
// growth) before it is copied: such a run is copied out first. False when
// that copy cannot be had.
static bool dwarray_KeepSource(dwArray* array, uint64_t end, const uint32_t** source, uint32_t n, uint32_t** copy) {
    *copy = nullptr;
    const uint32_t* base = array->data;
    bool inside = base && *source >= base && *source < base + array->capacity;
    bool moves = end > array->capacity || end > (uint64_t)array->count;
    if (!inside || !moves) return true;
    *copy = (uint32_t*)array->allocator->alloc(array->allocator, n * 4, 0, "dwarraydata");
    if (!*copy) return false;
    memcpy(*copy, *source, (size_t)n * 4);
    *source = *copy;
    return true;
}

/*
================
dwarray_SetElements

Copies n elements to the index; the count becomes index + n, also when that
is below the old count. Writing at the count appends.
================
*/
uint32_t* dwarray_SetElements(dwArray* array, uint32_t index, const uint32_t* source, uint32_t n) {
    if (!array || !source || n == 0) return nullptr;
    uint64_t end = (uint64_t)index + n;
    uint32_t* copy = nullptr;
    if (!dwarray_KeepSource(array, end, &source, n, &copy)) return nullptr;
    uint32_t* result = nullptr;
    if (dwarray_GrowFor(array, end)) {
        if (index > array->count) memset(array->data + array->count, 0, (size_t)(index - array->count) * 4);
        memmove(array->data + index, source, (size_t)n * 4);
        if (end < array->count) memset(array->data + end, 0, (size_t)(array->count - end) * 4);
        array->count = (uint32_t)end;
        result = array->data + index;
    }
    if (copy) array->allocator->free(array->allocator, copy);
    return result;
}

/*
================
dwarray_InsertElements

Moves the elements from the index up by n and copies the run in. An index
beyond the count leaves zeroes in the gap.
================
*/
uint32_t* dwarray_InsertElements(dwArray* array, uint32_t index, const uint32_t* source, uint32_t n) {
    if (!array || !source || n == 0) return nullptr;
    if (index >= array->count) return dwarray_SetElements(array, index, source, n);
    uint64_t end = (uint64_t)array->count + n;
    uint32_t* copy = nullptr;
    if (!dwarray_KeepSource(array, end, &source, n, &copy)) return nullptr;
    uint32_t* result = nullptr;
    if (dwarray_GrowFor(array, end)) {
        memmove(array->data + index + n, array->data + index, (size_t)(array->count - index) * 4);
        memcpy(array->data + index, source, (size_t)n * 4);
        array->count = (uint32_t)end;
        result = array->data + index;
    }
    if (copy) array->allocator->free(array->allocator, copy);
    return result;
}

/*
================
dwarray_RemoveElements

Removes the run of n elements at the index, cut to the end of the array, and
returns how many went. The elements behind the run move down.
================
*/
uint32_t dwarray_RemoveElements(dwArray* array, uint32_t index, uint32_t n) {
    if (!array || array->count == 0 || index >= array->count || n == 0) return 0;
    uint32_t available = array->count - index;
    if (n > available) n = available;
    uint32_t tail = available - n;
    memmove(array->data + index, array->data + index + n, (size_t)tail * 4);
    memset(array->data + index + tail, 0, (size_t)n * 4);
    array->count -= n;
    return n;
}

/*
================
dwarray_ZeroElements

Clears n elements from the index, cut to the end of the array; returns the count.
================
*/
uint32_t dwarray_ZeroElements(dwArray* array, uint32_t index, uint32_t value, uint32_t n) {
    if (!array) return 0;
    if (index < array->count) {
        uint32_t available = array->count - index;
        memset(array->data + index, 0, (size_t)(n < available ? n : available) * 4);
    }
    return array->count;
}

/*
================
dwarray_Clone
================
*/
dwArray* dwarray_Clone(const dwArray* array) {
    if (!array) return nullptr;
    Allocator* allocator = array->allocator;
    dwArray* clone = (dwArray*)allocator->alloc(allocator, sizeof(dwArray), 0, "dwArray");
    if (!clone) return nullptr;
    *clone = *array;
    clone->data = dwarray_AllocData(clone, array->capacity);
    if (array->capacity && !clone->data) {
        allocator->free(allocator, clone);
        return nullptr;
    }
    if (clone->data) memcpy(clone->data, array->data, (size_t)array->capacity * 4);
    return clone;
}

/*
================
dwarray_Copy
================
*/
bool dwarray_Copy(dwArray* dest, const dwArray* source) {
    if (!dest || !source || dest == source) return dest && dest == source;
    if (source->count > dest->capacity && !dwarray_Reserve(dest, source->count)) return false;
    if (source->count) memcpy(dest->data, source->data, (size_t)source->count * 4);
    if (dest->count > source->count) memset(dest->data + source->count, 0, (size_t)(dest->count - source->count) * 4);
    dest->count = source->count;
    return true;
}
