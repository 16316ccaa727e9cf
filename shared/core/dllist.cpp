// Doubly linked list of pointers.
//
// The first page of nodes follows the list record; when the free nodes run
// out another page is linked in after the first. Pages are freed only by
// dllist_Destroy, so a list that shrinks and grows again does not allocate.
#include "shared/core/dllist.h"
#include <cstddef>
#include <cstring>
#include "shared/core/error.h"

static_assert(offsetof(DLList, firstPage) + sizeof(DLPage) == sizeof(DLList),
              "the first page's nodes must follow the record directly");

constexpr uint32_t DLLIST_MAX_NODES_PER_PAGE = 1u << 24;

static DLNode* dllist_PageNodes(DLPage* page) { return (DLNode*)(page + 1); }

static void dllist_FreePageNodes(DLList* list, DLPage* page) {
    DLNode* nodes = dllist_PageNodes(page);
    for (uint32_t i = page->nodeCount; i-- > 0;) {
        nodes[i].data = nullptr;
        nodes[i].prev = nullptr;
        nodes[i].next = list->freeList;
        list->freeList = &nodes[i];
    }
}

/*
================
dllist_Create
================
*/
DLList* dllist_Create(uint32_t nodesPerPage, Allocator* allocator) {
    if (!allocator) allocator = &allocator_Default;
    allocator = allocator->get(allocator);
    if (nodesPerPage == 0) nodesPerPage = 1;
    if (nodesPerPage > DLLIST_MAX_NODES_PER_PAGE) nodesPerPage = DLLIST_MAX_NODES_PER_PAGE;
    DLList* list = (DLList*)allocator->alloc(allocator, (uint32_t)(sizeof(DLList) + nodesPerPage * sizeof(DLNode)), 0,
                                             "Double Linked List");
    if (!list) {
        REPORT(ERROR_LEVEL_WARNING, "dllist_Create: out of memory");
        return nullptr;
    }
    memset(list, 0, sizeof *list);
    list->allocator = allocator;
    list->nodesPerPage = nodesPerPage;
    list->pageCount = 1;
    list->pages = &list->firstPage;
    list->firstPage.nodeCount = nodesPerPage;
    dllist_FreePageNodes(list, &list->firstPage);
    return list;
}

/*
================
dllist_Destroy

Frees every page and the list, never the data the nodes point at.
================
*/
void dllist_Destroy(DLList* list) {
    if (!list) return;
    DLPage* page = list->pages->next;
    while (page) {
        DLPage* next = page->next;
        list->allocator->free(list->allocator, page);
        page = next;
    }
    list->allocator->free(list->allocator, list);
}

static DLNode* dllist_TakeNode(DLList* list) {
    if (!list->freeList) {
        DLPage* page = (DLPage*)list->allocator->alloc(
            list->allocator, (uint32_t)(sizeof(DLPage) + list->nodesPerPage * sizeof(DLNode)), 0, "DLList Page");
        if (!page) {
            REPORT(ERROR_LEVEL_WARNING, "dllist_InsertAfter: out of memory");
            return nullptr;
        }
        memset(page, 0, sizeof *page);
        page->nodeCount = list->nodesPerPage;
        DLPage* first = list->pages;
        page->prev = first;
        page->next = first->next;
        if (first->next) first->next->prev = page;
        first->next = page;
        list->pageCount++;
        dllist_FreePageNodes(list, page);
    }
    DLNode* node = list->freeList;
    list->freeList = node->next;
    return node;
}

/*
================
dllist_InsertAfter
================
*/
DLNode* dllist_InsertAfter(DLList* list, DLNode* node, void* data) {
    if (!list) return nullptr;
    DLNode* fresh = dllist_TakeNode(list);
    if (!fresh) return nullptr;
    fresh->data = data;
    if (node) {
        fresh->prev = node;
        fresh->next = node->next;
        if (node->next) node->next->prev = fresh;
        node->next = fresh;
    } else {
        fresh->prev = nullptr;
        fresh->next = list->head;
        if (list->head) list->head->prev = fresh;
        list->head = fresh;
    }
    list->count++;
    return fresh;
}

/*
================
dllist_InsertSorted

Inserts before the first node whose data compares above the new data, or
at the end; equal data thus keeps the order of insertion.
================
*/
DLNode* dllist_InsertSorted(DLList* list, DLListCompareFn compare, void* data) {
    if (!list || !compare) return nullptr;
    DLNode* after = nullptr;
    for (DLNode* node = list->head; node; node = node->next) {
        if (compare(node->data, data) > 0) break;
        after = node;
    }
    return dllist_InsertAfter(list, after, data);
}

/*
================
dllist_Remove

Unlinks the node and puts it at the head of the free nodes.
================
*/
void dllist_Remove(DLList* list, DLNode* node) {
    if (!list || !node || !list->head) return;
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next) node->next->prev = node->prev;
    node->data = nullptr;
    node->prev = nullptr;
    node->next = list->freeList;
    list->freeList = node;
    list->count--;
}

void dllist_RemoveAll(DLList* list) {
    if (!list) return;
    while (list->head) dllist_Remove(list, list->head);
}
