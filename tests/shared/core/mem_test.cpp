// libstdc++'s <regex> trips -Wmaybe-uninitialized in optimised sanitizer builds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "shared/core/mem.h"
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/core/error.h"
#include "shared/core/imports.h"
#include "shared/core/text.h"
#include "support/temp_folder.h"

namespace {

// One captured call of the heap's report hook. The texts are owned copies, so a test can read them
// long after the pointers passed to the hook have stopped being valid.
struct Report {
    int level;
    std::string message;
    std::string caption;
};
// Shared by the whole file: SetUp empties it, CaptureReport appends to it, and the tests read it
// in the order the reports came. A test that wants a clean slate halfway through clears it itself.
std::vector<Report> reports;

// Installed as memReport. A null message or caption is stored as an empty string, because building
// a std::string from a null pointer is undefined.
void CaptureReport(int level, const char* message, const char* caption) {
    reports.push_back({level, message ? message : "", caption ? caption : ""});
}

// The heap's entries of the core's import table (null: the default).
void SetMemImports(decltype(CoreImports::memReport) report, decltype(CoreImports::memText) text,
                   decltype(CoreImports::memFileName) fileName) {
    // Starting from a copy of the current table leaves the entries that have nothing to do with
    // the heap as they were; a table built from scratch would wipe them.
    CoreImports t = *coreimports_Get();
    t.memReport = report;
    t.memText = text;
    t.memFileName = fileName;
    coreimports_Set(&t);
}

// Counts reports whose level matches exactly and whose message contains the text anywhere, so
// callers can pass just the fixed part of a message that also holds an address or a number.
int CountReports(int level, const std::string& text) {
    int n = 0;
    for (const Report& r : reports)
        if (r.level == level && r.message.find(text) != std::string::npos) n++;
    return n;
}

// The heap poisons guards and free space in sanitizer builds; tests look at them on purpose.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
uint8_t
Peek(const void* p, size_t offset) {
    // The volatile access makes the compiler do a real read each time instead of reusing a value
    // it believes it knows, which matters for memory the heap changes behind its back.
    return ((const volatile uint8_t*)p)[offset];
}

#if defined(__clang__) || defined(__GNUC__)
// The writing counterpart of Peek, with the same exemption from AddressSanitizer: tests use it to
// damage a guard or a free-list header and to put the byte back afterwards.
__attribute__((no_sanitize_address))
#endif
void Poke(void* p, size_t offset, uint8_t value) {
    ((volatile uint8_t*)p)[offset] = value;
}

// Puts four bytes together lowest first, so the bytes A0 00 00 00 read as 160. Going byte by byte
// lets it use Peek and accept any alignment. The top byte is cast first because a uint8_t promotes
// to int, and shifting 0x80 or more left by 24 would not fit a signed int.
uint32_t PeekWord(const void* p, size_t offset) {
    return Peek(p, offset) | (Peek(p, offset + 1) << 8) | (Peek(p, offset + 2) << 16) |
           ((uint32_t)Peek(p, offset + 3) << 24);
}

// Reads in binary mode so line ends arrive exactly as the heap wrote them. A file that cannot be
// opened yields an empty string, so a missing file shows up as a failed comparison in the test.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A closing newline adds no extra entry, but blank lines inside the text count: "a\n\nb\n" gives
// three lines, "a", "" and "b". The line counts asserted on tables and logs depend on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// The free list in the heap's own order; blocks[i] and sizes[i] describe the same piece.
struct FreeList {
    std::vector<const void*> blocks;
    std::vector<uint32_t> sizes;
};

FreeList GetFreeList() {
    FreeList list;
    // Called without arrays, mem_GetFreeBlocks only yields the count, which sizes both vectors for
    // the second call. The list must not change between the two calls, or the count would no
    // longer match.
    int n = mem_GetFreeBlocks(nullptr, nullptr, 0);
    list.blocks.resize(n);
    list.sizes.resize(n);
    mem_GetFreeBlocks(list.blocks.data(), list.sizes.data(), n);
    return list;
}

// Only computes an address and never reads it, so it can name places inside free or poisoned
// memory.
const uint8_t* At(const void* p, ptrdiff_t offset) { return (const uint8_t*)p + offset; }

// Every test runs in its own temporary folder (the heap writes its tables
// into the working folder) and leaves the heap shut down.
class MemTest : public testing::Test {
protected:
    // Leaves the heap uninitialised, so each test picks its own pool size and flags through
    // mem_Init. The text and file name hooks are null here, which gives the heap's plain wording
    // and its numbered file names unless a test installs others.
    void SetUp() override {
        reports.clear();
        SetMemImports(CaptureReport, nullptr, nullptr);
        ASSERT_TRUE(folder.Enter());
    }
    void TearDown() override {
        // Shutdown comes before the hooks are reset, so leak reports still go to CaptureReport.
        // The folder member is destroyed only after TearDown, so a leak table lands in the
        // temporary folder. Several tests have already shut the heap down themselves, so a second
        // shutdown has to be harmless.
        mem_Shutdown();
        SetMemImports(nullptr, nullptr, nullptr);
    }
    bool Exists(const char* name) { return std::filesystem::exists(name); }

    testsupport::TempFolder folder{"oru_mem"};
};

constexpr uint32_t SMALL_POOL = 64 * 1024;

TEST(MemBlockSize, RoundsToThirtyTwoWithRoomForTheGuard) {
    // Worked values: 100 + 32 = 132, padded by 28 to 160. 96 + 32 = 128 needs no padding, which is
    // under 8, so another 32 makes 160. 120 gives 152 with a padding of 8, just enough for 160,
    // while 121 gives 153 with a padding of 7 and so 160 + 32 = 192.
    struct {
        uint32_t request, block;
    } cases[] = {{100, 160}, {96, 160}, {120, 160}, {121, 192}, {0, 64}, {1, 64}, {24, 64}, {25, 96}, {4096, 4160}};
    for (auto c : cases) EXPECT_EQ(mem_BlockSize(c.request), c.block) << c.request;
    // The rule step by step: 32 added, padded to a multiple of 32, another 32 when the padding is under 8.
    for (uint32_t request = 0; request < 5000; request++) {
        // The outer remainder turns a padding of 32 into 0 when need is already a multiple of 32.
        // Together the steps add at least 40 bytes to the request: 32 for moving the block to an
        // aligned address and 8 for the guard.
        uint32_t need = request + 32, pad = (32 - need % 32) % 32;
        ASSERT_EQ(mem_BlockSize(request), need + pad + (pad < 8 ? 32 : 0)) << request;
    }
}

TEST_F(MemTest, PoolBlocksAreSizedAlignedAndGuarded) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_STATS, nullptr), 1);
    // The sizes sit on both sides of the rounding steps: 120 still fits a block of 160 and 121
    // needs 192. A request of 0 still gets a real block of 64 with its own address and guard.
    const uint32_t requests[] = {100, 96, 120, 121, 0, 7, 33};
    std::vector<void*> blocks;
    for (uint32_t request : requests) {
        void* p = MEM_ALLOC(request, 0, "sized");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 32, 0u);
        const MCB* b = mem_FindControlBlock(p);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->size, mem_BlockSize(request));
        EXPECT_EQ(b->requestedsize, (int)request);
        EXPECT_EQ(b->flags & MCBF_SYSTEM, 0u);
        EXPECT_EQ(std::string((const char*)b->tag), "sized");
        EXPECT_EQ(std::string((const char*)b->file), "mem_test.cpp");
        // The guard starts directly behind the requested bytes, not at the end of the rounded
        // block: for a request of 100 it covers offsets 100 to 107 of a block of 160. Even an
        // overrun by one byte therefore hits it.
        for (int i = 0; i < 8; i++) EXPECT_EQ(Peek(p, request + i), (uint8_t) "MEMBLOCK"[i]) << request;
        if (!blocks.empty()) {
            // Pool blocks are cut one after another from the front of the pool.
            const MCB* last = mem_FindControlBlock(blocks.back());
            EXPECT_EQ(b->address, last->address + last->size);
        }
        blocks.push_back(p);
    }
    // Freeing intact blocks must cause no report, and with nothing left allocated the shutdown in
    // TearDown has no leak to write.
    for (void* p : blocks) MEM_FREE(p);
    EXPECT_TRUE(reports.empty());
}

