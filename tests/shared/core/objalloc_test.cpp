/*
 * Exercises a fixed-size object pool built on the shared heap: each test creates pools, takes and
 * returns objects through the pool's function table, then checks addresses, page and in-use counts
 * and reported errors. The fixture starts the heap before each test and shuts it down afterwards,
 * so pools must be destroyed before teardown counts the remaining blocks. Heap reports are
 * diverted into one global list, which the tests compare with the messages they expect.
 */
#include "shared/core/objalloc.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "shared/core/error.h"
#include "shared/core/imports.h"
#include "shared/core/mem.h"
#include "support/temp_folder.h"

namespace {

struct Report {
    int level;
    std::string message;
    std::string caption;
};
// Shared by all tests because the report hook is a plain function with no context argument; SetUp
// clears it, so each test counts from zero.
std::vector<Report> reports;

void CaptureReport(int level, const char* message, const char* caption) {
    // Null text becomes an empty string, since building a std::string from a null pointer is
    // undefined. The strings are copied, so an entry stays valid after the reporter's buffers are
    // gone.
    reports.push_back({level, message ? message : "", caption ? caption : ""});
}

// The heap's reports, as the core's import table hands them on (null: the default).
void SetMemReport(decltype(CoreImports::memReport) report) {
    // Starts from the current table so that replacing this one entry leaves the other imports as
    // they were.
    CoreImports t = *coreimports_Get();
    t.memReport = report;
    coreimports_Set(&t);
}

// Runs in a temporary folder: a test that leaves blocks behind gets a leak table at shutdown.
class ObjAllocTest : public testing::Test {
protected:
    // The hook goes in before the heap starts, so reports made during initialisation are captured
    // too.
    void SetUp() override {
        reports.clear();
        SetMemReport(CaptureReport);
        ASSERT_TRUE(folder.Enter());
        ASSERT_EQ(mem_Init(MEM_GAME_POOL_SIZE, MEM_GAME_LARGE_REQUEST, MEM_GAME_FLAGS, nullptr), 1);
    }
    void TearDown() override {
        // Must run before mem_Shutdown, while the heap can still be asked for its count. The hook
        // is reset last, so reports made during shutdown still reach the list.
        EXPECT_EQ(mem_CountBlocks(), 0) << "a test left heap blocks behind";
        mem_Shutdown();
        SetMemReport(nullptr);
    }
    testsupport::TempFolder folder{"oru_objalloc"};
    // Calls through the table as a user of the generic allocator would. The zero arguments don't
    // set the size: the object gets the size given to objalloc_Create.
    static void* Alloc(ObjectAlloc* pool) { return pool->base.alloc(&pool->base, 0, 0, nullptr); }
    static void Free(ObjectAlloc* pool, void* p) { pool->base.free(&pool->base, p); }
};

// The stride is the size rounded up to the alignment: 396 at 16 gives 400. Size 0 still takes one
// alignment unit, 16, and alignment 0 means no rounding, so 10 stays 10.
TEST_F(ObjAllocTest, ObjectsAreAlignedAtTheirStrideWithoutOverlap) {
    struct {
        uint32_t size, alignment;
        uint16_t perPage;
        uint32_t stride;
    } cases[] = {
        {1672, 4, 20, 1672}, {80, 4, 30, 80}, {4800, 16, 1000, 4800}, {4668, 4, 100, 4668},
        {396, 16, 4, 400},   {12, 16, 4, 16}, {188, 16, 5, 192},      {24, 64, 3, 64},
        {1, 8, 7, 8},        {0, 16, 2, 16},  {10, 0, 3, 10},
    };
    for (auto c : cases) {
        ObjectAlloc* pool = objalloc_Create(c.size, c.alignment, c.perPage, "AlignTest");
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->stride, c.stride) << c.size << "/" << c.alignment;
        EXPECT_EQ(objalloc_CountPages(pool), 1);
        // One object more than two full pages, which forces a third: with 20 per page, 41 objects.
        int count = 2 * c.perPage + 1;
        std::vector<uint8_t*> objects;
        for (int i = 0; i < count; i++) {
            uint8_t* p = (uint8_t*)Alloc(pool);
            ASSERT_NE(p, nullptr);
            if (c.alignment) {
                EXPECT_EQ((uintptr_t)p % c.alignment, 0u) << c.size << "/" << c.alignment;
            }
            memset(p, 0xC3, c.size);  // the whole object is usable
            objects.push_back(p);
        }
        EXPECT_EQ(objalloc_CountPages(pool), 3);
        EXPECT_EQ(objalloc_CountInUse(pool), count);
        // Within a page, objects come out in address order one stride apart.
        for (int i = 1; i < c.perPage; i++) EXPECT_EQ(objects[i] - objects[i - 1], (ptrdiff_t)c.stride);
        // Pages may lie anywhere in memory, so overlap across them is checked on sorted addresses,
        // where each neighbour must be at least one object size away.
        std::vector<uint8_t*> sorted = objects;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); i++) EXPECT_GE(sorted[i] - sorted[i - 1], (ptrdiff_t)c.size);
        for (uint8_t* p : objects) Free(pool, p);
        EXPECT_EQ(objalloc_CountInUse(pool), 0);
        objalloc_Destroy(&pool->base);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ObjAllocTest, LowestFreeObjectOfTheNewestPageWithRoomComesFirst) {
    ObjectAlloc* pool = objalloc_Create(32, 16, 4, "OrderTest");
    ASSERT_NE(pool, nullptr);
    void* first[4];
    for (void*& p : first) p = Alloc(pool);
    // Freed highest first, so getting first[1] back before first[3] shows that address decides,
    // not the order of freeing.
    Free(pool, first[3]);
    Free(pool, first[1]);
    EXPECT_EQ(Alloc(pool), first[1]);
    EXPECT_EQ(Alloc(pool), first[3]);

    // Page one is full: a new page goes to the head, and stays the first choice
    // even when page one gets room again.
    void* second = Alloc(pool);
    EXPECT_EQ(objalloc_CountPages(pool), 2);
    EXPECT_TRUE(std::find(first, first + 4, second) == first + 4);
    Free(pool, first[0]);
    void* next = Alloc(pool);
    // Page one has a free slot at first[0], yet the object comes from the second page, one 32-byte
    // stride after its first.
    EXPECT_EQ((uint8_t*)next - (uint8_t*)second, 32);
    Free(pool, next);
    Free(pool, second);
    // An emptied page is kept and remains the first choice.
    EXPECT_EQ(Alloc(pool), second);
    Free(pool, second);
    // Starts at 1 because first[0] was already returned and never taken again.
    for (int i = 1; i < 4; i++) Free(pool, first[i]);
    EXPECT_EQ(objalloc_CountInUse(pool), 0);
    objalloc_Destroy(&pool->base);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ObjAllocTest, FreeOfAnObjectItDoesNotHoldIsReported) {
    ObjectAlloc* a = objalloc_Create(40, 8, 4, "PoolA");
    ObjectAlloc* b = objalloc_Create(40, 8, 4, "PoolB");
    ASSERT_TRUE(a && b);
    uint8_t* mine = (uint8_t*)Alloc(a);
    uint8_t* theirs = (uint8_t*)Alloc(b);
    uint8_t* spare = (uint8_t*)Alloc(a);
    Free(a, spare);  // known but no longer in use

    // In order: another pool's object, an address inside an object, a second free, null, and the
    // address just past the page's four 40-byte slots. Each must yield one report and leave both
    // pools' counts unchanged.
    void* bad[] = {theirs, mine + 8, spare, nullptr, mine + 4 * 40};
    for (void* p : bad) Free(a, p);
    ASSERT_EQ(reports.size(), 5u);
    for (const Report& r : reports) {
        EXPECT_EQ(r.level, ERROR_LEVEL_ERROR);
        EXPECT_EQ(r.message, "unable to find object mem");
        EXPECT_EQ(r.caption, "objalloc Error");
    }
    EXPECT_EQ(objalloc_CountInUse(a), 1);
    EXPECT_EQ(objalloc_CountInUse(b), 1);
    Free(a, mine);
    Free(b, theirs);
    objalloc_Destroy(&a->base);
    objalloc_Destroy(&b->base);
}

