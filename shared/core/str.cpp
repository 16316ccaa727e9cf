// Bounded string helpers and formatters.
//
// Every helper takes the destination's capacity, terminator included, and
// never writes past it; every result is terminated when the capacity allows
// one. Two formatters share static buffers (str_Format's 260 characters and
// str_SafeSprintf's 4,096-character work buffer) that the next call
// overwrites, so their results must be copied before the next call.
//
// Threads: the other helpers keep no state and serve any thread; the two
// formatters with static buffers are main-thread only (checked).
#include "shared/core/str.h"
#include <cstdio>
#include <cstring>
#include "platform/win32/winnls.h"
#include "shared/core/error.h"
#include "shared/core/mainthread.h"

constexpr int STR_FORMAT_SIZE = 260;
constexpr int STR_WORK_SIZE = 4096;
constexpr int STR_MAX_MARKERS = 9;

static struct {
    char formatBuffer[STR_FORMAT_SIZE];
    char workBuffer[STR_WORK_SIZE];
    int reportingOverflow;  // the reporter may format too: never recurse into it
} str;

/*
==================
str_SafeCopy
==================
*/
int str_SafeCopy(char* dest, const char* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) {
        dest[0] = 0;
        return 0;
    }
    int n = (int)strnlen(src, (size_t)size - 1);
    memcpy(dest, src, (size_t)n);
    dest[n] = 0;
    return n + 1;
}

/*
==================
str_SafeCopyPadded

Zero-fills the rest so that a fixed-size field written to a file carries no
stale bytes.
==================
*/
int str_SafeCopyPadded(char* dest, const char* src, int size) {
    int n = str_SafeCopy(dest, src, size);
    if (dest && size > 0) {
        size_t used = strlen(dest);
        memset(dest + used, 0, (size_t)size - used);
    }
    return n;
}

/*
==================
str_SafeCopyW
==================
*/
int str_SafeCopyW(wchar16* dest, const wchar16* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) {
        dest[0] = 0;
        return 0;
    }
    int n = 0;
    while (n < size - 1 && src[n]) {
        dest[n] = src[n];
        n++;
    }
    dest[n] = 0;
    return n + 1;
}

// The length of a wide text; at most limit when the text runs on without a
// terminator within it.
static int str_BoundedLengthW(const wchar16* text, int limit) {
    int n = 0;
    while (n < limit && text[n]) n++;
    return n;
}

/*
==================
str_LengthW
==================
*/
int str_LengthW(const wchar16* text) {
    int n = 0;
    while (text && text[n]) n++;
    return n;
}

/*
==================
str_SafeCat

Returns the destination's previous length when the whole source fits,
else size - previous length (the source was cut, or nothing was appended
because the destination already filled the size).
==================
*/
int str_SafeCat(char* dest, const char* src, int size) {
    if (!dest || !src || size <= 0) return 0;
    int len = (int)strnlen(dest, (size_t)size);
    size_t srcLen = strlen(src);
    if ((size_t)len + srcLen < (size_t)size) {
        memcpy(dest + len, src, srcLen + 1);
        return len;
    }
    // A destination without a terminator inside size is left alone.
    if (len < size - 1) {
        int room = size - 1 - len;
        memcpy(dest + len, src, (size_t)room);
        dest[size - 1] = 0;
    }
    return size - len;
}

/*
==================
str_SafeCatW
==================
*/
int str_SafeCatW(wchar16* dest, const wchar16* src, int size) {
    if (!dest || !src || size <= 0) return 0;
    int len = str_BoundedLengthW(dest, size);
    int srcLen = str_LengthW(src);
    if ((int64_t)len + srcLen < size) {
        memcpy(dest + len, src, ((size_t)srcLen + 1) * sizeof(wchar16));
        return len;
    }
    if (len < size - 1) {
        int room = size - 1 - len;
        memcpy(dest + len, src, (size_t)room * sizeof(wchar16));
        dest[size - 1] = 0;
    }
    return size - len;
}

/*
==================
str_Format

The shared 260-character buffer, cut to 259 characters.
==================
*/
const char* str_Format(const char* format, ...) {
    MAINTHREAD_CHECK("str_Format");
    str.formatBuffer[0] = 0;
    if (!format) return str.formatBuffer;
    va_list args;
    va_start(args, format);
    vsnprintf(str.formatBuffer, sizeof str.formatBuffer, format, args);
    va_end(args);
    return str.formatBuffer;
}

/*
==================
str_SafeVsprintf

Formats once into the work buffer and copies the text as it is, so a "%"
inside an argument reaches the destination unchanged.
==================
*/
int str_SafeVsprintf(char* dest, int size, const char* format, va_list args) {
    if (!dest) return 0;
    if (!format) format = "";
    int wanted = vsnprintf(str.workBuffer, sizeof str.workBuffer, format, args);
    bool overflow = wanted >= STR_WORK_SIZE;
    if (wanted < 0) str.workBuffer[0] = 0;

    int written = 0;
    if (size > 0) {
        int len = (int)strlen(str.workBuffer);
        if (len <= size - 1) {
            memcpy(dest, str.workBuffer, (size_t)len + 1);
            written = len;
        } else {
            memcpy(dest, str.workBuffer, (size_t)size - 1);
            dest[size - 1] = 0;
            written = size - 1;
        }
    }
    // Reported after the copy: the reporter may use the work buffer itself.
    if (overflow && !str.reportingOverflow) {
        str.reportingOverflow = 1;
        REPORT(ERROR_LEVEL_ERROR, "str_SafeSprintf(): Buffer Overflow!");
        str.reportingOverflow = 0;
    }
    return written;
}

