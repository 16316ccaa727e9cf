/*
 * Checks the writers and readers of a chunk container, on disk and in memory. A container is a
 * 16-byte header (magic, container version, user value, checksum) and then chunks, each a 16-byte
 * header (id, version, size, reserved) with its data. A nested chunk gathers data until it is
 * closed, so chunks land in closing order. Readers look chunks up in a handler table, and the
 * handlers here record them in g_seen, which has to be cleared between reads. A file writer fills
 * a temporary file that takes the real name only when the close succeeds.
 */
#include "shared/core/binfile.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"
#include "support/child_process.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// The reports of one test: the binfile layer's refusals come at levels 1 and 2.
class Reports {
public:
    // Matches part of a message, so a test can look for just a file name or the fixed text of a
    // report.
    bool Has(const std::string& message) { return capture_.Saw(message); }
    bool Empty() { return !capture_.SawAny(); }
    std::string Text() { return capture_.Text(); }

private:
    // A new object starts without the reports of earlier ones. Tests that declare one per case, or
    // a second one after an inner scope, rely on that.
    testsupport::ReportCapture capture_{ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, nullptr, "binfile_test"};
};

// Owns a copy of the chunk's data: the buffer readers' bytes are freed when Read returns, before a
// test looks at g_seen.
struct Seen {
    uint32_t id, version;
    std::vector<uint8_t> data;
};
// Handlers get no context argument, so what they record has to be global. SetUp clears it; a test
// that compares several reads clears it in between.
std::vector<Seen> g_seen;
int g_stopAfter = -1;  // the handler returns 0 on this call (0-based), -1 never

// After the push, the index of this call is size - 1. With g_stopAfter = 1 the first call returns
// 1 and the second 0, which tells the reader to stop. Clearing g_seen also restarts this count. An
// empty chunk is recorded as an empty vector.
int Record(uint32_t id, uint32_t version, void* data, uint32_t size) {
    const uint8_t* p = (const uint8_t*)data;
    g_seen.push_back({id, version, std::vector<uint8_t>(p, p + size)});
    return (int)g_seen.size() - 1 == g_stopAfter ? 0 : 1;
}
// One handler per id, so the record knows which chunk it got.
template <uint32_t Id>
int RecordId(uint32_t version, void* data, uint32_t size) {
    return Record(Id, version, data, size);
}

// The entry with id 0 closes the table and has to stay last, so new handlers go in front of it.
const MapChunkHandler kAll[] = {
    {1, "One", RecordId<1>},           {2, "Two", RecordId<2>},
    {3, "Three", RecordId<3>},         {BINFILE_ID("HDR0"), "Header", RecordId<BINFILE_ID("HDR0")>},
    {0x1234, "Big", RecordId<0x1234>}, {0, "Must Be LAST!", nullptr},
};

// The four readers: the whole file, chunk by chunk, and each of those two
// over an exact-size copy of the file's bytes.
enum Reader : int { kWholeFile, kChunkByChunk, kBuffer, kChunkBuffer };
bool IsChunkwise(int reader) { return reader == kChunkByChunk || reader == kChunkBuffer; }

