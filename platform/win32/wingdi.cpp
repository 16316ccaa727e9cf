// Brushes in a small fixed table; icons carry their resource number;
// bitmaps and device contexts in tables of their own, main thread only (the
// editor's windows draw them), whose handles are serial numbers so that a
// freed handle is recognised and never reaches memory.
#include "platform/win32/wingdi.h"

#include "platform/win32/winuser_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {
constexpr int kBrushSlots = 64;
// `used` is kept at exactly 0 or 1, because wingdi_GetBrushCount adds the flags up to count the
// live brushes.
struct Brush {
    int used;
    COLORREF color;
};
// `lock` guards the brush table alone; the bitmap and device context tables further down have no
// lock of their own.
struct GdiState {
    std::mutex lock;
    Brush brushes[kBrushSlots];
};
// The state has static storage, so it starts zeroed and every brush slot begins as free.
GdiState& gdi() {
    static GdiState state;
    return state;
}
// Handles are slot + 1 so that no brush is null.
// System colour brushes lie above the table: never freed, never a slot.
constexpr uintptr_t kSysBrushBase = 0x1000;

// Checks the range only: handle 1 gives slot 0, 64 gives 63, and 0 or 65 give -1. Whether the slot
// holds a live brush is for the caller to test, under the lock.
int wingdi_Slot(HBRUSH brush) {
    uintptr_t v = (uintptr_t)brush;
    if (v < 1 || v > (uintptr_t)kBrushSlots) return -1;
    return (int)v - 1;
}
}  // namespace

// Takes the lowest free slot, so the handle value of a deleted brush is given out again by a later
// call. Returns null when all 64 slots are in use.
HBRUSH CreateSolidBrush(COLORREF color) {
    GdiState& s = gdi();
    std::lock_guard<std::mutex> guard(s.lock);
    for (int i = 0; i < kBrushSlots; i++)
        if (!s.brushes[i].used) {
            s.brushes[i] = {1, color & 0xFFFFFF};
            return (HBRUSH)(uintptr_t)(i + 1);
        }
    return nullptr;
}

// System colour brushes start at 0x1000, beyond the last slot, so wingdi_Slot gives -1 for them
// and they are refused here. Deleting the same brush twice gives FALSE the second time, unless its
// slot has been handed out again in between.
BOOL DeleteObject(HBRUSH brush) {
    GdiState& s = gdi();
    std::lock_guard<std::mutex> guard(s.lock);
    int slot = wingdi_Slot(brush);
    if (slot < 0 || !s.brushes[slot].used) return FALSE;
    s.brushes[slot].used = 0;
    return TRUE;
}

BOOL wingdi_GetBrushColor(HBRUSH brush, COLORREF* color) {
    uintptr_t v = (uintptr_t)brush;
    // The index is read back from the handle itself, 0x100F being index 15, so this path touches
    // no shared state and needs no lock. The 32 here must agree with the limit in
    // GetSysColorBrush.
    if (v >= kSysBrushBase && v < kSysBrushBase + 32) {
        if (color) *color = GetSysColor((int)(v - kSysBrushBase));
        return TRUE;
    }
    GdiState& s = gdi();
    std::lock_guard<std::mutex> guard(s.lock);
    int slot = wingdi_Slot(brush);
    if (slot < 0 || !s.brushes[slot].used) return FALSE;
    // `color` may be null: SelectObject calls this just to learn whether a handle is a live brush.
    if (color) *color = s.brushes[slot].color;
    return TRUE;
}

int wingdi_GetBrushCount(void) {
    GdiState& s = gdi();
    std::lock_guard<std::mutex> guard(s.lock);
    int n = 0;
    for (const Brush& b : s.brushes) n += b.used;
    return n;
}

// `name` is a number carried in a pointer and is never read as a string. Resource 101 (0x65)
// becomes the handle 0x650, and wingdi_GetIconResource shifts it back.
HICON LoadIcon(HINSTANCE instance, const char* name) {
    uintptr_t id = (uintptr_t)name;
    if (id == 0 || id > 0xFFFF) return nullptr;  // only numbered resources exist
    return (HICON)(id << 4);                     // never null, never a small integer
}