// A control block keeps the file name of the caller's source path and its
// tag, each cut to 15 characters, whatever the path's folders look like and
// wherever the text lies: the names are also placed right in front of a page
// that cannot be read, at every distance from it, so a read past their end
// would fault.
TEST_F(MemTest, ControlBlocksKeepTheFileNameAndTagCutToFifteen) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    // Each row gives the names passed in and what the control block must hold. Slash, backslash
    // and colon all end a folder part, whichever comes last; a path that ends in a separator
    // leaves an empty name, and null is kept as an empty string.
    struct Case {
        const char* file;
        const char* tag;
        const char* keptFile;
        const char* keptTag;
    } cases[] = {
        {"unit.cpp", "t", "unit.cpp", "t"},
        {"/work/main/shared/core/mem_test.cpp", "", "mem_test.cpp", ""},
        {"C:\\game\\src\\render.cpp", "fifteen_chars_x", "render.cpp", "fifteen_chars_x"},
        {"d:unit.cpp", "sixteen_chars_xy", "unit.cpp", "sixteen_chars_x"},
        {"mixed\\folders/and:drive/last_name_is_long.cpp", "a_tag_far_longer_than_sixteen", "last_name_is_lo",
         "a_tag_far_longe"},
        {"/a/long/path/with/many/folders/that/spans/more/than/sixty/four/bytes/x.c", "tag", "x.c", "tag"},
        {"trailing/", "tag", "", "tag"},
        {"", "tag", "", "tag"},
        {nullptr, nullptr, "", ""},
    };
    long page = sysconf(_SC_PAGESIZE);
    // Two neighbouring pages are mapped and the second is made inaccessible, so the last byte of
    // the first page is the last one that can be read. One byte further faults at once instead of
    // quietly reading whatever lies there.
    uint8_t* pages =
        (uint8_t*)mmap(nullptr, (size_t)page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(pages + page, (size_t)page, PROT_NONE), 0);
    // Allocates with the given names, compares what was kept and frees the block again, so
    // hundreds of calls neither fill the small pool nor use up control blocks. An ASSERT in here
    // leaves only the lambda, and the loops around it go on with the next placement.
    auto check = [](const char* file, const char* tag, const Case& c, const std::string& where) {
        void* p = mem_Alloc(file, 7, 10, 0, tag);
        ASSERT_NE(p, nullptr) << where;
        const MCB* b = mem_FindControlBlock(p);
        EXPECT_STREQ(b->file, c.keptFile) << where;
        EXPECT_STREQ(b->tag, c.keptTag) << where;
        // The rest of each field stays zero.
        for (size_t i = strlen(b->file); i < sizeof b->file; i++) EXPECT_EQ(b->file[i], 0) << where;
        for (size_t i = strlen(b->tag); i < sizeof b->tag; i++) EXPECT_EQ(b->tag[i], 0) << where;
        mem_Free("unit", 8, p);
    };
    for (const Case& c : cases) {
        check(c.file, c.tag, c, std::string("in place: ") + (c.file ? c.file : "null"));
        // The null case can only be checked in place, since strlen and memcpy below need real
        // text.
        if (!c.file) continue;
        // The terminators are counted in, so the copies placed before the page are complete
        // strings.
        size_t fileBytes = strlen(c.file) + 1, tagBytes = strlen(c.tag) + 1;
        for (int tagLast = 0; tagLast < 2; tagLast++) {
            // At gap 0 the terminator is the last readable byte. Forty consecutive gaps move the
            // names through every alignment within 32 bytes, so code that reads in wider steps is
            // tried from each starting offset.
            for (size_t gap = 0; gap < 40; gap++) {
                // One name ends gap bytes before the unreadable page, the other just before it.
                char* end = (char*)pages + page - gap;
                // The two strings are packed back to back in either order. With "unit.cpp" (9
                // bytes), "t" (2 bytes) and gap 0, tag last puts the tag at end - 2 and the file
                // at end - 11; otherwise the file is at end - 9 and the tag at end - 11.
                char* file = tagLast ? end - tagBytes - fileBytes : end - fileBytes;
                char* tag = tagLast ? end - tagBytes : file - tagBytes;
                memcpy(file, c.file, fileBytes);
                memcpy(tag, c.tag, tagBytes);
                check(file, tag, c,
                      std::string(c.file) + (tagLast ? ", tag last," : "") + " at gap " + std::to_string(gap));
            }
        }
    }
    munmap(pages, (size_t)page * 2);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemTest, AFileNameBufferRewrittenBetweenAllocationsIsReadAnew) {
    // Callers may pass the same buffer with new contents: each block keeps
    // the name the buffer held when it was allocated.
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    // Neighbouring steps differ as little as possible: the same text again, another last letter, a
    // shorter text, or the same name with and without a folder. A heap that remembered the
    // buffer's address, or compared only part of its text, would keep a stale name in one of them.
    struct {
        const char* contents;
        const char* kept;
    } steps[] = {
        {"abc", "abc"},
        {"abc", "abc"},
        {"abd", "abd"},
        {"ab", "ab"},
        {"dir/ab", "ab"},
        {"ab", "ab"},
        {"ab\0dir/x", "ab"},
        {"x/ab", "ab"},
        {"fifteen_chars_x", "fifteen_chars_x"},
        {"fifteen_chars_y", "fifteen_chars_y"},
        {"sixteen_chars_xy", "sixteen_chars_x"},
        {"sixteen_chars_xz", "sixteen_chars_x"},
        {"", ""},
        {"z", "z"},
    };
    char buffer[32];
    std::vector<void*> blocks;
    for (const auto& step : steps) {
        // The filler leaves non-zero bytes behind the terminator, so a copy that runs past the end
        // of the name shows up as a 'q' in the zero check below.
        memset(buffer, 'q', sizeof buffer);
        memcpy(buffer, step.contents, strlen(step.contents) + 1);
        blocks.push_back(mem_Alloc(buffer, 1, 16, 0, "t"));
        ASSERT_NE(blocks.back(), nullptr);
    }
    // Checked only after the last step, when the buffer holds "z". A control block that kept a
    // pointer to the buffer instead of a copy would now show that text for every block.
    for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_STREQ(mem_FindControlBlock(blocks[i])->file, steps[i].kept) << steps[i].contents;
        const char* file = mem_FindControlBlock(blocks[i])->file;
        for (size_t j = strlen(file); j < 16; j++) EXPECT_EQ(file[j], 0) << steps[i].contents;
    }
    for (void* p : blocks) mem_Free("unit", 1, p);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemTest, SystemBlocksAreAlignedAndGuardedToo) {
    // A pool size of 0 means there is no pool, so every block comes from the system heap and
    // carries MCBF_SYSTEM.
    ASSERT_EQ(mem_Init(0, 0, 0, nullptr), 1);
    for (uint32_t request : {0u, 1u, 100u, 121u, 5000u}) {
        void* p = MEM_ALLOC(request, 0, "sys");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((uintptr_t)p % 32, 0u);
        const MCB* b = mem_FindControlBlock(p);
        EXPECT_TRUE(b->flags & MCBF_SYSTEM);
        EXPECT_GE(b->alignedAddress, b->address);
        // The guard must end inside the raw block even after the address was moved up for
        // alignment. That move is at most 31 bytes and the guard takes 8, which the 40 or more
        // bytes added by mem_BlockSize cover: a request of 1 needs at most 31 + 1 + 8 = 40 of its
        // 64.
        EXPECT_LE(b->alignedAddress + request + 8, b->address + b->size);
        for (int i = 0; i < 8; i++) EXPECT_EQ(Peek(p, request + i), (uint8_t) "MEMBLOCK"[i]);
        memset(p, 0xAB, request);
        MEM_FREE(p);
    }
    EXPECT_EQ(mem_CountBlocks(), 0);
}

// Nothing calls mem_Init here, so the control blocks must work on their own and the request must
// be served without a pool. The flags of the call still count: the last byte of the block is
// checked for zero.
TEST_F(MemTest, WorksBeforeInitFromTheSystemHeap) {
    void* p = MEM_ALLOC(64, MEMA_ZERO, "early");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(mem_FindControlBlock(p)->flags & MCBF_SYSTEM);
    EXPECT_EQ(Peek(p, 63), 0);
    MEM_FREE(p);
    EXPECT_EQ(mem_CountBlocks(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemTest, FreeListIsSortedLargestFirstAndBestFitTakesTheSmallestThatFits) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    // Holes of 160, 320 and 192 bytes between live separators.
    const uint32_t requests[] = {0, 100, 0, 280, 0, 150, 0};
    void* p[7];
    for (int i = 0; i < 7; i++) ASSERT_NE(p[i] = MEM_ALLOC(requests[i], 0, "fit"), nullptr);
    ASSERT_EQ(mem_BlockSize(280), 320u);
    ASSERT_EQ(mem_BlockSize(150), 192u);
    MEM_FREE(p[1]);
    MEM_FREE(p[3]);
    MEM_FREE(p[5]);
    FreeList list = GetFreeList();
    // Three holes and the uncut rest of the pool. The rest is far larger than the holes, so it
    // stands at index 0 and the holes follow from index 1.
    ASSERT_EQ(list.blocks.size(), 4u);
    EXPECT_EQ(list.sizes[1], 320u);
    EXPECT_EQ(list.sizes[2], 192u);
    EXPECT_EQ(list.sizes[3], 160u);
    EXPECT_EQ(list.blocks[1], p[3]);
    EXPECT_EQ(list.blocks[2], p[5]);
    EXPECT_EQ(list.blocks[3], p[1]);
    EXPECT_EQ(mem_ValidateFreeList(), 1);

    // Exact fits are taken whole.
    EXPECT_EQ(MEM_ALLOC(121, 0, "fit"), p[5]);
    EXPECT_EQ(MEM_ALLOC(100, 0, "fit"), p[1]);
    // A 224-byte block is cut from the front of the 320 hole; the 96 behind it stays free.
    void* cut = MEM_ALLOC(170, 0, "fit");
    EXPECT_EQ(cut, p[3]);
    EXPECT_EQ(mem_FindControlBlock(cut)->size, 224u);
    list = GetFreeList();
    ASSERT_EQ(list.blocks.size(), 2u);
    EXPECT_EQ(list.blocks[1], At(p[3], 224));
    EXPECT_EQ(list.sizes[1], 96u);
}

TEST_F(MemTest, EqualSizesListNewestFirstAndBestFitReachesTheLastOfThem) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    void* p[5];
    // Odd indexes get blocks of 160 and even ones separators of 64, so the two holes made below
    // have the same size and cannot merge.
    for (int i = 0; i < 5; i++) ASSERT_NE(p[i] = MEM_ALLOC(i % 2 ? 100 : 0, 0, "eq"), nullptr);
    MEM_FREE(p[1]);
    MEM_FREE(p[3]);
    FreeList list = GetFreeList();
    ASSERT_EQ(list.blocks.size(), 3u);
    EXPECT_EQ(list.blocks[1], p[3]);
    EXPECT_EQ(list.blocks[2], p[1]);
    // The walk goes on while the next block still fits, so the older hole is used.
    EXPECT_EQ(MEM_ALLOC(100, 0, "eq"), p[1]);
}

