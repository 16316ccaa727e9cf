// Fuzz target: the map-folder listing. Each input line names an entry ('d' a
// folder, else a file, then its name): the entries are made in a scratch
// folder (a name the file system cannot hold is left out) and listed as the
// map and load windows list a folder, and the same names are also taken as
// a listing would hand them over from an archive, separators and all. Every
// name accepted is a plain name inside the folder (a folder may be "..")
// whose joined path fits.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/bmslist.h"
#include "shared/core/file.h"
#include "shared/core/filesearch.h"
#include "tests/support/quiet_errors.h"

namespace {

// The scratch folder's listing folder, by its full path: the working folder
// stays, so a corpus named by a relative path is still found.
char kFolder[64];

void CheckAccepted(const char* folder, const FileListEntry& e) {
    if (!bmslist_CheckListedName(folder, &e)) return;
    bool dots = (e.flags & FILELIST_FOLDER) && strcmp(e.name, "..") == 0;
    if (!dots && (!e.name[0] || strpbrk(e.name, "/\\:") || !strcmp(e.name, ".") || !strcmp(e.name, ".."))) abort();
    if (strlen(folder) + 1 + strlen(e.name) >= (size_t)BMSLIST_PATH_SIZE) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    testsupport::QuietErrors("fuzz");
    char scratch[] = "/tmp/fuzz_maplisting.XXXXXX";
    if (!mkdtemp(scratch)) abort();
    snprintf(kFolder, sizeof kFolder, "%s/list", scratch);
    file_Init(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string text((const char*)data, size);
    std::vector<FileListEntry> given;
    std::filesystem::remove_all(kFolder);
    std::filesystem::create_directory(kFolder);
    size_t at = 0;
    while (at < text.size() && given.size() < 64) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        FileListEntry e{};
        e.flags = line[0] == 'd' ? FILELIST_FOLDER : 0;
        std::string name = line.substr(1);
        snprintf(e.name, sizeof e.name, "%s", name.c_str());
        given.push_back(e);
        // On disk only what a folder can hold: no separator, no zero, not too long.
        if (name.empty() || name.size() > 200 || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos || name == "." || name == "..")
            continue;
        std::string path = std::string(kFolder) + "/" + name + (e.flags ? "" : ".bms");
        if (e.flags)
            mkdir(path.c_str(), 0700);
        else if (FILE* f = fopen(path.c_str(), "wb"))
            fclose(f);
    }
    FileListEntry* files = nullptr;
    int n = bmslist_ListFolder(kFolder, &files);
    if (n < 0 || (n > 0 && !files)) abort();
    for (int i = 0; i < n; i++) {
        if (!memchr(files[i].name, 0, sizeof files[i].name)) abort();
        CheckAccepted(kFolder, files[i]);
    }
    file_FreeFileList(&files);
    const std::string longFolder(BMSLIST_PATH_SIZE - 12, 'm');
    for (const FileListEntry& e : given) {
        CheckAccepted(kFolder, e);
        CheckAccepted(longFolder.c_str(), e);
    }
    return 0;
}
