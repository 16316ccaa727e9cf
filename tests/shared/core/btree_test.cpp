/*
 * An unbalanced binary search tree with uint32_t keys is checked here for shape, storage and
 * memory use. btree_Insert hands back raw element storage, which the tests fill themselves and
 * later look up again to see that it stayed with its key. Since nothing rebalances, insertion
 * order decides the shape, and the pre-order walk from an iterator makes that shape visible. A
 * counting allocator shared through the fixture shows when pages are taken, makes allocation fail
 * on demand and reveals blocks left after btree_Destroy.
 */
#include "shared/core/btree.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <random>
#include <vector>
#include "support/counting_allocator.h"

namespace {

// The key is repeated in the element so that a test can tell whether the storage found under a key
// is really that key's after removals have moved links about.
struct Element {
    uint32_t key;
    uint32_t value;
    double weight;  // makes the element want 8-byte alignment
};

// The walk ends with a finished iterator, which must return null data and still has to be freed.
std::vector<uint32_t> PreorderKeys(BTree* tree) {
    std::vector<uint32_t> keys;
    BTIterator* it = btree_CreateIterator(tree);
    for (; !btree_IteratorIsDone(it); btree_IteratorNext(it)) keys.push_back(btree_IteratorGetKey(it));
    EXPECT_EQ(btree_IteratorGetData(it), nullptr);
    btree_FreeIterator(it);
    return keys;
}

// True when the sequence is the pre-order walk of a binary search tree
// (each key is below every later key that follows a larger ancestor).
bool IsSearchTreePreorder(const std::vector<uint32_t>& keys) {
    // The stack holds keys whose right side has not been entered. A larger key pops the smaller
    // ones, and from then on nothing at or below the last popped key may follow. For 5, 3, 8, 4: 8
    // pops 3 and 5, lower becomes 6, and 4 fails.
    std::vector<uint32_t> stack;
    uint64_t lower = 0;
    for (uint32_t key : keys) {
        if (key < lower) return false;
        while (!stack.empty() && stack.back() < key) {
            lower = (uint64_t)stack.back() + 1;
            stack.pop_back();
        }
        stack.push_back(key);
    }
    return true;
}

class BTreeTest : public ::testing::Test {
protected:
    CountingAllocator alloc;
    BTree* tree = nullptr;
    // Pages hold 4 nodes and elements are aligned to 16, more than Element itself needs. Several
    // tests count on the 4.
    void SetUp() override { tree = btree_Create(sizeof(Element), 4, 16, alloc.get()); }
    void TearDown() override {
        // The tree has to go first, or its own blocks would be counted as leaks.
        btree_Destroy(tree);
        EXPECT_TRUE(alloc.live.empty()) << "tree left blocks behind";
    }
    // The order of the list matters, as it fixes the shape of the tree.
    void insertAll(std::initializer_list<uint32_t> keys) {
        for (uint32_t k : keys) ((Element*)btree_Insert(tree, k))->key = k;
    }
};

TEST_F(BTreeTest, CreateGetsTheAllocatorOnceAndAlignsElements) {
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(alloc.gets, 1);
    EXPECT_TRUE(alloc.hasTag("New BTree"));
    // Forty nodes at 4 a page take ten pages, so alignment is checked at each place within a page
    // and across pages.
    for (uint32_t k = 0; k < 40; k++) {  // spans several node pages
        void* data = btree_Insert(tree, k * 7919u);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ((uintptr_t)data % 16, 0u) << "key " << k;
    }
    EXPECT_TRUE(alloc.hasTag("New Btree NDPage"));
}

TEST_F(BTreeTest, InsertOfAnExistingKeyReturnsTheSameStorage) {
    void* first = btree_Insert(tree, 42);
    ((Element*)first)->value = 99;
    // The second insert must neither add a node nor clear the element, so the 99 is still there.
    EXPECT_EQ(btree_Insert(tree, 42), first);
    EXPECT_EQ(btree_GetCount(tree), 1u);
    EXPECT_EQ(((Element*)btree_Find(tree, 42))->value, 99u);
    EXPECT_EQ(btree_Find(tree, 41), nullptr);
}

TEST_F(BTreeTest, PreorderWalkVisitsNodeThenLeftThenRight) {
    insertAll({5, 3, 8, 1});
    EXPECT_EQ(PreorderKeys(tree), (std::vector<uint32_t>{5, 3, 1, 8}));
    // 4 goes right of 3, 9 and 7 go under 8, and 0 goes under 1; the first four keys keep their
    // relative order.
    insertAll({4, 9, 7, 0});
    EXPECT_EQ(PreorderKeys(tree), (std::vector<uint32_t>{5, 3, 1, 0, 4, 8, 7, 9}));
}

TEST_F(BTreeTest, IteratorAtKeyContinuesThePreorderFromThere) {
    insertAll({5, 3, 8, 1, 4});
    BTIterator* it = btree_CreateIteratorAt(tree, 3);
    std::vector<uint32_t> keys;
    for (; !btree_IteratorIsDone(it); btree_IteratorNext(it))
        keys.push_back(((Element*)btree_IteratorGetData(it))->key);
    btree_FreeIterator(it);
    // 3 comes with its subtree, 1 and 4, and then the walk climbs to 8, the right side of 5. The
    // root itself is earlier in the order and is not visited.
    EXPECT_EQ(keys, (std::vector<uint32_t>{3, 1, 4, 8}));
    // An absent key gives no iterator at all, unlike an empty tree, which gives one that is
    // already done.
    EXPECT_EQ(btree_CreateIteratorAt(tree, 77), nullptr);
}

TEST_F(BTreeTest, EmptyTreeIteratorIsDoneAtOnce) {
    BTIterator* it = btree_CreateIterator(tree);
    ASSERT_NE(it, nullptr);
    EXPECT_TRUE(btree_IteratorIsDone(it));
    EXPECT_EQ(btree_IteratorGetData(it), nullptr);
    // Moving on or removing at the end must do nothing, and the iterator stays done.
    btree_IteratorNext(it);
    btree_IteratorRemove(it);
    EXPECT_TRUE(btree_IteratorIsDone(it));
    btree_FreeIterator(it);
}

// In a search tree with distinct keys the pre-order sequence determines the shape, so comparing
// preorderAfter checks the links and not just which keys are left.
struct RemovalCase {
    const char* name;
    std::vector<uint32_t> insert;
    uint32_t remove;
    std::vector<uint32_t> preorderAfter;
};

TEST_F(BTreeTest, RemovalShapes) {
    const RemovalCase cases[] = {
        {"leaf", {5, 3, 8}, 8, {5, 3}},
        {"left child with only a right child", {10, 5, 15, 7, 6, 8}, 5, {10, 7, 6, 8, 15}},
        {"root of a two-level tree", {5, 3, 8}, 5, {3, 8}},
        // The left child 3 takes 5's place, its right subtree (4) hangs left
        // of 7, the smallest node of 5's right subtree.
        {"two children", {5, 3, 8, 1, 4, 7, 9}, 5, {3, 1, 8, 7, 4, 9}},
        {"root with only a right child", {5, 8, 9}, 5, {8, 9}},
        {"absent key", {5, 3}, 4, {5, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One tree serves all cases, so each also runs on nodes given back by the previous one.
        btree_RemoveAll(tree);
        for (uint32_t k : c.insert) ((Element*)btree_Insert(tree, k))->key = k;
        btree_Remove(tree, c.remove);
        EXPECT_EQ(PreorderKeys(tree), c.preorderAfter);
        EXPECT_EQ(btree_GetCount(tree), c.preorderAfter.size());
        for (uint32_t k : c.preorderAfter) {
            Element* e = (Element*)btree_Find(tree, k);
            ASSERT_NE(e, nullptr) << k;
            // Removal may relink nodes, but the data must still belong to the key that finds it.
            EXPECT_EQ(e->key, k);
        }
        EXPECT_EQ(btree_Find(tree, c.remove), nullptr);
    }
}

TEST_F(BTreeTest, ManyRandomKeysMatchAStdMap) {
    // A fixed seed keeps a failure repeatable.
    std::mt19937 gen(1234);
    std::map<uint32_t, uint32_t> model;
    for (int round = 0; round < 20000; round++) {
        // With 3000 keys over 20000 rounds, keys recur often, which brings in removal of absent
        // keys and insertion over existing ones.
        uint32_t key = gen() % 3000;
        if (gen() % 3 == 0) {
            btree_Remove(tree, key);
            model.erase(key);
        } else {
            Element* e = (Element*)btree_Insert(tree, key);
            ASSERT_NE(e, nullptr);
            e->key = key;
            e->value = (uint32_t)round;
            model[key] = (uint32_t)round;
        }
        ASSERT_EQ(btree_GetCount(tree), model.size());
    }
    for (uint32_t key = 0; key < 3000; key++) {
        Element* e = (Element*)btree_Find(tree, key);
        auto found = model.find(key);
        ASSERT_EQ(e != nullptr, found != model.end()) << key;
        if (e) {
            EXPECT_EQ(e->key, key);
            EXPECT_EQ(e->value, found->second);
        }
    }
    std::vector<uint32_t> walk = PreorderKeys(tree);
    EXPECT_TRUE(IsSearchTreePreorder(walk));
    // The walk is in pre-order while the map is ascending, so a sorted copy is compared. The order
    // check above proves the shape; this one proves the set of keys.
    std::vector<uint32_t> sorted = walk;
    std::sort(sorted.begin(), sorted.end());
    std::vector<uint32_t> expected;
    for (auto& kv : model) expected.push_back(kv.first);
    EXPECT_EQ(sorted, expected);
}

TEST_F(BTreeTest, KeysInOrderMakeADeepChainThatStillWorks) {
    // No balancing: 5000 ascending keys make a chain 5000 deep, which every
    // walk must handle without recursion.
    for (uint32_t k = 0; k < 5000; k++) ((Element*)btree_Insert(tree, k))->key = k;
    std::vector<uint32_t> walk = PreorderKeys(tree);
    ASSERT_EQ(walk.size(), 5000u);
    // Each node has just a right child, so pre-order and ascending order are the same here.
    for (uint32_t k = 0; k < 5000; k++) EXPECT_EQ(walk[k], k);
    for (uint32_t k = 0; k < 5000; k += 2) btree_Remove(tree, k);
    EXPECT_EQ(btree_GetCount(tree), 2500u);
    for (uint32_t k = 0; k < 5000; k++) EXPECT_EQ(btree_Find(tree, k) != nullptr, k % 2 == 1) << k;
}

TEST_F(BTreeTest, IteratorRemoveMovesOnAndMeetsEveryKeyOnce) {
    std::mt19937 gen(99);
    std::map<uint32_t, int> seen;
    for (int i = 0; i < 500; i++) {
        uint32_t k = gen() % 100000;
        ((Element*)btree_Insert(tree, k))->key = k;
        // The random keys may repeat, and the map merges repeats just as the tree does. That is
        // why the number left is counted from the map later.
        seen[k] = 0;
    }
    BTIterator* it = btree_CreateIterator(tree);
    while (!btree_IteratorIsDone(it)) {
        uint32_t k = btree_IteratorGetKey(it);
        EXPECT_EQ(((Element*)btree_IteratorGetData(it))->key, k);
        seen[k]++;
        // btree_IteratorRemove already steps to the next node, so calling btree_IteratorNext after
        // it would skip a key. The key is read beforehand because the node is gone afterwards.
        if (k % 3 != 0)
            btree_IteratorRemove(it);
        else
            btree_IteratorNext(it);
    }
    btree_FreeIterator(it);
    size_t left = 0;
    for (auto& [k, n] : seen) {
        EXPECT_EQ(n, 1) << k;
        EXPECT_EQ(btree_Find(tree, k) != nullptr, k % 3 == 0) << k;
        left += k % 3 == 0;
    }
    EXPECT_EQ(btree_GetCount(tree), left);
    EXPECT_TRUE(IsSearchTreePreorder(PreorderKeys(tree)));
}

TEST_F(BTreeTest, WarmTreeReusesNodesWithoutAllocating) {
    // Sixty-four nodes fill 16 pages, and no later round holds more than 64, so the free nodes
    // must cover them all.
    for (uint32_t k = 0; k < 64; k++) btree_Insert(tree, k * 31u);
    int allocsWarm = alloc.allocs;
    for (int round = 0; round < 10; round++) {
        btree_RemoveAll(tree);
        EXPECT_EQ(btree_GetCount(tree), 0u);
        EXPECT_EQ(btree_Find(tree, 31), nullptr);
        for (uint32_t k = 0; k < 64; k++) ASSERT_NE(btree_Insert(tree, k * 17u + round), nullptr);
        for (uint32_t k = 0; k < 64; k += 2) btree_Remove(tree, k * 17u + round);
        for (uint32_t k = 0; k < 64; k += 2) ASSERT_NE(btree_Insert(tree, k * 17u + round), nullptr);
    }
    EXPECT_EQ(alloc.allocs, allocsWarm);
    // A freed node is the first to be reused.
    void* storage = btree_Find(tree, 17u + 9);
    btree_Remove(tree, 17u + 9);
    EXPECT_EQ(btree_Insert(tree, 123456), storage);
}

TEST_F(BTreeTest, InsertReturnsNullWhenNoPageCanBeHad) {
    for (uint32_t k = 0; k < 4; k++) ASSERT_NE(btree_Insert(tree, k), nullptr);  // the first page
    // Zero makes the very next allocation fail, and -1 below lifts the limit. The first page is
    // full, so the fifth key needs a new one.
    alloc.failAfter = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(btree_Insert(tree, 100), nullptr);
    testing::internal::GetCapturedStderr();
    // The failed insert must leave the tree as it was, and the same key can be inserted once
    // memory is available.
    EXPECT_EQ(btree_GetCount(tree), 4u);
    alloc.failAfter = -1;
    EXPECT_NE(btree_Insert(tree, 100), nullptr);
    EXPECT_EQ(btree_GetCount(tree), 5u);
}

TEST(BTree, NullTreeAndDefaultAllocator) {
    EXPECT_EQ(btree_Insert(nullptr, 1), nullptr);
    EXPECT_EQ(btree_Find(nullptr, 1), nullptr);
    EXPECT_EQ(btree_GetCount(nullptr), 0u);
    btree_Remove(nullptr, 1);
    // Three byte elements, two to a page, no alignment asked for and no allocator given.
    BTree* tree = btree_Create(3, 2, 0, nullptr);
    ASSERT_NE(tree, nullptr);
    // Filling all 3 bytes would damage a neighbouring node if elements overlapped; ten keys spread
    // this over five pages.
    for (uint32_t k = 0; k < 10; k++) memset(btree_Insert(tree, k), 0xAB, 3);
    EXPECT_EQ(btree_GetCount(tree), 10u);
    btree_Destroy(tree);
}

}  // namespace
