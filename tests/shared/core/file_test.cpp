// The file layer: slots, paths in the system's form, whole-file reads, the
// keyword and tab readers, the token line.
#include "support/file_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/mem.h"

using namespace filetest;

namespace {

// Adds nothing to FileTest; it only gives these tests a suite name apart from the keyword
// reader's.
class FileLayer : public FileTest {};

TEST_F(FileLayer, ThirtyOneSlotsThenTheListIsBlown) {
    WriteBytes("a.bin", "x");
    std::vector<int> ids;
    for (int i = 0; i < 31; i++) {
        int id = file_Open("a.bin", FILE_READ_BINARY);
        // Ids start at 1: the first open gives 1 and the last of the 31 gives 31, which leaves 0
        // free to mean failure.
        ASSERT_EQ(id, i + 1);
        ids.push_back(id);
    }
    ReportCapture::Forget();
    EXPECT_EQ(file_Open("a.bin", FILE_READ_BINARY), 0);
    ExpectReported("File list Blown!");
    // ids[4] holds id 5. The next open must return that same number, so the closing loop below
    // still finds all 31 ids open.
    file_Close(ids[4]);
    EXPECT_EQ(file_Open("a.bin", FILE_READ_BINARY), 5);  // the lowest free slot
    for (int id : ids) file_Close(id);
}

TEST_F(FileLayer, BadIdsGiveTheDocumentedResults) {
    char buffer[4];
    ReportCapture::Forget();
    // Slot 7 is inside the range but not open. The failure value differs by call: 0 bytes for a
    // read or write, 1 for tell and seek, -1 for the size, so callers can't share one check.
    EXPECT_EQ(file_Read(7, buffer, 4), 0);
    EXPECT_EQ(file_Write(7, buffer, 4), 0);
    EXPECT_EQ(file_Tell(7), 1);
    EXPECT_EQ(file_Seek(7, 0, SEEK_SET), 1);
    EXPECT_EQ(file_GetSize(7), -1);
    // 0 and 32 lie just outside the valid ids 1 to 31 and must be refused like an unused slot.
    EXPECT_EQ(file_GetSize(0), -1);
    EXPECT_EQ(file_GetSize(32), -1);
    EXPECT_EQ(file_CheckID(7, 123), 0);
    ExpectReported("Bad FileID");
    EXPECT_EQ(Reports()[0].caption, "File Error");
}

TEST_F(FileLayer, OpenMissingFileAndUnknownMode) {
    ReportCapture::Forget();
    EXPECT_EQ(file_Open("nothing.here", FILE_READ_BINARY), 0);
    ExpectReported("Fail on fopen(): nothing.here");
    EXPECT_EQ(file_Open("x.bin", 9), 0);
    ExpectReported("Unkown Read/Write Flag: x.bin");
    // Writing would create a missing file, so the 0 comes from the 1100-character name and not
    // from the file's absence.
    EXPECT_EQ(file_Open(std::string(1100, 'a').c_str(), FILE_WRITE_BINARY), 0);
}

TEST_F(FileLayer, BackslashesAndAnyCaseFindTheFile) {
    WriteBytes("Data/Units/Knight.TAB", "abc");
    EXPECT_TRUE(file_Exists("data\\units\\knight.tab"));
    EXPECT_TRUE(file_Exists("DATA/UNITS/KNIGHT.tab"));
    // This name is the real one less its last letter, so a match on the beginning of a name would
    // wrongly pass.
    EXPECT_FALSE(file_Exists("data\\units\\knight.ta"));
    EXPECT_FALSE(file_Exists("data\\units"));  // a folder is no file
    int id = file_Open("data\\units\\knight.tab", FILE_READ_BINARY);
    ASSERT_NE(id, 0);
    // Zero-filled because the read asks for 8 bytes and gets 3: the untouched buffer[3] is what
    // ends the string for the comparison.
    char buffer[8] = {};
    EXPECT_EQ(file_GetSize(id), 3);
    EXPECT_EQ(file_Read(id, buffer, 8), 3);
    EXPECT_STREQ(buffer, "abc");
    file_Close(id);
    // Writing into an existing folder of another case keeps that folder.
    id = file_Open("data\\UNITS\\new.txt", FILE_WRITE_TEXT);
    ASSERT_NE(id, 0);
    EXPECT_EQ(file_Write(id, "hi", 2), 2);
    file_Close(id);
    // Read back under the spelling on disk: had the open made a second folder named UNITS, the
    // file would not be found here.
    EXPECT_EQ(ReadBytes("Data/Units/new.txt"), "hi");
}

TEST_F(FileLayer, SeekTellAndSizeOnDisk) {
    WriteBytes("s.bin", "0123456789");
    int id = file_Open("s.bin", FILE_READ_BINARY);
    EXPECT_EQ(file_Seek(id, 4, SEEK_SET), 0);
    EXPECT_EQ(file_GetSize(id), 10);
    EXPECT_EQ(file_Tell(id), 4);  // the size check puts the position back
    char c;
    // The digit in the file equals its offset, so reading '4' shows that the real read position
    // was restored, not just the number file_Tell gives.
    EXPECT_EQ(file_Read(id, &c, 1), 1);
    EXPECT_EQ(c, '4');
    file_Close(id);
}

TEST_F(FileLayer, ReadWholeFileAllocatesOrRespectsTheCallersCapacity) {
    WriteBytes("w.txt", "line one\r\nline two");
    void* block = nullptr;
    // A null pointer with capacity 0 makes the call allocate the block, which the caller then
    // releases with mem_Free. The size is 8 + 2 + 8 = 18 and leaves out the terminator.
    ASSERT_EQ(file_ReadWholeFile("w.txt", &block, FILE_READ_TEXT, 0), 18);
    EXPECT_STREQ((const char*)block, "line one\r\nline two");  // zero-terminated, CR LF kept
    mem_Free(__FILE__, __LINE__, block);

    char small[10];
    memset(small, '#', sizeof small);
    // The call takes the address of a pointer, so the array needs a pointer variable of its own. A
    // capacity above 0 says the memory is the caller's.
    void* mine = small;
    ReportCapture::Forget();
    EXPECT_EQ(file_ReadWholeFile("w.txt", &mine, FILE_READ_BINARY, sizeof small), 0);
    EXPECT_EQ(small[0], '#');  // nothing written past or into a buffer too small
    ExpectReported("larger than the buffer");

    // Exactly 18 bytes are enough, so a caller's buffer in binary mode needs no room for a
    // terminator. The text is therefore compared by length and not as a C string.
    char exact[18];
    mine = exact;
    EXPECT_EQ(file_ReadWholeFile("w.txt", &mine, FILE_READ_BINARY, sizeof exact), 18);
    EXPECT_EQ(std::string(exact, 18), "line one\r\nline two");

    ReportCapture::Forget();
    void* none = nullptr;
    EXPECT_EQ(file_ReadWholeFile("missing.txt", &none, FILE_READ_BINARY, 0), 0);
    EXPECT_EQ(none, nullptr);
    ExpectReported("File Not Found!");
}

TEST_F(FileLayer, PrintfCutsAndReportsAnOverflow) {
    int id = file_Open("p.txt", FILE_WRITE_TEXT);
    ReportCapture::Forget();
    file_Printf(id, "%d-%s", 7, "ok\n");
    file_Printf(id, "%s", std::string(400, 'z').c_str());
    file_Close(id);
    std::string text = ReadBytes("p.txt");
    EXPECT_EQ(text.substr(0, 5), "7-ok\n");
    // The first call writes the 5 characters of "7-ok\n"; the second is cut from 400 to 299, so
    // the file holds 304. The cut part is still written, not dropped whole.
    EXPECT_EQ(text.size(), 5u + 299u);
    ASSERT_FALSE(Reports().empty());
    EXPECT_EQ(Reports().back().caption, "text write overflow");
}

TEST_F(FileLayer, OpenCloseLogAndHangingFilesAtShutdown) {
    // file_Init takes the log name but refuses to run twice, so the layer has to be shut down
    // before it can be started with a log.
    file_Shutdown();
    file_Init("files.log");
    WriteBytes("a.bin", "1");
    int id = file_Open("a.bin", FILE_READ_BINARY);
    file_Close(id);
    // Left open on purpose: file_Shutdown has to find it and name it in its report.
    id = file_Open("b.bin", FILE_WRITE_BINARY);
    // Read while the layer is still running, so log lines must reach the file as they are written
    // and not only at shutdown.
    std::string log = ReadBytes("files.log");
    EXPECT_NE(log.find("Opening a.bin for binary reading\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Closing a.bin (Open for "), std::string::npos) << log;
    EXPECT_NE(log.find("Opening b.bin for binary writing\n"), std::string::npos) << log;
    ReportCapture::Forget();
    file_Shutdown();
    ExpectReported("Hanging File on Shutdown(): b.bin");
    EXPECT_EQ(file_Init(nullptr), 1);
    ReportCapture::Forget();
    EXPECT_EQ(file_Init(nullptr), 0);
    ExpectReported("FileData already initialized");
}

struct TokenCase {
    const char* line;
    std::vector<std::string> tokens;
};

TEST(FileTokenizeLine, SplitsAtBlanksTabsCommasAndQuotes) {
    // A run of blanks, tabs and commas counts as one separator, and a leading one makes no token.
    // A separator or closing quote at the very end does leave an empty last token: "trailing "
    // gives two tokens, yet a line of blanks gives none.
    const TokenCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"Name Knight", {"Name", "Knight"}},
        {"a,\tb  c", {"a", "b", "c"}},
        {"key \"two words, here\" end", {"key", "two words, here", "end"}},
        {"trailing ", {"trailing", ""}},
        {"\"quoted\"", {"quoted", ""}},
        {"\tlead", {"lead"}},
    };
    for (const TokenCase& c : cases) {
        const FileTokenLine* t = file_TokenizeLine(c.line);
        ASSERT_EQ(t->count, (int)c.tokens.size()) << c.line;
        for (int i = 0; i < t->count; i++) EXPECT_EQ(t->tokens[i], c.tokens[i]) << c.line;
        // The line member keeps the full text even though the tokens were split out of it.
        EXPECT_STREQ(t->line, c.line);
    }
    const FileTokenLine* t = file_TokenizeLine("set  value one");
    ASSERT_EQ(t->count, 3);
    // rest[1] begins at token 1 itself, past both blanks, and runs to the end of the line, so
    // "value one" stays in one piece.
    EXPECT_STREQ(t->rest[1], "value one");  // the untouched rest of the line
}

