// A busy interface frame through the primitive layer: 2,000 screen quads
// (plain colour and textured, gathered in the batches and drawn at one
// flush) and 200 lines of text, each frame begun, flushed and presented. Run
// on the null back end (what the layer itself costs) and on OpenGL in a
// window (a private Xvfb when there is no display; skipped without one).
// The frames-per-second counter is the figure to read. Beside them, a plain
// OpenGL program draws the same frame in the same kind of window: one vertex
// buffer filled each frame and one draw call per texture, the yardstick the
// device's OpenGL frame rate is held against.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace {

// An even count, so the odd and even indices split it into 1,000 plain and 1,000 textured quads.
constexpr int kQuads = 2000;
constexpr int kTextLines = 200;
constexpr int kWidth = 1024, kHeight = 768;

enum Backend { kNone, kNull, kGL };
Backend running = kNone;
// Stays null on the null back end. Stop clears it, so a window from an earlier OpenGL run is not
// handed to the next device.
HWND window;
TmTexture* picture;
int font;

// Takes things down in roughly the reverse of Start's order: the picture goes before the texture
// manager that supplied it, and the window goes only after the device drawing into it.
void Stop(void) {
    if (running == kNone) return;
    if (picture) {
        tmtexture_Release(picture);
        picture = nullptr;
    }
    fontmgr_Shutdown();
    font_ReleaseBaseMaterial();
    primitive_Shutdown();
    materiallist_Shutdown();
    texturemgr_Shutdown();
    d3d_Shutdown();
    if (window) DestroyWindow(window);
    window = nullptr;
    running = kNone;
}