TEST_F(MemTest, NeighboursMergeInEitherOrder) {
    // Order 0 frees a first, so b joins the free piece before it. Orders 1 and 2 free b first, so
    // a takes in the free piece behind it. Order 2 does so with the fill pattern switched on, to
    // look at the headers left inside the merged piece.
    for (int order = 0; order < 3; order++) {
        ASSERT_EQ(mem_Init(SMALL_POOL, 0, order == 2 ? (uint32_t)MEMF_DEADBEEF : 0u, nullptr), 1);
        void* a = MEM_ALLOC(100, 0, "a");
        void* b = MEM_ALLOC(100, 0, "b");
        void* c = MEM_ALLOC(100, 0, "c");
        ASSERT_EQ(At(a, 160), b);
        if (order == 0) {
            MEM_FREE(a);
            MEM_FREE(b);
        } else {
            MEM_FREE(b);
            MEM_FREE(a);
        }
        FreeList list = GetFreeList();
        ASSERT_EQ(list.blocks.size(), 2u) << order;
        EXPECT_EQ(list.blocks[1], a);
        EXPECT_EQ(list.sizes[1], 320u);
        // Freeing the last live block folds everything back into one piece.
        MEM_FREE(c);
        list = GetFreeList();
        ASSERT_EQ(list.blocks.size(), 1u);
        EXPECT_EQ(list.sizes[0], SMALL_POOL);
        EXPECT_EQ(list.blocks[0], a);
        if (order == 2) {
            // The swallowed headers carry the pattern, not stale list links.
            EXPECT_EQ(PeekWord(b, 0), MEM_DEADBEEF);
            EXPECT_EQ(PeekWord(c, 8), MEM_DEADBEEF);
        }
        mem_Shutdown();
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemTest, RandomChurnKeepsThePoolTiled) {
    // Requests whose block is over 16 KiB bypass the pool, and the others fall back to the system
    // heap when the pool has no room, so the live blocks are a mix of both kinds.
    ASSERT_EQ(mem_Init(256 * 1024, 16 * 1024, MEMF_STATS | MEMF_DEADBEEF, nullptr), 1);
    std::mt19937 gen(11);
    std::vector<void*> live;
    for (int step = 0; step < 4000; step++) {
        // Two steps out of three allocate, so the number of live blocks grows and the pool comes
        // under pressure. One request in eight is drawn from a range up to 19999 bytes; the others
        // stay below 300.
        if (live.empty() || gen() % 3) {
            uint32_t size = gen() % 8 == 0 ? gen() % 20000 : gen() % 300;
            void* p = MEM_ALLOC(size, 0, "churn");
            ASSERT_NE(p, nullptr);
            memset(p, 0x5A, size);
            live.push_back(p);
        } else {
            size_t i = gen() % live.size();
            MEM_FREE(live[i]);
            // The last entry fills the gap, which keeps the removal cheap; the order of live
            // blocks means nothing here.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 97 == 0) {
            ASSERT_EQ(mem_ValidateFreeList(), 1);
            // Free pieces and live pool blocks must add up to the whole pool: a lower sum means
            // lost bytes, a higher one means bytes counted twice. System blocks are left out
            // because their memory is not part of the pool.
            uint64_t total = 0;
            for (uint32_t s : GetFreeList().sizes) total += s;
            for (void* p : live) {
                const MCB* b = mem_FindControlBlock(p);
                ASSERT_NE(b, nullptr);
                if (!(b->flags & MCBF_SYSTEM)) total += b->size;
            }
            ASSERT_EQ(total, 256u * 1024);
            ASSERT_EQ(mem_CheckGuards(0), 1);
        }
    }
    for (void* p : live) MEM_FREE(p);
    // With nothing live, the merging must have brought the pool back to a single piece of its full
    // size, whatever order the blocks were freed in.
    FreeList list = GetFreeList();
    ASSERT_EQ(list.blocks.size(), 1u);
    EXPECT_EQ(list.sizes[0], 256u * 1024);
    MemStats stats;
    ASSERT_EQ(mem_GetStats(&stats), 1);
    EXPECT_EQ(stats.currentBytes, 0);
    EXPECT_EQ(stats.currentBlocks, 0);
    EXPECT_EQ(stats.allocations, stats.frees);
}

// The plain list the heap keeps: walked from the head, no indexes. The heap
// must pick the same blocks and keep the same order as this.
struct ListModel {
    // Address and size of each free piece, largest first. Free keeps touching pieces merged, so no
    // two entries adjoin.
    std::vector<std::pair<uintptr_t, uint32_t>> list;

    void Insert(uintptr_t at, uint32_t size) {
        // The walk stops at the first piece that is not larger, so a new piece goes ahead of older
        // ones of equal size: adding 160 to a list of 320, 160 puts it at index 1.
        size_t i = 0;
        while (i < list.size() && list[i].second > size) i++;
        list.insert(list.begin() + i, {at, size});
    }
    // Returns the block and its size, or 0 for the system heap.
    uintptr_t Alloc(uint32_t blockSize, uint32_t* size) {
        // The first piece is the largest, so if it is too small nothing else in the list can fit.
        if (list.empty() || list[0].second < blockSize) return 0;
        // The walk moves on while the next piece still fits and so ends on the last, oldest piece
        // of the smallest size that fits. For 160 in a list of 320, 160, 160, 96 it stops at index
        // 2.
        size_t i = 0;
        while (i + 1 < list.size() && list[i + 1].second >= blockSize) i++;
        auto [at, have] = list[i];
        list.erase(list.begin() + i);
        *size = have;
        // A rest of more than 8 bytes goes back into the list; otherwise the caller gets the whole
        // piece and its full size. With pieces and requests in multiples of 32 the rest is either
        // 0, an exact fit, or at least 32.
        if (have - blockSize > 8) {
            Insert(at + blockSize, have - blockSize);
            *size = blockSize;
        }
        return at;
    }
    void Free(uintptr_t at, uint32_t size) {
        // Looks for the free piece that ends where this one starts and takes over its address. As
        // free pieces never adjoin there can be only one, so the loop stops there, which also
        // keeps it off the indexes that the erase has shifted.
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].first + list[i].second == at) {
                at = list[i].first;
                size += list[i].second;
                list.erase(list.begin() + i);
                break;
            }
        }
        // The piece behind is found by the end address, which the first merge leaves unchanged:
        // freeing 160 bytes at offset 160 behind a free 160 at offset 0 gives offset 0 and size
        // 320, still ending at 320.
        for (size_t i = 0; i < list.size(); i++) {
            if (list[i].first == at + size) {
                size += list[i].second;
                list.erase(list.begin() + i);
                break;
            }
        }
        // Inserted anew, not enlarged in place, because the merged size usually belongs further
        // forward in the list, and a piece that was just freed goes ahead of its equals.
        Insert(at, size);
    }
};