// The file layer starts before the binfile layer and stops after it. Writers that a test leaves
// open are given up by binfile_Shutdown, so they replace no file.
class BinFile : public testing::Test {
protected:
    void SetUp() override {
        file_Init(nullptr);
        binfile_Init();
        g_seen.clear();
        g_stopAfter = -1;
    }
    void TearDown() override {
        binfile_Shutdown();
        file_Shutdown();
    }
    std::string Path(const char* name) { return dir_ / name; }
    // Reads with a standard stream, so the bytes do not pass through the layer under test. A file
    // that cannot be opened gives an empty vector.
    static std::vector<uint8_t> Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void Store(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    // Reads a little-endian value. The top byte is cast before the shift because a uint8_t is
    // promoted to int, where 0x80 << 24 does not fit. The caller must make sure that at + 3 lies
    // inside b.
    static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
    }
    // A file of a few chunks with data of several sizes, one of them empty.
    std::string MakeSample(const char* name) {
        // The sample is 79 bytes, and later tests count on its layout. The file header takes 0 to
        // 15, HDR0 starts at 16 with 12 data bytes (eleven letters and the zero that sizeof
        // counts), the empty chunk with id 1 starts at 44, and the chunk with id 2 starts at 60
        // with its data at 76 to 78.
        std::string path = Path(name);
        int h = binfile_CreateBinFile(path.c_str(), 2);
        EXPECT_NE(h, 0);
        const char hdr[] = "header data";
        EXPECT_EQ(binfile_WriteChunk(h, BINFILE_ID("HDR0"), 7, hdr, sizeof hdr), 1);
        EXPECT_EQ(binfile_WriteChunk(h, 1, 0, nullptr, 0), 1);
        const uint8_t three[3] = {9, 8, 7};
        EXPECT_EQ(binfile_WriteChunk(h, 2, 3, three, 3), 1);
        binfile_CloseBinFile(h);
        return path;
    }
    static int Read(const std::string& path, int reader, const MapChunkHandler* table = kAll,
                    uint32_t* checksum = nullptr, BinFileProgressFn progress = nullptr) {
        if (reader == kBuffer || reader == kChunkBuffer) {
            // The buffer readers work on a heap copy that lives only until this function returns.
            // An empty file skips the memcpy, since the vector's data pointer may then be null.
            std::vector<uint8_t> bytes = Load(path);
            std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
            if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
            if (reader == kChunkBuffer)
                return binfile_ReadBinFileNoPreLoadBuffer(path.c_str(), copy.get(), (uint32_t)bytes.size(), table,
                                                          progress, checksum);
            return binfile_ReadBinFileBuffer(path.c_str(), copy.get(), (uint32_t)bytes.size(), table, progress,
                                             checksum);
        }
        // Whole-file and chunk-by-chunk reading of a file share one function and differ only in
        // the flag.
        return binfile_ReadFile(path.c_str(), table, checksum, progress,
                                reader == kChunkByChunk ? BINFILE_READ_CHUNKWISE : 0);
    }
    static int UserValue(const std::string& path, int reader, uint32_t* user) {
        // The user value lies in the file header, so it has one function for files and one for
        // buffers, with no chunkwise variants. An empty file is passed to the buffer function as
        // null with size 0.
        if (reader != kBuffer && reader != kChunkBuffer) return binfile_ReadUserValue(path.c_str(), user);
        std::vector<uint8_t> bytes = Load(path);
        return binfile_ReadUserValueBuffer(bytes.empty() ? nullptr : bytes.data(), (uint32_t)bytes.size(), user);
    }
    testsupport::TempFolder dir_{"oru_binfile"};
};

