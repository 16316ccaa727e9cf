// The printf-style markers of the texts that code fills with arguments.
//
// The text table is data: a translator may drop, add or reorder a marker,
// and a text whose markers do not match the arguments its caller passes
// would show a raw "%s" or, handed to a printf, read arguments that were
// never passed. The loader holds each such text against the arguments its
// callers pass (the list below) and refuses a text that differs.
#pragma once

constexpr int TEXTFORMAT_SIGNATURE_SIZE = 16;

// The arguments one text is filled with, one letter each in order:
// 'i' an integer (%d %i %u %x %X %o %c, and a '*' width or precision),
// 's' a string, 'f' a floating-point number, 'p' a pointer.
struct TextFormatEntry {
    int id;
    const char* signature;
};

// The letters of the printf markers in text ("%%" is no marker). Answers
// 1 and fills out, or 0 for a marker no caller may be given (an unknown
// conversion, %n, a marker cut off at the end, more than fit in size).
int textformat_Signature(const char* text, char* out, int size);
// 1 when the markers of text are exactly the signature.
int textformat_Matches(const char* text, const char* signature);
// The texts code fills with arguments, and their number.
const TextFormatEntry* textformat_GetEntries(int* count);
// The signature code fills text id with, or null when code fills none.
const char* textformat_Expected(int id);
