// Catches what reaches the error reporter during a test: the reporter is
// started with a display callback for every level (and no quitting), and
// standard error is captured too, for reporters that only print.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "shared/error.h"

struct SeenReport {
    std::string message;
    std::string caption;
    int level;
};

class ReportCapture {
public:
    ReportCapture() {
        Seen().clear();
        error_Init(&ReportCapture::Display, nullptr, nullptr,
                   ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL3 | ERRF_SHOW_LEVEL4 | ERRF_SHOW_LEVEL5,
                   "tests");
        testing::internal::CaptureStderr();
    }
    ~ReportCapture() { Finish(); }

    // Stops capturing; afterwards Saw answers from what was caught.
    void Finish() {
        if (capturing) {
            stderrText = testing::internal::GetCapturedStderr();
            capturing = false;
        }
    }

    // Whether a report with this message (and level, when not 0) was made.
    bool Saw(const std::string& message, int level = 0) {
        Finish();
        for (const SeenReport& r : Seen())
            if (r.message.find(message) != std::string::npos && (level == 0 || r.level == level)) return true;
        // A reporter that only prints writes "file,line: [level] message".
        std::string tag = "[" + std::to_string(level) + "] ";
        size_t start = 0;
        while (start < stderrText.size()) {
            size_t end = stderrText.find('\n', start);
            if (end == std::string::npos) end = stderrText.size();
            std::string line = stderrText.substr(start, end - start);
            size_t at = line.find(level ? tag : "] ");
            if (at != std::string::npos && line.find(message, at) != std::string::npos) return true;
            start = end + 1;
        }
        return false;
    }

    bool SawAny() {
        Finish();
        return !Seen().empty() || stderrText.find("] ") != std::string::npos;
    }

    const std::string& Stderr() {
        Finish();
        return stderrText;
    }

private:
    static std::vector<SeenReport>& Seen() {
        static std::vector<SeenReport> seen;
        return seen;
    }
    static int Display(const char* message, const char* caption, int level, uint32_t) {
        Seen().push_back({message ? message : "", caption ? caption : "", level});
        return 1;
    }

    bool capturing = true;
    std::string stderrText;
};
