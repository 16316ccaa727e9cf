// Direct3D 8 stand-in: the object, the device and the resources common to both
// back ends.
//
// Every call is validated here and every state and resource byte lives here, so
// the null back end is complete by itself and the OpenGL back end only mirrors
// what it is told. The lost-device rules are also here: a lost device draws
// nothing, Present answers DEVICELOST, TestCooperativeLevel answers DEVICELOST
// until the loss can be repaired and DEVICENOTRESET from then until a Reset
// succeeds; Reset refuses while any resource of the default pool (or an extra
// reference on the back buffer or automatic depth buffer) is alive, and every
// Reset returns the states to their start values.
//
// Resources do not hold a reference on their device (that would make a cycle
// with the device's bindings); a device that goes away first detaches them and
// they answer D3DERR_INVALIDCALL from then on.
#include "platform/d3d8/d3d8_internal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace d3d8impl {

// ------------------------------------------------------------------ formats

uint32_t bytesPerPixel(D3DFORMAT format) {
    // Zero means the format has no whole number of bytes per pixel here, as with the DXT formats,
    // which store 4 by 4 blocks, or is not listed. d3d8_SurfacePitch turns that zero into a
    // failure and Backend::Clear gives up on it, so a format added to this table becomes one they
    // will lay out.
    switch (format) {
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_A8P8:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1: return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4: return 1;
    default: return 0;
    }
}

// Scales a channel of the given width to 0..255, rounding to nearest by adding half the divisor: a
// 5-bit 16 becomes (16 * 255 + 15) / 31 = 132, and 31 becomes 255. A width of 0 stands for an
// absent channel and reads as fully on; it has to return early because max would be 0 and the
// division would fail.
static uint32_t expand(uint32_t v, int bits) {
    if (bits == 0) return 255;
    uint32_t max = (1u << bits) - 1;
    return (v * 255 + max / 2) / max;
}

// Gives false and leaves *argb untouched for a format without a case, so a caller that ignores the
// result must set a start value first, as FinishCapture does. The pointer must have as many
// readable bytes as the format has per pixel.
bool pixelToARGB(D3DFORMAT format, const uint8_t* p, uint32_t* argb) {
    // Only the 16-bit formats read a second byte.
    uint32_t v16 = bytesPerPixel(format) == 2 ? (uint32_t)p[0] | ((uint32_t)p[1] << 8) : 0;
    switch (format) {
    case D3DFMT_A8R8G8B8: *argb = (uint32_t)p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); return true;
    // The fourth byte of X8R8G8B8 carries no meaning, so alpha is forced to 255 rather than read
    // from it.
    case D3DFMT_X8R8G8B8: *argb = 0xFF000000u | p[0] | (p[1] << 8) | (p[2] << 16); return true;
    case D3DFMT_R8G8B8: *argb = 0xFF000000u | p[0] | (p[1] << 8) | (p[2] << 16); return true;
    // Red sits in the top 5 bits, green in the middle 6 and blue in the low 5. 0xF800 gives red
    // 31, which expand turns into 255, so the result is 0xFFFF0000.
    case D3DFMT_R5G6B5:
        *argb = D3DCOLOR_ARGB(255, expand(v16 >> 11, 5), expand((v16 >> 5) & 63, 6), expand(v16 & 31, 5));
        return true;
    // Both formats share the colour layout and differ in bit 15: it is alpha, 0 or 255, for
    // A1R5G5B5 and is ignored for X1R5G5B5, which reads as opaque.
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        *argb = D3DCOLOR_ARGB(format == D3DFMT_X1R5G5B5 || (v16 & 0x8000) ? 255 : 0, expand((v16 >> 10) & 31, 5),
                              expand((v16 >> 5) & 31, 5), expand(v16 & 31, 5));
        return true;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        *argb = D3DCOLOR_ARGB(format == D3DFMT_X4R4G4B4 ? 255 : expand(v16 >> 12, 4), expand((v16 >> 8) & 15, 4),
                              expand((v16 >> 4) & 15, 4), expand(v16 & 15, 4));
        return true;
    case D3DFMT_L8: *argb = D3DCOLOR_ARGB(255, p[0], p[0], p[0]); return true;
    // An alpha-only pixel has no colour, so red, green and blue come out as 0.
    case D3DFMT_A8: *argb = (uint32_t)p[0] << 24; return true;
    // The low byte is the luminance, copied to all three colour channels, and the high byte is the
    // alpha.
    case D3DFMT_A8L8: *argb = D3DCOLOR_ARGB(p[1], p[0], p[0], p[0]); return true;
    default: return false;
    }
}

// Packs a colour the other way from pixelToARGB but for fewer formats: L8, A8 and A8L8 can be read
// there and give false here. On false nothing is written. The caller's pixel needs room for up to
// 4 bytes.
bool argbToPixel(D3DFORMAT format, uint32_t c, uint8_t* p) {
    uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    uint32_t v = 0;
    switch (format) {
    // The copy follows the host's byte order, which on a little-endian host is the blue, green,
    // red, alpha order pixelToARGB reads. X8R8G8B8 keeps the alpha byte as given, since the
    // reading side ignores it.
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: std::memcpy(p, &c, 4); return true;
    case D3DFMT_R8G8B8:
        p[0] = (uint8_t)b;
        p[1] = (uint8_t)g;
        p[2] = (uint8_t)r;
        return true;
    // Channels lose their low bits rather than being rounded. 0xFFFF8040 packs to 31 << 11 | 32 <<
    // 5 | 8 = 0xFC08.
    case D3DFMT_R5G6B5: v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3); break;
    case D3DFMT_X1R5G5B5:
    // One alpha bit is kept, so alpha 128 and above is stored as 1 and below that as 0.
    case D3DFMT_A1R5G5B5: v = ((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: v = ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4); break;
    default: return false;
    }
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    return true;
}

uint32_t primitiveVertices(D3DPRIMITIVETYPE type, uint32_t count) {
    // Without this early exit a strip or fan of no primitives would ask for 1 or 2 vertices. Zero
    // is also the answer for an unknown type, so the draw calls can refuse both cases with one
    // test. Ten triangles need 30 vertices as a list and 12 as a strip or fan.
    if (count == 0) return 0;
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

// Packs the sparse transform numbers into one dense array: view 0, projection 1, textures 2 to 9,
// world matrices 10 to 13. Frame captures copy the array in this order, so renumbering the slots
// changes what a capture holds. A state outside these ranges gives -1, which callers must test
// before indexing.
int transformSlot(D3DTRANSFORMSTATETYPE t) {
    if (t == D3DTS_VIEW) return 0;
    if (t == D3DTS_PROJECTION) return 1;
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return 2 + (int)(t - D3DTS_TEXTURE0);
    if (t >= D3DTS_WORLD && t <= D3DTS_WORLD3) return 10 + (int)(t - D3DTS_WORLD);
    return -1;
}

static D3DMATRIX identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

static uint32_t fbits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// This list is wider than isDepthSupported: it also names depth formats the create calls do not
// offer. makeSurface uses it to decide whether a surface gets pixel memory, while isDepthSupported
// decides whether a format may be created.
static bool isDepthFormat(D3DFORMAT f) {
    return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32 || f == D3DFMT_D16_LOCKABLE ||
           f == D3DFMT_D15S1 || f == D3DFMT_D24X4S4;
}

// The formats a screen mode may have. A8R8G8B8 is missing because alpha belongs to a back buffer
// and not to a display, which is why callers turn it into X8R8G8B8 before asking.
static bool isDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

static bool isRenderTargetFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5;
}

// Formats the layer can hold as texture or surface data (and both back ends can draw).
static bool isTextureFormat(D3DFORMAT f) {
    // Shorter than the table in bytesPerPixel: the palette and depth formats have a known size
    // there but cannot be created as textures or image surfaces. A size from that table is
    // therefore no proof that a format is offered.
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return true;
    default: return false;
    }
}

static bool isDepthSupported(D3DFORMAT f) {
    return f == D3DFMT_D16 || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 || f == D3DFMT_D32;
}

// ------------------------------------------------------------------ the object

// The renderer installed (d3d8_SetRenderer), if any.
const Renderer* g_renderer = nullptr;

// The enumerating object: it offers a single adapter and answers what formats and modes exist.
// Each device holds a reference on it, so it stays until the last device is gone. The device asks
// these same check methods when it validates a presentation or a texture, so what is reported and
// what is enforced cannot drift apart.
struct Object final : IDirect3D8 {
    uint32_t refs = 1;
    bool nullBackend = true;
    const Renderer* renderer = nullptr;  // the drawing back end's, for a non-null object
    D3DDISPLAYMODE desktop{};
    std::vector<D3DDISPLAYMODE> modes;
    // Formats the checks must report as unavailable although the layer could handle them, filled
    // through d3d8_RefuseFormat.
    std::set<D3DFORMAT> refused;
    // A result that the next otherwise valid CreateDevice returns once, after which this goes back
    // to D3D_OK.
    HRESULT failNextDevice = D3D_OK;

    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        uint32_t n = --refs;
        if (n == 0) delete this;
        return n;
    }
    ~Object() override {
        // Pairs with the renderer's successful readModes in Direct3DCreate8. When readModes fails
        // the object is marked as null first, so that this call is skipped.
        if (!nullBackend) renderer->release();
    }

    bool Refuses(D3DFORMAT f) const { return refused.count(f) != 0; }

    uint32_t GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER8* id) override {
        if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
        std::memset(id, 0, sizeof *id);
        std::snprintf(id->Driver, sizeof id->Driver, "%s", nullBackend ? "oru-null" : "oru-opengl");
        std::snprintf(id->Description, sizeof id->Description, "%s",
                      nullBackend ? "Null renderer" : "OpenGL 2.1 renderer");
        id->DriverVersion = 0x0008000100000001LL;
        id->VendorId = 0;
        id->DeviceId = nullBackend ? 1 : 2;
        id->WHQLLevel = (flags & D3DENUM_NO_WHQL_LEVEL) ? 0 : 1;
        return D3D_OK;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter) override { return adapter == 0 ? (uint32_t)modes.size() : 0; }
    HRESULT EnumAdapterModes(uint32_t adapter, uint32_t mode, D3DDISPLAYMODE* out) override {
        if (adapter != 0 || mode >= modes.size() || !out) return D3DERR_INVALIDCALL;
        *out = modes[mode];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) override {
        if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
        *out = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                            int32_t windowed) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        // Windowed devices must use the desktop's format, and full-screen ones need at least one
        // listed mode in theirs. The back buffer must match the display, with the one exception of
        // A8R8G8B8 over X8R8G8B8, which adds alpha without changing the colour layout.
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        if (!isDisplayFormat(display) || Refuses(display)) return D3DERR_NOTAVAILABLE;
        if (windowed && display != desktop.Format) return D3DERR_NOTAVAILABLE;
        if (backBuffer != display && !(display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8))
            return D3DERR_NOTAVAILABLE;
        if (Refuses(backBuffer)) return D3DERR_NOTAVAILABLE;
        if (!windowed) {
            bool any = false;
            for (auto& m : modes) any |= m.Format == display;
            if (!any) return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                              D3DRESOURCETYPE rtype, D3DFORMAT f) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL || !isDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
        if (Refuses(f)) return D3DERR_NOTAVAILABLE;
        // Usage is judged before the resource type, and depth before render target, so a request
        // with both bits is answered as a depth request. Depth is granted to plain surfaces alone,
        // which makes a depth texture fail here.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return isDepthSupported(f) && rtype == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_RENDERTARGET)
            return isRenderTargetFormat(f) && (rtype == D3DRTYPE_SURFACE || rtype == D3DRTYPE_TEXTURE)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        if (rtype == D3DRTYPE_TEXTURE || rtype == D3DRTYPE_SURFACE)
            return isTextureFormat(f) ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (rtype == D3DRTYPE_VERTEXBUFFER) return f == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (rtype == D3DRTYPE_INDEXBUFFER)
            return f == D3DFMT_INDEX16 || f == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT, int32_t,
                                       D3DMULTISAMPLE_TYPE multi) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        // Single sampling is the one offer, whatever the format or windowed flag; the two are left
        // unnamed because they do not change the answer.
        return type == D3DDEVTYPE_HAL && multi == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT rt,
                                   D3DFORMAT ds) override {
        if (adapter != 0) return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL || !isDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
        // There are no special pairings: each supported depth format goes with each render target
        // format, unless one of the two has been refused.
        if (!isRenderTargetFormat(rt) || !isDepthSupported(ds) || Refuses(rt) || Refuses(ds))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focus, uint32_t behavior,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) override;
};