TEST_F(BinFile, NestedChunksLandInCloseOrderAndCarryTheirData) {
    std::string path = Path("nested.bin");
    int h = binfile_CreateBinFile(path.c_str(), 0xABCD);
    ASSERT_NE(h, 0);
    BinFileChunk* outer = binfile_ChunkOpen(h, 1, 10);
    ASSERT_NE(outer, nullptr);
    // Grow the outer chunk past its first 64 KiB buffer in uneven pieces.
    std::vector<uint8_t> big(200000);
    // As 7 is odd, the low byte runs through 256 different values before it repeats, so misplaced
    // bytes show in the comparison below.
    for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 7 + 3);
    // Six pieces of 30,001 bytes and a last one of 19,994. The third brings the total from 60,002
    // to 90,003, so the 65,536 mark falls in the middle of a piece.
    for (size_t at = 0; at < big.size(); at += 30001)
        ASSERT_EQ(binfile_ChunkAddData(outer, big.data() + at, (int)std::min<size_t>(30001, big.size() - at)), 1);
    // Opened while outer is open but closed before it, so inner reaches the file first. The direct
    // chunk is written at once and outer comes last, which gives the ids 2, 3, 1.
    BinFileChunk* inner = binfile_ChunkOpen(h, 2, 20);
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(binfile_ChunkAddData(inner, "inner", 5), 1);
    EXPECT_EQ(binfile_ChunkClose(inner), 1);
    EXPECT_EQ(binfile_WriteChunk(h, 3, 30, "direct", 6), 1);
    EXPECT_EQ(binfile_ChunkClose(outer), 1);
    EXPECT_EQ(binfile_ChunkClose(outer), 0) << "a closed record is no longer live";
    binfile_CloseBinFile(h);

    std::vector<uint8_t> bytes = Load(path);
    // The file header is 16 bytes, followed by 16 + 5, 16 + 6 and 16 + 200,000: 200,075 in all.
    ASSERT_EQ(bytes.size(), 16u + 16 + 5 + 16 + 6 + 16 + big.size());
    EXPECT_EQ(U32(bytes, 0), BINFILE_MAGIC);
    EXPECT_EQ(U32(bytes, 4), 1u);
    EXPECT_EQ(U32(bytes, 8), 0xABCDu);
    // The checksum starts behind the file header that holds it and includes the chunk headers, not
    // just their data.
    EXPECT_EQ(U32(bytes, 12), util_Crc32(0, bytes.data() + 16, bytes.size() - 16));
    EXPECT_EQ(U32(bytes, 28), 0u) << "reserved field";

    uint32_t user = 0;
    EXPECT_EQ(binfile_ReadUserValue(path.c_str(), &user), 1);
    EXPECT_EQ(user, 0xABCDu);
    for (bool chunkwise : {false, true}) {
        SCOPED_TRACE(chunkwise ? "chunk by chunk" : "whole file");
        g_seen.clear();
        uint32_t checksum = 0;
        // The bool becomes an int: false is 0, kWholeFile, and true is 1, kChunkByChunk. Changing
        // the order of the Reader values would change what this test runs.
        ASSERT_EQ(Read(path, chunkwise, kAll, &checksum), 1);
        EXPECT_EQ(checksum, U32(bytes, 12));
        ASSERT_EQ(g_seen.size(), 3u);
        EXPECT_EQ(g_seen[0].id, 2u);
        EXPECT_EQ(g_seen[0].version, 20u);
        EXPECT_EQ(std::string(g_seen[0].data.begin(), g_seen[0].data.end()), "inner");
        EXPECT_EQ(g_seen[1].id, 3u);
        EXPECT_EQ(std::string(g_seen[1].data.begin(), g_seen[1].data.end()), "direct");
        EXPECT_EQ(g_seen[2].id, 1u);
        EXPECT_EQ(g_seen[2].version, 10u);
        EXPECT_EQ(g_seen[2].data, big);
    }
}

