// Counts the reports a piece of code makes. The reporter hands level 1 and
// 2 reports to a display callback; a reporter that only prints them to
// standard error is counted from there, so the count holds for both.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "shared/error.h"

class ReportCapture {
public:
    ReportCapture() {
        Displayed().clear();
        error_Init(Display, nullptr, nullptr, ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, "tests");
        testing::internal::CaptureStderr();
        capturing_ = true;
    }
    ~ReportCapture() { Finish(); }

    // Reports whose message contains the text; ends the capture.
    int Count(const std::string& text) {
        Finish();
        int displayed = 0;
        for (const std::string& message : Displayed())
            if (message.find(text) != std::string::npos) displayed++;
        int printed = 0;
        for (size_t at = stderr_.find(text); at != std::string::npos; at = stderr_.find(text, at + text.size()))
            printed++;
        return displayed > printed ? displayed : printed;
    }

private:
    void Finish() {
        if (!capturing_) return;
        stderr_ = testing::internal::GetCapturedStderr();
        capturing_ = false;
    }
    static std::vector<std::string>& Displayed() {
        static std::vector<std::string> messages;
        return messages;
    }
    static int Display(const char* message, const char* caption, int level, uint32_t flags) {
        Displayed().push_back(message ? message : "");
        return 1;
    }
    bool capturing_ = false;
    std::string stderr_;
};
