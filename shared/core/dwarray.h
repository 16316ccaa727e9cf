// Growable array of 32-bit values. Count and data are read directly.
#pragma once
#include <cstdint>
#include "shared/core/allocator.h"

struct dwArray {
    uint32_t count;
    uint32_t capacity;
    Allocator* allocator;
    uint32_t elementSize;  // always 4
    uint32_t* data;
};

dwArray* dwarray_Create(uint32_t capacity, Allocator* allocator);
void dwarray_Destroy(dwArray* array);
// True when the storage grew; the new elements are zero.
bool dwarray_Reserve(dwArray* array, uint32_t capacity);
uint32_t* dwarray_SetElements(dwArray* array, uint32_t index, const uint32_t* source, uint32_t n);
uint32_t* dwarray_InsertElements(dwArray* array, uint32_t index, const uint32_t* source, uint32_t n);
uint32_t dwarray_RemoveElements(dwArray* array, uint32_t index, uint32_t n);
uint32_t dwarray_ZeroElements(dwArray* array, uint32_t index, uint32_t value, uint32_t n);
dwArray* dwarray_Clone(const dwArray* array);
bool dwarray_Copy(dwArray* dest, const dwArray* source);