// A writer in memory hands over exactly the bytes the same writes give a
// file, nested chunks grown past their first buffer and a chunk left open
// included; given up, closed as a file or taken from a file writer, it
// hands over nothing.
TEST_F(BinFile, AWriterInMemoryBuildsTheBytesAFileGets) {
    // A plain function that gets only the handle, so the same script runs on a file writer and on
    // a memory writer.
    typedef void (*Script)(int handle);
    struct Case {
        const char* what;
        Script write;
        bool leavesAChunkOpen;
    } cases[] = {
        {"header only", [](int) {}, false},
        {"whole chunks, one empty",
         [](int h) {
             binfile_WriteChunk(h, BINFILE_ID("HDR0"), 7, "header", 6);
             binfile_WriteChunk(h, 1, 0, nullptr, 0);
             binfile_WriteChunk(h, 2, 3, "\x09\x08\x07", 3);
         },
         false},
        {"nested chunks past one buffer",
         [](int h) {
             BinFileChunk* outer = binfile_ChunkOpen(h, 1, 10);
             // The first piece of 70,000 bytes already passes 64 KiB. The inner chunk is opened,
             // filled and closed between the two pieces of outer, so their data must not mix.
             std::vector<uint8_t> big(150000);
             for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 13 + 1);
             binfile_ChunkAddData(outer, big.data(), 70000);
             BinFileChunk* inner = binfile_ChunkOpen(h, 2, 20);
             binfile_ChunkAddData(inner, "inner", 5);
             binfile_ChunkClose(inner);
             binfile_ChunkAddData(outer, big.data() + 70000, (int)big.size() - 70000);
             binfile_ChunkClose(outer);
         },
         false},
        {"a chunk left open",
         [](int h) {
             binfile_WriteChunk(h, 3, 1, "kept", 4);
             BinFileChunk* open = binfile_ChunkOpen(h, 4, 1);
             binfile_ChunkAddData(open, "dropped", 7);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports reports;
        std::string path = Path("memory_twin.bin");
        // Both writers get the user value 0x5151. It is part of the header, so different values
        // would make the bytes differ.
        int file = binfile_CreateBinFile(path.c_str(), 0x5151);
        ASSERT_NE(file, 0);
        c.write(file);
        ASSERT_EQ(binfile_CloseBinFile(file), 1);
        int memory = binfile_CreateBinBuffer(0x5151);
        ASSERT_NE(memory, 0);
        c.write(memory);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // A successful take ends the writer and hands the block to the caller, who has to free it
        // with MEM_FREE.
        ASSERT_EQ(binfile_TakeBinBuffer(memory, &data, &size), 1);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(data, data + size), Load(path));
        MEM_FREE(data);
        EXPECT_EQ(binfile_TakeBinBuffer(memory, &data, &size), 0) << "taken already";
        // Compared both ways: the report must come for the chunk left open and must be absent in
        // the other cases.
        EXPECT_EQ(reports.Has("Hanging File Chunks"), c.leavesAChunkOpen) << reports.Text();
    }

    // Start values other than null and 0 make it visible that a refused take clears both.
    uint8_t* data = (uint8_t*)1;
    uint32_t size = 1;
    int memory = binfile_CreateBinBuffer(1);
    binfile_WriteChunk(memory, 1, 0, "x", 1);
    // A memory writer has no file to put in place, so the close returns 0, yet it ends the writer:
    // the take that follows is refused.
    EXPECT_EQ(binfile_CloseBinFile(memory), 0) << "nothing to replace";
    EXPECT_EQ(binfile_TakeBinBuffer(memory, &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    std::string path = Path("taken_as_memory.bin");
    int file = binfile_CreateBinFile(path.c_str(), 1);
    binfile_WriteChunk(file, 1, 0, "x", 1);
    EXPECT_EQ(binfile_TakeBinBuffer(file, &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(std::filesystem::exists(path)) << "a file writer given up replaces nothing";
    // Every slot is free again: sixteen writers start.
    int handles[BINFILE_MAX_FILES];
    for (int& h : handles) {
        h = binfile_CreateBinBuffer(2);
        EXPECT_NE(h, 0);
    }
    for (int h : handles) binfile_DiscardBinFile(h);
}

TEST_F(BinFile, SeventeenthOpenChunkAndSeventeenthFileAreRefused) {
    Reports reports;
    std::string path = Path("many.bin");
    int h = binfile_CreateBinFile(path.c_str(), 1);
    ASSERT_NE(h, 0);
    BinFileChunk* chunks[BINFILE_MAX_OPEN_CHUNKS];
    // The assignment inside the check fills the array, so the chunks can be closed one by one
    // below.
    for (auto& c : chunks) ASSERT_NE(c = binfile_ChunkOpen(h, 5, 0), nullptr);
    EXPECT_EQ(binfile_ChunkOpen(h, 5, 0), nullptr);
    EXPECT_TRUE(reports.Has("binfile_ChunkOpen(): Too many open chunks."));
    for (auto& c : chunks) EXPECT_EQ(binfile_ChunkClose(c), 1);

    // The first writer already holds one slot, so the loop starts at 1 and fills the other
    // fifteen.
    std::vector<int> handles{h};
    for (int i = 1; i < BINFILE_MAX_FILES; i++) {
        std::string name = Path(("f" + std::to_string(i)).c_str());
        handles.push_back(binfile_CreateBinFile(name.c_str(), 1));
        EXPECT_NE(handles.back(), 0);
    }
    EXPECT_EQ(binfile_CreateBinFile(Path("seventeenth").c_str(), 1), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("seventeenth")));
    // Frees one slot for the next writer. The closed handle stays in the list, so the loop below
    // also shows that the new number differs from it; a stale handle cannot reach the new writer.
    binfile_CloseBinFile(handles[3]);
    int again = binfile_CreateBinFile(Path("again").c_str(), 1);
    EXPECT_NE(again, 0);
    for (int other : handles) EXPECT_NE(again, other) << "handles are never reused";
}

TEST_F(BinFile, ClosingWithAnOpenChunkDropsItAndTheCrcCoversOnlyWrittenChunks) {
    Reports reports;
    std::string path = Path("hanging.bin");
    int h = binfile_CreateBinFile(path.c_str(), 2);
    BinFileChunk* open = binfile_ChunkOpen(h, 9, 0);
    ASSERT_EQ(binfile_ChunkAddData(open, "lost", 4), 1);
    ASSERT_EQ(binfile_WriteChunk(h, 1, 0, nullptr, 0), 1);
    binfile_CloseBinFile(h);
    EXPECT_TRUE(reports.Has("binfile_CloseBinFile(): Hanging File Chunks"));
    EXPECT_EQ(binfile_ChunkAddData(open, "x", 1), 0) << "the dropped record is dead";

    std::vector<uint8_t> bytes = Load(path);
    // 16 bytes for the file header and 16 for the empty chunk with id 1. Neither the header nor
    // the data of the dropped chunk is in the file.
    ASSERT_EQ(bytes.size(), 32u);
    // Only the first byte, the low byte of id 1, is set. Version, size and the reserved field are
    // 0, which the initializer fills in.
    const uint8_t chunkHeader[16] = {1, 0, 0, 0};
    EXPECT_EQ(U32(bytes, 12), util_Crc32(0, chunkHeader, 16));
}

TEST_F(BinFile, NullDataOrNegativeSizeWritesAnEmptyChunk) {
    std::string path = Path("empty.bin");
    int h = binfile_CreateBinFile(path.c_str(), 2);
    // A second start does not reset the layer: it returns the number the next writer would get,
    // and h stays usable for the writes below.
    EXPECT_EQ(binfile_Init(), h + 1) << "already started: the next handle";
    // Without data the size 100 does not count, and below a negative size counts as 0. Both chunks
    // are therefore bare headers, and the file is 16 + 2 * 16 = 48 bytes.
    EXPECT_EQ(binfile_WriteChunk(h, 4, 2, nullptr, 100), 1);
    EXPECT_EQ(binfile_WriteChunk(h, 4, 2, "abc", -3), 1);
    // No writer has the handle h + 100, and 0 is what a failed create returns. Both are refused,
    // and closing the unknown handle further down does not disturb h.
    EXPECT_EQ(binfile_WriteChunk(h + 100, 4, 2, "abc", 3), 0);
    EXPECT_EQ(binfile_WriteChunk(0, 4, 2, "abc", 3), 0);
    EXPECT_EQ(binfile_ChunkOpen(h + 100, 1, 1), nullptr);
    binfile_CloseBinFile(h + 100);
    binfile_CloseBinFile(h);
    std::vector<uint8_t> bytes = Load(path);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(U32(bytes, 16), 4u);
    EXPECT_EQ(U32(bytes, 20), 2u);
    EXPECT_EQ(U32(bytes, 24), 0u);
}

TEST_F(BinFile, FourCharacterIdsAreStoredReversed) {
    std::string path = Path("hdr.bin");
    int h = binfile_CreateBinFile(path.c_str(), 2);
    binfile_WriteChunk(h, BINFILE_ID("HDR0"), 1, nullptr, 0);
    binfile_CloseBinFile(h);
    std::vector<uint8_t> bytes = Load(path);
    EXPECT_EQ(BINFILE_ID("HDR0"), 0x48445230u);
    // 0x48445230 stored low byte first gives 30 52 44 48, the characters 0RDH.
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "0RDH");
    // The magic starts with a zero byte, so the length 4 has to be passed; without it the expected
    // string would be empty.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("\0FFB", 4));
}

// Runs the tests below once for each of the four readers, which must agree except where a test
// asks IsChunkwise. The parameter is an int that holds a Reader value.
class BinFileReaders : public BinFile, public testing::WithParamInterface<int> {};

TEST_P(BinFileReaders, HeaderOnlyFileReadsWithNoHandlerCalled) {
    std::string path = Path("bare.bin");
    binfile_CloseBinFile(binfile_CreateBinFile(path.c_str(), 5));
    // The start value 77 shows that the reader stores a result even without chunks: the checksum
    // of no bytes is 0.
    uint32_t checksum = 77;
    EXPECT_EQ(Read(path, GetParam(), kAll, &checksum), 1);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(checksum, 0u);
}

TEST_P(BinFileReaders, UnknownChunksAreSkippedAndAHandlerCanStop) {
    std::string path = Path("walk.bin");
    int h = binfile_CreateBinFile(path.c_str(), 2);
    binfile_WriteChunk(h, 0x777, 0, "unknown first", 13);
    binfile_WriteChunk(h, 1, 1, "a", 1);
    binfile_WriteChunk(h, 0x778, 0, "unknown", 7);
    binfile_WriteChunk(h, 2, 1, "b", 1);  // null handler: accepted, reading goes on
    binfile_WriteChunk(h, 1, 2, "c", 1);
    binfile_WriteChunk(h, 1, 3, "d", 1);
    binfile_CloseBinFile(h);
    // The ids 0x777 and 0x778 have no entry and id 2 has a null handler, so only the three chunks
    // with id 1 are recorded.
    const MapChunkHandler table[] = {{1, "One", RecordId<1>}, {2, "Two", nullptr}, {0, "Must Be LAST!", nullptr}};

    EXPECT_EQ(Read(path, GetParam(), table), 1);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[2].version, 3u);

    g_seen.clear();
    // A stop is not a failure: the read returns 1, although the chunk with version 3 is no longer
    // delivered.
    g_stopAfter = 1;  // stop at the second chunk handled
    EXPECT_EQ(Read(path, GetParam(), table), 1);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].version, 2u);

    g_seen.clear();
    g_stopAfter = -1;
    EXPECT_EQ(Read(path, GetParam(), nullptr), 1) << "no table: every chunk is skipped";
}

