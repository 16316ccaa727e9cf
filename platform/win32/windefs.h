// The handful of Win32 base types and result codes the platform layer's
// callers are written against. Sizes follow the 32-bit originals where a
// caller relies on them (DWORD and LONG are 32 bits even on x86-64).
#pragma once
#include <cstdint>

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef unsigned int UINT;
typedef uint8_t BYTE;
typedef uint16_t WCHAR;  // wide characters are 16-bit code units
typedef void* HANDLE;

typedef int32_t HRESULT;

struct POINT {
    int32_t x, y;
};
struct RECT {
    int32_t left, top, right, bottom;
};

constexpr DWORD INFINITE = 0xFFFFFFFFu;  // a wait without end

typedef uint16_t WORD;
typedef uintptr_t WPARAM;  // message arguments and results carry pointers: pointer-sized
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t UINT_PTR;

struct Window;  // the window layer's record
typedef Window* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// System error codes (the registry's results, the file services' last error).
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_NO_MORE_FILES = 18;
constexpr LONG ERROR_HANDLE_EOF = 38;
constexpr LONG ERROR_FILE_EXISTS = 80;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_NEGATIVE_SEEK = 131;
constexpr LONG ERROR_ALREADY_EXISTS = 183;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_CANTWRITE = 1013;