// The runnable folder the build laid out as the current folder, the device
// on the back end asked for, and what the frame draws with.
bool Start(Backend backend) {
    // The benchmark library may call a function several times while it settles the iteration
    // count. The device stays up between those calls, and a change of back end tears it down
    // first.
    if (running == backend) return true;
    Stop();
    static bool once = false;
    static testsupport::TempFolder config{"oru_bench_primitives"};
    if (!once) {
        once = true;
        testsupport::QuietErrors("bench");
        // Settings that follow XDG_CONFIG_HOME land in the temporary folder and not in the user's
        // own. The folder is static, so it lasts until the program exits.
        setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
        std::string run = (testsupport::BuildFolder() / "run").string();
        if (chdir(run.c_str()) != 0) return false;
        file_Init(nullptr);
        registry_SetNames("Tolan Games", "Primitive Bench", "1");
    }
    if (backend == kGL) {
        // Evaluated once per process. The && stops at a missing display before SDL is touched, and
        // the comma expressions discard the results of the calls before winuser_InitVideo, whose
        // answer decides. ORU_HEADLESS must be unset because a null run before this one sets it.
        static bool video = testsupport::EnsureDisplay("1024x768x24") && (setenv("SDL_VIDEODRIVER", "x11", 1), true) &&
                            (unsetenv("ORU_HEADLESS"), winsdl_Install(), d3d8gl_Install(), winuser_InitVideo());
        if (!video) return false;
        WNDCLASSEX wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "PrimitiveBench";
        RegisterClassEx(&wc);
        RECT frame = {0, 0, kWidth, kHeight};
        // Grows the rectangle by the caption and borders so that the client area keeps 1024 x 768.
        // Left and top can turn negative, hence the subtractions in the size below.
        AdjustWindowRect(&frame, WS_CAPTION, 0);
        window = CreateWindowEx(0, "PrimitiveBench", "primitives", WS_CAPTION, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
        if (!window) return false;
        ShowWindow(window, SW_SHOW);
    } else {
        setenv("ORU_HEADLESS", "1", 1);
    }
    running = backend;
    if (d3d_Init(window, 0, 0, 0, 0) != 1) return false;
    // Without this check a fall-back to the null device would be reported as an OpenGL frame rate.
    if (backend == kGL && d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    if (texturemgr_Init(nullptr) != 1 || materiallist_Init(d3d_GetData()->device) != 1 || primitive_Init(nullptr) != 1)
        return false;
    font_CreateBaseMaterial();
    if (fontmgr_Init(0) != 1) return false;
    font = fontmgr_GetFont("Arial", 10, 0);
    // This reference is held until Stop releases it, so the frames draw the picture without
    // looking it up again.
    picture = texturemgr_GetTexture("interface\\BlackLogoTest_8-12-03.tga", nullptr, 0, TMTEXTURE_32BIT);
    return font > 0 && picture;
}

void DrawFrame(int frame) {
    d3d_BeginFrame();
    primitive_Begin2D();
    Material* textured = primitive_GetBuiltInMaterial(PRIMITIVE_MAT_QUADTEX);
    for (int i = 0; i < kQuads; i++) {
        // The remainders keep each quad on the screen: x is at most 991 and y at most 735, so the
        // far corner is at most (1015, 751). Adding the frame number slides the quads one pixel a
        // frame. For i = 27 in frame 0, x is 999 % 992 = 7.
        float x = (float)((i * 37 + frame) % (kWidth - 32)), y = (float)((i * 53) % (kHeight - 32));
        if (i & 1) {
            // i = 1 gives 0xC0010203. From i = 255 the product passes 24 bits and also sets low
            // alpha bits: i = 1999 gives 0xC7DEB56D. DrawPlainFrame repeats the formula, so change
            // both together.
            primitive_DrawColorQuad2D(x, y, 24, 16, 0xC0000000u | (uint32_t)(i * 0x010203));
        } else {
            primitive_SetMaterial(textured, PRIMITIVE_TRIANGLESTRIP);
            primitive_DrawTextureUV(x, y, 24, 16, 0, 0, 1, 1, picture, 0xFFFFFFFFu);
        }
    }
    primitive_End2D();
    char line[64];
    for (int i = 0; i < kTextLines; i++) {
        snprintf(line, sizeof line, "Line %03d of the message log, frame %d", i, frame);
        // Four columns of 50 lines, 250 pixels apart, with 15 pixels between lines. The last line,
        // 199, starts at (758, 739).
        fontmgr_DrawText(font, 8 + (i / 50) * 250, 4 + (i % 50) * 15, 0xFFFFFFFFu, line, 0);
    }
    primitive_Flush();
    d3d_EndFrame();
}

void RunFrames(benchmark::State& state, Backend backend) {
    if (!Start(backend)) return state.SkipWithError("no runnable folder, device, font or picture");
    int frame = 0;
    for (auto _ : state) DrawFrame(frame++);
    // kIsRate divides the frame count by the measured time, which is wall-clock time for the
    // benchmarks registered with UseRealTime.
    state.counters["fps"] = benchmark::Counter((double)frame, benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------- the plain program

// One corner of a quad: position, texture coordinate, colour (RGBA bytes).
struct PlainVertex {
    float x, y, u, v;
    // Red is the lowest byte, so on a little-endian machine the bytes lie in memory in the order
    // glColorPointer reads them.
    uint32_t colour;
};

struct PlainGL {
    // The null and zero defaults let StopPlain tell how far a start got.
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint buffer = 0, picture = 0, glyphs = 0;
    std::vector<PlainVertex> vertices;
};

// A picture and a glyph sheet of the sizes the device's frame uses.
GLuint PlainTexture(int size, bool sheet) {
    std::vector<uint32_t> texels((size_t)size * size);
    // The sheet is a checker of 4-texel squares: (4, 0) is opaque and (4, 4) is clear. Clear
    // texels are still white, so linear filtering does not darken the edges. The picture ramps
    // green along x and red along y; at size 64 the top value is 63 * 4 = 252, which still fits a
    // byte.
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            texels[(size_t)y * size + x] = sheet ? (((x ^ y) & 4) ? 0xFFFFFFFFu : 0x00FFFFFFu)
                                                 : 0xFF000000u | (uint32_t)(x * 4) << 8 | (uint32_t)(y * 4);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Only level 0 is uploaded. The default minifying filter expects mipmaps, and without this
    // line the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return name;
}

bool StartPlain(PlainGL& g) {
    Stop();  // the device's window goes first
    if (!testsupport::EnsureDisplay("1024x768x24")) return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // The attributes apply to windows and contexts made afterwards, so they come before
    // SDL_CreateWindow. The frame uses the fixed-function pipeline, which version 2.1 still has.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    g.window = SDL_CreateWindow("plain", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!g.window) return false;
    g.context = SDL_GL_CreateContext(g.window);
    if (!g.context) return false;
    // With a swap interval of 1 the frame rate would be held to the display's refresh rate.
    SDL_GL_SetSwapInterval(0);
    glGenBuffers(1, &g.buffer);
    g.picture = PlainTexture(64, false);
    g.glyphs = PlainTexture(256, true);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is 768 and top is 0, so y grows downwards and one unit is one pixel, which lets both
    // programs share the same coordinates.
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

void StopPlain(PlainGL& g) {
    // The OpenGL names can be deleted only while their context is current, so they go before it,
    // and the context goes before its window.
    if (g.context) {
        glDeleteBuffers(1, &g.buffer);
        glDeleteTextures(1, &g.picture);
        glDeleteTextures(1, &g.glyphs);
        SDL_GL_DeleteContext(g.context);
    }
    if (g.window) SDL_DestroyWindow(g.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g = PlainGL{};
}

void PlainQuad(std::vector<PlainVertex>& out, float x, float y, float w, float h, float u0, float v0, float u1,
               float v1, uint32_t colour) {
    PlainVertex a{x, y, u0, v0, colour}, b{x + w, y, u1, v0, colour}, c{x + w, y + h, u1, v1, colour},
        d{x, y + h, u0, v1, colour};
    // Two separate triangles, six vertices a quad, so that unconnected quads can share one
    // glDrawArrays call.
    out.insert(out.end(), {a, b, c, a, c, d});
}

// The device's frame: the same quads and the same text, a quad a glyph.
void DrawPlainFrame(PlainGL& g, int frame) {
    std::vector<PlainVertex>& v = g.vertices;
    // clear keeps the capacity, so later frames refill the same memory.
    v.clear();
    // Odd indices are the plain quads, as in DrawFrame. Here they are gathered ahead of the
    // textured ones, not alternated with them, so that each group is one contiguous range.
    for (int i = 1; i < kQuads; i += 2) {  // plain colour
        float x = (float)((i * 37 + frame) % (kWidth - 32)), y = (float)((i * 53) % (kHeight - 32));
        uint32_t argb = 0xC0000000u | (uint32_t)(i * 0x010203);
        // Swaps red and blue and leaves green and alpha in place: 0xC0010203 becomes 0xC0030201.
        uint32_t rgba = (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16 | (argb & 0xFF000000u);
        PlainQuad(v, x, y, 24, 16, 0, 0, 0, 0, rgba);
    }
    // The two marks are vertex counts that split the buffer by texture: 1,000 quads of six
    // vertices end at 6,000, and the pictures at 12,000.
    size_t colourEnd = v.size();
    for (int i = 0; i < kQuads; i += 2) {  // the picture
        float x = (float)((i * 37 + frame) % (kWidth - 32)), y = (float)((i * 53) % (kHeight - 32));
        PlainQuad(v, x, y, 24, 16, 0, 0, 1, 1, 0xFFFFFFFFu);
    }
    size_t pictureEnd = v.size();
    char line[64];
    for (int i = 0; i < kTextLines; i++) {
        snprintf(line, sizeof line, "Line %03d of the message log, frame %d", i, frame);
        float x = (float)(8 + (i / 50) * 250), y = (float)(4 + (i % 50) * 15);
        // The step of 6 pixels sits in the loop header, so a skipped space still moves the text
        // along.
        for (const char* c = line; *c; c++, x += 6) {
            if (*c == ' ') continue;
            // The sheet is taken as 16 x 16 cells indexed by character code. 'L' is 76, so column
            // 12 and row 4, giving u = 0.75 and t = 0.25.
            float u = (float)(*c % 16) / 16, t = (float)(*c / 16) / 16;
            PlainQuad(v, x, y, 6, 13, u, t, u + 1.0f / 16, t + 1.0f / 16, 0xFFFFFFFFu);
        }
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, g.buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(v.size() * sizeof(PlainVertex)), v.data(), GL_STREAM_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound, these pointers are read as byte offsets into it, so the glBindBuffer
    // above must come first.
    glVertexPointer(2, GL_FLOAT, sizeof(PlainVertex), (const void*)offsetof(PlainVertex, x));
    glTexCoordPointer(2, GL_FLOAT, sizeof(PlainVertex), (const void*)offsetof(PlainVertex, u));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PlainVertex), (const void*)offsetof(PlainVertex, colour));
    // The last frame left texturing on with the glyph sheet bound, which would otherwise tint the
    // plain quads.
    glDisable(GL_TEXTURE_2D);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)colourEnd);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g.picture);
    glDrawArrays(GL_TRIANGLES, (GLint)colourEnd, (GLsizei)(pictureEnd - colourEnd));
    glBindTexture(GL_TEXTURE_2D, g.glyphs);
    glDrawArrays(GL_TRIANGLES, (GLint)pictureEnd, (GLsizei)(v.size() - pictureEnd));
    SDL_GL_SwapWindow(g.window);
}

void BM_InterfaceFramePlainGL(benchmark::State& state) {
    PlainGL g;
    if (!StartPlain(g)) {
        // Run after a failed start too, to give back whatever was made before the failure.
        StopPlain(g);
        return state.SkipWithError("no display or OpenGL context");
    }
    int frame = 0;
    for (auto _ : state) DrawPlainFrame(g, frame++);
    glFinish();
    state.counters["fps"] = benchmark::Counter((double)frame, benchmark::Counter::kIsRate);
    StopPlain(g);
}

void BM_InterfaceFrameNull(benchmark::State& state) { RunFrames(state, kNull); }
void BM_InterfaceFrameGL(benchmark::State& state) { RunFrames(state, kGL); }

// The null device's clear of an 800 x 600 back buffer, which every frame
// of a headless run (tests, fast start) pays for.
void BM_NullDeviceClear(benchmark::State& state) {
    // This device is made and released here, apart from the one Start and Stop look after, so it
    // does not disturb `running`.
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_NULL);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    IDirect3DDevice8* dev = nullptr;
    if (!d3d ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
        state.SkipWithError("no null device");
        if (d3d) d3d->Release();
        return;
    }
    uint32_t colour = 0xFF000000u;
    // The colour changes with each pass, so no clear repeats the one just before it.
    for (auto _ : state) benchmark::DoNotOptimize(dev->Clear(0, nullptr, D3DCLEAR_TARGET, colour++, 1.0f, 0));
    dev->Release();
    d3d->Release();
}

}  // namespace

BENCHMARK(BM_NullDeviceClear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceFrameNull)->Unit(benchmark::kMillisecond)->UseRealTime();
// At least three seconds of frames, the same as the plain program below, so the two rates rest on
// equal measuring times.
BENCHMARK(BM_InterfaceFrameGL)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_InterfaceFramePlainGL)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
