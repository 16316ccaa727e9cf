// Catches what reaches the error reporter during a test: the reporter is
// started with a display callback for every level and no quitting.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "shared/core/error.h"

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
    }
    ~ReportCapture() { error_Init(nullptr, nullptr, nullptr, 0, "tests"); }

    // Whether a report with this message (and level, when not 0) was made.
    bool Saw(const std::string& message, int level = 0) const {
        for (const SeenReport& r : Seen())
            if (r.message.find(message) != std::string::npos && (level == 0 || r.level == level)) return true;
        return false;
    }

    // How many reports hold the text in their message.
    int Count(const std::string& text) const {
        int n = 0;
        for (const SeenReport& r : Seen()) n += r.message.find(text) != std::string::npos;
        return n;
    }

    bool SawAny() const { return !Seen().empty(); }
    const std::vector<SeenReport>& Reports() const { return Seen(); }

private:
    static std::vector<SeenReport>& Seen() {
        static std::vector<SeenReport> seen;
        return seen;
    }
    static int Display(const char* message, const char* caption, int level, uint32_t) {
        Seen().push_back({message ? message : "", caption ? caption : "", level});
        return 1;
    }
};
