// The Direct3D device layer, least form (see d3d.h). The frame is the SDL
// window's own surface: BeginFrame clears it black, EndFrame presents it.
#include "shared/d3d.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "shared/error.h"
#include "shared/str.h"

namespace {
D3DData d3d;
D3DDeviceList deviceList;
D3DEnumFn enumerator;

/*
d3d_EnumDesktop

One adapter per SDL display, its description the display's name, its modes
the display modes SDL lists (bits per pixel as the pixel format says).
*/
int d3d_EnumDesktop(D3DDeviceList* list) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        str_SafeCopy(list->lastResult, SDL_GetError(), sizeof(list->lastResult));
        return 0;
    }
    int displays = SDL_GetNumVideoDisplays();
    if (displays < 0) displays = 0;
    if (displays > D3D_MAX_ADAPTERS) displays = D3D_MAX_ADAPTERS;
    list->adapterCount = 0;
    for (int i = 0; i < displays; i++) {
        D3DAdapterInfo& a = list->adapters[list->adapterCount];
        const char* name = SDL_GetDisplayName(i);
        str_SafeSprintf(a.description, sizeof(a.description), "%s (%s)", name ? name : "Display",
                        SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "video");
        a.modeCount = 0;
        int modes = SDL_GetNumDisplayModes(i);
        for (int m = 0; m < modes && a.modeCount < D3D_MAX_MODES; m++) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(i, m, &mode) != 0) continue;
            int bpp = SDL_BITSPERPIXEL(mode.format) > 16 ? 32 : 16;
            bool seen = false;  // refresh rates give repeats
            for (int k = 0; k < a.modeCount; k++)
                seen |= a.modes[k].width == mode.w && a.modes[k].height == mode.h && a.modes[k].bitsPerPixel == bpp;
            if (!seen) a.modes[a.modeCount++] = {mode.w, mode.h, bpp};
        }
        if (a.modeCount == 0) {
            SDL_DisplayMode mode;
            if (SDL_GetDesktopDisplayMode(i, &mode) == 0) a.modes[a.modeCount++] = {mode.w, mode.h, 32};
        }
        list->adapterCount++;
    }
    if (list->adapterCount == 0) str_SafeCopy(list->lastResult, "D3DERR_NOTAVAILABLE", sizeof(list->lastResult));
    return list->adapterCount;
}

SDL_Surface* d3d_Surface(void) {
    SDL_Window* w = d3d.window ? GetSDLWindow(d3d.window) : nullptr;
    return w ? SDL_GetWindowSurface(w) : nullptr;
}
}  // namespace

void d3d_SetEnumerator(D3DEnumFn enumerate) { enumerator = enumerate; }
D3DData* d3d_GetData(void) { return &d3d; }
const D3DDeviceList* d3d_GetDeviceList(void) { return &deviceList; }

int d3d_BuildDeviceList(void* direct3d) {
    memset(&deviceList, 0, sizeof(deviceList));
    int count = enumerator ? enumerator(&deviceList) : d3d_EnumDesktop(&deviceList);
    if (count < 0) count = 0;
    if (count > D3D_MAX_ADAPTERS) count = D3D_MAX_ADAPTERS;
    deviceList.adapterCount = count;
    for (int i = 0; i < count; i++) {
        D3DAdapterInfo& a = deviceList.adapters[i];
        if (a.modeCount < 0) a.modeCount = 0;
        if (a.modeCount > D3D_MAX_MODES) a.modeCount = D3D_MAX_MODES;
        a.description[D3D_DESCRIPTION_SIZE - 1] = 0;
    }
    return count;
}

int d3d_Init(HWND window, int reserved, int adapter, int reserved2, int mode) {
    if (deviceList.adapterCount == 0) d3d_BuildDeviceList(nullptr);
    if (adapter < 0 || adapter >= deviceList.adapterCount || mode < 0 ||
        mode >= deviceList.adapters[adapter].modeCount) {
        error_Report(__FILE__, __LINE__, 1, "d3d_Init(): no device for the configured adapter and mode", nullptr, 0, 0);
        return 0;
    }
    memset(&d3d, 0, sizeof(d3d));
    d3d.initialised = 1;
    d3d.window = window;
    d3d.adapter = adapter;
    d3d.mode = mode;
    d3d.width = deviceList.adapters[adapter].modes[mode].width;
    d3d.height = deviceList.adapters[adapter].modes[mode].height;
    d3d.windowed = 1;
    d3d.appActive = 1;
    d3d.drawable = 1;
    d3d.gamma[0] = d3d.gamma[1] = d3d.gamma[2] = 1.0f;
    GetWindowRect(window, &d3d.windowRect);
    GetClientRect(window, &d3d.clientRect);
    d3d.deviceUp = 1;
    return 1;
}

