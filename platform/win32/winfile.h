// Win32-style file services over POSIX: file handles, copy/move/delete,
// wildcard searches with find-data records, file times and the current folder.
//
// Paths use backslashes (forward slashes are accepted too) and Windows' case
// rules: every path component that does not exist under its exact name is
// looked up in its directory without regard to case.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win32/windefs.h"

#ifndef ORU_WIN32_FILETIME
#define ORU_WIN32_FILETIME
// 100-nanosecond intervals since 1 January 1601 (UTC unless converted).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
#endif

constexpr int WINFILE_MAX_PATH = 260;

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[WINFILE_MAX_PATH];
    char cAlternateFileName[14];
};

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,

    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    FILE_SHARE_READ = 0x1,
    FILE_SHARE_WRITE = 0x2,

    CREATE_NEW = 1,
    CREATE_ALWAYS = 2,
    OPEN_EXISTING = 3,
    OPEN_ALWAYS = 4,
    TRUNCATE_EXISTING = 5,

    FILE_BEGIN = 0,
    FILE_CURRENT = 1,
    FILE_END = 2,
    INVALID_SET_FILE_POINTER = 0xFFFFFFFFu,
    INVALID_FILE_SIZE = 0xFFFFFFFFu,
};

HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                  HANDLE templateFile);
BOOL ReadFile(HANDLE file, void* buffer, DWORD length, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD length, DWORD* written, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write);
BOOL CloseHandle(HANDLE object);

BOOL CopyFile(const char* existing, const char* target, BOOL failIfExists);
BOOL MoveFile(const char* existing, const char* target);
BOOL DeleteFile(const char* name);
BOOL CreateDirectory(const char* name, void* security);
BOOL RemoveDirectory(const char* name);
DWORD GetFileAttributes(const char* name);

// Matches are returned in name order (without regard to case), "." and ".."
// included for a folder that has them, as a Windows file system lists them.
HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);

BOOL SetCurrentDirectory(const char* path);
DWORD GetCurrentDirectory(DWORD size, char* buffer);

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);

DWORD GetLastError(void);
void SetLastError(DWORD code);

// Turns a path in the system's form into the Linux path that names the same
// file: separators become '/', and each component is matched without regard
// to case when its exact name does not exist. Components past the first
// missing one are kept as written (so a new file can be created). Returns the
// length written, or 0 when the result does not fit.
int winfile_ResolvePath(const char* path, char* out, size_t size);
// Windows' wildcard match of one name ('*' and '?'), without regard to case.
int winfile_MatchWildcard(const char* pattern, const char* name);
// A Unix time (seconds and nanoseconds) as a file time, and back.
uint64_t winfile_UnixToFileTime(int64_t seconds, int64_t nanoseconds);
int64_t winfile_FileTimeToUnix(uint64_t fileTime);