HRESULT Object::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS8* c) {
    if (adapter != 0 || !c) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // Fields not set below must read as 0, which says the feature is absent. The answer is the
    // same for both back ends. A device takes a copy at creation and enforces limits such as the
    // texture size, primitive count and active lights from that copy.
    std::memset(c, 0, sizeof *c);
    c->DeviceType = D3DDEVTYPE_HAL;
    c->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANRENDERWINDOWED;
    c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c->CursorCaps = D3DCURSORCAPS_COLOR;
    c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                 D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_HWRASTERIZATION |
                 D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                           D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    // Table fog is by eye distance (w), as GL fogs, never by the depth buffer's value.
    c->RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                    D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_ANISOTROPY |
                    D3DPRASTERCAPS_WFOG;
    c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
    c->SrcBlendCaps = c->DestBlendCaps = 0x1FFF;
    c->ShadeCaps = 0x000FFFFF;
    c->TextureCaps =
        D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_MIPMAP;
    c->TextureFilterCaps = 0x03030700;  // point/linear min, mag and mip, anisotropic min/mag
    c->TextureAddressCaps = 0x1F;
    c->LineCaps = 0x1F;
    c->MaxTextureWidth = c->MaxTextureHeight = 4096;
    c->MaxTextureRepeat = 8192;
    c->MaxTextureAspectRatio = 4096;
    c->MaxAnisotropy = 16;
    c->MaxVertexW = 1e10f;
    c->GuardBandLeft = c->GuardBandTop = -8192.0f;
    c->GuardBandRight = c->GuardBandBottom = 8192.0f;
    c->StencilCaps = 0xFF;
    c->FVFCaps = 8;                                            // texture coordinate sets
    // The two cleared bits are the bump mapping operations, which ValidateDevice refuses as well.
    // Keep both places in step when an operation is added or dropped.
    c->TextureOpCaps = 0x01FFFFFF & ~(0x200000u | 0x400000u);  // everything but bump mapping
    // States are kept for 8 stages, but 4 can be active at a time; ValidateDevice reports a fifth
    // active stage as too many operations.
    c->MaxTextureBlendStages = 8;
    c->MaxSimultaneousTextures = 4;
    c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                              D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c->MaxActiveLights = 8;
    c->MaxUserClipPlanes = kClipPlanes;
    c->MaxVertexBlendMatrices = 0;
    c->MaxPointSize = 64.0f;
    c->MaxPrimitiveCount = 0xFFFFF;
    c->MaxVertexIndex = 0xFFFFFF;
    c->MaxStreams = 1;
    // SetStreamSource refuses a larger stride with the same figure written out, so the two must be
    // changed together.
    c->MaxStreamStride = 255;
    // Version 0 tells a program that there are no programmable shaders. The create calls still
    // store shader tokens and hand out handles, but Draw refuses to draw with one set.
    c->VertexShaderVersion = 0;
    c->MaxVertexShaderConst = 0;
    c->PixelShaderVersion = 0;
    c->MaxPixelShaderValue = 0.0f;
    return D3D_OK;
}

HRESULT Object::CreateDevice(uint32_t adapter, D3DDEVTYPE type, void* focus, uint32_t behavior,
                             D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != 0 || !params) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    // One vertex processing mode must be chosen: the masked bits are compared with each flag
    // alone, so none or two at once is refused. The mode itself is just recorded in the creation
    // parameters.
    uint32_t vp = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                              D3DCREATE_MIXED_VERTEXPROCESSING);
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Asked after the argument checks and before anything is allocated, so an invalid call does
    // not use up the prepared failure and nothing has to be undone.
    if (failNextDevice != D3D_OK) {
        HRESULT hr = failNextDevice;
        failNextDevice = D3D_OK;
        return hr;
    }
    // A drawing back end needs a window from one of the two places; the null back end can run
    // without one.
    if (!nullBackend && !params->hDeviceWindow && !focus) return D3DERR_INVALIDCALL;

    auto* d = new Device();
    d->object = this;
    // The device's own reference on this object, given back at the end of ~Device.
    AddRef();
    d->backend = nullBackend ? std::make_unique<Backend>() : renderer->make();
    d->creation = {adapter, type, focus, behavior};
    GetDeviceCaps(adapter, type, &d->caps);
    // Work goes on in a copy so that a failed call leaves the caller's structure as it was. The
    // filled-in values, such as the back buffer size and format, are copied back once everything
    // has succeeded.
    D3DPRESENT_PARAMETERS p = *params;
    if (!p.hDeviceWindow) p.hDeviceWindow = focus;
    // The request is checked before the back end is started, so a bad one does not reach the
    // window. The windowed size is filled in after Start, and the automatic surfaces come last
    // because they are made in that size.
    HRESULT hr = d->MakePresentation(p);
    if (hr == D3D_OK) hr = d->backend->Start(*d, p);
    if (hr == D3D_OK) {
        d->FillWindowedSize(p);
        d->pp = p;
        hr = d->MakeAutoSurfaces();
    }
    if (hr != D3D_OK) {
        // Ends in ~Device, which releases whatever had been made so far. It also calls Stop, so a
        // back end has to cope with Stop after a Start that failed.
        d->Release();
        return hr;
    }
    *params = p;
    // Needs pp and the back buffer in place: depth testing starts on or off by the automatic depth
    // buffer, and the viewport takes the back buffer's size.
    d->SetDefaultStates();
    // The straight-line ramp. Multiplying by 257 spreads 0..255 over the full 16 bits: 128 becomes
    // 32896 and 255 becomes 65535.
    for (int i = 0; i < 256; i++) d->gamma.red[i] = d->gamma.green[i] = d->gamma.blue[i] = (uint16_t)(i * 257);
    *out = d;
    return D3D_OK;
}

// ------------------------------------------------------------------ resources

template <class I>
uint32_t ResourceBase<I>::Release() {
    uint32_t n = --refs;
    if (n == 0) delete this;
    return n;
}

// A resource whose device has gone answers with a null pointer and a failure. On success the
// caller receives a reference on the device and must release it.
template <class I>
HRESULT ResourceBase<I>::GetDevice(IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = device;
    if (!device) return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
}

// Called by resource destructors to take the resource off its device's books. A detached resource
// has no device left to tell. The count lowered here was raised by the create call, and Reset
// refuses while it is not zero, so a missed decrement would block each later Reset.
static void resourceGone(Tracked* t, D3DPOOL pool) {
    if (!t->device) return;
    if (pool == D3DPOOL_DEFAULT && t->device->defaultPoolCount > 0) t->device->defaultPoolCount--;
    t->device->Untrack(t);
}

// True for surfaces whose current pixels belong to the back end, with bits as a copy in memory.
// Code that reads bits must call ReadSurface first, and code that changes them must call
// WriteSurface afterwards. Ordinary texture levels, image surfaces and depth surfaces are not
// among them.
bool Surface::OnCard() const {
    return kind == SurfaceKind::BackBuffer || kind == SurfaceKind::RenderTarget ||
           (kind == SurfaceKind::Level && (desc.Usage & D3DUSAGE_RENDERTARGET));
}

// A texture level has no life of its own: its references are counted on the texture, so holding
// one level keeps the whole texture alive. The level's own refs field stays unused.
uint32_t Surface::AddRef() {
    if (container) return container->AddRef();
    return ++refs;
}

uint32_t Surface::Release() {
    // Releasing the texture can delete it together with this surface, so no member may be touched
    // after the call.
    if (container) return container->Release();
    uint32_t n = --refs;
    if (n == 0) delete this;
    return n;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = device;
    if (!device) return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
}

HRESULT Surface::GetContainer(IDirect3DBaseTexture8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = container;
    if (!container) return D3DERR_INVALIDCALL;
    container->AddRef();
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = desc;
    return D3D_OK;
}

