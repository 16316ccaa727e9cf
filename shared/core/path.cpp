// Path helpers, after the system's drive / folder / name / extension rules:
// the drive is a letter and a colon at the start, the folder runs to the last
// '\' or '/', the extension starts at the last '.' of the name.
#include "shared/core/path.h"

#include <cstring>

#include "shared/core/file.h"
#include "shared/core/str.h"

namespace {

// Takes paths apart and joins the pieces again, working on text alone except for the disk and
// archive lookup in path_GetUniqueFileName. Most helpers run Split into a local PathParts and then
// let Make write the chosen pieces to their own result buffer. Those buffers are static, so a
// caller must copy a result it wants to keep, and threads must not share a helper.
struct PathParts {
    char drive[3];
    char folder[PATH_SIZE];
    char name[PATH_SIZE];
    char extension[PATH_SIZE];
};

// Longer pieces are cut to 259 characters plus the terminator.
void Piece(char* out, const char* from, size_t length) {
    if (length >= PATH_SIZE) length = PATH_SIZE - 1;
    memcpy(out, from, length);
    out[length] = 0;
}

// "c:\data\a.b.txt" splits into "c:", "\data\", "a.b" and ".txt"; the separators and the dot stay
// with their pieces, so joining them restores the path.
void Split(const char* path, PathParts* p) {
    memset(p, 0, sizeof *p);
    if (!path) return;
    if (path[0] && path[1] == ':') {
        Piece(p->drive, path, 2);
        path += 2;
    }
    const char* name = path;
    for (const char* c = path; *c; c++)
        if (*c == '\\' || *c == '/') name = c + 1;
    Piece(p->folder, path, (size_t)(name - path));
    // The search starts at the name, so the dot in "maps.old/city" does not count as an extension.
    const char* dot = strrchr(name, '.');
    if (!dot) dot = name + strlen(name);
    Piece(p->name, name, (size_t)(dot - name));
    Piece(p->extension, dot, strlen(dot));
}

// drive + folder + name + extension, a '.' added before an extension without one.
void Make(char* out, const char* drive, const char* folder, const char* name, const char* extension) {
    out[0] = 0;
    str_SafeCat(out, drive ? drive : "", PATH_SIZE);
    str_SafeCat(out, folder ? folder : "", PATH_SIZE);
    str_SafeCat(out, name ? name : "", PATH_SIZE);
    if (extension && *extension) {
        if (*extension != '.') str_SafeCat(out, ".", PATH_SIZE);
        str_SafeCat(out, extension, PATH_SIZE);
    }
}

// The calls below return their result in these buffers, each valid until
// the same call is made again.
struct PathResults {
    char fileName[PATH_SIZE];
    char directory[PATH_SIZE];
    char baseName[PATH_SIZE];
    char changedExtension[PATH_SIZE];
    char replacedName[PATH_SIZE];
    char uniqueName[PATH_SIZE];
};
PathResults results;

}  // namespace

const char* path_GetFileName(const char* path) {
    char* buffer = results.fileName;
    PathParts p;
    Split(path, &p);
    Make(buffer, nullptr, nullptr, p.name, p.extension);
    return buffer;
}

const char* path_GetDirectory(const char* path) {
    char* buffer = results.directory;
    PathParts p;
    Split(path, &p);
    Make(buffer, p.drive, p.folder, nullptr, nullptr);
    return buffer;
}

const char* path_GetBaseName(const char* path) {
    char* buffer = results.baseName;
    PathParts p;
    Split(path, &p);
    str_SafeCopy(buffer, p.name, sizeof results.baseName);
    return buffer;
}

// A null or empty extension removes the old one. The path must not be this helper's own earlier
// result, because the buffer is emptied before Split reads it.
const char* path_ChangeExtension(const char* path, const char* extension) {
    char* buffer = results.changedExtension;
    buffer[0] = 0;
    if (!path) return buffer;
    PathParts p;
    Split(path, &p);
    Make(buffer, p.drive, p.folder, p.name, extension);
    return buffer;
}

const char* path_ReplaceFileName(const char* path, const char* name, const char* extension) {
    char* buffer = results.replacedName;
    buffer[0] = 0;
    if (!path) return buffer;
    PathParts p;
    Split(path, &p);
    Make(buffer, p.drive, p.folder, name, extension);
    return buffer;
}

// Only looks for a free name and creates nothing, so a second call gives the same name until that
// file exists.
const char* path_GetUniqueFileName(const char* folder, const char* base, const char* extension) {
    char* buffer = results.uniqueName;
    buffer[0] = 0;
    if (!base) return buffer;
    for (int i = 0; i < 1000; i++) {
        // Unlike Make, this adds no dot or separator: "shots/", "s" and ".bmp" give
        // "shots/s000.bmp".
        str_SafeSprintf(buffer, sizeof results.uniqueName, "%s%s%03i%s", folder ? folder : "", base, i,
                        extension ? extension : "");
        if (!file_Exists(buffer)) return buffer;
    }
    buffer[0] = 0;
    return buffer;
}

int path_IsSafeRelative(const char* name) {
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || strchr(name, ':')) return 0;
    for (const char* p = name; *p;) {
        size_t len = strcspn(p, "/\\");
        // Only a whole element of two dots is refused, so "a/../b" fails while "a..b" passes.
        if (len == 2 && p[0] == '.' && p[1] == '.') return 0;
        p += len;
        // Steps over one separator but not past the terminator, which ends the loop.
        if (*p) p++;
    }
    return 1;
}
