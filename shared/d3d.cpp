// The Direct3D device layer, least form (see d3d.h).
#include "shared/d3d.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/d3d8/d3d8.h"
#include "shared/error.h"
#include "shared/str.h"

namespace {
// Owns the single Direct3D device and the state that callers read through d3d_GetData. d3d_Init
// takes its size from the device list, fills presentParams and creates the device; d3d_BeginFrame
// and d3d_EndFrame then bracket each frame. Resizing, switching to full screen and recovering a
// lost device go through d3d_ResetDevice, which has registered parts release their resources,
// resets with the current size and has them restore. Parts may register before or after d3d_Init,
// but d3d_Shutdown empties the table, so they must register again afterwards.
struct D3DCallbacks {
    // A part may leave out any of the three by passing null; the loops skip it.
    D3DCallbackFn create, release, restore;
};

D3DData d3d;
// Survives d3d_Shutdown: d3d_Init builds it only while adapterCount is 0.
D3DDeviceList deviceList;
D3DEnumFn enumerator;
// Kept after d3d_Init because each reset reuses its formats and swap effect and sets only the size
// and the windowed flag anew.
D3DPRESENT_PARAMETERS presentParams;
D3DCallbacks callbacks[D3D_MAX_CALLBACKS];
int callbackCount;

// A format not listed counts as 32 bits, as D3DFMT_X8R8G8B8 does.
int d3d_BitsPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 16;
    default: return 32;
    }
}

// The adapters and their modes as the Direct3D object reports them.
int d3d_EnumObject(IDirect3D8* direct3d, D3DDeviceList* list) {
    uint32_t count = direct3d->GetAdapterCount();
    if (count > D3D_MAX_ADAPTERS) count = D3D_MAX_ADAPTERS;
    for (uint32_t i = 0; i < count; i++) {
        D3DAdapterInfo& a = list->adapters[i];
        D3DADAPTER_IDENTIFIER8 id;
        memset(&id, 0, sizeof(id));
        // The size 8 covers the seven letters and the terminator.
        if (D3D_FAILED(direct3d->GetAdapterIdentifier(i, 0, &id))) str_SafeCopy(id.Description, "Display", 8);
        id.Description[sizeof(id.Description) - 1] = 0;
        str_SafeCopy(a.description, id.Description, sizeof(a.description));
        a.modeCount = 0;
        uint32_t modes = direct3d->GetAdapterModeCount(i);
        for (uint32_t m = 0; m < modes && a.modeCount < D3D_MAX_MODES; m++) {
            D3DDISPLAYMODE mode;
            if (D3D_FAILED(direct3d->EnumAdapterModes(i, m, &mode))) continue;
            int bpp = d3d_BitsPerPixel(mode.Format);
            bool seen = false;  // refresh rates give repeats
            for (int k = 0; k < a.modeCount; k++)
                seen |= a.modes[k].width == (int32_t)mode.Width && a.modes[k].height == (int32_t)mode.Height &&
                        a.modes[k].bitsPerPixel == bpp;
            // One entry per width, height and depth: 800x600x32 at 60 and at 75 Hz is stored once.
            // A mode index therefore counts entries of this list, not Direct3D's own mode numbers.
            if (!seen) a.modes[a.modeCount++] = {(int32_t)mode.Width, (int32_t)mode.Height, bpp};
        }
    }
    if (count == 0) str_SafeCopy(list->lastResult, "D3DERR_NOTAVAILABLE", sizeof(list->lastResult));
    return (int)count;
}

// Runs newest first, so a part that builds on an earlier one lets go before it.
void d3d_RunReleaseCallbacks(void) {
    for (int i = callbackCount - 1; i >= 0; i--)
        if (callbacks[i].release) callbacks[i].release();
}

void d3d_RunRestoreCallbacks(void) {
    for (int i = 0; i < callbackCount; i++)
        if (callbacks[i].restore) callbacks[i].restore();
}
}  // namespace

