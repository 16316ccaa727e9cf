// The Direct3D device layer (see d3d.h).
//
// The life of the device: d3d_Init enumerates the adapters and creates the
// device (ready, visible); frames run while it is usable. A device can be lost
// (nothing is drawn), then resettable; a reset releases every module's
// default-pool resources through the device functions (last registered
// first), resets the device, and restores them (first registered first).
// Mode changes, resizes and the full-screen toggle are resets too.
//
// A reset that fails leaves the layer not ready with its resources released;
// the next frame's device check tries again. The released flag makes sure the
// release functions run once per successful restore, whatever the number of
// tries in between.
#include "shared/render/d3d.h"

#include <SDL2/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/win32/winsdl.h"
#include "platform/win32/winview.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/framereport.h"

namespace {
// d3d_GetData hands out the address of this record, so code outside reads and writes the same
// state. d3d_Init zeroes it except for the registered device functions, so other settings made
// before d3d_Init do not survive it.
DeviceLayerState d3d;
// Holds the last error text as well as the adapter table, so the memset at the start of
// d3d_BuildDeviceList wipes an earlier message too.
D3DDeviceList deviceList;
// This pointer and the factory below live outside the layer state, so they survive both d3d_Init
// and d3d_Shutdown once set.
D3DEnumFn enumerator;
D3DCreateFn direct3dFactory;
int lostTraced;  // "device lost" is said once a loss

// Set by the test hook: versions that stand in for the device's.
struct ShaderOverride {
    // While nonzero, d3d_ReadShaderVersions and d3d_Init take the values below instead of the
    // device's. d3d_Shutdown clears the record, and a second d3d_Init goes through d3d_Shutdown,
    // so an override made while the layer is up has to be made again after that.
    int32_t active;
    uint32_t vertexVersion, pixelVersion;
    int32_t vertexConstants;
} shaderOverride;

// The draw-call counter stops here instead of overflowing a signed 32-bit integer.
constexpr int D3D_DRAW_CALL_CEILING = 0x7FFFFFFF;
constexpr DWORD D3D_FULLSCREEN_STYLE = 0x90080000u;  // popup + visible + system menu
// The upper half of a Direct3D vertex shader version token with version 0.0 in the lower half. A
// version is or-ed in, so 1.1 becomes 0xFFFE0101, and tokens of one kind can be compared as plain
// numbers.
constexpr uint32_t VS_VERSION_NONE = 0xFFFE0000u;
constexpr uint32_t PS_VERSION_NONE = 0xFFFF0000u;

// The three 8-bit-per-channel formats count as 32, R8G8B8 included; a format not named here counts
// as 16.
int d3d_BitsPerPixel(D3DFORMAT format) {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 32 : 16;
}

SDL_Window* d3d_SDLWindow(HWND window) { return window ? GetSDLWindow(window) : nullptr; }

// What the device presents into: an OpenGL view (the editor's 3D view) is
// handed over as it is, any other window as its SDL window.
void* d3d_DeviceWindow(HWND window) {
    if (window && winview_IsGLView(window)) return window;
    return d3d_SDLWindow(window);
}

// Null when the index lies outside the table, as with an empty table after a failed enumeration.
// The pointer goes into deviceList, so its contents change at the next d3d_BuildDeviceList.
AdapterRecord* d3d_CurrentAdapter(void) {
    if (d3d.currentAdapter < 0 || d3d.currentAdapter >= deviceList.adapterCount) return nullptr;
    return &deviceList.adapters[d3d.currentAdapter];
}

// Reads the device record's own mode index, not d3d.currentMode. An index out of range falls back
// to mode 0, and null means there is no device record or it has no modes.
const ModeRecord* d3d_CurrentMode(void) {
    DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    if (!device || device->modeCount == 0) return nullptr;
    int mode = device->currentMode >= 0 && device->currentMode < device->modeCount ? device->currentMode : 0;
    return &device->modes[mode];
}

void d3d_SetLastResultText(HRESULT hr, const char* text) {
    d3d_SetLastResult(hr);
    d3d_SetLastErrorText(text);
}

// ORU_TRACE_DEVICE: the device's life on standard error, for tests that
// watch a program from outside.
void d3d_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void d3d_Trace(const char* format, ...) {
    if (!envswitch_IsOn("ORU_TRACE_DEVICE", nullptr)) return;
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
}

// Prints the size held in the presentation parameters, for example "device reset 1024 768".
void d3d_TraceSize(const char* what) {
    d3d_Trace("device %s %u %u", what, (unsigned)d3d.presentParams.BackBufferWidth,
              (unsigned)d3d.presentParams.BackBufferHeight);
}

// The message buffer must hold D3D_MESSAGE_SIZE characters. The supported count is the part of
// FVFCaps under the texture-coordinate mask.
void d3d_FormatRequirement(const D3DCAPS8* caps, char* message) {
    str_SafeSprintf(message, D3D_MESSAGE_SIZE, "%d texture coordinate sets are required.  %d are supported",
                    D3D_MIN_TEXCOORD_SETS, (int)(caps->FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK));
}

// The back-buffer size and format: the client area in the desktop format in a
// window, the mode's own in full screen.
void d3d_SetBackBufferSize(void) {
    D3DPRESENT_PARAMETERS& pp = d3d.presentParams;
    AdapterRecord* adapter = d3d_CurrentAdapter();
    const ModeRecord* mode = d3d_CurrentMode();
    // A window without a client area, such as a minimised one, would ask for a 0 x 0 buffer, so
    // the default size from d3d_Init (400 x 300) stands in for a width or height that is not
    // positive. In full screen without a mode the old values stay.
    if (d3d.windowed) {
        int w = d3d.clientRect.right - d3d.clientRect.left, h = d3d.clientRect.bottom - d3d.clientRect.top;
        pp.BackBufferWidth = (uint32_t)(w > 0 ? w : d3d.defaultWidth);
        pp.BackBufferHeight = (uint32_t)(h > 0 ? h : d3d.defaultHeight);
        pp.BackBufferFormat = adapter ? adapter->desktopMode.Format : (D3DFORMAT)D3DFMT_X8R8G8B8;
    } else if (mode) {
        pp.BackBufferWidth = (uint32_t)mode->width;
        pp.BackBufferHeight = (uint32_t)mode->height;
        pp.BackBufferFormat = mode->format;
    }
}

// Clipping the cursor to the window in full screen is a pointer grab here.
void d3d_ApplyCursorClip(void) {
    SDL_Window* w = d3d_SDLWindow(d3d.window);
    // With clipping switched off the grab is left as it is, neither taken nor given back.
    if (!w || !d3d.clipCursorFullScreen) return;
    SDL_SetWindowGrab(w, d3d.windowed ? SDL_FALSE : SDL_TRUE);
}

// After a creation or reset: the back-buffer description, the full viewport,
// the cursor clip.
void d3d_AfterDeviceChange(void) {
    IDirect3DSurface8* back = nullptr;
    // Cleared first so that a failed GetBackBuffer leaves a size of 0 x 0 instead of the size from
    // before the change.
    memset(&d3d.backBufferDesc, 0, sizeof(d3d.backBufferDesc));
    if (D3D_SUCCEEDED(d3d.device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
        back->GetDesc(&d3d.backBufferDesc);
        // GetBackBuffer adds a reference to the surface. Kept, it would make the next device reset
        // fail.
        back->Release();
    }
    D3DVIEWPORT8 viewport = {0, 0, d3d.backBufferDesc.Width, d3d.backBufferDesc.Height, 0.0f, 1.0f};
    d3d_SetViewport(&viewport);
    if (!d3d.windowed && d3d.showCursorFullScreen && d3d.usesDeviceCursor) d3d.device->ShowCursor(1);
    d3d_ApplyCursorClip();
    d3d_RestoreD3DCursor();
}

void d3d_PlaceWindow(void) {
    // A child view (the editor's) stays where its parent lays it out.
    if (!d3d.window || GetParent(d3d.window)) return;
    // The rectangle holds edges, while SetWindowPos wants a position and a size, hence the
    // subtractions. HWND_NOTOPMOST also takes the window out of the topmost group.
    SetWindowPos(d3d.window, HWND_NOTOPMOST, d3d.windowRect.left, d3d.windowRect.top,
                 d3d.windowRect.right - d3d.windowRect.left, d3d.windowRect.bottom - d3d.windowRect.top,
                 SWP_SHOWWINDOW);
}

void d3d_ReadShaderVersions(void) {
    // The test hook stands for the card's own versions; the registry limits apply over them.
    d3d.vertexShaderVersion = shaderOverride.active ? shaderOverride.vertexVersion : d3d.caps.VertexShaderVersion;
    d3d.pixelShaderVersion = shaderOverride.active ? shaderOverride.pixelVersion : d3d.caps.PixelShaderVersion;
    // The low 16 bits of the stored value become a version token, and 0xFFFFFFFF means no limit.
    // The limit can lower the version but not raise it: 0x0101 on a card with 0xFFFE0200 gives
    // 0xFFFE0101, while 0x0300 changes nothing. A stored 0 turns vertex shaders off.
    if (registry_ValueExists("MaxVertexShader")) {
        uint32_t value = registry_ReadDword("MaxVertexShader");
        uint32_t version = VS_VERSION_NONE | (value & 0xFFFF);
        if (value != 0xFFFFFFFFu && version < d3d.vertexShaderVersion) d3d.vertexShaderVersion = version;
    }
    // The same rule with the pixel shader prefix: a stored 0x0104 against a card's 0xFFFF0200
    // gives 0xFFFF0104.
    if (registry_ValueExists("MaxPixelShader")) {
        uint32_t value = registry_ReadDword("MaxPixelShader");
        uint32_t version = PS_VERSION_NONE | (value & 0xFFFF);
        if (value != 0xFFFFFFFFu && version < d3d.pixelShaderVersion) d3d.pixelShaderVersion = version;
    }
}

// Builds texts such as "HAL (hw vp): " followed by the adapter's name; other device types go
// without the name. It reads d3d.behaviorFlags, so that must be set before the call.
void d3d_BuildDescription(const AdapterRecord* adapter, const DeviceRecord* device) {
    const char* type = device->deviceType == D3DDEVTYPE_HAL   ? "HAL"
                       : device->deviceType == D3DDEVTYPE_REF ? "REF"
                                                              : "SW";
    bool hal = device->deviceType == D3DDEVTYPE_HAL;
    const char* vp;
    // A pure device carries the hardware flag as well, so this test has to come before the plain
    // hardware one.
    if ((d3d.behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (d3d.behaviorFlags & D3DCREATE_PUREDEVICE))
        vp = hal ? " (pure hw vp)" : " (simulated pure hw vp)";
    else if (d3d.behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)
        vp = hal ? " (hw vp)" : " (simulated hw vp)";
    else if (d3d.behaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING)
        vp = hal ? " (mixed vp)" : " (simulated mixed vp)";
    else
        vp = " (sw vp)";
    // Larger than the stored description, so the text is put together whole and cut once by the
    // copy at the end.
    char text[D3D_MESSAGE_SIZE + 64];
    if (hal)
        snprintf(text, sizeof(text), "%s%s: %s", type, vp, adapter->identifier.Description);
    else
        snprintf(text, sizeof(text), "%s%s", type, vp);
    str_SafeCopy(d3d.deviceDescription, text, D3D_DESCRIPTION_SIZE);  // cut to 89 characters
}

/*
d3d_EnumAdapter

Fills one adapter record: its modes of at least 800 x 600 (one per size and
format), sorted, each of a display format the device can use with the DXT
texture formats and a depth-stencil format. False when no mode is usable.
*/
bool d3d_EnumAdapter(IDirect3D8* direct3d, uint32_t index, AdapterRecord* adapter) {
    // The caller hands over the same slot again when the adapter before was unusable, so what that
    // one left behind is cleared here.
    memset(adapter, 0, sizeof(*adapter));
    if (D3D_FAILED(direct3d->GetAdapterIdentifier(index, D3DENUM_NO_WHQL_LEVEL, &adapter->identifier))) return false;
    // Both names are used later as C strings, so the last byte is forced to zero whatever the
    // driver filled in.
    adapter->identifier.Description[sizeof(adapter->identifier.Description) - 1] = 0;
    adapter->identifier.Driver[sizeof(adapter->identifier.Driver) - 1] = 0;
    if (D3D_FAILED(direct3d->GetAdapterDisplayMode(index, &adapter->desktopMode))) return false;

    ModeRecord modes[D3D_MAX_COLLECTED_MODES];
    int modeCount = 0;
    D3DFORMAT formats[D3D_MAX_COLLECTED_FORMATS];
    int formatCount = 0;
    // The desktop format takes entry 0 before the modes are read. The windowed check near the end
    // relies on that when it looks at usable[0].
    formats[formatCount++] = adapter->desktopMode.Format;
    uint32_t available = direct3d->GetAdapterModeCount(index);
    for (uint32_t m = 0; m < available; m++) {
        D3DDISPLAYMODE mode;
        if (D3D_FAILED(direct3d->EnumAdapterModes(index, m, &mode))) continue;
        if (mode.Width < 800 || mode.Height < 600) continue;
        // Direct3D lists a size and format once per refresh rate; one entry is kept, since the
        // presentation parameters ask for no particular rate.
        bool seen = false;
        for (int k = 0; k < modeCount && !seen; k++)
            seen = modes[k].width == (int32_t)mode.Width && modes[k].height == (int32_t)mode.Height &&
                   modes[k].format == mode.Format;
        if (seen) continue;
        // When the table is full further modes are dropped, but their formats are still collected
        // below.
        if (modeCount < D3D_MAX_COLLECTED_MODES) {
            memset(&modes[modeCount], 0, sizeof(ModeRecord));
            modes[modeCount].width = (int32_t)mode.Width;
            modes[modeCount].height = (int32_t)mode.Height;
            modes[modeCount].format = mode.Format;
            modeCount++;
        }
        bool known = false;
        for (int f = 0; f < formatCount && !known; f++) known = formats[f] == mode.Format;
        if (!known && formatCount < D3D_MAX_COLLECTED_FORMATS) formats[formatCount++] = mode.Format;
    }
    // d3d_CompareModes sets the order of the final mode table, and callers choose modes by index,
    // so changing the comparison changes what a given index means.
    qsort(modes, (size_t)modeCount, sizeof(ModeRecord),
          [](const void* a, const void* b) { return d3d_CompareModes((const ModeRecord*)a, (const ModeRecord*)b); });

    DeviceRecord* device = &adapter->devices[0];
    memset(device, 0, sizeof(*device));
    device->deviceType = D3DDEVTYPE_HAL;
    if (D3D_FAILED(direct3d->GetDeviceCaps(index, D3DDEVTYPE_HAL, &device->caps))) return false;
    str_SafeCopy(device->description, "HAL", sizeof(device->description));
    // A device short of texture coordinate sets stays in the table; only the message is written
    // here. d3d_Initialize3DEnvironment repeats the check and refuses to create the device.
    if (D3D_FAILED(d3d_CheckDeviceRequirements(&device->caps, nullptr)))
        d3d_FormatRequirement(&device->caps, d3d.requirementMessage);

    // Both arrays run parallel to formats: entry f says whether that format passed the tests below
    // and which depth-stencil format goes with it.
    bool usable[D3D_MAX_COLLECTED_FORMATS] = {};
    D3DFORMAT depth[D3D_MAX_COLLECTED_FORMATS] = {};
    for (int f = 0; f < formatCount; f++) {
        // Asks for display and back buffer in the same format and for full screen (the last
        // argument is 0).
        if (D3D_FAILED(direct3d->CheckDeviceType(index, D3DDEVTYPE_HAL, formats[f], formats[f], 0))) continue;
        bool dxt = true;
        // One missing DXT format is enough to rule the display format out, and with it the modes
        // that use it.
        for (D3DFORMAT t : {(D3DFORMAT)D3DFMT_DXT1, (D3DFORMAT)D3DFMT_DXT3, (D3DFORMAT)D3DFMT_DXT5})
            dxt = dxt &&
                  D3D_SUCCEEDED(direct3d->CheckDeviceFormat(index, D3DDEVTYPE_HAL, formats[f], 0, D3DRTYPE_TEXTURE, t));
        if (!dxt) {
            // This text stays in the device list when no adapter turns out usable, because
            // d3d_BuildDeviceList puts in its general message only if the text is empty.
            d3d_SetLastResultText(D3DERR_NOTAVAILABLE,
                                  text_GetTextOr(TEXT_DEVICE_NOT_AVAILABLE_ID, "The device is not available."));
            continue;
        }
        // d3d_FindDepthStencilFormat asks d3d.direct3d, which d3d_BuildDeviceList points at the
        // object being enumerated. Without a depth buffer the test is skipped and depth[f] stays
        // zero.
        if (d3d.useDepthBuffer && !d3d_FindDepthStencilFormat(index, D3DDEVTYPE_HAL, formats[f], &depth[f])) continue;
        usable[f] = true;
    }

    uint32_t behavior = d3d_ChooseVertexProcessing(&device->caps);
    for (int m = 0; m < modeCount && device->modeCount < D3D_MAX_MODES; m++) {
        int f = 0;
        while (f < formatCount && formats[f] != modes[m].format) f++;
        // A mode whose format did not fit into the format table ends with f equal to formatCount
        // and is dropped, as is one whose format failed a test above.
        if (f == formatCount || !usable[f]) continue;
        ModeRecord& out = device->modes[device->modeCount++];
        out = modes[m];
        out.bitsPerPixel = d3d_BitsPerPixel(modes[m].format);
        out.behavior = behavior;
        out.depthStencilFormat = depth[f];
    }
    // Picks a default of 800 x 600, preferring the 8-bit-per-channel formats. Higher format values
    // sort first, so R5G6B5 (23) is met before X8R8G8B8 (22): the 16-bit mode is noted, then
    // replaced by the 32-bit one, where the loop stops. Without an 800 x 600 mode the index stays
    // 0. For the device in use, d3d_Create3DEnvironment later stores the caller's index over this.
    for (int m = 0; m < device->modeCount; m++) {
        const ModeRecord& mode = device->modes[m];
        if (mode.width != 800 || mode.height != 600) continue;
        device->currentMode = m;
        if (mode.format == D3DFMT_A8R8G8B8 || mode.format == D3DFMT_R8G8B8 || mode.format == D3DFMT_X8R8G8B8) break;
    }
    // usable[0] speaks for the desktop format, which a window has to share, so a desktop format
    // that failed the tests rules out running in a window.
    if (usable[0] && (device->caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED)) {
        device->canRunWindowed = 1;
        device->windowed = 1;
    }
    // The count stays 0 when no mode passed, and the false result lets the caller reuse the slot.
    if (device->modeCount > 0) adapter->deviceCount = 1;
    return adapter->deviceCount > 0;
}

// Windowed back buffers follow the desktop's format: read it again (a mode
// change outside the program may have changed it) and the client size.
void d3d_RefreshWindowedPresentation(void) {
    // If the desktop mode cannot be read, the earlier format is kept.
    AdapterRecord* adapter = d3d_CurrentAdapter();
    if (adapter && d3d.direct3d &&
        D3D_SUCCEEDED(d3d.direct3d->GetAdapterDisplayMode((uint32_t)d3d.currentAdapter, &adapter->desktopMode)))
        d3d.presentParams.BackBufferFormat = adapter->desktopMode.Format;
    if (d3d.window) {
        RECT client;
        // A client rectangle starts at 0, 0, so right and bottom are its width and height. An
        // empty one, as when minimised, leaves the earlier back-buffer size in place.
        if (GetClientRect(d3d.window, &client) && client.right > 0 && client.bottom > 0) {
            d3d_UpdateWindowRects(d3d.window);
            d3d.presentParams.BackBufferWidth = (uint32_t)client.right;
            d3d.presentParams.BackBufferHeight = (uint32_t)client.bottom;
        }
    }
}

// Puts black on the screen and into the next back buffer before a reset, so the last frame is not
// left showing while the reset runs. The device must exist. The results are ignored: if the device
// cannot draw, the reset that follows is still tried.
void d3d_ClearPresentClear(void) {
    d3d.inScene = 0;
    d3d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d3d.device->Present(nullptr, nullptr, nullptr, nullptr);
    d3d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
}
}  // namespace

DeviceLayerState* d3d_GetData(void) { return &d3d; }

void d3d_SetLastResult(HRESULT hr) { d3d.lastResult = hr; }

void d3d_SetLastErrorText(const char* text) {
    // Null gives an empty text. A longer text is cut to D3D_LAST_ERROR_TEXT_MAX characters, and
    // strnlen does not read past that limit; the buffer needs one more byte for the terminator.
    size_t n = text ? strnlen(text, D3D_LAST_ERROR_TEXT_MAX) : 0;
    memcpy(deviceList.lastResult, text ? text : "", n);
    deviceList.lastResult[n] = 0;
}

HRESULT d3d_GetLastResult(void) { return d3d.lastResult; }
const char* d3d_GetLastErrorText(void) { return deviceList.lastResult; }
const D3DDeviceList* d3d_GetDeviceList(void) { return &deviceList; }
// Takes effect at the next d3d_BuildDeviceList; null goes back to asking Direct3D.
void d3d_SetEnumerator(D3DEnumFn enumerate) { enumerator = enumerate; }
// Used at the next d3d_Create3DEnvironment, with null meaning Direct3DCreate8. The layer calls
// Release on the object it gets, so the function must hand over a reference.
void d3d_SetDirect3DFactory(D3DCreateFn create) { direct3dFactory = create; }

// Null when either the adapter or the device index is outside its table; callers use this as their
// test for a usable selection.
DeviceRecord* d3d_GetCurrentDeviceRecord(void) {
    AdapterRecord* adapter = d3d_CurrentAdapter();
    if (!adapter || d3d.currentDevice < 0 || d3d.currentDevice >= adapter->deviceCount) return nullptr;
    return &adapter->devices[d3d.currentDevice];
}

// The three values apply at once, without the registry limits. The stored copy makes a following
// d3d_Init use them as well, and there the registry limits are applied to the two versions.
void d3d_OverrideShaderSupport(uint32_t vertexShaderVersion, uint32_t pixelShaderVersion, int vertexConstants) {
    shaderOverride.active = 1;
    shaderOverride.vertexVersion = vertexShaderVersion;
    shaderOverride.pixelVersion = pixelShaderVersion;
    shaderOverride.vertexConstants = vertexConstants;
    d3d.vertexShaderVersion = vertexShaderVersion;
    d3d.pixelShaderVersion = pixelShaderVersion;
    d3d.vertexConstantCount = vertexConstants;
}

// ---------------------------------------------------------------- enumeration

int d3d_CompareModes(const ModeRecord* a, const ModeRecord* b) {
    // Higher format values come first, then narrower before wider and lower before higher. R5G6B5
    // (23) at 1024 x 768 therefore precedes X8R8G8B8 (22) at 800 x 600.
    if (a->format != b->format) return a->format > b->format ? -1 : 1;
    if (a->width != b->width) return a->width < b->width ? -1 : 1;
    if (a->height != b->height) return a->height < b->height ? -1 : 1;
    return 0;
}

int d3d_FindDepthStencilFormat(uint32_t adapter, D3DDEVTYPE deviceType, D3DFORMAT format, D3DFORMAT* depthFormat) {
    struct Candidate {
        D3DFORMAT format;
        int maxDepth, maxStencil;
    };
    // The order is the preference: the first candidate that passes is taken. With 16 depth bits
    // and no stencil wanted, D16 is tried first. With 1 stencil bit wanted as well, D16, D15S1 (15
    // depth bits) and D24X8 are passed over and D24S8 is the first one asked about.
    static const Candidate candidates[] = {
        {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},   {D3DFMT_D24X8, 24, 0},
        {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
    };
    IDirect3D8* direct3d = d3d.direct3d;
    if (!direct3d || !depthFormat) return 0;
    for (const Candidate& c : candidates) {
        if (d3d.minDepthBits > c.maxDepth || d3d.minStencilBits > c.maxStencil) continue;
        if (D3D_FAILED(direct3d->CheckDeviceFormat(adapter, deviceType, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                   c.format)))
            continue;
        // A format can exist as a depth surface and still not work with the given render target,
        // so Direct3D has to be asked both questions.
        if (D3D_FAILED(direct3d->CheckDepthStencilMatch(adapter, deviceType, format, format, c.format))) continue;
        *depthFormat = c.format;
        return 1;
    }
    // On failure *depthFormat is left untouched.
    return 0;
}

/*
d3d_BuildDeviceList

Every adapter Direct3D reports, while the table has room; an adapter counts
when one of its devices has a usable mode.
*/
HRESULT d3d_BuildDeviceList(IDirect3D8* direct3d) {
    memset(&deviceList, 0, sizeof(deviceList));
    // The replacement function is tried before the null check below, so a table can be built
    // without a Direct3D object.
    if (enumerator) {
        int count = enumerator(&deviceList);
        // Later code indexes the table by these counts, so they are brought into range here. The
        // adapter count is clamped, while a device or mode count out of range becomes 0, which
        // makes that adapter or device offer nothing.
        if (count < 0) count = 0;
        if (count > D3D_MAX_ADAPTERS) count = D3D_MAX_ADAPTERS;
        deviceList.adapterCount = count;
        for (int i = 0; i < count; i++) {
            AdapterRecord& a = deviceList.adapters[i];
            if (a.deviceCount < 0 || a.deviceCount > D3D_MAX_DEVICES) a.deviceCount = 0;
            for (int k = 0; k < a.deviceCount; k++)
                if (a.devices[k].modeCount < 0 || a.devices[k].modeCount > D3D_MAX_MODES) a.devices[k].modeCount = 0;
        }
        return count > 0 ? D3D_OK : D3DAPPERR_NOCOMPATIBLEDEVICES;
    }
    if (!direct3d) {
        d3d_SetLastResultText(D3DERR_NOTAVAILABLE, "Direct3DCreate8 failed");
        return D3DAPPERR_NOCOMPATIBLEDEVICES;
    }
    // The enumeration asks the object it is given (the video dialog's, before the device exists).
    IDirect3D8* saved = d3d.direct3d;
    d3d.direct3d = direct3d;
    // Before d3d_Init these settings are still zero, and the enumeration would skip its
    // depth-stencil test. During d3d_Init the depth bits are already 16, so nothing changes.
    if (d3d.minDepthBits == 0 && !d3d.initialised) {
        d3d.minDepthBits = 16;
        d3d.useDepthBuffer = 1;
    }
    uint32_t adapters = direct3d->GetAdapterCount();
    // The count moves on only when an adapter is usable, so an unusable one is overwritten by the
    // next and the table has no gaps.
    for (uint32_t i = 0; i < adapters && deviceList.adapterCount < D3D_MAX_ADAPTERS; i++)
        if (d3d_EnumAdapter(direct3d, i, &deviceList.adapters[deviceList.adapterCount])) deviceList.adapterCount++;
    // Wipes the slot an unusable last adapter may have half filled, along with the untouched ones.
    // With a full table the size is 0 and nothing is written.
    memset(&deviceList.adapters[deviceList.adapterCount], 0,
           sizeof(AdapterRecord) * (size_t)(D3D_MAX_ADAPTERS - deviceList.adapterCount));
    // Puts back the layer's own object, which is null when the enumeration runs before the device
    // exists.
    d3d.direct3d = saved;
    if (deviceList.adapterCount == 0) {
        // A more exact reason noted by d3d_EnumAdapter is kept.
        if (!deviceList.lastResult[0]) d3d_SetLastResultText(D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE");
        return D3DAPPERR_NOCOMPATIBLEDEVICES;
    }
    return D3D_OK;
}

// Null caps pass the check. The message is written on failure only and needs D3D_MESSAGE_SIZE
// characters; a null message asks for the verdict alone.
HRESULT d3d_CheckDeviceRequirements(const D3DCAPS8* caps, char* message) {
    if (!caps) return D3D_OK;
    if ((int)(caps->FVFCaps & D3DFVFCAPS_TEXCOORDCOUNTMASK) >= D3D_MIN_TEXCOORD_SETS) return D3D_OK;
    if (message) d3d_FormatRequirement(caps, message);
    return D3D_E_FAIL;
}

// Chooses between hardware and software only. The mixed and pure modes that d3d_BuildDescription
// can name are not picked here.
uint32_t d3d_ChooseVertexProcessing(const D3DCAPS8* caps) {
    return (caps->DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                            : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
}

// ---------------------------------------------------------------- bring-up

/*
d3d_Init

Brings the layer up for the window: defaults, the window's rectangles, the
environment (enumeration and device), gamma, the derived limits and the few
states locked for the whole run (until the first reset).
*/
int d3d_Init(HWND window, int useFullScreenSize, int adapter, int device, int mode) {
    // A second call takes the old device down first. That also empties the function list, so
    // modules must register again before this call if their restore functions are to run in it.
    if (d3d.initialised) d3d_Shutdown();
    d3d_ResetStateCache();
    // Modules may register before the layer comes up, so their functions are carried across the
    // memset; the restore functions then run when the device is created.
    DeviceFunctionEntry functions[D3D_MAX_DEVICE_FUNCTIONS];
    memcpy(functions, d3d.functions, sizeof(functions));
    int functionCount = d3d.functionCount;
    memset(&d3d, 0, sizeof(d3d));
    memcpy(d3d.functions, functions, sizeof(functions));
    d3d.functionCount = functionCount;
    str_SafeCopy(d3d.title, "D3D8 Application", sizeof(d3d.title));
    d3d.defaultWidth = 400;
    d3d.defaultHeight = 300;
    d3d.minDepthBits = 16;
    d3d.minStencilBits = 0;
    d3d.showCursorFullScreen = 1;
    d3d.clipCursorFullScreen = 1;
    d3d.appActive = 1;
    d3d.gamma[0] = d3d.gamma[1] = d3d.gamma[2] = 1.0f;
    d3d.frameColour = 0xFF000000u;
    d3d.window = d3d.focusWindow = window;
    d3d.menu = nullptr;  // the game window has no menu bar
    d3d_SetLastResult(0);
    d3d_SetLastErrorText(nullptr);
    lostTraced = 0;
    // Kept so that d3d_ApplyWindowStyle can give the window's own style back after full screen.
    d3d.savedStyle = d3d.appliedStyle = window ? GetWindowStyle(window) : 0;
    // The adapter and mode numbers are stored unchecked, because the table does not exist yet;
    // d3d_Create3DEnvironment replaces those out of range with 0.
    d3d.currentAdapter = adapter;
    d3d.currentDevice = device;
    d3d.currentMode = mode;
    // Affects the rectangles only: the layer still starts windowed, with the screen's size as its
    // client area.
    if (useFullScreenSize) {
        d3d.windowRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        d3d.clientRect = d3d.windowRect;
    } else if (window) {
        GetWindowRect(window, &d3d.windowRect);
        GetClientRect(window, &d3d.clientRect);
    } else {
        d3d.windowRect = {0, 0, d3d.defaultWidth, d3d.defaultHeight};
        d3d.clientRect = d3d.windowRect;
    }
    // Has to be set before the environment is created, since the window style and the back-buffer
    // size are derived from it.
    d3d.windowed = 1;
    d3d.useDepthBuffer = 1;
    // On failure d3d_Create3DEnvironment has already released what it made, and initialised stays
    // 0. The error text can be read with d3d_GetLastErrorText.
    if (D3D_FAILED(d3d_Create3DEnvironment())) {
        d3d_Trace("device none %s", deviceList.lastResult[0] ? deviceList.lastResult : "no usable device");
        return 0;
    }
    d3d_InitCursorMode();

    d3d_SetGamma(1.0f, 1.0f, 1.0f, 1);
    // Read after creation because d3d.caps is filled from the finished device. The test hook's
    // count replaces it on the next line.
    d3d.vertexConstantCount = (int32_t)d3d.caps.MaxVertexShaderConst;
    if (shaderOverride.active) d3d.vertexConstantCount = shaderOverride.vertexConstants;
    d3d.pixelConstantCount = 8;
    d3d.vertexStreamCount = (int32_t)d3d.caps.MaxStreams;
    // A count of 0 or -1 is taken as one stream, so later code has at least one to use.
    if (d3d.vertexStreamCount == 0 || d3d.vertexStreamCount == -1) d3d.vertexStreamCount = 1;
    d3d.conditionalNonPow2 = (d3d.caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ? 1 : 0;
    if (d3d.caps.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE) {
        // 15 is the four channel bits together: red 1, green 2, blue 4, alpha 8. The value is set
        // before the state is locked.
        d3d_SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        d3d_LockRenderState(D3DRS_COLORWRITEENABLE, 1);
    }
    if (!(d3d.caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE)) {
        // Without range-based fog in the device the state is held at off.
        d3d_SetRenderState(D3DRS_RANGEFOGENABLE, 0);
        d3d_LockRenderState(D3DRS_RANGEFOGENABLE, 1);
    }
    d3d_ResetShaderConstants();
    // Set last, so a failed bring-up does not count as initialised and the next d3d_Init does not
    // start with a shutdown.
    d3d.initialised = 1;
    d3d_TraceSize("ready");
    return 1;
}

/*
d3d_Create3DEnvironment

The Direct3D object, the enumeration, the stored device and mode choices
(each checked against the table), then the device.
*/
HRESULT d3d_Create3DEnvironment(void) {
    d3d.direct3d = direct3dFactory ? direct3dFactory(D3D_SDK_VERSION) : Direct3DCreate8(D3D_SDK_VERSION);
    if (!d3d.direct3d) {
        d3d_SetLastResultText(D3DERR_NOTAVAILABLE, "Direct3DCreate8 failed");
        return D3D_E_FAIL;
    }
    HRESULT hr = d3d_BuildDeviceList(d3d.direct3d);
    // The caller's number may be stale or negative; with at least one adapter in the table, number
    // 0 is valid.
    if (D3D_SUCCEEDED(hr) && (d3d.currentAdapter < 0 || d3d.currentAdapter >= deviceList.adapterCount)) {
        REPORT(ERROR_LEVEL_WARNING, "Adapter %d is not available; using adapter 0", (int)d3d.currentAdapter);
        d3d.currentAdapter = 0;
    }
    if (D3D_SUCCEEDED(hr)) {
        AdapterRecord* adapter = &deviceList.adapters[d3d.currentAdapter];
        uint32_t index = registry_ValueExists("D3DDeviceIndex") ? registry_ReadDword("D3DDeviceIndex") : 0;
        // The stored index may come from another machine: it must name a device of the table.
        if (index >= (uint32_t)adapter->deviceCount) {
            REPORT(ERROR_LEVEL_WARNING, "D3DDeviceIndex %u names no device; using device 0", index);
            index = 0;
        }
        d3d.currentDevice = (int32_t)index;
        adapter->currentDevice = (int32_t)index;
        DeviceRecord* device = &adapter->devices[index];
        // An index that does not fit this device becomes mode 0. The result is stored in the layer
        // and in the device record, and d3d_CurrentMode reads the latter.
        if (d3d.currentMode < 0 || d3d.currentMode >= device->modeCount) d3d.currentMode = 0;
        device->currentMode = d3d.currentMode;
        if (device->windowed) d3d.windowed = 1;
        hr = d3d_Initialize3DEnvironment();
    }
    // The device goes before the Direct3D object that made it, and it may be null, since
    // d3d_Initialize3DEnvironment can fail before creating one. Both pointers are cleared so that
    // later calls see no device.
    if (D3D_FAILED(hr)) {
        if (d3d.device) d3d.device->Release();
        d3d.device = nullptr;
        d3d.direct3d->Release();
        d3d.direct3d = nullptr;
        return D3D_E_FAIL;
    }
    AdapterRecord* adapter = d3d_CurrentAdapter();
    // The search is case-sensitive and relies on the terminator d3d_EnumAdapter puts at the end of
    // the name.
    d3d.radeon = adapter && strstr(adapter->identifier.Description, "RADEON") != nullptr;
    d3d.ready = 1;
    return D3D_OK;
}

// Clears the whole structure and leaves the back-buffer size and format at zero, so
// d3d_SetBackBufferSize must run afterwards.
void d3d_BuildPresentParameters(void) {
    D3DPRESENT_PARAMETERS& pp = d3d.presentParams;
    memset(&pp, 0, sizeof(pp));
    DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    const ModeRecord* mode = d3d_CurrentMode();
    pp.BackBufferCount = 1;
    pp.Windowed = device ? device->windowed : d3d.windowed;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = d3d_DeviceWindow(d3d.window);
    pp.EnableAutoDepthStencil = d3d.useDepthBuffer;
    pp.AutoDepthStencilFormat = mode ? mode->depthStencilFormat : (D3DFORMAT)D3DFMT_UNKNOWN;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;  // screenshots read the back buffer
    // A window takes no refresh rate of its own, and in full screen 0 leaves the choice to the
    // driver.
    pp.FullScreen_RefreshRateInHz = 0;
    pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
}

/*
d3d_Initialize3DEnvironment

Creates the device on the current adapter, device and mode, after checking
the texture-coordinate requirement; reads what the device offers and runs the
restore functions so that every module finds its resources.
*/
HRESULT d3d_Initialize3DEnvironment(void) {
    AdapterRecord* adapter = d3d_CurrentAdapter();
    DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    const ModeRecord* mode = d3d_CurrentMode();
    // Without an adapter, a device and at least one mode there is nothing to create; the window is
    // not touched in that case.
    if (!adapter || !device || !mode) return D3D_E_FAIL;
    d3d_ApplyWindowStyle();
    d3d_BuildPresentParameters();
    d3d_SetBackBufferSize();

    // Tested on the enumerated caps first, so a card that falls short is reported without a device
    // being made.
    if (D3D_FAILED(d3d_CheckDeviceRequirements(&device->caps, d3d.requirementMessage))) {
        char text[1024];
        str_FormatPositional(text, sizeof(text), text_GetTextOr(TEXT_DEVICE_REQUIREMENT_ID, "%1: %2"), 2,
                             adapter->identifier.Description, d3d.requirementMessage);
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "D3D Requirment failure", "%s", text);
        return D3D_E_FAIL;
    }
    HRESULT hr =
        d3d.direct3d->CreateDevice((uint32_t)d3d.currentAdapter, device->deviceType, d3d_DeviceWindow(d3d.focusWindow),
                                   mode->behavior, &d3d.presentParams, &d3d.device);
    // A null device counts as a failure even when the call reports success; the return below then
    // turns the success code into an error.
    if (D3D_FAILED(hr) || !d3d.device) {
        d3d.device = nullptr;
        char text[1024];
        str_FormatPositional(
            text, sizeof(text),
            text_GetTextOr(TEXT_DEVICE_NOT_CREATED_ID, "The Direct3D device could not be created on %1."), 1,
            adapter->identifier.Description);
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "D3D Creation Error", "%s", text);
        d3d.lastResult = hr;
        return D3D_FAILED(hr) ? hr : D3D_E_FAIL;
    }
    if (d3d.windowed) d3d_PlaceWindow();
    d3d.pureDevice = (mode->behavior & D3DCREATE_PUREDEVICE) ? 1 : 0;
    // The created device's caps can differ from the enumerated ones, for instance with the kind of
    // vertex processing, so they are read again and the requirement is checked a second time.
    d3d.device->GetDeviceCaps(&d3d.caps);
    if (D3D_FAILED(d3d_CheckDeviceRequirements(&d3d.caps, d3d.requirementMessage))) {
        char text[1024];
        str_FormatPositional(text, sizeof(text), text_GetTextOr(TEXT_DEVICE_REQUIREMENT_ID, "%1: %2"), 2,
                             adapter->identifier.Description, d3d.requirementMessage);
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "D3D Requirment failure", "%s", text);
        // The device exists by now, so this failure has to release it, unlike the earlier check.
        d3d.device->Release();
        d3d.device = nullptr;
        return D3D_E_FAIL;
    }
    // Set before d3d_BuildDescription, which reads it. The buffer creation functions also use it
    // to decide on software processing.
    d3d.behaviorFlags = mode->behavior;
    d3d_ReadShaderVersions();
    d3d_BuildDescription(adapter, device);
    d3d_AfterDeviceChange();
    // A new device starts with default states, so the remembered ones are dropped before the
    // restore functions set theirs.
    d3d_ResetStateCache();
    d3d_RunRestoreCallbacks();
    // The resources exist again, so the next reset must release them once more.
    d3d.resourcesReleased = 0;
    d3d.visible = 1;
    return D3D_OK;
}

void d3d_Shutdown(void) {
    // Leaves full screen and frees the pointer first, while d3d.windowed still tells how the
    // window was shown. The null checks let this run when there is no window or no device.
    SDL_Window* w = d3d_SDLWindow(d3d.window);
    if (w && !d3d.windowed) SDL_SetWindowFullscreen(w, 0);
    if (w) SDL_SetWindowGrab(w, SDL_FALSE);
    d3d.visible = 0;
    d3d.ready = 0;
    d3d.inScene = 0;
    if (d3d.device) d3d.device->Release();
    if (d3d.direct3d) d3d.direct3d->Release();
    d3d.device = nullptr;
    d3d.direct3d = nullptr;
    d3d.initialised = 0;
    d3d_ClearCursorMode();
    // The modules that registered are gone with the program (or the test).
    d3d.functionCount = 0;
    d3d.resourcesReleased = 0;
    memset(&shaderOverride, 0, sizeof(shaderOverride));
}

// ---------------------------------------------------------------- modes and window

void d3d_GetDisplayMode(int index, int32_t* width, int32_t* height) {
    // A bad index or a missing device gives 0 x 0. Either output pointer may be null.
    DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    int32_t w = 0, h = 0;
    if (device && index >= 0 && index < device->modeCount) {
        w = device->modes[index].width;
        h = device->modes[index].height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

// The result 0 can mean mode 0 as well as no device.
int d3d_GetCurrentDisplayMode(void) {
    DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    return device ? device->currentMode : 0;
}

int d3d_SetDisplayMode(int index) {
    DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    if (!d3d.device || !device || index < 0 || index >= device->modeCount) return 0;
    D3DPRESENT_PARAMETERS& pp = d3d.presentParams;
    // In a window the back buffer follows the client area, not the chosen mode. The index is still
    // recorded on success, and a later switch to full screen uses it.
    if (d3d.windowed) {
        d3d_UpdateWindowRects(d3d.focusWindow);
        AdapterRecord* adapter = d3d_CurrentAdapter();
        pp.BackBufferWidth = (uint32_t)(d3d.clientRect.right - d3d.clientRect.left);
        pp.BackBufferHeight = (uint32_t)(d3d.clientRect.bottom - d3d.clientRect.top);
        pp.BackBufferFormat = adapter->desktopMode.Format;
    } else {
        const ModeRecord& mode = device->modes[index];
        pp.BackBufferWidth = (uint32_t)mode.width;
        pp.BackBufferHeight = (uint32_t)mode.height;
        pp.BackBufferFormat = mode.format;
        pp.AutoDepthStencilFormat = mode.depthStencilFormat;
    }
    // Marked not ready during the reset. If it fails the flag stays down and the new parameters
    // stay in place, so d3d_CheckDevice tries again with them.
    d3d.ready = 0;
    if (D3D_FAILED(d3d_Reset3DEnvironment())) return 0;
    d3d.ready = 1;
    // Recorded only after a successful reset, so a failed change keeps the old index.
    device->currentMode = index;
    d3d.currentMode = index;
    return 1;
}

int d3d_IsWindowed(void) { return d3d.windowed; }

// The window layer has no style setter: the style is kept for the window's
// owner to read, and the full-screen switch itself is the device's (its reset
// makes the window full screen or gives it back its size).
void d3d_ApplyWindowStyle(void) { d3d.appliedStyle = d3d.windowed ? d3d.savedStyle : D3D_FULLSCREEN_STYLE; }

void d3d_UpdateWindowRects(HWND window) {
    // Without a window the earlier rectangles are kept. The window rectangle is in screen
    // coordinates, while the client rectangle starts at 0, 0.
    if (!window) return;
    GetWindowRect(window, &d3d.windowRect);
    GetClientRect(window, &d3d.clientRect);
}

/*
d3d_ToggleFullscreen

Switches the presentation with a reset. When a reset back into a window fails,
the device is made again, in a window, on the first device that can run in one.
*/
HRESULT d3d_ToggleFullscreen(void) {
    DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    if (!d3d.device || !device) return D3D_E_FAIL;
    // Going to full screen is tried from a window without a further test, but going back needs a
    // device that can run in one; otherwise control drops to the search below.
    if (d3d.windowed || device->canRunWindowed) {
        d3d.ready = 0;
        d3d.windowed = !d3d.windowed;
        // The layer and the device record each hold a windowed flag. They are changed together
        // because d3d_BuildPresentParameters reads the record's when the device is made again.
        device->windowed = d3d.windowed;
        d3d_ApplyWindowStyle();
        D3DPRESENT_PARAMETERS& pp = d3d.presentParams;
        const ModeRecord* mode = d3d_CurrentMode();
        pp.Windowed = d3d.windowed;
        pp.MultiSampleType = d3d.windowed ? device->multiSampleWindowed : device->multiSampleFullScreen;
        if (mode) pp.AutoDepthStencilFormat = mode->depthStencilFormat;
        pp.hDeviceWindow = d3d_DeviceWindow(d3d.window);
        // Comes after the flag is switched, because the size is taken from the client area or from
        // the mode according to d3d.windowed.
        d3d_SetBackBufferSize();
        pp.FullScreen_PresentationInterval = 0;
        HRESULT hr = d3d_Reset3DEnvironment();
        if (D3D_SUCCEEDED(hr)) {
            if (d3d.windowed) d3d_PlaceWindow();
            // Run again because the ramp depends on the presentation: identity in a window, the
            // kept factors in full screen.
            d3d_SetGamma(d3d.gamma[0], d3d.gamma[1], d3d.gamma[2], 1);
            d3d.ready = 1;
            return D3D_OK;
        }
        // A failed switch to full screen stops here, with the full-screen setting kept and the
        // layer not ready, so d3d_CheckDevice retries in full screen.
        if (!d3d.windowed) return D3D_E_FAIL;
    }
    // Force a window on a device that can run in one.
    if (!device->canRunWindowed) {
        bool found = false;
        // Takes the first match in table order, adapters first and then their devices, and makes
        // it the current selection.
        for (int a = 0; a < deviceList.adapterCount && !found; a++)
            for (int k = 0; k < deviceList.adapters[a].deviceCount && !found; k++)
                if (deviceList.adapters[a].devices[k].canRunWindowed) {
                    d3d.currentAdapter = a;
                    d3d.currentDevice = k;
                    deviceList.adapters[a].currentDevice = k;
                    found = true;
                }
        if (!found) return D3D_E_FAIL;
        device = d3d_GetCurrentDeviceRecord();
    }
    device->windowed = 1;
    d3d.windowed = 1;
    d3d.ready = 0;
    d3d_ReleaseCallbacks();
    // A count above zero means something else still holds the old device, so the attempt to make a
    // new one ends here.
    if (d3d.device->Release() > 0) return D3D_E_FAIL;
    d3d.device = nullptr;
    if (D3D_FAILED(d3d_Initialize3DEnvironment())) return D3D_E_FAIL;
    d3d.ready = 1;
    return D3D_OK;
}

// ---------------------------------------------------------------- device functions and resets

void d3d_AddDeviceFunctions(D3DDeviceFn create, D3DDeviceFn release, D3DDeviceFn restore) {
    // When the table is full the new functions are dropped with an error and will not be called.
    if (d3d.functionCount >= D3D_MAX_DEVICE_FUNCTIONS) {
        REPORT(ERROR_LEVEL_ERROR, "Max device function list exceeded");
        return;
    }
    // The position decides the order of the calls, and no check is made for duplicates: a module
    // that registers twice is called twice. Null entries are skipped when the lists run.
    d3d.functions[d3d.functionCount++] = {create, release, restore};
}

void d3d_RunCreateCallbacks(void) {
    for (int i = 0; i < d3d.functionCount; i++)
        if (d3d.functions[i].create) d3d.functions[i].create();
}

void d3d_RunRestoreCallbacks(void) {
    for (int i = 0; i < d3d.functionCount; i++)
        if (d3d.functions[i].restore) d3d.functions[i].restore();
}

void d3d_RunReleaseCallbacks(void) {
    // Runs backwards so that a module that builds on an earlier one lets go first: registered 0,
    // 1, 2, released 2, 1, 0.
    for (int i = d3d.functionCount - 1; i >= 0; i--)
        if (d3d.functions[i].release) d3d.functions[i].release();
    d3d_ResetShaderConstants();
}

// Releases once: after a failed reset the resources are already gone.
void d3d_ReleaseCallbacks(void) {
    if (d3d.resourcesReleased) return;
    // Set before the functions run, so a call that comes back here from one of them does nothing.
    d3d.resourcesReleased = 1;
    d3d_RunReleaseCallbacks();
    // The device holds what is bound to it: a vertex buffer left on a stream
    // after its owner released it would keep the reset from succeeding.
    if (IDirect3DDevice8* device = d3d.device) {
        // Sixteen is the most streams Direct3D 8 has, so this covers the range whatever the device
        // reports.
        for (uint32_t stream = 0; stream < 16; stream++) device->SetStreamSource(stream, nullptr, 0);
        device->SetIndices(nullptr, 0);
        for (uint32_t stage = 0; stage < D3D8_STAGE_COUNT; stage++) device->SetTexture(stage, nullptr);
    }
}

void d3d_RestoreCallbacks(void) {
    // A reset returns the device's states to their defaults. The remembered values must go before
    // the restore functions run, or they would no longer match the device.
    d3d_ResetStateCache();
    d3d_RunRestoreCallbacks();
    d3d.resourcesReleased = 0;
}

/*
d3d_ResetDevice

A reset in place (the movie player and the game's own reset). A failed reset
leaves the layer not ready; the next frame tries again.
*/
void d3d_ResetDevice(void) {
    if (!d3d.device) return;
    d3d_ClearPresentClear();
    d3d_ReleaseCallbacks();
    HRESULT hr = d3d.device->Reset(&d3d.presentParams);
    if (D3D_FAILED(hr)) {
        d3d.ready = 0;
        d3d.lastResult = hr;
        return;
    }
    d3d.resets++;
    d3d_TraceSize("reset");
    d3d_AfterDeviceChange();
    d3d_RestoreCallbacks();
    // This function raises the ready flag itself, while d3d_Reset3DEnvironment leaves that to its
    // callers.
    d3d.ready = 1;
}

// On success the callers set ready, after any work of their own. On failure the resources stay
// released and the flag for it stays set, so a retry goes straight to the device's Reset.
HRESULT d3d_Reset3DEnvironment(void) {
    if (!d3d.device) return D3D_E_FAIL;
    d3d_ClearPresentClear();
    d3d_ReleaseCallbacks();
    HRESULT hr = d3d.device->Reset(&d3d.presentParams);
    if (D3D_FAILED(hr)) {
        d3d.ready = 0;
        d3d.lastResult = hr;
        return hr;
    }
    d3d.resets++;
    // Lets the next loss be traced again.
    lostTraced = 0;
    d3d_TraceSize("reset");
    d3d_AfterDeviceChange();
    d3d_RestoreCallbacks();
    return D3D_OK;
}

/*
d3d_CheckDevice

Lost: nothing this frame. Resettable, or left not ready by a failed reset:
reset (a windowed device in the desktop's format at the client size).
*/
HRESULT d3d_CheckDevice(void) {
    if (!d3d.device) return D3D_E_FAIL;
    HRESULT hr = d3d.device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST) {
        if (!lostTraced) d3d_Trace("device lost");
        lostTraced = 1;
        return D3D_E_FAIL;
    }
    // The second condition covers a device that reports itself well while an earlier reset of ours
    // failed: its resources are still released, so it must be reset before drawing.
    if (hr == D3DERR_DEVICENOTRESET || (D3D_SUCCEEDED(hr) && !d3d.ready)) {
        if (d3d.windowed) d3d_RefreshWindowedPresentation();
        hr = d3d_Reset3DEnvironment();
        if (D3D_FAILED(hr)) return hr;
        d3d.ready = 1;
        return D3D_OK;
    }
    // Reached with success on a ready device, or with another error, which the caller receives
    // unchanged.
    return hr;
}

HRESULT d3d_FreeDevice(void) {
    if (!d3d.device) return D3D_E_FAIL;
    d3d.ready = 0;
    d3d_ReleaseCallbacks();
    // Releases until the count reaches zero, so the device is really destroyed before a new one is
    // made. A device pointer kept elsewhere is dead after this.
    while (d3d.device->Release() > 0) {}
    d3d.device = nullptr;
    // A second device record is selected when the adapter has one.
    AdapterRecord* adapter = d3d_CurrentAdapter();
    if (adapter && adapter->deviceCount > 1) {
        d3d.currentDevice = 1;
        adapter->currentDevice = 1;
    }
    HRESULT hr = d3d_Initialize3DEnvironment();
    if (D3D_FAILED(hr)) return hr;
    // The restore functions have already run inside d3d_Initialize3DEnvironment, so create
    // functions can count on restored resources.
    d3d_RunCreateCallbacks();
    d3d.ready = 1;
    return D3D_OK;
}

// ---------------------------------------------------------------- frames

int d3d_BeginFrame(void) {
    // Also refuses while a scene is open, so frames cannot nest. On a 0 result the caller must not
    // draw.
    if (!d3d.device || d3d.inScene) return 0;
    if (D3D_FAILED(d3d_CheckDevice())) return 0;
    d3d.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, d3d.frameColour, 1.0f, 0);
    if (D3D_FAILED(d3d.device->BeginScene())) return 0;
    d3d.inScene = 1;
    // Reset here and not in d3d_BeginScene, so extra scenes opened before the next frame add to
    // the same count.
    d3d.drawCalls = 0;
    return 1;
}

HRESULT d3d_EndFrame(void) {
    if (!d3d.device) return D3D_E_FAIL;
    // The scene has to be closed before Present, and it may already be closed by d3d_EndScene.
    if (d3d.inScene) d3d.device->EndScene();
    d3d.inScene = 0;
    HRESULT hr = d3d.device->Present(nullptr, nullptr, nullptr, nullptr);
    // A failed Present, as on a lost device, is returned but not counted; the next frame's device
    // check deals with the loss.
    if (D3D_SUCCEEDED(hr)) d3d.framesPresented++;
    framereport_EndFrame(d3d.device);
    return hr;
}

// Runs the same device check as d3d_BeginFrame but clears nothing and leaves the draw-call count
// alone, so it suits further passes within a frame.
int d3d_BeginScene(void) {
    if (!d3d.device || d3d.inScene) return 0;
    if (D3D_FAILED(d3d_CheckDevice())) return 0;
    if (D3D_FAILED(d3d.device->BeginScene())) return 0;
    d3d.inScene = 1;
    return 1;
}

void d3d_EndScene(void) {
    if (!d3d.device || !d3d.inScene) return;
    d3d.device->EndScene();
    d3d.inScene = 0;
}

void d3d_Clear(D3DCOLOR colour) {
    if (d3d.device) d3d.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
}

// Used at the next d3d_BeginFrame; a frame already begun keeps its colour.
void d3d_SetFrameColour(D3DCOLOR colour) { d3d.frameColour = colour; }

void d3d_CountDrawCall(void) {
    if (d3d.drawCalls < D3D_DRAW_CALL_CEILING) d3d.drawCalls++;
}

// ---------------------------------------------------------------- window messages

void d3d_SetAppActive(WPARAM wParam, LPARAM lParam) { d3d.appActive = wParam != 0; }

// The visible flag set here makes d3d_OnWindowResized ignore size changes while the window is
// hidden or minimised.
void d3d_OnWindowSize(WPARAM sizeType, LPARAM lParam) {
    // 1 minimised, 4 hidden because another window was maximised.
    d3d.visible = !(sizeType == SIZE_MINIMIZED || sizeType == 4);
}

void d3d_OnWindowResized(WPARAM wParam, LPARAM lParam) {
    if (!d3d.device || !d3d.visible || !d3d.windowed) return;
    d3d_UpdateWindowRects(d3d.window);
    int w = d3d.clientRect.right - d3d.clientRect.left, h = d3d.clientRect.bottom - d3d.clientRect.top;
    if (w <= 0 || h <= 0) return;
    D3DPRESENT_PARAMETERS& pp = d3d.presentParams;
    // A repeated message with the same size would otherwise cost a full reset with its release and
    // restore of resources.
    if ((uint32_t)w == pp.BackBufferWidth && (uint32_t)h == pp.BackBufferHeight) return;
    // If the reset fails, ready stays 0 and d3d_CheckDevice tries again with the client size of
    // that moment.
    d3d.ready = 0;
    pp.BackBufferWidth = (uint32_t)w;
    pp.BackBufferHeight = (uint32_t)h;
    if (D3D_FAILED(d3d_Reset3DEnvironment())) {
        REPORT(ERROR_LEVEL_ERROR, "D3D resize failed");
        return;
    }
    d3d.ready = 1;
}

/*
d3d_ResizeToWindow

The window's client size becomes the back buffer's: nothing when it has not
changed; else the device is reset to it, not ready while it is (a failure
leaves it so, and the next frame's device check tries again).
*/
int d3d_ResizeToWindow(void) {
    // Answers 1 after a reset, 0 when there was nothing to do and -1 when the reset failed.
    if (!d3d.device || !d3d.windowed || !d3d.window) return 0;
    d3d_UpdateWindowRects(d3d.window);
    int w = d3d.clientRect.right - d3d.clientRect.left, h = d3d.clientRect.bottom - d3d.clientRect.top;
    if (w <= 0 || h <= 0) return 0;
    D3DPRESENT_PARAMETERS& pp = d3d.presentParams;
    // Unlike d3d_OnWindowResized, a device that is not ready is reset even at an unchanged size.
    if ((uint32_t)w == pp.BackBufferWidth && (uint32_t)h == pp.BackBufferHeight && d3d.ready) return 0;
    d3d.ready = 0;
    pp.BackBufferWidth = (uint32_t)w;
    pp.BackBufferHeight = (uint32_t)h;
    if (D3D_FAILED(d3d_Reset3DEnvironment())) return -1;
    d3d.ready = 1;
    return 1;
}

// ---------------------------------------------------------------- other operations

/*
d3d_SetGamma

Each channel's entry i is i x factor, cut to 0..255, with the byte in both
halves of the 16-bit entry. A window always gets the identity ramp; the
factors are kept for going full screen.
*/
void d3d_SetGamma(float red, float green, float blue, int calibrate) {
    // Without a device the factors are only stored.
    if (!d3d.device) {
        d3d.gamma[0] = red;
        d3d.gamma[1] = green;
        d3d.gamma[2] = blue;
        return;
    }
    // On a device without a gamma ramp the call changes nothing, and the stored factors stay as
    // they were.
    if (!(d3d.caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)) {
        REPORT(ERROR_LEVEL_WARNING, "Device caps fail on set gamma");
        return;
    }
    d3d.gamma[0] = red;
    d3d.gamma[1] = green;
    d3d.gamma[2] = blue;
    float factors[3] = {red, green, blue};
    if (d3d.windowed) factors[0] = factors[1] = factors[2] = 1.0f;
    uint16_t* channels[3] = {d3d.gammaRamp.red, d3d.gammaRamp.green, d3d.gammaRamp.blue};
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++) {
            // With a factor of 1.5, entry 100 becomes 150 and is stored as 150 x 257 = 38550
            // (0x9696), while entry 200 reaches 300, is cut to 255 and stored as 65535. The range
            // is tested before the conversion, because a float too large for an int has no defined
            // result.
            float v = (float)i * factors[c];
            int value = 0;  // a NaN factor gives 0
            if (v >= 255.0f)
                value = 255;
            else if (v > 0.0f)
                value = (int)v;
            channels[c][i] = (uint16_t)(value * 257);
        }
    d3d.device->SetGammaRamp(calibrate ? D3DSGR_CALIBRATE : D3DSGR_NO_CALIBRATION, &d3d.gammaRamp);
}

IDirect3DVertexBuffer8* d3d_CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t unused, D3DPOOL pool) {
    if (!d3d.device) return nullptr;
    // On a device without hardware vertex processing the vertices are worked on by the processor,
    // so the buffer has to be created for that.
    if (!(d3d.behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    IDirect3DVertexBuffer8* buffer = nullptr;
    d3d.lastResult = d3d.device->CreateVertexBuffer(length, usage, 0, pool, &buffer);
    // The caller owns the buffer. One in the default pool must be released by the module's release
    // function, or the next reset fails. After a null result lastResult holds the error, unless
    // there was no device.
    return D3D_SUCCEEDED(d3d.lastResult) ? buffer : nullptr;
}

IDirect3DIndexBuffer8* d3d_CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool) {
    if (!d3d.device) return nullptr;
    // Follows the same software-processing rule as the vertex buffers.
    if (!(d3d.behaviorFlags & D3DCREATE_HARDWARE_VERTEXPROCESSING)) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    IDirect3DIndexBuffer8* buffer = nullptr;
    d3d.lastResult = d3d.device->CreateIndexBuffer(length, usage, format, pool, &buffer);
    return D3D_SUCCEEDED(d3d.lastResult) ? buffer : nullptr;
}

IDirect3DTexture8* d3d_CreateFilledTexture(int width, int height, int alpha, int red, int green, int blue) {
    IDirect3DTexture8* texture = nullptr;
    D3DLOCKED_RECT locked;
    // The tests run from left to right and stop at the first failure, so locked is filled in only
    // when ok is true. The managed pool lets the texture live through resets without release and
    // restore functions.
    bool ok = d3d.device && width > 0 && height > 0 &&
              D3D_SUCCEEDED(d3d.device->CreateTexture((uint32_t)width, (uint32_t)height, 1, 0, D3DFMT_A4R4G4B4,
                                                      D3DPOOL_MANAGED, &texture)) &&
              texture && D3D_SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0));
    if (!ok) {
        // The texture can exist although locking it failed, so it is released here.
        if (texture) texture->Release();
        REPORT_CAPTION(ERROR_LEVEL_WARNING, text_GetTextOr(TEXT_TEXTURE_CAPTION_ID, "Texture"), "%s",
                       text_GetTextOr(TEXT_TEXTURE_NOT_CREATED_ID, "Could not create a texture"));
        return nullptr;
    }
    // Packs four 4-bit channels with alpha on top: 15, 8, 4, 0 gives 0xF840. Just the low four
    // bits of an argument count, so 16 wraps to 0 and values should be 0 to 15.
    uint16_t value = (uint16_t)(((alpha & 15) << 12) | ((red & 15) << 8) | ((green & 15) << 4) | (blue & 15));
    for (int y = 0; y < height; y++) {
        // The pitch is the distance in bytes between rows and can be larger than two bytes per
        // pixel times the width, so rows are not taken as contiguous.
        uint8_t* row = (uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch;
        for (int x = 0; x < width; x++) memcpy(row + 2 * x, &value, 2);
    }
    texture->UnlockRect(0);
    return texture;
}

// The integer part of a value meant to be 0..255; out-of-range and NaN values
// are cut instead of overflowing the conversion.
static uint32_t d3d_ColourByte(float v) {
    // Written as a negated comparison because comparisons with NaN are false, so NaN ends here
    // with 0.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : (uint32_t)(int)v;
}

// Maps components from -1..1 to bytes 1..255 with 0 at 128, and w from 0..1 to 0..255, as for a
// normal stored in a colour. The vector (0, 0, 1) with w = 1 gives 0xFF8080FF.
uint32_t d3d_PackVector(const float* vector, float w) {
    uint32_t a = d3d_ColourByte(w * 255.0f);
    uint32_t r = d3d_ColourByte(vector[0] * 127.0f + 128.0f);
    uint32_t g = d3d_ColourByte(vector[1] * 127.0f + 128.0f);
    uint32_t b = d3d_ColourByte(vector[2] * 127.0f + 128.0f);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The index selects the question and an unknown one gives -1. For 8 and 9 the argument is a mask
// and the matching capability bits come back, so a nonzero result means at least one of them is
// present.
int32_t d3d_QueryDeviceCaps(int index, uint32_t argument) {
    switch (index) {
    case 0:
    case 1: {
        uint32_t none = index == 0 ? VS_VERSION_NONE : PS_VERSION_NONE;
        uint32_t version = index == 0 ? d3d.caps.VertexShaderVersion : d3d.caps.PixelShaderVersion;
        if (version == none) return 0;
        if (argument == 0) return (int32_t)(version & none);
        return argument < version ? 1 : 0;
    }
    case 2: return 0;
    // Applies the same fallback to one stream as d3d_Init, so the answer holds before the layer is
    // up too.
    case 3: return d3d.vertexStreamCount == 0 || d3d.vertexStreamCount == -1 ? 1 : d3d.vertexStreamCount;
    case 4: return d3d.vertexConstantCount;
    case 5: return 8;
    case 6: return (d3d.caps.RasterCaps & D3DPRASTERCAPS_WFOG) ? 1 : 0;
    case 7: return (int32_t)d3d.caps.MaxActiveLights;
    case 8: return (int32_t)(d3d.caps.DevCaps & argument);
    case 9: return (int32_t)(d3d.caps.TextureCaps & argument);
    default: return -1;
    }
}

// Gives 0 when no adapter is selected.
uint32_t d3d_GetAdapterVendorID(void) {
    AdapterRecord* adapter = d3d_CurrentAdapter();
    return adapter ? adapter->identifier.VendorId : 0;
}

uint32_t d3d_GetAdapterDeviceID(void) {
    AdapterRecord* adapter = d3d_CurrentAdapter();
    return adapter ? adapter->identifier.DeviceId : 0;
}