void d3d_Shutdown(void) {
    if (!d3d.initialised) return;
    SDL_Window* w = d3d.window ? GetSDLWindow(d3d.window) : nullptr;
    if (w && !d3d.windowed) SDL_SetWindowFullscreen(w, 0);
    memset(&d3d, 0, sizeof(d3d));
}

int d3d_BeginFrame(void) {
    if (!d3d.deviceUp || !d3d.drawable || d3d.inScene) return 0;
    if (SDL_Surface* s = d3d_Surface()) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    d3d.inScene = 1;
    return 1;
}

void d3d_EndFrame(void) {
    if (!d3d.inScene) return;
    d3d.inScene = 0;
    SDL_Window* w = d3d.window ? GetSDLWindow(d3d.window) : nullptr;
    if (w && d3d_Surface()) SDL_UpdateWindowSurface(w);
    d3d.framesPresented++;
}

int d3d_IsWindowed(void) { return d3d.windowed; }

void d3d_OnWindowResized(WPARAM wParam, LPARAM lParam) {
    if (!d3d.deviceUp || !d3d.windowed) return;
    RECT client;
    if (GetClientRect(d3d.window, &client) && client.right > 0 && client.bottom > 0) {
        d3d.width = client.right;
        d3d.height = client.bottom;
        d3d_ResetDevice();
    }
}

void d3d_OnWindowSize(WPARAM wParam, LPARAM lParam) { d3d.drawable = wParam != SIZE_MINIMIZED; }

void d3d_ResetDevice(void) {
    if (!d3d.deviceUp) return;
    d3d.inScene = 0;
    d3d.resets++;
}

void d3d_ResetTextureBytes(void) { d3d.textureBytes = 0; }

int d3d_ScreenShot(int a, int b, int c) {
    SDL_Surface* s = d3d_Surface();
    if (!s) return 0;
    mkdir("ScreenShots", 0755);
    char path[64];
    for (int n = 0; n < 1000; n++) {
        str_SafeSprintf(path, sizeof(path), "ScreenShots/ScreenShot%03i.tga", n);
        struct stat st;
        if (stat(path, &st) != 0) break;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return 0;
    FILE* f = fopen(path, "wb");
    if (!f) {
        SDL_FreeSurface(argb);
        return 0;
    }
    uint8_t header[18] = {};
    header[2] = 2;  // uncompressed true colour
    header[12] = (uint8_t)argb->w;
    header[13] = (uint8_t)(argb->w >> 8);
    header[14] = (uint8_t)argb->h;
    header[15] = (uint8_t)(argb->h >> 8);
    header[16] = 32;
    header[17] = 0x28;  // top-left origin, 8 alpha bits
    fwrite(header, 1, sizeof(header), f);
    for (int y = 0; y < argb->h; y++) {
        const uint32_t* row = (const uint32_t*)((const uint8_t*)argb->pixels + (size_t)y * argb->pitch);
        for (int x = 0; x < argb->w; x++) {
            uint8_t px[4] = {(uint8_t)row[x], (uint8_t)(row[x] >> 8), (uint8_t)(row[x] >> 16), 0xFF};
            fwrite(px, 1, 4, f);
        }
    }
    int ok = fclose(f) == 0;
    SDL_FreeSurface(argb);
    return ok;
}

void d3d_SetAppActive(WPARAM wParam, LPARAM lParam) { d3d.appActive = wParam != 0; }

void d3d_SetGamma(float red, float green, float blue, int calibrate) {
    d3d.gamma[0] = red;
    d3d.gamma[1] = green;
    d3d.gamma[2] = blue;
}

void d3d_SetWindowsCursor(HCURSOR cursor) {}
void d3d_ShowD3DCursor(void) {}
void d3d_DestroyAllD3DCursors(void) {}

void d3d_ToggleFullscreen(void) {
    if (!d3d.deviceUp) return;
    d3d.windowed = !d3d.windowed;
    SDL_Window* w = d3d.window ? GetSDLWindow(d3d.window) : nullptr;
    if (w) SDL_SetWindowFullscreen(w, d3d.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    d3d_ResetDevice();
}
