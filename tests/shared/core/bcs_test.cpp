/*
 * Checks the chunk stream builder against exact bytes, then feeds streams, some built and some
 * handwritten, to the reader. A chunk is an 8-byte header, tag then data size, both little-endian,
 * followed by data that can hold further chunks. bcs_EndChunk takes no tag, so it closes the
 * innermost open chunk. Copy takes the finished bytes out, and the builder can be destroyed before
 * a reader walks that copy. Helpers that take a MakeBuilder run for the file form and the memory
 * form, so both have to give the same bytes.
 */
#include "shared/core/bcs.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "shared/core/allocator.h"
#include "support/temp_folder.h"

namespace {

// BCS_TAG puts the first character in the highest byte, and tags are stored low byte first. OUTR
// therefore lies in the stream as R, T, U, O, which is why the byte lists below spell tags
// backwards.
constexpr uint32_t kOuter = BCS_TAG("OUTR");
constexpr uint32_t kInner = BCS_TAG("INNR");
constexpr uint32_t kEmpty = BCS_TAG("EMPT");

// Sizes the vector first, because bcs_CopyBuilderData needs room for the whole stream. An empty
// stream skips the copy, which would return false and fail the check. EXPECT is used since ASSERT
// does not compile in a function that returns a value.
std::vector<uint8_t> Copy(BCSBuilder* b) {
    std::vector<uint8_t> out(bcs_GetBuilderSize(b));
    if (!out.empty()) {
        EXPECT_TRUE(bcs_CopyBuilderData(b, out.data(), (uint32_t)out.size()));
    }
    return out;
}

// The builder's two forms: each test of what a builder writes runs on both.
typedef BCSBuilder* (*MakeBuilder)(Allocator*);
struct BuilderForm {
    const char* name;
    MakeBuilder make;
};
const BuilderForm kBuilderForms[] = {{"file", bcs_CreateBuilder}, {"memory", bcs_CreateMemoryBuilder}};

// Appends x low byte first: 26 becomes 1A 00 00 00.
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back((uint8_t)(x >> (8 * i)));
}

// A failed ASSERT leaves only this helper, not the TEST that calls it, so a failure in one builder
// form does not keep the other from running.
void BuilderWritesNestedChunksTheReaderWalks(MakeBuilder make) {
    BCSBuilder* b = make(&allocator_Default);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(bcs_BeginChunk(b, kOuter));
    ASSERT_TRUE(bcs_WriteU8(b, 0xA1));
    ASSERT_TRUE(bcs_WriteU16(b, 0xB2C3));
    ASSERT_TRUE(bcs_BeginChunk(b, kInner));
    ASSERT_TRUE(bcs_WriteU32(b, 0x11223344));
    ASSERT_TRUE(bcs_EndChunk(b));
    ASSERT_TRUE(bcs_BeginChunk(b, kEmpty));
    ASSERT_TRUE(bcs_EndChunk(b));
    ASSERT_TRUE(bcs_WriteBytes(b, "xyz", 3));
    ASSERT_TRUE(bcs_EndChunk(b));
    EXPECT_FALSE(bcs_EndChunk(b)) << "no chunk is open";

    std::vector<uint8_t> expected = {'R', 'T', 'U', 'O'};
    // Outer data: one byte (1), a 16-bit value (2), INNR with 4 data bytes (8 + 4 = 12), the empty
    // EMPT (8) and xyz (3), 26 in all. Headers of inner chunks count toward the outer size; the
    // outer header itself does not.
    PutU32(expected, 1 + 2 + 12 + 8 + 3);
    expected.insert(expected.end(), {0xA1, 0xC3, 0xB2, 'R', 'N', 'N', 'I', 4, 0, 0, 0, 0x44, 0x33, 0x22, 0x11});
    expected.insert(expected.end(), {'T', 'P', 'M', 'E', 0, 0, 0, 0, 'x', 'y', 'z'});
    std::vector<uint8_t> bytes = Copy(b);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(BCS_TAG("TBLE"), 0x54424C45u);
    bcs_DestroyBuilder(b);

    BCSReader* r = bcs_CreateReader(bytes.data(), (uint32_t)bytes.size(), &allocator_Default);
    ASSERT_NE(r, nullptr);
    // Asking for the wrong tag must not move the reader: the next two calls still find OUTR at the
    // same place.
    EXPECT_FALSE(bcs_EnterChunk(r, kInner));
    EXPECT_TRUE(bcs_IsChunk(r, kOuter));
    ASSERT_TRUE(bcs_EnterChunk(r, kOuter));
    EXPECT_EQ(bcs_GetChunkSize(r), 26u);
    EXPECT_EQ(bcs_ReadU8(r), 0xA1);
    EXPECT_EQ(bcs_ReadU16(r), 0xB2C3);
    ASSERT_TRUE(bcs_EnterChunk(r, kInner));
    EXPECT_EQ(bcs_GetChunkSize(r), 4u);
    EXPECT_EQ(bcs_ReadU32(r), 0x11223344u);
    EXPECT_TRUE(bcs_LeaveChunk(r));
    ASSERT_TRUE(bcs_EnterChunk(r, kEmpty));
    EXPECT_EQ(bcs_GetChunkSize(r), 0u);
    EXPECT_TRUE(bcs_LeaveChunk(r)) << "an empty chunk is left at once";
    char text[3];
    EXPECT_TRUE(bcs_ReadBytes(r, text, 3));
    EXPECT_EQ(std::string(text, 3), "xyz");
    EXPECT_TRUE(bcs_LeaveChunk(r));
    EXPECT_FALSE(bcs_LeaveChunk(r));
    EXPECT_EQ(bcs_GetChunkSize(r), 0u);
    EXPECT_FALSE(bcs_IsBad(r));
    bcs_DestroyReader(r);
}
TEST(ChunkStream, BuilderWritesNestedChunksTheReaderWalks) {
    for (const BuilderForm& form : kBuilderForms) {
        SCOPED_TRACE(form.name);
        BuilderWritesNestedChunksTheReaderWalks(form.make);
    }
}

