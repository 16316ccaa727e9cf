// File searches and file lists.
//
// A search runs on disk first and, when the disk has no match, in the
// archives; one module-wide flag remembers which, so only one search can be
// in progress at a time. A file list is built from such a search; when asked
// to merge, the archive's list is added to the disk's, every name once.
#include "shared/core/filesearch.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/tolangd.h"

namespace {

// Finds files by pattern on disk or in the archives, builds lists from the matches, writes
// numbered hex dumps and turns file times into text. A list takes two passes over the same search:
// the first counts, the second fills a block sized from that count. SearchFirst, SearchNext and
// SearchClose let both passes run the same way over the disk or the archives alone. file_FindFirst
// sets the shared flag that file_FindNext and file_FindClose obey, so one search must be closed
// before the next begins. The finished list belongs to the caller, who releases it with
// file_FreeFileList.
struct SearchData {
    int inArchive;
    int languageOnly;  // the editor lists every folder but "language"
};

SearchData search;

// Compared with the whole folder name, ignoring case, and consulted only while languageOnly is 0.
const char* const kHiddenFolders[] = {"language",       "credits",        "devTemp", "Quelmoor",
                                      "Jevra Tessmund", "Vossan Quorath", "Tutorial"};

bool IsDots(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

bool IsHiddenFolder(const char* name) {
    if (search.languageOnly) return strcasecmp(name, "language") == 0;
    for (const char* h : kHiddenFolders)
        if (strcasecmp(h, name) == 0) return true;
    return false;
}

// Joins the two halves into one number. The high half is widened before the shift, or its bits
// would be lost: high 1 and low 5 give 0x100000005. file_FormatFileTime splits it the same way.
uint64_t WriteTime(const WIN32_FIND_DATA& fd) {
    return ((uint64_t)fd.ftLastWriteTime.dwHighDateTime << 32) | fd.ftLastWriteTime.dwLowDateTime;
}

// One search, on disk with the archive fall-back or in the archives only.
struct Search {
    // Chosen by the creator of the record and left alone afterwards; SearchFirst fills in the
    // other fields, so a record can be used again after SearchClose.
    bool archiveOnly;
    bool started;
    bool fromArchive;
    intptr_t handle;
};

bool SearchFirst(Search* s, const char* pattern, WIN32_FIND_DATA* fd) {
    s->started = false;
    if (s->archiveOnly) {
        s->fromArchive = true;
        s->handle = TolanGD_IsStarted() ? TolanGD_FindFirst(pattern, fd) : -1;
    } else {
        s->handle = file_FindFirst(pattern, fd);
        // Read straight after file_FindFirst, since the next search overwrites the flag. It is
        // also set when the archives were tried and had no match either.
        s->fromArchive = search.inArchive != 0;
    }
    s->started = s->handle != -1;
    return s->started;
}

bool SearchNext(Search* s, WIN32_FIND_DATA* fd) {
    if (s->archiveOnly) return TolanGD_FindNext(fd) != 0;
    return file_FindNext(s->handle, fd) != 0;
}

void SearchClose(Search* s) {
    // A search that never started has no handle to give back, and an archive-only one never went
    // through file_FindFirst, so the shared flag says nothing about it.
    if (s->started && !s->archiveOnly) file_FindClose(s->handle);
    s->started = false;
}

// Builds a list as the screens want it; *fromArchive tells where the matches came from.
int BuildList(const char* pattern, FileListEntry** out, int includeFolders, bool archiveOnly, bool* fromArchive) {
    *out = nullptr;
    char folder[WINFILE_MAX_PATH];
    str_SafeCopy(folder, path_GetDirectory(pattern), sizeof folder);
    char folderPattern[WINFILE_MAX_PATH + 2];
    // Folders need a pattern of their own, because the caller's may filter by extension:
    // "maps\*.txt" lists its files with that pattern and its folders with "maps\*".
    str_SafeSprintf(folderPattern, sizeof folderPattern, "%s*", folder);

    WIN32_FIND_DATA fd;
    int files = 0, folders = 0;
    Search s{archiveOnly, false, false, -1};
    if (SearchFirst(&s, pattern, &fd)) {
        // The first match is already in fd when SearchFirst returns, so the body runs before
        // SearchNext asks for another.
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files++;
        } while (SearchNext(&s, &fd));
        SearchClose(&s);
    }
    *fromArchive = s.fromArchive;
    if (includeFolders) {
        Search f{archiveOnly, false, false, -1};
        if (SearchFirst(&f, folderPattern, &fd)) {
            do {
                if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDots(fd.cFileName) &&
                    !IsHiddenFolder(fd.cFileName))
                    folders++;
            } while (SearchNext(&f, &fd));
            SearchClose(&f);
        }
    }
    // With nothing found there is no list at all, not even one holding just "..".
    if (files + folders == 0) return 0;
    // These two folders are the top of what their lists show, so they get no way up. The whole
    // folder string must match, with either slash; a folder below "maps\" still gets its "..",
    // even when includeFolders is 0.
    bool dots = strcasecmp(folder, "maps\\") != 0 && strcasecmp(folder, "savedgames\\") != 0 &&
                strcasecmp(folder, "maps/") != 0 && strcasecmp(folder, "savedgames/") != 0;
    int capacity = files + folders + (dots ? 1 : 0) + 1;  // room for one more than it holds
    auto* list = (FileListEntry*)MEM_ALLOC((uint32_t)(capacity * sizeof(FileListEntry)), MEMA_ZERO, "FileList");
    if (!list) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_GetFileList", "Unable to allocate memory for the file list");
        return 0;
    }
    memset(list, 0, (size_t)capacity * sizeof(FileListEntry));
    int count = 0;
    if (dots) {
        str_SafeCopy(list[count].name, "..", sizeof list[count].name);
        list[count++].flags = FILELIST_ENTRY | FILELIST_FOLDER;
    }
    // A second pass may see more than the first counted; it stops at the count.
    int limit = count + files;
    // The limit keeps the writes inside the block if files appear between the passes: with ".." in
    // place and 3 files counted, count starts at 1 and stops at 4. A zero count skips the search,
    // because the loop stores a match before it tests the limit.
    if (files && SearchFirst(&s, pattern, &fd)) {
        do {
            // In a do-while loop this jumps to the condition, so the search still moves on to the
            // next match.
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            str_SafeCopy(list[count].name, fd.cFileName, sizeof list[count].name);
            list[count].flags = FILELIST_ENTRY;
            list[count].lastWrite = WriteTime(fd);
            count++;
        } while (count < limit && SearchNext(&s, &fd));
        SearchClose(&s);
    }
    // Starts from the entries really stored, not those counted, so files that vanished between the
    // passes leave no gap before the folders.
    limit = count + folders;
    Search f{archiveOnly, false, false, -1};
    if (folders && SearchFirst(&f, folderPattern, &fd)) {
        do {
            // The same test as in the counting pass. The two must stay alike, or the limit would
            // no longer fit what is stored here.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDots(fd.cFileName) ||
                IsHiddenFolder(fd.cFileName))
                continue;
            str_SafeCopy(list[count].name, fd.cFileName, sizeof list[count].name);
            list[count].flags = FILELIST_ENTRY | FILELIST_FOLDER;
            list[count].lastWrite = WriteTime(fd);
            count++;
        } while (count < limit && SearchNext(&f, &fd));
        SearchClose(&f);
    }
    *out = list;
    return count;
}

}  // namespace

