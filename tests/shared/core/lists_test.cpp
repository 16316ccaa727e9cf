// Lists, arrays, the paged stack and the priority queue.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "shared/core/dllist.h"
#include "shared/core/dwarray.h"
#include "shared/core/dwlist.h"
#include "shared/core/pqueue.h"
#include "shared/core/stack.h"
#include "support/counting_allocator.h"
#include "support/report_capture.h"

namespace {

// Makes distinct pointer values that are only compared by these tests. Larger n gives a larger
// address, which the sorted search relies on, and P(0) is null.
void* P(uintptr_t n) { return (void*)(n * 16); }

// ---- dwList ----

std::vector<void*> Contents(const DWList* list) {
    // Reads through dwlist_GetAt, so the entries come out in index order whatever page they are
    // on.
    std::vector<void*> out;
    for (uint32_t i = 0; i < list->count; i++) out.push_back(dwlist_GetAt(list, i));
    return out;
}

TEST(DWList, PageSizeIsRoundedToAPowerOfTwo) {
    CountingAllocator alloc;
    DWList* list = dwlist_Create(5, alloc.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(alloc.gets, 1);
    EXPECT_TRUE(alloc.hasTag("dwlist_Create"));
    // A page size of 8 gives mask 7 and shift 3, so an index splits into page and slot: 21 >> 3 is
    // page 2 and 21 & 7 is slot 5.
    EXPECT_EQ(list->pageSize, 8u);
    EXPECT_EQ(list->mask, 7u);
    EXPECT_EQ(list->shift, 3u);
    EXPECT_EQ(list->sorted, 0);
    dwlist_Destroy(list);
    EXPECT_TRUE(alloc.live.empty());
}

TEST(DWList, RemoveAtMovesTheLastIntoTheHole) {
    DWList* list = dwlist_Create(4, nullptr);
    dwlist_Add(list, P(1));
    dwlist_Add(list, P(2));
    // Adding returns the new count, not the index of the entry.
    EXPECT_EQ(dwlist_Add(list, P(3)), 3u);
    // The order is not kept: removing index 0 from 1, 2, 3 leaves 3, 2. Code that removes while
    // walking upward must look at the same index again.
    EXPECT_EQ(dwlist_RemoveAt(list, 0), P(1));
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(3), P(2)}));
    // An index equal to the count is already out of range and gives null, for removing, reading
    // and setting alike.
    EXPECT_EQ(dwlist_RemoveAt(list, 2), nullptr);
    EXPECT_EQ(dwlist_GetAt(list, 2), nullptr);
    // Setting returns the entry that was replaced.
    EXPECT_EQ(dwlist_SetAt(list, 1, P(9)), P(2));
    EXPECT_EQ(dwlist_SetAt(list, 2, P(9)), nullptr);
    EXPECT_EQ(Contents(list), (std::vector<void*>{P(3), P(9)}));
    dwlist_Destroy(list);
}

TEST(DWList, IndexOfFindsAnEntryOnTheThirdPage) {
    DWList* list = dwlist_Create(8, nullptr);
    for (uintptr_t i = 0; i < 30; i++) dwlist_Add(list, P(i + 1));
    // Thirty entries in pages of 8 take four pages, the last one holding 6.
    EXPECT_EQ(list->pageCount, 4u);
    EXPECT_EQ(dwlist_IndexOf(list, P(2 * 8 + 5 + 1)), 21u);  // page 2, slot 5
    // A miss returns the count, so callers have to compare the result with the count and not with
    // -1.
    EXPECT_EQ(dwlist_IndexOf(list, P(999)), 30u);
    dwlist_Destroy(list);
}