TEST(FileTokenizeLine, StopsAtThirtyTokensAndLongLines) {
    std::string line;
    for (int i = 0; i < 40; i++) line += "t" + std::to_string(i) + " ";
    // Forty tokens go in; those beyond the limit are dropped and the count stops at
    // FILE_TOKEN_MAX.
    EXPECT_EQ(file_TokenizeLine(line.c_str())->count, FILE_TOKEN_MAX);
    std::string longLine(3000, 'x');
    const FileTokenLine* t = file_TokenizeLine(longLine.c_str());
    ASSERT_EQ(t->count, 1);
    // 3000 characters are cut to 1023, and strlen finding that length shows the cut token is still
    // terminated.
    EXPECT_EQ(strlen(t->tokens[0]), 1023u);
}

TEST(FileCutAtTab, CutsOnce) {
    // A writable array, since the cut is made in the text itself. Only the first tab goes; the
    // returned rest keeps the second.
    char text[] = "a\tb\tc";
    char* rest = file_CutAtTab(text);
    EXPECT_STREQ(text, "a");
    EXPECT_STREQ(rest, "b\tc");
    char none[] = "abc";
    EXPECT_EQ(file_CutAtTab(none), nullptr);
}

// The callback gets no argument for caller data, so its trace lives in a global that each test
// must clear before parsing.
std::vector<std::string> keywordTrace;
int KeywordCallback(const FileTokenLine* line, int number) {
    std::string entry = std::to_string(number) + ":";
    if (!line)
        entry += "END";
    else
        for (int i = 0; i < line->count; i++) entry += std::string(line->tokens[i]) + "|";
    keywordTrace.push_back(entry);
    // The null check must come first. tokens[0] is read without looking at the count, so this
    // relies on the reader skipping lines that have no tokens. Returning 0 stops the parse.
    return line && std::string(line->tokens[0]) == "stop" ? 0 : 1;
}