int wingdi_GetIconResource(HICON icon) { return (int)((uintptr_t)icon >> 4); }

DWORD GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    default: return RGB(192, 192, 192);
    }
}

// Nothing is allocated: the same index gives the same handle each time, and wingdi_GetBrushCount
// does not see it.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= 32) return nullptr;
    return (HBRUSH)(kSysBrushBase + (uintptr_t)index);
}

namespace {

// A bitmap keeps 32-bit pixels (blue, green, red, unused in memory, as a
// little-endian 0x00RRGGBB word) in the row order its maker asked for.
struct Bitmap {
    int width = 0, height = 0;
    bool bottomUp = false;
    std::vector<uint32_t> bits;
    // `y` counts from the top of the picture whichever way the memory runs: in a bottom-up bitmap
    // of height 3, row 0 is the third row in memory. There is no bounds check, so callers clip x
    // and y first.
    uint32_t* Row(int y) { return bits.data() + (size_t)(bottomUp ? height - 1 - y : y) * (size_t)width; }
};

// Holds handles rather than pointers, so each drawing call looks the bitmap up again and finds
// nothing if it has gone.
struct DeviceContext {
    HBITMAP bitmap = nullptr;
    HBRUSH brush = nullptr;
};

// `serial` goes up in ReleaseDC, so a viewer can compare it with the last value it saw instead of
// comparing pixels.
struct WindowPicture {
    HBITMAP bitmap = nullptr;
    unsigned serial = 0;
};

struct Pictures {
    // A std::map does not move its elements on insertion, so a Bitmap pointer stays valid while
    // other bitmaps are made. GetDC relies on this when it copies from the old picture into a new
    // one.
    std::map<uintptr_t, Bitmap> bitmaps;
    std::map<uintptr_t, DeviceContext> dcs;
    std::map<HWND, WindowPicture> windows;  // their bitmaps are the window layer's, not counted as the caller's
    // Starts above every brush handle (1 to 64, and 0x1000 to 0x101F), so SelectObject can tell a
    // bitmap from a brush by the value alone. Zero is never issued, so a null handle is simply not
    // found.
    uintptr_t nextBitmap = 0x20000;
    uintptr_t nextDc = 0x40000000;
};
Pictures& pictures() {
    static Pictures state;
    return state;
}

constexpr int kMaxSide = 16384;  // larger pictures are refused, so that sizes never overflow

Bitmap* wingdi_Bitmap(HBITMAP h) {
    auto it = pictures().bitmaps.find((uintptr_t)h);
    return it == pictures().bitmaps.end() ? nullptr : &it->second;
}
DeviceContext* wingdi_Dc(HDC h) {
    auto it = pictures().dcs.find((uintptr_t)h);
    return it == pictures().dcs.end() ? nullptr : &it->second;
}

// The size is checked before a serial number is used up. The pixels start as 0, which is black,
// and the vector is never resized afterwards; pointers to its memory given out by CreateDIBSection
// and GetObject depend on that.
HBITMAP wingdi_NewBitmap(int width, int height, bool bottomUp) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    Pictures& p = pictures();
    uintptr_t h = p.nextBitmap++;
    Bitmap& b = p.bitmaps[h];
    b.width = width;
    b.height = height;
    b.bottomUp = bottomUp;
    b.bits.assign((size_t)width * (size_t)height, 0);
    return (HBITMAP)h;
}

