/*
 * Drives the registry calls and checks the text file that stores their keys and values. The
 * fixture points XDG_CONFIG_HOME at a temporary folder, and a test then either writes through the
 * calls and inspects the file, or plants a file and reads it back through the calls. Loaded
 * settings stay in memory, so winreg_ReleaseSettings is used where a test needs the next call to
 * start from the file. Notices about files set aside or refused are also kept by the process until
 * taken. Failures that need a limit or could block run in a child process.
 */
#include "platform/win32/winreg.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

// Gives each test its own settings folder, with helpers to reach the settings through the calls or
// directly as file bytes.
class WinReg : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        // A notice left by an earlier test in this process is taken here, so a test that counts
        // notices sees its own.
        winreg_TakeDamageNotice(nullptr, 0);
        char path[1024];
        // The path is asked for after XDG_CONFIG_HOME is set, because it is derived from that
        // variable.
        ASSERT_EQ(winreg_GetSettingsPath(path, sizeof path), 1);
        settingsPath = path;
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    // Opens the key or makes it, and the caller closes the handle. A failure is recorded with
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the test then goes
    // on with whatever key holds.
    HKEY Create(const char* path, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                                 disposition),
                  ERROR_SUCCESS);
        return key;
    }
    std::string FileText() {
        // Binary mode keeps the bytes exact for comparison. A file that cannot be opened gives an
        // empty string.
        std::ifstream in(settingsPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteSettings(const std::string& text) {
        // The folder is made here because a test may plant its file before any registry call has
        // created it.
        std::filesystem::create_directories(folder + "/oru");
        std::ofstream out(settingsPath, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string Query(HKEY key, const char* name) {
        char buffer[256];
        DWORD size = sizeof buffer;
        if (RegQueryValueEx(key, name, nullptr, nullptr, (BYTE*)buffer, &size) != ERROR_SUCCESS) return "<missing>";
        // The result keeps the stored terminator: the text "1.2" comes back as 4 bytes, so callers
        // compare with an explicit length. A failed query, including a value over 256 bytes, gives
        // "<missing>" instead.
        return std::string(buffer, size);
    }

    // Must stay declared before folder, which is initialised from it.
    testsupport::TempFolder temp{"oru_winreg"};
    std::string folder = temp.String();
    std::string settingsPath;
};

}  // namespace

TEST_F(WinReg, SettingsFileFollowsXdgConfigHomeThenHome) {
    EXPECT_EQ(settingsPath, folder + "/oru/settings.txt");
    const char* home = getenv("HOME");
    std::string savedHome = home ? home : "";
    // The XDG rules ask for an absolute path, so a relative one is passed over and HOME with
    // .config is used.
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    char path[256];
    ASSERT_EQ(winreg_GetSettingsPath(path, sizeof path), 1);
    EXPECT_STREQ(path, "/home/someone/.config/oru/settings.txt");
    // Ten bytes cannot hold the path, and the call reports 0 instead of success with a shortened
    // path.
    EXPECT_EQ(winreg_GetSettingsPath(path, 10), 0);
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(WinReg, CreateTellsNewFromExisting) {
    DWORD disposition = 0;
    HKEY key = Create("Software\\Maker\\Game", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    key = Create("software\\MAKER\\game", KEY_ALL_ACCESS, &disposition);  // names ignore case
    EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
    key = Create("Software", KEY_ALL_ACCESS, &disposition);  // a parent exists with its child
    EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

TEST_F(WinReg, OpenFindsOnlyExistingKeys) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // key began as null, so this shows that a failed open hands out no handle.
    EXPECT_EQ(key, nullptr);
    RegCloseKey(Create("Software\\Somebody"));
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Somebody", 0, KEY_READ, &key), ERROR_SUCCESS);
    HKEY child = nullptr;
    // The name is taken relative to the open key. The full path from the root must then find the
    // same child.
    EXPECT_EQ(RegCreateKeyEx(key, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Somebody\\Child", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(WinReg, QueryFillsCutsAndSizes) {
    HKEY key = Create("Software\\Q");
    const char text[] = "twelve chars";  // 13 bytes with the terminator
    ASSERT_EQ(RegSetValueEx(key, "T", 0, REG_SZ, (const BYTE*)text, sizeof text), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // With no buffer the call succeeds and reports just the type and the size needed.
    EXPECT_EQ(RegQueryValueEx(key, "T", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_SZ);
    EXPECT_EQ(size, 13u);

    char buffer[32];
    // The filler makes any byte written past the stated size visible.
    memset(buffer, '#', sizeof buffer);
    // size is the capacity going in and the full length coming out: 5 goes in, 13 comes back, and
    // 5 bytes are copied.
    size = 5;
    EXPECT_EQ(RegQueryValueEx(key, "T", nullptr, &type, (BYTE*)buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(std::string(buffer, 6), "twelv#");  // the first 5 bytes, nothing past them

    // The capacity has to be set again, since the last call replaced it with the value's length.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueEx(key, "T", nullptr, &type, (BYTE*)buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 13u);
    EXPECT_STREQ(buffer, text);

    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, &type, (BYTE*)buffer, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, as its capacity is unknown.
    EXPECT_EQ(RegQueryValueEx(key, "T", nullptr, nullptr, (BYTE*)buffer, nullptr), ERROR_INVALID_PARAMETER);
    // With every output null the call just asks whether the value exists. The name "t" also finds
    // "T".
    EXPECT_EQ(RegQueryValueEx(key, "t", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(WinReg, RawValuesKeepEveryByte) {
    HKEY key = Create("Software\\Raw");
    // A zero, a quote, a backslash and a newline would each upset a text line if stored unescaped.
    const BYTE blob[] = {0, 1, '"', '\\', 0xFF, '\n', 'x'};
    const BYTE textWithoutTerminator[] = {'a', 'b'};
    // Lowest byte first, this is 0x12345678, which the file shows as decimal 305419896.
    const BYTE dword[] = {0x78, 0x56, 0x34, 0x12};
    ASSERT_EQ(RegSetValueEx(key, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Odd", 0, REG_SZ, textWithoutTerminator, 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Word", 0, REG_DWORD, dword, 4), ERROR_SUCCESS);
    // The empty name is the key's default value, which the query below reaches with a null name.
    // The 8 bytes are seven letters and the terminator.
    ASSERT_EQ(RegSetValueEx(key, "", 0, REG_SZ, (const BYTE*)"default", 8), ERROR_SUCCESS);
    // Null data is accepted when the size is 0. The value then exists with no bytes, which differs
    // from a missing one.
    ASSERT_EQ(RegSetValueEx(key, "Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    RegCloseKey(key);

    key = Create("Software\\Raw");
    BYTE buffer[16];
    DWORD type = 0, size = sizeof buffer;
    ASSERT_EQ(RegQueryValueEx(key, "Blob", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(std::string((char*)buffer, size), std::string((const char*)blob, sizeof blob));
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueEx(key, "Odd", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    // Text stored without a terminator keeps its two bytes; none is added on reading.
    EXPECT_EQ(size, 2u);
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueEx(key, "Word", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    EXPECT_EQ(std::string((char*)buffer, 4), std::string((const char*)dword, 4));
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueEx(key, nullptr, nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ((char*)buffer, "default");
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueEx(key, "Empty", nullptr, &type, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    RegCloseKey(key);

    std::string file = FileText();
    EXPECT_EQ(winreg_CheckSettingsText(file.data(), file.size()), 1);
    EXPECT_NE(file.find("dword \"Word\" 305419896\n"), std::string::npos);
    EXPECT_NE(file.find("sz \"\" \"default\"\n"), std::string::npos);
}

TEST_F(WinReg, DeleteAccessAndHandles) {
    HKEY key = Create("Software\\D");
    const BYTE one[] = {1, 0, 0, 0};
    RegSetValueEx(key, "V", 0, REG_DWORD, one, 4);
    // Deleting ignores case too, so the second delete, with the original spelling, finds nothing.
    EXPECT_EQ(RegDeleteValue(key, "v"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "V"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, "V", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\D", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // The rights given at opening stay with the handle: KEY_READ lets values be read but not set.
    EXPECT_EQ(RegSetValueEx(readOnly, "V", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
    RegCloseKey(readOnly);

    // No key is opened between the first close and these calls, so the old handle cannot have been
    // given out again.
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);  // closed already
    EXPECT_EQ(RegSetValueEx(readOnly, "V", 0, REG_DWORD, one, 4), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx((HKEY)(uintptr_t)0x1234, "V", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    HKEY volatileKey = nullptr;
    // Volatile keys are refused outright. On Windows they last only until the system restarts.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\V", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &volatileKey, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(WinReg, WritesLeaveNoTemporaryFiles) {
    HKEY key = Create("Software\\W");
    for (int i = 0; i < 10; i++) {
        BYTE v[4] = {(BYTE)i, 0, 0, 0};
        ASSERT_EQ(RegSetValueEx(key, ("V" + std::to_string(i)).c_str(), 0, REG_DWORD, v, 4), ERROR_SUCCESS);
    }
    RegCloseKey(key);
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/oru")) {
        std::string name = entry.path().filename().string();
        // The lock file may stay beside the settings; any other name would be a leftover of one of
        // the ten writes.
        EXPECT_TRUE(name == "settings.txt" || name == "settings.txt.lock") << name;
    }
}

TEST_F(WinReg, DamagedFilesAreMovedAsideAndNoticedOnce) {
    std::filesystem::create_directories(folder + "/oru");
    {
        // The inner block closes the stream, so the bytes are on file before the registry call
        // reads them.
        std::ofstream out(settingsPath);
        out << "not a settings file\n";
    }
    // This first use finds the bad file, moves it aside and starts a new one for the key.
    HKEY key = Create("Software\\After");
    RegCloseKey(key);
    char copy[512];
    ASSERT_EQ(winreg_TakeDamageNotice(copy, sizeof copy), 1);
    EXPECT_EQ(std::string(copy), settingsPath + ".damaged");
    EXPECT_EQ(winreg_TakeDamageNotice(copy, sizeof copy), 0);
    std::string file = FileText();
    // The replacement written after the damage must itself be well formed.
    EXPECT_EQ(winreg_CheckSettingsText(file.data(), file.size()), 1);
}

// Setting a value to what it holds leaves the file alone (the game stores
// every setting at each start); a new value, type or name is written.
TEST_F(WinReg, OnlyChangedValuesRewriteTheFile) {
    HKEY key = Create("Software\\Same");
    BYTE one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0};
    ASSERT_EQ(RegSetValueEx(key, "Width", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    // A rewrite puts a new file in the old one's place, so a changed inode number shows it even
    // when the contents are alike.
    auto inode = [&] {
        struct stat st;
        EXPECT_EQ(stat(settingsPath.c_str(), &st), 0);
        return st.st_ino;
    };
    // The rows build on each other and their order matters. "Width" holds 1 at the start, the
    // second row stores 2, and the third finds 2 already there and writes nothing. A change of
    // type or of the name's case alone still counts as a change.
    const struct {
        const char* name;
        const char* value;
        DWORD type;
        const BYTE* data;
        bool written;
    } cases[] = {
        {"the same value", "Width", REG_DWORD, one, false},
        {"a new value", "Width", REG_DWORD, two, true},
        {"the same bytes again", "Width", REG_DWORD, two, false},
        {"the same bytes as another type", "Width", REG_BINARY, two, true},
        {"the name in another case", "WIDTH", REG_BINARY, two, true},
        {"a value of its own", "Height", REG_BINARY, two, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ino_t before = inode();
        ASSERT_EQ(RegSetValueEx(key, c.value, 0, c.type, c.data, 4), ERROR_SUCCESS);
        EXPECT_EQ(inode() != before, c.written);
    }
    RegCloseKey(key);
}

// A well-formed file over the size cap is not read: it is set aside as too
// large, not called damaged, and the settings start empty.
TEST_F(WinReg, AFileOverTheSizeCapIsKeptAsideAsTooLarge) {
    std::string text = "ORU settings 1\nkey \"Software\\\\Big\"\n";
    const std::string big(1000000, 'a');
    // Seventeen values of 1,000,000 bytes pass the cap of 16 << 20, which is 16,777,216 bytes;
    // sixteen would fall short of it.
    for (int i = 0; i < 17; i++) text += "sz \"V" + std::to_string(i) + "\" \"" + big + "\"\n";
    text += "end\n";
    ASSERT_GT(text.size(), (size_t)16 << 20);
    WriteSettings(text);
    // The fixture clears just the damage notice, so an older notice of this kind is taken here.
    winreg_TakeTooLargeNotice(nullptr, 0);
    HKEY key = Create("Software\\After");
    RegCloseKey(key);
    char copy[512];
    ASSERT_EQ(winreg_TakeTooLargeNotice(copy, sizeof copy), 1);
    EXPECT_EQ(std::string(copy), settingsPath + ".toolarge");
    EXPECT_EQ(winreg_TakeTooLargeNotice(copy, sizeof copy), 0);
    EXPECT_EQ(winreg_TakeDamageNotice(copy, sizeof copy), 0);
    EXPECT_FALSE(std::filesystem::exists(settingsPath + ".damaged"));
    // The copy set aside has the full length, so nothing was cut off in moving it.
    EXPECT_EQ(std::filesystem::file_size(settingsPath + ".toolarge"), text.size());
    HKEY big_key = nullptr;
    // The key from the large file must be absent, which shows that no part of it was loaded.
    EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Big", 0, KEY_READ, &big_key), ERROR_SUCCESS);
}

// A file as the writer lays it out: keys and values in the order they were
// made, one case-insensitive value replaced in its place.
constexpr const char kWrittenFile[] =
    "ORU settings 1\n"
    "key \"Software\\\\Maker\\\\Game\"\n"
    "sz \"Version\" \"1.2\"\n"
    "dword \"Width\" 1024\n"
    "value 3 \"Blob\" \"\\x00\\xff\\\"\\\\\"\n"
    "sz \"Odd \\\"name\\\"\" \"tab\\x09end\"\n"
    "key \"Software\\\\Maker\\\\Game\\\\Empty\"\n"
    "key \"Software\\\\Other\"\n"
    "value 1 \"NoTerminator\" \"ab\"\n"
    "end\n";

TEST_F(WinReg, WrittenFilesReadTheSameAndAreWrittenBackByteForByte) {
    WriteSettings(kWrittenFile);
    // Opening the key by another spelling must not change the spelling stored in the file, as the
    // comparison below checks.
    HKEY key = Create("software\\maker\\GAME");
    // A sz record leaves its terminator out of the file, and reading adds it: three characters
    // give 4 bytes.
    EXPECT_EQ(Query(key, "version"), std::string("1.2", 4));
    EXPECT_EQ(Query(key, "Blob"), std::string("\x00\xff\"\\", 4));
    EXPECT_EQ(Query(key, "Odd \"name\""), std::string("tab\tend", 8));
    // 1024 is 0x0400, so its bytes, lowest first, are 00 04 00 00.
    const BYTE width[] = {0x00, 0x04, 0x00, 0x00};
    ASSERT_EQ(RegSetValueEx(key, "Width", 0, REG_DWORD, width, 4), ERROR_SUCCESS);  // the same again
    EXPECT_EQ(FileText(), kWrittenFile);

    // A new value goes at the end of its key, one of another case replaces in place.
    const BYTE height[] = {0x00, 0x03, 0x00, 0x00};
    ASSERT_EQ(RegSetValueEx(key, "Height", 0, REG_DWORD, height, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "VERSION", 0, REG_SZ, (const BYTE*)"2", 2), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string expected = kWrittenFile;
    const std::string oldVersion = "sz \"Version\" \"1.2\"";
    // The value keeps its place in the file but takes the new spelling of its name along with the
    // new text.
    expected.replace(expected.find(oldVersion), oldVersion.size(), "sz \"VERSION\" \"2\"");
    // The next key's line marks the end of this key's values, so the new record belongs just
    // before it. 768 is 0x0300.
    expected.insert(expected.find("key \"Software\\\\Maker\\\\Game\\\\Empty"), "dword \"Height\" 768\n");
    EXPECT_EQ(FileText(), expected);

    // What was written is what a fresh start reads.
    winreg_ReleaseSettings();
    key = Create("Software\\Maker\\Game");
    EXPECT_EQ(Query(key, "Height"), std::string((const char*)height, 4));
    EXPECT_EQ(Query(key, "Version"), std::string("2", 2));
    RegCloseKey(key);
    key = Create("Software\\Other");
    // The record with the numeric type 1 holds raw bytes, so this text comes back as two bytes
    // with no terminator added.
    EXPECT_EQ(Query(key, "NoTerminator"), "ab");
    RegCloseKey(key);
}

TEST_F(WinReg, ReadingLeavesTheFileAsItWas) {
    // Comments, blank lines and a repeated key are read but never rewritten by reading.
    std::string withRepeat = std::string("ORU settings 1\n# by hand\n\n") + (kWrittenFile + strlen("ORU settings 1\n"));
    // The repeated key goes in before the closing end record, as records after it would make the
    // file invalid. Its other spelling must still lead to the same key.
    withRepeat.insert(withRepeat.rfind("end\n"), "key \"SOFTWARE\\\\maker\\\\game\"\ndword \"Width\" 1\n");
    WriteSettings(withRepeat);
    struct stat before {};
    ASSERT_EQ(stat(settingsPath.c_str(), &before), 0);

    winreg_ReleaseSettings();
    HKEY key = Create("Software\\Maker\\Game");                    // exists: nothing to write
    EXPECT_EQ(Query(key, "Width"), std::string("\x01\0\0\0", 4));  // the later record wins
    EXPECT_EQ(Query(key, "Missing"), "<missing>");
    RegCloseKey(key);
    HKEY child = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Maker\\Game\\Empty", 0, KEY_READ, &child), ERROR_SUCCESS);
    RegCloseKey(child);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);

    struct stat after {};
    ASSERT_EQ(stat(settingsPath.c_str(), &after), 0);
    EXPECT_EQ(FileText(), withRepeat);
    // The inode shows a replaced file and the modification time one written in place, so the two
    // checks cover both.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(WinReg, StrayTemporariesOfCrashedWritesAreRemoved) {
    WriteSettings(kWrittenFile);
    // A leftover is known by the settings file's name, then .tmp. and digits to the end. The
    // others lack the digits, end in a letter, have another base name or are a copy set aside, and
    // must be kept.
    const char* ours[] = {"settings.txt.tmp.1", "settings.txt.tmp.4194304"};
    const char* others[] = {"settings.txt.tmp.", "settings.txt.tmp.12x", "notes.txt.tmp.7", "settings.txt.damaged"};
    for (const char* name : ours) std::ofstream(folder + "/oru/" + name) << "ORU settings 1\n";
    for (const char* name : others) std::ofstream(folder + "/oru/" + name) << "kept";

    // Dropping the loaded settings makes the next call look at the folder again, which is when the
    // leftovers are removed.
    winreg_ReleaseSettings();
    HKEY key = Create("Software\\Maker\\Game");
    // The leftovers hold a header and no values, so finding Version shows that the settings came
    // from the real file.
    EXPECT_EQ(Query(key, "Version"), std::string("1.2", 4));
    RegCloseKey(key);
    for (const char* name : ours) EXPECT_FALSE(std::filesystem::exists(folder + "/oru/" + name)) << name;
    for (const char* name : others) EXPECT_TRUE(std::filesystem::exists(folder + "/oru/" + name)) << name;
}

TEST_F(WinReg, FailedWriteKeepsTheOldFileAndValues) {
    WriteSettings(kWrittenFile);
    // A file size limit below the new file's size makes its write fail as on a full disk.
    testsupport::ChildOptions options;
    // The 100 spare bytes are far fewer than the 1000 the new value brings, so the write must
    // fail. The limit is given to the child, leaving the test process free to write.
    options.fileSizeLimit = (long)strlen(kWrittenFile) + 100;
    testsupport::ChildResult child = testsupport::RunForked(
        [this] {
            // The child starts with a copy of the parent's memory, so anything already loaded is
            // dropped first.
            winreg_ReleaseSettings();
            HKEY key = Create("Software\\Maker\\Game");
            std::string big(1000, 'x');
            // A different exit code for each check tells the parent which one failed.
            if (RegSetValueEx(key, "Version", 0, REG_SZ, (const BYTE*)big.c_str(), (DWORD)big.size() + 1) !=
                ERROR_CANTWRITE)
                return 1;
            if (Query(key, "Version") != std::string("1.2", 4)) return 2;  // memory still matches the file
            return 0;
        },
        options, std::chrono::seconds(20));
    EXPECT_EQ(child.exitCode, 0) << child.err;
    // The parent reads the file itself, so the result does not rest on the child's view of it.
    EXPECT_EQ(FileText(), kWrittenFile);
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/oru")) {
        std::string name = entry.path().filename().string();
        // The unfinished temporary file of the failed write must be gone as well.
        EXPECT_TRUE(name == "settings.txt" || name == "settings.txt.lock") << name;
    }
}

// A FIFO would block a plain open until a writer came; a folder or device
// cannot hold settings. Each is refused in a child that must end quickly.
TEST_F(WinReg, NotARegularFileIsRefusedWithoutBlocking) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, which lets them be stored as plain function
        // pointers.
        bool (*make)(const std::string& path);
        mode_t type;
    } cases[] = {
        {"fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, S_IFIFO},
        {"folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }, S_IFDIR},
        {"device", [](const std::string& path) { return symlink("/dev/null", path.c_str()) == 0; }, S_IFCHR},
    };
    for (const Case& c : cases) {
        std::string config = folder + "/" + c.name;
        std::filesystem::create_directories(config + "/oru");
        std::string path = config + "/oru/settings.txt";
        ASSERT_TRUE(c.make(path)) << c.name;
        testsupport::ChildOptions options;
        // Each case has a settings folder of its own, set for the child alone; the fixture's
        // folder stays in use here.
        options.setEnv = {{"XDG_CONFIG_HOME", config}};
        testsupport::ChildResult child = testsupport::RunForked(
            [&path] {
                winreg_ReleaseSettings();
                HKEY key = nullptr;
                // An unreadable settings file acts as an empty one for opening, so the key is
                // simply not found. Creating a key has to write, and so reports that access is
                // denied.
                if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key) != ERROR_FILE_NOT_FOUND) return 1;
                if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                   nullptr) != ERROR_ACCESS_DENIED)
                    return 2;
                char refused[512];
                // The notice must name the refused path itself, since nothing was moved aside.
                if (!winreg_TakeRefusalNotice(refused, sizeof refused) || path != refused) return 3;
                if (winreg_TakeRefusalNotice(nullptr, 0)) return 4;  // once
                return 0;
            },
            options, std::chrono::seconds(10));
        // A blocking open would show up here as a child that outlived its ten seconds.
        EXPECT_FALSE(child.timedOut) << c.name;
        EXPECT_EQ(child.exitCode, 0) << c.name << ": " << child.err;
        EXPECT_NE(child.err.find("not a regular file"), std::string::npos) << c.name;
        struct stat st {};
        // stat follows the symbolic link, so the device case sees the character device behind it.
        // The type would differ if the entry had been replaced by a regular file.
        ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name << " left as it was";
    }
}

TEST(WinRegText, DamagedTextsAreRefused) {
    // The accepted rows mark the edges of the format. A dword may be 4294967295, the largest
    // 32-bit number, and one more is refused. The escape \x needs two hex digits, so \x41 passes
    // and \x4 does not, and an unknown escape such as \q is refused too. A key needs a name, while
    // a value's name may be empty.
    struct Case {
        const char* text;
        int valid;
    } cases[] = {
        {"ORU settings 1\nend\n", 1},
        {"ORU settings 1\n\n# comment\nkey \"A\"\nsz \"n\" \"v\\x41\\\\\\\"\"\ndword \"d\" 4294967295\n"
         "value 3 \"b\" \"\\x00\"\nend\n",
         1},
        {"", 0},
        {"ORU settings 1\n", 0},     // cut before the end record
        {"ORU settings 1\nend", 0},  // last line unfinished
        {"ORU settings 2\nend\n", 0},
        {"ORU settings 1\nend\nkey \"A\"\n", 0},       // records after the end
        {"ORU settings 1\nsz \"n\" \"v\"\nend\n", 0},  // value outside a key
        {"ORU settings 1\nkey \"A\"\ndword \"d\" 4294967296\nend\n", 0},
        {"ORU settings 1\nkey \"A\"\ndword \"d\" \nend\n", 0},
        {"ORU settings 1\nkey \"A\"\nsz \"n\" \"v\nend\n", 0},  // unterminated quote
        {"ORU settings 1\nkey \"A\"\nsz \"n\" \"\\x4\"\nend\n", 0},
        {"ORU settings 1\nkey \"A\"\nsz \"n\" \"\\q\"\nend\n", 0},
        {"ORU settings 1\nkey \"A\"\nsz \"n\" \"v\" extra\nend\n", 0},
        {"ORU settings 1\nkey \"\"\nend\n", 0},
        {"ORU settings 1\nkey \"A\"\nfloat \"f\" 1\nend\n", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(winreg_CheckSettingsText(c.text, strlen(c.text)), c.valid) << c.text;
    const char withNul[] = "ORU settings 1\nkey \"A\0\"\nend\n";
    // The length comes from sizeof, less the literal's own terminator, because strlen would stop
    // at the zero byte inside the key's name.
    EXPECT_EQ(winreg_CheckSettingsText(withNul, sizeof withNul - 1), 1);  // a raw NUL is just a byte
    // Null text with length 0 is refused like the empty text above.
    EXPECT_EQ(winreg_CheckSettingsText(nullptr, 0), 0);
}
