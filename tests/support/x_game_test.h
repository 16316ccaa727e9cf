// A fixture for tests that run the game program in an X window and drive it
// with xdotool: it skips without a built game program or xdotool, lays out a
// private run of the game, starts it on the X display and finds its window.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"

namespace testsupport {

class XGameTest : public ::testing::Test {
protected:
    explicit XGameTest(const char* prefix) : game{prefix} {}

    void SetUp() override {
        program = FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        std::string why;
        ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    }

    // Starts the program on the X display (not headless, every dialog
    // answered with its default) with these settings added.
    bool StartOnX(const std::vector<std::pair<std::string, std::string>>& settings) {
        ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        return child.Start(program, {}, options);
    }

    // Sets window to the game window's X id, found by its title; false when
    // there is none.
    bool FindGameWindow() {
        ChildResult ids = RunProgram("xdotool", {"search", "--name", ORU_PRODUCT_TITLE});
        window = ids.exitCode == 0 ? ids.out.substr(0, ids.out.find('\n')) : "";
        return !window.empty();
    }

    GameRun game;
    std::string program, runDir, window;
    Child child;
};

}  // namespace testsupport