// Builds the value byte by byte, so the source needs no alignment and the host's byte order does
// not matter. The top byte is widened to unsigned first, since 0x80 or more shifted by 24 would
// not fit a signed int.
uint32_t wingdi_Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t wingdi_Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Copies pixels of 8 (through the palette), 24 or 32 bits into a bitmap made
// for them; the caller has checked that rows x stride bytes are there.
void wingdi_Convert(Bitmap* b, const uint8_t* pixels, size_t stride, int depth, const uint32_t* palette,
                    int paletteCount) {
    // Rows are copied in memory order without flipping. The bitmap was made with the same
    // direction as the source, and Row() sorts out the orientation when pixels are used.
    for (int row = 0; row < b->height; row++) {
        const uint8_t* in = pixels + stride * (size_t)row;
        uint32_t* out = b->bits.data() + (size_t)row * (size_t)b->width;
        for (int x = 0; x < b->width; x++) {
            // An index past the palette's end gives black instead of reading beyond it. The 24 and
            // 32 bit cases leave the top byte 0, so stored pixels can be compared directly.
            if (depth == 8)
                out[x] = in[x] < paletteCount ? palette[in[x]] : 0;
            else if (depth == 24)
                out[x] = (uint32_t)in[3 * x] | (uint32_t)in[3 * x + 1] << 8 | (uint32_t)in[3 * x + 2] << 16;
            else
                out[x] = wingdi_Le32(in + 4 * x) & 0xFFFFFF;
        }
    }
}

// Rounds a row up to whole 32-bit words. Five pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
// words, so 16 bytes: 15 of pixels and one of padding.
size_t wingdi_Stride(int width, int depth) { return (((size_t)width * (size_t)depth + 31) / 32) * 4; }

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    // Cleared before any check, so the caller sees null bits on every refusal.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because it has no positive counterpart and the negation below would
    // overflow. A height of 0 passes here and is refused by wingdi_NewBitmap.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biHeight == INT32_MIN) return nullptr;
    HBITMAP bitmap = wingdi_NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biHeight > 0);
    // This is the bitmap's own memory, not a copy: what the caller writes shows at once in every
    // drawing call. It is valid until the bitmap is deleted.
    if (bitmap && bits) *bits = wingdi_Bitmap(bitmap)->bits.data();
    return bitmap;
}

HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
    if (!header || usage != DIB_RGB_COLORS || header->biCompression != BI_RGB || header->biHeight == INT32_MIN)
        return nullptr;
    int depth = header->biBitCount;
    if (depth != 8 && depth != 24 && depth != 32) return nullptr;
    int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    HBITMAP bitmap = wingdi_NewBitmap(header->biWidth, height, header->biHeight > 0);
    // Without CBM_INIT or without pixels the result is a black bitmap of the requested size, and
    // the palette is not looked at.
    if (!bitmap || !(init & CBM_INIT) || !bits) return bitmap;
    uint32_t palette[256] = {};
    int colours = 0;
    if (depth == 8) {
        if (!info) {
            DeleteObject(bitmap);
            return nullptr;
        }
        // A count of 0 means a full palette, and one above 256 is cut to 256, so `info` must then
        // hold 256 entries. With a count of 16, pixel values 16 to 255 come out black.
        colours = header->biClrUsed == 0 || header->biClrUsed > 256 ? 256 : (int)header->biClrUsed;
        for (int i = 0; i < colours; i++) {
            const RGBQUAD& q = info->bmiColors[i];
            palette[i] = (uint32_t)q.rgbBlue | (uint32_t)q.rgbGreen << 8 | (uint32_t)q.rgbRed << 16;
        }
    }
    // `bits` must hold height rows of the padded stride; no length is passed in, so that cannot be
    // checked here.
    wingdi_Convert(wingdi_Bitmap(bitmap), (const uint8_t*)bits, wingdi_Stride(header->biWidth, depth), depth, palette,
                   colours);
    return bitmap;
}