TEST_F(MemTest, PicksTheSameBlocksAsAPlainListWalk) {
    const uint32_t poolSize = 6 * 1024 * 1024;
    ASSERT_EQ(mem_Init(poolSize, 2 * 1024 * 1024, 0, nullptr), 1);
    ListModel model;
    // The model starts from the real base address, taken from the only free piece of the fresh
    // pool, so its results compare directly with the heap's addresses.
    model.Insert((uintptr_t)GetFreeList().blocks[0], poolSize);
    std::mt19937 gen(5);
    // Few distinct sizes, so runs of equal sizes are common; pieces of a MiB and
    // more are indexed apart from the smaller ones.
    const uint32_t sizes[] = {0, 10, 40, 100, 121, 500, 3000, 70000, 1100000, 2500000};
    std::vector<void*> live;
    for (int step = 0; step < 6000; step++) {
        if (live.empty() || gen() % 2) {
            uint32_t request = sizes[gen() % 10];
            void* p = MEM_ALLOC(request, 0, "model");
            ASSERT_NE(p, nullptr);
            const MCB* b = mem_FindControlBlock(p);
            uint32_t blockSize = mem_BlockSize(request);
            uint32_t size = 0;
            // Follows the heap's choice: a block over the large-request limit never asks the pool,
            // and a result of 0 means nothing fitted. In both cases the heap must have used the
            // system heap. The request of 2500000 is over the limit of 2 MiB, while 1100000 is
            // under it.
            uintptr_t expected = blockSize > 2 * 1024 * 1024 ? 0 : model.Alloc(blockSize, &size);
            if (expected) {
                ASSERT_EQ((uintptr_t)b->address, expected) << step;
                ASSERT_EQ(b->size, size) << step;
            } else {
                ASSERT_TRUE(b->flags & MCBF_SYSTEM) << step;
            }
            live.push_back(p);
        } else {
            size_t i = gen() % live.size();
            const MCB* b = mem_FindControlBlock(live[i]);
            // Address and size are read from the control block, so the model has to be updated
            // before MEM_FREE gives that block up.
            if (!(b->flags & MCBF_SYSTEM)) model.Free((uintptr_t)b->address, b->size);
            MEM_FREE(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        // The whole list is compared now and then and after each of the last steps. The order of
        // the list decides later picks, so a wrong order would otherwise surface only many steps
        // later, as a wrong address.
        if (step % 25 == 0 || step > 5900) {
            FreeList list = GetFreeList();
            ASSERT_EQ(list.blocks.size(), model.list.size()) << step;
            for (size_t i = 0; i < list.blocks.size(); i++) {
                ASSERT_EQ((uintptr_t)list.blocks[i], model.list[i].first) << step << " " << i;
                ASSERT_EQ(list.sizes[i], model.list[i].second) << step << " " << i;
            }
        }
    }
    for (void* p : live) MEM_FREE(p);
    EXPECT_EQ(GetFreeList().sizes, std::vector<uint32_t>{poolSize});
}

// Random sequences of every kind of request (0 bytes to 5 MiB, the three
// per-call flags, frees in random order, a pool small enough to run out)
// against a model of the plain heap: the lowest free control block, the plain
// list walk above, a running allocation number. The heap must give the same
// control block, pool offset and size for every request, and print the same
// free list and block table as the model would.
TEST_F(MemTest, RandomSequencesMatchAModelOfTheHeap) {
    const uint32_t poolSize = 8 * 1024 * 1024, large = 4 * 1024 * 1024;
    // What the model expects of one control block. The vector of these is indexed like the heap's
    // own table, so the same index means the same block on both sides.
    struct ModelBlock {
        bool used = false, system = false, temporary = false;
        uintptr_t address = 0;  // pool blocks: as the model places them
        uint32_t size = 0;
        int mallocnum = 0, line = 0;
        std::string tag;
    };
    for (unsigned seed : {3u, 17u}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(mem_Init(poolSize, large, MEMF_STATS, nullptr), 1);
        // Read from the fresh heap so the model's addresses are real ones, which lets the printed
        // free list and block table be compared as text.
        const uintptr_t base = (uintptr_t)GetFreeList().blocks.at(0);
        ListModel list;
        list.Insert(base, poolSize);
        std::vector<ModelBlock> blocks(MEM_CONTROL_BLOCKS);
        // Indexes into the control block table, not pointers; the address to free is looked up
        // when it is needed.
        std::vector<int> live;
        // Starts at 0 for each seed because mem_Init restarts the heap's allocation numbers as
        // well.
        int mallocCounter = 0;
        bool overran = false;
        std::mt19937 gen(seed);
        // Builds the text expected from mem_PrintFreeList. The left columns follow list order and
        // the right ones address order, so the two halves of a row usually describe different
        // pieces. Only the first 1024 list entries are sorted, and rows beyond that print zeros on
        // the right.
        auto freeListText = [&] {
            std::vector<uintptr_t> sorted;
            for (size_t i = 0; i < list.list.size() && i < 1024; i++) sorted.push_back(list.list[i].first);
            std::sort(sorted.begin(), sorted.end());
            std::string text;
            char line[256];
            for (size_t i = 0; i < list.list.size(); i++) {
                uintptr_t other = 0, otherEnd = 0;
                uint32_t otherSize = 0;
                if (i < sorted.size()) {
                    other = sorted[i];
                    for (auto& [at, size] : list.list)
                        if (at == other) otherSize = size;
                    otherEnd = other + otherSize;
                }
                // The left size is decimal and the right one hexadecimal with eight digits, so a
                // piece of 160 bytes shows as size=160 on the left and 000000A0 on the right.
                snprintf(line, sizeof line, "\t%i: %08llX, size=%i\t\t\t\t%08llX->%08llX:%08X\n", (int)i + 1,
                         (unsigned long long)list.list[i].first, (int)list.list[i].second, (unsigned long long)other,
                         (unsigned long long)otherEnd, otherSize);
                text += line;
            }
            return text;
        };
        // Builds the text expected from mem_DumpBlocks: one row for each used control block in
        // table order, not in order of allocation. The corrupted column is fixed at 0 because this
        // test damages no guard.
        auto tableText = [&] {
            std::string text =
                "alloc num\taddress\taligned address\tsize\ttag\tfile\tline num\tmalloc flag\ttemp mem "
                "flag\tcorrupted flag\n";
            char line[256];
            for (const ModelBlock& b : blocks) {
                if (!b.used) continue;
                // Rounds up to the next multiple of 32: 0x1010 + 31 = 0x102F, which is cut to
                // 0x1020. An address that is already aligned stays the same, as for pool blocks.
                uintptr_t aligned = (b.address + 31) & ~(uintptr_t)31;
                snprintf(line, sizeof line, "%i\t0x%08llX\t0x%08llX\t%i\t%s\t%s\t%i\t%i\t%i\t0\n", b.mallocnum,
                         (unsigned long long)b.address, (unsigned long long)aligned, (int)b.size, b.tag.c_str(),
                         "model_test.cpp", b.line, b.system ? 1 : 0, b.temporary ? 1 : 0);
                text += line;
            }
            return text;
        };
        for (int step = 0; step < 3000; step++) {
            // Slightly more allocations than frees, so the live set grows until the pool can no
            // longer serve every request.
            if (live.empty() || gen() % 100 < 55) {
                // 70 in 100 requests are at most 300 bytes, 20 are under 64 KiB, 7 under 1 MiB,
                // and the last 3 go up to 5 MiB so that some blocks pass the 4 MiB limit.
                uint32_t roll = gen() % 100, request;
                if (roll < 70)
                    request = gen() % 301;
                else if (roll < 90)
                    request = gen() % 65536;
                else if (roll < 97)
                    request = gen() % (1024 * 1024);
                else
                    request = gen() % (5 * 1024 * 1024 + 1);
                const uint32_t flags = gen() % 8;
                const std::string tag = "tag" + std::to_string(step % 50);
                // The heap must take the lowest free control block, which here is the first entry
                // not marked as used.
                const int expected =
                    (int)(std::find_if(blocks.begin(), blocks.end(), [](const ModelBlock& b) { return !b.used; }) -
                          blocks.begin());
                const uint32_t blockSize = mem_BlockSize(request);
                uint32_t size = blockSize;
                uintptr_t at = 0;
                if (!(flags & MEMA_SYSTEM) && blockSize <= large) {
                    at = list.Alloc(blockSize, &size);
                    // Set only when a request was meant for the pool and the model found no room.
                    // Requests sent to the system heap by flag or by size do not count.
                    overran |= at == 0;
                }
                void* p = mem_Alloc("some/folder/model_test.cpp", step, request, flags, tag.c_str());
                ASSERT_NE(p, nullptr) << step;
                const MCB* b = mem_FindControlBlock(p);
                ASSERT_EQ(b, mem_GetControlBlock(expected)) << step;
                ModelBlock& m = blocks[(size_t)expected];
                // Where the system heap puts a block cannot be predicted, so for those the address
                // is taken from the heap and only the size is the model's. For pool blocks both
                // come from the model, and the assertions below compare them with the control
                // block.
                m = {true,
                     at == 0,
                     (flags & MEMA_TEMPORARY) != 0,
                     at ? at : (uintptr_t)b->address,
                     at ? size : blockSize,
                     mallocCounter++,
                     step,
                     tag};
                ASSERT_EQ((b->flags & MCBF_SYSTEM) != 0, m.system) << step;
                ASSERT_EQ((b->flags & MCBF_TEMPORARY) != 0, m.temporary) << step;
                ASSERT_EQ((uintptr_t)b->address, m.address) << step;
                ASSERT_EQ(b->size, m.size) << step;
                ASSERT_EQ(b->requestedsize, (int32_t)request);
                // Looks at the first, middle and last byte instead of all of them, as requests can
                // be several MiB. A request of 0 has no byte to look at, which the range check
                // handles.
                if (flags & MEMA_ZERO)
                    for (uint32_t i : {0u, request / 2, request ? request - 1 : 0u})
                        if (i < request) {
                            ASSERT_EQ(Peek(p, i), 0) << step;
                        }
                // Dirty what the next zero-filled block may reuse.
                memset(p, 0xA5, std::min<uint32_t>(request, 4096));
                live.push_back(expected);
            } else {
                size_t pick = gen() % live.size();
                ModelBlock& m = blocks[(size_t)live[pick]];
                const MCB* b = mem_GetControlBlock(live[pick]);
                ASSERT_NE(b, nullptr);
                // Only pool blocks go back into the model's list; the memory of a system block was
                // never part of it.
                if (!m.system) list.Free(m.address, m.size);
                mem_Free("model_test.cpp", step, b->alignedAddress);
                m.used = false;
                live[pick] = live.back();
                live.pop_back();
            }
            if (step % 100 == 0 || step == 2999) {
                FILE* f = tmpfile();
                ASSERT_NE(f, nullptr);
                mem_PrintFreeList(f);
                // The file was empty and has just been written, so its position is the length of
                // the text. The rewind that follows is also required by C between writing to a
                // stream and reading from it.
                std::string printed((size_t)ftell(f), '\0');
                rewind(f);
                ASSERT_EQ(fread(printed.data(), 1, printed.size(), f), printed.size());
                fclose(f);
                ASSERT_EQ(printed, freeListText()) << step;
                ASSERT_EQ(mem_DumpBlocks("blocks.tab"), 1);
                ASSERT_EQ(ReadFile("blocks.tab"), tableText()) << step;
            }
        }
        // Makes sure the random sequence really covers the case of a full pool, so a later change
        // to sizes or seeds cannot silently drop it.
        EXPECT_TRUE(overran) << "the sequence never ran the pool out";
        for (int index : live) mem_Free("model_test.cpp", 0, mem_GetControlBlock(index)->alignedAddress);
        EXPECT_EQ(GetFreeList().sizes, std::vector<uint32_t>{poolSize});
        mem_Shutdown();
    }
}

TEST_F(MemTest, TwentyThousandControlBlocksThenTheNextFails) {
    ASSERT_EQ(mem_Init(MEM_GAME_POOL_SIZE, MEM_GAME_LARGE_REQUEST, MEM_GAME_FLAGS, nullptr), 1);
    std::vector<void*> live(MEM_CONTROL_BLOCKS);
    // A request of 0 still costs a control block and 64 bytes of pool. No report may come up to
    // here, so the pool must hold them all without falling back to the system heap.
    for (int i = 0; i < MEM_CONTROL_BLOCKS; i++) ASSERT_NE(live[i] = MEM_ALLOC(0, 0, "many"), nullptr) << i;
    EXPECT_TRUE(reports.empty());
    // The table is the limit here, not the memory: the call returns null and gives two error
    // reports, and it leaves the statistics alone, as the count of allocations below shows.
    EXPECT_EQ(MEM_ALLOC(0, 0, "one too many"), nullptr);
    EXPECT_EQ(CountReports(ERROR_LEVEL_ERROR, "Out of memory pointers"), 1);
    EXPECT_EQ(CountReports(ERROR_LEVEL_ERROR, "Failed to find an open memory control block"), 1);

    // A freed control block is the lowest unused one and is taken next.
    MEM_FREE(live[5000]);
    live[5000] = MEM_ALLOC(8, 0, "again");
    ASSERT_NE(live[5000], nullptr);
    EXPECT_EQ(mem_GetControlBlock(5000)->alignedAddress, live[5000]);
    MemStats stats;
    ASSERT_EQ(mem_GetStats(&stats), 1);
    EXPECT_EQ(stats.currentBlocks, MEM_CONTROL_BLOCKS);
    EXPECT_EQ(stats.peakBlocks, MEM_CONTROL_BLOCKS);
    // The loop plus the one repeat after the free; the request that was refused is not counted.
    EXPECT_EQ(stats.allocations, MEM_CONTROL_BLOCKS + 1);

    // Holes far apart, past whole full stretches of the table and in its
    // last control block, are still taken lowest first, and then it is full again.
    const int holes[] = {70, 64 * 65 + 3, 64 * 65 + 40, MEM_CONTROL_BLOCKS - 1};
    for (int i = 3; i >= 0; i--) MEM_FREE(live[holes[i]]);
    for (int hole : holes) {
        live[hole] = MEM_ALLOC(16, 0, "hole");
        ASSERT_NE(live[hole], nullptr) << hole;
        EXPECT_EQ(mem_GetControlBlock(hole)->alignedAddress, live[hole]) << hole;
    }
    EXPECT_EQ(MEM_ALLOC(0, 0, "one too many"), nullptr);
    EXPECT_EQ(CountReports(ERROR_LEVEL_ERROR, "Out of memory pointers"), 2);
    for (void* p : live) MEM_FREE(p);
    EXPECT_EQ(mem_CountBlocks(), 0);
    EXPECT_EQ(GetFreeList().blocks.size(), 1u);
}

TEST_F(MemTest, LargeRequestsAndFlagFourGoToTheSystemHeap) {
    ASSERT_EQ(mem_Init(MEM_GAME_POOL_SIZE, MEM_GAME_LARGE_REQUEST, MEM_GAME_FLAGS, nullptr), 1);
    // The limit applies to the rounded block and is inclusive. 0x400000 - 40 plus 32 needs a
    // padding of 8 and gives exactly 0x400000, which stays in the pool. With one byte more the
    // padding is 7, another 32 is added, and the block goes to the system heap.
    struct {
        uint32_t request, flags;
        bool system;
    } cases[] = {
        {5 * 1024 * 1024, 0, true}, {0x400000 - 40, 0, false},  // block of exactly the large-request size
        {0x400000 - 39, 0, true},                               // one step over it
        {100, MEMA_SYSTEM, true},   {100, 0, false},
    };
    for (auto c : cases) {
        void* p = MEM_ALLOC(c.request, c.flags, "large");
        ASSERT_NE(p, nullptr);
        const MCB* b = mem_FindControlBlock(p);
        EXPECT_EQ((b->flags & MCBF_SYSTEM) != 0, c.system) << c.request;
        Poke(p, c.request - 1 + (c.request == 0), 1);
        MEM_FREE(p);
    }
    EXPECT_EQ(GetFreeList().sizes.at(0), MEM_GAME_POOL_SIZE);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemTest, FullPoolFallsBackToTheSystemHeapWithAWarning) {
    ASSERT_EQ(mem_Init(4096, 0, 0, nullptr), 1);
    std::vector<void*> live;
    for (int i = 0; i < 6; i++) live.push_back(MEM_ALLOC(1000, 0, "fill"));
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(live[i], nullptr);
        // A request of 1000 becomes 1000 + 32 + 24 = 1056 bytes. Three of them take 3168 of the
        // 4096, and the 928 left are too few, so the fourth and later blocks come from the system
        // heap.
        EXPECT_EQ((mem_FindControlBlock(live[i])->flags & MCBF_SYSTEM) != 0, i >= 3) << i;
    }
    EXPECT_GE(
        CountReports(ERROR_LEVEL_WARNING, "Unable to allocate memory from allocated block; will use malloc instead"),
        1);
    for (void* p : live) MEM_FREE(p);
    EXPECT_EQ(GetFreeList().sizes.at(0), 4096u);
}

TEST_F(MemTest, OversizedRequestFailsWithoutTakingAControlBlock) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_STATS, nullptr), 1);
    // Adding 32 to this request would wrap around to 16 in 32 bits and round to a tiny block, so
    // the heap has to refuse it before trusting the rounded size. The refusal leaves the control
    // blocks and statistics untouched.
    EXPECT_EQ(MEM_ALLOC(0xFFFFFFF0u, 0, "huge"), nullptr);
    EXPECT_EQ(CountReports(ERROR_LEVEL_ERROR, "Memory alloc failed"), 1);
    EXPECT_EQ(mem_CountBlocks(), 0);
    MemStats stats;
    mem_GetStats(&stats);
    EXPECT_EQ(stats.allocations, 0);
}