class FileKeywordReader : public FileTest {};

TEST_F(FileKeywordReader, SkipsSlashAndEmptyLinesButCountsThem) {
    WriteBytes("k.txt", "// comment\r\nname Knight\r\n\r\n   \nhp 40,  \"a b\"\n/x\nlast");
    keywordTrace.clear();
    uint32_t crc = 0;
    EXPECT_EQ(file_ParseTextFile("k.txt", KeywordCallback, &crc), 0);
    std::vector<std::string> expected = {"2:name|Knight|", "5:hp|40|a b||", "7:last|", "8:END"};
    EXPECT_EQ(keywordTrace, expected);
    EXPECT_NE(crc, 0u);

    WriteBytes("s.txt", "a\nstop now\nb\n");
    keywordTrace.clear();
    // The result tells the outcomes apart: 0 for a file read to its end, 3 when the callback
    // stopped it, 1 for a missing file.
    EXPECT_EQ(file_ParseTextFile("s.txt", KeywordCallback, nullptr), 3);
    // Only "1:a|" and "2:stop|now|" are recorded: after a stop there is no end call.
    EXPECT_EQ(keywordTrace.size(), 2u);
    EXPECT_EQ(file_ParseTextFile("none.txt", KeywordCallback, nullptr), 1);
}

std::vector<std::string> tabTrace;
int TabCallback(int line, int token, const char* text) {
    tabTrace.push_back(std::to_string(line) + "," + std::to_string(token) + "=" + (text ? text : "END"));
    return 1;
}

