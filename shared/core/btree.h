// Binary search tree of fixed-size elements keyed by unsigned 32-bit values.
// Nodes come from pages owned by the tree and are recycled through a free
// list, so steady insert and remove do not allocate. There is no balancing.
#pragma once
#include <cstdint>
#include "shared/core/allocator.h"
#include "shared/core/dwlist.h"

constexpr uint32_t BTREE_FRESH_KEY = 0x4F4F4F4F;

struct BTNode {
    uint32_t key;
    int32_t inUse;
    BTNode* parent;
    BTNode* left;   // also the free-list link
    BTNode* right;  // also the free-list link
    void* data;     // the element storage behind the header
};

struct BTree {
    BTNode* freeList;
    BTNode* root;
    uint32_t freeCount;
    uint32_t count;
    uint32_t stride;  // bytes from one node to the next in a page
    uint32_t nodesPerPage;
    uint32_t alignment;
    uint32_t elementSize;
    DWList* pages;  // extra node pages, made with the first one
    Allocator* allocator;
    uint8_t* firstPage;  // inside the tree's own allocation
};

// Walks the tree in pre-order: a node, its left subtree, then its right subtree.
struct BTIterator {
    BTree* tree;
    BTNode* current;
    BTNode* next;
    BTNode* previous;
    int32_t hasChildren;
    Allocator* allocator;
};

BTree* btree_Create(uint32_t elementSize, uint32_t nodesPerPage, uint32_t alignment, Allocator* allocator);
void btree_Destroy(BTree* tree);
void* btree_Insert(BTree* tree, uint32_t key);
void* btree_Find(const BTree* tree, uint32_t key);
void btree_Remove(BTree* tree, uint32_t key);
void btree_RemoveAll(BTree* tree);
uint32_t btree_GetCount(const BTree* tree);

BTIterator* btree_CreateIterator(BTree* tree);
BTIterator* btree_CreateIteratorAt(BTree* tree, uint32_t key);
void btree_IteratorNext(BTIterator* it);
void* btree_IteratorGetData(const BTIterator* it);
// The key of the current node; 0 at the end.
uint32_t btree_IteratorGetKey(const BTIterator* it);
int btree_IteratorIsDone(const BTIterator* it);
// Removes the current node from the tree and moves on to the next one.
void btree_IteratorRemove(BTIterator* it);
void btree_FreeIterator(BTIterator* it);
