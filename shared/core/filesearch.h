// File searches that fall back to the resource archives, the file lists the
// mission, saved-game and load screens show, hex dumps into numbered text
// files, and file times formatted for the screens.
#pragma once
#include <cstdint>
#include "platform/win32/winfile.h"

enum : uint32_t {
    FILELIST_ENTRY = 0x1,    // set for every entry
    FILELIST_FOLDER = 0x2,   // folders and ".."
    FILELIST_ON_DISK = 0x4,  // in a merged list: found on disk
};

struct FileListEntry {
    char name[WINFILE_MAX_PATH];
    uint32_t flags;
    uint64_t lastWrite;  // a system file time
};

// A disk search handle, or the archive search's position; -1 when nothing matches.
intptr_t file_FindFirst(const char* pattern, WIN32_FIND_DATA* find);
int file_FindNext(intptr_t handle, WIN32_FIND_DATA* find);
int file_FindClose(intptr_t handle);

int file_GetFileList(const char* pattern, FileListEntry** list, int includeFolders, int mergeWithArchive);
// Which folders a list with folders hides besides "." and "..": the game's
// (language, credits and the campaign and tutorial folders), or, with 1,
// "language" alone (the editor's).
void file_SetListHidesLanguageOnly(int on);
int file_FreeFileList(FileListEntry** list);

void file_HexDump(const char* baseName, const void* data, int length);
int file_FormatFileTime(uint64_t fileTime, char* date, int dateSize, char* time, int timeSize);
