/*
 * Stream stores are built, saved and reopened here on real files in a temporary folder, and what
 * comes back is compared byte for byte. The usual path is bsf_Open, bsf_AddStream, bsf_Save,
 * bsf_Close, then a second open that parses the saved table and reads the streams through Read.
 * Later tests skip the writer: they cut a good file short or build a table by hand with the chunk
 * builder, and feed the result to both bsf_Open and bsf_OpenBuffer, which must agree. The last
 * test makes saving fail in a child process and checks that the old file survives. The fixture's
 * path_, rock_ and grass_ are shared by its helpers, so a test that wants other data must change
 * them before calling MakeThree.
 */
#include "shared/core/bsf.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "shared/core/allocator.h"
#include "shared/core/bcs.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

// The tag is stored low byte first, so "MTTB" here shows up in the file as "BTTM".
constexpr uint32_t kType = BCS_TAG("MTTB");

// i * 31 alone repeats after 256 bytes, so i >> 9 adds one more for each 512. With seed 1, byte 0
// is 1 and byte 512 is 2, which lets a comparison notice data read from the wrong block.
std::vector<uint8_t> Pattern(size_t size, int seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; i++) v[i] = (uint8_t)(i * 31 + seed + (i >> 9));
    return v;
}

class Store : public testing::Test {
protected:
    // Sets the name and creates nothing, so a test starts with no store file until it saves one.
    void SetUp() override { path_ = dir_ / "library.rmt"; }

    // A file that cannot be opened gives an empty vector, not an error.
    static std::vector<uint8_t> Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Truncation matters because tests write files of different lengths to the same path, and an
    // old tail would change what the store sees.
    static void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    // A missing name is reported but does not stop the test: index -1 has size 0, so the result is
    // empty and the read is skipped. An empty stream skips it too, as there is no buffer to fill.
    // The buffer is sized from the store because bsf_ReadStream takes no other length.
    static std::vector<uint8_t> Read(StreamStore* s, const char* name) {
        int index = bsf_FindStream(s, name);
        EXPECT_GE(index, 0) << name;
        std::vector<uint8_t> out(bsf_GetStreamSize(s, index));
        if (index >= 0 && !out.empty()) {
            EXPECT_TRUE(bsf_ReadStream(s, index, out.data(), (uint32_t)out.size()));
        }
        return out;
    }
    // The store file of three streams: "rock" (small), "\xe9t\xe9" (empty), "grass" (large).
    void MakeThree() {
        StreamStore* s = bsf_Open(path_.c_str(), kType, &allocator_Default);
        ASSERT_TRUE(bsf_AddStream(s, "rock", rock_.data(), (uint32_t)rock_.size()));
        ASSERT_TRUE(bsf_AddStream(s, "\xe9t\xe9", nullptr, 0));
        ASSERT_TRUE(bsf_AddStream(s, "grass", grass_.data(), (uint32_t)grass_.size()));
        ASSERT_TRUE(bsf_Save(s));
        bsf_Close(s);
    }
    // Counts what a save leaves in the folder, so a leftover temporary file shows as a number
    // above 1.
    size_t FilesInDir() {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(dir_.Path())) n += e.is_regular_file();
        return n;
    }
    testsupport::TempFolder dir_{"oru_bsf"};
    std::string path_;
    // The sizes matter to the failed save test: rock_ fits under its 2000 byte limit and grass_
    // does not.
    std::vector<uint8_t> rock_ = Pattern(1000, 1), grass_ = Pattern(300000, 2);
};

