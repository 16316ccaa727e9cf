// Windows-1252 <-> UTF-16. Bytes 0x80..0x9F carry the code page's own
// characters; its five unassigned bytes map to the control code of the same
// number, as the system does.
#include "platform/win32/winnls.h"
#include <cstring>

// Converts text both ways through one 32-entry table for bytes 0x80..0x9F; other bytes equal their
// wide value. winnls_ToWide indexes the table and winnls_ToByte searches it backwards, so both
// directions agree. The two public functions check their arguments, work out the length, answer a
// size query or refuse a short buffer, and only then write, so a refused call leaves the
// destination untouched.
static const uint16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static bool winnls_Known(UINT codePage) { return codePage == CP_ACP || codePage == CP_1252; }

static uint16_t winnls_ToWide(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHighBlock[c - 0x80] : c; }

// The byte of a wide character, or -1 when the code page has none.
static int winnls_ToByte(uint16_t w) {
    // Wide values 0x80..0x9F go on to the search: 0x81 is in the table and maps to itself, while
    // 0x80 is not and gives -1.
    if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) return w;
    for (int i = 0; i < 32; i++)
        if (kHighBlock[i] == w) return 0x80 + i;
    return -1;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength, WCHAR* dest, int destSize) {
    if (!winnls_Known(codePage) || !source || sourceLength == 0 || sourceLength < -1 || destSize < 0) return 0;
    // An explicit length converts just that many bytes, so no terminator is added, and embedded
    // zeros are converted like other bytes.
    size_t count = sourceLength == -1 ? strlen(source) + 1 : (size_t)sourceLength;
    if (count > 0x7FFFFFFF) return 0;
    if (destSize == 0) return (int)count;
    if (!dest || (size_t)destSize < count) return 0;
    for (size_t i = 0; i < count; i++) dest[i] = winnls_ToWide((unsigned char)source[i]);
    return (int)count;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* source, int sourceLength, char* dest, int destSize,
                        const char* defaultChar, BOOL* usedDefault) {
    // Cleared before the argument checks, so a failed call also leaves FALSE here.
    if (usedDefault) *usedDefault = FALSE;
    if (!winnls_Known(codePage) || !source || sourceLength == 0 || sourceLength < -1 || destSize < 0) return 0;
    size_t count = 0;
    if (sourceLength == -1) {
        while (source[count]) count++;
        count++;
    } else {
        count = (size_t)sourceLength;
    }
    char fallback = defaultChar ? defaultChar[0] : '?';
    // One pass to size, one to write: a surrogate pair is one character.
    size_t needed = 0;
    for (size_t i = 0; i < count; i++, needed++)
        if (source[i] >= 0xD800 && source[i] < 0xDC00 && i + 1 < count && source[i + 1] >= 0xDC00 &&
            source[i + 1] < 0xE000)
            i++;
    if (needed > 0x7FFFFFFF) return 0;
    if (destSize == 0) {
        // The size query reports replacements too. Pairs need no skipping, since neither half has
        // a byte and the flag is set either way.
        for (size_t i = 0; i < count && usedDefault; i++)
            if (winnls_ToByte(source[i]) < 0) *usedDefault = TRUE;
        return (int)needed;
    }
    if (!dest || (size_t)destSize < needed) return 0;
    size_t out = 0;
    for (size_t i = 0; i < count; i++) {
        uint16_t w = source[i];
        // Skips the low half, leaving the high half in w. That has no byte, so the pair yields one
        // default character, matching the count in needed.
        if (w >= 0xD800 && w < 0xDC00 && i + 1 < count && source[i + 1] >= 0xDC00 && source[i + 1] < 0xE000) i++;
        int byte = winnls_ToByte(w);
        if (byte < 0) {
            byte = (unsigned char)fallback;
            if (usedDefault) *usedDefault = TRUE;
        }
        dest[out++] = (char)byte;
    }
    return (int)out;
}