/*
wingdi_ReadBmp

Reads an uncompressed .bmp of 8, 24 or 32 bits. Every field that says where
or how much is checked against the bytes before a pixel is read: the header
size, the palette's entries, the pixel offset, and rows x stride from it.
*/
HBITMAP wingdi_ReadBmp(const uint8_t* bytes, size_t size) {
    auto refuse = [](const char* why) -> HBITMAP {
        fprintf(stderr, "bitmap: %s; no bitmap is made\n", why);
        return nullptr;
    };
    // The 14-byte file header and the 40-byte info header. Every fixed field read below ends
    // before byte 54, so this one test covers them all and also keeps `size - 14` from wrapping.
    if (!bytes || size < 14 + 40) return refuse("the file is shorter than its headers");
    if (bytes[0] != 'B' || bytes[1] != 'M') return refuse("the file does not start with BM");
    uint32_t offset = wingdi_Le32(bytes + 10);
    uint32_t headerSize = wingdi_Le32(bytes + 14);
    // Headers longer than 40 bytes are accepted: their extra fields are skipped, and the palette
    // is looked for after them.
    if (headerSize < 40 || headerSize > size - 14) return refuse("the bitmap header's size is wrong");
    int32_t width = (int32_t)wingdi_Le32(bytes + 18);
    int32_t height = (int32_t)wingdi_Le32(bytes + 22);
    uint16_t planes = wingdi_Le16(bytes + 26);
    uint16_t depth = wingdi_Le16(bytes + 28);
    uint32_t compression = wingdi_Le32(bytes + 30);
    uint32_t used = wingdi_Le32(bytes + 46);
    if (planes != 1 || compression != BI_RGB) return refuse("only uncompressed single-plane bitmaps are read");
    if (depth != 8 && depth != 24 && depth != 32) return refuse("the bit depth is not 8, 24 or 32");
    // Must come before the height is negated and before the stride is worked out, since both rely
    // on the limits set here.
    if (width <= 0 || width > kMaxSide || height == 0 || height == INT32_MIN || height > kMaxSide || height < -kMaxSide)
        return refuse("the picture's size is out of range");
    int rows = height < 0 ? -height : height;
    uint32_t palette[256] = {};
    int colours = 0;
    if (depth == 8) {
        colours = used == 0 ? 256 : (int)std::min<uint32_t>(used, 256);
        if (used > 256) return refuse("the palette has more than 256 colours");
        size_t at = 14 + (size_t)headerSize;
        // `at` is at most `size`, by the header check above, so the subtraction cannot wrap.
        if ((size_t)colours * 4 > size - at) return refuse("the palette runs past the end of the file");
        for (int i = 0; i < colours; i++) {
            const uint8_t* q = bytes + at + 4 * (size_t)i;
            palette[i] = (uint32_t)q[0] | (uint32_t)q[1] << 8 | (uint32_t)q[2] << 16;
        }
    }
    size_t stride = wingdi_Stride(width, depth);
    size_t need = stride * (size_t)rows;
    // Comparing with `size - offset` avoids a sum that could overflow, and is sound because
    // `offset > size` is tested first. A 2 x 2 picture of 24 bits has a stride of 8 and needs 16
    // bytes, so with offset 54 the file must have at least 70.
    if (offset < 14 + headerSize || offset > size || need > size - offset)
        return refuse("the pixel offset or the rows run past the end of the file");
    HBITMAP bitmap = wingdi_NewBitmap(width, rows, height > 0);
    if (!bitmap) return refuse("the picture is too large");
    wingdi_Convert(wingdi_Bitmap(bitmap), bytes + offset, stride, depth, palette, colours);
    return bitmap;
}

namespace {
// Icons made of pictures carry their bitmap's handle above the resource numbers.
constexpr uintptr_t kPictureIcon = (uintptr_t)1 << 40;
}  // namespace

// The icon is the bitmap's handle with bit 40 set, so 0x20005 becomes 0x10000020005. No pixels are
// copied: if the bitmap is deleted, wingdi_IconPicture returns null. Resource icons reach at most
// 0xFFFF0 and never have that bit.
HICON wingdi_IconFromBitmap(HBITMAP picture) {
    if (!picture || !pictures().bitmaps.count((uintptr_t)picture)) return nullptr;
    return (HICON)((uintptr_t)picture | kPictureIcon);
}

HBITMAP wingdi_IconPicture(HICON icon) {
    uintptr_t value = (uintptr_t)icon;
    if (!(value & kPictureIcon)) return nullptr;
    uintptr_t bitmap = value & ~kPictureIcon;
    return pictures().bitmaps.count(bitmap) ? (HBITMAP)bitmap : nullptr;
}