TEST_F(Store, StreamsAddedSavedAndReopenedReadBackByteForByte) {
    StreamStore* s = bsf_Open(path_.c_str(), kType, &allocator_Default);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bsf_GetStreamCount(s), 0) << "a missing file gives an empty store";
    ASSERT_TRUE(bsf_AddStream(s, "rock", rock_.data(), (uint32_t)rock_.size()));
    ASSERT_TRUE(bsf_AddStream(s, "\xe9t\xe9", nullptr, 0));
    ASSERT_TRUE(bsf_AddStream(s, "grass", grass_.data(), (uint32_t)grass_.size()));
    EXPECT_EQ(FilesInDir(), 0u) << "added streams live in nameless files";
    ASSERT_TRUE(bsf_Save(s));
    EXPECT_EQ(FilesInDir(), 1u);
    EXPECT_EQ(Read(s, "grass"), grass_) << "the open store reads from the new file";
    bsf_Close(s);

    // The layout: type chunk, count, entries with UTF-16 names, then the data.
    std::vector<uint8_t> bytes = Load(path_);
    // The last byte is widened to unsigned before the shift, since a value of 0x80 or more would
    // otherwise reach the sign bit of an int.
    auto u32 = [&](size_t at) {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
    };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "BTTM");
    uint32_t table = u32(4);
    // The chunk's size field leaves out its own 8 byte header, hence the 8 added here. The empty
    // stream adds an entry to the table but no data.
    EXPECT_EQ(bytes.size(), 8 + table + rock_.size() + grass_.size());
    EXPECT_EQ(u32(8), 3u);
    // The first entry starts at 12: tag, size at 16, then the nested name chunk with its tag at 20
    // and size at 24.
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "ELBT");
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 24), "SLBT");
    // Four characters of two bytes each, with no terminator counted.
    EXPECT_EQ(u32(24), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 28, bytes.begin() + 36),
              (std::vector<uint8_t>{'r', 0, 'o', 0, 'c', 0, 'k', 0}));
    // Offsets count from the first byte after the table, not from the start of the file, so the
    // first stream is at 0.
    EXPECT_EQ(u32(36), 0u);
    EXPECT_EQ(u32(40), 1000u);

    s = bsf_Open(path_.c_str(), kType, &allocator_Default);
    ASSERT_EQ(bsf_GetStreamCount(s), 3);
    EXPECT_EQ(Read(s, "rock"), rock_);
    EXPECT_EQ(Read(s, "grass"), grass_);
    EXPECT_TRUE(bsf_HasStream(s, "\xe9t\xe9"));
    EXPECT_EQ(bsf_GetStreamSize(s, bsf_FindStream(s, "\xe9t\xe9")), 0u);
    EXPECT_FALSE(bsf_HasStream(s, "Rock")) << "names compare exactly";
    EXPECT_EQ(bsf_FindStream(s, "none"), -1);
    EXPECT_EQ(bsf_CheckIndex(s, 2), 2);
    EXPECT_EQ(bsf_CheckIndex(s, 3), -1);
    EXPECT_EQ(bsf_CheckIndex(s, -1), -1);
    EXPECT_EQ(bsf_GetStreamSize(s, -1), 0u);
    int rock = bsf_FindStream(s, "rock");
    // The length must match the stream's 1000 bytes exactly; one less and one more are both
    // refused.
    std::vector<uint8_t> small(999), big(1001);
    EXPECT_FALSE(bsf_ReadStream(s, rock, small.data(), (uint32_t)small.size()));
    EXPECT_FALSE(bsf_ReadStream(s, rock, big.data(), (uint32_t)big.size()));
    EXPECT_FALSE(bsf_ReadStream(s, 7, big.data(), 10));

    // Saved again with every stream coming from the very file being replaced.
    ASSERT_TRUE(bsf_Save(s));
    EXPECT_EQ(Read(s, "rock"), rock_);
    bsf_Close(s);
    // Equal bytes show that a save without changes keeps the order, the names and the offsets.
    EXPECT_EQ(Load(path_), bytes);
}

// Adding under a name in use empties the old slot and appends the new stream, so the count in
// memory is 4 until the store is reopened. The save drops the empty slot.
TEST_F(Store, ReplacingOneOfThreeKeepsThree) {
    MakeThree();
    StreamStore* s = bsf_Open(path_.c_str(), kType, &allocator_Default);
    std::vector<uint8_t> newRock = Pattern(5000, 9);
    ASSERT_TRUE(bsf_AddStream(s, "rock", newRock.data(), (uint32_t)newRock.size()));
    EXPECT_EQ(bsf_GetStreamCount(s), 4) << "the replaced stream leaves an empty slot";
    EXPECT_EQ(bsf_GetStreamSize(s, 0), 0u);
    EXPECT_EQ(bsf_GetStreamName(s, 0), nullptr);
    EXPECT_EQ(Read(s, "rock"), newRock);
    ASSERT_TRUE(bsf_Save(s));
    bsf_Close(s);

    std::vector<uint8_t> bytes = Load(path_);
    // The low byte of the count is enough for so small a number.
    EXPECT_EQ(bytes[8], 3);
    s = bsf_Open(path_.c_str(), kType, &allocator_Default);
    ASSERT_EQ(bsf_GetStreamCount(s), 3);
    EXPECT_EQ(Read(s, "rock"), newRock);
    EXPECT_EQ(Read(s, "grass"), grass_);
    bsf_Close(s);
}