TEST_F(MemTest, FreeOfUnknownPointersReportsAndChangesNothing) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_STATS, nullptr), 1);
    void* keep = MEM_ALLOC(100, 0, "keep");
    void* p = MEM_ALLOC(100, 0, "twice");
    void* sys = MEM_ALLOC(100, MEMA_SYSTEM, "sys");
    MEM_FREE(p);
    MEM_FREE(sys);
    // Statistics and free list are recorded after the proper frees, so the checks at the end
    // isolate what the four bad calls did.
    MemStats before;
    mem_GetStats(&before);
    FreeList listBefore = GetFreeList();

    MEM_FREE(p);
    MEM_FREE(sys);  // already back in the system heap: must not be read
    MEM_FREE(nullptr);
    MEM_FREE((uint8_t*)keep + 32);  // inside a live block
    // One warning for each bad call: the repeated pool block, the repeated system block, null, and
    // the address inside keep. Only the exact start of a live block counts as its pointer, and
    // null is printed as eight zeros.
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "Could not find MCB for memblock "), 4);
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "Could not find MCB for memblock 00000000"), 1);

    MemStats after;
    mem_GetStats(&after);
    EXPECT_EQ(after.frees, before.frees);
    // Only keep is still allocated; the free aimed at its inside must not have released it.
    EXPECT_EQ(after.currentBlocks, 1);
    EXPECT_EQ(GetFreeList().blocks, listBefore.blocks);
    EXPECT_NE(mem_FindControlBlock(keep), nullptr);
    MEM_FREE(keep);
}

