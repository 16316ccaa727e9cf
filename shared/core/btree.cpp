// Binary search tree of fixed-size elements.
//
// A node is a header followed by its element, both inside one stride of a
// node page; the first page lives in the tree's own allocation and further
// pages are added when the free list runs dry and kept until the tree is
// destroyed. Removed nodes go to the front of the free list and are reused
// first, so a warm tree never allocates. Every walk is a loop over parent
// links: the tree is not balanced, and keys inserted in order make a chain
// as deep as the tree is large.
#include "shared/core/btree.h"
#include <cstring>
#include "shared/core/error.h"

// Node pages may not grow past this size in bytes.
constexpr uint64_t BTREE_MAX_PAGE_BYTES = 0x40000000;
constexpr uint32_t BTREE_PAGE_LIST_SIZE = 16;

static uint32_t btree_RoundUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

static uint8_t* btree_AlignPointer(void* pointer, uint32_t alignment) {
    uintptr_t p = (uintptr_t)pointer;
    return (uint8_t*)((p + alignment - 1) & ~(uintptr_t)(alignment - 1));
}

// Header bytes in front of each element, a multiple of the alignment so that
// the element is aligned whenever the node is.
static uint32_t btree_HeaderSize(uint32_t alignment) { return btree_RoundUp(sizeof(BTNode), alignment); }

// Lays out a page of fresh nodes and puts them in front of the free list.
static void btree_InitPage(BTree* tree, uint8_t* base) {
    uint32_t header = btree_HeaderSize(tree->alignment);
    BTNode* chain = tree->freeList;
    for (uint32_t i = tree->nodesPerPage; i-- > 0;) {
        BTNode* node = (BTNode*)(base + (size_t)i * tree->stride);
        node->key = BTREE_FRESH_KEY;
        node->inUse = 0;
        node->parent = nullptr;
        node->left = nullptr;
        node->right = chain;
        node->data = (uint8_t*)node + header;
        chain = node;
    }
    tree->freeList = chain;
    tree->freeCount += tree->nodesPerPage;
}

/*
================
btree_Create
================
*/
BTree* btree_Create(uint32_t elementSize, uint32_t nodesPerPage, uint32_t alignment, Allocator* allocator) {
    if (!allocator) allocator = &allocator_Default;
    allocator = allocator->get(allocator);
    // Node headers hold pointers, so nodes are at least pointer aligned.
    uint32_t align = alignof(BTNode);
    while (align < alignment && align < 4096) align <<= 1;
    if (nodesPerPage == 0) nodesPerPage = 1;
    uint64_t stride =
        (uint64_t)btree_HeaderSize(align) + (((uint64_t)elementSize + align - 1) & ~(uint64_t)(align - 1));
    uint64_t pageBytes = stride * nodesPerPage + align - 1;
    if (pageBytes + sizeof(BTree) > BTREE_MAX_PAGE_BYTES) {
        REPORT(ERROR_LEVEL_WARNING, "btree_Create: node page too large");
        return nullptr;
    }
    BTree* tree = (BTree*)allocator->alloc(allocator, (uint32_t)(sizeof(BTree) + pageBytes), 0, "New BTree");
    if (!tree) {
        REPORT(ERROR_LEVEL_WARNING, "btree_Create: out of memory");
        return nullptr;
    }
    memset(tree, 0, sizeof *tree);
    tree->stride = (uint32_t)stride;
    tree->nodesPerPage = nodesPerPage;
    tree->alignment = align;
    tree->elementSize = elementSize;
    tree->allocator = allocator;
    tree->firstPage = btree_AlignPointer(tree + 1, align);
    btree_InitPage(tree, tree->firstPage);
    return tree;
}

/*
================
btree_Destroy
================
*/
void btree_Destroy(BTree* tree) {
    if (!tree) return;
    if (tree->pages) {
        for (uint32_t i = 0; i < tree->pages->count; i++)
            tree->allocator->free(tree->allocator, dwlist_GetAt(tree->pages, i));
        dwlist_Destroy(tree->pages);
    }
    tree->allocator->free(tree->allocator, tree);
}

// A node from the free list, adding a page when it is empty; null when out of memory.
static BTNode* btree_TakeNode(BTree* tree) {
    if (!tree->freeList) {
        uint32_t bytes = tree->stride * tree->nodesPerPage + tree->alignment - 1;
        if (!tree->pages) {
            tree->pages = dwlist_Create(BTREE_PAGE_LIST_SIZE, &allocator_Default);
            if (!tree->pages) return nullptr;
        }
        void* raw = tree->allocator->alloc(tree->allocator, bytes, 0, "New Btree NDPage");
        if (!raw) {
            REPORT(ERROR_LEVEL_WARNING, "btree_Insert: out of memory");
            return nullptr;
        }
        if (!dwlist_Add(tree->pages, raw)) {
            tree->allocator->free(tree->allocator, raw);
            return nullptr;
        }
        btree_InitPage(tree, btree_AlignPointer(raw, tree->alignment));
    }
    BTNode* node = tree->freeList;
    tree->freeList = node->right;
    tree->freeCount--;
    return node;
}

static void btree_FreeNode(BTree* tree, BTNode* node) {
    node->inUse = 0;
    node->parent = nullptr;
    node->left = nullptr;
    node->right = tree->freeList;
    tree->freeList = node;
    tree->freeCount++;
}

static BTNode* btree_FindNode(const BTree* tree, uint32_t key) {
    BTNode* node = tree ? tree->root : nullptr;
    while (node && node->key != key) node = key > node->key ? node->right : node->left;
    return node;
}