// An icon is loaded as a bitmap first and then wrapped. `cx` and `cy` do not scale anything: the
// picture keeps the size it has in the file.
HANDLE LoadImage(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags) {
    if (type == IMAGE_ICON) {
        HANDLE picture = LoadImage(instance, name, IMAGE_BITMAP, cx, cy, flags);
        return picture ? (HANDLE)wingdi_IconFromBitmap((HBITMAP)picture) : nullptr;
    }
    // Values up to 0xFFFF are resource numbers rather than strings, so they are turned away before
    // fopen could read them as a path.
    if (type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || !name || (uintptr_t)name <= 0xFFFF) return nullptr;
    FILE* f = fopen(name, "rb");
    if (!f) {
        fprintf(stderr, "bitmap: %s cannot be opened\n", name);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    // A picture is at most kMaxSide squared at 32 bits: anything longer is not one.
    constexpr size_t kMaxFile = (size_t)kMaxSide * kMaxSide * 4 + 4096;
    // Stops soon after the limit is passed, so a huge file is not read whole; the size then
    // remains above the limit and is refused below. An empty file reaches wingdi_ReadBmp, which
    // reports it as too short.
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kMaxFile)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    if (bytes.size() > kMaxFile) {
        fprintf(stderr, "bitmap: %s is too large\n", name);
        return nullptr;
    }
    return (HANDLE)wingdi_ReadBmp(bytes.data(), bytes.size());
}

// FALSE for a selected bitmap leaves everything as it was, and the caller has to delete it again
// later. SelectObject ignores null, so a bitmap is let go by selecting another one or by DeleteDC.
BOOL DeleteObject(HBITMAP bitmap) {
    Pictures& p = pictures();
    auto it = p.bitmaps.find((uintptr_t)bitmap);
    if (it == p.bitmaps.end()) return FALSE;
    for (auto& dc : p.dcs)
        if (dc.second.bitmap == bitmap) return FALSE;  // still selected: freed when it is no longer
    p.bitmaps.erase(it);
    return TRUE;
}

int GetObject(HBITMAP bitmap, int size, void* out) {
    Bitmap* b = wingdi_Bitmap(bitmap);
    if (!b || !out || size < (int)sizeof(BITMAP)) return 0;
    BITMAP info{};
    info.bmWidth = b->width;
    info.bmHeight = b->height;
    // At 32 bits a row is always a whole number of words, so there is no padding to add.
    info.bmWidthBytes = b->width * 4;
    info.bmPlanes = 1;
    info.bmBitsPixel = 32;
    // Points at the live pixels in memory order, which for a bottom-up bitmap begins with the
    // lowest row of the picture.
    info.bmBits = b->bits.data();
    memcpy(out, &info, sizeof info);
    return (int)sizeof info;
}

DWORD wingdi_GetPixel(HBITMAP bitmap, int x, int y) {
    Bitmap* b = wingdi_Bitmap(bitmap);
    if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return 0;
    return b->Row(y)[x] & 0xFFFFFF;
}

BOOL wingdi_BitmapSize(HBITMAP bitmap, int* width, int* height) {
    Bitmap* b = wingdi_Bitmap(bitmap);
    if (!b) return FALSE;
    if (width) *width = b->width;
    if (height) *height = b->height;
    return TRUE;
}

int wingdi_GetBitmapCount(void) { return (int)(pictures().bitmaps.size() - pictures().windows.size()); }

// The new context has no bitmap, so drawing calls on it fail until one is selected.
HDC CreateCompatibleDC(HDC) {
    Pictures& p = pictures();
    uintptr_t h = p.nextDc++;
    p.dcs[h] = DeviceContext{};
    return (HDC)h;
}

// The selected bitmap is not freed with the context; it merely becomes deletable.
BOOL DeleteDC(HDC dc) { return pictures().dcs.erase((uintptr_t)dc) ? TRUE : FALSE; }