TEST_F(MemTest, PatternRecognisesADoubleFreeInThePool) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_DEADBEEF, nullptr), 1);
    EXPECT_EQ(PeekWord(GetFreeList().blocks[0], 40), MEM_DEADBEEF);
    void* a = MEM_ALLOC(100, 0, "a");
    void* b = MEM_ALLOC(100, 0, "b");
    void* sys = MEM_ALLOC(100, MEMA_SYSTEM, "sys");
    // Stays live behind b so that a and b merge only with each other and not with the rest of the
    // pool.
    void* guard = MEM_ALLOC(0, 0, "guard");
    MEM_FREE(a);
    MEM_FREE(b);  // merged into a's piece: b's first word keeps the pattern
    // (The merged piece keeps its size in its last word.)
    for (uint32_t offset = 0; offset < 156; offset += 4) EXPECT_EQ(PeekWord(b, offset), MEM_DEADBEEF);
    // No live control block belongs to b any more, but its address lies in the pool and its first
    // word holds the pattern, which gives the more exact message of a double free.
    MEM_FREE(b);
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "has already been freed"), 1);
    EXPECT_EQ(reports.back().message.rfind("Memory block ", 0), 0u);
    MEM_FREE(sys);
    // The pattern cannot help for system memory, which must not be read after it was given back,
    // so this second free gets the general warning instead.
    MEM_FREE(sys);
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "Could not find MCB for memblock"), 1);
    MEM_FREE(guard);
}

TEST_F(MemTest, ZeroFillByCallOrGlobally) {
    for (uint32_t global : {0u, (uint32_t)MEMF_ZERO_ALL}) {
        // The fill pattern keeps fresh pool memory from being zero by accident, so a zeroed plain
        // block can only come from the global flag.
        ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_DEADBEEF | global, nullptr), 1);
        void* plain = MEM_ALLOC(100, 0, "plain");
        void* zeroed = MEM_ALLOC(100, MEMA_ZERO, "zeroed");
        for (int i = 0; i < 100; i++) ASSERT_EQ(Peek(zeroed, i), 0);
        bool plainZero = true;
        for (int i = 0; i < 100; i++) plainZero &= Peek(plain, i) == 0;
        EXPECT_EQ(plainZero, global != 0);
        MEM_FREE(plain);
        MEM_FREE(zeroed);
        mem_Shutdown();
    }
}

// Blocks from the system heap are zeroed too, also where the system hands
// back memory it had given out before (here filled with a pattern first):
// zeroed system requests go through calloc instead of a fill of their own.
TEST_F(MemTest, ZeroFillOfSystemBlocksCoversReusedMemory) {
    struct Case {
        // The first two fields set up the pool and the large-request limit, allocFlags goes with
        // the call and globalFlags with mem_Init. Between them the cases cover each way a request
        // reaches the system heap, with zeroing asked for by the call or globally.
        uint32_t poolSize, largeRequest, allocFlags, globalFlags;
    };
    const Case cases[] = {
        {SMALL_POOL, 0, MEMA_SYSTEM | MEMA_ZERO, 0},  // asked for the system heap
        {SMALL_POOL, 1024, MEMA_ZERO, 0},             // a large request
        {0, 0, MEMA_ZERO, 0},                         // no pool at all
        {SMALL_POOL, 1024, 0, MEMF_ZERO_ALL},         // zeroed by the global flag
        {SMALL_POOL, 0, MEMA_SYSTEM, MEMF_ZERO_ALL | MEMF_DEADBEEF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.poolSize << " " << c.largeRequest << " " << c.allocFlags);
        ASSERT_EQ(mem_Init(c.poolSize, c.largeRequest, c.globalFlags, nullptr), 1);
        for (int round = 0; round < 3; round++) {
            // Leaves a dirty piece of about the right size with the system allocator, which it may
            // hand straight back. Several rounds raise the chance of that, and the block is filled
            // again before its own free for the same reason.
            void* dirty = malloc(3000);
            ASSERT_NE(dirty, nullptr);
            memset(dirty, 0xAB, 3000);
            free(dirty);
            uint8_t* p = (uint8_t*)MEM_ALLOC(3000, c.allocFlags, "zeroed");
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(mem_FindControlBlock(p)->flags & MCBF_SYSTEM);
            for (int i = 0; i < 3000; i++) ASSERT_EQ(Peek(p, i), 0) << i;
            memset(p, 0xCD, 3000);
            MEM_FREE(p);
        }
        mem_Shutdown();
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(MemTest, DamagedGuardIsFoundOnceAndWritten) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_STATS, nullptr), 1);
    void* fine = MEM_ALLOC(40, 0, "fine");
    void* bad = MEM_ALLOC(100, MEMA_TEMPORARY, "overrun");
    EXPECT_EQ(mem_CheckGuards(1), 1);
    // Offset 100 is the first byte behind the request, so this replaces the M of the guard, like
    // an overrun by one byte.
    Poke(bad, 100, 'X');

    // With argument 0 the check writes the record of the damaged block and sets the flags, but no
    // table of all blocks. With 1, further down, it writes the table too, and that is what
    // silences later checks.
    EXPECT_EQ(mem_CheckGuards(0), 0);
    EXPECT_TRUE(Exists("corruptmem000.txt"));
    EXPECT_FALSE(Exists("memerror000.tab"));
    EXPECT_TRUE(mem_GetFlags() & MEMF_CORRUPTED);
    EXPECT_TRUE(mem_FindControlBlock(bad)->flags & MCBF_CORRUPTED);
    EXPECT_FALSE(mem_FindControlBlock(fine)->flags & MCBF_CORRUPTED);

    EXPECT_EQ(mem_CheckGuards(1), 0);
    EXPECT_TRUE(Exists("corruptmem001.txt"));
    EXPECT_TRUE(Exists("memerror000.tab"));
    // Once reported with its table, the check stays quiet.
    EXPECT_EQ(mem_CheckGuards(1), 1);
    EXPECT_FALSE(Exists("corruptmem002.txt"));

    std::string record = ReadFile("corruptmem000.txt");
    // 100 rounds to 160. The two bits set in the flags are the temporary one from the call and the
    // corrupted one from the check.
    EXPECT_NE(record.find("MCB->size = 160\nMCB->requestedsize = 100\nMCB->flags = 00000003\n"), std::string::npos);
    EXPECT_NE(record.find("MCB->file = mem_test.cpp\nMCB->tag = overrun\n\n"), std::string::npos);
    EXPECT_EQ(record.find("tag = fine"), std::string::npos);
    // The dump covers the raw block: ten rows of sixteen bytes, the damaged guard in row 7.
    std::regex row("[0-9A-F]{8,16}: ([0-9A-F]{2} ){16}\t.{16}");
    std::vector<std::string> rows;
    for (const std::string& line : Lines(record))
        if (std::regex_match(line, row)) rows.push_back(line);
    ASSERT_EQ(rows.size(), 10u);
    // The guard starts at byte 100 = 6 * 16 + 4, so it is in the row with index 6. 58 is the X
    // written over the M, followed by the untouched rest of the guard.
    EXPECT_NE(rows[6].find("58 45 4D 42 4C 4F 43 4B"), std::string::npos);
    EXPECT_NE(rows[6].find("XEMBLOCK"), std::string::npos);

    std::vector<std::string> table = Lines(ReadFile("memerror000.tab"));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_NE(table[2].find("\t160\toverrun\tmem_test.cpp\t"), std::string::npos);
    // The last six characters are three tabs, each with one digit: from the system heap,
    // temporary, corrupted. The intact block in the row before has zeros in all three.
    EXPECT_EQ(table[2].substr(table[2].size() - 6), "\t0\t1\t1");
    EXPECT_EQ(table[1].substr(table[1].size() - 6), "\t0\t0\t0");

    Poke(bad, 100, 'M');
    MEM_FREE(fine);
    MEM_FREE(bad);
}

TEST_F(MemTest, GuardCheckOnEveryAllocationReportsCorruption) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_CHECK_GUARDS, nullptr), 1);
    void* p = MEM_ALLOC(10, 0, "victim");
    void* q = MEM_ALLOC(10, 0, "clean");
    EXPECT_TRUE(reports.empty());
    // The guard of a request of 10 covers offsets 10 to 17, so this clears its very last byte, the
    // K. The check has to compare all eight bytes to notice.
    Poke(p, 17, 0);
    // The damage is found during this call, but the request itself is still served. The allocation
    // after it must not repeat the report, although the guard is still damaged.
    void* r = MEM_ALLOC(10, 0, "next");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CountReports(ERROR_LEVEL_ERROR, "Memory has been corrupted"), 1);
    EXPECT_TRUE(Exists("corruptmem000.txt"));
    EXPECT_TRUE(Exists("memerror000.tab"));
    void* s = MEM_ALLOC(10, 0, "after");
    EXPECT_EQ(CountReports(ERROR_LEVEL_ERROR, "Memory has been corrupted"), 1);
    Poke(p, 17, 'K');
    for (void* x : {p, q, r, s}) MEM_FREE(x);
}