/*
================
btree_Insert

Returns the key's element storage, adding the key when absent. A reused
node's storage keeps whatever it held.
================
*/
void* btree_Insert(BTree* tree, uint32_t key) {
    if (!tree) return nullptr;
    BTNode* parent = nullptr;
    BTNode** link = &tree->root;
    while (*link) {
        if ((*link)->key == key) return (*link)->data;
        parent = *link;
        link = key > parent->key ? &parent->right : &parent->left;
    }
    BTNode* node = btree_TakeNode(tree);
    if (!node) return nullptr;
    node->key = key;
    node->parent = parent;
    node->left = nullptr;
    node->right = nullptr;
    node->inUse = 1;
    *link = node;
    tree->count++;
    return node->data;
}

/*
================
btree_Find
================
*/
void* btree_Find(const BTree* tree, uint32_t key) {
    BTNode* node = btree_FindNode(tree, key);
    return node ? node->data : nullptr;
}

// Unlinks a node. With two children the left child takes the node's place,
// its old right subtree hangs left of the smallest node of the right subtree
// and the right subtree becomes its right subtree.
static void btree_RemoveNode(BTree* tree, BTNode* node) {
    BTNode* replacement;
    if (node->left && node->right) {
        BTNode* left = node->left;
        BTNode* right = node->right;
        if (BTNode* hang = left->right) {
            BTNode* smallest = right;
            while (smallest->left) smallest = smallest->left;
            smallest->left = hang;
            hang->parent = smallest;
        }
        left->right = right;
        right->parent = left;
        replacement = left;
    } else {
        replacement = node->left ? node->left : node->right;
    }
    BTNode* parent = node->parent;
    if (replacement) replacement->parent = parent;
    if (!parent)
        tree->root = replacement;
    else if (parent->left == node)
        parent->left = replacement;
    else
        parent->right = replacement;
    btree_FreeNode(tree, node);
    tree->count--;
}

/*
================
btree_Remove
================
*/
void btree_Remove(BTree* tree, uint32_t key) {
    BTNode* node = btree_FindNode(tree, key);
    if (node) btree_RemoveNode(tree, node);
}

/*
================
btree_RemoveAll

Every node of every page goes back to the free list; the pages stay.
================
*/
void btree_RemoveAll(BTree* tree) {
    if (!tree) return;
    tree->root = nullptr;
    tree->freeList = nullptr;
    tree->freeCount = 0;
    tree->count = 0;
    btree_InitPage(tree, tree->firstPage);
    if (tree->pages)
        for (uint32_t i = 0; i < tree->pages->count; i++)
            btree_InitPage(tree, btree_AlignPointer(dwlist_GetAt(tree->pages, i), tree->alignment));
}

uint32_t btree_GetCount(const BTree* tree) { return tree ? tree->count : 0; }

// The node after this one in pre-order, or null at the end.
static BTNode* btree_PreorderNext(BTNode* node) {
    if (!node) return nullptr;
    if (node->left) return node->left;
    if (node->right) return node->right;
    BTNode* child = node;
    for (BTNode* parent = node->parent; parent; child = parent, parent = parent->parent)
        if (parent->left == child && parent->right) return parent->right;
    return nullptr;
}

static void btree_IteratorSet(BTIterator* it, BTNode* previous, BTNode* node) {
    it->previous = previous;
    it->current = node;
    it->hasChildren = node && (node->left || node->right);
    it->next = btree_PreorderNext(node);
}

static BTIterator* btree_NewIterator(BTree* tree, BTNode* start) {
    BTIterator* it = (BTIterator*)tree->allocator->alloc(tree->allocator, sizeof(BTIterator), 0, "BTIterator");
    if (!it) {
        REPORT(ERROR_LEVEL_WARNING, "btree_CreateIterator: out of memory");
        return nullptr;
    }
    it->tree = tree;
    it->allocator = tree->allocator;
    btree_IteratorSet(it, nullptr, start);
    return it;
}

/*
================
btree_CreateIterator

An iterator at the root; at nothing for an empty tree.
================
*/
BTIterator* btree_CreateIterator(BTree* tree) {
    if (!tree) return nullptr;
    return btree_NewIterator(tree, tree->root);
}

/*
================
btree_CreateIteratorAt

An iterator at the key's node, null when the key is absent.
================
*/
BTIterator* btree_CreateIteratorAt(BTree* tree, uint32_t key) {
    BTNode* node = btree_FindNode(tree, key);
    if (!node) return nullptr;
    return btree_NewIterator(tree, node);
}

/*
================
btree_IteratorNext

The successor is taken from the tree as it is now, so keys inserted below the
current node during a walk are visited too.
================
*/
void btree_IteratorNext(BTIterator* it) {
    if (!it || !it->current) return;
    btree_IteratorSet(it, it->current, btree_PreorderNext(it->current));
}

void* btree_IteratorGetData(const BTIterator* it) { return it && it->current ? it->current->data : nullptr; }

uint32_t btree_IteratorGetKey(const BTIterator* it) { return it && it->current ? it->current->key : 0; }

int btree_IteratorIsDone(const BTIterator* it) { return !it || !it->current; }

/*
================
btree_IteratorRemove

The pre-order successor is found before the node goes: for a node with
children it is the child that takes the node's place, whose subtree then
holds every node of the old one, so the walk still meets each key once.
================
*/
void btree_IteratorRemove(BTIterator* it) {
    if (!it || !it->current) return;
    BTNode* node = it->current;
    BTNode* next = btree_PreorderNext(node);
    btree_RemoveNode(it->tree, node);
    btree_IteratorSet(it, it->previous, next);
}

void btree_FreeIterator(BTIterator* it) {
    if (!it) return;
    it->allocator->free(it->allocator, it);
}
