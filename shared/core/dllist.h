// Doubly linked list of pointers whose nodes come from pages owned by the
// list; removed nodes are kept for reuse.
#pragma once
#include <cstdint>
#include "shared/core/allocator.h"

struct DLNode {
    void* data;
    DLNode* prev;
    DLNode* next;
};

struct DLPage {
    uint32_t nodeCount;
    uint32_t pad;
    DLPage* prev;
    DLPage* next;
    // followed by nodeCount nodes
};

struct DLList {
    Allocator* allocator;
    uint32_t nodesPerPage;
    uint32_t pageCount;
    DLPage* pages;     // the first page, inside the list's own allocation
    DLNode* freeList;  // linked through next
    DLNode* head;
    uint32_t count;
    uint32_t pad;
    DLPage firstPage;
    // followed by the first page's nodes
};

// Positive when a sorts after b.
typedef int (*DLListCompareFn)(const void* a, const void* b);

DLList* dllist_Create(uint32_t nodesPerPage, Allocator* allocator);
void dllist_Destroy(DLList* list);
// After the node, or at the head for a null node; null when out of memory.
DLNode* dllist_InsertAfter(DLList* list, DLNode* node, void* data);
DLNode* dllist_InsertSorted(DLList* list, DLListCompareFn compare, void* data);
void dllist_Remove(DLList* list, DLNode* node);
// Moves every node to the free nodes.
void dllist_RemoveAll(DLList* list);