void d3d_SetEnumerator(D3DEnumFn enumerate) { enumerator = enumerate; }
D3DData* d3d_GetData(void) { return &d3d; }
const D3DDeviceList* d3d_GetDeviceList(void) { return &deviceList; }

// A set enumerator wins over the Direct3D object. With neither, the list stays empty and only
// lastResult is filled.
int d3d_BuildDeviceList(void* direct3d) {
    memset(&deviceList, 0, sizeof(deviceList));
    int count = 0;
    if (enumerator) {
        count = enumerator(&deviceList);
    } else if (direct3d) {
        count = d3d_EnumObject((IDirect3D8*)direct3d, &deviceList);
    } else {
        str_SafeCopy(deviceList.lastResult, "Direct3DCreate8 failed", sizeof(deviceList.lastResult));
    }
    // The enumerator is replaceable, so its counts are forced into range before other code indexes
    // with them: -1 becomes 0, and 9 adapters become 8.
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

// Returns 1 with the device up, or 0 after releasing the Direct3D object it had acquired. Calling
// it while initialised shuts down first, which also drops the callbacks registered so far.
int d3d_Init(HWND window, int reserved, int adapter, int reserved2, int mode) {
    if (d3d.initialised) d3d_Shutdown();
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d) {
        error_Report(__FILE__, __LINE__, 1, "d3d_Init(): Direct3DCreate8 failed", nullptr, 0, 0);
        return 0;
    }
    // The adapter and mode arguments index this list, so it has to be filled before they are
    // checked.
    if (deviceList.adapterCount == 0) d3d_BuildDeviceList(direct3d);
    if (adapter < 0 || adapter >= deviceList.adapterCount || mode < 0 ||
        mode >= deviceList.adapters[adapter].modeCount) {
        direct3d->Release();
        error_Report(__FILE__, __LINE__, 1, "d3d_Init(): no device for the configured adapter and mode", nullptr, 0, 0);
        return 0;
    }
    // Everything set earlier is lost here, including a gamma stored before the device existed,
    // which goes back to 1.0.
    memset(&d3d, 0, sizeof(d3d));
    d3d.initialised = 1;
    d3d.direct3d = direct3d;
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

    memset(&presentParams, 0, sizeof(presentParams));
    // The back buffer takes the size of the chosen mode even though the device starts windowed.
    presentParams.BackBufferWidth = (uint32_t)d3d.width;
    presentParams.BackBufferHeight = (uint32_t)d3d.height;
    presentParams.BackBufferFormat = D3DFMT_X8R8G8B8;
    presentParams.BackBufferCount = 1;
    presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParams.hDeviceWindow = window ? GetSDLWindow(window) : nullptr;
    presentParams.Windowed = 1;
    presentParams.EnableAutoDepthStencil = 1;
    presentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
    HRESULT hr = direct3d->CreateDevice((uint32_t)adapter, D3DDEVTYPE_HAL, presentParams.hDeviceWindow,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &presentParams, &d3d.device);
    if (D3D_FAILED(hr) || !d3d.device) {
        str_SafeSprintf(deviceList.lastResult, sizeof(deviceList.lastResult), "0x%08X", (uint32_t)hr);
        error_Report(__FILE__, __LINE__, 1, str_Format("d3d_Init(): CreateDevice failed (0x%08X)", (uint32_t)hr),
                     nullptr, 0, 0);
        direct3d->Release();
        // The Direct3D object has just been released; clearing the state keeps d3d_Shutdown from
        // releasing it a second time.
        memset(&d3d, 0, sizeof(d3d));
        return 0;
    }
    // Set before the create callbacks run, so that functions testing this flag already work when
    // called from them.
    d3d.deviceUp = 1;
    for (int i = 0; i < callbackCount; i++)
        if (callbacks[i].create) callbacks[i].create();
    return 1;
}

