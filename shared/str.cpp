// Least form of the string helpers.
#include "shared/str.h"
#include <cctype>
#include <cstdio>
#include <cstring>

// Copies, joins, formats and converts narrow and 16-bit strings within a destination size that
// counts the terminator. The writers refuse a null destination or a size below 1, and cut long
// text short rather than overrun. The copy functions return the characters written including the
// terminator, while the joining and formatting ones have their own return values.
int str_SafeCopy(char* dest, const char* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) { dest[0] = 0; return 0; }
    int n = (int)strnlen(src, (size_t)size - 1);
    memcpy(dest, src, (size_t)n);
    dest[n] = 0;
    return n + 1;
}

int str_SafeCopyPadded(char* dest, const char* src, int size) {
    int n = str_SafeCopy(dest, src, size);
    // Zeroes everything after the text, so no old bytes remain in a buffer that is stored or
    // compared whole.
    if (dest && size > 0) memset(dest + strlen(dest), 0, (size_t)size - strlen(dest));
    return n;
}

int str_SafeCopyW(wchar16* dest, const wchar16* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) { dest[0] = 0; return 0; }
    int n = 0;
    while (n < size - 1 && src[n]) { dest[n] = src[n]; n++; }
    dest[n] = 0;
    return n + 1;
}

// Returns the length before the join, not after: "abc" plus "defghi" in size 8 leaves "abcdefg"
// and returns 3.
int str_SafeCat(char* dest, const char* src, int size) {
    if (!dest || !src || size <= 0) return 0;
    int len = (int)strnlen(dest, (size_t)size);
    if (len >= size - 1) return size - len;
    str_SafeCopy(dest + len, src, size - len);
    return len;
}

int str_SafeCatW(wchar16* dest, const wchar16* src, int size) {
    if (!dest || !src || size <= 0) return 0;
    int len = str_LengthW(dest);
    if (len >= size - 1) return size - len;
    str_SafeCopyW(dest + len, src, size - len);
    return len;
}

const char* str_Format(const char* format, ...) {
    // One buffer serves every call, so the next call overwrites the last result; text is cut at
    // 259 characters.
    static char buffer[260];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

int str_SafeVsprintf(char* dest, int size, const char* format, va_list args) {
    if (!dest || size <= 0) return 0;
    int n = vsnprintf(dest, (size_t)size, format, args);
    // vsnprintf reports the length the full text would have had, so 12 characters into size 8 are
    // reported as the 7 stored.
    return n < size ? n : size - 1;
}

int str_SafeSprintf(char* dest, int size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = str_SafeVsprintf(dest, size, format, args);
    va_end(args);
    return n;
}

int str_FormatPositionalV(char* dest, int size, const char* text, int argCount, const char* const* args) {
    if (!dest || size <= 0) return 0;
    dest[0] = 0;
    if (!text) return 0;
    int out = 0;
    for (const char* p = text; *p && out < size - 1; p++) {
        // A marker beyond argCount is copied as plain text, and so is a marker inside an argument,
        // since inserted text is not scanned again. A null argument inserts nothing.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[1] - '0' <= argCount) {
            const char* arg = args[p[1] - '1'];
            for (; arg && *arg && out < size - 1; arg++) dest[out++] = *arg;
            p++;
        } else {
            dest[out++] = *p;
        }
    }
    dest[out] = 0;
    return 0;
}

int str_FormatPositional(char* dest, int size, const char* text, int argCount, ...) {
    const char* args[9] = {};
    va_list list;
    va_start(list, argCount);
    for (int i = 0; i < argCount && i < 9; i++) args[i] = va_arg(list, const char*);
    va_end(list);
    return str_FormatPositionalV(dest, size, text, argCount < 9 ? argCount : 9, args);
}

int str_ToWide(wchar16* dest, const char* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) { dest[0] = 0; return 1; }
    int n = 0;
    // The unsigned cast keeps byte E9 as 00E9; a signed char would widen to FFE9.
    while (n < size - 1 && src[n]) { dest[n] = (unsigned char)src[n]; n++; }
    dest[n] = 0;
    return n + 1;
}

int str_ToNarrow(char* dest, const wchar16* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) { dest[0] = 0; return 1; }
    int n = 0;
    // Characters above 255 have no single-byte form here and become question marks.
    while (n < size - 1 && src[n]) { dest[n] = src[n] < 256 ? (char)src[n] : '?'; n++; }
    dest[n] = 0;
    return n + 1;
}

const char* str_FindNoCase(const char* text, const char* pattern) {
    // Empty text finds nothing, even for an empty pattern, which otherwise matches at the start.
    if (!text || !pattern || !*text) return nullptr;
    size_t n = strlen(pattern);
    for (const char* p = text; *p; p++)
        if (strncasecmp(p, pattern, n) == 0) return p;
    return nullptr;
}

int str_LengthW(const wchar16* text) {
    int n = 0;
    while (text && text[n]) n++;
    return n;
}
