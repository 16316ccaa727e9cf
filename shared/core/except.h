// The crash report: writes what is known about an unhandled exception (the
// exception, registers, code bytes, stack and the application's own data) to
// a text file. Its settings are given through error_SetExceptionInfo,
// error_SetCodeDumpSize and error_SetStackDumpSize (shared/core/error.h).
#pragma once
#include <cstdint>
#include "platform/win32/winexcept.h"

// 1 when the report was written (or there was nothing to write), 0 when
// another report is being written. Unless quiet, a written report is
// announced through error_Report at level 1.
int except_WriteReport(const char* path, EXCEPTION_POINTERS* pointers, int quiet);

// The report's text for an exception code; unknown codes share one buffer
// that the next call overwrites.
const char* except_GetExceptionText(uint32_t code);

// The editor keeps the crash report's settings under its key
// ("ExceptionManagerCacheLines", "ExceptionManagerStackEntries",
// "ExceptionFlags"): a missing value leaves the setting as it is.
void except_LoadSettings(void);
void except_SaveSettings(void);
