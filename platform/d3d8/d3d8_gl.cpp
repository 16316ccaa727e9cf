// OpenGL back end of the Direct3D 8 stand-in: a 2.1 compatibility-profile
// context in the caller's window, drawing with the fixed-function pipeline.
//
// The window is reached through one small seam (context, make current,
// drawable size, swap, the presentation and the lost-device check) with two
// forms: an SDL window (the game's, with full screen) and an OpenGL child
// view of the window layer (winview.h; the editor's 3D view, windowed only).
// The device's window handle chooses the form; the drawing code is one.
//
// Layout decisions:
//   - Everything, the back buffer included, is drawn into textures through a
//     framebuffer object; Present copies the back buffer into the window. So the
//     back buffer keeps the size the caller asked for whatever the window does,
//     and render-target textures behave like the back buffer.
//   - Images are stored with their top row first (row 0 = y 0), as the callers
//     write them. Drawing keeps that orientation by flipping y in the projection
//     (and reading front faces the other way round); only Present flips the
//     picture for the window.
//   - Vertices are drawn from the layer's memory copies with client arrays,
//     except that a vertex buffer its caller fills once (not dynamic) is
//     copied into a GL buffer when it is first drawn after a write, and drawn
//     from there: the ground's and the water's vertices then cross once.
//   - A draw under exactly the states the last one set sets none again; one
//     whose world matrix alone differs loads that matrix only.
//   - DXT textures stay compressed on the card when the driver can sample them,
//     except on a software rasteriser (Mesa's llvmpipe, softpipe, swrast),
//     which decodes a texel's whole block for every sample: there the layer
//     decodes them once at upload (the demo ground drew about 15% faster so).
//   - A written texture level is uploaded when a draw next samples it, not at
//     each unlock: a texture rewritten every tick (the fog of war) then costs
//     one upload per drawn frame, and an upload never lands while the software
//     rasteriser still draws with the texture (which would make it wait).
//     Render-target textures upload at once, as the card draws into them.
//   - The triangles drawn are handed to the rasteriser (glFlush) each time
//     another kSubmitTriangles of them have been drawn, not only at Present: a
//     software rasteriser then fills the first part of a large frame on its
//     threads while the rest is still being drawn, where it would otherwise
//     start on the whole frame only when it is shown. A card's driver takes the
//     flush as one more command-buffer submission.
//   - The gamma ramp is applied by Present (to a copy of the picture), so it
//     works in a window and without a display gamma ramp.
//   - A window resize, a full-screen change made outside the device, or a
//     minimised full-screen window loses the device; Reset makes the window match
//     the presentation again.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d8/d3d8_gl.h"
#include "platform/d3d8/d3d8_internal.h"
#include "platform/win32/winview.h"