TEST(DWList, SortedIndexOfStopsAtTheFirstLargerEntry) {
    DWList* list = dwlist_Create(4, nullptr);
    for (uintptr_t v : {2, 4, 6, 8, 10}) dwlist_Add(list, P(v));
    // The test sets the flag itself, after adding the entries in ascending order. The flag lets a
    // search give up at the first larger entry, so it must not be set on an unordered list.
    list->sorted = 1;
    EXPECT_EQ(dwlist_IndexOf(list, P(8)), 3u);
    // The expected 5 is the count, meaning not found; the search for P(5) ends at P(6).
    EXPECT_EQ(dwlist_IndexOf(list, P(5)), 5u);
    dwlist_SetAt(list, 4, P(1));  // out of order: a sorted search no longer reaches it
    EXPECT_EQ(dwlist_IndexOf(list, P(1)), 5u);
    list->sorted = 0;
    EXPECT_EQ(dwlist_IndexOf(list, P(1)), 4u);
    dwlist_Destroy(list);
}

TEST(DWList, MatchesAVectorAndReusesPagesAfterRemoval) {
    CountingAllocator alloc;
    DWList* list = dwlist_Create(4, alloc.get());
    std::vector<void*> model;
    std::mt19937 gen(5);
    for (int round = 0; round < 4000; round++) {
        // Three adds for every two removals on average, so the list grows over the run to some
        // hundreds of entries. An empty model forces an add, which also keeps the modulo below
        // from dividing by zero.
        if (model.empty() || gen() % 5 < 3) {
            void* p = P(gen() % 1000 + 1);
            ASSERT_EQ(dwlist_Add(list, p), model.size() + 1);
            model.push_back(p);
        } else {
            uint32_t i = gen() % model.size();
            ASSERT_EQ(dwlist_RemoveAt(list, i), model[i]);
            // The model removes the same way as the list, by copying its last entry into the hole.
            // When i is the last index this copies the entry onto itself and the pop removes it.
            model[i] = model.back();
            model.pop_back();
        }
    }
    EXPECT_EQ(Contents(list), model);
    // Emptied pages stay: refilling to the high-water mark allocates nothing.
    uint32_t pages = list->pageCount;
    int allocs = alloc.allocs;
    while (list->count) dwlist_RemoveAt(list, 0);
    // Four entries a page fill each page the list already owns, right up to its high-water mark.
    for (uint32_t i = 0; i < pages * 4; i++) dwlist_Add(list, P(i));
    EXPECT_EQ(alloc.allocs, allocs);
    EXPECT_EQ(list->pageCount, pages);
    dwlist_Destroy(list);
    EXPECT_TRUE(alloc.live.empty());
}

TEST(DWList, TruncateFreesThePagesBehindTheLastEntry) {
    CountingAllocator alloc;
    DWList* list = dwlist_Create(4, alloc.get());
    for (uintptr_t i = 0; i < 18; i++) dwlist_Add(list, P(i));
    // Eighteen entries in pages of 4 need five pages; cutting to 8 leaves exactly two full ones.
    EXPECT_EQ(list->pageCount, 5u);
    dwlist_Truncate(list, 20);  // not below the count: nothing
    EXPECT_EQ(list->count, 18u);
    dwlist_Truncate(list, 8);
    EXPECT_EQ(list->count, 8u);
    EXPECT_EQ(list->pageCount, 2u);
    EXPECT_EQ(alloc.live.size(), 2u);  // the list and its second page
    EXPECT_EQ(dwlist_GetAt(list, 7), P(7));
    EXPECT_EQ(dwlist_GetAt(list, 8), nullptr);
    // Both pages are full here, so this add has to get a page again after the truncation freed the
    // old ones.
    EXPECT_EQ(dwlist_Add(list, P(100)), 9u);
    EXPECT_EQ(dwlist_GetAt(list, 8), P(100));
    dwlist_Truncate(list, 0);
    // The first page lives in the same block as the list, so it stays even at count zero and a
    // single block remains live.
    EXPECT_EQ(list->pageCount, 1u);
    EXPECT_EQ(alloc.live.size(), 1u);
    EXPECT_EQ(dwlist_Add(list, P(5)), 1u);
    EXPECT_EQ(dwlist_GetAt(list, 0), P(5));
    dwlist_Destroy(list);
    EXPECT_TRUE(alloc.live.empty());
}

// ---- dwArray ----

std::vector<uint32_t> Elements(const dwArray* a) { return std::vector<uint32_t>(a->data, a->data + a->count); }

