// Paged list of pointers: entries live in fixed pages so that the list can
// grow without moving what it holds, and entry i is found by shift and mask.
#pragma once
#include <cstdint>
#include "shared/core/allocator.h"

struct DWPage {
    DWPage* prev;
    DWPage* next;
    uint32_t used;  // entries in use in this page
    uint32_t pad;
    // followed by pageSize pointers
};

struct DWList {
    Allocator* allocator;
    uint32_t count;
    uint32_t pageSize;  // a power of two
    uint32_t mask;      // pageSize - 1
    uint32_t shift;     // log2(pageSize)
    uint32_t pageCount;
    DWPage* first;
    DWPage* last;
    int32_t sorted;  // when set, entries ascend and lookups stop early
    DWPage firstPage;
    // followed by the first page's pointers
};

DWList* dwlist_Create(uint32_t pageSize, Allocator* allocator);
void dwlist_Destroy(DWList* list);
uint32_t dwlist_Add(DWList* list, void* pointer);
void* dwlist_GetAt(const DWList* list, uint32_t index);
void* dwlist_SetAt(DWList* list, uint32_t index, void* pointer);
void* dwlist_RemoveAt(DWList* list, uint32_t index);
uint32_t dwlist_IndexOf(const DWList* list, const void* pointer);
void dwlist_Truncate(DWList* list, uint32_t count);
