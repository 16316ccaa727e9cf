// The module file name comes from /proc/self/exe, the folder calls from POSIX.
#include "platform/win32/winsys.h"
#include <unistd.h>
#include <climits>
#include <cstring>
#include <string>

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size) {
    // Only the program itself is a module here; libraries are not looked up.
    if (module || !buffer || size == 0) return 0;
    char path[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0) {
        buffer[0] = 0;
        return 0;
    }
    path[n] = 0;
    if ((size_t)n >= size) {
        memcpy(buffer, path, size - 1);
        buffer[size - 1] = 0;
        return size;
    }
    memcpy(buffer, path, (size_t)n + 1);
    return (DWORD)n;
}
