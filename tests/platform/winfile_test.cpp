// Win32-style file services: handles, dispositions, case-insensitive paths,
// ordered searches, copy/move/delete and file times.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/winfile.h"
#include "support/temp_folder.h"

namespace {

// Each test works in a temporary folder it has entered, so the relative names used throughout stay
// apart from other tests. The assertion in SetUp keeps a test body from running if the folder
// can't be entered.
class WinFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Enter()); }
    // Creates missing parent folders and replaces an existing file. Binary mode keeps the size
    // equal to the text's length.
    static void Put(const std::string& path, const std::string& text) {
        std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    testsupport::TempFolder folder{"oru_winfile"};
};

TEST_F(WinFile, HandlesReadWriteSeekAndSize) {
    HANDLE h = CreateFile("a.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_TRUE(CloseHandle(h));

    // Opened in other letter case than it was created with, so the lookup itself is under test
    // too.
    h = CreateFile("A.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[8] = {};
    // Six of the ten bytes are skipped, leaving four for a request of eight. The buffer starts
    // zeroed, so the four bytes read are also a terminated string.
    EXPECT_TRUE(ReadFile(h, buffer, 8, &n, nullptr));
    EXPECT_EQ(n, 4u);  // end of file: fewer bytes, still success
    EXPECT_STREQ(buffer, "6789");
    // Offsets may be negative: 10 - 3 gives 7. From there, moving by -20 would land at -13, before
    // the start of the file, and is refused.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    FILETIME write{};
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &write));
    EXPECT_NE(write.dwHighDateTime, 0u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h == nullptr ? INVALID_HANDLE_VALUE : nullptr));
}