TEST_F(MemTest, LeaksAreTabledAndReportedAtShutdown) {
    // An older table stays; the next free number is used.
    std::ofstream("memerror000.tab") << "old";
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    void* a = MEM_ALLOC(100, 0, "leak one");
    void* b = MEM_ALLOC(50, 0, "freed");
    void* c = MEM_ALLOC(5000, MEMA_SYSTEM | MEMA_TEMPORARY, "a_very_long_tag_name");
    ASSERT_TRUE(a && b && c);
    MEM_FREE(b);
    mem_Shutdown();

    EXPECT_EQ(ReadFile("memerror000.tab"), "old");
    std::vector<std::string> table = Lines(ReadFile("memerror001.tab"));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(
        table[0],
        "alloc num\taddress\taligned address\tsize\ttag\tfile\tline num\tmalloc flag\ttemp mem flag\tcorrupted flag");
    std::regex row(
        "(\\d+)\t0x[0-9A-F]{8,16}\t0x[0-9A-F]{8,16}\t(\\d+)\t([^\t]*)\tmem_test.cpp\t(\\d+)\t([01])\t([01])\t([01])");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(table[1], m, row)) << table[1];
    EXPECT_EQ(m[1], "0");
    // The size column holds the rounded block, 160, not the 100 asked for.
    EXPECT_EQ(m[2], "160");
    EXPECT_EQ(m[3], "leak one");
    EXPECT_EQ(m[5].str() + m[6].str() + m[7].str(), "000");
    ASSERT_TRUE(std::regex_match(table[2], m, row)) << table[2];
    // The blocks were numbered 0, 1 and 2; number 1 was freed, so the second row shows 2 and the
    // numbers are not reused. Its flags 110 say system heap, temporary and not corrupted.
    EXPECT_EQ(m[1], "2");
    EXPECT_EQ(m[3], "a_very_long_tag");
    EXPECT_EQ(m[5].str() + m[6].str() + m[7].str(), "110");

    ASSERT_EQ(CountReports(ERROR_LEVEL_WARNING, "2 memory blocks still allocated\nDumping memory to memerror001.tab"),
              1);
    // Shutdown drops the leaked blocks from the table after writing them out, so the old pointers
    // are unknown from then on.
    EXPECT_EQ(mem_CountBlocks(), 0);
    EXPECT_EQ(mem_FindControlBlock(a), nullptr);

    // The heap starts again cleanly after a leaking run.
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    void* d = MEM_ALLOC(10, 0, "fresh");
    EXPECT_EQ(mem_FindControlBlock(d)->mallocnum, 0);
    MEM_FREE(d);
    // The leak warning of the first run is cleared away, so the check below sees only what the
    // second shutdown says.
    reports.clear();
    mem_Shutdown();
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(Exists("memerror002.tab"));
}

// The wording of the heap's reports and the names of its dump files come
// through the hooks the text table and the file table set; without them the
// heap words its reports plainly and finds the names on disk itself.
const char* GermanText(int id, const char* fallback) {
    // An id without a translation returns the caller's fallback, so the heap always gets a usable
    // text. The leak text uses numbered places, %1 and %2, while the unknown block text keeps a
    // printf format for the address.
    switch (id) {
    case TEXT_MEM_CAPTION_ID: return "Speicherverwaltung";
    case TEXT_MEM_NO_MCB_ID: return "Kein Block bei %08X";
    case TEXT_MEM_LEAKS_ID: return "%1 Bloecke belegt, Abzug in %2";
    default: return fallback;
    }
}
std::vector<std::string> askedNames;
// Records what the heap asked for, joined by bars so that an empty folder stays visible, as in
// "|memerror|.tab". The name is static because the returned pointer must stay valid after the
// function ends; it holds until the next call.
const char* ListedName(const char* folder, const char* base, const char* extension) {
    askedNames.push_back(std::string(folder) + "|" + base + "|" + extension);
    static std::string name;
    name = std::string("listed-") + base + extension;
    return name.c_str();
}

TEST_F(MemTest, ReportsAreWordedAndNamedThroughTheHooks) {
    struct Case {
        const char* name;
        decltype(CoreImports::memText) text;
        decltype(CoreImports::memFileName) fileName;
        const char* caption;
        const char* unknown;
        const char* leak;
        const char* dump;
    } const cases[] = {
        {"plain", nullptr, nullptr, "Memory Manager", "Could not find MCB for memblock 00000000",
         "1 memory blocks still allocated\nDumping memory to memerror000.tab", "memerror000.tab"},
        {"hooked", GermanText, ListedName, "Speicherverwaltung", "Kein Block bei 00000000",
         "1 Bloecke belegt, Abzug in listed-memerror.tab", "listed-memerror.tab"},
    };
    for (const Case& c : cases) {
        reports.clear();
        askedNames.clear();
        SetMemImports(CaptureReport, c.text, c.fileName);
        ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
        // Each run causes exactly two reports in a fixed order: the unknown pointer here, then the
        // leak at shutdown. That covers one text with an address and one with a count and a file
        // name.
        MEM_FREE(nullptr);
        ASSERT_NE(MEM_ALLOC(10, 0, "leak"), nullptr);
        mem_Shutdown();
        ASSERT_EQ(reports.size(), 2u) << c.name;
        EXPECT_EQ(reports[0].message, c.unknown) << c.name;
        EXPECT_EQ(reports[1].message, c.leak) << c.name;
        for (const Report& r : reports) EXPECT_EQ(r.caption, c.caption) << c.name;
        EXPECT_TRUE(Exists(c.dump)) << c.name;
        if (c.fileName) {
            EXPECT_EQ(askedNames, std::vector<std::string>{"|memerror|.tab"}) << c.name;
        }
    }
}

// With the text table's lookup in the heap's entry (the start-up lists'
// imports step hands it over), the heap speaks the table's language once the
// table loads.
TEST_F(MemTest, LoadedTextTableWordsTheReports) {
    std::string table;
    // Rows are written for every id from 0 up to the highest one needed, with "x" as filler, so
    // that the two real texts land at their own ids. The load below must return that same number
    // of rows.
    for (int id = 0; id <= TEXT_MEM_NO_MCB_ID; id++) {
        const char* text = id == TEXT_MEM_CAPTION_ID  ? "Speicherverwaltung"
                           : id == TEXT_MEM_NO_MCB_ID ? "Kein Block bei %08X"
                                                      : "x";
        table += "id" + std::to_string(id) + "\t" + text + "\r\n";
    }
    // The copy keeps the CaptureReport entry that SetUp installed and only adds the text lookup.
    CoreImports t = *coreimports_Get();
    t.memText = text_GetTextOr;
    coreimports_Set(&t);
    ASSERT_EQ(mem_Init(0, 0, 0, nullptr), 1);
    ASSERT_EQ(text_LoadBuffer(table.data(), (int)table.size(), 0), TEXT_MEM_NO_MCB_ID + 1);
    MEM_FREE(nullptr);
    // The table can be unloaded before the checks because CaptureReport copied the texts when the
    // report was made.
    text_Shutdown();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Kein Block bei 00000000");
    EXPECT_EQ(reports[0].caption, "Speicherverwaltung");
}

TEST_F(MemTest, SecondInitClosesOutTheFirstRun) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_STATS, nullptr), 1);
    void* a = MEM_ALLOC(100, 0, "first run");
    ASSERT_NE(a, nullptr);
    // There is no shutdown in between, so mem_Init itself must report and table the block left
    // from the first run, then start with an empty control table, zeroed statistics and one free
    // piece.
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_STATS, nullptr), 1);
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "1 memory blocks still allocated"), 1);
    EXPECT_TRUE(Exists("memerror000.tab"));
    EXPECT_EQ(mem_CountBlocks(), 0);
    MemStats stats;
    mem_GetStats(&stats);
    EXPECT_EQ(stats.allocations, 0);
    EXPECT_EQ(GetFreeList().sizes, std::vector<uint32_t>{SMALL_POOL});
}

TEST_F(MemTest, DumpBlocksWritesTheTableOnRequest) {
    ASSERT_EQ(mem_Init(0, 0, 0, nullptr), 1);
    void* a = MEM_ALLOC(1, 0, "x");
    ASSERT_EQ(mem_DumpBlocks("blocks.tab"), 1);
    std::vector<std::string> table = Lines(ReadFile("blocks.tab"));
    ASSERT_EQ(table.size(), 2u);
    // A request of 1 takes a block of 64. The flags 1, 0, 0 checked next mark it as coming from
    // the system heap, since there is no pool.
    EXPECT_NE(table[1].find("\t64\tx\tmem_test.cpp\t"), std::string::npos);
    EXPECT_EQ(table[1].substr(table[1].size() - 6), "\t1\t0\t0");
    // A file that cannot be created makes the dump return 0.
    EXPECT_EQ(mem_DumpBlocks("no/such/folder/blocks.tab"), 0);
    MEM_FREE(a);
}