// A file of the wrong type is treated like a missing one and gives a usable, empty store. Null is
// the answer for a null path.
TEST_F(Store, AnotherTypeTagOpensEmpty) {
    MakeThree();
    StreamStore* s = bsf_Open(path_.c_str(), BCS_TAG("XXXX"), &allocator_Default);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bsf_GetStreamCount(s), 0);
    EXPECT_FALSE(bsf_Save(s)) << "nothing to save";
    bsf_Close(s);
    EXPECT_EQ(bsf_Open(nullptr, kType, &allocator_Default), nullptr);
}

TEST_F(Store, AddStreamRefusesNonsense) {
    StreamStore* s = bsf_Open(path_.c_str(), kType, &allocator_Default);
    EXPECT_FALSE(bsf_AddStream(s, nullptr, "a", 1));
    // Null data is refused because the size is 1; with size 0 it makes a valid empty stream, as in
    // MakeThree.
    EXPECT_FALSE(bsf_AddStream(s, "a", nullptr, 1));
    EXPECT_FALSE(bsf_AddStream(nullptr, "a", "a", 1));
    // A refused add must not leave an empty slot behind.
    EXPECT_EQ(bsf_GetStreamCount(s), 0);
    bsf_Close(s);
    bsf_Close(nullptr);
}

// A store cut at any byte does not hold together and opens empty, from a
// file or from memory (where the bytes past the length given are no part).
TEST_F(Store, FileCutAtEveryByteOpensEmpty) {
    // Each length opens two stores, so the large stream is shrunk to keep the loop near a thousand
    // rounds instead of 300000.
    grass_ = Pattern(40, 2);
    MakeThree();
    std::vector<uint8_t> bytes = Load(path_);
    std::string cut = dir_ / "cut.rmt";
    // Starts with an empty file and stops one byte short of the full one, which would open with
    // three streams. Cuts inside the data count as well: the table is then whole, yet a stream
    // reaching past the end empties the entire store.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        Save(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
        // The buffer version gets the whole array but length n, so a parser reading beyond n would
        // find the rest of a good store and report streams.
        StreamStore* stores[] = {bsf_Open(cut.c_str(), kType, &allocator_Default),
                                 bsf_OpenBuffer(cut.c_str(), bytes.data(), (uint32_t)n, kType, &allocator_Default)};
        for (StreamStore* s : stores) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(bsf_GetStreamCount(s), 0);
            bsf_Close(s);
        }
    }
}

// A store opened from memory reads its streams from a copy of the bytes,
// and saves to its file name what a store opened from the file would.
TEST_F(Store, AStoreFromMemoryReadsAndSavesLikeItsFile) {
    MakeThree();
    std::vector<uint8_t> bytes = Load(path_);
    // This file does not exist yet. The name is where bsf_Save will write, while the streams come
    // from the bytes passed in.
    std::string copy = dir_ / "copy.rmt";
    StreamStore* s = bsf_OpenBuffer(copy.c_str(), bytes.data(), (uint32_t)bytes.size(), kType, &allocator_Default);
    std::fill(bytes.begin(), bytes.end(), 0);  // the caller's bytes may go
    ASSERT_EQ(bsf_GetStreamCount(s), 3);
    EXPECT_EQ(Read(s, "rock"), rock_);
    EXPECT_EQ(Read(s, "grass"), grass_);
    ASSERT_TRUE(bsf_Save(s));
    EXPECT_EQ(Read(s, "grass"), grass_) << "after the save the streams read the new file";
    bsf_Close(s);
    EXPECT_EQ(Load(copy), Load(path_));
    EXPECT_EQ(bsf_OpenBuffer(nullptr, bytes.data(), 8, kType, &allocator_Default), nullptr);
}

