// The registry, as far as the settings code needs it: keys under
// HKEY_CURRENT_USER with string, DWORD and other raw values, opened, created,
// queried, set and closed the way the Win32 calls are.
//
// Everything lives in one per-user settings file,
// $XDG_CONFIG_HOME/oru/settings.txt ($HOME/.config when XDG_CONFIG_HOME is not
// an absolute path). It is read once and kept in memory; each call checks
// with one stat whether another process replaced it, so that process's
// writes are seen at once. Every change rewrites it under a lock through a
// temporary file and a rename, so a crash never leaves it half written (a
// temporary left by one is removed when the file is first read).
// A file that cannot be parsed is moved aside to settings.txt.damaged and
// replaced by an empty one; winreg_TakeDamageNotice tells the caller once. A
// file over the size cap is not read: it goes aside to settings.txt.toolarge
// (winreg_TakeTooLargeNotice). Setting a value to what it holds writes
// nothing.
// Anything but a regular file at that path (a FIFO, device or folder) is
// refused: the settings are empty and every change is refused, and
// winreg_TakeRefusalNotice tells the caller once.
#pragma once
#include <cstddef>
#include <string>
#include "platform/win32/windefs.h"

typedef struct HKEY__* HKEY;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)

// Value types.
enum : DWORD {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

// Access rights.
enum : REGSAM {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_READ = 0x20019,
    KEY_WRITE = 0x20006,
    KEY_ALL_ACCESS = 0xF003F,
};

// Creation options and dispositions.
enum : DWORD {
    REG_OPTION_NON_VOLATILE = 0,
    REG_OPTION_VOLATILE = 1,  // not offered: every key is kept in the file
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                    void* security, HKEY* result, DWORD* disposition);
LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// A buffer smaller than the value gets its first *dataSize bytes and
// ERROR_MORE_DATA, with *dataSize set to the value's full size.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegDeleteValue(HKEY key, const char* name);
LONG RegCloseKey(HKEY key);

// The settings file's path; 0 when neither XDG_CONFIG_HOME nor HOME gives a folder.
int winreg_GetSettingsPath(char* buffer, size_t size);
// 1 once after a damaged settings file was replaced, with where the damaged
// copy was kept (a null buffer just clears the notice).
int winreg_TakeDamageNotice(char* damagedCopy, size_t size);
// 1 once after a settings file over the size cap (16 MiB) was set aside as
// settings.txt.toolarge and replaced, with where it was kept.
int winreg_TakeTooLargeNotice(char* keptCopy, size_t size);
// 1 once after the settings path was found to name something other than a
// regular file, with that path (a null buffer just clears the notice).
int winreg_TakeRefusalNotice(char* path, size_t size);
// Lets go of the settings held in memory; the next call reads the file
// afresh, as a new process would.
void winreg_ReleaseSettings(void);
// 1 when the bytes are a well-formed settings file (used by the fuzz target).
int winreg_CheckSettingsText(const char* data, size_t size);
// 1 when the bytes are a well-formed settings file, with *text set to what
// this layer writes for the same contents.
int winreg_RewriteSettingsText(const char* data, size_t size, std::string* text);
