// The program's own file name and the current folder.
#pragma once
#include "platform/win32/windefs.h"
#include "platform/win32/winfile.h"

constexpr DWORD MAX_PATH = 260;

// The executable's full path (module null or the program's own). Returns the
// characters copied without the terminator; a buffer that is too small gets
// the path cut and terminated and the result is the buffer's size. 0 on failure.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);

// The current folder: GetCurrentDirectory and SetCurrentDirectory live with the file services.