TEST_P(BinFileReaders, NewerContainerVersionIsRefusedAndOtherFilesSilently) {
    std::string path = MakeSample("versions.bin");
    std::vector<uint8_t> bytes = Load(path);
    std::vector<uint8_t> newer = bytes;
    // Byte 4 is the low byte of the container version, which is 1 in a freshly written file.
    newer[4] = 2;
    Store(path, newer);
    {
        Reports reports;
        EXPECT_EQ(Read(path, GetParam()), 0);
        EXPECT_TRUE(reports.Has("binfile_ReadBinFile(): File " + path + " is newer BinFile version"));
    }
    uint32_t user = 99;
    EXPECT_EQ(UserValue(path, GetParam(), &user), 0);
    EXPECT_TRUE(g_seen.empty());

    std::vector<uint8_t> old = bytes;
    old[4] = 0;
    old[12] ^= 0xFF;  // version 0 carries no checksum that is checked
    Store(path, old);
    EXPECT_EQ(Read(path, GetParam()), 1);
    EXPECT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(UserValue(path, GetParam(), &user), 1);
    EXPECT_EQ(user, 2u);

    std::vector<uint8_t> other = bytes;
    // A wrong magic marks some other kind of file. It is refused like a newer version, but without
    // a report, so a caller can try a file without causing noise.
    other[0] = 'P';
    Store(path, other);
    Reports reports;
    EXPECT_EQ(Read(path, GetParam()), 0);
    EXPECT_EQ(UserValue(path, GetParam(), &user), 0);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST_P(BinFileReaders, FileCutAtEveryByteIsRefusedBeforeAnyHandler) {
    std::string full = MakeSample("full.bin");
    std::vector<uint8_t> bytes = Load(full);
    std::string path = Path("cut.bin");
    // Tries the cuts 0 to 78 of the 79 bytes. From 16 on the file header is whole, so the user
    // value can be read although the chunks are refused. The cuts at 16, 44 and 60 fall on chunk
    // boundaries, where the remaining chunks are all complete and only the checksum gives the cut
    // away.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Store(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
        g_seen.clear();
        Reports reports;
        EXPECT_EQ(Read(path, GetParam()), 0);
        uint32_t user = 0;
        EXPECT_EQ(UserValue(path, GetParam(), &user), cut >= 16 ? 1 : 0);
        // The chunk-by-chunk reader learns of a cut at a chunk boundary
        // only from the checksum at the end; the whole-file readers first.
        if (!IsChunkwise(GetParam())) {
            EXPECT_TRUE(g_seen.empty());
        }
        // An empty file has to be refused too, but the test does not ask for a report then.
        if (cut > 0) {
            EXPECT_FALSE(reports.Empty());
        }
    }
}

