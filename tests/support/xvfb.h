// Gives a test program an X display: the one it was started with, or a
// private Xvfb server that lives until the program ends. The server picks a
// free display number itself and writes it on its standard output.
#pragma once
#include <csignal>
#include <cstdlib>
#include <string>

#include "support/child_process.h"

namespace testsupport {

// Starts a private Xvfb in server with this screen and sets display to its
// name (":N"); false when Xvfb is missing or never said its display.
//
// The server runs with -noreset. By default an X server resets itself when
// its last client leaves, and the tests of one program start and end one
// game after another on it: a game that connects while the server is
// resetting (slow on a busy machine) can find its listening sockets closed,
// so that it cannot open the display and reports no compatible device, or
// can be accepted and then never answered, so that it waits at start for
// good. Without the reset the server answers every client as it comes.
inline bool StartPrivateServer(Child& server, const char* screen, std::string* display) {
    if (!server.Start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"}) ||
        !server.WaitForOutput("\n", std::chrono::seconds(20)))
        return false;
    std::string number = server.Output();
    *display = ":" + number.substr(0, number.find('\n'));
    return true;
}

// Returns false when no display can be had (Xvfb missing or refusing to start).
inline bool EnsureDisplay(const char* screen = "1024x768x24") {
    const char* display = getenv("DISPLAY");
    if (display && *display) return true;
    static bool tried = false;
    if (tried) return false;  // it failed before: DISPLAY would be set otherwise
    tried = true;
    static Child* server = new Child;
    std::string name;
    if (!StartPrivateServer(*server, screen, &name)) {
        delete server;  // kills one that started but never said its display
        server = nullptr;
        return false;
    }
    atexit([] {
        server->Signal(SIGTERM);
        server->Wait(std::chrono::seconds(10));
    });
    setenv("DISPLAY", name.c_str(), 1);
    return true;
}

}  // namespace testsupport