TEST_F(ObjAllocTest, DestroyReportsEachPageWithLiveObjectsAndFreesEverything) {
    ObjectAlloc* pool = objalloc_Create(100, 4, 2, "LeakyPool");
    ASSERT_NE(pool, nullptr);
    void* p[6];
    for (void*& x : p) x = Alloc(pool);  // three full pages
    // With two objects per page, p[2] and p[3] fill the middle page. It still counts as a page,
    // but destruction reports only the two pages holding live objects, not the four objects.
    Free(pool, p[2]);
    Free(pool, p[3]);  // the middle page is empty again
    EXPECT_EQ(objalloc_CountPages(pool), 3);
    objalloc_Destroy(&pool->base);
    ASSERT_EQ(reports.size(), 2u);
    for (const Report& r : reports) {
        EXPECT_EQ(r.level, ERROR_LEVEL_WARNING);
        EXPECT_EQ(r.message,
                  "**************************ObjectAlloc LeakyPool has allocated objects in objalloc_Destroy");
        EXPECT_EQ(r.caption, "objalloc Error");
    }
}

TEST_F(ObjAllocTest, IsAnAllocatorBackedByTaggedHeapBlocks) {
    ObjectAlloc* pool = objalloc_Create(1672, 4, 20, "AnimControlAlloc");
    ASSERT_NE(pool, nullptr);
    Allocator* a = pool->base.get(&pool->base);
    EXPECT_EQ(a, &pool->base);
    EXPECT_EQ(a->alloc, objalloc_Alloc);
    EXPECT_EQ(a->free, objalloc_Free);
    EXPECT_EQ(a->release, objalloc_Destroy);
    EXPECT_EQ(std::string(pool->name), "AnimControlAlloc");
    EXPECT_EQ(mem_CountBlocks(), 2);  // the record and its first page
    // Block 0 is expected to be the record and block 1 the page, so the order of the two
    // allocations matters here. The heap tag holds only the first 15 characters of the name, while
    // pool->name keeps all 16.
    for (int i = 0; i < 2; i++) {
        const MCB* b = mem_GetControlBlock(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::string(b->tag), "AnimControlAllo");
        EXPECT_EQ(std::string(b->file), "objalloc");
    }
    // A page holds its objects, their slot list and the alignment slack.
    EXPECT_GE(mem_GetControlBlock(1)->requestedsize, 20 * (1672 + 8));
    // Releasing through the table returns both the page and the record, so the pool pointer is
    // dead afterwards.
    a->release(a);
    EXPECT_EQ(mem_CountBlocks(), 0);
}

TEST_F(ObjAllocTest, UnusableShapesAreRefused) {
    EXPECT_EQ(objalloc_Create(16, 4, 0, "NoObjects"), nullptr);
    // The product is 0x10000000 * 60000, or 3750 * 2^32, which would wrap to exactly 0 in 32 bits.
    // Like the zero count above, it must give null and one report, with no block left allocated.
    EXPECT_EQ(objalloc_Create(0x10000000, 4, 60000, "TooBig"), nullptr);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(mem_CountBlocks(), 0);
}

}  // namespace
