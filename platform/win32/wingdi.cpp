// Brushes in a small fixed table; icons carry their resource number.
#include "platform/win32/wingdi.h"

#include <mutex>

namespace {
constexpr int kBrushSlots = 64;
struct Brush {
    int used;
    COLORREF color;
};
struct GdiState {
    std::mutex lock;
    Brush brushes[kBrushSlots];
};
GdiState& gdi() {
    static GdiState state;
    return state;
}
// Handles are slot + 1 so that no brush is null.
int wingdi_Slot(HBRUSH brush) {
    uintptr_t v = (uintptr_t)brush;
    if (v < 1 || v > (uintptr_t)kBrushSlots) return -1;
    return (int)v - 1;
}
}  // namespace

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

BOOL DeleteObject(HBRUSH brush) {
    GdiState& s = gdi();
    std::lock_guard<std::mutex> guard(s.lock);
    int slot = wingdi_Slot(brush);
    if (slot < 0 || !s.brushes[slot].used) return FALSE;
    s.brushes[slot].used = 0;
    return TRUE;
}

BOOL wingdi_GetBrushColor(HBRUSH brush, COLORREF* color) {
    GdiState& s = gdi();
    std::lock_guard<std::mutex> guard(s.lock);
    int slot = wingdi_Slot(brush);
    if (slot < 0 || !s.brushes[slot].used) return FALSE;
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

HICON LoadIcon(HINSTANCE instance, const char* name) {
    uintptr_t id = (uintptr_t)name;
    if (id == 0 || id > 0xFFFF) return nullptr;  // only numbered resources exist
    return (HICON)(id << 4);                     // never null, never a small integer
}

int wingdi_GetIconResource(HICON icon) { return (int)((uintptr_t)icon >> 4); }
