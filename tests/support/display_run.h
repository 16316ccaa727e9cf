// Runs a windowed program (the editor, a test program) on the test's X
// display: the display of xvfb.h, the program's own environment beside
// DISPLAY, and a time limit after which the program is stopped by its
// process id. A run that failed or hung is described with its standard
// error, so that the test's failure says what the program said.
#pragma once
#include <signal.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/xvfb.h"

namespace testsupport {

struct DisplayRun {
    bool started = false;  // false: no display, or the program could not be started
    pid_t pid = 0;         // the process it ran as (reaped by the time the run is given back)
    ChildResult result;
    // Whether it exited with code 0 in time.
    bool Succeeded() const { return started && !result.timedOut && result.signal == 0 && result.exitCode == 0; }
    // How the run ended, and its standard error when it did not succeed.
    std::string Describe() const {
        std::string how;
        if (!started)
            how = "did not start: " + result.err;
        else if (result.timedOut)
            how = "ran out of time and was stopped";
        else if (result.signal)
            how = "was killed by signal " + std::to_string(result.signal);
        else
            how = "exited with code " + std::to_string(result.exitCode);
        if (started && !Succeeded()) how += "\nits standard error:\n" + result.err;
        return how;
    }
};

inline DisplayRun RunOnDisplay(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env,
                               std::chrono::milliseconds timeout) {
    DisplayRun run;
    if (!EnsureDisplay()) {
        run.result.err = "no X display";
        return run;
    }
    ChildOptions options;
    options.setEnv = env;
    Child child;
    if (!child.Start(program, args, options)) {
        run.result.err = "could not start " + program;
        return run;
    }
    run.started = true;
    run.pid = child.Pid();
    run.result = child.Wait(timeout);  // kills and reaps it when the time runs out
    return run;
}

}  // namespace testsupport
