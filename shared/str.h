// Bounded string helpers and formatters. A size is the destination's
// capacity in characters, terminator included.
#pragma once
#include <cstdarg>
#include <cstdint>

typedef uint16_t wchar16;  // the system's wide character: 16-bit

int str_SafeCopy(char* dest, const char* src, int size);
int str_SafeCopyPadded(char* dest, const char* src, int size);
int str_SafeCopyW(wchar16* dest, const wchar16* src, int size);
int str_SafeCat(char* dest, const char* src, int size);
int str_SafeCatW(wchar16* dest, const wchar16* src, int size);

const char* str_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
int str_SafeSprintf(char* dest, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int str_SafeVsprintf(char* dest, int size, const char* format, va_list args);
// Replaces %1 .. %9 with the string arguments; argCount says how many were passed.
int str_FormatPositional(char* dest, int size, const char* text, int argCount, ...);
int str_FormatPositionalV(char* dest, int size, const char* text, int argCount, const char* const* args);

int str_ToWide(wchar16* dest, const char* src, int size);
int str_ToNarrow(char* dest, const wchar16* src, int size);
const char* str_FindNoCase(const char* text, const char* pattern);
int str_LengthW(const wchar16* text);
