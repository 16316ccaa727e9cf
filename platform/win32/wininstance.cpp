// The lock lives under $XDG_RUNTIME_DIR (else $XDG_CONFIG_HOME, else
// ~/.config), so that tests which give each run its own folders can run
// side by side. The holder writes its process id into the file; a later
// start reads it and sends SIGUSR1, which the holder turns into a restore
// of its window.
#include "platform/win32/wininstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static struct { int fd = -1; } instance;

static std::string instance_LockPath(const char* className) {
    std::string folder;
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        folder = runtime;
    else if (const char* config = getenv("XDG_CONFIG_HOME"); config && *config)
        folder = config;
    else if (const char* home = getenv("HOME"); home && *home)
        folder = std::string(home) + "/.config";
    else
        folder = "/tmp";
    mkdir(folder.c_str(), 0700);
    // Only plain characters of the class name reach the file name.
    std::string name;
    for (const char* p = className ? className : ""; *p; p++)
        name += (isalnum((unsigned char)*p) || *p == '-' || *p == '_') ? *p : '_';
    return folder + "/" + (name.empty() ? "program" : name) + ".instance";
}

int instance_Begin(const char* className) {
    std::string path = instance_LockPath(className);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char pid[32];
        int n = snprintf(pid, sizeof pid, "%d\n", (int)getpid());
        if (ftruncate(fd, 0) == 0 && pwrite(fd, pid, (size_t)n, 0) == n) {
            instance.fd = fd;
            return 1;
        }
        close(fd);
        return -1;
    }
    if (errno != EWOULDBLOCK) {
        close(fd);
        return -1;
    }
    char text[32] = {};
    ssize_t got = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    long pid = got > 0 ? strtol(text, nullptr, 10) : 0;
    if (pid > 1 && pid != getpid()) kill((pid_t)pid, SIGUSR1);
    return 0;
}

void instance_SetWindow(HWND hwnd) { winuser_PostOnSignal(SIGUSR1, hwnd, WM_SYSCOMMAND, SC_RESTORE); }

void instance_End(void) {
    if (instance.fd >= 0) close(instance.fd);
    instance.fd = -1;
}
