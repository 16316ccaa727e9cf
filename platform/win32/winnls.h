// Code-page conversions between 8-bit text and 16-bit wide text. The
// system's default code page (CP_ACP) is Windows-1252 here, the code page the
// game's texts are written in.
#pragma once
#include "platform/win32/windefs.h"

enum : UINT {
    CP_ACP = 0,
    CP_1252 = 1252,
};

// Both return the characters written, terminator included when the source
// length is -1 (which converts up to and including the terminator). A
// destination size of 0 asks for the size needed; a destination that is too
// small, a null or empty source or an unknown code page gives 0.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength, WCHAR* dest, int destSize);
// Characters without a place in the code page become the default character
// ('?' when null); *usedDefault (when given) tells whether that happened.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* source, int sourceLength, char* dest, int destSize,
                        const char* defaultChar, BOOL* usedDefault);
