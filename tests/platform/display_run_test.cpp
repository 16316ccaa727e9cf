/*
 * Runs small shell scripts through RunOnDisplay and checks how each ending, a clean exit, an error
 * code, a fatal signal and a timeout, comes out of Succeeded and Describe. After each script it
 * probes the child's process id to see that it is gone, and last it tries a program that does not
 * exist. Without an X display the test is skipped.
 */
#include "support/display_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

namespace {

TEST(DisplayRun, FailuresAreReportedWithTheirOutputAndLeaveNothingRunning) {
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    struct Case {
        const char* what;
        const char* script;
        bool succeeds;
        const char* described;  // a part of the description
    };
    const Case cases[] = {
        {"clean", "test -n \"$DISPLAY\" && test \"$ORU_HEADLESS\" = 0", true, "exited with code 0"},
        {"failing", "echo 'cannot open the map' >&2; exit 3", false,
         "exited with code 3\nits standard error:\ncannot "},
        {"crashing", "echo 'about to crash' >&2; kill -SEGV $$", false,
         "signal 11\nits standard error:\nabout to crash"},
        {"hanging", "echo 'waiting forever' >&2; exec sleep 120", false, "ran out of time"},
    };
    for (const Case& c : cases) {
        // Only the hanging script, which sleeps for 120 seconds, can reach the three second limit.
        testsupport::DisplayRun run =
            testsupport::RunOnDisplay("/bin/sh", {"-c", c.script}, {{"ORU_HEADLESS", "0"}}, std::chrono::seconds(3));
        ASSERT_TRUE(run.started) << c.what;
        EXPECT_EQ(run.Succeeded(), c.succeeds) << c.what << ": " << run.Describe();
        EXPECT_NE(run.Describe().find(c.described), std::string::npos) << c.what << ": " << run.Describe();
        if (std::string(c.what) == "hanging") {
            EXPECT_NE(run.Describe().find("waiting forever"), std::string::npos);
        }
        // Stopped and reaped: no process has its id any more.
        EXPECT_EQ(kill(run.pid, 0), -1) << c.what;
        // A zombie would still accept signal 0, so ESRCH shows that the child was waited for too.
        EXPECT_EQ(errno, ESRCH) << c.what;
    }
    testsupport::DisplayRun none = testsupport::RunOnDisplay("/nonexistent/editor", {}, {}, std::chrono::seconds(3));
    EXPECT_FALSE(none.started);
    EXPECT_NE(none.Describe().find("could not start"), std::string::npos);
}

}  // namespace
