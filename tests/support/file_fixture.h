// Shared helpers of the file-layer tests: a fresh temporary data folder per
// test as the current folder, captured reports, small file writers and the
// archive packer.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/tolangd.h"
#include "shared/core/util.h"
#include "support/child_process.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace filetest {

using testsupport::ReportCapture;

inline const std::vector<testsupport::SeenReport>& Reports() { return ReportCapture::Reports(); }
inline bool Reported(const std::string& text) { return ReportCapture::Saw(text); }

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

inline std::string TlmpackPath() { return (testsupport::BuildFolder() / "tools" / "tlmpack" / "tlmpack").string(); }

// Runs the packer with arguments separated by blanks; its exit code, its
// output and errors in the order written.
inline int Tlmpack(const std::string& args, std::string* output = nullptr) {
    std::vector<std::string> argv;
    size_t at = 0;
    while ((at = args.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = args.find(' ', at);
        argv.push_back(args.substr(at, end - at));
        at = end;
    }
    testsupport::ChildOptions options;
    options.mergeErrors = true;
    testsupport::ChildResult result = testsupport::RunProgram(TlmpackPath(), argv, options);
    if (output) *output = result.out;
    return result.exitCode;
}

// A fresh folder as the current folder, the file layer started in it.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Enter());
        file_Init(nullptr);
    }
    void TearDown() override {
        TolanGD_SetKeepPreload(0);
        TolanGD_Shutdown();
        file_Shutdown();
    }
    // Checks a report's text.
    void ExpectReported(const std::string& text) { EXPECT_TRUE(Reported(text)) << "no report containing: " << text; }
    testsupport::TempFolder folder{"oru_file"};
    ReportCapture reports;
};

}  // namespace filetest