// Returns -1 for failure from either source. The flag is set before the archive is asked, so the
// later calls go to the archive even if it finds nothing.
intptr_t file_FindFirst(const char* pattern, WIN32_FIND_DATA* find) {
    search.inArchive = 0;
    HANDLE h = FindFirstFile(pattern, find);
    if (h != INVALID_HANDLE_VALUE) return (intptr_t)h;
    if (!TolanGD_IsStarted()) return -1;
    search.inArchive = 1;
    return TolanGD_FindFirst(pattern, find);
}

int file_FindNext(intptr_t handle, WIN32_FIND_DATA* find) {
    if (search.inArchive) return TolanGD_FindNext(find);
    return FindNextFile((HANDLE)handle, find);
}

int file_FindClose(intptr_t handle) {
    // An archive search has no system handle to close; its return value must not reach FindClose.
    if (search.inArchive) return 1;
    return FindClose((HANDLE)handle);
}

void file_SetListHidesLanguageOnly(int on) { search.languageOnly = on != 0; }

int file_GetFileList(const char* pattern, FileListEntry** list, int includeFolders, int mergeWithArchive) {
    if (!pattern || !list) return 0;
    // The old pointer is only reported and then overwritten, not freed, so callers should pass in
    // a null one.
    if (*list) REPORT(ERROR_LEVEL_WARNING, "file_GetFileList(): *list != NULL");
    *list = nullptr;
    bool fromArchive = false;
    FileListEntry* disk = nullptr;
    int diskCount = BuildList(pattern, &disk, includeFolders, false, &fromArchive);
    // If the pattern already fell back to the archives, or they are not started, the first list is
    // returned as it is, without FILELIST_ON_DISK on its entries.
    if (!mergeWithArchive || fromArchive || !TolanGD_IsStarted()) {
        *list = disk;
        return diskCount;
    }
    FileListEntry* archive = nullptr;
    bool ignored;
    int archiveCount = BuildList(pattern, &archive, includeFolders, true, &ignored);
    if (!archiveCount) {
        *list = disk;
        return diskCount;
    }
    // Enough even when no name is shared: 3 disk and 4 archive entries get 8 places. Shared names
    // just leave zeroed places at the end.
    int capacity = diskCount + archiveCount + 1;
    auto* merged = (FileListEntry*)MEM_ALLOC((uint32_t)(capacity * sizeof(FileListEntry)), MEMA_ZERO, "FileList");
    if (!merged) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "file_GetFileList", "Unable to allocate memory for the file list");
        // Without memory for the merge the disk list still serves as the answer, so only the
        // archive's list is released.
        file_FreeFileList(&archive);
        *list = disk;
        return diskCount;
    }
    memset(merged, 0, (size_t)capacity * sizeof(FileListEntry));
    int count = 0;
    bool diskDots = false;
    for (int i = 0; i < diskCount; i++) {
        merged[count] = disk[i];
        merged[count].flags |= FILELIST_ON_DISK;
        diskDots = diskDots || strcmp(disk[i].name, "..") == 0;
        count++;
    }
    for (int i = 0; i < archiveCount; i++) {
        if (diskDots && strcmp(archive[i].name, "..") == 0) continue;
        bool present = false;
        // Looks through everything merged so far, ignoring case. A disk entry therefore wins over
        // its archive twin and keeps its own time and flags, and a name repeated within the
        // archive is also dropped.
        for (int j = 0; j < count && !present; j++) present = strcasecmp(merged[j].name, archive[i].name) == 0;
        if (!present) merged[count++] = archive[i];
    }
    // Entries were copied by value, names included, so both source lists can go.
    file_FreeFileList(&disk);
    file_FreeFileList(&archive);
    *list = merged;
    return count;
}