TEST_F(WinFile, Dispositions) {
    Put("e.txt", "old");
    EXPECT_EQ(CreateFile("e.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    EXPECT_EQ(CreateFile("none.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    HANDLE h = CreateFile("E.TXT", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS succeeds and still reports through GetLastError that the file was there, so the
    // value has to be read before another call can change it. The size of 3 then shows that the
    // old content was kept.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
    CloseHandle(h);
    h = CreateFile("e.txt", GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);
    std::filesystem::create_directory("folder");
    EXPECT_EQ(CreateFile("folder", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(WinFile, PathsResolveWithoutRegardToCase) {
    Put("Data/Maps/Level1.BMS", "x");
    // Parts that exist take their spelling from the disk, and backslashes become slashes. From the
    // first missing part on, the given spelling stays: in "data\\nothing\\x\\y" only "data" is
    // found and becomes "Data". A trailing slash and "." parts are kept.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"data\\maps\\level1.bms", "Data/Maps/Level1.BMS"}, {"DATA/MAPS/", "Data/Maps/"},
        {"data\\maps\\new.bms", "Data/Maps/new.bms"},       {"data\\nothing\\x\\y", "Data/nothing/x/y"},
        {"Data/Maps/Level1.BMS", "Data/Maps/Level1.BMS"},   {"./data/./maps", "./Data/./Maps"},
    };
    for (const auto& c : cases) {
        char out[256];
        ASSERT_GT(winfile_ResolvePath(c.in, out, sizeof out), 0) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
    char tiny[4];
    // "Data/Maps" needs ten bytes with its terminator, so a buffer of four gives 0, not a
    // shortened path.
    EXPECT_EQ(winfile_ResolvePath("data\\maps", tiny, sizeof tiny), 0);
}

TEST_F(WinFile, WildcardMatching) {
    // The pattern must cover the whole name, so "*.bms" rejects "x.bms.bak". "?" needs exactly one
    // character, while "*" may match none. "*.*" also accepts a name without a dot, as Win32 does.
    const struct {
        const char* pattern;
        const char* name;
        int match;
    } cases[] = {
        {"*.tlm", "maps.tlm", 1},
        {"*.tlm", "MAPS.TLM", 1},
        {"*.tlm", "maps.i01", 0},
        {"maps.i*", "maps.i01", 1},
        {"*", "anything", 1},
        {"*.*", "noext", 1},
        {"a?c", "abc", 1},
        {"a?c", "ac", 0},
        {"*.bms", "x.bms.bak", 0},
        {"m*s", "maps", 1},
        {"", "", 1},
        {"x", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(winfile_MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(WinFile, SearchesReturnNameOrderWithDotsAndAttributes) {
    // The files are created out of name order, so the order checked below can't simply be that of
    // creation.
    Put("dir/b.tlm", "bb");
    Put("dir/A.tlm", "a");
    Put("dir/c.txt", "c");
    Put("dir/sub/x", "x");
    WIN32_FIND_DATA fd;
    std::vector<std::string> names;
    HANDLE h = FindFirstFile("DIR\\*", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFile has already filled in the first entry, so the body runs once before
    // FindNextFile is asked for more.
    do {
        names.push_back(fd.cFileName);
        if (names.back() == "sub") {
            EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
        }
        if (names.back() == "b.tlm") {
            EXPECT_EQ(fd.nFileSizeLow, 2u);
            EXPECT_NE(fd.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE, 0u);
            EXPECT_NE(fd.ftLastWriteTime.dwHighDateTime, 0u);
        }
    } while (FindNextFile(h, &fd));
    // Checked before FindClose, so that the value is still the one left by the failed
    // FindNextFile.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.tlm", "b.tlm", "c.txt", "sub"}));

    h = FindFirstFile("dir/*.TLM", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(fd.cFileName, "A.tlm");
    ASSERT_TRUE(FindNextFile(h, &fd));
    EXPECT_STREQ(fd.cFileName, "b.tlm");
    EXPECT_FALSE(FindNextFile(h, &fd));
    FindClose(h);
    EXPECT_EQ(FindFirstFile("dir\\*.none", &fd), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFile("nodir\\*", &fd), INVALID_HANDLE_VALUE);
    h = FindFirstFile("dir\\C.TXT", &fd);  // an exact name, any case
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(fd.cFileName, "c.txt");
    FindClose(h);
    // An exact comparison: a folder carries no other attribute bit.
    EXPECT_EQ(GetFileAttributes("dir\\SUB"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes("dir\\none"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WinFile, CopyMoveDeleteAndFolders) {
    Put("src.txt", "payload");
    // A nonzero last argument means fail if the target exists. The same copy therefore works once,
    // fails the second time and works again with 0.
    EXPECT_TRUE(CopyFile("SRC.txt", "copy.txt", 1));
    EXPECT_FALSE(CopyFile("src.txt", "copy.txt", 1));
    EXPECT_TRUE(CopyFile("src.txt", "copy.txt", 0));
    EXPECT_FALSE(MoveFile("copy.txt", "src.txt"));  // never onto an existing file
    EXPECT_TRUE(MoveFile("copy.txt", "moved.txt"));
    EXPECT_FALSE(std::filesystem::exists("copy.txt"));
    EXPECT_TRUE(DeleteFile("MOVED.TXT"));
    EXPECT_FALSE(DeleteFile("moved.txt"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(CreateDirectory("newdir", nullptr));
    EXPECT_FALSE(CreateDirectory("NEWDIR", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(DeleteFile("newdir"));
    EXPECT_TRUE(SetCurrentDirectory("NewDir"));
    char cwd[PATH_MAX];
    EXPECT_GT(GetCurrentDirectory(sizeof cwd, cwd), 0u);
    // The folder was entered as "NewDir", but the current directory shows the spelling on disk.
    EXPECT_NE(strstr(cwd, "newdir"), nullptr);
    // "newdir" is a relative name, so the test has to step back to the parent before it can remove
    // the folder.
    EXPECT_TRUE(SetCurrentDirectory(".."));
    EXPECT_TRUE(RemoveDirectory("newdir"));
}

TEST_F(WinFile, FileTimesConvert) {
    SYSTEMTIME st{2001, 9, 0, 9, 1, 46, 40, 123};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    uint64_t t = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    // 9 September 2001, 01:46:40 UTC is Unix second 1000000000. The 123 milliseconds drop out here
    // but survive the way back to SYSTEMTIME.
    EXPECT_EQ(winfile_FileTimeToUnix(t), 1000000000);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, 2001);
    EXPECT_EQ(back.wHour, 1);
    EXPECT_EQ(back.wMilliseconds, 123);
    EXPECT_EQ(back.wDayOfWeek, 0);  // a Sunday
    // FILETIME counts 100 ns steps from 1601. The Unix epoch lies 134774 days later, which is
    // 11644473600 seconds, or that number times 10000000 steps.
    EXPECT_EQ(winfile_UnixToFileTime(0, 0), 116444736000000000ull);
    SYSTEMTIME bad{2001, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
}

}  // namespace
