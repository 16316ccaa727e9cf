// Gives a test program an X display: the one it was started with, or a
// private Xvfb server that lives until the program ends.
#pragma once
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Returns false when no display can be had (Xvfb missing or refusing to start).
inline bool EnsureDisplay(const char* screen = "1024x768x24") {
    const char* display = getenv("DISPLAY");
    if (display && *display) return true;
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    for (int number = 90 + (int)(getpid() % 50); number < 200; number++) {
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (access(lock.c_str(), F_OK) == 0) continue;
        pid_t pid = fork();
        if (pid == 0) {
            std::string name = ":" + std::to_string(number);
            freopen("/dev/null", "w", stderr);
            execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen, "-nolisten", "tcp", (char*)nullptr);
            _exit(127);
        }
        if (pid < 0) return false;
        // Wait for the server's socket to appear.
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; i++) usleep(50 * 1000);
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid || access(socket.c_str(), F_OK) != 0) continue;
        static pid_t server = pid;
        atexit([] { kill(server, SIGTERM); waitpid(server, nullptr, 0); });
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
        return true;
    }
    return false;
}

}  // namespace testsupport
