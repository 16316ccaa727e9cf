// Shared helpers of the file-layer tests: a fresh temporary data folder per
// test, captured reports, small file writers and the archive packer.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/tolangd.h"
#include "shared/core/util.h"

namespace filetest {

struct Report {
    int level;
    std::string message;
    std::string caption;
};

inline std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
}

inline int Capture(const char* message, const char* caption, int level, uint32_t flags) {
    Reports().push_back({level, message ? message : "", caption ? caption : ""});
    return 0;
}

// Whether the reporter hands reports to the display, so their texts can be checked.
inline bool ReportsVisible() {
    Reports().clear();
    error_Report(__FILE__, __LINE__, ERROR_LEVEL_DEBUG, "probe", nullptr, 0, 0);
    bool seen = !Reports().empty();
    Reports().clear();
    return seen;
}

inline bool Reported(const std::string& text) {
    for (const Report& r : Reports())
        if (r.message.find(text) != std::string::npos) return true;
    return false;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::string ReadBytes(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
    return out;
}

inline std::string TlmpackPath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "tlmpack";
    self[n] = 0;
    return (std::filesystem::path(self).parent_path().parent_path() / "tools" / "tlmpack" / "tlmpack").string();
}

inline int Tlmpack(const std::string& args, std::string* output = nullptr) {
    std::string command = "'" + TlmpackPath() + "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    int status = pclose(p);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh folder as the current folder, the file layer started in it.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old = cwd;
        char pattern[] = "/tmp/oru_file_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        error_Init(Capture, nullptr, nullptr, 0x3E, "test");
        visible = ReportsVisible();
        file_Init(nullptr);
    }
    void TearDown() override {
        TolanGD_SetKeepPreload(0);
        TolanGD_Shutdown();
        file_Shutdown();
        error_Init(nullptr, nullptr, nullptr, 0, "test");
        EXPECT_EQ(chdir(old.c_str()), 0);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Checks a report's text where the reporter shows it.
    void ExpectReported(const std::string& text) {
        if (visible) {
            EXPECT_TRUE(Reported(text)) << "no report containing: " << text;
        }
    }
    std::string dir;
    std::string old;
    bool visible = false;
};

}  // namespace filetest