TEST_F(FileKeywordReader, PlainTabReaderSkipsEmptyCells) {
    WriteBytes("t.txt", "a\t\tb\r\n\tc\n");
    tabTrace.clear();
    EXPECT_EQ(file_ParseTabText("t.txt", TabCallback, nullptr), 0);
    // Lines and tokens count from 0 here, while the keyword reader counts lines from 1. Empty
    // cells take no number, so b is token 1 although two tabs precede it, and c is token 0 despite
    // its leading tab.
    std::vector<std::string> expected = {"0,0=a", "0,1=b", "1,0=c", "2,0=END"};
    EXPECT_EQ(tabTrace, expected);
}

TEST_F(FileKeywordReader, CountLinesFollowsTheLineRules) {
    // A line feed ends a line and a lone carriage return does not, so "a\rb" is one line. Text
    // after the last line feed counts as a line; nothing after it adds none.
    struct Case {
        const char* text;
        int lines;
    } cases[] = {{"", 0}, {"a", 1}, {"a\n", 1}, {"a\r\n", 1}, {"a\nb", 2}, {"a\r\nb\r\n", 2}, {"\n\n", 2}, {"a\rb", 1}};
    for (const Case& c : cases) {
        WriteBytes("c.txt", c.text);
        EXPECT_EQ(file_CountLines("c.txt", 0), c.lines) << c.text;
        EXPECT_EQ(file_CountBufferLines(c.text, (int)strlen(c.text)), c.lines);
    }
    WriteBytes("c.txt", "head\nrow\n");
    // The file has two lines; with 1 as the second argument the head line is left out of the
    // count.
    EXPECT_EQ(file_CountLines("c.txt", 1), 1);
}

