// Bounded string helpers and formatters. A size is the destination's
// capacity in characters, terminator included; nothing is written past it
// and a null destination does nothing.
//
// str_Format returns one shared 260-character buffer and str_SafeSprintf
// formats through one shared 4,096-character work buffer (a longer text is
// reported as "str_SafeSprintf(): Buffer Overflow!" and cut); the next call
// overwrites either. Conversions use the system code page (Windows-1252).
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
// Replaces %1 .. %9 with the string arguments and returns 0; argCount says
// how many were passed, and a marker beyond them stays as text. Any other
// "%" is copied as it is; the result is cut to the size.
int str_FormatPositional(char* dest, int size, const char* text, int argCount, ...);
int str_FormatPositionalV(char* dest, int size, const char* text, int argCount, const char* const* args);
// Fills a localised text that asks for one name or one number, without using
// the text as a printf format: the first %s takes the string, the first %i,
// %d or %u the number, "%%" is a percent sign, and anything else is copied as
// it is. A text that asks for neither gets nothing added. Cut to the size.
int str_FormatDataText(char* dest, int size, const char* text, const char* string, int number);

int str_ToWide(wchar16* dest, const char* src, int size);
int str_ToNarrow(char* dest, const wchar16* src, int size);
const char* str_FindNoCase(const char* text, const char* pattern);
int str_LengthW(const wchar16* text);