void d3d_Shutdown(void) {
    if (!d3d.initialised) return;
    SDL_Window* w = d3d.window ? GetSDLWindow(d3d.window) : nullptr;
    if (w && !d3d.windowed) SDL_SetWindowFullscreen(w, 0);
    // Registered resources go before the device they belong to, and the device before the Direct3D
    // object that made it.
    d3d_RunReleaseCallbacks();
    if (d3d.device) d3d.device->Release();
    if (d3d.direct3d) d3d.direct3d->Release();
    memset(&d3d, 0, sizeof(d3d));
    callbackCount = 0;
}

int d3d_RegisterCallbacks(D3DCallbackFn create, D3DCallbackFn release, D3DCallbackFn restore) {
    if (callbackCount >= D3D_MAX_CALLBACKS) {
        error_Report(__FILE__, __LINE__, 1, "d3d_RegisterCallbacks(): callback table full", nullptr, 0, 0);
        return 0;
    }
    callbacks[callbackCount++] = {create, release, restore};
    // With the device already up, the pass over the table in d3d_Init is over, so a late part gets
    // its create call here.
    if (d3d.deviceUp && create) create();
    return 1;
}

/*
d3d_BeginFrame

A lost device draws nothing until it can be reset; a device that can be reset
is reset here, then the frame is cleared to black and the scene begun.
*/
int d3d_BeginFrame(void) {
    // Refuses a second begin without an end, and any frame while the window is minimised.
    if (!d3d.deviceUp || !d3d.drawable || d3d.inScene) return 0;
    HRESULT hr = d3d.device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) return 0;
    if (hr == D3DERR_DEVICENOTRESET) {
        d3d_ResetDevice();
        // d3d_ResetDevice returns nothing, so testing the level again is how a failed reset is
        // noticed.
        if (D3D_FAILED(d3d.device->TestCooperativeLevel())) return 0;
    }
    d3d.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    if (D3D_FAILED(d3d.device->BeginScene())) return 0;
    d3d.inScene = 1;
    return 1;
}

// Does nothing unless d3d_BeginFrame returned 1 and no reset came in between, since
// d3d_ResetDevice clears inScene. The frame is counted whatever Present returns; a device lost
// there is noticed by the next d3d_BeginFrame.
void d3d_EndFrame(void) {
    if (!d3d.inScene) return;
    d3d.inScene = 0;
    d3d.device->EndScene();
    d3d.device->Present(nullptr, nullptr, nullptr, nullptr);
    d3d.framesPresented++;
}

int d3d_IsWindowed(void) { return d3d.windowed; }

void d3d_OnWindowResized(WPARAM wParam, LPARAM lParam) {
    if (!d3d.deviceUp || !d3d.windowed) return;
    RECT client;
    // An empty client area is skipped, so it never becomes the back-buffer size.
    if (GetClientRect(d3d.window, &client) && client.right > 0 && client.bottom > 0) {
        d3d.width = client.right;
        d3d.height = client.bottom;
        d3d_ResetDevice();
    }
}

void d3d_OnWindowSize(WPARAM wParam, LPARAM lParam) { d3d.drawable = wParam != SIZE_MINIMIZED; }

// If Reset fails, the release callbacks have run but the restore callbacks have not. A later
// d3d_BeginFrame may try again, so release callbacks must cope with running twice in a row.
void d3d_ResetDevice(void) {
    if (!d3d.deviceUp) return;
    d3d.inScene = 0;
    d3d_RunReleaseCallbacks();
    presentParams.Windowed = d3d.windowed;
    presentParams.BackBufferWidth = (uint32_t)d3d.width;
    presentParams.BackBufferHeight = (uint32_t)d3d.height;
    HRESULT hr = d3d.device->Reset(&presentParams);
    if (D3D_FAILED(hr)) {
        error_Report(__FILE__, __LINE__, 2, str_Format("d3d_ResetDevice(): Reset failed (0x%08X)", (uint32_t)hr),
                     nullptr, 0, 0);
        return;
    }
    d3d.resets++;
    d3d_RunRestoreCallbacks();
}

void d3d_ResetTextureBytes(void) { d3d.textureBytes = 0; }