TEST(ChunkStream, LeavingEarlySkipsTheRest) {
    // The outer size 8 covers the integers 1 and 2; the 3 lies behind the chunk.
    std::vector<uint8_t> s = {'R', 'T', 'U', 'O', 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    BCSReader* r = bcs_CreateReader(s.data(), (uint32_t)s.size(), &allocator_Default);
    ASSERT_TRUE(bcs_EnterChunk(r, kOuter));
    EXPECT_EQ(bcs_ReadU32(r), 1u);
    // False here means that 4 bytes were left unread, not that leaving failed. The reader still
    // jumps to the chunk's end, so the next read gives 3 and the stream does not count as bad.
    EXPECT_FALSE(bcs_LeaveChunk(r));
    EXPECT_EQ(bcs_ReadU32(r), 3u);
    EXPECT_FALSE(bcs_IsBad(r));
    bcs_DestroyReader(r);
}

// With a size of 0xFFFFFFFF, adding the 8-byte header in 32 bits wraps to 7, so a check by plain
// addition would let it through. In the last two cases the outer chunk fits the stream but the
// inner one does not fit the outer: it needs 8 + 4 = 12 bytes of 10, or an 8-byte header where the
// outer chunk has 4 bytes.
TEST(ChunkStream, ReaderStaysInsideTheStreamAndTheChunk) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        bool entersOuter;
    } cases[] = {
        {"size past the end", {'R', 'T', 'U', 'O', 5, 0, 0, 0, 1, 2, 3, 4}, false},
        {"huge size", {'R', 'T', 'U', 'O', 0xFF, 0xFF, 0xFF, 0xFF, 1}, false},
        {"header cut short", {'R', 'T', 'U', 'O', 0}, false},
        {"inner larger than outer",
         {'R', 'T', 'U', 'O', 10, 0, 0, 0, 'R', 'N', 'N', 'I', 4, 0, 0, 0, 1, 2, 3, 4},
         true},
        {"inner header past outer", {'R', 'T', 'U', 'O', 4, 0, 0, 0, 'R', 'N', 'N', 'I', 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BCSReader* r = bcs_CreateReader(c.stream.data(), (uint32_t)c.stream.size(), &allocator_Default);
        ASSERT_EQ(bcs_EnterChunk(r, kOuter), c.entersOuter);
        if (c.entersOuter) {
            // The stream itself has enough bytes for the inner chunk in both cases, so the refusal
            // has to come from the outer chunk's end.
            EXPECT_FALSE(bcs_EnterChunk(r, kInner));
            EXPECT_LE(bcs_GetRemaining(r), bcs_GetChunkSize(r));
        }
        // Whatever is left, reading past it gives zeros and moves nothing.
        uint32_t left = bcs_GetRemaining(r);
        // The 0xEE fill makes it visible that the failed read writes zeros. The 8 spare bytes keep
        // the request for left + 1 inside the vector.
        std::vector<uint8_t> sink(left + 8, 0xEE);
        EXPECT_FALSE(bcs_ReadBytes(r, sink.data(), left + 1));
        EXPECT_EQ(sink[0], 0);
        EXPECT_EQ(bcs_GetRemaining(r), left);
        // A failed read does not block later ones: the remaining bytes can still be read exactly,
        // and after that the fixed-size reads give 0.
        EXPECT_TRUE(bcs_ReadBytes(r, sink.data(), left));
        EXPECT_EQ(bcs_ReadU32(r), 0u);
        EXPECT_EQ(bcs_ReadU16(r), 0u);
        EXPECT_EQ(bcs_ReadU8(r), 0u);
        EXPECT_TRUE(bcs_IsBad(r));
        bcs_DestroyReader(r);
    }
}

TEST(ChunkStream, NullsAnswerNothing) {
    EXPECT_EQ(bcs_CreateReader(nullptr, 4, &allocator_Default), nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(bcs_CreateReader(&byte, 1, nullptr), nullptr);
    // Changing a copy leaves allocator_Default as it is for the other tests. With a get that
    // returns null, neither the reader nor the file builder is created.
    Allocator noGet = allocator_Default;
    noGet.get = [](Allocator*) -> Allocator* { return nullptr; };
    EXPECT_EQ(bcs_CreateReader(&byte, 1, &noGet), nullptr);
    EXPECT_EQ(bcs_CreateBuilder(&noGet), nullptr);
    EXPECT_FALSE(bcs_EnterChunk(nullptr, 1));
    EXPECT_FALSE(bcs_LeaveChunk(nullptr));
    EXPECT_FALSE(bcs_IsChunk(nullptr, 1));
    EXPECT_EQ(bcs_GetChunkSize(nullptr), 0u);
    EXPECT_EQ(bcs_ReadU32(nullptr), 0u);
    EXPECT_FALSE(bcs_ReadBytes(nullptr, &byte, 1));
    bcs_DestroyReader(nullptr);
    EXPECT_FALSE(bcs_ResetBuilder(nullptr));
    EXPECT_EQ(bcs_GetBuilderSize(nullptr), 0u);
    EXPECT_FALSE(bcs_CopyBuilderData(nullptr, &byte, 1));
    EXPECT_FALSE(bcs_BeginChunk(nullptr, 1));
    EXPECT_FALSE(bcs_EndChunk(nullptr));
    bcs_DiscardChunk(nullptr);
    EXPECT_FALSE(bcs_WriteU8(nullptr, 1));
    EXPECT_FALSE(bcs_WriteBytes(nullptr, "a", 1));
    bcs_DestroyBuilder(nullptr);
}

void DiscardCutsBackToBeforeTheChunk(MakeBuilder make) {
    BCSBuilder* b = make(&allocator_Default);
    bcs_BeginChunk(b, kOuter);
    bcs_WriteU32(b, 7);
    // Taken while OUTR is still open; the discard must bring the stream back to exactly these
    // bytes.
    std::vector<uint8_t> before = Copy(b);
    ASSERT_TRUE(bcs_BeginChunk(b, kInner));
    bcs_WriteU32(b, 1);
    bcs_WriteBytes(b, "abc", 3);
    bcs_DiscardChunk(b);
    EXPECT_EQ(Copy(b), before);
    bcs_WriteU8(b, 9);  // writing goes on where the chunk began
    EXPECT_TRUE(bcs_EndChunk(b));
    std::vector<uint8_t> bytes = Copy(b);
    // 8 header bytes, 4 for the 7 and 1 for the 9 make 13. Byte 4 is the low byte of the outer
    // size, 4 + 1 = 5, so nothing of the discarded INNR is counted.
    ASSERT_EQ(bytes.size(), 13u);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes[12], 9);
    bcs_DestroyBuilder(b);
}
TEST(ChunkStream, DiscardCutsBackToBeforeTheChunk) {
    for (const BuilderForm& form : kBuilderForms) {
        SCOPED_TRACE(form.name);
        DiscardCutsBackToBeforeTheChunk(form.make);
    }
}

void CopyNeedsRoomAndKeepsTheWritePosition(MakeBuilder make) {
    BCSBuilder* b = make(&allocator_Default);
    uint8_t room[16];
    EXPECT_FALSE(bcs_CopyBuilderData(b, room, sizeof room)) << "empty stream";
    bcs_WriteU32(b, 0x01020304);
    EXPECT_FALSE(bcs_CopyBuilderData(b, room, 3));
    EXPECT_TRUE(bcs_CopyBuilderData(b, room, 4));
    // The copy just made must not disturb where the builder writes: this byte has to land at
    // offset 4, behind the integer.
    bcs_WriteU8(b, 5);
    EXPECT_EQ(bcs_GetBuilderSize(b), 5u);
    EXPECT_TRUE(bcs_CopyBuilderData(b, room, sizeof room));
    EXPECT_EQ(room[0], 4);
    EXPECT_EQ(room[4], 5);
    bcs_BeginChunk(b, kOuter);
    EXPECT_TRUE(bcs_ResetBuilder(b));
    EXPECT_EQ(bcs_GetBuilderSize(b), 0u);
    EXPECT_FALSE(bcs_EndChunk(b)) << "open chunks went with the old stream";
    bcs_DestroyBuilder(b);
}
TEST(ChunkStream, CopyNeedsRoomAndKeepsTheWritePosition) {
    for (const BuilderForm& form : kBuilderForms) {
        SCOPED_TRACE(form.name);
        CopyNeedsRoomAndKeepsTheWritePosition(form.make);
    }
}

// The builder's temporary file has no name: nothing appears in the current
// folder or the temporary folder.
TEST(ChunkStream, TemporaryFilesLeaveNoNames) {
    testsupport::TempFolder folder("oru_bcs");
    std::string dir = folder.String();
    ASSERT_TRUE(folder.Enter());
    const char* oldTmp = getenv("TMPDIR");
    // Kept as a string because setenv may invalidate the pointer that getenv gave; afterwards
    // oldTmp is only tested for null.
    std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", dir.c_str(), 1);
    BCSBuilder* b = bcs_CreateBuilder(&allocator_Default);
    ASSERT_NE(b, nullptr);
    bcs_WriteU32(b, 1);
    // Checked while the builder is alive and holds data, since destroying it could remove a file
    // that had a name until then.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    bcs_DestroyBuilder(b);
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// A builder in memory needs no temporary folder and grows past its first
// block with every chunk size patched where it belongs; the file form
// cannot start without its folder.
TEST(ChunkStream, AMemoryBuilderTouchesNoFileAndGrows) {
    const char* oldTmp = getenv("TMPDIR");
    std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", "/nonexistent/oru_bcs", 1);
    EXPECT_EQ(bcs_CreateBuilder(&allocator_Default), nullptr);
    BCSBuilder* b = bcs_CreateMemoryBuilder(&allocator_Default);
    // Restored before the ASSERT below, which could otherwise end the test with TMPDIR still
    // naming the missing folder.
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(bcs_BeginChunk(b, kOuter));
    constexpr uint32_t kInnerCount = 300;
    for (uint32_t i = 0; i < kInnerCount; i++) {
        ASSERT_TRUE(bcs_BeginChunk(b, kInner));
        // Chunk i holds i % 7 + 1 words, 4 to 28 bytes, so a size patched into the wrong header
        // shows up when reading. The 300 chunks hold 1,197 words: 2,400 header bytes, 4,788 data
        // bytes and the 8-byte outer header make 7,196, past the 4096 checked below.
        for (uint32_t k = 0; k <= i % 7; k++) ASSERT_TRUE(bcs_WriteU32(b, i * 10 + k));
        ASSERT_TRUE(bcs_EndChunk(b));
    }
    ASSERT_TRUE(bcs_EndChunk(b));
    std::vector<uint8_t> bytes = Copy(b);
    ASSERT_GT(bytes.size(), 4096u);
    bcs_DestroyBuilder(b);

    BCSReader* r = bcs_CreateReader(bytes.data(), (uint32_t)bytes.size(), &allocator_Default);
    ASSERT_TRUE(bcs_EnterChunk(r, kOuter));
    EXPECT_EQ(bcs_GetChunkSize(r), bytes.size() - BCS_CHUNK_HEADER_SIZE);
    for (uint32_t i = 0; i < kInnerCount; i++) {
        ASSERT_TRUE(bcs_EnterChunk(r, kInner)) << i;
        ASSERT_EQ(bcs_GetChunkSize(r), 4 * (i % 7 + 1)) << i;
        for (uint32_t k = 0; k <= i % 7; k++) ASSERT_EQ(bcs_ReadU32(r), i * 10 + k);
        EXPECT_TRUE(bcs_LeaveChunk(r));
    }
    EXPECT_TRUE(bcs_LeaveChunk(r));
    EXPECT_FALSE(bcs_IsBad(r));
    bcs_DestroyReader(r);
}

}  // namespace