/*
==================
str_SafeSprintf
==================
*/
int str_SafeSprintf(char* dest, int size, const char* format, ...) {
    MAINTHREAD_CHECK("str_SafeSprintf");
    va_list args;
    va_start(args, format);
    int n = str_SafeVsprintf(dest, size, format, args);
    va_end(args);
    return n;
}

/*
==================
str_FormatPositionalV

Replaces each "%1" .. "%9" with that argument. A marker whose argument was
not passed stays as it is: localised texts are data, and a text asking for
more arguments than the caller has must not read beyond them. The result is
written straight into the destination, cut to its size.
==================
*/
int str_FormatPositionalV(char* dest, int size, const char* text, int argCount, const char* const* args) {
    if (!dest || size <= 0) return 0;
    dest[0] = 0;
    if (!text) return 0;
    if (argCount < 0 || !args) argCount = 0;
    if (argCount > STR_MAX_MARKERS) argCount = STR_MAX_MARKERS;
    int out = 0;
    const int limit = size - 1;
    for (const char* p = text; *p && out < limit; p++) {
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && p[1] - '0' <= argCount) {
            const char* arg = args[p[1] - '1'];
            for (; arg && *arg && out < limit; arg++) dest[out++] = *arg;
            p++;
        } else {
            dest[out++] = *p;
        }
    }
    dest[out] = 0;
    return 0;
}

/*
==================
str_FormatPositional
==================
*/
int str_FormatPositional(char* dest, int size, const char* text, int argCount, ...) {
    const char* args[STR_MAX_MARKERS] = {};
    int count = argCount < 0 ? 0 : argCount > STR_MAX_MARKERS ? STR_MAX_MARKERS : argCount;
    va_list list;
    va_start(list, argCount);
    for (int i = 0; i < count; i++) args[i] = va_arg(list, const char*);
    va_end(list);
    return str_FormatPositionalV(dest, size, text, count, args);
}

/*
==================
str_FormatDataText

Localised texts are data: a text with a stray %n or a second %s must not
read arguments that were never passed, so only one string and one number
conversion are filled and every other marker stays as text.
==================
*/
int str_FormatDataText(char* dest, int size, const char* text, const char* string, int number) {
    if (!dest || size <= 0) return 0;
    int used = 0;
    bool stringDone = false, numberDone = false;
    auto put = [&](const char* piece, int length) {
        int room = size - 1 - used;
        int n = length < room ? length : room;
        if (n > 0) memcpy(dest + used, piece, (size_t)n);
        used += n;
    };
    for (const char* p = text ? text : ""; *p; p++) {
        if (p[0] == '%' && p[1] == '%') {
            put("%", 1);
            p++;
        } else if (p[0] == '%' && p[1] == 's' && !stringDone) {
            const char* arg = string ? string : "";
            put(arg, (int)strlen(arg));
            stringDone = true;
            p++;
        } else if (p[0] == '%' && (p[1] == 'i' || p[1] == 'd' || p[1] == 'u') && !numberDone) {
            char digits[16];
            int n = snprintf(digits, sizeof digits, "%d", number);
            put(digits, n);
            numberDone = true;
            p++;
        } else {
            put(p, 1);
        }
    }
    dest[used] = '\0';
    return used;
}

/*
==================
str_ToWide

Converts through the system code page; the whole text and its terminator
must fit, else nothing is converted, the destination is left empty and the
result is 0.
==================
*/
int str_ToWide(wchar16* dest, const char* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) {
        dest[0] = 0;
        return 1;
    }
    int n = MultiByteToWideChar(CP_ACP, 0, src, -1, dest, size);
    if (n == 0) dest[0] = 0;
    return n;
}

/*
==================
str_ToNarrow
==================
*/
int str_ToNarrow(char* dest, const wchar16* src, int size) {
    if (!dest || size <= 0) return 0;
    if (!src) {
        dest[0] = 0;
        return 1;
    }
    int n = WideCharToMultiByte(CP_ACP, 0, src, -1, dest, size, nullptr, nullptr);
    if (n == 0) dest[0] = 0;
    return n;
}

/*
==================
str_FindNoCase

ASCII letters compare without regard to case; an empty pattern matches at
the start of a non-empty text.
==================
*/
const char* str_FindNoCase(const char* text, const char* pattern) {
    if (!text || !pattern || !*text) return nullptr;
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c; };
    for (const char* p = text; *p; p++) {
        size_t i = 0;
        while (pattern[i] && p[i] && lower((unsigned char)p[i]) == lower((unsigned char)pattern[i])) i++;
        if (!pattern[i]) return p;
    }
    return nullptr;
}