namespace d3d8impl {

namespace {

// Triangles drawn between two hand-overs to the rasteriser: the ground of a
// close view is about one batch, a crowded battle's frame about six.
constexpr uint32_t kSubmitTriangles = 16384;

D3D8DXTDecoding g_dxtDecoding = D3D8_DXT_AUTO;

// Whether the current context's driver samples DXT textures.
bool DriverHasDXT(void) {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return ext && std::strstr(ext, "GL_EXT_texture_compression_s3tc");
}

// Whether the current context's driver rasterises in software.
bool SoftwareRasteriser(void) {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return r && (std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") || std::strstr(r, "swrast"));
}

// Whether DXT textures go to such a driver compressed, by the rule above.
bool KeepDXTCompressed(bool driverHasDXT, bool software) {
    if (!driverHasDXT || g_dxtDecoding == D3D8_DXT_LAYER) return false;
    return g_dxtDecoding == D3D8_DXT_DRIVER || !software;
}
bool capturePresents = false;
int g_videoUsers = 0;

float asFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void colourToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

GLenum glCompare(uint32_t f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum glBlendFactor(uint32_t b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum glStencilOpFor(uint32_t op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GLenum glAddress(uint32_t a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

GLenum glPrimitive(D3DPRIMITIVETYPE t) {
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
    }
}

// Upload description of a plain format: internal format, then client format and type.
struct PixelTransfer {
    GLint internal;
    GLenum format, type;
};

bool transferFor(D3DFORMAT f, PixelTransfer* t) {
    switch (f) {
    case D3DFMT_A8R8G8B8: *t = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_X8R8G8B8: *t = {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_R8G8B8: *t = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_R5G6B5: *t = {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case D3DFMT_X1R5G5B5: *t = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A1R5G5B5: *t = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; return true;
    case D3DFMT_A4R4G4B4: *t = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case D3DFMT_X4R4G4B4: *t = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; return true;
    case D3DFMT_R3G3B2: *t = {GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2}; return true;
    case D3DFMT_A8: *t = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_L8: *t = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE}; return true;
    case D3DFMT_A8L8: *t = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE}; return true;
    default: return false;
    }
}

GLenum compressedFor(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_DXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default: return 0;
    }
}

// Multiplies row-major matrices the Direct3D way (a applied first).
D3DMATRIX mul(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The window a device draws in, and what the back end expects of it.
struct GLWindow {
    void* handle = nullptr;  // an SDL window or a view's HWND
    void* context = nullptr;
    // What the window should look like; anything else loses the device.
    bool fullscreen = false;
    int expectW = 0, expectH = 0;
    int savedW = 0, savedH = 0;
    bool lostSeen = false;
};

// One form of the seam. Every entry is set.
struct GLWindowForm {
    bool (*clientSize)(void* handle, int* w, int* h);
    HRESULT (*start)(GLWindow& w, const D3DPRESENT_PARAMETERS& pp);  // makes the context current
    void (*stop)(GLWindow& w);
    void (*makeCurrent)(GLWindow& w);
    void (*drawableSize)(GLWindow& w, int* dw, int* dh);
    void (*swap)(GLWindow& w);
    HRESULT (*apply)(GLWindow& w, const D3DPRESENT_PARAMETERS& pp);
    HRESULT (*pollLost)(GLWindow& w);
    bool sdl;  // the cursor calls are SDL's: only the SDL form warps the pointer
};

// ---------------------------------------------------------------- SDL form

SDL_Window* sdlWindow(GLWindow& w) { return static_cast<SDL_Window*>(w.handle); }

bool sdl_ClientSize(void* handle, int* w, int* h) {
    SDL_GetWindowSize(static_cast<SDL_Window*>(handle), w, h);
    return *w > 0 && *h > 0;
}

void sdl_MakeCurrent(GLWindow& w) {
    if (w.context && SDL_GL_GetCurrentContext() != w.context) SDL_GL_MakeCurrent(sdlWindow(w), w.context);
}

// Waits (briefly) for the window system to apply a size change we asked for.
void sdl_Settle(GLWindow& win, int w, int h) {
    for (int i = 0; i < 100; i++) {
        SDL_PumpEvents();
        int cw = 0, ch = 0;
        SDL_GetWindowSize(sdlWindow(win), &cw, &ch);
        if ((w == 0 || cw == w) && (h == 0 || ch == h)) break;
        SDL_Delay(10);
    }
    // The window events stay queued: the program's own window handling reads them.
    SDL_PumpEvents();
}

HRESULT sdl_Apply(GLWindow& w, const D3DPRESENT_PARAMETERS& pp) {
    SDL_Window* window = sdlWindow(w);
    bool isFull = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (pp.Windowed) {
        if (isFull) {
            SDL_SetWindowFullscreen(window, 0);
            if (w.savedW > 0) SDL_SetWindowSize(window, w.savedW, w.savedH);
            sdl_Settle(w, w.savedW, w.savedH);
        }
    } else {
        if (!isFull) SDL_GetWindowSize(window, &w.savedW, &w.savedH);
        SDL_DisplayMode desk{};
        SDL_GetDesktopDisplayMode(0, &desk);
        uint32_t flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
        if ((int)pp.BackBufferWidth != desk.w || (int)pp.BackBufferHeight != desk.h) {
            SDL_DisplayMode want{};
            want.w = (int)pp.BackBufferWidth;
            want.h = (int)pp.BackBufferHeight;
            want.refresh_rate = (int)pp.FullScreen_RefreshRateInHz;
            SDL_DisplayMode got{};
            if (!SDL_GetClosestDisplayMode(0, &want, &got)) return D3DERR_NOTAVAILABLE;
            SDL_SetWindowDisplayMode(window, &got);
            flag = SDL_WINDOW_FULLSCREEN;
        }
        if (!isFull || flag == SDL_WINDOW_FULLSCREEN) {
            if (SDL_SetWindowFullscreen(window, flag) != 0) return D3DERR_NOTAVAILABLE;
        }
        sdl_Settle(w, flag == SDL_WINDOW_FULLSCREEN ? (int)pp.BackBufferWidth : desk.w,
                   flag == SDL_WINDOW_FULLSCREEN ? (int)pp.BackBufferHeight : desk.h);
    }
    w.fullscreen = !pp.Windowed;
    SDL_GetWindowSize(window, &w.expectW, &w.expectH);
    w.lostSeen = false;
    return D3D_OK;
}

HRESULT sdl_Start(GLWindow& w, const D3DPRESENT_PARAMETERS& pp) {
    SDL_Window* window = sdlWindow(w);
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return D3DERR_NOTAVAILABLE;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    w.context = SDL_GL_CreateContext(window);
    if (!w.context) return D3DERR_NOTAVAILABLE;
    sdl_MakeCurrent(w);
    SDL_GL_SetSwapInterval(pp.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_ONE ? 1 : 0);
    return D3D_OK;
}

void sdl_Stop(GLWindow& w) {
    SDL_GL_MakeCurrent(sdlWindow(w), nullptr);
    SDL_GL_DeleteContext(w.context);
    w.context = nullptr;
}

void sdl_DrawableSize(GLWindow& w, int* dw, int* dh) { SDL_GL_GetDrawableSize(sdlWindow(w), dw, dh); }
void sdl_Swap(GLWindow& w) { SDL_GL_SwapWindow(sdlWindow(w)); }

HRESULT sdl_PollLost(GLWindow& win) {
    SDL_Window* window = sdlWindow(win);
    SDL_PumpEvents();
    uint32_t flags = SDL_GetWindowFlags(window);
    if (win.fullscreen && (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))) {
        win.lostSeen = true;
        return D3DERR_DEVICELOST;
    }
    if (win.lostSeen) return D3DERR_DEVICENOTRESET;
    bool isFull = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (isFull != win.fullscreen || (!win.fullscreen && (w != win.expectW || h != win.expectH))) {
        win.lostSeen = true;
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

const GLWindowForm kSDLForm = {sdl_ClientSize, sdl_Start,    sdl_Stop, sdl_MakeCurrent, sdl_DrawableSize, sdl_Swap,
                               sdl_Apply,      sdl_PollLost, true};

// --------------------------------------------------------------- view form

HWND viewOf(GLWindow& w) { return static_cast<HWND>(w.handle); }

bool view_ClientSize(void* handle, int* w, int* h) {
    RECT r;
    if (!GetClientRect(static_cast<HWND>(handle), &r)) return false;
    *w = (int)r.right;
    *h = (int)r.bottom;
    return *w > 0 && *h > 0;
}

void view_MakeCurrent(GLWindow& w) { winview_GLMakeCurrent(viewOf(w), w.context); }

// A child view has no full screen: its presentation is its client size.
HRESULT view_Apply(GLWindow& w, const D3DPRESENT_PARAMETERS& pp) {
    if (!pp.Windowed) return D3DERR_NOTAVAILABLE;
    w.fullscreen = false;
    view_ClientSize(w.handle, &w.expectW, &w.expectH);
    w.lostSeen = false;
    return D3D_OK;
}

HRESULT view_Start(GLWindow& w, const D3DPRESENT_PARAMETERS& pp) {
    if (!pp.Windowed) return D3DERR_NOTAVAILABLE;
    w.context = winview_GLCreateContext(viewOf(w));
    if (!w.context) return D3DERR_NOTAVAILABLE;
    if (!winview_GLMakeCurrent(viewOf(w), w.context)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

void view_Stop(GLWindow& w) {
    winview_GLDeleteContext(viewOf(w), w.context);
    w.context = nullptr;
}

void view_DrawableSize(GLWindow& w, int* dw, int* dh) {
    if (!winview_GLDrawableSize(viewOf(w), dw, dh)) view_ClientSize(w.handle, dw, dh);
}

void view_Swap(GLWindow& w) { winview_GLSwap(viewOf(w)); }

// The view's client size is the window's part of the lost-device check.
HRESULT view_PollLost(GLWindow& win) {
    if (win.lostSeen) return D3DERR_DEVICENOTRESET;
    int w = 0, h = 0;
    if (!winview_IsGLView(viewOf(win))) return D3DERR_DEVICELOST;
    view_ClientSize(win.handle, &w, &h);
    if (w != win.expectW || h != win.expectH) {
        win.lostSeen = true;
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

const GLWindowForm kViewForm = {view_ClientSize,  view_Start,        view_Stop,
                                view_MakeCurrent, view_DrawableSize, view_Swap,
                                view_Apply,       view_PollLost,     false};

// A window layer's OpenGL view takes the view form; any other handle is an SDL window.
const GLWindowForm* formFor(void* handle) {
    return winview_IsGLView(static_cast<HWND>(handle)) ? &kViewForm : &kSDLForm;
}

// What a draw's fixed-function GL states are made from: the device's states,
// or a captured draw's (d3d8gl_ApplyCapturedStates).
struct StateRef {
    const std::array<uint32_t, D3D8_RENDERSTATE_COUNT>* renderStates;
    const std::array<std::array<uint32_t, D3D8_STAGESTATE_COUNT>, D3D8_STAGE_COUNT>* stageStates;
    const D3DMATRIX* transforms;  // in the device's slot order
    const D3DVIEWPORT8* viewport;
    const D3DMATERIAL8* material;
    const D3DLIGHT8* const* lights;  // the enabled ones, by index
    uint32_t lightCount;
    const float (*clipPlanes)[4];
    bool depth;
    uint32_t maxStages;
    D3D8GLTextureRef textures[D3D8_STAGE_COUNT];  // name 0: none
    uint32_t whiteTexture;
    bool anisotropic, fogDistance;

    const std::array<uint32_t, D3D8_RENDERSTATE_COUNT>& R() const { return *renderStates; }
    const std::array<uint32_t, D3D8_STAGESTATE_COUNT>& S(uint32_t stage) const { return (*stageStates)[stage]; }
    const D3DMATRIX& Transform(D3DTRANSFORMSTATETYPE t) const { return transforms[transformSlot(t)]; }
};

// The vertices a draw reads: what a light's range is measured against.
struct VertexSpan {
    const uint8_t* vertices;
    uint32_t stride, count;
};

// Where the parts of a vertex of one format lie.
struct VertexLayout {
    int32_t normalOff = -1, diffuseOff = -1, specularOff = -1;
    uint32_t sets = 0;
    uint32_t texOff[8]{}, texDims[8]{};
};

VertexLayout LayoutOf(uint32_t fvf) {
    VertexLayout l;
    uint32_t off = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: off = 12; break;
    case D3DFVF_XYZRHW: off = 16; break;
    default: off = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1); break;
    }
    if (fvf & D3DFVF_NORMAL) {
        l.normalOff = (int32_t)off;
        off += 12;
    }
    if (fvf & D3DFVF_PSIZE) off += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuseOff = (int32_t)off;
        off += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specularOff = (int32_t)off;
        off += 4;
    }
    l.sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < l.sets && i < 8; i++) {
        static const uint32_t dims[4] = {2, 3, 4, 1};
        l.texDims[i] = dims[(fvf >> (16 + 2 * i)) & 3];
        l.texOff[i] = off;
        off += 4 * l.texDims[i];
    }
    return l;
}

struct GLBackend final : Backend {
    GLWindow window;
    const GLWindowForm* form = &kSDLForm;
    GLuint fbo = 0, readFbo = 0, whiteTexture = 0;
    // Pretransformed positions of the draw in hand, kept from draw to draw.
    std::vector<float> positions;
    bool s3tc = false, softwareRasteriser = false, anisotropic = false;
    bool fogDistance = false;  // fog by the distance to the eye rather than to its plane
    GLuint attachedColour = 0, attachedDepth = 0;
    GLenum attachedDepthPoint = 0;

    bool IsNull() const override { return false; }

    void MakeCurrent() {
        if (window.context) form->makeCurrent(window);
    }

    bool WindowSize(void* w, uint32_t* width, uint32_t* height) override {
        if (!w) return false;
        int ww = 0, hh = 0;
        if (!formFor(w)->clientSize(w, &ww, &hh)) return false;
        *width = (uint32_t)ww;
        *height = (uint32_t)hh;
        return true;
    }

    HRESULT Start(Device& d, D3DPRESENT_PARAMETERS& pp) override {
        if (!pp.hDeviceWindow) return D3DERR_INVALIDCALL;
        window.handle = pp.hDeviceWindow;
        form = formFor(window.handle);
        HRESULT hr = form->start(window, pp);
        if (hr != D3D_OK) return hr;
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        s3tc = DriverHasDXT();
        softwareRasteriser = SoftwareRasteriser();
        anisotropic = ext && std::strstr(ext, "GL_EXT_texture_filter_anisotropic");
        fogDistance = ext && std::strstr(ext, "GL_NV_fog_distance");
        if (fogDistance) d.caps.RasterCaps |= D3DPRASTERCAPS_FOGRANGE;
        if (!ext || !std::strstr(ext, "GL_ARB_framebuffer_object")) return D3DERR_NOTAVAILABLE;
        glGenFramebuffers(1, &fbo);
        glGenFramebuffers(1, &readFbo);
        glGenTextures(1, &whiteTexture);
        glBindTexture(GL_TEXTURE_2D, whiteTexture);
        const uint32_t white = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return form->apply(window, pp);
    }

    HRESULT Restart(Device& d, D3DPRESENT_PARAMETERS& pp) override {
        FlushGathered();
        applied.valid = false;
        if (pp.hDeviceWindow != window.handle) return D3DERR_INVALIDCALL;  // one window per device
        MakeCurrent();
        attachedColour = attachedDepth = 0;
        return form->apply(window, pp);
    }

    void Stop(Device& d) override {
        FlushGathered();
        if (!window.context) return;
        MakeCurrent();
        glDeleteFramebuffers(1, &fbo);
        glDeleteFramebuffers(1, &readFbo);
        glDeleteTextures(1, &whiteTexture);
        if (gammaTexture) glDeleteTextures(1, &gammaTexture);
        form->stop(window);
    }

    HRESULT PollLost(Device& d) override {
        if (!window.handle) return D3D_OK;
        return form->pollLost(window);
    }

    // ------------------------------------------------------------ resources

    bool CreateTexture(Texture& t) override {
        MakeCurrent();
        applied.valid = false;
        glGenTextures(1, &t.glName);
        glBindTexture(GL_TEXTURE_2D, t.glName);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, (GLint)t.levels.size() - 1);
        t.glCompressed = d3d8_IsDXTFormat(t.format) && KeepDXTCompressed(s3tc, softwareRasteriser);
        for (uint32_t i = 0; i < t.levels.size(); i++) Upload(t, i, true);
        while (glGetError() != GL_NO_ERROR) {
            glDeleteTextures(1, &t.glName);
            t.glName = 0;
            return false;
        }
        return true;
    }

    void DestroyTexture(Texture& t) override {
        FlushGathered();
        applied.valid = false;
        t.glPendingLevels = 0;
        if (!t.glName) return;
        MakeCurrent();
        if (attachedColour == t.glName) attachedColour = 0;
        glDeleteTextures(1, &t.glName);
        t.glName = 0;
    }

    void UploadLevel(Texture& t, uint32_t level) override {
        if (!t.glName) return;
        if (!(t.usage & D3DUSAGE_RENDERTARGET) && level < 32) {
            t.glPendingLevels |= 1u << level;
            return;
        }
        FlushGathered();
        MakeCurrent();
        applied.valid = false;
        Upload(t, level, false);
    }

    // Uploads the written levels of the textures the device's stages hold.
    // The triangles gathered so far were meant to sample the old contents.
    void UploadPending(Device& d) {
        for (Texture* t : d.textures) {
            if (!t || !t->glPendingLevels) continue;
            FlushGathered();
            MakeCurrent();
            applied.valid = false;
            glActiveTexture(GL_TEXTURE0);
            for (uint32_t level = 0; level < t->levels.size() && level < 32; level++)
                if (t->glPendingLevels & (1u << level)) Upload(*t, level, false);
            t->glPendingLevels = 0;
        }
    }

    void Upload(Texture& t, uint32_t level, bool allocate) {
        Surface& s = *t.levels[level];
        glBindTexture(GL_TEXTURE_2D, t.glName);
        UploadBits(t.format, level, s.desc.Width, s.desc.Height, s.bits.data(), s.bits.size(), allocate, t.glCompressed,
                   (t.usage & D3DUSAGE_RENDERTARGET) != 0);
    }

    // One level of the bound 2D texture from the device's bytes of it.
    static void UploadBits(D3DFORMAT format, uint32_t level, uint32_t width, uint32_t height, const uint8_t* bits,
                           size_t size, bool allocate, bool compressed, bool renderTarget) {
        GLsizei w = (GLsizei)width, h = (GLsizei)height;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (d3d8_IsDXTFormat(format)) {
            if (compressed) {
                glCompressedTexImage2D(GL_TEXTURE_2D, (GLint)level, compressedFor(format), w, h, 0, (GLsizei)size,
                                       bits);
            } else {
                std::vector<uint32_t> rgba((size_t)w * h);
                d3d8_DecodeDXT(format, bits, (uint32_t)w, (uint32_t)h, rgba.data());
                glTexImage2D(GL_TEXTURE_2D, (GLint)level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
            }
            return;
        }
        PixelTransfer px{};
        if (!transferFor(format, &px)) return;
        if (renderTarget) px.internal = format == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8;
        if (allocate)
            glTexImage2D(GL_TEXTURE_2D, (GLint)level, px.internal, w, h, 0, px.format, px.type, bits);
        else
            glTexSubImage2D(GL_TEXTURE_2D, (GLint)level, 0, 0, w, h, px.format, px.type, bits);
    }

    bool CreateSurface(Surface& s) override {
        MakeCurrent();
        applied.valid = false;
        if (s.kind == SurfaceKind::DepthStencil) {
            GLenum internal = GL_DEPTH24_STENCIL8;
            if (s.desc.Format == D3DFMT_D16) internal = GL_DEPTH_COMPONENT16;
            if (s.desc.Format == D3DFMT_D32) internal = GL_DEPTH_COMPONENT32;
            glGenRenderbuffers(1, &s.glName);
            glBindRenderbuffer(GL_RENDERBUFFER, s.glName);
            glRenderbufferStorage(GL_RENDERBUFFER, internal, (GLsizei)s.desc.Width, (GLsizei)s.desc.Height);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        } else {
            PixelTransfer px{};
            if (!transferFor(s.desc.Format, &px)) return false;
            glGenTextures(1, &s.glName);
            glBindTexture(GL_TEXTURE_2D, s.glName);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, s.desc.Format == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8, (GLsizei)s.desc.Width,
                         (GLsizei)s.desc.Height, 0, px.format, px.type, s.bits.data());
        }
        bool ok = glGetError() == GL_NO_ERROR;
        while (glGetError() != GL_NO_ERROR) {}
        return ok;
    }

    void DestroySurface(Surface& s) override {
        FlushGathered();
        applied.valid = false;
        if (!s.glName || !window.context) return;
        MakeCurrent();
        if (s.kind == SurfaceKind::DepthStencil) {
            if (attachedDepth == s.glName) attachedDepth = 0;
            glDeleteRenderbuffers(1, &s.glName);
        } else {
            if (attachedColour == s.glName) attachedColour = 0;
            glDeleteTextures(1, &s.glName);
        }
        s.glName = 0;
    }

    GLuint ColourName(const Surface& s) const {
        if (s.kind == SurfaceKind::Level) return s.container ? s.container->glName : 0;
        return s.glName;
    }

    void ReadSurface(Surface& s) override {
        FlushGathered();
        GLuint name = ColourName(s);
        if (!name || s.bits.empty()) return;
        MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        PixelTransfer px{};
        if (transferFor(s.desc.Format, &px))
            glReadPixels(0, 0, (GLsizei)s.desc.Width, (GLsizei)s.desc.Height, px.format, px.type, s.bits.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    // The pixel alone: reading a whole 800 x 600 surface for each pixel a
    // test looks at took most of a picture test's time.
    void ReadSurfacePixel(Surface& s, uint32_t x, uint32_t y) override {
        FlushGathered();
        GLuint name = ColourName(s);
        PixelTransfer px{};
        if (!name || s.bits.empty() || !transferFor(s.desc.Format, &px)) return;
        MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels((GLint)x, (GLint)y, 1, 1, px.format, px.type,
                     &s.bits[(size_t)y * s.pitch + (size_t)x * bytesPerPixel(s.desc.Format)]);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    void WriteSurface(Surface& s) override {
        FlushGathered();
        applied.valid = false;
        GLuint name = ColourName(s);
        PixelTransfer px{};
        if (!name || s.bits.empty() || !transferFor(s.desc.Format, &px)) return;
        MakeCurrent();
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, (GLsizei)s.desc.Width, (GLsizei)s.desc.Height, px.format, px.type,
                        s.bits.data());
    }

    // Binds the device's render target and depth buffer for drawing.
    bool BindTarget(Device& d) {
        MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        GLuint colour = d.renderTarget ? ColourName(*d.renderTarget) : 0;
        GLuint depth = d.depthStencil ? d.depthStencil->glName : 0;
        if (colour != attachedColour) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
            attachedColour = colour;
        }
        GLenum point = 0;
        if (d.depthStencil)
            point = d.depthStencil->desc.Format == D3DFMT_D24S8 || d.depthStencil->desc.Format == D3DFMT_D24X8
                        ? GL_DEPTH_STENCIL_ATTACHMENT
                        : GL_DEPTH_ATTACHMENT;
        if (depth != attachedDepth || point != attachedDepthPoint) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            if (depth) glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, depth);
            attachedDepth = depth;
            attachedDepthPoint = point;
        }
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        return colour != 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    void Clear(Device& d, uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
               uint32_t stencil) override {
        FlushGathered();
        applied.valid = false;
        if (!BindTarget(d)) return;
        float c[4];
        colourToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClearDepth(z);
        glClearStencil((GLint)stencil);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFFFFFFFFu);
        GLbitfield mask = 0;
        if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
        if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
        if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
        glEnable(GL_SCISSOR_TEST);
        const D3DVIEWPORT8& vp = d.viewport;
        auto clearRect = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            x1 = std::max<int32_t>(x1, (int32_t)vp.X);
            y1 = std::max<int32_t>(y1, (int32_t)vp.Y);
            x2 = std::min<int32_t>(x2, (int32_t)(vp.X + vp.Width));
            y2 = std::min<int32_t>(y2, (int32_t)(vp.Y + vp.Height));
            if (x2 <= x1 || y2 <= y1) return;
            glScissor(x1, y1, x2 - x1, y2 - y1);
            glClear(mask);
        };
        if (count == 0)
            clearRect(0, 0, (int32_t)d.renderTarget->desc.Width, (int32_t)d.renderTarget->desc.Height);
        else
            for (uint32_t i = 0; i < count; i++) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
        glDisable(GL_SCISSOR_TEST);
    }

    // ------------------------------------------------------------ states

    static void ApplyRenderStates(const StateRef& d, bool pretransformed) {
        auto& r = d.R();
        const D3DVIEWPORT8& vp = *d.viewport;
        glViewport((GLint)vp.X, (GLint)vp.Y, (GLsizei)vp.Width, (GLsizei)vp.Height);
        glDepthRange(pretransformed ? 0.0 : vp.MinZ, pretransformed ? 1.0 : vp.MaxZ);
        bool depth = d.depth;
        if (depth && r[D3DRS_ZENABLE] != D3DZB_FALSE) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(glCompare(r[D3DRS_ZFUNC]));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(depth && r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        if (r[D3DRS_ZBIAS]) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0.0f, -(float)r[D3DRS_ZBIAS]);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        if (r[D3DRS_ALPHATESTENABLE]) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(glCompare(r[D3DRS_ALPHAFUNC]), (r[D3DRS_ALPHAREF] & 255) / 255.0f);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
        if (r[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            uint32_t src = r[D3DRS_SRCBLEND], dst = r[D3DRS_DESTBLEND];
            if (src == D3DBLEND_BOTHSRCALPHA) {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
                glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
            } else {
                glBlendFunc(glBlendFactor(src), glBlendFactor(dst));
            }
            static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                         GL_MIN,      GL_MAX};
            glBlendEquation(r[D3DRS_BLENDOP] <= 5 ? ops[r[D3DRS_BLENDOP]] : GL_FUNC_ADD);
        } else {
            glDisable(GL_BLEND);
        }
        // Images are kept top row first, which turns the winding round (see the top of the file).
        glFrontFace(GL_CCW);
        switch (r[D3DRS_CULLMODE]) {
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case D3DCULL_CCW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default: glDisable(GL_CULL_FACE); break;
        }
        GLenum fill = r[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                      : r[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                               : GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, fill);
        glShadeModel(r[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        uint32_t cw = r[D3DRS_COLORWRITEENABLE];
        glColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 4 ? GL_TRUE : GL_FALSE,
                    cw & 8 ? GL_TRUE : GL_FALSE);
        if (r[D3DRS_DITHERENABLE])
            glEnable(GL_DITHER);
        else
            glDisable(GL_DITHER);
        if (depth && r[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(glCompare(r[D3DRS_STENCILFUNC]), (GLint)r[D3DRS_STENCILREF], r[D3DRS_STENCILMASK]);
            glStencilOp(glStencilOpFor(r[D3DRS_STENCILFAIL]), glStencilOpFor(r[D3DRS_STENCILZFAIL]),
                        glStencilOpFor(r[D3DRS_STENCILPASS]));
            glStencilMask(r[D3DRS_STENCILWRITEMASK]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        glPointSize(std::clamp(asFloat(r[D3DRS_POINTSIZE]), 1.0f, 64.0f));
        bool fog = r[D3DRS_FOGENABLE] && !pretransformed &&
                   (r[D3DRS_FOGTABLEMODE] != D3DFOG_NONE || r[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE);
        if (fog) {
            uint32_t mode = r[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? r[D3DRS_FOGTABLEMODE] : r[D3DRS_FOGVERTEXMODE];
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
            glFogf(GL_FOG_START, asFloat(r[D3DRS_FOGSTART]));
            glFogf(GL_FOG_END, asFloat(r[D3DRS_FOGEND]));
            glFogf(GL_FOG_DENSITY, asFloat(r[D3DRS_FOGDENSITY]));
            float c[4];
            colourToFloats(r[D3DRS_FOGCOLOR], c);
            glFogfv(GL_FOG_COLOR, c);
            // Range fog measures the distance to the eye, plain fog the depth in
            // front of it. Without the extension every fog is by depth: wrong
            // only towards the sides of a wide view.
            if (d.fogDistance)
                glFogi(GL_FOG_DISTANCE_MODE_NV, r[D3DRS_RANGEFOGENABLE] ? GL_EYE_RADIAL_NV : GL_EYE_PLANE_ABSOLUTE_NV);
        } else {
            glDisable(GL_FOG);
        }
    }

    static void ApplyTransforms(const StateRef& d, bool pretransformed, const VertexSpan& span) {
        glMatrixMode(GL_PROJECTION);
        if (pretransformed) {
            // Screen positions in pixels of the render target (y down, pixel centres on
            // whole numbers) to the viewport's clip space.
            const D3DVIEWPORT8& vp = *d.viewport;
            D3DMATRIX o{};
            o._11 = 2.0f / (float)vp.Width;
            o._22 = 2.0f / (float)vp.Height;
            o._33 = 2.0f;
            o._41 = (2.0f * (0.5f - (float)vp.X)) / (float)vp.Width - 1.0f;
            o._42 = (2.0f * (0.5f - (float)vp.Y)) / (float)vp.Height - 1.0f;
            o._43 = -1.0f;
            o._44 = 1.0f;
            glLoadMatrixf(&o.m[0][0]);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            for (uint32_t i = 0; i < kClipPlanes; i++) glDisable(GL_CLIP_PLANE0 + i);
            return;
        }
        // Depth 0..1 to -1..1 and y flipped for the top-row-first images.
        D3DMATRIX fix{};
        fix._11 = 1.0f;
        fix._22 = -1.0f;
        fix._33 = 2.0f;
        fix._43 = -1.0f;
        fix._44 = 1.0f;
        D3DMATRIX p = mul(d.Transform(D3DTS_PROJECTION), fix);
        glLoadMatrixf(&p.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        // Lights and clip planes are given in world space: specify them under the view matrix.
        glLoadMatrixf(&d.Transform(D3DTS_VIEW).m[0][0]);
        for (uint32_t i = 0; i < kClipPlanes; i++) {
            if (d.R()[D3DRS_CLIPPLANEENABLE] & (1u << i)) {
                double eq[4] = {d.clipPlanes[i][0], d.clipPlanes[i][1], d.clipPlanes[i][2], d.clipPlanes[i][3]};
                glClipPlane(GL_CLIP_PLANE0 + i, eq);
                glEnable(GL_CLIP_PLANE0 + i);
            } else {
                glDisable(GL_CLIP_PLANE0 + i);
            }
        }
        ApplyLights(d, span);
        D3DMATRIX mv = mul(d.Transform(D3DTS_WORLD), d.Transform(D3DTS_VIEW));
        glLoadMatrixf(&mv.m[0][0]);
    }

    // Whether a vertex of the span lies within the point or spot light's range.
    //
    // A GL light reaches everything, where the device's light stops at its
    // range. A light that reaches no vertex of a draw is left off for that
    // draw, which is exact. A draw that straddles the range is lit as a whole
    // by the attenuation alone, so its vertices past the range keep some
    // light. The usual stand-in, a quadratic attenuation that fades the light
    // out towards the range, is not taken: it would also darken every vertex
    // within the range, where the device gives the attenuation's own value.
    static bool ReachesAny(const D3DLIGHT8& l, const D3DMATRIX& world, const VertexSpan& span) {
        const float light[3] = {l.Position.x, l.Position.y, l.Position.z};
        float range2 = l.Range * l.Range;
        static const D3DMATRIX identity = [] {
            D3DMATRIX m{};
            m._11 = m._22 = m._33 = m._44 = 1.0f;
            return m;
        }();
        if (std::memcmp(&world, &identity, sizeof identity) == 0) {
            // Vertices already in world space (the batcher's): no transform per vertex.
            for (uint32_t i = 0; i < span.count; i++) {
                float p[3];
                std::memcpy(p, span.vertices + (size_t)i * span.stride, sizeof p);
                float dx = p[0] - light[0], dy = p[1] - light[1], dz = p[2] - light[2];
                if (dx * dx + dy * dy + dz * dz <= range2) return true;
            }
            return false;
        }
        for (uint32_t i = 0; i < span.count; i++) {
            float p[3];
            std::memcpy(p, span.vertices + (size_t)i * span.stride, sizeof p);
            float dist2 = 0.0f;
            for (int c = 0; c < 3; c++) {
                float w = p[0] * world.m[0][c] + p[1] * world.m[1][c] + p[2] * world.m[2][c] + world.m[3][c];
                float delta = w - light[c];
                dist2 += delta * delta;
            }
            if (dist2 <= range2) return true;
        }
        return false;
    }

    static void ApplyLights(const StateRef& d, const VertexSpan& span) {
        auto& r = d.R();
        float amb[4];
        colourToFloats(r[D3DRS_AMBIENT], amb);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, r[D3DRS_LOCALVIEWER] ? 1 : 0);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL,
                      r[D3DRS_SPECULARENABLE] ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
        bool lighting = r[D3DRS_LIGHTING] != 0;
        int n = 0;
        for (uint32_t k = 0; k < d.lightCount && n < 8; k++) {
            const D3DLIGHT8& l = *d.lights[k];
            if (lighting && l.Type != D3DLIGHT_DIRECTIONAL && !ReachesAny(l, d.Transform(D3DTS_WORLD), span)) continue;
            GLenum L = GL_LIGHT0 + n++;
            glEnable(L);
            glLightfv(L, GL_DIFFUSE, &l.Diffuse.r);
            glLightfv(L, GL_SPECULAR, &l.Specular.r);
            glLightfv(L, GL_AMBIENT, &l.Ambient.r);
            if (l.Type == D3DLIGHT_DIRECTIONAL) {
                float pos[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
                glLightfv(L, GL_POSITION, pos);
                glLightf(L, GL_SPOT_CUTOFF, 180.0f);
                glLightf(L, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(L, GL_LINEAR_ATTENUATION, 0.0f);
                glLightf(L, GL_QUADRATIC_ATTENUATION, 0.0f);
            } else {
                float pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
                glLightfv(L, GL_POSITION, pos);
                glLightf(L, GL_CONSTANT_ATTENUATION, l.Attenuation0);
                glLightf(L, GL_LINEAR_ATTENUATION, l.Attenuation1);
                glLightf(L, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
                if (l.Type == D3DLIGHT_SPOT) {
                    float dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
                    glLightfv(L, GL_SPOT_DIRECTION, dir);
                    glLightf(L, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.2957795f, 0.0f, 90.0f));
                    glLightf(L, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
                } else {
                    glLightf(L, GL_SPOT_CUTOFF, 180.0f);
                }
            }
        }
        for (; n < 8; n++) glDisable(GL_LIGHT0 + n);
    }

    static void ApplyMaterial(const StateRef& d, bool lit, bool hasDiffuse) {
        if (!lit) {
            glDisable(GL_LIGHTING);
            glDisable(GL_COLOR_MATERIAL);
            return;
        }
        glEnable(GL_LIGHTING);
        auto& r = d.R();
        const D3DMATERIAL8& m = *d.material;
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
        float noSpec[4] = {0, 0, 0, 0};
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, r[D3DRS_SPECULARENABLE] ? &m.Specular.r : noSpec);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
        bool fromVertex = r[D3DRS_COLORVERTEX] && hasDiffuse;
        GLenum target = 0;
        if (fromVertex) {
            bool diff = r[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
            bool amb = r[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
            if (diff && amb)
                target = GL_AMBIENT_AND_DIFFUSE;
            else if (diff)
                target = GL_DIFFUSE;
            else if (amb)
                target = GL_AMBIENT;
            else if (r[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1)
                target = GL_EMISSION;
        }
        if (target) {
            glColorMaterial(GL_FRONT_AND_BACK, target);
            glEnable(GL_COLOR_MATERIAL);
        } else {
            glDisable(GL_COLOR_MATERIAL);
        }
    }

    static GLenum combineSource(uint32_t arg, uint32_t stage) {
        switch (arg & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
        case D3DTA_SPECULAR: return GL_PRIMARY_COLOR;
        case D3DTA_TEXTURE: return GL_TEXTURE;
        case D3DTA_TFACTOR: return GL_CONSTANT;
        default: return stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        }
    }

    static GLenum combineOperand(uint32_t arg, bool alpha) {
        bool complement = (arg & D3DTA_COMPLEMENT) != 0;
        if (alpha || (arg & D3DTA_ALPHAREPLICATE)) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    }

    // One half (colour or alpha) of a stage's blend as a GL combiner.
    static void setCombiner(uint32_t stage, bool alpha, uint32_t op, uint32_t a0, uint32_t a1, uint32_t a2) {
        GLenum mode = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        GLenum src[3] = {alpha ? (GLenum)GL_SRC0_ALPHA : (GLenum)GL_SRC0_RGB,
                         alpha ? (GLenum)GL_SRC1_ALPHA : (GLenum)GL_SRC1_RGB,
                         alpha ? (GLenum)GL_SRC2_ALPHA : (GLenum)GL_SRC2_RGB};
        GLenum opnd[3] = {alpha ? (GLenum)GL_OPERAND0_ALPHA : (GLenum)GL_OPERAND0_RGB,
                          alpha ? (GLenum)GL_OPERAND1_ALPHA : (GLenum)GL_OPERAND1_RGB,
                          alpha ? (GLenum)GL_OPERAND2_ALPHA : (GLenum)GL_OPERAND2_RGB};
        GLenum func = GL_MODULATE;
        float scale = 1.0f;
        uint32_t args[3] = {a1, a2, a1};
        GLenum third = 0;  // interpolation factor source (alpha of it)
        switch (op) {
        case D3DTOP_SELECTARG1:
            func = GL_REPLACE;
            args[0] = a1;
            break;
        case D3DTOP_SELECTARG2:
            func = GL_REPLACE;
            args[0] = a2;
            break;
        case D3DTOP_MODULATE2X: scale = 2.0f; break;
        case D3DTOP_MODULATE4X: scale = 4.0f; break;
        case D3DTOP_ADD:
        case D3DTOP_ADDSMOOTH:
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
        case D3DTOP_MODULATECOLOR_ADDALPHA:
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: func = GL_ADD; break;
        case D3DTOP_ADDSIGNED: func = GL_ADD_SIGNED; break;
        case D3DTOP_ADDSIGNED2X:
            func = GL_ADD_SIGNED;
            scale = 2.0f;
            break;
        case D3DTOP_SUBTRACT: func = GL_SUBTRACT; break;
        case D3DTOP_BLENDDIFFUSEALPHA:
            func = GL_INTERPOLATE;
            third = GL_PRIMARY_COLOR;
            break;
        case D3DTOP_BLENDTEXTUREALPHA:
        case D3DTOP_BLENDTEXTUREALPHAPM:
            func = GL_INTERPOLATE;
            third = GL_TEXTURE;
            break;
        case D3DTOP_BLENDFACTORALPHA:
            func = GL_INTERPOLATE;
            third = GL_CONSTANT;
            break;
        case D3DTOP_BLENDCURRENTALPHA:
            func = GL_INTERPOLATE;
            third = stage == 0 ? GL_PRIMARY_COLOR : GL_PREVIOUS;
            break;
        case D3DTOP_DOTPRODUCT3: func = alpha ? GL_MODULATE : GL_DOT3_RGBA; break;
        case D3DTOP_LERP:
            func = GL_INTERPOLATE;
            args[2] = a0;
            break;
        default: break;  // MODULATE and the rest
        }
        glTexEnvi(GL_TEXTURE_ENV, mode, (GLint)func);
        for (int i = 0; i < 3; i++) {
            glTexEnvi(GL_TEXTURE_ENV, src[i], (GLint)combineSource(args[i], stage));
            glTexEnvi(GL_TEXTURE_ENV, opnd[i], (GLint)combineOperand(args[i], alpha));
        }
        if (third) {
            glTexEnvi(GL_TEXTURE_ENV, src[2], (GLint)third);
            glTexEnvi(GL_TEXTURE_ENV, opnd[2], GL_SRC_ALPHA);
        }
        glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
    }

    static void ApplySampler(const StateRef& d, uint32_t stage, const D3D8GLTextureRef* t) {
        auto& s = d.S(stage);
        uint32_t mip = s[D3DTSS_MIPFILTER], minf = s[D3DTSS_MINFILTER], magf = s[D3DTSS_MAGFILTER];
        bool minLinear = minf >= D3DTEXF_LINEAR;
        GLint minMode = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == D3DTEXF_POINT) minMode = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        if (mip >= D3DTEXF_LINEAR) minMode = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minMode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magf >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)glAddress(s[D3DTSS_ADDRESSU]));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)glAddress(s[D3DTSS_ADDRESSV]));
        float border[4];
        colourToFloats(s[D3DTSS_BORDERCOLOR], border);
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        if (d.anisotropic)
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            minf == D3DTEXF_ANISOTROPIC ? (float)std::max<uint32_t>(1, s[D3DTSS_MAXANISOTROPY]) : 1.0f);
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, asFloat(s[D3DTSS_MIPMAPLODBIAS]));
        if (t) {
            uint32_t base = std::max(s[D3DTSS_MAXMIPLEVEL], t->lod);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, (GLint)std::min<uint32_t>(base, t->levels - 1));
        }
    }

    // Texture-coordinate generation and transform of one stage; dims = the
    // number of coordinates the stage's input set holds (0 when generated).
    static void ApplyTexCoordTransform(const StateRef& d, uint32_t stage, uint32_t dims, bool pretransformed) {
        auto& s = d.S(stage);
        uint32_t tci = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
        const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
        const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
        if (tci != 0 && !pretransformed) {
            GLint mode = tci == D3DTSS_TCI_CAMERASPACEPOSITION ? GL_EYE_LINEAR
                         : tci == D3DTSS_TCI_CAMERASPACENORMAL ? GL_NORMAL_MAP
                                                               : GL_REFLECTION_MAP;
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            for (int i = 0; i < 4; i++) {
                if (i < 3) {
                    glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, mode);
                    float plane[4] = {0, 0, 0, 0};
                    plane[i] = 1.0f;
                    glTexGenfv(coords[i], GL_EYE_PLANE, plane);
                    glEnable(gens[i]);
                } else {
                    glDisable(gens[i]);
                }
            }
            glPopMatrix();
            glMultiTexCoord4f(GL_TEXTURE0 + stage, 0, 0, 0, 1);
            dims = 3;
        } else {
            for (GLenum g : gens) glDisable(g);
        }
        glMatrixMode(GL_TEXTURE);
        uint32_t flags = s[D3DTSS_TEXTURETRANSFORMFLAGS];
        uint32_t count = flags & 0xFF;
        if (pretransformed || count == 0 || count > 4) {
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            return;
        }
        D3DMATRIX m = d.Transform(D3DTS_TEXTURE0 + stage);
        // The device pads an n-coordinate input with a 1 at position n; GL pads
        // with 0s and a final 1. Move the matrix row the 1 meets to the end.
        if (dims >= 1 && dims < 3) {
            for (int j = 0; j < 4; j++) {
                m.m[3][j] = m.m[dims][j];
                m.m[dims][j] = 0.0f;
            }
        }
        // GL divides by the fourth output; the device divides by the last one counted.
        for (int i = 0; i < 4; i++)
            m.m[i][3] = (flags & D3DTTFF_PROJECTED) ? m.m[i][count - 1] : (i == 3 ? 1.0f : 0.0f);
        glLoadMatrixf(&m.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
    }

    // ------------------------------------------------------------ gathering

    // Screen-space triangles drawn one small call after another under the
    // same states (the interface's quads and glyphs) are gathered and given
    // to GL as one draw: each GL draw costs the software rasteriser far more
    // than the few vertices it carries. The GL states are set by the first
    // draw of a gathering and left alone until it is drawn, which happens
    // before any other draw, clear, upload, read-back or presentation.
    struct GatherKey {
        std::array<uint32_t, D3D8_RENDERSTATE_COUNT> renderStates;
        std::array<std::array<uint32_t, D3D8_STAGESTATE_COUNT>, D3D8_STAGE_COUNT> stageStates;
        std::array<const void*, D3D8_STAGE_COUNT> textures;
        const void* target;
        const void* depth;
        D3DVIEWPORT8 viewport;
        D3DMATERIAL8 material;
        uint32_t fvf, stride;
        uint32_t transformSerial;  // texture transforms apply in screen space too

        bool operator==(const GatherKey& o) const {
            return renderStates == o.renderStates && stageStates == o.stageStates && textures == o.textures &&
                   target == o.target && depth == o.depth && fvf == o.fvf && stride == o.stride &&
                   transformSerial == o.transformSerial && std::memcmp(&viewport, &o.viewport, sizeof viewport) == 0 &&
                   std::memcmp(&material, &o.material, sizeof material) == 0;
        }
    };
    struct Gathering {
        bool open = false;
        GatherKey key{};
        VertexLayout layout;
        uint32_t activeStages = 0;
        std::vector<uint8_t> vertices;  // `key.stride` bytes each
        std::vector<uint32_t> indices;  // a triangle list into them
    };
    Gathering gathering;

    static GatherKey KeyOf(const Device& d, const DrawArgs& a) {
        GatherKey k;
        std::memset(&k, 0, sizeof k);
        k.renderStates = d.renderStates;
        k.stageStates = d.stageStates;
        for (uint32_t i = 0; i < D3D8_STAGE_COUNT; i++) k.textures[i] = d.textures[i];
        k.target = d.renderTarget;
        k.depth = d.depthStencil;
        k.viewport = d.viewport;
        k.material = d.material;
        k.fvf = a.fvf;
        k.stride = a.stride;
        k.transformSerial = d.transformSerial;
        return k;
    }

    // Only triangles in screen space gather: lists and strips, indexed or not.
    static bool Gatherable(const DrawArgs& a) {
        return (a.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW &&
               (a.type == D3DPT_TRIANGLELIST || a.type == D3DPT_TRIANGLESTRIP) && a.stride >= 16;
    }

    // The draw's vertices [low, needed) join the gathering, its triangles as a list.
    void Gather(const DrawArgs& a, uint32_t low, uint32_t needed) {
        uint32_t base = (uint32_t)(gathering.vertices.size() / a.stride);
        gathering.vertices.insert(gathering.vertices.end(), a.vertices + (size_t)low * a.stride,
                                  a.vertices + (size_t)needed * a.stride);
        uint32_t count = primitiveVertices(a.type, a.primitiveCount);
        auto index = [&](uint32_t i) -> uint32_t {
            if (!a.indices) return i;
            if (a.indexSize == 2) {
                uint16_t s16;
                std::memcpy(&s16, static_cast<const uint8_t*>(a.indices) + 2 * i, 2);
                return s16;
            }
            uint32_t s32;
            std::memcpy(&s32, static_cast<const uint8_t*>(a.indices) + 4 * i, 4);
            return s32;
        };
        auto push = [&](uint32_t i) {
            uint32_t v = index(i);
            // A vertex outside what the draw may read becomes its first one.
            gathering.indices.push_back(base + (v >= low && v < needed ? v - low : 0));
        };
        if (a.type == D3DPT_TRIANGLELIST) {
            for (uint32_t i = 0; i + 2 < count; i += 3) {
                push(i);
                push(i + 1);
                push(i + 2);
            }
            return;
        }
        // A strip's odd triangles turn the other way round, as GL's do.
        for (uint32_t i = 0; i + 2 < count; i++) {
            if (i & 1) {
                push(i + 1);
                push(i);
            } else {
                push(i);
                push(i + 1);
            }
            push(i + 2);
        }
    }

    void FlushGathered() {
        if (!gathering.open) return;
        gathering.open = false;
        const GatherKey& k = gathering.key;
        uint32_t vertexCount = (uint32_t)(gathering.vertices.size() / k.stride);
        if (!gathering.indices.empty() && vertexCount && window.context) {
            MakeCurrent();
            SetArrays(gathering.layout, true, gathering.vertices.data(), k.stride, 0, vertexCount,
                      k.renderStates[D3DRS_SPECULARENABLE] != 0, gathering.activeStages, k.stageStates, positions);
            glDrawRangeElements(GL_TRIANGLES, 0, vertexCount - 1, (GLsizei)gathering.indices.size(), GL_UNSIGNED_INT,
                                gathering.indices.data());
            DisableArrays();
            Drawn((uint32_t)gathering.indices.size() / 3);
        }
        gathering.vertices.clear();
        gathering.indices.clear();
    }

    // ------------------------------------------------------------ drawing

    // A part of the vertex at v: v may be an offset into a bound GL buffer, so
    // the sum is made on the number.
    static const void* At(const uint8_t* v, int64_t offset) {
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(v) + (uintptr_t)offset);
    }

    // The client arrays of vertices [low, needed) at v; screen positions are
    // converted into `positions` first.
    static void SetArrays(const VertexLayout& l, bool pretransformed, const uint8_t* v, uint32_t stride, uint32_t low,
                          uint32_t needed, bool colourSum, uint32_t active,
                          const std::array<std::array<uint32_t, D3D8_STAGESTATE_COUNT>, D3D8_STAGE_COUNT>& stages,
                          std::vector<float>& positions) {
        glEnableClientState(GL_VERTEX_ARRAY);
        if (pretransformed) {
            // Homogeneous positions from 1/w so texture coordinates and colours
            // interpolate in perspective as they would on the device.
            if (positions.size() < (size_t)needed * 4) positions.resize((size_t)needed * 4);
            for (uint32_t i = low; i < needed; i++) {
                float p[4];
                std::memcpy(p, v + (size_t)i * stride, 16);
                float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
                positions[4 * i] = p[0] * w;
                positions[4 * i + 1] = p[1] * w;
                positions[4 * i + 2] = p[2] * w;
                positions[4 * i + 3] = w;
            }
            glVertexPointer(4, GL_FLOAT, 0, positions.data());
        } else {
            glVertexPointer(3, GL_FLOAT, (GLsizei)stride, v);
        }
        if (l.normalOff >= 0) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, (GLsizei)stride, At(v, l.normalOff));
        } else {
            glDisableClientState(GL_NORMAL_ARRAY);
            glNormal3f(0, 0, 0);
        }
        if (l.diffuseOff >= 0) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, (GLsizei)stride, At(v, l.diffuseOff));
        } else {
            glDisableClientState(GL_COLOR_ARRAY);
            glColor4f(1, 1, 1, 1);
        }
        if (l.specularOff >= 0 && colourSum) {
            glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
            glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, (GLsizei)stride, At(v, l.specularOff));
        } else {
            glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
            glSecondaryColor3f(0, 0, 0);
        }
        for (uint32_t i = 0; i < 8; i++) {
            glClientActiveTexture(GL_TEXTURE0 + i);
            uint32_t set = stages[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            bool generated = (stages[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u) != 0 && !pretransformed;
            if (i < active && !generated && set < l.sets && set < 8) {
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer((GLint)l.texDims[set], GL_FLOAT, (GLsizei)stride, At(v, l.texOff[set]));
            } else {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                if (i < active) glMultiTexCoord4f(GL_TEXTURE0 + i, 0, 0, 0, 1);
            }
        }
        glClientActiveTexture(GL_TEXTURE0);
    }

    static void DisableArrays() {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    }

    void DestroyVertexBuffer(VertexBuffer& b) override {
        if (!b.glName) return;
        FlushGathered();
        if (window.context) {
            MakeCurrent();
            glDeleteBuffers(1, &b.glName);
        }
        b.glName = 0;
    }

    // The states the last draw set, as it was given them. A draw given the
    // same sets none again, and one whose world matrix alone differs sets
    // only that: the fixed-function states cost the driver more than the
    // small draws they precede. Anything else that touches GL states (clears,
    // uploads, presentation, screen-space gatherings) forgets them.
    struct Applied {
        bool valid = false;
        std::array<uint32_t, D3D8_RENDERSTATE_COUNT> renderStates;
        std::array<std::array<uint32_t, D3D8_STAGESTATE_COUNT>, D3D8_STAGE_COUNT> stageStates;
        std::array<D3DMATRIX, kTransformSlots> transforms;
        D3DVIEWPORT8 viewport;
        D3DMATERIAL8 material;
        std::vector<D3DLIGHT8> lights;
        float clipPlanes[kClipPlanes][4];
        bool depth;
        D3D8GLTextureRef textures[D3D8_STAGE_COUNT];
        uint32_t fvf, active;
    };
    Applied applied;
    enum class ReuseKind { None, World, All };

    static bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    ReuseKind Reuse(const StateRef& r, uint32_t fvf) const {
        const Applied& p = applied;
        if (!p.valid || p.fvf != fvf || p.depth != r.depth || p.renderStates != r.R() ||
            p.stageStates != *r.stageStates || std::memcmp(&p.viewport, r.viewport, sizeof p.viewport) != 0 ||
            std::memcmp(&p.material, r.material, sizeof p.material) != 0 ||
            std::memcmp(p.clipPlanes, r.clipPlanes, sizeof p.clipPlanes) != 0 || p.lights.size() != r.lightCount ||
            std::memcmp(p.textures, r.textures, sizeof p.textures) != 0)
            return ReuseKind::None;
        for (uint32_t i = 0; i < r.lightCount; i++)
            if (std::memcmp(&p.lights[i], r.lights[i], sizeof(D3DLIGHT8)) != 0) return ReuseKind::None;
        int world = transformSlot(D3DTS_WORLD);
        for (int i = 0; i < (int)kTransformSlots; i++)
            if (i != world && !SameMatrix(p.transforms[(size_t)i], r.transforms[i])) return ReuseKind::None;
        return SameMatrix(p.transforms[(size_t)world], r.transforms[world]) ? ReuseKind::All : ReuseKind::World;
    }

    void Remember(const StateRef& r, uint32_t fvf, uint32_t active, bool gatherable) {
        Applied& p = applied;
        p.valid = !gatherable;
        // A light with a range is switched for each draw by what it reaches.
        if (r.R()[D3DRS_LIGHTING])
            for (uint32_t i = 0; i < r.lightCount; i++)
                if (r.lights[i]->Type != D3DLIGHT_DIRECTIONAL) p.valid = false;
        if (!p.valid) return;
        p.renderStates = r.R();
        p.stageStates = *r.stageStates;
        std::copy(r.transforms, r.transforms + kTransformSlots, p.transforms.begin());
        p.viewport = *r.viewport;
        p.material = *r.material;
        p.lights.clear();
        for (uint32_t i = 0; i < r.lightCount; i++) p.lights.push_back(*r.lights[i]);
        std::memcpy(p.clipPlanes, r.clipPlanes, sizeof p.clipPlanes);
        p.depth = r.depth;
        std::memcpy(p.textures, r.textures, sizeof p.textures);
        p.fvf = fvf;
        p.active = active;
    }

    // The state view of the device's own states.
    std::vector<const D3DLIGHT8*> enabledLights;
    StateRef RefOf(const Device& d) {
        enabledLights.clear();
        for (auto& [index, slot] : d.lights)
            if (slot.enabled) enabledLights.push_back(&slot.light);
        StateRef r{&d.renderStates,
                   &d.stageStates,
                   d.transforms.data(),
                   &d.viewport,
                   &d.material,
                   enabledLights.data(),
                   (uint32_t)enabledLights.size(),
                   d.clipPlanes,
                   d.depthStencil != nullptr,
                   d.caps.MaxSimultaneousTextures,
                   {},
                   whiteTexture,
                   anisotropic,
                   fogDistance};
        for (uint32_t i = 0; i < D3D8_STAGE_COUNT; i++) {
            const Texture* t = d.textures[i];
            if (t && t->glName) r.textures[i] = {t->glName, t->lod, (uint32_t)t->levels.size()};
        }
        return r;
    }

    // Every fixed-function state of a draw under d (the target, the arrays and
    // the draw itself aside); the number of active texture stages.
    static uint32_t ApplyDrawStates(const StateRef& d, const VertexLayout& layout, bool pretransformed,
                                    const VertexSpan& span) {
        ApplyRenderStates(d, pretransformed);
        ApplyTransforms(d, pretransformed, span);
        bool lit = d.R()[D3DRS_LIGHTING] && !pretransformed;
        ApplyMaterial(d, lit, layout.diffuseOff >= 0);
        bool colourSum = d.R()[D3DRS_SPECULARENABLE] && !lit;
        if (colourSum)
            glEnable(GL_COLOR_SUM);
        else
            glDisable(GL_COLOR_SUM);

        // Texture stages: active up to the first disabled colour operation.
        uint32_t active = 0;
        while (active < d.maxStages && active < D3D8_STAGE_COUNT && d.S(active)[D3DTSS_COLOROP] != D3DTOP_DISABLE)
            active++;
        float factor[4];
        colourToFloats(d.R()[D3DRS_TEXTUREFACTOR], factor);
        for (uint32_t i = 0; i < 8; i++) {
            glActiveTexture(GL_TEXTURE0 + i);
            if (i >= active) {
                glDisable(GL_TEXTURE_2D);
                for (GLenum g : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(g);
                continue;
            }
            const D3D8GLTextureRef* t = d.textures[i].name ? &d.textures[i] : nullptr;
            glEnable(GL_TEXTURE_2D);
            // An empty stage samples white, as the device's does.
            glBindTexture(GL_TEXTURE_2D, t ? t->name : d.whiteTexture);
            ApplySampler(d, i, t);
            auto& s = d.S(i);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
            setCombiner(i, false, s[D3DTSS_COLOROP], s[D3DTSS_COLORARG0], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2]);
            uint32_t aop = s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ? (uint32_t)D3DTOP_SELECTARG2 : s[D3DTSS_ALPHAOP];
            uint32_t aarg2 = s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ? (uint32_t)D3DTA_CURRENT : s[D3DTSS_ALPHAARG2];
            setCombiner(i, true, aop, s[D3DTSS_ALPHAARG0], s[D3DTSS_ALPHAARG1], aarg2);
            uint32_t set = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            bool generated = (s[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u) != 0 && !pretransformed;
            uint32_t dims = !generated && set < layout.sets && set < 8 ? layout.texDims[set] : 0;
            ApplyTexCoordTransform(d, i, dims, pretransformed);
        }
        glActiveTexture(GL_TEXTURE0);
        return active;
    }

    void Draw(Device& d, const DrawArgs& a) override {
        if (window.context) UploadPending(d);
        bool gatherable = Gatherable(a);
        GatherKey key{};
        if (gatherable) {
            key = KeyOf(d, a);
            if (gathering.open && gathering.key == key) {
                uint32_t low = 0, needed = 0;
                DrawnRange(a, &low, &needed);
                Gather(a, low, needed);
                return;
            }
        }
        FlushGathered();
        if (!BindTarget(d)) return;
        uint32_t fvf = a.fvf;
        bool pretransformed = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
        VertexLayout layout = LayoutOf(fvf);
        uint32_t low = 0, needed = 0;
        DrawnRange(a, &low, &needed);

        StateRef ref = RefOf(d);
        uint32_t active = 0;
        switch (Reuse(ref, a.fvf)) {
        case ReuseKind::None:
            active = ApplyDrawStates(ref, layout, pretransformed,
                                     VertexSpan{a.vertices + (size_t)low * a.stride, a.stride, needed - low});
            Remember(ref, a.fvf, active, gatherable);
            break;
        case ReuseKind::World: {
            // Another placement of the same states: the model-view matrix alone.
            glMatrixMode(GL_MODELVIEW);
            D3DMATRIX mv = mul(ref.Transform(D3DTS_WORLD), ref.Transform(D3DTS_VIEW));
            glLoadMatrixf(&mv.m[0][0]);
            applied.transforms[transformSlot(D3DTS_WORLD)] = ref.Transform(D3DTS_WORLD);
            active = applied.active;
            break;
        }
        case ReuseKind::All: active = applied.active; break;
        }
        bool colourSum = d.renderStates[D3DRS_SPECULARENABLE] && !(d.renderStates[D3DRS_LIGHTING] && !pretransformed);

        if (gatherable) {
            // The states are set; the triangles wait for the next ones.
            gathering.open = true;
            gathering.key = key;
            gathering.layout = layout;
            gathering.activeStages = active;
            Gather(a, low, needed);
            return;
        }
        // A buffer the caller fills once is drawn from the card's copy of it;
        // so is a dynamic one refilled after giving up its old contents (the
        // primitive batcher's), whose draws then share one upload.
        const VertexBuffer* vb = a.source;
        bool fromCard = vb && !pretransformed && !vb->bytes.empty() &&
                        (!(vb->usage & D3DUSAGE_DYNAMIC) ? TakeStatic(*vb) : TakeDynamic(*vb, a, low, needed));
        const uint8_t* vertices = a.vertices;
        if (fromCard) vertices = reinterpret_cast<const uint8_t*>((uintptr_t)(a.vertices - vb->bytes.data()));
        SetArrays(layout, pretransformed, vertices, a.stride, low, needed, colourSum, active, d.stageStates, positions);
        GLenum mode = glPrimitive(a.type);
        uint32_t count = primitiveVertices(a.type, a.primitiveCount);
        if (a.indices)
            glDrawRangeElements(mode, low, needed ? needed - 1 : 0, (GLsizei)count,
                                a.indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, a.indices);
        else
            glDrawArrays(mode, 0, (GLsizei)count);
        DisableArrays();
        if (fromCard) glBindBuffer(GL_ARRAY_BUFFER, 0);
        Drawn(a.primitiveCount);
    }

    // Counts a draw's primitives towards the next hand-over to the rasteriser.
    uint32_t drawnSinceSubmit = 0;
    void Drawn(uint32_t primitives) {
        drawnSinceSubmit += primitives;
        if (drawnSinceSubmit < kSubmitTriangles) return;
        glFlush();
        drawnSinceSubmit = 0;
    }

    // Binds the card's copy of a static buffer, copied again after a write.
    static bool TakeStatic(const VertexBuffer& vb) {
        if (!vb.glName) {
            glGenBuffers(1, &vb.glName);
            vb.glWrites = vb.writes - 1;
        }
        glBindBuffer(GL_ARRAY_BUFFER, vb.glName);
        if (vb.glWrites != vb.writes) {
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vb.bytes.size(), vb.bytes.data(), GL_STATIC_DRAW);
            vb.glWrites = vb.writes;
        }
        return true;
    }

    // Binds the card's copy of a dynamic buffer when it holds the draw's
    // vertices. After a lock that gave up the old contents the card gets
    // fresh storage (nothing waits for draws still reading the old) and the
    // bytes written since; writes without giving up the contents leave the
    // card's copy out of use until the next such lock, and those draws hand
    // their vertices over themselves.
    static bool TakeDynamic(const VertexBuffer& vb, const DrawArgs& a, uint32_t low, uint32_t needed) {
        if (vb.glWrites != vb.writes) {
            if (vb.glDiscards != vb.discards && vb.writtenHigh > vb.writtenLow) {
                if (!vb.glName) glGenBuffers(1, &vb.glName);
                glBindBuffer(GL_ARRAY_BUFFER, vb.glName);
                // Storage up to the last byte written: the offsets stay the buffer's own.
                glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vb.writtenHigh, nullptr, GL_STREAM_DRAW);
                glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)vb.writtenLow, (GLsizeiptr)(vb.writtenHigh - vb.writtenLow),
                                vb.bytes.data() + vb.writtenLow);
                glBindBuffer(GL_ARRAY_BUFFER, 0);
                vb.glValidLow = vb.writtenLow;
                vb.glValidHigh = vb.writtenHigh;
            } else {
                vb.glValidLow = vb.glValidHigh = 0;
            }
            vb.glWrites = vb.writes;
            vb.glDiscards = vb.discards;
        }
        size_t from = (size_t)(a.vertices - vb.bytes.data()) + (size_t)low * a.stride;
        size_t to = (size_t)(a.vertices - vb.bytes.data()) + (size_t)needed * a.stride;
        if (!vb.glName || from < vb.glValidLow || to > vb.glValidHigh || from >= to) return false;
        glBindBuffer(GL_ARRAY_BUFFER, vb.glName);
        return true;
    }

    // The vertices a draw reads, [low, needed): an indexed draw names its
    // lowest and highest (the device found them), and only those are handed
    // over (GL copies a client array's whole range, and a long scratch buffer
    // would be copied draw after draw).
    static void DrawnRange(const DrawArgs& a, uint32_t* lowOut, uint32_t* neededOut) {
        uint32_t low = 0, needed = a.vertexCount;
        if (a.indices && a.indexCount) {
            needed = std::min(needed, a.highIndex + 1);
            low = std::min(a.lowIndex, needed);
        }
        *lowOut = low;
        *neededOut = needed;
    }
    bool GammaIsIdentity(const Device& d) const {
        for (int i = 0; i < 256; i++)
            if (d.gamma.red[i] >> 8 != i || d.gamma.green[i] >> 8 != i || d.gamma.blue[i] >> 8 != i) return false;
        return true;
    }

    HRESULT Present(Device& d) override {
        FlushGathered();
        applied.valid = false;
        if (!d.backBuffer || !d.backBuffer->glName) return D3DERR_INVALIDCALL;
        MakeCurrent();
        int dw = 0, dh = 0;
        form->drawableSize(window, &dw, &dh);
        GLsizei bw = (GLsizei)d.backBuffer->desc.Width, bh = (GLsizei)d.backBuffer->desc.Height;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.backBuffer->glName, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        GLuint source = d.backBuffer->glName;
        if (!GammaIsIdentity(d)) {
            // The ramp goes through the picture on its way out: read it, map every
            // channel, and present the mapped copy.
            gammaPixels.resize((size_t)bw * (size_t)bh);
            glReadPixels(0, 0, bw, bh, GL_BGRA, GL_UNSIGNED_BYTE, gammaPixels.data());
            uint8_t lut[3][256];
            for (int i = 0; i < 256; i++) {
                lut[0][i] = (uint8_t)(d.gamma.blue[i] >> 8);
                lut[1][i] = (uint8_t)(d.gamma.green[i] >> 8);
                lut[2][i] = (uint8_t)(d.gamma.red[i] >> 8);
            }
            for (uint32_t& p : gammaPixels) {
                uint32_t b = lut[0][p & 255], g = lut[1][(p >> 8) & 255], r = lut[2][(p >> 16) & 255];
                p = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
            }
            if (!gammaTexture) glGenTextures(1, &gammaTexture);
            glBindTexture(GL_TEXTURE_2D, gammaTexture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bw, bh, 0, GL_BGRA, GL_UNSIGNED_BYTE, gammaPixels.data());
            source = gammaTexture;
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
        }
        // Flipped: the back buffer holds its top row first.
        glBlitFramebuffer(0, 0, bw, bh, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                          bw == dw && bh == dh ? GL_NEAREST : GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        if (capturePresents) {
            // What goes to the window, read before the swap (drivers need not keep it after).
            glReadBuffer(GL_BACK);
            presented.assign((size_t)dw * (size_t)dh, 0);
            presentedW = dw;
            presentedH = dh;
            glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, presented.data());
        }
        form->swap(window);
        drawnSinceSubmit = 0;  // the swap hands over the whole frame
        attachedColour = attachedDepth = 0;
        attachedDepthPoint = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        return D3D_OK;
    }

    bool ReadPresentedPixel(Device& d, uint32_t x, uint32_t y, uint32_t* argb) override {
        if (x >= (uint32_t)presentedW || y >= (uint32_t)presentedH || presented.empty()) return false;
        // Captured bottom row first, as the window's framebuffer holds it.
        *argb = 0xFF000000u | presented[(size_t)(presentedH - 1 - (int)y) * (size_t)presentedW + x];
        return true;
    }

    bool ApplyCursor(Device& d) override {
        if (d.cursorPixels.empty()) return true;
        SDL_Surface* img =
            SDL_CreateRGBSurfaceWithFormatFrom(d.cursorPixels.data(), (int)d.cursorWidth, (int)d.cursorHeight, 32,
                                               (int)d.cursorWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!img) return false;
        SDL_Cursor* c = SDL_CreateColorCursor(img, (int)d.cursorHotX, (int)d.cursorHotY);
        SDL_FreeSurface(img);
        if (!c) return false;
        SDL_SetCursor(c);
        if (cursor) SDL_FreeCursor(cursor);
        cursor = c;
        return true;
    }

    void ApplyCursorVisible(Device& d) override { SDL_ShowCursor(d.cursorVisible ? SDL_ENABLE : SDL_DISABLE); }

    void MoveCursor(Device& d, int32_t x, int32_t y) override {
        if (window.handle && form->sdl) SDL_WarpMouseInWindow(sdlWindow(window), x, y);
    }

    SDL_Cursor* cursor = nullptr;
    std::vector<uint32_t> presented;
    int presentedW = 0, presentedH = 0;
    std::vector<uint32_t> gammaPixels;
    GLuint gammaTexture = 0;
    ~GLBackend() override {
        if (cursor) {
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_FreeCursor(cursor);
        }
    }
};

}  // namespace

std::unique_ptr<Backend> gl_MakeBackend() { return std::make_unique<GLBackend>(); }

// ---------------------------------------------------------------- captured frames

uint32_t gl_ApplyCapturedStates(const D3D8CaptureEvent& e, const D3D8GLTextureRef textures[D3D8_STAGE_COUNT],
                                uint32_t whiteTexture, const D3D8GLCaps& caps) {
    const D3DLIGHT8* lights[64];
    uint32_t lightCount = 0;
    for (const D3DLIGHT8& l : e.lights)
        if (lightCount < 64) lights[lightCount++] = &l;
    StateRef r{&e.renderStates,  &e.stageStates,  e.transforms.data(), &e.viewport,    &e.material, lights,
               lightCount,       e.clipPlanes,    e.depth != 0,        caps.maxStages, {},          whiteTexture,
               caps.anisotropic, caps.fogDistance};
    for (uint32_t i = 0; i < D3D8_STAGE_COUNT; i++) r.textures[i] = textures[i];
    bool pretransformed = (e.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    VertexLayout layout = LayoutOf(e.fvf);
    return GLBackend::ApplyDrawStates(
        r, layout, pretransformed, VertexSpan{e.vertices.data(), e.stride, (uint32_t)(e.vertices.size() / e.stride)});
}

void gl_SetCapturedArrays(const D3D8CaptureEvent& e, const uint8_t* vertices, uint32_t count, uint32_t active,
                          std::vector<float>* scratch) {
    bool pretransformed = (e.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    bool lit = e.renderStates[D3DRS_LIGHTING] && !pretransformed;
    GLBackend::SetArrays(LayoutOf(e.fvf), pretransformed, vertices, e.stride, 0, count,
                         e.renderStates[D3DRS_SPECULARENABLE] && !lit, active, e.stageStates, *scratch);
}

void gl_ReleaseVideo();

bool gl_ReadModes(D3DDISPLAYMODE* desktop, std::vector<D3DDISPLAYMODE>* modes) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    g_videoUsers++;
    SDL_DisplayMode dm{};
    if (SDL_GetNumVideoDisplays() < 1 || SDL_GetDesktopDisplayMode(0, &dm) != 0) {
        gl_ReleaseVideo();
        return false;
    }
    auto formatOf = [](const SDL_DisplayMode& m) -> D3DFORMAT {
        return SDL_BITSPERPIXEL(m.format) == 16 ? (D3DFORMAT)D3DFMT_R5G6B5 : (D3DFORMAT)D3DFMT_X8R8G8B8;
    };
    *desktop = {(uint32_t)dm.w, (uint32_t)dm.h, (uint32_t)dm.refresh_rate, formatOf(dm)};
    modes->clear();
    int n = SDL_GetNumDisplayModes(0);
    auto add = [&](uint32_t w, uint32_t h, uint32_t rate, D3DFORMAT f) {
        for (auto& m : *modes)
            if (m.Width == w && m.Height == h && m.RefreshRate == rate && m.Format == f) return;
        modes->push_back({w, h, rate, f});
    };
    for (int i = 0; i < n; i++) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        // The back buffer is the device's own, so every mode is offered in both formats.
        add((uint32_t)m.w, (uint32_t)m.h, (uint32_t)m.refresh_rate, D3DFMT_X8R8G8B8);
        add((uint32_t)m.w, (uint32_t)m.h, (uint32_t)m.refresh_rate, D3DFMT_R5G6B5);
    }
    if (modes->empty()) {
        add(desktop->Width, desktop->Height, desktop->RefreshRate, D3DFMT_X8R8G8B8);
        add(desktop->Width, desktop->Height, desktop->RefreshRate, D3DFMT_R5G6B5);
    }
    return true;
}

void gl_ReleaseVideo() {
    if (g_videoUsers > 0) {
        g_videoUsers--;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

}  // namespace d3d8impl

namespace {
const d3d8impl::Renderer kRenderer = {d3d8impl::gl_MakeBackend, d3d8impl::gl_ReadModes, d3d8impl::gl_ReleaseVideo};
}  // namespace

void d3d8gl_Install(void) { d3d8impl::d3d8_SetRenderer(&kRenderer); }

void d3d8_SetDXTDecoding(D3D8DXTDecoding who) { d3d8impl::g_dxtDecoding = who; }

bool d3d8gl_KeepsDXTCompressed(void) {
    return d3d8impl::KeepDXTCompressed(d3d8impl::DriverHasDXT(), d3d8impl::SoftwareRasteriser());
}

uint32_t d3d8gl_ApplyCapturedStates(const D3D8CaptureEvent& e, const D3D8GLTextureRef textures[8],
                                    uint32_t whiteTexture, const D3D8GLCaps& caps) {
    return d3d8impl::gl_ApplyCapturedStates(e, textures, whiteTexture, caps);
}

void d3d8gl_SetCapturedArrays(const D3D8CaptureEvent& e, const uint8_t* vertices, uint32_t count, uint32_t active,
                              std::vector<float>* scratch) {
    d3d8impl::gl_SetCapturedArrays(e, vertices, count, active, scratch);
}

void d3d8gl_DisableArrays(void) { d3d8impl::GLBackend::DisableArrays(); }

void d3d8gl_UploadLevel(D3DFORMAT format, uint32_t level, uint32_t width, uint32_t height, const uint8_t* bits,
                        size_t size, bool compressed) {
    d3d8impl::GLBackend::UploadBits(format, level, width, height, bits, size, true, compressed, false);
}

uint32_t d3d8gl_Primitive(D3DPRIMITIVETYPE type) { return d3d8impl::glPrimitive(type); }
void d3d8_CapturePresents(bool capture) { d3d8impl::capturePresents = capture; }
