// A busy interface frame through the primitive layer: 2,000 screen quads
// (plain colour and textured, gathered in the batches and drawn at one
// flush) and 200 lines of text, each frame begun, flushed and presented. Run
// on the null back end (what the layer itself costs) and on OpenGL in a
// window (a private Xvfb when there is no display; skipped without one).
// The frames-per-second counter is the figure to read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

constexpr int kQuads = 2000;
constexpr int kTextLines = 200;
constexpr int kWidth = 1024, kHeight = 768;

enum Backend { kNone, kNull, kGL };
Backend running = kNone;
HWND window;
TmTexture* picture;
int font;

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
    if (running == backend) return true;
    Stop();
    static bool once = false;
    static testsupport::TempFolder config{"oru_bench_primitives"};
    if (!once) {
        once = true;
        testsupport::QuietErrors("bench");
        setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
        std::string run = (testsupport::BuildFolder() / "run").string();
        if (chdir(run.c_str()) != 0) return false;
        file_Init(nullptr);
        registry_SetNames("Tolan Games", "Primitive Bench", "1");
    }
    if (backend == kGL) {
        static bool video = testsupport::EnsureDisplay("1024x768x24") && (setenv("SDL_VIDEODRIVER", "x11", 1), true) &&
                            (unsetenv("ORU_HEADLESS"), winsdl_Install(), d3d8gl_Install(), winuser_InitVideo());
        if (!video) return false;
        WNDCLASSEX wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "PrimitiveBench";
        RegisterClassEx(&wc);
        RECT frame = {0, 0, kWidth, kHeight};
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
    if (backend == kGL && d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    if (texturemgr_Init(nullptr) != 1 || materiallist_Init(d3d_GetData()->device) != 1 || primitive_Init(nullptr) != 1)
        return false;
    font_CreateBaseMaterial();
    if (fontmgr_Init(0) != 1) return false;
    font = fontmgr_GetFont("Arial", 10, 0);
    picture = texturemgr_GetTexture("interface\\BlackLogoTest_8-12-03.tga", nullptr, 0, TMTEXTURE_32BIT);
    return font > 0 && picture;
}

void DrawFrame(int frame) {
    d3d_BeginFrame();
    primitive_Begin2D();
    Material* textured = primitive_GetBuiltInMaterial(PRIMITIVE_MAT_QUADTEX);
    for (int i = 0; i < kQuads; i++) {
        float x = (float)((i * 37 + frame) % (kWidth - 32)), y = (float)((i * 53) % (kHeight - 32));
        if (i & 1) {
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
        fontmgr_DrawText(font, 8 + (i / 50) * 250, 4 + (i % 50) * 15, 0xFFFFFFFFu, line, 0);
    }
    primitive_Flush();
    d3d_EndFrame();
}

void RunFrames(benchmark::State& state, Backend backend) {
    if (!Start(backend)) return state.SkipWithError("no runnable folder, device, font or picture");
    int frame = 0;
    for (auto _ : state) DrawFrame(frame++);
    state.counters["fps"] = benchmark::Counter((double)frame, benchmark::Counter::kIsRate);
}

void BM_InterfaceFrameNull(benchmark::State& state) { RunFrames(state, kNull); }
void BM_InterfaceFrameGL(benchmark::State& state) { RunFrames(state, kGL); }

}  // namespace

BENCHMARK(BM_InterfaceFrameNull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InterfaceFrameGL)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