// Hands out a pointer into bits after bringing that memory up to date. What happens to the changes
// is settled in UnlockRect from the flags kept here. One lock at a time is allowed, and the
// rectangle must be non-empty and inside the surface.
HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (!locked || !device) return D3DERR_INVALIDCALL;
    // Cleared ahead of the remaining checks so that a refused lock leaves a null pointer and not
    // an old one.
    locked->pBits = nullptr;
    locked->Pitch = 0;
    if (kind == SurfaceKind::DepthStencil && desc.Format != D3DFMT_D16_LOCKABLE) return D3DERR_INVALIDCALL;
    if (kind == SurfaceKind::BackBuffer && !(device->pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
        return D3DERR_INVALIDCALL;
    if (kind == SurfaceKind::Level && (desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    if (lockCount > 0) return D3DERR_INVALIDCALL;
    uint32_t x = 0, y = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            (uint32_t)rect->right > desc.Width || (uint32_t)rect->bottom > desc.Height)
            return D3DERR_INVALIDCALL;
        x = (uint32_t)rect->left;
        y = (uint32_t)rect->top;
    }
    bool dxt = d3d8_IsDXTFormat(desc.Format);
    // Compressed data can be addressed by whole 4 by 4 blocks alone, so the corner must lie on a
    // multiple of 4. The right and bottom edges need not.
    if (dxt && ((x & 3) || (y & 3))) return D3DERR_INVALIDCALL;
    // The back end holds the newest pixels of such a surface; without this the caller would see,
    // and later write back, stale ones.
    if (OnCard()) device->backend->ReadSurface(*this);
    // In a 256-wide DXT1 surface the pitch is 512, so a lock at x 8, y 4 starts at 1 * 512 + 2 * 8
    // = 528. In a 5-wide R5G6B5 surface the pitch is 12, and x 3, y 2 gives 2 * 12 + 3 * 2 = 30.
    size_t offset = dxt ? (size_t)(y / 4) * pitch + (size_t)(x / 4) * (desc.Format == D3DFMT_DXT1 ? 8 : 16)
                        : (size_t)y * pitch + (size_t)x * bytesPerPixel(desc.Format);
    locked->pBits = bits.data() + offset;
    // The pitch is that of the whole surface, even when a small rectangle is locked.
    locked->Pitch = (int32_t)pitch;
    lockCount = 1;
    lockFlags = flags;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (lockCount == 0) return D3DERR_INVALIDCALL;
    lockCount = 0;
    // A surface that lost its device while locked can still be unlocked; there is just no back end
    // to pass the pixels to.
    if (!device) return D3D_OK;
    // A read-only lock skips the upload, so changes made under one do not reach the back end.
    // Levels go through their texture whatever its pool, so a back end also gets UploadLevel for
    // system memory textures, for which its CreateTexture is not called.
    if (!(lockFlags & D3DLOCK_READONLY)) {
        if (kind == SurfaceKind::Level && container)
            device->backend->UploadLevel(*container, level);
        else if (OnCard())
            device->backend->WriteSurface(*this);
    }
    return D3D_OK;
}

void Surface::Orphan() {
    // Levels are covered by their texture, and image surfaces live in system memory with nothing
    // at the back end. The device must be cleared afterwards, because the destructor takes a set
    // device as a sign that the back end still has to be told.
    if (device && kind != SurfaceKind::Level && kind != SurfaceKind::Image) device->backend->DestroySurface(*this);
    device = nullptr;
}

Surface::~Surface() {
    if (kind == SurfaceKind::Level) return;  // the texture tracks and destroys its levels
    if (device && kind != SurfaceKind::Image) device->backend->DestroySurface(*this);
    // The automatic surfaces are in the default pool but were not added to defaultPoolCount, so
    // they are taken off the list without lowering the count. Using resourceGone for them would
    // hide a resource of the program's from Reset.
    if (!autoCreated)
        resourceGone(this, desc.Pool);
    else if (device)
        device->Untrack(this);
}

uint32_t Texture::SetLOD(uint32_t l) {
    // Just managed textures can skip levels; for the other pools the value stays and is returned.
    // The new value is held to the last level: asking for 20 on a 9-level texture stores 8.
    uint32_t old = lod;
    if (pool == D3DPOOL_MANAGED) lod = std::min<uint32_t>(l, (uint32_t)levels.size() - 1);
    return old;
}

HRESULT Texture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
    if (level >= levels.size() || !desc) return D3DERR_INVALIDCALL;
    *desc = levels[level]->desc;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(uint32_t level, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    *surface = levels[level].get();
    // The reference is taken on the texture, which is where the level's Release gives it back.
    AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(uint32_t level) {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

void Texture::Orphan() {
    if (device) device->backend->DestroyTexture(*this);
    // Levels are not on the device's list themselves, so the texture has to detach them. Otherwise
    // a level still held by the program would keep a pointer to the deleted device.
    for (auto& l : levels) l->device = nullptr;
    device = nullptr;
}

Texture::~Texture() {
    // Runs while the levels still exist, as members are destroyed after this body. It is also
    // reached for system memory textures and for those whose creation at the back end failed, so
    // DestroyTexture must accept a texture the back end has not got.
    if (device) device->backend->DestroyTexture(*this);
    resourceGone(this, pool);
}

HRESULT VertexBuffer::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    // Size 0 asks for the rest of the buffer. Taking the smaller of offset and length keeps the
    // subtraction from wrapping: for a 100-byte buffer and offset 120 the size becomes 0, and the
    // next test refuses the offset.
    if (size == 0) size = (uint32_t)bytes.size() - std::min<uint32_t>(offset, (uint32_t)bytes.size());
    // The sum is made in 64 bits so that a large offset and size cannot wrap round to a small
    // number that passes.
    if ((uint64_t)offset + size > bytes.size()) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    // Locks may be nested here, unlike on surfaces. The draw calls refuse the buffer until each
    // has been matched by an Unlock.
    lockCount++;
    if (!(flags & D3DLOCK_READONLY)) {
        // The change is noted when the lock is taken, not when it ends, so the counters move
        // before the caller has written a byte. Draws are refused while the lock is held, which
        // keeps a half-written buffer from being drawn.
        writes++;
        if (flags & D3DLOCK_DISCARD) {
            discards++;
            // The old contents are given up, so the range collected before does not matter any
            // more and starts again from this lock.
            writtenLow = writtenHigh = 0;
        }
        // Equal ends mean nothing has been recorded yet. Otherwise the range grows to cover both
        // locks and the gap between: 0..64 followed by 128..192 gives 0..192.
        if (writtenLow == writtenHigh) {
            writtenLow = offset;
            writtenHigh = offset + size;
        } else {
            writtenLow = std::min(writtenLow, offset);
            writtenHigh = std::max(writtenHigh, offset + size);
        }
    }
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (lockCount == 0) return D3DERR_INVALIDCALL;
    lockCount--;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* d) {
    if (!d) return D3DERR_INVALIDCALL;
    *d = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, (uint32_t)bytes.size(), fvf};
    return D3D_OK;
}

void VertexBuffer::Orphan() {
    if (device) device->backend->DestroyVertexBuffer(*this);
    device = nullptr;
}
VertexBuffer::~VertexBuffer() {
    if (device) device->backend->DestroyVertexBuffer(*this);
    resourceGone(this, pool);
}

// Unlike a vertex buffer, this keeps no record of what was written, and the flags are not looked
// at. Draw calls hand out a pointer straight into these bytes. Bounds and the size 0 rule are the
// same as for vertex buffers.
HRESULT IndexBuffer::Lock(uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    if (size == 0) size = (uint32_t)bytes.size() - std::min<uint32_t>(offset, (uint32_t)bytes.size());
    if ((uint64_t)offset + size > bytes.size()) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    lockCount++;
    return D3D_OK;
}

HRESULT IndexBuffer::Unlock() {
    if (lockCount == 0) return D3DERR_INVALIDCALL;
    lockCount--;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* d) {
    if (!d) return D3DERR_INVALIDCALL;
    *d = {format, D3DRTYPE_INDEXBUFFER, usage, pool, (uint32_t)bytes.size()};
    return D3D_OK;
}

// Index buffers have no counterpart at the back end, so detaching them needs no call there.
void IndexBuffer::Orphan() { device = nullptr; }
IndexBuffer::~IndexBuffer() { resourceGone(this, pool); }

// ------------------------------------------------------------------ back end defaults

// The null back end clears the memory of the target so that a read of the back
// buffer (screenshots, tests) sees the frame colour.
void Backend::Clear(Device& d, uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float, uint32_t) {
    Surface* t = d.renderTarget;
    // Depth and stencil flags have no effect in this default version, and a target without pixel
    // memory is left alone.
    if (!(flags & D3DCLEAR_TARGET) || !t || t->bits.empty()) return;
    uint8_t px[4];
    uint32_t bpp = bytesPerPixel(t->desc.Format);
    // The colour is packed once for the target's format. A format argbToPixel cannot write ends
    // the clear with nothing touched.
    if (!argbToPixel(t->desc.Format, color, px) || bpp == 0) return;
    const D3DVIEWPORT8& vp = d.viewport;
    // Right and bottom edges are exclusive. Rectangles are cut to the viewport first and then to
    // the surface, so negative or oversized ones are harmless, and one that lies wholly outside is
    // dropped.
    auto fill = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        x1 = std::max<int32_t>(x1, (int32_t)vp.X);
        y1 = std::max<int32_t>(y1, (int32_t)vp.Y);
        x2 = std::min<int32_t>(x2, (int32_t)(vp.X + vp.Width));
        y2 = std::min<int32_t>(y2, (int32_t)(vp.Y + vp.Height));
        x2 = std::min<int32_t>(x2, (int32_t)t->desc.Width);
        y2 = std::min<int32_t>(y2, (int32_t)t->desc.Height);
        if (x1 >= x2 || y1 >= y2) return;
        // The first row is filled a pixel at a time, the others are copies of
        // it: a frame's clear is then a few hundred row copies rather than
        // one small copy per pixel.
        uint8_t* first = &t->bits[(size_t)y1 * t->pitch + (size_t)x1 * bpp];
        const size_t rowBytes = (size_t)(x2 - x1) * bpp;
        for (size_t o = 0; o < rowBytes; o += bpp) std::memcpy(first + o, px, bpp);
        for (int32_t y = y1 + 1; y < y2; y++) std::memcpy(first + (size_t)(y - y1) * t->pitch, first, rowBytes);
    };
    // Without rectangles the whole target is asked for, but fill still limits it to the viewport,
    // as with explicit ones.
    if (count == 0 || !rects)
        fill(0, 0, (int32_t)t->desc.Width, (int32_t)t->desc.Height);
    else
        for (uint32_t i = 0; i < count; i++) fill(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
}

// ------------------------------------------------------------------ device

Device::~Device() {
    // The order matters. Dropping bindings and automatic surfaces can delete resources, whose
    // destructors still use the live list and the back end. What remains belongs to the program
    // and is detached while the back end is there to free its share. Only then is the back end
    // stopped.
    UnbindAll();
    DropAutoSurfaces();
    // The loop walks a copy, so it stays valid even if an Orphan were to change the list.
    auto remaining = live;
    for (Tracked* t : remaining) t->Orphan();
    live.clear();
    if (backend) backend->Stop(*this);
    // The back end must be gone before the object is released, because the object's destructor may
    // shut the renderer down.
    backend.reset();
    if (object) object->Release();
}

uint32_t Device::Release() {
    uint32_t n = --refs;
    if (n == 0) delete this;
    return n;
}

void Device::Untrack(Tracked* t) {
    // A resource that is not on the list is ignored.
    auto it = std::find(live.begin(), live.end(), t);
    if (it != live.end()) live.erase(it);
}

bool Device::TakeCreationFailure(HRESULT* code) {
    // Hands out the prepared failure once. The create calls ask this before they allocate, so a
    // failure reported here leaves nothing to clean up.
    if (failNextCreation == D3D_OK) return false;
    *code = failNextCreation;
    failNextCreation = D3D_OK;
    return true;
}

// The state must be one transformSlot knows. Its -1 for others is not tested here and would index
// far outside the array.
const D3DMATRIX& Device::Transform(D3DTRANSFORMSTATETYPE t) const { return transforms[(size_t)transformSlot(t)]; }

// Used at creation and after a successful Reset. States not named below start at 0. Bindings are
// not touched here; Reset drops them through UnbindAll beforehand.
void Device::SetDefaultStates() {
    renderStates.fill(0);
    auto& r = renderStates;
    r[D3DRS_ZENABLE] = pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = 1;
    r[D3DRS_LASTPIXEL] = 1;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_FOGSTART] = fbits(0.0f);
    r[D3DRS_FOGEND] = fbits(1.0f);
    r[D3DRS_FOGDENSITY] = fbits(1.0f);
    r[D3DRS_STENCILFAIL] = r[D3DRS_STENCILZFAIL] = r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_STENCILMASK] = r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    r[D3DRS_CLIPPING] = 1;
    r[D3DRS_LIGHTING] = 1;
    r[D3DRS_COLORVERTEX] = 1;
    r[D3DRS_LOCALVIEWER] = 1;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_POINTSIZE] = fbits(1.0f);
    r[D3DRS_POINTSIZE_MIN] = fbits(1.0f);
    r[D3DRS_POINTSCALE_A] = fbits(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    r[D3DRS_POINTSIZE_MAX] = fbits(64.0f);
    r[D3DRS_COLORWRITEENABLE] = 0xF;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    r[D3DRS_PATCHSEGMENTS] = fbits(1.0f);
    for (uint32_t s = 0; s < D3D8_STAGE_COUNT; s++) {
        auto& t = stageStates[s];
        t.fill(0);
        // Stage 0 multiplies the texture with the incoming colour, and the others start disabled,
        // so a single bound texture works without further setup.
        t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage s reads texture coordinate set s until the program says otherwise.
        t[D3DTSS_TEXCOORDINDEX] = s;
        t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        t[D3DTSS_MAXANISOTROPY] = 1;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (auto& m : transforms) m = identity();
    // The serials are raised and not set back, so that a number remembered from before no longer
    // matches and the new values are noticed.
    transformSerial++;
    std::memset(&material, 0, sizeof material);
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    lights.clear();
    lightSerial++;
    std::memset(clipPlanes, 0, sizeof clipPlanes);
    clipSerial++;
    // A plain position format of 12 bytes, so a draw with no format set has a valid vertex size.
    vertexShader = D3DFVF_XYZ;
    pixelShader = 0;
    std::memset(vsConstants, 0, sizeof vsConstants);
    std::memset(psConstants, 0, sizeof psConstants);
    // A back buffer is missing if an earlier step failed; the viewport then keeps its old value.
    if (backBuffer) viewport = {0, 0, backBuffer->desc.Width, backBuffer->desc.Height, 0.0f, 1.0f};
}

// Fills the back-buffer size of a windowed presentation from the window and
// checks what the caller asks for against what the adapter offers.
// A windowed back buffer of size 0 takes the window's client size once the
// window is in its windowed state (the null back end, without a window, takes
// 640 by 480).
void Device::FillWindowedSize(D3DPRESENT_PARAMETERS& p) {
    if (!p.Windowed || (p.BackBufferWidth != 0 && p.BackBufferHeight != 0)) return;
    uint32_t w = 640, h = 480;
    backend->WindowSize(p.hDeviceWindow, &w, &h);
    // Width and height are filled separately: 800 by 0 in a window of 1024 by 768 becomes 800 by
    // 768.
    if (p.BackBufferWidth == 0) p.BackBufferWidth = w;
    if (p.BackBufferHeight == 0) p.BackBufferHeight = h;
}

// Checks a requested presentation and completes it in place: a back buffer count of 0 becomes 1,
// and an unknown windowed format becomes the desktop's. It changes nothing in the device, so
// CreateDevice and Reset can call it before they commit to anything.
HRESULT Device::MakePresentation(D3DPRESENT_PARAMETERS& p) {
    if (p.BackBufferCount > 1 || p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    D3DDISPLAYMODE desk;
    object->GetAdapterDisplayMode(0, &desk);
    if (p.Windowed) {
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = desk.Format;
        if (object->CheckDeviceType(0, D3DDEVTYPE_HAL, desk.Format, p.BackBufferFormat, 1) != D3D_OK)
            return D3DERR_NOTAVAILABLE;
    } else {
        // The mode list holds display formats, which have no alpha, so A8R8G8B8 is looked up as
        // X8R8G8B8.
        D3DFORMAT display = p.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : p.BackBufferFormat;
        bool found = false;
        for (uint32_t i = 0; i < object->GetAdapterModeCount(0); i++) {
            D3DDISPLAYMODE m{};
            object->EnumAdapterModes(0, i, &m);
            // Full screen needs a listed mode with exactly this size and format. The refresh rate
            // is not compared. A size of 0 is not filled in for full screen, so it finds no match
            // unless such a mode is listed.
            found |= m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight && m.Format == display;
        }
        if (!found) return D3DERR_INVALIDCALL;
        if (object->CheckDeviceType(0, D3DDEVTYPE_HAL, display, p.BackBufferFormat, 0) != D3D_OK)
            return D3DERR_NOTAVAILABLE;
    }
    if (p.EnableAutoDepthStencil && object->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, desk.Format, p.BackBufferFormat,
                                                                   p.AutoDepthStencilFormat) != D3D_OK)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Builds a surface and its memory but does not put it on the device's list or count it; that is
// left to the callers, since the automatic surfaces are counted differently.
static Surface* makeSurface(Device* d, SurfaceKind kind, uint32_t w, uint32_t h, D3DFORMAT f, uint32_t usage,
                            D3DPOOL pool) {
    auto* s = new Surface();
    s->device = d;
    s->kind = kind;
    s->desc = {f, D3DRTYPE_SURFACE, usage, pool, 0, D3DMULTISAMPLE_NONE, w, h};
    // Depth surfaces other than the lockable format get a pitch and size for the description but
    // no pixel memory. CopyRects, Clear and the cursor code take an empty bits as a sign that
    // there is nothing to read or write.
    if (!isDepthFormat(f) || f == D3DFMT_D16_LOCKABLE) {
        d3d8_SurfacePitch(f, w, h, &s->pitch, &s->rows);
        s->bits.assign((size_t)s->pitch * s->rows, 0);
    } else {
        s->pitch = w * bytesPerPixel(f);
        s->rows = h;
    }
    s->desc.Size = s->pitch * s->rows;
    return s;
}

// Makes the back buffer and, if asked for, its depth buffer, and binds both. On failure it returns
// with whatever was made still in place: CreateDevice cleans up through Release, Reset through
// UnbindAll and DropAutoSurfaces.
HRESULT Device::MakeAutoSurfaces() {
    backBuffer = makeSurface(this, SurfaceKind::BackBuffer, pp.BackBufferWidth, pp.BackBufferHeight,
                             pp.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    // Marked and listed before the back end sees it, so that a failed CreateSurface can be undone
    // by the normal release. The surface stays out of defaultPoolCount, or Reset would refuse
    // because of the device's own back buffer.
    backBuffer->autoCreated = true;
    live.push_back(backBuffer);
    if (!backend->CreateSurface(*backBuffer)) return D3DERR_OUTOFVIDEOMEMORY;
    if (pp.EnableAutoDepthStencil) {
        autoDepth = makeSurface(this, SurfaceKind::DepthStencil, pp.BackBufferWidth, pp.BackBufferHeight,
                                pp.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
        autoDepth->autoCreated = true;
        live.push_back(autoDepth);
        if (!backend->CreateSurface(*autoDepth)) return D3DERR_OUTOFVIDEOMEMORY;
    }
    renderTarget = backBuffer;
    // The binding holds a second reference beside the one from creation. Reset relies on this when
    // it works out how many references are the device's own.
    backBuffer->AddRef();
    depthStencil = autoDepth;
    if (autoDepth) autoDepth->AddRef();
    viewport = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    return D3D_OK;
}

// Gives up the references from creation. It comes after UnbindAll in each place it is used,
// because a surface still bound as target would otherwise outlive this call.
void Device::DropAutoSurfaces() {
    if (backBuffer) backBuffer->Release();
    if (autoDepth) autoDepth->Release();
    backBuffer = autoDepth = nullptr;
}

// Releases what the device itself holds and clears each pointer. A resource the program has
// already let go of is deleted here, and its destructor takes it off the live list.
void Device::UnbindAll() {
    for (auto& t : textures) {
        if (t) t->Release();
        t = nullptr;
    }
    for (auto& s : streams) {
        if (s.buffer) s.buffer->Release();
        s = {nullptr, 0};
    }
    if (indices) indices->Release();
    indices = nullptr;
    if (renderTarget) renderTarget->Release();
    if (depthStencil) depthStencil->Release();
    renderTarget = depthStencil = nullptr;
}

HRESULT Device::TestCooperativeLevel() {
    // The back end can make the state worse or move it to waiting for a Reset. Its other answers
    // leave the stored state as it was, so a window that has recovered does not revive the device;
    // that takes a successful Reset.
    HRESULT platform = backend->PollLost(*this);
    if (platform == D3DERR_DEVICELOST)
        lost = D3DERR_DEVICELOST;
    else if (platform == D3DERR_DEVICENOTRESET)
        lost = D3DERR_DEVICENOTRESET;
    return lost;
}

uint32_t Device::GetAvailableTextureMem() {
    size_t used = 0;
    for (Tracked* t : live) used += t->Bytes();
    // A fixed budget of 256 MiB less what the tracked resources report. With 100 MiB in use the
    // answer is 163577856 bytes; beyond the budget it is held at 0 so that the subtraction cannot
    // wrap.
    const size_t total = 256u << 20;
    return (uint32_t)(used >= total ? 0 : total - used);
}

HRESULT Device::GetDirect3D(IDirect3D8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    object->AddRef();
    *out = object;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    // A windowed device shows the desktop's mode. Full screen the mode is made from the
    // presentation, with alpha removed from the format, since a display has none.
    if (pp.Windowed) return object->GetAdapterDisplayMode(0, mode);
    *mode = {pp.BackBufferWidth, pp.BackBufferHeight, pp.FullScreen_RefreshRateInHz,
             pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? (D3DFORMAT)D3DFMT_X8R8G8B8 : pp.BackBufferFormat};
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    *params = creation;
    return D3D_OK;
}

// Takes a copy of the image, so the program may release the surface afterwards, and Reset can
// apply the cursor again from cursorPixels. The image must be A8R8G8B8, at most 256 by 256, with
// the hot spot inside it.
HRESULT Device::SetCursorProperties(uint32_t hotX, uint32_t hotY, IDirect3DSurface8* image) {
    auto* s = static_cast<Surface*>(image);
    if (!s || s->desc.Format != D3DFMT_A8R8G8B8 || s->bits.empty()) return D3DERR_INVALIDCALL;
    if (hotX >= s->desc.Width || hotY >= s->desc.Height || s->desc.Width > 256 || s->desc.Height > 256)
        return D3DERR_INVALIDCALL;
    if (s->OnCard()) backend->ReadSurface(*s);
    cursorWidth = s->desc.Width;
    cursorHeight = s->desc.Height;
    cursorHotX = hotX;
    cursorHotY = hotY;
    cursorPixels.resize((size_t)cursorWidth * cursorHeight);
    // Rows are copied one by one from the surface's pitch into a tightly packed array of width
    // times 4 bytes per row.
    for (uint32_t y = 0; y < cursorHeight; y++)
        std::memcpy(&cursorPixels[(size_t)y * cursorWidth], &s->bits[(size_t)y * s->pitch], cursorWidth * 4);
    return backend->ApplyCursor(*this) ? D3D_OK : D3DERR_INVALIDCALL;
}

void Device::SetCursorPosition(int32_t x, int32_t y, uint32_t flags) {
    cursorX = x;
    cursorY = y;
    backend->MoveCursor(*this, x, y);
}

int32_t Device::ShowCursor(int32_t show) {
    // The previous visibility is returned, not the new one.
    bool was = cursorVisible;
    cursorVisible = show != 0;
    backend->ApplyCursorVisible(*this);
    return was ? 1 : 0;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    // Brings the stored state up to date first. While the device is still lost nothing is changed;
    // once it is waiting for a reset, the call may go on.
    TestCooperativeLevel();
    if (lost == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    // From here on a failure leaves the device waiting for a Reset.
    if (failNextReset != D3D_OK) {
        HRESULT hr = failNextReset;
        failNextReset = D3D_OK;
        lost = D3DERR_DEVICENOTRESET;
        return hr;
    }
    // These are the references the device itself accounts for: one from creation and one for each
    // binding. A back buffer bound as target should show 2; a program still holding one from
    // GetBackBuffer makes it 3, and the Reset is refused.
    uint32_t bbInternal = 1 + (renderTarget == backBuffer ? 1 : 0) + (depthStencil == backBuffer ? 1 : 0);
    uint32_t dsInternal = 1 + (depthStencil == autoDepth ? 1 : 0);
    bool extraRefs = (backBuffer && backBuffer->refs > bbInternal) || (autoDepth && autoDepth->refs > dsInternal);
    // A target or depth surface of the program's that is still bound is alive through the binding,
    // even if the program has released its own reference.
    bool boundDefault = false;
    if (renderTarget && renderTarget != backBuffer) boundDefault = true;
    if (depthStencil && depthStencil != autoDepth) boundDefault = true;
    if (defaultPoolCount > 0 || extraRefs || boundDefault) {
        lost = D3DERR_DEVICENOTRESET;
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS p = *params;
    // Without a window in the request the previous one is kept, and failing that the focus window
    // from creation.
    if (!p.hDeviceWindow) p.hDeviceWindow = pp.hDeviceWindow ? pp.hDeviceWindow : creation.hFocusWindow;
    HRESULT hr = MakePresentation(p);
    // Checked while the old surfaces and bindings are still there, so a request refused here
    // leaves them intact, though the device now waits for another Reset.
    if (hr != D3D_OK) {
        lost = D3DERR_DEVICENOTRESET;
        return hr;
    }
    // An open scene is ended, because BeginScene and Present would otherwise be refused after the
    // Reset.
    if (inScene) inScene = false;
    // The bindings go first, then the automatic surfaces, so that both are really destroyed before
    // the back end restarts and makes new ones. Managed and system memory resources stay on the
    // live list.
    UnbindAll();
    DropAutoSurfaces();
    hr = backend->Restart(*this, p);
    if (hr == D3D_OK) {
        FillWindowedSize(p);
        pp = p;
        hr = MakeAutoSurfaces();
    }
    if (hr != D3D_OK) {
        // Removes what MakeAutoSurfaces may have left half done. The device then has no render
        // target, which is why drawing and clearing test for one.
        UnbindAll();
        DropAutoSurfaces();
        lost = D3DERR_DEVICENOTRESET;
        return hr;
    }
    *params = p;
    // After the new back buffer exists, because the viewport is set from its size.
    SetDefaultStates();
    // The gamma ramp and the cursor belong to the program and outlast the Reset, so the restarted
    // back end has to be given them again.
    backend->ApplyGamma(*this);
    backend->ApplyCursor(*this);
    lost = D3D_OK;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* dest, void* destWindow, const void* dirty) {
    // A scene must be closed with EndScene before its picture can be shown.
    if (inScene) return D3DERR_INVALIDCALL;
    // Only whole-picture presents to the device's own window are offered.
    if (source || dest || dirty || (destWindow && destWindow != pp.hDeviceWindow)) return D3DERR_INVALIDCALL;
    TestCooperativeLevel();
    // Both lost states answer DEVICELOST here; the program learns from TestCooperativeLevel
    // whether a Reset is possible yet.
    if (lost != D3D_OK) return D3DERR_DEVICELOST;
    // The capture reads the back buffer, so it has to finish before the back end presents it.
    // Present returns earlier on a lost device, so a pending capture then waits for the next
    // successful one.
    if (capturing) FinishCapture();
    return backend->Present(*this);
}

HRESULT Device::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO || !backBuffer) return D3DERR_INVALIDCALL;
    // The caller's reference counts against Reset, which refuses until it has been released.
    backBuffer->AddRef();
    *surface = backBuffer;
    return D3D_OK;
}

void Device::SetGammaRamp(uint32_t, const D3DGAMMARAMP* ramp) {
    if (!ramp) return;
    gamma = *ramp;
    backend->ApplyGamma(*this);
}

void Device::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (ramp) *ramp = gamma;
}

// Validates the request, then builds every level in memory and tells the back end about the
// result. The levels are owned by the texture; just the texture is tracked by the device.
HRESULT Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    // The format check wants a display format, so a full-screen back buffer with alpha is asked
    // about without it.
    D3DFORMAT display = pp.Windowed ? object->desktop.Format
                                    : (pp.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : pp.BackBufferFormat);
    if (object->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, usage & ~D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, format) !=
        D3D_OK)
        return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;  // depth textures are not offered
    HRESULT fail;
    if (TakeCreationFailure(&fail)) return fail;
    // Counts the levels down to 1 by 1, halving both sides and stopping each at 1: 256 by 64 gives
    // 256, 128, 64, 32, 16, 8, 4, 2, 1, which is 9 levels.
    uint32_t full = 1;
    for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) full++;
    // A request for 0 levels becomes the full chain. A request for more than the full chain is
    // turned into 0, which the next line refuses.
    if (levels == 0 || levels > full) levels = levels == 0 ? full : 0;
    if (levels == 0) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && levels != 1) return D3DERR_INVALIDCALL;

    auto* t = new Texture();
    t->device = this;
    t->pool = pool;
    t->usage = usage;
    t->format = format;
    t->width = width;
    t->height = height;
    for (uint32_t i = 0; i < levels; i++) {
        // The shorter side stops at 1: level 5 of a 64 by 16 texture is 2 by 1.
        uint32_t w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        auto s = std::make_unique<Surface>();
        s->device = this;
        s->kind = SurfaceKind::Level;
        // A plain pointer back to the owner. A counted reference would keep the texture alive
        // through its own levels.
        s->container = t;
        s->level = i;
        s->desc = {format, D3DRTYPE_SURFACE, usage, pool, 0, D3DMULTISAMPLE_NONE, w, h};
        d3d8_SurfacePitch(format, w, h, &s->pitch, &s->rows);
        s->bits.assign((size_t)s->pitch * s->rows, 0);
        s->desc.Size = s->pitch * s->rows;
        t->levels.push_back(std::move(s));
    }
    live.push_back(t);
    // Listed and counted before the back end is asked, so that the Release after a failure undoes
    // both.
    if (pool == D3DPOOL_DEFAULT) defaultPoolCount++;
    // System memory textures serve as copy sources and are not created at the back end, which is
    // why SetTexture refuses them.
    if (pool != D3DPOOL_SYSTEMMEM && !backend->CreateTexture(*t)) {
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = t;
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    // A stated vertex format must be valid and the buffer must hold at least one such vertex.
    // Format 0 means none was stated and skips the check.
    if (fvf != 0 && (d3d8_FVFVertexSize(fvf) == 0 || length < d3d8_FVFVertexSize(fvf))) return D3DERR_INVALIDCALL;
    HRESULT fail;
    if (TakeCreationFailure(&fail)) return fail;
    auto* b = new VertexBuffer();
    b->device = this;
    b->pool = pool;
    b->usage = usage;
    b->format = D3DFMT_VERTEXDATA;
    b->fvf = fvf;
    b->bytes.assign(length, 0);
    // The back end is not told about a new buffer; it meets it as the source of a draw.
    live.push_back(b);
    if (pool == D3DPOOL_DEFAULT) defaultPoolCount++;
    *out = b;
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    HRESULT fail;
    if (TakeCreationFailure(&fail)) return fail;
    auto* b = new IndexBuffer();
    b->device = this;
    b->pool = pool;
    b->usage = usage;
    b->format = format;
    b->bytes.assign(length, 0);
    live.push_back(b);
    if (pool == D3DPOOL_DEFAULT) defaultPoolCount++;
    *out = b;
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multi,
                                   int32_t lockable, IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || multi != D3DMULTISAMPLE_NONE || !isRenderTargetFormat(format) ||
        object->Refuses(format))
        return D3DERR_INVALIDCALL;
    HRESULT fail;
    if (TakeCreationFailure(&fail)) return fail;
    Surface* s =
        makeSurface(this, SurfaceKind::RenderTarget, width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    // The same order as for textures: listed and counted first, so that a plain Release cleans up
    // if the back end cannot make the surface.
    live.push_back(s);
    defaultPoolCount++;
    if (!backend->CreateSurface(*s)) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = s;
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multi,
                                          IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || multi != D3DMULTISAMPLE_NONE || !isDepthSupported(format) ||
        object->Refuses(format))
        return D3DERR_INVALIDCALL;
    HRESULT fail;
    if (TakeCreationFailure(&fail)) return fail;
    Surface* s =
        makeSurface(this, SurfaceKind::DepthStencil, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
    live.push_back(s);
    defaultPoolCount++;
    if (!backend->CreateSurface(*s)) {
        s->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = s;
    return D3D_OK;
}

HRESULT Device::CreateImageSurface(uint32_t width, uint32_t height, D3DFORMAT format, IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (width == 0 || height == 0 || !isTextureFormat(format) || object->Refuses(format)) return D3DERR_INVALIDCALL;
    HRESULT fail;
    if (TakeCreationFailure(&fail)) return fail;
    // Lives in system memory and has no back end counterpart, so it is tracked but not counted,
    // and it does not stand in the way of a Reset.
    Surface* s = makeSurface(this, SurfaceKind::Image, width, height, format, 0, D3DPOOL_SYSTEMMEM);
    live.push_back(s);
    *out = s;
    return D3D_OK;
}

// Copies rectangles between two surfaces of the same format through their memory, without scaling
// or conversion. Everything is checked first, the memory of on-card surfaces is refreshed, the
// rows are copied, and the destination is sent back once at the end.
HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* rects, uint32_t count, IDirect3DSurface8* dest,
                          const POINT* points) {
    auto* src = static_cast<Surface*>(source);
    auto* dst = static_cast<Surface*>(dest);
    if (!src || !dst || src == dst || src->device != this || dst->device != this) return D3DERR_INVALIDCALL;
    if (src->desc.Format != dst->desc.Format || src->bits.empty() || dst->bits.empty()) return D3DERR_INVALIDCALL;
    if (src->lockCount || dst->lockCount) return D3DERR_INVALIDCALL;
    D3DFORMAT f = src->desc.Format;
    bool dxt = d3d8_IsDXTFormat(f);
    // Work is done in units: a 4 by 4 block of 8 or 16 bytes for DXT formats, a single pixel for
    // the others. Positions and sizes are divided by the unit, so one loop serves both.
    uint32_t unit = dxt ? 4 : 1;
    uint32_t unitBytes = dxt ? (f == D3DFMT_DXT1 ? 8 : 16) : bytesPerPixel(f);
    RECT whole{0, 0, (int32_t)src->desc.Width, (int32_t)src->desc.Height};
    // No rectangle list means one copy of the whole source, and count is then ignored. A list with
    // a count of 0 is an error. Without points each rectangle keeps its own position.
    uint32_t n = rects ? count : 1;
    if (rects && count == 0) return D3DERR_INVALIDCALL;
    // Check every rectangle before copying any.
    for (uint32_t i = 0; i < n; i++) {
        const RECT& r = rects ? rects[i] : whole;
        POINT p = points ? points[i] : POINT{r.left, r.top};
        if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || (uint32_t)r.right > src->desc.Width ||
            (uint32_t)r.bottom > src->desc.Height)
            return D3DERR_INVALIDCALL;
        if (p.x < 0 || p.y < 0 || (uint64_t)p.x + (uint32_t)(r.right - r.left) > dst->desc.Width ||
            (uint64_t)p.y + (uint32_t)(r.bottom - r.top) > dst->desc.Height)
            return D3DERR_INVALIDCALL;
        // Joining the four coordinates with or lets one test find an edge that is not on a block
        // boundary.
        if (dxt && ((r.left | r.top | p.x | p.y) & 3)) return D3DERR_INVALIDCALL;
    }
    if (src->OnCard()) backend->ReadSurface(*src);
    // The destination is read too, because WriteSurface later sends its memory back; pixels
    // outside the rectangles would otherwise be overwritten with stale ones.
    if (dst->OnCard()) backend->ReadSurface(*dst);
    for (uint32_t i = 0; i < n; i++) {
        const RECT& r = rects ? rects[i] : whole;
        POINT p = points ? points[i] : POINT{r.left, r.top};
        // Rounds up to whole units, so a 6-pixel-wide DXT rectangle copies 2 blocks per row.
        uint32_t cols = ((uint32_t)(r.right - r.left) + unit - 1) / unit;
        uint32_t rowsN = ((uint32_t)(r.bottom - r.top) + unit - 1) / unit;
        // Limits the copy to the units that remain in a row or column of either surface, counted
        // from the start position.
        cols = std::min(cols, (dst->pitch / unitBytes) - (uint32_t)p.x / unit);
        cols = std::min(cols, (src->pitch / unitBytes) - (uint32_t)r.left / unit);
        rowsN = std::min(rowsN, std::min(src->rows - (uint32_t)r.top / unit, dst->rows - (uint32_t)p.y / unit));
        for (uint32_t y = 0; y < rowsN; y++)
            std::memcpy(&dst->bits[(size_t)((uint32_t)p.y / unit + y) * dst->pitch +
                                   (size_t)((uint32_t)p.x / unit) * unitBytes],
                        &src->bits[(size_t)((uint32_t)r.top / unit + y) * src->pitch +
                                   (size_t)((uint32_t)r.left / unit) * unitBytes],
                        (size_t)cols * unitBytes);
    }
    // A render target level goes the other way, through WriteSurface, because its pixels are the
    // back end's and not an upload of the texture's memory.
    if (dst->kind == SurfaceKind::Level && dst->container && !dst->OnCard())
        backend->UploadLevel(*dst->container, dst->level);
    else if (dst->OnCard())
        backend->WriteSurface(*dst);
    return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) {
    auto* s = static_cast<Texture*>(source);
    auto* d = static_cast<Texture*>(dest);
    // Source and destination must have equal size and format, so level i of one matches level i of
    // the other; extra levels in the source are ignored. That both belong to this device is
    // checked by CopyRects.
    if (!s || !d || s->pool != D3DPOOL_SYSTEMMEM || d->pool != D3DPOOL_DEFAULT || s->format != d->format ||
        s->levels.size() < d->levels.size() || s->width != d->width || s->height != d->height)
        return D3DERR_INVALIDCALL;
    for (size_t i = 0; i < d->levels.size(); i++) {
        IDirect3DSurface8 *a = s->levels[i].get(), *b = d->levels[i].get();
        HRESULT hr = CopyRects(a, nullptr, 0, b, nullptr);
        // Levels before the failing one have already been copied and stay that way.
        if (hr != D3D_OK) return hr;
    }
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) {
    auto* t = static_cast<Surface*>(target);
    auto* z = static_cast<Surface*>(depth);
    if (t && (!(t->desc.Usage & D3DUSAGE_RENDERTARGET) || t->device != this)) return D3DERR_INVALIDCALL;
    if (z && (!(z->desc.Usage & D3DUSAGE_DEPTHSTENCIL) || z->device != this)) return D3DERR_INVALIDCALL;
    // A null target keeps the current one, while a null depth surface removes the depth buffer.
    // The depth surface must be at least as large as the target in both directions.
    Surface* newTarget = t ? t : renderTarget;
    if (!newTarget) return D3DERR_INVALIDCALL;
    if (z && (z->desc.Width < newTarget->desc.Width || z->desc.Height < newTarget->desc.Height))
        return D3DERR_INVALIDCALL;
    if (t) {
        // The new reference is taken before the old one is given up, so that binding the surface
        // already bound cannot delete it in between.
        t->AddRef();
        if (renderTarget) renderTarget->Release();
        renderTarget = t;
    }
    if (z) z->AddRef();
    if (depthStencil) depthStencil->Release();
    depthStencil = z;
    // The viewport is put back to the whole target, even when just the depth surface changed, so
    // SetViewport has to come after this call.
    viewport = {0, 0, renderTarget->desc.Width, renderTarget->desc.Height, 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = renderTarget;
    if (!renderTarget) return D3DERR_NOTFOUND;
    renderTarget->AddRef();
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = depthStencil;
    if (!depthStencil) return D3DERR_NOTFOUND;
    depthStencil->AddRef();
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

HRESULT Device::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) {
    // A count and a list must come together or both be missing.
    if ((count != 0) != (rects != nullptr)) return D3DERR_INVALIDCALL;
    if (flags == 0 || (flags & ~7u)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil) return D3DERR_INVALIDCALL;
    // Of the depth formats on offer, D24S8 alone has stencil bits.
    if ((flags & D3DCLEAR_STENCIL) && depthStencil->desc.Format != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
    if (lost != D3D_OK || !renderTarget) return D3D_OK;  // a lost device accepts and drops drawing
    // A capture records whole clears alone. They go into the same list as the draws, which keeps
    // the order of the frame.
    if (capturing && count == 0) {
        D3D8CaptureEvent e{};
        e.kind = D3D8CAPTURE_CLEAR;
        CaptureStates(&e);
        e.clearFlags = flags;
        e.clearColour = color;
        e.clearZ = z;
        e.clearStencil = stencil;
        capturing->capture.events.push_back(std::move(e));
    }
    backend->Clear(*this, count, rects, flags, color, z, stencil);
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    int slot = transformSlot(state);
    if (slot < 0 || !m) return D3DERR_INVALIDCALL;
    // Counts calls, not changes: setting the same matrix twice adds 2 to the frame's figure.
    if (counting) counts.states++;
    transforms[(size_t)slot] = *m;
    transformSerial++;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
    int slot = transformSlot(state);
    if (slot < 0 || !m) return D3DERR_INVALIDCALL;
    *m = transforms[(size_t)slot];
    return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
    int slot = transformSlot(state);
    if (slot < 0 || !m) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    D3DMATRIX a = transforms[(size_t)slot], r{};
    // The new matrix goes on the left: result = m * current. With Direct3D's row vectors this
    // applies m first and the transform already set after it. The result is built in r so that the
    // rows still to be computed read the old values.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] =
                m->m[i][0] * a.m[0][j] + m->m[i][1] * a.m[1][j] + m->m[i][2] * a.m[2][j] + m->m[i][3] * a.m[3][j];
    transforms[(size_t)slot] = r;
    transformSerial++;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* vp) {
    if (!vp || !renderTarget) return D3DERR_INVALIDCALL;
    // The sums are made in 64 bits, so a huge X cannot wrap and pass as being inside the target.
    if (vp->Width == 0 || vp->Height == 0 || (uint64_t)vp->X + vp->Width > renderTarget->desc.Width ||
        (uint64_t)vp->Y + vp->Height > renderTarget->desc.Height)
        return D3DERR_INVALIDCALL;
    // Written as a negated condition so that a NaN, for which every comparison is false, is
    // refused too.
    if (!(vp->MinZ >= 0.0f && vp->MaxZ <= 1.0f && vp->MinZ <= vp->MaxZ)) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    viewport = *vp;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* m) {
    if (!m) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    material = *m;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* m) {
    if (!m) return D3DERR_INVALIDCALL;
    *m = material;
    return D3D_OK;
}

// The light a slot gets when it is enabled before it has been set: white, shining along positive
// z.
static D3DLIGHT8 defaultLight() {
    D3DLIGHT8 l{};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 0};
    l.Direction = {0, 0, 1};
    return l;
}

HRESULT Device::SetLight(uint32_t index, const D3DLIGHT8* light) {
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    if (light->Range < 0.0f) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    auto it = lights.find(index);
    // A new light starts switched off; setting one that exists keeps its switch as it is.
    if (it == lights.end())
        lights[index] = {*light, false};
    else
        it->second.light = *light;
    lightSerial++;
    return D3D_OK;
}

HRESULT Device::GetLight(uint32_t index, D3DLIGHT8* light) {
    auto it = lights.find(index);
    if (!light || it == lights.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(uint32_t index, int32_t enable) {
    auto it = lights.find(index);
    if (counting) counts.states++;
    // Enabling or disabling an unknown index creates the slot, so GetLight works on it afterwards,
    // even if the limit below refuses the call.
    if (it == lights.end()) it = lights.emplace(index, LightSlot{defaultLight(), false}).first;
    if (enable) {
        uint32_t on = 0;
        // The light itself is left out of the count, so enabling one that is already on succeeds
        // at the limit: with 8 on it counts 7 others.
        for (auto& [i, l] : lights) on += (l.enabled && i != index) ? 1 : 0;
        if (on >= caps.MaxActiveLights) return D3DERR_INVALIDCALL;
    }
    it->second.enabled = enable != 0;
    lightSerial++;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(uint32_t index, int32_t* enable) {
    auto it = lights.find(index);
    if (!enable || it == lights.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? 1 : 0;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(uint32_t index, const float* plane) {
    if (index >= kClipPlanes || !plane) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    std::memcpy(clipPlanes[index], plane, sizeof clipPlanes[index]);
    clipSerial++;
    return D3D_OK;
}

HRESULT Device::GetClipPlane(uint32_t index, float* plane) {
    if (index >= kClipPlanes || !plane) return D3DERR_INVALIDCALL;
    std::memcpy(plane, clipPlanes[index], sizeof clipPlanes[index]);
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // State 0 is not a valid number. The value is stored as given and not checked, and
    // GetRenderState returns exactly that.
    if (state == 0 || state >= D3D8_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) {
    if (state == 0 || state >= D3D8_RENDERSTATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = renderStates[state];
    return D3D_OK;
}

HRESULT Device::GetTexture(uint32_t stage, IDirect3DBaseTexture8** out) {
    if (stage >= D3D8_STAGE_COUNT || !out) return D3DERR_INVALIDCALL;
    *out = textures[stage];
    // An empty stage is a success with a null pointer, so the caller must test the pointer before
    // releasing it.
    if (*out) (*out)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTexture(uint32_t stage, IDirect3DBaseTexture8* texture) {
    if (stage >= D3D8_STAGE_COUNT) return D3DERR_INVALIDCALL;
    auto* t = static_cast<Texture*>(texture);
    if (t && (t->device != this || t->pool == D3DPOOL_SYSTEMMEM)) return D3DERR_INVALIDCALL;
    // Counts real changes alone, unlike the state calls, which count each time.
    if (counting) counts.textures += textures[stage] != t ? 1 : 0;
    // The order protects a texture that is set again on the stage it is already on: releasing
    // first could delete it.
    if (t) t->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) {
    if (stage >= D3D8_STAGE_COUNT || type == 0 || type >= D3D8_STAGESTATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (stage >= D3D8_STAGE_COUNT || type == 0 || type >= D3D8_STAGESTATE_COUNT) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    stageStates[stage][type] = value;
    return D3D_OK;
}

// Checks that the stages use only what both back ends can blend.
HRESULT Device::ValidateDevice(uint32_t* passes) {
    if (!passes) return D3DERR_INVALIDCALL;
    *passes = 0;
    for (uint32_t s = 0; s < D3D8_STAGE_COUNT; s++) {
        uint32_t cop = stageStates[s][D3DTSS_COLOROP], aop = stageStates[s][D3DTSS_ALPHAOP];
        // The first disabled stage ends the chain, so whatever is set on later stages does not
        // matter.
        if (cop == D3DTOP_DISABLE) break;
        if (s >= caps.MaxSimultaneousTextures) return D3DERR_TOOMANYOPERATIONS;
        // The range test relies on the operations being numbered in one run from DISABLE to LERP;
        // the two bump mapping operations are taken out of it.
        auto supported = [](uint32_t op) {
            return op >= D3DTOP_DISABLE && op <= D3DTOP_LERP && op != D3DTOP_BUMPENVMAP &&
                   op != D3DTOP_BUMPENVMAPLUMINANCE;
        };
        if (!supported(cop)) return D3DERR_UNSUPPORTEDCOLOROPERATION;
        if (!supported(aop) || aop == D3DTOP_DOTPRODUCT3) return D3DERR_UNSUPPORTEDALPHAOPERATION;
        // The mask removes the modifier bits, leaving the source of the argument. The temporary
        // register and anything numbered above it are refused.
        for (uint32_t a : {stageStates[s][D3DTSS_COLORARG1], stageStates[s][D3DTSS_COLORARG2]})
            if ((a & D3DTA_SELECTMASK) == D3DTA_TEMP || (a & D3DTA_SELECTMASK) > D3DTA_TEMP)
                return D3DERR_UNSUPPORTEDCOLORARG;
        // A stage must write its result to where the next one reads it, as no temporary register
        // is offered.
        if (stageStates[s][D3DTSS_RESULTARG] != D3DTA_CURRENT) return D3DERR_UNSUPPORTEDCOLORARG;
    }
    *passes = 1;
    return D3D_OK;
}

// ------------------------------------------------------------------ drawing

// The frame report's figures for one draw: the vertices it reads are its
// index range, or its vertex count when it has no indices.
void Device::CountDraw(const DrawArgs& a) {
    counts.draws++;
    if (a.type == D3DPT_TRIANGLELIST || a.type == D3DPT_TRIANGLESTRIP || a.type == D3DPT_TRIANGLEFAN)
        counts.triangles += a.primitiveCount;
    if (!a.indices) {
        counts.verticesSent += primitiveVertices(a.type, a.primitiveCount);
        return;
    }
    // Both ends are included: indices from 100 to 163 count as 64 vertices, even if some in
    // between are not used.
    if (a.indexCount) counts.verticesSent += a.highIndex - a.lowIndex + 1;
}

// ------------------------------------------------------------------ frame capture

void Device::CaptureStates(D3D8CaptureEvent* e) {
    // Each event gets a full copy of the states, so it can be read alone without replaying those
    // before it.
    e->renderStates = renderStates;
    e->stageStates = stageStates;
    for (uint32_t i = 0; i < D3D8CAPTURE_TRANSFORMS && i < kTransformSlots; i++) e->transforms[i] = transforms[i];
    e->viewport = viewport;
    e->material = material;
    // Lights that are switched off are left out, so the position in the list is not the light's
    // index.
    for (auto& [index, slot] : lights)
        if (slot.enabled) e->lights.push_back(slot.light);
    std::memcpy(e->clipPlanes, clipPlanes, sizeof e->clipPlanes);
    e->depth = depthStencil ? 1 : 0;
    Capturing& c = *capturing;
    for (uint32_t stage = 0; stage < D3D8_STAGE_COUNT; stage++) {
        Texture* t = textures[stage];
        if (!t) {
            e->textures[stage] = 0;
            continue;
        }
        // Ids start at 1 because 0 means an empty stage. A texture is stored at its first use, and
        // later events refer to the same id. One record is added per new id, so id n is the nth
        // record.
        auto [it, added] = c.textureIds.emplace(t, (uint32_t)c.capture.textures.size() + 1);
        e->textures[stage] = it->second;
        if (!added) continue;
        // The texture as this draw samples it; a render target's levels live on the card.
        D3D8CaptureTexture record{it->second, t->format, t->lod, {}};
        for (auto& level : t->levels) {
            if (level->OnCard()) backend->ReadSurface(*level);
            record.levels.push_back({level->desc.Width, level->desc.Height, level->bits});
        }
        c.capture.textures.push_back(std::move(record));
    }
}

// The draw with the vertices it reads, from its lowest index to its highest.
void Device::CaptureDraw(const DrawArgs& a) {
    // Copies the vertices and indices themselves, since the buffers behind them may be overwritten
    // or freed before the capture is written.
    D3D8CaptureEvent e{};
    e.kind = D3D8CAPTURE_DRAW;
    CaptureStates(&e);
    e.type = a.type;
    e.primitiveCount = a.primitiveCount;
    e.fvf = a.fvf;
    e.stride = a.stride;
    if (a.source) {
        // Buffer ids also start at 1; a draw from the caller's own memory keeps source 0.
        auto [it, added] = capturing->bufferIds.emplace(a.source, (uint32_t)capturing->bufferIds.size() + 1);
        e.source = it->second;
        e.dynamic = (a.source->usage & D3DUSAGE_DYNAMIC) ? 1 : 0;
    }
    uint32_t low = 0, high = primitiveVertices(a.type, a.primitiveCount);
    if (a.indices) {
        // From here low is the first vertex and high is one past the last. Indices 100, 101 and
        // 102 give 100 and 103, and the second loop stores them as 0, 1 and 2 to match the
        // shortened vertex copy.
        low = UINT32_MAX;
        high = 0;
        for (uint32_t i = 0; i < a.indexCount; i++) {
            uint32_t v = 0;
            std::memcpy(&v, static_cast<const uint8_t*>(a.indices) + (size_t)i * a.indexSize, a.indexSize);
            low = std::min(low, v);
            high = std::max(high, v + 1);
        }
        e.indexSize = a.indexSize;
        e.indices.resize((size_t)a.indexCount * a.indexSize);
        for (uint32_t i = 0; i < a.indexCount; i++) {
            uint32_t v = 0;
            std::memcpy(&v, static_cast<const uint8_t*>(a.indices) + (size_t)i * a.indexSize, a.indexSize);
            v -= low;
            std::memcpy(e.indices.data() + (size_t)i * a.indexSize, &v, a.indexSize);
        }
    }
    // Keeps the copy within the vertices the draw supplies, and the next line keeps the range from
    // being reversed.
    high = std::min(high, a.vertexCount);
    if (low > high) low = high;
    e.vertices.assign(a.vertices + (size_t)low * a.stride, a.vertices + (size_t)high * a.stride);
    capturing->capture.events.push_back(std::move(e));
}

// The back buffer as presented, then the file.
void Device::FinishCapture() {
    // Taking the capture out of the device first ends it whatever happens below, so a failed write
    // does not start over at the next Present.
    std::unique_ptr<Capturing> c = std::move(capturing);
    Surface* s = backBuffer;
    if (!s) return;
    backend->ReadSurface(*s);
    c->capture.width = s->desc.Width;
    c->capture.height = s->desc.Height;
    c->capture.picture.resize((size_t)s->desc.Width * s->desc.Height);
    uint32_t bpp = bytesPerPixel(s->desc.Format);
    for (uint32_t y = 0; y < s->desc.Height; y++)
        for (uint32_t x = 0; x < s->desc.Width; x++) {
            // A format pixelToARGB cannot read leaves this 0, and the pixel is recorded as
            // transparent black.
            uint32_t argb = 0;
            pixelToARGB(s->desc.Format, &s->bits[(size_t)y * s->pitch + (size_t)x * bpp], &argb);
            c->capture.picture[(size_t)y * s->desc.Width + x] = argb;
        }
    std::string why;
    // A failure is reported on stderr alone; the frame is still presented.
    if (!d3d8capture_Write(c->capture, c->path.c_str(), &why)) fprintf(stderr, "frame capture: %s\n", why.c_str());
}

// The common end of the four draw calls, which have already worked out the pointers and checked
// the ranges. The tests here are those that depend on device state and vertex format.
HRESULT Device::Draw(DrawArgs& a) {
    if (!inScene) return D3DERR_INVALIDCALL;
    // Handles of shader objects are odd and vertex format codes are even, so bit 0 tells them
    // apart.
    if (vertexShader & 1) return D3DERR_INVALIDCALL;  // no programmable vertex processing
    if (pixelShader != 0) return D3DERR_INVALIDCALL;
    // The upper limit of 0xFFFFF also keeps the vertex count of an accepted draw small: a triangle
    // list needs at most 3145725.
    if (a.primitiveCount == 0 || a.primitiveCount > caps.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    if (primitiveVertices(a.type, a.primitiveCount) == 0) return D3DERR_INVALIDCALL;
    a.fvf = vertexShader;
    uint32_t size = d3d8_FVFVertexSize(a.fvf);
    // The stride may be larger than the vertex, with unused bytes between, but a smaller one would
    // make vertices overlap.
    if (size == 0 || a.stride < size) return D3DERR_INVALIDCALL;
    // Counted before the lost-device test, so draws that are accepted and dropped are included.
    drawCalls++;
    primitives += a.primitiveCount;
    if (counting) CountDraw(a);
    if (lost != D3D_OK || !renderTarget) return D3D_OK;
    // Recorded before the back end draws, so that captured textures, render targets among them,
    // show what this draw sees.
    if (capturing) CaptureDraw(a);
    backend->Draw(*this, a);
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount) {
    const Stream& s = streams[0];
    if (!s.buffer || s.stride == 0) return D3DERR_INVALIDCALL;
    // A result of 0 covers both an empty draw and an unknown type. With start 10, 3 vertices and a
    // stride of 24 the end is at 13 * 24 = 312, which must lie inside the buffer.
    uint32_t n = primitiveVertices(type, primitiveCount);
    uint64_t end = ((uint64_t)startVertex + n) * s.stride;
    if (n == 0 || end > s.buffer->bytes.size() || s.buffer->lockCount) return D3DERR_INVALIDCALL;
    // The pointer is already moved to startVertex, so the back end counts vertices from 0. The
    // buffer is passed along as the source for whoever needs to know where the data came from.
    DrawArgs a{type, primitiveCount, 0, s.stride, s.buffer->bytes.data() + (size_t)startVertex * s.stride,
               n,    nullptr,        0, 0,        s.buffer};
    return Draw(a);
}

// The lowest and highest index of a draw, in one pass.
static bool indexRange(const void* indices, uint32_t size, uint32_t count, uint32_t* lowOut, uint32_t* highOut) {
    uint32_t low = UINT32_MAX, high = 0;
    if (size == 2 && std::endian::native == std::endian::little) {
        // Whole 16-bit loads into eight running extremes, which need not wait
        // for each other (and which the compiler can scan many at a time).
        const auto* p = static_cast<const uint8_t*>(indices);
        constexpr uint32_t kLanes = 8;
        uint16_t tops[kLanes] = {}, bottoms[kLanes];
        std::fill(std::begin(bottoms), std::end(bottoms), (uint16_t)0xFFFF);
        uint32_t i = 0;
        // Takes whole groups of 8 and leaves the rest to the next loop: 19 indices are 2 groups
        // and 3 single ones.
        for (; i + kLanes <= count; i += kLanes) {
            uint16_t v[kLanes];
            // memcpy because the indices may start at any byte address, where a direct 16-bit read
            // is not allowed on every machine.
            std::memcpy(v, p + 2 * i, sizeof v);
            for (uint32_t k = 0; k < kLanes; k++) {
                tops[k] = v[k] > tops[k] ? v[k] : tops[k];
                bottoms[k] = v[k] < bottoms[k] ? v[k] : bottoms[k];
            }
        }
        for (; i < count; i++) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            high = std::max<uint32_t>(high, v);
            low = std::min<uint32_t>(low, v);
        }
        // With fewer than 8 indices no group was read and the lanes still hold their start values,
        // so there is nothing to merge.
        if (count >= kLanes)
            for (uint32_t k = 0; k < kLanes; k++) {
                high = std::max<uint32_t>(high, tops[k]);
                low = std::min<uint32_t>(low, bottoms[k]);
            }
    } else if (size == 2) {
        const auto* p = static_cast<const uint8_t*>(indices);
        for (uint32_t i = 0; i < count; i++) {
            // On a host that is not little-endian the low byte is put together first by hand,
            // since stored 16-bit indices are low byte first here.
            uint32_t v = (uint32_t)p[2 * i] | ((uint32_t)p[2 * i + 1] << 8);
            high = std::max(high, v);
            low = std::min(low, v);
        }
    } else {
        const auto* p = static_cast<const uint8_t*>(indices);
        for (uint32_t i = 0; i < count; i++) {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            high = std::max(high, v);
            low = std::min(low, v);
        }
    }
    *lowOut = count > 0 ? low : 0;
    *highOut = high;
    return count > 0;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t startIndex, uint32_t primitiveCount) {
    const Stream& s = streams[0];
    if (!s.buffer || s.stride == 0 || !indices) return D3DERR_INVALIDCALL;
    // Both buffers must be unlocked, because their memory may be in the middle of being changed.
    if (s.buffer->lockCount || indices->lockCount) return D3DERR_INVALIDCALL;
    uint32_t n = primitiveVertices(type, primitiveCount);
    uint32_t isize = indices->format == D3DFMT_INDEX32 ? 4 : 2;
    if (n == 0 || ((uint64_t)startIndex + n) * isize > indices->bytes.size()) return D3DERR_INVALIDCALL;
    const uint8_t* ip = indices->bytes.data() + (size_t)startIndex * isize;
    uint32_t bottom = 0, top = 0;
    // Finds the real range from the data. The caller's minIndex and vertexCount are not used for
    // this.
    indexRange(ip, isize, n, &bottom, &top);
    // Every index must name a vertex inside the buffer, whatever the caller's range says.
    uint64_t available = s.buffer->bytes.size() / s.stride;
    // A 2400-byte buffer with stride 24 holds 100 vertices, so base 90 allows a highest index of 9
    // and refuses 10. Passing this test also means the base is below the count, so the subtraction
    // further down cannot wrap.
    if ((uint64_t)baseVertexIndex + top >= available) return D3DERR_INVALIDCALL;
    (void)minIndex;
    (void)vertexCount;
    // The vertex pointer is moved on by the base, so the indices can be used unchanged, and the
    // vertex count is what remains from there to the end.
    DrawArgs a{type,
               primitiveCount,
               0,
               s.stride,
               s.buffer->bytes.data() + (size_t)baseVertexIndex * s.stride,
               (uint32_t)(available - baseVertexIndex),
               ip,
               isize,
               n,
               s.buffer,
               bottom,
               top};
    return Draw(a);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
    // The user-pointer draws leave stream 0 unset, as callers expect.
    if (streams[0].buffer) streams[0].buffer->Release();
    // This happens before Draw does its checks, so the stream is empty after a refused draw too.
    streams[0] = {nullptr, 0};
    uint32_t n = primitiveVertices(type, primitiveCount);
    DrawArgs a{type, primitiveCount, 0, stride, static_cast<const uint8_t*>(vertices), n, nullptr, 0, 0, nullptr};
    return Draw(a);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                       uint32_t primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertices, uint32_t stride) {
    if (!vertices || !indexData || stride == 0) return D3DERR_INVALIDCALL;
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if (streams[0].buffer) streams[0].buffer->Release();
    streams[0] = {nullptr, 0};
    // The index buffer is unbound as well, so a later DrawIndexedPrimitive fails until SetIndices
    // is called again.
    if (indices) indices->Release();
    indices = nullptr;
    uint32_t n = primitiveVertices(type, primitiveCount);
    uint32_t isize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    uint32_t bottom = 0, top = 0;
    if (n == 0) return D3DERR_INVALIDCALL;
    indexRange(indexData, isize, n, &bottom, &top);
    // The caller's vertex range is all that may be read.
    if (top >= (uint64_t)minIndex + vertexCount) return D3DERR_INVALIDCALL;
    // Indices count from the start of the vertex memory and not from minIndex, so the size passed
    // on is the sum: minIndex 4 with 10 vertices gives 14, and 13 is the highest index allowed.
    DrawArgs a{type,
               primitiveCount,
               0,
               stride,
               static_cast<const uint8_t*>(vertices),
               minIndex + vertexCount,
               indexData,
               isize,
               n,
               nullptr,
               bottom,
               top};
    return Draw(a);
}

// ------------------------------------------------------------------ shaders and streams

HRESULT Device::CreateVertexShader(const uint32_t* declaration, const uint32_t* function, uint32_t* handle,
                                   uint32_t usage) {
    // Copies the token streams up to their end tokens, so the caller's arrays need not outlive the
    // call. Nothing is translated: the shader is only kept under its handle.
    if (!declaration || !handle) return D3DERR_INVALIDCALL;
    ShaderRecord rec;
    const size_t limit = 1u << 16;  // tokens; guards against a stream without an end token
    for (size_t i = 0;; i++) {
        if (i >= limit) return D3DERR_INVALIDCALL;
        rec.declaration.push_back(declaration[i]);
        if (declaration[i] == 0xFFFFFFFFu) break;
    }
    // A shader without a function is a declaration for the fixed pipeline and is accepted. With a
    // function, the high half of the first token must mark a vertex shader, and 0x0000FFFF ends
    // the stream.
    if (function) {
        if ((function[0] & 0xFFFF0000u) != 0xFFFE0000u) return D3DERR_INVALIDCALL;
        for (size_t i = 0;; i++) {
            if (i >= limit) return D3DERR_INVALIDCALL;
            rec.function.push_back(function[i]);
            if (function[i] == 0x0000FFFFu) break;
        }
    }
    // The low bit is set so that a handle cannot be mistaken for a vertex format code: counter 5
    // gives 11. Vertex and pixel shaders share the counter, so their handles differ from each
    // other too.
    uint32_t h = (nextShaderHandle++ << 1) | 1;
    vertexShaders[h] = std::move(rec);
    *handle = h;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(uint32_t handle) {
    // Odd values must be known shader handles, and even ones must be vertex formats with a valid
    // size. An odd handle is accepted here, but Draw refuses while it is set.
    if (handle & 1) {
        if (!vertexShaders.count(handle)) return D3DERR_INVALIDCALL;
    } else if (d3d8_FVFVertexSize(handle) == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (counting) counts.states++;
    vertexShader = handle;
    return D3D_OK;
}

HRESULT Device::GetVertexShader(uint32_t* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = vertexShader;
    return D3D_OK;
}

HRESULT Device::DeleteVertexShader(uint32_t handle) {
    if (!vertexShaders.erase(handle)) return D3DERR_INVALIDCALL;
    // Format 0 has no valid size, so after deleting the current shader draws are refused until a
    // new one is set.
    if (vertexShader == handle) vertexShader = 0;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    if (!data || (uint64_t)reg + count > kVertexConstants) return D3DERR_INVALIDCALL;
    // A constant register is 4 floats, 16 bytes. The 64-bit sum above keeps a large register
    // number from wrapping past the limit.
    std::memcpy(vsConstants[reg], data, (size_t)count * 16);
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstant(uint32_t reg, void* data, uint32_t count) {
    if (!data || (uint64_t)reg + count > kVertexConstants) return D3DERR_INVALIDCALL;
    std::memcpy(data, vsConstants[reg], (size_t)count * 16);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer8* buffer, uint32_t stride) {
    auto* b = static_cast<VertexBuffer*>(buffer);
    // A stride is required with a buffer; without one the stream is cleared and its stride stored
    // as 0. The draw calls read stream 0.
    if (stream >= kStreams || (b && (b->device != this || stride == 0 || stride > 255))) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    // Reference first, release second, for the case that the same buffer is set again.
    if (b) b->AddRef();
    if (streams[stream].buffer) streams[stream].buffer->Release();
    streams[stream] = {b, b ? stride : 0};
    return D3D_OK;
}

HRESULT Device::GetStreamSource(uint32_t stream, IDirect3DVertexBuffer8** buffer, uint32_t* stride) {
    if (stream >= kStreams || !buffer || !stride) return D3DERR_INVALIDCALL;
    *buffer = streams[stream].buffer;
    *stride = streams[stream].stride;
    if (*buffer) (*buffer)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* buffer, uint32_t base) {
    auto* b = static_cast<IndexBuffer*>(buffer);
    if (b && b->device != this) return D3DERR_INVALIDCALL;
    if (counting) counts.states++;
    if (b) b->AddRef();
    if (indices) indices->Release();
    indices = b;
    // Kept even when the buffer is null. DrawIndexedPrimitive adds this base to the indices by
    // moving the vertex pointer.
    baseVertexIndex = base;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** buffer, uint32_t* base) {
    if (!buffer || !base) return D3DERR_INVALIDCALL;
    *buffer = indices;
    *base = baseVertexIndex;
    if (indices) indices->AddRef();
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const uint32_t* function, uint32_t* handle) {
    if (!function || !handle) return D3DERR_INVALIDCALL;
    // The high half of the first token must mark a pixel shader, which is a different value from
    // the one for vertex shaders.
    if ((function[0] & 0xFFFF0000u) != 0xFFFF0000u) return D3DERR_INVALIDCALL;
    ShaderRecord rec;
    for (size_t i = 0;; i++) {
        if (i >= (1u << 16)) return D3DERR_INVALIDCALL;
        rec.function.push_back(function[i]);
        if (function[i] == 0x0000FFFFu) break;
    }
    uint32_t h = (nextShaderHandle++ << 1) | 1;
    pixelShaders[h] = std::move(rec);
    *handle = h;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(uint32_t handle) {
    // Handle 0 means no pixel shader and needs no lookup. Any other is stored if it exists, but
    // Draw then refuses.
    if (handle != 0 && !pixelShaders.count(handle)) return D3DERR_INVALIDCALL;
    pixelShader = handle;
    return D3D_OK;
}

HRESULT Device::GetPixelShader(uint32_t* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = pixelShader;
    return D3D_OK;
}

HRESULT Device::DeletePixelShader(uint32_t handle) {
    if (!pixelShaders.erase(handle)) return D3DERR_INVALIDCALL;
    // Going back to 0 leaves the fixed pipeline active, so drawing can go on, unlike after
    // deleting the current vertex shader.
    if (pixelShader == handle) pixelShader = 0;
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstant(uint32_t reg, const void* data, uint32_t count) {
    if (!data || (uint64_t)reg + count > kPixelConstants) return D3DERR_INVALIDCALL;
    std::memcpy(psConstants[reg], data, (size_t)count * 16);
    return D3D_OK;
}

HRESULT Device::GetPixelShaderConstant(uint32_t reg, void* data, uint32_t count) {
    if (!data || (uint64_t)reg + count > kPixelConstants) return D3DERR_INVALIDCALL;
    std::memcpy(data, psConstants[reg], (size_t)count * 16);
    return D3D_OK;
}

// Keeps the pointer, not a copy, so the renderer must outlive its users. An object takes the
// pointer when it is created; installing another affects objects created later.
void d3d8_SetRenderer(const Renderer* renderer) { g_renderer = renderer; }

}  // namespace d3d8impl

using namespace d3d8impl;

// ------------------------------------------------------------------ entry and helpers

IDirect3D8* Direct3DCreate8(uint32_t sdkVersion, D3D8Backend backend) {
    // A program built against another version of the interface gets no object at all.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    if (backend == D3D8_BACKEND_AUTO) {
        // The automatic choice takes the null back end when no renderer is installed or when the
        // variable is exactly "1"; other values of it have no effect. An explicit choice of back
        // end ignores the variable.
        const char* headless = std::getenv("ORU_HEADLESS");
        bool null = !g_renderer || (headless && std::strcmp(headless, "1") == 0);
        backend = null ? D3D8_BACKEND_NULL : D3D8_BACKEND_OPENGL;
    }
    // A program that installed no renderer has none to start.
    if (backend == D3D8_BACKEND_OPENGL && !g_renderer) return nullptr;
    auto* o = new Object();
    if (backend == D3D8_BACKEND_NULL) {
        o->nullBackend = true;
        o->desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
        const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
        // Lists the four sizes first in 32-bit and then in 16-bit colour, 8 modes in total.
        // Full-screen requests are matched against this list.
        for (D3DFORMAT f : {(D3DFORMAT)D3DFMT_X8R8G8B8, (D3DFORMAT)D3DFMT_R5G6B5})
            for (auto& s : sizes) o->modes.push_back({s[0], s[1], 60, f});
        return o;
    }
    o->nullBackend = false;
    o->renderer = g_renderer;
    // Fills the desktop mode and the mode list from the real display. Once it has succeeded, the
    // object's destructor owes the renderer a release.
    if (!o->renderer->readModes(&o->desktop, &o->modes)) {
        o->nullBackend = true;  // nothing to release
        delete o;
        return nullptr;
    }
    return o;
}

// Adds up the parts of a vertex format: a transformed position, a diffuse colour and one set of
// two coordinates make 16 + 4 + 8 = 28 bytes. Zero means the format is not valid, and callers use
// it as their test.
uint32_t d3d8_FVFVertexSize(uint32_t fvf) {
    uint32_t size;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    case D3DFVF_XYZB1: size = 16; break;
    case D3DFVF_XYZB2: size = 20; break;
    case D3DFVF_XYZB3: size = 24; break;
    case D3DFVF_XYZB4: size = 28; break;
    case D3DFVF_XYZB5: size = 32; break;
    default: return 0;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // The field can hold larger numbers, but 8 sets is the limit, and the size codes below have
    // room for no more.
    if (sets > 8) return 0;
    for (uint32_t i = 0; i < sets; i++) {
        // Two bits per set, from bit 16 up, give the number of coordinates, and the codes do not
        // run in order: 0 is two floats, 1 is three, 2 is four and 3 is one.
        static const uint32_t bytes[4] = {8, 12, 16, 4};
        size += bytes[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

bool d3d8_IsDXTFormat(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

bool d3d8_SurfacePitch(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t* pitch, uint32_t* rows) {
    // Compressed sizes count rows of blocks, not of pixels, so rows is smaller than the height. A
    // DXT1 surface of 10 by 6 has 3 blocks in 2 rows: a pitch of 24 and rows of 2. Partial blocks
    // count as whole ones.
    if (d3d8_IsDXTFormat(format)) {
        *pitch = std::max(1u, (width + 3) / 4) * (format == D3DFMT_DXT1 ? 8 : 16);
        *rows = std::max(1u, (height + 3) / 4);
        return true;
    }
    uint32_t bpp = bytesPerPixel(format);
    if (bpp == 0) {
        *pitch = *rows = 0;
        return false;
    }
    // Rows are padded to 4 bytes, as drivers do; callers must step by the pitch.
    *pitch = (width * bpp + 3) & ~3u;
    *rows = height;
    // A row of 5 pixels at 3 bytes is 15 bytes long and gets a pitch of 16.
    return true;
}

bool d3d8_IsNullBackend(IDirect3D8* d3d) { return d3d && static_cast<Object*>(d3d)->nullBackend; }

// Works on the checks from now on; resources that already exist in the format are not touched. The
// pointer must come from Direct3DCreate8, because it is cast to the type made there.
void d3d8_RefuseFormat(IDirect3D8* d3d, D3DFORMAT format, bool refuse) {
    auto* o = static_cast<Object*>(d3d);
    if (refuse)
        o->refused.insert(format);
    else
        o->refused.erase(format);
}

void d3d8_FailNextDeviceCreation(IDirect3D8* d3d, HRESULT code) { static_cast<Object*>(d3d)->failNextDevice = code; }

void d3d8_SetDeviceCaps(IDirect3DDevice8* device, uint32_t cursorCaps, uint32_t textureCaps) {
    auto* d = static_cast<Device*>(device);
    // Changes this device's copy alone. The object's GetDeviceCaps builds its answer afresh and
    // keeps reporting the usual values.
    d->caps.CursorCaps = cursorCaps;
    d->caps.TextureCaps = textureCaps;
}

void d3d8_LoseDevice(IDirect3DDevice8* device, HRESULT state) {
    auto* d = static_cast<Device*>(device);
    // D3D_OK says that the cause of the loss is gone and not that the device works again: a lost
    // device moves on to waiting for a Reset, and the other states stay as they are.
    if (state == D3D_OK)
        d->lost = d->lost == D3DERR_DEVICELOST ? D3DERR_DEVICENOTRESET : d->lost;
    else
        d->lost = state;
}

void d3d8_FailNextCreation(IDirect3DDevice8* device, HRESULT code) {
    static_cast<Device*>(device)->failNextCreation = code;
}

void d3d8_FailNextReset(IDirect3DDevice8* device, HRESULT code) { static_cast<Device*>(device)->failNextReset = code; }

// These totals run from the creation of the device; neither Reset nor d3d8_TakeFrameCounts clears
// them.
uint32_t d3d8_DrawCallCount(IDirect3DDevice8* device) { return static_cast<Device*>(device)->drawCalls; }
uint32_t d3d8_PrimitiveCount(IDirect3DDevice8* device) { return static_cast<Device*>(device)->primitives; }

uint32_t d3d8_PrimitiveVertices(D3DPRIMITIVETYPE type, uint32_t count) {
    return d3d8impl::primitiveVertices(type, count);
}

bool d3d8_CaptureFrame(IDirect3DDevice8* device, const char* path) {
    if (!device || !path || !*path) return false;
    auto* d = static_cast<Device*>(device);
    // Arms the capture: draws and clears from here on are recorded until the next successful
    // Present writes the file. Calling again before that throws away what was collected. The true
    // returned means it was armed; a failure to write shows up on stderr later.
    d->capturing = std::make_unique<Device::Capturing>();
    d->capturing->path = path;
    return true;
}

void d3d8_SetCounting(IDirect3DDevice8* device, bool on) {
    // Switching off keeps the figures collected so far, so they can still be taken.
    if (device) static_cast<Device*>(device)->counting = on;
}

void d3d8_TakeFrameCounts(IDirect3DDevice8* device, D3D8FrameCounts* out) {
    if (!device || !out) return;
    Device* d = static_cast<Device*>(device);
    *out = d->counts;
    // Taking the figures clears them, so one call per frame gives the figures of that frame.
    d->counts = {};
}

bool d3d8_ReadBackBufferPixel(IDirect3DDevice8* device, uint32_t x, uint32_t y, uint32_t* argb) {
    auto* d = static_cast<Device*>(device);
    Surface* s = d->backBuffer;
    if (!s || !argb || x >= s->desc.Width || y >= s->desc.Height) return false;
    // Brings this one pixel into the surface's memory before it is converted, without asking for
    // the whole picture.
    d->backend->ReadSurfacePixel(*s, x, y);
    return pixelToARGB(s->desc.Format, &s->bits[(size_t)y * s->pitch + (size_t)x * bytesPerPixel(s->desc.Format)],
                       argb);
}

bool d3d8_ReadPresentedPixel(IDirect3DDevice8* device, uint32_t x, uint32_t y, uint32_t* argb) {
    auto* d = static_cast<Device*>(device);
    // What was last shown is known to the back end alone, so the position is passed on unchecked
    // for it to judge.
    return argb && d->backend->ReadPresentedPixel(*d, x, y, argb);
}

bool d3d8_PixelToARGB(D3DFORMAT format, const uint8_t* pixel, uint32_t* argb) {
    return pixel && argb && d3d8impl::pixelToARGB(format, pixel, argb);
}