TEST(DWArray, CreateTagsAndReserve) {
    CountingAllocator alloc;
    dwArray* a = dwarray_Create(6, alloc.get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(alloc.gets, 1);
    EXPECT_TRUE(alloc.hasTag("dwArray6"));
    EXPECT_TRUE(alloc.hasTag("dwarraydata"));
    EXPECT_EQ(a->elementSize, 4u);
    uint32_t v[] = {1, 2, 3};
    dwarray_SetElements(a, 0, v, 3);
    // Reserve returns true when the storage grew. Six is already the capacity, so nothing happens;
    // growing to 10 keeps the three elements and clears the rest.
    EXPECT_FALSE(dwarray_Reserve(a, 6));
    EXPECT_TRUE(dwarray_Reserve(a, 10));
    EXPECT_EQ(a->capacity, 10u);
    EXPECT_EQ(Elements(a), (std::vector<uint32_t>{1, 2, 3}));
    for (uint32_t i = 3; i < 10; i++) EXPECT_EQ(a->data[i], 0u);
    dwarray_Destroy(a);
    EXPECT_TRUE(alloc.live.empty());
}

// A write ends the array where the run ends, even if that shortens it: one element written at
// index 2 of ten leaves a count of 3, and the seven behind it are gone.
TEST(DWArray, SetElementsSetsTheCountToTheEndOfTheRun) {
    dwArray* a = dwarray_Create(4, nullptr);
    uint32_t ten[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(dwarray_SetElements(a, 0, ten, 10), a->data);
    EXPECT_GE(a->capacity, 10u);
    uint32_t one = 7;
    EXPECT_EQ(dwarray_SetElements(a, 2, &one, 1), a->data + 2);
    EXPECT_EQ(a->count, 3u);
    EXPECT_EQ(Elements(a), (std::vector<uint32_t>{10, 11, 7}));
    // Appending at the count, and writing past it leaves zeroes in the gap.
    dwarray_SetElements(a, 3, &one, 1);
    // The count is 4 here, so elements 4 and 5 become part of the array without being written.
    // Their storage still held 14 and 15 from the first run, so the gap has to be cleared
    // explicitly.
    dwarray_SetElements(a, 6, &one, 1);
    EXPECT_EQ(Elements(a), (std::vector<uint32_t>{10, 11, 7, 7, 0, 0, 7}));
    // A null source, an empty run and a null array are each refused with a null result.
    EXPECT_EQ(dwarray_SetElements(a, 0, nullptr, 1), nullptr);
    EXPECT_EQ(dwarray_SetElements(a, 0, &one, 0), nullptr);
    EXPECT_EQ(dwarray_SetElements(nullptr, 0, &one, 1), nullptr);
    dwarray_Destroy(a);
}

TEST(DWArray, GrowthDoublesOrFitsTheRun) {
    dwArray* a = dwarray_Create(4, nullptr);
    uint32_t v[40] = {};
    // Five elements do not fit 4, and doubling to 8 is enough. Thirty do not fit twice 8, so the
    // capacity becomes exactly 30.
    dwarray_SetElements(a, 0, v, 5);
    EXPECT_EQ(a->capacity, 8u);
    dwarray_SetElements(a, 0, v, 30);
    EXPECT_EQ(a->capacity, 30u);
    dwarray_Destroy(a);
}

TEST(DWArray, InsertMovesLaterElementsUp) {
    dwArray* a = dwarray_Create(2, nullptr);
    uint32_t v[] = {1, 2, 3, 4};
    dwarray_SetElements(a, 0, v, 4);
    uint32_t run[] = {8, 9};
    // Inserting may move the storage, so the returned pointer is compared with the data pointer
    // read after the call. Pointers taken before an insert may no longer be valid.
    uint32_t* at = dwarray_InsertElements(a, 1, run, 2);
    EXPECT_EQ(at, a->data + 1);
    EXPECT_EQ(Elements(a), (std::vector<uint32_t>{1, 8, 9, 2, 3, 4}));
    // An index equal to the count appends.
    dwarray_InsertElements(a, 6, run, 1);
    EXPECT_EQ(Elements(a), (std::vector<uint32_t>{1, 8, 9, 2, 3, 4, 8}));
    // A run taken from the array itself, while the storage moves.
    while (a->count < a->capacity) dwarray_SetElements(a, a->count, run, 1);
    std::vector<uint32_t> before = Elements(a);
    // The array is full, so this insert must grow while its source still points into the old
    // block. The run has to be read before that block is given up or its elements are shifted.
    dwarray_InsertElements(a, 0, a->data + 1, 3);
    std::vector<uint32_t> expect = {before[1], before[2], before[3]};
    expect.insert(expect.end(), before.begin(), before.end());
    EXPECT_EQ(Elements(a), expect);
    dwarray_Destroy(a);
}

// The first two fields are the arguments; removed is the expected return value and after the
// expected contents.
struct RemoveCase {
    uint32_t index, n, removed;
    std::vector<uint32_t> after;
};

TEST(DWArray, RemoveElementsStaysInsideTheArray) {
    // A huge n must not be added to the index first: 2 + 0xFFFFFFFF wraps to 1 in 32 bits. The cut
    // has to come from the count, 6 - 2 = 4 elements.
    const RemoveCase cases[] = {
        {1, 2, 2, {0, 3, 4, 5}},
        {0, 6, 6, {}},
        {0, 50, 6, {}},           // more than the count: emptied, the old count returned
        {4, 5, 2, {0, 1, 2, 3}},  // a run past the end is cut at the end
        {6, 1, 0, {0, 1, 2, 3, 4, 5}},
        {100, 0xFFFFFFFF, 0, {0, 1, 2, 3, 4, 5}},
        {2, 0xFFFFFFFF, 4, {0, 1}},
        {5, 1, 1, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " n " << c.n);
        CountingAllocator alloc;
        dwArray* a = dwarray_Create(6, alloc.get());
        uint32_t v[] = {0, 1, 2, 3, 4, 5};
        dwarray_SetElements(a, 0, v, 6);
        EXPECT_EQ(dwarray_RemoveElements(a, c.index, c.n), c.removed);
        EXPECT_EQ(Elements(a), c.after);
        dwarray_Destroy(a);
    }
    // Created with capacity 0, so there is nothing to remove and perhaps no storage to touch.
    dwArray* empty = dwarray_Create(0, nullptr);
    EXPECT_EQ(dwarray_RemoveElements(empty, 0, 3), 0u);
    dwarray_Destroy(empty);
}

struct ZeroCase {
    uint32_t index, n;
    std::vector<uint32_t> after;
};

TEST(DWArray, ZeroElementsStaysInsideTheArray) {
    const ZeroCase cases[] = {
        {0, 2, {0, 0, 3, 4, 5, 6}}, {4, 2, {1, 2, 3, 4, 0, 0}}, {4, 100, {1, 2, 3, 4, 0, 0}},  // cut at the count
        {5, 3, {1, 2, 3, 4, 5, 0}},  // an index above n still clears
        {6, 3, {1, 2, 3, 4, 5, 6}}, {0, 0, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " n " << c.n);
        CountingAllocator alloc;  // blocks of the exact size: a write past the array is caught by the sanitizer
        dwArray* a = dwarray_Create(6, alloc.get());
        uint32_t v[] = {1, 2, 3, 4, 5, 6};
        dwarray_SetElements(a, 0, v, 6);
        // The third argument does not reach the elements, which become 0 and not 0x12345678. The
        // return value is the count of the array, not the number of elements cleared.
        EXPECT_EQ(dwarray_ZeroElements(a, c.index, 0x12345678, c.n), 6u);
        EXPECT_EQ(Elements(a), c.after);
        dwarray_Destroy(a);
    }
}

TEST(DWArray, CloneAndCopy) {
    CountingAllocator alloc;
    dwArray* a = dwarray_Create(8, alloc.get());
    uint32_t v[] = {5, 6, 7};
    dwarray_SetElements(a, 0, v, 3);
    dwArray* b = dwarray_Clone(a);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(alloc.hasTag("dwArray"));
    EXPECT_NE(b->data, a->data);
    // The clone takes over the capacity of 8, not just the three elements in use.
    EXPECT_EQ(b->capacity, 8u);
    EXPECT_EQ(Elements(b), Elements(a));
    dwArray* small = dwarray_Create(1, alloc.get());
    uint32_t w[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Overwrites the clone only. The later copy from a still gives 5, 6, 7, which shows that the
    // two share no storage.
    dwarray_SetElements(b, 0, w, 10);
    // The target has room for one element, so copying ten has to grow it. Copying three afterwards
    // must lower the count again.
    EXPECT_TRUE(dwarray_Copy(small, b));
    EXPECT_EQ(Elements(small), Elements(b));
    EXPECT_TRUE(dwarray_Copy(small, a));
    EXPECT_EQ(Elements(small), (std::vector<uint32_t>{5, 6, 7}));
    dwarray_Destroy(a);
    dwarray_Destroy(b);
    dwarray_Destroy(small);
    EXPECT_TRUE(alloc.live.empty());
}

// ---- DLList ----

std::vector<intptr_t> Walk(const DLList* list) {
    std::vector<intptr_t> out;
    const DLNode* prev = nullptr;
    for (const DLNode* n = list->head; n; prev = n, n = n->next) {
        // Checks the back link of each node on the way, so a list that reads correctly forward but
        // is broken backward fails too.
        EXPECT_EQ(n->prev, prev);
        out.push_back((intptr_t)n->data);
    }
    return out;
}

// The numbers are stored in the data pointers themselves. The difference is narrowed to int, which
// is fine for the values 0 to 49 used here.
int CompareInts(const void* a, const void* b) { return (int)((intptr_t)a - (intptr_t)b); }

TEST(DLList, InsertAfterAndRemove) {
    CountingAllocator alloc;
    DLList* list = dllist_Create(2, alloc.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(alloc.gets, 1);
    EXPECT_TRUE(alloc.hasTag("Double Linked List"));
    // A null position inserts at the head, so 1 lands before 2. The two inserts after b then give
    // 4 and, in front of it, 3.
    DLNode* b = dllist_InsertAfter(list, nullptr, (void*)2);
    DLNode* a = dllist_InsertAfter(list, nullptr, (void*)1);
    DLNode* d = dllist_InsertAfter(list, b, (void*)4);
    dllist_InsertAfter(list, b, (void*)3);  // needs a second page
    EXPECT_TRUE(alloc.hasTag("DLList Page"));
    EXPECT_EQ(Walk(list), (std::vector<intptr_t>{1, 2, 3, 4}));
    dllist_Remove(list, a);
    dllist_Remove(list, d);
    EXPECT_EQ(Walk(list), (std::vector<intptr_t>{2, 3}));
    EXPECT_EQ(list->count, 2u);
    // Removed nodes are reused before any new page.
    int allocs = alloc.allocs;
    dllist_InsertAfter(list, nullptr, (void*)0);
    dllist_InsertAfter(list, nullptr, (void*)-1);
    EXPECT_EQ(alloc.allocs, allocs);
    dllist_RemoveAll(list);
    EXPECT_EQ(list->head, nullptr);
    dllist_Remove(list, b);  // an empty list: nothing happens
    EXPECT_EQ(list->head, nullptr);
    dllist_Destroy(list);
    EXPECT_TRUE(alloc.live.empty());
}

TEST(DLList, InsertSortedKeepsOrderAndTies) {
    DLList* list = dllist_Create(4, nullptr);
    std::mt19937 gen(3);
    std::vector<intptr_t> model;
    for (int i = 0; i < 200; i++) {
        // Two hundred draws from 50 values are certain to repeat some, so equal keys are inserted
        // as well.
        intptr_t v = gen() % 50;
        dllist_InsertSorted(list, CompareInts, (void*)v);
        model.push_back(v);
    }
    std::sort(model.begin(), model.end());
    EXPECT_EQ(Walk(list), model);
    dllist_Destroy(list);
}

// ---- paged stack ----

TEST(PagedStack, PushesAndPopsAcrossPages) {
    CountingAllocator alloc;
    PagedStack* s = stack_Create(3, alloc.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(alloc.gets, 1);
    EXPECT_TRUE(alloc.hasTag("New Stack"));
    // Ten items in pages of 3 cross several page boundaries both ways. Repeating the round checks
    // that an emptied stack can be filled again.
    for (int round = 0; round < 3; round++) {
        for (uintptr_t i = 1; i <= 10; i++) EXPECT_EQ(stack_Push(s, P(i)), i);
        for (uintptr_t i = 10; i >= 1; i--) EXPECT_EQ(stack_Pop(s), P(i));
        EXPECT_EQ(stack_Pop(s), nullptr);
        EXPECT_EQ(s->total, 0u);
    }
    stack_Push(s, P(1));
    // Destroyed with an item still on it: the stack must free its own memory without being emptied
    // first.
    stack_Destroy(s);
    EXPECT_TRUE(alloc.live.empty());
}

// ---- priority queue ----

float Priority(void* item) { return *(float*)item; }

TEST(PQueue, PopsInAscendingPriority) {
    std::mt19937 gen(11);
    std::vector<float> values(200);
    for (auto& v : values) v = (float)(gen() % 50);
    // The queue works in the caller's array and leaves slot 0 unused, so 200 items need 201 slots.
    void* slots[201];
    PQueue q;
    pqueue_Init(&q, slots, 201, Priority);
    EXPECT_EQ(pqueue_Pop(&q), nullptr);
    for (auto& v : values) EXPECT_EQ(pqueue_Push(&q, &v), 1);
    std::vector<float> popped;
    while (void* item = pqueue_Pop(&q)) popped.push_back(*(float*)item);
    std::vector<float> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(popped, sorted);
    // The next free slot is 1 when the queue is empty.
    EXPECT_EQ(q.next, 1);
    EXPECT_EQ(pqueue_Push(nullptr, &values[0]), 0);
}

// The slots form a binary heap in which the parent of slot i is i / 2. The item d enters at slot
// 4, b moves from 2 to 4, a moves from 1 to 2, and c in slot 3 is not on that path.
TEST(PQueue, EqualPrioritiesStayInTheirPlaces) {
    float a = 1, b = 1, c = 1, d = 0;
    void* slots[8];
    PQueue q;
    pqueue_Init(&q, slots, 8, Priority);
    pqueue_Push(&q, &a);
    pqueue_Push(&q, &b);
    pqueue_Push(&q, &c);
    EXPECT_EQ(slots[1], &a);
    EXPECT_EQ(slots[2], &b);
    EXPECT_EQ(slots[3], &c);
    pqueue_Push(&q, &d);  // passes b and a, which are strictly larger
    EXPECT_EQ(slots[1], &d);
    EXPECT_EQ(slots[2], &a);
    EXPECT_EQ(slots[4], &b);
    EXPECT_EQ(pqueue_Pop(&q), &d);
    // b moves to the top and stays: its children are not smaller.
    EXPECT_EQ(slots[1], &b);
}

TEST(PQueue, FullQueueReportsAndRefuses) {
    float values[4] = {3, 1, 2, 0};
    void* slots[4];
    PQueue q;
    pqueue_Init(&q, slots, 4, Priority);  // slot 0 unused: three items fit
    for (int i = 0; i < 3; i++) EXPECT_EQ(pqueue_Push(&q, &values[i]), 1);
    // Must exist before the refused push, so that its report is captured.
    testsupport::ReportCapture capture;
    EXPECT_EQ(pqueue_Push(&q, &values[3]), 0);
    std::string reported = capture.Text();
    EXPECT_NE(reported.find("No space in pqueue"), std::string::npos) << reported;
    // The refused push leaves the queue as it was, and the item with priority 0 never comes out
    // below.
    EXPECT_EQ(q.next, 4);
    EXPECT_EQ(*(float*)pqueue_Pop(&q), 1.0f);
    EXPECT_EQ(*(float*)pqueue_Pop(&q), 2.0f);
    EXPECT_EQ(*(float*)pqueue_Pop(&q), 3.0f);
    EXPECT_EQ(pqueue_Pop(&q), nullptr);
}

}  // namespace
