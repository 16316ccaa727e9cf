/*
 * Checks the program-path and current-directory calls against the real process and file system:
 * the path must name the running test binary, and the directory is moved to a temporary folder and
 * back. The working directory belongs to the whole process, so the second test saves it first and
 * restores it last.
 */
#include "platform/win32/winsys.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "support/temp_folder.h"

TEST(WinSys, ModuleFileNameIsThisProgram) {
    char path[1024];
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(strlen(path), n);
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(std::filesystem::path(path).filename().string(), "test_platform");

    // Only 5 of the 6 bytes are offered: the cut path is 4 characters plus the terminator, yet the
    // result is 5.
    char small[6];
    memset(small, '#', sizeof small);
    EXPECT_EQ(GetModuleFileName(nullptr, small, 5), 5u);  // cut: the buffer's size
    EXPECT_EQ(small[4], 0);
    EXPECT_EQ(small[5], '#');
    EXPECT_EQ(std::string(small), std::string(path).substr(0, 4));
    EXPECT_EQ(GetModuleFileName(nullptr, small, 0), 0u);
}

TEST(WinSys, CurrentDirectoryWithEitherSlash) {
    char saved[1024];
    DWORD n = GetCurrentDirectory(sizeof saved, saved);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(GetCurrentDirectory(0, nullptr), n + 1);  // size needed, terminator included
    char tiny[2] = {'#', '#'};
    // Too small a buffer gives the size needed and stays untouched.
    EXPECT_EQ(GetCurrentDirectory(sizeof tiny, tiny), n + 1);
    EXPECT_EQ(tiny[0], '#');

    testsupport::TempFolder temp("oru_winsys");
    std::string folder = temp.String();
    std::filesystem::create_directories(folder + "/Sub Folder");
    std::string windowsStyle = folder + "\\Sub Folder";
    EXPECT_TRUE(SetCurrentDirectory(windowsStyle.c_str()));
    char now[1024];
    ASSERT_GT(GetCurrentDirectory(sizeof now, now), 0u);
    EXPECT_EQ(std::filesystem::canonical(now), std::filesystem::canonical(folder + "/Sub Folder"));
    EXPECT_FALSE(SetCurrentDirectory((folder + "/missing").c_str()));
    EXPECT_FALSE(SetCurrentDirectory(""));
    EXPECT_FALSE(SetCurrentDirectory(nullptr));

    EXPECT_TRUE(SetCurrentDirectory(saved));
}
