/*
 * Checks the bin module, which writes and reads tagged blocks, numbers, strings and byte runs
 * through one open stream at a time. The stream and its stack of open tags belong to the module,
 * so the calls take no handle, and opening a second stream affects the first. Entering a block
 * writes or expects a 4-byte tag and pushes it; leaving writes or expects the tag again and pops
 * it, with no block length stored. Mismatches come out as reports, which the tests read through
 * ReportCapture.
 */
#include "shared/core/bin.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "support/file_bytes.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kTagA = 0x41424344;  // "ABCD", stored 44 43 42 41
constexpr uint32_t kTagB = 0x45464748;

// The file layer starts before bin, and TearDown closes the bin stream before it shuts the file
// layer down. The quiet close is needed there because a test may end with blocks open, which
// bin_Close reports.
class Bin : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Enter();
        file_Init(nullptr);
        bin_Init();
        // Drops whatever the start-up reported, so a test sees only its own reports.
        capture_.Clear();
    }
    void TearDown() override {
        bin_CloseQuiet();
        file_Shutdown();
    }
    std::string Path(const char* name) { return (folder_.Path() / name).string(); }
    Bytes Load(const char* name) { return testsupport::ReadFileBytes(Path(name).c_str()); }
    // Writes with plain stdio, so the input bytes do not depend on the writer under test.
    void Store(const char* name, const Bytes& bytes) {
        FILE* f = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    testsupport::TempFolder folder_{"bin"};
    ReportCapture capture_{ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, nullptr, "bin_test"};
};

// What each writer puts in a file of its own, byte for byte.
struct WriteCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing; this is why
    // record is static.
    void (*write)(void);
    Bytes bytes;
};

