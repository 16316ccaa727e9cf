// Fixtures for tests that run a program in an X window and drive it with
// xdotool. XWindowTest holds what any such program needs (its child process,
// its window, grabbing and keeping pictures); XGameTest skips without a
// built game program or xdotool, lays out a private run of the game, starts
// it on the X display and finds its window.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"

namespace testsupport {

class XWindowTest : public ::testing::Test {
protected:
    // A window's picture (or the whole screen's, with window "root") as
    // 0xRRGGBB pixels, row by row, taken from the X server (ImageMagick's
    // import); false when it cannot be had.
    bool GrabWindow(std::vector<uint32_t>* pixels, int* width, int* height) {
        std::string shot = ShotFile();
        if (RunProgram("import", {"-window", window, "-depth", "8", shot}).exitCode != 0) return false;
        FILE* f = fopen(shot.c_str(), "rb");
        if (!f) return false;
        int maximum = 0;
        bool ok = fscanf(f, "P6 %d %d %d", width, height, &maximum) == 3 && maximum == 255 && fgetc(f) != EOF &&
                  *width > 0 && *height > 0 && *width <= 8192 && *height <= 8192;
        std::vector<uint8_t> rgb(ok ? (size_t)*width * (size_t)*height * 3 : 0);
        ok = ok && fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
        fclose(f);
        pixels->clear();
        for (size_t i = 0; ok && i + 2 < rgb.size(); i += 3)
            pixels->push_back((uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2]);
        return ok;
    }

    // Keeps a grabbed picture as build/screenshots/<name>.ppm for whoever
    // looks into a failure.
    static void KeepPicture(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height) {
        std::filesystem::path folder = BuildFolder() / "screenshots";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        FILE* f = fopen((folder / (name + ".ppm")).c_str(), "wb");
        if (!f) return;
        fprintf(f, "P6 %d %d 255\n", width, height);
        for (uint32_t p : pixels) {
            unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
            fwrite(rgb, 1, 3, f);
        }
        fclose(f);
    }

    // Sets window to the X id of the window with this title; false when there is none.
    bool FindWindowNamed(const std::string& title) {
        ChildResult ids = RunProgram("xdotool", {"search", "--name", title});
        window = ids.exitCode == 0 ? ids.out.substr(0, ids.out.find('\n')) : "";
        return !window.empty();
    }

    // Where a grabbed picture is written before it is read.
    virtual std::string ShotFile() = 0;

    std::string window;
    Child child;
};

class XGameTest : public XWindowTest {
protected:
    explicit XGameTest(const char* prefix) : game{prefix} {}

    std::string ShotFile() override { return game / "window.ppm"; }

    void SetUp() override {
        program = FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        std::string why;
        ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    }

    // Starts the program on the X display (not headless, every dialog
    // answered with its default) with these settings added and those of
    // the run's own named in unset left out.
    bool StartOnX(const std::vector<std::pair<std::string, std::string>>& settings,
                  const std::vector<std::string>& unset = {}) {
        ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.unsetEnv.insert(options.unsetEnv.end(), unset.begin(), unset.end());
        options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        return child.Start(program, {}, options);
    }

    // Sets window to the game window's X id, found by its title; false when
    // there is none.
#ifdef ORU_PRODUCT_TITLE  // carried by the programs that link the game
    bool FindGameWindow() { return FindWindowNamed(ORU_PRODUCT_TITLE); }
#endif

    // The pointer onto a point of the client area until the toolkit's input
    // trace (ORU_TRACE_INPUT) names the window with this id under it: windows
    // slide into place, slower on a busy machine, and a click before they
    // arrive would land elsewhere. A pointer that stands still sends no move,
    // so it steps a pixel up and down.
    bool HoverReaches(int x, int y, int id) {
        const std::string wanted = "(id " + std::to_string(id) + ") at";
        for (int tries = 0; tries < 150; tries++) {
            size_t seen = child.Errors().size();
            RunProgram("xdotool",
                       {"mousemove", "--window", window, std::to_string(x), std::to_string(y + (tries & 1))});
            usleep(100 * 1000);
            std::string console = child.Errors();
            size_t at = console.rfind("rwin: message 103 ");
            if (at != std::string::npos && at >= seen &&
                console.substr(at, console.find('\n', at) - at).find(wanted) != std::string::npos)
                return true;
        }
        return false;
    }
    // Whether the input trace shows a release (message 106) reaching the
    // window with this id, looking from offset from of the program's errors.
    bool ReleaseReached(int id, size_t from) {
        const std::string wanted = "(id " + std::to_string(id) + ") at";
        for (int tries = 0; tries < 100; tries++) {
            std::string console = child.Errors();
            for (size_t at = console.find("rwin: message 106 ", from); at != std::string::npos;
                 at = console.find("rwin: message 106 ", at + 1))
                if (console.substr(at, console.find('\n', at) - at).find(wanted) != std::string::npos) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    // Clicks a window once it is under the pointer; true when its release
    // was traced.
    bool Press(int x, int y, int id) {
        if (!HoverReaches(x, y, id)) return false;
        size_t seen = child.Errors().size();
        if (RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"})
                .exitCode != 0)
            return false;
        return ReleaseReached(id, seen);
    }

    GameRun game;
    std::string program, runDir;
};

}  // namespace testsupport