int d3d_ScreenShot(int a, int b, int c) {
    if (!d3d.deviceUp) return 0;
    IDirect3DSurface8* surface = nullptr;
    if (D3D_FAILED(d3d.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) return 0;
    D3DLOCKED_RECT locked;
    if (D3D_FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        surface->Release();
        return 0;
    }
    // The result is ignored because the directory may exist already; if it could not be made,
    // fopen fails below.
    mkdir("ScreenShots", 0755);
    char path[64] = "";
    for (int n = 0; n < 1000; n++) {
        str_SafeSprintf(path, sizeof(path), "ScreenShots/ScreenShot%03i.tga", n);
        struct stat st;
        // A failing stat is taken to mean that the name is free.
        if (stat(path, &st) != 0) break;
    }
    FILE* f = fopen(path, "wb");
    int ok = 0;
    if (f) {
        uint32_t w = presentParams.BackBufferWidth, h = presentParams.BackBufferHeight;
        uint8_t header[18] = {};
        header[2] = 2;  // uncompressed true colour
        // TGA stores sizes low byte first: a width of 800 (0x320) gives 0x20, then 0x03.
        header[12] = (uint8_t)w;
        header[13] = (uint8_t)(w >> 8);
        header[14] = (uint8_t)h;
        header[15] = (uint8_t)(h >> 8);
        header[16] = 32;
        header[17] = 0x28;  // top-left origin, 8 alpha bits
        fwrite(header, 1, sizeof(header), f);
        for (uint32_t y = 0; y < h; y++) {
            // Rows lie Pitch bytes apart, which may be more than w * 4.
            const uint8_t* row = (const uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch;
            for (uint32_t x = 0; x < w; x++) {
                uint32_t p;
                memcpy(&p, row + x * 4, 4);
                // The file wants blue, green, red, alpha. The top byte of an X8R8G8B8 pixel holds
                // no alpha, so 0xFF is written instead: 0x00102030 becomes 30 20 10 FF.
                uint8_t px[4] = {(uint8_t)p, (uint8_t)(p >> 8), (uint8_t)(p >> 16), 0xFF};
                fwrite(px, 1, 4, f);
            }
        }
        // fclose writes out what is still buffered, so its failure also makes the result 0.
        ok = fclose(f) == 0;
    }
    surface->UnlockRect();
    surface->Release();
    return ok;
}

void d3d_SetAppActive(WPARAM wParam, LPARAM lParam) { d3d.appActive = wParam != 0; }

void d3d_SetGamma(float red, float green, float blue, int calibrate) {
    d3d.gamma[0] = red;
    d3d.gamma[1] = green;
    d3d.gamma[2] = blue;
    if (!d3d.deviceUp) return;
    D3DGAMMARAMP ramp;
    const float factors[3] = {red, green, blue};
    uint16_t* channels[3] = {ramp.red, ramp.green, ramp.blue};
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++) {
            // 257 stretches 0..255 over the full 16 bits, as 255 * 257 = 65535. With a factor of
            // 0.5, entry 128 becomes 32896 * 0.5 = 16448; with 2.0, entry 200 would be 102800 and
            // is held at 65535.
            float v = (float)(i * 257) * factors[c];
            channels[c][i] = v > 65535.0f ? 65535 : v < 0.0f ? 0 : (uint16_t)v;
        }
    d3d.device->SetGammaRamp(calibrate ? D3DSGR_CALIBRATE : D3DSGR_NO_CALIBRATION, &ramp);
}

void d3d_SetWindowsCursor(HCURSOR cursor) {}
void d3d_ShowD3DCursor(void) {}
void d3d_DestroyAllD3DCursors(void) {}

// The flag is flipped first because d3d_ResetDevice copies it into presentParams. Width and height
// are left alone here, so the reset keeps the current back-buffer size.
void d3d_ToggleFullscreen(void) {
    if (!d3d.deviceUp) return;
    d3d.windowed = !d3d.windowed;
    SDL_Window* w = d3d.window ? GetSDLWindow(d3d.window) : nullptr;
    if (w) SDL_SetWindowFullscreen(w, d3d.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    d3d_ResetDevice();
}