TEST_P(BinFileReaders, DamagedSizesAndDataAreRefused) {
    std::string path = MakeSample("damage.bin");
    std::vector<uint8_t> bytes = Load(path);
    // Offset 24 is the low byte of the first size, where 12 becomes 240, more than the file holds;
    // 27 is its top byte. 79 - 3 - 8 = 68 is the size field of the last chunk, where 3 becomes 4.
    // The last two cases leave the structure intact, so only the checksum catches them; an unknown
    // id alone would just be skipped.
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"first chunk size past the end", 24, 0xF0},
        {"first chunk size huge", 27, 0xFF},
        {"last chunk size one too many", bytes.size() - 3 - 8, 4},
        {"a data byte", bytes.size() - 1, 0x55},
        {"a chunk id", 16, 'X'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = bytes;
        bad[c.at] = c.value;
        Store(path, bad);
        g_seen.clear();
        Reports reports;
        EXPECT_EQ(Read(path, GetParam()), 0);
        EXPECT_TRUE(reports.Has("damage.bin")) << reports.Text();
    }
}

TEST_P(BinFileReaders, ProgressFollowsTheChunks) {
    // The progress callback is a plain function pointer, so the lambda can capture nothing and the
    // list has to be static. It therefore outlives one run and is cleared at the start of the
    // next.
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    std::string path = MakeSample("progress.bin");
    auto progress = [](int at, int size) { calls.push_back({at, size}); };
    EXPECT_EQ(Read(path, GetParam(), kAll, nullptr, progress), 1);
    int size = (int)Load(path).size();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back().second, size);
    // There is one call for each of the three chunks. At the last one the chunkwise readers report
    // 79 of 79, while the whole-file readers report position 0.
    EXPECT_EQ(calls.back().first, IsChunkwise(GetParam()) ? size : 0);
}