TEST_F(MemTest, LogHasAHeaderAndALinePerAllocationAndFree) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_LOG | MEMF_STATS, "heap.log"), 1);
    void* a = MEM_ALLOC(100, 0, "logged");
    void* b = MEM_ALLOC(10, MEMA_SYSTEM, "sys");
    MEM_FREE(a);
    // Overwrites the first guard byte of b. The check that follows marks the block as corrupted,
    // and that mark is what adds the note to its line when it is freed.
    Poke(b, 10, 0);
    EXPECT_EQ(mem_CheckGuards(0), 0);
    MEM_FREE(b);
    mem_SetLogging(0);
    void* c = MEM_ALLOC(1, 0, "quiet");
    MEM_FREE(c);
    EXPECT_TRUE(mem_GetFlags() & MEMF_LOG_HEADER_WRITTEN);

    std::vector<std::string> lines = Lines(ReadFile("heap.log"));
    // A header, a blank line, two allocations and two frees; the block allocated after logging was
    // switched off adds nothing. The log numbers allocations from 1, while the block table numbers
    // them from 0.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex("Memory Log initalized on \\w{3} \\w{3} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}")))
        << lines[0];
    EXPECT_EQ(lines[1], "");
    std::string address = "[0-9A-F]{8,16}";
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("mem_test.cpp,\\d+: 1:Pool Malloc 100\\(160\\) bytes at " +
                                                      address + "\\(" + address + "\\), tag=logged")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("mem_test.cpp,\\d+: 2:Malloc 10\\(64\\) bytes at .*, tag=sys")))
        << lines[3];
    EXPECT_TRUE(
        std::regex_match(lines[4], std::regex("mem_test.cpp,\\d+: 1:Pool Free 100\\(160\\) bytes at .*, tag=logged")))
        << lines[4];
    EXPECT_TRUE(std::regex_match(
        lines[5], std::regex("mem_test.cpp,\\d+: 2:Free 10\\(64\\) bytes at .*, tag=sys\t -- MEMORY CORRUPTED! --")))
        << lines[5];
    EXPECT_FALSE(Exists("memlog.txt"));
}

TEST_F(MemTest, StatisticsOnlyWithFlagSixteen) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    void* p = MEM_ALLOC(100, 0, "s");
    MemStats stats;
    // Filled with 0xFF first, so the zeros checked below must have been written by mem_GetStats,
    // which clears the structure even when it returns 0.
    memset(&stats, 0xFF, sizeof stats);
    EXPECT_EQ(mem_GetStats(&stats), 0);
    EXPECT_EQ(stats.allocations, 0);
    EXPECT_EQ(stats.overheadBytes, 0);
    MEM_FREE(p);
    mem_Shutdown();

    ASSERT_EQ(mem_Init(SMALL_POOL, 0, MEMF_STATS, nullptr), 1);
    void* a = MEM_ALLOC(100, 0, "s");
    void* b = MEM_ALLOC(0, MEMA_SYSTEM, "s");
    MEM_FREE(a);
    ASSERT_EQ(mem_GetStats(&stats), 1);
    EXPECT_EQ(stats.allocations, 2);
    EXPECT_EQ(stats.frees, 1);
    // Bytes are counted in rounded blocks: 160 for the request of 100 and 64 for the request of 0.
    // Both together make the peak of 224, and after the first is freed 64 remain.
    EXPECT_EQ(stats.currentBytes, 64);
    EXPECT_EQ(stats.peakBytes, 224);
    EXPECT_EQ(stats.currentBlocks, 1);
    EXPECT_EQ(stats.peakBlocks, 2);
    EXPECT_GE(stats.overheadBytes, (int64_t)(MEM_CONTROL_BLOCKS * sizeof(MCB)));
    MEM_FREE(b);
}

TEST_F(MemTest, FreeListDiagnostics) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    void* p[4];
    for (int i = 0; i < 4; i++) p[i] = MEM_ALLOC(100, 0, "d");
    MEM_FREE(p[0]);
    MEM_FREE(p[2]);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    mem_PrintFreeList(f);
    rewind(f);
    char buffer[4096];
    size_t n = fread(buffer, 1, sizeof buffer - 1, f);
    fclose(f);
    buffer[n] = 0;
    std::vector<std::string> lines = Lines(buffer);
    ASSERT_EQ(lines.size(), 3u);
    std::regex line("\t(\\d): [0-9A-F]{8,16}, size=(\\d+)\t\t\t\t[0-9A-F]{8,16}->[0-9A-F]{8,16}:([0-9A-F]{8})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, line)) << lines[0];
    EXPECT_EQ(m[1], "1");
    // Four blocks of 160 take 640 bytes from the front, and the rest is the largest piece and so
    // listed first. The holes follow with the newer p[2] before p[0].
    EXPECT_EQ(m[2], std::to_string(SMALL_POOL - 640));
    EXPECT_EQ(m[3], "000000A0");  // lowest address first: p[0]'s hole
    ASSERT_TRUE(std::regex_match(lines[2], m, line)) << lines[2];
    EXPECT_EQ(m[2], "160");

    // A damaged size word is caught by the validation: too large for the pool,
    // then larger than the piece before it.
    Poke(p[0], 3, 0x40);
    EXPECT_EQ(mem_ValidateFreeList(), 0);
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "Free blocks are larger than memory"), 1);
    Poke(p[0], 3, 0);
    // Makes the size 192, which is possible in this pool but wrong in this place: p[2] with 160
    // stands before it, and sizes may only stay equal or fall along the list.
    Poke(p[0], 0, 0xC0);  // 192 behind a 160
    EXPECT_EQ(mem_ValidateFreeList(), 0);
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "Size errors in free list"), 1);
    Poke(p[0], 0, 0xA0);
    EXPECT_EQ(reports.back().caption, "mem_ValidateFreeList");
    EXPECT_EQ(mem_ValidateFreeList(), 1);

    EXPECT_EQ(mem_RemoveBlockFromList(nullptr), 0);
    EXPECT_EQ(CountReports(ERROR_LEVEL_WARNING, "Asking to remove NULL from the free list.  How did this happen?"), 1);
    EXPECT_EQ(mem_RemoveBlockFromList(p[1]), 0);  // live, not listed
    EXPECT_EQ(mem_RemoveBlockFromList(p[2]), 1);
    // The header words of a removed piece are overwritten with the pattern even though
    // MEMF_DEADBEEF was not set, so no old list links stay behind.
    EXPECT_EQ(PeekWord(p[2], 0), MEM_DEADBEEF);
    EXPECT_EQ(PeekWord(p[2], 12), MEM_DEADBEEF);
    EXPECT_EQ(GetFreeList().blocks.size(), 2u);
    EXPECT_EQ(mem_ValidateFreeList(), 1);
    // p[2] is neither live nor listed after the removal and belongs to nobody, so only the two
    // blocks still allocated are freed.
    for (void* x : {p[1], p[3]}) MEM_FREE(x);
}

TEST_F(MemTest, DefaultAllocatorForwardsToTheHeap) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    Allocator* a = allocator_Default.get(&allocator_Default);
    EXPECT_EQ(a, &allocator_Default);
    void* p = a->alloc(a, 100, MEMA_TEMPORARY, "via allocator");
    ASSERT_NE(p, nullptr);
    const MCB* b = mem_FindControlBlock(p);
    // The allocator interface carries no source position, so its blocks show a fixed file name and
    // line number; tag and flags come through from the caller.
    EXPECT_EQ(std::string(b->file), "allocator");
    EXPECT_EQ(b->linenum, 10);
    EXPECT_EQ(std::string(b->tag), "via allocator");
    EXPECT_EQ(b->flags, (uint32_t)MCBF_TEMPORARY);
    a->free(a, p);
    EXPECT_EQ(mem_CountBlocks(), 0);
    a->release(a);
}

#if defined(ORU_SANITIZE)
// The pool would hide overruns from AddressSanitizer without its poisoning.
TEST_F(MemTest, SanitizerCatchesWritesPastAPoolBlock) {
    ASSERT_EQ(mem_Init(SMALL_POOL, 0, 0, nullptr), 1);
    char* p = (char*)MEM_ALLOC(100, 0, "overrun");
    p[99] = 1;
    // The statement runs in a child process that is expected to die, so the guard of p is still
    // intact in this process and the test goes on. Offset 99 just before is the last byte that may
    // be written.
    EXPECT_DEATH(p[100] = 1, "AddressSanitizer");
    char* q = (char*)MEM_ALLOC(100, 0, "later");
    MEM_FREE(q);
    // The freed block is still mapped pool memory, so the write fails only because the heap
    // poisons a piece when it is freed.
    EXPECT_DEATH(q[0] = 1, "AddressSanitizer");
    MEM_FREE(p);
}
#endif

}  // namespace