TEST_F(Bin, WritesLittleEndianItemsWithNoHeaderOrPadding) {
    static const uint8_t record[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // A string's length counts its terminating zero, so ab is stored as 3 and the empty string as
    // 1. A raw run stores no length and writes nothing for 0 or less; a sized run stores its
    // length but adds no terminator. 1.0f is 0x3F800000, stored 00 00 80 3F.
    const WriteCase cases[] = {
        {"block with an integer",
         [] {
             bin_EnterBlock(kTagA);
             bin_WriteInt(7);
             bin_ExitBlock(kTagA);
         },
         {0x44, 0x43, 0x42, 0x41, 7, 0, 0, 0, 0x44, 0x43, 0x42, 0x41}},
        {"string ab", [] { bin_WriteString("ab"); }, {3, 0, 0, 0, 0x61, 0x62, 0}},
        {"empty string", [] { bin_WriteString(""); }, {1, 0, 0, 0, 0}},
        {"raw run of 0", [] { bin_WriteBytes("xyz", 0); }, {}},
        {"raw run of -1", [] { bin_WriteBytes("xyz", -1); }, {}},
        {"raw run of 2", [] { bin_WriteBytes("xyz", 2); }, {'x', 'y'}},
        {"sized run", [] { bin_WriteSized("xyz", 3); }, {3, 0, 0, 0, 'x', 'y', 'z'}},
        {"float 1.0 and -2",
         [] {
             bin_WriteFloat(1.0f);
             bin_WriteInt(-2);
         },
         {0, 0, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"16-byte record", [] { bin_Write16Bytes(record); }, Bytes(record, record + 16)},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share w.bin, so opening must also empty the file: the raw run of 0 expects no
        // bytes right after a case that left five.
        ASSERT_NE(bin_OpenForWrite(Path("w.bin").c_str()), 0);
        c.write();
        bin_Close();
        EXPECT_EQ(Load("w.bin"), c.bytes);
    }
    EXPECT_FALSE(ReportCapture::SawAny()) << ReportCapture::Text();
}

TEST_F(Bin, ReadsBackWhatWasWritten) {
    ASSERT_NE(bin_OpenForWrite(Path("r.bin").c_str()), 0);
    bin_EnterBlock(kTagA);
    bin_WriteInt(-12345);
    bin_WriteFloat(2.5f);
    bin_WriteString("hello");
    bin_WriteSized("\x01\x02\x03", 3);
    bin_EnterBlock(kTagB);
    bin_WriteSized("skip", 4);
    bin_ExitBlock(kTagB);
    bin_ExitBlock(kTagA);
    bin_Close();

    bin_OpenForRead(Path("r.bin").c_str());
    EXPECT_EQ(bin_PeekTag(), kTagA);
    EXPECT_EQ(bin_PeekTag(), kTagA);  // the position stays
    bin_EnterBlock(kTagA);
    EXPECT_EQ(bin_ReadInt(), -12345);
    EXPECT_EQ(bin_ReadFloat(), 2.5f);
    char text[16] = {};
    // The count includes the terminator: five letters and a zero.
    EXPECT_EQ(bin_ReadString(text, sizeof text), 6);
    EXPECT_STREQ(text, "hello");
    uint8_t run[8] = {};
    uint32_t length = 0;
    EXPECT_EQ(bin_ReadSized(run, sizeof run, &length), 3);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(run[2], 3);
    bin_EnterBlock(kTagB);
    // Skipping copies 0 bytes but still gives the stored length and moves past the run, so the
    // exit tag that follows matches.
    EXPECT_EQ(bin_SkipSized(&length), 0);
    EXPECT_EQ(length, 4u);
    bin_ExitBlock(kTagB);
    bin_ExitBlock(kTagA);
    EXPECT_EQ(bin_GetOpenCount(), 0);
    EXPECT_EQ(bin_ReadInt(), 0);  // past the end
    bin_Close();
    EXPECT_FALSE(ReportCapture::SawAny()) << ReportCapture::Text();
}

TEST_F(Bin, FiftyBlocksAndNoMore) {
    ASSERT_NE(bin_OpenForWrite(Path("deep.bin").c_str()), 0);
    for (int i = 0; i < BIN_MAX_OPEN_TAGS; i++) bin_EnterBlock(kTagA);
    EXPECT_FALSE(ReportCapture::SawAny());
    bin_EnterBlock(kTagB);
    EXPECT_TRUE(ReportCapture::Saw("max allowed open tags exceeded", ERROR_LEVEL_ERROR));
    // The caption is bin in lower case here, while a tag mismatch uses Bin; both tests compare it
    // exactly.
    EXPECT_EQ(ReportCapture::Reports().back().caption, "bin");
    EXPECT_EQ(bin_GetOpenCount(), BIN_MAX_OPEN_TAGS);
    bin_CloseQuiet();
    // The refused tag was not written: the stream matches the stack.
    EXPECT_EQ(Load("deep.bin").size(), 4u * BIN_MAX_OPEN_TAGS);
}

TEST_F(Bin, LeavingBlocks) {
    ASSERT_NE(bin_OpenForWrite(Path("x.bin").c_str()), 0);
    // A refused exit writes no tag, whether the stack is empty or holds a different one. The byte
    // check at the end relies on this.
    bin_ExitBlock(kTagA);  // none open
    EXPECT_TRUE(ReportCapture::Saw("Block mismatch has occurred", ERROR_LEVEL_ERROR));
    bin_EnterBlock(kTagA);
    ReportCapture::Forget();
    bin_ExitBlock(kTagB);  // never entered
    EXPECT_TRUE(ReportCapture::Saw("Block mismatch has occurred"));
    EXPECT_EQ(bin_GetOpenCount(), 1);
    // The outer tag while an inner block is open: the newest entry goes, the outer tag is written.
    bin_EnterBlock(kTagB);
    bin_ExitBlock(kTagA);
    EXPECT_EQ(bin_GetOpenCount(), 1);
    bin_ExitBlock(kTagA);
    EXPECT_EQ(bin_GetOpenCount(), 0);
    bin_CloseQuiet();
    // Four tags: A and B from the entries, then A twice from the exits that were carried out.
    EXPECT_EQ(Load("x.bin"),
              (Bytes{0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45, 0x44, 0x43, 0x42, 0x41, 0x44, 0x43, 0x42, 0x41}));
}

TEST_F(Bin, EnterMismatchKeepsTheBlockAndCloseNamesTheFile) {
    Store("m.bin", {0x48, 0x47, 0x46, 0x45, 1, 0, 0, 0});
    bin_OpenForRead(Path("m.bin").c_str());
    // The file starts with tag B, so this warns, yet the 4 bytes are consumed and the block is
    // pushed. That is why the next integer is 1 and why the close finds an open tag.
    bin_EnterBlock(kTagA);
    ASSERT_EQ(ReportCapture::Reports().size(), 1u);
    EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_WARNING);
    EXPECT_EQ(ReportCapture::Reports()[0].caption, "Bin");
    EXPECT_NE(ReportCapture::Last().find("tag mismatch [ABCD] in block enter"), std::string::npos);
    EXPECT_EQ(bin_GetOpenCount(), 1);
    EXPECT_EQ(bin_ReadInt(), 1);
    bin_Close();
    EXPECT_TRUE(ReportCapture::Saw("bin_Close( " + Path("m.bin") + " ): Open Tags found", ERROR_LEVEL_WARNING));
    EXPECT_EQ(bin_IsOpen(), 0);
    EXPECT_EQ(bin_GetOpenCount(), 0);
}

TEST_F(Bin, ExitMismatchAndPeekWhileWriting) {
    // The size is passed because the data contains zero bytes. Zeros stand where the closing tag
    // is expected: the exit warns but still pops the block.
    bin_OpenMemoryForRead("\x44\x43\x42\x41\x00\x00\x00\x00", 8, "mem");
    bin_EnterBlock(kTagA);
    bin_ExitBlock(kTagA);
    EXPECT_TRUE(ReportCapture::Saw("tag mismatch [ABCD] in block exit", ERROR_LEVEL_WARNING));
    EXPECT_EQ(bin_GetOpenCount(), 0);
    ASSERT_NE(bin_OpenForWrite(Path("p.bin").c_str()), 0);
    ReportCapture::Forget();
    EXPECT_EQ(bin_PeekTag(), 0u);
    EXPECT_TRUE(ReportCapture::Saw("not in read mode", ERROR_LEVEL_ERROR));
}

TEST_F(Bin, SecondOpenClosesTheFirst) {
    ASSERT_NE(bin_OpenForWrite(Path("first.bin").c_str()), 0);
    bin_WriteInt(1);
    ASSERT_NE(bin_OpenForWrite(Path("second.bin").c_str()), 0);
    EXPECT_TRUE(ReportCapture::Saw("bin module only supports one open file for read/write", ERROR_LEVEL_ERROR));
    bin_WriteInt(2);
    bin_Close();
    // The first file was closed with what it held; no file slot is left open.
    EXPECT_EQ(Load("first.bin"), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Load("second.bin"), (Bytes{2, 0, 0, 0}));
    // The loop starts at slot 1; slot 0 is not part of this check.
    for (int i = 1; i < FILE_SLOTS; i++) EXPECT_EQ(file_GetSlot(i), nullptr) << i;
}

TEST_F(Bin, LongStoredLengthsAreSkippedNotCopied) {
    // A string of 5,000 bytes, then an integer, read into 64 bytes.
    Bytes bytes = {0x88, 0x13, 0, 0};
    // The length in front of the run is 0x1388, which is 5,000, low byte first.
    bytes.insert(bytes.end(), 5000, 'z');
    bytes.insert(bytes.end(), {9, 0, 0, 0});
    Store("long.bin", bytes);
    for (int fromMemory = 0; fromMemory < 2; fromMemory++) {
        SCOPED_TRACE(fromMemory ? "memory" : "file");
        ReportCapture::Forget();
        if (fromMemory)
            bin_OpenMemoryForRead(bytes.data(), (int)bytes.size(), "long");
        else
            bin_OpenForRead(Path("long.bin").c_str());
        char text[64];
        memset(text, '#', sizeof text);
        // 5,000 bytes do not fit in 64, so nothing is copied, not even a part, and the result is
        // 0. The reader still moves on by 4 + 5,000 bytes; otherwise the 9 would not be the next
        // integer.
        EXPECT_EQ(bin_ReadString(text, sizeof text), 0);
        EXPECT_EQ(text[0], '#');  // nothing written
        EXPECT_TRUE(ReportCapture::Saw("5000", ERROR_LEVEL_WARNING)) << ReportCapture::Text();
        EXPECT_EQ(bin_ReadInt(), 9);  // the run was skipped
        bin_Close();
    }
    // A run longer than the file, and a run with no terminator.
    bin_OpenMemoryForRead(
        "\x05\x00\x00\x00"
        "abc"
        "\xFF\xFF\xFF\x7F",
        11, "short");
    char small[4] = "xy";
    // The stored length 5 is more than the 4 bytes of room, so the old text stays.
    EXPECT_EQ(bin_ReadString(small, sizeof small), 0);
    EXPECT_STREQ(small, "xy");
    bin_OpenMemoryForRead(
        "\x03\x00\x00\x00"
        "abc",
        7, "unterminated");
    // The stored run is 3 bytes without a zero; with 4 bytes of room the reader adds the
    // terminator itself. The literal above is split after the length because the hex escape would
    // otherwise swallow the letters abc.
    char four[4];
    EXPECT_EQ(bin_ReadString(four, sizeof four), 3);
    EXPECT_STREQ(four, "abc");
    bin_OpenMemoryForRead(
        "\x03\x00\x00\x00"
        "abc",
        7, "fills");
    char three[3];
    EXPECT_EQ(bin_ReadString(three, sizeof three), 3);  // fits, but its terminator is put in its last byte
    EXPECT_STREQ(three, "ab");
}

TEST_F(Bin, TagsShowMostSignificantByteFirst) {
    // Room for four characters and a terminator. In 0x41000A42 the bytes 00 and 0A are not
    // printable and come out as dots.
    char text[5];
    bin_FormatTag(kTagA, text);
    EXPECT_STREQ(text, "ABCD");
    bin_FormatTag(0x41000A42, text);
    EXPECT_STREQ(text, "A..B");
}

}  // namespace
