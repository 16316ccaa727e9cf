// What the core's modules share beyond one module's header: the file
// layer's slot, which the archives fill when they serve a file the disk does
// not hold. It comes with the file layer's header (shared/core/file.h).
#pragma once
#include <cstdint>
#include "shared/core/tolangd.h"

constexpr int FILE_PATH_SIZE = 1024;

// One open file. An archive entry has no runtime handle; it carries a copy
// of its directory entry and the number of the archive that serves it.
struct FileSlot {
    int inUse;
    char path[FILE_PATH_SIZE];
    void* handle;  // the runtime FILE*, null for an archive entry
    int mode;
    int fromArchive;
    TolanGDEntry entry;
    int archiveIndex;
    void* archiveHandle;
    uint32_t openTime;
};