TEST_F(FileLayer, AttributesAndDelete) {
    WriteBytes("del.me", "x");
    std::filesystem::create_directory("folder");
    EXPECT_EQ(file_GetAttributes("del.me") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(file_GetAttributes("FOLDER") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // A missing name gives 0 as well, so a clear directory bit alone doesn't prove that a file is
    // there.
    EXPECT_EQ(file_GetAttributes("nothing"), 0u);
    EXPECT_EQ(file_Delete("DEL.ME"), 1);
    EXPECT_FALSE(file_Exists("del.me"));
    EXPECT_EQ(file_Delete("del.me"), 0);
}

// The names in the current folder, sorted.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    // The directory iterator gives no fixed order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// A write that does not reach the disk shows at the close: /dev/full takes
// every write into the runtime's buffer and fails the flush with ENOSPC.
TEST_F(FileLayer, CloseSaysWhetherTheWrittenBytesReachedTheSystem) {
    std::filesystem::create_symlink("/dev/full", "full.dat");
    int id = file_Open("full.dat", FILE_WRITE_BINARY);
    ASSERT_NE(id, 0);
    // The full count comes back because the bytes have only reached the buffer, so it doesn't
    // prove they were stored.
    EXPECT_EQ(file_Write(id, "abc", 3), 3);
    ReportCapture::Forget();
    EXPECT_EQ(file_Close(id), 0);
    ExpectReported("Fail on fclose(): full.dat");
    id = file_Open("fine.dat", FILE_WRITE_BINARY);
    EXPECT_EQ(file_Write(id, "abc", 3), 3);
    EXPECT_EQ(file_Close(id), 1);
    EXPECT_EQ(file_Close(id), 0) << "closed already";
    EXPECT_EQ(ReadBytes("fine.dat"), "abc");
}

// A replacement takes the old file's place only when all of it reached the
// disk; otherwise the old file stays byte for byte. Either way no temporary
// file is left, and the old file is found in any case of its name.
TEST_F(FileLayer, ReplacingKeepsTheOldFileUnlessAllOfTheNewOneWasWritten) {
    // Built from the name on disk, not from the SAVE.DAT passed to the open, so the link planted
    // here is what the replacement writes through.
    const std::string temp = std::string("save.dat") + FILE_REPLACE_SUFFIX;
    struct Case {
        const char* what;
        bool fullDisk;  // the temporary file is /dev/full
        int keep;
        int result;
    } cases[] = {
        {"written and kept", false, 1, 1},
        {"given up", false, 0, 0},
        {"full disk", true, 1, 0},
        {"full disk, given up", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("save.dat", "old contents");
        // The link is made anew in each full-disk round, which works only because the round before
        // left no temporary file behind.
        if (c.fullDisk) std::filesystem::create_symlink("/dev/full", temp);
        ReportCapture::Forget();
        int id = file_OpenReplacing("SAVE.DAT", FILE_WRITE_BINARY);
        ASSERT_NE(id, 0);
        EXPECT_EQ(file_Write(id, "new", 3), 3);
        EXPECT_EQ(file_CloseReplacing(id, c.keep), c.result);
        EXPECT_EQ(ReadBytes("save.dat"), c.result ? "new" : "old contents");
        // Giving up on purpose is silent: the report comes only when keeping was asked for and
        // failed. It names the file as the caller spelled it.
        EXPECT_EQ(Reported("Unable to write SAVE.DAT, the old file is kept"), c.fullDisk && c.keep);
        EXPECT_EQ(Names(), std::vector<std::string>{"save.dat"});
    }
    // A file that was not there before is made.
    int id = file_OpenReplacing("new.dat", FILE_WRITE_TEXT);
    EXPECT_EQ(file_Write(id, "text", 4), 4);
    EXPECT_EQ(file_CloseReplacing(id, 1), 1);
    EXPECT_EQ(ReadBytes("new.dat"), "text");
}

TEST_F(FileLayer, AnUnfinishedReplacementIsGivenUp) {
    WriteBytes("keep.dat", "old");
    int id = file_OpenReplacing("keep.dat", FILE_WRITE_BINARY);
    EXPECT_EQ(file_Write(id, "new", 3), 3);
    // The 0 means the old file was not replaced, though the write itself went well.
    EXPECT_EQ(file_Close(id), 0) << "a plain close gives it up";
    id = file_OpenReplacing("keep.dat", FILE_WRITE_BINARY);
    EXPECT_EQ(file_Write(id, "new", 3), 3);
    ReportCapture::Forget();
    file_Shutdown();
    ExpectReported("Hanging File on Shutdown()");
    // The layer must run again before the opens below; the shutdown has already dropped the second
    // replacement.
    file_Init(nullptr);
    EXPECT_EQ(ReadBytes("keep.dat"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.dat"});

    // Refused: a reading mode, a missing folder, a name with no room for the
    // suffix, and a plain file handed to file_CloseReplacing (it is closed).
    EXPECT_EQ(file_OpenReplacing("keep.dat", FILE_READ_BINARY), 0);
    EXPECT_EQ(file_OpenReplacing("no folder/keep.dat", FILE_WRITE_BINARY), 0);
    // This name would fit the path size with its terminator; only the added suffix makes it too
    // long.
    EXPECT_EQ(file_OpenReplacing(std::string(FILE_PATH_SIZE - 2, 'a').c_str(), FILE_WRITE_BINARY), 0);
    EXPECT_EQ(file_OpenReplacing(nullptr, FILE_WRITE_BINARY), 0);
    id = file_Open("keep.dat", FILE_READ_BINARY);
    ReportCapture::Forget();
    EXPECT_EQ(file_CloseReplacing(id, 1), 0);
    ExpectReported("Not opened by file_OpenReplacing(): keep.dat");
    EXPECT_EQ(file_Close(id), 0) << "closed already";
    EXPECT_EQ(ReadBytes("keep.dat"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"keep.dat"});
}

}  // namespace
