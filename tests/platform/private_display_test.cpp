// The tests' private X server keeps its state when its last client leaves.
// The tests of one program start and end one game after another on it; a
// server that reset itself each time one left could leave the next game
// unanswered at its start, or without a display to make its device on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/child_process.h"
#include "support/xvfb.h"

namespace {

TEST(PrivateDisplay, KeepsItsStateWhenItsLastClientLeaves) {
    ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is not installed";
    testsupport::Child server;
    std::string display;
    ASSERT_TRUE(testsupport::StartPrivateServer(server, "640x480x24", &display)) << "Xvfb did not start";
    testsupport::ChildOptions options;
    options.setEnv = {{"DISPLAY", display}};
    testsupport::ChildResult root =
        testsupport::RunProgram("xdotool", {"search", "--maxdepth", "0", "--name", ""}, options);
    ASSERT_EQ(root.exitCode, 0) << root.err;
    std::string id = root.out.substr(0, root.out.find('\n'));
    ASSERT_FALSE(id.empty());
    // Each xdotool is the server's only client and has left before the next
    // one comes: the name one gave the root window is there for the next.
    for (int round = 0; round < 3; round++) {
        std::string name = "private-display-" + std::to_string(round);
        testsupport::ChildResult set = testsupport::RunProgram("xdotool", {"set_window", "--name", name, id}, options);
        ASSERT_EQ(set.exitCode, 0) << set.err;
        testsupport::ChildResult got = testsupport::RunProgram("xdotool", {"getwindowname", id}, options);
        ASSERT_EQ(got.exitCode, 0) << got.err;
        EXPECT_EQ(got.out, name + "\n") << "round " << round;
    }
}

}  // namespace