// Crafted tables: (entries, whether the table holds together, streams read).
TEST_F(Store, CraftedTablesAreBounded) {
    // The defaults describe a good entry, a 4 byte stream at offset 0, so each case names just
    // what it changes.
    struct Entry {
        uint32_t tag = BSF_TAG_ENTRY, nameTag = BSF_TAG_NAME;
        std::string name = "s";
        uint32_t offset = 0, size = 4;
        bool truncate = false;  // the entry ends before its size
    };
    // count is written as given and may disagree with entries. An entry without a name chunk is
    // skipped and the walk goes on, but a wrong entry tag ends it. With 8 data bytes, size 9
    // overshoots by one, and offset 0xFFFFFFF0 would wrap to a small position if added to the
    // table's length in 32 bits.
    struct Case {
        const char* what;
        uint32_t count;
        std::vector<Entry> entries;
        int streams;
    } cases[] = {
        {"two good entries", 2, {Entry{}, Entry{.name = "t", .offset = 4}}, 2},
        {"count larger than the entries", 0x7FFFFFFF, {Entry{}}, 1},
        {"entry without its name chunk adds none", 2, {Entry{.nameTag = 1}, Entry{.name = "t"}}, 1},
        {"an entry of another tag ends the table", 2, {Entry{.tag = 1}, Entry{.name = "t"}}, 0},
        {"data past the end", 1, {Entry{.size = 9}}, 0},
        {"offset past the end", 1, {Entry{.offset = 0xFFFFFFF0}}, 0},
        {"entry cut short", 1, {Entry{.truncate = true}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BCSBuilder* b = bcs_CreateBuilder(&allocator_Default);
        bcs_BeginChunk(b, kType);
        bcs_WriteU32(b, c.count);
        for (const Entry& e : c.entries) {
            bcs_BeginChunk(b, e.tag);
            bcs_BeginChunk(b, e.nameTag);
            for (char ch : e.name) bcs_WriteU16(b, (uint8_t)ch);
            bcs_EndChunk(b);
            bcs_WriteU32(b, e.offset);
            // The entry chunk is still closed properly, so its length is honest and just the size
            // field is missing.
            if (!e.truncate) bcs_WriteU32(b, e.size);
            bcs_EndChunk(b);
        }
        bcs_EndChunk(b);
        std::vector<uint8_t> bytes(bcs_GetBuilderSize(b));
        bcs_CopyBuilderData(b, bytes.data(), (uint32_t)bytes.size());
        bcs_DestroyBuilder(b);
        // The data area is "abcdefgh", placed straight after the table.
        for (int i = 0; i < 8; i++) bytes.push_back((uint8_t)('a' + i));
        Save(path_, bytes);
        StreamStore* stores[] = {
            bsf_Open(path_.c_str(), kType, &allocator_Default),
            bsf_OpenBuffer(path_.c_str(), bytes.data(), (uint32_t)bytes.size(), kType, &allocator_Default)};
        for (StreamStore* s : stores) {
            EXPECT_EQ(bsf_GetStreamCount(s), c.streams);
            if (c.streams == 2) {
                // Stream "t" has offset 4 and size 4, so it must read the second half of the data.
                EXPECT_EQ(Read(s, "t"), (std::vector<uint8_t>{'e', 'f', 'g', 'h'}));
            }
            bsf_Close(s);
        }
    }
}

// Runs body in a child whose files may not grow beyond limit bytes, as on a
// full disk; the child's exit status is the body's answer.
bool InChildWithFileLimit(long limit, const std::function<bool()>& body) {
    testsupport::ChildOptions options;
    // The limit goes to the child alone; the parent can still write its own files afterwards.
    options.fileSizeLimit = limit;
    // A failed expectation inside the child is recorded in the child's memory and lost to the
    // parent, so body has to return its verdict as a bool.
    return testsupport::RunForked([&] { return body() ? 0 : 1; }, options).exitCode == 0;
}

TEST_F(Store, AFailedSaveLeavesThePreviousFileAndStoreIntact) {
    MakeThree();
    const std::vector<uint8_t> before = Load(path_);
    struct Case {
        const char* what;
        long limit;
    } cases[] = {{"the table cannot be written", 16}, {"a stream cannot be written", 2000}};
    // At 16 bytes not even the first table entry fits. At 2000 the table and rock_ fit, and
    // writing stops within grass_. The added stream is 10 bytes so that the add succeeds under
    // both limits and the failure belongs to bsf_Save.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> extra = Pattern(100000, 5);
        EXPECT_TRUE(InChildWithFileLimit(c.limit, [&] {
            StreamStore* s = bsf_Open(path_.c_str(), kType, &allocator_Default);
            bool ok = bsf_GetStreamCount(s) == 3;
            ok = ok && bsf_AddStream(s, "sand", extra.data(), 10);  // fits the limit
            ok = ok && !bsf_Save(s);
            // One file means the partly written one is gone as well as the old one being
            // unchanged.
            ok = ok && Load(path_) == before && FilesInDir() == 1;
            // After the failure the open store must still read from its former sources, the old
            // file for two streams and the unsaved data for "sand".
            ok = ok && Read(s, "grass") == grass_ && Read(s, "rock") == rock_ && Read(s, "sand").size() == 10;
            bsf_Close(s);
            return ok;
        }));
    }
    EXPECT_EQ(Load(path_), before);
    EXPECT_EQ(FilesInDir(), 1u);
}

}  // namespace
