// Catches what reaches the error reporter during a test. There is one
// reporter per program, so there is one capture: starting it starts the
// reporter afresh with a recording display callback and a counting quit
// callback; by default every level is shown and nothing quits, and a test of
// the reporter's rules gives its own flags. The record starts it and, when it
// goes, leaves the reporter with no display and no log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shared/core/error.h"

namespace testsupport {

struct SeenReport {
    int level;
    std::string message;
    std::string caption;
    uint32_t flags;  // the report's own flags
};

// Every level handed to the display; no quitting, so that a test can see the
// reports that follow a level-1 one.
constexpr uint32_t kShowAllLevels =
    ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL3 | ERRF_SHOW_LEVEL4 | ERRF_SHOW_LEVEL5;

class ReportCapture {
public:
    explicit ReportCapture(uint32_t flags = kShowAllLevels, const char* logPath = nullptr,
                           const char* appName = "tests") {
        SetAnswer(1);
        Start(flags, logPath, appName);
    }
    ~ReportCapture() { Stop(); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // Starts the reporter afresh and forgets what was seen. The log path is
    // the reporter's ("errors.txt" in the current folder when null).
    static void Start(uint32_t flags = kShowAllLevels, const char* logPath = nullptr, const char* appName = "tests") {
        State& s = Get();
        s.flags = flags;
        s.logPath = logPath ? logPath : "";
        s.appName = appName ? appName : "";
        Clear();
    }
    // Starts again with the same settings, forgetting set-up reports.
    static void Clear() {
        State& s = Get();
        Forget();
        error_Init(Display, Quit, s.logPath.empty() ? nullptr : s.logPath.c_str(), s.flags, s.appName.c_str());
    }
    // Forgets the reports and quit calls seen so far; the reporter goes on as it is.
    static void Forget() {
        Get().seen.clear();
        Get().quitCalls = 0;
    }
    // The reporter with no display, no quit callback and no log.
    static void Stop() { error_Init(nullptr, nullptr, "/dev/null", 0, "tests"); }
    // What the display callback answers (1 unless set; 2 is the user choosing to quit).
    static void SetAnswer(int answer) { Get().answer = answer; }

    static const std::vector<SeenReport>& Reports() { return Get().seen; }
    // Whether a report holds the text in its message (at this level, when not 0).
    static bool Saw(const std::string& text, int level = 0) {
        for (const SeenReport& r : Get().seen)
            if (r.message.find(text) != std::string::npos && (level == 0 || r.level == level)) return true;
        return false;
    }
    // How many reports hold the text in their message.
    static int Count(const std::string& text) {
        int n = 0;
        for (const SeenReport& r : Get().seen) n += r.message.find(text) != std::string::npos;
        return n;
    }
    static bool SawAny() { return !Get().seen.empty(); }
    // Whether a report of this level or a graver one (a lower number) was made.
    static bool SawAnyAtOrBelow(int level) {
        for (const SeenReport& r : Get().seen)
            if (r.level <= level) return true;
        return false;
    }
    // The message of the latest report; empty when there was none.
    static std::string Last() { return Get().seen.empty() ? std::string() : Get().seen.back().message; }
    static int QuitCalls() { return Get().quitCalls; }
    // Every report, "level: message" a line, for failure messages.
    static std::string Text() {
        std::string all;
        for (const SeenReport& r : Get().seen) all += std::to_string(r.level) + ": " + r.message + "\n";
        return all;
    }

private:
    struct State {
        std::vector<SeenReport> seen;
        int quitCalls = 0;
        int answer = 1;
        uint32_t flags = 0;
        std::string logPath;
        std::string appName;
    };
    static State& Get() {
        static State state;
        return state;
    }
    static int Display(const char* message, const char* caption, int level, uint32_t flags) {
        Get().seen.push_back({level, message ? message : "", caption ? caption : "", flags});
        return Get().answer;
    }
    static void Quit() { Get().quitCalls++; }
};

}  // namespace testsupport