// The generator gives each run a readable name in place of a bare index. gtest accepts only
// letters, digits and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(AllReaders, BinFileReaders, testing::Values(kWholeFile, kChunkByChunk, kBuffer, kChunkBuffer),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == kWholeFile      ? "WholeFile"
                                                : info.param == kChunkByChunk ? "ChunkByChunk"
                                                : info.param == kBuffer       ? "Buffer"
                                                                              : "ChunkBuffer");
                         });

// The buffer reader takes the length it is given, not what lies after it:
// bytes past it are no part of the file, even where they are whole chunks.
TEST_F(BinFile, BufferReaderReadsOnlyItsLength) {
    std::vector<uint8_t> bytes = Load(MakeSample("length.bin"));
    bytes[4] = 0;  // container version 0: no checksum, so a cut at a chunk boundary reads
    // 16 for the file header, 16 + 12 for HDR0 and 16 for the empty chunk make 60, the offset
    // where the third chunk starts.
    const uint32_t twoChunks = 16 + (16 + 12) + 16;
    EXPECT_EQ(binfile_ReadBinFileBuffer("length.bin", bytes.data(), twoChunks, kAll, nullptr, nullptr), 1);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].id, 1u);

    g_seen.clear();
    Reports reports;
    // 77 bytes hold the third chunk's header and one of its three data bytes. The report gives 60,
    // the start of that chunk, and not the point where the bytes run out. The two good chunks in
    // front are not delivered either, because the whole buffer is checked first.
    EXPECT_EQ(binfile_ReadBinFileBuffer("length.bin", bytes.data(), twoChunks + 17, kAll, nullptr, nullptr), 0);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(reports.Has("File length.bin is damaged at offset " + std::to_string(twoChunks))) << reports.Text();
    EXPECT_EQ(binfile_ReadBinFileBuffer("length.bin", nullptr, 0, kAll, nullptr, nullptr), 0);
    uint32_t user = 0;
    // The whole 16-byte header is required, although the user value itself lies in bytes 8 to 11.
    EXPECT_EQ(binfile_ReadUserValueBuffer(bytes.data(), 15, &user), 0);
    EXPECT_EQ(binfile_ReadUserValueBuffer(bytes.data(), 16, &user), 1);
    EXPECT_EQ(user, 2u);
}

