// A private place for one run of the game program from a test: the demo data
// set as the build laid it out in run/ (without the programs), and settings
// and instance-lock folders of its own, so that the run touches nothing of
// the user's and a second test runs beside it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace testsupport {

// The game program to start: ORU_EXE (with ORU_RUN_DIR), or the one the build
// put in run/ next to the tests folder. Empty when there is neither.
inline std::string FindGameProgram(std::string* runDir) {
    const char* exe = getenv("ORU_EXE");
    const char* run = getenv("ORU_RUN_DIR");
    if (exe && *exe && run && *run) {
        *runDir = run;
        return exe;
    }
    std::string dir = (BuildFolder() / "run").string();
    if (access((dir + "/ORU").c_str(), X_OK) != 0) return "";
    *runDir = dir;
    return dir + "/ORU";
}

// The seed and game speed of a developer start, read from the program's
// console line "developer start: ... seed=S speed=P ..."; false without it.
inline bool DeveloperStartLine(const std::string& errors, unsigned* seed, int* speed) {
    size_t at = errors.find("developer start: ");
    if (at == std::string::npos) return false;
    std::string line = errors.substr(at, errors.find('\n', at) - at);
    size_t s = line.find(" seed="), p = line.find(" speed=");
    if (s == std::string::npos || p == std::string::npos) return false;
    *seed = (unsigned)strtoul(line.c_str() + s + 6, nullptr, 10);
    *speed = atoi(line.c_str() + p + 7);
    return true;
}

class GameRun {
public:
    explicit GameRun(const std::string& prefix) : folder_(prefix), data_(folder_ / "data") {}

    // Copies the runnable folder's data. False (with the reason) when it could not.
    bool LayOut(const std::string& runDir, std::string* why) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::copy(runDir, data_, fs::copy_options::recursive, ec);
        for (const char* program : {"ORU", "tlmpack"})
            if (!ec) fs::remove(fs::path(data_) / program, ec);
        if (!ec) fs::create_directory(folder_ / "cfg", ec);
        if (!ec) fs::create_directory(folder_ / "rt", ec);
        if (!ec) fs::permissions(folder_ / "rt", fs::perms::owner_all, ec);  // as a runtime folder must be
        if (ec && why) *why = ec.message();
        return !ec;
    }

    // The program's environment: this data and these folders, no sound
    // device, no start-up waits, the main states on standard error (tests
    // wait for "main state 2\n", the front end). Tests add what selects the
    // display.
    ChildOptions Options() const {
        ChildOptions options;
        options.setEnv = {{"SDL_AUDIODRIVER", "dummy"},        {"ORU_FAST_START", "1"},
                          {"ORU_TRACE_STATES", "1"},           {"ORU_DATA", data_},
                          {"XDG_RUNTIME_DIR", folder_ / "rt"}, {"XDG_CONFIG_HOME", folder_ / "cfg"}};
        return options;
    }

    const std::string& Data() const { return data_; }
    std::string operator/(const std::string& name) const { return folder_ / name; }

private:
    TempFolder folder_;
    std::string data_;
};

}  // namespace testsupport
