// Gives a test program an X display: the one it was started with, or a
// private Xvfb server that lives until the program ends. The server picks a
// free display number itself and writes it on its standard output.
#pragma once
#include <csignal>
#include <cstdlib>
#include <string>

#include "support/child_process.h"

namespace testsupport {

// Returns false when no display can be had (Xvfb missing or refusing to start).
inline bool EnsureDisplay(const char* screen = "1024x768x24") {
    const char* display = getenv("DISPLAY");
    if (display && *display) return true;
    static bool tried = false;
    if (tried) return false;  // it failed before: DISPLAY would be set otherwise
    tried = true;
    static Child* server = new Child;
    if (!server->Start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"}) ||
        !server->WaitForOutput("\n", std::chrono::seconds(20))) {
        delete server;  // kills one that started but never said its display
        server = nullptr;
        return false;
    }
    std::string number = server->Output();
    number = number.substr(0, number.find('\n'));
    atexit([] {
        server->Signal(SIGTERM);
        server->Wait(std::chrono::seconds(10));
    });
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

}  // namespace testsupport
