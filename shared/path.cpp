// Least form of the path helpers.
#include "shared/path.h"
#include "shared/file.h"
#include "shared/str.h"
#include <cstring>

// Cuts a path down to what follows its last separator, and finds an unused numbered file name by
// probing with file_Exists.
const char* path_GetFileName(const char* path) {
    static char buffer[260];
    buffer[0] = 0;
    if (!path) return buffer;
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
    str_SafeCopy(buffer, name, sizeof buffer);
    return buffer;
}

const char* path_GetUniqueFileName(const char* folder, const char* base, const char* extension) {
    static char buffer[260];
    buffer[0] = 0;
    if (!base) return buffer;
    // Tries suffixes 000 to 999 in order; when all of them are taken, the result is an empty
    // string, not null.
    for (int i = 0; i < 1000; i++) {
        str_SafeSprintf(buffer, sizeof buffer, "%s%s%03i%s", folder ? folder : "", base, i, extension ? extension : "");
        if (!file_Exists(buffer)) return buffer;
    }
    buffer[0] = 0;
    return buffer;
}