// Null is returned both on failure and when nothing was selected before, so the result alone does
// not tell the two apart.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* d = wingdi_Dc(dc);
    if (!d || !object) return nullptr;
    if (wingdi_Bitmap((HBITMAP)object)) {
        HGDIOBJ old = d->bitmap;
        d->bitmap = (HBITMAP)object;
        return old;
    }
    if (wingdi_GetBrushColor((HBRUSH)object, nullptr)) {
        HGDIOBJ old = d->brush;
        d->brush = (HBRUSH)object;
        return old;
    }
    return nullptr;
}

// Looks the handle up again instead of trusting the context. An unknown context, an empty one and
// one whose bitmap has gone all give null, and wingdi_Bitmap turns null into null, so the drawing
// functions can nest the two calls and test once.
HBITMAP wingdi_SelectedBitmap(HDC dc) {
    DeviceContext* d = wingdi_Dc(dc);
    return d && wingdi_Bitmap(d->bitmap) ? d->bitmap : nullptr;
}

// Paints with the brush passed in, not the one selected into the context.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    COLORREF colour;
    Bitmap* b = wingdi_Bitmap(wingdi_SelectedBitmap(dc));
    if (!b || !rect || !wingdi_GetBrushColor(brush, &colour)) return 0;
    // COLORREF has red in its lowest byte and a stored pixel has blue there, so the two ends are
    // swapped: RGB(255, 0, 0) is 0x0000FF and is stored as 0xFF0000.
    uint32_t pixel = (uint32_t)GetBValue(colour) | (uint32_t)GetGValue(colour) << 8 | (uint32_t)GetRValue(colour) << 16;
    // Right and bottom are exclusive. On a bitmap 8 wide, left -5 and right 10 become 0 and 8,
    // filling columns 0 to 7. An empty or inverted rectangle paints nothing and still returns 1.
    int left = std::max(0, (int)rect->left), right = std::min(b->width, (int)rect->right);
    int top = std::max(0, (int)rect->top), bottom = std::min(b->height, (int)rect->bottom);
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) b->Row(y)[x] = pixel;
    return 1;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
    Bitmap* to = wingdi_Bitmap(wingdi_SelectedBitmap(dst));
    Bitmap* from = wingdi_Bitmap(wingdi_SelectedBitmap(src));
    if (!to || !from || rop != SRCCOPY || width == 0 || height == 0 || swidth == 0 || sheight == 0) return FALSE;
    // Nearest pixel, each destination pixel taken from the source pixel its
    // centre falls on; pixels outside either bitmap are left alone.
    for (int j = 0; j < (height < 0 ? -height : height); j++) {
        // A negative height writes upwards from y, with y itself as the first row, which mirrors
        // the picture; a negative width does the same leftwards from x.
        int ty = height < 0 ? y - j : y + j;
        int fy = sy + (int)(((int64_t)(2 * j + 1) * sheight) / (2 * (int64_t)(height < 0 ? -height : height)));
        if (ty < 0 || ty >= to->height || fy < 0 || fy >= from->height) continue;
        for (int i = 0; i < (width < 0 ? -width : width); i++) {
            int tx = width < 0 ? x - i : x + i;
            // (2i + 1) / 2 is the pixel's centre, scaled to the source in 64 bits. Stretching 2
            // columns to 4 reads 0, 0, 1, 1; shrinking 4 to 2 reads 1 and 3.
            int fx = sx + (int)(((int64_t)(2 * i + 1) * swidth) / (2 * (int64_t)(width < 0 ? -width : width)));
            if (tx < 0 || tx >= to->width || fx < 0 || fx >= from->width) continue;
            // Both sides go through Row(), so copying between a bottom-up and a top-down bitmap
            // keeps the picture upright.
            to->Row(ty)[tx] = from->Row(fy)[fx];
        }
    }
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
    // With equal sizes the scaling gives back each index unchanged: for width 3 and i = 2, 5 * 3 /
    // 6 = 2. It is therefore an exact copy with the same clipping.
    return StretchBlt(dst, x, y, width, height, src, sx, sy, width, height, rop);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    Bitmap* b = wingdi_Bitmap(wingdi_SelectedBitmap(dc));
    // The failure value has its top byte set, while a successful result is masked to 24 bits, so
    // the two cannot be confused.
    if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return (COLORREF)-1;
    b->Row(y)[x] = (uint32_t)GetBValue(color) | (uint32_t)GetGValue(color) << 8 | (uint32_t)GetRValue(color) << 16;
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    Bitmap* b = wingdi_Bitmap(wingdi_SelectedBitmap(dc));
    if (!b || x < 0 || y < 0 || x >= b->width || y >= b->height) return (COLORREF)-1;
    uint32_t p = b->Row(y)[x];
    // Converts back to COLORREF with red lowest, unlike wingdi_GetPixel, which returns the stored
    // 0xRRGGBB order.
    return RGB((int)(p >> 16) & 0xFF, (int)(p >> 8) & 0xFF, (int)p & 0xFF);
}