// A full disk: the writer must say so, not claim the chunk was written.
TEST_F(BinFile, ShortWriteIsReported) {
    std::string path = Path("full_disk.bin");
    testsupport::ChildOptions fullDisk;
    // The limit applies to the child process, so the parent can go on writing files. 4,096 bytes
    // have room for the chunk of 100 but not for the one of 100,000.
    fullDisk.fileSizeLimit = 4096;
    testsupport::ChildResult child = testsupport::RunForked(
        [&] {
            // A failed check in the child would not reach the parent's test result, so the outcome
            // is folded into the exit code: 0 when all conditions hold, otherwise 1.
            int h = binfile_CreateBinFile(path.c_str(), 2);
            std::vector<uint8_t> data(100000, 1);
            int small = binfile_WriteChunk(h, 1, 0, data.data(), 100);
            int big = binfile_WriteChunk(h, 1, 0, data.data(), (int)data.size());
            int closed = binfile_CloseBinFile(h);
            // After the failed close neither the real name nor the temporary one may remain.
            bool left = std::filesystem::exists(path) || std::filesystem::exists(path + FILE_REPLACE_SUFFIX);
            return h != 0 && small == 1 && big == 0 && closed == 0 && !left ? 0 : 1;
        },
        fullDisk);
    EXPECT_EQ(child.exitCode, 0);
}

// A save onto a full disk (the temporary file is /dev/full, which fails
// every write with ENOSPC): the close says so, the file it was to replace
// stays byte for byte and no temporary file is left. A small file fails
// when the checksum is written (the runtime held all of it until then), a
// big chunk on its own write.
TEST_F(BinFile, OnlyAWholeFileReplacesTheOldOne) {
    std::string path = MakeSample("old.bin");
    const std::vector<uint8_t> old = Load(path);
    const std::string temp = path + FILE_REPLACE_SUFFIX;
    struct Case {
        const char* what;
        int chunkSize;
        const char* report;
    } cases[] = {
        {"small file", 10, "binfile_CloseBinFile(): Unable to write the file checksum"},
        {"big chunk", 100000, "binfile_WriteChunk(): Unable to write the whole chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The link stands where the writer puts its temporary file, so its output goes to
        // /dev/full. Creating a link throws if the name is taken, so the second case also needs
        // the first one's link to be gone.
        std::filesystem::create_symlink("/dev/full", temp);
        Reports reports;
        int h = binfile_CreateBinFile(path.c_str(), 9);
        ASSERT_NE(h, 0);
        std::vector<uint8_t> data((size_t)c.chunkSize, 5);
        binfile_WriteChunk(h, 1, 0, data.data(), c.chunkSize);
        EXPECT_EQ(binfile_CloseBinFile(h), 0);
        EXPECT_TRUE(reports.Has(c.report)) << reports.Text();
        EXPECT_EQ(Load(path), old);
        // The check follows the link, and /dev/full exists, so a link left behind would be
        // noticed.
        EXPECT_FALSE(std::filesystem::exists(temp));
    }
    // Given up by its writer, or still open when the layer shuts down:
    // nothing is replaced.
    int h = binfile_CreateBinFile(path.c_str(), 9);
    EXPECT_EQ(binfile_WriteChunk(h, 1, 0, "new", 3), 1);
    binfile_DiscardBinFile(h);
    EXPECT_EQ(Load(path), old);
    h = binfile_CreateBinFile(path.c_str(), 9);
    EXPECT_EQ(binfile_WriteChunk(h, 1, 0, "new", 3), 1);
    // Shutting down with h still open must give the writer up, not finish it. The layer is started
    // again for the rest of the test and for TearDown.
    binfile_Shutdown();
    binfile_Init();
    EXPECT_EQ(Load(path), old);
    EXPECT_FALSE(std::filesystem::exists(temp));
    // Written whole, it takes the old file's place.
    h = binfile_CreateBinFile(path.c_str(), 9);
    EXPECT_EQ(binfile_WriteChunk(h, 1, 0, "new", 3), 1);
    EXPECT_EQ(binfile_CloseBinFile(h), 1);
    EXPECT_EQ(binfile_CloseBinFile(h), 0) << "closed already";
    EXPECT_FALSE(std::filesystem::exists(temp));
    uint32_t user = 0;
    EXPECT_EQ(binfile_ReadUserValue(path.c_str(), &user), 1);
    // 9 comes from the new header; the sample it replaced had 2.
    EXPECT_EQ(user, 9u);
    ASSERT_EQ(Read(path, kWholeFile), 1);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(std::string(g_seen[0].data.begin(), g_seen[0].data.end()), "new");
}

}  // namespace
