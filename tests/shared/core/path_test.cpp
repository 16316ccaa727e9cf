// Path helpers, disk searches and file lists, numbered file names, hex dumps
// and file times.
#include "support/file_fixture.h"

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "shared/core/filesearch.h"
#include "shared/core/path.h"

using namespace filetest;

namespace {

// Names from data, maps and peers stay inside the folder they are joined to,
// whichever separator they use.
TEST(PathHelpers, SafeRelativeNamesStayInsideTheirFolder) {
    // Only a path component that is exactly ".." is refused as a climb, so "a..b.wav" and "..."
    // pass. "ambient\\.." fails although it would only lead back to the starting folder. A drive
    // letter or a leading separator is refused in either style, and so are empty and null names.
    const struct {
        const char* name;
        int safe;
    } cases[] = {
        {"wind.wav", 1},
        {"ambient\\birds.mp3", 1},
        {"maps/extra/one.bms", 1},
        {"a..b.wav", 1},
        {"...", 1},
        {"folder\\", 1},
        {"..", 0},
        {"..\\..\\secret.wav", 0},
        {"ambient/../../x.wav", 0},
        {"ambient\\..", 0},
        {"C:\\windows\\x.wav", 0},
        {"c:x", 0},
        {"\\root.wav", 0},
        {"/etc/passwd", 0},
        {"", 0},
        {nullptr, 0},
    };
    // The null case needs its own text because streaming a null char pointer is undefined.
    for (const auto& k : cases) EXPECT_EQ(path_IsSafeRelative(k.name), k.safe) << (k.name ? k.name : "(null)");
}

// The directory ends with the last separator of either kind and keeps it, so directory plus file
// name gives the path back. The extension starts at the last dot, so "a.b.tab" has the base name
// "a.b" and changes to "a.b.txt".
TEST(PathHelpers, SplitAndRebuild) {
    const struct {
        const char* path;
        const char* fileName;
        const char* directory;
        const char* baseName;
        const char* changed;   // extension "txt"
        const char* replaced;  // name "new", extension ".bms"
    } cases[] = {
        {"maps\\level1.bms", "level1.bms", "maps\\", "level1", "maps\\level1.txt", "maps\\new.bms"},
        {"C:\\game\\data\\a.b.tab", "a.b.tab", "C:\\game\\data\\", "a.b", "C:\\game\\data\\a.b.txt",
         "C:\\game\\data\\new.bms"},
        {"noext", "noext", "", "noext", "noext.txt", "new.bms"},
        {"dir/sub/file.x", "file.x", "dir/sub/", "file", "dir/sub/file.txt", "dir/sub/new.bms"},
        {"folder\\", "", "folder\\", "", "folder\\.txt", "folder\\new.bms"},
        {"", "", "", "", ".txt", "new.bms"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(path_GetFileName(c.path), c.fileName) << c.path;
        EXPECT_STREQ(path_GetDirectory(c.path), c.directory) << c.path;
        EXPECT_STREQ(path_GetBaseName(c.path), c.baseName) << c.path;
        EXPECT_STREQ(path_ChangeExtension(c.path, "txt"), c.changed) << c.path;
        EXPECT_STREQ(path_ReplaceFileName(c.path, "new", ".bms"), c.replaced) << c.path;
    }
    // Null gives an empty string, never a null pointer. It differs from an empty path for
    // path_ReplaceFileName, which turns "" into "new.bms" but null into "".
    EXPECT_STREQ(path_GetFileName(nullptr), "");
    EXPECT_STREQ(path_GetDirectory(nullptr), "");
    EXPECT_STREQ(path_ChangeExtension(nullptr, "x"), "");
    EXPECT_STREQ(path_ReplaceFileName(nullptr, "a", "b"), "");
    std::string longPath(400, 'a');
    EXPECT_EQ(strlen(path_GetFileName(longPath.c_str())), 259u);  // bounded by the helper's buffer
}

class PathFiles : public FileTest {};

TEST_F(PathFiles, UniqueFileNameTakesTheFirstFreeNumber) {
    WriteBytes("shots/shot000.png", "");
    WriteBytes("shots/shot001.png", "");
    // 000 and 001 are taken, so the result is 002, padded to three digits. A null folder means a
    // bare name in the current folder, while a null base name gives no name at all.
    EXPECT_STREQ(path_GetUniqueFileName("shots/", "shot", ".png"), "shots/shot002.png");
    EXPECT_STREQ(path_GetUniqueFileName(nullptr, "memerror", ".tab"), "memerror000.tab");
    EXPECT_STREQ(path_GetUniqueFileName("shots/", nullptr, ".png"), "");
}

TEST_F(PathFiles, HexDumpWritesTheNextNumberedFile) {
    // With number 0000 taken the dump must go to 0001 and leave the existing file alone. Dump
    // numbers have four digits here.
    WriteBytes("dump0000.txt", "taken");
    // 18 bytes make one full row of 16 and a short row of two, which shows the padding that keeps
    // the text column aligned.
    const unsigned char data[18] = {'A', 'B', 0, 1, 0x7F, ' ', '~', 'z', 0xFF, 9, 10, 11, 12, 13, 14, 15, 'Q', 'R'};
    file_HexDump("dump", data, sizeof data);
    std::string text = ReadBytes("dump0001.txt");
    // In the text column the bytes 00, 01, 7F, FF and the blank (20) come out as dots, while '~'
    // (7E) is still printed.
    std::string expected =
        "Data Length: 18\n\n"
        "    41 42 00 01 7F 20 7E 7A FF 09 0A 0B 0C 0D 0E 0F AB....~z........\n"
        "    51 52                                           QR              \n"
        "    \n";
    EXPECT_EQ(text, expected);
}

TEST_F(PathFiles, FileTimesForTheScreens) {
    // The time zone is process-wide, so it is fixed to UTC for the expected texts and put back at
    // the end. The old value is copied because setenv may invalidate the pointer from getenv.
    const char* oldTz = getenv("TZ");
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const struct {
        int hour, minute;
        const char* time;
    } cases[] = {{12, 5, "12:05 AM"}, {0, 5, " 0:05 AM"}, {13, 5, " 1:05 PM"}, {23, 59, "11:59 PM"}};
    for (const auto& c : cases) {
        // The third field is the day of the week, which SystemTimeToFileTime ignores, so 2026, 3,
        // 0, 7 is March 7.
        SYSTEMTIME st{2026, 3, 0, 7, (WORD)c.hour, (WORD)c.minute, 0, 0};
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
        // The two 32-bit halves are joined into the single 64-bit time that file_FormatFileTime
        // takes.
        uint64_t t = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
        char date[16], time[16];
        EXPECT_EQ(file_FormatFileTime(t, date, sizeof date, time, sizeof time), 1);
        EXPECT_STREQ(date, "03-07-2026");
        EXPECT_STREQ(time, c.time);
    }
    char date[4], time[4];
    // A time that cannot be converted returns 0 but still fills both buffers, so a caller can show
    // them without checking the result.
    EXPECT_EQ(file_FormatFileTime(0xFFFFFFFFFFFFFFFFull, date, sizeof date, time, sizeof time), 0);
    EXPECT_STREQ(date, "?");
    EXPECT_STREQ(time, "?");
    char tiny[5];
    SYSTEMTIME st{2026, 12, 0, 25, 10, 30, 0, 0};
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    // Five bytes hold four characters and the terminator of "12-25-2026". A null time buffer of
    // size 0 is accepted when only the date is wanted.
    file_FormatFileTime(((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime, tiny, sizeof tiny, nullptr, 0);
    EXPECT_STREQ(tiny, "12-2");  // bounded by the given size
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(PathFiles, DiskFileListsWithFolders) {
    WriteBytes("missions/a.bms", "1");
    WriteBytes("missions/b.bms", "2");
    WriteBytes("missions/readme.txt", "3");
    WriteBytes("missions/campaign/c.bms", "4");
    WriteBytes("missions/Tutorial/t.bms", "5");
    WriteBytes("missions/CREDITS/x.txt", "6");
    FileListEntry* list = nullptr;
    // The four entries are the parent folder, two matching files and campaign. The pattern drops
    // readme.txt but does not apply to folder names, and the folders Tutorial and CREDITS are not
    // listed.
    int n = file_GetFileList("missions\\*.bms", &list, 1, 0);
    ASSERT_EQ(n, 4);
    EXPECT_STREQ(list[0].name, "..");
    EXPECT_EQ(list[0].flags, FILELIST_ENTRY | FILELIST_FOLDER);
    EXPECT_STREQ(list[1].name, "a.bms");
    EXPECT_EQ(list[1].flags, FILELIST_ENTRY);
    EXPECT_NE(list[1].lastWrite, 0u);
    EXPECT_STREQ(list[2].name, "b.bms");
    EXPECT_STREQ(list[3].name, "campaign");
    EXPECT_EQ(list[3].flags, FILELIST_ENTRY | FILELIST_FOLDER);
    EXPECT_EQ(list[4].name[0], 0);  // room for one more
    ReportCapture::Forget();
    // The copy makes the call see a pointer that is not null, while list still holds the first
    // array so that it can be freed through its own pointer.
    FileListEntry* again = list;
    file_GetFileList("missions\\*.txt", &again, 0, 0);  // a list still held is reported
    ExpectReported("file_GetFileList(): *list != NULL");
    file_FreeFileList(&again);
    file_FreeFileList(&list);

    WriteBytes("maps/m.bms", "1");
    n = file_GetFileList("maps\\*.bms", &list, 0, 1);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(list[0].name, "m.bms");
    file_FreeFileList(&list);
    // A folder that does not exist gives a count of 0 and a null list, so there is nothing to
    // free.
    EXPECT_EQ(file_GetFileList("nowhere\\*.bms", &list, 1, 1), 0);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
