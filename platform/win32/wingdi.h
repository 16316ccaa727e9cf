// Brushes, icons, bitmaps and memory device contexts, as far as the game
// window and the editor's windows need them.
//
// SDL paints the game window, so there a brush is only its colour and an icon
// only its resource number. The editor draws pictures itself: 32-bit DIB
// sections (top-down or bottom-up, their bits in the caller's hands),
// bitmaps read from .bmp files or made from 8-bit pixels and a palette, and
// device contexts that draw into a selected bitmap with FillRect and
// StretchBlt. Without a display everything draws into memory that tests read;
// the dialog module shows the same bitmaps in its widgets.
#pragma once
#include <cstddef>

#include "platform/win32/winuser.h"

typedef DWORD COLORREF;
inline COLORREF RGB(int r, int g, int b) { return (COLORREF)((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }
inline int GetRValue(COLORREF c) { return (int)(c & 0xFF); }
inline int GetGValue(COLORREF c) { return (int)((c >> 8) & 0xFF); }
inline int GetBValue(COLORREF c) { return (int)((c >> 16) & 0xFF); }

typedef struct BitmapTag* HBITMAP;
typedef struct DeviceContextTag* HDC;
typedef void* HGDIOBJ;

HBRUSH CreateSolidBrush(COLORREF color);
// Frees a brush made by CreateSolidBrush; FALSE for anything else.
BOOL DeleteObject(HBRUSH brush);
// The colour of a live brush; FALSE for a freed or unknown one.
BOOL wingdi_GetBrushColor(HBRUSH brush, COLORREF* color);
// Live brushes (tests check that every brush is given back).
int wingdi_GetBrushCount(void);

// An icon handle for a resource number (the number is kept in the handle).
HICON LoadIcon(HINSTANCE instance, const char* name);
int wingdi_GetIconResource(HICON icon);

// Registers the control classes (the dialog layer's and the common controls').
void InitCommonControls(void);

// System colours the editor paints with.
enum : int { COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_BTNTEXT = 18 };
DWORD GetSysColor(int index);
// A brush of a system colour; it is never freed (DeleteObject refuses it).
HBRUSH GetSysColorBrush(int index);

// Device-independent bitmaps.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows from the top
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
// A header and its palette: bmiColors holds as many entries as the header says.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD CBM_INIT = 4;
constexpr DWORD SRCCOPY = 0x00CC0020;
enum : UINT { IMAGE_BITMAP = 0, IMAGE_ICON = 1 };
enum : UINT { LR_DEFAULTCOLOR = 0, LR_CREATEDIBSECTION = 0x2000, LR_LOADFROMFILE = 0x10 };

// A 32-bit DIB section (other depths are refused): bits receives its memory,
// rows of width x 4 bytes (blue, green, red, unused), from the top when the
// height is negative, else from the bottom.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A bitmap from pixels in the layout the header gives (8 bits with the
// palette in info, 24 or 32 bits); rows are padded to four bytes.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);
// A bitmap from a .bmp file (LR_LOADFROMFILE with the path as the name).
HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags);
BOOL DeleteObject(HBITMAP bitmap);
int GetObject(HBITMAP bitmap, int size, void* out);

// The .bmp reader, over bytes in memory: a bitmap, or null (with a report) when
// the header's sizes, depth or pixel offset do not agree with the bytes.
HBITMAP wingdi_ReadBmp(const uint8_t* bytes, size_t size);
// An icon shown from a picture (LoadImage with IMAGE_ICON and LR_LOADFROMFILE
// reads one from a .bmp file): the window system shows its pixels in a
// window's caption (WM_SETICON). The icon keeps the picture until the program ends.
HICON wingdi_IconFromBitmap(HBITMAP picture);
// The picture of such an icon; null for an icon of a resource number.
HBITMAP wingdi_IconPicture(HICON icon);
// A bitmap's pixel as 0xRRGGBB, x from the left and y from the top of the
// picture (whichever way its memory runs); 0 outside it.
DWORD wingdi_GetPixel(HBITMAP bitmap, int x, int y);
BOOL wingdi_BitmapSize(HBITMAP bitmap, int* width, int* height);
// Live bitmaps (tests check that every bitmap is given back).
int wingdi_GetBitmapCount(void);

// Memory device contexts: drawing lands in the selected bitmap.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a bitmap or a brush; returns the one it replaces (null at first).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);
// The bitmap a device context draws into (null when none is selected).
HBITMAP wingdi_SelectedBitmap(HDC dc);

// A window's own picture: a window whose class has CS_OWNDC keeps what is
// drawn into it in a bitmap of its client size, which the window system shows
// and tests read. GetDC gives a device context drawing into that picture
// (made, or remade at a new client size, on demand); ReleaseDC gives it back
// and tells the window system the picture changed. Null for a window that is
// not live or whose class has no CS_OWNDC.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// The window's picture (null before its first GetDC), and a number that
// changes each time a device context of it is given back.
HBITMAP wingdi_WindowPicture(HWND hwnd);
unsigned wingdi_WindowPictureSerial(HWND hwnd);
// Lets go of a destroyed window's picture (the window layer calls it).
void wingdi_ForgetWindow(HWND hwnd);