HDC GetDC(HWND hwnd) {
    if (!winuser_Live(hwnd) || !(hwnd->classStyle & CS_OWNDC)) return nullptr;
    RECT client;
    GetClientRect(hwnd, &client);
    // A window with an empty client area still gets a 1 x 1 picture, since wingdi_NewBitmap
    // refuses a size of 0.
    int w = std::max(1, (int)client.right), h = std::max(1, (int)client.bottom);
    Pictures& p = pictures();
    WindowPicture& picture = p.windows[hwnd];
    Bitmap* b = wingdi_Bitmap(picture.bitmap);
    // At an unchanged size the same bitmap is used again, so earlier drawing persists from one
    // GetDC to the next.
    if (!b || b->width != w || b->height != h) {
        HBITMAP made = wingdi_NewBitmap(w, h, false);
        if (!made) return nullptr;
        // What was drawn stays where it was: a grown window shows it in its top-left corner.
        if (b)
            for (int y = 0; y < std::min(h, b->height); y++)
                memcpy(wingdi_Bitmap(made)->Row(y), b->Row(y), sizeof(uint32_t) * (size_t)std::min(w, b->width));
        // Erased directly because DeleteObject would refuse while a context still has it selected.
        // This has to follow the copy above, which reads from it. A context left on the old bitmap
        // finds nothing to draw into from here on.
        if (picture.bitmap) p.bitmaps.erase((uintptr_t)picture.bitmap);
        picture.bitmap = made;
    }
    // Each call makes a new context, to be given back with ReleaseDC.
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, picture.bitmap);
    return dc;
}

int ReleaseDC(HWND hwnd, HDC dc) {
    Pictures& p = pictures();
    auto it = p.windows.find(hwnd);
    // A context that does not draw into this window's current picture is left alone, and the
    // serial does not move.
    if (it == p.windows.end() || wingdi_SelectedBitmap(dc) != it->second.bitmap) return 0;
    DeleteDC(dc);
    it->second.serial++;
    return 1;
}

HBITMAP wingdi_WindowPicture(HWND hwnd) {
    auto it = pictures().windows.find(hwnd);
    return it == pictures().windows.end() ? nullptr : it->second.bitmap;
}

// 0 means either no picture yet or one whose first context has not been given back.
unsigned wingdi_WindowPictureSerial(HWND hwnd) {
    auto it = pictures().windows.find(hwnd);
    return it == pictures().windows.end() ? 0 : it->second.serial;
}

void wingdi_ForgetWindow(HWND hwnd) {
    Pictures& p = pictures();
    auto it = p.windows.find(hwnd);
    if (it == p.windows.end()) return;
    // A device context still drawing into it draws into nothing from now on.
    for (auto& dc : p.dcs)
        if (dc.second.bitmap == it->second.bitmap) dc.second.bitmap = nullptr;
    // The contexts above are cleared but not deleted; their owners still do that. The bitmap goes
    // before the window's entry because its handle is read from that entry.
    p.bitmaps.erase((uintptr_t)it->second.bitmap);
    p.windows.erase(it);
}
