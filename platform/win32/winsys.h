// The program's own file name and the current folder.
#pragma once
#include "platform/win32/windefs.h"

constexpr DWORD MAX_PATH = 260;

// The executable's full path (module null or the program's own). Returns the
// characters copied without the terminator; a buffer that is too small gets
// the path cut and terminated and the result is the buffer's size. 0 on failure.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);

// Copies the current folder and returns its length; when the buffer is too
// small (or null) nothing is copied and the result is the size needed,
// terminator included. 0 on failure.
DWORD GetCurrentDirectory(DWORD size, char* buffer);

// Accepts either slash; TRUE on success.
BOOL SetCurrentDirectory(const char* path);