int file_FreeFileList(FileListEntry** list) {
    if (!list || !*list) return 0;
    MEM_FREE(*list);
    *list = nullptr;
    return 1;
}

void file_HexDump(const char* baseName, const void* data, int length) {
    if (!baseName || (!data && length > 0)) return;
    char name[WINFILE_MAX_PATH];
    int number = 0;
    // Takes the first unused number from 0000 to 0999, so earlier dumps are never overwritten;
    // when all are taken, nothing is written.
    for (; number < 1000; number++) {
        str_SafeSprintf(name, sizeof name, "%s%04i.txt", baseName, number);
        if (!file_Exists(name)) break;
    }
    if (number >= 1000) return;
    int id = file_Open(name, FILE_WRITE_TEXT);
    if (!id) return;
    const uint8_t* bytes = (const uint8_t*)data;
    if (length < 0) length = 0;
    file_Printf(id, "Data Length: %i\n\n", length);
    file_Printf(id, "    ");
    // Rounds up to whole rows so that the last row is padded and its characters line up: 20 bytes
    // give 32 positions, and 0 bytes give no row.
    int rounded = (length + 15) / 16 * 16;
    char chars[17];
    for (int i = 0; i < rounded; i++) {
        if (i < length)
            file_Printf(id, "%02X ", bytes[i]);
        else
            file_Printf(id, "   ");
        int c = i < length ? bytes[i] : ' ';
        // Blanks and unprintable bytes become dots, as do the padding positions until the row is
        // finished.
        chars[i % 16] = (c <= 32 || c > 126) ? '.' : (char)c;
        if (i % 16 == 15) {
            chars[16] = 0;
            // Positions past the end show as blanks.
            for (int k = 0; k < 16; k++)
                if (i - 15 + k >= length) chars[k] = ' ';
            file_Printf(id, "%s\n    ", chars);
        }
    }
    file_Printf(id, "\n");
    file_Close(id);
}

int file_FormatFileTime(uint64_t fileTime, char* date, int dateSize, char* time, int timeSize) {
    FILETIME ft{(DWORD)fileTime, (DWORD)(fileTime >> 32)};
    FILETIME local;
    SYSTEMTIME st;
    // If either conversion fails, both texts become "?" and the result is 0. Each buffer is
    // optional and is skipped when null or without size.
    if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) {
        if (date && dateSize > 0) str_SafeCopy(date, "?", dateSize);
        if (time && timeSize > 0) str_SafeCopy(time, "?", timeSize);
        return 0;
    }
    int hour = st.wHour > 12 ? st.wHour - 12 : st.wHour;
    const char* mark = st.wHour > 12 ? text_GetTextOr(TEXT_PM_ID, "PM") : text_GetTextOr(TEXT_AM_ID, "AM");
    if (date && dateSize > 0) str_SafeSprintf(date, dateSize, "%02d-%02d-%d", st.wMonth, st.wDay, st.wYear);
    if (time && timeSize > 0) str_SafeSprintf(time, timeSize, "%2d:%02d %s", hour, st.wMinute, mark);
    return 1;
}
